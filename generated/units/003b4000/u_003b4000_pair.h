#pragma once
// Unit 0x3B4000: the bonus table scan over the two player records and the
// pair flag's clear and read (0x3B60F0-0x3B6227).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_PAIR(X) \
  X(0x3B60F0, 0x3B6218)           \
  X(0x3B6218, 0x3B6220)           \
  X(0x3B6220, 0x3B6228)

namespace tu_003b4000_pair_layout {
// Reconstructed, not read: the entries, the frame, the scan's tests in their
// order and the calls are stated; the words between them are placed, and
// every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPairPlacedLayout[] = {
    {0x3B60F0, "reconstructed: the bonus table scan and the pair flag's clear and read"},
    {0x3B60F0, "frame 0x80 (s0-s6, ra at 0 .. 0x70): the frame and the two records (11); k, 0xB8A0 and its MULT, "
               "the base, P, k xor 1 as s16 and its MULT, Q, the two keys (13); 0x10000, the first +0xB12C word "
               "and BNE with the second's address in its slot (5); its word and BNE with the table's LUI in its "
               "slot (3); the table and its end (2) and two NOPs to the loop head 0x3B6180; the four tests, each "
               "a BNE to 0x3B61DC with the next load or a NOP in its slot (10); the two sums (8); 0x3B61C8-"
               "0x3B61D0 three NOPs before the JAL of 0x3B4D88 with a0 = P in its slot (2); from 0x3B61DC the "
               "step and BNE back with a NOP in its slot (3); 0x3B61E8 the epilogue (10); 0x3B6210-0x3B6214 "
               "filler"},
    {0x3B6218, "JR ra with the SH / LH of gp-0x6334 in its slot (2) at 0x3B6218 and 0x3B6220"},
};
}  // namespace tu_003b4000_pair_layout
