// The figure reference points of unit 0x34C000 (with the harness probes)
// over the real short vector transform 0x39B1E0 of unit 0x398000. The offset
// vectors at 0x5F5E50 and the joint number tables at 0x42F060 and 0x42EFB8
// are game data: fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x34C000>;
using V3 = std::array<i32, 3>;

constexpr u32 kPoints = 0x34F3D8, kPointsEnd = 0x34FA60;
constexpr u32 kR = 0x884EE0, kSp = 0x1F0000, kVectors = 0x5F5E50, kListA = 0x42F060, kListB = 0x42EFB8;
constexpr u32 kDescription = 0x600000;
constexpr u32 kJoint22 = kR + 0xD48, kJoint23 = kR + 0xD98;

constexpr u32 matrix(u32 j) { return kR + 0x654 + 80 * j; }
constexpr u32 position(u32 j) { return kR + 0x668 + 80 * j; }
constexpr V3 pos_of(u32 j) { return {static_cast<i32>(1000 * j + 1), static_cast<i32>(-1000 * static_cast<i32>(j) - 2), static_cast<i32>(7 * j + 3)}; }

// The offset vectors V0-V3 and the three joints' matrices (1.12 fixed
// point, exact on these vectors): joint 10 the identity, joint 2 a cycle of
// the axes, joint 6 two axes negated and one doubled.
constexpr i16 kV[4][3] = {{1, 2, 3}, {10, 20, 30}, {-5, 7, 100}, {300, -400, 500}};
constexpr i16 kM10[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
constexpr i16 kM2[9] = {0, 4096, 0, 0, 0, 4096, 4096, 0, 0};
constexpr i16 kM6[9] = {-4096, 0, 0, 0, 8192, 0, 0, 0, -4096};
V3 apply(const i16 (&m)[9], const i16 (&v)[3], u32 j) {
  V3 r;
  for (u32 i = 0; i < 3; ++i) r[i] = (m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2]) / 4096 + pos_of(j)[i];
  return r;
}

constexpr i32 kTableA[14] = {0, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 22, 23, 1};
constexpr i32 kTableB[8] = {2, 4, 6, 8, 10, 12, 14, 16};

V3 get3(u32 at) { return {static_cast<i32>(rd32(at)), static_cast<i32>(rd32(at + 4)), static_cast<i32>(rd32(at + 8))}; }
void put3(u32 at, V3 v) {
  for (u32 k = 0; k < 3; ++k) wr32(at + 4 * k, static_cast<u32>(v[k]));
}
constexpr V3 kUnset = {0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A};
// Joints 22 and 23 keep their positions (which are their world points).
constexpr V3 kKept = {-1, -1, -1};

harness::Spans point_writes() {
  return {{kJoint22, 12}, {kJoint23, 12}, {kR + 0x1F0, 20 * 14}, {kR + 0x308, 16 * 8}, {kR + 0x388, 12},
          {kR + 0x190, 48}};
}

// A figure with every joint's position, the three matrices, the state
// code and kind, the attachment flag and pairs.
harness::Setup points_run(i16 state, i16 kind, u8 attach, std::array<u8, 4> pairs) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [=](EeContext& c) {
                                std::memset(ram(kR + 0x190), 0x5A, 0x300);
                                for (u32 j = 0; j < 24; ++j) put3(position(j), pos_of(j));
                                std::memcpy(ram(matrix(10)), kM10, 18);
                                std::memcpy(ram(matrix(2)), kM2, 18);
                                std::memcpy(ram(matrix(6)), kM6, 18);
                                for (u32 k = 0; k < 4; ++k) {
                                  std::memcpy(ram(kVectors + 8 * k), kV[k], 6);
                                  wr16(kVectors + 8 * k + 6, 0x7777);
                                }
                                std::memcpy(ram(kListA), kTableA, sizeof kTableA);
                                std::memcpy(ram(kListB), kTableB, sizeof kTableB);
                                wr16(kR + 0x28, static_cast<u16>(state));
                                wr16(kR + 0x2A, static_cast<u16>(kind));
                                ram(kR + 0x118)[0] = attach;
                                wr32(kR + 0xC0, kDescription);
                                std::memcpy(ram(kDescription + 0x28), pairs.data(), 4);
                                c.gpr[a0].lo = kR;
                              }),
          .writes = point_writes()};
}

class Points : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// Joints 22 and 23 by the state code and kind: which matrix and vector,
// or unchanged; the number of transforms made.
TEST_F(Points, JointsTwentyTwoAndTwentyThreeByStateAndKind) {
  const V3 j22_from10 = apply(kM10, kV[0], 10), j23_from10 = apply(kM10, kV[1], 10);
  const V3 j23_from2 = apply(kM2, kV[2], 2), j22_from6 = apply(kM6, kV[3], 6);
  const struct { i16 state, kind; V3 j22, j23; } cases[] = {
      {4, 20, j22_from10, j23_from10}, {14, 20, kKept, j23_from2}, {14, 15, kKept, j23_from2},
      {14, 14, kKept, kKept},          {26, 20, j22_from6, kKept},   {32, 0, j22_from6, kKept},
      {5, 20, kKept, kKept},           {20, 14, kKept, kKept},
  };
  const V3 kept22 = pos_of(22), kept23 = pos_of(23);
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.state << " " << k.kind);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kPoints, points_run(k.state, k.kind, 0, {0, 0, 0, 0}));
    EXPECT_EQ(get3(kJoint22), k.j22 == kKept ? kept22 : k.j22);
    EXPECT_EQ(get3(kJoint23), k.j23 == kKept ? kept23 : k.j23);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, t0, t1, t2, t3, at, gp, sp, ra}));
    if (k.state == 5) {
      EXPECT_EQ(o.cycles, 647u);
    }
  }
}

