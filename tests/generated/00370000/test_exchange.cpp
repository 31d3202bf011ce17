// The value exchange 0x3720C8 of unit 0x370000 (with the harness probes):
// the clearing of both records, the two passes with X = A, Y = B and then
// X = B, Y = A, their drains of V (+0x3F4) and W (+0x3F8, in single
// precision with the console's rounding), totals, flags and calls, the end of
// each pass and the closing loop. The table at 0x440940, the words at
// gp-0x6A80, k1 and k2 at gp-0x7F88 and gp-0x7F84 are game data the tests
// write. Unit 0x3CC000 is this test's recording stand-in (it keeps t0 and
// t1 of 0x3CF278); the rest are recording stubs.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

U14_T_RECORDING_STUB(003cc000)

namespace {

using namespace unit_test;
using namespace u14_checks;
using V = kit::UnitInfo<0x370000>;

constexpr u32 kExchange = 0x3720C8, kExchangeEnd = 0x3729B0;
constexpr u32 kA = kR0, kB = kR1;
// Offsets count downwards from gp, so a larger offset is a lower address.
constexpr u32 g(u32 off) { return kGp - off; }
constexpr u32 kK1 = g(0x7F88), kK2 = g(0x7F84), kU = g(0x71FC), kO = g(0x71F4), kRows = g(0x6A80);
constexpr u32 kG7 = 0x43B7F8, kG8 = 0x43B804, kTable = 0x440940;
const u32 kCatalogA = object_records::catalog::record(40), kCatalogB = object_records::catalog::record(41);

// Callees outside the unit.
constexpr u32 kNote = 0x35BFF8, kSide = 0x35C0D8, kAsk = 0x3AE3C0, kTable3 = 0x3CF278, kMark = 0x364678;

constexpr u32 kOne = 0x3F800000u;  // 1.0, k1 and k2 where a test does not choose them
constexpr u32 kCallersF20 = 0x4E000014u;  // neither k1, k2 nor 0, so a lost restore shows

// A's table elements: r = 1, c0 = 0, c2 = 1.
constexpr u32 kE0 = kTable + 0x60, kE2 = kTable + 0x90;

// The records as most tests start them: values far from 0, W above V, +0x40C not 0 nor 1, A's
// elements placed; `more` then changes what a case is about.
void place(const std::function<void()>& more) {
  // Clears the gp-relative words from gp-0x7F90 up to gp-0x6A00, among them k1, k2, U, O and the
  // row words. The factors must therefore be written after this.
  std::memset(ram(g(0x7F90)), 0, 0x7F90 - 0x6A00);
  for (const u32 r : {kA, kB}) {
    std::memset(ram(r), 0, 0x500);
    // An amount d moves V and W by d · 4096. V is 2^24, or 4096 such units, so an amount of 100
    // takes it down without reaching 0.
    wr32(r + 0x3F4, 0x1000000);
    wr32(r + 0x3F8, 0x10000000);
    // The end of a pass can turn a 1 into 0, and the closing loop acts on 0. Starting at 2 keeps
    // both out of the cases that are not about them.
    wr32(r + 0x40C, 2);
    for (const u32 off : {0x130u, 0x131u, 0x138u, 0x13Au}) ram(r + off)[0] = 0xEE;  // what the clearing empties
    // These six bytes are the three halfword totals at +0x142, +0x144 and +0x146.
    std::memset(ram(r + 0x142), 0xEE, 6);
  }
  wr32(kA + 0xC0, kCatalogA);
  wr32(kB + 0xC0, kCatalogB);
  for (const u32 cat : {kCatalogA, kCatalogB}) std::memset(ram(cat), 0, object_records::catalog::kSize);
  // This is r, the row of the tables; c2 follows at +0x02, and c0 at +0x00 stays 0 from the
  // clearing.
  wr16(kA + 0x1E, 1);
  wr16(kA + 0x02, 1);
  std::memset(ram(kTable), 0, 0xC0);
  // The four element bytes differ from one another, so arguments taken from the wrong element or
  // the wrong byte show in the recorded call.
  ram(kE2)[0] = 0x11;
  ram(kE2)[4] = 0x14;
  ram(kE0)[0] = 0x21;
  ram(kE0)[4] = 0x24;
  // A start of 1000 shows that the answer of 0x3CF278 is added to the word and does not replace
  // it.
  wr32(kE2 + 0x28, 1000);
  wr32(kK1, kOne);
  wr32(kK2, kOne);
  ram(kG7)[0] = 0;
  ram(kG8)[0] = 1;
  // Runs last, so a case can override any of the values above.
  if (more) more();
}

// The places in a record that a run may change: +0x142 takes in the three totals, and the 8 bytes
// at +0x3F4 are V and W together.
Spans record_writes(u32 r) {
  return {{r + 0x100, 2}, {r + 0x12A, 1}, {r + 0x130, 2}, {r + 0x138, 1}, {r + 0x13A, 1},
          {r + 0x142, 6}, {r + 0x3F4, 8}, {r + 0x40C, 4}};
}
// 0xC0 bytes of the table are rows 0 and 1. A test with other rows has to pass its own extra spans
// to run().
const Spans kWrites = record_writes(kA) + record_writes(kB) + Spans{{kTable, 0xC0}, {kRows, 0x40}, {kO, 4}};

class Exchange : public UnitTest<0x370000, 0x358000, 0x35C000, 0x364000, 0x3AC000, 0x3CC000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // One call in the three modes; the plain outcome. Every callee answers 0, 0x3CF278 7, unless `more`
  // scripts it.
  static harness::Outcome run(std::function<void()> more, const Spans& more_writes = {},
                              std::vector<harness::Region> more_memory = {}) {
    for (const u32 t : {kNote, kSide, kAsk, kMark}) harness::script(t, {});
    // A non-zero answer, so that its addition to the table word can be seen.
    harness::script(kTable3, {.v0 = 7});
    return u13_tables::run_marked(
        kExchange,
        [more](EeContext& c) {
          // Belongs in the init step: a repeated init must not leave the t0 and t1 values of an
          // earlier run in the record.
          t_regs().clear();
          pair_registers(c);
          c.fpr[20] = kCallersF20;
          place(more);
        },
        kWrites + more_writes,
        [&more_memory] {
          std::vector<harness::Region> m = {
              {ram(kA), 0x500}, {ram(kB), 0x500}, {ram(kTable), 0xC0}, {ram(g(0x7F90)), 0x7F90 - 0x6A00}};
          m.insert(m.end(), more_memory.begin(), more_memory.end());
          return m;
        }(),
        0);
  }
  // The code changes f20 for its own use, and a caller relies on getting it back.
  static void expect_kept(const harness::Outcome& o) {
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.fpr[20], kCallersF20) << "f20 restored";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t8, t9, sp, gp, ra}));
  }
};

