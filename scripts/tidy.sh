#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the project's sources
# (the libraries, the application and the tool; not the tests or benchmarks),
# using the compile commands of a configured build folder.
#
#   scripts/tidy.sh [-j N] [-b BUILD] [PATH...]
#
# PATH limits the run to files or folders (default: every source folder).
# Prints the findings and exits with 1 when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=3
build=build
while getopts "j:b:" option; do
  case $option in
    j) jobs=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-j N] [-b BUILD] [PATH...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if ! command -v clang-tidy >/dev/null; then
  echo "clang-tidy is missing: scripts/setup.sh installs it" >&2
  exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: configure the build first (scripts/build.sh)" >&2
  exit 2
fi

paths=("$@")
[ ${#paths[@]} -eq 0 ] && paths=(platform Tessel Calcora Zelkova Paneware app tools)
mapfile -t files < <(find "${paths[@]}" -name '*.cpp' -not -path '*/build*' | sort)
[ ${#files[@]} -eq 0 ] && { echo "no sources under ${paths[*]}" >&2; exit 2; }

report=$(mktemp)
trap 'rm -f "$report"' EXIT
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null >"$report" || true

# Each finding once (a header's finding comes with every file that includes it).
findings=$(grep -E '^[^ ].*: (warning|error): ' "$report" | sort -u || true)
if [ -z "$findings" ]; then
  echo "clang-tidy: no findings in ${#files[@]} files"
  exit 0
fi
echo "$findings"
echo
echo "$findings" | sed -E 's/.*\[([^]]+)\]$/\1/' | sort | uniq -c | sort -rn
exit 1
