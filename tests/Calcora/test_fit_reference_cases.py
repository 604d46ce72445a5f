"""The curve fits compared case by case with a second writing of them
(tests/support/fit_reference.py), through the `fit_cases` helper.

Bounds:

- straight line, a, b, σa, σb, χ²: a first-order bound of the rounding the
  stated formulas may make in the variant's width ((n + 8) units in the last
  place per sum of n terms, carried through the later steps, times 4), around
  the exact line worked out at 60 digits from the same inputs.
- goodness of fit q: Q((n − 2)/2, χ²/2) at the float values the fit hands on
  (its own χ², rounded), exactly from mpmath: up to 2002 points 3e-5
  relative and 3e-6 absolute, plus the float rounding of the exponent
  a·ln x − x − ln Γ(a) (4 units in the last place of a float of its terms'
  magnitude); beyond, where the goodness of fit no longer comes from the
  single-precision sums, one unit in the last place of a float; q = 1 exactly
  unweighted and below 3 points.
- models: 8 units in the last place of the variant's width times one plus
  z² (the exponent), and of every term of the background sum.
- least-squares fits on well-posed problems: χ² within 1e-7 relative of the
  reference minimum (either way), every parameter within 1e-3 of its error
  (plus 1e-9 relative) of the reference, every error within 1e-3 relative
  (the finite-difference Jacobian at 1.5e-8 relative steps against the
  reference's central differences); a parameter that ends on a limit does so
  exactly, with error 0, and no parameter ever leaves its limits; the status
  is one of the converged ones, the degrees of freedom m − n with tied
  parameters counted free.
- set-up failures: the stated texts and records exactly.

Families: random lines of 3 to 60 points, weighted and not, negative errors,
x far from 0 (a condition of 1e6 to 1e10), long lines of 1000 to 20000
points whose goodness of fit needs more than the 100 steps of the float
series; 0, 1 and 2 points; zero errors; NaN and infinite data; the Gaussian
with 3 to 6 parameters and the power law as models and as fits (and the
refused start-value counts); exponentials with limits that hold and limits
that bind, fixed and tied parameters, all step settings and derivative sides,
maximum steps, maxIterations 0, exact data, negative errors; NaN and
infinite data and zero errors (the stated failure of a non-finite triangular
factor), fewer points than free parameters; every set-up failure."""

import math
import os
import random
import sys
import unittest

import mpmath
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import case_transport  # noqa: E402
import fit_reference as ref  # noqa: E402
from case_transport import num, numbers, unnum  # noqa: E402

HELPER = os.path.join(os.environ["CORVELIAN_BIN_DIR"], "fit_cases")
EPS32 = 2.0 ** -23
FRACTION_GAVE_UP = "gammaContinuedFraction: a too large, maxIterations too small\n"
CONVERGED = {1, 2, 3, 4}  # FTOL, XTOL, FTOL and XTOL, GTOL


def text(t):
    return t.encode().hex() if t else "-"


def run_cases(cases):
    case_transport.run_cases(HELPER, cases, "tokens", timeout=300)


def parse_fit(tokens):
    """(status, parameters, errors, χ², dof) or ("error", case, message, record name)."""
    if tokens[0] == "error":
        name = tokens[3]
        return ("error", int(tokens[1]), bytes.fromhex(tokens[2]).decode() if tokens[2] != "-" else "",
                name if name == "(none)" else bytes.fromhex(name).decode())
    status = None if tokens[1] in ("-", "-1") else int(tokens[1])
    k = int(tokens[2])
    params = [unnum(t) for t in tokens[3:3 + k]]
    rest = tokens[3 + k:]
    k2 = int(rest[0])
    errors = [unnum(t) for t in rest[1:1 + k2]]
    rest = rest[1 + k2:]
    chi2 = unnum(rest[0]) if rest else None
    dof = int(rest[1]) if len(rest) > 1 else None
    return (status, params, errors, chi2, dof)


