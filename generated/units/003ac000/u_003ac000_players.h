#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3AC000: the routines on the two player records (0x3ADAA0-0x3ADFA7):
// the mode reset by the record's state and its two resets that end in
// 0x363150, the slot check and its 2 x 2 sweep, the clear of the per-player
// bytes, the per-player flag bytes and their query. Three stretches between
// the small shared routines, a list each.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_PLAYERS_MODE(X) X(0x3ADAA0, 0x3ADB20)
#define ROUTINES_003AC000_PLAYERS_SLOTS(X) \
  X(0x3ADB98, 0x3ADBB0)                    \
  X(0x3ADBB0, 0x3ADBE8)                    \
  X(0x3ADBE8, 0x3ADC78)                    \
  X(0x3ADC78, 0x3ADD60)                    \
  X(0x3ADD60, 0x3ADDC8)
#define ROUTINES_003AC000_PLAYERS_FLAGS(X) \
  X(0x3ADE18, 0x3ADF30)                    \
  X(0x3ADF30, 0x3ADFA8)

namespace tu_003ac000_players_layout {
// Reconstructed, not read: the entries, frames, steps and register results are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPlayersPlacedLayout[] = {
    {0x3ADAA0, "reconstructed: the mode reset, the two resets, the slot check and its sweep, the clear of the "
               "bytes A, the bytes B and the per-player query"},
    {0x3ADAA0, "a1 = a0, v0 = a0 + 0x8000 by ORI/ADDU, the clear, the state - 74 kept as s16 by SLL/SRA, "
               "SLTIU 35 and BEQ at 0x3ADAC4 (11, the index times 4 in its slot); LUI at, ADDU, LW, JR v0, NOP "
               "(5); 0x3ADAE0 filler; the cases ADDIU v1 / B 0x3ADB10 / ORI v0 (3), 0x3ADB08 ADDIU / ORI (2), "
               "0x3ADB10 ADDU v0, SH (2); 0x3ADB18 JR ra / NOP (2)"},
    {0x3ADB98, "ORI/ADDU v0, SH, J 0x363150 with the second SH in its slot (5); 0x3ADBAC filler"},
    {0x3ADBB0, "frame 0x20 (s0 at 0, ra at 0x10): 5 with the JAL (s0 = a0 in its slot); from 0x3ADBC4 DADDU a0, "
               "ORI/ADDU v0, two SH, LD s0, LD ra, J 0x363150 with ADDIU sp in its slot (9)"},
    {0x3ADBE8, "frame 0x50 (s0-s3, ra at 0 .. 0x40): 14 with the JAL (a1 = 33 in its slot); the tests BEQ at "
               "0x3ADC20, BNE at 0x3ADC28 (each with the next load in its slot, 2 each), SLTI and BNE at 0x3ADC34 "
               "(3), BNE at 0x3ADC3C with the 7 in its slot (2); the store and s3 = 1 (2); from 0x3ADC4C v0 = s3 "
               "and the epilogue (8); 0x3ADC6C-0x3ADC74 filler"},
    {0x3ADC78, "frame 0xB0 (s0-s7, fp, ra at 0x10 .. 0xA0, the result word at 0): 18 to the outer head (p in "
               "s1, 48 in s4, 2 in s5, 0x60 in s6, 0x440940 in s7, one NOP); the outer head MULT s3 = the row, "
               "q = 0, a NOP (4); the inner head to the JAL of 0x3ADBE8 (7, the entry by MULT); the test at "
               "0x3ADCEC (2, the result word loaded in its slot); the copy and the JAL of 0x3ADB70 (7, a NOP before it and in its slot); "
               "the inner test at 0x3ADD18 (4), the outer at 0x3ADD28 (4); the epilogue (12)"},
    {0x3ADD60, "a1 = a0 and the force test BNE at 0x3ADD64 (3); the mode test BEQ at 0x3ADD74 (4); each player "
               "LUI, LB +0x402, BEQ (4), BEQ a1 (2), SB (1); JR ra / NOP (2); 0x3ADDBC-0x3ADDC4 filler"},
    {0x3ADE18, "frame 0xA0 (s0-s7, fp, ra at 0 .. 0x90): 22 to the loop head (the bases in s1-s6 and fp); the "
               "record by MULT and the clear, the +0x402 test BNE at 0x3ADE84 (7); the enable test BEQ at "
               "0x3ADE94 (4); the mode test BEQ at 0x3ADEA0 (3); bit 2 and the JAL of 0x3AFFB8 (9, the "
               "halfword +0 in its slot); from 0x3ADECC bit 10 ORed in (9); the loop test at 0x3ADEF8 (4); "
               "the epilogue (12)"},
    {0x3ADF30, "frame 0x20 (s0 at 0, ra at 0x10): 9 to the mode test BEQ at 0x3ADF4C (v0 = 0 in its slot); 6 "
               "with the JAL of 0x3AE3C0 (the record by MULT, its sum in the slot); from 0x3ADF6C the test BEQ "
               "(2, v0 = 0 in its slot); the sum of the two bytes (7); from 0x3ADF90 the epilogue (4); "
               "0x3ADFA0-0x3ADFA4 filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kPlayersTwinMarks[] = {
    {0x3ADEF4, 0x3ADEF8, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 2"},
    {0x3ADE9C, 0x3ADEA0, kit::TwinKind::load, "the value is only compared for equality with 9"},
    {0x3ADCC0, 0x3ADCC4, kit::TwinKind::muldiv, "the player s1 counts up by one from 0 to 2, times 0x60"},
    {0x3ADCD8, 0x3ADCDC, kit::TwinKind::muldiv, "the slot s0 counts up by one from 0 to 2, times 0x30"},
    {0x3ADD14, 0x3ADD18, kit::TwinKind::compare, "the slot s0 counts up by one from 0 to 2"},
    {0x3ADD24, 0x3ADD28, kit::TwinKind::compare, "the player s1 counts up by one from 0 to 2"},
    {0x3ADE70, 0x3ADE74, kit::TwinKind::muldiv, "the player s0 counts up by one from 0 to 1, times 0xB8A0"},
    {0x3ADEE4, 0x3ADEE8, kit::TwinKind::load, "the byte stored at 0x3ADEBC just before as a bit, 0 or 1"},
    {0x3ADF44, 0x3ADF48, kit::TwinKind::load, "the value is only compared for equality with 8"},
};
}  // namespace tu_003ac000_players_layout
