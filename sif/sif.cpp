#include "sif/sif.h"

namespace ps2::sif {

// No packets travel until the SIF link exists.
void pump() {}

}  // namespace ps2::sif
