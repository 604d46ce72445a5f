"""The background model's user points and its flat and user-drawn
subtraction compared, run by run, with a second writing of them
(tests/support/background_reference.py) through the `background_cases`
helper.

Every result is judged exactly: the table operations are lookups and
insertions, and the backgrounds are stated 32-bit computations (the
three-point interpolation of the general numerics, the flat level added as
its negative), which the reference repeats operation by operation.

Families: random runs of additions, removals, updates and nearest-point
lookups on a table that starts empty, with times below, above, equal to and
between the points (ties with the first, a middle and the last point, times
that round to the same float), followed by values and subtractions wherever
the table has two points or more; the flat model at various levels; the
absent code 0 and an unknown code; a user model whose tables are empty."""

import math
import os
import random
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import background_reference as ref  # noqa: E402
from numerics_reference import f32  # noqa: E402

HELPER = os.path.join(os.environ["CORVELIAN_BIN_DIR"], "background_cases")


def num(x):
    return "nan" if math.isnan(x) else float.hex(float(x))


def token_value(text):
    """A number token as its float (any NaN alike), anything else as it is."""
    if text.endswith("nan"):
        return "nan"
    try:
        return float.fromhex(text) if "0x" in text or text in ("inf", "-inf") else text
    except ValueError:
        return text


def same(got, want):
    g, w = got.split(), want.split()
    return len(g) == len(w) and all(token_value(a) == token_value(b) for a, b in zip(g, w))


def random_run(rng):
    model = rng.choice([2, 2, 2, 1, 0, 7])
    flat = rng.choice([0.0, 1.5, -2.25, rng.uniform(-100, 100)])
    absent = rng.random() < 0.1
    background = ref.Background(model, flat, None if absent else [], None if absent else [])
    ops, want = [], []

    def pick_time():
        table = background.times or []
        r = rng.random()
        if table and r < 0.3:
            return rng.choice(table)
        if table and r < 0.4:
            return table[0] - rng.uniform(0, 5)
        if table and r < 0.5:
            return table[-1] + rng.uniform(0, 5)
        if table and r < 0.6:
            t = rng.choice(table)
            return t + t * 2.0 ** -30  # rounds to the same float
        return rng.uniform(0, 100)

    for _ in range(rng.randint(1, 25)):
        kind = rng.choice(["add", "add", "add", "nearest", "remove", "update", "value", "subtract"])
        try:
            if kind == "add":
                t, a = pick_time(), rng.uniform(-10, 10)
                ops.append("add %s %s" % (num(t), num(a)))
                want.append(str(background.add(t, a)))
            elif kind == "nearest":
                t = pick_time()
                ops.append("nearest %s" % num(t))
                k = background.nearest(t)
                want.append("none" if k is None else str(k))
            elif kind == "remove":
                t = pick_time()
                ops.append("remove %s" % num(t))
                background.remove(t)
                want.append("ok")
            elif kind == "update":
                if not background.times:
                    if background.times is None:
                        ops.append("update 0x1p0 0x1p0 0")
                        background.update(1.0, 1.0, 0)
                    continue
                k = rng.randrange(len(background.times))
                # An update keeps the order: the time stays between its neighbours.
                low = background.times[k - 1] if k > 0 else background.times[k] - 1
                high = background.times[k + 1] if k + 1 < len(background.times) else background.times[k] + 1
                t, a = rng.uniform(low, high), rng.uniform(-10, 10)
                ops.append("update %s %s %d" % (num(t), num(a), k))
                background.update(t, a, k)
                want.append("ok")
            elif kind == "value":
                if model == 2 and background.times is not None and len(background.times) < 2:
                    continue
                t = pick_time()
                ops.append("value %s" % num(t))
                want.append(num(background.value(t)))
            else:
                if model == 2 and background.times is not None and len(background.times) < 2:
                    continue
                times = sorted(pick_time() for _ in range(rng.randint(0, 8)))
                data = [f32(rng.uniform(-20, 20)) for _ in times]
                ops.append("subtract %d %s %d %s" % (len(times), " ".join(num(t) for t in times), len(data),
                                                     " ".join(num(d) for d in data)))
                result = background.subtracted(times, data)
                want.append(" ".join([str(len(result))] + [num(v) for v in result]))
        except ref.BackgroundError as e:
            want.append("error %d" % e.code)
    ops.append("table")
    want.append(" ".join(table_tokens(background.times) + table_tokens(background.amplitudes)))
    return {"line": "%d %s %s %s" % (model, num(flat), "absent" if absent else "empty", " ".join(ops)),
            "want": want}


def table_tokens(table):
    return ["absent"] if table is None else [str(len(table))] + [num(v) for v in table]


class BackgroundReferenceCases(unittest.TestCase):
    def test_user_points_and_subtraction(self):
        rng = random.Random(21)
        runs = [random_run(rng) for _ in range(1500)]
        lines = "".join(r["line"] + "\n" for r in runs)
        done = subprocess.run([HELPER], input=lines.encode(), capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        results = done.stdout.decode().splitlines()
        self.assertEqual(len(results), len(runs))
        failures = []
        for run, line in zip(runs, results):
            got = [g.strip() for g in line.split(";")[:-1]]
            want = run["want"]
            mismatched = len(got) != len(want) or not all(same(g, w) for g, w in zip(got, want))
            if mismatched:
                failures.append("%s\n  got  %s\n  want %s" % (run["line"][:400], got, want))
        self.assertEqual(failures[:10], [], "%d of %d runs disagree" % (len(failures), len(runs)))


if __name__ == "__main__":
    unittest.main()
