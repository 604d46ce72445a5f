"""The general numerics (table lookup and interpolation, polint, Romberg
integration and the adaptive Gauss–Kronrod quadrature, Brent's root search and
its bracketing, the histogram and the moments) compared case by case with a
second writing of them (tests/support/numerics_reference.py) or with exact
values, through the `numerics_cases` helper.

Each routine is judged by a bound that fits it:

- locate, bracketRoot, the histogram (both widths), its layout and per-value
  bins (also when binned in uneven parts of one array), the rule codes and
  mapped intervals: exactly equal. They compare and
  step by stated formulas; nothing is left to rounding order.
- interpolate (one value, many values, measurements): the exact Lagrange
  parabola (or line) of the exact table points, within 8 roundings of the
  element width times the sum of the magnitudes of its three terms (each
  term is formed in five operations, the sum in two), and 8 of the smallest
  subnormal spacing where the terms underflow; where the chosen points
  repeat an abscissa the result must not be finite.
- polint: the exact interpolating polynomial within 4n² roundings times the
  sum of |ya_i·l_i(x)| (the Lagrange form's magnitude) times 1 + the largest
  (|x − xa_i| + |x − xa_j|) / |xa_i − xa_j| (the cancellation in Neville's
  differences ho − hp, which extrapolation far from close points magnifies);
  the error estimate dy within the same of the step-by-step reference.
- rombergIntegrate: the exact integral within 50 times the demanded relative
  accuracy (the extrapolation's own estimate is what stops it); where the
  method itself stops early at a wrong value (√x on a plain midpoint rule,
  whose error has no even expansion), the reference's value within 16
  roundings instead; and as many
  calls of the integrand as the stated driver makes before it stops, unless
  that driver's stopping test is met by less than one part in a million.
- the adaptive Gauss–Kronrod quadrature (behind the integrated area of the
  peak shapes), against exact integrals: converged exactly when its estimate
  is within max(absolute, relative·|value|); at most the interval limit, one
  block of 21 abscissae strictly inside the range per interval; and where it
  says converged, the exact integral within the tolerance and within the
  estimate, each plus 100 roundings of |b − a|·max|f|.
- zbrent: the same printed failure, and a root within 2·tol + 8 roundings of
  the reference's (two runs that round a step differently still stop within
  tol1 of the same root), with the same number of calls of the function.
- moment: each field within 16·n roundings of the element width times the
  scale of that field (the largest |x| for the mean, the largest squared
  deviation for the variance, and from there for the others).

Families: tables ascending, descending, unsorted, with repeated abscissae,
constant, one and two points, empty; values on the points, one step beside them,
outside on both sides, NaN and both infinities; empty value arrays; tables
too short; polint with one to eight points, equal abscissae, n below 1;
Romberg over finite ranges, singular ends, infinite ranges of either sign and
exponentially falling tails with every code, codes outside the range;
Gauss–Kronrod on polynomials up to degree 40, exponentials, oscillations,
peaks, a singular end, reversed and empty ranges, interval limits 1 to 200;
roots inside, at either end, on a pole, at a step, of a flat function, not
bracketed, and NaN; brackets with either flag, both, invalid ranges and
tries below 1; histograms of up to ten thousand values, many to a bin, with
more than 65535 bins, and with a bin count, a bin size, neither, one bin, a
zero-width range, values on the edges, outside, NaN and infinite, empty
data, and the argument combinations without meaning; moments of one, two
and many values, constant data and large offsets."""

import math
import os
import random
import struct
import sys
import unittest
from fractions import Fraction

import mpmath
from mpmath import mp, mpf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import case_transport  # noqa: E402
import numerics_reference as ref  # noqa: E402
from case_transport import num, numbers, unnum  # noqa: E402

mp.dps = 40

HELPER = os.path.join(os.environ["CORVELIAN_BIN_DIR"], "numerics_cases")
EPS = 2.0 ** -52
EPS32 = 2.0 ** -23
f32 = ref.f32


# ---- transport --------------------------------------------------------------

def optional(value):
    return "-" if value is None else (str(value) if isinstance(value, int) else num(value))


def run_cases(cases):
    case_transport.run_cases(HELPER, cases, "got")


class Judge:
    def __init__(self):
        self.failures = []
        self.counted = {}

    def check(self, family, case, ok, detail=""):
        self.counted[family] = self.counted.get(family, 0) + 1
        if not ok:
            self.failures.append("%s: %s -> %s %s %s" % (family, case["line"][:200], case["got"][:12],
                                                         detail() if callable(detail) else detail,
                                                         case["printed"].strip()))

    def verdict(self, test):
        if self.failures:
            test.fail("%d disagreements:\n%s" % (len(self.failures), "\n".join(self.failures[:40])))


def exact(x):
    return Fraction(x)


# ---- the function catalogue, as the helper writes it ----------------------------

def _exp(x):
    try:
        return math.exp(x)
    except OverflowError:
        return math.inf


def _pow(x, p):
    try:
        return math.pow(x, p)
    except (ValueError, ZeroDivisionError):
        if x == 0 and p < 0:
            return math.inf
        return math.nan
    except OverflowError:
        return math.inf


def _div(a, b):
    return ref.W64.div(a, b)


def function(name, p, q):
    table = {
        "pow": lambda x: q * _pow(x, p),
        "shiftpow": lambda x: _pow(x - q, p),
        "rshiftpow": lambda x: _pow(q - x, p),
        "exp": lambda x: q * _exp(p * x),
        "cos": lambda x: math.cos(p * x) + q,
        "gauss": lambda x: _exp(-p * ((x - q) * (x - q))),
        "cubic": lambda x: x * x * x - p * x - q,
        "step": lambda x: -1.0 if x < p else 1.0,
        "recip": lambda x: _div(1.0, x - p),
        "line": lambda x: p * x + q,
        "atan": lambda x: math.atan(p * (x - q)),
        "square": lambda x: x * x - p,
        "squareplus": lambda x: x * x + p,
        "nan": lambda x: math.nan,
        "expm": lambda x: _exp(x) - p,
    }
    return table[name]


# ---- lookup and interpolation -------------------------------------------------

