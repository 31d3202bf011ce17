// Particle-field sprite programs, both forms: a hand-made field whose every
// value is exact in single precision (so the expected words follow from
// plain arithmetic), edge cases on its last particle, and the calling
// contract on random machines.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/vu/vu1_native_fixture.h"

using namespace vu1test;

namespace {

u32 F(float x) { return std::bit_cast<u32>(x); }
u32 I(int x) { return static_cast<u32>(x); }

constexpr u32 kTop = 0x100;
constexpr u32 kBlock = 0x300;    // VI14 of the first form
constexpr u32 kFixedBlock = 9;   // the second form's block
constexpr u32 kPacket = kTop + 64;
constexpr u32 kTpc = 0x3B98;
constexpr u32 kEntryStatus = 0xF8B3u;
constexpr u32 kMinus16 = 0xFFFFFFF0u;  // FTOI4(-1.0)
// GIF tag of the whole packet: IMAGE, NLOOP 293, EOP.
constexpr u32 kTag[4] = {0x8000u | 293u, 0x08000000u, 0, 0};
// Sprite offsets x, z of B + 8 to B + 11.
constexpr float kOffX[4] = {0, 16, 0, 16};
constexpr float kOffZ[4] = {0, 0, 16, 16};

std::vector<u32> words(const u32* p) { return std::vector<u32>(p, p + 4); }

// One particle as the test lays it out.
struct Particle {
  int x, y, z;           // start position
  int vx, vy, vz, vw;    // velocity in 1/16 units, w the alpha rate
  int hx, hy;            // half-size
  u32 phase, d0;         // low 16 bits used
  u32 d1, d2, d3, d4;
};
Particle baseline_particle(u32 k) {
  return {100 + 10 * static_cast<int>(k), 200, 300, 16, 32, 0, -16, 8, 4, k, 1000, 1000, 1000, 1000, 1000};
}

struct Field : Vu1NativeFixture {
  bool fixed = false;

  u32* q(u32 a) { return m->qw(a * 16); }
  void set_q(u32 a, u32 x, u32 y, u32 z, u32 w) { m->set_qw(a * 16, x, y, z, w); }
  u32 base() const { return fixed ? kFixedBlock : kBlock; }

