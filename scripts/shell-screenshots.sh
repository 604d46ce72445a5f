#!/usr/bin/env bash
# shell-screenshots.sh [OUT_DIR]
#
# Builds the shell and grabs its windows on a virtual display, in a light and
# a dark palette: untitled document, each category, two tabs, settings,
# About, the question to save changes. OUT_DIR defaults to
# build/screenshots/shell.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots/shell}
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target shell_screenshots corvelian-tool >/dev/null
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bin/corvelian-tool new "$work/Sample.qnf" --sample-ions 2000 >/dev/null
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s '-screen 0 1400x900x24' build/bin/shell_screenshots "$out" "$work/Sample.qnf"
