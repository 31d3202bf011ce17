#pragma once
// The entry sweep's set-up for the drawing library of units 0x3CC000 and
// 0x3D0000: registers zero but sp, gp and ra, a few counts of one or ten,
// the deepest frame (the box's) filled with return addresses, and the regions
// the routines may store to from any entry.
#include "tests/generated/003cc000/draw_test.h"

namespace draw_test {

inline constexpr u32 kSweepFrame = 0x160;  // the box's frame, the deepest an inner entry finds

inline harness::Setup sweep_setup() {
  return {.init =
              [](EeContext& c) {
                for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                c.gpr[sp].lo = kSp;
                c.gpr[gp].lo = kGp;
                c.gpr[ra].lo = 0x1000;
                c.gpr[a3].lo = 1;     // a count of one where a routine loops on it
                c.gpr[s5].lo = 10;    // the placement load's bound
                c.gpr[t2].lo = 0x60;  // a palette's width
                for (u32 k = 0; k < kSweepFrame; k += 8) wr64(kSp + k, 0x1000);  // saved ra slots return
                std::memset(ram(kPacket), 0xEE, 0x100);
              },
          .max_dispatches = 20000,
          .writes = Spans{{0, 0x2000}, {kPacket, 0x100}, {kQuad, 0x1000}, {kDepth, 32}, {0x444240, 0xD4},
                          {0x444310, 200}, {0x1FAD340, 0x90}, {kGp - 25124, 4}},
          .frame = kSweepFrame};
}

}  // namespace draw_test
