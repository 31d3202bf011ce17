#!/usr/bin/env bash
# Long libFuzzer runs of the fuzz targets (preset fuzz: clang, ASan, UBSan).
#   scripts/fuzz.sh [--merge] [target...]      every target when none is named
# Each run starts from the target's kept corpus, fuzz/corpus/<target>/, and
# its seeds. With --merge, what a run found is folded back into the kept
# corpus: that corpus and the run's new inputs are minimised together with
# -merge=1 into a fresh folder, which then replaces fuzz/corpus/<target>/
# (commit it). FUZZ_RUNS (10000000) and FUZZ_SECONDS (28800) bound each run,
# whichever comes first; FUZZ_JOBS (3) run at once. New inputs land in
# build/fuzz/corpus/, crashes in build/fuzz/crashes/, each run's log in
# build/fuzz/logs/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
merge=0
if [ "${1:-}" = "--merge" ]; then
  merge=1
  shift
fi
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
out="$top/build/fuzz"
mkdir -p "$out/corpus" "$out/crashes" "$out/logs"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(elf disc state state_section memcard memcard_load patches irx ipu demux feed picture); fi
runs=${FUZZ_RUNS:-10000000}
seconds=${FUZZ_SECONDS:-28800}
jobs=${FUZZ_JOBS:-3}

# Inputs larger than the target's limit in fuzz/max_len.txt are cut.
max_len() {
  awk -v t="$1" '$1 == t { n = $2 } $1 == "default" { d = $2 } END { print (n != "" ? n : d) }' \
    "$top/fuzz/max_len.txt"
}

run_one() {
  local t=$1 bin="$out/fuzz/fuzz_$1" corpus="$out/corpus/$1" kept="$top/fuzz/corpus/$1"
  mkdir -p "$corpus" "$kept" "$out/crashes/$t"
  if [ -z "$(ls -A "$corpus")" ]; then TARNVIK_FUZZ_SEEDS="$corpus" "$bin" >/dev/null; fi
  # New inputs go to the first folder; the kept corpus is read, not written.
  # The parsers' own messages are closed off (close_fd_mask=2); libFuzzer
  # keeps its report and every crashing input.
  "$bin" -runs="$runs" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=4096 \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$out/crashes/$t/" "$corpus" "$kept" \
    >"$out/logs/$t.log" 2>&1 || true
  local last
  last=$(grep -E '^#[0-9]+' "$out/logs/$t.log" | tail -1 || true)
  echo "$t: $last"
  ls "$out/crashes/$t" | sed "s|^|$t crash: |" || true
  if [ "$merge" = 1 ]; then
    local fresh="$out/corpus/$t.merged"
    rm -rf "$fresh"
    mkdir -p "$fresh"
    if "$bin" -merge=1 -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=4096 -close_fd_mask=2 \
      "$fresh" "$kept" "$corpus" >"$out/logs/$t.merge.log" 2>&1; then
      rm -rf "$kept"
      mv "$fresh" "$kept"
      echo "$t: kept corpus $(ls "$kept" | wc -l) inputs, $(du -sb "$kept" | cut -f1) bytes"
    else
      echo "$t: merge failed, kept corpus unchanged (see $out/logs/$t.merge.log)"
    fi
  fi
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
