#pragma once
// The model's counters, shared by the files of the GS model.
#include "runtime/types.h"

namespace ps2::gs::detail {

extern u32 generation;
extern u64 primitives;
extern u64 write_counts[128];

}  // namespace ps2::gs::detail
