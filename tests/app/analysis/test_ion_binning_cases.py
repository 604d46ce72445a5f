"""The plasma weights, the launch-energy histogram with its end-site series and
ion-fate lines, the launch-velocity histograms and the ion-beam map cells, and the
detection efficiency and mass resolution over the plasma temperature from
`corvelian-tool analyze`, against tests/support/ion_binning_reference.py, on
ions laid out here column by column (not flown): the analysis fixture's
project with a simulation whose stored ions are chosen for the edges of the
binning: no ion, one ion, all ions in one bin, launch energies on the bins'
edges and between the grid points, map points on and just inside the ends of
the map ranges, flight times on the window's ends, no or one ion on the
sensor, temperature grids that start at 0, below 0 or far above, below and above them, huge and not numbers, not-a-number
launch energies, velocities and Jacobians, temperatures of 0, below 0, tiny
and huge, kappa at and below 1.5, masses of 0 and huge, and a large random
simulation.

The ions are stored uncompressed (compression "None"): their container is a
binary property list written with plistlib, wrapped in a keyed archive.

Tolerance: both sides add in single precision but maybe in other orders;
1e-5 relative on sums, exact on counts, texts and bin positions' places."""

import base64
import copy
import json
import math
import os
import plistlib
import subprocess
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from analysis_reference import FixtureVariants, Snapshot, real32  # noqa: E402
import ion_binning_reference as ref  # noqa: E402

TOOL = os.environ["CORVELIAN_TOOL"]
RELATIVE = 1e-5
f = np.float32
NAMES = {ref.UNIFORM: "uniform", ref.BEAM: "beam", ref.MAXWELL: "maxwellBoltzman", ref.KAPPA: "kappa"}
MAP_BINS = 50  # every document read has 50 cells per map axis
PLANE_RANGE = (100.0, -100.0, 300.0, 100.0)  # x0, y0, x1, y1 of every crossing range
SENSOR = dict(location=(300.0, 99.5, 0.0), radius=15.0)
COLUMNS = ["id", "xLaunchVelocity", "yLaunchVelocity", "zLaunchVelocity", "launchSpeed", "launchEnergy", "azimuth",
           "elevation", "timeOfFlight", "timeAtTurn", "xpositionAtTurn", "yPositionAtTurn", "zPositionAtTurn",
           "timeAtXPlaneCrossing", "timeAtYPlaneCrossing", "timeAtZPlaneCrossing", "yXPlaneCrossingPoint",
           "zXPlaneCrossingPoint", "xYPlaneCrossingPoint", "zYPlaneCrossingPoint", "xZPlaneCrossingPoint",
           "yZPlaneCrossingPoint", "xImpactPosition", "yImpactPosition", "zImpactPosition", "xImpactVelocity",
           "yImpactVelocity", "zImpactVelocity", "impactEnergy", "endOfLife", "impactSite", "isHittingSensor",
           "jacobian"]
PLANES = {"x": ("yXPlaneCrossingPoint", "zXPlaneCrossingPoint"), "y": ("xYPlaneCrossingPoint", "zYPlaneCrossingPoint"),
          "z": ("xZPlaneCrossingPoint", "yZPlaneCrossingPoint")}


# ---- ion sets --------------------------------------------------------------------

