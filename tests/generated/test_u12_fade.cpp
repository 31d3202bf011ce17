// The colour fading of unit 0x354000 (with the harness probes) over the real
// float-to-unsigned conversion of unit 0x40C000, against the host's IEEE
// product truncated; every other unit is a recording stub.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/generated/u12_unit.h"
#include "tests/generated/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x354000>;
using u12_unit::fb;

constexpr u32 kScale = 0x354600, kEnd = 0x354730, kSp = 0x1F0000;

// A channel as the game fades it: the single product, its fraction dropped,
// negative to 0, 256 and more to 255.
u32 faded(u32 channel, float factor) {
  const float p = static_cast<float>(channel) * factor;
  if (!(p > 0.0f)) return 0;
  return p >= 256.0f ? 255u : static_cast<u32>(p);
}

u32 faded_colour(u32 colour, float factor) {
  return faded(colour >> 24, factor) << 24 | faded((colour >> 16) & 0xFF, factor) << 16 |
         faded((colour >> 8) & 0xFF, factor) << 8 | (colour & 0xFF);
}

class Fade : public u12_unit::StandIns {};

harness::Setup colour_run(u32 colour, float factor) {
  return u12_unit::logged_run(kSp, [colour, factor](EeContext& c) {
    c.gpr[a0].lo = colour;
    c.fpr[12] = fb(factor);
    c.fpr[20] = 0x13579BDF;
  });
}

// The factors fill_panel_record makes of the brightnesses 0x80, 64, 32, 0
// and 0x81, and two the stated edge cases name.
TEST_F(Fade, ScaleColourMultipliesTheThreeUpperBytes) {
  const float factors[] = {1.0f, 1.0f, 0.5f, 0.0f, 129.0f / 64.0f, 0.515625f, -1.0f};
  const u32 colours[] = {0x302030FFu, 0x30FF2080u, 0xFF203001u, 0x200A2A80u, 0x00000000u, 0xFFFFFFFFu};
  for (const float f : factors)
    for (const u32 colour : colours) {
      SCOPED_TRACE(testing::Message() << "factor " << f << " colour 0x" << std::hex << colour);
      const harness::Setup s = colour_run(colour, f);
      const harness::Outcome o = harness::checked_run(kScale, s);
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<i32>(faded_colour(colour, f))));
      EXPECT_EQ(o.ctx.fpr[20], 0x13579BDFu) << "f20 is kept";
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                  at, ra, sp, gp}));
      EXPECT_EQ(harness::own_cycles(kScale, kScale, kEnd, s).own, 73u);
    }
}

// The stated values: 0x30 at a half is 0x18, 0x20 at 0.515625 is 16, the
// saturation at 255, byte 0 kept at factor 0, and the top byte's sign.
TEST_F(Fade, ScaleColourStatedValues) {
  const struct {
    u32 colour;
    float factor;
    u64 want;
  } cases[] = {
      {0x30303080u, 0.5f, 0x18181880u},
      {0x20202080u, 0.515625f, 0x10101080u},
      {0x90FF4080u, 129.0f / 64.0f, sx(static_cast<i32>(0xFFFF8180u))},
      {0x6020807Fu, 0.0f, 0x0000007Fu},
      {0x80000080u, 1.0f, sx(static_cast<i32>(0x80000080u))},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.colour);
    const harness::Outcome o = harness::checked_run(kScale, colour_run(k.colour, k.factor));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
  }
}

TEST_F(Fade, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kScale, kEnd}});
  EXPECT_EQ(mine.size() - 1, 4u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               u12_unit::game_registers(c, kSp);
                               c.gpr[a0].lo = 0x30104080;
                               c.fpr[12] = fb(0.5f);
                               for (u32 off = 0; off < 0x50; off += 16) wr64(kSp + off, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .frame = 0x50};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
