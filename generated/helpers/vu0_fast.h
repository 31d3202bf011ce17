#pragma once
// VU0 macro-mode arithmetic, fast four-lane forms: host single-precision
// vector arithmetic plus a one-ulp correction toward zero turns round to
// nearest into the console's truncation. Operands outside the range where that
// is exact send the whole operation to the exact form, so bits, MAC and status
// always match it.

#include "generated/helpers/vu0_macro.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>
#define TARNVIK_VU0_FAST_SSE 1
#endif

#ifdef TARNVIK_VU0_FAST_SSE

namespace vu0_fast_detail {

// Dest mask (x = 8 … w = 1) to movemask bits (x = bit 0 … w = bit 3).
inline constexpr int kMoveBits[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

inline int enabled(u32 dest) { return kMoveBits[dest & 15u]; }

inline __m128i load(const u32 (&v)[4]) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); }
inline __m128i splat(u32 k) { return _mm_set1_epi32(static_cast<int>(k)); }
inline __m128i exps(__m128i v) { return _mm_and_si128(_mm_srli_epi32(v, 23), _mm_set1_epi32(0xFF)); }
inline __m128i select(__m128i m, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
inline __m128i sign_mask() { return _mm_set1_epi32(static_cast<int>(0x80000000u)); }
inline int any(__m128i m, int en) { return _mm_movemask_ps(_mm_castsi128_ps(m)) & en; }

// Lanes whose add needs the exact form.
struct AddPrep {
  __m128i l, s, el, es;
};
inline AddPrep add_prep(__m128i a, __m128i b) {
  const __m128i mag = _mm_set1_epi32(0x7FFFFFFF);
  // Magnitudes fit 31 bits, so the signed compare is an unsigned one.
  const __m128i b_big = _mm_cmpgt_epi32(_mm_and_si128(b, mag), _mm_and_si128(a, mag));
  AddPrep p;
  p.l = select(b_big, b, a);
  p.s = select(b_big, a, b);
  p.el = exps(p.l);
  p.es = exps(p.s);
  return p;
}
inline __m128i add_needs_exact(const AddPrep& p) {
  const __m128i es_nz = _mm_xor_si128(_mm_cmpeq_epi32(p.es, _mm_setzero_si128()), _mm_set1_epi32(-1));
  const __m128i out = _mm_or_si128(_mm_cmplt_epi32(p.el, _mm_set1_epi32(25)), _mm_cmpgt_epi32(p.el, _mm_set1_epi32(253)));
  return _mm_and_si128(es_nz, out);
}

// Rounding error of s = l + s2 (exact for the lanes the test lets through).
inline __m128 add_err(__m128 l, __m128 s2, __m128 s) { return _mm_sub_ps(s2, _mm_sub_ps(s, l)); }

// One unit toward zero where the host rounded away from zero (t's sign opposes r's).
inline __m128i toward_zero(__m128i r, __m128 t) {
  const __m128i nz = _mm_castps_si128(_mm_cmpneq_ps(t, _mm_setzero_ps()));
  const __m128i diff = _mm_srai_epi32(_mm_xor_si128(_mm_castps_si128(t), r), 31);
  return _mm_add_epi32(r, _mm_and_si128(nz, diff));
}

inline __m128i add_lanes(__m128i a, __m128i b, const AddPrep& p) {
  const __m128i d = _mm_sub_epi32(p.el, p.es);
  // Bits the exact alignment loses: the lowest max(d, 1) - 1; cmpgt gives -1.
  __m128i k = _mm_add_epi32(d, _mm_cmpgt_epi32(d, _mm_setzero_si128()));
  const __m128i far = _mm_cmpgt_epi32(d, _mm_set1_epi32(24));
  k = _mm_andnot_si128(far, k);
  // 2^k built as a float and converted: SSE2 has no per-lane variable shift.
  const __m128i pow2 =
      _mm_cvttps_epi32(_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(k, _mm_set1_epi32(127)), 23)));
  const __m128i keep = _mm_xor_si128(_mm_sub_epi32(pow2, _mm_set1_epi32(1)), _mm_set1_epi32(-1));
  const __m128i s2i = select(far, _mm_and_si128(p.s, sign_mask()), _mm_and_si128(p.s, keep));
  const __m128 lf = _mm_castsi128_ps(p.l);
  const __m128 s2 = _mm_castsi128_ps(s2i);
  const __m128 s = _mm_add_ps(lf, s2);
  const __m128i sum = toward_zero(_mm_castps_si128(s), add_err(lf, s2, s));
  // A zero-exponent smaller operand leaves the larger one as it is.
  const __m128i zero = _mm_setzero_si128();
  const __m128i both0 = _mm_and_si128(_mm_and_si128(a, b), sign_mask());
  const __m128i small0 = select(_mm_cmpeq_epi32(p.el, zero), both0, p.l);
  return select(_mm_cmpeq_epi32(p.es, zero), small0, sum);
}

