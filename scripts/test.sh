#!/usr/bin/env bash
# Builds and runs every test: the optimised build with its benchmarks (run
# briefly, to prove they work), the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzzers for a bounded time, and the format
# check. Quick when nothing changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

configure() { # dir, cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -Wno-dev "$@" >/dev/null
}

step() { printf '\n==== %s ====\n' "$*"; }

step "format"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || true)
if [ -n "$files" ]; then
  # shellcheck disable=SC2086
  clang-format --dry-run --Werror $files
fi

step "optimised build"
configure build -DVIEWER_TESTS=ON -DVIEWER_BENCH=ON -DVIEWER_WERROR=ON
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --timeout 600)

step "sanitizer build (ASan + UBSan)"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DVIEWER_SANITIZE=ON -DVIEWER_TESTS=ON -DVIEWER_WERROR=ON
cmake --build build-asan -j "$jobs"
(
  cd build-asan
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
  ctest -j "$jobs" --timeout 900 -LE bench
)

step "fuzzers (clang, libFuzzer + ASan + UBSan)"
configure build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVIEWER_APP=OFF -DVIEWER_TESTS=OFF -DVIEWER_FUZZ=ON -DVIEWER_WERROR=ON
cmake --build build-fuzz -j "$jobs"
(cd build-fuzz && ctest -j "$jobs" --timeout 600 -L fuzz)

echo
echo "All tests passed."
