#!/usr/bin/env bash
# Checks that a valid document of 2,000,000 ions opens in every compression
# method, through the tool and through the document session as the application
# opens it (all simulations at once, within the document's memory budget), and
# prints the time and peak memory of each. Too slow for the test suite (a few
# minutes, 2 GB of disc): run it after changing how documents are read.
#
#   scripts/large-documents.sh [BUILD_DIR] [IONS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ions=${2:-2000000}
tool=$build/bin/corvelian-tool
session=$build/bin/open_in_session
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

"$tool" fly2-sample "$work/sample.dat" --ions "$ions" > /dev/null
"$tool" import-fly2 "$work/sample.dat" "$work/lzfse.qnf" > /dev/null 2>&1
rm "$work/sample.dat"

# The same document with its blob in each of the other methods.
/usr/bin/python3 - "$tool" "$work" <<'EOF'
import plistlib, subprocess, sys, os
tool, work = sys.argv[1], sys.argv[2]
with open(os.path.join(work, "lzfse.qnf"), "rb") as f:
    archive = plistlib.loads(f.read())
project = plistlib.loads(archive["$objects"][archive["$top"]["root"].data])
blob, unpacked = os.path.join(work, "blob"), os.path.join(work, "archive")
with open(blob, "wb") as f:
    f.write(project["simulations"][0]["data"])
subprocess.run([tool, "decompress", "--method", "lzfse", blob, unpacked], check=True)
for method, code in (("none", 0), ("lzma", 1), ("lz4", 3), ("zlib", 4)):
    subprocess.run([tool, "compress", "--method", method, unpacked, blob], check=True)
    with open(blob, "rb") as f:
        project["simulations"][0]["data"] = f.read()
    project["simulations"][0]["compression"] = code
    archive["$objects"][archive["$top"]["root"].data] = plistlib.dumps(project, fmt=plistlib.FMT_BINARY)
    with open(os.path.join(work, method + ".qnf"), "wb") as f:
        f.write(plistlib.dumps(archive, fmt=plistlib.FMT_BINARY))
os.remove(blob)
os.remove(unpacked)
EOF

failed=0
for method in none lzma lzfse lz4 zlib; do
  doc=$work/$method.qnf
  if /usr/bin/time -q -f "%e %M" -o "$work/time" "$tool" dump "$doc" --ions 1 > "$work/out" 2> /dev/null &&
     grep -q "\"numberOfIons\": $ions" "$work/out"; then
    read -r seconds kib < <(tail -1 "$work/time")
    printf '%-6s %10d bytes  dump    %6.2f s %5d MiB\n' "$method" "$(stat -c %s "$doc")" "$seconds" $((kib / 1024))
  else
    echo "$method: dump did not unpack $ions ions"; failed=1
  fi
  if /usr/bin/time -q -f "%e %M" -o "$work/time" "$session" "$doc" > "$work/out" 2>&1; then
    read -r seconds kib < <(tail -1 "$work/time")
    printf '%-6s %10s        session %6.2f s %5d MiB\n' "$method" "" "$seconds" $((kib / 1024))
  else
    echo "$method: the session did not open it:"; cat "$work/out"; failed=1
  fi
done
exit $failed
