#pragma once
// What every test of translated routines shares: the guest's register names,
// sign extension, guest RAM access, unit registration and the harness.
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

#include "generated/helpers/ee_regs.h"
#include "generated/units/entries/all.h"
#include "runtime/dispatch.h"
#include "tests/generated/guest_ram.h"
#include "tests/generated/harness.h"

namespace unit_test {

using namespace ee_regs;
using namespace guest_ram;
using harness::Spans;

// A word as a 32-bit instruction leaves it in a register.
inline constexpr u64 sx(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); }

// Registers the units of these bases with the dispatcher: the ones the test
// runs real and the stubs (or the test's own stand-ins) it may reach.
template <u32... Bases>
void use_units() {
  static const UnitRecord records[] = {kit::record<kit::UnitInfo<Bases>>()...};
  register_units(records, sizeof...(Bases));
}

// Registers every unit of the table, 0x340000 on: the ones the test links
// real and the recording stubs of the rest.
template <std::size_t... I>
void use_every_unit(std::index_sequence<I...>) {
  use_units<static_cast<u32>(0x340000 + 0x4000 * I)...>();
}
inline void use_every_unit() { use_every_unit(std::make_index_sequence<kUnitCount>{}); }

// A test fixture whose set-up registers these units.
template <u32... Bases>
class UnitTest : public testing::Test {
 protected:
  void SetUp() override { use_units<Bases...>(); }
};

}  // namespace unit_test
