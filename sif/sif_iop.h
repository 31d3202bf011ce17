#pragma once
// The SIF's IOP side: the sifman and sifcmd libraries, the SIF event kinds
// and kernel stubs, and the native RPC servers.
#include "iop/kernel/kernel.h"
#include "runtime/types.h"

namespace ps2::iop {
struct Cpu;
}

namespace ps2::sif {

// Run at every IOP boot: resets the SIF and installs its IOP side.
void install_iop_side();

// Registers an export behind the "[iop-hle]" trace line.
void def(const char* library, u32 number, const char* name, ps2::iop::kernel::Body body);

// IOP-to-EE DMA of a1 records at IOP a0; v0 = the DMA id. A non-zero
// callback runs as a guest call 32 IOP cycles later.
void iop_dma(ps2::iop::Cpu& cpu, u32 callback, u32 argument);

}  // namespace ps2::sif
