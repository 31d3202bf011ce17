/*
 * Checks the FPU helpers, which take and return raw 32-bit patterns, in three independent ways:
 * hand-written edge cases, an integer model, and the host's own float arithmetic where both number
 * formats agree. In the format tested, exponent 255 holds ordinary numbers, exponent 0 counts as a
 * signed zero, and overflow clamps to 0x7FFFFFFF plus sign. A deterministic generator with a fixed
 * seed per test feeds the model and host comparisons, so a failure repeats on the next run. The
 * final group drives the divide on pattern-filled contexts to pin down which state it may change.
 * The host comparisons need round-to-nearest, so the floating-point environment is set before the
 * first test runs.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "generated/helpers/fpu.h"
#include "runtime/fp_env.h"

namespace {

using u128 = unsigned __int128;

// Host cross-checks below rely on round-to-nearest without flushing.
class DefaultFpEnv : public ::testing::Environment {
 public:
  void SetUp() override { ps2::set_default_fp_env(); }
};
// Registration happens during static initialization, before the tests run, and googletest takes
// ownership of the object, so it must not be deleted here. Nothing reads the pointer; it exists to
// trigger the call.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new DefaultFpEnv);

TEST(FpuEnv, ControlWordIsDefault) { EXPECT_EQ(ps2::fp_control_word(), ps2::kDefaultFpControl); }

// ---- the helpers' shapes: only the divide can reach a context -------------

static_assert(std::is_same_v<decltype(&fpu_add), u32 (*)(u32, u32)>);
static_assert(std::is_same_v<decltype(&fpu_sub), u32 (*)(u32, u32)>);
static_assert(std::is_same_v<decltype(&fpu_mul), u32 (*)(u32, u32)>);
static_assert(std::is_same_v<decltype(&fpu_div), void (*)(EeContext&, u32, u32, u32)>);
static_assert(std::is_same_v<decltype(&fpu_sqrt), u32 (*)(u32)>);
static_assert(std::is_same_v<decltype(&fpu_cvt_w), i32 (*)(u32)>);
static_assert(std::is_same_v<decltype(&fpu_cvt_s), u32 (*)(i32)>);
static_assert(std::is_same_v<decltype(&fpu_narrow_double), u32 (*)(double)>);

// ---- a model written from the rules, in wide integers ----------------------
// Values are (sign, integer magnitude, power of two); packing is generic, so
// shifts, carries and exponents are derived independently of the helpers.

namespace ref {

constexpr u32 kSign = 0x80000000u;

u32 ex(u32 v) { return (v >> 23) & 0xFF; }
// Sets the implicit leading bit unconditionally, so an exponent-0 pattern would turn into a real
// number. Callers must deal with zeros first.
u32 sig(u32 v) { return (v & 0x7FFFFF) | 0x800000; }
// Drops the fraction of an exponent-0 pattern but keeps its sign: 0x80000003 becomes 0x80000000.
u32 fl(u32 v) { return ex(v) ? v : (v & kSign); }
bool zero(u32 v) { return ex(v) == 0; }

// Index of the highest set bit, or -1 for zero.
int top_bit(u128 v) {
  int p = -1;
  while (v) {
    v >>= 1;
    ++p;
  }
  return p;
}

// mag × 2^scale, truncated to 24 significant bits, clamped and flushed.
u32 pack_trunc(u32 sign, u128 mag, int scale) {
  // mag must not be zero: with scale 0 it would give exponent 126 and pack as 0.5, so callers
  // return their zeros earlier. For mag 1 and scale 0, p is 0, e is 127 and the result is
  // 0x3F800000.
  const int p = top_bit(mag);
  const int e = p + scale + 127;
  // Exponent 255 is still an ordinary number here, so clamping starts at 256. At the low end there
  // are no denormals: exponent 0 or less becomes a zero with the sign kept.
  if (e >= 256) return sign | 0x7FFFFFFF;
  if (e <= 0) return sign;
  const u128 m = p >= 23 ? (mag >> (p - 23)) : (mag << (23 - p));
  return sign | (static_cast<u32>(e) << 23) | (static_cast<u32>(m) & 0x7FFFFF);
}

// q × 2^scale with `sticky` standing for a non-zero tail below q, rounded to
// nearest even; the range is decided before rounding, as the divider does.
u32 pack_round(u32 sign, u128 q, bool sticky, int scale) {
  // For 1/3 the quotient has its top bit at 61 and scale is -63, so e is 125 and 38 bits are
  // dropped. The dropped part lies above half, which rounds the result up to 0x3EAAAAAB.
  const int p = top_bit(q);
  int e = p + scale + 127;
  if (e >= 256) return sign | 0x7FFFFFFF;
  // Because this comes before rounding, a quotient just under 2^-126 flushes to zero even when
  // rounding would have carried it up to 2^-126.
  if (e <= 0) return sign;
  const int drop = p - 23;  // callers give q far more than 24 bits
  u128 m = q >> drop;
  const u128 rem = q & ((u128{1} << drop) - 1);
  const u128 half = u128{1} << (drop - 1);
  // An exact half in rem is a true tie only without sticky, and then the even neighbour wins. With
  // sticky set the value lies above half and rounds up.
  if (rem > half || (rem == half && (sticky || (m & 1)))) ++m;
  // Rounding up 0xFFFFFF gives 0x1000000, one bit too wide. Halving it and raising the exponent
  // restores 24 bits, and the new exponent needs its own range check.
  if (m >> 24) {
    m >>= 1;
    ++e;
  }
  if (e >= 256) return sign | 0x7FFFFFFF;
  return sign | (static_cast<u32>(e) << 23) | (static_cast<u32>(m) & 0x7FFFFF);
}

u32 mul(u32 a, u32 b) {
  const u32 s = (a ^ b) & kSign;
  if (zero(a) || zero(b)) return s;
  // A pattern's value is sig × 2^(ex - 150), that is bias 127 plus 23 fraction bits, so two
  // factors contribute -300. For 1 × 1 the product is 2^46 with scale -46, which packs back to
  // exponent 127.
  return pack_trunc(s, u128{sig(a)} * sig(b), static_cast<int>(ex(a) + ex(b)) - 300);
}

u32 add(u32 a, u32 b) {
  a = fl(a);
  b = fl(b);
  // Two zeros sum to -0 only when both are negative. The zero cases must all return here, because
  // sig would give a zero operand a leading bit.
  if (zero(a) && zero(b)) return (a & b) & kSign;
  if (zero(b)) return a;
  if (zero(a)) return b;
  // With the sign masked off, integer order of the patterns is magnitude order. Taking the larger
  // first keeps the unsigned subtraction below from wrapping.
  const bool a_big = (a & 0x7FFFFFFF) >= (b & 0x7FFFFFFF);
  const u32 big = a_big ? a : b, small = a_big ? b : a;
  const int d = static_cast<int>(ex(big) - ex(small));
  // Unit: half an ulp of the larger operand; the smaller one keeps only
  // whole units.
  const u128 mb = u128{sig(big)} * 2;
  // Bits shifted out are lost before the subtraction, with no sticky bit. For 1 - 2^-24, d is 24
  // and ms is 1, so t is 0xFFFFFF and the result 0x3F7FFFFF; at d = 25 ms is 0 and 1 comes back
  // unchanged. The cutoff at 64 avoids shifting a 128-bit value by up to 254.
  const u128 ms = d >= 64 ? 0 : (u128{sig(small)} * 2) >> d;
  const u128 t = ((big ^ small) & kSign) ? mb - ms : mb + ms;
  // Exact cancellation gives +0 whatever the operand signs, and pack_trunc cannot take a zero
  // magnitude.
  if (t == 0) return 0;
  // The usual 150 plus one, because both magnitudes were doubled to make room for the guard bit.
  return pack_trunc(big & kSign, t, static_cast<int>(ex(big)) - 151);
}

u32 sub(u32 a, u32 b) { return add(a, b ^ kSign); }

struct Div {
  u32 value;
  bool flagged;
};
Div div(u32 a, u32 b) {
  a = fl(a);
  b = fl(b);
  // Tested before the zero dividend, so 0/0 also yields the clamped value and the flag.
  if (zero(b)) return {((a ^ b) & kSign) | 0x7FFFFFFF, true};
  const u32 s = (a ^ b) & kSign;
  if (zero(a)) return {s, false};
  // The ratio of two 24-bit significands lies between 1/2 and 2, so after this shift the quotient
  // has 62 or 63 bits. That leaves pack_round at least 38 bits to drop, and a non-zero remainder
  // becomes its sticky bit.
  const u128 n = u128{sig(a)} << 62;
  return {pack_round(s, n / sig(b), n % sig(b) != 0, static_cast<int>(ex(a)) - static_cast<int>(ex(b)) - 62),
          false};
}

u128 isqrt(u128 n) {
  // The floating-point root is just a first guess; the two loops step it to the exact floor of the
  // root, whatever precision long double has on the host.
  u128 r = static_cast<u128>(std::sqrt(static_cast<long double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

// Exact root, rounded to a double's 53 bits, then cut to 24.
u32 sqrt(u32 a) {
  // The sign is never looked at: -4 gives 2, and -0 gives +0.
  if (zero(a)) return 0;
  u128 m = sig(a);
  int x = static_cast<int>(ex(a)) - 150;
  // Halving the exponent needs it even, so an odd one moves a factor of two into the magnitude.
  // For 4, x goes from -21 to -22 and m becomes 2^24.
  if (x & 1) {
    m <<= 1;
    --x;
  }
  // The shift is even, so it too halves exactly. n lies between 2^109 and 2^111, which gives the
  // root 55 or 56 bits and leaves 2 or 3 to drop when rounding to 53.
  const u128 n = m << 86;
  const u128 r = isqrt(n);
  const int p = top_bit(r);
  const int drop = p - 52;
  u128 d = r >> drop;
  const u128 rem = r & ((u128{1} << drop) - 1);
  const u128 half = u128{1} << (drop - 1);
  const bool sticky = r * r != n;
  // This first rounding can push a root up to a 24-bit boundary that the later truncation then
  // keeps, so the two steps cannot be merged into one cut. A carry to 2^53 needs no repair, as
  // pack_trunc finds the top bit again.
  if (rem > half || (rem == half && (sticky || (d & 1)))) ++d;
  return pack_trunc(0, d, (x - 86) / 2 + drop);
}

i32 cvt_w(u32 a) {
  if (zero(a)) return 0;
  const int x = static_cast<int>(ex(a)) - 150;
  // x reaches 105, where a 24-bit significand would no longer fit in 128 bits, so large exponents
  // use 2^100 instead, which saturates just the same. Shifts right by 64 or more are replaced by
  // 0.
  u128 mag;
  if (x >= 0)
    mag = x > 64 ? (u128{1} << 100) : (u128{sig(a)} << x);
  else
    mag = -x >= 64 ? 0 : (u128{sig(a)} >> -x);
  const bool neg = (a & kSign) != 0;
  // -2^31 itself takes the saturating branch, which is also its exact result and avoids negating a
  // magnitude that i32 cannot hold. Truncating the magnitude before the sign is applied rounds
  // toward zero, so -1.5 becomes -1.
  if (neg) return mag >= (u128{1} << 31) ? INT32_MIN : -static_cast<i32>(mag);
  return mag >= (u128{1} << 31) ? INT32_MAX : static_cast<i32>(mag);
}

u32 cvt_s(i32 v) {
  if (v == 0) return 0;
  // Negating in 64 bits gives INT_MIN its true magnitude of 2^31; negating the i32 would overflow.
  const u64 mag = v < 0 ? 0ull - static_cast<u64>(static_cast<i64>(v)) : static_cast<u64>(v);
  return pack_trunc(v < 0 ? kSign : 0, mag, 0);
}

// From frexp rather than from the double's fields.
u32 narrow(double d) {
  const u32 s = std::signbit(d) ? kSign : 0;
  if (std::isinf(d) || std::isnan(d)) return s | 0x7FFFFFFF;
  if (d == 0) return s;
  int e2;
  const double m = std::frexp(std::fabs(d), &e2);  // [0.5, 1)
  // frexp returns a fraction in [0.5, 1), so its exponent is one above that of a 1.x significand:
  // 1.0 comes back as 0.5 with e2 = 1, giving 127.
  const int e = e2 - 1 + 127;
  if (e >= 256) return s | 0x7FFFFFFF;
  if (e <= 0) return s;
  // The scaled fraction is below 2^24 and floor cannot raise it, so there is no carry into the
  // exponent.
  const u32 m24 = static_cast<u32>(std::floor(std::ldexp(m, 24)));
  return s | (static_cast<u32>(e) << 23) | (m24 & 0x7FFFFF);
}

}  // namespace ref

// ---- helpers for the tests --------------------------------------------------

u64 next(u64& s) {
  // Advances the caller's state by a fixed step and scrambles a copy of it, so the sequence
  // depends on the seed alone.
  u64 z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

float as_f(u32 v) { return std::bit_cast<float>(v); }
u32 as_u(float f) { return std::bit_cast<u32>(f); }

u32 div_value(u32 a, u32 b, u32* flags = nullptr) {
  // Each call starts from a zeroed context, so the flags read back are those this one divide set.
  // The register number is arbitrary.
  EeContext c{};
  fpu_div(c, 7, a, b);
  if (flags) *flags = c.fcr31;
  return c.fpr[7];
}

// Representatives of every exponent class, with both ends of the ranges.
std::vector<u32> class_grid() {
  // Eleven exponents, four fractions and two signs make 88 patterns, few enough to try every
  // ordered pair.
  const u32 exps[] = {0, 1, 2, 24, 25, 126, 127, 128, 253, 254, 255};
  const u32 fracs[] = {0, 1, 0x400000, 0x7FFFFF};
  std::vector<u32> v;
  for (u32 s : {0u, 0x80000000u})
    for (u32 e : exps)
      for (u32 f : fracs) v.push_back(s | (e << 23) | f);
  return v;
}

// Random pairs: raw patterns, nearby exponents (where add and sub cancel and
// carry), and fraction extremes on random exponents.
void random_pair(u64& s, int i, u32& a, u32& b) {
  a = static_cast<u32>(next(s));
  b = static_cast<u32>(next(s));
  switch (i & 3) {
    case 0:
      break;
    case 1: {
      // Moves b's exponent to within 30 of a's, clamped to 0..255. Independent random exponents
      // would mostly be too far apart for the smaller operand to matter.
      const int e = static_cast<int>(ref::ex(a)) + static_cast<int>(next(s) % 61) - 30;
      const u32 eb = static_cast<u32>(e < 0 ? 0 : e > 255 ? 255 : e);
      b = (b & 0x807FFFFFu) | (eb << 23);
      break;
    }
    case 2: {
      const u32 fr[] = {0, 1, 0x400000, 0x7FFFFF, 0x7FFFFE, 0x000002};
      a = (a & 0xFF800000u) | fr[next(s) % 6];
      b = (b & 0xFF800000u) | fr[next(s) % 6];
      break;
    }
    case 3:
      b = (a & 0x7FFFFFFFu) ^ (static_cast<u32>(next(s)) & 0x8000000Fu);  // near-equal magnitudes
      break;
  }
}

constexpr int kRandom = 1 << 20;

// ---- the listed edge cases --------------------------------------------------

enum class Op { mul, add, sub, div, sqrt, cvt_w, cvt_s };

struct Case {
  const char* what;
  Op op;
  u32 a, b;  // cvt_s takes a as the integer
  u32 want;  // cvt_w gives the integer's bits
  bool flags;
};

u32 run(const Case& k, u32& fcr31) {
  // Only the divide reports FCR31; for the other operations this zero is what check_cases
  // compares.
  fcr31 = 0;
  switch (k.op) {
    case Op::mul: return fpu_mul(k.a, k.b);
    case Op::add: return fpu_add(k.a, k.b);
    case Op::sub: return fpu_sub(k.a, k.b);
    case Op::div: return div_value(k.a, k.b, &fcr31);
    case Op::sqrt: return fpu_sqrt(k.a);
    case Op::cvt_w: return static_cast<u32>(fpu_cvt_w(k.a));
    case Op::cvt_s: return fpu_cvt_s(static_cast<i32>(k.a));
  }
  return 0;
}

void check_cases(const std::vector<Case>& cases) {
  for (const Case& k : cases) {
    u32 fcr31;
    EXPECT_EQ(run(k, fcr31), k.want) << k.what;
    EXPECT_EQ(fcr31, k.flags ? 0x00030000u : 0u) << k.what;
  }
}

TEST(Fpu, ListedEdgeCases) {
  // The sub underflow row traces as 2^-126 - 1.5 × 2^-126: the larger operand is negative after
  // the sign flip, the packed exponent comes out as 0, and the flush keeps that sign, giving
  // 0x80000000.
  check_cases({
      {"mul 2^128 by 1", Op::mul, 0x7F800000, 0x3F800000, 0x7F800000, false},
      {"mul 2^128 by 2 clamps", Op::mul, 0x7F800000, 0x40000000, 0x7FFFFFFF, false},
      {"mul smallest by 0.5 flushes", Op::mul, 0x00800000, 0x3F000000, 0x00000000, false},
      {"add 1 + 1.5*2^-24 truncates", Op::add, 0x3F800000, 0x33C00000, 0x3F800000, false},
      {"sub 1 - 1.5*2^-25 loses the subtrahend", Op::sub, 0x3F800000, 0x33400000, 0x3F800000, false},
      {"sub underflow keeps the larger's sign", Op::sub, 0x00800000, 0x00C00000, 0x80000000, false},
      {"add -0 + -0", Op::add, 0x80000000, 0x80000000, 0x80000000, false},
      {"add +0 + -0", Op::add, 0x00000000, 0x80000000, 0x00000000, false},
      {"add 1 + -1", Op::add, 0x3F800000, 0xBF800000, 0x00000000, false},
      {"add max + max clamps", Op::add, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, false},
      {"add exponent-0 pattern + 1", Op::add, 0x00000001, 0x3F800000, 0x3F800000, false},
      {"div 1/3 rounds to nearest", Op::div, 0x3F800000, 0x40400000, 0x3EAAAAAB, false},
      {"div -1 by +0", Op::div, 0xBF800000, 0x00000000, 0xFFFFFFFF, true},
      {"div +0 by -0", Op::div, 0x00000000, 0x80000000, 0xFFFFFFFF, true},
      {"sqrt -4", Op::sqrt, 0xC0800000, 0, 0x40000000, false},
      {"sqrt -0", Op::sqrt, 0x80000000, 0, 0x00000000, false},
      {"cvt_w 2^31 saturates", Op::cvt_w, 0x4F000000, 0, 0x7FFFFFFF, false},
      {"cvt_w -2^31", Op::cvt_w, 0xCF000000, 0, 0x80000000, false},
      {"cvt_w -1.5 toward zero", Op::cvt_w, 0xBFC00000, 0, 0xFFFFFFFF, false},
      {"cvt_w 2^128 saturates", Op::cvt_w, 0x7F800000, 0, 0x7FFFFFFF, false},
      {"cvt_s 16777217 truncates", Op::cvt_s, 16777217, 0, 0x4B800000, false},
      {"cvt_s INT_MAX truncates", Op::cvt_s, 0x7FFFFFFF, 0, 0x4EFFFFFF, false},
  });
}

// Boundaries the list leaves out, each a distinct way to go wrong.
TEST(Fpu, FurtherBoundaries) {
  // Doubling the largest exponent-254 value reaches 0x7FFFFFFF as an ordinary exponent-255 result,
  // the same bits as the clamp. The root of 5 is nearer to 0x400F1BBD, so that row tells
  // truncation from rounding.
  check_cases({
      {"mul reaching exponent 255 is ordinary", Op::mul, 0xC0000000, 0x7F000000, 0xFF800000, false},
      {"mul overflow keeps the sign", Op::mul, 0xFF800000, 0x40000000, 0xFFFFFFFF, false},
      {"mul exponent-0 with fraction is zero", Op::mul, 0x80000001, 0x7FFFFFFF, 0x80000000, false},
      {"add max-normal doubled stays ordinary", Op::add, 0x7F7FFFFF, 0x7F7FFFFF, 0x7FFFFFFF, false},
      {"add carry past 255 clamps negative", Op::add, 0xFF800000, 0xFF800000, 0xFFFFFFFF, false},
      {"add at distance 25 drops the addend", Op::add, 0x3F800000, 0x33000000, 0x3F800000, false},
      {"sub at distance 24 keeps its guard bit", Op::sub, 0x3F800000, 0x33800000, 0x3F7FFFFF, false},
      {"sub of equal negatives is +0", Op::sub, 0xBF800000, 0xBF800000, 0x00000000, false},
      {"add two flushed negatives", Op::add, 0x80000003, 0x80000005, 0x80000000, false},
      {"add -0 and a flushed positive", Op::add, 0x80000000, 0x00000005, 0x00000000, false},
      {"add +0 and negative", Op::add, 0x00000000, 0xBF800000, 0xBF800000, false},
      {"add value and flushed negative", Op::add, 0x3F800000, 0x80400000, 0x3F800000, false},
      {"div into exponent 256 clamps without a flag", Op::div, 0x7F800000, 0x3F000000, 0x7FFFFFFF, false},
      {"div into exponent 255 is ordinary", Op::div, 0x7F000000, 0x3F000000, 0x7F800000, false},
      {"div underflow keeps the sign", Op::div, 0x80800000, 0x40000000, 0x80000000, false},
      {"div by an exponent-0 pattern flags", Op::div, 0x3F800000, 0x80000001, 0xFFFFFFFF, true},
      {"div 0 by a value", Op::div, 0x80000000, 0x40000000, 0x80000000, false},
      {"sqrt 5 truncates", Op::sqrt, 0x40A00000, 0, 0x400F1BBC, false},
      {"sqrt exponent-0 pattern", Op::sqrt, 0x00000007, 0, 0x00000000, false},
      {"cvt_w largest below 2^31", Op::cvt_w, 0x4EFFFFFF, 0, 0x7FFFFF80, false},
      {"cvt_w negative largest below 2^31", Op::cvt_w, 0xCEFFFFFF, 0, 0x80000080, false},
      {"cvt_w just below 1", Op::cvt_w, 0x3F7FFFFF, 0, 0x00000000, false},
      {"cvt_w 1", Op::cvt_w, 0x3F800000, 0, 0x00000001, false},
      {"cvt_w 24 bits unshifted", Op::cvt_w, 0x4B7FFFFF, 0, 0x00FFFFFF, false},
      {"cvt_s INT_MIN", Op::cvt_s, 0x80000000, 0, 0xCF000000, false},
      {"cvt_s -16777217 truncates toward zero", Op::cvt_s, static_cast<u32>(-16777217), 0, 0xCB800000, false},
      {"cvt_s -1", Op::cvt_s, 0xFFFFFFFF, 0, 0xBF800000, false},
      {"cvt_s 0", Op::cvt_s, 0, 0, 0x00000000, false},
  });
}

// Inputs are given as bits so that NaN, -0 and denormals are exact. In the low-bits row the top 23
// fraction bits are 7 with ones all the way below; rounding would give 8.
TEST(Fpu, NarrowDouble) {
  struct N {
    const char* what;
    u64 bits;
    u32 want;
  } cases[] = {
      {"+0", 0x0000000000000000ull, 0x00000000},
      {"-0", 0x8000000000000000ull, 0x80000000},
      {"denormal double", 0x800FFFFFFFFFFFFFull, 0x80000000},
      {"2^-127 flushes", 0x3800000000000000ull, 0x00000000},
      {"just under 2^-126 flushes", 0x380FFFFFFFFFFFFFull, 0x00000000},
      {"2^-126", 0x3810000000000000ull, 0x00800000},
      {"1 + low bits truncated", 0x3FF00000FFFFFFFFull, 0x3F800007},
      {"negative truncated", 0xBFFFFFFFFFFFFFFFull, 0xBFFFFFFF},
      {"2^128 is ordinary", 0x47F0000000000000ull, 0x7F800000},
      {"just under 2^129", 0x47FFFFFFFFFFFFFFull, 0x7FFFFFFF},
      {"2^129 clamps", 0x4800000000000000ull, 0x7FFFFFFF},
      {"-infinity clamps", 0xFFF0000000000000ull, 0xFFFFFFFF},
      {"NaN clamps", 0x7FF8000000000000ull, 0x7FFFFFFF},
  };
  for (const N& k : cases) EXPECT_EQ(fpu_narrow_double(std::bit_cast<double>(k.bits)), k.want) << k.what;

  u64 s = 11;
  for (int i = 0; i < kRandom; ++i) {
    u64 bits = next(s);
    // Double exponents 0x370 to 0x48F straddle both limits, 0x381 for 2^-126 and 0x480 for 2^129.
    // Fully random exponents would mostly clamp or flush.
    if (i & 1) bits = (bits & 0x800FFFFFFFFFFFFFull) | ((0x370 + next(s) % 0x120) << 52);  // near the range ends
    const double d = std::bit_cast<double>(bits);
    ASSERT_EQ(fpu_narrow_double(d), ref::narrow(d)) << std::hex << bits;
  }
}

// ---- model against helpers --------------------------------------------------

template <class F, class R>
void binary_vs_model(F helper, R model, u64 seed) {
  const std::vector<u32> g = class_grid();
  for (u32 a : g)
    for (u32 b : g) ASSERT_EQ(helper(a, b), model(a, b)) << std::hex << a << " " << b;
  u64 s = seed;
  for (int i = 0; i < kRandom; ++i) {
    u32 a, b;
    random_pair(s, i, a, b);
    ASSERT_EQ(helper(a, b), model(a, b)) << std::hex << a << " " << b;
  }
}

TEST(FpuModel, Mul) { binary_vs_model(fpu_mul, ref::mul, 1); }
TEST(FpuModel, Add) { binary_vs_model(fpu_add, ref::add, 2); }
TEST(FpuModel, Sub) { binary_vs_model(fpu_sub, ref::sub, 3); }

TEST(FpuModel, Div) {
  // Value and FCR31 are packed into one 64-bit word, so a single comparison catches a wrong
  // quotient as well as a missing or stray flag.
  binary_vs_model(
      [](u32 a, u32 b) {
        u32 f;
        const u32 v = div_value(a, b, &f);
        return u64{v} | (u64{f} << 32);
      },
      [](u32 a, u32 b) {
        const ref::Div d = ref::div(a, b);
        return u64{d.value} | (u64{d.flagged ? 0x00030000u : 0u} << 32);
      },
      4);
}

template <class F, class R>
void unary_vs_model(F helper, R model, u64 seed) {
  for (u32 a : class_grid()) ASSERT_EQ(helper(a), model(a)) << std::hex << a;
  // The grid has just eleven exponents; one operand is cheap enough to cover all 256.
  for (u32 e = 0; e < 256; ++e)
    for (u32 f : {0u, 1u, 0x400000u, 0x7FFFFFu})
      for (u32 sgn : {0u, 0x80000000u}) ASSERT_EQ(helper(sgn | e << 23 | f), model(sgn | e << 23 | f));
  u64 s = seed;
  for (int i = 0; i < kRandom; ++i) {
    const u32 a = static_cast<u32>(next(s));
    ASSERT_EQ(helper(a), model(a)) << std::hex << a;
  }
}

TEST(FpuModel, Sqrt) { unary_vs_model(fpu_sqrt, ref::sqrt, 5); }
TEST(FpuModel, CvtW) { unary_vs_model(fpu_cvt_w, ref::cvt_w, 6); }

TEST(FpuModel, CvtS) {
  u64 s = 7;
  for (int sh = 0; sh < 32; ++sh)
    for (i64 d : {-2, -1, 0, 1, 2}) {
      // The cast through u32 wraps 2^31 to INT_MIN. Neighbours of each power of two matter because
      // 2^24 + 1 is the first integer that does not fit in 24 bits.
      const i32 v = static_cast<i32>(static_cast<u32>((i64{1} << sh) + d));
      ASSERT_EQ(fpu_cvt_s(v), ref::cvt_s(v)) << v;
      const i32 n = static_cast<i32>(0u - static_cast<u32>(v));  // wraps at INT_MIN
      ASSERT_EQ(fpu_cvt_s(n), ref::cvt_s(n)) << n;
    }
  for (int i = 0; i < kRandom; ++i) {
    // Random magnitudes of every length, not just 32-bit ones.
    const i32 v = static_cast<i32>(static_cast<u32>(next(s)) >> (i % 32));
    ASSERT_EQ(fpu_cvt_s(v), ref::cvt_s(v)) << v;
  }
}

// ---- the host where it agrees with the console ------------------------------

bool normal_operand(u32 v) { return ref::ex(v) >= 1 && ref::ex(v) <= 254; }

// Host rounding, then one step toward zero if it rounded away. From 2^128 up
// the console has ordinary numbers the host lacks, so those stay infinite.
float toward_zero(double x) {
  // The infinity returned here is a marker that callers discard through isnormal, not an expected
  // result.
  if (std::fabs(x) >= 0x1p128) return std::copysign(INFINITY, static_cast<float>(x));
  float f = static_cast<float>(x);
  // Nearest rounding overshoots by at most one step, so one step back is enough. A value just
  // below 2^128 that rounded to infinity steps back to the largest finite float.
  if (std::fabs(static_cast<double>(f)) > std::fabs(x)) f = std::nextafter(f, 0.0f);
  return f;
}

TEST(FpuHost, MulMatchesTruncatedProduct) {
  u64 s = 21;
  int compared = 0;
  for (int i = 0; i < kRandom; ++i) {
    u32 a, b;
    random_pair(s, i, a, b);
    if (!normal_operand(a) || !normal_operand(b)) continue;
    const double p = static_cast<double>(as_f(a)) * static_cast<double>(as_f(b));  // exact: 48 bits
    const float t = toward_zero(p);
    // Skips results for which the formats differ: infinities, and tiny values that the host keeps
    // as denormals but the console flushes.
    if (!std::isnormal(t)) continue;
    ++compared;
    ASSERT_EQ(fpu_mul(a, b), as_u(t)) << std::hex << a << " " << b;
  }
  // Guards against a filter that skips nearly everything and lets the test pass without comparing.
  EXPECT_GT(compared, kRandom / 8);
}

TEST(FpuHost, AddMatchesTruncatedSumWhereNothingIsShiftedOut) {
  u64 s = 22;
  int compared = 0;
  for (int i = 0; i < kRandom; ++i) {
    u32 a, b;
    random_pair(s, i, a, b);
    if (!normal_operand(a) || !normal_operand(b)) continue;
    const int d = std::abs(static_cast<int>(ref::ex(a)) - static_cast<int>(ref::ex(b)));
    const bool same = ((a ^ b) & 0x80000000u) == 0;
    // Same signs: bits below the guard cannot change a truncated sum. Mixed
    // signs: only while the guard bit holds the whole smaller operand.
    if (d > 28 || (!same && d > 1)) continue;
    // At distance 28 the sum spans at most 53 bits, which is why a double holds it without
    // rounding.
    const double x = static_cast<double>(as_f(a)) + static_cast<double>(as_f(b));  // exact
    const float t = toward_zero(x);
    if (!std::isnormal(t)) continue;
    ++compared;
    ASSERT_EQ(fpu_add(a, b), as_u(t)) << std::hex << a << " " << b;
    // Subtracting b with its sign flipped is the same sum, so one expected value checks both
    // helpers.
    ASSERT_EQ(fpu_sub(a, b ^ 0x80000000u), as_u(t)) << std::hex << a << " " << b;
  }
  EXPECT_GT(compared, kRandom / 8);
}

TEST(FpuHost, DivMatchesIeeeForNormalQuotients) {
  u64 s = 23;
  int compared = 0;
  for (int i = 0; i < kRandom; ++i) {
    u32 a, b;
    random_pair(s, i, a, b);
    if (!normal_operand(a) || !normal_operand(b)) continue;
    const float q = as_f(a) / as_f(b);
    // IEEE may round up into the smallest normal from below; the console
    // flushes there, so that one value is left out.
    if (!std::isnormal(q) || (as_u(q) & 0x7FFFFFFFu) == 0x00800000u) continue;
    ++compared;
    ASSERT_EQ(div_value(a, b), as_u(q)) << std::hex << a << " " << b;
  }
  EXPECT_GT(compared, kRandom / 8);
}

TEST(FpuHost, SqrtOfExactSquares) {
  // x with at most 12 significant bits squares exactly.
  for (u32 e = 64; e < 192; e += 7)
    for (u32 top = 0; top < 2048; ++top) {
      const u32 x = (e << 23) | (top << 12);
      // These exponents run from 64 to 190, so the square's exponent stays within 1 to 254 and the
      // float product is exact and normal.
      const u32 sq = as_u(as_f(x) * as_f(x));
      ASSERT_EQ(fpu_sqrt(sq), x) << std::hex << x;
      ASSERT_EQ(fpu_sqrt(sq | 0x80000000u), x) << std::hex << x;
    }
}

TEST(FpuHost, CvtWMatchesHostTruncation) {
  u64 s = 24;
  for (int i = 0; i < kRandom; ++i) {
    u32 a = static_cast<u32>(next(s));
    // Exponents 100 to 157 run from far below 1 to just under 2^31, beyond which the host's
    // float-to-int cast would be undefined.
    a = (a & 0x807FFFFFu) | ((100 + static_cast<u32>(next(s) % 58)) << 23);  // below 2^31
    ASSERT_EQ(fpu_cvt_w(a), static_cast<i32>(as_f(a))) << std::hex << a;
  }
}

TEST(FpuHost, CvtSMatchesHostTowardZero) {
  u64 s = 25;
  for (int i = 0; i < kRandom; ++i) {
    // Any non-zero shift clears the top bit, so negative values come from the rounds where i % 32
    // is 0.
    const i32 v = static_cast<i32>(static_cast<u32>(next(s)) >> (i % 32));
    ASSERT_EQ(fpu_cvt_s(v), as_u(toward_zero(static_cast<double>(v)))) << v;
  }
}

// ---- FCR31 and the register file --------------------------------------------

EeContext patterned() {
  EeContext c;
  std::memset(&c, 0, sizeof c);
  auto* p = reinterpret_cast<unsigned char*>(&c);
  // The multiplier is odd, so the bytes run through all 256 values before repeating, and a stray
  // write is unlikely to match what was there.
  for (size_t i = 0; i < sizeof c; ++i) p[i] = static_cast<unsigned char>(i * 37 + 11);
  return c;
}

TEST(FpuFcr31, DivSetsBothBitsOnAnyZeroDivisorAndClearsNothing) {
  // Covers both flag bits clear, both set, each one set alone, and unrelated bits set, so a divide
  // that assigned the register instead of OR-ing into it would fail.
  const u32 starts[] = {0x00000000, 0xFFFFFFFF, 0x00010000, 0x00020000, 0x00800001, 0xFFFCFFFF};
  const u32 zeros[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF};
  const u32 dividends[] = {0x00000000, 0x80000000, 0x3F800000, 0xFFFFFFFF, 0x00400000};
  for (u32 st : starts)
    for (u32 z : zeros)
      for (u32 a : dividends) {
        EeContext c = patterned();
        c.fcr31 = st;
        fpu_div(c, 3, a, z);
        EXPECT_EQ(c.fcr31, st | 0x00030000u) << std::hex << st << " " << a << " " << z;
        EXPECT_EQ(c.fpr[3], ((a ^ z) & 0x80000000u) | 0x7FFFFFFFu) << std::hex << a << " " << z;
      }
}

TEST(FpuFcr31, DivWithNonZeroDivisorLeavesFcr31) {
  // The starts with flag bits already set show that a successful divide does not clear what an
  // earlier one left.
  const u32 starts[] = {0x00000000, 0xFFFFFFFF, 0x00030000, 0x00010000};
  // Ordinary, overflowing, underflowing, zero dividend.
  const u32 pairs[][2] = {{0x3F800000, 0x40400000}, {0x7FFFFFFF, 0x00800000}, {0x00800000, 0x7FFFFFFF}, {0x80000000, 0x3F800000}};
  for (u32 st : starts)
    for (auto& p : pairs) {
      EeContext c = patterned();
      c.fcr31 = st;
      fpu_div(c, 0, p[0], p[1]);
      EXPECT_EQ(c.fcr31, st) << std::hex << p[0] << " " << p[1];
    }
}

TEST(FpuFcr31, DivWritesOnlyItsRegister) {
  for (u32 fd : {0u, 1u, 17u, 31u})
    for (u32 b : {0x40000000u, 0x00000000u}) {
      const EeContext before = patterned();
      // The expected context is the untouched copy plus the permitted changes, and comparing every
      // byte exposes a write anywhere else. 3 / 2 gives 0x3FC00000, and 3 / 0 gives the clamp and
      // both flag bits.
      EeContext c = before;
      fpu_div(c, fd, 0x40400000, b);
      EeContext expect = before;
      expect.fpr[fd] = b ? 0x3FC00000u : 0x7FFFFFFFu;
      if (!b) expect.fcr31 |= 0x00030000u;
      EXPECT_EQ(std::memcmp(&c, &expect, sizeof c), 0) << fd << " " << b;
    }
}

TEST(FpuFcr31, ValueHelpersLeaveTheLiveContext) {
  // These helpers take no context argument, so the global one is where a hidden side effect could
  // land. Its FCR31 is cleared here and stays cleared after the test.
  ps2::live_context.fcr31 = 0;
  const u32 fpr0 = ps2::live_context.fpr[0];
  for (u32 a : class_grid()) {
    (void)fpu_add(a, 0);
    (void)fpu_sub(0, a);
    (void)fpu_mul(a, 0x7FFFFFFF);
    (void)fpu_sqrt(a);
    (void)fpu_cvt_w(a);
    (void)fpu_cvt_s(static_cast<i32>(a));
  }
  EXPECT_EQ(ps2::live_context.fcr31, 0u);
  EXPECT_EQ(ps2::live_context.fpr[0], fpr0);
}

}  // namespace