def table_family(rng, rounding):
    """(abscissae, ordinates) tables of every shape the lookup must handle."""
    tables = [([1.0, 2.0, 3.0, 4.0], [1.0, 4.0, 9.0, 16.0]), ([4.0, 3.0, 2.0, 1.0], [16.0, 9.0, 4.0, 1.0]),
              ([0.0, 1.0], [1.0, 3.0]), ([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0]),
              ([2.0, 2.0, 2.0], [1.0, 2.0, 3.0]), ([0.0, 1.0, 1.0, 2.0], [0.0, 1.0, 2.0, 3.0]),
              ([5.0], [1.0]), ([-1.0, -1.0], [0.0, 1.0])]
    for n in (2, 3, 4, 5, 8, 20, 64):
        for _ in range(6):
            xs = sorted(rounding(rng.uniform(-100, 100)) for _ in range(n))
            if rng.random() < 0.3:
                xs = sorted(rounding(rng.uniform(-1e-3, 1e-3) * 10 ** rng.randint(-3, 3)) for _ in range(n))
            shape = rng.random()
            if shape < 0.4:
                xs.reverse()
            elif shape < 0.55:
                rng.shuffle(xs)  # not monotonic: the bisection's answer is still stated
            ys = [rounding(rng.uniform(-10, 10) * 10 ** rng.randint(-2, 2)) for _ in range(n)]
            tables.append((xs, ys))
    return tables


def probe_values(rng, xs, rounding, down, up):
    values = [math.nan, math.inf, -math.inf]
    for x in xs:
        values += [x, down(x), up(x)]
    for a, b in zip(xs, xs[1:]):
        values.append(rounding((a + b) / 2))
    low, high = min(xs), max(xs)
    width = (high - low) or 1.0
    values += [rounding(low - width * 0.37), rounding(high + width * 0.61), rounding(low - 3 * width)]
    values += [rounding(rng.uniform(low, high)) for _ in range(6)]
    return values


def down64(x):
    return math.nextafter(x, -math.inf)


def up64(x):
    return math.nextafter(x, math.inf)


def down32(x):
    return f32_step(x, -1)


def up32(x):
    return f32_step(x, 1)


def f32_step(x, direction):
    if math.isnan(x) or math.isinf(x):
        return x
    bits = struct.unpack("<I", struct.pack("<f", x))[0]
    if x == 0:
        return math.copysign(2.0 ** -149, direction)
    if (x > 0) == (direction > 0):
        bits += 1
    else:
        bits -= 1
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def exact_interpolation(y, x, v, c):
    """The exact value and the magnitude of its terms, or None where the
    chosen points repeat an abscissa or v is not finite."""
    if not math.isfinite(v):
        return None
    if len(x) == 2:
        if x[0] == x[1]:
            return None
        slope = (exact(y[1]) - exact(y[0])) / (exact(x[1]) - exact(x[0]))
        return exact(y[0]) + (exact(v) - exact(x[0])) * slope, abs(exact(y[0])) + abs((exact(v) - exact(x[0])) * slope)
    pts = [(exact(x[i]), exact(y[i])) for i in (c - 1, c, c + 1)]
    if len({p[0] for p in pts}) < 3:
        return None
    value = Fraction(0)
    size = Fraction(0)
    for i, (xi, yi) in enumerate(pts):
        term = yi
        for j, (xj, _) in enumerate(pts):
            if j != i:
                term = term * (exact(v) - xj) / (xi - xj)
        value += term
        size += abs(term)
    return value, size


def judge_interpolation(judge, family, case, y, x, v, got, eps, largest, tiny):
    c = ref.interpolation_centre(x, v) if len(x) > 2 else 0
    want = exact_interpolation(y, x, v, c)
    if want is None:
        if math.isnan(v) or len(x) > 2 and len({x[c - 1], x[c], x[c + 1]}) < 3 or len(x) == 2:
            judge.check(family, case, not math.isfinite(got), "at %r got %r, want a non-finite value" % (v, got))
        else:
            judge.check(family, case, math.isnan(got) or math.isinf(got), "at %r want a non-finite value" % v)
        return
    value, size = want
    if abs(value) + size > largest:
        return  # beyond the width: any overflow is the formula's own
    allowed = 8 * eps * size + 8 * tiny
    miss = abs(exact(got) - value) if math.isfinite(got) else math.inf
    judge.check(family, case, miss <= allowed, lambda: "at %r got %r want %r (allowed %.3g, miss %.3g)" % (
        v, got, float(value), float(allowed), float(miss)))


# ---- the tests ----------------------------------------------------------------

class LookupAndInterpolation(unittest.TestCase):
    def test_locate_agrees_on_every_table_shape(self):
        rng = random.Random(105)
        cases = []
        for bits, rounding, down, up in ((64, float, down64, up64), (32, f32, down32, up32)):
            tables = [xs for xs, _ in table_family(rng, rounding)] + [[], [1.0, 1.0, 1.0], [3.0, 1.0, 1.0, 0.0]]
            for xs in tables:
                for v in probe_values(rng, xs or [0.0], rounding, down, up):
                    cases.append({"line": "locate%d %s %s" % (bits, numbers(xs), num(v)),
                                  "want": ref.locate(xs, v)})
        run_cases(cases)
        judge = Judge()
        for case in cases:
            judge.check("locate", case, int(case["got"][0]) == case["want"], "want %d" % case["want"])
        judge.verdict(self)

    def test_interpolate_agrees_in_both_widths_and_every_form(self):
        rng = random.Random(1052)
        cases = []
        for bits, rounding, down, up in ((64, float, down64, up64), (32, f32, down32, up32)):
            for xs, ys in table_family(rng, rounding):
                if len(xs) < 2:
                    continue
                values = probe_values(rng, xs, rounding, down, up)
                ops = ["interpolate%d" % bits, "interpolate%d[]" % bits]
                if bits == 64:
                    ops.append("interpolateMeasurement")
                for op in ops:
                    cases.append({"line": "%s %s %s %s" % (op, numbers(ys), numbers(xs), numbers(values)),
                                  "bits": bits, "x": xs, "y": ys, "values": values, "op": op})
        run_cases(cases)
        judge = Judge()
        for case in cases:
            got = [unnum(t) for t in case["got"]]
            judge.check(case["op"] + " count", case, len(got) == len(case["values"]))
            eps, largest, tiny = (EPS, sys.float_info.max, 2.0 ** -1074) if case["bits"] == 64 else (
                EPS32, 3.4e38, 2.0 ** -149)
            for v, g in zip(case["values"], got):
                judge_interpolation(judge, case["op"], case, case["y"], case["x"], v, g, eps, largest, tiny)
        judge.verdict(self)

    def test_interpolate_keeps_to_the_stated_examples_and_contracts(self):
        cases = [
            ("interpolate64 2 1 3 2 0 1 2 0x1p-1 2", [2.0, 5.0]),
            ("interpolate64 4 0 1 4 9 4 0 1 2 3 2 0x1.4p+1 -1", [6.25, 1.0]),
            ("interpolate32 4 0 1 4 9 4 0 1 2 3 2 0x1.4p+1 -1", [6.25, 1.0]),
            # An empty array of values gives an empty array whatever the tables hold.
            ("interpolate64[] 0 0 0", []), ("interpolate32[] 1 1 0 0", []), ("interpolateMeasurement 0 3 1 2 3 0", []),
            # Tables too short: the library's chosen answer is not-a-number.
            ("interpolate64 1 1 1 0 1 0", [math.nan]), ("interpolate64 1 1 2 0 1 1 0", [math.nan]),
            ("interpolate32[] 0 0 2 0 1", [math.nan, math.nan]), ("interpolateMeasurement 2 1 2 1 0 1 5", [math.nan]),
        ]
        cases = [{"line": line, "want": want} for line, want in cases]
        run_cases(cases)
        judge = Judge()
        for case in cases:
            got = [unnum(t) for t in case["got"]]
            same = len(got) == len(case["want"]) and all(
                (math.isnan(a) and math.isnan(b)) or a == b for a, b in zip(got, case["want"]))
            judge.check("interpolate examples", case, same, "want %r" % case["want"])
        judge.verdict(self)


