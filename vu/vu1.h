#pragma once
// VU1's register record and the TOP/ITOP words; VU0's macro-mode call-out.
// No micro program runs yet.
#include "runtime/ee_context.h"
#include "runtime/types.h"
#include "vu/vu_regs.h"

extern VuRegs vu1_regs;
// TOP/ITOP words of both units.
extern u32 vu_top_itop[4];

// Zeroes VU1's record (VF0.w = 1.0) and TOP/ITOP; while the worker runs,
// callers other than the worker post the reset to it instead.
void vu1_reset();
// VCALLMS: `addr` is a byte address in VU0 micro memory.
void vu0_callms(EeContext& ctx, u32 addr);
