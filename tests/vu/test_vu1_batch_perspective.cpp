// Perspective batch with generated texture coordinates: cases worked out by
// hand on a seeded machine; the words no case names are compared with the
// second transcription.
#include <gtest/gtest.h>

#include <bit>

#include "tests/vu/vu1_batch_oracle.h"
#include "tests/vu/vu1_native_fixture.h"

using namespace vu1test;

namespace {

u32 F(float x) { return std::bit_cast<u32>(x); }
std::vector<u32> words(const u32* q) { return {q[0], q[1], q[2], q[3]}; }

struct Perspective : Vu1NativeFixture {
  u32* q(u32 a) { return m->qw(a * 16); }
  void set_q(u32 a, u32 x, u32 y, u32 z, u32 w) { m->set_qw(a * 16, x, y, z, w); }
  void SetUp() override {
    Vu1NativeFixture::SetUp();
    top = 0;
    // Position matrix: (x, y, z, 2); texture matrix: (x, y).
    m->set_vf(10, F(1), 0, 0, 0);
    m->set_vf(11, 0, F(1), 0, 0);
    m->set_vf(12, 0, 0, F(1), 0);
    m->set_vf(13, 0, 0, 0, F(2));
    m->set_vf(28, F(1), 0, 0, 0);
    m->set_vf(29, 0, F(1), 0, 0);
    m->set_vf(30, 0, 0, 0, 0);
    m->set_vf(21, 0, 0, 0, 0);
    m->set_vf(31, F(1), F(1), F(1), F(1));
    m->set_vf(1, F(5), F(6), F(0.75f), F(1));
    m->regs.i = F(128.0f);
    m->regs.vi[12] = 0x7FFF;
    m->regs.vi[13] = 0x8000;
    m->set_vf(20, F(128), F(64), F(32), F(9));
    m->set_vf(16, 0, 0, 0, 0);
    m->set_vf(17, 0, 0, 0, 0);
    m->set_vf(18, 0, 0, 0, 0);
    m->set_vf(26, 0, 0, 0, 0);
    m->set_vf(25, F(9), F(9), F(9), 0x00000001u);
  }
  void position(u32 v, float x, float y, float z) { set_q(v + 3, F(x), F(y), F(z), 0x12345678u); }
  void expect_oracle() const {
    const RunResult want = run_on(vu1oracle::perspective, *before, top);
    expect_state(*want.m);
    EXPECT_TRUE(calls == want.calls);
  }
};

// NLOOP 0 still writes both entry records and the header.
TEST_F(Perspective, EmptyFirstBatchWritesTheEntryRecords) {
  top = 0x80;
  m->set_vf(16, F(3), F(1), F(0.5f), F(1));
  m->set_vf(18, F(0.5f), 0, 0, 0);
  q(top + 5)[0] = 0x8000u;
  const u16 vi7 = m->regs.vi[7];
  run(vu1_program_73EA8BBC782DC3F4);

  auto e = expected();
  for (u32 k = 1; k <= 5; ++k) std::memcpy(e->qw((top + 261 + k) * 16), before->qw((top + k) * 16), 16);
  std::memcpy(e->regs.vf[14], before->qw((top + 9) * 16), 16);
  std::memcpy(e->regs.vf[23], before->qw((top + 3) * 16), 16);
  std::memcpy(e->regs.vf[19], before->qw((top + 4) * 16), 16);
  std::memcpy(e->regs.vf[24], before->qw((top + 5) * 16), 16);
  e->set_vf(27, F(1), F(1), F(1), F(2));
  e->set_vf(20, 128, 64, 32, 128);
  // First record: entry VF26, VF20, VF17 (0) with the entry VF18 inside.
  e->set_qw((top + 256) * 16, 0, 0, 0, 0);
  e->set_qw((top + 257) * 16, 128, 64, 32, 128);
  e->set_qw((top + 258) * 16, 0, 0, 0, 0);
  // ACC = VF16, VF18 = (2, 0, -0.5, -1): x outside, so the last ADC is 0xFFFF.
  std::memcpy(e->regs.acc, before->regs.vf[16], 16);
  e->set_vf(18, F(2), 0, F(-0.5f), F(-1));
  e->set_vf(17, 48, 16, 8, 16);
  e->set_qw((top + 259) * 16, F(9), F(9), F(9), 0x00000001u);
  e->set_qw((top + 260) * 16, 128, 64, 32, 128);
  e->set_qw((top + 261) * 16, 48, 16, 8, 0xFFFF);
  e->regs.clip = 1;
  e->regs.vi[1] = 0xFFFF;
  e->regs.vi[2] = 8;
  e->regs.vi[3] = 3;
  e->regs.vi[5] = top + 6;
  e->regs.vi[6] = top + 259;
  e->regs.vi[7] = top + 262;
  e->regs.vi[8] = 0;
  e->regs.vi[9] = 0x8000;
  e->regs.tpc = 0x1D10;
  expect_state(*e);
  EXPECT_TRUE(calls == (std::vector<Call>{kick_call(vi7, *before), xtop_call(top)})) << describe(calls);
}

// A one-vertex batch followed by another: the second header lands three
// quadwords after the first and the pending records overwrite part of it.
TEST_F(Perspective, OneVertexBatchThenAnother) {
  q(5)[0] = 0x0001u;
  position(6, 4, 2, 1);  // VF15 (4, 2, 1, 2): projected (2, 1, 0.5)
  q(15)[0] = 0x8001u;
  position(16, 8, 4, 2);  // projected (4, 2, 1), x outside the box
  run(vu1_program_73EA8BBC782DC3F4);

  EXPECT_EQ(words(q(256)), (std::vector<u32>{0, 0, 0, 0}));
  EXPECT_EQ(words(q(257)), (std::vector<u32>{128, 64, 32, 128}));
  EXPECT_EQ(words(q(258)), (std::vector<u32>{0, 0, 0, 0}));
  // The second batch converts the first batch's integers again (denormals).
  EXPECT_EQ(words(q(259)), (std::vector<u32>{F(9), F(9), F(9), 0}));
  EXPECT_EQ(words(q(260)), (std::vector<u32>{0, 0, 0, 128}));
  EXPECT_EQ(words(q(261)), (std::vector<u32>{0, 0, 0, 0}));
  for (u32 k = 1; k <= 3; ++k) EXPECT_EQ(0, std::memcmp(q(261 + k), before->qw(k * 16), 16)) << k;
  for (u32 k = 1; k <= 2; ++k) EXPECT_EQ(0, std::memcmp(q(264 + k), before->qw((10 + k) * 16), 16)) << k;
  EXPECT_EQ(words(q(267)), (std::vector<u32>{F(2), F(1), F(0.375f), 0}));
  EXPECT_EQ(words(q(268)), (std::vector<u32>{0, 0, 0, 128}));
  EXPECT_EQ(words(q(269)), (std::vector<u32>{32, 16, 8, 0}));
  for (u32 k = 270; k < 275; ++k) EXPECT_EQ(0, std::memcmp(q(k), before->qw(k * 16), 16)) << k;
  // The very last record copies VF25's bits, w included.
  EXPECT_EQ(words(q(275)), (std::vector<u32>{F(4), F(2), F(0.375f), 0x00000001u}));
  EXPECT_EQ(words(q(276)), (std::vector<u32>{0, 0, 0, 128}));
  EXPECT_EQ(words(q(277)), (std::vector<u32>{64, 32, 16, 0xFFFF}));
  EXPECT_EQ(m->regs.vi[1], 0xFFFF);
  EXPECT_EQ(m->regs.vi[3], 8);
  EXPECT_EQ(m->regs.vi[4], 8);
  EXPECT_EQ(m->regs.vi[5], 20);
  EXPECT_EQ(m->regs.vi[6], 275);
  EXPECT_EQ(m->regs.vi[11], 0);
  EXPECT_EQ(m->regs.q, F(0.5f));
  EXPECT_EQ(m->regs.status & 0x30u, 0u);
  expect_oracle();
}

// w = 0: Q = ±0x7FFFFFFF (±FLT_MAX in the products), status D set, I clear.
struct ZeroW {
  u32 w13;        // VF13.w
  bool negative;  // w fields of -0.0 so that the transform's w is -0.0
  u32 q;
  u32 out[3];
};
class PerspectiveZeroW : public Perspective, public ::testing::WithParamInterface<ZeroW> {};

TEST_P(PerspectiveZeroW, SetsDAndSaturates) {
  const ZeroW c = GetParam();
  m->regs.vf[13][3] = c.w13;
  if (c.negative) m->regs.vf[10][3] = m->regs.vf[11][3] = m->regs.vf[13][3] = 0x80000000u;
  m->regs.status = 0xFD0u | 0x10u;
  q(5)[0] = 0x8001u;
  position(6, 1, 0, -1);
  run(vu1_program_73EA8BBC782DC3F4);
  EXPECT_EQ(m->regs.q, c.q);
  EXPECT_EQ(m->regs.status, 0xFC0u | 0x20u);
  EXPECT_EQ(words(q(269)), (std::vector<u32>{c.out[0], c.out[1], c.out[2], q(269)[3]}));
  expect_oracle();
}

INSTANTIATE_TEST_SUITE_P(Signs, PerspectiveZeroW,
                         ::testing::Values(ZeroW{0x00000000u, false, 0x7FFFFFFFu, {0x7FFFFFFFu, 0, 0x80000000u}},
                                           ZeroW{0x80000000u, true, 0xFFFFFFFFu, {0x80000000u, 0, 0x7FFFFFFFu}},
                                           ZeroW{0x00000001u, false, 0x7FFFFFFFu, {0x7FFFFFFFu, 0, 0x80000000u}}));

// A vertex outside the box marks its own record and the next two; the last
// two records carry 0xFFFF instead of VI13.
struct AdcCase {
  const char* name;
  int outside;  // vertex index, -1 none
  u32 adc[5];
};
class PerspectiveAdc : public Perspective, public ::testing::WithParamInterface<AdcCase> {};

TEST_P(PerspectiveAdc, MarksAVertexAndTheNextTwo) {
  const AdcCase& c = GetParam();
  q(5)[0] = 0x8005u;
  for (int k = 0; k < 5; ++k) {
    if (k == c.outside) position(6 + 4 * k, 20, 0, 0);
    else position(6 + 4 * k, 1, 1, 1);
  }
  run(vu1_program_73EA8BBC782DC3F4);
  static constexpr u32 kSlot[5] = {267, 270, 273, 276, 279};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(q(kSlot[k] + 2)[3], c.adc[k]) << "vertex " << k;
  EXPECT_EQ(q(258)[3], 0u);
  EXPECT_EQ(q(261)[3], 0u);
  EXPECT_EQ(m->regs.vi[1], c.adc[4]);
  EXPECT_EQ(m->regs.vi[11], c.adc[2]);
  EXPECT_EQ(m->regs.vi[6], 279);
  expect_oracle();
}

INSTANTIATE_TEST_SUITE_P(Marks, PerspectiveAdc,
                         ::testing::Values(AdcCase{"none", -1, {0, 0, 0, 0, 0}},
                                           AdcCase{"first", 0, {0x8000, 0x8000, 0x8000, 0, 0}},
                                           AdcCase{"second", 1, {0, 0x8000, 0x8000, 0xFFFF, 0}},
                                           AdcCase{"fourth", 3, {0, 0, 0, 0xFFFF, 0xFFFF}},
                                           AdcCase{"last", 4, {0, 0, 0, 0, 0xFFFF}}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