def lagrange_magnitude(xa, ya, n, x):
    pts = [(exact(xa[i]), exact(ya[i])) for i in range(n)]
    value = Fraction(0)
    size = Fraction(0)
    for i, (xi, yi) in enumerate(pts):
        term = yi
        for j, (xj, _) in enumerate(pts):
            if j != i:
                term = term * (exact(x) - xj) / (xi - xj)
        value += term
        size += abs(term)
    return value, size


class Polint(unittest.TestCase):
    def test_polint_agrees_through_one_to_eight_points(self):
        rng = random.Random(1053)
        cases = []
        for _ in range(1500):
            n = rng.randint(1, 8)
            spacing = 10.0 ** rng.randint(-6, 3)
            xa = sorted(rng.uniform(-1, 1) * spacing for _ in range(n + rng.randint(0, 2)))
            if rng.random() < 0.3:
                rng.shuffle(xa)
            ya = [rng.uniform(-1, 1) * 10.0 ** rng.randint(-3, 3) for _ in xa]
            if rng.random() < 0.1 and n >= 2:
                xa[rng.randrange(1, n)] = xa[0]
            x = rng.choice([xa[rng.randrange(n)], rng.uniform(-1.5, 1.5) * spacing, 0.0])
            cases.append({"line": "polint %s %s %d %s" % (numbers(xa), numbers(ya), n, num(x)),
                          "xa": xa, "ya": ya, "n": n, "x": x})
        # The stated examples: one point; a parabola's three points anywhere.
        for x in (-7.5, 0.0, 1.0, 2.5, 100.0):
            cases.append({"line": "polint 3 0 1 2 3 1 2 5 3 %s" % num(x), "xa": [0.0, 1.0, 2.0],
                          "ya": [1.0, 2.0, 5.0], "n": 3, "x": x, "parabola": x * x + 1})
        run_cases(cases)
        judge = Judge()
        for case in cases:
            xa, ya, n, x = case["xa"], case["ya"], case["n"], case["x"]
            try:
                want_y, want_dy = ref.polint(xa, ya, n, x)
            except ref.PolyInterpolationError:
                judge.check("polint equal abscissae", case, case["got"] == ["error", "3"], "want error 3")
                continue
            if case["got"][0] == "error":
                judge.check("polint", case, False, "want (%r, %r)" % (want_y, want_dy))
                continue
            y, dy = unnum(case["got"][0]), unnum(case["got"][1])
            value, size = lagrange_magnitude(xa, ya, n, x)
            ratio = max([(abs(xa[i] - x) + abs(xa[j] - x)) / abs(xa[i] - xa[j])
                         for i in range(n) for j in range(i + 1, n)], default=0.0)
            allowed = 4 * n * n * EPS * size * (1 + ratio)
            if "parabola" in case:
                value = exact(case["parabola"])
            judge.check("polint value", case, abs(exact(y) - value) <= allowed,
                        lambda: "want %r (allowed %.3g)" % (float(value), float(allowed)))
            judge.check("polint estimate", case, abs(exact(dy) - exact(want_dy)) <= allowed + 0,
                        lambda: "want dy %r" % want_dy)
            if n == 1:
                judge.check("polint one point", case, y == ya[0] and dy == 0, "want (ya[0], 0)")
        judge.verdict(self)

    def test_polint_with_n_below_one_or_short_arrays_is_refused(self):
        lines = ("polint 2 0 1 2 1 2 0 0", "polint 2 0 1 2 1 2 -3 0", "polint 2 0 1 1 1 2 0", "polint 0 0 0 1 0")
        cases = [{"line": line} for line in lines]
        run_cases(cases)
        judge = Judge()
        for case in cases:
            judge.check("polint contract", case, case["got"] == ["error", "0"], "want error 0 (invalid argument)")
        judge.verdict(self)


# ---- Romberg integration --------------------------------------------------------

