#!/bin/sh
# Draws the editing views (simulation list, context menu, Fly2 import sheet idle
# and importing, the project dialog's four pages, the simulation dialog) in a
# light and a dark palette: OUT_DIR/light/*.png and OUT_DIR/dark/*.png.
# Usage: scripts/editing-screenshots.sh [OUT_DIR]   (default build/screenshots/editing)
set -eu
cd "$(dirname "$0")/.."
out="${1:-build/screenshots/editing}"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja
cmake --build build --target editing-screenshots
mkdir -p "$out"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24" build/bin/editing-screenshots "$out"
