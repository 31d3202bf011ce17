#!/usr/bin/env bash
# Installs, builds the release preset and starts tarnvik with the given arguments.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cd "$top"
export CCACHE_BASEDIR="$top"
cmake --preset release
cmake --build --preset release --target tarnvik
exec "$top/build/release/tarnvik" "$@"
