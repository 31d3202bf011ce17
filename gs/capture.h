#pragma once
// Draw capture: the hooks that primitive kicks and vblanks feed.
#include "gs/regs.h"

namespace ps2::gs {

// A kicked primitive of `n` vertices, with the registers it was drawn with.
void capture_draw(const Regs& r, u32 n);
// A vertical blank start.
void capture_vblank();

}  // namespace ps2::gs
