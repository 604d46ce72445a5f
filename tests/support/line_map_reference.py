"""A second, independent writing of the mass line, the ion-beam map and the
energy and velocity distributions, in numpy and single precision, from their
definitions: the histogram with its per-bin index lists, the smoothing and Lee
filters of the processing filter, the peak and its 10/50/90 % crossings, the
resolutions and their footer texts, the upper time axis, the map cells and the
launch-energy and launch-velocity histograms. Each function takes the snapshot
that `corvelian-tool analyze --inputs` writes (analysis_reference.Snapshot)."""

import math

import numpy as np

from analysis_reference import locate  # the bisection over one side of a line

f = np.float32


def half_away(x):
    return int(math.copysign(math.floor(abs(float(x)) + 0.5), float(x)))


# ---- the numerical core ------------------------------------------------------

def histogram(values, count, lo, hi):
    """Positions lo + k·(hi − lo)/(count − 1) and, per bin, the indices of the
    values counted in it in ascending order of value: bin 0 takes [p0, p1],
    bin k the values in (pk, pk+1]; values outside [lo, hi] are not counted."""
    values = np.asarray(values, dtype=f)
    lo, hi = f(lo), f(hi)
    size = f(f(hi - lo) / f(f(count) - f(1)))
    p = np.array([f(lo + f(f(k) * size)) for k in range(count)], dtype=f)
    order = np.argsort(values, kind="stable")
    lists = [[] for _ in range(count)]
    pointer = 1
    for j in order:
        x = values[j]
        if not (x >= lo and x <= hi):
            continue
        while pointer < count and x > p[pointer]:
            pointer += 1
        lists[pointer - 1].append(int(j))
    return p, lists


def weighted(lists, weights):
    weights = np.asarray(weights, dtype=f)
    out = np.zeros(len(lists), dtype=f)
    for k, members in enumerate(lists):
        total = f(0)
        for j in members:
            total = f(total + weights[j])
        out[k] = total
    return out


def ordered_sum(values):
    total = f(0)
    for v in np.asarray(values, dtype=f):
        total = f(total + v)
    return total


# ---- the processing filter ---------------------------------------------------

def smooth(x, width, edge):
    """Centred mean over an odd window; the first and last h places keep their
    values (edge off) or take the mean over a window padded with the end values."""
    x = np.asarray(x, dtype=f).copy()
    n = len(x)
    if width < 2:
        return x
    if width % 2 == 0:
        width += 1
    h = width // 2
    if n < width:
        return None  # shorter than the window: left to the implementer
    w = f(width)
    if edge:
        head = [f(ordered_sum([x[max(0, i + j - h)] for j in range(width)]) / w) for i in range(h + 1)]
        tail = [f(ordered_sum([x[min(n - 1, i + j - h)] for j in range(width)]) / w) for i in range(n - h, n)]
    else:
        head, tail = list(x[:h]), list(x[n - h:])
    out = x.copy()
    for k in range(h, n - h):
        out[k] = f(ordered_sum(x[k - h:k + h + 1]) / w)
    out[:len(head)] = head
    if h:
        out[n - h:] = tail
    return out


def lee(x, n):
    x = np.asarray(x, dtype=f)
    if n < 1 or n >= len(x) // 2:
        n = 2
    m = smooth(x, 2 * n + 1, True)
    if m is None:
        return None
    if np.all(m == 0):
        return x.copy()
    d = f(x - m)
    v = smooth(f(d * d), 2 * n + 1, True)
    m2 = f(m * m)
    t = np.maximum(f(f(f(v + m2) * f(0.03846154)) - m2), f(0))
    with np.errstate(invalid="ignore", divide="ignore"):
        k = f(t / f(f(f(25) * m2) + t))
    # Where the local mean and the variance estimate are both 0 the gain is
    # 0/0 (the implementer's); the value there is its local mean.
    k = np.where((m2 == 0) & (t == 0), f(0), k)
    return f(m + f(k * d))