def romberg_family():
    """(function, p, q, code, a, b, eps, exact integral)."""
    cases = []
    third = mpf(1) / 3
    for code in (0, 1):
        cases += [("pow", 2.0, 1.0, code, 0.0, 1.0, 1e-10, third),
                  ("pow", 3.0, 2.0, code, -1.0, 2.0, 1e-12, mpf(2) * (16 - 1) / 4),
                  ("pow", 0.0, 1.0, code, 0.0, 1.0, 0.0, mpf(1)),
                  ("line", 0.0, 5.0, code, 2.0, 3.0, 0.0, mpf(5)),
                  ("exp", 1.0, 1.0, code, 0.0, 1.0, 1e-12, mp.e - 1),
                  ("exp", -3.0, 2.0, code, -1.0, 4.0, 1e-9, 2 * (mp.exp(3) - mp.exp(-12)) / 3),
                  ("cos", 3.0, 0.25, code, 0.0, 2.0, 1e-10, mp.sin(6) / 3 + mpf("0.5")),
                  ("cos", 1.0, 0.0, code, 0.0, 1e-6, 1e-12, mp.sin(mpf(1e-6))),
                  ("gauss", 1.0, 0.5, code, -6.0, 6.0, 1e-10,
                   mp.sqrt(mp.pi) / 2 * (mp.erf(mpf("5.5")) + mp.erf(mpf("6.5")))),
                  ("pow", 2.0, 1.0, code, 1.0, 1.0, 1e-10, mpf(0)),
                  ("pow", 2.0, 1.0, code, 1.0, 0.0, 1e-10, -third)]
    for code in (2, 3):
        cases += [("pow", -2.0, 1.0, code, 1.0, math.inf, 1e-10, mpf(1)),
                  ("pow", -2.0, 1.0, code, 1.0, 1e30, 1e-10, 1 - mpf(1e-30)),
                  ("pow", -3.0, 1.0, code, 2.0, 1e300, 1e-10, mpf(1) / 8),
                  ("pow", -2.0, 1.0, code, -math.inf, -1.0, 1e-10, mpf(1)),
                  ("pow", -2.0, 1.0, code, 1.0, 4.0, 1e-12, mpf(3) / 4),
                  ("gauss", 1.0, 0.0, code, 0.5, math.inf, 1e-8, mp.sqrt(mp.pi) / 2 * mp.erfc(mpf("0.5")))]
    for code in (4, 5):
        cases += [("shiftpow", -0.5, 0.0, code, 0.0, 1.0, 1e-10, mpf(2)),
                  ("shiftpow", -0.5, 3.0, code, 3.0, 7.0, 1e-10, mpf(4)),
                  ("shiftpow", 0.5, 1.0, code, 1.0, 2.0, 1e-10, mpf(2) / 3),
                  ("pow", 2.0, 1.0, code, 0.0, 1.0, 1e-10, third)]
    for code in (6, 7):
        cases += [("rshiftpow", -0.5, 1.0, code, 0.0, 1.0, 1e-10, mpf(2)),
                  ("rshiftpow", -0.5, -2.0, code, -6.0, -2.0, 1e-10, mpf(4)),
                  ("pow", 2.0, 1.0, code, 0.0, 1.0, 1e-10, third)]
    for code in (8, 9):
        for b in (0.0, 1.0, math.inf, math.nan):
            cases.append(("exp", -1.0, 1.0, code, 0.0, b, 1e-10, mpf(1)))
        cases += [("exp", -2.0, 3.0, code, 1.0, 0.0, 1e-10, mpf(3) / 2 * mp.exp(-2)),
                  ("exp", -1.0, 1.0, code, -2.0, 0.0, 1e-10, mp.exp(2)),
                  ("gauss", 1.0, 0.0, code, 0.0, 0.0, 1e-9, mp.sqrt(mp.pi) / 2)]
    # Integrands that take more stages, and one on which the extrapolation
    # stops early at a wrong value (√x has no even error expansion at 0): the
    # library must follow the method there too, so that case is judged by the
    # reference's value alone (exact integral None).
    cases += [("cos", 20.0, 0.0, 0, 0.0, 3.0, 1e-12, mp.sin(60) / 20),
              ("cos", 50.0, 0.0, 1, 0.0, 1.0, 1e-10, mp.sin(50) / 50),
              ("gauss", 50.0, 0.0, 0, -3.0, 3.0, 1e-12, mp.sqrt(mp.pi / 50) * mp.erf(3 * mp.sqrt(50))),
              ("gauss", 1.0, 0.0, 9, 0.0, 0.0, 1e-13, mp.sqrt(mp.pi) / 2),
              ("exp", -1.0, 1.0, 3, 1.0, math.inf, 1e-10, mp.exp(-1)),
              ("pow", 0.5, 1.0, 0, 0.0, 1.0, 1e-8, None),
              ("shiftpow", -0.5, 0.0, 1, 0.0, 1.0, 1e-4, None)]
    return cases


class Romberg(unittest.TestCase):
    def test_rule_codes_and_mapped_intervals_agree(self):
        cases = []
        for code in (-(2 ** 40), -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2 ** 40):
            cases.append({"line": "fromCode %d" % code, "code": code})
        spans = [(0.0, 1.0), (1.0, math.inf), (-math.inf, -1.0), (2.0, 2.0), (-3.0, 5.5), (1e-300, 1e300)]
        mapped = []
        for code in range(10):
            for a, b in spans:
                mapped.append({"line": "mapped %d %s %s" % (code, num(a), num(b)), "code": code, "a": a, "b": b})
        run_cases(cases + mapped)
        judge = Judge()
        for case in cases:
            name = ref.improper_integral_from_code(case["code"])
            want = ["none"] if name is None else [str(case["code"]), str(ref.rule_group(case["code"]))]
            judge.check("rule from code", case, case["got"] == want, "want %r" % want)
        for case in mapped:
            want = ref.mapped_interval(case["code"], case["a"], case["b"]) if ref.rule_group(case["code"]) != 1 or (
                case["a"] != 0 and case["b"] != 0) else None
            if want is None:
                continue
            got = tuple(unnum(t) for t in case["got"])
            same = all((math.isnan(g) and math.isnan(w)) or g == w for g, w in zip(got, want))
            judge.check("mapped interval", case, same, "want %r" % (want,))
        judge.verdict(self)

    def test_integrals_agree_with_every_rule(self):
        cases = []
        for name, p, q, code, a, b, eps, integral in romberg_family():
            line = "romberg %s %s %s %d %s %s %s" % (name, num(p), num(q), code, num(a), num(b), num(eps))
            cases.append({"line": line,
                          "f": function(name, p, q), "code": code, "a": a, "b": b, "eps": eps, "exact": integral})
        run_cases(cases)
        judge = Judge()
        for case in cases:
            try:
                value, stages, test = ref.romberg(case["f"], case["code"], case["a"], case["b"], case["eps"], 11)
            except ref.RombergQuadratureError:
                judge.check("romberg", case, False, "the reference needs more than 11 stages")
                continue
            if case["got"][0] == "error":
                judge.check("romberg", case, False, "want %r" % value)
                continue
            got, calls = unnum(case["got"][0]), int(case["got"][1])
            if case["exact"] is None:
                judge.check("romberg method", case, abs(got - value) <= 16 * EPS * abs(value), "want %r" % value)
            else:
                allowed = 50 * case["eps"] * abs(case["exact"]) + 1e-15 * abs(case["exact"]) + 1e-300
                judge.check("romberg value", case, abs(mpf(got) - case["exact"]) <= allowed,
                            lambda: "want %s" % mpmath.nstr(case["exact"], 17))
            marginal = abs(test[0] - test[1]) <= 1e-6 * max(test)
            judge.check("romberg stages", case, calls == ref.romberg_evaluations(stages) or marginal,
                        "want %d calls (%d stages)" % (ref.romberg_evaluations(stages), stages))
        judge.verdict(self)


# ---- adaptive Gauss–Kronrod quadrature ---------------------------------------------

