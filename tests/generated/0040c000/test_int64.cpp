// The 64-bit product, quotients and remainders of units 0x408000 and 0x40C000
// against the host's uint64_t and int64_t operators: a table that reaches each
// case of the division (divisor high word zero or not, below or above the
// dividend's, normalising shift zero or not), a seeded sweep over operand bit
// lengths, the stated costs, the zero-divisor values with their single break
// line, the registers and frames the routines leave, the signed quotient's
// jump into unit 0x40C000, the three harness modes and an entry sweep. The
// routines reach no other unit and store only into their frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "generated/helpers/ee_memory.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using U408 = kit::UnitInfo<0x408000>;
using U40C = kit::UnitInfo<0x40C000>;

constexpr u32 kSdiv = 0x40B988, kSmod = 0x40C230, kMul = 0x40C898, kUdiv = 0x40C8F8, kUmod = 0x40CEC8;
constexpr u32 kFinal = 0x40C000, kFinalJump = 0x40C008, kFinalHigh = 0x40C00C;
// The bit-length table each routine reads.
constexpr u32 kTabSdiv = 0x5F48C8, kTabSmod = 0x5F49C8, kTabUdiv = 0x5F4AC8, kTabUmod = 0x5F4BC8;
constexpr u32 kSp = 0x1F0000;
constexpr u64 kMin = 0x8000000000000000, kAll = ~u64{0};

std::string hex64(u64 v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%016llX", static_cast<unsigned long long>(v));
  return b;
}
std::string break_line(u32 at_addr) {
  char b[64];
  std::snprintf(b, sizeof b, "[ee] break at 0x%08X (ra 0x00001000)", at_addr);
  return b;
}

void write_table(u32 at_addr) {
  for (u32 i = 0; i < 256; ++i) *ram(at_addr + i) = static_cast<u8>(std::bit_width(i));
}
void clear_tables() { std::memset(ram(0x5F4800), 0, 0x500); }
void all_tables() {
  for (u32 t : {kTabSdiv, kTabSmod, kTabUdiv, kTabUmod}) write_table(t);
}

void clear_fixtures() {
  std::memset(ram(0x1E0000), 0, 0x20000);
  clear_tables();
}
std::vector<harness::Region> regions() { return {{ram(0x1E0000), 0x20000}, {ram(0x5F4800), 0x500}}; }

// Registers the routines must not touch hold marks.
constexpr u64 mark(u32 r) { return 0x5A5A000000000000ull | (u64{r} << 8) | r; }
void put_marks(EeContext& c) {
  for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = mark(r);
  c.gpr[sp].lo = kSp;
}

// The product, the quotients and the remainders store only into their own
// frames (the quotients into none): no region besides the stack.
const std::vector<harness::Span> kFramesOnly = {};

harness::Setup setup(std::function<void(EeContext&)> init, std::function<void()> tables = all_tables) {
  return harness::Setup{[init, tables](EeContext& c) {
                          clear_fixtures();
                          tables();
                          put_marks(c);
                          if (init) init(c);
                        },
                        regions(), 100000, kFramesOnly};
}

// Host references. The signed quotient of INT64_MIN by -1 is the magnitude
// 2^63 returned as it stands; the remainder is 0.
u64 ref_sdiv(u64 n, u64 d) {
  if (n == kMin && d == kAll) return kMin;
  return static_cast<u64>(static_cast<i64>(n) / static_cast<i64>(d));
}
u64 ref_smod(u64 n, u64 d) {
  if (n == kMin && d == kAll) return 0;
  return static_cast<u64>(static_cast<i64>(n) % static_cast<i64>(d));
}

harness::Outcome run_plain(u32 start, u64 x, u64 y, std::function<void()> tables = all_tables) {
  harness::Outcome o = harness::run(start, harness::Mode::plain,
                                    setup(
                                        [x, y](EeContext& c) {
                                          c.gpr[a0].lo = x;
                                          c.gpr[a1].lo = y;
                                        },
                                        std::move(tables)));
  EXPECT_TRUE(o.finished) << std::hex << start;
  EXPECT_TRUE(o.calls.empty()) << "no call leaves the routines";
  return o;
}
u64 call(u32 start, u64 x, u64 y) { return run_plain(start, x, y).ctx.gpr[v0].lo; }

