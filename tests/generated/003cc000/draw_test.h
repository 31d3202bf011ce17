#pragma once
// What the tests of unit 0x3CC000's drawing library share: the guest
// addresses, a fixture that registers every unit (0x3CC000 and 0x3D0000
// real, the rest recording stubs) with the display lists' open routines
// scripted to hand out a packet address, the regions the routines may
// write, and readers for the packets and the calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/options.h"
#include "tests/generated/common/unit_test.h"

namespace draw_test {

using namespace unit_test;

inline constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;
inline constexpr u32 kDepth = kGp - 27072, kColour = kGp - 27064, kAlpha = kGp - 27056, kPrimBits = kGp - 27048;
inline constexpr u32 kPacket = 0x200000;  // where the display lists' open routines say to write
inline constexpr u32 kQuad = 0x440F20, kImages = 0x440F60;
inline constexpr u32 kOpen0 = 0x3994C0, kOpen1 = 0x399520, kClose0 = 0x399580, kClose1 = 0x399650;
inline constexpr u32 kRequest0 = 0x399728, kRequest1 = 0x399820;

// An image record i: its page descriptor's address and the six words after it.
inline u32 image(u32 i) { return kImages + 32 * i; }

// What the drawing routines may store: the packet, the quad record and
// the image records, the drawing globals.
inline const Spans kDrawWrites = {{kPacket, 0x100}, {kQuad, 0x40}, {kImages, 0x1000}, {kDepth, 32}};

class Draw : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kPacket), 0xEE, 0x100);  // unwritten words keep this
    std::memset(ram(kQuad), 0, 0x40);
    std::memset(ram(kDepth), 0, 32);
    harness::script(kOpen0, {.v0 = kPacket, .f0 = 0, .writes = {}});
    harness::script(kOpen1, {.v0 = kPacket, .f0 = 0, .writes = {}});
    ps2::horplus = false;
    ps2::horplus_fsfix = false;
  }
  void TearDown() override {
    ps2::horplus = false;
    ps2::horplus_fsfix = false;
  }

  // The usual run: three modes agree, the plain run returns; `more` after the marked registers.
  harness::Outcome run(u32 routine, std::function<void(EeContext&)> more, Spans extra = {}) {
    return harness::checked_run(routine, {.init = from_marked(kSp, kGp, std::move(more)),
                                          .memory = {{ram(kPacket), 0x100}, {ram(kQuad), 0x40}},
                                          .writes = kDrawWrites + extra});
  }
};

inline u64 word(u32 packet, u32 offset) { return rd64(packet + offset); }

// Enters a routine of unit 0x3CC000 at depth 192 with marked registers, a0 and
// a1 as given: a call it makes there leaves the unit with pc at the callee.
inline EeContext& enter_at_depth_192(u32 routine, u64 a0_value, u64 a1_value) {
  harness::reset_run();
  EeContext& c = ps2::live_context;
  unit_test::from_marked(kSp, kGp)(c);
  c.gpr[a0].lo = a0_value;
  c.gpr[a1].lo = a1_value;
  c.gpr[ra].lo = 0x1000;
  kit::UnitInfo<0x3CC000>::fn(c, kit::entry_number<0x3CC000>(routine), 192);
  return c;
}
inline constexpr u64 kUnwritten = 0xEEEEEEEEEEEEEEEEull;

// The words of a packet from offset 0, 8 bytes each.
inline std::vector<u64> words(u32 packet, u32 count) {
  std::vector<u64> w;
  for (u32 i = 0; i < count; ++i) w.push_back(rd64(packet + 8 * i));
  return w;
}

// XYZ2 from packed X, Y and the depth word's Z.
inline u64 xyz(u32 x, u32 y, u32 z) { return x | static_cast<u64>(y) << 16 | static_cast<u64>(z) << 32; }

}  // namespace draw_test
