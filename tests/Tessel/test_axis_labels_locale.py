"""Axis label texts never follow the process locale, and agree with a separate
rewrite of their rules in Python (numpy float32 for the 32-bit formatters).

`corvelian-tool axis-labels` runs under the environment's locale; a German
locale (decimal comma) is built with localedef into a temporary folder and
chosen through LOCPATH, so the check needs no system-wide locale."""

import math
import os
import shutil
import subprocess
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from german_locale import build_german_locale  # noqa: E402

TOOL = os.environ["CORVELIAN_TOOL"]

SUPERSCRIPT = dict(zip("0123456789.-", "⁰¹²³⁴⁵⁶⁷⁸⁹⋅⁻"))


def superscript(text):
    return "".join(SUPERSCRIPT.get(c, "?") for c in text)


def superscript_integer(n):
    # The digits of small exponents: plain decimal, then mapped.
    return "" if n == 0 else superscript(str(n))


def power_text(x):
    if math.isnan(x):
        return "NaN"
    if x == 0:
        return "0"
    if math.isinf(x):
        return "∞" if x > 0 else "-∞"
    if 1 <= abs(x) < 100:
        return str(int(x))
    l = math.log10(abs(x))
    e = math.floor(l)
    m = math.copysign(math.pow(10.0, l - e), x)
    p = "10" + superscript_integer(e)
    if abs(m - 1) < 0.01:
        return p
    return ("%.0f" if m - math.floor(m) < 0.05 else "%.1f") % m + "∙" + p


def unit_text(v, with_hundredths, filter_nan):
    f32 = np.float32
    x = f32(v)
    if x == 0 or (filter_nan and np.isnan(x)):
        return ""
    with np.errstate(over="ignore", invalid="ignore"):
        if x >= 1:
            return "%.1fV" % float(x)
        if x >= f32(0.1):
            return "%.0fmV" % float(x * f32(1000))
        if x >= f32(0.01):
            return "%.1fmV" % float(x * f32(1000))
        if with_hundredths and x >= f32(0.001):
            return "%.2fmV" % float(x * f32(1000))
        return "%.0fµV" % float(x * f32(1000000))


def log10(v):
    return math.log10(v) if v > 0 else (-math.inf if v == 0 else math.nan)


def prefix(b):
    for threshold, name, exponent in ((5, "M", 6), (2, "k", 3), (0, "", 0), (-3, "m", -3), (-6, "µ", -6),
                                      (-9, "n", -9), (-12, "p", -12)):
        if b >= threshold:
            return name, repr(math.pow(10.0, -exponent))
    return "f", repr(1e15)


def decade(v):
    if v == 0 or not math.isfinite(v):
        return 0.0 if v == 0 else abs(v)
    return math.pow(10.0, math.ceil(math.log10(abs(v))) - 1)


def tick(span, t):
    """The tick interval of [0, span] in numpy type t; doubles through the C library's log10 and pow
    (numpy's own pow may differ from it in the last place)."""
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        x = t(span)
        if t is np.float64:
            a = log10(x)
            p = math.pow(10.0, math.floor(a) if a > 0 else math.ceil(a)) if math.isfinite(a) else \
                (0.0 if a < 0 else a)
        else:
            a = np.log10(x)
            p = np.power(t(10), np.floor(a) if a > 0 else np.ceil(a))
        q = x / p if p != 0 else math.nan
        return float(p if q > 4 else p * t(0.5) if q > t(1.5) else p * t(0.2))


def expected_fields(arg):
    """The fields of the tool's line for one value: exact texts, and the tick intervals as numbers."""
    v = float(arg)
    name, factor = prefix(log10(v))
    array_name, array_factor = prefix(log10(decade(v)))
    return {"power": power_text(v), "volt": unit_text(v, True, True), "time": unit_text(v, False, False),
            "superscript": superscript("%.2f" % float(np.float32(v))), "prefix": name, "factor": factor,
            "arrayprefix": array_name, "arrayfactor": array_factor,
            "tick": tick(v, np.float64), "tick32": tick(v, np.float32)}


def values():
    fixed = ["2500", "150", "12345", "-1000", "-250", "3020", "2970", "0.999", "1000", "1005", "0.001", "99.99",
             "100", "1", "-0", "0", "nan", "inf", "-inf", "2.5", "0.25", "0.025", "0.0025", "0.00025", "-0.5",
             "0.1", "0.005", "0.0999999", "500", "200000", "0.0005", "1e-14", "3.4e38", "-3.4e38",
             "7", "3", "1.2", "45", "25", "0.3", "0.05", "0.0003785", "0.005725", "0.01"]
    rng = np.random.default_rng(20240519)
    drawn = rng.uniform(-9, 7, 300)
    signs = np.where(rng.uniform(size=300) < 0.2, -1.0, 1.0)
    # Values that are floats, so the float formatters see exactly what the Python rewrite sees.
    floats = [repr(float(np.float32(s * 10.0 ** d))) for s, d in zip(signs, drawn)]
    return fixed + floats


class AxisLabelsLocale(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = build_german_locale()
        cls.german = dict(os.environ, LOCPATH=cls.folder, LC_ALL="de_DE.UTF-8")
        cls.plain = dict(os.environ, LC_ALL="C")
        cls.args = values()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def labels(self, env):
        out = subprocess.run([TOOL, "axis-labels"] + self.args, env=env, check=True, capture_output=True)
        return out.stdout.decode("utf-8").splitlines()

    def test_the_built_locale_writes_a_decimal_comma(self):
        out = subprocess.run(["locale", "-k", "decimal_point"], env=self.german, capture_output=True, text=True)
        self.assertEqual(out.stdout.strip(), 'decimal_point=","', out.stderr)

    def test_texts_are_the_same_under_a_german_locale(self):
        self.assertEqual(self.labels(self.german), self.labels(self.plain))

    def test_texts_agree_with_a_separate_rewrite(self):
        lines = self.labels(self.plain)
        self.assertEqual(len(lines), len(self.args))
        for arg, line in zip(self.args, lines):
            value, *pairs = line.split("\t")
            self.assertEqual(value, arg)
            fields = dict(pair.split("=", 1) for pair in pairs)
            expected = expected_fields(arg)
            self.assertEqual(fields.keys(), expected.keys(), arg)
            for key in ("tick", "tick32"):
                got, want = float(fields.pop(key)), expected.pop(key)
                tolerance = 0 if key == "tick" else 1e-6 * abs(want)  # numpy's float32 log10 is not libm's
                if math.isnan(want) or math.isinf(want):
                    self.assertEqual(repr(got), repr(want), f"{arg} {key}")
                else:
                    self.assertLessEqual(abs(got - want), tolerance, f"{arg} {key}: {got} != {want}")
            self.assertEqual(fields, expected, arg)

    def test_a_malformed_value_is_refused(self):
        for bad in ["2,5", "abc", "1e", ""]:
            out = subprocess.run([TOOL, "axis-labels", bad], env=self.german, capture_output=True, text=True)
            self.assertEqual(out.returncode, 2, bad)
            self.assertIn("is not a number", out.stderr)


if __name__ == "__main__":
    unittest.main()