// The four division routines on one operand pair, against the host.
void expect_divisions(u64 n, u64 d) {
  const std::string pair = hex64(n) + " / " + hex64(d);
  EXPECT_EQ(hex64(call(kUdiv, n, d)), hex64(n / d)) << "udiv " << pair;
  EXPECT_EQ(hex64(call(kUmod, n, d)), hex64(n % d)) << "umod " << pair;
  EXPECT_EQ(hex64(call(kSdiv, n, d)), hex64(ref_sdiv(n, d))) << "sdiv " << pair;
  EXPECT_EQ(hex64(call(kSmod, n, d)), hex64(ref_smod(n, d))) << "smod " << pair;
}

// Which case of the word division an unsigned pair takes.
enum class Case { a0, a_shift, b0, b_shift, c, d0, d_shift };
Case classify(u64 n, u64 d) {
  const u32 n1 = static_cast<u32>(n >> 32), d1 = static_cast<u32>(d >> 32), d0 = static_cast<u32>(d);
  if (d1 == 0) {
    if (d0 > n1) return std::countl_zero(d0) == 0 ? Case::a0 : Case::a_shift;
    return std::countl_zero(d0) == 0 ? Case::b0 : Case::b_shift;
  }
  if (d1 > n1) return Case::c;
  return std::countl_zero(d1) == 0 ? Case::d0 : Case::d_shift;
}

// The signed quotient starts in unit 0x408000 and ends in 0x40C000.
class Int64 : public UnitTest<0x408000, 0x40C000> {};

// ---- the product ---------------------------------------------------------------------------

TEST_F(Int64, ProductIsTheHostProductModulo2To64) {
  const u64 table[][2] = {
      {kAll, kAll},                    // 1
      {0x100000000, 0x100000000},      // 0
      {0, 0x123456789},
      {1, kAll},
      {0xFFFFFFFF, 0xFFFFFFFF},
      {0x100000001, 0xFFFFFFFF},
      {kMin, 2},
      {0x123456789ABCDEF0, 0x0FEDCBA987654321},
      {0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF},
      {0xFFFFFFFF80000000, 0x80000000},
  };
  for (const auto& row : table) {
    const harness::Outcome o = run_plain(kMul, row[0], row[1]);
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(row[0] * row[1])) << hex64(row[0]) << " * " << hex64(row[1]);
    EXPECT_EQ(o.cycles, 24u);
  }
  EXPECT_EQ(call(kMul, kAll, kAll), 1u);
  EXPECT_EQ(call(kMul, 0x100000000, 0x100000000), 0u);
  std::mt19937_64 rng(20261215);
  for (int i = 0; i < 2000; ++i) {
    const u64 x = rng() >> (rng() % 64), y = rng() >> (rng() % 64);
    ASSERT_EQ(hex64(call(kMul, x, y)), hex64(x * y)) << hex64(x) << " * " << hex64(y);
  }
}

