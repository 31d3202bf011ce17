#pragma once
// Unit 0x3AC000: the spark burst, the drifting particle task and its
// emitter (0x3ACEE0-0x3AD23F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003AC000_PARTICLES(X) \
  X(0x3ACEE0, 0x3ACF50)                \
  X(0x3ACF50, 0x3AD1D8)                \
  X(0x3AD1D8, 0x3AD240)

namespace tu_003ac000_particles_layout {
// Reconstructed, not read: the entries, frames and steps are stated; the
// words between them are placed, and every charge follows from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kParticlesPlacedLayout[] = {
    {0x3ACEE0, "reconstructed: the spark burst, the drifting particle task and its emitter"},
    {0x3ACEE0, "frame 0x40 (s0, s1, s2, ra at 0, 0x10, 0x20, 0x30): the saves, s1 = 0x3ACCD0, s2 = 1, s0 = 0 "
               "and a0 = s1 (10); the loop head 0x3ACF08 is the first JAL of 0x345780 with s0 + 1 in its slot "
               "(2); from 0x3ACF10 the record test BEQ to 0x3ACF1C with a0 = s1 in its slot (2), SH zero +0x1A "
               "(1), the second JAL with a NOP in its slot (2); from 0x3ACF24 the record test BEQ to 0x3ACF30 "
               "with the count test SLTI in its slot (2), SH s2 +0x1A (1), the loop BNE at 0x3ACF30 with a0 = s1 "
               "in its slot (2); the epilogue (6)"},
    {0x3ACF50, "frame 0x50 (s0, s1, s2, ra at 0, 0x10, 0x20, 0x30; f20 and f21 by SWC1 at 0x40 and 0x48; s1 "
               "saved, not used): the saves, 1.0 into f20 and the first-run test BNE at 0x3ACF7C to 0x3AD09C with "
               "LUI s2 0x88 in its slot (13); the first-run stores in their order and the JAL of 0x40FBD0 at "
               "0x3ACFC8 (19, a NOP in its slot); L, 100.0 into f21, a NOP and the JAL of 0x3A94B0 at 0x3ACFE8 "
               "(8, a NOP in its slot); r + 1.0 and the JAL at 0x3ACFF4 storing +0x74 in its slot (3); the "
               "heading and the three copies from s2 - 0x53A0 with the JAL at 0x3AD020 storing +0x28 in its "
               "slot (11); each move of +0x20, +0x24, +0x28 with the next JAL at 0x3AD03C, 0x3AD058, 0x3AD074 "
               "storing it in its slot (7 each); the speed and the first-run count (8); every run from "
               "0x3AD09C: the JAL of 0x407728 with f12 loaded in its slot (2), the x velocity and the JAL of "
               "0x407640 at 0x3AD0B0 with f12 in its slot (5), the z velocity and the JAL of 0x3AA5E8 at "
               "0x3AD0C0 storing +0xA8 in its slot (4); the gate BNE at 0x3AD0C8 (2); the moves and the speed "
               "test BC1F at 0x3AD118 (20), SW zero +0x140 (1); the two steps, the age and the end test BNE at "
               "0x3AD16C (20); the end by J 0x3465C8 at 0x3AD190 (9); the return from 0x3AD198 (8); "
               "0x3AD1B8-0x3AD1D4 filler"},
    {0x3AD1D8, "frame 0x20 (s0 at 0, ra at 0x10): the JAL of 0x3AA5E8 at 0x3AD1E4 with s0 = a0 in its slot (5); "
               "the gate BNE at 0x3AD1EC to 0x3AD230 with ra reloaded in its slot (2); the count and the parity "
               "test BNE at 0x3AD204 to 0x3AD214 with the high half of 0x3ACF50 in a0 in its slot (6); the JAL "
               "of 0x345780 at 0x3AD20C with the low half in its slot (2); the sign test BGEZ at 0x3AD218 with "
               "ra reloaded in its slot (3); the end by J 0x3465C8 at 0x3AD228 (4); the return from 0x3AD230 "
               "(3); 0x3AD23C filler"},
};
}  // namespace tu_003ac000_particles_layout
