"""Hostile documents made from a normal one stay small: a blob that unpacks to
hundreds of megabytes of zeros is refused at its first bytes, a blob that starts
like an archive is refused at the unpacking bound, and a document that refers to
one simulation record many times (written by Python's plistlib, which shares
objects) or gives two simulations one id is refused before any blob is unpacked.
Each is measured through the tool: its exit status, its message, its processor
time and its peak memory (getrusage of the child; processor time rather than
wall time, so a busy machine does not fail the test)."""

import copy
import json
import lzma
import os
import plistlib
import subprocess
import tempfile
import unittest
import zlib

TOOL = os.environ["CORVELIAN_TOOL"]
MIB = 1 << 20
CODES = {"lzma": 1, "lzfse": 2, "lz4": 3, "zlib": 4}
UNPACK_FAILED = 3  # dump's exit status when a simulation's ions cannot be unpacked

# What a refusal may cost, beyond reading the same document with a small intact blob.
EXTRA_SECONDS = 1.0
PEAK_BYTES = 200 * MIB


def run(*args):
    """Runs the tool; returns its exit status, output, error output, processor seconds and peak resident bytes."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen([TOOL, *args], stdout=out, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = usage.ru_utime + usage.ru_stime
        out.seek(0)
        err.seek(0)
        return (os.waitstatus_to_exitcode(status), out.read().decode(), err.read().decode(), seconds,
                usage.ru_maxrss * 1024)


def run_counting_output(*args):
    """Runs the tool with its output file being a pipe; returns its exit status, the bytes it wrote, its error
    output and its peak resident bytes."""
    child = subprocess.Popen([TOOL, *args, "/dev/stdout"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    written = sum(len(piece) for piece in iter(lambda: child.stdout.read(MIB), b""))
    err = child.stderr.read().decode()
    _, status, usage = os.wait4(child.pid, 0)
    return os.waitstatus_to_exitcode(status), written, err, usage.ru_maxrss * 1024


def tool(*args):
    return subprocess.run([TOOL, *args], check=True, capture_output=True).stdout


_streams = {}


def zeros_stream(method, mib, head=b""):
    """`head` followed by `mib` MiB of zeros, compressed by the method, made without holding the zeros."""
    if (method, mib, head) not in _streams:
        _streams[method, mib, head] = make_zeros_stream(method, mib, head)
    return _streams[method, mib, head]


def make_zeros_stream(method, mib, head):
    zeros = bytes(MIB)
    if method == "zlib":
        c = zlib.compressobj(5, zlib.DEFLATED, -15)
        return c.compress(head) + b"".join(c.compress(zeros) for _ in range(mib)) + c.flush()
    if method == "lzma":
        c = lzma.LZMACompressor(format=lzma.FORMAT_XZ, preset=0)
        return c.compress(head) + b"".join(c.compress(zeros) for _ in range(mib)) + c.flush()
    # LZ4 and LZFSE: the tool's blocks of one MiB of zeros, repeated (their matches reach back into zeros only),
    # behind a stored block with the head.
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "zeros"), "wb") as f:
            f.write(zeros)
        tool("compress", "--method", method, os.path.join(d, "zeros"), os.path.join(d, "blob"))
        with open(os.path.join(d, "blob"), "rb") as f:
            one = f.read()
    stored, end = (b"bv4-", b"bv4$") if method == "lz4" else (b"bvx-", b"bvx$")
    assert one.endswith(end)
    first = stored + len(head).to_bytes(4, "little") + head if head else b""
    return first + one[:-len(end)] * mib + end


class HostileDocuments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.normal = {}  # method -> the property list of a normal document with 2,000 ions
        for method in CODES:
            path = os.path.join(cls.dir.name, method + ".qnf")
            tool("new", path, "--sample-ions", "2000", "--compression", method)
            with open(path, "rb") as f:
                archive = plistlib.loads(f.read())
            cls.normal[method] = plistlib.loads(archive["$objects"][archive["$top"]["root"].data])
        # What reading a normal document costs here (the sanitizers' build takes longer).
        cls.baseline = run("dump", os.path.join(cls.dir.name, "zlib.qnf"))
        assert cls.baseline[0] == 0, cls.baseline[2]

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def write(self, project, name):
        archive = {"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": plistlib.UID(1)},
                   "$objects": ["$null", plistlib.dumps(project, fmt=plistlib.FMT_BINARY)]}
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(plistlib.dumps(archive, fmt=plistlib.FMT_BINARY))
        return path

    def with_blob(self, method, blob):
        project = copy.deepcopy(self.normal[method])
        project["simulations"][0]["data"] = blob
        return self.write(project, method + "-blob.qnf")

    def assertSmall(self, result):
        _, _, _, seconds, peak = result
        self.assertLess(seconds, self.baseline[3] + EXTRA_SECONDS, "%.2f s, the normal document %.2f s" %
                        (seconds, self.baseline[3]))
        self.assertLess(peak, max(PEAK_BYTES, self.baseline[4] + 100 * MIB), "%d MiB, the normal document %d MiB" %
                        (peak // MIB, self.baseline[4] // MIB))

    def test_a_blob_of_zeros_is_refused_at_its_first_bytes(self):
        for method in CODES:
            with self.subTest(method=method):
                path = self.with_blob(method, zeros_stream(method, 256))
                result = run("dump", path)
                status, out, err, _, _ = result
                self.assertEqual(status, UNPACK_FAILED, err)
                self.assertIn("not a binary property list", json.loads(out)["simulations"][0]["unpackError"])
                self.assertSmall(result)

    def test_a_blob_that_starts_as_an_archive_is_refused_at_the_bound(self):
        for method in CODES:
            with self.subTest(method=method):
                path = self.with_blob(method, zeros_stream(method, 64, head=b"bplist00"))
                result = run("dump", path, "--unpack-limit", str(16 * MIB))
                status, out, err, _, _ = result
                self.assertEqual(status, UNPACK_FAILED, err)
                message = json.loads(out)["simulations"][0]["unpackError"]
                self.assertIn("ion data are damaged: they unpack to more than %d bytes" % (16 * MIB), message)
                self.assertSmall(result)

    def test_one_record_referred_to_many_times_is_refused(self):
        for method in CODES:
            with self.subTest(method=method):
                project = copy.deepcopy(self.normal[method])
                record = project["simulations"][0]
                project["simulations"] = [record] * 1000  # plistlib writes one object and 1,000 references
                result = run("dump", self.write(project, method + "-shared.qnf"))
                status, out, err, _, _ = result
                self.assertEqual(status, 1, err)
                self.assertEqual(out, "")
                self.assertIn("from more than one place", err)
                self.assertIn('Coding path: "simulations"[1]', err)
                self.assertSmall(result)

    def test_two_simulations_with_one_id_are_refused(self):
        project = copy.deepcopy(self.normal["lzfse"])
        record = project["simulations"][0]
        project["simulations"] = [record, copy.deepcopy(record)]
        status, out, err, _, _ = run("dump", self.write(project, "same-id.qnf"))
        self.assertEqual(status, 1, err)
        self.assertIn("Simulations 0 and 1 carry the same id " + record["id"], err)
        self.assertIn('Coding path: "simulations"[1]."id"', err)

    def test_decompress_writes_its_output_as_it_is_made(self):
        for method in CODES:
            with self.subTest(method=method):
                blob = os.path.join(self.dir.name, "zeros." + method)
                with open(blob, "wb") as f:
                    f.write(zeros_stream(method, 256))
                status, written, err, peak = run_counting_output("decompress", "--method", method, blob)
                self.assertEqual(status, 0, err)
                self.assertEqual(written, 256 * MIB)
                # A few pieces of a megabyte at most, beside what the tool takes anyway.
                self.assertLess(peak, self.baseline[4] + 32 * MIB, err)

    def test_a_large_valid_document_still_opens(self):
        path = os.path.join(self.dir.name, "large.qnf")
        tool("new", path, "--sample-ions", "250000")
        status, out, err, _, _ = run("dump", path, "--ions", "1")
        self.assertEqual(status, 0, err)
        simulation = json.loads(out)["simulations"][0]
        self.assertEqual(simulation["numberOfIons"], 250000)
        self.assertEqual(simulation["ions"][0]["id"], 1)


if __name__ == "__main__":
    unittest.main()
