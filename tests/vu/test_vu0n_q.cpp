// DIV and RSQRT of native VU0 code: the words and status bits 4-5, and the
// pending result with its commit rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "generated/helpers/vu0_macro.h"
#include "vu/native/vu0_native_q.h"

namespace {

// Operands and results are raw words, because a comparison as host floats would fail for
// 0x7FFFFFFF, which the host reads as a NaN.
constexpr u32 kOne = 0x3F800000u;
constexpr u32 kD = 0x20u;

// With rsqrt set, d is the radicand and the result is n / sqrt(|d|). status_bits is the whole
// expected content of bits 4-5, so 0 means both must end clear.
struct DivCase {
  const char* what;
  bool rsqrt;
  u32 n, d;
  u32 want;
  u32 status_bits;
};

// Quotients are cut, not rounded: 1/3 gives 0x3EAAAAAA where the host's nearest rounding gives
// 0x3EAAAAAB. An operand with a zero exponent counts as a signed zero, so 1/0x00000001 gives
// 0x7FFFFFFF with D. Exponent 255 is an ordinary number: 0x7F800000 is 2^128, and its reciprocal
// 2^-128 is too small for a normal word and becomes zero. Overflow also gives the largest
// magnitude, but without D.
const DivCase kDivCases[] = {
    {"1/3 truncates", false, kOne, 0x40400000u, 0x3EAAAAAAu, 0},
    {"1/-3", false, kOne, 0xC0400000u, 0xBEAAAAAAu, 0},
    {"1/7", false, kOne, 0x40E00000u, 0x3E124924u, 0},
    {"1/+0", false, kOne, 0x00000000u, 0x7FFFFFFFu, kD},
    {"1/denormal", false, kOne, 0x00000001u, 0x7FFFFFFFu, kD},
    {"1/-0", false, kOne, 0x80000000u, 0xFFFFFFFFu, kD},
    {"1/negative denormal", false, kOne, 0x807FFFFFu, 0xFFFFFFFFu, kD},
    {"1/largest", false, kOne, 0x7FFFFFFFu, 0x00000000u, 0},
    {"1/2^128", false, kOne, 0x7F800000u, 0x00000000u, 0},
    {"1/2^127", false, kOne, 0x7F000000u, 0x00000000u, 0},
    {"1/2^-126", false, kOne, 0x00800000u, 0x7E800000u, 0},
    {"-1/2^127 underflows", false, 0xBF800000u, 0x7F000000u, 0x80000000u, 0},
    {"2^127/2^-126 overflows", false, 0x7F000000u, 0x00800000u, 0x7FFFFFFFu, 0},
    {"-largest/2^-126 overflows", false, 0xFFFFFFFFu, 0x00800000u, 0xFFFFFFFFu, 0},
    {"0/0 is D, not I", false, 0x00000000u, 0x00000000u, 0x7FFFFFFFu, kD},
    {"-0/+0", false, 0x80000000u, 0x00000000u, 0xFFFFFFFFu, kD},
    {"+0/3", false, 0x00000000u, 0x40400000u, 0x00000000u, 0},
    {"+0/-3", false, 0x00000000u, 0xC0400000u, 0x80000000u, 0},
    {"denormal numerator is a signed zero", false, 0x80000005u, 0x40400000u, 0x80000000u, 0},
    {"6/3", false, 0x40C00000u, 0x40400000u, 0x40000000u, 0},
    {"rsqrt 4", true, kOne, 0x40800000u, 0x3F000000u, 0},
    {"rsqrt -4 by magnitude", true, kOne, 0xC0800000u, 0x3F000000u, 0},
    {"rsqrt 2", true, kOne, 0x40000000u, 0x3F3504F3u, 0},
    {"rsqrt 3", true, kOne, 0x40400000u, 0x3F13CD3Au, 0},
    {"rsqrt largest", true, kOne, 0x7FFFFFFFu, 0x1F3504F3u, 0},
    {"rsqrt 2^-126", true, kOne, 0x00800000u, 0x5F000000u, 0},
    {"rsqrt +0", true, kOne, 0x00000000u, 0x7FFFFFFFu, kD},
    {"rsqrt -0", true, kOne, 0x80000000u, 0x7FFFFFFFu, kD},
    {"rsqrt denormal", true, kOne, 0x00400000u, 0x7FFFFFFFu, kD},
    {"rsqrt negative denormal", true, kOne, 0x80000001u, 0x7FFFFFFFu, kD},
    {"rsqrt negative numerator, zero radicand", true, 0xBF800000u, 0, 0xFFFFFFFFu, kD},
    {"rsqrt zero numerator", true, 0x80000000u, 0x40800000u, 0x80000000u, 0},
    {"rsqrt -2/4", true, 0xC0000000u, 0x40800000u, 0xBF800000u, 0},
};

TEST(Vu0nQ, DivisionWordsAndFlags) {
  for (const DivCase& c : kDivCases) {
    SCOPED_TRACE(c.what);
    const VuDivResult r = c.rsqrt ? vu0_native_rsqrt_result(c.n, c.d) : vu0_native_div_result(c.n, c.d);
    EXPECT_EQ(r.value, c.want);
    EXPECT_EQ(r.status_bits, c.status_bits);
  }
}

// Issuing writes bits 4-5 at once, whatever they held, and nothing else.
TEST(Vu0nQ, IssueWritesOnlyStatusBits4And5) {
  // 0x10 and 0x20 start with one stale division bit each, which the issue has to replace;
  // 0xFFFFFFFF and 0xFCF show that the bits around them survive.
  const u32 entry_status[] = {0, 0xFFFFFFFFu, 0x10u, 0x20u, 0xFCFu};
  for (const DivCase& c : kDivCases) {
    for (u32 s : entry_status) {
      SCOPED_TRACE(c.what);
      VuRegs r;
      std::memset(&r, 0, sizeof r);
      r.status = s;
      r.mac = 0xABCDu;
      r.clip = 0x123456u;
      r.q = 0x11111111u;
      // Nothing may be pending here: an issue first commits an older result, which would change
      // r.q and break the check that it still holds 0x11111111.
      VuPendingQ q{0, false};
      if (c.rsqrt) {
        vu0_native_rsqrt(r, q, c.n, c.d);
      } else {
        vu0_native_div(r, q, c.n, c.d);
      }
      // Bits 4-5 are replaced, not ORed in: entry status 0x10 with 1/+0 ends as 0x20, and
      // 0xFFFFFFFF with 1/3 ends as 0xFFFFFFCF.
      EXPECT_EQ(r.status, (s & ~0x30u) | c.status_bits);
      EXPECT_EQ(r.mac, 0xABCDu);
      EXPECT_EQ(r.clip, 0x123456u);
      EXPECT_EQ(r.q, 0x11111111u);  // pending, not yet visible
      EXPECT_TRUE(q.pending);
      EXPECT_EQ(q.value, c.want);
    }
  }
}

TEST(Vu0nQ, ZeroDivisorThenNonZeroEndsWithDClear) {
  VuRegs r;
  std::memset(&r, 0, sizeof r);
  VuPendingQ q{0, false};
  vu0_native_div(r, q, kOne, 0);
  EXPECT_EQ(r.status, kD);
  // D is not sticky across divisions: this issue clears the bit left by 1/0, although the quotient
  // of 1/0 reaches r.q only now.
  vu0_native_div(r, q, kOne, 0x40400000u);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.q, 0x7FFFFFFFu);  // the first result, committed by the second issue
  EXPECT_EQ(q.value, 0x3EAAAAAAu);
}

