"""The analyze command's standard output is its JSON alone, also when the
libraries report a problem on the way: a simulation with a single ion on the
sensor has too few velocity bins for the Gaussian fits of the energy
distribution, and the numerical library's report of the failed fits goes to
standard error, not into the JSON."""

import json
import os
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]

# Two flights: one that hits the sensor plane x = 300 mm and one of zero energy
# that never gets there.
RECORDING = """Fly2 recording of one ion on the sensor
Number of Ions to Fly = 2
"Ion N","Events","TOF","Mass","Charge","X","Y","Z","Azm","Elv","Vx","Vy","Vz","KE"
1,1,0,100,1,0,0,0,0,90,0,0,0,0
1,4,10,100,1,300,0,0,0,90,0,0,0,0
2,1,0,100,1,0,0,0,0,90,1.389139,0,0,1
2,4,9.8,100,1,300,0,0,0,90,1.389139,0,0,1
"""


def tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


class AnalyzeOutput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        recording = os.path.join(cls.folder.name, "one.dat")
        with open(recording, "w") as file:
            file.write(RECORDING)
        cls.document = os.path.join(cls.folder.name, "one.qnf")
        done = tool("import-fly2", recording, cls.document, "--mass", "100", "--energy-step", "0.25",
                    "--sensor-from-simulation", "--target-from-simulation")
        if done.returncode != 0:
            raise AssertionError(done.stderr[-2000:])

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_standard_output_holds_the_json_alone(self):
        for analysis in (["--energy"], ["--massline"], ["--temperature"], ["--beam", "x"], ["--beam", "sensor"]):
            with self.subTest(analysis=analysis):
                done = tool("analyze", self.document, "--simulation", "0", *analysis)
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                result = json.loads(done.stdout)
                self.assertTrue(result["hasData"])

    def test_failed_fits_are_reported_on_standard_error_and_leave_no_fit(self):
        done = tool("analyze", self.document, "--simulation", "0", "--energy")
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        self.assertIn("gaussFit(): MPFit failed", done.stderr)
        result = json.loads(done.stdout)
        self.assertEqual(len(result["velocity"]), 3)
        for component in result["velocity"]:
            self.assertIsNone(component["fit"])
            self.assertEqual(component["xFit"], [])
            self.assertEqual(component["annotations"], [])
        # The one ion on the sensor is all of the weight that is counted.
        texts = [a["text"] for a in result["energy"]["annotations"]]
        self.assertEqual(texts, ["Total Ion Loss: 0.0%", "Ion Sensor: 100.0%"])


if __name__ == "__main__":
    unittest.main()
