#pragma once
// Unit 0x3C0000: the nine-piece frame and its mirror image (0x3C3370-0x3C3947).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C0000_FRAMES(X) \
  X(0x3C3370, 0x3C3648)             \
  X(0x3C3648, 0x3C3948)

// The entries and the block charges are stated; the words inside the blocks
// are placed.
[[maybe_unused]] inline constexpr kit::PlacedLayout kFramesPlacedLayout[] = {
    {0x3C3370, "frame and the ten SD (11); s0-s1 = a0-a1, s2 = X, s3 = Y, s4 = cw, s5 = ch, fp = 0x80 (7); "
               "s6 = W - cw, s7 = H - ch, t0 = W - 2cw, t1 = H - 2ch, X + W - cw, Y + H - ch, a2 = X + cw, "
               "a3 = Y + ch, each with its SW to sp+0x30..0x4C (16); the six stack words and the JAL 0x3CE418 "
               "at 0x3C3410 with the last SW in its slot (7; 41 of the 42 words used); each following piece: "
               "a0-t3 from the saved registers, the derived words or zero and the six stack words from those "
               "registers, zero or fp before its JAL with the last SW in the slot (15 words used of the "
               "stated 15, 18, 16, 18, 15, 15, 16, 15); the ten LD and the JR at 0x3C3640 with the frame's release in "
               "its slot (12)"},
    {0x3C3648, "frame and the ten SD (11); s0-s1 = a0-a1, s3 = Y, s4 = cw, s5 = ch, fp = 0x80, s6 = W - cw, "
               "s7 = H - ch, s2 = X + W (9); W - 2cw, H - 2ch, X + W - cw, Y + ch, X + cw, -(W - 2cw), "
               "Y + H - ch and -cw with their SW to sp+0x30..0x4C (16); the first piece's registers and six "
               "stack words and the JAL 0x3CE418 at 0x3C3718 with the last SW in its slot (7; 43 of the 54 "
               "words used); each following piece as in 0x3C3370, a positive texture width loaded beside its "
               "negative screen width (16 words used for the top and bottom pieces, 15 for the others, of "
               "the stated 16, 15, 15, 18, 16, 15, 15, 15); the ten "
               "LD and the JR at 0x3C393C with the frame's release in its slot (12); 0x3C3944 unused"},
};
