// The soft single routines of unit 0x40C000: unpack, pack, the addition core,
// add, subtract, multiply, divide, compare, the integer conversions, negation,
// construction and widening to double, against the host IEEE float arithmetic
// and casts where they agree and against the record rules where they differ on
// purpose (subnormals, the quiet bit, the NaN record); the records each
// routine may write, the three harness modes and an entry sweep over every
// entry.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x40C000>;

// These addresses both start a run and select its permitted stores: writes_of compares the start
// address with kFunpack and kParts, so a changed address must still match there and in kMine.
constexpr u32 kFpack = 0x40E100, kFunpack = 0x40E210, kParts = 0x40E2A0, kFadd = 0x40E4D8, kFsub = 0x40E530,
              kFmul = 0x40E598, kFdiv = 0x40E790, kCmpParts = 0x40E8F0, kFcmp = 0x40EA08, kS32ToF = 0x40EA58,
              kFToS32 = 0x40EB10, kFToU32 = 0x40EBA0, kFneg = 0x40EC38, kFmake = 0x40EC70, kFToD = 0x40ECA0;
// Lies inside the third range that clear_fixtures wipes, so setup has to write the record again
// after clearing and before a routine can pick it as a result.
constexpr u32 kNanRecord = 0x1FCDEE0;

// Fixture addresses: records a, b and the scratch record, a float, the stack.
constexpr u32 kRecA = 0x100000, kRecB = 0x100020, kScratch = 0x100040, kFloat = 0x100080, kSp = 0x1F0000;

// Raw single patterns, not values. kSign also serves as the number 2^31, for instance in the carry
// test of m_pack.
constexpr u32 kOne = 0x3F800000, kInf = 0x7F800000, kSign = 0x80000000, kMax = 0x7F7FFFFF, kMinNormal = 0x00800000;
// The place of the implicit one in an unpacked fraction: 23 stored bits shifted up by 7 guard bits
// put it at bit 30, which leaves bit 31 free to catch a carry.
constexpr u32 kBit30 = 1u << 30;

// The quiet NaN the tests put in the library's float NaN record.
constexpr u32 kRecordNanFraction = 0x001DEE01;
// Setup plants the record with sign 0, and its fraction already holds bit 20, so the OR that pack
// applies to NaNs changes nothing and the expected pattern is simply exponent 255 over the
// fraction.
constexpr u32 kRecordNan = 0x7F800000 | kRecordNanFraction;  // packed: bit 20 set already

// A bit cast rather than a conversion, because the simulated registers hold patterns and a numeric
// cast would change the value to an integer.
u32 bits(float f) { return std::bit_cast<u32>(f); }
float flt(u32 b) { return std::bit_cast<float>(b); }
u64 dbits(double d) { return std::bit_cast<u64>(d); }

// Expectations compare these strings instead of the numbers, so a failure prints both patterns in
// hex. Ten characters and the terminator fit in the 16-byte buffer.
std::string hex32(u32 v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}
// The same for 64-bit registers, where a missing or wrong sign extension shows up in the upper
// eight digits.
std::string hex64(u64 v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%016llX", static_cast<unsigned long long>(v));
  return b;
}

// GuestUnpackedFloat: class, sign, exponent and fraction words.
constexpr u32 kRecBytes = 16;
// Four consecutive words at offsets 0, 4, 8 and 12. The classes the tests rely on are 0 signalling
// NaN, 1 quiet NaN, 2 zero, 3 number and 4 infinity. The defaulted comparison covers exponent and
// fraction even where the class makes them meaningless, so stale contents count in a comparison.
struct Rec {
  u32 cls = 0, sign = 0;
  i32 exp = 0;
  u32 frac = 0;
  bool operator==(const Rec&) const = default;
};
// Lets a failed record comparison print its fields; the fraction is in hex because its guard and
// sticky bits are what usually need reading.
std::ostream& operator<<(std::ostream& o, const Rec& r) {
  return o << "{class " << r.cls << ", sign " << r.sign << ", exp " << r.exp << ", fraction " << hex32(r.frac) << "}";
}

// The exponent is stored as its two's complement word, so -126 goes out as 0xFFFFFF82 and get_rec
// casts it back to the same value.
void put_rec(u32 a, const Rec& r) {
  wr32(a, r.cls);
  wr32(a + 4, r.sign);
  wr32(a + 8, static_cast<u32>(r.exp));
  wr32(a + 12, r.frac);
}
Rec get_rec(u32 a) { return {rd32(a), rd32(a + 4), static_cast<i32>(rd32(a + 8)), rd32(a + 12)}; }

// Wipes the same three ranges that regions() lists; a range added to one belongs in the other.
// Several tests depend on the zeros, for example when they expect the scratch record to equal
// Rec{} after a routine that should not touch it.
void clear_fixtures() {
  std::memset(ram(0x100000), 0, 0x1000);
  std::memset(ram(0x1E0000), 0, 0x20000);
  std::memset(ram(0x1FCD000), 0, 0x2000);
}

// The stack range runs from 0x1E0000 to 0x200000 with kSp in the middle, which leaves room for
// frames below it and for the slots that mid-routine entries use above it.
std::vector<harness::Region> regions() {
  return {{ram(0x100000), 0x1000}, {ram(0x1E0000), 0x20000}, {ram(0x1FCD000), 0x2000}};
}

// What each routine may store besides its own frame: unpack fills the record
// at a1 (the tests' record a), the addition core writes its scratch record at
// a2; pack and the compare core store nothing, the wrappers and conversions
// only into their frames.
std::vector<harness::Span> writes_of(u32 start) {
  // The answer holds only for the fixture addresses. A test that places its records elsewhere, or
  // enters a routine in the middle, has to pass its own span list.
  if (start == kFunpack) return {{kRecA, kRecBytes}};
  if (start == kParts) return {{kScratch, kRecBytes}};
  return {};
}

// `frame`: bytes above the starting sp a run entered inside a frame may store to.
harness::Setup setup(std::function<void(EeContext&)> init, std::vector<harness::Span> writes, u32 frame = 0) {
  // The order inside the initialiser matters: memory is cleared, the NaN record and sp are set,
  // and the caller's init comes last so that it can replace either of them. The NaN record test
  // and the right-shift test depend on that. The caller's function is copied in, but whatever it
  // captured by reference must outlive the run.
  return harness::Setup{[init](EeContext& c) {
                          clear_fixtures();
                          put_rec(kNanRecord, {1, 0, 0, kRecordNanFraction});
                          c.gpr[sp].lo = kSp;
                          if (init) init(c);
                        },
                        regions(), 100000, std::move(writes), frame};
}

bool reached(u32 addr) {
  // A linear search of the harness's probe list. Ask directly after the run in question, before
  // another run in the same test can pass through the same address.
  for (u32 p : harness::probes())
    if (p == addr) return true;
  return false;
}

// The helpers are layered: plain does one run, checked compares the modes and then calls plain,
// run picks between the two by a flag, and the helpers below it only load the registers or records
// one kind of routine takes. Tests then read results from the returned context and from guest
// memory.
class SoftSingle : public UnitTest<0x40C000> {
 protected:
  // Besides running, it enforces two rules for each caller: the run must finish, and no call may
  // go outside the unit. Tests that need another mode bypass it and must check completion
  // themselves.
  static harness::Outcome plain(u32 start, std::function<void(EeContext&)> init, std::vector<harness::Span> writes,
                                u32 frame = 0) {
    harness::Outcome o = harness::run(start, harness::Mode::plain, setup(std::move(init), std::move(writes), frame));
    EXPECT_TRUE(o.finished) << std::hex << start;
    EXPECT_TRUE(o.calls.empty()) << "no call leaves the unit";
    return o;
  }
  // Takes the store list from the start address, which suits runs that enter at a routine's head
  // with the fixture records.
  static harness::Outcome plain(u32 start, std::function<void(EeContext&)> init) {
    return plain(start, std::move(init), writes_of(start));
  }
  // Runs in all three modes first, then returns the plain outcome.
  static harness::Outcome checked(u32 start, std::function<void(EeContext&)> init, std::vector<harness::Span> writes,
                                  u32 frame = 0) {
    // The function and the spans are copied here because the plain run below needs them again and
    // moves them. The plain run has to come last: tests read guest memory after the call, and that
    // memory must be what the plain run left.
    EXPECT_TRUE(harness::same_in_all_modes(start, setup(init, writes, frame))) << std::hex << start;
    return plain(start, std::move(init), std::move(writes), frame);
  }
  // Uses the default store list for both the mode comparison and the final plain run, so the two
  // work under the same limits.
  static harness::Outcome checked(u32 start, std::function<void(EeContext&)> init) {
    return checked(start, std::move(init), writes_of(start));
  }
  // The flag exists for sweeps, where the mode comparison is made on a sample of the cases and the
  // others take the single plain run.
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, bool three_modes,
                              std::vector<harness::Span> writes, u32 frame = 0) {
    return three_modes ? checked(start, std::move(init), std::move(writes), frame)
                       : plain(start, std::move(init), std::move(writes), frame);
  }
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, bool three_modes) {
    return run(start, std::move(init), three_modes, writes_of(start));
  }
  // A routine that takes f12 and f13.
  static harness::Outcome op(u32 start, u32 x, u32 y, bool three_modes = false) {
    // The raw patterns go straight into the registers, so NaN payloads arrive unchanged. Routines
    // with one operand are driven through here as well, with 0 passed for the second.
    return run(
        start,
        [x, y](EeContext& c) {
          c.fpr[12] = x;
          c.fpr[13] = y;
        },
        three_modes);
  }
  // Returns the raw f0 pattern, for routines that answer with a float. Conversions to integer and
  // the compare answer in v0 and need op or cmp.
  static u32 fop(u32 start, u32 x, u32 y, bool three_modes = false) { return op(start, x, y, three_modes).ctx.fpr[0]; }
  // Reads all 64 bits of v0, so a result of -1 passes only if the routine sign-extended it;
  // 0x00000000FFFFFFFF would read as 4294967295.
  static i64 cmp(u32 x, u32 y, bool three_modes = false) {
    return static_cast<i64>(op(kFcmp, x, y, three_modes).ctx.gpr[v0].lo);
  }
  // The addition core on two records; v0 is the result record's address.
  static harness::Outcome parts(const Rec& a, const Rec& b, bool three_modes = false) {
    // Both records are written on each run, after the clearing. The answer may be the address of
    // either operand, the scratch record or the NaN record, so a caller checks v0 before it trusts
    // the contents of kScratch.
    return run(
        kParts,
        [a, b](EeContext& c) {
          put_rec(kRecA, a);
          put_rec(kRecB, b);
          c.gpr[a0].lo = kRecA;
          c.gpr[a1].lo = kRecB;
          c.gpr[a2].lo = kScratch;
        },
        three_modes);
  }
  static harness::Outcome pack(const Rec& r, bool three_modes = false) {
    return run(
        kFpack,
        [r](EeContext& c) {
          put_rec(kRecA, r);
          c.gpr[a0].lo = kRecA;
        },
        three_modes);
  }
  static harness::Outcome int_op(u32 start, u64 x, bool three_modes = false) {
    // The register is loaded with the full 64 bits. A caller with a negative 32-bit value must
    // sign-extend it first with sx, unless an odd upper half is the point of the case.
    return run(
        start, [x](EeContext& c) { c.gpr[a0].lo = x; }, three_modes);
  }
};