def gauss_kronrod_family(rng):
    """(function, p, q, a, b, absolute, relative tolerance, interval limit, exact integral)."""
    cases = [("pow", 2.0, 1.0, 0.0, 1.0, 1e-10, 1e-10, 12, mpf(1) / 3),
             ("pow", 2.0, 1.0, 1.0, 1.0, 1e-10, 1e-10, 12, mpf(0)),
             ("pow", 2.0, 1.0, 1.0, 0.0, 1e-10, 1e-10, 12, -mpf(1) / 3),
             ("shiftpow", -0.5, 0.0, 0.0, 1.0, 1e-14, 1e-14, 12, mpf(2)),
             ("shiftpow", -0.5, 0.0, 0.0, 1.0, 1e-6, 1e-6, 200, mpf(2)),
             ("cos", 200.0, 0.0, 0.0, 3.0, 1e-8, 1e-8, 12, mp.sin(600) / 200),
             ("gauss", 0.5, 0.0, -10.0, 10.0, 1e-8, 1e-8, 12, mp.sqrt(2 * mp.pi) * mp.erf(mpf(10) / mp.sqrt(2)))]
    for _ in range(300):
        kind = rng.choice(["pow", "exp", "cos", "gauss"])
        a = rng.uniform(-3, 3)
        b = a + rng.choice([1, -1]) * rng.uniform(1e-3, 6)
        tol = rng.choice([1e-6, 1e-8, 1e-10, 1e-12])
        limit = rng.choice([1, 3, 12, 50])
        if kind == "pow":
            p, q = float(rng.randint(0, 40)), rng.uniform(-2, 2)
            a, b = abs(a), abs(b)
            exact = mpf(q) * (mpf(b) ** (p + 1) - mpf(a) ** (p + 1)) / (p + 1)
        elif kind == "exp":
            p, q = rng.uniform(-8, 8), rng.uniform(-2, 2)
            exact = mpf(q) * (mp.exp(mpf(p) * b) - mp.exp(mpf(p) * a)) / p
        elif kind == "cos":
            p, q = rng.uniform(0.1, 60), rng.uniform(-1, 1)
            exact = (mp.sin(mpf(p) * b) - mp.sin(mpf(p) * a)) / p + mpf(q) * (mpf(b) - mpf(a))
        else:
            # Peaks no narrower than a tenth of the range: a narrower one can
            # fall between the 21 nodes of the first interval, which then
            # looks converged on nothing (any method with those nodes would).
            p, q = 10.0 ** rng.uniform(-1, math.log10((10 / abs(b - a)) ** 2)), rng.uniform(min(a, b), max(a, b))
            root = mp.sqrt(mpf(p))
            exact = mp.sqrt(mp.pi / p) / 2 * (mp.erf(root * (mpf(b) - q)) - mp.erf(root * (mpf(a) - q)))
        cases.append((kind, p, q, a, b, tol, tol, limit, exact))
    return cases


class GaussKronrod(unittest.TestCase):
    def test_adaptive_gauss_kronrod_keeps_its_promises(self):
        rng = random.Random(1151)
        cases = []
        for name, p, q, a, b, absolute, relative, limit, integral in gauss_kronrod_family(rng):
            line = "gaussKronrod %s %s %s %s %s %s %s %d" % (name, num(p), num(q), num(a), num(b), num(absolute),
                                                              num(relative), limit)
            cases.append({"line": line, "f": function(name, p, q), "a": a, "b": b, "absolute": absolute,
                          "relative": relative, "limit": limit, "exact": integral})
        run_cases(cases)
        judge = Judge()
        for case in cases:
            value, estimate = unnum(case["got"][0]), unnum(case["got"][1])
            intervals, converged = int(case["got"][2]), case["got"][3] == "1"
            smallest, largest = unnum(case["got"][4]), unnum(case["got"][5])
            blocks_of_21, blocks = case["got"][6] == "1", int(case["got"][7])
            a, b = case["a"], case["b"]
            tolerance = max(case["absolute"], case["relative"] * abs(value))
            judge.check("kronrod flag", case, converged == (estimate <= tolerance), "converged means within tolerance")
            judge.check("kronrod intervals", case, 1 <= intervals <= case["limit"] and blocks == 2 * intervals - 1,
                        "want at most %d intervals, one block each, two new ones per split" % case["limit"])
            if a != b:
                judge.check("kronrod abscissae", case, blocks_of_21 and min(a, b) < smallest and largest < max(a, b),
                            "want blocks of 21 abscissae strictly inside the range")
            step = (b - a) / 2000
            height = max(abs(case["f"](a + step * (k + 0.5))) for k in range(2000))
            roundoff = 100 * EPS * abs(b - a) * max(height, 1.0)
            miss = abs(mpf(value) - case["exact"])
            if converged:
                judge.check("kronrod estimate", case, miss <= estimate + roundoff,
                            lambda: "the error %.3g exceeds the estimate" % float(miss))
                want_tolerance = max(case["absolute"], case["relative"] * abs(case["exact"]))
                judge.check("kronrod value", case, miss <= want_tolerance + roundoff,
                            lambda: "want %s within %.3g" % (mpmath.nstr(case["exact"], 17), want_tolerance))
        judge.verdict(self)


# ---- root search and bracketing ----------------------------------------------------

def root_family(rng):
    """(function, p, q, x1, x2, tol)."""
    cases = [("square", 2.0, 0.0, 0.0, 2.0, 1e-12), ("squareplus", 1.0, 0.0, -1.0, 1.0, 1e-12),
             ("line", 1.0, -3.0, 3.0, 5.0, 1e-9), ("line", 1.0, -5.0, 3.0, 5.0, 1e-9),
             ("line", 1.0, 0.0, 0.0, 0.0, 1e-9), ("line", 0.0, 0.0, -1.0, 1.0, 1e-9),
             ("step", 0.0, 0.0, -1.0, 2.0, 0.0), ("step", 0.3, 0.0, -1.0, 2.0, 1e-10),
             ("step", 1e-300, 0.0, -1.0, 1.0, 0.0), ("recip", 0.25, 0.0, -1.0, 2.0, 1e-12),
             ("atan", 1e-8, 0.5, -1e3, 1e3, 1e-10), ("nan", 0.0, 0.0, 0.0, 1.0, 1e-10),
             ("expm", 2.0, 0.0, -700.0, 700.0, 1e-14), ("expm", 1e300, 0.0, 0.0, 800.0, 1e-14),
             ("cubic", 2.0, 5.0, 2.0, 3.0, 0.0), ("cubic", 0.0, 0.0, -1.0, 1.0, 1e-300),
             ("square", 2.0, 0.0, 2.0, 0.0, 1e-12), ("square", 1e-300, 0.0, 0.0, 1.0, 0.0),
             ("gauss", 1.0, 0.0, 0.0, 10.0, 1e-12)]
    for _ in range(1000):
        name = rng.choice(["square", "cubic", "line", "atan", "expm", "cos", "recip", "step"])
        p = rng.uniform(-3, 3) * 10.0 ** rng.randint(-3, 3)
        q = rng.uniform(-3, 3) * 10.0 ** rng.randint(-3, 1)
        x1 = rng.uniform(-10, 10) * 10.0 ** rng.randint(-2, 2)
        x2 = x1 + abs(rng.uniform(0, 20)) * 10.0 ** rng.randint(-3, 2)
        if rng.random() < 0.8:
            # Most cases place a root (or the pole, or the step) inside.
            r = rng.uniform(x1, x2)
            if name == "square":
                p = r * r
            elif name == "cubic":
                q = r * r * r - p * r
            elif name == "line":
                q = -p * r
            elif name == "atan":
                q = r
            elif name == "expm":
                p = math.exp(min(r, 700.0))
            elif name == "cos":
                q = -math.cos(p * r)
            else:
                p = r
        if name == "square":
            p = abs(p)
        if name == "expm":
            p = abs(p) + 1e-300
        if rng.random() < 0.2:
            x1, x2 = x2, x1
        tol = rng.choice([0.0, 1e-15, 1e-12, 1e-8, 1e-3, 1.0])
        cases.append((name, p, q, x1, x2, tol))
    return cases


