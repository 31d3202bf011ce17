#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C8000: the slot-record setter (0x3CB8E0-0x3CB8FF), the result
// classifier, the initial-kind wrapper, the flag accessors of gp-25152, the
// mask combiner and the kind's image index (0x3CBE18-0x3CBFB7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C8000_RECORDS(X)                         \
  X(0x3CB8E0, 0x3CB900) /* slot record word +0 */

#define ROUTINES_003C8000_CLASSIFIERS(X)                     \
  X(0x3CBE18, 0x3CBE88) /* result row of a slot */           \
  X(0x3CBE88, 0x3CBEB8) /* initial kind 55, wrapped */       \
  X(0x3CBEB8, 0x3CBEC8) /* flag 4 set */                     \
  X(0x3CBEC8, 0x3CBED8) /* flag 4 read */                    \
  X(0x3CBED8, 0x3CBFA0) /* mask of a slot's inputs */        \
  X(0x3CBFA0, 0x3CBFB8) /* image index of a kind */        \
  X(0x3CBFB8, 0x3CC000) /* kind icon, first half */

namespace tu_003c8000_records_layout {
// Reconstructed, not read: the registers left and the store are stated; the
// words are placed, and the charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kRecordsPlacedLayout[] = {
    {0x3CB8E0, "reconstructed: the slot-record setter"},
    {0x3CB8E0, "v1 = 28, MULT a0 a0 v1, LUI/ADDIU 0x440CE8, ADDU, JR ra / SW +0x20 (7); 0x3CB8FC filler"},
    {0x3CBE18, "reconstructed: the result classifier, the wrapper, the flag accessors, the mask and the index"},
    {0x3CBE18, "frame 32 (SD s0 at 0, ra at 16) (3), LB gp-25158, BNE to 0x3CBE78 / v0 = 6, s0, NOP, JAL "
               "0x3B0818 at 0x3CBE38 / NOP (8); 0x3CBE40 BNE to 0x3CBE58 / a0, JAL 0x3977B8 / NOP (4); "
               "0x3CBE50 BEQ to 0x3CBE70 / a0; 0x3CBE58 JAL 0x3AFF08 / NOP (4); 0x3CBE60 BLTZL to 0x3CBE78 / "
               "v0 = 7, B 0x3CBE78 / r + 2 (4); 0x3CBE70 JAL 0x3AFF08 / NOP; 0x3CBE78 LD ra, LD s0, JR ra / "
               "ADDIU sp (4)"},
    {0x3CBE88, "frame 16 (SD ra), JAL 0x3C98C8 at 0x3CBE90 / NOP (4); 0x3CBE98 LD ra, JR ra / ADDIU sp (3); "
               "0x3CBEA4-0x3CBEB4 filler"},
    {0x3CBEB8, "LW, ORI 4, JR ra / SW (4); 0x3CBEC8: LW, JR ra / ANDI 4 (3), 0x3CBED4 filler"},
    {0x3CBED8, "frame 96 (SQ s0-s4, ra) (7), LB gp-25158, LB gp-25156, BNE to 0x3CBF24 / s0 = 0, ANDI a0 1, "
               "JAL 0x3AFF08 at 0x3CBF08 / s1 = 0 (7); 0x3CBF10 SLL, LUI, ADDU, B 0x3CBF7C / LW 0x415718 + 4k "
               "(5); 0x3CBF24 JAL 0x3B01B0 / a0 (2); 0x3CBF2C BLTZ to 0x3CBF7C / s1 = 0, n + 1, two NOPs (5); "
               "0x3CBF40 (entry 358) LBU gp-25156, JAL 0x3AFFB8 / a1 (3); 0x3CBF4C the mask word of k ORed, "
               "MOVZ s1 = 0 when k is -1 (8); s0 + 1, SLT, BNE back / NOP (4); 0x3CBF7C v0 = s1, LQ ra, "
               "s4-s0, JR ra / ADDIU sp (9)"},
    {0x3CBFA0, "LUI/ADDIU 0x520508, SLL 2, ADDU, JR ra / LW (6)"},
    {0x3CBFB8, "kind icon, stated: frame 32 (SD ra at 16), LUI v0, SLL a3 3, t2 = 0x5205A8, two LDL/LDR and two "
               "SDL/SDR (13), v1 = sp + a3, v0 = 54, BNE kind to unit 0x3CC000 entry 2 at 0x3CBFF4 / LW t1 "
               "(17); 0x3CBFFC a3 = a1, on into 0x3CC000 (1)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kRecordsTwinMarks[] = {
    {0x3CBEF4, 0x3CBEF8, kit::TwinKind::load, "the value is only tested for zero"},
};
}  // namespace tu_003c8000_records_layout
