#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B8000: the published repeat count, the value texts from the
// game's small tables, and the routine that runs on into 0x3BC000
// (0x3BBC08-0x3BBFFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B8000_VALUES(X) \
  X(0x3BBC08, 0x3BBC40)             \
  X(0x3BBC40, 0x3BBD88)             \
  X(0x3BBD88, 0x3BBE78)             \
  X(0x3BBE78, 0x3BBF00)             \
  X(0x3BBF00, 0x3BBFD0)             \
  X(0x3BBFD0, 0x3BC000)

namespace tu_003b8000_values_layout {
// The entries and the block charges are stated; the words inside the blocks
// are placed. The two copy loops of 0x3BBC40 are charged two words more per
// pass than their loads, stores, pointer steps and branch: the placement
// holds them as NOPs, one before the BNE and one in its slot.
[[maybe_unused]] inline constexpr kit::PlacedLayout kValuesPlacedLayout[] = {
    {0x3BBC08, "LW, BEQ with the LBU in its slot (3); count non-zero: B with the SW of the value in its slot "
               "(2); zero: SW 0 (1); the clamp by SLTI a0 and MOVZ to the JR ra at 0x3BBC2C with the SW in "
               "its slot (5, a0 the scratch register); 0x3BBC34-0x3BBC3C unused"},
    {0x3BBC40, "the frame and the pointers to the BEQ at 0x3BBC68 (12, t0 the alignment's scratch register); "
               "the unaligned pass 0x3BBC70-0x3BBCC0 (21) and its exit B at 0x3BBCC4 (2 more); each pass ends with "
               "the two pointer steps, a NOP and the BNE with a NOP in its slot; "
               "0x3BBCCC-0x3BBCDC unused; the aligned pass 0x3BBCE0-0x3BBD10 (13); the last 12 bytes and the "
               "arguments to the JAL 0x3C6C60 at 0x3BBD70 (25); the return 0x3BBD78 (3); 0x3BBD84 unused"},
    {0x3BBD88, "the frame, the mode byte and the copy to the BEQ of mode 4 at 0x3BBDE4 with the SLTI in its "
               "slot (25, a2, a3, t0 and t2 the copy's registers); BNE below 5 with LD ra in its slot (2); 7: "
               "0x3BBDF4 (3) and B to the flag at 0x3BBE00 (2, a NOP in its slot); 0x3BBE08-0x3BBE0C unused; "
               "4: B with e = 8 in its slot 0x3BBE10 (2); below 5: BNE of 3 with e = 0x10 in its slot "
               "0x3BBE18 (3); the others return through the call's return block, those below 5 at 0x3BBE68 "
               "(with its LD ra: 8), those above 4 at 0x3BBE6C (7); the flag 0x3BBE24: BNE with a NOP in "
               "its slot, B with a1 = 40 in its slot (4), or 0x3BBE34 (4 more: 6); the text to the JAL "
               "0x3C6C60 at 0x3BBE60 (9); 0x3BBE68 (1 + 2); 0x3BBE74 unused"},
    {0x3BBE78, "the clamp and BLEZ to 0x3B89B8 (no check) with the LBU in its slot (6); up to 9: 0x3BBE90, the "
               "BEQ with SLTIU in its slot and B with t2 in its slot (6); 10 to 99: the same BEQ (4), then "
               "0x3BBEA8's BEQ with t2 in its slot and B with a NOP in its slot (4 more: 8); above 99: the "
               "BEQs (4 + 2) and B with t2 += 8 in its slot at 0x3BBEB8 (2 more: 8); "
               "the arguments to the J 0x3C6C60 at 0x3BBEEC (13); 0x3BBEF4-0x3BBEFC unused"},
    {0x3BBF00, "saves and the three addresses to the JAL 0x3B6388 at 0x3BBF2C (13); SLTI, BNE (3); the bit "
               "0x20 test with a NOP in its slot (4); the plain text to the JAL 0x3C6C60 at 0x3BBF84 (6) and "
               "0x3BBF8C (1); the text with the value to the JAL at 0x3BBF64 (7) and B with a0 in its slot "
               "0x3BBF6C (2); the time text to the JAL at 0x3BBFAC (9); the end 0x3BBFB4 (6); 0x3BBFCC "
               "unused"},
    {0x3BBFD0, "saves to the JAL 0x3B0458 at 0x3BBFE4 (7); JALs at 0x3BBFEC and 0x3BBFF4 with the results "
               "kept in their slots (2 and 2); v1 = gp-0x7440 at 0x3BBFFC (1), falling into 0x3BC000"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kValuesTwinMarks[] = {
    {0x3BBD40, 0x3BBD44, kit::TwinKind::muldiv, "never negative: v1 an unsigned byte and t1 the constant 12 just before"},
    {0x3BBDE8, 0x3BBDEC, kit::TwinKind::compare, "never negative: a1 the mode byte loaded unsigned at 0x3BBD94"},
    {0x3BBE90, 0x3BBE94, kit::TwinKind::compare, "t3 is 1 to 999 here: clamped to 999 by the MOVZ, and 0 or below left at 0x3BBE88"},
    {0x3BBE9C, 0x3BBEA0, kit::TwinKind::compare, "t3 is 1 to 999 here: clamped to 999 by the MOVZ, and 0 or below left at 0x3BBE88"},
    {0x3BBEC0, 0x3BBEC4, kit::TwinKind::compare, "never negative: v0 the byte loaded unsigned in the slot at 0x3BBE8C"},
};
}  // namespace tu_003b8000_values_layout
