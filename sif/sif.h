#pragma once
#include "runtime/types.h"

namespace ps2::sif {

// Answers timed-out binds and moves at most one queued IOP-to-EE packet.
void pump();

// SifSetReg / SifGetReg and the EE's SIF registers 0x1000F200-0x1000F230
// (registers 1-4).
void set_reg(u32 reg, u32 value);
u32 get_reg(u32 reg);

}  // namespace ps2::sif
