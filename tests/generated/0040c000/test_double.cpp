// The soft double routines of unit 0x40C000: unpack, pack, the addition core
// and the add and subtract wrappers, against the host's IEEE arithmetic where
// the two agree and against the record rules where they differ on purpose
// (subnormals, quiet NaNs, the NaN record); the records each routine may
// write, the three harness modes and an entry sweep over every entry.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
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

// The start addresses double as keys: writes_of compares them to choose the store spans, op passes
// them through to pick addition or subtraction, and the model calls derive their subtract flag
// from start == kDsub.
constexpr u32 kDpack = 0x40D408, kDunpack = 0x40D538, kParts = 0x40D5D8, kDadd = 0x40D818, kDsub = 0x40D870,
              kDmake = 0x40E078;

// Fixture addresses: records a, b and the scratch record, a double, the stack.
constexpr u32 kRecA = 0x100000, kRecB = 0x100020, kScratch = 0x100040, kDouble = 0x100080, kSp = 0x1F0000;

// The bit pattern of 2.0, the value that rounding 1.111... up must carry into: biased exponent
// 0x400 over an empty fraction.
constexpr u64 kTwo = 0x4000000000000000;

// ldexp is exact over the exponents used here, so the pattern has an empty fraction field and a
// test can OR in low bits to land just above a power of two. For example, pow2(970) is exactly
// half the spacing of the largest doubles, which is 2^971.
u64 pow2(int e) { return bits(std::ldexp(1.0, e)); }

// What each routine may store besides its own frame: unpack fills the record
// at a1 (the tests' record a), the addition core writes its scratch record at
// a2; pack stores nothing, make and the wrappers only into their frames.
std::vector<harness::Span> writes_of(u32 start) {
  // The span starts at kRecA because the tests that run unpack directly pass that address in a1. A
  // test that hands it another destination needs another span here.
  if (start == kDunpack) return {{kRecA, kRecBytes}};
  // Records a and b are left out on purpose: the core may read its operands but must not align
  // them in place.
  if (start == kParts) return {{kScratch, kRecBytes}};
  return {};
}

// Builds the starting state from nothing on every run, so a run never sees what the one before it
// left in memory. The order matters: the fixtures are cleared first, then the NaN record and sp
// are set, and init comes last so that a test can replace either of them, as the infinity test
// does with the NaN record.
harness::Setup setup(std::function<void(EeContext&)> init, std::vector<harness::Span> writes) {
  return harness::Setup{[init](EeContext& c) {
                          clear_fixtures();
                          put_rec(kNanRecord, {1, 0, 0, kRecordNanFraction});
                          c.gpr[sp].lo = kSp;
                          if (init) init(c);
                        },
                        regions(), 100000, std::move(writes)};
}

// The helpers build on each other: plain and checked run one routine from a given state, op and
// parts put the operands in registers or records, and add and sub reduce op to the result in v0.
// Tests read records from guest memory after the run, so they must do so before starting another
// one.
class SoftDouble : public UnitTest<0x40C000> {
 protected:
  static harness::Outcome plain(u32 start, std::function<void(EeContext&)> init) {
    return harness::run(start, harness::Mode::plain, setup(std::move(init), writes_of(start)));
  }
  // Runs in all three modes first, then returns the plain outcome.
  static harness::Outcome checked(u32 start, std::function<void(EeContext&)> init) {
    // The spans from writes_of go along with the start address, so a test gets the store limits of
    // the routine it enters without stating them.
    harness::Outcome o = harness::checked_run(start, setup(std::move(init), writes_of(start)));
    EXPECT_TRUE(o.calls.empty()) << "no call leaves the unit";
    return o;
  }
  // guest_dadd or guest_dsub of two bit patterns.
  static harness::Outcome op(u32 start, u64 x, u64 y, bool three_modes = false) {
    // The operands are captured by value, because the function is stored in the setup and may run
    // more than once, after op's caller has moved on.
    auto init = [x, y](EeContext& c) {
      c.gpr[a0].lo = x;
      c.gpr[a1].lo = y;
    };
    if (three_modes) return checked(start, init);
    harness::Outcome o = plain(start, init);
    EXPECT_TRUE(o.finished);
    return o;
  }
  static u64 add(u64 x, u64 y) { return op(kDadd, x, y).ctx.gpr[v0].lo; }
  static u64 sub(u64 x, u64 y) { return op(kDsub, x, y).ctx.gpr[v0].lo; }
  // The addition core on two records; v0 is the result record's address.
  static harness::Outcome parts(const Rec& a, const Rec& b, bool three_modes = false) {
    // Both records are copied into the closure, so callers may pass temporaries such as braced
    // initialisers. a2 names the scratch record, which the core fills only when it has to build a
    // new result.
    auto init = [a, b](EeContext& c) {
      put_rec(kRecA, a);
      put_rec(kRecB, b);
      c.gpr[a0].lo = kRecA;
      c.gpr[a1].lo = kRecB;
      c.gpr[a2].lo = kScratch;
    };
    if (three_modes) return checked(kParts, init);
    harness::Outcome o = plain(kParts, init);
    EXPECT_TRUE(o.finished);
    return o;
  }
};

// ---- the addition core in the model (unpack and pack are the shared ones) --------

