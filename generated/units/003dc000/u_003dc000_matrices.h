#pragma once
// Unit 0x3DC000: the matrix set-up routines of the pose updates
// (0x3DD788-0x3DD917): a rotation from three 16-bit angles, the rows scaled
// by three 4.12 factors, a translation from three 16-bit coordinates and a
// multiplier, and the blend of two rotations made orthonormal again.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_MATRICES(X) \
  X(0x3DD788, 0x3DD800)               \
  X(0x3DD800, 0x3DD890)               \
  X(0x3DD890, 0x3DD8E8)               \
  X(0x3DD8E8, 0x3DD918)
// Included by u_003dc000.cpp inside the unit.

namespace matrices {
inline constexpr u32 kRotation = 0x349D70;  // rows 0-2 from three angles
inline constexpr u32 kRowScale = 0x34AA08;  // a row times f12
inline constexpr u32 kBlend = 0x34A180;     // t A + (1 - t) B, rows 0-2
inline constexpr u32 kOrtho = 0x34A710;     // rows 0-2 made orthonormal
}  // namespace matrices

// Reconstructed, not read: the entries, the calls and each block's charge
// are given; the instruction choice and order are laid out here (nop where
// the layout leaves a word free), and every charge follows.
[[maybe_unused]] inline constexpr kit::PlacedLayout kMatricesPlacedLayout[] = {
    {0x3DD788, "reconstructed: rotation from angles, row scale, translation, blend"},
    {0x3DD788, "rotation: the angles and the call at 0x3DD7EC (a1 = sp in its slot), ra back and JR at "
               "0x3DD7F8"},
    {0x3DD800, "row scale: the calls at 0x3DD834 and 0x3DD850, the restores and J 0x34AA08 at 0x3DD884 "
               "(0x3DD880 nop, the frame freed in the slot)"},
    {0x3DD890, "translation: leaf, JR at 0x3DD8E0 with the last store in its slot"},
    {0x3DD8E8, "blend: the call at 0x3DD8F4 (s0 = M in its slot), J 0x34A710 at 0x3DD90C (the frame freed "
               "in its slot); 0x3DD914 unused"},
};
