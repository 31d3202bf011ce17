#pragma once
// The IOP boot: clears the IOP kernel and installs every resident library in
// one fixed order, so the ids of all resident exports are the same each run.
// Its callers set the trace switches before it (iop_set_trace).
#include "iop/trace.h"

// The IOP hardware reset, then the kernel boot.
void iop_reset();

namespace ps2::iop::kernel {
void boot();
}  // namespace ps2::iop::kernel

namespace ps2::iop {
struct Cpu;
}
// The guest-call return stub's body: marks the guest call as returned.
void iop_return_trap(ps2::iop::Cpu& cpu);
// The thread-exit stub's body: the current thread's entry function returned.
void iop_thread_exit_trap(ps2::iop::Cpu& cpu);
