// The view matrix builder, the view angles from two points and the two
// entries that set the global view, of unit 0x358000 (with the harness
// probes), with the 3x3 products and the vector transform of unit 0x398000
// real. The sine table is a fixture (the host's sine, or marked entries
// where a case needs an exact element); the arctangent 0x366108 is the test's
// scripted stand-in (an answer made from its arguments), 0x3AE170 a recording
// stub.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/fixed_point.h"
#include "tests/generated/u10_rpc_stub.h"
#include "tests/generated/u13_tables.h"

// Unit 0x364000 holds the arctangent 0x366108, so this is the unit whose calls rs::script can
// answer and rs::calls_to can list.
RPC_STUB_SCRIPTED_UNIT(00364000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
namespace fp = fixed_point;
using fp::Mat;
using fp::Vec;
using u13_tables::kGp;
using u13_tables::kSp;
using U = kit::UnitInfo<0x358000>;

// The starts also serve as range ends when charges are counted: the builder runs up to kFromPoints
// (0x35B690), and kSetGlobal + 0xB0 is kSetGlobalRaw.
constexpr u32 kBuild = 0x35B4B0, kFromPoints = 0x35B690, kFromPoints64 = 0x35B760, kSetGlobal = 0x35B7A8,
              kSetGlobalRaw = 0x35B858;
constexpr u32 kAtan2 = 0x366108, kRoot = 0x358090, kAfterBuild = 0x3AE170;
constexpr u32 kGlobalRecord = 0x415808, kGlobalMatrix = 0x436530;
// The areas are 0x100 apart, which leaves room for the 36-byte record to be shifted by a few bytes
// in the unaligned cases.
constexpr u32 kRecord = 0x200000, kMatrix = 0x200100, kPoints = 0x200200, kPair = 0x200300;

// The scratch the products of unit 0x398000 store to.
const Spans kProducts = {{fp::kMatrixScratch, 18}, {fp::kVectorScratch, 12}};

// The angles are at +0, two words the matrix does not depend on at +12 and +16, the position at
// +20 and one more such word at +32. The pair written by the angle routines follows the same
// layout for its first 32 bytes.
struct Record {
  i32 angle[3];
  i32 w12, w16;
  i32 pos[3];
  i32 w32;
};
// Records are copied to guest memory and compared there as raw bytes, so padding or a changed
// field would shift what the routines read.
static_assert(sizeof(Record) == 36);

// A byte copy, because several cases place the record at an odd address.
void put_record(u32 a, const Record& r) { std::memcpy(ram(a), &r, sizeof r); }

// A turn is 4096 entries, and the mask wraps negated angles: an index of -1 reads entry 0xFFF.
i16 S(u32 i) { return static_cast<i16>(rd16(fp::kSineTable + 2 * (i & 0xFFF))); }
// The cosine is the sine a quarter turn on. The 1024 is added after the mask, so it does not wrap
// and the table must reach entry 0xFFF + 1024 = 5119.
i16 C(u32 i) { return static_cast<i16>(rd16(fp::kSineTable + 2 * ((i & 0xFFF) + 1024))); }

// The matrix and translation the description gives, with the products of
// the reference models (checked against unit 0x398000's routines in their
// own tests; the routines run real here).
struct Built {
  Mat m;
  Vec t;
};
// Computes the expected result from the sine table as it stands in guest memory, so entries a test
// has marked affect the model and the routine alike. Call it only once the table holds the values
// the run used.
Built model(const Record& r) {
  const u32 x = static_cast<u32>(-r.angle[0]), y = static_cast<u32>(-r.angle[1]), z = static_cast<u32>(-r.angle[2]);
  // Elements are listed row by row with 0x1000 as one. Negating a 16-bit sine gives an int, so
  // low16 brings it back to the element's width.
  const Mat ry = {C(y), 0, fp::low16(-S(y)), 0, 0x1000, 0, S(y), 0, C(y)};
  const Mat rz = {C(z), fp::low16(-S(z)), 0, S(z), C(z), 0, 0, 0, 0x1000};
  const Mat rx = {0x1000, 0, 0, 0, C(x), S(x), 0, fp::low16(-S(x)), C(x)};
  // The order matters, since rotations do not commute: ry by rz first, then rx on the left.
  Mat m = fp::mul(rx, fp::mul(ry, rz));
  // Elements 3 to 5 are the middle row, scaled by 0x1300 / 0x1000 = 1.1875. The division truncates
  // toward zero, as the routine must: -3 gives -3.5625, which becomes -3.
  for (int k = 3; k < 6; ++k) m[k] = fp::low16((i64{m[k]} * 0x1300) / 4096);
  // Negated in 64 bits because -INT32_MIN does not fit in 32. The transform uses the matrix after
  // its middle row was scaled, so the translation's second component carries the scale too.
  const Vec neg = {fp::low32(-i64{r.pos[0]}), fp::low32(-i64{r.pos[1]}), fp::low32(-i64{r.pos[2]})};
  return {m, fp::transform(m, neg)};
}

class View : public testing::Test {
 protected:
  // The sine table is placed anew for every test, because the row scale test overwrites two of its
  // entries. The stub's script and log live outside the fixture object, hence the reset both here
  // and in TearDown.
  void SetUp() override {
    use_units<0x358000, 0x364000, 0x398000, 0x3AC000>();
    harness::reset_run();
    rs::reset();
    fp::place_host_sine_table();
  }
  void TearDown() override { rs::reset(); }
};

// Runs one of the three matrix entries on a record. Both possible destinations are filled with
// 0xEE first, so a word that was not written can be told from a computed one. a1 is kMatrix even
// for the global entries, which lets their test show that they ignore it.
harness::Outcome run_build(u32 start, u32 record, const Record& r, const Spans& writes) {
  return u13_tables::run_marked(
      start,
      [record, &r](EeContext& c) {
        put_record(record, r);
        std::memset(ram(kMatrix), 0xEE, 32);
        std::memset(ram(kGlobalMatrix), 0xEE, 32);
        c.gpr[a0].lo = record;
        c.gpr[a1].lo = kMatrix;
      },
      writes + kProducts);
}

// The matrix is nine halves at +0 to +17, one unused half at +18 and three translation words at
// +20. Pass the record the builder should have consumed, which for kSetGlobal is the one with
// divided angles.
void expect_built(u32 matrix, const Record& r) {
  const Built want = model(r);
  EXPECT_EQ(fp::get_mat(matrix), want.m);
  EXPECT_EQ(rd16(matrix + 18), 0xEEEEu);  // the word between rows and translation stays
  EXPECT_EQ(fp::get_vec(matrix + 20), want.t);
}

// ---- view_matrix_build -------------------------------------------------------------------------

TEST_F(View, BuildRotatesByTheNegatedAnglesAndScalesRowOne) {
  // 0x400 is a quarter turn. In the sixth case the negated angles select entries 1, 0xFFF and
  // 0x800. The last case's INT32_MIN position stays INT32_MIN when negated in 32 bits.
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
    // The product routines of unit 0x398000 run for real and do not show up here; the one recorded
    // call is the stub's, with the record in a0.
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kAfterBuild}));
    EXPECT_EQ(o.calls.at(0).a[0], u64{kRecord});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                s0, s1, s2, s3, sp, gp, ra}));
  }
  // The record and matrix are kept in saved registers.
  harness::Setup s{.init = [&cases](EeContext& c) {
                     harness::mark_registers(c);
                     c.gpr[sp].lo = kSp;
                     put_record(kRecord, cases[4]);
                     c.gpr[a0].lo = kRecord;
                     c.gpr[a1].lo = kMatrix;
                   },
                   .writes = Spans{{kMatrix, 32}} + kProducts};
  // Counts just the words between kBuild and 0x35B690, so the products' charges stay out of the
  // 120.
  const harness::OwnCycles own = harness::own_cycles(kBuild, kBuild, 0x35B690, s);
  EXPECT_EQ(own.own, 120u);
  // The list names the registers that may change. s0 to s3 are missing from it here, so the
  // builder has to restore them.
  EXPECT_TRUE(harness::registers_kept(own.o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                  sp, gp, ra}));
}

