"""corvelian-tool fit-nist against the NIST StRD nonlinear-regression data sets.

Every data set in tests/fixtures/nist is fitted from both starts; the parameters
must match the certified values to at least 4 significant digits, and the
errors scaled by sqrt(chi2 / dof) the certified standard deviations to 3.
BoxBOD's first start is the one exception: lmdif ends there at another
stationary point (b2 runs off to large values, where the model is flat in b2
and the gradient test passes).

Each of the 27 models is also checked against the formula of MODELS.txt, read
independently here: a synthetic data set made exactly from that formula and
started at its own parameters must give a chi-square of (nearly) zero.
"""

import json
import math
import os
import re
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]
NIST = os.path.join(os.environ["CORVELIAN_FIXTURES_DIR"], "nist")
KNOWN_ELSEWHERE = {("BoxBOD", 1)}


def fit(path, start, max_iterations=1000):
    run = subprocess.run(
        [TOOL, "fit-nist", path, "--start", str(start), "--max-iterations", str(max_iterations)],
        capture_output=True, text=True, timeout=120)
    return run.returncode, run.stdout, run.stderr


def significant_digits(value, certified):
    if value == certified:
        return 16
    return -math.log10(abs(value - certified) / abs(certified))


class CertifiedValues(unittest.TestCase):
    def test_every_data_set_from_both_starts(self):
        files = sorted(f for f in os.listdir(NIST) if f.endswith(".dat"))
        self.assertGreaterEqual(len(files), 8)
        for name in files:
            for start in (1, 2):
                with self.subTest(data=name, start=start):
                    code, out, err = fit(os.path.join(NIST, name), start)
                    self.assertEqual(code, 0, err)
                    result = json.loads(out)
                    self.assertTrue(result["status"].startswith("success"), result["status"])
                    if (result["dataset"], start) in KNOWN_ELSEWHERE:
                        continue
                    certified = result["certified"]
                    scale = math.sqrt(result["chi2"] / result["degreesOfFreedom"])
                    for p, c, e, sd in zip(result["parameters"], certified["parameters"], result["errors"],
                                           certified["standardDeviations"]):
                        self.assertGreaterEqual(significant_digits(p, c), 4, (p, c))
                        self.assertGreaterEqual(significant_digits(e * scale, sd), 3, (e * scale, sd))
                    self.assertGreaterEqual(
                        significant_digits(result["chi2"], certified["residualSumOfSquares"]), 6)

    def test_boxbod_first_start_ends_at_another_point(self):
        code, out, _ = fit(os.path.join(NIST, "BoxBOD.dat"), 1)
        result = json.loads(out)
        self.assertEqual(result["status"], "successGTOL")
        self.assertGreater(result["chi2"], 5 * result["certified"]["residualSumOfSquares"])

    def test_the_default_iteration_cap_stops_mgh09_early(self):
        code, out, _ = fit(os.path.join(NIST, "MGH09.dat"), 1, 200)
        self.assertEqual(code, 0)
        result = json.loads(out)
        self.assertEqual(result["status"], "successMaxIterations")
        self.assertEqual(result["iterations"], 200)


def read_models():
    models = {}
    with open(os.path.join(NIST, "MODELS.txt")) as f:
        for line in f:
            m = re.match(r"(\w+) \((\d+) observations\): .*? (\d+) Parameters \(b1(?: and| to) b(\d+)\)\s+(.*)", line)
            if m:
                name, count, formula = m.group(1), int(m.group(4)), m.group(5)
                models[name] = (count, formula)
    return models


def python_formula(formula):
    """The model's right-hand side as a Python expression in b1..bn, x (x1, x2) and pi."""
    formula = re.sub(r"pi = [0-9.E]+\s*", "", formula)
    lhs, rhs = formula.split("=", 1)
    rhs = rhs.strip()
    rhs = re.sub(r"\+ e$", "", rhs).strip()
    rhs = rhs.replace("[", "(").replace("]", ")").replace("arctan", "atan")
    return lhs.strip(), rhs