class RootSearch(unittest.TestCase):
    def test_zbrent_agrees_case_by_case(self):
        rng = random.Random(1071)
        cases = []
        for name, p, q, x1, x2, tol in root_family(rng):
            cases.append({"line": "zbrent %s %s %s %s %s %s" % (name, num(p), num(q), num(x1), num(x2), num(tol)),
                          "f": function(name, p, q), "x1": x1, "x2": x2, "tol": tol})
        run_cases(cases)
        judge = Judge()
        for case in cases:
            f = ref.Counted(case["f"])
            want, printed = ref.zbrent(f, case["x1"], case["x2"], case["tol"])
            judge.check("zbrent message", case, case["printed"] == printed, "want %r" % printed)
            got = case["got"][0]
            if want is None or got == "none":
                judge.check("zbrent result", case, (want is None) == (got == "none"), "want %r" % want)
                continue
            root = unnum(got)
            allowed = 2 * case["tol"] + 8 * EPS * abs(want) + 2.0 ** -1074
            judge.check("zbrent root", case, abs(root - want) <= allowed, "want %r" % want)
            judge.check("zbrent calls", case, int(case["got"][1]) == f.calls, "want %d calls" % f.calls)
            # A zero at x2 is taken first (it is b, the best estimate).
            if case["f"](case["x2"]) == 0:
                judge.check("zbrent end root", case, root == case["x2"] and int(case["got"][1]) == 2, "want x2")
            elif case["f"](case["x1"]) == 0:
                judge.check("zbrent end root", case, root == case["x1"] and int(case["got"][1]) == 2, "want x1")
        judge.verdict(self)

    def test_bracket_root_agrees_exactly(self):
        rng = random.Random(1072)
        specs = [("line", 1.0, 0.0, [1.0, 2.0], 2, 0, 0), ("line", 1.0, 0.0, [1.0, 2.0], 1, 0, 0),
                 ("line", 1.0, 0.0, [1.0, 2.0, 3.0], 5, 0, 0), ("line", 1.0, 0.0, [2.0, 1.0], 5, 0, 0),
                 ("line", 1.0, 0.0, [1.0, 1.0], 5, 0, 0), ("line", 1.0, 0.0, [1.0], 5, 0, 0),
                 ("line", 1.0, 0.0, [], 5, 0, 0), ("line", 1.0, 0.0, [-1.0, 2.0], 5, 1, 1),
                 ("line", 1.0, 0.0, [0.0, 2.0], 5, 0, 0), ("line", 1.0, 0.0, [-1.0, 0.0], 3, 0, 0),
                 ("line", 1.0, -10.0, [1.0, 2.0], 50, 1, 0), ("line", 1.0, -10.0, [1.0, 2.0], 50, 0, 1),
                 ("squareplus", 1.0, 0.0, [-1.0, 1.0], 50, 0, 0), ("line", 1.0, 0.0, [1.0, 2.0], 0, 0, 0),
                 ("line", 1.0, 0.0, [1.0, 2.0], -4, 0, 0), ("nan", 0.0, 0.0, [0.0, 1.0], 4, 0, 0),
                 ("line", 1.0, 0.0, [math.nan, 1.0], 4, 0, 0), ("expm", 1e10, 0.0, [0.0, 1.0], 60, 0, 1)]
        for _ in range(600):
            name = rng.choice(["square", "cubic", "line", "atan", "expm", "gauss"])
            p = abs(rng.uniform(-3, 3) * 10.0 ** rng.randint(-3, 3))
            q = rng.uniform(-30, 30) * 10.0 ** rng.randint(-3, 1)
            x1 = rng.uniform(-10, 10)
            x2 = x1 + rng.uniform(1e-3, 5)
            flags = rng.choice([(0, 0), (0, 0), (1, 0), (0, 1)])
            specs.append((name, p, q, [x1, x2], rng.randint(1, 40), flags[0], flags[1]))
        cases = []
        for name, p, q, interval, tries, lower, upper in specs:
            cases.append({"line": "bracketRoot %s %s %s %s %d %d %d" % (name, num(p), num(q), numbers(interval), tries,
                                                                      lower, upper),
                          "f": function(name, p, q), "interval": interval, "tries": tries, "flags": (lower, upper)})
        run_cases(cases)
        judge = Judge()
        for case in cases:
            f = ref.Counted(case["f"])
            want = ref.bracket_root(f, case["interval"], case["tries"], *case["flags"])
            want_tokens = (["none"] if want is None else [num(v) for v in want]) + [str(f.calls)]
            judge.check("bracketRoot", case, same_tokens(case["got"], want_tokens), "want %r" % want_tokens)
        judge.verdict(self)


# ---- histogram and moments ------------------------------------------------------

def parse_histogram(tokens):
    total, low, high, size, count = int(tokens[0]), unnum(tokens[1]), unnum(tokens[2]), unnum(tokens[3]), int(tokens[4])
    rest = tokens[5:]
    bins = [unnum(t) for t in rest[:count]]
    counts = [unnum(t) for t in rest[count:2 * count]]
    at = 2 * count
    indices = []
    for _ in range(count):
        k = int(rest[at])
        indices.append([int(t) for t in rest[at + 1:at + 1 + k]])
        at += 1 + k
    return {"counts": counts, "bins": bins, "indices": indices, "total": total, "minValue": low,
            "maxValue": high, "binSize": size}


def same_tokens(got, want):
    """Token lists equal, numbers compared by value (NaN equal to NaN)."""
    if len(got) != len(want):
        return False
    for g, w in zip(got, want):
        if g == w:
            continue
        try:
            a, b = unnum(g), unnum(w)
        except ValueError:
            return False
        if not ((math.isnan(a) and math.isnan(b)) or a == b):
            return False
    return True


def same_numbers(a, b):
    return len(a) == len(b) and all((math.isnan(x) and math.isnan(y)) or x == y for x, y in zip(a, b))


