// The block decoder's 28 steps and the mix in 256-bit vectors for hosts with
// AVX2: per lane the same multiply-adds, shifts and 16-bit packs as the SSE2
// form in spu2_mixer.cpp (the reference). The decoder gives every voice of
// both cores a lane and holds eight (hist1, hist2) pairs a vector instead of
// four, so each step issues half the multiplies and three chains of 16
// lanes overlap; its inputs and its stores into the voices' buffers
// transpose two 8 x 8 blocks a pass; the mix takes 16 frames a step.
#include "spu2/spu2_decode.h"

#include <cstdint>
#include <iterator>

#if TARNVIK_SPU2_AVX2
#include <immintrin.h>

// Everything defined from here to the matching pop may use AVX2, lambdas
// included. The shared parts are defined above it, plain x86-64, and
// inlined into the AVX2 code.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "spu2/spu2_lanes256.h"

namespace {

// transpose8 on both 128-bit halves at once.
inline void transpose8x2(const __m256i* a, __m256i* r) {
  const __m256i b0 = _mm256_unpacklo_epi16(a[0], a[1]), b1 = _mm256_unpackhi_epi16(a[0], a[1]);
  const __m256i b2 = _mm256_unpacklo_epi16(a[2], a[3]), b3 = _mm256_unpackhi_epi16(a[2], a[3]);
  const __m256i b4 = _mm256_unpacklo_epi16(a[4], a[5]), b5 = _mm256_unpackhi_epi16(a[4], a[5]);
  const __m256i b6 = _mm256_unpacklo_epi16(a[6], a[7]), b7 = _mm256_unpackhi_epi16(a[6], a[7]);
  const __m256i c0 = _mm256_unpacklo_epi32(b0, b2), c1 = _mm256_unpackhi_epi32(b0, b2);
  const __m256i c2 = _mm256_unpacklo_epi32(b1, b3), c3 = _mm256_unpackhi_epi32(b1, b3);
  const __m256i c4 = _mm256_unpacklo_epi32(b4, b6), c5 = _mm256_unpackhi_epi32(b4, b6);
  const __m256i c6 = _mm256_unpacklo_epi32(b5, b7), c7 = _mm256_unpackhi_epi32(b5, b7);
  r[0] = _mm256_unpacklo_epi64(c0, c4);
  r[1] = _mm256_unpackhi_epi64(c0, c4);
  r[2] = _mm256_unpacklo_epi64(c1, c5);
  r[3] = _mm256_unpackhi_epi64(c1, c5);
  r[4] = _mm256_unpacklo_epi64(c2, c6);
  r[5] = _mm256_unpackhi_epi64(c2, c6);
  r[6] = _mm256_unpacklo_epi64(c3, c7);
  r[7] = _mm256_unpackhi_epi64(c3, c7);
}

// Eight 32-bit values from a row (unaligned: see steps16).
template <class T>
inline __m256i row(const T* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// Rows of eight 32-bit values into columns.
inline void transpose32(__m256i* a) {
  const __m256i b0 = _mm256_unpacklo_epi32(a[0], a[1]), b1 = _mm256_unpackhi_epi32(a[0], a[1]);
  const __m256i b2 = _mm256_unpacklo_epi32(a[2], a[3]), b3 = _mm256_unpackhi_epi32(a[2], a[3]);
  const __m256i b4 = _mm256_unpacklo_epi32(a[4], a[5]), b5 = _mm256_unpackhi_epi32(a[4], a[5]);
  const __m256i b6 = _mm256_unpacklo_epi32(a[6], a[7]), b7 = _mm256_unpackhi_epi32(a[6], a[7]);
  const __m256i c0 = _mm256_unpacklo_epi64(b0, b2), c1 = _mm256_unpackhi_epi64(b0, b2);
  const __m256i c2 = _mm256_unpacklo_epi64(b1, b3), c3 = _mm256_unpackhi_epi64(b1, b3);
  const __m256i c4 = _mm256_unpacklo_epi64(b4, b6), c5 = _mm256_unpackhi_epi64(b4, b6);
  const __m256i c6 = _mm256_unpacklo_epi64(b5, b7), c7 = _mm256_unpackhi_epi64(b5, b7);
  a[0] = _mm256_permute2x128_si256(c0, c4, 0x20);
  a[1] = _mm256_permute2x128_si256(c1, c5, 0x20);
  a[2] = _mm256_permute2x128_si256(c2, c6, 0x20);
  a[3] = _mm256_permute2x128_si256(c3, c7, 0x20);
  a[4] = _mm256_permute2x128_si256(c0, c4, 0x31);
  a[5] = _mm256_permute2x128_si256(c1, c5, 0x31);
  a[6] = _mm256_permute2x128_si256(c2, c6, 0x31);
  a[7] = _mm256_permute2x128_si256(c3, c7, 0x31);
}

// The (buf[j], buf[j + 1]) pairs of eight frames from position `at`, which
// moves on past them: each pair goes into its lane as it is loaded, so the
// positions need not all be held at once.
inline __m256i pairs8(const i16* buf, u32& at, u32 p) {
  const auto pair = [&] {
    i32 x;
    std::memcpy(&x, buf + (at >> 12), 4);
    at += p;
    return x;
  };
  __m128i lo = _mm_cvtsi32_si128(pair());
  lo = _mm_insert_epi32(lo, pair(), 1);
  lo = _mm_insert_epi32(lo, pair(), 2);
  lo = _mm_insert_epi32(lo, pair(), 3);
  __m128i hi = _mm_cvtsi32_si128(pair());
  hi = _mm_insert_epi32(hi, pair(), 1);
  hi = _mm_insert_epi32(hi, pair(), 2);
  hi = _mm_insert_epi32(hi, pair(), 3);
  return _mm256_setr_m128i(lo, hi);
}

// (0x1000 - f, f) pairs of the positions' fractions.
inline __m256i weights(__m256i c, __m256i fmask, __m256i one) {
  const __m256i f = _mm256_and_si256(c, fmask);
  return _mm256_or_si256(_mm256_sub_epi32(one, f), _mm256_slli_epi32(f, 16));
}

// 16 values as 16-bit lanes, packed by halves.
inline __m256i load16(const i32* x) {
  return _mm256_packs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 8)));
}

