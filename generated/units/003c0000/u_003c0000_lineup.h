#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C0000: the variant check (the variant an item really has for a
// wanted one, its cases through the game's jump table at 0x51F3B0) and the
// lineup generation over the eight lineup records at 0x440A00
// (0x3C0210-0x3C0CCF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_LINEUP(X) \
  X(0x3C0210, 0x3C02D8)             \
  X(0x3C02D8, 0x3C0CD0)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kLineupPlacedLayout[] = {
    {0x3C0210, "variant check: a3, the SLTIU and the BEQ at 0x3C0218 with a2 = 0 in its slot (4); the table's "
               "address, the index, the LW and the JR at 0x3C0234 (7); the shared return 0x3C02D0: JR ra with "
               "v0 = a2 in its slot (2). Case 0x3C023C: the table, 16 a3, the halfword +4 and -1 to the BEQ at "
               "0x3C0258 with a2 = 2 in its slot (9); the byte's address and LB to the BNE at 0x3C0270 (6); "
               "0x3C0278 the B to the return with a2 = 1 in its slot (2), also the target of h = -1. Case "
               "0x3C0280: the same with +6 to the BEQ at 0x3C029C with a2 = 3 in its slot (9), h = -1 going to "
               "0x3C02CC; the byte to the BNE at 0x3C02B4 (6); 0x3C02BC the B with a2 = 0 (2). 0x3C02C4 the B "
               "with a2 = 1 (2); 0x3C02CC a2 = 0 (1) into the return"},
    {0x3C02D8, "lineup: the frame (31) into 0x3C0354; the bytes 5 of records 0-6 and the copy's pointers "
               "0x3C0354-0x3C03E3 (36: the byte stores run before the copy, which nothing reads); the copy pass "
               "0x3C03E4 with the entry 0x3C0404 after its stores, BNE at 0x3C0410 (13); the tails and the "
               "availability copy's arguments to the JAL at 0x3C0478 (26; stated 26 for the tails and 5 for "
               "the call: the pass's end 0x3C0418 and the return point 0x3C0480 leave 26 words for both, and "
               "the 14 byte stores of the variants 5, stated 4 a record and 7 a byte as a loop that has no "
               "head among the entries, are written out in the set-up before the copy, in record and byte "
               "order); the panel items and the three clears 0x3C0480-0x3C04CF (20, the entry 0x3C0490 "
               "after the MULT) and the picks' set-up 0x3C04D0-0x3C051F (20, unstated)"},
    {0x3C0520, "fixed picks: the row's address (4) into the candidate head 0x3C0530: LW and BEQ on 34 (3), "
               "LB and BNE to the take (3), SLTI, the step and BNE back at 0x3C0550 (4); 0x3C0558 c = 34 (1) "
               "into the fallback 0x3C055C (5); the try head 0x3C0570: LW, LB and BNE at 0x3C0584 (7), SLTI "
               "and BNE back at 0x3C05A0 (7); the take 0x3C05A8 with the BNE at 0x3C05B8 to the end after "
               "pick 1 (6); the restart B at 0x3C05C8 (4); 0x3C05D0-0x3C05DC unused; 0x3C05E0 the copy to L2 "
               "to the JAL at 0x3C05EC (5); four clears and the pairs' set-up 0x3C05F4-0x3C061F (11)"},
    {0x3C0620, "valid pairs: the c1 BEQ at 0x3C0624 (3), c2 (2), L[c1] (3), L[c2] (3), c1 = c2 (2), the "
               "two stores into P (5), the step and BNE back at 0x3C067C (7); the count and C's set-up (3); "
               "the C head 0x3C0690 (7), three words, the Q head 0x3C06B8 (7), five words into 0x3C06E8"},
    {0x3C06E8, "drawn record: the JAL at 0x3C06E8 (2); R, C and the r < 5 BEQ at 0x3C072C (17); one word "
               "into the move head 0x3C0738 (18 in all), BNE back at 0x3C0758 (10); the leave 0x3C0760 to "
               "the BGTZ at 0x3C0778 out of the one-pass loop (8), the B back at 0x3C0780 never taken. Drawn "
               "pair: the JAL at 0x3C0788 (2); 0x3C0790-0x3C07EF (24) with the one-pass BLEZ back not taken"},
    {0x3C07F0, "purge: the scan's start to the BEQ at 0x3C07FC on an empty P (5) and one word (6 in all); "
               "the head 0x3C0808: the pair's two words and the first test (4), three more tests (2, 2, 3), "
               "the removal 0x3C0834-0x3C084F (7, the BEQ at 0x3C0840 skipping the move for the last pair); "
               "the move head 0x3C0850 with BNE back at 0x3C0880 (14); the restart B at 0x3C0888 (2); the "
               "kept pair's BNE back at 0x3C0894 (3); the leave 0x3C089C (5)"},
    {0x3C08B0, "record loop: the C test's BEQ at 0x3C08C8 (8) and the next record 0x3C0A98 (4): 12 a skipped "
               "record; record 3's four restores 0x3C08D0-0x3C091B; the list's set-up (3); the list head "
               "0x3C0928: LB and BEQ (4), listed (3), SLTI and BNE back at 0x3C0948 (3); the JAL at 0x3C0954 "
               "(3); the first item and the L3 copy's JAL at 0x3C098C (14); the BLEZ at 0x3C0994 (2) and one "
               "word; the count JAL at 0x3C09A0 (2); the count test's BNE at 0x3C09AC (3), the pair's set-up "
               "(7); the item head 0x3C09D0 with the BNE at 0x3C09DC (5), the match's store (7), the step's "
               "BNE back at 0x3C0A08 (4); the next pair's BNE back at 0x3C0A18 (4); the second list's set-up "
               "(6), its head 0x3C0A38 as the first, the JAL at 0x3C0A60 with a0 in its slot (2); the second "
               "item (12); after the last record one word, 0x3C0AA8 (1)"},
    {0x3C0AAC, "records 6 and 7 and the tables' bases (21) into the record head 0x3C0B00 (4); the draw's JAL "
               "at 0x3C0B10 (2); the loads to the BEQL on item 29 at 0x3C0B3C (11), 29 going to the test "
               "0x3C0B88 with v = 0 (22 to the next item byte: no rule of its own, then a kept 0); item 11: the BNE at 0x3C0B54 (6) and the five tests (2 each), v = 2 (1): 6 to 17 "
               "into 0x3C0B88; the kept-0/1 BNE at 0x3C0B8C (3) and the BEQ on 4 (2); for 2 and 3 the "
               "halfword's BEQ at 0x3C0BAC (6), the byte's BNE at 0x3C0BB8 (3) and the B to the call at "
               "0x3C0BC0 (2); for 4 at 0x3C0BFC the halfword's BEQ at 0x3C0C04 (4), the JAL of 0x3AE608 at "
               "0x3C0C10 (3), its answer's BNE at 0x3C0C18 (2); the variant check's JAL at 0x3C0C24 (3); its "
               "return 0x3C0C2C (2) and the store with the item's BEQ back at 0x3C0C4C (8): a kept 0/1 11, "
               "2/3 22, 10 after a call; the record's BNE back at 0x3C0C5C (4); record 7's test to the BEQ "
               "at 0x3C0C6C (4) and the JAL at 0x3C0C78 (3): 21 from 0x3C0C2C; its return 0x3C0C80: +0x25 "
               "then +0x26 to the B at 0x3C0C88 (4); without the call 0x3C0C90: +0x26 then +0x25 and a word "
               "(3); the restore 0x3C0C9C to the JR at 0x3C0CC8 (13): 17 after the call, 34 in all without "
               "it; 0x3C0BC8-0x3C0BF8 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kLineupTwinMarks[] = {
    {0x3C0678, 0x3C067C, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 76"},
    {0x3C06A0, 0x3C06A4, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 6"},
    {0x3C06C8, 0x3C06CC, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 6"},
    {0x3C0944, 0x3C0948, kit::TwinKind::compare, "the counter a1 counts up by one from 0 to 33"},
    {0x3C0A04, 0x3C0A08, kit::TwinKind::compare, "the counter t0 counts up by one from 0 to 2"},
    {0x3C0A54, 0x3C0A58, kit::TwinKind::compare, "the counter a1 counts up by one from 0 to 33"},
    {0x3C0A9C, 0x3C0AA0, kit::TwinKind::compare, "the counter s4 counts up by one from 0 to 6"},
    {0x3C0564, 0x3C0568, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3C0580, 0x3C0584, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3C08DC, 0x3C08E0, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3C08EC, 0x3C08F0, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3C090C, 0x3C0910, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3C0548, 0x3C054C, kit::TwinKind::compare, "the counter s1 counts up by one from 1 to 3"},
    {0x3C058C, 0x3C0590, kit::TwinKind::compare, "the counter s1 counts up by one from 2 to 4"},
    {0x3C0C58, 0x3C0C5C, kit::TwinKind::compare, "the record counter s4 counts up by one from 1 to 7"},
    {0x3C0A14, 0x3C0A18, kit::TwinKind::compare, "s3 counts up by one from 1 to s6, which the blez at 0x3C0994 leaves above 0"},
    {0x3C0778, 0x3C077C, kit::TwinKind::branch, "s7 is cleared just before the loop and in the branch's delay slot: s7 + 1 is always 1, a loop run once"},
    {0x3C0778, 0x3C077C, kit::TwinKind::zero_branch, "s7 is cleared just before the loop and in the branch's delay slot: s7 + 1 is always 1, a loop run once"},
    {0x3C07E0, 0x3C07E4, kit::TwinKind::branch, "s7 is cleared just before the loop and in 0x3C0778's delay slot: s7 + 1 is always 1, a loop run once"},
    {0x3C07E0, 0x3C07E4, kit::TwinKind::zero_branch, "s7 is cleared just before the loop and in 0x3C0778's delay slot: s7 + 1 is always 1, a loop run once"},
};
