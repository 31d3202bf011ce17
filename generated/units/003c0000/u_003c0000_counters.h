#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C0000: the counter rows and the slot display with the change blink
// (0x3C1C90-0x3C23EF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_COUNTERS(X) \
  X(0x3C1C90, 0x3C1C98)               \
  X(0x3C1C98, 0x3C1DA0)               \
  X(0x3C1DA0, 0x3C1EC0)               \
  X(0x3C1EC0, 0x3C1F08)               \
  X(0x3C1F08, 0x3C23F0)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kCountersPlacedLayout[] = {
    {0x3C1C90, "J 0x3CF608 with a0 = 2 in its slot (2)"},
    {0x3C1C98, "frame, eight saves, the two record bases, i = 0 and the counter record pointer in 15 of the 24 "
               "words before the loop head 0x3C1CF8 (24); 0x3C1CF8 the first word's store and j = 0 (2); "
               "0x3C1D00 the panel row of i (4); 0x3C1D10 the panel record, the counter word, two loads and five "
               "stores, j + 1 and SLTI in 15 of the 20 words before the BNE at 0x3C1D60 (22); i + 1, SLTI and the "
               "BNE at 0x3C1D70 with the pointer step in its slot (4); the eight loads and the JR at 0x3C1D98 (10)"},
    {0x3C1DA0, "frame, five saves, P, x, y and a0 in 17 of the 18 words before the JAL 0x3CF230 at 0x3C1DE8 with "
               "a1 in its slot (20); 0x3C1DF0 s3 and a0, JAL at 0x3C1DF8 (4); 0x3C1E00 JAL at 0x3C1E04 (3); "
               "0x3C1E0C JAL 0x39C778 (2); 0x3C1E14 BNE with a0 = 0 in its slot (2); the byte, a3 and the BNE at "
               "0x3C1E30 with t0 in its slot (7); each background call: a1, a2, t1 and two words with no work of "
               "their own before the JAL (0x3C1E4C for a zero byte, 0x3C1E70 for a non-zero one, so that the "
               "non-zero byte's call returns to 0x3C1E78 and the zero byte's to 0x3C1E54) with t2 in its slot "
               "(7); 0x3C1E54 J to 0x3C1E7C "
               "with a0 in its slot (2); 0x3C1E78 a0 (1); 0x3C1E7C JAL (2); 0x3C1E84 JAL 0x3CF1C0 at 0x3C1E90 "
               "(5); 0x3C1E98 the loads, a0, a1 and J 0x3CD918 at 0x3C1EB4 (9); 0x3C1EBC unused"},
    {0x3C1EC0, "the record base and k = 0 in 3 of the 6 words before the loop head 0x3C1ED8 (6); 0x3C1ED8 the one, "
               "five stores, k + 1 and SLTI to the BNE at 0x3C1EF8 with the record step in its slot (10); the JR "
               "at 0x3C1F00 (2)"},
    {0x3C1F08, "frame, ten saves and a0 to the JAL at 0x3C1F38 (14); 0x3C1F40 (3); 0x3C1F4C the mode byte and "
               "the BNE at 0x3C1F58 (5); x, k (2). Row set-up 0x3C1F68: R (6), n (6), both x values (4), the BNE "
               "on k at 0x3C1FA8 with m = 0 in its slot, the x of side 0 (1), the BNE on n at 0x3C1FB4 with i = 0 "
               "in its slot, for n = 0 the store and the J at 0x3C1FC0 (3). Count loop 0x3C1FC8 (13). 0x3C1FFC "
               "the stored count, the compare and the BNE on m = n at 0x3C2004 (4); the J at 0x3C200C with the "
               "count stored in its slot (2); 0x3C2014 the BEQ at 0x3C2018 (3); the blink start in 7 of 8 words "
               "(8). Advance 0x3C2040: 4, 3, 6, 7, 3 (the J at 0x3C2094), 0x3C209C unused, the end at 0x3C20A0 "
               "(2). 0x3C20A8 the BEQ on n (2); the colours, i = 0 and 0 < m (8); loop head 0x3C20D0 the BNE on "
               "i < m with the plain colour stored in its slot (2); 0x3C20D8 BNEL with the dim colour (4); "
               "0x3C20E8 BNEL (2); 0x3C20F0 BEQ on the phase (3); 0x3C20FC the dim colour (1); 0x3C2100 the BNE on "
               "k with t0 in its slot (2); each mark call 6 words and the JAL (0x3C2120, 0x3C2148) with the x step "
               "in its slot (8); 0x3C2128 J to 0x3C2154 with i + 1 in its slot (2); 0x3C2150 i + 1 (1); 0x3C2154 "
               "the BNE to 0x3C20D0 with the next i < m in its slot (3, 4 from 0x3C2150); 0x3C2160 next row (4). "
               "Slot part 0x3C2170 (8); loop head 0x3C2190 (5); k = 0 (7, the J at 0x3C21B8), k = 1 (6); 0x3C21D8 "
               "the icon test with a0 = 1 in its slot (6); the save, the depth and the JAL at 0x3C2200 (6); "
               "0x3C2208 (3); 0x3C2214 (6); 0x3C222C (1); 0x3C2230 the count test with the slot counter's start "
               "in its slot (4); F (7); F = 0 the J at 0x3C225C (2); 0x3C2264 (3); the blink start in 7 of 8 "
               "words (8); advance 0x3C2290: 3, 3, 6, 7, 3 (the J at 0x3C22E0), 0x3C22E8-0x3C22F4 unused, the end "
               "at 0x3C22F8 (2). Slot loop head 0x3C2300 (8); 0x3C2320 (3), 0x3C232C (3), 0x3C2338 (2), the "
               "phase-0 arguments and the J at 0x3C2350 to the JAL (6), 0x3C2358 the filled slot's images (2) and "
               "the JAL at 0x3C2360 (2); 0x3C2368 J to 0x3C2388 with the counter step in its slot (2); 0x3C2370 "
               "the empty slot (5); 0x3C2384 the counter step and the loop test to the BEQ at 0x3C2390 (5, 4 from "
               "0x3C2388). The slot counter holds s + 1, so that the newest-slot test is one compare in the words "
               "there are. 0x3C2398 J to 0x3C23AC (2), 0x3C23A0-0x3C23A8 unused; 0x3C23AC next side (3); the "
               "epilogue and J 0x3CD918 at 0x3C23E8 (14)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kCountersTwinMarks[] = {
    {0x3C1D6C, 0x3C1D70, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 2"},
    {0x3C1EF4, 0x3C1EF8, kit::TwinKind::compare, "the counter v0 counts up by one from 0 to 2"},
    {0x3C2164, 0x3C2168, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 2"},
    {0x3C23AC, 0x3C23B0, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 1"},
    {0x3C2234, 0x3C2238, kit::TwinKind::compare, "never negative: v0 an unsigned halfword just before"},
    {0x3C1D48, 0x3C1D4C, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3C1FE8, 0x3C1FEC, kit::TwinKind::compare, "never negative: v0 an unsigned byte xor 2 just before"},
    {0x3C1FF0, 0x3C1FF4, kit::TwinKind::compare, "s5 counts up by one from 1 to n, s3 = n an unsigned byte"},
    {0x3C20CC, 0x3C20D0, kit::TwinKind::compare, "s4 adds 0 or 1 per item from 0: 0 to n, an unsigned byte"},
    {0x3C2154, 0x3C2158, kit::TwinKind::compare, "s5 counts up by one from 1 to n, s3 = n an unsigned byte"},
    {0x3C215C, 0x3C2160, kit::TwinKind::compare, "s5 counts up by one from 1 to n; s4 0 to n, n an unsigned byte"},
    {0x3C2244, 0x3C2248, kit::TwinKind::muldiv, "the side s0 counts up by one from 0 to 1, times 0xB8A0"},
    {0x3C2304, 0x3C2308, kit::TwinKind::muldiv, "the side s0 counts up by one from 0 to 1, times 0xB8A0"},
};
