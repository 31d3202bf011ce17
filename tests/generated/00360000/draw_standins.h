#pragma once
// Stand-ins for the drawing units that the dialog's boxes and option rows
// call with arguments beyond a0..a3: units 0x3C4000 (0x3C6C60) and 0x3D8000
// (0x3DBCF0) record a0..a3 and t0..t2 of every call besides the harness's
// own record. Defines those two units: include it in one file of a test.
#include <array>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u13_draw {

// A call with a0..a3 and t0..t2.
struct Draw {
  u32 target;
  std::array<u64, 7> args;
  bool operator==(const Draw&) const = default;
};

// The calls since the last clear (a run's set-up clears them, so they are the last mode's).
inline std::vector<Draw>& draws() {
  static std::vector<Draw> d;  // test state, kept outside the units
  return d;
}

inline void record(EeContext& c, u32 target) {
  using namespace ee_regs;
  draws().push_back({target,
                     {c.gpr[a0].lo, c.gpr[a1].lo, c.gpr[a2].lo, c.gpr[a3].lo, c.gpr[t0].lo, c.gpr[t1].lo,
                      c.gpr[t2].lo}});
}

}  // namespace u13_draw

#define U13_DRAW_STANDIN_(hex8)                                                    \
  void unit_##hex8(EeContext& c, u32 e, u32 d) {                                   \
    using I = kit::UnitInfo<0x##hex8>;                                             \
    const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;                   \
    u13_draw::record(c, target);                                                   \
    harness::stub_enter(c, target, d);                                             \
  }                                                                                \
  HARNESS_UNIT_STEP(hex8)
U13_DRAW_STANDIN_(003c4000)
U13_DRAW_STANDIN_(003d8000)
#undef U13_DRAW_STANDIN_
