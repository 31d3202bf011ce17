// The AVX2 form's parts in 512-bit vectors for hosts with AVX-512 (F, BW):
// the same arithmetic as the SSE2 and AVX2 forms (spu2_mixer.cpp, the
// reference, and spu2_decode_avx2.cpp). The mix takes 16 frames a vector, a
// 32-bit lane a frame: sixteen frames read at most 62 samples from where the
// first starts, so two loads of 32 and one two-table word permute give every
// frame's sample pair, no load a frame. The decoder's steps hold lanes 0-31
// in one chain of 512-bit vectors and lanes 32-47 in one of 256 bits.
#include "spu2/spu2_decode.h"

#include <iterator>

#include "runtime/cpu_features.h"

#if TARNVIK_SPU2_AVX2
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512dq")
#endif

#include "spu2/spu2_lanes256.h"

namespace {

// The (hist1, hist2) pairs (or coefficients) of lanes a..a+3, a+8.., a+16..
// and a+24..: what the 128-bit quarters of a 16-bit pack and unpack keep
// apart.
inline __m512i four(const i16 (*at)[2], u32 a) {
  __m512i v = _mm512_castsi128_si512(_mm_load_si128(reinterpret_cast<const __m128i*>(at[a])));
  v = _mm512_inserti32x4(v, _mm_load_si128(reinterpret_cast<const __m128i*>(at[a + 8])), 1);
  v = _mm512_inserti32x4(v, _mm_load_si128(reinterpret_cast<const __m128i*>(at[a + 16])), 2);
  return _mm512_inserti32x4(v, _mm_load_si128(reinterpret_cast<const __m128i*>(at[a + 24])), 3);
}

inline void put4(i16 (*at)[2], u32 a, __m512i p) {
  _mm_store_si128(reinterpret_cast<__m128i*>(at[a]), _mm512_castsi512_si128(p));
  _mm_store_si128(reinterpret_cast<__m128i*>(at[a + 8]), _mm512_extracti32x4_epi32(p, 1));
  _mm_store_si128(reinterpret_cast<__m128i*>(at[a + 16]), _mm512_extracti32x4_epi32(p, 2));
  _mm_store_si128(reinterpret_cast<__m128i*>(at[a + 24]), _mm512_extracti32x4_epi32(p, 3));
}

// low16 on 32 lanes.
inline __m512i low16(__m512i p) { return _mm512_srai_epi32(_mm512_slli_epi32(p, 16), 16); }

}  // namespace

namespace spu2_detail {

void steps48_avx512(const i16 (*from)[2], i16 (*to)[2], const __m256i* coef_lo, const __m256i* coef_hi,
                    const i16 (*step_in)[2 * kSpu2Voices], i16 (*o)[2 * kSpu2Voices]) {
  const __m512i c0 = _mm512_inserti64x4(_mm512_castsi256_si512(coef_lo[0]), coef_lo[1], 1);
  const __m512i c1 = _mm512_inserti64x4(_mm512_castsi256_si512(coef_hi[0]), coef_hi[1], 1);
  const __m256i c2 = coef_lo[2], c3 = coef_hi[2];
  __m512i p0 = four(from, 0), p1 = four(from, 4);
  __m256i q0 = two(from, 32, 40), q1 = two(from, 36, 44);
  __m512i last = _mm512_packs_epi32(low16(p0), low16(p1));
  __m256i last_y = _mm256_packs_epi32(low16(q0), low16(q1));
  const __m512i one = _mm512_set1_epi16(1), scale = _mm512_set1_epi32(64 | (32 << 16));
  const __m256i one_y = _mm256_set1_epi16(1), scale_y = _mm256_set1_epi32(64 | (32 << 16));
  for (u32 k = 0; k < 28; ++k) {
    const __m512i in = _mm512_loadu_si512(&step_in[k][0]);
    const __m512i d0 = _mm512_madd_epi16(_mm512_unpacklo_epi16(in, one), scale);
    const __m512i d1 = _mm512_madd_epi16(_mm512_unpackhi_epi16(in, one), scale);
    const __m512i sum0 = _mm512_add_epi32(_mm512_madd_epi16(p0, c0), d0);
    const __m512i sum1 = _mm512_add_epi32(_mm512_madd_epi16(p1, c1), d1);
    const __m512i x = _mm512_packs_epi32(_mm512_srai_epi32(sum0, 6), _mm512_srai_epi32(sum1, 6));
    _mm512_storeu_si512(&o[k][0], x);
    p0 = _mm512_unpacklo_epi16(x, last);
    p1 = _mm512_unpackhi_epi16(x, last);
    last = x;
    const __m256i in_y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&step_in[k][32]));
    const __m256i e0 = _mm256_madd_epi16(_mm256_unpacklo_epi16(in_y, one_y), scale_y);
    const __m256i e1 = _mm256_madd_epi16(_mm256_unpackhi_epi16(in_y, one_y), scale_y);
    const __m256i t0 = _mm256_add_epi32(_mm256_madd_epi16(q0, c2), e0);
    const __m256i t1 = _mm256_add_epi32(_mm256_madd_epi16(q1, c3), e1);
    const __m256i y = _mm256_packs_epi32(_mm256_srai_epi32(t0, 6), _mm256_srai_epi32(t1, 6));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&o[k][32]), y);
    q0 = _mm256_unpacklo_epi16(y, last_y);
    q1 = _mm256_unpackhi_epi16(y, last_y);
    last_y = y;
  }
  put4(to, 0, p0);
  put4(to, 4, p1);
  put(to, 32, 40, q0);
  put(to, 36, 44, q1);
}

