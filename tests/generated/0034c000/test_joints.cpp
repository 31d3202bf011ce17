// The fixed-point joint pass of unit 0x34C000 (with the harness probes), over
// the unit's own rest angles, angle-triple matrices and figure slots. The
// callees outside the unit are recording stubs: 0x3A9520 answers the integer
// method, 0x3626B8 the substitution (and leaves a matrix address in its
// slot), 0x3AE6C0 the mode-5 factor. The joint angle table, the trail
// parameter table and the figure are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;

constexpr u32 kPass = 0x34EF20, kPassEnd = 0x34F288;
constexpr u32 kMethod = 0x3A9520, kIntAngles = 0x3986D8, kWork = 0x3A02C0, kSubstitute = 0x3626B8;
constexpr u32 kCompose = 0x39B768, kModeFactor = 0x3AE6C0, kScale = 0x39BFB0;
constexpr u32 kGp = u12_unit::kGp;
constexpr u32 kMode = kGp - 0x74D0, kFigure = 0x884EE0, kFigureNumber = 1, kSp = 0x1F0000, kFrame = kSp - 240;
constexpr u32 kSource = 0x100000;  // the matrix the substitution names
constexpr u32 kSlots = 0x8791A0 + 160 * kFigureNumber;
using L = kit::UnitInfo<0x34C000>;

constexpr u32 entry(u32 j) { return kFigure + 0x630 + 80 * j; }

struct Pass {
  u16 joints = 18;
  u16 bits = 0;
  u32 work = 0;  // R+0xB5DC
  i16 mode = 0;
  u64 substituted = 0;  // 0x3626B8's answer
  u16 kind = 33;
};

void place_pass(const Pass& p) {
  std::memset(ram(kFigure), 0, 0xB8A0);
  wr16(kFigure + 0x20, kFigureNumber);
  wr16(kFigure + 0x2A, p.kind);
  for (u32 b = 0; b < 32; ++b) ram(kFigure + 0x508)[b] = static_cast<u8>(0x40 + b);
  for (u32 j = 0; j < 24; ++j) {
    for (u32 b = 0; b < 32; ++b) ram(entry(j) + 4)[b] = static_cast<u8>(j * 8 + b);
    wr32(entry(j) + 0x48, j == 0 ? kFigure + 0x528 - 0x24 : entry(j - 1));
  }
  wr16(kFigure + 0xB050, p.joints);
  wr16(kFigure + 0xB130, p.bits);
  wr32(kFigure + 0xB5DC, p.work);
  wr16(kMode, static_cast<u16>(p.mode));
  for (u32 k = 0; k < 9; ++k) wr16(kSource + 2 * k, 0x1100 + k);
  std::memset(ram(kSlots), 0xCC, 18 * 32);
  std::memset(ram(0x1FAB710), 0, 16);  // no trail parameters: joints 18 on keep their matrices
}

Spans pass_writes() {
  return {{kFigure + 0x528, 32}, {kFigure + 0xB390, 18 * 32}, {kSlots, 18 * 32}};
}

harness::Setup pass_run(const Pass& p) {
  harness::script(kMethod, {.v0 = 0});
  harness::script(kModeFactor, {.v0 = 0x0800});
  // The substitution's answer, and the matrix address it leaves at sp+64.
  std::vector<u8> address(4);
  std::memcpy(address.data(), &kSource, 4);
  harness::script(kSubstitute, {.v0 = p.substituted, .writes = {{ram(kFrame + 64), address}}});
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [p](EeContext& c) {
                                place_pass(p);
                                c.gpr[a0].lo = kFigure;
                              }),
          .memory = {{ram(kFigure + 0x500), 0x100}, {ram(kFigure + 0xB390), 0x240}, {ram(kSlots), 18 * 32}},
          .writes = pass_writes()};
}

class Joints : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(Joints, EighteenJointsComposeTheirLocalMatrices) {
  const harness::Setup s = pass_run({});
  const harness::Outcome o = harness::checked_run(kPass, s);
  // The root world matrix is the base matrix; every local matrix is kept.
  EXPECT_EQ(std::memcmp(ram(kFigure + 0x528), ram(kFigure + 0x508), 32), 0);
  for (u32 j = 0; j < 18; ++j)
    EXPECT_EQ(std::memcmp(ram(kFigure + 0xB390 + 32 * j), ram(entry(j) + 4), 32), 0) << j;
  // Each joint's triple through the integer method, then its world matrix
  // from its parent's and its own local one.
  const auto angles = stub_calls_to(o, kIntAngles), composes = stub_calls_to(o, kCompose);
  ASSERT_EQ(angles.size(), 18u);
  ASSERT_EQ(composes.size(), 18u);
  for (u32 j = 0; j < 18; ++j) {
    EXPECT_EQ(angles[j].a[0], kFrame);
    EXPECT_EQ(angles[j].a[1], entry(j) + 4);
    EXPECT_EQ(composes[j].a[0], rd32(entry(j) + 0x48) + 0x24) << j;
    EXPECT_EQ(composes[j].a[1], entry(j) + 4);
    EXPECT_EQ(composes[j].a[2], entry(j) + 0x24);
  }
  EXPECT_TRUE(stub_calls_to(o, kSubstitute).empty());
  EXPECT_TRUE(stub_calls_to(o, kModeFactor).empty());
  EXPECT_EQ(rd32(kSlots), 0xCCCCCCCCu);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(kPass, kPass, kPassEnd, s).own, 925u);
}