inline __m128i mul_needs_exact(__m128i a, __m128i b) {
  const __m128i ea = exps(a), eb = exps(b), zero = _mm_setzero_si128();
  const __m128i nz = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi32(ea, zero), _mm_cmpeq_epi32(eb, zero)),
                                      _mm_set1_epi32(-1));
  const __m128i e255 = _mm_set1_epi32(255);
  const __m128i sum = _mm_add_epi32(ea, eb);
  const __m128i out = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(ea, e255), _mm_cmpeq_epi32(eb, e255)),
                                   _mm_or_si128(_mm_cmplt_epi32(sum, _mm_set1_epi32(152)),
                                                _mm_cmpgt_epi32(sum, _mm_set1_epi32(380))));
  return _mm_and_si128(nz, out);
}

// Exact rounding error a * b - p. The product is formed in double,
// where 24 x 24 significand bits are exact, so nothing is rounded before the
// subtraction; returns the lanes where p was rounded away from zero.
inline __m128i mul_away(__m128 a, __m128 b, __m128 p) {
  const __m128 ah = _mm_movehl_ps(a, a), bh = _mm_movehl_ps(b, b), ph = _mm_movehl_ps(p, p);
  const __m128d pl = _mm_cvtps_pd(p), phd = _mm_cvtps_pd(ph);
  const __m128d tl = _mm_sub_pd(_mm_mul_pd(_mm_cvtps_pd(a), _mm_cvtps_pd(b)), pl);
  const __m128d th = _mm_sub_pd(_mm_mul_pd(_mm_cvtps_pd(ah), _mm_cvtps_pd(bh)), phd);
  // t * p < 0: t is non-zero and of the other sign (p is never zero here).
  const __m128d cl = _mm_cmplt_pd(_mm_mul_pd(tl, pl), _mm_setzero_pd());
  const __m128d ch = _mm_cmplt_pd(_mm_mul_pd(th, phd), _mm_setzero_pd());
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(cl), _mm_castpd_ps(ch), _MM_SHUFFLE(2, 0, 2, 0)));
}

inline __m128i mul_lanes(__m128i a, __m128i b) {
  const __m128 af = _mm_castsi128_ps(a), bf = _mm_castsi128_ps(b);
  const __m128 p = _mm_mul_ps(af, bf);
  const __m128i prod = _mm_add_epi32(_mm_castps_si128(p), mul_away(af, bf, p));
  const __m128i zero = _mm_setzero_si128();
  const __m128i any0 = _mm_or_si128(_mm_cmpeq_epi32(exps(a), zero), _mm_cmpeq_epi32(exps(b), zero));
  return select(any0, _mm_and_si128(_mm_xor_si128(a, b), sign_mask()), prod);
}

// Completion: disabled lanes keep the old destination, then flags, then store.
inline void finish(VuRegs& r, u32 dest, u32 (&to)[4], bool write, __m128i res) {
  u32 out[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), res);
  for (int i = 0; i < 4; ++i)
    if (!(dest & vu0_detail::kLaneBit[i])) out[i] = to[i];
  vu0_update_flags(r, out, dest);
  if (write) vu0_detail::store(to, out);
}

// Returns false when an enabled lane needs the exact form.
inline bool add_fast(VuRegs& r, u32 dest, u32 (&to)[4], bool write, __m128i a, __m128i b) {
  const AddPrep p = add_prep(a, b);
  if (any(add_needs_exact(p), enabled(dest))) return false;
  finish(r, dest, to, write, add_lanes(a, b, p));
  return true;
}

inline bool mul_fast(VuRegs& r, u32 dest, u32 (&to)[4], bool write, __m128i a, __m128i b) {
  if (any(mul_needs_exact(a, b), enabled(dest))) return false;
  finish(r, dest, to, write, mul_lanes(a, b));
  return true;
}