def apply_filter(data, name, value):
    """`DenoisingFilter.apply` for the filters the mass line meets; None where
    the result is the implementer's (a window longer than the line)."""
    data = np.asarray(data, dtype=f)
    if len(data) == 0 or name in ("none", "median"):
        return data.copy()
    shift = data.min()
    work = data if shift == 0 else f(data - shift)
    if name == "smooth":
        out = smooth(work, value, False)
    elif name == "lee":
        out = lee(work, value)
    else:
        raise ValueError(name)
    if out is None:
        return None
    return out if shift == 0 else f(out + shift)


# ---- the mass line -----------------------------------------------------------

def reference_time(settings):
    tof0, peak = f(settings["timeOfFlightOf0eV"]), f(settings["timeAtPeak"])
    return peak if abs(f(tof0 - peak)) < f(0.01) else tof0


def crossing(y, k, p, level):
    """Before and after the peak k; a side without a bracketing pair ends at
    the window's start or end."""
    n = len(y)
    a = locate(y[:k], level)
    if a < 0:
        left = p[0]
    else:
        left = p[a]
        if level >= y[a] and y[a + 1] >= level:
            left = f(p[a] + f(f(level - y[a]) / f(f(y[a + 1] - y[a]) / f(p[a + 1] - p[a]))))
    b = locate(y[k:], level)
    if b < 0:
        right = p[n - 1]
    else:
        b += k
        right = p[b]
        if b < n - 1 and y[b] >= level and level >= y[b + 1]:
            right = f(p[b] + f(f(level - y[b]) / f(f(y[b + 1] - y[b]) / f(p[b + 1] - p[b]))))
    return [left, right]


def time_axis_ticks(w0, w1, tp):
    t0, t1 = f(f(w0) / f(tp)), f(f(w1) / f(tp))
    a = f(t1 - t0)
    if 0 <= a <= 0.001:
        d = f(0.0001)
    elif 0.001 <= a <= 0.01:
        d = f(0.001)
    elif 0.01 <= a <= 0.1:
        d = f(0.01)
    else:
        d = f(0.1)
    u0 = f(t0 + f(d - np.fmod(t0, d)))
    u1 = f(t1 - np.fmod(t1, d))
    count = half_away(f(f(u1 - u0) / d)) + 1
    count = min(count, 25)
    ticks = [f(u0 + f(f(k) * d)) for k in range(max(count, 0))]
    return [f(t * f(tp)) for t in ticks], ["\u03c4=%.3f" % t for t in ticks]


def speed_sigma(s):
    distribution = s.settings["distribution"]
    if distribution["case"] == 0 or len(s.energy) == 0:
        return None
    # The first value of the distribution: the beam energy or the temperature.
    return thermal_speed(distribution["temperature"], s.settings["mass"])


def speed_values(s, code, sigma):
    return f((s.velocity_x, s.velocity_y, s.velocity_z)[code - 3] / sigma)


def colour_values(s, code):
    if code in (3, 4, 5):
        return speed_values(s, code, speed_sigma(s))
    return {1: s.energy, 2: s.tof, 3: s.velocity_x, 4: s.velocity_y, 5: s.velocity_z,
            6: f(s.azimuth * f(57.295784)), 7: f(s.elevation * f(57.295784))}[code]


def colour_range(s, code):
    if code == 1:
        return [f(np.min(s.energy)), f(np.max(s.energy))] if len(s.energy) else None
    if code == 2:
        return [f(v) for v in s.settings["tofRange"]]
    if code in (3, 4, 5):
        # The definitions set launch velocities (mm/µs) against a thermal speed
        # in m/s of √2 times σ and leave the two unreconciled; this application
        # puts every ion's component over σ in mm/µs (speed_values) and spans
        # the largest magnitude of them.
        sigma = speed_sigma(s)
        if sigma is None:
            return None
        top = f(np.max(np.abs(speed_values(s, code, sigma))))
        return [f(-top), top]
    if code == 6:
        return [f(-180), f(180)]
    if code == 7:
        return [f(-90), f(90)]
    return None


