#include "gs/capture.h"

namespace ps2::gs {

// The capture is not built yet: nothing is recorded.
void capture_draw(const Regs&, u32) {}
void capture_vblank() {}

}  // namespace ps2::gs