// The 32-bit products a * b >> 15 of 16-bit lanes: frames 0-7 in lo,
// 8-15 in hi.
inline void product(__m256i a, __m256i b, __m256i& lo, __m256i& hi) {
  const __m256i l = _mm256_mullo_epi16(a, b), h = _mm256_mulhi_epi16(a, b);
  lo = _mm256_srai_epi32(_mm256_unpacklo_epi16(l, h), 15);
  hi = _mm256_srai_epi32(_mm256_unpackhi_epi16(l, h), 15);
}

// decode_voices_avx2 holds a lane for every voice of both cores, in blocks
// of 16: lanes 16 b to 16 b + 15.
constexpr u32 kAll = 2 * kSpu2Voices;
constexpr u32 kBlocks16 = kAll / 16;

// What a block's header words give a block of lanes, computed side by side
// from the header row of the transposed blocks: the (f0, f1) pairs in the
// layout the steps hold them (lanes 0-3 and 8-11, then 4-7 and 12-15, of
// the 16), and what the nibbles are multiplied by: (nibble << 12) >> shift
// is the nibble times `scale` for shifts up to 12, and the high half of
// (nibble << 12) times `down` past that.
constexpr i8 kF0[16] = {0, 60, 115, 98, 122, 122, 122, 122, 122, 122, 122, 122, 122, 122, 122, 122};
constexpr i8 kF1[16] = {0, 0, -52, -55, -60, -60, -60, -60, -60, -60, -60, -60, -60, -60, -60, -60};
static_assert(kCoef[1][0] == 60 && kCoef[2][0] == 115 && kCoef[2][1] == -52 && kCoef[3][0] == 98 &&
              kCoef[3][1] == -55 && kCoef[4][0] == 122 && kCoef[4][1] == -60);

struct Parts16 {
  __m256i coef_lo, coef_hi, scale, down;
  bool wide;  // a shift past 12
};

