// The rotated textured quad 0x3CDDA0 of unit 0x3CC000 (with the harness
// probes). Units 0x3CC000, 0x3D0000 and 0x354000 (the identity) run real;
// unit 0x348000 is the test's stand-in: its rotation writes a known matrix
// and its vector transform multiplies by the matrix under the console's
// float rules, recording both; every other unit is a recording stub. The
// quad record and the drawing globals are fixtures.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "generated/helpers/fpu.h"
#include "generated/units/00348000/e_00348000.h"
#include "tests/generated/003cc000/draw_test.h"
#include "tests/generated/common/zeroed_registers.h"

namespace rotated_stand_in {
inline std::array<float, 16> matrix{};  // what the rotation writes, row by row
}  // namespace rotated_stand_in

void unit_00348000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x348000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 dst = static_cast<u32>(c.gpr[4].lo);
  if (target == 0x34AB68) {
    for (u32 k = 0; k < 16; ++k) guest_ram::wr32(dst + 4 * k, std::bit_cast<u32>(rotated_stand_in::matrix[k]));
  } else if (target == 0x34A7A8) {
    const u32 m = static_cast<u32>(c.gpr[5].lo), v = static_cast<u32>(c.gpr[6].lo);
    u32 in[4], out[4];
    for (u32 k = 0; k < 4; ++k) in[k] = guest_ram::rd32(v + 4 * k);
    for (u32 lane = 0; lane < 4; ++lane) {
      u32 acc = fpu_mul(in[0], guest_ram::rd32(m + 4 * lane));
      for (u32 r = 1; r < 4; ++r) acc = fpu_add(acc, fpu_mul(in[r], guest_ram::rd32(m + 16 * r + 4 * lane)));
      out[lane] = acc;
    }
    for (u32 k = 0; k < 4; ++k) guest_ram::wr32(dst + 4 * k, out[k]);
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00348000)

