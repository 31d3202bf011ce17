/*
 * Passes only the "vu" tag through the stream, so loading leaves VU registers and memories as they
 * were.
 */
#include "vu/vu_state_least.h"

#include "state/stream.h"

void vu_serialize(ps2::state::Stream& s) { s.section("vu"); }
