#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B8000: the event codes put into the slot code table, from the two
// side records or from the caller (0x3BAEF0-0x3BB307).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B8000_EVENTS(X) \
  X(0x3BAEF0, 0x3BB1F8)             \
  X(0x3BB1F8, 0x3BB218)             \
  X(0x3BB218, 0x3BB228)             \
  X(0x3BB228, 0x3BB308)

namespace tu_003b8000_events_layout {
// The entries and the block charges are stated; the order of the words
// inside a block, the delay slots and the spare words are placed. The six
// case entries of 0x3BB228 are reached through the game's table at 0x51EA40.
[[maybe_unused]] inline constexpr kit::PlacedLayout kEventsPlacedLayout[] = {
    {0x3BAEF0, "the saves and JAL 0x40FA60 at 0x3BAF1C (13); LW and BNE at 0x3BAF28 with LD ra in its slot (3); "
               "the constants 0x3BAF30 with MULT and MFLO for the zero product (6); each test a load and a BEQ "
               "with a0 = i (or s4 = -1, or the product) in its slot, each call a JAL with the code in its slot; "
               "the halfword +0x146 tested at 0x3BAF90 (4), the call for 20 or less first (JAL 0x3BAF9C, s4 = j "
               "before it) with its bit by a B at 0x3BAFB0 (5), the call for more than 20 at 0x3BAFBC and its "
               "bit falling into 0x3BAFD4 (4); the SW of either bit opens the block of +0x13B (6); s0 = 4 s4 "
               "from the bit's block to the product at 0x3BB028; BEQL at 0x3BB0A4 with s2 = i + 1 in its slot "
               "(5); s2 = i + 1 at 0x3BB0E0 (1); the loop's BNE at 0x3BB0E8 with the product in its slot (3) and "
               "the two clears (2); the second loop as told, BNE at 0x3BB1C4 with v0 = 4 s2 in its slot (4); LD "
               "ra 0x3BB1CC (1); the end to the JR ra at 0x3BB1EC (9); 0x3BB1F4 unused"},
    {0x3BB1F8, "LW, BNE at 0x3BB1FC with a1 = a0 + 1 in its slot (3); J 0x3BAA20 at 0x3BB204 with a0 = 2 in its "
               "slot (2, not stated); JR ra at 0x3BB20C (2); 0x3BB214 unused"},
    {0x3BB218, "ADDIU, DADDU, J 0x3BAA20 at 0x3BB220 with a1 = v0 in its slot (4); its four words hold no "
               "test of gp-0x71F8"},
    {0x3BB228, "the saves, the byte masks and BNE at 0x3BB23C with the SD of ra in its slot (7); SLTIU, BEQ at "
               "0x3BB248 with s0 = a2 ^ 1 in its slot (3); the table read and JR a0 at 0x3BB264 with a NOP in "
               "its slot (7); each call a DADDU of a0 and a JAL with the code in its slot (3); each case's B to "
               "the end at 0x3BB2F8 with LD ra in its slot (2); LD ra 0x3BB2F4 (1); the end to the JR ra at "
               "0x3BB2FC (3); 0x3BB304 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kEventsTwinMarks[] = {
    {0x3BB1C0, 0x3BB1C4, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 2"},
    {0x3BB244, 0x3BB248, kit::TwinKind::compare, "never negative: v1 masked with 0xFF just before"},
    {0x3BAF50, 0x3BAF54, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3BB004, 0x3BB008, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3BB05C, 0x3BB060, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3BAF40, 0x3BB0F0, kit::TwinKind::muldiv, "the side counter s2, 0 to 2, times the side record size 0xB8A0 in s5"},
    {0x3BB0E4, 0x3BB0E8, kit::TwinKind::compare, "the side counter s2 counts up by one from 1 to 2"},
};
}  // namespace tu_003b8000_events_layout
