/*
 * Passes the section name "sif" to the stream and nothing more.
 */
#include "sif/sif_state_least.h"

#include "state/stream.h"

namespace ps2::sif {

void serialize(ps2::state::Stream& s) { s.section("sif"); }

}  // namespace ps2::sif
