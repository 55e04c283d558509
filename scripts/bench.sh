#!/usr/bin/env bash
# Builds the optimised tree with its benchmarks and runs every one of them
# (bench_* under build/bench), each on a private virtual display since some
# need a GL context. Extra arguments go to every benchmark binary, e.g.
#   bash scripts/bench.sh --benchmark_filter=Invert
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build -Wno-dev -DVIEWER_BENCH=ON >/dev/null
cmake --build build -j "$(nproc)"
find build/bench -type f -executable -name 'bench_*' | sort | while read -r bin; do
  printf '\n==== %s ====\n' "$bin"
  bash scripts/with-xvfb.sh "$bin" "$@" </dev/null
done