// ---- a model of the record rules, for cases the host cannot give ------------------------

Rec m_unpack(u32 x, Rec r = {}) {
  // The parameter r carries the record's earlier contents, and fields that a class does not define
  // are left as they came in: a zero or an infinity keeps the old exponent and fraction. The
  // default argument gives zeros.
  r.sign = x >> 31;
  const u32 e = (x >> 23) & 0xFF, f = x & 0x7FFFFF;
  if (e == 0) {
    r.cls = 2;
  } else if (e == 0xFF) {
    // Bit 20 alone decides the kind of NaN. 0x7FC00000 has fraction 0x400000 with bit 20 clear and
    // becomes class 0, while 0x7F900000 has fraction 0x100000 and becomes class 1.
    r.cls = f == 0 ? 4 : ((f >> 20) & 1);
    if (f != 0) r.frac = f;
  } else {
    // For 0xBFC00000, which is -1.5, e is 127 and f is 0x400000. The exponent becomes 0, and f <<
    // 7 is 0x20000000, which with the implicit one gives 0x60000000.
    r.cls = 3, r.exp = static_cast<i32>(e) - 127, r.frac = (f << 7) | kBit30;
  }
  return r;
}

u32 m_pack(const Rec& r) {
  // Zero in both fields is the starting answer, so a zero class, a zero fraction and a far too
  // small exponent need no assignment to come out as a signed zero.
  u32 e = 0, f = 0;
  // The class is unsigned, so 0x80000000 is not below 2 and goes on to be packed as a number.
  // ORing in bit 20 also keeps the fraction non-zero; a NaN record with fraction 0 would otherwise
  // pack as infinity.
  if (r.cls < 2) {
    e = 0xFF, f = r.frac | 0x100000;
  } else if (r.cls == 4) {
    e = 0xFF;
  } else if (r.cls != 2 && r.frac != 0) {
    // A number whose fraction cancelled to 0 still has class 3, so the test on the fraction is
    // what turns it into a zero, whatever its exponent.
    if (r.exp < -126) {
      const i64 shift = -126 - static_cast<i64>(r.exp);
      // Truncates, with no rounding, and leaves e at 0. Exponent -127 with fraction 0x40000000
      // shifts by 1 and then 7 to give 0x00400000. The limit of 25 loses nothing, since a 31-bit
      // fraction shifted by 26 and 7 is 0 anyway, and it keeps the shift count below the word
      // width.
      f = shift > 25 ? 0 : (r.frac >> shift) >> 7;
    } else if (r.exp > 127) {
      // The fraction stays 0 here, so an exponent above 127 gives infinity and not a NaN.
      e = 0xFF;
    } else {
      e = static_cast<u32>(r.exp + 127);
      // Rounds to nearest, ties to even. The low seven bits are the guard; at exactly 0x40 the
      // amount added is 0x40 if bit 7 is set and 0 if not. 0x400000C0 becomes 0x40000100 and
      // rounds up to an even fraction of 2, 0x40000040 stays, and 0x40000041 plus 0x3F reaches
      // 0x40000080 and rounds up by one.
      u32 s = r.frac + ((r.frac & 0x7F) == 0x40 ? (r.frac & 0x80) >> 1 : 0x3F);
      // 0x7FFFFFFF plus 0x3F is 0x8000003E, which comes down to 0x4000001F with the exponent
      // raised by one. At exponent 127 that makes e 255 while the masked fraction is 0, so
      // rounding past the largest float yields infinity.
      if (s >= kSign) s >>= 1, ++e;
      f = s >> 7;
    }
  }
  // The mask removes the implicit one, which sits at bit 23 after the shift by 7. Only bit 0 of
  // the sign word counts, so a sign of 0xFFFFFFFE packs as positive.
  return ((r.sign & 1) << 31) | ((e & 0xFF) << 23) | (f & 0x7FFFFF);
}

// ---- entries ---------------------------------------------------------------------------------

constexpr u32 kMine[] = {0x40E100, 0x40E210, 0x40E2A0, 0x40E2B4, 0x40E2C8, 0x40E388, 0x40E3C0, 0x40E468, 0x40E4D8,
                         0x40E4F8, 0x40E508, 0x40E518, 0x40E520, 0x40E530, 0x40E550, 0x40E560, 0x40E57C, 0x40E584,
                         0x40E598, 0x40E5B8, 0x40E5C8, 0x40E6D0, 0x40E718, 0x40E77C, 0x40E790, 0x40E7B0, 0x40E7C0,
                         0x40E888, 0x40E8E0, 0x40E8F0, 0x40E938, 0x40E9A8, 0x40E9D4, 0x40EA08, 0x40EA28, 0x40EA38,
                         0x40EA44, 0x40EA58, 0x40EAD8, 0x40EB04, 0x40EB10, 0x40EB28, 0x40EB40, 0x40EBA0, 0x40EBB8,
                         0x40EBD0, 0x40EC38, 0x40EC50, 0x40EC64, 0x40EC70, 0x40EC90, 0x40ECA0, 0x40ECB8, 0x40ECD4};

// Ties kMine to the unit's entry table in both directions: the listed addresses must be stated
// with the expected kinds, and the table may hold no further entry in the address range. A new
// entry in the routines fails here until it is added to kMine, which also puts it in the sweep.
TEST_F(SoftSingle, EveryEntryOfTheFamilyIsAStatedEntry) {
  expect_stated<U>(kMine);
  // entry_number counts from 1, hence the subtraction before indexing the table.
  for (u32 a : {kFpack, kFunpack, kParts, kFadd, kFsub, kFmul, kFdiv, kCmpParts, kFcmp, kS32ToF, kFToS32, kFToU32,
                kFneg, kFmake, kFToD})
    EXPECT_EQ(U::entries[kit::entry_number<0x40C000>(a) - 1].kind, kit::Kind::call_target) << std::hex << a;
  // The loops inside the routines: two alignment loops and the normalising loop of the addition
  // core, two shifts in multiply, the rounds of divide, and the normalising shift of the integer
  // conversion.
  for (u32 a : {0x40E388u, 0x40E3C0u, 0x40E468u, 0x40E6D0u, 0x40E718u, 0x40E888u, 0x40EAD8u})
    EXPECT_EQ(U::entries[kit::entry_number<0x40C000>(a) - 1].kind, kit::Kind::loop_head) << std::hex << a;
  // No other entry lies inside the family.
  u32 inside = 0;
  // Adds one for each address from 0x40E100 up to but not including 0x40ECE0; the comparison
  // result is a bool and counts as 0 or 1.
  for (const kit::Entry& e : U::entries) inside += e.addr >= 0x40E100 && e.addr < 0x40ECE0;
  EXPECT_EQ(inside, std::size(kMine));
}

TEST_F(SoftSingle, TheEntrySweepEntersEveryEntryAtItsLabel) {
  // Real entry numbers start at 1, so the leading 0 names none of the addresses in kMine.
  std::vector<u32> mine = {0};
  for (u32 a : kMine) mine.push_back(kit::entry_number<0x40C000>(a));
  // Entered anywhere, a routine may write any of the three records.
  const std::vector<harness::Span> records = {{kRecA, kRecBytes}, {kRecB, kRecBytes}, {kScratch, kRecBytes}};
  // An entry in the middle of a routine skips its set-up code, so the fixture has to provide
  // registers and stack slots that any of the entries could need. The values need not lead to a
  // meaningful result, only to a run that ends without a failure.
  harness::Setup s = setup(
      [](EeContext& c) {
        // Two valid numbers of opposite sign with different exponents, so cores entered at their
        // head or inside have ordinary operands to work on.
        put_rec(kRecA, {3, 0, 2, kBit30});
        put_rec(kRecB, {3, 1, 0, kBit30 | 0x100});
        wr32(kFloat, kOne);
        // Entered mid-routine, each frame size finds its ra slot returning to
        // the harness: 96 bytes (sp+80), 80 (sp+64), 48 (sp+32), 32 (sp+16).
        for (u32 off : {80u, 64u, 32u, 16u}) wr64(kSp + off, 0x1000);
        c.gpr[a0].lo = kRecA, c.gpr[a1].lo = kRecB, c.gpr[a2].lo = kScratch;
        // Code past the prologue or past a call expects record addresses in these registers, so
        // they point at real records and a load or store through them stays inside the fixtures.
        c.gpr[s0].lo = kRecB, c.gpr[v0].lo = kScratch;
        // Loop registers that end their loops: shift counts, bits and bounds.
        c.gpr[t0].lo = 1, c.gpr[a3].lo = 3, c.gpr[t9].lo = 4, c.gpr[at].lo = kBit30;
      },
      records);
  // Lower than the figure setup passes, since an entry here needs few steps and a loop started
  // with unsuitable registers should be stopped early.
  s.max_dispatches = 5000;
  s.frame = 96;  // the largest frame of these routines (add, subtract, multiply)
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

// ---- guest_funpack ----------------------------------------------------------------------------------

TEST_F(SoftSingle, UnpackFillsTheRecordAndLeavesItsTemporaries) {
  // Recognisable values that no case produces for exponent and fraction, so a field that unpack
  // should leave alone can be told from one it wrote.
  const Rec kBefore{0x55, 0x66, 0x77, 0x88888888};
  // The temporaries follow a pattern. a2 holds the biased exponent; a0 ends as the sign for zeros,
  // infinities and NaNs but as the unbiased exponent for numbers; v1 is the fraction, shifted for
  // numbers and raw otherwise. v0 equals the class except for NaNs, where it is 1 even when the
  // record gets class 0.
  const struct {
    u32 x;
    Rec want;
    u64 v0, v1, a2, a0;
    u64 cycles;
  } cases[] = {
      // Zeros, subnormals among them, keep exponent and fraction.
      {0x00000000, {2, 0, 0x77, 0x88888888}, 2, 0, 0, 0, 12},
      {0x00000001, {2, 0, 0x77, 0x88888888}, 2, 1, 0, 0, 12},
      {0x807FFFFF, {2, 1, 0x77, 0x88888888}, 2, 0x7FFFFF, 0, 1, 12},
      // Infinities keep both too; NaNs keep the exponent and take the raw fraction.
      {0x7F800000, {4, 0, 0x77, 0x88888888}, 4, 0, 0xFF, 0, 17},
      {0xFF800000, {4, 1, 0x77, 0x88888888}, 4, 0, 0xFF, 1, 17},
      {0x7FC00000, {0, 0, 0x77, 0x400000}, 1, 0x400000, 0xFF, 0, 20},  // the usual quiet NaN reads as signalling
      {0xFF800001, {0, 1, 0x77, 1}, 1, 1, 0xFF, 1, 20},
      {0x7F900000, {1, 0, 0x77, 0x100000}, 1, 0x100000, 0xFF, 0, 21},
      {0xFFFFFFFF, {1, 1, 0x77, 0x7FFFFF}, 1, 0x7FFFFF, 0xFF, 1, 21},
      // Numbers: the implicit one at bit 30 and 7 guard bits.
      {kOne, {3, 0, 0, kBit30}, 3, kBit30, 127, 0, 20},
      {0xBFC00000, {3, 1, 0, kBit30 | (1u << 29)}, 3, kBit30 | (1u << 29), 127, 0, 20},
      {kMinNormal, {3, 0, -126, kBit30}, 3, kBit30, 1, sx(static_cast<u32>(-126)), 20},
      {kMax, {3, 0, 127, 0x7FFFFF80}, 3, 0x7FFFFF80, 0xFE, 127, 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(hex32(k.x));
    // The input float and the old record are written inside the initialiser because setup clears
    // memory before each run; written outside, they would be gone.
    const harness::Outcome o = checked(kFunpack, from_marked(kSp, [&](EeContext& c) {
                                         wr32(kFloat, k.x);
                                         put_rec(kRecA, kBefore);
                                         c.gpr[a0].lo = kFloat;
                                         c.gpr[a1].lo = kRecA;
                                       }));
    // Read from guest memory after the call, so it is the record of the plain run that checked
    // makes last.
    EXPECT_EQ(get_rec(kRecA), k.want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.a2);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.a0);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kRecA);
    EXPECT_EQ(o.cycles, k.cycles);
    // The list names the registers that may differ: unpack's results and temporaries, and those
    // the set-up loads. A change in the routine that dirties one more register fails here.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, ra, sp}));
    // Holds the model to the same hand-written table as the routine, which is what allows later
    // tests to use the model for patterns that have no row.
    EXPECT_EQ(m_unpack(k.x, kBefore), k.want) << "the model agrees";
  }
}

