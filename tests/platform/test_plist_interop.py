#!/usr/bin/env python3
"""Python's plistlib reads the binary property lists and keyed archives this
project writes, and this project reads what plistlib writes.

Our side is `corvelian-tool plist-json` (reading) and the `plist_from_json`
test helper (writing); both use the marked JSON of plist-json, in which reals,
dates, data, UIDs, 16-byte integers and sets are one-key objects."""

import base64
import datetime
import json
import math
import os
import plistlib
import struct
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]
HELPER = os.path.join(os.environ["CORVELIAN_BIN_DIR"], "plist_from_json")
REFERENCE = datetime.datetime(2001, 1, 1)
MARKERS = {"$real32", "$real64", "$date", "$data", "$uid", "$integer128", "$set", "$dictionary"}


class Real32(float):
    """A value this project writes as a 4-byte real."""


def float32(x):
    return struct.unpack(">f", struct.pack(">f", x))[0]


def marked(value):
    """The marked JSON of a Python value."""
    if isinstance(value, bool) or value is None or isinstance(value, str):
        return value
    if isinstance(value, int):
        return {"$integer128": value} if value >= 2**63 else value
    if isinstance(value, Real32):
        return {"$real32": repr(float32(value))}
    if isinstance(value, float):
        return {"$real64": repr(value)}
    if isinstance(value, datetime.datetime):
        return {"$date": repr((value - REFERENCE).total_seconds())}
    if isinstance(value, bytes):
        return {"$data": base64.b64encode(value).decode("ascii")}
    if isinstance(value, plistlib.UID):
        return {"$uid": value.data}
    if isinstance(value, list):
        return [marked(v) for v in value]
    entries = {k: marked(v) for k, v in value.items()}
    return {"$dictionary": entries} if len(entries) == 1 and next(iter(entries)) in MARKERS else entries


def normal(j):
    """Marked JSON in a form that compares exactly: reals by width and bits."""
    if isinstance(j, list):
        return [normal(v) for v in j]
    if isinstance(j, dict):
        if len(j) == 1:
            (key, v), = j.items()
            if key == "$real32":
                return ("real32", struct.pack(">f", float(v)))
            if key == "$real64":
                return ("real64", struct.pack(">d", float(v)))
            if key == "$date":
                return ("date", struct.pack(">d", float(v)))
            if key == "$data":
                return ("data", base64.b64decode(v))
            if key in ("$uid", "$integer128"):
                return (key, v)
            if key == "$set":
                return ("set", normal(v))
            if key == "$dictionary":
                return normal(v)
        return {k: normal(v) for k, v in j.items()}
    return j


def same(a, b):
    """Python values equal, floats by bits (so -0.0 and NaN compare)."""
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, float) and isinstance(b, float) and struct.pack(">d", a) == struct.pack(">d", b)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return type(a) == type(b) and a == b


def as_read_by_plistlib(value):
    """What plistlib gives back for a value we wrote: 4-byte reals widened."""
    if isinstance(value, Real32):
        return float32(value)
    if isinstance(value, list):
        return [as_read_by_plistlib(v) for v in value]
    if isinstance(value, dict):
        return {k: as_read_by_plistlib(v) for k, v in value.items()}
    return value


EVERY_KIND = {
    "booleans": [True, False],
    "integers": [0, 1, 14, 15, 255, 256, 65535, 65536, 2**31, 2**32 - 1, 2**32, 2**63 - 1,
                 -1, -255, -2**63, 2**63, 2**64 - 1],
    # plistlib shares 0.0 and -0.0 as one object (it compares them with ==), so only -0.0 here.
    "reals": [-0.0, 0.1, 2.5, 1e-300, 5e-324, 1e300, math.inf, -math.inf, math.nan],
    "strings": ["", "ascii", "\u00e9t\u00e9", "\u65e5\u672c\u8a9e", "emoji \U0001F600", "x" * 100, "\u00e9" * 20],
    "data": [b"", b"\x00\x01\xff", bytes(range(256)) * 4],
    "uids": [plistlib.UID(0), plistlib.UID(1), plistlib.UID(255), plistlib.UID(256), plistlib.UID(65535),
             plistlib.UID(65536), plistlib.UID(2**32 - 1)],
    "dates": [datetime.datetime(2001, 1, 1), datetime.datetime(1970, 1, 1),
              datetime.datetime(1999, 12, 31, 23, 59, 59, 500000), datetime.datetime(1900, 1, 1),
              datetime.datetime(2024, 2, 29, 12, 0, 0, 250000)],
    "empty": [[], {}, "", b""],
    "nested": {"a": [[[{"b": [1, {"c": []}]}]]]},
    "wide": {"key%d" % i: i for i in range(40)},
    "long": list(range(1000)),
    "repeated": ["same"] * 50 + [1.5] * 50 + [2**40] * 50,
    "$data": "a key that looks like a marker",
}

TABLE = [
    ("every kind", EVERY_KIND),
    ("array at the top", [1, "two", 3.0, [], {}]),
    ("single-precision reals",
     {"reals": [Real32(0.1), Real32(-0.0), Real32(3.4e38), Real32(math.inf), Real32(1e-45), Real32(math.nan)]}),
    ("null", {"nothing": None}),
]