class Ions:
    """Columns of n ions with plain values; a test changes what its case is about."""

    def __init__(self, n, seed=1, step=0.25):
        rng = np.random.default_rng(seed)
        self.n = n
        self.step = step
        k = rng.integers(1, 41, n)
        self.c = {
            "id": list(range(1, n + 1)),
            "launchEnergy": f(k * f(step)),
            "xLaunchVelocity": f(rng.normal(0, 1.4, n)), "yLaunchVelocity": f(rng.normal(0, 1.4, n)),
            "zLaunchVelocity": f(rng.normal(0, 1.4, n)),
            "azimuth": f(rng.uniform(-3, 3, n)), "elevation": f(rng.uniform(-1.5, 1.5, n)),
            "timeOfFlight": f(rng.uniform(20, 30, n)),
            "jacobian": f(rng.uniform(0.05, 1, n)),
            "impactSite": rng.integers(0, 7, n),
        }
        for plane, (a, b) in PLANES.items():
            self.c[a] = f(rng.uniform(90, 310, n))
            self.c[b] = f(rng.uniform(-110, 110, n))
        r = SENSOR["radius"]
        self.c["xImpactPosition"] = np.full(n, f(300))
        self.c["yImpactPosition"] = f(SENSOR["location"][1] + rng.uniform(-1.1 * r, 1.1 * r, n))
        self.c["zImpactPosition"] = f(rng.uniform(-1.1 * r, 1.1 * r, n))
        self.missing = {plane: np.zeros(n, dtype=bool) for plane in PLANES}  # points the recording lacks

    def hit(self):
        return np.asarray(self.c["impactSite"]) == 1

    def container(self):
        n = self.n
        hit = self.hit()
        columns = {}
        for key in COLUMNS:
            if key in ("timeAtTurn", "xpositionAtTurn", "yPositionAtTurn", "zPositionAtTurn"):
                columns[key] = []
            elif key == "id":
                columns[key] = [int(v) for v in self.c["id"]]
            elif key == "impactSite":
                columns[key] = [int(v) for v in self.c["impactSite"]]
            elif key == "endOfLife":
                columns[key] = [1] * n
            elif key == "isHittingSensor":
                columns[key] = [bool(v) for v in hit]
            elif key.startswith("timeAt"):
                columns[key] = [1.0] * n
            elif key in self.c:
                plane = next((p for p, names in PLANES.items() if key in names), None)
                # An absent element is the encoder's null marker, the text "$null".
                columns[key] = ["$null" if plane and self.missing[plane][i] else float(v)
                                for i, v in enumerate(self.c[key])]
            elif key == "launchSpeed":
                v = [self.c[a] for a in ("xLaunchVelocity", "yLaunchVelocity", "zLaunchVelocity")]
                columns[key] = [float(x) for x in np.sqrt(v[0] ** 2 + v[1] ** 2 + v[2] ** 2)]
            else:
                columns[key] = [0.0] * n
        body = plistlib.dumps(columns, fmt=plistlib.FMT_BINARY, sort_keys=False)
        archive = {"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": plistlib.UID(1)},
                   "$objects": ["$null", body]}
        return plistlib.dumps(archive, fmt=plistlib.FMT_BINARY)


def distribution_record(case, T=1.0, kappa=3.0):
    if case == ref.UNIFORM:
        return {"uniform": {}}
    values = {"_0": real32(T)}
    if case == ref.KAPPA:
        values["_1"] = real32(kappa)
    return {NAMES[case]: values}


def number(v):
    return math.nan if v is None else float(v)