// ---- the first half of a pass: steps 5-7 ---------------------------------------------------------

TEST_F(Exchange, TheFirstHalfsThreeCases) {
  // The three totals differ in what they hold: +0x142 is the size of the amount before scaling,
  // +0x144 its size after scaling, and +0x146 the scaled amount with its sign. An amount of -100
  // scaled by 13/10 leaves 100, 130 and -130.
  const struct {
    const char* what;
    std::function<void()> set;
    u32 v, w;                // A's V and W after both passes
    u16 t142, t144, t146;    // A's totals
  } cases[] = {
      {"step 5: Y's preferred amount", [] {
         ram(kB + 0x13D)[0] = 1;
         wr16(kB + 0x14A, 100);
         // +0xCA is 7 here and goes unused, because a non-zero +0x14A takes precedence.
         wr16(kB + 0xCA, 7);
       }, 0x1000000 - (100 << 12), 0x10000000 - (100 << 12), 100, 100, 100},
      {"step 5: Y's +0xCA when +0x14A is 0", [] {
         ram(kB + 0x13D)[0] = 1;
         wr16(kB + 0xCA, 10);
       }, 0x1000000 - (10 << 12), 0x10000000 - (10 << 12), 10, 10, 10},
      {"step 5: Y's +0xCA when +0x14A is 0, negative", [] {
         ram(kB + 0x13D)[0] = 1;
         // 0xFFF6 is -10. Taking away a negative amount raises V and W by 10 · 4096, and +0x146
         // keeps the sign.
         wr16(kB + 0xCA, 0xFFF6);
       }, 0x1000000 + (10 << 12), 0x10000000 + (10 << 12), 10, 10, 0xFFF6},
      {"step 5 scaled by 13/10 when neither +0x16A is set and Y+0x400 is", [] {
         ram(kB + 0x13D)[0] = 1;
         wr16(kB + 0x14A, 100);
         // 100 · 13 / 10 = 130 goes to V, W, +0x144 and +0x146, while +0x142 keeps the 100.
         ram(kB + 0x400)[0] = 1;
       }, 0x1000000 - (130 << 12), 0x10000000 - (130 << 12), 100, 130, 130},
      {"step 5 not scaled with Y+0x16A set", [] {
         ram(kB + 0x13D)[0] = 1;
         wr16(kB + 0x14A, 100);
         ram(kB + 0x400)[0] = 1;
         wr16(kB + 0x16A, 1);
       }, 0x1000000 - (100 << 12), 0x10000000 - (100 << 12), 100, 100, 100},
      {"steps 5 and 6: step 6 starts from the V step 5 stored", [] {
         ram(kB + 0x13D)[0] = 1;
         wr16(kB + 0x14A, 100);
         ram(kA + 0x13D)[0] = 2;
         // Both steps act in the same pass, so the amounts add up: 100 + 50 = 150 in V, W and the
         // totals. A step 6 working from the old V would leave V short by 50 units instead.
         wr16(kA + 0xCA, 50);
       }, 0x1000000 - (150 << 12), 0x10000000 - (150 << 12), 150, 150, 150},
      {"step 6 alone, X's preferred amount", [] {
         ram(kA + 0x13D)[0] = 2;
         wr16(kA + 0x14A, 30);
         wr16(kA + 0xCA, 50);
       }, 0x1000000 - (30 << 12), 0x10000000 - (30 << 12), 30, 30, 30},
      {"step 7 adds Y's +0xCA when X+0x14A is 0, nothing else", [] {
         ram(kA + 0x13D)[0] = 3;
         // X's own 99 must not be used: step 7 falls back on Y's +0xCA, whereas step 6 falls back
         // on X's. It raises V and leaves W and the totals alone.
         wr16(kA + 0xCA, 99);
         wr16(kB + 0xCA, 20);
       }, 0x1000000 + (20 << 12), 0x10000000, 0, 0, 0},
      {"step 7 with X's preferred amount", [] {
         ram(kA + 0x13D)[0] = 3;
         wr16(kA + 0x14A, 5);
         wr16(kB + 0xCA, 20);
       }, 0x1000000 + (5 << 12), 0x10000000, 0, 0, 0},
      // Negative amounts: |a| to +0x142, a itself (after any scaling) to V, W and +0x146.
      {"step 5: a negative preferred amount", [] {
         ram(kB + 0x13D)[0] = 1;
         wr16(kB + 0x14A, 0xFF9C);
       }, 0x1000000 + (100 << 12), 0x10000000 + (100 << 12), 100, 100, 0xFF9C},
      {"step 5: a negative amount scaled by 13/10", [] {
         ram(kB + 0x13D)[0] = 1;
         wr16(kB + 0x14A, 0xFF9C);
         ram(kB + 0x400)[0] = 1;
       }, 0x1000000 + (130 << 12), 0x10000000 + (130 << 12), 100, 130, 0xFF7E},
      {"step 5 not scaled with X+0x16A set", [] {
         ram(kB + 0x13D)[0] = 1;
         wr16(kB + 0x14A, 100);
         ram(kB + 0x400)[0] = 1;
         wr16(kA + 0x16A, 1);
       }, 0x1000000 - (100 << 12), 0x10000000 - (100 << 12), 100, 100, 100},
      {"step 6: a negative amount scaled by 13/10", [] {
         ram(kA + 0x13D)[0] = 2;
         // 0xFFE2 is -30; scaled it is -39, stored as 0xFFD9.
         wr16(kA + 0x14A, 0xFFE2);
         ram(kB + 0x400)[0] = 1;
       }, 0x1000000 + (39 << 12), 0x10000000 + (39 << 12), 30, 39, 0xFFD9},
      {"step 6 not scaled with Y+0x16A set", [] {
         ram(kA + 0x13D)[0] = 2;
         wr16(kA + 0x14A, 30);
         ram(kB + 0x400)[0] = 1;
         wr16(kB + 0x16A, 1);
       }, 0x1000000 - (30 << 12), 0x10000000 - (30 << 12), 30, 30, 30},
      {"step 6 not scaled with X+0x16A set", [] {
         ram(kA + 0x13D)[0] = 2;
         wr16(kA + 0x14A, 30);
         ram(kB + 0x400)[0] = 1;
         wr16(kA + 0x16A, 1);
       }, 0x1000000 - (30 << 12), 0x10000000 - (30 << 12), 30, 30, 30},
      {"step 6: X's +0xCA, negative", [] {
         ram(kA + 0x13D)[0] = 2;
         wr16(kA + 0xCA, 0xFFCE);
       }, 0x1000000 + (50 << 12), 0x10000000 + (50 << 12), 50, 50, 0xFFCE},
      {"step 7 with a negative preferred amount", [] {
         ram(kA + 0x13D)[0] = 3;
         // 0xFFFB is -5. Step 7 adds the amount, so a negative one lowers V by 5 · 4096.
         wr16(kA + 0x14A, 0xFFFB);
         wr16(kB + 0xCA, 20);
       }, 0x1000000 - (5 << 12), 0x10000000, 0, 0, 0},
      {"step 7 with Y's +0xCA negative", [] {
         ram(kA + 0x13D)[0] = 3;
         wr16(kB + 0xCA, 0xFFEC);
       }, 0x1000000 - (20 << 12), 0x10000000, 0, 0, 0},
      {"G7 = 7 resets V and W to +0x3FC", [] {
         ram(kB + 0x13D)[0] = 1;
         wr16(kB + 0x14A, 100);
         // The totals still record the 100, so the pass runs as usual and V and W are replaced
         // afterwards.
         ram(kG7)[0] = 7;
         wr32(kA + 0x3FC, 777);
         wr32(kB + 0x3FC, 777);
       }, 777, 777, 100, 100, 100},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(k.set);
    expect_fields(kA, {{0x3F4, 4, k.v}, {0x3F8, 4, k.w}, {0x142, 2, k.t142}, {0x144, 2, k.t144},
                       {0x146, 2, k.t146}, {0x130, 1, 0}, {0x131, 1, 0}, {0x138, 1, 0}, {0x13A, 1, 0}});
    // B, X of the second pass, has nothing to do but the end of its pass.
    expect_fields(kB, {{0x142, 2, 0}, {0x144, 2, 0}, {0x146, 2, 0}, {0x130, 1, 0}, {0x138, 1, 0}});
    // The G7 case replaces B's V and W as well, so the check that B keeps its starting values does
    // not hold for it. rfind with position 0 tests for the prefix.
    if (std::string(k.what).rfind("G7", 0) != 0)
      expect_fields(kB, {{0x3F4, 4, 0x1000000}, {0x3F8, 4, 0x10000000}});
    // The first-half steps with these starting values make no calls outside the unit.
    expect_calls(o, {});
    expect_kept(o);
  }
}

