// The small matrix and vector leaves and the table trigonometry of unit
// 0x354000 (with the harness probes); unit 0x358000, where the vector angle
// goes on, is a recording stub. The sine table is game data: a fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "tests/generated/common/host_float.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x354000>;

// These are guest addresses of the routines under test; checked_run starts execution at the one a
// test passes to run_at.
constexpr u32 kIdentity = 0x356710, kZero = 0x356740, kCopy = 0x356760, kScale = 0x356780;
constexpr u32 kSin = 0x357F18, kCos = 0x357F58, kAngle = 0x357FA0;
// The table holds 16-bit elements. The sine reaches the first 4096, and the cosine adds 0x400 to
// its index without wrapping, so its highest element is 0xFFF + 0x400 = 0x13FF, or 5119. That is
// why 4096 + 1024 elements are needed.
constexpr u32 kSinTable = 0x4FCE88, kTableElements = 5120;
// Destination and source lie 0x100 apart, so the 0x200 bytes that run_at lists as memory from
// kMatrix cover both.
constexpr u32 kMatrix = 0x100000, kSource = 0x100100, kSp = 0x1F0000;

// Sixteen words of four bytes, the full extent an aligned matrix store may touch.
Spans matrix_writes() { return {{kMatrix, 64}}; }

// A fixture table: a spread of values with the clamp's edges at chosen elements.
std::vector<i16> fixture_table() {
  std::vector<i16> t(kTableElements);
  // The spread runs from -4500 to 4499, so it passes the clamp limits on both sides: element 100
  // gets 3700 - 4500 = -800, while element 243 gets 8991 - 4500 = 4491, above 4095.
  for (u32 k = 0; k < kTableElements; ++k) t[k] = static_cast<i16>(static_cast<i32>(k * 37u % 9000u) - 4500);
  // Elements 0-7 are read by the sine of 0x0000 to 0x0070, elements 0x400-0x402 by the cosine of
  // 0x0000 to 0x0020. 0xFFF is the last one the sine reaches and 0x13FF the last for the cosine;
  // both are read at angle 0xFFF0.
  const struct {
    u32 k;
    i16 v;
  } edges[] = {{0, 0}, {1, 4096}, {2, -4096}, {3, 4095}, {4, -4095}, {5, 32767}, {6, -32768}, {7, 1},
               {0x400, 4096}, {0x401, -4096}, {0x402, -4095}, {0xFFF, -1}, {0x13FF, 4097}};
  // The edges go in after the spread, which would otherwise overwrite them.
  for (const auto& e : edges) t[e.k] = e.v;
  return t;
}

// The size is doubled because elements are two bytes wide. Tests place the table once, ahead of
// their runs, and rely on it staying in guest memory from one run to the next.
void place_table(const std::vector<i16>& t) { std::memcpy(ram(kSinTable), t.data(), t.size() * 2); }

class Leaves : public UnitTest<0x354000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // Starts from marked registers, which is what lets a test use registers_kept afterwards to name
  // the registers a routine may change. The write list defaults to empty for routines that return
  // their result in registers, such as the sine.
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes = {}) {
    harness::Setup s{.init = from_marked(kSp, init), .memory = {{ram(kMatrix), 0x200}}, .writes = writes};
    return harness::checked_run(routine, s);
  }
};

// ---- matrices ----------------------------------------------------------------

