# Sourced by the ThreadSanitizer scripts: configures BUILD_DIR as a
# ThreadSanitizer build if it is none yet, and refuses a build dir configured
# otherwise. Usage: tsan_configure SCRIPT_NAME BUILD_DIR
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
