#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3AC000: the state reset, the frames-to-hundredths conversion, the
// time-row task and the six-state time-table sequence (0x3AD240-0x3AD8DF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_ROWS(X) \
  X(0x3AD240, 0x3AD2A8)           \
  X(0x3AD2A8, 0x3AD2C8)           \
  X(0x3AD2C8, 0x3AD678)           \
  X(0x3AD678, 0x3AD8E0)

namespace tu_003ac000_rows_layout {
// Reconstructed, not read: the entries, the frames, the steps in their order
// and the calls are stated; the words between them are placed, and every
// charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kRowsPlacedLayout[] = {
    {0x3AD240, "reconstructed: the state reset, frames-to-hundredths, the time-row task and the time-table "
               "sequence"},
    {0x3AD240, "reset, frame 0x20 (s0 at 0, ra at 0x10): the frame (3), the seven global stores with the 1 "
               "(8), the JAL of 0x3B87E0 at 0x3AD26C with a0 = 2 in its slot (2); 0x3AD274 s0 = v0, the JAL "
               "of 0x35D2E0 at 0x3AD278 with a0 = s0 in its slot (3); 0x3AD280 the JAL of 0x35D300 with a NOP "
               "(2); 0x3AD288 the JAL of 0x398500 with a0 = s0 in its slot (2); 0x3AD290 LD s0, LD ra, a0 = 3, "
               "J 0x39A0C0 at 0x3AD29C with the pop in its slot (5); 0x3AD2A4 filler"},
    {0x3AD2A8, "frames-to-hundredths: a1 = 100, MULT v0 = a0 x a1, v1 = 60, DIV v0 / v1 (no guard), MFLO v0, "
               "JR ra with a NOP (7); 0x3AD2C4 filler"},
    {0x3AD2C8, "time row, frame 0x90 (s0 at 0x10, s1 0x20, s2 0x30, s3 0x40, s4 0x50, s5 0x60, s6 0x70, ra "
               "0x80): the frame, s0 = a0, +24 and s1 = +26 (12), BNE +24 to 0x3AD3CC with a NOP (2); v0 = 7, "
               "BEQ s1 to 0x3AD34C with v0 = 0x180 in its slot (3); rows 0-6 from 0x3AD30C: +40, +44, +48, "
               "the row word, +28 = 30 (11), the JAL of 0x3AD2A8 at 0x3AD338 with a NOP (2); 0x3AD340 SW +32, "
               "B 0x3AD3C4 with the LHU of +24 in its slot (3); row 7 from 0x3AD34C: +40, +44, +48, s5 = "
               "0x440E20, s4 = s3 = 0, s6 = 8 (11); the loop head 0x3AD378 (a budget check point): SLL, ADDU, "
               "the JAL of 0x3AD2A8 at 0x3AD380 with the LW in its slot (4); 0x3AD388 S += v0, i += 1, BNE "
               "back to 0x3AD378 with the LUI of 0x43B82C in its slot (4); the JAL of 0x3AD2A8 at 0x3AD398 "
               "with the LW of the total in its slot (2); 0x3AD3A0 SW +36, s4 = total - S, +28 = 30 (4), the "
               "JAL of 0x3AD2A8 at 0x3AD3B0 with the row-7 word loaded in its slot (2); 0x3AD3B8 +32 (3); "
               "0x3AD3C4 +24 += 1 (2)"},
    {0x3AD3CC, "time row every run (every DIV by a constant without a guard): T = +32, DIV by 100 "
               "(s5 = T mod 100, s4 = T / 100), s2 = 32 x (+28), s6 = +48 and the label's arguments (15), the JAL of 0x3C6C60 at 0x3AD408 with t2 = s1 + 1 in its "
               "slot (2); 0x3AD410 seconds (DIV by 60), minutes (DIV by 6000) and the stack word (7); BEQ s6 "
               "to 0x3AD444 with the LUI of 600000 in its slot (2); ORI, SLT, BEQ to 0x3AD4EC with a NOP "
               "(4); 0x3AD444 the narrow arguments (8), NOP 0x3AD464-0x3AD4D0 (28), the JAL of 0x3C6C60 at "
               "0x3AD4D4 with t3 in its slot (2); 0x3AD4DC BEQ s6 to 0x3AD640 with a NOP (2), B 0x3AD540 with "
               "a NOP (2); 0x3AD4EC the wide arguments (8), NOP 0x3AD50C-0x3AD534 (11), the JAL of 0x3C6C60 at "
               "0x3AD538 with t3 in its slot (2)"},
    {0x3AD540, "time row, row 7: the second label's arguments and the LW of the total (7), NOP at 0x3AD55C "
               "(1), the JAL of 0x3C6C60 at 0x3AD560 with t1 = 0x180 in its slot (2); 0x3AD568 "
               "the split (11), the 600000 test and BEQ to 0x3AD5E4 with the LUI of the format in its slot "
               "(5); the narrow arguments (7), NOP 0x3AD5C4-0x3AD5D0 (4), the JAL of 0x3C6C60 at 0x3AD5D4 "
               "with t3 in its slot (2); 0x3AD5DC B 0x3AD640 with a NOP (2); 0x3AD5E4 the wide arguments (7), "
               "NOP 0x3AD600-0x3AD634 (14), the JAL of 0x3C6C60 at 0x3AD638 with t3 in its slot (2); 0x3AD640 "
               "LW +28, BLEZ to 0x3AD650 with the decrement in its slot (3), SW (1); 0x3AD650 the restore, JR "
               "ra with the pop in its slot (10)"},
    {0x3AD678, "time table, frame 0x20 (s0 at 0, ra at 0x10): the frame, LH state, SLTIU 6, BEQ to 0x3AD8B8 "
               "with SLL in its slot (7); LUI, ADDU, LW 0x51DD80 + 4 x state, JR v0 at 0x3AD6A0 with a NOP "
               "(5); 0x3AD6A8 filler; 0x3AD6AC start: three stores, B 0x3AD8B8 with the last in its slot (5); "
               "0x3AD6C0 the JAL of 0x3753A8 with a NOP (2); 0x3AD6C8 a0 = row, the JAL of 0x365D10 at "
               "0x3AD6CC with a1 = gp-0x6E50 in its slot (3); 0x3AD6D4 BNE v0 to 0x3AD700 with the row's LH "
               "in its slot (2); SLTI 7, BEQ to 0x3AD6F0 with the increment in its slot (3), B 0x3AD8B8 with "
               "the SH (2); 0x3AD6F0 counter 0, B 0x3AD8B8 with state 5 in its slot (4); 0x3AD700 counter 0, "
               "state 2, a0 = 0 (4), the JAL of 0x3992C8 at 0x3AD710 with a NOP (2), returning to the wait "
               "step 0x3AD718"},
    {0x3AD718, "wait: counter += 1, ANDI 0x30, BEQ to 0x3AD74C with the SW in its slot (5); the prompt's "
               "arguments (6), the JAL of 0x3C6C60 at 0x3AD744 with t1 = 14 in its slot (2); 0x3AD74C the JAL "
               "of 0x3712C0 with a NOP (2); 0x3AD754 ANDI 0x800, BEQ to 0x3AD780 with a0 = 4 in its slot (3); "
               "the JAL of 0x374CD8 at 0x3AD760 with a1 = 0 in its slot (2); 0x3AD768 state 4, the on/off word "
               "1, B 0x3AD8B8 with counter = 4 in its slot (6); 0x3AD780 the JAL of 0x36D860 with a NOP (2); "
               "0x3AD788 SLTI 3, BEQ to 0x3AD7A4 with a NOP (3); the JAL of 0x364EE8 at 0x3AD794 with a NOP "
               "(2); 0x3AD79C BEQ v0 to 0x3AD8B8 with a NOP (2); 0x3AD7A4 the JAL of 0x366090 with a NOP (2); "
               "0x3AD7AC counter 33, state 3, a1 = 1 and the on/off word, LUI (7), the JAL of 0x3464F8 at "
               "0x3AD7C8 with the ADDIU of 0x3AD2C8 in its slot (2); 0x3AD7D0 BEQ v0 to 0x3AD8B8 with the "
               "row's LH in its slot (2), B 0x3AD8B8 with the SH of +26 in its slot (2); 0x3AD7E0 filler"},
    {0x3AD7E4, "row delay: s0 = 1 and the prompt's arguments (7), the JAL of 0x3C6C60 at 0x3AD800 with t1 = 14 "
               "in its slot (2); 0x3AD808 the JAL of 0x36D860 with the SW of s0 to the on/off word in its slot "
               "(2); 0x3AD810 counter - 1, BGEZ to 0x3AD8B8 with the SW in its slot (4); the row's LH, SLTI 7, "
               "BEQ to 0x3AD89C with the increment in its slot (4), state 1, B 0x3AD8A8 with the row's SH in "
               "its slot (4); 0x3AD840 short delay: the prompt's arguments (6), the JAL of 0x3C6C60 at "
               "0x3AD858 with t1 = 14 in its slot (2); 0x3AD860 the second text's arguments (6), the JAL at "
               "0x3AD878 with t1 = 0 in its slot (2); 0x3AD880 v0 = 1, the JAL of 0x36D860 at 0x3AD884 with "
               "the on/off word's SW in its slot (3); 0x3AD88C counter - 1, BGEZ to 0x3AD8B8 with the SW in "
               "its slot (4); 0x3AD89C counter 0, state 5 (3); 0x3AD8A8 the JAL of 0x3ADFA8 with a NOP (2); "
               "0x3AD8B0 the JAL of 0x3992C8 with a0 = 1 in its slot (2); 0x3AD8B8 B 0x3AD8C8 with v0 = 0 in "
               "its slot (2); 0x3AD8C0 end: the on/off word 0, v0 = 1 (2); 0x3AD8C8 LD s0, LD ra, JR ra with "
               "the pop in its slot (4); 0x3AD8D8 and 0x3AD8DC filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kRowsTwinMarks[] = {
    {0x3AD2F0, 0x3AD2F4, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3AD348, 0x3AD34C, kit::TwinKind::load, "the first run only: +0x18 found 0 at 0x3AD2F0 and not written since (0x3AD2A8 writes no memory)"},
    {0x3AD3C0, 0x3AD3C4, kit::TwinKind::load, "the first run only: +0x18 found 0 at 0x3AD2F0 and not written since (0x3AD2A8 writes no memory)"},
};
}  // namespace tu_003ac000_rows_layout
