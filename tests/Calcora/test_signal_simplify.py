"""Polyline thinning against a plain numpy rewrite of its rules, and hostile
input through every `corvelian-tool signal` tool."""

import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
import signaltool  # noqa: E402


def reference(method, x, y, n_show, x_length, x_show_length, y_length):
    n = len(x)
    f = min(n, n_show)
    length = x_length if x_show_length == 0 else x_show_length
    if x_show_length not in (0, x_length):
        wanted = n_show * (x_length / x_show_length)
        f = int(np.floor(wanted + 0.5))  # positive: half away from zero
    f = max(f, 1)
    p = max(1, n // f)
    culled = n // p
    scale = np.float32(length) / np.float32(y_length)
    y = np.asarray(y, np.float32)
    if method == 5:
        keys = list(range(0, culled * p, p))
        return keys, [x[k] for k in keys]
    if method in (6, 7):
        if p == 1:
            return list(range(n)), list(x)
        magnitude = np.abs(y) if method == 7 else y
        keys = []
        for i in range(culled):
            end = n if i == culled - 1 else (i + 1) * p
            keys.append(i * p + int(np.argmax(magnitude[i * p:end])))
        return keys, [x[i * p] for i in range(culled)]
    if method == 0:
        tolerance = np.float32(length) / np.float32(n_show)
        keys, ref = [0], 0
        for k in range(1, n):
            dx = np.float32(x[ref] - x[k])
            dy = y[ref] - y[k]
            if not tolerance * tolerance > dx * dx + scale * scale * (dy * dy):
                keys.append(k)
                ref = k
        if keys[-1] != n - 1:
            keys.append(n - 1)
        return keys, [x[k] for k in keys]
    return list(range(n)), list(x)


class AgainstARewrite(unittest.TestCase):
    def test_every_method_on_random_curves(self):
        rng = np.random.default_rng(9)
        shapes = [(1000, 300, 0.0), (997, 64, 40.0), (50, 100, 0.0)]
        for n, show, show_length in shapes:
            x = np.sort(rng.uniform(0, 500, n))
            y = np.cumsum(rng.normal(size=n)).astype(np.float32)
            x_length = float(x[-1] - x[0])
            y_length = float(y.max() - y.min())
            for method in range(8):
                with self.subTest(n=n, show=show, show_length=show_length, method=method):
                    out = signaltool.run("simplify", [x, y], "--method", method, "--show", show,
                                         "--x-length", repr(x_length), "--x-show-length", repr(show_length),
                                         "--y-length", repr(y_length))
                    keys, xs = reference(method, x, y, show, x_length, show_length, y_length)
                    np.testing.assert_array_equal(out["x"], xs)
                    if method in (0, 6, 7):
                        self.assertEqual(out["keys"], keys)
                    # Single-precision values are written in their shortest form.
                    np.testing.assert_array_equal(np.float32(out["y"]), y[keys])
                    np.testing.assert_array_equal(np.float32(out["applied"]), y[keys])


class HostileInput(unittest.TestCase):
    def test_bad_files_and_options_give_clear_errors(self):
        numbers = "1 2\n2 3\n3 5\n"
        cases = [
            ("cwt", "1\n2\nx3\n", [], 1, "not a number"),
            ("cwt", "1\n2\0\x1b[2J\n", [], 1, "not a number: '2\\x00\\x1b[2J'"),
            ("cwt", "", [], 1, "no numbers"),
            ("cwt", "1\n2\n", ["--dj", "0"], 2, "--dt and --dj must be positive"),
            ("cwt", "1\n" * 1000, ["--j1", "99999"], 2, "too large"),
            ("cwt", "1\n2\n", ["--wavelet", "paul"], 2, "--wavelet"),
            ("peaks", "1\n2\n", ["--width-range", "1,2"], 1, "2 numbers expected"),
            ("peaks", numbers, [], 2, "--width-range LO,HI is needed"),
            ("peaks", numbers, ["--width-range", "1,1e300"], 2, "widths beyond the data"),
            ("tvregdiff", "1\n2\n", ["--iterations", "-1"], 2, "--iterations must be an integer"),
            ("tvregdiff", "1\n2\n", ["--bogus"], 2, "unknown option"),
            ("edges", "1\n2\n3\n", ["--scales", "0,1", "--thresholds", "1,1"], 2, "--scales"),
            ("edges", "1\n2\n3\n", ["--scales", "9", "--thresholds", "1"], 2, "--scales"),
            ("simplify", numbers, ["--method", "8", "--show", "2"], 2, "--method must be an integer"),
            ("simplify", numbers, [], 2, "--show N is needed"),
            ("cg", "size 3\ndiagonal -1 1 2 3\n", [], 1, "reaches outside the matrix"),
            ("cg", "size 3\ndiagonal 0 1 2 3\nrhs 1 2\n", [], 1, "rhs must hold size values"),
            ("cg", "size 2\nwhat 1\n", [], 1, "unknown line"),
            # A few kilobytes whose matrix would take minutes to build, column by column.
            ("cg", "size 16777216\n" + "".join(f"diagonal {-k} 1\n" for k in range(2000)), [], 1,
             "a matrix of 16777216 columns and 2000 diagonals is more than the tool builds"),
            ("wavelets", numbers, [], 2, "unknown tool"),
        ]
        for tool, text, options, code, message in cases:
            with self.subTest(tool=tool, options=options, message=message):
                done = signaltool.run(tool, text, *options, raw=True)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(done.stdout, "")

    def test_every_line_end_gives_the_same_rows(self):
        # Two columns of eight rows; a file with classic Mac line ends once read as its first row alone.
        rows = [f"{i} {(i * 7) % 5}" for i in range(8)]
        expected = signaltool.run("simplify", "\n".join(rows) + "\n", "--show", 4)
        self.assertEqual(len(expected["x"]) + expected["nCulled"], 8)
        for name, end in [("CR LF", "\r\n"), ("CR", "\r")]:
            with self.subTest(name):
                self.assertEqual(signaltool.run("simplify", end.join(rows) + end, "--show", 4), expected)
        # A line's number counts every kind of line end.
        done = signaltool.run("simplify", "1 2\r3 4\r\n5\n7 8\r", "--show", 2, raw=True)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(":3: 2 numbers expected", done.stderr)

    def test_degenerate_numbers_do_not_crash(self):
        cases = [
            ("cwt", "1\n", []),
            ("cwt", "nan\n1\n2\n3\n", ["--j1", "2"]),
            ("peaks", "0 nan\n1 inf\n2 1\n3 0\n", ["--width-range", "0.5,2", "--dt", "1"]),
            ("tvregdiff", "5\n", ["--iterations", "2"]),
            ("tvregdiff", "1\nnan\n3\n", ["--iterations", "2"]),
            ("edges", "1\n", ["--scales", "1", "--thresholds", "0.1"]),
            ("edges", "1\n2\n3\n4\n", ["--scales", "1", "--thresholds", "0.1", "--timestep", "0", "--time-range",
                                       "1,2"]),
            ("simplify", "0 1\n", ["--show", "1", "--method", "6"]),
            ("simplify", "0 nan\n1 inf\n2 -inf\n", ["--show", "1", "--method", "0"]),
            ("cg", "size 1\ndiagonal 0 0\nrhs 0\niterations 3\njacobi\n", []),
        ]
        for tool, text, options in cases:
            with self.subTest(tool=tool, text=text, options=options):
                done = signaltool.run(tool, text, *options, raw=True)
                self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
