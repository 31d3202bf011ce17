#pragma once
// What every test of translated routines shares: the guest's register names,
// sign extension, guest RAM access, unit registration and the harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "generated/helpers/ee_regs.h"
#include "generated/units/common/all_entries.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"
#include "tests/support/capture_stderr.h"

namespace unit_test {

using namespace ee_regs;
using namespace guest_ram;
using harness::Spans;

// A word as a 32-bit instruction leaves it in a register.
inline constexpr u64 sx(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); }

// A run's start, the one way a unit test says it: every register but r0
// holds its mark (harness::register_mark), sp and gp take the run's values,
// then `init`, when given, sets the case's own. Used as a set-up's init, or
// called on a context the test drives itself.
inline std::function<void(EeContext&)> from_marked(u32 sp_value, u32 gp_value,
                                                   std::function<void(EeContext&)> init = {}) {
  return [sp_value, gp_value, init = std::move(init)](EeContext& c) {
    harness::mark_registers(c);
    c.gpr[sp].lo = sp_value;
    c.gpr[gp].lo = gp_value;
    if (init) init(c);
  };
}
// The same with gp keeping its mark.
inline std::function<void(EeContext&)> from_marked(u32 sp_value, std::function<void(EeContext&)> init = {}) {
  return [sp_value, init = std::move(init)](EeContext& c) {
    harness::mark_registers(c);
    c.gpr[sp].lo = sp_value;
    if (init) init(c);
  };
}
// The same with sp and gp keeping their marks.
inline std::function<void(EeContext&)> from_marked(std::function<void(EeContext&)> init = {}) {
  return [init = std::move(init)](EeContext& c) {
    harness::mark_registers(c);
    if (init) init(c);
  };
}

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

// The targets of a run's stub calls, in order.
inline std::vector<u32> call_targets(const std::vector<harness::StubCall>& calls) {
  std::vector<u32> t;
  for (const harness::StubCall& k : calls) t.push_back(k.target);
  return t;
}
inline std::vector<u32> call_targets(const harness::Outcome& o) { return call_targets(o.calls); }

// Enters once every entry of a unit but the `written` ones (entry numbers
// after an unused [0], as harness::entries_in gives them): each must report
// the miss at its own address, a test failure otherwise (the first one ends
// the walk). Gives the number of entries that did.
template <class Info>
u32 expect_misses_outside(const std::vector<u32>& written) {
  testsupport::StderrCapture quiet;
  u32 missed = 0;
  for (u32 e = 1; e <= Info::count; ++e) {
    if (std::find(written.begin() + 1, written.end(), e) != written.end()) continue;
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[ra].lo = 0x1000;
    Info::fn(c, e, 0);
    char want[64];
    std::snprintf(want, sizeof want, "missing code at 0x%08X (ra 0x00001000)", Info::addr[e]);
    const bool ok = ps2::halt_reason() == want && c.pc == Info::addr[e] + 1u;
    EXPECT_TRUE(ok) << "entry " << e << ": " << ps2::halt_reason() << ", pc 0x" << std::hex << c.pc;
    if (!ok) break;
    ++missed;
  }
  return missed;
}

}  // namespace unit_test
