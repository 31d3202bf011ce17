/*
 * Describes one routine as constant data keyed by code address; nothing here runs. The range macro
 * hands the bounds to whatever X is passed in, and the three tables give the placement of its
 * words, a comparison that cannot differ, and the registers it leaves changed. Their addresses
 * have to stay inside the macro's range and agree with each other: the layout and the register
 * entry both start at 0x3C4000, and the last word, 0x3C42D4, is unused. The routine starts in the
 * middle of an open frame, so both its ways out, the J at 0x3C42AC and the JR at 0x3C42CC, release
 * a frame it did not set up.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the ranking screen's body and exits, begun in unit 0x3C0000 (0x3C4000-0x3C42D7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_SCREEN(X) X(0x3C4000, 0x3C42D8)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kScreenPlacedLayout[] = {
    {0x3C4000, "a0 = 1, the head's last slot (1); the JAL 0x3CD918 at 0x3C4004 with a1 = 1 in its slot (2); "
               "0x3C400C ORI/DSLL/ORI s4, a0 and the JAL 0x3CD868 at 0x3C401C with a1 = 0 in its slot (6); "
               "0x3C4024 LW gp-0x628C and the BNE at 0x3C4028 to 0x3C4254 with the SD of s4 in its slot (3); a0 "
               "and the JAL at 0x3C4034 (3); s2 = 2, a0 and the JAL at 0x3C4044 (4); the JAL at 0x3C404C (2); "
               "four arguments and the JAL 0x3CE258 at 0x3C4064 (6); a0 = s3 and the JAL 0x3C3948 at 0x3C4070 "
               "with a1 = s1 in its slot (3); 0x3C4078 the BEQ s0 = s2 to 0x3C428C with a0 = 1 in its slot (2) "
               "and the JAL 0x3CD868 at 0x3C4080 (2); 0x3C4088 LUI s0, LBU the mode byte and the BNE at "
               "0x3C4090 against s2 = 2 to 0x3C40A0 with the SD of s4 in its slot (4), the JAL 0x3C3DC0 at "
               "0x3C4098 (2); 0x3C40A0 LHU gp-0x7440 and the BEQ at 0x3C40A4 to 0x3C4110 with v0 = s0 - 0x4808 "
               "in its slot (3); LHU gp-0x743E and the BEQ at 0x3C40B0 to 0x3C410C with a0 = 1 in its slot (3) "
               "and the JAL 0x3CD7E8 at 0x3C40B8 (2): the test and its two ways, 3 + 1 and 3 + 2, are the "
               "charges 4 and 5 from 0x3C40AC; a0 and the JAL at 0x3C40C4 (3); the JAL at 0x3C40CC (2); "
               "0x3C40D4 the half width and the JAL 0x3CE2B8 at 0x3C40FC (12); the common exit's J at 0x3C4104 "
               "to 0x3C4290 with the LD of ra in its slot (2); 0x3C410C v0 = s0 - 0x4808 again (1); 0x3C4110 "
               "LBU, LW, SLTIU and the BEQ at 0x3C411C to 0x3C428C with s0 = v1 + 1 in its slot (5); the table "
               "address, the index, LW and the JR at 0x3C4138 with an empty slot (7); case 0x3C4140: v0 = 8, "
               "LUI a0 and the BEQ at 0x3C4148 to 0x3C415C with a2 = 0x15E in its slot (4); s0 != 8: a1 = 0xF8 "
               "and the B at 0x3C4154 to 0x3C41A4 with a0 = 0x51F6C0 in its slot (3), 4 more there: 11; s0 = 8: "
               "a0, a1, a3, t0, a word with no stated work and the JAL at 0x3C4170 with t1 in its slot (7): 11; "
               "0x3C4178 a0, a1, a2, a3 and the J at 0x3C418C to 0x3C4244 with t0 = 8 in its slot (7), 2 more "
               "there: 9; case 0x3C4194: a1, a0, a2 (4) and 0x3C41A4 a3, t0 and the JAL at 0x3C41AC with t1 in "
               "its slot (4); 0x3C41B4 to the JAL at 0x3C41C4 with a3 = s0 in its slot (6); 0x3C41CC the half "
               "advance and the JAL at 0x3C41F8 with t2 = s0 in its slot (13); the common exit's J at 0x3C4200 "
               "(2); case 0x3C4208 to the JAL at 0x3C4214 (5); 0x3C421C the half advance to 0x3C4244 (10) and "
               "the JAL at 0x3C4244 with t1 in its slot (2); the common exit's J at 0x3C424C, whose slot (the "
               "LD of ra) is case 0x3C4250 (2; the case 1); 0x3C4254 a0 and the JAL at 0x3C4258 (3); a0 and the JAL at "
               "0x3C4264 (3); the JAL at 0x3C426C (2); four arguments and the JAL 0x3CE258 at 0x3C4284 (6); "
               "0x3C428C the LD of ra (1); the shared tail 0x3C4290: a0, a1, the five LD and the J 0x3CD918 at "
               "0x3C42AC with the frame's release in its slot (9); 0x3C42B4 the LD of ra (1); 0x3C42B8 the five "
               "LD and the JR at 0x3C42CC with the frame's release in its slot (7); 0x3C42D4 unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kScreenTwinMarks[] = {
    {0x3C4118, 0x3C411C, kit::TwinKind::compare, "never negative: a1 an unsigned byte just before"},
};

namespace tu_003c4000_screen_saved {
// MIPS convention has a callee hand back s0-s4 and sp as it got them, and measured from 0x3C4000
// this routine does not, so the difference is declared here. On entry s3 holds the block, for
// example, but on leaving it holds what the head had saved from its own caller, and sp ends higher
// by the size of the head's frame. The mask has one bit per register number: with the standard
// numbers, 16 to 20 for s0-s4 and 29 for sp, it is 0x201F0000. It matches the five LD and the
// frame's release in the layout's two ways out, so a change to those restores needs the same
// change here.
[[maybe_unused]] inline constexpr kit::SavedChange kChanges[] = {
    {0x3C4000,
     1u << ee_regs::s0 | 1u << ee_regs::s1 | 1u << ee_regs::s2 | 1u << ee_regs::s3 | 1u << ee_regs::s4 |
         1u << ee_regs::sp,
     0,
     "the ranking screen's body, entered as the head in unit 0x3C0000 hands over (the selector in s0, the step "
     "in s1, the block in s3, the head's frame above sp): it restores s0-s4 and sp from the head's frame"},
};
}  // namespace tu_003c4000_screen_saved
