// The view matrix builder, the view angles from two points and the two
// entries that set the global view, of unit 0x358000 (with the harness
// probes), with the 3x3 products and the vector transform of unit 0x398000
// real. The sine table is a fixture (the host's sine, or marked entries
// where a case needs an exact element); the arctangent 0x366108 is the test's
// scripted stand-in (an answer made from its arguments), 0x3AE170 a recording
// stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/fixed_point.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/tables_run.h"

// Runs the view routines of unit 0x358000 in emulated memory and compares what they leave there
// with host-side models of the same arithmetic. Each test lays out its input records, fills the
// outputs with 0xEE so that untouched bytes show, runs a routine with the list of ranges it may
// write, then checks memory, the logged calls and the cycle counts. The later tests build on the
// earlier models: the aim formula serves the placement and follow tests, and the matrix model
// checks the global matrix as well. Scripted arctangent answers make the expected angles plain
// arithmetic on the point differences.
RPC_STUB_SCRIPTED_UNIT(00364000)
RPC_STUB_SCRIPTED_UNIT(003d4000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
namespace fp = fixed_point;
using fp::Mat;
using fp::Vec;
using u13_tables::kGp;
using u13_tables::kSp;
using U = kit::UnitInfo<0x358000>;

constexpr u32 kBuild = 0x35B4B0, kFromPoints = 0x35B690, kFromPoints64 = 0x35B760, kSetGlobal = 0x35B7A8,
              kSetGlobalRaw = 0x35B858;
constexpr u32 kAtan2 = 0x366108, kRoot = 0x358090, kAfterBuild = 0x3AE170;
constexpr u32 kGlobalRecord = 0x415808, kGlobalMatrix = 0x436530;
// These inputs and outputs lie 0x100 apart, so a 36-byte record placed a few bytes off its address
// still stays clear of the matrix that follows.
constexpr u32 kRecord = 0x200000, kMatrix = 0x200100, kPoints = 0x200200, kPair = 0x200300;

// The scratch the products of unit 0x398000 store to.
const Spans kProducts = {{fp::kMatrixScratch, 18}, {fp::kVectorScratch, 12}};

// Mirrors the 36 bytes the routines read: angles at 0, two words at 12 and 16, the position at 20
// and a last word at 32. The names w12, w16 and w32 are those byte offsets. Records are copied in
// and compared as raw bytes, so the layout must have no padding.
struct Record {
  i32 angle[3];
  i32 w12, w16;
  i32 pos[3];
  i32 w32;
};
static_assert(sizeof(Record) == 36);

// Copies bytes rather than storing words, because several tests put the record at an odd address.
void put_record(u32 a, const Record& r) { std::memcpy(ram(a), &r, sizeof r); }

// A turn is 4096 entries of two bytes. The mask makes negative and oversized angles wrap: an index
// of -1 reads entry 0xFFF.
i16 S(u32 i) { return static_cast<i16>(rd16(fp::kSineTable + 2 * (i & 0xFFF))); }
// The quarter turn is added after the mask, so the index does not wrap again: angle 0xFFF reads
// entry 5119. The table must therefore hold 1024 entries beyond the full turn.
i16 C(u32 i) { return static_cast<i16>(rd16(fp::kSineTable + 2 * ((i & 0xFFF) + 1024))); }

// The matrix and translation the description gives, with the products of
// the reference models (checked against unit 0x398000's routines in their
// own tests; the routines run real here).
struct Built {
  Mat m;
  Vec t;
};
// Builds the expected matrix from the negated angles. The negation is what turns the view's own
// orientation into the rotation that brings the world in front of it.
Built model(const Record& r) {
  const u32 x = static_cast<u32>(-r.angle[0]), y = static_cast<u32>(-r.angle[1]), z = static_cast<u32>(-r.angle[2]);
  const Mat ry = {C(y), 0, fp::low16(-S(y)), 0, 0x1000, 0, S(y), 0, C(y)};
  const Mat rz = {C(z), fp::low16(-S(z)), 0, S(z), C(z), 0, 0, 0, 0x1000};
  const Mat rx = {0x1000, 0, 0, 0, C(x), S(x), 0, fp::low16(-S(x)), C(x)};
  // The order matters, since matrix products do not commute: z is applied first, then y, then x.
  Mat m = fp::mul(rx, fp::mul(ry, rz));
  // Row one is scaled by 0x1300 / 0x1000, that is 1.1875. The division truncates toward zero,
  // where a plain right shift would round negative values down.
  for (int k = 3; k < 6; ++k) m[k] = fp::low16((i64{m[k]} * 0x1300) / 4096);
  // Negating in 64 bits keeps INT32_MIN defined on the host before the result is cut back to 32
  // bits. The translation goes through the matrix whose row one is already scaled, so the scale
  // reaches the y translation too.
  const Vec neg = {fp::low32(-i64{r.pos[0]}), fp::low32(-i64{r.pos[1]}), fp::low32(-i64{r.pos[2]})};
  return {m, fp::transform(m, neg)};
}

class View : public testing::Test {
 protected:
  void SetUp() override {
    use_units<0x358000, 0x364000, 0x398000, 0x3AC000, 0x3D4000>();
    harness::reset_run();
    rs::reset();
    // Placed afresh for each test, since some tests overwrite single entries.
    fp::place_host_sine_table();
  }
  void TearDown() override { rs::reset(); }
};

// Runs any of the builder's entries on one record. Both matrices are filled first, so a test can
// tell which one was written, and the scratch of the 3x3 products is added to the ranges the
// caller allows.
harness::Outcome run_build(u32 start, u32 record, const Record& r, const Spans& writes) {
  return u13_tables::run_marked(
      start,
      [record, &r](EeContext& c) {
        put_record(record, r);
        std::memset(ram(kMatrix), 0xEE, 32);
        std::memset(ram(kGlobalMatrix), 0xEE, 32);
        c.gpr[a0].lo = record;
        // Passed to the global entries as well, which lets a test show that they ignore it.
        c.gpr[a1].lo = kMatrix;
      },
      writes + kProducts);
}

// Checks the 32-byte result: nine halfwords from 0, a gap of two bytes at 18 and three words from
// 20.
void expect_built(u32 matrix, const Record& r) {
  const Built want = model(r);
  EXPECT_EQ(fp::get_mat(matrix), want.m);
  EXPECT_EQ(rd16(matrix + 18), 0xEEEEu);  // the word between rows and translation stays
  EXPECT_EQ(fp::get_vec(matrix + 20), want.t);
}

// ---- view_matrix_build -------------------------------------------------------------------------

TEST_F(View, BuildRotatesByTheNegatedAnglesAndScalesRowOne) {
  // The sixth record checks the masking: its angles negate to 1, -0x1001 and 0x80000800, which
  // read the entries 1, 0xFFF and 0x800. The last one takes the position to both ends of the
  // 32-bit range.
  const Record cases[] = {
      {{0, 0, 0}, 1, 2, {0, 0, 0}, 3},
      {{0x400, 0, 0}, 0, 0, {100, -200, 300}, 0},
      {{0, 0x400, 0}, 0, 0, {-5, 7, 0x12345}, 0},
      {{0, 0, -0x400}, 0, 0, {1, 1, 1}, 0},
      {{100, 2000, -3000}, 0, 0, {-70000, 4096, 12}, 0},
      {{-1, 0x1001, 0x7FFFF800}, 0, 0, {0, 0, 0}, 0},  // only the low 12 bits of the negation count
      {{0x12345, -0x54321, 0xFFF}, 0, 0, {0x7FFFFFFF, INT32_MIN, -1}, 0},
  };
  for (const Record& r : cases) {
    SCOPED_TRACE(testing::Message() << "angles " << r.angle[0] << " " << r.angle[1] << " " << r.angle[2]);
    const harness::Outcome o = run_build(kBuild, kRecord, r, {{kMatrix, 32}});
    expect_built(kMatrix, r);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kAfterBuild}));
    // The routine called last receives the record's address, not the matrix's.
    EXPECT_EQ(o.calls.at(0).a[0], u64{kRecord});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                s0, s1, s2, s3, sp, gp, ra}));
  }
  // The record and matrix are kept in saved registers.
  harness::Setup s{.init = from_marked(kSp,
                                       [&cases](EeContext& c) {
                                         put_record(kRecord, cases[4]);
                                         c.gpr[a0].lo = kRecord;
                                         c.gpr[a1].lo = kMatrix;
                                       }),
                   .writes = Spans{{kMatrix, 32}} + kProducts};
  // Counts only the cycles spent between the builder's start and 0x35B690, where the next routine
  // begins, so the products it calls are left out.
  const harness::OwnCycles own = harness::own_cycles(kBuild, kBuild, 0x35B690, s);
  EXPECT_EQ(own.own, 120u);
  EXPECT_TRUE(harness::registers_kept(own.o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                  sp, gp, ra}));
}