def histogram_family(rng, rounding):
    """(data, binSize, numberOfBins, minValue, maxValue), all with a meaning."""
    cases = [([0.0, 0.5, 1.0, 1.5, 2.0], None, 5, 0.0, 2.0), ([0.0, 0.5, 2.6, 2.7], 1.0, None, None, None),
             ([0.2, 1.5, 3.9], None, None, None, None), ([], None, 4, 0.0, 1.0), ([], 0.5, None, 0.0, 1.0),
             ([1.0, 1.0, 1.0, 0.0, 1.0], None, 3, 0.0, 1.0), ([3.0, 3.0], None, 4, 3.0, 3.0),
             ([3.0, 3.0, 2.0], 0.5, None, 3.0, 3.0), ([0.0, 1.0, 2.0, 3.0], None, 1, 0.0, 3.0),
             ([5.0], None, None, None, None), ([5.0, 5.0], None, 1, None, None),
             ([math.nan, 1.0, -1.0, math.inf, -math.inf, 0.5], None, 4, -1.0, 1.0),
             ([math.nan, 1.0, 0.25, 0.5], None, 3, None, None), ([0.1, 0.2, 0.3], None, 3, 0.5, 0.7),
             ([-2.0, 7.0, 0.0, 1.0], None, 3, 0.0, 1.0)]
    for _ in range(300):
        n = rng.randint(0, 60)
        scale = 10.0 ** rng.randint(-3, 3)
        data = [rounding(rng.uniform(-1, 1) * scale) for _ in range(n)]
        if rng.random() < 0.4 and data:
            data += [rng.choice(data) for _ in range(rng.randint(1, 10))]
        low = rounding(rng.uniform(-1.2, 0.2) * scale)
        high = rounding(low + rng.uniform(0.01, 2) * scale)
        kind = rng.random()
        if kind < 0.5:
            count = rng.randint(1, 40)
            step = (high - low) / max(count - 1, 1)
            data += [rounding(low + k * step) for k in range(count)]  # values on (or one rounding off) the edges
            cases.append((data, None, count, low, high))
        elif kind < 0.75:
            size = rounding(rng.uniform(0.01, 0.5) * scale)
            data += [rounding(low + k * size) for k in range(5)]
            cases.append((data, size, None, low if rng.random() < 0.7 else None, high if data or True else None))
        elif data:
            cases.append((data, None, rng.choice([None, 7]), None, None))
    return cases


