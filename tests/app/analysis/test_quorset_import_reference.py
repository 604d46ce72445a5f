"""The `Quorset` import compared with a reader written again in Python from the
description of the stream (tests/support/quorset_reference.py): each case of
quorset_cases.py is imported with `corvelian-tool import-quorset`, the
document it writes is read with the independent document reader, and every
stored field of the project, of its measured records and of each simulation
and ion is compared with what the reference makes of the same bytes; refused
streams are compared by the alert's text."""

import math
import os
import subprocess
import sys
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, HERE)
import quorset_reference as ref  # noqa: E402
import document_reader  # noqa: E402
from document_reader import Date, FormatError, read_document  # noqa: E402
from quorset_cases import cases  # noqa: E402

TOOL = os.environ["CORVELIAN_TOOL"]
ALERT = "Failed to import Quorset project: "

# The project's stored keys where they differ from the field names.
PROJECT_KEYS = {"tofRange": "userTofRange", "tofBins": "userTofBins", "energyRange": "userEnergyRange",
                "energyBins": "userEnergyBins", "tauRange": "userTauRange", "xCrossingRange": "userxCrossingRange",
                "yCrossingRange": "useryCrossingRange", "zCrossingRange": "userzCrossingRange",
                "turningRange": "userTurningRange", "turningBins": "userTurningBins"}
SIMULATION_KEYS = {"timeOfFlightOf0eV": "tof0eV"}


def same_number(a, b):
    """Equal values, NaN equal to NaN, and the sign of zero kept."""
    if isinstance(a, float) and math.isnan(a):
        return isinstance(b, float) and math.isnan(b)
    return a == b and (a != 0 or math.copysign(1, a) == math.copysign(1, float(b)))


class Mismatch(AssertionError):
    pass


def compare(where, expected, actual, out):
    """Appends a line to `out` for every difference."""
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            out.append(f"{where}: expected a record, got {actual!r}")
            return
        for key, value in expected.items():
            if key not in actual:
                out.append(f"{where}.{key}: missing")
            else:
                compare(f"{where}.{key}", value, actual[key], out)
    elif isinstance(expected, (list, tuple)):
        if not isinstance(actual, (list, tuple)) or len(actual) != len(expected):
            out.append(f"{where}: expected {list(expected)!r}, got {actual!r}")
            return
        for i, (e, a) in enumerate(zip(expected, actual)):
            compare(f"{where}[{i}]", e, a, out)
    elif expected is None:
        if actual not in (None, "$null"):
            out.append(f"{where}: expected none, got {actual!r}")
    elif isinstance(expected, bool) or isinstance(expected, str):
        if type(actual) is not type(expected) or actual != expected:
            out.append(f"{where}: expected {expected!r}, got {actual!r}")
    elif isinstance(expected, (int, float)):
        if isinstance(actual, bool) or not isinstance(actual, (int, float)) or not same_number(expected, actual):
            out.append(f"{where}: expected {expected!r}, got {actual!r}")
    else:
        raise AssertionError(f"{where}: {expected!r}")


def stored_distribution(d):
    names = {"uniform": (), "beam": ("_0",), "maxwellBoltzman": ("_0",), "kappa": ("_0", "_1")}
    return {d[0]: dict(zip(names[d[0]], d[1:]))}


def stored_project(p):
    """The reference project as the document stores it (ids and dates apart)."""
    out = {}
    for key, value in p.items():
        if key in ("simulations", "projectGenerated", "projectLastChanged", "projectName"):
            continue
        if key == "energyDistribution":
            value = stored_distribution(value)
        if key == "processingFilter":
            value = {"none": {}}
        out[PROJECT_KEYS.get(key, key)] = value
    return out


