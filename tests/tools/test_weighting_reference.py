"""The ion weights under each plasma distribution the project dialog offers,
the efficiency and mass resolution over the plasma temperature, the Gaussian
fits of the launch-velocity distributions, and the launch angles and Jacobians,
each written again in Python from the definitions and compared case by case
with what `corvelian-tool analyze` reports.

The cases are variants of the analysis fixture: its project record is read with
`corvelian-tool plist-json`, given another distribution, energy range or energy
step, and written back with the `plist_from_json` helper. The weights come from
the snapshot the analyze command writes (--inputs), which holds them as the
document's opening computed them."""

import copy
import json
import math
import os
import subprocess
import sys
import unittest

import numpy as np
from scipy.optimize import least_squares

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from analysis_reference import (FixtureVariants, Snapshot, bin_of, locate, ordered_sum, positions, real32,  # noqa: E402
                                round_half_away, sums)

TOOL = os.environ["CORVELIAN_TOOL"]
FIXTURE = os.path.join(os.environ["CORVELIAN_FIXTURES_DIR"], "analysis", "analysis.qnf")

f = np.float32
UNIFORM, BEAM, MAXWELL, KAPPA = 0, 1, 2, 3
NAMES = {BEAM: "beam", MAXWELL: "maxwellBoltzman", KAPPA: "kappa"}


# ---- the reference, after the definitions -----------------------------------

def erf32(x):
    x = np.asarray(x, dtype=np.float64)
    return np.vectorize(math.erf, otypes=[np.float64])(x).astype(f)


def shape(case, x, kappa):
    """√x·exp(−1.5x), or √x·(1 + x/((2/3)κ − 1))^−(κ+1), in single precision."""
    with np.errstate(all="ignore"):
        if case == MAXWELL:
            return f(np.sqrt(x) * np.exp(f(-1.5) * x))
        base = f(f(1) + f(x / f(f(f(0.6666667) * f(kappa)) - f(1))))
        return f(np.sqrt(x) * np.power(base, f(-(f(kappa) + f(1)))))


def bin_weights(case, T, kappa, energies, step):
    E, T, step = np.asarray(energies, dtype=f), f(T), f(step)
    if case == UNIFORM:
        return np.ones(len(E), dtype=f)
    with np.errstate(all="ignore"):
        if case == BEAM:
            lower = np.sqrt(f(f(E - f(step / f(2))) / T))
            upper = np.sqrt(f(f(E + f(step / f(2))) / T))
            return f(f(0.5) * f(erf32(upper) - erf32(lower)))
        k = round_half_away(f(E / step)).astype(f)
        return shape(case, f(f(k * step) / T), kappa)


def ion_weights(case, T, kappa, energies, elevations, jacobians, step):
    """One weight per ion: the bin weight times the Jacobian; under the beam a
    constant, except for the polar ions (elevation ±1.5707963 exactly)."""
    jacobians = np.asarray(jacobians, dtype=f)
    if case == UNIFORM:
        return jacobians.copy()
    w = bin_weights(case, T, kappa, energies, step)
    if case == BEAM:
        with np.errstate(all="ignore"):
            c = erf32(np.sqrt(f(f(f(step) * f(0.5)) / f(T))))
        e = np.asarray(elevations, dtype=f)
        return np.where((e == f(1.5707963)) | (e == f(-1.5707963)), w, c).astype(f)
    return f(w * jacobians)


def peak_width(x, y):
    """Width at half the maximum and the peak's position; nothing for a line
    without a positive maximum. Without a bracketing pair before the peak the
    left crossing is the window's start."""
    m = y[0]
    for v in y[1:]:
        if v > m:
            m = v
    at = np.flatnonzero(y == m)
    if len(at) == 0 or not m > 0:
        return None
    k, n = int(at[0]), len(y)
    level = f(m * f(0.5))
    a = locate(y[:k], level)
    left = x[max(a, 0)]
    if a >= 0 and y[a] <= level and y[a + 1] >= level:
        left = f(x[a] + f(f(level - y[a]) / f(f(y[a + 1] - y[a]) / f(x[a + 1] - x[a]))))
    b = k + locate(y[k:], level)
    right = x[b]
    if b < n - 1 and y[b] >= level and y[b + 1] <= level:
        right = f(x[b] + f(f(level - y[b]) / f(f(y[b + 1] - y[b]) / f(x[b + 1] - x[b]))))
    return f(right - left), x[k]