class Histograms(unittest.TestCase):
    def test_histogram_agrees_exactly_in_both_widths(self):
        rng = random.Random(1081)
        cases = []
        for bits, rounding, width in ((32, f32, ref.W32), (64, float, ref.W64)):
            for data, size, count, low, high in histogram_family(rng, rounding):
                data = [rounding(v) for v in data]
                size, low, high = (None if v is None else rounding(v) for v in (size, low, high))
                spread = [v for v in data if not math.isnan(v)]
                lo = low if low is not None else min(spread)
                hi = high if high is not None else max(spread)
                if count is None and (math.isinf(lo) or math.isinf(hi) or (hi - lo) / (size or 1.0) > 1e6):
                    continue
                cases.append({"line": "histogram%d %s %s %s %s %s" % (bits, numbers(data), optional(size),
                                                                       optional(count), optional(low), optional(high)),
                              "want": ref.histogram(width, data, size, count, low, high)})
        run_cases(cases)
        judge = Judge()
        for case in cases:
            if case["got"][0] == "error":
                judge.check("histogram", case, False, "want a histogram")
                continue
            got, want = parse_histogram(case["got"]), case["want"]
            for key in ("total", "indices"):
                judge.check("histogram " + key, case, got[key] == want[key], "want %r" % (want[key],))
            for key in ("counts", "bins"):
                judge.check("histogram " + key, case, same_numbers(got[key], want[key]), "want %r" % (want[key],))
            for key in ("minValue", "maxValue", "binSize"):
                judge.check("histogram " + key, case, same_numbers([got[key]], [want[key]]), "want %r" % want[key])
        judge.verdict(self)

    def test_layout_and_per_value_bins_agree_with_the_histogram(self):
        rng = random.Random(1082)
        cases = []
        for data, size, count, low, high in histogram_family(rng, f32):
            if count is None or low is None or high is None:
                continue
            data = [f32(v) for v in data]
            low, high = f32(low), f32(high)
            want = ref.histogram(ref.W32, data, None, count, low, high)
            per_value = [count] * len(data)
            for b, members in enumerate(want["indices"]):
                for i in members:
                    per_value[i] = b
            cases.append({"line": "binIndices %d %s %s %s" % (count, num(low), num(high), numbers(data)),
                          "want": [num(want["minValue"]), num(want["maxValue"]), num(want["binSize"]), str(count)]
                          + [num(v) for v in want["bins"]] + [str(b) for b in per_value] + ["parts-agree"]})
        run_cases(cases)
        judge = Judge()
        for case in cases:
            judge.check("histogram layout", case, same_tokens(case["got"], case["want"]), "want %r" % case["want"][:40])
        judge.verdict(self)

    def test_large_single_precision_histograms_agree(self):
        # Enough values for many to share a bin (a bin's values are ordered
        # differently once it holds more than a few dozen), runs of more than
        # one block of values, bin numbers wider than 16 bits, values of both
        # signs and both zeros inside one bin, subnormals, magnitudes across
        # the whole range, infinite bounds and a single bin.
        rng = random.Random(1084)

        def uniform(n, low, high):
            return [f32(rng.uniform(low, high)) for _ in range(n)]

        def edges(count, low, high):
            step = (high - low) / max(count - 1, 1)
            return [f32(low + k * step) for k in range(count)]

        specs = [
            (uniform(10000, -1.0, 1.0) + edges(5, -1.0, 1.0) + [0.0, -0.0, math.nan, 2.0, -2.0] * 7, 5, -1.0, 1.0),
            ([rng.choice([0.25, 0.5, 0.5, 0.75, -0.0, 0.0, 1.0]) for _ in range(5000)], 3, 0.0, 1.0),
            ([f32(rng.choice([-1, 1]) * 10.0 ** rng.uniform(-38, 38)) for _ in range(6000)], 7, -1e30, 1e30),
            ([rng.randint(-9, 9) * 2.0 ** -149 for _ in range(3000)] + [2.0 ** -126, -(2.0 ** -126)], 4,
             -8 * 2.0 ** -149, 8 * 2.0 ** -149),
            (uniform(3000, -0.1, 1.1) + edges(70001, 0.0, 1.0)[::97], 70001, 0.0, 1.0),
            (uniform(500, -3.0, 3.0), 1, -2.0, 2.0),
            ([1.0] * 60 + uniform(60, 0.0, 2.0), 3, 1.0, 1.0),
            (uniform(300, -5.0, 5.0) + [math.inf, -math.inf, math.nan], 3, -math.inf, math.inf),
            (uniform(9000, 1e6, 1e6 + 64.0), 9, f32(1e6), f32(1e6 + 64.0)),
            # Bins far narrower than the spacing of floats there: runs of equal
            # positions, which the sweep's pointer passes all at once.
            ([rng.choice([1e7 - 1, 1e7, 1e7 + 1, 1e7 + 2, 1e7 + 3]) for _ in range(4000)], 1000, 1e7, 1e7 + 2),
            ([rng.choice([1.0, f32(1.0 + 2.0 ** -23), f32(1.0 + 2.0 ** -22)]) for _ in range(3000)], 77, 1.0,
             f32(1.0 + 2.0 ** -22)),
            # The upper bound below the lower one with a bin count: positions
            # that fall, and nothing counted.
            (uniform(200, 0.0, 4.0), 4, 3.0, 2.0),
        ]
        cases = []
        for data, count, low, high in specs:
            data, low, high = [f32(v) for v in data], f32(low), f32(high)
            want = ref.histogram(ref.W32, data, None, count, low, high)
            cases.append({"line": "histogram32 %s - %d %s %s" % (numbers(data), count, num(low), num(high)),
                          "kind": "histogram", "want": want})
            per_value = [count] * len(data)
            for b, members in enumerate(want["indices"]):
                for i in members:
                    per_value[i] = b
            cases.append({"line": "binIndices %d %s %s %s" % (count, num(low), num(high), numbers(data)),
                          "kind": "layout", "want": [num(want["minValue"]), num(want["maxValue"]),
                                                     num(want["binSize"]), str(count)]
                          + [num(v) for v in want["bins"]] + [str(b) for b in per_value] + ["parts-agree"]})
        run_cases(cases)
        judge = Judge()
        for case in cases:
            if case["kind"] == "layout":
                judge.check("large layout", case, same_tokens(case["got"], case["want"]), "per-value bins differ")
                continue
            if case["got"][0] == "error":
                judge.check("large histogram", case, False, "want a histogram")
                continue
            got, want = parse_histogram(case["got"]), case["want"]
            for key in ("total", "indices"):
                judge.check("large histogram " + key, case, got[key] == want[key], "differ")
            for key in ("counts", "bins"):
                judge.check("large histogram " + key, case, same_numbers(got[key], want[key]), "differ")
        judge.verdict(self)

    def test_arguments_without_meaning_are_refused(self):
        lines = ["histogram32 3 1 2 3 0x1p-1 4 - 0x1p+1",  # both a bin size and a count
                 "histogram32 3 1 2 3 0x1p-1 4 0 0x1p+1",
                 "histogram64 0 - 3 - 0x1p+0", "histogram64 0 - - 0 -",  # a missing bound with no data
                 "histogram32 2 1 2 - 0 0 1", "histogram64 2 1 2 - -3 0 1",  # fewer than one bin
                 "histogram64 2 1 2 0 - 0 1", "histogram64 2 1 2 nan - 0 1",  # a bin size of 0 or NaN
                 "histogram32 2 1 2 - - 3 1", "histogram64 2 1 2 -0x1p+0 - 0 1",  # bounds upside down
                 "histogram64 2 1 2 - - 0 inf", "histogram32 2 1 2 0x1p-40 - 0 0x1p+100",  # too many bins
                 "binIndices 0 0 1 1 0", "binIndices 8589934592 0 1 1 0"]
        cases = [{"line": line} for line in lines]
        run_cases(cases)
        judge = Judge()
        for case in cases:
            judge.check("histogram refusal", case, case["got"] == ["error", "0"], "want error 0 (invalid argument)")
        judge.verdict(self)

    def test_moment_agrees_in_both_widths(self):
        rng = random.Random(1083)
        datasets = [[], [1.0], [2.0, 2.0, 2.0], [1.0, 2.0, 3.0, 4.0], [1.0, 2.0], [math.nan, 1.0, 2.0],
                    [math.inf, 1.0], [1e8 + 1, 1e8 + 2, 1e8 + 3], [0.0, 0.0], [1e-30, -1e-30, 3e-30]]
        for _ in range(400):
            n = rng.randint(2, 200)
            centre = rng.choice([0.0, 1.0, 1e3, -1e6]) * rng.random()
            spread = 10.0 ** rng.randint(-4, 4)
            shape = rng.choice(["uniform", "skewed", "tiny"])
            data = []
            for _ in range(n):
                v = rng.uniform(-1, 1) if shape == "uniform" else rng.expovariate(1.0)
                if shape == "tiny":
                    v *= 1e-6
                data.append(centre + spread * v)
            datasets.append(data)
        cases = []
        for bits, rounding, width, eps in ((32, f32, ref.W32, EPS32), (64, float, ref.W64, EPS)):
            for data in datasets:
                data = [rounding(v) for v in data]
                cases.append({"line": "moment%d %s" % (bits, numbers(data)), "data": data, "width": width, "eps": eps})
        run_cases(cases)
        judge = Judge()
        for case in cases:
            want, printed = ref.moment(case["width"], case["data"])
            judge.check("moment message", case, case["printed"] == printed, "want %r" % printed)
            if want is None:
                judge.check("moment", case, case["got"] == ["none"], "want none")
                continue
            got = [unnum(t) for t in case["got"]]
            if len(got) != 5:
                judge.check("moment", case, False, "want five values")
                continue
            if not all(math.isfinite(v) for v in case["data"]):
                judge.check("moment non-finite", case, same_numbers(got, want), "want %r" % want)
                continue
            judge_moment(judge, case, got, want)
        judge.verdict(self)


def judge_moment(judge, case, got, want):
    data, eps = case["data"], case["eps"]
    n = len(data)
    u = 16 * n * eps
    mean, dev, var, skew, kurt = want
    big = max(abs(v) for v in data)
    largest_dev = max(abs(v - mean) for v in data)
    judge.check("moment mean", case, abs(got[0] - mean) <= u * big, "want %r" % mean)
    var_allowed = u * (largest_dev ** 2 + big * big * u) * n / max(n - 1, 1)
    judge.check("moment variance", case, abs(got[2] - var) <= var_allowed, "want %r" % var)
    if var <= var_allowed:
        # The variance is within its rounding noise: the sign of the computed
        # one decides whether the others are 0; both answers are sound.
        return
    rho = var_allowed / var
    judge.check("moment deviation", case, abs(got[1] - dev) <= (rho + u) * dev, "want %r" % dev)
    s3 = sum(abs(v - mean) ** 3 for v in data) / (n * var * dev)
    s4 = sum((v - mean) ** 4 for v in data) / (n * var * var)
    judge.check("moment skewness", case, abs(got[3] - skew) <= (2 * rho + u) * s3 + u, "want %r" % skew)
    judge.check("moment kurtosis", case, abs(got[4] - kurt) <= (3 * rho + u) * s4 + u, "want %r" % kurt)


if __name__ == "__main__":
    unittest.main()
