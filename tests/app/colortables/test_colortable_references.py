"""Checks `corvelian-tool colortables` output against independent references:
the ColorBrewer schemes as Debian's r-cran-rcolorbrewer gives them, and the GMT
palette files of Debian's gmt-common where they are the same tables."""

import colorsys
import glob
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]

FAMILIES = {
    "IDL": [0, 1, 2, 10, 11, 12, 13, 33, 38, 47, 48],
    "gmt": [7, 8, 10, 12, 13, 14, 21],
    "brewer": [17, 21, 30],
    "kwna": [11],
    "qvt": [16],
}

NAMED = {"black": (0, 0, 0), "white": (255, 255, 255), "red": (255, 0, 0), "yellow": (255, 255, 0),
         "blue": (0, 0, 255), "magenta": (255, 0, 255)}


def parse_color(text):
    return NAMED[text] if text in NAMED else tuple(int(v) for v in text.split("/"))


def read_cpt(name):
    """The (z_low, colour_low, z_high, colour_high) segments of a GMT palette file."""
    paths = glob.glob(f"/usr/share/gmt*/cpt/**/{name}.cpt", recursive=True)
    if not paths:
        raise AssertionError(f"GMT palette {name}.cpt not found (gmt-common is installed by scripts/setup.sh)")
    segments = []
    with open(paths[0]) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 4 and not line.startswith("#"):
                segments.append((float(fields[0]), parse_color(fields[1]), float(fields[2]), parse_color(fields[3])))
    return segments


def brewer(scheme, n):
    out = subprocess.run(["Rscript", "-e", f'cat(RColorBrewer::brewer.pal({n}, "{scheme}"))'],
                         check=True, capture_output=True, text=True).stdout.split()
    return [tuple(int(h[i:i + 2], 16) for i in (1, 3, 5)) for h in out]


class ColorTablesReferences(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        out = os.path.join(cls.folder, "tables")  # the tool makes the folder
        subprocess.run([TOOL, "colortables", out], check=True, capture_output=True)
        cls.out = out
        cls.tables = {}
        for family, numbers in FAMILIES.items():
            for number in numbers:
                with open(os.path.join(out, f"{family}-{number}.csv")) as f:
                    cls.tables[(family, number)] = [tuple(int(v) for v in line.split(",")) for line in f.read().splitlines()]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_writes_a_csv_and_a_png_strip_per_table(self):
        expected = {f"{fam}-{n}.{ext}" for fam, ns in FAMILIES.items() for n in ns for ext in ("csv", "png")}
        self.assertEqual(set(os.listdir(self.out)), expected)
        for key, rows in self.tables.items():
            self.assertEqual(len(rows), 256, key)
            for row in rows:
                self.assertEqual(len(row), 3, key)
                self.assertTrue(all(0 <= v <= 255 for v in row), key)
            with open(os.path.join(self.out, f"{key[0]}-{key[1]}.png"), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n", key)
            width, height = struct.unpack(">II", head[16:24])
            self.assertEqual(width, 256, key)
            self.assertGreater(height, 1, key)

    def test_missing_folder_argument_is_a_usage_error(self):
        result = subprocess.run([TOOL, "colortables"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage", result.stderr)

    def test_brewer_tables_follow_the_colorbrewer_schemes(self):
        cases = [
            (17, "PuBuGn", 9, [0, 28, 56, 85, 113, 142, 170, 199, 227]),
            (21, "RdBu", 11, [0, 23, 47, 70, 93, 116, 139, 163, 186, 209, 233]),
            (30, "Spectral", 11, [0, 23, 47, 70, 93, 116, 139, 163, 186, 209, 233]),
        ]
        for number, scheme, n, rows in cases:
            colors = brewer(scheme, n)
            table = self.tables[("brewer", number)]
            self.assertEqual(len(colors), len(rows))
            for row, color in zip(rows, colors):
                for got, want in zip(table[row], color):
                    self.assertLessEqual(abs(got - want), 1, f"{scheme} row {row}: {table[row]} vs {color}")
            for row in range(rows[-1], 256):
                self.assertEqual(table[row], colors[-1], f"{scheme} row {row}")

    def test_gmt_slices_match_the_palette_files(self):
        # One slice per colour at the palette's nodes: the low end of every segment, and
        # a segment's high end where the next segment does not start with it. Debian's
        # Haxby ends a unit or two short of white.
        for number, name, last_tolerance in [(7, "haxby", 2), (10, "no_green", 0), (12, "panoply", 0),
                                             (21, "wysiwyg", 0)]:
            segments = read_cpt(name)
            nodes = []
            for k, (_, low, _, high) in enumerate(segments):
                nodes.append(low)
                following = segments[k + 1][1] if k + 1 < len(segments) else None
                if high != low and high != following:
                    nodes.append(high)
            table = self.tables[("gmt", number)]
            starts = [r for r in range(256) if r == 0 or table[r] != table[r - 1]]
            if number == 21:
                starts = [s for s in starts if s <= 243]  # WYSIWYG's last slice ramps its blue
            self.assertEqual(len(starts), len(nodes), name)
            self.assertEqual([table[s] for s in starts[:-1]], nodes[:-1], name)
            for got, want in zip(table[starts[-1]], nodes[-1]):
                self.assertLessEqual(abs(got - want), last_tolerance, name)

    def test_gmt_ramps_meet_the_palette_colours_at_their_hinges(self):
        hot = self.tables[("gmt", 8)]
        segs = read_cpt("hot")  # black -> red -> yellow -> white
        self.assertEqual(hot[0], segs[0][1])
        self.assertEqual(hot[96], segs[1][1])
        self.assertEqual(hot[192], segs[2][1])
        self.assertEqual(hot[255], segs[2][3])
        polar = self.tables[("gmt", 13)]
        segs = read_cpt("polar")  # blue -> white -> red
        self.assertEqual(polar[0], segs[0][1])
        self.assertEqual(polar[127], segs[0][3])
        self.assertEqual(polar[128], segs[1][1])
        self.assertEqual(polar[255], segs[1][3])

    def test_gmt_rainbow_follows_the_palettes_hue_ramp(self):
        (z0, low, z1, high), = read_cpt("rainbow")  # an HSV palette: magenta (300 degrees) to red (0)
        h0 = colorsys.rgb_to_hsv(*[c / 255 for c in low])[0] * 360
        h1 = colorsys.rgb_to_hsv(*[c / 255 for c in high])[0] * 360
        table = self.tables[("gmt", 14)]
        for row in range(256):
            hue = h0 + (h1 - h0) * row / 255
            want = [round(c * 255) for c in colorsys.hsv_to_rgb((hue % 360) / 360, 1, 1)]
            # Whole-degree hues, each channel rounded down: within 6 units of the continuous ramp.
            for got, w in zip(table[row], want):
                self.assertLessEqual(abs(got - w), 6, f"row {row}: {table[row]} vs {want}")
        for row, hue in [(0, 300), (51, 240), (102, 180), (153, 120), (204, 60)]:
            want = tuple(round(c * 255) for c in colorsys.hsv_to_rgb(hue / 360, 1, 1))
            self.assertEqual(table[row], want, row)


if __name__ == "__main__":
    unittest.main()
