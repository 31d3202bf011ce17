#include "iop/kernel/io_least.h"

namespace ps2::iop::kernel {

// No ioman library yet.
void install_io() {}

}  // namespace ps2::iop::kernel