// ---- guest_fpack and guest_fmake ------------------------------------------------------------------

struct PackCase {
  const char* what;
  Rec r;
  // Checked twice, against f0 of the routine and against m_pack, so a wrong row cannot pass by
  // agreeing with only one of them.
  u32 want;
  u32 e;  // a3
  // For a number the register still shows the implicit one: 1.0 leaves 0x800000, of which the
  // packed pattern keeps the low 23 bits, all 0.
  u32 f;  // a1, before masking
  u64 cycles;
};

// The costs show the path taken. A normal number costs 46, a tie 3 more and a carry out of
// rounding 3 more again, so a tie that carries costs 52. Truncation to a subnormal costs 42, a
// shift past 25 costs 44 and exponent overflow 43.
const PackCase kPackCases[] = {
    {"a signalling NaN gets bit 20", {0, 0, 5, 0x400000}, 0x7FD00000, 0xFF, 0x500000, 30},
    {"a quiet NaN keeps its sign", {1, 1, 0, 0x100123}, 0xFF900123, 0xFF, 0x100123, 30},
    {"NaN bits above 23 are dropped", {0, 0, 0, 0xF0000005}, 0x7F900005, 0xFF, 0xF0100005, 30},
    {"infinity", {4, 1, 99, 12345}, 0xFF800000, 0xFF, 0, 32},
    {"zero class", {2, 1, 7, kBit30}, 0x80000000, 0, 0, 33},
    {"zero fraction, any exponent", {3, 0, 1000, 0}, 0x00000000, 0, 0, 32},
    {"zero fraction, negative", {3, 1, -5000, 0}, 0x80000000, 0, 0, 32},
    {"only bit 0 of the sign", {3, 0xFFFFFFFE, 0, kBit30}, kOne, 0x7F, kBit30 >> 7, 46},
    {"1.0", {3, 0, 0, kBit30}, kOne, 0x7F, kBit30 >> 7, 46},
    {"an unknown class is a number", {9, 1, 0, kBit30}, 0xBF800000, 0x7F, kBit30 >> 7, 46},
    {"a class word with the top bit is a number, not a NaN", {0x80000000u, 1, 0, kBit30}, 0xBF800000, 0x7F,
     kBit30 >> 7, 46},
    {"below half rounds down", {3, 0, 0, kBit30 | 0x3F}, kOne, 0x7F, kBit30 >> 7, 46},
    {"above half rounds up", {3, 0, 0, kBit30 | 0x41}, kOne + 1, 0x7F, (kBit30 >> 7) + 1, 46},
    {"tie with bit 7 clear stays", {3, 0, 0, 0x40000040}, kOne, 0x7F, kBit30 >> 7, 49},
    {"tie with bit 7 set rounds up", {3, 0, 0, 0x400000C0}, 0x3F800002, 0x7F, (kBit30 >> 7) + 2, 49},
    {"rounding carries to 2.0", {3, 0, 0, 0x7FFFFFFF}, 0x40000000, 0x80, kBit30 >> 7, 49},
    {"rounding carries past the largest", {3, 0, 127, 0x7FFFFFFF}, kInf, 0xFF, kBit30 >> 7, 49},
    {"tie carries", {3, 1, 0, 0x7FFFFFC0}, 0xC0000000, 0x80, kBit30 >> 7, 52},
    {"largest finite", {3, 0, 127, 0x7FFFFF80}, kMax, 0xFE, 0x7FFFFF80 >> 7, 46},
    {"smallest normal", {3, 0, -126, kBit30}, kMinNormal, 1, kBit30 >> 7, 46},
    {"exponent 128 overflows", {3, 1, 128, kBit30}, 0xFF800000, 0xFF, 0, 43},
    {"huge exponent overflows", {3, 0, 0x7FFFFFFF, kBit30}, kInf, 0xFF, 0, 43},
    {"subnormal, shift 1", {3, 0, -127, kBit30}, 0x00400000, 0, kBit30 >> 8, 42},
    {"subnormal, a fraction word with bit 31 shifts in zeros", {3, 0, -127, 0x80000000u}, 0x00000000, 0, 0x00800000,
     42},
    {"subnormal is truncated", {3, 0, -127, 0x7FFFFFFF}, 0x007FFFFF, 0, 0x7FFFFFFF >> 8, 42},
    {"smallest subnormal, shift 23", {3, 1, -149, kBit30}, 0x80000001, 0, 1, 42},
    {"shift 25 still shifts", {3, 1, -151, 0x7FFFFFFF}, 0x80000000, 0, 0, 42},
    {"shift 26 gives zero", {3, 0, -152, kBit30}, 0x00000000, 0, 0, 44},
    {"huge negative exponent", {3, 1, static_cast<i32>(0x80000000), kBit30}, 0x80000000, 0, 0, 44},
};

// The registers left behind are checked as well as the result. They are part of the behaviour
// being kept, so a rewrite of pack that returns the right float with other leftovers fails.
TEST_F(SoftSingle, PackMakesEachPatternWithItsTemporaries) {
  for (const PackCase& k : kPackCases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = checked(kFpack, from_marked(kSp, [&](EeContext& c) {
                                         put_rec(kRecA, k.r);
                                         c.gpr[a0].lo = kRecA;
                                       }));
    EXPECT_EQ(hex32(o.ctx.fpr[0]), hex32(k.want));
    EXPECT_EQ(hex32(m_pack(k.r)), hex32(k.want)) << "the model agrees";
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(k.want)) << "a2 holds the result sign-extended";
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[a3].lo, k.e);
    // The exponent field in place but without the sign; for infinity this is 0xFF << 23, or
    // 0x7F800000, even when the result is negative.
    EXPECT_EQ(o.ctx.gpr[a0].lo, u64{k.e} << 23);
    // Sign-extended from 32 bits, which matters for the row whose fraction word is 0xF0100005: the
    // register then reads 0xFFFFFFFFF0100005.
    EXPECT_EQ(hex64(o.ctx.gpr[a1].lo), hex64(sx(k.f)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x7FFFFFFFu);
    // v1 holds the sign moved to bit 31 while t0 keeps the sign word as it was read, so a sign of
    // 0xFFFFFFFE gives 0 in v1 and the extended original in t0.
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx((k.r.sign & 1) << 31));
    EXPECT_EQ(o.ctx.gpr[t0].lo, sx(k.r.sign));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, ra, sp}));
    EXPECT_TRUE(o.stores.empty()) << "pack only reads the record";
  }
}

TEST_F(SoftSingle, UnpackThenPackGivesBackEveryNormalAndInfinitePattern) {
  // A sampled sweep over all exponents; NaNs come back with bit 20 set and
  // subnormals as signed zeros.
  for (u64 i = 0; i < 0x100000000ull; i += 0x10001ull * 7) {
    // The counter has 64 bits because a 32-bit one would wrap before reaching 2^32 and never end
    // the loop. The step of 0x70007 changes the upper and the lower half together and visits 9363
    // patterns.
    const u32 x = static_cast<u32>(i);
    Rec r = m_unpack(x);
    const u32 e = (x >> 23) & 0xFF;
    // A zero or subnormal keeps just its sign, a NaN gains bit 20, and anything else must return
    // exactly. With 0x7FC00000 the expected result is 0x7FD00000.
    const u32 want = e == 0 ? (x & kSign) : (e == 0xFF && (x & 0x7FFFFF)) ? (x | 0x100000) : x;
    ASSERT_EQ(hex32(m_pack(r)), hex32(want)) << hex32(x);
  }
  // The routines themselves on a smaller sample, through guest_fneg twice.
  for (u32 x : {kOne, kMax, kMinNormal, 0xC2F6E979u, 0x7FC00000u, 0x00000001u, 0x80400000u, kInf | kSign}) {
    // Negation unpacks, flips the sign and packs, so two of them test the round trip through the
    // real code. The first pass already drops subnormals and sets bit 20; the second must change
    // nothing but the sign.
    const u32 once = fop(kFneg, x, 0);
    const u32 twice = fop(kFneg, once, 0);
    const u32 e = (x >> 23) & 0xFF;
    const u32 want = e == 0 ? (x & kSign) : (e == 0xFF && (x & 0x7FFFFF)) ? (x | 0x100000) : x;
    EXPECT_EQ(hex32(twice), hex32(want)) << hex32(x);
    EXPECT_EQ(hex32(once), hex32(want ^ kSign)) << hex32(x);
  }
}

TEST_F(SoftSingle, MakeBuildsTheRecordInItsFrameAndPacksIt) {
  // Covers one row each from the main outcomes of pack, so the cost can be stated as pack's known
  // cost plus a fixed part for the wrapper.
  const struct {
    u32 cls, sign, exp, frac, want;
    u64 pack_cycles;
  } cases[] = {
      {2, 1, 0, 0, 0x80000000, 33},
      {3, 0, 0, 0x400000C0, 0x3F800002, 49},
      {3, 0xFFFFFFFF, static_cast<u32>(-127), kBit30, 0x80400000, 42},
      {0, 0, 0, 1, 0x7F900001, 30},
      {4, 0, 0, 0, kInf, 32},
  };
  for (const auto& k : cases) {
    // The fields arrive in a0 to a3 as values, not through a pointer; the routine has to build the
    // record itself before it can call pack.
    const harness::Outcome o = checked(kFmake, [&](EeContext& c) {
      c.gpr[a0].lo = k.cls | 0xABCD000000000000;  // only the low words are stored
      c.gpr[a1].lo = k.sign;
      c.gpr[a2].lo = k.exp;
      c.gpr[a3].lo = k.frac;
    });
    EXPECT_EQ(hex32(o.ctx.fpr[0]), hex32(k.want));
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(k.want));
    // Eight cycles before the call to pack and three after it; a zero, for instance, costs 8 + 33
    // + 3 = 44.
    EXPECT_EQ(o.cycles, 8 + k.pack_cycles + 3);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(rd64(kSp - 32 + 16), 0x1000u) << "ra saved at sp+16";
    // The frame has been released, but its 32 bytes below sp are untouched since, so the record
    // can still be read. Its sign word is the whole value passed in, such as 0xFFFFFFFF; the
    // reduction to bit 0 happens in pack.
    EXPECT_EQ(get_rec(kSp - 32), (Rec{k.cls, k.sign, static_cast<i32>(k.exp), k.frac}));
  }
}

