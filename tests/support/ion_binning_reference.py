"""The per-ion binning of the analyses written again from their definitions, in
numpy and single precision, over ion columns given directly (not over a
document): the plasma weights of the ions, the histogram with its per-bin
index lists, the weighted launch-energy histogram with its series per end site
and its ion-fate lines, the thermal speed and the launch-velocity histograms,
the cells of the ion-beam maps on the crossing planes and on a sensor disc
facing +x, and the detection efficiency and mass resolution over the plasma
temperature (with the processing filter off).

Where the definitions leave a choice open, or where this application took a
sounder reading than the plain one, the choice is named at its place:
- a beam bin's lower edge below 0 is taken as 0 (no root of a negative number);
- the first position of a histogram is its lower bound, also when the bin size
  is not a number (one bin over a range of no width);
- the energy histogram's range reaches half a step above the top launch
  energy, so the ions launched at the top energy have their bin;
- the extremes of a column leave out values that are not numbers;
- the ion-fate lines: none while the weighted total is not above 0 (instead
  of a loss of "nan%"), and without ions on the sensor a loss of all counted
  ions (instead of no line at all);
- the y and z velocity histograms span their own extremes;
- map points below a map's range are off it, like those at or above its end,
  and a point that is not a finite number is in no cell;
- under a colour code a cell of no weight has no value (None);
- the width at half maximum: a line whose maximum is not above 0 has none,
  and a crossing with no bracketing pair on its side stays at the side's
  first position.
"""

import math

import numpy as np

f = np.float32
UNIFORM, BEAM, MAXWELL, KAPPA = 0, 1, 2, 3
SITE_NAMES = {0: "Unidentified", 1: "Ion Sensor", 2: "Ion Sensor Plane", 3: "Target", 4: "Wall", 5: "Grid",
              6: "Stopped by Simulation"}


def half_away(x):
    """x rounded to the nearest integer, halves away from zero; None when not finite."""
    x = float(x)
    if not math.isfinite(x):
        return None
    return int(math.copysign(math.floor(abs(x) + 0.5), x))


def erf32(values):
    return np.array([math.erf(float(v)) if not math.isnan(v) else math.nan for v in np.atleast_1d(values)],
                    dtype=np.float64).astype(f)


def extremes(values):
    """Smallest and largest value that is a number; None without one."""
    v = np.asarray(values, dtype=f)
    v = v[~np.isnan(v)]
    if len(v) == 0:
        return None
    return f(v.min()), f(v.max())


# ---- the histogram of the numerical core ------------------------------------------

def histogram(values, count, lo, hi):
    """count bins from lo to hi: positions lo + k·size with size (hi − lo)/(count − 1)
    (the first position is lo itself), and the index list of every bin. Values are
    visited in ascending order (equal values by index); a value counts when
    lo <= x <= hi, and goes to bin p − 1 where p, starting at 1 and never moving
    back, is advanced while p < count and x > position p."""
    values = np.asarray(values, dtype=f)
    lo, hi = f(lo), f(hi)
    with np.errstate(all="ignore"):
        size = f(f(hi - lo) / f(f(count) - f(1)))
        positions = f(lo + f(np.arange(count, dtype=f) * size))
    positions[0] = lo
    lists = [[] for _ in range(count)]
    order = np.argsort(values, kind="stable")
    p = 1
    for j in order:
        x = values[j]
        if not (x >= lo and x <= hi):
            continue
        while p < count and x > positions[p]:
            p += 1
        lists[p - 1].append(int(j))
    return positions, lists


def bin_sums(lists, weights):
    """The weights of every bin's values added in the order of its list, in single precision."""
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


# ---- plasma weights ---------------------------------------------------------------

def shape(case, x, kappa):
    with np.errstate(all="ignore"):
        root = np.sqrt(x).astype(f)
        if case == MAXWELL:
            return f(root * np.exp(f(f(-1.5) * x)).astype(f))
        denominator = f(f(f(0.6666667) * f(kappa)) - f(1))
        base = f(f(1) + f(x / denominator))
        return f(root * np.power(base, f(-f(f(kappa) + f(1)))).astype(f))


def bin_weights(case, T, kappa, energies, step):
    """One weight per launch energy: 1, the beam's share of the energy bin, or the
    shape at the energy's grid point k·step / T."""
    E = np.asarray(energies, dtype=f)
    T, step = f(T), f(step)
    if len(E) == 0:
        return np.zeros(0, dtype=f)
    if case == UNIFORM:
        return np.ones(len(E), dtype=f)
    with np.errstate(all="ignore"):
        if case == BEAM:
            half = f(step / f(2))
            lower = np.sqrt(f(np.maximum(f(E - half), f(0)) / T)).astype(f)
            upper = np.sqrt(f(f(E + half) / T)).astype(f)
            return f(f(0.5) * f(erf32(upper) - erf32(lower)))
        k = np.array([half_away(v) if half_away(v) is not None else math.nan for v in f(E / step)],
                     dtype=np.float64).astype(f)
        x = f(f(k * step) / T)
    return shape(case, x, kappa)


