#pragma once
// A cheap well-mixed 32-bit hash for test patterns: memory, textures and
// CLUTs that no pattern of the code under test could mimic by accident.
#include "runtime/types.h"

namespace gputest {

inline u32 mix32(u32 i) {
  i ^= i >> 16;
  i *= 0x7feb352du;
  i ^= i >> 15;
  i *= 0x846ca68bu;
  return i ^ (i >> 16);
}

}  // namespace gputest
