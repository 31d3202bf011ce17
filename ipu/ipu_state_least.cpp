/*
 * Gives the stream the section tag and no fields after it.
 */
#include "ipu/ipu_state_least.h"

#include "state/stream.h"

namespace ps2::ipu {

void serialize(ps2::state::Stream& s) { s.section("ipu"); }

}  // namespace ps2::ipu
