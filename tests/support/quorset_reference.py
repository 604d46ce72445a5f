"""An independent reader of `Quorset` project data, written from the
description of the tagged stream and of its import alone, for the import's
tests.

The stream is a run of big-endian items, each a 16-bit tag and the value the
tag announces, read to the end of the bytes; a simulation, a data container
and a line parameter are sub-records whose items run until the first tag
outside their range, which is then the next item of the main stream. `read`
fills a new project ("Untitled", with the new-project values) from the bytes
and returns it as a plain dict that uses the names of the project's and the
simulation's fields; it also applies what the import does after every item:
no ion of the data hits the sensor (their end of life is unknown), so each is
`stopped`, the zero-energy time of flight becomes 0 and the time-of-flight
window moves to hold it, and the launch speeds are the lengths of the launch
velocities.

`read` raises `Refused` with the import's message where the import stops.
Where this application chose a stricter reading than the plain description
(it refuses what the description would quietly read as 0, or leaves to the
implementer), `read` follows the application and says so at the place
(marked "stricter").

Floats are kept as the single-precision values of the stream (Python floats
that hold them exactly); values the import turns into Doubles are Python
floats too. Dates are seconds since 2001-01-01 00:00:00 UTC, or "now" where
the import takes the current time.

    python3 quorset_reference.py FILE      prints the project as JSON
"""

import json
import math
import struct
import sys

import numpy as np

BUFFER = 1024


class Refused(Exception):
    """The import stops with this message (the description of the error)."""


def f32(x):
    """x rounded to single precision, as a Python float."""
    with np.errstate(over="ignore", invalid="ignore"):
        return float(np.float32(x))


# ---------------------------------------------------------------- the stream

def incomplete(item):
    return Refused(f"Quorset data item {item} is incomplete.")


def number(x):
    """A number as the import's messages write it (six significant digits)."""
    return "%g" % x


def invalid_value(item, value):
    return Refused(f"Quorset data item {item} holds an invalid value: {number(value)}.")


def finite_electrode_value(s, item):
    """An electrode's place or size. Stricter: one that is no finite number is
    refused, as a document refuses it."""
    value = s.f32()
    if not math.isfinite(value):
        raise invalid_value(item, value)
    return value


class Stream:
    """The binary reader over bytes, big-endian. Stricter: a value that the
    end of the data cuts short refuses the import, naming the item being
    read (`item`), where the description reads the missing bytes as 0."""

    def __init__(self, data):
        self.data = bytes(data)
        self.pos = 0
        self.buffer = bytearray(BUFFER)
        self.item = 0

    def has_bytes(self):
        return self.pos < len(self.data)

    def tag(self):
        """The next tag and whether one was read: None when no byte of it is
        left (the data end cleanly before an item)."""
        if not self.has_bytes():
            return None
        if len(self.data) - self.pos < 2:
            raise Refused("The Quorset data end inside an item's tag.")
        self.item = struct.unpack(">H", self.data[self.pos:self.pos + 2])[0]
        self.pos += 2
        return self.item

    def _take(self, n):
        if len(self.data) - self.pos < n:
            raise incomplete(self.item)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def _fixed(self, form):
        size = struct.calcsize(form)
        raw = self._take(size)
        return 0 if raw is None else struct.unpack(form, raw)[0]

    def u8(self):
        return self._fixed(">B")

    def i8(self):
        return self._fixed(">b")

    def u16(self):
        return self._fixed(">H")

    def i16(self):
        return self._fixed(">h")

    def u32(self):
        return self._fixed(">I")

    def i32(self):
        return self._fixed(">i")

    def f32(self):
        return float(self._fixed(">f"))

    def f64(self):
        return float(self._fixed(">d"))

    def list(self, count, read, size):
        """count values, each by `read`; nothing for a count of 0 or less.
        Values past the end of the bytes are 0."""
        if count <= 0:
            return []
        if count * size > len(self.data) - self.pos:
            raise incomplete(self.item)
        return [read() for _ in range(count)]

    def floats(self, count):
        return self.list(count, self.f32, 4)

    def matrix(self, row_length, rows):
        """rows lists of row_length floats, row after row (empty rows for a
        row length of 0 or less). Stricter: a negative row count refuses the
        import."""
        if rows < 0:
            raise Refused(f"Quorset data item {self.item} has an invalid count: {rows}.")
        return [self.floats(row_length) for _ in range(rows)]

    def string(self):
        """A U16 length and as many bytes of UTF-8; empty when they are no
        UTF-8. Stricter: a string longer than the reader's buffer reads as
        empty and its bytes are passed over (the description leaves them
        unread, so the items after it would be misread)."""
        n = struct.unpack(">H", self._take(2))[0]
        if n == 0:
            return ""
        chunk = self._take(n)
        if n > BUFFER:
            return ""
        self.buffer[:n] = chunk
        try:
            decoded = bytes(self.buffer[:n]).decode("utf-8")
        except UnicodeDecodeError:
            return ""
        # A leading byte-order mark is no character of the text: the platform's
        # UTF-8 decoding passes over it (every other byte is kept, NUL included).
        return decoded[1:] if decoded.startswith("\ufeff") else decoded


