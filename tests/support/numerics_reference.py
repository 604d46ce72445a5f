"""The general numerics of the numerical library written again from their
descriptions: table lookup and interpolation, Neville's polynomial
interpolation, Romberg integration with its changes of variable, Brent's root
search and the outward bracketing of a root, the histogram and the moments.

Every routine here is a stated algorithm, so each is written as that algorithm
step by step in the element width it names: Python floats for 64-bit
elements, and for 32-bit elements every sum, difference, product and quotient
rounded to 32 bits (a double holds the exact result of one such operation on
two floats to well beyond the 2·24 + 2 bits that make a second rounding
harmless, so rounding the double gives the correctly rounded float). Exact
values to judge the computed ones by (the Lagrange parabola of exact points,
the integrals) are worked out with fractions or mpmath by the caller.

Each routine returns what the library gives back: a value, None for an absent
result, and for the routines that print their failures a pair of the result
and the printed text. The routines that take a callable count its calls."""

import math
import struct

ROOT_NOT_BRACKETED = "Root must be bracketed in zbrent\n"
ROOT_ITERATIONS_EXCEEDED = "Maximum number of iterations exceeded in zbrent\n"
MOMENT_TOO_FEW = "moment: number of data points must be at least 2\n"

TWICE_EPSILON = 4.440892098500626e-16


def f32(x):
    """x rounded to the nearest 32-bit float (overflow to an infinity)."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


class Width:
    """The arithmetic of one element width: each operation rounded to it."""

    def __init__(self, bits):
        self.bits = bits
        self.round = f32 if bits == 32 else float

    def add(self, a, b):
        return self.round(a + b)

    def sub(self, a, b):
        return self.round(a - b)

    def mul(self, a, b):
        return self.round(a * b)

    def div(self, a, b):
        if b == 0:
            if a == 0 or math.isnan(a):
                return math.nan
            sign = math.copysign(1.0, a) * math.copysign(1.0, b)
            return math.copysign(math.inf, sign)
        if math.isinf(a) and math.isinf(b):
            return math.nan
        return self.round(a / b)

    def sqrt(self, a):
        if math.isnan(a) or a < 0:
            return math.nan
        return self.round(math.sqrt(a))


W64 = Width(64)
W32 = Width(32)


def _mul(a, b):
    """IEEE product of doubles, with 0 · ∞ = NaN instead of Python's error."""
    return a * b


# ---- locate and interpolate ----------------------------------------------------

def locate(table, v):
    count = len(table)
    if count == 0:
        return -1
    ascending = table[-1] >= table[0]
    lo, hi = -1, count
    while hi - lo > 1:
        mid = (lo + hi) >> 1
        if (v >= table[mid]) == ascending:
            lo = mid
        else:
            hi = mid
    if v == table[0]:
        return 0
    if v == table[count - 1]:
        return count - 2
    return lo


def interpolate_line(w, y, x, v, slope=None):
    if slope is None:
        slope = w.div(w.sub(y[1], y[0]), w.sub(x[1], x[0]))
    return w.add(y[0], w.mul(w.sub(v, x[0]), slope))


def interpolation_centre(x, v):
    c = locate(x, v)
    if c <= 0:
        c = 1
    elif c > len(x) - 2:
        c = len(x) - 2
    return c


def lagrange_terms(w, y, x, v, c):
    """The three terms of the parabola through points c−1, c, c+1, each in the
    order the formula writes it (left to right)."""
    x0, x1, x2 = x[c - 1], x[c], x[c + 1]
    t0 = w.div(w.mul(w.mul(y[c - 1], w.sub(v, x1)), w.sub(v, x2)), w.mul(w.sub(x0, x1), w.sub(x0, x2)))
    t1 = w.div(w.mul(w.mul(y[c], w.sub(v, x0)), w.sub(v, x2)), w.mul(w.sub(x1, x0), w.sub(x1, x2)))
    t2 = w.div(w.mul(w.mul(y[c + 1], w.sub(v, x0)), w.sub(v, x1)), w.mul(w.sub(x2, x0), w.sub(x2, x1)))
    return t0, t1, t2


def interpolate(w, y, x, v):
    """The one-value form in width w (the contract: len(x) ≥ 2, len(y) ≥ len(x))."""
    if len(x) == 2:
        return interpolate_line(w, y, x, v)
    c = interpolation_centre(x, v)
    t0, t1, t2 = lagrange_terms(w, y, x, v, c)
    return w.add(w.add(t0, t1), t2)


def interpolate_many(w, y, x, values):
    if not values:
        return []
    if len(x) == 2:
        slope = w.div(w.sub(y[1], y[0]), w.sub(x[1], x[0]))
        return [interpolate_line(w, y, x, v, slope) for v in values]
    return [interpolate(w, y, x, v) for v in values]


