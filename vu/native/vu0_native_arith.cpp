/*
 * Carries out VU0 multiply, add, multiply-add, max, min and float-to-integer steps on four-lane
 * vectors of raw 32-bit words. The exact forms run the integer lane rules of vu0n through the
 * small loop helpers below. On x86-64 the plain forms hand over to the inline AVX2 steps, which
 * fall back to these same exact forms when a masked lane is out of range; on other hosts they
 * forward straight to the exact forms. The functions keep no state between calls.
 */
#include "vu/native/vu0_native_arith.h"

#include "vu/native/vu0_native_fast.h"

namespace {

// Indexed by lane, x first, while the field mask has x in its highest bit: mask 0xA (8 + 2)
// selects lanes 0 and 2, x and z.
constexpr u32 kLaneBit[4] = {8u, 4u, 2u, 1u};

// All four results are gathered in r before d is touched, so d may be a or b. A lane outside the
// mask is written back with its own old word.
template <typename Op>
inline void lanes2(u32* d, u32 mask, const u32* a, const u32* b, Op op) {
  u32 r[4];
  for (u32 i = 0; i < 4; ++i) r[i] = (mask & kLaneBit[i]) ? op(a[i], b[i]) : d[i];
  for (u32 i = 0; i < 4; ++i) d[i] = r[i];
}

template <typename Op>
inline void lanes1(u32* d, u32 mask, const u32* a, Op op) {
  u32 r[4];
  for (u32 i = 0; i < 4; ++i) r[i] = (mask & kLaneBit[i]) ? op(a[i]) : d[i];
  for (u32 i = 0; i < 4; ++i) d[i] = r[i];
}

inline void splat(u32 (&v)[4], u32 k) { v[0] = v[1] = v[2] = v[3] = k; }

// Serves both ADD and SUB: flip is XORed into each ft word before the add, so kSign turns it into
// a subtraction. For 1.0 - 1.0, ft 0x3F800000 becomes 0xBF800000 and the add cancels to +0. Unlike
// the step functions, lanes outside the mask become zero here instead of keeping their contents.
VuUpperResult* fill(VuUpperResult* out, u32 mask, const u32* fs, const u32* ft, u32 flip) {
  out->destination = 32;
  out->field_mask = mask;
  out->sets_flags = 1;
  out->sets_clip = 0;
  out->clip = 0;
  for (u32 i = 0; i < 4; ++i)
    out->value[i] = (mask & kLaneBit[i]) ? vu0n::add(fs[i], ft[i] ^ flip) : 0u;
  return out;
}

}  // namespace

VuUpperResult* vu0_native_add_exact(VuUpperResult* out, u32 mask, const u32* fs, const u32* ft) {
  return fill(out, mask, fs, ft, 0);
}

VuUpperResult* vu0_native_sub_exact(VuUpperResult* out, u32 mask, const u32* fs, const u32* ft) {
  return fill(out, mask, fs, ft, vu0n::kSign);
}

// ---- exact path ---------------------------------------------------------------

