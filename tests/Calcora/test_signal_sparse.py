"""Sparse products and the preconditioned conjugate gradients against
scipy.sparse, and the total-variation differentiation on the method's published
test functions, its inner step checked against the system rebuilt densely."""

import json
import os
import sys
import unittest

import numpy as np
import scipy.sparse as sp
from scipy.sparse.linalg import LinearOperator, cg

sys.path.insert(0, os.path.dirname(__file__))
import signaltool  # noqa: E402


def cg_file(n, kind, triangle, diagonals, rhs=None, x0=None, product=None, iterations=100, tolerance=1e-5,
            jacobi=False):
    lines = [f"size {n}", f"kind {kind}", f"triangle {triangle}"]
    lines += ["diagonal %d %s" % (k, " ".join(map(repr, v))) for k, v in diagonals]
    for key, values in (("rhs", rhs), ("x0", x0), ("product", product)):
        if values is not None:
            lines.append(key + " " + " ".join(map(repr, values)))
    lines += [f"iterations {iterations}", f"tolerance {tolerance!r}"] + (["jacobi"] if jacobi else [])
    return "\n".join(lines) + "\n"


def stored_matrix(n, diagonals):
    """The matrix as stored: a diagonal of offset k > 0 starts at column k with its first value."""
    rows, cols, vals = [], [], []
    for k, v in diagonals:
        for i in range(max(0, k), min(n, len(v))):
            rows.append(i - k)
            cols.append(i)
            vals.append(v[i - max(0, k)] if k > 0 else v[i])
    return sp.csc_matrix((vals, (rows, cols)), shape=(n, n)).toarray()


class Products(unittest.TestCase):
    def test_products_equal_scipys(self):
        rng = np.random.default_rng(5)
        n = 12
        diagonals = [(-2, rng.normal(size=n - 2)), (0, rng.normal(size=n)), (1, rng.normal(size=n)),
                     (-1, rng.normal(size=n - 1)), (3, rng.normal(size=n))]
        stored = stored_matrix(n, diagonals)
        v = rng.normal(size=n)
        cases = {
            ("ordinary", "upper"): stored,
            ("symmetric", "lower"): np.tril(stored) + np.tril(stored, -1).T,
            ("symmetric", "upper"): np.triu(stored) + np.triu(stored, 1).T,
            ("triangular", "lower"): np.tril(stored),
            ("unitTriangular", "upper"): np.triu(stored, 1) + np.eye(n),
        }
        for (kind, triangle), dense in cases.items():
            with self.subTest(kind=kind, triangle=triangle):
                out = signaltool.run("cg", cg_file(n, kind, triangle, diagonals, product=v))
                expected = sp.csr_matrix(dense) @ v
                np.testing.assert_allclose(out["product"], expected, rtol=0, atol=1e-13)


class ConjugateGradients(unittest.TestCase):
    def test_iterates_equal_scipys_with_the_same_jacobi_preconditioner(self):
        rng = np.random.default_rng(6)
        for n, offsets, start in ((40, (-1, -2), False), (25, (-1,), True), (60, (-1, -3, -5), False)):
            with self.subTest(n=n, offsets=offsets, start=start):
                main = rng.uniform(3, 9, n)
                lower = [(-k, rng.uniform(-1, 1, n - k)) for k in (-o for o in offsets)]
                diagonals = [(0, main)] + lower
                a = stored_matrix(n, diagonals)
                a = np.tril(a) + np.tril(a, -1).T
                b = rng.normal(size=n)
                x0 = rng.normal(size=n) if start else None
                out = signaltool.run("cg", cg_file(n, "symmetric", "lower", diagonals, rhs=b, x0=x0,
                                                   tolerance=1e-10, jacobi=True))
                ours = np.array(out["iterates"])
                theirs = []
                preconditioner = LinearOperator((n, n), matvec=lambda q: q / main)
                cg(sp.csr_matrix(a), b, x0=x0, tol=1e-10, atol=0, M=preconditioner, maxiter=100,
                   callback=lambda xk: theirs.append(xk.copy()))
                theirs = np.array(theirs)
                self.assertLessEqual(abs(len(ours) - len(theirs)), 1, (len(ours), len(theirs)))
                k = min(len(ours), len(theirs))
                self.assertGreater(k, 3)
                np.testing.assert_allclose(ours[:k], theirs[:k], rtol=0, atol=1e-8)
                np.testing.assert_allclose(a @ np.array(out["solution"]), b, atol=1e-8)


