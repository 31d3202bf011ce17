#pragma once
// VU0 fast forms for hosts with AVX2 and FMA, chosen at run time (see
// vu0_fast.h): the product's rounding error comes from one fused
// multiply-subtract instead of four widenings and two double products, the
// alignment mask from a per-lane shift, the sum's rounding direction from
// one compare, and the flags from values known before the last correction,
// so less waits on the longest chain. Same hand-over tests, same bits, MAC
// and status as the SSE2 forms and the exact ones. Only 128-bit VEX
// instructions: no upper-register state is left dirty for the SSE2 callers.
//
// Included by vu0_fast.h after the SSE2 helpers it reuses.

#include <immintrin.h>

#if defined(__clang__)
// Out of line: the callers are built for plain x86-64.
#define TARNVIK_AVX2_FMA __attribute__((target("avx2,fma"), noinline))
#define TARNVIK_AVX2_FMA_INLINE __attribute__((target("avx2,fma"), always_inline)) inline
#elif defined(__GNUC__)
// Intel tuning keeps GCC from building most vector constants through
// general registers (three instructions instead of one load).
#define TARNVIK_AVX2_FMA __attribute__((target("avx2,fma,tune=intel"), noinline))
#define TARNVIK_AVX2_FMA_INLINE __attribute__((target("avx2,fma,tune=intel"), always_inline)) inline
#else
#define TARNVIK_AVX2_FMA __declspec(noinline)
#define TARNVIK_AVX2_FMA_INLINE __forceinline
#endif

namespace vu0_fast_avx2 {

// Vector constants, loaded rather than built: not const, so the compiler
// cannot fold them back into immediates (GCC 12 otherwise builds each one
// through a general register). Never written.
struct alignas(16) Constants {
  u32 exp[4], sign[4], mag[4], keep_base[4];
  u32 mul_lo[4], mul_span[4], add_lo[4], add_span[4];
};
inline Constants g_k = {
    {0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u},
    {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},
    {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
    {0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u},
    // Exponent-field ranges as one signed compare: x - lo >u hi - lo becomes
    // x + (2^31 - lo) > 2^31 + (hi - lo) signed. Products: 152-380; sums: 25-253.
    {0x80000000u - (152u << 23), 0x80000000u - (152u << 23), 0x80000000u - (152u << 23), 0x80000000u - (152u << 23)},
    {0x80000000u + (228u << 23), 0x80000000u + (228u << 23), 0x80000000u + (228u << 23), 0x80000000u + (228u << 23)},
    {0x80000000u - (25u << 23), 0x80000000u - (25u << 23), 0x80000000u - (25u << 23), 0x80000000u - (25u << 23)},
    {0x80000000u + (228u << 23), 0x80000000u + (228u << 23), 0x80000000u + (228u << 23), 0x80000000u + (228u << 23)},
};
#define TARNVIK_K(name) _mm_load_si128(reinterpret_cast<const __m128i*>(g_k.name))
#define TARNVIK_KF(name) _mm_load_ps(reinterpret_cast<const float*>(g_k.name))

// Lanes of a dest mask (x = 8 … w = 1) as vector masks.
struct LaneMasks {
  alignas(16) u32 m[16][4];
};
inline constexpr LaneMasks kLaneMasks = [] {
  LaneMasks t{};
  for (u32 d = 0; d < 16; ++d)
    for (u32 l = 0; l < 4; ++l) t.m[d][l] = (d & (8u >> l)) ? ~0u : 0u;
  return t;
}();

// Exponent fields in place (bits 23-30), so sums and compares need no shift.
TARNVIK_AVX2_FMA_INLINE __m128i exp_field(__m128i v) { return _mm_and_si128(v, TARNVIK_K(exp)); }

TARNVIK_AVX2_FMA_INLINE __m128i blend(__m128i m, __m128i if_set, __m128i if_clear) {
  return _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(if_clear), _mm_castsi128_ps(if_set), _mm_castsi128_ps(m)));
}