// W <- CVT.W.S(SUB.S(CVT.S.W(W), MUL.S(CVT.S.W(a), k))): the console truncates where IEEE rounds.
TEST_F(Exchange, WFollowsTheConsolesSinglePrecision) {
  const struct {
    const char* what;
    u32 k1;
    i16 d;
    u32 w0, console;
  } cases[] = {
      // a = 32768: a × (1 + 2^-23) = 32768 + 2^-8 exactly; 100000 − that = 67231.99609375 needs one bit
      // more than single precision: truncated to 67231.9921875 (IEEE rounds to 67232).
      {"SUB.S truncates", 0x3F800001u, 8, 100000u, 67231u},
      // a = 1581056: the product 1581056.188… truncated to 1581056.125 (IEEE 1581056.25); below W's guard
      // bit (0.25) it counts as 1581056: 3418944 (IEEE 5000000 − 1581056.25 = 3418943.75, so 3418943).
      {"MUL.S truncates", 0x3F800001u, 386, 5000000u, 3418944u},
      {"exactly representable", kOne, 5, 100000u, 100000u - 5 * 4096},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run([&k] {
      // 0x3F800001 is the next single above 1.0, so the product carries bits at the far end of the
      // mantissa, where truncation and rounding part.
      wr32(kK1, k.k1);
      ram(kB + 0x13D)[0] = 1;
      wr16(kB + 0x14A, static_cast<u16>(k.d));
      wr32(kA + 0x3F4, 20000);
      wr32(kA + 0x3F8, k.w0);
    });
    EXPECT_EQ(rd32(kA + 0x3F8), k.console);
    // The volatile operands are read at run time, so the expression is not folded away during
    // compilation.
    volatile float w = static_cast<float>(static_cast<i32>(k.w0)), a = static_cast<float>(k.d * 4096),
                   kk = std::bit_cast<float>(k.k1);
    const float product = a * kk;
    const float ieee = w - product;
    if (k.k1 == kOne)
      EXPECT_EQ(static_cast<u32>(static_cast<i32>(ieee)), k.console);
    else
      EXPECT_NE(static_cast<u32>(static_cast<i32>(ieee)), k.console) << "the host's IEEE result";
    expect_kept(o);
  }
}

