// The view overlay's driver of unit 0x3E4000: the class of the target kind,
// the band's lines and sprite, the band height over a whole open and close,
// the guides of the open overlay in their order (the target marker, the
// ground grid and the aim line run real, over the real VU0 transforms of
// unit 0x348000), and the aim line alone without a target. The routines of
// units 0x3E0000, 0x3DC000, 0x3D8000, 0x3F0000 and 0x404000 are recording
// stubs. Every run is in the three modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x680000;
constexpr u32 kDriver = 0x3E4BC0, kHasAim = 0x3F1F08, kLine = 0x3E1888, kBand = 0x3E1580, kTextBase = 0x3DEB80,
              kTargetsPass = 0x3E1C68, kReadout = 0x3E3178, kEase = 0x3E38F0, kHasTarget = 0x3DB8A8,
              kDial = 0x3E2E50, kSine = 0x407728;
constexpr u32 kState = 0x1FC4A40, kMatrix = 0x4334C0, kLines = 0x46B320, kBands = 0x46B310;
constexpr u32 kPlayer = 0x500000, kTargets = 0x510000, kOrigin = 0x520000;

u32 f(float x) { return std::bit_cast<u32>(x); }

struct Step {
  i16 kind, mode, counter, height, phase;
  u32 flags = 0;
};

class Driver : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    std::memset(ram(kState), 0, 0x50);
    std::memset(ram(kTargets), 0, 0x180 * 10);
    for (u32 i = 0; i < 16; ++i) wr32(kMatrix + 4 * i, f(i % 5 == 0 ? 1.0f : 0.0f));
    for (u32 k = 0; k < 5; ++k) {
      wr32(kLines + 4 * k, 0x10203000u + 0x01000000u * k);
      wr32(kBands + 4 * k, 0xA0B0C000u + k);
    }
  }
  static harness::Setup setup(const Step& s) {
    return {.init = from_marked(kSp, kGp,
                                [s](EeContext& c) {
                                  c.vu0.vf[0][3] = f(1.0f);
                                  wr16(kPlayer + 0x2E, static_cast<u16>(s.kind));
                                  wr16(kState + 0, static_cast<u16>(s.mode));
                                  wr16(kState + 2, static_cast<u16>(s.counter));
                                  wr16(kState + 4, 0x7777);
                                  wr16(kState + 6, static_cast<u16>(s.height));
                                  wr16(kState + 0x36, static_cast<u16>(s.phase));
                                  c.gpr[a0].lo = kPlayer;
                                  c.gpr[a1].lo = kTargets;
                                  c.gpr[a2].lo = kOrigin;
                                  c.gpr[a3].lo = s.flags;
                                  c.gpr[t0].lo = 0x1234FFFE;
                                }),
            .writes = {{kState, 0x50}}};
  }
  static std::vector<u32> only(const harness::Outcome& o, std::initializer_list<u32> of) {
    std::vector<u32> t;
    for (const u32 a : call_targets(o))
      if (std::find(of.begin(), of.end(), a) != of.end()) t.push_back(a);
    return t;
  }
};

TEST_F(Driver, TheClassOfEachTargetKindInTheRulesOrder) {
  const struct {
    i16 kind, cls;
  } cases[] = {{0x45, 4}, {0x46, 0}, {0x49, 0}, {0x4A, 4}, {0x55, 4}, {0x56, 0}, {0x57, 0}, {0x58, 1},
               {0x59, 1}, {0x5A, 4}, {0x34, 4}, {0x35, 2}, {0x38, 2}, {0x39, 4}, {0x10, 4}, {0x11, 3},
               {0x14, 3}, {0x15, 4}, {-1, 4}, {static_cast<i16>(0x8046), 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    SetUp();
    const harness::Outcome o = harness::checked_run(kDriver, setup({k.kind, 3, 5, 0, 0}));
    EXPECT_EQ(static_cast<i16>(rd16(kState + 4)), k.cls);
    // Closed: class 4 leaves at once, the others draw the empty band and count.
    EXPECT_EQ(call_targets(o), k.cls == 4 ? std::vector<u32>{} : std::vector<u32>{kBand});
    EXPECT_EQ(rd16(kState + 2), k.cls == 4 ? 5u : 6u);
    EXPECT_EQ(rd16(kState + 6), 0u);
  }
  EXPECT_EQ(harness::own_cycles(kDriver, kDriver, 0x3E4FA0, setup({0x45, 3, 5, 0, 0})).own, 49u + 2 + 12);
  EXPECT_EQ(harness::own_cycles(kDriver, kDriver, 0x3E4FA0, setup({0x35, 3, 5, 0, 0})).own,
            49u + 10 + 14 + 7 * 20 + 19 + 4 + 2 + 3 + 3 + 2 + 6 + 12);
}

TEST_F(Driver, TheBandLinesStandInsideTheBandAndTheSpriteAroundIt) {
  // A full band (h 448): line i at ((2 phase - 4 i) & 0x3FE) + 0x720 when below 448 + 0x720.
  const harness::Outcome o = harness::checked_run(kDriver, setup({0x35, 3, 0, 448, 230}));
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kLine, kLine, kLine, kLine, kBand}));
  for (u32 n = 0; n < 4; ++n) {
    const u32 i = 4 + n, Y = (460 - 4 * i + 0x720) << 4;
    const harness::StubCall& l = o.calls[n];
    EXPECT_EQ((std::array<u64, 5>{l.a[0], l.a[1], l.a[2], l.a[3], l.t[0]}),
              (std::array<u64, 5>{0x6C00, Y, 0x9400, Y, 0x12203000u | (16 - 2 * i)}))
        << i;
  }
  const harness::StubCall& b = o.calls[4];
  EXPECT_EQ((std::array<u64, 7>{b.a[0], b.a[1], b.a[2], b.a[3], b.t[0], b.t[1], b.t[2]}),
            (std::array<u64, 7>{0x6C00, 0x7200, 0x9400, 0x8E00, 0xFFFE0, sx(0xA0B0C002), 0x41}));
  EXPECT_EQ(rd16(kState + 0x36), 231u) << "the phase steps";
  EXPECT_EQ(rd16(kState + 6), 0u) << "closed";
}

