# Sourced by the ThreadSanitizer scripts.

# tsan_configure SCRIPT_NAME BUILD_DIR: configures BUILD_DIR as a
# ThreadSanitizer build if it is none yet; refuses one configured otherwise.
tsan_configure() {
  local name=$1 build=$2
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCORVELIAN_SANITIZE_THREAD=ON -DCORVELIAN_BUILD_BENCHMARKS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  if ! grep -q '^CORVELIAN_SANITIZE_THREAD:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "$name: $build is not a ThreadSanitizer build (CORVELIAN_SANITIZE_THREAD=ON)" >&2
    exit 2
  fi
}

# tsan_report SCRIPT_NAME LOG_DIR: prints the number of reports in each
# report file of LOG_DIR (named <step>.<pid>; *.out files hold test output)
# and where they came from: the first frame of our own sources in each stack
# of an access or of the memory's allocation. Sets tsan_total.
tsan_report() {
  local name=$1 logs=$2 log count
  tsan_total=0
  for log in "$logs"/*; do
    case $log in *.out) continue ;; esac
    [ -e "$log" ] || continue
    count=$(grep -c "WARNING: ThreadSanitizer" "$log" || true)
    tsan_total=$((tsan_total + count))
    echo "$(basename "$log"): $count reports"
  done
  [ "$tsan_total" -gt 0 ] || return 0
  echo "$name: $tsan_total ThreadSanitizer reports in $logs; their sites in our sources:"
  cat "$logs"/*.[0-9]* | awk '
    /WARNING: ThreadSanitizer/ { kind = $0; sub(/.*ThreadSanitizer: /, "", kind); sub(/ \(pid.*/, "", kind) }
    /^  [A-Z]/ { section = $0; sub(/^  /, "", section); sub(/ (of|at|by) .*/, "", section)
                 found = section ~ /^(Thread|Mutex)/ }
    /^    #[0-9]+ / && !found && match($0, / (\.\.\/)*(app|platform|tools|tests|Tessel|Zelkova|Calcora|Paneware)\/[^ ]+/) {
      print "  " kind ": " section " " substr($0, RSTART + 1, RLENGTH - 1); found = 1 }' | sort | uniq -c | sort -rn
}
