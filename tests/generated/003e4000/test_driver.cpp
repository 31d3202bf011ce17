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
              kDial = 0x3E2E50, kSine = 0x407728, kCosine = 0x407640;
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
    // For the aim line: a heading of 12 on the player (the other records'
    // +0x1A differ), one active target 30 across and 40 along from the
    // origin (100, -200), the range 1000, the angle unit 0.5 and the two
    // points' heights; the sine answers 0 and the cosine 1.
    wr16(kPlayer + 0x1A, 12);
    wr16(kTargets + 0x1A, 0x300);
    wr16(kOrigin + 0x1A, 0x500);
    wr32(kTargets + 0x170, 1);
    wr32(kTargets + 0, f(130.0f));
    wr32(kTargets + 8, f(-160.0f));
    wr32(kOrigin + 0, f(100.0f));
    wr32(kOrigin + 8, f(-200.0f));
    wr32(kGp - 0x7834, f(1000.0f));
    wr32(kGp - 0x7830, f(0.5f));
    wr32(kGp - 0x782C, f(50.0f));
    wr32(kGp - 0x7820, f(60.0f));
    harness::script(kSine, {.v0 = 0, .f0 = f(0.0f), .writes = {}});
    harness::script(kCosine, {.v0 = 0, .f0 = f(1.0f), .writes = {}});
  }
  // What 0x3E4860, whose frame is at `frame`, made of its three arguments:
  // theta = 12 x 0.5 from the player (a0), the line's length 50 from the
  // target (a1), P0 and P1 from the origin (a2).
  static void expect_aim(const harness::Outcome& o, u32 frame) {
    const auto sine = std::find_if(o.calls.begin(), o.calls.end(), [](const auto& s) { return s.target == kSine; });
    ASSERT_NE(sine, o.calls.end());
    EXPECT_EQ(sine->f12, f(6.0f)) << "the player's heading";
    EXPECT_EQ((std::array<u32, 8>{rd32(frame), rd32(frame + 4), rd32(frame + 8), rd32(frame + 12), rd32(frame + 16),
                                  rd32(frame + 20), rd32(frame + 24), rd32(frame + 28)}),
              (std::array<u32, 8>{f(100.0f), f(50.0f), f(200.0f), f(1.0f), f(100.0f), f(60.0f), f(150.0f), f(1.0f)}))
        << "P0 at the origin, P1 50 on";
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
  // Line i at y = ((2 phase - 4 i) & 0x3FE) + 0x720, drawn when s3 <= 16 y <
  // 16 (h + s0) + 0x7200 with s0 = (448 - h) / 2 truncated; `drawn` has bit i
  // for each line drawn.
  const struct {
    const char* what;
    i16 height, phase;
    u32 drawn;
  } cases[] = {
      {"a full band, 448 left out at i = 3", 448, 230, 0xF0},
      {"at the band's top (Y = s3), then wrapped to 0x3FC and below", 448, 2, 0x03},
      {"masked values 600 down to 572, from 0x200 up: none inside", 448, 300, 0x00},
      {"h 100: 178 and 174 = s0 drawn, 170 not", 100, 89, 0x03},
      {"h 453: s0 = -5 / 2 = -2, so 450 is inside", 453, 227, 0xFE},
      {"h -2, a signed halfword: the band ends above its top", -2, 2, 0x00},
      {"h 0x2000: s0 = -3872, so s3 = -0x8000 is above every line unsigned", 0x2000, 5, 0x00},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    const harness::Setup s = setup({0x35, 3, 0, k.height, k.phase});
    const harness::Outcome o = harness::checked_run(kDriver, s);
    const i32 s0 = (448 - k.height) / 2;
    const u32 s3 = static_cast<u32>(s0 + 0x720) << 4;
    std::vector<u32> want;
    u64 loop = 0;
    for (u32 i = 0; i < 8; ++i) {
      const u32 Y = ((static_cast<u32>(2 * k.phase - 4 * static_cast<i32>(i)) & 0x3FE) + 0x720) << 4;
      const bool drawn = (k.drawn >> i & 1) != 0;
      if (drawn) want.push_back(Y);
      loop += drawn ? 10 + 6 + 13 + 2 + 4 : Y < s3 ? 10 + 4 : 10 + 6 + 4;
    }
    ASSERT_EQ(o.calls.size(), want.size() + 1);
    for (u32 n = 0; n < want.size(); ++n) {
      const harness::StubCall& l = o.calls[n];
      EXPECT_EQ(l.target, kLine);
      EXPECT_EQ((std::array<u64, 4>{l.a[0], l.a[1], l.a[2], l.a[3]}),
                (std::array<u64, 4>{0x6C00, want[n], 0x9400, want[n]}))
          << n;
    }
    for (u32 i = 0, n = 0; i < 8; ++i) {
      if ((k.drawn >> i & 1) != 0) {
        EXPECT_EQ(o.calls[n++].t[0], 0x12203000u | (16 - 2 * i)) << "line " << i << "'s colour";
      }
    }
    const harness::StubCall& b = o.calls.back();
    EXPECT_EQ(b.target, kBand);
    EXPECT_EQ((std::array<u64, 7>{b.a[0], b.a[1], b.a[2], b.a[3], b.t[0], b.t[1], b.t[2]}),
              (std::array<u64, 7>{0x6C00, sx(s3), 0x9400, static_cast<u32>(s0 + k.height + 0x720) << 4, 0xFFFE0,
                                  sx(0xA0B0C002), 0x41}));
    EXPECT_EQ(rd16(kState + 0x36), static_cast<u16>(k.phase + 1)) << "the phase steps";
    EXPECT_EQ(rd16(kState + 6), 0u) << "closed";
    // The band's offset 10, the sprite 19, modes 1, 0 and 2 tested (4 + 2 + 3),
    // mode 3's 3 and 2, the steps 6 and the restore 12.
    EXPECT_EQ(harness::own_cycles(kDriver, kDriver, 0x3E4FA0, s).own, 49 + 10 + loop + 19 + 4 + 2 + 3 + 3 + 2 + 6 + 12);
  }
}