TEST_F(Driver, TheBandOpensAndClosesOverTwelveSteps) {
  for (i16 c = 0; c <= 12; ++c) {
    SCOPED_TRACE(c);
    SetUp();
    harness::checked_run(kDriver, setup({0x11, 0, c, 0, 0}));
    EXPECT_EQ(rd16(kState + 6), static_cast<u32>(448 * c / 12));
    EXPECT_EQ(rd16(kState + 0), c > 11 ? 1u : 0u);
    EXPECT_EQ(rd16(kState + 2), c > 11 ? 1u : static_cast<u32>(c + 1));
    SetUp();
    harness::checked_run(kDriver, setup({0x11, 2, c, 448, 0}));
    EXPECT_EQ(rd16(kState + 6), static_cast<u32>(448 * (12 - c) / 12));
    EXPECT_EQ(rd16(kState + 0), c > 11 ? 3u : 2u);
    EXPECT_EQ(rd16(kState + 2), c > 11 ? 1u : static_cast<u32>(c + 1));
  }
  // Another mode: the height is left.
  harness::checked_run(kDriver, setup({0x11, 7, 3, 99, 0}));
  EXPECT_EQ(rd16(kState + 6), 99u);
  EXPECT_EQ(rd16(kState + 0), 7u);
}

TEST_F(Driver, OpenTheGuidesRunInTheirOrderByClass) {
  const std::initializer_list<u32> top = {kTextBase, kTargetsPass, kReadout, kEase, kHasTarget, kDial, kSine};
  const struct {
    i16 kind;
    std::vector<u32> calls;
  } cases[] = {
      {0x35, {kTargetsPass, kReadout, kEase, kHasTarget, kSine}},                  // class 2: the grid
      {0x11, {kTextBase, kTargetsPass, kReadout, kEase, kHasTarget, kDial, kSine}},  // class 3: the dial
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    SetUp();
    const harness::Outcome o = harness::checked_run(kDriver, setup({k.kind, 1, 4, 448, 0}));
    EXPECT_EQ(only(o, top), k.calls);
    for (const harness::StubCall& s : o.calls) {
      if (s.target == kTargetsPass) {
        EXPECT_EQ(s.a[0], kTargets);
      }
      if (s.target == kReadout) {
        EXPECT_EQ(s.a[0], sx(0xFFFFFFFE)) << "t0's low half, signed";
      }
      if (s.target == kTextBase) {
        EXPECT_EQ(s.a[0], 1u);
      }
      if (s.target == kDial) {
        EXPECT_EQ((std::array<u64, 2>{s.a[0], s.a[1]}), (std::array<u64, 2>{430, 360}));
      }
    }
    EXPECT_EQ(rd16(kState + 6), 448u);
    EXPECT_EQ(rd16(kState + 0), 1u);
    EXPECT_EQ(rd16(kState + 2), 5u);
  }
}

TEST_F(Driver, OpenWithABoxClassTheBoxRunsItsFourPasses) {
  for (const i16 kind : {0x46, 0x58}) {
    SCOPED_TRACE(kind);
    SetUp();
    const harness::Outcome o = harness::checked_run(kDriver, setup({kind, 1, 4, 448, 0}));
    EXPECT_EQ(only(o, {kTargetsPass, kReadout, kEase, kHasTarget, kDial, 0x356710, kSine}),
              (std::vector<u32>{kTargetsPass, kReadout, kEase, kHasTarget, 0x356710, 0x356710, 0x356710, 0x356710,
                                kSine}));
  }
}

TEST_F(Driver, WithoutATargetOnlyTheAimLineWhileOpeningWithFlag8) {
  const struct {
    i16 mode;
    u64 has_aim;
    u32 flags;
    bool aim;
    u32 own;
  } cases[] = {
      {1, 1, 8, false, 49 + 2 + 12},
      {0, 0, 8, false, 49 + 2 + 7 + 2 + 12},
      {0, 0xFFFFFFFF00000000ull, 8, true, 49 + 2 + 7 + 2 + 2 + 14},
      {0, 1, 0x10007, false, 49 + 2 + 7 + 2 + 2 + 12},
      {0, 1, 0x10008, true, 49 + 2 + 7 + 2 + 2 + 14},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " " << k.has_aim << " " << k.flags);
    SetUp();
    harness::script(kHasAim, {.v0 = k.has_aim, .f0 = 0, .writes = {}});
    const harness::Setup s = setup({0x45, k.mode, 4, 0, 0, k.flags});
    const harness::Outcome o = harness::checked_run(kDriver, s);
    std::vector<u32> want;
    if (k.mode == 0) want.push_back(kHasAim);
    if (k.aim) want.push_back(kSine);
    EXPECT_EQ(only(o, {kHasAim, kSine, kBand, kLine}), want);
    EXPECT_EQ(rd16(kState + 2), 4u) << "no step is counted";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kDriver, kDriver, 0x3E4FA0, s).own, k.own);
  }
}

}  // namespace
