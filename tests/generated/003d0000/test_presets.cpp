// The camera presets of unit 0x3D0000 (with the harness probes): the blend
// set-up 0x3D22E0, the four points of a preset 0x3D2330 and the quarter-sine
// blend 0x3D2818. The rotations 0x39BA60 and 0x39B310, the camera routines
// and every other unit are recording stubs (so a rotated offset is the
// offset itself). The preset table at 0x521140, the zoom at 0x4333D4 and the
// sine table at 0x4FCE88 are game data: fixtures (the sine table is built
// from the host's sin()).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3D0000>;

// Runs the three preset routines of unit 0x3D0000 on fixture memory and compares RAM, recorded
// stub calls, stores, saved registers and cycle counts with results worked out on the host. The
// fixture first fills the shared output area with a pattern, then each test plants its inputs in
// an init callback, runs one entry address and reads guest memory back. The set-up routine stores
// the blend length at kN, the point routine fills kPoints, and the blend reads both. Each test
// still plants its own inputs, so none depends on another having run.
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
// Small data is addressed by a signed offset from gp, so the sum is taken in 64 bits and then cut
// to an address. For example gp_at(-0x61D8) is 0x5FD0F0 - 0x61D8 = 0x5F6F18.
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }
// kPoints is kBlock + 0x20, so the camera block's eight words and the four points' 24 bytes lie
// end to end. That is why one write window of 0x38 bytes from kBlock covers both.
constexpr u32 kPresets = 0x521140, kZoom = 0x4333D4, kPoints = 0x1FB6EB8, kBlock = 0x1FB6E98,
              kSine = 0x4FCE88;
// kReset is the word just below kN, so a window of 8 bytes from kReset covers the two stores of
// the set-up routine.
constexpr u32 kN = gp_at(-0x61D8), kReset = gp_at(-0x61DC), kT = gp_at(-0x6C14);
constexpr u32 kRecA = 0x700000, kRecB = 0x710000;
constexpr u32 kCamera = 0x38EC08, kClear = 0x40FA60, kMatrix = 0x39BA60, kRotate = 0x39B310,
              kAngles = 0x35B690, kApply = 0x35B858;

class Presets : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    // The fill starts 0x10 bytes before the block and runs 0x18 bytes past the points, which end
    // at kBlock + 0x38. The words on both sides keep 0x5D5D5D5D unless a routine writes outside
    // its output, and the tests check them.
    std::memset(ram(kBlock - 0x10), 0x5D, 0x60);
  }
};

// ---- 0x3D22E0 ------------------------------------------------------------------------------------

TEST_F(Presets, TheSetUpStoresNAndCallsThenJumpsToTheCameraRoutine) {
  const harness::Outcome o = harness::checked_run(
      0x3D22E0, {.init = from_marked(kSp, kGp,
                                     [](EeContext& c) {
                                       // This is the word directly below kReset. It must still
                                       // read 0x1234 after the run, which shows that the two
                                       // stores do not reach downward.
                                       wr32(kN - 8, 0x1234);
                                       c.gpr[a0].lo = 0x7A0000;
                                       c.gpr[a1].lo = sx(0x80000011u);
                                       c.gpr[a2].lo = 45;
                                     }),
                 .writes = {{kReset, 8}}});
  EXPECT_EQ(rd32(kN), 45u);
  EXPECT_EQ(rd32(kReset), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kN - 8), 0x1234u);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kCamera, kCamera}));
  // Both calls must get the routine's own first two arguments, the second still sign-extended to
  // 64 bits, while the third is replaced by 0. The 45 passed in a2 therefore reaches memory but
  // not the camera routine.
  for (const auto& k : o.calls) {
    EXPECT_EQ(k.a[0], 0x7A0000u);
    EXPECT_EQ(k.a[1], sx(0x80000011u));
    EXPECT_EQ(k.a[2], 0u);
  }
  EXPECT_EQ(o.calls[1].depth + 1, o.calls[0].depth) << "the second is a jump";
  for (const u32 r : {s0, s1}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 11u + 8u);
}

// ---- 0x3D2330 ------------------------------------------------------------------------------------

