#pragma once
// The IPU as the EE sees it. For now nothing decodes: registers read 0,
// input is dropped and the output FIFO yields zeros.
#include "runtime/types.h"

namespace ps2::ipu {

void reset();
u32 read_reg(u32 addr);
// Also takes 32-bit input FIFO writes at 0x10007010-0x1000701F.
void write_reg(u32 addr, u32 value);
void write_fifo(const void* src16);
void read_fifo(void* dst16);

}  // namespace ps2::ipu
