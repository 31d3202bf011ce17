#!/usr/bin/env bash
# Configures, builds (through ccache) and runs every test. Benchmarks are built, not run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
# Tests that start SDL name their drivers; anything else they start runs
# without a display or a sound server.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
preset=${PRESET:-dev}
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" --output-on-failure -j"$(nproc)"
