"""Quorset streams for the comparison of the import with the reference reader:
a small writer of tagged items and the table of cases."""

import struct


def tag(t):
    return struct.pack(">H", t)


def u8(v):
    return struct.pack(">B", v)


def i8(v):
    return struct.pack(">b", v)


def u16(*v):
    return struct.pack(f">{len(v)}H", *v)


def i16(v):
    return struct.pack(">h", v)


def i32(v):
    return struct.pack(">i", v)


def u32(*v):
    return struct.pack(f">{len(v)}I", *v)


def f32(*v):
    return struct.pack(f">{len(v)}f", *v)


def bits32(*v):
    """Floats given by their bit patterns (NaN payloads, signalling NaNs)."""
    return struct.pack(f">{len(v)}I", *v)


def f64(*v):
    return struct.pack(f">{len(v)}d", *v)


def text(value):
    raw = value.encode("utf-8") if isinstance(value, str) else value
    return u16(len(raw)) + raw


def item(t, *values):
    return tag(t) + b"".join(values)


MAX_F = struct.unpack(">f", bytes.fromhex("7f7fffff"))[0]
MIN_SUB = struct.unpack(">f", bytes.fromhex("00000001"))[0]
MIN_NORMAL = struct.unpack(">f", bytes.fromhex("00800000"))[0]
INF = float("inf")


def simulation(ions=2, *, first_id=5, settings=b"", columns=None, extra=b"", turning=False, planes=False,
               scale=1.0):
    """A simulation record (tag 200) with its settings and the nine required
    columns for `ions` ions, the optional ones on request."""
    n = ions
    body = settings + item(300, u32(n))
    cols = {
        301: u32(*[first_id + i for i in range(n)]),
        302: f32(*[scale * (i + k) for i in range(n) for k in (1, -2, 0.5)]),
        303: f32(*[0.25 * i for i in range(n)]),
        304: f32(*[3.5 + 0.01 * i for i in range(n)]),
        305: f32(*[v for i in range(n) for v in (300.0, 0.1 * i, -0.2 * i)]),
        306: f32(*[v for i in range(n) for v in (42.0 + i, 0.5, -0.25)]),
        307: f32(*[2500.0 + i for i in range(n)]),
        308: f32(*[v for i in range(n) for v in (5.0 * i, 90.0 - 5.0 * i)]),
        309: f32(*[1.0 / (i + 3) for i in range(n)]),
    }
    if turning:
        cols[312] = f32(*[1.25 + i for i in range(n)])
        cols[314] = f32(*[v for i in range(n) for v in (280.0 + i, 1.0, -1.0)])
    if planes:
        cols[310] = f32(*[0.5 + i for i in range(n)])
        cols[311] = f32(*[v for i in range(n) for v in (10.0, 11.0 + i, 12.0)])
        cols[316] = f32(*[0.6 + i for i in range(n)])
        cols[317] = f32(*[v for i in range(n) for v in (20.0 + i, 21.0, 22.0)])
        cols[318] = f32(*[0.7 + i for i in range(n)])
        cols[319] = f32(*[v for i in range(n) for v in (30.0, 31.0, 32.0 + i)])
    if columns:
        cols.update(columns)
    for t, values in cols.items():
        if values is not None:
            body += item(t, values)
    return item(200, body + extra)


def container(*fields):
    return b"".join(fields)


# Every main-stream tag that is read and dropped, with a value of its form.
DROPPED = (
    item(0, f32(1.5)) + item(102, text("maker")) + item(103, text("x")) + item(104, text("")) +
    item(107, text("a")) + item(108, text("b")) + item(109, text("c")) +
    item(106, i16(3)) + item(110, f64(1, 2, 3, 4, 5, 6)) + item(111, u8(1) + u8(2) + u8(3)) +
    item(117, i32(-7)) +
    b"".join(item(t, i16(t)) for t in (118, 120, 122, 124, 126, 128)) +
    b"".join(item(t, f32(t, -t)) for t in (119, 121, 123, 125, 127)) +
    item(136, b"\1\2\3") + item(137, b"\4\5\6") +
    b"".join(item(t, i16(-t)) for t in range(138, 143)) +
    item(143, f32(1, 2)) + item(144, i16(1)) + item(146, i16(2)) + item(147, f32(*range(16))) +
    item(148, i16(3)) + item(161, b"abc") + item(162, b"def") + item(163, b"ghi") +
    item(164, i16(4)) + item(165, i16(5)) + item(166, b"jkl") + item(167, b"mno") + item(168, i16(6)) +
    item(175, f32(7, 8)) + b"".join(item(t, i16(t)) for t in range(176, 181)) +
    item(182, i16(9)) + item(183, i16(10)) + item(184, i32(11)) + item(185, f32(12)) + item(186, b"pqr")
)

