"""The built-in IDL colour tables, as `corvelian-tool colortables` writes them,
against the tables as IDL publishes them (red, green and blue as fractions of
1, read in place beside the project and never copied into it): every row of
every table, after scaling to 8 bits."""

import glob
import os
import re
import subprocess
import tempfile
import unittest

import numpy as np

TOOL = os.environ["CORVELIAN_TOOL"]


def published_folder():
    folder = os.path.dirname(os.path.abspath(__file__))
    while True:
        candidate = os.path.join(folder, "shared", "data", "idl-tables")
        if os.path.isfile(os.path.join(candidate, "README.md")):
            return candidate
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


class IdlTables(unittest.TestCase):
    def test_every_row_of_the_published_tables(self):
        published = published_folder()
        if published is None:
            self.skipTest("the published IDL tables (shared/data/idl-tables) are not here")
        with tempfile.TemporaryDirectory() as out:
            done = subprocess.run([TOOL, "colortables", out], capture_output=True, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr[-2000:])
            paths = sorted(glob.glob(os.path.join(published, "*.dat")))
            self.assertEqual(len(paths), 11)
            for path in paths:
                number = int(re.match(r"(\d+)_", os.path.basename(path)).group(1))
                with self.subTest(table=number):
                    expected = np.rint(np.loadtxt(path, delimiter=",") * 255).astype(int)
                    ours = np.loadtxt(os.path.join(out, "IDL-%d.csv" % number), delimiter=",").astype(int)
                    self.assertEqual(ours.shape, (256, 3))
                    differing = np.flatnonzero(np.any(ours != expected, axis=1))
                    self.assertEqual(differing.tolist(), [], "rows that differ")


if __name__ == "__main__":
    unittest.main()
