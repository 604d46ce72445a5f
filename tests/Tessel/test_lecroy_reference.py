"""corvelian-tool lecroy against tests/support/lecroy_reference.py, a second
reader written from the description of the format alone, case by case: the
real traces of shared/data/lecroy, traces laid out here field by field in
both byte orders and every sample width, and damaged files, which both must
refuse for the same reason.
"""

import datetime
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import lecroy_reference as ref  # noqa: E402

TOOL = os.environ["CORVELIAN_TOOL"]
DATA = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared",
                                     "data", "lecroy"))
if not os.path.isdir(DATA):
    DATA = "/work/shared/data/lecroy"

# What the tool says on standard error for each refusal of the reference.
MESSAGES = {
    "headerError": "cut short",
    "notATrace": "has no WAVEDESC block",
    "incompleteFile": "Incomplete wavesurfer file",
    "comm_order": "Undefined COMM_ORDER {}",
    "coupling": "Undefined VERTICAL_COUPLING {}",
}


def layout(order="<", fields=None, samples=b"", blocks=(0, 0, 0, 0, 0), prefix=None, wave_array_1=None,
           descriptor_length=ref.DESCRIPTOR_LENGTH):
    """A trace's bytes: prefix, the WAVEDESC block with `fields` set by name
    (everything else zero), USER_TEXT, RES_DESC1, TRIGTIME, RIS and RES_ARRAY1
    blocks of the `blocks` lengths filled with a pattern, then the samples."""
    values = {"DESCRIPTOR_NAME": "WAVEDESC", "TEMPLATE_NAME": "LECROY_2_3", "COMM_TYPE": 1,
              "COMM_ORDER": 0 if order == ">" else 1, "VERTICAL_GAIN": 1.0, "VERT_COUPLING": 0,
              "TRIGGER_DAYS": 1, "TRIGGER_MONTHS": 1, "TRIGGER_YEAR": 2000}
    values.update(fields or {})
    user_text, res_desc1, trigtime, ris, res1 = blocks
    values.update(WAVE_DESCRIPTOR=descriptor_length, USER_TEXT=user_text, RES_DESC1=res_desc1,
                  TRIGTIME_ARRAY=trigtime, RIS_TIME_ARRAY=ris, RES_ARRAY1=res1)
    values["WAVE_ARRAY_1"] = len(samples) if wave_array_1 is None else wave_array_1
    d = bytearray(ref.DESCRIPTOR_LENGTH)
    for name, offset, kind in ref.FIELDS:
        if name is None:
            continue
        if isinstance(kind, tuple):
            value = values.get(name, b"")
            raw = value if isinstance(value, bytes) else value.encode("utf-8")
            d[offset:offset + kind[1]] = raw[:kind[1]].ljust(kind[1], b"\0")
        else:
            struct.pack_into(order + kind, d, offset, values.get(name, 0))
    d = bytes(d).ljust(descriptor_length, b"\xee")[:max(descriptor_length, ref.DESCRIPTOR_LENGTH)]
    # RES_DESC1 lies in no offset sum; its bytes are not in the file.
    filler = bytes((0xA5 ^ i) & 0xFF for i in range(user_text + trigtime + ris + res1))
    body = d + filler + samples
    if prefix is None:
        prefix = b"#9" + b"%09d" % len(body)
    return prefix + body


def patched(data, order="<", **fields):
    """The bytes with descriptor fields overwritten, the file left as it was."""
    out = bytearray(data)
    kinds = {name: (offset, kind) for name, offset, kind in ref.FIELDS}
    for name, value in fields.items():
        offset, kind = kinds[name]
        struct.pack_into(order + kind, out, ref.PREFIX + offset, value)
    return bytes(out)


class Tool:
    def __init__(self, test):
        self.test = test
        self.dir = tempfile.TemporaryDirectory()
        test.addCleanup(self.dir.cleanup)
        self.n = 0

    def run(self, path, inverted=False):
        options = ["--values", "all"] + (["--inverted"] if inverted else [])
        return subprocess.run([TOOL, "lecroy", path, *options], capture_output=True, text=True, timeout=60)

    def write(self, data):
        self.n += 1
        path = os.path.join(self.dir.name, "case%d.trc" % self.n)
        with open(path, "wb") as f:
            f.write(data)
        return path


def tool_floats(values):
    return np.array([float(v) for v in values], dtype=np.float32)


