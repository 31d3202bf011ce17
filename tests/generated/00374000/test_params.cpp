// The closing of 0x373E38 (entry 1), the parameter record's address, the
// record's class and the step-field set-up in unit 0x374000 (with the harness
// probes); every other unit is a recording stub, the set-up's callees with
// scripted answers. The records, M and the parameter record D are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x374000>;

// These are guest addresses at which the tests enter the unit. Each test places registers and
// memory, runs one routine and compares registers, memory, calls or cycle charges with expected
// values. For the closing, the address and the class those values are tabulated. For the step
// fields a C++ model, reference(), computes them, and it also supplies the square root that the
// stubbed callee answers, so the model has to run before the routine does.
constexpr u32 kClosing = 0x374000, kRecordAddress = 0x374010, kClass = 0x374048;
// P, Q and Q's record lie 0x1000 apart, so the single 0x3000-byte region from kP covers all three.
// Moving one of them outside it would leave that record neither cleared nor listed as memory.
constexpr u32 kP = 0x100000, kQ = 0x101000, kQRecord = 0x102000, kSp = 0x1F0000;

class Params : public UnitTest<0x374000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // A nonzero frame is for entries in the middle of a routine, which expect the stack frame to be
  // there already. The closing is one of these and takes 0x20; the other two routines here start
  // with none.
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, u32 frame = 0) {
    harness::Setup s{.init = from_marked(kSp, init), .memory = {{ram(kP), 0x3000}, {ram(kSp), 0x20}}, .frame = frame};
    return harness::checked_run(routine, s);
  }
};

TEST_F(Params, TheClosingReloadsS0AndReleasesTheFrame) {
  // The closing pops what an earlier part of the routine pushed, so the saved s0 is planted at
  // sp+0 and sp must end 0x20 higher.
  const harness::Outcome o = run_at(
      kClosing, [](EeContext&) { wr64(kSp, 0x8877665544332211ull); }, 0x20);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x8877665544332211ull);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x20);
  EXPECT_EQ(o.ctx.pc, 0x1000u);
  EXPECT_TRUE(o.stores.empty());
  EXPECT_EQ(o.cycles, 3u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {s0, sp, ra}));
}

// v0 from the first table up to 7, from the second above, compared as 64
// bits; v1, LO and HI the 32-bit product's halves.
TEST_F(Params, TheRecordAddressByTableAndProduct) {
  // An address is base + 28 * a0, with base 0x500678 up to 7 and 0x5F2BA8 above. For 7 that is
  // 0x500678 + 0xC4 = 0x50073C, for 8 it is 0x5F2BA8 + 0xE0 = 0x5F2C88. The compare sees 64 bits
  // but the product only the low 32: 0xFFFFFFFF00000008 is negative, so it takes the first table,
  // yet is multiplied as 8.
  const struct {
    const char* what;
    u64 a0, v0, lo, hi;
    u64 cycles;  // 5 to the branch, 3 or 4 to the return
  } cases[] = {
      {"0: the first table's base", 0, 0x500678, 0, 0, 8},
      {"7: the first table's last", 7, 0x50073C, 196, 0, 8},
      {"8: the second table", 8, 0x5F2C88, 224, 0, 9},
      {"-1: below the first table", ~0ull, 0x50065C, sx(0xFFFFFFE4), ~0ull, 8},
      {"negative as 64 bits, 8 below", 0xFFFFFFFF00000008ull, 0x500758, 224, 0, 8},
      {"0x7FFFFFFF: the second, the product wraps", 0x7FFFFFFF, 0x5F2B8C, sx(0xFFFFFFE4), 13, 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u64 a = k.a0;
    const harness::Outcome o = run_at(kRecordAddress, [a](EeContext& c) { c.gpr[a0].lo = a; });
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.lo);
    EXPECT_EQ(o.ctx.lo.lo, k.lo);
    // HI tells a wrapped product from a small negative one: 0x7FFFFFFF * 28 is 14 * 2^32 - 28, so
    // LO is 0xFFFFFFE4 as for -1, but HI is 13 instead of all ones.
    EXPECT_EQ(o.ctx.hi.lo, k.hi);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, ra}));
  }
}

