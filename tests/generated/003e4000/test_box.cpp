// The overlay's rotating box of unit 0x3E4000 over the real matrix and
// vector routines of unit 0x348000 (the angle wrap, the rotations from three
// angles, the copy, the product and the transform): four passes of twelve
// edges between the transformed corners of the fixture cube, each pass
// fainter, then the angles step on. The matrix reset of unit 0x354000, the
// remainder of unit 0x404000 and the line routine of unit 0x3E0000 are
// recording stubs (the reset leaves the identity). Every run is in the
// three modes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x680000;
constexpr u32 kBox = 0x3E43A8, kRemainder = 0x407C50, kLine = 0x3E1888, kReset = 0x356710;
constexpr u32 kAngles = 0x1FC4A80, kCopy = 0x433440, kCorners = 0x46B3F0, kEdges = 0x46B470, kLines = 0x46B320;
constexpr u32 kFrame = kSp - 0x1D0;

u32 f(float x) { return std::bit_cast<u32>(x); }

const i16 kEdgeList[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};

class Box : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    const float d[3] = {0.01f, 0.02f, 0.03f}, step[3] = {0.05f, 0.06f, 0.07f};
    for (u32 j = 0; j < 3; ++j) {
      wr32(kGp - 0x784C + 4 * j, f(d[j]));
      wr32(kGp - 0x7840 + 4 * j, f(step[j]));
    }
    // The copied matrix: a scale of 2 and a translation that leaves some corners' screen y below 0.
    const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2048, -38400, 300, 1};
    for (u32 i = 0; i < 16; ++i) wr32(kCopy + 4 * i, f(m[i]));
    for (u32 k = 0; k < 8; ++k) {
      wr32(kCorners + 16 * k + 0, f(k & 1 ? 100.0f : -100.0f));
      wr32(kCorners + 16 * k + 4, f(k & 2 ? 100.0f : -100.0f));
      wr32(kCorners + 16 * k + 8, f(k & 4 ? 100.0f : -100.0f));
      wr32(kCorners + 16 * k + 12, f(1.0f));
    }
    for (u32 e = 0; e < 12; ++e) {
      wr16(kEdges + 4 * e, static_cast<u16>(kEdgeList[e][0]));
      wr16(kEdges + 4 * e + 2, static_cast<u16>(kEdgeList[e][1]));
    }
    for (u32 k = 0; k < 5; ++k) wr32(kLines + 4 * k, 0x11223300u * (k + 1));
    wr32(kLines - 4, 0x99AABB00u);
    wr16(0x1FC4A44, 1);
    // The angle wrap's period and bounds.
    wr32(kGp - 0x7930, f(6.0f));
    wr32(kGp - 0x792C, f(3.0f));
    wr32(kGp - 0x7928, f(-3.0f));
  }
  static harness::Setup setup() {
    // The matrix reset leaves the identity at sp, where the rotations apply.
    std::vector<u8> identity(64);
    for (u32 i = 0; i < 4; ++i) {
      const u32 one = f(1.0f);
      std::memcpy(&identity[20 * i], &one, 4);
    }
    harness::script(kReset, {.v0 = 0, .f0 = 0, .writes = {{ram(kFrame), identity}}});
    harness::script(kRemainder, {.v0 = 0, .f0 = f(0.7f), .writes = {}});
    return {.init = from_marked(kSp, kGp,
                                [](EeContext& c) {
                                  c.vu0.vf[0][3] = f(1.0f);
                                  // The angles, which the run steps on.
                                  wr32(kAngles + 0, f(0.1f));
                                  wr32(kAngles + 4, f(0.2f));
                                  wr32(kAngles + 8, f(0.3f));
                                }),
            .writes = {{kAngles, 12}}};
  }
};

