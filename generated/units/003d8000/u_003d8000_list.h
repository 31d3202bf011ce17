#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D8000: the record classifier and the record list builder
// (0x3D91D8-0x3D940F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_LIST(X) \
  X(0x3D91D8, 0x3D9280)           \
  X(0x3D9280, 0x3D9410)
// 0x3D9280 sets up a record of 0x90 bytes in the block B for each passing
// descriptor (at most 36 kept), then stores the count at B+0x1678 and copies
// the game's template 0x454140-0x454371 behind the records. Included by
// u_003d8000.cpp inside the unit.

namespace record_list {
inline constexpr u32 kTemplate = 0x454140;  // 0x232 bytes, the game's data
}  // namespace record_list

// Block charges that follow from the placed layout rather than stated counts.
[[maybe_unused]] inline constexpr kit::PlacedLayout kListPlacedLayout[] = {
    {0x3D91D8, "classify: BEQ at 0x3D91E8, JR at 0x3D91F8 with the store of R+0x6C in its slot; bits 2 and 8 "
               "each six words (BEQ, then B back to 0x3D91F8 with the class store in its slot); bit 0x20 "
               "sixteen words (0x3D9238 nop), JR at 0x3D9268 with the R+0x82 store in its slot; none: JR at 0x3D9278"},
    {0x3D9280, "list: 0x3D92B4 nop before the loop head 0x3D92B8 (the call with a0 in its slot); BEQ at "
               "0x3D92C4, the call at 0x3D92CC, BNEL back at 0x3D92D4; the record's address and fields "
               "0x3D92DC-0x3D92F0, the three calls at 0x3D92F4, 0x3D92FC and 0x3D9304; the count raised at "
               "0x3D930C after them, BNEL back at 0x3D9314; BEQ at 0x3D9320; the quadwords and the byte loop's "
               "set-up to 0x3D9354, 0x3D9358-0x3D935C nop, BNE back at 0x3D9374; the row loop's set-up to "
               "0x3D938C, 0x3D9390-0x3D9394 nop, BNE back at 0x3D93C4; B at 0x3D93CC, the epilogue 0x3D93D8, "
               "JR at 0x3D93F4; 0x3D93FC-0x3D940C unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kListTwinMarks[] = {
    {0x3D9360, 0x3D9364, kit::TwinKind::load, "the value is only stored as a byte"},
    {0x3D923C, 0x3D9240, kit::TwinKind::load, "the flag byte is ORed with 4 and stored back as a byte"},
    {0x3D92DC, 0x3D92E0, kit::TwinKind::muldiv, "the count 0 to 36 times the constant 0x90"},
    {0x3D9310, 0x3D9314, kit::TwinKind::compare, "the count steps up from 1 to 37"},
    {0x3D9370, 0x3D9374, kit::TwinKind::compare, "the loop index counts up from 1 to 18"},
    {0x3D93C0, 0x3D93C4, kit::TwinKind::compare, "the loop index counts up from 1 to 8"},
};