inline bool madd_fast(VuRegs& r, u32 dest, u32 (&to)[4], bool write, __m128i acc, __m128i s, __m128i k,
                      bool negate) {
  const int en = enabled(dest);
  if (any(mul_needs_exact(s, k), en)) return false;
  __m128i prod = mul_lanes(s, k);
  if (negate) prod = _mm_xor_si128(prod, sign_mask());
  const AddPrep p = add_prep(acc, prod);
  if (any(add_needs_exact(p), en)) return false;
  finish(r, dest, to, write, add_lanes(acc, prod, p));
  return true;
}

}  // namespace vu0_fast_detail

// ---- full-vector forms ---------------------------------------------------

inline void vu0_add(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  using namespace vu0_fast_detail;
  if (!add_fast(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.vf[fs & 31]), load(r.vf[ft & 31])))
    vu0_add_exact(r, dest, fd, Vu0VecOperands{r, fs, ft});
}

inline void vu0_sub(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  using namespace vu0_fast_detail;
  const __m128i b = _mm_xor_si128(load(r.vf[ft & 31]), sign_mask());
  if (!add_fast(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.vf[fs & 31]), b))
    vu0_sub_exact(r, dest, fd, Vu0VecOperands{r, fs, ft});
}

inline void vu0_mul(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  using namespace vu0_fast_detail;
  if (!mul_fast(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.vf[fs & 31]), load(r.vf[ft & 31])))
    vu0_mul_exact(r, dest, fd, Vu0VecOperands{r, fs, ft});
}

// ---- broadcast forms writing VF[fd] ----------------------------------------

inline void vu0_add_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!add_fast(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.vf[fs & 31]), splat(scalar)))
    vu0_add_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, scalar});
}

inline void vu0_sub_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!add_fast(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.vf[fs & 31]), splat(scalar ^ 0x80000000u)))
    vu0_sub_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, scalar});
}

inline void vu0_mul_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!mul_fast(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.vf[fs & 31]), splat(scalar)))
    vu0_mul_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, scalar});
}

inline void vu0_madd_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!madd_fast(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.acc), load(r.vf[fs & 31]), splat(scalar), false))
    vu0_madd_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, scalar});
}

inline void vu0_msub_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!madd_fast(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.acc), load(r.vf[fs & 31]), splat(scalar), true))
    vu0_msub_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, scalar});
}

// ---- broadcast forms writing ACC -------------------------------------------

inline void vu0_adda_bc(VuRegs& r, u32 dest, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!add_fast(r, dest, r.acc, true, load(r.vf[fs & 31]), splat(scalar)))
    vu0_adda_bc_exact(r, dest, Vu0BcOperands{r, fs, scalar});
}

inline void vu0_mula_bc(VuRegs& r, u32 dest, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!mul_fast(r, dest, r.acc, true, load(r.vf[fs & 31]), splat(scalar)))
    vu0_mula_bc_exact(r, dest, Vu0BcOperands{r, fs, scalar});
}

inline void vu0_madda_bc(VuRegs& r, u32 dest, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!madd_fast(r, dest, r.acc, true, load(r.acc), load(r.vf[fs & 31]), splat(scalar), false))
    vu0_madda_bc_exact(r, dest, Vu0BcOperands{r, fs, scalar});
}

#else  // no SSE: the exact forms are the only path

inline void vu0_add(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) { vu0_add_exact(r, dest, fd, Vu0VecOperands{r, fs, ft}); }
inline void vu0_sub(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) { vu0_sub_exact(r, dest, fd, Vu0VecOperands{r, fs, ft}); }
inline void vu0_mul(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) { vu0_mul_exact(r, dest, fd, Vu0VecOperands{r, fs, ft}); }
inline void vu0_add_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 k) { vu0_add_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, k}); }
inline void vu0_sub_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 k) { vu0_sub_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, k}); }
inline void vu0_mul_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 k) { vu0_mul_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, k}); }
inline void vu0_madd_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 k) { vu0_madd_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, k}); }
inline void vu0_msub_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 k) { vu0_msub_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, k}); }
inline void vu0_adda_bc(VuRegs& r, u32 dest, u32 fs, u32 k) { vu0_adda_bc_exact(r, dest, Vu0BcOperands{r, fs, k}); }
inline void vu0_mula_bc(VuRegs& r, u32 dest, u32 fs, u32 k) { vu0_mula_bc_exact(r, dest, Vu0BcOperands{r, fs, k}); }
inline void vu0_madda_bc(VuRegs& r, u32 dest, u32 fs, u32 k) { vu0_madda_bc_exact(r, dest, Vu0BcOperands{r, fs, k}); }

#endif
