#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3AC000: the scans that release every handle of the player handle
// table, the accessors of the 12-byte table at 0x440C28 and of the word
// table at 0x8D7E50, and the group-table routines at the unit's end, the
// last of which runs on into unit 0x3B0000. Two stretches, a list each.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_HANDLES_SCANS(X) \
  X(0x3AF2E0, 0x3AF308)                    \
  X(0x3AF308, 0x3AF330)                    \
  X(0x3AF330, 0x3AF358)                    \
  X(0x3AF358, 0x3AF380)                    \
  X(0x3AF380, 0x3AF448)                    \
  X(0x3AF448, 0x3AF528)                    \
  X(0x3AF528, 0x3AF540)
#define ROUTINES_003AC000_HANDLES_GROUPS(X) \
  X(0x3AFF08, 0x3AFF40)                     \
  X(0x3AFF40, 0x3AFFB8)                     \
  X(0x3AFFB8, 0x3AFFE0)                     \
  X(0x3AFFE0, 0x3B0000)

namespace tu_003ac000_handles_layout {
// Reconstructed, not read: the entries, frames, steps, charges of 0x3AF2E0 and
// the register results are stated; the words between them are placed, and every
// other charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kHandlesPlacedLayout[] = {
    {0x3AF2E0, "reconstructed: the entry accessors, the scene test, the release scans and the group-table "
               "routines"},
    {0x3AF2E0, "12 and 0x60 by ADDIU, MULT a1 (LO = 12c), MULT1 a0 (LO1 = 96r), LUI/ADDIU the table, two ADDU, "
               "JR ra, LW / LW / LH (10) for 0x3AF2E0, 0x3AF308 and 0x3AF330"},
    {0x3AF358, "LUI, LW, BEQ with v1 = 0 in its slot (4); LH, ADDIU -5, SLTIU 1 (3); 0x3AF374 JR ra / DADDU v0 "
               "(2); 0x3AF37C filler"},
    {0x3AF380, "frame 0x90 (s0-s7, ra at 0 .. 0x80): 18 to the outer head (i in s1, the table in s3, -1 in s4, 12 "
               "in s5, 3 in s6, two NOPs); the outer head j = 0 and the row by MULT 36 (4); the inner head the "
               "slot by MULT, its word, j + 1 and BLTZ at 0x3AF3E8 (6); the JAL of 0x397FB0 (2); from 0x3AF3F8 "
               "the -1 (1); the inner test at 0x3AF400 (3), the outer at 0x3AF410 (4); the epilogue (11); "
               "0x3AF444 filler"},
    {0x3AF448, "frame 0xA0 (s0-s7 at 0 .. 0x70, fp at 0x80, ra at 0x90): 12 with the JAL of 0x398318 (fp saved "
               "in its slot); from 0x3AF478 the test BNE with v0 = 0 in its slot (2); 8 to the outer head (the "
               "count in fp, the bases as 0x3AF380, one NOP); the outer head (4); the inner head the slot, its "
               "word, BLTZ at 0x3AF4BC with j + 1 in its slot (5); the JAL of 0x397FB0 with the count raised in "
               "its slot (2); from 0x3AF4CC the -1 (1); the inner test at 0x3AF4D4 (3), the outer at 0x3AF4E4 "
               "(4); SLTIU v0 (1); from 0x3AF4F0 the epilogue (12); 0x3AF520-0x3AF524 filler"},
    {0x3AF528, "SLL, LUI, ADDU, JR ra, LW (5); 0x3AF53C filler"},
    {0x3AFF08, "the member's address from 2g, the halfword gp-0x6E48 + 2g AND 1, 6g (11), JR ra / LH (2); "
               "0x3AFF3C filler"},
    {0x3AFF40, "the member slot as 0x3AFF08 (12), its count halfword raised and stored, taken as s16, SLTI 3 and "
               "BNE at 0x3AFF98 with v0 = 1 in its slot (12); v0 = 2 and the store of 2 (2); 0x3AFFA8 JR ra / NOP "
               "(2); 0x3AFFB0-0x3AFFB4 filler"},
    {0x3AFFB8, "ADDIU v1 = 6, MULT a0 (LO = a0 = 6g), SLL, ADDU, LUI/ADDIU, ADDU a1, JR ra, LH (9); 0x3AFFDC "
               "filler"},
    {0x3AFFE0, "LUI t2, SLL a3, BEQ a0 to 0x3B0000 with t2 + a3 in its slot (4); LH a2, J 0x3B000C, NOP (3); "
               "0x3AFFFC filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kHandlesTwinMarks[] = {
    {0x3AF40C, 0x3AF410, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 4"},
    {0x3AF4E0, 0x3AF4E4, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 4"},
    {0x3AFF10, 0x3AFF14, kit::TwinKind::load, "the value is only masked with 1"},
    {0x3AFF48, 0x3AFF4C, kit::TwinKind::load, "the value is only masked with 1"},
    {0x3AF3D0, 0x3AF3D4, kit::TwinKind::muldiv, "the row s1 counts up by one from 0 to 4, times 36"},
    {0x3AF3D8, 0x3AF3DC, kit::TwinKind::muldiv, "the handle s0 counts up by one from 0 to 3, times 12"},
    {0x3AF3FC, 0x3AF400, kit::TwinKind::compare, "the handle s0 counts up by one from 0 to 3"},
    {0x3AF4A8, 0x3AF4AC, kit::TwinKind::muldiv, "the row s1 counts up by one from 0 to 4, times 36"},
    {0x3AF4B0, 0x3AF4B4, kit::TwinKind::muldiv, "the handle s0 counts up by one from 0 to 3, times 12"},
    {0x3AF4D0, 0x3AF4D4, kit::TwinKind::compare, "the handle s0 counts up by one from 0 to 3"},
    {0x3AF4EC, 0x3AF4F0, kit::TwinKind::compare, "fp counts the releases up from 0, at most 12"},
};
}  // namespace tu_003ac000_handles_layout
