#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B4000: the two-sided list screen 0x3B6C68 (0x3B6C68-0x3B77B7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B4000_LISTS(X) \
  X(0x3B6C68, 0x3B77B8)

namespace tu_003b4000_lists_layout {
// Reconstructed, not read: the entries (return points and loop heads), the
// frame, the calls with their arguments and the stores are stated; the words
// between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kListsPlacedLayout[] = {
    {0x3B6C68, "reconstructed: the two-sided list screen"},
    {0x3B6C68, "frame 0x150 (s0-s7, fp, ra at 0xB0 .. 0x140): ADDIU, ten SDs, s7 (12); the block's address (2) "
               "and its four doublewords by LDL/LDR, each stored twice by SDL/SDR (24); 0x3B6D00 the finished "
               "word, BNE with the timer's LHU in its slot, ADDIU, SH (5); 0x3B6D14 the three counters, s1, s0, "
               "k and the input base (7), 0x3B6D30-0x3B6D64 fourteen NOPs; loop head 0x3B6D68: the JAL of "
               "0x3B00F0 with a0 = k in its slot (2); 0x3B6D70 BEQ with SLL in its slot, the two words and ORs "
               "(7), 0x3B6D8C k + 1, SLTI, BNE back / NOP (4); ANDI 0x100, BEQ to 0x3B6DC0 with the depth's LUI "
               "in its slot (3), the JAL of 0x3B6C00 / NOP (2); 0x3B6DB0 64 and its SH, B 0x3B7788 with v0 = 0 "
               "in its slot (4); 0x3B6DC0 ORI, SW, a0, the JAL of 0x3CD868 with a1 = 0 in its slot (5); "
               "0x3B6DD4 the JAL of 0x3BF180 with a0 in its slot (2); 0x3B6DDC six arguments and the JAL of "
               "0x3C6C60 with t1 in its slot (8); 0x3B6DFC the JAL of 0x3C9358 with a0 = 2 in its slot (2)"},
    {0x3B6E04, "the scroll: the finished word, BEQ with n's LBU in its slot, SLTI 3, BNE with the remaining "
               "distance's LH in its slot, BNE with SRL in its slot (7), d x 80 and its SH (9); 0x3B6E44 -8, "
               "BGTZ / NOP, 8, BLTZ / NOP, 0 (7); 0x3B6E60 the distance's step and SH, p, bit 15, BNE to "
               "0x3B6EC8 with n - 3 in its slot (7), 80 (n - 3), SLT, MOVN (5); 0x3B6E90 (entry, reached back "
               "from 0x3B6EC8) p's SH; 0x3B6E94 the timer, 80, DIV, MFLO, SLTI 3, BEQ to 0x3B6ED0 / NOP (7), "
               "the timer against 320, BNE to 0x3B6ED8 / NOP (4), B 0x3B6ED8 with fp = 3 in its slot (2); "
               "0x3B6EC8 B 0x3B6E90 with p = 0 in its slot (2); 0x3B6ED0 SLT, MOVN (2); 0x3B6ED8 three "
               "arguments (3), 0x3B6EE4-0x3B6F04 nine NOPs, the JAL of 0x3DBAA8 with a3 = 296 in its slot (2); "
               "0x3B6F10 the two counts, list 1's address and its SW (4), BLEZ fp to 0x3B75E4 with i = 0 in its "
               "slot (2), 0x3B6F28-0x3B6F2C two NOPs"},
    {0x3B6F30, "row loop head 0x3B6F30: the slide's address, LW, + 12, SW, SLTI 150, BNE to 0x3B6FF4 with s2 = 0 "
               "in its slot (9); SLT, BEQ to 0x3B6F98 with the drop's LW in its slot, 224, BNE to 0x3B6F98 with "
               "n - 1 in its slot, 4, BNE to 0x3B6F7C with v1 = 4 in its slot, 5 (10), 0x3B6F7C-0x3B6F8C five "
               "NOPs, the JAL of 0x374CD8 with a1 = 0 in its slot (2); 0x3B6F98 the finished word, the drop's "
               "address, BNE with its ADDU in the slot, LW, -2, SW (8); 0x3B6FB8 the last-row tests with their "
               "BNEs and B (11); 0x3B6FE0 the finished word's SW (2); 0x3B6FE8 s2 = 0x8000, 150 and its SW (3); "
               "0x3B6FF4 SLT, BEQ to 0x3B75C8 / NOP (3)"},
    {0x3B7000, "each half from 0x3B7000 and 0x3B7288: x, y and the row's address (11 or 12), the value and mark "
               "words' stores (7 or 5), c = 0; for each of its two values: LH, BLTZ past it with SLL in its slot, "
               "ADDU, SW, the two S and L halfwords, the slot, two BNEs and a B with the mark in their slots, "
               "the second pair and two BNEs, the mark 1, its SW and c + 1 (23); the template flag by two LWs, "
               "OR, SLTU, BEQ s2 with MOVZ in its slot, BEQ with 1 in its slot, the marked word's SW, BNE with "
               "the first value's LW in its slot, the second's LW (12), the count, the list's address, SLL, "
               "ADDU, SW, + 1 and SW (7), x and y (2), NOPs up to the JAL of 0x3B6808 at 0x3B71B4 or 0x3B740C "
               "with the template number in its slot; after it from 0x3B71BC and 0x3B7414: w74, a0, a2, BLTZ "
               "to +0x94 with a1 in its slot, t0, t1, OR and the JAL of 0x3B6968 with a3 = 0 in its slot (10); "
               "six argument words and the JAL of 0x3B6AC0 with a3 = 0 in its slot (8); seven and the JAL of "
               "0x3B6968 / NOP (9); six and the JAL of 0x3B6AC0 with a3 = 1 in its slot (8); B to the join / NOP "
               "(2); +0x94 t0, t1, OR, a3 = 2 and the JAL of 0x3B6968 / NOP (6); six and the JAL of 0x3B6AC0 "
               "with a3 = 2 in its slot (8)"},
    {0x3B74E0, "q by ADDIU, SUBU, SRA, SRL, ADDU, SRA (6), the first number's arguments (5), 0x3B750C-0x3B7524 "
               "seven NOPs, the JAL of 0x3C6C60 with a3 in its slot (2); 0x3B7530 the second's arguments with "
               "the x by SLTI and MOVN (11), 0x3B755C-0x3B7570 six NOPs, the JAL of 0x3C6C60 with t2 in its "
               "slot (2); 0x3B757C the two marked words, BEQ, BNE with the counter's LHU in its slot, + 1, B to "
               "0x3B75C8 with the SH in its slot (8), 0x3B75A0 NOP, 0x3B75A4 the left counter (4), 0x3B75B4 the "
               "right one (4), 0x3B75C4 NOP; 0x3B75C8 i + 1, SLT, BNE back to 0x3B6F30 / NOP (4), 0x3B75D8-"
               "0x3B75E0 three NOPs; 0x3B75E4 three arguments, 0x3B75F0-0x3B75F8 three NOPs, the JAL of "
               "0x3DBAA8 with a3 = 447 in its slot (2)"},
    {0x3B7604, "the banner: the finished word, BEQ to 0x3B76E0 with gp-0x74D8's LHU in its slot, ANDI 4, 19, 2, "
               "MOVN (7), the JAL of 0x35A1E8 with a0 in its slot (2); 0x3B7628 a1, a2, t1, 3, BNE to 0x3B7654 "
               "with the byte +0x1A in its slot (6), the first format, a3 = 2, B 0x3B7680 with t0 = 232 in its "
               "slot (5); 0x3B7654 2, BNE to 0x3B7690 with a3 = c in its slot, the second format, 134, t2 by "
               "XORI, SLTIU and B 0x3B76B4 with SUBU in its slot (10), 0x3B767C NOP; 0x3B7680 the JAL of "
               "0x3C6C60 / NOP (2), 0x3B7688 B 0x3B76E0 / NOP (2); 0x3B7690 the byte +0x1C, LUI, + 1, 179, BNE "
               "to 0x3B76D8 with the fourth format in its slot, the third format, B 0x3B76D8 with 153 in its "
               "slot (9); 0x3B76B4 the JAL of 0x3C6C60 / NOP (2), 0x3B76BC B 0x3B76E0 / NOP (2), 0x3B76C4-"
               "0x3B76D4 five NOPs; 0x3B76D8 the JAL of 0x3C6C60 / NOP (2)"},
    {0x3B76E0, "the icon rows: a0, a1 and the JAL of 0x3B6620 with a2's LW in its slot (4); 0x3B76F0 the first "
               "total's eight registers and four stack words (16), the JAL of 0x3C6C60 with the last SW in its "
               "slot (2); 0x3B7738 six arguments, the JAL with t1 in its slot (8); 0x3B7758 seven, the JAL with "
               "t2's LH in its slot (9); 0x3B777C the JAL of 0x3B6BD8 / NOP (2); 0x3B7784 SLTU (1); 0x3B7788 "
               "ten LDs, JR ra / pop (12)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kListsTwinMarks[] = {
    {0x3B6E20, 0x3B6E24, kit::TwinKind::shift, "only bit 0 of the result is kept (andi 1), dead on the branch's path"},
    {0x3B6E28, 0x3B6E2C, kit::TwinKind::shift, "only bit 0 of the result is kept (andi 1)"},
    {0x3B6EA4, 0x3B6EA8, kit::TwinKind::compare, "never negative: s5 an unsigned byte"},
    {0x3B6FB8, 0x3B6FBC, kit::TwinKind::compare, "never negative: s5 an unsigned byte"},
    {0x3B6F54, 0x3B6F58, kit::TwinKind::compare, "the row s6 counts up by one from 0 and s5 is an unsigned byte"},
    {0x3B6FF4, 0x3B6FF8, kit::TwinKind::compare, "the row s6 counts up by one from 0 and s5 is an unsigned byte"},
    {0x3B6FD4, 0x3B6FD8, kit::TwinKind::compare, "the row s6 counts up by one from 0"},
    {0x3B7538, 0x3B753C, kit::TwinKind::compare, "the row s6 counts up by one from 0"},
    {0x3B75CC, 0x3B75D0, kit::TwinKind::compare, "the row s6 counts up by one from 0 and fp is above 0 (blez before)"},
    {0x3B7590, 0x3B7594, kit::TwinKind::load, "the value plus one is only stored back as a halfword"},
    {0x3B75A4, 0x3B75A8, kit::TwinKind::load, "the value plus one is only stored back as a halfword"},
    {0x3B75B8, 0x3B75BC, kit::TwinKind::load, "the value plus one is only stored back as a halfword"},
    {0x3B6D90, 0x3B6D94, kit::TwinKind::compare, "the counter s3 counts up by one from 0 to 4"},
    {0x3B710C, 0x3B7110, kit::TwinKind::compare, "the OR of the two mark words, each stored as 0 or 1 just before"},
    {0x3B7390, 0x3B7394, kit::TwinKind::compare, "the OR of the two mark words, each stored as 0 or 1 just before"},
    {0x3B7784, 0x3B7788, kit::TwinKind::compare, "0x3B6BD8 answers 0 or 1 (its own SLTU)"},
    {0x3B763C, 0x3B7640, kit::TwinKind::load, "the byte is only compared for equality with 2, then loaded again"},
    {0x3B770C, 0x3B7710, kit::TwinKind::load,
     "the counter is cleared at 0x3B6D14 and raised by at most one a row, of at most 255 rows"},
    {0x3B772C, 0x3B7730, kit::TwinKind::load,
     "the counter is cleared at 0x3B6D14 and raised by at most one a row, of at most 255 rows"},
    {0x3B7778, 0x3B777C, kit::TwinKind::load,
     "the counter is cleared at 0x3B6D14 and raised by at most one a row, of at most 255 rows"},
    {0x3B6D08, 0x3B6D0C, kit::TwinKind::load, "the value plus two is only stored back as a halfword"},
    {0x3B6E88, 0x3B6E8C, kit::TwinKind::compare,
     "a0 = 80 (n - 3) with n an unsigned byte of at least 3; p is not negative here (a negative p has bit 15 set "
     "and took the branch before)"},
    {0x3B6E10, 0x3B6E14, kit::TwinKind::compare, "never negative: s5 an unsigned byte just before"},
    {0x3B705C, 0x3B7060, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3B70B8, 0x3B70BC, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3B7060, 0x3B7064, kit::TwinKind::load, "the value is only compared for equality with 0 or 1"},
    {0x3B7084, 0x3B7088, kit::TwinKind::load, "the value is only compared for equality with 0 or 1"},
    {0x3B70BC, 0x3B70C0, kit::TwinKind::load, "the value is only compared for equality with 0 or 1"},
    {0x3B70E0, 0x3B70E4, kit::TwinKind::load, "the value is only compared for equality with 0 or 1"},
    {0x3B72E0, 0x3B72E4, kit::TwinKind::load, "the value is only compared for equality with 0 or 1"},
    {0x3B72E4, 0x3B72E8, kit::TwinKind::load, "the value is only compared for equality with 0 or 1"},
    {0x3B7308, 0x3B730C, kit::TwinKind::load, "the value is only compared for equality with 0 or 1"},
    {0x3B733C, 0x3B7340, kit::TwinKind::load, "the value is only compared for equality with 0 or 1"},
    {0x3B7340, 0x3B7344, kit::TwinKind::load, "the value is only compared for equality with 0 or 1"},
    {0x3B7364, 0x3B7368, kit::TwinKind::load, "the value is only compared for equality with 0 or 1"},
};
}  // namespace tu_003b4000_lists_layout
