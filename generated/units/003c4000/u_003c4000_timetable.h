#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the eight-row time table screen and its total (0x3C4C40-0x3C5387).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_TIMETABLE(X) \
  X(0x3C4C40, 0x3C52E8)                \
  X(0x3C52E8, 0x3C5388)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kTimetablePlacedLayout[] = {
    {0x3C4C40,
     "time table: the depth, the frame and the saves to the JAL at 0x3C4C70 with s5 = 0 in its slot (14); the "
     "mode test BNE at 0x3C4C88 with a1 in its slot (6); mode 5's first title from 0x3C4C90 with 0x3C4C98 a "
     "word with no work to the JAL at 0x3C4C9C (5), the second to the JAL at 0x3C4CCC (12), 0x3C9358 at "
     "0x3C4CD4 (2) and the J at 0x3C4CDC to 0x3C4D30 with s3 = 0 in its slot (2); the other titles from "
     "0x3C4CE4 to the JAL at 0x3C4CEC (4), to the JAL at 0x3C4D1C (12), 0x3C9358 at 0x3C4D24 (2) and "
     "0x3C4D2C s3 = 0 (1); the pointers 0x3C4D30-0x3C4D3C (4); the conversion loop 0x3C4D40 to the JAL at "
     "0x3C4D58 with an empty slot (8) and the BNE back at 0x3C4D68 with an empty slot (4); the total's JAL at "
     "0x3C4D88 (8); 0x3C4D90 the difference into row 7, the counter and s4 falling into 0x3C4DC8, 0x3C4DC4 a "
     "word with no work (14); the row head to the BNE at 0x3C4DE8 (10) on to the exit's B at 0x3C50A8; the "
     "row's first frame BNE at 0x3C4DF0 (2) and 0x374CD8's JAL at 0x3C4DFC (3), 0x3C4E04 the address again "
     "(1); the addresses to the JAL at 0x3C4E24 (9); the icon bytes and the mode test BNE at 0x3C4E50 (11); "
     "mode 5's box from 0x3C4E58 and the other's from 0x3C4F0C, each with the row time copied to sp+0x48 "
     "(a frame word nothing else uses) and one word with no work before its JAL at 0x3C4E8C and "
     "0x3C4F40 (15); mode 5: 0x3CD918 at 0x3C4E9C (4), 0x3CD868 at 0x3C4EA8 (3), "
     "the colour and depth to 0x3CC078 at 0x3C4ED4 (11), 0x3CBFB8 at 0x3C4EFC (10), the J at 0x3C4F04 to "
     "0x3C4FF4 with the text x in its slot (2); the others: 0x3CD918 at 0x3C4F4C (3), 0x3CD868 at 0x3C4F58 "
     "(3), 0x3CC078 at 0x3C4F84 (11), 0x3CBFB8 at 0x3C4FAC (10), the row-7 BEQ at 0x3C4FB8 to 0x3C4FF0 with "
     "the second x in its slot (3), 0x3CC078 at 0x3C4FC8 (4), 0x3CBFB8 at 0x3C4FE8 (8), 0x3C4FF0 the text x "
     "(1); the row number's JAL at 0x3C5010 (9); the row time reloaded from sp+0x48 and the "
     "division by 100 with its guard at 0x3C5020 and the BREAK at 0x3C5028 (5), the time's JAL at "
     "0x3C5058 with 0x3C5054 a word with no work (13); the row-3 BNE at 0x3C5064 with the y step in its "
     "slot (3), the second column 0x3C506C-0x3C5084 (7); the loop's BNE back at 0x3C5090 with s3 = s6 in "
     "its slot (4); after row 7 the BEQ at 0x3C50A0 with the hold counter's load in its slot (4); the "
     "early exits' B at 0x3C50A8 with v0 = 0 in its slot (2); the -1 test BNE at 0x3C50B4 with the "
     "increment in its slot (3), the clear and 0x374CD8's JAL at 0x3C50C4 (4), the reread 0x3C50CC-0x3C50D0 "
     "(2); the store and 0x3C4C00's JAL at 0x3C50E0 (5); 0x3CD0D0's JAL at 0x3C50E8 with an empty slot (2); "
     "the blink test BEQ at 0x3C50F0 with the hold counter in its slot (2); rem 28 with its guard at "
     "0x3C50FC, the quotient by 14 (no guard) to the JAL at 0x3C5130 (16); the second blink print's JAL at "
     "0x3C5160 (12); the minutes test BEQ at 0x3C5170 with the seconds in its slot (4); each total text "
     "pair from 0x3C5178 and 0x3C51F4: the division with its guard at 0x3C5180 / 0x3C51FC (5) and the JAL "
     "at 0x3C5198 / 0x3C5214 (5; stated 3 + 7, but the guard needs the total and the 100 loaded before it "
     "and the 4 words before hold the minutes test: the sum 10 stays), then the division with its guard at "
     "0x3C51A8 / 0x3C5224 (5) and the JAL "
     "at 0x3C51E4 / 0x3C5260 with an empty slot (14); the B at 0x3C51EC with the hold counter in its slot "
     "(2), 0x3C5268 its load (1); the fade test BNE at 0x3C5270 with a0 in its slot and 0x3C4AF8's JAL at "
     "0x3C5278 (5); the B at 0x3C5280 with the result's store in its slot (2); 0x3B6BD8's JAL at 0x3C5288 "
     "(2), its BEQ at 0x3C5290 with 3600 in its slot (2, unstated: with the 3 words to the fade test's slot "
     "the key's path totals the stated 5 + 2, 1 more with the store) and the store at 0x3C5298 (1); the exit "
     "test BEQ at 0x3C52A0 with ra's reload in its slot (3), 0x39A140's JAL at 0x3C52A8 (2), 0x3C52B0 the "
     "result (1), 0x3C52B4 ra (1), the restores to the JR at 0x3C52DC (11); 0x3C52E4 unused"},
    {0x3C52E8,
     "one total: the frame, the addresses, the colour and the sum to the JAL at 0x3C531C with an empty "
     "slot (15); the first text's JAL at 0x3C5338 (7); the second's at 0x3C5370 (14); the JR at 0x3C537C "
     "(3); 0x3C5384 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kTimetableTwinMarks[] = {
    {0x3C4D60, 0x3C4D64, kit::TwinKind::compare,
     "the counter s3 counts up by one from 1 to 8"},
    {0x3C4DD0, 0x3C4DD4, kit::TwinKind::muldiv,
     "never negative: the row s3 of 0..7 times the constant 6"},
    {0x3C4DD8, 0x3C4DDC, kit::TwinKind::muldiv,
     "never negative: s6 = s3 + 1 of 1..8 times the constant 30"},
    {0x3C508C, 0x3C5090, kit::TwinKind::compare,
     "the counter s6 = s3 + 1 counts up by one from 1 to 8"},
    {0x3C509C, 0x3C50A0, kit::TwinKind::compare,
     "never negative: the frame count the row test just before found at least 240 (row 7 at 30 x 8)"},
    {0x3C516C, 0x3C5170, kit::TwinKind::compare,
     "never negative: a2 the minutes, an unsigned quotient by 100 and by 60"},
    {0x3C5184, 0x3C5188, kit::TwinKind::muldiv,
     "never negative: v0 the total, an unsigned quotient by 60 of a 32-bit product, by the constant 100"},
    {0x3C51AC, 0x3C51B0, kit::TwinKind::muldiv,
     "never negative: v1 the total, an unsigned quotient by 60 of a 32-bit product, by the constant 100"},
    {0x3C5200, 0x3C5204, kit::TwinKind::muldiv,
     "never negative: v0 the total, an unsigned quotient by 60 of a 32-bit product, by the constant 100"},
    {0x3C5228, 0x3C522C, kit::TwinKind::muldiv,
     "never negative: v1 the total, an unsigned quotient by 60 of a 32-bit product, by the constant 100"},
};