inline Parts16 parts16(__m256i header) {
  const __m256i low4 = _mm256_set1_epi16(0xF);
  // A filter past 4 is filter 4: the tables say so. Each index byte's high
  // neighbour is 0, which looks up entry 0, itself 0.
  const __m256i f = _mm256_and_si256(_mm256_srli_epi16(header, 4), low4);
  const __m256i t0 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kF0)));
  const __m256i t1 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kF1)));
  const __m256i f0 = _mm256_shuffle_epi8(t0, f);
  const __m256i f1 = _mm256_srai_epi16(_mm256_slli_epi16(_mm256_shuffle_epi8(t1, f), 8), 8);
  const __m256i shift = _mm256_and_si256(header, low4);
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const __m256i s_lo = _mm256_unpacklo_epi16(shift, zero), s_hi = _mm256_unpackhi_epi16(shift, zero);
  // Counts past 31 (12 - shift below 0) shift everything out.
  const __m256i twelve = _mm256_set1_epi32(12), sixteen = _mm256_set1_epi32(16);
  const __m256i scale = _mm256_packs_epi32(_mm256_sllv_epi32(one, _mm256_sub_epi32(twelve, s_lo)),
                                           _mm256_sllv_epi32(one, _mm256_sub_epi32(twelve, s_hi)));
  const __m256i past = _mm256_cmpgt_epi16(shift, _mm256_set1_epi16(12));
  const __m256i down = _mm256_and_si256(past, _mm256_packs_epi32(_mm256_sllv_epi32(one, _mm256_sub_epi32(sixteen, s_lo)),
                                                                 _mm256_sllv_epi32(one, _mm256_sub_epi32(sixteen, s_hi))));
  return Parts16{_mm256_unpacklo_epi16(f0, f1), _mm256_unpackhi_epi16(f0, f1), scale, down,
                 _mm256_movemask_epi8(past) != 0};
}

// The scaled nibbles by step of lanes `at` to `at` + 15 from their blocks'
// words by lane (words[w]: word w of each lane).
template <bool Wide>
inline void nibbles16(const __m256i* words, __m256i mul, __m256i down, i16 (*step_in)[kAll], u32 at) {
  const __m256i top = _mm256_set1_epi16(static_cast<i16>(0xF000));
  for (u32 w = 1; w < 8; ++w) {
    const __m256i x = words[w];
    const __m256i t[4] = {_mm256_slli_epi16(x, 12), _mm256_slli_epi16(x, 8), _mm256_slli_epi16(x, 4), x};
    for (u32 k = 0; k < 4; ++k) {
      __m256i v = _mm256_mullo_epi16(_mm256_srai_epi16(t[k], 12), mul);
      if (Wide) v = _mm256_add_epi16(v, _mm256_mulhi_epi16(_mm256_and_si256(t[k], top), down));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(&step_in[4 * (w - 1) + k][at]), v);
    }
  }
}

// The 28 steps of B blocks of 16 lanes, each the SSE2 form's multiply-adds,
// shifts and packs on 16 lanes: p0 holds the (hist1, hist2) pairs of lanes
// 0-3 and 8-11, p1 those of 4-7 and 12-15, which is what the 128-bit halves
// of a 16-bit pack and unpack keep apart, so the packed samples come out in
// lane order. The blocks' history chains are independent, so their steps
// overlap. Loads and stores are the unaligned forms: GCC for 64-bit Windows
// does not align the stack past 16 bytes.
template <u32 B>
void steps16(const i16 (*from)[2], i16 (*to)[2], const __m256i* coef_lo, const __m256i* coef_hi, const i16 (*step_in)[kAll],
             i16 (*o)[kAll]) {
  __m256i p0[B], p1[B], last[B];
  for (u32 b = 0; b < B; ++b) {
    p0[b] = two(from, 16 * b, 16 * b + 8);
    p1[b] = two(from, 16 * b + 4, 16 * b + 12);
    last[b] = _mm256_packs_epi32(low16(p0[b]), low16(p1[b]));
  }
  const __m256i one = _mm256_set1_epi16(1), scale = _mm256_set1_epi32(64 | (32 << 16));
  for (u32 k = 0; k < 28; ++k) {
    for (u32 b = 0; b < B; ++b) {
      const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&step_in[k][16 * b]));
      const __m256i d0 = _mm256_madd_epi16(_mm256_unpacklo_epi16(in, one), scale);
      const __m256i d1 = _mm256_madd_epi16(_mm256_unpackhi_epi16(in, one), scale);
      const __m256i sum0 = _mm256_add_epi32(_mm256_madd_epi16(p0[b], coef_lo[b]), d0);
      const __m256i sum1 = _mm256_add_epi32(_mm256_madd_epi16(p1[b], coef_hi[b]), d1);
      const __m256i x = _mm256_packs_epi32(_mm256_srai_epi32(sum0, 6), _mm256_srai_epi32(sum1, 6));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(&o[k][16 * b]), x);
      p0[b] = _mm256_unpacklo_epi16(x, last[b]);
      p1[b] = _mm256_unpackhi_epi16(x, last[b]);
      last[b] = x;
    }
  }
  for (u32 b = 0; b < B; ++b) {
    put(to, 16 * b, 16 * b + 8, p0[b]);
    put(to, 16 * b + 4, 16 * b + 12, p1[b]);
  }
}

