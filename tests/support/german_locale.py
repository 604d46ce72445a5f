"""A German locale built with localedef into a temporary folder, chosen
through LOCPATH, so a test needs no system-wide locale."""

import os
import shutil
import subprocess
import tempfile
import unittest


def build_german_locale():
    """The folder to give as LOCPATH, holding de_DE.UTF-8; skips the test
    where Debian's locales package (localedef and the locale source) is missing."""
    if shutil.which("localedef") is None or not os.path.exists("/usr/share/i18n/locales/de_DE"):
        raise unittest.SkipTest("localedef or the de_DE locale source is missing (Debian's locales package)")
    folder = tempfile.mkdtemp()
    subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(folder, "de_DE.UTF-8")],
                   capture_output=True)
    return folder
