"""Runs `corvelian-tool plot-gallery` as a reviewer would and checks what it
leaves: a PNG per figure and theme of the asked size, a one-page PDF of that
size in points with selectable text, and the contact sheet."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]
FIGURES = ["themes", "x-axes", "y-axes", "series", "titles", "colorbar-linear", "colorbar-log", "colortables",
           "map", "annotations", "markers", "symbols", "layouts"]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class PlotGallery(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp()
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        cls.run_result = subprocess.run([TOOL, "plot-gallery", cls.out, "--size", "400x300"], env=env,
                                        capture_output=True, text=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out)

    def test_every_figure_in_both_themes_and_as_a_page(self):
        self.assertEqual(self.run_result.returncode, 0, self.run_result.stderr)
        for name in FIGURES:
            for theme in ("black", "white"):
                self.assertEqual(png_size(os.path.join(self.out, f"{name}-{theme}.png")), (400, 300), name)
            self.assertTrue(os.path.exists(os.path.join(self.out, f"{name}.pdf")), name)
        width, height = png_size(os.path.join(self.out, "contact-sheet.png"))
        self.assertEqual(width, 4 * 320)
        self.assertGreater(height, 6 * 240)

    @unittest.skipUnless(shutil.which("pdfinfo"), "poppler-utils are not installed")
    def test_pages_have_the_views_size_and_selectable_text(self):
        self.assertEqual(self.run_result.returncode, 0, self.run_result.stderr)
        info = subprocess.run(["pdfinfo", os.path.join(self.out, "titles.pdf")], capture_output=True,
                              text=True, check=True).stdout
        self.assertIn("Pages:           1\n", info)
        self.assertIn("Page size:       400 x 300 pts", info)
        text = subprocess.run(["pdftotext", os.path.join(self.out, "titles.pdf"), "-"], capture_output=True,
                              text=True, check=True).stdout
        for expected in ("Line Shape", "Position (mm)", "Efficiency (%)", "Energy (eV)", "40", "0.4"):
            self.assertIn(expected, text)

    def test_a_bad_size_is_a_usage_error_and_writes_nothing(self):
        for size in ("0x300", "400", "400x", "x300", "40x30", "400x300x2", "9000x300"):
            out = os.path.join(self.out, "bad")
            result = subprocess.run([TOOL, "plot-gallery", out, "--size", size], capture_output=True, text=True)
            self.assertEqual(result.returncode, 2, size)
            self.assertIn("--size", result.stderr, size)
            self.assertFalse(os.path.exists(out), size)

    def test_an_unknown_option_is_not_taken_for_the_folder(self):
        cwd = tempfile.mkdtemp()
        try:
            for args in (["--help"], ["-o", "x"], [os.path.join(self.out, "opt"), "--sizes", "400x300"]):
                result = subprocess.run([TOOL, "plot-gallery", *args], cwd=cwd, capture_output=True, text=True)
                self.assertEqual(result.returncode, 2, args)
                self.assertEqual(os.listdir(cwd), [], args)
                self.assertFalse(os.path.exists(os.path.join(self.out, "opt")), args)
        finally:
            shutil.rmtree(cwd)


if __name__ == "__main__":
    unittest.main()