TEST_F(Int64, ProductLeavesItsPartialProductsAndTouchesNothingElse) {
  const u64 x = 0xF234567890ABCDEF, y = 0x8765432112345678;
  const u32 ah = static_cast<u32>(x >> 32), al = static_cast<u32>(x), bh = static_cast<u32>(y >> 32),
            bl = static_cast<u32>(y);
  const u64 low = u64{al} * bl;
  const u64 cross1 = static_cast<u64>(static_cast<i64>(static_cast<i32>(ah)) * static_cast<i32>(bl));
  const u32 cross_sum = static_cast<u32>(cross1) + bh * al;
  const harness::Outcome o = run_plain(kMul, x, y);
  const EeContext& c = o.ctx;
  EXPECT_EQ(hex64(c.lo.lo), hex64(sx(static_cast<u32>(low))));
  EXPECT_EQ(hex64(c.hi.lo), hex64(sx(static_cast<u32>(low >> 32))));
  EXPECT_EQ(hex64(c.lo.hi), hex64(sx(static_cast<u32>(cross1))));
  EXPECT_EQ(hex64(c.hi.hi), hex64(sx(static_cast<u32>(cross1 >> 32))));
  EXPECT_EQ(hex64(c.gpr[a2].lo), hex64(sx(static_cast<u32>(cross1))));
  EXPECT_EQ(hex64(c.gpr[v1].lo), hex64(sx(cross_sum)));
  EXPECT_EQ(hex64(c.gpr[a0].lo), hex64(static_cast<u32>(low)));
  EXPECT_EQ(hex64(c.gpr[a1].lo), hex64(0xFFFFFFFF));
  EXPECT_EQ(hex64(c.gpr[v0].lo), hex64(x * y));
  for (u32 r = 1; r < 32; ++r) {
    if (r == v0 || r == v1 || r == a0 || r == a1 || r == a2) continue;
    EXPECT_EQ(hex64(c.gpr[r].lo), hex64(r == sp ? kSp : r == ra ? 0x1000 : mark(r))) << "r" << r;
  }
}

// ---- quotients and remainders against the host ------------------------------------------------

TEST_F(Int64, DivisionTableReachesEveryCaseAndMatchesTheHost) {
  struct Row {
    u64 n, d;
  };
  const Row table[] = {
      // A: d1 = 0, d0 > n1
      {12345, 10}, {0x9FFFFFFFF, 10}, {5, 0x80000000}, {0x7FFFFFFF12345678, 0x80000001},
      {0xFFFFFFFE00000000, 0xFFFFFFFF}, {0, 1}, {0, 0xFFFFFFFF}, {0x100000001, 0xFFFFFFFF},
      // B: d1 = 0, d0 <= n1
      {0xA00000005, 10}, {kAll, 1}, {kAll, 2}, {kMin, 3}, {0x100000000, 1}, {0x100000001, 1}, {0xFFFFFFFF00000001, 0xFFFFFFFF},
      {kAll, 0xFFFFFFFF}, {0xFFFFFFFF00000000, 0x80000000}, {0x123456789ABCDEF0, 0x7}, {kMin, 0x80000000},
      // C: d1 != 0, d1 > n1
      {5, 0x100000000}, {0xFFFFFFFF, 0x100000001}, {0x1FFFFFFFF, 0x200000000}, {0, kAll}, {0x7FFFFFFFFFFFFFFF, kMin},
      // D: d1 != 0, d1 <= n1
      {0x123456789ABCDEF0, 0x100000000}, {kAll, 0x100000001}, {kAll, kAll}, {kMin, kMin}, {kAll, kMin},
      {0xFFFFFFFF00000000, 0xFFFFFFFE00000001}, {0x8000000080000000, 0x8000000080000001},
      {0x7FFFFFFFFFFFFFFF, 0x100000001}, {kMin, kAll}, {kMin, 1}, {kAll - 1, 0x1FFFFFFFF},
      {0x0000000300000000, 0x0000000100000001}, {0x7FFFFFFFFFFFFFFF, 1}, {0x100000001, 0x100000001},
      {0x100000000, 0x100000001}, {0xFFFFFFFF, 1},
      // The bit-length search at its bounds: a divisor word of exactly 0x100; 2^63 over a D divisor.
      {kAll, 0x100}, {0xFF, 0x100}, {kAll, 0x10000000000}, {0x7FFFFFFFFFFFFFFF, 0x10000000000},
      {kMin, 0x100000001},
  };
  std::vector<bool> seen(7, false);
  testsupport::StderrCapture quiet_guards;
  for (const Row& r : table) {
    seen[static_cast<int>(classify(r.n, r.d))] = true;
    expect_divisions(r.n, r.d);
  }
  for (int k = 0; k < 7; ++k) EXPECT_TRUE(seen[k]) << "case " << k << " not reached";
  EXPECT_TRUE(quiet_guards.lines().empty()) << "a guard fired for a non-zero divisor";
}

