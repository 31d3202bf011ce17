#pragma once
// The GIF as the EE sees it. For now only its mode word is kept; the paths
// drop what they are fed.
#include "runtime/types.h"

void gif_reset();
u32 gif_read_reg(u32 addr);
void gif_write_reg(u32 addr, u32 value);
// `path` is 1-3; `qwords` holds `count` quadwords.
void gif_input(u32 path, const void* qwords, u32 count);

namespace ps2::gs {

// Fills `count` quadwords at `dst16` with the local-to-host transfer's data.
void read_fifo(void* dst16, u32 count);

}  // namespace ps2::gs