class Judge:
    def __init__(self):
        self.failures = []
        self.worst = {}

    def note(self, family, case, score, detail=""):
        worst = self.worst.get(family, (0.0, None))
        if score > worst[0] or worst[1] is None:
            self.worst[family] = (score, case["line"][:160])
        if not score <= 1.0:
            self.failures.append("%s: %s -> %s %s (%.3g allowed errors) %s" % (
                family, case["line"][:300], " ".join(case["tokens"])[:300], detail, score,
                case.get("printed", "").strip()[:200]))

    def report(self):
        return "\n".join("%-26s worst %.3g at %s" % (k, v[0], v[1]) for k, v in sorted(self.worst.items()))


def within(got, want, allowed):
    want = float(want) if not isinstance(want, float) else want
    if math.isnan(want):
        return 0.0 if math.isnan(got) else math.inf
    if math.isnan(got) or math.isinf(got):
        return 0.0 if got == want else math.inf
    miss = abs(mpmath.mpf(got) - mpmath.mpf(want))
    if miss == 0:
        return 0.0
    return float(miss / allowed) if allowed > 0 else math.inf


# ---- straight line ------------------------------------------------------------

def line_cases(rng):
    cases = []

    def add(x, y, sig, family):
        for width in (32, 64):
            round_ = ref.f32 if width == 32 else float
            X, Y, S = [round_(v) for v in x], [round_(v) for v in y], [round_(v) for v in sig]
            cases.append({"line": "line%d %s %s %s" % (width, numbers(X), numbers(Y), numbers(S)), "family": family,
                          "width": width, "x": X, "y": Y, "sig": S})

    for _ in range(300):
        n = rng.randint(3, 60)
        a, b = rng.uniform(-10, 10), 10 ** rng.uniform(-3, 3) * rng.choice([-1, 1])
        x = [rng.uniform(-50, 50) for _ in range(n)]
        sig = [10 ** rng.uniform(-2, 1) for _ in range(n)]
        y = [a + b * v + rng.gauss(0, s) for v, s in zip(x, sig)]
        add(x, y, sig, "line weighted")
        add(x, y, [], "line unweighted")
    for _ in range(40):
        n = rng.randint(3, 20)
        x = [rng.uniform(0, 5) for _ in range(n)]
        sig = [-10 ** rng.uniform(-1, 0) if rng.random() < 0.5 else 10 ** rng.uniform(-1, 0) for _ in range(n)]
        y = [1 + 2 * v + rng.gauss(0, abs(s)) for v, s in zip(x, sig)]
        add(x, y, sig, "line negative errors")
    for _ in range(60):
        n = rng.randint(3, 30)
        centre = 10 ** rng.uniform(3, 7)
        x = [centre + rng.uniform(-1, 1) for _ in range(n)]
        sig = [rng.uniform(0.5, 2) for _ in range(n)]
        y = [3 - 0.5 * (v - centre) + rng.gauss(0, s) for v, s in zip(x, sig)]
        add(x, y, sig, "line far from 0")
        add(x, y, [], "line far from 0")
    for n in (424, 851, 852, 853, 1000, 2000, 5000, 20000):
        for scatter in (0.7, 1.0, 1.3):
            x = [i * 0.01 for i in range(n)]
            sig = [1.0] * n
            y = [2 + 0.3 * v + rng.gauss(0, scatter) for v in x]
            add(x, y, sig, "line long")
    # Edge families, judged by what the stated formulas give.
    add([], [], [], "line empty")
    add([1.0], [2.0], [], "line one point")
    add([0.0, 1.0], [1.0, 3.0], [], "line two points")
    add([0.0, 1.0], [1.0, 3.0], [1.0, 2.0], "line two points")
    add([0.0, 1.0, 2.0], [1.0, 3.0, 5.0], [], "line exact")
    add([0.0, 1.0, 2.0], [1.0, 3.0, 5.0], [1.0, 1.0, 1.0], "line exact")
    add([0.0, 1.0, 2.0], [1.0, 3.0, 5.0], [1.0, 0.0, 1.0], "line zero error")
    add([0.0, 1.0, 2.0, 3.0], [1.0, math.nan, 5.0, 2.0], [1.0, 1.0, 1.0, 1.0], "line nan")
    add([0.0, 1.0, 2.0, 3.0], [1.0, math.nan, 5.0, 2.0], [], "line nan")
    add([0.0, math.inf, 2.0, 3.0], [1.0, 3.0, 5.0, 2.0], [1.0, 1.0, 1.0, 1.0], "line nan")
    for v in (0.0, 0.1, 3.0, -7.25):
        add([v] * 5, [1.0, 2.0, 3.0, 4.0, 6.0], [1.0] * 5, "line all x equal")
        add([v] * 5, [1.0, 2.0, 3.0, 4.0, 6.0], [], "line all x equal")
    return cases


