"""Compares `corvelian-tool import-fly2` (then `dump`) with the independent
reader in tests/support/fly2_reference.py on a table of recordings: the real
recordings under shared/data/fly2-real (read in place), a `fly2-sample` of 50
ions, and small hand-made recordings for the edges of the format (line ends,
blank and title lines, spacing, number spellings, column counts, counts that
disagree with the records, an empty file, a BOM, a cut last line) and for the
refusals (same exit code, same message, same line).

Compared for every ion the dump shows: id, launch velocity and energy,
launch speed, azimuth and elevation after the direction computation, the
Jacobian and the ion order it leaves, time of flight, turning and crossing
times and points, impact position, velocity and energy, end of life; for the
simulation its mass, voltages, steps, launch position, recorded launch and
sensor directions, sensor position, turning flag and ion count, and the
project's crossing-plane positions; with the instrument tab's fill buttons
(--target-from-simulation, --sensor-from-simulation) the project's target
and ion-sensor discs, and the angles and Jacobians against a turned target.
Hits, weights and the zero-energy time
come from the geometry of the discs and the plasma, not from the recording;
they are left to the analysis tests.

Where the application reads more strictly than the plain description of the
recording, the reference follows the application and says why at the place.

Tolerance: both sides read the same Float; the launch speeds and angles go
through single-precision sqrt, acos and atan2 of different libraries, which
may move a last place: 1e-6 relative there, exact everywhere else."""

import concurrent.futures
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import fly2_reference as ref  # noqa: E402
import numpy as np  # noqa: E402

TOOL = os.environ["CORVELIAN_TOOL"]


def real_recordings():
    """The real recordings beside the project (never copied into it)."""
    folder = os.path.dirname(os.path.abspath(__file__))
    while os.path.dirname(folder) != folder:
        candidate = os.path.join(folder, "shared", "data", "fly2-real")
        if os.path.exists(os.path.join(candidate, "README.md")):
            return candidate
        folder = os.path.dirname(folder)
    return None


ALERT = "Failed to import Fly2 simulation: "
# The sheet's values when the user has changed none (the preferences' defaults).
SHEET = {"mass": 100, "accelerationVoltage": 2500, "reflectronVoltage": 2600, "energyStep": 0.2, "azimuthStep": 5,
         "elevationStep": 5}
OPTION = {"mass": "--mass", "accelerationVoltage": "--acceleration-voltage",
          "reflectronVoltage": "--reflectron-voltage", "energyStep": "--energy-step", "azimuthStep": "--azimuth-step",
          "elevationStep": "--elevation-step", "targetFromSimulation": "--target-from-simulation",
          "sensorFromSimulation": "--sensor-from-simulation"}
LOOSE = {"launchSpeed", "azimuth", "elevation", "jacobian"}

HEADER = '"Number of Ions to Fly = {n}"\n'
TITLES = '"Ion N","Events","TOF","Mass","Charge","X","Y","Z","Azm","Elv","Vx","Vy","Vz","KE"\n'


def rec(ion, event, tof, x=0.0, y=0.0, z=0.0, azm=0.0, elv=0.0, vx=0.0, vy=0.0, vz=0.0, ke=0.0, mass=40.0):
    return ",".join(str(v) for v in (ion, event, tof, mass, 1, x, y, z, azm, elv, vx, vy, vz, ke)) + "\n"


def flight(ion, ke, vx, vy=0.0, vz=0.0, tof=12.5):
    return (rec(ion, 1, 0, 0, 0, 0, 0, 0, vx, vy, vz, ke)
            + rec(ion, 512, 0.05 if ion % 2 else 3.25, 50, 1, 2)
            + rec(ion, 1024, 4.0 + ion, 100, 0.5 * ion, -0.25, vx=vx)
            + rec(ion, 4, tof + ion, 300, 1.5, -2, 0, 0, -vx, vy, vz, ke + 10))


BASE = HEADER.format(n=3) + TITLES + flight(1, 0, 0) + flight(2, 4, 3, 4) + flight(3, 9, 2, -1, 2.5)
BASE_LINES = BASE.splitlines(keepends=True)


def variant(*, sep="\n", final=True):
    text = BASE.replace("\n", sep)
    return (text if final else text[: -len(sep)]).encode()


def mixed():
    return "".join(line if i % 2 else line.replace("\n", "\r\n") for i, line in enumerate(BASE_LINES)).encode()


