"""The continuous wavelet transform against Torrence and Compo's equations in
numpy, against scipy's Ricker wavelet convolved in time, and by reconstructing a
signal with the published Morlet constants."""

import math
import os
import sys
import unittest

import numpy as np
from scipy.signal import ricker
from scipy.special import gamma

sys.path.insert(0, os.path.dirname(__file__))
import signaltool  # noqa: E402


def reference(y, dt, dj, s0, j1, mother, p, pad=True):
    """Torrence & Compo (1998), eqs. 3-6 and table 1, padded to the next power of two."""
    n1 = len(y)
    x = np.asarray(y, float) - np.mean(y)
    n = 1 << (n1 - 1).bit_length() if pad else n1
    x = np.r_[x, np.zeros(n - n1)]
    k = np.r_[np.arange(0, n // 2 + 1), -np.arange((n - 1) // 2, 0, -1)] * 2 * np.pi / (n * dt)
    f = np.fft.fft(x)
    out = []
    for j in range(j1 + 1):
        s = s0 * 2 ** (j * dj)
        if mother == "morlet":
            daughter = np.where(k > 0, np.sqrt(s * k[1] * n) * np.pi ** -0.25 * np.exp(-(s * k - p) ** 2 / 2), 0)
        else:
            daughter = -np.sqrt(s * k[1] * n / gamma(p + 0.5)) * (1j ** p) * (s * k) ** p * np.exp(-(s * k) ** 2 / 2)
        out.append(np.fft.ifft(f * daughter)[:n1])
    return np.array(out)


def coefficients(result):
    return np.array(result["real"]) + 1j * np.array(result["imag"])


class AgainstTheEquations(unittest.TestCase):
    def test_morlet_and_derivatives_of_gaussians(self):
        rng = np.random.default_rng(1)
        y = np.cumsum(rng.normal(size=300))
        cases = [("morlet", 6, True), ("dog2", 2, True), ("dog2", 3, True), ("dog4", 4, True),
                 ("morlet", 6, False), ("dog4", 3, False)]
        for mother, p, pad in cases:
            with self.subTest(mother=mother, p=p, pad=pad):
                options = ["--wavelet", mother, "--parameter", p, "--dt", 0.5, "--dj", 0.25, "--j1", 20]
                if not pad:
                    options.append("--no-padding")
                result = signaltool.run("cwt", [y], *options)
                expected = reference(y, 0.5, 0.25, 1.0, 20, mother, p, pad)
                np.testing.assert_allclose(coefficients(result), expected, rtol=0, atol=1e-10)
                scales = 1.0 * 2 ** (0.25 * np.arange(21))
                np.testing.assert_allclose(result["scales"], scales, rtol=1e-15)


class AgainstTheRickerWavelet(unittest.TestCase):
    def test_mexican_hat_inside_the_cone_of_influence(self):
        rng = np.random.default_rng(2)
        y = np.cumsum(rng.normal(size=501)) * 0.1
        result = signaltool.run("cwt", [y], "--wavelet", "dog2", "--dt", 1, "--dj", 0.5, "--j1", 8)
        self.assertLess(np.abs(result["imag"]).max(), 1e-12, "an even order is real")
        x = y - y.mean()
        compared = 0
        for s, row in zip(result["scales"], np.array(result["real"])):
            points = int(10 * s) | 1
            in_time = np.convolve(x, ricker(points, s), mode="same")
            edge = max(math.ceil(math.sqrt(2) * s), points // 2)
            if len(x) - edge <= edge:
                continue
            inside = slice(edge, len(x) - edge)
            np.testing.assert_allclose(row[inside], in_time[inside], rtol=0, atol=1e-3, err_msg=f"scale {s}")
            compared += 1
        self.assertGreaterEqual(compared, 6)


class Reconstruction(unittest.TestCase):
    def test_two_tones_come_back_with_the_published_morlet_constants(self):
        n, dt, dj = 1024, 1.0, 0.125
        t = np.arange(n) * dt
        z = np.sin(2 * np.pi * t / 20) + 0.6 * np.sin(2 * np.pi * t / 73 + 0.4)
        result = signaltool.run("cwt", [z], "--wavelet", "morlet", "--dt", dt, "--dj", dj)
        w = coefficients(result)
        s = np.array(result["scales"])
        c_delta, psi0 = 0.776, np.pi ** -0.25
        rebuilt = dj * math.sqrt(dt) / (c_delta * psi0) * (w.real / np.sqrt(s)[:, None]).sum(axis=0)
        inside = slice(100, n - 100)
        amplitude = np.abs(z).max()
        self.assertLess(np.abs(rebuilt[inside] - (z - z.mean())[inside]).max(), 0.01 * amplitude)
        variance = dj * dt / (c_delta * n) * (np.abs(w) ** 2 / s[:, None]).sum()
        self.assertLess(abs(variance / z.var() - 1), 0.03)


if __name__ == "__main__":
    unittest.main()