Rec m_add(Rec a, Rec b, const Rec& nan) {
  // Class numbers as the model uses them: 0 and 1 are the NaNs, 2 zero, 3 a number, 4 infinity.
  // NaNs are tested before everything else and a before b, so the first NaN wins even against an
  // infinity.
  if (a.cls < 2) return a;
  if (b.cls < 2) return b;
  // An infinity absorbs any other operand that is not a NaN. Only two infinities of opposite sign
  // have no answer, and that case returns the caller's NaN record.
  if (a.cls == 4) return b.cls == 4 && a.sign != b.sign ? nan : a;
  if (b.cls == 4) return b;
  // For two zeros the signs are ANDed, so only -0 + -0 stays -0. The exponent and fraction of a
  // travel along unchanged, meaningless as they are for a zero, because the core copies the whole
  // record.
  if (b.cls == 2) {
    if (a.cls != 2) return a;
    a.sign &= b.sign;
    return a;
  }
  if (a.cls == 2) return b;
  // The subtraction is done in 64 bits because exponents may span the full 32-bit range. For
  // 0x80000003 and 0x7FFFFFE2 the true distance is 2^32 - 33, but a 32-bit difference would wrap
  // to 33 and wrongly send the pair into the alignment loops.
  const i64 diff = std::llabs(static_cast<i64>(a.exp) - b.exp);
  // Below 64 the smaller operand is shifted one bit at a time, and each bit lost is ORed into bit
  // 0, so pack can still tell an exact tie from a value just above it. Three steps take low bits
  // 0x101 to 0x81, 0x41 and 0x21. At most one of the two loops runs, and a.exp ends as the common
  // exponent.
  if (diff < 64) {
    while (a.exp > b.exp) ++b.exp, b.frac = (b.frac >> 1) | (b.frac & 1);
    while (b.exp > a.exp) ++a.exp, a.frac = (a.frac >> 1) | (a.frac & 1);
  } else if (a.exp > b.exp) {
    // From 64 apart the smaller operand vanishes altogether and leaves no sticky bit, unlike a
    // distance of 63, which still leaves a 1 in bit 0.
    b.frac = 0;
  } else {
    // Here a is the one dropped, so it must also take over b's exponent, since the result is built
    // from a.exp.
    a.exp = b.exp, a.frac = 0;
  }
  // The result is always class 3, even when the fraction cancels to zero, and even when an operand
  // carried an unknown class. Pack turns a number with a zero fraction into a zero.
  Rec s{3, 0, a.exp, 0};
  if (a.sign == b.sign) {
    // Two normalised fractions lie below 2^61, so their sum stays below 2^62, and the single shift
    // at the end is enough to bring it back.
    s.sign = a.sign, s.frac = a.frac + b.frac;
  } else {
    // t is the signed value of a + b for operands of opposite sign: whichever operand is positive
    // has the other subtracted from it.
    const u64 t = a.sign ? b.frac - a.frac : a.frac - b.frac;
    // Exact cancellation gives t = 0 and therefore sign 0, so x - x is +0. The loop that follows
    // shifts left until bit 60 is set; it tests frac - 1 so that a zero fraction wraps to the
    // largest value and ends the loop at once instead of shifting forever.
    s.sign = static_cast<i64>(t) < 0, s.frac = s.sign ? 0 - t : t;
    while (s.frac - 1 < 0x0FFFFFFFFFFFFFFF) s.frac <<= 1, --s.exp;
  }
  // A carry into bit 61 is undone by one right shift that keeps the sticky bit: low bits 0x401
  // become 0x200 | 1 = 0x201, and the exponent goes up by one. There is one shift only, so a
  // fraction with bit 63 set comes down by a single bit and stays above bit 60.
  if (s.frac >= kBit61) s.frac = (s.frac >> 1) | (s.frac & 1), ++s.exp;
  return s;
}

// The model of both wrappers: unpack, flip the sign of b for a subtraction, add, pack. The flip
// applies to every class, so a NaN in y comes out with its sign reversed.
u64 m_op(u64 x, u64 y, bool subtract) {
  Rec b = m_unpack(y);
  if (subtract) b.sign ^= 1;
  // The NaN record passed here must hold the same values as the one setup places at kNanRecord, or
  // the model and the guest would differ on opposite infinities.
  return m_pack(m_add(m_unpack(x), b, {1, 0, 0, kRecordNanFraction}));
}

// ---- entries -------------------------------------------------------------------------

constexpr u32 kMine[] = {0x40D408, 0x40D538, 0x40D5D8, 0x40D5EC, 0x40D600, 0x40D6B8, 0x40D6F0,
                         0x40D7A0, 0x40D818, 0x40D838, 0x40D848, 0x40D858, 0x40D860, 0x40D870,
                         0x40D890, 0x40D8A0, 0x40D8BC, 0x40D8C4, 0x40E078, 0x40E098};

// Checks the list of addresses from both sides: the listed entries must exist with the expected
// kind, and the table must hold no further entry within these routines.
TEST_F(SoftDouble, EveryEntryOfTheFamilyIsAnEntryOfItsKind) {
  expect_stated<U>(kMine);
  // Entry numbers count from 1 while the table is indexed from 0, hence the subtraction.
  for (u32 a : {kDpack, kDunpack, kParts, kDadd, kDsub, kDmake})
    EXPECT_EQ(U::entries[kit::entry_number<0x40C000>(a) - 1].kind, kit::Kind::call_target) << std::hex << a;
  for (u32 a : {0x40D6B8u, 0x40D6F0u, 0x40D7A0u})
    EXPECT_EQ(U::entries[kit::entry_number<0x40C000>(a) - 1].kind, kit::Kind::loop_head) << std::hex << a;
  // No other entry lies inside the family's routines.
  u32 inside = 0;
  // The routines occupy two separate address ranges, pack through subtract and then make, and both
  // upper bounds are exclusive.
  for (const kit::Entry& e : U::entries)
    inside += (e.addr >= 0x40D408 && e.addr < 0x40D8D8) || (e.addr >= 0x40E078 && e.addr < 0x40E0A4);
  // An equal count, with each listed entry already confirmed, means that an entry added inside
  // either range must also be added to kMine.
  EXPECT_EQ(inside, std::size(kMine));
}

