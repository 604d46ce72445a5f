#!/usr/bin/env python3
"""`corvelian-tool spline-lasso` against R's quantreg: rq.fit.lasso(X, y, tau,
lambda, beta, eps = 1e-6) on the same truncated-power basis (built here again,
independently) for every one of the eleven penalty weights, at tau 0.001 and
0.5 and with 500 and 2000 points. Where R solves, the coefficients agree to
1e-6 of their size; where R reports a singular design, our regression failed
too; the chosen weight is never one whose regression failed."""

import json
import math
import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np

TOOL = os.environ["CORVELIAN_TOOL"]
DEGREE = 3
KNOTS = 40


def signal(n, seed):
    """A smooth baseline under three narrow peaks, with noise, as 32-bit floats."""
    rng = np.random.default_rng(seed)
    t = np.linspace(0.0, 1.0, n)
    y = 2.0 + np.sin(3.0 * t) + 0.5 * t * t
    for a, m, s in [(5.0, 0.2, 0.01), (3.0, 0.5, 0.02), (8.0, 0.8, 0.005)]:
        y += a * np.exp(-0.5 * ((t - m) / s) ** 2)
    return (y + rng.normal(0.0, 0.05, n)).astype(np.float32)


def basis(n):
    """Rows [1, t, t², t³, (t − k_j)³ for t ≥ k_j] on t_i = i/(n − 1), k_j = j/41."""
    h = 1.0 / (n - 1)
    knots = [j * (1.0 / (KNOTS + 1)) for j in range(1, KNOTS + 1)]
    rows = []
    for i in range(n):
        t = i * h
        rows.append([1.0, t, t * t, math.pow(t, 3.0)] + [0.0 if t < k else math.pow(t - k, 3.0) for k in knots])
    return np.array(rows)


def quantreg_available():
    if shutil.which("Rscript") is None:
        return False
    probe = subprocess.run(["Rscript", "-e", "suppressMessages(library(quantreg))"], capture_output=True)
    return probe.returncode == 0


