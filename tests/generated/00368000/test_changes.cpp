// The immediate changes of unit 0x368000 (with the harness probes): the
// switch 0x368958, A made to run the record that 0x374048 and 0x374010 of
// unit 0x374000 select (recording stubs with scripted answers), with the
// unit's catalog lookup 0x368218, remapping 0x36BE08, status clear 0x36BD98
// and the catalog step update 0x36A428 real (A's closed gate, +0x127 = 0,
// makes the update return at once); its test 0x368B08; and the change
// 0x368A00 by the unit's second list search 0x369CB0, whose code test
// 0x36CBE8 in unit 0x36C000 is a recording stub passing every entry. The
// selected 28-byte record, the lists and the search's switch table are
// fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/00368000/lists.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace object_records;
using u14_checks::element;
using u14_checks::kR0;
using u14_checks::kR1;
using u14_checks::kSp;
using L = kit::UnitInfo<0x368000>;

constexpr u32 kSwitch = 0x368958, kEnd = 0x368A00, kTest = 0x368B08, kTestEnd = 0x368B90;
constexpr u32 kSelect = 0x374048, kSelected = 0x374010, kUpdate = 0x36A428;
constexpr u32 kPicked = selection::record(5);  // the 28-byte record the lookup answers
constexpr u16 kIndex = 0x0777;

const harness::Spans kWrites = {{kR0 + 0xB8, 4},  {kR0 + 0xC0, 4},    {kR0 + 0xD2, 2}, {kR0 + 0xFC, 2},
                                {kR0 + 0x130, 2}, {kR0 + 0x178, 0x14}, {kR0 + 0x4D4, 4}};

void place() {
  for (const u32 o : {kR0, kR1}) std::memset(ram(o), 0xA5, 0x530);
  wr16(kR0 + object::kSlotField, 0);
  ram(kR0)[0x127] = 0;  // the step update returns at once
  u14_checks::place_views();
  wr16(kPicked, kIndex);
}

class Changes : public UnitTest<0x368000, 0x374000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    harness::script(kSelected, {kPicked, 0, {}});
  }
  static harness::Setup setup(std::function<void()> more = {}) {
    return {.init = from_marked([more](EeContext& c) {
              place();
              if (more) more();
              u14_checks::pair_registers(c);
            }),
            .memory = {{ram(kR1), 0x530}},
            .writes = kWrites};
  }
};

TEST_F(Changes, TheSelectedRecordBecomesCurrentAndNextThenTheUpdateRuns) {
  const struct {
    u64 selection;  // what 0x374048 answers
    u16 stored;     // A+0xFC
    u64 passed;     // a0 of 0x374010, sign-extended from 16 bits
  } cases[] = {{5, 5, 5}, {0x18005, 0x8005, sx(0xFFFF8005u)}, {0xFFFF, 0xFFFF, sx(0xFFFFFFFFu)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.selection);
    harness::reset_run();
    harness::script(kSelect, {k.selection, 0, {}});
    const harness::Outcome o = harness::checked_run(kSwitch, setup());
    ASSERT_TRUE(o.finished);
    const u32 q = element(0, kIndex);
    u14_checks::expect_fields(kR0, {{0xFC, 2, k.stored},
                                    {0x184, 2, kIndex},
                                    {object::kNext, 4, q},
                                    {object::kCurrent, 4, q},
                                    {0xB8, 4, q},
                                    {0x17A, 2, 0x26},  // the remapping answers 0x26 as it is
                                    {0x17C, 2, 0},
                                    {0x17E, 2, 0},
                                    {0x180, 2, 0},
                                    {0x182, 2, 0},
                                    {0x130, 1, 0},
                                    {0x131, 1, 1},
                                    {0xD2, 2, 0},
                                    {0x4D4, 4, 0},
                                    {0x178, 2, 0xA5A5},
                                    {0x132, 1, 0xA5}});
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kSelect);
    EXPECT_EQ(o.calls[0].a[0], kR0);
    EXPECT_EQ(o.calls[0].a[1], kR1);
    EXPECT_EQ(o.calls[1].target, kSelected);
    EXPECT_EQ(o.calls[1].a[0], k.passed);
    // The frame is gone at the transfer: 0x36A428 (A, B) returns to the caller, v0 its gate byte.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kR0);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kR1);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
    // Own 41; the lookup 11, the remapping 16, the clear 2 and the closed update 17.
    EXPECT_EQ(o.cycles, 41u + 11u + 16u + 2u + 17u);
    EXPECT_EQ(harness::own_cycles(kSwitch, kSwitch, kEnd, setup()).own, 41u);
  }
}

