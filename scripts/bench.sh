#!/usr/bin/env bash
# Builds in Release and runs the benchmark (extra arguments go to Google Benchmark,
# e.g. --benchmark_format=json or --benchmark_filter=FillPass).
set -euo pipefail
cd "$(dirname "$0")/.."
PV2_SETUP_NO_BUILD=1 bash scripts/setup.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DPV2_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target pv2_bench
exec build-release/bench/pv2_bench "$@"
