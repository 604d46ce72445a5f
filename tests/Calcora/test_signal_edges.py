"""Edges and levels of noisy step signals, against the truth they were made from."""

import math
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
import signaltool  # noqa: E402


def steps(n, last_of_level, levels, sigma, seed):
    y = np.empty(n)
    start = 0
    for level, end in zip(levels, list(last_of_level) + [n - 1]):
        y[start:end + 1] = level
        start = end + 1
    return y + np.random.default_rng(seed).normal(0, sigma, n)


class ThreeSteps(unittest.TestCase):
    def test_edges_within_one_sample_and_levels_within_their_error(self):
        # Each earlier scale looks for an edge within 2 × its scale of where the
        # later scale put it; noise that moves the extremum further loses the
        # edge, so the noise here stays well below the smallest step.
        n, sigma, margin = 300, 0.03, 3
        truth = [60, 130, 210]
        levels = [0.0, 1.0, 2.5, 1.2]
        for seed in (11, 12, 13):
            with self.subTest(seed=seed):
                y = steps(n, truth, levels, sigma, seed)
                out = signaltool.run("edges", [y], "--scales", "1,2,4", "--thresholds", "0.3,0.3,0.3",
                                     "--margin", margin)
                self.assertEqual(len(out["edges"]), 3, out["edges"])
                np.testing.assert_array_less(np.abs(np.array(out["edges"]) - truth), 1.5)
                bounds = [0] + [e + margin for e in out["edges"]]
                ends = [e - margin for e in out["edges"]] + [n - 1]
                for level, found, lo, hi in zip(levels, out["levels"], bounds, ends):
                    length = hi - lo + 1
                    self.assertLess(abs(found[0] - level), 3 * sigma / math.sqrt(length), (level, found))
                    self.assertLess(abs(found[1] / sigma ** 2 - 1), 0.6, found)
                self.assertEqual(out["progress"], {"total": 37, "completed": 37})

    def test_time_window_edges_index_the_data(self):
        y = steps(400, [150, 260], [0.0, 1.0, 0.3], 0.05, 21)
        out = signaltool.run("edges", [y], "--scales", "1,3", "--thresholds", "0.3,0.3", "--timestep", 0.25,
                             "--time-range", "25,85", "--responses")
        self.assertEqual(out["edges"], [150, 260])
        self.assertEqual(len(out["responses"][0]), 241)
        self.assertAlmostEqual(out["levels"][1][0], 1.0, delta=0.03)


if __name__ == "__main__":
    unittest.main()