struct V3 {
  i32 x, y, z;
};
// One record is 36 bytes: r1 at +0, r2 at +6 and the four offsets of three halfwords each from
// +0x0C. write_preset lays the fields out by hand, so a change here needs the same change there.
struct Preset {
  u16 r1[3], r2[3];
  i16 off[4][3];  // P0, P1, P2, P3
};
// The record address wraps in 32 bits, so p = 0xFFFFFFFF stands for -1 and lands at 0x521140 - 36
// = 0x52111C, the record before the table. One of the point cases relies on this.
void write_preset(u32 p, const Preset& k) {
  const u32 r = kPresets + 36 * p;
  for (u32 i = 0; i < 3; ++i) {
    wr16(r + 2 * i, k.r1[i]);
    wr16(r + 6 + 2 * i, k.r2[i]);
  }
  for (u32 q = 0; q < 4; ++q)
    for (u32 i = 0; i < 3; ++i) wr16(r + 0x0C + 6 * q + 2 * i, static_cast<u16>(k.off[q][i]));
}
void write_pos(u32 rec, V3 v) {
  wr32(rec + 0x708, static_cast<u32>(v.x));
  wr32(rec + 0x70C, static_cast<u32>(v.y));
  wr32(rec + 0x710, static_cast<u32>(v.z));
}

// The host's view: 32-bit products, quotients toward zero.
i32 zoomed(i32 o, i32 z) { return static_cast<i32>(static_cast<u32>(static_cast<i64>(o) * z)) / 600; }
// The factor is 0x1333 / 4096, about 1.2, with the quotient cut toward zero. 600 gives 2949000 /
// 4096 = 719, and -1200 gives -5898000 / 4096 = -1439, where a plain arithmetic shift would give
// -1440.
i32 by_1333(i32 v) { return static_cast<i32>(static_cast<u32>(static_cast<i64>(v) * 0x1333)) / 4096; }

// The four points as halfwords (P0, P1, P2, P3), with Z0 for P0 and Z1 after it.
std::vector<u16> expected_points(const Preset& k, bool flag, V3 a, V3 b, i32 z0, i32 z1) {
  const V3 mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
  std::vector<u16> out(12);
  for (u32 q = 0; q < 4; ++q) {
    // P0 alone uses z0, because the stubbed rotation overwrites the zoom on its first call and the
    // routine reads the zoom again for each point. With z = 450 an offset of -7 becomes -3150 /
    // 600 = -5.
    const i32 z = q == 0 ? z0 : z1;
    i32 v[3];
    for (u32 i = 0; i < 3; ++i) v[i] = zoomed(k.off[q][i], z);
    if (flag && q == 0) v[1] = by_1333(v[1]);
    if (flag && (q == 2 || q == 3)) v[2] = by_1333(v[2]);
    const V3 c = flag ? mid : (q == 0 || q == 2) ? b : a;
    const i32 cc[3] = {c.x, c.y, c.z};
    // Only the low 16 bits of offset plus centre survive. In the first case P1's z is 1800 * 450 /
    // 600 = 1350, and 1350 + 70000 = 71350 is stored as 5814.
    for (u32 i = 0; i < 3; ++i) out[3 * q + i] = static_cast<u16>(v[i] + cc[i]);
  }
  return out;
}

const Preset kPreset{{0x8123, 0x0456, 0xF789},
                     {0x1111, 0xA222, 0x3333},
                     {{600, -1200, 31}, {-7, 13, 1800}, {100, -301, 903}, {-601, 599, -1003}}};
// Every offset's sign turned, R1's first and R2's last halfword's top bit too.
const Preset kTurned{{0x0123, 0x0456, 0xF789},
                     {0x1111, 0xA222, 0xB333},
                     {{-600, 1200, -31}, {7, -13, -1800}, {-100, 301, -903}, {601, -599, 1003}}};
constexpr u32 kP = 3;
// Base of the 0x140-byte stack frame of 0x3D2330. The checks below use +0x30 for the offset
// vector, +0x40 for the rotation halfwords, +0x50 for the matrix and +0x80 for the 16 cleared
// bytes that later hold the midpoint.
constexpr u32 kFrame = kSp - 0x140;