  void SetUp() override {
    Vu1NativeFixture::SetUp();
    top = kTop;
    VuRegs& r = m->regs;
    r.vi[14] = kBlock;
    r.vi[7] = 10;
    r.vi[6] = 0xFFFF;
    r.status = kEntryStatus;
    m->set_vf(13, 0x11, 0x22, 0x33, 100);
    m->set_vf(15, F(4096), F(1.0f / 1024), F(4096), F(1.0f));
    r.vf[30][2] = 0;  // no tile wrap
    r.vf[30][3] = F(64);
    m->set_vf(1, F(1), F(1), F(1), r.vf[1][3]);
    m->set_vf(31, F(1.0f / 1024), F(1.0f / 1024), F(1.0f / 1024), r.vf[31][3]);
    r.vf[10][2] = F(2);
    r.vf[11][2] = F(-2);
    m->set_vf(14, kTag[0], kTag[1], kTag[2], kTag[3]);
    // VF12's z and w reach the second form's corner offsets as 0 × them.
    r.vf[12][2] = F(3);
    r.vf[12][3] = F(5);
    block(kBlock);
    for (u32 k = 0; k < 8; ++k) particle(k, baseline_particle(k));
  }
  void block(u32 b) {
    set_q(b + 0, F(1), 0, 0, 0);
    set_q(b + 1, 0, F(1), 0, 0);
    set_q(b + 2, 0, 0, F(1), 0);
    set_q(b + 3, 0, 0, 0, F(2));
    set_q(b + 6, F(0.25f), F(0.75f), F(1.5f), F(7.0f));
    for (u32 j = 0; j < 4; ++j) {
      q(b + 8 + j)[0] = F(kOffX[j]);
      q(b + 8 + j)[2] = F(kOffZ[j]);
    }
    // Segment i: v × A + C with A = 1 and C.x = 2^i (B + 12 is also the
    // fifth sprite offset).
    for (u32 i = 0; i < 5; ++i) {
      set_q(b + 12 + 2 * i, F(1), F(1), F(1), F(1));
      set_q(b + 13 + 2 * i, F(static_cast<float>(1u << i)), 0, 0, 0);
    }
  }
  void particle(u32 k, const Particle& p) {
    const u32 rec = kTop + 4 * k;
    q(rec)[0] = I(p.x), q(rec)[1] = I(p.y), q(rec)[2] = I(p.z);
    set_q(rec + 1, I(p.vx), I(p.vy), I(p.vz), I(p.vw));
    set_q(rec + 2, I(p.hx), I(p.hy), 0xABCD0000u | p.phase, 0x55550000u | p.d0);
    set_q(rec + 3, p.d1, p.d2, p.d3, p.d4);
  }
  // The second form: the parameters move to data[0] to data[8], the block
  // to 9; the registers they replace get other values.
  void make_fixed() {
    fixed = true;
    VuRegs& r = m->regs;
    std::memcpy(q(0), r.vf[28], 16);
    std::memcpy(q(1), r.vf[2], 16);
    std::memcpy(q(2), r.vf[3], 16);
    std::memcpy(q(3), r.vf[4], 16);
    std::memcpy(q(4), r.vf[13], 16);
    std::memcpy(q(5), r.vf[15], 16);
    std::memcpy(q(6), r.vf[14], 16);
    std::memcpy(q(7), r.vf[19], 16);
    set_q(8, 0xEEEE0000u | r.vi[7], 0xDDDD0000u | r.vi[6], r.vf[30][2], r.vf[30][3]);
    for (u32 n : {28u, 2u, 3u, 4u, 13u, 15u, 14u, 19u}) m->set_vf(n, 0x7F800001u, 1, 2, 3);
    r.vf[30][2] = r.vf[30][3] = F(-9.0f);
    r.vf[31][2] = F(123.0f);
    r.vi[7] = 0x7777;
    r.vi[6] = 0x0001;
    r.vi[14] = 0x3333;
    for (u32 k = 0; k < 22; ++k) std::memcpy(q(kFixedBlock + k), q(kBlock + k), 16);
  }
  void run_program() { run(fixed ? vu1_program_7AF56A62D6A66582 : vu1_program_7448A6159EEC227D); }
  // Sprite j of particle k.
  u32* sprite(u32 k, u32 j) { return q(kPacket + 6 + 9 * (4 * k + j)); }
  void expect_calls() const {
    ASSERT_EQ(calls.size(), 2u) << describe(calls);
    EXPECT_TRUE(calls[0] == xtop_call(kTop));
    // The kick sends the finished packet.
    EXPECT_TRUE(calls[1] == kick_call(kPacket, *m)) << describe(calls);
    EXPECT_EQ(calls[1].packet.size(), 294u * 4u);
  }
};

// ---- the whole run --------------------------------------------------------------------

// Expected state of the hand-made field when no particle walks, wraps or
// leaves the guard band: particle k at t = 10 + k is at
// (100 + 10k + t, 200 + 2t, 300) with alpha 100 - t.
std::unique_ptr<Machine> expected_field(const Machine& before, bool fixed) {
  auto e = std::make_unique<Machine>(before);
  VuRegs& r = e->regs;
  const u32 b = fixed ? kFixedBlock : kBlock;
  if (fixed) {
    std::memcpy(r.vf[28], e->qw(0x00), 16);
    std::memcpy(r.vf[2], e->qw(0x10), 16);
    std::memcpy(r.vf[3], e->qw(0x20), 16);
    std::memcpy(r.vf[4], e->qw(0x30), 16);
    std::memcpy(r.vf[13], e->qw(0x40), 16);
    std::memcpy(r.vf[15], e->qw(0x50), 16);
    std::memcpy(r.vf[14], e->qw(0x60), 16);
    std::memcpy(r.vf[19], e->qw(0x70), 16);
    r.vf[30][2] = e->qw(0x80)[2];
    r.vf[30][3] = e->qw(0x80)[3];
    r.vf[31][2] = F(1.0f / 1024);
    r.vf[23][3] = r.vf[24][3] = kMinus16;
  }
  const u32 hdr[6] = {14, 28, 2, 3, 4, 19};
  for (u32 h = 0; h < 6; ++h) std::memcpy(e->qw((kPacket + h) * 16), r.vf[hdr[h]], 16);
  const float z1 = fixed ? 0.0f : 2.0f;  // corner z offsets: VF10.z, -VF11.z
  float cl1[3] = {}, cl4[3] = {};
  u32 c1[3] = {}, c2[3] = {}, c3[3] = {}, c4[3] = {};
  float px = 0, py = 0, pz = 0, pw = 0;
  u32 alpha = 0;
  for (u32 k = 0; k < 8; ++k) {
    const float t = static_cast<float>(10 + k);
    px = static_cast<float>(100 + 10 * k) + t, py = 200 + 2 * t, pz = 300, pw = 100 - t;
    alpha = static_cast<u32>(98 - 10 - k);
    for (u32 j = 0; j < 4; ++j) {
      const float tx = px + kOffX[j], ty = py, tz = pz + kOffZ[j];
      const auto fx = [](float v) { return static_cast<u32>(static_cast<int>(v * 8.0f)); };
      // (T -+ h) × 0.5, × 16.
      c1[0] = fx(tx - 8), c1[1] = fx(ty - 4), c1[2] = fx(tz - z1);
      c2[0] = fx(tx + 8), c2[1] = fx(ty - 4), c2[2] = fx(tz + z1);
      c3[0] = fx(tx - 8), c3[1] = fx(ty + 4), c3[2] = fx(tz - z1);
      c4[0] = fx(tx + 8), c4[1] = fx(ty + 4), c4[2] = fx(tz + z1);
      cl1[0] = (tx - 8) * 0.5f / 1024 - 1, cl1[1] = (ty - 4) * 0.5f / 1024 - 1, cl1[2] = (tz - z1) * 0.5f / 1024 - 1;
      cl4[0] = (tx + 8) * 0.5f / 1024 - 1, cl4[1] = (ty + 4) * 0.5f / 1024 - 1, cl4[2] = (tz + z1) * 0.5f / 1024 - 1;
      u32* s = e->qw((kPacket + 6 + 9 * (4 * k + j)) * 16);
      const u32 colour[4] = {r.vf[13][0], r.vf[13][1], r.vf[13][2], alpha};
      std::memcpy(s, colour, 16);
      std::memcpy(s + 4, e->qw((b + 4) * 16), 16);
      const u32 q2[4] = {c1[0], c1[1], c1[2], r.vf[23][3]};
      std::memcpy(s + 8, q2, 16);
      std::memcpy(s + 12, e->qw((b + 5) * 16), 16);
      const u32 q4[4] = {c2[0], c2[1], c2[2], r.vf[24][3]};
      std::memcpy(s + 16, q4, 16);
      std::memcpy(s + 20, e->qw((b + 6) * 16), 16);
      const u32 q6[4] = {c3[0], c3[1], c3[2], 0};
      std::memcpy(s + 24, q6, 16);
      std::memcpy(s + 28, e->qw((b + 7) * 16), 16);
      const u32 q8[4] = {c4[0], c4[1], c4[2], 0};
      std::memcpy(s + 32, q8, 16);
    }
  }
  for (u32 n = 0; n < 4; ++n) std::memcpy(r.vf[5 + n], e->qw((b + n) * 16), 16);
  std::memcpy(r.vf[17], e->qw((b + 4) * 16), 16);
  std::memcpy(r.vf[16], e->qw((b + 5) * 16), 16);
  std::memcpy(r.vf[12], e->qw((b + 6) * 16), 16);
  std::memcpy(r.vf[21], e->qw((b + 7) * 16), 16);
  if (fixed) {
    // (1, 1, 0, 0) and (-1, 1, 0, 0) times VF12 = data[B + 6] (positive z, w).
    e->set_vf(10, F(8), F(4), 0, 0);
    e->set_vf(11, F(-8), F(4), 0, 0);
  } else {
    r.vf[10][0] = F(8), r.vf[10][1] = F(4);
    r.vf[11][0] = F(-8), r.vf[11][1] = F(4);
  }
  // The fifth offset (1, 1) of B + 12.
  r.vf[18][0] = F(px + 1), r.vf[18][2] = F(pz + 1);
  e->set_vf(20, F(px), F(py), F(pz), F(pw));
  r.vf[22][0] = F(cl1[0]), r.vf[22][1] = F(cl1[1]), r.vf[22][2] = F(cl1[2]);
  e->set_vf(27, F(cl4[0]), F(cl4[1]), F(cl4[2]), F(2));
  r.vf[23][0] = c1[0], r.vf[23][1] = c1[1], r.vf[23][2] = c1[2];
  r.vf[24][0] = c2[0], r.vf[24][1] = c2[1], r.vf[24][2] = c2[2];
  r.vf[25][0] = c3[0], r.vf[25][1] = c3[1], r.vf[25][2] = c3[2];
  r.vf[26][0] = c4[0], r.vf[26][1] = c4[1], r.vf[26][2] = c4[2];
  e->set_vf(29, 0, 0, 0, alpha);
  e->regs.acc[0] = e->regs.acc[1] = e->regs.acc[2] = F(-1.0f);
  e->regs.acc[3] = F(pw);
  r.q = F(0.5f);
  r.mac = 0;
  // Sticky Z from the tile products (+0), bits 4 and 5 cleared by the DIVs,
  // bits 10 and 11 kept, 12 and up cleared.
  r.status = 0x8C0u;
  r.clip = 0;
  r.vi[1] = 0;
  r.vi[2] = kTop + 32;
  r.vi[3] = kTop + 64;
  r.vi[4] = kTop + 358;
  r.vi[5] = 0xFFFF;
  r.vi[8] = static_cast<u16>(alpha);
  r.vi[9] = 0;
  r.vi[10] = 0xFFFF;
  r.vi[11] = fixed ? 0x16 : static_cast<u16>(b + 13);
  if (fixed) {
    r.vi[6] = 0xFFFF;
    r.vi[7] = 10;
    r.vi[14] = 9;
  }
  r.tpc = kTpc;
  return e;
}

class FieldForms : public Field, public ::testing::WithParamInterface<bool> {};

TEST_P(FieldForms, WholeRunOfTheHandMadeField) {
  if (GetParam()) make_fixed();
  run_program();
  expect_state(*expected_field(*before, fixed));
  expect_calls();
}

// Both forms, TOP near the end of the memory: records, packet and VI04
// wrap; the packet is still the whole 294 quadwords.
TEST_P(FieldForms, PacketAndRecordsWrapAt16KB) {
  if (GetParam()) make_fixed();
  top = 0x3E0;
  for (u32 k = 0; k < 32; ++k) std::memcpy(q(0x3E0 + k), q(kTop + k), 16);
  run_program();
  EXPECT_EQ(m->regs.vi[4], static_cast<u16>(0x3E0 + 358));
  EXPECT_EQ(m->regs.vi[3], static_cast<u16>(0x3E0 + 64));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].value, static_cast<u32>(0x3E0 + 64));
  EXPECT_EQ(calls[1].packet.size(), 294u * 4u);
  // Particle 0, sprite 0 at (0x3E0 + 70) & 1023: corner 1, and the last
  // sprite's corner 4 at 0x3E0 + 357.
  EXPECT_EQ(words(q(0x3E0 + 70 + 2)), (std::vector<u32>{(110 - 8) * 8, (220 - 4) * 8, (300u - (fixed ? 0u : 2u)) * 8u,
                                                        fixed ? kMinus16 : before->regs.vf[23][3]}));
  EXPECT_EQ(q(0x3E0 + 357)[0], (187u + 16u + 8u) * 8u);
}

