// The set-up of the two object records 0x36D5D0 of unit 0x36C000 (with the
// harness probes), the unit's state reset 0x36E138 real: the call counter,
// the value by the selector byte through the game's six-word table at
// 0x500400 (a fixture), the cleared flags and the fixed sequence of calls,
// checked as a call trace built from the list of calls the routine is
// described to make, ending in the jump to 0x3768C0 (A, B, 1). Every other
// unit is a recording stub, some scripted.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using u14_checks::kAny;
using u14_checks::kGp;
using u14_checks::kSp;
using M = kit::UnitInfo<0x36C000>;

// Runs the routine at 0x36D5D0 over a placed guest state and compares what it called and stored
// with what the Case implies. place() writes the state, setup() scripts the two stubs whose
// answers matter and wraps place() as the run's init, and trace_of() derives the expected calls
// from the same Case, so state and expectation cannot drift apart. The first test walks the
// selector, the counter, the gp-0x7434 branch and mode 7; the second fixes the order of the stores
// near gp; the third starts the routine at its inner entries with the registers and frame it would
// have there.
constexpr u32 kSetup = 0x36D5D0, kSetupEnd = 0x36D860;
constexpr u32 A = object_records::object::kSlot0, B = object_records::object::kSlot1;
constexpr u32 kMode = 0x43B7F8, kSelector = 0x43B803, kJumps = 0x500400, kTable = 0x440940;
// The top bit is set on purpose: the trace expects 0x8765 with nothing above it, so a
// sign-extended argument would not match.
constexpr u16 kH743A = 0x8765;
constexpr u32 kW7420 = 0x12345678;
// The table as the tests place it: selectors 0-4 to the five targets, 5 to the third.
constexpr u32 kTargets[6] = {0x36D640, 0x36D648, 0x36D650, 0x36D658, 0x36D660, 0x36D650};

u32 g(i32 off) { return kGp + static_cast<u32>(off); }

// One state to place. The defaults take the plain path of 27 calls: neither the gp-0x7434 branch
// nor the mode 7 calls are in it.
struct Case {
  const char* what;
  u8 selector = 0;
  u32 count = 7;  // gp-0x71EC
  u16 h7434 = 0;
  u64 busy = 0;  // 0x3ABCC0's answer
  u8 mode = 0;
  u16 h743a = kH743A;
};

void place(const Case& k) {
  for (const u32 r : {A, B}) std::memset(ram(r), 0, 0x200);
  // This fill must come before the gp-relative words below, which lie inside it. Its 0x77 bytes
  // tell a cleared word from one that was never stored.
  std::memset(ram(kGp - 0x7800), 0x77, 0x1800);
  for (u32 i = 0; i < 6; ++i) wr32(kJumps + 4 * i, kTargets[i]);
  ram(kSelector)[0] = k.selector;
  ram(kMode)[0] = k.mode;
  ram(0x43B82A)[0] = 0x55;
  ram(0x43B831)[0] = 0x55;
  wr32(g(-0x71EC), k.count);
  // A selector above 5 has no word in the table, and this value must then still be here after the
  // run.
  wr32(g(-0x74C0), 0xCAFE);
  wr16(g(-0x7434), k.h7434);
  wr16(g(-0x743A), k.h743a);
  wr32(g(-0x7420), kW7420);
  wr16(g(-0x74D8), 3);  // 0x36E138 keeps its bit 0 as the order
  for (u32 e = 0; e < 4; ++e) {
    // A different word per element, so a copy taken from the wrong element shows up in the checks
    // of +0x2C.
    wr32(kTable + 0x30 * e + 0x10, 0x1000 + e);
    wr32(kTable + 0x30 * e + 0x2C, 0xEEEE);
  }
}

// Of each object record just the byte +0x127 may change. The last four spans are +0x2C of the four
// 0x30-byte elements: 0x2C, 0x5C, 0x8C and 0xBC from the table.
const harness::Spans kWrites = {{A + 0x127, 1},      {B + 0x127, 1},      {kGp - 0x7800, 0x1800},
                                {0x43B82A, 1},        {0x43B831, 1},       {kTable + 0x2C, 4},
                                {kTable + 0x5C, 4},   {kTable + 0x8C, 4},  {kTable + 0xBC, 4}};

// An expected call; an argument left at kAny is not compared.
struct Want {
  u32 target;
  u64 a0 = kAny, a1 = kAny, a2 = kAny, a3 = kAny;
};

