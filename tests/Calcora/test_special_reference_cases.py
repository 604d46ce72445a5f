"""The error functions, the special functions and the modified Gaussian peak
shapes, compared case by case with a high-precision second writing of them
from their mathematical definitions (tests/support/special_reference.py),
through the `special_cases` helper.

Each function is judged by an error bound that fits its width and its method:

- erf, erfc (C library, double): 4 units in the last place.
- erfcx, erfi, Im w (libcerf, double): 32 units in the last place, times
  1 + 2x² where the value grows as exp(x²) (erfcx below 0, erfi), whose
  rounding of x² that factor magnifies. erfi is formed as exp(x²)·Im w(x) and
  overflows with exp(x²), a little before its value leaves the range: past
  x² > ln(largest double) an infinity of the right sign is taken.
- digamma (double): 32 units in the last place of the larger of |ψ(x)| and 1,
  below 0 of |ψ(1 − x)| + |π·cot(π·x)| + 1; at 1, 2 and 3 the stored
  constants exactly, at the negative integers a huge finite number.
- logGamma (double): 3e-10 absolute, the error of the six-term Lanczos sum,
  plus the rounding of (x + ½)·ln(x + 5.5) and its neighbours.
- logGamma (float): the same, plus half a unit in the last place of a float.
- the incomplete gamma functions (float): 3e-5 relative and 3e-6 absolute
  (a float sum of up to 100 terms stopped at 3e-7, and 1 − P), plus the float
  rounding of the exponent a·ln x − x − ln Γ(a), where the iteration settles
  within its 100 steps; where it does not, the stated fallback (0 from the
  branch, so gammaQ is 1 or 0) with its message.
- the modified Gaussians and the time-of-flight shape (double): 64 units in
  the last place times one plus the condition of the value on the rounding of
  its inputs and intermediate sums (the exponent f², the slope of ln erfc, and
  so on), and below that a floor of the subnormal spacing times √π·g.
- the integrated area: 1e-7 relative and 1e-8 absolute (the quadrature's
  tolerances).
- the time-of-flight area (double): 64 units in the last place times one plus
  the exponent ½((e − 1)c)².

Families compared: zero of either sign, ±tiny and subnormal arguments, the
largest finite values, NaN and both infinities; erfc and erfcx far in either
tail, where erfc underflows and erfcx overflows; erfi and Im w across their
overflow; digamma near its zero, at 1, 2, 3, across the duplication and
asymptotic thresholds and near and at the poles; logGamma near 1 and 2, near
0 and far out; the incomplete gamma functions near a ≈ x, at x = a + 1 and
either side, for small and large a; the modified Gaussians with τ → 0, σ → 0,
x far in either tail and straddling the branch boundary, as single values and
arrays; the integrated area for τ ≪ σ, τ ≈ σ and τ ≫ σ; the time-of-flight
shape near x = 0, near x0 and far out, its area for sharp and broad peaks;
weighted sums with f = 0, f = 1 and between, and with empty lists."""

import functools
import math
import os
import random
import struct
import sys
import unittest

from mpmath import mpf
from mpmath import pi as mpmath_pi
from mpmath import tan as mpmath_tan

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import case_transport  # noqa: E402
import special_reference as ref  # noqa: E402
from case_transport import num, unnum  # noqa: E402

# The forwarders (ErrorFunctions.erfcx, the SpecialFunctions forms) and the
# array forms run on the same arguments as the functions they stand for: each
# exact value is worked out once.
for _name in ("erf", "erfc", "erfcx", "erfi", "w_im", "digamma", "log_gamma", "gamma_p", "gamma_q",
              "series_converges", "continued_fraction_converges", "emg", "emg_left_tail", "emg_log_slopes",
              "time_of_flight"):
    setattr(ref, _name, functools.lru_cache(maxsize=None)(getattr(ref, _name)))

HELPER = os.path.join(os.environ["CORVELIAN_BIN_DIR"], "special_cases")
EPS = 2.0 ** -52
EPS32 = 2.0 ** -23
TRUE_MIN = 2.0 ** -1074
DBL_MAX = sys.float_info.max
FLT_MAX = struct.unpack("<f", struct.pack("<I", 0x7F7FFFFF))[0]
SQRTPI = math.sqrt(math.pi)


