"""An independent reader of Corvelian project documents (.qnf), written from
the published descriptions of the formats alone: the binary property list
(bplist00), the keyed archive whose root is a data object, and the four
compressions a simulation's ions may be stored with (LZFSE with its LZVN
blocks, Apple's LZ4 framing, raw DEFLATE, xz).

It is strict where the descriptions are: every header field, every length,
every padding bit and every state is checked, and anything a conforming
reader would read differently is raised as `FormatError` with the place it
was found. It shares no code with the application.

    python3 document_reader.py FILE.qnf     prints a summary as JSON
"""

import json
import lzma
import re
import struct
import sys
import zlib

import numpy as np


class FormatError(Exception):
    pass


def need(condition, message):
    if not condition:
        raise FormatError(message)


# ---------------------------------------------------------------- bplist00

class Real(float):
    """A real with the width it was stored with (4 or 8 bytes)."""

    def __new__(cls, value, width):
        r = float.__new__(cls, value)
        r.width = width
        return r


class UID(int):
    pass


class Date(float):
    """Seconds since 2001-01-01 00:00:00 UTC."""


def read_plist(data):
    """The root object of a binary property list. Integers come back as int,
    reals as `Real`, dates as `Date`, data as bytes, UIDs as `UID`, strings
    as str, arrays as list and dictionaries as dict."""
    data = bytes(data)
    need(len(data) >= 8 + 1 + 32, f"property list: {len(data)} bytes is too short")
    need(data[:8] == b"bplist00", f"property list: header {data[:8]!r} is not bplist00")
    trailer = data[-32:]
    need(trailer[:6] == b"\0" * 6, "property list: unused trailer bytes or sort version are not 0")
    offset_size, ref_size = trailer[6], trailer[7]
    count, top, table = struct.unpack(">QQQ", trailer[8:])
    need(1 <= offset_size <= 8 and 1 <= ref_size <= 8,
         f"property list: offset size {offset_size} / reference size {ref_size}")
    need(count >= 1 and top < count, f"property list: {count} objects, top object {top}")
    need(table >= 9, "property list: offset table inside the header")
    need(len(data) == table + count * offset_size + 32,
         f"property list: {len(data)} bytes, but the trailer describes {table + count * offset_size + 32}")
    need(ref_size >= 8 or count < 1 << (8 * ref_size), "property list: references too narrow for the count")
    need(offset_size >= 8 or table < 1 << (8 * offset_size), "property list: offsets too narrow")
    offsets = [int.from_bytes(data[table + i * offset_size: table + (i + 1) * offset_size], "big")
               for i in range(count)]
    need(all(8 <= o < table for o in offsets), "property list: an object offset outside the object table")

    cache = {}

    def length(pos, info):
        if info != 0xF:
            return info, pos
        marker = data[pos]
        need(marker >> 4 == 1, f"property list: count at {pos} is no integer")
        n = 1 << (marker & 0xF)
        return int.from_bytes(data[pos + 1: pos + 1 + n], "big"), pos + 1 + n

    def refs(pos, n):
        need(pos + n * ref_size <= table, "property list: references run into the offset table")
        out = [int.from_bytes(data[pos + i * ref_size: pos + (i + 1) * ref_size], "big") for i in range(n)]
        need(all(r < count for r in out), "property list: a reference beyond the objects")
        return out

    def obj(index, depth):
        need(depth < 64, "property list: nested too deep")
        if index in cache:
            return cache[index]
        pos = offsets[index]
        marker = data[pos]
        kind, info = marker >> 4, marker & 0xF
        if marker == 0x08:
            value = False
        elif marker == 0x09:
            value = True
        elif kind == 0x1:
            need(info <= 4, f"property list: integer of 2^{info} bytes")
            n = 1 << info
            raw = data[pos + 1: pos + 1 + n]
            need(len(raw) == n, "property list: integer past the end")
            if n == 16:
                need(raw[:8] == b"\0" * 8, "property list: 16-byte integer with a non-zero high half")
                value = int.from_bytes(raw[8:], "big")
            else:
                value = int.from_bytes(raw, "big", signed=(n == 8))
        elif marker == 0x22:
            value = Real(struct.unpack(">f", data[pos + 1: pos + 5])[0], 4)
        elif marker == 0x23:
            value = Real(struct.unpack(">d", data[pos + 1: pos + 9])[0], 8)
        elif marker == 0x33:
            value = Date(struct.unpack(">d", data[pos + 1: pos + 9])[0])
        elif kind == 0x4:
            n, start = length(pos + 1, info)
            need(start + n <= table, "property list: data runs into the offset table")
            value = data[start: start + n]
        elif kind == 0x5:
            n, start = length(pos + 1, info)
            raw = data[start: start + n]
            need(start + n <= table and all(b < 0x80 for b in raw), "property list: ASCII string with bytes >= 0x80")
            value = raw.decode("ascii")
        elif kind == 0x6:
            n, start = length(pos + 1, info)
            need(start + 2 * n <= table, "property list: string runs into the offset table")
            value = data[start: start + 2 * n].decode("utf-16-be")
        elif kind == 0x8:
            value = UID(int.from_bytes(data[pos + 1: pos + 2 + info], "big"))
        elif kind == 0xA:
            n, start = length(pos + 1, info)
            value = [obj(r, depth + 1) for r in refs(start, n)]
        elif kind == 0xD:
            n, start = length(pos + 1, info)
            keys = refs(start, n)
            values = refs(start + n * ref_size, n)
            value = {}
            for k, v in zip(keys, values):
                key = obj(k, depth + 1)
                need(isinstance(key, str), f"property list: dictionary key {key!r} is no string")
                need(key not in value, f"property list: dictionary key {key!r} twice")
                value[key] = obj(v, depth + 1)
        else:
            raise FormatError(f"property list: marker 0x{marker:02x} at {pos}")
        cache[index] = value
        return value

    return obj(top, 0)


