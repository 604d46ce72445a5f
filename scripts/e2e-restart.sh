#!/usr/bin/env bash
# The walk of a user across runs of the program itself, on a virtual display:
#   1. two documents opened, the window made 1000x700, Quit;
#   2. started without files: both come back as tabs in their order, the one
#      that was current selected, the window 1000x700;
#   3. the current document edited (Product > Project, a new name, OK), its
#      recovery file awaited, the process killed with SIGKILL;
#   4. started again: the recovery question; Return (Recover): the document is
#      back marked modified; Save writes the edit into its file; a second
#      start on a third file hands it over and ends, the file opening as a tab
#      of the running window;
#   5. gamma edited, the process told to end with SIGTERM (a logout) at once,
#      before its recovery delay: it ends by itself, leaving the recovery file;
#   6. started again: the recovery question; Return brings gamma back marked
#      modified; Save writes the edit; Quit leaves no recovery file behind.
# Every step waits for what the program shows (a window's title or size, seen
# with xdotool and xwininfo) or writes (its preferences, a recovery file),
# never for a fixed time. The runs use their own HOME, XDG folders and runtime
# folder under build/e2e-restart, so they touch no user's files and no other walk.
#   scripts/e2e-restart.sh
# Needs the build (build/bin/corvelian, corvelian-tool) and xvfb, xdotool,
# x11-utils, imagemagick. Leaves in build/e2e-restart/: restart.log (the
# verdicts), NN-step.png screenshots and program-N.txt (what each run printed).
set -euo pipefail
# Window titles hold non-ASCII text ("walk — Corvelian"): the X tools print
# and match them as UTF-8 only under a UTF-8 locale, whatever the caller has.
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVELIAN_BUILD_DIR:-$here/build}
out=$build/e2e-restart
bin=$build/bin

