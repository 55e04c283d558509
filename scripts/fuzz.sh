#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each (fuzz_* under build-fuzz/fuzz)
# for the given number of seconds (default 300) on its seed corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-300}
bash scripts/setup.sh
cmake -S . -B build-fuzz -Wno-dev -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVIEWER_APP=OFF -DVIEWER_TOOLS=OFF -DVIEWER_TESTS=OFF -DVIEWER_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)"
find build-fuzz/fuzz -type f -executable -name 'fuzz_*' | sort | while read -r bin; do
  name=$(basename "$bin")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  printf '\n==== %s (%ss) ====\n' "$name" "$seconds"
  # A sanitizer's second build of a fuzzer starts from the first one's seeds.
  "$bin" -max_total_time="$seconds" "$corpus" "build-fuzz/seeds/${name%_msan}" </dev/null
done