// ---- guest_fadd_parts ----------------------------------------------------------------------------------

TEST_F(SoftSingle, CoreReturnsTheRecordTheSpecialCasesChoose) {
  // The values are chosen so that each class is a different record and the address in v0 tells
  // which one the core selected.
  const Rec num{3, 0, 1, kBit30}, neg{3, 1, 1, kBit30}, zp{2, 0, 0, 0}, zn{2, 1, 0, 0};
  const Rec inf{4, 0, 0, 0}, ninf{4, 1, 0, 0}, nan{1, 0, 0, 0x100001}, snan{0, 1, 0, 5};
  // The rows also fix the order of the tests: a NaN in a wins over a NaN in b, NaNs come before
  // infinities, and infinities before zeros. Swapping two tests in the core would change the
  // address returned.
  const struct {
    const char* what;
    Rec a, b;
    u32 want;
  } cases[] = {
      {"a NaN", nan, num, kRecA},
      {"a signalling NaN", snan, nan, kRecA},
      {"b NaN", num, snan, kRecB},
      {"inf + inf", inf, inf, kRecA},
      {"inf - inf", inf, ninf, kNanRecord},
      {"-inf + inf", ninf, inf, kNanRecord},
      {"inf + x", inf, neg, kRecA},
      {"x + inf", neg, ninf, kRecB},
      {"x + 0", num, zn, kRecA},
      {"0 + x", zp, neg, kRecB},
      {"0 + inf", zn, inf, kRecB},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = parts(k.a, k.b, true);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    // Compares with zeros because the fixture was cleared before the run. Callers must use the
    // returned address, since in these cases the scratch record holds no result.
    EXPECT_EQ(get_rec(kScratch), Rec{}) << "the scratch record is not written";
    EXPECT_TRUE(o.stores.empty()) << "a special case stores nothing";
  }
  // Two zeros: a copy of a in the scratch record, the signs ANDed.
  for (u32 sa : {0u, 1u})
    for (u32 sb : {0u, 1u}) {
      // The odd exponents and fractions mean nothing for a zero; they show that a's whole record
      // is copied and nothing but the sign depends on b. The AND yields -0 only when both operands
      // are -0.
      const Rec a{2, sa, 0x1234, 0x5555}, b{2, sb, 0x77, 0x99};
      const harness::Outcome o = parts(a, b, true);
      EXPECT_EQ(o.ctx.gpr[v0].lo, kScratch);
      EXPECT_EQ(get_rec(kScratch), (Rec{2, sa & sb, 0x1234, 0x5555}));
    }
}

// Class words are compared unsigned: one with its top bit set is no NaN,
// infinity or zero, so both cores take the record for a number, with the
// result and the cost of class 3.
TEST_F(SoftSingle, CoresTakeARecordWhoseClassWordHasTheTopBitSetForANumber) {
  // Opposite signs and different exponents send the addition through alignment and subtraction, so
  // a wrongly classified operand would change both the sum and the cycle count.
  const Rec x{3, 0, 2, kBit30 | 0x300}, y{3, 1, 0, kBit30 | 0x101};
  for (u32 core : {kParts, kCmpParts}) {
    auto run_core = [&](const Rec& a, const Rec& b, bool three_modes) {
      return run(
          core,
          [a, b](EeContext& c) {
            put_rec(kRecA, a);
            put_rec(kRecB, b);
            c.gpr[a0].lo = kRecA, c.gpr[a1].lo = kRecB, c.gpr[a2].lo = kScratch;
          },
          three_modes);
    };
    const harness::Outcome number = run_core(x, y, false);
    // Saved now, because later runs clear and rewrite the scratch record. For the compare core it
    // stays all zeros, and the comparison below then shows that nothing was written.
    const Rec sum = get_rec(kScratch);
    if (core == kParts) {
      // The core writes class 3 itself; were it to copy the operand's class word, the cases with
      // 0x80000003 would leave another record.
      ASSERT_EQ(sum.cls, 3u);
    }
    // The first value has a valid class in its low bits and the second reads as -1 when signed. A
    // signed test for "below 2" would take both for NaNs.
    for (u32 cls : {0x80000003u, 0xFFFFFFFFu})
      for (bool second : {false, true}) {
        SCOPED_TRACE(testing::Message() << std::hex << core << ": class " << cls << (second ? " in b" : " in a"));
        Rec a = x, b = y;
        (second ? b : a).cls = cls;
        const harness::Outcome o = run_core(a, b, true);
        EXPECT_EQ(o.ctx.gpr[v0].lo, number.ctx.gpr[v0].lo);
        EXPECT_EQ(get_rec(kScratch), sum);
        EXPECT_EQ(o.cycles, number.cycles);
      }
  }
}

// Fractions are unsigned words: one with bit 31 set is shifted right
// logically while aligned, a sum with bit 31 set comes down a bit, and the
// compare core orders them unsigned. Each case takes the path, and the cost,
// of a twin whose fractions stay below bit 31.
TEST_F(SoftSingle, CoresShiftAndCompareFractionsWithBit31SetUnsigned) {
  // In the first row b is two exponents behind. 0x80000013 shifts to 0x40000009 and then to
  // 0x20000005 with the lost bit kept; added to 0x80000005 that is 0xA000000A, which comes down to
  // 0x50000005 with exponent 1. An arithmetic shift would have given 0xC0000009 in the first step.
  const struct {
    const char* what;
    u32 core;
    Rec a, b, twin_a, twin_b;
    Rec sum;   // the scratch record the addition core leaves
    i64 order;  // the compare core's v0
  } cases[] = {
      {"b aligned", kParts, {3, 0, 0, 0x80000005}, {3, 0, -2, 0x80000013}, {3, 0, 0, 0x7FFFFFF5}, {3, 0, -2, 0x7FFFFF13},
       {3, 0, 1, 0x50000005}, 0},
      {"a aligned", kParts, {3, 1, -3, 0x8000002F}, {3, 1, 0, 0x80000009}, {3, 1, -3, 0x4000002F}, {3, 1, 0, 0x7FFFFFF9},
       {3, 1, 1, 0x48000007}, 0},
      {"sum only", kParts, {3, 0, 4, 0x80000005}, {3, 0, 4, 0x100}, {3, 0, 4, 0x7FFFFFF5}, {3, 0, 4, 0x100},
       {3, 0, 5, 0x40000083}, 0},
      {"larger fraction", kCmpParts, {3, 0, 0, 0x80000000}, {3, 0, 0, 1}, {3, 0, 0, kBit30 | 2}, {3, 0, 0, kBit30 | 1},
       {}, 1},
      {"smaller fraction", kCmpParts, {3, 0, 0, 1}, {3, 0, 0, 0x80000000}, {3, 0, 0, kBit30 | 1}, {3, 0, 0, kBit30 | 2},
       {}, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto run_core = [&](const Rec& a, const Rec& b, bool three_modes) {
      return run(
          k.core,
          [a, b](EeContext& c) {
            put_rec(kRecA, a);
            put_rec(kRecB, b);
            c.gpr[a0].lo = kRecA, c.gpr[a1].lo = kRecB, c.gpr[a2].lo = kScratch;
          },
          three_modes);
    };
    // The twin runs first so that the scratch record read afterwards belongs to the case itself.
    const u64 cycles = run_core(k.twin_a, k.twin_b, false).cycles;
    const harness::Outcome o = run_core(k.a, k.b, true);
    if (k.core == kParts) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, kScratch);
      EXPECT_EQ(get_rec(kScratch), k.sum);
    } else {
      // The rows set 0x80000000 against 1. Read as signed, the first would be the smaller, and the
      // result would have the opposite sign.
      EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.order);
    }
    EXPECT_EQ(o.cycles, cycles);
  }
}

TEST_F(SoftSingle, CoreChargesItsLoopCosts) {
  // Each alignment step of b (0x40E388) and of a (0x40E3C0) costs 7.
  auto cost_b_behind = [](int d) { return parts({3, 0, 0, kBit30}, {3, 0, -d, kBit30}).cycles; };
  // Both operands are exact powers of two with the same sign, so the sum stays below 2^31 for any
  // distance of at least 1 and no carry or normalising step blurs the difference in cost.
  auto cost_a_behind = [](int d) { return parts({3, 0, -d, kBit30}, {3, 0, 0, kBit30}).cycles; };
  // Starts at 2 so that both runs of each pair go through the loop and differ by exactly one step;
  // the last distance, 31, is the largest that is still aligned.
  for (int d = 2; d <= 31; ++d) {
    EXPECT_EQ(cost_b_behind(d) - cost_b_behind(d - 1), 7u) << d;
    EXPECT_EQ(cost_a_behind(d) - cost_a_behind(d - 1), 7u) << d;
  }
  // From 32 apart no step runs.
  EXPECT_EQ(cost_b_behind(32), cost_b_behind(100));
  EXPECT_EQ(cost_a_behind(32), cost_a_behind(0x40000000));
  // Each normalising shift (0x40E468) costs 9.
  auto cost_cancel = [](int m) { return parts({3, 0, 0, kBit30 + (1u << m)}, {3, 1, 0, kBit30}).cycles; };
  // The difference is 2^m and needs 30 - m shifts to bring its top bit to bit 30, so lowering m by
  // one must add one shift. m = 29 takes one shift and m = 0 takes thirty.
  for (int m = 1; m <= 29; ++m) EXPECT_EQ(cost_cancel(m - 1) - cost_cancel(m), 9u) << m;
  // And every loop leaves and resumes the same in the three modes.
  parts({3, 0, 0, kBit30}, {3, 0, -20, kBit30 | 0x7F}, true);
  // Here a is the operand behind, so the other alignment loop is the one interrupted; its fraction
  // has no low ones, while the case above shifts some out.
  parts({3, 1, -13, kBit30}, {3, 0, 0, kBit30 | 0x3}, true);
  parts({3, 0, 0, kBit30 + 1}, {3, 1, 0, kBit30}, true);
}

