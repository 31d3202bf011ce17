#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3AC000: the registration of a loaded model data image B for the
// model control block C of a record's model (0x3AF540-0x3AF7CF) and the
// per-player model set-up chain (0x3AFDA8-0x3AFDFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_MODEL_REGISTER(X) X(0x3AF540, 0x3AF7D0)
#define ROUTINES_003AC000_MODEL_CHAIN(X) X(0x3AFDA8, 0x3AFE00)

namespace tu_003ac000_model_layout {
// Reconstructed, not read: the entries, frames, steps and calls are stated; the
// words between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kModelPlacedLayout[] = {
    {0x3AF540, "reconstructed: the image registration and the set-up chain"},
    {0x3AF540, "frame 0xC0 (s0-s7, fp and ra at 0x20 .. 0xB0, R at 0x10, the descriptor at 0): 16 and the JAL "
               "of 0x3B87B0 (m in its slot) 18; C and the JAL of 0x3B8798 3; D, a0 and the JAL of 0x404508 4; "
               "the zeros and the JAL of 0x404630 5; the JAL of 0x367330 2; the word 0x437E60 + 4q and the JAL "
               "of 0x354290 7; the JALs of 0x404518 and 0x404580 2 each; the OR into D and the JAL of 0x400460 "
               "6; C+8 and the flag test BNE at 0x3AF60C (1 in its slot) 4; the flag, n, B+0x14, the pointer "
               "and seven NOPs (15); the relocation's a head and b head 4 each (one word and three NOPs), a c "
               "step 3 (BEQ at 0x3AF674), the add 1, the c test 4 (BNE at 0x3AF688, the pointer + 4 in its "
               "slot), the b and a tests 4 each; the count and the BLEZ at 0x3AF6BC (B + 0x7C in its slot) 5 "
               "and three NOPs (3); an entry step 7 (BNE at 0x3AF6E4, + 32 in its slot); from 0x3AF6EC the end "
               "word, a = 0, the offset 0 and five NOPs (11); the hand-off's heads 4 each, a c step 5 (BEQ at "
               "0x3AF744) and 4 (the JAL of 0x343CC8, the word 0x437E60 + 4q in its slot), from 0x3AF75C the "
               "c test 4 (the offset + 4 in its slot), the b and a tests 4 each; from 0x3AF78C the JAL of "
               "0x367350 2; R and the JAL of 0x3D8498 3; the epilogue 12"},
    {0x3AFDA8, "frame 0x30 (s0, s1 and ra at 0 .. 0x20): 10 and the JAL of 0x3ADBB0 (R in its slot) 12; a0 and "
               "the JAL of 0x3AF7D0 (B in its slot) 3; a0, the restore and J 0x362B18 (6); 0x3AFDFC filler"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kModelTwinMarks[] = {
    {0x3AF684, 0x3AF688, kit::TwinKind::compare, "the counter t2 counts up by one from 0 to 5"},
    {0x3AF694, 0x3AF698, kit::TwinKind::compare, "the counter t1 counts up by one from 0 to 2"},
    {0x3AF6A4, 0x3AF6A8, kit::TwinKind::compare, "the counter t0 counts up by one from 0 to 2"},
    {0x3AF760, 0x3AF764, kit::TwinKind::compare, "the counter s6 counts up by one from 0 to 5"},
    {0x3AF770, 0x3AF774, kit::TwinKind::compare, "the counter s5 counts up by one from 0 to 2"},
    {0x3AF780, 0x3AF784, kit::TwinKind::compare, "the counter s4 counts up by one from 0 to 2"},
};
}  // namespace tu_003ac000_model_layout