# ---- transport --------------------------------------------------------------

def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def run_cases(cases):
    case_transport.run_cases(HELPER, cases, "got", convert=unnum)


# ---- judging ----------------------------------------------------------------

def within(got, want, rel, absolute, largest=DBL_MAX):
    """How many allowed errors apart got and want are (≤ 1 passes). Exact
    values beyond the largest finite number must come back as infinities."""
    if isinstance(want, float) and math.isnan(want):
        return 0.0 if math.isnan(got) else math.inf
    if math.isnan(got):
        return math.inf
    if isinstance(want, float) and math.isinf(want):
        return 0.0 if got == want else math.inf
    if abs(want) > largest:
        return 0.0 if math.isinf(got) and (got > 0) == (want > 0) else math.inf
    if math.isinf(got):
        return math.inf
    allowed = rel * abs(want) + absolute
    miss = abs(mpf(got) - want)
    if miss == 0:
        return 0.0
    return float(miss / allowed) if allowed > 0 else math.inf


class Judge:
    def __init__(self):
        self.failures = []
        self.worst = {}

    def note(self, family, case, score, detail=""):
        worst = self.worst.get(family, (0.0, None))
        if score > worst[0] or worst[1] is None:
            self.worst[family] = (score, case["line"])
        if not score <= 1.0:
            detail = detail() if callable(detail) else detail
            self.failures.append("%s: %s -> %s %s (%.3g allowed errors) %s" % (
                family, case["line"], case["got"], detail, score, case.get("printed", "").strip()))

    def report(self):
        return "\n".join("%-28s worst %.3g at %s" % (k, v[0], v[1]) for k, v in sorted(self.worst.items()))


# ---- argument families -------------------------------------------------------

def boundary_doubles():
    values = [0.0, -0.0, TRUE_MIN, -TRUE_MIN, 2.0 ** -1022, -(2.0 ** -1022), 1e-300, -1e-300, 1e-17, -1e-17,
              1e-8, -1e-8, 0.5, -0.5, 1.0, -1.0, 2.0, -2.0, DBL_MAX, -DBL_MAX, math.inf, -math.inf, math.nan]
    return values


def spread(rng, low_exponent, high_exponent, signed=True):
    value = 10.0 ** rng.uniform(low_exponent, high_exponent)
    return -value if signed and rng.random() < 0.5 else value


# ---- error functions ---------------------------------------------------------

def error_function_cases(rng):
    cases = []
    args = boundary_doubles()
    args += [26.5, 26.6, 26.7, -26.5, -26.6, -26.7, 27.2, 27.3, 30.0, -30.0, 1e8, -1e8, 1e154, 1e300,
             5.8, 5.9, 6.0, 10.0, 50.0, 100.0, 1000.0, 3e7, 7e7]
    for _ in range(500):
        args.append(spread(rng, -12, 3))
    for _ in range(200):
        args.append(rng.uniform(-30, 30))
    refs = {"erf": ref.erf, "erfc": ref.erfc, "erfcx": ref.erfcx, "erfi": ref.erfi, "wIm": ref.w_im,
            "ErrorFunctions.erfcx": ref.erfcx}
    for op, fn in refs.items():
        for x in args:
            cases.append({"line": "%s %s" % (op, num(x)), "family": op, "want": fn(x)})
    return cases


LIBCERF = ("erfcx", "erfi", "wIm", "ErrorFunctions.erfcx")


def judge_error_function(judge, case):
    got, want, family = case["got"][0], case["want"], case["family"]
    x = float.fromhex(case["line"].split()[1]) if "nan" not in case["line"] else math.nan
    if family not in LIBCERF:
        judge.note(family, case, within(got, want, 4 * EPS, 2 * TRUE_MIN))
        return
    # exp(x²) magnifies the rounding of x² by 2x²: erfcx below 0 and erfi.
    growth = 2 * x * x if (family == "erfi" or ("erfcx" in family and x < 0)) and math.isfinite(x) else 0
    if family == "erfi" and math.isfinite(x) and x * x > math.log(DBL_MAX) and math.isinf(got):
        # erfi is formed as exp(x²)·Im w(x): it overflows with exp(x²), somewhat
        # before the value itself leaves the range.
        judge.note(family + " overflow", case, 0.0 if (got > 0) == (x > 0) else math.inf)
        return
    judge.note(family, case, within(got, want, 32 * EPS * (1 + growth), 2 * TRUE_MIN))