ION_FIELDS = [("id", "id"), ("xLaunchVelocity", ("launchVelocity", 0)), ("yLaunchVelocity", ("launchVelocity", 1)),
              ("zLaunchVelocity", ("launchVelocity", 2)), ("launchSpeed", "launchSpeed"),
              ("launchEnergy", "launchEnergy"), ("azimuth", "azimuth"), ("elevation", "elevation"),
              ("timeOfFlight", "timeOfFlight"), ("xImpactPosition", ("impactPosition", 0)),
              ("yImpactPosition", ("impactPosition", 1)), ("zImpactPosition", ("impactPosition", 2)),
              ("xImpactVelocity", ("impactVelocity", 0)), ("yImpactVelocity", ("impactVelocity", 1)),
              ("zImpactVelocity", ("impactVelocity", 2)), ("impactEnergy", "impactEnergy"),
              ("endOfLife", "endOfLife"), ("impactSite", "impactSite"), ("isHittingSensor", "isHittingSensor"),
              ("jacobian", "jacobian")]
TURNING = [("timeAtTurn", "timeAtTurn"), ("xpositionAtTurn", ("positionAtTurn", 0)),
           ("yPositionAtTurn", ("positionAtTurn", 1)), ("zPositionAtTurn", ("positionAtTurn", 2))]
CROSSINGS = ["timeAtXPlaneCrossing", "timeAtYPlaneCrossing", "timeAtZPlaneCrossing", "yXPlaneCrossingPoint",
             "zXPlaneCrossingPoint", "xYPlaneCrossingPoint", "zYPlaneCrossingPoint", "xZPlaneCrossingPoint",
             "yZPlaneCrossingPoint"]


def ion_value(ion, source):
    if isinstance(source, tuple):
        vector = ion[source[0]]
        return vector[source[1]] if vector else None
    return ion[source]


def compare_ions(where, ions, columns, turning, out):
    """The stored columns against the reference's ions. A simulation from
    Quorset data has no plane positions of its own, so its crossing columns
    are stored empty."""
    n = len(columns["id"])
    if n != len(ions):
        out.append(f"{where}: {n} ions stored, expected {len(ions)}")
        return
    fields = ION_FIELDS + (TURNING if turning else [])
    for name in CROSSINGS + ([] if turning else [t for t, _ in TURNING]):
        if len(columns[name]):
            out.append(f"{where}: column {name} is filled")
    for name, source in fields:
        column = columns[name]
        present = columns.get(name + "?")
        for i, ion in enumerate(ions):
            e = ion_value(ion, source)
            if present is not None and not present[i]:
                a = None
            elif name == "isHittingSensor":
                a = bool(column[i])
            elif column.dtype.kind == "f":
                a = float(column[i])
            else:
                a = int(column[i])
            before = len(out)
            compare(f"{where}[{i}].{name}", e, a, out)
            if len(out) - before and len(out) > 40:
                return


LAB_DATA_FORMS = {"id": "uuid", "stretchParameter": "container", "stretchParameterUncertainty": "container",
                  "numberOfLines": "int", "lineParameter": "list", "lineData": "list", "lineSigma": "list"}
LINE_FORMS = {"id": "uuid", "name": "str", "mass": "f8", "dustComposition": "str", "impactSpeed": "f8s"}


def check_forms(document, out):
    """Every stored key of the project, its lab data and its simulations, each
    in the form (and width of real) that the document gives it."""
    try:
        document_reader.check_record("project", document, document_reader.PROJECT_FORMS)
        lab = document["labData"]
        if lab != "$null":
            document_reader.check_record("labData", lab, LAB_DATA_FORMS)
            for key in ("lineData", "lineSigma"):
                for i, c in enumerate(lab[key]):
                    document_reader.check_value(f"labData.{key}[{i}]", "container", c)
            for i, line in enumerate(lab["lineParameter"]):
                document_reader.check_record(f"labData.lineParameter[{i}]", line, LINE_FORMS)
        for k, sim in enumerate(document["simulations"]):
            plain = {key: value for key, value in sim.items() if key != "ions"}
            document_reader.check_record(f"simulations[{k}]", plain, document_reader.SIMULATION_FORMS)
    except FormatError as error:
        out.append(str(error))


