#include "sif/sif_iop_least.h"

namespace ps2::sif {

// No IOP-side SIF libraries or native servers yet.
void install_iop_side() {}

}  // namespace ps2::sif
