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
  # A prefix of its own; one Wine server for the whole run keeps each test's
  # start cheap.
  export WINEPREFIX="$top/build/windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine="$(command -v /usr/lib/wine/wine64 || command -v wine64 || command -v wine)"
  server="$(command -v /usr/lib/wine/wineserver64 || command -v wineserver)"
  # The persistent server first: wineboot would leave one of its own running,
  # and a second start then fails.
  "$server" -k >/dev/null 2>&1 || true
  "$server" -p
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  trap '"$server" -k || true' EXIT
  # SDL2.dll and webgpu_wrapper.dll are found beside nothing else: through WINEPATH.
  export WINEPATH="Z:${TARNVIK_DEPS:-$HOME/.cache/tarnvik}/win64/bin"
  # Tests that cannot run under Wine, each with its reason.
  skip=""
  while IFS=$'\t' read -r pattern reason; do
    case "$pattern" in ''|'#'*) continue ;; esac
    echo "not run under Wine: $pattern ($reason)"
    skip="${skip:+$skip|}$pattern"
  done < tests/wine_skips.tsv
  # Wine reaches Vulkan (winevulkan, then the system's loader and the private
  # lavapipe driver) only through its X11 driver, so even the GPU tests that
  # open no window need a display: one Xvfb for the whole run.
  # Inside it, Wine's desktop is opened first by a program whose output goes
  # nowhere: a desktop process started by a test would hold that test's
  # output pipe open, and CTest would wait on it until the timeout.
  xvfb-run -a -s "-screen 0 1280x800x24" sh -c '"$0" "$1" </dev/null >/dev/null 2>&1 &
    "$0" "$1" up </dev/null >/dev/null 2>&1
    shift
    exec ctest "$@"' "$wine" build/windows/tests/desktop_keeper.exe \
    --preset windows --output-on-failure -j"$(nproc)" ${skip:+-E "$skip"}
fi