# ---- digamma and log-gamma ----------------------------------------------------

def gamma_argument_cases(rng):
    xs = boundary_doubles()
    xs += [1.0, 2.0, 3.0, 3.5, 1.4616321449683622, 1.4616321449683623, 0.5, 2.5, 2.9999999999999996,
           3.0000000000000004, 1.0000000000000002, 0.9999999999999999, 2.0000000000000004,
           1.9999999999999998, 9999.0, 9999.999999999998, 10000.0, 10000.000000000002, 1e6, 1e15, 1e300,
           -0.5, -1.5, -2.5, -1.0, -2.0, -10.0, -100.0, -1e-10, -0.9999999, -1.0000001, -3.0000000001]
    for _ in range(300):
        xs.append(rng.uniform(0, 4))
    for _ in range(200):
        xs.append(spread(rng, -300, 300, signed=False))
    for _ in range(100):
        xs.append(rng.uniform(1 - 1e-6, 1 + 1e-6))
        xs.append(rng.uniform(2 - 1e-6, 2 + 1e-6))
    for _ in range(200):
        xs.append(-rng.uniform(0, 60))
    for k in range(0, 6):
        xs += [math.nextafter(-k, -math.inf), math.nextafter(-k, math.inf)]
    for _ in range(100):
        k = rng.randint(0, 40)
        xs.append(-k + rng.choice([1, -1]) * 10.0 ** rng.uniform(-12, -2))
    cases = []
    for x in xs:
        cases.append({"line": "digamma %s" % num(x), "family": "digamma", "x": x})
        cases.append({"line": "logGamma %s" % num(x), "family": "logGamma", "x": x})
        cases.append({"line": "SpecialFunctions.logGamma %s" % num(x), "family": "logGamma", "x": x})
        if not math.isnan(x):
            xf = f32(x) if abs(x) <= FLT_MAX or math.isinf(x) else math.copysign(math.inf, x)
        else:
            xf = x
        cases.append({"line": "logGamma32 %s" % num(xf), "family": "logGamma32", "x": xf})
    return cases


def digamma_allowed(x):
    """Below 0 the reflection ψ(1 − x) − π/tan(π·r), r = x − the nearest
    integer: the rounding of 1 − x moves ψ(1 − x) by about a unit, π·r is
    rounded once."""
    psi = ref.digamma(x)
    terms = abs(psi) + 1
    if x < 0:
        terms += abs(ref.digamma(1 - x)) + abs(mpmath_pi / mpmath_tan(mpmath_pi * mpf(x)))
    return 32 * EPS * float(terms)


def judge_digamma(judge, case):
    x, got = case["x"], case["got"][0]
    if x == 0:
        # ψ(1) − 1/x: −∞ at +0, +∞ at −0.
        judge.note("digamma edges", case, 0.0 if got == (-math.inf if math.copysign(1, x) > 0 else math.inf)
                   else math.inf)
        return
    if x == 1.0 or x == 2.0 or x == 3.0:
        stored = {1.0: -0.5772156649015329, 2.0: 0.42278433509846713, 3.0: 0.9227843350984671}[x]
        judge.note("digamma edges", case, 0.0 if got == stored else math.inf)
        return
    psi = ref.digamma(x)
    if psi is None:
        if math.isinf(x) or math.isinf(math.pi * (1 - x)):
            # π·(1 − x) overflows: tan(∞) is NaN.
            judge.note("digamma edges", case, 0.0 if math.isnan(got) else math.inf)
        else:
            # A negative integer: the reflection gives a huge finite number, not a pole.
            judge.note("digamma edges", case, 0.0 if math.isfinite(got) and abs(got) > 1e12 else math.inf)
        return
    allowed = digamma_allowed(x)
    if isinstance(psi, float):
        judge.note("digamma edges", case, within(got, psi, 0, 0))
        return
    judge.note("digamma", case, within(got, psi, 0, allowed))


