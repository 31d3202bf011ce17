#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3DC000: the attachment matrices of a slot (0x3DE428-0x3DE6BF): the
// rotation from wrapped angles, and the six passes that build each local
// matrix from a keyframe, chain it to its parent and derive two more.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_ATTACH(X) \
  X(0x3DE428, 0x3DE4E0)             \
  X(0x3DE4E0, 0x3DE6C0)
// Included by u_003dc000.cpp inside the unit.

namespace attach {
inline constexpr u32 kKeyframe = 0x367270;        // unit 0x364000
inline constexpr u32 kRotationFloats = 0x349D70;  // unit 0x348000
inline constexpr u32 kProduct = 0x34A7D8;         // a0 = a2 x a1
inline constexpr u32 kRotation = 0x3DD788, kRowScale = 0x3DD800, kWrapped = 0x3DE428;
}  // namespace attach

// Reconstructed, not read: the entries, the calls and the charges by path
// are given; the instruction choice and order are laid out here (nop where
// the layout leaves a word free), and every charge follows. The passes
// keep the attachment record's base without its 0x4980 (s4) and the frame
// 4 bytes early (s5), folding both into the offsets; k < 3 calls 0x3DD788
// at 0x3DE600 and branches to 0x3DE628 with 0x3DE624's word in its slot,
// k >= 3 calls 0x3DE428 at 0x3DE61C and falls into 0x3DE624. The return
// point 0x3DE670, which no call makes, resumes at the copy of the rows.
[[maybe_unused]] inline constexpr kit::PlacedLayout kAttachPlacedLayout[] = {
    {0x3DE428, "reconstructed: rotation from wrapped angles, attachment passes"},
    {0x3DE428, "wrapped angles: 0x349D70 at 0x3DE4CC (a1 = sp in its slot), ra back and JR at 0x3DE4D8"},
    {0x3DE4E0, "attachments: the flag test BEQ at 0x3DE540 (t0's store in its slot), 0x367270 at 0x3DE548, "
               "the record test BEQ at 0x3DE554 (k = 0 in its slot), the frame 0x3DE55C-0x3DE59C; the pass: "
               "DIV guard BNE at 0x3DE5B0 (DIV in its slot, BREAK at 0x3DE5B8), BEQ on k < 3 at 0x3DE5EC, "
               "0x3DD788 at 0x3DE600, B at 0x3DE608, 0x3DE428 at 0x3DE61C, 0x3DD800 at 0x3DE634 (k += 1 and "
               "the loop test into s2 before it), 0x34A7D8 at 0x3DE644, 0x3DE658, 0x3DE668, the copies and BNE "
               "at 0x3DE688; the epilogue 0x3DE690, JR at 0x3DE6B8"},
};
