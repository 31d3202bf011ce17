#pragma once
// The block layer of one 4:2:0 macroblock: coded_block_pattern (non-intra),
// DCT coefficients of up to six blocks, inverse quantisation and the double
// precision inverse DCT. Reads the input FIFO through the bit reader and
// ctrl's IDP, AS, IVF, QST and MP1; keeps only dc_pred between calls.
#include "runtime/types.h"

namespace ps2::ipu {

// out: Y 16x16, Cb 8x8, Cr 8x8. Throws NeedData when the input runs out
// (dc_pred may have changed: the caller rolls it back with bit_pos) and
// BadCode on an invalid code or a coefficient past position 63.
void decode_macroblock(i16 out[384], bool intra, bool dct_type, bool dc_reset,
                       u32 quantiser_scale_code);

// The 8x8 inverse DCT of dequantised coefficients F (raster order, v*8+u)
// into samples saturated to -256..255 (row y, column x).
void idct_block(const i32 F[64], i16 out[64]);

// One block's levels q (raster order, 0 where none) dequantised with the
// weights w (raster order, the quantiser scale folded in: intra 2 * scale * W,
// non-intra scale * W) and mismatch control, as the decoder does; an intra
// block's F[0] is dc, whatever q[0] holds. The form follows idct_path().
void dequantise_block(const i32 q[64], const i32 w[64], bool intra, bool mp1, i32 dc, i32 F[64]);

// The vector width idct_block, dequantise_block, decode_macroblock and the
// colour conversion use, at start-up the widest the host has; every form
// gives the same results.
// Selecting one the host lacks fails and changes nothing; Sse2 always works
// (tests run each form on any host).
enum class IdctPath { Sse2, Avx2, Avx512 };
IdctPath idct_path();
bool idct_select_path(IdctPath p);

}  // namespace ps2::ipu