def q_allowed(a, x, want):
    if a > 1000:
        # Beyond the single-precision sums: correctly rounded to a float.
        return EPS32 * abs(want) + 2.0 ** -149
    gln = abs(float(mpmath.loggamma(a)))
    exponent = abs(a * math.log(x)) + x + gln if x > 0 else 0
    return 3e-5 * abs(want) + 3e-6 + 4 * EPS32 * exponent * abs(want)


def judge_line(judge, case):
    x, y, sig, family = case["x"], case["y"], case["sig"], case["family"]
    got = [unnum(t) for t in case["tokens"]]
    a, b, sa, sb, chi2, q = got
    n = len(x)
    keys = ("a", "b", "sa", "sb", "chi2")
    if family == "line empty":
        ok = all(math.isnan(v) for v in (a, b, sa, sb)) and chi2 == 0 and q == 1
        judge.note(family, case, 0.0 if ok else math.inf)
        return
    if family in ("line one point", "line two points") and not sig:
        judge.note(family, case, 0.0 if not math.isfinite(sa) and not math.isfinite(sb) and q == 1 else math.inf)
        return
    if family == "line zero error":
        judge.note(family, case, 0.0 if math.isnan(a) and math.isnan(b) else math.inf)
        return
    if family == "line nan":
        ok = math.isnan(a) and math.isnan(chi2)
        if sig:
            ok = ok and q == 0 and case["printed"] == FRACTION_GAVE_UP
        else:
            ok = ok and q == 1
        judge.note(family, case, 0.0 if ok else math.inf)
        return
    if family == "line all x equal":
        # No slope: the stated formulas give Stt = 0, or a rounding's worth of
        # it; either way nothing near a usable number.
        ok = not math.isfinite(b) or abs(b) > 1e6
        judge.note(family, case, 0.0 if ok else math.inf)
        return
    exact = ref.line_exact(x, y, sig)
    unit = ref.U32 if case["width"] == 32 else ref.U64
    bounds = ref.line_rounding_bounds(x, y, sig, exact, unit)
    for key, value in zip(keys, (a, b, sa, sb, chi2)):
        if key == "chi2" and exact["chi2"] < 1e-20 * (1 + sum(v * v for v in y)):
            # An exact line: χ² is rounding noise.
            judge.note(family + " chi2", case, within(value, 0.0, bounds["chi2"] + 1e-30))
            continue
        if not sig and key in ("sa", "sb") and exact["chi2"] == 0:
            judge.note(family + " " + key, case, within(value, 0.0, 1e-6 * (1 + abs(float(exact[key])))))
            continue
        judge.note(family + " " + key, case, within(value, exact[key], bounds[key]))
    if not sig or n < 3:
        judge.note(family + " q", case, 0.0 if q == 1 else math.inf)
        return
    qa, qx = ref.f32(0.5 * (n - 2)), ref.f32(0.5 * chi2)
    want = ref.gamma_q(qa, qx)
    judge.note(family + " q", case, within(q, want, q_allowed(qa, qx, want)),
               "want %s" % mpmath.nstr(want, 8))
    if case["printed"]:
        judge.note(family + " q printed", case, math.inf)


