#pragma once
// The three-quadword template senders of units 0x34C000 and 0x350000
// (0x34FF60, 0x34FFC0, 0x350020): a 48-byte frame with s0, all 128 bits of s1
// and ra; s1 = a0 (POR in the delay slot of the buffer's call at start + 0x10);
// the scratchpad buffer from 0x342FB0, the two-quadword template moved into it
// through the toSPR channel, the caller's quadword stored third before the
// wait on the channel, then the tail jump to the packet sender 0x343178.

// The frame, up to the buffer's call.
#define TEMPLATE_SENDER3_FRAME(start) \
  TU_ENTRY(start)                     \
    ee::addiu(c, sp, sp, -48);        \
    ee::sd(c, s0, sp, 0);             \
    ee::sq(c, s1, sp, 16);            \
    ee::sd(c, ra, sp, 32);

// From the buffer's return point: the template (low half `tmpl_lo` of
// 0x45xxxx) through the call at `copy_site`, the third quadword (SQ drops the
// buffer's low four bits itself) and the channel's upper half in a0; the
// wait's call follows.
#define TEMPLATE_SENDER3_COPY(copy_site, tmpl_lo)           \
    ee::daddu(c, s0, v0, zero);                             \
    ee::daddu(c, a0, v0, zero);                             \
    ee::lui(c, a1, 0x0045);                                 \
    ee::addiu(c, a1, a1, tmpl_lo);                          \
  TU_JAL(copy_site, 0x343128, ee::addiu(c, a2, zero, 2))    \
    ee::sq(c, s1, s0, 32);                                  \
    ee::lui(c, a0, 0x1000);

// From the wait's return point: a0 = the buffer, the restores, a1 = 3 and the
// jump at `jump_site` with the frame's release in its delay slot.
#define TEMPLATE_SENDER3_SEND(jump_site)                    \
    ee::daddu(c, a0, s0, zero);                             \
    ee::ld(c, ra, sp, 32);                                  \
    ee::lq(c, s1, sp, 16);                                  \
    ee::addiu(c, a1, zero, 3);                              \
    ee::ld(c, s0, sp, 0);                                   \
  TU_JX(jump_site, 0x343178, ee::addiu(c, sp, sp, 48))
