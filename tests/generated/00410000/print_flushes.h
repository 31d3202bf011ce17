#pragma once
// The print engine's flushes as a test sees them, through the harness's
// probes (kept apart from engine_data.h, which the benchmark shares and
// which builds without the probes).
#include <string>
#include <vector>

#include "generated/helpers/kit.h"
#include "tests/generated/00410000/engine_data.h"

namespace u10_engine {

// What each flush hands to the stream: the segments of the vector as
// guest_print_flush is entered.
inline std::vector<std::vector<std::string>> g_flushed;
inline void (*g_probe_before)(EeContext&, u32) = nullptr;
inline void flush_probe(EeContext& c, u32 addr) {
  g_probe_before(c, addr);
  if (addr != kPrintFlush) return;
  // The vector is in a1.
  const u32 vec = static_cast<u32>(c.gpr[5].lo), first = guest_ram::rd32(vec), n = guest_ram::rd32(vec + 4);
  std::vector<std::string> segs;
  for (u32 i = 0; i < n; ++i)
    segs.emplace_back(reinterpret_cast<const char*>(guest_ram::ram(guest_ram::rd32(first + 8 * i))),
                      guest_ram::rd32(first + 8 * i + 4));
  g_flushed.push_back(segs);
}
struct RecordFlushes {
  RecordFlushes() {
    g_flushed.clear();
    g_probe_before = kit::probe_hook;
    kit::probe_hook = &flush_probe;
  }
  ~RecordFlushes() { kit::probe_hook = g_probe_before; }
};

}  // namespace u10_engine
