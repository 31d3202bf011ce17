#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D0000: the record word clear, the icon drawer and the call
// sequence that ends in a tail call (0x3D0528-0x3D065F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_ICON(X) \
  X(0x3D0528, 0x3D0548)           \
  X(0x3D0548, 0x3D0620)           \
  X(0x3D0620, 0x3D0660)

namespace tu_003d0000_icon_layout {
// Reconstructed, not read: the entries, the frames, the stores and the calls
// are stated; the words between them are placed, and every charge follows
// from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kIconPlacedLayout[] = {
    {0x3D0528, "reconstructed: the record word clear, the icon drawer and the call sequence"},
    {0x3D0528, "no frame: LUI/ADDIU 0x879640 into v0, ORI 0xB8A0 into v1, MULT a0 = a0 * v1, ADDU a0 = v0 + a0, "
               "JR ra at 0x3D053C with the SW of +0x3F4 in its slot (7); 0x3D0544 filler"},
    {0x3D0548, "frame 0x60 (s0-s4, ra at 0 .. 0x50): the frame (7), s0-s3 = a0-a3 (4), s4 = the depth word, "
               "0xFFFF0 by LUI/ORI and its store (4), a0 = 1, the JAL of 0x3CD918 at 0x3D0588 with a1 = 1 in its "
               "slot (3); 0x3D0590 a0 = 1 and the JAL of 0x3CD868 at 0x3D0594 with a1 = 0 in its slot (3); "
               "0x3D059C size 64, BEQL icon 0 with 96 in its slot (3), half by the signed halving SRL/ADDU/SRA "
               "(3), the colour by three DSLL/OR pairs and its SD (7), E by LUI/ADDIU/SLL/ADDU and its two words "
               "(6), the corner, t2 = size (3), the JAL of 0x3CE398 at 0x3D05F4 with a0 = 1 in its slot (2); "
               "0x3D05FC the depth word back, the restore and JR ra at 0x3D0618 with the pop in its slot (9)"},
    {0x3D0620, "frame 0x10 (ra at 0): the frame (2), the JAL of 0x3CF608 at 0x3D0628 with a0 = 2 in its slot, "
               "the JALs of 0x3637D0 at 0x3D0630 and 0x3639E0 at 0x3D0638 with NOPs in their slots, 0x3D0640 "
               "a0 = 9, a1 = v0, LUI a2 and the JAL of 0x3CF160 at 0x3D064C with the ORI of 0x249F0 in its slot; "
               "0x3D0654 LD ra and J 0x3638F0 at 0x3D0658 with the pop in its slot"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kIconTwinMarks[] = {
    {0x3D05A8, 0x3D05B4, kit::TwinKind::shift, "the size t1 is 64 or 96, set just before"},
};
}  // namespace tu_003d0000_icon_layout
