#pragma once
// VU0 fast forms for hosts with AVX2 and FMA, chosen at run time (see
// vu0_fast.h): the product's rounding error comes from one fused
// multiply-subtract instead of four widenings and two double products, the
// product test from one multiply of the exponent fields, the alignment mask
// from a per-lane shift, the sum's rounding direction from one compare, and
// the flags from two movemasks and one table entry. The multiply-add has a
// short form for the lanes where no exponent 255 can pass through, and the
// broadcast one a shorter form still. Same
// hand-over tests, same bits, MAC and status as the SSE2 forms and the exact
// ones. Only 128-bit VEX instructions: no upper-register state is left dirty
// for the SSE2 callers.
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
  u32 prod_lo[4], prod_span[4], add_lo[4], add_span[4];
  u32 el_max[4];
};
// Where a result goes: a register that may be VF0 (null `to`, the entries
// on vectors), one known to be another register, or nowhere (VF0).
enum class To { MaybeVf0, Reg, Vf0 };
inline Constants g_k = {
    {0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u},
    {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},
    {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
    {0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u},
    // Exponent-field ranges as one signed compare: x - lo >u hi - lo becomes
    // x + (2^31 - lo) > 2^31 + (hi - lo) signed. Products (as the exponent of
    // 2^(ea-127) x 2^(eb-127), that is ea + eb - 127): 25-253; sums: 25-253.
    {0x80000000u - (25u << 23), 0x80000000u - (25u << 23), 0x80000000u - (25u << 23), 0x80000000u - (25u << 23)},
    {0x80000000u + (228u << 23), 0x80000000u + (228u << 23), 0x80000000u + (228u << 23), 0x80000000u + (228u << 23)},
    {0x80000000u - (25u << 23), 0x80000000u - (25u << 23), 0x80000000u - (25u << 23), 0x80000000u - (25u << 23)},
    {0x80000000u + (228u << 23), 0x80000000u + (228u << 23), 0x80000000u + (228u << 23), 0x80000000u + (228u << 23)},
    {253u << 23, 253u << 23, 253u << 23, 253u << 23},  // the sum's larger exponent field, at most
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

// The truncated product and the product test (ea, eb >= 1 and ea or eb =
// 255 or ea + eb outside 152-380). The test multiplies the operands'
// exponent fields as floats: 2^(ea-127) x 2^(eb-127) is exact with the
// exponent ea + eb - 127 wherever that is 1-254, below 1 it is a denormal
// or zero, above it and for a 255 operand infinity, so one range check on
// its pattern covers the sum and both 255 tests. `out` ignores zero
// operands; `nonzero` is 0 exactly in the lanes with one, so a lane needs
// the exact form where out & nonzero != 0 (one PTEST does the AND).
//
// Zero-exponent lanes multiply flushed signed zeros (a denormal or a 255
// partner would give the host a NaN of the wrong sign). Elsewhere, p = a x b
// rounded to nearest and e = a x b - p exactly: p was rounded away from
// zero when e is non-zero and of the other sign (e is +0 when p is exact,
// so the test is on e with p's sign folded in), and then the pattern minus
// one truncates, also where p rounded up to a power of two or infinity.
// Sign and zero lanes of the flags come straight from the value.
struct Product {
  __m128i value, zero, out, nonzero;
};
TARNVIK_AVX2_FMA_INLINE Product mul4(__m128i a, __m128i b) {
  const __m128i ea = exp_field(a), eb = exp_field(b);
  const __m128i nonzero = _mm_min_epu32(ea, eb);
  const __m128 q = _mm_mul_ps(_mm_castsi128_ps(ea), _mm_castsi128_ps(eb));
  const __m128i out = _mm_cmpgt_epi32(_mm_add_epi32(_mm_castps_si128(q), TARNVIK_K(prod_lo)), TARNVIK_K(prod_span));
  const __m128i zero = _mm_cmpeq_epi32(nonzero, _mm_setzero_si128());
  const __m128i flush = _mm_and_si128(zero, TARNVIK_K(mag));
  const __m128 fa = _mm_castsi128_ps(_mm_andnot_si128(flush, a));
  const __m128 fb = _mm_castsi128_ps(_mm_andnot_si128(flush, b));
  const __m128 p = _mm_mul_ps(fa, fb);
  const __m128 e = _mm_xor_ps(_mm_fmsub_ps(fa, fb, p), _mm_and_ps(p, TARNVIK_KF(sign)));
  const __m128i value = _mm_add_epi32(_mm_castps_si128(p), _mm_castps_si128(_mm_cmplt_ps(e, _mm_setzero_ps())));
  return Product{value, zero, out, nonzero};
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

template <bool Full, To T = To::MaybeVf0>
TARNVIK_AVX2_FMA_INLINE void store(u32 dest, u32* to, __m128i v) {
  if constexpr (T == To::Vf0) return;
  if (T == To::MaybeVf0 && to == nullptr) return;
  if constexpr (!Full) {
    const __m128i en = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneMasks.m[dest & 15u]));
    v = blend(en, v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(to)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}

// MAC and status from the lanes' zero, sign and overflow bits (movemask
// order, x = bit 0), only the enabled ones. Status is a chain through
// memory from one operation to the next: it is read and written as the
// same 32-bit word, which the store forwarding handles fastest, with just
// the AND and OR on the chain. The compiler must not merge the two stores
// into one 64-bit store (it would, and then the next 32-bit read of status
// takes the slow forwarding path).
struct FlagTable64 {
  u64 lo[256];
  u64 hi[16];
};
inline constexpr FlagTable64 kFlags64 = [] {
  FlagTable64 t{};
  const auto& f = vu0_fast_detail::kFlagTables;
  for (u32 m = 0; m < 256; ++m) t.lo[m] = (u64{f.lo[m] >> 16} << 32) | (f.lo[m] & 0xFFFFu);
  for (u32 m = 0; m < 16; ++m) t.hi[m] = (u64{f.hi[m] >> 16} << 32) | (f.hi[m] & 0xFFFFu);
  return t;
}();

TARNVIK_AVX2_FMA_INLINE void write_flags(VuRegs& r, u32 en, u32 zero, u32 sign, u32 over) {
  u64 e = kFlags64.lo[(zero | (sign << 4)) & (en * 0x11u)];
  if (over != 0) e |= kFlags64.hi[over & en];
  r.mac = static_cast<u32>(e);
#if defined(__GNUC__)
  __asm__("" : "+m"(r.mac));
#endif
  r.status = (r.status & 0xFF0u) | static_cast<u32>(e >> 32);
}

// The same entries split in two tables, MAC and status bits, indexed by
// zero lanes in bits 0-3 and sign lanes in 4-7: no shift of the entry, and
// the status OR takes its operand from memory. For the results that cannot
// overflow.
struct FlagTable32 {
  u32 mac[256];
  u32 status[256];
};
inline constexpr FlagTable32 kFlags32 = [] {
  FlagTable32 t{};
  const auto& f = vu0_fast_detail::kFlagTables;
  for (u32 m = 0; m < 256; ++m) t.mac[m] = f.lo[m] & 0xFFFFu, t.status[m] = f.lo[m] >> 16;
  return t;
}();

TARNVIK_AVX2_FMA_INLINE void write_flag_entry(VuRegs& r, u32 i) {
  r.mac = kFlags32.mac[i];
#if defined(__GNUC__)
  __asm__("" : "+m"(r.mac));
#endif
  r.status = (r.status & 0xFF0u) | kFlags32.status[i];
}

TARNVIK_AVX2_FMA_INLINE u32 lanes(__m128i m) { return static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(m))); }

template <bool Full>
TARNVIK_AVX2_FMA_INLINE u32 enabled(u32 dest) {
  return Full ? 15u : static_cast<u32>(vu0_fast_detail::kMoveBits[dest & 15u]);
}

template <bool Full>
TARNVIK_AVX2_FMA_INLINE void set_flags(VuRegs& r, u32 dest, __m128i zero, __m128i sign, __m128i over) {
  write_flags(r, enabled<Full>(dest), lanes(zero), lanes(sign), lanes(over));
}

// Lanes where m & nz != 0 among the enabled ones.
template <bool Full>
TARNVIK_AVX2_FMA_INLINE bool any_of(u32 dest, __m128i m, __m128i nz) {
  if constexpr (!Full)
    m = _mm_and_si128(m, _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneMasks.m[dest & 15u])));
  return !_mm_testz_si128(m, nz);
}