// The init callback copies its arguments but holds the preset by reference, so the preset must
// outlive the run; the callers pass namespace-scope constants. The zoom is in the write window
// because the scripted rotation stub changes it during the run.
harness::Setup preset_setup(u32 p, u32 flag, V3 a, V3 b, i32 z0, const Preset& pr = kPreset) {
  return {.init = from_marked(kSp, kGp,
                              [=, &pr](EeContext& c) {
                                write_preset(p, pr);
                                write_pos(kRecA, a);
                                write_pos(kRecB, b);
                                wr32(kZoom, static_cast<u32>(z0));
                                std::memset(ram(kPoints), 0x6E, 0x18);
                                c.gpr[a0].lo = kRecA;
                                c.gpr[a1].lo = kRecB;
                                c.gpr[a2].lo = sx(p);
                                c.gpr[a3].lo = flag;
                              }),
          .writes = {{kBlock, 0x38}, {kZoom, 4}}};
}

std::vector<u16> points() {
  std::vector<u16> p(12);
  for (u32 i = 0; i < 12; ++i) p[i] = rd16(kPoints + 2 * i);
  return p;
}

TEST_F(Presets, ThePointsAreScaledOffsetsAroundTheCentresWithZReReadPerPoint) {
  const struct {
    const char* what;
    u32 flag;
    V3 a, b;
    i32 z0, z1;  // Z before the first rotation, and what 0x39B310 leaves there
    const Preset* preset = &kPreset;
    u32 p = kP;
  } cases[] = {
      {"a3 = 0: P0, P2 on B, P1, P3 on A", 0, {1000, -5000, 70000}, {-20000, 300, 12}, 600, 450},
      {"a3 set: all on the midpoint", 0x80000000u, {1001, -5000, 70001}, {-20000, 301, -12}, 600, 450},
      {"a3 set, Z negative", 1, {-3, 0, 7}, {0, -9, 8}, -1234, 2399},
      {"a3 = 0, Z large: 32-bit products", 0, {0, 0, 0}, {5, 6, 7}, 0x7FFFF, 0x10000},
      {"a3 set, the signs turned, preset -1 before the table", 1, {5, -7, -70001}, {-9, 11, 3}, 600, 450, &kTurned,
       0xFFFFFFFFu},
      {"a3 = 0, the signs turned", 0, {5, -7, -70001}, {-9, 11, 3}, 600, 450, &kTurned, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    std::vector<u8> z1(4);
    std::memcpy(z1.data(), &k.z1, 4);
    // The stub writes these four bytes on each call of 0x39B310, so z0 is seen only by the code
    // that runs before the first rotation. A routine that read the zoom once and kept it would
    // give wrong values for P1 to P3 wherever z0 and z1 differ.
    harness::script(kRotate, {.writes = {{ram(kZoom), z1}}});
    const Preset& pr = *k.preset;
    const harness::Outcome o = harness::checked_run(0x3D2330, preset_setup(k.p, k.flag, k.a, k.b, k.z0, pr));
    const std::vector<u16> want = expected_points(pr, k.flag != 0, k.a, k.b, k.z0, k.z1);
    EXPECT_EQ(points(), want);
    // the camera block: at P2, looking at P0, sign-extended words, then two zeros
    const u32 from[6] = {6, 7, 8, 0, 1, 2};
    for (u32 i = 0; i < 6; ++i)
      EXPECT_EQ(rd32(kBlock + 4 * i), static_cast<u32>(static_cast<i32>(static_cast<i16>(want[from[i]])))) << i;
    EXPECT_EQ(rd32(kBlock + 0x18), 0u);
    EXPECT_EQ(rd32(kBlock + 0x1C), 0u);
    EXPECT_EQ(rd32(kBlock - 4), 0x5D5D5D5Du);
    EXPECT_EQ(rd32(kPoints + 0x18), 0x5D5D5D5Du);
    // the calls, in order, with their frame addresses
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kClear, kMatrix, kRotate, kRotate, kMatrix, kRotate, kRotate,
                                                 kAngles, kApply}));
    const auto& cl = o.calls;
    EXPECT_EQ(cl[0].a[0], kFrame + 0x80);
    EXPECT_EQ(cl[0].a[1], 0u);
    EXPECT_EQ(cl[0].a[2], 16u);
    for (const u32 n : {1u, 4u}) {
      EXPECT_EQ(cl[n].a[0], kFrame + 0x40);
      EXPECT_EQ(cl[n].a[1], kFrame + 0x50);
    }
    for (const u32 n : {2u, 3u, 5u, 6u}) {
      EXPECT_EQ(cl[n].a[0], kFrame + 0x50);
      EXPECT_EQ(cl[n].a[1], kFrame + 0x30);
      EXPECT_EQ(cl[n].a[2], kFrame + 0x30);
    }
    EXPECT_EQ(cl[7].a[0], kBlock);
    EXPECT_EQ(cl[7].a[1], kFrame);
    EXPECT_EQ(cl[8].a[0], kFrame);
    // the points are stored in the order P0, P2, P1, P3
    std::vector<u32> order;
    // Stack stores are filtered out, leaving the byte offsets inside the point array in the order
    // they were written. Offsets 12 to 16 are P2, so it follows P0 directly, before P1 at 6 to 10.
    for (const harness::Span& st : o.stores)
      if (st.addr >= kPoints && st.addr < kPoints + 0x18) order.push_back(st.addr - kPoints);
    EXPECT_EQ(order, (std::vector<u32>{0, 2, 4, 12, 14, 16, 6, 8, 10, 18, 20, 22}));
    // R2 is what the frame holds last; the offset's fourth word stays 0
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd16(kFrame + 0x40 + 2 * i), pr.r2[i]);
    EXPECT_EQ(rd32(kFrame + 0x3C), 0u);
    // the midpoint stays at sp+0x80
    EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x80)), (k.a.x + k.b.x) / 2);
    EXPECT_EQ(static_cast<i32>(rd32(kFrame + 0x88)), (k.a.z + k.b.z) / 2);
    for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // the path: the centre copies with a3 = 0, the 0x1333 scalings and their +4095 otherwise
    u64 cycles = 290;
    // 301 counts both round-up steps of the scaling, and each product that is not negative skips
    // one. With kPreset, z0 = 600 and z1 = 450, P0's y product is negative and P2's z product is
    // positive, so the run takes 300. P3's z scaling does not enter the count.
    if (k.flag) {
      const i32 y0 = static_cast<i32>(static_cast<u32>(static_cast<i64>(zoomed(pr.off[0][1], k.z0)) * 0x1333));
      const i32 z2 = static_cast<i32>(static_cast<u32>(static_cast<i64>(zoomed(pr.off[2][2], k.z1)) * 0x1333));
      cycles = 301 - (y0 >= 0) - (z2 >= 0);
    }
    EXPECT_EQ(o.cycles, cycles);
  }
}

