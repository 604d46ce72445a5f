"""Runs `corvelian-tool fly2-sample` as a new user would and imports what it
writes with the import's default values: the recording holds exactly the ions
asked for, its flights are the analytic ones, and bad arguments are refused."""

import json
import math
import os
import shutil
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]
SPEED_PER_ROOT_ENERGY = 13.891388  # mm/µs of 1 eV and 1 u


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


class Fly2Sample(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_the_sample_imports_with_the_default_values(self):
        recording = os.path.join(self.dir, "sample.dat")
        # More than one energy's worth (1368 ions), cut inside the third energy.
        result = run("fly2-sample", recording, "--ions", "3000")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(recording) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[1], "Number of Ions to Fly = 3000")
        records = [[float(x) for x in line.split(",")] for line in lines[3:]]
        ids = sorted({int(r[0]) for r in records})
        self.assertEqual(ids, list(range(1, 3001)))
        # Every ion starts, crosses x = 150 mm and hits the plane x = 300 mm.
        self.assertEqual(len(records), 3 * 3000)
        crossings = [r for r in records if r[1] == 1024]
        self.assertTrue(all(abs(r[5] - 150) < 1e-3 for r in crossings))
        ends = [r for r in records if r[1] == 4]
        self.assertTrue(all(abs(r[5] - 300) < 1e-3 for r in ends))
        # Energy gained on the way: 2500 eV.
        starts = {int(r[0]): r[13] for r in records if r[1] == 1}
        for r in ends:
            self.assertAlmostEqual(r[13], starts[int(r[0])] + 2500, delta=1e-3 * 2500)
        hits = sum(1 for r in ends if math.hypot(r[6], r[7]) <= 15)
        self.assertIn(f"wrote 3000 ions ({hits} on the sensor)", result.stdout)

        document = os.path.join(self.dir, "sample.qnf")
        result = run("import-fly2", recording, document, "--mass", "100", "--acceleration-voltage", "2500",
                     "--energy-step", "0.2", "--azimuth-step", "5", "--elevation-step", "5",
                     "--sensor-from-simulation", "--target-from-simulation")
        self.assertEqual(result.returncode, 0, result.stderr)
        # The log shares standard output; the summary is its last line.
        simulation = json.loads(result.stdout.strip().splitlines()[-1])["simulations"][0]
        self.assertEqual(simulation["ions"], 3000)
        self.assertEqual(simulation["hittingSensor"], hits)
        acceleration = SPEED_PER_ROOT_ENERGY ** 2 * 2500 / (2 * 100 * 300)
        self.assertAlmostEqual(simulation["timeOfFlightOf0eV"], math.sqrt(2 * 300 / acceleration), delta=1e-4)

    def test_a_single_ion_is_the_zero_energy_flight(self):
        recording = os.path.join(self.dir, "one.dat")
        result = run("fly2-sample", recording, "--ions", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(recording) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[1], "Number of Ions to Fly = 1")
        self.assertEqual(len(lines), 3 + 3)

    def test_bad_arguments_are_refused_and_write_nothing(self):
        out = os.path.join(self.dir, "bad.dat")
        cases = [
            ([], "expected OUT.dat"),
            ([out, "--ions"], "--ions needs a count"),
            ([out, "--ions", "0"], "--ions needs a count from 1"),
            ([out, "--ions", "-5"], "--ions needs a count from 1"),
            ([out, "--ions", "12x"], "--ions needs a count from 1"),
            ([out, "--ions", "10000001"], "--ions needs a count from 1 to 10000000"),
            ([out, out], "unexpected argument"),
            ([out, "--mass", "3"], "unexpected argument '--mass'"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run("fly2-sample", *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_an_unwritable_path_is_an_error(self):
        path = os.path.join(self.dir, "missing", "sample.dat")
        result = run("fly2-sample", path, "--ions", "10")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('The file "%s" cannot be written: No such file or directory' % path, result.stderr)


if __name__ == "__main__":
    unittest.main()