// The current record changes only once the next is stored, and the status is cleared last.
TEST_F(Changes, TheFieldsAreStoredInTheirOrder) {
  harness::script(kSelect, {5, 0, {}});
  const harness::Outcome o = harness::checked_run(kSwitch, setup());
  std::vector<u32> got;
  for (const harness::Span& s : o.stores)
    if (s.addr >= kR0 && s.addr < kR0 + 0x530) got.push_back(s.addr - kR0);
  const std::vector<u32> want = {0xFC,  0x184, 0x188, 0xC0,  0xB8,  0x17C, 0x17E,
                                 0x182, 0x180, 0x130, 0xD2,  0x17A, 0x131, 0x4D4};
  EXPECT_EQ(got, want);
}

// 0x368B08: B's pending record of kind 0x20 first, then A+0x3F4, A+0x131 and the
// flags of A's record A+0x184; the switch runs only past all four.
TEST_F(Changes, TheSwitchRunsOnlyPastItsFourTests) {
  constexpr u16 kOwn = 0x123;  // A+0x184
  const u32 r = element(0, kOwn);
  constexpr u64 kSwitched = 0xFFFF;  // marks a run that switched (v0 is then the update's 0)
  const struct {
    const char* what;
    u32 b188;
    u16 b17a;
    u32 a3f4;
    u8 a131;
    u32 flags;  // word +4 of A's record
    u64 v0;
    u64 own;
  } cases[] = {
      {"B pending with kind 0x20", 0x500000, 0x20, 0, 1, 0, 0x20, 17},
      {"B pending with kind 0x20, A held anyway", 0x500000, 0x20, 0x77, 0, 0x604, 0x20, 17},
      {"B pending with kind 0x21", 0x500000, 0x21, 0, 1, 0, kSwitched, 33},
      {"B not pending, kind 0x20", 0, 0x20, 0, 1, 0, kSwitched, 29},
      {"A+0x3F4 set", 0, 0x20, 0x12345678, 1, 0, 0x12345678, 16},
      {"A+0x3F4 set, B pending of another kind", 0x500000, 0x1F, 0x80000000u, 1, 0, sx(0x80000000u), 20},
      {"A+0x131 clear", 0, 0, 0, 0, 0, 0, 18},
      {"the record's bit 2", 0, 0, 0, 1, 0x4, r, 26},
      {"the record's bit 9", 0, 0, 0, 1, 0x200, r, 26},
      {"the record's bit 10", 0, 0, 0, 1, 0x400, r, 26},
      {"the record's other bits", 0, 0, 0, 0xFF, ~0x604u, kSwitched, 29},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kSelect, {5, 0, {}});
    const harness::Setup s = setup([&k, r] {
      wr32(kR1 + object::kNext, k.b188);
      wr16(kR1 + 0x17A, k.b17a);
      wr32(kR0 + 0x3F4, k.a3f4);
      ram(kR0)[0x131] = k.a131;
      wr16(kR0 + 0x184, kOwn);
      wr32(r + 4, k.flags);
    });
    const harness::Outcome o = harness::checked_run(kTest, s);
    ASSERT_TRUE(o.finished);
    const bool switched = k.v0 == kSwitched;
    EXPECT_EQ(o.ctx.gpr[v0].lo, switched ? 0u : k.v0);
    EXPECT_EQ(rd16(kR0 + 0x184), switched ? kIndex : kOwn);
    EXPECT_EQ(rd32(kR0 + object::kCurrent), switched ? element(0, kIndex) : 0xA5A5A5A5u);
    EXPECT_EQ(o.calls.size(), switched ? 2u : 0u);
    if (!switched) {  // only the frame's saves
      for (const harness::Span& st : o.stores) EXPECT_LT(st.addr, kSp) << std::hex << st.addr;
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
    // The lookup (11) past the first three tests; the switch with its callees (87) past all four.
    const bool looked = k.own >= 26;
    EXPECT_EQ(o.cycles, k.own + (looked ? 11u : 0u) + (switched ? 87u : 0u));
    EXPECT_EQ(harness::own_cycles(kTest, kTest, kTestEnd, s).own, k.own);
  }
}

