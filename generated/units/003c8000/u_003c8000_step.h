#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C8000: the board match's frame step (0x3CB900-0x3CBE17): the end
// check, the dispatch through the game's six words at 0x5204F0 into the
// state blocks, the playing state with its turn end, and the common tail
// with the delay timer, the frame counter and the drawing calls.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C8000_STEP(X)                            \
  X(0x3CB900, 0x3CBE18) /* match frame step */

namespace tu_003c8000_step_layout {
// Reconstructed, not read: the entries, the frame, the call sites, the jump
// table and the stores are stated; the words between them are placed, and
// every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kStepPlacedLayout[] = {
    {0x3CB900, "reconstructed: the match frame step's entry, end check, dispatch, state blocks and tail"},
    {0x3CB900, "entry: frame 96 (SQ s0-s4 at 0-64, ra at 80) (7), s4, s2, s3, a0, NOP, JAL 0x3BDF68 at "
               "0x3CB930 / s1 = 1 (7); 0x3CB938 LH state, SLTI 3, BNE / NOP, LW +4, SLTI 3, BNE / NOP, JAL "
               "0x3AF448 at 0x3CB958 / NOP (10); 0x3CB960 LH c, BEQ r / NOP, BEQ c / c + 1, SH, SLL/SRA 16, "
               "SLTI 4, BNE / NOP, JAL 0x3B7A68 at 0x3CB98C / NOP (13); 0x3CB994 JAL 0x3992C8 / a0 = 1; "
               "0x3CB99C B 0x3CBDE4 / v0 = 1; 0x3CB9A4 LH c, BNE / NOP, NOP, JAL 0x3B1378 at 0x3CB9B4 / NOP "
               "(6); 0x3CB9BC BEQ / NOP, JAL 0x3AF380 at 0x3CB9C4 / NOP (4); 0x3CB9CC the three stores (4); "
               "0x3CB9DC LH a0, SLTIU 6, BEQ to the tail / SLL, LUI, ADDU, LW 0x5204F0 + 4s, JR at 0x3CB9F8 / "
               "NOP (9); 0x3CBA00-0x3CBA08 filler"},
    {0x3CBA0C, "states 0-3: SW, SH, a1 = gp - 27112, j = 0, NOP (5); 0x3CBA20 (entry 300) LW, SLTI 34, BNE / j + 1, "
               "SW 0, SLTI 2, BNE back / a1 + 4 (8), NOP, JAL 0x3A6BD0 at 0x3CBA44, 0x346600 at 0x3CBA4C, "
               "0x343F88 at 0x3CBA54 (each / NOP); 0x3CBA5C state 1 (2); 0x3CBA64 state 2 (2); 0x3CBA6C s0 = 1, "
               "LBU and seven stores, JAL 0x3C9778 at 0x3CBA90 / a0 (11); 0x3CBA98 SW +4, 18, SW +16, JAL "
               "0x3AE7C8 at 0x3CBAA4 / SW +28 (5); JAL 0x3C94F0 at 0x3CBAAC / NOP; 0x3CBAB4 LBU, BNE / NOP, "
               "NOP, JAL 0x3CC0E0 at 0x3CBAC4 / a0 (6); 0x3CBACC a0, JAL 0x3CB508 at 0x3CBAD0 / a1 (3); "
               "0x3CBAD8 s1 = 0, SW s0 +24, 3, SH state, SH gp-29756, B tail / SW s0 +20 (7); 0x3CBAF4 SH, 4, "
               "SH state, s1 = 0, JAL 0x3992C8 at 0x3CBB04 / a0 = 0 (6); 0x3CBB0C B tail / NOP"},
    {0x3CBB14, "state 4: LBU, BNE / NOP, LW +28, BNE / NOP, LW +8, BLEZ / -1, SW, NOP, JAL 0x3AEA30 at 0x3CBB40 / "
               "a0 (13); JAL 0x3CA470 at 0x3CBB4C and 0x3CBB58 (a0, JAL / a1) (6); 0x3CBB60 LB, BNE / NOP, LW "
               "+28, BNE / NOP, JAL 0x3B0820 at 0x3CBB78 / a0 (8); 0x3CBB80 the two count tests (10), JAL "
               "0x3B0458 at 0x3CBBA8 / NOP; JAL 0x3B04A0 at 0x3CBBB0 / s0 = v0; 0x3CBBB8 the three turn-end "
               "tests (8); 0x3CBBD8 v0 = 1 in BNE's slot, SW, SW, SH, LH t into s0, BLEZ to 0x3CBC40 / SLTI 5, "
               "BEQ to 0x3CBC24 / 4, SH gp-29756, BNE to 0x3CBC14 / a0 = 0, NOP, JAL 0x39A168 at 0x3CBC0C / "
               "a1 = 5 (15); 0x3CBC14 SW s1 gp-29200, 20, SW gp-29136, SW s1 +28 (s1 is 1 in the playing "
               "state), JAL 0x3AF448 at 0x3CBC24 / NOP (6); 0x3CBC2C BEQ / t - 1, B tail / SH (4), 0x3CBC3C "
               "filler; 0x3CBC40 a0 = 1, JAL 0x3992C8 at 0x3CBC44 / SH gp-27128 (3); JAL 0x3ADFA8 at 0x3CBC4C "
               "/ NOP; 0x3CBC54 5, B tail / SH state (3)"},
    {0x3CBB14, "turn end: the call of 0x3AF448 sits at 0x3CBC24 (its callers' sites 0x3CB958 and 0x3CBC24), "
               "so 0x3CBC14 is the return of 0x39A168 and the three pause stores fill 0x3CBC14-0x3CBC20 "
               "before it; the no-turns-left block (0x3992C8 returning at 0x3CBC4C, 0x3ADFA8 at 0x3CBC54) "
               "follows; t > 4 branches straight to the call"},
    {0x3CBC60, "state 5: a0, JAL 0x3CB610 at 0x3CBC64 / a1 (3); 0x3CBC6C LBU, SH, LBU, SH, B 0x3CBDE4 / v0 = 1 "
               "(6)"},
    {0x3CBC84, "tail: LW +16, BEQ / d - 1, BNE / SW, JAL 0x39A0C0 at 0x3CBC98 / a0 = 0 (7); 0x3CBCA0 LW +4, "
               "+1, JAL 0x39C778 at 0x3CBCA8 / SW (4); 0x3CBCB0 BNE / LH, BNE / LBU, BEQ / NOP, NOP, JAL "
               "0x3AE670 at 0x3CBCCC / a0 (9); 0x3CBCD4 BEQ / NOP, JAL 0x3ADFB0 at 0x3CBCDC / NOP (4); JAL "
               "0x3DB690 at 0x3CBCE4 / NOP; B 0x3CBD0C / NOP; JAL 0x3AE698 at 0x3CBCF4 / NOP; 0x3CBCFC BEQ / "
               "NOP, JAL 0x3C4868 at 0x3CBD04 / SW gp-27072 0 (4); 0x3CBD0C LUI/ORI 0xFFB00, SW, a0 = 1, JAL "
               "0x3CD868 at 0x3CBD1C / a1 = 0 (6); JAL 0x3BF180 at 0x3CBD24 / a0; JAL 0x3BECC0 at 0x3CBD2C / "
               "a0; 0x3CBD34 a0, JAL 0x3CCCB8 at 0x3CBD38 / a1 = s1 (3); JAL 0x3BF8F8 at 0x3CBD40 / NOP; "
               "0x3CBD48 LH, BEQ / NOP, JAL 0x3ADFA8 at 0x3CBD54 / NOP (5); JAL 0x3B0340 at 0x3CBD5C / NOP; "
               "0x3CBD64 BEQ / LH state, SLTI 4, BNE / LH gp-27126, BNE / ORI 0x8080, DSLL 16, ORI 0x8080, SD, "
               "s1 = 0, NOP (13); 0x3CBD98 (entry 340) JAL 0x3B0078 / a0 = 0; JAL 0x3BDF60 at 0x3CBDA0 / s0 "
               "= v0; 0x3CBDA8 a0, a1, a2, JAL 0x3B0D50 at 0x3CBDB4 / s1 + 1 (5); 0x3CBDBC SLTI 4, BNE back "
               "/ NOP (3); JAL 0x3BB938 at 0x3CBDC8 / NOP; 0x3CBDD0 BEQ / NOP, JAL 0x3BB900 at 0x3CBDD8 / "
               "a0 = 180 (4); 0x3CBDE0 v0 = 0; 0x3CBDE4 LQ ra, s4-s0, JR ra / ADDIU sp (8); 0x3CBE04-0x3CBE14 "
               "filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kStepTwinMarks[] = {
    {0x3CBA34, 0x3CBA38, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 2"},
    {0x3CBDBC, 0x3CBDC0, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 4"},
    {0x3CBB14, 0x3CBB18, kit::TwinKind::load, "the byte is only tested for zero"},
    {0x3CBD74, 0x3CBD78, kit::TwinKind::load, "the counter is only tested for zero before v0 is set again"},
};
}  // namespace tu_003c8000_step_layout
