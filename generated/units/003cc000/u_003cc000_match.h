#pragma once
// Unit 0x3CC000: the board match's countdown display (0x3CC190-0x3CC25F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_MATCH(X)                           \
  X(0x3CC190, 0x3CC260) /* countdown display */

namespace tu_003cc000_match_layout {
// Reconstructed, not read: the entries, the frame, the call, the guarded
// division and the stores are stated; the words between them are placed,
// and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kMatchPlacedLayout[] = {
    {0x3CC190, "reconstructed: the countdown display"},
    {0x3CC190, "frame 32 (SD s0, ra) (3), a2, LW +12, LW +8, ADDU, ADDIU -1 (5), BNE / DIV / BREAK at "
               "0x3CC1B0 (3), MFLO, a1 = q - 1, BGEZ to 0x3CC1D4 / SLTI 7, B 0x3CC1E8 / a1 = 0 (6); 0x3CC1D4 "
               "BNE to 0x3CC1E0 / SLTI 6, SW gp-25124 0 (3); 0x3CC1E0 BEQ to 0x3CC204 / NOP (2); 0x3CC1E8 "
               "ADDIU +1, v1 = 30, DIV, MFHI, BNE to 0x3CC204 / v0 = 8, SW (7); 0x3CC204 LW gp-25124, BEQ to "
               "0x3CC220 / LW +28, BNE to 0x3CC220 / ADDIU -1, B 0x3CC244 / SW (7); 0x3CC220 LW s0 "
               "gp-27072, LUI/ORI/SW 0x000FFFF0, a0 = 1, a2 = 320, JAL 0x3C6738 at 0x3CC238 / a3 = 260 (8); "
               "0x3CC240 SW gp-27072 s0; 0x3CC244 LD ra, LD s0, JR ra / ADDIU sp (4); 0x3CC254-0x3CC25C "
               "filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kMatchTwinMarks[] = {
    {0x3CC1D8, 0x3CC1DC, kit::TwinKind::compare,
     "a1 is non-negative here: the BGEZ at 0x3CC1C4 branches to 0x3CC1D4 only then"},
};
}  // namespace tu_003cc000_match_layout