# ---------------------------------------------------------------- records

def boundary(m):
    """A 2 x 2 matrix in stream order x0, x1, y0, y1."""
    return {"x0": m[0][0], "y0": m[1][0], "x1": m[0][1], "y1": m[1][1]}


DEFAULT_BOUNDARY = {"x0": 100.0, "y0": -100.0, "x1": 300.0, "y1": 100.0}


def disc(kind, location, direction, radius):
    return {"type": kind, "location": list(location), "direction": list(direction), "radius": radius}


SOLID, GRID = 0, 1
LINEAR, REFLECTRON = 0, 1


def new_container():
    return {"name": "", "unit": "", "format": "", "scale": 1.0, "numberOfPositions": 0, "positions": [],
            "positionIDs": [], "numberOfPotentials": 0, "potentials": [], "data": []}


def new_lab_data():
    return {"stretchParameter": new_container(), "stretchParameterUncertainty": new_container(),
            "numberOfLines": 1, "lineParameter": [], "lineData": [], "lineSigma": []}


def new_project():
    return {
        "projectName": "Untitled", "projectDescription": "", "projectGenerated": "now",
        "projectLastChanged": "now", "spectrometerType": LINEAR,
        "accelerationRegion": f32(0.01), "driftRegion": f32(0.29),
        "target": disc(SOLID, [1.0, 0.0, 0.0], [1.0, 0.0, 0.0], 15.0),
        "ionSensor": disc(SOLID, [1.0, 0.0, 0.0], [1.0, 0.0, 0.0], 15.0),
        "ionSensorResponseTime": 1e-8,
        "accelerationGrid": None, "reflectronGrid": None, "ionGrid": None,
        "xPlanePosition": 0.0, "yPlanePosition": 0.0, "zPlanePosition": 0.0,
        "simulations": [],
        "energyDistribution": ("maxwellBoltzman", 1.0),
        "modelSensorResponse": False,
        "efficiency": None, "massResolution": None, "stretchParameter": None,
        "labData": None, "launchPosition": None,
        "tofRange": [0.0, f32(6.39)], "tofBins": 100, "energyRange": [0.5, 10.0], "energyBins": 10,
        "tauRange": [f32(0.9), f32(1.1)],
        "xCrossingRange": dict(DEFAULT_BOUNDARY), "yCrossingRange": dict(DEFAULT_BOUNDARY),
        "zCrossingRange": dict(DEFAULT_BOUNDARY), "turningRange": dict(DEFAULT_BOUNDARY),
        "turningBins": 50, "processingFilter": "none",
    }


