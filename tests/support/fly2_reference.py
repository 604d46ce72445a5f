"""An independent reader of SIMION Fly2 data recordings, written from the
description of the recording and of the import alone, for the import's tests.

It reads a recording's bytes as the application should: the lines, the count
line, the numbers of each record and the events they carry, and then the part
of the import's later steps that follows from the recording alone (launch
speeds, the launch directions for a target facing +x, the Jacobians with the
ion order they leave). The result is a plain dict with the names the `dump`
command prints.

Where this application chose a stricter reading than the plain description
(it refuses what the description would quietly read), `read` follows the
application and says so at the place; the test lists those places too.
"""

import math
import re

import numpy as np

f32 = np.float32

END_OF_LIFE = {4: "hitElectrode", 16: "exceededTimeLimit", 32: "killedByExternalProgram"}
IMPACT_EVENTS = (4, 16, 32, 256)
COUNT_TEXT = b"Number of Ions to Fly"

_HEX = r"[0-9a-fA-F]"
_NUMBER = re.compile(
    r"[+-]?(?:"
    r"(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?"
    rf"|0[xX](?:{_HEX}+\.?{_HEX}*|\.{_HEX}+)(?:[pP][+-]?\d+)?"
    r"|[iI][nN][fF](?:[iI][nN][iI][tT][yY])?"
    r"|[nN][aA][nN](?:\([0-9A-Za-z_]*\))?"
    r")\Z")


class Refused(Exception):
    """The import refuses the recording with this message (the alert's text
    after "Failed to import Fly2 simulation: ")."""


def number(field):
    """A field's Float, or None when the field is no C-locale floating-point
    literal in full (a leading blank, tab, line break or NUL drops it)."""
    if not field or field[0] in " \t\n\r\v\f\0" or not _NUMBER.match(field):
        return None
    text = field.lower()
    body = text.lstrip("+-")
    sign = -1.0 if text.startswith("-") else 1.0
    if body.startswith("nan"):
        return f32("nan")
    if body.startswith("inf"):
        return f32(sign * math.inf)
    if body.startswith("0x"):
        value = float.fromhex(text)
    else:
        value = float(text)
    with np.errstate(over="ignore"):
        return f32(value)


def clean(line):
    return line.replace('"', "").replace("\r", "")


def lines(data):
    """The recording's lines, as the line reader gives them: cut at every line
    feed, no empty line after a final line feed, a last line without one whole."""
    pieces = data.split(b"\n")
    if pieces and pieces[-1] == b"":
        pieces.pop()
    return pieces


def count_text(line):
    return clean(line).split(" = ")[-1]


def parse_count(line):
    last = count_text(line)
    if not re.fullmatch(r"[+-]?\d+", last) or not -2 ** 63 <= int(last) < 2 ** 63:
        return None
    return int(last)


def record(line):
    """The numbers of one record line, in order (dropped fields removed)."""
    values = [number(field) for field in clean(line).split(",")]
    return [v for v in values if v is not None]


COLUMNS = ["Ion N", "Events", "TOF", "Mass", "Charge", "X", "Y", "Z", "Azm", "Elv", "Vx", "Vy", "Vz", "KE"]


def titles(line):
    """The column titles of a row of titles (one that starts with the first
    two titles and holds no number), or None for any other line."""
    fields = [field.strip() for field in clean(line).split(",")]
    if fields[:2] == COLUMNS[:2] and not record(line):
        return fields
    return None


def unit(v):
    v = np.asarray(v, dtype=f32)
    length = f32(math.sqrt(float(sum(f32(c) * f32(c) for c in v))))
    return [f32(c / length) for c in v]


def new_ion(numbers):
    return {
        "id": int(numbers[0]), "launchVelocity": [f32(x) for x in numbers[10:13]],
        "launchEnergy": f32(numbers[13]), "azimuth": f32(numbers[8]), "elevation": f32(numbers[9]),
        "launchSpeed": f32(0), "timeOfFlight": f32(0), "timeAtTurn": None, "timeAtXPlaneCrossing": None,
        "timeAtYPlaneCrossing": None, "timeAtZPlaneCrossing": None, "positionAtTurn": [],
        "xPlaneCrossingPoint": [], "yPlaneCrossingPoint": [], "zPlaneCrossingPoint": [],
        # The stored form holds three components for these two, so the
        # document keeps (0, 0, 0) for an ion whose flight never ended in the
        # recording; the description leaves the stored value of an empty one open.
        "impactPosition": [f32(0)] * 3, "impactVelocity": [f32(0)] * 3, "impactEnergy": f32(0), "endOfLife": "unknown",
        "jacobian": f32(1),
    }