// A record is not eligible with bit 9 of flags set, with state 0x129B to 0x129D, or with state
// 0x129E or 0x129F and a signed count of 19 or more. An eligible one takes the first match of:
// nonzero code, level of 110 or more (1), state 0x1279 (0), mode 3 (2), mode 1 (3), else 0.
// Otherwise level 110 gives 7, and below it x decides between 5 and 6.
struct ClassCase {
  const char* what;
  u32 flags;   // P+0xCC
  u16 state;   // P+0x10C
  i16 count;   // P+0xC4
  i32 level;   // P+0x3E0
  i16 mode;    // P+0x42
  // The absolute value is taken on 32 bits first, and its low half is then compared as signed with
  // 735. So 0x102E0 counts as 736 and gives 5, while 0x82E0 has a negative low half and gives 6.
  u32 x;       // P+0x520
  u8 code;     // Q's record +0x2F
  u64 want;
  u64 cycles;
};

void place_class_records(const ClassCase& k) {
  // Clearing comes first because it also wipes Q and Q's record, which the writes below fill in.
  std::memset(ram(kP), 0, 0x3000);
  wr32(kP + 0xCC, k.flags);
  wr16(kP + 0x10C, k.state);
  wr16(kP + 0xC4, static_cast<u16>(k.count));
  wr32(kP + 0x3E0, static_cast<u32>(k.level));
  wr16(kP + 0x42, static_cast<u16>(k.mode));
  wr32(kP + 0x520, k.x);
  // The routine gets Q itself and finds the byte code through this pointer at Q+0xC0.
  wr32(kQ + 0xC0, kQRecord);
  *ram(kQRecord + 0x2F) = k.code;
}

TEST_F(Params, TheClassByEligibilityCodeLevelStateAndMode) {
  // The common head is 20 cycles, one more for state 0x129E or 0x129F.
  const ClassCase cases[] = {
      // Eligible: Q's byte first, whatever else holds.
      {"byte code 9 over level and state", 0x4, 0x1279, 0, 200, 3, 0, 9, 9, 26},
      {"level 110: 1", 0, 0x1279, 0, 110, 3, 0, 0, 1, 28},
      {"state 0x1279: 0", 0, 0x1279, 0, 109, 3, 0, 0, 0, 31},
      {"mode 3: 2", 0, 0x1000, 0, 109, 3, 0, 0, 2, 35},
      {"mode 1: 3", 0, 0x1000, 0, -5, 1, 0, 0, 3, 38},
      {"mode 2: 0", 0, 0x1000, 0, 0, 2, 0, 0, 0, 40},
      {"state 0x129A eligible", 0, 0x129A, 30, 0, 1, 0, 0, 3, 38},
      {"state 0x129E under 19 eligible", 0, 0x129E, 18, 0, 1, 0, 0, 3, 39},
      {"state 0x129F under 19 eligible", 0, 0x129F, 18, 0, 3, 0, 0, 2, 36},
      {"state 0x12A0 at 19 eligible", 0, 0x12A0, 19, 0, 3, 0, 7, 7, 26},
      {"byte code 0x90, unsigned", 0x4, 0x1279, 0, 200, 3, 0, 0x90, 0x90, 26},
      {"state 0x129E with a negative count eligible", 0, 0x129E, -1, 0, 1, 0, 0, 3, 39},
      // Not eligible: 7, 5 or 6 only, Q's byte unread.
      {"bit 9, level 110: 7", 0x200, 0x1000, 0, 110, 3, 0, 9, 7, 25},
      {"bit 9, level -5 below 110: by x, 6", 0x200, 0x1000, 0, -5, 3, 735, 9, 6, 35},
      {"bit 9, x 0xFFFF0000: low half 0, 6", 0x200, 0x1000, 0, 0, 3, 0xFFFF0000, 9, 6, 35},
      {"bit 9, x -736: 5", 0x200, 0x1000, 0, 0, 3, 0xFFFFFD20, 9, 5, 35},
      {"bit 9, x 735: 6", 0x200, 0x1000, 0, 0, 3, 735, 9, 6, 35},
      {"bit 9, x 0x82E0: a negative half, 6", 0x200, 0x1000, 0, 0, 3, 0x82E0, 9, 6, 35},
      {"bit 9, x 0x102E0: the low half 736, 5", 0x200, 0x1000, 0, 0, 3, 0x102E0, 9, 5, 35},
      {"bit 9, x 0x80000000: |x| keeps 32 bits, 6", 0x200, 0x1000, 0, 0, 3, 0x80000000, 9, 6, 35},
      {"state 0x129B", 0, 0x129B, 0, 0, 3, 0x2E0, 9, 5, 35},
      {"state 0x129C", 0, 0x129C, 0, 0, 3, 0x2E0, 9, 5, 35},
      {"state 0x129D", 0, 0x129D, 0, 0, 3, 0x2E0, 9, 5, 35},
      {"state 0x129E at 19", 0, 0x129E, 19, 0, 3, 0x2E0, 9, 5, 36},
      {"state 0x129F at 19", 0, 0x129F, 19, 0, 3, 0x2DF, 9, 6, 36},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_at(kClass, [&k](EeContext& c) {
      place_class_records(k);
      c.gpr[a0].lo = kP;
      c.gpr[a1].lo = kQ;
    });
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    // The answer is left in t0 as well as v0, and the next two checks pin the copies of P and Q in
    // a3 and t1. These are leftovers in scratch registers, but a change in them is still a change
    // in the routine's result.
    EXPECT_EQ(o.ctx.gpr[t0].lo, k.want);
    EXPECT_EQ(o.ctx.gpr[a3].lo, kP);
    EXPECT_EQ(o.ctx.gpr[t1].lo, kQ);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, sp, ra}));
  }
}

