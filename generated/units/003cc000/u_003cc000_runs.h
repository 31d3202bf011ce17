#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3CC000: the run records and the entries into the two record
// tables (0x3CCFF8-0x3CD677).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_RUNS(X)                                   \
  X(0x3CCFF8, 0x3CD030) /* clear the stage records */               \
  X(0x3CD030, 0x3CD0D0) /* store a stage record */                  \
  X(0x3CD0D0, 0x3CD0E0) /* ascending-table new-record flag */       \
  X(0x3CD0E0, 0x3CD1E8) /* the current run's place, ascending */    \
  X(0x3CD1E8, 0x3CD288) /* a value's place, descending */           \
  X(0x3CD288, 0x3CD298) /* select the third list */                 \
  X(0x3CD298, 0x3CD440) /* enter the run, ascending */              \
  X(0x3CD440, 0x3CD678) /* enter a value, descending */

namespace tu_003cc000_runs_layout {
// Reconstructed, not read: the entries, frames, calls and stores are
// stated; the words between them are placed, and every charge follows from
// them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kRunsPlacedLayout[] = {
    {0x3CCFF8, "reconstructed: the run records and the two table entries"},
    {0x3CCFF8, "LUI/ADDIU 0x440E20, i, NOP (4); 0x3CD008 (entry 97) SW, SH, SB, SB, i + 1, SLTI 8, BNE back / +8 "
               "(8); JR ra / NOP (2)"},
    {0x3CD030, "frame 80 (SQ s0-s3, ra) (6), s0, the record by SLL/LUI/ADDIU/ADDU, SW value, SH identifier, s2, "
               "s3, a0, JAL 0x3CF230 at 0x3CD070 / a1 (16); 0x3CD078 SB +6, a0, JAL 0x3CF230 / a1 (4); 0x3CD088 "
               "BLTZ to 0x3CD0AC / SB +7, v1 = 1, NOP (4); 0x3CD098 (entry 101) SLT, BNE to 0x3CD0AC / v0 = 1, B "
               "back / +1 (5); 0x3CD0AC LQ ra, s3-s0, JR ra / ADDIU sp (7); 0x3CD0C8-0x3CD0CC filler"},
    {0x3CD0D0, "LUI, LBU 0x440E62, JR ra / ANDI 1 (4)"},
    {0x3CD0E0, "LUI/ADDIU 0x440E20, LHU/LBU/LBU stage 7, i, pointer, total (8); 0x3CD100 (entry 104) the sum: LW, "
               "+1, ADDU, SLTI 8, BNE back / +8 (6); 0x3CD118 (entry 105) the check from the last: -8, LHU, BNE / "
               "LBU, BNE / LBU, BNE / -1, BGTZ back / NOP (10); the output record (4), LUI/ADDIU 0x440D58, j, "
               "three NOPs (6); 0x3CD168 (entry 106) LW, SLTU, BNE to 0x3CD190 / k = j, +1, SLTI 10, BNE back / "
               "+12, JR ra / 123 (10); 0x3CD190 (entry 107) BEQ to 0x3CD1D0 / -12, LBU, LBU, the two pair tests "
               "by XOR/OR with BEQ to 0x3CD1D8, B back / NOP (14); 0x3CD1CC filler; 0x3CD1D0 JR ra / v0 = j; "
               "0x3CD1D8 JR ra / 123; 0x3CD1E0-0x3CD1E4 filler"},
    {0x3CD1E8, "LUI/ADDIU 0x440DD0, i, pointer, two NOPs (6); 0x3CD200 (entry 109) LHU, SLT, BNE to 0x3CD228 / k = "
               "i, +1, SLTI 10, BNE back / +8, JR ra / 0 (10); 0x3CD228 (entry 110) BEQ to 0x3CD274 / -8, LBU, "
               "LBU, the two pair tests with BEQ to 0x3CD27C, B back / NOP (14); 0x3CD264-0x3CD270 filler; "
               "0x3CD274 JR ra / i + 1; 0x3CD27C JR ra / 0; 0x3CD284 filler"},
    {0x3CD288, "LUI, v1 = 2, JR ra / SH 0x440E60 (4)"},
    {0x3CD298, "frame 112 (the record at sp, SQ s0-s4 at 16-80, ra at 96) (7), JAL 0x3CD0E0 at 0x3CD2B4 / a0 = sp "
               "(2); 0x3CD2BC s0, 123, BEQ to 0x3CD41C / v0 = 0, SH 0 0x440E60, A, B, I, m = 9, k, pointer, "
               "entry r by shifts, five NOPs (21); 0x3CD310 (entry 114) LBU, LBU, the two pair tests with MOVZ, "
               "+1, SLTI 10, BNE back / +12 (14); SLT, BEQ to 0x3CD3B0 / SLL, entry m by ADDU/SLL/ADDU/ADDIU, NOP "
               "(7); 0x3CD368 (entry 115) the word and the six bytes, m - 1, SLT, BNE back / -12 (18); 0x3CD3B0 "
               "s0 = 0x440000, SW 0x440D50, the flag, SB 0x440E63, a0, three NOPs, JAL 0x3AFFB8 at 0x3CD3D8 / a1 "
               "= 0 (12); 0x3CD3E0 SB 0x440E65, a0, JAL 0x3AFFB8 / a1 = 1 (4); 0x3CD3F0 SB 0x440E66, SB 0x440E64, "
               "the entry's word and bytes, a0, LUI, JAL 0x35C488 at 0x3CD410 / ADDIU 0x5F6728 (10); 0x3CD418 v0 "
               "= 1; 0x3CD41C LQ ra, s4-s0, JR ra / ADDIU sp (8); 0x3CD43C filler"},
    {0x3CD440, "frame 368 (pairs at sp, slots at sp + 96, SQ s0-s7, fp, ra at 192-336) (11), s0, s1, the "
               "participant by MULT, LW, NOP, JAL 0x3CF230 at 0x3CD490 / LW (14); 0x3CD498 s3, LW, two NOPs, JAL "
               "0x3CF230 / LW (6); 0x3CD4B0 s4, a0, a1, JAL 0x3CD1E8 / a2 (5); 0x3CD4C4 BEQ to 0x3CD648 / LUI s5, "
               "SB 0x440E63, SH 1 0x440E60, a0, four NOPs, JAL 0x3AFFB8 at 0x3CD4EC / a1 = 0 (12); 0x3CD4F4 SB "
               "0x440E65, a0, NOP, JAL 0x3AFFB8 / a1 = 1 (5); 0x3CD508 SB 0x440E66, SB 0x440E64, s6, s7, fp, k "
               "(6); 0x3CD520 (entry 125) the slot's bytes and value, a0, JAL 0x35C488 at 0x3CD53C / a1 (9); "
               "0x3CD544 LBU, LBU, LHU, the two pair tests with MOVZ 0, the pair, the four steps, SLTI 10, BNE "
               "back / +8 (19); slot 10 and pair 10, a0, LUI, NOP, JAL 0x35C488 at 0x3CD5B0 / ADDIU 0x5F6728 "
               "(10); 0x3CD5B8 a0 = sp, 11, 0, three NOPs, JAL 0x35C5D0 at 0x3CD5D0 / NOP (8); 0x3CD5D8 k, entry "
               "(2); 0x3CD5E0 (entry 129) the sorted pair's slot, v1 = 10, BNE to 0x3CD5FC / SLL, SW 0x440D54 (7); "
               "0x3CD5FC the slot's address, bytes and value, a0, JAL 0x35C488 at 0x3CD620 / a1 (10); 0x3CD628 "
               "+1, SLTI, BNE back / +8, the flag, v0 = 1 (8); 0x3CD648 LQ ra, fp, s7-s0, JR ra / ADDIU sp (12)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kRunsTwinMarks[] = {
    {0x3CD370, 0x3CD374, kit::TwinKind::load, "the value is only stored as a byte"},
    {0x3CD348, 0x3CD34C, kit::TwinKind::compare,
     "s0 is 0x3CD0E0's place, 0..9 (its 123 branches away at 0x3CD2C4); a0 is 9 or the counter v1, 0..9"},
    {0x3CD520, 0x3CD524, kit::TwinKind::load, "the value is only stored as a byte; the call's v0 replaces it"},
    {0x3CD524, 0x3CD528, kit::TwinKind::load, "the value is only stored as a byte"},
    {0x3CD604, 0x3CD608, kit::TwinKind::load, "the value is only stored as a byte"},
    {0x3CD608, 0x3CD60C, kit::TwinKind::load, "the value is only stored as a byte"},
    {0x3CD3B8, 0x3CD3BC, kit::TwinKind::load,
     "the flags byte is ORed with 1 and stored back as a byte; v1 is not read again before the call at 0x3CD3D8"},
    {0x3CD638, 0x3CD63C, kit::TwinKind::load,
     "the flags byte is ORed with 2 and stored back as a byte; v0 is set to 1 next"},
    {0x3CD01C, 0x3CD020, kit::TwinKind::compare, "the counter v0 counts up by one from 0 to 8"},
    {0x3CD10C, 0x3CD110, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 8"},
    {0x3CD17C, 0x3CD180, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 10"},
    {0x3CD214, 0x3CD218, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 10"},
    {0x3CD33C, 0x3CD340, kit::TwinKind::compare, "the counter v1 counts up by one from 0 to 10"},
    {0x3CD584, 0x3CD588, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 10"},
    {0x3CD62C, 0x3CD630, kit::TwinKind::compare, "the counter s2 counts up by one from 0 to 10"},
};
}  // namespace tu_003cc000_runs_layout