def unarchive_data(data, where):
    """The bytes of the data object at the root of a keyed archive."""
    archive = read_plist(data)
    need(isinstance(archive, dict), f"{where}: the archive's root is no dictionary")
    need(set(archive) == {"$version", "$archiver", "$top", "$objects"},
         f"{where}: archive keys {sorted(archive)}")
    need(archive["$version"] == 100000, f"{where}: $version {archive['$version']}")
    need(archive["$archiver"] == "NSKeyedArchiver", f"{where}: $archiver {archive['$archiver']!r}")
    objects = archive["$objects"]
    need(isinstance(objects, list) and objects and objects[0] == "$null", f"{where}: $objects[0] is not $null")
    top = archive["$top"]
    need(isinstance(top, dict) and isinstance(top.get("root"), UID), f"{where}: $top has no root UID")
    need(0 < top["root"] < len(objects), f"{where}: root UID {top['root']} outside $objects")
    root = objects[top["root"]]
    if isinstance(root, bytes):
        return root
    need(isinstance(root, dict) and isinstance(root.get("$class"), UID), f"{where}: the root is no data object")
    cls = objects[root["$class"]]
    need(cls.get("$classname") in ("NSData", "NSMutableData"), f"{where}: root class {cls.get('$classname')!r}")
    inner = root.get("NS.data", root.get("NS.bytes"))
    if isinstance(inner, UID):
        inner = objects[inner]
    need(isinstance(inner, bytes), f"{where}: the root data object holds no bytes")
    return inner


# ---------------------------------------------------------------- LZFSE