TEST_F(View, RowOneScaleTruncatesTowardZero) {
  // y = z = 0 and the x angle's sine and cosine marked: row 1 is (0, C, S).
  const struct {
    // The results are cut to 16 bits after the scale. 0x7FFF gives 38910, which is stored as
    // -26626, while 0x6BC0 gives 32756 and still fits. For -3 the scaled value is about -3.56 and
    // must become -3; a plain shift would give -4.
    i16 cosine, sine, want_c, want_s;
  } cases[] = {
      {0x1000, -1, 0x1300, -1},  // (-0x1300 + 4095) >> 12 = -1, not -2
      {-0x1000, 5, -0x1300, 5},
      {0x7FFF, -0x7FFF, static_cast<i16>((0x7FFF * 0x1300) / 4096), static_cast<i16>((-0x7FFF * 0x1300) / 4096)},
      {-3, 3, -3, 3},
      {-0x8000, 0x6BC0, static_cast<i16>((-0x8000 * 0x1300) / 4096), static_cast<i16>((0x6BC0 * 0x1300) / 4096)},
  };
  constexpr u32 kX = 0x123;  // the record's x angle: index 0x1000 - 0x123
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.cosine << " " << k.sine);
    // The negated angle 0x123 reads its sine at entry 0xEDD and its cosine at 0x12DD, past the
    // full turn. The two marks therefore touch neither each other nor the entries 0 and 1024 that
    // the zero y and z angles read.
    wr16(fp::kSineTable + 2 * (0x1000 - kX), static_cast<u16>(k.sine));
    wr16(fp::kSineTable + 2 * (0x1000 - kX + 1024), static_cast<u16>(k.cosine));
    const Record r = {{kX, 0, 0}, 0, 0, {0, 0, 0}, 0};
    run_build(kBuild, kRecord, r, {{kMatrix, 32}});
    const Mat m = fp::get_mat(kMatrix);
    EXPECT_EQ(m[3], 0);
    EXPECT_EQ(m[4], k.want_c);
    EXPECT_EQ(m[5], k.want_s);
    expect_built(kMatrix, r);
  }
}