def new_simulation():
    return {
        "title": "", "generatedAt": None, "mass": 100.0, "timeOfFlightOf0eV": 0.0, "timeAtPeak": 0.0,
        "timeAt90Percent": [], "timeAt50Percent": [], "timeAt10Percent": [],
        "timeResolution": 0.0, "massResolution": 0.0, "energy": 0.0,
        "accelerationVoltage": 0.0, "reflectronVoltage": 0.0, "launchPosition": [],
        "positionID": None, "position": -1,
        "energyStep": 0.0, "hasEnergyGrid": False, "azimuthStep": 0.0, "hasAzimuthGrid": False,
        "elevationStep": 0.0, "hasElevationGrid": False, "useTofRange": False,
        "userTofRange": [0.0, f32(6.93)], "userTauRange": [f32(0.95), f32(1.05)],
        "xPlanePosition": None, "yPlanePosition": None, "zPlanePosition": None,
        "hasTurningData": False,
        "userxCrossingRange": dict(DEFAULT_BOUNDARY), "useryCrossingRange": dict(DEFAULT_BOUNDARY),
        "userzCrossingRange": dict(DEFAULT_BOUNDARY), "userTurningRange": dict(DEFAULT_BOUNDARY),
        "normalLaunchDirection": [], "normalSensorDirection": [], "normalSensorPosition": [],
        "compression": 2, "ions": [],
    }


def read_container(s):
    """Items 501 to 510; returns the container and the tag that ended it (None
    when the data ended it)."""
    c = new_container()
    while s.has_bytes():
        tag = s.tag()
        if tag == 501:
            c["name"] = s.string()
        elif tag == 502:
            c["unit"] = s.string()
        elif tag == 503:
            c["scale"] = s.f32()
        elif tag == 504:
            c["numberOfPositions"] = s.u16()
        elif tag == 505:
            c["positions"] = s.floats(c["numberOfPositions"])
        elif tag == 506:
            c["positionIDs"] = s.list(c["numberOfPositions"], s.u16, 2)
        elif tag == 507:
            c["numberOfPotentials"] = s.u16()
        elif tag == 508:
            c["potentials"] = s.floats(c["numberOfPotentials"])
        elif tag == 509:
            c["data"] = s.matrix(c["numberOfPositions"], c["numberOfPotentials"])
        elif tag == 510:
            c["format"] = s.string()
        else:
            return c, tag
    return c, None


def read_line_parameter(s):
    """Items 520 to 523; returns the line parameter and the tag that ended it."""
    line = {"name": "", "mass": 0.0, "dustComposition": "", "impactSpeed": []}
    while s.has_bytes():
        tag = s.tag()
        if tag == 520:
            line["name"] = s.string()
        elif tag == 521:
            line["dustComposition"] = s.string()
        elif tag == 522:
            line["mass"] = s.f32()
        elif tag == 523:
            line["impactSpeed"] = s.floats(2)
        else:
            return line, tag
    return line, None


# The ion columns of a simulation record: tag -> (name, values per ion, reader, required).
COLUMNS = {
    301: ("ids", 1, "u32", True),
    302: ("launchVelocity", 3, "f32", True),
    303: ("launchEnergy", 1, "f32", True),
    304: ("timeOfFlight", 1, "f32", True),
    305: ("impactPosition", 3, "f32", True),
    306: ("impactVelocity", 3, "f32", True),
    307: ("impactEnergy", 1, "f32", True),
    308: ("angles", 2, "f32", True),
    309: ("jacobian", 1, "f32", True),
    310: ("timeAtXPlaneCrossing", 1, "f32", False),
    311: ("xPlanePoints", 3, "f32", False),
    312: ("timeAtTurn", 1, "f32", False),
    314: ("positionAtTurn", 3, "f32", False),
    316: ("timeAtYPlaneCrossing", 1, "f32", False),
    317: ("yPlanePoints", 3, "f32", False),
    318: ("timeAtZPlaneCrossing", 1, "f32", False),
    319: ("zPlanePoints", 3, "f32", False),
}
SIMULATION_TAGS = set(range(201, 225)) - {213} | set(range(300, 320)) - {313}


