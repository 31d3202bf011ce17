#pragma once
// 64-bit positioning of a C stdio stream; the names differ between the
// C libraries of Linux and Windows.
#include <cstdio>

#include "runtime/types.h"

namespace ps2::disc {

// Seeks to `offset` from `whence`; false when the stream refuses.
bool seek64(std::FILE* f, u64 offset, int whence);
// The current position, or -1.
i64 tell64(std::FILE* f);

}  // namespace ps2::disc