def trapezoid(n, dx):
    a = np.zeros((n, n + 1))
    for k in range(n):
        a[k, :k + 2] = dx
        a[k, 0] -= dx / 2
        a[k, k + 1] -= dx / 2
    return a


class TotalVariation(unittest.TestCase):
    x = np.linspace(-5, 5, 50)
    dx = x[1] - x[0]

    def functions(self):
        rng = np.random.default_rng(7)
        sigmoid = 1 / (1 + np.exp(-self.x))
        yield "abs", np.abs(self.x) + rng.uniform(-0.025, 0.025, 50), np.sign
        yield "sigmoid", sigmoid + rng.uniform(-0.025, 0.025, 50), lambda t: np.exp(-t) / (1 + np.exp(-t)) ** 2

    def test_published_functions(self):
        cell_edges = np.r_[self.x - self.dx / 2, self.x[-1] + self.dx / 2]
        for name, y, derivative in self.functions():
            for iterations, limit in ((1, 0.3), (10, 0.2)):
                with self.subTest(function=name, iterations=iterations):
                    u = np.array(signaltool.run("tvregdiff", [y], "--iterations", iterations, "--alpha", 0.2,
                                                "--dx", repr(self.dx))["u"])
                    self.assertEqual(len(u), 51)
                    rms = np.sqrt(np.mean((u - derivative(cell_edges)) ** 2))
                    self.assertLess(rms, limit)

    def test_first_step_solves_the_inner_system(self):
        alpha, ep, dx = 0.2, 1e-6, self.dx
        for name, y, _ in self.functions():
            with self.subTest(function=name):
                n = len(y)
                u0 = np.r_[0, np.diff(y), 0]
                d = (np.eye(n, n + 1, 1) - np.eye(n, n + 1)) / dx
                a = trapezoid(n, dx)
                lap = dx * d.T @ np.diag(1 / np.sqrt((d @ u0) ** 2 + ep)) @ d
                g = alpha * lap @ u0 + a.T @ (a @ u0 - (y - y[0]))
                h = alpha * lap + a.T @ a
                u1 = np.array(signaltool.run("tvregdiff", [y], "--iterations", 1, "--dx", repr(dx))["u"])
                step = u0 - u1
                ours = np.linalg.norm(h @ step - g) / np.linalg.norm(g)
                precondition = alpha / dx * np.diag(lap) + 1
                theirs, info = cg(h, g, tol=1e-4, M=LinearOperator(h.shape, matvec=lambda q: q / precondition),
                                  maxiter=100)
                self.assertEqual(info, 0)
                reference = np.linalg.norm(h @ theirs - g) / np.linalg.norm(g)
                self.assertLess(reference, 1e-4)
                self.assertLess(ours, 1e-4 * 1.001)
                np.testing.assert_allclose(step, theirs, rtol=0, atol=1e-4 * np.abs(theirs).max())

    def test_diagnostic_lines_precede_the_answer(self):
        done = signaltool.run("tvregdiff", [np.abs(self.x)], "--iterations", 3, "--diagnostic", raw=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(len(lines), 4)
        for number, line in enumerate(lines[:3], start=1):
            self.assertRegex(line, rf"^iteration: {number}  relative change: \d+\.\d{{3}}  gradient norm: \d+\.\d{{3}}$")
        self.assertEqual(len(json.loads(lines[3])["u"]), 51)


if __name__ == "__main__":
    unittest.main()