def read_simulation(s):
    """One simulation record; returns the simulation and the tag that ended it
    (None when the data ended it)."""
    sim = new_simulation()
    n = 0
    columns = {}
    while True:
        tag = s.tag()
        if tag not in SIMULATION_TAGS:
            break
        if tag == 201:
            # Stricter: every time of the mass line is read against the square
            # root of the mass.
            sim["mass"] = s.f32()
            if not sim["mass"] > 0 or math.isinf(sim["mass"]):
                raise invalid_value(tag, sim["mass"])
        elif tag == 202:
            sim["energy"] = s.f32()
        elif tag == 203:
            sim["accelerationVoltage"] = s.f32()
        elif tag == 204:
            sim["reflectronVoltage"] = s.f32()
        elif tag == 205:
            sim["launchPosition"] = s.floats(3)
        elif tag in (206, 207, 208):
            # Stricter: the steps enter every weight; a document refuses one
            # that is no finite number.
            value = s.f32()
            if not math.isfinite(value):
                raise invalid_value(tag, value)
            sim[{206: "energyStep", 207: "azimuthStep", 208: "elevationStep"}[tag]] = value
        elif tag == 209:
            sim["timeOfFlightOf0eV"] = s.f32()
        elif tag == 210:
            sim["timeResolution"] = s.f32()
        elif tag == 211:
            sim["massResolution"] = s.f32()
        elif tag == 212:
            sim["hasEnergyGrid"] = s.u8() == 1
        elif tag == 214:
            sim["hasAzimuthGrid"] = s.u8() == 1
        elif tag == 215:
            sim["hasElevationGrid"] = s.u8() == 1
        elif tag == 216:
            sim["position"] = s.u16()
            sim["title"] = f"Position {sim['position']}"
        elif tag in (217, 224):
            s.u16()
        elif tag == 218:
            a, b = s.floats(2)
            sim["userTofRange"] = [f32(a * 1e6), f32(b * 1e6)]
        elif tag == 219:
            sim["userTauRange"] = s.floats(2)
        elif tag in (220, 221, 222, 223):
            key = {220: "userxCrossingRange", 221: "useryCrossingRange", 222: "userzCrossingRange",
                   223: "userTurningRange"}[tag]
            sim[key] = boundary(s.matrix(2, 2))
        elif tag == 300:
            n = s.u32()
        elif tag == 315:
            s.floats(n)
        else:
            name, width, kind, _ = COLUMNS[tag]
            if kind == "u32":
                columns[name] = s.list(n, s.u32, 4)
            else:
                columns[name] = s.matrix(width, n) if width > 1 else s.floats(n)
        if not s.has_bytes():
            tag = None
            break
    sim["ions"] = make_ions(n, columns)
    sim["hasTurningData"] = len(columns.get("timeAtTurn", [])) > 0
    return sim, tag


def make_ions(n, columns):
    for tag, (name, _, _, required) in COLUMNS.items():
        have = len(columns.get(name, []))
        if n > 0 and (required or have > 0) and have < n:
            # Stricter: left to the implementer; the import refuses the record.
            raise Refused(f"Quorset simulation column {tag} holds too few ions ({have} of {n}).")

    def optional(name, i):
        values = columns.get(name, [])
        return values[i] if values else None

    def point(name, i, a, b):
        values = columns.get(name, [])
        return [values[i][a], values[i][b]] if values else []

    ions = []
    for i in range(n):
        ions.append({
            "id": columns["ids"][i],
            "launchVelocity": list(columns["launchVelocity"][i]),
            "launchSpeed": 0.0,
            "launchEnergy": columns["launchEnergy"][i],
            "azimuth": columns["angles"][i][0],
            "elevation": columns["angles"][i][1],
            "timeOfFlight": columns["timeOfFlight"][i],
            "timeAtTurn": optional("timeAtTurn", i),
            "positionAtTurn": list(optional("positionAtTurn", i) or []),
            "timeAtXPlaneCrossing": optional("timeAtXPlaneCrossing", i),
            "timeAtYPlaneCrossing": optional("timeAtYPlaneCrossing", i),
            "timeAtZPlaneCrossing": optional("timeAtZPlaneCrossing", i),
            "xPlaneCrossingPoint": point("xPlanePoints", i, 1, 2),
            "yPlaneCrossingPoint": point("yPlanePoints", i, 0, 2),
            "zPlaneCrossingPoint": point("zPlanePoints", i, 0, 1),
            "impactPosition": list(columns["impactPosition"][i]),
            "impactVelocity": list(columns["impactVelocity"][i]),
            "impactEnergy": columns["impactEnergy"][i],
            "endOfLife": 0,             # unknown
            "impactSite": 0,            # unidentified
            "isHittingSensor": False,
            "weight": 1.0,
            "jacobian": columns["jacobian"][i],
        })
    return ions