def compare_document(case, expected, document, saved_at, out):
    check_forms(document, out)
    compare("project", stored_project(expected), document, out)
    if document.get("projectName") != "Untitled":
        out.append(f"project.projectName: {document.get('projectName')!r}")
    for key in ("projectGenerated", "projectLastChanged"):
        e, a = expected[key], document.get(key)
        if not isinstance(a, Date):
            out.append(f"project.{key}: {a!r} is no date")
        elif key == "projectLastChanged" or e == "now":
            # A new project's time, and the save's for the last change.
            if not saved_at[0] - 5 <= a <= saved_at[1] + 5:
                out.append(f"project.{key}: {a} is not the time of the import ({saved_at})")
        elif not abs(e - a) <= max(1e-6, abs(e) * 1e-15):
            out.append(f"project.{key}: expected {e}, got {float(a)}")
    ids = [document["id"]]
    for key in ("efficiency", "massResolution", "stretchParameter"):
        if isinstance(document.get(key), dict):
            ids.append(document[key]["id"])
    lab = document.get("labData")
    if isinstance(lab, dict):
        ids += [lab["id"], lab["stretchParameter"]["id"], lab["stretchParameterUncertainty"]["id"]]
        ids += [r["id"] for k in ("lineData", "lineSigma", "lineParameter") for r in lab[k]]
    if isinstance(document.get("launchPosition"), list):
        ids += [r["id"] for r in document["launchPosition"]]
    sims = document["simulations"]
    ids += [s["id"] for s in sims]
    if len(set(ids)) != len(ids):
        out.append(f"project: records share ids {ids}")
    if len(sims) != len(expected["simulations"]):
        out.append(f"project.simulations: {len(sims)} stored, expected {len(expected['simulations'])}")
        return
    for k, (e, a) in enumerate(zip(expected["simulations"], sims)):
        where = f"simulations[{k}]"
        plain = {SIMULATION_KEYS.get(key, key): value for key, value in e.items() if key != "ions"}
        compare(where, plain, a, out)
        compare_ions(f"{where}.ions", e["ions"], a["ions"], e["hasTurningData"], out)


def run_case(workdir, index, data):
    source = os.path.join(workdir, f"case{index}.qset")
    target = os.path.join(workdir, f"case{index}.qnf")
    with open(source, "wb") as file:
        file.write(data)
    started = time.time() - 978307200
    result = subprocess.run([TOOL, "import-quorset", source, target], capture_output=True, text=True, timeout=60)
    saved_at = (started, time.time() - 978307200)
    document = None
    if result.returncode == 0:
        with open(target, "rb") as file:
            document = read_document(file.read())
    return result, document, saved_at


class QuorsetImportAgainstReference(unittest.TestCase):
    def test_every_case(self):
        table = cases()
        self.assertEqual(len({name for name, _, _ in table}), len(table), "case names repeat")
        with tempfile.TemporaryDirectory() as workdir, ThreadPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(lambda ic: run_case(workdir, ic[0], ic[1][1]), enumerate(table)))
        failures = []
        for (name, data, expect), (result, document, saved_at) in zip(table, results):
            out = []
            try:
                expected = ref.read(data)
                refused = None
            except ref.Refused as error:
                expected, refused = None, str(error)
            if expect != "same":
                refused = expect
            if refused is not None:
                # The alert is the last line; the log lines of the import come before it.
                message = result.stderr.strip().splitlines()[-1] if result.stderr.strip() else ""
                if result.returncode == 0 or message != ALERT + refused:
                    out.append(f"expected the alert {ALERT + refused!r}, got status {result.returncode} "
                               f"and {message!r}")
            elif result.returncode != 0:
                out.append(f"refused with {result.stderr.strip()!r}")
            else:
                compare_document(name, expected, document, saved_at, out)
            if out:
                failures.append(f"{name}:\n    " + "\n    ".join(out[:12]))
        if failures:
            self.fail(f"{len(failures)} of {len(table)} cases differ:\n" + "\n".join(failures))


if __name__ == "__main__":
    unittest.main()
