#!/usr/bin/env bash
# A recorded fuzzing campaign, not part of CI: builds the fuzzers as fuzz.sh does and runs every
# fuzz_* under build-fuzz/fuzz for RUNS executions each (default 10 million), JOBS at a time
# (default 4), each from its seeds into a corpus of the campaign's own. Writes one line per
# fuzzer to COUNTS (default build-fuzz/campaign/counts.txt):
#     NAME  EXECUTIONS  SECONDS  EXECS/S  RESULT
# where RESULT is "clean" or what ended the run (the crash file's name), and each fuzzer's log
# beside it. Exits 1 when any fuzzer found something.
#
#     bash scripts/fuzz-campaign.sh [RUNS] [JOBS] [COUNTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-10000000}
jobs=${2:-4}
out=build-fuzz/campaign
counts=${3:-$out/counts.txt}
bash scripts/setup.sh
cmake -S . -B build-fuzz -Wno-dev -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVIEWER_APP=OFF -DVIEWER_TOOLS=OFF -DVIEWER_TESTS=OFF -DVIEWER_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" >/dev/null
mkdir -p "$out"

# One fuzzer: its run, then its line (written whole, so parallel lines never mix).
run_one() {
  local bin=$1 runs=$2 out=$3
  local name corpus log start status=0 executed seconds rate result
  name=$(basename "$bin")
  corpus="$out/corpus/$name"
  log="$out/$name.log"
  mkdir -p "$corpus" "$out/findings/$name"
  start=$(date +%s)
  # A sanitizer's second build of a fuzzer starts from the first one's seeds.
  "$bin" -runs="$runs" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$name/" "$corpus" "build-fuzz/seeds/${name%_msan}" \
    </dev/null >"$log" 2>&1 || status=$?
  seconds=$(($(date +%s) - start))
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  executed=${executed:-0}
  rate=$((executed / (seconds > 0 ? seconds : 1)))
  result=clean
  if [ "$status" -ne 0 ]; then
    result="status $status: $(ls "$out/findings/$name" | head -n 1)"
  fi
  printf '%-24s %12s %8s %8s  %s\n' "$name" "$executed" "$seconds" "$rate" "$result"
}
export -f run_one

{
  printf '# %s, %s runs each, %s at a time, %s\n' "$(git rev-parse --short HEAD 2>/dev/null || echo '?')" \
    "$runs" "$jobs" "$(date -u +%Y-%m-%dT%H:%MZ)"
  printf '%-24s %12s %8s %8s  %s\n' NAME EXECUTIONS SECONDS EXECS/S RESULT
  find build-fuzz/fuzz -type f -executable -name 'fuzz_*' | sort |
    xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$runs" "$out"
} >"$counts.part"
mv "$counts.part" "$counts"
cat "$counts"
! grep -qv ' clean$' <(tail -n +3 "$counts")