# ---- models ----------------------------------------------------------------

def model_cases(rng):
    cases = []
    for _ in range(200):
        k = rng.choice([2, 3, 4, 5, 6, 7])
        p = [rng.uniform(-5, 5), rng.uniform(-5, 5), 10 ** rng.uniform(-1, 1), rng.uniform(-3, 3),
             rng.uniform(-1, 1), rng.uniform(-0.1, 0.1), 1.0][:k]
        x = [rng.uniform(-20, 20) for _ in range(rng.randint(0, 12))]
        for width in (32, 64):
            round_ = ref.f32 if width == 32 else float
            X, P = [round_(v) for v in x], [round_(v) for v in p]
            cases.append({"line": "gaussModel%d %s %s" % (width, numbers(X), numbers(P)), "family": "gaussModel",
                          "width": width, "x": X, "p": P})
    for _ in range(100):
        p = [rng.uniform(-5, 5), rng.uniform(-3, 3)]
        x = [10 ** rng.uniform(-3, 3) for _ in range(rng.randint(0, 10))]
        for width in (32, 64):
            round_ = ref.f32 if width == 32 else float
            X, P = [round_(v) for v in x], [round_(v) for v in p]
            cases.append({"line": "logLogModel%d %s %s" % (width, numbers(X), numbers(P)), "family": "logLogModel",
                          "width": width, "x": X, "p": P})
    return cases


def judge_model(judge, case):
    k = int(case["tokens"][0])
    got = [unnum(t) for t in case["tokens"][1:1 + k]]
    x, p = case["x"], case["p"]
    unit = ref.U32 if case["width"] == 32 else ref.U64
    if case["family"] == "gaussModel":
        if len(p) not in (3, 4, 5, 6) or not x:
            judge.note("gaussModel empty", case, 0.0 if k == 0 else math.inf)
            return
        judge.note("gaussModel count", case, 0.0 if k == len(x) else math.inf)
        for xi, g in zip(x, got):
            X, P = mpmath.mpf(xi), [mpmath.mpf(v) for v in p]
            z = (X - P[1]) / P[2]
            terms = [P[0] * mpmath.exp(-z * z / 2)]
            if len(p) >= 4:
                terms.append(P[3])
            if len(p) >= 5:
                terms.append(P[4] * X)
            if len(p) == 6:
                terms.append(P[5] * X * X)
            want = mpmath.fsum(terms)
            # Below the smallest normal number the exponential keeps fewer
            # digits, down to 0: an absolute floor of the subnormal spacing.
            tiny = 2.0 ** -149 if case["width"] == 32 else 2.0 ** -1074
            allowed = (8 * unit * (abs(terms[0]) * (1 + z * z) + mpmath.fsum(abs(t) for t in terms[1:]))
                       + 2 * tiny * (1 + abs(P[0])))
            judge.note("gaussModel", case, within(g, want, float(allowed)))
    else:
        judge.note("logLogModel count", case, 0.0 if k == len(x) else math.inf)
        for xi, g in zip(x, got):
            want = mpmath.mpf(p[0]) * mpmath.power(mpmath.mpf(xi), mpmath.mpf(p[1]))
            tiny = 2.0 ** -149 if case["width"] == 32 else 2.0 ** -1074
            allowed = 8 * unit * abs(want) * (2 + abs(p[1] * math.log(xi))) + 2 * tiny * (1 + abs(p[0]))
            judge.note("logLogModel", case, within(g, want, float(allowed)))


# ---- least-squares fits ------------------------------------------------------

def param_tokens(value, fixed=False, limited=(False, False), limits=(0.0, 0.0), tie=-1, factor=1.0, step=None,
                 rel_step=None, max_step=None, min_step=None, side=0, name="p"):
    opt = lambda v: "-" if v is None else num(v)  # noqa: E731
    return "%s %d %d %d %s %s %d %s %s %s %s %s %d %s" % (
        num(value), int(fixed), int(limited[0]), int(limited[1]), num(limits[0]), num(limits[1]), tie, num(factor),
        opt(step), opt(rel_step), opt(max_step), opt(min_step), side, text(name))


