"""Hostile documents made from a normal one stay small: a blob that unpacks to
hundreds of megabytes of zeros is refused at its first bytes; a blob that starts
like an archive and a valid archive whose columns hold millions of references to
one number are refused at the document's memory budget; records that share one
data object unpack it once, however many they are; a document that refers to one
simulation record many times (written by Python's plistlib, which shares
objects) or gives two simulations one id is refused before any blob is unpacked;
archives that nest a hundred thousand deep, hold themselves, double into 2 ** 60
values or claim more objects or bytes than they hold are refused (the tool
gives the reader's reason).
Each is measured through the tool and through the document session as the
application opens documents (all simulations at once): exit status, message,
processor time and peak memory (getrusage of the child; processor time rather
than wall time, so a busy machine does not fail the test)."""

import copy
import json
import lzma
import os
import plistlib
import struct
import subprocess
import tempfile
import unittest
import uuid
import zlib

TOOL = os.environ["CORVELIAN_TOOL"]
SESSION = os.path.join(os.environ["CORVELIAN_BIN_DIR"], "open_in_session")
MIB = 1 << 20
CODES = {"lzma": 1, "lzfse": 2, "lz4": 3, "zlib": 4}
UNPACK_FAILED = 3  # dump's and open_in_session's exit status when a simulation's ions cannot be unpacked
BUDGET_MESSAGE = "ion data are damaged: unpacking them would take more than the "

# What a refusal may cost, beyond reading the same document with a small intact blob.
EXTRA_SECONDS = 4.0
PEAK_BYTES = 300 * MIB


