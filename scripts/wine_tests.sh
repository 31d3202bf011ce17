#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, inside the display that
# scripts/test.sh gives it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# Debian's 64-bit Wine has no preloader, so the kernel places the loader's
# heap at random in the 1 GiB past the loader (0x7d005000 on), and about one
# Wine process in 8,000 finds its first 132 KiB of heap on the page Wine must
# map at 0x7ffe0000, the shared user data: it ends at once with exit code 1
# ("failed to map the shared user data", silent under WINEDEBUG=-all), a
# minimal MinGW program as much as a test. Without address randomisation,
# which every process below inherits, the heap starts right past the loader.
norandom() { [ $((0x$(cat /proc/self/personality) & 0x0040000)) != 0 ]; }
if ! norandom && [ -z "${TARNVIK_WINE_REEXEC:-}" ] && setarch -R true 2>/dev/null; then
  TARNVIK_WINE_REEXEC=1 exec setarch -R bash "$top/scripts/wine_tests.sh" "$@"
fi
# A prefix of its own; one Wine server for the whole run keeps each test's
# start cheap.
export WINEPREFIX="$top/build/windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine="$(command -v /usr/lib/wine/wine64 || command -v wine64 || command -v wine)"
server="$(command -v /usr/lib/wine/wineserver64 || command -v wineserver)"
# The persistent server first: wineboot would leave one of its own running,
# and a second start then fails.
prefix() {
  mkdir -p "$WINEPREFIX"
  "$server" -k >/dev/null 2>&1 || true
  "$server" -w
  "$server" -p
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
}
trap '"$server" -k || true' EXIT
# The same death in one of the processes wineboot starts while it makes the
# prefix leaves the prefix broken for good: every later Wine process, the
# next wineboot too, ends with exit code 53 (kernel32.dll not found). Such a
# prefix is made anew, once.
if ! prefix; then
  echo "under Wine: $WINEPREFIX could not be set up, made anew"
  "$server" -k >/dev/null 2>&1 || true
  "$server" -w
  rm -rf "$WINEPREFIX"
  prefix || { echo "under Wine: wineboot failed in a new prefix too"; exit 1; }
fi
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
# Only where randomisation stays on (setarch refused): the death above can
# hit a test, which then runs once more, alone, and fails the run only if it
# fails twice; and it can hit a program while CTest lists its tests, which
# stops the whole run, so listing goes first, up to three times (each try
# lists again only the programs whose list is still missing).
if ! norandom; then
  echo "under Wine: address randomisation stays on, so a failed test runs once more"
  for try in 1 2 3; do
    ctest --preset windows -N >/dev/null 2>&1 && break
    echo "under Wine: listing the tests failed (try $try), once more"
  done
fi
failed=build/windows/Testing/Temporary/LastTestsFailed.log
rm -f "$failed"
if ! ctest --preset windows --output-on-failure -j"$(nproc)" ${skip:+-E "$skip"}; then
  norandom && exit 1
  # None listed: ctest itself failed. Many: that is no accident.
  [ -s "$failed" ] && [ "$(wc -l < "$failed")" -le 20 ] || exit 1
  # By name: a test's number is only that run's.
  again=$(sed -e 's/^[0-9]*://' -e 's/[][\\.^$*+?(){}|]/\\&/g' "$failed" | paste -sd'|')
  echo "under Wine: the failed tests once more, one at a time"
  ctest --preset windows --output-on-failure -R "^($again)\$"
fi
