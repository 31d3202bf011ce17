// fade_light_two of unit 0x350000 (with the harness probes) with its own
// blend, ramp and grey vector and the identity of unit 0x354000 real, and the
// vector and matrix routines of unit 0x348000 and the fill of unit 0x40C000
// as recording stubs: the turn, the weight and the blends show in the
// arguments the stubs receive; the dot product answers a scripted cosine.
// The stubs stay: a scripted cosine puts the threshold and the clamp edges
// exactly, which no turned vector does; test_record.cpp runs the real chain.
#include <gtest/gtest.h>

#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/00350000/light_record.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/stack_fill.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u12_light_record;
using L350 = kit::UnitInfo<0x350000>;

constexpr u32 kFill = 0x40FA60, kTurnY = 0x34ACB8, kApplyMatrix = 0x34A7A8, kNormalise = 0x34A868;
constexpr u32 kDot = 0x34A840, kScale = 0x34AA08, kAdd = 0x34A9C0;
constexpr u32 kFrame = kSp - 0xF0, kV = kFrame, kM = kFrame + 0x10, kG = kFrame + 0x50;
constexpr u32 kLerpFrame = kFrame - 0x70;  // the blend's own frame

class FadeTrace : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

struct Case {
  Fade fade;
  float cosine;  // what the dot product answers
  float q;       // angle term * ramp
  bool below;    // the cosine under the threshold
};

TEST_F(FadeTrace, TheTurnTheWeightAndTheBlendsReachTheirCalls) {
  const Case cases[] = {
      {{.what = "above the threshold: a = 0.5, k = 0.5", .angle = 0.75f}, 0.5f, 0.25f, false},
      {{.what = "at the threshold: a = 1", .angle = 0.75f}, 0.25f, 0.5f, false},
      {{.what = "below it: a = 1", .angle = -2.0f}, 0.125f, 0.5f, true},
      {{.what = "record 1, grey 2, cosine 1: a = -0.5, not clamped", .index = 1, .grey = 2, .angle = 0.75f}, 1.0f, -0.25f,
       false},
      {{.what = "beyond the far edge: k = 0", .angle = 0.75f, .dx = 1200.0f}, 0.5f, 0.0f, false},
      {{.what = "fade off", .enable = 0}, 0.5f, 0.0f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fade.what);
    harness::script(kDot, {.v0 = 0, .f0 = fb(k.cosine), .writes = {}});
    const u32 r = record_at(k.fade.index);
    const harness::Setup s = run_with(
        [&k](EeContext& c) {
          place_fade(k.fade);
          u12_unit::set_registers(c, {{a0, k.fade.index}, {a1, k.fade.grey}, {a2, kMatrix}});
        },
        {{r + 0x30, 16}, {r + 0x60, 16}});
    const harness::Outcome o = harness::checked_run(kFade, s);
    const u32 q = fb(k.q), rest = fpu_sub(0x3F800000u, fb(k.q));
    struct Want {
      u32 target;
      u64 a0, a1, a2;
      u32 f12;  // 0: not compared
    };
    std::vector<Want> want = {{kFill, kV, 0, 16, 0}};
    if (k.fade.enable != 0) {
      want.insert(want.end(), {{kTurnY, kM, kM, 0, fb(k.fade.angle)},
                               {kApplyMatrix, kV, kM, kV, 0},
                               {kApplyMatrix, kV, kMatrix, kV, 0},
                               {kNormalise, kV, kV, 0, 0},
                               {kDot, kV, r + 0x10, 0, 0}});
    }
    // Each blend: A * q, then B * (1 - q), then their sum.
    want.insert(want.end(), {{kScale, kLerpFrame, kV, 0, q},
                             {kScale, kLerpFrame + 0x10, r + 0xB0, 0, rest},
                             {kAdd, r + 0x30, kLerpFrame, kLerpFrame + 0x10, 0},
                             {kScale, kLerpFrame, kG, 0, q},
                             {kScale, kLerpFrame + 0x10, r + 0xE0, 0, rest},
                             {kAdd, r + 0x60, kLerpFrame, kLerpFrame + 0x10, 0}});
    ASSERT_EQ(u12_unit::targets(o.calls).size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "call " << i << std::hex << " of 0x" << want[i].target);
      const harness::StubCall& got = o.calls[i];
      EXPECT_EQ(got.target, want[i].target);
      EXPECT_EQ(got.a[0], want[i].a0);
      EXPECT_EQ(got.a[1], want[i].a1);
      if (want[i].target == kFill || want[i].target == kApplyMatrix || want[i].target == kAdd) {
        EXPECT_EQ(got.a[2], want[i].a2);
      }
      if (want[i].target == kTurnY || want[i].target == kScale) {
        EXPECT_EQ(got.f12, want[i].f12);
      }
    }
    // V was set to (1, 0, 0) after the fill (the stubs leave it); G is the grey level.
    EXPECT_EQ(rd32(kV), 0x3F800000u);
    const u32 g = fb(0.5f + 0.25f * static_cast<float>(k.fade.grey));
    for (u32 n = 0; n < 3; ++n) EXPECT_EQ(rd32(kG + 4 * n), g) << n;
    // P's w stays under G; with the fade off P is never made and the slot
    // keeps what the stack held.
    EXPECT_EQ(rd32(kG + 12), k.fade.enable != 0 ? 0x3F800000u : harness::stack_fill(kG + 12));
    EXPECT_EQ(rd32(r + 0x3C), 0u);
    EXPECT_EQ(rd32(r + 0x6C), 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kFade, kFade, kFadeEnd, s).own, k.fade.enable == 0 ? 54u : k.below ? 126u : 131u);
  }
}

TEST_F(FadeTrace, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               place_fade({.what = "sweep"});
                                               for (u32 off = 0; off < 0xF0; off += 16) wr64(kSp + off, 0x1000);
                                               u12_unit::set_registers(c, {{s0, kRecord0},
                                                                           {s1, 1},
                                                                           {s2, kMatrix},
                                                                           {s3, kSp + 0x10},
                                                                           {s4, 0},
                                                                           {s5, record::kBytes},
                                                                           {a0, 0},
                                                                           {a1, 1},
                                                                           {a2, kMatrix}});
                                               if (harness::sweep_address() == 0x353494)
                                                 c.gpr[s0].lo = 0x01FC0000;  // before + 0x4290
                                             }),
                         .max_dispatches = 2000,
                         .writes = {{kRecord0, 2 * record::kBytes}},
                         .frame = 0xF0};
  const std::vector<u32> mine = harness::entries_in<L350>({{kFade, kFadeEnd}});
  EXPECT_EQ(mine.size() - 1, 12u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L350>(mine, s)));
}

}  // namespace
