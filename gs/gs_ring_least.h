#pragma once
// GS-side services of threaded mode: the GS ring's allocation, and (through
// the headers below) its drain and the presentation.
#include "gs/display.h"
#include "gs/gif.h"
#include "gs/ring_consumer.h"
#include "runtime/types.h"

namespace ps2::gs {

// Allocates the GS ring (32 MiB).
void init_gs_ring();

}  // namespace ps2::gs
