"""Reads the documents that this system writes with an independent reader
(tests/support/document_reader.py, written from the descriptions of the
binary property list, the keyed archive, LZFSE/LZVN, Apple's LZ4 framing,
raw DEFLATE and xz alone), checks every byte-level field on the way, and
compares what it finds with what `corvelian-tool dump` reads and with the
recording a document was imported from.

Cases: a document of one ion and of none, in every compression; the test
fixtures' documents; measured tables of a Quorset import; turning data with
absent elements; an imported recording of several LZFSE blocks; a document
opened and saved again, with its kept bytes and packed anew.

CORVELIAN_DOCUMENT_BYTES_IONS sets the recording's ions (200000 for a long
run by hand)."""

import ctypes
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import document_reader as reader  # noqa: E402
import document_writer  # noqa: E402
import fly2_reference  # noqa: E402

TOOL = os.environ["CORVELIAN_TOOL"]
BIN = os.environ.get("CORVELIAN_BIN_DIR", os.path.dirname(TOOL))
FIXTURES = os.environ["CORVELIAN_FIXTURES_DIR"]
CODECS = ["none", "lzma", "lzfse", "lz4", "zlib"]
# Ions of the imported recording: enough for several LZFSE blocks.
IMPORTED_IONS = int(os.environ.get("CORVELIAN_DOCUMENT_BYTES_IONS", "3000"))

VECTORS = {"launchVelocity": ("xLaunchVelocity", "yLaunchVelocity", "zLaunchVelocity"),
           "impactPosition": ("xImpactPosition", "yImpactPosition", "zImpactPosition"),
           "impactVelocity": ("xImpactVelocity", "yImpactVelocity", "zImpactVelocity"),
           "positionAtTurn": ("xpositionAtTurn", "yPositionAtTurn", "zPositionAtTurn"),
           "xPlaneCrossingPoint": ("yXPlaneCrossingPoint", "zXPlaneCrossingPoint"),
           "yPlaneCrossingPoint": ("xYPlaneCrossingPoint", "zYPlaneCrossingPoint"),
           "zPlaneCrossingPoint": ("xZPlaneCrossingPoint", "yZPlaneCrossingPoint")}
SCALARS = ["id", "launchSpeed", "launchEnergy", "azimuth", "elevation", "timeOfFlight", "timeAtTurn",
           "timeAtXPlaneCrossing", "timeAtYPlaneCrossing", "timeAtZPlaneCrossing", "impactEnergy", "endOfLife",
           "impactSite", "isHittingSensor", "jacobian"]


def liblz4():
    try:
        lib = ctypes.CDLL("liblz4.so.1")
    except OSError:
        return None
    lib.LZ4_decompress_safe_usingDict.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_int,
                                                  ctypes.c_char_p, ctypes.c_int]
    return lib


def lz4_by_liblz4(lib, data):
    """Apple's LZ4 framing with every block handed to liblz4, which also
    holds each block to the LZ4 ending rules (last bytes literals)."""
    out = bytearray()
    pos = 0
    while data[pos:pos + 4] != b"bv4$":
        if data[pos:pos + 4] == b"bv4-":
            n = struct.unpack_from("<I", data, pos + 4)[0]
            out += data[pos + 8:pos + 8 + n]
            pos += 8 + n
            continue
        raw, enc = struct.unpack_from("<II", data, pos + 4)
        history = bytes(out[-65536:])
        dest = ctypes.create_string_buffer(raw)
        got = lib.LZ4_decompress_safe_usingDict(data[pos + 12:pos + 12 + enc], dest, enc, raw, history,
                                                len(history))
        if got != raw:
            raise reader.FormatError(f"liblz4 refuses the block at {pos} ({got})")
        out += dest.raw
        pos += 12 + enc
    return bytes(out)


