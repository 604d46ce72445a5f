"""A second reader of LeCroy WaveSurfer trace files, written from the
description of the format alone, to hold `corvelian-tool lecroy` against.

It walks the file the way the library's reader does: a little-endian stream
reader whose every read returns the count the stream delivered, an 11-byte
prefix skipped unread, the 346-byte WAVEDESC block read field by field, then a
second pass that skips the blocks before the first data array and takes
WAVE_ARRAY_1 bytes in one request.

Beyond the bare walk it keeps the choices this project made where the walk
leaves room or would give a plainly wrong result:
- COMM_ORDER 0 (high byte first) reads every multi-byte value big-endian,
  COMM_ORDER 1 little-endian; any other value is refused;
- COMM_TYPE 0 samples are signed bytes;
- DESCRIPTOR_NAME must be "WAVEDESC", padded with NUL bytes or blanks, or the
  file is refused as no trace (TEMPLATE_NAME is not looked at);
- a VERT_COUPLING above 4 is refused, before the samples are looked for;
- data blocks that end past the end of the file make it incomplete, also
  when the sample block itself is empty;
- trigger seconds that are not finite, or too large for an integer, give no
  time stamp, and so does a date that a 64-bit count of nanoseconds from
  1970 cannot hold (about 1677 to 2262);
- a descriptor cut short is refused, even where the last read still got a
  byte or two.

`convert` returns a `Trace` or raises `LecroyError`, whose `kind` is one of
"headerError", "notATrace", "incompleteFile", "comm_order", "coupling", and
whose `detail` is the value refused where there is one.
"""

import datetime
import math
import struct

import numpy as np

PREFIX = 11
DESCRIPTOR_LENGTH = 346

# (name, template offset, kind); kind is a struct code, ("text", n) or ("skip", n).
FIELDS = [
    ("DESCRIPTOR_NAME", 0, ("text", 16)),
    ("TEMPLATE_NAME", 16, ("text", 16)),
    ("COMM_TYPE", 32, "H"),
    ("COMM_ORDER", 34, "H"),
    ("WAVE_DESCRIPTOR", 36, "I"),
    ("USER_TEXT", 40, "I"),
    ("RES_DESC1", 44, "I"),
    ("TRIGTIME_ARRAY", 48, "I"),
    ("RIS_TIME_ARRAY", 52, "I"),
    ("RES_ARRAY1", 56, "I"),
    ("WAVE_ARRAY_1", 60, "I"),
    ("WAVE_ARRAY_2", 64, "I"),
    (None, 68, ("skip", 8)),
    ("INSTRUMENT_NAME", 76, ("text", 16)),
    ("INSTRUMENT_NUMBER", 92, "I"),
    ("TRACE_LABEL", 96, ("text", 16)),
    (None, 112, ("skip", 4)),
    ("WAVE_ARRAY_COUNT", 116, "I"),
    ("PNTS_PER_SCREEN", 120, "I"),
    ("FIRST_VALID_PNT", 124, "I"),
    ("LAST_VALID_PNT", 128, "I"),
    ("FIRST_POINT", 132, "I"),
    ("SPARSING_FACTOR", 136, "I"),
    ("SEGMENT_INDEX", 140, "I"),
    ("SUBARRAY_COUNT", 144, "I"),
    ("SWEEPS_PER_ACQ", 148, "I"),
    ("POINTS_PER_PAIR", 152, "H"),
    ("PAIR_OFFSET", 154, "H"),
    ("VERTICAL_GAIN", 156, "f"),
    ("VERTICAL_OFFSET", 160, "f"),
    ("MAX_VALUE", 164, "f"),
    ("MIN_VALUE", 168, "f"),
    ("NOMINAL_BITS", 172, "H"),
    ("NOM_SUBARRAY_COUNT", 174, "H"),
    ("HORIZ_INTERVAL", 176, "f"),
    ("HORIZ_OFFSET", 180, "d"),
    ("PIXEL_OFFSET", 188, "d"),
    ("VERTUNIT", 196, ("text", 48)),
    ("HORUNIT", 244, ("text", 48)),
    ("HORIZ_UNCERTAINTY", 292, "f"),
    ("TRIGGER_SECONDS", 296, "d"),
    ("TRIGGER_MINUTES", 304, "B"),
    ("TRIGGER_HOURS", 305, "B"),
    ("TRIGGER_DAYS", 306, "B"),
    ("TRIGGER_MONTHS", 307, "B"),
    ("TRIGGER_YEAR", 308, "H"),
    (None, 310, ("skip", 2)),
    ("ACQ_DURATION", 312, "f"),
    ("RECORD_TYPE", 316, "H"),
    ("PROCESSING_DONE", 318, "H"),
    (None, 320, ("skip", 2)),
    ("RIS_SWEEPS", 322, "H"),
    ("TIMEBASE", 324, "H"),
    ("VERT_COUPLING", 326, "H"),
    ("PROBE_ATT", 328, "f"),
    ("FIXED_VERT_GAIN", 332, "H"),
    ("BANDWIDTH_LIMIT", 334, "H"),
    ("VERTICAL_VERNIER", 336, "f"),
    ("ACQ_VERT_OFFSET", 340, "f"),
    ("WAVE_SOURCE", 344, "H"),
]

COUPLINGS = {0: "dc50Ohms", 1: "ground", 2: "dc1MOhm", 3: "ground", 4: "ac1MOhm"}