// The truncated product and the lanes the product test sends to the exact
// form (ea, eb >= 1 and ea or eb = 255 or ea + eb outside 152-380). On
// magnitudes, in range: |a| x |b| - p is exact in single, +0 when p is exact
// and negative when p was rounded up, so adding its sign word (0 or -1) to
// the pattern truncates, also where p rounded up to a power of two or
// infinity. Sign and zero lanes come from the operands alone, so the flags
// need not wait for the product.
struct Product {
  __m128i value, sign, zero, needs_exact;
};
TARNVIK_AVX2_FMA_INLINE Product mul4(__m128i a, __m128i b) {
  const __m128i ea = exp_field(a), eb = exp_field(b);
  const __m128i zero = _mm_cmpeq_epi32(_mm_min_epu32(ea, eb), _mm_setzero_si128());
  const __m128i big = _mm_cmpeq_epi32(_mm_max_epu32(ea, eb), TARNVIK_K(exp));
  const __m128i out = _mm_cmpgt_epi32(_mm_add_epi32(_mm_add_epi32(ea, eb), TARNVIK_K(mul_lo)), TARNVIK_K(mul_span));
  const __m128i sign = _mm_and_si128(_mm_xor_si128(a, b), TARNVIK_K(sign));
  const __m128 ma = _mm_castsi128_ps(_mm_and_si128(a, TARNVIK_K(mag)));
  const __m128 mb = _mm_castsi128_ps(_mm_and_si128(b, TARNVIK_K(mag)));
  const __m128 p = _mm_mul_ps(ma, mb);
  const __m128i err = _mm_castps_si128(_mm_fmsub_ps(ma, mb, p));
  const __m128i mag = _mm_add_epi32(_mm_castps_si128(p), _mm_srai_epi32(err, 31));
  // A zero-exponent operand: the signed zero.
  return Product{_mm_or_si128(_mm_andnot_si128(zero, mag), sign), sign, zero,
                 _mm_andnot_si128(zero, _mm_or_si128(out, big))};
}

// The console's sum, its flag lanes, and the lanes the add test sends to the
// exact form (eS >= 1 and eL outside 25-253).
//
// Zero-exponent operands are flushed to signed zeros first, so the host only
// ever sees normal numbers, zeros, and exponent 255 (only as L beside a zero
// S: anything else there goes to the exact form). L is the larger-exponent
// operand (a on equal exponents); S keeps one guard bit below L's last
// place and nothing from 25 apart: 0xFFFFFF80 << d is 0 from d = 25 on, and
// the arithmetic shift by 8 leaves ~0 << max(d - 1, 0) below that. Then
// l + s2 is exact or rounded by less than a unit, and with z = sum - l
// (exact, eL >= eS) it was rounded away from zero when z goes past s2 in
// L's direction. FlushB = false for a product from mul4, already clean.
struct Sum {
  __m128i value, sign, zero, over, needs_exact;
};
template <bool FlushB = true>
TARNVIK_AVX2_FMA_INLINE Sum add4(__m128i a, __m128i b) {
  const __m128i zv = _mm_setzero_si128();
  const __m128i ea = exp_field(a), eb = exp_field(b);
  a = _mm_andnot_si128(_mm_andnot_si128(TARNVIK_K(sign), _mm_cmpeq_epi32(ea, zv)), a);
  if constexpr (FlushB) b = _mm_andnot_si128(_mm_andnot_si128(TARNVIK_K(sign), _mm_cmpeq_epi32(eb, zv)), b);
  const __m128i swap = _mm_and_si128(_mm_xor_si128(a, b), _mm_cmpgt_epi32(eb, ea));
  const __m128i l = _mm_xor_si128(a, swap), s = _mm_xor_si128(b, swap);
  const __m128i el = _mm_max_epi32(ea, eb), es = _mm_min_epi32(ea, eb);
  const __m128i needs = _mm_andnot_si128(_mm_cmpeq_epi32(es, zv),
                                         _mm_cmpgt_epi32(_mm_add_epi32(el, TARNVIK_K(add_lo)), TARNVIK_K(add_span)));
  const __m128i d = _mm_srli_epi32(_mm_sub_epi32(el, es), 23);
  const __m128i keep = _mm_srai_epi32(_mm_sllv_epi32(TARNVIK_K(keep_base), d), 8);
  const __m128 lf = _mm_castsi128_ps(l);
  const __m128 s2 = _mm_castsi128_ps(_mm_and_si128(s, keep));
  const __m128 sl = _mm_and_ps(lf, TARNVIK_KF(sign));
  const __m128 sum = _mm_add_ps(lf, s2);
  const __m128 away = _mm_cmpgt_ps(_mm_xor_ps(_mm_sub_ps(sum, lf), sl), _mm_xor_ps(s2, sl));
  const __m128i trunc = _mm_add_epi32(_mm_castps_si128(sum), _mm_castps_si128(away));
  // Exponent 255 passes through untouched: the host would quiet a NaN.
  const __m128i value = blend(_mm_cmpeq_epi32(el, TARNVIK_K(exp)), l, trunc);
  // Truncation never makes a non-zero sum zero or changes its sign here,
  // and only a passed-through L can have the largest magnitude.
  const __m128i zero = _mm_castps_si128(_mm_cmpeq_ps(sum, _mm_setzero_ps()));
  const __m128i over = _mm_cmpeq_epi32(_mm_and_si128(l, TARNVIK_K(mag)), TARNVIK_K(mag));
  return Sum{value, _mm_castps_si128(sum), zero, over, needs};
}

