/*
 * Gives the unit the address ranges of the board screen's drawing routines, together with two
 * constant tables that account for their instruction words and for sites where either twin gives
 * the same result. The panel routine runs over slots 0 and 1 and calls the picture routine at
 * 0x3CC260 for what it shows. The picture routine hands over to 0x3BEAB0 if the byte at 0x43B800
 * is nonzero. Otherwise it may draw at depth 0xFFFF0, and it then writes back the depth it saved.
 * Each list takes a macro X and applies it to start and end pairs, so the lists fix the routine
 * boundaries, while the tables describe the insides.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3CC000: the board screen's slot panel picture (0x3CC260-0x3CC3DF),
// the panels of both slots (0x3CC3E0-0x3CC6C7), the 36 node icons
// (0x3CC6C8-0x3CC92F) and the pulsing slot cursors (0x3CC9E0-0x3CCCB7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_PANEL(X) \
  X(0x3CC260, 0x3CC3E0) /* a slot's panel picture */ \
  X(0x3CC3E0, 0x3CC6C8) /* both slots' panels */

// Kept apart from the panel and cursor lists because the result sprite at 0x3CC930, listed with
// the icons, lies between this range and the cursors, and ROUTINES must stay in address order. The
// routine steps through 36 records of 12 bytes, and one whose byte at +5 is zero goes straight to
// the counter without a call to 0x3CBFB8. The level starts at 128, and a search through eight list
// entries for a slot brings in 48 when an entry's XOR gives zero, that is, on a match. Layout
// counts are in four-byte words: 11 + 19 = 30 words, or 0x78 bytes, lead from 0x3CC6C8 to the loop
// at 0x3CC740.
#define ROUTINES_003CC000_NODE_ICONS(X) \
  X(0x3CC6C8, 0x3CC930) /* the node icons */

// The slot loop counts down, so slot 1 is drawn before slot 0, and the slot pointer moves back 28
// bytes a turn, from M + 60 to M + 32. The pulse is stepped only while p is zero; a slot whose
// byte at +4 is zero draws nothing. TEX1 and TEST/ALPHA/CLAMP packets go out before the sprite,
// and TEX1 is sent again after it, so an early exit between them would leave the changed state
// behind. Slot 0 can take a strip with vertex alphas through 0x3CD9F8 and 0x3CE078 in place of the
// plain sprite. The result sprite at 0x3CC930 follows the cursor for either slot.
#define ROUTINES_003CC000_CURSORS(X) \
  X(0x3CC9E0, 0x3CCCB8) /* the slot cursors */