TEST_F(Leaves, IdentityAndZeroStoreEverySixteenWords) {
  const struct {
    const char* what;
    u32 routine;
    u64 cycles;
    bool identity;
  } cases[] = {{"mat4_identity", kIdentity, 10, true}, {"mat4_zero", kZero, 5, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Fills 16 bytes before the matrix, its 64 bytes and 16 after. A word the routine skips stays
    // 0xA5A5A5A5 and fails the loop below, and a store that runs over shows in the neighbouring
    // words.
    std::memset(ram(kMatrix - 16), 0xA5, 96);
    const harness::Outcome o = run_at(k.routine, [](EeContext& c) { c.gpr[a0].lo = kMatrix; }, matrix_writes());
    // Words 0, 5, 10 and 15 form the diagonal of a 4x4 matrix, hence the test for a multiple of 5;
    // 0x3F800000 is 1.0.
    for (u32 i = 0; i < 16; ++i)
      EXPECT_EQ(rd32(kMatrix + 4 * i), k.identity && i % 5 == 0 ? 0x3F800000u : 0u) << "word " << i;
    // Nothing around the matrix.
    EXPECT_EQ(rd32(kMatrix - 4), 0xA5A5A5A5u);
    EXPECT_EQ(rd32(kMatrix + 64), 0xA5A5A5A5u);
    EXPECT_EQ(o.cycles, k.cycles);
    // The identity leaves the bits of 1.0 in a1, so a1 is on its list of changed registers; the
    // zero routine has to keep a1.
    if (k.identity) {
      EXPECT_EQ(o.ctx.gpr[a1].lo, 0x3F800000u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, sp, ra}));
    } else {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, ra}));
    }
  }
}

// An address inside a quadword: the quadword stores go to the aligned rows,
// the diagonal words to the address as given.
TEST_F(Leaves, AnUnalignedMatrixClearsTheAlignedRows) {
  std::memset(ram(kMatrix), 0xA5, 0x60);
  // The aligned rows end at offset 0x3F, but the last diagonal word goes to 4 + 60 = 0x40, so the
  // permitted span is one word longer than a matrix.
  run_at(kIdentity, [](EeContext& c) { c.gpr[a0].lo = kMatrix + 4; }, {{kMatrix, 0x44}});
  for (u32 i = 0; i < 17; ++i) {
    // Counted from the aligned base, element n of the given matrix is word n + 1, which puts the
    // ones at words 1, 6, 11 and 16. The test for i >= 1 is needed because i is unsigned: 0 - 1
    // wraps to 0xFFFFFFFF, a multiple of 5, and word 0 would be taken for a diagonal one.
    const bool diag = i >= 1 && (i - 1) % 5 == 0;
    EXPECT_EQ(rd32(kMatrix + 4 * i), diag ? 0x3F800000u : 0u) << "word " << i;
  }
  EXPECT_EQ(rd32(kMatrix + 0x44), 0xA5A5A5A5u);
}

// ---- vectors -------------------------------------------------------------------

TEST_F(Leaves, CopyMovesBitsAndLeavesTheLastTwoInF0F1) {
  // Bit patterns no arithmetic would keep: a NaN, a denormal, a negative zero.
  const u32 src[3] = {0x7FC00001u, 0x00000003u, 0x80000000u};
  std::memcpy(ram(kSource), src, 12);
  std::memset(ram(kMatrix), 0xA5, 16);
  const harness::Outcome o = run_at(kCopy,
                                    [](EeContext& c) {
                                      c.gpr[a0].lo = kMatrix;
                                      c.gpr[a1].lo = kSource;
                                    },
                                    {{kMatrix, 12}});
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kMatrix + 4 * i), src[i]);
  // Three words are moved, not a whole quadword, so the fourth keeps its fill.
  EXPECT_EQ(rd32(kMatrix + 12), 0xA5A5A5A5u);
  // The float registers are compared as raw bits; a float comparison could not confirm the NaN,
  // which is unequal to itself.
  EXPECT_EQ(o.ctx.fpr[0], src[2]);
  EXPECT_EQ(o.ctx.fpr[1], src[1]);
  EXPECT_EQ(o.cycles, 7u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, sp, ra}));
}