class PolyInterpolationError(Exception):
    pass


def polint(xa, ya, n, x):
    """(y, dy) by Neville's algorithm on the first n points, or
    PolyInterpolationError for two equal abscissae."""
    ns = 0
    dif = abs(x - xa[0])
    for i in range(1, n):
        dift = abs(x - xa[i])
        if dift < dif:
            ns, dif = i, dift
    c = list(ya[:n])
    d = list(ya[:n])
    y = ya[ns]
    ns -= 1
    dy = 0.0
    for m in range(1, n):
        for i in range(n - m):
            ho = xa[i] - x
            hp = xa[i + m] - x
            den = ho - hp
            if den == 0:
                raise PolyInterpolationError()
            wgt = (c[i + 1] - d[i]) / den
            d[i] = hp * wgt
            c[i] = ho * wgt
        if 2 * (ns + 1) < n - m:
            dy = c[ns + 1]
        else:
            dy = d[ns]
            ns -= 1
        y = y + dy
    return y, dy


# ---- Romberg integration -------------------------------------------------------

RULE_NAMES = ["normal", "midpnt", "infiniteRange", "midinf", "lowerSingularity", "midsql",
              "upperSingularity", "midsqu", "upperInfinity", "midexp"]


def improper_integral_from_code(code):
    """The case for an integer code, or None outside 0 … 9."""
    return RULE_NAMES[code] if 0 <= code <= 9 else None


def rule_group(code):
    """The change of variable a code selects: each descriptive case and the
    case after it share one rule."""
    return code // 2


def mapped_interval(code, a, b):
    group = rule_group(code)
    if group == 0:
        return a, b
    if group == 1:
        return 1.0 / b, 1.0 / a
    if group in (2, 3):
        return 0.0, math.sqrt(b - a)
    return 0.0, math.exp(-a)


def mapped_integrand(code, f, a, b):
    group = rule_group(code)
    if group == 0:
        return f
    if group == 1:
        return lambda t: f(1.0 / t) / (t * t)
    if group == 2:
        return lambda t: 2.0 * t * f(a + t * t)
    if group == 3:
        return lambda t: 2.0 * t * f(b - t * t)
    return lambda t: f(-math.log(t)) / t


class RombergQuadratureError(Exception):
    pass


def romberg(f, code, a, b, eps, stage_limit=20):
    """(integral, stages run) by the stated driver; RombergQuadratureError
    when stage_limit stages do not converge. The second value lets a caller
    tell how many evaluations the library must have made."""
    alpha, beta = mapped_interval(code, a, b)
    g = mapped_integrand(code, f, a, b)
    h = [1.0] * 21
    s = [0.0] * 20
    for j in range(1, stage_limit + 1):
        if j == 1:
            s[0] = (beta - alpha) * g(0.5 * (alpha + beta))
        else:
            k = 3 ** (j - 2)
            delta = (beta - alpha) / (3 * k)
            t = alpha + 0.5 * delta
            total = 0.0
            for _ in range(k):
                total += g(t)
                t += 2 * delta
                total += g(t)
                t += delta
            s[j - 1] = (s[j - 2] + (beta - alpha) * total / k) / 3
        if j >= 6:
            ss, dss = polint(h[j - 5:j], s[j - 5:j], 5, 0.0)
            if abs(ss) * eps >= abs(dss):
                return ss, j, (abs(ss) * eps, abs(dss))
        h[j] = h[j - 1] / 9.0
    raise RombergQuadratureError()


def romberg_evaluations(stages):
    """Calls of f that `stages` stages make: 1, then 2·3^(n−2) per stage n."""
    return 1 + sum(2 * 3 ** (n - 2) for n in range(2, stages + 1))


# ---- Brent's root search and bracketing ----------------------------------------

class Counted:
    """A function of one double that counts its calls."""

    def __init__(self, f):
        self.f = f
        self.calls = 0

    def __call__(self, x):
        self.calls += 1
        return self.f(x)


def _same_strict_sign(p, q):
    return (p > 0 and q > 0) or (p < 0 and q < 0)


