#include "gs/gs_state_least.h"

#include "state/stream.h"

namespace ps2::gs {

void serialize_section(ps2::state::Stream& s) { s.section("gs"); }

}  // namespace ps2::gs

void gif_serialize(ps2::state::Stream& s) { s.section("gif"); }
