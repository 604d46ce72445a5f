"""A small file that asks for much: `signal cg` takes memory by what the file
holds, not by the size or the number of iterations that a line of it names;
`fit-nist` holds a file's lines and words at a few bytes each, whatever their
number. Each case runs the tool as a user would and reads its own peak memory."""

import os
import struct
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

    def test_a_large_file_is_refused_without_being_held(self):
        # 1 GiB of nothing on disc: the text readers once read up to their bound (signal kept twice that)
        # before refusing it by its size; the property list and document readers took all of it in memory
        # before refusing it by its first bytes (as File > Open does, through the same reader as dump).
        not_a_list = 'The data couldn’t be read because it isn’t in the correct format. ({}not a binary property ' \
                     'list (no "bplist00" header))'
        cases = [
            (["plist-json", "{}"], "corvelian-tool plist-json: " + not_a_list.format("")),
            (["dump", "{}"], "corvelian-tool dump: " + not_a_list.format("not a keyed archive: ")),
            (["signal", "cwt", "{}"], "corvelian-tool signal: cannot read {}: it is larger than 256 MiB"),
            (["spline-lasso", "{}"], "corvelian-tool spline-lasso: cannot read {}: it is larger than 64 MiB"),
            (["fit-nist", "{}"], "corvelian-tool fit-nist: cannot read {}: it is larger than 16 MiB"),
            (["named-colours", "unarchive", "{}"], "named-colours: cannot read {}: it is larger than 64 MiB"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "sparse.txt")
            with open(path, "wb") as f:
                f.truncate(1 << 30)
            for args, message in cases:
                with self.subTest(args[0]):
                    code, err, peak = peak_mib([a.format(path) for a in args])
                    self.assertLess(peak, LIMIT_MIB)
                    self.assertNotEqual(code, 0)
                    self.assertIn(message.format(path), err)

    def test_compress_holds_its_input_once(self):
        # 256 MiB of nothing on disc, compressed to a few hundred kilobytes: the input was once held twice.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "sparse.bin")
            with open(path, "wb") as f:
                f.truncate(256 << 20)
            code, err, peak = peak_mib(["compress", "--method", "lz4", path, os.path.join(folder, "out.lz4")])
            self.assertEqual(code, 0, err)
            self.assertLess(peak, 256 + LIMIT_MIB)

    def test_nist_files_of_many_lines_or_words(self):
        # Both at the 16 MiB that fit-nist reads: each line or word once took tens of bytes of its own.
        size = 16 << 20
        header = ("Dataset Name:  Wide\nStarting Values (lines 5 to 5)\nCertified Values (lines 5 to 5)\n"
                  "Data (lines 6 to 6)\nb1 = 1 1 1 1\n")
        cases = [
            ("line ends only", "\n" * size, 'no "Dataset Name:" line', 200),
            ("one data line of 8 million numbers", header + "1 " * ((size - len(header)) // 2 - 1) + "\n",
             "line 6 holds more than 16 numbers", 80),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for name, text, message, limit in cases:
                with self.subTest(name):
                    path = os.path.join(folder, "set.dat")
                    with open(path, "w") as f:
                        f.write(text)
                    code, err, peak = peak_mib(["fit-nist", path])
                    self.assertEqual(code, 1, err)
                    self.assertIn(message, err)
                    self.assertLess(peak, limit * 2 if "ASAN_OPTIONS" in os.environ else limit)

    def test_a_quorset_file_of_lab_lines_without_values(self):
        # 650 bytes: 64 lab lines of 65,535 rows without values, which cost the file nothing; the project kept
        # them all and writing its document took over a gigabyte and half a minute.
        item = lambda tag: struct.pack(">H", tag)
        line = item(433) + struct.pack(">h", 1) + item(504) + struct.pack(">H", 0) + item(507) + \
            struct.pack(">H", 65535) + item(509)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "lines.qpj")
            with open(path, "wb") as f:
                f.write(item(105) + struct.pack(">H", 3) + b"abc" + line * 64)
            out = os.path.join(folder, "lines.qnf")
            code, err, peak = peak_mib(["import-quorset", path, out])
            self.assertEqual(code, 1, err)
            self.assertIn("Quorset data item 433 has an invalid count: more than 65536 rows without values.", err)
            self.assertFalse(os.path.exists(out))
            self.assertLess(peak, LIMIT_MIB)


if __name__ == "__main__":
    unittest.main()
