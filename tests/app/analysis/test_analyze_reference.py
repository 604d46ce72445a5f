"""Recomputes `corvelian-tool analyze` with numpy from the snapshot it writes
(--inputs) on the analysis fixture: the mass line with its crossings and
resolutions, the temperature series, the energy histogram with its site series
and the ion-beam map cells, each step written anew in single precision after
the definitions (not after the C++ code). The flight times also agree with the
analytic flights the fixture's recording was generated from."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

TOOL = os.environ["CORVELIAN_TOOL"]
FIXTURES = os.path.join(os.environ["CORVELIAN_FIXTURES_DIR"], "analysis")
DOCUMENT = os.path.join(FIXTURES, "analysis.qnf")
sys.path.insert(0, FIXTURES)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import generate_recording  # noqa: E402
from analysis_reference import Snapshot, bin_of, locate, ordered_sum, positions, round_half_away, sums  # noqa: E402

f = np.float32
RELATIVE = 1e-5


def run(*args, inputs=None):
    command = [TOOL, "analyze", DOCUMENT, "--simulation", "0", *args]
    if inputs:
        command += ["--inputs", inputs]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"{command} failed: {done.stderr[-2000:]}")
    return json.loads(done.stdout), done.stderr


def crossing(y, k, p, level):
    n = len(y)
    left, right = p[0], p[n - 1]
    a = locate(y[:k], level)
    if a >= 0:
        left = p[a]
        if level >= y[a] and y[a + 1] >= level:
            left = f(p[a] + f(f(level - y[a]) / f(f(y[a + 1] - y[a]) / f(p[a + 1] - p[a]))))
    b = locate(y[k:], level)
    if b >= 0:
        b += k
        right = p[b]
        if b < n - 1 and y[b] >= level and level >= y[b + 1]:
            right = f(p[b] + f(f(level - y[b]) / f(f(y[b + 1] - y[b]) / f(p[b + 1] - p[b]))))
    return left, right


def reference_time(s):
    tof0, peak = f(s["timeOfFlightOf0eV"]), f(s["timeAtPeak"])
    return peak if abs(f(tof0 - peak)) < f(0.01) else tof0


def window(s):
    t0 = reference_time(s)
    return f(f(s["tauRange"][0]) * t0), f(f(s["tauRange"][1]) * t0)


def maxwell_weights(energy, jacobian, temperature, step):
    k = f(round_half_away(f(energy / f(step))))
    x = f(f(k * f(step)) / f(temperature))
    return f(f(np.sqrt(x) * np.exp(f(-1.5) * x)) * jacobian)


class AnalyzeReference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.line, _ = run("--massline", inputs=cls.folder)
        cls.s = Snapshot(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def assertClose(self, actual, expected, relative=RELATIVE, what=""):
        actual = np.asarray(actual, dtype=np.float64)
        expected = np.asarray(expected, dtype=np.float64)
        self.assertEqual(actual.shape, expected.shape, what)
        np.testing.assert_allclose(actual, expected, rtol=relative, atol=0, err_msg=what)

    def test_flight_times_and_hits_are_the_analytic_flights(self):
        flights = {ion["id"]: ion for ion in generate_recording.flights()}
        s = self.s
        self.assertEqual(len(s.id), len(flights))
        analytic = np.array([flights[int(i)]["time"] for i in s.id])
        hits = np.array([flights[int(i)]["hits"] for i in s.id])
        self.assertClose(s.tof, analytic, 1e-5, "flight times")
        np.testing.assert_array_equal(s.hit != 0, hits)
        self.assertClose(s.settings["timeOfFlightOf0eV"], generate_recording.zero_energy_time(), 1e-5)
        # The line has weight exactly in the bins that hold the analytic time of a hitting ion of weight.
        p = np.array(self.line["x"], dtype=f)
        carried = hits & (s.weight > 0)
        expected = np.zeros(len(p), dtype=bool)
        bins = bin_of(analytic[carried].astype(f), p)
        expected[bins[bins < len(p)]] = True
        np.testing.assert_array_equal(np.array(self.line["y"]) > 0, expected)

    def test_mass_line_crossings_and_resolutions(self):
        s, line = self.s, self.line
        self.assertEqual(s.settings["filter"], "None")
        w0, w1 = window(s.settings)
        self.assertClose(line["window"], [w0, w1])
        count = s.settings["tofBins"]
        p = positions(w0, w1, count)
        self.assertClose(line["x"], p)
        hit = s.hit != 0
        raw = sums(np.where(hit, bin_of(s.tof, p), count), s.weight, count)
        y = f(raw / ordered_sum(raw))
        self.assertClose(line["y"], y, what="line")
        k = int(np.argmax(y))
        M = y[k]
        self.assertClose(line["timeAtPeak"], p[k])
        for name, share in (("timeAt10Percent", 0.1), ("timeAt50Percent", 0.5), ("timeAt90Percent", 0.9)):
            self.assertClose(line[name], crossing(y, k, p, f(f(share) * M)), what=name)
        left, right = crossing(y, k, p, f(f(0.5) * M))
        tof0 = f(s.settings["timeOfFlightOf0eV"])
        self.assertClose(line["timeResolution"], tof0 / f(right - left))
        self.assertClose(line["massResolution"], tof0 / f(f(2) * f(right - left)))
        self.assertClose(line["yRange"], [0, f(f(1.1) * M)])
        self.assertEqual(len(line["markers"]), 19)
        self.assertEqual(line["annotations"][0]["text"],
                         "m/\u0394m50%% = %d   \u0394t50%% = %dns" % (
                             round_half_away(tof0 / f(f(right - left) * f(2))), round_half_away(f(right - left) * f(1000))))

    def test_colour_series_of_the_energies(self):
        line, _ = run("--massline", "--color-code", "1")
        s = self.s
        w0, w1 = window(s.settings)
        count = s.settings["tofBins"]
        p = positions(w0, w1, count)
        time_bin = np.where(s.hit != 0, bin_of(s.tof, p), count)
        lo, hi = f(np.min(s.energy)), f(np.max(s.energy))
        colour_bin = bin_of(s.energy, positions(lo, hi, 65))
        series = np.array(line["yBinned"], dtype=np.float64)
        self.assertEqual(series.shape, (65, count))
        y = np.array(line["y"], dtype=f)
        for i in range(count):
            c = np.bincount(colour_bin[(time_bin == i) & (colour_bin < 65)], minlength=65)[:65].astype(f)
            expected = np.zeros(65) if c.sum() == 0 else y[i] * np.cumsum(c / f(c.sum()), dtype=f)
            self.assertClose(series[:, i], expected, 1e-5, f"colour bin of time bin {i}")
        self.assertEqual(line["colorBar"]["range"], [float(lo), float(hi)])

    def test_temperature_series(self):
        data, _ = run("--temperature")
        s = self.s.settings
        self.assertEqual(s["distribution"]["case"], 2)  # Maxwell-Boltzmann
        e0, e1 = f(s["energyRange"][0]), f(s["energyRange"][1])
        step = f(f(e1 - e0) / f(s["energyBins"]))
        w0, w1 = window(s)
        count = s["tofBins"]
        p = positions(w0, w1, count)
        hit = self.s.hit != 0
        bins = np.where(hit, bin_of(self.s.tof, p), count)
        expected = []
        for i in range(s["energyBins"]):
            T = f(f(f(i) * step) + e0)
            w = maxwell_weights(self.s.energy, self.s.jacobian, T, step)
            total, on_sensor = ordered_sum(w), ordered_sum(w[hit])
            y = sums(bins, w, count)
            k = int(np.argmax(y))
            if not y[k] > 0:
                continue
            left, right = crossing(y, k, p, f(y[k] * f(0.5)))
            width = f(right - left)
            lost = f(f(total - on_sensor) / total)
            expected.append((T, width, f(p[k] / f(f(2) * width)), f(f(f(1) - lost) * f(100))))
        points = data["points"]
        self.assertEqual(len(points), len(expected))
        for point, (T, width, resolution, efficiency) in zip(points, expected):
            self.assertEqual(f(point["temperature"]), T)
            self.assertClose(point["width"], width, what=f"width at {T}")
            self.assertClose(point["massResolution"], resolution, what=f"resolution at {T}")
            self.assertClose(point["efficiencyPercent"], efficiency, what=f"efficiency at {T}")
        resolutions = np.array([r for _, _, r, _ in expected])
        span = f(resolutions.max() - resolutions.min())
        self.assertClose(data["massResolutionRange"],
                         [f(resolutions.min() - span / f(10)), f(resolutions.max() + span / f(10))])
        self.assertEqual(data["leftLabels"], ["0.0%", "20.0%", "40.0%", "60.0%", "80.0%", "100.0%"])
        self.assertEqual(len(data["log"]), len(points))
        self.assertTrue(data["log"][0].startswith("energy: 0.5eV width: "))

    def test_energy_histogram_and_sites(self):
        data, _ = run("--energy")
        e = data["energy"]
        energy, weight = self.s.energy, self.s.weight
        step = f(self.s.settings["energyStep"])
        r0 = f(np.min(energy) - f(step / f(2)))
        r1 = f(np.max(energy) + f(step / f(2)))
        n = int(round_half_away(f(f(r1 - r0) / step)))
        p = positions(r0, r1, n + 1)
        bins = bin_of(energy, p)
        self.assertClose(e["x"], f(p + f(step / f(2))), 1e-6)
        self.assertClose(e["y"], sums(bins, weight, n + 1), 1e-6, "energy histogram")
        names = {0: "Unidentified", 1: "Ion Sensor", 2: "Ion Sensor Plane", 3: "Target", 4: "Wall", 5: "Grid",
                 6: "Stopped by Simulation"}
        sites = sorted(set(int(c) for c in self.s.site))
        self.assertEqual(list(e["yLost"].keys()), [names[c] for c in sites])
        for c in sites:
            mine = self.s.site == c
            self.assertClose(e["yLost"][names[c]], sums(np.where(mine, bins, n + 1), weight, n + 1), 1e-6, names[c])
        y = sums(bins, weight, n + 1)
        total = ordered_sum(y)
        loss = f(f(ordered_sum(f(y - np.array(e["yLost"]["Ion Sensor"], dtype=f))) / total) * f(100))
        self.assertEqual(e["annotations"][0]["text"], "Total Ion Loss: %.1f%%" % loss)
        theta, mass = f(self.s.settings["distribution"]["temperature"]), f(self.s.settings["mass"])
        sigma = f(np.sqrt(f(f(f(theta * f(0.6666667)) * f(1.6021766e-19)) / f(mass * f(1.660539e-27)))) * f(0.001))
        self.assertClose(data["thermalSpeed"], sigma, 1e-6)
        for component, values in zip("xyz", (self.s.velocity_x, self.s.velocity_y, self.s.velocity_z)):
            v = data["velocity"]["xyz".index(component)]
            xi = f(values / sigma)
            self.assertClose(v["xRange"], [xi.min(), xi.max()], 1e-6)
            q = positions(f(xi.min()), f(xi.max()), 52)
            self.assertClose(v["y"], sums(bin_of(xi, q), weight, 52), 1e-6, f"velocity {component}")

    def map_cells(self, which, code):
        data, listing = run("--beam", which, "--color-code", str(code))
        s = self.s
        n = s.settings["mapBins"]
        if which == "sensor":
            disc = s.settings["ionSensor"]
            qx, qy, qz, qw = (np.float64(c) for c in disc["quaternion"])
            # The disc's frame: the point turned by the conjugate rotation of its quaternion.
            px, py, pz = (s.impact_x.astype(np.float64), s.impact_y.astype(np.float64), s.impact_z.astype(np.float64))
            tx, ty, tz = 2 * (qy * pz - qz * py), 2 * (qz * px - qx * pz), 2 * (qx * py - qy * px)
            ry = py - qw * ty + (qz * tx - qx * tz)
            rz = pz - qw * tz + (qx * ty - qy * tx)
            centre = disc["locationInDiscCoordinates"]
            u, v = f(ry.astype(f) - f(centre[1])), f(rz.astype(f) - f(centre[2]))
            r, nn = f(disc["radius"]), f(n)
            i = np.floor(f(f(f(u / r) + f(1)) * f(0.5)) * nn)
            j = np.floor(f(f(f(v / r) + f(1)) * f(0.5)) * nn)
            counted = (s.hit != 0) & np.isfinite(s.impact_x)
        else:
            a, b = getattr(s, which + "plane_x"), getattr(s, which + "plane_y")
            x0, y0, x1, y1 = (f(c) for c in s.settings[which + "CrossingRange"])
            i = np.floor(f(f(f(a - x0) / f(x1 - x0)) * f(n)))
            j = np.floor(f(f(f(b - y0) / f(y1 - y0)) * f(n)))
            counted = np.isfinite(a)
        inside = counted & (i >= 0) & (j >= 0) & (i < n) & (j < n)
        index = np.where(inside, j * n + i, n * n).astype(np.int64)
        weight_sum = sums(index, s.weight, n * n)
        if code == 0:
            expected = weight_sum
        else:
            wv = sums(index, f(s.energy * s.weight), n * n)
            with np.errstate(invalid="ignore", divide="ignore"):
                expected = np.where(weight_sum == 0, np.nan, f(wv / weight_sum))
        actual = np.array([[np.nan if c is None else c for c in row] for row in data["cells"]]).reshape(-1)
        np.testing.assert_array_equal(np.isnan(actual), np.isnan(expected), f"{which}: cells with a value")
        keep = ~np.isnan(expected)
        self.assertClose(actual[keep], expected[keep], 1e-6, f"{which} cells")
        self.assertGreater(int(np.count_nonzero(inside)), 5, which)
        return data, listing, counted, i, j

    def test_ion_beam_maps(self):
        for which in ("sensor", "x", "y", "z"):
            for code in (0, 1):
                with self.subTest(map=which, code=code):
                    data, listing, counted, i, j = self.map_cells(which, code)
                    self.assertEqual(data["image"] is not None, True)
        data, listing, counted, i, j = self.map_cells("x", 0)
        self.assertEqual(data["title"], "Ion Beam crossing x = 150.0mm")
        lines = [line for line in listing.splitlines() if " -> " in line]
        self.assertEqual(len(lines), int(np.count_nonzero(counted)))
        first = np.flatnonzero(counted)[0]
        point, cell = (json.loads(part) for part in lines[0].split(" -> "))
        self.assertEqual([f(c) for c in point], [self.s.xplane_x[first], self.s.xplane_y[first]])
        self.assertEqual(lines[0].split(" -> ")[0], "[%s, %s]" % (str(self.s.xplane_x[first]), str(self.s.xplane_y[first])))
        self.assertEqual(cell, [max(0, int(i[first])), max(0, int(j[first]))])


class AnalyzeInputsAndErrors(unittest.TestCase):
    def tool(self, *args):
        return subprocess.run([TOOL, "analyze", *args], capture_output=True, text=True, timeout=60)

    def test_usage_errors(self):
        for args in ([DOCUMENT, "--massline"], [DOCUMENT, "--simulation", "0"],
                     [DOCUMENT, "--simulation", "0", "--massline", "--energy"],
                     [DOCUMENT, "--simulation", "0", "--massline", "--color-code", "8"],
                     [DOCUMENT, "--simulation", "0", "--massline", "--theme", "-1"],
                     [DOCUMENT, "--simulation", "0", "--beam", "w"], ["--simulation", "0", "--energy"]):
            with self.subTest(args=args):
                done = self.tool(*args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stdout, "")

    def test_unknown_simulations_and_damaged_documents_fail_clearly(self):
        for which in ("1", "-1", "00000000-0000-0000-0000-000000000001", "x"):
            done = self.tool(DOCUMENT, "--simulation", which, "--energy")
            self.assertEqual(done.returncode, 1, which)
            self.assertIn("no simulation", done.stderr)
        with tempfile.TemporaryDirectory() as folder:
            with open(DOCUMENT, "rb") as source:
                whole = source.read()
            for name, data in (("half", whole[: len(whole) // 2]), ("empty", b""),
                               ("flipped", whole[:4000] + bytes(b ^ 0xFF for b in whole[4000:4100]) + whole[4100:])):
                path = os.path.join(folder, name + ".qnf")
                with open(path, "wb") as out:
                    out.write(data)
                done = self.tool(path, "--simulation", "0", "--massline")
                self.assertIn(done.returncode, (0, 1), name)
                if done.returncode == 1:
                    self.assertTrue(done.stderr.strip(), name)
            done = self.tool(os.path.join(folder, "missing.qnf"), "--simulation", "0", "--massline")
            self.assertEqual(done.returncode, 1)

    def test_themes_and_the_pdf_flag(self):
        for args, theme in ((["--theme", "2"], 2), (["--theme", "2", "--pdf"], 1), ([], 0)):
            data, _ = run("--energy", *args)
            self.assertEqual(data["theme"], theme, args)


if __name__ == "__main__":
    unittest.main()