TEST_F(Presets, WithZZeroThePointsAreTheCentresLowHalves) {
  for (const u32 flag : {0u, 1u}) {
    SCOPED_TRACE(flag);
    harness::reset_run();
    // The stub writes zero as well, so the zoom stays 0 for all four points and each offset scales
    // to nothing. What is left is the centre cut to 16 bits: -70000 is 0xFFFEEE90 and is stored as
    // 0xEE90.
    harness::script(kRotate, {.writes = {{ram(kZoom), {0, 0, 0, 0}}}});
    const V3 a{-3, 0x12345, -70000}, b{0, 0x7FFF, 0x18000};
    harness::checked_run(0x3D2330, preset_setup(kP, flag, a, b, 0));
    const std::vector<u16> p = points();
    if (flag == 0) {
      // P0 and P2 on B, P1 and P3 on A
      for (const u32 q : {0u, 2u}) EXPECT_EQ((std::vector<u16>{p[3 * q], p[3 * q + 1], p[3 * q + 2]}),
                                             (std::vector<u16>{0x0000, 0x7FFF, 0x8000})) << q;
      for (const u32 q : {1u, 3u}) EXPECT_EQ((std::vector<u16>{p[3 * q], p[3 * q + 1], p[3 * q + 2]}),
                                             (std::vector<u16>{0xFFFD, 0x2345, 0xEE90})) << q;
    } else {
      // the midpoint: (-3 + 0) / 2 = -1, (0x12345 + 0x7FFF) / 2, (-70000 + 0x18000) / 2
      for (u32 q = 0; q < 4; ++q)
        EXPECT_EQ((std::vector<u16>{p[3 * q], p[3 * q + 1], p[3 * q + 2]}),
                  (std::vector<u16>{0xFFFF, static_cast<u16>((0x12345 + 0x7FFF) / 2),
                                    static_cast<u16>((-70000 + 0x18000) / 2)}))
            << q;
    }
  }
}