CASES = {
    # name: (bytes, sheet changes)
    "plain": (BASE.encode(), {}),
    "crlf": (variant(sep="\r\n"), {}),
    "mixed line ends": (mixed(), {}),
    "no final newline": (variant(final=False), {}),
    "crlf without final newline": (variant(sep="\r\n", final=False), {}),
    "header lines and blank lines": (("SIMION data recording\n\n------ Begin Fly'm ------\n" + BASE_LINES[0] + "\n"
                                      + "".join(l + "\n" for l in BASE_LINES[1:])).encode(), {}),
    "spaces around the count": (BASE.replace("Fly = 3", "Fly   =   3").encode(), {}),
    "sheet values": (BASE.encode(), {"mass": 7.5, "accelerationVoltage": 2500, "reflectronVoltage": -1200.5,
                                     "energyStep": 0.5, "azimuthStep": 5, "elevationStep": 2.5}),
    "exponent forms": ((HEADER.format(n=1) + "1,1,0,4e1,1,1E+01,.5,5.,0,0,3e0,4.0E-00,0,5E0\n"
                        + "1,4,1.25e+1,40,1,+3e2,-0,0x1p-2,0,0,-3,-4,0,1.5e1\n").encode(), {}),
    "negative zero and nan": ((HEADER.format(n=1) + rec(1, 1, 0, -0.0, 0, 0, 0, 0, 1, 0, 0, 2)
                               + "1,4,nan,40,1,inf,-INF,NaN,0,0,-1,0,0,-0\n").encode(), {}),
    "more columns than read": ((HEADER.format(n=1) + rec(1, 1, 0, 1, 2, 3, 0, 0, 1, 0, 0, 2)[:-1] + ",7,8,9\n"
                                + rec(1, 4, 9, 4, 5, 6, 0, 0, -1, 0, 0, 3)[:-1] + ",10\n").encode(), {}),
    "quoted fields": (("".join('"' + l.rstrip("\n").replace(",", '","') + '"\n' if i > 1 else l
                               for i, l in enumerate(BASE_LINES))).encode(), {}),
    "count above the records": (BASE.replace("= 3", "= 7").encode(), {}),
    "count below the records": (BASE.replace("= 3", "= 1").encode(), {}),
    "count of zero": (BASE.replace("= 3", "= 0").encode(), {}),
    "second count line is a record line": ((BASE + HEADER.format(n=2)).encode(), {}),
    "no events after launches": ((HEADER.format(n=2) + rec(1, 1, 0, vx=1, ke=2) + rec(2, 1, 0, vx=0, vy=2, ke=3)
                                  ).encode(), {}),
    "plane positions from the first crossing": ((HEADER.format(n=2) + rec(1, 1, 0, vx=1, ke=2)
                                                 + rec(1, 2048, 3, 4, 5, 6) + rec(1, 4096, 4, 7, 8, 9)
                                                 + rec(2, 1, 0, vx=1, ke=2) + rec(2, 2048, 3, 1, 2, 3)
                                                 + rec(2, 16, 30, 1, 1, 1) + "\n").encode(), {}),
    "other ends of flight": ((HEADER.format(n=3) + rec(1, 1, 0, vx=1, ke=2) + rec(1, 32, 3, 4, 5, 6, ke=9)
                              + rec(2, 1, 0, vx=1, ke=2) + rec(2, 256, 5, 1, 2, 3, vx=7, ke=8)
                              + rec(3, 1, 0, vx=1, ke=2) + rec(3, 16, 6, 1, 2, 3) + rec(3, 256, 7, 9, 9, 9)).encode(),
                             {}),
}

H1 = HEADER.format(n=1)
LAUNCH = rec(1, 1, 0, vx=1, ke=2)


def refused(*lines):
    return ((H1 + "".join(lines)).encode("latin-1"), {})


