#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3BC000: the twelve-entry menu routine 0x3BD2E0 (0x3BD2E0-0x3BDEB7),
// run once a frame: set-up, the idle timer, the cursor with repeat and
// scroll, confirmation through the slot scan, the confirmed entry's action by
// its kind, and the five drawn rows around the cursor.
// Start and end (first address past), in address order.
#define ROUTINES_003BC000_MENU(X) \
  X(0x3BD2E0, 0x3BDEB8)

namespace tu_003bc000_menu_layout {
// The entries and the block charges are stated; the words inside a block
// are placed so that every path's words give its stated charge. Spare words
// (no instruction) are named.
[[maybe_unused]] inline constexpr kit::PlacedLayout kMenuPlacedLayout[] = {
    {0x3BD2E0, "frame and reads: ADDIU sp, ten SDs, the LWs of s1 and s3, a0, the JAL of 0x3BD130 at 0x3BD318 "
               "with a1 in its slot (16)"},
    {0x3BD320, "repeat counter: LW, SLTI, BEQ to 0x3BD334 with the ADDIU in its slot (4), SW (1); state: LHU a1, "
               "SLTIU, BEQ to the common end 0x3BDBA8 with LUI v0 0x52 in its slot (4); SLL, ADDU, LW, two spare "
               "words, JR at 0x3BD358 (7)"},
    {0x3BD360, "state 0: the JALs at 0x3BD360, 0x3BD374, 0x3BD37C, 0x3BD384, 0x3BD38C, 0x3BD3A0 (2, 5, 2, 2, 2, "
               "5); each check: BEQ over 0x3BFEA0 with its mask in the slot (2), the JAL (2), BNE with v1 = 1 (2)"},
    {0x3BD3C0, "searches: count tests 0x3BD3C0 (LH, SB of the mark, a1, LUI, BLEZ with ADDIU: 6), 0x3BD474 (5, "
               "its ADDIU in the next block), 0x3BD524 (v1 = 1 first: 6); position 0 at 0x3BD3D8, 0x3BD488, "
               "0x3BD53C (five words, BNE: 10, with three, two and two spare words); found: SB, B, slot and a "
               "spare word (the third with the timer's LW in the slot); 0x3BD570 LH of the count (1); loops "
               "(0x3BD410, 0x3BD4C0, 0x3BD574): the step, a spare word, BEQ out (7), the kind, BNE back (9); "
               "SB of the position (1) in the first two"},
    {0x3BD574, "third loop: the BNE back carries the timer's LW in its slot on every pass, so the found path "
               "is the B to 0x3BD5C4 at 0x3BD5B4 with the SB in its slot (16 + 2 + 4 = 22); 0x3BD5BC spare"},
    {0x3BD5C0, "state 1: LW (1); 0x3BD5C4 ADDIU, SLTI, BNE to 0x3BD600 with the SW in its slot (4); ADDIU 481, BNE "
               "to 0x3BD5F0 with a0 = 1 (3), the JAL (2); 0x3BD5E8 J with LHU a1 (2); 0x3BD5F0 LHU, ADDIU, J, SH "
               "(4)"},
    {0x3BD600, "ANDI, BNEL with the clearing SW (3); LH, BEQ to 0x3BD624 (3); 0x3BD618 SH, J 0x3BD7E4 with SH "
               "(3); 0x3BD624 LW of the counter, SRL, ANDI, ANDI, BEQ with s2 = bit 14 (6), ADDIU -1 (1); "
               "0x3BD640 SRL, ANDI, SLTI, BEQ with ANDI (5); 0x3BD654 SLTU, SUBU, SLL, SRA, a spare word, BEQ (7); "
               "SW, DADDU and a spare word (3); 0x3BD67C ANDI, BEQ with SLTI (3), BEQL with the SW (2); 0x3BD690 "
               "BEQ to 0x3BD6A0 with a0 = 3 (2), the JAL (2)"},
    {0x3BD6A0, "target: LH, LB, ADDU, SLL, SRA, LUI fp, SLT, BLTZ to 0x3BD6D4 (9); BNEZ to 0x3BD6E4 (11); B to "
               "0x3BD6E0 (13) and its SUBU (14); 0x3BD6D4 two spare words and the count negated (13 with the "
               "shared SUBU); 0x3BD6E4 seven words, two spare, BEQ k = 1 (11); ADDIU 6, BNE (3); 0x3BD724 SLTI, "
               "BEQ with SLL (3), SRA, ADDIU -1, B with MOVZ (4); 0x3BD740 ADDIU 10, five spare words, BNE with "
               "v0 = d (8); 0x3BD768 BNEZ with v0 = d (2); BNEZ s2 to 0x3BD77C with SLL (4), ADDIU -1 (5), "
               "0x3BD77C SRA (5 or 6 to the move)"},
    {0x3BD780, "move: LBU, ADDIU 26, ADDU, SLL, SRA, BLTZ with the count's LBU (7); SLT, BNEZ to 0x3BD7D4 with "
               "the cursor's SB (10); SUBU, a spare word, B with SB (14); 0x3BD7B8 ADDU, two spare words, B with "
               "SB (12); 0x3BD7CC-0x3BD7D0 spare; 0x3BD7D4 MULT, SLL, SRA, SH (4); 0x3BD7E4 BEQ to 0x3BD7FC with "
               "v - 4 (2), BGTZL to 0x3BD800 with its SH (4), ADDIU v + 4 and SH (v < 0), 0x3BD7FC a spare "
               "word, 0x3BD800 LH, XOR, ANDI, a spare word, BNEL to 0x3BD818 with the SH of 0 (6): v = 0 9 "
               "(no store), v > 0 10, v < 0 13 to 0x3BD818"},
    {0x3BD818, "ANDI, BEQ to 0x3BD834 with a0 = 3 (3); JALs at 0x3BD824, 0x3BD82C, 0x3BD834; 0x3BD83C SH, LB, "
               "SLL, ADDU, LH, SLL, LUI s0, ADDU, LBU, SLTIU, BEQ (12); SLL, LUI, ADDU, LW, JR (6); 0x3BD88C SLTI, "
               "BNEZ to 0x3BD8A8 with the clearing SW (3); 0x3BD898 (3); 0x3BD8A4 SW (1), the JAL with s0 = "
               "0x51EFE0 in its slot; 0x3BD8B0 a0 = the kind, five spare words, the JAL at 0x3BD8C8 (8); 0x3BD8D0 ANDI, BEQ "
               "with the SH (3); ten words and the JAL at 0x3BD904 with the kind's SH (12); 0x3BD90C (4)"},
    {0x3BD91C, "state 2: the JAL (2), J to 0x3BDB9C (2), state 4's call of 0x3B8900; state 3: ADDIU, J, SH (3)"},
    {0x3BD938, "state 4: LHU, BEQ with a2 (3); LH, ANDI, DADDU, ANDI, SLTIU, BEQ to 0x3BDB90 with LUI (7; a1 "
               "still holds the state from the dispatch); SLL, ADDU, LW, JR at 0x3BD96C (5); 0x3BD974 ANDI, ADDIU, "
               "a spare word, BEQ to 0x3BDA64 (5); 0x3BD990 SLTI, s1 = 0, BEQL to 0x3BD9EC with s1 = 2 s3 "
               "(4: 7 with 0x3BD9EC's ADDIU and the JAL, 9 with the loop's first pass); 0x3BD9A0 SLTI, BEQ (3), "
               "the JAL (2); BLTZL and BNEL back with s1 + 1 (2); 0x3BD9CC J to 0x3BDA2C with a1 (2); 0x3BD9D4 a0, a1, s4, a spare word, J at 0x3BD9E4 with the state's SH "
               "(6: 9 from the head); the flips 0x3BD9F8 (one spare word), 0x3BDA0C, 0x3BDA20 (one spare "
               "word at 0x3BDA30)"},
    {0x3BDA6C, "SLTI, BNEZ to 0x3BDA88 with the LH (3), the JAL; 0x3BDA80 B to 0x3BDA94 with v0 = 6 (2); 0x3BDA88 "
               "the JAL with a0 = 0; 0x3BDA90 ADDIU (1), 0x3BDA94 BNE to 0x3BDAA8 with a0 = s2 (2); (z): B to "
               "0x3BDB2C with a0 = 1 at 0x3BDAB0, 0x3BDAD4, 0x3BDAF0, 0x3BDB0C"},
    {0x3BDB88, "BNEZ s4 to 0x3BDBA8 with LHU a1 (2); 0x3BDB90 a0 = 5 and the JAL (3); 0x3BDBA4 LHU a1 (1); the "
               "common end 0x3BDBA8 SLL, BLEZ to 0x3BDE60 with the LH of gp-0x74D0 (3), the JAL (2)"},
    {0x3BDC1C, "LH, LH, ADDIU, BNE to 0x3BDC44 with s3 (5); LW, SLTI, DADDU and two spare words (5); five words "
               "(5)"},
    {0x3BDC58, "row index: LH, LB, ADDU, ADDIU, SLL, SRA, BLTZ to 0x3BDC8C with SLT (8); BNEZ to 0x3BDCA0 with "
               "LBU (10); B to 0x3BDC94 (12), 0x3BDC88 spare; 0x3BDC8C LBU, negation; 0x3BDC94 SUBU, SLL, SRA "
               "(r < 0: 13, r >= count: 15); 0x3BDCA0 eight words, BEQ k = 1 (10); ADDIU 6, BNE (3)"},
    {0x3BDCDC, "SLTI, BNEZL to 0x3BDD68 with s1 = 0x16 (3), LBU of the kind (1), 0x3BDCEC BNE k = 10 with a2 = 5 "
               "(2); 0x3BDCFC BNEZ with a2 = 5 (2), B to 0x3BDD68 with s1 = 0x16 (2); 0x3BDD68 a2 = 5 (1), "
               "0x3BDD6C a0, a1, the JAL with a3 (4)"},
    {0x3BDD0C, "marks: LHU, ANDI, BEQ to 0x3BDD70 with a0 (4); BEQ s5 to 0x3BDD6C with the kind's LBU (2); k = 8: "
               "ADDIU, BNE to 0x3BDD40 with v0 = 9, LBU, a spare word, BNEL to 0x3BDD70 with s1 = 9 (8); "
               "0x3BDD40 k = 9: BNE to 0x3BDD54 with the LBU, a spare word, BNEL to 0x3BDD6C with s1 = 9 (5); "
               "0x3BDD54 k = 10: BNE to 0x3BDD70 with the LBU (2), BEQ to 0x3BDD6C (2), s1 = 9 (1), on through "
               "0x3BDD68: 7, 10, k 8 16 or 20, k 9 18 or 19, k 10 21 or 19, other kinds 16"},
    {0x3BDD7C, "eleven words and the JAL at 0x3BDDA8 with s3 + 0x1A (13); 0x3BDDB0 four words, BNEZ back with "
               "LUI a1 (6), four words and the JAL at 0x3BDDD8 with LUI s0 (12 in all); 0x3BDDE0 (5); 0x3BDDF4 "
               "LHU, ADDIU, ADDIU, SH, a spare word, the divide guard with DIVU in its slot and the BREAK at "
               "0x3BDE10 (8); MFLO, ANDI, BEQ with the LHU of gp-0x62B0 (4); SLTIU, BNEZ to 0x3BDE4C with a0 (3); "
               "BEQ s5 with a0 = 0xB7 (2); two words and the JAL at 0x3BDE40 with a3 (4)"},
    {0x3BDE48, "a0 (1), 0x3BDE4C a1, a2 and the JAL (4); 0x3BDE5C LH (1), 0x3BDE60 ADDIU 3, BNE to 0x3BDE74 with "
               "a0 = 5 (3), the JALs at 0x3BDE6C and 0x3BDE74; 0x3BDE7C BNEL with the timer's SW (2), ten LDs, JR "
               "ra with ADDIU sp (12); 0x3BDEB4 spare"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kMenuTwinMarks[] = {
    {0x3BD338, 0x3BD33C, kit::TwinKind::compare, "never negative: a1 an unsigned halfword just before"},
    {0x3BD654, 0x3BD658, kit::TwinKind::compare, "never negative: a1 masked with 0x1000 just before"},
    {0x3BD860, 0x3BD864, kit::TwinKind::compare, "never negative: s1 an unsigned byte just before"},
    {0x3BD954, 0x3BD958, kit::TwinKind::compare, "never negative: v1 masked with 0xFFFF just before"},
    {0x3BDE0C, 0x3BDE10, kit::TwinKind::muldiv, "never negative: v0 an unsigned halfword and v1 the constant 24 just before"},
    {0x3BDE24, 0x3BDE28, kit::TwinKind::compare, "never negative: v0 an unsigned halfword just before"},
    {0x3BDC20, 0x3BDC24, kit::TwinKind::load, "the value is only compared for equality with 1"},
    {0x3BDE5C, 0x3BDE60, kit::TwinKind::load, "the value is only compared for equality with 3"},
    {0x3BD368, 0x3BD36C, kit::TwinKind::load, "the state gets 1 added and is stored back at its own width"},
    {0x3BD3C0, 0x3BD3C4, kit::TwinKind::load, "the count 0x3BD130 stored at sp+0x20 at the head: 0 to 12, one per pass of its twelve"},
    {0x3BD3D8, 0x3BD3DC, kit::TwinKind::load, "a list index 0x3BD130 stored (0 to 11), and the kind, only compared for equality with 8"},
    {0x3BD410, 0x3BD414, kit::TwinKind::compare, "a1 counts up by one from 0 below the count t0, at most 12"},
    {0x3BD410, 0x3BD414, kit::TwinKind::shift, "a1 counts up by one from 0 below the count t0, at most 12"},
    {0x3BD42C, 0x3BD430, kit::TwinKind::load, "a list index 0x3BD130 stored (0 to 11), and the kind, only compared for equality with 8"},
    {0x3BD474, 0x3BD478, kit::TwinKind::load, "the count 0x3BD130 stored at sp+0x20 at the head: 0 to 12, one per pass of its twelve"},
    {0x3BD488, 0x3BD48C, kit::TwinKind::load, "a list index 0x3BD130 stored (0 to 11), and the kind, only compared for equality with 9"},
    {0x3BD4C0, 0x3BD4C4, kit::TwinKind::compare, "a1 counts up by one from 0 below the count t0, at most 12"},
    {0x3BD4C0, 0x3BD4C4, kit::TwinKind::shift, "a1 counts up by one from 0 below the count t0, at most 12"},
    {0x3BD4DC, 0x3BD4E0, kit::TwinKind::load, "a list index 0x3BD130 stored (0 to 11), and the kind, only compared for equality with 9"},
    {0x3BD528, 0x3BD52C, kit::TwinKind::load, "the count 0x3BD130 stored at sp+0x20 at the head: 0 to 12, one per pass of its twelve"},
    {0x3BD53C, 0x3BD540, kit::TwinKind::load, "a list index 0x3BD130 stored (0 to 11), and the kind, only compared for equality with 10"},
    {0x3BD570, 0x3BD574, kit::TwinKind::load, "the count 0x3BD130 stored at sp+0x20 at the head: 0 to 12, one per pass of its twelve"},
    {0x3BD574, 0x3BD578, kit::TwinKind::compare, "a1 counts up by one from 0 below the count t0, at most 12"},
    {0x3BD574, 0x3BD578, kit::TwinKind::shift, "a1 counts up by one from 0 below the count t0, at most 12"},
    {0x3BD590, 0x3BD594, kit::TwinKind::load, "a list index 0x3BD130 stored (0 to 11), and the kind, only compared for equality with 10"},
    {0x3BD640, 0x3BD644, kit::TwinKind::shift, "only bit 0 of the result is kept (the ANDI 1 next), where SRL and SRA agree"},
    {0x3BD6A0, 0x3BD6A4, kit::TwinKind::load, "the count 0x3BD130 stored at sp+0x20 at the head: 0 to 12, one per pass of its twelve"},
    {0x3BD6F8, 0x3BD6FC, kit::TwinKind::load, "the kind is only compared for equality with 1, 6 and 10"},
    {0x3BD798, 0x3BD79C, kit::TwinKind::load, "the low byte of the count 0x3BD130 stored at sp+0x20 at the head: 0 to 12, one per pass of its twelve"},
    {0x3BD79C, 0x3BD7A0, kit::TwinKind::compare, "a2 is not negative here (the BLTZ before) and a1 is the count's low byte, 0 to 12"},
    {0x3BD7EC, 0x3BD7F0, kit::TwinKind::zero_branch, "v0 is never 0 here: the BEQ just before leaves on 0"},
    {0x3BD8F4, 0x3BD8F8, kit::TwinKind::load, "a list index 0x3BD130 stored, 0 to 11"},
    {0x3BD9A0, 0x3BD9A4, kit::TwinKind::compare, "the slot counter s1 counts up by one from 0 to 4"},
    {0x3BDBB0, 0x3BDBB4, kit::TwinKind::load, "the value is only compared for equality with 3"},
    {0x3BDBC0, 0x3BDBC4, kit::TwinKind::load, "the value is only compared for equality with 3"},
    {0x3BDC58, 0x3BDC5C, kit::TwinKind::load, "the count 0x3BD130 stored at sp+0x20 at the head: 0 to 12, one per pass of its twelve"},
    {0x3BDC5C, 0x3BDC60, kit::TwinKind::load, "only its low byte counts: the SLL 24 and SRA 24 after the adds"},
    {0x3BDC7C, 0x3BDC80, kit::TwinKind::load, "the low byte of the count 0x3BD130 stored at sp+0x20 at the head: 0 to 12, one per pass of its twelve"},
    {0x3BDC8C, 0x3BDC90, kit::TwinKind::load, "the low byte of the count 0x3BD130 stored at sp+0x20 at the head: 0 to 12, one per pass of its twelve"},
    {0x3BDCB8, 0x3BDCBC, kit::TwinKind::load, "the kind is only compared for equality with 1, 6, 8, 9 and 10"},
    {0x3BDCE8, 0x3BDCEC, kit::TwinKind::load, "the kind is only compared for equality with 8, 9 and 10"},
    {0x3BDD20, 0x3BDD24, kit::TwinKind::load, "the kind is only compared for equality with 8, 9 and 10"},
    {0x3BDDB8, 0x3BDDBC, kit::TwinKind::shift, "the row counter s2 counts up by one from 0 to 5"},
    {0x3BDDBC, 0x3BDDC0, kit::TwinKind::compare, "the row counter s2 counts up by one from 0 to 5"},
    {0x3BDE08, 0x3BDE0C, kit::TwinKind::any, "the divisor v1 is the constant 24"},
    {0x3BD5EC, 0x3BD5F0, kit::TwinKind::load, "a1 only feeds the SLL by 16 at 0x3BDBA8, which drops the bits where LH and LHU differ; nothing after reads a1 before it is set (0x3BCBC8 and its steps, 0x39C778 and 0x3BFF40 take no a1)"},
    {0x3BD5F0, 0x3BD5F4, kit::TwinKind::load, "a1 only feeds the SLL by 16 at 0x3BDBA8, which drops the bits where LH and LHU differ; nothing after reads a1 before it is set (0x3BCBC8 and its steps, 0x39C778 and 0x3BFF40 take no a1)"},
    {0x3BDB8C, 0x3BDB90, kit::TwinKind::load, "a1 only feeds the SLL by 16 at 0x3BDBA8, which drops the bits where LH and LHU differ; nothing after reads a1 before it is set (0x3BCBC8 and its steps, 0x39C778 and 0x3BFF40 take no a1)"},
    {0x3BDBA4, 0x3BDBA8, kit::TwinKind::load, "a1 only feeds the SLL by 16 at 0x3BDBA8, which drops the bits where LH and LHU differ; nothing after reads a1 before it is set (0x3BCBC8 and its steps, 0x39C778 and 0x3BFF40 take no a1)"},
    {0x3BDAAC, 0x3BDAB0, kit::TwinKind::load, "the halfword is 3 here: found equal to 3 at 0x3BD980 or stored as 3 at 0x3BDA5C, and the calls between (0x397828, 0x3B0378) do not write it"},
};
}  // namespace tu_003bc000_menu_layout