def judge_log_gamma(judge, case):
    x, got = case["x"], case["got"][0]
    single = case["family"] == "logGamma32"
    want = ref.log_gamma(x)
    if want is None or (x == 0 and math.copysign(1, x) < 0):
        # Below zero and NaN the formula's result is left open; it must only come back.
        judge.note(case["family"] + " outside", case, 0.0)
        return
    family = case["family"] + (" edges" if isinstance(want, float) else "")
    if isinstance(want, float):
        judge.note(family, case, within(got, want, 0, 0))
        return
    rounding = 16 * EPS * (abs(x * math.log(x + 5.5)) + abs(x) + 10)
    if single:
        judge.note(family, case, within(got, want, EPS32 / 2 * 1.0001, 3e-10 + rounding + 2.0 ** -149,
                                        largest=FLT_MAX))
    else:
        judge.note(family, case, within(got, want, 0, 3e-10 + rounding))


# ---- incomplete gamma ----------------------------------------------------------

def incomplete_gamma_cases(rng):
    pairs = [(1.0, 0.0), (0.0, 1.0), (1.0, -1.0), (-1.0, 1.0), (1.0, math.inf), (1.0, math.nan),
             (math.nan, 1.0), (1e-30, 1.0), (1e-6, 1e-6), (1e-45, 1e-45), (0.5, 1e-30)]
    for _ in range(400):
        a = spread(rng, -3, 2.5, signed=False)
        pairs.append((a, a * rng.uniform(0, 3)))
    for _ in range(200):
        a = spread(rng, -3, 3, signed=False)
        pairs.append((a, a + 1 + rng.choice([-1, 1]) * 10.0 ** rng.uniform(-6, 0)))
    for _ in range(200):
        a = spread(rng, 0, 4, signed=False)
        pairs.append((a, a * (1 + rng.uniform(-0.05, 0.05))))
    for _ in range(100):
        pairs.append((spread(rng, -3, 3, signed=False), spread(rng, -6, 4, signed=False)))
    for a in (0.5, 1.0, 2.5, 10.0, 100.0, 300.0, 1000.0):
        af = f32(a)
        pairs.append((af, f32(af + 1)))
        pairs.append((af, math.nextafter(f32(af + 1), 0) if False else f32(af + 1) - f32(af + 1) * 2 ** -24))
    cases = []
    for a, x in pairs:
        a, x = f32(a), f32(x)
        cases.append({"line": "gammaQ %s %s" % (num(a), num(x)), "family": "gammaQ", "a": a, "x": x})
        cases.append({"line": "SpecialFunctions.gammaQ %s %s" % (num(a), num(x)), "family": "gammaQ",
                      "a": a, "x": x})
        if a > 0 and not math.isnan(x) and not math.isinf(x):
            if x < a + 1:
                cases.append({"line": "gammaSeries %s %s" % (num(a), num(x)), "family": "gammaSeries",
                              "a": a, "x": x})
            else:
                cases.append({"line": "gammaContinuedFraction %s %s" % (num(a), num(x)),
                              "family": "gammaContinuedFraction", "a": a, "x": x})
    return cases


INVALID_Q = "Invalid arguments in routine gammaQ\n"
SERIES_GAVE_UP = "gammaSeries: a too large, maxIterations too small\n"
FRACTION_GAVE_UP = "gammaContinuedFraction: a too large, maxIterations too small\n"
# Up to this a gammaQ takes the single-precision sums as they are.
GAMMA_Q_FLOAT_UP_TO = 1000.0


def incomplete_gamma_allowed(a, x, want):
    gln = abs(float(ref.log_gamma(a)))
    exponent = abs(a * math.log(x)) + x + gln if x > 0 else 0
    return 3e-5 * abs(want) + 3e-6 + 4 * EPS32 * exponent * abs(want) + 2.0 ** -149


