#pragma once
// UNPACK: packed vertex data into VU data memory.
#include "runtime/types.h"
#include "vif/vif.h"

// Data words after the UNPACK VIFcode `code` under CYCLE `cycle`.
u32 vif_unpack_words(u32 code, u32 cycle);

// Runs the UNPACK `code` on record `s` of VIF `vif` over its complete data.
// `registers_only`: the EE copy while the worker owns VU1 (MODE 2 still runs,
// into vif_unpack_scratch, so R0-R3 move as on the worker).
void vif_unpack(u32 vif, VifState& s, u32 code, const u32* data, bool registers_only);

// The general routine: every format, mask, mode and fill; into `mem` with
// qword address mask `qmask`.
void vif_unpack_general(u32 vif, VifState& s, u32 code, const u32* data, u8* mem, u32 qmask);

// A fast routine: no mask, MODE 0, CL >= WL, not V4-5.
// (destination, qword mask, first qword, WL, CL - WL, data, elements)
using VifUnpackFast = void (*)(u8* mem, u32 qmask, u32 addr, u32 wl, u32 skip, const u32* data,
                               u32 n);
// Indexed by vl * 8 + vn * 2 + USN; slots 30 and 31 (V4-5) are null.
extern const VifUnpackFast vif_unpack_fast[32];

void vif_unpack_s32(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_s32_u(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v2_32(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v2_32_u(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v3_32(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v3_32_u(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v4_32(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v4_32_u(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_s16(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_s16_u(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v2_16(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v2_16_u(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v3_16(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v3_16_u(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v4_16(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v4_16_u(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_s8(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_s8_u(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v2_8(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v2_8_u(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v3_8(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v3_8_u(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v4_8(u8*, u32, u32, u32, u32, const u32*, u32);
void vif_unpack_v4_8_u(u8*, u32, u32, u32, u32, const u32*, u32);
