#pragma once
// Unit 0x39C000: the epilogue that many of its routines end with (ra back
// from sp+0, sp += 16, return), one translation for all its entries: `site`
// is its JR, the restore of ra the word before.
#define TU_EPILOGUE_RA16(site)  \
  ee::ld(c, ra, sp, 0);         \
  TU_JR_RA(site, ee::addiu(c, sp, sp, 0x10))
