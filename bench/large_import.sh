#!/usr/bin/env bash
# Whole commands on a large Fly2 recording, side by side in one run:
#   import  = `corvelian-tool import-fly2` of the recording into a saved document
#             (the whole process: reading, analysis, packing, compression, writing)
#   pandas  = Debian's pandas (/usr/bin/python3) reading the same file with read_csv (C engine),
#             timed inside Python around the read_csv call alone
#   open    = `corvelian-tool dump DOC --ions 0`: opening the document and
#             unpacking its simulations (the whole process)
# With --baseline OTHER_TOOL, another build of the tool (say, of an earlier
# commit) imports and opens the same recording in each run too, and the ratios
# of the two are printed.
# The recording (`corvelian-tool fly2-sample --ions N`) is written into a
# temporary folder and removed at the end. Prints each run, then the medians,
# the ratio pandas / import (more is faster) and the import's peak resident
# memory, with the machine's load before and after.
#
# usage: bench/large_import.sh [--ions N] [--runs R] [--build DIR] [--baseline TOOL]
set -euo pipefail

ions=2000000
runs=3
build="$(cd "$(dirname "$0")/.." && pwd)/build"
baseline=""
while [ $# -gt 0 ]; do
  case "$1" in
    --ions) ions="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --baseline) baseline="$2"; shift 2 ;;
    *) echo "usage: $0 [--ions N] [--runs R] [--build DIR] [--baseline TOOL]" >&2; exit 2 ;;
  esac
done
tool="$build/bin/corvelian-tool"
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "no baseline tool $baseline" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/corvelian-large-import.XXXXXX")"
trap 'rm -rf "$work"' EXIT
sample="$work/sample.dat"
"$tool" fly2-sample "$sample" --ions "$ions" >/dev/null
echo "recording: $ions ions, $(stat -c %s "$sample") bytes; $(nproc) cores"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# One timed whole command: prints "seconds peak_kB".
timed() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2
    return 1
  }
  cat "$work/time"
}

pandas_seconds() {
  /usr/bin/python3 - "$sample" <<'EOF'
import sys, time
import pandas as pd
t = time.perf_counter()
frame = pd.read_csv(sys.argv[1], skiprows=2, header=0, engine="c")
print(time.perf_counter() - t)
EOF
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

import_args=(--mass 100 --acceleration-voltage 2500 --energy-step 0.2 --azimuth-step 5 --elevation-step 5)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
: >"$work/rows"
for run in $(seq "$runs"); do
  read -r import_s import_kb < <(timed "$tool" import-fly2 "$sample" "$work/doc.qnf" "${import_args[@]}")
  pandas_s="$(pandas_seconds)"
  read -r open_s open_kb < <(timed "$tool" dump "$work/doc.qnf" --ions 0)
  line="run $run: import ${import_s} s (peak $((import_kb / 1024)) MB), pandas read_csv ${pandas_s} s,"
  line="$line pandas/import $(ratio "$pandas_s" "$import_s"), open+unpack ${open_s} s"
  base_import_s=0 base_kb=0 base_open_s=0
  if [ -n "$baseline" ]; then
    read -r base_import_s base_kb < <(timed "$baseline" import-fly2 "$sample" "$work/base.qnf" "${import_args[@]}")
    read -r base_open_s base_open_kb < <(timed "$baseline" dump "$work/base.qnf" --ions 0)
    line="$line; baseline import ${base_import_s} s (peak $((base_kb / 1024)) MB), open+unpack ${base_open_s} s"
  fi
  echo "$line; load $(cut -d' ' -f1 /proc/loadavg)"
  echo "$import_s $import_kb $pandas_s $(ratio "$pandas_s" "$import_s") $open_s $base_import_s $base_kb $base_open_s" \
    >>"$work/rows"
done
column_median() { cut -d' ' -f"$1" "$work/rows" | median; }
echo "document: $(stat -c %s "$work/doc.qnf") bytes"
echo "median: import $(column_median 1) s, pandas $(column_median 3) s, pandas/import $(column_median 4)," \
  "import peak $(($(column_median 2 | cut -d. -f1) / 1024)) MB, open+unpack $(column_median 5) s"
if [ -n "$baseline" ]; then
  echo "baseline: document $(stat -c %s "$work/base.qnf") bytes; median import $(column_median 6) s," \
    "peak $(($(column_median 7 | cut -d. -f1) / 1024)) MB, open+unpack $(column_median 8) s;" \
    "baseline/import $(ratio "$(column_median 6)" "$(column_median 1)")," \
    "baseline/open $(ratio "$(column_median 8)" "$(column_median 5)")"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