template <bool Full>
TARNVIK_AVX2_FMA_INLINE void add_finish(VuRegs& r, u32 dest, u32* to, const Sum& v) {
  set_flags<Full>(r, dest, v.zero, v.sign, v.over);
  store<Full>(dest, to, v.value);
}

// Each returns false, having changed nothing, when an enabled lane needs the
// exact form. `to` is null for VF0: flags only.

template <bool Full>
TARNVIK_AVX2_FMA bool add(VuRegs& r, u32 dest, u32* to, __m128i a, __m128i b) {
  const Sum s = add4(a, b);
  if (any_of<Full>(dest, s.needs_exact, s.needs_exact)) return false;
  add_finish<Full>(r, dest, to, s);
  return true;
}

// mul4 written out: returned as a struct, its value went through the stack
// on every call. Flags from two movemasks combined in general registers.
template <bool Full, To T = To::MaybeVf0>
TARNVIK_AVX2_FMA_INLINE bool mul_body(VuRegs& r, u32 dest, u32* to, __m128i a, __m128i b) {
  const __m128i ea = exp_field(a), eb = exp_field(b);
  const __m128i nonzero = _mm_min_epu32(ea, eb);
  const __m128 q = _mm_mul_ps(_mm_castsi128_ps(ea), _mm_castsi128_ps(eb));
  const __m128i out = _mm_cmpgt_epi32(_mm_add_epi32(_mm_castps_si128(q), TARNVIK_K(prod_lo)), TARNVIK_K(prod_span));
  if (any_of<Full>(dest, out, nonzero)) return false;
  const __m128i zero = _mm_cmpeq_epi32(nonzero, _mm_setzero_si128());
  const __m128i flush = _mm_and_si128(zero, TARNVIK_K(mag));
  const __m128 fa = _mm_castsi128_ps(_mm_andnot_si128(flush, a));
  const __m128 fb = _mm_castsi128_ps(_mm_andnot_si128(flush, b));
  const __m128 p = _mm_mul_ps(fa, fb);
  const __m128 e = _mm_xor_ps(_mm_fmsub_ps(fa, fb, p), _mm_and_ps(p, TARNVIK_KF(sign)));
  const __m128i value = _mm_add_epi32(_mm_castps_si128(p), _mm_castps_si128(_mm_cmplt_ps(e, _mm_setzero_ps())));
  // In range a product is neither zero nor the largest magnitude.
  u32 i = lanes(zero) | (lanes(value) << 4);
  if constexpr (!Full) i &= enabled<Full>(dest) * 0x11u;
  write_flag_entry(r, i);
  store<Full, T>(dest, to, value);
  return true;
}

