"""Runs `corvelian-tool signal ...` on numbers written to a temporary file."""

import json
import os
import subprocess
import tempfile

import numpy as np

TOOL = os.environ["CORVELIAN_TOOL"]


def run(tool, columns, *options, raw=False, timeout=60):
    """columns: arrays of equal length (one column each), or text for the file as it is."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        if isinstance(columns, str):
            f.write(columns)
        else:
            np.savetxt(f, np.column_stack(columns), fmt="%.17g")
        path = f.name
    try:
        done = subprocess.run([TOOL, "signal", tool, path, *map(str, options)], capture_output=True, text=True,
                              timeout=timeout)
    finally:
        os.unlink(path)
    if raw:
        return done
    if done.returncode != 0:
        raise AssertionError(f"signal {tool} failed ({done.returncode}): {done.stderr}")
    return json.loads(done.stdout.splitlines()[-1])