TEST_F(Box, FourPassesOfTwelveEdgesThenTheAnglesStepOn) {
  const struct {
    const char* what;
    i16 cls;
    u32 colour;
    i16 last_edge[2];
  } cases[] = {
      {"class 1, the cube's edges", 1, 0x22446600, {2, 6}},
      // Signed halfwords: class -1 takes the word before the colours, corners
      // -1 and -2 the frame's words below the corners (the copy's rows 3 and 2).
      {"class -1, the last edge between corners -1 and -2", -1, 0x99AABB00, {-1, -2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    wr16(0x1FC4A44, static_cast<u16>(c.cls));
    wr16(kEdges + 4 * 11, static_cast<u16>(c.last_edge[0]));
    wr16(kEdges + 4 * 11 + 2, static_cast<u16>(c.last_edge[1]));
    i16 edge_list[12][2];
    std::memcpy(edge_list, kEdgeList, sizeof edge_list);
    edge_list[11][0] = c.last_edge[0];
    edge_list[11][1] = c.last_edge[1];
    const harness::Outcome o = harness::checked_run(kBox, setup());
    std::vector<u32> lines;
    for (const harness::StubCall& k : o.calls)
      if (k.target == kLine) lines.push_back(0);
    ASSERT_EQ(lines.size(), 48u);
    std::vector<harness::StubCall> edges;
    for (const harness::StubCall& k : o.calls)
      if (k.target == kLine) edges.push_back(k);
    for (u32 p = 0; p < 4; ++p)
      for (u32 e = 0; e < 12; ++e)
        EXPECT_EQ(edges[12 * p + e].t[0], sx(c.colour | (0x80u - 0x20u * p))) << p << " " << e;
    // The last pass's corners stand at sp+0x80 of the frame: its edges join them.
    for (u32 e = 0; e < 12; ++e) {
      SCOPED_TRACE(e);
      const u32 a = kFrame + 0x80 + 16 * static_cast<u32>(edge_list[e][0]);
      const u32 b = kFrame + 0x80 + 16 * static_cast<u32>(edge_list[e][1]);
      const harness::StubCall& l = edges[36 + e];
      EXPECT_EQ((std::array<u64, 4>{l.a[0], l.a[1], l.a[2], l.a[3]}),
                (std::array<u64, 4>{sx(rd32(a)), sx(rd32(a + 4)), sx(rd32(b)), sx(rd32(b + 4))}));
    }
    // The copy's row 2 moved by (-250, 16), the angles' record at sp+0x110.
    EXPECT_EQ(rd32(kFrame + 0x60), f(-250.0f));
    EXPECT_EQ(rd32(kFrame + 0x64), f(16.0f));
    EXPECT_EQ(rd32(kFrame + 0x110), kFrame + 0x100);
    // Each stepped angle is the wrap of the remainder the stub answers, 0.7
    // (inside the bounds +-3.0).
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(rd32(kAngles + 4 * j), f(0.7f)) << j;
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(rd32(kFrame + 0x100 + 4 * j), f(0.7f)) << "the last pass's angle " << j;
    u32 remainders = 0;
    for (const harness::StubCall& k : o.calls) remainders += k.target == kRemainder;
    EXPECT_EQ(remainders, 4u * 3 + 3);
    // What the wrap was asked for: A - k D in each pass k, then A + step, by
    // the console's rules (truncating).
    std::vector<u32> asked;
    for (const harness::StubCall& k : o.calls)
      if (k.target == kRemainder) asked.push_back(k.f12);
    const float a[3] = {0.1f, 0.2f, 0.3f}, d[3] = {0.01f, 0.02f, 0.03f}, step[3] = {0.05f, 0.06f, 0.07f};
    std::vector<u32> want;
    for (u32 k = 0; k < 4; ++k)
      for (u32 j = 0; j < 3; ++j) want.push_back(fpu_sub(f(a[j]), fpu_mul(f(static_cast<float>(k)), f(d[j]))));
    for (u32 j = 0; j < 3; ++j) want.push_back(fpu_add(f(a[j]), f(step[j])));
    EXPECT_EQ(asked, want);
    u32 resets = 0;
    for (const harness::StubCall& k : o.calls) resets += k.target == kReset && k.a[0] == kFrame;
    EXPECT_EQ(resets, 4u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                gp, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kBox, kBox, 0x3E45E0, setup()).own, 24u + 4 * 298 + 4 + 5 + 5 + 14);
  }
}

}  // namespace
