/*
 * Supplies the address ranges of a draw-record pipeline, as lists for the unit's dispatcher, and
 * constexpr tables that describe how the words of each routine are laid out. At run time the pool
 * reset gives the records their defaults, the add copies a record into the pool and enters it on a
 * draw list, and the pass sorts and draws the lists and then resets their counts. The ranges come
 * as five lists because the unit places the walk, node, scene and stack routines between them and
 * must stay in address order. In the layout table a number in round brackets after a step is its
 * length in four-byte words, so the steps and fillers of a routine must add up to its range.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D0000: the combined scene matrices and the scene callback, the
// draw pass, the draw-record add, the record pool reset and record defaults,
// and the recursive sort of a draw list.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_DRAW_A(X) \
  X(0x3D1040, 0x3D10D0) /* combined matrices, scene routine */
// The pass word picks which pair of lists is drawn: zero gives s1 = 0 and s7 = 2, so lists 0 and
// 1, otherwise 2 and 4 give lists 2 and 3. Lists are 0x300 bytes apart, so list 3 starts at offset
// 0x900. List 1 branches straight to the sort, while the others reach it by falling through two
// BNEs that lead past it to the count at 0x3D131C. A count of zero skips the record loop through
// the BLEZ. The reset loop at 0x3D1410 has to stay behind the drawing, since the record loop takes
// its length from the counts.
#define ROUTINES_003D0000_DRAW_B(X) \
  X(0x3D11D8, 0x3D1468) /* draw pass */
// The record count and then the list count pass the same kind of test. The raised count is stored
// in the BNE's delay slot, which runs whichever way the branch goes, so at the limit 95 has to be
// stored over it before the routine leaves through 0x3D18E8 without copying. The copy comes after
// both tests, so a refused record writes no entry. Records are 0x160 bytes apart, which puts
// record 2 at offset 0x2C0. The pass relies on the clamp, because its record loop ends on an exact
// count.
#define ROUTINES_003D0000_DRAW_C(X) \
  X(0x3D17A0, 0x3D1920) /* add a draw record */
// The reset calls the defaults routine for 96 records, raising s0 before each call and working out
// the next offset in the delay slot of the loop's BNE. The first call uses offset 0, then s0 = 1
// gives 0x160, and the last call uses 95 * 0x160 = 0x82A0. The slot also runs when the loop ends,
// so 96 * 0x160 is computed once without being used. The defaults fill six words between +0x140
// and +0x158 and leave the rest of the record as it was, so clearing a record fully takes more
// than this call.
#define ROUTINES_003D0000_DRAW_D(X) \
  X(0x3D19E8, 0x3D1A48) /* record pool reset */ \
  X(0x3D1A48, 0x3D1A80) /* record defaults */
// A recursive merge sort on float keys with both bounds inclusive. For 0 to 4, mid is 2: 0..2 and
// 3..4 are sorted first, then the left three entries are copied out (k = 3) and merged back over
// the list. The left half must be copied before merging, or the output would overwrite entries not
// yet read. If the right half runs out first, the tail loop writes back the remaining left
// entries; if the left runs out, the rest of the right half is already in place. An empty list
// arrives as 0..-1 and returns at the first test, which matters because the pass sorts before it
// checks the count.
#define ROUTINES_003D0000_DRAW_E(X) \
  X(0x3D1F00, 0x3D2110) /* draw-list sort */

