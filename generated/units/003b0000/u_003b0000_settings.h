#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B0000: the settings record at 0x439C60 and the request flags
// (0x3B1468-0x3B191F): the record's readers, its apply routine, the byte
// pokes of the item records, the label with its two quads, and the three
// request flags with the leave test every menu screen ends in.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B0000_SETTINGS(X) \
  X(0x3B1468, 0x3B1478)               \
  X(0x3B1478, 0x3B1488)               \
  X(0x3B1488, 0x3B15D0)               \
  X(0x3B15D0, 0x3B15F8)               \
  X(0x3B15F8, 0x3B1820)               \
  X(0x3B1820, 0x3B1860)               \
  X(0x3B1860, 0x3B1890)               \
  X(0x3B1890, 0x3B18E0)               \
  X(0x3B18E0, 0x3B18F8)               \
  X(0x3B18F8, 0x3B1920)

namespace tu_003b0000_settings_layout {
// Reconstructed, not read: the entries, frames, steps, the charge of 0x3B1468
// and the register results are stated; the words between them are placed,
// and every other charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSettingsPlacedLayout[] = {
    {0x3B1468, "reconstructed: the record's readers, the apply routine, the label and its quads, the byte "
               "pokes and the request flags"},
    {0x3B1468, "LUI v1, JR ra / LBU (3); 0x3B1478 ADDIU a0, J 0x399390 with a1 in its slot (3); 0x3B15D0 "
               "LUI/ADDIU/ADDU v1, JR ra / LBU (5); filler between them"},
    {0x3B1488, "frame 0x40 (s0-s2, ra at 0 .. 0x30): the record in s1, each byte LBU, SLL/SRA 24, SH (4; bit 0 "
               "by ANDI, 3), the constants 3 and 1 kept in a0/a1 and the byte +41 stored twice, i = 0: 52 to the "
               "loop head; the head is the JAL of 0x358180 (2); i + 1, SLTI, BNE / NOP (4); the bytes +46, +47 "
               "and the two sums (13) with the JAL of 0x399328 (2); the JAL of 0x39A208 with the LHU in its "
               "slot (2); from 0x3B15B4 the restore and J 0x3BFBB0 (6); 0x3B15CC filler"},
    {0x3B15F8, "frame 0x90 (s0-s2, ra at 0x50 .. 0x80): 17 with the JAL of 0x3C6C60; t6, the pointers and the "
               "colour bytes (10); the copy loop LD x 4, ADDIU, SD x 4, BNE with the destination step in its "
               "slot (11), the last doubleword (2); the patches (24); 0x3B16F8-0x3B16FC two NOPs before the "
               "return point 0x3B1700, which no described call makes and which resumes the patches; from "
               "0x3B1700 the rest, a0 and a1 (9) with the JAL of 0x3BB680 (2); the second copy's pointers and "
               "two colour bytes (7); its loop (11) and last doubleword (2); its patches, the third colour byte "
               "and the 0x6C00 pair (28) and a NOP at 0x3B17EC, a0 and a1 (3) with the JAL (2); from 0x3B1804 "
               "the epilogue (6); 0x3B181C filler"},
    {0x3B1820, "the list, i and 14 (4); each item LW, BEQ with i + 1 in its slot (3), LBU/SB (2) when set, BNE "
               "with the step in its slot (2); B 0x3B1488 / NOP (2); 0x3B1854-0x3B185C filler"},
    {0x3B1860, "i, 3 (2); the loop ADDU, ADDIU, BNE with the SB in its slot (4); JR ra / NOP (2); "
               "0x3B1880-0x3B188C filler"},
    {0x3B1890, "frame 0x10: ra, i, 3 and a1 = 0 with a NOP (6); the head ADDU, LB, BNE with the halfword's "
               "address in its slot (4); i + 1, BNE / NOP (3); B 0x3B18D4 / NOP (2); 0x3B18CC the JAL of "
               "0x374CD8 with the LHU in its slot (2); 0x3B18D4 the epilogue (3)"},
    {0x3B18E0, "ADDIU v0, ADDU, ADDIU v1, JR ra / SB (5); 0x3B18F4 filler"},
    {0x3B18F8, "ORI, AND, BEQ with v0 = 1 in its slot (4); a0 = 1 and J 0x3B18E0 with the SH in its slot (3); "
               "0x3B1914 JR ra / NOP (2); 0x3B191C filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSettingsTwinMarks[] = {
    {0x3B16B0, 0x3B16B4, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B16BC, 0x3B16C0, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B16D4, 0x3B16D8, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B1794, 0x3B1798, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B17A0, 0x3B17A4, kit::TwinKind::load, "the halfword plus an offset is stored back by SH: only its low 16 bits count, and v0 is set again before any other use"},
    {0x3B1564, 0x3B1568, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
};
}  // namespace tu_003b0000_settings_layout
