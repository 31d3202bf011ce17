#pragma once
// Unit 0x3CC000: the rotated textured quad (0x3CDDA0-0x3CE077).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_ROTATED(X) \
  X(0x3CDDA0, 0x3CE078) /* rotated textured quad */

namespace tu_003cc000_rotated_layout {
// Reconstructed, not read: the entries, the frame, the calls and the packet
// are stated; the words between them are placed, and every charge follows
// from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kRotatedPlacedLayout[] = {
    {0x3CDDA0, "reconstructed: the rotated textured quad"},
    {0x3CDDA0, "frame 192 (the vector at sp, the matrix at sp + 16, SD s0-s3 and ra at 80-112, SWC1 f20-f23 "
               "at 120-132) (10), JAL 0x3CD820 at 0x3CDDC8 / s0 = path (2); 0x3CDDD0 s1 = P, s3 = 0x440000, the "
               "plain strip's tag, REGS, PRIM, TEX0, RGBAQ and UV words, the half extents into f20 and f21 by "
               "SLL/SRA/MTC1/CVT.S.W, JAL 0x356710 at 0x3CDEA8 / a0 = sp + 16 (53 words with the JAL's "
               "two); 0x3CDEB0 LWC1 f12 0x440F58, a0, JAL 0x34AB68 at 0x3CDEB8 / a1 (4); 0x3CDEC0 the centre "
               "by LW/ADDIU/SLL/MTC1/CVT.S.W twice, SWC1 sp+64, sp+68, s2 = Z, f22 = -hw and f23 = -hh by SUB.S "
               "from 0.0, the vector (-hw, -hh, 0.0, 1.0), a0, a1, JAL 0x34A7A8 at 0x3CDF4C / a2 (35 words with "
               "the JAL's two); 0x3CDF54, 0x3CDF94, 0x3CDFD4 LWC1 x, y, CVT.W.S twice, MFC1 twice, DSLL 16, OR Z, "
               "OR X, SD the XYZ2 word, SWC1 the next corner's x and y, a0, a1, JAL 0x34A7A8 / a2 (16 each); "
               "0x3CE014 the last corner's XYZ2 (10), a0 = path, JAL 0x3CD850 at 0x3CE040 / a1 = P + 0x70 (3); "
               "0x3CE048 LD ra, s3-s0, LWC1 f23-f20, JR ra / ADDIU sp (11); 0x3CE074 filler"},
};
}  // namespace tu_003cc000_rotated_layout
