"""The error functions, the special functions and the peak shapes built on
them, written again from their mathematical definitions with mpmath at high
precision.

Every function takes exact binary floats (Python floats, or floats already
rounded to 32 bits) and returns the exact value as an mpmath number, or
`math.inf` / `-math.inf` where the function itself has a pole or a limit
there. Rounding the result to the width of the function under test is left to
the caller, as is the judgement of how close a computed value must come.

The functions with a stated iteration (the incomplete-gamma series and
continued fraction, which stop at a relative tolerance and give up after a
fixed number of steps) also have a `*_converges` companion that runs the same
recurrence in exact arithmetic and tells whether it settles within its steps;
a float run can only differ where the exact run settles on the last steps or
by a hair, which the companion reports as undecided (None)."""

import math

import mpmath
from mpmath import mp, mpf

mp.dps = 40

SQRT2 = mp.sqrt(2)
SQRTPI = mp.sqrt(mp.pi)

INCOMPLETE_GAMMA_STEPS = 100
INCOMPLETE_GAMMA_TOLERANCE = mpf("3e-7")
LENTZ_FLOOR = mpf("1e-30")


def _exact(x):
    """An mpf holding the binary value of x exactly."""
    return mpf(float(x))


# Beyond this, erfc(z) and erfcx(z) follow their asymptotic series to far below
# the working precision (the first omitted term is below 1e−40 relative), and
# mpmath's own series would have to work with exponents beyond its reach.
ASYMPTOTIC = mpf(10) ** 10


def _erfcx(z):
    """exp(z²)·erfc(z) for an mpf z of any size."""
    if z > ASYMPTOTIC:
        r = 1 / (z * z)
        return (1 - r / 2 + 3 * r * r / 4 - 15 * r ** 3 / 8) / (z * SQRTPI)
    if z < -ASYMPTOTIC:
        return 2 * mp.exp(z * z)
    return mp.exp(z * z) * mpmath.erfc(z)


def _erfc(z):
    """erfc(z) for an mpf z of any size."""
    if z > ASYMPTOTIC:
        return mp.exp(-z * z) * _erfcx(z)
    if z < -ASYMPTOTIC:
        return mpf(2)
    return mpmath.erfc(z)


# ---- error functions ---------------------------------------------------------

def erf(x):
    if math.isnan(x):
        return math.nan
    if math.isinf(x):
        return math.copysign(1.0, x)
    t = _exact(x)
    if abs(t) > ASYMPTOTIC:
        return mpmath.sign(t) * (1 - _erfc(abs(t)))
    return mpmath.erf(t)


def erfc(x):
    if math.isnan(x):
        return math.nan
    if math.isinf(x):
        return 0.0 if x > 0 else 2.0
    return _erfc(_exact(x))


def erfcx(x):
    """exp(x²)·erfc(x); tends to 0 as x → +∞ and to +∞ as x → −∞."""
    if math.isnan(x):
        return math.nan
    if math.isinf(x):
        return 0.0 if x > 0 else math.inf
    return _erfcx(_exact(x))


def erfi(x):
    """−i·erf(i·x) = (2/√π)·∫₀ˣ exp(t²) dt."""
    if math.isnan(x):
        return math.nan
    if math.isinf(x):
        return x
    t = _exact(x)
    if abs(t) > ASYMPTOTIC:
        return mpmath.sign(t) * w_im(abs(x)) * mp.exp(t * t)
    return mpmath.erfi(t)


def w_im(x):
    """Im w(x) for real x: exp(−x²)·erfi(x), that is (2/√π)·Dawson's integral."""
    if math.isnan(x):
        return math.nan
    if math.isinf(x):
        return 0.0
    t = _exact(x)
    if abs(t) > ASYMPTOTIC:
        # (2/√π)·Dawson: 1/(√π·x)·(1 + 1/(2x²) + 3/(4x⁴) + 15/(8x⁶) + …)
        r = 1 / (t * t)
        return (1 + r / 2 + 3 * r * r / 4 + 15 * r ** 3 / 8) / (t * SQRTPI)
    return mp.exp(-t * t) * mpmath.erfi(t)


# ---- gamma family ------------------------------------------------------------

def digamma(x):
    """ψ(x); None at its poles (zero and the negative integers)."""
    if math.isnan(x):
        return math.nan
    if math.isinf(x):
        return math.inf if x > 0 else None
    if x <= 0 and x == math.floor(x):
        return None
    return mpmath.digamma(_exact(x))


def log_gamma(x):
    """ln Γ(x) for x > 0; +∞ at 0+ and at +∞; None where x ≤ 0 or NaN."""
    if math.isnan(x) or x < 0:
        return None
    if x == 0 or math.isinf(x):
        return math.inf
    return mpmath.loggamma(_exact(x))