// acc + s x k, the product truncated first; msub passes k with its sign
// inverted, which inverts the product's sign and nothing else. The general
// form, for lanes the short one below does not take.
template <bool Full>
TARNVIK_AVX2_FMA bool madd_general(VuRegs& r, u32 dest, u32* to, __m128i acc, __m128i s, __m128i k) {
  const Product p = mul4(s, k);
  const Sum a = add4<false>(acc, p.value);
  const __m128i needs = _mm_or_si128(_mm_andnot_si128(p.zero, p.out), a.needs_exact);
  if (any_of<Full>(dest, needs, needs)) return false;
  add_finish<Full>(r, dest, to, a);
  return true;
}

// The short form takes the lanes where neither test fails and the sum's
// larger exponent (eL) is 25-253, or 0 (two zero-exponent operands): no
// lane then has exponent 255, so nothing passes through the host
// untouched and no lane overflows. The rest (eL 1-24 or 254-255 beside a
// zero operand, or a failing test) goes to the general form, which hands
// over to the exact one where a test fails. The product is clean (only
// signed zeros at exponent 0) and L is never a denormal: only acc needs
// flushing.
template <bool Full>
TARNVIK_AVX2_FMA_INLINE bool madd_body(VuRegs& r, u32 dest, u32* to, __m128i acc, __m128i s, __m128i k) {
  const Product p = mul4(s, k);
  const __m128i zv = _mm_setzero_si128();
  const __m128i b = p.value;
  const __m128i ea = exp_field(acc), eb = exp_field(b);
  const __m128i a = _mm_andnot_si128(_mm_and_si128(_mm_cmpeq_epi32(ea, zv), TARNVIK_K(mag)), acc);
  const __m128i el = _mm_max_epi32(ea, eb), es = _mm_min_epi32(ea, eb);
  const __m128i out = _mm_cmpgt_epi32(_mm_add_epi32(el, TARNVIK_K(add_lo)), TARNVIK_K(add_span));
  // Non-zero bits exactly in the lanes the short form does not take.
  const __m128i other = _mm_or_si128(_mm_and_si128(p.out, p.nonzero), _mm_and_si128(out, el));
  if (any_of<Full>(dest, other, other)) return madd_general<Full>(r, dest, to, acc, s, k);
  const __m128i swap = _mm_and_si128(_mm_xor_si128(a, b), _mm_cmpgt_epi32(eb, ea));
  const __m128i l = _mm_xor_si128(a, swap), sm = _mm_xor_si128(b, swap);
  const __m128i d = _mm_srli_epi32(_mm_sub_epi32(el, es), 23);
  const __m128i keep = _mm_srai_epi32(_mm_sllv_epi32(TARNVIK_K(keep_base), d), 8);
  const __m128 lf = _mm_castsi128_ps(l);
  const __m128 s2 = _mm_castsi128_ps(_mm_and_si128(sm, keep));
  const __m128 sl = _mm_and_ps(lf, TARNVIK_KF(sign));
  const __m128 sum = _mm_add_ps(lf, s2);
  const __m128 away = _mm_cmpgt_ps(_mm_xor_ps(_mm_sub_ps(sum, lf), sl), _mm_xor_ps(s2, sl));
  const __m128i value = _mm_add_epi32(_mm_castps_si128(sum), _mm_castps_si128(away));
  write_flags(r, enabled<Full>(dest), lanes(_mm_castps_si128(_mm_cmpeq_ps(sum, _mm_setzero_ps()))), lanes(value), 0);
  store<Full>(dest, to, value);
  return true;
}

