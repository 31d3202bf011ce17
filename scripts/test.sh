#!/usr/bin/env bash
# Configures, builds (through ccache) and runs every test. Benchmarks are built, not run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
preset=${PRESET:-dev}
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" --output-on-failure -j"$(nproc)"
