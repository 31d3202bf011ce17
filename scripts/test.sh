#!/usr/bin/env bash
# Configures, builds (through ccache) and runs every test. Benchmarks are built, not run.
# Then the same for the Windows build, cross-compiled, its tests run under Wine
# (TARNVIK_WINDOWS=0 leaves it out).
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

if [ "${TARNVIK_WINDOWS:-1}" != 0 ]; then
  cmake --preset windows
  cmake --build --preset windows
  # Wine reaches Vulkan (winevulkan, then the system's loader and the private
  # lavapipe driver) only through its X11 driver, and only when its server and
  # prefix start with the display: the whole Wine run goes inside one Xvfb.
  xvfb-run -a -s "-screen 0 1280x800x24" bash scripts/wine_tests.sh
fi
