#!/usr/bin/env bash
# Builds and runs every test: the format check, the optimised build with its
# benchmarks (run briefly, to prove they work) and the package tests, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzzers
# for a bounded time. Quick when nothing changed.
#
# Each stage ends with one line saying how it went; the details go to
# build-logs/<stage>.log and are shown only when the stage fails. A failing
# stage names itself and ends the run with its status. The last line adds up
# the tests of every stage: "N passed, 0 failed".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=$(nproc)
logs=$root/build-logs
mkdir -p "$logs"
export CTEST_OUTPUT_ON_FAILURE=1

started=$SECONDS
passed_total=0
stages_done=0
stage_name=""
stage_log=""
stage_started=0
stage_counts=""

begin() { # name
  stage_name=$1
  stage_log=$logs/$(echo "$1" | tr ' ' '-').log
  stage_started=$SECONDS
  stage_counts=""
  : >"$stage_log"
}

ok() { # result text
  stages_done=$((stages_done + 1))
  echo "$stage_name: $* ($((SECONDS - stage_started)) s)"
}

fail() { # status, [what to show instead of the whole log]
  local status=$1
  echo "---- $stage_name: the log ($stage_log) ----"
  if [ -n "${2:-}" ]; then
    echo "$2"
  else
    tail -n 200 "$stage_log"
  fi
  echo "----"
  echo "$stage_name: FAILED (status $status)${stage_counts:+: $stage_counts}; $stages_done stages passed before it"
  exit "$status"
}

# Configures a tree; a part that switched itself off would drop its tests
# without a word, so here it is a failure.
configure() { # dir, cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -Wno-dev "$@" >>"$stage_log" 2>&1 || return
  if grep -q '^viewer: .* is off' "$stage_log"; then
    echo "test.sh: a part is switched off, its packages are missing:" >>"$stage_log"
    return 1
  fi
}

build() { # dir
  cmake --build "$1" -j "$jobs" >>"$stage_log" 2>&1
}

# Runs ctest with the given options and adds its count to the total. On a
# failure it shows what failed, without the lines of the tests that passed.
run_ctest() { # dir, ctest options...
  local dir=$1 status=0
  shift
  (cd "$dir" && ctest -j "$jobs" "$@") >>"$stage_log" 2>&1 || status=$?
  local summary total failed
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$stage_log" | tail -n 1 || true)
  total=$(echo "$summary" | sed -E 's/.* out of ([0-9]+).*/\1/')
  failed=$(echo "$summary" | sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/')
  if [ "$status" -ne 0 ] || [ -z "$summary" ]; then
    [ "$status" -ne 0 ] || status=1
    if [ -n "$summary" ]; then
      stage_counts="$((total - failed)) passed, $failed failed"
    fi
    fail "$status" "$(grep -vE '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed )' "$stage_log" | tail -n 300)"
  fi
  passed_total=$((passed_total + total))
  ok "$total passed, 0 failed"
}

# ---- set-up ----------------------------------------------------------------

begin "setup"
bash scripts/setup.sh run headless test || fail $? "(setup.sh said why, above)"
ok "every package is installed"

# ---- format ----------------------------------------------------------------

begin "format"
# The tracked sources; a copy of the tree without git has its files found instead.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
[ ${#files[@]} -gt 0 ] || fail 1 "no C++ sources found to check"
clang-format --dry-run --Werror "${files[@]}" >>"$stage_log" 2>&1 ||
  fail $? "$(head -n 100 "$stage_log"; echo "(clang-format -i on the files named above mends them)")"
ok "${#files[@]} files as .clang-format wants them"

# ---- optimised build -------------------------------------------------------

begin "optimised build"
{ configure build -DVIEWER_APP=ON -DVIEWER_TOOLS=ON -DVIEWER_TESTS=ON -DVIEWER_BENCH=ON \
  -DVIEWER_WERROR=ON && build build; } || fail $?
ok "build/ with -Werror"

begin "optimised tests"
run_ctest build --timeout 600

# ---- sanitizers ------------------------------------------------------------

begin "sanitizer build"
{ configure build-asan -DCMAKE_BUILD_TYPE=Debug -DVIEWER_SANITIZE=ON -DVIEWER_APP=ON \
  -DVIEWER_TOOLS=ON -DVIEWER_TESTS=ON -DVIEWER_WERROR=ON && build build-asan; } || fail $?
ok "build-asan/ with ASan, UBSan and -Werror"

begin "sanitizer tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
# The package tests build their own trees without sanitizers: once is enough.
run_ctest build-asan --timeout 900 -LE 'bench|package'
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

# ---- fuzzers ---------------------------------------------------------------

begin "fuzz build"
{ configure build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVIEWER_APP=OFF -DVIEWER_TOOLS=OFF -DVIEWER_TESTS=OFF -DVIEWER_FUZZ=ON -DVIEWER_WERROR=ON &&
  build build-fuzz; } || fail $?
ok "build-fuzz/ with clang, libFuzzer, ASan and UBSan"

begin "fuzzers"
run_ctest build-fuzz --timeout 600 -L fuzz

echo "All $stages_done stages passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
echo "$passed_total passed, 0 failed"
