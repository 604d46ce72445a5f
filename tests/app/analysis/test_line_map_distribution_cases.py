"""Compares `corvelian-tool analyze` with the independent numpy writing in
tests/support/line_map_reference.py on a table of cases: the analysis fixture
with other bin counts (2 to 1000), tau ranges, stored filters, a stored peak
near the zero-energy time, colour codes, plane ranges, plasma distributions,
turned targets and a mass of 0; Fly2 samples imported as a user would (3000
ions, a huge mass; one ion and ions of one energy, which reach no sensor); and
windows that hold weight in one time only or only an ion of weight 0.

Where the definitions leave a choice open, or where this application chose a
sounder reading, the reference follows the application and says so at the
place: the top launch energy has its bin, the y and z velocity histograms span
their own extremes, a document without sensor ions still states its loss,
plane points below the map's range stay off it, the speed codes are put over
the thermal speed in the velocities' own unit, a colour bin list with no value
in the colour range draws nothing, and the Lee gain where mean and variance
are both 0 leaves the local mean.

Tolerance: both sides compute in single precision, but sum in different
orders (the sliding sums of the smoothing, the per-bin weight sums), which
moves a value by a few units in the last place: 1e-5 relative (about 80 ulp)
on bin values, times and cells. The resolutions divide the zero-energy time by
the difference of two crossing times; a last-place change of a crossing near
25 µs moves a 0.37 µs width by about 1e-5 of itself, so they get 1e-4."""

import copy
import json
import os
import subprocess
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from analysis_reference import FixtureVariants, Snapshot, read_project, real32  # noqa: E402
import line_map_reference as ref  # noqa: E402

TOOL = os.environ["CORVELIAN_TOOL"]
VALUES, RESOLUTIONS = 1e-5, 1e-4
f = np.float32


def run(*args):
    done = subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if done.returncode != 0:
        raise AssertionError(f"{args} failed: {done.stderr[-2000:]}")
    return done.stdout


# The filters the view offers (none, smooth of 2, Lee of 3), a stored median
# (no change), and stored widths the view never writes: smooth of 5, of 1 and
# of -4 (no change), of 1000 (longer than the line), Lee of 0 (taken as 2).
FILTER_ARGS = {"none": ("none", 0), "smooth": ("smooth", 2), "lee": ("lee", 3), "median": ("median", 2),
               "smooth5": ("smooth", 5), "smooth1": ("smooth", 1), "smooth-4": ("smooth", -4),
               "smooth1000": ("smooth", 1000), "lee0": ("lee", 0)}
FILTERS = {key: {name: {} if name == "none" else {"_0": value}} for key, (name, value) in FILTER_ARGS.items()}


