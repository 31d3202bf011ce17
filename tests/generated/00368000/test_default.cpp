// The default catalog record 0x36A050 of unit 0x368000 (with the harness
// probes), with the unit's code remapping 0x36BE08 and catalog lookup
// 0x368218 running for real; the selection 0x374048 and the 28-byte record
// lookup 0x374010 of unit 0x374000 are recording stubs with scripted answers.
// A's table of default indices and the selected record are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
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

constexpr u32 kDefault = 0x36A050, kEnd = 0x36A2D0;
constexpr u32 kSelect = 0x374048, kSelected = 0x374010;
constexpr u32 kCurrent = catalog::record(10);
constexpr u32 kTable = 0x600000;             // A's default indices, halfwords at +0x1C..+0x36
constexpr u32 kPicked = selection::record(5);  // the 28-byte record of selection 5
constexpr u16 kPickedIndex = 0x777;
constexpr u16 kOldIndex = 0x42, kOldCode = 0x5555;
// What the routine may write: A+0x178..+0x18B and, for code 0x26, A+0xFC.
const harness::Spans kWrites = {{kR0 + 0x178, 0x14}, {kR0 + 0xFC, 2}};

// The index stored at each offset of the default table: distinct per offset.
constexpr u16 index_at(u32 off) { return static_cast<u16>(0x100 + off); }

struct State {
  u16 a_d2 = 0, b_d0 = 0;
  u8 a135 = 0;
  u32 flags = 0;  // the current record's word +4
  u32 cc = 0;     // A+0xCC
  u8 a13a = 0;
  i16 q = 0;      // A+0x42
};

void place(const State& k) {
  std::memset(ram(kR0), 0, 0x200);
  std::memset(ram(kR1), 0, 0x200);
  u14_checks::place_views();
  wr32(kR0 + object::kCurrent, kCurrent);
  wr32(kCurrent + 4, k.flags);
  wr16(kR0 + 0xD2, k.a_d2);
  wr16(kR1 + 0xD0, k.b_d0);
  ram(kR0)[0x135] = k.a135;
  wr32(kR0 + 0xCC, k.cc);
  ram(kR0)[0x13A] = k.a13a;
  wr16(kR0 + 0x42, static_cast<u16>(k.q));
  wr16(kR0 + 0xC4, 0x8123);
  wr32(kR0 + 0x18C, kTable);
  for (u32 off = 0x1C; off <= 0x36; off += 2) wr16(kTable + off, index_at(off));
  wr16(kPicked, kPickedIndex);
  // Left over from the previous record: every field the routine writes.
  for (u32 off = 0x178; off < 0x184; off += 2) wr16(kR0 + off, 0xAAAA);
  wr16(kR0 + 0x17A, kOldCode);
  wr16(kR0 + 0x184, kOldIndex);
  wr16(kR0 + 0xFC, 0xBBBB);
  wr32(kR0 + object::kNext, 0xCCCCCCCCu);
}

harness::Setup setup(const State& k) {
  return {.init = from_marked([k](EeContext& c) {
            place(k);
            u14_checks::pair_registers(c);
          }),
          .writes = kWrites};
}

class Default : public UnitTest<0x368000, 0x374000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    harness::script(kSelect, {0x10005, 0, {}});  // only the low 16 bits are kept
    harness::script(kSelected, {kPicked, 0, {}});
  }
};

