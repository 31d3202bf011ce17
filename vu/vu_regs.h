#pragma once
#include <cstddef>
#include <type_traits>

#include "runtime/types.h"

// The VU register record. Translated code, native programs and the save state
// address its fields by byte offset, so the layout is fixed.
struct alignas(16) VuRegs {
  u32 vf[32][4];  // x, y, z, w at ascending addresses
  u32 acc[4];
  u16 vi[16];
  u32 q;
  u32 p;
  u32 i;
  u32 r;
  u32 mac;
  u32 status;
  u32 clip;
  u32 cmsar0;
  u32 tpc;
  u8 reserved[12];
};

static_assert(std::is_standard_layout_v<VuRegs>);
static_assert(sizeof(VuRegs) == 608);
static_assert(alignof(VuRegs) == 16);
static_assert(offsetof(VuRegs, acc) == 512);
static_assert(offsetof(VuRegs, vi) == 528);
static_assert(offsetof(VuRegs, q) == 560);
static_assert(offsetof(VuRegs, p) == 564);
static_assert(offsetof(VuRegs, i) == 568);
static_assert(offsetof(VuRegs, r) == 572);
static_assert(offsetof(VuRegs, mac) == 576);
static_assert(offsetof(VuRegs, status) == 580);
static_assert(offsetof(VuRegs, clip) == 584);
static_assert(offsetof(VuRegs, cmsar0) == 588);
static_assert(offsetof(VuRegs, tpc) == 592);
static_assert(offsetof(VuRegs, reserved) == 596);
