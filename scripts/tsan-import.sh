#!/usr/bin/env bash
# ThreadSanitizer over the Fly2 import, from the recording to the saved and
# re-read document: `corvelian-tool import-fly2` of a sample recording, the
# same with a broken record near the end (which must fail with its line),
# `corvelian-tool dump` of the document, and the tests of the import sheet's
# model (the import runs on a worker thread), of the compression and of the
# documents (packing, storing, opening). Slow (a ThreadSanitizer build of its
# own): run by hand after changing the reader, the packing or the open; CI
# does not run it.
#
#   scripts/tsan-import.sh [BUILD_DIR] [IONS]
#
# BUILD_DIR (default build-tsan) is configured with CORVELIAN_SANITIZE_THREAD
# when it has no build yet; IONS (default 200000) is the sample's size. Builds
# with -j${JOBS:-3}. A step that fails stops the script at once; otherwise
# every step runs, and the script ends with the number of ThreadSanitizer
# reports of each, their sites in our sources, and exit 66 if there were any
# (the reports themselves are in BUILD_DIR/tsan-import/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
ions=${2:-200000}
jobs=${JOBS:-3}

. scripts/tsan-common.sh
tsan_configure tsan-import "$build"
cmake --build "$build" -j "$jobs" --target corvelian-tool viewmodels_tests views_editing_tests platform_tests \
  model_tests documents_tests

# Every step runs to its end; its reports go to $logs/<step>.<pid>. A step that
# fails otherwise stops the script at once.
logs="$(cd "$build" && pwd)/tsan-import"
rm -rf "$logs"
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
tool="$build/bin/corvelian-tool"

# Runs a step under ThreadSanitizer with its reports logged as $logs/$1.*;
# a report alone does not fail the step (exitcode=0), the summary counts them.
# Nothing is suppressed. Qt is not built with ThreadSanitizer: the hand-offs
# through its thread pool, event queue and reference counts (QThreadPool::start,
# QMetaObject::invokeMethod, QFuture) are not seen as synchronisation, so the
# work handed over shows as "data race" between the thread that made it and the
# one that runs it: our hand-overs are marked for it (app/common/ThreadHandoff.h),
# Qt's own are suppressed by .ci/tsan.supp; read a report's stacks before taking
# it for a race.
suppressions="$PWD/.ci/tsan.supp"
tsan() {
  local name=$1
  shift
  echo "== $name" >&2
  TSAN_OPTIONS="halt_on_error=0 exitcode=0 second_deadlock_stack=1 suppressions=$suppressions log_path=$logs/$name ${TSAN_OPTIONS:-}" "$@"
}

tsan fly2-sample "$tool" fly2-sample "$work/sample.dat" --ions "$ions" > /dev/null

tsan import-fly2 "$tool" import-fly2 "$work/sample.dat" "$work/sample.qnf" --sensor-from-simulation \
  --target-from-simulation > "$work/import.out" 2> "$work/import.err" || { cat "$work/import.err" >&2; exit 1; }
# The grid check's lines come first; the summary is the last line.
tail -n 1 "$work/import.out" | grep -q "\"ions\":$ions" || { echo "import-fly2 did not import $ions ions" >&2; exit 1; }

tsan dump "$tool" dump "$work/sample.qnf" --ions 2 > /dev/null

# The record's time of flight, 40 lines before the end, made no number.
lines=$(wc -l < "$work/sample.dat")
broken=$((lines - 40))
awk -F, -v OFS=, -v l="$broken" 'NR == l { $3 = $3 "x" } 1' "$work/sample.dat" > "$work/broken.dat"
status=0
tsan import-fly2-broken "$tool" import-fly2 "$work/broken.dat" "$work/broken.qnf" 2> "$work/broken.err" > /dev/null \
  || status=$?
if [ "$status" -ne 1 ] || ! grep -q "of line $broken of simulation file" "$work/broken.err" || [ -e "$work/broken.qnf" ]; then
  cat "$work/broken.err" >&2
  echo "import-fly2 with a broken record on line $broken: exit $status, expected 1, the line's error and no document" >&2
  exit 1
fi

# A test binary that ThreadSanitizer stops on its own (e.g. a thread started
# after a fork, when a test runs the tool) exits with the same exitcode 0: a
# run without gtest's closing line ended early and fails the script.
tsan_tests() {
  local name=$1
  shift
  tsan "$name" "$@" > "$logs/$name.out" 2>&1 || { tail -n 30 "$logs/$name.out" >&2; exit 1; }
  if ! grep -q '^\[==========\] .* ran\.' "$logs/$name.out"; then
    echo "$name ended before its tests did:" >&2
    grep -h "ThreadSanitizer: [a-z].*Dying" "$logs/$name".[0-9]* >&2 || tail -n 5 "$logs/$name.out" >&2
    exit 1
  fi
}
# The import model's tests run the tool in a child process; ThreadSanitizer
# would stop the test binary at that fork. The test binaries of this build fork
# the children Qt would start vfork-like, which the sanitizer cannot follow
# (tests/support/ChildProcessesUnderTsan.h).
TSAN_OPTIONS="die_after_fork=0 ${TSAN_OPTIONS:-}" \
  tsan_tests import-model-tests "$build/bin/viewmodels_tests" --gtest_filter='Fly2Import*'
tsan_tests import-sheet-tests "$build/bin/views_editing_tests" --gtest_filter='Fly2ImportSheet*'
tsan_tests compression-tests "$build/bin/platform_tests" \
  --gtest_filter='Compression*:ParallelCompression*:*EveryMethod*:*EveryAlgorithm*:Lzfse*:Lz4Frame*:ZlibXz*:*LimitedDecompression*:MemoryBudget*'
tsan_tests document-model-tests "$build/bin/model_tests" --gtest_filter='Document*:IonContainer*:IonArray*:SimulationStorage*:Compression*'
tsan_tests documents-tests "$build/bin/documents_tests"

tsan_report tsan-import "$logs"
if [ "$tsan_total" -gt 0 ]; then exit 66; fi
echo "tsan-import: no ThreadSanitizer reports, every step passed"
