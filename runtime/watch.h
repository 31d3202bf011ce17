#pragma once
// The write watch (PS2_WATCH) and the pad-read trace (PS2_TRACE_PAD): who
// writes a range of EE RAM, and what translated code reads from the pad area.
#include "runtime/types.h"

namespace ps2 {

// Read by the access paths; written only by watch_init.
struct WatchState {
  u8 enabled = 0;
  u32 lower = 0;  // first watched RAM offset
  u32 upper = 0;  // exclusive, 32-bit wrap-around
  u8 pad_trace = 0;
  u64 pad_trace_frame = ~0ull;
  u32 pad_trace_count = 0;
};

extern WatchState watch;

// Whether a store at `addr` (as the caller compares it) is watched.
inline bool watched(u32 addr) { return watch.enabled && addr >= watch.lower && addr < watch.upper; }

// The pad-read trace area test: the two 128-byte blocks at 0x8BC780 and
// 0x8BC800 in any mirror.
inline bool pad_traced(u32 addr) {
  return watch.pad_trace && static_cast<u32>((addr & 0x1FFFFF80u) - 0x8BC780u) <= 0xFFu;
}

}  // namespace ps2

void watch_init();
void watch_write(u32 addr, u32 value, const char* tag);
void watch_span(u32 addr, u32 length, const char* tag);
void pad_read_trace(u32 addr, u32 size);
