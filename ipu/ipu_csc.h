#pragma once
// YCbCr 4:2:0 macroblock (384 bytes: Y 16x16, Cb 8x8, Cr 8x8) to 256 RGB
// pixels, RGB32 (R, G, B, A) or RGB16, alpha from the thresholds th0/th1.
#include <cstddef>

#include "runtime/types.h"

namespace ps2::ipu {

inline constexpr std::size_t kRgb32MacroblockBytes = 1024;
inline constexpr std::size_t kRgb16MacroblockBytes = 512;

// Appends the converted macroblock to the output FIFO in one piece, with
// th0/th1 of the IPU state. ofm false: RGB32, true: RGB16. Never throws.
void convert_colour(const u8 mb[384], bool ofm);

// The conversion itself into out (1024 or 512 bytes).
void convert_macroblock(const u8 mb[384], bool ofm, u32 th0, u32 th1, u8* out);

}  // namespace ps2::ipu
