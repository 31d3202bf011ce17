#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3D0000: the per-side swap countdowns (clear, the two setters, the
// count-down with its report), the exchange of a side's active member, the
// bare return, the exchange follow-up and the two services that run it
// (0x3D31B8-0x3D362F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_SWAP(X) \
  X(0x3D31B8, 0x3D31F8)           \
  X(0x3D31F8, 0x3D3210)           \
  X(0x3D3210, 0x3D3228)           \
  X(0x3D3228, 0x3D3288)           \
  X(0x3D3288, 0x3D33F0)           \
  X(0x3D33F0, 0x3D33F8)           \
  X(0x3D33F8, 0x3D3528)           \
  X(0x3D3528, 0x3D35B8)           \
  X(0x3D35B8, 0x3D3630)

namespace tu_003d0000_swap_layout {
// Reconstructed, not read: the entries, the frames, the calls and the steps
// in their order are stated; the words between them are placed, and every
// charge follows from them. The entries after each start are the return
// points of its calls (call site + 8), and the loop heads.
[[maybe_unused]] inline constexpr kit::PlacedLayout kSwapPlacedLayout[] = {
    {0x3D31B8, "reconstructed: the countdown clear, the setters 0x3D31F8 and 0x3D3210, the count-down "
               "0x3D3228, the exchange 0x3D3288, the bare return 0x3D33F0, the follow-up 0x3D33F8 and the "
               "services 0x3D3528 and 0x3D35B8"},
    {0x3D31B8, "LUI/ADDIU t0 = 0x1FB6ED0, LUI/ADDIU t1 = 0x1FB6EE0, a0 = 0 (5), 0x3D31CC a word with no work; "
               "the loop head 0x3D31D0 (entry 244): SLL, ADDU, SW A[a0], ADDU, ADDIU a0, SLTI v0 (6), BNE back "
               "with SW B[a0] in its slot (2); JR ra with a NOP in its slot (2)"},
    {0x3D31F8, "LUI/ADDIU v0, SLL, ADDU a0 (4), JR ra with the SW in its slot (2); 0x3D3210 the same for B"},
    {0x3D3228, "LUI/ADDIU, SLL, ADDU a3, LW a2 (5), BLEZ to 0x3D324C with a NOP in its slot (2), SUBU, SW (2); "
               "0x3D324C LUI/ADDIU, ADDU v1, LW (4), BLEZ to 0x3D3268 with SUBU in its slot (2), SW (1); "
               "0x3D3268 BGTZ a2 to 0x3D3280 with v0 = a2 in its slot (2), LW, SLTI v1, 100, MOVN (4); "
               "0x3D3280 JR ra with a NOP in its slot (2)"},
    {0x3D3288, "frame 0x70 (s0-s5, ra by SQ at 0 .. 0x60) (8), s1 = s and P by MULT (6), w, the flip, s0 "
               "(8), 96s and 48w, 0x440940, E (10), the +0x3F8 copy and +0x0C (3), the JAL of 0x3C1A78 at 0x3D3314 "
               "with the +0x3F4 store in its slot (2); 0x3D331C a1 = 2, the JAL of 0x3D31F8 with a0 = s (3); "
               "0x3D3328 E' and its two words (6), the JAL of 0x35C8D0 at 0x3D3340 with a0 = P (2); 0x3D3348 "
               "a1 = 1, the JAL of 0x35C850 (3); the JALs of 0x368168 at 0x3D3354, 0x377F58 at 0x3D335C with "
               "a0 = P, 0x3465F0 at 0x3D3364 and 0x344318 at 0x3D336C with NOPs, 0x3A82C8 at 0x3D3374 with "
               "a0 = P (2 each); 0x3D337C a1 = 1, the JAL of 0x370E20 (3); the JAL of 0x38ADF8 at 0x3D3388 with "
               "a0 = s (2); 0x3D3390 LUI, LBU 0x43B7F8, 7 (3), BNE to 0x3D33D0 with LQ ra in its slot (2), the "
               "JAL of 0x37A970 at 0x3D33A4 with a0 = P (2); 0x3D33AC LQ ra, s5-s0 (7), J 0x37EA08 with the pop "
               "in its slot (2); 0x3D33D0 LQ s5-s0 (6), JR ra with the pop in its slot (2)"},
    {0x3D33F0, "JR ra with a NOP in its slot (2)"},
    {0x3D33F8, "frame 0x60 (s0 at 0x20, s1 0x30, s2 0x40, ra 0x50 by SQ) (5), s1 = s, P by MULT (6), the JAL of "
               "0x367310 at 0x3D3424 with LH +0x22 in its slot (2); 0x3D342C s2 = r, a0, a1 (3), the JAL of "
               "0x3AF540 with a2 in its slot (2); 0x3D3440 four LDL/LDR/SDL/SDR copies to sp+0 (16), a0, LH a1 "
               "(2), the JAL of 0x3AFDA8 at 0x3D3488 with a2 in its slot (2); 0x3D3490 the four copies back "
               "(16), a0 (1), the JAL of 0x363068 at 0x3D34D4 with a1 = 1 in its slot (2); 0x3D34DC a0, a1, a2 "
               "(3), the JAL of 0x362B38 at 0x3D34E8 with a3 in its slot (2); 0x3D34F0 LUI, ADDU, SH zero at "
               "+0xB134 (3), the JALs of 0x3BB8E8 at 0x3D34FC and 0x3809C0 at 0x3D3504 with a0 = s (2 each); "
               "0x3D350C LQ ra, s2, s1, s0 (4), JR ra with the pop in its slot (2); 0x3D3524 a word with no work"},
    {0x3D3528, "frame 0x30 (s0 at 0, s1 0x10, ra 0x20 by SQ) (4), s = 0, s1 = 1, a1 = 0 (3), 0x3D3544 a word with "
               "no work; the loop head 0x3D3548 (entry 271): the JAL of 0x3D3228 with a0 = s in its slot (2); "
               "0x3D3550 BEQ r = 1 to 0x3D3580 (2), BNE r to 0x3D3590 (2), LW gp-0x71FC, BNE to 0x3D3590 (3), "
               "0x3D356C a word with no work, the JAL of 0x3C1900 at 0x3D3570 with a0 = s (2); 0x3D3578 B "
               "0x3D3590 (2); 0x3D3580 the JALs of 0x3D33F0 (a NOP in its slot) and 0x3D33F8 at 0x3D3588 (a0 = s) "
               "(2 each); 0x3D3590 ADDIU s, SLTI v0 (2), BNE back with a1 = 0 in its slot (2); LQ ra, s1, s0 "
               "(3), JR ra with the pop in its slot (2); 0x3D35B4 a word with no work"},
    {0x3D35B8, "frame 0x30 as 0x3D3528's (4), s = 0, s1 = 1, a1 = 0 (3), 0x3D35D4 a word with no work; the "
               "loop head 0x3D35D8 (entry 277): the JAL of 0x3D3228 with a0 = s in its slot (2); 0x3D35E0 BNE r "
               "to 0x3D3600 (2), 0x3D35E8 and 0x3D35EC words with no work, the JALs of 0x3D33F0 at 0x3D35F0 (a "
               "NOP in its slot) and 0x3D33F8 at 0x3D35F8 (a0 = s) (2 each); 0x3D3600 a0 = s (1), the JAL of "
               "0x3D31F8 at 0x3D3604 with a1 = 0 in its slot (2); 0x3D360C ADDIU s, SLTI v0 (2), BNE back with "
               "a NOP in its slot (2), LQ ra, s1, s0 (3), JR ra with the pop in its slot (2)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kSwapTwinMarks[] = {
    {0x3D32C4, 0x3D32C8, kit::TwinKind::load, "xor 1, only stored back as a halfword"},
    {0x3D32D0, 0x3D32D4, kit::TwinKind::load, "xor 1, only stored back as a halfword"},
    {0x3D31E4, 0x3D31E8, kit::TwinKind::compare, "the counter a0 counts up by one from 0 to 4"},
    {0x3D3594, 0x3D3598, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 2"},
    {0x3D3610, 0x3D3614, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 2"},
};
}  // namespace tu_003d0000_swap_layout
