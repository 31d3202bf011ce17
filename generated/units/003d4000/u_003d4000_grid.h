#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D4000: the field grid and the row buffers (0x3D43A8-0x3D47A7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_GRID(X) \
  X(0x3D43A8, 0x3D45A8)           \
  X(0x3D45A8, 0x3D4638)           \
  X(0x3D4638, 0x3D46F0)           \
  X(0x3D46F0, 0x3D4708)           \
  X(0x3D4708, 0x3D4718)           \
  X(0x3D4718, 0x3D4728)           \
  X(0x3D4728, 0x3D47A8)
// Row buffers: nine of 0xF00 bytes from 0x01FB6EF0 (8 = the live one), the
// slots' count words from 0x01FBF5F0. Flag A = gp-0x61C4 (replay), flag B =
// gp-0x61C0 (record), offset gp-0x61BC, count gp-0x61B8, buffer gp-0x61B0.
// Included by u_003d4000.cpp inside the unit.

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kGridPlacedLayout[] = {
    {0x3D43A8, "field grid: 41 words to the clear's call at 0x3D444C (a2 = 0x10 in its slot); BLTZ at "
               "0x3D4474 (s5 = s4 < 0 in its slot), v1 = 0x110 at 0x3D447C; BNE at 0x3D4494 to 0x3D4538 "
               "(s2 = a1 + 1 in its slot), 0x3D44A0 nop; the calls at 0x3D44D0 (a2 = s7), 0x3D44EC (a0 = s0) "
               "and 0x3D44FC (f12 = f26 in the slots); BEQ back at 0x3D4530 (the store of y in its slot), "
               "BEQL back at 0x3D4540 (v1 = 0x110 in its slot); restores 0x3D4548, JR at 0x3D458C; "
               "0x3D4594-0x3D45A4 unused"},
    {0x3D45A8, "live start: 12 words to the loop 0x3D45D8, its call at 0x3D45DC (s0 + 1 in its slot), BNE "
               "back at 0x3D45E8 (the MULT in its slot); BGEZ at 0x3D4604 (the offset's store in its slot), "
               "JR at 0x3D4630"},
    {0x3D4638, "slot start: 16 words to the loop 0x3D4678, its call at 0x3D467C (s0 + 1 in its slot), BNE "
               "back at 0x3D4688 (the MULT in its slot); BGEZ at 0x3D46B4 (the offset's store in its slot), "
               "JR at 0x3D46E0; 0x3D46E8-0x3D46EC unused"},
    {0x3D46F0, "flag setter, 5 words: JR at 0x3D46FC (the count's clear in its slot); 0x3D4704 unused"},
    {0x3D4708, "flag setter, 4 words: JR at 0x3D4710 (the store of flag B in its slot)"},
    {0x3D4718, "flag setter, 3 words: JR at 0x3D471C (the clear of flag B in its slot); 0x3D4724 unused"},
    {0x3D4728, "slot save: 8 words to the row head 0x3D4748, 0x3D4754 nop; BNE back at 0x3D4778 (the SQ in "
               "its slot), BNE back at 0x3D478C (0x3D4790 nop), JR at 0x3D47A0 "
               "(the count word's store in its slot)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kGridTwinMarks[] = {
    {0x3D45E4, 0x3D45E8, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    {0x3D4684, 0x3D4688, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 4"},
    {0x3D4774, 0x3D4778, kit::TwinKind::compare, "the counter a1 counts up by one from 0 to 2"},
    {0x3D45D4, 0x3D45D8, kit::TwinKind::muldiv, "0x30 times the counter s0, 0..4"},
    {0x3D45EC, 0x3D45F0, kit::TwinKind::muldiv, "0x30 times the counter s0, 0..4"},
    {0x3D4674, 0x3D4678, kit::TwinKind::muldiv, "0x30 times the counter s0, 0..4"},
    {0x3D468C, 0x3D4690, kit::TwinKind::muldiv, "0x30 times the counter s0, 0..4"},
    {0x3D4484, 0x3D4488, kit::TwinKind::muldiv, "0x110 times the row a1, which counts up by one from 0 to the last "
                                                "row s6, a halfword at least 0 (BLTZ at 0x3D4474)"},
    {0x3D4504, 0x3D4530, kit::TwinKind::compare, "the column s1 counts up by one from 0 to s4 + 1, s4 a halfword at "
                                                 "least 0 (the rows skip the columns while s4 < 0)"},
    {0x3D453C, 0x3D4540, kit::TwinKind::compare, "the row a1 + 1 counts up by one from 1 past the last row s6, a "
                                                 "halfword at least 0 (BLTZ at 0x3D4474)"},
    {0x3D4788, 0x3D478C, kit::TwinKind::compare, "the row t0 counts up by one from 1 to 120"},
    {0x3D4480, 0x3D4484, kit::TwinKind::load, "the object table's address is only the base of the LW at +0x2F0; "
                                              "a0 is set again at 0x3D44C8 or left as a clobbered argument"},
};
