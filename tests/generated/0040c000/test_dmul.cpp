// The soft double multiply, divide, compare and negate of unit 0x40C000 and
// the conversions between doubles, 32-bit integers and floats: bit for bit
// against the host's IEEE arithmetic and casts where the two agree, against
// the record rules where they differ on purpose (subnormals read as zero,
// quiet NaNs, the NaN record, saturation, the extra rounding of ties). The
// callees inside the unit (unpack, pack, the 64-bit product, guest_fmake) run
// for real, and no routine stores beyond its frame. The three harness modes
// and an entry sweep cover every entry.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/generated/common/soft_double_support.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace soft_double_test;
using U = kit::UnitInfo<0x40C000>;

// Start addresses of the routines under test. Most take their operands in a0 and a1 as raw 64-bit
// values and answer in v0. kParts takes the addresses of two unpacked records instead, and kDToF
// leaves a float in fpr 0.
constexpr u32 kDmul = 0x40D8D8, kDdiv = 0x40DB80, kParts = 0x40DCE8, kDcmp = 0x40DE00, kS32ToD = 0x40DE50,
              kDToS32 = 0x40DF08, kDToU32 = 0x40DFA0, kDneg = 0x40E040, kDToF = 0x40E0A8;
constexpr u32 kFloatNanRecord = 0x1FCDEE0;

// Two record slots 32 bytes apart, filled by tests that hand over unpacked operands, and the stack
// pointer each run starts from. Frames grow down from kSp, so a routine's saved registers are
// later found at kSp minus its frame size.
constexpr u32 kRecA = 0x100000, kRecB = 0x100020, kSp = 0x1F0000;

// The largest finite double has biased exponent 2046 and all 52 fraction bits set. The smallest
// normal has biased exponent 1 and an empty fraction.
constexpr u64 kMax = 0x7FEFFFFFFFFFFFFF, kMinNormal = 0x0010000000000000;

u32 fbits(float f) { return std::bit_cast<u32>(f); }

// Multiply, divide, compare, negate and the conversions keep their records in
// their own frames, and the compare core only reads the two it is given: no
// routine here may store beyond the stack.
const std::vector<harness::Span> kFramesOnly = {};

// The fixtures are cleared first, then the shared NaN records and sp are written, and init runs
// last. A test can therefore place its own records without losing them to the clearing, and can
// override sp, as the run from the middle of a routine does. init is copied into the lambda
// because the Setup is used after this call returns. An empty init is allowed.
harness::Setup setup(std::function<void(EeContext&)> init) {
  return harness::Setup{[init](EeContext& c) {
                          clear_fixtures();
                          put_rec(kNanRecord, {1, 0, 0, kRecordNanFraction});
                          // The float NaN record: class, sign, exponent, fraction words.
                          wr32(kFloatNanRecord, 1);
                          // A nonzero fraction word makes this record recognizable if it is the
                          // one that was read.
                          wr32(kFloatNanRecord + 12, 0x123);
                          c.gpr[sp].lo = kSp;
                          if (init) init(c);
                        },
                        regions(), 100000, kFramesOnly};
}

// ---- callee costs, from the unpack and pack rules ----------------------------------

u64 unpack_cost(u64 x) {
  // The cost depends on which class the bits fall into. Biased exponent 0 covers zeros and
  // subnormals alike, because both are read as zero. Exponent 0x7FF with an empty fraction is
  // infinity. Otherwise fraction bit 51 separates quiet NaNs (23) from signalling ones (22). For
  // example 3.0 costs 21 and the bit pattern 1 costs 13.
  const u32 e = static_cast<u32>(x >> 52) & 0x7FF;
  const u64 f = x & 0xFFFFFFFFFFFFF;
  if (e == 0) return 13;
  if (e != 0x7FF) return 21;
  if (f == 0) return 16;
  return (f >> 51) & 1 ? 23 : 22;
}

// Mirrors the order of decisions in the pack. Classes 0 and 1 (NaNs) and 4 (infinity) leave first,
// so their fraction and exponent play no part. Zero is class 2 or an empty fraction. The range
// checks follow: below -1022 the cost depends on whether the fraction must move down by more than
// 56 places, so exponent -1078 costs 46 and -1079 costs 48.
u64 pack_cost(const Rec& r) {
  if (r.cls < 2 || r.cls == 4) return 34;
  if (r.cls == 2 || r.frac == 0) return 37;
  if (r.exp < -1022) return -1022 - static_cast<i64>(r.exp) > 56 ? 48 : 46;
  if (r.exp > 1023) return 47;
  const bool tie = (r.frac & 0xFF) == 0x80;
  // The low 8 bits of a fraction are guard bits below the double's last bit, 0x100. On a tie 0x80
  // is added only if that last bit is odd; otherwise 0x7F is added, which carries from 0x81 up but
  // not from 0x7F down. A sum reaching bit 61 needs one more shift, charged 3.
  const u64 s = r.frac + (tie ? (r.frac & 0x100) >> 1 : 0x7F);
  return (tie ? 56 : 53) + (s >= kBit61 ? 3 : 0);
}

// ---- product and quotient in the model (unpack and pack are the shared ones) -----

// The significand steps of the product for two numbers; `shifts` counts the
// left shifts that bring high up to the implicit one.
Rec m_mul_numbers(const Rec& a, const Rec& b, int* shifts = nullptr) {
  // Both fractions carry their leading one at bit 60, so 1 x 1 gives 2^120 and a high half of
  // 2^56. Adding 4 to the exponent treats that one as if it already stood at bit 60, and each left
  // shift takes one back. 1 x 1 shifts four times and ends at exponent 0. 1.5 x 1.5 = 2.25 shifts
  // three times and ends at exponent 1.
  const unsigned __int128 p = static_cast<unsigned __int128>(a.frac) * b.frac;
  u64 high = static_cast<u64>(p >> 64), low = static_cast<u64>(p);
  i32 exp = a.exp + b.exp + 4;
  int n = 0;
  // Fractions from the unpack lie below 2^61, which keeps high below 2^58, so they skip this loop.
  // Where it does run, the bit leaving high must enter the top of low, or the rounding test below
  // would lose it.
  while (high >= kBit61) {
    ++exp;
    if (high & 1) low = (low >> 1) | kSign;
    high >>= 1;
  }
  while (high < kBit60) {
    --exp, ++n;
    high = (high << 1) | (low >> 63);
    low <<= 1;
  }
  // Only a guard byte of exactly 0x80 needs help, because the pack can't see low. If low holds
  // bits, the product is above the half and must go up even when the last bit is even: a byte pair
  // of 0x080 becomes 0x100. Adding 0x80 clears the guard byte, so the pack's own rounding then
  // changes nothing. An exact half with an even last bit stays 0x80 and the pack rounds it down.
  if ((high & 0xFF) == 0x80 && ((high & 0x100) || low != 0)) high += 0x80;
  if (shifts) *shifts = n;
  // Signs are compared as whole words, so two differing nonzero words also give sign 1.
  return {3, a.sign != b.sign ? 1u : 0u, exp, high};
}

// Reference result for the multiply. The class tests must stay in this order: NaNs come before
// infinities so that infinity x NaN keeps the NaN, and infinities come before zeros so that
// infinity x 0 is caught and yields the NaN record. The combined sign is given to a passed-on NaN
// too, but not to the NaN record, which stays positive.
u64 m_mul(u64 x, u64 y) {
  Rec a = m_unpack(x), b = m_unpack(y);
  const u32 xs = a.sign != b.sign;
  const Rec nan{1, 0, 0, kRecordNanFraction};
  if (a.cls < 2) return a.sign = xs, m_pack(a);
  if (b.cls < 2) return b.sign = xs, m_pack(b);
  if (a.cls == 4) return b.cls == 2 ? m_pack(nan) : (a.sign = xs, m_pack(a));
  if (b.cls == 4) return a.cls == 2 ? m_pack(nan) : (b.sign = xs, m_pack(b));
  if (a.cls == 2) return a.sign = xs, m_pack(a);
  if (b.cls == 2) return b.sign = xs, m_pack(b);
  return m_pack(m_mul_numbers(a, b));
}

// Restoring division of two fractions with the leading one at bit 60. A numerator below the
// denominator is doubled first, which puts the quotient in [1, 2) and makes its top bit come out
// set. For 1 / 3 the fractions are 1 and 1.5 and the exponent starts at -1; doubling makes it -2
// and the quotient 1.333. The two optional outputs feed the cost formula.
Rec m_div_numbers(const Rec& a, const Rec& b, bool* shifted = nullptr, int* set_bits = nullptr) {
  u64 n = a.frac, d = b.frac, q = 0;
  i32 exp = a.exp - b.exp;
  if (shifted) *shifted = n < d;
  if (n < d) n <<= 1, --exp;
  int set = 0;
  for (u64 bit = kBit60; bit != 0; bit >>= 1) {
    // Before each of the 61 rounds n is below 2d: subtracting brings it below d, and doubling
    // brings it back under 2d. With d below 2^61, n stays under 2^62 and can't overflow.
    if (n >= d) q |= bit, n -= d, ++set;
    n <<= 1;
  }
  // The same pre-rounding as in the product, with the remainder n in the role of low. A nonzero n
  // means the true quotient lies above the half.
  if ((q & 0xFF) == 0x80 && ((q & 0x100) || n != 0)) q += 0x80;
  if (set_bits) *set_bits = set;
  return {3, a.sign ^ b.sign, exp, q};
}

