"""`corvelian-tool axis-titles` draws its sheet of titles offscreen and reports a
file it cannot write."""

import os
import struct
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]


class AxisTitlesTool(unittest.TestCase):
    def run_tool(self, *args):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        return subprocess.run([TOOL, "axis-titles", *args], env=env, capture_output=True, text=True)

    def test_writes_a_sheet_with_titles_on_it(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "titles.png")
            result = self.run_tool(out)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out, "rb") as f:
                data = f.read()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        width, height = struct.unpack(">II", data[16:24])
        # Two sizes flat and turned, six titles each: wider than tall, and far from a blank stub.
        self.assertGreater(width, 600)
        self.assertGreater(height, 200)
        self.assertGreater(len(data), 10000)

    def test_an_unwritable_file_is_an_error(self):
        result = self.run_tool("/nonexistent-folder/titles.png")
        self.assertEqual(result.returncode, 1)
        self.assertIn('The file "/nonexistent-folder/titles.png" cannot be written: No such file or directory',
                      result.stderr)

    def test_needs_exactly_one_path(self):
        self.assertEqual(self.run_tool().returncode, 2)
        self.assertEqual(self.run_tool("a.png", "b.png").returncode, 2)


if __name__ == "__main__":
    unittest.main()