// The expected values are literals, so they check the scale independently of model(), which reads
// the same marked entries.
TEST_F(View, RowOneScaleTruncatesTowardZero) {
  // y = z = 0 and the x angle's sine and cosine marked: row 1 is (0, C, S).
  const struct {
    // Results past 16 bits wrap: 0x7FFF * 0x1300 / 4096 is 38910, stored as -26626. The sine
    // 0x6BC0 gives 32756, which still fits.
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
    // The negated angle -0x123 masks to 0xEDD, which is 0x1000 - 0x123. Entries 0 and 1024 are
    // left alone, so the y and z rotations remain the identity.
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
  // The angles cover the division's rounding: -1 / 64 is 0 where a shift would give -1, -64 gives
  // exactly -1, and 130 gives 2. The position and the other three words must arrive undivided.
  const Record r = {{-1, -64, 130}, 0x11111111, 0x22222222, {1000, -2000, 3000}, 0x33333333};
  // The offsets take the source off word alignment, so the copy cannot rely on aligned loads.
  for (const u32 at : {kRecord, kRecord + 1, kRecord + 2, kRecord + 3, kRecord + 6}) {
    SCOPED_TRACE(testing::Message() << "record at 0x" << std::hex << at);
    const harness::Outcome o = run_build(kSetGlobal, at, r, {{kGlobalRecord, 36}, {kGlobalMatrix, 32}});
    Record want = r;
    want.angle[0] = 0;  // -1 / 64 toward zero
    want.angle[1] = -1;
    want.angle[2] = 2;
    EXPECT_EQ(std::memcmp(ram(kGlobalRecord), &want, 36), 0);
    expect_built(kGlobalMatrix, want);
    EXPECT_EQ(rd32(kMatrix), 0xEEEEEEEEu);  // a1 is not read
    EXPECT_EQ(o.calls.at(0).target, kAfterBuild);
    // The builder is handed the global copy, because only the copy has the divided angles.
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
    // The copy equals the source, so the matrix would be the same from either; this argument is
    // what shows that the builder worked on the source.
    EXPECT_EQ(o.calls.at(0).a[0], u64{at});
  }
}

// One setup is measured over two ranges: the setter's own words, 44 or 24, and then the builder's
// 120, which do not depend on the way in.
TEST_F(View, SetGlobalChargesItsOwnWordsBeforeTheBuilder) {
  const Record r = {{5, 6, 7}, 0, 0, {0, 0, 0}, 0};
  for (const auto& [start, own] : {std::pair{kSetGlobal, 44u}, std::pair{kSetGlobalRaw, 24u}}) {
    harness::Setup s{.init = [&r](EeContext& c) {
                       harness::mark_registers(c);
                       c.gpr[sp].lo = kSp;
                       put_record(kRecord + 3, r);
                       c.gpr[a0].lo = kRecord + 3;
                     },
                     .writes = Spans{{kGlobalRecord, 36}, {kGlobalMatrix, 32}} + kProducts};
    EXPECT_EQ(harness::own_cycles(start, start, start + (start == kSetGlobal ? 0xB0 : 0x60), s).own, own);
    EXPECT_EQ(harness::own_cycles(start, kBuild, 0x35B690, s).own, 120u);
  }
}

// ---- view_angles_from_points ------------------------------------------------------------------

// The stand-in's answer for (a0, a1): distinct for every pair and with bit 11
// set for some, so that the pitch's wrap shows.
u32 atan2_answer(u64 x, u64 y) { return static_cast<u32>(x) * 3u + static_cast<u32>(y) * 5u + 0x7F0u; }

TEST_F(View, AnglesFromPointsPitchAndHeading) {
  // The answer is sign-extended from 32 bits, as a word result is held in a 64-bit register.
  rs::script(kAtan2, [](EeContext& c, const rs::Call& k, unsigned) {
    c.gpr[v0].lo = sx(atan2_answer(k.arg[0], k.arg[1]));
  });
  // Two points followed by a word that goes through to the third angle. In the fourth case dx and
  // dz are 0x10000, whose squares have a zero low word, so the root is taken of 0 although the
  // points are far apart.
  const struct {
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
            // Cleared as part of the setup, so calls left from an earlier run do not add to the
            // two expected below.
            rs::clear_log();
            c.gpr[a0].lo = kPoints;
            c.gpr[a1].lo = kPair;
          },
          {{kPair, 32}});
      const i32 dx = k.p[3] - k.p[0], dy = k.p[4] - k.p[1], dz = k.p[5] - k.p[2];
      // Unsigned arithmetic wraps at 32 bits, which is the sum the routine works with; signed
      // overflow would be undefined here.
      const u32 n = static_cast<u32>(dx) * static_cast<u32>(dx) + static_cast<u32>(dz) * static_cast<u32>(dz);
      const u32 h = fp::host_root(n);
      const auto calls = rs::calls_to(kAtan2);
      ASSERT_EQ(calls.size(), 2u);
      // The pitch call comes first and takes the horizontal distance and dy; the heading call
      // takes dx and dz.
      EXPECT_EQ(calls[0].arg[0], u64{h});
      EXPECT_EQ(calls[0].arg[1], sx(static_cast<u32>(dy)));
      EXPECT_EQ(calls[1].arg[0], sx(static_cast<u32>(dx)));
      EXPECT_EQ(calls[1].arg[1], sx(static_cast<u32>(dz)));
      const u32 r0 = atan2_answer(h, sx(static_cast<u32>(dy)));
      // The pitch is the answer's low 12 bits read as signed: 0x813 has bit 11 set and becomes
      // 0x813 - 0x1000 = -2029.
      const i32 pitch = static_cast<i32>(r0 & 0xFFF) - ((r0 & 0x800) ? 0x1000 : 0);
      // The heading is moved back by a quarter turn and not wrapped: for differences (3, 4, 4) the
      // answer is 9 + 20 + 0x7F0 = 2061, giving 1037.
      const i32 heading = static_cast<i32>(atan2_answer(sx(static_cast<u32>(dx)), sx(static_cast<u32>(dz)))) - 1024;
      // The factor 64 is what kSetGlobal divides out again. It applies to the third angle too, but
      // not to the position.
      const u32 f = x64 ? 64 : 1;
      EXPECT_EQ(rd32(kPair + 0), static_cast<u32>(pitch) * f);
      EXPECT_EQ(rd32(kPair + 4), static_cast<u32>(heading) * f);
      EXPECT_EQ(rd32(kPair + 8), static_cast<u32>(k.p[6]) * f);
      // These are the record's w12 and w16, which the routine leaves to its caller.
      EXPECT_EQ(rd32(kPair + 12), 0xEEEEEEEEu);
      EXPECT_EQ(rd32(kPair + 16), 0xEEEEEEEEu);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(rd32(kPair + 20 + 4 * i), static_cast<u32>(k.p[i]));
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                  sp, gp, ra}));
    }
  }
}

