#pragma once
// Checks the tests of the object-record units share: a jump through a guest
// table that leaves through the dispatcher, a routine that runs on into code
// not written yet, and the entries of a unit that still answer as misses;
// the per-slot catalog views and a made frame as fixtures, and the fields a
// run leaves in a record.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/harness.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace u14_checks {

// The pair of records most of these routines work on, the game's gp and a stack.
inline constexpr u32 kR0 = object_records::object::kSlot0, kR1 = object_records::object::kSlot1;
using u13_tables::kGp;
using u13_tables::kSp;

// Element n of slot s's view: a record of its own per slot.
constexpr u32 element(u32 slot, u32 n) {
  return object_records::catalog::record((n + 7 * slot) % object_records::catalog::kCount);
}

// The views of slots 0 and 1, as element() gives them.
inline void place_views() {
  using namespace object_records;
  for (u32 s = 0; s < 2; ++s) {
    unit_test::wr32(views::kTable + 4 * s, views::array(s));
    for (u32 n = 0; n < views::kElements; ++n) unit_test::wr32(views::array(s) + 4 * n, element(s, n));
  }
}

// Quadword r of a made frame: the saved register's value, its upper half 0.
inline void frame_slot(u32 frame, u32 r, u64 value) {
  unit_test::wr64(frame + 0x10 * r, value);
  unit_test::wr64(frame + 0x10 * r + 8, 0);
}

// A field of a record and the value a test expects there.
struct Field {
  u32 off;
  u32 bytes;  // 1, 2 or 4
  u32 value;
};

inline void expect_fields(u32 base, const std::vector<Field>& want, const char* what = "") {
  for (const Field& f : want) {
    const u32 got = f.bytes == 1   ? unit_test::ram(base + f.off)[0]
                    : f.bytes == 2 ? unit_test::rd16(base + f.off)
                                   : unit_test::rd32(base + f.off);
    EXPECT_EQ(got, f.value) << what << " +0x" << std::hex << f.off;
  }
}

// The stack, the game's gp and the pair in a0 and a1, as the pair's routines are called.
inline void pair_registers(EeContext& c) {
  c.gpr[ee_regs::sp].lo = kSp;
  c.gpr[ee_regs::gp].lo = kGp;
  c.gpr[ee_regs::a0].lo = kR0;
  c.gpr[ee_regs::a1].lo = kR1;
}

using unit_test::call_targets;

// A plain run from `start` halts on the miss at `pc`, reported first.
inline testing::AssertionResult halts_missing(u32 start, const harness::Setup& s, u32 pc) {
  testsupport::StderrCapture cap;
  const harness::Outcome o = harness::run(start, harness::Mode::plain, s);
  const std::vector<std::string> lines = harness::misses(cap.lines());
  char want[48];
  std::snprintf(want, sizeof want, "[ee] no translated code at 0x%08X", pc);
  if (!o.halted) return testing::AssertionFailure() << "the run did not halt";
  if (lines.empty() || lines[0].rfind(want, 0) != 0)
    return testing::AssertionFailure() << "first miss: " << (lines.empty() ? "none" : lines[0]);
  return testing::AssertionSuccess();
}

// A routine that runs on into code not written yet: the three modes halt on
// the miss at `pc` with the same registers, `setup.memory`, stub calls and
// charges; gives the plain outcome.
inline harness::Outcome same_up_to_miss(u32 start, const harness::Setup& s, u32 pc) {
  EXPECT_TRUE(halts_missing(start, s, pc));
  return halting_run::run(start, s);
}

// Every entry of the unit outside the `written` ranges answers as a miss at
// its own address, and `count` entries lie inside them.
template <class Info>
void other_entries_miss(std::initializer_list<std::pair<u32, u32>> written, u32 count) {
  const std::vector<u32> mine = harness::entries_in<Info>(written);
  EXPECT_EQ(mine.size() - 1, count);
  EXPECT_EQ(unit_test::expect_misses_outside<Info>(mine), Info::count - count);
}

// t0, t1 and t2 of each call into a unit that U14_T_RECORDING_STUB replaces, in order; a run's set-up
// clears it.
inline std::vector<std::array<u64, 3>>& t_regs() {
  static std::vector<std::array<u64, 3>> calls;
  return calls;
}

// A call as a test expects it: the target and a0-a3, then t0-t2 where the callee's unit records them
// (kAny: not checked).
inline constexpr u64 kAny = ~0ull;
struct Call {
  u32 target;
  u64 a0 = kAny, a1 = kAny, a2 = kAny, a3 = kAny;
  u64 t0 = kAny, t1 = kAny, t2 = kAny;
};

// The run's stub calls are `want`, in order; the calls into `t_unit` (its base) are matched with t_regs().
inline void expect_calls(const harness::Outcome& o, const std::vector<Call>& want, u32 t_unit = 0) {
  ASSERT_EQ(call_targets(o).size(), want.size()) << "calls";
  std::size_t recorded = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const harness::StubCall& got = o.calls[i];
    const Call& w = want[i];
    SCOPED_TRACE(testing::Message() << "call " << i);
    EXPECT_EQ(got.target, w.target);
    const u64 args[4] = {w.a0, w.a1, w.a2, w.a3};
    for (u32 r = 0; r < 4; ++r)
      if (args[r] != kAny) {
        EXPECT_EQ(got.a[r], args[r]) << "a" << r;
      }
    if (t_unit == 0 || (got.target & ~0x3FFFu) != t_unit) continue;
    ASSERT_LT(recorded, t_regs().size());
    const u64 ts[3] = {w.t0, w.t1, w.t2};
    for (u32 r = 0; r < 3; ++r)
      if (ts[r] != kAny) {
        EXPECT_EQ(t_regs()[recorded][r], ts[r]) << "t" << r;
      }
    ++recorded;
  }
}

}  // namespace u14_checks

// A test's stand-in for a unit: a recording stub that also records t0-t2 of each call in
// u14_checks::t_regs(). At namespace scope, once per test program.
#define U14_T_RECORDING_STUB(hex8)                                                                      \
  void unit_##hex8(EeContext& c, u32 e, u32 d) {                                                       \
    using I = kit::UnitInfo<0x##hex8>;                                                                 \
    u14_checks::t_regs().push_back({c.gpr[ee_regs::t0].lo, c.gpr[ee_regs::t1].lo, c.gpr[ee_regs::t2].lo}); \
    harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);                              \
  }                                                                                                    \
  HARNESS_UNIT_STEP(hex8)
