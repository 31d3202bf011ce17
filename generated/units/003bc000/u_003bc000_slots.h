#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: the slot scan that assigns the first pressing slot to a
// side, the list of the menu entries available now and the position of the
// kind-11 entry in it (0x3BCFB8-0x3BD2DF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003BC000_SLOTS(X) \
  X(0x3BCFB8, 0x3BD130)            \
  X(0x3BD130, 0x3BD240)            \
  X(0x3BD240, 0x3BD2E0)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSlotsPlacedLayout[] = {
    {0x3BCFB8, "reconstructed: the instruction words of the slot scan, the entry list and the kind-11 position, "
               "laid out from their steps and charges"},
    {0x3BCFB8, "slot scan: the frame and s0 = 0 to the JAL at 0x3BCFD8 with a0 = 0 in its slot (10); the JAL at "
               "0x3BCFE0 with a0 = 1 (2); a0 = 0 and a word with no work of its own into the head 0x3BCFF0 (2); "
               "a1 = s0, s0 + 1 to the JAL at 0x3BCFF8 with a2 = 0 (4); SLTI and the BNE back at 0x3BD004 with "
               "a0 = 0 in its slot (3); a1, s1, s0, s4, s3, v0 and two words with no work of their own into the "
               "head 0x3BD030 (9); ADDU, LW, ANDI, the BEQL at 0x3BD03C with s1 + 1 in its slot (5) and the JAL "
               "at 0x3BD044 (2); the BNE at 0x3BD04C with s0 = 0 in its slot (2), the B at 0x3BD054 to "
               "0x3BD064 with s2 in its slot (2), 0x3BD05C unused; the head 0x3BD060: s0 + 1, SLTI from "
               "0x3BD064, the BEQ at 0x3BD068 to 0x3BD080 with XOR in its slot (4), the JAL at 0x3BD070 with "
               "a0 = s0 (2); the BLTZ back at 0x3BD078 with XOR in its slot (2); the B at 0x3BD080 to 0x3BD0AC "
               "with SLTU in its slot (2); the JAL at 0x3BD088 with s2 in its slot (2); the BNE at 0x3BD090 "
               "with s1 AND 1 in its slot (2), the B at 0x3BD098 to 0x3BD0AC (2), at 0x3BD0A0 ANDI and the B at "
               "0x3BD0A4 with the shift in its slot (3); a0, a1 to the JAL at 0x3BD0B4 with a2 (4); the calls "
               "at 0x3BD0C4 (4), 0x3BD0D0 (3), 0x3BD0DC (3); SLL, ADDU, SLLV and the B at 0x3BD0F0 to 0x3BD104 "
               "with the SH in its slot (5); at 0x3BD0F8 SLTI and the BNE back at 0x3BD0FC with v0 = 4 s1 in "
               "its slot (3); the return block 0x3BD104-0x3BD12B (10); 0x3BD12C unused"},
    {0x3BD130, "entry list: the frame, the constants, the pointers, the count's clear and v0 = 0 (8 times the "
               "index, made ready for each pass) and a word with no work of its own into the head 0x3BD188 "
               "(22); ADDU, LBU of the flag, the BEQ at 0x3BD190 to 0x3BD1E0 with a0 = 1 in its slot (4); LBU "
               "of the kind, the BNE at 0x3BD19C to 0x3BD1B4 (3), the JAL at 0x3BD1A4 (2); at 0x3BD1AC the B to "
               "0x3BD1E0 with a0 = v0 in its slot (2); at 0x3BD1B4 the BNE to 0x3BD1CC (2), the JAL at 0x3BD1BC "
               "(2); at 0x3BD1C4 the B to 0x3BD1E0 with a0 = v0 (2); at 0x3BD1CC the BNE to 0x3BD1E0 with a0 = "
               "0 in its slot (2), the JAL at 0x3BD1D4 (2); at 0x3BD1DC a0 = v0 (1); at 0x3BD1E0 the BEQ on a0 "
               "to 0x3BD204 with s0 + 1 in its slot (2); the store of the index (s0 - 1), the pointers and the "
               "count (7); SLTIU and the BNE back at 0x3BD208 with v0 = 8 s0 in its slot (3); the return block "
               "0x3BD210-0x3BD23B (11); 0x3BD23C unused"},
    {0x3BD240, "kind-11 position: the frame to the JAL at 0x3BD24C with a1 = sp + 0x20 in its slot (5); LH of "
               "the count, a word with no work of its own, the BLEZ at 0x3BD25C to 0x3BD2D4 with a2 = 0 in its "
               "slot (4); a3, list[0], its kind, v1 = 11, a word with no work of its own and the BNE at "
               "0x3BD280 to 0x3BD298 with an empty slot (9); the SB of 0 and the B at 0x3BD28C to 0x3BD2D8 "
               "with the reload of ra in its slot (3); 0x3BD294 unused; the head 0x3BD298: a2 + 1, SLT, a word "
               "with no work of its own and the BEQ at 0x3BD2A4 to 0x3BD2D4 with an empty slot (5); the "
               "element's address, the element, its kind, a word with no work of its own and the BNE back at "
               "0x3BD2C8 with an empty slot (9); the SB of a2 (1); at 0x3BD2D4 the reload of ra (1) into the "
               "JR at 0x3BD2D8 with the frame's release in its slot (2)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSlotsTwinMarks[] = {
    {0x3BD000, 0x3BD004, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    {0x3BD0F8, 0x3BD0FC, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 4"},
    {0x3BD204, 0x3BD208, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 12"},
    {0x3BD0A8, 0x3BD0AC, kit::TwinKind::shift, "never negative: v0 masked with 2 just before"},
    {0x3BD064, 0x3BD068, kit::TwinKind::compare, "the slot counter s0 counts up by one from 0 to 4"},
    {0x3BD084, 0x3BD088, kit::TwinKind::compare, "v1 is s0 XOR s1 of the slot counters, 0 to 4 and 0 to 3"},
    {0x3BD108, 0x3BD10C, kit::TwinKind::shift, "v0 is a0 << 16 with a0 0, 1 or 2 (0, or 1 shifted by a side of 0 or 1)"},
    {0x3BD1F8, 0x3BD1FC, kit::TwinKind::load, "the count gets 1 added and is stored back at its own width"},
    {0x3BD274, 0x3BD278, kit::TwinKind::load, "the kind is only compared for equality with 11"},
    {0x3BD29C, 0x3BD2A0, kit::TwinKind::compare, "a2 counts up by one from 0; a1 is the count 0x3BD130 stored at sp+0x20 at the head: 0 to 12, one per pass of its twelve"},
};