def reanalyse(sim):
    """Hits, the zero-energy time of flight and the launch speeds, as the
    import runs them after every item. An ion of the data ends `unknown`, so
    it is `stopped` and misses the sensor; with no hit the zero-energy time is
    0, and a window that does not hold 0 becomes the tau range times 0."""
    for ion in sim["ions"]:
        ion["isHittingSensor"] = False
        ion["impactSite"] = 6       # stopped
        total = np.float32(0)
        for v in ion["launchVelocity"]:
            with np.errstate(over="ignore", invalid="ignore"):
                total = np.float32(total + np.float32(v) * np.float32(v))
        with np.errstate(invalid="ignore"):
            ion["launchSpeed"] = float(np.sqrt(total))
    t0 = 0.0
    sim["timeOfFlightOf0eV"] = t0
    low, high = sim["userTofRange"]
    if t0 < low or t0 > high:
        sim["userTofRange"] = [f32(x * t0) for x in sim["userTauRange"]]


# ---------------------------------------------------------------- dates

def days_from_civil(y, m, d):
    """Days from 1970-01-01 to the proleptic Gregorian date."""
    y -= m <= 2
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def tmod(a, b):
    return a - b * tdiv(a, b)


REFERENCE_DAY = days_from_civil(2001, 1, 1)


DAYS_IN_MONTH = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)
LARGEST_DOCUMENT_MSECS = 9.0e15   # the dates a project document keeps, around 1970


def from_julian_day(value):
    """Seconds since 2001-01-01 UTC of a Julian date, or "now" where the
    calendar forms no date. Stricter: a date that is not finite, whose day lies
    beyond 10^15 or whose instant lies beyond what a document keeps (9e15 ms
    from 1970) is "now" too, and the instant keeps whole milliseconds (the
    nanoseconds truncated), as the application's dates do."""
    if not math.isfinite(value):
        return "now"
    x = value + 0.5
    J = math.floor(x)
    if abs(J) > 1e15:
        return "now"
    f = x - J
    e = max(abs(J) * 1e-12, 1e-12)
    hour = min(max(math.floor(24 * f + e), 0), 23)
    f -= hour / 24
    minute = min(max(math.floor(1440 * f + e), 0), 59)
    f -= minute / 1440
    s = max(86400 * f, 0.0)
    second = int(s)
    nanosecond = int((s - math.floor(s)) * 1e9)
    a = J + 32044
    g, dg = tdiv(a, 146097), tmod(a, 146097)
    c = tdiv((tdiv(dg, 36524) + 1) * 3, 4)
    dc = dg - 36524 * c
    b, db = tdiv(dc, 1461), tmod(dc, 1461)
    y = tdiv((tdiv(db, 365) + 1) * 3, 4)
    da = db - 365 * y
    Y = 400 * g + 100 * c + 4 * b + y
    m = tdiv(5 * da + 308, 153) - 2
    d = da - tdiv((m + 4) * 153, 5) + 122
    year = Y - 4800 + tdiv(m + 2, 12)
    month = tmod(m + 2, 12) + 1
    day = d + 1
    if not 1 <= month <= 12:
        return "now"
    leap = year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)
    if not 1 <= day <= DAYS_IN_MONTH[month - 1] + (month == 2 and leap):
        return "now"
    msecs = (days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) * 1000 + \
        nanosecond // 1_000_000
    if abs(msecs) > LARGEST_DOCUMENT_MSECS:
        return "now"
    return msecs / 1000 - REFERENCE_DAY * 86400