CASES.update({
    "tabs and extra spaces are no numbers": ((H1 + rec(1, 1, 0, vx=1, ke=2) + "1,4,1,40,1,0,0,0,0,0,1,0,0,2,\t5, 6 \n"
                                              ).encode(), {}),
    "trailing text after the columns": ((H1 + rec(1, 1, 0, vx=1, ke=2)[:-1] + ",end, x\n").encode(), {}),
    "id and code truncated toward zero": ((H1 + "1.7,1.2,0,40,1,0,0,0,0,0,1,0,0,2\n1,4.9,1,40,1,0,0,0,0,0,1,0,0,2\n"
                                           ).encode(), {}),
    "count with a plus sign": (BASE.replace("= 3", "= +3").encode(), {}),
    "title row with more columns": ((H1 + TITLES[:-1] + ',"B"\n' + LAUNCH[:-1] + ",7\n").encode(), {}),
    "title row after the records": ((H1 + LAUNCH + TITLES).encode(), {}),
    "text row that is no title row": ((H1 + LAUNCH + "hello,world\n").encode(), {}),
    "target and sensor from the simulation": (BASE.replace("2,1,0,40.0,1,0,0,0,0,0,3,4", "2,1,0,40.0,1,0,0,0,0,0,5,0")
                                              .encode(), {"targetFromSimulation": True,
                                                          "sensorFromSimulation": True}),
    "ions of no energy after others": ((HEADER.format(n=4) + flight(2, 4, 3, 4) + flight(3, 9, 2, -1, 2.5)
                                        + flight(1, 0, 0) + flight(4, 0, 0)).encode(), {}),
    "other spellings of numbers": ((H1 + "+1,1,-.5e-3,40,1,INFINITY,nan(0x1f),-Infinity,1e-50,1e39,1,0,0,2\n"
                                    + "1,4,0X1.8P+1,40,1,-1e-46,0x.8,+.5,1,1,-1,0,0,0x0p0\n").encode(), {}),
    "dropped spellings move the columns": ((H1 + "1,1,0,40,1,1e,2e+,0x,.e1,3,4,5,6,7,1,0,0,2,1,2,3\n").encode(), {}),
    "a NUL before a field": ((H1 + "1,1,0,40,1,\x002,0,0,0,0,0,1,0,0,2\n").encode(), {}),
    "ion numbers at the ends of the stored range": ((HEADER.format(n=3) + rec(0, 1, 0, vx=1, ke=1)
                                                     + rec(-0.9, 4, 2, 1, 2, 3, vx=-1, ke=1)
                                                     + rec(4294967040, 1, 0, vx=1, ke=1)
                                                     + rec("4294967040.5", 1024, 1, 1, 2, 3)).encode(), {}),
    "count far above the records": (BASE.replace("= 3", "= 9223372036854775807").encode(), {}),
    "blank, comma and tab lines among the records": ((H1 + " \n,,,\n\t\n" + LAUNCH + "\n \n").encode(), {}),
    "long header line": (b"x" * 65536 + b"\n" + BASE.encode(), {}),
    "record line of 65536 characters": ((H1 + LAUNCH[:-1] + "," * (65536 - len(LAUNCH)) + "\n").encode(), {}),
    "target turned toward the recorded launch direction": (BASE.encode(), {"targetFromSimulation": True}),
    "target turned toward the first launch of energy": ((HEADER.format(n=2) + rec(1, 1, 0, 1, 2, 3, vx=0, vz=2, ke=0)
                                                         + rec(1, 1, 0, vx=0, vy=1, vz=1, ke=2)
                                                         + rec(1, 1, 0, vx=1, vy=-2, vz=0.5, ke=3)).encode(),
                                                        {"targetFromSimulation": True, "elevationStep": 2}),
    "launch energy and velocity that are nan": ((HEADER.format(n=3) + LAUNCH + rec(2, 1, 0, vx=1, ke=math.nan)
                                                 + rec(3, 1, 0, vx=math.nan, vy=1, ke=2)
                                                 + rec(3, 4, 1, vx=math.nan, ke=1)).encode(), {}),
    "a later launch of mass nan": ((HEADER.format(n=2) + LAUNCH + rec(2, 1, 0, vx=1, ke=1, mass=math.nan)).encode(),
                                   {}),
    # refusals: the message and the line
    "count beyond 64 bits": (BASE.replace("= 3", "= 99999999999999999999").encode(), {}),
    "count with a trailing blank": (BASE.replace("= 3", "= 3 ").encode(), {}),
    "record line of 65537 characters": ((H1 + LAUNCH[:-1] + "," * (65536 - len(LAUNCH)) + "\r\n").encode(), {}),
    "header line of 65537 characters": (b"x" * 65537 + b"\n" + BASE.encode(), {}),
    "not ascii before a broken record": refused(LAUNCH, "1,4\n", "\xe9\n"),
    "a broken record before a lone carriage return": refused(LAUNCH, "1,4\n", "1,\r4\n"),
    "empty file": (b"", {}),
    "only a header": (b"SIMION\n\n", {}),
    "byte order mark": (b"\xef\xbb\xbf" + BASE.encode(), {}),
    "text that is not ascii in a record": ((H1 + LAUNCH + "1,4,1,40,1,0,0,0,0,0,1,0,0,2\xe9\n").encode("latin-1"), {}),
    "a bad record before columns in another order": refused(LAUNCH, "1,8,1,40,1,0,0,0,0,0,1,0,0,2\n",
                                                            TITLES.replace("KE", "E")),
    "count with blanks": (BASE.replace("Fly = 3", "Fly =  3").encode(), {}),
    "count that is no number": (BASE.replace("= 3", "= three").encode(), {}),
    "negative count": (BASE.replace("= 3", "= -3").encode(), {}),
    "carriage return line ends": (BASE.replace("\n", "\r").encode(), {}),
    "carriage return inside a record": refused(LAUNCH[:-1] + "\r" + LAUNCH),
    "truncated last line": refused(LAUNCH, "1,4,1,40,1,0,0,0,0,0,1,0"),
    "too few columns": refused(LAUNCH, "1,4,1,40,1,0,0,0,0,0,1,0,0\n"),
    "two numbers only": refused(LAUNCH, "1,1\n"),
    "a leading blank moves the columns": refused(LAUNCH, "1,4,1,40,1, 0,0,0,0,0,1,0,0,2\n"),
    "ion number that is nan": refused("nan,1,0,40,1,0,0,0,0,0,1,0,0,2\n"),
    "ion number beyond 64 bits": refused("1e30,1,0,40,1,0,0,0,0,0,1,0,0,2\n"),
    "negative ion number": refused("-1,1,0,40,1,0,0,0,0,0,1,0,0,2\n"),
    "ion number beyond 32 bits": refused("1e10,1,0,40,1,0,0,0,0,0,1,0,0,2\n"),
    "event code beyond 64 bits": refused(LAUNCH, "1,-1e30,0,40,1,0,0,0,0,0,1,0,0,2\n"),
    "event code near the 64-bit end": refused(LAUNCH, "1,4.5e18,0,40,1,0,0,0,0,0,1,0,0,2\n"),
    "event code that is infinite": refused(LAUNCH, "1,inf,0,40,1,0,0,0,0,0,1,0,0,2\n"),
    "event before the first launch": refused("1,4,1,40,1,0,0,0,0,0,1,0,0,2\n"),
    "event of another ion": refused(LAUNCH, "2,4,1,40,1,0,0,0,0,0,1,0,0,2\n"),
    "turning point of another ion below 0.1": refused(LAUNCH, "2,512,0.05,40,1,0,0,0,0,0,1,0,0,2\n"),
    "unsupported event code": refused(LAUNCH, "1,8,1,40,1,0,0,0,0,0,1,0,0,2\n"),
    "negative event code": refused(LAUNCH, "1,-4,1,40,1,0,0,0,0,0,1,0,0,2\n"),
    "time-step record": refused(LAUNCH, "1,2,1,40,1,0,0,0,0,0,1,0,0,2\n"),
    "count line and nothing else": (HEADER.format(n=1).encode(), {}),
    "count line and text only": refused("\n \nhello,world\nhello world\n"),
    "tab-separated records": refused(LAUNCH.replace(",", "\t")),
    "semicolon-separated records after text": refused("abc\n", LAUNCH.replace(",", ";")),
    "blank-separated records": refused(LAUNCH.replace(",", " ")),
    "first mass nan": refused(rec(1, 1, 0, vx=1, ke=1, mass=math.nan)),
    "first mass beyond a Float": refused(rec(1, 1, 0, vx=1, ke=1)[:-1].replace(",40.0,", ",1e39,") + "\n"),
    "first mass minus infinity": refused(rec(1, 1, 0, vx=1, ke=1, mass=-math.inf)),
    "columns in another order": refused(TITLES.replace('"Charge",', "")[:-1] + ',"Charge"\n', LAUNCH),
})