TEST_F(Int64, DivisionEdgeCases) {
  EXPECT_EQ(call(kUdiv, kAll, 1), kAll);
  EXPECT_EQ(call(kUdiv, 0x123456789ABCDEF0, 0x100000000), 0x12345678u);
  EXPECT_EQ(call(kUmod, 5, 0x100000000), 5u);
  EXPECT_EQ(call(kSmod, static_cast<u64>(-7), 2), static_cast<u64>(-1));
  EXPECT_EQ(call(kSmod, 7, static_cast<u64>(-2)), 1u);
  EXPECT_EQ(call(kSmod, kMin, kAll), 0u);
  EXPECT_EQ(call(kSdiv, 7, 2), 3u);
  EXPECT_EQ(call(kSdiv, static_cast<u64>(-7), 2), static_cast<u64>(-3));
  EXPECT_EQ(call(kSdiv, 7, static_cast<u64>(-2)), static_cast<u64>(-3));
  EXPECT_EQ(call(kSdiv, static_cast<u64>(-7), static_cast<u64>(-2)), 3u);
  EXPECT_EQ(call(kSdiv, 0, 5), 0u);
  EXPECT_EQ(hex64(call(kSdiv, kMin, kAll)), hex64(kMin));
  EXPECT_EQ(call(kSdiv, 0x7FFFFFFFFFFFFFFF, 1), 0x7FFFFFFFFFFFFFFFu);
}

