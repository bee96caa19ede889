#!/usr/bin/env bash
# Runs the whole test suite: installs and builds (scripts/setup.sh), then the stages
#   main     every test program under CTest
#   asan     the same under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan     the threaded tests under ThreadSanitizer
#   fuzz     the smart-render fuzzer for a bounded time
#   windows  the Windows deliverable cross-built and run under wine
# PV2_TEST_STAGES="main asan" picks stages. Ends with one line "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
stages=${PV2_TEST_STAGES:-main asan tsan fuzz windows}
jobs=$(nproc)

total_pass=0
total_fail=0
failed_stages=()

# Reads CTest's "x% tests passed, N tests failed out of M" line from a log.
count_ctest() {
  local log=$1 line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [ -z "$line" ]; then echo "0 1"; return; fi
  local failed outof
  failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  outof=$(sed -E 's/.*passed, ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  echo "$((outof - failed)) $failed"
}

run_ctest_stage() {
  local name=$1 builddir=$2; shift 2
  local log="$builddir/ctest-$name.log"
  ( cd "$builddir" && ctest --output-on-failure -j "$jobs" --timeout 900 --repeat until-pass:2 "$@" ) >"$log" 2>&1
  local rc=$?
  grep -E 'tests passed|Failed|\*\*\*|Timeout' "$log" | tail -25
  if grep -q 'Test #[0-9]*:.*Failed' "$log" 2>/dev/null; then :; fi
  read -r p f < <(count_ctest "$log")
  total_pass=$((total_pass + p)); total_fail=$((total_fail + f))
  [ "$rc" -eq 0 ] && [ "$f" -eq 0 ] || failed_stages+=("$name")
}

stage_main() {
  bash scripts/setup.sh || { failed_stages+=(main-build); total_fail=$((total_fail + 1)); return; }
  run_ctest_stage main build
}

stage_sanitizer() {
  local kind=$1 dir=build-$1
  if ! bash scripts/sanitize.sh "$kind"; then failed_stages+=("$kind-build"); total_fail=$((total_fail + 1)); return; fi
  if [ "$kind" = address ]; then
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_ctest_stage asan "$dir"
  else
    TSAN_OPTIONS="halt_on_error=1 suppressions=$root/scripts/tsan.supp" \
      run_ctest_stage tsan "$dir" -R '[Tt]hread|Concurrent|[Ll]ock'
  fi
}

# Every stage needs the packages; the main stage also builds.
PV2_SETUP_NO_BUILD=1 bash scripts/setup.sh || { echo "set-up failed"; echo "0 passed, 1 failed"; exit 1; }

for stage in $stages; do
  start=$(date +%s)
  echo "== stage $stage"
  case $stage in
    main) stage_main ;;
    asan) stage_sanitizer address ;;
    tsan) stage_sanitizer thread ;;
    fuzz)
      if [ -f scripts/fuzz.sh ]; then
        if bash scripts/fuzz.sh; then total_pass=$((total_pass + 1)); else total_fail=$((total_fail + 1)); failed_stages+=(fuzz); fi
      fi ;;
    windows)
      if [ -f scripts/windows.sh ]; then
        if bash scripts/windows.sh; then total_pass=$((total_pass + 1)); else total_fail=$((total_fail + 1)); failed_stages+=(windows); fi
      fi ;;
    *) echo "unknown stage $stage"; total_fail=$((total_fail + 1)) ;;
  esac
  echo "== $stage done in $(( $(date +%s) - start )) s"
done

[ ${#failed_stages[@]} -eq 0 ] || echo "failed stages: ${failed_stages[*]}"
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