def read(data, sheet):
    """The simulation that importing `data` (bytes) with the import sheet's
    values `sheet` gives, or raises Refused with the import's message."""
    sim = {"mass": f32(sheet["mass"]), "accelerationVoltage": f32(sheet["accelerationVoltage"]),
           "reflectronVoltage": f32(sheet["reflectronVoltage"]), "energyStep": f32(sheet["energyStep"]),
           "azimuthStep": f32(sheet["azimuthStep"]), "elevationStep": f32(sheet["elevationStep"]),
           "launchPosition": [], "normalLaunchDirection": [], "normalSensorDirection": [],
           "normalSensorPosition": [], "hasTurningData": False, "ions": [],
           "xPlanePosition": None, "yPlanePosition": None, "zPlanePosition": None}
    # The application checks every line as it comes to it, in this order: its
    # length, its text, a lone carriage return (from the count line on).
    def checked(number_of_line, piece, counted):
        # A line of more than 65536 characters (a carriage return before the
        # line feed counted) is refused, naming it; the description has no bound.
        if len(piece) > 65536:
            raise Refused(f"Found more than 65536 characters in line {number_of_line} of simulation file")
        # The description ends the reading at a line that is not ASCII, as at
        # the file's end, and keeps what came before: the application refuses
        # the recording instead, naming the line, so that a damaged recording
        # is never imported in part as a success.
        try:
            line = piece.decode("ascii")
        except UnicodeDecodeError:
            raise Refused(f"Found text that is not ASCII in line {number_of_line} of simulation file")
        # A line cut by a lone carriage return (a recording with CR line ends
        # read as one line) is refused, naming the line; the description would
        # drop the CR and read the joined fields.
        if counted and re.search("\r[^\r]", line):
            raise Refused(f"Found a carriage return that ends a line without a line feed in line {number_of_line}"
                          " of simulation file; the recording's lines must end in LF or CR LF")
        return line

    raw = lines(data)
    at = 0
    for number_of_line, piece in enumerate(raw, start=1):
        if piece and COUNT_TEXT in piece:
            line = checked(number_of_line, piece, True)
            at = number_of_line
            break
        checked(number_of_line, piece, False)
    # Stricter than the description, which reads a recording without a count
    # line (or with one that is no decimal number) as a simulation without
    # ions and no error: the application refuses it, so that an empty
    # simulation is never added as a success.
    if not at:
        raise Refused('Found no ion count ("Number of Ions to Fly = n") in simulation file')
    count = parse_count(line)
    # A negative count is refused, naming it.
    if count is not None and count < 0:
        raise Refused(f'Found a negative ion count in simulation file: "{count}"'
                      " (the count of ions to fly must be 0 or more)")
    if count is None:
        raise Refused(f'Found no valid ion count in simulation file: "{count_text(line)}"')
    all_lines = [None] * at
    for number_of_line, piece in enumerate(raw[at:], start=at + 1):
        line = checked(number_of_line, piece, True)
        all_lines.append(line)
        if not line:
            continue
        numbers = record(line)
        if not numbers:
            continue
        # Fewer than fourteen numbers, or an ion number or event code that is
        # no whole number of 64 bits (after truncation toward zero), cannot make a record: the description
        # leaves the outcome open, and the application refuses the recording.
        # The stored form keeps an ion number in 0 to 4294967295, so the
        # application refuses another one (after truncation), naming it.
        if (len(numbers) >= 14 and all(math.isfinite(v) and abs(float(v)) < 2.0 ** 63 for v in numbers[:2])
                and int(numbers[0]) < 0):
            raise Refused(f"Found the negative ion number {int(numbers[0])} in line {number_of_line}"
                          " of simulation file (ion numbers must be 0 or more)")
        if (len(numbers) >= 14 and all(math.isfinite(v) and abs(float(v)) < 2.0 ** 63 for v in numbers[:2])
                and int(numbers[0]) > 4294967295):
            raise Refused(f"Found the ion number {int(numbers[0])} in line {number_of_line}"
                          " of simulation file (ion numbers must be 4294967295 or less)")
        if (len(numbers) < 14 or not all(math.isfinite(v) and abs(float(v)) < 2.0 ** 63 for v in numbers[:2])):
            raise Refused(f"Found incomplete record in line {number_of_line} of simulation file"
                          " (it needs 14 numbers, the first two whole numbers)")
        apply(sim, numbers, number_of_line)
    # The application checks the rows of column titles against the columns
    # it reads by position, and refuses another layout naming it; the
    # description reads any layout by position. The check comes after the
    # records, so a record's own error is named first. Only the first
    # fourteen titles count, as only the first fourteen numbers do.
    layouts = []
    for number_of_line, line in enumerate(all_lines[at:], start=at + 1):
        found = titles(line)
        if found is not None and found[:14] != COLUMNS and found not in [l for l, _ in layouts]:
            layouts.append((found, number_of_line))
    if layouts:
        named = "; ".join(", ".join(l) if i == 0 else f"from line {n}: " + ", ".join(l)
                          for i, (l, n) in enumerate(layouts))
        raise Refused(f"The recording's columns ({named}) are not the ones the import reads: "
                      + ", ".join(COLUMNS) + ". Record these columns in SIMION's Data Recording.")
    # The description makes a simulation without ions of a recording whose
    # count line no record follows; the application refuses it, as it does a
    # missing count line. When a line after the count line starts like a
    # record cut at another delimiter (tabs, semicolons, blanks), it names
    # that line, with its control characters shown as "?".
    if not sim["ions"]:
        for number_of_line, line in enumerate(all_lines[at:], start=at + 1):
            text = clean(line)
            if re.match(r"\s*[-+.0-9]", text):
                shown = "".join(c if c >= " " or c == "\t" else "?" for c in text)
                raise Refused("The recording holds no comma-separated records after its count line"
                              f" (line {number_of_line} looks like: {shown})")
        raise Refused("Found no ions in simulation file")
    return sim


