#pragma once
// The SPU2's block decoder, several voices' blocks side by side (the SSE2
// form's groups, which spu2_mixer.cpp builds), and the plan and mix records
// the SSE2 form and the wide forms (spu2_decode_avx2.cpp, spu2_avx512.cpp)
// share.
// Everything here has internal linkage, so each file builds its own copy
// for its own target.
#include <algorithm>
#include <cstring>

#include "spu2/spu2.h"

#ifndef TARNVIK_SPU2_SSE2
#if defined(__SSE2__) || defined(_M_X64)
#define TARNVIK_SPU2_SSE2 1
#else
#define TARNVIK_SPU2_SSE2 0
#endif
#endif
#if TARNVIK_SPU2_SSE2
#include <emmintrin.h>
#endif
// The AVX2 form needs GCC's or Clang's target pragmas; it inlines the
// shared parts, which are always inlined for that.
#if TARNVIK_SPU2_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(_M_X64))
#define TARNVIK_SPU2_AVX2 1
#else
#define TARNVIK_SPU2_AVX2 0
#endif
#if TARNVIK_SPU2_AVX2
#include "runtime/cpu_features.h"  // the vector types, and GCC's AVX-512 header warnings kept out
#endif
#if defined(__GNUC__) || defined(__clang__)
#define SPU2_INLINE inline __attribute__((always_inline))
#else
#define SPU2_INLINE inline
#endif

namespace spu2_detail {

struct DecodeJob {
  u32 address;
  i16* out;
  i32* hist1;
  i32* hist2;
};

struct Mix {
  alignas(16) i32 l[kSpu2BatchFrames];
  alignas(16) i32 r[kSpu2BatchFrames];
};

// Starting inside its block, a voice plays at most 5 new blocks per batch.
constexpr u32 kMaxNewBlocks = 5;

struct VoicePlan {
  u32 frames;  // frames played
  u32 jobs;
  u32 base;  // where the playing block starts in buf at the end
  u32 start, pitch;  // frame i plays buf at (start + i * pitch), 12 fractional bits
  u32 job_addr[kMaxNewBlocks + 2];
  u32 job_dst[kMaxNewBlocks + 2];
  bool narrow;  // every level and volume of the batch fits 16 bits
  bool vl_const, vr_const;  // one volume for every frame, in vl[0] or vr[0]
  alignas(16) i32 env[kSpu2BatchFrames + 4];
  alignas(16) i32 vl[kSpu2BatchFrames];
  alignas(16) i32 vr[kSpu2BatchFrames];
  i16 buf[56 + 28 * kMaxNewBlocks + 2];
};

// The AVX2 form of the second pass: the blocks of `n` voices (up to both
// cores' 48) in rounds, voice l's in lane l throughout, the histories kept
// between rounds. False, having decoded nothing, when a history lies
// outside 16 bits (only a loaded state's): the SSE2 groups' direct lanes
// take those.
// `wide`: with more than 32 voices, the steps in 512-bit vectors.
bool decode_voices_avx2(VoicePlan* const* plans, Spu2Voice* const* voices, u32 n, bool wide);
// The AVX2 mix of a narrow plan's frames, 16 a step from frame 0; returns
// the first frame it left (a multiple of 16).
u32 mix_frames_avx2(const VoicePlan& plan, Mix& mix, i16* cap);
// Whether this build has the AVX2 form.
bool avx2_built();
// The AVX-512 parts (spu2_avx512.cpp): the mix of the same frames, 16 a
// step; the decoder's 28 steps of all 48 lanes, as decode_voices_avx2 holds
// them (coefficients by 16 lanes); whether this build and CPU run them.
u32 mix_frames_avx512(const VoicePlan& plan, Mix& mix, i16* cap);
#if TARNVIK_SPU2_AVX2
void steps48_avx512(const i16 (*from)[2], i16 (*to)[2], const __m256i* coef_lo, const __m256i* coef_hi,
                    const i16 (*step_in)[2 * kSpu2Voices], i16 (*o)[2 * kSpu2Voices]);
#endif
bool avx512_runs();

}  // namespace spu2_detail