// ---- view_set_global and view_set_global_raw --------------------------------------------------

TEST_F(View, SetGlobalCopiesDividesBy64AndBuildsTheGlobalMatrix) {
  // The three filler words differ from one another, so a copy that skips or swaps one of them
  // fails the byte comparison.
  const Record r = {{-1, -64, 130}, 0x11111111, 0x22222222, {1000, -2000, 3000}, 0x33333333};
  // The offsets cover source addresses that are not word-aligned, so the copy may not rely on
  // aligned loads.
  for (const u32 at : {kRecord, kRecord + 1, kRecord + 2, kRecord + 3, kRecord + 6}) {
    SCOPED_TRACE(testing::Message() << "record at 0x" << std::hex << at);
    const harness::Outcome o = run_build(kSetGlobal, at, r, {{kGlobalRecord, 36}, {kGlobalMatrix, 32}});
    Record want = r;
    want.angle[0] = 0;  // -1 / 64 toward zero
    want.angle[1] = -1;
    want.angle[2] = 2;
    EXPECT_EQ(std::memcmp(ram(kGlobalRecord), &want, 36), 0);
    // The matrix has to come from the divided angles, which shows that the division happens before
    // the build.
    expect_built(kGlobalMatrix, want);
    EXPECT_EQ(rd32(kMatrix), 0xEEEEEEEEu);  // a1 is not read
    EXPECT_EQ(o.calls.at(0).target, kAfterBuild);
    // The builder works on the global copy here, because only that copy holds the divided angles.
    EXPECT_EQ(o.calls.at(0).a[0], u64{kGlobalRecord});
  }
}

TEST_F(View, SetGlobalRawBuildsFromTheSourceItself) {
  const Record r = {{-1, -64, 0x400}, 7, 8, {-1, 0, 1}, 9};
  for (const u32 at : {kRecord, kRecord + 5}) {
    SCOPED_TRACE(testing::Message() << "record at 0x" << std::hex << at);
    const harness::Outcome o = run_build(kSetGlobalRaw, at, r, {{kGlobalRecord, 36}, {kGlobalMatrix, 32}});
    EXPECT_EQ(std::memcmp(ram(kGlobalRecord), &r, 36), 0);  // no division
    expect_built(kGlobalMatrix, r);
    // Unlike the dividing entry, this one hands the builder the caller's address, so the builder
    // must cope with an unaligned record itself.
    EXPECT_EQ(o.calls.at(0).a[0], u64{at});
  }
}

TEST_F(View, SetGlobalChargesItsOwnWordsBeforeTheBuilder) {
  const Record r = {{5, 6, 7}, 0, 0, {0, 0, 0}, 0};
  for (const auto& [start, own] : {std::pair{kSetGlobal, 44u}, std::pair{kSetGlobalRaw, 24u}}) {
    harness::Setup s{.init = from_marked(kSp,
                                         [&r](EeContext& c) {
                                           put_record(kRecord + 3, r);
                                           c.gpr[a0].lo = kRecord + 3;
                                         }),
                     .writes = Spans{{kGlobalRecord, 36}, {kGlobalMatrix, 32}} + kProducts};
    // The range of each entry ends where the next routine starts: 0x35B7A8 + 0xB0 is the raw
    // entry, and that plus 0x60 is 0x35B8B8.
    EXPECT_EQ(harness::own_cycles(start, start, start + (start == kSetGlobal ? 0xB0 : 0x60), s).own, own);
    // The builder's own cost stays at 120 when it is reached through either entry, even with an
    // unaligned source.
    EXPECT_EQ(harness::own_cycles(start, kBuild, 0x35B690, s).own, 120u);
  }
}