TEST_F(Params, TheClassOf5Or6LeavesTheCompareWordInA0) {
  // With x = 0x10 the low half 16 is not above 735, hence class 6. The limit stays in a0 shifted
  // into the upper half: 735 << 16 = 0x2DF0000.
  const ClassCase k = {"", 0x200, 0x1000, 0, 0, 3, 0x10, 0, 6, 35};
  const harness::Outcome o = run_at(kClass, [&k](EeContext& c) {
    place_class_records(k);
    c.gpr[a0].lo = kP;
    c.gpr[a1].lo = kQ;
  });
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x2DF0000u);
}

// ---- 0x374148 the step-field set-up ------------------------------------------------------------

constexpr u32 kSetUp = 0x374148, kQuery = 0x363AB8, kSin = 0x357F18, kCos = 0x357F58, kRoot = 0x358090;
// The routine receives only R. It reaches M through R+0x188 and P1 through R+0xC0, pointers that
// place() writes.
constexpr u32 kR = 0x110000, kM = 0x112000, kP1 = 0x113000;
constexpr u32 kScratch = kSp - 0xB0;  // the routine's buffer at its sp

// What a case places: R's and M's fields, D's header and the callees' answers.
struct SetUpCase {
  const char* what;
  u16 angle = 0x9234;  // R+0x3A
  i16 index = 1;       // R+0xFC
  i16 steps = 3;       // R+0x100
  i16 offset = 2;      // R+0x146
  i16 count = 40;      // R+0xC4
  u32 flags = 0;       // R+0xCC
  i32 w3c8 = 400, w3e0 = -64, base = 1000;  // R+0x3C8, +0x3E0, +0x520
  u32 own_word = 5, other_word = 5;         // M+0, the word P1 points to
  u8 m18 = 30, m1b = 0;
  u16 d[5] = {0, 0, 0, 0, 0};  // D+2, +4, +6, +8, +10
  i16 asked = 1200;            // the query's half at sp+2
  i32 sine = 0x800, cosine = -0x1234;
  char path = '-';  // the step-9 case it is meant to take (see SetUpWant)
};

// The fields the description gives for a case, the callees' arguments and
// which divide guards a zero divisor reached.
struct SetUpWant {
  u16 f102, f104, f106, f108, f10a, f150, f152, f154, f156, f178;
  u32 f158;
  u64 sin_args[3], cos_args[2], root_arg;
  i32 root;
  bool query;
  u64 query_args[4];
  bool break_m = false, break_r = false;
  i32 s4 = 0, n = 0, a2 = 0;
  u32 x = 0;
  char path = 0;  // step 9: 'a' D's count, 'b' t1 to 1, 'c' no steps, 'd' the other record's count, '-' none
};

