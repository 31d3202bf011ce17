#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: the timeline's small routines and lookups, the replay of
// the timeline up to now with its dispatch by kind, the tick, the stage
// step, the event bits and the +0x37 flag (0x3BFA40-0x3BFDC7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_TIMELINE(X) \
  X(0x3BFA40, 0x3BFA48)               \
  X(0x3BFA48, 0x3BFA58)               \
  X(0x3BFA58, 0x3BFA68)               \
  X(0x3BFA68, 0x3BFA78)               \
  X(0x3BFA78, 0x3BFAA8)               \
  X(0x3BFAA8, 0x3BFB18)               \
  X(0x3BFB18, 0x3BFB80)               \
  X(0x3BFB80, 0x3BFBA0)               \
  X(0x3BFBA0, 0x3BFBB0)               \
  X(0x3BFBB0, 0x3BFCC0)               \
  X(0x3BFCC0, 0x3BFCF8)               \
  X(0x3BFCF8, 0x3BFD68)               \
  X(0x3BFD68, 0x3BFD98)               \
  X(0x3BFD98, 0x3BFDC8)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kTimelinePlacedLayout[] = {
    {0x3BFA40, "v0 = 0: the JR at 0x3BFA40 with the clear in its slot (2); 0x3BFA44 is the slot"},
    {0x3BFA48, "LUI v1, the constant and the JR at 0x3BFA50 with the SH in its slot (4)"},
    {0x3BFA58, "LHU, LUI v0 and the JR at 0x3BFA60 with the SH in its slot (4)"},
    {0x3BFA68, "LUI v1 and the JR at 0x3BFA6C with the LW of now in its slot (3); 0x3BFA74 unused"},
    {0x3BFA78, "the frame and the BNE at 0x3BFA7C with the SD of ra in its slot (3); the JAL at 0x3BFA84 with "
               "a word of no work in its slot (2); the base, two SB, the LD of ra and the JR at 0x3BFAA0 with "
               "the frame's release in its slot (7)"},
    {0x3BFAA8, "the frame and the JAL at 0x3BFAB4 with s0 = -1 in its slot (5); now, the constants and the "
               "branch at 0x3BFACC into the test with the table's low half in its slot (6); 0x3BFAD4 unused; "
               "the head 0x3BFAD8 a BEQL on kind 1 with the value's LW in its slot (2) and the step of the "
               "pointer (1); the test at 0x3BFAE4: LHU and the BEQ on 0xFFFF with the SLTU in its slot (3), "
               "the backward BEQ at 0x3BFAF0 with the kind's LHU in its slot (2); past now the branch at "
               "0x3BFAF8 over the -1 (2); s0 = -1 at 0x3BFB00 (1); the return block from 0x3BFB04 (5). So a "
               "record passed costs 8, the end by a later record 5 + 2 + 5 (stated 5 + 5: the -1 for the end "
               "marker needs the jump over it), the end marker 3 + 1 + 5 (stated 5 + 5: it leaves at the test's "
               "first branch). No other order keeps the entries: the head, the step and the test fill "
               "0x3BFAD8-0x3BFAF7 in turn, a return falling from the test leaves 3 words, too few for a second "
               "return, and the return is no entry for a way back to it"},
    {0x3BFB18, "the frame and the JAL at 0x3BFB24 with s0 = -1 in its slot (5); now and the constants into the "
               "head (5); the head 0x3BFB40: LHU and the BEQ on 0xFFFF to the return block with the SLTU in "
               "its slot (3), the backward BEQL at 0x3BFB4C with the pointer's step in its slot (2); the "
               "kind's LHU and a BEQL on kind 1 with the value's LW in its slot (3); the return block from "
               "0x3BFB60 (5); 0x3BFB74-0x3BFB7C unused. s0 is still -1 when the end marker is met, so "
               "that path goes straight to the return (3 + 5, stated 5 + 5: it leaves at the head's first branch, "
               "and the kind's block falls into the return, which is no entry for a way back from 0x3BFB74)"},
    {0x3BFB80, "LUI, the base, the LBU and the BNE at 0x3BFB8C with v0 = 1 in its slot (5); the SB (1); the JR "
               "at 0x3BFB98 (2)"},
    {0x3BFBA0, "LUI v1, v0 = 1 and the JR at 0x3BFBA8 with the SB in its slot (4); only v0 is named, the "
               "store's base is placed in v1 as 0x3BFA48 and 0x3BFA68 leave it"},
    {0x3BFBB0, "the frame and the JAL at 0x3BFBC0 (6); s1 = now and the JAL at 0x3BFBCC with a0 = 0 in its "
               "slot (3); the two addresses and the JAL at 0x3BFBE0 (5); the base, s0, 0xFFFF and the branch "
               "at 0x3BFBF4 to the test with the first time's LHU in its slot (5); 0x3BFBFC unused; the kind "
               "check from 0x3BFC00 (3) and the table load to the JR at 0x3BFC1C (6); each case a JAL with "
               "its slot (2); after 0x3BFC2C, 0x3BFC3C and 0x3BFC4C a branch to 0x3BFC90 with the step of s0 "
               "in its slot (2), after 0x3BFC5C, 0x3BFC6C and 0x3BFC7C a branch to 0x3BFC94 with the time's "
               "LHU in its slot (2); 0x3BFC8C the step of s0 (1), 0x3BFC90 the time's LHU (1), 0x3BFC94 the "
               "0xFFFF again, since the kind took v1 (1); the test: BEQ on 0xFFFF with the SLTU in its slot "
               "(2), the backward BEQ at 0x3BFCA0 with the kind's LHU in its slot (2); the restores and the J "
               "at 0x3BFCB4 with the frame's release in its slot (5); 0x3BFCBC unused"},
    {0x3BFCC0, "the frame, the base, now + 1 and the JAL at 0x3BFCDC with the store in its slot (9); the SH, "
               "the restores and the J at 0x3BFCF0 with the frame's release in its slot (5)"},
    {0x3BFCF8, "the base, LBU, ADDIU, ANDI, SLTIU and the BEQ at 0x3BFD10 with the SB in its slot (8); the J at "
               "0x3BFD18 (2); v0 = 3 and the JR at 0x3BFD24 with the SB in its slot (3); 0x3BFD2C-0x3BFD64 "
               "unused"},
    {0x3BFD68, "the base, the bit, the LD, the OR and the BNE at 0x3BFD80 (8); the JR at 0x3BFD88 (2); the J "
               "at 0x3BFD90 with the SD in its slot (2)"},
    {0x3BFD98, "the base, LBU, ADDIU, ANDI, SLTIU and the BNE at 0x3BFDB0 with the SB in its slot (8); v0 = 1 "
               "and the SB (2); the JR at 0x3BFDC0 (2)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kTimelineTwinMarks[] = {
    {0x3BFB54, 0x3BFB58, kit::TwinKind::load, "the value is only compared for equality with 1"},
    {0x3BFC00, 0x3BFC04, kit::TwinKind::compare, "v1 is the record's kind, a halfword loaded zero-extended in the BEQ's slot just before"},
    {0x3BFD0C, 0x3BFD10, kit::TwinKind::compare, "v0 is masked with 0xFC just before: never negative and never 1"},
    {0x3BFDAC, 0x3BFDB0, kit::TwinKind::compare, "v0 is masked with 0xFE just before: never negative and never 1"},
};
