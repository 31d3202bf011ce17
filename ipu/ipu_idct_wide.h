#pragma once
// The inverse DCT in 256- and 512-bit vectors for hosts that have them,
// chosen at run time: every output is the same sum in the same order as in
// the SSE2 form (products and sums rounded apart, no fused multiply-add), only
// more outputs side by side. The build itself stays plain x86-64.
#include "runtime/types.h"

#if defined(__GNUC__) && defined(__x86_64__) && !defined(TARNVIK_IPU_NO_SIMD)
#define TARNVIK_IPU_WIDE 1
#else
#define TARNVIK_IPU_WIDE 0
#endif

#if TARNVIK_IPU_WIDE
namespace ps2::ipu::wide {

// m: M[x][u]; mt: M transposed.
void idct_avx2(const double (*m)[8], const double (*mt)[8], const i32 F[64], i16 out[64]);
void idct_avx512(const double (*m)[8], const double (*mt)[8], const i32 F[64], i16 out[64]);

// One block's levels q (raster order, 0 where none) to F with the weights w
// (raster order) and mismatch control, as the decoder dequantises them one
// at a time; an intra block's F[0] is dc, whatever q[0] holds. F may be q.
void dequantise_avx2(const i32 q[64], const i32 w[64], bool intra, bool mp1, i32 dc, i32 F[64]);
// The same two rows a step.
void dequantise_avx512(const i32 q[64], const i32 w[64], bool intra, bool mp1, i32 dc, i32 F[64]);
// The two in one: dequantise_avx2 then idct_avx2, F kept in registers; the
// sample rows go `stride` samples apart.
void dequantise_idct_avx2(const double (*mt)[8], const i32 q[64], const i32 w[64], bool intra, bool mp1, i32 dc,
                          i16* out, int stride);
// The same with dequantise_avx512 and idct_avx512.
void dequantise_idct_avx512(const double (*m)[8], const double (*mt)[8], const i32 q[64], const i32 w[64], bool intra,
                            bool mp1, i32 dc, i16* out, int stride);

// convert_macroblock sixteen pixels at a time, the same bytes.
void convert_macroblock_avx2(const u8 mb[384], bool ofm, u32 th0, u32 th1, u8* out);

}  // namespace ps2::ipu::wide
#endif