def judge_incomplete_gamma(judge, case):
    a, x, family = case["a"], case["x"], case["family"]
    got, printed = case["got"][0], case["printed"]
    if family == "gammaQ":
        if math.isnan(a) or math.isnan(x):
            # Neither a ≤ 0 nor x < 0 holds: the continued fraction runs on NaN
            # and gives up with its message.
            judge.note("gammaQ NaN", case, 0.0 if got == 0 and printed == FRACTION_GAVE_UP else math.inf)
            return
        if not (a > 0) or x < 0:
            ok = (a <= 0 or x < 0) and got == 0 and printed == INVALID_Q
            judge.note("gammaQ invalid", case, 0.0 if ok else math.inf)
            return
        series = x < f32(a + 1)
    else:
        series = family == "gammaSeries"
        gln = case["got"][1]
        judge.note(family + " gln", case, within(gln, ref.log_gamma(a), EPS32 / 2 * 1.0001, 3e-10))
        if x < 0:
            ok = got == 0 and printed == "gammaSeries: x < 0\n"
            judge.note(family + " x < 0", case, 0.0 if ok else math.inf)
            return
    if math.isinf(x):
        # Nothing lies beyond an infinite x: gammaQ says 0 without a word; the
        # continued fraction on its own gives up on it.
        quiet = printed == "" if family == "gammaQ" else True
        judge.note("gammaQ edges", case, 0.0 if got == 0 and quiet else math.inf)
        return
    if x == 0:
        want_value = 1.0 if family == "gammaQ" else 0.0
        judge.note("gammaQ edges", case, 0.0 if got == want_value and printed == "" else math.inf)
        return
    settles = ref.series_converges(a, x) if series else ref.continued_fraction_converges(a, x)
    if series and 1 / a > FLT_MAX:
        # The first term 1/a is beyond the float range: the float sum is ∞ and
        # never settles.
        settles = False
    if family == "gammaQ":
        want = ref.gamma_q(a, x)
        fallback = 1.0 if series else 0.0
    elif series:
        want, fallback = ref.gamma_p(a, x), 0.0
    else:
        want, fallback = ref.gamma_q(a, x), 0.0
    if family == "gammaQ" and (a > GAMMA_Q_FLOAT_UP_TO or settles is not True):
        # Where the single-precision sums would not settle in their 100 steps,
        # or their exponent's rounding would spoil them, gammaQ runs on in
        # double precision: the correctly rounded value within a unit in the
        # last place of a float; below x = a + 1 Q is 1 − P, which leaves a
        # double's rounding of 1 (for a tiny a, where 1/a leaves the float
        # range, that is all of Q).
        if settles is None and a <= GAMMA_Q_FLOAT_UP_TO:
            allowed = incomplete_gamma_allowed(a, x, want)
        else:
            allowed = EPS32 * abs(want) + (EPS if series else 0.0) + 2.0 ** -149
        judge.note("gammaQ beyond the float run", case, within(got, want, 0, allowed) if not printed else math.inf)
        return
    message = SERIES_GAVE_UP if series else FRACTION_GAVE_UP
    gave_up = got == fallback and printed == message
    if settles is False or (settles is None and gave_up):
        judge.note(family + " gives up", case, 0.0 if gave_up else math.inf)
        return
    score = within(got, want, 0, incomplete_gamma_allowed(a, x, want), largest=FLT_MAX)
    if printed:
        score = math.inf
    judge.note(family, case, score)


# ---- modified Gaussians --------------------------------------------------------

def emg_parameter_sets(rng):
    sets = [(0.0, 1.0, 1.0, 1.0), (5.0, 0.5, 2.0, 3.0), (1000.0, 2.0, 0.01, 1.0), (0.0, 1.0, 1e-9, 1.0),
            (0.0, 1.0, 1e-150, 1.0), (0.0, 1e-9, 1.0, 1.0), (0.0, 1e-150, 1.0, 2.0), (-3.0, 1.0, 1e6, 1.0),
            (0.0, 1.0, 1e-300, 1.0), (1e8, 1.0, 3.0, 1.0), (0.0, 1.0, 1.0, -2.0)]
    for _ in range(60):
        sets.append((rng.uniform(-100, 100), spread(rng, -4, 2, signed=False), spread(rng, -5, 3, signed=False),
                     rng.choice([1.0, rng.uniform(0.1, 1000)])))
    return sets