// Models the console's 32-bit divide where C++ leaves the result undefined: a zero divisor yields
// -1, or 1 for a negative dividend, and INT32_MIN / -1 stays INT32_MIN.
i32 console_div(i32 n, i32 d) {
  if (d == 0) return n < 0 ? 1 : -1;
  if (n == INT32_MIN && d == -1) return n;
  return n / d;
}
// Sums and products are formed in 64 bits and cut to 32 here, which gives the register's
// wraparound without signed overflow in C++.
i32 wrap(i64 v) { return static_cast<i32>(static_cast<u32>(v)); }
// Gives the root rounded down. The floating-point estimate may be one off, so the two loops
// correct it, with 64-bit squares that cannot wrap near the top of the range.
u32 isqrt(u32 v) {
  u32 r = static_cast<u32>(std::sqrt(static_cast<double>(v)));
  while (u64{r} * r > v) --r;
  while (u64{r + 1} * (r + 1) <= v) ++r;
  return r;
}

// Follows the routine in order: start value s5, clamped a1, the sine and cosine products, s4, the
// root, the count n, then t1 and a2, and last the step value at R+0x108. For the second entry of
// kSetUpCases: s5 = 1200, a1 = 40, s4 = -15, s7 = 2200, root 163, x = 148, n = 24, t1 = 7, then a2
// = 30 and t1 = 1, and R+0x108 ends as -163.
SetUpWant reference(const SetUpCase& k) {
  SetUpWant w{};
  // A negative index wraps in the unsigned product and steps back from the first table: -1 gives
  // 0x50065C.
  const u32 dd = (k.index > 7 ? 0x5F2BA8u : 0x500678u) + 28u * static_cast<u32>(k.index);
  const i32 s6 = k.m1b != 0 ? k.m1b : k.m18;
  const i32 fp_ = wrap(-i64{k.base});
  i32 s5;
  if (k.d[0] != 0) {
    s5 = static_cast<i16>(k.d[0]);
  } else {
    // Only an M+0x1B of 0 falls back to M+0x18. A value of 1 gives 0, which is kept, and 25 gives
    // 24.
    i32 q = k.m1b - 1;
    if (q < 0) q = k.m18;
    w.query = true;
    w.query_args[0] = k.own_word, w.query_args[1] = kScratch, w.query_args[2] = static_cast<u64>(q);
    w.query_args[3] = kR;
    s5 = k.asked;
  }
  w.f102 = static_cast<u16>(s5);
  // The defaults give 7 * 4 + 2 + 10 = 40. Index 4 with 12 steps and offset 40 reaches 151 and is
  // cut to 100.
  i32 a1 = 7 * (k.steps + 1) + k.offset + 10 + (k.index == 4 ? 10 : 0);
  a1 = std::clamp(a1, 0, 100);
  w.f104 = static_cast<u16>(a1);
  const i32 s7 = wrap(i64{s5} - fp_);
  // This equals the cosine's first argument for every 16-bit angle, though that one is written as
  // an exclusive or: 0x9234 gives 0x1234 and 0x1234 gives -0x6DCC in both.
  w.sin_args[0] = sx(static_cast<u32>(i32{k.angle} - 0x8000));
  w.sin_args[1] = static_cast<u64>(a1);
  w.sin_args[2] = sx(static_cast<u32>(k.index ^ 4));
  const i32 p = wrap(i64{k.sine} * a1);
  // The quotient rounds toward zero, unlike a shift: with sine -0x800 and a1 = 40, -81920 / 32768
  // gives -2, where >> 15 would give -3.
  w.f106 = static_cast<u16>(p / 32768);
  w.cos_args[0] = sx(static_cast<u32>(static_cast<i16>(k.angle ^ 0x8000)));
  // The cosine call receives the whole sine product, not the quotient stored at R+0x106.
  w.cos_args[1] = sx(static_cast<u32>(p));
  i32 s4 = 4 * k.offset - wrap((i64{k.w3e0} + k.w3c8)) / 8 - (7 * k.steps - 40);
  // C++ division rounds toward zero, so a negative sum with a remainder needs one more: -801 / 8
  // is -100 but -801 >> 3 is -101, and subtracting the lower value raises s4 by 1.
  if (wrap(i64{k.w3e0} + k.w3c8) < 0 && wrap(i64{k.w3e0} + k.w3c8) % 8 != 0) s4 += 1;  // >> 3 rounds down
  s4 = std::clamp(s4, -100, 100);
  const i32 q = wrap(i64{k.cosine} * a1);
  // Provisional: D+4 or one of the quotients at the end may replace it.
  w.f108 = static_cast<u16>(-s4);
  w.f10a = static_cast<u16>(q / 32768);
  const i32 sum = wrap(i64{12} * s7 + i64{s4} * s4);
  // The root is taken of the magnitude. A start of -2000 gives 12 * -1000 + 225 = -11775, so the
  // argument is 11775 and the root 108.
  w.root_arg = static_cast<u64>(static_cast<u32>(sum < 0 ? -i64{sum} : sum));
  w.root = static_cast<i32>(isqrt(static_cast<u32>(w.root_arg)));
  // Unsigned on purpose: a root of 97 with s4 = -100 makes x = 0xFFFFFFFD, and n becomes 715827882
  // rather than a small or negative count.
  const u32 x = static_cast<u32>(w.root + s4);
  i32 n = x < 6 ? 1 : static_cast<i32>(x / 6);
  w.x = x, w.n = n, w.s4 = s4;
  // Counts the values from a to s6 inclusive, never below 1. A negative difference is huge as
  // unsigned and falls into the first branch, so s6 = 0 with a = 26 gives 1.
  auto count_after = [s6](i32 a) { return static_cast<u32>(s6 - a) >= 0x7FFFFFFFu ? 1 : s6 - a + 1; };
  i32 t1 = count_after(n), a2 = n;
  const i32 e = k.d[2];
  w.path = '-';
  if (e != 0) {
    // Replacing t1 moves a2 the opposite way, so a2 + t1 stays what it was. Branches b and d keep
    // the same sum: 24 + 7 becomes 30 + 1 in b.
    a2 = n + (t1 - e), t1 = e, w.path = 'a';
  } else if ((k.flags & 4) == 0 && t1 != 1) {
    a2 = n - 1 + t1, t1 = 1, w.path = 'b';
  } else if (k.steps == 0) {
    // Here t1 is counted afresh from the moved a2. With n = 28 and s6 = 30, a2 = 38 is past s6, so
    // t1 is 1 and the sum is not kept.
    a2 = n + 10, t1 = count_after(a2), w.path = 'c';
  } else if (k.other_word == k.own_word && std::abs(k.count - t1) <= 9) {
    // Ten below the other record's count, but at least 1. With count 20, n = 24 and t1 = 17, v is
    // 10 and a2 becomes 24 + 17 - 10 = 31.
    const i32 v = k.count - 10 > 0 ? k.count - 10 : 1;
    a2 = a2 + t1 - v, t1 = v, w.path = 'd';
  }
  w.a2 = a2;
  w.f178 = static_cast<u16>(t1);
  if (k.d[1] != 0) w.f108 = k.d[1];
  if (k.d[2] != 0) w.f178 = k.d[2];
  w.f150 = k.d[3];
  // D+10 counts only when D+8 is nonzero; otherwise the field is cleared.
  w.f152 = k.d[3] != 0 ? k.d[4] : 0;
  w.f158 = dd + 12;
  w.f154 = 8;
  w.f156 = static_cast<u16>(k.angle - 0x8000);
  // A step value given by D is final, so neither quotient, and neither zero-divisor guard, is
  // reached.
  if (k.d[1] == 0) {
    // n is at most 2^32 / 6, which keeps 3 * m * m well inside 64 bits before wrap() cuts it.
    const i32 m = a2 + 1;
    if (s5 > wrap(i64{s4} * m - 3 * i64{m} * m + fp_)) {
      // With n = 1, t1 = 1 and a D count of 3, a2 is -1 and m is 0. The divide of 1 by 0 then
      // gives -1, so the field becomes 1.
      w.break_m = m == 0;
      w.f108 = static_cast<u16>(-console_div(wrap(3 * i64{m} * m + s7), m));
    }
    const i32 r = s6 - t1 + 4;
    if (r < a2) {
      w.break_r = r == 0;
      // This test comes second and overwrites m's quotient. With s6 = 0, a2 = 99 and s7 = 31000, m
      // = 100 first gives -610, then r = 3 gives -10342.
      w.f108 = static_cast<u16>(-console_div(wrap(3 * i64{r} * r + s7), r));
    }
  }
  return w;
}