TEST_F(Leaves, ScaleMultipliesThroughTheConsoleFpu) {
  const struct {
    const char* what;
    u32 v[3];
    u32 factor;
    bool host;  // checked against the host; otherwise the values given
    // Left empty in the rows marked host, where the expected lanes are computed instead.
    u32 want[3];
  } cases[] = {
      {"ordinary", {0x3FC00000u, 0xC0490FDBu, 0x3DCCCCCDu}, 0x3F8CCCCDu, true, {}},
      {"rounding would go up", {0x3F800001u, 0x3FAAAAABu, 0xBF7FFFFFu}, 0x3FAAAAABu, true, {}},
      // No infinity: the largest magnitude with the product's sign.
      {"overflow", {0x7F000000u, 0xFF000000u, 0x3F800000u}, 0x40800000u, false,
       {0x7FFFFFFFu, 0xFFFFFFFFu, 0x40800000u}},
      // An exponent field of 0 counts as a zero of its sign.
      {"denormal operand", {0x00000001u, 0x80400000u, 0x40000000u}, 0x40000000u, false,
       {0x00000000u, 0x80000000u, 0x40800000u}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::memcpy(ram(kSource), k.v, 12);
    const u32 factor = k.factor;
    const harness::Outcome o = run_at(kScale,
                                      [factor](EeContext& c) {
                                        c.gpr[a0].lo = kMatrix;
                                        c.gpr[a1].lo = kSource;
                                        c.fpr[12] = factor;
                                      },
                                      {{kMatrix, 12}});
    u32 want[3];
    // The host can supply the ordinary products, but the overflow and denormal rows follow rules
    // that differ from IEEE arithmetic, so their results are spelled out. In the overflow row
    // 2^127 times 4 is 2^129, which would be infinity on the host.
    for (u32 i = 0; i < 3; ++i) want[i] = k.host ? host_float::product(k.v[i], k.factor) : k.want[i];
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kMatrix + 4 * i), want[i]) << "lane " << i;
    // The order is the reverse of the copy routine's: here f0 holds the middle lane and f1 the
    // last.
    EXPECT_EQ(o.ctx.fpr[0], want[1]);
    EXPECT_EQ(o.ctx.fpr[1], want[2]);
    EXPECT_EQ(o.cycles, 10u);
  }
}

// Source and destination are the same address, so each lane must be read before its product is
// stored over it.
TEST_F(Leaves, ScaleInPlace) {
  const u32 v[3] = {0x40400000u, 0xC0A00000u, 0x3F000000u};  // 3, -5, 0.5
  run_at(kScale,
         [&v](EeContext& c) {
           std::memcpy(ram(kMatrix), v, 12);
           c.gpr[a0].lo = kMatrix;
           c.gpr[a1].lo = kMatrix;
           c.fpr[12] = 0xC0000000u;  // -2
         },
         {{kMatrix, 12}});
  // The products with -2 are -6, 10 and -1.
  EXPECT_EQ(rd32(kMatrix), 0xC0C00000u);
  EXPECT_EQ(rd32(kMatrix + 4), 0x41200000u);
  EXPECT_EQ(rd32(kMatrix + 8), 0xBF800000u);
}

// ---- table trigonometry ----------------------------------------------------------

i64 clamp8(i16 t) { return static_cast<i64>(std::clamp<i32>(t, -4095, 4095)) * 8; }

