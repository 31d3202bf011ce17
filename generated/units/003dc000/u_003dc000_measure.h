#pragma once
// Unit 0x3DC000: text measurement (0x3DF708-0x3DF767): the advance width of
// one character code.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003DC000_MEASURE(X) X(0x3DF708, 0x3DF768)
// Included by u_003dc000.cpp inside the unit.

// Reconstructed, not read: the outcomes and their charges are given; the
// instruction choice and order are laid out here. Each test's branch
// carries the next test's operand in its slot; each fixed width has its own
// return with the width in the JR's slot; only v0 and v1 are written.
[[maybe_unused]] inline constexpr kit::PlacedLayout kMeasurePlacedLayout[] = {
    {0x3DF708, "reconstructed: advance width of a code"},
    {0x3DF708, "width: BNE at 0x3DF710 and 0x3DF71C, BEQ at 0x3DF724 and 0x3DF72C, the table read with JR at "
               "0x3DF73C (the load in its slot); returns of 20, 16, 14 and 4 at 0x3DF744, 0x3DF74C, 0x3DF754, "
               "0x3DF75C; 0x3DF764 unused"},
};
