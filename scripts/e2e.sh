#!/usr/bin/env bash
# The walk of a new user through the application (tests/e2e/UserWalkTest.cpp)
# on a virtual display, then the program itself started on the walk's saved
# document. Home, preferences, data (recovery files) and runtime files stay
# inside the output folder.
#   scripts/e2e.sh [--ions N] [--update-docs]
# Needs the build (build/bin/user_walk_test, corvelian and corvelian-tool).
# Leaves in build/e2e/: the NN-step.png screenshots, the PDFs, walk.log with
# each step's time, walk-test.txt (the verdicts), walk-output.txt (what the
# application printed) and contact-sheet.png. With --update-docs, the README's
# pictures in docs/screenshots/ are replaced by this walk's (look at them
# before committing).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVELIAN_BUILD_DIR:-$here/build}
out=$build/e2e
bin=$build/bin

if [ "${1:-}" = "--on-display" ]; then
  # Inside xvfb-run: the walk, then the program on the walk's document.
  status=0
  # The application's own output (its log, a line per ion of an x-plane map)
  # goes to a file; the walk's verdicts to the console.
  "$bin/user_walk_test" -o "$out/walk-test.txt,txt" >"$out/walk-output.txt" 2>&1 || status=1
  cat "$out/walk-test.txt"
  if [ -f "$out/walk.qnf" ]; then
    "$bin/corvelian" "$out/walk.qnf" >"$out/program.txt" 2>&1 &
    pid=$!
    shown=no
    for _ in $(seq 1 100); do
      if xwininfo -root -tree | grep -q '"walk — Corvelian"'; then shown=yes; break; fi
      sleep 0.2
    done
    sleep 1
    shot=$out/99-program-walk.png
    import -window root "$shot"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ "$shown" = yes ]; then
      echo "program: a window titled \"walk — Corvelian\" showed" | tee -a "$out/walk.log"
    else
      echo "program: no window titled \"walk — Corvelian\" within 20 s" | tee -a "$out/walk.log"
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
while [ $# -gt 0 ]; do
  case $1 in
    --ions) ions=${2:?--ions needs a count}; shift 2 ;;
    --update-docs) update_docs=yes; shift ;;
    *) echo "usage: scripts/e2e.sh [--ions N] [--update-docs]" >&2; exit 2 ;;
  esac
done

for program in user_walk_test corvelian corvelian-tool; do
  [ -x "$bin/$program" ] || { echo "e2e.sh: $bin/$program is not built" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out/home" "$out/config" "$out/data" "$out/state" "$out/cache" "$out/runtime"
chmod 700 "$out/runtime"
export HOME=$out/home XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data XDG_STATE_HOME=$out/state
export XDG_CACHE_HOME=$out/cache XDG_RUNTIME_DIR=$out/runtime QT_QPA_PLATFORM=xcb
export CORVELIAN_E2E_DIR=$out CORVELIAN_E2E_SAMPLE=$out/sample.dat

"$bin/corvelian-tool" fly2-sample "$out/sample.dat" --ions "$ions" >"$out/sample.txt"
status=0
xvfb-run -a -s "-screen 0 1280x800x24" "$0" --on-display || status=1

shots=("$out"/[0-9][0-9]-*.png)
if [ -e "${shots[0]}" ]; then
  montage "${shots[@]}" -tile 4x -geometry 320x200+4+4 -font DejaVu-Sans -title "Corvelian user walk" "$out/contact-sheet.png"
fi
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
