/*
 * Gives the bounds of two sibling update routines, with constant tables that place their
 * instructions and mark address pairs whose choice changes no result. Both routines call 0x392F80
 * while the done flag is zero, store its result in the flag, and then step the second argument's
 * word unless the hold bit is set. After a run of shared calls, a two-pass loop takes each player
 * through a small state: 0 and 1 only prepare, while 2 sets the pose words and calls 0x34E8B0. Bit
 * 22 of the object's word is saved and masked off before that call and put back after it, so the
 * order of those steps matters.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3A8000: the two-player frame update of the scripted sequence
// (0x3A9898-0x3A9AB7) and its twin for the sequence of 0x3AA8A8
// (0x3AA640-0x3AA8A7), a list each.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A8000_UPDATE_SCRIPTED(X) X(0x3A9898, 0x3A9AB8)
// The twin has its own list because the span from 0x3A9AB8 to 0x3AA640 belongs to neither range
// and includes 0x3AA460, which the twin calls. Its range is 0x268 bytes, or 154 words, counting
// the four filler words from 0x3AA898. The loop is bounded by an address, not a counter: p starts
// at 0x8D78C8 and moves 12 bytes a pass towards s0 + 24 = 0x8D78E0, giving two passes. The record
// step 0xB8A0 is too large for one signed 16-bit immediate, so 0x5C50 is added twice, the second
// time in the branch's delay slot, which also runs on the last pass.
#define ROUTINES_003A8000_UPDATE_TWIN(X) X(0x3AA640, 0x3AA8A8)

namespace tu_003a8000_update_layout {
// Reconstructed, not read: the entries, the frame, the calls and the steps in
// their order are stated; the words between them are placed, and every
// charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kUpdatePlacedLayout[] = {
    {0x3A9898, "reconstructed: the two-player frame update 0x3A9898 and its twin 0x3AA640"},
    {0x3A9898, "frame 0xA0 (s0-s7 at 0 .. 0x70, fp 0x80, ra 0x90): the frame (11); LH of the done flag and BNE "
               "to 0x3A98F4 with a0 in its slot (3), the JAL of 0x392F80 at 0x3A98D0 with a1 in its slot (2); "
               "from 0x3A98D8 the flag's store, the hold bit and BNE to 0x3A98F4 with LW of the second argument "
               "in its slot (5), ADDIU and SW (2); from 0x3A98F4 0x415808 and LUI (3), the JAL of 0x35B4B0 at "
               "0x3A9900 with the rest of 0x436530 in its slot (2); 0x3A9908 LUI fp and the JAL of 0x3532A0 "
               "with fp = 0x879640 completed in its slot (3); the JALs of 0x341218 at 0x3A9914 (LUI s6), "
               "0x3D1040 at 0x3A991C (s6 = 0x8D78B0) and 0x3D37E0 at 0x3A9924 (s5 = 0xB8A0) (6); 0x3A992C "
               "k = 0 and a0 (2), the JAL of 0x363630 at 0x3A9934 with LUI s3 in its slot (2); 0x3A993C ORI of "
               "the mask (1); loop head 0x3A9940: r by MULT and p = 12k (6), the state and 1 (2), BNE to "
               "0x3A9984 with a0 = 2 in its slot (2); state 1: SB, the hold bit, BNE to 0x3A9A4C, B 0x3A9A4C "
               "with SH 2 in its slot (7); 0x3A9984 BNE to 0x3A9998 (2), state 0: SB and B 0x3A9A4C (3); "
               "0x3A9998 BNE 2 to 0x3A9A4C (2); state 2: f, SB 1, +0xBC, +0xC4, the object's word, bit 22 to "
               "s4, the mask's store (11), the JAL of 0x364080 at 0x3A99CC with a0 = p+6 in its slot (2); "
               "from 0x3A99D4 q, r + 0x10000, the six pose words (11), the JAL of 0x34E8B0 at 0x3A9A00 with "
               "a0 = r in its slot (2); from 0x3A9A08 bit 22 back (6), the hold bit and BNE to 0x3A9A38 with "
               "LHU p+10 in its slot (4), ADDIU and SH (2); 0x3A9A38 the two frames, SLT and BNEL to 0x3A9A4C "
               "with the state's clear in its slot (5); 0x3A9A4C k + 1, SLTI and BNE back to 0x3A9940 with a "
               "NOP in its slot (4); the JALs of 0x366ED0 at 0x3A9A5C and 0x3DB690 at 0x3A9A64 with NOPs "
               "(4); from 0x3A9A6C the two +0xC4 copies (5), the restore and JR ra with the pop in its slot "
               "(12); 0x3A9AB0-0x3A9AB4 filler"},
    {0x3AA640, "frame 0xA0 as 0x3A9898's: the frame (11); LH of the done flag and BNE to 0x3AA6B0 with a0 in "
               "its slot (3), the JAL of 0x392F80 at 0x3AA678 with a1 in its slot (2); from 0x3AA680 the flag's "
               "store, ANDI of its low halfword and BEQ to 0x3AA698 with a NOP in its slot (4), 1 and its SH at "
               "gp-0x63B0 (2); 0x3AA698 the hold bit and BNE to 0x3AA6B0 with LW of the second argument in its "
               "slot (4), ADDIU and SW (2); from 0x3AA6B0 0x415808 and LUI (3), the JAL of 0x35B4B0 at 0x3AA6BC "
               "with the rest of 0x436530 in its slot (2); 0x3AA6C4 LUI s0 and the JAL of 0x3532A0 with "
               "s0 = 0x8D78C8 completed in its slot (3); the JALs of 0x341218 at 0x3AA6D0 (LUI s1), 0x3D1040 "
               "at 0x3AA6D8 (s1 = 0x879640) and 0x3D37E0 at 0x3AA6E0 (s2 = s0 + 24) (6); 0x3AA6E8 the mask and "
               "s5 = 2 (3); 0x3AA6F4 NOP; loop head 0x3AA6F8: the state and 1 (2), BNE to 0x3AA724 with a NOP "
               "in its slot (2); state 1: SB, the hold bit, BNE to 0x3AA834, B 0x3AA834 with SH 2 in its slot "
               "(7); 0x3AA724 BNE to 0x3AA738 (2), state 0: SB and B 0x3AA834 (3); 0x3AA738 BNE 2 to 0x3AA834 "
               "(2); state 2: SB 1, s7 = r + 0x10000, s6 = p+6, fp = the word gp-0x63A0 (6), 0x3AA758-0x3AA764 "
               "four NOPs, the JAL of 0x3AA460 at 0x3AA768 with a NOP in its slot (2); from 0x3AA770 f, 20 and "
               "BEQL to 0x3AA780 with f + 1 in its slot (4); +0xBC, +0xC4, the object's word, bit 22 to s4 and "
               "the mask's store (8); 0x3AA7A0 BEQ p+6 = 2 to 0x3AA7C8 with a0 = p+6 in its slot (2); the JAL "
               "of 0x364080 at 0x3AA7A8 with a NOP in its slot (2); from 0x3AA7B0 q and the four words, the "
               "last in the slot of B 0x3AA7F4 (6); 0x3AA7C8-0x3AA7D0 three NOPs, the JAL of 0x364080 at "
               "0x3AA7D4 with a0 = 1 in its slot (2); from 0x3AA7DC 0x33, its two words, +0xB084, q and +0xB088 "
               "(6); 0x3AA7F4 +0xB070, +0xB06C and a1 = 0x879640 (4), the JAL of 0x34E8B0 at 0x3AA804 with "
               "a0 = r in its slot (2); from 0x3AA80C bit 22 back (6); the JALs of 0x378398 at 0x3AA824 and "
               "0x378600 at 0x3AA82C with a0 = r in their slots (4); 0x3AA834 p + 12, r + 0x5C50 and BNE back "
               "to 0x3AA6F8 with the second r + 0x5C50 in its slot (4); the JALs of 0x366ED0 at 0x3AA844 and "
               "0x3DB690 at 0x3AA84C with NOPs (4); from 0x3AA854 the two +0xC4 copies (5), the restore and JR "
               "ra with the pop in its slot (12); 0x3AA898-0x3AA8A4 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kUpdateTwinMarks[] = {
    {0x3A9A50, 0x3A9A54, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 2"},
    {0x3AA66C, 0x3AA670, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3AA858, 0x3AA85C, kit::TwinKind::load, "the value is only stored as a halfword"},
};
}  // namespace tu_003a8000_update_layout
