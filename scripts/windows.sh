#!/usr/bin/env bash
# The Windows deliverable, cross-built here and run under wine. Stages, each timed:
#   deps    toolchain, wine and the static Windows libraries (scripts/windows-deps.sh, cached)
#   wine    the wine prefix (made once with wineboot -i)
#   build   cross build of the plug-in, the simulated host and the tests
#   checks  the module's exports, imported DLLs and PIPL resource
#   tests   the test suite under wine (CTest, wine as the cross-compiling emulator)
#   frames  the demo scenes rendered under wine and by the Linux build of the Windows
#           variant, compared within one 8-bit step per channel
#
#   bash scripts/windows.sh          all stages
#   bash scripts/windows.sh build    deps, wine and build only: makes build-win/plugins/Pelvane2.aex
#   PV2_WIN_STAGES="checks frames"   picks stages (deps, wine and build must have run before)
#
# Folders (override with the variables): PV2_WIN_BUILD_DIR (build-win), PV2_LINUX_BUILD_DIR
# (build, the Linux build that scripts/setup.sh makes; only the two targets needed are built),
# WINEPREFIX (~/.cache/pelvane2-wine).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=${1:-all}
case $mode in all|build) ;; *) echo "usage: windows.sh [build]" >&2; exit 2 ;; esac

win_build=${PV2_WIN_BUILD_DIR:-$root/build-win}
linux_build=${PV2_LINUX_BUILD_DIR:-$root/build}
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/pelvane2-wine}
export WINEDEBUG=${WINEDEBUG:--all}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
jobs=$(nproc)
# wine's server is one process for all programs: more test processes than this only queue on it.
test_jobs=$(( jobs < 8 ? jobs : 8 ))

timings=()
failed=()
started_server=0

finish() {
  if [ "$started_server" = 1 ]; then "$wineserver" -k 2>/dev/null; fi
  echo "== windows stage timings:"
  local t
  for t in "${timings[@]}"; do echo "   $t"; done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "== windows: FAILED (${failed[*]})"
  else
    echo "== windows: all stages passed"
  fi
}
trap finish EXIT

# run_stage NAME FUNCTION: times one stage. The later stages need deps, wine and build: when
# one of those fails the script stops; the checks, tests and frames all run and report.
run_stage() {
  local name=$1 start=$SECONDS
  echo "== windows/$name"
  if "$2"; then
    timings+=("$(printf '%-7s %4d s' "$name" $((SECONDS - start)))")
  else
    timings+=("$(printf '%-7s %4d s  FAILED' "$name" $((SECONDS - start)))")
    failed+=("$name")
    case $name in deps|wine|build) exit 1 ;; esac
  fi
}

stage_deps() {
  deps=$(bash scripts/windows-deps.sh) || return 1
  [ -f "$deps/.complete" ] || { echo "windows-deps.sh gave no usable prefix" >&2; return 1; }
  echo "static libraries: $deps"
}

stage_wine() {
  [ -x "$wine" ] || { echo "$wine is missing" >&2; return 1; }
  # wine-run.sh makes the prefix (wineboot -i) on its first use.
  # The server and its services, started by wine-run.sh away from any output pipe, stay for
  # the whole stage: every program of the build and the tests reuses them.
  export PV2_WINE_LINGER=600
  bash scripts/wine-run.sh cmd /c exit 0 || { echo "wine cannot run a program" >&2; return 1; }
  started_server=1
  echo "wine prefix: $WINEPREFIX"
}

stage_build() {
  mkdir -p "$win_build"
  cmake -S . -B "$win_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DPV2_WIN_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DPV2_BUILD_BENCH=OFF >"$win_build/configure.log" 2>&1 ||
    { cat "$win_build/configure.log"; return 1; }
  grep '^-- Windows build:' "$win_build/configure.log" || true
  cmake --build "$win_build" -j "$jobs" || return 1
  ls -l "$win_build/plugins/Pelvane2.aex"
}

pvhost_exe() {  # the pvhost program in a build folder ($1), with the suffix $2
  local f
  for f in "$1/pvhost$2" "$1/bin/pvhost$2"; do
    [ -f "$f" ] && [ -x "$f" ] && { echo "$f"; return 0; }
  done
  find "$1" -maxdepth 2 -type f -name "pvhost$2" -perm -u+x | head -1
}