def exp_model(x, p):
    return p[0] * np.exp(-p[1] * np.asarray(x)) + p[2]


MODELS = {"exp": exp_model, "gauss": ref.gauss_model, "loglog": ref.log_log_model}


def mpfit_case(family, model, x, y, errors, params, max_iterations=200, weights=None, specs=None):
    tokens = " ".join(param_tokens(**s) for s in specs)
    line = "mpfit %s %d %s %s %s %s %d %s" % (model, max_iterations, "-" if errors is None else numbers(errors),
                                              "-" if weights is None else numbers(weights), numbers(x), numbers(y),
                                              len(specs), tokens)
    return {"line": line, "family": family, "model": model, "x": x, "y": y, "errors": errors,
            "weights": weights, "params": params, "specs": specs}


def fit_cases(rng):
    cases = []
    for _ in range(40):
        # Exponential decay on a baseline: free, then with limits that hold at
        # the optimum, that bind, a fixed and a tied parameter.
        m = rng.randint(15, 40)
        truth = [rng.uniform(2, 10), rng.uniform(0.2, 2), rng.uniform(-1, 1)]
        x = [i * 5.0 / m for i in range(m)]
        errors = [rng.uniform(0.05, 0.2) for _ in range(m)]
        y = [float(v) + rng.gauss(0, e) for v, e in zip(exp_model(x, truth), errors)]
        start = [truth[0] * rng.uniform(0.7, 1.3), truth[1] * rng.uniform(0.7, 1.3), 0.0]
        plain = [dict(value=v, name="p%d" % i) for i, v in enumerate(start)]
        cases.append(mpfit_case("fit free", "exp", x, y, errors, None, specs=plain))
        side = rng.choice([-1, 0, 1, 2])
        stepped = [dict(value=v, name="p%d" % i, side=side,
                        rel_step=rng.choice([None, 1e-6]), step=rng.choice([None, 1e-7]),
                        max_step=rng.choice([None, 0.5, 5.0])) for i, v in enumerate(start)]
        cases.append(mpfit_case("fit steps", "exp", x, y, errors, None, specs=stepped))
        loose = [dict(value=start[0], name="amp", limited=(True, True), limits=(0.0, 100.0)),
                 dict(value=start[1], name="rate", limited=(True, False), limits=(0.01, 0.0)),
                 dict(value=0.0, name="base", limited=(True, True), limits=(-10.0, 10.0))]
        cases.append(mpfit_case("fit limits hold", "exp", x, y, errors, None, specs=loose))
        cap = truth[2] - 0.5
        binding = [dict(value=start[0], name="amp"), dict(value=start[1], name="rate"),
                   dict(value=cap - 0.2, name="base", limited=(False, True), limits=(0.0, cap))]
        cases.append(mpfit_case("fit limits bind", "exp", x, y, errors, None, specs=binding))
        floor = truth[2] + 0.5
        binding = [dict(value=start[0], name="amp"), dict(value=start[1], name="rate"),
                   dict(value=floor, name="base", limited=(True, False), limits=(floor, 0.0))]
        cases.append(mpfit_case("fit limits bind", "exp", x, y, errors, None, specs=binding))
        fixed = [dict(value=start[0], name="amp"), dict(value=start[1], name="rate"),
                 dict(value=truth[2], name="base", fixed=True)]
        cases.append(mpfit_case("fit fixed", "exp", x, y, errors, None, specs=fixed))
        tied = [dict(value=start[0], name="amp"), dict(value=start[1], name="rate"),
                dict(value=0.0, name="base", tie=1, factor=-0.5)]
        cases.append(mpfit_case("fit tied", "exp", x, y, errors, None, specs=tied))
        weights = [1 / (e * e) for e in errors]
        cases.append(mpfit_case("fit weights", "exp", x, y, None, None, weights=weights, specs=plain))
    for _ in range(30):
        m = rng.randint(20, 60)
        k = rng.choice([3, 4, 5, 6])
        truth = [rng.uniform(5, 50), rng.uniform(-2, 2), rng.uniform(0.5, 2), 1.0, 0.05, -0.01][:k]
        x = [-6 + 12.0 * i / (m - 1) for i in range(m)]
        errors = [rng.uniform(0.2, 1) for _ in range(m)]
        y = [float(v) + rng.gauss(0, e) for v, e in zip(ref.gauss_model(x, truth), errors)]
        start = [truth[0] * 0.9, truth[1] + 0.2, truth[2] * 1.1] + [0.0] * (k - 3)
        cases.append({"line": "gaussFit64 %s %s %s %s" % (numbers(x), numbers(y), numbers(errors), numbers(start)),
                      "family": "gaussFit", "model": "gauss", "x": x, "y": y, "errors": errors,
                      "specs": [dict(value=v) for v in start]})
        X, Y, E, S = ([ref.f32(v) for v in arr] for arr in (x, y, errors, start))
        cases.append({"line": "gaussFit32 %s %s %s %s" % (numbers(X), numbers(Y), numbers(E), numbers(S)),
                      "family": "gaussFit32", "model": "gauss", "x": X, "y": Y, "errors": E,
                      "specs": [dict(value=v) for v in S]})
    for _ in range(30):
        m = rng.randint(10, 40)
        truth = [rng.uniform(1, 10), rng.uniform(-2, 2)]
        x = [10 ** (-1 + 3.0 * i / (m - 1)) for i in range(m)]
        y = [float(v) * (1 + rng.gauss(0, 0.02)) for v in ref.log_log_model(x, truth)]
        errors = [0.02 * abs(v) + 1e-3 for v in y]
        start = [truth[0] * 1.2, truth[1] * 0.9]
        cases.append({"line": "logLogFit64 %s %s %s %s" % (numbers(x), numbers(y), numbers(errors), numbers(start)),
                      "family": "logLogFit", "model": "loglog", "x": x, "y": y, "errors": errors,
                      "specs": [dict(value=v) for v in start]})
        X, Y, E, S = ([ref.f32(v) for v in arr] for arr in (x, y, errors, start))
        cases.append({"line": "logLogFit32 %s %s %s %s" % (numbers(X), numbers(Y), numbers(E), numbers(S)),
                      "family": "logLogFit32", "model": "loglog", "x": X, "y": Y, "errors": E,
                      "specs": [dict(value=v) for v in S]})
    return cases