// ---- the second half: drain, boost, final scaling ------------------------------------------------

// The calls a pass makes into 0x3CF278 with A's elements and the code t0.
Call table_call(u64 code) { return {kTable3, 0x11, 0x14, 0x21, 0x24, code, 1}; }

// Setting +0x12F opens the second half for A; B leaves it at 0. Y's +0xCA then gives the amount: 0
// goes to step 23, masks that meet lead to the drain, and the others take the scaled way with its
// boost and final scaling.
TEST_F(Exchange, TheSecondHalfByItsWays) {
  const struct {
    const char* what;
    std::function<void()> set;
    std::vector<Call> calls;
    std::vector<Field> a;  // A's fields after the run
  } cases[] = {
      {"no amount: step 23", [] { ram(kA + 0x12F)[0] = 1; },
       {table_call(6), {kNote, 1, kA + 0x39C}},
       {{0x130, 1, 1}, {0x131, 1, 0}, {0x3F4, 4, 0x1000000}}},
      {"the drain with V left above 0: 0x35BFF8 with 2", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 25);
         wr16(kA + 0xD2, 0x0F0);
         // A's +0xD2 and B's +0xD0 share the bit 0x010; a shared bit is what selects the drain.
         // Most other cases leave both masks 0 and so never drain.
         wr16(kB + 0xD0, 0x010);
       },
       {{kNote, 2, kA + 0x39C}},
       // q = 25/10 = 2; p = 0xA000·25/100 = 10240
       {{0x130, 1, 1}, {0x131, 1, 0}, {0x144, 2, 2}, {0x142, 2, 0}, {0x3F4, 4, 0x1000000 - 10240}}},
      {"the drain to V <= 0: 0x35C0D8 with L >> 16, then V = 0 asks 0x3AE3C0", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 1000);
         wr16(kA + 0xD2, 1);
         wr16(kB + 0xD0, 1);
         // V starts at 100000, below the 409600 that the drain takes away, so V ends below 0 and
         // is then set to 0.
         wr32(kA + 0x3F4, 100000);
       },
       // p = 409600: V = -309600, L >> 16 = 6
       {{kSide, 6, kA, 1, kA + 0x39C}, {kAsk, kA}},
       {{0x130, 1, 1}, {0x131, 1, 1}, {0x144, 2, 100}, {0x3F4, 4, 0}}},
      {"the drain with X+0x40 negative, below 0x4000", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 25);
         wr16(kA + 0xD2, 0x0F0);
         wr16(kB + 0xD0, 0x010);
         // +0x40 is compared signed: 0x8000 is -32768 and lies below 0x4000, so the drain is still
         // taken. Read unsigned, it would take the scaled way.
         wr16(kA + 0x40, 0x8000);
       },
       {{kNote, 2, kA + 0x39C}},
       {{0x130, 1, 1}, {0x131, 1, 0}, {0x144, 2, 2}, {0x142, 2, 0}, {0x3F4, 4, 0x1000000 - 10240}}},
      {"the drain of a negative amount raises V", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 0xFFE7);  // -25
         wr16(kA + 0xD2, 0x0F0);
         wr16(kB + 0xD0, 0x010);
       },
       {{kNote, 2, kA + 0x39C}},
       // q = -25/10 = -2 (|q| to +0x144); p = 0xA000·-25/100 = -10240
       {{0x130, 1, 1}, {0x131, 1, 0}, {0x144, 2, 2}, {0x142, 2, 0}, {0x3F4, 4, 0x1000000 + 10240}}},
      {"the drain of a negative amount to V <= 0: L >> 16 rounds down", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 0xFC18);  // -1000
         wr16(kA + 0xD2, 1);
         wr16(kB + 0xD0, 1);
         // V starts negative enough to stay below 0 after the drain has raised it by 409600. The
         // shift of -409600 by 16 is arithmetic, so -6.25 becomes -7 and not -6.
         wr32(kA + 0x3F4, static_cast<u32>(-500000));
       },
       // p = -409600: V = -90400, L >> 16 = -7
       {{kSide, sx(static_cast<u32>(-7)), kA, 1, kA + 0x39C}, {kAsk, kA}},
       {{0x130, 1, 1}, {0x131, 1, 1}, {0x144, 2, 100}, {0x3F4, 4, 0}}},
      {"the drain's masks meet but X+0x40 is above 0x3FFF: the scaled way", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 100);
         wr16(kA + 0xD2, 1);
         wr16(kB + 0xD0, 1);
         // The first value past the limit: 0x4000 is above 0x3FFF, so the full 100 units are taken
         // instead of the drain's smaller share.
         wr16(kA + 0x40, 0x4000);
       },
       {{kSide, 100, kA, 1, kA + 0x39C}, table_call(4)},
       {{0x131, 1, 1}, {0x130, 1, 0}, {0x142, 2, 100}, {0x144, 2, 100}, {0x146, 2, 100},
        {0x3F4, 4, 0x1000000 - (100 << 12)}, {0x3F8, 4, 0x10000000 - (100 << 12)}}},
      {"no boost, no scaling", [] {
         ram(kA + 0x12F)[0] = 1;
         // The scaled way works on the size of the amount: -100 lowers V like 100 does and leaves
         // a positive total. The drain and the first half keep the sign.
         wr16(kB + 0xCA, 0xFF9C);  // -100
       },
       {{kSide, 100, kA, 1, kA + 0x39C}, table_call(4)},
       {{0x131, 1, 1}, {0x13A, 1, 0}, {0x142, 2, 100}, {0x144, 2, 100}, {0x146, 2, 100},
        {0x3F4, 4, 0x1000000 - (100 << 12)}}},
      {"+0x13B: s + s/2", [] {
         ram(kA + 0x12F)[0] = 1;
         // Here +0x13B adds the half without a boost: 100 + 50 = 150.
         ram(kA + 0x13B)[0] = 1;
         wr16(kB + 0xCA, 100);
       },
       {{kSide, 150, kA, 1}, table_call(4)},
       {{0x142, 2, 100}, {0x144, 2, 150}, {0x146, 2, 150}, {0x3F4, 4, 0x1000000 - (150 << 12)}}},
      {"boost by Y+0x16A: b = 3s/10", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 100);
         // A boost first raises s by a fifth and then adds b: 100 becomes 120, and with b = 3 ·
         // 100 / 10 = 30 the result is 150. The base of b is the 100 before the raise.
         wr16(kB + 0x16A, 1);
       },
       {{kSide, 150, kA, 1}, table_call(4)},
       {{0x13A, 1, 1}, {0x142, 2, 100}, {0x146, 2, 150}, {0x3F4, 4, 0x1000000 - (150 << 12)}}},
      {"boost by the catalog byte: b = ((3e/10)·c4)/n", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 100);
         wr16(kA + 0xCA, 40);
         wr16(kA + 0xC4, 2);
         // The catalog byte n is 5 and the index c4 is 2; the boost needs the index below n.
         ram(kCatalogA + 0x2C)[0] = 5;
       },
       // b = (12·2)/5 = 4; s = 120 + 4
       {{kSide, 124, kA, 1}, table_call(4)},
       {{0x13A, 1, 1}, {0x146, 2, 124}, {0x3F4, 4, 0x1000000 - (124 << 12)}}},
      // e is |X+0xCA|: -40 boosts as 40 does.
      {"boost by the catalog byte with X+0xCA of -40", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 100);
         wr16(kA + 0xCA, 0xFFD8);
         wr16(kA + 0xC4, 2);
         ram(kCatalogA + 0x2C)[0] = 5;
       },
       {{kSide, 124, kA, 1}, table_call(4)},
       {{0x13A, 1, 1}, {0x146, 2, 124}, {0x3F4, 4, 0x1000000 - (124 << 12)}}},
      {"boost by a catalog byte of 0x90: b = (12·2)/144 = 0", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 100);
         wr16(kA + 0xCA, 40);
         wr16(kA + 0xC4, 2);
         // 0x90 must be read unsigned. As a signed byte it would be -112, the index 2 would not be
         // below it, and s would stay 100 instead of rising to 120.
         ram(kCatalogA + 0x2C)[0] = 0x90;
       },
       {{kSide, 120, kA, 1}, table_call(4)},
       {{0x13A, 1, 1}, {0x146, 2, 120}, {0x3F4, 4, 0x1000000 - (120 << 12)}}},
      {"no boost with the index at the catalog byte", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 100);
         wr16(kA + 0xCA, 40);
         wr16(kA + 0xC4, 5);
         // The index equals the byte, and equality is already outside the boost, so s stays 100.
         ram(kCatalogA + 0x2C)[0] = 5;
       },
       {{kSide, 100, kA, 1}, table_call(4)}, {{0x13A, 1, 0}, {0x146, 2, 100}}},
      {"boost by X+0x16A: b = 3s/10", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 100);
         wr16(kA + 0x16A, 1);
       },
       {{kSide, 150, kA, 1}, table_call(4)}, {{0x13A, 1, 1}, {0x146, 2, 150}}},
      {"+0x12E without boost when +0x100 is set", [] {
         ram(kA + 0x12F)[0] = 1;
         ram(kA + 0x12E)[0] = 1;
         // A non-zero +0x100 blocks the boost that +0x12E alone would give. With +0x135 at 0 it
         // does not halve s either.
         wr16(kA + 0x100, 5);
         wr16(kB + 0xCA, 100);
       },
       {{kSide, 100, kA, 1}, table_call(4)}, {{0x13A, 1, 0}, {0x146, 2, 100}}},
      {"boost with n = 0 and c4 < 0: the divisor c4", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 100);
         wr16(kA + 0xCA, 40);
         wr16(kA + 0xC4, 0xFFFE);  // -2
         // The index -2 is below n = 0, so the boost applies, yet n cannot divide. Dividing by c4
         // gives (12 · -2) / -2 = 12, so s = 132.
         ram(kCatalogA + 0x2C)[0] = 0;
       },
       {{kSide, 132, kA, 1}, table_call(4)},  // b = (12·-2)/-2
       {{0x13A, 1, 1}, {0x146, 2, 132}}},
      {"boost by +0x12E: b = 3s/10", [] {
         ram(kA + 0x12F)[0] = 1;
         ram(kA + 0x12E)[0] = 1;
         wr16(kB + 0xCA, 100);
       },
       {{kSide, 150, kA, 1}, table_call(4)}, {{0x13A, 1, 1}, {0x146, 2, 150}}},
      {"+0x12E without boost when +0xF7 is set", [] {
         ram(kA + 0x12F)[0] = 1;
         ram(kA + 0x12E)[0] = 1;
         ram(kA + 0xF7)[0] = 1;
         wr16(kB + 0xCA, 100);
       },
       {{kSide, 100, kA, 1}, table_call(4)}, {{0x13A, 1, 0}, {0x146, 2, 100}}},
      {"final scaling with +0x100 = 0: 0x3AE3C0 answers 0, so +0x12A and the k2 bound", [] {
         ram(kA + 0x12F)[0] = 1;
         // +0x135 asks for the final scaling, which takes 80 of the 100. The call to 0x35C0D8
         // still gets 100.
         ram(kA + 0x135)[0] = 1;
         wr16(kB + 0xCA, 100);
         wr32(kK2, 0x40000000u);  // 2.0
         // A factor of 2.0 makes W fall twice as far as V, which is needed for the bound at V to
         // act.
         wr32(kA + 0x3F8, 0x1000000);
       },
       // s = 80: V1 = 2^24 - 327680; W = 2^24 - 2·327680 < V1, so W = V1
       {{kAsk, kB}, {kSide, 100, kA, 1}, table_call(4)},
       {{0x12A, 1, 1}, {0x146, 2, 80}, {0x3F4, 4, 0x1000000 - 327680}, {0x3F8, 4, 0x1000000 - 327680}}},
      {"final scaling by the catalog bit, 0x3AE3C0 answering: no +0x12A", [] {
         ram(kA + 0x12F)[0] = 1;
         // The bit 0x400 in the catalog record's word at +4 asks for the final scaling as +0x135
         // does, which stays 0 here.
         wr32(kCatalogA + 4, 0x400);
         wr16(kB + 0xCA, 100);
         harness::script(kAsk, {.v0 = 1});
       },
       {{kAsk, kB}, {kSide, 100, kA, 1}, table_call(4)},
       {{0x12A, 1, 0}, {0x146, 2, 80}, {0x3F8, 4, 0x10000000 - 327680}}},
      // b = (300·-100)/1 makes s negative: -29880, then 80% (-23904) and 13/10 (-31075), each toward zero.
      {"a boost below zero through the final scalings", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 100);
         wr16(kA + 0xCA, 1000);
         wr16(kA + 0xC4, 0xFF9C);  // -100
         ram(kCatalogA + 0x2C)[0] = 1;
         // Selects the 80% scaling; the 13/10 factor comes from B's +0x400 below and is applied
         // after it.
         wr32(kCatalogA + 4, 0x400);
         ram(kB + 0x400)[0] = 1;
       },
       {{kAsk, kB}, {kSide, 100, kA, 1}, table_call(4)},
       {{0x13A, 1, 1}, {0x12A, 1, 1}, {0x142, 2, 100}, {0x144, 2, 31075}, {0x146, 2, static_cast<u16>(-31075)},
        {0x3F4, 4, 0x1000000 + 31075u * 4096}, {0x3F8, 4, 0x10000000 + 31075u * 4096}}},
      // The same boost below zero halved by another +0x100 (-14940, toward zero), then 13/10: -19422.
      {"another +0x100 halves a negative s", [] {
         ram(kA + 0x12F)[0] = 1;
         ram(kA + 0x135)[0] = 1;
         wr16(kA + 0x100, 5);
         wr16(kB + 0xCA, 100);
         wr16(kA + 0xCA, 1000);
         wr16(kA + 0xC4, 0xFF9C);  // -100
         ram(kCatalogA + 0x2C)[0] = 1;
         ram(kB + 0x400)[0] = 1;
       },
       {{kSide, 100, kA, 1}, table_call(4)},
       {{0x13A, 1, 1}, {0x12A, 1, 0}, {0x100, 2, 5}, {0x142, 2, 100}, {0x144, 2, 19422},
        {0x146, 2, static_cast<u16>(-19422)}, {0x3F4, 4, 0x1000000 + 19422u * 4096},
        {0x3F8, 4, 0x10000000 + 19422u * 4096}}},
      // With the k2 bound, V1 = 100000 - 327680 is below W = 2^24 - 655360 as signed words: W stays.
      {"the k2 bound by a V1 below zero", [] {
         ram(kA + 0x12F)[0] = 1;
         ram(kA + 0x135)[0] = 1;
         wr16(kB + 0xCA, 100);
         wr32(kK2, 0x40000000u);  // 2.0
         // V is made small so that V less 80 · 4096 is -227680. Compared as unsigned words that
         // would lie above W, and W would wrongly be raised to it.
         wr32(kA + 0x3F4, 100000);
         wr32(kA + 0x3F8, 0x1000000);
       },
       {{kAsk, kB}, {kSide, 100, kA, 1}, table_call(4), {kAsk, kA}},
       {{0x12A, 1, 1}, {0x146, 2, 80}, {0x3F4, 4, 0}, {0x3F8, 4, 0x1000000 - 655360}}},
      // |Y+0xCA| of 0x8000 goes to 0x35C0D8 as a halfword, sign-extended.
      {"an amount of 0x8000", [] {
         ram(kA + 0x12F)[0] = 1;
         wr16(kB + 0xCA, 0x8000);
       },
       {{kSide, sx(0xFFFF8000u), kA, 1, kA + 0x39C}, table_call(4), {kAsk, kA}},
       {{0x131, 1, 1}, {0x142, 2, 0x8000}, {0x144, 2, 0x8000}, {0x146, 2, 0x8000}, {0x3F4, 4, 0},
        {0x3F8, 4, 0x8000000}}},
      {"+0x100 = -1 is replaced by 0, without the call", [] {
         ram(kA + 0x12F)[0] = 1;
         ram(kA + 0x135)[0] = 1;
         // 0xFFFF is -1. It leads to the same 80% and +0x12A as a 0 does, but 0x3AE3C0 is not
         // asked.
         wr16(kA + 0x100, 0xFFFF);
         wr16(kB + 0xCA, 100);
       },
       {{kSide, 100, kA, 1}, table_call(4)}, {{0x12A, 1, 1}, {0x100, 2, 0}, {0x146, 2, 80}}},
      {"another +0x100 halves s", [] {
         ram(kA + 0x12F)[0] = 1;
         ram(kA + 0x135)[0] = 1;
         // With +0x100 at 5 the scaling is a half, 100 to 50, and the field keeps its 5.
         wr16(kA + 0x100, 5);
         wr16(kB + 0xCA, 100);
       },
       {{kSide, 100, kA, 1}, table_call(4)}, {{0x12A, 1, 0}, {0x100, 2, 5}, {0x146, 2, 50}}},
      {"step 20 scales by 13/10", [] {
         ram(kA + 0x12F)[0] = 1;
         ram(kB + 0x400)[0] = 1;
         wr16(kB + 0xCA, 100);
       },
       {{kSide, 130, kA, 1}, table_call(4)}, {{0x146, 2, 130}, {0x142, 2, 100}}},
      {"step 20 not scaled with X+0x16A set (boosted by it instead)", [] {
         ram(kA + 0x12F)[0] = 1;
         ram(kB + 0x400)[0] = 1;
         // With the 13/10 factor on top of the boost s would be 195; the expected 150 shows that
         // X's +0x16A turns the factor off.
         wr16(kA + 0x16A, 1);
         wr16(kB + 0xCA, 100);
       },
       {{kSide, 150, kA, 1}, table_call(4)}, {{0x146, 2, 150}, {0x142, 2, 100}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(k.set);
    expect_calls(o, k.calls, 0x3CC000);
    expect_fields(kA, k.a);
    expect_kept(o);
  }
}