// A divisor whose high word exceeds the dividend's: quotient 0 with no DIVU,
// so HI and LO keep what they held.
TEST_F(Int64, SignedQuotientOfALargerDivisorRunsNoDivide) {
  const harness::Outcome o = harness::run(kSdiv, harness::Mode::plain, setup([](EeContext& c) {
                                            c.gpr[a0].lo = 0x00000001FFFFFFFF;
                                            c.gpr[a1].lo = 0x0000000200000000;
                                            c.lo = {0x1111, 0x2222};
                                            c.hi = {0x3333, 0x4444};
                                          }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.lo.lo, 0x1111u);
  EXPECT_EQ(o.ctx.hi.lo, 0x3333u);
}

// Pairs whose two-digit steps correct their estimate once or twice, in each
// half of the step and in each case's step (A, B's first and second, D). The
// second list keeps both magnitudes below 2^63 for the signed routines, which
// run it with all four sign combinations.
TEST_F(Int64, TwoDigitStepCorrections) {
  const u64 unsigned_pairs[][2] = {
      {0xFFFFFF49907A70C3, 0xFFFFFFCB},       {0x8000FFFFECAF3471, 0x808BEF0D},
      {0x14F4FFFFFFFFFFB3, 0x8000FFFF},       {0xFFFFFFF87178BA0A, 0xFFF06},
      {0x8000FFFF3FFFFFFF, 0x20F9E7},         {0xC3FFFFFF197536B1, 0x8000FFFF},
      {0xE8E25D94FFFFFFC9, 0x6F03675A},       {0xFFFFFF6D0002DCDF, 0x11C51D},
      {0x8000FFFFB5FFFFFF, 0x8011B5D7D},      {0xE6FFFFFFFFFFFF36, 0x136FFFFFF},
      {0x922766588000FFFF, 0x1A61F8000FFFF},  {0x8000FFFF8000FFFF, 0x800FFFFFF7F},
  };
  const u64 signed_pairs[][2] = {
      {0x4AFFFFFFFFFFFF20, 0xE01CFFFF},     {0x4CF696B521FBFFFF, 0x8000FFFF},   {0xFFFFFFFFFF98, 0xA3F3760F},
      {0x667049FFFFFFD2, 0x221CFFFF},       {0x7FFFFFA68000FFFF, 0x3FFFFFF},    {0x7FFFFF56097CFFFF, 0x2BD2ED1C},
      {0x7FFFFF9F0060B7E1, 0x4B09FFFF},     {0x45D6FFFF8000FFFF, 0x88FEF},      {0x64A12FEC8000FFFF, 0x11CFFFFFF},
      {0x4BFFFFFFE42EFFFF, 0x2BFF6AFFFFFF},
      // B's second half of its first step without a carry; D's first half with and without one, its second
      // half twice.
      {0x7D4FF865EAD7AF87, 0x13A82FD},      {0x6DC7BDFBAA162F3C, 0x1FFABB3B3},  {0x6963E788BB1A5D7, 0x266EE2FC1},
      {0x11EFEEA945C77EAA, 0x14959DAABC8D},
  };
  testsupport::StderrCapture quiet_guards;
  for (const auto& p : unsigned_pairs) {
    EXPECT_EQ(hex64(call(kUdiv, p[0], p[1])), hex64(p[0] / p[1])) << hex64(p[0]) << " / " << hex64(p[1]);
    EXPECT_EQ(hex64(call(kUmod, p[0], p[1])), hex64(p[0] % p[1])) << hex64(p[0]) << " % " << hex64(p[1]);
  }
  for (const auto& p : signed_pairs)
    for (int signs = 0; signs < 4; ++signs) {
      const u64 n = signs & 1 ? 0 - p[0] : p[0], d = signs & 2 ? 0 - p[1] : p[1];
      expect_divisions(n, d);
    }
  EXPECT_TRUE(quiet_guards.lines().empty());
}

// Operands of every pair of bit lengths 1-64, the signed routines with random
// signs; no guard may fire.
TEST_F(Int64, SeededSweepOverOperandBitLengths) {
  std::mt19937_64 rng(0x40C8F8);
  auto of_length = [&](int bits) {
    const u64 top = u64{1} << (bits - 1);
    return top | (rng() & (top - 1));
  };
  testsupport::StderrCapture quiet_guards;
  for (int nb = 1; nb <= 64; ++nb) {
    for (int db = 1; db <= 64; ++db) {
      const u64 n = of_length(nb), d = of_length(db);
      ASSERT_EQ(hex64(call(kUdiv, n, d)), hex64(n / d)) << hex64(n) << " / " << hex64(d);
      ASSERT_EQ(hex64(call(kUmod, n, d)), hex64(n % d)) << hex64(n) << " % " << hex64(d);
      const u64 sn = rng() & 1 ? n : 0 - n, sd = rng() & 1 ? d : 0 - d;
      ASSERT_EQ(hex64(call(kSdiv, sn, sd)), hex64(ref_sdiv(sn, sd))) << hex64(sn) << " / " << hex64(sd);
      ASSERT_EQ(hex64(call(kSmod, sn, sd)), hex64(ref_smod(sn, sd))) << hex64(sn) << " % " << hex64(sd);
    }
  }
  EXPECT_TRUE(quiet_guards.lines().empty()) << "a guard fired for a non-zero divisor";
}

// Each routine reads its own bit-length table and no other.
TEST_F(Int64, EachRoutineReadsItsOwnTable) {
  const struct {
    u32 start, table;
  } routines[] = {{kUdiv, kTabUdiv}, {kUmod, kTabUmod}, {kSmod, kTabSmod}, {kSdiv, kTabSdiv}};
  const u64 pairs[][2] = {{12345, 10}, {0xA00000005, 10}, {0x123456789ABCDEF0, 0x300000007}, {kAll, 3}};
  for (const auto& r : routines) {
    for (const auto& p : pairs) {
      const u64 want = r.start == kUdiv ? p[0] / p[1]
                       : r.start == kUmod ? p[0] % p[1]
                       : r.start == kSmod ? ref_smod(p[0], p[1])
                                          : ref_sdiv(p[0], p[1]);
      const u32 own = r.table;
      EXPECT_EQ(hex64(run_plain(r.start, p[0], p[1], [own] { write_table(own); }).ctx.gpr[v0].lo), hex64(want))
          << std::hex << r.start << " " << hex64(p[0]) << " / " << hex64(p[1]);
    }
  }
}

// ---- costs ------------------------------------------------------------------------------------

TEST_F(Int64, StatedCostsOfTheDivisionPaths) {
  const struct {
    u32 start;
    u64 n, d, cycles;
  } rows[] = {
      {kUdiv, 12345, 10, 78}, {kUmod, 12345, 10, 75}, {kSmod, 12345, 10, 89},
      {kUdiv, 0xA00000005, 10, 116}, {kUmod, 0xA00000005, 10, 108}, {kSmod, 0xA00000005, 10, 122},
      {kUdiv, 0, 0, 88}, {kUmod, 0, 0, 84}, {kSmod, 0, 0, 98},
  };
  testsupport::StderrCapture quiet_breaks;
  for (const auto& r : rows)
    EXPECT_EQ(run_plain(r.start, r.n, r.d).cycles, r.cycles) << std::hex << r.start << " " << r.n;
}

// The signed quotient's charges for the same paths, placed with its layout
// (the final block's 7 words included).
TEST_F(Int64, PlacedCostsOfTheSignedQuotient) {
  testsupport::StderrCapture quiet_breaks;
  EXPECT_EQ(run_plain(kSdiv, 12345, 10).cycles, 84u);
  EXPECT_EQ(run_plain(kSdiv, 0xA00000005, 10).cycles, 124u);
  EXPECT_EQ(run_plain(kSdiv, 0, 0).cycles, 96u);
  EXPECT_EQ(run_plain(kMul, 3, 4).cycles, 24u);
}

// A divisor with its high word set takes the remainder's other path at once;
// no figure is given for it, so this is the block count of the layout.
TEST_F(Int64, TheRemainderWithAWideDivisorIsCharged) {
  EXPECT_EQ(run_plain(kUmod, 5, 0x100000000).cycles, 14u);  // the dividend below it: handed back
  EXPECT_EQ(run_plain(kUmod, 0x300000005, 0x100000001).cycles, 90u);
}

// ---- zero divisors -----------------------------------------------------------------------------

TEST_F(Int64, ZeroDivisorGivesTheDefinedValuesWithOneBreakLine) {
  const struct {
    u32 start;
    u64 n, want;
    u32 brk;
  } rows[] = {
      {kUdiv, 0, 0x100000001, 0x40CA7C},         {kUmod, 0, 1, 0x40CF90},
      {kUdiv, 5, 0x100000001, 0x40CA7C},         {kUmod, 5, 6, 0x40CF90},
      {kUdiv, 0xFFFFFFFF, 0x100000002, 0x40CA7C}, {kUmod, 0xFFFFFFFF, 1, 0x40CF90},
      {kUdiv, kAll, 0x100000001, 0x40CA7C},      {kUmod, kAll, 0, 0x40CF90},
      {kSmod, static_cast<u64>(-7), static_cast<u64>(-8), 0x40C3C0},
      {kSdiv, 10, 0x0000000100000001, 0x40BBDC}, {kSdiv, static_cast<u64>(-10), 0xFFFFFFFEFFFFFFFF, 0x40BBDC},
  };
  for (const auto& r : rows) {
    testsupport::StderrCapture cap;
    const u64 got = call(r.start, r.n, 0);
    const std::vector<std::string> lines = cap.lines();
    EXPECT_EQ(hex64(got), hex64(r.want)) << std::hex << r.start << " " << r.n;
    EXPECT_EQ(lines, std::vector<std::string>{break_line(r.brk)}) << std::hex << r.start << " " << r.n;
  }
}

// ---- frames and registers ----------------------------------------------------------------------

TEST_F(Int64, FramesAndKeptRegisters) {
  const u64 n = 0x123456789ABCDEF0, d = 0x9876543;
  for (u32 start : {kUdiv, kUmod, kSmod, kSdiv}) {
    const harness::Outcome o = run_plain(start, n, d);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, gp, fp, k0, k1})
      EXPECT_EQ(hex64(o.ctx.gpr[r].lo), hex64(mark(r))) << std::hex << start << " r" << std::dec << r;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp) << std::hex << start;
  }
  // The remainders stay at sp+0 of their frames; smod saved s0 at sp+48.
  run_plain(kUmod, n, d);
  EXPECT_EQ(hex64(ee_load64(kSp - 48)), hex64(n % d));
  const harness::Outcome sm = run_plain(kSmod, 0 - n, d);
  EXPECT_EQ(hex64(ee_load64(kSp - 64)), hex64(ref_smod(0 - n, d)));
  EXPECT_EQ(hex64(ee_load64(kSp - 64 + 48)), hex64(mark(s0)));
  EXPECT_EQ(hex64(sm.ctx.gpr[v0].lo), hex64(ref_smod(0 - n, d)));
  // The quotients and the product store nothing; the signed quotient keeps
  // off at and t9 too.
  for (u32 start : {kUdiv, kSdiv, kMul}) {
    const harness::Outcome o = run_plain(start, 0 - n, d);
    const std::vector<u8>& stack = o.memory[0];
    EXPECT_TRUE(std::all_of(stack.begin(), stack.end(), [](u8 b) { return b == 0; })) << std::hex << start;
    EXPECT_TRUE(o.stores.empty()) << std::hex << start;
  }
  // The remainders store into their own frames only: 48 bytes and 64.
  for (const auto& [start, frame] : {std::pair{kUmod, 48u}, std::pair{kSmod, 64u}}) {
    const harness::Outcome o = run_plain(start, 0 - n, d);
    EXPECT_FALSE(o.stores.empty()) << std::hex << start;
    for (const harness::Span& st : o.stores)
      EXPECT_TRUE((harness::Span{kSp - frame, frame}.contains(st.addr, st.size))) << std::hex << start << " " << st.addr;
  }
  const harness::Outcome sd = run_plain(kSdiv, 0 - n, d);
  EXPECT_EQ(hex64(sd.ctx.gpr[at].lo), hex64(mark(at)));
  EXPECT_EQ(hex64(sd.ctx.gpr[t9].lo), hex64(mark(t9)));
  EXPECT_EQ(hex64(sd.ctx.gpr[v0].lo), hex64(ref_sdiv(0 - n, d)));
}

