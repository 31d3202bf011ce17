#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the pair set-up over the two player records, the bonus
// table scan and the pair flag's clear and read (0x3B5DB0-0x3B6227).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_PAIR(X) \
  X(0x3B5DB0, 0x3B60F0)           \
  X(0x3B60F0, 0x3B6218)           \
  X(0x3B6218, 0x3B6220)           \
  X(0x3B6220, 0x3B6228)

namespace tu_003b4000_pair_layout {
// Reconstructed, not read: the entries, the frames, the steps and tests in
// their order and the calls are stated; the words between them are placed, and
// every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPairPlacedLayout[] = {
    {0x3B60F0, "reconstructed: the pair set-up, the bonus table scan and the pair flag's clear and read"},
    {0x3B5DB0, "frame 0xA0 (s0-s7, fp, ra at 0 .. 0x90): the frame (11); s3, s4, s7 and the two +0xB4 (5); "
               "0x3B5DF0 BNE mode to 0x3B5E10 (2); the crossed choice: two BGTZ to 0x3B5E28 with s2 = a1, then "
               "a0 in their slots, and J 0x3B60BC (6); 0x3B5E10 the same with a0, then a1 (6); from 0x3B5E28 s6, "
               "s5 as s16 and its store, fp and a0, the two records by MULT (13); LB +0x402 and BNEL with the "
               "+0x127 clear in its slot (3); from 0x3B5E68 c, the pair flag, LBU +0x127 and BEQ to 0x3B5F68 "
               "(6); the slot code entry by MULT and MULT1, its two words and a0 (11), the JAL of 0x35C8D0 at "
               "0x3B5EAC with a NOP in its slot (2); from 0x3B5EB4 the +0x22 merge (4) and the JAL of 0x3ADB98 "
               "at 0x3B5EC4 with a0 in its slot (2); 0x3B5ECC a0 and the JAL of 0x35C850 (3); 0x3B5ED8 the JAL "
               "of 0x368168 with a0 in its slot (2); 0x3B5EE0 BNE mode to 0x3B5F04 with a0 in its slot, a1 and "
               "0x43AC38 (5), the JAL of 0x3B4F88 at 0x3B5EF4 (2); 0x3B5EFC J 0x3B5F20 (2); 0x3B5F04 1 and BNE "
               "to 0x3B5F20 with a0 in its slot, a1, the LUI (5) and the JAL of 0x3B4F88 at 0x3B5F18 with the "
               "rest of 0x43B140 in its slot (2); from 0x3B5F20 R by MULT and LH +0x22 (4), the JAL of 0x367310 "
               "(2); 0x3B5F38 s1, a0, a1 and the JAL of 0x3AF540 with a2 in its slot (5); 0x3B5F4C a0, a1 and "
               "the JAL of 0x3AFDA8 (4); 0x3B5F5C a0 and the JAL of 0x3D31F8 with a1 = 2 in its slot (3); from "
               "0x3B5F68 O by MULT and its two clears (5), a NOP, the JAL of 0x3ADB98 at 0x3B5F80 (2); from "
               "0x3B5F88 0x400, BNE mode with 0 in its slot, -0xC00 (4); 0x3B5F98 the four stores, LB +0x402 "
               "and BNE to 0x3B5FF4 with a0 in its slot (7); 0x3B5FB4-0x3B5FD0 eight NOPs, the JAL of 0x3B4E10 at "
               "0x3B5FD4 (2); 0x3B5FDC BNE to 0x3B5FF4 and the JAL of 0x3B4E00 at 0x3B5FE4 (4); 0x3B5FEC BEQ to "
               "0x3B6008 (2); 0x3B5FF4 the clean-up's five stores; 0x3B6008 the ten loop constants and two NOPs "
               "to the loop head 0x3B6038; the record by MULT and the +0x3F4 word (3), BEQL with its store in "
               "its slot (2), the four halfword clears with BNE mode, 1 to 0x3B6094 before the last (5); kind "
               "and +0x1E (2); BNE 14 to 0x3B6080 with 0x1000 in its slot, BEQL with -0x2000 in its slot and the "
               "two stores (6); 0x3B6080 BNE 20 to 0x3B6094 with 0x300 in its slot, BEQL with -0x300 in its "
               "slot and the word store (5); 0x3B6094 the step and BNE back with a0 in its slot (4); the JALs of "
               "0x3B4DC0 at 0x3B60A4, 0x34CB50 at 0x3B60AC and 0x3533E8 at 0x3B60B4 (6); from 0x3B60BC the "
               "restore, v0 = 1 and JR ra with the pop in its slot (13)"},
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

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPairTwinMarks[] = {
    {0x3B5E74, 0x3B5E78, kit::TwinKind::load, "the byte is only tested for zero (v0 is set anew just after)"},
    {0x3B611C, 0x3B6120, kit::TwinKind::load,
     "k of 0x8000 or more puts record k or record sx16(k xor 1) outside RAM and its mirrors (checked for every "
     "such k): only k below 0x8000 is accepted"},
    {0x3B613C, 0x3B6140, kit::TwinKind::shift,
     "k of 0x8000 or more puts record k or record sx16(k xor 1) outside RAM and its mirrors (checked for every "
     "such k): only k below 0x8000 is accepted"},
    {0x3B6140, 0x3B6144, kit::TwinKind::muldiv,
     "k of 0x8000 or more puts record k or record sx16(k xor 1) outside RAM and its mirrors (checked for every "
     "such k): only k below 0x8000 is accepted"},
    {0x3B6124, 0x3B6128, kit::TwinKind::muldiv, "the number k is an unsigned halfword (LHU just before), times 0xB8A0"},
    {0x3B6038, 0x3B603C, kit::TwinKind::muldiv, "the player a3 counts up by one from 0 to 2, times 0xB8A0"},
    {0x3B6098, 0x3B609C, kit::TwinKind::compare, "the counter a3 counts up by one from 0 to 2"},
};
}  // namespace tu_003b4000_pair_layout
