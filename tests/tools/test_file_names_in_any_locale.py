"""File names as a user of another language types them. Names with umlauts,
CJK characters and blanks are read and written under their own name in the
plain C locale too. A name whose bytes are not UTF-8 text (a Latin-1 name)
is never written under another name and never called missing: the tool says
that the name is not UTF-8 text, and leaves no file behind."""

import os
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]
LATIN1 = "Ma\udcdf"  # "Maß" in Latin-1 bytes, kept as bytes by os.fsencode


def tool(*args, locale="C"):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL=locale, LANG=locale)
    return subprocess.run([TOOL, *args], capture_output=True, timeout=120, env=env)


class FileNames(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.recording = os.path.join(self.folder.name, "flights.dat")
        done = tool("fly2-sample", self.recording, "--ions", "5")
        self.assertEqual(done.returncode, 0, done.stderr)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def names(self):
        return sorted(os.listdir(os.fsencode(self.folder.name)))

    def test_names_in_utf8_are_kept_in_the_c_locale(self):
        for name in ("Größe Ü", "飞行 数据"):
            with self.subTest(name=name):
                document = self.path(name + ".qnf")
                done = tool("import-fly2", self.recording, document, "--mass", "100")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(os.path.isfile(document), self.names())
                done = tool("dump", document, "--ions", "0")
                self.assertEqual(done.returncode, 0, done.stderr)

    def test_a_document_is_never_written_under_another_name(self):
        for command in (["new"], ["import-fly2", self.recording], ["import-quorset", self.recording]):
            with self.subTest(command=command[0]):
                before = self.names()
                done = tool(*command, self.path(LATIN1 + ".qnf"))
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(b"is not UTF-8 text", done.stderr)
                self.assertEqual(self.names(), before)

    def test_a_file_whose_name_is_not_utf8_is_not_called_missing(self):
        os.rename(self.recording, self.path(LATIN1 + ".dat"))
        done = tool("import-fly2", self.path(LATIN1 + ".dat"), self.path("out.qnf"))
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"is not UTF-8 text", done.stderr)
        self.assertNotIn(b"does not exist", done.stderr)

        done = tool("new", self.path("plain.qnf"))
        self.assertEqual(done.returncode, 0, done.stderr)
        os.rename(self.path("plain.qnf"), self.path(LATIN1 + ".qnf"))
        for command in (["dump"], ["analyze-ions"]):
            with self.subTest(command=command[0]):
                done = tool(*command, self.path(LATIN1 + ".qnf"))
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(b"is not UTF-8 text", done.stderr)
                self.assertNotIn(b"does not exist", done.stderr)


if __name__ == "__main__":
    unittest.main()