INSTRUMENT = (
    item(149, i16(2)) + item(150, f32(0.012)) + item(151, f32(0.31)) +
    item(152, f32(150)) + item(153, f32(-2.5)) + item(154, f32(7)) +
    item(155, f32(10, 20, -5, 5)) + item(156, f32(1, 2, 3, 4)) + item(157, f32(-1, -2, -3, -4)) +
    item(158, f32(100, 250, -50, 50)) + item(159, i16(64)) +
    item(131, f32(1e-6, 2e-6)) + item(132, i16(256)) + item(133, f32(0.25, 20)) + item(134, i16(40)) +
    item(135, f32(0.85, 1.15)) +
    item(112, f32(301.5)) + item(114, f32(20)) + item(172, f32(2.5)) + item(173, f32(12)) +
    item(169, f32(9)) + item(170, f32(150)) + item(171, f32(5)) + item(174, f32(400)) + item(181, f32(2.5e-9))
)

DATA_CONTAINER = container(
    item(501, text("Effizienz η")), item(502, text("%")), item(503, f32(0.01)), item(504, u16(3)),
    item(505, f32(1, 2, 3)), item(506, u16(7, 8, 65535)), item(507, u16(2)), item(508, f32(-100, 100)),
    item(509, f32(1, 2, 3, 4, 5, 6)), item(510, text("%.2f")))


