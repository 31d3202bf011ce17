#pragma once
// The IPU as the EE sees it: its registers at 0x10002000-0x1000203F and its
// FIFOs at 0x10007000 (output) and 0x10007010 (input).
#include "runtime/types.h"

namespace ps2::state {
class Stream;
}

namespace ps2::ipu {

// Boot values: FIFOs empty, idle, default matrices.
void reset();
u32 read_reg(u32 addr);
// Also takes 32-bit input FIFO writes at 0x10007010-0x1000701F.
void write_reg(u32 addr, u32 value);
// 128-bit accesses: 16 bytes in memory order.
void write_fifo(const void* src16);
void read_fifo(void* dst16);

// The 64 bits at the decoder's position, bytes past the input read as 0.
u64 bits_at_position();
// The trace line after an IPU_CMD write, when PS2_TRACE_IPU asks for it.
void trace_command();

// Channel 3 (IPU_FROM) or 4 (IPU_TO) was started (the number is not needed):
// runs the command processor, which pulls and pushes its qwords through
// dmac_ipu_to_pull / dmac_ipu_from_push inside this call.
void dma_started(u32 ch);

// The "ipu" save-state section.
void serialize(ps2::state::Stream& s);

// The end-of-run line: command counts, stalls, output and state.
void stats();

}  // namespace ps2::ipu