// ---- view_angles_from_points ------------------------------------------------------------------

// The stand-in's answer for (a0, a1): distinct for every pair and with bit 11
// set for some, so that the pitch's wrap shows.
u32 atan2_answer(u64 x, u64 y) { return static_cast<u32>(x) * 3u + static_cast<u32>(y) * 5u + 0x7F0u; }

// Checks both entries against the same points; the second gives the three angle words multiplied
// by 64, the scale that the dividing global entry takes off again.
TEST_F(View, AnglesFromPointsPitchAndHeading) {
  rs::script(kAtan2, [](EeContext& c, const rs::Call& k, unsigned) {
    c.gpr[v0].lo = sx(atan2_answer(k.arg[0], k.arg[1]));
  });
  const struct {
    // Seven words: the first point, the second point and a word that is passed through as the
    // third angle.
    i32 p[7];
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0x1234}},             // p0 = p1: the root of 0, both arctangents of (0, 0)
      {{10, 20, 30, 13, 24, 34, -1}},           // (3, 4, 4)
      {{-500, 7, 900, 1500, -93, -1100, 0}},    // (2000, -100, -2000)
      {{0, 0, 0, 0x10000, 5, 0x10000, 0}},      // dx^2 + dz^2 past 32 bits: the low words
      {{5, 5, 5, 5, -0x7FFF0000, 5, 0}},
  };
  for (const auto& k : cases) {
    for (const bool x64 : {false, true}) {
      SCOPED_TRACE(testing::Message() << "p0 " << k.p[0] << " " << k.p[1] << " " << k.p[2] << (x64 ? " x64" : ""));
      const harness::Outcome o = u13_tables::run_marked(
          x64 ? kFromPoints64 : kFromPoints,
          [&k](EeContext& c) {
            std::memcpy(ram(kPoints), k.p, sizeof k.p);
            std::memset(ram(kPair), 0xEE, 32);
            // Clearing the log within the setup limits the count below to the calls of the latest
            // run.
            rs::clear_log();
            c.gpr[a0].lo = kPoints;
            c.gpr[a1].lo = kPair;
          },
          {{kPair, 32}});
      const i32 dx = k.p[3] - k.p[0], dy = k.p[4] - k.p[1], dz = k.p[5] - k.p[2];
      // Unsigned products keep the low 32 bits, as the routine does. With dx = dz = 0x10000 each
      // square is 2^32, so the sum is 0 and the root is taken of 0.
      const u32 n = static_cast<u32>(dx) * static_cast<u32>(dx) + static_cast<u32>(dz) * static_cast<u32>(dz);
      const u32 h = fp::host_root(n);
      const auto calls = rs::calls_to(kAtan2);
      ASSERT_EQ(calls.size(), 2u);
      // The first call takes the horizontal distance and dy for the pitch, the second dx and dz
      // for the heading. The distance is zero-extended, while the differences are sign-extended.
      EXPECT_EQ(calls[0].arg[0], u64{h});
      EXPECT_EQ(calls[0].arg[1], sx(static_cast<u32>(dy)));
      EXPECT_EQ(calls[1].arg[0], sx(static_cast<u32>(dx)));
      EXPECT_EQ(calls[1].arg[1], sx(static_cast<u32>(dz)));
      const u32 r0 = atan2_answer(h, sx(static_cast<u32>(dy)));
      // Bit 11 is the sign of a 12-bit angle: an answer of 0x813 becomes 0x813 - 0x1000 = -0x7ED.
      const i32 pitch = static_cast<i32>(r0 & 0xFFF) - ((r0 & 0x800) ? 0x1000 : 0);
      // The heading is turned back by a quarter turn and, unlike the pitch, is not wrapped to 12
      // bits.
      const i32 heading = static_cast<i32>(atan2_answer(sx(static_cast<u32>(dx)), sx(static_cast<u32>(dz)))) - 1024;
      const u32 f = x64 ? 64 : 1;
      EXPECT_EQ(rd32(kPair + 0), static_cast<u32>(pitch) * f);
      EXPECT_EQ(rd32(kPair + 4), static_cast<u32>(heading) * f);
      EXPECT_EQ(rd32(kPair + 8), static_cast<u32>(k.p[6]) * f);
      EXPECT_EQ(rd32(kPair + 12), 0xEEEEEEEEu);
      EXPECT_EQ(rd32(kPair + 16), 0xEEEEEEEEu);
      // The first point is copied unscaled to offset 20, where a view record holds its position,
      // so the output can serve as one. The words at 12 and 16 are left alone.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(rd32(kPair + 20 + 4 * i), static_cast<u32>(k.p[i]));
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                  sp, gp, ra}));
    }
  }
}