// The three further units hold the addresses of the four scripted callees; the sine and cosine
// share 0x354000. The helpers are public and static because the entry sweep uses them without this
// fixture.
class StepFields : public UnitTest<0x374000, 0x354000, 0x358000, 0x360000> {
 public:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  void TearDown() override {
    // The scripts are set through the harness, not held by the fixture, so they are emptied after
    // each test.
    for (u32 t : {kQuery, kSin, kCos, kRoot}) harness::script(t, {});
  }
  // Repeats the address computed in reference(); the two must change together, or R+0x158 is
  // checked against a record that was not filled.
  static u32 record_of(const SetUpCase& k) {
    return (k.index > 7 ? 0x5F2BA8u : 0x500678u) + 28u * static_cast<u32>(k.index);
  }
  static void place(const SetUpCase& k) {
    std::memset(ram(kR), 0, 0x600);
    wr16(kR + 0x3A, k.angle);
    wr16(kR + 0xFC, static_cast<u16>(k.index));
    wr16(kR + 0x100, static_cast<u16>(k.steps));
    wr16(kR + 0x146, static_cast<u16>(k.offset));
    wr16(kR + 0xC4, static_cast<u16>(k.count));
    wr32(kR + 0xCC, k.flags);
    wr32(kR + 0xC0, kP1);
    wr32(kR + 0x188, kM);
    wr32(kR + 0x3C8, static_cast<u32>(k.w3c8));
    wr32(kR + 0x3E0, static_cast<u32>(k.w3e0));
    wr32(kR + 0x520, static_cast<u32>(k.base));
    wr32(kM, k.own_word);
    *ram(kM + 0x18) = k.m18;
    *ram(kM + 0x1B) = k.m1b;
    wr32(kP1, k.other_word);
    const u32 dd = record_of(k);
    // The filler makes a read outside D+2 to D+11 show up as 0xEEEE instead of a harmless zero.
    std::memset(ram(dd), 0xEE, 28);
    for (u32 i = 0; i < 5; ++i) wr16(dd + 2 + 2 * i, k.d[i]);
  }
  static harness::Setup setup(const SetUpCase& k, const SetUpWant& w) {
    harness::Script asked;
    // The query returns its start through memory, low byte first: -300 is 0xFED4 and is written as
    // 0xD4, 0xFE.
    asked.writes = {{ram(kScratch + 2), {static_cast<u8>(k.asked), static_cast<u8>(static_cast<u16>(k.asked) >> 8)}}};
    harness::script(kQuery, asked);
    harness::script(kSin, {.v0 = sx(static_cast<u32>(k.sine))});
    harness::script(kCos, {.v0 = sx(static_cast<u32>(k.cosine))});
    // The root stub answers with the model's own root, so w must come from reference() on the same
    // case.
    harness::script(kRoot, {.v0 = static_cast<u64>(w.root)});
    // The write span runs from R+0x102 through the half at R+0x178, 0x78 bytes in all. A new
    // output field outside it needs a wider span.
    return {.init = from_marked(kSp,
                                [k](EeContext& c) {
                                  place(k);
                                  c.gpr[a0].lo = kR;
                                }),
            .memory = {{ram(kR), 0x600}, {ram(kM), 0x20}},
            .writes = {{kR + 0x102, 0x178 + 2 - 0x102}}};
  }
};