def mass_line(s, filter_name="none", filter_value=0, code=0):
    """The line and the results the computation stores, or None where the
    computation ends without a line (or leaves its filter to the implementer:
    then {"unsettled": True})."""
    st = s.settings
    t0 = reference_time(st)
    w0, w1 = f(f(st["tauRange"][0]) * t0), f(f(st["tauRange"][1]) * t0)
    count = st["tofBins"]
    hit = np.flatnonzero(s.hit != 0)
    times, weights = s.tof[hit], s.weight[hit]
    p, lists = histogram(times, count, w0, w1)
    line = weighted(lists, weights)
    if count >= 4:
        line = apply_filter(line, filter_name, filter_value)
        if line is None:
            return {"unsettled": True}
    total = ordered_sum(line)
    with np.errstate(invalid="ignore", divide="ignore"):
        y = f(line / total)
    out = {"window": [w0, w1], "x": p, "y": y}
    series = []
    if code != 0:
        bounds = colour_range(s, code)
        if bounds is not None:
            values = colour_values(s, code)[hit]
            lo, hi = bounds
            for i in range(count):
                if not lists[i]:
                    h = np.zeros(65, dtype=f)
                else:
                    _, colour_lists = histogram(values[lists[i]], 65, lo, hi)
                    c = np.array([len(m) for m in colour_lists], dtype=f)
                    # A bin whose values all lie outside the colour range
                    # would divide 0 by 0; it draws nothing.
                    h = f(c / ordered_sum(c)) if c.sum() else np.zeros(65, dtype=f)
                series.append(f(y[i] * np.cumsum(h, dtype=f)))
            series = f(np.array(series).T)
    out["yBinned"] = series
    if count == 0:
        return None
    m = y[0]
    for v in y[1:]:
        if v > m:
            m = v
    at = np.flatnonzero(y == m)
    if len(at) == 0:
        return None
    k = int(at[0])
    tof0 = f(st["timeOfFlightOf0eV"])
    out["timeAtPeak"] = p[k]
    for name, share in (("timeAt10Percent", 0.1), ("timeAt50Percent", 0.5), ("timeAt90Percent", 0.9)):
        out[name] = crossing(y, k, p, f(f(share) * m))
    delta = f(out["timeAt50Percent"][1] - out["timeAt50Percent"][0])
    with np.errstate(divide="ignore", invalid="ignore"):
        out["timeResolution"] = f(tof0 / delta)
        out["massResolution"] = f(tof0 / f(f(2) * delta))
    out["yRange"] = [f(0), f(f(1.1) * m)]
    out["max"] = m
    texts = []
    for sub, name in (("50%", "timeAt50Percent"), ("10%", "timeAt10Percent")):
        d = f(out[name][1] - out[name][0])
        with np.errstate(divide="ignore", invalid="ignore"):
            r = f(tof0 / f(d * f(2)))
        if np.isfinite(r):
            texts.append("m/\u0394m%s = %d   \u0394t%s = %dns" % (sub, half_away(r), sub, half_away(f(d * f(1000)))))
        else:
            texts.append(None)  # a crossing pair of no width: the text is the implementer's
    out["footer"] = texts
    out["footerAt"] = [[f(w0 + f(f(0.95) * f(w1 - w0))), f(f(0.5) * m)], [f(w0 + f(f(0.95) * f(w1 - w0))), f(f(0.1) * m)]]
    lo, hi = np.min(y), np.max(y)
    h = f(f(hi - lo) * f(0.5))
    out["yAutomaticRange"] = [f(lo - h), f(hi + h)]
    out["markers"] = markers(out, tof0, m)
    out["ticks"], out["labels"] = time_axis_ticks(w0, w1, p[k])
    return out


