#include "cdvd/cdvd_least.h"

namespace ps2::iop::kernel {

// No cdvdman library yet.
void install_cdvd() {}

}  // namespace ps2::iop::kernel
