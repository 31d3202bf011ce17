#pragma once
// Unit 0x3C4000: the head of the panel routine with a scaled value (0x3C7F60-0x3C7FFF),
// which runs on into unit 0x3C8000.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_HEAD(X) X(0x3C7F60, 0x3C8000)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kHeadPlacedLayout[] = {
    {0x3C7F60, "the frame, the ten SD, the seven argument copies, a0-a2 and the JAL 0x3DBAA8 at 0x3C7FB4 with "
               "a3 in its slot (23); the base test and the BEQ at 0x3C7FC4 to 0x3C80AC with ra's LD in its slot "
               "(4); the BNE at 0x3C7FCC to 0x3C7FE0 on the divisor with the MULT in its slot (2); no divisor: "
               "fp = 0 and the J 0x3C8000 at 0x3C7FD8 with s7 = 0 in its slot (3); 0x3C7FE0 the two shifts, "
               "the product by 1000 and the unguarded DIV to the unit's end, then on into 0x3C8000 (8)"},
};