TEST_F(View, AnglesFromPointsOwnCharges) {
  for (const auto& [start, own] : {std::pair{kFromPoints, 52u}, std::pair{kFromPoints64, 18u}}) {
    harness::Setup s{.init = from_marked(kSp,
                                         [](EeContext& c) {
                                           const i32 p[7] = {1, 2, 3, 40, 50, 60, 7};
                                           std::memcpy(ram(kPoints), p, sizeof p);
                                           c.gpr[a0].lo = kPoints;
                                           c.gpr[a1].lo = kPair;
                                         }),
                     .writes = {{kPair, 32}}};
    EXPECT_EQ(harness::own_cycles(start, start, start == kFromPoints ? 0x35B760 : 0x35B7A8, s).own, own);
  }
}

// ---- view_aim_at_object, view_place_around_object and view_follow_object ---------------------

constexpr u32 kAim = 0x35BA58, kPlace = 0x35BB58, kFollow = 0x35BD20;
constexpr u32 kObjectOffset = 0x3D7DA8;  // 0x3985D8, the root of the follow, runs real
constexpr u32 kObject = 0x210000, kEye = 0x200400, kDest = 0x200500, kView = 0x5F72B0, kClampFlag = 0x4333E4;
constexpr u32 kJitter = kGp - 0x73FC, kDistance = kGp - 0x7420;

// With the arctangent answering its second argument, the pitch from the eye
// to a point is dy wrapped to 12 bits and the heading dz - 1024 (both x64).
void script_second_argument() {
  rs::script(kAtan2, [](EeContext& c, const rs::Call& k, unsigned) { c.gpr[v0].lo = k.arg[1]; });
}
// The shifts sign-extend the low 12 bits before the scale: a dy of 2048 becomes -2048, and so
// -0x20000.
i32 pitch64(i32 dy) { return ((dy << 20) >> 20) * 64; }
i32 heading64(i32 dz) { return (dz - 1024) * 64; }

// The aimed pitch as the description gives it.
i32 aimed_pitch(i32 eye_y, i32 y, i32 h2, bool flag) {
  // Takes the lowest of three pitches: to the object, to its second height less 290 with 4004
  // added, and to height 0 less 0x1B05. From an eye at 0 toward y = 100 and h2 = 1000 these are
  // 6400, 49444 and -6917, so -6917 wins, and the flag then raises it to 0.
  i32 p = pitch64(y - eye_y);
  p = std::min(p, pitch64(h2 - 290 - eye_y) + 4004);
  p = std::min(p, pitch64(-eye_y) - 0x1B05);
  return flag && p < 0 ? 0 : p;
}

void place_object(const std::array<i32, 3>& pos, i32 h2) {
  // The fill gives every other field a non-zero value, so a read from a wrong offset shows up in
  // the result. The second height is the last word of the filled range.
  std::memset(ram(kObject), 0x44, 0x710);
  for (int i = 0; i < 3; ++i) wr32(kObject + 0x51C + 4 * i, static_cast<u32>(pos[i]));
  wr32(kObject + 0x70C, static_cast<u32>(h2));
}