TEST_F(Leaves, SineAndCosineIndexTheTableAndClamp) {
  const std::vector<i16> table = fixture_table();
  place_table(table);
  // Angles whose elements hold the clamp's edges, and a spread; each also
  // with its low four bits set, a multiple of 0x10000 added and bits above
  // the low 32 set.
  std::vector<u32> angles = {0x0000, 0x0010, 0x0020, 0x0030, 0x0040, 0x0050, 0x0060, 0x0070, 0xFFF0, 0x3FF0, 0xBFF0};
  // The step is not a multiple of 16, so the low four bits vary along the spread as well.
  for (u32 a = 0x0123; a < 0x10000; a += 0x0FED) angles.push_back(a);
  for (const bool cosine : {false, true}) {
    for (u32 angle : angles) {
      // The five forms of an angle must all read the same element, since bits 4 to 15 alone select
      // it.
      for (const u64 form : {u64{angle}, u64{angle | 0xFu}, u64{angle} + 0x10000u, u64{angle} + 0x30000u,
                             u64{angle} | u64{0xFFFFFFFF00000000ull}}) {
        SCOPED_TRACE(testing::Message() << (cosine ? "cos" : "sin") << " a0 0x" << std::hex << form);
        const harness::Outcome o = run_at(cosine ? kCos : kSin, [form](EeContext& c) { c.gpr[a0].lo = form; });
        // The index comes from the plain angle, not from the form passed in. For example, 0x3FF0
        // gives 0x3FF for the sine and 0x7FF for the cosine.
        const u32 k = ((angle >> 4) & 0xFFF) + (cosine ? 0x400 : 0);
        const i16 t = table[k];
        // The value after the upper limit has been applied but before the lower one; the second
        // comparison flag is formed from this.
        const i32 upper = std::min<i32>(t, 4095);
        EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), clamp8(t));
        EXPECT_EQ(o.ctx.gpr[v1].lo, t < 4096 ? 1u : 0u);
        EXPECT_EQ(o.cycles, cosine ? 18u : 16u);
        if (!cosine) {
          // The sine's flag tests for at least -4095 and the cosine's for more than -4096. For
          // integers these agree, but the flag and the two limits sit one register higher in the
          // cosine, from a1 to a3.
          EXPECT_EQ(o.ctx.gpr[a0].lo, upper >= -4095 ? 1u : 0u);
          EXPECT_EQ(o.ctx.gpr[a1].lo, sx(static_cast<u32>(-4095)));
          EXPECT_EQ(o.ctx.gpr[a2].lo, 4095u);
          EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, ra}));
        } else {
          EXPECT_EQ(o.ctx.gpr[a1].lo, upper > -4096 ? 1u : 0u);
          EXPECT_EQ(o.ctx.gpr[a2].lo, sx(static_cast<u32>(-4095)));
          EXPECT_EQ(o.ctx.gpr[a3].lo, 4095u);
          EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, ra}));
        }
        // Stops at the first failing angle, so that one fault does not repeat through the
        // remaining combinations.
        if (HasFailure()) return;
      }
    }
  }
}

// The expected results are literals, independent of the clamp8 helper used above. 4095 * 8 is
// 32760, and an element of 4096 must give the same, not 32768. Angle 0x0070 reads element 7, which
// holds 1, and so gives 8.
TEST_F(Leaves, TableValuesAtFourThousandNinetySixReadAsTheLimit) {
  place_table(fixture_table());
  const struct {
    u32 routine, angle;
    i64 want;
  } cases[] = {{kSin, 0x0010, 32760},  {kSin, 0x0020, -32760}, {kSin, 0x0030, 32760},  {kSin, 0x0040, -32760},
               {kSin, 0x0050, 32760},  {kSin, 0x0060, -32760}, {kSin, 0x0070, 8},      {kSin, 0x0000, 0},
               {kCos, 0x0000, 32760},  {kCos, 0x0010, -32760}, {kCos, 0x0020, -32760}, {kCos, 0xFFF0, 32760}};
  for (const auto& k : cases) {
    const u32 angle = k.angle;
    const harness::Outcome o = run_at(k.routine, [angle](EeContext& c) { c.gpr[a0].lo = angle; });
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.want) << std::hex << k.routine << " " << k.angle;
  }
}

// ---- the head of the vector angle ---------------------------------------------------