def cases():
    """(name, bytes, expectation): the expectation is "same" (the import gives
    what the reference gives, a refusal included) or the refusal's text,
    written out where the case is about the refusal itself."""
    c = []

    def add(name, data, expect="same"):
        c.append((name, data, expect))

    add("empty file", b"")
    add("description of 3 bytes", item(105, text("abc")))
    add("non-ASCII description", item(105, text("Réflectron – ТОФ 飛行時間 🚀")))
    add("description with NUL bytes kept", item(105, text(b"a\0b\0\0")))
    add("description that is no UTF-8 is empty", item(105, text(b"ab\xff\xfe")) + item(151, f32(0.5)))
    for label, raw in (("a UTF-16 surrogate", b"a\xed\xa0\x80"), ("an overlong slash", b"\xc0\xaf"),
                       ("a code point beyond U+10FFFF", b"\xf4\x90\x80\x80"), ("a cut sequence", b"ab\xe2\x82"),
                       ("a byte-order mark", b"\xef\xbb\xbfBOM"),
                       ("a byte-order mark inside", b"B\xef\xbb\xbfOM"), ("a noncharacter", b"\xef\xbf\xbf")):
        add(f"a name with {label}", item(410, item(501, text(raw))))
    add("description of 1024 bytes, the buffer's size", item(105, text("é" * 512)))
    add("last description wins", item(105, text("one")) + item(105, text("two")))
    add("J2000 and half a day less", item(100, f64(2451545.0)) + item(101, f64(2451544.5)))
    add("Julian dates with seconds", item(100, f64(2459000.123456789)) + item(101, f64(2460000.999999)))
    add("a Julian date a rounding error below a whole second",
        item(100, f64(2459951.5 + (13 * 3600 + 37 * 60 + 21) / 86400.0)) + item(101, f64(2440587.5)))
    add("Julian dates far apart", item(100, f64(2299160.5)) + item(101, f64(5373484.4999)))
    add("every dropped item keeps the stream aligned", DROPPED + item(105, text("aligned")))
    add("instrument, ranges and bins", INSTRUMENT)
    add("the instrument's tags, each written twice", INSTRUMENT + INSTRUMENT.replace(f32(9), f32(11)))
    add("145 facing -x, then 172 keeps the target's direction",
        item(145, i8(0)) + item(172, f32(5)))
    add("145 facing -x, then 112 resets the sensor's direction", item(145, i8(0)) + item(112, f32(300)))
    add("145 with k = 1, then 115", item(145, i8(1)) + item(115, f32(310)) + item(116, f32(7)))
    add("145 with k = -1 faces -x", item(145, i8(-1)))
    add("172 alone faces +x", item(172, f32(-3)))
    add("170 before any 169 changes nothing", item(170, f32(99)) + item(105, text("next")))
    add("169 after 170 replaces the grid", item(169, f32(3)) + item(170, f32(44)) + item(169, f32(8)))
    for kind in (0, 1, 2, 3, 4, -1, 32767):
        add(f"129 kind {kind}, then 130",
            item(129, i16(kind)) + item(130, f32(*[0.5 * k for k in range(16)])))
    add("the kappa kind alone is refused", item(129, i16(3)))
    add("dropped items only are refused", item(102, text("name")) + item(146, i16(1)) + item(0, f32(0)))
    add("130 before the kappa kind is refused", item(130, f32(*range(16))) + item(129, i16(3)))
    add("149 linear", item(149, i16(0)))
    add("149 negative is a reflectron", item(149, i16(-5)))
    add("bins at the I16 limits",
        item(132, i16(32767)) + item(134, i16(-32768)) + item(159, i16(-1)))
    add("largest and smallest floats",
        item(150, f32(MAX_F)) + item(151, f32(MIN_SUB)) + item(152, f32(-MAX_F)) + item(153, f32(MIN_NORMAL)) +
        item(154, f32(-0.0)) + item(133, f32(INF, -INF)) + item(135, f32(MIN_SUB, -MIN_SUB)) +
        item(131, f32(MAX_F, 1e-30)) + item(181, f32(MAX_F)) + item(173, f32(-0.0)))
    add("NaN values", item(150, bits32(0x7FC00001)) + item(133, bits32(0x7F800001, 0xFFC00000)))
    # An electrode's place or size that is no finite number is refused at its item.
    add("a NaN target radius", item(150, f32(1)) + item(173, bits32(0x7FC00000)),
        "Quorset data item 173 holds an invalid value: nan.")
    add("an infinite sensor place", item(112, f32(INF)), "Quorset data item 112 holds an invalid value: inf.")
    add("a grid at negative infinity", item(171, f32(-INF)), "Quorset data item 171 holds an invalid value: -inf.")
    add("measured tables 400 to 407", item(400, i16(3)) + item(401, i16(2)) + item(402, f32(1.9, -2.9, 3)) +
        item(403, f32(-50, 50)) + item(404, f32(*range(6))) + item(405, f32(*range(10, 16))) +
        item(406, f32(*range(20, 26))))
    add("407 after 402 replaces the position ids", item(400, i16(2)) + item(402, f32(1, 2)) +
        item(407, f32(7.99, -0.5)))
    add("402 to 406 before 400 read their values and change nothing",
        item(402) + item(403) + item(404) + item(405) + item(406) + item(105, text("after")))
    add("402 to 406 with counts before 400",
        item(401, i16(2)) + item(420, i16(2)) + item(402, f32(1, 2)) + item(403, f32(3, 4)) +
        item(404, f32(*range(4))) + item(105, text("after")))
    add("a table with zero positions has empty rows",
        item(400, i16(0)) + item(401, i16(3)) + item(404) + item(405) + item(403, f32(1, 2, 3)))
    add("a table with zero potentials is empty", item(400, i16(4)) + item(401, i16(0)) + item(406))
    add("a second 400 replaces the tables", item(400, i16(1)) + item(401, i16(1)) + item(405, f32(5)) +
        item(400, i16(1)) + item(406, f32(6)))
    add("data containers 410 to 412", item(410, DATA_CONTAINER) + item(411, item(501, text("eff"))) +
        item(412) + item(105, text("after the records")))
    add("a data container ended by 105", item(410, item(501, text("n"))) + item(105, text("d")))
    add("a data container repeats its fields", item(411, DATA_CONTAINER + item(504, u16(1)) +
                                                    item(505, f32(9)) + item(501, text("second"))))
    add("a data container's table before its counts", item(412, item(509) + item(505) + item(506) +
                                                            item(508) + item(501, text("x"))))
    add("a data container with the largest counts",
        item(410, item(504, u16(2)) + item(507, u16(1)) + item(503, f32(MAX_F)) +
             item(509, f32(1, 2)) + item(504, u16(65535))))
    add("a data container as the last item", item(410, DATA_CONTAINER))
    add("lab data 420 to 426", item(420, i16(2)) + item(421, i16(3)) + item(422, f32(1, 2)) +
        item(423, f32(-1, 0, 1)) + item(424, f32(*range(6))) + item(425, f32(*range(6))) +
        item(426, f32(*range(30, 36))))
    add("421 before 420 sets only the count", item(421, i16(2)) + item(423, f32(1, 2)) + item(420, i16(1)) +
        item(422, f32(5)))
    add("420 again replaces the stretch parameter", item(420, i16(1)) + item(422, f32(5)) + item(420, i16(2)))
    add("lab data records 430 to 435",
        item(432, i16(4)) + item(430, DATA_CONTAINER) + item(431, item(501, text("σ"))) +
        item(433, i16(1), item(501, text("line 1"))) + item(433, i16(2), item(502, text("mV"))) +
        item(434, i16(1), item(503, f32(2))) +
        item(435, i16(1), item(520, text("Fe⁺")) + item(521, text("Eisen")) + item(522, f32(55.845)) +
                          item(523, f32(3.5, 25))) +
        item(435, i16(2)) + item(105, text("after lab data")))
    add("a line parameter repeats its fields",
        item(435, i16(0), item(520, text("a")) + item(523, f32(1, 2)) + item(520, text("b"))))
    add("lab data made by 432 alone", item(432, i16(-3)))
    add("420 with a negative count", item(420, i16(-3)) + item(422) + item(421, i16(-32768)) + item(423) +
        item(105, text("n")))
    add("433 and 435 with only their I16 at the end", item(433, i16(1)) + item(435, i16(2)))
    add("433 with only its I16 at the end", item(433, i16(1)))
    add("a second 451 replaces the launch positions", item(160, i16(2)) + item(450, u16(1, 2)) +
        item(451, f32(3, 4)) + item(160, i16(1)) + item(451, f32(5)))
    add("launch positions", item(160, i16(2)) + item(450, u16(7, 9)) + item(451, f32(1.5, 2.5)))
    add("launch positions at the limits", item(160, i16(3)) + item(450, u16(0, 65535, 1)) +
        item(451, f32(-MAX_F, MIN_SUB, -0.0)))
    add("no launch positions", item(160, i16(0)) + item(450) + item(451))
    add("more launch-position ids than the count", item(160, i16(3)) + item(450, u16(1, 2, 3)) +
        item(160, i16(2)) + item(451, f32(4, 5)))
    add("450 with a negative count reads nothing", item(160, i16(-2)) + item(450) + item(105, text("n")))
    add("negative item count: byte lists read nothing",
        item(106, i16(-4)) + item(111) + item(136) + item(186) + item(105, text("n")))
    add("a simulation with two ions", simulation())
    add("a simulation's settings",
        simulation(settings=item(201, f32(56)) + item(202, f32(1.5)) + item(203, f32(2500)) +
                   item(204, f32(2600)) + item(205, f32(1, 2, 3)) + item(206, f32(0.2)) +
                   item(207, f32(5)) + item(208, f32(2.5)) + item(209, f32(7.7)) + item(210, f32(0.01)) +
                   item(211, f32(250)) + item(212, u8(1)) + item(214, u8(1)) + item(215, u8(2)) +
                   item(216, u16(7)) + item(217, u16(1)) + item(224, u16(2)) + item(218, f32(1e-6, 4e-6)) +
                   item(219, f32(0.9, 1.2)) + item(220, f32(10, 20, -5, 5)) + item(221, f32(1, 2, 3, 4)) +
                   item(222, f32(5, 6, 7, 8)) + item(223, f32(-9, 9, -8, 8))))
    add("a window that holds 0 stays", simulation(settings=item(218, f32(-1e-6, 4e-6))))
    add("a window below 0 moves to the tau range times 0",
        simulation(settings=item(218, f32(-4e-6, -1e-6)) + item(219, f32(-0.5, 2))))
    add("a NaN window stays", simulation(settings=item(218, bits32(0x7FC00000, 0x7FC00000))))
    add("a window with an infinite tau range",
        simulation(settings=item(218, f32(2e-6, 3e-6)) + item(219, f32(-INF, INF))))
    add("position 65535", simulation(settings=item(216, u16(65535))))
    add("turning data", simulation(turning=True))
    add("times at the turn without positions", simulation(columns={312: f32(1, 2)}))
    add("positions at the turn without times", simulation(columns={314: f32(*range(6))}))
    add("crossing planes", simulation(planes=True, turning=True))
    add("crossing planes with plane positions of the project",
        item(152, f32(10)) + simulation(planes=True) + item(153, f32(20)))
    add("a bare 200 at the end", item(105, text("x")) + tag(200))
    add("bare simulation records", tag(200) * 5 + item(105, text("x")))
    add("no ions and no 300", item(200, item(201, f32(4))) + item(105, text("after")))
    add("300 of 0 with empty columns", item(200, item(300, u32(0)) + b"".join(item(t) for t in range(301, 313)) +
                                            item(201, f32(5))))
    add("ids at the U32 limits", simulation(columns={301: u32(0, 0xFFFFFFFF)}))
    add("ion values at the float limits",
        simulation(columns={302: f32(MAX_F, 0, 0, MIN_SUB, -MIN_SUB, 0),
                            303: f32(INF, -0.0), 304: f32(MAX_F, MIN_NORMAL),
                            308: f32(-180, -90, 180, 90), 309: f32(0, -MAX_F)}))
    add("NaN ion values", simulation(columns={303: bits32(0x7FC00000, 0xFFC00001),
                                              302: bits32(0x7FC00000, 0, 0, 0, 0, 0)}))
    add("a column tag again replaces the column",
        simulation(extra=item(301, u32(70, 71)) + item(309, f32(0.25, 0.75))))
    add("300 falling after the columns keeps the first ions",
        simulation(ions=3, extra=item(300, u32(2))))
    add("315 is read and dropped", simulation(extra=item(315, f32(1, 2)) + item(201, f32(9))))
    add("212 with 2 leaves the grid flag false", simulation(settings=item(212, u8(2)) + item(214, u8(0))))
    add("three simulations", simulation(1) + item(105, text("between")) + simulation(2, first_id=10) +
        simulation(0))
    add("a simulation record right after another", simulation(1) + simulation(1, first_id=3))
    add("a simulation ended by tag 0", simulation() + item(0, f32(2)) + item(105, text("after")))
    add("a simulation ended by a data container", simulation() + item(410, item(501, text("c"))))
    add("a simulation of 2000 ions", simulation(2000, turning=True, scale=1e-3))
    add("a simulation as the last item", simulation())
    add("a record's ending tag at the very end is still handled", simulation() + tag(213),
        "Unknown Quorset data item: 213")
    add("a data container's ending tag at the very end is still handled", item(410) + tag(999),
        "Unknown Quorset data item: 999")

    for t in (1, 99, 113, 187, 199, 201, 224, 300, 319, 399, 408, 409, 413, 419, 427, 429, 436, 449, 452,
              500, 501, 520, 999, 65535):
        add(f"unknown tag {t}", item(105, text("before")) + item(t, f32(1)), f"Unknown Quorset data item: {t}")
    add("313 ends the record and is unknown", simulation() + item(313, f32(1)),
        "Unknown Quorset data item: 313")
    add("213 ends the record and is unknown next", simulation() + item(213, u8(1)) + item(105, text("x")),
        "Unknown Quorset data item: 213")
    add("a tag ending a data container is unknown", item(411, item(501, text("x"))) + item(777, f32(0)),
        "Unknown Quorset data item: 777")
    add("a tag ending a line parameter is unknown", item(435, i16(0), item(524, f32(0))),
        "Unknown Quorset data item: 524")

    add("one byte of a tag at the end", item(105, text("abc")) + b"\x00")
    add("a float cut short at the end", item(131, f32(1e-6) + b"\x40\x00"))
    add("a value missing at the end", item(150, f32(5)) + tag(151))
    add("a Julian date cut short", item(100, f64(2451545.0)[:5]))
    add("a column cut short at the end", simulation(extra=item(309, f32(0.5) + b"\x3f")))
    add("a string length cut short", item(105, b"\x00"))

    # Left to the implementer, or read as 0 by the description, and refused or
    # read more strictly by the import (the reference follows it).
    OPEN = "same"
    add("110 after a negative item count", item(106, i16(-1)) + item(110, f64(1, 2)), OPEN)
    add("a string longer than the reader's buffer", item(105, text("x" * 1025)) + item(151, f32(1)), OPEN)
    add("a string cut short by the end", item(105, u16(10) + b"abc"), OPEN)
    add("a simulation without its required columns", simulation(columns={306: None}), OPEN)
    add("a column shorter than the ion count", simulation(extra=item(300, u32(3))), OPEN)
    add("an optional column shorter than the ion count",
        simulation(ions=2, turning=True, extra=item(300, u32(3)) + item(301, u32(1, 2, 3))), OPEN)
    add("an ion count far beyond the data", item(200, item(300, u32(0xFFFFFFFF)) + item(301, u32(1))), OPEN)
    add("451 with fewer ids than the count", item(160, i16(2)) + item(451, f32(1, 2)), OPEN)
    add("451 after a negative count", item(160, i16(-1)) + item(451), OPEN)
    add("a position id that is NaN", item(400, i16(1)) + item(402, bits32(0x7FC00000)), OPEN)
    add("a NaN position id before 400 is dropped",
        item(420, i16(1)) + item(402, bits32(0x7FC00000)) + item(105, text("n")))
    add("a position id beyond 64 bits", item(400, i16(1)) + item(402, f32(1e30)), OPEN)
    add("a table after a negative potential count", item(400, i16(2)) + item(401, i16(-1)) + item(404), OPEN)
    add("a table after a negative position count",
        item(400, i16(-2)) + item(401, i16(2)) + item(405) + item(105, text("n")), OPEN)
    add("a mass of 0", simulation(settings=item(201, f32(0))), OPEN)
    add("a negative mass", simulation(settings=item(201, f32(-4))), OPEN)
    add("a NaN mass", simulation(settings=item(201, bits32(0x7FC00000))), OPEN)
    add("the smallest mass", simulation(settings=item(201, f32(MIN_SUB))))
    add("an infinite energy step", simulation(settings=item(206, f32(INF))), OPEN)
    add("a NaN azimuth step", simulation(settings=item(207, bits32(0x7FC00000))), OPEN)
    add("a negative elevation step", simulation(settings=item(208, f32(-5))))
    add("a Maxwell-Boltzmann temperature of 0 from 130", item(129, i16(2)) + item(130, f32(*[0] * 16)), OPEN)
    add("a kappa temperature below 0 from 130",
        item(129, i16(3)) + item(130, f32(0, 0, 0, -1, 0, 0, 0, 4, *[0] * 8)), OPEN)
    add("a kappa of 1.5 from 130", item(129, i16(3)) + item(130, f32(0, 0, 0, 2, 0, 0, 0, 1.5, *[0] * 8)), OPEN)
    add("a kappa just above 1.5 from 130",
        item(129, i16(3)) + item(130, f32(0, 0, 0, 2, 0, 0, 0, 1.5000001, *[0] * 8)))
    add("a beam keeps 0 whatever 130 gives", item(129, i16(1)) + item(130, f32(*[-1] * 16)))
    add("129 after a 130 without shape", item(129, i16(2)) + item(130, f32(*[0] * 16)) + item(129, i16(2)))
    add("a Julian date that is NaN", item(100, f64(float("nan"))), OPEN)
    add("an infinite Julian date", item(101, f64(-INF)), OPEN)
    add("a Julian date beyond 64 bits", item(100, f64(1e300)), OPEN)
    add("a Julian date before the calendar rule's epoch", item(100, f64(-40000.0)), OPEN)
    add("Julian day 0", item(100, f64(0.0)), OPEN)
    return c
