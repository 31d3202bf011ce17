// The exact FMAC model: hand vectors, and a sweep against the host's IEEE
// arithmetic rounding toward zero over the classes where the two agree.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <random>

#include "tests/generated/common/host_float.h"
#include "vu/vu_exact.h"

namespace {

enum class Op { kAdd, kSub, kMul };

struct Vector {
  const char* what;
  Op op;
  u32 a, b, want;
};

// The default branch serves kMul, so a new Op value would silently be multiplied unless it gets
// its own case.
u32 apply(Op op, u32 a, u32 b) {
  switch (op) {
    case Op::kAdd: return exact_add(a, b);
    case Op::kSub: return exact_sub(a, b);
    default: return exact_mul(a, b);
  }
}

constexpr u32 kOne = 0x3F800000u;
constexpr u32 kTwo = 0x40000000u;
constexpr u32 kTiny = 0x0D800000u;  // 2^-100

// Operands and results are bit patterns, since exponent 255 holds ordinary numbers here. For the
// guard bit, 1 - (1 - 2^-24) is 2^-24, or 0x33800000; aligning the smaller operand by one place
// without a spare bit would give 2^-23. In the flushed cancellation the true difference is 2^-149,
// too small for a normal number, so it becomes +0.
const Vector kVectors[] = {
    {"small operand shifted out", Op::kAdd, kOne, 0x33800000u, kOne},
    {"guard bit keeps the last bit", Op::kSub, kOne, 0x3F7FFFFFu, 0x33800000u},
    {"exponent 255 times 2 saturates", Op::kMul, 0x7F800000u, kTwo, 0x7FFFFFFFu},
    {"negative saturation", Op::kMul, 0xFF800000u, kTwo, 0xFFFFFFFFu},
    {"exponent 255 is an ordinary number", Op::kMul, 0x7F800000u, kOne, 0x7F800000u},
    {"sum past exponent 255 saturates", Op::kAdd, 0x7F800000u, 0x7F800000u, 0x7FFFFFFFu},
    {"underflowing product keeps its sign", Op::kMul, kTiny | 0x80000000u, kTiny, 0x80000000u},
    {"underflowing positive product", Op::kMul, kTiny, kTiny, 0x00000000u},
    {"-0 + -0", Op::kAdd, 0x80000000u, 0x80000000u, 0x80000000u},
    {"+0 + -0", Op::kAdd, 0x00000000u, 0x80000000u, 0x00000000u},
    {"-0 + +0", Op::kAdd, 0x80000000u, 0x00000000u, 0x00000000u},
    {"x - x positive", Op::kSub, 0x3FC00000u, 0x3FC00000u, 0x00000000u},
    {"x - x negative", Op::kSub, 0xC1234567u, 0xC1234567u, 0x00000000u},
    {"largest - largest", Op::kSub, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x00000000u},
    {"exponent-0 addend is zero", Op::kAdd, 0x00000001u, kOne, kOne},
    {"exponent-0 augend is zero", Op::kAdd, kOne, 0x807FFFFFu, kOne},
    {"two exponent-0 operands", Op::kAdd, 0x00400000u, 0x80400000u, 0x00000000u},
    {"two negative exponent-0 operands", Op::kAdd, 0x80400000u, 0x80000001u, 0x80000000u},
    {"exponent-0 factor", Op::kMul, 0x80400000u, kOne, 0x80000000u},
    {"exponent-0 factor, other sign", Op::kMul, 0x00400000u, 0xBF800000u, 0x80000000u},
    {"cancellation to the smallest exponent flushes", Op::kSub, 0x00800001u, 0x00800000u, 0x00000000u},
    {"one ulp difference", Op::kSub, 0x3F800001u, kOne, 0x34000000u},
    {"sign of the larger magnitude", Op::kAdd, 0x3F800000u, 0xC0000000u, 0xBF800000u},
    {"product rounds down", Op::kMul, 0x3F800001u, 0x3F800001u, 0x3F800002u},
    {"1.5 * 1.5 normalises", Op::kMul, 0x3FC00000u, 0x3FC00000u, 0x40100000u},
    {"carry into the next exponent", Op::kAdd, 0x3FFFFFFFu, 0x3FFFFFFFu, 0x407FFFFFu},
};

TEST(VuExactArith, HandVectors) {
  for (const Vector& v : kVectors) {
    // Comparing integers keeps +0 and -0 apart, which a float comparison would treat as equal.
    EXPECT_EQ(apply(v.op, v.a, v.b), v.want) << v.what << std::hex << " a " << v.a << " b " << v.b;
  }
}

// Host single-precision result rounding toward zero.
u32 host(Op op, u32 a, u32 b) { return host_float::truncated(a, b, op == Op::kMul); }

u32 make(std::mt19937& rng, u32 e) {
  // Only sign and fraction are random. With `e` in 1-254 the value is normal on the host as well,
  // never a denormal, an infinity or a NaN.
  return (rng() & 0x80000000u) | (e << 23) | (rng() & 0x7FFFFFu);
}

// A `max_exp_diff` of 255 means no special limit and selects the wider spread below. For
// multiplication neither it nor `same_sign` is used.
struct SweepClass {
  const char* what;
  Op op;
  bool same_sign;
  u32 max_exp_diff;  // for additions
};

TEST(VuExactArith, AgreesWithHostTowardZero) {
  const SweepClass classes[] = {
      {"multiplication", Op::kMul, false, 0},
      {"same-sign addition", Op::kAdd, true, 255},
      {"opposite-sign addition, exponents 0-1 apart", Op::kAdd, false, 1},
  };
  // The fixed seed makes a failing pair come up again on the next run.
  std::mt19937 rng(0x5EED1234u);
  for (const SweepClass& c : classes) {
    int compared = 0;
    int failures = 0;
    // Five failures end a class, so a broken model does not flood the log.
    for (int n = 0; n < 200000 && failures < 5; ++n) {
      const u32 ea = 1 + rng() % 254;
      u32 eb;
      if (c.op == Op::kAdd && c.max_exp_diff < 255) {
        // For a limit of 1 this is rng() % 3 - 1, hence -1, 0 or 1. Such a gap shifts the smaller
        // operand by at most one place, which a single guard bit can hold; with wider gaps the
        // bits shifted out could affect a difference.
        const int d = static_cast<int>(rng() % (2 * c.max_exp_diff + 1)) - static_cast<int>(c.max_exp_diff);
        const int e = static_cast<int>(ea) + d;
        // Pairs outside the normal range are dropped, not clamped, and still use up one of the
        // 200000 rounds.
        if (e < 1 || e > 254) continue;
        eb = static_cast<u32>(e);
      } else if (c.op == Op::kMul) {
        eb = 1 + rng() % 254;
      } else {
        // Mostly near exponents, so shifts of every size are covered.
        const int e = static_cast<int>(ea) + static_cast<int>(rng() % 61) - 30;
        if (e < 1 || e > 254) continue;
        eb = static_cast<u32>(e);
      }
      u32 a = make(rng, ea);
      u32 b = make(rng, eb);
      if (c.op == Op::kAdd) {
        // The sign of b is forced to equal or oppose that of a, so a class never mixes true sums
        // with differences.
        b = (b & 0x7FFFFFFFu) | (c.same_sign ? (a & 0x80000000u) : (~a & 0x80000000u));
      }
      // Only where the exact result lies in exponents 1-254 (or is the zero
      // of a cancellation) do both models agree; the host clamps overflow to
      // 0x7F7FFFFF, the VU carries on into exponent 255.
      const double da = std::bit_cast<float>(a), db = std::bit_cast<float>(b);
      // Two 24-bit significands multiply to at most 48 bits, which a double holds exactly. The
      // value only decides whether the pair is in range; it is never the expected result.
      const double exact = std::fabs(c.op == Op::kMul ? da * db : da + db);
      if (exact != 0.0 && (exact < 0x1p-126 || exact >= 0x1p128)) continue;
      const u32 want = host(c.op, a, b);
      ++compared;
      const u32 got = c.op == Op::kMul ? exact_mul(a, b) : exact_add(a, b);
      if (got != want) {
        ++failures;
        ADD_FAILURE() << c.what << std::hex << ": a " << a << " b " << b << " model " << got << " host " << want;
      }
    }
    // Guards against a filter that rejects nearly everything, which would let a class pass almost
    // untested.
    EXPECT_GT(compared, 100000) << c.what;
  }
}

// Commuting the operands changes nothing, also for zeros and saturation.
TEST(VuExactArith, AdditionAndMultiplicationCommute) {
  // Whole random words are used, so exponents 0 and 255 occur too. Subtraction is left out because
  // it does not commute.
  std::mt19937 rng(77);
  for (int n = 0; n < 50000; ++n) {
    const u32 a = rng(), b = rng();
    ASSERT_EQ(exact_mul(a, b), exact_mul(b, a)) << std::hex << a << " " << b;
    ASSERT_EQ(exact_add(a, b), exact_add(b, a)) << std::hex << a << " " << b;
  }
}

}  // namespace
