#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B8000: the buffer state block's getters, its reset and the two
// start-up chains, and the handle kept for the selected buffer address
// (0x3B8760-0x3B8A9F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B8000_BUFFERS(X) \
  X(0x3B8760, 0x3B876C)              \
  X(0x3B8770, 0x3B8778)              \
  X(0x3B8778, 0x3B8784)              \
  X(0x3B8788, 0x3B8790)              \
  X(0x3B8790, 0x3B8798)              \
  X(0x3B8798, 0x3B87B0)              \
  X(0x3B87B0, 0x3B87C8)              \
  X(0x3B87C8, 0x3B87E0)              \
  X(0x3B87E0, 0x3B87F8)              \
  X(0x3B87F8, 0x3B8810)              \
  X(0x3B8810, 0x3B8818)              \
  X(0x3B8818, 0x3B8820)              \
  X(0x3B8820, 0x3B8828)              \
  X(0x3B8830, 0x3B8838)              \
  X(0x3B8838, 0x3B8840)              \
  X(0x3B8840, 0x3B88B8)              \
  X(0x3B88B8, 0x3B8900)              \
  X(0x3B8900, 0x3B8910)              \
  X(0x3B8910, 0x3B89B8)              \
  X(0x3B89B8, 0x3B89C0)              \
  X(0x3B89C0, 0x3B89F8)              \
  X(0x3B89F8, 0x3B8A50)              \
  X(0x3B8A50, 0x3B8AA0)

namespace tu_003b8000_buffers_layout {
// The entries and every block's charge are stated; the words inside a block
// and the spare words are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kBuffersPlacedLayout[] = {
    {0x3B8760, "getters: LUI, JR ra, ORI (3) at 0x3B8760 and 0x3B8778; JR ra with the LW in its slot (2); "
               "LUI, ADDIU, SLL, ADDU, JR ra, LW (6) for the five arrays; 0x3B876C, 0x3B8784, 0x3B8828 and "
               "0x3B882C have no code"},
    {0x3B8840, "ADDIU, LW, BEQ at 0x3B8848 with the SD ra in its slot (4); the switch's JAL 0x397E78 at "
               "0x3B8860 (6) and J 0x367FF0 at 0x3B8874 (5); the flag test's BEQ at 0x3B8880 with the handle's "
               "LW in its slot (3); BLTZ at 0x3B8888 with LD ra in its slot (2); JAL 0x3984A8 at 0x3B8894 (3); "
               "LD ra 0x3B889C (1); the close's J 0x367FF0 at 0x3B88A4 (3); the flag-0 return 0x3B88AC (3)"},
    {0x3B88B8, "ADDIU, LUI, ORI, LW, BEQ at 0x3B88C8 with the SD ra in its slot (6); JAL 0x397E78 at 0x3B88E0 "
               "(6, a1 from v0); the stores 0x3B88E8 (3); the return 0x3B88F4 (3)"},
    {0x3B8900, "LUI, J 0x3B8840 at 0x3B8904 with the ORI in its slot (3); 0x3B890C unused"},
    {0x3B8910, "the set-up to the loop head 0x3B8948 (14); the pass of "
               "four stores and the count to the BNE at 0x3B8970 on a2 < 6, with the SLTI that leaves v1 = "
               "(a2 < 6) in its slot (12); 0x3B8978 (4, one spare word); the pass to the BNE at 0x3B899C (7); the four "
               "stores with the JR ra at 0x3B89B0 (5)"},
    {0x3B89C0, "JAL 0x3B8910 at 0x3B89C8 (4); the two values to the J 0x3B89B8 at 0x3B89EC (9); 0x3B89F4 unused"},
    {0x3B89F8, "JALs at 0x3B8A00 (4), 0x3B8A10 (4), 0x3B8A18 (2), 0x3B8A24 (3), 0x3B8A2C (2), 0x3B8A34 (2); "
               "JR ra at 0x3B8A44 (4); 0x3B8A4C unused"},
    {0x3B8A50, "JALs at 0x3B8A58 (4), 0x3B8A68 (4), 0x3B8A70 (2), 0x3B8A78 (2, a0 = 0 in its slot), 0x3B8A80 "
               "(2), 0x3B8A88 (2); JR ra at 0x3B8A98 (4)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kBuffersTwinMarks[] = {
    {0x3B8998, 0x3B899C, kit::TwinKind::compare, "the counter a2 counts up by one from 0 to 4"},
    {0x3B8974, 0x3B8978, kit::TwinKind::compare, "the counter a2 counts up by one from 1 to 6 (0 at 0x3B8940)"},
};
}  // namespace tu_003b8000_buffers_layout
