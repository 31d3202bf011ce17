#pragma once
// Unit 0x3CC000: the node-kind icon's second half (run on or branched to
// from 0x3CBFB8 in unit 0x3C8000), the framed sprite and the result sprite
// of a side (0x3CC000-0x3CC0DF, 0x3CC930-0x3CC9DF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_ICONS(X)                           \
  X(0x3CC000, 0x3CC078) /* the kind icon, from 0x3CBFB8 */   \
  X(0x3CC078, 0x3CC0E0) /* framed sprite */

#define ROUTINES_003CC000_RESULT(X)                          \
  X(0x3CC930, 0x3CC9E0) /* result sprite of a side */

namespace tu_003cc000_icons_layout {
// The icon's words are stated but for its epilogues; the framed sprite's
// and the result sprite's words are stated. Placed: the kind-55 and kind-54
// paths return through a branch into the other epilogue.
[[maybe_unused]] inline constexpr kit::PlacedLayout kIconsPlacedLayout[] = {
    {0x3CC000, "reconstructed: the kind icon's second half, the framed sprite and the result sprite"},
    {0x3CC000, "kind 54 (entry 1): t0, a0 = 1, B 0x3CC02C / a1 = 0xA5 (4); 0x3CC010 (entry 2) v1 = 55, BNE "
               "to 0x3CC040 / LUI v0 0x52 (3); kind 55: a3, t0, a0 = 1, a1 = 0xA2 (4); 0x3CC02C a2 = 0xA3, "
               "JAL 0x3CE318 at 0x3CC030 / t2 = t1 (3); 0x3CC038 (entry 3) B 0x3CC06C / LD ra (2); 0x3CC040 "
               "v0 = 0x520508, SLL, ADDU, a3, LW image, t0, a2 = 0x84, a0 = 1 (8), JAL 0x3CE318 at 0x3CC060 / "
               "t2 = t1 (2); 0x3CC068 (entry 4) LD ra, JR ra / ADDIU sp (3); 0x3CC074 filler"},
    {0x3CC078, "frame 32 (SD ra at 16), LUI, SLL a2 3, t1 = 0x5205B8, two LDL/LDR and two SDL/SDR (13), ADDU, "
               "x - 2, LW t1, y - 2, a0 = 1, a1 = 0xAE, a2 = 0x84 (7), JAL 0x3CE318 at 0x3CC0C8 / t2 (2); "
               "0x3CC0D0 LD ra, JR ra / ADDIU sp (3); 0x3CC0DC filler"},
    {0x3CC930, "frame 80 (SD s1 16, s0 0, s3 48, s2 32, ra 64) (6), v0 = 120, s1 = 122, s0, s3, s2 (5), JAL "
               "0x3CBE18 at 0x3CC95C / MOVZ s1 (2); 0x3CC964 a0 = r, v0 = 7, LD ra, BNE to 0x3CC990 / v1 = "
               "12 (5), the four LD, JR ra / ADDIU sp (6); 0x3CC990 MULT 12r, t1 = 4 side + 12r, the x "
               "offset and image loads, x + base, y + 40, a2, a0 = 1, the four LD (17), J 0x3CE258 at "
               "0x3CC9D4 / ADDIU sp (2); 0x3CC9DC filler"},
};
}  // namespace tu_003cc000_icons_layout
