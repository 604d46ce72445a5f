"""The axis helpers and the axis label formatters, written again in Python
(tests/support/axis_reference.py) and compared case by case with the library
through the `axis_cases` helper: the power, volt and time label texts, the
tick interval, the padded range, the decade scale, both SI prefix lookups,
scientific components, the superscript and subscript texts, powers of ten,
base names, and the sizes and offsets of the title runs.

Each operation runs on its boundary values (zero of either sign, NaN of either
sign, the infinities, subnormals, the largest finite values, the neighbours of
every threshold and power of ten) and on seeded random values in float and
double. Floating results must agree to the bit."""

import math
import os
import random
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import axis_reference as ref  # noqa: E402

HELPER = os.path.join(os.environ["CORVELIAN_BIN_DIR"], "axis_cases")
INT64_MIN, INT64_MAX = -(2 ** 63), 2 ** 63 - 1
ANY = object()  # a result the description leaves open: only the run must not fail


# ---- transport --------------------------------------------------------------

def num(x):
    if math.isnan(x):
        return "-nan" if math.copysign(1.0, x) < 0 else "nan"
    return float.hex(float(x))


def unnum(text):
    if text.endswith("nan"):
        return math.copysign(math.nan, -1.0 if text.startswith("-") else 1.0)
    return float.fromhex(text)


def hx(text):
    return text.encode("utf-8").hex() or "-"


def unhx(text):
    return "" if text == "-" else bytes.fromhex(text).decode("utf-8")


def same(a, b):
    if isinstance(a, float) or isinstance(b, float):
        if math.isnan(a) or math.isnan(b):
            return math.isnan(a) and math.isnan(b)
        return struct.pack("<d", a) == struct.pack("<d", b)
    return a == b


def same_all(a, b):
    if isinstance(a, (tuple, list)):
        return isinstance(b, (tuple, list)) and len(a) == len(b) and all(same_all(x, y) for x, y in zip(a, b))
    return same(a, b)


# ---- values -----------------------------------------------------------------

def next_up(x, width):
    if width == 32:
        bits = struct.unpack("<I", struct.pack("<f", x))[0]
        bits = bits + 1 if x >= 0 and not (x == 0 and math.copysign(1, x) < 0) else bits - 1
        if x == 0:
            bits = 1
        return struct.unpack("<f", struct.pack("<I", bits))[0]
    return math.nextafter(x, math.inf)


def next_down(x, width):
    return -next_up(-x, width)


def around(x, width):
    """x and its two neighbours in the width."""
    x = ref.rnd(x, width)
    if not math.isfinite(x):
        return [x]
    return [next_down(x, width), x, next_up(x, width)]


def specials(width):
    tiny = 1.4e-45 if width == 32 else 5e-324
    big = 3.4028234663852886e38 if width == 32 else 1.7976931348623157e308
    low = 1.1754943508222875e-38 if width == 32 else 2.2250738585072014e-308
    vals = [0.0, -0.0, math.inf, -math.inf, math.nan, -math.nan, tiny, -tiny, big, -big, low, -low]
    return [ref.rnd(v, width) if math.isfinite(v) else v for v in vals]


def log_uniform(rng, width, low=-45, high=38, signed=True):
    if width == 64:
        low, high = (-320, 308) if low == -45 else (low, high)
    x = 10 ** rng.uniform(low, high)
    if signed and rng.random() < 0.3:
        x = -x
    return ref.rnd(x, width)


def powers_of_ten(width, low, high):
    out = []
    for k in range(low, high + 1):
        out += around(10.0 ** k, width)
    return out


# ---- the comparison ---------------------------------------------------------

class Cases:
    def __init__(self):
        self.lines, self.expected, self.parse, self.labels = [], [], [], []
        self.counts = {}

    def add(self, op, args, expected, parse, label):
        self.lines.append(" ".join([op] + [str(a) for a in args]))
        self.expected.append(expected)
        self.parse.append(parse)
        self.labels.append(label)
        self.counts[op] = self.counts.get(op, 0) + 1


def text_result(line):
    return unhx(line)


def floats_result(line):
    return tuple(unnum(t) for t in line.split())


