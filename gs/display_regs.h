#pragma once
// What a present carries from the emulation thread to the thread that shows
// the frame, and what one drain of the GS ring achieved.
#include "runtime/types.h"

namespace ps2::gs {

// The display registers of one field, as the Present command's payload.
struct DisplayRegs {
  u64 pmode;
  u64 smode2;  // the current field in bit 63
  u64 dispfb1;
  u64 dispfb2;
  u64 display1;
  u64 display2;
};
static_assert(sizeof(DisplayRegs) == 48);

}  // namespace ps2::gs

namespace ps2 {

enum class Rendered : int {
  Empty = 0,      // the GS ring had nothing more
  Presented = 1,  // a frame was presented
  Budget = 2,     // the time budget ran out
};

}  // namespace ps2