void expect_fields(const harness::Outcome& o, const SetUpWant& w) {
  EXPECT_TRUE(o.finished);
  const struct {
    u32 off;
    u16 want;
  } halves[] = {{0x102, w.f102}, {0x104, w.f104}, {0x106, w.f106}, {0x108, w.f108}, {0x10A, w.f10a},
                {0x150, w.f150}, {0x152, w.f152}, {0x154, w.f154}, {0x156, w.f156}, {0x178, w.f178}};
  for (const auto& h : halves) EXPECT_EQ(rd16(kR + h.off), h.want) << "R+0x" << std::hex << h.off;
  EXPECT_EQ(rd32(kR + 0x158), w.f158);
  // The callees in order, with their arguments.
  std::vector<u32> want_targets;
  if (w.query) want_targets.push_back(kQuery);
  for (u32 t : {kSin, kCos, kRoot}) want_targets.push_back(t);
  // This has to stop the function on a mismatch, since the checks below index the calls by
  // position.
  ASSERT_EQ(call_targets(o.calls), want_targets);
  std::size_t i = 0;
  if (w.query) {
    for (u32 r = 0; r < 4; ++r) EXPECT_EQ(o.calls[0].a[r], w.query_args[r]) << "query a" << r;
    // The query, when made, comes first and shifts the other three calls by one.
    i = 1;
  }
  for (u32 r = 0; r < 3; ++r) EXPECT_EQ(o.calls[i].a[r], w.sin_args[r]) << "sine a" << r;
  for (u32 r = 0; r < 2; ++r) EXPECT_EQ(o.calls[i + 1].a[r], w.cos_args[r]) << "cosine a" << r;
  EXPECT_EQ(o.calls[i + 2].a[0], w.root_arg);
  // The frame released, every saved register back.
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, ra}));
}

