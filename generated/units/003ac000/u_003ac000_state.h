#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3AC000: the player state table E(i) = 0x437E30 + 12i of the four
// records R(i) = 0x879640 + 0xB8A0i, its initialiser, the starts and resets
// of an entry, the handle rows H(i, j) = 0x4177E8 + 36i + 12j and the
// seven-state driver (0x3AE7C8-0x3AF2DF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_STATE(X) \
  X(0x3AE7C8, 0x3AE9D8)            \
  X(0x3AE9D8, 0x3AEA30)            \
  X(0x3AEA30, 0x3AEA40)            \
  X(0x3AEA40, 0x3AEC58)            \
  X(0x3AEC58, 0x3AECA8)            \
  X(0x3AECA8, 0x3AEDA0)            \
  X(0x3AEDA0, 0x3AEDD8)            \
  X(0x3AEDD8, 0x3AEEF0)            \
  X(0x3AEEF0, 0x3AEF88)            \
  X(0x3AEF88, 0x3AF2E0)

namespace tu_003ac000_state_layout {
// Reconstructed, not read: the entries, frames, steps and calls are stated; the
// words between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kStatePlacedLayout[] = {
    {0x3AE7C8, "reconstructed: the initialiser, the mode-3 writer, the camera record call, the start, the "
               "parameters, the immediate start, the mode clear, the reset, the handle release and the driver"},
    {0x3AE7C8, "frame 0x90 (s0-s7 and ra at 0 .. 0x80) and the four clears, the JAL of 0x3645D8 (a0 = 1 in its "
               "slot) 16; the second (a0 = 2) 2; two clears and the JAL of 0x3B6218 (the third in its slot) 4; "
               "the 0x43B800 test BNE at 0x3AE828 (24 in its slot) 4; ten JALs from 0x3AE830 (the halfword "
               "gp-0x743A in the first slot, a0 = 0 and 22 in the eighth and tenth) 2 each; B at 0x3AE880 to "
               "0x3AE890 2; the JAL of 0x3B8AA0 at 0x3AE888 2; the record and entry pointers, 0xB8A0 and -1 and "
               "three NOPs (10); a record step 2 (JAL of 0x373218 at the head), 8 (three clears, three NOPs, the "
               "JAL of 0x371B78), 9 (the loop test BNE at 0x3AE8FC); five JALs from 0x3AE904 2 each; the word "
               "clear 3 and a step 5 (BNE at 0x3AE944); the handle rows 4 and five NOPs (9), a row 2, a handle "
               "5 (BNE at 0x3AE984), the row test 4 (BNE at 0x3AE994); the epilogue 11; 0x3AE9C8-0x3AE9D4 "
               "filler"},
    {0x3AE9D8, "LUI, LBU, BNE with 3 in its slot (4); the record, the entry and the three stores (13); "
               "0x3AEA1C JR ra / NOP (2); 0x3AEA24-0x3AEA2C filler"},
    {0x3AEA30, "LUI, J 0x3AE170, ADDIU 0x5808 (3); 0x3AEA3C filler"},
    {0x3AEA40, "frame 0x70 (s0-s4 and ra at 0 .. 0x50, +0x1E at 0x60, the 0x8D7E40 word at 0x64): 20, three "
               "NOPs and the JAL of 0x368218 (E+0x0A in its slot) 25; the stores, the limit by LBU and SLT, OR f "
               "and the BNE at 0x3AEABC (3 in its slot) 8; the mode test BNE at 0x3AEAC8 (a0 in its slot) 3; "
               "the two clears, a1 = 0, a NOP and the JAL of 0x368218 (6); the stores 2; from 0x3AEAF0 the JAL "
               "of 0x363068 (a1 = 5 in its slot) 3; the two clears 2; from 0x3AEB04 thirteen words and the JAL "
               "of 0x34E748 with a NOP in its slot (15); the JAL of 0x372BD0 2; LHU and the JAL of 0x35A670 "
               "(the +0xC6 store in its slot) 3; the v0 test BNE at 0x3AEB54 (h in its slot) 2; the word, the "
               "BEQ at 0x3AEB6C (the word to sp+0x64 in its slot) 6; +0x1E saved and set, the JAL of 0x376150 "
               "(7), the -1 test BEQ at 0x3AEB98 4, the JAL of 0x376220 2, B at 0x3AEBA8 2; from 0x3AEBB0 the "
               "same two calls 2, 4 and 2; from 0x3AEBD0 the restore test BEQ (2) and the restore (1); from "
               "0x3AEBE0 the word test BNE 2, the +0x10C test 3, the +0xC4 test 2, LH +0x2C, a NOP and the JAL "
               "of 0x375368 (4); from 0x3AEC10 the f test BNE 2 and the count 3; from 0x3AEC24 the epilogue 8; "
               "0x3AEC44-0x3AEC54 filler"},
    {0x3AEC58, "SLTI and the BEQ at 0x3AEC5C (3); the entry and the four stores (9); 0x3AEC88 JR ra / NOP (2); "
               "0x3AEC90-0x3AECA4 filler"},
    {0x3AECA8, "LUI, LBU, the BNE at 0x3AECB0 with a NOP (4); from 0x3AED94 JR ra / NOP (2); the frame 0x60 "
               "(s0-s3 and ra at 0 .. 0x40), the three parameters, R and four NOPs, the JAL of 0x35C8D0 (a0 = R "
               "in its slot) 27; the JAL of 0x367310 (R+0x22 in its slot) 2; v, a0, a1 and the JAL of 0x3AF540 "
               "5; a0, a1 and the JAL of 0x3AFDA8 4; the JAL of 0x362B18 2; state 5, the word 1, the epilogue "
               "15"},
    {0x3AEDA0, "the entry, the record and the two stores, JR ra in the 12th word (13); 0x3AEDD4 filler"},
    {0x3AEDD8, "frame 0x50 (s0-s2 and ra at 0 .. 0x30): the index test BEQ at 0x3AEDF0 (i in its slot) 8; a NOP "
               "and the JAL of 0x3AEEF0 3; the two clears and the JAL of 0x3AEDA0 9; the record, +0x127 and the "
               "partner test BNE at 0x3AEE44 (3 in its slot) 9; the partner record and the BNE at 0x3AEE5C "
               "(R(j)+0x10C in its slot) 6; the BNE at 0x3AEE64 2; the counter 1; from 0x3AEE70 the two clears "
               "2; from 0x3AEE78 B to 0x3AEEA8 (i & 1 in its slot) 2; from 0x3AEE80 the epilogue 6; from "
               "0x3AEEA8 the JAL of 0x375388 2; i & 1, the restore and J 0x375488 (7); 0x3AEE98-0x3AEEA4 and "
               "0x3AEECC-0x3AEEEC filler"},
    {0x3AEEF0, "frame 0x70 (s0-s2 and ra at 0 .. 0x30): the index test BEQ at 0x3AEF08 (j = 0 in its slot) 8; "
               "the row, -1 and three NOPs (10); a handle 3 (the BLTZ at 0x3AEF3C with a NOP) or 3 + 5 (two "
               "NOPs, the JAL of 0x397FB0, the -1 store) and the loop test 4 (BNE at 0x3AEF60, the next handle "
               "in its slot); from 0x3AEF68 the epilogue 6; 0x3AEF80-0x3AEF84 filler"},
    {0x3AEF88, "frame 0x80 (s0-s6 and ra at 0 .. 0x70): 30 to the 0x43B7F8 test BNE at 0x3AEFF8 (p4 in its "
               "slot), P + 64 (1); from 0x3AF004 the state test BEQ at 0x3AF00C 4; the table word and JR "
               "(i & 1 in its slot) 5; 0x3AF028-0x3AF048 filler. 0x3AF04C: 7 to the h test BEQ at 0x3AF060; two "
               "NOPs and the JAL of 0x3CBED8 (4); the bit test 3, the i test 2, the halfword again 4; from "
               "0x3AF09C the arguments, two NOPs and the JAL of 0x35C8D0 (7); the JALs of 0x3ADAA0 and 0x3A8848 "
               "2 each; state 2, a NOP and the JAL of 0x3AEEF0 (5); a0, a1, the restore and J 0x367488 (12). "
               "0x3AF10C: the handle 8 (BLTZ at 0x3AF124); the JAL of 0x398460 2; the BEQ at 0x3AF134 2; B with "
               "state 3 in its slot 2. 0x3AF144: the JAL of 0x367600 2; the byte test BEQ at 0x3AF154 4; B "
               "with state 0 2; from 0x3AF164 B to 0x3AF184 with state 4 (2); 0x3AF16C-0x3AF180 filler. "
               "0x3AF184: LH +0x22 and the JAL of 0x367310 (3); the JAL of 0x3AFDA8 4; of 0x362B18 2; state 5 "
               "and B to 0x3AF1C0 (3); 0x3AF1B4-0x3AF1BC filler. 0x3AF1C0: state 6, four NOPs and the JAL of "
               "0x363068 (9); the start values and a NOP (26) and the JAL of 0x35C850 (2); the JAL of 0x368168 "
               "2; the restore and J 0x373E18 (12). 0x3AF28C: a1 = f, the restore and J 0x3AEA40 (11; a0 is "
               "still i). 0x3AF2B8: the restore and JR ra (10)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kStateTwinMarks[] = {
    {0x3AE8F8, 0x3AE8FC, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 4"},
    {0x3AE940, 0x3AE944, kit::TwinKind::compare, "the counter v0 counts up by one from 0 to 4"},
    {0x3AE980, 0x3AE984, kit::TwinKind::compare, "the counter a3 counts up by one from 0 to 3"},
    {0x3AE990, 0x3AE994, kit::TwinKind::compare, "the counter a1 counts up by one from 0 to 4"},
    {0x3AE824, 0x3AE828, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3AEB74, 0x3AEB78, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3AEAC4, 0x3AEAC8, kit::TwinKind::load, "the value is only compared for equality with 3"},
    {0x3AEE58, 0x3AEE5C, kit::TwinKind::load, "the value is only compared for equality with 3"},
    {0x3AEFF0, 0x3AEFF4, kit::TwinKind::load, "the value is only compared for equality with 5"},
    {0x3AEF5C, 0x3AEF60, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 3"},
    {0x3AEBEC, 0x3AEBF0, kit::TwinKind::load, "the value is only compared for equality with 3 (v0 is loaded again in the slot)"},
};
}  // namespace tu_003ac000_state_layout
