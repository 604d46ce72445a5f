"""The tool's readers of outside files take regular files only and bound what
a line may hold: a pipe without a writer, /dev/zero and a line that never ends
are refused at once, with an error that says why and, for a recording, names
the line. An import is not written over the file it reads. Each command runs
as a user would run it, with a time limit that a hang or a runaway read would
break."""

import os
import resource
import shutil
import subprocess
import tempfile
import time
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]
LAUNCH = "1,1,0,100,1,0,0,0,0,90,1,0,0,1"
HIT = "1,4,8,100,1,300,0,0,0,90,8,0,0,2500"
TITLES = "Ion N,Events,TOF,Mass,Charge,X,Y,Z,Azm,Elv,Vx,Vy,Vz,KE"
NOT_REGULAR = "Failed to import Fly2 simulation: Failed to open simulation file: it is no regular file"
CR_ENDS = ("Failed to import Fly2 simulation: Found a carriage return that ends a line without a line feed in "
           "line 1 of simulation file; the recording's lines must end in LF or CR LF")


def run(args):
    """Exit status, error output and seconds of one command, and the largest peak memory (MiB) of the
    commands run so far, which bounds this one's."""
    start = time.monotonic()
    process = subprocess.Popen([TOOL, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                               env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    try:
        _, err = process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise AssertionError("corvelian-tool " + " ".join(args) + " did not end")
    seconds = time.monotonic() - start
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return process.returncode, err, seconds, usage.ru_maxrss / 1024


class InputRefusals(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.pipe = self.path("pipe.dat")
        os.mkfifo(self.pipe)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def recording(self, name, text):
        with open(self.path(name), "w", newline="") as f:
            f.write(text)
        return self.path(name)

    def test_recordings_that_mislead_or_never_end(self):
        endless = self.path("endless.dat")
        with open(endless, "w") as f:
            f.write("Number of Ions to Fly = 1\n" + TITLES + "\n")
            row = (LAUNCH + ",") * 1000
            for _ in range(700):  # 23 MB in one line
                f.write(row)
        cases = [
            ("wrong ion ID", self.recording("wrong.dat", "Number of Ions to Fly = 2\n" + LAUNCH + "\n2" + HIT[1:] + "\n"),
             "Failed to import Fly2 simulation: Extracted event for wrong ion ID. (line 3)"),
            ("CR-only line ends", self.recording("cr.dat", "Number of Ions to Fly = 1\r" + LAUNCH + "\r" + HIT + "\r"),
             CR_ENDS),
            ("a misspelt title row", self.recording(
                "titles.dat", "Number of Ions to Fly = 1\n" + TITLES.replace("Events", "Evefts") + "\n" + LAUNCH +
                "\n" + HIT + "\n"),
             "Failed to import Fly2 simulation: The recording's columns (Ion N, Evefts, TOF, Mass, Charge, X, Y, Z, "
             "Azm, Elv, Vx, Vy, Vz, KE) are not the ones the import reads"),
            ("a line that does not end", endless,
             "Failed to import Fly2 simulation: Found more than 65536 characters in line 3 of simulation file"),
            ("/dev/zero", "/dev/zero", NOT_REGULAR),
            ("a pipe without a writer", self.pipe, NOT_REGULAR),
        ]
        for name, source, message in cases:
            with self.subTest(name):
                out = self.path("out.qnf")
                code, err, seconds, _ = run(["import-fly2", source, out])
                self.assertEqual(code, 1, err)
                self.assertIn(message, err)
                self.assertLess(seconds, 10)
                self.assertFalse(os.path.exists(out))

    def test_other_readers_refuse_what_is_no_regular_file(self):
        cases = [
            (["import-quorset", "{}", "{out}"], "Failed to import Quorset project: The file \"{name}\" couldn't be "
             "opened: it is no regular file"),
            (["plist-json", "{}"], "corvelian-tool plist-json: The file \"{name}\" couldn't be opened: it is no "
             "regular file"),
            (["dump", "{}"], "is not a regular file"),
            (["lecroy", "{}"], "The file \"{name}\" is no regular file"),
            (["fit-nist", "{}"], "corvelian-tool fit-nist: cannot read {path}: it is no regular file"),
            (["spline-lasso", "{}"], "corvelian-tool spline-lasso: cannot read {path}: it is no regular file"),
            (["signal", "peaks", "{}", "--width-range", "1,2"], "cannot read {path}: it is no regular file"),
            (["compress", "--method", "zlib", "{}", "{out}"], "cannot open {path}: it is no regular file"),
            (["decompress", "--method", "zlib", "{}", "{out}"], "cannot open {path}: it is no regular file"),
            (["named-colours", "unarchive", "{}"], "named-colours: cannot read {path}: it is no regular file"),
        ]
        for source in [self.pipe, "/dev/zero"]:
            for args, message in cases:
                with self.subTest(args[0], source=source):
                    out = self.path("out.qnf")
                    args = [a.format(source, out=out) for a in args]
                    code, err, seconds, _ = run(args)
                    self.assertNotEqual(code, 0)
                    self.assertIn(message.format(name=os.path.basename(source), path=source), err)
                    self.assertLess(seconds, 10)
                    self.assertFalse(os.path.exists(out))

    def test_an_import_written_onto_the_file_it_reads_is_refused(self):
        # The output named by its own path, by another path, through a link and as a second name of the file.
        recording = self.path("sample.dat")
        code, err, _, _ = run(["fly2-sample", recording, "--ions", "20"])
        self.assertEqual(code, 0, err)
        quorset = self.path("described.quorset")
        with open(quorset, "wb") as f:
            f.write(bytes([0x00, 0x69, 0x00, 0x03]) + b"abc")  # a description item (tag 105) alone
        os.symlink(recording, self.path("link.dat"))
        os.link(quorset, self.path("second.quorset"))
        cases = [
            ("import-fly2", recording, recording),
            ("import-fly2", recording, os.path.join(self.dir, ".", "sample.dat")),
            ("import-fly2", recording, self.path("link.dat")),
            ("import-quorset", quorset, quorset),
            ("import-quorset", quorset, self.path("second.quorset")),
        ]
        for command, source, out in cases:
            with self.subTest(command, out=out):
                with open(source, "rb") as f:
                    before = f.read()
                code, err, _, _ = run([command, source, out])
                self.assertEqual(code, 2, err)
                self.assertIn("corvelian-tool " + command + ": '" + out + "' is the file being imported; the "
                              "document would replace it. Choose another OUT", err)
                with open(source, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertTrue(os.path.islink(self.path("link.dat")))
        # Another name is written as before.
        code, err, _, _ = run(["import-quorset", quorset, self.path("new.qnf")])
        self.assertEqual(code, 0, err)
        self.assertTrue(os.path.isfile(self.path("new.qnf")))

    def test_a_line_that_does_not_end_is_not_held(self):
        endless = self.path("endless.dat")
        with open(endless, "w") as f:
            f.write("Number of Ions to Fly = 1\n")
            chunk = "7" * (1 << 20)
            for _ in range(200):  # 200 MiB without a line feed
                f.write(chunk)
        code, err, seconds, peak = run(["import-fly2", endless, self.path("out.qnf")])
        self.assertEqual(code, 1, err)
        self.assertIn("Found more than 65536 characters in line 2 of simulation file", err)
        self.assertLess(peak, 200)


    def test_lines_of_a_few_bytes_are_not_held_many_times_over(self):
        # 24 MB of lines of one number: each would take far more memory as a read line than in the file.
        short = self.path("short.dat")
        with open(short, "w") as f:
            f.write("Number of Ions to Fly = 5\n" + LAUNCH + "\n")
            f.write("1\n" * 12_000_000)
        out = self.path("out.qnf")
        code, err, seconds, peak = run(["import-fly2", short, out])
        self.assertEqual(code, 1, err)
        self.assertIn("Found incomplete record in line 3 of simulation file", err)
        self.assertFalse(os.path.exists(out))
        # The AddressSanitizer build's allocator holds freed memory back and pads every block; the
        # bound holds for the plain build, the sanitized one gets room for that overhead.
        self.assertLess(peak, 450 if "ASAN_OPTIONS" in os.environ else 300)

if __name__ == "__main__":
    unittest.main()
