#pragma once
// Pair listings of the game's two VU0 micro-memory images, one table per
// program, from which the image bytes are built (vu0_images.cpp). A pair a
// listing does not name is left to the image builder's layout rules.
#include <array>
#include <cstddef>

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

// The LOI constant 128.0 the programs load.
inline constexpr u32 kVu0Loi128 = 0x43000000u;

// A branch offset in pairs, counted from the pair after the branch.
inline constexpr i32 vu0_branch_to(u32 from, u32 target) {
  return (static_cast<i32>(target) - static_cast<i32>(from) - 8) / 8;
}

// The head the game repeats in all four programs: one vertex blended over
// one to four bones, the bone matrix addresses in VI2-VI5 (a zero one ends
// the blend), the weights in VF26-VF29. The first bone's product of VF12-VF14
// with VF2 goes into `normal` (VF20 or VF25); the later ones into VF19,
// which is added to it; VF15-VF18 blend the position into VF22 and VF21.
// `rows_a` is the quadword of a matrix that VF12 loads from (VF13 and VF14
// the next two), `rows_b` the one of VF15 (VF16-VF18 the next three). Every
// exit, and the last bone, goes on at base + 0x130.
inline constexpr u32 kVu0SkinPairs = 38;
inline constexpr u32 kVu0SkinJoin = 0x130;
constexpr std::array<Vu0Pair, kVu0SkinPairs> vu0_skin_pairs(u32 base, u32 normal, i32 rows_a, i32 rows_b) {
  using namespace vuasm;
  const u32 b = base;
  const u32 n = normal;
  const i32 a = rows_a, r = rows_b;
  const u32 join = base + kVu0SkinJoin;
  return {{
      // Set-up and bone 1.
      {b + 0x000, MULbc(XYZW, 1, 0, 0, BX), LQ(XYZW, 12, 2, a)},
      {b + 0x008, NOP, LQ(XYZW, 13, 2, a + 1)},
      {b + 0x010, NOP, LQ(XYZW, 14, 2, a + 2)},
      {b + 0x018, MULbc(XYZW, 21, 0, 0, BX), LQ(XYZW, 15, 2, r)},
      {b + 0x020, MULAbc(XYZW, 12, 2, BX), LQ(XYZW, 16, 2, r + 1)},
      {b + 0x028, MADDAbc(XYZW, 13, 2, BY), LQ(XYZW, 17, 2, r + 2)},
      {b + 0x030, MADDbc(XYZW, n, 14, 2, BZ), LQ(XYZW, 18, 2, r + 3)},
      {b + 0x038, MULAbc(XYZW, 15, 26, BX), LQ(XYZW, 12, 3, a)},
      {b + 0x040, MADDAbc(XYZW, 16, 26, BY), LQ(XYZW, 13, 3, a + 1)},
      {b + 0x048, MADDAbc(XYZW, 17, 26, BZ), IBEQ(3, 0, vu0_branch_to(b + 0x048, join))},
      {b + 0x050, MADDbc(XYZW, 22, 18, 26, BW), LQ(XYZW, 14, 3, a + 2)},
      // Bone 2.
      {b + 0x058, NOP, LQ(XYZW, 15, 3, r)},
      {b + 0x060, MULAbc(XYZW, 12, 3, BX), LQ(XYZW, 16, 3, r + 1)},
      {b + 0x068, MADDAbc(XYZW, 13, 3, BY), LQ(XYZW, 17, 3, r + 2)},
      {b + 0x070, MADDbc(XYZW, 19, 14, 3, BZ), LQ(XYZW, 18, 3, r + 3)},
      {b + 0x078, MULAbc(XYZW, 15, 27, BX), LQ(XYZW, 12, 4, a)},
      {b + 0x080, MADDAbc(XYZW, 16, 27, BY), LQ(XYZW, 13, 4, a + 1)},
      {b + 0x088, MADDAbc(XYZW, 17, 27, BZ), LQ(XYZW, 14, 4, a + 2)},
      {b + 0x090, ADD(XYZW, n, n, 19), IBEQ(4, 0, vu0_branch_to(b + 0x090, join))},
      {b + 0x098, MADDbc(XYZW, 21, 18, 27, BW), NOP_L},
      // Bone 3.
      {b + 0x0A0, MULAbc(XYZW, 12, 4, BX), LQ(XYZW, 15, 4, r)},
      {b + 0x0A8, MADDAbc(XYZW, 13, 4, BY), LQ(XYZW, 16, 4, r + 1)},
      {b + 0x0B0, MADDbc(XYZW, 19, 14, 4, BZ), LQ(XYZW, 17, 4, r + 2)},
      {b + 0x0B8, ADD(XYZW, 22, 22, 21), LQ(XYZW, 18, 4, r + 3)},
      {b + 0x0C0, MULAbc(XYZW, 15, 28, BX), LQ(XYZW, 12, 5, a)},
      {b + 0x0C8, MADDAbc(XYZW, 16, 28, BY), LQ(XYZW, 13, 5, a + 1)},
      {b + 0x0D0, MADDAbc(XYZW, 17, 28, BZ), LQ(XYZW, 14, 5, a + 2)},
      {b + 0x0D8, ADD(XYZW, n, n, 19), IBEQ(5, 0, vu0_branch_to(b + 0x0D8, join))},
      {b + 0x0E0, MADDbc(XYZW, 21, 18, 28, BW), NOP_L},
      // Bone 4.
      {b + 0x0E8, MULAbc(XYZW, 12, 5, BX), LQ(XYZW, 15, 5, r)},
      {b + 0x0F0, MADDAbc(XYZW, 13, 5, BY), LQ(XYZW, 16, 5, r + 1)},
      {b + 0x0F8, MADDbc(XYZW, 19, 14, 5, BZ), LQ(XYZW, 17, 5, r + 2)},
      {b + 0x100, ADD(XYZW, 22, 22, 21), LQ(XYZW, 18, 5, r + 3)},
      {b + 0x108, MULAbc(XYZW, 15, 29, BX), NOP_L},
      {b + 0x110, MADDAbc(XYZW, 16, 29, BY), NOP_L},
      {b + 0x118, ADD(XYZW, n, n, 19), NOP_L},
      {b + 0x120, MADDAbc(XYZW, 17, 29, BZ), NOP_L},
      {b + 0x128, MADDbc(XYZW, 21, 18, 29, BW), NOP_L},
  }};
}

// The pairs of `head` followed by those of `rest`, as one listing.
template <std::size_t A, std::size_t B>
constexpr std::array<Vu0Pair, A + B> vu0_join_pairs(const std::array<Vu0Pair, A>& head,
                                                    const std::array<Vu0Pair, B>& rest) {
  std::array<Vu0Pair, A + B> out{};
  for (std::size_t k = 0; k < A; ++k) out[k] = head[k];
  for (std::size_t k = 0; k < B; ++k) out[A + k] = rest[k];
  return out;
}
