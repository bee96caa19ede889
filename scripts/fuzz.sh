#!/usr/bin/env bash
# Builds the smart-render fuzzer with clang (AddressSanitizer + libFuzzer coverage on the
# plug-in and the host) into build-fuzz/ and runs it for a bounded time on the seed corpus.
# Prints the number of executions; exits non-zero when the fuzzer found a crash.
#   PV2_FUZZ_SECONDS     run time (default 60)
#   PV2_FUZZ_BUILD_DIR   build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${PV2_FUZZ_SECONDS:-60}
dir=${PV2_FUZZ_BUILD_DIR:-build-fuzz}

# Until the top-level CMakeLists includes cmake/Fuzz.cmake, bring it in at project().
extra=()
grep -q 'cmake/Fuzz.cmake' CMakeLists.txt || extra=(-DCMAKE_PROJECT_INCLUDE="$(pwd)/cmake/Fuzz.cmake")
cmake -S . -B "$dir" "${extra[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPV2_SANITIZE=address -DPV2_BUILD_FUZZ=ON \
  -DPV2_BUILD_TESTS=OFF -DPV2_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$dir" -j "${PV2_JOBS:-$(nproc)}" --target pv2_fuzz

# The corpus in the repository stays as it is; new inputs go to a scratch copy.
work="$dir/corpus"
rm -rf "$work" "$dir/findings"
mkdir -p "$work" "$dir/findings"
cp tests/fuzz/corpus/* "$work"/

log="$dir/fuzz.log"
set +e
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$dir/pv2_fuzz" -max_total_time="$seconds" -timeout=300 -rss_limit_mb=6144 -print_final_stats=1 \
  -artifact_prefix="$dir/findings/" "$work" >"$log" 2>&1
rc=$?
set -e
runs=$(grep -E '^stat::number_of_executed_units:' "$log" | awk '{print $2}' | tail -1)
[ -n "$runs" ] || runs=$(grep -oE 'Done [0-9]+ runs' "$log" | awk '{print $2}' | tail -1)
echo "fuzz: ${runs:-0} executions in ${seconds} s"
if [ "$rc" -ne 0 ]; then
  grep -E 'ERROR|SUMMARY|still holds|not numbers|Test unit written' "$log" | head -20
  echo "fuzz: finding (exit $rc), see $log and $dir/findings/"
  exit 1
fi
