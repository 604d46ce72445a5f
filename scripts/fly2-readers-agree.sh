#!/usr/bin/env bash
# Checks that a Fly2 recording of 2,000,000 ions (the tool's sample, 478 MB)
# reads the same in pieces side by side as front to back: the same stored ions
# byte for byte, the same simulation fields. Too slow and large for the test
# suite: run it after changing the Fly2 reader.
#
#   scripts/fly2-readers-agree.sh [BUILD_DIR] [IONS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ions=${2:-2000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/corvelian-tool" fly2-sample "$work/sample.dat" --ions "$ions" > /dev/null
"$build/bin/fly2_readers_agree" "$work/sample.dat"