// Each range stops where the next routine starts, so the arctangent's and root's charges are not
// included.
TEST_F(View, AnglesFromPointsOwnCharges) {
  for (const auto& [start, own] : {std::pair{kFromPoints, 52u}, std::pair{kFromPoints64, 18u}}) {
    harness::Setup s{.init = [](EeContext& c) {
                       harness::mark_registers(c);
                       c.gpr[sp].lo = kSp;
                       const i32 p[7] = {1, 2, 3, 40, 50, 60, 7};
                       std::memcpy(ram(kPoints), p, sizeof p);
                       c.gpr[a0].lo = kPoints;
                       c.gpr[a1].lo = kPair;
                     },
                     .writes = {{kPair, 32}}};
    EXPECT_EQ(harness::own_cycles(start, start, start == kFromPoints ? 0x35B760 : 0x35B7A8, s).own, own);
  }
}

// ---- entries ----------------------------------------------------------------------------------

TEST_F(View, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{kBuild, 0x35B8B8}});
  ASSERT_EQ(mine.size() - 1, 13u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // An entry past a prologue has not saved ra, yet its epilogue loads it,
                         // so the slot of each frame size gets a return address beforehand.
                         for (const u32 off : {0x60u, 0x50u, 0x10u}) wr64(kSp + off, 0x1000);  // ra in each frame
                         put_record(kRecord, Record{{1, 2, 3}, 0, 0, {4, 5, 6}, 0});
                         c.gpr[a0].lo = kRecord;
                         c.gpr[a1].lo = kMatrix;
                         // Entries in the middle of the builder take the record, the matrix and
                         // the table from the saved registers, so these must point at usable
                         // memory.
                         c.gpr[s0].lo = kRecord;
                         c.gpr[s1].lo = kMatrix;
                         c.gpr[s2].lo = fp::kSineTable;
                         c.gpr[s3].lo = fp::kSineTable;
                       },
                   .max_dispatches = 500,
                   .writes = Spans{{kMatrix, 32}, {kRecord, 36}, {kGlobalRecord, 36}, {kGlobalMatrix, 32}} + kProducts,
                   .frame = 0x70};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