TEST_F(SoftDouble, TheEntrySweepEntersEveryEntryAtItsLabel) {
  std::vector<u32> mine = {0};
  for (u32 a : kMine) mine.push_back(kit::entry_number<0x40C000>(a));
  // Entered anywhere, a routine may write any of the three records.
  const std::vector<harness::Span> records = {{kRecA, kRecBytes}, {kRecB, kRecBytes}, {kScratch, kRecBytes}};
  // One state has to serve every entry, whichever routine it belongs to, so all records, the
  // double and the registers a routine might rely on midway are filled in together.
  harness::Setup s = setup(
      [](EeContext& c) {
        // The operands have opposite signs and exponents two apart, so the core has both alignment
        // and a subtraction to do on them.
        put_rec(kRecA, {3, 0, 2, kBit60});
        put_rec(kRecB, {3, 1, 0, kBit60 | 0x100});
        wr64(kDouble, kOne);
        // Entered mid-routine, the wrappers find a frame at sp whose ra slot
        // returns to the harness; so does guest_dmake's.
        wr64(kSp + 128, 0x1000);
        wr64(kSp + 32, 0x1000);
        // The first three registers follow the core's calling convention: operand addresses in a0
        // and a1, scratch in a2.
        c.gpr[a0].lo = kRecA, c.gpr[a1].lo = kRecB, c.gpr[a2].lo = kScratch;
        // An entry past the start of a routine skips the code that would have loaded s0 and v0, so
        // both get addresses of real records in advance.
        c.gpr[s0].lo = kRecB, c.gpr[v0].lo = kScratch;
      },
      records);
  // Replaces the limit given in setup with a much lower one for the sweep, which makes a run for
  // each of the entries.
  s.max_dispatches = 5000;
  s.frame = 144;  // the wrappers' frame, the largest of these routines
  // Must stay alive until the sweep has returned, since it holds back what the runs print to
  // stderr.
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

// ---- guest_dunpack -----------------------------------------------------------------------

TEST_F(SoftDouble, UnpackFillsTheRecordAndLeavesItsTemporaries) {
  // Distinct filler in each field shows which ones unpack leaves alone: an expected 0x77 exponent
  // or 0x8888888888888888 fraction below means not written.
  const Rec kBefore{0x55, 0x66, 0x77, 0x8888888888888888};
  // v0 ends as the class, except for a signalling NaN, where it is 1 while the record gets class
  // 0. v1 holds the fraction: raw for zeros, infinities and NaNs, shifted up with the implicit one
  // for numbers. a0 holds the raw exponent field in the special cases and the unbiased exponent
  // for numbers, so -1022 for the smallest normal.
  const struct {
    u64 x;
    Rec want;
    u64 v0, v1, a0;
    u64 cycles;
  } cases[] = {
      // Zeros, subnormals among them, keep exponent and fraction.
      {0x0000000000000000, {2, 0, 0x77, 0x8888888888888888}, 2, 0, 0, 13},
      {0x0000000000000001, {2, 0, 0x77, 0x8888888888888888}, 2, 1, 0, 13},
      {0x8000000000000000, {2, 1, 0x77, 0x8888888888888888}, 2, 0, 0, 13},
      {0x800FFFFFFFFFFFFF, {2, 1, 0x77, 0x8888888888888888}, 2, 0xFFFFFFFFFFFFF, 0, 13},
      // Infinities keep both too; NaNs keep the exponent and take the raw fraction.
      {0x7FF0000000000000, {4, 0, 0x77, 0x8888888888888888}, 4, 0, 0x7FF, 16},
      {0xFFF0000000000000, {4, 1, 0x77, 0x8888888888888888}, 4, 0, 0x7FF, 16},
      {0x7FF0000000000001, {0, 0, 0x77, 1}, 1, 1, 0x7FF, 22},
      {0xFFF7FFFFFFFFFFFF, {0, 1, 0x77, 0x7FFFFFFFFFFFF}, 1, 0x7FFFFFFFFFFFF, 0x7FF, 22},
      {0x7FF8000000000000, {1, 0, 0x77, 0x8000000000000}, 1, 0x8000000000000, 0x7FF, 23},
      {0xFFFFFFFFFFFFFFFF, {1, 1, 0x77, 0xFFFFFFFFFFFFF}, 1, 0xFFFFFFFFFFFFF, 0x7FF, 23},
      // Numbers: the implicit one at bit 60 and 8 guard bits.
      {kOne, {3, 0, 0, kBit60}, 3, kBit60, 0, 21},
      {0xBFF8000000000000, {3, 1, 0, kBit60 | (u64{1} << 59)}, 3, kBit60 | (u64{1} << 59), 0, 21},
      {0x0010000000000000, {3, 0, -1022, kBit60}, 3, kBit60, static_cast<u64>(-1022), 21},
      {0x7FEFFFFFFFFFFFFF, {3, 0, 1023, 0x1FFFFFFFFFFFFF00}, 3, 0x1FFFFFFFFFFFFF00, 1023, 21},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(hex64(k.x));
    const harness::Outcome o = checked(kDunpack, from_marked(kSp, [&](EeContext& c) {
                                         wr64(kDouble, k.x);
                                         put_rec(kRecA, kBefore);
                                         // The record has four bytes between the exponent and the
                                         // fraction, and this mark shows whether a store wider
                                         // than a word reaches into them.
                                         wr32(kRecA + 12, 0xA5A5A5A5);
                                         c.gpr[a0].lo = kDouble;
                                         c.gpr[a1].lo = kRecA;
                                       }));
    EXPECT_EQ(get_rec(kRecA), k.want);
    EXPECT_EQ(rd32(kRecA + 12), 0xA5A5A5A5u) << "the padding is never written";
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.a0);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kRecA);
    EXPECT_EQ(o.cycles, k.cycles);
    // Everything outside this list has to come back as it went in; v0, v1, a0 and a1 are excused
    // because they are checked one by one above or carry the result.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, ra, sp}));
    // The model needs the previous record as well, because a zero or an infinity keeps the old
    // exponent and fraction.
    EXPECT_EQ(m_unpack(k.x, kBefore), k.want) << "the model agrees";
  }
}

// ---- guest_dpack and guest_dmake ---------------------------------------------------------------

struct PackCase {
  // One record with the pattern it packs to and the temporaries left behind, which tell apart
  // paths that end in the same pattern.
  const char* what;
  Rec r;
  u64 want;
  // The biased exponent field after any rounding carry: 0x3FF for exponent 0, and 0x400 once
  // 1.111... has rounded up to 2.0.
  u32 e;    // a3
  // The fraction with its 8 guard bits already shifted out. For a number it still contains the
  // implicit one at bit 52, which masking then removes.
  u64 f;    // a1, before masking
  u64 cycles;
};

// The low 8 bits decide the rounding and 0x80 is exactly half. With 0x180 the kept part ends in an
// odd 1 at a tie, so it goes up to 2 and the result is kOne + 2; with 0x80 the kept part is even
// and stays. Below exponent -1022 nothing is rounded: the shift is 8 plus the shortfall, so -1023
// shifts by 9 and -1074 by 60, which leaves 1 from bit 60.
const PackCase kPackCases[] = {
    {"signalling NaN made quiet", {0, 0, 5, 1}, 0x7FF8000000000001, 0x7FF, 0x8000000000001, 34},
    {"quiet NaN keeps its sign", {1, 1, 0, 0x8000000000123}, 0xFFF8000000000123, 0x7FF, 0x8000000000123, 34},
    {"NaN bits above 52 are dropped", {0, 0, 0, 0xF000000000000005}, 0x7FF8000000000005, 0x7FF, 0xF008000000000005, 34},
    {"infinity", {4, 1, 99, 12345}, 0xFFF0000000000000, 0x7FF, 0, 34},
    {"zero class", {2, 1, 7, kBit60}, 0x8000000000000000, 0, 0, 37},
    {"zero fraction, any exponent", {3, 0, 1000, 0}, 0x0000000000000000, 0, 0, 37},
    {"zero fraction, negative", {3, 1, -5000, 0}, 0x8000000000000000, 0, 0, 37},
    {"only bit 0 of the sign", {3, 0xFFFFFFFE, 0, kBit60}, kOne, 0x3FF, kBit60 >> 8, 53},
    {"1.0", {3, 0, 0, kBit60}, kOne, 0x3FF, kBit60 >> 8, 53},
    {"an unknown class is a number", {9, 1, 0, kBit60}, 0xBFF0000000000000, 0x3FF, kBit60 >> 8, 53},
    {"a class word with the top bit is a number, not a NaN", {0x80000000u, 1, 0, kBit60}, 0xBFF0000000000000, 0x3FF,
     kBit60 >> 8, 53},
    {"below half rounds down", {3, 0, 0, kBit60 | 0x7F}, kOne, 0x3FF, kBit60 >> 8, 53},
    {"above half rounds up", {3, 0, 0, kBit60 | 0x81}, kOne + 1, 0x3FF, (kBit60 >> 8) + 1, 53},
    {"tie to an even last bit", {3, 0, 0, kBit60 | 0x80}, kOne, 0x3FF, kBit60 >> 8, 56},
    {"tie to an odd last bit", {3, 0, 0, kBit60 | 0x180}, kOne + 2, 0x3FF, (kBit60 >> 8) + 2, 56},
    {"rounding carries to 2.0", {3, 0, 0, kBit61 - 1}, kTwo, 0x400, kBit60 >> 8, 56},
    {"rounding carries past the largest", {3, 0, 1023, kBit61 - 1}, kInf, 0x7FF, kBit60 >> 8, 56},
    {"tie carries", {3, 1, 0, kBit61 - 0x80}, 0xC000000000000000, 0x400, kBit60 >> 8, 59},
    {"largest finite", {3, 0, 1023, kBit61 - 0x100}, 0x7FEFFFFFFFFFFFFF, 0x7FE, (kBit61 - 0x100) >> 8, 53},
    {"smallest normal", {3, 0, -1022, kBit60}, 0x0010000000000000, 1, kBit60 >> 8, 53},
    {"exponent 1024 overflows", {3, 1, 1024, kBit60}, 0xFFF0000000000000, 0x7FF, 0, 47},
    {"huge exponent overflows", {3, 0, 0x7FFFFFFF, kBit60}, kInf, 0x7FF, 0, 47},
    {"subnormal, shift 1", {3, 0, -1023, kBit60}, 0x0008000000000000, 0, kBit60 >> 9, 46},
    {"subnormal is truncated", {3, 0, -1023, kBit61 - 1}, 0x000FFFFFFFFFFFFF, 0, (kBit61 - 1) >> 9, 46},
    {"smallest subnormal, shift 52", {3, 1, -1074, kBit60}, 0x8000000000000001, 0, 1, 46},
    {"shift 56 still shifts", {3, 1, -1078, kBit61 - 1}, 0x8000000000000000, 0, 0, 46},
    {"shift 57 gives zero", {3, 0, -1079, kBit60}, 0x0000000000000000, 0, 0, 48},
    {"huge negative exponent", {3, 1, static_cast<i32>(0x80000000), kBit60}, 0x8000000000000000, 0, 0, 48},
};