def zbrent(f, x1, x2, tol):
    """(root or None, printed text)."""
    a, b, c = x1, x2, x2
    fa, fb = f(a), f(b)
    if _same_strict_sign(fa, fb):
        return None, ROOT_NOT_BRACKETED
    fc = fb
    d = e = 0.0
    for _ in range(101):
        if _same_strict_sign(fb, fc):
            c, fc = a, fa
            d = e = b - a
        if abs(fc) < abs(fb):
            a, b, c = b, c, b
            fa, fb, fc = fb, fc, fb
        tol1 = TWICE_EPSILON * abs(b) + 0.5 * tol
        xm = 0.5 * (c - b)
        if abs(xm) <= tol1 or fb == 0:
            return b, ""
        if abs(e) >= tol1 and abs(fa) > abs(fb):
            s = fb / fa
            if a == c:
                p = 2.0 * xm * s
                q = 1.0 - s
            else:
                q = fa / fc
                r = fb / fc
                p = s * (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0))
                q = (q - 1.0) * (r - 1.0) * (s - 1.0)
            if p > 0:
                q = -q
            p = abs(p)
            if 2.0 * p < min(3.0 * xm * q - abs(tol1 * q), abs(e * q)):
                e = d
                d = p / q
            else:
                d = xm
                e = d
        else:
            d = xm
            e = d
        a, fa = b, fb
        if abs(d) > tol1:
            b += d
        else:
            b += tol1 if xm > 0 else -tol1
        fb = f(b)
    return None, ROOT_ITERATIONS_EXCEEDED


def bracket_root(f, interval, tries, lower_only, upper_only):
    """[x1, x2] or None."""
    if len(interval) != 2 or not interval[1] > interval[0] or (lower_only and upper_only):
        return None
    x1, x2 = interval
    f1, f2 = f(x1), f(x2)
    for _ in range(tries):
        if f1 * f2 < 0:
            return [x1, x2]
        if lower_only or (not upper_only and abs(f1) < abs(f2)):
            x1 = x1 + 1.6 * (x1 - x2)
            f1 = f(x1)
        else:
            x2 = x2 + 1.6 * (x2 - x1)
            f2 = f(x2)
    return None


# ---- histogram and moments -------------------------------------------------------

def histogram_layout(w, data, bin_size=None, number_of_bins=None, min_value=None, max_value=None):
    """(minValue, maxValue, binSize, numberOfBins) for the cases with a
    meaning: not both a bin size and a count, and bounds that give a bin count
    of at least 1. Missing bounds come from the values that are numbers."""
    numbers = [v for v in data if not math.isnan(v)]
    if min_value is None:
        min_value = min(numbers)
    if max_value is None:
        max_value = max(numbers)
    assert bin_size is None or number_of_bins is None
    if bin_size is None and number_of_bins is not None:
        bin_size = w.div(w.sub(max_value, min_value), w.round(float(number_of_bins)) - 1.0)
        count = number_of_bins
    else:
        if bin_size is None:
            bin_size = 1.0
        count = int(w.div(w.sub(max_value, min_value), bin_size)) + 1
    return min_value, max_value, bin_size, count


def histogram(w, data, bin_size=None, number_of_bins=None, min_value=None, max_value=None):
    low, high, size, count = histogram_layout(w, data, bin_size, number_of_bins, min_value, max_value)
    # The first position is the lower bound itself, also when a single bin
    # count makes the size infinite or NaN ((max − min) / 0), where 0 · size
    # would turn it into NaN.
    bins = [low] + [w.add(low, w.mul(w.round(float(k)), size)) for k in range(1, count)]
    order = sorted(range(len(data)), key=lambda i: (math.isnan(data[i]), 0.0 if math.isnan(data[i]) else data[i], i))
    counts = [0] * count
    indices = [[] for _ in range(count)]
    total = 0
    p = 1
    for i in order:
        x = data[i]
        if not (x >= low and x <= high):
            continue
        while p < count and x > bins[p]:
            p += 1
        indices[p - 1].append(i)
        counts[p - 1] += 1
        total += 1
    return {"counts": [float(c) for c in counts], "bins": bins, "indices": indices, "total": total,
            "minValue": low, "maxValue": high, "binSize": size}


def moment(w, data):
    """(the five moments or None, printed text)."""
    n = len(data)
    if n < 2:
        return None, MOMENT_TOO_FEW
    nf = w.round(float(n))
    total = 0.0
    for v in data:
        total = w.add(total, v)
    mean = w.div(total, nf)
    s1 = s2 = s3 = s4 = 0.0
    for v in data:
        s = w.sub(v, mean)
        s1 = w.add(s1, s)
        sq = w.mul(s, s)
        s2 = w.add(s2, sq)
        cube = w.mul(sq, s)
        s3 = w.add(s3, cube)
        s4 = w.add(s4, w.mul(cube, s))
    variance = w.div(w.sub(s2, w.div(w.mul(s1, s1), nf)), w.sub(nf, 1.0))
    deviation = skewness = kurtosis = 0.0
    if variance > 0:
        deviation = w.sqrt(variance)
        skewness = w.div(s3, w.mul(w.mul(nf, variance), deviation))
        kurtosis = w.sub(w.div(s4, w.mul(variance, w.mul(nf, variance))), 3.0)
    return [mean, deviation, variance, skewness, kurtosis], ""