// The figure kind goes to the factor signed; modes -1 and 0x8005 are not 5.
TEST_F(Joints, ModeFiveScalesTheBaseMatrixFirst) {
  for (const i16 mode : {i16{-1}, i16{-32763}}) {
    SCOPED_TRACE(mode);
    const harness::Setup s = pass_run({.mode = mode});
    const harness::Outcome o = harness::checked_run(kPass, s);
    EXPECT_TRUE(stub_calls_to(o, kModeFactor).empty());
    EXPECT_TRUE(stub_calls_to(o, kScale).empty());
    EXPECT_EQ(harness::own_cycles(kPass, kPass, kPassEnd, s).own, 925u);
  }
  for (const auto& [kind, want] : {std::pair<u16, u64>{33, 33}, std::pair<u16, u64>{0x8021, sx(0xFFFF8021u)}}) {
  SCOPED_TRACE(kind);
  const harness::Setup s = pass_run({.mode = 5, .kind = kind});
  const harness::Outcome o = harness::checked_run(kPass, s);
  ASSERT_EQ(o.calls.size(), 2u + 3u * 18u);  // then the method, the angles and the compose of each joint
  EXPECT_EQ(o.calls[0].target, kModeFactor);
  EXPECT_EQ(o.calls[0].a[0], want);  // the figure kind
  EXPECT_EQ(o.calls[1].target, kScale);
  EXPECT_EQ(o.calls[1].a[0], kFigure + 0x508);
  EXPECT_EQ(o.calls[1].a[1], kFrame + 48);
  for (u32 off : {48u, 52u, 56u}) EXPECT_EQ(rd32(kFrame + off), 0x0800u) << off;
  EXPECT_EQ(harness::own_cycles(kPass, kPass, kPassEnd, s).own, 925u + 8u);
  }
}

// With the work word set, joints 1-17 take their local matrix from 0x3A02C0;
// joint 0 keeps the direct form.
TEST_F(Joints, TheWorkWordRoutesJointsOneToSeventeen) {
  const harness::Setup s = pass_run({.work = 1});
  const harness::Outcome o = harness::checked_run(kPass, s);
  const auto angles = stub_calls_to(o, kIntAngles), works = stub_calls_to(o, kWork);
  ASSERT_EQ(angles.size(), 18u);
  ASSERT_EQ(works.size(), 17u);
  EXPECT_EQ(angles[0].a[1], entry(0) + 4);
  for (u32 j = 1; j < 18; ++j) {
    EXPECT_EQ(angles[j].a[1], kFrame + 16) << j;
    EXPECT_EQ(works[j - 1].a[0], j);
    EXPECT_EQ(works[j - 1].a[1], kFigure);
    EXPECT_EQ(works[j - 1].a[2], kFrame + 16);
    EXPECT_EQ(works[j - 1].a[3], kFigure + 0xB630 + 32 * j);
  }
  EXPECT_EQ(harness::own_cycles(kPass, kPass, kPassEnd, s).own, 925u + 17u * 10u);
}

// Substitution: a non-zero answer copies the named matrix's 3x3 part into
// the next slot; a zero one fills none but still uses what the callee left.
TEST_F(Joints, SubstitutedMatricesFillTheFiguresSlots) {
  for (const u64 answer : {1u, 0u}) {
    SCOPED_TRACE(answer);
    const harness::Setup s = pass_run({.bits = 0x8001, .substituted = answer});
    const harness::Outcome o = harness::checked_run(kPass, s);
    const auto subs = stub_calls_to(o, kSubstitute), composes = stub_calls_to(o, kCompose);
    ASSERT_EQ(subs.size(), 18u);
    ASSERT_EQ(composes.size(), 18u);
    for (u32 j = 0; j < 18; ++j) {
      EXPECT_EQ(subs[j].a[0], kFigure);
      EXPECT_EQ(subs[j].a[1], j);
      EXPECT_EQ(subs[j].a[2], kFrame + 64);
      EXPECT_EQ(composes[j].a[1], kSource) << j;
      for (u32 k = 0; k < 9; ++k)
        EXPECT_EQ(rd16(kSlots + 32 * j + 2 * k), answer ? 0x1100u + k : 0xCCCCu) << j << " " << k;
      EXPECT_EQ(rd16(kSlots + 32 * j + 18), 0xCCCCu);  // only the 3x3 part
    }
    EXPECT_EQ(harness::own_cycles(kPass, kPass, kPassEnd, s).own, answer ? 3085u : 979u);
  }
}