class Compare(unittest.TestCase):
    def setUp(self):
        self.tool = Tool(self)

    def agree(self, data, inverted=False, path=None):
        """Runs both readers on the bytes and holds every output field of the
        tool against the reference. Returns the reference's trace."""
        if path is None:
            path = self.tool.write(data)
        run = self.tool.run(path, inverted)
        try:
            expected = ref.convert(data, inverted)
        except ref.LecroyError as error:
            self.assertEqual(run.returncode, 1, "the tool read what the reference refuses (%s)" % error)
            self.assertIn(MESSAGES[error.kind].format(error.detail), run.stderr)
            self.assertEqual(run.stdout, "")
            return None
        self.assertEqual(run.returncode, 0, run.stderr)
        out = json.loads(run.stdout)
        got = tool_floats(out["amplitudes"])
        self.assertEqual(out["sampleCount"], len(expected.amplitudes))
        np.testing.assert_array_equal(got, expected.amplitudes)
        self.assertEqual(out["startTime"], expected.startTime)
        self.assertEqual(out["samplingTime"], expected.samplingTime)
        np.testing.assert_array_equal(tool_floats(out["range"]), np.array(expected.range, dtype=np.float32))
        self.assertEqual(out["verticalCoupling"], expected.verticalCoupling)
        self.assertEqual(out["probeAttenuation"], expected.probeAttenuation)
        self.assert_stamp(out["timeStamp"], expected.timeStamp)
        self.assert_descriptor(out["descriptor"], expected.descriptor)
        return expected

    def assert_stamp(self, got, expected):
        if expected is None:
            self.assertIsNone(got)
            return
        stamp, nanos = expected
        self.assertIsNotNone(got)
        day, _, rest = got.partition("T")
        self.assertTrue(rest.endswith("Z"), got)
        clock, _, fraction = rest[:-1].partition(".")
        self.assertEqual(day + "T" + clock, stamp.isoformat(), got)
        self.assertEqual(int(fraction), nanos, got)

    def assert_descriptor(self, got, expected):
        for name, _offset, kind in ref.FIELDS:
            if name is None or name.startswith("TRIGGER_"):
                continue
            value = expected[name]
            if kind == "f":
                self.assertEqual(np.float32(got[name]), np.float32(value), name)
            else:
                self.assertEqual(got[name], value, name)
        trigger = got["TRIGGER_TIME"]
        for part in ("seconds", "minutes", "hours", "days", "months", "year"):
            value = expected["TRIGGER_" + part.upper()]
            if isinstance(value, float) and not math.isfinite(value):
                self.assertEqual(trigger[part], str(value))
            else:
                self.assertEqual(trigger[part], value, part)


