"""The mass line's peak, crossings and resolutions and the temperature
dependence (width at half maximum, mass resolution and efficiency over the
plasma temperature, with the efficiency axis mapped onto the resolution's)
from `corvelian-tool analyze`, against tests/support/resolution_reference.py,
on variants of the analysis fixture chosen for the edges of the peak figures:
windows that put the peak in the first or the last bin or hold no ion, two to
a thousand bins, the processing filters, every distribution, temperature grids
of none, one and many temperatures and one that starts at 0 eV.

Tolerance as in the other analysis checks: single precision on both sides,
summed in other orders, 1e-5 relative on times and widths; the resolutions
divide by a difference of two crossings and get 1e-4."""

import copy
import json
import os
import subprocess
import sys
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from analysis_reference import FixtureVariants, Snapshot, real32  # noqa: E402
import line_map_reference as line_ref  # noqa: E402
import resolution_reference as ref  # noqa: E402
from test_weighting_reference import ion_weights  # noqa: E402

TOOL = os.environ["CORVELIAN_TOOL"]
TIMES, RESOLUTIONS = 1e-5, 1e-4
f = np.float32

FILTERS = {"none": {"none": {}}, "smooth": {"smooth": {"_0": 2}}, "lee": {"lee": {"_0": 3}}}


def number(v):
    """A Float of the tool's JSON (shortest text, "inf" and "nan" as strings) as it was."""
    return float(f(float(v)))