// acc + s x k for a broadcast k, shorter than the form above in both
// instructions and dependency chain. The product is taken of the
// magnitudes, so it was rounded up exactly where the error term is
// negative (an exact product gives +0): its sign bit is the correction.
// Lanes with a zero-exponent operand multiply whatever the host makes of
// them and are replaced by the signed zero afterwards. The sum's alignment
// starts from the rounded product's exponent, known four cycles after the
// operands: it is the truncated one's except where the truncation steps
// below a power of two. Given the product test, the sum test fails only
// where an exponent above 253 is involved, so the short form takes the
// lanes with eL up to 253 (any acc beside a zero product included) and
// neither a failing product test nor a stepped product; the rest go to
// the general form. The lane masks are tested through a movemask and the
// flags combined in general registers: the vector ports are the limit.
template <bool Full, To T>
TARNVIK_AVX2_FMA_INLINE bool madd_bc_body(VuRegs& r, u32 dest, u32* to, __m128i acc, __m128i s, __m128i kv) {
  const __m128i zv = _mm_setzero_si128();
  const __m128i expm = TARNVIK_K(exp), mag = TARNVIK_K(mag);
  const __m128 kabs = _mm_castsi128_ps(_mm_and_si128(kv, mag));
  // Product.
  const __m128i es = _mm_and_si128(s, expm), ek = _mm_and_si128(kv, expm);
  const __m128i zs = _mm_cmpeq_epi32(_mm_min_epu32(es, ek), zv);
  const __m128 sabs = _mm_castsi128_ps(_mm_and_si128(s, mag));
  const __m128 p = _mm_mul_ps(sabs, kabs);
  const __m128i pt = _mm_add_epi32(_mm_castps_si128(p), _mm_srai_epi32(_mm_castps_si128(_mm_fmsub_ps(sabs, kabs, p)), 31));
  const __m128i prod =
      _mm_or_si128(_mm_andnot_si128(zs, pt), _mm_and_si128(_mm_xor_si128(s, kv), TARNVIK_K(sign)));
  const __m128i ep = _mm_and_si128(_mm_castps_si128(p), _mm_andnot_si128(zs, expm));
  const __m128 q = _mm_mul_ps(_mm_castsi128_ps(es), _mm_castsi128_ps(ek));
  const __m128i prod_out =
      _mm_andnot_si128(zs, _mm_cmpgt_epi32(_mm_add_epi32(_mm_castps_si128(q), TARNVIK_K(prod_lo)), TARNVIK_K(prod_span)));
  // Sum: acc flushed, L the larger exponent (acc on equal ones).
  const __m128i ea = _mm_and_si128(acc, expm);
  const __m128i a = _mm_andnot_si128(_mm_and_si128(_mm_cmpeq_epi32(ea, zv), mag), acc);
  const __m128i el = _mm_max_epi32(ea, ep), esm = _mm_min_epi32(ea, ep);
  // Bit 23 of pt ^ p, the exponent's lowest, changes only where it steps.
  const __m128i stepped = _mm_slli_epi32(_mm_xor_si128(pt, _mm_castps_si128(p)), 8);
  const __m128i high = _mm_cmpgt_epi32(el, TARNVIK_K(el_max));
  const u32 other = lanes(_mm_or_si128(_mm_or_si128(prod_out, high), stepped));
  if (other & enabled<Full>(dest)) return madd_general<Full>(r, dest, T == To::Vf0 ? nullptr : to, acc, s, kv);
  const __m128i d = _mm_srli_epi32(_mm_sub_epi32(el, esm), 23);
  const __m128i keep = _mm_srai_epi32(_mm_sllv_epi32(TARNVIK_K(keep_base), d), 8);
  const __m128i swap = _mm_and_si128(_mm_xor_si128(a, prod), _mm_cmpgt_epi32(ep, ea));
  const __m128 lf = _mm_castsi128_ps(_mm_xor_si128(a, swap));
  const __m128 s2 = _mm_castsi128_ps(_mm_and_si128(_mm_xor_si128(prod, swap), keep));
  const __m128 sl = _mm_and_ps(lf, TARNVIK_KF(sign));
  const __m128 sum = _mm_add_ps(lf, s2);
  const __m128 away = _mm_cmpgt_ps(_mm_xor_ps(_mm_sub_ps(sum, lf), sl), _mm_xor_ps(s2, sl));
  const __m128i value = _mm_add_epi32(_mm_castps_si128(sum), _mm_castps_si128(away));
  // Truncation changes neither the sign nor zero-ness of the sum here.
  u32 i = lanes(_mm_castps_si128(_mm_cmpeq_ps(sum, _mm_setzero_ps()))) | (lanes(_mm_castps_si128(sum)) << 4);
  if constexpr (!Full) i &= enabled<Full>(dest) * 0x11u;
  write_flag_entry(r, i);
  store<Full, T>(dest, to, value);
  return true;
}

