#include "hw/hw.h"
#include "hw/io.h"
#include "state/stream.h"

namespace ps2::hw {

void serialize(ps2::state::Stream& s) {
  s.section("eehw");
  s.u32v(state.intc_status);
  s.u32v(state.intc_mask);
  s.u32v(state.dstat);
  serialize_map_u32_u64(s, io_unmodelled_map());
  s.u32v(state.crt_interlace);
  s.u32v(state.crt_mode);
  s.u32v(state.crt_field);
  // The records as they lie in memory, 32 bytes each.
  s.io(state.timers, sizeof state.timers);
}

}  // namespace ps2::hw
