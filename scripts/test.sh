#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test: the normal build, the sanitizer build
# (AddressSanitizer + UndefinedBehaviorSanitizer), the ThreadSanitizer build and a short run of
# every fuzz target (clang, libFuzzer; FUZZ_SECONDS each, all at once).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/support/tsan.supp}

build() { # dir, cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

status=0
run() { # dir, label
  echo "== tests: $2"
  if ! ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 600; then status=1; fi
}

build build/release
run build/release "release"

build build/asan -DTESS_SANITIZE=ON -DTESS_BENCH=OFF
run build/asan "address and undefined-behaviour sanitizers"

build build/tsan -DTESS_TSAN=ON -DTESS_BENCH=OFF
run build/tsan "thread sanitizer"

echo "== fuzz targets (${FUZZ_SECONDS:-20} s each)"
if ! bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"; then status=1; fi

exit $status