def gamma_p(a, x):
    """The regularised lower incomplete gamma function P(a, x), a > 0, x ≥ 0."""
    a, x = _exact(a), _exact(x)
    if x == 0:
        return mpf(0)
    return mpmath.gammainc(a, 0, x, regularized=True)


def gamma_q(a, x):
    """The regularised upper incomplete gamma function Q(a, x) = 1 − P(a, x)."""
    if math.isinf(x):
        return mpf(0)
    a, x = _exact(a), _exact(x)
    if x == 0:
        return mpf(1)
    return mpmath.gammainc(a, x, mpmath.inf, regularized=True)


def _settles(run):
    """Runs an exact recurrence at a tolerance a little tighter and a little
    looser than the stated one: True or False where both agree, None where a
    rounding in the float run could tip it either way."""
    tight = run(INCOMPLETE_GAMMA_TOLERANCE * mpf("0.98"))
    loose = run(INCOMPLETE_GAMMA_TOLERANCE * mpf("1.02"))
    return tight if tight == loose else None


def series_converges(a, x):
    """Whether the power series Σ xⁿ/(a(a+1)…(a+n)) reaches a term below the
    tolerance relative to its partial sum within the allowed terms."""
    a, x = _exact(a), _exact(x)

    def run(tolerance):
        ap = a
        term = total = 1 / a
        for _ in range(INCOMPLETE_GAMMA_STEPS):
            ap += 1
            term *= x / ap
            total += term
            if abs(term) < abs(total) * tolerance:
                return True
        return False

    return _settles(run)


def continued_fraction_converges(a, x):
    """Whether the modified Lentz evaluation of the continued fraction
    1/(x+1−a− 1·(1−a)/(x+3−a− 2·(2−a)/(x+5−a− …))) settles within the allowed
    steps."""
    a, x = _exact(a), _exact(x)

    def run(tolerance):
        b = x + 1 - a
        c = 1 / LENTZ_FLOOR
        d = 1 / b if b != 0 else 1 / LENTZ_FLOOR
        for i in range(1, INCOMPLETE_GAMMA_STEPS + 1):
            an = -i * (i - a)
            b += 2
            d = an * d + b
            if abs(d) < LENTZ_FLOOR:
                d = LENTZ_FLOOR
            c = b + an / c
            if abs(c) < LENTZ_FLOOR:
                c = LENTZ_FLOOR
            d = 1 / d
            step = d * c
            if abs(step - 1) < tolerance:
                return True
        return False

    return _settles(run)


# ---- exponentially modified Gaussian -----------------------------------------

def emg(x, mu, sigma, tau, amplitude=1.0):
    """A Gaussian of centre μ and width σ convolved with the one-sided
    exponential exp(−t/τ)/τ, scaled so that its area is A·σ·√(2π):
    A·(σ/τ)·√(π/2)·exp(σ²/(2τ²) − (x−μ)/τ)·erfc((σ/τ − (x−μ)/σ)/√2)."""
    if any(math.isnan(v) for v in (x, mu, sigma, tau, amplitude)):
        return math.nan
    if math.isinf(x):
        return mpf(0)
    x, mu, s, t, A = (_exact(v) for v in (x, mu, sigma, tau, amplitude))
    u = (x - mu) / s
    r = s / t
    z = (r - u) / SQRT2
    # exp(r²/2 − u·r)·erfc(z) = exp(−u²/2)·erfcx(z): the second form keeps the
    # exponent small where erfc(z) is vanishing.
    if z > 0:
        shape = mp.exp(-u * u / 2) * _erfcx(z)
    else:
        shape = mp.exp(r * r / 2 - u * r) * _erfc(z)
    return A * r * mp.sqrt(mp.pi / 2) * shape


def emg_log_slopes(x, mu, sigma, tau):
    """The partial derivatives of ln emg with respect to x, σ and τ, and the
    scaled variables f = (μ−x)/(σ√2), g = σ/(τ√2): what rounding in the inputs
    of each step does to the value."""
    x, mu, s, t = (_exact(v) for v in (x, mu, sigma, tau))
    d = mu - x
    f = d / (s * SQRT2)
    g = s / (t * SQRT2)
    z = f + g
    # d ln erfc(z)/dz = −2/(√π·erfcx(z))
    ratio = 2 / (SQRTPI * _erfcx(z))
    d_x = -1 / t + ratio / (s * SQRT2)
    d_sigma = 1 / s + s / (t * t) - ratio * (1 / t - d / (s * s)) / SQRT2
    d_tau = -1 / t - s * s / t ** 3 - d / (t * t) + ratio * s / (t * t * SQRT2)
    return d_x, d_sigma, d_tau, f, g