TEST_F(SoftDouble, PackMakesEachPatternWithItsTemporaries) {
  for (const PackCase& k : kPackCases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = checked(kDpack, from_marked(kSp, [&](EeContext& c) {
                                         put_rec(kRecA, k.r);
                                         c.gpr[a0].lo = kRecA;
                                       }));
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(k.want));
    EXPECT_EQ(hex64(m_pack(k.r)), hex64(k.want)) << "the model agrees";
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[a3].lo, k.e);
    // v1 is the exponent field moved into place, so it has to agree with a3 in every case.
    EXPECT_EQ(o.ctx.gpr[v1].lo, u64{k.e} << 52);
    EXPECT_EQ(hex64(o.ctx.gpr[a1].lo), hex64(k.f));
    // a2 holds the finished pattern before the sign is merged in.
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.want & ~kSign);
    // The mask that clears bit 63 is left in a0, so the record's address is gone after the call.
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0x7FFFFFFFFFFFFFFFu);
    // The sign word is loaded with sign extension, so 0xFFFFFFFE shows up as 0xFFFFFFFFFFFFFFFE in
    // t0 although only its bit 0 reaches the result.
    EXPECT_EQ(o.ctx.gpr[t0].lo, static_cast<u64>(static_cast<i64>(static_cast<i32>(k.r.sign))));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, ra, sp}));
    EXPECT_TRUE(o.stores.empty()) << "pack only reads the record";
  }
}

// Make takes class, sign, exponent and fraction in a0 to a3 and returns the packed double, so its
// results and costs follow from the pack cases with the same record.
TEST_F(SoftDouble, MakeBuildsTheRecordInItsFrameAndPacksIt) {
  const struct {
    u32 cls, sign, exp;
    u64 frac, want, pack_cycles;
  } cases[] = {
      {2, 1, 0, 0, 0x8000000000000000, 37},
      {3, 0, 0, kBit60 | 0x180, kOne + 2, 56},
      {3, 0xFFFFFFFF, static_cast<u32>(-1023), kBit60, 0x8008000000000000, 46},
      {0, 0, 0, 1, 0x7FF8000000000001, 34},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(hex64(k.want));
    const harness::Outcome o = checked(kDmake, [&](EeContext& c) {
      c.gpr[a0].lo = 0xABCD000000000000 | k.cls;  // only the low words count
      c.gpr[a1].lo = 0x1234000000000000 | k.sign;
      c.gpr[a2].lo = 0x5678000000000000 | k.exp;
      c.gpr[a3].lo = k.frac;
    });
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(k.want));
    // Make's own blocks account for 11 cycles and the rest is the cost of pack on that record: 8 +
    // 3 + 37 = 48 for the zero.
    EXPECT_EQ(o.cycles, 8 + 3 + k.pack_cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    // The frame below sp: the record at sp-48, ra at sp-16.
    EXPECT_EQ(get_rec(kSp - 48), (Rec{k.cls, k.sign, static_cast<i32>(k.exp), k.frac}));
    EXPECT_EQ(rd64(kSp - 16), 0x1000u);
  }
}

// ---- guest_dadd_parts: paths, charges and loops ------------------------------------------------

TEST_F(SoftDouble, CoreReturnsTheRecordEachSpecialCaseNames) {
  const Rec num{3, 0, 0, kBit60}, neg{3, 1, 0, kBit60}, inf{4, 0, 0, 0}, ninf{4, 1, 0, 0}, z{2, 0, 9, 9},
      nz{2, 1, 7, 7}, qnan{1, 0, 0, 1}, snan{0, 1, 0, 2};
  // The costs reveal the order of the tests: a NaN in a is settled at 7, one in b at 10,
  // infinities at 14 or 18 and a single zero at 18. Infinity plus a NaN costs 10, since b is
  // checked for a NaN before a is checked for infinity.
  const struct {
    const char* what;
    Rec a, b;
    u32 result;
    u64 cycles;
  } cases[] = {
      {"a NaN", qnan, num, kRecA, 7},
      {"both NaNs: the first", snan, qnan, kRecA, 7},
      {"b NaN", num, snan, kRecB, 10},
      {"infinity plus a number", inf, neg, kRecA, 14},
      {"infinity plus a NaN: the NaN", inf, qnan, kRecB, 10},
      {"equal infinities", ninf, ninf, kRecA, 18},
      {"opposite infinities: the NaN record", inf, ninf, kNanRecord, 18},
      {"a number plus infinity", num, ninf, kRecB, 14},
      {"zero plus infinity", z, inf, kRecB, 14},
      {"a number plus zero", neg, nz, kRecA, 18},
      {"infinity plus zero", inf, z, kRecA, 14},
      {"zero plus a number", nz, num, kRecB, 18},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = parts(k.a, k.b, true);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(o.cycles, k.cycles);
    // An all-default record is what clear_fixtures left there, so any store by the core would
    // show.
    EXPECT_EQ(get_rec(kScratch), Rec{}) << "the scratch record is not touched";
    EXPECT_EQ(get_rec(kRecA), k.a);
    EXPECT_EQ(get_rec(kRecB), k.b);
    EXPECT_TRUE(o.stores.empty()) << "a special case stores nothing";
  }
}