namespace {

using spu2_detail::DecodeJob;
using spu2_detail::Mix;
using spu2_detail::VoicePlan;
using spu2_detail::kMaxNewBlocks;

constexpr i32 kCoef[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

// decode_group: up to kLanes blocks of different voices at once (a lane per
// voice of a core), the same arithmetic as spu2_decode_block. With the
// history in 16 bits every sum fits in 32 bits, and clamping every sample
// gives what clamping only the blocks that leave 16 bits gives.
constexpr u32 kLanes = 24;

// The scaled nibble k of a block's data word.
SPU2_INLINE i32 nibble(u32 word, u32 k, u32 shift) {
  return static_cast<i16>(static_cast<u16>(((word >> (4 * k)) & 0xF) << 12)) >> shift;
}

// Reads the lanes' shifts, filters and histories; returns the widest shift
// of the lanes it leaves to the group. A lane whose history is outside 16
// bits (only a loaded state carries one) is decoded directly and flagged,
// like the unused lanes.
SPU2_INLINE u32 decode_setup(const DecodeJob* jobs, u32 n, i16 (*coef)[2], i16 (*hist)[2], bool* direct, u32* shift) {
  u32 widest = 0;
  for (u32 l = 0; l < kLanes; ++l) {
    coef[l][0] = coef[l][1] = 0;
    hist[l][0] = hist[l][1] = 0;
    direct[l] = l >= n;
    if (l >= n) continue;
    const i32 h1 = *jobs[l].hist1, h2 = *jobs[l].hist2;
    if (static_cast<u32>(h1 + 32768) > 0xFFFF || static_cast<u32>(h2 + 32768) > 0xFFFF) {
      direct[l] = true;
      spu2_decode_block(jobs[l].address, jobs[l].out, *jobs[l].hist1, *jobs[l].hist2);
      continue;
    }
    const u16 h = spu2.ram[jobs[l].address & kSpu2AddrMask];
    shift[l] = h & 0xF;
    widest = std::max<u32>(widest, shift[l]);
    const u32 filter = std::min<u32>((h >> 4) & 0xF, 4);
    coef[l][0] = static_cast<i16>(kCoef[filter][0]);
    coef[l][1] = static_cast<i16>(kCoef[filter][1]);
    hist[l][0] = static_cast<i16>(h1);
    hist[l][1] = static_cast<i16>(h2);
  }
  return widest;
}

#if TARNVIK_SPU2_SSE2
// r[j] = column j of the 8x8 block of rows a.
SPU2_INLINE void transpose8(const __m128i* a, __m128i* r) {
  const __m128i b0 = _mm_unpacklo_epi16(a[0], a[1]), b1 = _mm_unpackhi_epi16(a[0], a[1]);
  const __m128i b2 = _mm_unpacklo_epi16(a[2], a[3]), b3 = _mm_unpackhi_epi16(a[2], a[3]);
  const __m128i b4 = _mm_unpacklo_epi16(a[4], a[5]), b5 = _mm_unpackhi_epi16(a[4], a[5]);
  const __m128i b6 = _mm_unpacklo_epi16(a[6], a[7]), b7 = _mm_unpackhi_epi16(a[6], a[7]);
  const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2);
  const __m128i c2 = _mm_unpacklo_epi32(b1, b3), c3 = _mm_unpackhi_epi32(b1, b3);
  const __m128i c4 = _mm_unpacklo_epi32(b4, b6), c5 = _mm_unpackhi_epi32(b4, b6);
  const __m128i c6 = _mm_unpacklo_epi32(b5, b7), c7 = _mm_unpackhi_epi32(b5, b7);
  r[0] = _mm_unpacklo_epi64(c0, c4);
  r[1] = _mm_unpackhi_epi64(c0, c4);
  r[2] = _mm_unpacklo_epi64(c1, c5);
  r[3] = _mm_unpackhi_epi64(c1, c5);
  r[4] = _mm_unpacklo_epi64(c2, c6);
  r[5] = _mm_unpackhi_epi64(c2, c6);
  r[6] = _mm_unpacklo_epi64(c3, c7);
  r[7] = _mm_unpackhi_epi64(c3, c7);
}

// dst row j = column j of the 8x8 block at src (strides in elements).
SPU2_INLINE void transpose8(const i16* src, u32 src_stride, i16* dst, u32 dst_stride) {
  __m128i a[8], r[8];
  for (u32 j = 0; j < 8; ++j) a[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j * src_stride));
  transpose8(a, r);
  for (u32 j = 0; j < 8; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j * dst_stride), r[j]);
}