// Both routines' sweeps: A set to pass the switch test, the frame made and
// the registers the return points read.
TEST_F(Changes, TheSweepsEndFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::script(kSelect, {5, 0, {}});
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place();
                         ram(kR0)[0x131] = 1;
                         wr32(kR0 + 0x3F4, 0);
                         wr32(kR1 + object::kNext, 0);
                         wr64(kSp + 0x20, 0x1000);  // the frame a resumed return finds
                         u14_checks::pair_registers(c);
                         c.gpr[s0].lo = kR0;
                         c.gpr[s1].lo = kR1;
                         c.gpr[v0].lo = kPicked;
                       },
                   .max_dispatches = 100,
                   .writes = kWrites,
                   .frame = 0x30};
  const std::vector<u32> mine = harness::entries_in<L>({{kSwitch, kEnd}, {kTest, kTestEnd}});
  ASSERT_EQ(mine.size() - 1, 9u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// ---- 0x368A00 ------------------------------------------------------------------------------------

constexpr u32 kChange = 0x368A00, kChangeEnd = 0x368B08, kCodeTest = 0x36CBE8;
constexpr u32 kP = catalog::record(10);  // A's current record
constexpr u32 kList = 0x610002;
constexpr u16 kTarget = 0x21;

// A's fields the change writes and B's four bytes it clears.
const harness::Spans kChangeWrites = {{kR0 + 0xD8, 2},   {kR0 + 0xF3, 1},    {kR0 + 0x12F, 3},
                                      {kR0 + 0x148, 2},  {kR0 + 0x14E, 2},   {kR0 + 0x178, 0x14},
                                      {kR1 + 0xF1, 1},   {kR1 + 0xF4, 2},    {kR1 + 0x132, 1}};

// A and B filled with 0xA5 but for what the search reads: A's list at s = 5, both +0x40 and B+0x10C
// clear so that test code 0x65 passes with a parameter of 0.
void place_change(u8 a12f, const std::vector<u14_lists::Entry>& list) {
  for (const u32 o : {kR0, kR1}) std::memset(ram(o), 0xA5, 0x530);
  u14_checks::place_views();
  u14_lists::place_switch_cases();
  wr16(kR0 + object::kSlotField, 0);
  ram(kR0)[0x12F] = a12f;
  wr32(kR0 + object::kCurrent, kP);
  wr32(kP + 0xC, kList);
  wr16(kR0 + 0xC4, 5);
  wr16(kR0 + 0x40, 0);
  wr16(kR1 + 0x40, 0);
  wr16(kR1 + 0x10C, 0);
  u14_lists::put_list(kList, list);
}

class Change : public UnitTest<0x368000, 0x36C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    harness::script(kCodeTest, {1, 0, {}});
  }
  static harness::Setup setup(u8 a12f, std::vector<u14_lists::Entry> list, i16 bca = 0) {
    return {.init = from_marked([a12f, list, bca](EeContext& c) {
              place_change(a12f, list);
              wr16(kR1 + 0xCA, static_cast<u16>(bca));
              u14_checks::pair_registers(c);
            }),
            .writes = kChangeWrites};
  }
};

const u14_lists::Entry kFound{.key = 0x10, .test = 0x65, .target = kTarget, .kind = 0xE000 | 0x35, .lo = 5,
                              .hi = 9, .extra = 7};

TEST_F(Change, NothingIsChangedWithoutA12FOrAnEntry) {
  const struct {
    const char* what;
    u8 a12f;
    std::vector<u14_lists::Entry> list;
    u64 v0;
    std::size_t calls;
    u64 own;
  } cases[] = {
      {"A+0x12F clear", 0, {kFound}, 0, 0, 17},
      {"the end marker", 1, {{.key = 0x10, .test = 0x65, .lo = 6}, {.key = 0x8000, .target = kTarget}}, 0x8000, 0, 27},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kCodeTest, {1, 0, {}});
    const harness::Setup s = setup(k.a12f, k.list);
    const harness::Outcome o = harness::checked_run(kChange, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.calls.size(), k.calls);
    EXPECT_EQ(rd16(kR0 + 0x148), 0u);  // written first, whatever follows
    std::vector<u32> stored;
    for (const harness::Span& st : o.stores)
      if (st.addr >= kR0) stored.push_back(st.addr);
    EXPECT_EQ(stored, std::vector<u32>{kR0 + 0x148});
    EXPECT_EQ(rd32(kR0 + object::kNext), 0xA5A5A5A5u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, gp, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kChange, kChange, kChangeEnd, s).own, k.own);
  }
}

