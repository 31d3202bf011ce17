#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3E4000: the particle packet and the JPEG encoder's stages
// (0x3E6AA8-0x3E7FFF): the UNPACK opener and closer, the batch writer, the
// packet builder, its selector and per-frame refresh; the header writer, the
// end marker, the colour conversion, the cosine lookup, the forward DCT, the
// Huffman coder, the macroblock coder and the start of the strip loop that
// runs on into unit 0x3E8000.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E4000_PACKET_ENCODER(X) \
  X(0x3E6AA8, 0x3E6AB0)                     \
  X(0x3E6AB0, 0x3E6B10)                     \
  X(0x3E6B10, 0x3E6DA0)                     \
  X(0x3E6DA0, 0x3E7210)                     \
  X(0x3E7210, 0x3E7270)                     \
  X(0x3E7270, 0x3E74F8)                     \
  X(0x3E74F8, 0x3E77C0)                     \
  X(0x3E77C0, 0x3E77E0)                     \
  X(0x3E77E0, 0x3E7A40)                     \
  X(0x3E7A40, 0x3E7AD0)                     \
  X(0x3E7AD0, 0x3E7C90)                     \
  X(0x3E7C90, 0x3E7F58)                     \
  X(0x3E7F58, 0x3E7FE0)                     \
  X(0x3E7FE0, 0x3E8000)