class Resolution(FixtureVariants):
    def variant(self, tau=None, bins=None, filter="none", distribution=None, energy_range=None, energy_bins=None):
        project = copy.deepcopy(self.project)
        if tau is not None:
            project["userTauRange"] = [real32(v) for v in tau]
        if bins is not None:
            project["userTofBins"] = bins
        project["processingFilter"] = FILTERS[filter]
        if distribution is not None:
            project["energyDistribution"] = {distribution[0]: {"_%d" % k: real32(v)
                                                               for k, v in enumerate(distribution[1:])}}
        if energy_range is not None:
            project["userEnergyRange"] = [real32(v) for v in energy_range]
        if energy_bins is not None:
            project["userEnergyBins"] = energy_bins
        return self.write_case(project)

    def analyze(self, document, analysis):
        inputs = self.numbered("inputs")
        done = subprocess.run([TOOL, "analyze", document, "--simulation", "0", analysis, "--inputs", inputs],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        return json.loads(done.stdout), Snapshot(inputs)

    def close(self, actual, expected, relative, what):
        actual = np.array([number(v) for v in np.ravel(actual)], dtype=np.float64)
        expected = np.asarray(expected, dtype=np.float64).ravel()
        self.assertEqual(actual.shape, expected.shape, what)
        np.testing.assert_allclose(actual, expected, rtol=relative, atol=0, equal_nan=True, err_msg=what)

    def line(self, s, weights, filter):
        """Window, positions and the filtered, unnormalised line of the hitting ions."""
        st = s.settings
        t0 = ref.reference_time(st["timeOfFlightOf0eV"], st["timeAtPeak"])
        w0, w1 = f(f(st["tauRange"][0]) * t0), f(f(st["tauRange"][1]) * t0)
        hit = np.flatnonzero(s.hit != 0)
        p, lists = line_ref.histogram(s.tof[hit], st["tofBins"], w0, w1)
        y = line_ref.weighted(lists, weights[hit])
        if len(y) >= 4:
            name, value = {"none": ("none", 0), "smooth": ("smooth", 2), "lee": ("lee", 3)}[filter]
            y = line_ref.apply_filter(y, name, value)
        return w0, w1, p, y

    def check_mass_line(self, document, filter):
        out, s = self.analyze(document, "--massline")
        w0, w1, p, line = self.line(s, s.weight, filter)
        with np.errstate(all="ignore"):
            y = f(line / line_ref.ordered_sum(line))
        expected = ref.mass_line_figures(p, y, s.settings["timeOfFlightOf0eV"], w0, w1)
        self.assertEqual(out["hasData"], expected is not None)
        if expected is None:
            return None
        self.close(out["timeAtPeak"], expected["timeAtPeak"], TIMES, "peak")
        for name in ("timeAt10Percent", "timeAt50Percent", "timeAt90Percent"):
            self.close(out[name], expected[name], TIMES, name)
        for name in ("timeResolution", "massResolution"):
            self.close(out[name], expected[name], RESOLUTIONS, name)
        return expected

    def check_temperature(self, document, filter):
        out, s = self.analyze(document, "--temperature")
        st = s.settings
        case, T, kappa = st["distribution"]["case"], st["distribution"]["temperature"], st["distribution"]["kappa"]
        step, grid = ref.temperature_grid(st["energyRange"], st["energyBins"])
        hit = np.flatnonzero(s.hit != 0)
        points = []
        for temperature in grid:
            weights = ion_weights(case, temperature, kappa, s.energy, s.elevation, s.jacobian, step)
            _, _, p, y = self.line(s, weights, filter)
            found = ref.peak_width(p, y, 0.5)
            if found is None:
                continue
            width, at = found
            with np.errstate(all="ignore"):
                total = line_ref.ordered_sum(weights)
                lost = f(f(total - line_ref.ordered_sum(weights[hit])) / total)
                points.append((temperature, width, f(at / f(f(2) * width)), f(f(f(1) - lost) * f(100))))
        got = out["points"]
        self.assertEqual([f(p["temperature"]) for p in got], [e[0] for e in points], "temperatures")
        for key, column, tolerance in (("width", 1, TIMES), ("massResolution", 2, RESOLUTIONS),
                                       ("efficiencyPercent", 3, TIMES)):
            self.close([p[key] for p in got], [e[column] for e in points], tolerance, key)
        resolutions = [e[2] for e in points]
        mr, ratio, ticks = ref.efficiency_axis(resolutions)
        self.close(out["x"], [e[0] for e in points], 0, "x")
        self.close(out["massResolution"], resolutions, RESOLUTIONS, "series")
        self.close(out["massResolutionRange"], mr, RESOLUTIONS, "mass-resolution range")
        if points:
            mapped = [f(f(e[3] * ratio) + mr[0]) for e in points]
            self.close(out["efficiency"], mapped, RESOLUTIONS, "mapped efficiency")
        self.close(out["leftTicks"], ticks, RESOLUTIONS, "efficiency ticks")
        self.assertEqual(out["leftLabels"], ["0.0%", "20.0%", "40.0%", "60.0%", "80.0%", "100.0%"])
        self.close(out["xRange"], [0, f(st["energyRange"][1])], 0, "x range")
        return points

    def test_windows_bins_and_filters(self):
        # The fixture's line peaks near 0.975 of its zero-energy time.
        cases = [dict(), dict(tau=[0.97, 1.02]), dict(tau=[0.5, 2.0]),
                 dict(tau=[0.976, 1.1]),  # the peak in the first bin
                 # The histogram's last bin stays empty (it takes only what
                 # rounding puts past the window's end), so the highest a
                 # peak gets is the bin before it: a window that ends on the
                 # flight time of the heaviest ions.
                 dict(tau=[0.97, 0.9766327142715454]), dict(tau=[0.9, 0.9766327142715454], bins=5),
                 dict(tau=[0.9, 0.974]),
                 dict(tau=[1.5, 1.6]),  # no ion in the window
                 dict(tau=[0.9, 0.974], bins=2), dict(tau=[0.976, 1.1], bins=3),
                 dict(bins=2), dict(bins=3), dict(bins=4), dict(bins=7), dict(bins=1000),
                 dict(filter="smooth"), dict(filter="lee"), dict(filter="lee", tau=[0.976, 1.1], bins=20),
                 dict(filter="smooth", tau=[0.9, 0.974], bins=30)]
        for case in cases:
            with self.subTest(**case):
                document = self.variant(**case)
                line = self.check_mass_line(document, case.get("filter", "none"))
                points = self.check_temperature(document, case.get("filter", "none"))
                if case.get("tau") == [1.5, 1.6]:
                    self.assertIsNone(line)
                    self.assertEqual(points, [])

    def test_distributions_and_temperature_grids(self):
        cases = [dict(distribution=("beam", 2.0)), dict(distribution=("kappa", 1.0, 2.5)),
                 dict(distribution=("uniform",)),
                 dict(energy_range=(0, 10), energy_bins=10), dict(energy_range=(0.5, 10), energy_bins=1),
                 dict(energy_range=(0.5, 10), energy_bins=0), dict(energy_range=(0.01, 50), energy_bins=64),
                 dict(energy_range=(0.5, 10), energy_bins=12, tau=[0.976, 1.1], filter="smooth")]
        for case in cases:
            with self.subTest(**case):
                points = self.check_temperature(self.variant(**case), case.get("filter", "none"))
                if case.get("distribution") == ("uniform",):
                    self.assertEqual(len({(float(p[1]), float(p[3])) for p in points}), 1)


if __name__ == "__main__":
    unittest.main()