// Reference result for the divide. Unlike the multiply, a NaN operand returns before the signs are
// combined and so keeps its own sign. A number divided by infinity goes to the pack as a number
// with an empty fraction, which becomes a signed zero; a number divided by zero is turned into an
// infinity.
u64 m_div(u64 x, u64 y) {
  Rec a = m_unpack(x), b = m_unpack(y);
  const Rec nan{1, 0, 0, kRecordNanFraction};
  if (a.cls < 2) return m_pack(a);
  if (b.cls < 2) return m_pack(b);
  a.sign ^= b.sign;
  if (a.cls == 4) return b.cls == 4 ? m_pack(nan) : m_pack(a);
  if (a.cls == 2) return b.cls == 2 ? m_pack(nan) : m_pack(a);
  if (b.cls == 4) return a.frac = 0, a.exp = 0, m_pack(a);
  if (b.cls == 2) return a.cls = 4, m_pack(a);
  // The sign in a already holds the combined sign, and m_div_numbers combines signs itself.
  // Passing a would apply b's sign twice and give back x's sign, so x is unpacked again.
  return m_pack(m_div_numbers(m_unpack(x), b));
}

// Runs one routine on a fresh context and hands back the outcome. plain runs a single mode and is
// meant for the large sweeps. checked goes through harness::checked_run and also requires that no
// call leaves the unit. op loads a0 and a1 and picks between the two.
class SoftDoubleMul : public UnitTest<0x40C000> {
 protected:
  static harness::Outcome plain(u32 start, std::function<void(EeContext&)> init) {
    return harness::run(start, harness::Mode::plain, setup(std::move(init)));
  }
  static harness::Outcome checked(u32 start, std::function<void(EeContext&)> init) {
    harness::Outcome o = harness::checked_run(start, setup(std::move(init)));
    EXPECT_TRUE(o.calls.empty()) << "no call leaves the unit";
    return o;
  }
  // A routine of one or two 64-bit arguments, optionally in all three modes.
  static harness::Outcome op(u32 start, u64 x, u64 y = 0, bool three_modes = false) {
    auto init = [x, y](EeContext& c) {
      c.gpr[a0].lo = x;
      c.gpr[a1].lo = y;
    };
    if (three_modes) return checked(start, init);
    harness::Outcome o = plain(start, init);
    // A run that stops early still leaves some value in v0, so the finish is checked here before
    // mul, div or cmp reads the result.
    EXPECT_TRUE(o.finished) << std::hex << start;
    return o;
  }
  static u64 mul(u64 x, u64 y, bool m = false) { return op(kDmul, x, y, m).ctx.gpr[v0].lo; }
  static u64 div(u64 x, u64 y, bool m = false) { return op(kDdiv, x, y, m).ctx.gpr[v0].lo; }
  static u64 cmp(u64 x, u64 y, bool m = false) { return op(kDcmp, x, y, m).ctx.gpr[v0].lo; }
  // The compare core is handed two record addresses. The records are written inside the init
  // function because setup clears the fixtures just before calling it.
  static harness::Outcome parts(const Rec& a, const Rec& b) {
    return checked(kParts, [a, b](EeContext& c) {
      put_rec(kRecA, a);
      put_rec(kRecB, b);
      c.gpr[a0].lo = kRecA;
      c.gpr[a1].lo = kRecB;
    });
  }
};

// ---- entries -------------------------------------------------------------------------

constexpr u32 kMine[] = {0x40D8D8, 0x40D914, 0x40D924, 0x40D9F0, 0x40DA00, 0x40DA10, 0x40DA20, 0x40DA98, 0x40DAF0,
                         0x40DB54, 0x40DB80, 0x40DBA0, 0x40DBB0, 0x40DC80, 0x40DCD8, 0x40DCE8, 0x40DD30, 0x40DDA0,
                         0x40DDCC, 0x40DE00, 0x40DE20, 0x40DE30, 0x40DE3C, 0x40DE50, 0x40DED0, 0x40DEFC, 0x40DF08,
                         0x40DF20, 0x40DF38, 0x40DFA0, 0x40DFB8, 0x40DFD0, 0x40E040, 0x40E058, 0x40E06C, 0x40E0A8,
                         0x40E0C0, 0x40E0F0};

// Checks the list in both directions: each address in kMine must be a stated entry, and the count
// over the routines' address ranges must equal the list's size, so an entry added to the unit
// without being added here fails. The gap from 0x40E078 to 0x40E0A8 belongs to none of these
// routines and is left out.
TEST_F(SoftDoubleMul, EveryEntryOfTheFamilyIsAStatedEntry) {
  expect_stated<U>(kMine);
  // Entry numbers start at one, hence the minus 1 when indexing the table.
  for (u32 a : {0x40DA98u, 0x40DAF0u, 0x40DC80u, 0x40DED0u})
    EXPECT_EQ(U::entries[kit::entry_number<0x40C000>(a) - 1].kind, kit::Kind::loop_head) << std::hex << a;
  // No other entry lies inside these routines.
  u32 inside = 0;
  for (const kit::Entry& e : U::entries)
    inside += (e.addr >= 0x40D8D8 && e.addr < 0x40E078) || (e.addr >= 0x40E0A8 && e.addr < 0x40E100);
  EXPECT_EQ(inside, std::size(kMine));
}

TEST_F(SoftDoubleMul, TheEntrySweepEntersEveryEntryAtItsLabel) {
  // Since entry numbers start at one, the leading 0 names none of the entries.
  std::vector<u32> mine = {0};
  for (u32 a : kMine) mine.push_back(kit::entry_number<0x40C000>(a));
  harness::Setup s = setup([](EeContext& c) {
    put_rec(kRecA, {3, 0, 2, kBit60});
    put_rec(kRecB, {3, 1, 0, kBit60 | 0x100});
    // Entered mid-routine, every frame's ra slot returns to the harness, and
    // the records in the frames are numbers.
    for (u32 off : {32u, 48u, 96u, 240u}) wr64(kSp + off, 0x1000);
    put_rec(kSp, {3, 0, 1, kBit60});
    put_rec(kSp + 32, {3, 0, 0, kBit60});
    put_rec(kSp + 64, {3, 0, 0, kBit60});
    c.gpr[a0].lo = kRecA, c.gpr[a1].lo = kRecB;
    c.gpr[s7].lo = kSp + 64, c.gpr[s0].lo = kSp + 32;
    c.gpr[s4].lo = kBit61, c.gpr[s5].lo = kBit60, c.gpr[s6].lo = kSign, c.gpr[s2].lo = kBit60;
    c.gpr[s1].lo = 0x10000000, c.gpr[s3].lo = 0x10000000;  // the fractions' high halves
    c.gpr[a1].lo = kBit60, c.gpr[a3].lo = 1, c.gpr[t0].lo = 1;
  });
  // Execution starts in the middle of routines with made-up registers, so the dispatch limit is
  // kept small to stop a run that wanders.
  s.max_dispatches = 5000;
  s.frame = 256;  // guest_dmul's, the larger frame
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

// ---- guest_dmul ------------------------------------------------------------------------

TEST_F(SoftDoubleMul, MultiplyAgreesWithTheHostOnTheTable) {
  const struct {
    const char* what;
    u64 x, y;
  } cases[] = {
      {"1 x 1", kOne, kOne},
      {"1 x -1", kOne, kOne | kSign},
      {"3 x 1/3", bits(3.0), 0x3FD5555555555555},
      {"1.5 x 1.5", bits(1.5), bits(1.5)},
      {"all fraction bits squared", 0x3FFFFFFFFFFFFFFF, 0x3FFFFFFFFFFFFFFF},
      {"a tie to even in the pack", 0x3FF0000000000001, 0x3FE0000000000001},
      {"largest x 1", kMax, kOne},
      {"largest x 0.5", kMax, bits(0.5)},
      {"smallest normal x 1", kMinNormal, kOne},
      {"smallest normal x 2", kMinNormal, bits(2.0)},
      {"largest x 2 overflows", kMax, bits(2.0)},
      {"huge x huge overflows", bits(1e200), bits(-1e200)},
      {"zero x number", 0, bits(-7.0)},
      {"number x minus zero", bits(5.0), kSign},
      {"infinity x number", kInf, bits(-2.0)},
      {"number x -infinity", bits(3.0), kInf | kSign},
      {"infinity x infinity", kInf | kSign, kInf | kSign},
  };
  // Each pair is compared with the host in both operand orders, and the model is held to the same
  // answer. That matters because later tests use the model where the host can't serve as the
  // reference. One order runs in the three modes and the swapped one in a single mode, to save
  // time.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u64 want = bits(dbl(k.x) * dbl(k.y));
    EXPECT_EQ(hex64(mul(k.x, k.y, true)), hex64(want));
    EXPECT_EQ(hex64(mul(k.y, k.x)), hex64(want)) << "commuted";
    EXPECT_EQ(hex64(m_mul(k.x, k.y)), hex64(want)) << "the model agrees";
  }
}