def judge_fit(judge, case):
    family = case["family"]
    got = parse_fit(case["tokens"])
    if got[0] == "error":
        judge.note(family + " failed", case, math.inf)
        return
    status, params, errs, chi2, dof = got
    specs = case["specs"]
    params_ref = [ref.Parameter(s["value"], s.get("fixed", False), s.get("limited", (False, False)),
                                s.get("limits", (0.0, 0.0)), None if s.get("tie", -1) < 0 else s["tie"],
                                s.get("factor", 1.0)) for s in specs]
    scale = None
    if case.get("weights") is not None:
        scale = [math.sqrt(abs(w)) for w in case["weights"]]
    elif case.get("errors") is not None:
        scale = [1 / abs(e) for e in case["errors"]]
    want_p, want_e, want_chi2, _ = ref.least_squares_fit(MODELS[case["model"]], case["x"], case["y"], scale,
                                                          params_ref)
    single = family.endswith("32")
    if not single:
        judge.note(family + " status", case, 0.0 if status is None or status in CONVERGED else math.inf)
        judge.note(family + " chi2", case, within(chi2, want_chi2, 1e-7 * want_chi2 + 1e-12))
        nfree = sum(1 for s in specs if not s.get("fixed", False))
        judge.note(family + " dof", case, 0.0 if dof == max(1, len(case["y"]) - nfree) else math.inf)
    for i, s in enumerate(specs):
        lo = s.get("limits", (0.0, 0.0))[0] if s.get("limited", (False, False))[0] else -math.inf
        hi = s.get("limits", (0.0, 0.0))[1] if s.get("limited", (False, False))[1] else math.inf
        if not lo <= params[i] <= hi:
            judge.note(family + " inside limits", case, math.inf)
        on_limit = params[i] in (lo, hi) and not s.get("fixed", False)
        if on_limit:
            judge.note(family + " on limit", case, 0.0 if errs[i] == 0 else math.inf)
            judge.note(family + " limit parameter", case, within(params[i], want_p[i], 1e-9 * (1 + abs(want_p[i]))))
            continue
        if single:
            judge.note(family + " parameter", case, within(params[i], want_p[i], 1e-3 * want_e[i] + 2 * ref.U32 *
                                                           abs(want_p[i])))
            judge.note(family + " error", case, within(errs[i], want_e[i], 1e-3 * abs(want_e[i]) + ref.U32))
            continue
        judge.note(family + " parameter", case, within(params[i], want_p[i], 1e-3 * abs(want_e[i]) +
                                                       1e-9 * abs(want_p[i]) + 1e-300))
        judge.note(family + " error", case, within(errs[i], want_e[i], 1e-3 * abs(want_e[i]) + 1e-300))


