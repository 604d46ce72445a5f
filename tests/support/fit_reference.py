"""The curve fits of the numerical library written again from their
descriptions: the straight-line fit with its goodness of fit, the Gaussian and
power-law models, and the least-squares fit with limits, fixed and tied
parameters, solved here by scipy's trust-region least squares.

The straight line is worked out exactly (mpmath at 60 digits, or numpy's long
double for long data) from the same inputs the library gets, together with a
first-order bound of the rounding the stated single- or double-precision
formulas may make; the goodness of fit is the regularised upper incomplete
gamma function from mpmath. The least-squares fit returns the minimum of the
weighted sum of squares and the parameter errors of the linearised problem at
it, the square roots of the diagonal of (JᵀJ)⁻¹ with J the Jacobian of the
weighted residuals with respect to the parameters that are not fixed and not
held by a tie; a tied parameter's value is its factor times its target's, its
error the factor's magnitude times its target's."""

import math
import struct

import mpmath
import numpy as np
from scipy.optimize import least_squares

mpmath.mp.dps = 60

U64 = 2.0 ** -53
U32 = 2.0 ** -24


def f32(x):
    """x rounded to the nearest 32-bit float (overflow to an infinity)."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


# ---- straight line -----------------------------------------------------------

def gamma_q(a, x):
    """Q(a, x) = Γ(a, x)/Γ(a) for a > 0, x ≥ 0, as an mpf."""
    if math.isinf(x):
        return mpmath.mpf(0)
    if x == 0:
        return mpmath.mpf(1)
    return mpmath.gammainc(mpmath.mpf(a), mpmath.mpf(x), mpmath.inf, regularized=True)


def line_exact(x, y, sig):
    """The least-squares line through the points: a dictionary of a, b, σa, σb
    and χ² (weighted: with the per-point errors; unweighted: σa and σb scaled
    by the scatter of the points about the line), worked out to far beyond
    double precision. Zero errors, NaN or infinite inputs, all x alike and
    fewer than three points (unweighted) are the caller's business: this
    answers only for finite, non-degenerate data."""
    n = len(x)
    if n <= 2000:
        X = [mpmath.mpf(v) for v in x]
        Y = [mpmath.mpf(v) for v in y]
        W = [1 / mpmath.mpf(s) ** 2 for s in sig] if sig else [mpmath.mpf(1)] * n
        S = mpmath.fsum(W)
        Sx = mpmath.fsum(w * v for w, v in zip(W, X))
        Sy = mpmath.fsum(w * v for w, v in zip(W, Y))
        xm = Sx / S
        Stt = mpmath.fsum(w * (v - xm) ** 2 for w, v in zip(W, X))
        b = mpmath.fsum(w * (v - xm) * u for w, v, u in zip(W, X, Y)) / Stt
        a = (Sy - Sx * b) / S
        chi2 = mpmath.fsum(w * (u - a - b * v) ** 2 for w, v, u in zip(W, X, Y))
        sa = mpmath.sqrt((1 + Sx * Sx / (S * Stt)) / S)
        sb = mpmath.sqrt(1 / Stt)
        if not sig:
            sdat = mpmath.sqrt(chi2 / (n - 2))
            sa, sb = sa * sdat, sb * sdat
        return {"a": a, "b": b, "sa": sa, "sb": sb, "chi2": chi2}
    L = np.longdouble
    X = np.array(x, dtype=L)
    Y = np.array(y, dtype=L)
    W = 1 / np.array(sig, dtype=L) ** 2 if sig else np.ones(n, dtype=L)
    S = W.sum()
    xm = (W * X).sum() / S
    # Centre twice: the second pass takes the rounding of the first mean out.
    xm += (W * (X - xm)).sum() / S
    Sx = xm * S
    Sy = (W * Y).sum()
    Stt = (W * (X - xm) ** 2).sum()
    b = (W * (X - xm) * Y).sum() / Stt
    a = (Sy - Sx * b) / S
    chi2 = (W * (Y - a - b * X) ** 2).sum()
    sa = np.sqrt((1 + Sx * Sx / (S * Stt)) / S)
    sb = np.sqrt(1 / Stt)
    if not sig:
        sdat = np.sqrt(chi2 / (n - 2))
        sa, sb = sa * sdat, sb * sdat
    return {k: mpmath.mpf(str(v)) for k, v in {"a": a, "b": b, "sa": sa, "sb": sb, "chi2": chi2}.items()}


def line_rounding_bounds(x, y, sig, exact, unit):
    """First-order bounds of the rounding errors of the stated formulas in the
    arithmetic of unit roundoff `unit`: each sum of n terms may be off by
    (n + 2)·unit times the sum of its terms' magnitudes, and each error is
    carried through the later steps. Returns a dictionary over the same keys
    as line_exact; a factor 4 covers the second-order terms and the
    products' own roundings."""
    n = len(x)
    g = (n + 8) * unit
    X = np.abs(np.array(x, dtype=float))
    Y = np.abs(np.array(y, dtype=float))
    s = np.abs(np.array(sig, dtype=float)) if sig else np.ones(n)
    W = 1 / s ** 2
    S = W.sum()
    xm = float(exact_mean(x, sig))
    dxm = g * (W * X).sum() / S + g * abs(xm)
    T = np.abs(np.array(x, dtype=float) - xm) / s
    dT = (g * (X + abs(xm)) + dxm) / s
    Stt = (T * T).sum()
    dStt = g * Stt + 2 * (T * dT).sum()
    num = (T * Y / s).sum()
    dnum = g * num + (dT * Y / s).sum()
    b = abs(float(exact["b"]))
    db = b * dStt / Stt + dnum / Stt
    Sx = (W * X).sum()
    Sy = (W * Y).sum()
    da = g * (Sy + Sx * b) / S + Sx * db / S + g * abs(float(exact["a"]))
    R = np.abs(np.array(y, dtype=float) - float(exact["a"]) - float(exact["b"]) * np.array(x, dtype=float)) / s
    dR = (da + db * X + g * (Y + abs(float(exact["a"])) + b * X)) / s
    chi2 = float(exact["chi2"])
    dchi2 = g * chi2 + 2 * (R * dR).sum() + (dR * dR).sum()
    sa, sb = float(exact["sa"]), float(exact["sb"])
    rel_stt = dStt / Stt
    dsa = sa * (g + rel_stt + 2 * (Sx * Sx / (S * Stt)) * g)
    dsb = sb * (g + rel_stt)
    if not sig and n > 2:
        # σdat = √(χ²/(n − 2)) carries half of χ²'s relative error.
        rel = dchi2 / (2 * chi2) if chi2 > 0 else math.inf
        dsa += sa * rel
        dsb += sb * rel
    return {"a": 4 * da, "b": 4 * db, "sa": 4 * dsa, "sb": 4 * dsb, "chi2": 4 * dchi2}