void vu0_native_mul_step_exact(u32* d, u32 mask, const u32* a, const u32* b) {
  lanes2(d, mask, a, b, vu0n::mul);
}
// k arrives by value and is copied into b, so it stays valid even if the caller read it from a
// lane of d.
void vu0_native_mul_bc_exact(u32* d, u32 mask, const u32* a, u32 k) {
  u32 b[4];
  splat(b, k);
  lanes2(d, mask, a, b, vu0n::mul);
}
void vu0_native_add_step_exact(u32* d, u32 mask, const u32* a, const u32* b) {
  lanes2(d, mask, a, b, vu0n::add);
}
void vu0_native_add_bc_exact(u32* d, u32 mask, const u32* a, u32 k) {
  u32 b[4];
  splat(b, k);
  lanes2(d, mask, a, b, vu0n::add);
}
void vu0_native_sub_step_exact(u32* d, u32 mask, const u32* a, const u32* b) {
  lanes2(d, mask, a, b, vu0n::sub);
}
void vu0_native_sub_bc_exact(u32* d, u32 mask, const u32* a, u32 k) {
  u32 b[4];
  splat(b, k);
  lanes2(d, mask, a, b, vu0n::sub);
}
// Needs its own loop because lanes2 takes only two sources. Collecting in r first lets d be acc, a
// or b.
void vu0_native_madd_step_exact(u32* d, u32 mask, const u32* acc, const u32* a, const u32* b) {
  u32 r[4];
  for (u32 i = 0; i < 4; ++i) r[i] = (mask & kLaneBit[i]) ? vu0n::madd(acc[i], a[i], b[i]) : d[i];
  for (u32 i = 0; i < 4; ++i) d[i] = r[i];
}
void vu0_native_madd_bc_exact(u32* d, u32 mask, const u32* acc, const u32* a, u32 k) {
  u32 b[4];
  splat(b, k);
  vu0_native_madd_step_exact(d, mask, acc, a, b);
}
void vu0_native_msub_step_exact(u32* d, u32 mask, const u32* acc, const u32* a, const u32* b) {
  u32 r[4];
  for (u32 i = 0; i < 4; ++i) r[i] = (mask & kLaneBit[i]) ? vu0n::msub(acc[i], a[i], b[i]) : d[i];
  for (u32 i = 0; i < 4; ++i) d[i] = r[i];
}
void vu0_native_msub_bc_exact(u32* d, u32 mask, const u32* acc, const u32* a, u32 k) {
  u32 b[4];
  splat(b, k);
  vu0_native_msub_step_exact(d, mask, acc, a, b);
}
// Compares by ordered value but stores an unchanged source word: for fs = 0x80000000 and ft = 0
// the two zeros tie, and fs is kept with its sign.
void vu0_native_max_step_exact(u32* d, u32 mask, const u32* a, const u32* b) {
  lanes2(d, mask, a, b, vu0n::max);
}
void vu0_native_max_bc_exact(u32* d, u32 mask, const u32* a, u32 k) {
  u32 b[4];
  splat(b, k);
  lanes2(d, mask, a, b, vu0n::max);
}
void vu0_native_mini_step_exact(u32* d, u32 mask, const u32* a, const u32* b) {
  lanes2(d, mask, a, b, vu0n::mini);
}
void vu0_native_mini_bc_exact(u32* d, u32 mask, const u32* a, u32 k) {
  u32 b[4];
  splat(b, k);
  lanes2(d, mask, a, b, vu0n::mini);
}
void vu0_native_ftoi0_step_exact(u32* d, u32 mask, const u32* a) { lanes1(d, mask, a, vu0n::ftoi0); }
// For 1.5 (0x3FC00000) the exponent is 127 and the pivot 146, so 0xC00000 >> 19 gives 24, which is
// 1.5 x 16.
void vu0_native_ftoi4_step_exact(u32* d, u32 mask, const u32* a) { lanes1(d, mask, a, vu0n::ftoi4); }

#ifdef VU0N_X86
using namespace vu0n_fast;

// Range is judged only on lanes in the mask, so an awkward word in another lane does not force a
// false. The store comes after the test, which leaves d intact on failure.
VU0N_AVX2 bool vu0_native_mul_fast_try(u32* d, u32 mask, const u32* a, const u32* b) {
  const __m128i lanes = lane_mask(mask);
  __m128i p;
  if (!mul_vec(p, lanes, load(a), load(b))) return false;
  store(d, mask, lanes, p);
  return true;
}

// Lanes with a zero-exponent operand skip the range test. In the other masked lanes the larger
// exponent must lie in 25-253.
VU0N_AVX2 bool vu0_native_add_fast_try(u32* d, u32 mask, const u32* a, const u32* b) {
  const __m128i lanes = lane_mask(mask);
  __m128i s;
  if (!add_vec(s, lanes, load(a), load(b))) return false;
  store(d, mask, lanes, s);
  return true;
}

// Flipping every sign bit of b reduces this to the add, with the same range test, since that looks
// at exponents alone.
VU0N_AVX2 bool vu0_native_sub_fast_try(u32* d, u32 mask, const u32* a, const u32* b) {
  const __m128i lanes = lane_mask(mask);
  __m128i s;
  if (!add_vec(s, lanes, load(a), _mm_xor_si128(load(b), c(kSignC)))) return false;
  store(d, mask, lanes, s);
  return true;
}

