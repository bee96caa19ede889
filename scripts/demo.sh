#!/usr/bin/env bash
# Installs what is missing and builds (scripts/setup.sh), then renders the demo scene
# examples/demo.json to out/demo.png through the simulated host.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
mkdir -p out
[ -x build/pvhost ] || { echo "pvhost was not built (see the build output above)" >&2; exit 1; }
./build/pvhost render examples/demo.json -o out/demo.png --time 0
echo "Demo frame written to $(pwd)/out/demo.png"
