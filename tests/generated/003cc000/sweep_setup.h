#pragma once
// The entry sweep's set-up for the drawing library of units 0x3CC000 and
// 0x3D0000: registers zero but sp, gp and ra, a few counts of one or ten,
// the deepest frame (the box's) filled with return addresses, the image
// banks set anew, and the regions the routines may store to from any entry.
#include "tests/generated/003cc000/draw_test.h"
#include "tests/generated/common/upload_packets.h"
#include "tests/generated/common/zeroed_registers.h"

namespace draw_test {

inline constexpr u32 kSweepFrame = 0x160;  // the box's frame, the deepest an inner entry finds
inline constexpr u32 kSweepBlock = 0x2A0000, kSweepPage = 0x2A1000, kSweepImages = 244;

// What the bank routines read, the same before every entry whatever ran
// before: bank b holds images 5b..5b+4, every bank's block is the same five
// packets of five quadwords, images 0-243 share one page and the block
// routine 0x3B8830 gives that block. A registration from any entry then
// patches one of the five packets and its image's record.
inline void sweep_banks() {
  for (u32 b = 0; b < 53; ++b) wr32(0x520990 + 4 * b, 5 * b);
  for (u32 b = 0; b < 52; ++b) wr32(0x444240 + 4 * b, kSweepBlock);
  for (u32 k = 0; k < 5; ++k) upload_packets::packet(kSweepBlock + 80 * k, 1, 3, 0, 0, 0, 0);
  for (u32 i = 0; i < kSweepImages; ++i) wr32(image(i), kSweepPage);
  wr32(kSweepPage, 0x100);
  wr32(kSweepPage + 4, 1);
  wr32(kSweepPage + 8, 0);
  ram(0x43B800)[0] = 0;
  harness::script(0x3B8830, {.v0 = kSweepBlock, .f0 = 0, .writes = {}});
}

inline harness::Setup sweep_setup() {
  return {.init =
              [](EeContext& c) {
                zero_registers(c, kSp, kGp);
                c.gpr[a3].lo = 1;     // a count of one where a routine loops on it
                c.gpr[s5].lo = 10;    // the placement load's bound
                c.gpr[t2].lo = 0x60;  // a palette's width
                for (u32 k = 0; k < kSweepFrame; k += 8) wr64(kSp + k, 0x1000);  // saved ra slots return
                std::memset(ram(kPacket), 0xEE, 0x100);
                sweep_banks();
              },
          .max_dispatches = 20000,
          .writes = Spans{{0, 0x2000}, {kPacket, 0x100}, {kQuad, 0x1000}, {kDepth, 32}, {0x444240, 0xD4},
                          {0x444310, 200}, {0x1FAD340, 0x90}, {kGp - 25124, 4},
                     {kImages, 32 * kSweepImages}, {kSweepBlock, 5 * 80}},
          .frame = kSweepFrame};
}

}  // namespace draw_test