// Each product fits 32 bits: a narrow plan's levels and volumes fit 16 bits,
// and so do the interpolated samples and their scaled outputs, so the 16-bit
// packs of the narrower forms change nothing.
u32 mix_frames_avx512(const VoicePlan& plan, Mix& mix, i16* cap) {
  constexpr u32 kBuf = static_cast<u32>(std::size(VoicePlan{}.buf));
  const i32 pitch = static_cast<i32>(plan.pitch);
  const __m512i steps = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                           _mm512_set1_epi32(pitch));
  const __m512i fmask = _mm512_set1_epi32(0xFFF), one = _mm512_set1_epi32(0x1000);
  const __m512i next = _mm512_set1_epi32(0x10000);
  const __m512i vl_all = _mm512_set1_epi32(plan.vl[0]), vr_all = _mm512_set1_epi32(plan.vr[0]);
  u32 i = 0;
  for (; i + 16 <= plan.frames; i += 16) {
    const u32 c = plan.start + i * plan.pitch;
    const u32 base = c >> 12;
    // The 64 samples from base, those inside buf: the rest are never picked.
    const u32 room = kBuf - base;
    const __mmask32 m0 = room >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((1u << room) - 1);
    const __mmask32 m1 = room >= 64 ? ~__mmask32{0} : room <= 32 ? 0 : static_cast<__mmask32>((1u << (room - 32)) - 1);
    const __m512i lo = _mm512_maskz_loadu_epi16(m0, plan.buf + base);
    const __m512i hi = _mm512_maskz_loadu_epi16(m1, plan.buf + base + 32);
    const __m512i at = _mm512_add_epi32(_mm512_set1_epi32(static_cast<i32>(c)), steps);
    // Word indices (j, j + 1) of each frame's pair, j from base.
    const __m512i j = _mm512_sub_epi32(_mm512_srli_epi32(at, 12), _mm512_set1_epi32(static_cast<i32>(base)));
    const __m512i idx = _mm512_add_epi32(_mm512_or_si512(j, _mm512_slli_epi32(j, 16)), next);
    const __m512i pairs = _mm512_permutex2var_epi16(lo, idx, hi);
    const __m512i f = _mm512_and_si512(at, fmask);
    const __m512i w = _mm512_or_si512(_mm512_sub_epi32(one, f), _mm512_slli_epi32(f, 16));
    const __m512i smp = _mm512_srai_epi32(_mm512_madd_epi16(pairs, w), 12);
    const __m512i env = _mm512_loadu_si512(plan.env + i);
    const __m512i out = _mm512_srai_epi32(_mm512_mullo_epi32(env, smp), 15);
    if (cap) _mm256_storeu_si256(reinterpret_cast<__m256i*>(cap + i), _mm512_cvtepi32_epi16(out));
    const __m512i vl = plan.vl_const ? vl_all : _mm512_loadu_si512(plan.vl + i);
    const __m512i vr = plan.vr_const ? vr_all : _mm512_loadu_si512(plan.vr + i);
    _mm512_storeu_si512(mix.l + i, _mm512_add_epi32(_mm512_loadu_si512(mix.l + i),
                                                    _mm512_srai_epi32(_mm512_mullo_epi32(vl, out), 15)));
    _mm512_storeu_si512(mix.r + i, _mm512_add_epi32(_mm512_loadu_si512(mix.r + i),
                                                    _mm512_srai_epi32(_mm512_mullo_epi32(vr, out), 15)));
  }
  return i;
}

}  // namespace spu2_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool spu2_detail::avx512_runs() {
  return ps2::cpu::has_avx512() && (ps2::cpu::read_cpuid().leaf7_ebx & ps2::cpu::kAvx512BwBit) != 0;
}

#else

namespace spu2_detail {

u32 mix_frames_avx512(const VoicePlan&, Mix&, i16*) { return 0; }
bool avx512_runs() { return false; }

}  // namespace spu2_detail

#endif
