"""A second writing of the axis helpers and the axis label formatters of the
utility library, from their descriptions alone.

Every helper takes a width, 32 or 64, for the floating-point type it works
in. 32-bit arithmetic is modelled by rounding each single operation to the
nearest float32 (a double operation rounded once more to float32 gives the
float32 result for +, -, * and /); log10, pow, floor and ceil come from the
same C math library the application links, so that both sides call the same
routines and only the arithmetic around them is written twice.
"""

import ctypes
import ctypes.util
import math
import struct

_libm = ctypes.CDLL(ctypes.util.find_library("m"))
for _name, _type in (("log10", ctypes.c_double), ("pow", ctypes.c_double),
                     ("log10f", ctypes.c_float), ("powf", ctypes.c_float)):
    _fn = getattr(_libm, _name)
    _fn.restype = _type
    _fn.argtypes = [_type] * (2 if _name.startswith("pow") else 1)


def f32(x):
    """x rounded to the nearest float32 (overflow gives an infinity)."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def rnd(x, width):
    return f32(x) if width == 32 else float(x)


def log10(x, width):
    if width == 32:
        return _libm.log10f(f32(x))
    return _libm.log10(x)


def pow10(e, width):
    if width == 32:
        return _libm.powf(f32(10.0), f32(e))
    return _libm.pow(10.0, e)


def _floor(x):
    return x if not math.isfinite(x) else float(math.floor(x))


def _ceil(x):
    return x if not math.isfinite(x) else float(math.ceil(x))


def _trunc(x):
    return x if not math.isfinite(x) else float(math.trunc(x))


def c_format(fmt, x):
    """C printf of one double with no locale, as glibc writes it."""
    if math.isnan(x):
        # glibc writes the sign bit of a NaN; Python drops it. An infinity of
        # the same sign takes the same flags, width and padding.
        text = fmt % math.copysign(math.inf, x)
        return text.replace("inf", "nan").replace("INF", "NAN")
    return fmt % x


# --- digit texts ------------------------------------------------------------

SUPERSCRIPT_DIGITS = "\u2070\u00b9\u00b2\u00b3\u2074\u2075\u2076\u2077\u2078\u2079"
SUBSCRIPT_DIGITS = "\u2080\u2081\u2082\u2083\u2084\u2085\u2086\u2087\u2088\u2089"
SUPERSCRIPT_MINUS = "\u207b"
SUPERSCRIPT_DOT = "\u22c5"


def superscript_digit(d):
    return SUPERSCRIPT_DIGITS[d] if 0 <= d <= 9 else "?"


def subscript_digit(d):
    return SUBSCRIPT_DIGITS[d] if 0 <= d <= 9 else "?"


def superscript_character(c):
    if "0" <= c <= "9":
        return SUPERSCRIPT_DIGITS[ord(c) - ord("0")]
    return {".": SUPERSCRIPT_DOT, "-": SUPERSCRIPT_MINUS}.get(c, "?")


def _digits(n, table):
    r = float(abs(n))
    k = _floor(_libm.log10(r))
    out = []
    while k >= 0:
        scale = _libm.pow(10.0, k)
        d = _floor(r / scale)
        out.append(table(int(d)) if math.isfinite(d) else "?")
        r = r - d * scale
        k -= 1
    return "".join(out)


def superscript_string(n):
    """None for the most negative 64-bit integer, whose text is left open."""
    if n == -(2 ** 63):
        return None
    text = _digits(n, superscript_digit)
    return SUPERSCRIPT_MINUS + text if n < 0 else text


def subscript_string(n):
    return _digits(n, subscript_digit) if n >= 1 else ""


def superscript_formatted(fmt, v32):
    return "".join(superscript_character(c) for c in c_format(fmt, f32(v32)))


def superscript_digit_value(c):
    i = SUPERSCRIPT_DIGITS.find(c)
    return i if i >= 0 and len(c) == 1 else None


def subscript_digit_value(c):
    i = SUBSCRIPT_DIGITS.find(c)
    return i if i >= 0 and len(c) == 1 else None


def power_of_ten_string(n):
    if n == 0:
        return ""
    if n == 1:
        return "10"
    s = superscript_string(n)
    return None if s is None else "10" + s


# --- axis numbers -------------------------------------------------------------

def tick_interval(r0, r1, scale, width):
    x = rnd(rnd(r1 - r0, width) * scale, width)
    a = log10(x, width)
    p = pow10(_trunc(a), width)
    q = rnd(x / p, width) if p != 0 else (math.nan if x == 0 or math.isnan(x)
                                           else math.copysign(math.inf, x))
    if q > 4:
        return p
    if q > 1.5:
        return rnd(p * 0.5, width)
    return rnd(p * rnd(0.2, width), width)


def padded_axis_range(a, b, width):
    if a == b:
        return [rnd(a * rnd(9 / 10, width), width), rnd(a * rnd(14 / 10, width), width)]
    d = rnd(rnd(b - a, width) / 20, width)
    return [rnd(a - d, width), rnd(b + d, width)]


def decade_scale(values, width):
    m = values[0]
    for v in values[1:]:
        if v > m:
            m = v
    c = _ceil(log10(abs(m), width))
    return pow10(rnd(c - 1, width), width)


SI_ROWS = ((5, "M", 6), (2, "k", 3), (0, "", 0), (-3, "m", -3),
           (-6, "\u00b5", -6), (-9, "n", -9), (-12, "p", -12))


def _si_row(b):
    for threshold, prefix, row in SI_ROWS:
        if b >= threshold:
            return prefix, row
    return "f", -15


def si_prefix_array(values, width):
    """(factor, prefix)."""
    b = log10(decade_scale(values, width), width)
    prefix, row = _si_row(b)
    return pow10(-row, width), prefix


def si_prefix_value(v, width):
    """(factor, prefix); the lookup is made in 64 bits for either width."""
    b = _libm.log10(float(v))
    prefix, row = _si_row(b)
    return rnd(_libm.pow(10.0, -row), width), prefix


def scientific_components(x, width):
    """(exponent, mantissa, factor) or None."""
    if x == 0:
        return None
    L = log10(abs(x), width)
    if not math.isfinite(L):
        return None
    e = _floor(L)
    factor = pow10(rnd(-e, width), width)
    mantissa = math.copysign(pow10(rnd(L - e, width), width), x)
    return int(e), mantissa, factor


# --- file names ---------------------------------------------------------------

def base_name_without_extension(name):
    return name.split(".", 1)[0]


# --- title runs ---------------------------------------------------------------

def small_size(size):
    """0.75 x size to the nearest whole number, halves away from zero."""
    v = 0.75 * size
    if not math.isfinite(v):
        return v
    r = float(math.floor(abs(v)))
    if abs(v) - r >= 0.5:
        r += 1
    return math.copysign(r, v)


def superscript_offset(size):
    return 0.5 * size


def subscript_offset(size):
    return -size / 3


# --- label formatters ---------------------------------------------------------

BULLET_OPERATOR = "\u2219"


def power_format(x):
    """x: a double, or None for an object that is not a number. Returns None
    for the infinities, whose text is left open."""
    if x is None:
        return ""
    if math.isnan(x):
        return "NaN"
    if x == 0:
        return "0"
    if 1 <= abs(x) < 100:
        return str(int(x))
    if math.isinf(x):
        return None
    L = _libm.log10(abs(x))
    e = _floor(L)
    m = math.copysign(_libm.pow(10.0, L - e), x)
    p = "10" + superscript_string(int(e))
    if abs(m - 1) < 0.01:
        return p
    fmt = "%.0f" if m - _floor(m) < 0.05 else "%.1f"
    return c_format(fmt, m) + BULLET_OPERATOR + p


_VOLT_ROWS = ((1.0, "%.1fV", 1.0), (f32(0.1), "%.0fmV", 1000.0),
              (f32(0.01), "%.1fmV", 1000.0), (f32(0.001), "%.2fmV", 1000.0))


def _volts(x, rows):
    for threshold, fmt, scale in rows:
        if x >= threshold:
            return c_format(fmt, f32(x * scale))
    return c_format("%.0f\u00b5V", f32(x * 1e6))


def volt_format(x):
    if x is None:
        return ""
    x = f32(x)
    if x == 0 or math.isnan(x):
        return ""
    return _volts(x, _VOLT_ROWS)


def time_format(x):
    if x is None:
        return ""
    x = f32(x)
    if x == 0:
        return ""
    return _volts(x, _VOLT_ROWS[:3])
