#!/usr/bin/env bash
# Twin and bound coverage of the units, for developers (not part of .ci/run):
# builds the coverage preset, runs the whole suite with every test process
# writing its sites' record, and reports per unit and per kind; the last line
# is the summary. --list also names each site left. --units FIRST-LAST builds
# and runs only the test folders of those units (tests/generated/<base>) and
# reports only them: a quicker look while mending one unit's fixtures.
#   bash scripts/coverage.sh [--list] [--units FIRST-LAST]
# JOBS sets the build's and CTest's parallelism (6).
set -euo pipefail
cd "$(dirname "$0")/.."

list=()
units=
while [ $# -gt 0 ]; do
  case "$1" in
    --list) list=(--list) ;;
    --units)
      units=${2:-}
      if ! [[ "$units" =~ ^0x[0-9A-Fa-f]+-0x[0-9A-Fa-f]+$ ]]; then
        echo "coverage.sh: --units takes FIRST-LAST, as 0x3BC000-0x3C3FFF" >&2
        exit 2
      fi
      shift
      ;;
    -h | --help)
      sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "coverage.sh: unknown argument '$1' (--list, --units FIRST-LAST)" >&2
      exit 2
      ;;
  esac
  shift
done

jobs=${JOBS:-6}
build=build/coverage
out=$build/twin
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
mkdir -p "$build"
start=$SECONDS

# The folders of the units asked for (all when none are).
targets=()
dirs=("$build")
if [ -n "$units" ]; then
  lo=$((${units%-*})) hi=$((${units#*-}))
  targets=(tarnvik_twin_sites)
  dirs=()
  for d in tests/generated/00[0-9a-f]*; do
    base=$((0x${d##*/}))
    if [ "$base" -ge $((lo & ~0x3FFF)) ] && [ "$base" -le "$hi" ]; then
      targets+=("$d/all")
      dirs+=("$build/$d")
    fi
  done
  if [ ${#dirs[@]} = 0 ]; then
    echo "coverage.sh: no unit's tests in $units" >&2
    exit 2
  fi
fi

echo "coverage: configuring and building $build (log $build/coverage-build.log)" >&2
if ! { cmake --preset coverage && cmake --build "$build" -j"$jobs" ${targets[@]:+--target "${targets[@]}"}; } \
  > "$build/coverage-build.log" 2>&1; then
  tail -n 30 "$build/coverage-build.log" >&2
  echo "coverage: the build failed" >&2
  exit 1
fi

rm -rf "$out"
mkdir -p "$out/runs"
echo "coverage: running the suite (log $out/ctest.log)" >&2
for dir in "${dirs[@]}"; do
  if ! TARNVIK_COVERAGE_DIR="$PWD/$out/runs" ctest --test-dir "$dir" -j"$jobs" >> "$out/ctest.log" 2>&1; then
    grep -E "tests passed|tests failed" "$out/ctest.log" >&2 || true
    echo "coverage: some tests failed; their processes' records count as far as they got" >&2
  fi
done

"$build/tests/generated/tarnvik_twin_sites" > "$out/sites.tsv"
echo "coverage: built and ran in $((SECONDS - start)) s" >&2
python3 scripts/twin_merge.py --sites "$out/sites.tsv" --source . ${units:+--units "$units"} "${list[@]}" "$out/runs"
