// The segment against vertical cylinder test 0x376CF8 and the two-way test
// of two records' segments and cylinders 0x3770E0 in unit 0x374000 (with the
// harness probes). The 64-bit division 0x40B988 answers from the host's
// integer division and the side segment arrays 0x346310 / 0x3462F0 as the
// game's routines give them, all three as scripted stand-ins; every other unit is a
// recording stub. Segments, cylinders, records and the side arrays at
// 0x8C2F90 are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

RPC_STUB_SCRIPTED_UNIT(00344000)
RPC_STUB_SCRIPTED_UNIT(00408000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x374000>;

constexpr u32 kSegmentTest = 0x376CF8, kTwoWay = 0x3770E0, kDivide = 0x40B988;
constexpr u32 kSideCount = 0x346310, kSideArray = 0x3462F0, kSides = 0x8C2F90;
constexpr u32 kSeg = 0x100000, kCyl = 0x100100, kSp = 0x1F0000;
constexpr u32 kA = 0x879640, kB = 0x879640 + 0xB8A0, kBlockA = 0x120000, kBlockB = 0x120100;
constexpr u32 kHitA = 0x121000, kHitB = 0x121100;  // a3 (A on B) and a2 (B on A)

struct Seg {
  i32 x0, y0, z0, x1, y1, z1;
};
struct Cyl {
  i32 cx, cy, cz;
  i16 r;
  i32 r2;
};

void put_seg(u32 at, const Seg& s) {
  const i32 w[6] = {s.x0, s.y0, s.z0, s.x1, s.y1, s.z1};
  for (u32 i = 0; i < 6; ++i) wr32(at + 4 * i, static_cast<u32>(w[i]));
}
void put_cyl(u32 at, const Cyl& k) {
  wr32(at, static_cast<u32>(k.cx));
  wr32(at + 4, static_cast<u32>(k.cy));
  wr32(at + 8, static_cast<u32>(k.cz));
  wr16(at + 0xC, static_cast<u16>(k.r));
  wr16(at + 0xE, 0x5A5A);
  wr32(at + 0x10, static_cast<u32>(k.r2));
}

// Contact of the segment with the cylinder by plain geometry in doubles: the
// part of the segment inside the slab CY - R .. CY + R, and its horizontal
// distance from the axis against sqrt(R2).
bool contact(const Seg& s, const Cyl& k) {
  const double lo = static_cast<double>(k.cy) - k.r, hi = static_cast<double>(k.cy) + k.r;
  double t0 = 0, t1 = 1;
  const double dy = static_cast<double>(s.y1) - s.y0;
  if (dy == 0) {
    if (s.y0 < lo || s.y0 > hi) return false;
  } else {
    double ta = (lo - s.y0) / dy, tb = (hi - s.y0) / dy;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  const double dx = static_cast<double>(s.x1) - s.x0, dz = static_cast<double>(s.z1) - s.z0;
  const double ax = s.x0 + t0 * dx - k.cx, az = s.z0 + t0 * dz - k.cz;
  const double bx = s.x0 + t1 * dx - k.cx, bz = s.z0 + t1 * dz - k.cz;
  const double ex = bx - ax, ez = bz - az, len2 = ex * ex + ez * ez;
  double u = len2 == 0 ? 0 : -(ax * ex + az * ez) / len2;
  u = std::clamp(u, 0.0, 1.0);
  const double px = ax + u * ex, pz = az + u * ez;
  return std::sqrt(px * px + pz * pz) <= std::sqrt(static_cast<double>(k.r2));
}

// The stand-ins: the signed 64-bit quotient toward zero, and the side arrays
// as 0x346310 and 0x3462F0 answer them.
void script_callees() {
  rpc_stub::script(kDivide, [](EeContext& c, const rpc_stub::Call& k, unsigned) {
    const i64 n = static_cast<i64>(k.arg[0]), d = static_cast<i64>(k.arg[1]);
    c.gpr[v0].lo = static_cast<u64>(d == 0 ? 0 : n / d);
  });
  rpc_stub::script(kSideCount, [](EeContext& c, const rpc_stub::Call& k, unsigned) {
    c.gpr[v0].lo = sx(rd32(kSides + 0xC08 * (k.arg[0] & 1)));
  });
  rpc_stub::script(kSideArray, [](EeContext& c, const rpc_stub::Call& k, unsigned) {
    c.gpr[v0].lo = kSides + 4 + 0xC08 * (k.arg[0] & 1);
  });
}

class Segments : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    rpc_stub::reset();
    script_callees();
  }
};