class LecroyError(Exception):
    def __init__(self, kind, detail=None):
        super().__init__(kind if detail is None else "%s %s" % (kind, detail))
        self.kind = kind
        self.detail = detail


class Trace:
    def __init__(self, **fields):
        self.__dict__.update(fields)


def _check_layout():
    """The table above tiles the 346 bytes without gap or overlap."""
    at = 0
    for _name, offset, kind in FIELDS:
        assert offset == at, (offset, at)
        at += kind[1] if isinstance(kind, tuple) else struct.calcsize(kind)
    assert at == DESCRIPTOR_LENGTH


_check_layout()


def _text(raw):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return ""


def read_descriptor(data):
    """The WAVEDESC fields as read, or LecroyError("headerError")."""
    # The name and the byte order are judged as soon as their bytes are
    # there, so a short file that is no trace is named as such.
    block = data[PREFIX:PREFIX + DESCRIPTOR_LENGTH]
    if len(block) < 16:
        raise LecroyError("headerError")
    name = block[:16]
    if name[:8] != b"WAVEDESC" or name[8:].strip(b"\0 "):
        raise LecroyError("notATrace")
    if len(block) < 36:
        raise LecroyError("headerError")
    comm_order = struct.unpack_from("<H", block, 34)[0]
    # The byte order word reads the same either way only for 0 and 0x0101;
    # a big-endian file stores 0 and a little-endian one stores 1.
    if comm_order == 1:
        order = "<"
    elif comm_order == 0:
        order = ">"
    else:
        raise LecroyError("comm_order", comm_order)
    if len(block) < DESCRIPTOR_LENGTH:
        raise LecroyError("headerError")
    fields = {}
    for name, offset, kind in FIELDS:
        if name is None:
            continue
        if isinstance(kind, tuple):
            fields[name] = _text(block[offset:offset + kind[1]])
        else:
            fields[name] = struct.unpack_from(order + kind, block, offset)[0]
    fields["_order"] = order
    return fields


def _first_of_month(year, month):
    """Days from 1970-01-01 to the first of a month of the proleptic Gregorian
    calendar, for any year (the calendar repeats every 400 years)."""
    cycles, rest = divmod(year - 1, 400)
    return datetime.date(rest + 1, month, 1).toordinal() + cycles * 146097 - datetime.date(1970, 1, 1).toordinal()


def time_stamp(d):
    """The trigger time as (UTC datetime without fraction, nanoseconds), or None.

    The components are taken as a lenient calendar takes them: a month, day,
    hour, minute or second beyond its range carries into the next larger unit,
    day 0 is the last day of the month before, month 0 December of the year
    before.
    """
    seconds = d["TRIGGER_SECONDS"]
    if not math.isfinite(seconds) or abs(seconds) >= 2.0 ** 63:
        return None
    whole = math.floor(seconds)
    nanos = int((seconds - whole) * 1e9)
    shift, month0 = divmod(d["TRIGGER_MONTHS"] - 1, 12)
    days = _first_of_month(d["TRIGGER_YEAR"] + shift, month0 + 1) + d["TRIGGER_DAYS"] - 1
    total = ((days * 24 + d["TRIGGER_HOURS"]) * 60 + d["TRIGGER_MINUTES"]) * 60 + whole
    if not -2 ** 63 <= total * 10 ** 9 + nanos < 2 ** 63:
        return None
    return datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=total), nanos


def _raw_samples(block, comm_type, order):
    if comm_type == 0:
        dtype = np.dtype("i1")
    elif comm_type == 1:
        dtype = np.dtype(order + "i2")
    else:
        dtype = np.dtype(order + "f4")
    count = len(block) // dtype.itemsize
    return np.frombuffer(block, dtype=dtype, count=count).astype(np.float32)


def convert(data, inverted=False):
    """The trace of a file's bytes."""
    d = read_descriptor(data)
    start = PREFIX + d["WAVE_DESCRIPTOR"] + d["USER_TEXT"] + d["TRIGTIME_ARRAY"] + d["RIS_TIME_ARRAY"] + \
        d["RES_ARRAY1"]
    length = d["WAVE_ARRAY_1"]
    if d["VERT_COUPLING"] not in COUPLINGS:
        raise LecroyError("coupling", d["VERT_COUPLING"])
    if start + length > len(data):
        raise LecroyError("incompleteFile")
    block = data[start:start + length]
    raw = _raw_samples(block, d["COMM_TYPE"], d["_order"])
    gain = np.float32(d["VERTICAL_GAIN"])
    offset = np.float32(d["VERTICAL_OFFSET"])
    with np.errstate(all="ignore"):
        if inverted:
            amplitudes = raw * -gain + offset
        else:
            amplitudes = raw * gain + -offset
    return Trace(
        descriptor=d,
        amplitudes=amplitudes.astype(np.float32),
        startTime=d["HORIZ_OFFSET"],
        samplingTime=float(np.float32(d["HORIZ_INTERVAL"])),
        timeStamp=time_stamp(d),
        range=[float(np.float32(d["MIN_VALUE"])), float(np.float32(d["MAX_VALUE"]))],
        verticalCoupling=COUPLINGS[d["VERT_COUPLING"]],
        probeAttenuation=float(np.float32(d["PROBE_ATT"])),
    )