TEST_F(Leaves, VectorAngleHeadHandsItsRegistersToTheNextUnit) {
  // All three continuations lie in the next unit: one for equal magnitudes, one for x larger and
  // one for y larger.
  constexpr u32 kEqual = 0x358048, kFlat = 0x358004, kSteep = 0x358020;
  // a0 on the flat and steep paths; the equal path leaves the argument.
  const struct {
    i32 x, y;
    u32 target;
    // With unequal magnitudes a1 is |x|, v1 is |y|, v0 is 1 when |y| is below |x|, and a0 is the
    // smaller magnitude shifted left by 12: (3, -7) gives 3 << 12, 3, 7 and 0. Equal magnitudes,
    // zeros included, give v1 = 512. The magnitude of -32768 must come out as 0x8000, without
    // wrapping back to a negative.
    u64 a0, a1, v1, v0;
    u64 cycles;
  } cases[] = {
      {0, 0, kEqual, 0, 0, 512, 0, 19},
      {5, 5, kEqual, 0, 5, 512, 0, 19},
      {-5, 5, kEqual, 0, 5, 512, 0, 19},
      {-5, -5, kEqual, 0, 5, 512, 0, 19},
      {5, -5, kEqual, 0, 5, 512, 0, 19},
      {7, 3, kFlat, 3u << 12, 7, 3, 1, 24},
      {-7, -3, kFlat, 3u << 12, 7, 3, 1, 24},
      {3, -7, kSteep, 3u << 12, 3, 7, 0, 21},
      {-32768, 1, kFlat, 1u << 12, 0x8000, 1, 1, 24},
      {1, -32768, kSteep, 1u << 12, 1, 0x8000, 0, 21},
      {-32768, -32768, kEqual, 0, 0x8000, 512, 0, 19},
  };
  // Two different patterns, so that the frame slots of s0 and s1 cannot be swapped unnoticed.
  constexpr u64 kS0 = 0x5050505050505050ull, kS1 = 0x5151515151515151ull;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "x " << k.x << " y " << k.y);
    // Only the low 16 bits enter: the upper ones carry noise.
    const u64 x = u64{static_cast<u16>(k.x)} | 0x12340000u;
    const u64 y = u64{static_cast<u16>(k.y)} | 0xABCD000000000000ull;
    const harness::Outcome o = run_at(kAngle, [x, y](EeContext& c) {
      c.gpr[a0].lo = x;
      c.gpr[a1].lo = y;
      c.gpr[s0].lo = kS0;
      c.gpr[s1].lo = kS1;
    });
    // An assertion that ends the test, because the lines below index the first recorded call.
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, k.target);
    EXPECT_EQ(o.calls[0].depth, 0u);  // a tail jump: the routine's own depth
    // On the equal path a0 is still the caller's full value, noise included.
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.target == kEqual ? x : k.a0);
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.a1);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The coordinates move crosswise, x into s1 and y into s0, each sign-extended from its low 16
    // bits.
    EXPECT_EQ(o.ctx.gpr[s1].lo, sx(static_cast<u32>(k.x)));
    EXPECT_EQ(o.ctx.gpr[s0].lo, sx(static_cast<u32>(k.y)));
    // The frame stays made for the tail, the saved registers in it.
    const u32 frame = kSp - 0x30;
    EXPECT_EQ(o.ctx.gpr[sp].lo, frame);
    EXPECT_EQ(rd64(frame + 0x00), kS0);
    EXPECT_EQ(rd64(frame + 0x10), kS1);
    // The return address slot; 0x1000 is the ra that the marked start supplies.
    EXPECT_EQ(rd64(frame + 0x20), u64{0x1000});
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, s0, s1, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the entry sweep ----------------------------------------------------------------

TEST_F(Leaves, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  // Two separate address ranges, since the matrix and vector leaves and the trigonometry are not
  // adjacent in the unit.
  const std::vector<u32> mine = harness::entries_in<L>({{kIdentity, 0x3567A8}, {kSin, 0x358000}});
  EXPECT_EQ(mine.size() - 1, 7u);
  place_table(fixture_table());
  // One setup serves every entry, so a0 and a1 must be usable by all of them: valid addresses for
  // the matrix and vector routines, and plain angles for the trigonometry. The dispatch limit
  // bounds an entry that would not end by itself.
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kMatrix;
                         c.gpr[a1].lo = kSource;
                       },
                   .memory = {{ram(kMatrix), 0x200}},
                   .max_dispatches = 100,
                   .writes = matrix_writes()};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// Every entry outside the unit's written routines still answers as a miss at
// its own address.
TEST_F(Leaves, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u12_unit::entries();
  // By range of u12_unit::entries(), in its order.
  EXPECT_EQ(written.size() - 1, 4u + 16u + 11u + 20u + 77u + 38u + 18u + 4u + 16u + 5u + 2u + 19u + 29u + 68u + 6u +
                                    8u + 23u + 36u + 16u + 17u + 20u + 14u + 3u);
  EXPECT_EQ(written.size() - 1, L::count) << "every routine of the unit is written";
  // With the count above equal to L::count, the expected number of misses comes to 0.
  EXPECT_EQ(expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