// One round of decode_voices_avx2: lane l's block at words[l] (eight
// words: the header, then the data) into out[l], 28 samples.
struct Round {
  const u16* words[kAll];
  i16* out[kAll];
};

// The samples of the first `groups` groups of eight lanes into their
// outputs, steps 0-15 and 16-31 of a group in one pass each: step j's row
// in the low half, step 8 + j's in the high half, so that each lane's
// samples come out as 16 in order.
inline void round_stores(const Round& rd, u32 groups, const i16 (*o)[kAll]) {
  for (u32 lb = 0; lb < groups; ++lb) {
    i16* const* dst = &rd.out[8 * lb];
    for (u32 kp = 0; kp < 2; ++kp) {
      __m256i a[8], r[8];
      for (u32 j = 0; j < 8; ++j) {
        a[j] = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&o[16 * kp + j][8 * lb])),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(&o[16 * kp + 8 + j][8 * lb])));
      }
      transpose8x2(a, r);
      for (u32 j = 0; j < 8; ++j) {
        if (kp == 0) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[j]), r[j]);
        } else {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[j] + 16), _mm256_castsi256_si128(r[j]));
          _mm_storel_epi64(reinterpret_cast<__m128i*>(dst[j] + 24), _mm256_extracti128_si256(r[j], 1));
        }
      }
    }
  }
}

}  // namespace