def markers(line, tof0, m):
    """(type, x, y, label) of the level lines, the time lines and the labels."""
    label = lambda sub, t: "t%s%.0fns" % (sub, f(f(t) * f(1000)))
    tp = line["timeAtPeak"]
    out = [("horizontalLine", 1, f(f(share) * m), None) for share in (0.1, 0.5, 0.9)]
    out += [("horizontalLine", 1, m, None), ("verticalLine", tof0, 0, None), ("verticalLine", tp, 0, None),
            ("symbol", tp, m, label("p", tp))]
    for sub, name, share in (("10%", "timeAt10Percent", 0.1), ("50%", "timeAt50Percent", 0.5),
                             ("90%", "timeAt90Percent", 0.9)):
        a, b = line[name]
        height = f(f(share) * m)
        out += [("verticalLine", a, 0, None), ("verticalLine", b, 0, None),
                ("symbol", a, height, label(sub, a)), ("symbol", b, height, label(sub, b))]
    return out


# ---- the ion-beam map ---------------------------------------------------------

def rotate(q, v):
    x, y, z, w = (f(c) for c in q)
    v0, v1, v2 = (np.asarray(c, dtype=f) for c in v)
    two, half = f(2), f(0.5)
    r0 = two * (f(f(w * w + x * x) - half) * v0 + f(x * y + z * w) * v1 + f(x * z - y * w) * v2)
    r1 = two * (f(x * y - z * w) * v0 + f(f(w * w + y * y) - half) * v1 + f(y * z + x * w) * v2)
    r2 = two * (f(x * z + y * w) * v0 + f(y * z - x * w) * v1 + f(f(w * w + z * z) - half) * v2)
    return f(r0), f(r1), f(r2)


def beam_map(s, which, code, clamp_below=False):
    """Cell values (NaN for a cell without ions or without weight under a
    colour code), the ranges and whether the map has an image. The definitions
    put a plane point below x0 or y0 into cell 0 of that axis (clamp_below);
    this application leaves such points off the map, as it does those at or
    above x1 or y1 and those outside the sensor disc."""
    st = s.settings
    n = st["mapBins"]
    if which == "sensor":
        disc = st["ionSensor"]
        r = f(disc["radius"])
        if list(disc["direction"]) == [1, 0, 0]:
            u = f(s.impact_y - f(disc["location"][1]))
            v = f(s.impact_z - f(disc["location"][2]))
        else:
            _, ry, rz = rotate(disc["quaternion"], (s.impact_x, s.impact_y, s.impact_z))
            c = disc["locationInDiscCoordinates"]
            u, v = f(ry - f(c[1])), f(rz - f(c[2]))
        i = np.floor(f(f(f(f(u / r) + f(1)) * f(0.5)) * f(n)))
        j = np.floor(f(f(f(f(v / r) + f(1)) * f(0.5)) * f(n)))
        counted = s.hit != 0
        ranges = ([-float(r), float(r)], [-float(r), float(r)])
    else:
        a, b = getattr(s, which + "plane_x"), getattr(s, which + "plane_y")
        x0, y0, x1, y1 = (f(c) for c in st[which + "CrossingRange"])
        with np.errstate(invalid="ignore"):
            i = np.floor(f(f(f(a - x0) / f(x1 - x0)) * f(n)))
            j = np.floor(f(f(f(b - y0) / f(y1 - y0)) * f(n)))
            if clamp_below:
                i, j = np.maximum(i, 0), np.maximum(j, 0)
        counted = np.isfinite(a) & np.isfinite(b)
        ranges = ([float(x0), float(x1)], [float(y0), float(y1)])
    with np.errstate(invalid="ignore"):
        inside = counted & (i >= 0) & (j >= 0) & (i < n) & (j < n)
    weight_sum = np.zeros((n, n), dtype=f)
    value_sum = np.zeros((n, n), dtype=f)
    members = np.zeros((n, n), dtype=int)
    values = colour_values(s, code) if code else np.ones(len(s.weight), dtype=f)
    for k in np.flatnonzero(inside):
        ci, cj = int(i[k]), int(j[k])
        weight_sum[cj, ci] = f(weight_sum[cj, ci] + s.weight[k])
        value_sum[cj, ci] = f(value_sum[cj, ci] + f(values[k] * s.weight[k]))
        members[cj, ci] += 1
    if code == 0:
        cells = weight_sum
    else:
        with np.errstate(invalid="ignore", divide="ignore"):
            cells = np.where(weight_sum == 0, np.nan, f(value_sum / weight_sum))
    return cells, members, ranges