def emg_area_between(lower, upper, mu, sigma, tau):
    """∫ emg(x; μ, σ, τ, 1) dx over [lower, upper], from the distribution
    function of the exponentially modified Gaussian:
    F(x) = Φ(u) − exp(r²/2 − u·r)·Φ(u − r), u = (x−μ)/σ, r = σ/τ."""
    mu, s, t = _exact(mu), _exact(sigma), _exact(tau)
    r = s / t

    def cdf(x):
        u = (_exact(x) - mu) / s
        phi = _erfc(-u / SQRT2) / 2
        w = (r - u) / SQRT2
        # exp(r²/2 − u·r)·Φ(u − r) = ½·exp(−u²/2)·erfcx((r − u)/√2)
        tail = mp.exp(-u * u / 2) * _erfcx(w) / 2
        return phi - tail

    return s * mp.sqrt(2 * mp.pi) * (cdf(upper) - cdf(lower))


# ---- time-of-flight peak -----------------------------------------------------

def _tof_e(c):
    """The root e of e² − e − 2/c² = 0 above 1, which puts the maximum at x0."""
    c = _exact(c)
    return (mp.sqrt(8 / (c * c) + 1) + 1) / 2


def time_of_flight(x, x0, c, amplitude):
    """The density on a flight-time axis x of a quantity whose reciprocal
    x0/x is Gaussian, scaled to the height A at x0:
    A·u²·exp(−½c²·((u·e − 1)² − (e − 1)²)), u = x0/x."""
    if any(math.isnan(v) for v in (x, x0, c, amplitude)):
        return math.nan
    x, x0r, cr, A = (_exact(v) for v in (x, x0, c, amplitude))
    e = _tof_e(c)
    u = x0r / x
    return A * u * u * mp.exp(-cr * cr / 2 * ((u * e - 1) ** 2 - (e - 1) ** 2))


def time_of_flight_area(x0, c, amplitude):
    """∫₀^∞ time_of_flight(x) dx. With u = x0/x and s = c·(u·e − 1):
    A·x0·exp(½c²(e−1)²)/(c·e)·∫_{−c}^∞ exp(−s²/2) ds
    = A·x0·√(π/2)·exp(½c²(e−1)²)·(1 + erf(c/√2))/(c·e)."""
    x0, cr, A = (_exact(v) for v in (x0, c, amplitude))
    e = _tof_e(c)
    return (A * x0 * mp.sqrt(mp.pi / 2) * mp.exp(cr * cr * (e - 1) ** 2 / 2)
            * (1 + mpmath.erf(cr / SQRT2)) / (cr * e))


def time_of_flight_area_by_quadrature(x0, c, amplitude):
    """The same area as a numerical integral, to check the closed form."""
    return mpmath.quad(lambda x: time_of_flight(x, x0, c, amplitude),
                       [0, _exact(x0) / 2, _exact(x0), 2 * _exact(x0), mpmath.inf])


# ---- weighted sums of right- and left-tailed shapes --------------------------

def hyper_terms(x, right, left, mu, sigma, fraction, amplitude):
    """The terms of A·(Σ wR·(1−f)·emg(x; τR) + Σ wL·f·emg(2μ−x; τL)); the
    mirrored abscissa 2μ − x is taken exactly. Returns the list of terms."""
    A, f = _exact(amplitude), _exact(fraction)
    terms = []
    if fraction != 1.0:
        for tau, weight in right:
            terms.append(A * _exact(weight) * (1 - f) * emg(x, mu, sigma, tau))
    if fraction != 0.0:
        mirrored = 2 * _exact(mu) - _exact(x)
        for tau, weight in left:
            # emg(2μ − x) with the exact mirror: emg depends on μ − x' = x − μ.
            terms.append(A * _exact(weight) * f * _emg_at(mirrored, mu, sigma, tau))
    return terms


def _emg_at(x_exact, mu, sigma, tau):
    mu, s, t = _exact(mu), _exact(sigma), _exact(tau)
    u = (x_exact - mu) / s
    r = s / t
    z = (r - u) / SQRT2
    if z > 0:
        shape = mp.exp(-u * u / 2) * _erfcx(z)
    else:
        shape = mp.exp(r * r / 2 - u * r) * _erfc(z)
    return r * mp.sqrt(mp.pi / 2) * shape


def emg_left_tail(x, mu, sigma, tau, amplitude=1.0):
    """The mirror image of emg about μ: emg(2μ − x), the mirror taken exactly."""
    if any(math.isnan(v) for v in (x, mu, sigma, tau, amplitude)):
        return math.nan
    if math.isinf(x):
        return mpf(0)
    return _exact(amplitude) * _emg_at(2 * _exact(mu) - _exact(x), mu, sigma, tau)