namespace tu_003cc000_panels_layout {
// Reconstructed, not read: the entries, frames, calls and stores are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPanelsPlacedLayout[] = {
    {0x3CC260, "reconstructed: the panel picture, both slots' panels, the node icons and the cursors"},
    {0x3CC260, "frame 112 (SQ s0-s5, ra) (8), s5, s1, s2, LUI, LB 0x43B800, BEQ to 0x3CC2D0 / NOP (7); the four "
               "moves, LQ ra, s5-s0, J 0x3BEAB0 at 0x3CC2C8 / ADDIU sp (13); 0x3CC2D0 the mode test and the flag, "
               "BNE to 0x3CC3B8 / t1 = side, BEQ flag to 0x3CC304 / 475, 41, J 0x3CC310 / 238 (12); 0x3CC304 138, "
               "376, 264; 0x3CC310 MOVN x, a0, three NOPs, JAL 0x3CF230 at 0x3CC324 / a1 (7); 0x3CC32C s3, LW "
               "M + 20 + 4s, XORI, BNE to 0x3CC368 / s2 = y, BNE to 0x3CC368 / v0 = 1, MULT 28, LUI/ADDIU "
               "0x440D08, JAL 0x3CBE88 at 0x3CC360 / ADDU (15); 0x3CC368 BEQ to 0x3CC3B8 / a1 = 0, LW s0 depth, "
               "JAL 0x3CD918 / a0 = 1 (5); 0x3CC37C a0, JAL 0x3CD868 / a1 (3); 0x3CC388 LUI/ORI/SW 0xFFFF0, "
               "a0-a2, JAL 0x3CF1C0 at 0x3CC3A0 / a3 (8); 0x3CC3A8 a0, JAL 0x3CD918 / a1 (3); 0x3CC3B4 SW depth; "
               "0x3CC3B8 LQ ra, s5-s0, JR ra / ADDIU sp (9); 0x3CC3DC filler"},
    {0x3CC3E0, "frame 160 (SQ s0-s7, fp, ra) (11), the colour by ORI/DSLL/ORI, SD (4), s2, s3, s6, s5, s4 = "
               "s5 - 0x4808, fp, s7, s1 (8), filler (1); 0x3CC440 (entry 29) cx by MULT, k, the slot's count "
               "address, BEQ k = 1 to 0x3CC4E0 / ADDU (7), the kind-2 test by XORI/LH/OR, BNE to 0x3CC684 / "
               "NOP, a0, NOP, JAL 0x3BBFD0 at 0x3CC478 / NOP (9); 0x3CC480 BEQ r to 0x3CC4AC / LW M + 28, BNE "
               "to 0x3CC684 / LBU 0x43B7FA, BEQ to 0x3CC4AC / a0, a1, a2, NOP, JAL 0x3BC828 at 0x3CC4A4 / a3 "
               "(11); 0x3CC4AC LW M + 28, BNE / LBU, BNE / NOP, a1 by MULT/ORI, a0, a2, JAL 0x3BBD88 at "
               "0x3CC4D0 / NOP (11); 0x3CC4D8 J 0x3CC684 / NOP, 0x3CC4E0 LH p, SLTI, BNE to 0x3CC530 / SLTI, "
               "a0, NOP, JAL 0x3AF2E0 at 0x3CC4F8 / a1 (10); 0x3CC500 s0, a0, JAL 0x3AF308 / a1 (4); 0x3CC510 "
               "a0-a3, JAL 0x3CC260 at 0x3CC520 / t0 (6); 0x3CC528 J 0x3CC56C / NOP, 0x3CC530 BNE p < 1 to "
               "0x3CC5A8 / a0, JAL 0x3AF2E0 at 0x3CC538 / a1 (6); 0x3CC540 LW +16, BNE to 0x3CC554 / LB "
               "0x43B800, BEQ to 0x3CC56C / NOP, a0-a3, JAL 0x3CC260 at 0x3CC564 / LW +20 (11); 0x3CC56C a0, "
               "JAL 0x3AF2E0 / a1 (3); 0x3CC578 s0, a0, JAL 0x3AF308 / a1 (4); 0x3CC588 a0-a3, JAL 0x3CC260 at "
               "0x3CC598 / t0 (6); 0x3CC5A0 J 0x3CC684 / NOP, 0x3CC5A8 JAL 0x3CBE88 / a0 (4); 0x3CC5B0 BNE to "
               "0x3CC5F4 / a0, NOP, JAL 0x3AF330 at 0x3CC5BC / a1 (5); 0x3CC5C4 BLTZ to 0x3CC5F4 / LUI, ORI, the "
               "factor, MTLO, MADD, LH +38, a0, JAL 0x3AF330 at 0x3CC5E4 / a1 (10); 0x3CC5EC BEQ to 0x3CC614 / "
               "a0, 0x3CC5F4 a0-a3, JAL 0x3CC260 at 0x3CC604 / LW +20 (8); 0x3CC60C J 0x3CC644 / NOP, 0x3CC614 "
               "JAL 0x3AF330 / a1 (4); 0x3CC61C s0, a0, JAL 0x3AF330 at 0x3CC624 / a1 (4); 0x3CC62C a0-a2, SRA, "
               "JAL 0x3CC260 at 0x3CC63C / ANDI (6); 0x3CC644 LBU mode, 5, BEQ to 0x3CC684 / LB 0x43B800, BNE "
               "to 0x3CC684 / SLTU, 62, 480, MOVN, a0, a2, a3, t0, NOP, JAL 0x3C6C60 at 0x3CC67C / t1 (16); "
               "0x3CC684 s1 + 1, SLTI 2, BNE back to 0x3CC440 / +28 (4), LQ ra, fp, s7-s0, JR ra / ADDIU sp "
               "(12); 0x3CC6C4 filler"},
    {0x3CC6C8, "frame 208 (the words at sp+0..16 and sp+32, SQ s0-s7, fp, ra at 48-192) (11), the offset, the "
               "layout byte, M + 32, + 36, + 40, s5, s0, s1, s2, SW sp+32, NOP (19); 0x3CC740 (entry 50) LBU "
               "+5, BEQ to 0x3CC8DC / LW sp+4, BEQ to 0x3CC774 / ORI, DSLL/ORI/SD the colour, LH, LH, LW, JAL "
               "0x3BE038 at 0x3CC76C / ADDU (13); 0x3CC774 kind, x, y, level 128, the mode, s7, fp, the lists' "
               "base, the 1-or-6 test by XORI/SLTIU/OR, two NOPs (17); 0x3CC7B8 (entry 52) BEQ to 0x3CC7D0 / LW "
               "status, v1 = 3, BEQ to 0x3CC844 / NOP, NOP (6); 0x3CC7D0 LW node, BNE / LW shown, a0 = 1, BNE / "
               "NOP, s2, 160, 96s by shifts, SW sp+32, the list, k, 48, seven NOPs (23); 0x3CC828 (entry 53) "
               "LW, XOR, MOVZ 48, k + 1, SLTI 8, BNE back / +12 (7); 0x3CC844 s + 1, SLTI 2, BNE back / +28 (4); "
               "the kind-55 test with LW gp-27112 + 4s2, NOP (8); 0x3CC874 the colour by SLL/OR/LUI/DSLL32/DSRL32, "
               "SD (9), the kind 15 test, a1, a2, eight NOPs, JAL 0x3CBFB8 at 0x3CC8D4 / a3 = 0 (17); 0x3CC8DC n "
               "+ 1, SLTI 36, BNE back / +12 (4), LQ ra, fp, s7-s0, JR ra / ADDIU sp (12); 0x3CC91C-0x3CC92C "
               "filler"},
    {0x3CC9E0, "frame 176 (the offset at sp+0, SQ s0-s7, fp, ra at 16-160) (11), the offset (5), s0, p, s6 = "
               "0x80000000 by LUI/DSLL32/DSRL32, s4 = 0x440F20, s7 = 1, s5 = M + 60, NOP (10); 0x3CCA48 (entry "
               "58) LUI, LBU mode, two XORI, BEQ / LW status, BNE / NOP, v1 = 3, BEQ to 0x3CCC78 / NOP, NOP (12); "
               "0x3CCA78 the g and step addresses, BNE p to 0x3CCAC0 / ADDU, the pulse with its two bounds, two "
               "NOPs (18); 0x3CCAC0 LBU +4, BEQ / LW kind, BEQ / 2, BEQ / NOP to 0x3CCC74 (7); the corner by "
               "shifts and LH (9), the gradient test into fp (7), a0 = 1, J 0x3CCB4C / a1 = 0 (3); 0x3CCB28-"
               "0x3CCB48 filler; 0x3CCB4C JAL 0x3CD918 / NOP; 0x3CCB54 LW offset, ADDU, a0, JAL 0x3CD868 / a1 "
               "(5); 0x3CCB68 the colour from g (9), three NOPs, BNE s to 0x3CCC38 / 115, BEQ fp to 0x3CCC00 / "
               "116, JAL 0x3CD9F8 at 0x3CCBA8 / NOP (18); 0x3CCBB0 the quad record (11), JAL 0x3CE078 / a0 = 1 "
               "(2); 0x3CCBE4, stated work with too few words: the colour from g read anew (7 instructions) "
               "with the J 0x3CCC20 at 0x3CCBF8 / SD, charged as the block's seven words; 0x3CCC00 the sprite's "
               "arguments, JAL 0x3CE318 at 0x3CCC18 / t2 (8); 0x3CCC20 a0 = 0, a1, JAL 0x3CC930 / a2, J "
               "0x3CCC68 / NOP (6); 0x3CCC38 slot 1's sprite, JAL 0x3CE318 at 0x3CCC50 / t2 (8); 0x3CCC58 a0 = "
               "1, a1, JAL 0x3CC930 / a2 (4); 0x3CCC68 a0, JAL 0x3CD918 / a1 (3); 0x3CCC74 LW p; 0x3CCC78 s - 1, "
               "BGEZ back / -28 (3), LQ ra, fp, s7-s0, JR ra / ADDIU sp (12); 0x3CCCB4 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPanelsTwinMarks[] = {
    {0x3CC2D0, 0x3CC2D4, kit::TwinKind::load, "the byte less 5 is cut back to its low byte by the ANDI after"},
    {0x3CC2DC, 0x3CC2E0, kit::TwinKind::compare, "never negative: v1 masked with 0xFF just before"},
    {0x3CC688, 0x3CC68C, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3CC838, 0x3CC83C, kit::TwinKind::compare, "the counter a2 counts up by one from 0 to 8"},
    {0x3CC848, 0x3CC84C, kit::TwinKind::compare, "the counter s7 counts up by one from 0 to 2"},
    {0x3CC8E0, 0x3CC8E4, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 36"},
    {0x3CC440, 0x3CC444, kit::TwinKind::muldiv, "the counter s1 counts up by one from 0 to 2, s6 = 320"},
    {0x3CC4C0, 0x3CC4C4, kit::TwinKind::muldiv, "the counter s1 counts up by one from 0 to 2, s6 = 320"},
    {0x3CC5D8, 0x3CC5DC, kit::TwinKind::muldiv,
     "the counter s1 is 0 or 1 and t1 = 47264 by ORI: the product, and so its 64-bit sum with HI:LO, is the "
     "same signed or unsigned"},
    {0x3CC48C, 0x3CC490, kit::TwinKind::load, "only tested for zero; v0 is set again by the SLTI at 0x3CC688"},
    {0x3CC644, 0x3CC648, kit::TwinKind::load,
     "only compared for equality with 5; v0 is set again (480, the SLTI at 0x3CC688) before any other use"},
    {0x3CC650, 0x3CC654, kit::TwinKind::load, "only tested for zero, then set again at 0x3CC44C or left unread"},
    {0x3CC658, 0x3CC65C, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3CC788, 0x3CC78C, kit::TwinKind::load, "s6 is only compared for equality with 1 and 6 (XORI, SLTIU 1)"},
    {0x3CC7A0, 0x3CC7A4, kit::TwinKind::compare, "t8 is the LBU'd mode XOR 1, 0..255"},
    {0x3CC7A8, 0x3CC7AC, kit::TwinKind::compare, "t9 is the LBU'd mode XOR 6, 0..255"},
    {0x3CCAC0, 0x3CCAC4, kit::TwinKind::load, "only tested for zero"},
};
}  // namespace tu_003cc000_panels_layout
