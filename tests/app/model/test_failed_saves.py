"""A save that the system stops part way (here a limit on file sizes, as a full
disc would) names the system's reason, leaves the old document byte for byte as
it was and leaves no temporary file behind."""

import os
import resource
import signal
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]


def limit_file_size(size):
    def apply():
        # Ignored, the signal turns a write past the limit into the error EFBIG.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
    return apply


class FailedSaves(unittest.TestCase):
    def test_a_save_cut_short_names_the_reason_and_keeps_the_old_file(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "project.qnf")
            subprocess.run([TOOL, "new", path], check=True, capture_output=True)
            with open(path, "rb") as f:
                old = f.read()
            result = subprocess.run([TOOL, "new", path, "--sample-ions", "20000", "--compression", "none"],
                                    capture_output=True, text=True, preexec_fn=limit_file_size(64 * 1024))
            self.assertEqual(result.returncode, 1)
            self.assertIn('The file "%s" cannot be written: File too large' % path, result.stderr)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), old)
            self.assertEqual(os.listdir(d), ["project.qnf"])


if __name__ == "__main__":
    unittest.main()