// ---- the signed quotient across the unit edge ---------------------------------------------------

TEST_F(Int64, SignedQuotientEndsInUnit40C000ThroughItsFinalBlock) {
  const harness::Outcome o = run_plain(kSdiv, static_cast<u64>(-1000000007), 13);
  EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(static_cast<u64>(-1000000007 / 13)));
  const std::vector<u32>& p = harness::probes();
  // Entered at 0x40C008, falling through 0x40C00C; 0x40C000 is not reached.
  EXPECT_EQ(std::count(p.begin(), p.end(), kFinal), 0);
  const auto jump = std::find(p.begin(), p.end(), kFinalJump);
  ASSERT_NE(jump, p.end());
  ASSERT_NE(jump + 1, p.end());
  EXPECT_EQ(jump[1], kFinalHigh);
  EXPECT_EQ(std::count(p.begin(), p.end(), kFinalHigh), 1);
  EXPECT_EQ(o.ctx.gpr[t7].lo, kAll) << "the sign flag";
}

TEST_F(Int64, FinalBlockEntries) {
  auto final_run = [](u32 entry, u64 t5v, u64 a1v, u64 v0v, u64 t7v) {
    return harness::run(entry, harness::Mode::plain, setup([=](EeContext& c) {
      c.gpr[t5].lo = t5v;
      c.gpr[a1].lo = a1v;
      c.gpr[v0].lo = v0v;
      c.gpr[t7].lo = t7v;
    }));
  };
  auto final_block = [&](u32 entry, u64 t5v, u64 a1v, u64 v0v, u64 t7v) {
    return final_run(entry, t5v, a1v, v0v, t7v).ctx.gpr[v0].lo;
  };
  // 0x40C000: the high word is 0.
  EXPECT_EQ(hex64(final_block(kFinal, 0x77, 0xFFFFFFFF89ABCDEF, 0, 0)), hex64(0x89ABCDEF));
  EXPECT_EQ(hex64(final_block(kFinal, 0x77, 0x89ABCDEF, 0, kAll)), hex64(0 - u64{0x89ABCDEF}));
  // 0x40C008: t5:a1.
  EXPECT_EQ(hex64(final_block(kFinalJump, 0x12345678, 0xFFFFFFFF9ABCDEF0, 0, 0)), hex64(0x123456789ABCDEF0));
  EXPECT_EQ(hex64(final_block(kFinalJump, 0x12345678, 0x9ABCDEF0, 0, kAll)), hex64(0 - u64{0x123456789ABCDEF0}));
  EXPECT_EQ(hex64(final_block(kFinalJump, 0, 0, 0, kAll)), hex64(0));
  // 0x40C00C: the low word from the upper half of v0.
  EXPECT_EQ(hex64(final_block(kFinalHigh, 1, 0xDEAD, 0x8000000500000000, 0)), hex64(0x180000005));
  // No charge is stated: one a word as placed. 0x40C000 to the branch and its
  // slot is 8 words (0x40C004 a nop), 6 from 0x40C008 and 5 from 0x40C00C;
  // then 2 to return unsigned, or the 12 of the negation.
  const struct {
    u32 entry;
    u64 t7;
    u64 cycles;
  } costs[] = {{kFinal, 0, 8 + 2},      {kFinal, kAll, 8 + 12},      {kFinalJump, 0, 6 + 2},
               {kFinalJump, kAll, 6 + 12}, {kFinalHigh, 0, 5 + 2}, {kFinalHigh, kAll, 5 + 12}};
  for (const auto& k : costs)
    EXPECT_EQ(final_run(k.entry, 1, 2, 3, k.t7).cycles, k.cycles) << std::hex << k.entry << " t7 " << k.t7;
}

