#pragma once
#include "generated/helpers/twin_mark.h"

// Unit 0x3E8000: the picture codec's bit stream, decoder and encoder driver
// (0x3E8000-0x3E8F9F): the strip loop that 0x3E7FE0 runs on into, the
// encoder's open, end and size, the ring buffer with its bit writer and bit
// reader, the Huffman decoder, block decoding, the inverse DCT, the colour
// conversion and the picture loop.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E8000_CODEC(X) \
  X(0x3E8000, 0x3E8050)            \
  X(0x3E8050, 0x3E8098)            \
  X(0x3E8098, 0x3E80C0)            \
  X(0x3E80C0, 0x3E80E0)            \
  X(0x3E80E0, 0x3E80E8)            \
  X(0x3E80E8, 0x3E8120)            \
  X(0x3E8120, 0x3E81F0)            \
  X(0x3E81F0, 0x3E8440)            \
  X(0x3E8440, 0x3E85F8)            \
  X(0x3E85F8, 0x3E8678)            \
  X(0x3E8678, 0x3E86C0)            \
  X(0x3E86C0, 0x3E8980)            \
  X(0x3E8980, 0x3E8A18)            \
  X(0x3E8A18, 0x3E8A90)            \
  X(0x3E8A90, 0x3E8AD8)            \
  X(0x3E8AD8, 0x3E8AF8)            \
  X(0x3E8AF8, 0x3E8B08)            \
  X(0x3E8B08, 0x3E8B40)            \
  X(0x3E8B40, 0x3E8B48)            \
  X(0x3E8B48, 0x3E8B98)            \
  X(0x3E8B98, 0x3E8C40)            \
  X(0x3E8C40, 0x3E8C60)            \
  X(0x3E8C60, 0x3E8CE0)            \
  X(0x3E8CE0, 0x3E8D18)            \
  X(0x3E8D18, 0x3E8D80)            \
  X(0x3E8D80, 0x3E8DB0)            \
  X(0x3E8DB0, 0x3E8DF0)            \
  X(0x3E8DF0, 0x3E8E48)            \
  X(0x3E8E48, 0x3E8EB0)            \
  X(0x3E8EB0, 0x3E8F20)            \
  X(0x3E8F20, 0x3E8F58)            \
  X(0x3E8F58, 0x3E8FA0)

namespace tu_003e8000_codec_layout {
// Sites whose signed and unsigned twins agree on every value the decoder is
// given: the zig-zag bytes are indices 0-63, and the Huffman symbol and the
// bits read for a size are non-negative.
[[maybe_unused]] inline constexpr kit::TwinMark kTwinMarks[] = {
    {0x3E8270, 0x3E8274, kit::TwinKind::shift, "the DC bits read for size s are below 2^s, never negative"},
    {0x3E8334, 0x3E8338, kit::TwinKind::load, "a zig-zag byte is an index 0-63"},
    {0x3E835C, 0x3E8360, kit::TwinKind::load, "a zig-zag byte is an index 0-63"},
    {0x3E8378, 0x3E837C, kit::TwinKind::shift, "the AC bits read for a size are below 2^size, never negative"},
    {0x3E83B8, 0x3E83BC, kit::TwinKind::load, "a zig-zag byte is an index 0-63"},
    {0x3E83E8, 0x3E83EC, kit::TwinKind::shift, "the Huffman symbol is a byte, never negative"},
    {0x3E83F4, 0x3E83F8, kit::TwinKind::load, "a zig-zag byte is an index 0-63"},
};
}  // namespace tu_003e8000_codec_layout