def ion_weights(case, T, kappa, energies, elevations, jacobians, step):
    """The weight an ion is counted with: the bin weight times the Jacobian; the
    Jacobian alone under the uniform distribution; under the beam the share of
    half a step, but the bin weight for the polar ions (elevation ±1.5707963)."""
    J = np.asarray(jacobians, dtype=f)
    if case == UNIFORM:
        return J.copy()
    w = bin_weights(case, T, kappa, energies, step)
    if case == BEAM:
        with np.errstate(all="ignore"):
            c = erf32(np.sqrt(f(f(f(step) * f(0.5)) / f(T))))[0]
        e = np.asarray(elevations, dtype=f)
        polar = (e == f(1.5707963)) | (e == f(-1.5707963))
        return np.where(polar, w, c).astype(f)
    with np.errstate(all="ignore"):
        return f(w * J)


# ---- the energy histogram -----------------------------------------------------------

def energy_distribution(energies, weights, sites, step):
    """Bin centres, the weighted histogram, its series per end site and the
    y range; None when no energy is a number or the bins are not usable."""
    E = np.asarray(energies, dtype=f)
    w = np.asarray(weights, dtype=f)
    sites = np.asarray(sites)
    ends = extremes(E)
    if ends is None:
        return None
    s = f(step)
    half = f(s / f(2))
    r0, r1 = f(ends[0] - half), f(ends[1] + half)
    with np.errstate(all="ignore"):
        n = half_away(f(f(r1 - r0) / s))
    if n is None or n < 0 or n >= 2 ** 63 - 1 or not s > 0:
        return None
    p, lists = histogram(E, n + 1, r0, r1)
    y = bin_sums(lists, w)
    lost = {}
    for site in range(7):
        mine = sites == site
        if not mine.any():
            continue
        # The same bins: the site's ions keep their place in every list.
        lost[site] = bin_sums([[j for j in members if mine[j]] for members in lists], w)
    ymax = max((v for v in y), default=f(0))
    return {"x": f(p + half), "y": y, "yLost": lost, "yRange": [0.0, float(f(f(1.1) * ymax))], "lists": lists}


def ion_fate_lines(y, lost):
    """The loss line and one line per end site with a share above 0, in site order;
    no line at all when the weighted total is not above 0. Without a series of the
    ion sensor every counted ion is lost."""
    total = ordered_sum(y)
    if not total > 0:
        return []
    if 1 in lost:
        count = min(len(y), len(lost[1]))
        loss = ordered_sum(f(y[:count] - lost[1][:count]))
    else:
        loss = total
    lines = ["Total Ion Loss: %.1f%%" % f(f(loss / total) * f(100))]
    for site in sorted(lost):
        share = f(f(ordered_sum(lost[site]) / total) * f(100))
        if share > 0:
            lines.append("%s: %.1f%%" % (SITE_NAMES[site], share))
    return lines


# ---- the launch velocities ---------------------------------------------------------

def thermal_speed(theta, mass):
    """√(2θe / (3mu)) in km/s, step by step in single precision."""
    with np.errstate(all="ignore"):
        a = f(f(f(theta) * f(0.6666667)) * f(1.6021766e-19))
        b = f(f(mass) * f(1.660539e-27))
        return f(np.sqrt(f(a / b)) * f(0.001))


def velocity_distributions(vx, vy, vz, weights, sigma):
    """Per component (target facing +x, so the launch velocities as they are):
    the range, the 52 bin positions and the weighted counts of v / σ."""
    out = []
    for v in (vx, vy, vz):
        with np.errstate(all="ignore"):
            xi = f(np.asarray(v, dtype=f) / f(sigma))
        ends = extremes(xi)
        if ends is None:
            out.append(None)
            continue
        p, lists = histogram(xi, 52, ends[0], ends[1])
        out.append(([float(ends[0]), float(ends[1])], p, bin_sums(lists, weights)))
    return out


# ---- the ion-beam maps -----------------------------------------------------------

def _cell(q, n):
    """floor of a single-precision cell coordinate; None off the map or not finite."""
    q = float(q)
    if not math.isfinite(q):
        return None
    c = math.floor(q)
    return c if 0 <= c < n else None


def plane_cells(a, b, boundary, n):
    """Cells (i, j) of the points (a, b) on a plane map of n × n cells over
    [x0, x1] × [y0, y1]; None for a point that is in no cell."""
    x0, y0, x1, y1 = (f(v) for v in boundary)
    cells = []
    with np.errstate(all="ignore"):
        for u, v in zip(np.asarray(a, dtype=f), np.asarray(b, dtype=f)):
            i = _cell(f(f(f(u - x0) / f(x1 - x0)) * f(n)), n)
            j = _cell(f(f(f(v - y0) / f(y1 - y0)) * f(n)), n)
            cells.append(None if i is None or j is None else (i, j))
    return cells


