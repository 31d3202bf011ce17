#pragma once
// What every test of translated routines shares: the guest's register names,
// sign extension, guest RAM access, unit registration and the harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "generated/helpers/ee_regs.h"
#include "generated/units/common/all_entries.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"
#include "tests/generated/common/stack_fill.h"
#include "tests/support/capture_stderr.h"

namespace unit_test {

using namespace ee_regs;
using namespace guest_ram;
using harness::Spans;

// A word as a 32-bit instruction leaves it in a register.
inline constexpr u64 sx(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); }

// A run's start, the one way a unit test says it: every register but r0
// holds its mark (harness::register_mark), sp and gp take the run's values,
// the stack below sp is filled (harness::fill_stack), then `init`, when
// given, sets the case's own. Used as a set-up's init, or called on a
// context the test drives itself.
inline std::function<void(EeContext&)> from_marked(u32 sp_value, u32 gp_value,
                                                   std::function<void(EeContext&)> init = {}) {
  return [sp_value, gp_value, init = std::move(init)](EeContext& c) {
    harness::mark_registers(c);
    c.gpr[sp].lo = sp_value;
    c.gpr[gp].lo = gp_value;
    harness::fill_stack(sp_value);
    if (init) init(c);
  };
}
// The same with gp keeping its mark.
inline std::function<void(EeContext&)> from_marked(u32 sp_value, std::function<void(EeContext&)> init = {}) {
  return [sp_value, init = std::move(init)](EeContext& c) {
    harness::mark_registers(c);
    c.gpr[sp].lo = sp_value;
    harness::fill_stack(sp_value);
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
// real and the recording stubs of the rest. Out of line (beside the stubs), so
// that a test does not instantiate every unit's tables.
void use_every_unit();

// A test fixture whose set-up registers these units.
template <u32... Bases>
class UnitTest : public testing::Test {
 protected:
  void SetUp() override { use_units<Bases...>(); }
};

// A fixture over every unit of the table: a clean run state and the 32 KB
// below gp cleared before each test; run() is a checked run from marked
// registers with this stack and gp.
template <u32 Sp, u32 Gp>
class EveryUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(guest_ram::ram(Gp - 0x8000), 0, 0x8000);
  }
  harness::Outcome run(u32 routine, std::function<void(EeContext&)> init, const harness::Spans& writes = {}) {
    return harness::checked_run(routine, {.init = from_marked(Sp, Gp, std::move(init)), .writes = writes});
  }
};

// The targets of a run's stub calls, in order.
inline std::vector<u32> call_targets(const std::vector<harness::StubCall>& calls) {
  std::vector<u32> t;
  for (const harness::StubCall& k : calls) t.push_back(k.target);
  return t;
}
inline std::vector<u32> call_targets(const harness::Outcome& o) { return call_targets(o.calls); }

// An address a unit's entry list marks stated; `number`, where not 0, is
// the entry number it states too.
struct StatedEntry {
  u32 addr;
  u16 number = 0;
};

// Each address is an entry of unit `Info`, marked stated, with its stated
// number where one is given.
template <class Info>
void expect_stated(std::span<const StatedEntry> stated) {
  for (const StatedEntry& s : stated) {
    SCOPED_TRACE(testing::Message() << "0x" << std::hex << s.addr);
    const u16 e = kit::entry_number<Info::base>(s.addr);
    ASSERT_NE(e, 0);
    if (s.number) {
      EXPECT_EQ(e, s.number);
    }
    EXPECT_EQ(Info::entries[e - 1].origin, kit::Origin::stated);
  }
}
template <class Info>
void expect_stated(std::span<const u32> addrs) {
  std::vector<StatedEntry> stated;
  for (const u32 a : addrs) stated.push_back({a});
  expect_stated<Info>(stated);
}

// How many entries of unit `Info` are of kind `k`.
template <class Info>
std::size_t entries_of_kind(kit::Kind k) {
  return static_cast<std::size_t>(std::count_if(std::begin(Info::entries), std::end(Info::entries),
                                                [k](const kit::Entry& e) { return e.kind == k; }));
}

// Entries 0 and count + 1 of unit `Info`, entered with pc = `pc`, are
// refused: the report names the unit and the pc, the run halts as a bad
// entry.
template <class Info>
void expect_bad_entries_refused(u32 pc) {
  for (const u32 e : {0u, Info::count + 1}) {
    SCOPED_TRACE(e);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.pc = pc;
    testsupport::StderrCapture cap;
    Info::fn(c, e, 0);
    const auto lines = cap.lines();
    char want[80];
    std::snprintf(want, sizeof want, "[ee] bad entry into unit 0x%08X for pc 0x%08X", Info::base, pc);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], want);
    EXPECT_EQ(ps2::halt_reason(), "bad entry");
  }
}

// A dispatch to each pc, where no entry lies, with ra = 0x1000: the miss is
// reported with the pc and ra, and pc is left one past it (the halt mark).
inline void expect_no_code(std::initializer_list<u32> pcs) {
  for (const u32 pc : pcs) {
    SCOPED_TRACE(testing::Message() << "0x" << std::hex << pc);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.pc = pc;
    c.gpr[ra].lo = 0x1000;
    testsupport::StderrCapture cap;
    ee_dispatch(c, 0, 0);
    const auto lines = cap.lines();
    char want[64];
    std::snprintf(want, sizeof want, "[ee] no translated code at 0x%08X (ra 0x00001000)", pc);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], want);
    EXPECT_EQ(c.pc, pc + 1);
  }
}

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
