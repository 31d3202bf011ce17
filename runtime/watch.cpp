/*
 * Prints debug lines to standard error about guest memory traffic: stores into a chosen range and
 * reads from the pad area. watch_init fills the shared watch state from the environment; the
 * inline tests in the header consult it, and watch_write, watch_span and pad_read_trace do the
 * printing, with the live pc in each line.
 */
#include "runtime/watch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"

namespace ps2 {

WatchState watch;

}  // namespace ps2

namespace {

constexpr u64 kTraceFirstFrame = 630;
constexpr u64 kTraceLastFrame = 1080;
constexpr u32 kTraceLinesPerFrame = 24;

// A little-endian word of an array; bytes past its end read as zero.
u32 word_clipped(const u8* base, u32 size, u32 off) {
  u8 b[4] = {};
  // The first test catches wrap-around: at off 0xFFFFFFFE, i = 2 gives 0, which would otherwise
  // read the start of the array.
  for (u32 i = 0; i < 4; ++i)
    if (off + i >= off && off + i < size) b[i] = base[off + i];
  u32 v;
  std::memcpy(&v, b, 4);
  return v;
}

u32 ram_word(u32 off) { return word_clipped(ps2::ee_ram, ps2::kEeRamSize, off); }

// The traced bytes, read without the trace test of the fast loads. A masked
// address inside RAM reads RAM, bytes past its end as 0; any other goes to
// the slow handler, which folds it.
u8 traced_byte(u32 base, u32 i) {
  if (base < ps2::kEeRamSize) return base + i < ps2::kEeRamSize ? ps2::ee_ram[base + i] : 0;
  return ee_load8_slow(base + i);
}

u32 ra_low() { return static_cast<u32>(ps2::live_context.gpr[31].lo); }

}  // namespace

void watch_init() {
  ps2::WatchState& w = ps2::watch;
  w.pad_trace = std::getenv("PS2_TRACE_PAD") != nullptr ? 1 : 0;
  const char* text = std::getenv("PS2_WATCH");
  if (text == nullptr) return;
  unsigned start = 0;
  unsigned length = 0;
  if (std::sscanf(text, "%x,%x", &start, &length) != 2 || length == 0) return;
  // Folded to a 32 MB offset: "80100000,40" watches 0x100000 up to but not including 0x100040.
  w.lower = static_cast<u32>(start) & 0x1FFFFFFu;
  w.upper = w.lower + static_cast<u32>(length);
  w.enabled = 1;
  std::fprintf(stderr, "[watch] writes to 0x%08X..0x%08X will print\n", w.lower, w.upper);
}

// Prints the old value from memory as it stands at the call, so it has to run before the store;
// outside RAM and scratchpad the old value shows as 0.
void watch_write(u32 addr, u32 value, const char* tag) {
  u32 old = 0;
  if (addr < ps2::kEeRamSize)
    old = ram_word(addr);
  else if ((addr & 0xFFFFC000u) == 0x70000000u)
    old = word_clipped(ps2::ee_scratchpad, ps2::kScratchpadSize, addr & 0x3FFFu);
  std::fprintf(stderr, "[watch] write %08X = %08X (was %08X) via %s, pc 0x%08X ra 0x%08X\n", addr, value,
               old, tag, ps2::live_context.pc, ra_low());
}

void watch_span(u32 addr, u32 length, const char* tag) {
  const ps2::WatchState& w = ps2::watch;
  if (!w.enabled) return;
  const u32 start = addr & 0x1FFFFFFu;
  const u32 end = start + length;
  // Rounded down to a word: 2 bytes at 0x100003 cover the words at 0x100000 and 0x100004.
  const u32 first = addr & 0x1FFFFFCu;
  if (end <= w.lower || start >= w.upper || first >= end) return;
  // 64-bit so a block ending near 4 GiB cannot wrap the loop.
  for (u64 off = first; off < end; off += 4) {
    // Words that lie only partly in the watched range are passed over.
    if (off >= w.lower && off + 4 <= w.upper) {
      const u32 o = static_cast<u32>(off);
      std::fprintf(stderr, "[watch] span from %08X: word %08X = %08X via %s, pc 0x%08X\n", addr, o,
                   ram_word(o), tag, ps2::live_context.pc);
    }
  }
}

void pad_read_trace(u32 addr, u32 size) {
  ps2::WatchState& w = ps2::watch;
  const u64 f = ps2::current_frame();
  if (f < kTraceFirstFrame || f > kTraceLastFrame) return;
  // The count restarts with each new frame, and calls past the 24th in one frame print nothing.
  if (f == w.pad_trace_frame) {
    const u32 n = w.pad_trace_count++;
    if (n >= kTraceLinesPerFrame) return;
  } else {
    w.pad_trace_frame = f;
    w.pad_trace_count = 1;
  }
  std::fprintf(stderr, "[ee-pad-read] f %llu addr %08X bytes %u pc %08X ra %08X data",
               static_cast<unsigned long long>(f), addr, size, ps2::live_context.pc, ra_low());
  const u32 base = addr & 0x1FFFFFFFu;
  for (u32 i = 0; i < size; ++i) std::fprintf(stderr, "%02X", traced_byte(base, i));
  std::fputc('\n', stderr);
}