INSTANTIATE_TEST_SUITE_P(Forms, FieldForms, ::testing::Bool(),
                         [](const auto& i) { return std::string(i.param ? "fixed_7AF5" : "registers_7448"); });

// ---- the segment walk -----------------------------------------------------------------

// The last particle's position (VF20 = P + 0.0) and alpha after the walk.
// Segment i adds 2^i to v.x; with v = (1, 2, 0, -1) the expected P follows
// by hand.
struct WalkCase {
  const char* name;
  u32 phase, time, mask;
  u32 d0, d1, d2, d3, d4;
  float px, py, pw;  // P with start (170, 200, 300) and alpha 100
  u32 disp[3];       // VF29: the last segment's displacement
};
class FieldWalk : public Field, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(FieldWalk, PositionAtTheMaskedTime) {
  const WalkCase& c = GetParam();
  Particle p = baseline_particle(7);
  p.phase = c.phase, p.d0 = c.d0, p.d1 = c.d1, p.d2 = c.d2, p.d3 = c.d3, p.d4 = c.d4;
  particle(7, p);
  m->regs.vi[7] = static_cast<u16>(c.time);
  m->regs.vi[6] = static_cast<u16>(c.mask);
  run_program();
  EXPECT_EQ(words(m->regs.vf[20]), (std::vector<u32>{F(c.px), F(c.py), F(300), F(c.pw)}));
  EXPECT_EQ(m->regs.acc[3], F(c.pw));
  EXPECT_EQ(m->regs.vf[29][0], c.disp[0]);
  EXPECT_EQ(m->regs.vf[29][1], c.disp[1]);
  EXPECT_EQ(m->regs.vf[29][2], c.disp[2]);
  // Sprite 0's first corner: (P.x - 8, P.y - 4) × 8.
  EXPECT_EQ(sprite(7, 0)[8], static_cast<u32>(static_cast<int>((c.px - 8) * 8)));
  EXPECT_EQ(sprite(7, 0)[9], static_cast<u32>(static_cast<int>((c.py - 4) * 8)));
}

