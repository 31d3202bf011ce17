#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the bout state machine of the two-player mode
// (0x3B5328-0x3B5C0F): the set-up, the two halves with their 90-frame timer,
// the side change and the two finishing steps, by the game's table 0x51E5B0.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_BOUT(X) X(0x3B5328, 0x3B5C10)

namespace tu_003b4000_bout_layout {
// Reconstructed, not read: the entries, the frame, the stores, the tests and
// the calls are stated; the words between them are placed, and every charge
// follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kBoutPlacedLayout[] = {
    {0x3B5328, "reconstructed: the bout state machine"},
    {0x3B5328, "frame 0xB0 (the result word at 0, s0-s7, fp, ra at 0x10 .. 0xA0): the frame (11), s6, s5, s4, "
               "the result cleared (4), the state, SLTIU 6, BEQ to the end 0x3B5BD8 with the index times 4 in its "
               "slot (4); LUI at, ADDU, LW v0 (3), JR v0 / NOP (2); 0x3B5388-0x3B538C filler"},
    {0x3B5390, "state 0: s7, the two keys, the mode flag and pair flag clears, the side from gp-0x7440 (10); k, "
               "o, the two +0xB132 clears (7), the +0x127 bytes, the saved side and the pair flag (5), R and Q by "
               "MULT (5), Q+0x402 and BEQ with fp = P0 xor P1 in its slot (3), R's clear (1); 0x3B540C R+0x127 "
               "and BEQ to 0x3B54D0 with c in its slot (3); the row by MULT and MULT1 and the two words (8); "
               "0x3B5438-0x3B5464 filler; the reload's eight calls from 0x3B5468 to 0x3B54C8, each JAL with its "
               "last argument in its slot, +0x22 = 2c + o (3) before the second; v kept in s2"},
    {0x3B54D0, "the JALs of 0x34CB50 and of 0x373218 twice (6); a0, a1, the table's LUI and the JAL of 0x3B4F88 at "
               "0x3B54F4 (5); 0x3B54FC BNE to 0x3B5518 with a0 in its slot, a1, the JAL of 0x3B5150 at 0x3B5508 "
               "with k in its slot (5); 0x3B5510 J 0x3B5554 / NOP (2); 0x3B5518 the JAL of 0x3B4E10 / NOP (2); "
               "0x3B5520 BEQ with a0 in its slot, R's clear, a1 and the JAL of 0x3D22E0 with 90 in its slot (6); "
               "0x3B5538 the side, a0 by MOVZ, a1 = a0 xor fp, a2 by SLTIU and the JAL of 0x3D2330 at 0x3B554C "
               "with a3 = 1 in its slot (7)"},
    {0x3B5554, "the timer, the state and gp-0x7200 (6), 0x3B556C filler; 0x3B5570 a return point no call makes, "
               "resuming at the calls (0x3B5570-0x3B5584 filler); the JALs of 0x3465E0, 0x344318, 0x3A82C8 twice "
               "and 0x3B52F0 from 0x3B5588 (10); 0x3B55B0 the mode byte, XORI 8, BNE to 0x3B55C8 with the mode "
               "flag's store in its slot (4); the JAL of 0x3E9530 at 0x3B55C0 with -90 in its slot, of 0x3533E8 "
               "at 0x3B55C8 with 1 in its slot, which returns into state 1 (4)"},
    {0x3B55D0, "state 1: the pause word, the timer, SLTIU, SUBU, the store (5), BGEZ to 0x3B562C with a0 in its "
               "slot (2), the JAL of 0x3B5270 at 0x3B55EC with a1 in its slot (2); 0x3B55F4 the timer-out state "
               "by the mode byte and 0x43B812 (10), 0x3B561C the mode flag and the state, J the end / NOP (4); "
               "0x3B562C the JAL of 0x36DDD0 with a1 in its slot (2); 0x3B5634 the pause word, BNE to 0x3B5648 "
               "with a0 in its slot, the JAL of 0x372A88 with a1 in its slot (5); a0 and the JAL of 0x3B5270 "
               "(3); the JAL of 0x3712C0 / NOP (2); ANDI 0x800, BEQ to 0x3B59C8 with a0 in its slot, the JAL of "
               "0x3BAA38 / NOP (5); 0x3B5670 state 4: LUI, 4, the flag and J the end with the state in its slot "
               "(5)"},
    {0x3B5684, "state 2: s7, k, s6 = 0x879640 (4), R by MULT, c, the row by MULT and MULT1 and the two words (12), "
               "fp (1), 0x3B56C8-0x3B56CC filler; the reload's eight calls from 0x3B56D0 to 0x3B572C (with "
               "0x3B4D50 in place of 0x35C850); 0x3B5734 the +0x127 bytes, the side toggled, the timer, the new "
               "k and o, R and Q (16), Q+0x402 with BEQ / NOP and R's clear (4), 0x3B5780 c, R+0x127 and BEQ to "
               "0x3B5824 / NOP (4), the row (8), 0x3B57B0-0x3B57B8 filler; the reload's eight calls from "
               "0x3B57BC to 0x3B581C; then as state 0 from 0x3B5824 to 0x3B58A0 (with a2 = gp-0x6338 for "
               "0x3B5150 and J 0x3B58A8 at 0x3B5864)"},
    {0x3B58A8, "the timer and the state (4), a0 and the JAL of 0x373390 at 0x3B58BC with 8 in its slot (3); "
               "0x3B58C4 a0, 0x3B58C8-0x3B58D4 filler, the JAL at 0x3B58D8 (3); 0x3B58E0 gp-0x7200 (2), "
               "0x3B58E8-0x3B58EC filler; 0x3B58F0 a return point no call makes, resuming at the mode-set test "
               "(0x3B58F0-0x3B58F8 filler); the JALs of 0x3B52F0 at 0x3B58FC, of 0x3465E0 with the mode flag's "
               "store in its slot, 0x344318 and 0x3A82C8 twice (10); 0x3B5924 the mode test and the two calls "
               "as in state 0, the last returning into state 3 (8)"},
    {0x3B5944, "state 3: as state 1 to its first call (9); 0x3B5968 J 0x3B59B8 with 5 in its slot (2); 0x3B5970 "
               "to 0x3B59AC as state 1; 0x3B59B4 4 (1); 0x3B59B8, shared with the timer-out: LUI, the flag, J "
               "the end with the state in its slot (4); 0x3B59C8, shared with state 1: the two +0xC6 copies (4), "
               "the JAL of 0x372A10 with a1 in its slot (2); 0x3B59E0 J the end / NOP (2)"},
    {0x3B59E8, "state 4: s7, k, R by MULT, c, the row (14), 0x3B5A20-0x3B5A28 filler; seven calls from 0x3B5A2C "
               "to 0x3B5A7C (no +0x22 store); 0x3B5A84 the timer (2), 0x3B5A8C filler, running into state 5"},
    {0x3B5A90, "state 5: s7, k = saved side xor 1, R by MULT, the result word = 1, c, the row (17), 0x3B5AD4-"
               "0x3B5AE4 filler; the reload's eight calls from 0x3B5AE8 to 0x3B5B38, the JAL of 0x34CB50 at "
               "0x3B5B40; 0x3B5B48 the pair flag, the +0x127 bytes and the eight word clears (12), the JALs of "
               "0x373038 and 0x3B4DC0 with their arguments (5), gp-0x7200, the two 0x373390 calls (6), the JALs "
               "of 0x3465E0, 0x344318, 0x3A82C8 twice and 0x3B52F0 (10); 0x3B5BD4 the mode flag (1)"},
    {0x3B5BD8, "the end: the result, the restore (11), JR ra with the pop in its slot (2); 0x3B5C0C filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kBoutTwinMarks[] = {
    {0x3B5538, 0x3B553C, kit::TwinKind::load, "the side halfwords gp-0x6338 and gp-0x6336 hold 0 or 1: no unit but this routine stores them, state 0 as (start side != 0), the side change as the side xor 1"},
    {0x3B5548, 0x3B554C, kit::TwinKind::compare, "the side halfwords gp-0x6338 and gp-0x6336 hold 0 or 1: no unit but this routine stores them, state 0 as (start side != 0), the side change as the side xor 1"},
    {0x3B5688, 0x3B568C, kit::TwinKind::load, "the side halfwords gp-0x6338 and gp-0x6336 hold 0 or 1: no unit but this routine stores them, state 0 as (start side != 0), the side change as the side xor 1"},
    {0x3B5698, 0x3B569C, kit::TwinKind::muldiv, "a side, 0 or 1 (or its xor 1), times the record or slot-row size"},
    {0x3B56A8, 0x3B56AC, kit::TwinKind::muldiv, "a side, 0 or 1 (or its xor 1), times the record or slot-row size"},
    {0x3B5754, 0x3B5758, kit::TwinKind::load, "the side halfwords gp-0x6338 and gp-0x6336 hold 0 or 1: no unit but this routine stores them, state 0 as (start side != 0), the side change as the side xor 1"},
    {0x3B5760, 0x3B5764, kit::TwinKind::muldiv, "a side, 0 or 1 (or its xor 1), times the record or slot-row size"},
    {0x3B5768, 0x3B576C, kit::TwinKind::muldiv, "a side, 0 or 1 (or its xor 1), times the record or slot-row size"},
    {0x3B5794, 0x3B5798, kit::TwinKind::muldiv, "a side, 0 or 1 (or its xor 1), times the record or slot-row size"},
    {0x3B5860, 0x3B5864, kit::TwinKind::load, "the side halfwords gp-0x6338 and gp-0x6336 hold 0 or 1: no unit but this routine stores them, state 0 as (start side != 0), the side change as the side xor 1"},
    {0x3B588C, 0x3B5890, kit::TwinKind::load, "the side halfwords gp-0x6338 and gp-0x6336 hold 0 or 1: no unit but this routine stores them, state 0 as (start side != 0), the side change as the side xor 1"},
    {0x3B589C, 0x3B58A0, kit::TwinKind::compare, "the side halfwords gp-0x6338 and gp-0x6336 hold 0 or 1: no unit but this routine stores them, state 0 as (start side != 0), the side change as the side xor 1"},
    {0x3B59EC, 0x3B59F0, kit::TwinKind::load, "the side halfwords gp-0x6338 and gp-0x6336 hold 0 or 1: no unit but this routine stores them, state 0 as (start side != 0), the side change as the side xor 1"},
    {0x3B59F4, 0x3B59F8, kit::TwinKind::muldiv, "a side, 0 or 1 (or its xor 1), times the record or slot-row size"},
    {0x3B5A04, 0x3B5A08, kit::TwinKind::muldiv, "a side, 0 or 1 (or its xor 1), times the record or slot-row size"},
    {0x3B5A94, 0x3B5A98, kit::TwinKind::load, "the side halfwords gp-0x6338 and gp-0x6336 hold 0 or 1: no unit but this routine stores them, state 0 as (start side != 0), the side change as the side xor 1"},
    {0x3B5AA0, 0x3B5AA4, kit::TwinKind::muldiv, "a side, 0 or 1 (or its xor 1), times the record or slot-row size"},
    {0x3B5AB8, 0x3B5ABC, kit::TwinKind::muldiv, "a side, 0 or 1 (or its xor 1), times the record or slot-row size"},
    {0x3B5740, 0x3B5744, kit::TwinKind::load, "the value is only stored back as a halfword, xor 1"},
    {0x3B59C8, 0x3B59CC, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3B540C, 0x3B5410, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3B55B0, 0x3B55B4, kit::TwinKind::load, "only compared for equality with 8"},
    {0x3B5924, 0x3B5928, kit::TwinKind::load, "only compared for equality with 8"},
    {0x3B55F8, 0x3B55FC, kit::TwinKind::load, "only compared for equality with 8"},
    {0x3B5608, 0x3B560C, kit::TwinKind::load, "only compared for equality with 1"},
    {0x3B5770, 0x3B5774, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3B5784, 0x3B5788, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3B59CC, 0x3B59D0, kit::TwinKind::load, "the value is only stored as a halfword"},
    {0x3B53B8, 0x3B53BC, kit::TwinKind::load, "the value is 0 or 1, stored from the sltu just before"},
    {0x3B53EC, 0x3B53F0, kit::TwinKind::muldiv, "never negative: s1 is 0 or 1 and v1 the constant 0xB8A0"},
    {0x3B53F4, 0x3B53F8, kit::TwinKind::muldiv, "never negative: s2 is s1 xor 1, 0 or 1, and v1 the constant 0xB8A0"},
    {0x3B541C, 0x3B5420, kit::TwinKind::muldiv, "never negative: s2 is 0 or 1 and v0 the constant 0x60"},
};
}  // namespace tu_003b4000_bout_layout