std::vector<Want> trace_of(const Case& k) {
  std::vector<Want> t = {{0x38D508}};
  // A non-zero halfword adds the question to 0x3ABCC0, and an answer of zero adds 0x393718 as
  // well: 28 calls when busy, 29 when free.
  if (k.h7434) {
    t.push_back({0x3ABCC0});
    if (!k.busy) t.push_back({0x393718, kW7420, k.h743a});
  }
  // The three words handed to 0x3533E8 are the +0x10 words that place() gave the first three table
  // elements.
  t.insert(t.end(), {{0x3645D8, 2}, {0x373380, A}, {0x373380, B}, {0x3772D8}, {0x35C230}, {0x35C2B0},
                     {0x373038, A, B}, {0x3B4DC0, A, B}, {0x390E08, A, B}, {0x395400, 0, A, B}, {0x380560},
                     {0x3C1C98}, {0x3533E8, 0, 0x1000, 0x1001, 0x1002}, {0x378018}, {0x366DB0, k.h743a},
                     {0x3465E0}, {0x3A8B08}, {0x344318}, {0x3A82C8, A}, {0x3A82C8, B}, {0x3A96B0, 0}});
  // These six calls fall between 0x3A96B0 and 0x37D630, which makes 33 calls in mode 7.
  if (k.mode == 7)
    t.insert(t.end(), {{0x3790D8}, {0x346600}, {0x344BE0}, {0x3A42B8}, {0x3A5FA0}, {0x3A7198}});
  t.insert(t.end(), {{0x37D630}, {0x3753A8}, {0x3751A0, k.h743a}, {0x375868, k.h743a}, {0x3768C0, A, B, 1}});
  return t;
}

class Setup : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
  static harness::Setup setup(const Case& k) {
    harness::reset_run();
    harness::script(0x3ABCC0, {k.busy, 0, {}});
    harness::script(0x3768C0, {0x4321, 0, {}});
    // The Case is captured by value because the Setup can outlive the one passed in, as it does in
    // the sweep.
    return {.init = from_marked(kSp, kGp, [k](EeContext&) { place(k); }),
            .memory = {{ram(kGp - 0x7800), 0x1800}},
            .writes = kWrites};
  }
};