def temperature_points(s, case, kappa):
    st = s.settings
    tof0, peak = f(st["timeOfFlightOf0eV"]), f(st["timeAtPeak"])
    t0 = peak if abs(f(tof0 - peak)) < f(0.01) else tof0
    p = positions(f(f(st["tauRange"][0]) * t0), f(f(st["tauRange"][1]) * t0), st["tofBins"])
    e0, e1 = f(st["energyRange"][0]), f(st["energyRange"][1])
    count = st["energyBins"]
    step = f(f(e1 - e0) / f(count)) if count else f(0)
    hit = s.hit != 0
    bins = np.where(hit, bin_of(s.tof, p), len(p))
    points = []
    for i in range(count):
        T = f(f(f(i) * step) + e0)
        w = ion_weights(case, T, kappa, s.energy, s.elevation, s.jacobian, step)
        found = peak_width(p, sums(bins, w, len(p)))
        if found is None:
            continue
        width, at = found
        with np.errstate(all="ignore"):
            total = ordered_sum(w)
            lost = f(f(total - ordered_sum(w[hit])) / total)
            resolution = f(at / f(f(2) * width))
        points.append((T, width, resolution, f(f(f(1) - lost) * f(100))))
    return points


def gauss(p, x):
    return p[0] * np.exp(-0.5 * ((x - p[1]) / p[2]) ** 2)


def reference_fit(x, y):
    """Least squares of A·exp(−((x − μ)/w)²/2) over the bins below 2 that hold
    weight, each residual scaled by 1/√y, from [ymax, 0, 1]: MINPACK through scipy."""
    x, y = np.asarray(x, dtype=np.float64), np.asarray(y, dtype=np.float64)
    keep = (x < 2) & (y > 0)
    X, Y, scale = x[keep], y[keep], 1 / np.sqrt(y[keep])
    start = [float(f(y.max())), 0.0, 1.0]
    fit = least_squares(lambda p: (Y - gauss(p, X)) * scale, start, method="lm",
                        xtol=1e-10, ftol=1e-10, gtol=1e-10)
    errors = np.sqrt(np.diag(np.linalg.inv(fit.jac.T @ fit.jac)))
    return fit.x, errors, lambda p: float(np.sum(((Y - gauss(p, X)) * scale) ** 2))


# ---- the tool's side ----------------------------------------------------------


