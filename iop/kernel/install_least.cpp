#include "iop/kernel/kernel.h"

namespace ps2::iop::kernel {

// The kernel-object and system libraries have no host bodies yet; their
// imports link to placeholders that report themselves when called.
void install_sysmem() {}
void install_loadcore() {}
void install_intrman() {}
void install_thbase() {}
void install_thsemap() {}
void install_thevent() {}
void install_thmsgbx() {}
void install_thfpool() {}
void install_thvpool() {}
void install_sysclib() {}
void install_stdio() {}
void install_modload() {}

}  // namespace ps2::iop::kernel