// Compares random normal operands with both the host and the model. Results that are not normal on
// the host are skipped, because the host rounds subnormals while the pack truncates them.
TEST_F(SoftDoubleMul, MultiplyMatchesTheHostOnASeededSweep) {
  std::mt19937_64 rng(0xD0B1E5EED);
  std::vector<std::string> host_differs;
  int compared = 0;
  for (int i = 0; i < 30000; ++i) {
    // Biased exponents run from 1 to 2046, which leaves out subnormals, infinities and NaNs.
    const u64 ex = 1 + rng() % 2046, ey = 1 + rng() % 2046;
    u64 fx = rng() & 0xFFFFFFFFFFFFF, fy = rng() & 0xFFFFFFFFFFFFF;
    // Clearing 40 bits leaves y 12 fraction bits, and clearing 36 leaves x 16. When both are short
    // the product has at most 30 significant bits and is exact. When only y is short it has up to
    // 66, so little is cut off and exact halves turn up far more often than with full fractions.
    if (i % 4 == 0) fy &= ~u64{0xFFFFFFFFFF};  // short fractions: exact products and ties
    if (i % 8 == 0) fx &= ~u64{0xFFFFFFFFF};
    const u64 x = (rng() & kSign) | (ex << 52) | fx, y = (rng() & kSign) | (ey << 52) | fy;
    const double r = dbl(x) * dbl(y);
    if (std::fpclassify(r) != FP_NORMAL) continue;
    ++compared;
    const u64 got = mul(x, y, i % 997 == 0);
    EXPECT_EQ(hex64(got), hex64(m_mul(x, y))) << hex64(x) << " * " << hex64(y);
    // Differences from the host are collected and printed together at the end, so one run shows
    // the whole pattern instead of a long list of separate failures.
    if (got != bits(r)) host_differs.push_back(hex64(x) + " * " + hex64(y) + " = " + hex64(got) + ", host " + hex64(bits(r)));
  }
  // Guards against a sweep that passes because nearly every pair was skipped.
  EXPECT_GT(compared, 10000);
  for (const std::string& s : host_differs) std::printf("differs from the host: %s\n", s.c_str());
  EXPECT_TRUE(host_differs.empty()) << host_differs.size() << " results differ from the host";
}

TEST_F(SoftDoubleMul, MultiplyPreRoundsOnlyAnExactHalfAndThePackRoundsAgain) {
  // Exact products of short fractions whose guard bits, after the left
  // shifts, are exactly one half: the pre-rounding adds 0x80 when the last
  // bit is odd or low holds bits, and the pack then rounds the result again.
  // Leaving out the pre-rounding changes some of these results.
  std::mt19937_64 rng(77);
  int ties = 0, pre_rounded = 0, pre_round_matters = 0;
  for (int i = 0; i < 40000 && ties < 300; ++i) {
    // Both operands lie in [1, 2), so the exponents stay small and the pack's range checks play no
    // part. x has 20 fraction bits and y has 52, which makes a product of up to 74 bits: bits
    // remain below the guard byte, and roughly one pair in 256 has a guard byte of 0x80.
    const u64 x = (u64{0x3FF} << 52) | ((rng() & 0xFFFFF) << 32), y = (u64{0x3FF} << 52) | (rng() & 0xFFFFFFFFFFFFF);
    const Rec a = m_unpack(x), b = m_unpack(y);
    int n = 0;
    const Rec p = m_mul_numbers(a, b, &n);
    const unsigned __int128 full = static_cast<unsigned __int128>(a.frac) * b.frac;
    // Recomputes high as it was before the pre-rounding, since p.frac no longer shows the tie. The
    // product is below 2^122 and n is at most 4, so the shift loses nothing from the 128 bits.
    const u64 high0 = static_cast<u64>((full << n) >> 64);
    if ((high0 & 0xFF) != 0x80) continue;
    ++ties;
    pre_rounded += p.frac != high0;
    const u64 got = mul(x, y, ties % 50 == 0);
    EXPECT_EQ(hex64(got), hex64(m_pack(p))) << hex64(x) << " * " << hex64(y);
    EXPECT_EQ(hex64(got), hex64(bits(dbl(x) * dbl(y)))) << "the two roundings give IEEE's";
    // Packs the fraction without the pre-rounding to see whether the answer changes. It does when
    // the last bit is even and low holds bits. With an odd last bit the pack's own tie rule rounds
    // up as well, so those cases agree.
    pre_round_matters += got != m_pack({3, 0, p.exp, high0});
  }
  // These counts keep the test from passing without having met a tie, a pre-rounded product and a
  // case where the pre-rounding decides the result.
  EXPECT_GT(ties, 50);
  EXPECT_GT(pre_rounded, 0);
  EXPECT_GT(pre_round_matters, 0);
}

// Each row fixes one step in the order of the class tests. A NaN operand returns its own payload
// with the quiet bit set and the combined sign, so signalling payload 5 times 1 gives
// 0x7FF8000000000005. Subnormal operands behave as zeros, which turns infinity x subnormal into
// the NaN record.
TEST_F(SoftDoubleMul, MultiplySpecialClassesFirstMatchWins) {
  const u64 kQ = 0x7FF8000000000123, kS = 0x7FF0000000000005, kRecNaN = 0x7FF8000000000000 | kRecordNanFraction;
  const struct {
    const char* what;
    u64 x, y, want;
  } cases[] = {
      {"NaN x number: sign sa != sb", kQ, bits(-2.0), kQ | kSign},
      {"NaN x number, same signs", kQ | kSign, bits(-2.0), kQ},
      {"signalling NaN made quiet", kS, kOne, 0x7FF8000000000005},
      {"number x NaN", bits(-1.0), kS, 0xFFF8000000000005},
      {"NaN x NaN: the first", kQ, kS | kSign, kQ | kSign},
      {"NaN x infinity", kInf, kQ, kQ},
      {"infinity x 0: the NaN record", kInf, 0, kRecNaN},
      {"0 x -infinity: the NaN record", kSign, kInf | kSign, kRecNaN},
      {"infinity x subnormal is infinity x 0", kInf, 1, kRecNaN},
      {"subnormal x subnormal: a signed zero", 1, 0x800FFFFFFFFFFFFF, kSign},
      {"subnormal x number", 0x0000000000000010, bits(1e300), 0},
      {"number x subnormal", bits(-3.0), 0x0008000000000000, kSign},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(hex64(mul(k.x, k.y, true)), hex64(k.want));
    EXPECT_EQ(hex64(m_mul(k.x, k.y)), hex64(k.want)) << "the model agrees";
  }
}

// Adds up the expected cycles from separate parts: the routine's own path, two unpacks and one
// pack. Infinity x number, for instance, is 42 + 11 + 16 + 21 + 34 = 124.
TEST_F(SoftDoubleMul, MultiplyChargesItsStatedPathCosts) {
  const u64 kQ = 0x7FF8000000000000, num = bits(3.0);
  // Special classes: the stated cost to the pack, 11 after it, and the callees.
  const struct {
    const char* what;
    u64 x, y, before_pack;
  } cases[] = {
      {"a NaN", kQ, num, 32},        {"b NaN", num, kQ, 35},
      {"infinity x 0", kInf, 0, 38}, {"0 x infinity", 0, kInf, 39},
      {"infinity x number", kInf, num, 42}, {"number x infinity", num, kInf, 42},
      {"0 x number", 0, num, 43},    {"number x 0", num, 0, 45},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u64 result = mul(k.x, k.y);
    // The class handed to the pack is read back from the result. That works here because these
    // cases end as a NaN, an infinity or a zero, and each unpacks to a class with one fixed pack
    // cost.
    const Rec packed = m_unpack(result);
    Rec r = packed;
    if (packed.cls < 2) r = {1, 0, 0, 0};
    const u64 want = k.before_pack + 11 + unpack_cost(k.x) + unpack_cost(k.y) + pack_cost(r);
    EXPECT_EQ(op(kDmul, k.x, k.y, true).cycles, want);
  }
  // Two numbers: 83, 5 (no right shift), 6 + 8 a left shift + 2, the
  // rounding block 8 (13 on a tie), 11; four products of 24.
  auto number_cost = [](u64 x, u64 y) {
    int shifts = 0;
    const Rec p = m_mul_numbers(m_unpack(x), m_unpack(y), &shifts);
    const unsigned __int128 full = static_cast<unsigned __int128>(m_unpack(x).frac) * m_unpack(y).frac;
    // The tie must be judged on the fraction before the pre-rounding. p.frac has the guard byte
    // cleared in the cases that were rounded up and would be charged as no tie.
    const u64 high0 = static_cast<u64>((full << shifts) >> 64);
    const u64 round = (high0 & 0xFF) == 0x80 ? 13 : 8;
    // For 1 x 1 this is 83 + 5 + 6 + 32 + 2 + 8 + 11 + 42 + 96 and a pack of 53, which makes the
    // 338 checked below.
    return 83 + 5 + 6 + 8 * static_cast<u64>(shifts) + 2 + round + 11 + 21 + 21 + 4 * 24 + pack_cost(p);
  };
  EXPECT_EQ(op(kDmul, kOne, kOne, true).cycles, 338u) << "1 x 1: four left shifts";
  for (u64 y : std::vector<u64>{kOne, bits(1.5), bits(-1.9999), 0x3FFFFFFFFFFFFFFF, kMinNormal}) {
    EXPECT_EQ(op(kDmul, kOne, y).cycles, number_cost(kOne, y)) << hex64(y);
    EXPECT_EQ(op(kDmul, bits(1.75), y).cycles, number_cost(bits(1.75), y)) << hex64(y);
  }
}

