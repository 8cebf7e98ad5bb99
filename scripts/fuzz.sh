#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (everything under ASan and UBSan)
# and runs each for a bounded time, FUZZ_SECONDS each (60 unless set).
# The corpora grow in build/fuzz/corpus/; a failing input is kept as
# build/fuzz/crash-* (or leak-*, timeout-*) and its target's name is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang-14 libclang-rt-14-dev
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs" --target state_fuzz events_fuzz

run() {
  local target=$1
  shift
  local corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "fuzzing $target for ${seconds} s"
  if ! build/fuzz/tests/fuzz/"$target" "$corpus" "$@" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=4096 -artifact_prefix=build/fuzz/ -print_final_stats=1 >build/fuzz/"$target".log 2>&1; then
    tail -n 60 build/fuzz/"$target".log
    echo "$target: FAILED (reproducer above, log in build/fuzz/$target.log)"
    return 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' build/fuzz/"$target".log || true
}

status=0
run state_fuzz tests/fuzz/seeds/state -dict=tests/fuzz/state.dict || status=1
run events_fuzz -max_len=4096 || status=1
exit $status