// ---- 0x376CF8 ------------------------------------------------------------------------

harness::Setup segment_setup(const Seg& s, const Cyl& k) {
  return {.init = from_marked(kSp,
                              [s, k](EeContext& c) {
                                rpc_stub::clear_log();
                                put_seg(kSeg, s);
                                put_cyl(kCyl, k);
                                c.gpr[a0].lo = kSeg;
                                c.gpr[a1].lo = kCyl;
                              }),
          .memory = {{ram(kSeg), 0x200}}};
}

// CX = 1000, CY = 500, CZ = -2000, half height 300, radius 200: the slab is
// y 200..800.
constexpr Cyl kCylinder = {1000, 500, -2000, 300, 200 * 200};

TEST_F(Segments, TheSegmentTestAgreesWithTheGeometry) {
  const struct {
    const char* what;
    Seg s;
    Cyl k;
    u32 want;
  } cases[] = {
      {"horizontal through the axis", {700, 500, -2000, 1300, 500, -2000}, kCylinder, 1},
      {"horizontal, 250 off the axis", {700, 500, -1750, 1300, 500, -1750}, kCylinder, 0},
      {"a point inside", {1050, 600, -1950, 1050, 600, -1950}, kCylinder, 1},
      {"a point in the box, outside the radius", {1180, 500, -1820, 1180, 500, -1820}, kCylinder, 0},
      {"falling along the axis through the slab", {1000, 2000, -2000, 1000, -1000, -2000}, kCylinder, 1},
      {"rising along the axis through the slab", {1000, -1000, -2000, 1000, 2000, -2000}, kCylinder, 1},
      {"falling: over the axis only above the slab", {1000, 1200, -2000, 1600, 200, -2000}, kCylinder, 0},
      {"rising: over the axis only above the slab", {1600, 200, -2000, 1000, 1200, -2000}, kCylinder, 0},
      {"falling: crossing the axis inside the slab", {700, 1100, -2000, 1300, -100, -2000}, kCylinder, 1},
      {"rising: crossing the axis inside the slab", {1300, -100, -2000, 700, 1100, -2000}, kCylinder, 1},
      {"rising: over the axis only below the slab", {1000, -300, -2000, 1600, 700, -2000}, kCylinder, 0},
      {"falling: from below the slab's top, over the axis only below it", {1600, 700, -2000, 1000, -300, -2000},
       kCylinder, 0},
      {"the start nearest, inside", {1150, 500, -2000, 1250, 500, -2000}, kCylinder, 1},
      {"the start nearest, outside", {1210, 500, -2000, 1290, 500, -2000}, kCylinder, 0},
      {"the end nearest, inside", {700, 500, -2150, 850, 500, -2050}, kCylinder, 1},
      {"between the ends, inside", {700, 500, -1900, 1300, 500, -2100}, kCylinder, 1},
      {"between the ends, outside", {700, 500, -1650, 1300, 500, -1850}, kCylinder, 0},
      {"between the ends, products beyond 32 bits", {-20000, 0, 1000, 20000, 0, 3000}, {0, 0, 0, 30000, 25000 * 25000},
       1},
      {"between the ends, negative offsets", {20000, 100, 26000, -20000, -100, 28000}, {0, 0, 0, 30000, 25000 * 25000},
       0},
      {"outside the box in x", {2000, 500, -2000, 2100, 500, -2000}, kCylinder, 0},
      {"outside the box in z", {1000, 500, -1000, 1000, 500, -1100}, kCylinder, 0},
      {"outside the box in y", {1000, 1200, -2000, 1000, 1300, -2000}, kCylinder, 0},
      // Below zero: a negative mid point, and ends of the other sign than the slab's top.
      {"falling along the axis through a slab below 0", {1000, 0, -2000, 1000, -1200, -2000},
       {1000, -500, -2000, 300, 200 * 200}, 1},
      {"falling from inside a slab about 0", {0, -100, 0, 0, -1000, 0}, {0, 0, 0, 300, 200 * 200}, 1},
      {"rising into a slab about 0", {0, -1000, 0, 0, -100, 0}, {0, 0, 0, 300, 200 * 200}, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(contact(k.s, k.k) ? 1u : 0u, k.want);  // the case means what it says
    const harness::Outcome o = harness::checked_run(kSegmentTest, segment_setup(k.s, k.k));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.want);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, sp, ra}));
  }
}