// Checks the state left behind besides the result: the caller's saved registers, sp, ra, the
// multiplier's HI and LO, and the contents of the dead frame. y is negative, so the product record
// must show sign 1.
TEST_F(SoftDoubleMul, MultiplyLeavesTheLastProductsRegistersAndTheCallersOwn) {
  const u64 x = 0x3FF123456789ABCD, y = 0xC00FEDCBA9876543;
  const harness::Outcome o = checked(kDmul, [&](EeContext& c) {
    c.gpr[a0].lo = x, c.gpr[a1].lo = y;
    // Each register gets its own repeated byte, so a register restored from the wrong slot shows
    // up as well as one not restored.
    for (u32 r = s0; r <= s7; ++r) c.gpr[r].lo = 0x0101010101010101 * r;
    c.gpr[30].lo = 0xFEFEFEFEFEFEFEFE;
  });
  EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(bits(dbl(x) * dbl(y))));
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x0101010101010101 * r) << "s" << r - s0;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  // The last product is bh x ah: HI:LO are its words, sign-extended; the
  // pipeline-1 pair holds ah's (zero) high word times bh.
  const u64 fa = m_unpack(x).frac, fb = m_unpack(y).frac;
  const u64 hh = (fb >> 32) * (fa >> 32);
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<i32>(static_cast<u32>(hh))));
  EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<i32>(static_cast<u32>(hh >> 32))));
  EXPECT_EQ(o.ctx.lo.hi, 0u);
  EXPECT_EQ(o.ctx.hi.hi, 0u);
  // The frame: operands, saved registers and the product record.
  const u32 f = kSp - 256;
  EXPECT_EQ(rd64(f + 96), x);
  EXPECT_EQ(rd64(f + 104), y);
  EXPECT_EQ(rd64(f + 112), 0x0101010101010101u * s0);
  EXPECT_EQ(rd64(f + 224), 0x0101010101010101u * s7);
  EXPECT_EQ(rd64(f + 240), 0x1000u);
  EXPECT_EQ(rd32(f + 64), 3u);
  EXPECT_EQ(rd32(f + 68), 1u);
}

// ---- guest_ddiv ------------------------------------------------------------------------

TEST_F(SoftDoubleMul, DivideAgreesWithTheHostOnTheTable) {
  const struct {
    const char* what;
    u64 x, y;
  } cases[] = {
      {"1 / 3", kOne, bits(3.0)},
      {"1 / 1", kOne, kOne},
      {"-1 / 2", kOne | kSign, bits(2.0)},
      {"2 / 3", bits(2.0), bits(3.0)},
      {"7 / 7", bits(7.0), bits(7.0)},
      {"numerator below the denominator", bits(1.25), bits(1.5)},
      {"largest / 0.5 overflows", kMax, bits(0.5)},
      {"largest / largest", kMax, kMax},
      {"smallest normal / 1", kMinNormal, kOne},
      {"1 / largest: subnormal by truncation", kOne, kMax},
      {"1 / 0.1", kOne, bits(0.1)},
      {"x / infinity", bits(-5.0), kInf},
      {"infinity / x", kInf, bits(-5.0)},
      {"0 / x", 0, bits(-5.0)},
      {"x / 0", bits(-5.0), 0},
      {"x / -0", bits(5.0), kSign},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u64 want = bits(dbl(k.x) / dbl(k.y));
    const u64 got = div(k.x, k.y, true);
    // The host rounds a subnormal quotient to nearest and the pack truncates it, so for these the
    // model is the reference. Every other row must match the host.
    if (std::fpclassify(dbl(want)) == FP_SUBNORMAL) {
      EXPECT_EQ(hex64(got), hex64(m_div(k.x, k.y))) << "subnormal results are truncated";
    } else {
      EXPECT_EQ(hex64(got), hex64(want));
    }
    EXPECT_EQ(hex64(m_div(k.x, k.y)), hex64(got)) << "the model agrees";
  }
  EXPECT_EQ(div(kOne, bits(3.0)), 0x3FD5555555555555u);
}

// The division counterpart of the multiply sweep, with the same rule for skipping results the host
// doesn't give as normal numbers.
TEST_F(SoftDoubleMul, DivideMatchesTheHostOnASeededSweep) {
  std::mt19937_64 rng(0xD1D1DE);
  std::vector<std::string> host_differs;
  int compared = 0;
  for (int i = 0; i < 8000; ++i) {
    const u64 ex = 1 + rng() % 2046, ey = 1 + rng() % 2046;
    u64 fx = rng() & 0xFFFFFFFFFFFFF, fy = rng() & 0xFFFFFFFFFFFFF;
    if (i % 4 == 0) fy &= ~u64{0xFFFFFFFFFF};
    // Equal fractions give a quotient that is an exact power of two and test the boundary n == d,
    // where the numerator must not be doubled.
    if (i % 5 == 0) fx = fy;
    const u64 x = (rng() & kSign) | (ex << 52) | fx, y = (rng() & kSign) | (ey << 52) | fy;
    const double r = dbl(x) / dbl(y);
    if (std::fpclassify(r) != FP_NORMAL) continue;
    ++compared;
    const u64 got = div(x, y, i % 997 == 0);
    EXPECT_EQ(hex64(got), hex64(m_div(x, y))) << hex64(x) << " / " << hex64(y);
    if (got != bits(r)) host_differs.push_back(hex64(x) + " / " + hex64(y) + " = " + hex64(got) + ", host " + hex64(bits(r)));
  }
  EXPECT_GT(compared, 3000);
  for (const std::string& s : host_differs) std::printf("differs from the host: %s\n", s.c_str());
  EXPECT_TRUE(host_differs.empty()) << host_differs.size() << " results differ from the host";
}

// The NaN rows differ from the multiply's: a NaN operand keeps its own sign whatever the other
// operand's sign is. 0 / 0 and infinity / infinity give the positive NaN record, while infinity /
// 0 is an infinity with the combined sign, since the infinity test comes before the divisor is
// looked at as a zero.
TEST_F(SoftDoubleMul, DivideSpecialClassesKeepANaNsOwnSign) {
  const u64 kQ = 0xFFF8000000000123, kS = 0x7FF0000000000005, kRecNaN = 0x7FF8000000000000 | kRecordNanFraction;
  const struct {
    const char* what;
    u64 x, y, want;
  } cases[] = {
      {"NaN / x keeps its sign", kQ, bits(2.0), kQ},
      {"NaN / negative keeps its sign", kQ & ~kSign, bits(-2.0), kQ & ~kSign},
      {"x / NaN, made quiet", bits(-2.0), kS, 0x7FF8000000000005},
      {"0 / 0", 0, kSign, kRecNaN},
      {"subnormal / subnormal is 0 / 0", 1, 2, kRecNaN},
      {"infinity / infinity", kInf, kInf | kSign, kRecNaN},
      {"infinity / 0", kInf | kSign, 0, kInf | kSign},
      {"0 / infinity", 0, kInf | kSign, kSign},
      {"x / 0: sign sa ^ sb", bits(-1.0), kSign, kInf},
      {"x / subnormal is x / 0", bits(1.0), 0x800FFFFFFFFFFFFF, kInf | kSign},
      {"subnormal / x", 0x000FFFFFFFFFFFFF, bits(-3.0), kSign},
      {"x / -infinity", bits(1e300), kInf | kSign, kSign},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(hex64(div(k.x, k.y, true)), hex64(k.want));
    EXPECT_EQ(hex64(m_div(k.x, k.y)), hex64(k.want)) << "the model agrees";
  }
}

