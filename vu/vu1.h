#pragma once
// VU1's register record, the TOP/ITOP words and their accessors; VU0's
// macro-mode call-out.
#include "runtime/ee_context.h"
#include "runtime/types.h"
#include "vu/vu_regs.h"

extern VuRegs vu1_regs;
// {TOP of VU0, TOP of VU1, ITOP of VU0, ITOP of VU1}.
extern u32 vu_top_itop[4];

// VU0's record is the one inside the live EE context; any unit but 0 is VU1.
VuRegs& vu_regs(u32 vu);
// Where the unit's last run stopped (byte address); MSCNT starts there.
u32 vu_tpc(u32 vu);
// Set by the VIF before it starts a program on the unit.
void vu_set_top_itop(u32 vu, u32 top, u32 itop);
// TOP of the unit, for native programs' XTOP.
u32 vu_xtop(u32 vu);

// Zeroes VU1's record (VF0.w = 1.0) and TOP/ITOP; while the worker runs,
// callers other than the worker post the reset to it instead.
void vu1_reset();
// VCALLMS: `addr` is a byte address in VU0 micro memory.
void vu0_callms(EeContext& ctx, u32 addr);