// A sequence of Q events, with Q and pending after each.
enum class Ev { kDiv, kRsqrt, kNewest, kCommitted, kExit };

// want_read counts only for kNewest and kCommitted, and operand only for kDiv and kRsqrt; want_q
// and want_pending are checked after every step.
struct Step {
  Ev ev;
  u32 operand;  // divisor or radicand
  u32 want_read;  // for the readers
  u32 want_q;
  bool want_pending;
};

// count bounds the loop because unused steps are zero-filled, and a zero ev is kDiv: running past
// it would issue 1/0.
struct Sequence {
  const char* what;
  Step steps[6];
  u32 count;
};

// kHalf is 1/sqrt(4). kStart is 5.0, which no division in the sequences yields, so a Q that was
// not yet committed can be told from one that was.
constexpr u32 kThird = 0x3EAAAAAAu, kSeventh = 0x3E124924u, kHalf = 0x3F000000u, kStart = 0x40A00000u;

// In the third sequence Q goes 5.0, 1/3, 1/3, 1/7: the second division pushes out the first
// quotient, and the newest reader then fetches the second. For a reader paired with a division the
// read is listed before the issue; in the other order kNewest would commit and return the new
// quotient.
const Sequence kSequences[] = {
    {"newest reader commits", {{Ev::kDiv, 0x40400000u, 0, kStart, true}, {Ev::kNewest, 0, kThird, kThird, false}}, 2},
    {"committed reader leaves it pending",
     {{Ev::kDiv, 0x40400000u, 0, kStart, true}, {Ev::kCommitted, 0, kStart, kStart, true},
      {Ev::kExit, 0, 0, kThird, false}},
     3},
    {"a new division commits the older one",
     {{Ev::kDiv, 0x40400000u, 0, kStart, true}, {Ev::kDiv, 0x40E00000u, 0, kThird, true},
      {Ev::kCommitted, 0, kThird, kThird, true}, {Ev::kNewest, 0, kSeventh, kSeventh, false}},
     4},
    {"reader paired with a division sees the previous result",
     {{Ev::kRsqrt, 0x40800000u, 0, kStart, true}, {Ev::kNewest, 0, kHalf, kHalf, false},
      {Ev::kDiv, 0x40400000u, 0, kHalf, true}, {Ev::kExit, 0, 0, kThird, false}},
     4},
    {"exit without a division keeps Q", {{Ev::kCommitted, 0, kStart, kStart, false}, {Ev::kExit, 0, 0, kStart, false}}, 2},
    {"newest reader with nothing pending", {{Ev::kNewest, 0, kStart, kStart, false}}, 1},
};