// Builds the divide's cycles from its parts, as the multiply's cost test does. 0 / 0 comes to 36 +
// 4 + 13 + 13 + 34 = 100.
TEST_F(SoftDoubleMul, DivideChargesItsStatedPathCosts) {
  const u64 kQ = 0x7FF8000000000000, num = bits(3.0);
  const struct {
    const char* what;
    u64 x, y, before_pack;
  } cases[] = {
      {"a NaN", kQ, num, 20},           {"b NaN", num, kQ, 22},
      {"infinity / infinity", kInf, kInf, 33}, {"infinity / number", kInf, num, 30},
      {"0 / 0", 0, 0, 36},              {"0 / number", 0, num, 33},
      {"0 / infinity", 0, kInf, 33},    {"number / infinity", num, kInf, 37},
      {"number / 0", num, 0, 39},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Rec r = m_unpack(div(k.x, k.y));
    const Rec for_pack = r.cls < 2 ? Rec{1, 0, 0, 0} : (r.cls == 3 && r.frac == 0 ? Rec{3, 0, 0, 0} : r);
    // Number / infinity reaches the pack as a number with an empty fraction and not as class 2.
    // Both are charged 37.
    const u64 pack = k.x == num && k.y == kInf ? 37 : pack_cost(for_pack);
    EXPECT_EQ(op(kDdiv, k.x, k.y, true).cycles, k.before_pack + 4 + unpack_cost(k.x) + unpack_cost(k.y) + pack);
  }
  // Two numbers: 44 (48 with the numerator doubled), 61 rounds of 8 or 5 with
  // the first one less, 9 (14 on a tie) for the rounding and the call, 4.
  auto number_cost = [](u64 x, u64 y) {
    bool shifted = false;
    int set = 0;
    const Rec q = m_div_numbers(m_unpack(x), m_unpack(y), &shifted, &set);
    // Repeats the division without the pre-rounding, because q has already lost the guard byte of
    // the quotients that were rounded up. The exponent is left out as only the tie matters here.
    u64 n = m_unpack(x).frac, d = m_unpack(y).frac, qq = 0;
    if (n < d) n <<= 1;
    for (u64 bit = kBit60; bit; bit >>= 1) {
      if (n >= d) qq |= bit, n -= d;
      n <<= 1;
    }
    const u64 round = (qq & 0xFF) == 0x80 ? 14 : 9;
    // A round that sets a quotient bit costs 8 and one that doesn't costs 5. 1 / 1 sets just the
    // top bit: 44 + 8 + 300 - 1 + 9 + 4 + 42 and a pack of 53 give 459.
    return (shifted ? 48 : 44) + 8 * static_cast<u64>(set) + 5 * static_cast<u64>(61 - set) - 1 + round + 4 + 21 + 21 +
           pack_cost(q);
  };
  for (const auto& [x, y] : std::vector<std::pair<u64, u64>>{
           {kOne, bits(3.0)}, {bits(3.0), kOne}, {kOne, kOne}, {bits(1.25), bits(1.5)}, {kMax, bits(1.000001)}}) {
    EXPECT_EQ(op(kDdiv, x, y, true).cycles, number_cost(x, y)) << hex64(x) << " / " << hex64(y);
  }
  // Ties: quotients whose guard bits are exactly one half.
  std::mt19937_64 rng(5);
  int ties = 0, pre_round_matters = 0;
  for (int i = 0; i < 40000 && ties < 30; ++i) {
    // Both operands lie in [1, 2) and the divisor has 8 fraction bits. The loop searches for
    // quotients whose guard byte is 0x80 before rounding and stops after 30 of them.
    const u64 x = (u64{0x3FF} << 52) | (rng() & 0xFFFFFFFFFFFFF), y = (u64{0x3FF} << 52) | ((rng() & 0xFF) << 44);
    u64 n = m_unpack(x).frac, d = m_unpack(y).frac, qq = 0;
    if (n < d) n <<= 1;
    for (u64 bit = kBit60; bit; bit >>= 1) {
      if (n >= d) qq |= bit, n -= d;
      n <<= 1;
    }
    if ((qq & 0xFF) != 0x80) continue;
    ++ties;
    const harness::Outcome o = op(kDdiv, x, y, ties % 10 == 0);
    EXPECT_EQ(o.cycles, number_cost(x, y)) << hex64(x) << " / " << hex64(y);
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(bits(dbl(x) / dbl(y))));
    const Rec q = m_div_numbers(m_unpack(x), m_unpack(y));
    // Counts ties where packing the unrounded quotient gives a different double. These have an
    // even last bit and a nonzero remainder, so the pack alone would round down a value that lies
    // above the half.
    pre_round_matters += o.ctx.gpr[v0].lo != m_pack({3, 0, q.exp, qq});
  }
  EXPECT_GT(ties, 5);
  EXPECT_GT(pre_round_matters, 0) << "the pack alone would round some ties the other way";
}

// ---- guest_dcmp_parts and guest_dcmp -----------------------------------------------------

TEST_F(SoftDoubleMul, CompareCoreFollowsTheClassTableWithItsCosts) {
  // The two zeros carry different leftover exponents and fractions, so a core that compared those
  // fields would not find them equal. onep and monep differ from one and mone by 0x100, a single
  // unit in the double's last place.
  const Rec qnan{1, 0, 0, 1}, snan{0, 1, 0, 1}, pinf{4, 0, 0, 0}, ninf{4, 1, 0, 0}, pz{2, 0, 5, 5}, nz{2, 1, 6, 6};
  const Rec one{3, 0, 0, kBit60}, mone{3, 1, 0, kBit60}, two{3, 0, 1, kBit60}, mtwo{3, 1, 1, kBit60};
  const Rec onep{3, 0, 0, kBit60 | 0x100}, monep{3, 1, 0, kBit60 | 0x100};
  // The number at the start of each name is the rule that decides the row, and the cycles tell
  // which rule was taken where results coincide. For two infinities the answer is b's sign word
  // minus a's, which is why signs 0 and 3 give 3. For two numbers the sign turns the exponent or
  // fraction order around: -2 has the larger exponent than -1 and compares as -1.
  const struct {
    const char* what;
    Rec a, b;
    i64 want;
    u64 cycles;
  } cases[] = {
      {"1: a NaN", qnan, one, 1, 6},
      {"1: a signalling NaN", snan, pinf, 1, 6},
      {"2: b NaN", one, snan, 1, 10},
      {"3: +inf, +inf", pinf, pinf, 0, 16},
      {"3: -inf, +inf", ninf, pinf, -1, 16},
      {"3: +inf, -inf", pinf, ninf, 1, 16},
      {"3: signs as words", {4, 0, 0, 0}, {4, 3, 0, 0}, 3, 16},
      {"4: +inf, number", pinf, mone, 1, 16},
      {"4: -inf, zero", ninf, pz, -1, 16},
      {"5: number, +inf", mone, pinf, -1, 17},
      {"5: zero, -inf", nz, ninf, 1, 17},
      {"6: +0, -0", pz, nz, 0, 18},
      {"7: zero, positive", nz, one, -1, 20},
      {"7: zero, negative", pz, mone, 1, 20},
      {"8: positive, zero", one, nz, 1, 20},
      {"8: negative, zero", mone, pz, -1, 20},
      {"9: positive, negative", one, mtwo, 1, 24},
      {"9: negative, positive", mone, two, -1, 24},
      {"10: larger exponent, positive", two, one, 1, 27},
      {"10: larger exponent, negative", mtwo, mone, -1, 27},
      {"11: smaller exponent, positive", one, two, -1, 31},
      {"11: smaller exponent, negative", mone, mtwo, 1, 31},
      {"12: larger fraction, positive", onep, one, 1, 34},
      {"12: larger fraction, negative", monep, mone, -1, 34},
      {"13: smaller fraction, positive", one, onep, -1, 37},
      {"13: smaller fraction, negative", mone, monep, 1, 37},
      {"14: equal", onep, onep, 0, 36},
      {"14: equal negatives", mtwo, mtwo, 0, 36},
      {"exponents far apart", {3, 0, static_cast<i32>(0x80000000), kBit60}, {3, 0, 0x7FFFFFFF, kBit60}, -1, 31},
      {"fractions compared unsigned", {3, 0, 0, kSign}, {3, 0, 0, 1}, 1, 34},
      // Class words compared unsigned: one with the top bit set is a number.
      {"10: a's class word 0xFFFFFFFF", {0xFFFFFFFF, 0, 1, kBit60}, one, 1, 27},
      {"11: b's class word 0x80000003", one, {0x80000003, 0, 1, kBit60}, -1, 31},
  };
  // The last rows guard the kind of comparison used. Exponents 0x80000000 and 0x7FFFFFFF would
  // come out in the wrong order if they were subtracted in 32 bits. Class word 0xFFFFFFFF read as
  // signed would look like a NaN, and since a NaN also answers 1, only the 27 cycles instead of 6
  // show the difference.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = parts(k.a, k.b);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.want);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.stores.empty()) << "the core only reads the records";
  }
}