namespace tu_003d0000_draw_layout {
// Reconstructed, not read: the entries, frames, calls and loop heads are
// stated; the words between them are placed, and every charge follows.
[[maybe_unused]] inline constexpr kit::PlacedLayout kDrawPlacedLayout[] = {
    {0x3D1040, "reconstructed: combined matrices, draw pass, record add, pool reset, record defaults, sort"},
    {0x3D1040, "matrices: frame and index set-up to JAL 0x34A7D8 at 0x3D1084 (a2 in its slot, 19); "
               "0x3D108C a0/a1 and JAL at 0x3D1098 (5); 0x3D10A0 LW, BEQ at 0x3D10A4 to 0x3D10B8 with LD ra "
               "in its slot (3), JALR v0 at 0x3D10AC with LW a0 gp-0x61E8 in its slot (2); 0x3D10B4 LD ra (1); "
               "0x3D10B8 three LD, JR ra at 0x3D10C4, ADDIU sp (5); 0x3D10CC filler"},
    {0x3D11D8, "pass: saves and JAL 0x353D68 at 0x3D1210 (16); JAL 0x407728 at 0x3D1218 with MOV.S f12 in its "
               "slot; 0x3D1220 SWC1 and JAL 0x407640 at 0x3D1224; 0x3D122C SWC1, LW pass, BEQ at 0x3D1234 to "
               "0x3D1250 (4); 2, 4, B at 0x3D1244 to 0x3D1258 with SW in its slot (4); 0x3D124C filler; 0x3D1250 "
               "SW zero, s7 = 2 (2); 0x3D1258 LW s1, s3 = 0, LUI fp, NOP (4); count loop 0x3D1268 BNE at "
               "0x3D1280 (8); BEQ s3 at 0x3D1288 to 0x3D1298 (2); JAL 0x3621F8 at 0x3D1290 with a0 = 3; JAL "
               "0x356840 at 0x3D1298; JAL 0x342FA0 at 0x3D12A0 with LW s1 in its slot; 0x3D12A8 MOV.S, SLT, LUI "
               "fp, BEQ at 0x3D12B4 to 0x3D13EC with v0 = 1 in its slot (5); 0x3D12BC filler; list loop "
               "0x3D12C0: BEQ s1,1 at 0x3D12C0 to 0x3D12E0, BNE at 0x3D12C8 and 0x3D12D4 to 0x3D131C with "
               "SLL s2 in their slots; 0x3D12DC NOP; 0x3D12E0 the sort's arguments, NOPs at 0x3D130C and "
               "0x3D1310, JAL 0x3D1F00 at 0x3D1314 (15); 0x3D131C count, BLEZ at 0x3D132C to 0x3D13CC with "
               "s3 = 0 in its slot (6); 0x3D1334 LUI s5, LUI s6, v1 = 0x300 and NOPs at 0x3D1340-0x3D134C (7); "
               "record loop 0x3D1350 MULT to JAL 0x342F98 at 0x3D1368 with LWC1 f12 in its slot (8); 0x3D1370 "
               "the mode, BNE at 0x3D138C to 0x3D13A8 with LW a0 in its slot, JAL 0x341B28 at 0x3D1398 with "
               "a3 = 3 in its slot (12); 0x3D13A0 B to 0x3D13B4 (2); 0x3D13A8 a2 = sp, JAL 0x341B28 at 0x3D13AC "
               "(3); 0x3D13B4 BNE at 0x3D13C4 to 0x3D1350 (6); 0x3D13CC s1 = s4, SLT, BNE at 0x3D13D4 to "
               "0x3D12C0 with v0 = 1 in its slot (4); NOPs at 0x3D13DC-0x3D13E8 (4); JAL 0x342F98 at 0x3D13EC with "
               "MOV.S f12 in its slot; 0x3D13F4 BEQ at 0x3D13F8 to 0x3D1404 (3), SW zero gp-0x61F4 (1); "
               "0x3D1404 LW s1, LUI fp, NOP (3); reset loop 0x3D1410 BNE at 0x3D1424 (7); restores, JR ra at "
               "0x3D1458 (13); 0x3D1460-0x3D1464 filler"},
    {0x3D17A0, "add: saves and set-up to JAL 0x39C768 at 0x3D17F8 with LW s1 in its slot (24); 0x3D1800 BNE "
               "at 0x3D1800 to 0x3D18E8 (2); record count BNE at 0x3D1814 to 0x3D1828 with the SW in its slot "
               "(5), 95 and B at 0x3D1820 to 0x3D18E8 with SW in its slot (3); list count the same from "
               "0x3D1828 (BNE at 0x3D1834 to 0x3D1848, B at 0x3D1840); 0x3D1848 v0 = 0x160, MULT, the "
               "pointers (8); copy loop 0x3D1868 BNE at 0x3D188C with the t0 step in its slot (11); 0x3D1894 "
               "the tail copy, the entry and the three fields (21); 0x3D18E8 restores, JR ra at 0x3D1910 (12); "
               "0x3D1918-0x3D191C filler"},
    {0x3D19E8, "reset: saves, s2, s1, s0, SW gp-0x61F4, MULT, NOP to the loop head (12); loop 0x3D1A18 ADDIU, "
               "JAL 0x3D1A48 at 0x3D1A1C with the address in its slot (3); 0x3D1A24 SLTI, BNE at 0x3D1A28 with "
               "MULT in its slot (3); restores, JR ra at 0x3D1A40 (6)"},
    {0x3D1A48, "defaults: LUI at, LUI v0, MTC1, ORI, v1 = 3, SWC1 +0x158, a1 = 1, SW +0x140, +0x150, +0x154, "
               "+0x144, JR ra at 0x3D1A74 with SW +0x148 in its slot (13); 0x3D1A7C filler"},
    {0x3D1F00, "sort: saves, SLT, BEQ at 0x3D1F30 to 0x3D20E0 with SD s0 in its slot (14); mid, JAL 0x3D1F00 "
               "at 0x3D1F4C with s5 = mid + 1 in its slot (7); 0x3D1F54 JAL at 0x3D1F60 (5); 0x3D1F68 a2 = lo, "
               "SW k = 0, two NOPs (4); copy loop 0x3D1F78 SLT, BNE at 0x3D1F7C to 0x3D1FBC with SW j in its "
               "slot (3), body to B at 0x3D1FB4 with a2 + 1 in its slot (14); 0x3D1FBC o, j, r, BNE at 0x3D1FD4 "
               "to 0x3D2098 with LW a0 = k in its slot (8); SLT, BEQ at 0x3D1FE0 to 0x3D20E0 with SLL v0 = 8r "
               "in its slot (3); merge loop 0x3D1FE8 to BC1F at 0x3D200C to 0x3D2028 with o + 1 in its slot "
               "(11); the left copy to B at 0x3D2020 to 0x3D2038 with SW r in its slot (5); 0x3D2028 the right "
               "copy (4); 0x3D2038 SW o, LW j, LW r, SLT, BNE at 0x3D2048 to 0x3D2098 with LW k in its slot "
               "(6); SLT, BNE at 0x3D2054 to 0x3D1FE8 with SLL v0 in its slot (3); B at 0x3D205C to 0x3D20E0 "
               "with LD ra in its slot (2); 0x3D2064-0x3D2094 filler; 0x3D2098 a2 = r, SLT, BEQ at 0x3D20A0 "
               "to 0x3D20E0 with LD ra in its slot (4); tail loop 0x3D20A8 BNE at 0x3D20D8 with SW r in its "
               "slot (14); 0x3D20E0 LD ra and the restores, JR ra at 0x3D20FC (9); 0x3D2104-0x3D210C filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kDrawTwinMarks[] = {
    {0x3D13C0, 0x3D13C4, kit::TwinKind::compare, "s3 counts up by one from 0; the list's count was above 0 (blez before) and only the record add, clamped at 95, changes it during the pass"},
    {0x3D1A24, 0x3D1A28, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 96"},
    {0x3D1A10, 0x3D1A14, kit::TwinKind::muldiv, "0 times the record size 0x160"},
    {0x3D1A2C, 0x3D1A30, kit::TwinKind::muldiv, "the counter s0, 1 to 96, times the record size 0x160"},
    {0x3D127C, 0x3D1280, kit::TwinKind::compare, "s1 starts at 0 or 2 (sp+0x84) and counts up by one to s7, 2 or 4"},
    {0x3D12AC, 0x3D12B0, kit::TwinKind::compare, "s1 starts at 0 or 2 (sp+0x84) and counts up by one to s7, 2 or 4"},
    {0x3D12C4, 0x3D12C8, kit::TwinKind::compare, "s1 starts at 0 or 2 (sp+0x84) and counts up by one to s7, 2 or 4"},
    {0x3D13D0, 0x3D13D4, kit::TwinKind::compare, "s1 starts at 0 or 2 (sp+0x84) and counts up by one to s7, 2 or 4"},
    {0x3D1420, 0x3D1424, kit::TwinKind::compare, "s1 starts at 0 or 2 (sp+0x84) and counts up by one to s7, 2 or 4"},
    {0x3D12E4, 0x3D12E8, kit::TwinKind::muldiv, "s1 starts at 0 or 2 (sp+0x84) and counts up by one to s7, 2 or 4; times 0x300"},
    {0x3D1350, 0x3D1354, kit::TwinKind::muldiv, "s1 starts at 0 or 2 (sp+0x84) and counts up by one to s7, 2 or 4; times 0x300"},
    {0x3D1F3C, 0x3D1F48, kit::TwinKind::shift, "the sort's indices are 0 or more: below 0 it never ends (mid rounds to s4 when s2 + s4 is odd and negative); the pass sorts 0..count-1"},
    {0x3D1F78, 0x3D1F7C, kit::TwinKind::compare, "the sort's indices are 0 or more: below 0 it never ends (mid rounds to s4 when s2 + s4 is odd and negative); the pass sorts 0..count-1"},
    {0x3D1FD0, 0x3D1FD4, kit::TwinKind::compare, "the sort's indices are 0 or more: below 0 it never ends (mid rounds to s4 when s2 + s4 is odd and negative); the pass sorts 0..count-1"},
    {0x3D2044, 0x3D2048, kit::TwinKind::compare, "the sort's indices are 0 or more: below 0 it never ends (mid rounds to s4 when s2 + s4 is odd and negative); the pass sorts 0..count-1"},
    {0x3D1FDC, 0x3D1FE0, kit::TwinKind::compare, "k, the count of the left half copied, is at least 1"},
    {0x3D2050, 0x3D2054, kit::TwinKind::compare, "r and k are counts from 0"},
    {0x3D209C, 0x3D20A0, kit::TwinKind::compare, "r and k are counts from 0"},
    {0x3D20D4, 0x3D20D8, kit::TwinKind::compare, "r and k are counts from 0"},
    {0x3D1FD4, 0x3D1FD8, kit::TwinKind::branch, "never taken: with s2 < s4, a2 = mid + 1 is at most s4"},
    {0x3D1FE0, 0x3D1FE4, kit::TwinKind::branch, "never taken: the left half [s2..mid] holds one entry or more, so k >= 1"},
    {0x3D20A0, 0x3D20A4, kit::TwinKind::branch, "never taken: the right half runs out only while r < k"},
};
}  // namespace tu_003d0000_draw_layout