class Cases(FixtureVariants):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.samples = {}

    # ---- documents -------------------------------------------------------

    def variant(self, base=None, bins=None, tau=None, filter="none", peak_offset=None, crossing=None,
                tof_range=None, distribution=None, target=None, mass=None, sensor=None):
        project = copy.deepcopy(base if base is not None else self.project)
        if bins is not None:
            project["userTofBins"] = bins
        if tau is not None:
            project["userTauRange"] = [real32(v) for v in tau]
        project["processingFilter"] = FILTERS[filter]
        if distribution is not None:
            project["energyDistribution"] = {distribution[0]: {"_%d" % k: real32(v) for k, v in enumerate(distribution[1:])}}
        if target is not None:
            project["target"]["direction"] = [real32(v) for v in target]
        if mass is not None:
            project["simulations"][0]["mass"] = real32(mass)
        if sensor is not None:
            direction, radius = sensor
            project["ionSensor"]["direction"] = [real32(v) for v in direction]
            project["ionSensor"]["radius"] = real32(radius)
        if tof_range is not None:
            project["userTofRange"] = [real32(v) for v in tof_range]
        simulation = project["simulations"][0]
        if peak_offset is not None:
            tof0 = float(simulation["tof0eV"]["$real32"])
            simulation["timeAtPeak"] = real32(tof0 + peak_offset)
        if crossing is not None:
            for axis in "xyz":
                project[f"user{axis}CrossingRange"] = {k: real32(v) for k, v in zip(("x0", "y0", "x1", "y1"), crossing)}
        return self.write_case(project)

    def sample(self, ions, *options, discs=True):
        """A Fly2 sample imported as a user would; without the sensor and the
        target of the recording (discs=False) no ion reaches the sensor."""
        if discs:
            options = options + ("--sensor-from-simulation", "--target-from-simulation")
        key = (ions, options)
        if key not in self.samples:
            sample = self.numbered("sample")
            recording = sample + ".dat"
            document = sample + ".qnf"
            run("fly2-sample", recording, "--ions", str(ions))
            run("import-fly2", recording, document, "--mass", "100", "--acceleration-voltage", "2500",
                "--energy-step", "0.2", "--azimuth-step", "5", "--elevation-step", "5", *options)
            self.samples[key] = document
        return self.samples[key]

    def analyze(self, document, *args, listing=False):
        inputs = self.numbered("inputs")
        done = subprocess.run([TOOL, "analyze", document, "--simulation", "0", *args, "--inputs", inputs],
                              capture_output=True, text=True, timeout=300)
        if done.returncode != 0:
            raise AssertionError(f"{args} failed: {done.stderr[-2000:]}")
        if listing:
            return json.loads(done.stdout), Snapshot(inputs), [l for l in done.stderr.splitlines() if " -> " in l]
        return json.loads(done.stdout), Snapshot(inputs)

    # ---- comparisons -----------------------------------------------------

    def close(self, actual, expected, relative=VALUES, what=""):
        actual = np.asarray(actual, dtype=np.float64)
        expected = np.asarray(expected, dtype=np.float64)
        self.assertEqual(actual.shape, expected.shape, what)
        scale = np.max(np.abs(expected[np.isfinite(expected)]), initial=0)
        np.testing.assert_allclose(actual, expected, rtol=relative, atol=relative * scale * 1e-2, err_msg=what)

    def check_line(self, document, filter="none", code=0, expect_data=None):
        line, s = self.analyze(document, "--massline", "--color-code", str(code))
        name, value = FILTER_ARGS[filter]
        self.assertEqual(s.settings["filter"], {"none": "None", "smooth": "Smooth", "lee": "Lee Filter",
                                                "median": "Median Filter"}[name])
        expected = ref.mass_line(s, name, value, code)
        if expected is not None and expected.get("unsettled"):
            # A filter window longer than the line: its values are the
            # implementer's, but a line drawn must still be finite.
            if line["hasData"]:
                self.assertTrue(np.all(np.isfinite(line["y"])), "line under a window longer than it")
            return line, s, expected
        if expect_data is not None:
            self.assertEqual(expected is not None, expect_data, "reference has a line")
        self.assertEqual(line["hasData"], expected is not None)
        if expected is None:
            return line, s, expected
        self.close(line["window"], expected["window"], what="window")
        self.close(line["x"], expected["x"], what="positions")
        self.close(line["y"], expected["y"], what="line")
        self.close(line["timeAtPeak"], expected["timeAtPeak"], what="peak")
        for name in ("timeAt10Percent", "timeAt50Percent", "timeAt90Percent"):
            self.close(line[name], expected[name], what=name)
        for name in ("timeResolution", "massResolution"):
            if np.isfinite(expected[name]):
                self.close(line[name], expected[name], RESOLUTIONS, name)
        self.close(line["yRange"], expected["yRange"], what="y range")
        texts = [a["text"] for a in line["annotations"]]
        for text, footer in zip(texts, expected["footer"]):
            if footer is not None:
                self.assertEqual(text, footer)
        self.close([a["location"] for a in line["annotations"]], expected["footerAt"], what="footer places")
        self.close(line["yAutomaticRange"], expected["yAutomaticRange"], what="automatic y range")
        self.assertEqual(len(line["markers"]), 19)
        for marker, (kind, x, y, label) in zip(line["markers"], expected["markers"]):
            self.assertEqual((marker["type"], marker["label"]), (kind, label))
            self.close([marker["x"], marker["y"]], [x, y], what=f"marker {label or kind}")
        self.assertEqual(line["upperLabels"], expected["labels"])
        self.close(line["upperTicks"], expected["ticks"], what="ticks")
        if code == 0:
            self.assertEqual(line["yBinned"], [])
        elif len(expected["yBinned"]):
            self.close(line["yBinned"], expected["yBinned"], what="colour series")
        return line, s, expected

    def check_beam(self, document, which, code):
        data, s, listing = self.analyze(document, "--beam", which, "--color-code", str(code), listing=True)
        cells, members, (xr, yr) = ref.beam_map(s, which, code)
        titles = {"sensor": ("Sensor x (mm)", "Sensor y (mm)"), "x": ("y (mm)", "z (mm)"), "y": ("x (mm)", "z (mm)"),
                  "z": ("x (mm)", "y (mm)")}
        self.assertEqual((data["xTitle"], data["yTitle"]), titles[which])
        if which == "sensor":
            self.assertEqual(data["title"], "Ion Sensor")
        else:
            at = f(s.settings["planePositions"]["xyz".index(which)])
            self.assertEqual(data["title"], "Ion Beam crossing %s = %smm" % (which, at))
        crossed = np.isfinite(getattr(s, which + "plane_x")) if which != "sensor" else None
        self.assertEqual(len(listing), int(np.count_nonzero(crossed)) if which == "x" else 0, "x-plane lines")
        n = s.settings["mapBins"]
        self.assertEqual(data["cellsPerAxis"], n)
        self.close(data["xRange"], xr, what="x range")
        self.close(data["yRange"], yr, what="y range")
        actual = np.array([[np.nan if c is None else c for c in row] for row in data["cells"]], dtype=np.float64)
        self.assertEqual(actual.shape, (n, n))
        # Rows from the lowest y: actual[j][i] is the cell (i, j).
        filled = members > 0
        if code == 0:
            expected = np.where(filled, cells, 0)
            self.close(np.where(np.isnan(actual), 0, actual), expected, what=f"{which} cells")
            self.assertEqual(data["image"] is not None, bool(expected.max() > expected.min()), f"{which}: image")
            if data["image"] is not None:
                self.close(data["colorBar"]["range"], [0, expected.max()], what="density range")
                self.assertEqual(data["colorBar"]["title"], "Ion Density (arb. units)")
        else:
            keep = filled & np.isfinite(cells)
            self.close(actual[keep], cells[keep], what=f"{which} cells")
            if not keep.any():
                self.assertIsNone(data["image"], f"{which}: image without a cell of value")
            elif data["image"] is not None:
                self.close(data["colorBar"]["range"], ref.colour_range(s, code), what="colour range")
        return data, s, cells, members

    # ---- the table -------------------------------------------------------

    def test_mass_line_over_bins_ranges_and_filters(self):
        cases = [dict(), dict(bins=2), dict(bins=3), dict(bins=4), dict(bins=7), dict(bins=257), dict(bins=500),
                 dict(bins=1000),
                 dict(tau=[0.97, 1.02]), dict(tau=[0.5, 2.0]), dict(tau=[0.99, 0.995]),
                 # A window whose ends are the flight times of two ions of weight.
                 dict(tau=[0.8884342312812805, 0.9725051522254944]),
                 dict(tau=[0.8884342312812805, 0.9725051522254944], bins=5),
                 dict(peak_offset=0.005), dict(peak_offset=-0.02), dict(peak_offset=0.5)]
        cases += [dict(filter=name) for name in FILTERS]
        cases += [dict(filter=name, bins=bins) for name in ("smooth", "lee", "smooth5") for bins in (3, 4, 5, 11, 40)]
        cases += [dict(filter="lee", tau=[0.97, 1.02]), dict(filter="smooth", tau=[0.5, 2.0], bins=300)]
        for case in cases:
            with self.subTest(**case):
                self.check_line(self.variant(**case), case.get("filter", "none"))

    def test_colour_series(self):
        document = self.variant()
        for code in (1, 2, 3, 4, 5, 6, 7):
            with self.subTest(code=code):
                line, _, expected = self.check_line(document, code=code)
                self.assertEqual(len(line["yBinned"]), 65)
        for name, document in (("beam", self.variant(distribution=("beam", 2.0))),
                               ("uniform", self.variant(distribution=("uniform",)))):
            for code in (1, 3):
                with self.subTest(distribution=name, code=code):
                    self.check_line(document, code=code)
        # A time-of-flight range over the flight times spreads the colour bins.
        line, _, _ = self.check_line(self.variant(tof_range=[23.5, 25]), code=2)
        self.assertGreater(sum(1 for series in line["yBinned"] if any(series)), 10)

    def test_fly2_samples_and_degenerate_documents(self):
        cases = [("sample", self.sample(3000), True), ("huge mass", self.sample(3000, "--mass", "1e30"), None),
                 ("one energy, no ion hitting", self.sample(200, discs=False), False),
                 ("one ion, not hitting", self.sample(1, discs=False), False),
                 ("one time in the window", self.variant(tau=[0.982, 0.99], bins=9), True),
                 ("only an ion of weight 0 in the window", self.variant(tau=[0.99, 1.01], bins=9), False)]
        for name, document, has_line in cases:
            for filter in ("none", "smooth", "lee"):
                with self.subTest(case=name, filter=filter):
                    if filter != "none":
                        document = self.variant(base=read_project(TOOL, document), filter=filter)
                    self.check_line(document, filter, expect_data=has_line)

    def test_ion_beam_maps(self):
        cases = [("fixture", self.variant()), ("narrow planes", self.variant(crossing=[140, -5, 160, 5])),
                 ("planes the ions miss", self.variant(crossing=[400, 200, 500, 300])),
                 ("sensor tilted, wide", self.variant(sensor=((-0.8, 0.6, 0), 40))),
                 ("sensor facing -x, small", self.variant(sensor=((-1, 0, 0), 3))),
                 ("sample", self.sample(3000)), ("one ion", self.sample(1, discs=False)),
                 ("no ion hitting", self.sample(200, discs=False))]
        for name, document in cases:
            for which in ("sensor", "x", "y", "z"):
                for code in (0, 1, 3, 6):
                    with self.subTest(case=name, map=which, code=code):
                        self.check_beam(document, which, code)

    def test_energy_and_velocity_distributions(self):
        cases = [("fixture", self.variant()), ("sample", self.sample(3000)),
                 ("one ion", self.sample(1, discs=False)), ("one energy", self.sample(200, discs=False)),
                 ("huge mass", self.sample(3000, "--mass", "1e30")),
                 ("beam", self.variant(distribution=("beam", 2.0))),
                 ("kappa", self.variant(distribution=("kappa", 1.0, 3.0))),
                 ("uniform", self.variant(distribution=("uniform",))),
                 ("target facing +y", self.variant(target=(0, 1, 0))),
                 ("target facing -z", self.variant(target=(0, 0, -1))),
                 ("mass 0", self.variant(mass=0))]
        names = {0: "Unidentified", 1: "Ion Sensor", 2: "Ion Sensor Plane", 3: "Target", 4: "Wall", 5: "Grid",
                 6: "Stopped by Simulation"}
        for name, document in cases:
            with self.subTest(case=name):
                data, s = self.analyze(document, "--energy")
                if s.settings["distribution"]["case"] == 0 or len(s.energy) == 0:
                    self.assertFalse(data["hasData"])
                    continue
                x, y, sites = ref.energy_distribution(s)
                e = data["energy"]
                self.close(e["x"], x, what="energy bins")
                self.close(e["y"], y, what="energy histogram")
                self.close(e["yRange"], [0, f(f(1.1) * np.max(y))], what="energy y range")
                self.assertEqual(sorted(e["yLost"].keys()), sorted(names[c] for c in sites))
                for c, series in sites.items():
                    self.close(e["yLost"][names[c]], series, what=names[c])
                self.assertEqual([a["text"] for a in e["annotations"]], ref.ion_fate_lines(y, sites))
                with np.errstate(divide="ignore"):
                    sigma, ranges, histograms = ref.velocity_distributions(s)
                if not (np.isfinite(sigma) and sigma > 0):
                    # No speed to measure the velocities by (a mass of 0): the
                    # implementer's; this application shows the energies only.
                    self.assertEqual((data["thermalSpeed"], data["velocity"]), (None, []))
                    continue
                self.close(data["thermalSpeed"], sigma, what="thermal speed")
                for component, R, (p, counts) in zip(data["velocity"], ranges, histograms):
                    self.close(component["xRange"], R, what="velocity range")
                    self.close(component["x"], p, what="velocity bins")
                    self.close(component["y"], counts, what="velocity histogram")
                    self.close(component["yRange"], [0, f(f(1.1) * np.max(counts))], what="velocity y range")


if __name__ == "__main__":
    unittest.main()