stage_checks() {
  local module=$win_build/plugins/Pelvane2.aex dump ok=0
  dump=$(x86_64-w64-mingw32-objdump -p "$module") || return 1
  local exports imports
  exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {s=1; next} s && NF == 0 {s=0} s {print $NF}' <<<"$dump" | sort | tr '\n' ' ')
  imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump" | sort -u | tr '\n' ' ')
  echo "exports: $exports"
  echo "imports: $imports"
  if [ "$exports" != "EffectMain PluginDataEntryFunction " ]; then
    echo "the module must export exactly EffectMain and PluginDataEntryFunction" >&2; ok=1
  fi
  local dll
  for dll in $imports; do
    if [ ! -f "$WINEPREFIX/drive_c/windows/system32/${dll,,}" ] && [ ! -f "$WINEPREFIX/drive_c/windows/system32/$dll" ]; then
      echo "imports $dll, which is not a system DLL" >&2; ok=1
    fi
  done
  # The resource section holds a PIPL resource (its bytes are checked by pv2_windows_tests).
  if ! python3 -c 'import sys; sys.exit("PIPL".encode("utf-16-le") not in open(sys.argv[1], "rb").read())' "$module"; then
    echo "no PIPL resource in the module" >&2; ok=1
  fi
  return $ok
}

# The macOS deliverable never runs on Windows: its fault sweeps and hostile-value runs stay in
# the Linux stages; under wine the Windows deliverable's run, with every other test.
skip_under_wine='FaultSweep\..*_Mac_|HostileValues\..*/Mac_'

stage_tests() {
  local log=$win_build/ctest-windows.log rc
  ( cd "$win_build" && ctest --output-on-failure -j "$test_jobs" --timeout 900 --repeat until-pass:2 \
      -E "$skip_under_wine" ) >"$log" 2>&1
  rc=$?
  grep -E 'tests passed|\(Failed\)|\(Timeout\)|\*\*\*' "$log" | tail -30
  [ $rc -eq 0 ]
}

# Frames to compare: each demo scene at its first frame and half-way, 8-bit and float.
render_all() {  # $1 label, $2 output folder, then the command that renders (scene, frame, bpc, out appended)
  local label=$1 out=$2; shift 2
  local scene name frames mid bpc rc=0
  mkdir -p "$out"
  for scene in examples/*.json; do
    name=$(basename "$scene" .json)
    frames=$(python3 -c 'import json,sys,math; c=json.load(open(sys.argv[1]))["composition"]; print(max(1, math.ceil(c["duration"]*c["fps"]-1e-9)))' "$scene")
    mid=$((frames / 2))
    for frame in 0 $mid; do
      for bpc in 8 32; do
        "$@" "$scene" --frame "$frame" --bpc "$bpc" -o "$out/${name}_f${frame}_${bpc}.png" >/dev/null ||
          { echo "$label render of $scene frame $frame at $bpc bpc failed" >&2; rc=1; }
      done
    done
  done
  return $rc
}

stage_frames() {
  if [ ! -f "$linux_build/CMakeCache.txt" ]; then
    cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || return 1
  fi
  cmake --build "$linux_build" -j "$jobs" --target pvhost Pelvane2Win >/dev/null || return 1
  local linux_host win_host
  linux_host=$(pvhost_exe "$linux_build" "")
  win_host=$(pvhost_exe "$win_build" ".exe")
  [ -n "$linux_host" ] && [ -n "$win_host" ] || { echo "pvhost not found in $linux_build or $win_build" >&2; return 1; }
  local frames=$win_build/frames
  rm -rf "$frames"
  render_all linux "$frames/linux" "$linux_host" render --plugin "$linux_build/plugins/Pelvane2Win.so" || return 1
  render_all wine "$frames/wine" bash scripts/wine-run.sh "$win_host" render --plugin "$win_build/plugins/Pelvane2.aex" || return 1
  python3 scripts/compare_frames.py "$frames/linux" "$frames/wine" --tolerance 1
}

stages=${PV2_WIN_STAGES:-deps wine build checks tests frames}
[ "$mode" = build ] && stages="deps wine build"
for stage in $stages; do
  run_stage "$stage" "stage_$stage"
done
[ ${#failed[@]} -eq 0 ]