class WeightingReference(FixtureVariants):
    def document(self, case, T=1.0, kappa=3.0, energy_range=None, energy_bins=None, energy_step=None):
        project = copy.deepcopy(self.project)
        if case == UNIFORM:
            project["energyDistribution"] = {"uniform": {}}
        else:
            values = {"_0": real32(T)}
            if case == KAPPA:
                values["_1"] = real32(kappa)
            project["energyDistribution"] = {NAMES[case]: values}
        if energy_range is not None:
            project["userEnergyRange"] = [real32(v) for v in energy_range]
        if energy_bins is not None:
            project["userEnergyBins"] = energy_bins
        if energy_step is not None:
            project["simulations"][0]["energyStep"] = real32(energy_step)
        return self.write_case(project)

    def analyze(self, document, analysis):
        # The snapshot goes into the test's own folder, also for the fixture itself.
        inputs = os.path.join(self.folder, os.path.basename(document)[:-4] + analysis)
        done = subprocess.run([TOOL, "analyze", document, "--simulation", "0", analysis, "--inputs", inputs],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        return json.loads(done.stdout), Snapshot(inputs)

    def assertSame(self, actual, expected, what, relative=1e-5):
        actual = np.asarray(actual, dtype=np.float64)
        expected = np.asarray(expected, dtype=np.float64)
        self.assertEqual(actual.shape, expected.shape, what)
        np.testing.assert_allclose(actual, expected, rtol=relative, atol=0, equal_nan=True, err_msg=what)

    def test_weights_and_the_temperature_dependence_of_every_distribution(self):
        cases = [
            # distribution, T, kappa, energy range, temperatures, energy step
            (UNIFORM, 1, 3, None, None, None),
            (BEAM, 1, 3, None, None, None), (BEAM, 1e-3, 3, None, None, None),
            (MAXWELL, 1, 3, None, None, None),
            (KAPPA, 1, 3, None, None, None), (KAPPA, 1, 1.6, None, None, None), (KAPPA, 1, 1e6, None, None, None),
            # Energies between two bins of the step (halves away from zero), a step wider than the
            # grid, one so wide that the beam's lower bin edges fall below zero.
            (MAXWELL, 1, 3, None, None, 0.5), (KAPPA, 1, 2.5, None, None, 0.3), (BEAM, 1, 3, None, None, 10.0),
            # A temperature grid that starts at 0 eV (its first temperature weights nothing finite),
            # many temperatures, one, none, and temperatures too low or too high to weight any ion.
            (MAXWELL, 1, 3, (0, 10), 10, None), (BEAM, 1, 3, (0, 10), 10, None),
            (MAXWELL, 1, 3, (0.01, 50), 64, None), (MAXWELL, 1, 3, (0.5, 10), 1, None),
            (MAXWELL, 1, 3, (0.5, 10), 0, None), (MAXWELL, 1, 3, (1e-6, 1e-5), 7, None),
            (KAPPA, 1, 2, (1e3, 1e6), 5, None),
        ]
        for case, T, kappa, energy_range, bins, step in cases:
            with self.subTest(case=case, T=T, kappa=kappa, energy_range=energy_range, bins=bins, step=step):
                document = self.document(case, T, kappa, energy_range, bins, step)
                data, s = self.analyze(document, "--temperature")
                weights = ion_weights(case, T, kappa, s.energy, s.elevation, s.jacobian, s.settings["energyStep"])
                self.assertSame(s.weight, weights, "weights")
                expected = temperature_points(s, case, kappa)
                points = data["points"]
                self.assertEqual([f(p["temperature"]) for p in points], [e[0] for e in expected])
                for key, column in (("width", 1), ("massResolution", 2), ("efficiencyPercent", 3)):
                    self.assertSame([p[key] for p in points], [e[column] for e in expected], key)
                if case == UNIFORM:
                    # The same point at every temperature.
                    self.assertEqual(len({(p["width"], p["efficiencyPercent"]) for p in points}), 1)

    def test_gaussian_fits_of_the_velocity_distributions(self):
        # Distributions whose fits have one clear minimum; the amplitude, mean and
        # width, their errors (from the unscaled covariance) and the χ² agree.
        for case, T, kappa in ((MAXWELL, 1, 3), (BEAM, 1, 3), (BEAM, 5, 3), (KAPPA, 1, 3), (KAPPA, 2, 5)):
            data, _ = self.analyze(self.document(case, T, kappa), "--energy")
            for component, v in zip("xyz", data["velocity"]):
                with self.subTest(case=case, T=T, component=component):
                    self.assertIsNotNone(v["fit"])
                    parameters, errors, chi2 = reference_fit(v["x"], v["y"])
                    ours = np.array(v["fit"]["parameters"], dtype=np.float64)
                    self.assertLessEqual(chi2(ours), chi2(parameters) * (1 + 1e-6))
                    # Within a thousandth of the parameter's error (a mean near 0 has no relative scale).
                    difference = np.abs(ours * [1, 1, np.sign(ours[2])] - parameters * [1, 1, np.sign(parameters[2])])
                    self.assertTrue(np.all(difference <= 1e-3 * errors + 1e-5 * np.abs(parameters)),
                                    f"{ours} against {parameters} with errors {errors}")
                    self.assertSame(v["fit"]["errors"], errors, "errors", 1e-3)
                    self.assertSame(v["yFit"], gauss(ours, np.array(v["xFit"], dtype=np.float64)), "curve", 1e-5)

    def test_launch_angles_and_jacobians(self):
        _, s = self.analyze(FIXTURE, "--massline")
        vx, vy, vz, E = s.velocity_x, s.velocity_y, s.velocity_z, s.energy
        with np.errstate(all="ignore"):
            speed = np.sqrt(f(f(f(vx * vx) + f(vy * vy)) + f(vz * vz)))
            cosine = np.clip(f(vx / speed), -1, 1)
            tenths = round_half_away(f(f(f(f(1.5707963) - np.arccos(cosine)) * f(57.295784)) * f(10)))
            elevation = np.where(tenths == 1800, f(-3.1415925), f(f(tenths.astype(f) / f(10)) * f(0.017453292)))
            r = np.sqrt(f(f(vy * vy) + f(vz * vz)))
            tenths = round_half_away(f(f(np.arctan2(f(vy / r), f(vz / r)) * f(57.295784)) * f(10)))
            azimuth = np.where(r > 0, np.where(tenths == 1800, f(-3.1415925),
                                               f(f(tenths.astype(f) / f(10)) * f(0.017453292))), f(0))
        zero = E == 0
        self.assertEqual(int(np.count_nonzero(zero)), 1)
        self.assertSame(s.elevation, np.where(zero, f(1.5707964), elevation), "elevations", 1e-6)
        self.assertSame(s.azimuth, np.where(zero, f(0), azimuth), "azimuths", 1e-6)
        # The fixture's grid: elevation steps of 5°, azimuth steps of 90°.
        dT, dP = f(f(5) * f(0.017453292)), f(f(90) * f(0.017453292))
        cap = f(f(f(np.sin(f(dT * f(0.25))) ** 2) * f(4)) * f(3.1415925))
        cell = f(f(dP * f(2)) * f(np.sin(f(f(1.5707963) - s.elevation)) * np.sin(f(dT * f(0.5)))))
        polar = np.abs(round_half_away(f(s.elevation * f(57.295784)))) == 90
        jacobian = np.where(zero, f(1), f(np.where(polar, cap, cell) / f(12.56637)))
        self.assertSame(s.jacobian, jacobian, "Jacobians")
        self.assertTrue(np.all(np.diff((E > 0).astype(int)) >= 0), "the ions without energy come first")


if __name__ == "__main__":
    unittest.main()