// The class word is compared unsigned: one with its top bit set is no NaN,
// infinity or zero, so the record is added as a number, on the path and at
// the cost of class 3.
TEST_F(SoftDouble, CoreAddsARecordWhoseClassWordHasTheTopBitSetAsANumber) {
  const Rec x{3, 0, 2, kBit60 | 0x300}, y{3, 1, 0, kBit60 | 0x101};
  // The class 3 run comes first and sets the cost that the odd classes have to match.
  const u64 cycles = parts(x, y).cycles;
  for (u32 cls : {0x80000003u, 0xFFFFFFFFu})
    for (bool second : {false, true}) {
      SCOPED_TRACE(testing::Message() << "class " << std::hex << cls << (second ? " in b" : " in a"));
      Rec a = x, b = y;
      (second ? b : a).cls = cls;
      const harness::Outcome o = parts(a, b, true);
      EXPECT_EQ(o.ctx.gpr[v0].lo, kScratch);
      EXPECT_EQ(get_rec(kScratch), m_add(a, b, {1, 0, 0, kRecordNanFraction}));
      // Equal to the sum of the plain records too, because the result's class is set to 3 and not
      // taken from an operand.
      EXPECT_EQ(get_rec(kScratch), m_add(x, y, {1, 0, 0, kRecordNanFraction}));
      EXPECT_EQ(o.cycles, cycles);
    }
}

// Fractions are unsigned doublewords: one with bit 63 set is shifted right
// logically while aligned, and a sum with bit 63 set is 2^61 or more, so it
// comes down a bit. Each pair takes the path, and the cost, of a twin whose
// fractions stay below bit 63.
TEST_F(SoftDouble, CoreShiftsAndComparesFractionsWithBit63SetUnsigned) {
  // A sign-extending shift would copy bit 63 downwards, and a signed comparison would see the sum
  // as negative and skip the final shift. In the first case b moves two places, from 2^63 | 0x13
  // to 2^61 | 5, and the sum 2^63 + 2^61 + 10 comes down once; its twin gives 2^61 + 10, which
  // also comes down once.
  const struct {
    const char* what;
    Rec a, b, twin_a, twin_b;
  } cases[] = {
      {"b aligned", {3, 0, 0, kSign | 5}, {3, 0, -2, kSign | 0x13}, {3, 0, 0, kBit60 | 5}, {3, 0, -2, (kBit61 << 1) | 0x13}},
      {"a aligned", {3, 1, -3, kSign | 0x2F}, {3, 1, 0, kSign | 9}, {3, 1, -3, kBit60 | 0x2F}, {3, 1, 0, kBit61 | 9}},
      {"sum only", {3, 0, 4, kSign | 5}, {3, 0, 4, 0x100}, {3, 0, 4, kBit60 | 5}, {3, 0, 4, kBit60 | 0x100}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u64 cycles = parts(k.twin_a, k.twin_b).cycles;
    const harness::Outcome o = parts(k.a, k.b, true);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kScratch);
    const Rec want = m_add(k.a, k.b, {1, 0, 0, kRecordNanFraction});
    EXPECT_EQ(get_rec(kScratch), want);
    // Alignment settles on the larger exponent and the carry adds exactly one to it.
    EXPECT_EQ(want.exp, k.a.exp > k.b.exp ? k.a.exp + 1 : k.b.exp + 1) << "the sum came down a bit";
    EXPECT_EQ(o.cycles, cycles);
  }
}

TEST_F(SoftDouble, CoreCopiesTwoZerosWithTheirSignsAnded) {
  for (u32 sa : {0u, 1u})
    for (u32 sb : {0u, 1u}) {
      // The exponents and fractions are arbitrary values that differ between a and b, so the
      // result shows that both come from a.
      const Rec a{2, sa, 0x1234, 0x5555}, b{2, sb, 0x77, 0x99};
      const harness::Outcome o = parts(a, b, true);
      EXPECT_EQ(o.ctx.gpr[v0].lo, kScratch);
      EXPECT_EQ(get_rec(kScratch), (Rec{2, sa & sb, 0x1234, 0x5555}));
      EXPECT_EQ(rd32(kScratch + 12), 0u);
      EXPECT_EQ(o.cycles, 27u);
    }
  // The padding word of a travels with the copy.
  plain(kParts, [](EeContext& c) {
    put_rec(kRecA, {2, 1, 3, 4});
    wr32(kRecA + 12, 0xFEEDF00D);
    put_rec(kRecB, {2, 0, 0, 0});
    c.gpr[a0].lo = kRecA, c.gpr[a1].lo = kRecB, c.gpr[a2].lo = kScratch;
  });
  EXPECT_EQ(rd32(kScratch + 12), 0xFEEDF00Du);
  EXPECT_EQ(get_rec(kScratch), (Rec{2, 0, 3, 4}));
}

TEST_F(SoftDouble, CoreChargesItsStatedPathAndLoopCosts) {
  // Equal exponents and signs: 54, the sum always shifted once.
  {
    const harness::Outcome o = parts({3, 1, 5, kBit60 | 0x300}, {3, 1, 5, kBit60 | 0x101}, true);
    EXPECT_EQ(o.cycles, 54u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kScratch);
    EXPECT_EQ(get_rec(kScratch), (Rec{3, 1, 6, kBit60 | 0x201}));  // 0x401 >> 1 keeps its sticky bit
  }
  // Each alignment step of b (loop at 0x40D6B8) and of a (0x40D6F0) costs 7.
  auto cost_b_behind = [](int d) { return parts({3, 0, 0, kBit60}, {3, 0, -d, kBit60}).cycles; };
  auto cost_a_behind = [](int d) { return parts({3, 0, -d, kBit60}, {3, 0, 0, kBit60}).cycles; };
  // Starts at 2, so that both sides of each comparison have at least one step. At distance 0 the
  // sum reaches 2^61 and pays for a carry shift as well, which would spoil the difference.
  for (int d = 2; d <= 63; ++d) {
    EXPECT_EQ(cost_b_behind(d) - cost_b_behind(d - 1), 7u) << d;
    EXPECT_EQ(cost_a_behind(d) - cost_a_behind(d - 1), 7u) << d;
  }
  // From 64 apart no step runs.
  EXPECT_EQ(cost_b_behind(64), cost_b_behind(100));
  EXPECT_EQ(cost_a_behind(64), cost_a_behind(0x40000000));
  // Each normalising shift (loop at 0x40D7A0) costs 9.
  auto cost_cancel = [](int m) { return parts({3, 0, 0, kBit60 + (u64{1} << m)}, {3, 1, 0, kBit60}).cycles; };
  for (int m = 1; m <= 59; ++m) EXPECT_EQ(cost_cancel(m - 1) - cost_cancel(m), 9u) << m;
}