def tool(*args, program=TOOL):
    return subprocess.run([program, *args], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8"))


def read(path, stats=None):
    with open(path, "rb") as f:
        return reader.read_document(f.read(), stats)


def ion_values(columns, i):
    """The ion at i as the dump names its fields (None / [] for absent)."""
    ion = {}
    for name in SCALARS:
        column = columns[name]
        if len(column) == 0:
            ion[name] = 0 if name == "impactSite" else None
        elif name + "?" in columns and not columns[name + "?"][i]:
            ion[name] = None
        else:
            ion[name] = column[i].item()
    for name, parts in VECTORS.items():
        if len(columns[parts[0]]) == 0 or not all(columns.get(p + "?", [True] * (i + 1))[i] for p in parts):
            ion[name] = []
        else:
            ion[name] = [columns[p][i].item() for p in parts]
    return ion


def same(ours, theirs):
    """Equal as Floats: the dump prints the shortest text of each Float, and a
    value that is not finite as its text or as null."""
    if isinstance(ours, list):
        return isinstance(theirs, list) and len(ours) == len(theirs) and all(map(same, ours, theirs))
    if ours is None or isinstance(ours, bool):
        return ours == theirs
    if theirs is None:
        return isinstance(ours, float) and not math.isfinite(ours)
    if isinstance(theirs, str):
        theirs = float(theirs)
    if math.isnan(theirs):
        return math.isnan(ours)
    return np.float32(ours) == np.float32(theirs)


class DocumentBytes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def agrees_with_dump(self, path, stats=None):
        """Reads the document independently, checks its records, and compares
        every simulation's columns with the ions the tool unpacks."""
        project = read(path, stats)
        reader.check_record("project", project, reader.PROJECT_FORMS)
        if shutil.which("plistutil"):
            parsed = subprocess.run(["plistutil", "-i", path, "-f", "xml"], capture_output=True, timeout=60)
            self.assertEqual(parsed.returncode, 0, f"libplist refuses {path}: {parsed.stderr!r}")
        done = tool("dump", path, "--ions", "100000000")
        self.assertEqual(done.returncode, 0, done.stderr)
        dumped = json.loads(done.stdout)
        self.assertEqual(project["id"], dumped["id"])
        self.assertEqual(project["projectName"], dumped["projectName"])
        self.assertEqual(len(project["simulations"]), len(dumped["simulations"]))
        for k, (sim, theirs) in enumerate(zip(project["simulations"], dumped["simulations"])):
            columns = sim.pop("ions")
            reader.check_record(f"simulation {k}", sim, reader.SIMULATION_FORMS)
            self.assertEqual(sim["id"], theirs["id"])
            self.assertEqual(sim["compression"], theirs["compression"])
            self.assertEqual(len(sim["data"]), theirs["dataBytes"])
            if sim["compression"] == 3 and liblz4():
                self.assertEqual(lz4_by_liblz4(liblz4(), sim["data"]), reader.lz4_decode(sim["data"]))
            self.assertEqual(len(columns["id"]), theirs["numberOfIons"], f"{path}: simulation {k}")
            for i, want in enumerate(theirs["ions"]):
                ours = ion_values(columns, i)
                for name, value in ours.items():
                    self.assertTrue(same(value, want[name]),
                                    f"{os.path.basename(path)}: simulation {k} ion {i} {name}: {value} != {want[name]}")
            sim["ions"] = columns
        return project

    def test_one_ion_and_none_in_every_compression(self):
        cases = [(codec, ions) for codec in CODECS for ions in (1, 0)]
        paths = {case: self.path("tiny-%s-%d.qnf" % case) for case in cases}
        with ThreadPoolExecutor(4) as pool:
            made = dict(zip(cases, pool.map(
                lambda case: tool("new", paths[case], "--sample-ions", str(case[1]), "--compression", case[0]),
                cases)))
        for codec, ions in cases:
            with self.subTest(codec=codec, ions=ions):
                self.assertEqual(made[codec, ions].returncode, 0, made[codec, ions].stderr)
                project = self.agrees_with_dump(paths[codec, ions])
                self.assertEqual([len(s["ions"]["id"]) for s in project["simulations"]], [ions])
                self.assertEqual(project["simulations"][0]["compression"], CODECS.index(codec))

    def test_documents_of_other_conforming_writers_open_with_the_same_ions(self):
        choices = {"none": {"ref_size": 3, "offset_size": 3, "mutable": True},  # the widths Swift's encoder picks
                   "lzma": {"real8": True},  # and xz with CRC32 at preset 1
                   "lzfse": {"int8": True, "ref_size": 8},  # and bvx1 blocks, an empty stored block
                   "lz4": {"offset_size": 8, "int16": True},  # and a block that ends with a match
                   "zlib": {"mutable": True, "real8": True}}  # and DEFLATE at level 9
        paths = {codec: (self.path(f"ours-{codec}.qnf"), self.path(f"theirs-{codec}.qnf")) for codec in CODECS}
        with ThreadPoolExecutor(4) as pool:
            made = list(pool.map(lambda c: tool("new", paths[c][0], "--sample-ions", "300", "--compression", c),
                                 CODECS))
            self.assertEqual([m.returncode for m in made], [0] * len(CODECS), [m.stderr for m in made])
            for codec in CODECS:
                with open(paths[codec][0], "rb") as f, open(paths[codec][1], "wb") as g:
                    g.write(document_writer.rewrite(f.read(), **choices[codec]))
            dumps = list(pool.map(lambda p: tool("dump", p, "--ions", "1000"),
                                  [p for codec in CODECS for p in paths[codec]]))
        for k, codec in enumerate(CODECS):
            with self.subTest(codec=codec, **choices[codec]):
                ours, theirs = dumps[2 * k], dumps[2 * k + 1]
                self.assertEqual((ours.returncode, theirs.returncode), (0, 0), theirs.stderr)
                ours, theirs = json.loads(ours.stdout), json.loads(theirs.stdout)
                self.assertEqual(theirs["id"], ours["id"])
                self.assertEqual(theirs["simulations"][0]["numberOfIons"], 300)
                self.assertEqual(theirs["simulations"][0]["ions"], ours["simulations"][0]["ions"])

    def test_the_fixtures_documents(self):
        found = []
        for root, _, files in os.walk(FIXTURES):
            found += [os.path.join(root, f) for f in files if f.endswith(".qnf")]
        self.assertTrue(found)
        for path in sorted(found):
            with self.subTest(path=os.path.relpath(path, FIXTURES)):
                self.agrees_with_dump(path)

    def test_measured_tables_and_launch_positions_of_a_quorset_import(self):
        def item(tag, fmt="", *values):
            return struct.pack(">H" + fmt, tag, *values)

        def floats(tag, values):
            return item(tag, "%df" % len(values), *values)

        stream = (item(105, "H8s", 8, b"imported") + item(160, "h", 1) + item(450, "H", 2) + item(451, "f", 0.5)
                  + item(400, "h", 3) + item(401, "h", 2) + floats(402, [1.9, -2.7, 3]) + floats(403, [100, 200])
                  + floats(404, [1, 2, 3, 4, 5, 6]) + floats(405, [7, 8, 9, 10, 11, 12])
                  + floats(406, [-1, -2, -3, -4, -5, -6]))
        source = self.path("measured.quorset")
        with open(source, "wb") as f:
            f.write(stream)
        document = self.path("measured.qnf")
        done = tool("import-quorset", source, document)
        self.assertEqual(done.returncode, 0, done.stderr)
        project = self.agrees_with_dump(document)
        efficiency = project["efficiency"]
        self.assertEqual(efficiency["positionIDs"], [1, -2, 3])
        self.assertEqual(efficiency["potentials"], [100.0, 200.0])
        self.assertEqual(efficiency["data"], [[7, 8, 9], [10, 11, 12]])
        self.assertEqual([(p["posID"], p["position"]) for p in project["launchPosition"]], [(2, 0.5)])

    def test_turning_data_with_absent_elements_and_a_large_id(self):
        def rec(ion, event, tof, x=0.0, y=0.0, z=0.0, vx=0.0, vy=0.0, vz=0.0, ke=0.0):
            return ",".join(str(v) for v in (ion, event, tof, 40.0, 1, x, y, z, 0, 0, vx, vy, vz, ke)) + "\n"

        # ion 0 turns, the others do not; all cross x = 100; 4294967040 is the
        # largest id a recording's Float numbers can hold
        lines = ['"Number of Ions to Fly = 3"\n',
                 '"Ion N","Events","TOF","Mass","Charge","X","Y","Z","Azm","Elv","Vx","Vy","Vz","KE"\n']
        for ion, ke, vx, turns in ((1, 0, 0, False), (4294967040, 4, 3, False), (0, 9, 2, True)):
            lines.append(rec(ion, 1, 0, vx=vx, ke=ke))
            lines.append(rec(ion, 512, 3.25 if turns else 0.05, 50, 1, 2))
            lines.append(rec(ion, 1024, 4.5, 100, 0.5, -0.25, vx=vx))
            lines.append(rec(ion, 4, 12.5, 300, 1.5, -2, -vx, 0, 0, ke + 10))
        recording = self.path("turning.dat")
        with open(recording, "w") as f:
            f.writelines(lines)
        document = self.path("turning.qnf")
        done = tool("import-fly2", recording, document, "--mass", "40", "--acceleration-voltage", "1000",
                    "--energy-step", "1", "--azimuth-step", "5", "--elevation-step", "5")
        self.assertEqual(done.returncode, 0, done.stderr)
        sim = self.agrees_with_dump(document)["simulations"][0]
        self.assertIs(sim["hasTurningData"], True)
        columns = sim["ions"]
        self.assertEqual(sorted(columns["id"].tolist()), [0, 1, 4294967040])
        self.assertEqual(sorted(columns["xpositionAtTurn?"].tolist()), [False, False, True])
        self.assertEqual(len(columns["timeAtXPlaneCrossing"]), 3)
        self.assertEqual(len(columns["timeAtYPlaneCrossing"]), 0)

    def test_an_imported_recording_reads_as_recorded_and_saves_again(self):
        # a name beyond ASCII and beyond the 16-bit plane: the title is stored as UTF-16 text
        title = "Flüg-東京-😀"
        recording = self.path(title + ".dat")
        done = tool("fly2-sample", recording, "--ions", str(IMPORTED_IONS))
        self.assertEqual(done.returncode, 0, done.stderr)
        document = self.path("sample.qnf")
        sheet = {"mass": 100, "accelerationVoltage": 2500, "reflectronVoltage": 0, "energyStep": 0.2,
                 "azimuthStep": 5, "elevationStep": 5}
        done = tool("import-fly2", recording, document, "--mass", "100", "--acceleration-voltage", "2500",
                    "--energy-step", "0.2", "--azimuth-step", "5", "--elevation-step", "5")
        self.assertEqual(done.returncode, 0, done.stderr)
        stats = {}
        project = self.agrees_with_dump(document, stats)
        sim = project["simulations"][0]
        self.assertEqual(sim["compression"], 2)
        self.assertEqual(sim["title"], title)
        self.assertGreater(stats[0]["blocks"].count("bvx2"), 1, stats[0]["blocks"])

        # the reader's checks are live: one wrong field in the stream is found
        data = sim["data"]
        second = data.index(b"bvx2", 4)
        for name, broken in (("n_raw_bytes", data[:4] + struct.pack("<I", struct.unpack_from("<I", data, 4)[0] + 1)
                              + data[8:]),
                             ("n_literals of the second block",
                              data[:8 + second] + bytes([data[8 + second] ^ 1]) + data[9 + second:]),
                             ("the end of stream", data[:-1] + b"#"),
                             ("a missing end of stream", data[:-4])):
            with self.subTest(broken=name), self.assertRaises(reader.FormatError):
                reader.decompress(2, broken)

        # the columns against the recording, read by the independent Fly2 reader
        with open(recording, "rb") as f:
            expected = fly2_reference.finish(fly2_reference.read(f.read(), sheet))
        columns = sim["ions"]
        self.assertEqual(len(columns["id"]), len(expected["ions"]))
        for i, want in enumerate(expected["ions"]):
            ours = ion_values(columns, i)
            for name in ("id", "launchVelocity", "launchEnergy", "launchSpeed", "timeOfFlight", "impactPosition",
                         "impactVelocity", "impactEnergy", "azimuth", "elevation", "jacobian"):
                want_value = want[name]
                if isinstance(want_value, list):
                    want_value = [float(v) for v in want_value]
                elif not isinstance(want_value, (int, type(None))):
                    want_value = float(want_value)
                self.assertTrue(same(ours[name], want_value), f"ion {i} {name}: {ours[name]} != {want_value}")

        # saved again: the kept bytes unchanged, and packed anew from the ions
        session = os.path.join(BIN, "open_in_session")
        for repack in (False, True):
            with self.subTest(repack=repack):
                again = self.path(f"again-{repack}.qnf")
                done = tool(document, "--save-as", again, *(["--repack"] if repack else []), program=session)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                resaved = self.agrees_with_dump(again)
                other = resaved["simulations"][0]
                if not repack:
                    self.assertEqual(other["data"], sim["data"])
                for name in reader.COLUMNS:
                    np.testing.assert_array_equal(other["ions"][name], columns[name], err_msg=name)


if __name__ == "__main__":
    unittest.main()
