"""Checks the project document against independent readers and writers: Python's
plistlib opens what corvelian-tool writes, the simulations' blobs decompress with
Python's lzma and zlib, and a document made here from the key tables is read by
the tool."""

import datetime
import json
import lzma
import os
import plistlib
import subprocess
import tempfile
import unittest
import uuid
import zlib

TOOL = os.environ["CORVELIAN_TOOL"]

PROJECT_KEYS = [
    "id", "projectName", "projectVersion", "projectBuild", "projectGenerated", "projectLastChanged",
    "projectDescription", "spectrometerType", "accelerationRegion", "driftRegion", "target", "ionSensor",
    "ionSensorResponseTime", "accelerationGrid", "reflectronGrid", "ionGrid", "xPlanePosition", "yPlanePosition",
    "zPlanePosition", "energyDistribution", "simulations", "efficiency", "massResolution", "stretchParameter",
    "labData", "launchPosition", "userTofRange", "userTofBins", "userEnergyRange", "userEnergyBins", "userTauRange",
    "userxCrossingRange", "useryCrossingRange", "userzCrossingRange", "userTurningRange", "userTurningBins",
    "processingFilter", "modelSensorResponse"]

SIMULATION_KEYS = [
    "id", "title", "generatedAt", "mass", "tof0eV", "timeAtPeak", "timeAt90Percent", "timeAt50Percent",
    "timeAt10Percent", "timeResolution", "massResolution", "energy", "accelerationVoltage", "reflectronVoltage",
    "launchPosition", "positionID", "energyStep", "hasEnergyGrid", "azimuthStep", "hasAzimuthGrid", "elevationStep",
    "hasElevationGrid", "userTofRange", "userTauRange", "userxCrossingRange", "useryCrossingRange",
    "userzCrossingRange", "userTurningRange", "data", "position", "compression", "normalLaunchDirection",
    "normalSensorDirection", "normalSensorPosition", "xPlanePosition", "yPlanePosition", "zPlanePosition",
    "hasTurningData", "useTofRange"]

CONTAINER_KEYS = [
    "id", "xLaunchVelocity", "yLaunchVelocity", "zLaunchVelocity", "launchSpeed", "launchEnergy", "azimuth",
    "elevation", "timeOfFlight", "timeAtTurn", "xpositionAtTurn", "yPositionAtTurn", "zPositionAtTurn",
    "timeAtXPlaneCrossing", "timeAtYPlaneCrossing", "timeAtZPlaneCrossing", "yXPlaneCrossingPoint",
    "zXPlaneCrossingPoint", "xYPlaneCrossingPoint", "zYPlaneCrossingPoint", "xZPlaneCrossingPoint",
    "yZPlaneCrossingPoint", "xImpactPosition", "yImpactPosition", "zImpactPosition", "xImpactVelocity",
    "yImpactVelocity", "zImpactVelocity", "impactEnergy", "endOfLife", "impactSite", "isHittingSensor", "jacobian"]

DECOMPRESS = {1: lambda b: lzma.decompress(b, format=lzma.FORMAT_XZ), 4: lambda b: zlib.decompress(b, -15)}


def unarchive(archive_bytes):
    archive = plistlib.loads(archive_bytes)
    assert archive["$archiver"] == "NSKeyedArchiver", archive.keys()
    assert archive["$version"] == 100000
    root = archive["$objects"][archive["$top"]["root"].data]
    assert isinstance(root, bytes), type(root)
    return root


def archive_of(data):
    return plistlib.dumps({"$version": 100000, "$archiver": "NSKeyedArchiver",
                           "$top": {"root": plistlib.UID(1)}, "$objects": ["$null", data]},
                          fmt=plistlib.FMT_BINARY)


def tool(*args):
    return subprocess.run([TOOL, *args], check=True, capture_output=True, text=True).stdout