// A lane's block as eight words: the header, then the seven data words.
SPU2_INLINE __m128i lane_words(const DecodeJob* jobs, const bool* direct, u32 l) {
  const u32 address = direct[l] ? 0 : jobs[l].address & kSpu2AddrMask;
  if (address + 7 > kSpu2AddrMask) {
    alignas(16) u16 w[8];
    for (u32 k = 0; k < 8; ++k) w[k] = spu2.ram[(address + k) & kSpu2AddrMask];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(w));
  }
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&spu2.ram[address]));
}

// What a lane's sign-extended nibbles are multiplied by (the shifts are
// up to 12).
SPU2_INLINE i16 nibble_scale(const bool* direct, const u32* shift, u32 l) {
  return direct[l] ? 0 : static_cast<i16>(1 << (12 - shift[l]));
}

// The scaled nibbles by step of lanes 8 lb to 8 lb + 7 for shifts up to
// 12: the blocks' words by lane, turned into words by step, and each
// sign-extended nibble times 1 << (12 - shift), which is the nibble's top
// bits shifted down without losing any.
SPU2_INLINE void step_inputs_of_group(const DecodeJob* jobs, const bool* direct, const u32* shift,
                                      i16 (*step_in)[kLanes], u32 lb) {
  __m128i rows[8], words[8];
  i16 m[8];
  for (u32 j = 0; j < 8; ++j) {
    m[j] = nibble_scale(direct, shift, 8 * lb + j);
    rows[j] = lane_words(jobs, direct, 8 * lb + j);
  }
  transpose8(rows, words);
  const __m128i mul = _mm_setr_epi16(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
  for (u32 w = 1; w < 8; ++w) {
    const __m128i x = words[w];
    const __m128i n[4] = {_mm_srai_epi16(_mm_slli_epi16(x, 12), 12), _mm_srai_epi16(_mm_slli_epi16(x, 8), 12),
                          _mm_srai_epi16(_mm_slli_epi16(x, 4), 12), _mm_srai_epi16(x, 12)};
    for (u32 k = 0; k < 4; ++k) {
      _mm_store_si128(reinterpret_cast<__m128i*>(&step_in[4 * (w - 1) + k][8 * lb]), _mm_mullo_epi16(n[k], mul));
    }
  }
}

// The same for the first `groups` groups.
SPU2_INLINE void step_inputs_by_word(const DecodeJob* jobs, const bool* direct, const u32* shift,
                                     i16 (*step_in)[kLanes], u32 groups) {
  for (u32 lb = 0; lb < groups; ++lb) step_inputs_of_group(jobs, direct, shift, step_in, lb);
}

// The scaled nibbles for any shift: by lane at 4..31 (0..3: the header's),
// then by step.
SPU2_INLINE void step_inputs_by_lane(const DecodeJob* jobs, const bool* direct, const u32* shift, i16 (*step_in)[kLanes]) {
  alignas(16) i16 lane_in[kLanes][40];
  const __m128i top = _mm_set1_epi16(static_cast<i16>(0xF000));
  for (u32 l = 0; l < kLanes; ++l) {
    i16* row = lane_in[l];
    std::memset(row + 32, 0, 8 * sizeof(i16));
    if (direct[l]) {
      std::memset(row, 0, 32 * sizeof(i16));
      continue;
    }
    const u32 address = jobs[l].address & kSpu2AddrMask;
    if (address + 7 > kSpu2AddrMask) {
      for (u32 k = 0; k < 28; ++k) row[4 + k] = static_cast<i16>(nibble(spu2.ram[(address + 1 + k / 4) & kSpu2AddrMask], k % 4, shift[l]));
      continue;
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&spu2.ram[address]));
    const __m128i sh = _mm_cvtsi32_si128(static_cast<int>(shift[l]));
    const __m128i t0 = _mm_sra_epi16(_mm_and_si128(_mm_slli_epi16(v, 12), top), sh);
    const __m128i t1 = _mm_sra_epi16(_mm_and_si128(_mm_slli_epi16(v, 8), top), sh);
    const __m128i t2 = _mm_sra_epi16(_mm_and_si128(_mm_slli_epi16(v, 4), top), sh);
    const __m128i t3 = _mm_sra_epi16(_mm_and_si128(v, top), sh);
    const __m128i lo01 = _mm_unpacklo_epi16(t0, t1), lo23 = _mm_unpacklo_epi16(t2, t3);
    const __m128i hi01 = _mm_unpackhi_epi16(t0, t1), hi23 = _mm_unpackhi_epi16(t2, t3);
    _mm_store_si128(reinterpret_cast<__m128i*>(row), _mm_unpacklo_epi32(lo01, lo23));
    _mm_store_si128(reinterpret_cast<__m128i*>(row + 8), _mm_unpackhi_epi32(lo01, lo23));
    _mm_store_si128(reinterpret_cast<__m128i*>(row + 16), _mm_unpacklo_epi32(hi01, hi23));
    _mm_store_si128(reinterpret_cast<__m128i*>(row + 24), _mm_unpackhi_epi32(hi01, hi23));
  }
  for (u32 lb = 0; lb < kLanes / 8; ++lb) {
    for (u32 kb = 0; kb < 4; ++kb) transpose8(&lane_in[8 * lb][4 + 8 * kb], 40, &step_in[8 * kb][8 * lb], kLanes);
  }
}