// D's fields at zero unless a case gives them: {D+2, D+4, D+6, D+8, D+10}.
const SetUpCase kSetUpCases[] = {
    {.what = "D's start and count (e), D+8 with D+10", .d = {1500, 0, 6, 0x44, 0x55}, .path = 'a'},
    {.what = "queried start from M+0x18 (M+0x1B 0), t1 to 1 (bit 2 clear)", .path = 'b'},
    {.what = "queried start from M+0x1B - 1, table index 8", .index = 8, .m18 = 3, .m1b = 25, .asked = -300,
     .path = 'b'},
    {.what = "bit 2 set, no steps: n + 10", .steps = 0, .flags = 4, .path = 'c'},
    {.what = "bit 2 set, same word, |k - t1| = 3, k - 10 = 10", .count = 20, .flags = 4, .m18 = 40, .path = 'd'},
    {.what = "bit 2 set, same word, k - 10 <= 0: 1", .count = 5, .flags = 4, .m18 = 8, .path = 'd'},
    {.what = "bit 2 set, same word, a negative k near t1", .count = -2, .flags = 4, .m18 = 8, .path = 'd'},
    {.what = "bit 2 set, same word, |k - t1| = 10", .count = 27, .flags = 4, .m18 = 40},
    {.what = "bit 2 set, other word", .count = 20, .flags = 4, .other_word = 6, .m18 = 40},
    {.what = "index 4: the clamp's extra 10 and the sine's a2 0", .index = 4, .steps = 12, .offset = 40},
    {.what = "clamp below 0 and s4 at -100", .steps = -9, .offset = -60, .w3c8 = 4000, .path = 'b'},
    {.what = "s4 at 100", .steps = -10, .offset = 30, .w3c8 = -800, .w3e0 = -1},
    {.what = "D+4 overrides every step value", .d = {1500, 0xFF80, 0, 0, 0}, .path = 'b'},
    // s6 - n negative: t1 = 1, and r = s6 + 3 below a2 = n gives r's quotient.
    {.what = "a count of 0 above the root (s6 < n)", .m18 = 0, .d = {30000, 0, 0, 0, 0}},
    {.what = "x below 6: n = 1", .steps = 12, .offset = -20, .w3c8 = 0, .w3e0 = 0, .base = 0,
     .d = {1, 0, 0, 0, 0}, .path = 'b'},
    {.what = "x negative: the unsigned quotient", .steps = 12, .offset = -20, .w3c8 = 0, .w3e0 = 0, .base = -50,
     .m18 = 1, .d = {1, 0, 3, 0, 0}, .path = 'a'},
    {.what = "m = 0 at the guard 0x3744A0", .steps = 12, .offset = -20, .w3c8 = 0, .w3e0 = 0, .base = 0, .m18 = 1,
     .d = {1, 0, 3, 0, 0}, .path = 'a'},
    {.what = "r = 0 at the guard 0x3744CC", .m18 = 0, .m1b = 0, .d = {1500, 0, 4, 0, 0}, .path = 'a'},
    {.what = "an angle below 0x8000 and a negative sine", .angle = 0x1234, .sine = -0x800, .path = 'b'},
    {.what = "a start far below the base: |12 s7 + s4 s4| of a negative sum", .asked = -2000, .path = 'b'},
    // M's bytes unsigned, D's start signed, and |k - t1| <= 9 tested unsigned.
    {.what = "queried start from M+0x18 of 200", .m18 = 200, .path = 'b'},
    {.what = "queried start from M+0x1B of 0xC8 - 1", .m18 = 3, .m1b = 0xC8, .path = 'b'},
    {.what = "queried start from M+0x1B of 1: the 0 at the bound is kept", .m18 = 3, .m1b = 1},
    {.what = "D's start negative", .d = {0xF000, 0, 0, 0, 0}, .path = 'b'},
    {.what = "D's count 0x8003 is unsigned", .d = {1500, 0, 0x8003, 0, 0}, .path = 'a'},
    {.what = "bit 2 set, same word, k far below t1", .count = 0, .flags = 4, .m18 = 40},
    // R+0xFC signed: -1 gives the record below the first table and -5 for the sine's a2.
    {.what = "index -1: the record below the first table", .index = -1, .path = 'b'},
};

