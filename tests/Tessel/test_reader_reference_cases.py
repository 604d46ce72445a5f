"""The binary reader and the line reader, written again in Python
(tests/support/stream_reader_reference.py) and compared session by session
with the library through the `reader_cases` helper.

A binary session is a byte string, a byte order, a source (bytes in memory or
a file) and a sequence of reads: typed reads into a target that must keep its
value when the read fails, the value forms, texts of a given length and
behind a length prefix, skips, byte blocks, arrays and matrices of every
element type with and without zeroNonFinite. Counts, values, texts, the
warnings logged (function, number, message, source, file, level) and the
lines printed must agree. A line session cuts a file into records with a
delimiter of one or more bytes in each encoding and chunk sizes from 1 up,
with rewinds in between."""

import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import stream_reader_reference as ref  # noqa: E402

HELPER = os.path.join(os.environ["CORVELIAN_BIN_DIR"], "reader_cases")
WARNING_LEVEL = 4  # the place of `warning` among the log levels, trace being 0
ELEMENTS = ("u8", "u16", "u32", "u64", "f32", "f64")
ANY = "*"


def hx(data):
    return bytes(data).hex() or "-"


def sentinel(kind):
    if kind == "int":
        return struct.unpack("<q", b"\xa5" * 8)[0]
    name, width, code, number = ref.TYPED[kind]
    return struct.unpack("<" + code, b"\xa5" * width)[0]


def expected_op(reader, op):
    p = op.split(":")
    c = p[0]
    if c == "h":
        return "1" if reader.stream.available() else "0"
    if c in ("t", "v"):
        kind = p[1]
        if c == "v":
            return str(reader.value(kind))
        count, value = reader.typed(kind, sentinel(kind))
        return f"{count}/{value}"
    if c in ("s", "S"):
        count, text, whole = reader.read_text(int(p[1]), "old" if c == "s" else "")
        if c == "S":
            return hx(text.encode()) if whole else ANY
        return f"{count}/{hx(text.encode())}" if whole else f"{count}/{ANY}"
    if c in ("p", "P"):
        count, text, whole = reader.read_prefixed_text("old" if c == "p" else "")
        if c == "P":
            return hx(text.encode()) if whole else ANY
        return f"{count}/{hx(text.encode())}" if whole else f"{count}/{ANY}"
    if c == "o":
        return str(reader.offset(int(p[1])))
    if c in ("d", "D"):
        count, data = reader.read_data(int(p[1]))
        return f"{count}/{hx(data)}" if c == "d" else hx(data)
    if c in ("a", "A"):
        count = int(p[2]) if c == "a" else int(p[2]) & 0xFFFFFFFF
        values = reader.read_array(p[1], count, p[3] == "1")
        return ",".join(str(v) for v in values) or "-"
    if c == "m":
        matrix = reader.read_matrix(p[1], int(p[2]), int(p[3]), p[4] == "1")
        return "|".join([str(len(matrix))] + [",".join(str(v) for v in inner) or "-" for inner in matrix])
    raise ValueError(op)


def matches(expected, got):
    if expected == ANY:
        return True
    if expected.endswith("/" + ANY):
        return got.split("/")[0] == expected.split("/")[0]
    return expected == got


def random_op(rng):
    r = rng.random()
    if r < 0.35:
        return f"{rng.choice('tv')}:{rng.choice(list(ref.TYPED))}"
    if r < 0.45:
        return f"{rng.choice('sS')}:{rng.choice([0, 1, 2, 3, 5, 8, 13])}"
    if r < 0.52:
        return rng.choice("pP")
    if r < 0.58:
        return f"o:{rng.choice([0, 1, 3, 7])}"
    if r < 0.64:
        return f"{rng.choice('dD')}:{rng.choice([0, 1, 4, 9, 100])}"
    if r < 0.80:
        return f"{rng.choice('aA')}:{rng.choice(ELEMENTS)}:{rng.choice([-3, 0, 1, 2, 3, 5])}:{rng.choice('01')}"
    if r < 0.92:
        return f"m:{rng.choice(ELEMENTS)}:{rng.choice([-1, 0, 1, 2, 3])}:{rng.choice([0, 1, 2, 3])}:{rng.choice('01')}"
    return "h"