TEST_F(View, AimTakesTheLowerOfThePitchLimits) {
  script_second_argument();
  const struct {
    const char* what;
    i32 eye_y, y, h2;
    i32 want;  // flag clear
  } cases[] = {
      {"the last limit", 0, 100, 1000, -0x1B05},
      {"no limit", -200, -150, 5000, 50 * 64},
      {"the second height's limit", -200, -100, 100, 10 * 64 + 4004},
      {"the last limit over the first", -200, -100, 290, 200 * 64 - 0x1B05},
      {"a negative pitch", -200, -300, 5000, -100 * 64},
  };
  for (const auto& k : cases) {
    for (const bool flag : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.what << (flag ? ", clamp flag set" : ""));
      const i32 eye[3] = {10, k.eye_y, -20};
      const harness::Outcome o = u13_tables::run_marked(
          kAim,
          [&k, &eye, flag](EeContext& c) {
            place_object({1000, k.y, 3000}, k.h2);
            std::memcpy(ram(kEye), eye, 12);
            std::memset(ram(kDest), 0xEE, 36);
            // 0x100 has a zero low byte, so the routine has to test more than that byte to see the
            // flag as set.
            wr32(kClampFlag, flag ? 0x100 : 0);
            rs::clear_log();
            c.gpr[a0].lo = kObject;
            c.gpr[a2].lo = kEye;
            c.gpr[a3].lo = kDest;
          },
          {{kDest, 36}});
      // Holds the model to the hand-worked values before the routine is compared with it, so a
      // mistake shared by the model and its use below cannot pass unseen.
      EXPECT_EQ(k.want, aimed_pitch(k.eye_y, k.y, k.h2, false));
      EXPECT_EQ(static_cast<i32>(rd32(kDest)), aimed_pitch(k.eye_y, k.y, k.h2, flag));
      // The heading comes from the object alone; the two extra targets only limit the pitch.
      EXPECT_EQ(static_cast<i32>(rd32(kDest + 4)), heading64(3000 - -20));
      EXPECT_EQ(rd32(kDest + 8), 0u);  // the roll from the pair's zero word
      for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<i32>(rd32(kDest + 20 + 4 * i)), eye[i]);
      for (const u32 off : {12u, 16u, 32u}) EXPECT_EQ(rd32(kDest + off), 0xEEEEEEEEu) << off;
      EXPECT_EQ(call_targets(o), std::vector<u32>(6, kAtan2));  // the root runs real
      // the three targets: the object, its second height less 290, then height 0
      const auto atans = rs::calls_to(kAtan2);
      // Each target costs two arctangents, so the even calls belong to the pitches and the odd
      // ones to the headings.
      ASSERT_EQ(atans.size(), 6u);
      EXPECT_EQ(atans[1].arg[0], sx(1000 - 10));
      EXPECT_EQ(atans[0].arg[1], sx(static_cast<u32>(k.y - k.eye_y)));
      EXPECT_EQ(atans[2].arg[1], sx(static_cast<u32>(k.h2 - 290 - k.eye_y)));
      EXPECT_EQ(atans[4].arg[1], sx(static_cast<u32>(-k.eye_y)));
      const bool negative = aimed_pitch(k.eye_y, k.y, k.h2, false) < 0;
      harness::Setup s{.init = from_marked(kSp,
                                           [&](EeContext& c) {
                                             place_object({1000, k.y, 3000}, k.h2);
                                             std::memcpy(ram(kEye), eye, 12);
                                             wr32(kClampFlag, flag ? 1 : 0);
                                             c.gpr[a0].lo = kObject;
                                             c.gpr[a2].lo = kEye;
                                             c.gpr[a3].lo = kDest;
                                           }),
                       .writes = {{kDest, 36}}};
      // The clamp has three paths: 61 cycles with the flag clear, 63 when it is set and the pitch
      // is not negative, and 64 when the pitch is replaced by 0.
      EXPECT_EQ(harness::own_cycles(kAim, kAim, kPlace, s).own, !flag ? 61u : negative ? 64u : 63u);
    }
  }
}

// x with (x + 1) * 0x10DCD = want (mod 2^32): the generator's state before want.
u32 jitter_state_before(u32 want) {
  // Finds the multiplier's inverse modulo 2^32 by Newton's steps, which works because the
  // multiplier is odd. An odd number is its own inverse modulo 8, so 3 bits are right at the start
  // and each step doubles them: 6, 12, 24, 48.
  u32 inv = 0x10DCD;
  for (int i = 0; i < 5; ++i) inv *= 2 - 0x10DCD * inv;
  return want * inv - 1;
}