class IonBinning(FixtureVariants):
    def document(self, ions, case=ref.MAXWELL, T=1.0, kappa=3.0, mass=100.0, grid=None, tof0=None):
        project = copy.deepcopy(self.project)
        if grid is not None:
            (e0, e1), bins = grid
            project["userEnergyRange"] = [real32(e0), real32(e1)]
            project["userEnergyBins"] = bins
        project["processingFilter"] = {"none": {}}
        project["energyDistribution"] = distribution_record(case, T, kappa)
        x0, y0, x1, y1 = PLANE_RANGE
        for axis in "xyz":
            project[f"user{axis}CrossingRange"] = {"x0": real32(x0), "y0": real32(y0), "x1": real32(x1),
                                                   "y1": real32(y1)}
        project["ionSensor"]["location"] = [real32(v) for v in SENSOR["location"]]
        project["ionSensor"]["direction"] = [real32(1), real32(0), real32(0)]
        project["ionSensor"]["radius"] = real32(SENSOR["radius"])
        simulation = project["simulations"][0]
        simulation["compression"] = 0
        simulation["data"] = {"$data": base64.b64encode(ions.container()).decode()}
        simulation["energyStep"] = real32(ions.step)
        simulation["mass"] = real32(mass)
        if tof0 is not None:
            simulation["tof0eV"] = real32(tof0)
            simulation["timeAtPeak"] = real32(0)
        return self.write_case(project)

    def analyze(self, document, *args):
        inputs = self.numbered("inputs")
        done = subprocess.run([TOOL, "analyze", document, "--simulation", "0", *args, "--inputs", inputs],
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, f"{args}: {done.stderr[-2000:]}")
        return json.loads(done.stdout), Snapshot(inputs), done.stdout

    def close(self, actual, expected, what):
        actual = np.array([number(v) for v in np.ravel(np.asarray(actual, dtype=object))], dtype=np.float64)
        expected = np.asarray(expected, dtype=np.float64).ravel()
        self.assertEqual(actual.shape, expected.shape, what)
        scale = np.max(np.abs(expected[np.isfinite(expected)]), initial=0)
        np.testing.assert_allclose(actual, expected, rtol=RELATIVE, atol=RELATIVE * scale * 1e-2, equal_nan=True,
                                   err_msg=what)

    # ---- one case, every analysis -------------------------------------------------

    def check(self, ions, case=ref.MAXWELL, T=1.0, kappa=3.0, mass=100.0, maps=True):
        document = self.document(ions, case, T, kappa, mass)
        data, s, _ = self.analyze(document, "--energy")
        c = ions.c
        weights = ref.ion_weights(case, T, kappa, c["launchEnergy"], c["elevation"], c["jacobian"], ions.step)
        self.close(s.weight, weights, "weights")
        self.check_energy(ions, data, weights, case, T, mass)
        if maps:
            for which in ("sensor", "x", "y", "z"):
                for code in (0, 1):
                    with self.subTest(map=which, code=code):
                        self.check_map(document, ions, weights, which, code)

    def check_energy(self, ions, data, weights, case, T, mass):
        c = ions.c
        # A record for every distribution but the uniform one, once a launch energy is a number.
        self.assertEqual(data["hasData"], case != ref.UNIFORM and ref.extremes(c["launchEnergy"]) is not None,
                         "energy plot")
        if not data["hasData"]:
            return
        expected = ref.energy_distribution(c["launchEnergy"], weights, c["impactSite"], ions.step)
        e = data["energy"]
        if expected is None:
            self.assertIsNone(e, "energy histogram without usable bins")
        else:
            self.assertIsNotNone(e, "energy histogram")
            self.close(e["x"], expected["x"], "energy bins")
            self.close(e["y"], expected["y"], "energy histogram")
            self.close(e["yRange"], expected["yRange"], "energy y range")
            self.assertEqual(sorted(e["yLost"].keys()), sorted(ref.SITE_NAMES[k] for k in expected["yLost"]))
            for site, series in expected["yLost"].items():
                self.close(e["yLost"][ref.SITE_NAMES[site]], series, ref.SITE_NAMES[site])
            self.assertEqual([a["text"] for a in e["annotations"]],
                             ref.ion_fate_lines(expected["y"], expected["yLost"]))
        sigma = ref.thermal_speed(T, mass)
        if not (np.isfinite(sigma) and sigma > 0):
            # No speed to measure the velocities by: the energies are shown alone.
            self.assertEqual(data["velocity"], [])
            if data["thermalSpeed"] is not None:
                self.close(data["thermalSpeed"], sigma, "thermal speed")
            return
        self.close(data["thermalSpeed"], sigma, "thermal speed")
        components = ref.velocity_distributions(c["xLaunchVelocity"], c["yLaunchVelocity"], c["zLaunchVelocity"],
                                                weights, sigma)
        self.assertEqual(len(data["velocity"]), 3)
        for name, v, want in zip("xyz", data["velocity"], components):
            self.assertIsNotNone(want, name)
            R, p, y = want
            self.close(v["xRange"], R, f"velocity {name} range")
            self.close(v["x"], p, f"velocity {name} bins")
            self.close(v["y"], y, f"velocity {name} histogram")

    def check_map(self, document, ions, weights, which, code):
        data, _, _ = self.analyze(document, "--beam", which, "--color-code", str(code))
        c = ions.c
        if which == "sensor":
            cells = ref.sensor_cells(c["xImpactPosition"], c["yImpactPosition"], c["zImpactPosition"],
                                     SENSOR["location"], SENSOR["radius"], MAP_BINS)
            counted = ions.hit()
        else:
            a, b = PLANES[which]
            cells = ref.plane_cells(c[a], c[b], PLANE_RANGE, MAP_BINS)
            counted = ~ions.missing[which]
        values = None if code == 0 else c["launchEnergy"]
        expected = ref.map_values(cells, counted, weights, values, MAP_BINS)
        self.assertEqual(data["cellsPerAxis"], MAP_BINS)
        actual = np.array([[number(v) for v in row] for row in data["cells"]], dtype=np.float64)
        self.close(actual, expected, f"{which} cells, code {code}")
        finite = expected[np.isfinite(expected)]
        if len(finite):
            # An image wherever the cells differ, under the energy code as well.
            self.assertEqual(data["image"] is not None, bool(finite.max() > finite.min()), f"{which}: image")
        if code == 1 and data["image"] is not None:
            # The energy colour bar spans the launch energies that are numbers.
            self.close(data["colorBar"]["range"], ref.extremes(c["launchEnergy"]), f"{which}: colour range")

    def check_temperature(self, ions, case=ref.MAXWELL, kappa=3.0, grid=((0.5, 10.0), 10), tof0=25.0):
        document = self.document(ions, case, 1.0, kappa, grid=grid, tof0=tof0)
        data, s, _ = self.analyze(document, "--temperature")
        c = ions.c
        st = s.settings
        self.assertEqual(f(st["timeOfFlightOf0eV"]), f(tof0))
        expected = ref.temperature_points(case, kappa, c["launchEnergy"], c["elevation"], c["jacobian"], ions.hit(),
                                          c["timeOfFlight"], tof0, st["tauRange"], st["tofBins"], grid[0], grid[1])
        points = data["points"]
        self.assertEqual([f(p["temperature"]) for p in points], [e[0] for e in expected], "temperatures")
        self.close([p["efficiencyPercent"] for p in points], [e[3] for e in expected], "efficiency")
        # A crossing interpolated onto a bin's edge may land a unit in the last place of
        # the flight time (near 25 µs) off it when the bins' weights are added in
        # another order: 10 ps on the width, and that share of the width on the resolution.
        width = np.array([number(p["width"]) for p in points], dtype=np.float64)
        want = np.array([e[1] for e in expected], dtype=np.float64)
        np.testing.assert_allclose(width, want, rtol=0, atol=1e-5, equal_nan=True, err_msg="width")
        resolution = np.array([number(p["massResolution"]) for p in points], dtype=np.float64)
        want_r = np.array([e[2] for e in expected], dtype=np.float64)
        with np.errstate(all="ignore"):
            slack = np.abs(want_r) * (1e-5 + 1e-5 / np.abs(want))
        self.assertTrue(np.all((np.abs(resolution - want_r) <= slack) | (resolution == want_r)
                               | (np.isnan(resolution) & np.isnan(want_r))),
                        f"resolution {resolution} against {want_r}")
        return expected

    # ---- the table ---------------------------------------------------------------

    def test_efficiency_and_resolution_over_the_temperature(self):
        def flights(n, seed, spread=0.3):
            ions = Ions(n, seed=seed)
            ions.c["timeOfFlight"] = f(np.random.default_rng(seed).normal(25, spread, n))
            return ions
        grids = [((0.5, 10.0), 10), ((0.0, 4.0), 8), ((-2.0, 2.0), 8), ((1e3, 1e30), 4), ((1e-6, 1e-5), 3),
                 ((0.5, 10.0), 1), ((0.5, 10.0), 0)]
        for grid in grids:
            with self.subTest(grid=grid):
                self.check_temperature(flights(300, 16), grid=grid)
        for case, kappa in ((ref.BEAM, 3.0), (ref.KAPPA, 3.0), (ref.KAPPA, 1.5), (ref.UNIFORM, 3.0)):
            with self.subTest(case=case, kappa=kappa):
                self.check_temperature(flights(300, 17), case, kappa)
        with self.subTest("no ion"):
            self.assertEqual(self.check_temperature(Ions(0)), [])
        ions = flights(40, 18)
        ions.c["impactSite"] = np.full(40, 4)
        with self.subTest("no ion on the sensor"):
            self.assertEqual(self.check_temperature(ions), [])
        ions.c["impactSite"][7] = 1
        with self.subTest("one ion on the sensor"):
            self.check_temperature(ions)
        ions = flights(60, 19)
        ions.c["timeOfFlight"] = np.full(60, f(25.01))
        with self.subTest("every flight in one bin"):
            self.check_temperature(ions)
        # Flights on the window's ends (0.9 and 1.1 of the reference time), just
        # inside and outside them, and a flight that is not a number.
        ions = flights(60, 20)
        w0, w1 = f(f(0.9) * f(25)), f(f(1.1) * f(25))
        ends = [w0, w1, np.nextafter(w0, f(0), dtype=f), np.nextafter(w1, f(99), dtype=f),
                np.nextafter(w0, f(99), dtype=f), np.nextafter(w1, f(0), dtype=f), f(np.nan)]
        ions.c["timeOfFlight"][:len(ends)] = ends
        ions.c["impactSite"][:len(ends)] = 1
        with self.subTest("flights on the window's ends"):
            self.check_temperature(ions)
        ions = flights(60, 21)
        ions.c["jacobian"][ions.hit().argmin()] = np.nan
        with self.subTest("a Jacobian that is not a number"):
            self.check_temperature(ions)
        with self.subTest("large"):
            self.check_temperature(flights(20000, 22, spread=0.1), ref.KAPPA, 2.5, ((0.1, 20.0), 12))


    def test_ordinary_ions_under_every_distribution(self):
        for case, T, kappa in ((ref.MAXWELL, 1.0, 3.0), (ref.MAXWELL, 2.5, 3.0), (ref.KAPPA, 1.0, 3.0),
                               (ref.KAPPA, 2.0, 2.0), (ref.BEAM, 1.0, 3.0), (ref.UNIFORM, 1.0, 3.0)):
            with self.subTest(case=case, T=T, kappa=kappa):
                self.check(Ions(300, seed=case + 10), case, T, kappa)

    def test_ions_at_zero_energy_and_polar_ions(self):
        # Energies below half a step (bin 0) and ions launched along the poles
        # (elevation ±1.5707963 exactly), which the beam weights by their bins.
        for case, kappa in ((ref.BEAM, 3.0), (ref.MAXWELL, 3.0), (ref.KAPPA, 2.0), (ref.UNIFORM, 3.0)):
            with self.subTest(case=case):
                ions = Ions(80, seed=23)
                ions.c["launchEnergy"][:20] = f(np.arange(20) % 5 * f(0.0625))
                ions.c["elevation"][::3] = np.where(np.arange(0, 80, 3) % 2, f(1.5707963), f(-1.5707963))
                ions.c["elevation"][1] = f(1.5707964)  # the launch directions' pole, not polar here
                self.check(ions, case, 2.0, kappa, maps=False)

    def test_no_ion_one_ion_and_all_in_one_bin(self):
        with self.subTest("no ion"):
            self.check(Ions(0))
        with self.subTest("one ion"):
            self.check(Ions(1, seed=3))
        one = Ions(1, seed=4)
        one.c["impactSite"] = np.array([1])
        with self.subTest("one ion on the sensor"):
            self.check(one)
        same = Ions(50, seed=5)
        same.c["launchEnergy"] = np.full(50, f(2.0))
        for plane, (a, b) in PLANES.items():
            same.c[a] = np.full(50, f(150.5))
            same.c[b] = np.full(50, f(7.25))
        same.c["yImpactPosition"] = np.full(50, f(100.0))
        same.c["zImpactPosition"] = np.full(50, f(-3.0))
        same.c["xLaunchVelocity"] = np.full(50, f(1.0))
        with self.subTest("one energy, one cell, one velocity"):
            self.check(same)

    def test_energies_on_the_bins_edges_and_between_the_grid_points(self):
        ions = Ions(64, seed=6, step=0.25)
        k = np.arange(64) % 16
        # Grid points, halves between them (which round away from zero), and a
        # quarter step off: each lands on an edge or inside a bin.
        ions.c["launchEnergy"] = f(f(1.0) + f(k * f(0.125)))
        self.check(ions)
        odd = Ions(40, seed=7, step=0.3)
        odd.c["launchEnergy"] = f(f(np.arange(40) % 10) * f(0.15) + f(0.3))
        self.check(odd, ref.KAPPA, 1.5, 2.5)

    def test_map_points_at_the_ends_of_the_ranges(self):
        x0, y0, x1, y1 = (f(v) for v in PLANE_RANGE)
        below = lambda v: np.nextafter(v, f(-np.inf), dtype=f)  # noqa: E731
        xs = [x0, x1, below(x1), below(x0), f(x0 - 5), f(x1 + 5), f(150), f(110), f(200), f(1e30), f(-1e30),
              f(np.inf), f(np.nan), f(3e38), f(x0 + f(10)), f(x0 + f(9.999999))]
        ys = [y0, y1, below(y1), below(y0), f(y0 - 5), f(y1 + 5), f(0), f(-90), f(90), f(0), f(0),
              f(0), f(0), f(0), f(y0 + f(10)), f(np.nextafter(f(0), f(-1)))]
        n = len(xs) * len(ys)
        ions = Ions(n, seed=8)
        X, Y = np.meshgrid(np.array(xs, dtype=f), np.array(ys, dtype=f))
        for plane, (a, b) in PLANES.items():
            ions.c[a] = X.ravel().astype(f)
            ions.c[b] = Y.ravel().astype(f)
        r = f(SENSOR["radius"])
        centre = f(SENSOR["location"][1])
        us = [f(-r), r, below(r), f(0), f(r * f(1.5)), f(np.nan), f(1e30), f(-np.inf), f(r / f(MAP_BINS) * f(2))]
        U, V = np.meshgrid(np.array(us, dtype=f), np.array(us, dtype=f))
        reps = -(-n // U.size)
        ions.c["yImpactPosition"] = f(np.tile(U.ravel(), reps)[:n] + centre)
        ions.c["zImpactPosition"] = f(np.tile(V.ravel(), reps)[:n])
        ions.c["impactSite"] = np.where(np.arange(n) % 5 == 0, 4, 1)
        ions.missing["y"][::7] = True  # ions that never crossed the y plane
        self.check(ions)

    def test_values_that_are_not_numbers(self):
        for column, where in (("launchEnergy", [3]), ("launchEnergy", [0]), ("xLaunchVelocity", [0, 9]),
                              ("yLaunchVelocity", [5]), ("jacobian", [2])):
            with self.subTest(column=column, where=where):
                ions = Ions(30, seed=9)
                values = np.array(ions.c[column], dtype=f)
                values[where] = np.nan
                ions.c[column] = values
                self.check(ions)

    def test_energy_steps_without_usable_bins(self):
        # A step of 0 or below, or so small that the bin count passes the 64-bit
        # integers: no energy histogram, and the velocities still shown.
        for step in (0.0, -0.25, 1e-30):
            with self.subTest(step=step):
                ions = Ions(30, seed=14)
                ions.step = step
                self.check(ions, maps=False)
        ions = Ions(10, seed=15)
        ions.c["launchEnergy"] = np.full(10, f(np.nan))
        with self.subTest("no launch energy a number"):
            self.check(ions, maps=False)

    def test_temperatures_kappas_and_masses_at_their_edges(self):
        cases = [(ref.MAXWELL, 0.0, 3.0, 100.0), (ref.MAXWELL, -1.0, 3.0, 100.0), (ref.MAXWELL, 1e-30, 3.0, 100.0),
                 (ref.MAXWELL, 1e30, 3.0, 100.0), (ref.BEAM, 0.0, 3.0, 100.0), (ref.BEAM, -2.0, 3.0, 100.0),
                 (ref.BEAM, 1e30, 3.0, 100.0), (ref.KAPPA, 1.0, 1.5, 100.0), (ref.KAPPA, 1.0, 1.0, 100.0),
                 (ref.KAPPA, 1.0, 1e6, 100.0), (ref.KAPPA, 0.0, 3.0, 100.0),
                 (ref.MAXWELL, 1.0, 3.0, 0.0), (ref.MAXWELL, 1.0, 3.0, 1e30), (ref.MAXWELL, 1.0, 3.0, -5.0)]
        for case, T, kappa, mass in cases:
            with self.subTest(case=case, T=T, kappa=kappa, mass=mass):
                self.check(Ions(40, seed=11), case, T, kappa, mass, maps=False)

    def test_a_large_random_simulation(self):
        ions = Ions(20000, seed=12, step=0.1)
        ions.c["launchEnergy"] = f(np.random.default_rng(13).integers(1, 200, ions.n) * f(0.1))
        self.check(ions, ref.KAPPA, 2.0, 4.0)


if __name__ == "__main__":
    unittest.main()