def random_bytes(rng):
    kind = rng.random()
    n = rng.choice([0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 24, 33, 48])
    if kind < 0.4:
        return bytes(rng.randrange(256) for _ in range(n))
    if kind < 0.6:  # floats, some not finite
        vals = [rng.choice([1.0, -2.5, float("inf"), float("-inf"), float("nan"), 0.0, 3e38, 1e-40])
                for _ in range(max(n // 4, 1))]
        code = rng.choice("fd")
        return b"".join(struct.pack(rng.choice("<>") + code, v) for v in vals)
    if kind < 0.8:  # length-prefixed texts, whole or cut
        out = b""
        for _ in range(rng.randint(1, 3)):
            text = rng.choice(["", "a", "Fly2", "é∙µ", "\x00\x00", "ABCDE\x00\x00\x00"]).encode()
            if rng.random() < 0.15:
                text = b"\xff\xfe" + text
            length = len(text) if rng.random() < 0.8 else rng.choice([len(text) + 3, 1025, 65535])
            out += struct.pack(rng.choice("<>") + "H", length) + text
        return out[:rng.randint(len(out) // 2, len(out))] if rng.random() < 0.2 else out
    return "ABCDE".encode() * rng.randint(0, 6)


def binary_sessions(rng):
    sessions = []
    # The documented cases first.
    fixed = [
        (b"\x12\x34", ["t:u16"]),
        (b"\xff\xff\xff\xff", ["t:int"]),
        (b"\x00\x00\x01\x00", ["t:int"]),
        (b"\x01\x02\x03", ["t:u32", "v:u32", "h"]),
        (b"\x01\x02\x03", ["v:u32", "t:u8", "h", "t:f64"]),
        (b"", ["t:f64", "v:f64", "h"]),
        (bytes(range(256)) * 5, ["o:1024", "o:1025", "v:u8", "h"]),
        (bytes(range(256)) * 5, ["o:1025", "v:u8"]),
        (b"\x00\x00\x5a", ["p", "v:u8"]),
        (b"\x04\x01" + b"y" * 1025 + b"\x5a", ["p", "v:u8", "v:u8"]),
        (b"\x01\x04" + b"y" * 1025 + b"\x5a", ["p", "v:u8", "v:u8"]),
        (b"\x04\x00" + b"y" * 1024 + b"\x5a", ["p", "v:u8"]),
        (b"\x00\x04" + b"y" * 1024 + b"\x5a", ["p", "v:u8"]),
        (b"ABCDE\x00\x00\x00", ["s:8"]),
        (b"ABCDE\x00\x00\x00", ["S:1025", "S:1024"]),
        (b"\x01\x02", ["a:u8:0:0", "a:u8:-3:0", "m:u16:0:2:0", "v:u16"]),
        (b"", ["a:u16:5:0"]),
        (struct.pack("<fff", 1.0, float("inf"), float("nan")), ["a:f32:3:1"]),
        (struct.pack("<fff", 1.0, float("inf"), float("nan")), ["a:f32:3:0"]),
        (struct.pack(">ddd", -1.0, float("-inf"), float("nan")), ["a:f64:3:1"]),
        (b"\xed\xa0\x80ok", ["s:3", "s:2"]),
        (b"\x00\x03a\xc3\xa9\x00\x02\xc3", ["p", "p", "P"]),
        (b"\x00\x01", ["m:u8:2:0:0", "m:u8:1:3:0", "v:u8"]),
        (b"abc", ["d:10", "D:2", "d:0", "D:5"]),
    ]
    for data, ops in fixed:
        for source in ("data", "file"):
            for endian in ("le", "be"):
                sessions.append((source, endian, data, ops))
    for _ in range(1500):
        sessions.append((rng.choice(["data", "file"]), rng.choice(["le", "be"]), random_bytes(rng),
                         [random_op(rng) for _ in range(rng.randint(1, 8))]))
    return sessions


def line_sessions(rng):
    sessions = []
    fixed = [b"", b"a\n\nb\n", b"a\nb", b"\n", b"\n\n", b"one line", b"x\r\ny\r\n", b"caf\xc3\xa9\nok\n",
             b"bad\xff\nnext\nlast", b"\xff", b"a\n\xff\nb\n", b"Number of Ions to Fly: 3\n1,2,3\n4,5,6\n"]
    delimiters = ["\n", "\r\n", "ab", "é", "∙", "aa", "\n\n"]
    for data in fixed:
        for delim in delimiters:
            for encoding in ("ascii", "utf8", "latin1"):
                for chunk in (1, 2, 3, 4096):
                    sessions.append((encoding, chunk, delim, data, ["n"] * 6))
    alphabet = [b"a", b"b", b"\n", b"\r", b"\xc3\xa9", b"\xe2\x88\x99", b"\xff", b"x", b"aa"]
    for _ in range(800):
        data = b"".join(rng.choice(alphabet) for _ in range(rng.randint(0, 40)))
        ops = [rng.choice(["n", "n", "n", "n", "r"]) for _ in range(rng.randint(1, 14))]
        sessions.append((rng.choice(["ascii", "utf8", "latin1"]), rng.choice([1, 2, 3, 5, 8, 64, 4096]),
                         rng.choice(delimiters), data, ops))
    return sessions


def expected_lines(encoding, delim, data, ops):
    delim_bytes = ref.encode_delimiter(delim, encoding)
    if delim_bytes is None:
        return "noreader"
    reader = ref.LineReader(data, delim_bytes, encoding)
    out = []
    for op in ops:
        if op == "r":
            reader.rewind()
            continue
        line = reader.next_line()
        out.append("none" if line is None else hx(line.encode("utf-8")))
    return " ".join(out)


class ReaderReferenceCases(unittest.TestCase):
    def run_helper(self, lines):
        with tempfile.TemporaryDirectory() as folder:
            results = os.path.join(folder, "results.txt")
            printed = subprocess.run([HELPER, results], input="\n".join(lines) + "\n", capture_output=True,
                                     text=True, check=True, timeout=120).stdout
            with open(results, encoding="utf-8") as f:
                return f.read().splitlines(), printed.splitlines()

    def test_binary_reads_agree(self):
        rng = random.Random(1217)
        sessions = binary_sessions(rng)
        lines, expected, printed = [], [], []
        for source, endian, data, ops in sessions:
            lines.append(" ".join(["reader", source, endian, hx(data)] + ops))
            reader = ref.Reader(ref.ByteStream(data, source), endian == "be")
            words = [expected_op(reader, op) for op in ops]
            warnings = [f"{name}|{number}|{message.encode().hex()}|Tessel|Tessel/Reader|{WARNING_LEVEL}"
                        for name, number, message in reader.warnings]
            expected.append((words, warnings))
            printed += reader.printed
        results, got_printed = self.run_helper(lines)
        self.assertEqual(len(results), len(lines))
        disagreements = []
        for line, result, (words, warnings) in zip(lines, results, expected):
            ops_part, _, warn_part = result.partition("#")
            got_words, got_warnings = ops_part.split(), warn_part.split()
            if len(got_words) != len(words) or not all(matches(e, g) for e, g in zip(words, got_words)) \
                    or got_warnings != warnings:
                disagreements.append(f"{line[:160]}\n  library   {result[:300]}\n  reference {words} # {warnings}")
        self.assertEqual(got_printed, printed)
        print(len(lines), "binary sessions,", sum(len(s[3]) for s in sessions), "reads", file=sys.stderr)
        self.assertEqual(disagreements[:int(os.environ.get("SHOW", 15))], [], f"{len(disagreements)} disagreements")

    def test_line_reads_agree(self):
        rng = random.Random(1218)
        sessions = line_sessions(rng)
        lines = [" ".join(["lines", enc, str(chunk), hx(delim.encode("utf-8")), hx(data)] + ops)
                 for enc, chunk, delim, data, ops in sessions]
        expected = [expected_lines(enc, delim, data, ops) for enc, chunk, delim, data, ops in sessions]
        results, _ = self.run_helper(lines)
        disagreements = [f"{line}\n  library   {got}\n  reference {want}"
                         for line, got, want in zip(lines, results, expected) if got.strip() != want]
        print(len(lines), "line sessions", file=sys.stderr)
        self.assertEqual(disagreements[:15], [], f"{len(disagreements)} disagreements")


if __name__ == "__main__":
    unittest.main()