REAL_CASES = ["VitalyRS-ion_optics--etof_small--test.txt", "cdbaird-pysimion--files--test_df.txt",
              "c1-94-MPA--SIMION-Matlab--maxwellian_400e3_5_5e6_8e4.csv"]


def tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


def close(ours, theirs, loose):
    if theirs is None:
        return ours is None
    if isinstance(theirs, list):
        return isinstance(ours, list) and len(ours) == len(theirs) and all(
            close(o, t, loose) for o, t in zip(ours, theirs))
    if isinstance(theirs, str):
        return ours == theirs
    if isinstance(theirs, bool):
        return ours is theirs
    t = float(theirs)
    if ours is None or isinstance(ours, str):
        # the dump writes non-finite numbers as text or null
        return (math.isnan(t) and ours in (None, "nan", "NaN")) or (math.isinf(t) and ours in (
            "inf" if t > 0 else "-inf", "Infinity" if t > 0 else "-Infinity"))
    # the dump prints the shortest text that reads back as the same Float
    o, t = float(np.float32(ours)), float(np.float32(t))
    if math.isnan(t) or math.isnan(o):
        return math.isnan(t) and math.isnan(o)
    if loose:
        return o == t or abs(o - t) <= 1e-6 * max(abs(t), 1e-30)
    # the dump prints -0 as 0, so the sign of a zero is not compared
    return o == t


