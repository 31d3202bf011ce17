#include "kernel/interrupts.h"

namespace ps2::kernel {

// Nothing can be pending until the kernel's interrupt and thread services exist.
bool interrupt_pending() { return false; }

}  // namespace ps2::kernel