TEST_F(Driver, TheBandOpensAndClosesOverTwelveSteps) {
  // The counter is signed: below 0 the height is negative (truncated toward
  // zero) while opening and above 448 while closing, and neither mode ends;
  // past 12 the closing height is below 0, 12 - counter signed and divided so.
  std::vector<i16> counters = {-32768, -13, -1};
  for (i16 c = 0; c <= 13; ++c) counters.push_back(c);
  counters.push_back(32767);
  // Before the height: 49, the band's offset 10, the loop (line 0 at the
  // band's top is drawn only in the full band, the others fall outside), the
  // sprite 19 and the mode tests 4 + 2; after it the steps 6 and the restore 12.
  const u64 empty_band = 49 + 10 + 14 + 7 * 20 + 19 + 4 + 2, full_band = 49 + 10 + 35 + 7 * 20 + 19 + 4 + 2;
  for (const i16 c : counters) {
    SCOPED_TRACE(c);
    SetUp();
    const harness::Setup opening = setup({0x11, 0, c, 0, 0});
    harness::checked_run(kDriver, opening);
    EXPECT_EQ(rd16(kState + 6), static_cast<u16>(448 * c / 12));
    EXPECT_EQ(rd16(kState + 0), c > 11 ? 1u : 0u);
    EXPECT_EQ(rd16(kState + 2), c > 11 ? 1u : static_cast<u16>(c + 1));
    // The height 6, the counter test 3, the end of the opening 3.
    EXPECT_EQ(harness::own_cycles(kDriver, kDriver, 0x3E4FA0, opening).own,
              empty_band + 6 + 3 + (c > 11 ? 3 : 0) + 6 + 12);
    SetUp();
    const harness::Setup closing = setup({0x11, 2, c, 448, 0});
    harness::checked_run(kDriver, closing);
    EXPECT_EQ(rd16(kState + 6), static_cast<u16>(448 * (12 - c) / 12));
    EXPECT_EQ(rd16(kState + 0), c > 11 ? 3u : 2u);
    EXPECT_EQ(rd16(kState + 2), c > 11 ? 1u : static_cast<u16>(c + 1));
    // Mode 2's test 3, 12 - counter by MULT 6, the DIV and the test 7, the end 3.
    EXPECT_EQ(harness::own_cycles(kDriver, kDriver, 0x3E4FA0, closing).own,
              full_band + 3 + 6 + 7 + (c > 11 ? 3 : 0) + 6 + 12);
  }
  // Another mode: the height is left (h 99: line 0 below the band's top).
  const harness::Setup other = setup({0x11, 7, 3, 99, 0});
  harness::checked_run(kDriver, other);
  EXPECT_EQ(rd16(kState + 6), 99u);
  EXPECT_EQ(rd16(kState + 0), 7u);
  EXPECT_EQ(harness::own_cycles(kDriver, kDriver, 0x3E4FA0, other).own, empty_band + 3 + 3 + 6 + 12);
}

