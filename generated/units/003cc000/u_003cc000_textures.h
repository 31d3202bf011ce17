#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3CC000: the board match's texture preparation (0x3CC0E0-0x3CC18F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_TEXTURES(X)                        \
  X(0x3CC0E0, 0x3CC190) /* texture preparation */

namespace tu_003cc000_textures_layout {
// Reconstructed, not read: the frame, the calls with their arguments, the
// replay byte's early return and the loop are stated; the words between them
// are placed so that each call returns to its entry, and every charge
// follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kTexturesPlacedLayout[] = {
    {0x3CC0E0, "reconstructed: the texture preparation"},
    {0x3CC0E0, "frame 32 (SD s0 at 0, ra at 16) (3), JAL 0x3CF608 at 0x3CC0EC / a0 = 1 (2); 0x3CC0F4 JAL "
               "0x3B8830 / empty slot (2); 0x3CC0FC a0 = 2, a1 = v0, LUI a2 (3), JAL 0x3CEA80 at 0x3CC108 / ORI "
               "a2 150000 (2); 0x3CC110 LUI, LBU 0x43B800, BNE to 0x3CC17C / empty slot, a0 = 242 (5), JAL "
               "0x3CEB68 at 0x3CC124 / empty slot (2); 0x3CC12C JAL 0x3CEC98 / a0 = 243 (2); 0x3CC134 a0 = 1, "
               "JAL 0x3CD7E8 / a1 = 242 (3); 0x3CC140 the same with 243 (3); 0x3CC14C s0 = 197 (1); loop head "
               "0x3CC150 JAL 0x3CEB68 / a0 = s0 (2); 0x3CC158 s0 + 1, SLTI 242, BNE back to 0x3CC150 / empty "
               "slot (4), JAL 0x3CEC98 at 0x3CC168 / a0 = 196 (2); 0x3CC170 a0 = 1, JAL 0x3CD7E8 / a1 = 196 "
               "(3); 0x3CC17C LD ra, LD s0, JR ra / ADDIU sp (4); 0x3CC18C filler"},
    {0x3CC110, "the replay byte read unsigned: the returned v0 is the byte as it stands"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kTexturesTwinMarks[] = {
    {0x3CC15C, 0x3CC160, kit::TwinKind::compare, "the counter s0 counts up by one from 197 to 242"},
};
}  // namespace tu_003cc000_textures_layout
