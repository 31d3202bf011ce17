#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the small routines of the first half: the two clears, the
// jump stubs, the settings word accessors and the mode-set test. Three
// stretches between the menu routines, a list each.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_SMALL_PAGE(X) X(0x3B4930, 0x3B4938)
#define ROUTINES_003B4000_SMALL_FADE(X) X(0x3B4B18, 0x3B4B20)
#define ROUTINES_003B4000_SMALL_STUBS(X) \
  X(0x3B4D20, 0x3B4D28)                  \
  X(0x3B4D28, 0x3B4D30)                  \
  X(0x3B4D30, 0x3B4D40)                  \
  X(0x3B4D40, 0x3B4D50)
#define ROUTINES_003B4000_SMALL_MODE(X) X(0x3B52F0, 0x3B5328)

namespace tu_003b4000_small_layout {
// Reconstructed, not read: the entries, the stubs' two words, the table's
// bound and the register results are stated; the words between them are
// placed, and every other charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSmallPlacedLayout[] = {
    {0x3B4930, "reconstructed: the two clears, the jump stubs, the settings word accessors and the mode-set "
               "test"},
    {0x3B4930, "JR ra with the SH in its slot (2) at 0x3B4930 and 0x3B4B18"},
    {0x3B4D20, "J with a NOP in its slot (2) at 0x3B4D20 and 0x3B4D28, each checking the budget (backward)"},
    {0x3B4D30, "LUI, JR ra with the LW / SW in its slot (3) at 0x3B4D30 and 0x3B4D40; a filler word after each"},
    {0x3B52F0, "LBU, SLTIU 11, BEQ with the index times 4 in its slot (4); LUI at, ADDU, LW, JR v0 / NOP (5); "
               "0x3B5314 filler; 0x3B5318 JR ra / v0 = 1 (2); 0x3B5320 JR ra / v0 = 0 (2)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSmallTwinMarks[] = {
    {0x3B52F4, 0x3B52F8, kit::TwinKind::compare, "never negative: v1 an unsigned byte just before"},
};
}  // namespace tu_003b4000_small_layout
