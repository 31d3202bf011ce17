#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B8000: the step sequences that feed the slot records, two blocks of
// eight channels at 0x1FAB148 driven by the slot code table, and the tick
// that runs them (0x3BAB38-0x3BAEEF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B8000_SEQUENCES(X) \
  X(0x3BAB38, 0x3BAB58)                \
  X(0x3BAB58, 0x3BAC08)                \
  X(0x3BAC08, 0x3BAC38)                \
  X(0x3BAC38, 0x3BAC88)                \
  X(0x3BAC88, 0x3BAD98)                \
  X(0x3BAD98, 0x3BAE40)                \
  X(0x3BAE40, 0x3BAEF0)

namespace tu_003b8000_sequences_layout {
// The entries and the block charges are stated; the order of the words
// inside a block, the delay slots and the spare words are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSequencesPlacedLayout[] = {
    {0x3BAB38, "LHU, ANDI, BEQ at 0x3BAB40 with a NOP in its slot (4); SW, SH 0x3BAB48 (2); JR ra at 0x3BAB50 "
               "(2)"},
    {0x3BAB58, "BEQ t1 at 0x3BAB60 with the SB of 0 in its slot (4); the fields to the BEQ a0 at 0x3BAB78 with the "
               "command's ANDI in its slot (6); group 1: SRL, ORI, B at 0x3BAB88 with the SB in its slot (4); "
               "group 0: 0x3BAB90-0x3BABBF with the choice by MOVZ (12); the count to the BNE at 0x3BABD8 with "
               "the SH in its slot (8); the step's end to the BNE at 0x3BABE4 with SH 0 in its slot (3); the next "
               "step, JR ra at 0x3BABF0 with the SW in its slot (3); SW 0 at 0x3BABF8 (1); one JR ra at 0x3BABFC "
               "for the returns of 2 (2); 0x3BAC04 unused"},
    {0x3BAC08, "the two clears (2); LBU and a BNEL at 0x3BAC14 with the output's LBU in its slot (3); the count to "
               "the BNE at 0x3BAC24 with a0 += 8 in its slot (4); JR ra at 0x3BAC2C with v0 = a1 in its slot (2); "
               "0x3BAC34 unused"},
    {0x3BAC38, "the two clears (2); the group's start 0x3BAC40 (4, one spare word); the channel to the BNE at "
               "0x3BAC68 with v1 += 8 in its slot (8); the group's end to the BNE at 0x3BAC78 with the SLL in its "
               "slot (4); JR ra at 0x3BAC80 (2)"},
    {0x3BAC88, "the frame and the constants 0x3BAC88-0x3BACCF (18); LH, a NOP, the SLL, BEQ at 0x3BACDC with a NOP "
               "in its slot (5); JALs at 0x3BACF0 (5) and 0x3BAD04 (5); the SH of 0 at 0x3BAD0C (1); the count to "
               "the BNE at 0x3BAD18 with s2 += 2 in its slot (4) and the two clears of the leaving pass (2); JALs "
               "0x3BAB58 at 0x3BAD30 (4) and 0x3BAD40 (4); BNE at 0x3BAD4C with s0 = 8 s3 in its slot (3); JAL "
               "0x3BAC08 at 0x3BAD54 (2); SH and JAL 0x3BAC08 at 0x3BAD60 (3); the end to the JR ra at 0x3BAD90 "
               "(12)"},
    {0x3BAD98, "JAL 0x3B0078 at 0x3BADB0 with a0 = 1 in its slot (8); JAL 0x3AFFB8 at 0x3BADD4, the product by "
               "MULT with a destination (9); flag B's address, the match and BEQ at 0x3BADF8 with a2 = 0 in its "
               "slot (9); BEQ at 0x3BAE00 with v1 = 0x44 in its slot (2); the block's halfwords 0x3BAE08 (6); the "
               "J 0x3BA888 at 0x3BAE30 (6); 0x3BAE38 and 0x3BAE3C unused"},
    {0x3BAE40, "the saves and BEQ at 0x3BAE58 with the SD of ra in its slot (8); JAL 0x3B79E0 at 0x3BAE60 (2); BNE "
               "at 0x3BAE68 with LD ra in its slot (2); LBU, BNE at 0x3BAE74 with the LUI s1 in its slot (3); JAL "
               "0x3BAC38 at 0x3BAE80 (3) and at 0x3BAE88 (2); the SB of 1 at 0x3BAE90 (2); both paths meet at "
               "0x3BAE98 with s1's ADDIU, to the JAL 0x3BAC88 at 0x3BAEAC (7); JAL 0x3BAC88 at 0x3BAEB8 (3); the "
               "loop's JAL at 0x3BAEC0 (2) and BNE at 0x3BAED0 (4); LD ra 0x3BAED8 (1); the end to the JR ra at "
               "0x3BAEE8 (5)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSequencesTwinMarks[] = {
    {0x3BAC20, 0x3BAC24, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 4"},
    {0x3BAC5C, 0x3BAC60, kit::TwinKind::compare, "the counter a1 counts up by one from 0 to 4"},
    {0x3BAD14, 0x3BAD18, kit::TwinKind::compare, "the counter s3 counts up by one from 0 to 4"},
    {0x3BAD48, 0x3BAD4C, kit::TwinKind::compare, "the counter s3 counts up by one from 0 to 4"},
    {0x3BAB74, 0x3BAB78, kit::TwinKind::shift, "never negative: v1 masked with 0xF00 just before"},
    {0x3BAB80, 0x3BAB84, kit::TwinKind::shift, "never negative: v1 masked with 0xF00 just before"},
    {0x3BAECC, 0x3BAED0, kit::TwinKind::compare, "the counter s2 counts up by one from 1 to 4"},
    {0x3BABD4, 0x3BABD8, kit::TwinKind::compare, "never negative: v1 masked with 0xFFFF and t2 with 0xFF just before"},
    {0x3BAC74, 0x3BAC78, kit::TwinKind::compare, "the row v1 = a2 counts up by one from 1 to 2 (v1 = 0 at the entry)"},
};
}  // namespace tu_003b8000_sequences_layout