TEST_F(Exchange, TheDrainMarksTheRowsWordAndTheTableGetsTheAnswer) {
  run([] {
    ram(kA + 0x12F)[0] = 1;
    wr16(kB + 0xCA, 25);
    wr16(kA + 0xD2, 1);
    wr16(kB + 0xD0, 1);
  });
  // The drain sets the word of row 1 and makes no table call, so the element's word below keeps
  // its 1000.
  EXPECT_EQ(rd32(kRows + 4), 1u);  // r = 1
  EXPECT_EQ(rd32(kRows), 0u);
  EXPECT_EQ(rd32(kE2 + 0x28), 1000u);
  run([] {
    ram(kA + 0x12F)[0] = 1;
    wr16(kB + 0xCA, 100);
  });
  // The scaled way does the reverse: 1000 + 7 is stored in E(r, c2), while E(r, c0) and the row
  // words stay 0.
  EXPECT_EQ(rd32(kE2 + 0x28), 1007u);
  EXPECT_EQ(rd32(kE0 + 0x28), 0u);
  EXPECT_EQ(rd32(kRows + 4), 0u);
}

// Negative r, c2 and c0 (A's +0x1E, +0x02, +0x00) index below 0x440940, and r the words below gp-0x6A80;
// the elements' bytes past 0x80 go to 0x3CF278 as they are.
TEST_F(Exchange, NegativeIndicesReachBelowTheTables) {
  // Row -1 starts 0x60 below the table; column -1 goes a further 0x30 down and column -2 a further
  // 0x60. The index arithmetic must therefore be signed.
  constexpr u32 kLowE2 = kTable - 0x60 - 0x30, kLowE0 = kTable - 0x60 - 0x60;  // r = -1, c2 = -1, c0 = -2
  const auto low = [] {
    wr16(kA + 0x1E, static_cast<u16>(-1));
    wr16(kA + 0x02, static_cast<u16>(-1));
    wr16(kA + 0x00, static_cast<u16>(-2));
    // These 0xC0 bytes end exactly at the table's start, so the ordinary elements set by place()
    // are untouched.
    std::memset(ram(kLowE0), 0, 0xC0);
    ram(kLowE2)[0] = 0x81;
    ram(kLowE2)[4] = 0x94;
    ram(kLowE0)[0] = 0xA1;
    ram(kLowE0)[4] = 0xB4;
    wr32(kLowE2 + 0x28, 1000);
    wr32(kRows - 4, 0);
  };
  // Step 23: the answer 7 is added to E(r, c2)'s word +0x28.
  const harness::Outcome o = run(
      [&low] {
        // low() runs after place() and so replaces the indices 1, 1 and 0 set there.
        low();
        ram(kA + 0x12F)[0] = 1;
      },
      {{kLowE2 + 0x28, 4}}, {{ram(kLowE0), 0xC0}});
  expect_calls(o, {{kTable3, 0x81, 0x94, 0xA1, 0xB4, 6, 1}, {kNote, 1, kA + 0x39C}}, 0x3CC000);
  EXPECT_EQ(rd32(kLowE2 + 0x28), 1007u);
  // The ordinary element keeps its 1000, so the addition went through the negative indices and not
  // to row 1.
  EXPECT_EQ(rd32(kE2 + 0x28), 1000u);
  // The drain marks the row's word at gp-0x6A80 + 4r.
  run(
      [&low] {
        low();
        ram(kA + 0x12F)[0] = 1;
        wr16(kB + 0xCA, 25);
        wr16(kA + 0xD2, 1);
        wr16(kB + 0xD0, 1);
      },
      {{kRows - 4, 4}}, {{ram(kLowE0), 0xC0}});
  // Row -1 is the word just below gp-0x6A80; the words of rows 0 and 1 stay 0.
  EXPECT_EQ(rd32(kRows - 4), 1u);
  EXPECT_EQ(rd32(kRows), 0u);
  EXPECT_EQ(rd32(kRows + 4), 0u);
}

