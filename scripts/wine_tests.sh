#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, inside the display that
# scripts/test.sh gives it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# A prefix of its own; one Wine server for the whole run keeps each test's
# start cheap.
export WINEPREFIX="$top/build/windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine="$(command -v /usr/lib/wine/wine64 || command -v wine64 || command -v wine)"
server="$(command -v /usr/lib/wine/wineserver64 || command -v wineserver)"
# The persistent server first: wineboot would leave one of its own running,
# and a second start then fails.
mkdir -p "$WINEPREFIX"
"$server" -k >/dev/null 2>&1 || true
"$server" -p
trap '"$server" -k || true' EXIT
"$wine" wineboot --init </dev/null >/dev/null 2>&1
# SDL2.dll and webgpu_wrapper.dll are found beside nothing else: through WINEPATH.
export WINEPATH="Z:${TARNVIK_DEPS:-$HOME/.cache/tarnvik}/win64/bin"
# Tests that cannot run under Wine, each with its reason.
skip=""
while IFS=$'\t' read -r pattern reason; do
  case "$pattern" in ''|'#'*) continue ;; esac
  echo "not run under Wine: $pattern ($reason)"
  skip="${skip:+$skip|}$pattern"
done < tests/wine_skips.tsv
# Wine's desktop is opened first by a program whose output goes nowhere: a
# desktop process started by a test would hold that test's output pipe open,
# and CTest would wait on it until the timeout.
"$wine" build/windows/tests/desktop_keeper.exe </dev/null >/dev/null 2>&1 &
"$wine" build/windows/tests/desktop_keeper.exe up </dev/null >/dev/null 2>&1
# Under Wine on a loaded machine a test process now and then ends at once,
# before the test prints anything: a failed test runs once more, alone, and
# only one that fails twice fails the run.
# The same can hit a test program while CTest lists its tests, and then
# the whole run stops: listing first, up to three times, lists again only
# the programs whose list is still missing.
for try in 1 2 3; do
  ctest --preset windows -N >/dev/null 2>&1 && break
  echo "under Wine: listing the tests failed (try $try), once more"
done
failed=build/windows/Testing/Temporary/LastTestsFailed.log
rm -f "$failed"
if ! ctest --preset windows --output-on-failure -j"$(nproc)" ${skip:+-E "$skip"}; then
  # None listed: ctest itself failed. Many: that is no accident.
  [ -s "$failed" ] && [ "$(wc -l < "$failed")" -le 20 ] || exit 1
  # By name: a test's number is only that run's.
  again=$(sed -e 's/^[0-9]*://' -e 's/[][\\.^$*+?(){}|]/\\&/g' "$failed" | paste -sd'|')
  echo "under Wine: the failed tests once more, one at a time"
  ctest --preset windows --output-on-failure -R "^($again)\$"
fi