TEST_F(SoftSingle, CoreAlignsWithAStickyBitAndDropsOperandsFarBelow) {
  // "Sticky" means a one shifted out stays in bit 0. With b three behind, 0x40000101 goes to
  // 0x20000081, 0x10000041 and 0x08000021, where a plain shift would end at 0x08000020. Pack needs
  // that bit to tell a tie from a value just above it. In the row with exponents 2^32 - 33 apart,
  // the 32-bit difference wraps to 33 in size, still too far to align. Full cancellation leaves
  // class 3 with fraction 0, which pack turns into a zero.
  const struct {
    const char* what;
    Rec a, b, want;
  } cases[] = {
      {"b one step behind", {3, 0, 0, kBit30}, {3, 0, -1, kBit30 | 0x100}, {3, 0, 0, kBit30 + (kBit30 >> 1) + 0x80}},
      {"shifted-out ones are sticky",
       {3, 0, 0, kBit30},
       {3, 0, -3, kBit30 | 0x101},
       {3, 0, 0, kBit30 + (kBit30 >> 3) + 0x21}},
      {"a behind, then ea = eb", {3, 0, -30, kBit30}, {3, 0, 0, kBit30}, {3, 0, 0, kBit30 + 1}},
      {"b 31 behind", {3, 0, 10, kBit30}, {3, 0, -21, kBit30 | 0xFF}, {3, 0, 10, kBit30 + 1}},
      {"b 32 behind is dropped", {3, 0, 10, kBit30}, {3, 0, -22, 0x7FFFFFFF}, {3, 0, 10, kBit30}},
      {"a 32 behind is dropped", {3, 1, -32, 0x7FFFFFFF}, {3, 1, 0, kBit30}, {3, 1, 0, kBit30}},
      {"exponents 2^32 - 33 apart",
       {3, 0, static_cast<i32>(0x80000003), kBit30},
       {3, 0, 0x7FFFFFE2, kBit30},
       {3, 0, 0x7FFFFFE2, kBit30}},
      {"cancellation is +0", {3, 1, 4, kBit30 | 0x500}, {3, 0, 4, kBit30 | 0x500}, {3, 0, 4, 0}},
      {"a difference normalised", {3, 0, 0, kBit30 + 8}, {3, 1, 0, kBit30}, {3, 0, -27, kBit30}},
      {"a negative difference", {3, 1, 0, kBit30 + 8}, {3, 0, 0, kBit30}, {3, 1, -27, kBit30}},
      {"a sum carrying to bit 31",
       {3, 0, 0, 0x7FFFFF00},
       {3, 0, -1, kBit30 | 0x100},
       {3, 0, 1, kBit30 + (kBit30 >> 2) - 0x40}},
      {"the carry keeps a sticky bit", {3, 0, 0, 0x7FFFFFFF}, {3, 0, 0, kBit30}, {3, 0, 1, 0x5FFFFFFF | 1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = parts(k.a, k.b, true);
    // Unlike the special cases, a sum of two numbers is returned in the scratch record even when
    // one operand was too small to contribute.
    EXPECT_EQ(o.ctx.gpr[v0].lo, kScratch);
    EXPECT_EQ(get_rec(kScratch), k.want);
  }
}

// ---- the arithmetic wrappers against the host ----------------------------------------------------

struct OpCase {
  const char* what;
  // Raw patterns, tried in both orders by the test, so one row covers x - y and y - x as well as
  // both quotients.
  u32 x, y;
};

// Operands and results that are normal, zero or infinite: the routines agree
// with the host bit for bit.
const OpCase kHostCases[] = {
    {"+0 +0", 0, 0},
    {"+0 -0", 0, kSign},
    {"-0 -0", kSign, kSign},
    {"zero and a number", 0, 0xC0500000},
    {"1 and 1", kOne, kOne},
    {"1 and -1", kOne, kOne | kSign},
    {"1 and 3", kOne, 0x40400000},
    {"+inf and 1", kInf, kOne},
    {"1 and -inf", kOne, kInf | kSign},
    {"largest and largest", kMax, kMax},
    {"largest and 2", kMax, 0x40000000},
    {"largest and half an ulp", kMax, 0x73000000},
    {"cancellation to one ulp", kOne + 1, kOne},
    {"smallest normal and 1", kMinNormal, kOne},
    {"smallest normal twice", kMinNormal, kMinNormal},
    {"shift 24, a tie to even", kOne, 0x33800000},
    {"shift 24, a tie to odd", kOne + 1, 0x33800000},
    {"shift 24 and a bit", kOne, 0x33800001},
    {"shift 30: sticky rounds down", kOne, 0x30800000},
    {"shift 40: dropped", kOne, 0x2B800000 | 0x7FFFFF},
    {"one below a power of two", 0x40000000, 0xB4000000},
    {"a tie just below a power of two", 0x40000000, 0xB3800000},
    {"all fraction bits", 0x3FFFFFFF, 0x3FFFFFFF},
    {"pi and e", 0x40490FDB, 0x402DF854},
    {"thirds", 0x3EAAAAAB, 0x3F2AAAAB},
};

// The host's results are computed at run time with the default rounding, to nearest and ties to
// even, which is also what pack does for normal results.
TEST_F(SoftSingle, ArithmeticAgreesWithTheHostOnTheTable) {
  for (const OpCase& k : kHostCases) {
    SCOPED_TRACE(k.what);
    // Swapping matters for add as well: it decides whether a or b is the operand behind and so
    // which alignment loop runs.
    for (bool swap : {false, true}) {
      const u32 x = swap ? k.y : k.x, y = swap ? k.x : k.y;
      const float fx = flt(x), fy = flt(y);
      const struct {
        u32 start;
        float r;
        const char* op;
      } ops[] = {{kFadd, fx + fy, " + "}, {kFsub, fx - fy, " - "}, {kFmul, fx * fy, " * "}, {kFdiv, fx / fy, " / "}};
      for (const auto& o : ops) {
        const int cls = std::fpclassify(o.r);
        // A NaN from the host has a different pattern than the library's NaN record, and a
        // subnormal is rounded by the host but truncated here, so neither can be compared. Both
        // have their own expectations in the table of record rules.
        if (cls == FP_NAN || cls == FP_SUBNORMAL) continue;
        EXPECT_EQ(hex32(fop(o.start, x, y, true)), hex32(bits(o.r))) << hex32(x) << o.op << hex32(y);
      }
    }
  }
}

// A fixed seed makes the sequence repeatable, so a reported pair can be found again. Each index
// belongs to one operation, i % 4, and the draws are shaped to reach alignment, cancellation and
// ties more often than uniform patterns would.
TEST_F(SoftSingle, ArithmeticMatchesTheHostOnASeededSweep) {
  std::mt19937 rng(0x5106E1E);
  int compared[4] = {};
  for (int i = 0; i < 40000; ++i) {
    // Biased exponents 1 to 254, so x is always a normal number and never a zero, subnormal,
    // infinity or NaN.
    const u32 ex = 1 + rng() % 254;
    // Within 30 of x's exponent, so for add and subtract the smaller operand is near enough to be
    // aligned and not dropped.
    i32 ey = static_cast<i32>(ex) + static_cast<i32>(rng() % 61) - 30;
    if (i % 4 >= 2) ey = 1 + static_cast<i32>(rng() % 254);  // any exponent for the product and quotient
    if (i % 7 == 0) ey = static_cast<i32>(ex) + static_cast<i32>(rng() % 5) - 2;  // close: cancellation
    if (ey < 1 || ey > 254) continue;
    u32 fx = rng() & 0x7FFFFF, fy = rng() & 0x7FFFFF;
    // Clearing the low 12 bits leaves multiples of 0x1000.
    if (i % 5 == 0) fy &= ~0xFFFu;  // short fractions make ties
    if (i % 11 == 0) fx = 0x7FFFFF;
    const u32 x = (rng() & kSign) | (ex << 23) | fx;
    const u32 y = (rng() & kSign) | (static_cast<u32>(ey) << 23) | fy;
    const int which = i % 4;
    const u32 starts[] = {kFadd, kFsub, kFmul, kFdiv};
    const float rs[] = {flt(x) + flt(y), flt(x) - flt(y), flt(x) * flt(y), flt(x) / flt(y)};
    // Leaves out overflow, underflow and exact cancellation to zero, so the comparison is confined
    // to results both sides round alike.
    if (std::fpclassify(rs[which]) != FP_NORMAL) continue;
    ++compared[which];
    // 997 shares no factor with 4, so the few cases that run in all three modes are spread over
    // the four operations.
    const u32 got = fop(starts[which], x, y, i % 997 == 0);
    ASSERT_EQ(hex32(got), hex32(bits(rs[which]))) << "op " << which << ": " << hex32(x) << ", " << hex32(y);
  }
  // Each operation gets 10000 of the indices. The bound makes sure the skips above do not quietly
  // empty the sweep after a change to how operands are drawn.
  for (int n : compared) EXPECT_GT(n, 7000);
}

// Random pairs would nearly always be settled by sign or exponent. Equal exponents, equal
// fractions and neighbouring fractions are forced at intervals so that the later steps of the
// compare are reached too.
TEST_F(SoftSingle, CompareMatchesTheHostOrderOnASeededSweep) {
  std::mt19937 rng(0xC0C0);
  for (int i = 0; i < 6000; ++i) {
    const u32 ex = 1 + rng() % 254;
    const u32 ey = i % 3 == 0 ? ex : 1 + rng() % 254;
    u32 fy = rng() & 0x7FFFFF;
    const u32 fx = i % 5 == 0 ? fy : rng() & 0x7FFFFF;
    // The increment can reach 0x800000 when fx is 0x7FFFFF. The mask applied when y is built then
    // wraps the fraction to 0, so it never spills into the exponent.
    if (i % 9 == 0) fy = fx + 1;
    const u32 x = (rng() & kSign) | (ex << 23) | fx, y = (rng() & kSign) | (ey << 23) | (fy & 0x7FFFFF);
    // No NaN can occur with exponents up to 254, so the host's two comparisons settle the order
    // and 0 really means equal.
    const i64 want = flt(x) < flt(y) ? -1 : flt(x) > flt(y) ? 1 : 0;
    ASSERT_EQ(cmp(x, y, i % 499 == 0), want) << hex32(x) << " <=> " << hex32(y);
  }
}

TEST_F(SoftSingle, CompareFollowsTheClassTable) {
  const u32 kQ = 0x7FC00000, kTiny = 0x00000001;
  // A NaN answers 1 whichever side it is on, even against itself, so swapping the operands does
  // not negate the result there. Zeros compare equal whatever their signs, and a subnormal counts
  // as a zero, so two different subnormals give 0.
  const struct {
    u32 x, y;
    i64 want;
  } cases[] = {
      {kQ, kOne, 1},
      {kOne, kQ, 1},
      {kQ, kQ, 1},
      {kQ | kSign, kInf, 1},  // a NaN on either side: 1
      {kInf, kInf, 0},
      {kInf | kSign, kInf, -1},
      {kInf, kInf | kSign, 1},
      {kInf | kSign, kInf | kSign, 0},
      {kInf, kMax, 1},
      {kInf | kSign, kMax, -1},
      {kMax, kInf, -1},
      {kMax, kInf | kSign, 1},
      {0, kSign, 0},
      {kTiny, kSign | 0x7FFFFF, 0},
      {0, kTiny, 0},  // subnormals read as zeros
      {0, kOne, -1},
      {0, kOne | kSign, 1},
      {kOne, kSign, 1},
      {kOne | kSign, 0, -1},
      {kOne, kOne | kSign, 1},
      {0xC0000000, 0xBF800000, -1},
      {kOne, kOne + 1, -1},
      {kOne + 1, kOne, 1},
      {0xBF800001, 0xBF800000, -1},
      {kOne, kOne, 0},
      {0xC1200000, 0xC1200000, 0},
  };
  for (const auto& k : cases) EXPECT_EQ(cmp(k.x, k.y, true), k.want) << hex32(k.x) << " <=> " << hex32(k.y);
}

TEST_F(SoftSingle, CompareCoreGivesTheSignDifferenceOfTwoInfinities) {
  // sb - sa, a difference of the sign words as they stand.
  const harness::Outcome o = run(
      kCmpParts,
      [](EeContext& c) {
        // Sign words of 5 and 2 would not come out of unpack; they make a plain subtraction
        // visible, 2 - 5 = -3. With real signs the same formula gives -1 for minus infinity
        // against plus infinity, 1 the other way round and 0 for equal ones.
        put_rec(kRecA, {4, 5, 0, 0});
        put_rec(kRecB, {4, 2, 0, 0});
        c.gpr[a0].lo = kRecA, c.gpr[a1].lo = kRecB;
      },
      true);
  EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -3);
  // Its row as placed: 14, the charge the compare of two infinities shows
  // beside its unpacks below.
  EXPECT_EQ(o.cycles, 14u);
  EXPECT_TRUE(o.stores.empty()) << "the core only reads the records";
}

// ---- where the arithmetic departs from IEEE on purpose ---------------------------------------------

TEST_F(SoftSingle, SpecialClassesFollowTheRecordRules) {
  // The "made" patterns are the same NaNs after a trip through pack: 0x7FC00000 gains bit 20 and
  // becomes 0x7FD00000, and 0xFF800005 becomes 0xFF900005.
  const u32 kQ = 0x7FC00000, kQmade = 0x7FD00000, kS = 0xFF800005, kSmade = 0xFF900005, kTiny = 0x00000001;
  // The sign of a NaN depends on the operation: multiply gives it the combined sign, so a negative
  // NaN times -1 comes back positive, while divide leaves it alone. Underflow is cut off: the
  // smallest normal times 0x3F7FFFFF is half a unit short of 0x00800000, where the host would
  // round up to that even pattern, but the result here is 0x007FFFFF.
  const struct {
    const char* what;
    u32 start, x, y, want;
  } cases[] = {
      {"the usual quiet NaN comes back with bit 20", kFadd, kQ, kOne, kQmade},
      {"add: b NaN", kFadd, kOne, kS, kSmade},
      {"sub: b's sign flipped, a NaN's too", kFsub, kOne, kQ, kQmade | kSign},
      {"inf - inf is the NaN record", kFsub, kInf, kInf, kRecordNan},
      {"two subnormals sum to +0", kFadd, kTiny, kTiny, 0},
      {"negative subnormals to -0", kFadd, kTiny | kSign, 0x807FFFFF, kSign},
      {"-0 - +0", kFsub, kSign, 0, kSign},
      {"mul: 1 x 1", kFmul, kOne, kOne, kOne},
      {"mul: 0 x inf is the NaN record", kFmul, 0, kInf, kRecordNan},
      {"mul: inf x 0 is the NaN record", kFmul, kInf | kSign, kSign, kRecordNan},
      {"mul: NaN takes the product's sign", kFmul, kQ, kOne | kSign, kQmade | kSign},
      {"mul: a negative NaN by a negative", kFmul, kS, kOne | kSign, kSmade & ~kSign},
      {"mul: b NaN", kFmul, kOne | kSign, kQ, kQmade | kSign},
      {"mul: subnormal operands are zeros", kFmul, kTiny, kMax, 0},
      {"mul: -0 x number", kFmul, kSign, kOne, kSign},
      {"mul: inf x -1", kFmul, kInf, kOne | kSign, kInf | kSign},
      {"mul: overflow to inf", kFmul, kMax, 0xC0000000, kInf | kSign},
      {"mul: underflow truncates", kFmul, kMinNormal, 0x3F7FFFFF, 0x007FFFFF},
      {"mul: far underflow to zero", kFmul, kMinNormal | kSign, kMinNormal, kSign},
      {"div: 1 / 0 is +inf", kFdiv, kOne, 0, kInf},
      {"div: -1 / +0 is -inf", kFdiv, kOne | kSign, 0, kInf | kSign},
      {"div: 1 / subnormal is inf", kFdiv, kOne, kTiny | kSign, kInf | kSign},
      {"div: 0 / 0 is the NaN record", kFdiv, 0, kSign, kRecordNan},
      {"div: inf / inf is the NaN record", kFdiv, kInf, kInf | kSign, kRecordNan},
      {"div: x / inf is a signed zero", kFdiv, kOne, kInf | kSign, kSign},
      {"div: inf / x keeps inf with the sign", kFdiv, kInf, kOne | kSign, kInf | kSign},
      {"div: 0 / x is a signed zero", kFdiv, kSign, kOne, kSign},
      {"div: NaN keeps its own sign", kFdiv, kQ | kSign, kOne, kQmade | kSign},
      {"div: b NaN keeps its own sign", kFdiv, kOne | kSign, kQ, kQmade},
      {"div: 1 / 3", kFdiv, kOne, 0x40400000, 0x3EAAAAAB},
      {"div: underflow truncates", kFdiv, kMinNormal, 0x3F800001, 0x007FFFFF},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(hex32(fop(k.start, k.x, k.y, true)), hex32(k.want));
  }
}

TEST_F(SoftSingle, TheNaNRecordIsReadAsGameData) {
  const harness::Outcome o = plain(kFdiv, [](EeContext& c) {
    // Works because setup calls this function after planting its own record. The replacement is a
    // signalling NaN with a negative sign, so a routine with a built-in constant could not produce
    // the expected result.
    put_rec(kNanRecord, {0, 1, 0, 7});
    c.fpr[12] = 0, c.fpr[13] = 0;
  });
  EXPECT_EQ(hex32(o.ctx.fpr[0]), hex32(0xFF900007)) << "made quiet with bit 20";
  // The bit is added to the packed pattern only. The record in memory is shared by later
  // operations and must keep its class and fraction.
  EXPECT_EQ(get_rec(kNanRecord), (Rec{0, 1, 0, 7})) << "only read";
}

TEST_F(SoftSingle, MultiplyAndDivideChargeTheirLoops) {
  // 1 x 1: the product is 2^60, high 2^28, two shifts at 0x40E718 of 8 each.
  const u64 one = op(kFmul, kOne, kOne, true).cycles;
  // The fraction of 1.5 is 0x60000000, and its square has the high word 0x24000000, one shift
  // short of bit 30. With 1 x 1 the high word is 0x10000000 and needs two, so the two runs differ
  // by one loop step.
  const u64 half = op(kFmul, 0x3FC00000, 0x3FC00000, true).cycles;  // 1.5 x 1.5: high 2^29 * 2.25, one shift
  EXPECT_EQ(one - half, 8u);
  // Unpacked fractions keep the product below 2^62: the right-shift step never runs.
  EXPECT_FALSE(reached(0x40E6D0));
  // The divide: 31 rounds of 8 (a bit set) or 5 (clear), the first one 1 less.
  auto div_cost = [](u32 x, u32 y) { return op(kFdiv, x, y).cycles; };
  // 1 / 1: the first round sets bit 30 and no other; 1.5 / 1 sets bits 30 and 29.
  EXPECT_EQ(div_cost(0x3FC00000, kOne) - div_cost(kOne, kOne), 3u);
  // 1.75 / 1 sets a third bit; all quotients here round the same way.
  EXPECT_EQ(div_cost(0x3FE00000, kOne) - div_cost(0x3FC00000, kOne), 3u);
  // From the record costs: 20 + 20 unpacks, 46 pack, the rest is the divide's own.
  const u64 own = div_cost(kOne, kOne) - 20 - 20 - 46;
  // For 1 / 1 the quotient has one set bit: the first round costs 7 and the other thirty cost 5
  // each, 150 together. With 12 + 35 before them and 8 + 4 after, the divide's own share is 216.
  EXPECT_EQ(own, 12 + 35 + (8 - 1) + 30 * 5 + 8 + 4) << "unpack blocks, tests and set-up, the rounds, rounding, return";
  // Operands whose exact results do not fit in 24 bits, so the interrupted runs also carry a
  // remainder or low product bits through the loops and into rounding.
  op(kFdiv, 0x3F7FFFFF, 0x3F800001, true);
  op(kFmul, 0x3F800001, 0x3F800001, true);
}

TEST_F(SoftSingle, MultiplyRightShiftMovesLowOnlyWhenHighsBitIsSet) {
  // Entered at the step with a product of 2^63 or more in t0:t1 and the
  // exponent in t8: high comes down a bit; low takes (low >> 1) | 2^31 when
  // high's bit 0 is set and is left as it was when not.
  const struct {
    // The first row halves 0x80000080 to 0x40000040, a tie that rounds down to even. In the second
    // the low word 1 survives and marks the value as above the tie. In the third, 0x80000081
    // halves to the same high word, but the bit that fell out is kept in low, so the result again
    // rounds up.
    const char* what;
    u32 high, low, want;
    u64 cycles;
  } cases[] = {
      {"bit 0 clear, low 0: a tie, to even", 0x80000080, 0, 0x40000000, 8 + 3 + 9 + 7 + 49 + 4},
      {"bit 0 clear, low 1 kept: above the tie", 0x80000080, 1, 0x40000001, 8 + 3 + 10 + 7 + 46 + 4},
      {"bit 0 set, low 0 takes 2^31: above the tie", 0x80000081, 0, 0x40000001, 11 + 3 + 10 + 7 + 46 + 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(
        0x40E6D0,
        [&](EeContext& c) {
          // Entering past the prologue, the test has to lay out the 96-byte frame itself: sp is
          // lowered and the return address goes in the slot the epilogue reads. That is why sp is
          // expected back at kSp and not at its starting value.
          c.gpr[sp].lo = kSp - 96;
          wr64(kSp - 96 + 80, 0x1000);
          c.gpr[t0].lo = sx(k.high);
          c.gpr[t1].lo = sx(k.low);
          c.gpr[t8].lo = 0;
        },
        // The step runs in the frame the test made above sp: it fills the
        // result record at sp+32.
        true, {}, 32 + kRecBytes);
    EXPECT_EQ(hex32(o.ctx.fpr[0]), hex32(k.want));
    // The exponent began at 0 in t8, and halving the product must raise it by one to keep the
    // value.
    EXPECT_EQ(get_rec(kSp - 96 + 32).exp, 1);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(SoftSingle, WrappersKeepTheirFrameAndTheCallersRegisters) {
  for (u32 start : {kFadd, kFsub, kFmul}) {
    SCOPED_TRACE(hex32(start));
    const harness::Outcome o = checked(start, [](EeContext& c) {
      c.fpr[12] = bits(2.5f);
      c.fpr[13] = bits(-0.75f);
      // Registers 16 to 23 are s0 to s7. Multiplying by 0x0101010101010101 repeats the register
      // number in all eight bytes, so a register that is swapped, truncated or not restored shows
      // at once.
      for (u32 r = 16; r < 24; ++r) c.gpr[r].lo = 0x0101010101010101 * r;
    });
    // Exact in binary, so no rounding can hide a wrong operand or sign.
    const float want = start == kFadd ? 1.75f : start == kFsub ? 3.25f : -1.875f;
    EXPECT_EQ(hex32(o.ctx.fpr[0]), hex32(bits(want)));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r = 16; r < 24; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x0101010101010101 * r) << "s" << r - 16;
    // The frame is read after it has been released, while its bytes are still in place: records at
    // 0, 16 and 32, the two arguments at 48 and 52, s0 at 64 and ra at 80.
    const u32 f = kSp - 96;
    EXPECT_EQ(rd32(f + 48), bits(2.5f));
    EXPECT_EQ(rd32(f + 52), bits(-0.75f));
    EXPECT_EQ(rd64(f + 64), 0x0101010101010101u * 16);
    EXPECT_EQ(rd64(f + 80), 0x1000u);
    // 2.5 is 1.25 times 2, hence exponent 1 and bits 30 and 28. The record of a must look the same
    // for all three operations.
    EXPECT_EQ(get_rec(f), (Rec{3, 0, 1, kBit30 | (1u << 28)}));
    // The second operand is -0.75, so its record has sign 1. Subtract flips the sign in its own
    // copy before adding, and the flipped 0 stays behind as evidence.
    EXPECT_EQ(get_rec(f + 16).sign, start == kFadd ? 1u : start == kFsub ? 0u : 1u);
    EXPECT_EQ(get_rec(f + 32).cls, 3u);
  }
  // Divide and compare have a smaller frame of 80 bytes with no third record, so their saved
  // arguments and registers sit 16 bytes lower than in the other wrappers.
  for (u32 start : {kFdiv, kFcmp}) {
    SCOPED_TRACE(hex32(start));
    const harness::Outcome o = checked(start, [](EeContext& c) {
      c.fpr[12] = bits(3.0f);
      c.fpr[13] = bits(-0.75f);
      c.gpr[s0].lo = 0x5050505050505050;
    });
    if (start == kFdiv) {
      EXPECT_EQ(hex32(o.ctx.fpr[0]), hex32(bits(-4.0f)));
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    }
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050505050505050u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    const u32 f = kSp - 80;
    EXPECT_EQ(rd32(f + 32), bits(3.0f));
    EXPECT_EQ(rd32(f + 36), bits(-0.75f));
    EXPECT_EQ(rd64(f + 48), 0x5050505050505050u);
    EXPECT_EQ(rd64(f + 64), 0x1000u);
  }
}

// ---- conversions ----------------------------------------------------------------------------------------

TEST_F(SoftSingle, IntegerToFloatMatchesTheHostCast) {
  std::mt19937 rng(0x1A7);
  // Clustered around 2^24, where integers stop being exact in a single and ties appear, and near
  // 2^31, where rounding can carry into the next exponent.
  std::vector<i32> values = {1,          -1,         2,          3,          7,           100,        -100,
                             16777215,   16777216,   16777217,   16777218,   16777219,    -16777217,  33554435,
                             0x40000000, 0x40000040, 0x400000C0, 0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFC0, 0x7FFFFF40};
  // Shifting by 0 to 30 places spreads the values over all magnitudes; unshifted draws would
  // mostly have their top bit near bit 30 and skip the long normalising runs.
  for (int i = 0; i < 3000; ++i) values.push_back(static_cast<i32>(rng()) >> (rng() % 31));
  for (size_t i = 0; i < values.size(); ++i) {
    const i32 v = values[i];
    if (v == 0) continue;
    // The routine looks at the full register, so the value is sign-extended as a 32-bit integer
    // would be held on this machine.
    const harness::Outcome o = int_op(kS32ToF, sx(static_cast<u32>(v)), i % 199 == 0);
    ASSERT_EQ(hex32(o.ctx.fpr[0]), hex32(bits(static_cast<float>(v)))) << v;
  }
  // 16777217 is 2^24 + 1. Shifted up by 6 it is 0x40000040, a tie with bit 7 clear, so it drops
  // back to 2^24.
  EXPECT_EQ(hex32(int_op(kS32ToF, 16777217, true).ctx.fpr[0]), "0x4B800000") << "the tie rounds to even";
  EXPECT_EQ(int_op(kS32ToF, 0, true).ctx.fpr[0], 0u);
  // Only the whole register being 0 makes a zero; the sign is bit 31.
  EXPECT_EQ(hex32(int_op(kS32ToF, 0x100000000, true).ctx.fpr[0]), "0x00000000")
      << "a non-zero register with a zero low word packs a zero fraction";
}

TEST_F(SoftSingle, IntegerToFloatAnswersMinus2To31WithoutPacking) {
  // The magnitude 2^31 does not fit in a signed word, so negating it would give the same value
  // back. The routine returns the finished pattern for this input instead.
  const harness::Outcome o = int_op(kS32ToF, sx(0x80000000), true);
  EXPECT_EQ(hex32(o.ctx.fpr[0]), "0xCF000000");
  EXPECT_EQ(hex64(o.ctx.gpr[at].lo), "0xFFFFFFFFCF000000");
  // Asked before the loop below starts, because those conversions do go through pack.
  EXPECT_FALSE(reached(kFpack));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // Each normalising shift at 0x40EAD8 costs 7.
  for (int k = 1; k <= 29; ++k) {
    // A value with its top bit at k needs 30 - k shifts to reach bit 30, so moving down one place
    // costs one more shift.
    const u64 shorter = int_op(kS32ToF, u64{1} << k).cycles, longer = int_op(kS32ToF, u64{1} << (k - 1)).cycles;
    EXPECT_EQ(longer - shorter, 7u) << k;
  }
}

TEST_F(SoftSingle, FloatToSignedTruncatesAndSaturates) {
  const u32 kQ = 0x7FC00000;
  // Results are 32-bit words sign-extended into v0, so the lower limit reads 0xFFFFFFFF80000000
  // and the upper one 0x7FFFFFFF. Values too large and infinities saturate by sign, NaNs give 0,
  // and fractions are cut towards zero: -7.5 becomes -7.
  const struct {
    u32 x;
    u64 want;
  } cases[] = {
      {0xBFC00000, 0xFFFFFFFFFFFFFFFF},  // -1.5
      {0x4F000000, 0x7FFFFFFF},          // 2^31 saturates
      {0xCF000000, 0xFFFFFFFF80000000},  // -2^31
      {0xCF000001, 0xFFFFFFFF80000000},
      {0x4EFFFFFF, 0x7FFFFF80},
      {kInf, 0x7FFFFFFF},
      {kInf | kSign, 0xFFFFFFFF80000000},
      {kQ, 0},
      {kQ | kSign, 0},
      {0, 0},
      {0x80000001, 0},
      {0x3F7FFFFF, 0},  // below 1
      {0xBF7FFFFF, 0},
      {kOne, 1},
      {0x40F00000, 7},                   // 7.5
      {0xC0F00000, 0xFFFFFFFFFFFFFFF9},  // -7.5
  };
  for (const auto& k : cases) {
    const harness::Outcome o = op(kFToS32, k.x, 0, true);
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(k.want)) << hex32(k.x);
  }
  // In range, the host's truncating cast.
  std::mt19937 rng(0x5132);
  for (int i = 0; i < 3000; ++i) {
    // Biased exponents 100 to 157 mean at most 2^30 times a fraction below 2. The magnitude stays
    // under 2^31, where the host's cast is defined; exponents below 127 cover results of 0.
    const u32 x = (rng() & kSign) | ((100 + rng() % 58) << 23) | (rng() & 0x7FFFFF);
    const i32 want = static_cast<i32>(flt(x));
    ASSERT_EQ(hex64(op(kFToS32, x, 0, i % 211 == 0).ctx.gpr[v0].lo), hex64(sx(static_cast<u32>(want)))) << hex32(x);
  }
}

TEST_F(SoftSingle, FloatToUnsignedFollowsItsList) {
  // Negative input gives 0 instead of wrapping, and 2^32 or more gives all ones. The unsigned word
  // is still sign-extended, so 2147483648 returns 0xFFFFFFFF80000000, and a caller may use only
  // the low 32 bits as the number.
  const struct {
    u32 x;
    u64 want;
  } cases[] = {
      {bits(3.75f), 3},
      {bits(4294967040.0f), 0xFFFFFFFFFFFFFF00},  // normal_exp 31: the word, sign-extended
      {bits(4294967296.0f), 0xFFFFFFFFFFFFFFFF},
      {bits(-0.5f), 0},
      {bits(-3.0f), 0},
      {0x7FC00000, 0},
      {0xFFC00000, 0},
      {kInf, 0xFFFFFFFFFFFFFFFF},
      {kInf | kSign, 0},
      {0, 0},
      {kSign, 0},
      {bits(0.999f), 0},
      {bits(2147483648.0f), 0xFFFFFFFF80000000},
      {bits(2147483520.0f), 0x7FFFFF80},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = op(kFToU32, k.x, 0, true);
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(k.want)) << hex32(k.x);
  }
  std::mt19937 rng(0x0532);
  for (int i = 0; i < 3000; ++i) {
    // No sign bit is drawn, because casting a negative value of -1 or below to unsigned is
    // undefined on the host; the table covers negative input.
    const u32 x = ((100 + rng() % 59) << 23) | (rng() & 0x7FFFFF);  // up to 2^32 exclusive
    const u32 want = static_cast<u32>(flt(x));
    ASSERT_EQ(hex64(op(kFToU32, x, 0, i % 211 == 0).ctx.gpr[v0].lo), hex64(sx(want))) << hex32(x);
  }
}

TEST_F(SoftSingle, NegationAndWideningGoThroughTheRecord) {
  EXPECT_EQ(hex32(fop(kFneg, 0, 0, true)), "0x80000000");
  EXPECT_EQ(hex32(fop(kFneg, kSign, 0, true)), "0x00000000");
  EXPECT_EQ(hex32(fop(kFneg, 0x00000001, 0, true)), "0x80000000") << "a subnormal reads as zero";
  // Both changes show in one result: the sign is flipped and pack sets bit 20.
  EXPECT_EQ(hex32(fop(kFneg, 0x7FC00000, 0, true)), "0xFFD00000");
  EXPECT_EQ(hex32(fop(kFneg, kInf, 0, true)), "0xFF800000");
  const harness::Outcome n = op(kFneg, bits(-2.5f), 0, true);
  EXPECT_EQ(hex32(n.ctx.fpr[0]), hex32(bits(2.5f)));
  EXPECT_EQ(n.ctx.gpr[a2].lo, bits(2.5f));
  // Six cycles before unpack, 20 for unpacking a number, 5 to flip the sign, 46 to pack and 3 to
  // return, 80 in all.
  EXPECT_EQ(n.cycles, 6 + 20 + 5 + 46 + 3);

  // For 0xFF800001 the raw fraction 1 moves to bit 30, giving 0x40000000, and bit 51 is added on
  // top, hence 0xFFF8000040000000. A host cast would move the fraction by 29 places, so NaNs need
  // these explicit rows.
  const struct {
    u32 x;
    u64 want;
  } widen[] = {
      {kOne, 0x3FF0000000000000},
      {kMax, 0x47EFFFFFE0000000},
      {kMinNormal | kSign, 0xB810000000000000},
      {0x00000001, 0x0000000000000000},  // a subnormal reads as zero
      {kSign | 0x007FFFFF, 0x8000000000000000},
      {kInf, 0x7FF0000000000000},
      // The 23 raw bits land at bits 30-52: bit 22 falls off the double's 52,
      // and the pack sets bit 51.
      {0x7FC00000, 0x7FF8000000000000},
      {0xFF800001, 0xFFF8000040000000},
      {0x7F8FFFFF, 0x7FFBFFFFC0000000},
  };
  for (const auto& k : widen) {
    const harness::Outcome o = op(kFToD, k.x, 0, true);
    EXPECT_EQ(hex64(o.ctx.gpr[v0].lo), hex64(k.want)) << hex32(k.x);
  }
  std::mt19937 rng(0xD0B1E);
  for (int i = 0; i < 3000; ++i) {
    // Normal numbers only. Each of them is exact as a double, so the host cast is a full reference
    // with no rounding involved.
    const u32 x = (rng() & kSign) | ((1 + rng() % 254) << 23) | (rng() & 0x7FFFFF);
    ASSERT_EQ(hex64(op(kFToD, x, 0, i % 211 == 0).ctx.gpr[v0].lo), hex64(dbits(static_cast<double>(flt(x)))))
        << hex32(x);
  }
}

TEST_F(SoftSingle, CoreCopiesTwoZerosWithUnalignedMoves) {
  // The frames keep records at word alignment only: the doubleword moves
  // must not need more.
  const harness::Outcome o = run(
      kParts,
      [](EeContext& c) {
        // Four bytes past an 8-aligned address, so a doubleword access that insists on alignment
        // would not work. Exponent and fraction hold distinct patterns to catch halves that are
        // swapped or lost.
        put_rec(kRecA + 4, {2, 1, 0x12345678, 0x9ABCDEF0});
        put_rec(kRecB + 4, {2, 1, 0, 0});
        // Sits directly after the 16-byte record that begins at kScratch + 4. A copy that rounds
        // its last store up to a full aligned doubleword would overwrite it.
        wr32(kScratch + 20, 0xA5A5A5A5);
        c.gpr[a0].lo = kRecA + 4, c.gpr[a1].lo = kRecB + 4, c.gpr[a2].lo = kScratch + 4;
      },
      true, {{kScratch + 4, kRecBytes}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, kScratch + 4);
  EXPECT_EQ(get_rec(kScratch + 4), (Rec{2, 1, 0x12345678, 0x9ABCDEF0}));
  // The word before the record is zero from the clearing, so a store that began too early would
  // leave the class, 2, or some other non-zero word here.
  EXPECT_EQ(rd32(kScratch), 0u) << "nothing before the record";
  EXPECT_EQ(rd32(kScratch + 20), 0xA5A5A5A5u) << "nothing after it";
  EXPECT_EQ(o.cycles, 29u);
}

TEST_F(SoftSingle, BackwardBranchesToReturnBlocksLeaveAndResumeThere) {
  // The dispatch count shows how the run was broken up. A branch inside the routine itself needs a
  // second dispatch to go on; one inside a core needs a third, to resume the wrapper.
  const struct {
    const char* what;
    u32 start, x, y, block;
    u64 dispatches;
  } cases[] = {
      // In the routine itself: one leave, then on from the block.
      {"to u32 of a negative number", kFToU32, bits(-2.0f), 0, 0x40EBD0, 2},
      {"to u32 below 1", kFToU32, bits(0.25f), 0, 0x40EBD0, 2},
      {"to s32 below 1", kFToS32, bits(-0.25f), 0, 0x40EB40, 2},
      // In a core: the leave unwinds the wrapper too, which the core's
      // return then resumes at its return point.
      {"compare: b zero", kFcmp, kOne, 0, 0x40E938, 3},
      {"compare: signs differ", kFcmp, kOne, kOne | kSign, 0x40E938, 3},
      {"compare: ea > eb", kFcmp, 0x40000000, kOne, 0x40E938, 3},
      {"compare: ea < eb", kFcmp, kOne, 0x40000000, 0x40E9D4, 3},
      {"compare: fa > fb", kFcmp, kOne + 1, kOne, 0x40E9A8, 3},
      {"compare: fa < fb", kFcmp, kOne, kOne + 1, 0x40E9D4, 3},
      {"add: infinity and a number", kFadd, kInf, kOne, 0x40E2B4, 3},
      {"add: zero and a number", kFadd, 0, kOne, 0x40E2C8, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&](EeContext& c) {
      c.fpr[12] = k.x;
      c.fpr[13] = k.y;
    };
    // Calls the harness directly because plain would choose the mode itself. The check on
    // finishing therefore has to be repeated here.
    const harness::Outcome o = harness::run(k.start, harness::Mode::forced_leave, setup(init, writes_of(k.start)));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.dispatches, k.dispatches);
    // The count alone could match by a different route, so the probe confirms that the expected
    // return block was the one entered.
    EXPECT_TRUE(reached(k.block));
  }
}

// The straight-line charges no description states are placed; these totals
// (the unpacks and packs included, whose costs are stated) keep them fixed.
TEST_F(SoftSingle, PlacedPathCostsStayAsPlaced) {
  const u32 kQ = 0x7FC00000;
  // The sums are written in parts so that a mismatch can be traced. In the first row 22 is the
  // wrapper, 20 + 20 the unpacks, 54 the core and 46 the pack. An unpack costs 12 for a zero and
  // 17 for an infinity; subtract's own share is 25, which is 3 more than add's.
  const struct {
    const char* what;
    u32 start, x, y;
    u64 cycles;
  } cases[] = {
      {"add: two numbers, equal exponents", kFadd, kOne, kOne, 22 + 20 + 20 + 54 + 46},
      {"add: a NaN", kFadd, kQ, kOne, 22 + 20 + 20 + 7 + 30},
      {"sub: cancellation", kFsub, kOne, kOne, 25 + 20 + 20 + 57 + 32},
      {"mul: 1 x 1", kFmul, kOne, kOne, 80 + 20 + 20 + 46},
      {"mul: 1.5 x 1.5", kFmul, 0x3FC00000, 0x3FC00000, 72 + 20 + 20 + 46},
      {"mul: a NaN", kFmul, kQ, kOne, 32 + 20 + 20 + 30},
      {"mul: b NaN", kFmul, kOne, kQ, 34 + 20 + 20 + 30},
      {"mul: infinity x 0", kFmul, kInf, 0, 35 + 17 + 12 + 30},
      {"mul: 0 x infinity", kFmul, 0, kInf, 37 + 12 + 17 + 30},
      {"mul: infinity x 1", kFmul, kInf, kOne, 40 + 17 + 20 + 32},
      {"mul: 1 x infinity", kFmul, kOne, kInf, 42 + 20 + 17 + 32},
      {"mul: 0 x 1", kFmul, 0, kOne, 40 + 12 + 20 + 33},
      {"mul: 1 x 0", kFmul, kOne, 0, 42 + 20 + 12 + 33},
      {"div: a NaN", kFdiv, kQ, kOne, 24 + 20 + 20 + 30},
      {"div: b NaN", kFdiv, kOne, kQ, 26 + 20 + 20 + 30},
      {"div: infinity / infinity", kFdiv, kInf, kInf, 37 + 17 + 17 + 30},
      {"div: infinity / 1", kFdiv, kInf, kOne, 39 + 17 + 20 + 32},
      {"div: 0 / 0", kFdiv, 0, 0, 39 + 12 + 12 + 30},
      {"div: 0 / 1", kFdiv, 0, kOne, 41 + 12 + 20 + 33},
      {"div: 1 / infinity", kFdiv, kOne, kInf, 42 + 20 + 17 + 32},
      {"div: 1 / 0", kFdiv, kOne, 0, 41 + 20 + 12 + 32},
      {"div: 1 / 1.5, the numerator shifted", kFdiv, kOne, 0x3FC00000, 264 + 20 + 20 + 46},
      // guest_fcmp: 19 of its own, then the class table row of the core.
      {"cmp: a NaN", kFcmp, kQ, kOne, 19 + 20 + 20 + 7},
      {"cmp: b NaN", kFcmp, kOne, kQ, 19 + 20 + 20 + 9},
      {"cmp: two infinities", kFcmp, kInf, kInf, 19 + 17 + 17 + 14},
      {"cmp: a infinite", kFcmp, kInf, kOne, 19 + 17 + 20 + 16},
      {"cmp: b infinite", kFcmp, kOne, kInf, 19 + 20 + 17 + 16},
      {"cmp: two zeros", kFcmp, 0, 0, 19 + 12 + 12 + 18},
      {"cmp: a zero", kFcmp, 0, kOne, 19 + 12 + 20 + 19},
      {"cmp: b zero", kFcmp, kOne, 0, 19 + 20 + 12 + 20},
      {"cmp: signs differ", kFcmp, kOne, kOne | kSign, 19 + 40 + 22},
      {"cmp: ea > eb", kFcmp, 0x40000000, kOne, 19 + 40 + 26},
      {"cmp: ea < eb", kFcmp, kOne, 0x40000000, 19 + 40 + 30},
      {"cmp: fa > fb", kFcmp, kOne + 1, kOne, 19 + 40 + 33},
      {"cmp: fa < fb", kFcmp, kOne, kOne + 1, 19 + 40 + 35},
      {"cmp: equal", kFcmp, kOne, kOne, 19 + 40 + 33},
      {"to s32: a number", kFToS32, 0x3FC00000, 0, 25 + 20},
      {"to s32: a negative number", kFToS32, 0xBFC00000, 0, 27 + 20},
      {"to s32: zero", kFToS32, 0, 0, 16 + 12},
      {"to s32: infinity", kFToS32, kInf, 0, 20 + 17},
      {"to s32: below 1", kFToS32, 0xBF000000, 0, 19 + 20},
      {"to u32: a number", kFToU32, 0x3FC00000, 0, 27 + 20},
      {"to u32: zero", kFToU32, 0, 0, 16 + 12},
      {"to u32: negative", kFToU32, 0xBF800000, 0, 17 + 20},
      {"to u32: infinity", kFToU32, kInf, 0, 19 + 17},
      {"to u32: below 1", kFToU32, 0x3F000000, 0, 21 + 20},
      {"to u32: 2^32 and more", kFToU32, 0x53800000, 0, 23 + 20},
      {"to u32: exponent 31", kFToU32, 0x4F000000, 0, 26 + 20},
      {"to double", kFToD, kOne, 0, 16 + 20 + 8 + 53 + 3},
  };
  // Plain runs are enough here, since other tests compare the modes and this table is only about
  // the totals.
  for (const auto& k : cases) EXPECT_EQ(op(k.start, k.x, k.y).cycles, k.cycles) << k.what;
  // The 33 is pack's cost for the zero class. The next line has no such part, because -2^31 is
  // answered without calling pack.
  EXPECT_EQ(int_op(kS32ToF, 0).cycles, 15u + 33);
  EXPECT_EQ(int_op(kS32ToF, sx(0x80000000)).cycles, 15u);
  // 2^30 already has its top bit in place, so the 23 is the conversion with no normalising step.
  EXPECT_EQ(int_op(kS32ToF, 0x40000000).cycles, 23u + 46);
  EXPECT_EQ(int_op(kS32ToF, sx(0xC0000000)).cycles, 24u + 46) << "a negative value is negated";
  // The longest normalising run: the value 1 must be doubled thirty times to reach bit 30.
  EXPECT_EQ(int_op(kS32ToF, 1).cycles, 23u + 30 * 7 + 46);
  // -3 is negated to 3, whose top bit is bit 1, so it takes 29 shifts, plus the one cycle for the
  // negation.
  EXPECT_EQ(int_op(kS32ToF, sx(0xFFFFFFFD)).cycles, 24u + 29 * 7 + 46);
}

}  // namespace
