/*
 * Enters the "dmac" section on the stream and transfers no register values.
 */
#include "dmac/dmac_state_least.h"

#include "state/stream.h"

void dmac_serialize(ps2::state::Stream& s) { s.section("dmac"); }
