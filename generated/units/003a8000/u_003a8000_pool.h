#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3A8000: the record pool of the twelve-state sequence 0x3AC018 (its
// reset and allocator), the start and stop switches of its control block,
// the two centred captions and the column value of a script record, whose
// end lies in unit 0x3AC000.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A8000_POOL(X) \
  X(0x3ABDC8, 0x3ABE20)           \
  X(0x3ABE20, 0x3ABE30)           \
  X(0x3ABE30, 0x3ABE40)           \
  X(0x3ABE40, 0x3ABEC0)           \
  X(0x3ABEC0, 0x3ABF18)           \
  X(0x3ABF18, 0x3ABF70)           \
  X(0x3ABF70, 0x3AC000)

namespace tu_003a8000_pool_layout {
// Reconstructed, not read: the entries, loop heads, frames and calls are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPoolPlacedLayout[] = {
    {0x3ABDC8, "reconstructed: the pool reset, the start and stop switches, the allocator, the two captions "
               "and the column value"},
    {0x3ABDC8, "reset: SH gp-0x6E56, LUI/ORI 0x8D78E0, v0 = 0, two NOPs to the loop head (6); a step SW, "
               "ADDIU, SLTI 64, BNE at 0x3ABDEC with the pointer step in its slot (5); LUI/ORI 0x8D7DE0, "
               "LUI/ADDIU 0x51B880, five SW with the last in the JR's slot (10); 0x3ABE1C filler"},
    {0x3ABE20, "start: LUI, ADDIU v0 = 1, JR ra, SW (4); stop: LUI, JR ra, SW zero (3), 0x3ABE3C filler"},
    {0x3ABE40, "allocate: i in a1, found in a2 (-1), probes in a3, LUI/ORI 0x8D78E0 in t0 and three NOPs to "
               "the loop head (8); a probe SLL/ADDU/SLL/ADDU/LW and BEQL at 0x3ABE74 with found = i in its "
               "slot (7), or on to ADDIU i, SLTI 64, MOVZ i = 0, ADDIU probes, SLTI 64, BNE at 0x3ABE90 and "
               "a NOP (7); from 0x3ABE98 BLTZ found with v0 = 0 in its slot (2), the address SLL/ADDU/SLL/"
               "ADDU, ADDIU 1, SW (6); 0x3ABEB8 JR ra, NOP (2)"},
    {0x3ABEC0, "captions: frame 16, SD ra, LUI/ADDIU the measured format, a1 = 10, JAL 0x3C6C60 at 0x3ABED4 "
               "(0x3ABF2C) with a2 = 5 in its slot (7); from the return point 640 - w, SRL 31, ADDU, SRA 1 "
               "into a3, LUI/ADDIU the printed format, a1 = 10, a2 = 5, t0 = 200, t1 = 11, LD ra, J 0x3C6C60 "
               "with ADDIU sp in its slot (14); 0x3ABF14 and 0x3ABF6C filler"},
    {0x3ABF70, "column: frame 16, SD ra, LH v1, SLTIU 5, BEQ to 0x3AC008 at 0x3ABF80 with SLL in its slot "
               "(6); LUI at, ADDU, LW, JR v0 at 0x3ABF94, NOP (5); 0x3ABF9C-0x3ABFA0 filler"},
    {0x3ABFA4, "kinds: J 0x3AC00C with ADDIU v0 = 48 or 304 in its slot (2 each); the right-aligned and the "
               "centred columns LW a3, LUI/ADDIU 0x51DC70, a1 = 10, JAL with a2 = 4 in its slot (6); then "
               "ADDIU 608 and J 0x3AC00C with SUBU in its slot (3), or ADDIU 640, SUBU, SRL 31, ADDU falling "
               "into 0x3AC000 (4)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPoolTwinMarks[] = {
    {0x3ABDE8, 0x3ABDEC, kit::TwinKind::compare, "the counter v0 counts up by one from 0 to 64"},
    {0x3ABE8C, 0x3ABE90, kit::TwinKind::compare, "the counter a3 counts up by one from 0 to 64"},
};
}  // namespace tu_003a8000_pool_layout