TEST_F(SoftDouble, CoreAlignsWithAStickyBitAndDropsOperandsFarBelow) {
  // The boundary lies between 63 and 64. At 63 behind, 2^60 | 0xFF shifts away completely but
  // leaves a sticky 1; at 64 behind, even the largest fraction adds nothing. When 2^60 + 8 loses
  // 2^60, the remaining 8 is bit 3, so 57 shifts bring it to bit 60 and the exponent to -57.
  const struct {
    const char* what;
    Rec a, b, want;
  } cases[] = {
      {"b one step behind", {3, 0, 0, kBit60}, {3, 0, -1, kBit60 | 0x100}, {3, 0, 0, kBit60 + (kBit60 >> 1) + 0x80}},
      {"shifted-out ones are sticky", {3, 0, 0, kBit60}, {3, 0, -3, kBit60 | 0x101}, {3, 0, 0, kBit60 + (kBit60 >> 3) + 0x21}},
      {"a behind, then ea = eb", {3, 0, -60, kBit60}, {3, 0, 0, kBit60}, {3, 0, 0, kBit60 + 1}},
      {"b 63 behind", {3, 0, 10, kBit60}, {3, 0, -53, kBit60 | 0xFF}, {3, 0, 10, kBit60 + 1}},
      {"b 64 behind is dropped", {3, 0, 10, kBit60}, {3, 0, -54, kBit61 - 1}, {3, 0, 10, kBit60}},
      {"a 64 behind is dropped", {3, 1, -64, kBit61 - 1}, {3, 1, 0, kBit60}, {3, 1, 0, kBit60}},
      {"a far behind", {3, 0, static_cast<i32>(0x80000000), kBit60}, {3, 0, 7, kBit60}, {3, 0, 7, kBit60}},
      {"exponents 2^32 - 33 apart", {3, 0, static_cast<i32>(0x80000003), kBit60}, {3, 0, 0x7FFFFFE2, kBit60},
       {3, 0, 0x7FFFFFE2, kBit60}},
      {"b 2^32 - 33 behind", {3, 1, 0x7FFFFFE2, kBit60}, {3, 1, static_cast<i32>(0x80000003), kBit60 | 0xFF},
       {3, 1, 0x7FFFFFE2, kBit60}},
      {"cancellation is +0", {3, 1, 4, kBit60 | 0x500}, {3, 0, 4, kBit60 | 0x500}, {3, 0, 4, 0}},
      {"a difference normalised", {3, 0, 0, kBit60 + 8}, {3, 1, 0, kBit60}, {3, 0, -57, kBit60}},
      {"a negative difference", {3, 1, 0, kBit60 + 8}, {3, 0, 0, kBit60}, {3, 1, -57, kBit60}},
      {"a sum carrying to bit 61", {3, 0, 0, kBit61 - 0x100}, {3, 0, -1, kBit60 | 0x100}, {3, 0, 1, kBit60 + (kBit60 >> 2) - 0x40}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = parts(k.a, k.b, true);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kScratch);
    EXPECT_EQ(get_rec(kScratch), k.want);
    // An empty NaN record is enough here, because no case adds opposite infinities.
    EXPECT_EQ(m_add(k.a, k.b, {}), k.want) << "the model agrees";
  }
}

// ---- guest_dadd and guest_dsub against the host ------------------------------------------------

constexpr u64 kMax = 0x7FEFFFFFFFFFFFFF, kMinNormal = 0x0010000000000000;

// A pair of operands without an expected result: the host computes it when the test runs.
struct OpCase {
  const char* what;
  u64 x, y;
};

// Cases whose IEEE result is normal, zero or infinite: the routines agree
// with the host bit for bit, for the sum and the difference.
const OpCase kHostCases[] = {
    {"+0 +0", 0, 0},
    {"+0 -0", 0, kSign},
    {"-0 +0", kSign, 0},
    {"-0 -0", kSign, kSign},
    {"zero and a number", 0, bits(-3.25)},
    {"a number and minus zero", bits(7.5), kSign},
    {"1 and 1", kOne, kOne},
    {"1 and -1", kOne, kOne | kSign},
    {"+inf and 1", kInf, kOne},
    {"1 and -inf", kOne, kInf | kSign},
    {"+inf and +inf", kInf, kInf},
    {"-inf and +0", kInf | kSign, 0},
    {"largest twice overflows", kMax, kMax},
    {"largest and minus largest", kMax, kMax | kSign},
    {"largest and half an ulp: tie to odd rounds up to inf", kMax, pow2(970)},
    {"largest and less than half an ulp", kMax, pow2(969)},
    {"cancellation to one ulp", kOne + 1, kOne},
    {"cancellation, 1.5 and 1.25", bits(1.5), bits(-1.25)},
    {"cancellation at the smallest normal", 0x0010000000000003, 0x8010000000000002},
    {"cancellation far down", bits(1e300), bits(-1e300) + 1},
    {"shift 1", kOne, bits(0.5)},
    {"shift 52", kOne, pow2(-52)},
    {"shift 53, a tie to even", kOne, pow2(-53)},
    {"shift 53, a tie to odd", kOne + 1, pow2(-53)},
    {"shift 53 and a bit: above the tie", kOne, pow2(-53) + 1},
    {"shift 54", kOne, pow2(-54)},
    {"shift 60: sticky rounds down", kOne, pow2(-60)},
    {"shift 63", kOne, pow2(-63) | 0xFFFFF},
    {"shift 64: dropped", kOne, pow2(-64) | 0xFFFFFFFFFFFFF},
    {"shift 70: dropped", kOne, pow2(-70)},
    {"shift 1000", pow2(500), pow2(-500)},
    {"the smaller first", pow2(-58), kOne},
    {"one below a power of two", kTwo, pow2(-52) | kSign},
    {"a tie just below a power of two", kTwo, pow2(-53) | kSign},
    {"a tie to even, opposite signs", kOne + 3, pow2(-53) | kSign},
    {"a tie to odd, opposite signs", kOne + 2, pow2(-53) | kSign},
    {"all fraction bits", 0x3FFFFFFFFFFFFFFF, 0x3CAFFFFFFFFFFFFF},
    {"negative plus positive", bits(-10.0), bits(0.375)},
    {"both negative", bits(-1e-300), bits(-3e-301)},
};

TEST_F(SoftDouble, AddAndSubtractAgreeWithTheHostOnTheTable) {
  for (const OpCase& k : kHostCases) {
    SCOPED_TRACE(k.what);
    // Each pair runs in both orders: the core aligns a and b in separate loops, and a subtraction
    // gives a different result when swapped.
    for (bool swap : {false, true}) {
      const u64 x = swap ? k.y : k.x, y = swap ? k.x : k.y;
      // The host's own double arithmetic supplies the reference and has to be in round-to-nearest,
      // ties-to-even mode, as it is by default.
      const u64 want_sum = bits(dbl(x) + dbl(y)), want_diff = bits(dbl(x) - dbl(y));
      // Infinities of opposite effect have no IEEE sum to compare with (the NaN record below).
      if (!std::isnan(dbl(want_sum))) {
        EXPECT_EQ(hex64(op(kDadd, x, y, true).ctx.gpr[v0].lo), hex64(want_sum)) << hex64(x) << " + " << hex64(y);
      }
      if (!std::isnan(dbl(want_diff))) {
        EXPECT_EQ(hex64(op(kDsub, x, y, true).ctx.gpr[v0].lo), hex64(want_diff)) << hex64(x) << " - " << hex64(y);
      }
    }
  }
}

