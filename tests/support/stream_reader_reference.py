"""A second writing of the utility library's binary reader and line reader,
from their descriptions alone, over bytes in memory.

The binary reader runs over a model of either byte source the library has: a
data stream, which reports no bytes available as soon as its last byte has
been taken, and a file stream, which reports bytes available until a read has
met the end of the file.

Two behaviours of the library's reader differ on purpose from the plain
reading of values one after another, and the model takes them as options:
`skip_overlong_text` (a length-prefixed text longer than the 1024-byte buffer
is skipped whole, so the items after it are read in step) and
`arrays_stop_short` (an array ends at its first element that cannot be read
whole, and a matrix at its first inner array that cannot be read whole,
keeping only whole inner arrays, instead of holding zeros for every element
asked for; so a count read from a damaged file cannot make it allocate more
than the file holds)."""

import struct

BUFFER_SIZE = 1024

# name, width, struct code, warning number
TYPED = {
    "u8": ("read(uint8:)", 1, "B", 162),
    "i8": ("read(int8:)", 1, "b", 185),
    "u16": ("read(uint16:)", 2, "H", 208),
    "i16": ("read(int16:)", 2, "h", 232),
    "u32": ("read(uint32:)", 4, "I", 255),
    "i32": ("read(int32:)", 4, "i", 279),
    "int": ("read(int:)", 4, "I", 302),
    "u64": ("read(uint64:)", 8, "Q", 326),
    "i64": ("read(int64:)", 8, "q", 350),
    "f32": ("read(float:)", 4, "I", 374),   # floats travel as their bit patterns
    "f64": ("read(double:)", 8, "Q", 400),
}
WARNING_TEXT = " stream does not contain bytes to read"


class ByteStream:
    def __init__(self, data, kind):
        self.data, self.kind, self.pos, self.at_end = bytes(data), kind, 0, False

    def available(self):
        return self.pos < len(self.data) if self.kind == "data" else not self.at_end

    def read(self, length):
        if length <= 0:
            return b""
        got = self.data[self.pos:self.pos + length]
        self.pos += len(got)
        if self.kind == "file" and not got:
            self.at_end = True
        return got


class Reader:
    def __init__(self, stream, big_endian, skip_overlong_text=True, arrays_stop_short=True):
        self.stream, self.big = stream, big_endian
        self.skip_overlong_text, self.arrays_stop_short = skip_overlong_text, arrays_stop_short
        self.buffer = bytearray(BUFFER_SIZE)
        self.warnings = []   # (function, number, message)
        self.printed = []    # lines written to standard output

    def warn(self, name, number):
        self.warnings.append((name, number, f"{name}:{number}{WARNING_TEXT}"))

    def typed(self, kind, target):
        """(count, value): the target comes back unchanged when the read fails."""
        name, width, code, number = TYPED[kind]
        if not self.stream.available():
            self.warn(name, number)
            return 0, target
        got = self.stream.read(width)
        if len(got) != width:
            return len(got), target
        order = ">" if self.big and width > 1 else "<"
        return width, struct.unpack(order + code, got)[0]

    def value(self, kind):
        return self.typed(kind, 0)[1]

    def fill(self, length):
        got = self.stream.read(length)
        self.buffer[:len(got)] = got
        return len(got)

    def decode(self, length):
        try:
            return bytes(self.buffer[:length]).decode("utf-8")
        except UnicodeDecodeError:
            return ""

    def read_text(self, length, target):
        """(count, text, whole): whole is false when fewer bytes came than
        asked, and the text then holds an earlier read's bytes at its end."""
        if not self.stream.available() or length > BUFFER_SIZE:
            self.warn("read(string:length:)", 136)
            return 0, target, True
        count = self.fill(length)
        return count, self.decode(length), count == length

    def offset(self, length):
        if not self.stream.available() or length > BUFFER_SIZE:
            self.warn("offset(length:)", 76)
            return 0
        return self.fill(length)

    def read_prefixed_text(self, target):
        if not self.stream.available():
            return 0, target, True
        count, n = self.typed("u16", 0)
        if count != 2:
            return count, "", True
        if n == 0:
            return 2, "", True
        if n > BUFFER_SIZE:
            self.printed.append("buffer to small ---> !!!!")
            if self.skip_overlong_text:
                self.stream.read(n)
            return -1, "", True
        count = self.fill(n)
        return count, self.decode(n), count == n

    def read_data(self, length):
        got = self.stream.read(length)
        return len(got), got

    def read_array(self, kind, count, zero_non_finite):
        out = []
        for _ in range(max(count, 0)):
            got, value = self.typed(kind, 0)
            if got != TYPED[kind][1] and self.arrays_stop_short:
                break
            if zero_non_finite and kind in ("f32", "f64") and not finite_bits(kind, value):
                value = 0
            out.append(value)
        return out

    def read_matrix(self, kind, inner_length, inner_count, zero_non_finite):
        out = []
        for _ in range(max(inner_count, 0)):
            inner = self.read_array(kind, inner_length, zero_non_finite)
            if self.arrays_stop_short and len(inner) < max(inner_length, 0):
                break  # only whole inner arrays are kept
            out.append(inner)
        return out


def finite_bits(kind, bits):
    if kind == "f32":
        return (bits >> 23) & 0xFF != 0xFF
    return (bits >> 52) & 0x7FF != 0x7FF


# --- the line reader -----------------------------------------------------------

def encode_delimiter(delimiter, encoding):
    """The delimiter's bytes, or None when the encoding cannot hold it."""
    try:
        return delimiter.encode({"ascii": "ascii", "utf8": "utf-8", "latin1": "latin-1"}[encoding])
    except UnicodeEncodeError:
        return None


def decode_record(data, encoding):
    try:
        if encoding == "ascii":
            return data.decode("ascii")
        if encoding == "utf8":
            return data.decode("utf-8")
        return data.decode("latin-1")
    except UnicodeDecodeError:
        return None


class LineReader:
    """Records in the order nextLine hands them out; None for the end of the
    file and for a record that does not decode."""

    def __init__(self, data, delimiter_bytes, encoding):
        self.data, self.delim, self.encoding = bytes(data), delimiter_bytes, encoding
        self.rewind()

    def rewind(self):
        self.pos, self.at_eof = 0, False

    def next_line(self):
        if self.at_eof:
            return None
        at = self.data.find(self.delim, self.pos) if self.delim else self.pos
        if at < 0:
            self.at_eof = True
            rest = self.data[self.pos:]
            self.pos = len(self.data)
            return decode_record(rest, self.encoding) if rest else None
        record = self.data[self.pos:at]
        self.pos = at + len(self.delim)
        return decode_record(record, self.encoding)