// ---- 0x3D2818 ------------------------------------------------------------------------------------

void sine_table() {
  // A full turn is 4096 entries scaled by 4096, so entry 0 is 0, entry 1024 is 4096, and entries 1
  // and 0xFFF are 6 and -6. The blend moves through the first quarter while T runs from N down to
  // 0.
  for (u32 i = 0; i < 4096; ++i)
    wr16(kSine + 2 * i,
         static_cast<u16>(static_cast<i16>(std::lround(4096.0 * std::sin(2.0 * std::numbers::pi * i / 4096.0)))));
}
using Points = i16[4][3];
// P0 to P1 in z spans 0x7FFF to -0x8000, a difference of -65535 that does not fit a halfword, so
// the subtraction has to be done in 32 bits. The turned set reverses the signs, which moves the
// round-up step to other components.
const Points kP4 = {{100, -3, 0x7FFF}, {-100, 5, -0x8000}, {0, 2000, -7}, {-2001, -2000, 7}};
const Points kP4Turned = {{-100, 3, -0x7FFF}, {100, -5, 0x7FFF}, {-1, -2000, 7}, {2001, 2000, -7}};
void write_points(const Points& pts = kP4) {
  for (u32 q = 0; q < 4; ++q)
    for (u32 i = 0; i < 3; ++i) wr16(kPoints + 6 * q + 2 * i, static_cast<u16>(pts[q][i]));
}

TEST_F(Presets, TheBlendEasesAlongTheQuarterSine) {
  const struct {
    i32 n, t;
    const Points* pts = &kP4;
  } cases[] = {{30, 30}, {30, 0}, {30, 10}, {30, 29}, {7, 3}, {30, 40}, {1, -5}, {30, 10, &kP4Turned},
               {7, 3, &kP4Turned}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "N " << k.n << " T " << k.t);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        0x3D2818, {.init = from_marked(kSp, kGp,
                                       [&](EeContext&) {
                                         sine_table();
                                         write_points(*k.pts);
                                         wr32(kN, static_cast<u32>(k.n));
                                         wr32(kT, static_cast<u32>(k.t));
                                       }),
                   .writes = {{kBlock, 0x20}}});
    // The table index is (N - T) * 1024 / N: N 30 and T 10 give 20480 / 30 = 682. T above N gives
    // a negative index that is masked, so T 40 gives -341 and entry 3755. N 1 with T -5 gives
    // 6144, masked to 2048, where the sine is 0 again.
    const i32 u = static_cast<i32>(static_cast<u32>(k.n - k.t) << 10) / k.n;
    const i32 w = static_cast<i16>(rd16(kSine + 2 * (static_cast<u32>(u) & 0xFFF)));
    if (k.t == k.n) {
      EXPECT_EQ(w, 0);
    }
    if (k.t == 0) {
      EXPECT_EQ(w, 4096);
    }
    // Block words 0 to 2 run from P2 to P3 and words 3 to 5 from P0 to P1. At T = N the weight is
    // 0 and the block holds the first point of each pair; at T = 0 it is 4096 and the block holds
    // the second.
    const u32 pairs[6][2] = {{2, 3}, {2, 3}, {2, 3}, {0, 1}, {0, 1}, {0, 1}};
    u64 skipped = 0;
    for (u32 i = 0; i < 6; ++i) {
      const i32 from = (*k.pts)[pairs[i][0]][i % 3], to = (*k.pts)[pairs[i][1]][i % 3];
      const i32 prod = static_cast<i32>(static_cast<u32>(static_cast<i64>(to - from) * w));
      skipped += prod >= 0;
      EXPECT_EQ(static_cast<i32>(rd32(kBlock + 4 * i)), from + prod / 4096) << i;
      if (k.t == k.n) {
        EXPECT_EQ(static_cast<i32>(rd32(kBlock + 4 * i)), from);
      }
      if (k.t == 0) {
        EXPECT_EQ(static_cast<i32>(rd32(kBlock + 4 * i)), to);
      }
    }
    EXPECT_EQ(rd32(kBlock + 0x18), 0u);
    EXPECT_EQ(rd32(kBlock + 0x1C), 0u);
    EXPECT_EQ(rd32(kBlock - 4), 0x5D5D5D5Du);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kAngles, kApply}));
    EXPECT_EQ(o.calls[0].a[0], kBlock);
    EXPECT_EQ(o.calls[0].a[1], kSp - 0xE0);
    EXPECT_EQ(o.calls[1].a[0], kSp - 0xE0);
    for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.cycles, 116u - skipped);
    // the zeros come first
    ASSERT_GE(o.stores.size(), 8u);
    EXPECT_EQ(o.stores[10].addr, kBlock + 0x18);
    EXPECT_EQ(o.stores[11].addr, kBlock + 0x1C);
  }
}

