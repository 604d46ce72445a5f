"""Pieces shared by the Python references of the analyses: single-precision
binning as the histogram of the numerical core defines it, the bisection of a
monotonic side of a line, the snapshot the analyze command writes, and project
documents written from the JSON form of `corvelian-tool plist-json`, and the
test case that writes variants of the analysis fixture."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np

f = np.float32


def round_half_away(x):
    x = np.asarray(x, dtype=np.float64)  # exact for float32 values
    return np.copysign(np.floor(np.abs(x) + 0.5), x)


def positions(lo, hi, count):
    """count positions from lo to hi in count - 1 equal steps, in float32."""
    size = f(f(hi - lo) / f(f(count) - f(1)))
    p = f(lo) + np.arange(count, dtype=f) * size
    p[0] = lo
    return p


def bin_of(values, p):
    """Bin 0 takes [p0, p1], bin k the values in (pk, pk+1]; len(p) for values outside [p0, plast]."""
    values = np.asarray(values, dtype=f)
    counted = (values >= p[0]) & (values <= p[-1])
    bins = np.minimum(np.searchsorted(p[1:], values, side="left"), len(p) - 1)
    return np.where(counted, bins, len(p))


def sums(bins, weights, count):
    """Per bin the weights of its values added one after the other in float32."""
    out = np.zeros(count, dtype=f)
    keep = bins < count
    np.add.at(out, bins[keep], np.asarray(weights)[keep].astype(f))
    return out


def ordered_sum(values):
    return np.cumsum(np.asarray(values, dtype=f), dtype=f)[-1] if len(values) else f(0)


def locate(a, x):
    """The lower index of the pair that brackets x in a side taken as monotonic
    (rising when its last value is not below its first); -1 when none does."""
    n = len(a)
    if n == 0:
        return -1
    ascending = a[n - 1] >= a[0]
    lo, hi = -1, n
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if (x >= a[mid]) == ascending:
            lo = mid
        else:
            hi = mid
    if x == a[0]:
        return 0
    if x == a[n - 1]:
        return n - 2
    return lo


class Snapshot:
    """The inputs that `corvelian-tool analyze --inputs FOLDER` wrote: the
    settings in inputs.json, each ion column as an attribute."""

    def __init__(self, folder):
        with open(os.path.join(folder, "inputs.json")) as file:
            self.settings = json.load(file)
        for name in os.listdir(folder):
            if name.endswith(".f32"):
                setattr(self, name[:-4], np.fromfile(os.path.join(folder, name), dtype=f))


def real32(value):
    return {"$real32": repr(float(f(value)))}


def read_project(tool, document):
    """The project record of a document, in the JSON form of plist-json."""
    done = subprocess.run([tool, "plist-json", "--unarchive", document], capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(done.stderr[-2000:])
    return json.loads(done.stdout)


def write_document(project, base):
    """Writes the project record as the document base.qnf (through base.json) and returns its path."""
    helper = os.path.join(os.environ["CORVELIAN_BIN_DIR"], "plist_from_json")
    with open(base + ".json", "w") as file:
        json.dump(project, file)
    done = subprocess.run([helper, base + ".json", base + ".qnf", "--archive"], capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(done.stderr[-2000:])
    return base + ".qnf"


class FixtureVariants(unittest.TestCase):
    """Tests that write variants of the analysis fixture's project: the
    fixture's project record is read once for the class (project), and what the
    tests write goes into a folder of the class's own (folder), removed at its
    end, each under a new number (made)."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        fixture = os.path.join(os.environ["CORVELIAN_FIXTURES_DIR"], "analysis", "analysis.qnf")
        cls.project = read_project(os.environ["CORVELIAN_TOOL"], fixture)
        cls.made = 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def numbered(self, stem):
        """A new path in the folder: stem and the next number."""
        type(self).made += 1
        return os.path.join(self.folder, "%s%d" % (stem, self.made))

    def write_case(self, project):
        """Writes the project record as a new document in the folder; its path."""
        return write_document(project, self.numbered("case"))
