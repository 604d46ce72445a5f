#!/usr/bin/env bash
# ThreadSanitizer over the document window's work off the GUI thread: the
# tests of the analysis views and their view models (plots computed on the
# plots' pool, PDF exports), of the window and its shell (project dialog edits,
# category changes, the temperature dependence, opening documents and
# unpacking simulations), of the documents (saving, recovery writes, the
# document's queue), of the editing views (the import sheet's import), of the
# common helpers (the work left running at a document's close, the parallel
# loops) and of the analysis library's parallel steps. Slow (a ThreadSanitizer
# build of its own, and every test some ten times slower): run by hand after
# changing what runs off the GUI thread; CI does not run it.
#
#   scripts/tsan-window.sh [BUILD_DIR] [TEST_BINARY...]
#
# BUILD_DIR (default build-tsan) is configured with CORVELIAN_SANITIZE_THREAD
# when it has no build yet; TEST_BINARY names the test binaries to run (all of
# the above by default), e.g. `scripts/tsan-window.sh build-tsan shell_tests`.
# Builds with -j${JOBS:-3}; GTEST_FILTER narrows each binary's tests. Every
# binary runs to its end, one at a time; the script ends with the number of
# ThreadSanitizer reports of each, their sites in our sources, and exit 66 if
# there were any (the reports themselves are in BUILD_DIR/tsan-window/), or
# exit 1 if a test failed.
#
# Qt is not built with ThreadSanitizer, so its locks are unseen: our hand-overs
# through its pools, queued calls and futures are marked for it in
# app/common/ThreadHandoff.h, and the reports left inside Qt itself are
# suppressed by .ci/tsan.supp, each with the reason. The child processes the
# tests start through Qt are forked in this build (tests/support/
# ChildProcessesUnderTsan.h): Qt's vfork-like start leaves the sanitizer unable
# to order the starting thread's later hand-overs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
shift || true
jobs=${JOBS:-3}
binaries=("$@")
if [ ${#binaries[@]} -eq 0 ]; then
  binaries=(common_tests analysis_tests viewmodels_tests analysis_views_tests documents_tests views_editing_tests
            shell_tests)
fi

. scripts/tsan-common.sh
tsan_configure tsan-window "$build"
cmake --build "$build" -j "$jobs" --target "${binaries[@]}" corvelian-tool instance_peer recovery_peer

logs="$(cd "$build" && pwd)/tsan-window"
rm -rf "$logs"
mkdir -p "$logs"
suppressions="$PWD/.ci/tsan.supp"
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

failed=()
for binary in "${binaries[@]}"; do
  echo "== $binary" >&2
  start=$SECONDS
  # The view models' tests run the tool and a peer in child processes (the
  # import pipeline, the plot pool's exit); ThreadSanitizer would stop the test
  # binary at that fork from a process with threads. The children exec at once.
  extra=
  if [ "$binary" = viewmodels_tests ]; then extra=die_after_fork=0; fi
  # A report alone does not fail the binary (exitcode=0): the summary counts them.
  if ! (cd "$build" && TSAN_OPTIONS="halt_on_error=0 exitcode=0 second_deadlock_stack=1 \
suppressions=$suppressions log_path=$logs/$binary $extra ${TSAN_OPTIONS:-}" "bin/$binary" --gtest_brief=1 \
        > "$logs/$binary.out" 2>&1); then
    failed+=("$binary")
    tail -n 30 "$logs/$binary.out" >&2
  # ThreadSanitizer's own stops (e.g. a thread started after a fork) exit with
  # that same exitcode 0: a run without gtest's closing line ended early.
  elif ! grep -q '^\[==========\] .* ran\.' "$logs/$binary.out"; then
    failed+=("$binary")
    echo "$binary ended before its tests did:" >&2
    grep -h "ThreadSanitizer: [a-z].*Dying" "$logs/$binary".[0-9]* >&2 || tail -n 5 "$logs/$binary.out" >&2
  fi
  echo "   $((SECONDS - start)) s" >&2
done

tsan_report tsan-window "$logs"
if [ ${#failed[@]} -gt 0 ]; then
  echo "tsan-window: tests failed in ${failed[*]} (their output is in $logs/<binary>.out)" >&2
  exit 1
fi
if [ "$tsan_total" -gt 0 ]; then exit 66; fi
echo "tsan-window: no ThreadSanitizer reports, every test passed"
