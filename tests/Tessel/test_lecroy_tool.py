"""corvelian-tool lecroy against traces written here with struct and decoded
with numpy: an independent writer and an independent reader of the same bytes.

The writer lays a trace out by LeCroy's published WAVEDESC template
(LECROY_2_3): "#9" and nine digits, the 346-byte block, the user text and the
time arrays, then the samples, in either byte order. numpy decodes the sample
block from the file's bytes at the offset the descriptor gives and scales it
in single precision; the tool's JSON must agree value for value.
"""

import datetime
import json
import os
import struct
import subprocess
import tempfile
import unittest

import numpy as np

TOOL = os.environ["CORVELIAN_TOOL"]

SAMPLE_TYPES = {0: "i1", 1: "i2"}  # anything else: 32-bit floats


def descriptor(order, comm_type, comm_order, lengths, gain, offset, **kw):
    """The 346 bytes of a WAVEDESC block."""
    d = bytearray(346)
    d[0:16] = b"WAVEDESC".ljust(16, b"\0")
    d[16:32] = b"LECROY_2_3".ljust(16, b"\0")
    struct.pack_into(order + "HH", d, 32, comm_type, comm_order)
    # WAVE_DESCRIPTOR USER_TEXT RES_DESC1 TRIGTIME_ARRAY RIS_TIME_ARRAY RES_ARRAY1 WAVE_ARRAY_1 WAVE_ARRAY_2
    struct.pack_into(order + "8I", d, 36, *lengths, 0)
    d[76:92] = b"LECROY WS3024".ljust(16, b"\0")
    struct.pack_into(order + "I", d, 92, 1234)
    d[96:112] = b"C1".ljust(16, b"\0")
    struct.pack_into(order + "9I", d, 116, kw.get("count", 0), 500, 0, 499, 0, 1, 0, kw.get("segments", 1), 1)
    struct.pack_into(order + "HH", d, 152, 0, 0)
    struct.pack_into(order + "ffffHH", d, 156, gain, offset, kw.get("max", 100.0), kw.get("min", -100.0), 8,
                     kw.get("segments", 1))
    struct.pack_into(order + "fdd", d, 176, kw.get("interval", 1e-9), kw.get("start", -5e-8), -5e-8)
    d[196:244] = b"V".ljust(48, b"\0")
    d[244:292] = b"S".ljust(48, b"\0")
    struct.pack_into(order + "f", d, 292, 1e-12)
    seconds, minutes, hours, days, months, year = kw.get("trigger", (38.5, 29, 16, 13, 10, 2022))
    struct.pack_into(order + "dBBBBH", d, 296, seconds, minutes, hours, days, months, year)
    struct.pack_into(order + "fHH", d, 312, 0.0, 0, 0)
    struct.pack_into(order + "HHHf", d, 322, 1, 16, kw.get("coupling", 2), kw.get("probe", 10.0))
    struct.pack_into(order + "HHffH", d, 332, 18, 0, 1.0, -offset, 3)
    return bytes(d)


def trace(big_endian=False, comm_type=1, samples=b"", user_text=0, trigtime=0, ris=0, res1=0, res_desc1=0,
          wave_array_1=None, comm_order=None, gain=0.001, offset=-0.25, **kw):
    order = ">" if big_endian else "<"
    if comm_order is None:
        comm_order = 0 if big_endian else 1
    if wave_array_1 is None:
        wave_array_1 = len(samples)
    lengths = (346, user_text, res_desc1, trigtime, ris, res1, wave_array_1)
    block = descriptor(order, comm_type, comm_order, lengths, gain, offset, **kw)
    filler = bytes((0x5A + i) % 256 for i in range(user_text + trigtime + ris + res1))
    body = block + filler + samples
    return b"#9" + b"%09d" % len(body) + body


