// Lit perspective batch entered at its loop head: the loop state comes from
// the registers. Cases worked out by hand; the words no case names are
// compared with the second transcription.
#include <gtest/gtest.h>

#include <bit>

#include "tests/vu/vu1_batch_oracle.h"
#include "tests/vu/vu1_native_fixture.h"

using namespace vu1test;

namespace {

u32 F(float x) { return std::bit_cast<u32>(x); }
std::vector<u32> words(const u32* q) { return {q[0], q[1], q[2], q[3]}; }

constexpr u16 kV = 0x40;   // the vertex at the loop head
constexpr u16 kO = 0x200;  // output pointer on entry

struct Lit : Vu1NativeFixture {
  u32* q(u32 a) { return m->qw(a * 16); }
  void set_q(u32 a, u32 x, u32 y, u32 z, u32 w) { m->set_qw(a * 16, x, y, z, w); }
  void SetUp() override {
    Vu1NativeFixture::SetUp();
    VuRegs& r = m->regs;
    // Light rows, light colours, ambient.
    m->set_vf(2, F(0.5f), F(-1), F(1), 0);
    m->set_vf(3, 0, 0, 0, 0);
    m->set_vf(4, 0, 0, 0, 0);
    m->set_vf(5, F(100), 0, 0, 0);
    m->set_vf(6, 0, F(100), 0, 0);
    m->set_vf(7, 0, 0, F(100), 0);
    m->set_vf(8, F(10), F(10), F(10), F(64));
    m->set_vf(9, 0, 0, F(255), 0);
    m->set_vf(1, 0, 0, 0, F(1));
    r.i = F(2);
    // Identity position matrix.
    m->set_vf(10, F(1), 0, 0, 0);
    m->set_vf(11, 0, F(1), 0, 0);
    m->set_vf(12, 0, 0, F(1), 0);
    m->set_vf(13, 0, 0, 0, F(1));
    // Pipeline values carried in.
    m->set_vf(14, F(4), F(2), F(1), F(2));    // position: projected (2, 1, 0.5)
    m->set_vf(15, F(6), F(3), 0, F(5));       // the previous transform
    m->set_vf(17, F(1), F(2), F(3), F(4));    // a projected position
    m->set_vf(19, F(-1), F(0.5f), F(2), F(77));  // a light vector
    m->set_vf(20, F(10), F(300), F(20), F(50));  // a colour
    m->set_vf(22, F(8), F(10), F(12), F(13));
    m->set_vf(23, F(2), F(4), F(6), F(7));
    r.q = F(0.5f);
    r.vi[2] = 8;
    r.vi[3] = 3;
    r.vi[5] = kV;
    r.vi[6] = kO;
    r.vi[8] = 1;
    r.vi[9] = 0x8000;
    r.vi[12] = 0x7FFF;
    set_q(kV, F(2), F(4), F(6), F(9));   // texture
    set_q(kV + 1, F(1), 0, 0, 0);        // normal
  }
  void expect_oracle() const {
    const RunResult want = run_on(vu1oracle::lit, *before, top);
    expect_state(*want.m);
    EXPECT_TRUE(calls == want.calls);
  }
};

// One vertex left: the entry record, the record of the carried vertex and
// the vertex's own, the last at o + 3 whatever the pending steps.
struct StepCase {
  u16 first, second;
};
class LitSteps : public Lit, public ::testing::WithParamInterface<StepCase> {};

TEST_P(LitSteps, WritesThreeRecordsTheLastAtOPlus3) {
  const StepCase c = GetParam();
  m->regs.vi[3] = c.first;
  m->regs.vi[2] = c.second;
  run(vu1_program_D2BDA22CF6A114B5);
  const u16 o1 = static_cast<u16>(kO + c.first);
  const u16 o2 = static_cast<u16>(o1 + 3);
  EXPECT_EQ(words(q(kO)), (std::vector<u32>{F(1), F(2), F(3), F(7)}));
  EXPECT_EQ(words(q(kO + 1)), (std::vector<u32>{10, 255, 20, 50}));
  EXPECT_EQ(words(q(kO + 2)), (std::vector<u32>{16, 32, 48, 64}));
  EXPECT_EQ(words(q(o1)), (std::vector<u32>{F(4), F(5), F(6), F(13)}));
  EXPECT_EQ(words(q(o1 + 1)), (std::vector<u32>{10, 60, 210, 128}));
  EXPECT_EQ(words(q(o1 + 2)), (std::vector<u32>{48, 24, 0, 16}));
  EXPECT_EQ(words(q(o2)), (std::vector<u32>{F(1), F(2), F(3), F(9)}));
  EXPECT_EQ(words(q(o2 + 1)), (std::vector<u32>{60, 10, 110, 128}));
  EXPECT_EQ(words(q(o2 + 2)), (std::vector<u32>{32, 16, 8, 16}));
  const VuRegs& r = m->regs;
  EXPECT_EQ(r.vi[2], 8);
  EXPECT_EQ(r.vi[3], c.second);
  EXPECT_EQ(r.vi[4], c.first);
  EXPECT_EQ(r.vi[5], kV + 3);
  EXPECT_EQ(r.vi[6], o2);
  EXPECT_EQ(r.vi[7], before->regs.vi[7]);
  EXPECT_EQ(r.vi[8], 0);
  EXPECT_EQ(r.vi[9], 0x8000);
  EXPECT_EQ(r.q, F(0.5f));
  EXPECT_EQ(r.tpc, 0x1F40u);
  EXPECT_EQ(r.status, before->regs.status & ~0x30u);
  EXPECT_TRUE(calls.empty()) << describe(calls);
  expect_oracle();
}

INSTANTIATE_TEST_SUITE_P(Pending, LitSteps,
                         ::testing::Values(StepCase{3, 8}, StepCase{8, 3}, StepCase{16, 3}, StepCase{0x7F0, 3}));

// A colour field above VF09.z is replaced by VF09.z's bits; alpha too.
TEST_F(Lit, ClampsAllFourColourFields) {
  m->regs.vf[9][2] = F(8);
  run(vu1_program_D2BDA22CF6A114B5);
  for (u32 a : {kO + 1u, kO + 4u, kO + 7u}) EXPECT_EQ(words(q(a)), (std::vector<u32>{8, 8, 8, 8})) << a;
  EXPECT_EQ(words(m->regs.vf[20]), (std::vector<u32>{F(8), F(8), F(8), F(8)}));
  expect_oracle();
}

// w = 0: q = ±0x7FFFFFFF, read as ±FLT_MAX, and status D.
TEST_F(Lit, ZeroWSaturatesAndSetsD) {
  m->set_vf(14, F(1), 0, F(-1), 0);
  m->regs.status = 0xFDFu;
  run(vu1_program_D2BDA22CF6A114B5);
  EXPECT_EQ(m->regs.q, 0x7FFFFFFFu);
  EXPECT_EQ(m->regs.status, 0xFEFu);
  EXPECT_EQ(words(q(kO + 3 + 3 + 2)), (std::vector<u32>{0x7FFFFFFFu, 0, 0x80000000u, 16}));
  expect_oracle();
}

// A further batch after the first: its header goes to o + 6 .. o + 10.
TEST_F(Lit, ReadsTheNextHeader) {
  m->regs.vi[9] = 0x0000;
  const u16 u = kV + 3;
  q(u + 5)[0] = 0xFFFF8001u;
  set_q(u + 8, F(2), F(2), F(2), F(1));  // its first vertex's position
  run(vu1_program_D2BDA22CF6A114B5);
  const u16 o1 = kO + 3;
  // The last two records overwrite the rest of it.
  for (u32 k = 1; k <= 2; ++k) EXPECT_EQ(0, std::memcmp(q(o1 + 5 + k), before->qw((u + k) * 16), 16)) << k;
  EXPECT_EQ(m->regs.vi[6], o1 + 8 + 3);
  EXPECT_EQ(m->regs.vi[9], 0x8001);
  EXPECT_EQ(m->regs.vi[5], u + 9);
  EXPECT_EQ(m->regs.vi[4], 8);
  EXPECT_EQ(0, std::memcmp(m->regs.vf[24], before->qw((u + 5) * 16), 16));
  EXPECT_EQ(0, std::memcmp(m->regs.vf[27], before->qw((u + 4) * 16), 16));
  expect_oracle();
}

// A count of 0 is decremented to 0xFFFF: 65,536 vertex steps in all.
TEST_F(Lit, CountZeroRunsAFullTurnOfTheCounter) {
  m->regs.vi[8] = 0;
  run(vu1_program_D2BDA22CF6A114B5);
  EXPECT_EQ(m->regs.vi[8], 0);
  EXPECT_EQ(m->regs.vi[5], kV);  // 3 × 65,536 wraps to the start
  EXPECT_EQ(m->regs.vi[4], 3);
  EXPECT_EQ(m->regs.vi[3], 3);
  EXPECT_EQ(m->regs.vi[6], static_cast<u16>(kO + 3 + 8 + 3 * 65534 + 3));
  expect_oracle();
}

}  // namespace