TEST_F(SoftDouble, AddAndSubtractMatchTheHostOnASeededSweep) {
  // A fixed seed and a generator whose sequence the standard defines make a mismatch reproducible.
  std::mt19937_64 rng(0x50F7D0B1E);
  std::vector<std::string> host_differs;
  int compared = 0;
  for (int i = 0; i < 40000; ++i) {
    // Biased exponents run from 1 to 2046, which leaves out zeros and subnormals at 0 and
    // infinities and NaNs at 2047.
    const u64 ex = 1 + rng() % 2046;
    // A distance of up to 70 either way covers every alignment count as well as the cut at 64,
    // where the smaller operand is dropped.
    i64 ey = static_cast<i64>(ex) + static_cast<i64>(rng() % 141) - 70;
    if (i % 7 == 0) ey = static_cast<i64>(ex) + static_cast<i64>(rng() % 5) - 2;  // close: cancellation
    if (ey < 1 || ey > 2046) continue;
    u64 fx = rng() & 0xFFFFFFFFFFFFF, fy = rng() & 0xFFFFFFFFFFFFF;
    if (i % 5 == 0) fy &= ~u64{0xFFFFFFFF};  // short fractions make ties
    // A fraction of all ones makes it likely that rounding carries through every bit into the
    // exponent.
    if (i % 11 == 0) fx = 0xFFFFFFFFFFFFF;
    const u64 x = (rng() & kSign) | (ex << 52) | fx;
    const u64 y = (rng() & kSign) | (static_cast<u64>(ey) << 52) | fy;
    const bool subtract = i & 1;
    const double r = subtract ? dbl(x) - dbl(y) : dbl(x) + dbl(y);
    // Only normal results are compared. Overflow, exact zeros and results below the normal range
    // are left to the tables, the last because pack truncates there instead of rounding.
    if (std::fpclassify(r) != FP_NORMAL) continue;
    ++compared;
    // The full set of modes is costly, so only every 499th pair gets it. As 499 is odd, those
    // samples alternate between addition and subtraction.
    const u64 got = op(subtract ? kDsub : kDadd, x, y, i % 499 == 0).ctx.gpr[v0].lo;
    if (got != bits(r)) {
      // Settled by the record rules, and reported.
      EXPECT_EQ(hex64(got), hex64(m_op(x, y, subtract))) << hex64(x) << (subtract ? " - " : " + ") << hex64(y);
      host_differs.push_back(hex64(x) + (subtract ? " - " : " + ") + hex64(y) + " = " + hex64(got) + ", host " +
                             hex64(bits(r)));
    }
  }
  // Guards against a sweep that passes because the skips above have thrown away most of its pairs.
  EXPECT_GT(compared, 30000);
  for (const std::string& s : host_differs) std::printf("differs from the host: %s\n", s.c_str());
  EXPECT_TRUE(host_differs.empty()) << host_differs.size() << " results differ from the host";
}

// 2^-60 moved sixty places leaves just bit 0, so the sum is 2^60 + 1. Its guard bits are 0x01,
// below the half at 0x80, and pack rounds back to 1.0.
TEST_F(SoftDouble, OneAndTwoToTheMinusSixtyTakeSixtyAlignmentSteps) {
  const harness::Outcome o = op(kDadd, kOne, pow2(-60), true);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kOne) << "the sticky bit leaves guard bits 0x01";
  EXPECT_EQ(o.cycles - op(kDadd, kOne, pow2(-59)).cycles, 7u);
  // Against 1 + 1: sixty steps of 7, and no carry to shift back (6).
  const harness::Outcome q = op(kDadd, kOne, kOne);
  // The terms are the wrapper, two unpacks, the core with one carry shift, and pack, 171 in all.
  // The sum with 2^-60 therefore costs 171 + 420 - 6 = 585.
  EXPECT_EQ(q.cycles, 22u + 21 + 21 + 54 + 53);
  EXPECT_EQ(o.cycles, q.cycles + 60 * 7 - 6);
}

TEST_F(SoftDouble, WrappersChargeTheirBlocksAroundTheCallees) {
  // Each total reads in call order: the wrapper's own cost, unpack of x, unpack of y, the core,
  // then pack. The wrapper costs 22 for an addition and 25 for a subtraction. So 1 minus inf is 25
  // + 21 + 16 + 14 + 34 = 110.
  const struct {
    const char* what;
    u32 start;
    u64 x, y, cycles;
  } cases[] = {
      {"NaN plus a number", kDadd, 0x7FF8000000000000, kOne, 22 + 23 + 21 + 7 + 34},
      {"a number plus NaN", kDadd, kOne, 0x7FF0000000000001, 22 + 21 + 22 + 10 + 34},
      {"inf minus inf", kDsub, kInf, kInf, 25 + 16 + 16 + 18 + 34},
      {"inf plus 1", kDadd, kInf, kOne, 22 + 16 + 21 + 14 + 34},
      {"1 minus inf", kDsub, kOne, kInf, 25 + 21 + 16 + 14 + 34},
      {"-0 plus -0", kDadd, kSign, kSign, 22 + 13 + 13 + 27 + 37},
      {"1 plus 0", kDadd, kOne, 0, 22 + 21 + 13 + 18 + 53},
      {"0 minus 1", kDsub, 0, kOne, 25 + 13 + 21 + 18 + 53},
      {"1 plus 1", kDadd, kOne, kOne, 22 + 21 + 21 + 54 + 53},
      {"-1 minus 1", kDsub, kOne | kSign, kOne, 25 + 21 + 21 + 54 + 53},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(op(k.start, k.x, k.y, true).cycles, k.cycles);
  }
}