// L is not reset between passes: B's pass takes the first pass's amount.
TEST_F(Exchange, TheDrainAmountCarriesIntoTheSecondPass) {
  const harness::Outcome o = run([] {
    ram(kG8)[0] = 0;
    for (const u32 r : {kA, kB}) {
      ram(r + 0x12F)[0] = 1;
      wr16(r + 0xD2, 1);
      wr16(r + 0xD0, 1);
      wr16(r + 0xCA, 1000);
    }
    wr16(kB + 0x16A, 1);  // Y of the first pass: A drains
    wr32(kB + 0x3F4, 0);  // B's V is not above 0 at its step 14
  });
  // A's pass drains 0xA000 · 1000 / 100 = 409600. B does not drain, as its total +0x144 of 0
  // shows, yet its call gets 409600 >> 16 = 6. Clearing L between the passes would turn that 6
  // into 0.
  expect_calls(o, {{kNote, 2, kA + 0x39C}, {kSide, 6, kB, 0, kB + 0x39C}, {kAsk, kB}});
  expect_fields(kA, {{0x3F4, 4, 0x1000000 - 409600}});
  expect_fields(kB, {{0x3F4, 4, 0}, {0x131, 1, 1}, {0x144, 2, 0}});
}

// ---- the end of a pass and the closing loop ------------------------------------------------------

