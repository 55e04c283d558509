#!/usr/bin/env bash
# A recorded fuzzing campaign, not part of CI: builds the fuzzers as fuzz.sh does and runs each
# fuzzer of the build (each fuzz test's program) for RUNS executions in all (default 10
# million), split into WORKERS processes (default 2) that share one corpus, JOBS processes at a
# time (default 4), each from the fuzzer's seeds. Writes one line per fuzzer to COUNTS (default
# BUILD/campaign/counts.txt):
#     NAME  EXECUTIONS  SECONDS  EXECS/S  RESULT
# EXECUTIONS and SECONDS add up the workers'; RESULT is "clean" or what a worker found (its
# crash file under BUILD/campaign/findings/NAME/). The workers' logs are kept beside it. BUILD
# is build-fuzz, or $FUZZ_BUILD (a tree of its own, so that test.sh can run meanwhile).
# SECONDS_CAP (default none) ends each worker after that many seconds, with its count so far:
# RESULT then says "clean, stopped by the time cap" for a fuzzer short of RUNS.
# Exits 1 when any fuzzer found something.
#
#     bash scripts/fuzz-campaign.sh [RUNS] [JOBS] [WORKERS] [COUNTS] [SECONDS_CAP]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-10000000}
jobs=${2:-4}
workers=${3:-2}
build=${FUZZ_BUILD:-build-fuzz}
out=$build/campaign
counts=${4:-$out/counts.txt}
cap=${5:-0}
bash scripts/setup.sh
cmake -S . -B "$build" -Wno-dev -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVIEWER_APP=OFF -DVIEWER_TOOLS=OFF -DVIEWER_TESTS=OFF -DVIEWER_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -rf "$out/logs"
mkdir -p "$out/logs"

# One worker of one fuzzer; its log ends with libFuzzer's final statistics and a line of ours.
run_worker() {
  local bin=$1 worker=$2
  local name status=0 start
  name=$(basename "$bin")
  mkdir -p "$CAMPAIGN_OUT/corpus/$name" "$CAMPAIGN_OUT/findings/$name"
  start=$(date +%s)
  # A sanitizer's second build of a fuzzer starts from the first one's seeds. A unit is a
  # timeout only past a minute (fuzz tests: 20 s), as a busy shared machine stalls every
  # process now and then.
  "$bin" -runs="$CAMPAIGN_RUNS" -max_total_time="$CAMPAIGN_CAP" -timeout=60 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$CAMPAIGN_OUT/findings/$name/" "$CAMPAIGN_OUT/corpus/$name" \
    "$CAMPAIGN_BUILD/seeds/${name%_msan}" </dev/null >"$CAMPAIGN_OUT/logs/$name.$worker.log" 2>&1 ||
    status=$?
  echo "campaign: status $status seconds $(($(date +%s) - start))" \
    >>"$CAMPAIGN_OUT/logs/$name.$worker.log"
}
export -f run_worker
export CAMPAIGN_OUT=$out
export CAMPAIGN_BUILD=$build
export CAMPAIGN_CAP=$cap
export CAMPAIGN_RUNS=$(((runs + workers - 1) / workers))

# Every fuzzer's first worker before any second one, so that all make progress together.
# The fuzzers of this configuration (its fuzz tests' programs), not whatever an older one left.
mapfile -t fuzzers < <(ctest --test-dir "$build" --show-only=json-v1 -L fuzz |
  /usr/bin/python3 -c '
import json, os, sys
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    if command and os.path.basename(command[0]).startswith("fuzz_"):
        print(command[0])' | sort -u)
for worker in $(seq 1 "$workers"); do
  for bin in "${fuzzers[@]}"; do
    printf '%s %s\n' "$bin" "$worker"
  done
done | xargs -P "$jobs" -L 1 bash -c 'run_worker "$1" "$2"' _

{
  printf '# %s: %s runs each in %s workers, %s processes at a time, cap %ss, finished %s\n' \
    "$(git rev-parse --short HEAD 2>/dev/null || echo '?')" "$runs" "$workers" "$jobs" "$cap" \
    "$(date -u +%Y-%m-%dT%H:%MZ)"
  printf '%-24s %12s %11s %8s  %s\n' NAME EXECUTIONS SECONDS EXECS/S RESULT
  for bin in "${fuzzers[@]}"; do
    name=$(basename "$bin")
    executed=0
    seconds=0
    failed=0
    for log in "$out/logs/$name".*.log; do
      n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
      executed=$((executed + ${n:-0}))
      seconds=$((seconds + $(sed -n 's/^campaign: status [0-9]* seconds //p' "$log")))
      grep -q '^campaign: status 0 ' "$log" || failed=1
    done
    result=clean
    if [ "$executed" -lt "$runs" ]; then
      result="clean, stopped by the time cap"
    fi
    if [ "$failed" -ne 0 ]; then
      result="found: $(ls "$out/findings/$name" | tr '\n' ' ')"
    fi
    printf '%-24s %12s %11s %8s  %s\n' "$name" "$executed" "$seconds" \
      "$((executed / (seconds > 0 ? seconds : 1)))" "$result"
  done
} >"$counts"
cat "$counts"
! grep -q ' found: ' "$counts"