// The clipped points in the frame's copy (sp+0, +8 the start's x and z,
// +0xC, +0x14 the end's): q = (y - Y0) * 4096 / (Y1 - Y0) toward zero, the
// offsets q * (X1 - X0) and q * (Z1 - Z0) over 4096 toward zero.
TEST_F(Segments, TheClipsMoveTheEndsInFixedPoint) {
  const struct {
    const char* what;
    Seg s;
    std::array<i32, 4> frame;  // x0, z0, x1, z1 after the clips
  } cases[] = {
      // q = 614 at y = 800, 2458 at y = 200.
      {"falling, both ends clipped", {1000, 1000, -2000, 1100, -333, -2500}, {1014, -2074, 1060, -2300}},
      // q = 3481 at y = 800, 1637 at y = 200.
      {"rising, both ends clipped", {1100, -333, -2500, 1000, 1000, -2000}, {1061, -2301, 1016, -2076}},
      {"falling, only the start", {1000, 1000, -2000, 1100, 300, -2500}, {1028, -2142, 1100, -2500}},
      // x decreasing while falling, z decreasing while rising: the offsets round toward zero below 0.
      {"falling, both ends clipped, x decreasing", {1100, 1000, -2000, 1000, -333, -2500}, {1086, -2074, 1040, -2300}},
      {"rising, both ends clipped, z decreasing", {1000, -333, -2000, 1100, 1000, -2500}, {1039, -2199, 1084, -2424}},
      {"horizontal: not clipped", {900, 500, -2100, 1100, 500, -1900}, {900, -2100, 1100, -1900}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::checked_run(kSegmentTest, segment_setup(k.s, kCylinder));
    const u32 f = kSp - 0x90;
    EXPECT_EQ((std::array<i32, 4>{static_cast<i32>(rd32(f)), static_cast<i32>(rd32(f + 8)),
                                  static_cast<i32>(rd32(f + 0xC)), static_cast<i32>(rd32(f + 0x14))}),
              k.frame);
  }
}

// A length of -2^31 on one axis stays -2^31 after its absolute value, so its
// half is -2^30: with the centre at the segment's mid point the box test
// leaves at that axis.
TEST_F(Segments, ALengthOfMinus2To31LeavesTheBoxTest) {
  constexpr i32 kMin = INT32_MIN, kHalf = -(1 << 30);
  const struct {
    const char* what;
    Seg s;
    Cyl k;
    u64 cycles;
  } cases[] = {
      {"x", {0, 500, -2000, kMin, 500, -2000}, {kHalf, 500, -2000, 300, 200 * 200}, 33 + 10},
      {"z", {1000, 500, 0, 1000, 500, kMin}, {1000, 500, kHalf, 300, 200 * 200}, 33 + 21 + 10},
      {"y", {1000, 0, -2000, 1000, kMin, -2000}, {1000, kHalf, -2000, 300, 200 * 200}, 33 + 21 + 21 + 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kSegmentTest, segment_setup(k.s, k.k));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Rising from 0 to 2^20 through a slab at 2^19 and more: (y - Y0) * 4096
// passes 2^31, so both clips divide a negative dividend by Y1 - Y0 and the
// clipped ends land short of the axis (no contact, where the plain geometry
// has one).
TEST_F(Segments, ClipsWhoseShiftedHeightPasses2To31) {
  const Seg s = {0, 0, 0, 2000, 1 << 20, 0};
  const Cyl k = {1000, 0x80200, 0, 300, 200 * 200};
  ASSERT_TRUE(contact(s, k));
  auto q = [&s](i32 y) {
    return static_cast<i32>(static_cast<u32>(y - s.y0) << 12) / (s.y1 - s.y0);
  };
  const i32 q_lo = q(k.cy - k.r), q_hi = q(k.cy + k.r);
  EXPECT_EQ(q_lo, -2047);
  EXPECT_EQ(q_hi, -2044);
  const harness::Outcome o = harness::checked_run(kSegmentTest, segment_setup(s, k));
  const u32 f = kSp - 0x90;
  EXPECT_EQ((std::array<i32, 4>{static_cast<i32>(rd32(f)), static_cast<i32>(rd32(f + 8)),
                                static_cast<i32>(rd32(f + 0xC)), static_cast<i32>(rd32(f + 0x14))}),
            (std::array<i32, 4>{q_lo * 2000 / 4096, 0, q_hi * 2000 / 4096, 0}));
  EXPECT_EQ(rd32(f), static_cast<u32>(-999));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(o.calls.empty());
}

// Between the ends the offsets of the nearest point come from two 64-bit
// divisions: dx * -dot and -dot * dz over the squared length, each the full
// product in a0.
TEST_F(Segments, TheNearestPointsOffsetsAreDividedIn64Bits) {
  const Seg s = {-20000, 0, 1000, 20000, 0, 3000};
  const Cyl k = {0, 0, 0, 30000, 25000 * 25000};
  const harness::Outcome o = harness::checked_run(kSegmentTest, segment_setup(s, k));
  const i64 s3v = s.x0 - k.cx, s4v = s.z0 - k.cz, dx = s.x1 - s.x0, dz = s.z1 - s.z0;
  const i64 dot = dz * s4v + dx * s3v, len2 = dz * dz + dx * dx;
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, kDivide);
  EXPECT_EQ(static_cast<i64>(o.calls[0].a[0]), dx * -dot);
  EXPECT_EQ(static_cast<i64>(o.calls[0].a[1]), len2);
  EXPECT_EQ(static_cast<i64>(o.calls[1].a[0]), -dot * dz);
  EXPECT_EQ(static_cast<i64>(o.calls[1].a[1]), len2);
  EXPECT_GT(dx * -dot, i64{1} << 40);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
}

// Neither divides when Y0 = Y1; a clip divides by Y1 - Y0 and never reaches
// its break, as the silent stderr shows.
TEST_F(Segments, TheClipsNeverBreak) {
  for (const Seg& s : {Seg{1000, 2000, -2000, 1000, -1000, -2000}, Seg{1000, -1000, -2000, 1000, 2000, -2000},
                       Seg{1000, 500, -2000, 1001, 500, -2000}}) {
    testsupport::StderrCapture err;
    const harness::Outcome o = harness::checked_run(kSegmentTest, segment_setup(s, kCylinder));
    EXPECT_EQ(err.text().find("break"), std::string::npos) << err.text();
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  }
}

// The charges of three paths: the box test leaving at X; a point (no slab,
// the start nearest); a falling segment clipped at both ends, the start
// nearest after the clips.
TEST_F(Segments, TheSegmentTestsCharges) {
  EXPECT_EQ(harness::checked_run(kSegmentTest, segment_setup({2000, 500, -2000, 2100, 500, -2000}, kCylinder)).cycles,
            33u + 10u);
  EXPECT_EQ(harness::checked_run(kSegmentTest, segment_setup({1050, 600, -1950, 1050, 600, -1950}, kCylinder)).cycles,
            33u + 21u + 21u + 5u + 16u + 4u + 3u + 10u);
  // Falling from above hi to below lo along the axis: both clips, then len2 = 0.
  EXPECT_EQ(harness::checked_run(kSegmentTest, segment_setup({1000, 2000, -2000, 1000, -1000, -2000}, kCylinder)).cycles,
            33u + 21u + 21u + 5u + 5u + 3u + 4u + 15u + 3u + 5u + 17u + 16u + 4u + 3u + 10u);
}

// ---- 0x3770E0 ------------------------------------------------------------------------

// A cylinder far from everything the tests place.
Cyl far_cylinder(u32 i) { return {-500000 - 10000 * static_cast<i32>(i), 0, 500000, 100, 100 * 100}; }

struct Record {
  u8 cls = 0;        // the data block's +0x28
  i16 state = 0;     // +0x2A
  i16 side = 0;      // +0x1E
  u8 count = 0;      // +0x13C
  i16 no_cyl = 0;    // +0x14E
  std::vector<Seg> segs = {};                  // from +0x190 (at most 4 fit)
  std::vector<std::pair<u32, Cyl>> cyls = {};  // placed cylinders by index, the others far
};

void place(u32 rec, u32 block, const Record& r) {
  std::memset(ram(rec), 0xAA, 0x300);
  std::memset(ram(block), 0, 0x40);
  wr32(rec + 0xC0, block);
  *ram(block + 0x28) = r.cls;
  wr16(rec + 0x2A, static_cast<u16>(r.state));
  wr16(rec + 0x1E, static_cast<u16>(r.side));
  *ram(rec + 0x13C) = r.count;
  wr16(rec + 0x14E, static_cast<u16>(r.no_cyl));
  for (u32 i = 0; i < r.segs.size(); ++i) put_seg(rec + 0x190 + 24 * i, r.segs[i]);
  for (u32 i = 0; i < 14; ++i) put_cyl(rec + 0x1F0 + 20 * i, far_cylinder(i));
  for (const auto& [i, k] : r.cyls) put_cyl(rec + 0x1F0 + 20 * i, k);
}

harness::Spans hit_writes() {
  return {{kHitA, 0xC}, {kHitA + 0x10, 6}, {kHitA + 0x18, 2}, {kHitB, 0xC}, {kHitB + 0x10, 6}, {kHitB + 0x18, 2}};
}

harness::Setup two_way_setup(const Record& a, const Record& b, std::function<void()> more = [] {}) {
  return {.init = from_marked(kSp,
                              [a, b, more](EeContext& c) {
                                rpc_stub::clear_log();
                                place(kA, kBlockA, a);
                                place(kB, kBlockB, b);
                                std::memset(ram(kHitA), 0xCC, 0x200);
                                std::memset(ram(kSides), 0, 0x10);
                                std::memset(ram(kSides + 0xC08), 0, 0x10);
                                more();
                                c.gpr[a0].lo = kA;
                                c.gpr[a1].lo = kB;
                                c.gpr[a2].lo = kHitB;
                                c.gpr[a3].lo = kHitA;
                              }),
          .memory = {{ram(kA), 0x300}, {ram(kB), 0x300}, {ram(kHitA), 0x200}},
          .writes = hit_writes()};
}

// How many times a plain run entered the segment test.
u32 segment_tests(const harness::Setup& s) {
  harness::run(kTwoWay, harness::Mode::plain, s);
  return static_cast<u32>(std::count(harness::probes().begin(), harness::probes().end(), kSegmentTest));
}

// A segment that meets the cylinder at (x, 0, z) with R = 100, R2 = 50^2.
Seg through(i32 x, i32 z) { return {x - 30, 10, z, x + 30, -10, z}; }
Cyl at(i32 x, i32 z) { return {x, 0, z, 100, 50 * 50}; }
// A segment that meets nothing placed.
Seg nowhere(i32 i) { return {300000 + 1000 * i, 0, 300000, 300010 + 1000 * i, 0, 300000}; }

// Every segment (at most four of the record's own) against all fourteen
// cylinders when nothing hits; none when the other's cylinders are off.
TEST_F(Segments, TheTwoWayTestTriesEveryPair) {
  const struct {
    const char* what;
    u8 count_a, count_b;
    i16 no_cyl_a, no_cyl_b;
    u32 tests;
  } cases[] = {
      {"four and four", 4, 4, 0, 0, 8 * 14},
      {"five count as four", 5, 0, 0, 0, 4 * 14},
      {"255 count as four", 255, 1, 0, 0, 5 * 14},
      {"one and none", 1, 0, 0, 0, 14},
      {"none and none", 0, 0, 0, 0, 0},
      {"B's cylinders off", 4, 2, 0, 1, 2 * 14},
      {"A's cylinders off", 3, 2, -1, 0, 3 * 14},
      {"both off", 4, 4, 1, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Record a{.count = k.count_a, .no_cyl = k.no_cyl_a}, b{.count = k.count_b, .no_cyl = k.no_cyl_b};
    for (i32 i = 0; i < 4; ++i) a.segs.push_back(nowhere(i)), b.segs.push_back(nowhere(10 + i));
    const harness::Setup s = two_way_setup(a, b);
    const harness::Outcome o = harness::checked_run(kTwoWay, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    for (const harness::Span& w : o.stores) EXPECT_LT(w.addr, kSp) << "a hit record written";
    EXPECT_EQ(segment_tests(s), k.tests);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, sp, ra}));
  }
}

// The first hit of each way ends its pass: cylinders in index order for each
// segment in order. The hit record takes the segment's end, its extent from
// the low halves and the cylinder's index.
TEST_F(Segments, TheFirstHitOfEachWayIsRecorded) {
  // A's segment 1 meets B's cylinders 3 and 7, its segment 2 B's cylinder 0.
  Record a{.count = 3, .segs = {nowhere(0), through(0x1FFE0, -7000), through(5000, 5000)},
           .cyls = {{13, at(-0x12345, 0x30000)}}};
  Record b{.count = 2, .segs = {nowhere(1), {-0x12345 + 20, 40, 0x30000 - 5, -0x12345 - 20, -40, 0x30000 + 5}},
           .cyls = {{3, at(0x1FFE0, -7000)}, {7, at(0x1FFE0, -7000)}, {0, at(5000, 5000)}}};
  const harness::Setup s = two_way_setup(a, b);
  const harness::Outcome o = harness::checked_run(kTwoWay, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 3u);
  // A on B: segment 1, cylinder 3.
  const Seg& h = a.segs[1];
  EXPECT_EQ(rd32(kHitA), static_cast<u32>(h.x1));
  EXPECT_EQ(rd32(kHitA + 4), static_cast<u32>(h.y1));
  EXPECT_EQ(rd32(kHitA + 8), static_cast<u32>(h.z1));
  EXPECT_EQ(rd16(kHitA + 0x10), 60u);
  EXPECT_EQ(rd16(kHitA + 0x12), 0xFFECu);  // -20
  EXPECT_EQ(rd16(kHitA + 0x14), 0u);
  EXPECT_EQ(rd16(kHitA + 0x18), 3u);
  EXPECT_EQ(rd32(kHitA + 0xC), 0xCCCCCCCCu);
  EXPECT_EQ(rd16(kHitA + 0x16), 0xCCCCu);
  // B on A: segment 1, cylinder 13.
  EXPECT_EQ(rd32(kHitB), static_cast<u32>(-0x12345 - 20));
  EXPECT_EQ(rd32(kHitB + 4), static_cast<u32>(-40));
  EXPECT_EQ(rd32(kHitB + 8), 0x30005u);
  EXPECT_EQ(rd16(kHitB + 0x10), 0xFFD8u);  // -40
  EXPECT_EQ(rd16(kHitB + 0x12), 0xFFB0u);  // -80
  EXPECT_EQ(rd16(kHitB + 0x14), 10u);
  EXPECT_EQ(rd16(kHitB + 0x18), 13u);
  // Tests made: A's segment 0 all 14, segment 1 up to cylinder 3; B's
  // segment 0 all 14, segment 1 all up to cylinder 13.
  EXPECT_EQ(segment_tests(s), 14u + 4u + 14u + 14u);
}

TEST_F(Segments, EachWaySetsItsOwnBit) {
  const Record hits{.count = 1, .segs = {through(100, 100)}, .cyls = {{9, at(100, 100)}}};
  const Record misses{.count = 1, .segs = {nowhere(3)}, .cyls = {{9, at(100, 100)}}};
  const struct {
    const char* what;
    Record a, b;
    u64 v0;
  } cases[] = {{"A on B", hits, misses, 1}, {"B on A", misses, hits, 2}, {"both", hits, hits, 3},
               {"neither", misses, misses, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kTwoWay, two_way_setup(k.a, k.b));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd16(kHitA + 0x18), k.v0 & 1 ? 9u : 0xCCCCu);
    EXPECT_EQ(rd16(kHitB + 0x18), k.v0 & 2 ? 9u : 0xCCCCu);
  }
}

