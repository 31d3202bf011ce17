#!/usr/bin/env bash
# How far the game runs today: boots the game's entry as the boot test does
# (the same ELF, headless, no disc, software renderer) and prints the frames,
# the cycles, the system calls, the misses with the unit each falls in and
# the IOP modules the game asked for. Builds tarnvik (dev preset) first.
#   bash scripts/boot_report.sh [frames]      (at most 10 frames by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
frames=${1:-10}
case "$frames" in '' | *[!0-9]*) echo "usage: bash scripts/boot_report.sh [frames]" >&2; exit 2 ;; esac

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tarnvik-boot-report.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
build="$top/build/dev"
if ! { [ -f "$build/build.ninja" ] || cmake --preset dev >"$tmp/build.log" 2>&1; } ||
   ! cmake --build --preset dev --target tarnvik write_boot_elf >>"$tmp/build.log" 2>&1; then
  cat "$tmp/build.log" >&2
  echo "boot report: the build failed" >&2
  exit 1
fi

"$build/tests/game/write_boot_elf" "$tmp/boot.elf"
# The run sees no PS2_ setting of the caller's but the renderer.
unset_ps2=()
while IFS= read -r v; do unset_ps2+=(-u "$v"); done < <(compgen -e | grep '^PS2_' || true)
code=0
(cd "$tmp" && env "${unset_ps2[@]}" PS2_GS=software "$build/tarnvik" boot.elf --frames "$frames" \
   --trace-syscalls --misses misses.txt >run.out 2>run.err) || code=$?
log="$tmp/run.err"
stopped=$(grep '^\[ee\] stopped after ' "$log" | tail -n 1 || true)
if [ -z "$stopped" ]; then
  tail -n 20 "$log" >&2
  echo "boot report: tarnvik ended with code $code before its end-of-run line" >&2
  exit 1
fi

units="$top/generated/units"
# "unit 003f0000 (not written yet), call target" for an address in hex.
unit_of() {
  local addr=$((16#$1)) base status kind line
  base=$(printf '%08x' $((addr & ~0x3FFF)))
  if [ ! -f "$units/$base/e_$base.h" ]; then
    echo "outside the translated units"
    return
  fi
  if grep -q "^TU_UNIT_UNWRITTEN($base)" "$units/common/unwritten_units.cpp"; then
    status="not written yet"
  else
    status="has written routines"
  fi
  line=$(grep -i "{0x$(printf '%X' "$addr"), [SP], " "$units/$base/e_$base.h" | head -n 1 || true)
  case "$line" in
    *", CALL}"*) kind="a call target" ;;
    *", RET}"*) kind="a return point" ;;
    *", LOOP}"*) kind="a loop head" ;;
    *", JUMP}"*) kind="a jump target" ;;
    *", SYS}"*) kind="the return of a system call" ;;
    "") kind="no entry of its unit" ;;
    *) kind="an entry" ;;
  esac
  echo "unit $base ($status), $kind"
}

reason=${stopped#*cycles: }
echo "Boot of the game's entry 0x3572A0 (no disc, headless, software renderer), at most $frames frames"
echo "exit code: $code"
echo "stop:      $reason"
echo "frames:    $(sed -E 's/^\[ee\] stopped after ([0-9]+) frames.*/\1/' <<<"$stopped")"
echo "cycles:    $(sed -E 's/^.* frames, ([0-9]+) cycles: .*/\1/' <<<"$stopped")"
calls=$(sed -nE 's/^\[sys\] ([^ (]+)\(0x[0-9A-F]{2}\) ([0-9A-F]{8} ){4}from 0x[0-9A-F]{8} thread -?[0-9]+$/\1/p' "$log")
echo "system calls: $(grep -c . <<<"$calls" || true), by name in the order of their first call:"
[ -z "$calls" ] || awk '!($0 in n) { order[++k] = $0 } { n[$0]++ }
  END { for (i = 1; i <= k; ++i) printf "  %6d  %s\n", n[order[i]], order[i] }' <<<"$calls"
misses=$(cat "$tmp/misses.txt" 2>/dev/null || true)
echo "misses: $(grep -c . <<<"$misses" || true)"
for m in $misses; do printf '  0x%08X  %s\n' $((16#$m)) "$(unit_of "$m")"; done
if [[ "$reason" =~ ^missing\ code\ at\ 0x([0-9A-F]{8})\ \(ra\ 0x([0-9A-F]{8})\)$ ]]; then
  echo "  called from 0x${BASH_REMATCH[2]}, $(unit_of "${BASH_REMATCH[2]}")"
fi
modules=$(grep -E '^\[loadfile\] ' "$log" | grep -v '^\[loadfile\] method ' | sed 's/^\[loadfile\] //' || true)
reboots=$(grep -E '^\[sif\] IOP reboot requested with ' "$log" | sed 's/^\[sif\] //' || true)
echo "IOP modules requested: $(grep -c . <<<"$modules" || true)"
[ -z "$modules" ] || sed 's/^/  /' <<<"$modules"
[ -z "$reboots" ] || sed 's/^/  /' <<<"$reboots"