def write_dataset(path, name, names, values, xs, ys):
    """A data set in NIST's layout, with the header naming its lines."""
    lines = ["NIST/ITL StRD", "Dataset Name:  %s  (%s.dat)" % (name, name), "", "File Format:   ASCII"]
    header_at = len(lines)
    lines += ["", "", "", ""]  # the three ranges come here
    lines += ["", "          Starting values                  Certified Values", ""]
    first_value = len(lines) + 1
    for n, v in zip(names, values):
        lines.append("  %s = %r %r %r %r" % (n, v, v, v, 0.0))
    last_value = len(lines)
    lines.append("")
    lines.append("Residual Sum of Squares:                    0.0")
    last_certified = len(lines)
    lines += ["", "Data:   y  x"]
    first_data = len(lines) + 1
    for y, x in zip(ys, xs):
        lines.append("   " + "  ".join(repr(v) for v in (y,) + tuple(x)))
    last_data = len(lines)
    lines[header_at] = "               Starting Values   (lines %d to %d)" % (first_value, last_value)
    lines[header_at + 1] = "               Certified Values  (lines %d to %d)" % (first_value, last_certified)
    lines[header_at + 2] = "               Data              (lines %d to %d)" % (first_data, last_data)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


class Models(unittest.TestCase):
    def test_all_27_models_match_their_formulas(self):
        models = read_models()
        self.assertEqual(len(models), 27)
        with tempfile.TemporaryDirectory() as folder:
            for name, (count, formula) in sorted(models.items()):
                with self.subTest(model=name):
                    lhs, rhs = python_formula(formula)
                    names = ["b%d" % k for k in range(1, count + 1)]
                    values = [0.5 + 0.13 * k for k in range(count)]
                    env = {n: v for n, v in zip(names, values)}
                    env.update(exp=math.exp, cos=math.cos, sin=math.sin, atan=math.atan, pi=math.pi)
                    xs, ys = [], []
                    for i in range(1, 13):
                        x = 0.7 * i + 0.05
                        if name == "Nelson":
                            point = (x, 0.3 * i)
                            env.update(x1=point[0], x2=point[1])
                            ys.append(math.exp(eval(rhs, env)))
                        else:
                            point = (x,)
                            env.update(x=x)
                            ys.append(eval(rhs, env))
                        xs.append(point)
                    path = os.path.join(folder, name + ".dat")
                    write_dataset(path, name, names, values, xs, ys)
                    code, out, err = fit(path, 1)
                    self.assertEqual(code, 0, err)
                    result = json.loads(out)
                    scale = sum((math.log(y) if name == "Nelson" else y) ** 2 for y in ys)
                    self.assertLess(result["chi2"], 1e-20 * scale, result)


class DamagedFiles(unittest.TestCase):
    def test_damaged_files_get_a_clear_error(self):
        with open(os.path.join(NIST, "Misra1a.dat")) as f:
            good = f.read()
        cases = {
            "empty": "",
            "truncated": good[: len(good) // 2],
            "no header ranges": good.replace("(lines", "(rows"),
            "a word among the data": good.replace("10.07E0", "ten"),
            "unknown data set": good.replace("Misra1a ", "Nosuch1 "),
            "ranges past the end": good.replace("Data              (lines 61 to 74)",
                                                "Data              (lines 61 to 99999)"),
            "binary": "\x00\xff" * 100,
        }
        with tempfile.TemporaryDirectory() as folder:
            for what, text in cases.items():
                with self.subTest(case=what):
                    path = os.path.join(folder, "damaged.dat")
                    with open(path, "w", encoding="latin-1") as f:
                        f.write(text)
                    code, out, err = fit(path, 1)
                    self.assertEqual(code, 1, out)
                    self.assertIn("fit-nist", err)

    def test_usage_errors(self):
        for args in ([], ["a.dat", "--start", "3"], ["a.dat", "--max-iterations", "x"], ["a.dat", "--bogus"]):
            run = subprocess.run([TOOL, "fit-nist"] + args, capture_output=True, text=True)
            self.assertEqual(run.returncode, 2, args)


if __name__ == "__main__":
    unittest.main()