namespace {

using namespace draw_test;

constexpr u32 kRotated = 0x3CDDA0, kStrip = 0x3CDC10;

struct Quad {
  i32 x, y, w, h;
  float angle;
};

void quad_record(const Quad& q) {
  for (u32 k = 0; k < 0x40; ++k) ram(kQuad)[k] = static_cast<u8>(0x31 + 5 * k);
  wr64(kQuad, 0x2000000012345678ull);  // TEX0
  wr32(kQuad + 0x08, static_cast<u32>(q.x));
  wr32(kQuad + 0x0C, static_cast<u32>(q.y));
  wr32(kQuad + 0x10, static_cast<u32>(q.w));
  wr32(kQuad + 0x14, static_cast<u32>(q.h));
  wr32(kQuad + 0x18, 3);    // u
  wr32(kQuad + 0x1C, 5);    // v
  wr32(kQuad + 0x20, 40);   // tw
  wr32(kQuad + 0x24, 24);   // th
  wr32(kQuad + 0x38, std::bit_cast<u32>(q.angle));
}

void globals(u32 depth) {
  wr32(kDepth, depth);
  wr64(kColour, 0x8011223344556677ull);
  wr64(kPrimBits, 0x40);
}

std::vector<u8> packet() { return std::vector<u8>(ram(kPacket), ram(kPacket) + 0x100); }

// The four corners through the matrix with the centre in its fourth row, as
// the console's COP1 truncates and saturates. The vector starts as
// (x, y, 0.0, 1.0); each later corner writes only its x and y, keeping the
// third and fourth floats the previous transform left.
std::array<u64, 4> xyz2(const std::array<float, 16>& m, float cx, float cy, const float (&corners)[4][2], u32 depth) {
  std::array<u32, 16> rows;
  for (u32 k = 0; k < 16; ++k) rows[k] = std::bit_cast<u32>(m[k]);
  rows[12] = std::bit_cast<u32>(cx);
  rows[13] = std::bit_cast<u32>(cy);
  u32 v[4] = {0, 0, std::bit_cast<u32>(0.0f), std::bit_cast<u32>(1.0f)};
  const u64 z = static_cast<u64>(static_cast<i64>(static_cast<i32>(depth) >> 4)) << 32;
  std::array<u64, 4> words{};
  for (u32 i = 0; i < 4; ++i) {
    v[0] = std::bit_cast<u32>(corners[i][0]);
    v[1] = std::bit_cast<u32>(corners[i][1]);
    u32 out[4];
    for (u32 l = 0; l < 4; ++l) {
      u32 acc = fpu_mul(v[0], rows[l]);
      for (u32 r = 1; r < 4; ++r) acc = fpu_add(acc, fpu_mul(v[r], rows[4 * r + l]));
      out[l] = acc;
    }
    std::memcpy(v, out, sizeof v);
    const i64 X = static_cast<i64>(fpu_cvt_w(out[0])), Y = static_cast<i64>(fpu_cvt_w(out[1]));
    words[i] = (static_cast<u64>(Y) << 16) | z | static_cast<u64>(X);
  }
  return words;
}

TEST_F(Draw, TheRotatedQuadTurnsTheStripsCorners) {
  const std::array<float, 16> turn = {0.5f, 0.75f, 0, 0, -0.75f, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const std::array<float, 16> stretch = {65536.0f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // a matrix whose transform also changes the vector's third and fourth floats
  const std::array<float, 16> mixing = {0.5f, 0.75f, 0.25f, 0.5f, -0.75f, 0.5f, 0.125f, -0.25f,
                                        0.5f, 0.25f, 1, 0, 0, 0, 0.5f, 0.75f};
  const struct {
    const char* what;
    Quad q;
    std::array<float, 16> m;
    u32 depth;
  } cases[] = {
      {"a turned quad", {100, 50, 10, 6, 0.25f}, turn, 0x12345},
      {"a negative width flips the corners", {100, 50, -10, 6, 0.25f}, turn, 0x12345},
      {"a negative height flips them the other way", {100, 50, 10, -6, 0.25f}, turn, 0x12345},
      {"a negative Y", {100, -2000, 10, 6, 0.0f}, turn, 0x80000010},
      {"saturated X both ways", {0, 50, 0x100000, 6, 0.0f}, stretch, 0x40},
      {"the vector's last two floats carried from corner to corner", {100, 50, 10, 6, 0.5f}, mixing, 0x12345},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // the plain strip's packet for the same record
    harness::reset_run();
    std::memset(ram(kPacket), 0xEE, 0x100);
    harness::checked_run(kStrip, {.init = from_marked(kSp, kGp,
                                                      [&](EeContext& c) {
                                                        quad_record(k.q);
                                                        globals(k.depth);
                                                        c.gpr[a0].lo = 1;
                                                      }),
                                  .writes = kDrawWrites});
    const std::vector<u8> strip = packet();
    harness::reset_run();
    harness::script(kOpen1, {.v0 = kPacket, .f0 = 0, .writes = {}});
    std::memset(ram(kPacket), 0xEE, 0x100);
    rotated_stand_in::matrix = k.m;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&](EeContext& c) {
                                                 quad_record(k.q);
                                                 globals(k.depth);
                                                 c.gpr[a0].lo = 1;
                                                 c.fpr[20] = 0x11111111;
                                                 c.fpr[23] = 0x44444444;
                                               }),
                           .writes = kDrawWrites};
    const harness::Outcome o = harness::checked_run(kRotated, s);
    const std::vector<u8> got = packet();
    // the tag, REGS, PRIM, TEX0, RGBAQ and the four UV words as the strip's
    for (const u32 off : {0u, 8u, 16u, 24u, 32u, 40u, 56u, 72u, 88u}) {
      u64 want;
      std::memcpy(&want, &strip[off], 8);
      EXPECT_EQ(rd64(kPacket + off), want) << off;
    }
    const i32 hw16 = (16 * k.q.w) >> 1, hh16 = (16 * k.q.h) >> 1;
    const float hw = static_cast<float>(hw16), hh = static_cast<float>(hh16);
    const float cx = static_cast<float>((k.q.x + 0x6C0) << 4), cy = static_cast<float>(16 * k.q.y + 0x7200);
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
    const std::array<u64, 4> want_xyz2 = xyz2(k.m, cx, cy, corners, k.depth);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd64(kPacket + 48 + 16 * i), want_xyz2[i]) << i;
    EXPECT_EQ(rd64(kPacket + 104), kUnwritten);
    // the matrix routines' calls: the angle in f12, four transforms of the one vector
    std::vector<u32> t = call_targets(o);
    const u32 transforms = static_cast<u32>(std::count(t.begin(), t.end(), 0x34A7A8u));
    EXPECT_EQ(transforms, 4u);
    const auto rot = std::find_if(o.calls.begin(), o.calls.end(), [](const auto& c) { return c.target == 0x34AB68; });
    ASSERT_NE(rot, o.calls.end());
    EXPECT_EQ(rot->f12, std::bit_cast<u32>(k.q.angle));
    EXPECT_EQ(rot->a[0], rot->a[1]);
    EXPECT_EQ(rot->a[0], kSp - 192 + 16);
    // returns through its own epilogue (a call, not a jump, to the close)
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.fpr[20], 0x11111111u);
    EXPECT_EQ(o.ctx.fpr[23], 0x44444444u);
    for (const u32 r : {s0, s1, s2, s3}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(harness::own_cycles(kRotated, kRotated, 0x3CE078, s).own, 181u);
  }
}

TEST_F(Draw, TheRotatedQuadSweeps) {
  testsupport::StderrCapture quiet;
  using U = kit::UnitInfo<0x3CC000>;
  const std::vector<u32> entries = harness::entries_in<U>({{0x3CDDA0, 0x3CE078}});
  EXPECT_EQ(entries.size() - 1, 9u);
  const harness::Setup setup{.init =
                                 [](EeContext& c) {
                                   zero_registers(c, kSp, kGp);
                                   quad_record({100, 50, 10, 6, 0.25f});
                                   c.gpr[s1].lo = kPacket;
                                   c.gpr[v0].lo = kPacket;  // the open routine's answer at the return point
                                   c.gpr[s3].lo = 0x440000;
                                   for (u32 k = 0; k < 192; k += 8) wr64(kSp + k, 0x1000);
                                 },
                             .writes = kDrawWrites,
                             .frame = 192};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, setup)));
}

}  // namespace
