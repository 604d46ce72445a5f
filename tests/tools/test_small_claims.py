"""A small file that asks for much: `signal cg` takes memory by what the file
holds, not by the size or the number of iterations that a line of it names.
Each case runs the tool as a user would and reads its own peak memory."""

import os
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]
# The AddressSanitizer build's allocator pads every block; its quarantine of freed blocks is turned off
# below, as it would count memory the tool has given back.
LIMIT_MIB = 160 if "ASAN_OPTIONS" in os.environ else 80
ENV = dict(os.environ)
if "ASAN_OPTIONS" in ENV:
    ENV["ASAN_OPTIONS"] += ":quarantine_size_mb=0"


def peak_mib(args):
    """Exit status and peak memory (MiB) of one run of the tool, its output thrown away."""
    process = subprocess.Popen([TOOL, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENV)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    err = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    return process.returncode, err, usage.ru_maxrss / 1024


class SmallClaims(unittest.TestCase):
    def test_cg_files_of_a_few_lines(self):
        ones = lambda n: " ".join(["1"] * n)
        cases = [
            # 27 bytes: a matrix of 2^24 columns that nothing multiplies or solves.
            ("a bare size", "size 16777216\ndiagonal 0 1\n"),
            # 2 kB: 100,000 iterates of 300 values each, none converging.
            ("many iterations", f"size 300\ndiagonal 0 {ones(300)}\nrhs {ones(300)}\niterations 100000\n"
                                "tolerance 0\n"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for name, text in cases:
                with self.subTest(name):
                    path = os.path.join(folder, "cg.txt")
                    with open(path, "w") as f:
                        f.write(text)
                    code, err, peak = peak_mib(["signal", "cg", path])
                    self.assertEqual(code, 0, err)
                    self.assertLess(peak, LIMIT_MIB)


if __name__ == "__main__":
    unittest.main()