class RealTraces(Compare):
    def test_real_files(self):
        with open(os.path.join(DATA, "expected.json")) as f:
            published = json.load(f)
        for name in ("pulse.trc", "pulse_sequence.trc", "issue_1.trc", "header.trc"):
            path = os.path.join(DATA, name)
            with open(path, "rb") as f:
                data = f.read()
            for inverted in (False, True):
                with self.subTest(name, inverted=inverted):
                    self.agree(data, inverted, path=path)
        # The published figures of the Python reader's test suite, as a check
        # that the reference itself reads the real files right (that reader
        # scales in double precision, this one in single).
        pulse = ref.convert(open(os.path.join(DATA, "pulse.trc"), "rb").read())
        self.assertEqual(len(pulse.amplitudes), published["pulse.trc"]["samples"])
        self.assertAlmostEqual(float(pulse.amplitudes[:100].astype(np.float64).mean()),
                               published["pulse.trc"]["mean_volts_first_100"], delta=5e-8)
        at = int(np.argmax(pulse.amplitudes))
        self.assertAlmostEqual(pulse.startTime + at * pulse.samplingTime,
                               published["pulse.trc"]["time_of_max_seconds"], delta=1e-15)
        sequence = ref.convert(open(os.path.join(DATA, "pulse_sequence.trc"), "rb").read())
        self.assertEqual(len(sequence.amplitudes), 20 * 502)
        header = ref.read_descriptor(open(os.path.join(DATA, "header.trc"), "rb").read())
        want = published["header.trc"]["descriptor"]
        self.assertEqual((header["WAVE_ARRAY_1"], header["SUBARRAY_COUNT"], header["INSTRUMENT_NUMBER"]),
                         (want["wave_array1"], want["subarray_count"], want["instrument_number"]))
        stamp, nanos = ref.time_stamp(header)
        self.assertEqual(stamp.replace(microsecond=nanos // 1000).isoformat(), want["trigger_time"])


class Generated(Compare):
    def test_sample_widths_and_byte_orders(self):
        rng = np.random.default_rng(7)
        ints8 = rng.integers(-128, 128, 301).astype(np.int8)
        ints16 = np.concatenate([[-32768, 32767, 0, -1, 1], rng.integers(-32768, 32768, 400)]).astype(np.int16)
        floats = np.concatenate([[np.finfo(np.float32).max, -np.finfo(np.float32).max, np.finfo(np.float32).tiny,
                                  1.4e-45, -0.0, 0.0], rng.normal(0, 5, 200)]).astype(np.float32)
        cases = [(0, ints8, "i1"), (1, ints16, "i2"), (2, floats, "f4"), (3, floats, "f4"), (65535, floats, "f4")]
        for order in ("<", ">"):
            for comm_type, values, code in cases:
                samples = values.astype(np.dtype(code).newbyteorder(order)).tobytes()
                for gain, offset in ((0.0123, 0.75), (1.0, 0.0), (-3e-5, -1e3)):
                    for inverted in (False, True):
                        data = layout(order, {"COMM_TYPE": comm_type, "VERTICAL_GAIN": gain,
                                              "VERTICAL_OFFSET": offset}, samples)
                        with self.subTest(order=order, comm_type=comm_type, gain=gain, inverted=inverted):
                            self.agree(data, inverted)

    def test_overflowing_scaling(self):
        samples = np.array([3.0e38, -3.0e38, np.inf, -np.inf, np.nan, 1.0], dtype="<f4").tobytes()
        for gain, offset in ((10.0, 0.0), (1.0, -3.0e38), (0.0, 0.0), (float("inf"), 1.0)):
            with self.subTest(gain=gain, offset=offset):
                self.agree(layout("<", {"COMM_TYPE": 2, "VERTICAL_GAIN": gain, "VERTICAL_OFFSET": offset}, samples))

    def test_every_header_field(self):
        """Every field set to a distinct value at once, in both byte orders."""
        fields = {}
        for i, (name, _offset, kind) in enumerate(ref.FIELDS):
            if name is None or name in ("DESCRIPTOR_NAME", "COMM_TYPE", "COMM_ORDER", "WAVE_DESCRIPTOR", "USER_TEXT", "RES_DESC1",
                                        "TRIGTIME_ARRAY", "RIS_TIME_ARRAY", "RES_ARRAY1", "WAVE_ARRAY_1",
                                        "VERT_COUPLING") or name.startswith("TRIGGER_"):
                continue
            if isinstance(kind, tuple):
                fields[name] = ("F%d-%s" % (i, name)).encode()[:kind[1]]
            elif kind in ("f", "d"):
                fields[name] = (i + 1) * 1.25e-3 * (-1) ** i
            elif kind == "H":
                fields[name] = 0xFFFF - i
            else:
                fields[name] = 0xFFFFFFFF - i
        fields.update(TRIGGER_SECONDS=7.25, TRIGGER_MINUTES=8, TRIGGER_HOURS=9, TRIGGER_DAYS=10,
                      TRIGGER_MONTHS=11, TRIGGER_YEAR=2019, VERT_COUPLING=4)
        samples = np.arange(-5, 6, dtype=np.int16)
        for order in ("<", ">"):
            for blocks in ((0, 0, 0, 0, 0), (3, 10, 16, 8, 4)):
                data = layout(order, fields, samples.astype(order + "i2").tobytes(), blocks=blocks)
                with self.subTest(order=order, blocks=blocks):
                    self.agree(data)

    def test_couplings_texts_and_trigger_times(self):
        cases = [{"VERT_COUPLING": c} for c in range(6)] + [{"VERT_COUPLING": 0xFFFF}]
        cases += [{"INSTRUMENT_NAME": b"\xff\xfebroken"}, {"VERTUNIT": "µV".encode()}, {"TRACE_LABEL": b"C1\0x"},
                  {"HORUNIT": b"s" * 48}]
        for seconds in (0.0, 12.5, 59.999999999, 61.0, -0.5, 1e300, float("nan"), float("inf"), 2.0 ** 63,
                        4.9e-324):
            cases.append({"TRIGGER_SECONDS": seconds})
        for months, days, hours, minutes, year in ((12, 31, 23, 59, 2023), (2, 29, 0, 0, 2024), (2, 29, 0, 0, 2023),
                                                    (13, 1, 0, 0, 2000), (0, 0, 0, 0, 2000), (1, 1, 255, 255, 1970),
                                                    (255, 255, 0, 0, 2000), (1, 1, 0, 0, 1), (1, 1, 0, 0, 0),
                                                    (9, 21, 0, 12, 1677), (9, 22, 0, 13, 1677), (4, 11, 23, 47, 2262),
                                                    (4, 12, 0, 0, 2262), (1, 1, 0, 0, 65535)):
            cases.append({"TRIGGER_MONTHS": months, "TRIGGER_DAYS": days, "TRIGGER_HOURS": hours,
                          "TRIGGER_MINUTES": minutes, "TRIGGER_YEAR": year})
        for fields in cases:
            with self.subTest(fields=fields):
                self.agree(layout("<", fields, b"\x02\x00"))

    def test_block_lengths_and_edges(self):
        samples = np.arange(-50, 50, 3, dtype="<i2").tobytes()
        cases = [
            ("empty sample block", layout("<", {}, b"")),
            ("one sample", layout("<", {}, b"\x07\x80")),
            ("odd byte ignored", layout("<", {}, b"\x01\x00\x02\x00\x03")),
            ("three float bytes", layout("<", {"COMM_TYPE": 2}, b"\x01\x02\x03")),
            ("user text and time arrays", layout("<", {}, samples, blocks=(17, 0, 3200, 12, 5))),
            ("RES_DESC1 not skipped", layout("<", {}, samples, blocks=(0, 10, 0, 0, 0))),
            ("sample offset above 1024", layout(">", {}, samples, blocks=(1100, 0, 2000, 0, 0))),
            ("longer WAVE_DESCRIPTOR", layout("<", {}, samples, descriptor_length=400)),
            ("trailing bytes after the block", layout("<", {}, samples) + b"\x09" * 33),
            ("WAVE_DESCRIPTOR 0: samples from the descriptor's own bytes",
             patched(layout("<", {}, samples), WAVE_DESCRIPTOR=0)),
            ("WAVE_DESCRIPTOR 0, float samples", patched(layout(">", {"COMM_TYPE": 2}, b"\0" * 400), ">",
                                                         WAVE_DESCRIPTOR=0)),
            ("other prefix of 11 bytes", layout("<", {}, samples, prefix=b"XXXXXXXXXXX")),
        ]
        for name, data in cases:
            for inverted in (False, True):
                with self.subTest(name, inverted=inverted):
                    self.agree(data, inverted)

    def test_damaged_files(self):
        good = layout("<", {}, np.arange(50, dtype="<i2").tobytes(), blocks=(0, 0, 3200, 0, 0))
        cases = [
            ("empty file", b""),
            ("prefix only", good[:11]),
            ("cut inside the descriptor", good[:11 + 200]),
            ("cut one byte before the descriptor's end", good[:11 + 345]),
            ("cut right after the descriptor", good[:11 + 346]),
            ("cut inside the trigger-time array", good[:11 + 346 + 1000]),
            ("one sample byte short", good[:-1]),
            ("4 GiB sample block", layout("<", {}, b"\0\0", wave_array_1=0xFFFFFFFF)),
            ("block lengths past 2^32", patched(layout("<", {}, b"\0\0"), WAVE_DESCRIPTOR=0xFFFFFF00, USER_TEXT=0x200,
                                                TRIGTIME_ARRAY=0x100)),
            ("name padded with blanks", layout("<", {"DESCRIPTOR_NAME": "WAVEDESC        "}, b"\0\0")),
            ("name in lower case", layout("<", {"DESCRIPTOR_NAME": "wavedesc"}, b"\0\0")),
            ("longer name", layout("<", {"DESCRIPTOR_NAME": "WAVEDESCRIPTOR"}, b"\0\0")),
            ("no prefix", layout("<", {}, b"\0\0" * 100, prefix=b"")),
            ("COMM_ORDER 2 and cut inside the descriptor", layout("<", {"COMM_ORDER": 2}, b"")[:11 + 100]),
            ("text instead of a trace", b"time,volts\n" * 100),
            ("COMM_ORDER 2", layout("<", {"COMM_ORDER": 2}, b"\0\0")),
            ("COMM_ORDER 256", layout("<", {"COMM_ORDER": 256}, b"\0\0")),
            ("empty block past the file's end", layout("<", {}, b"", blocks=(0, 0, 100, 0, 0))[:-100]),
        ]
        for name, data in cases:
            with self.subTest(name):
                self.agree(data)


if __name__ == "__main__":
    unittest.main()
