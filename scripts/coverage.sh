#!/usr/bin/env bash
# Twin and bound coverage of the units, for developers (not part of .ci/run):
# builds the coverage preset, runs the whole suite with every test process
# writing its sites' record, and reports per unit and per kind; the last line
# is the summary. --list also names each site left.
#   bash scripts/coverage.sh [--list]
# JOBS sets the build's and CTest's parallelism (6).
set -euo pipefail
cd "$(dirname "$0")/.."

list=()
for arg in "$@"; do
  case "$arg" in
    --list) list=(--list) ;;
    -h | --help)
      sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "coverage.sh: unknown argument '$arg' (only --list)" >&2
      exit 2
      ;;
  esac
done

jobs=${JOBS:-6}
build=build/coverage
out=$build/twin
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
mkdir -p "$build"
start=$SECONDS

echo "coverage: configuring and building $build (log $build/coverage-build.log)" >&2
if ! { cmake --preset coverage && cmake --build "$build" -j"$jobs"; } > "$build/coverage-build.log" 2>&1; then
  tail -n 30 "$build/coverage-build.log" >&2
  echo "coverage: the build failed" >&2
  exit 1
fi

rm -rf "$out"
mkdir -p "$out/runs"
echo "coverage: running the suite (log $out/ctest.log)" >&2
if ! TARNVIK_COVERAGE_DIR="$PWD/$out/runs" ctest --test-dir "$build" -j"$jobs" > "$out/ctest.log" 2>&1; then
  grep -E "tests passed|tests failed" "$out/ctest.log" >&2 || true
  echo "coverage: some tests failed; their processes' records count as far as they got" >&2
fi

"$build/tests/generated/tarnvik_twin_sites" > "$out/sites.tsv"
echo "coverage: built and ran in $((SECONDS - start)) s" >&2
python3 scripts/twin_merge.py --sites "$out/sites.tsv" --source . "${list[@]}" "$out/runs"
