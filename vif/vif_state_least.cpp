/*
 * Handles the "vif" section as a bare tag without fields.
 */
#include "vif/vif_state_least.h"

#include "state/stream.h"

void vif_serialize(ps2::state::Stream& s) { s.section("vif"); }