@unittest.skipUnless(quantreg_available(), "R's quantreg is not installed (r-cran-quantreg)")
class SplineLassoAgainstQuantreg(unittest.TestCase):
    CASES = [(500, "0.001"), (500, "0.5"), (2000, "0.001"), (2000, "0.5")]

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        folder = cls.folder.name
        cls.ours = {}
        script = ["suppressMessages(library(quantreg))"]
        for index, (n, tau) in enumerate(cls.CASES):
            y = signal(n, index + 1)
            data = os.path.join(folder, f"data{index}.txt")
            with open(data, "w") as out:
                out.write("\n".join(repr(float(v)) for v in y))
            run = subprocess.run([TOOL, "spline-lasso", data, "--tau", tau], capture_output=True, text=True)
            assert run.returncode == 0, run.stderr[-2000:]
            result = json.loads(run.stdout)
            cls.ours[index] = result
            x_path = os.path.join(folder, f"x{index}.bin")
            y_path = os.path.join(folder, f"y{index}.bin")
            basis(n).astype("<f8").tofile(x_path)
            y.astype("<f8").tofile(y_path)
            # The tool widens its 32-bit tau and beta; R gets the same doubles.
            script.append(
                f"X <- matrix(readBin('{x_path}', 'double', {n * (DEGREE + 1 + KNOTS)}, endian = 'little'), "
                f"nrow = {n}, byrow = TRUE); y <- readBin('{y_path}', 'double', {n}, endian = 'little'); "
                f"for (i in 0:10) {{ fit <- tryCatch(rq.fit.lasso(X, y, tau = {result['tau']!r}, "
                f"lambda = 10^(i - 10), beta = {result['beta']!r}, eps = 1e-6), error = function(e) NULL); "
                f"if (is.null(fit)) cat('{index} singular\\n') else "
                f"cat('{index}', 'solved', sprintf('%.17g', fit$coefficients), '\\n') }}")
        r = subprocess.run(["Rscript", "-e", "\n".join(script)], capture_output=True, text=True)
        assert r.returncode == 0, r.stderr[-2000:]
        cls.theirs = {index: [] for index in range(len(cls.CASES))}
        for line in r.stdout.splitlines():
            fields = line.split()
            cls.theirs[int(fields[0])].append(None if fields[1] == "singular" else [float(v) for v in fields[2:]])

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_basis_of_the_tool(self):
        self.assertEqual(self.ours[0]["knots"], [j * (1.0 / (KNOTS + 1)) for j in range(1, KNOTS + 1)])
        # The basis built above against a plain numpy form of the same definition.
        t = np.linspace(0.0, 1.0, 501)
        reference = np.column_stack([t ** k for k in range(4)] + [np.maximum(t - k, 0.0) ** 3
                                                                   for k in np.arange(1, 41) / 41.0])
        np.testing.assert_allclose(basis(501), reference, rtol=0, atol=1e-14)

    def test_every_weight_against_rq_fit_lasso(self):
        for index, (n, tau) in enumerate(self.CASES):
            fits = self.ours[index]["fits"]
            self.assertEqual(len(fits), 11)
            self.assertEqual(len(self.theirs[index]), 11)
            for i, (ours, theirs) in enumerate(zip(fits, self.theirs[index])):
                with self.subTest(n=n, tau=tau, lam=ours["lambda"]):
                    self.assertEqual(ours["lambda"], 10.0 ** (i - 10))
                    self.assertEqual(ours["iterations"][2], n + DEGREE + KNOTS)
                    if theirs is None:
                        self.assertNotEqual(ours["status"], 0)
                        self.assertIsNone(ours["coefficients"])
                        continue
                    self.assertEqual(ours["status"], 0)
                    self.assertIsNotNone(ours["coefficients"])
                    ours_c = np.array(ours["coefficients"])
                    theirs_c = np.array(theirs)
                    scale = np.max(np.abs(theirs_c))
                    self.assertLessEqual(np.max(np.abs(ours_c - theirs_c)), 1e-6 * scale)

    def test_the_chosen_weight_solved_with_the_smallest_sic(self):
        for index in range(len(self.CASES)):
            result = self.ours[index]
            chosen = result["chosen"]
            self.assertIsNotNone(chosen)
            fit = result["fits"][chosen]
            self.assertEqual(fit["status"], 0)
            self.assertIsNotNone(self.theirs[index][chosen])
            solved = [f["sic"] for f in result["fits"] if f["status"] == 0]
            self.assertEqual(fit["sic"], min(solved))
            self.assertEqual(result["chosenLambda"], fit["lambda"])


class SplineLassoInputs(unittest.TestCase):
    """Damaged input gets a clear error, never a crash."""

    def run_tool(self, text, *options):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as out:
            out.write(text)
        try:
            return subprocess.run([TOOL, "spline-lasso", out.name, *options], capture_output=True, text=True)
        finally:
            os.unlink(out.name)

    def test_bad_values_and_options(self):
        cases = [
            ("1 2 x3 4", (), "value 3 is no number"),
            ("1 2 nan 4", (), "value 3 is not finite"),
            ("1 2 1e999 4", (), "value 3 is no number"),
            # A terminal's escape in the file is shown, not sent to the terminal.
            ("1 2 \x1b[2J4", (), 'value 3 is no number: "\\x1b[2J4"'),
            ("1 2 3", ("--knots", "0"), "--knots lies between 1 and 1000"),
            ("1 2 3", ("--degree", "1"), "--degree lies between 2 and 10"),
            ("1 2 3", ("--beta", "1"), "--beta lies between 0 and 1"),
            ("1 2 3", ("--tau",), "--tau needs a value"),
        ]
        for text, options, message in cases:
            with self.subTest(text=text, options=options):
                run = self.run_tool(text, *options)
                self.assertNotEqual(run.returncode, 0)
                self.assertLess(run.returncode, 128)
                self.assertIn(message, run.stderr)
                self.assertNotIn("\x1b", run.stderr)

    def test_short_and_constant_data(self):
        for text in ["", "7", "1,1,1,1,1,1"]:
            with self.subTest(text=text):
                run = self.run_tool(text)
                self.assertEqual(run.returncode, 0, run.stderr[-500:])
                result = json.loads(run.stdout)
                self.assertEqual(len(result["fits"]), 0 if len(text) < 2 else 11)


if __name__ == "__main__":
    unittest.main()