TEST_F(SoftDoubleMul, CompareCoreLeavesThroughItsBackwardBranches) {
  // Rows 8, 10, 12 and 13 branch back to their return blocks; with every
  // budget check leaving, each resumes at that block's entry.
  const Rec one{3, 0, 0, kBit60}, two{3, 0, 1, kBit60}, onep{3, 0, 0, kBit60 | 0x100}, z{2, 0, 0, 0};
  const struct {
    Rec a, b;
    u32 resume;
  } cases[] = {{one, z, 0x40DD30}, {two, one, 0x40DDA0}, {onep, one, 0x40DDA0}, {one, onep, 0x40DDCC}};
  for (const auto& k : cases) {
    const harness::Outcome o = harness::run(kParts, harness::Mode::forced_leave, setup([&](EeContext& c) {
                                              put_rec(kRecA, k.a);
                                              put_rec(kRecB, k.b);
                                              c.gpr[a0].lo = kRecA;
                                              c.gpr[a1].lo = kRecB;
                                            }));
    EXPECT_TRUE(o.finished);
    // Two or more dispatches mean the routine was left and entered again at least once before it
    // finished.
    EXPECT_GE(o.dispatches, 2u) << std::hex << k.resume;
  }
}

// The values include both zeros, subnormals and infinities, and each is compared with each, itself
// included. Subnormals are replaced by zero on the host side because the unpack reads them so;
// they therefore equal each other and both zeros.
TEST_F(SoftDoubleMul, CompareOrdersLikeTheHostWithItsDepartures) {
  const u64 kQ = 0x7FF8000000000000;
  std::vector<u64> values = {0, kSign, 1, 0x800FFFFFFFFFFFFF, kMinNormal, kMinNormal | kSign, kOne, kOne + 1,
                             kOne | kSign, bits(2.0), bits(-2.0), bits(-1.5), kMax, kMax | kSign, kInf, kInf | kSign,
                             bits(0.1), bits(1e-300), bits(-1e300)};
  for (u64 x : values)
    for (u64 y : values) {
      const double dx = std::fpclassify(dbl(x)) == FP_SUBNORMAL ? 0.0 : dbl(x);
      const double dy = std::fpclassify(dbl(y)) == FP_SUBNORMAL ? 0.0 : dbl(y);
      const i64 want = dx < dy ? -1 : (dx > dy ? 1 : 0);
      EXPECT_EQ(static_cast<i64>(cmp(x, y)), want) << hex64(x) << " <=> " << hex64(y);
    }
  // A NaN on either side gives 1, the same answer as greater, whatever its sign. Callers testing
  // for less or equal see false, while a test for a positive result sees true.
  for (u64 y : values) {
    EXPECT_EQ(cmp(kQ, y), 1u) << hex64(y);
    EXPECT_EQ(cmp(y, kQ | kSign), 1u) << hex64(y);
  }
  // The two operands differ in the last fraction bit alone, the smallest difference the compare
  // must see.
  EXPECT_EQ(cmp(kOne, bits(1.0000000000000002)), sx(-1));
  // The wrapper: 8 + 4 + 3 before the calls, 4 after, plus the callees.
  const harness::Outcome o = op(kDcmp, bits(-2.0), bits(-1.0), true);
  EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -1);
  EXPECT_EQ(o.cycles, 19u + 21 + 21 + 27);
  EXPECT_EQ(op(kDcmp, kQ, 0, true).cycles, 19u + 23 + 13 + 6);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// ---- guest_dneg ------------------------------------------------------------------------

TEST_F(SoftDoubleMul, NegateGoesThroughUnpackAndPack) {
  const struct {
    u64 x, want;
  } cases[] = {
      {kOne, kOne | kSign},          {bits(-2.5), bits(2.5)},   {0, kSign},
      {kSign, 0},                    {1, kSign},                 {0x800FFFFFFFFFFFFF, 0},
      {kInf, kInf | kSign},          {kMax, kMax | kSign},       {0x7FF0000000000001, 0xFFF8000000000001},
      {0xFFF8000000000000, 0x7FF8000000000000},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = op(kDneg, k.x, 0, true);
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(k.want)) << hex64(k.x);
    EXPECT_EQ(o.cycles, 14 + unpack_cost(k.x) + pack_cost(m_unpack(k.want)));
  }
}

// ---- guest_s32_to_double -----------------------------------------------------------------

TEST_F(SoftDoubleMul, SignedWordToDoubleIsExactWithItsStatedCosts) {
  // Counts the places that bring the magnitude's leading one up to bit 60, each charged 7. The
  // value 1 needs 60 shifts and costs 17 + 3 + 420 + 4 + 3 + 53 = 500 in total.
  auto shifts = [](i64 v) {
    u64 m = static_cast<u64>(v < 0 ? -v : v);
    int n = 0;
    while (m < kBit60) m <<= 1, ++n;
    return static_cast<u64>(n);
  };
  for (i64 v : {1ll, -1ll, 2ll, 3ll, -7ll, 1000000ll, 0x7FFFFFFFll, -0x7FFFFFFFll, 16777217ll, -123456789ll}) {
    const harness::Outcome o = op(kS32ToD, sx(v), 0, true);
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(bits(static_cast<double>(v)))) << v;
    const u64 before = (v < 0 ? 21 : 17) + 3 + 7 * shifts(v) + 4;
    // The pack's cost is the constant 53. A magnitude of at most 31 bits shifted up to bit 60
    // leaves the guard byte empty, so there is neither a tie nor a carry.
    EXPECT_EQ(o.cycles, before + 3 + 53) << v;
  }
  EXPECT_EQ(op(kS32ToD, 1).ctx.gpr[v0].lo, kOne);
  EXPECT_EQ(op(kS32ToD, sx(-1)).ctx.gpr[v0].lo, 0xBFF0000000000000u);
  // Zero: class 2, packed (12 + 3 + the pack's 37).
  const harness::Outcome z = op(kS32ToD, 0, 0, true);
  EXPECT_EQ(z.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(z.cycles, 12u + 3 + 37);
  // -2^31 returns its double without packing.
  const harness::Outcome m = op(kS32ToD, sx(-2147483648ll), 0, true);
  EXPECT_EQ(m.ctx.gpr[v0].lo, 0xC1E0000000000000u);
  EXPECT_EQ(m.cycles, 19u);
  EXPECT_EQ(m.ctx.gpr[sp].lo, kSp);
  // A sweep against the host's conversion.
  std::mt19937 rng(31);
  for (int i = 0; i < 3000; ++i) {
    // The arithmetic shift by 0 to 30 places spreads the values over all magnitudes and keeps
    // their sign. Without it nearly all would have close to 31 bits.
    const i32 v = static_cast<i32>(rng()) >> (rng() % 31);
    EXPECT_EQ(op(kS32ToD, sx(v)).ctx.gpr[v0].lo, bits(static_cast<double>(v))) << v;
  }
}

// ---- guest_double_to_s32 and guest_double_to_u32 -------------------------------------------

TEST_F(SoftDoubleMul, DoubleToSignedWordTruncatesAndSaturates) {
  const u64 kQ = 0x7FF8000000000000;
  const struct {
    u64 x, want, cost;
  } cases[] = {
      {bits(-1.5), sx(-1), 29},
      {bits(2147483647.9), 0x7FFFFFFF, 29},
      {bits(2147483648.0), 0x7FFFFFFF, 27},
      {bits(-2147483648.0), 0xFFFFFFFF80000000, 27},
      {bits(-2147483647.0), sx(-2147483647ll), 29},
      {bits(1e300), 0x7FFFFFFF, 27},
      {kQ, 0, 17},
      {kQ | kSign, 0, 17},
      {kInf, 0x7FFFFFFF, 23},
      {kInf | kSign, 0xFFFFFFFF80000000, 23},
      {0, 0, 15},
      {0x800FFFFFFFFFFFFF, 0, 15},
      {bits(0.999), 0, 21},
      {bits(-0.5), 0, 21},
      {kOne, 1, 29},
      {bits(-1.0), sx(-1), 29},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = op(kDToS32, k.x, 0, true);
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(k.want)) << hex64(k.x);
    EXPECT_EQ(o.cycles, k.cost + unpack_cost(k.x)) << hex64(k.x);
  }
  std::mt19937_64 rng(32);
  for (int i = 0; i < 3000; ++i) {
    // A random 53-bit integer scaled down by 0 to 79 places gives values from just under 2^53 to
    // far below 1, so both large and vanishing inputs occur.
    const double d = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80)) * (rng() & 1 ? -1 : 1);
    // A C++ cast of a double outside the target's range is undefined, so the host can't serve as a
    // reference there. Saturation is checked by the table above.
    if (!(std::fabs(d) < 2147483648.0)) continue;
    EXPECT_EQ(op(kDToS32, bits(d)).ctx.gpr[v0].lo, sx(static_cast<i32>(d))) << d;
  }
}

