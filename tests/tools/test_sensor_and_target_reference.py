"""Which ions hit the ion sensor, the zero-energy time of flight, and the
launch directions, Jacobians and weights against a turned target, written again
in Python from the definitions and compared with `corvelian-tool analyze-ions`
over a table of sensor and target discs.

The discs are put into the analysis fixture's project record (read with
`corvelian-tool plist-json`, written back with the `plist_from_json` helper);
the ions' end points, end velocities and launch velocities are read from the
fixture's recording."""

import copy
import csv
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from analysis_reference import read_project, real32, round_half_away, write_document  # noqa: E402

TOOL = os.environ["CORVELIAN_TOOL"]
FIXTURES = os.path.join(os.environ["CORVELIAN_FIXTURES_DIR"], "analysis")

f = np.float32
COS10, SIN10 = math.cos(math.radians(10)), math.sin(math.radians(10))


def recording():
    """Per ion, in id order: launch energy and velocity, and the time, position and velocity of its end."""
    with open(os.path.join(FIXTURES, "recording.dat")) as file:
        rows = list(csv.reader(file.read().splitlines()[3:]))
    start, end = {}, {}
    for row in rows:
        ion, event, values = int(row[0]), int(row[1]), [float(v) for v in row[2:]]
        if event == 1:
            start.setdefault(ion, values)
        elif event == 4:
            end[ion] = values
    ids = sorted(end)
    column = lambda table, a, b: np.array([table[i][a:b] for i in ids], dtype=f)
    return dict(energy=column(start, 11, 12)[:, 0], launch=column(start, 8, 11), time=column(end, 0, 1)[:, 0],
                position=column(end, 3, 6), velocity=column(end, 8, 11))


def hits(location, direction, radius, p, v):
    """The ion moves toward the disc's front, ends within 0.15 mm of its plane
    (along its velocity) and crosses the plane within the radius."""
    L, n = np.array(location, dtype=f), np.array(direction, dtype=f)
    d = np.sum(f(v * n), axis=1, dtype=f)
    with np.errstate(all="ignore"):
        t = f(np.sum(f(f(L - p) * n), axis=1, dtype=f) / d)
    tv = f(t[:, None] * v)
    q = f(p + tv)
    return (d < 0) & (np.sum(f(tv * tv), axis=1, dtype=f) <= f(0.0225)) & \
        (np.sum(f(f(q - L) ** 2), axis=1, dtype=f) <= f(f(radius) * f(radius)))


def into_frame(direction, v):
    """The rotation about an axis in the y-z plane that takes the direction onto
    +x (facing -x: half a turn about y)."""
    d = np.array(direction, dtype=np.float64)
    if tuple(direction) == (1, 0, 0):
        return v
    if tuple(direction) == (-1, 0, 0):
        return v * np.array([-1, 1, -1])
    u = np.array([0, -d[2], d[1]]) / math.hypot(d[1], d[2])
    K = np.array([[0, -u[2], u[1]], [u[2], 0, -u[0]], [-u[1], u[0], 0]])
    theta = -math.acos(float(f(d[0])))  # turned back by the angle between them
    R = np.eye(3) + math.sin(theta) * K + (1 - math.cos(theta)) * K @ K
    assert np.allclose(R @ d, [1, 0, 0], atol=1e-6)
    return v @ R.T