namespace spu2_detail {

bool decode_voices_avx2(VoicePlan* const* plans, Spu2Voice* const* voices, u32 n, bool wide) {
  alignas(16) i16 hist[kMaxNewBlocks + 3][kAll][2];
  u32 rounds = 0;
  for (u32 l = 0; l < n; ++l) {
    const i32 h1 = voices[l]->hist1, h2 = voices[l]->hist2;
    if (static_cast<u32>(h1 + 32768) > 0xFFFF || static_cast<u32>(h2 + 32768) > 0xFFFF) return false;
    hist[0][l][0] = static_cast<i16>(h1);
    hist[0][l][1] = static_cast<i16>(h2);
    rounds = std::max(rounds, plans[l]->jobs);
  }
  const u32 blocks = (n + 15) / 16;
  // Lanes past the voices have no blocks; they decode this (header 0: no
  // shift, no filter) into scratch, as lanes past their voice's last block.
  static VoicePlan no_plan{};
  static const u16 kIdle[8] = {};
  VoicePlan* lane_plan[kAll];
  for (u32 l = 0; l < 16 * blocks; ++l) {
    lane_plan[l] = l < n ? plans[l] : &no_plan;
    if (l >= n) hist[0][l][0] = hist[0][l][1] = 0;
  }
  alignas(16) i16 scratch[32];
  alignas(16) i16 step_in[32][kAll];
  alignas(16) i16 o[32][kAll];  // 4 rows of padding for the transpose
  std::memset(o[28], 0, sizeof o[28] * 4);
  Round rd;
  u16 wrapped[kAll][8];
  // The lanes' job addresses and destinations by round, eight lanes a
  // transpose of the plans' rows (seven jobs and one word past them).
  static_assert(kMaxNewBlocks + 2 <= 8 && std::size(VoicePlan{}.job_addr) == 7);
  u32 job_addr[8][kAll], job_dst[8][kAll];
  i32 jobs[kAll];
  u64 buf_at[kAll];
  for (u32 g = 0; g < 2 * blocks; ++g) {
    __m256i a[8], d[8];
    for (u32 j = 0; j < 8; ++j) {
      const VoicePlan& plan = *lane_plan[8 * g + j];
      a[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.job_addr));
      d[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.job_dst));
      jobs[8 * g + j] = static_cast<i32>(plan.jobs);
      buf_at[8 * g + j] = reinterpret_cast<std::uintptr_t>(plan.buf);
    }
    transpose32(a);
    transpose32(d);
    for (u32 k = 0; k < 8; ++k) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(&job_addr[k][8 * g]), a[k]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(&job_dst[k][8 * g]), d[k]);
    }
  }
  const __m256i ram = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(spu2.ram)));
  const __m256i idle = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(kIdle)));
  const __m256i spare = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(scratch)));
  const __m256i amask = _mm256_set1_epi32(static_cast<i32>(kSpu2AddrMask));
  const __m256i last_whole = _mm256_set1_epi32(static_cast<i32>(kSpu2AddrMask - 7));
  for (u32 r = 0; r < rounds; ++r) {
    // Selects, not branches: which lanes still decode changes by round.
    const __m256i round = _mm256_set1_epi32(static_cast<i32>(r));
    for (u32 g = 0; g < 2 * blocks; ++g) {
      const __m256i address = _mm256_and_si256(row(&job_addr[r][8 * g]), amask);
      const __m256i dst = row(&job_dst[r][8 * g]);
      const __m256i live = _mm256_cmpgt_epi32(row(&jobs[8 * g]), round);
      for (u32 h = 0; h < 2; ++h) {
        const __m128i a4 = h == 0 ? _mm256_castsi256_si128(address) : _mm256_extracti128_si256(address, 1);
        const __m128i d4 = h == 0 ? _mm256_castsi256_si128(dst) : _mm256_extracti128_si256(dst, 1);
        const __m128i l4 = h == 0 ? _mm256_castsi256_si128(live) : _mm256_extracti128_si256(live, 1);
        const __m256i live4 = _mm256_cvtepi32_epi64(l4);
        const __m256i w = _mm256_add_epi64(ram, _mm256_slli_epi64(_mm256_cvtepu32_epi64(a4), 1));
        const __m256i b = row(&buf_at[8 * g + 4 * h]);
        const __m256i to = _mm256_add_epi64(b, _mm256_slli_epi64(_mm256_cvtepu32_epi64(d4), 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&rd.words[8 * g + 4 * h]), _mm256_blendv_epi8(idle, w, live4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&rd.out[8 * g + 4 * h]), _mm256_blendv_epi8(spare, to, live4));
      }
      // A live block across the end of sound RAM reads on from its start.
      const __m256i wrap = _mm256_and_si256(live, _mm256_cmpgt_epi32(address, last_whole));
      u32 wraps = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(wrap)));
      for (; wraps != 0; wraps &= wraps - 1) {
        const u32 l = 8 * g + static_cast<u32>(__builtin_ctz(wraps));
        const u32 at = job_addr[r][l] & kSpu2AddrMask;
        for (u32 k = 0; k < 8; ++k) wrapped[l][k] = spu2.ram[(at + k) & kSpu2AddrMask];
        rd.words[l] = wrapped[l];
      }
    }
    __m256i coef_lo[kBlocks16], coef_hi[kBlocks16];
    for (u32 b = 0; b < blocks; ++b) {
      // Lane 16 b + j's words in the low half of row j, lane 16 b + 8 + j's
      // in the high half: a word by step comes out as a row of 16 lanes.
      __m256i rows[8], words[8];
      for (u32 j = 0; j < 8; ++j) {
        rows[j] = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rd.words[16 * b + j])),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(rd.words[16 * b + 8 + j])));
      }
      transpose8x2(rows, words);
      const Parts16 parts = parts16(words[0]);
      if (parts.wide) {
        nibbles16<true>(words, parts.scale, parts.down, step_in, 16 * b);
      } else {
        nibbles16<false>(words, parts.scale, parts.down, step_in, 16 * b);
      }
      coef_lo[b] = parts.coef_lo;
      coef_hi[b] = parts.coef_hi;
    }
    switch (blocks) {
      case 1: steps16<1>(hist[r], hist[r + 1], coef_lo, coef_hi, step_in, o); break;
      case 2: steps16<2>(hist[r], hist[r + 1], coef_lo, coef_hi, step_in, o); break;
      default:
        if (wide) {
          steps48_avx512(hist[r], hist[r + 1], coef_lo, coef_hi, step_in, o);
        } else {
          steps16<3>(hist[r], hist[r + 1], coef_lo, coef_hi, step_in, o);
        }
        break;
    }
    round_stores(rd, (n + 7) / 8, o);
  }
  for (u32 l = 0; l < n; ++l) {
    const i16* last = hist[plans[l]->jobs][l];
    voices[l]->hist1 = last[0];
    voices[l]->hist2 = last[1];
  }
  return true;
}