# ---- fitter outcomes and failures -------------------------------------------

def outcome_cases():
    x = [0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0]
    exact = [float(v) for v in exp_model(x, [3.0, 0.7, 0.5])]
    good = [dict(value=3.0, name="amp"), dict(value=0.7, name="rate"), dict(value=0.5, name="base")]
    start = [dict(value=2.0, name="amp"), dict(value=1.0, name="rate"), dict(value=0.0, name="base")]
    errors = [0.1] * len(x)
    cases = [
        (mpfit_case("outcome", "exp", x, exact, errors, None, specs=good), (4, "exact data: gradient test")),
        (mpfit_case("outcome", "exp", x, exact, [0.1, -0.1] * 3 + [0.1], None, specs=good),
         (4, "negative errors count by their size")),
        (mpfit_case("outcome", "exp", x, [v + 0.01 * (-1) ** i for i, v in enumerate(exact)], errors, None,
                    max_iterations=0, specs=start), (5, "maxIterations 0")),
        (mpfit_case("outcome", "exp", x, [v + 0.01 * (-1) ** i for i, v in enumerate(exact)], errors, None,
                    max_iterations=1, specs=start), (5, "maxIterations 1")),
    ]
    failures = []

    def fail(specs, message, record, y=exact, xs=x, case_number=3, errs=errors):
        failures.append((mpfit_case("setup", "exp", xs, y, errs, None, specs=specs), (message, record, case_number)))

    # A NaN or infinite data value, or a zero error, leaves non-finite numbers
    # in the Jacobian's triangular factor.
    infinite = "Parameter or function value(s) have become infinite check model function for over- and underflow"
    for bad in (math.nan, math.inf):
        fail(start, infinite, "(none)", y=exact[:3] + [bad] + exact[4:], case_number=2)
    fail(start, infinite, "(none)", errs=[0.1, 0.1, 0.0, 0.1, 0.1, 0.1, 0.1], case_number=2)

    fail(start, "No parameter info provided", "(none)", y=[])
    fail([], "No parameter info provided", "(none)")
    fail([dict(value=1.0, name="amp"), dict(value=1.0, name="rate", tie=-2), dict(value=0.0, name="base")],
         "tied parameter rate does not exist", "rate")
    fail([dict(value=1.0, name="amp", min_step=0.2, max_step=0.1), dict(value=1.0, name="rate"),
          dict(value=0.0, name="base")], "parameter amp's minStep is greater than maxStep", "amp")
    fail([dict(value=1.0, name="amp", fixed=True), dict(value=1.0, name="rate", fixed=True),
          dict(value=0.0, name="base", fixed=True)], "Model has no free parameters", "(none)")
    fail([dict(value=1.0, name="amp", limited=(True, True), limits=(1.0, 1.0)), dict(value=1.0, name="rate"),
          dict(value=0.0, name="base")],
         "amp parameter info limits are not consistent -> limit 1 < limit 0 (1.0 < 1.0)", "amp")
    fail([dict(value=0.5, name="amp", limited=(True, False), limits=(1.0, 0.0)), dict(value=1.0, name="rate"),
          dict(value=0.0, name="base")],
         "amp parameter info limits are not consistent -> start value < limit 0 (0.5 < 1.0)", "amp")
    fail([dict(value=2.0, name="amp"), dict(value=1.5, name="rate", limited=(True, True), limits=(0.0, 1.0)),
          dict(value=0.0, name="base")],
         "rate parameter info limits are not consistent -> start value > limit 1 (1.5 > 1.0)", "rate")
    for k in (2, 7):
        case = {"line": "gaussFit64 %s %s %s %s" % (numbers(x), numbers(exact), numbers(errors), numbers([1.0] * k)),
                "family": "helper refusal"}
        if k == 2:
            failures.append((case, ("gaussFit(): a needs to have 3 or more elements!", "(none)", 3)))
    for k in (1, 3):
        for width in (32, 64):
            case = {"line": "logLogFit%d %s %s %s %s" % (width, numbers(x), numbers(exact), numbers(errors),
                                                         numbers([1.0] * k)), "family": "helper refusal"}
            failures.append((case, ("logLogFit(): a needs to 2 elements!", "(none)", 3)))
    return cases, failures


