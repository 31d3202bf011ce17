#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C0000: the panel records' slot flags (the body of 0x3BFFB0), the
// ratio conversion and the three-piece bar (0x3C0000-0x3C020F).

// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_FLAGS(X) \
  X(0x3C0000, 0x3C0098)            \
  X(0x3C0098, 0x3C0108)            \
  X(0x3C0108, 0x3C0210)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kFlagsPlacedLayout[] = {
    {0x3C0000, "SRA s1 = s2 >> 1 at 0x3C0000 and a word with no stated work at 0x3C0004 (2; 1 from the entry "
               "0x3C0004, which keeps s1 as it finds it); the loop head 0x3C0008: ANDI s0, MULT v0 = s1 * s7, "
               "ADDU v1 (3); 0x3C0014 LB +0x402 and the BNE to step 4 at 0x3C0044 with a0 = s1 in its slot (3); "
               "the JAL 0x3ADDD8 at 0x3C0020 with an empty slot (2); 0x3C0028 MULT a0, the BEQ s0 = v0 to "
               "0x3C0044 with the MULT1 in its slot (3); the slot that differs: two ADDU at 0x3C0034 (2), then "
               "the J at the entry 0x3C003C to 0x3C0058 with the SW 0 in its slot (2); step 4 at 0x3C0044: MULT, "
               "MULT1, two ADDU, SW 1 (5); 0x3C0058 ADDIU s2, SLTI, the BNE back to 0x3C0008 with s1 = s2 >> 1 "
               "in its slot (4); the ten LD, the JR at 0x3C0090 with the frame's release in its slot (12). A "
               "pass 15, 19 or 20"},
    {0x3C0098, "frame, LUI/ADDIU v0 = 0x879640 and v1 = 0x881640, SD ra, LWC1 f1 (side 0) and f0 (side 1), "
               "C.LT.S f1 < f0 and the BC1TL at 0x3C00BC to 0x3C00C4 with MOV.S f1 = f0 in its slot, LUI at and "
               "MTC1 f0 = 1000.0, ADD.S, LUI/ADDIU v0 = 0x433440, LWC1 f12 and f0, DIV.S, three words with no "
               "stated work (0x3C00E4-0x3C00EC), the JAL 0x40EBA0 at 0x3C00F0 with the ADD.S into f12 in its "
               "slot (24; the same either way of the compare); LD ra, the JR at 0x3C00FC with the frame's "
               "release in its slot (3); 0x3C0104 unused"},
    {0x3C0108, "frame (1); 0x3C010C ORI/DSLL/ORI v0 = 0x80808080 with the upper word clear, the six SD, the five "
               "moves, SD v0 at gp-0x69B8, a0 = 1, the JAL 0x3CD918 at 0x3C014C with a1 = 1 in its slot (18); "
               "0x3C0154 a0 = 1, the JAL 0x3CD868 with a1 = 0 in its slot (3); 0x3C0160 the BNE s0 to the "
               "epilogue 0x3C01EC with v0 = s1 in its slot (2), then the table address, s1 = x - 24, s0, the "
               "call's arguments and the JAL 0x3CE318 at 0x3C0194 with t2 = 21 in its slot (13: 15 with the "
               "test); 0x3C019C the middle piece with the JAL at 0x3C01BC and s1 -= 8 in its slot (10); "
               "0x3C01C4 the left cap with the JAL at 0x3C01E0 and s1 += 8 in its slot (9); 0x3C01E8 v0 = s1 "
               "(1), the epilogue at 0x3C01EC: six LD and the JR at 0x3C0204 with the frame's release in its "
               "slot (8); 0x3C020C unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kFlagsTwinMarks[] = {
    {0x3C0000, 0x3C0068, kit::TwinKind::shift, "entered from 0x3BFFB0 with s2 = 0, s7 = 0xB8A0, s4 = 0x30, s3 = 0x60: s2 runs 0 to 4, s1 = s2 >> 1 and s0 = s2 & 1"},
    {0x3C0000, 0x3C0068, kit::TwinKind::muldiv, "entered from 0x3BFFB0 with s2 = 0, s7 = 0xB8A0, s4 = 0x30, s3 = 0x60: s2 runs 0 to 4, s1 = s2 >> 1 and s0 = s2 & 1"},
    {0x3C0000, 0x3C0068, kit::TwinKind::compare, "entered from 0x3BFFB0 with s2 = 0, s7 = 0xB8A0, s4 = 0x30, s3 = 0x60: s2 runs 0 to 4, s1 = s2 >> 1 and s0 = s2 & 1"},
};
