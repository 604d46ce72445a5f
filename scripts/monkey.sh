#!/usr/bin/env bash
# Long runs of the seeded walk of gestures through the application's windows
# (tests/monkey): SEEDS walks of STEPS gestures each, offscreen.
#
#   scripts/monkey.sh SEEDS STEPS [BUILD_DIR]
#
# SEEDS is a count (200: seeds 1 to 200), a range ("300-400") or a list
# ("3,17,40"; one seed alone: "158-158"); STEPS defaults to 60; BUILD_DIR (default build) holds a build
# made with scripts/build.sh, e.g. build-asan for a build with
# -DCORVELIAN_SANITIZE=ON (the script builds only the walk's binary in it, and the
# program, which the walk starts a second time to hand a file over).
# Each seed runs in a process of its own, so that a crash or a sanitizer
# report names its seed; the script ends with the failing seeds and exits 1
# when there were any. A failing seed walks the same way again with
#
#   CORVELIAN_MONKEY_SEEDS=SEED CORVELIAN_MONKEY_STEPS=STEPS CORVELIAN_MONKEY_VERBOSE=1 \
#     QT_QPA_PLATFORM=offscreen BUILD_DIR/bin/monkey_tests
#
# which prints each step as it is made. The logs of the failing seeds are in
# BUILD_DIR/monkey/. With CORVELIAN_MONKEY_IMPATIENT=1 the walk does not wait
# for the documents to settle between steps (closing, saving and undoing while
# plots compute and simulations unpack); such a walk depends on timing, so a
# failing seed may need a few runs to fail again.
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=${1:?usage: scripts/monkey.sh SEEDS [STEPS] [BUILD_DIR]}
steps=${2:-60}
build=${3:-build}
[[ $seeds =~ ^[0-9]+$ ]] && seeds="1-$seeds"
ninja -C "$build" -j"${JOBS:-3}" monkey_tests >/dev/null
mkdir -p "$build/monkey"
# The walks run a copy, so that a build meanwhile does not pull it away.
binary="$build/monkey/monkey_tests.$$"
cp "$build/bin/monkey_tests" "$binary"
trap 'rm -f "$binary"' EXIT
list=()
IFS=',' read -ra parts <<<"$seeds"
for part in "${parts[@]}"; do
  if [[ $part == *-* ]]; then
    for ((seed = ${part%-*}; seed <= ${part#*-}; seed++)); do list+=("$seed"); done
  else
    list+=("$part")
  fi
done
failed=()
for seed in "${list[@]}"; do
  log="$build/monkey/seed-$seed.log"
  if CORVELIAN_MONKEY_SEEDS=$seed CORVELIAN_MONKEY_STEPS=$steps CORVELIAN_MONKEY_VERBOSE=1 \
    QT_QPA_PLATFORM=offscreen timeout 600 "$binary" >"$log" 2>&1; then
    rm -f "$log"
  else
    failed+=("$seed")
    echo "seed $seed failed: $log"
  fi
done
echo "${#list[@]} seeds of $steps steps walked, ${#failed[@]} failed${failed:+: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