TEST_F(Exchange, TheEndOfAPassAndTheClosingLoop) {
  const struct {
    const char* what;
    std::function<void()> set;
    std::vector<Call> calls;
    std::vector<Field> a, b;
    // What the word O at gp-0x71F4 holds afterwards: 1 once the closing loop has called 0x364678.
    u32 o_after;
  } cases[] = {
      {"U undoes V only", [] {
         wr32(kU, 1);
         ram(kB + 0x13D)[0] = 1;
         wr16(kB + 0x14A, 100);
         // +0x40C is 0, which would normally mark A. With U set, the closing loop leaves the mark,
         // the call and O alone.
         wr32(kA + 0x40C, 0);
       },
       {}, {{0x3F4, 4, 0x1000000}, {0x3F8, 4, 0x10000000 - (100 << 12)}, {0x146, 2, 100}, {0x138, 1, 0}},
       {{0x138, 1, 0}}, 0},
      {"W at 0: W = 0 and +0x40C from 1 to 0; the closing loop marks A", [] {
         wr32(kA + 0x3F8, 0);
         // V is above 0 when W is found at 0, so V is brought down to W. V reaching 0 in this way
         // does not lead to a question to 0x3AE3C0.
         wr32(kA + 0x3F4, 0x100);
         wr32(kA + 0x40C, 1);
       },
       {{kMark, kB}}, {{0x3F8, 4, 0}, {0x3F4, 4, 0}, {0x40C, 4, 0}, {0x138, 1, 1}}, {{0x138, 1, 0}}, 1},
      {"V below 0: V = 0, 0x3AE3C0 answering clears +0x40C of 1", [] {
         wr32(kA + 0x3F4, 0xFFFFFFF0u);
         wr32(kA + 0x40C, 1);
         // Without this answer +0x40C would stay 1 and the closing loop would have nothing to
         // mark.
         harness::script(kAsk, {.v0 = 1});
       },
       {{kAsk, kA}, {kMark, kB}}, {{0x3F4, 4, 0}, {0x40C, 4, 0}, {0x138, 1, 1}}, {}, 1},
      {"V below 0 with the answer keeps a +0x40C of 2", [] {
         // +0x40C is 2 from place(). The answer clears a 1 but does not count a 2 down.
         wr32(kA + 0x3F4, 0xFFFFFFF0u);
         harness::script(kAsk, {.v0 = 1});
       },
       {{kAsk, kA}}, {{0x3F4, 4, 0}, {0x40C, 4, 2}, {0x138, 1, 0}}, {}, 0},
      {"V at 0 without the answer keeps +0x40C", [] {
         // Exactly 0 is treated like a value below 0: 0x3AE3C0 is asked.
         wr32(kA + 0x3F4, 0);
         wr32(kA + 0x40C, 1);
       },
       {{kAsk, kA}}, {{0x3F4, 4, 0}, {0x40C, 4, 1}, {0x138, 1, 0}}, {}, 0},
      {"W below V: V = W", [] { wr32(kA + 0x3F8, 0x500); },
       {}, {{0x3F4, 4, 0x500}, {0x3F8, 4, 0x500}}, {}, 0},
      {"both records at +0x40C = 0: one call, for A, with B", [] {
         wr32(kA + 0x40C, 0);
         // Both records are marked, but the call for A sets O, which keeps the loop from calling
         // again for B.
         wr32(kB + 0x40C, 0);
       },
       {{kMark, kB}}, {{0x138, 1, 1}}, {{0x138, 1, 1}}, 1},
      {"B alone: the call with A", [] { wr32(kB + 0x40C, 0); },
       {{kMark, kA}}, {{0x138, 1, 0}}, {{0x138, 1, 1}}, 1},
      {"O already 1: marks only", [] {
         wr32(kA + 0x40C, 0);
         // O blocks the call and not the marking, so A's +0x138 still becomes 1.
         wr32(kO, 1);
       },
       {}, {{0x138, 1, 1}}, {{0x138, 1, 0}}, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(k.set);
    expect_calls(o, k.calls);
    expect_fields(kA, k.a, "A");
    expect_fields(kB, k.b, "B");
    EXPECT_EQ(rd32(kO), k.o_after);
    expect_kept(o);
  }
}

TEST_F(Exchange, ChargesOfAQuietCall) {
  // The frame and the clearing (18 + 2 × 10), the set-up with its nops (8), two passes past the case
  // tests and step 8 (2 × 16) and their ends (2 × 24), the way into the closing loop (6), its two
  // rounds (2 × 8) and the exit (13).
  EXPECT_EQ(run({}).cycles, 161u);
}

TEST_F(Exchange, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         t_regs().clear();
                         place({});
                         std::memset(ram(kSp), 0, 0xC0);
                         // The frame's first two words are the addresses of the pair; an entry
                         // past the set-up loads the records from here, so they must follow the
                         // clearing.
                         wr32(kSp, kA);
                         wr32(kSp + 4, kB);
                         wr64(kSp + 0xA0, 0x1000);  // ra in the frame
                         pair_registers(c);
                         // Starts in the middle of a pass find X, Y and their working values in
                         // the saved registers, which the code ahead of that entry would have
                         // filled.
                         c.gpr[s0].lo = kA;
                         c.gpr[s1].lo = kB;
                         c.gpr[s2].lo = 1;
                         c.gpr[s3].lo = 10;
                         c.gpr[s4].lo = 1;
                         c.gpr[s7].lo = kA + 0x39C;
                         c.gpr[fp].lo = 100;
                       },
                   .max_dispatches = 1000,
                   .writes = kWrites,
                   .frame = 0xC0};
  const std::vector<u32> mine = harness::entries_in<V>({{kExchange, kExchangeEnd}});
  // The range holds 15 listed addresses; a gained or lost entry fails here.
  EXPECT_EQ(mine.size() - 1, 14u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(mine, s)));
}

}  // namespace