class WrittenDocuments(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def read_project(self, *args):
        path = os.path.join(self.dir.name, "p.qnf")
        tool("new", path, *args)
        with open(path, "rb") as f:
            return plistlib.loads(unarchive(f.read()))

    def test_new_project_has_the_38_keys(self):
        project = self.read_project()
        self.assertEqual(set(project), set(PROJECT_KEYS))
        self.assertEqual(project["projectName"], "Untitled")
        self.assertEqual(str(uuid.UUID(project["id"])).upper(), project["id"])
        self.assertIsInstance(project["projectGenerated"], datetime.datetime)
        for key in ["accelerationGrid", "reflectronGrid", "ionGrid", "efficiency", "massResolution",
                    "stretchParameter", "labData", "launchPosition"]:
            self.assertEqual(project[key], "$null", key)
        self.assertEqual(project["energyDistribution"], {"maxwellBoltzman": {"_0": 1.0}})
        self.assertEqual(project["processingFilter"], {"none": {}})
        self.assertEqual(project["userTofBins"], 100)
        self.assertEqual(project["simulations"], [])

    def test_simulation_blobs_decompress_to_a_33_key_container(self):
        for code, name in [(1, "lzma"), (4, "zlib")]:
            with self.subTest(name):
                project = self.read_project("--sample-ions", "20", "--compression", name)
                simulation = project["simulations"][0]
                self.assertEqual(set(simulation), set(SIMULATION_KEYS))
                self.assertEqual(simulation["compression"], code)
                self.assertEqual(simulation["yPlanePosition"], "$null")
                container = plistlib.loads(unarchive(DECOMPRESS[code](simulation["data"])))
                self.assertEqual(set(container), set(CONTAINER_KEYS))
                self.assertEqual(container["id"], list(range(1, 21)))
                self.assertEqual(len(container["timeAtTurn"]), 20)
                self.assertEqual(container["xpositionAtTurn"][0], "$null")  # the first ion has no turning point
                self.assertEqual(container["xpositionAtTurn"][1], 120.0)
                self.assertEqual(container["timeAtYPlaneCrossing"], [])
                self.assertEqual(len(container["yXPlaneCrossingPoint"]), 20)
                self.assertEqual(container["impactSite"][:8], [0, 1, 2, 3, 4, 5, 6, 0])
                self.assertTrue(all(isinstance(h, bool) for h in container["isHittingSensor"]))


class HandMadeDocument(unittest.TestCase):
    """A document written here from the key tables, read by the tool."""

    def test_the_tool_reads_it(self):
        ions = 3
        container = {key: [] for key in CONTAINER_KEYS}
        container.update({
            "id": [7, 8, 4294967295],
            "launchSpeed": [1.0, 2.0, 3.0], "launchEnergy": [0.0, 0.2, 0.4], "azimuth": [0.0, 5.0, 10.0],
            "elevation": [0.0, 0.0, 5.0], "timeOfFlight": [5.5, 5.6, 5.7],
            "timeAtTurn": [2.0, "$null", 2.5], "xpositionAtTurn": [1.0, "$null", 3.0],
            "yPositionAtTurn": [1.5, "$null", 3.5], "zPositionAtTurn": [1.75, "$null", 3.75],
            "impactEnergy": [2500.0] * ions, "endOfLife": [1, 2, 3], "isHittingSensor": [True, False, True],
            "jacobian": [0.5] * ions,
        })
        for key in ["xLaunchVelocity", "yLaunchVelocity", "zLaunchVelocity", "xImpactPosition", "yImpactPosition",
                    "zImpactPosition", "xImpactVelocity", "yImpactVelocity", "zImpactVelocity"]:
            container[key] = [1.0, 2.0, 3.0]
        del container["impactSite"]  # may be missing: every ion is then unidentified
        blob = lzma.compress(archive_of(plistlib.dumps(container, fmt=plistlib.FMT_BINARY)), format=lzma.FORMAT_XZ)
        # A record of its own at every place (the platform's writers never share one; the reader refuses that).
        def boundary():
            return {"x0": 100.0, "y0": -100.0, "x1": 300.0, "y1": 100.0}

        def disc():
            return {"type": 0, "location": [1.0, 0.0, 0.0], "direction": [1.0, 0.0, 0.0], "radius": 15.0}

        simulation = {
            "id": str(uuid.uuid4()).upper(), "title": "Hand-made", "mass": 40.0, "tof0eV": 4.5, "timeAtPeak": 0.0,
            "timeAt90Percent": [], "timeAt50Percent": [], "timeAt10Percent": [], "timeResolution": 0.0,
            "massResolution": 0.0, "energy": 0.0, "accelerationVoltage": 2500.0, "reflectronVoltage": 2600.0,
            "launchPosition": [0.0, 0.0, 0.0], "positionID": "$null", "position": -1, "energyStep": 0.2,
            "hasEnergyGrid": True, "azimuthStep": 5.0, "hasAzimuthGrid": True, "elevationStep": 5.0,
            "hasElevationGrid": True, "userTofRange": [0.0, 6.93], "userTauRange": [0.95, 1.05],
            "userxCrossingRange": boundary(), "useryCrossingRange": boundary(), "userzCrossingRange": boundary(),
            "userTurningRange": boundary(), "data": blob, "compression": 1, "hasTurningData": True,
        }
        now = datetime.datetime(2024, 5, 1, 12, 0, 0)
        project = {
            "id": str(uuid.uuid4()).upper(), "projectName": "Hand-made", "projectVersion": "1.0",
            "projectBuild": "7", "projectGenerated": now, "projectLastChanged": now, "projectDescription": "",
            "spectrometerType": 1, "accelerationRegion": 0.01, "driftRegion": 0.29, "target": disc(),
            "ionSensor": disc(), "ionSensorResponseTime": 1e-8, "ionGrid": disc(), "xPlanePosition": 0.0,
            "yPlanePosition": 0.0, "zPlanePosition": 0.0, "energyDistribution": {"kappa": {"_0": 2.0, "_1": 5.0}},
            "simulations": [simulation], "launchPosition": [{"id": str(uuid.uuid4()), "posID": 3, "position": 1.5}],
            "userTofRange": [0.0, 6.39], "userTofBins": 100, "userEnergyRange": [0.5, 10.0], "userEnergyBins": 10,
            "userTauRange": [0.9, 1.1], "userxCrossingRange": boundary(), "useryCrossingRange": boundary(),
            "userzCrossingRange": boundary(), "userTurningRange": boundary(), "userTurningBins": 50,
            "processingFilter": {"lee": {"_0": 3}},
        }
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "hand.qnf")
            with open(path, "wb") as f:
                f.write(archive_of(plistlib.dumps(project, fmt=plistlib.FMT_BINARY)))
            dump = json.loads(tool("dump", path, "--ions", "3"))
        self.assertEqual(dump["projectName"], "Hand-made")
        self.assertEqual(dump["spectrometerType"], 1)
        self.assertEqual(dump["projectGenerated"], "2024-05-01T12:00:00.000Z")
        self.assertEqual(dump["energyDistribution"], {"kappa": {"_0": 2, "_1": 5}})
        self.assertEqual(dump["processingFilter"], {"lee": {"_0": 3}})
        self.assertIsNone(dump["accelerationGrid"])
        self.assertEqual(dump["ionGrid"]["radius"], 15)
        self.assertFalse(dump["modelSensorResponse"])
        self.assertEqual(dump["launchPosition"][0]["posID"], 3)
        sim = dump["simulations"][0]
        self.assertEqual(sim["tof0eV"], 4.5)
        self.assertFalse(sim["useTofRange"])
        self.assertEqual(sim["normalLaunchDirection"], [])
        self.assertEqual(sim["numberOfIons"], 3)
        first, second, last = sim["ions"]
        self.assertEqual(last["id"], 4294967295)
        self.assertEqual(first["positionAtTurn"], [1, 1.5, 1.75])
        self.assertEqual(second["positionAtTurn"], [])
        self.assertIsNone(second["timeAtTurn"])
        self.assertEqual([i["impactSite"] for i in sim["ions"]], [0, 0, 0])
        self.assertEqual(first["xPlaneCrossingPoint"], [])
        self.assertTrue(first["isHittingSensor"])


if __name__ == "__main__":
    unittest.main()
