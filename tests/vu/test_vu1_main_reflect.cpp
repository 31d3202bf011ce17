// Main vertex routine, the paths that reflect the vector to the reference
// point VF21: 0x8 (linear map) and 0x4 / 0x400 (angle around y). Every
// arctangent expectation is worked out with this host's atan2f at run time.
// The two points where the keys' descriptions differ are checked per key.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vu/test_vu1_main_fixture.h"

using namespace vu1test;

namespace {

// 133673 starts at its mode choice: one vertex of mode 0x20 at kH - 4, then
// the standard packet at kH; its output goes from kOut133.
constexpr u16 kOut133 = 0x200;
constexpr u32 kO2 = kOut133 + 3;  // output of the packet at kH

struct Reflect : MainFixture {
  void SetUp() override {
    MainFixture::SetUp();
    // No rotation: sine 0, cosine 1.
    m->regs.vf[2][3] = 0;
    m->regs.vf[3][3] = F(1);
    // L = VF21 - p = (0, 0, 3); normal +z.
    vertex(kH + 6, {10, 20, 30, 128}, {F(2), F(4), F(99), F(1)}, {0, 0, F(1), 0}, {F(4), F(8), F(12), F(1)});
    q(kH + 3)[3] = F(2);  // the VF26.w a short first vertex takes
  }
  // Entry state of 133673 for the packet at kH to be its second.
  void enter_before_packet() {
    VuRegs& r = m->regs;
    vertex(kH - 4, {1, 2, 3, 4}, {F(2), F(4), 0, F(1)}, {0, 0, 0, 0}, {F(4), F(8), F(12), F(1)});
    std::memcpy(r.vf[14], q(kH - 1), 16);
    r.vi[5] = kH - 4;
    r.vi[6] = kOut133;
    r.vi[8] = 1;
    r.vi[9] = 0;
    r.vi[10] = 0;
    r.vi[11] = 0x20;
  }
  // Output base of the standard vertex for a key.
  u32 out(NativeVuFn fn) const { return fn == vu1_program_133673A169058B58 ? kO2 : kO; }
  void run_key(NativeVuFn fn) {
    if (fn == vu1_program_133673A169058B58) enter_before_packet();
    run(fn);
  }
};

// ---- path 0x8 -------------------------------------------------------------------------

// One drawn vertex, the whole record: L = (0, 0, 3), P = 1/3, v = (0, 0, 1),
// R = (0, 0, 1); S, T = (R.x + 1, R.z + 1) · Q · VF09.w. Fog 300, limited
// to 255 after the guard band (98C7).
TEST_F(Reflect, PointPathDrawnVertexWholeRecord) {
  path(0x8);
  m->regs.vf[6][3] = F(294);
  run(vu1_program_98C7DF5B6B6D6D3C);
  auto e = expected();
  VuRegs& r = e->regs;
  for (u32 k = 0; k < 5; ++k) std::memcpy(e->qw((kO + k) * 16), was(kH + 1 + k), 16);
  const float p3 = 1.0f / std::sqrt(9.0f);
  e->set_qw((kO + 5) * 16, F(0.125f), F(0.25f), F(0.5f), 0x33);
  e->set_qw((kO + 6) * 16, 10, 20, 30, 64);
  e->set_qw((kO + 7) * 16, 32, 64, 96, 0xFF0);
  std::memcpy(r.vf[14], was(kH + 13), 16);
  e->set_vf(15, F(4), F(8), F(12), F(2));
  e->set_vf(16, 32, 64, 96, 0xFF0);
  e->set_vf(17, F(2.0f / 64 - 1), F(4.0f / 64 - 1), F(6.0f / 64 - 1), F(599));
  e->set_vf(18, 0, 0, F(2), 0);
  e->set_vf(19, 0, was(kH + 4)[1], F(1), was(kH + 4)[3]);
  e->set_vf(20, 10, 20, 30, 64);
  e->set_vf(22, 0, 0, F(3), before->regs.vf[22][3]);
  e->set_vf(23, F(1), before->regs.vf[23][1], 0, before->regs.vf[23][3]);
  e->set_vf(24, F(0.125f), F(0.25f), F(0.5f), 0x33);
  e->set_vf(25, 0, 0, F(3 * p3), was(kH + 2)[3]);
  e->set_vf(26, F(1), F(2), F(2), F(0.125f));
  e->set_vf(27, F(1), F(1), F(1), F(1));
  r.acc[0] = 0, r.acc[1] = 0, r.acc[2] = F(1), r.acc[3] = F(600);
  r.q = F(0.5f);
  r.p = F(p3);
  r.mac = 0;
  // n.y·v.y = 0 leaves its sticky zero bit.
  r.status = (kEntryStatus & 0xFC0u) | 0x40u;
  r.clip = shifted(kEntryClip, 0, 4);
  r.vi[1] = r.vi[2] = 0xFF0;
  r.vi[3] = kO + 5;
  r.vi[5] = kH + 10;
  r.vi[6] = kO + 8;
  r.vi[7] = kO;
  r.vi[8] = 0;
  r.vi[9] = 0x8001;
  r.vi[10] = 0x8;
  r.vi[11] = 0x8;
  r.tpc = 0xB60;
  expect_state(*e);
  expect_calls();
}

// The first disputed point: 98C7 forms the guard band from the fog before
// its limit, 133673 after it. Below the limit both agree.
TEST_F(Reflect, PointPathGuardBandFogPerKey) {
  struct FogCase {
    NativeVuFn fn;
    float offset;
    float acc_w;
  };
  const FogCase cases[] = {{vu1_program_98C7DF5B6B6D6D3C, 294, 600}, {vu1_program_133673A169058B58, 294, 510},
                           {vu1_program_98C7DF5B6B6D6D3C, 10, 32},   {vu1_program_133673A169058B58, 10, 32},
                           {vu1_program_98C7DF5B6B6D6D3C, -20, -28}, {vu1_program_133673A169058B58, -20, 0}};
  for (const FogCase& c : cases) {
    SetUp();
    path(0x8);
    m->regs.vf[6][3] = F(c.offset);
    run_key(c.fn);
    EXPECT_EQ(m->regs.acc[3], F(c.acc_w)) << c.offset;
    EXPECT_EQ(m->regs.vf[17][3], F(c.acc_w - 1)) << c.offset;
    const u32 fog16 = c.offset > 200 ? 0xFF0u : c.offset > 0 ? 256u : 0u;
    EXPECT_EQ(q(out(c.fn) + 7)[3], fog16) << c.offset;
    EXPECT_EQ(words(q(out(c.fn) + 5)), (std::vector<u32>{F(0.125f), F(0.25f), F(0.5f), 0x33})) << c.offset;
    EXPECT_EQ(m->regs.tpc, 0xB60u);
    EXPECT_EQ(m->regs.vi[11], 0x8);
  }
}

// A short-branch first vertex takes VF24.z from the tag quadword and VF26.w
// from header quadword 3; with VI13 = 0 the same vertex is drawn.
TEST_F(Reflect, PointPathShortBranchKeepsHeaderValues) {
  for (NativeVuFn fn : {vu1_program_98C7DF5B6B6D6D3C, vu1_program_133673A169058B58}) {
    for (u16 vi13 : {u16{0x8000}, u16{0}}) {
      SetUp();
      path(0x8);
      m->regs.vf[31][0] = F(2);  // header judgements outside: vertex 0 marked
      m->regs.vi[13] = vi13;
      run_key(fn);
      const float p3 = 1.0f / std::sqrt(9.0f);
      if (vi13) {
        EXPECT_EQ(words(q(out(fn) + 5)), (std::vector<u32>{F(p3 * 2), 0, 0x22, 0x33}));
        EXPECT_EQ(words(m->regs.vf[26]), (std::vector<u32>{F(p3), 0, F(1), F(2)}));
        // ACC: n.x · VF23.x and n.x · VF23.z over VF16 · VF31.
        EXPECT_EQ(m->regs.acc[0], 0u);
        EXPECT_EQ(m->regs.acc[2], 0u);
        EXPECT_EQ(m->regs.acc[1], F(4.0f / 64));
        EXPECT_EQ(q(out(fn) + 7)[3], 0x8100u);
      } else {
        EXPECT_EQ(words(q(out(fn) + 5)), (std::vector<u32>{F(0.125f), F(0.25f), F(0.5f), 0x33}));
        EXPECT_EQ(q(out(fn) + 7)[3], 0x100u);
      }
      EXPECT_EQ(m->regs.p, F(p3));
    }
  }
}

// A short vertex after a drawn one keeps that one's VF24.z and VF26.w.
TEST_F(Reflect, PointPathShortVertexKeepsThePrevious) {
  path(0x8);
  q(kH + 5)[0] = 0x8002;
  vertex(kH + 10, {1, 2, 3, 4}, {0, 0, 0, 0}, {0, 0, F(1), 0}, {F(400), F(8), F(12), F(1)});
  run(vu1_program_98C7DF5B6B6D6D3C);
  EXPECT_EQ(words(q(kO + 5)), (std::vector<u32>{F(0.125f), F(0.25f), F(0.5f), 0x33}));
  const float p1 = 1.0f / std::sqrt(9.0f + (396.0f * 396.0f + 0.0f));
  EXPECT_EQ(words(q(kO + 8)), (std::vector<u32>{F(p1 * 0.125f), 0, F(0.5f), 0x33}));
  EXPECT_EQ(q(kO + 10)[3], 0x8100u);
  EXPECT_EQ(m->regs.p, F(p1));
}

// A vertex at the reference point: P = 0x7F7FC99E, v = 0, R = 0.
TEST_F(Reflect, PointPathVertexAtTheReferencePoint) {
  path(0x8);
  m->set_vf(21, F(4), F(8), F(12), 0);
  run(vu1_program_98C7DF5B6B6D6D3C);
  EXPECT_EQ(m->regs.p, 0x7F7FC99Eu);
  EXPECT_EQ(words(m->regs.acc), (std::vector<u32>{0, 0, 0, F(32)}));
  EXPECT_EQ(words(m->regs.vf[26]), (std::vector<u32>{F(1), F(1), F(1), F(0.125f)}));
  EXPECT_EQ(words(q(kO + 5)), (std::vector<u32>{F(0.125f), F(0.125f), F(0.5f), 0x33}));
}

// ---- paths 0x4 and 0x400 ----------------------------------------------------------

struct CylCase {
  float lx, ly, lz;  // VF21 - p
  float nx, ny, nz;
};

// The S, T of a drawn vertex, step by step with host arithmetic; VF01 = 1.
struct CylWant {
  u32 s, t, p;
  u16 vi01;
};
CylWant cylinder_want(const CylCase& c, u16 vi11, float q, float y9, float w9) {
  const float len2 = c.lz * c.lz + (c.lx * c.lx + c.ly * c.ly);
  const float p0 = len2 == 0 ? Fl(0x7F7FC99Eu) : 1.0f / std::sqrt(len2);
  const float vx = c.lx * p0, vy = c.ly * p0, vz = c.lz * p0;
  const float d = c.nx * vx + 1.0f * (c.ny * vy) + 1.0f * (c.nz * vz);
  const float rx = d * (c.nx + c.nx) - vx, ry = d * (c.ny + c.ny) - vy, rz = d * (c.nz + c.nz) - vz;
  const float ax = std::fabs(rx), az = std::fabs(rz);
  float p, u;
  bool xneg, zneg;
  if (std::signbit(ax - az)) {
    p = static_cast<float>(std::atan2(double(ax + 0.0f), double(az + 0.0f)));
    u = w9 * 1.0f - y9 * p;
    xneg = std::signbit(rx + 0.0f), zneg = std::signbit(rz + 0.0f);
  } else {
    p = static_cast<float>(std::atan2(double(az), double(ax)));
    u = y9 * p;
    xneg = std::signbit(rx - 0.0f), zneg = std::signbit(rz - 0.0f);
  }
  if (xneg) u = 1.0f - u;
  if (zneg) u = 0.0f - u;
  const float a = u * w9;
  float s = a + 1.0f * w9;
  const float t = 0.0f - (ry * w9 + 1.0f * w9);
  const u16 vi01 = static_cast<u16>((std::signbit(a) ? 0x80 : 0) | vi11);
  if (vi01) s = s + 1.0f;
  return {F(s * q), F(t * q), F(p), vi01};
}

struct CylRun {
  const char* name;
  CylCase c;
};
class Cylinder : public Reflect, public ::testing::WithParamInterface<CylRun> {};

TEST_P(Cylinder, DrawnVertexBothPathsBothKeys) {
  const CylCase c = GetParam().c;
  struct WordCase {
    u32 word;
    u16 vi11;
  };
  for (NativeVuFn fn : {vu1_program_98C7DF5B6B6D6D3C, vu1_program_9B80C53573ED4717, vu1_program_133673A169058B58}) {
    for (const WordCase w : {WordCase{0x4, 0x400}, WordCase{0x400, 0}, WordCase{0x404, 0}, WordCase{0x4404, 0}}) {
      SetUp();
      path(w.word);
      m->set_vf(21, F(4 + c.lx), F(8 + c.ly), F(12 + c.lz), 0);
      vertex(kH + 6, {10, 20, 30, 128}, {F(2), F(4), F(99), F(1)}, {F(c.nx), F(c.ny), F(c.nz), F(-3)},
             {F(4), F(8), F(12), F(1)});
      run_key(fn);
      const CylWant want = cylinder_want(c, w.vi11, 0.5f, 0.5f, 0.25f);
      const bool q1 = fn != vu1_program_133673A169058B58;
      const u32 o = out(fn);
      EXPECT_EQ(words(q(o + 5)), (std::vector<u32>{want.s, want.t, F(0.5f), q1 ? F(1) : 0x33u})) << w.word;
      EXPECT_EQ(words(q(o + 6)), (std::vector<u32>{128, 128, 128, 128})) << w.word;
      EXPECT_EQ(q(o + 7)[3], 0x100u);
      EXPECT_EQ(m->regs.p, want.p) << w.word;
      EXPECT_EQ(m->regs.vi[1], want.vi01) << w.word;
      EXPECT_EQ(m->regs.vi[2], 0x80) << w.word;
      EXPECT_EQ(m->regs.vi[11], w.vi11) << w.word;
      EXPECT_EQ(m->regs.tpc, 0x1230u);
      EXPECT_EQ(m->regs.vf[26][3], F(3)) << "|n.w|";
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Cylinder,
    ::testing::Values(CylRun{"x_below_z", {3, 0, 4, 0, 1, 0}},   // R = (-0.6, 0, -0.8): EATANxy
                      CylRun{"x_above_z", {4, 0, -3, 0, 1, 0}},  // R = (-0.8, 0, 0.6): u2 >= 0
                      CylRun{"x_equal_z", {3, 0, 3, 0, 1, 0}},   // the SUB gives 0: EATANxz
                      CylRun{"tilted", {1, 2, -2, 0.6f, 0.8f, 0}},
                      CylRun{"at_the_point", {0, 0, 0, 0, 0, 1}}),  // P huge, v = 0, R = 0
    [](const ::testing::TestParamInfo<CylRun>& i) { return std::string(i.param.name); });

// Where u2 · VF09.w is not negative, path 0x4's S is one more than 0x400's.
TEST_F(Reflect, CylinderPath4AddsOneWherePath400DoesNot) {
  u32 s[2];
  for (u32 k = 0; k < 2; ++k) {
    SetUp();
    path(k == 0 ? 0x4 : 0x400);
    m->set_vf(21, F(8), F(8), F(9), 0);  // L = (4, 0, -3)
    vertex(kH + 6, {0, 0, 0, 0}, {F(2), F(4), 0, F(1)}, {0, F(1), 0, 0}, {F(4), F(8), F(12), F(1)});
    run(vu1_program_98C7DF5B6B6D6D3C);
    s[k] = q(kO + 5)[0];
  }
  EXPECT_EQ(s[0], F(Fl(s[1]) + 0.5f));  // (S + 1) · Q with Q = 0.5
}

// The second disputed point: a short-branch vertex of 0x4 / 0x400 takes
// q1's S, T and w in 98C7; in 133673 it keeps the previous VF24 (vertex 0:
// the tag quadword) multiplied by Q again.
TEST_F(Reflect, CylinderShortBranchTexturePerKey) {
  for (NativeVuFn fn : {vu1_program_98C7DF5B6B6D6D3C, vu1_program_133673A169058B58}) {
    SetUp();
    path(0x4);
    m->regs.vf[31][0] = F(2);
    q(kH + 5)[1] = F(6);
    run_key(fn);
    const u32 o = out(fn);
    if (fn == vu1_program_133673A169058B58) {
      EXPECT_EQ(words(q(o + 5)), (std::vector<u32>{F(Fl(0x55558001u) * 0.5f), F(3), F(0.5f), 0x33}));
    } else {
      EXPECT_EQ(words(q(o + 5)), (std::vector<u32>{F(1), F(2), F(0.5f), F(1)}));
    }
    EXPECT_EQ(q(o + 7)[3], 0x8100u);
    // ACC keeps the guard band's -1; P the reciprocal length.
    EXPECT_EQ(words(m->regs.acc), (std::vector<u32>{F(-1), F(-1), F(-1), F(10)}));
    EXPECT_EQ(m->regs.p, F(1.0f / std::sqrt(9.0f)));
    EXPECT_EQ(m->regs.vi[1], 0x8100);
    EXPECT_EQ(m->regs.vi[2], 0x100);
  }
}

}  // namespace