TEST_F(View, PlaceAroundJittersTheDirectionAndSetsTheEye) {
  script_second_argument();
  fp::place_host_sine_table();
  const struct {
    u32 next;  // the generator's next state
    i32 w, distance;
    bool flag;
    i32 jitter;
  } cases[] = {
      {0x0000FFFF, 0, 0, false, -113},        // r = 0
      {0xFFFF0000, 16, 955, true, 113},       // r = 0xFFFF
      {0x80000000, -17, -2000, false, 0},     // r = 0x8000: 0x8000 * 227 = 0x718000
      {0x12345678, 0x7FF0, 100000, true, static_cast<i32>((0x1234 * 227 - 0x710000)) >> 16},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "next 0x" << k.next << std::dec << " w " << k.w);
    rs::script(kObjectOffset, [&k](EeContext& c, const rs::Call&, unsigned) { c.gpr[v0].lo = sx(static_cast<u32>(k.w)); });
    const std::array<i32, 3> obj = {5000, -700, -9000};
    const harness::Outcome o = u13_tables::run_marked(
        kPlace,
        [&](EeContext& c) {
          place_object(obj, 1500);
          // Storing the state before the wanted one lets each case choose the exact random value
          // the routine will draw.
          wr32(kJitter, jitter_state_before(k.next));
          wr32(kDistance, static_cast<u32>(k.distance));
          wr32(kClampFlag, k.flag ? 7 : 0);
          std::memset(ram(kView), 0xEE, 36);
          rs::clear_log();
          c.gpr[a0].lo = kObject;
          c.gpr[a1].lo = 0xA1A1;
        },
        {{kView, 36}, {kJitter, 4}});
    EXPECT_EQ(rd32(kJitter), k.next);
    const i32 r = static_cast<i32>(k.next >> 16);
    // Maps the upper 16 bits of the state to -113 through 113. For r = 0xFFFF, 65535 * 227 -
    // 0x710000 is 7470877, and the shift leaves 113.
    const i32 j = (r * 227 - 0x710000) >> 16;
    EXPECT_EQ(j, k.jitter);
    // The distance word is multiplied by 0x1450 in 32 bits, divided by 955 toward zero and
    // extended by 1440. A word of 955 gives 5200 + 1440 = 6640; -2000 gives -10890 + 1440 = -9450,
    // which puts the eye on the opposite side.
    const i32 R = static_cast<i32>(static_cast<i64>(static_cast<i32>(static_cast<u32>(k.distance) * 0x1450u)) / 955) + 1440;
    // The division by 16 truncates toward zero: w = -17 with no jitter gives 0 + 1 + 1024 = 1025.
    // The mask comes last, so a negative sum wraps into the table.
    const u32 ang = static_cast<u32>(j - k.w / 16 + 1024) & 0xFFF;
    const i32 cs = static_cast<i16>(rd16(fp::kSineTable + 2 * (ang + 1024))), sn = static_cast<i16>(rd16(fp::kSineTable + 2 * ang));
    const i32 ex = obj[0] + static_cast<i32>(static_cast<u32>(cs) * static_cast<u32>(R)) / 4096;
    const i32 ez = obj[2] + static_cast<i32>(static_cast<u32>(sn) * static_cast<u32>(R)) / 4096;
    // The flag chooses the eye's height as well as the pitch clamp: 290 below the second height
    // value when set, a fixed -850 otherwise.
    const i32 ey = k.flag ? 1500 - 290 : -850;
    EXPECT_EQ(static_cast<i32>(rd32(kView + 20)), ex);
    EXPECT_EQ(static_cast<i32>(rd32(kView + 24)), ey);
    EXPECT_EQ(static_cast<i32>(rd32(kView + 28)), ez);
    // The angles are aimed from the new eye position, so the eye must be settled before the aim is
    // taken.
    EXPECT_EQ(static_cast<i32>(rd32(kView)), aimed_pitch(ey, obj[1], 1500, k.flag));
    EXPECT_EQ(static_cast<i32>(rd32(kView + 4)), heading64(obj[2] - ez));
    EXPECT_EQ(rd32(kView + 12), 0xEEEEEEEEu);
    const auto offs = rs::calls_to(kObjectOffset);
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].arg[0], u64{kObject});
    // The second argument reaches the called routine unchanged.
    EXPECT_EQ(offs[0].arg[1], 0xA1A1u);
    EXPECT_EQ(call_targets(o).front(), kObjectOffset);
  }
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         place_object({1, 2, 3}, 4);
                                         c.gpr[a0].lo = kObject;
                                       }),
                   .writes = {{kView, 36}, {kJitter, 4}}};
  EXPECT_EQ(harness::own_cycles(kPlace, kPlace, kFollow, s).own, 114u);
}