def emg_abscissae(rng, mu, sigma, tau):
    boundary = mu + sigma * sigma / tau
    xs = [mu, boundary, math.nextafter(boundary, math.inf), math.nextafter(boundary, -math.inf),
          mu + 40 * sigma, mu - 40 * sigma, mu + 1e3 * tau, mu - 1e3 * sigma, mu + 1e5 * (sigma + tau),
          math.inf, -math.inf, math.nan, 0.0]
    for _ in range(12):
        xs.append(mu + rng.uniform(-30, 30) * sigma)
        xs.append(mu + rng.uniform(0, 200) * tau)
    return xs


def emg_cases(rng):
    cases = []
    for mu, sigma, tau, amp in emg_parameter_sets(rng):
        xs = emg_abscissae(rng, mu, sigma, tau)
        tail = "%s %s %s %s" % (num(mu), num(sigma), num(tau), num(amp))
        for x in xs:
            for op in ("evaluate", "evaluateLeftTail"):
                cases.append({"line": "%s %s %s" % (op, num(x), tail), "family": op,
                              "xs": [x], "p": (mu, sigma, tau, amp)})
        for op in ("evaluate[]", "evaluateLeftTail[]"):
            cases.append({"line": "%s %d %s %s" % (op, len(xs), " ".join(num(x) for x in xs), tail),
                          "family": op, "xs": xs, "p": (mu, sigma, tau, amp)})
    return cases


def emg_bound(x, mu, sigma, tau, amp, left):
    """The error allowed for one modified Gaussian value: (relative, absolute)."""
    if left:
        x_eff = 2 * mpf(mu) - mpf(x)
        d_x, d_sigma, d_tau, f, g = ref.emg_log_slopes(float(x_eff), mu, sigma, tau)
        mirror_rounding = abs(d_x) * (abs(x) + 2 * abs(mu))
    else:
        d_x, d_sigma, d_tau, f, g = ref.emg_log_slopes(x, mu, sigma, tau)
        mirror_rounding = 0
    d = abs(mu - x) if not left else abs(x - mu)
    condition = (1 + abs(d_x) * d + mirror_rounding + abs(d_sigma) * sigma + abs(d_tau) * tau + f * f + g * g
                 + d / tau)
    return 64 * EPS * float(condition), abs(amp) * 2 * SQRTPI * max(float(g), 1.0) * TRUE_MIN


def judge_emg(judge, case):
    mu, sigma, tau, amp = case["p"]
    left = "LeftTail" in case["family"]
    for x, got in zip(case["xs"], case["got"]):
        want = (ref.emg_left_tail if left else ref.emg)(x, mu, sigma, tau, amp)
        if isinstance(want, float) or want == 0:
            judge.note(case["family"] + " edges", case, within(got, want, 0, 0), "at x=%r" % x)
            continue
        rel, floor = emg_bound(x, mu, sigma, tau, amp, left)
        judge.note(case["family"], case, within(got, want, rel, floor), lambda: "at x=%r want %s" % (x, want))


def integrated_area_cases(rng):
    sets = [(0.0, 1.0, 1e-3), (0.0, 1.0, 0.3), (0.0, 1.0, 1.0), (0.0, 1.0, 3.0), (0.0, 1.0, 100.0),
            (50.0, 0.01, 0.02), (-2.0, 5.0, 1e-9)]
    for _ in range(40):
        sets.append((rng.uniform(-100, 100), spread(rng, -3, 2, signed=False), spread(rng, -3, 1, signed=False)))
    return [{"line": "integratedArea %s %s %s" % (num(mu), num(s), num(t)), "family": "integratedArea",
             "p": (mu, s, t)} for mu, s, t in sets]


def judge_integrated_area(judge, case):
    mu, sigma, tau = case["p"]
    want = ref.emg_area_between(mu - 10 * sigma, mu + 10 * sigma, mu, sigma, tau)
    judge.note("integratedArea", case, within(case["got"][0], want, 1e-7, 1e-8))


# ---- time-of-flight peak -------------------------------------------------------