TEST_F(Setup, TheCallsAndTheFlagsFollowTheSelectorAndTheState) {
  const struct {
    Case k;
    u32 value;  // gp-0x74C0 after
    // Cycles of the routine itself without its callees; 0 means the case does not check them.
    u64 own;
  } cases[] = {
      {{.what = "selector 0"}, 0x870, 135},
      {{.what = "selector 1", .selector = 1}, 0xB04, 135},
      {{.what = "selector 2", .selector = 2}, 0x10A4, 135},
      {{.what = "selector 3", .selector = 3}, 0x1608, 135},
      {{.what = "selector 4", .selector = 4}, 0x1B30, 134},
      {{.what = "selector 5: the table's word", .selector = 5}, 0x10A4, 135},
      {{.what = "selector 6: left as it is", .selector = 6}, 0xCAFE, 127},
      {{.what = "selector 0xFF", .selector = 0xFF}, 0xCAFE, 127},
      {{.what = "the counter wrapping", .count = 0xFFFFFFFFu}, 0x870, 135},
      {{.what = "gp-0x7434 set, 0x3ABCC0 busy", .h7434 = 0x8000, .busy = 1}, 0x870, 0},
      {{.what = "gp-0x7434 set, 0x3ABCC0 free", .h7434 = 1}, 0x870, 0},
      {{.what = "mode 7", .mode = 7}, 0x870, 0},
      {{.what = "gp-0x743A below 0x8000, gp-0x7434 set", .h7434 = 1, .h743a = 0x0765}, 0x870, 0},
  };
  for (const auto& c : cases) {
    const Case& k = c.k;
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(k);
    const harness::Outcome o = harness::checked_run(kSetup, s);
    ASSERT_TRUE(o.finished);
    const std::vector<Want> want = trace_of(k);
    // Stops at the shorter list so that neither is read past its end; the size check after the
    // loop reports a missing or extra call.
    for (std::size_t i = 0; i < o.calls.size() && i < want.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "call " << i << std::hex << " 0x" << want[i].target);
      EXPECT_EQ(o.calls[i].target, want[i].target);
      const u64 args[4] = {want[i].a0, want[i].a1, want[i].a2, want[i].a3};
      for (u32 r = 0; r < 4; ++r)
        if (args[r] != kAny) {
          EXPECT_EQ(o.calls[i].a[r], args[r]) << "a" << r;
        }
    }
    EXPECT_EQ(o.calls.size(), want.size());
    EXPECT_LT(o.calls.back().depth, o.calls.front().depth);  // 0x3768C0 by a jump
    // The scripted answer of 0x3768C0 must come back as the routine's own result.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x4321u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(rd32(g(-0x74C0)), c.value);
    // Both sides are 32 bits wide, so a count of 0xFFFFFFFF is expected to become 0.
    EXPECT_EQ(rd32(g(-0x71EC)), k.count + 1);
    for (const i32 off : {-0x7208, -0x7204, -0x71FC, -0x7200, -0x7210, -0x71E8, -0x720C, -0x71E4, -0x71F4, -0x71F0,
                          -0x71F8, -0x6A80, -0x6A7C})
      EXPECT_EQ(rd32(g(off)), 0u) << std::hex << -off;
    EXPECT_EQ(rd16(g(-0x7444)), 0u);
    EXPECT_EQ(rd16(g(-0x7442)), 0x7777u);  // only the halfword
    EXPECT_EQ(rd32(g(-0x71E0)), 1u);
    EXPECT_EQ(rd32(g(-0x71C4)), 1u);  // 0x36E138's order from gp-0x74D8
    EXPECT_EQ(ram(A + 0x127)[0], 1u);
    EXPECT_EQ(ram(B + 0x127)[0], 1u);
    EXPECT_EQ(ram(0x43B82A)[0], 2u);
    EXPECT_EQ(ram(0x43B831)[0], 0u);
    // +0x2C of each element: the first, the fourth, the second and the third element's +0x10.
    EXPECT_EQ(rd32(0x44096C), 0x1000u);
    // The fourth element: 0x440940 + 3 * 0x30 + 0x2C = 0x4409FC.
    EXPECT_EQ(rd32(0x4409FC), 0x1003u);
    EXPECT_EQ(rd32(0x44099C), 0x1001u);
    EXPECT_EQ(rd32(0x4409CC), 0x1002u);
    if (c.own) {
      EXPECT_EQ(harness::own_cycles(kSetup, kSetup, kSetupEnd, s).own, c.own);
    }
  }
}

// Keeps the stores inside the filled area and lists them as distances below gp. The run from
// 0x7260 to 0x71C8 is made by the reset 0x36E138, so its place in the list also fixes when the
// reset is called. Selector 0 makes the store to 0x74C0 part of the list.
TEST_F(Setup, TheGlobalsAreClearedInTheirOrder) {
  const harness::Outcome o = harness::checked_run(kSetup, setup({.what = ""}));
  std::vector<u32> got;
  for (const harness::Span& st : o.stores)
    if (st.addr >= kGp - 0x7800 && st.addr < kGp - 0x6000) got.push_back(kGp - st.addr);
  const std::vector<u32> want = {0x71EC, 0x7208, 0x7204, 0x74C0, 0x71FC, 0x7200, 0x7210, 0x71E8, 0x720C,
                                 0x71E4, 0x7444, 0x71F4, 0x71F0, 0x71F8, 0x7260, 0x7264, 0x71C4, 0x7268,
                                 0x71C8, 0x6A80, 0x6A7C, 0x71E0};
  EXPECT_EQ(got, want);
}

TEST_F(Setup, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = setup({.what = ""});
  // An inner entry skips the prologue, so the saved ra and s0-s2 must already hold what the
  // routine would have put there. Frame slots are 16 bytes apart: slot 5 is +0x50.
  s.init = [](EeContext& c) {
    place({.what = ""});
    u14_checks::frame_slot(kSp, 5, 0x1000);  // ra at +0x50
    c.gpr[ee_regs::sp].lo = kSp;
    c.gpr[ee_regs::gp].lo = kGp;
    c.gpr[s0].lo = B;
    c.gpr[s1].lo = A;
    c.gpr[s2].lo = 0x440000;
  };
  s.max_dispatches = 200;
  s.frame = 0x60;
  const std::vector<u32> mine = harness::entries_in<M>({{kSetup, kSetupEnd}});
  ASSERT_EQ(mine.size() - 1, 41u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
}

}  // namespace