class FitReferenceCases(unittest.TestCase):
    def setUp(self):
        self.judge = Judge()

    def finish(self):
        print(self.judge.report(), file=sys.stderr)
        if self.judge.failures:
            self.fail("%d disagreements:\n%s" % (len(self.judge.failures), "\n".join(self.judge.failures[:40])))

    def test_straight_line_against_the_exact_line(self):
        cases = line_cases(random.Random(11))
        run_cases(cases)
        for case in cases:
            judge_line(self.judge, case)
        self.finish()

    def test_models(self):
        cases = model_cases(random.Random(12))
        run_cases(cases)
        for case in cases:
            judge_model(self.judge, case)
        self.finish()

    def test_fits_reach_the_constrained_minimum(self):
        cases = fit_cases(random.Random(13))
        run_cases(cases)
        for case in cases:
            judge_fit(self.judge, case)
        self.finish()

    def test_fitter_outcomes_and_set_up_failures(self):
        cases, failures = outcome_cases()
        # Fewer data points than free parameters have no Levenberg-Marquardt
        # step: the fit refuses them as improper input.
        few = mpfit_case("outcome", "exp", [0.0, 1.0], [1.0, 2.0], [0.1, 0.1], None,
                         specs=[dict(value=1.0, name="amp"), dict(value=1.0, name="rate"), dict(value=0.0, name="base")])
        run_cases([c for c, _ in cases] + [c for c, _ in failures] + [few])
        got = parse_fit(few["tokens"])
        self.judge.note("outcome fewer points than parameters", few,
                        0.0 if got[0] == "error" and got[1] == 3 else math.inf)
        for case, (status, label) in cases:
            got = parse_fit(case["tokens"])
            self.judge.note("outcome " + label, case, 0.0 if got[0] == status else math.inf)
        for case, (message, record, number) in failures:
            got = parse_fit(case["tokens"])
            ok = got[0] == "error" and got[1] == number and got[2] == message and got[3] == record
            self.judge.note("set-up " + message[:30], case, 0.0 if ok else math.inf,
                            detail=repr(got[:4]))
        self.finish()


if __name__ == "__main__":
    unittest.main()