TEST_F(Presets, ABlendLengthOfZeroReachesTheBreakAndGoesOnWithTheDivideResult) {
  for (const i32 t : {5, -5}) {
    SCOPED_TRACE(t);
    harness::reset_run();
    testsupport::StderrCapture cap;
    const harness::Outcome o = harness::checked_run(
        0x3D2818,
        {.init = from_marked(kSp, kGp,
                             [&](EeContext&) {
                               sine_table();
                               write_points();
                               wr32(kN, 0);
                               wr32(kT, static_cast<u32>(t));
                             }),
         .writes = {{kBlock, 0x20}}});
    const auto lines = cap.lines();
    ASSERT_FALSE(lines.empty());  // one break a run, each mode alike
    for (const std::string& l : lines) EXPECT_EQ(l, "[ee] break at 0x003D2874 (ra 0x00001000)");
    // the dividend -5 * 1024 gives 1, +5 * 1024 gives -1 (entry 0xFFF)
    const u32 index = t > 0 ? 1 : 0xFFF;
    // The weight is 6 or -6 here. From 0 toward -2001 the first word becomes -12006 / 4096 = -2
    // for T = 5 and 2 for T = -5, so the sign of the divide result shows in the block.
    const i32 w = static_cast<i16>(rd16(kSine + 2 * index));
    const i32 from = kP4[2][0], to = kP4[3][0];
    EXPECT_EQ(static_cast<i32>(rd32(kBlock)), from + static_cast<i32>((to - from) * w) / 4096);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kAngles, kApply}));
  }
}

// ---- the entry sweep -----------------------------------------------------------------------------

TEST_F(Presets, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // N = 0 reports its break
  const std::vector<u32> e = harness::entries_in<L>({{0x3D22E0, 0x3D29E8}});
  // Element 0 of the list is not one of the range's entries, hence the - 1. The 15 entries are
  // numbered 213 to 227 without a gap.
  EXPECT_EQ(e.size() - 1, 15u);
  EXPECT_EQ(e[1], 213u);
  EXPECT_EQ(e.back(), 227u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         write_preset(0, kPreset);
                                         write_pos(kRecA, {1, 2, 3});
                                         write_pos(kRecB, {4, 5, 6});
                                         // An entry in the middle of a routine reloads a return
                                         // address that no prologue has saved. The value 0x1000,
                                         // where a run ends, is planted at one slot for each frame
                                         // size, and the registers set below stand in for what the
                                         // skipped code would have loaded.
                                         for (const u32 at : {0x20u, 0xD0u, 0x130u}) wr64(kSp + at, 0x1000);
                                         c.gpr[a0].lo = kRecA;
                                         c.gpr[a1].lo = kRecB;
                                         c.gpr[a2].lo = 0;
                                         c.gpr[s0].lo = kRecA;
                                         c.gpr[s1].lo = kRecB;
                                         c.gpr[s2].lo = kPresets;
                                         c.gpr[s4].lo = 0x430000;
                                         c.gpr[s5].lo = kPoints;
                                         c.gpr[s7].lo = kBlock;
                                         c.gpr[fp].lo = 600;
                                       }),
                   .writes = {{kBlock, 0x38}, {kReset, 8}},
                   .frame = 0x140};
  const std::vector<std::string> failures = harness::sweep_entries<L>(e, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_TRUE(harness::no_failures(failures));
}

}  // namespace