// The entry found becomes A's next record; A+0x148 = B+0xCA halved toward zero, + 0x19.
TEST_F(Change, AFoundEntryBecomesTheNextRecordWithItsCountdown) {
  const struct {
    i16 bca;
    u16 a148;
    u64 v0;
  } cases[] = {{-3, 0x18, 0x18},        {-4, 0x17, 0x17},       {4, 0x1B, 0x1B},     {5, 0x1B, 0x1B}, {0, 0x19, 0x19},
               {0x7FFF, 0x4018, 0x4018}, {-0x8000, 0xC019, sx(0xFFFFC019u)}, {-0x33, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bca);
    harness::reset_run();
    harness::script(kCodeTest, {1, 0, {}});
    const harness::Setup s = setup(1, {{.key = 0x11, .test = 0x65, .lo = 6}, kFound, {.key = 0x8000}}, k.bca);
    const harness::Outcome o = harness::checked_run(kChange, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    u14_checks::expect_fields(kR0, {{0x148, 2, k.a148},
                                    {0x184, 2, kTarget},
                                    {object::kNext, 4, element(0, kTarget)},
                                    {0x178, 2, 7},
                                    {0xF3, 1, 0},
                                    {0x12F, 1, 0},
                                    {0xD8, 2, 9 - 5},
                                    {0x130, 1, 0},
                                    {0x131, 1, 0},
                                    {0x14E, 2, 0},
                                    {0x17A, 2, 0x35},  // the kind's code, remapped as it is
                                    {0x17C, 2, 0},
                                    {0x17E, 2, 0},
                                    {0x180, 2, 0},
                                    {0x182, 2, 0},
                                    {object::kCurrent, 4, kP}});
    u14_checks::expect_fields(kR1, {{0x132, 1, 0}, {0xF1, 1, 0}, {0xF4, 1, 0}, {0xF5, 1, 0}, {0xF3, 1, 0xA5}});
    EXPECT_EQ(o.calls.size(), 1u);  // the first entry fails its bounds before the code test
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, gp, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kChange, kChange, kChangeEnd, s).own, 63u);
  }
  // A bound and a last step above 0x7F are stored zero-extended.
  harness::reset_run();
  harness::script(kCodeTest, {1, 0, {}});
  const u14_lists::Entry high{.key = 0x10, .test = 0x65, .target = kTarget, .kind = 0x35, .lo = 0, .hi = 0x90,
                              .extra = 0x95};
  const harness::Outcome h = harness::checked_run(kChange, setup(1, {high, {.key = 0x8000}}, -3));
  ASSERT_TRUE(h.finished);
  u14_checks::expect_fields(kR0, {{0x178, 2, 0x95}, {0xD8, 2, 0x90 - 5}});
  // The order of the stores (B's bytes as 0x1000 + offset).
  const harness::Outcome o = harness::checked_run(kChange, setup(1, {kFound}, -3));
  std::vector<u32> got;
  for (const harness::Span& st : o.stores)
    if (st.addr >= kR0 && st.addr < kR0 + 0x530) got.push_back(st.addr - kR0);
    else if (st.addr >= kR1 && st.addr < kR1 + 0x530) got.push_back(0x1000 + st.addr - kR1);
  const std::vector<u32> want = {0x148, 0x184, 0x188, 0x178,  0xF3,   0x12F,  0xD8,   0x130,  0x131, 0x14E,
                                 0x1132, 0x10F1, 0x10F4, 0x10F5, 0x17A, 0x17C, 0x17E, 0x182, 0x180, 0x148};
  EXPECT_EQ(got, want);
}

TEST_F(Change, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_change(1, {kFound});
                         wr64(kSp + 0x30, 0x1000);  // the frame a resumed return finds
                         u14_checks::pair_registers(c);
                         c.gpr[s0].lo = kR0;
                         c.gpr[s1].lo = kR1;
                         c.gpr[s2].lo = kList;
                         c.gpr[v0].lo = kList;
                       },
                   .max_dispatches = 100,
                   .writes = kChangeWrites,
                   .frame = 0x40};
  const std::vector<u32> mine = harness::entries_in<L>({{kChange, kChangeEnd}});
  ASSERT_EQ(mine.size() - 1, 4u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