// Class 25, or 24 in state 20: the side's array at 0x8C2F90 (count not
// limited to four) instead of the record's own segments.
TEST_F(Segments, TheSideArrayStandsInForSomeClasses) {
  const struct {
    const char* what;
    u8 cls;
    i16 state;
    u32 cylinder;  // the first hit's
    bool side_array;
  } cases[] = {
      {"class 25", 25, 3, 2, true},
      {"class 24 in state 20", 24, 20, 2, true},
      {"class 24 in another state", 24, 21, 5, false},
      {"class 20 in state 20", 20, 20, 5, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Own segment 0 meets cylinder 5; side 1's array of six has its hit in
    // the sixth, at cylinder 2.
    Record a{.cls = k.cls, .state = k.state, .side = 0x0101, .count = 1, .segs = {through(-800, 800)}};
    Record b{.cyls = {{5, at(-800, 800)}, {2, at(900, -900)}}};
    const harness::Setup s = two_way_setup(a, b, [] {
      wr32(kSides + 0xC08, 6);
      for (i32 i = 0; i < 5; ++i) put_seg(kSides + 0xC08 + 4 + 24 * i, nowhere(20 + i));
      put_seg(kSides + 0xC08 + 4 + 24 * 5, through(900, -900));
    });
    const harness::Outcome o = harness::checked_run(kTwoWay, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd16(kHitA + 0x18), k.cylinder);
    const std::vector<u32> want = k.side_array ? std::vector<u32>{kSideCount, kSideArray} : std::vector<u32>{};
    std::vector<u32> side_calls;
    for (const harness::StubCall& call : o.calls) {
      if (call.target == kDivide) continue;
      side_calls.push_back(call.target);
      EXPECT_EQ(call.a[0], 0x101u);
    }
    EXPECT_EQ(side_calls, want);
  }
}

// A pass ends at once for a count of 0 or less from the side's array.
TEST_F(Segments, ASideArrayOfNoSegmentsEndsThePass) {
  for (u32 n : {0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    Record a{.cls = 25, .side = 1}, b{.count = 1, .segs = {nowhere(0)}};
    const harness::Setup s = two_way_setup(a, b, [n] { wr32(kSides + 0xC08, n); });
    EXPECT_EQ(harness::checked_run(kTwoWay, s).ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(segment_tests(s), 14u);
  }
}

// One segment each, no hit: the own charges of the two passes.
TEST_F(Segments, TheTwoWayTestsOwnCharges) {
  Record a{.count = 1, .segs = {nowhere(0)}}, b{.count = 0};
  const harness::Setup s = two_way_setup(a, b);
  // Head 22; a pass: the class tests 5 + 2, the own segments 5, the count
  // and flag tests 3 + 2, the cylinder loop's set-up 2, 14 tries of 3 + 2 + 3,
  // the segment step 4 and the pass end 9; the second pass leaves at its
  // count of 0; then the closing 13.
  const u64 pass1 = 5 + 2 + 5 + 3 + 2 + 2 + 14 * 8 + 4 + 9;
  const u64 pass2 = 5 + 2 + 5 + 3 + 9;
  EXPECT_EQ(harness::own_cycles(kTwoWay, kTwoWay, 0x3772B0, s).own, 22 + pass1 + pass2 + 13);
}

TEST_F(Segments, TheSweepOfTheirEntries) {
  testsupport::StderrCapture quiet;
  harness::Setup s{
      .init = from_marked(kSp,
                          [](EeContext& c) {
                            rpc_stub::clear_log();
                            Record a{.count = 1, .segs = {through(100, 100)}}, b{.count = 1, .segs = {nowhere(0)}};
                            place(kA, kBlockA, a);
                            place(kB, kBlockB, b);
                            put_seg(kSeg, through(100, 100));
                            put_cyl(kCyl, at(100, 100));
                            wr32(kSides, 1);
                            put_seg(kSides + 4, nowhere(1));
                            // The frame an inner entry finds: the two-way test's words,
                            // the segment test's copy, ra at both routines' places.
                            std::memset(ram(kSp - 0x200), 0, 0x400);
                            wr32(kSp, kA);
                            wr32(kSp + 4, kB);
                            wr32(kSp + 8, kHitB);
                            wr32(kSp + 0x10, 1);
                            wr32(kSp + 0x80, 0x1000);
                            wr32(kSp + 0xB0, 0x1000);
                            c.gpr[a0].lo = kSeg, c.gpr[a1].lo = kCyl, c.gpr[a2].lo = kHitB, c.gpr[a3].lo = kHitA;
                            c.gpr[s0].lo = kA, c.gpr[s7].lo = kB, c.gpr[s5].lo = kHitA, c.gpr[s6].lo = kB + 0x1F0;
                            c.gpr[s1].lo = kA + 0x190;
                            for (u32 r : {s2, s3}) c.gpr[r].lo = 0;
                            c.gpr[s4].lo = 1, c.gpr[fp].lo = 1, c.gpr[v0].lo = 1;
                          }),
      .writes = hit_writes(),
      .frame = 0xC0};
  const std::vector<u32> mine = harness::entries_in<L>({{kSegmentTest, 0x3772B0}});
  EXPECT_EQ(mine.size() - 1, 10u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
