#!/usr/bin/env bash
# How far the game runs today: boots the game's entry as the boot test does
# (the same ELF, headless, no disc, software renderer) and prints the frames,
# the cycles, the system calls, the misses with the unit each falls in, the
# guest threads at the end with what each waits for, what the SIF leaves open
# and the IOP modules the game asked for. Builds tarnvik (dev preset) first.
#   bash scripts/boot_report.sh [frames]      (at most 250 frames by default, as the boot test)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
frames=${1:-250}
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
# The threads as the kernel reports them at the end, each with its last call.
end_report=$(sed -n '/^\[ee\] halted: /,$p' "$log")
threads=$(grep -E '^\[thread\] [0-9]+ status ' <<<"$end_report" || true)
echo "threads at the end: $(grep -c . <<<"$threads" || true)"
while IFS= read -r t; do
  [[ "$t" =~ ^\[thread\]\ ([0-9]+)\ status\ ([0-9]+)\ prio\ (-?[0-9]+)\ wait\ (-?[0-9]+)/(-?[0-9]+)\ pc\ 0x([0-9A-F]{8})\ ra\ 0x([0-9A-F]{8})$ ]] || continue
  id=${BASH_REMATCH[1]} wait_type=${BASH_REMATCH[4]} wait_id=${BASH_REMATCH[5]} pc=${BASH_REMATCH[6]} ra=${BASH_REMATCH[7]}
  case "${BASH_REMATCH[2]}" in
    1) state="running" ;; 2) state="ready" ;; 8) state="suspended" ;; 16) state="dormant" ;;
    4 | 12)
      case "$wait_type" in
        1) state="sleeping" ;;
        2) state="waiting on semaphore $wait_id" ;;
        *) state="waiting" ;;
      esac
      [ "${BASH_REMATCH[2]}" = 12 ] && state="$state, suspended" ;;
    *) state="status ${BASH_REMATCH[2]}" ;;
  esac
  echo "  thread $id, $state, priority ${BASH_REMATCH[3]}"
  echo "    pc 0x$pc  $(unit_of "$pc")"
  echo "    ra 0x$ra  $(unit_of "$ra")"
  last=$(grep -E "^\[sys\] .* thread $id\$" "$log" | tail -n 1 | sed -E 's/^\[sys\] ([^ (]+)\(.* from (0x[0-9A-F]{8}) .*/\1 from \2/' || true)
  echo "    last system call: ${last:-none}"
  stack=$(grep -A1 -Fx "$t" <<<"$end_report" | sed -n 's/^\[thread\]   stack://p' | head -n 1)
  [ -z "$stack" ] || echo "    return addresses on its stack:$stack"
done <<<"$threads"
# Binds and calls still open, requests queued for guest servers, packets on
# their way to the EE.
open_sif=$(grep -E '^\[sif\] ' <<<"$end_report" | sed 's/^\[sif\] //' || true)
echo "SIF at the end:"
[ -z "$open_sif" ] || sed 's/^/  /' <<<"$open_sif"
timed_out=$(grep -cE '^\[sif\] bind to 0x[0-9A-F]{8} timed out$' "$log" || true)
unknown=$(grep -E '^\[sif\] call [0-9]+ to unknown server ' "$log" | sed 's/^\[sif\] //' | sort | uniq -c || true)
echo "  binds timed out: $timed_out"
[ -z "$unknown" ] || sed -E 's/^ *([0-9]+) (.*)$/  \2: \1 times/' <<<"$unknown"
modules=$(grep -E '^\[loadfile\] ' "$log" | grep -v '^\[loadfile\] method ' | sed 's/^\[loadfile\] //' || true)
reboots=$(grep -E '^\[sif\] IOP reboot requested with ' "$log" | sed 's/^\[sif\] //' || true)
echo "IOP modules requested: $(grep -c . <<<"$modules" || true)"
[ -z "$modules" ] || sed 's/^/  /' <<<"$modules"
[ -z "$reboots" ] || sort <<<"$reboots" | uniq -c | sed -E 's/^ *([0-9]+) (.*)$/  \2: \1 times/' 