def time_of_flight_cases(rng):
    cases = []
    sets = [(1.0, 20.0, 1.0), (1.0, 1.0, 1.0), (2.5e-6, 5.0, 3.0), (100.0, 0.1, 1.0), (1.0, 1e3, 2.0),
            (1.0, 1e6, 1.0), (3.0, 50.0, -1.0)]
    for _ in range(30):
        sets.append((spread(rng, -6, 3, signed=False), spread(rng, -1, 3, signed=False), rng.uniform(0.1, 100)))
    for x0, c, amp in sets:
        xs = [x0, 0.0, -0.0, TRUE_MIN, x0 * 1e-10, x0 * 1e-200, x0 * 1e-300, x0 * 0.5, x0 * 2, x0 * 1e10,
              math.inf, -x0, math.nan]
        for _ in range(10):
            xs.append(x0 * (1 + rng.uniform(-0.5, 1.0) * rng.choice([1, 1 / c])))
        tail = "%s %s %s" % (num(x0), num(c), num(amp))
        for x in xs:
            cases.append({"line": "timeOfFlight %s %s" % (num(x), tail), "family": "timeOfFlight",
                          "xs": [x], "p": (x0, c, amp)})
        cases.append({"line": "timeOfFlight[] %d %s %s" % (len(xs), " ".join(num(x) for x in xs), tail),
                      "family": "timeOfFlight[]", "xs": xs, "p": (x0, c, amp)})
        cases.append({"line": "timeOfFlightArea %s" % tail, "family": "timeOfFlightArea", "p": (x0, c, amp)})
    return cases


def judge_time_of_flight(judge, case):
    x0, c, amp = case["p"]
    e = ref._tof_e(c)
    if case["family"] == "timeOfFlightArea":
        want = ref.time_of_flight_area(x0, c, amp)
        rel = 64 * EPS * (1 + float((e - 1) * c) ** 2 + 4)
        judge.note("timeOfFlightArea", case, within(case["got"][0], want, rel, 0))
        return
    for x, got in zip(case["xs"], case["got"]):
        if math.isnan(x):
            judge.note(case["family"] + " edges", case, 0.0 if math.isnan(got) else math.inf, "at x=nan")
            continue
        if x == x0:
            # (u·e − 1)² − (e − 1)² is exactly 0 at u = 1: the height is A itself.
            judge.note(case["family"] + " edges", case, 0.0 if got == amp else math.inf, "at x=x0")
            continue
        if x == 0 or math.isinf(x):
            # The shape falls to 0 towards x = 0 (u² against exp(−½c²u²e²)) and
            # towards x = ∞ (u² → 0).
            judge.note(case["family"] + " edges", case, within(got, 0.0, 0, 0), "at x=%r" % x)
            continue
        want = ref.time_of_flight(x, x0, c, amp)
        u = mpf(x0) / mpf(x)
        condition = 1 + c * c * abs(u * e - 1) * abs(u * e) + c * c * (e - 1) ** 2 + 4
        judge.note(case["family"], case, within(got, want, 64 * EPS * float(condition), abs(amp) * 4 * TRUE_MIN),
                   lambda: "at x=%r want %s" % (x, want))


# ---- weighted sums -------------------------------------------------------------

def hyper_cases(rng):
    cases = []
    for k in range(40):
        mu, sigma = rng.uniform(-10, 10), spread(rng, -2, 1, signed=False)
        right = [(spread(rng, -3, 1, signed=False), rng.uniform(0, 2)) for _ in range(rng.randint(0, 3))]
        left = [(spread(rng, -3, 1, signed=False), rng.uniform(0, 2)) for _ in range(rng.randint(0, 3))]
        f = [0.0, 1.0, rng.uniform(0, 1)][k % 3]
        amp = rng.choice([1.0, rng.uniform(0.1, 10)])
        xs = [mu, mu + 40 * sigma, mu - 40 * sigma] + [mu + rng.uniform(-20, 20) * sigma for _ in range(8)]
        lists = ["%d %s" % (len(v), " ".join(num(t) for t in v)) for v in
                 ([t for t, _ in right], [w for _, w in right], [t for t, _ in left], [w for _, w in left])]
        body = "%d %s %s %s %s %s %s" % (len(xs), " ".join(num(x) for x in xs), " ".join(lists), num(mu), num(sigma),
                                         num(f), num(amp))
        for op in ("hyper", "hyper[]"):
            cases.append({"line": "%s %s" % (op, body), "family": op, "xs": xs,
                          "p": (right, left, mu, sigma, f, amp)})
    return cases