// Entry points: on vectors (tests), and on register addresses for the
// helpers of vu0_fast.h, which then load nothing before the call.

template <bool Full>
TARNVIK_AVX2_FMA bool mul(VuRegs& r, u32 dest, u32* to, __m128i a, __m128i b) {
  return mul_body<Full>(r, dest, to, a, b);
}
template <bool Full>
TARNVIK_AVX2_FMA bool madd(VuRegs& r, u32 dest, u32* to, __m128i acc, __m128i s, __m128i k) {
  return madd_body<Full>(r, dest, to, acc, s, k);
}

TARNVIK_AVX2_FMA_INLINE __m128i load(const u32* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); }

// T = To::MaybeVf0: `to` is null for VF0.
template <bool Full, To T = To::MaybeVf0>
TARNVIK_AVX2_FMA bool mul_regs(VuRegs& r, u32 dest, u32* to, const u32* a, const u32* b) {
  return mul_body<Full, T>(r, dest, to, load(a), load(b));
}
template <bool Full, To T = To::MaybeVf0>
TARNVIK_AVX2_FMA bool mul_bc_regs(VuRegs& r, u32 dest, u32* to, const u32* a, u32 k) {
  return mul_body<Full, T>(r, dest, to, load(a), _mm_set1_epi32(static_cast<int>(k)));
}
// acc + VF[fs] x k; msub passes k with its sign inverted.
template <bool Full, To T = To::MaybeVf0>
TARNVIK_AVX2_FMA bool madd_bc_regs(VuRegs& r, u32 dest, u32* to, const u32* s, u32 k) {
  if (T == To::MaybeVf0 && to == nullptr) return madd_bc_regs<Full, To::Vf0>(r, dest, nullptr, s, k);
  return madd_bc_body<Full, T == To::Vf0 ? To::Vf0 : To::Reg>(r, dest, to, load(r.acc), load(s),
                                                               _mm_set1_epi32(static_cast<int>(k)));
}

// The whole operation, for destinations in VF: the fast form, or `Exact`
// (out of line, given the same register addresses, `to` VF[0] for VF0)
// where it hands over; the caller has nothing left to test.
template <bool Full, To T, auto Exact>
TARNVIK_AVX2_FMA void mul_or(VuRegs& r, u32 dest, u32* to, const u32* a, const u32* b) {
  if (!mul_body<Full, T>(r, dest, to, load(a), load(b))) Exact(r, dest, to, a, b);
}
template <bool Full, To T, auto Exact>
TARNVIK_AVX2_FMA void madd_bc_or(VuRegs& r, u32 dest, u32* to, const u32* s, u32 k) {
  if (!madd_bc_body<Full, T>(r, dest, to, load(r.acc), load(s), _mm_set1_epi32(static_cast<int>(k))))
    Exact(r, dest, to, s, k);
}

#undef TARNVIK_K
#undef TARNVIK_KF

}  // namespace vu0_fast_avx2
