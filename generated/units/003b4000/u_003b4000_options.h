#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the options menu frame (0x3B40C0-0x3B4717): the cursor, the
// value or two-way choice of the item under it, the sounds, the title, the
// help panel and the fourteen items with their values and arrows; it ends
// at 0x3B18F8 with the frame's action bits.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_OPTIONS(X) X(0x3B40C0, 0x3B4718)

namespace tu_003b4000_options_layout {
// Reconstructed, not read: the entries, the frame, the stores, the tests and
// the calls are stated; the words between them are placed, and every charge
// follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kOptionsPlacedLayout[] = {
    {0x3B40C0, "reconstructed: the options menu frame"},
    {0x3B40C0, "frame 0xB0 (the ninth text argument at 0, s0-s7, fp, ra at 0x10 .. 0xA0): the frame (11), m, b, h "
               "and the texts' page (4), d (5), the cursor (3); 0x3B4120-0x3B4124 filler; BEQ d to 0x3B4140 with "
               "-1 in its slot, the choice's store and a0 = 2 (4), the JAL of 0x3B18E0 at 0x3B4138 with a1 = -1 "
               "in its slot (2)"},
    {0x3B4140, "the cursor, BGEZ with SLTI 14 in its slot, 13 and its store (5); 0x3B4154 BNE / NOP and the store "
               "of 0 (3); 0x3B4160 the record (6), kind, maximum + 1, 2 (4), BNE kind to 0x3B41CC with the byte "
               "count in its slot (2); the kind-0 count and index cleared (2), 0x3B4198-0x3B41A4 filler; the loop "
               "head 0x3B41A8: the word, its test and the index (7), BNE back with 2 in its slot (2)"},
    {0x3B41CC, "BNE kind 2 to 0x3B42C0 with h AND 0x5000 in its slot (2); b AND 0x8FC and BEQ to 0x3B4290 with the "
               "cursor in its slot (3); 13 and BNE to 0x3B4228 with 12 in its slot (3); the exit's 1 and store (2), "
               "0x3B41F4-0x3B4214 filler, the JAL of 0x3B18E0 at 0x3B4218 with a0 = 0 in its slot (2); the three "
               "return points that continue at the choice input are J 0x3B4290 / NOP (2) at 0x3B4220, 0x3B4248 "
               "and 0x3B4270"},
    {0x3B4228, "item 12: BNE 12 to 0x3B4290 with c in its slot (2), BGEZ c to 0x3B4250 / NOP (2), the store of 0 "
               "(1), 0x3B423C filler, the JAL at 0x3B4240 with a0 = 0 (2); 0x3B4250 1, BNE to 0x3B4278 with a0 = 1 "
               "in its slot, the JAL at 0x3B425C with a0 = 0 (5); 0x3B4264 -1 and the JAL of 0x3B1820 with its "
               "store in its slot (3); 0x3B4278 BNE 0 to 0x3B4290 with -1 in its slot, the JAL with the store in "
               "its slot (4); 0x3B4288 J 0x3B43A8 / NOP (2)"},
    {0x3B4290, "the choice input: c, BLTZ to 0x3B43A8 with b AND 0x8000 in its slot, BEQ to 0x3B4340 with b AND "
               "0x2000 in its slot (5), 1 and its store (2), 0x3B42AC filler, the JAL of 0x3B18E0 at 0x3B42B0 with "
               "a0 = 2 in its slot (2); 0x3B42B8 J 0x3B43A8 / NOP (2); 0x3B4340 BEQ / NOP, the store of 0, "
               "0x3B434C filler, the JAL at 0x3B4350 with a0 = 2 (5); 0x3B4358 J 0x3B43A8 / NOP (2)"},
    {0x3B42C0, "the value step: BNE h to 0x3B43A8 with the first shift in its slot (2), dv, the byte's add and store "
               "(8), BEQ kind 0 to 0x3B4324 with 1 in its slot, BNE kind 1 to 0x3B43A8 / NOP (4); kind 1 from "
               "0x3B42F8: the byte, BGEZ / NOP, J 0x3B43A8 with the store of 0 in its slot (6), 0x3B4310 SLTU, BNE "
               "to 0x3B4394 with count - 1 in its slot, J 0x3B43A8 with its store in its slot (5); kind 0 from "
               "0x3B4324: the byte, BGEZ to 0x3B4388 with count - 1 in its slot, J 0x3B4394 with its store in its "
               "slot (6), 0x3B433C filler; 0x3B4360-0x3B4384 filler; 0x3B4388 SLTU, BEQL with the store of 0 in "
               "its slot (3); 0x3B4394 BEQ dv to 0x3B43A8 with a0 = 2 in its slot (2), 0x3B439C filler, the JAL "
               "of 0x3B18E0 at 0x3B43A0 / NOP (2), which returns into the title"},
    {0x3B43A8, "the title's arguments (5) and JAL at 0x3B43BC with t1 in its slot (2); the JAL of 0x3B1468 at "
               "0x3B43C4 / NOP (2); BEQ to 0x3B442C / NOP and the JAL of 0x3DEB80 with a0 = 0 in its slot (4); the "
               "box's arguments (6) and JAL at 0x3DBCF0 with t1's low half in its slot (2); 0x3B43FC the value "
               "word, BEQ to 0x3B4410 / NOP, the JAL of 0x3E08D0 with the byte in its slot (5); 0x3B4410 the "
               "arguments (5) and the JAL of 0x3E5268 at 0x3B4424 with a2 in its slot (2); 0x3B442C y and i (2), "
               "0x3B4434-0x3B443C filler"},
    {0x3B4440, "the loop head: the record, the colours, the kind, 2 (9), BEQ to 0x3B4480 with the value word in its "
               "slot, the two bytes and BNE / NOP, 16 (6); 0x3B4480 the cursor test (3), BEQ to 0x3B44AC with the "
               "label in its slot, y and the JAL of 0x3B15F8 at 0x3B4498 with a2 = 0 in its slot (5); 0x3B44A0 11 "
               "and the JAL of 0x3B3F88 with a0 in its slot (3)"},
    {0x3B44AC, "kind 0: BNE kind to 0x3B4528 with the value word in its slot (2), the choice word as the ninth "
               "argument and the text's arguments (12), 0x3B44E8-0x3B44F4 filler, the JAL at 0x3B44F8 with t3 in "
               "its slot (2); 0x3B4500 the left arrow: BEQ current to 0x3B46A4 with the halfword in its slot, "
               "BLTZ to 0x3B4558 with a0 = 0 in its slot, y, 0x3B4514 filler, the JAL with a3 = 5 (8); 0x3B4520 "
               "J 0x3B4558 / NOP (2); 0x3B4558 the right arrow: the halfword, BLTZ to 0x3B46A4 with a0 = 1 in its "
               "slot, y, 0x3B4568 filler, the JAL with a3 = 5 (7); 0x3B4574 J 0x3B46A4 / NOP (2)"},
    {0x3B4528, "kind 1: 1 and BNE to 0x3B45FC / NOP (3), the value, its slot word and the first format (3), BNE "
               "to 0x3B457C / NOP and J 0x3B457C with the second format in its slot (4), 0x3B4550-0x3B4554 "
               "filler; 0x3B457C the text's arguments (6), 0x3B4594-0x3B4598 filler, the JAL at 0x3B459C with t3 "
               "in its slot (2); 0x3B45A4 the left arrow: BEQ current, BLTZ, the value and BEQ, y, a3 (9), "
               "0x3B45C8 filler, the JAL at 0x3B45CC / NOP (2); 0x3B45D4 the right arrow: BLTZ, the value, SLTIU "
               "10, BEQ, y and J 0x3B4624 with a3 in its slot (10); 0x3B4624 the JAL / NOP (2); 0x3B462C J "
               "0x3B46A4 / NOP (2)"},
    {0x3B45FC, "other kinds: 12, BNE to 0x3B4634 with 11 in its slot, BEQ to 0x3B4634 / NOP, 16 and J 0x3B4634 / "
               "NOP (8), 0x3B461C-0x3B4620 filler; 0x3B4634 the text's arguments (6), 0x3B464C-0x3B4660 filler, "
               "the JAL at 0x3B4664 with t2 in its slot (2)"},
    {0x3B466C, "item 12: XORI 12, BNE to 0x3B46A4 with c in its slot, BLTZ c with t1 = 22 in its slot (5); the "
               "colours by MOVZ and the choice text's arguments, written whole in the one word before the JAL at "
               "0x3B4680 (t0 in its slot); 0x3B4688 the arrow by SLTIU and MOVZ (5) and the JAL at 0x3B469C with "
               "a3 = 5 in its slot (2)"},
    {0x3B46A4, "y + 20, i + 1, SLTI 14, BNE back / NOP (5); the two settings bytes (5), the arguments (3), the "
               "restore (10), J 0x3B18F8 at 0x3B4700 with the pop in its slot (2); 0x3B4708-0x3B4714 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kOptionsTwinMarks[] = {
    {0x3B41DC, 0x3B41E0, kit::TwinKind::load,
     "the cursor was clamped to 0 .. 13 and stored at 0x3B4144-0x3B415C, no call between; only compared with 13 "
     "and 12"},
    {0x3B4168, 0x3B416C, kit::TwinKind::shift, "the row was clamped to 0-13 just before: bit 31 of the shifted value is clear"},
    {0x3B4160, 0x3B4164, kit::TwinKind::load, "shifted left 16 just after: the upper half drops out"},
    {0x3B4168, 0x3B416C, kit::TwinKind::shift, "the index was wrapped into 0 to 13 just before"},
    {0x3B4444, 0x3B4448, kit::TwinKind::shift, "the counter s3 counts up by one from 0 to 14"},
    {0x3B4178, 0x3B417C, kit::TwinKind::load, "the kind is only compared for equality with 0, 1 and 2"},
    {0x3B445C, 0x3B4460, kit::TwinKind::load, "the kind is only compared for equality with 0 and 2"},
    {0x3B4688, 0x3B468C, kit::TwinKind::compare, "never negative: s0 an unsigned byte"},
    {0x3B4480, 0x3B4484, kit::TwinKind::load, "only compared for equality with the counter, 0 to 13"},
    {0x3B42CC, 0x3B42D0, kit::TwinKind::shift, "only bit 0 of the result is kept (andi 1)"},
    {0x3B4310, 0x3B4314, kit::TwinKind::compare, "both non-negative: the value after bgez, the count a byte"},
    {0x3B4388, 0x3B438C, kit::TwinKind::compare, "both non-negative: the value after bgez, the count a byte"},
    {0x3B41C0, 0x3B41C4, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 10"},
    {0x3B46AC, 0x3B46B0, kit::TwinKind::compare, "the counter s3 counts up by one from 0 to 14"},
    {0x3B45E4, 0x3B45E8, kit::TwinKind::compare, "never negative: v0 an unsigned byte just before"},
};
}  // namespace tu_003b4000_options_layout