def judge_hyper(judge, case):
    right, left, mu, sigma, f, amp = case["p"]
    for x, got in zip(case["xs"], case["got"]):
        terms = ref.hyper_terms(x, right, left, mu, sigma, f, amp)
        want = sum(terms) if terms else mpf(0)
        allowed = 0.0
        for tau, _ in right:
            allowed = max(allowed, emg_bound(x, mu, sigma, tau, 1.0, False)[0])
        for tau, _ in left:
            allowed = max(allowed, emg_bound(x, mu, sigma, tau, 1.0, True)[0])
        magnitude = sum(abs(t) for t in terms)
        if not terms:
            judge.note(case["family"] + " edges", case, within(got, 0.0, 0, 0))
            continue
        judge.note(case["family"], case,
                   within(got, want, 0, (allowed + 8 * EPS) * float(magnitude) + 16 * abs(amp) * TRUE_MIN),
                   lambda: "at x=%r want %s" % (x, want))


# ---- the comparison ------------------------------------------------------------

JUDGES = {
    "erf": judge_error_function, "erfc": judge_error_function, "erfcx": judge_error_function,
    "erfi": judge_error_function, "wIm": judge_error_function, "ErrorFunctions.erfcx": judge_error_function,
    "digamma": judge_digamma, "logGamma": judge_log_gamma, "logGamma32": judge_log_gamma,
    "gammaQ": judge_incomplete_gamma, "gammaSeries": judge_incomplete_gamma,
    "gammaContinuedFraction": judge_incomplete_gamma,
    "evaluate": judge_emg, "evaluateLeftTail": judge_emg, "evaluate[]": judge_emg, "evaluateLeftTail[]": judge_emg,
    "integratedArea": judge_integrated_area,
    "timeOfFlight": judge_time_of_flight, "timeOfFlight[]": judge_time_of_flight,
    "timeOfFlightArea": judge_time_of_flight,
    "hyper": judge_hyper, "hyper[]": judge_hyper,
}


class SpecialFunctionsAgainstReference(unittest.TestCase):
    def compare(self, make_cases, seed):
        cases = make_cases(random.Random(seed))
        run_cases(cases)
        judge = Judge()
        for case in cases:
            JUDGES[case["family"]](judge, case)
        if os.environ.get("SPECIAL_CASES_VERBOSE"):
            print("\n%d cases\n%s" % (len(cases), judge.report()))
            print("\n".join(judge.failures))
        self.assertEqual([], judge.failures[:40], "%d disagreements" % len(judge.failures))

    def test_error_functions(self):
        self.compare(error_function_cases, 1)

    def test_digamma_and_log_gamma(self):
        self.compare(gamma_argument_cases, 2)

    def test_incomplete_gamma(self):
        self.compare(incomplete_gamma_cases, 3)

    def test_modified_gaussian_values(self):
        self.compare(emg_cases, 4)

    def test_integrated_area(self):
        self.compare(integrated_area_cases, 5)

    def test_time_of_flight(self):
        self.compare(time_of_flight_cases, 6)

    def test_weighted_sums(self):
        self.compare(hyper_cases, 7)


class ReferenceAgreesWithItself(unittest.TestCase):
    """The closed forms of the reference against numerical integrals of its own shapes."""

    def test_time_of_flight_area_is_the_integral(self):
        for x0, c in ((1.0, 1.0), (0.3, 30.0)):
            closed = ref.time_of_flight_area(x0, c, 1.5)
            self.assertLess(abs(closed / ref.time_of_flight_area_by_quadrature(x0, c, 1.5) - 1), 1e-15)

    def test_modified_gaussian_area_is_its_integral(self):
        import mpmath
        for mu, s, t in ((0.5, 0.7, 0.3), (0.0, 1.0, 5.0)):
            closed = ref.emg_area_between(-2, 3, mu, s, t)
            quad = mpmath.quad(lambda x: ref.emg(float(x), mu, s, t), [-2, mu, 3])
            self.assertLess(abs(closed / quad - 1), 1e-12)
            whole = ref.emg_area_between(mu - 1000 * (s + t), mu + 1000 * (s + t), mu, s, t)
            self.assertLess(abs(whole / (s * mpmath.sqrt(2 * mpmath.pi)) - 1), 1e-30)


if __name__ == "__main__":
    unittest.main()
