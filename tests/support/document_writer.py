"""A second conforming writer of project documents, for checking that the
application reads what other writers of the same formats may produce: the
binary property list with any reference and offset widths, Floats as 8-byte
reals, integers as 8 or 16 bytes, a mutable data object at the archive's root,
LZFSE streams of stored and uncompressed-header (bvx1) blocks, LZ4 blocks
that end with a match, xz with another check, DEFLATE at another level.
It rewrites what document_reader reads."""

import lzma
import struct
import zlib

import document_reader as reader


def write_plist(root, ref_size=None, offset_size=None, real8=False, int8=False, int16=False):
    """A bplist00 of root (as document_reader returns it), objects in pre-order."""
    objects = []

    def add(value):
        index = len(objects)
        objects.append(None)
        if isinstance(value, dict):
            keys = [add(k) for k in value]
            objects[index] = ("dict", keys + [add(v) for v in value.values()])
        elif isinstance(value, list):
            objects[index] = ("array", [add(v) for v in value])
        else:
            objects[index] = ("leaf", value)
        return index

    add(root)
    refs = ref_size or next(k for k in range(1, 9) if len(objects) < 1 << (8 * k))

    def value(v):
        if int16 and v >= 0:
            return b"\x14" + b"\0" * 8 + struct.pack(">Q", v)
        return integer(v)

    def integer(v):
        if int8 or v < 0 or v >= 1 << 32:
            return b"\x13" + struct.pack(">q", v)
        k = 0 if v < 1 << 8 else 1 if v < 1 << 16 else 2
        return bytes([0x10 | k]) + v.to_bytes(1 << k, "big")

    def count(marker, n):
        return bytes([marker | n]) if n < 15 else bytes([marker | 15]) + integer(n)

    body = bytearray(b"bplist00")
    offsets = []
    for kind, v in objects:
        offsets.append(len(body))
        if kind == "dict":
            body += count(0xD0, len(v) // 2) + b"".join(r.to_bytes(refs, "big") for r in v)
        elif kind == "array":
            body += count(0xA0, len(v)) + b"".join(r.to_bytes(refs, "big") for r in v)
        elif isinstance(v, bool):
            body += b"\x09" if v else b"\x08"
        elif isinstance(v, reader.UID):
            body += b"\x83" + int(v).to_bytes(4, "big")
        elif isinstance(v, reader.Date):
            body += b"\x33" + struct.pack(">d", v)
        elif isinstance(v, reader.Real):
            body += b"\x23" + struct.pack(">d", v) if real8 or v.width == 8 else b"\x22" + struct.pack(">f", v)
        elif isinstance(v, int):
            body += value(v)
        elif isinstance(v, bytes):
            body += count(0x40, len(v)) + v
        elif v.isascii():
            body += count(0x50, len(v)) + v.encode("ascii")
        else:
            text = v.encode("utf-16-be")
            body += count(0x60, len(text) // 2) + text
    table = len(body)
    width = offset_size or next(k for k in range(1, 9) if table < 1 << (8 * k))
    body += b"".join(o.to_bytes(width, "big") for o in offsets)
    body += b"\0" * 6 + bytes([width, refs]) + struct.pack(">QQQ", len(objects), 0, table)
    return bytes(body)


def archive(data, mutable=False, **widths):
    """A keyed archive whose root is data, inline or as a mutable data object."""
    objects = ["$null", data]
    if mutable:
        objects = ["$null", {"NS.data": data, "$class": reader.UID(2)},
                   {"$classname": "NSMutableData", "$classes": ["NSMutableData", "NSData", "NSObject"]}]
    return write_plist({"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": reader.UID(1)},
                        "$objects": objects}, **widths)


def lzfse_v1(stream):
    """An LZFSE stream with each bvx2 block's header rewritten in the bvx1 form,
    and a stored block of no bytes before the end."""
    out = bytearray()
    pos = 0
    while stream[pos:pos + 4] == b"bvx2":
        n_raw = struct.unpack_from("<I", stream, pos + 4)[0]
        p0, p1, p2 = struct.unpack_from("<QQQ", stream, pos + 8)
        size = p2 & 0xFFFFFFFF
        tables = reader.read_freq_tables(stream, pos + 32, pos + size, "bvx2")
        literals, matches = p0 & 0xFFFFF, (p0 >> 40) & 0xFFFFF
        literal_payload, lmd_payload = (p0 >> 20) & 0xFFFFF, (p1 >> 40) & 0xFFFFF
        out += b"bvx1" + struct.pack("<IIIIIIi", n_raw, literal_payload + lmd_payload, literals, matches,
                                     literal_payload, lmd_payload, ((p0 >> 60) & 7) - 7)
        out += struct.pack("<4H", *[(p1 >> (10 * i)) & 0x3FF for i in range(4)])
        out += struct.pack("<iHHH", ((p1 >> 60) & 7) - 7, *[(p2 >> s) & 0x3FF for s in (32, 42, 52)])
        for table in tables:
            out += struct.pack("<%dH" % len(table), *table)
        out += b"\0\0" + stream[pos + size: pos + size + literal_payload + lmd_payload]
        pos += size + literal_payload + lmd_payload
    assert stream[pos:] == b"bvx$", "not a stream of bvx2 blocks"
    return bytes(out) + b"bvx-\0\0\0\0bvx$"


def lz4_ending_with_a_match(data):
    """Two LZ4 blocks, the first ending right after a match (Apple's decoder
    takes that; liblz4's safe decoder does not)."""
    seen = {}
    for i in range(len(data) - 4):
        j = seen.setdefault(data[i:i + 4], i)
        if j != i:
            break
    else:
        raise ValueError("no repeat of four bytes")

    def literals(run):
        n = len(run)
        extra = bytes([255] * ((n - 15) // 255) + [(n - 15) % 255]) if n >= 15 else b""
        return bytes([min(n, 15) << 4]) + extra + run

    first = literals(data[:i]) + struct.pack("<H", i - j)
    second = literals(data[i + 4:])
    return (b"bv41" + struct.pack("<II", i + 4, len(first)) + first
            + b"bv41" + struct.pack("<II", len(data) - i - 4, len(second)) + second + b"bv4$")


RECOMPRESS = {0: lambda b: b, 1: lambda b: lzma.compress(b, preset=1, check=lzma.CHECK_CRC32),
              3: lz4_ending_with_a_match,
              4: lambda b: (lambda c: c.compress(b) + c.flush())(zlib.compressobj(9, zlib.DEFLATED, -15))}


def rewrite(document, **choices):
    """The document's bytes as the other writer writes them; choices go to
    write_plist (ref_size, offset_size, real8, int8) and archive (mutable).
    An LZFSE blob keeps its bytes, in bvx1 blocks; the others are written anew."""
    mutable = choices.pop("mutable", False)
    project = reader.read_plist(reader.unarchive_data(document, "document"))
    for sim in project["simulations"]:
        method = sim["compression"]
        if method == 2:
            sim["data"] = lzfse_v1(sim["data"])
            continue
        container = reader.read_plist(reader.unarchive_data(reader.decompress(method, sim["data"]), "ions"))
        sim["data"] = RECOMPRESS[method](archive(write_plist(container, **choices), mutable))
    return archive(write_plist(project, **choices), mutable)