# ---- the energy and velocity distributions ----------------------------------

def thermal_speed(theta, mass):
    a = f(f(f(theta) * f(0.6666667)) * f(1.6021766e-19))
    b = f(f(mass) * f(1.660539e-27))
    return f(f(np.sqrt(f(a / b))) * f(0.001))


def weighted_histogram(values, weights, n, lo, hi):
    p, lists = histogram(values, n + 1, lo, hi)
    return p, weighted(lists, weights)


def energy_distribution(s, count_top=True):
    """The launch-energy histogram, its per-site series and the loss line.
    The range runs from Emin − s/2 to Emax − s/2; with count_top (the choice
    the definitions leave open) it reaches Emax + s/2, so that the ions of the
    top grid energy are counted in the bin centred on Emax."""
    step = f(s.settings["energyStep"])
    e_min, e_max = f(np.min(s.energy)), f(np.max(s.energy))
    r0 = f(e_min - f(step / f(2)))
    r1 = f(e_max + f(step / f(2))) if count_top else f(e_max - f(step / f(2)))
    n = half_away(f(f(r1 - r0) / step))
    p, y = weighted_histogram(s.energy, s.weight, n, r0, r1)
    sites = {}
    for code in range(7):
        mine = s.site == code
        if np.any(mine):
            sites[code] = weighted_histogram(s.energy[mine], s.weight[mine], n, r0, r1)[1]
    return f(p + f(step / f(2))), y, sites


SITE_NAMES = ["Unidentified", "Ion Sensor", "Ion Sensor Plane", "Target", "Wall", "Grid", "Stopped by Simulation"]


def ion_fate_lines(y, sites):
    """The loss line and one line per site whose share is above 0, in site
    order. Without a sensor series the definitions draw no line at all; this
    application states the whole loss (100 %) and the sites then, and draws
    nothing when the total weight is 0: both its documented choices."""
    total = ordered_sum(y)
    if not total > 0:
        return []
    lost = ordered_sum(f(y - sites[1])) if 1 in sites else total
    lines = ["Total Ion Loss: %.1f%%" % f(f(lost / total) * f(100))]
    for code in sorted(sites):
        share = f(f(ordered_sum(sites[code]) / total) * f(100))
        if share > 0:
            lines.append("%s: %.1f%%" % (SITE_NAMES[code], share))
    return lines


def velocity_distributions(s, shared_range=False):
    """The three launch-velocity histograms in units of σ. The definitions bin
    all three over the x component's extremes (shared_range), which drops the
    y and z ions outside them; this application bins each over its own."""
    st = s.settings
    sigma = thermal_speed(st["distribution"]["temperature"], st["mass"])
    v = (s.velocity_x, s.velocity_y, s.velocity_z)
    if list(st["target"]["direction"]) != [1, 0, 0]:
        v = rotate(st["target"]["quaternion"], v)
    xi = [f(c / sigma) for c in v]
    ranges = [[f(np.min(c)), f(np.max(c))] for c in xi]
    if shared_range:
        ranges = [ranges[0]] * 3
    return sigma, ranges, [weighted_histogram(c, s.weight, 51, *r) for c, r in zip(xi, ranges)]