TEST_F(SoftDouble, WrappersKeepTheirFrameAndTheCallersRegisters) {
  for (u32 start : {kDadd, kDsub}) {
    SCOPED_TRACE(hex64(start));
    const harness::Outcome o = checked(start, [](EeContext& c) {
      c.gpr[a0].lo = bits(2.5);
      c.gpr[a1].lo = bits(-0.75);
      c.gpr[s0].lo = 0x5050505050505050;
      // Registers 16 to 23 are s0 to s7, and each gets its own pattern, so that a swap between two
      // of them would be noticed as well as a loss.
      for (u32 r = 16; r < 24; ++r) c.gpr[r].lo = 0x0101010101010101 * r;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, bits(start == kDadd ? 1.75 : 3.25));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r = 16; r < 24; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x0101010101010101 * r) << "s" << r - 16;
    // The wrapper's frame is 144 bytes: records a, b and scratch at 0, 32 and 64, the two operands
    // at 96 and 104, the saved s0 at 112 and ra at 128. The offsets are checked after the return,
    // while the bytes are still in memory.
    const u32 f = kSp - 144;
    EXPECT_EQ(rd64(f + 96), bits(2.5));
    EXPECT_EQ(rd64(f + 104), bits(-0.75));
    EXPECT_EQ(rd64(f + 112), 0x0101010101010101u * 16);
    EXPECT_EQ(rd64(f + 128), 0x1000u);
    // 2.5 is 1.25 * 2^1, hence exponent 1 and a fraction of 2^60 plus a quarter of it, 2^58.
    EXPECT_EQ(get_rec(f), (Rec{3, 0, 1, kBit60 | (u64{1} << 58)}));
    // Subtraction flips the sign of record b in the frame before the core.
    EXPECT_EQ(get_rec(f + 32), (Rec{3, start == kDadd ? 1u : 0u, -1, kBit60 | (u64{1} << 59)}));
    EXPECT_EQ(get_rec(f + 64).cls, 3u);
  }
}

// ---- where the routines depart from IEEE on purpose ----------------------------------------------

TEST_F(SoftDouble, SubnormalOperandsCountAsZeros) {
  const u64 kTiny = 1, kBigSub = 0x000FFFFFFFFFFFFF;
  const struct {
    const char* what;
    u32 start;
    u64 x, y, want;
  } cases[] = {
      {"two subnormals sum to +0", kDadd, kTiny, kTiny, 0},
      {"two negative subnormals to -0", kDadd, kTiny | kSign, kBigSub | kSign, kSign},
      {"opposite subnormals to +0", kDadd, kTiny | kSign, kBigSub, 0},
      {"a subnormal difference of subnormals", kDsub, kBigSub, kTiny, 0},
      {"-subnormal minus subnormal", kDsub, kTiny | kSign, kTiny, kSign},
      {"the smallest normal plus the largest subnormal", kDadd, kMinNormal, kBigSub, kMinNormal},
      {"a subnormal minus the smallest normal", kDsub, kBigSub, kMinNormal, kMinNormal | kSign},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(hex64(op(k.start, k.x, k.y, true).ctx.gpr[v0].lo), hex64(k.want));
    EXPECT_EQ(m_op(k.x, k.y, k.start == kDsub), k.want);
  }
}

// For the first case the fractions differ by 2^59 + 0x100; one normalising shift gives 2^60 +
// 0x200 at exponent -1023, and pack shifts that right by 9 to 2^51 + 1, the pattern
// 0x0008000000000001. Pack truncates in this range, but an exact difference has no bits to lose.
TEST_F(SoftDouble, ResultsBelowTheNormalRangeArePackedAsSubnormals) {
  // The difference of two normals is exact, so its subnormal equals the host's.
  const struct {
    u64 x, y, want;
  } cases[] = {
      {0x0018000000000001, kMinNormal, 0x0008000000000001},
      {0x0010000000000001, kMinNormal, 0x0000000000000001},
      {0x8020000000000000, 0x801FFFFFFFFFFFFF, 0x8000000000000001},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = op(kDsub, k.x, k.y, true);
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(k.want));
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(bits(dbl(k.x) - dbl(k.y))));
  }
}

// Pack makes a NaN quiet by setting bit 51 and keeps the other fraction bits, so
// 0xFFF0000000000005 becomes 0xFFF8000000000005. For a subtraction the sign of y is flipped before
// the core chooses, so it shows only when y's NaN is the one returned.
TEST_F(SoftDouble, NaNResultsAreQuietWithTheSignAndChoiceOfTheRules) {
  const u64 kQ = 0x7FF8000000000123, kS = 0xFFF0000000000005, kQ2 = 0xFFFC000000000000;
  const struct {
    const char* what;
    u32 start;
    u64 x, y, want;
  } cases[] = {
      {"a signalling NaN is made quiet, its sign kept", kDadd, kS, kOne, 0xFFF8000000000005},
      {"b NaN", kDadd, kOne, kS, 0xFFF8000000000005},
      {"two NaNs: the first", kDadd, kQ, kQ2, kQ},
      {"two NaNs the other way", kDadd, kQ2, kQ, kQ2},
      {"a NaN before an infinity", kDadd, kInf, kQ, kQ},
      {"a NaN before a zero", kDadd, kSign, kS, 0xFFF8000000000005},
      {"subtraction flips b's sign, a NaN's too", kDsub, kOne, kQ, kQ | kSign},
      {"and keeps a's", kDsub, kQ, kOne, kQ},
      {"both NaNs in a subtraction: the first", kDsub, kS, kQ, 0xFFF8000000000005},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u64 got = op(k.start, k.x, k.y, true).ctx.gpr[v0].lo;
    // The comparison is made on bit patterns, because a NaN compares unequal even to itself as a
    // double.
    EXPECT_EQ(hex64(got), hex64(k.want));
    EXPECT_TRUE(std::isnan(dbl(got)));
    EXPECT_EQ(m_op(k.x, k.y, k.start == kDsub), k.want);
  }
}

TEST_F(SoftDouble, InfinityMinusInfinityPacksTheNaNRecord) {
  // The NaN record's sign is 0 and its fraction gains the quiet bit when packed, so all four cases
  // give the same positive NaN.
  const u64 want = 0x7FF0000000000000 | (kRecordNanFraction | (u64{1} << 51));
  const struct {
    u32 start;
    u64 x, y;
  } cases[] = {{kDadd, kInf, kInf | kSign}, {kDadd, kInf | kSign, kInf}, {kDsub, kInf, kInf}, {kDsub, kInf | kSign, kInf | kSign}};
  for (const auto& k : cases) {
    const harness::Outcome o = op(k.start, k.x, k.y, true);
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(want));
    // The core returns the shared record's own address, so a store through the result would change
    // the answer of later calls.
    EXPECT_EQ(get_rec(kNanRecord), (Rec{1, 0, 0, kRecordNanFraction})) << "the record is only read";
  }
  // Whatever the record holds, the result is a quiet NaN with the record's sign.
  const harness::Outcome o = plain(kDadd, [](EeContext& c) {
    put_rec(kNanRecord, {0, 1, 0, 7});
    c.gpr[a0].lo = kInf, c.gpr[a1].lo = kInf | kSign;
  });
  EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(0xFFF8000000000007));
  // Equal infinities are no such case.
  EXPECT_EQ(add(kInf | kSign, kInf | kSign), kInf | kSign);
  // Taking away the opposite infinity turns into adding two equal ones once b's sign is flipped,
  // so the result is an infinity and the NaN record is not used.
  EXPECT_EQ(sub(kInf, kInf | kSign), kInf);
}

}  // namespace
