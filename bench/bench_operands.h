#pragma once
// Seeded operand tables shared by the arithmetic benchmarks.
#include <random>
#include <vector>

#include "runtime/types.h"

namespace bench_operands {

constexpr u32 kTable = 1u << 16;  // a power of two

// Normal values of moderate exponent: the common path of every helper.
inline u32 common_value(std::mt19937& rng) {
  const u32 v = rng();
  return (v & 0x807FFFFFu) | ((107u + (v >> 23) % 41u) << 23);
}

inline std::vector<u32> table(u32 seed) {
  std::mt19937 rng(seed);
  std::vector<u32> t(kTable);
  for (u32& v : t) v = common_value(rng);
  return t;
}

}  // namespace bench_operands
