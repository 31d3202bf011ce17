#include "ipu/ipu_run_least.h"

namespace ps2::ipu {

void stats() {}

}  // namespace ps2::ipu
