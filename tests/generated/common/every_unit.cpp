/*
 * Turns kUnitCount into a compile-time list of unit addresses for a single use_units call.
 */
#include "tests/generated/common/unit_test.h"

#include <utility>

namespace unit_test {
namespace {

template <std::size_t... I>
void use_units_from(std::index_sequence<I...>) {
  // Units lie 0x4000 apart, so index 3 gives 0x34C000.
  use_units<static_cast<u32>(0x340000 + 0x4000 * I)...>();
}

}  // namespace

void use_every_unit() { use_units_from(std::make_index_sequence<kUnitCount>{}); }

}  // namespace unit_test
