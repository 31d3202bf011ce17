#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D4000: the random bounds, the particle set-up and the particle
// update (0x3D47A8-0x3D4ED7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D4000_PARTICLES(X) \
  X(0x3D47A8, 0x3D47E8)                \
  X(0x3D47E8, 0x3D4830)                \
  X(0x3D4830, 0x3D4B18)                \
  X(0x3D4B18, 0x3D4ED8)
// Ten particle records of 0xC0 bytes at 0x444D20, two templates of 32 bytes
// at 0x44B1C0; the object block in a0 holds twelve 0x70-byte objects.
// Included by u_003d4000.cpp inside the unit.

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kParticlesPlacedLayout[] = {
    {0x3D47A8, "bound: JAL at 0x3D47BC (f20 = f12 in its slot), JR at 0x3D47DC (sp in its slot); "
               "0x3D47E4 unused"},
    {0x3D47E8, "around: JAL at 0x3D47FC (f20 = f13 in its slot), JR at 0x3D4828 (sp in its slot)"},
    {0x3D4830, "set-up: 0x3D48E0 nop; JAL at 0x3D48E8 (s7 = s1 + 1 in its slot); 0x3D4944 f12, JAL at "
               "0x3D4948 (f13 in its slot); JAL at 0x3D495C (f12 in its slot); JAL at 0x3D4970 (f13 in "
               "its slot); JAL at 0x3D4990 (the store of +0x14 in its slot); 0x3D49B4 nop; the flag loop "
               "0x3D49B8-0x3D49D0 (BNE at 0x3D49CC, 0x3D49D0 nop); 0x3D49F4 nop; JAL at 0x3D49F8 (a0 = 10 "
               "in its slot); BNE at 0x3D4A10 (0x3D4A14 nop), JAL at 0x3D4A2C (0x3D4A30 nop); the six "
               "draws' JALs at 0x3D4A34, 0x3D4A3C, 0x3D4A44, 0x3D4A4C, 0x3D4A58, 0x3D4A64, 0x3D4A74 "
               "with a multiply or a store in each slot; BNE at 0x3D4A8C (the store of +0x0C in its "
               "slot), BNE at 0x3D4A9C (a0 = 2 in its slot), JAL at 0x3D4AA4 (s0 = 0x440000 in its "
               "slot), JAL at 0x3D4AC4 (the store of 0x4454A0 in its slot), JR at 0x3D4B10"},
    {0x3D4B18, "update: the prologue 0x3D4B18-0x3D4B84 (f22 saved at sp+0x140 at 0x3D4B58), JAL at "
               "0x3D4B88 (s6 = 0 in its slot); JAL at 0x3D4BB0 (s2 in its slot); BNE at 0x3D4BB8 "
               "(0x3D4BBC nop), BC1F at 0x3D4BE8 (0x3D4BEC nop), JAL at 0x3D4BFC (0x3D4C00 nop), JAL at "
               "0x3D4C10 (f12 in its slot); JAL at 0x3D4C40 (the SQ in its slot); JAL at 0x3D4C5C (the "
               "SUB.S in its slot); BC1F at 0x3D4C80 and 0x3D4C9C (nops in their slots), 0x3D4CB8-"
               "0x3D4CCC nop; JAL at 0x3D4CD8 (s1 in its slot); BNE at 0x3D4CE0 (0x3D4CE4 nop), JAL at "
               "0x3D4CE8 (0x3D4CEC nop), JAL at 0x3D4D00 (the store in its slot); JAL at 0x3D4D1C (f12 "
               "in its slot), 0x3D4D28, 0x3D4D34 (stores in their slots), 0x3D4D48 (f12 in its slot); "
               "BNE at 0x3D4D78 (the array store in its slot), JAL at 0x3D4D88 (a1 = sp in its slot); "
               "BNE at 0x3D4D94 (v1 in its slot), JAL at 0x3D4DA0 (f13 in its slot), 0x3D4DB8 and "
               "0x3D4DC0 (the heading store in their slots); BNE at 0x3D4DC8 (f12 in its slot), JAL at "
               "0x3D4DE8 (the phase store in its slot), 0x3D4DF4 (the same), 0x3D4E08 (f12 in its "
               "slot); JAL at 0x3D4E20 (f13 in its slot), 0x3D4E30 (the heading store), 0x3D4E3C "
               "(a0 in its slot); BNE at 0x3D4E78 (a1 from sp+0x80 in its slot), JAL at 0x3D4E80 (a0 = "
               "s5 in its slot), B at 0x3D4E88 (ra in its slot); 0x3D4E90 a0 = 0, JAL at 0x3D4E94 "
               "(a1 = 0 in its slot); 0x3D4E9C ra, JR at 0x3D4ED0"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kParticlesTwinMarks[] = {
    {0x3D4924, 0x3D4928, kit::TwinKind::muldiv, "0xC0 times the outer count s1, 0..9"},
    {0x3D49C8, 0x3D49CC, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 10"},
    {0x3D4A08, 0x3D4A0C, kit::TwinKind::muldiv, "0x1C times the counter s2, 0..3"},
    {0x3D4A98, 0x3D4A9C, kit::TwinKind::compare, "the outer count s7 counts up by one from 1 to 10"},
    {0x3D4A7C, 0x3D4A80, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 4"},
    {0x3D4D50, 0x3D4D54, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 4"},
    {0x3D4D90, 0x3D4D94, kit::TwinKind::compare, "the outer count s6 counts up by one from 1 to 10"},
    {0x3D4BAC, 0x3D4BB0, kit::TwinKind::muldiv, "0xC0 times the counter s6, 0..9"},
    {0x3D4CD0, 0x3D4CD4, kit::TwinKind::muldiv, "0x1C times the counter s2, 0..3"},
};