TEST_F(Driver, OpenTheGuidesRunInTheirOrderByClass) {
  const std::initializer_list<u32> top = {kTextBase, kTargetsPass, kReadout, kEase, kHasTarget, kDial, kSine};
  const struct {
    i16 kind;
    std::vector<u32> calls;
    u64 own;  // past the mode tests: the class's own calls and their tests
  } cases[] = {
      // class 2: the grid (its test 3, the JAL 2, J 2)
      {0x35, {kTargetsPass, kReadout, kEase, kHasTarget, kSine, kSine}, 3 + 2 + 2},
      // class 3: the dial (the text base's JAL 2, the tests 5, the JAL 2, J 2)
      {0x11, {kTextBase, kTargetsPass, kReadout, kEase, kHasTarget, kDial, kSine, kSine}, 2 + 5 + 2 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    SetUp();
    const harness::Setup s = setup({k.kind, 1, 4, 448, 0});
    const harness::Outcome o = harness::checked_run(kDriver, s);
    EXPECT_EQ(only(o, top), k.calls);
    expect_aim(o, kSp - 0xB0 - 0x110);
    // The full band (line 0 drawn at its top), the sprite, mode 1's 4 and 5,
    // the four guides 8, then the aim line's JAL 4, the steps and the restore.
    EXPECT_EQ(harness::own_cycles(kDriver, kDriver, 0x3E4FA0, s).own,
              49 + 10 + 35 + 7 * 20 + 19 + 4 + 5 + 8 + k.own + 4 + 6 + 12);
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
    const harness::Setup s = setup({kind, 1, 4, 448, 0});
    const harness::Outcome o = harness::checked_run(kDriver, s);
    EXPECT_EQ(only(o, {kTargetsPass, kReadout, kEase, kHasTarget, kDial, 0x356710, kSine}),
              (std::vector<u32>{kTargetsPass, kReadout, kEase, kHasTarget, 0x356710, 0x356710, 0x356710, 0x356710,
                                kSine, kSine}));
    expect_aim(o, kSp - 0xB0 - 0x110);
    // As the grid's, with the three class tests 8 and the box's JAL 2.
    EXPECT_EQ(harness::own_cycles(kDriver, kDriver, 0x3E4FA0, s).own,
              49 + 10 + 35 + 7 * 20 + 19 + 4 + 5 + 8 + 8 + 2 + 4 + 6 + 12);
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
    if (k.aim) want.insert(want.end(), {kSine, kSine});
    EXPECT_EQ(only(o, {kHasAim, kSine, kBand, kLine}), want);
    if (k.aim) expect_aim(o, kSp - 0x110);  // after the pop
    EXPECT_EQ(rd16(kState + 2), 4u) << "no step is counted";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kDriver, kDriver, 0x3E4FA0, s).own, k.own);
  }
}

}  // namespace