// The unsigned word comes back as a sign-extended 32-bit register value: 3000000000 is 0xB2D05E00
// and is returned as 0xFFFFFFFFB2D05E00. Negative inputs give 0. 2^32 saturates to the same word
// that 4294967295.5 truncates to, and only the cost, 27 against 31, tells them apart.
TEST_F(SoftDoubleMul, DoubleToUnsignedWordIsSignExtended) {
  const u64 kQ = 0x7FF8000000000000;
  const struct {
    u64 x, want, cost;
  } cases[] = {
      {bits(3000000000.0), 0xFFFFFFFFB2D05E00, 31},
      {bits(4294967296.0), sx(-1), 27},
      {bits(4294967295.5), sx(-1), 31},
      {bits(-1.0), 0, 17},
      {kSign, 0, 15},
      {kInf | kSign, 0, 17},
      {kInf, sx(-1), 23},
      {kQ, 0, 17},
      {0, 0, 15},
      {bits(0.75), 0, 24},
      {bits(2147483648.0), 0xFFFFFFFF80000000, 31},
      {bits(12.9), 12, 31},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = op(kDToU32, k.x, 0, true);
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(k.want)) << hex64(k.x);
    EXPECT_EQ(o.cycles, k.cost + unpack_cost(k.x)) << hex64(k.x);
  }
  std::mt19937_64 rng(33);
  for (int i = 0; i < 3000; ++i) {
    const double d = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80));
    if (!(d < 4294967296.0)) continue;
    // The order of casts matters: first to u32 for the truncated value, then to i32 and sx for the
    // sign-extended register form.
    EXPECT_EQ(op(kDToU32, bits(d)).ctx.gpr[v0].lo, sx(static_cast<i32>(static_cast<u32>(d)))) << d;
  }
}

// ---- guest_double_to_float -----------------------------------------------------------------

TEST_F(SoftDoubleMul, DoubleToFloatHandsTheTopBitsAndASickyBitToFmake) {
  // guest_fmake builds its record 32 bytes below the conversion's frame.
  const u32 fmake_rec = kSp - 64 - 32;
  // The fraction is 2^60 + 2^20. Shifting it right by 30 keeps 2^30 and drops the small bit, which
  // must survive as bit 0 so that the float rounding knows the value was not exact.
  const harness::Outcome o = op(kDToF, kOne + (u64{1} << 12), 0, true);  // 1 + 2^-40
  EXPECT_EQ(rd32(fmake_rec), 3u);
  EXPECT_EQ(rd32(fmake_rec + 12), (1u << 30) | 1u) << "the sticky bit";
  EXPECT_EQ(o.ctx.fpr[0], 0x3F800000u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // A NaN's fraction is not moved up by the unpack, so the quiet bit 51 lands at 51 - 30 = 21,
  // which is 0x200000. Payload bit 0 falls off and sets the sticky bit.
  const harness::Outcome n = op(kDToF, 0xFFF8000000000001, 0, true);
  EXPECT_EQ(rd32(fmake_rec), 1u);
  EXPECT_EQ(rd32(fmake_rec + 4), 1u);
  EXPECT_EQ(rd32(fmake_rec + 12), 0x200001u) << "the payload's top bits and the sticky bit";
  // 6 + 12 before the two calls and 3 after them; guest_fmake run on its own
  // with the same arguments gives the rest.
  for (u64 x : std::vector<u64>{kOne + (u64{1} << 12), bits(-3.5), 0, kInf, 0xFFF8000000000001, bits(1e-300)}) {
    const harness::Outcome d = op(kDToF, x);
    const Rec r = m_unpack(x);
    const u64 f = r.cls == 2 || r.cls == 4 ? 0 : r.frac;  // the record's fraction field as unpack leaves it
    // Rebuilds the fourth argument the conversion passes: the fraction's bits from 30 up, with bit
    // 0 set if a dropped bit was nonzero.
    const u32 frac32 = static_cast<u32>(f >> 30) | ((f & 0x3FFFFFFF) != 0 ? 1u : 0u);
    const harness::Outcome m = plain(0x40EC70, [&](EeContext& c) {
      c.gpr[a0].lo = r.cls, c.gpr[a1].lo = r.sign, c.gpr[a2].lo = static_cast<u32>(r.exp), c.gpr[a3].lo = frac32;
    });
    EXPECT_EQ(d.ctx.fpr[0], m.ctx.fpr[0]) << hex64(x);
    EXPECT_EQ(d.cycles, 21 + unpack_cost(x) + m.cycles) << hex64(x);
  }
}

TEST_F(SoftDoubleMul, DoubleToFloatMatchesTheHostForNormalResults) {
  std::mt19937_64 rng(34);
  int compared = 0;
  for (int i = 0; i < 4000; ++i) {
    // The exponents run from -126 to 126, so even a fraction that rounds up to the next power of
    // two stays a normal float.
    const u64 e = 1023 - 126 + rng() % 253;
    u64 f = rng() & 0xFFFFFFFFFFFFF;
    if (i % 3 == 0) f &= ~u64{0x1FFFFFFF};  // ties
    const u64 x = (rng() & kSign) | (e << 52) | f;
    const float r = static_cast<float>(dbl(x));
    if (std::fpclassify(r) != FP_NORMAL) continue;
    ++compared;
    const harness::Outcome o = op(kDToF, x, 0, i % 500 == 0);
    EXPECT_EQ(o.ctx.fpr[0], fbits(r)) << hex64(x);
    // a2 is left holding the float's bits, sign-extended from 32 bits, so both the register state
    // and the float result are fixed here.
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(static_cast<i32>(fbits(r))));
  }
  EXPECT_GT(compared, 3000);
  EXPECT_EQ(op(kDToF, 0).ctx.fpr[0], 0u);
  EXPECT_EQ(op(kDToF, kSign).ctx.fpr[0], 0x80000000u);
  EXPECT_EQ(op(kDToF, kInf | kSign).ctx.fpr[0], 0xFF800000u);
  EXPECT_EQ(op(kDToF, bits(1e300)).ctx.fpr[0], 0x7F800000u);
}

}  // namespace

namespace {

// ---- guest_s64_to_double and guest_double_to_u64 ---------------------------------------

constexpr u32 kS64ToD = 0x40C198, kDToU64 = 0x40C0A8, kDadd = 0x40D818, kDsub = 0x40D870;

struct Ran {
  u64 v0, cycles;
};

// Adds the 64-bit conversions to the same harness helpers. These routines work by calling the
// others, so their own cost is found by replaying each callee alone with the same operands and
// subtracting the sum.
class SixtyFourBit : public SoftDoubleMul {
 protected:
  static Ran run1(u32 start, u64 x, u64 y = 0) {
    const harness::Outcome o = op(start, x, y);
    return {o.ctx.gpr[v0].lo, o.cycles};
  }
  // The conversion's own charge: its cycles less those of each callee, run
  // on its own with the same arguments.
  static u64 s64_callees(u64 x, u64* result = nullptr) {
    const Ran hi = run1(kS32ToD, sx(static_cast<i32>(x >> 32)));
    const Ran m1 = run1(kDmul, hi.v0, 0x40F0000000000000);
    const Ran m2 = run1(kDmul, m1.v0, 0x40F0000000000000);
    const i32 w = static_cast<i32>(static_cast<u32>(x));
    Ran lo = run1(kS32ToD, sx(w));
    u64 sum = hi.cycles + m1.cycles + m2.cycles + lo.cycles;
    if (w < 0) {
      const Ran fix = run1(kDadd, lo.v0, 0x41F0000000000000);
      sum += fix.cycles;
      lo.v0 = fix.v0;
    }
    const Ran add = run1(kDadd, m2.v0, lo.v0);
    if (result) *result = add.v0;
    return sum + add.cycles;
  }
};

// Covers low words with and without the top bit set, and values that need more than 53 bits. 2^53
// + 1 is a tie and goes to the even 2^53, and 2^63 - 1 rounds up to 2^63.
TEST_F(SixtyFourBit, SignedDoublewordToDoubleRoundsOnlyInTheLastAddition) {
  const struct {
    u64 x, want;
  } cases[] = {
      {sx(-1), 0xBFF0000000000000},
      {0x00000000FFFFFFFF, bits(4294967295.0)},
      {0, 0},
      {1, kOne},
      {0x8000000000000000, 0xC3E0000000000000},
      {0x7FFFFFFFFFFFFFFF, 0x43E0000000000000},
      {0x0020000000000001, bits(9007199254740993.0)},  // 2^53 + 1: the tie goes to even
      {0x0020000000000003, bits(9007199254740996.0)},
      {0xFFFFFFFF00000000, bits(-4294967296.0)},
      {0x123456789ABCDEF0, bits(static_cast<double>(0x123456789ABCDEF0ll))},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(hex64(k.x));
    const harness::Outcome o = checked(kS64ToD, [&](EeContext& c) {
      c.gpr[a0].lo = k.x;
      c.gpr[s0].lo = 0x5151515151515151, c.gpr[s1].lo = 0x5252525252525252;
    });
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(k.want));
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(bits(static_cast<double>(static_cast<i64>(k.x)))));
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5151515151515151u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5252525252525252u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    const bool low_negative = static_cast<i32>(static_cast<u32>(k.x)) < 0;
    // The correction of a negative low word adds 5 cycles to the routine's own charge, on top of
    // the extra addition, which is counted among the callees.
    EXPECT_EQ(o.cycles - s64_callees(k.x), low_negative ? 38u : 33u);
  }
  std::mt19937_64 rng(64);
  for (int i = 0; i < 2000; ++i) {
    // Shifting right by 0 to 63 places varies the width of the value. The negation is done on the
    // unsigned type, where wrapping is defined.
    const u64 x = rng() >> (rng() % 64);
    const u64 y = i & 1 ? 0 - x : x;
    EXPECT_EQ(run1(kS64ToD, y).v0, bits(static_cast<double>(static_cast<i64>(y)))) << hex64(y);
  }
}