def apply(sim, numbers, line_number):
    ions = sim["ions"]
    ident, event = int(numbers[0]), int(numbers[1])
    time, mass = f32(numbers[2]), f32(numbers[3])
    position = [f32(x) for x in numbers[5:8]]
    velocity = [f32(x) for x in numbers[10:13]]
    energy = f32(numbers[13])
    if event == 1:
        if not ions:
            # The description takes any number; the application refuses a
            # mass that is no finite number, which no analysis could use.
            if not math.isfinite(mass):
                raise Refused(f"Found the ion mass {'nan' if math.isnan(mass) else ('inf' if mass > 0 else '-inf')}"
                              " in the first launch record of simulation file; the mass must be a finite number")
            sim["mass"] = mass
            sim["launchPosition"] = position
        ions.append(new_ion(numbers))
        if not sim["normalLaunchDirection"] and ident >= 2 and energy > 0:
            sim["normalLaunchDirection"] = unit(velocity)
        return
    # The application adds the line to the two messages, and says what to
    # record instead when the code carries the time-step bit (2).
    if event not in (4, 16, 32, 256, 512, 1024, 2048, 4096):
        hint = (". The recording holds time-step records; record only ion start, splat and plane-crossing events."
                if event & 2 else "")
        raise Refused(f"Found unsupported message code: {event} (line {line_number}){hint}")
    # An event before the first launch has no ion to belong to; the
    # application refuses it as an event of the wrong ion.
    if not ions or ions[-1]["id"] != ident:
        raise Refused(f"Extracted event for wrong ion ID. (line {line_number})")
    ion = ions[-1]
    if event in IMPACT_EVENTS:
        if event in END_OF_LIFE:
            ion["endOfLife"] = END_OF_LIFE[event]
        ion["timeOfFlight"] = time
        ion["impactPosition"] = position
        ion["impactVelocity"] = velocity
        ion["impactEnergy"] = energy
        if event == 4 and not sim["normalSensorDirection"] and ident >= 2 and ion["launchEnergy"] > 0:
            sim["normalSensorDirection"] = [f32(-c) for c in unit(velocity)]
            sim["normalSensorPosition"] = position
    elif event == 512:
        if not time < f32(0.1):
            ion["timeAtTurn"] = time
            ion["positionAtTurn"] = position
            sim["hasTurningData"] = True
    else:
        axis = {1024: 0, 2048: 1, 4096: 2}[event]
        name = "xyz"[axis]
        ion[f"timeAt{name.upper()}PlaneCrossing"] = time
        ion[f"{name}PlaneCrossingPoint"] = [p for i, p in enumerate(position) if i != axis]
        if sim[f"{name}PlanePosition"] is None:
            sim[f"{name}PlanePosition"] = position[axis]


def disc(location, direction):
    return {"type": 0, "location": list(location), "direction": list(direction), "radius": f32(15)}


def target_definition(sim):
    """The target disc that the simulation gives the instrument tab."""
    if sim["normalLaunchDirection"]:
        return disc(sim["launchPosition"], sim["normalLaunchDirection"])
    for ion in sim["ions"]:
        if ion["launchEnergy"] > 0:
            return disc(sim["launchPosition"], unit(ion["launchVelocity"]))
    return None


def sensor_definition(sim):
    """The ion-sensor disc that the simulation gives, when it recorded a
    sensor direction (the other ways depend on the hits)."""
    if sim["normalSensorDirection"]:
        return disc(sim["normalSensorPosition"], sim["normalSensorDirection"])
    return None