L_EXTRA = [0] * 16 + [2, 3, 5, 8]
L_BASE = list(range(16)) + [16, 20, 28, 60]
M_EXTRA = [0] * 16 + [3, 5, 8, 11]
M_BASE = list(range(16)) + [16, 24, 56, 312]
D_EXTRA = [s // 4 for s in range(64)]
D_BASE = [0]
for _s in range(63):
    D_BASE.append(D_BASE[-1] + (1 << D_EXTRA[_s]))
MAX_DISTANCE = 262139


def clz32(x):
    return 32 - x.bit_length()


def decoder_table(freqs, n_states, what):
    """[(symbol, nbits, base)] per state."""
    total = sum(freqs)
    need(total == n_states, f"{what}: frequencies sum to {total}, not {n_states}")
    table = []
    for s, f in enumerate(freqs):
        if f == 0:
            continue
        k = clz32(f) - clz32(n_states)
        j0 = ((2 * n_states) >> k) - f
        for j in range(f):
            if j < j0:
                table.append((s, k, ((f + j) << k) - n_states))
            else:
                table.append((s, k - 1, (j - j0) << (k - 1)))
    return table


def copy_match(out, distance, length):
    """Copies length bytes from distance back, forward, so that a distance
    shorter than the length repeats the pattern."""
    start = len(out) - distance
    while length > 0:
        chunk = out[start:start + min(length, distance)]
        out += chunk
        start += len(chunk)
        length -= len(chunk)


class BackwardBits:
    """Reads a bit stream written forward, from its end (4.6)."""

    def __init__(self, payload, bits, what):
        need(-7 <= bits <= 0, f"{what}: bits field {bits}")
        need(len(payload) > 0 or bits == 0, f"{what}: empty payload with bits {bits}")
        self.value = int.from_bytes(payload, "little")
        self.q = 8 * len(payload) + bits
        if bits < 0:
            need(self.value >> self.q == 0, f"{what}: padding bits of the last byte are not zero")
        self.what = what

    def read(self, n):
        if n == 0:
            return 0
        need(self.q >= n, f"{self.what}: bit stream read past its start")
        self.q -= n
        return (self.value >> self.q) & ((1 << n) - 1)


class WindowBackwardBits(BackwardBits):
    """The same for long payloads: each read takes a 64-bit window of the
    payload instead of shifting one huge integer."""

    def __init__(self, payload, bits, what):
        need(-7 <= bits <= 0, f"{what}: bits field {bits}")
        need(len(payload) > 0 or bits == 0, f"{what}: empty payload with bits {bits}")
        self.q = 8 * len(payload) + bits
        self.what = what
        if bits < 0:
            need(payload[-1] >> (8 + bits) == 0, f"{what}: padding bits of the last byte are not zero")
        padded = np.frombuffer(bytes(payload) + b"\0" * 8, dtype=np.uint8).astype(np.uint64)
        n = len(payload)
        window = np.zeros(n, dtype=np.uint64)
        for k in range(8):
            window |= padded[k:k + n] << np.uint64(8 * k)
        self.window = window.tolist()

    def read(self, n):
        if n == 0:
            return 0
        need(self.q >= n, f"{self.what}: bit stream read past its start")
        q = self.q - n
        self.q = q
        return (self.window[q >> 3] >> (q & 7)) & ((1 << n) - 1)


def bits_reader(payload, bits, what):
    return BackwardBits(payload, bits, what) if len(payload) <= 512 else WindowBackwardBits(payload, bits, what)


def read_freq_tables(data, start, end, what):
    value = int.from_bytes(data[start:end], "little")
    pos = 0
    total_bits = 8 * (end - start)
    freqs = []
    for _ in range(360):
        need(pos < total_bits, f"{what}: frequency tables run past the header")
        b = (value >> pos) & 0x7FFF
        if b & 3 == 0:
            v, n = 0, 2
        elif b & 3 == 2:
            v, n = 1, 2
        elif b & 7 == 1:
            v, n = 2, 3
        elif b & 7 == 5:
            v, n = 3, 3
        elif b & 7 == 3:
            v, n = 4 + ((b >> 3) & 3), 5
        elif b & 15 == 7:
            v, n = 8 + ((b >> 4) & 15), 8
        else:
            v, n = 24 + ((b >> 4) & 1023), 14
        freqs.append(v)
        pos += n
    need(pos <= total_bits, f"{what}: frequency tables run past the header")
    need((pos + 7) // 8 == end - start,
         f"{what}: header has {end - start} table bytes, the tables use {(pos + 7) // 8}")
    need(value >> pos == 0, f"{what}: unused bits after the frequency tables are not zero")
    return freqs[0:20], freqs[20:40], freqs[40:104], freqs[104:360]


def lzfse_block(data, pos, out, v2, stats):
    what = f"LZFSE block at {pos}"
    need(pos + (32 if v2 else 772) <= len(data), f"{what}: header past the end")
    n_raw = struct.unpack_from("<I", data, pos + 4)[0]
    if v2:
        p0, p1, p2 = struct.unpack_from("<QQQ", data, pos + 8)
        need(p0 >> 63 == 0 and p1 >> 63 == 0 and p2 >> 62 == 0, f"{what}: unused header bits set")
        n_literals = p0 & 0xFFFFF
        n_lit_payload = (p0 >> 20) & 0xFFFFF
        n_matches = (p0 >> 40) & 0xFFFFF
        literal_bits = ((p0 >> 60) & 7) - 7
        lit_states = [(p1 >> (10 * i)) & 0x3FF for i in range(4)]
        n_lmd_payload = (p1 >> 40) & 0xFFFFF
        lmd_bits = ((p1 >> 60) & 7) - 7
        header_size = p2 & 0xFFFFFFFF
        l_state, m_state, d_state = (p2 >> 32) & 0x3FF, (p2 >> 42) & 0x3FF, (p2 >> 52) & 0x3FF
        need(header_size > 32, f"{what}: header without frequency tables")
        need(pos + header_size <= len(data), f"{what}: header past the end")
        lf, mf, df, litf = read_freq_tables(data, pos + 32, pos + header_size, what)
    else:
        header_size = 772
        need(pos + header_size <= len(data), f"{what}: header past the end")
        (n_payload, n_literals, n_matches, n_lit_payload, n_lmd_payload, literal_bits) = \
            struct.unpack_from("<IIIIIi", data, pos + 8)
        lit_states = list(struct.unpack_from("<4H", data, pos + 32))
        lmd_bits, l_state, m_state, d_state = struct.unpack_from("<iHHH", data, pos + 40)
        lf = list(struct.unpack_from("<20H", data, pos + 50))
        mf = list(struct.unpack_from("<20H", data, pos + 90))
        df = list(struct.unpack_from("<64H", data, pos + 130))
        litf = list(struct.unpack_from("<256H", data, pos + 258))
    need(n_literals <= 40000 and n_literals % 4 == 0, f"{what}: {n_literals} literals")
    need(n_matches <= 10000, f"{what}: {n_matches} matches")
    need(all(s < 1024 for s in lit_states) and l_state < 64 and m_state < 64 and d_state < 256,
         f"{what}: an initial state beyond its table")
    lit_table = decoder_table(litf, 1024, what + " literals")
    l_table = decoder_table(lf, 64, what + " L")
    m_table = decoder_table(mf, 64, what + " M")
    d_table = decoder_table(df, 256, what + " D")
    lit_start = pos + header_size
    lmd_start = lit_start + n_lit_payload
    end = lmd_start + n_lmd_payload
    need(end <= len(data), f"{what}: payload past the end of the stream")
    # literals
    bits = bits_reader(data[lit_start:lmd_start], literal_bits, what + " literals")
    literals = bytearray(n_literals)
    states = lit_states[:]
    for i in range(n_literals):
        k = i & 3
        sym, nb, base = lit_table[states[k]]
        literals[i] = sym
        states[k] = base + bits.read(nb)
    need(bits.q == 0, f"{what}: {bits.q} literal bits left unread")
    # triples
    need(n_lmd_payload >= 8, f"{what}: LMD payload of {n_lmd_payload} bytes")
    bits = bits_reader(data[lmd_start:end], lmd_bits, what + " LMD")
    lit_pos = 0
    d_prev = None
    produced = 0
    for t in range(n_matches):
        sym, nb, base = l_table[l_state]
        r = bits.read(nb)
        L = L_BASE[sym] + bits.read(L_EXTRA[sym])
        l_state = base + r
        sym, nb, base = m_table[m_state]
        r = bits.read(nb)
        M = M_BASE[sym] + bits.read(M_EXTRA[sym])
        m_state = base + r
        sym, nb, base = d_table[d_state]
        r = bits.read(nb)
        d = D_BASE[sym] + bits.read(D_EXTRA[sym])
        d_state = base + r
        if d == 0:
            need(d_prev is not None, f"{what}: triple {t} repeats a distance at the start of the block")
            D = d_prev
        else:
            D = d
        d_prev = D
        need(lit_pos + L <= n_literals, f"{what}: triple {t} uses literals beyond the {n_literals} decoded")
        out += literals[lit_pos: lit_pos + L]
        lit_pos += L
        need(D <= len(out), f"{what}: triple {t} distance {D} before the start of the stream")
        if M:
            if len(out) - D < stats["block_start"]:
                stats["cross_block"] += 1
            copy_match(out, D, M)
        produced += L + M
    need(bits.q == 64, f"{what}: LMD stream ends {bits.q} bits from its start (64 expected)")
    need(data[lmd_start:lmd_start + 8] == b"\0" * 8, f"{what}: the LMD stream does not start with 8 zero bytes")
    need(n_literals - lit_pos < 4, f"{what}: {n_literals - lit_pos} literals not used (more than padding)")
    need(all(b == 0 for b in literals[lit_pos:]), f"{what}: padding literals are not zero")
    need(produced == n_raw, f"{what}: header says {n_raw} bytes, the triples give {produced}")
    if not v2:
        need(n_payload == n_lit_payload + n_lmd_payload, f"{what}: n_payload_bytes {n_payload}")
    return end


def lzvn_block(data, pos, out):
    what = f"LZVN block at {pos}"
    need(pos + 12 <= len(data), f"{what}: header past the end")
    n_raw, n_payload = struct.unpack_from("<II", data, pos + 4)
    p = pos + 12
    end = p + n_payload
    need(end <= len(data), f"{what}: payload past the end")
    start_len = len(out)
    d_prev = 0
    while True:
        need(p < end, f"{what}: no end-of-stream opcode")
        op = data[p]
        L = M = 0
        D = None
        if op == 0x06:
            need(p + 8 == end, f"{what}: end-of-stream opcode ends at {p + 8 - pos}, payload ends at {end - pos}")
            break
        if op in (0x0E, 0x16):
            p += 1
            continue
        hi = op >> 4
        if op in (0x1E, 0x26, 0x2E, 0x36, 0x3E) or 0x70 <= op <= 0x7F or 0xD0 <= op <= 0xDF:
            raise FormatError(f"{what}: undefined opcode 0x{op:02x}")
        if 0xA0 <= op <= 0xBF:
            w = data[p + 1] | data[p + 2] << 8
            L = (op >> 3) & 3
            M = (((op & 7) << 2) | (w & 3)) + 3
            D = w >> 2
            p += 3
        elif op == 0xE0:
            L = data[p + 1] + 16
            p += 2
        elif hi == 0xE:
            L = op & 15
            p += 1
        elif op == 0xF0:
            M = data[p + 1] + 16
            D = d_prev
            p += 2
        elif hi == 0xF:
            M = op & 15
            D = d_prev
            p += 1
        else:
            L = op >> 6
            M = ((op >> 3) & 7) + 3
            low = op & 7
            if low == 7:
                D = data[p + 1] | data[p + 2] << 8
                p += 3
            elif low == 6:
                D = d_prev
                p += 1
            else:
                D = (low << 8) | data[p + 1]
                need(D != 0, f"{what}: small-distance opcode with distance 0")
                p += 2
        need(p <= end, f"{what}: opcode 0x{op:02x} runs past the payload")
        need(p + L <= end, f"{what}: literals past the payload")
        out += data[p:p + L]
        p += L
        if M:
            need(D, f"{what}: match with no previous distance")
            need(D <= len(out), f"{what}: distance {D} before the start of the stream")
            copy_match(out, D, M)
            d_prev = D
    need(len(out) - start_len == n_raw, f"{what}: {len(out) - start_len} bytes, header says {n_raw}")
    return end


def stored_block(data, pos, out, what):
    """A block of raw bytes after its magic and u32 length; the next block's position."""
    need(pos + 8 <= len(data), f"{what}: stored block header past the end")
    n = struct.unpack_from("<I", data, pos + 4)[0]
    need(pos + 8 + n <= len(data), f"{what}: stored block past the end")
    out += data[pos + 8:pos + 8 + n]
    return pos + 8 + n


def lzfse_decode(data, stats=None):
    stats = stats if stats is not None else {}
    stats.update(blocks=[], cross_block=0)
    out = bytearray()
    pos = 0
    while True:
        need(pos + 4 <= len(data), "LZFSE: stream ends without bvx$")
        magic = data[pos:pos + 4]
        stats["block_start"] = len(out)
        if magic == b"bvx$":
            stats["blocks"].append("bvx$")
            need(pos + 4 == len(data), f"LZFSE: {len(data) - pos - 4} bytes after bvx$")
            return bytes(out)
        stats["blocks"].append(magic.decode("ascii", "replace"))
        if magic == b"bvx-":
            pos = stored_block(data, pos, out, "LZFSE")
        elif magic == b"bvxn":
            pos = lzvn_block(data, pos, out)
        elif magic in (b"bvx1", b"bvx2"):
            pos = lzfse_block(data, pos, out, magic == b"bvx2", stats)
        else:
            raise FormatError(f"LZFSE: unknown block magic {magic!r} at {pos}")


# ---------------------------------------------------------------- LZ4 (Apple framing)

def lz4_length(payload, p, length, what):
    """A 4-bit length of 15 goes on in the bytes that follow, while they are 255."""
    if length != 15:
        return length, p
    while True:
        need(p < len(payload), f"{what}: a length runs past the end")
        b = payload[p]
        p += 1
        length += b
        if b != 255:
            return length, p


def lz4_block(payload, out, what):
    p = 0
    n = len(payload)
    while True:
        need(p < n, f"{what}: block ends without a final literal run")
        token = payload[p]
        L, p = lz4_length(payload, p + 1, token >> 4, what)
        need(p + L <= n, f"{what}: literals past the end")
        out += payload[p:p + L]
        p += L
        if p == n:
            return
        need(p + 2 <= n, f"{what}: offset past the end")
        D = payload[p] | payload[p + 1] << 8
        need(D != 0 and D <= len(out), f"{what}: offset {D}")
        M, p = lz4_length(payload, p + 2, token & 15, what)
        copy_match(out, D, M + 4)


def lz4_decode(data):
    out = bytearray()
    pos = 0
    while True:
        need(pos + 4 <= len(data), "LZ4: stream ends without bv4$")
        magic = data[pos:pos + 4]
        if magic == b"bv4$":
            need(pos + 4 == len(data), "LZ4: bytes after bv4$")
            return bytes(out)
        if magic == b"bv4-":
            pos = stored_block(data, pos, out, "LZ4")
        elif magic == b"bv41":
            need(pos + 12 <= len(data), f"LZ4 block at {pos}: header past the end")
            raw, enc = struct.unpack_from("<II", data, pos + 4)
            need(pos + 12 + enc <= len(data), "LZ4: block past the end")
            before = len(out)
            lz4_block(data[pos + 12: pos + 12 + enc], out, f"LZ4 block at {pos}")
            need(len(out) - before == raw, f"LZ4 block at {pos}: {len(out) - before} bytes, header says {raw}")
            pos += 12 + enc
        else:
            raise FormatError(f"LZ4: unknown block magic {magic!r} at {pos}")


def inflate_raw(data):
    d = zlib.decompressobj(-15)
    out = d.decompress(data) + d.flush()
    need(d.eof, "zlib: the deflate stream has no final block")
    need(not d.unused_data, f"zlib: {len(d.unused_data)} bytes after the final block")
    return out


def xz_decode(data):
    need(data[:6] == b"\xfd7zXZ\x00", "LZMA: no .xz stream header")
    d = lzma.LZMADecompressor(format=lzma.FORMAT_XZ)
    out = d.decompress(data)
    need(d.eof and not d.unused_data, "LZMA: not exactly one .xz stream")
    return out


def decompress(method, data, stats=None):
    if method == 0:
        return bytes(data)
    if method == 1:
        return xz_decode(data)
    if method == 2:
        return lzfse_decode(data, stats)
    if method == 3:
        return lz4_decode(data)
    if method == 4:
        return inflate_raw(data)
    raise FormatError(f"compression {method} is no method")


# ---------------------------------------------------------------- the document

COLUMNS = ["id", "xLaunchVelocity", "yLaunchVelocity", "zLaunchVelocity", "launchSpeed", "launchEnergy",
           "azimuth", "elevation", "timeOfFlight", "timeAtTurn", "xpositionAtTurn", "yPositionAtTurn",
           "zPositionAtTurn", "timeAtXPlaneCrossing", "timeAtYPlaneCrossing", "timeAtZPlaneCrossing",
           "yXPlaneCrossingPoint", "zXPlaneCrossingPoint", "xYPlaneCrossingPoint", "zYPlaneCrossingPoint",
           "xZPlaneCrossingPoint", "yZPlaneCrossingPoint", "xImpactPosition", "yImpactPosition", "zImpactPosition",
           "xImpactVelocity", "yImpactVelocity", "zImpactVelocity", "impactEnergy", "endOfLife", "impactSite",
           "isHittingSensor", "jacobian"]
OPTIONAL_FLOAT = set(COLUMNS[9:22])
FLOAT = set(COLUMNS[1:9]) | set(COLUMNS[22:29]) | {"jacobian"}
END_OF_LIFE = range(4)    # unknown, hitElectrode, exceededTimeLimit, killedByExternalProgram
IMPACT_SITES = range(7)


def float_column(name, values, optional):
    out = np.empty(len(values), dtype=np.float32)
    for i, v in enumerate(values):
        if optional and v == "$null":
            out[i] = np.nan
            continue
        need(isinstance(v, Real), f"column {name!r}: element {i} is {type(v).__name__}, no real")
        need(v.width == 4, f"column {name!r}: element {i} is an {v.width}-byte real (a Float is 4 bytes)")
        out[i] = v
    return out


def read_ion_container(blob, method, stats=None):
    """The columns of a simulation's ion blob, as numpy arrays (absent
    elements of the optional columns as NaN, with a mask under "<name>?")."""
    archive = decompress(method, blob, stats)
    plist = unarchive_data(archive, "ion archive")
    container = read_plist(plist)
    need(isinstance(container, dict), "ion container: root is no dictionary")
    extra = set(container) - set(COLUMNS)
    need(not extra, f"ion container: unknown keys {sorted(extra)}")
    columns = {}
    for name in COLUMNS:
        if name == "impactSite" and name not in container:
            columns[name] = np.empty(0, dtype=np.int64)
            continue
        need(name in container, f"ion container: key {name!r} missing")
        values = container[name]
        need(isinstance(values, list), f"ion container: {name!r} is no array")
        if name in FLOAT or name in OPTIONAL_FLOAT:
            columns[name] = float_column(name, values, name in OPTIONAL_FLOAT)
            if name in OPTIONAL_FLOAT:
                columns[name + "?"] = np.array([v != "$null" for v in values], dtype=bool)
        elif name == "isHittingSensor":
            need(all(type(v) is bool for v in values), "column 'isHittingSensor': an element is no boolean")
            columns[name] = np.array(values, dtype=bool)
        else:
            need(all(type(v) is int for v in values), f"column {name!r}: an element is no integer")
            if name == "id":
                need(all(0 <= v <= 0xFFFFFFFF for v in values), "column 'id': an id outside UInt32")
            if name == "endOfLife":
                need(all(v in END_OF_LIFE for v in values), "column 'endOfLife': a value with no case")
            if name == "impactSite":
                need(all(v in IMPACT_SITES for v in values), "column 'impactSite': a value with no case")
            columns[name] = np.array(values, dtype=np.int64)
    n = len(columns["id"])
    for name in COLUMNS:
        need(len(columns[name]) in (0, n), f"column {name!r} has {len(columns[name])} elements for {n} ions")
    return columns


UUID_TEXT = re.compile(r"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\Z")


def check_value(where, form, value):
    """Checks a stored value against its form: "uuid", "str", "date", "int",
    "bool", "f4", "f8", "f4s" (array of Floats), "disk", "boundary", "any";
    a form ending in "?" may also be the null marker."""
    if form.endswith("?"):
        if value == "$null":
            return
        form = form[:-1]
    if form == "uuid":
        need(isinstance(value, str) and UUID_TEXT.match(value), f"{where}: {value!r} is no upper-case UUID text")
    elif form == "str":
        need(isinstance(value, str), f"{where}: {value!r} is no string")
    elif form == "date":
        need(isinstance(value, Date), f"{where}: {value!r} is no date")
    elif form == "int":
        need(type(value) is int, f"{where}: {value!r} is no integer")
    elif form == "bool":
        need(type(value) is bool, f"{where}: {value!r} is no boolean")
    elif form in ("f4", "f8"):
        need(isinstance(value, Real) and value.width == int(form[1]),
             f"{where}: {value!r} is no {form[1]}-byte real")
    elif form == "f4s":
        need(isinstance(value, list), f"{where}: no array")
        for i, v in enumerate(value):
            check_value(f"{where}[{i}]", "f4", v)
    elif form == "disk":
        need(isinstance(value, dict) and set(value) == {"type", "location", "direction", "radius"},
             f"{where}: disc keys {sorted(value) if isinstance(value, dict) else value!r}")
        check_value(where + ".type", "int", value["type"])
        check_value(where + ".location", "f4s", value["location"])
        check_value(where + ".direction", "f4s", value["direction"])
        check_value(where + ".radius", "f4", value["radius"])
    elif form == "boundary":
        need(isinstance(value, dict) and set(value) == {"x0", "y0", "x1", "y1"}, f"{where}: range keys")
        for k in ("x0", "y0", "x1", "y1"):
            check_value(f"{where}.{k}", "f4", value[k])
    elif form in ("energy", "filter"):
        cases = {"energy": {"uniform": (), "beam": ("_0",), "maxwellBoltzman": ("_0",), "kappa": ("_0", "_1")},
                 "filter": {"none": (), "smooth": ("_0",), "lee": ("_0",), "median": ("_0",),
                            "wavelet": ("_0", "_1")}}[form]
        need(isinstance(value, dict) and len(value) == 1 and next(iter(value)) in cases,
             f"{where}: {value!r} is no one-key record of a case")
        case, carried = next(iter(value.items()))
        need(isinstance(carried, dict) and set(carried) == set(cases[case]), f"{where}: {value!r}")
        for k in cases[case]:
            check_value(f"{where}.{case}.{k}", "f4" if form == "energy" else "int", carried[k])
    elif form == "f8s":
        need(isinstance(value, list), f"{where}: no array")
        for i, v in enumerate(value):
            check_value(f"{where}[{i}]", "f8", v)
    elif form == "ints":
        need(isinstance(value, list) and all(type(v) is int for v in value), f"{where}: no array of integers")
    elif form == "container":
        check_record(where, value, CONTAINER_FORMS)
        need(isinstance(value["data"], list), f"{where}.data: no array")
        for i, row in enumerate(value["data"]):
            check_value(f"{where}.data[{i}]", "f4s", row)
    elif form == "launchPositions":
        need(isinstance(value, list), f"{where}: no array")
        for i, v in enumerate(value):
            check_record(f"{where}[{i}]", v, {"id": "uuid", "posID": "int", "position": "f8"})
    elif form == "list":
        need(isinstance(value, list), f"{where}: no array")
    elif form == "dict":
        need(isinstance(value, dict), f"{where}: no record")
    elif form == "data":
        need(isinstance(value, bytes), f"{where}: no data")
    else:
        raise AssertionError(form)


CONTAINER_FORMS = {
    "id": "uuid", "name": "str", "unit": "str", "format": "str", "scale": "f8", "numberOfPositions": "int",
    "positions": "f8s", "positionIDs": "ints", "numberOfPotentials": "int", "potentials": "f8s", "data": "list"}

PROJECT_FORMS = {
    "id": "uuid", "projectName": "str", "projectVersion": "str", "projectBuild": "str", "projectGenerated": "date",
    "projectLastChanged": "date", "projectDescription": "str", "spectrometerType": "int",
    "accelerationRegion": "f4", "driftRegion": "f4", "target": "disk", "ionSensor": "disk",
    "ionSensorResponseTime": "f8", "accelerationGrid": "disk?", "reflectronGrid": "disk?", "ionGrid": "disk?",
    "xPlanePosition": "f4", "yPlanePosition": "f4", "zPlanePosition": "f4", "energyDistribution": "energy",
    "simulations": "list", "efficiency": "container?", "massResolution": "container?",
    "stretchParameter": "container?",
    "labData": "dict?", "launchPosition": "launchPositions?", "userTofRange": "f4s", "userTofBins": "int",
    "userEnergyRange": "f4s", "userEnergyBins": "int", "userTauRange": "f4s", "userxCrossingRange": "boundary",
    "useryCrossingRange": "boundary", "userzCrossingRange": "boundary", "userTurningRange": "boundary",
    "userTurningBins": "int", "processingFilter": "filter", "modelSensorResponse": "bool"}

SIMULATION_FORMS = {
    "id": "uuid", "title": "str", "generatedAt": "date?", "mass": "f4", "tof0eV": "f4", "timeAtPeak": "f4",
    "timeAt90Percent": "f4s", "timeAt50Percent": "f4s", "timeAt10Percent": "f4s", "timeResolution": "f4",
    "massResolution": "f4", "energy": "f4", "accelerationVoltage": "f4", "reflectronVoltage": "f4",
    "launchPosition": "f4s", "positionID": "uuid?", "energyStep": "f4", "hasEnergyGrid": "bool",
    "azimuthStep": "f4", "hasAzimuthGrid": "bool", "elevationStep": "f4", "hasElevationGrid": "bool",
    "userTofRange": "f4s", "userTauRange": "f4s", "userxCrossingRange": "boundary",
    "useryCrossingRange": "boundary", "userzCrossingRange": "boundary", "userTurningRange": "boundary",
    "data": "data", "position": "int", "compression": "int", "normalLaunchDirection": "f4s",
    "normalSensorDirection": "f4s", "normalSensorPosition": "f4s", "xPlanePosition": "f4?",
    "yPlanePosition": "f4?", "zPlanePosition": "f4?", "hasTurningData": "bool", "useTofRange": "bool"}


def check_record(where, record, forms):
    """A record as this system writes it: every key, each in its form."""
    need(set(record) == set(forms), f"{where}: keys missing {sorted(set(forms) - set(record))}, "
                                    f"unknown {sorted(set(record) - set(forms))}")
    for key, form in forms.items():
        check_value(f"{where}.{key}", form, record[key])


def read_document(data, stats=None):
    """The project record of a document file and, per simulation, its
    columns (`simulation["ions"]`)."""
    need(len(data) > 0, "document: empty file")
    project = read_plist(unarchive_data(data, "document"))
    need(isinstance(project, dict), "document: project record is no dictionary")
    sims = project.get("simulations")
    need(isinstance(sims, list), "document: no list of simulations")
    for i, sim in enumerate(sims):
        need(isinstance(sim, dict), f"simulation {i}: no dictionary")
        need(isinstance(sim.get("data"), bytes), f"simulation {i}: no data")
        method = sim.get("compression")
        need(type(method) is int and 0 <= method <= 4, f"simulation {i}: compression {method!r}")
        s = {} if stats is None else stats.setdefault(i, {})
        sim["ions"] = read_ion_container(sim["data"], method, s)
    return project


def main(path):
    with open(path, "rb") as f:
        project = read_document(f.read())
    out = {"projectName": project.get("projectName"), "simulations": []}
    for sim in project["simulations"]:
        cols = sim["ions"]
        out["simulations"].append({"title": sim.get("title"), "compression": sim["compression"],
                                   "ions": len(cols["id"]),
                                   "filled": [c for c in COLUMNS if len(cols[c])]})
    print(json.dumps(out, indent=1))


if __name__ == "__main__":
    main(sys.argv[1])