// The charges of two paths (the callees are stubs; 0x374010 charges 8):
// D's start, its count and D+8 with m's quotient: 14 + 8, 14 + 2 to the
// join, 27, 12 and 34 to the three calls, 16 + 4 for e, the header
// 4 + 2 + 1 + 4 + 6 + 8, the tests 15, m's quotient 3 + 3 and r's test 3,
// the return 12. The query with t1 to 1 through 0x3741C4: 14 + 8, 14 + 6
// + 1, 27 + 12 + 34, 16, the e = 0 tests 5 + 2 and the loop head's 4, the
// header 4 + 2 + 4 + 3 + 8, then as above 15 + 3 + 3 + 3 + 12.
TEST_F(StepFields, TheChargesOfTwoPaths) {
  const struct {
    // A reference is enough here because the cases are namespace-scope constants that outlive the
    // table.
    const SetUpCase& k;
    u64 cycles;
  } cases[] = {{kSetUpCases[0], 192}, {kSetUpCases[1], 200}};
  for (const auto& p : cases) {
    SCOPED_TRACE(p.k.what);
    const harness::Outcome o = harness::checked_run(kSetUp, setup(p.k, reference(p.k)));
    EXPECT_EQ(o.cycles, p.cycles);
  }
}

TEST_F(StepFields, TheFieldsFollowTheDescriptionsArithmetic) {
  for (const SetUpCase& k : kSetUpCases) {
    SCOPED_TRACE(k.what);
    const SetUpWant w = reference(k);
    // Confirms that the case still takes the branch it was written for. Without it, a changed
    // input could move a case to another branch and leave the first one untested while all fields
    // still matched.
    EXPECT_EQ(w.path, k.path);
    // The capture has to be in place before the run, as the guards' reports appear on stderr while
    // it executes.
    testsupport::StderrCapture cap;
    const harness::Outcome o = harness::checked_run(kSetUp, setup(k, w));
    const std::string text = cap.text();
    expect_fields(o, w);
    // Compared both ways: a case with a zero divisor must report this guard, and every other case
    // must not.
    EXPECT_EQ(text.find("break at 0x003744A0") != std::string::npos, w.break_m);
    EXPECT_EQ(text.find("break at 0x003744CC") != std::string::npos, w.break_r);
  }
}

TEST(U15Params, TheEntrySweep) {
  use_every_unit();
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported, and the guards' BREAKs
  const std::vector<u32> mine = harness::entries_in<L>({{0x374000, 0x374520}});
  // A changed number of entries in the range stops the sweep here, so that the register set-up
  // below is looked at again for the new ones.
  ASSERT_EQ(mine.size() - 1, 11u);
  const ClassCase k = {"", 0, 0x1000, 0, 0, 1, 0, 0, 3, 0};
  // D supplies its own start and count, so a run from the routine's beginning needs no answer from
  // the query.
  const SetUpCase fields = {.what = "", .d = {1500, 0, 6, 0x44, 0x55}};
  harness::Setup s{.init =
                       [&k, &fields](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         StepFields::place(fields);
                         place_class_records(k);
                         // The frames the inner entries find: 0x374148's ra at 0xA0.
                         std::memset(ram(kSp), 0, 0xB0);
                         // Entries past the start of 0x374148 never saved a return address, yet
                         // its closing part reloads one, so 0x1000 is planted in the frame.
                         wr32(kSp + 0xA0, 0x1000);
                         // The same set-up serves every entry, so a0 is chosen by address: the
                         // step-field routine expects R, the class routine P.
                         c.gpr[a0].lo = harness::sweep_address() == kSetUp ? kR : kP;
                         c.gpr[a1].lo = kQ;
                         // Entries inside 0x374148 skip the instructions that load its pointers,
                         // so R, D and P1 are put in registers directly.
                         c.gpr[s2].lo = kR;
                         c.gpr[s3].lo = StepFields::record_of(fields);
                         c.gpr[a3].lo = kP1;
                       },
                   .memory = {{ram(kP), 0x3000}, {ram(kR), 0x600}},
                   .writes = {{kR + 0x102, 0x178 + 2 - 0x102}},
                   .frame = 0xB0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