def imported(path, sheet):
    """The tool's exit code, its message and the dumped document (None when
    the import failed) of importing the recording at `path`."""
    out = path + ".qnf"
    if os.path.exists(out):
        os.remove(out)
    args = [path, out]
    for key, value in sheet.items():
        args += [OPTION[key]] if value is True else [OPTION[key], repr(value)]
    done = tool("import-fly2", *args)
    if done.returncode != 0:
        return done.returncode, done.stderr.strip(), None
    dumped = tool("dump", out, "--ions", "1000000")
    if dumped.returncode != 0:
        return dumped.returncode, "dump: " + dumped.stderr.strip(), None
    return 0, "", json.loads(dumped.stdout)


END = {"unknown": 0, "hitElectrode": 1, "exceededTimeLimit": 2, "killedByExternalProgram": 3}


class Fly2ImportReference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def compare(self, name, path, sheet_changes, result=None):
        sheet = dict(SHEET, **{k: v for k, v in sheet_changes.items() if k in SHEET})
        with open(path, "rb") as f:
            data = f.read()
        code, message, document = result or imported(path, sheet_changes)
        try:
            expected = ref.read(data, sheet)
            if sheet_changes.get("targetFromSimulation"):
                ref.finish(expected, ref.target_definition(expected)["direction"])
            else:
                ref.finish(expected)
        except ref.Refused as refused:
            self.assertEqual((code, message), (1, ALERT + str(refused)), name)
            return
        self.assertEqual(code, 0, f"{name}: {message}")
        sims = document["simulations"]
        self.assertEqual(len(sims), 1, name)
        sim = sims[0]
        for key in ("mass", "accelerationVoltage", "reflectronVoltage", "energyStep", "azimuthStep",
                    "elevationStep", "launchPosition", "normalLaunchDirection", "normalSensorDirection",
                    "normalSensorPosition", "hasTurningData"):
            self.assertTrue(close(sim[key], expected[key], False), f"{name}: {key} {sim[key]} != {expected[key]}")
        # The instrument tab's fill buttons: the target from the recorded launch
        # direction (a target facing +x keeps the angles), the sensor from the
        # recorded sensor direction and position.
        for option, key, make in (("targetFromSimulation", "target", ref.target_definition),
                                  ("sensorFromSimulation", "ionSensor", ref.sensor_definition)):
            if sheet_changes.get(option):
                want = make(expected)
                for field in ("type", "location", "direction", "radius"):
                    self.assertTrue(close(document[key][field], want[field], False),
                                    f"{name}: {key}.{field} {document[key][field]} != {want[field]}")
        self.assertEqual(sim["numberOfIons"], len(expected["ions"]), name)
        for axis in "xyz":
            key = f"{axis}PlanePosition"
            want = expected[key]
            if want is not None:
                self.assertTrue(close(document[key], want, False), f"{name}: {key} {document[key]} != {want}")
        self.assertEqual(len(sim["ions"]), len(expected["ions"]), name)
        for i, (ours, theirs) in enumerate(zip(sim["ions"], expected["ions"])):
            for key, want in theirs.items():
                got = ours.get(key)
                if key == "endOfLife":
                    want = END[want]
                self.assertTrue(close(got, want, key in LOOSE), f"{name}: ion {i} {key}: {got} != {want}")

    def test_hand_made_recordings(self):
        paths = []
        for number, (data, _) in enumerate(CASES.values()):
            paths.append(os.path.join(self.dir.name, f"case{number}.dat"))
            with open(paths[-1], "wb") as f:
                f.write(data)
        # three tool runs at a time, as the builds share the machine
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            results = list(pool.map(imported, paths, [sheet for _, sheet in CASES.values()]))
        for path, (name, (_, sheet)), result in zip(paths, CASES.items(), results):
            with self.subTest(name):
                self.compare(name, path, sheet, result)

    def test_real_recordings(self):
        folder = real_recordings()
        if folder is None:
            self.skipTest("the real SIMION recordings (shared/data/fly2-real) are not here")
        for name in REAL_CASES:
            with self.subTest(name):
                self.compare(name, os.path.join(folder, name), {})

    def test_sample_of_the_tool(self):
        path = os.path.join(self.dir.name, "sample.dat")
        done = tool("fly2-sample", path, "--ions", "50")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.compare("fly2-sample", path, {})


if __name__ == "__main__":
    unittest.main()