VU0N_AVX2 void vu0_native_mul(u32* d, u32 mask, const u32* a, const u32* b) { mul_step(d, mask, a, load(b)); }
VU0N_AVX2 void vu0_native_mul_bc(u32* d, u32 mask, const u32* a, u32 k) { mul_bc_step(d, mask, a, k); }
VU0N_AVX2 void vu0_native_add(u32* d, u32 mask, const u32* a, const u32* b) { add_step(d, mask, load(a), load(b)); }
VU0N_AVX2 void vu0_native_add_bc(u32* d, u32 mask, const u32* a, u32 k) { add_step(d, mask, load(a), k32(k)); }
VU0N_AVX2 void vu0_native_sub(u32* d, u32 mask, const u32* a, const u32* b) {
  add_step(d, mask, load(a), _mm_xor_si128(load(b), c(kSignC)));
}
// The sign is flipped once on the scalar, before it is broadcast.
VU0N_AVX2 void vu0_native_sub_bc(u32* d, u32 mask, const u32* a, u32 k) {
  add_step(d, mask, load(a), k32(k ^ vu0n::kSign));
}
// The final argument tells the step whether to negate the product before adding it to acc. Product
// and sum choose their path separately, so an out-of-range product can take the exact path while
// the add still runs on the host.
VU0N_AVX2 void vu0_native_madd(u32* d, u32 mask, const u32* acc, const u32* a, const u32* b) {
  madd_step(d, mask, acc, a, load(b), false);
}
VU0N_AVX2 void vu0_native_madd_bc(u32* d, u32 mask, const u32* acc, const u32* a, u32 k) {
  madd_bc_step(d, mask, acc, a, k, false);
}
VU0N_AVX2 void vu0_native_msub(u32* d, u32 mask, const u32* acc, const u32* a, const u32* b) {
  madd_step(d, mask, acc, a, load(b), true);
}
VU0N_AVX2 void vu0_native_msub_bc(u32* d, u32 mask, const u32* acc, const u32* a, u32 k) {
  madd_bc_step(d, mask, acc, a, k, true);
}

#else  // no x86-64: the exact path stands in; nothing selects native code there

// Without x86-64 the try forms always decline and write nothing, so a caller has to run the exact
// step itself.
bool vu0_native_mul_fast_try(u32*, u32, const u32*, const u32*) { return false; }
bool vu0_native_add_fast_try(u32*, u32, const u32*, const u32*) { return false; }
bool vu0_native_sub_fast_try(u32*, u32, const u32*, const u32*) { return false; }
void vu0_native_mul(u32* d, u32 mask, const u32* a, const u32* b) { vu0_native_mul_step_exact(d, mask, a, b); }
void vu0_native_mul_bc(u32* d, u32 mask, const u32* a, u32 k) { vu0_native_mul_bc_exact(d, mask, a, k); }
void vu0_native_add(u32* d, u32 mask, const u32* a, const u32* b) { vu0_native_add_step_exact(d, mask, a, b); }
void vu0_native_add_bc(u32* d, u32 mask, const u32* a, u32 k) { vu0_native_add_bc_exact(d, mask, a, k); }
void vu0_native_sub(u32* d, u32 mask, const u32* a, const u32* b) { vu0_native_sub_step_exact(d, mask, a, b); }
void vu0_native_sub_bc(u32* d, u32 mask, const u32* a, u32 k) { vu0_native_sub_bc_exact(d, mask, a, k); }
void vu0_native_madd(u32* d, u32 mask, const u32* acc, const u32* a, const u32* b) {
  vu0_native_madd_step_exact(d, mask, acc, a, b);
}
void vu0_native_madd_bc(u32* d, u32 mask, const u32* acc, const u32* a, u32 k) {
  vu0_native_madd_bc_exact(d, mask, acc, a, k);
}
void vu0_native_msub(u32* d, u32 mask, const u32* acc, const u32* a, const u32* b) {
  vu0_native_msub_step_exact(d, mask, acc, a, b);
}
void vu0_native_msub_bc(u32* d, u32 mask, const u32* acc, const u32* a, u32 k) {
  vu0_native_msub_bc_exact(d, mask, acc, a, k);
}

#endif
