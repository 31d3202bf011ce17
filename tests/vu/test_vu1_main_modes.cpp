// Main vertex routine entered at its mode choice (133673A169058B58): the
// packet state comes in the registers; no kick, no XTOP.
#include <gtest/gtest.h>

#include "tests/vu/test_vu1_main_fixture.h"

using namespace vu1test;

namespace {

constexpr u16 kOut = 0x200;

struct Modes : MainFixture {
  // The standard vertex of the fixture's packet as the current one.
  void SetUp() override {
    MainFixture::SetUp();
    VuRegs& r = m->regs;
    std::memcpy(r.vf[14], q(kH + 9), 16);
    std::memcpy(r.vf[18], q(kH + 8), 16);
    r.vi[5] = kH + 6;
    r.vi[6] = kOut;
    r.vi[8] = 1;
    r.vi[9] = 0x8001;
    r.vi[10] = 0;
    r.vi[11] = 0;
    r.clip = 0;
  }
};

// The entry clipping flag's two newest judgements reach the kick test of
// the entry loop's first vertex; older ones do not.
TEST_F(Modes, EntryJudgementsReachTheFirstVertex) {
  for (const u32 clip : {0x000040u, 0x000800u, 0x000001u, 0x001000u, 0xFC0000u}) {
    SetUp();
    m->regs.clip = clip;
    run(vu1_program_133673A169058B58);
    EXPECT_EQ(q(kOut + 2)[3], clip < 0x1000u ? 0x8100u : 0x100u) << clip;
    EXPECT_EQ(m->regs.clip, (clip << 6) & 0xFFFFC0u) << clip;
  }
}

// VI11 non-zero selects mode 0x20 whatever VI10 holds; otherwise 0x40, 0x100
// or the default, in that order.
TEST_F(Modes, ModeChoiceAtEntry) {
  struct ModeCase {
    u16 vi10, vi11;
    u32 tpc;
    u16 vi11_after;
    std::vector<u32> rgba;
    u32 xyz_w;
  };
  const ModeCase cases[] = {
      {0x40, 0x1234, 0x800, 0x1234, {20, 30, 40, 128}, 0x100}, {0x100, 1, 0x800, 1, {20, 30, 40, 128}, 0x100},
      {0, 0x8000, 0x800, 0x8000, {20, 30, 40, 128}, 0x100},    {0x40, 0, 0x5A0, 0x40, {255, 10, 255, 64}, 0x100},
      {0x140, 0, 0x5A0, 0x40, {255, 10, 255, 64}, 0x100},      {0x100, 0, 0x930, 0x100, {10, 20, 30, 128}, 0},
      {0x2F, 0, 0x5A0, 0, {255, 10, 255, 64}, 0x100},
  };
  for (const ModeCase& c : cases) {
    SetUp();
    m->regs.vi[10] = c.vi10;
    m->regs.vi[11] = c.vi11;
    run(vu1_program_133673A169058B58);
    const VuRegs& r = m->regs;
    EXPECT_EQ(r.tpc, c.tpc) << c.vi10 << " " << c.vi11;
    EXPECT_EQ(r.vi[11], c.vi11_after) << c.vi10 << " " << c.vi11;
    EXPECT_EQ(words(q(kOut + 1)), c.rgba) << c.vi10 << " " << c.vi11;
    EXPECT_EQ(words(q(kOut + 0)), (std::vector<u32>{F(1), F(2), F(0.5f), F(1)}));
    EXPECT_EQ(q(kOut + 2)[3], c.xyz_w);
    EXPECT_EQ(r.vi[3], kOut);
    EXPECT_EQ(r.vi[5], kH + 10);
    EXPECT_EQ(r.vi[6], kOut + 3);
    EXPECT_EQ(r.vi[7], kEntryVi7);
    EXPECT_EQ(r.vi[8], 0);
    EXPECT_EQ(r.vi[10], c.vi10);
    EXPECT_EQ(r.q, F(0.5f));
    EXPECT_TRUE(calls.empty()) << describe(calls);
  }
}

// An EOP tag ends the run after the loop: the header that follows is not
// read, and nothing but the vertex's three quadwords is written.
TEST_F(Modes, EndOfPacketStopsBeforeTheNextHeader) {
  m->regs.vi[11] = 0x20;
  run(vu1_program_133673A169058B58);
  auto e = expected();
  std::memcpy(e->data, m->data, 16384);
  for (u32 k = 0; k < 3; ++k) std::memcpy(e->qw((kOut + k) * 16), was(kOut + k), 16);
  EXPECT_EQ(diff_data(e->data, before->data), "");
  EXPECT_EQ(m->regs.vi[9], 0x8001);
  EXPECT_EQ(m->regs.vi[10], before->regs.vi[10]);
  EXPECT_EQ(m->regs.clip, 0u);
}

// After the entry loop, a header: the first two vertices of the new packet
// take the three judgements of VF31 into their kick test.
TEST_F(Modes, HeaderJudgementsMarkTheFirstTwoVertices) {
  for (const bool outside : {true, false}) {
    SetUp();
    m->regs.vi[9] = 0x0001;  // the packet at kH + 10 follows
    const u32 h = kH + 10;
    packet(h, 0x10, 3, true);
    for (u32 k = 0; k < 3; ++k) vertex(h + 6 + 4 * k, {1, 2, 3, 4}, {F(2), F(4), 0, F(1)}, {0, 0, 0, 0}, {0, F(8), F(12), F(1)});
    if (outside) m->regs.vf[31][0] = F(1.5f);  // x > 1: outside, the vertices' x = 0 stays inside
    run(vu1_program_133673A169058B58);
    const u32 o = kOut + 3;
    for (u32 k = 0; k < 5; ++k) EXPECT_EQ(0, std::memcmp(q(o + k), was(h + 1 + k), 16)) << k;
    const u32 marked = outside ? 0x8100u : 0x100u;
    EXPECT_EQ(q(o + 7)[3], marked);
    EXPECT_EQ(q(o + 10)[3], marked);
    EXPECT_EQ(q(o + 13)[3], 0x100u);
    EXPECT_EQ(m->regs.vi[11], 0x10);
    EXPECT_EQ(m->regs.tpc, 0x6D0u);
    EXPECT_EQ(m->regs.vi[6], o + 5 + 9);
    EXPECT_EQ(m->regs.vi[3], o + 5 + 6);
    EXPECT_EQ(m->regs.vi[5], h + 6 + 12);
  }
}

// A following header of count 0: copied, VI06 not moved, TPC 0x5A0, VI11 as
// the packet before left it.
TEST_F(Modes, EmptyHeaderEndsTheRun) {
  m->regs.vi[9] = 0x0001;
  m->regs.vi[11] = 0x77;
  const u32 h = kH + 10;
  packet(h, 0x2, 0, false);
  run(vu1_program_133673A169058B58);
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(0, std::memcmp(q(kOut + 3 + k), was(h + 1 + k), 16)) << k;
  EXPECT_EQ(m->regs.tpc, 0x5A0u);
  EXPECT_EQ(m->regs.vi[11], 0x77);
  EXPECT_EQ(m->regs.vi[6], kOut + 3);
  EXPECT_EQ(m->regs.vi[5], h + 6);
  EXPECT_EQ(m->regs.vi[3], kOut);
  EXPECT_EQ(m->regs.vi[10], 0x2);
  EXPECT_EQ(m->regs.vi[9], 0);
}

// A count of 0 at entry runs 65,536 turns: the pointers come round to
// where they started.
TEST_F(Modes, EntryCountZeroRunsAFullTurn) {
  m->regs.vi[8] = 0;
  m->regs.vi[11] = 0x20;
  run(vu1_program_133673A169058B58);
  EXPECT_EQ(m->regs.vi[8], 0);
  EXPECT_EQ(m->regs.vi[5], kH + 6);
  EXPECT_EQ(m->regs.vi[6], kOut);
  EXPECT_EQ(m->regs.vi[3], kOut - 3);
  EXPECT_EQ(m->regs.tpc, 0x800u);
}

}  // namespace
