#!/usr/bin/env bash
# The thread-race tests under ThreadSanitizer: the CLAP, VST3 and LV2 stress tests
# through the plug-in's entry points and the in-process concurrency test.
# Builds only those test programs (and what they link) in build/tsan;
# the first report stops the run and fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/tsan

scripts/install-deps.sh
cmake --preset tsan -DVELTRANO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset tsan -j"$(nproc)" --target clap_host_tests vst3_host_tests lv2_host_tests core_tests

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# GCC 12's ThreadSanitizer cannot map its shadow memory with more than 28
# bits of address randomisation (newer kernels default to 32); without
# randomisation it runs the same.
run=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
# A few rounds each: every round races the threads anew.
rounds=5
"${run[@]}" $build/tests/clap_host_tests --gtest_filter='ClapRace.*' --gtest_repeat=$rounds --gtest_brief=1
"${run[@]}" $build/tests/vst3_host_tests --gtest_filter='Vst3Race.*' --gtest_repeat=$rounds --gtest_brief=1
"${run[@]}" $build/tests/lv2_host_tests --gtest_filter='Lv2Race.*' --gtest_repeat=$rounds --gtest_brief=1
"${run[@]}" $build/plugins/veltrano-comp/tests/core_tests --gtest_filter='ConcurrencyTest.*' --gtest_repeat=$rounds --gtest_brief=1
echo "ThreadSanitizer: no reports"
