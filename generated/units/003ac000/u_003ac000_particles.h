#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3AC000: the spark burst, the drifting particle task and its emitter
// (0x3ACEE0-0x3AD23F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_PARTICLES(X) \
  X(0x3ACEE0, 0x3ACF50)                \
  X(0x3ACF50, 0x3AD1D8)                \
  X(0x3AD1D8, 0x3AD240)

namespace tu_003ac000_particles_layout {
// Reconstructed, not read: the entries, the frames, the steps in their order
// and the calls are stated; the words between them are placed, and every
// charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kParticlesPlacedLayout[] = {
    {0x3ACEE0, "reconstructed: the spark burst, the drifting particle task and its emitter"},
    {0x3ACEE0, "frame 0x40 (s0 at 0, s1 0x10, s2 0x20, ra 0x30): the frame, s1 = 0x3ACCD0 by LUI / ADDIU, "
               "s2 = 1, s0 = 0 (9) and a NOP at 0x3ACF04 (1); the loop head 0x3ACF08 is the JAL of 0x345780 "
               "with a0 = s1 in its slot (2); 0x3ACF10 BEQ v0 to 0x3ACF1C with s0 += 1 in its slot, SH +26 = 0 "
               "(3), the JAL of 0x345780 at 0x3ACF1C with a0 in its slot (2); 0x3ACF24 BEQ v0 to 0x3ACF30 with "
               "SLTI s0 < 10 in its slot, SH +26 = s2 (3); 0x3ACF30 BNE back to 0x3ACF08 with a NOP (2); "
               "0x3ACF38 the restore, JR ra with the pop in its slot (6): 10 a refused pass, 12 a pass with "
               "both records"},
    {0x3ACF50, "frame 0x50 (s0 at 0, s1 0x10, s2 0x20, ra 0x30, f20 0x40, f21 0x48): the frame and s0 (8), the "
               "LH of +24 and BNE to 0x3AD09C with a NOP (3); the first-run stores (17) and s1 = 0x879640 (2), "
               "the JAL of 0x40FBD0 at 0x3ACFC8 with a NOP (2); 0x3ACFD0 L (3), f20 = 1.0 and f21 = 100.0 (3), "
               "the JAL of 0x3A94B0 at 0x3ACFE8 with the last MTC1 in its slot (2); 0x3ACFF0 r + 1.0, the JAL "
               "of 0x3A94B0 at 0x3ACFF4 with the SWC1 of +116 in its slot (3); 0x3ACFFC the heading (4) and "
               "the three position words (5), the JAL of 0x3A94B0 at 0x3AD020 with the last SW in its slot "
               "(2); 0x3AD028, 0x3AD044 and 0x3AD060 the offsets of x, y and z (5 each), each with the JAL of "
               "0x3A94B0 at 0x3AD03C, 0x3AD058 and 0x3AD074 with its SWC1 in the slot (2); 0x3AD07C the speed "
               "(5) and the +24 step (3); 0x3AD09C the JAL of 0x407728 with f12 = +148 in its slot (2); "
               "0x3AD0A4 the x velocity (3), the JAL of 0x407640 at 0x3AD0B0 with f12 in its slot (2); "
               "0x3AD0B8 the z velocity (2), the JAL of 0x3AA5E8 at 0x3AD0C0 with its SWC1 in the slot (2); "
               "0x3AD0C8 BNE v0 to 0x3AD1A0 with a NOP (2); x, speed, heading and z (16); zero, C.LT.S and BC1F to "
               "0x3AD124 with a NOP, the SW of 0 (5); 0x3AD124 2.0 / L (9), 1.0 / L (6), the age and BNE to "
               "0x3AD1A0 with a NOP (7); 0x3AD17C the restore, a0 and J 0x3465C8 with the pop in its slot (9); "
               "0x3AD1A0 the restore, JR ra with the pop in its slot (8); 0x3AD1C0-0x3AD1D4 filler"},
    {0x3AD1D8, "frame 0x20 (s0 at 0, ra 0x10): the frame (3), the JAL of 0x3AA5E8 at 0x3AD1E4 with s0 = a0 in its "
               "slot (2); 0x3AD1EC BNE v0 to 0x3AD230 with a NOP (2); +28 - 1 (3), ANDI 1 and BNE to 0x3AD214 "
               "with the LUI of 0x3ACF50 in its slot (3), the JAL of 0x345780 at 0x3AD20C with the ADDIU in its "
               "slot (2); 0x3AD214 the LW of +28, BGEZ to 0x3AD230 with LD ra in its slot (3); a0, LD s0 and "
               "J 0x3465C8 with the pop in its slot (4); 0x3AD230 LD ra, LD s0, JR ra with the pop in its slot "
               "(4)"},
};

// Sites whose twins cannot differ on any value the routine accepts.
[[maybe_unused]] inline constexpr kit::TwinMark kParticlesTwinMarks[] = {
    {0x3ACF28, 0x3ACF2C, kit::TwinKind::compare, "the counter s0 counts up by one from 0 to 10"},
};
}  // namespace tu_003ac000_particles_layout