// Negative inputs give 0, and 1e19 and 2^63 test results with the top bit set, which a signed
// 64-bit conversion couldn't hold. 18446744073709549568 is 2^64 - 2048, the largest double below
// 2^64.
TEST_F(SixtyFourBit, DoubleToUnsignedDoublewordTruncates) {
  const struct {
    u64 x, want;
  } cases[] = {
      {bits(1e19), 0x8AC7230489E80000},
      {bits(0.5), 0},
      {bits(-0.5), 0},
      {bits(-1e19), 0},
      {0, 0},
      {kSign, 0},
      {kOne, 1},
      {bits(4294967296.0), 0x100000000},
      {bits(4294967295.75), 0xFFFFFFFF},
      {bits(9223372036854775808.0), 0x8000000000000000},
      {bits(18446744073709549568.0), 0xFFFFFFFFFFFFF800},
      {bits(123456789012345.678), 123456789012345},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(hex64(k.x));
    const harness::Outcome o = checked(kDToU64, [&](EeContext& c) {
      c.gpr[a0].lo = k.x;
      for (u32 r = s0; r <= s2; ++r) c.gpr[r].lo = 0x0303030303030303 * r;
    });
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(k.want));
    for (u32 r = s0; r <= s2; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x0303030303030303 * r);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  std::mt19937_64 rng(65);
  for (int i = 0; i < 1500; ++i) {
    const double d = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 75) - 53);
    // Scaling by -53 to 21 places reaches beyond 2^64, where the host's cast is undefined, so
    // those values are skipped.
    if (!(d < 18446744073709551616.0)) continue;
    EXPECT_EQ(hex64(run1(kDToU64, bits(d)).v0), hex64(static_cast<u64>(d))) << d;
  }
}

TEST_F(SixtyFourBit, DoubleToUnsignedDoublewordChargesItsPlacedBlocks) {
  // The own charge: the callees are replayed one by one with the values the
  // routine hands them.
  auto own = [](u64 x) {
    // Follows the routine's path: a negative x ends after the first compare. Otherwise x is scaled
    // by 2^-32 and truncated to the high word, that word is turned back into a double and
    // subtracted, and the remainder gives the low word.
    const harness::Outcome o = op(kDToU64, x);
    u64 callees = run1(kDcmp, x, 0).cycles;
    if (static_cast<i64>(run1(kDcmp, x, 0).v0) < 0) return o.cycles - callees;
    const Ran scaled = run1(kDmul, x, 0x3DF0000000000000);
    const Ran h = run1(kDToU32, scaled.v0);
    callees += scaled.cycles + h.cycles;
    // The shift also discards the sign extension that the 32-bit conversion leaves in the upper
    // half.
    const u64 hi = h.v0 << 32;
    u64 t = 0;
    // A high part with its top bit set would be negative to the signed conversion. It is halved,
    // converted and added to itself; the low 32 bits are zero, so the halving loses nothing.
    if (hi >> 63) {
      u64 half = 0;
      callees += s64_callees(hi >> 1, &half);
      const Ran twice = run1(kDadd, half, half);
      callees += twice.cycles;
      t = twice.v0;
    } else {
      callees += s64_callees(hi, &t);
    }
    // s64_callees counts the callees of the signed conversion; add its own 33 or 38.
    const u64 s_in = hi >> 63 ? hi >> 1 : hi;
    // Halving an odd high word moves a one into bit 31 of the low half, and the signed conversion
    // then takes its longer path. The check must therefore use the halved value and not hi.
    callees += static_cast<i32>(static_cast<u32>(s_in)) < 0 ? 38 : 33;
    const Ran r = run1(kDsub, x, t);
    const Ran sign = run1(kDcmp, r.v0, 0);
    callees += r.cycles + sign.cycles;
    if (static_cast<i64>(sign.v0) < 0) {
      const Ran neg = run1(kDsub, 0, r.v0);
      callees += neg.cycles + run1(kDToU32, neg.v0).cycles;
    } else {
      callees += run1(kDToU32, r.v0).cycles;
    }
    return o.cycles - callees;
  };
  EXPECT_EQ(own(bits(-3.0)), 16u);
  // The two cycles above the 45 of the ordinary path belong to the halving branch. The calls it
  // makes are already taken out.
  EXPECT_EQ(own(bits(1e19)), 47u) << "from 2^63, remainder 0";
  EXPECT_EQ(own(bits(5.0)), 45u);
  EXPECT_EQ(own(bits(0.5)), 45u);
  // The scaling by 2^-32 and both conversions are exact, so no double leaves
  // a negative remainder; the path is entered after the second compare, with
  // the frame the routine built: the high part less the truncated -r.
  for (const auto& [r, want] : std::vector<std::pair<u64, u64>>{{bits(-3.0), 0x00000004FFFFFFFD},
                                                                 {bits(-0.75), 0x0000000500000000},
                                                                 {bits(-4294967295.5), 0x0000000400000001}}) {
    // The run starts inside the routine, so the test supplies what the earlier part would have
    // left: sp lowered by the 64-byte frame, the return address at 48, the caller's s0 at 0, the
    // high part in s0, the remainder in s1 and a negative compare result in v0.
    const harness::Outcome o = checked(0x40C13C, [r](EeContext& c) {
      c.gpr[sp].lo = kSp - 64;
      wr64(kSp - 64 + 48, 0x1000);
      wr64(kSp - 64, 0x1111);
      c.gpr[s0].lo = 0x0000000500000000, c.gpr[s1].lo = r, c.gpr[v0].lo = sx(-1);
    });
    // The result is the high part minus the truncated magnitude of r: 0x500000000 - 3 =
    // 0x4FFFFFFFD. For -4294967295.5 the converted word comes back sign-extended as -1, so it must
    // be cut to 32 bits before the subtraction; without that the answer would be 0x500000001 and
    // not 0x400000001.
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(want));
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x1111u) << "s0 restored from the frame";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    const Ran neg = run1(kDsub, 0, r);
    EXPECT_EQ(o.cycles - neg.cycles - run1(kDToU32, neg.v0).cycles, 2u + 2 + 2 + 4 + 1 + 6);
  }
}

}  // namespace

namespace {

// The stated entries of the two 64-bit conversions. The sweep below also counts the unit's entries
// in this address range, so the list must be complete.
constexpr u32 kMine64[] = {0x40C0A8, 0x40C0C8, 0x40C0E0, 0x40C0E8, 0x40C0FC, 0x40C110, 0x40C11C, 0x40C128,
                           0x40C13C, 0x40C14C, 0x40C154, 0x40C16C, 0x40C198, 0x40C1C0, 0x40C1CC, 0x40C1D8,
                           0x40C1F8, 0x40C210, 0x40C21C};

TEST_F(SixtyFourBit, TheEntrySweepEntersEveryEntryOfTheConversions) {
  u32 inside = 0;
  for (const kit::Entry& e : U::entries) inside += e.addr >= 0x40C0A8 && e.addr < 0x40C230;
  EXPECT_EQ(inside, std::size(kMine64));
  std::vector<u32> mine = {0};
  for (u32 a : kMine64) {
    // Entry number 0 means the address is no entry. Stopping here keeps such an address from
    // slipping into the sweep as another 0.
    ASSERT_NE(kit::entry_number<0x40C000>(a), 0) << std::hex << a;
    mine.push_back(kit::entry_number<0x40C000>(a));
  }
  // The operands, results and saved doubles are set to 1.0 and the high part to 2^32, so an entry
  // from the middle of a routine finds ordinary numbers in the registers it reads. The return
  // address is stored at both offsets because the start point decides which frame is unwound.
  harness::Setup s = setup([](EeContext& c) {
    for (u32 off : {32u, 48u}) wr64(kSp + off, 0x1000);
    c.gpr[a0].lo = kOne, c.gpr[a1].lo = kOne, c.gpr[v0].lo = kOne;
    c.gpr[s0].lo = 0x100000000, c.gpr[s1].lo = kOne, c.gpr[s2].lo = kOne;
  });
  // The limit is four times that of the first sweep, as these routines run through several
  // arithmetic calls before they return.
  s.max_dispatches = 20000;
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