def factor_prefix_result(line):
    factor, prefix = line.split()
    return unnum(factor), unhx(prefix)


def sci_result(line):
    if line == "none":
        return None
    e, m, f = line.split()
    return int(e), unnum(m), unnum(f)


def value_result(line):
    return None if line == "none" else int(line)


def runs_result(line):
    words = line.split()
    n = int(words[0])
    runs = []
    for i in range(n):
        text, size, weight, offset, colour = words[1 + 5 * i: 6 + 5 * i]
        runs.append((unhx(text), unnum(size), int(weight), unnum(offset), colour))
    return runs


def build_cases():
    rng = random.Random(20261217)
    c = Cases()

    # The label formatters.
    power_values = [0.0, -0.0, math.nan, -math.nan, math.inf, -math.inf, 1.0, -1.0, 99.99, 99.7, -5.7, 100.0, 2500.0,
                    150.0, 12345.0, -1000.0, -250.0, 3020.0, 2970.0, 0.999, 1000.0, 1005.0, 0.001, 5e-324,
                    1.7976931348623157e308, -1.7976931348623157e308, 2.2250738585072014e-308]
    power_values += powers_of_ten(64, -320, 308)
    for k in (-5, 0, 2, 3, 7, 150):
        for mant in (1.0, 1.005, 1.0099, 1.0101, 0.995, 0.9901, 2.05, 2.049, 2.9501, 2.95, 9.949, 9.951, 9.999):
            power_values += around(mant * 10.0 ** k, 64) + around(-mant * 10.0 ** k, 64)
    power_values += around(1.0, 64) + around(100.0, 64) + around(-100.0, 64) + around(-1.0, 64)
    power_values += [log_uniform(rng, 64) for _ in range(1500)]
    power_values += [rng.uniform(-150, 150) for _ in range(300)]
    for v in power_values:
        c.add("power", [num(v)], ref.power_format(v) if not math.isinf(v) else ANY, text_result, ("power", v))
    c.add("power", ["none"], "", text_result, ("power", None))

    volt_values = specials(32) + [1.0, 0.1, 2.5, 0.25, 0.025, 0.0025, 0.00025, -0.5, 0.005, 1e-7, 0.9999, 99.95]
    for t in (1.0, 0.1, 0.01, 0.001, 1e-4, 1e-6):
        volt_values += around(t, 32) + around(-t, 32)
    for k in range(-6, 2):  # values printing at the rounding edges
        for m in (0.5, 0.95, 0.995, 0.9995, 0.25, 0.125, 0.0625):
            volt_values += around(m * 10.0 ** k, 32)
    volt_values += [log_uniform(rng, 32) for _ in range(1200)]
    volt_values += [ref.f32(rng.uniform(-2, 2)) for _ in range(300)]
    for v in volt_values:
        c.add("volt", [num(v)], ref.volt_format(v), text_result, ("volt", v))
        c.add("time", [num(v)], ref.time_format(v), text_result, ("time", v))
    c.add("volt", ["none"], "", text_result, ("volt", None))
    c.add("time", ["none"], "", text_result, ("time", None))

    # Values carried as objects: numbers of several kinds, and what is not one.
    objects = [("double", num(2500.0), 2500.0), ("double", num(0.0025), 0.0025), ("float", num(ref.f32(0.25)), 0.25),
               ("int", "150", 150.0), ("int", "-5", -5.0), ("int", "0", 0.0), ("double", "nan", math.nan),
               ("string", hx("2500"), None), ("string", hx(""), None), ("invalid", "", None)]
    for kind, arg, value in objects:
        c.add("object", ["empty", kind, arg], "", text_result, ("empty object", kind, arg))
        c.add("object", ["power", kind, arg], ref.power_format(value), text_result, ("power object", kind, arg))
        c.add("object", ["volt", kind, arg], ref.volt_format(value), text_result, ("volt object", kind, arg))
        c.add("object", ["time", kind, arg], ref.time_format(value), text_result, ("time object", kind, arg))

    for width in (32, 64):
        w = str(width)
        r = lambda x: ref.rnd(x, width)  # noqa: E731

        # tickInterval: spans at and around each decade and each ratio threshold.
        spans = [7, 3, 1.2, 45, 25, 100, 0.3, 0.05, 0, -0.0, -1, 1, math.inf, -math.inf, math.nan]
        for k in range(-40 if width == 32 else -300, 38 if width == 32 else 300, 3 if width == 64 else 1):
            for m in (1.0, 1.5, 4.0, 9.99):
                spans += around(m * 10.0 ** k, width)
        spans += specials(width)
        spans += [log_uniform(rng, width) for _ in range(800)]
        for span in spans:
            span = r(span) if math.isfinite(span) else span
            c.add("tick", [w, num(0.0), num(span), num(1.0)], (ref.tick_interval(0.0, span, 1.0, width),), floats_result,
                  ("tick", width, 0.0, span, 1.0))
        for _ in range(800):
            a = r(rng.uniform(-1e4, 1e4) * 10 ** rng.randint(-6, 6))
            b = r(a + abs(rng.gauss(0, 1)) * 10 ** rng.randint(-6, 8))
            f = r(rng.choice([1.0, 1e-3, 1e3, 1e6, 1e-9, 0.5, rng.uniform(1e-3, 1e3), -1.0]))
            c.add("tick", [w, num(a), num(b), num(f)], (ref.tick_interval(a, b, f, width),), floats_result,
                  ("tick", width, a, b, f))

        # paddedAxisRange.
        pairs = [(0.0, 0.0), (10.0, 10.0), (-10.0, -10.0), (0.0, 20.0), (-0.0, -0.0), (5.0, 1.0),
                 (math.inf, math.inf), (-math.inf, math.inf), (math.nan, 1.0), (1.0, math.nan)]
        big = specials(width)
        pairs += [(x, x) for x in big] + [(x, y) for x in big[:6] for y in big[:6]]
        for _ in range(500):
            a = log_uniform(rng, width, -30, 30)
            b = a if rng.random() < 0.2 else log_uniform(rng, width, -30, 30)
            pairs.append((a, b))
        for a, b in pairs:
            a, b = (r(a) if math.isfinite(a) else a), (r(b) if math.isfinite(b) else b)
            c.add("pad", [w, num(a), num(b)], tuple(ref.padded_axis_range(a, b, width)), floats_result,
                  ("pad", width, a, b))

        # decadeScale and the SI prefix of an array.
        arrays = [[250.0], [100.0], [0.05], [-250.0], [0.0], [-0.0], [-1000.0, 5.0], [math.nan, 5.0], [5.0, math.nan],
                  [math.inf], [-math.inf, 3.0], [500.0], [200000.0], [1e5], [1e2]]
        arrays += [[v] for v in powers_of_ten(width, -40 if width == 32 else -300, 38 if width == 32 else 300)]
        arrays += [[v] for v in specials(width)]
        for _ in range(800):
            n = rng.randint(1, 5)
            arrays.append([log_uniform(rng, width) if rng.random() > 0.05 else 0.0 for _ in range(n)])
        for values in arrays:
            values = [r(v) if math.isfinite(v) else v for v in values]
            args = [w] + [num(v) for v in values]
            c.add("decade", args, (ref.decade_scale(values, width),), floats_result, ("decade", width, values))
            c.add("siarr", args, ref.si_prefix_array(values, width), factor_prefix_result, ("siarr", width, values))

        # The SI prefix of one value, and scientific components.
        singles = [0.0005, 1.0, 100.0, 500.0, 200000.0] + specials(width)
        singles += powers_of_ten(width, -40 if width == 32 else -300, 38 if width == 32 else 300)
        singles += [log_uniform(rng, width) for _ in range(800)]
        for v in singles:
            v = r(v) if math.isfinite(v) else v
            c.add("sival", [w, num(v)], ref.si_prefix_value(v, width), factor_prefix_result, ("sival", width, v))
            c.add("sci", [w, num(v)], ref.scientific_components(v, width), sci_result, ("sci", width, v))
        c.add("sci", [w, num(-2500.0)], ref.scientific_components(-2500.0, width), sci_result, ("sci", width, -2500.0))

    # Integer texts.
    ints = [0, 1, -1, 3, 12, -3, -10, 9, 10, 11, 99, 100, 101, INT64_MAX, INT64_MIN, INT64_MIN + 1, 2 ** 53, 2 ** 53 + 1,
            10 ** 15, 10 ** 16 - 1, 10 ** 17, 10 ** 18 - 1, 10 ** 18, 999999999999999999]
    for k in range(0, 19):
        ints += [10 ** k - 1, 10 ** k, 10 ** k + 1, -(10 ** k - 1), -(10 ** k), -(10 ** k + 1)]
    ints += [rng.randint(-10 ** 6, 10 ** 6) for _ in range(400)]
    ints += [rng.randint(INT64_MIN + 1, INT64_MAX) for _ in range(200)]
    for n in ints:
        s = ref.superscript_string(n)
        c.add("supint", [n], ANY if s is None else s, text_result, ("superscriptString", n))
        c.add("subint", [n], ref.subscript_string(n), text_result, ("subscriptString", n))
        p = ref.power_of_ten_string(n)
        c.add("pot", [n], ANY if p is None else p, text_result, ("powerOfTenString", n))
    for d in list(range(-3, 13)) + [INT64_MIN, INT64_MAX, 100]:
        c.add("supdigit", [d], ref.superscript_digit(d), text_result, ("superscript digit", d))
        c.add("subdigit", [d], ref.subscript_digit(d), text_result, ("subscript digit", d))

    characters = [chr(i) for i in range(32, 127)] + list(ref.SUPERSCRIPT_DIGITS) + list(ref.SUBSCRIPT_DIGITS)
    characters += [ref.SUPERSCRIPT_MINUS, ref.SUPERSCRIPT_DOT, "\u00b5", "\u2219", "\u00e9", "\U0001d400"]
    for ch in characters:
        c.add("supchar", [hx(ch)], ref.superscript_character(ch), text_result, ("superscript character", ch))
        c.add("supvalue", [hx(ch)], ref.superscript_digit_value(ch), value_result, ("superscriptDigitValue", ch))
        c.add("subvalue", [hx(ch)], ref.subscript_digit_value(ch), value_result, ("subscriptDigitValue", ch))

    formats = ["%.1f", "%.2f", "%.0f", "%f", "%g", "%.3g", "%e", "%.2e", "%+.1f", "%8.3f", "%-6.1f", "x=%.1f%%"]
    fvalues = [2.5, -0.5, 0.0, -0.0, math.inf, -math.inf, math.nan, 1e-7, 123456.789, -9.95, 3.4e38, 1.4e-45]
    fvalues += [log_uniform(rng, 32) for _ in range(60)]
    for fmt in formats:
        for v in fvalues:
            v = ref.f32(v) if math.isfinite(v) else v
            c.add("supfmt", [hx(fmt), num(v)], ref.superscript_formatted(fmt, v), text_result,
                  ("superscriptString formatted", fmt, v))

    # Base names.
    names = ["run.2023.fly2", "run", ".hidden", "", ".", "..", "a.", "a..b", "trace.trc", "Scripts",
             "n\u00e4me.fly2", "with space.x.y", "-.-"]
    for name in names:
        c.add("base", [hx(name)], ref.base_name_without_extension(name), text_result, ("base name", name))
    locations = [("/data/run.2023.fly2", "run"), ("/home/user/Scripts", "Scripts"), ("relative/a.b", "a"),
                 ("/data/.hidden", ""), ("plain", "plain"), ("/home/user/Scripts/", "Scripts"), ("/a/b/..", ""), ("/data/n\u00e4me.fly2", "n\u00e4me")]
    for path, expected in locations:
        c.add("baseloc", [hx(path)], expected, lambda line: None if line == "none" else unhx(line),
              ("base name of location", path))
    c.add("baseloc", ["none"], None, lambda line: None if line == "none" else unhx(line),
          ("base name of location", None))

    # Title runs: sizes, offsets, texts, colour and weights.
    sizes = [x / 2 for x in range(0, 81)] + [11.0, 13.0, 0.6666666666666666, 2.0 / 3.0 + 1e-15, 1e6, 1e-9]
    for s in sizes:
        c.add("small", [num(s)], (ref.small_size(s),), floats_result, ("small size", s))
    return c, sizes