# ---------------------------------------------------------------- the project

# Main-stream tags that only read a value of a fixed form and drop it.
DROPPED = {0: "f32", 102: "str", 103: "str", 104: "str", 107: "str", 108: "str", 109: "str",
           117: "i32", 146: "i16", 148: "i16", 143: "2f32", 144: "i16", 147: "4x4", 164: "i16", 165: "i16",
           168: "i16", 175: "2f32", 182: "i16", 183: "i16", 184: "i32", 185: "f32"}
DROPPED.update({t: "i16" for t in (118, 120, 122, 124, 126, 128)})
DROPPED.update({t: "2f32" for t in (119, 121, 123, 125, 127)})
DROPPED.update({t: "i16" for t in range(138, 143)})
DROPPED.update({t: "i16" for t in range(176, 181)})
DROPPED.update({t: "bytes" for t in (111, 136, 137, 161, 162, 163, 166, 167, 186)})


class Import:
    def __init__(self, data):
        self.s = Stream(data)
        self.p = new_project()
        self.items = 0
        self.positions = 0
        self.potentials = 0
        self.launch_count = 0
        self.launch_ids = []
        self.launch_values = []

    def lab_data(self):
        if self.p["labData"] is None:
            self.p["labData"] = new_lab_data()
        return self.p["labData"]

    def run(self):
        s, p = self.s, self.p
        if not s.has_bytes():
            raise Refused("The file is empty: it holds no Quorset project.")
        pending = None
        self.parameters_tag = 0
        self.taken = False
        while True:
            if pending is None:
                tag = s.tag()
                if tag is None:
                    break
            else:
                tag = s.item = pending
            pending = self.item(tag)
            for sim in p["simulations"]:
                reanalyse(sim)
            # A tag that ended a sub-record is handled even when it was the last
            # bytes: a file stream says it has bytes until a read meets its end,
            # so only the 0 that a tag read at the end leaves is dropped.
            if pending is None and not s.has_bytes():
                break
        if not self.taken:
            raise Refused("The file holds no Quorset project: none of its items gives a project a value.")
        self.refuse_distribution_without_shape()
        return p

    def refuse_distribution_without_shape(self):
        """Stricter: parameters from item 130 that give the Maxwell-Boltzmann
        or kappa distribution no shape (a temperature not above 0, a kappa not
        above 1.5) refuse the import; the 0 that item 129 alone leaves is the
        format's own."""
        d = self.p["energyDistribution"]
        if d[0] == "kappa" and self.parameters_tag == 129:
            raise Refused("Quorset data item 129 holds an invalid value: the kappa distribution without its "
                          "plasma temperature and kappa (item 130 gives them).")
        if self.parameters_tag != 130:
            return
        if not (math.isfinite(d[1]) and d[1] > 0):
            name = "kappa" if d[0] == "kappa" else "Maxwell-Boltzmann"
            raise Refused(f"Quorset data item 130 holds an invalid value: plasma temperature {number(d[1])} "
                          f"(the {name} distribution takes a number above 0).")
        if d[0] == "kappa" and not (math.isfinite(d[2]) and d[2] > 1.5):
            raise Refused(f"Quorset data item 130 holds an invalid value: kappa {number(d[2])} "
                          f"(the kappa distribution takes a number above 1.5).")

    def item(self, tag):
        """Handles one item; returns the tag that ended a sub-record, or None."""
        s, p = self.s, self.p
        if tag not in DROPPED:
            self.taken = True
        if tag in DROPPED:
            form = DROPPED[tag]
            if form == "f32":
                s.f32()
            elif form == "i16":
                s.i16()
            elif form == "i32":
                s.i32()
            elif form == "2f32":
                s.floats(2)
            elif form == "4x4":
                s.matrix(4, 4)
            elif form == "str":
                s.string()
            elif form == "bytes":
                s.list(self.items, s.u8, 1)
            return None
        if tag in (100, 101):
            p["projectGenerated" if tag == 100 else "projectLastChanged"] = from_julian_day(s.f64())
        elif tag == 105:
            p["projectDescription"] = s.string()
        elif tag == 106:
            self.items = s.i16()
        elif tag == 110:
            if self.items < 0:
                # Stricter: left to the implementer.
                raise Refused(f"Quorset data item 110 has an invalid count: {self.items}.")
            s.list(2 * self.items, s.f64, 8)
        elif tag in (112, 115):
            x = finite_electrode_value(s, tag)
            p["ionSensor"]["location"] = [x, 0.0, 0.0]
            p["ionSensor"]["direction"] = [1.0, 0.0, 0.0]
        elif tag in (114, 116):
            p["ionSensor"]["radius"] = finite_electrode_value(s, tag)
        elif tag == 129:
            kind = s.i16()
            self.parameters_tag = 129
            p["energyDistribution"] = {1: ("beam", 0.0), 2: ("maxwellBoltzman", 0.0),
                                       3: ("kappa", 0.0, 0.0)}.get(kind, ("uniform",))
        elif tag == 130:
            m = s.matrix(4, 4)
            case = p["energyDistribution"][0]
            if case == "maxwellBoltzman":
                p["energyDistribution"] = ("maxwellBoltzman", m[0][2])
                self.parameters_tag = 130
            elif case == "kappa":
                p["energyDistribution"] = ("kappa", m[0][3], m[1][3])
                self.parameters_tag = 130
        elif tag == 131:
            a, b = s.floats(2)
            p["tofRange"] = [f32(a * 1e6), f32(b * 1e6)]
        elif tag == 132:
            p["tofBins"] = s.i16()
        elif tag == 133:
            p["energyRange"] = s.floats(2)
        elif tag == 134:
            p["energyBins"] = s.i16()
        elif tag == 135:
            p["tauRange"] = s.floats(2)
        elif tag == 145:
            k = s.i8()
            d = [1.0, 0.0, 0.0] if k == 1 else [-1.0, 0.0, 0.0]
            p["target"]["direction"] = list(d)
            p["ionSensor"]["direction"] = list(d)
        elif tag == 149:
            p["spectrometerType"] = LINEAR if s.i16() == 0 else REFLECTRON
        elif tag == 150:
            p["accelerationRegion"] = s.f32()
        elif tag == 151:
            p["driftRegion"] = s.f32()
        elif tag in (152, 153, 154):
            p["xyz"[tag - 152] + "PlanePosition"] = s.f32()
        elif tag in (155, 156, 157, 158):
            key = {155: "xCrossingRange", 156: "yCrossingRange", 157: "zCrossingRange",
                   158: "turningRange"}[tag]
            p[key] = boundary(s.matrix(2, 2))
        elif tag == 159:
            p["turningBins"] = s.i16()
        elif tag == 160:
            self.launch_count = s.i16()
        elif tag == 169:
            p["ionGrid"] = disc(GRID, [1.0, 0.0, 0.0], [1.0, 0.0, 0.0], finite_electrode_value(s, tag))
        elif tag == 170:
            x = finite_electrode_value(s, tag)
            if p["ionGrid"] is not None:
                p["ionGrid"]["location"] = [x, 0.0, 0.0]
                p["ionGrid"]["direction"] = [1.0, 0.0, 0.0]
        elif tag == 171:
            p["accelerationGrid"] = disc(GRID, [finite_electrode_value(s, tag), 0.0, 0.0], [1.0, 0.0, 0.0], 15.0)
        elif tag == 172:
            x = finite_electrode_value(s, tag)
            p["target"]["location"] = [x, 0.0, 0.0]
            if p["target"]["direction"] != [-1.0, 0.0, 0.0]:
                p["target"]["direction"] = [1.0, 0.0, 0.0]
        elif tag == 173:
            p["target"]["radius"] = finite_electrode_value(s, tag)
        elif tag == 174:
            p["reflectronGrid"] = disc(GRID, [finite_electrode_value(s, tag), 0.0, 0.0], [1.0, 0.0, 0.0], 15.0)
        elif tag == 181:
            p["ionSensorResponseTime"] = s.f32()
        elif tag == 200:
            sim, end = read_simulation(s)
            p["simulations"].append(sim)
            return end
        elif tag == 400:
            for key in ("efficiency", "massResolution", "stretchParameter"):
                p[key] = new_container()
            self.positions = s.i16()
        elif tag == 401:
            self.potentials = s.i16()
        elif tag in (402, 407):
            values = s.floats(self.positions)
            if p["efficiency"] is not None:
                p["efficiency"]["positionIDs"] = [position_id(tag, v) for v in values]
        elif tag == 403:
            values = s.floats(self.potentials)
            if p["efficiency"] is not None:
                p["efficiency"]["potentials"] = values
        elif tag in (404, 405, 406):
            m = self.table()
            key = {404: "massResolution", 405: "efficiency", 406: "stretchParameter"}[tag]
            if p[key] is not None:
                p[key]["data"] = m
        elif tag in (410, 411, 412):
            c, end = read_container(s)
            p[{410: "massResolution", 411: "efficiency", 412: "stretchParameter"}[tag]] = c
            return end
        elif tag == 420:
            lab = self.lab_data()
            lab["stretchParameter"] = new_container()
            self.positions = s.i16()
            lab["stretchParameter"]["numberOfPositions"] = self.positions
        elif tag == 421:
            self.potentials = s.i16()
            if p["labData"] is not None:
                p["labData"]["stretchParameter"]["numberOfPotentials"] = self.potentials
        elif tag in (422, 423):
            values = s.floats(self.positions if tag == 422 else self.potentials)
            if p["labData"] is not None:
                p["labData"]["stretchParameter"]["positions" if tag == 422 else "potentials"] = values
        elif tag in (424, 425, 426):
            m = self.table()
            if tag == 426 and p["labData"] is not None:
                p["labData"]["stretchParameter"]["data"] = m
        elif tag in (430, 431):
            c, end = read_container(s)
            self.lab_data()["stretchParameter" if tag == 430 else "stretchParameterUncertainty"] = c
            return end
        elif tag == 432:
            value = s.i16()
            self.lab_data()["numberOfLines"] = value
        elif tag in (433, 434):
            s.i16()
            c, end = read_container(s)
            self.lab_data()["lineData" if tag == 433 else "lineSigma"].append(c)
            return end
        elif tag == 435:
            s.i16()
            line, end = read_line_parameter(s)
            self.lab_data()["lineParameter"].append(line)
            return end
        elif tag == 450:
            self.launch_ids = s.list(self.launch_count, s.u16, 2)
        elif tag == 451:
            self.launch_values = s.floats(self.launch_count)
            # Stricter: both left to the implementer.
            if self.launch_count < 0:
                raise Refused(f"Quorset data item 451 has an invalid count: {self.launch_count}.")
            if len(self.launch_ids) < self.launch_count:
                raise Refused(f"Quorset data item 451 has an invalid count: {self.launch_count} launch positions, "
                              f"{len(self.launch_ids)} ids.")
            p["launchPosition"] = [{"posID": self.launch_ids[i], "position": self.launch_values[i]}
                                   for i in range(self.launch_count)]
        else:
            raise Refused(f"Unknown Quorset data item: {tag}")
        return None

    def table(self):
        """A positions-by-potentials matrix: potential-count rows of
        position-count values."""
        return self.s.matrix(self.positions, self.potentials)


def position_id(item, value):
    """Stricter: a value that truncates into no 64-bit integer refuses the import."""
    if not math.isfinite(value) or abs(value) >= 2.0 ** 63:
        raise invalid_value(item, value)
    return int(value)


def read(data):
    """The project that importing these bytes makes (see the module's text)."""
    return Import(data).run()


def main(path):
    with open(path, "rb") as file:
        project = read(file.read())
    print(json.dumps(project, indent=1, default=str))


if __name__ == "__main__":
    main(sys.argv[1])
