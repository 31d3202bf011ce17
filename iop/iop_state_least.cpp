/*
 * Puts only the section tag into the stream, with no state behind it.
 */
#include "iop/iop_state_least.h"

#include "state/stream.h"

void iop_serialize(ps2::state::Stream& s) { s.section("iop"); }
