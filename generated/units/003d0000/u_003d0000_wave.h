#pragma once
#include "generated/helpers/twin_mark.h"
#include "generated/helpers/fpu.h"

// Unit 0x3D0000: the wave blocks and wave slots (0x3D3630-0x3D3FFF): the
// scene start, the block and slot resets, the per-frame update with the
// 120-frame replay ring, the block start with its pre-roll, the slot starts,
// the two displacement sums and the block displacement; 0x3D3FF8 opens the
// slot displacement's frame and runs on into unit 0x3D4000.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_WAVE(X)                     \
  X(0x3D3630, 0x3D3798) /* scene start */             \
  X(0x3D3798, 0x3D37C8) /* block reset */             \
  X(0x3D37C8, 0x3D37E0) /* slot reset */              \
  X(0x3D37E0, 0x3D3988) /* frame update, ring */      \
  X(0x3D3988, 0x3D3B80) /* block start, pre-roll */   \
  X(0x3D3B80, 0x3D3C68) /* slot start */              \
  X(0x3D3C68, 0x3D3D08) /* slot start at a position */ \
  X(0x3D3D08, 0x3D3E00) /* sum over blocks */         \
  X(0x3D3E00, 0x3D3F48) /* sum over blocks, slots */  \
  X(0x3D3F48, 0x3D3FF8) /* block displacement */      \
  X(0x3D3FF8, 0x3D4000) /* slot displacement, head */

