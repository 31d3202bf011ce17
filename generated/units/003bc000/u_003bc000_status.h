/*
 * Gives the address bounds of four routines as X-macro lists, then two constant tables keyed by
 * address that explain them. Nothing here runs: a list yields text only when it is handed a macro
 * taking a start and an end, and both tables are marked as possibly unused. Each layout entry
 * opens with the start of a listed routine, so a changed start has to be changed in both places.
 * The twin marks pair two addresses one word apart with the value range that makes the twins
 * agree, so a mark holds only while the load, mask or counter it cites stays as described.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: the end of 0x3BBFD0 begun in unit 0x3B8000, each side's
// status texts, its status code and the per-frame pass over both sides
// (0x3BC000-0x3BC507, 0x3BC540-0x3BC5FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_STATUS_LOW(X) \
  X(0x3BC000, 0x3BC048)                 \
  X(0x3BC048, 0x3BC370)                 \
  X(0x3BC370, 0x3BC508)
// Kept apart from the low list because the two do not meet: that one ends at 0x3BC508 and this one
// starts at 0x3BC540, so the 0x38 bytes (14 words) between belong to neither, and a list in
// address order can place other entries there. The twin mark at 0x3BC528 falls in that gap, so not
// every mark can be matched to a routine through these two lists. The end is exclusive: 0x3BC600 -
// 0x3BC540 = 0xC0 bytes, 48 words, the last at 0x3BC5FC. Counts in brackets in the layout are
// words: the 12 that open this routine take 0x30 bytes and lead to 0x3BC570.
#define ROUTINES_003BC000_STATUS_HIGH(X) X(0x3BC540, 0x3BC600)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kStatusPlacedLayout[] = {
    {0x3BC000, "the halfword, a1 by MOVN and v1 = 4 to the BNE at 0x3BC018 with LD s0 in its slot (8); the "
               "zero path: BNE a1, s1 at 0x3BC020 with v0 = 1 in its slot (2), BNE a1, s2 at 0x3BC028 with LD ra "
               "in its slot (2); 0x3BC030 v0 = 0 (the non-zero halfword's target), 0x3BC034 LD ra (a1 differs "
               "from s1), 0x3BC038 LD s2 (a1 differs from s2), LD s1, the JR ra at 0x3BC040 with the frame's "
               "release in its slot"},
    {0x3BC048, "frame, arguments, MULT and a NOP word, the two tables' offset and the byte to the BNE at 0x3BC0A8 "
               "(26); byte 9: "
               "the arguments to the JAL 0x3C6C60 at 0x3BC0C4 (7); 0x3BC0CC SLTIU and the BEQ with v0 = 0x520000 "
               "in its slot (3); the table's LW, a NOP for the load, the JR at 0x3BC0E8 (6); each case's "
               "nonzero answer branches to 0x3BC348 with the frame's LD ra in its slot; 0x3BC114's s4 test at "
               "0x3BC11C (2) and the JAL at 0x3BC124 (2); 0x3BC12C BEQ to 0x3BC344 (2); the tail call to "
               "0x3BC828 0x3BC134-0x3BC170 (16); each text case with its frame's release to the J in its last "
               "word but one; 0x3BC230 forms 0x440658 + 4 s0 by LUI, ADDIU, ADDU; 0x3BC344 the return (10); "
               "0x3BC36C unused"},
    {0x3BC370, "head to the BNE of b = 1 at 0x3BC38C with SLL a2 = 2 a1 in its slot (9); b = 1: p+0x1C to the "
               "BNE at 0x3BC398 with LUI a0 0x44 in its slot (3); the halfword to the BNE at 0x3BC3A8 (4); "
               "h = 0: s0 = 2, B 0x3BC400 with the mode byte's load in its slot (3); b other than 1: 0x3BC3BC "
               "BEQ of b = 0 with s0 = 0 in its slot (2), 0x3BC3C4 SLTIU and B to 0x3BC478 with LUI a0 in its "
               "slot (3); 0x3BC3D0 two NOPs and the JAL 0x35A578 at 0x3BC3D8 (4); 0x3BC3E0 BNE with p+0 in its "
               "slot (2), the byte 8 test (6) into the codes 8 and 6 by MOVZ 0x3BC400-0x3BC418 (7, B to "
               "0x3BC4EC); 0x3BC41C p+0x10 to the BNE with s0 = 2 in its slot (3); 0x3BC428 the halfword "
               "gp-0x743C and p+0x11 to the BEQ with p+0's load in its slot (4); 0x3BC438 BNEL with s0 = 0 in "
               "its slot (2); 0x3BC440 the absolute byte and its BNE against s0 = 2 (3); the JALs at 0x3BC44C "
               "and 0x3BC464; 0x3BC454 (2) and 0x3BC45C's B to 0x3BC4C4 (2); 0x3BC46C s0 = 3 and B to "
               "0x3BC4C4 (3); b = 2 0x3BC478-0x3BC4C0; the other side's end 0x3BC4C4 MOVN s0 = 0 by v0 (the "
               "halfword zero's target), 0x3BC4C8 (the BNEL's target) to 7 by B from 0x3BC4D4 or 5 by MOVZ "
               "in the slot of 0x3BC4E0's B, both to 0x3BC4EC; the return 0x3BC4E8 LD ra, 0x3BC4EC v0 = s0, "
               "0x3BC4F0 LD ra, s1, s0, JR ra; 0x3BC504 unused. Step 1.2 without a call: 31 or 32 (the "
               "halfword gp-0x743C zero) and 32 or 33 (p+0x11 nonzero), mode byte 4 or not; the call of "
               "0x35A1E8 finds s0 = 2, which every path after it sets again before it is read"},
    {0x3BC540, "frame, s2, s3, s1 = 0 and the first pass's mode byte (12, a NOP word); 0x3BC570 SLTIU and BEQ "
               "to 0x3BC5B4 with s0 = 0 in its slot (3); the table's LW and the JR at 0x3BC58C (6); the cases "
               "0x3BC594 (3), 0x3BC5A0 and 0x3BC5A8 B to 0x3BC5B4 with s0 set in the slot (2 each), 0x3BC5B0 "
               "(1); the JALs at 0x3BC5B4 and 0x3BC5C8; 0x3BC5D0 the count and the BNE back with the next "
               "pass's mode byte in its slot (4); the return (7)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kStatusTwinMarks[] = {
    {0x3BC5D4, 0x3BC5D8, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3BC41C, 0x3BC420, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3BC394, 0x3BC398, kit::TwinKind::load, "compared only with the side, 0 or 1; every path rewrites v0 after"},
    {0x3BC3C4, 0x3BC3C8, kit::TwinKind::compare, "v1 is a byte loaded zero-extended"},
    {0x3BC528, 0x3BC52C, kit::TwinKind::compare, "v0 is a byte loaded zero-extended, XOR 2, just before: 0 to 0xFF"},
    {0x3BC570, 0x3BC574, kit::TwinKind::compare, "v1 is the mode byte loaded zero-extended on both ways in (0x3BC56C and the BNE's slot)"},
};