// ---- harness modes and the entry sweep ----------------------------------------------------------

TEST_F(Int64, EveryRoutineAgreesInAllThreeModes) {
  const u64 pairs[][2] = {{12345, 10}, {0xA00000005, 10}, {kAll, 0x1FFFFFFFF}, {kMin, kAll},
                          {0x123456789ABCDEF0, 0x100000000}, {5, 0x100000000}, {10, 0}};
  testsupport::StderrCapture quiet_breaks;
  for (u32 start : {kUdiv, kUmod, kSmod, kSdiv, kMul})
    for (const auto& p : pairs) {
      const u64 x = p[0], y = p[1];
      EXPECT_TRUE(harness::same_in_all_modes(start, setup([x, y](EeContext& c) {
                    c.gpr[a0].lo = x;
                    c.gpr[a1].lo = y;
                  })))
          << std::hex << start << " " << x << " " << y;
    }
}

// The entries of these routines, renumbered 1..n for the sweep.
const u32 kEntries[] = {0, kSdiv, kFinal, kFinalJump, kFinalHigh, kSmod, kMul, kUdiv, kUmod};
void entries_only(EeContext& c, u32 e, u32 d) {
  if (e == 0 || e >= std::size(kEntries)) {
    U40C::fn(c, 0, d);
    return;
  }
  const u32 addr = kEntries[e];
  if (addr < 0x40C000)
    U408::fn(c, kit::entry_number<0x408000>(addr), d);
  else
    U40C::fn(c, kit::entry_number<0x40C000>(addr), d);
}

TEST_F(Int64, EntrySweepEntersEveryEntryAtItsLabel) {
  static_assert(kit::entry_number<0x408000>(kSdiv) == 153);
  static_assert(kit::entry_number<0x40C000>(kFinal) == 1);
  for (u32 a : {kFinalJump, kFinalHigh, kSmod, kMul, kUdiv, kUmod})
    EXPECT_NE(kit::entry_number<0x40C000>(a), 0) << std::hex << a;
  testsupport::StderrCapture quiet;
  harness::Setup s = setup([](EeContext& c) {
    c.gpr[a0].lo = 0x123456789;
    c.gpr[a1].lo = 7;
  });
  s.max_dispatches = 100;
  EXPECT_TRUE(harness::no_failures(
      harness::sweep(&entries_only, kEntries, static_cast<u32>(std::size(kEntries) - 1), s)));
}

}  // namespace
