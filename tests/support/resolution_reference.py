"""The peak figures of a time-of-flight line written again from their
definitions, in single precision: the bisection `locate`, the crossing times of
the mass line with the time and mass resolution (m/Δm = t0 / (2·Δt50)), and
the width at half maximum with the peak position that the temperature
dependence turns into its mass resolution, point by point over the plasma
temperature with the detection efficiency beside it.

The line itself (histogram, processing filter) and the ion weights come from
the references that were written for them before (line_map_reference and the
weighting check); this file adds what stands on the line.

Where the definitions leave the result open, the choice of the application is
taken and named at the place:
- mass line, no bracketing pair before the peak: the left crossing is the
  window's start;
- mass line, none from the peak on: the right crossing is the window's end;
- width at half maximum: a line whose maximum is not above 0 (all zero, or
  no hitting ion in the window) has no width, and so no point; with no
  bracketing pair before the peak, the left crossing is the first position;
- the temperature dependence's resolution axis leaves out resolutions that
  are not finite and gives a range of no height some (efficiency_axis).
"""

import numpy as np

f = np.float32


def locate(a, x):
    """Bisection in a table taken as rising when its last value is not below
    its first: the lower index of the bracketing pair, 0 for the first value,
    count - 2 for the last, -1 before the first value, count - 1 beyond the last."""
    n = len(a)
    if n == 0:
        return -1
    rising = not a[n - 1] < a[0]
    lo, hi = -1, n
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if (x >= a[mid]) if rising else not (x >= a[mid]):
            lo = mid
        else:
            hi = mid
    if x == a[0]:
        return 0
    if x == a[n - 1]:
        return n - 2
    return lo


def _between(x, y, i, level):
    """The linear interpolation of the level between positions i and i + 1."""
    slope = f(f(y[i + 1] - y[i]) / f(x[i + 1] - x[i]))
    return f(x[i] + f(f(level - y[i]) / slope))


def maximum(y):
    """(value, first index) of the running maximum from y[0]; None when no
    value equals it (a first value that is not a number)."""
    m = y[0]
    for v in y[1:]:
        if v > m:
            m = v
    for i, v in enumerate(y):
        if v == m:
            return m, i
    return None


def crossing_time(y, k, p, level, w0, w1):
    """The mass line's crossings of a level before and after its peak k."""
    n = len(y)
    a = locate(y[:k], level)
    if a < 0:
        left = f(w0)  # the application's choice
    else:
        left = p[a]
        if level >= y[a] and y[a + 1] >= level:
            left = _between(p, y, a, level)
    b = locate(y[k:], level)
    if b < 0:
        right = f(w1)  # the application's choice
    else:
        b += k
        right = p[b]
        if b < n - 1 and y[b] >= level and level >= y[b + 1]:
            right = _between(p, y, b, level)
    return [left, right]


def mass_line_figures(p, y, tof0, w0, w1):
    """Peak, 10/50/90 % crossings and the two resolutions of a normalised
    line, or None when it has no peak."""
    if len(y) == 0:
        return None
    found = maximum(y)
    if found is None:
        return None
    m, k = found
    out = {"timeAtPeak": p[k]}
    for name, fraction in (("timeAt10Percent", 0.1), ("timeAt50Percent", 0.5), ("timeAt90Percent", 0.9)):
        out[name] = crossing_time(y, k, p, f(f(fraction) * m), w0, w1)
    delta = f(out["timeAt50Percent"][1] - out["timeAt50Percent"][0])
    with np.errstate(all="ignore"):
        out["timeResolution"] = f(f(tof0) / delta)
        out["massResolution"] = f(f(tof0) / f(f(2) * delta))
    return out


def peak_width(x, y, fraction=0.5):
    """(width, peak position) at a fraction of the maximum, or None."""
    n = len(y)
    if n == 0:
        return None
    found = maximum(y)
    if found is None:
        return None
    m, k = found
    if not m > 0:
        return None  # the application's choice: no line, no width
    level = f(m * f(fraction))
    a = locate(y[:k], level)
    if a < 0:
        left = x[0]  # the application's choice
    else:
        left = x[a]
        if y[a] <= level and y[a + 1] >= level:
            left = _between(x, y, a, level)
    b = k + locate(y[k:], level)  # may be k - 1: a peak in the last bin
    right = x[b]
    if b < n - 1 and y[b] >= level and y[b + 1] <= level:
        right = _between(x, y, b, level)
    return f(right - left), x[k]


def reference_time(tof0, peak):
    tof0, peak = f(tof0), f(peak)
    return peak if abs(f(tof0 - peak)) < f(0.01) else tof0


def temperature_grid(energy_range, bins):
    e0, e1 = f(energy_range[0]), f(energy_range[1])
    if bins <= 0:
        return f(0), []
    step = f(f(e1 - e0) / f(bins))
    return step, [f(f(f(i) * step) + e0) for i in range(bins)]


def efficiency_axis(resolutions):
    """The mass-resolution range and the efficiency ticks mapped into it.

    The range is the finite resolutions' extremes widened by a tenth of their
    span at each end. The application's choice where that span is (about)
    zero, which would leave the axis without height: a tenth of the value on
    either side of it (a unit about 0). About zero: below a thousandth, or
    below 1e-4 of the larger magnitude."""
    finite = [f(r) for r in resolutions if np.isfinite(r)]
    if not finite:
        mr = [f(0), f(1)]
    else:
        lo, hi = min(finite), max(finite)
        if f(hi - lo) < max(f(0.001), f(f(1e-4) * max(abs(lo), abs(hi)))):
            centre = lo if hi == lo else f(lo + f(f(hi - lo) / f(2)))
            pad = f(abs(centre) / f(10))
            if pad == 0 or pad < f(hi - lo):
                pad = f(1)
            mr = [f(centre - pad), f(centre + pad)]
        else:
            span = f(f(hi - lo) / f(10))
            mr = [f(lo - span), f(hi + span)]
    ratio = f(f(mr[1] - mr[0]) / f(110))
    ticks = [f(f(f(v) * ratio) + mr[0]) for v in (0, 20, 40, 60, 80, 100)]
    return mr, ratio, ticks
