#!/usr/bin/env bash
# The walk of a new user through the application (tests/e2e/UserWalkTest.cpp)
# on a virtual display, then the program itself started on the walk's saved
# document. Home, preferences, data (recovery files) and runtime files stay
# inside the output folder.
#   scripts/e2e.sh [--ions N] [--update-docs] [--runs N] [--load N]
# Needs the build (build/bin/user_walk_test, corvelian and corvelian-tool).
# Leaves in build/e2e/: the NN-step.png screenshots, the PDFs, walk.log with
# each step's time, walk-test.txt (the verdicts), walk-output.txt (what the
# application printed) and contact-sheet.png. With --update-docs, the README's
# pictures in docs/screenshots/ are replaced by this walk's (look at them
# before committing). With --runs N the walk runs N times in a row and stops
# at the first failure (its output stays in build/e2e/); with --load N, N
# `yes > /dev/null` processes load the machine meanwhile and are ended by their
# ids when the script ends, however it ends. Each run prints the load average.
set -euo pipefail
# Window titles hold non-ASCII text ("walk — Corvelian"): the X tools print
# and match them as UTF-8 only under a UTF-8 locale, whatever the caller has.
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVELIAN_BUILD_DIR:-$here/build}
out=$build/e2e
bin=$build/bin

if [ "${1:-}" = "--on-display" ]; then
  # Inside xvfb-run: the walk, then the program on the walk's document.
  status=0
  # The application's own output (its log, a line per ion of an x-plane map)
  # goes to a file; the walk's verdicts to the console.
  # A walk that hangs is ended (and fails) after 20 minutes.
  timeout --kill-after=10 1200 "$bin/user_walk_test" -o "$out/walk-test.txt,txt" >"$out/walk-output.txt" 2>&1 || status=1
  cat "$out/walk-test.txt"
  if [ -f "$out/walk.qnf" ]; then
    "$bin/corvelian" "$out/walk.qnf" >"$out/program.txt" 2>&1 &
    pid=$!
    # Waits for states on the display, polled: the window of "walk", then
    # the same picture twice in a row (the program has drawn and stays).
    shown=no
    for _ in $(seq 1 300); do
      if xwininfo -root -tree | grep -q '"walk — Corvelian"'; then shown=yes; break; fi
      sleep 0.2
    done
    # PPM: no time stamp in the file, so equal pictures give equal files.
    import -window root "$out/program.ppm"
    if [ "$shown" = yes ]; then
      for _ in $(seq 1 300); do
        sleep 0.2
        import -window root "$out/program-next.ppm"
        if cmp -s "$out/program.ppm" "$out/program-next.ppm"; then break; fi
        mv "$out/program-next.ppm" "$out/program.ppm"
      done
    fi
    shot=$out/99-program-walk.png
    convert "$out/program.ppm" "$shot"
    rm -f "$out/program.ppm" "$out/program-next.ppm"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ "$shown" = yes ]; then
      echo "program: a window titled \"walk — Corvelian\" showed" | tee -a "$out/walk.log"
    else
      echo "program: no window titled \"walk — Corvelian\" within 60 s" | tee -a "$out/walk.log"
      status=1
    fi
    if [ "$(identify -format %k "$shot")" -le 1 ]; then
      echo "program: the screenshot is one flat colour" | tee -a "$out/walk.log"
      status=1
    fi
  else
    echo "program: no walk.qnf to open" | tee -a "$out/walk.log"
    status=1
  fi
  exit $status
fi

ions=200000
update_docs=no
runs=1
load=0
while [ $# -gt 0 ]; do
  case $1 in
    --ions) ions=${2:?--ions needs a count}; shift 2 ;;
    --update-docs) update_docs=yes; shift ;;
    --runs) runs=${2:?--runs needs a count}; shift 2 ;;
    --load) load=${2:?--load needs a count}; shift 2 ;;
    *) echo "usage: scripts/e2e.sh [--ions N] [--update-docs] [--runs N] [--load N]" >&2; exit 2 ;;
  esac
done

for program in user_walk_test corvelian corvelian-tool; do
  [ -x "$bin/$program" ] || { echo "e2e.sh: $bin/$program is not built" >&2; exit 1; }
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "e2e.sh: --runs needs a count from 1" >&2; exit 2; }
[[ $load =~ ^[0-9]+$ ]] || { echo "e2e.sh: --load needs a count" >&2; exit 2; }

# The load, ended by the ids of its own processes on every way out.
loaders=()
stop_load() {
  for loader in "${loaders[@]}"; do kill "$loader" 2>/dev/null || true; done
  for loader in "${loaders[@]}"; do wait "$loader" 2>/dev/null || true; done
  loaders=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM
for _ in $(seq 1 "$load"); do
  yes >/dev/null &
  loaders+=($!)
done

export HOME=$out/home XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data XDG_STATE_HOME=$out/state
export XDG_CACHE_HOME=$out/cache XDG_RUNTIME_DIR=$out/runtime QT_QPA_PLATFORM=xcb
export CORVELIAN_E2E_DIR=$out CORVELIAN_E2E_SAMPLE=$out/sample.dat

# One walk in a fresh output folder, with its contact sheet.
walk() {
  rm -rf "$out"
  mkdir -p "$out/home" "$out/config" "$out/data" "$out/state" "$out/cache" "$out/runtime"
  chmod 700 "$out/runtime"
  "$bin/corvelian-tool" fly2-sample "$out/sample.dat" --ions "$ions" >"$out/sample.txt" || return 1
  local result=0
  # -noreset: the server resets when its last client leaves, and a program
  # started in that moment cannot connect (the walk, then the program; the restarts).
  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$0" --on-display || result=1
  shots=("$out"/[0-9][0-9]-*.png)
  if [ -e "${shots[0]}" ]; then
    montage "${shots[@]}" -tile 4x -geometry 320x200+4+4 -font DejaVu-Sans -title "Corvelian user walk" "$out/contact-sheet.png"
  fi
  return $result
}

status=0
for run in $(seq 1 "$runs"); do
  if [ "$runs" -gt 1 ] || [ "$load" -gt 0 ]; then
    echo "e2e: run $run of $runs, $load loading processes, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  fi
  walk || { status=1; break; }
done
if [ "$runs" -gt 1 ] && [ $status -eq 0 ]; then
  echo "e2e: $runs runs in a row passed, load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
fi
stop_load

# The README's pictures: the window cut out of the screen (the root around it
# is black), under 200 KB each.
if [ "$update_docs" = yes ]; then
  if [ $status -ne 0 ]; then
    echo "e2e: the walk failed; docs/screenshots left as they were" >&2
  else
    docs=$here/docs/screenshots
    mkdir -p "$docs"
    for name in import-progress imported-mass-line dark-energy-distribution dark-ion-beam-ion-sensor \
      light-temperature-dependence project-general; do
      shot=$(ls "$out"/[0-9][0-9]-"$name".png 2>/dev/null | head -1)
      [ -n "$shot" ] || { echo "e2e: no screenshot $name" >&2; status=1; continue; }
      convert "$shot" -bordercolor black -border 1 -trim +repage -strip "$docs/$name.png"
      size=$(stat -c %s "$docs/$name.png")
      if [ "$size" -ge 204800 ]; then
        echo "e2e: docs/screenshots/$name.png is $size bytes (over 200 KB)" >&2
        status=1
      fi
    done
    echo "e2e: docs/screenshots refreshed"
  fi
fi
echo "e2e: output in $out"
[ $status -eq 0 ] && echo "e2e: passed" || echo "e2e: FAILED (see walk-test.txt, walk.log and walk-output.txt in $out)"
exit $status