TEST(Vu0nQ, PendingResultAndCommitRules) {
  for (const Sequence& s : kSequences) {
    SCOPED_TRACE(s.what);
    VuRegs r;
    std::memset(&r, 0, sizeof r);
    r.q = kStart;
    // The value is a marker: a commit that ignored pending == false would put 0xDEADBEEF into r.q
    // in the sequences without a division.
    VuPendingQ q{0xDEADBEEFu, false};
    for (u32 i = 0; i < s.count; ++i) {
      const Step& st = s.steps[i];
      SCOPED_TRACE(i);
      switch (st.ev) {
        case Ev::kDiv: vu0_native_div(r, q, kOne, st.operand); break;
        case Ev::kRsqrt: vu0_native_rsqrt(r, q, kOne, st.operand); break;
        case Ev::kNewest: EXPECT_EQ(vu0_native_q_newest(r, q), st.want_read); break;
        // This reader is given only r, so it can neither see nor commit what q holds.
        case Ev::kCommitted: EXPECT_EQ(vu0_native_q_committed(r), st.want_read); break;
        case Ev::kExit: vu0_native_commit_q(r, q); break;
      }
      EXPECT_EQ(r.q, st.want_q);
      EXPECT_EQ(q.pending, st.want_pending);
    }
  }
}

// The EE's VU0 macro-mode DIV is a separate implementation of the same rule.
TEST(Vu0nQ, DivAgreesWithTheMacroModeDivision) {
  // The fixed seed repeats the same operands on each run, so a mismatch can be reproduced.
  std::mt19937 rng(3);
  for (u32 n = 0; n < 200000; ++n) {
    const u32 a = (n & 3) == 0 ? kOne : rng();
    u32 b = rng();
    // The mask keeps sign and fraction, giving signed zeros and denormals in one round of eight;
    // random words alone would have a zero exponent about once in 256.
    if ((n & 7) == 1) b &= 0x807FFFFFu;  // zero exponents
    VuRegs r;
    std::memset(&r, 0, sizeof r);
    // The macro-mode division leaves its quotient in r.q with no pending step, so r can be
    // compared at once; r is cleared each round so that no status bit carries over.
    vu0_div(r, a, b);
    const VuDivResult got = vu0_native_div_result(a, b);
    ASSERT_EQ(got.value, r.q) << std::hex << a << " / " << b;
    ASSERT_EQ(got.status_bits, r.status & 0x30u) << std::hex << a << " / " << b;
  }
}

}  // namespace
