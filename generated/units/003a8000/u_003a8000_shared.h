#pragma once
// Unit 0x3A8000: the tail of 0x3A7FA8 (its case stubs and the epilogue that
// 0x3A8B10 shares), the offset-table lookup, the random float, the byte-table
// reader and the accessors of the small-data globals. The routines lie in
// five stretches between other families' code, a list each.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A8000_SHARED_TAIL(X) X(0x3A8000, 0x3A8090)
#define ROUTINES_003A8000_SHARED_COUNT(X) X(0x3A8B08, 0x3A8B10)
#define ROUTINES_003A8000_SHARED_LOOKUP(X) \
  X(0x3A9488, 0x3A94B0)                    \
  X(0x3A94B0, 0x3A9510)                    \
  X(0x3A9510, 0x3A9520)                    \
  X(0x3A9520, 0x3A9528)
#define ROUTINES_003A8000_SHARED_HOLD(X) \
  X(0x3A9678, 0x3A9680)                  \
  X(0x3A9680, 0x3A9688)                  \
  X(0x3A9688, 0x3A9698)                  \
  X(0x3A9698, 0x3A96B0)                  \
  X(0x3A96B0, 0x3A96B8)
#define ROUTINES_003A8000_SHARED_BYTE(X) X(0x3AA460, 0x3AA478)
#define ROUTINES_003A8000_SHARED_ZERO(X) X(0x3AA5E8, 0x3AA5F0)

namespace tu_003a8000_shared_layout {
// Reconstructed, not read: the entries, the descriptor words, the frames and
// the steps are stated; the words between them are placed, and every charge
// follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSharedPlacedLayout[] = {
    {0x3A8000, "reconstructed: the tail of 0x3A7FA8 with its nine stubs and the shared epilogue, the count "
               "clear 0x3A8B08, the offset-table lookup 0x3A9488, the random float 0x3A94B0, the byte-table "
               "reader 0x3AA460 and the small-data accessors"},
    {0x3A8000, "tail of 0x3A7FA8: LW a0 / JR a0 / NOP (3); each stub LUI v0 / B 0x3A8074 / ADDIU v0 (3), the "
               "last LUI / ADDIU and the shared SW v0 at 0x3A8074 (3, or 1 after a branch); epilogue 0x3A8078 "
               "LD ra, LD s1, LD s0, JR ra, ADDIU sp (5); 0x3A808C filler"},
    {0x3A8B08, "JR ra / SH zero (2)"},
    {0x3A9488, "LW a2, SLTU v0, ADDIU v1 = N - 1, MOVN v1 = a1, SLL, ADDU, LW, JR ra, ADDU v0 (9, no branch); "
               "0x3A94AC filler"},
    {0x3A94B0, "ADDIU sp, SD ra, JAL 0x40FBD0, NOP (4); from 0x3A94C0 DADDU a0, LUI/ORI 0xFFFFFF, AND, ANDI, "
               "MTC1, CVT.S.W, LUI at, MTC1, MUL.S, LD ra, JR ra, ADDIU sp (13); 0x3A94F4-0x3A950C filler"},
    {0x3A9510, "ANDI a0 / JR ra / SB a0 (3); 0x3A951C filler"},
    {0x3A9520, "JR ra / LBU v0 (2); likewise 0x3A9678, 0x3A9680, 0x3A9688 (0x3A9690-0x3A9694 filler), 0x3A96B0"},
    {0x3A9698, "LHU v0 / JR ra / ANDI v0 (3); 0x3A96A4-0x3A96AC filler"},
    {0x3AA460, "LH v0, LUI/ADDIU 0x51B678, ADDU v1, JR ra, LB v0 (6)"},
    {0x3AA5E8, "JR ra / ADDU v0 = 0 (2)"},
};
}  // namespace tu_003a8000_shared_layout
