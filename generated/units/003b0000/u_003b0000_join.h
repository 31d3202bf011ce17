/*
 * Holds constant data about two neighbouring routines and no executable code: address ranges, a
 * placed layout and a list of marked instruction pairs. The range macros hand a start and an end
 * to whatever macro the includer passes as X. The layout rows, keyed by address, trace how the
 * joining pass either calls the placing routine and leaves, or scans the slots, picks a group by
 * rule and reaches the shared choice at 0x3B0B50. The marks tie pairs of addresses in those same
 * ranges to the reason their twins agree, so each reason rests on the loop bounds, masks and entry
 * tests told in the layout. A change to one of those bounds or tests has to be carried into both
 * tables.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B0000: the group joining (0x3B06C8-0x3B07F7 and 0x3B0820-0x3B0D4F):
// the placing of active slots that have no group yet, and one joining pass
// over the per-slot input words under a rule set chosen by the mode byte
// through the game's table at 0x51DE70. Two routines between the slot
// family's two stretches.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B0000_JOIN_PLACE(X) X(0x3B06C8, 0x3B07F8)
// Kept apart from the placing routine's macro because the two ranges do not touch: the first ends
// at 0x3B07F8 and this one starts at 0x3B0820, so the 0x28 bytes between belong to neither. The
// end is exclusive, which makes the length a plain subtraction: 0x3B0D50 - 0x3B0820 = 0x530 bytes,
// or 332 four-byte instruction words, the last at 0x3B0D4C. The panel list begins at exactly
// 0x3B0D50, so moving this end would open a gap or an overlap there. Inner targets such as
// 0x3B0974 and 0x3B0B50 fall inside the range and get no X of their own.
#define ROUTINES_003B0000_JOIN_PASS(X) X(0x3B0820, 0x3B0D50)

namespace tu_003b0000_join_layout {
// Reconstructed, not read: the entries, frames, calls and steps are stated;
// the words between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kJoinPlacedLayout[] = {
    {0x3B06C8, "reconstructed: the placing of active slots without a group and the joining pass"},
    {0x3B06C8, "frame 0x70 (s0-s5, ra at 0 .. 0x60): 7 with the JAL of 0x3B0458 at 0x3B06E4 (sd s5 in its "
               "slot); the JALs of 0x3B04A0, 0x3B0458, 0x3B04A0 at 0x3B06EC, 0x3B06F4, 0x3B06FC (s0 = the sum "
               "in the last slot); BEQ s0, v0 at 0x3B0704 to the epilogue (s5 = gp-0x7440 in its slot), k = 0 (3)"},
    {0x3B0710, "loop head = the JAL of 0x3B00F0 (2); BEQ at 0x3B0718 to 0x3B07B4, a1 and the JAL of 0x3B0078 "
               "at 0x3B0724 with i = 0 in its slot (5); BGEZ at 0x3B072C with a NOP in its slot and a NOP (3)"},
    {0x3B0738, "inner head: SLTI i < 2 and BEQ at 0x3B073C to 0x3B07B4 (no group found) with a0 = 0 in its "
               "slot, the JAL of 0x3B0078 at 0x3B0744 (5); (i + c) & 1 into s4 and the JAL of 0x3B01B0 at "
               "0x3B0754 (4); SLTI 1 and BEQ at 0x3B0760 back to 0x3B0738 with i + 1 in its slot (3); a0, a1 "
               "and the JAL of 0x3B00A8 at 0x3B0770 with a2 = g in its slot (4)"},
    {0x3B0778, "a0 = k, a NOP, the JAL of 0x3B03F8 at 0x3B0780 with a1 = k in its slot (4); the JAL of 0x3B0078 "
               "at 0x3B078C (3); the gp-0x7440 element, BNE at 0x3B07A0 to 0x3B07B4 with a0 = g in its slot, "
               "a NOP and the JAL of 0x3B0380 at 0x3B07AC (8); 0x3B07B4 k + 1, SLTI, BNE at 0x3B07BC (4); "
               "0x3B07C4 the epilogue (9); 0x3B07E8-0x3B07F4 filler"},
    {0x3B0820, "frame 0xC0 (s0-s7, fp, ra at 0x20 .. 0xB0): 14 with the JAL of 0x40FA60 at 0x3B0858 (a2 = 8 "
               "in its slot); the four local words and LW R+8, BNE at 0x3B0878 (8, s5 = gp-0x7440 in its slot); "
               "the JAL of 0x3B06C8 at 0x3B0880 (2); 0x3B0888 B 0x3B0D20 (2); gp-0x743C, BEQ 1 at 0x3B0898 "
               "(4); the mode byte, SLTIU 10, BEQ at 0x3B08A8 to 0x3B0994 (4); the table word and JR v0 at "
               "0x3B08C0 (6)"},
    {0x3B08C8, "0x3B08C8 limit 4, B 0x3B08E0 with the SW in its slot, a filler word (4); 0x3B08D8 limit 2 "
               "then the shared tail from 0x3B08E0 (limit 2, rule 1) to B 0x3B0994 at 0x3B08EC (7); 0x3B08F4 "
               "and 0x3B0924 the JAL of 0x3B0340 (2) and 10 each with their B 0x3B0994 at 0x3B0918 and "
               "0x3B094C (0x3B0920 filler); 0x3B0954 the JAL (2), 6 to B 0x3B0988 at 0x3B096C, the else path "
               "at 0x3B0984 and the shared SW at 0x3B0988 and two NOPs (4)"},
    {0x3B0974, "the call of 0x3B0380 that ends the pass, reached by BEQ back from 0x3B0CC8 with a0 = g in its "
               "slot: the JAL (2); 0x3B097C B 0x3B0CE0 (2)"},
    {0x3B0994, "n = 0, k = 0, LUI s6 (3); head = the JAL of 0x3B00F0 (2); BEQ at 0x3B09A8 (2); the JAL of "
               "0x3B0108 (2); BEQ at 0x3B09B8 with n + 1 in its slot (2); n + c - 1 (2); 0x3B09C8 k + 1, SLTI, "
               "BNE at 0x3B09D0 (4); ORI s6 (0x415728), k = 0 (2)"},
    {0x3B09E0, "head: w into s4 and a NOP (4), the JAL of 0x3B00F0 at 0x3B09F0 (2); BNE at 0x3B09F8 and BEQ "
               "n < sp+28 at 0x3B0A04 to 0x3B0AA4 (5); the JAL of 0x3B0458 (2); bit 0x800 and BEQ at 0x3B0A18 "
               "(3), s < sp+24 and BEQ at 0x3B0A24 to 0x3B0CD0 (3), a1 = 1 and a NOP (2), the JAL of 0x3B00D8 "
               "at 0x3B0A34 with n + 1 in its slot (2); sp+0 = 1, w & ~0x800 (4) and the JAL of 0x3B0458 at "
               "0x3B0A4C (2); BNE 4 at 0x3B0A58 to 0x3B0AA4 (3); i = 0, s7 = 0x8D7E6E, a NOP (4)"},
    {0x3B0A70, "head: the count and BLEZ at 0x3B0A7C (5), the JAL of 0x3B0078 at 0x3B0A84 (2), the JAL of "
               "0x3B0660 at 0x3B0A8C (2); 0x3B0A94 i + 1, SLTI, BNE at 0x3B0A9C (4); 0x3B0AA4 the JAL of "
               "0x3B00F0 (2); BNE 1 at 0x3B0AB0 to 0x3B0CD0 with s3 = 0 in its slot (3), the JAL of 0x3B0078 at "
               "0x3B0ABC (3); BGEZ at 0x3B0AC4 to 0x3B0CD0 (2), BEQ sp+16 at 0x3B0ACC with g = 0 in its slot "
               "and three NOPs (5)"},
    {0x3B0AE0, "rule 1 head: the element and BEQ at 0x3B0AEC to 0x3B0B50 with a2 = g in its slot (5); g + 1, "
               "SLTI, BNE at 0x3B0AFC (4); B 0x3B0BE0 at 0x3B0B04 (2); 0x3B0B0C sp+20 and BEQ at 0x3B0B10, the "
               "two elements ORed and BEQ at 0x3B0B20 to 0x3B0B80 (7) and two NOPs"},
    {0x3B0B30, "rule 2 head: the element and BNE at 0x3B0B3C to 0x3B0B50 with a2 = g in its slot (5); g + 1 "
               "and B 0x3B0B68 at 0x3B0B48 with SLTI in its slot (3); 0x3B0B50 (an entry, no return point) the choice of "
               "all three rules: a0, a1 and the JAL of 0x3B00A8 at 0x3B0B58 with s3 = 1 in its slot (4); "
               "0x3B0B60 B 0x3B0C9C (2); 0x3B0B68 BNE back to 0x3B0B30 (2), B 0x3B0BE0 (2), filler to 0x3B0B80"},
    {0x3B0B80, "rule 3 head: the gp-0x6E48 element at +0x5F8 from the gp-0x7440 one, SLTI 2, MOVN and BNE "
               "at 0x3B0B98 to 0x3B0BB0 (8); the JAL of 0x3B01B0 at 0x3B0BA0 (2); BLEZ at 0x3B0BA8 to "
               "0x3B0BD0 (2); the JALs of 0x3B0458 and 0x3B04A0 at 0x3B0BB0 and 0x3B0BB8 (s7 = the sum); "
               "SUBU, 1 and BEQ at 0x3B0BC8 back to 0x3B0B50 with a2 = g ^ 1 in its slot (4); 0x3B0BD0 g + 1, "
               "SLTI, BNE at 0x3B0BD8 (4)"},
    {0x3B0BE0, "g = 0, s0 = 0 and two NOPs (4); head: SLTI and BEQ at 0x3B0BF4 to 0x3B0C54 (3); the gp-0x6E48 "
               "element and BNE at 0x3B0C0C to 0x3B0C2C (6); the gp-0x7440 element and BNE at 0x3B0C1C to "
               "0x3B0C3C (4), two NOPs; 0x3B0C2C the JAL of 0x3B01B0 (2); BLEZL at 0x3B0C34 back to 0x3B0BF0 "
               "with g + 1 in its slot (2); a0, a1 and the JAL of 0x3B00A8 at 0x3B0C44 with a2 = g ^ 1 (4); "
               "0x3B0C4C B 0x3B0C90 with s0 = 1 in its slot (2)"},
    {0x3B0C54, "bits 0xA000 and BEQ at 0x3B0C58 to 0x3B0C90 with the shift in its slot, b, a0 (5), the JAL of "
               "0x3B0078 at 0x3B0C68 (2); BEQ b at 0x3B0C70 to 0x3B0C80 with a0 = 3 in its slot (2), the JAL "
               "of 0x374CD8 at 0x3B0C78 (2); a0, a1 and the JAL of 0x3B00A8 at 0x3B0C88 (4); 0x3B0C90 bits "
               "0x8FC and BEQ at 0x3B0C94 to 0x3B0CD0 (3); 0x3B0C9C the JAL of 0x3B03F8 at 0x3B0CA0 (3, k in "
               "a0 and a1); sp+4 = 1 and the JAL of 0x3B0078 at 0x3B0CB4 (5); the gp-0x7440 element and BEQ "
               "at 0x3B0CC8 back to 0x3B0974 with a0 = g in its slot (5)"},
    {0x3B0CD0, "k + 1, SLTI, BNE at 0x3B0CD8 back to 0x3B09E0 (4); 0x3B0CE0 sp+0 and BEQ at 0x3B0CE4 to "
               "0x3B0D0C (3), the JALs of 0x374CD8 at 0x3B0CF0 and 0x3B0CFC (65, 66; 3 and 3), B 0x3B0D20 at "
               "0x3B0D04 (2); 0x3B0D0C sp+4 and BEQ at 0x3B0D10 with a0 = 5 in its slot (3), the JAL at "
               "0x3B0D18 (2); 0x3B0D20 the epilogue (12)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kJoinTwinMarks[] = {
    {0x3B0738, 0x3B073C, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3B0AF8, 0x3B0AFC, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3B0BD4, 0x3B0BD8, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3B0BF0, 0x3B0BF4, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3B07B8, 0x3B07BC, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 4"},
    {0x3B09CC, 0x3B09D0, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 4"},
    {0x3B0A98, 0x3B0A9C, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 4"},
    {0x3B0CD4, 0x3B0CD8, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 4"},
    {0x3B08A4, 0x3B08A8, kit::TwinKind::compare, "never negative: v1 an unsigned byte just before"},
    {0x3B0B38, 0x3B0B3C, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3B0C18, 0x3B0C1C, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3B0B14, 0x3B0B1C, kit::TwinKind::load, "both halfwords are only ORed together and the OR tested for zero; v0 and v1 are written again on every path after"},
    {0x3B0B8C, 0x3B0B90, kit::TwinKind::load, "the value is only tested for zero (kept or cleared by MOVN); v1 is written again on both paths after"},
    {0x3B0B4C, 0x3B0B50, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3B0B68, 0x3B0B6C, kit::TwinKind::branch, "rule 2 is entered only when one of the two elements it scans is not 0 (the OR at 0x3B0B1C), so the scan stops on it before s1 reaches 2"},
};
}  // namespace tu_003b0000_join_layout
