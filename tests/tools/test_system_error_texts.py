"""The tool's messages that carry the system's reason for a failed read, write
or folder give it in English, like the rest of the message, whatever locale
the environment names (py.platform.test_error_texts_german runs this under a
German one). The drawing commands start a Qt application, which takes the
environment's locale for the whole process."""

import os
import shutil
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


class SystemErrorTexts(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        # A plain file: a path through it names no folder.
        self.file = os.path.join(self.dir, "file")
        open(self.file, "w").close()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_the_reasons_are_english(self):
        missing = os.path.join(self.dir, "missing")
        under = os.path.join(self.file, "out")
        cases = [
            (["axis-titles", under + ".png"],
             "corvelian-tool axis-titles: The file \"" + under + ".png\" cannot be written: Not a directory"),
            (["new", under + ".qnf"],
             "corvelian-tool new: The file \"" + under + ".qnf\" cannot be written: Not a directory"),
            (["colortables", under],
             "corvelian-tool colortables: cannot make the folder \"" + under + "\": Not a directory"),
            (["plist-json", missing],
             "corvelian-tool plist-json: The file \"missing\" couldn't be opened: No such file or directory"),
            (["fit-nist", missing], "corvelian-tool fit-nist: cannot read " + missing + ": No such file or directory"),
            (["import-quorset", missing, os.path.join(self.dir, "out.qnf")],
             "Failed to import Quorset project: The file \"missing\" couldn't be opened: No such file or directory"),
        ]
        for args, message in cases:
            with self.subTest(command=args[0]):
                done = run(*args)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(message + "\n", done.stderr)


if __name__ == "__main__":
    unittest.main()
