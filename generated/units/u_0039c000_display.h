#pragma once
// Unit 0x39C000: the movie's display set-up, its picture upload and draw
// chains, the shown buffer, the clear of both buffers and the two sprite
// packets (0x39D320-0x39DC47).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0039C000_DISPLAY(X)                                                                    \
  X(0x39D320, 0x39D578) X(0x39D578, 0x39D580) X(0x39D580, 0x39D9B8) X(0x39D9B8, 0x39D9F0)              \
  X(0x39D9F0, 0x39DAD8) X(0x39DAD8, 0x39DB98) X(0x39DB98, 0x39DC48)

// The epilogue of the three routines with a 0x40 frame (ra, s1 and s0 back
// from sp+0x30, 0x20 and 0x10, sp += 0x40, return), one translation for
// its entries: `site` is its JR, the first restore three words before.
#define TU_EPILOGUE_S0S1_40(site) \
  ee::lq(c, ra, sp, 0x30);        \
  ee::lq(c, s1, sp, 0x20);        \
  ee::lq(c, s0, sp, 0x10);        \
  TU_JR_RA(site, ee::addiu(c, sp, sp, 0x40))
