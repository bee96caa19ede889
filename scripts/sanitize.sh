#!/usr/bin/env bash
# Builds the project with sanitizers into build-address or build-thread (clang).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?usage: sanitize.sh address|thread}
cmake -S . -B "build-$kind" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPV2_SANITIZE="$kind" -DPV2_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "build-$kind" -j "$(nproc)"
