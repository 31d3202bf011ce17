#pragma once
// Transfers and CLUT loads as the register writes start them.
#include <cstddef>

#include "runtime/types.h"

namespace ps2::gs {

// TRXDIR was written with `trxdir`: start the transfer it names.
void start_transfer(u64 trxdir);
// Host-to-local image data of the running transfer (HWREG, GIF IMAGE).
void write_image(const u8* bytes, size_t length);
// A TEX0 or TEX2 write: load the CLUT as the value's CLD asks.
void load_clut(u64 tex0);

}  // namespace ps2::gs
