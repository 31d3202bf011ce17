#pragma once
// The host's IEEE single-precision sum and product rounded toward zero. The
// product is the console's for normal operands and results; the sum only where
// the smaller operand has no bits below one guard bit of the larger one's last
// place (the console drops those before adding, so 1.0 - 0.07 differs in the
// last bit).
#include <bit>
#include <cfenv>

#include "runtime/types.h"

namespace host_float {

// Kept out of line: the compiler assumes the default rounding mode and may
// move the caller's own float operations in between the mode changes.
[[gnu::noinline]] inline u32 truncated(u32 a, u32 b, bool product) {
  const int old = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  volatile float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
  volatile float r = product ? x * y : x + y;  // volatile: the result stays between the mode changes
  std::fesetround(old);
  return std::bit_cast<u32>(static_cast<float>(r));
}
inline u32 sum(u32 a, u32 b) { return truncated(a, b, false); }
inline u32 product(u32 a, u32 b) { return truncated(a, b, true); }

inline u32 bits(float f) { return std::bit_cast<u32>(f); }
inline float value(u32 b) { return std::bit_cast<float>(b); }

}  // namespace host_float