// The SSE2 mix's steps on 16 frames: the 16-bit packs and unpacks work on
// the 128-bit halves, so the packed samples, levels and volumes hold frames
// 0-3 and 8-11, then 4-7 and 12-15, and the unpacked products come out in
// order again.
u32 mix_frames_avx2(const VoicePlan& plan, Mix& mix, i16* cap) {
  const i32 pitch = static_cast<i32>(plan.pitch);
  const __m256i pv = _mm256_setr_epi32(0, pitch, 2 * pitch, 3 * pitch, 4 * pitch, 5 * pitch, 6 * pitch, 7 * pitch);
  const __m256i pitch8 = _mm256_set1_epi32(8 * pitch);
  const __m256i fmask = _mm256_set1_epi32(0xFFF), one = _mm256_set1_epi32(0x1000);
  const __m256i vl_all = _mm256_set1_epi16(static_cast<i16>(plan.vl[0]));
  const __m256i vr_all = _mm256_set1_epi16(static_cast<i16>(plan.vr[0]));
  u32 i = 0;
  for (; i + 16 <= plan.frames; i += 16) {
    const u32 c = plan.start + i * plan.pitch, p = plan.pitch;
    const __m256i c0 = _mm256_add_epi32(_mm256_set1_epi32(static_cast<i32>(c)), pv);
    const __m256i c1 = _mm256_add_epi32(c0, pitch8);
    u32 at = c;
    const __m256i pr0 = pairs8(plan.buf, at, p);
    const __m256i pr1 = pairs8(plan.buf, at, p);
    const __m256i s0 = _mm256_srai_epi32(_mm256_madd_epi16(pr0, weights(c0, fmask, one)), 12);
    const __m256i s1 = _mm256_srai_epi32(_mm256_madd_epi16(pr1, weights(c1, fmask, one)), 12);
    const __m256i smp = _mm256_packs_epi32(s0, s1);
    __m256i o0, o1;
    product(load16(plan.env + i), smp, o0, o1);
    const __m256i out = _mm256_packs_epi32(o0, o1);
    if (cap) _mm256_storeu_si256(reinterpret_cast<__m256i*>(cap + i), _mm256_permute4x64_epi64(out, 0xD8));
    for (u32 side = 0; side < 2; ++side) {
      i32* m = (side == 0 ? mix.l : mix.r) + i;
      const bool fixed = side == 0 ? plan.vl_const : plan.vr_const;
      const __m256i vol = fixed ? (side == 0 ? vl_all : vr_all) : load16((side == 0 ? plan.vl : plan.vr) + i);
      __m256i m0, m1;
      product(vol, out, m0, m1);
      __m256i* mv = reinterpret_cast<__m256i*>(m);
      _mm256_storeu_si256(mv, _mm256_add_epi32(_mm256_loadu_si256(mv), m0));
      _mm256_storeu_si256(mv + 1, _mm256_add_epi32(_mm256_loadu_si256(mv + 1), m1));
    }
  }
  return i;
}

}  // namespace spu2_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Plain x86-64: asked before the CPU is.
bool spu2_detail::avx2_built() { return true; }

#else

namespace spu2_detail {

bool decode_voices_avx2(VoicePlan* const*, Spu2Voice* const*, u32, bool) { return false; }
u32 mix_frames_avx2(const VoicePlan&, Mix&, i16*) { return 0; }
bool avx2_built() { return false; }

}  // namespace spu2_detail

#endif