def exact_mean(x, sig):
    W = [1 / mpmath.mpf(s) ** 2 for s in sig] if sig else [mpmath.mpf(1)] * len(x)
    return mpmath.fsum(w * mpmath.mpf(v) for w, v in zip(W, x)) / mpmath.fsum(W)


# ---- models ---------------------------------------------------------------

def gauss_model(x, p):
    """The Gaussian with its optional background of degree 0 to 2 (3 to 6
    parameters); None for any other number of parameters."""
    if len(p) not in (3, 4, 5, 6):
        return None
    x = np.asarray(x, dtype=float)
    value = p[0] * np.exp(-0.5 * ((x - p[1]) / p[2]) ** 2)
    if len(p) >= 4:
        value = value + p[3]
    if len(p) >= 5:
        value = value + p[4] * x
    if len(p) == 6:
        value = value + p[5] * x * x
    return value


def log_log_model(x, p):
    return p[0] * np.power(np.asarray(x, dtype=float), p[1])


def log_normal_model(x, p):
    x = np.asarray(x, dtype=float)
    return np.exp(-0.5 * ((np.log(x) - p[1]) / p[2]) ** 2) * (p[0] / x)


# ---- least squares ---------------------------------------------------------

class Parameter:
    """One parameter of a fit: start value, fixed, the two limit flags and
    limits, and an optional tie (target index, factor)."""

    def __init__(self, value, fixed=False, limited=(False, False), limits=(0.0, 0.0), tie=None, factor=1.0):
        self.value = value
        self.fixed = fixed
        self.limited = limited
        self.limits = limits
        self.tie = tie
        self.factor = factor


def least_squares_fit(model, x, y, scale, parameters):
    """The constrained minimum of Σ ((y − model)·scale)² over the parameters
    that are neither fixed nor tied, ties being applied in ascending order as
    p[i] = factor·p[target]. Returns (parameters, errors, χ², dof-free count
    of the parameters that vary) or None when scipy does not converge."""
    x = np.asarray(x, dtype=float)
    y = np.asarray(y, dtype=float)
    scale = np.ones(len(y)) if scale is None else np.asarray(scale, dtype=float)
    varying = [i for i, p in enumerate(parameters) if not p.fixed and p.tie is None]

    def full(v):
        p = [q.value for q in parameters]
        for k, i in enumerate(varying):
            p[i] = v[k]
        for i, q in enumerate(parameters):
            if q.tie is not None:
                p[i] = q.factor * p[q.tie]
        return p

    def residuals(v):
        return (y - model(x, full(v))) * scale

    lower = [parameters[i].limits[0] if parameters[i].limited[0] else -np.inf for i in varying]
    upper = [parameters[i].limits[1] if parameters[i].limited[1] else np.inf for i in varying]
    start = [parameters[i].value for i in varying]
    # A start on a limit is moved a hair inside: scipy wants it strictly within.
    start = [min(max(s, lo + 1e-12 * (1 + abs(lo))), hi - 1e-12 * (1 + abs(hi))) if np.isfinite(lo) or np.isfinite(hi)
             else s for s, lo, hi in zip(start, lower, upper)]
    bounded = any(np.isfinite(lower)) or any(np.isfinite(upper))
    solved = least_squares(residuals, start, bounds=(lower, upper), method="trf" if bounded else "lm",
                           xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=20000, x_scale="jac")
    v = solved.x
    p = full(v)
    r = residuals(v)
    chi2 = float(np.dot(r, r))
    # Parameter errors from a central-difference Jacobian at the minimum, over
    # the parameters that are not on a limit.
    inside = [k for k in range(len(varying))
              if not (np.isfinite(lower[k]) and v[k] <= lower[k] + 1e-9 * (1 + abs(lower[k])))
              and not (np.isfinite(upper[k]) and v[k] >= upper[k] - 1e-9 * (1 + abs(upper[k])))]
    J = np.zeros((len(y), len(inside)))
    for c, k in enumerate(inside):
        h = 1e-6 * max(abs(v[k]), 1e-3)
        vp, vm = v.copy(), v.copy()
        vp[k] += h
        vm[k] -= h
        J[:, c] = (residuals(vp) - residuals(vm)) / (2 * h)
    errors = [0.0] * len(parameters)
    if inside:
        cov = np.linalg.inv(J.T @ J)
        for c, k in enumerate(inside):
            errors[varying[k]] = math.sqrt(cov[c, c])
    # A standard error is not negative: a tie with factor c scales the target's
    # error by |c|.
    for i, q in enumerate(parameters):
        if q.tie is not None:
            errors[i] = abs(q.factor) * errors[q.tie]
    return p, errors, chi2, solved
