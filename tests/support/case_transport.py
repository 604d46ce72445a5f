"""How the Python comparisons pass cases to a case helper (tests/tools/
CaseLines.h) and read its answers: numbers as C hexadecimal floats, so
nothing is rounded on the way, lists as a count followed by their elements,
one case a line and one result line a case."""

import math
import os
import subprocess


def num(x):
    if math.isnan(x):
        return "nan"
    return float.hex(float(x))


def unnum(text):
    return math.nan if text.endswith("nan") else float.fromhex(text)


def numbers(values):
    return "%d %s" % (len(values), " ".join(num(v) for v in values))


def run_cases(helper, cases, key, convert=str, timeout=120):
    """Runs every case's "line" through the helper at once; puts each result
    token, through convert, as a list under case[key], and the text the
    library printed while running it under case["printed"]."""
    lines = "".join(case["line"] + "\n" for case in cases)
    done = subprocess.run([helper], input=lines.encode(), capture_output=True, timeout=timeout)
    if done.returncode != 0:
        raise AssertionError("%s failed: %s" % (os.path.basename(helper),
                                                done.stderr.decode(errors="replace")[-2000:]))
    results = done.stdout.decode().splitlines()
    assert len(results) == len(cases), (len(results), len(cases))
    for case, line in zip(cases, results):
        tokens, printed = line.split("|")
        case[key] = [convert(t) for t in tokens.split()]
        printed = printed.strip()
        case["printed"] = "" if printed == "-" else bytes.fromhex(printed).decode()