def sensor_cells(px, py, pz, centre, radius, n):
    """Cells of impact points on a sensor disc facing +x: its own coordinates are
    y and z less its centre's, and a coordinate u has the cell floor((u/r + 1)·0.5·n)."""
    r = f(radius)
    cells = []
    with np.errstate(all="ignore"):
        for y, z in zip(np.asarray(py, dtype=f), np.asarray(pz, dtype=f)):
            u, v = f(y - f(centre[1])), f(z - f(centre[2]))
            i = _cell(f(f(f(f(u / r) + f(1)) * f(0.5)) * f(n)), n)
            j = _cell(f(f(f(f(v / r) + f(1)) * f(0.5)) * f(n)), n)
            cells.append(None if i is None or j is None else (i, j))
    return cells


def map_values(cells, counted, weights, values, n):
    """The n × n grid, row j and column i: the summed weights of the counted ions of
    a cell, or (values given) their weight-averaged value, None in a cell of no
    weight."""
    w = np.asarray(weights, dtype=f)
    W = np.zeros((n, n), dtype=f)
    V = np.zeros((n, n), dtype=f)
    for k, cell in enumerate(cells):
        if not counted[k] or cell is None:
            continue
        i, j = cell
        W[j, i] = f(W[j, i] + w[k])
        if values is not None:
            V[j, i] = f(V[j, i] + f(f(values[k]) * w[k]))
    if values is None:
        return W.astype(np.float64)
    with np.errstate(all="ignore"):
        out = f(V / W).astype(np.float64)
    out[W == 0] = np.nan
    return out


# ---- efficiency and mass resolution over the plasma temperature -------------------

def locate(table, v):
    """Bisection in a table taken as rising when its last value is not below its
    first: -1 below it, count - 1 beyond it, 0 at its first value and count - 2
    at its last."""
    n = len(table)
    if n == 0:
        return -1
    rising = bool(table[n - 1] >= table[0])
    lo, hi = -1, n
    while hi - lo > 1:
        mid = (lo + hi) >> 1
        if bool(v >= table[mid]) == rising:
            lo = mid
        else:
            hi = mid
    if v == table[0]:
        return 0
    if v == table[n - 1]:
        return n - 2
    return lo


def peak_width(x, y, fraction=0.5):
    """(width at the fraction of the maximum, position of the maximum), or None."""
    n = len(y)
    if n == 0:
        return None
    m = y[0]
    for v in y[1:]:
        if v > m:
            m = v
    if not m > 0:
        return None
    top = int(np.flatnonzero(y == m)[0])
    level = f(m * f(fraction))
    with np.errstate(all="ignore"):
        a = locate(y[:top], level)
        left = x[max(a, 0)]
        if a >= 0 and y[a] <= level and y[a + 1] >= level:
            left = f(x[a] + f(f(level - y[a]) / f(f(y[a + 1] - y[a]) / f(x[a + 1] - x[a]))))
        b = max(top + locate(y[top:], level), 0)
        right = x[b]
        if b < n - 1 and y[b] >= level and y[b + 1] <= level:
            right = f(x[b] + f(f(level - y[b]) / f(f(y[b + 1] - y[b]) / f(x[b + 1] - x[b]))))
    return f(right - left), x[top]


def temperature_points(case, kappa, energies, elevations, jacobians, hits, tofs, t0, tau, tof_bins,
                       energy_range, energy_bins):
    """(T, width, mass resolution, efficiency in per cent) for every temperature of
    the grid whose weighted time-of-flight line has a width."""
    e0, e1 = f(energy_range[0]), f(energy_range[1])
    step = f(f(e1 - e0) / f(energy_bins)) if energy_bins else f(0)
    w0, w1 = f(f(tau[0]) * f(t0)), f(f(tau[1]) * f(t0))
    hit = np.flatnonzero(np.asarray(hits, dtype=bool))
    x, lists = histogram(np.asarray(tofs, dtype=f)[hit], tof_bins, w0, w1)
    points = []
    for i in range(energy_bins):
        T = f(f(f(i) * step) + e0)
        w = ion_weights(case, T, kappa, energies, elevations, jacobians, step)
        y = bin_sums(lists, w[hit])
        found = peak_width(x, y)
        if found is None:
            continue
        width, at = found
        with np.errstate(all="ignore"):
            total = ordered_sum(w)
            lost = f(f(total - ordered_sum(w[hit])) / total)
            points.append((T, width, f(at / f(f(2) * width)), f(f(f(1) - lost) * f(100))))
    return points
