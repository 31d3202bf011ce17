#pragma once
// The return address each call leaves, in call order: a stand-in macro for a
// unit that records every call into it with its ra (then answers as the
// recording stub), and a watch on labels of the units under test that records
// the ra a run finds there (calls between routines of one unit, and jumps).
#include <algorithm>
#include <utility>
#include <vector>

#include "generated/helpers/kit.h"
#include "tests/generated/common/harness.h"

namespace return_addresses {

struct Call {
  u32 target;
  u32 ra;
  u64 a0, a1;
  bool operator==(const Call&) const = default;
};

inline std::vector<Call> g_log;
inline std::vector<u32> g_watched;
inline void (*g_previous)(EeContext&, u32) = nullptr;

inline void note(const EeContext& c, u32 target) {
  g_log.push_back({target, static_cast<u32>(c.gpr[31].lo), c.gpr[4].lo, c.gpr[5].lo});
}

inline void probe(EeContext& c, u32 a) {
  if (std::find(g_watched.begin(), g_watched.end(), a) != g_watched.end()) note(c, a);
  g_previous(c, a);
}

// Records the ra at each of `labels` while it lives (each reach of one).
class Watch {
 public:
  explicit Watch(std::vector<u32> labels) {
    g_watched = std::move(labels);
    g_previous = kit::probe_hook;
    kit::probe_hook = &probe;
  }
  ~Watch() {
    kit::probe_hook = g_previous;
    g_watched.clear();
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

inline void clear() { g_log.clear(); }
inline const std::vector<Call>& log() { return g_log; }

}  // namespace return_addresses

// Unit `hex8` as a recording stub that also logs each call with its ra.
#define RETURN_ADDRESS_STUB(hex8)                                          \
  void unit_##hex8(EeContext& c, u32 e, u32 d) {                           \
    using I = kit::UnitInfo<0x##hex8>;                                     \
    const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;           \
    return_addresses::note(c, target);                                     \
    harness::stub_enter(c, target, d);                                     \
  }                                                                        \
  HARNESS_UNIT_STEP(hex8)