# --- the import's later steps that follow from the recording alone ---------

DEG = f32(57.295784)
RAD = f32(0.017453292)


def _round_half_away(x):
    x = float(x)
    return math.floor(abs(x) + 0.5) * (1 if x >= 0 else -1) if math.isfinite(x) else x


def angles(w, s):
    c = f32(w[0] / s)
    if c > 1:
        c = f32(1)
    if c < -1:
        c = f32(-1)
    e = _round_half_away(f32(f32(f32(1.5707963) - f32(math.acos(c) if not math.isnan(c) else math.nan)) * DEG) * f32(10))
    elevation = f32(-3.1415925) if e == 1800 else f32(f32(f32(e) / f32(10)) * RAD)
    r = f32(math.sqrt(float(f32(f32(w[1] * w[1]) + f32(w[2] * w[2])))))
    if not r > 0:
        azimuth = f32(0)
    else:
        a = _round_half_away(f32(f32(math.atan2(float(f32(w[1] / r)), float(f32(w[2] / r)))) * DEG) * f32(10))
        azimuth = f32(-3.1415925) if a == 1800 else f32(f32(f32(a) / f32(10)) * RAD)
    return elevation, azimuth


def rotation(direction):
    """The quaternion (x, y, z, w) that turns a disc's unit direction onto +x:
    the axis e_x x d and the angle acos(d_x), in single precision."""
    d = [f32(c) for c in direction]
    axis = [f32(0), f32(-d[2]), d[1]]
    h = f32(f32(math.acos(float(d[0]))) / f32(2))
    s, c = f32(math.sin(float(h))), f32(math.cos(float(h)))
    n = f32(math.sqrt(float(f32(f32(axis[0] * axis[0]) + f32(axis[1] * axis[1])) + f32(axis[2] * axis[2]))))
    return [f32(f32(s * a) / n) for a in axis] + [c]


def rotate(q, v):
    x, y, z, w = q
    half = f32(0.5)

    def row(a, b, c):
        return f32(f32(2) * f32(f32(f32(a * v[0]) + f32(b * v[1])) + f32(c * v[2])))
    return [row(f32(f32(w * w + x * x) - half), f32(x * y + z * w), f32(x * z - y * w)),
            row(f32(x * y - z * w), f32(f32(w * w + y * y) - half), f32(y * z + x * w)),
            row(f32(x * z + y * w), f32(y * z - x * w), f32(f32(w * w + z * z) - half))]


def speed(v):
    total = f32(0)
    for c in v:
        total = f32(total + f32(c * c))
    return f32(math.sqrt(float(total)))


def finish(sim, target=(1, 0, 0)):
    """Speeds, directions for the target's direction, and the Jacobians with
    the order they leave, as the import and the data model's first analysis
    do (and again after the target changed: the angles come from the launch
    velocities alone, and the order is already the Jacobians' order)."""
    with np.errstate(all="ignore"):
        ions = sim["ions"]
        turn = None if [float(c) for c in target] == [1.0, 0.0, 0.0] else rotation(target)
        for ion in ions:
            ion["launchSpeed"] = speed(ion["launchVelocity"])
        for ion in ions:
            if ion["launchEnergy"] > 0:
                w = ion["launchVelocity"] if turn is None else rotate(turn, ion["launchVelocity"])
                ion["elevation"], ion["azimuth"] = angles(w, ion["launchSpeed"])
        for ion in ions:
            if ion["launchEnergy"] == 0:
                ion["elevation"], ion["azimuth"] = f32(1.5707964), f32(0)
        # the exchange scheme that puts ions of positive energy last
        front, back = 0, len(ions)
        while True:
            while front < back and not ions[front]["launchEnergy"] > 0:
                front += 1
            while front < back and ions[back - 1]["launchEnergy"] > 0:
                back -= 1
            if front >= back:
                break
            ions[front], ions[back - 1] = ions[back - 1], ions[front]
            front += 1
        dT = f32(sim["elevationStep"] * RAD)
        dP = f32(sim["azimuthStep"] * RAD)
        h = f32(math.sin(float(f32(dT * f32(0.5)))))
        q = f32(math.sin(float(f32(dT * f32(0.25)))))
        cap = f32(f32(f32(q * q) * f32(4)) * f32(3.1415925))
        for ion in ions[front:]:
            if abs(_round_half_away(f32(ion["elevation"] * DEG))) == 90:
                j = cap
            else:
                j = f32(f32(dP * f32(2)) * f32(f32(math.sin(float(f32(f32(1.5707963) - ion["elevation"])))) * h))
            ion["jacobian"] = f32(j / f32(12.56637))
    return sim
