"""Messages built from the system's error texts stay English under a German
locale: "cannot be written: No space left on device", never "Auf dem Gerät ist
kein Speicherplatz mehr verfügbar" inside an English sentence. The tests that
check such messages run again here with LANG and LC_ALL naming a German locale,
which is built with localedef into a temporary folder and chosen through
LOCPATH, so the check needs no system-wide locale."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from german_locale import build_german_locale  # noqa: E402

BIN = os.environ["CORVELIAN_BIN_DIR"]
HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)

# The test programs and the tests in them whose messages carry a system error text.
GTESTS = [
    ("platform_tests", "SystemErrorText.*:AtomicFile.*:FileInputStream.*:RegularFile.*"),
    ("model_tests", "Document.*"),
    ("common_tests", "Bookmark.*"),
    ("shell_tests", "SavingOverFiles.*:RecoveryWhileWorking.*:ShellWindow.ASaveOntoAFullDisc*:HostileEdges.*"),
    ("analysis_views_tests", "AnalysisView.AnExportOntoAFullDisc*"),
]
# Checks of the tool's messages, run whole.
SCRIPTS = [
    "tools/test_system_error_texts.py",
    "tools/test_failed_writes.py",
]


class UnderAGermanLocale(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = build_german_locale()
        cls.german = dict(os.environ, LOCPATH=cls.folder, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8",
                          QT_QPA_PLATFORM="offscreen")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_locale_translates_the_systems_texts(self):
        # Otherwise the runs below would pass whatever the code does.
        said = subprocess.run([sys.executable, "-c", "import locale, os; locale.setlocale(locale.LC_ALL, ''); "
                               "print(os.strerror(2))"], env=self.german, capture_output=True, text=True, check=True)
        self.assertEqual(said.stdout.strip(), "Datei oder Verzeichnis nicht gefunden")

    def test_the_tests_of_error_messages_pass(self):
        for program, tests in GTESTS:
            with self.subTest(program=program):
                done = subprocess.run([os.path.join(BIN, program), "--gtest_filter=" + tests, "--gtest_brief=1"],
                                      env=self.german, capture_output=True, text=True, timeout=600)
                self.assertEqual(done.returncode, 0, done.stdout[-6000:] + done.stderr[-3000:])
                self.assertNotIn("] 0 tests", done.stdout)  # a filter that matches nothing

    def test_the_checks_of_the_tools_messages_pass(self):
        for script in SCRIPTS:
            with self.subTest(script=script):
                done = subprocess.run([sys.executable, os.path.join(TESTS, script)], env=self.german,
                                      capture_output=True, text=True, timeout=900)
                self.assertEqual(done.returncode, 0, done.stdout[-3000:] + done.stderr[-6000:])


if __name__ == "__main__":
    unittest.main()