template <bool Full>
TARNVIK_AVX2_FMA_INLINE bool any_enabled(u32 dest, __m128i m) {
  if constexpr (Full) return !_mm_testz_si128(m, m);
  const __m128i en = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneMasks.m[dest & 15u]));
  return !_mm_testz_si128(m, en);
}

template <bool Full>
TARNVIK_AVX2_FMA_INLINE void store(u32 dest, u32* to, __m128i v) {
  if (to == nullptr) return;  // VF0
  if constexpr (!Full) {
    const __m128i en = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneMasks.m[dest & 15u]));
    v = blend(en, v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(to)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}

// As vu0_fast_detail::set_flags, compiled for this target so that it inlines.
template <bool Overflow>
TARNVIK_AVX2_FMA_INLINE void set_flags(VuRegs& r, int en, __m128i zero, __m128i sign, __m128i over) {
  const __m128i zs = _mm_packs_epi32(zero, sign);
  const __m128i bytes = Overflow ? _mm_packs_epi16(zs, _mm_packs_epi32(over, over)) : _mm_packs_epi16(zs, zs);
  const u32 m = static_cast<u32>(_mm_movemask_epi8(bytes)) & (static_cast<u32>(en) * 0x1111u);
  u32 e = vu0_fast_detail::kFlagTables.lo[m & 0xFFu];
  if constexpr (Overflow) e |= vu0_fast_detail::kFlagTables.hi[m >> 12];
  r.mac = e & 0xFFFFu;
  r.status = (r.status & 0xFF0u) | (e >> 16);
}

template <bool Full>
TARNVIK_AVX2_FMA_INLINE void add_finish(VuRegs& r, u32 dest, u32* to, const Sum& v) {
  set_flags<true>(r, Full ? 15 : vu0_fast_detail::kMoveBits[dest & 15u], v.zero, v.sign, v.over);
  store<Full>(dest, to, v.value);
}

// Each returns false, having changed nothing, when an enabled lane needs the
// exact form. `to` is null for VF0: flags only.

template <bool Full>
TARNVIK_AVX2_FMA bool add(VuRegs& r, u32 dest, u32* to, __m128i a, __m128i b) {
  const Sum s = add4(a, b);
  if (any_enabled<Full>(dest, s.needs_exact)) return false;
  add_finish<Full>(r, dest, to, s);
  return true;
}

template <bool Full>
TARNVIK_AVX2_FMA bool mul(VuRegs& r, u32 dest, u32* to, __m128i a, __m128i b) {
  const Product p = mul4(a, b);
  if (any_enabled<Full>(dest, p.needs_exact)) return false;
  // In range a product is neither zero nor the largest magnitude.
  set_flags<false>(r, Full ? 15 : vu0_fast_detail::kMoveBits[dest & 15u], p.zero, p.sign, _mm_setzero_si128());
  store<Full>(dest, to, p.value);
  return true;
}

// acc + s x k, the product truncated first; msub passes k with its sign
// inverted, which inverts the product's sign and nothing else.
template <bool Full>
TARNVIK_AVX2_FMA bool madd(VuRegs& r, u32 dest, u32* to, __m128i acc, __m128i s, __m128i k) {
  const Product p = mul4(s, k);
  const Sum a = add4<false>(acc, p.value);
  if (any_enabled<Full>(dest, _mm_or_si128(p.needs_exact, a.needs_exact))) return false;
  add_finish<Full>(r, dest, to, a);
  return true;
}

#undef TARNVIK_K
#undef TARNVIK_KF

}  // namespace vu0_fast_avx2
