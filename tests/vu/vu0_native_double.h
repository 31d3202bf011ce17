#pragma once
// A stand-in for the native VU0 programs: two images the test fills, and a
// "native" run that is the exact interpreter, optionally spoilt.
#include <vector>

#include "runtime/types.h"

namespace vu0double {

enum class Fault { kNone, kDataByte, kSteps, kReservedByte, kStalls };

extern u8 image_a[4096];
extern u8 image_b[4096];
extern Fault fault;

struct Call {
  u32 entry;
  u8 image_is_b;
};
// Every native run, in order.
extern std::vector<Call> calls;

}  // namespace vu0double