// The lists through the tables, A8 and A11 lowered, A0 copied; a second
// call gives the same points (the lowering does not accumulate).
TEST_F(Points, PointListsAndTheirHeightAdjustments) {
  const harness::Setup s = points_run(5, 0, 0, {0, 0, 0, 0});
  for (u32 pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    harness::reset_run();
    harness::Setup again = s;
    if (pass == 1)
      again.init = from_marked(kSp, u12_unit::kGp, [](EeContext& c) {
        // the first call's points stay in place
        c.gpr[a0].lo = kR;
      });
    harness::checked_run(kPoints, again);
    for (u32 i = 0; i < 14; ++i) {
      V3 want = pos_of(static_cast<u32>(kTableA[i]));
      if (i == 8) want[1] -= 120;
      if (i == 11) want[1] -= 60;
      EXPECT_EQ(get3(kR + 0x1F0 + 20 * i), want) << i;
      EXPECT_EQ(rd32(kR + 0x1FC + 20 * i), 0x5A5A5A5Au) << i;
    }
    for (u32 i = 0; i < 8; ++i) {
      EXPECT_EQ(get3(kR + 0x308 + 16 * i), pos_of(static_cast<u32>(kTableB[i]))) << i;
      EXPECT_EQ(rd32(kR + 0x314 + 16 * i), 0x5A5A5A5Au) << i;
    }
    EXPECT_EQ(get3(kR + 0x388), pos_of(0));
  }
}

// A joint number of -1 in either list names the entry below joint 0 (a
// signed product); list B's last product leaves HI as its sign.
TEST_F(Points, ListJointsOfMinusOne) {
  constexpr V3 kBelow = {-7, 8, -9};
  harness::Setup s = points_run(5, 0, 0, {0, 0, 0, 0});
  s.init = harness::chained(s.init, [kBelow](EeContext&) {
             put3(kR + 0x668 - 80, kBelow);
             wr32(kListA + 4 * 13, 0xFFFFFFFFu);
             wr32(kListB + 4 * 7, 0xFFFFFFFFu);
           }).init;
  const harness::Outcome o = harness::checked_run(kPoints, s);
  EXPECT_EQ(get3(kR + 0x1F0 + 20 * 13), kBelow);
  EXPECT_EQ(get3(kR + 0x1F0 + 20 * 12), pos_of(23));
  EXPECT_EQ(get3(kR + 0x308 + 16 * 7), kBelow);
  EXPECT_EQ(get3(kR + 0x308 + 16 * 6), pos_of(14));
  EXPECT_EQ(o.ctx.hi.lo, ~u64{0});
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-80)));
  EXPECT_EQ(o.cycles, 647u);
}

// The attachment points: nothing without the flag; the first joint of a
// pair always, the second only when its byte is set; 19 read as 6 for kind
// 14; numbers from 24 on copy nothing.
TEST_F(Points, AttachmentPairsCopyTheFirstJointAlways) {
  const struct {
    const char* what;
    u8 flag;
    i16 kind;
    std::array<u8, 4> pairs;
    i32 first1, second1, first2, second2;  // -1 unchanged
  } cases[] = {
      {"flag clear", 0, 0, {5, 7, 8, 9}, -1, -1, -1, -1},
      {"second bytes 0", 1, 0, {5, 0, 8, 0}, 5, -1, 8, -1},
      {"second bytes set", 2, 0, {5, 7, 0, 9}, 5, 7, 0, 9},
      {"19 as 6 under kind 14", 1, 14, {19, 19, 3, 19}, 6, 6, 3, 6},
      {"19 kept under kind 20", 1, 20, {19, 4, 19, 0}, 19, 4, 19, -1},
      {"24 and beyond", 1, 14, {24, 23, 255, 24}, -1, 23, -1, -1},
      {"top bits set, 24 second", 1, 20, {0x80, 24, 0x97, 0xC3}, -1, -1, -1, -1},
      {"19 kept under kind 15", 1, 15, {2, 19, 19, 19}, 2, 19, 19, 19},
      {"19 as 6 under kind 14, pair 2 alone", 1, 14, {0, 0, 19, 0}, 0, -1, 6, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::checked_run(kPoints, points_run(7, k.kind, k.flag, k.pairs));
    const auto want = [](i32 j) { return j < 0 ? kUnset : pos_of(static_cast<u32>(j)); };
    EXPECT_EQ(get3(kR + 0x19C), want(k.first1));
    EXPECT_EQ(get3(kR + 0x190), want(k.second1));
    EXPECT_EQ(get3(kR + 0x1B4), want(k.first2));
    EXPECT_EQ(get3(kR + 0x1A8), want(k.second2));
  }
}

TEST_F(Points, TheReferencePointsEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kPoints, kPointsEnd}});
  EXPECT_EQ(mine.size() - 1, 13u);
  harness::Setup s = points_run(4, 20, 1, {5, 7, 8, 9});
  s.init = harness::chained(s.init, [](EeContext& c) {
             for (u32 off = 0x60; off < 0x100; off += 8) wr64(kSp + off, 0x1000);
             u12_unit::set_registers(c, {{s0, 0}, {s1, kR}, {s2, kJoint22}, {s3, position(10)}, {s4, kListA},
                                         {s5, 20}, {s6, 80}, {s7, kDescription}, {fp, 14}});
           }).init;
  s.frame = 0x100;
  s.max_dispatches = 2000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
