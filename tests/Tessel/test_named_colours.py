#!/usr/bin/env python3
"""The named colours through `corvelian-tool named-colours`, checked with
Python's plistlib (an independent reader and writer of property lists) and an
independent count of the committed value table."""

import collections
import os
import plistlib
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLE = os.path.join(SOURCE, "Tessel", "data", "named-colours.tsv")
# The published list the table was made from, beside the project (not committed).
PUBLISHED = os.path.join(os.environ.get("CORVELIAN_SHARED_DATA", "/work/shared/data"), "named-colours.tsv")


def tool(*args):
    return subprocess.run([TOOL, "named-colours", *args], capture_output=True, text=True)


def committed_rows():
    with open(TABLE, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f if not line.startswith("#")]
    assert lines[0] == "name\tr\tg\tb"
    return [(name, (int(r), int(g), int(b))) for name, r, g, b in (line.split("\t") for line in lines[1:])]


class Unarchive(unittest.TestCase):
    def unarchive(self, data):
        with tempfile.NamedTemporaryFile(suffix=".plist") as f:
            f.write(data)
            f.flush()
            return tool("unarchive", f.name)

    def test_our_archive_reads_in_plistlib(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, alpha in [("acidGreen", 0.5), ("caf\u00e9AuLait", 1.0), ("macOsLabelColor", 0.125)]:
                path = os.path.join(folder, "colour.plist")
                run = tool("archive", name, repr(alpha), path)
                self.assertEqual(run.returncode, 0, run.stderr)
                with open(path, "rb") as f:
                    data = f.read()
                self.assertTrue(data.startswith(b"bplist00"))
                self.assertEqual(plistlib.loads(data), {name: {"alpha": alpha}})

    def test_lists_plistlib_writes_decode_in_both_formats(self):
        cases = [
            ({"acidGreen": {"alpha": 0.5}}, "acidGreen alpha 0.5"),
            ({"halay\u00e0\u00fabe": {"alpha": 0.25}}, "halay\u00e0\u00fabe alpha 0.25"),
            ({"custom": {"red": 0.1, "green": 1.5, "blue": -0.25, "alpha": 1.0}},
             "custom red 0.1 green 1.5 blue -0.25 alpha 1.0"),
            ({"comment": "x", "zomp": {"alpha": 1, "extra": True}}, "zomp alpha 1.0"),
        ]
        for value, expected in cases:
            for fmt in (plistlib.FMT_BINARY, plistlib.FMT_XML):
                with self.subTest(value=value, fmt=fmt):
                    run = self.unarchive(plistlib.dumps(value, fmt=fmt))
                    self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                    self.assertEqual(run.stdout, expected + "\n")

    def test_failure_table_gives_none(self):
        cases = {
            "no case key": {"colour": {"alpha": 1.0}},
            "two case keys": {"aero": {"alpha": 1.0}, "zomp": {"alpha": 1.0}},
            "no alpha": {"aero": {"opacity": 1.0}},
            "custom without red": {"custom": {"green": 0.2, "blue": 0.3, "alpha": 1.0}},
            "custom without green": {"custom": {"red": 0.1, "blue": 0.3, "alpha": 1.0}},
            "custom without blue": {"custom": {"red": 0.1, "green": 0.2, "alpha": 1.0}},
            "custom without alpha": {"custom": {"red": 0.1, "green": 0.2, "blue": 0.3}},
            "alpha is text": {"aero": {"alpha": "1"}},
            "root is an array": [{"aero": {"alpha": 1.0}}],
        }
        for what, value in cases.items():
            for fmt in (plistlib.FMT_BINARY, plistlib.FMT_XML):
                with self.subTest(what=what, fmt=fmt):
                    run = self.unarchive(plistlib.dumps(value, fmt=fmt))
                    self.assertEqual((run.returncode, run.stdout), (1, "none\n"))
        for what, data in {"empty": b"", "no property list": b"hello", "cut short": b"bplist00\x00"}.items():
            with self.subTest(what=what):
                run = self.unarchive(data)
                self.assertEqual((run.returncode, run.stdout), (1, "none\n"))


class Table(unittest.TestCase):
    def tool_rows(self):
        run = tool("table")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        self.assertEqual(lines[0], "index\tname\tr\tg\tb")
        return [line.split("\t") for line in lines[1:]]

    def test_matches_the_committed_table(self):
        rows = self.tool_rows()
        self.assertEqual([(name, (int(r), int(g), int(b))) for _, name, r, g, b in rows], committed_rows())
        self.assertEqual([int(row[0]) for row in rows], list(range(15, 1514)))

    def test_differs_from_the_published_list_in_two_rows_only(self):
        if not os.path.exists(PUBLISHED):
            self.skipTest(f"{PUBLISHED} is not here")
        with open(PUBLISHED, encoding="utf-8") as f:
            published = [line.rstrip("\n").split("\t")[:5] for line in f][1:]
        rows = self.tool_rows()
        self.assertEqual([row[:2] for row in rows], [row[:2] for row in published], "indexes and names")
        differing = [row[1] for row, theirs in zip(rows, published) if row != theirs]
        self.assertEqual(differing, ["brilliantRoseCrayola", "tiffanyBlueAlternate"])


class Stats(unittest.TestCase):
    def test_counts_agree_with_an_independent_count(self):
        run = tool("stats")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        printed = dict(line.split("\t") for line in lines if not line.startswith("shared\t"))

        rows = committed_rows()
        extras = [("lightBrown", (181, 101, 29)), ("vividTangelo", (240, 116, 39))]
        expected = {}
        for prefix, members in (("", rows), ("palette ", rows + extras)):
            groups = collections.Counter(rgb for _, rgb in members)
            expected[prefix + "rows"] = str(len(members))
            expected[prefix + "distinct triples"] = str(len(groups))
            for size, count in collections.Counter(groups.values()).items():
                if size > 1:
                    expected[f"{prefix}shared by {size}"] = str(count)
        self.assertEqual(printed, expected)
        self.assertEqual(
            [printed[k] for k in ("rows", "distinct triples", "shared by 2", "shared by 3", "shared by 4",
                                  "shared by 5", "palette rows", "palette distinct triples")],
            ["1499", "1355", "99", "14", "3", "2", "1501", "1357"])

        shared = {tuple(line.split("\t")[2].split(" ")) for line in lines if line.startswith("shared\t")}
        for group in [("navy", "navyBlue"), ("amber", "fluorescentOrange"),
                      ("aqua", "electricCyan", "spanishSkyBlue"),
                      ("crimsonRed", "oUCrimsonRed", "stizza", "uSCCardinal"),
                      ("grayAlternate", "grayHTMLCSSGray", "trolleyGrey", "webGray"),
                      ("aoEnglish", "greenHTMLCSS", "officeGreen", "webGreen"),
                      ("camel", "desert", "fallow", "lion", "woodBrown"),
                      ("bistreBrown", "drab", "modeBeige", "sandDune", "sandyTaupe")]:
            self.assertIn(group, shared)


if __name__ == "__main__":
    unittest.main()
