#pragma once
// Pair listings of the game's two VU0 micro-memory images, one table per
// program, from which the image bytes are built (vu0_images.cpp). A pair a
// listing does not name is left to the image builder's layout rules.
#include "runtime/types.h"
#include "vu/vu_asm.h"

struct Vu0Pair {
  u32 addr;   // byte address in micro memory, a multiple of 8
  u32 upper;  // upper word, E and I bits included
  u32 lower;  // lower word (the LOI constant for an I-bit pair)
};

struct Vu0PairList {
  const Vu0Pair* pairs;
  u32 count;
};

// Image A's programs at 0x000, 0x250, 0x750 and 0xC30.
extern const Vu0PairList vu0_pairs_0000;
extern const Vu0PairList vu0_pairs_0250;
extern const Vu0PairList vu0_pairs_0750;
extern const Vu0PairList vu0_pairs_0c30;

// Writes no-operation pairs over [from, to) of `micro`, then the listed
// pairs (lower word first).
void vu0_place_pairs(u8* micro, u32 from, u32 to, const Vu0PairList& list);
// Images A and B rebuilt from the four listings, the stub and the layout
// rules (4096 bytes each).
void vu0_build_image_a(u8* out);
void vu0_build_image_b(u8* out);
// The rebuilt images, filled once at start-up: [0] image A, [1] image B.
extern u8 vu0_image_bytes[2][4096];

// CLIPw.xyz fs, VF00 as the game's code encodes it: destination mask xyz
// (vuasm::CLIP sets all four bits, which the interpreter ignores but the
// image bytes do not).
inline constexpr u32 vu0_clipw_xyz(u32 fs) { return vuasm::upper_special(0x1F, vuasm::XYZ, 0, fs); }
