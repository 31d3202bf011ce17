#pragma once
// Unit 0x3C0000: one panel's gauge with its trailing, flicker and flash
// (0x3C23F0-0x3C2D47).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_GAUGE(X) X(0x3C23F0, 0x3C2D48)

// Where the words of the routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kGaugePlacedLayout[] = {
    {0x3C23F0,
     "gauge: prologue with the saves, i, j, d, R at sp+0x30 and the mode test, the flag's copy in the slot of "
     "the BNE at 0x3C244C (25); the mode-7 swap with P's address (21); P and P' with the present test, the "
     "BEQ at 0x3C24D0 to the one-word block 0x3C2D18 before the epilogue (12); P'+0x08 and the element offset "
     "(6), d = 8 (4) or the row offset 0 (1). Hit timer: the side byte and T with the BEQ at 0x3C2520 (9); "
     "T's test (9), its B at 0x3C2578 for T != 0 (2), the reset 11 (stated 18): the entries 0x3C26E4 and the "
     "flash's 45 words leave 73 words for what is stated as 80; the byte-1 block 0x3C2580 (6, no work of its "
     "own); T = 0 test (5), 60 (4), the remainder test (7), held (9) or 0 (3), T - 1 (8). Flash from 0x3C2628: "
     "14, off 7, on 8, 8 (4), the look test (2), on (4), the two pause words (3, 3), the JAL at 0x3C26DC (2), "
     "its answer (2), F - 1 (4). Palettes from 0x3C26FC: 2, off 13, on 14. First value from 0x3C2770: 17, 2, "
     "4, 6 (a label at 0x3C27CC splits the rise), 0x3C27E4-0x3C2807 unused, else 11, the scaled length 10 and "
     "12 (label 0x3C285C) with the side test. Caps and panel: side 1 9 and its call 5 (JAL 0x3C28BC), return "
     "3; side 0 11 and its call 3 (stated 5: JAL 0x3C2900 leaves 14 words from 0x3C28D0), return 2. Second "
     "value from 0x3C2910: 15 (loading the shown element), 2, 4, 6 (label 0x3C2964), else 10, the shown "
     "element's test 2, or 3 when it replaces W (stated 10 or 11): 84 words from 0x3C2910 to 0x3C2A60 for what "
     "is stated as 92; L2 with DIV1 in the slot of the side "
     "test (14), side 1 12 and 1, side 0 13 and 4 (label 0x3C2A4C) holding the segments' set-up. Trailing "
     "value from 0x3C2A60: the pause words 3 and 3, the JAL at 0x3C2A78 (2), its answer (2), the fall test 6 "
     "(stated 17) with its BEQ to the rise test 0x3C2AD0 and the fall 9 with its B there, the pause skip 2 "
     "(its B to 0x3C2AD0 loads P+0x0C in the slot) and the answer's skip 1, the rise to P+0x0C 16, the "
     "zero test 2 and 5, L3 4 then side 1 14 or side 0 16: the entries 0x3C2A80 and 0x3C2BC0 leave 77 words "
     "for what is stated as 88. Drawing: 3, 3, 17, 8, 9, 8, 8, 8, 7; the mode test with ra's reload in the "
     "slot of the BNE at 0x3C2CDC (5), the mode-7 restore (13), ra (1), the epilogue (11)"},
};