TEST_F(View, FollowStepsTowardTheObjectAndTurnsByAThirtySecond) {
  script_second_argument();
  fp::place_host_sine_table();
  struct Case {
    const char* what;
    std::array<i32, 3> view_pos, obj;
    i32 distance;
    i32 pitch, heading;  // the view's angles before
  };
  const Case cases[] = {
      {"a step of (d * 8) / D", {0, -200, 0}, {3000, -4200, 0}, 0, 0, heading64(0)},
      {"D <= q: no step, still the turn", {0, -200, 0}, {3000, -4200, 0}, 955 * 4, 31, heading64(0) + 31},
      {"D = q", {0, -200, 0}, {0, -200, 0}, 0, -31, heading64(0) - 32},
      {"differences of -32 and 64", {0, -200, 0}, {0, -200, 0}, 0, 32, heading64(0) - 64},
      {"exactly half a turn wraps negative", {0, -200, 0}, {0, -200, 0}, 0, -0x20000, heading64(0) + 0x20000},
      {"just under half a turn", {0, -200, 0}, {0, -200, 0}, 0, -0x1FFFF, heading64(0) - 0x20000},
      {"a negative x difference", {0, -200, 0}, {-3000, -4200, 0}, 0, 0, heading64(0)},
      {"a negative distance word: q below 0", {0, -200, 0}, {3000, -4200, 0}, -955, 0, heading64(0)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Shared by the checked run and the cycle count, so both start from the same view and object.
    const auto init = [&k](EeContext& c) {
      place_object(k.obj, 100000);
      wr32(kDistance, static_cast<u32>(k.distance));
      wr32(kClampFlag, 0);
      const i32 v[9] = {k.pitch, k.heading, 0x1234, 5, 6, k.view_pos[0], k.view_pos[1], k.view_pos[2], 9};
      std::memcpy(ram(kView), v, 36);
      std::memset(ram(kGlobalMatrix), 0xEE, 32);
      rs::clear_log();
      c.gpr[a0].lo = kObject;
      c.gpr[a1].lo = 0xB1;
    };
    const Spans writes = Spans{{kView, 36}, {kGlobalRecord, 36}, {kGlobalMatrix, 32}} + kProducts;
    const harness::Outcome o = u13_tables::run_marked(kFollow, init, writes);
    std::array<i32, 3> d;
    for (int i = 0; i < 3; ++i) d[i] = k.obj[i] - k.view_pos[i];
    const u32 D = fp::host_root(fp::squared_length({d[0], d[1], d[2]}));
    // The same scaling as in the placement, but without the added 1440.
    const i32 q = static_cast<i32>(static_cast<i64>(static_cast<i32>(static_cast<u32>(k.distance) * 0x1450u)) / 955);
    std::array<i32, 3> pos = k.view_pos;
    // The step is taken only while the object is farther away than q. With D = q = 0 it is
    // skipped, which also avoids dividing by a zero distance.
    if (static_cast<i32>(D) - q > 0)
      for (int i = 0; i < 3; ++i) pos[i] += d[i] * 8 / static_cast<i32>(D);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<i32>(rd32(kView + 20 + 4 * i)), pos[i]) << i;
    // the aimed angles from the new position, each turned by 1/32 of the wrapped difference
    const i32 aim[2] = {aimed_pitch(pos[1], k.obj[1], 100000, false), heading64(k.obj[2] - pos[2])};
    const i32 before[2] = {k.pitch, k.heading};
    i32 after[2];
    for (int i = 0; i < 2; ++i) {
      // A full turn is 4096 * 64 = 2^18, so keeping 18 signed bits picks the shorter way round.
      // Because the division truncates, a difference smaller than 32 moves nothing and the view
      // comes to rest.
      const i32 e = ((aim[i] - before[i]) << 14) >> 14;
      after[i] = before[i] + e / 32;
      EXPECT_EQ(static_cast<i32>(rd32(kView + 4 * i)), after[i]) << "angle " << i;
    }
    EXPECT_EQ(rd32(kView + 8), 0x1234u);  // the roll stays
    // then the global view from the moved record
    Record g;
    std::memcpy(&g, ram(kView), 36);
    // The view record itself keeps the angles in 64ths; only the global copy is divided.
    for (i32& a : g.angle) a /= 64;
    EXPECT_EQ(std::memcmp(ram(kGlobalRecord), &g, 36), 0);
    expect_built(kGlobalMatrix, g);
    // The order shows the whole aim finishing before the global matrix is built.
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kAtan2, kAtan2, kAtan2, kAtan2, kAtan2, kAtan2, kAfterBuild}));
    const bool steps = static_cast<i32>(D) - q > 0;
    harness::Setup s{.init = from_marked(kSp, kGp, [&](EeContext& c) { init(c); }), .writes = writes};
    EXPECT_EQ(harness::own_cycles(kFollow, kFollow, 0x35BF10, s).own, steps ? 124u : 105u);
  }
  // The documented examples of the turn.
  EXPECT_EQ(((0x20000 << 14) >> 14) / 32, -0x1000);
  EXPECT_EQ(31 / 32, 0);
  EXPECT_EQ(-31 / 32, 0);
}

// ---- entries ----------------------------------------------------------------------------------

TEST_F(View, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // The two ranges leave out the stretch from 0x35B8B8 to 0x35BA58.
  const std::vector<u32> mine = harness::entries_in<U>({{kBuild, 0x35B8B8}, {0x35BA58, 0x35BF10}});
  ASSERT_EQ(mine.size() - 1, 24u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // An entry in the middle of a routine skips the code that saves ra, yet
                         // its ending still loads it. A valid return address is therefore placed
                         // at each offset the different frames use.
                         for (const u32 off : {0x60u, 0x50u, 0x10u, 0x80u, 0xB0u}) wr64(kSp + off, 0x1000);  // ra in each frame
                         put_record(kRecord, Record{{1, 2, 3}, 0, 0, {4, 5, 6}, 0});
                         c.gpr[a0].lo = kRecord;
                         c.gpr[a1].lo = kMatrix;
                         c.gpr[a2].lo = kEye;
                         c.gpr[a3].lo = kDest;
                         // Entries past a routine's start expect these registers to be loaded
                         // already, so they get addresses that can be read and written within the
                         // allowed ranges.
                         c.gpr[s0].lo = kRecord;
                         c.gpr[s1].lo = kMatrix;
                         c.gpr[s2].lo = 0x5F72B0;  // the global view in the placement's passes
                         c.gpr[s3].lo = fp::kSineTable;
                         c.gpr[s4].lo = 0x5F72B0;
                         c.gpr[s6].lo = 1;
                       },
                   .max_dispatches = 500,
                   .writes = Spans{{kMatrix, 32}, {kRecord, 36}, {kGlobalRecord, 36}, {kGlobalMatrix, 32},
                                   {kView, 36}, {0x200000, 0x1000}, {kJitter, 4}} + kProducts,
                   .frame = 0xC0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
