#pragma once
// Entry lists of the synthetic units the kit is tested on: A at 0x100000 and
// B at 0x104000 are written with the kit, S at 0x108000 is a recording stub,
// and 0x10C000 has no list, so it counts as not built.
#include "generated/helpers/kit.h"

using kit::Kind;
using kit::Origin;

inline constexpr kit::Entry entries_00100000[] = {
    {0x100000, Origin::stated, Kind::call_target},
    {0x100010, Origin::stated, Kind::return_point},
    {0x10001C, Origin::stated, Kind::return_point},
    {0x100040, Origin::stated, Kind::call_target},
    {0x100044, Origin::stated, Kind::loop_head},
    {0x100060, Origin::stated, Kind::call_target},
    {0x10006C, Origin::stated, Kind::return_point},
    {0x100090, Origin::placed, Kind::code_constant},
    {0x1000A0, Origin::stated, Kind::call_target},
    {0x1000B0, Origin::stated, Kind::return_point},
    {0x1000C0, Origin::stated, Kind::jump_target},
    {0x1000E0, Origin::stated, Kind::call_target},
    {0x100100, Origin::stated, Kind::call_target},
    {0x100110, Origin::stated, Kind::return_point},
    {0x100120, Origin::stated, Kind::call_target},
    {0x10012C, Origin::stated, Kind::return_point},
    {0x100140, Origin::stated, Kind::call_target},
    {0x100160, Origin::stated, Kind::call_target},
    {0x100164, Origin::stated, Kind::loop_head},
    {0x10016C, Origin::stated, Kind::return_point},
    {0x103FF0, Origin::stated, Kind::call_target},
};
TU_UNIT_ENTRIES(00100000, 21, entries_00100000)
TU_PIN(00100000, 0x100000, 1)
TU_PIN(00100000, 0x100044, 5)
TU_PIN(00100000, 0x103FF0, 21)

inline constexpr kit::Entry entries_00104000[] = {
    {0x104000, Origin::stated, Kind::return_point},
    {0x104010, Origin::stated, Kind::call_target},
    {0x104020, Origin::stated, Kind::jump_target},
    {0x104040, Origin::stated, Kind::call_target},
    {0x104060, Origin::stated, Kind::call_target},
    {0x104064, Origin::stated, Kind::loop_head},
    {0x104100, Origin::stated, Kind::call_target},  // its routine is not written
};
TU_UNIT_ENTRIES(00104000, 7, entries_00104000)

inline constexpr kit::Entry entries_00108000[] = {
    {0x108000, Origin::stated, Kind::call_target},
    {0x108010, Origin::stated, Kind::call_target},
};
TU_UNIT_ENTRIES(00108000, 2, entries_00108000)

// The hook of B's hooked loop; tests script its answers.
u32 synthetic_hook(EeContext& c, u32 depth);

// Guest-visible memory of the synthetic units (no guest RAM in these tests).
extern u8 synthetic_memory[64];

// Unit C at 0x110000: routines the harness's checks are tried on.
inline constexpr kit::Entry entries_00110000[] = {
    {0x110000, Origin::stated, Kind::call_target},  // one or two stores
    {0x110020, Origin::stated, Kind::call_target},  // a counted loop
    {0x110024, Origin::stated, Kind::loop_head},
    {0x110040, Origin::stated, Kind::call_target},  // the same loop closed by hand
    {0x110044, Origin::stated, Kind::loop_head},
    {0x110060, Origin::stated, Kind::call_target},  // a loop closed by a JR
    {0x110064, Origin::stated, Kind::loop_head},
    {0x1100A0, Origin::stated, Kind::call_target},  // a loop whose body calls
    {0x1100A8, Origin::stated, Kind::loop_head},
    {0x1100B4, Origin::stated, Kind::return_point, 0x1100AC},
    {0x1100E0, Origin::stated, Kind::call_target},  // a frame of its own
    {0x1100E4, Origin::stated, Kind::jump_target},  // past its prologue
};
TU_UNIT_ENTRIES(00110000, 12, entries_00110000)