def run(*args, program=TOOL):
    """Runs the tool; returns its exit status, output, error output, processor seconds and peak resident bytes.
    GNU time measures it: a child of this process would count this process's memory, with which it starts."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile(mode="r") as measured:
        status = subprocess.run(["/usr/bin/time", "-q", "-f", "%M %U %S", "-o", measured.name, program, *args],
                                stdout=out, stderr=err).returncode
        kib, user, system = measured.read().split()[-3:]
        out.seek(0)
        err.seek(0)
        return status, out.read().decode(), err.read().decode(), float(user) + float(system), int(kib) * 1024


def run_counting_output(*args):
    """Runs the tool with its output file being a pipe; returns its exit status, the bytes it wrote, its error
    output and its peak resident bytes."""
    with tempfile.NamedTemporaryFile(mode="r") as measured:
        with subprocess.Popen(["/usr/bin/time", "-q", "-f", "%M", "-o", measured.name, TOOL, *args, "/dev/stdout"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE) as child:
            written = sum(len(piece) for piece in iter(lambda: child.stdout.read(MIB), b""))
            err = child.stderr.read().decode()
            status = child.wait()
        return status, written, err, int(measured.read().split()[-1]) * 1024


def run_session(path):
    """Opens the document through the document session as the application does; the same results as run()."""
    return run(path, program=SESSION)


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


ION_KEYS = ["id", "xLaunchVelocity", "yLaunchVelocity", "zLaunchVelocity", "launchSpeed", "launchEnergy", "azimuth",
            "elevation", "timeOfFlight", "timeAtTurn", "xpositionAtTurn", "yPositionAtTurn", "zPositionAtTurn",
            "timeAtXPlaneCrossing", "timeAtYPlaneCrossing", "timeAtZPlaneCrossing", "yXPlaneCrossingPoint",
            "zXPlaneCrossingPoint", "xYPlaneCrossingPoint", "zYPlaneCrossingPoint", "xZPlaneCrossingPoint",
            "yZPlaneCrossingPoint", "xImpactPosition", "yImpactPosition", "zImpactPosition", "xImpactVelocity",
            "yImpactVelocity", "zImpactVelocity", "impactEnergy", "endOfLife", "impactSite", "isHittingSensor",
            "jacobian"]


def fan_in_archive(ions):
    """A keyed archive of a valid ion container of `ions` ions whose 33 columns each hold one-byte references to
    a single number: the integer 1 for ids and codes, true for the hit flags, the Float 1.5 for the rest."""
    keys = len(ION_KEYS)
    integer, real, true = 2 * keys + 1, 2 * keys + 2, 2 * keys + 3
    count = true + 1
    objects = [bytes([0xDF, 0x10, keys]) + bytes(range(1, keys + 1)) + bytes(range(keys + 1, 2 * keys + 1))]
    for key in ION_KEYS:
        objects.append((bytes([0x50 | len(key)]) if len(key) < 15 else bytes([0x5F, 0x10, len(key)])) + key.encode())
    for key in ION_KEYS:
        element = integer if key in ("id", "endOfLife", "impactSite") else true if key == "isHittingSensor" else real
        objects.append(b"\xAF\x12" + struct.pack(">I", ions) + bytes([element]) * ions)
    objects += [b"\x10\x01", b"\x22" + struct.pack(">f", 1.5), b"\x09"]
    assert len(objects) == count
    offsets, at = [], 8
    for o in objects:
        offsets.append(at)
        at += len(o)
    trailer = bytes(6) + bytes([4, 1]) + struct.pack(">QQQ", count, 0, at)
    body = b"".join([b"bplist00", *objects, *(struct.pack(">I", o) for o in offsets), trailer])
    return plistlib.dumps({"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": plistlib.UID(1)},
                           "$objects": ["$null", body]}, fmt=plistlib.FMT_BINARY)


def object_table(objects, top=0, count=None):
    """A binary property list of the encoded `objects` (references of four bytes), its trailer claiming `count`
    objects (their number when None)."""
    offsets, at = [], 8
    for o in objects:
        offsets.append(at)
        at += len(o)
    trailer = bytes(6) + bytes([8, 4]) + struct.pack(">QQQ", len(objects) if count is None else count, top, at)
    return b"".join([b"bplist00", *objects, *(struct.pack(">Q", o) for o in offsets), trailer])


def array_of(*references):
    """An encoded array of the objects at the references (fewer than 15)."""
    return bytes([0xA0 | len(references)]) + b"".join(struct.pack(">I", r) for r in references)


def nested_arrays(depth):
    """Arrays each holding the next, `depth` deep, around the integer 1."""
    return object_table([array_of(i + 1) for i in range(depth)] + [b"\x10\x01"])


def doubling_arrays(levels):
    """Arrays each holding the next twice: 2 ** `levels` values as a tree, `levels` + 1 objects as stored."""
    return object_table([array_of(i + 1, i + 1) for i in range(levels)] + [b"\x10\x01"])


def self_referring(project, key):
    """The project's binary property list with the value of `key` referring to the project's own dictionary."""
    marker = "stands for the project itself"
    data = bytearray(plistlib.dumps(dict(project, **{key: marker}), fmt=plistlib.FMT_BINARY, sort_keys=False))
    offset_size, ref_size, count, top, table = struct.unpack(">6xBBQQQ", data[-32:])
    offsets = [int.from_bytes(data[table + i * offset_size:table + (i + 1) * offset_size], "big")
               for i in range(count)]
    encoded = bytes([0x50 | len(marker)]) if len(marker) < 15 else bytes([0x5F, 0x10, len(marker)])
    index = next(i for i, o in enumerate(offsets) if data[o:o + len(encoded) + len(marker)] == encoded + marker.encode())
    root = offsets[top]
    assert data[root:root + 2] == b"\xDF\x10", "a dictionary of 15 to 255 keys"
    keys = data[root + 2]
    values = root + 3 + keys * ref_size
    references = [int.from_bytes(data[values + i * ref_size:values + (i + 1) * ref_size], "big") for i in range(keys)]
    at = values + references.index(index) * ref_size
    data[at:at + ref_size] = top.to_bytes(ref_size, "big")
    return bytes(data)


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
        cls.session_baseline = run_session(os.path.join(cls.dir.name, "zlib.qnf"))
        assert cls.session_baseline[0] == 0, cls.session_baseline[1:3]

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

    def assertSmall(self, result, baseline=None):
        baseline = baseline or self.baseline
        _, _, _, seconds, peak = result
        self.assertLess(seconds, baseline[3] + EXTRA_SECONDS, "%.2f s, the normal document %.2f s" %
                        (seconds, baseline[3]))
        self.assertLess(peak, max(PEAK_BYTES, baseline[4] + 200 * MIB), "%d MiB, the normal document %d MiB" %
                        (peak // MIB, baseline[4] // MIB))

    def with_records(self, method, blob, records):
        """The normal document with `records` copies of its simulation (ids of their own) that all hold `blob`:
        plistlib writes equal data once, so their records share one data object."""
        project = copy.deepcopy(self.normal[method])
        record = project["simulations"][0]
        project["simulations"] = []
        for _ in range(records):
            r = copy.deepcopy(record)
            r["id"] = str(uuid.uuid4()).upper()
            r["data"] = blob
            project["simulations"].append(r)
        return self.write(project, "%s-%d-records.qnf" % (method, records))

    def assertRefusedEverywhere(self, path, message, records=1):
        """Through the tool, every simulation names the error and a plot of one names the file and the error;
        through the session, one alert names them all. Both stay small."""
        result = run("dump", path)
        status, out, err, _, _ = result
        self.assertEqual(status, UNPACK_FAILED, err)
        simulations = json.loads(out)["simulations"]
        self.assertEqual(len(simulations), records)
        for simulation in simulations:
            self.assertIn(message, simulation["unpackError"])
        self.assertSmall(result)
        # A plot of it says which file and why.
        status, _, err, _, _ = run("analyze", path, "--simulation", "0", "--massline")
        self.assertEqual(status, 1, err)
        self.assertIn(path, err)
        self.assertIn(message, err)
        result = run_session(path)
        status, out, err, _, _ = result
        self.assertEqual(status, UNPACK_FAILED, err)
        title, text = out.split("\n", 1)
        self.assertEqual(title, "Failed to read simulations' ions")
        self.assertEqual(text.count(message), records, text)
        self.assertSmall(result, self.session_baseline)

    def test_a_blob_of_zeros_is_refused_at_its_first_bytes(self):
        for method in CODES:
            with self.subTest(method=method):
                path = self.with_blob(method, zeros_stream(method, 256))
                result = run("dump", path)
                status, out, err, _, _ = result
                self.assertEqual(status, UNPACK_FAILED, err)
                self.assertIn("not a binary property list", json.loads(out)["simulations"][0]["unpackError"])
                self.assertSmall(result)

    def test_a_blob_that_starts_as_an_archive_is_refused_at_the_budget(self):
        for method in CODES:
            with self.subTest(method=method):
                path = self.with_blob(method, zeros_stream(method, 256, head=b"bplist00"))
                self.assertRefusedEverywhere(path, BUDGET_MESSAGE)

    def test_columns_of_references_to_one_number_are_refused_before_they_are_read(self):
        # 1,000,000 ions in 33 MB of archive, 33 KB of zLib: the archive fits the budget, its ions do not.
        blob = zlib.compressobj(6, zlib.DEFLATED, -15)
        blob = blob.compress(fan_in_archive(1000000)) + blob.flush()
        self.assertRefusedEverywhere(self.with_blob("zlib", blob), BUDGET_MESSAGE)

    def test_records_that_share_a_bomb_unpack_it_once(self):
        bomb = zeros_stream("zlib", 256, head=b"bplist00")
        self.assertRefusedEverywhere(self.with_records("zlib", bomb, 8), BUDGET_MESSAGE, records=8)
        blob = lzma.compress(fan_in_archive(1000000), format=lzma.FORMAT_XZ, preset=0)
        self.assertRefusedEverywhere(self.with_records("lzma", blob, 40), BUDGET_MESSAGE, records=40)

    def test_records_that_share_a_normal_blob_all_get_its_ions(self):
        blob = self.normal["lzfse"]["simulations"][0]["data"]
        path = self.with_records("lzfse", blob, 40)
        status, out, err, _, _ = run("dump", path, "--ions", "1")
        self.assertEqual(status, 0, err)
        simulations = json.loads(out)["simulations"]
        self.assertEqual([s["numberOfIons"] for s in simulations], [2000] * 40)
        self.assertEqual(err.count("data size after decompressing"), 1, err)
        self.assertEqual(run_session(path)[0], 0)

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

    def test_a_long_string_referred_to_from_many_records_is_refused(self):
        """Strings are the objects a list may share: 1,000 records whose titles all refer to one string of
        200,000 characters (a file of half a megabyte) once took 1.2 GB to open; 2 MB of them took 17 GB."""
        project = copy.deepcopy(self.normal["zlib"])
        title = "T" * 200000  # plistlib writes equal strings once
        records = []
        for _ in range(1000):
            record = copy.deepcopy(project["simulations"][0])
            record["id"] = str(uuid.uuid4()).upper()
            record["title"] = title
            record["data"] = b""
            records.append(record)
        project["simulations"] = records
        path = self.write(project, "shared-title.qnf")
        result = run("dump", path)
        status, out, err, _, _ = result
        self.assertEqual((status, out), (1, ""), err)
        self.assertIn("The property list refers to its strings more often than its size allows: they would expand "
                      "to more than 16 times its size.", err)
        self.assertSmall(result)
        result = run_session(path)
        status, out, err, _, _ = result
        self.assertEqual(status, 1, out + err)
        self.assertEqual(out, "The document “shared-title.qnf” could not be opened.\n"
                              "The data couldn’t be read because it isn’t in the correct format.\n")
        self.assertSmall(result, self.session_baseline)

    def test_two_simulations_with_one_id_are_refused(self):
        project = copy.deepcopy(self.normal["lzfse"])
        record = project["simulations"][0]
        project["simulations"] = [record, copy.deepcopy(record)]
        status, out, err, _, _ = run("dump", self.write(project, "same-id.qnf"))
        self.assertEqual(status, 1, err)
        self.assertIn("Simulations 0 and 1 carry the same id " + record["id"], err)
        self.assertIn('Coding path: "simulations"[1]."id"', err)

    def test_archives_that_nest_loop_or_overclaim_are_refused(self):
        """The file's archive and the project's list inside it, each built to make a reader recurse without end,
        expand a few objects into 2 ** 60 values or allocate what their counts claim: the tool refuses them
        with the reader's reason, the session with the alert that the document could not be opened."""
        project = copy.deepcopy(self.normal["zlib"])

        def archived(inner):
            return plistlib.dumps({"$version": 100000, "$archiver": "NSKeyedArchiver",
                                   "$top": {"root": plistlib.UID(1)}, "$objects": ["$null", inner]},
                                  fmt=plistlib.FMT_BINARY)

        huge = struct.pack(">Q", 1 << 62)
        cases = [
            ("file-nested", nested_arrays(100000), "the property list is an array, not a keyed archive"),
            ("file-claims-objects", object_table([array_of(1), b"\x10\x01"], count=1 << 40),
             "offset table of 1099511627776 objects"),
            ("file-claims-bytes", object_table([b"\x4F\x13" + huge, b"\x10\x01"]),
             "data object 0 at offset 8 claims 4611686018427387904 entries"),
            ("list-nested", archived(nested_arrays(100000)), "Expected to decode Dictionary but found an array"),
            ("list-doubling", archived(doubling_arrays(60)), "Expected to decode Dictionary but found an array"),
            ("list-claims-entries", archived(object_table([b"\xAF\x13" + huge + b"\0\0\0\1", b"\x10\x01"])),
             "an array object 0 at offset 8 claims 4611686018427387904 entries"),
            ("list-in-itself", archived(self_referring(project, "target")),
             'refers to a dictionary (object 0) from more than one place; a list as the platform writes it never '
             'shares an array or a dictionary. Coding path: "target"'),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                path = os.path.join(self.dir.name, name + ".qnf")
                with open(path, "wb") as f:
                    f.write(data)
                result = run("dump", path)
                status, out, err, _, _ = result
                self.assertEqual((status, out), (1, ""), err)
                self.assertIn(message, err)
                self.assertSmall(result)
                result = run_session(path)
                status, out, err, _, _ = result
                self.assertEqual(status, 1, out + err)
                # The window's alert names the file; the reason is the tool's to tell.
                self.assertEqual(out, "The document “%s.qnf” could not be opened.\n"
                                      "The data couldn’t be read because it isn’t in the correct format.\n" % name)
                self.assertSmall(result, self.session_baseline)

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