INSTANTIATE_TEST_SUITE_P(
    Walks, FieldWalk,
    ::testing::Values(
        // t = 15 <= d: no walk, P = p + 15 v.
        WalkCase{"before_first_end", 5, 10, 0xFFFF, 1000, 1, 1, 1, 1, 185, 230, 85, {0, 0, 0}},
        WalkCase{"exactly_at_first_end", 5, 10, 0xFFFF, 15, 1, 1, 1, 1, 185, 230, 85, {0, 0, 0}},
        // t = (0x1234 + 0x0F00) & 0xFF = 0x34.
        WalkCase{"masked_time", 0x1234, 0x0F00, 0x00FF, 1000, 1, 1, 1, 1, 222, 304, 48, {0, 0, 0}},
        // t - d = 0x8000 is negative: no walk, and t = 0x8010 runs as -32752.
        WalkCase{"difference_0x8000_negative", 0x8000, 0x10, 0xFFFF, 0x10, 1, 1, 1, 1, 170 - 32752, 200 - 65504,
                 100 + 32752, {0, 0, 0}},
        // One segment: 10 × v0 + 5 × v1, v1.x = 2.
        WalkCase{"one_segment", 5, 10, 0xFFFF, 10, 100, 1, 1, 1, 170 + 10 + 10, 200 + 20 + 10, 100 - 15,
                 {F(10), F(20), 0}},
        // Two segments: 3 v0 + 4 v1 + 2 v2 (v.x 1, 2, 4).
        WalkCase{"two_segments", 0, 9, 0xFFFF, 3, 4, 100, 1, 1, 170 + 3 + 8 + 8, 200 + 18, 100 - 9, {F(8), F(8), 0}},
        // Five segments of 1, then 95 × v5 (v.x = 32): 1 + 2 + 4 + 8 + 16 + 95 × 32.
        WalkCase{"five_segment_cap", 0, 100, 0xFFFF, 1, 1, 1, 1, 1, 170 + 31 + 3040, 200 + 200, 0,
                 {F(16), F(2), 0}},
        // A segment length of 0xFFF0 is -16 as a float, and t - d = 26 > 0;
        // -16 × +0 leaves -0.0 in the displacement's z.
        WalkCase{"negative_length", 0, 10, 0xFFFF, 0xFFF0, 1000, 1, 1, 1, 170 - 16 + 52, 200 - 32 + 52, 100 + 16 - 26,
                 {F(-16), F(-32), 0x80000000u}}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- the tile wrap --------------------------------------------------------------------

// Tiles of 64, g = (64, ., 32): the reference minus the start position, in
// tiles, moves the particle by whole tiles toward the reference; a negative
// difference (-0.0 included) subtracts g as well.
struct WrapCase {
  const char* name;
  u32 ref_x;    // VF15.x (start x 170)
  u32 ref_z;    // VF15.z (start z 300)
  int vx;       // velocity x in 1/16 units
  float px, pz;  // P.x, P.z at t = 17
  u16 vi09;
};
class FieldWrap : public Field, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(FieldWrap, MovesByWholeTilesFromTheStartPosition) {
  const WrapCase& c = GetParam();
  m->regs.vf[30][2] = F(1.0f / 64);
  m->regs.vf[1][2] = F(0.5f);
  m->regs.vf[15][0] = c.ref_x;
  m->regs.vf[15][2] = c.ref_z;
  Particle p = baseline_particle(7);
  p.vx = c.vx;
  particle(7, p);
  run_program();
  EXPECT_EQ(m->regs.vf[20][0], F(c.px));
  EXPECT_EQ(m->regs.vf[20][2], F(c.pz));
  EXPECT_EQ(m->regs.vi[9], c.vi09);
}

INSTANTIATE_TEST_SUITE_P(
    Wraps, FieldWrap,
    ::testing::Values(
        // x: 170 + 17 = 187 before the wrap; z: 300.
        WrapCase{"minus_2_5_tiles", F(10), F(300), 16, 187 - 128 - 64, 300, 0},
        WrapCase{"plus_2_5_tiles", F(330), F(300), 16, 187 + 128, 300, 0},
        WrapCase{"half_tile_negative", F(138), F(300), 16, 187 - 64, 300, 0},
        WrapCase{"on_the_reference", F(170), F(300), 16, 187, 300, 0},
        WrapCase{"z_minus_2_5_tiles", F(170), F(140), 16, 187, 300 - 128 - 32, 0x20},
        // The particle moves past the reference (170 + 17 × 16 = 442) but the
        // start is 30 below it: no tile.
        WrapCase{"start_not_moved_position", F(200), F(300), 256, 442, 300, 0}),
    [](const auto& i) { return std::string(i.param.name); });

// -0.0 - 0 = -0.0 counts as negative: the correction without a tile.
TEST_F(Field, MinusZeroDifferenceSubtractsG) {
  m->regs.vf[30][2] = F(1.0f / 64);
  m->regs.vf[15][0] = 0x80000000u;
  m->regs.vf[15][2] = 0;
  Particle p = baseline_particle(7);
  p.x = 0;
  p.z = 0;
  particle(7, p);
  run_program();
  EXPECT_EQ(m->regs.vf[20][0], F(17 - 64));
  EXPECT_EQ(m->regs.vf[20][2], F(0));  // +0 - +0: no correction
  EXPECT_EQ(m->regs.vi[9], 0);
}

// ---- depth, alpha and the guard band ---------------------------------------------------

// T.w = 0: Q = ±0x7FFFFFFF with D set; the corners saturate in FTOI4 and
// every sprite is outside the band. Every K column's w is the signed zero.
struct ZeroWCase {
  u32 w;
  u32 q;
  u32 x;  // corner 1 x word
};
class FieldZeroW : public Field, public ::testing::WithParamInterface<ZeroWCase> {};

TEST_P(FieldZeroW, GivesTheLargestQuotient) {
  const ZeroWCase c = GetParam();
  for (u32 n = 0; n < 4; ++n) q(kBlock + n)[3] = c.w;
  run_program();
  EXPECT_EQ(m->regs.q, c.q);
  EXPECT_EQ(m->regs.status & 0x30u, 0x20u);
  for (u32 k = 0; k < 8; ++k) {
    EXPECT_EQ(sprite(k, 0)[8], c.x) << k;
    EXPECT_EQ(sprite(k, 0)[27], 0xFFFFu) << k;
    EXPECT_EQ(sprite(k, 0)[35], 0xFFFFu) << k;
    // Alpha P.w - 0 × VF15.w.
    EXPECT_EQ(sprite(k, 3)[3], 100u - 10u - k) << k;
  }
  EXPECT_EQ(m->regs.vi[1], 0xFFFF);
  EXPECT_EQ(m->regs.vf[27][3], c.w == 0 ? 0u : 0x80000000u);
}

INSTANTIATE_TEST_SUITE_P(Signs, FieldZeroW,
                         ::testing::Values(ZeroWCase{0, 0x7FFFFFFFu, 0x7FFFFFFFu},
                                           ZeroWCase{0x80000000u, 0xFFFFFFFFu, 0x80000000u}),
                         [](const auto& i) { return std::string(i.param.w ? "minus_zero" : "plus_zero"); });

// The alpha word: FTOI0(P.w - T.w × VF15.w), stored as 0 when bit 15 of its
// low half is set. P.w = start alpha - 17 (VF13.w is the start alpha).
struct AlphaCase {
  const char* name;
  u32 start;    // VF13.w, an integer
  u32 depth;    // VF15.w
  u32 a16;      // stored alpha
  u32 vf29w;    // FTOI0 word
};
class FieldAlpha : public Field, public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(FieldAlpha, StoresTheLow16BitsBelow32768) {
  const AlphaCase& c = GetParam();
  m->regs.vf[13][3] = c.start;
  m->regs.vf[15][3] = c.depth;
  run_program();
  EXPECT_EQ(sprite(7, 3)[3], c.a16);
  EXPECT_EQ(m->regs.vf[29][3], c.vf29w);
  EXPECT_EQ(m->regs.vi[8], c.a16);
}

INSTANTIATE_TEST_SUITE_P(
    Alphas, FieldAlpha,
    ::testing::Values(AlphaCase{"plain", 100, F(1.0f), 81, 81},
                      AlphaCase{"largest", 32785, F(0.5f), 32767, 32767},
                      AlphaCase{"bit_15", 32786, F(0.5f), 0, 32768},
                      AlphaCase{"minus_one", 17, F(0.5f), 0, 0xFFFFFFFFu},
                      AlphaCase{"zero", 18, F(0.5f), 0, 0},
                      AlphaCase{"low_half_all_ones", 65553, F(0.5f), 0, 65535},
                      // Depth term 2 × 16 = 32.
                      AlphaCase{"depth_scale", 100, F(16.0f), 51, 51},
                      // Exponent 255 depth: FLT_MAX × 2 saturates, P.w - FLT_MAX.
                      AlphaCase{"exp255_depth", 100, 0x7F800001u, 0, 0x80000000u}),
    [](const auto& i) { return std::string(i.param.name); });

// A sprite fails the guard band when either of its two judgements has a
// bit; the ADC word goes on corners 3 and 4 only, and the next sprite's
// judgements start clean. Sprite 2's offset is moved out to x = 5000.
TEST_F(Field, GuardBandMarksOnlyTheFailingSprite) {
  q(kBlock + 10)[0] = F(5000);
  run_program();
  for (u32 k = 0; k < 8; ++k)
    for (u32 j = 0; j < 4; ++j) {
      const u32 want = j == 2 ? 0xFFFFu : 0u;
      EXPECT_EQ(sprite(k, j)[27], want) << k << " " << j;
      EXPECT_EQ(sprite(k, j)[35], want) << k << " " << j;
      EXPECT_EQ(sprite(k, j)[11], before->regs.vf[23][3]) << k << " " << j;
      EXPECT_EQ(sprite(k, j)[19], before->regs.vf[24][3]) << k << " " << j;
    }
  EXPECT_EQ(m->regs.vi[1], 0u);
  // The last four judgements: sprite 2's x > +w twice, then sprite 3's none.
  EXPECT_EQ(m->regs.clip, (0x1u << 18) | (0x1u << 12));
}

// The second form's corner 1 and 2 w words are 0xFFFFFFF0 whatever the
// entry VF23.w and VF24.w hold.
TEST_F(Field, FixedFormMarksCornersOneAndTwo) {
  make_fixed();
  m->regs.vf[23][3] = 0x12345678u;
  m->regs.vf[24][3] = 0x9ABCDEF0u;
  run_program();
  for (u32 k = 0; k < 8; ++k) {
    EXPECT_EQ(sprite(k, 2)[11], kMinus16) << k;
    EXPECT_EQ(sprite(k, 2)[19], kMinus16) << k;
  }
  EXPECT_EQ(m->regs.vf[23][3], kMinus16);
  EXPECT_EQ(m->regs.vf[24][3], kMinus16);
}

// ---- contract -------------------------------------------------------------------------

struct Form {
  const char* name;
  NativeVuFn fn;
  std::vector<u32> vi;  // integer registers it may write
  std::vector<u32> vf;  // whole registers it may write
};
const Form kForms[] = {
    {"registers_7448", vu1_program_7448A6159EEC227D, {1, 2, 3, 4, 5, 8, 9, 10, 11},
     {5, 6, 7, 8, 10, 11, 12, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 29}},
    {"fixed_7AF5", vu1_program_7AF56A62D6A66582, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14},
     {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
};
void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }

class FieldContract : public ::testing::TestWithParam<Form> {};

TEST_P(FieldContract, RunsOnCopiesAgreeAndKickLast) {
  const Form& f = GetParam();
  auto m = std::make_unique<Machine>();
  for (u32 seed = 1; seed <= 60; ++seed) {
    seed_machine(*m, seed);
    const u32 top = (seed * 131u) & 0xFFFFu;
    const RunResult a = run_on(f.fn, *m, top);
    const RunResult b = run_on(f.fn, *m, top);
    ASSERT_EQ(diff_regs(a.m->regs, b.m->regs), "") << seed;
    ASSERT_EQ(diff_data(a.m->data, b.m->data), "") << seed;
    ASSERT_TRUE(a.calls == b.calls) << seed;
    ASSERT_EQ(a.calls.size(), 2u);
    EXPECT_EQ(a.calls[0].kind, Call::kXtop);
    EXPECT_EQ(a.calls[1].kind, Call::kKick);
    EXPECT_EQ(a.calls[1].value, static_cast<u16>(top + 64));
    // The kick saw the memory as the run left it.
    EXPECT_TRUE(a.calls[1].packet == packet_at(a.m->data, static_cast<u16>(top + 64))) << seed;
    EXPECT_EQ(a.captured_start, ~u64{0});
    EXPECT_EQ(a.m->regs.tpc, kTpc);
  }
}

struct Guarded {
  u8 before_regs[256];
  VuRegs regs;
  u8 between[256];
  alignas(16) u8 data[16384];
  u8 after_data[256];
};

TEST_P(FieldContract, TouchesNothingOutsideTheRecordAndTheDataMemory) {
  const Form& f = GetParam();
  auto g = std::make_unique<Guarded>();
  auto m = std::make_unique<Machine>();
  for (u32 seed = 100; seed < 140; ++seed) {
    seed_machine(*m, seed);
    const u32 top = (seed * 977u) & 0xFFFFu;
    std::memset(g.get(), 0xA5, sizeof *g);
    g->regs = m->regs;
    std::memcpy(g->data, m->data, sizeof m->data);
    vu_set_top_itop(1, top, 0);
    {
      CallRecorder rec(g->data);
      f.fn(&g->regs, g->data);
    }
    for (u8 b : g->before_regs) ASSERT_EQ(b, 0xA5) << seed;
    for (u8 b : g->between) ASSERT_EQ(b, 0xA5) << seed;
    for (u8 b : g->after_data) ASSERT_EQ(b, 0xA5) << seed;
    const RunResult want = run_on(f.fn, *m, top);
    EXPECT_EQ(diff_regs(g->regs, want.m->regs), "") << seed;
    EXPECT_EQ(diff_data(g->data, want.m->data), "") << seed;
  }
}

TEST_P(FieldContract, LeavesEveryRegisterItDoesNotNameUnchanged) {
  const Form& f = GetParam();
  std::set<std::size_t> may;
  for (u32 n : f.vf)
    for (u32 k = 0; k < 4; ++k) may.insert(offsetof(VuRegs, vf) + 16 * n + 4 * k);
  for (u32 n : f.vi) may.insert(offsetof(VuRegs, vi) + 2 * n);
  for (u32 k = 0; k < 4; ++k) may.insert(offsetof(VuRegs, acc) + 4 * k);
  for (std::size_t off : {offsetof(VuRegs, q), offsetof(VuRegs, mac), offsetof(VuRegs, status), offsetof(VuRegs, clip),
                          offsetof(VuRegs, tpc)})
    may.insert(off);
  auto m = std::make_unique<Machine>();
  for (u32 seed = 200; seed < 240; ++seed) {
    seed_machine(*m, seed);
    const RunResult got = run_on(f.fn, *m, seed * 31u);
    const u8* g = reinterpret_cast<const u8*>(&got.m->regs);
    const u8* w = reinterpret_cast<const u8*>(&m->regs);
    for (std::size_t off = 0; off < sizeof(VuRegs);) {
      const std::size_t step = (off >= offsetof(VuRegs, vi) && off < offsetof(VuRegs, q)) ? 2 : 4;
      if (!may.count(off)) {
        u32 gv = 0, wv = 0;
        std::memcpy(&gv, g + off, step);
        std::memcpy(&wv, w + off, step);
        EXPECT_EQ(gv, wv) << f.name << " seed " << seed << " " << reg_word_name(off);
      }
      off += step;
    }
    // Fields the Parts leave alone inside written registers.
    const VuRegs& a = got.m->regs;
    const VuRegs& b = m->regs;
    EXPECT_EQ(a.vf[18][1], b.vf[18][1]);
    EXPECT_EQ(a.vf[18][3], b.vf[18][3]);
    EXPECT_EQ(a.vf[22][3], b.vf[22][3]);
    if (f.fn == vu1_program_7448A6159EEC227D) {
      EXPECT_EQ(a.vf[10][2], b.vf[10][2]);
      EXPECT_EQ(a.vf[10][3], b.vf[10][3]);
      EXPECT_EQ(a.vf[11][2], b.vf[11][2]);
      EXPECT_EQ(a.vf[11][3], b.vf[11][3]);
      for (u32 n = 23; n <= 26; ++n) EXPECT_EQ(a.vf[n][3], b.vf[n][3]) << n;
    } else {
      for (u32 n = 25; n <= 26; ++n) EXPECT_EQ(a.vf[n][3], b.vf[n][3]) << n;
      EXPECT_EQ(a.vf[30][0], b.vf[30][0]);
      EXPECT_EQ(a.vf[31][0], b.vf[31][0]);
    }
    // Status: bits 4 and 5 from the last DIV, sticky bits only grow, 12 and
    // up cleared.
    EXPECT_EQ(a.status & ~0xFFFu, 0u);
    EXPECT_EQ(a.status & b.status & 0x3C0u, b.status & 0x3C0u);
    EXPECT_EQ(a.status & 0xC00u, b.status & 0xC00u);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FieldContract, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& i) { return std::string(i.param.name); });

}  // namespace