// Nineteen joints go on to joint 18: its trail (a figure without trail
// parameters leaves it), then a slot for it whatever the substitution says.
TEST_F(Joints, ANineteenthJointIsTrailedAndComposed) {
  const harness::Setup s = pass_run({.joints = 19, .bits = 1, .substituted = 0});
  const harness::Outcome o = harness::checked_run(kPass, s);
  const auto subs = stub_calls_to(o, kSubstitute), composes = stub_calls_to(o, kCompose);
  ASSERT_EQ(subs.size(), 19u);
  ASSERT_EQ(composes.size(), 19u);
  EXPECT_EQ(subs[18].a[1], 18u);
  EXPECT_EQ(composes[18].a[0], entry(17) + 0x24);
  EXPECT_EQ(composes[18].a[1], kSource);
  EXPECT_EQ(composes[18].a[2], entry(18) + 0x24);
  // The second loop filled no slot for its zero answers; the third one fills the first.
  for (u32 k = 0; k < 9; ++k) EXPECT_EQ(rd16(kSlots + 2 * k), 0x1100u + k) << k;
  EXPECT_EQ(rd16(kSlots + 32), 0xCCCCu);
}

// The joint count is signed: -1 and 0x8013 are below 19 and stop after
// joint 17; 20 runs the third loop twice, here without the substitution bit
// (each joint's own local matrix).
TEST_F(Joints, TheJointCountBoundsTheThirdLoop) {
  const struct { u16 joints; u32 composed; } cases[] = {{0xFFFF, 18}, {0x8013, 18}, {18, 18}, {20, 20}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.joints);
    const harness::Setup s = pass_run({.joints = k.joints});
    const harness::Outcome o = harness::checked_run(kPass, s);
    const auto composes = stub_calls_to(o, kCompose);
    ASSERT_EQ(composes.size(), k.composed);
    for (u32 j = 18; j < k.composed; ++j) {
      EXPECT_EQ(composes[j].a[0], entry(j - 1) + 0x24) << j;
      EXPECT_EQ(composes[j].a[1], entry(j) + 4) << j;
      EXPECT_EQ(composes[j].a[2], entry(j) + 0x24) << j;
    }
    EXPECT_TRUE(stub_calls_to(o, kSubstitute).empty());
    // Past 18: the four words before the loop, then 19 a joint without the bit.
    const u64 third = k.composed > 18 ? 4u + 19u * (k.composed - 18) : 0u;
    EXPECT_EQ(harness::own_cycles(kPass, kPass, kPassEnd, s).own, 925u + third);
  }
}

// Figure -1's slots lie below figure 0's: the first slot is found by a
// signed figure number.
TEST_F(Joints, FigureMinusOneFillsTheSlotsBelowFigureZero) {
  constexpr u32 kSlotsM = 0x8791A0 - 160;
  harness::Setup s = pass_run({.bits = 1, .substituted = 1});
  s.init = harness::chained(s.init, [](EeContext&) {
             wr16(kFigure + 0x20, 0xFFFF);
             std::memset(ram(kSlotsM), 0xCC, 18 * 32 + 32);
           }).init;
  s.writes = pass_writes() + Spans{{kSlotsM, 18 * 32}};
  const harness::Outcome o = harness::checked_run(kPass, s);
  for (u32 j = 0; j < 18; ++j)
    for (u32 k = 0; k < 9; ++k) EXPECT_EQ(rd16(kSlotsM + 32 * j + 2 * k), 0x1100u + k) << j << " " << k;
  EXPECT_EQ(rd16(kSlotsM + 18 * 32), 0xCCCCu);
  EXPECT_EQ(stub_calls_to(o, kCompose).size(), 18u);
}

TEST_F(Joints, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kPass, kPassEnd}});
  EXPECT_EQ(mine.size() - 1, 20u);
  harness::Setup s = pass_run({.bits = 1, .substituted = 1});
  s.init = harness::chained(s.init, [](EeContext& c) {
             for (u32 off = 0; off < 240; off += 16) wr64(kSp + off, 0x1000);
             wr32(kSp + 64, kSource);
             const u32 at = harness::sweep_address();
             u12_unit::set_registers(c, {{s1, at >= 0x34F198 ? 18 : 17}, {s2, entry(17)}, {s3, kSlots},
                                         {s4, kFigure}, {s5, kSp + 64}, {s6, kFigure + 0x8000},
                                         {s7, kFigure + 0xB390}, {fp, kFigure + 0xB630}, {s0, 19},
                                         {t0, kSource}, {t1, 0}, {t2, 0}, {t3, 0}, {t5, 6},
                                         {v0, at == 0x34F0A0 ? kSlots : 1}});  // the slot figure_slot gave
             wr16(kFigure + 0xB050, 18);
           }).init;
  s.frame = 240;
  s.max_dispatches = 2000;
  s.writes = pass_writes() + Spans{{kFigure + 0x508, 32}};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(Joints, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u12_unit::entries_34c000();
  EXPECT_EQ(expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