if [ "${1:-}" = "--on-display" ]; then
  log=$out/restart.log
  alpha=$out/documents/alpha.qnf
  beta=$out/documents/beta.qnf
  gamma=$out/documents/gamma.qnf
  settings=$XDG_CONFIG_HOME/corvelian.org/Corvelian.conf
  recovery=$XDG_DATA_HOME/Corvelian/recovery
  pid=
  failed=0

  say() { echo "$*" | tee -a "$log"; }
  fail() {
    say "FAIL: $*"
    import -window root "$out/99-failure.png" || true
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    exit 1
  }
  # Polls the condition until it holds (at most the seconds given).
  wait_until() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
      [ $SECONDS -lt $deadline ] || fail "$what (not within $seconds s)"
      sleep 0.1
    done
    say "ok: $what"
  }
  window_titled() { xdotool search --onlyvisible --name "^$1\$" | head -1 | grep -q .; }
  window_of() { xdotool search --onlyvisible --name "^$1\$" | head -1; }
  size_of() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
  size_is() { [ "$(size_of "$1")" = "$2" ]; }
  process_ended() { ! kill -0 "$1" 2>/dev/null; }
  leftover_written() { compgen -G "$recovery/*/*.qnf"; }
  no_recovery_file() { ! compgen -G "$recovery/*/*.qnf"; }
  # Keys to the window (focused first: the program reads them as a user's).
  keys() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers --delay 60 "$@"
  }
  start() {
    local run=$1
    shift
    "$bin/corvelian" "$@" >"$out/program-$run.txt" 2>&1 &
    pid=$!
  }
  stop_with_quit() {
    keys "$1" ctrl+q
    wait_until 20 "Quit ends the program" process_ended "$pid"
    wait "$pid" || fail "the program ended with status $?"
    pid=
  }
  shot() { import -window root "$out/$1.png"; }
  # edit_project TEXT NAME: types TEXT over the Project dialog's first field and presses OK; the
  # window of document NAME then shows it changed.
  edit_project() {
    keys "$window" alt+p Return
    wait_until 10 "the project dialog shows" window_titled "Project"
    xdotool windowfocus --sync "$(window_of "Project")"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 40 "$1"
    xdotool key --clearmodifiers --delay 60 shift+Tab shift+Tab space
    wait_until 10 "the edit marks $2 modified" window_titled "$2\\* — Corvelian"
  }

  say "run 1: alpha and beta opened"
  start 1 "$alpha" "$beta"
  wait_until 30 "a window titled \"beta — Corvelian\"" window_titled "beta — Corvelian"
  window=$(window_of "beta — Corvelian")
  xdotool windowsize --sync "$window" 1000 700
  wait_until 10 "the window is 1000x700" size_is "$window" 1000x700
  keys "$window" ctrl+shift+Tab
  wait_until 10 "Ctrl+Shift+Tab shows alpha" window_titled "alpha — Corvelian"
  keys "$window" ctrl+Tab
  wait_until 10 "Ctrl+Tab shows beta again" window_titled "beta — Corvelian"
  shot 01-two-documents
  stop_with_quit "$window"
  grep -q "openDocuments=.*alpha.qnf.*beta.qnf" "$settings" || fail "the preferences keep no open documents"
  say "ok: the preferences keep alpha and beta as the open documents"

  say "run 2: started without files"
  start 2
  wait_until 30 "beta comes back as the current document" window_titled "beta — Corvelian"
  window=$(window_of "beta — Corvelian")
  wait_until 10 "the window is 1000x700 again" size_is "$window" 1000x700
  keys "$window" ctrl+shift+Tab
  wait_until 10 "alpha is the tab before it" window_titled "alpha — Corvelian"
  keys "$window" ctrl+Tab
  wait_until 10 "and beta the current one" window_titled "beta — Corvelian"
  shot 02-reopened

  say "run 2: beta edited, then the process killed"
  edit_project "Walked" beta
  shot 03-edited
  wait_until 90 "the recovery file is written" leftover_written
  kill -9 "$pid"
  wait_until 10 "SIGKILL ends the program" process_ended "$pid"
  wait "$pid" 2>/dev/null || true
  pid=

  say "run 3: started after the crash"
  start 3
  wait_until 30 "the recovery question shows" window_titled "Corvelian"
  question=$(window_of "Corvelian")
  shot 04-recovery-question
  keys "$question" Return
  wait_until 30 "beta is back, marked modified" window_titled "beta\\* — Corvelian"
  window=$(window_of "beta\\* — Corvelian")
  shot 05-recovered
  keys "$window" ctrl+s
  wait_until 20 "Save clears the mark" window_titled "beta — Corvelian"
  "$bin/corvelian-tool" dump "$beta" >"$out/beta-dump.txt" 2>&1 || fail "corvelian-tool cannot read the saved beta"
  grep -q "Walked" "$out/beta-dump.txt" || fail "the saved beta does not hold the edit"
  say "ok: the saved beta holds the edit"
  say "run 3: a second start hands its file over"
  "$bin/corvelian" "$gamma" >"$out/program-handover.txt" 2>&1 || fail "the second start ended with status $?"
  say "ok: the second start ended at once"
  wait_until 20 "gamma opens in the running window" window_titled "gamma — Corvelian"
  [ "$(window_of "gamma — Corvelian")" = "$window" ] || fail "gamma opened a window of its own"
  say "ok: gamma is a tab of the running window"

  say "run 3: gamma edited, then the program told to end as at a logout"
  edit_project "LoggedOut" gamma
  no_recovery_file || fail "a recovery file was written before its delay"
  kill -TERM "$pid"
  wait_until 20 "SIGTERM ends the program" process_ended "$pid"
  wait "$pid" || fail "the program told to end ended with status $?"
  pid=
  leftover_written >/dev/null || fail "SIGTERM left no recovery file of the unsaved gamma"
  say "ok: SIGTERM left the unsaved gamma as a recovery file"

  say "run 4: started after the logout"
  start 4
  wait_until 30 "the recovery question shows" window_titled "Corvelian"
  question=$(window_of "Corvelian")
  shot 06-recovery-after-logout
  keys "$question" Return
  wait_until 30 "gamma is back, marked modified" window_titled "gamma\\* — Corvelian"
  window=$(window_of "gamma\\* — Corvelian")
  keys "$window" ctrl+s
  wait_until 20 "Save clears the mark" window_titled "gamma — Corvelian"
  "$bin/corvelian-tool" dump "$gamma" >"$out/gamma-dump.txt" 2>&1 || fail "corvelian-tool cannot read the saved gamma"
  grep -q "LoggedOut" "$out/gamma-dump.txt" || fail "the saved gamma does not hold the edit"
  say "ok: the saved gamma holds the edit made before the logout"
  stop_with_quit "$window"
  no_recovery_file || fail "a recovery file is left after Quit"
  say "ok: no recovery file is left after Quit"
  say "passed"
  exit 0
fi

for program in corvelian corvelian-tool; do
  [ -x "$bin/$program" ] || { echo "e2e-restart.sh: $bin/$program is not built" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out/home" "$out/config" "$out/data" "$out/state" "$out/cache" "$out/runtime" "$out/documents"
chmod 700 "$out/runtime"
export HOME=$out/home XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data XDG_STATE_HOME=$out/state
export XDG_CACHE_HOME=$out/cache XDG_RUNTIME_DIR=$out/runtime QT_QPA_PLATFORM=xcb
"$bin/corvelian-tool" new "$out/documents/alpha.qnf" >/dev/null
"$bin/corvelian-tool" new "$out/documents/beta.qnf" >/dev/null
"$bin/corvelian-tool" new "$out/documents/gamma.qnf" >/dev/null
status=0
# -noreset: the server resets when its last client leaves, and a program
# started in that moment cannot connect (the walk, then the program; the restarts).
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$0" --on-display || status=1
echo "e2e-restart: output in $out"
[ $status -eq 0 ] && echo "e2e-restart: passed" || echo "e2e-restart: FAILED (see restart.log in $out)"
exit $status