def maxwell_sum(ions, direction, temperature=1.0, energy_step=0.25, elevation_step=5.0, azimuth_step=90.0):
    """Elevations in tenths of a degree against the target, the Jacobians of the
    grid's cells and the Maxwell-Boltzmann weights, summed."""
    E = ions["energy"]
    w = into_frame(direction, ions["launch"].astype(np.float64)).astype(f)
    speed = np.sqrt(np.sum(f(ions["launch"] ** 2), axis=1, dtype=f))
    with np.errstate(all="ignore"):
        tenths = round_half_away(f(f(f(f(1.5707963) - np.arccos(np.clip(f(w[:, 0] / speed), -1, 1))) *
                                       f(57.295784)) * f(10)))
    elevation = np.where(tenths == 1800, f(-3.1415925), f(f(tenths.astype(f) / f(10)) * f(0.017453292)))
    elevation = np.where(E == 0, f(1.5707964), elevation)
    dT, dP = f(f(elevation_step) * f(0.017453292)), f(f(azimuth_step) * f(0.017453292))
    cap = f(f(f(np.sin(f(dT * f(0.25))) ** 2) * f(4)) * f(3.1415925))
    cell = f(f(dP * f(2)) * f(np.sin(f(f(1.5707963) - elevation)) * np.sin(f(dT * f(0.5)))))
    polar = np.abs(round_half_away(f(elevation * f(57.295784)))) == 90
    jacobian = np.where(E > 0, f(np.where(polar, cap, cell) / f(12.56637)), f(1))
    with np.errstate(all="ignore"):
        x = f(f(round_half_away(f(E / f(energy_step))).astype(f) * f(energy_step)) / f(temperature))
        shape = f(np.sqrt(x) * np.exp(f(-1.5) * x))
    return float(np.sum(f(shape * jacobian), dtype=np.float64))


class SensorAndTargetReference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.project = read_project(TOOL, os.path.join(FIXTURES, "analysis.qnf"))
        cls.ions = recording()
        cls.made = 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def analyze_ions(self, key, disc):
        project = copy.deepcopy(self.project)
        project[key].update(disc)
        type(self).made += 1
        document = write_document(project, os.path.join(self.folder, "case%d" % self.made))
        done = subprocess.run([TOOL, "analyze-ions", document], capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        return json.loads(done.stdout)["simulations"][0]

    def test_hits_and_the_zero_energy_time_over_sensor_discs(self):
        ions = self.ions
        cases = [
            # location, direction, radius
            ((300, 99.5, 0), (-1, 0, 0), 15), ((300, 99.5, 0), (-1, 0, 0), 5), ((300, 99.5, 0), (-1, 0, 0), 0),
            ((300, 99.5, 0), (-1, 0, 0), 1e6), ((300, 80, 0), (-1, 0, 0), 15),
            # End points 0.1 mm and 0.14 mm from the plane hit it, 0.2 mm do not.
            ((300.1, 99.5, 0), (-1, 0, 0), 15), ((299.86, 99.5, 0), (-1, 0, 0), 15), ((300.2, 99.5, 0), (-1, 0, 0), 15),
            # A turned sensor, and one facing away from the ions.
            ((300, 99.5, 0), (-COS10, SIN10, 0), 15), ((300, 99.5, 0), (1, 0, 0), 15),
        ]
        for location, direction, radius in cases:
            with self.subTest(location=location, direction=direction, radius=radius):
                result = self.analyze_ions("ionSensor", {"location": [real32(c) for c in location],
                                                         "direction": [real32(c) for c in direction],
                                                         "radius": real32(radius)})
                hit = hits(location, direction, radius, ions["position"], ions["velocity"])
                self.assertEqual(result["sensorHits"], int(np.count_nonzero(hit)))
                first = np.flatnonzero(hit)
                t0 = ions["time"][first[np.argmin(ions["energy"][first])]] if len(first) else 0
                self.assertEqual(f(result["tof0eV"]), f(t0))

    def test_weights_of_launch_directions_against_turned_targets(self):
        for direction in ((1, 0, 0), (0, 0, 1), (0, 1, 0), (0, -1, 0), (0, 0, -1), (COS10, SIN10, 0),
                          (COS10, 0, SIN10), (0.48, 0.6, 0.64), (-1, 0, 0)):
            with self.subTest(direction=direction):
                result = self.analyze_ions("target", {"direction": [real32(c) for c in direction]})
                self.assertIsNone(result["directionError"])
                self.assertAlmostEqual(result["sumOfWeights"] / maxwell_sum(self.ions, direction), 1, delta=1e-6)


if __name__ == "__main__":
    unittest.main()