def numpy_decode(data, inverted=False):
    """The amplitudes of a trace's bytes, decoded here from the descriptor."""
    order = "<" if struct.unpack_from("<H", data, 11 + 34)[0] == 1 else ">"
    comm_type, = struct.unpack_from(order + "H", data, 11 + 32)
    wd, ut, _rd, tt, ris, r1, wa1 = struct.unpack_from(order + "7I", data, 11 + 36)
    gain, offset = struct.unpack_from(order + "ff", data, 11 + 156)
    dtype = np.dtype(SAMPLE_TYPES.get(comm_type, "f4")).newbyteorder(order)
    start = 11 + wd + ut + tt + ris + r1
    raw = np.frombuffer(data, dtype=dtype, count=wa1 // dtype.itemsize, offset=start)
    g, o = np.float32(gain), np.float32(offset)
    if inverted:
        return raw.astype(np.float32) * -g + o
    return raw.astype(np.float32) * g + -o


class Tool:
    def __init__(self, test):
        self.test = test
        self.dir = tempfile.TemporaryDirectory()
        test.addCleanup(self.dir.cleanup)

    def run(self, data, *options, name="trace.trc"):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return subprocess.run([TOOL, "lecroy", path, *options], capture_output=True, text=True, timeout=60)

    def json(self, data, *options):
        run = self.run(data, *options)
        self.test.assertEqual(run.returncode, 0, run.stderr)
        return json.loads(run.stdout)


def as_float32(values):
    return np.array([np.nan if v == "nan" else float(v) for v in values], dtype=np.float32)


class AgainstNumpy(unittest.TestCase):
    def check(self, data, inverted=False):
        options = ["--values", "all"] + (["--inverted"] if inverted else [])
        out = Tool(self).json(data, *options)
        expected = numpy_decode(data, inverted)
        got = as_float32(out["amplitudes"])
        self.assertEqual(out["sampleCount"], len(expected))
        np.testing.assert_array_equal(got, expected)
        if len(expected):
            finite = expected[~np.isnan(expected)]
            if len(finite) == len(expected):
                self.assertEqual(np.float32(out["min"]), expected.min())
                self.assertEqual(np.float32(out["max"]), expected.max())
                self.assertEqual(out["argmax"], int(np.argmax(expected)))
                self.assertAlmostEqual(out["mean"], float(expected.astype(np.float64).mean()), delta=1e-9)
        return out

    def test_sample_types_byte_orders_and_inversion(self):
        rng = np.random.default_rng(27)
        ints16 = rng.integers(-32768, 32768, 1001).astype(np.int16)
        ints8 = rng.integers(-128, 128, 999).astype(np.int8)
        floats = rng.normal(0, 3, 257).astype(np.float32)
        for big in (False, True):
            o = ">" if big else "<"
            for comm_type, raw in ((1, ints16.astype(o + "i2").tobytes()), (0, ints8.tobytes()),
                                   (2, floats.astype(o + "f4").tobytes()), (5, floats.astype(o + "f4").tobytes())):
                # Each sample type once inverted, once not.
                inverted = big == (comm_type % 2 == 0)
                with self.subTest(big_endian=big, comm_type=comm_type, inverted=inverted):
                    self.check(trace(big, comm_type, raw, gain=0.0123, offset=0.75), inverted)

    def test_blocks_before_the_samples(self):
        samples = np.arange(-600, 600, 7, dtype="<i2").tobytes()
        layouts = ((0, 0, 0, 0), (17, 0, 0, 0), (0, 3200, 0, 0), (300, 3200, 12, 5), (1100, 0, 0, 0))
        for i, (ut, tt, ris, r1) in enumerate(layouts):
            big = i % 2 == 1
            with self.subTest(lengths=(ut, tt, ris, r1), big_endian=big):
                raw = np.frombuffer(samples, "<i2").astype(">i2" if big else "<i2").tobytes()
                self.check(trace(big, 1, raw, user_text=ut, trigtime=tt, ris=ris, res1=r1, res_desc1=10))

    def test_odd_byte_and_empty_block(self):
        out = self.check(trace(False, 1, b"\x01\x00\x02\x00\x03"))
        self.assertEqual(out["sampleCount"], 2)
        out = self.check(trace(False, 1, b""))
        self.assertEqual(out["sampleCount"], 0)
        self.assertIsNone(out["argmax"])

    def test_non_finite_float_samples_pass_through(self):
        values = np.array([1.0, np.inf, -np.inf, np.nan, 2.0], dtype="<f4")
        out = Tool(self).json(trace(False, 2, values.tobytes(), gain=1.0, offset=0.0), "--values", "all")
        self.assertEqual(out["amplitudes"][:4], [1.0, "inf", "-inf", "nan"])
        self.assertEqual(out["max"], "nan")
        self.assertEqual(out["argmax"], 3)

    def test_descriptor_and_record_fields(self):
        samples = np.array([5, -3, 12, 0], dtype=">i2").tobytes()
        data = trace(True, 1, samples, user_text=8, trigtime=32, segments=2, count=4, gain=0.5, offset=1.0,
                     coupling=3, probe=10.0, interval=2.5e-10, start=-1.25e-7, min=-20.0, max=30.0,
                     trigger=(59.999999999, 59, 23, 31, 12, 2023))
        out = Tool(self).json(data, "--inverted")
        d = out["descriptor"]
        self.assertEqual(d["DESCRIPTOR_NAME"], "WAVEDESC" + "\0" * 8)
        self.assertEqual(d["TEMPLATE_NAME"], "LECROY_2_3" + "\0" * 6)
        self.assertEqual(d["INSTRUMENT_NAME"].rstrip("\0"), "LECROY WS3024")
        self.assertEqual((d["COMM_TYPE"], d["COMM_ORDER"], d["WAVE_DESCRIPTOR"]), (1, 0, 346))
        self.assertEqual((d["USER_TEXT"], d["RES_DESC1"], d["TRIGTIME_ARRAY"], d["WAVE_ARRAY_1"]), (8, 0, 32, 8))
        self.assertEqual((d["INSTRUMENT_NUMBER"], d["SUBARRAY_COUNT"], d["WAVE_ARRAY_COUNT"]), (1234, 2, 4))
        self.assertEqual((d["TIMEBASE"], d["VERT_COUPLING"], d["FIXED_VERT_GAIN"], d["WAVE_SOURCE"]), (16, 3, 18, 3))
        self.assertEqual(d["TRIGGER_TIME"], {"seconds": 59.999999999, "minutes": 59, "hours": 23, "days": 31,
                                             "months": 12, "year": 2023})
        self.assertEqual(np.float32(d["VERTICAL_GAIN"]), np.float32(0.5))
        self.assertEqual(np.float32(d["HORIZ_INTERVAL"]), np.float32(2.5e-10))
        expected_keys = ["DESCRIPTOR_NAME", "TEMPLATE_NAME", "COMM_TYPE", "COMM_ORDER", "WAVE_DESCRIPTOR",
                         "USER_TEXT", "RES_DESC1", "TRIGTIME_ARRAY", "RIS_TIME_ARRAY", "RES_ARRAY1", "WAVE_ARRAY_1",
                         "WAVE_ARRAY_2", "INSTRUMENT_NAME", "INSTRUMENT_NUMBER", "TRACE_LABEL", "WAVE_ARRAY_COUNT",
                         "PNTS_PER_SCREEN", "FIRST_VALID_PNT", "LAST_VALID_PNT", "FIRST_POINT", "SPARSING_FACTOR",
                         "SEGMENT_INDEX", "SUBARRAY_COUNT", "SWEEPS_PER_ACQ", "POINTS_PER_PAIR", "PAIR_OFFSET",
                         "VERTICAL_GAIN", "VERTICAL_OFFSET", "MAX_VALUE", "MIN_VALUE", "NOMINAL_BITS",
                         "NOM_SUBARRAY_COUNT", "HORIZ_INTERVAL", "HORIZ_OFFSET", "PIXEL_OFFSET", "VERTUNIT",
                         "HORUNIT", "HORIZ_UNCERTAINTY", "TRIGGER_TIME", "ACQ_DURATION", "RECORD_TYPE",
                         "PROCESSING_DONE", "RIS_SWEEPS", "TIMEBASE", "VERT_COUPLING", "PROBE_ATT",
                         "FIXED_VERT_GAIN", "BANDWIDTH_LIMIT", "VERTICAL_VERNIER", "ACQ_VERT_OFFSET", "WAVE_SOURCE"]
        self.assertEqual(list(d), expected_keys)

        self.assertEqual(out["sampleCount"], 4)
        self.assertEqual(out["amplitudes"], [-1.5, 2.5, -5.0, 1.0])
        self.assertEqual(out["range"], [-20.0, 30.0])
        self.assertEqual(out["verticalCoupling"], "ground")
        self.assertEqual(out["probeAttenuation"], 10.0)
        self.assertEqual(out["startTime"], -1.25e-7)
        self.assertEqual(out["samplingTime"], float(np.float32(2.5e-10)))
        # 23:59:59.999999999 on New Year's Eve: the nanoseconds are truncated.
        expected = datetime.datetime(2023, 12, 31, 23, 59, 59)
        self.assertEqual(out["timeStamp"][:19], expected.isoformat())
        self.assertRegex(out["timeStamp"], r"^2023-12-31T23:59:59\.99999999\dZ$")

    def test_values_option(self):
        samples = np.arange(30, dtype="<i2").tobytes()
        tool = Tool(self)
        self.assertEqual(len(tool.json(trace(False, 1, samples))["amplitudes"]), 10)
        self.assertEqual(len(tool.json(trace(False, 1, samples), "--values", "3")["amplitudes"]), 3)
        self.assertEqual(len(tool.json(trace(False, 1, samples), "--values", "all")["amplitudes"]), 30)
        self.assertEqual(tool.run(trace(False, 1, samples), "--values", "many").returncode, 2)

    def test_absent_trigger_time(self):
        out = Tool(self).json(trace(False, 1, b"\0\0", trigger=(float("nan"), 0, 0, 1, 1, 2024)))
        self.assertIsNone(out["timeStamp"])


def declared(data, **lengths):
    """A little-endian trace whose descriptor declares other block lengths."""
    offsets = {"WAVE_DESCRIPTOR": 36, "USER_TEXT": 40, "TRIGTIME_ARRAY": 48, "WAVE_ARRAY_1": 60}
    out = bytearray(data)
    for name, value in lengths.items():
        struct.pack_into("<I", out, 11 + offsets[name], value)
    return bytes(out)


class Refusals(unittest.TestCase):
    """Damaged and hostile files: exit code 1, the error's text on standard error, nothing on standard output."""

    def test_damaged_files(self):
        good = trace(False, 1, np.arange(50, dtype="<i2").tobytes(), trigtime=3200)
        cases = [
            ("empty file", b"", "cut short"),
            ("prefix only", good[:11], "cut short"),
            ("cut inside the descriptor", good[:11 + 200], "cut short"),
            ("one sample byte short", good[:-1], "Incomplete wavesurfer file"),
            ("cut inside the trigger-time array", good[:11 + 346 + 1000], "Incomplete wavesurfer file"),
            ("4 GiB sample block", trace(False, 1, b"\0\0", wave_array_1=0xFFFFFFFF), "Incomplete wavesurfer file"),
            ("blocks past 2^32", declared(good, WAVE_DESCRIPTOR=0xFFFFFF00, USER_TEXT=0x200, TRIGTIME_ARRAY=0x100),
             "Incomplete wavesurfer file"),
            ("COMM_ORDER 7", trace(False, 1, b"\0\0", comm_order=7), "Undefined COMM_ORDER 7"),
            ("coupling 9", trace(False, 1, b"\0\0", coupling=9), "Undefined VERTICAL_COUPLING 9"),
            ("no WAVEDESC", good.replace(b"WAVEDESC", b"WAVEFORM"), "no WAVEDESC block"),
            ("text instead of a trace", b"time,volts\n" * 100, "no WAVEDESC block"),
        ]
        tool = Tool(self)
        for name, data, message in cases:
            with self.subTest(name):
                run = tool.run(data)
                self.assertEqual(run.returncode, 1, run.stdout[:200])
                self.assertIn(message, run.stderr)
                self.assertEqual(run.stdout, "")

    def test_missing_file_and_usage(self):
        run = subprocess.run([TOOL, "lecroy", "/nonexistent/trace.trc"], capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 1)
        self.assertIn("trace.trc", run.stderr)
        run = subprocess.run([TOOL, "lecroy"], capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 2)


if __name__ == "__main__":
    unittest.main()
