// The rotation from three 16-bit angles (unit 0x3DC000, 0x3DD788) with the
// rotation routine of unit 0x348000 a recording stub: the three angle words
// it is handed on the stack, their signs and widths, and the charges.
#include <gtest/gtest.h>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kRotation = 0x3DD788, kNext = 0x3DD800, kRotationRoutine = 0x349D70;
constexpr u32 kM = 0x240000, kP = 0x240300;
constexpr u32 kFrameSp = kSp - 0x20;

class Rotation : public Fixture<0x3DC000, 0x348000> {};

TEST_F(Rotation, AnglesAreNegatedInThirtyTwoBitsThenTakenFromSixteen) {
  const struct {
    u16 h0, h1, h2;
    float ax, ay, az;  // the angles before the scale s
  } cases[] = {
      {0x8000, 0x0000, 0x0000, -32768.0f, 0.0f, 0.0f},
      {0x0001, 0xFFFF, 0x8000, -1.0f, 1.0f, -32768.0f},
      {0x7FFF, 0x1234, 0x7FFF, -32767.0f, -4660.0f, 32767.0f},
      {0xC000, 0x4000, 0xFFFF, 16384.0f, -16384.0f, -1.0f},
  };
  const float s = 0.0009765625f;  // 2^-10: every product exact
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.h0 << " " << k.h1 << " " << k.h2);
    const harness::Setup st{.init = from_marked(kSp, kGp,
                                                [&k, s](EeContext& c) {
                                                  wr16(kP, k.h0);
                                                  wr16(kP + 2, k.h1);
                                                  wr16(kP + 4, k.h2);
                                                  wr16(kP + 6, 0x5555);
                                                  wrf(kGp - 0x79E0, s);
                                                  wrf(kGp - 0x79DC, 77.0f);
                                                  c.gpr[a0].lo = kM;
                                                  c.gpr[a1].lo = kP;
                                                }),
                            .writes = {}};
    const harness::Outcome o = harness::checked_run(kRotation, st);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kRotationRoutine}));
    EXPECT_EQ(o.calls[0].a[0], kM);
    EXPECT_EQ(o.calls[0].a[1], kFrameSp) << "the angle vector on the stack";
    EXPECT_EQ(o.calls[0].a[2], kP);
    EXPECT_EQ(rd32(kFrameSp + 0), bits(k.ax * s));
    EXPECT_EQ(rd32(kFrameSp + 4), bits(k.ay * s));
    EXPECT_EQ(rd32(kFrameSp + 8), bits(k.az * s));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kRotation, kRotation, kNext, st).own, 27u + 3);
  }
}

}  // namespace
