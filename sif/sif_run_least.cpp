#include "sif/sif_run_least.h"

namespace ps2::sif {

void dump() {}

}  // namespace ps2::sif