COLOUR = "#ff123456"


class AxisReferenceCases(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cases, cls.sizes = build_cases()
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        out = subprocess.run([HELPER], input="\n".join(cls.cases.lines) + "\n", capture_output=True, text=True,
                             env=env, check=True, timeout=120).stdout.splitlines()
        cls.results = out

    def test_every_case_agrees(self):
        c = self.cases
        self.assertEqual(len(self.results), len(c.lines))
        disagreements = []
        for line, result, expected, parse, label in zip(c.lines, self.results, c.expected, c.parse, c.labels):
            self.assertNotEqual(result, "unknown", line)
            got = parse(result)
            if expected is ANY:
                continue
            if not same_all(expected, got):
                disagreements.append(f"{label}: library {got!r}, reference {expected!r}")
        print({op: n for op, n in sorted(c.counts.items())}, "cases;", len(c.lines), "in all", file=sys.stderr)
        self.assertEqual(disagreements[:40], [], f"{len(disagreements)} disagreements")

    def run_lines(self, lines):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        out = subprocess.run([HELPER], input="\n".join(lines) + "\n", capture_output=True, text=True, env=env,
                             check=True, timeout=60).stdout.splitlines()
        return [runs_result(x) for x in out]

    def test_title_runs(self):
        weights = range(9)
        lines, expected = [], []
        for size in (8.0, 10.0, 11.0, 13.0, 12.5, 24.0):
            small = ref.small_size(size)
            for kind, points, offset in (("plain", size, 0.0), ("sup", small, ref.superscript_offset(size)),
                                         ("sub", small, ref.subscript_offset(size))):
                for weight in weights:
                    lines.append(f"run {kind} {hx('v')} {num(size)} {weight}")
                    expected.append([("v", points, weight, offset)])
            for n, runs in ((0, []), (1, [("10", size, 3, 0.0)]),
                            (-3, [("10", size, 3, 0.0), ("-3", small, 3, ref.superscript_offset(size))]),
                            (12, [("10", size, 3, 0.0), ("12", small, 3, ref.superscript_offset(size))]),
                            (INT64_MIN, [("10", size, 3, 0.0), (str(INT64_MIN), small, 3, ref.superscript_offset(size))])):
                lines.append(f"titlepow {n} {num(size)}")
                expected.append(runs)
            for weight in (0, 3, 6, 8):
                lines.append(f"titlesub {hx('v')} {hx('x')} {num(size)} {weight}")
                expected.append([("v", size, weight, 0.0), ("x", small, weight, ref.subscript_offset(size))])
                lines.append(f"titlesuffix {hx('p(v')} {hx('x')} {hx(')')} {num(size)} {weight}")
                expected.append([("p(v", size, weight, 0.0), ("x", small, weight, ref.subscript_offset(size)),
                                 (")", size, weight, 0.0)])
                lines.append(f"titlesub {hx('m/Δm')} - {num(size)} {weight}")
                expected.append([("m/Δm", size, weight, 0.0)])  # an empty text adds no run
        results = self.run_lines(lines)
        # The nine weights map to nine distinct, increasing font weights.
        by_enum = {}
        for line, got in zip(lines, results):
            if line.startswith("run plain"):
                by_enum.setdefault(int(line.split()[-1]), set()).add(got[0][2])
        font_weight = [by_enum[i].pop() for i in weights]
        self.assertEqual(font_weight, sorted(set(font_weight)))
        for line, got, want in zip(lines, results, expected):
            self.assertEqual(len(got), len(want), line)
            for (text, points, weight, offset, colour), (wtext, wpoints, wweight, woffset) in zip(got, want):
                self.assertEqual(text, wtext, line)
                self.assertTrue(same(points, wpoints), f"{line}: size {points} != {wpoints}")
                self.assertEqual(weight, font_weight[wweight], line)
                self.assertTrue(same(offset, woffset), f"{line}: offset {offset} != {woffset}")
                self.assertEqual(colour, COLOUR, line)


if __name__ == "__main__":
    unittest.main()
