/*
 * Describes one stretch of routines as data only, with nothing that runs. Each ROUTINES list is a
 * macro that hands its start and end pairs to whatever X the including code supplies, so one list
 * can feed several expansions. The layout table then splits the same addresses into word counts,
 * and the twin table gives, for address pairs inside them, the reason both forms agree. All three
 * are keyed by address, so a moved boundary has to be carried through each. The tail list is
 * special: both its entries meet at 0x3AC00C, which restores ra and sp from a frame opened back in
 * 0x3ABF70.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3AC000: the tail of 0x3ABF70 at the unit's head, the family of
// routines over 34-byte flag sets, the code-record byte 0x3AD8E0, the select
// 0x3AD900 and the accessors of the small game globals reached through gp.
// The routines lie in four stretches between the player-record routines, a
// list each.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_SETS_TAIL(X) X(0x3AC000, 0x3AC018)
// The entries run without gaps, each end being the next start, and an end takes in trailing
// filler: 0x3AD920 finishes its code at 0x3AD958, has one filler word at 0x3AD95C and ends at
// 0x3AD960. The loops make 34 passes by two routes. Union and intersection compare with 33 before
// the branch slot adds one, so 32 still continues and 33 stops after the 34th byte. Copy and clear
// do their store in the branch slot, so the last byte is written even as the loop falls out. Count
// adds the SLTU result, so a byte of 5 counts as 1.
#define ROUTINES_003AC000_SETS_FLAGS(X) \
  X(0x3AD8E0, 0x3AD900)                 \
  X(0x3AD900, 0x3AD910)                 \
  X(0x3AD910, 0x3AD920)                 \
  X(0x3AD920, 0x3AD960)                 \
  X(0x3AD960, 0x3AD9A8)                 \
  X(0x3AD9A8, 0x3AD9D8)                 \
  X(0x3AD9D8, 0x3ADA08)                 \
  X(0x3ADA08, 0x3ADA18)                 \
  X(0x3ADA18, 0x3ADA28)                 \
  X(0x3ADA28, 0x3ADA68)                 \
  X(0x3ADA68, 0x3ADAA0)
// The loop at 0x3ADB20 makes two passes from a pair of adjacent addresses, gp-0x6378 and
// gp-0x6377. It charges 4 + 2 x 7 + 2 = 20 words when run but occupies only 4 + 7 + 2 = 13, which
// puts its filler at 0x3ADB54.
#define ROUTINES_003AC000_SETS_TABLE(X) \
  X(0x3ADB20, 0x3ADB58)                 \
  X(0x3ADB58, 0x3ADB70)                 \
  X(0x3ADB70, 0x3ADB88)                 \
  X(0x3ADB88, 0x3ADB90)                 \
  X(0x3ADB90, 0x3ADB98)
// The first two add a0 straight to gp, so the caller's index alone decides which byte is reached.
// The loop's nine words end at 0x3ADE0C, and three filler words carry the entry to 0x3ADE18.
#define ROUTINES_003AC000_SETS_BYTES(X) \
  X(0x3ADDC8, 0x3ADDD8)                 \
  X(0x3ADDD8, 0x3ADDE8)                 \
  X(0x3ADDE8, 0x3ADE18)
// The last routine makes its call only when the word it tests is nonzero. On zero the branch slot
// has already set v1 = 0, and both paths meet at 0x3ADFE0, where v1 becomes the result; after the
// call SLTIU makes it 0 or 1.
#define ROUTINES_003AC000_SETS_SWITCH(X) \
  X(0x3ADFA8, 0x3ADFB0)                  \
  X(0x3ADFB0, 0x3ADFC0)                  \
  X(0x3ADFC0, 0x3ADFF0)

namespace tu_003ac000_sets_layout {
// Reconstructed, not read: the entries, loop heads, frames and register results
// are stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSetsPlacedLayout[] = {
    {0x3AC000, "reconstructed: the tail of 0x3ABF70, the flag-set routines, the select, the gp accessors and the"
               " set switch"},
    {0x3AC000, "entry 1 B 0x3AC00C with SRA v0 in its slot (2); entry 2 ADDU v0 = 0 (1); 0x3AC00C LD ra, JR ra, "
               "ADDIU sp (3)"},
    {0x3AD8E0, "SLL 16 / SRA 14 (the signed low halfword times 4), LUI/ORI 0x415840, ADDU a0, LW v1, JR ra, "
               "LBU v0 (8)"},
    {0x3AD900, "XOR a0, DADDU v0 = a3, JR ra, MOVZ v0 = a2 (4)"},
    {0x3AD910, "ADDU a0, ADDIU v0 = 1, JR ra, SB (4); likewise 0x3ADA08 / 0x3ADA18 with ADDU a0, JR ra, "
               "LBU / SB (3)"},
    {0x3AD920, "i in v1; 2 to the loop head (a NOP the second); a step 8 (a0 byte 0: BEQ at 0x3AD930 with the "
               "a1 address in its slot) or 11 (BNE at 0x3AD93C with v0 = 1 in its slot); the test SLTI 34 and "
               "BNE at 0x3AD94C; JR ra / NOP 2; 0x3AD95C filler"},
    {0x3AD960, "union: 2 to the loop head; a step 9 (a0 byte set: BNE at 0x3AD970, the 1 in its slot) or 12 "
               "(the a1 byte by SLTU); the store, SLTI 33 and BNE at 0x3AD990 with the increment in its slot; "
               "JR ra / NOP 2; 0x3AD9A0-0x3AD9A4 filler"},
    {0x3AD9A8, "copy, index in a2: 2 to the loop head, a step 7 (the SB in the BNE's slot at 0x3AD9C8), 2 "
               "closing; 0x3AD9D4 filler"},
    {0x3AD9D8, "clear: 2 to the loop head, a step 5 (the SB in the BNE's slot at 0x3AD9F0), 2 closing; "
               "0x3AD9FC-0x3ADA04 filler"},
    {0x3ADA28, "intersection: 2 to the loop head; a step 9 (a0 byte 0: BEQ at 0x3ADA38, the 0 in its slot) or "
               "12 (the a1 byte by SLTU), the store, SLTI 33 and BNE at 0x3ADA58 with the increment in its "
               "slot; 2 closing"},
    {0x3ADA68, "count: v0 = 0, v1 = 0 and two NOPs to the loop head (4); a step 7 (SLTU, the sum in the BNE's "
               "slot at 0x3ADA90); 2 closing; 0x3ADA9C filler"},
    {0x3ADB20, "a0 = 0, a2 = gp-0x6378, a1 = gp-0x6377, a NOP (4); a step 7 (the a1 step in the BNE's slot at "
               "0x3ADB48); 2 closing; 0x3ADB54 filler"},
    {0x3ADB58, "SLL, ADDU, ADDU gp, JR ra, LBU / SB (5) for 0x3ADB58 and 0x3ADB70; one filler word each"},
    {0x3ADB88, "JR ra / LBU v0 (2); likewise 0x3ADB90 with SB, 0x3ADFA8 with SW zero"},
    {0x3ADDC8, "ADDU a0 = a0 + gp, JR ra, SB / LBU (3) for 0x3ADDC8 and 0x3ADDD8; one filler word each"},
    {0x3ADDE8, "a0 = 0, a1 = gp-0x6380 (2); a step 5 (the a1 step in the BNE's slot at 0x3ADE00); 2 closing; "
               "0x3ADE0C-0x3ADE14 filler"},
    {0x3ADFB0, "ADDIU v0 = 1, JR ra, SW (3); 0x3ADFBC filler"},
    {0x3ADFC0, "frame 0x10 (ra at 0); 5 to the word's test BEQ at 0x3ADFCC (v1 = 0 in its slot); 2 for the JAL; "
               "from 0x3ADFDC SLTIU v1 (1); 0x3ADFE0 LD ra, DADDU v0 = v1, JR ra, ADDIU sp (4)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSetsTwinMarks[] = {
    {0x3AD948, 0x3AD94C, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 34"},
    {0x3AD98C, 0x3AD990, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 33"},
    {0x3AD9C0, 0x3AD9C4, kit::TwinKind::compare, "the counter a2 counts up by one from 0 to 34"},
    {0x3AD9E8, 0x3AD9EC, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 34"},
    {0x3ADA54, 0x3ADA58, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 33"},
    {0x3ADA88, 0x3ADA8C, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 34"},
    {0x3ADB40, 0x3ADB44, kit::TwinKind::compare, "the counter a0 counts up by one from 0 to 2"},
    {0x3ADDF8, 0x3ADDFC, kit::TwinKind::compare, "the counter a0 counts up by one from 0 to 2"},
    {0x3AD980, 0x3AD984, kit::TwinKind::compare, "never negative: v0 an unsigned byte just before"},
    {0x3ADA48, 0x3ADA4C, kit::TwinKind::compare, "never negative: v0 an unsigned byte just before"},
    {0x3ADA84, 0x3ADA88, kit::TwinKind::compare, "never negative: t0 an unsigned byte just before"},
    {0x3AD92C, 0x3AD930, kit::TwinKind::load, "the value is only tested for zero"},
};
}  // namespace tu_003ac000_sets_layout
