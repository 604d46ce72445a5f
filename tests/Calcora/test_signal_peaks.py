"""Both peak finders on five Gaussian peaks in noise, beside scipy's
find_peaks_cwt on the same signal."""

import os
import sys
import unittest

import numpy as np
from scipy.signal import find_peaks_cwt

sys.path.insert(0, os.path.dirname(__file__))
import signaltool  # noqa: E402

CENTRES = np.array([200, 550, 900, 1300, 1700])
SIGMA = 8  # samples
DT = 1e-8  # seconds


def signal(seed):
    rng = np.random.default_rng(seed)
    i = np.arange(2000)
    heights = [1.0, 0.7, 1.3, 0.5, 0.9]
    y = sum(h * np.exp(-0.5 * ((i - c) / SIGMA) ** 2) for h, c in zip(heights, CENTRES))
    return i * DT, y + rng.normal(0, 0.02, i.size)


class FivePeaks(unittest.TestCase):
    def check_positions(self, found, label):
        self.assertIsNotNone(found, label)
        found = np.sort(np.asarray(found))
        self.assertEqual(len(found), 5, f"{label}: {found}")
        np.testing.assert_array_less(np.abs(found - CENTRES), 2 * SIGMA + 1e-9, err_msg=label)

    def test_both_finders_and_scipy_find_the_same_five(self):
        for seed in (3, 4):
            x, y = signal(seed)
            options = ["--peak-width", repr(2.3548 * SIGMA * DT), "--width-range", f"{5 * DT!r},{60 * DT!r}",
                       "--noise", 0.02, "--min-s2n", 3, "--noise-window", repr(100 * DT), "--scales", 20,
                       "--gaps", 2, "--min-ridge", 5]
            for method in ("localMaxima", "wavelet"):
                with self.subTest(seed=seed, method=method):
                    found = signaltool.run("peaks", [x, y], "--method", method, *options)["peaks"]
                    self.check_positions(np.asarray(found) / DT if found is not None else None, method)
            with self.subTest(seed=seed, method="scipy"):
                self.check_positions(find_peaks_cwt(y, np.arange(10, 50), min_snr=2), "find_peaks_cwt")

    def test_noise_alone_has_no_peaks(self):
        rng = np.random.default_rng(8)
        x = np.arange(1000) * DT
        y = rng.normal(0, 0.02, x.size)
        found = signaltool.run("peaks", [x, y], "--method", "localMaxima", "--peak-width", repr(19 * DT),
                               "--width-range", f"{5 * DT!r},{60 * DT!r}", "--noise", 0.02, "--min-s2n", 3)
        self.assertIsNone(found["peaks"])


if __name__ == "__main__":
    unittest.main()