namespace tu_003d0000_wave_layout {
// Reconstructed, not read: the entries, frames, calls and loop heads are
// stated; the words between them are placed, and every charge follows.
[[maybe_unused]] inline constexpr kit::PlacedLayout kWavePlacedLayout[] = {
    {0x3D3630, "reconstructed: the scene start, the resets, the frame update with its ring, the block and slot "
               "starts, the sums and the block displacement; the head of the slot displacement"},
    {0x3D3630, "scene start: frame 0x80 and the saves 0x3D3630-0x3D3650, n, R, Lst and the block base "
               "0x3D3654-0x3D367C, 0x3D3680-0x3D368C filler; block loop head 0x3D3690, JAL at 0x3D3694 "
               "(k + 1 in its slot), BNE back at 0x3D36A0 (the step in its slot); 0x3D36B4-0x3D36BC filler; "
               "slot loop head 0x3D36C0, JAL at 0x3D36C4, BNE back at 0x3D36D0; JAL 0x3ABCD0 at 0x3D36E4 "
               "(the enable store in its slot); BEQ at 0x3D36EC, 0x3D36F4, 0x3D36FC; JAL 0x3AA558 at "
               "0x3D3704; BEQ at 0x3D3710 (1.0 into f20 in its slot); BLEZ at 0x3D3720; list loop head "
               "0x3D3728, JAL at 0x3D3740 (a0 in its slot), BNE back at 0x3D3754; ring reset 0x3D375C, JR at "
               "0x3D3790"},
    {0x3D3798, "block reset: 11 words, JR at 0x3D37BC with the store of +0x54 in its slot; 0x3D37C4 filler"},
    {0x3D37C8, "slot reset: 6 words, JR at 0x3D37D8 with the store of +0x10 in its slot"},
    {0x3D37E0, "frame update: frame 0x40; BNE at 0x3D37F8 and 0x3D3800, JAL 0x3A9698 at 0x3D3808, BNE at "
               "0x3D3810; 0x3D3820-0x3D382C filler; block loop head 0x3D3830, BEQ at 0x3D3834, JAL at "
               "0x3D3840, BNE back at 0x3D3850; 0x3D3864 filler; slot loop head 0x3D3868, BEQ at 0x3D386C, "
               "JAL at 0x3D3878, BNE back at 0x3D3888; recording 0x3D3890-0x3D38D0 (BEQ at 0x3D3894, DIV at "
               "0x3D38B0); replay: BEQ at 0x3D38D8, 0x3D38E0 filler, JAL 0x365D00 at 0x3D38E4, BEQ at "
               "0x3D38EC, DIV at 0x3D3904, 0x3D391C filler; half loop head 0x3D3920, BC1T at 0x3D3944, "
               "0x3D394C-0x3D3950 filler, JAL at 0x3D3954, BNE back at 0x3D3964; restores 0x3D396C, JR at "
               "0x3D397C; 0x3D3984 filler"},
    {0x3D3988, "block start: frame 0x50 and the saves 0x3D3988-0x3D39B8, 0x3D39BC-0x3D39C4 filler; search "
               "head 0x3D39C8, BEQ at 0x3D39CC, BNE back at 0x3D39DC, B at 0x3D39E4 (v0 = 0 in its slot); BC1T "
               "at 0x3D3A00 and 0x3D3A14; the set-up 0x3D3A1C-0x3D3A94, 0x3D3A98-0x3D3AE4 filler, JAL "
               "0x34A978 at 0x3D3AE8; the stores 0x3D3AF0-0x3D3B24, 0x3D3B28-0x3D3B3C filler; pre-roll head "
               "0x3D3B40 (the JAL, a0 in its slot), BNE back at 0x3D3B48 and 0x3D3B58 (a2 = n in their "
               "slots); restores 0x3D3B60, JR at 0x3D3B78"},
    {0x3D3B80, "slot start: 0x3D3B8C-0x3D3B9C filler; search head 0x3D3BA0, BEQ at 0x3D3BA4, BNE back at "
               "0x3D3BB4, JR at 0x3D3BC0 (v0 = 0 in its slot); the start 0x3D3BC8-0x3D3BDC, BEQ at 0x3D3BE4, "
               "the ring half 0x3D3BEC-0x3D3C24 (DIV at 0x3D3C1C), JR at 0x3D3C28 (v0 = 1 in its slot); "
               "0x3D3C30-0x3D3C64 filler"},
    {0x3D3C68, "slot at a position: frame 0x20; BEQ at 0x3D3C74 and 0x3D3C80, BC1F at 0x3D3C9C, B at "
               "0x3D3CA4, BC1F at 0x3D3CB0; 0x3D3CE4-0x3D3CF0 filler; JAL 0x3D3B80 at 0x3D3CF4; JR at "
               "0x3D3D00"},
    {0x3D3D08, "sum over blocks: frame 0xC0 and the saves 0x3D3D08-0x3D3D30, 0x3D3D4C-0x3D3D50 filler, JAL "
               "0x40FA60 at 0x3D3D54 (a2 = 16 in its slot); loop head 0x3D3D90, BEQ at 0x3D3D94, JAL at "
               "0x3D3DA0 and 0x3D3DB0, BNE back at 0x3D3DC0; the store and restores 0x3D3DC8, JR at "
               "0x3D3DF8"},
    {0x3D3E00, "sum over blocks and slots: as 0x3D3D08 up to 0x3D3EBC; 0x3D3ECC-0x3D3ED4 filler; slot loop "
               "head 0x3D3ED8, BEQ at 0x3D3EDC, JAL at 0x3D3EE8 and 0x3D3EF8, BNE back at 0x3D3F08; the store "
               "and restores 0x3D3F10, JR at 0x3D3F40"},
    {0x3D3F48, "block displacement: the distance and index 0x3D3F48-0x3D3FC8 (DIV at 0x3D3FA8), J 0x34B338 at "
               "0x3D3FCC with the MUL.S in its slot; 0x3D3FD4-0x3D3FF4 filler"},
    {0x3D3FF8, "slot displacement: ADDIU sp -0x60, SQ s2 at sp+0x30, then the code at 0x3D4000"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kWaveTwinMarks[] = {
    {0x3D369C, 0x3D36A0, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 3"},
    {0x3D3DB8, 0x3D3DC4, kit::TwinKind::compare, "the counter s3 counts up by one from 0 to 3"},
    {0x3D3EB0, 0x3D3EBC, kit::TwinKind::compare, "the counter s3 counts up by one from 0 to 3"},
    {0x3D3F00, 0x3D3F0C, kit::TwinKind::compare, "the counter s3 counts up by one from 0 to 4"},
    {0x3D36CC, 0x3D36D0, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 4"},
    {0x3D384C, 0x3D3850, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 3"},
    {0x3D3884, 0x3D3888, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 4"},
    {0x3D3960, 0x3D3964, kit::TwinKind::compare, "the counter s1 counts up by one from 0 to 2"},
    {0x3D39D8, 0x3D39DC, kit::TwinKind::compare, "the counter v0 counts up by one from 0 to 3"},
    {0x3D3B54, 0x3D3B58, kit::TwinKind::compare, "the counter s1 counts up by one from 1 to 1025"},
    {0x3D3BB0, 0x3D3BB4, kit::TwinKind::compare, "the counter v0 counts up by one from 0 to 4"},
};
}  // namespace tu_003d0000_wave_layout
