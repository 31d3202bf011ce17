/*
 * Supplies compile-time data about one stretch of routines and runs nothing itself. Two lists hand
 * each routine's start and first address past it to whatever macro the includer passes as X, so
 * one list can be expanded for several purposes. Inside the first list each end is the next start,
 * with filler words counted in the routine before them, so moving a boundary means editing two
 * neighbouring entries. The two constexpr tables are keyed by the same addresses: one records in
 * prose how the instruction words were placed, the other pairs adjacent instruction addresses with
 * the reason their twins cannot differ, often a loop counter's range.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3B0000: the slot and group tables (0x3B0000-0x3B06C7 and
// 0x3B07F8-0x3B081F): the tail of 0x3AFFE0 that appends a slot to a group,
// the field accessors, the count step, the slot reset and release, the
// halfword globals beside them, the sums over the slots and the merge of the
// per-slot input words. Two stretches around the joining routines, a list
// each.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003B0000_SLOTS_TABLES(X) \
  X(0x3B0000, 0x3B0078)                   \
  X(0x3B0078, 0x3B00A8)                   \
  X(0x3B00A8, 0x3B00D8)                   \
  X(0x3B00D8, 0x3B00F0)                   \
  X(0x3B00F0, 0x3B0108)                   \
  X(0x3B0108, 0x3B0120)                   \
  X(0x3B0120, 0x3B01B0)                   \
  X(0x3B01B0, 0x3B01D0)                   \
  X(0x3B01D0, 0x3B0260)                   \
  X(0x3B0260, 0x3B0298)                   \
  X(0x3B0298, 0x3B02C8)                   \
  X(0x3B02C8, 0x3B0340)                   \
  X(0x3B0340, 0x3B0348)                   \
  X(0x3B0348, 0x3B0358)                   \
  X(0x3B0358, 0x3B0378)                   \
  X(0x3B0378, 0x3B0380)                   \
  X(0x3B0380, 0x3B03F8)                   \
  X(0x3B03F8, 0x3B0458)                   \
  X(0x3B0458, 0x3B04A0)                   \
  X(0x3B04A0, 0x3B04F0)                   \
  X(0x3B04F0, 0x3B0660)                   \
  X(0x3B0660, 0x3B06C8)
// Kept apart from the first list because that one stops at 0x3B06C8 and this one resumes at
// 0x3B07F8; the addresses between belong to the joining routines. A unit that needs address order
// has to expand the list for that gap between these two, so merging them would break the order.
// The sizes can be checked against the placed layout at four bytes a word: 0x3B07F8 to 0x3B0818 is
// 0x20 bytes, or eight words, matching the four up to the call's return at 0x3B0808 and the four
// after it. The last routine is 8 bytes, just the JR ra and the LH in its slot, with no filler.
#define ROUTINES_003B0000_SLOTS_RESULT(X) \
  X(0x3B07F8, 0x3B0818)                   \
  X(0x3B0818, 0x3B0820)

namespace tu_003b0000_slots_layout {
// Reconstructed, not read: the entries, frames, steps and register results are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSlotsPlacedLayout[] = {
    {0x3B0000, "reconstructed: the tail of 0x3AFFE0, the accessors, the count step, the slot reset and release, "
               "the gp halfwords, the group reset, the join, the sums, the merge and the doubled-member drop"},
    {0x3B0000, "v0 = t2 + 0x7E68 + a3 and LH a2 (3); v1, t0 = 6, MULT t0 (6g), t1 = 0x8D7E88, v0 = t2 + a3 (5); "
               "from 0x3B0020 a0 = t1 + 4, the group SH, the top raised and kept as s16 in a2, the member's "
               "address and BNE a2 at 0x3B004C with the member SH in its slot (13); the second SH (1); 0x3B0058 "
               "JR ra / NOP (2); the zero test reads the raised top from a2; 0x3B0060-0x3B0074 filler"},
    {0x3B0078, "LUI, SLL, ADDIU, BNE a0 with the slot's address in its slot (5); ADDIU 2 (1); JR ra with the "
               "LH / SH in its slot (2); the same at 0x3B00A8; filler to 0x3B00D8"},
    {0x3B00D8, "SLL, LUI, ADDU, JR ra with the access in its slot (5) at 0x3B00D8, 0x3B00F0 and 0x3B0108"},
    {0x3B0120, "frame 0x20: 5 with the JAL of 0x3B01B0 (s0 = g in its slot); BLTZ at 0x3B0134 (2, i in its "
               "slot); the group and the count base (3) and two NOPs to the loop head; the head to BLEZ at "
               "0x3B0168 (8, the count less one in its slot); B 0x3B0184 with the SH in its slot (2); i - 1 and "
               "BGEZ at 0x3B017C (3); 0x3B0184 the epilogue (4); 0x3B0194-0x3B01AC filler"},
    {0x3B01B0, "ADDIU 6, MULT a0, LUI/ADDIU, ADDU, JR ra / LH (7); 0x3B01CC filler"},
    {0x3B01D0, "frame 0x50 (s0-s3, ra at 0 .. 0x40): the value by MOVN and the slot's address, 15 with the JAL "
               "of 0x397828 (the group SH in its slot); SLTI 3, the two bits, MOVN and the three SH, the epilogue "
               "(15); 0x3B0248-0x3B025C filler"},
    {0x3B0260, "LUI/ADDIU a1, a0 = 0, v1 = 4 (4); the loop SLL, ADDU, SH, ADDIU, SLT, BNE / NOP (7); JR ra / NOP "
               "(2); 0x3B0294 filler"},
    {0x3B0298, "ADDIU 6, MULT, LUI/ADDIU, ADDU, -1, three SH with the last in the slot of JR ra (10); "
               "0x3B02C0-0x3B02C4 filler"},
    {0x3B02C8, "frame 0x40 (s0-s2, ra at 0 .. 0x30): 8 with the JAL of 0x3B0298 (s1 = g in its slot); the table "
               "base and two NOPs (4); the head LH and BNE at 0x3B0304 (5, a0 = 0 in its slot); a1, a2 and the "
               "JAL of 0x3B01D0 with a NOP in its slot (4); from 0x3B031C SLTI 3 and BNE with k + 1 in its slot "
               "(3); the epilogue (6)"},
    {0x3B0340, "JR ra with the access in its slot (2) at 0x3B0340, 0x3B0348 and 0x3B0378; 0x3B0358 LHU, XORI, "
               "JR ra / SH (4); filler between them"},
    {0x3B0380, "frame 0x30 (s0, s1, ra at 0 .. 0x20): 8 with the JAL of 0x3AE738 (a0 = 1 in its slot); the three "
               "halfwords each from its own SLL/ADDU (10) and the JAL of 0x3BA520 (2); from 0x3B03D4 the fourth "
               "halfword and the epilogue (7); 0x3B03F0-0x3B03F4 filler"},
    {0x3B03F8, "frame 0x20 (s0 at 0, ra at 0x10): 7 with the JAL of 0x3AFFE0; 3 with the JAL of 0x3B0078; 3 "
               "with the JAL of 0x3B01B0 (s0 = g); BNE at 0x3B042C (2, a0 = g in its slot); a1 = 0, the restore "
               "and J 0x3CB8E0 with the frame released in its slot (5); 0x3B0448 the epilogue (4)"},
    {0x3B0458, "the sum, i and the base (4); the loop to BNE at 0x3B0488 (10); JR ra / DADDU v0 (2); "
               "0x3B0498-0x3B049C filler"},
    {0x3B04A0, "n, i, the base, the bound 4 and a NOP (6); the head to BLTZ at 0x3B04C4 (5, i + 1 in its slot); "
               "n + 1 as s16 (3); from 0x3B04D8 SLT and BNE (3); JR ra / DADDU v0 (2); 0x3B04EC filler"},
    {0x3B04F0, "frame 0x90: 22 to the loop head (the tables in s7/s6, -1 in s5, 4 in s4); the head is the JAL of "
               "0x3977C0 (2); BEQ -1 at 0x3B0550 (2); the JAL of 0x3B00F0 (2); BNE at 0x3B0560 (2, 4k in its "
               "slot); the merge (13); from 0x3B059C the loop test (4); the two constants (2); per word and pair "
               "LW, ANDI, BNE / NOP (4) and XORI, SW (2) when both bits are set; from 0x3B0614 v0 and the "
               "epilogue (12); 0x3B0644-0x3B065C filler"},
    {0x3B0660, "frame 0x20: 6 with the JAL of 0x3B0458 (the s16 shift in its slot); ADDIU 4, BNE at 0x3B067C "
               "(3); 6g by MULT, the group, both members and BNE at 0x3B069C (8, -1 in its slot); the SH (1); "
               "0x3B06A8 the epilogue (4); 0x3B06B8-0x3B06C4 filler"},
    {0x3B07F8, "frame 0x10: 4 with the JAL of 0x3977B8; from 0x3B0808 the SH and the epilogue (4); 0x3B0818 "
               "JR ra / LH (2)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSlotsTwinMarks[] = {
    {0x3B031C, 0x3B0320, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 3"},
    {0x3B0484, 0x3B0488, kit::TwinKind::compare, "the counter a0 counts up by one from 0 to 4"},
    {0x3B04D4, 0x3B04D8, kit::TwinKind::shift, "the count v1 rises by one from 0 at most four times (0..4)"},
    {0x3B04D8, 0x3B04DC, kit::TwinKind::compare, "the counter a0 counts up by one from 1 to 4 against the constant 4"},
    {0x3B05A0, 0x3B05A4, kit::TwinKind::compare, "the counter s0 counts up by one from 1 to 4 against the constant 4"},
};
}  // namespace tu_003b0000_slots_layout
