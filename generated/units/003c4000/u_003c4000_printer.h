#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the formatted text printer (0x3C6C60-0x3C71EF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_PRINTER(X) X(0x3C6C60, 0x3C71F0)

// Where the words of the routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPrinterPlacedLayout[] = {
    {0x3C6C60, "entry: 50 words (depth, frame, ten saves, seven argument slots, the state, the globals, the digit "
               "copy as LDL/LDR and SDL/SDR pairs, fp, a0) to the JAL at 0x3C6D28 with a1 = 11 in its slot "
               "(52); first byte: four words to the BEQ at 0x3C6D40 with the pointer step in its slot (6)"},
    {0x3C6D48, "main loop: the line feed BEQ at 0x3C6D4C with 0x25 in its slot (3); the '%' BEQ at 0x3C6D54 "
               "with the state's load in its slot (2); v0 = 1, a1 = t0 - 0x30 and the BNE at 0x3C6D64 with "
               "a0 = s7 in its slot (4); the dispatch's stores, byte and bound to the BEQ at 0x3C6D80 with the "
               "LUI in its slot (7), the table load, 0x3C6D98 a word with no work and the JR at 0x3C6D9C (7); "
               "'%' at 0x3C6DA4 to the BEQ at 0x3C6DAC (4), its start to the B at 0x3C6DBC (4, 1 more at "
               "0x3C716C), the second '%' with 0x3C6DCC a word with no work to the B at 0x3C6DD0 (5); the "
               "line feed from 0x3C6DD8 to the divide guard at 0x3C6DF8 with the DIV in its slot and the "
               "BREAK at 0x3C6E00 (11), then to the B at 0x3C6E14 (6, 1 more at 0x3C716C)"},
    {0x3C6E1C, "cases: 0x3C6E1C to the B at 0x3C6E2C (6); 0x3C6E34 to the B at 0x3C6E3C (4); 0x3C6E44 to the B "
               "at 0x3C6E4C (4); 0x3C6E54 to the BGEZ at 0x3C6E60 (5), the negation 0x3C6E68-0x3C6E74 (4); "
               "the BCD call at 0x3C6E78 (2); 0x3C6E80 a B with s5 in its slot (2); 0x3C6E88 (2) running "
               "into 0x3C6E90 (3); the digit count call at 0x3C6E9C (2); 0x3C7008 to the B at 0x3C7018 (6); "
               "0x3C7020 with 0x3C7034 a word with no work (8); 0x3C7040 to the B at 0x3C7050, empty slot "
               "(6), the stores from 0x3C709C (4); 0x3C7058 with 0x3C7074 a word with no work (10); 0x3C7080 "
               "with 0x3C7098 a word with no work falling into 0x3C709C (7); 0x3C70AC to the JAL at 0x3C70C0 "
               "(7); 0x3C70D0 (5); 0x3C70E4 to the JAL at 0x3C70F4 (6); 0x3C7104 a B with the slot step in "
               "its slot (2); 0x3C710C (4); 0x3C711C (5); 0x3C7130 the JAL (2) and 0x3C7138 (4); 0x3C7148 a "
               "B to the epilogue with v0 = 0 in its slot (2); the return blocks at 0x3C70C8 and 0x3C70FC a B "
               "with the next byte's load in its slot (2)"},
    {0x3C6EA4, "number: to the BNE at 0x3C6EB0 with the MOVZ in its slot (5); width 0: the B at 0x3C6EB8 with "
               "the store in its slot (2); the width cut with 0x3C6ED0 a word with no work to the BNEL at "
               "0x3C6ED4 (7); the zero-fill BNE at 0x3C6EE0 (3); 0x3C6EE8 (1); 0x3C6EEC the width's reload "
               "(1); padding test BEQ at 0x3C6EF4 (3), the spacer MOVN to the BLEZ at 0x3C6F08 (5), 0x3C6F10 "
               "(2); loop 0x3C6F18 to the JAL at 0x3C6F24 (5), the BNE back at 0x3C6F34 (4), the B at "
               "0x3C6F3C (2); 0x3C6F44 (2); sign BNE at 0x3C6F50 (3), the JAL at 0x3C6F64 (5), 0x3C6F6C "
               "falling into 0x3C6F74 (2); the spacer BNE at 0x3C6F74 and the BLEZ at 0x3C6F7C with the next "
               "byte's load in their slots (2 each); 0x3C6F84 a word with no work (1); digit loop 0x3C6F88 to "
               "the JAL at 0x3C6FAC (11), the BGTZ back at 0x3C6FB4 (2), the B at 0x3C6FBC (2)"},
    {0x3C6FC4, "string: to the BEQ at 0x3C6FD0 (5); 0x3C6FD8 and 0x3C6FDC a word with no work (2); loop 0x3C6FE0 "
               "to the JAL at 0x3C6FE8 (4), the BNE back at 0x3C6FF8 (4), the B at 0x3C7000 (2)"},
    {0x3C7150, "emit: three words into the JAL at 0x3C715C with s3 in its slot (3 + 2); 0x3C7164 a B with fp's "
               "sum in its slot (2); 0x3C716C s3 (1); 0x3C7170 the byte's load (1) and the BNE back at 0x3C7174 "
               "with s6 = s3 in its slot (2); finish: the JALs at 0x3C7180 (3), 0x3C718C (3), 0x3C7194 (2), "
               "0x3C71A0 (3), 0x3C71AC (3); 0x3C71B4 (3); the epilogue 0x3C71C0 to the JR at 0x3C71E8 (12)"},
};

// Sites whose twins cannot differ: the width is a conversion byte less 0x30
// (0..0x48 by the dispatch's bound) and the digit count at least one.
[[maybe_unused]] inline constexpr kit::TwinMark kPrinterTwinMarks[] = {
    {0x3C6ECC, 0x3C6ED0, kit::TwinKind::compare,
     "never negative: v0 a width of 1..0x48 less the sign flag (0 or 1), s2 a digit count of at least one"},
    {0x3C6EF0, 0x3C6EF4, kit::TwinKind::compare,
     "never negative: s2 a digit count or a cut width of 0..0x48, a3 a width of 0..0x48"},
    {0x3C6F08, 0x3C6F0C, kit::TwinKind::branch,
     "never taken: s0 = a3 - s2 is positive after the slt s2 < a3 just before (times four at most 0x120)"},
    {0x3C6F08, 0x3C6F0C, kit::TwinKind::zero_branch,
     "never zero: s0 = a3 - s2 is positive after the slt s2 < a3 just before (times four at most 0x120)"},
    {0x3C6F30, 0x3C6F34, kit::TwinKind::compare,
     "never negative: s1 counts up from 1 to s0, a padding of 1..0x120"},
};
