#include "vu/vu_state.h"

#include "state/stream.h"
#include "vu/vu1.h"
#include "vu/vu_memory.h"

void vu_serialize(ps2::state::Stream& s) {
  s.section("vu");
  s.io(&vu1_regs, sizeof vu1_regs);
  if (s.version >= 6) {
    s.io(&vu_top_itop[0], 8);  // TOP of VU0 and VU1
    s.io(&vu_top_itop[2], 8);  // ITOP of VU0 and VU1
  } else {
    // Older states kept VU1's pair only; VU0 takes the same.
    s.u32v(vu_top_itop[1]);
    s.u32v(vu_top_itop[3]);
    if (!s.writing) {
      vu_top_itop[0] = vu_top_itop[1];
      vu_top_itop[2] = vu_top_itop[3];
    }
  }
  s.io(vu0_micro, sizeof vu0_micro);
  s.io(vu0_data, sizeof vu0_data);
  s.io(vu1_micro, sizeof vu1_micro);
  s.io(vu1_data, sizeof vu1_data);
  if (!s.writing) {
    // Both programs count as changed: clears the image test, marks both
    // dirty and advances both generations.
    vu_code_written(0);
    vu_code_written(1);
  }
}
