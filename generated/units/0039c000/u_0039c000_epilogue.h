#pragma once
// Unit 0x39C000: the epilogue that many of its routines end with (ra back
// from sp+0, sp += 16, return), one translation for all its entries: `site`
// is its JR, the restore of ra the word before.
#define TU_EPILOGUE_RA16(site)  \
  ee::ld(c, ra, sp, 0);         \
  TU_JR_RA(site, ee::addiu(c, sp, sp, 0x10))

// The restore of s0-s5 and ra from a frame of 0x70 (sp+0 ... sp+0x60) with
// v0 = 1: `site` is its JR, the first restore nine words before.
#define TU_EPILOGUE_S0S5_ONE(site)                                                 \
  for (u32 kit_k = 0; kit_k < 6; ++kit_k) ee::lq(c, s0 + kit_k, sp, 0x10 * static_cast<i32>(kit_k)); \
  ee::lq(c, ra, sp, 0x60);                                                         \
  ee::addiu(c, v0, zero, 1);                                                       \
  TU_JR_RA(site, ee::addiu(c, sp, sp, 0x70))

// A routine that returns at once: `site` is its JR.
#define TU_RETURN_AT_ONCE(site) TU_JR_RA(site, )