class PlistInterop(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def plist_json(self, path, *options):
        out = subprocess.run([TOOL, "plist-json", path, *options], capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stderr)
        return json.loads(out.stdout)

    def write_ours(self, value, *options):
        source, target = self.path("in.json"), self.path("ours.plist")
        with open(source, "w") as f:
            json.dump(marked(value), f)
        out = subprocess.run([HELPER, source, target, *options], capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stderr)
        with open(target, "rb") as f:
            return f.read()

    def test_we_read_what_plistlib_writes(self):
        for name, value in TABLE:
            if name in ("single-precision reals", "null"):
                continue  # plistlib writes neither 4-byte reals nor null
            with self.subTest(name):
                path = self.path("theirs.plist")
                with open(path, "wb") as f:
                    f.write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY, sort_keys=False))
                self.assertEqual(normal(self.plist_json(path)), normal(marked(value)))

    def test_plistlib_reads_what_we_write(self):
        for name, value in TABLE:
            with self.subTest(name):
                got = plistlib.loads(self.write_ours(value), fmt=plistlib.FMT_BINARY)
                self.assertTrue(same(got, as_read_by_plistlib(value)), "%r\n!=\n%r" % (got, value))

    def test_we_write_reals_in_their_width(self):
        data = self.write_ours({"reals": [Real32(1.5), 1.5]})
        self.assertIn(b"\x22\x3f\xc0\x00\x00", data)
        self.assertIn(b"\x23\x3f\xf8\x00\x00\x00\x00\x00\x00", data)

    def test_keyed_archive_we_write(self):
        inner = {"projectName": "\u00e9t\u00e9", "userTofBins": 500, "userTofRange": [Real32(1.0), Real32(2.0)]}
        archive = plistlib.loads(self.write_ours(inner, "--archive"), fmt=plistlib.FMT_BINARY)
        self.assertEqual(set(archive), {"$archiver", "$version", "$top", "$objects"})
        self.assertEqual(archive["$archiver"], "NSKeyedArchiver")
        self.assertEqual(archive["$version"], 100000)
        self.assertEqual(archive["$top"], {"root": plistlib.UID(1)})
        self.assertEqual(archive["$objects"][0], "$null")
        self.assertEqual(len(archive["$objects"]), 2)
        self.assertEqual(plistlib.loads(archive["$objects"][1]), inner)

    def test_keyed_archives_plistlib_writes(self):
        inner = {"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "when": datetime.datetime(2000, 6, 1, 0, 0, 0, 500000)}
        payload = plistlib.dumps(inner, fmt=plistlib.FMT_BINARY)
        inline = {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": plistlib.UID(1)},
                  "$objects": ["$null", payload]}
        mutable = {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": plistlib.UID(1)},
                   "$objects": ["$null", {"NS.data": payload, "$class": plistlib.UID(2)},
                                {"$classname": "NSMutableData", "$classes": ["NSMutableData", "NSData", "NSObject"]}]}
        for name, archive in (("inline data", inline), ("NSMutableData", mutable)):
            with self.subTest(name):
                path = self.path("archive.plist")
                with open(path, "wb") as f:
                    f.write(plistlib.dumps(archive, fmt=plistlib.FMT_BINARY))
                self.assertEqual(normal(self.plist_json(path, "--unarchive")), normal(marked(inner)))

    def test_damaged_list_is_refused(self):
        doubling = [1]
        for _ in range(60):
            doubling = [doubling, doubling]  # plistlib writes each list once: 61 arrays, 2 ** 60 values as a tree
        # An array holding itself, its one reference pointing back at object 0.
        in_itself = b"bplist00\xA1\x00" + struct.pack(">B", 8) + bytes(6) + bytes([1, 1]) + struct.pack(">QQQ", 1, 0, 10)
        # 32 kB: an array of 16,000 references to one array of 16,000 references to one string, which
        # counts as few values but would print as 256 million strings (gigabytes, a minute and more).
        rows = 16000
        shared = [bytes([0xAF, 0x11]) + struct.pack(">H", rows) + bytes([1]) * rows,
                  bytes([0xAF, 0x11]) + struct.pack(">H", rows) + bytes([2]) * rows, b"\x51A"]
        offsets = [8, 8 + len(shared[0]), 8 + len(shared[0]) + len(shared[1])]
        table = 8 + sum(map(len, shared))
        repeating = (b"bplist00" + b"".join(shared) + b"".join(struct.pack(">I", o) for o in offsets) + bytes(6) +
                     bytes([4, 1]) + struct.pack(">QQQ", 3, 0, table))
        cases = [
            ("cut", plistlib.dumps({"a": list(range(100))}, fmt=plistlib.FMT_BINARY)[:-5], "truncated"),
            ("doubling", plistlib.dumps(doubling, fmt=plistlib.FMT_BINARY),
             "shares containers so often that it expands to more than 16 times its own size"),
            ("one string repeated", repeating, "shares containers so often that it expands to more than 16 times its own size"),
            ("in itself", in_itself, "object 0 contains itself (a reference cycle)"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                path = self.path("damaged.plist")
                with open(path, "wb") as f:
                    f.write(data)
                out = subprocess.run([TOOL, "plist-json", path], capture_output=True, text=True, timeout=60)
                self.assertEqual((out.returncode, out.stdout), (1, ""), out.stderr)
                self.assertIn(message, out.stderr)

if __name__ == "__main__":
    unittest.main()
