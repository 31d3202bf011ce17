#pragma once
// The head the C library's file-level wrappers share (units 0x410000 and
// 0x414000): s0 the state, s1 0x5F0000 for the error word, which is cleared
// before the call; the call itself at `site`. Each unit's tail reads the
// error word back its own way.
#define FILE_WRAPPER_HEAD(start, site, target, ...) \
  TU_ENTRY(start)                                   \
    ee::addiu(c, sp, sp, -48);                      \
    ee::sd(c, s0, sp, 0x00);                        \
    ee::sd(c, s1, sp, 0x10);                        \
    ee::sd(c, ra, sp, 0x20);                        \
    ee::addu(c, s0, a0, zero);                      \
    ee::lui(c, s1, 0x5F);                           \
    ee::sw(c, zero, s1, 0x7118);                    \
    ee::addu(c, a0, a1, zero);                      \
  TU_JAL(site, target, __VA_ARGS__)