TEST_F(Default, TheCodeAndItsIndexFollowAsStateInTheirOrder) {
  constexpr u32 kNone = 0;
  const struct {
    const char* what;
    State k;
    u16 code;   // 0: no code chosen
    u32 off;    // the table offset, or kNone for the selected record's index
    u64 own;    // the routine's own charges
  } cases[] = {
      {"A+0xD2 meets B+0xD0", {.a_d2 = 0x0180, .b_d0 = 0x0100}, 0x25, 0x32, 39},
      {"A+0xD2 meets B+0xD0, bit 1", {.a_d2 = 1, .b_d0 = 0xFFFF, .cc = 2}, 0x25, 0x30, 39},
      {"the meeting wins over every later test",
       {.a_d2 = 1, .b_d0 = 1, .a135 = 1, .flags = 0x400, .cc = 0x206, .a13a = 1, .q = 1}, 0x25, 0x30, 39},
      {"disjoint halfwords, A+0x135 set", {.a_d2 = 0x0F0F, .b_d0 = 0xF0F0, .a135 = 1, .cc = 0x206}, 0x26, kNone, 42},
      {"the record's bit 0x400", {.flags = 0x400, .cc = 0x206}, 0x26, kNone, 52},
      {"the record's other bits", {.flags = ~0x400u, .q = 2}, 0x2D, 0x2E, 62},
      {"bit 9 wins over bit 2", {.cc = 0x204}, 0x27, 0x36, 48},
      {"bit 9 with bit 1", {.cc = 0x206}, 0x27, 0x36, 48},
      {"bit 2", {.cc = 4}, 0x27, 0x34, 52},
      {"bit 2 with bit 1", {.cc = 6}, 0x27, 0x34, 52},
      {"A+0x13A set and q = 0", {.a13a = 1, .q = 0}, 0x28, 0x22, 59},
      {"A+0x13A set and q = 0, bit 1", {.cc = 2, .a13a = 1, .q = 0}, 0x28, 0x20, 59},
      {"A+0x13A set and q = 1", {.a13a = 1, .q = 1}, 0x29, 0x26, 60},
      {"q = 1", {.q = 1}, 0x29, 0x26, 58},
      {"q = 1, bit 1", {.cc = 2, .q = 1}, 0x29, 0x24, 58},
      {"q = 0", {.q = 0}, 0x2C, 0x1E, 60},
      {"q = 0, bit 1", {.cc = 2, .q = 0}, 0x2C, 0x1C, 60},
      {"q = 2", {.q = 2}, 0x2D, 0x2E, 62},
      {"q = 2, bit 1", {.cc = 2, .q = 2}, 0x2D, 0x2C, 62},
      {"q = 3", {.q = 3}, 0x2A, 0x2A, 63},
      {"q = 3, bit 1", {.cc = 2, .q = 3}, 0x2A, 0x28, 63},
      {"q = -1", {.cc = 2, .q = -1}, 0, kNone, 53},
      {"q = 4", {.q = 4}, 0, kNone, 53},
      {"q = 4 with A+0x13A set", {.a13a = 1, .q = 4}, 0, kNone, 55},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kDefault, setup(t.k));
    ASSERT_TRUE(o.finished);
    const bool selected = t.code == 0x26;
    const u16 index = t.code == 0 ? kOldIndex : selected ? kPickedIndex : index_at(t.off);
    // The remapping answers these codes as they are.
    EXPECT_EQ(rd16(kR0 + 0x17A), t.code == 0 ? kOldCode : t.code);
    EXPECT_EQ(rd16(kR0 + 0x184), index);
    EXPECT_EQ(rd32(kR0 + object::kNext), element(0, index));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(element(0, index)));
    EXPECT_EQ(rd16(kR0 + 0x178), 0x8123u);
    for (const u32 off : {0x17C, 0x17E, 0x180, 0x182}) EXPECT_EQ(rd16(kR0 + off), 0u) << std::hex << off;
    EXPECT_EQ(rd16(kR0 + 0xFC), selected ? 5u : 0xBBBBu);
    // Only code 0x26 asks unit 0x374000: A and B, then the selection sign-extended from 16 bits.
    if (selected) {
      ASSERT_EQ(o.calls.size(), 2u);
      EXPECT_EQ(o.calls[0].target, kSelect);
      EXPECT_EQ(o.calls[0].a[0], kR0);
      EXPECT_EQ(o.calls[0].a[1], kR1);
      EXPECT_EQ(o.calls[1].target, kSelected);
      EXPECT_EQ(o.calls[1].a[0], 5u);
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, gp, sp, ra}));
    // The remapping (16 cycles) runs once for a chosen code, the lookup (11) always.
    EXPECT_EQ(o.cycles, t.own + (t.code == 0 ? 0u : 16u) + 11u);
    EXPECT_EQ(harness::own_cycles(kDefault, kDefault, kEnd, setup(t.k)).own, t.own);
  }
}

// The step-4 fields are written in their order, after the code and the index.
TEST_F(Default, TheFieldsAreStoredInTheirOrder) {
  const harness::Outcome o = harness::checked_run(kDefault, setup({.q = 1}));
  std::vector<u32> got;
  for (const harness::Span& s : o.stores)
    if (s.addr >= kR0 && s.addr < kR0 + 0x200) got.push_back(s.addr - kR0);
  const std::vector<u32> want = {0x17A, 0x184, 0x17C, 0x17E, 0x182, 0x180, 0x178, 0x188};
  EXPECT_EQ(got, want);
}

TEST_F(Default, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kDefault, kEnd}});
  ASSERT_EQ(mine.size() - 1, 13u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place(State{.q = 1});
                         wr64(kSp + 0x20, 0x1000);  // the frame a resumed return finds
                         u14_checks::pair_registers(c);
                         c.gpr[s0].lo = kR0;
                         c.gpr[s1].lo = kR1;
                         c.gpr[v0].lo = kPicked;
                         c.gpr[a2].lo = 0x1C;
                         c.gpr[a3].lo = 0x1E;
                       },
                   .max_dispatches = 100,
                   .writes = kWrites,
                   .frame = 0x30};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