// Where lane l's samples go: its voice's buffer, or a scratch row for
// unused and direct lanes.
SPU2_INLINE i16* lane_out(const DecodeJob* jobs, const bool* direct, u32 n, u32 l, i16* scratch) {
  return l < n && !direct[l] ? jobs[l].out : scratch;
}

// The SSE2 stores of the samples of the first `groups` groups into the
// voices' buffers, 28 samples each; scratch holds 32.
SPU2_INLINE void store_samples(const DecodeJob* jobs, const bool* direct, u32 n, u32 groups,
                               const i16 (*o)[kLanes], i16* scratch) {
  for (u32 lb = 0; lb < groups; ++lb) {
    i16* dst[8];
    for (u32 j = 0; j < 8; ++j) dst[j] = lane_out(jobs, direct, n, 8 * lb + j, scratch);
    for (u32 kb = 0; kb < 4; ++kb) {
      __m128i a[8], r[8];
      for (u32 j = 0; j < 8; ++j) a[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(&o[8 * kb + j][8 * lb]));
      transpose8(a, r);
      for (u32 j = 0; j < 8; ++j) {
        __m128i* to = reinterpret_cast<__m128i*>(dst[j] + 8 * kb);
        if (kb < 3) {
          _mm_storeu_si128(to, r[j]);
        } else {
          _mm_storel_epi64(to, r[j]);
        }
      }
    }
  }
}

// The SSE2 inputs: by word for shifts up to 12 (`widest` is the widest
// shift), else by lane.
struct Sse2Inputs {
  void operator()(const DecodeJob* jobs, const bool* direct, const u32* shift, u32 widest, i16 (*step_in)[kLanes],
                  u32 groups) const {
    if (widest <= 12) {
      step_inputs_by_word(jobs, direct, shift, step_in, groups);
    } else {
      step_inputs_by_lane(jobs, direct, shift, step_in);
    }
  }
};

struct Sse2Stores {
  void operator()(const DecodeJob* jobs, const bool* direct, u32 n, u32 groups, const i16 (*o)[kLanes],
                  i16* scratch) const {
    store_samples(jobs, direct, n, groups, o, scratch);
  }
};

// One group: the lanes' inputs by step (`inputs`), then `steps(hist, coef,
// step_in, o, groups)`, which runs the 28 steps of the first `groups`
// groups of eight lanes from the (hist1, hist2) pairs, leaving the samples
// in o[step][lane] and the last pairs in hist; then the samples into the
// voices' buffers (`stores`).
template <class Inputs, class Steps, class Stores>
SPU2_INLINE void decode_group_with(const DecodeJob* jobs, u32 n, Inputs&& inputs, Steps&& steps, Stores&& stores) {
  alignas(16) i16 coef[kLanes][2];  // f0, f1
  alignas(16) i16 hist[kLanes][2];  // hist1, hist2
  bool direct[kLanes];
  u32 shift[kLanes];
  const u32 widest = decode_setup(jobs, n, coef, hist, direct, shift);
  // Groups of eight lanes past the last job are not decoded.
  const u32 groups = (n + 7) / 8;
  alignas(16) i16 step_in[32][kLanes];
  inputs(jobs, direct, shift, widest, step_in, groups);
  alignas(16) i16 o[32][kLanes];  // 4 rows of padding for the transpose
  static_assert(kLanes == 24);
  if (groups > 0) steps(hist, coef, step_in, o, groups);
  std::memset(o[28], 0, sizeof o[28] * 4);
  alignas(16) i16 scratch[32];
  stores(jobs, direct, n, groups, o, scratch);
  for (u32 l = 0; l < n; ++l) {
    if (direct[l]) continue;
    *jobs[l].hist1 = hist[l][0];
    *jobs[l].hist2 = hist[l][1];
  }
}
#endif

}  // namespace
