#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the two panel routines with a counted name line and a
// pulsing bar (0x3C75E8-0x3C7F5F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_TWINS(X) \
  X(0x3C75E8, 0x3C7AB0)            \
  X(0x3C7AB0, 0x3C7F60)

// Where the words of each routine stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kTwinsPlacedLayout[] = {
    {0x3C75E8, "first panel: the frame, the saves and the clip window's arguments to the JAL at 0x3C7634 with "
               "a3 in its slot (21); the range test BEQ at 0x3C7644 with a0 = 0 in its slot, to 0x3C7A6C (4); "
               "the two bytes and a1 = 1 to the BNE at 0x3C765C on the mode with the second byte's store in "
               "its slot (6); the count test BEQ at 0x3C7674, empty slot (6); the depth word to the JAL at "
               "0x3C768C, a1 = 1 kept from the mode test (6); the JALs at 0x3C769C (4) and 0x3C76DC (16); the "
               "count's load and the BEQ at 0x3C76E8 with the depth word's restore in its slot (3); the "
               "layout words with s0 = 0x5F0000 and the first name address, 0x3C7764 a word with no "
               "work, falling into the loop head 0x3C7768 (30); the loop's JAL at 0x3C7774 with s3 += 1 in "
               "its slot (5); the width sum and the count's reload, 0x3C778C a word with no work, to the BNE "
               "at 0x3C7790 with the next name address in its slot (7); the B at 0x3C7798 to the bar (2); "
               "count 0 from 0x3C77A0: the layout words and s4 = 0 falling into the bar at 0x3C7810 (28); the "
               "bar to the BNE at 0x3C7854 on the phase window with the last colour byte in its slot (19); "
               "the complement 0x3C785C-0x3C7864 (3); the step, the colour and the rectangle from 0x3C7868 "
               "to the JAL at 0x3C78D4 (29); the JALs at 0x3C78F4 (8), 0x3C790C (6), 0x3C792C (8), 0x3C793C "
               "(4); the B at 0x3C7944 with a0 = 1 in its slot (2); the plain form from 0x3C794C: JALs at "
               "0x3C7954 (4), 0x3C7980 (11), 0x3C79B4 with s1 = b1 + 0xDC in its slot (13), the three stores "
               "and a0 = 1 falling into 0x3C79D4 (6); the JALs at 0x3C79D4 (2), 0x3C79E0 (3), 0x3C7A00 (8), "
               "0x3C7A14 (5), 0x3C7A24 (4), 0x3C7A38 (5), 0x3C7A48 (4), 0x3C7A58 (4), 0x3C7A60 (2); a0 = 0 at "
               "0x3C7A68 (1) falling into 0x3C7A6C and the JAL at 0x3C7A74 (4); the restores to the JR at "
               "0x3C7AA4 (12); 0x3C7AAC unused"},
    {0x3C7AB0, "second panel: the frame to the JAL at 0x3C7AFC (21); the range test BEQ at 0x3C7B0C with a0 = "
               "0x3E7 in its slot, to 0x3C7F18 (4); the three loads, the limit as SLTI and MOVZ with a0 and a1 "
               "= 1, 0x3C7B38 a word with no work, to the BNE at 0x3C7B3C on the mode, empty slot (12); the "
               "count test BEQ at 0x3C7B54 (6); the JALs at 0x3C7B6C (6), 0x3C7B7C (4), 0x3C7BBC (16); the "
               "BEQ at 0x3C7BC8 (3); the layout words with s0 = 0x5F0000 and the first name address falling "
               "into the loop head 0x3C7C38 (26); the loop's JAL at 0x3C7C44 (5); the BNE at 0x3C7C60, "
               "0x3C7C5C a word with no work (7); the B at 0x3C7C68 (2); count 0 from 0x3C7C70 falling into "
               "the bar at 0x3C7CD4 (25); the bar to the BNE at 0x3C7D18 (19), the complement 0x3C7D20- "
               "0x3C7D28 (3), the JAL at 0x3C7D98 (29); the JALs at 0x3C7DB8 (8), 0x3C7DC8 (4), 0x3C7DE8 (8), "
               "0x3C7DF8 (4); the B at 0x3C7E00 with a0 = 1 in its slot (2); the plain form from 0x3C7E08: "
               "JALs at 0x3C7E14 (5), 0x3C7E38 (9), 0x3C7E64 (11), the three stores and a0 = 1 falling into "
               "0x3C7E84 (6); the JALs at 0x3C7E84 (2), 0x3C7E90 (3), 0x3C7EB0 (8), 0x3C7EC4 (5), 0x3C7ED4 "
               "(4), 0x3C7EE8 (5), 0x3C7EF8 (4), 0x3C7F08 (4), 0x3C7F10 (2); the clip window from 0x3C7F18 to "
               "the JAL at 0x3C7F24 (5); the restores to the JR at 0x3C7F54 (12); 0x3C7F5C unused"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kTwinsTwinMarks[] = {
    {0x3C7670, 0x3C7674, kit::TwinKind::compare, "never negative: v0 an unsigned halfword just before"},
    {0x3C7B28, 0x3C7B2C, kit::TwinKind::compare, "never negative: a1 an unsigned halfword just before"},
    {0x3C7B50, 0x3C7B54, kit::TwinKind::compare, "never negative: v0 an unsigned halfword just before"},
    {0x3C7784, 0x3C7788, kit::TwinKind::load,
     "the name count at 0x1FAD32C, the halfword the sltiu just before found below 3"},
    {0x3C7788, 0x3C778C, kit::TwinKind::compare,
     "never negative: s3 counts up from 1, v1 the name count found below 3 just before"},
    {0x3C7884, 0x3C7888, kit::TwinKind::load, "the byte stored at sp+0x20 just before is the constant 0xFF"},
    {0x3C78AC, 0x3C78B0, kit::TwinKind::load,
     "the halfword stored at sp+0x12 just before is fp = b2 - 8, with b2 in 0x3D..0x223 by the sltiu at the head"},
    {0x3C78B0, 0x3C78B8, kit::TwinKind::load,
     "the halfwords stored at sp+0x14 and sp+0x16 just before are the constants 0x30 and 4"},
    {0x3C7C54, 0x3C7C58, kit::TwinKind::load,
     "the name count at 0x1FAD32C, the halfword the sltiu just before found below 3"},
    {0x3C7C58, 0x3C7C5C, kit::TwinKind::compare,
     "never negative: s4 counts up from 1, v1 the name count found below 3 just before"},
    {0x3C7D48, 0x3C7D4C, kit::TwinKind::load, "the byte stored at sp+0x20 just before is the constant 0xFF"},
    {0x3C7D70, 0x3C7D74, kit::TwinKind::load,
     "the halfword stored at sp+0x12 just before is s3 = b2 - 8, with b2 in 0x3D..0x223 by the sltiu at the head"},
    {0x3C7D74, 0x3C7D7C, kit::TwinKind::load,
     "the halfwords stored at sp+0x14 and sp+0x16 just before are the constants 0x30 and 4"},
    {0x3C76E4, 0x3C76E8, kit::TwinKind::load, "the value is only tested for zero"},
    {0x3C7BC4, 0x3C7BC8, kit::TwinKind::load, "the value is only tested for zero"},
};
