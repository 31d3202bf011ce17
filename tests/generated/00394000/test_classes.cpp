// The ordering test 0x393CB8 and the timeline picks 0x393E08 and 0x393F60
// of unit 0x390000, the last with its tail in unit 0x394000 (0x394000-
// 0x3940AB), and the pick 0x393A90 real beside them; the class values
// 0x3940B0 and 0x394110, the weighted lists' normalisation 0x3941F0 (against a
// reference written here) and pick 0x394300, the source choice 0x3943A8 (with
// 0x394300 real), and the published record's readers 0x394610,
// 0x394628 and 0x394638 of unit 0x394000. The control block's reset
// 0x38C0F0 and the random number 0x40FBD0 are recording stubs. The actor
// and object records, their item lists, the timeline records of their
// kinds, the value table, the class records, the published record and the
// control block's words are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"
#include "tests/generated/common/view_timelines.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace view_timelines;
using view_control::kCb;
using view_control::kGp;
using view_control::kObjects;
using view_control::kSp;
using view_control::kX;
using view_control::kY;
using L = kit::UnitInfo<0x390000>;
using T = kit::UnitInfo<0x394000>;
namespace ac = game_records::actor;

// Entry addresses of the three routines of unit 0x390000 under test. They also bound the charge
// ranges: the cycles of 0x393E08 are counted up to 0x393F60, and those of 0x393F60 up to the
// unit's end at 0x394000 plus its tail.
constexpr u32 kOrder = 0x393CB8, kChoice = 0x393E08, kActor = 0x393F60;
constexpr u32 kObjectX = kObjects, kObjectY = kObjects + 0x40;
constexpr u32 kItemsX = 0x110000, kItemsY = 0x110100;
// Words of the control block that the picks read or write. kPicked is both input and output: a
// negative word means nothing is published, and 0 already counts as published.
constexpr u32 kStarted = kCb + 0x48, kPicked = kCb + 0x54, kMapped = kCb + 0x58, kEntry = kCb + 0x5C,
              kLastObject = kCb + 0x60, kPickedKind = kCb + 0xA0, kMode = kCb + 0xB4;

// Signed view of a word, so that -1, negative mapped values and the 0xEEEEEEEE marker compare
// directly with the tables' i32 fields.
i32 s32(u32 a) { return static_cast<i32>(rd32(a)); }
// The cast keeps the low 16 bits, so negative halfwords land in two's complement: -0x7FE0 is
// stored as 0x8020.
void put16(u32 a, i32 v) { wr16(a, static_cast<u16>(v)); }

// Fixture of every test here. SetUp runs once per test and not once per table row, so the loops
// below call reset_run themselves before each further run; without that, one row would start from
// the memory and script the row before it left.
class Classes : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// ---- 0x393CB8 --------------------------------------------------------------------------------------

struct Item {
  // One list item as it lies in memory: the value halfword first, the code halfword at +2. A value
  // of 0 ends a list. The code's high byte says whom the item counts for: 0x0C for A's walk and
  // 0x0D for B's; the low byte is ignored, as the rows with 0x0C01, 0x0CFF and 0x0D02 show.
  u16 value, code;
};

// Inputs of one ordering run. The defaults get past each early exit (A's state above 0, kind not
// 3, started not 1, B's flag clear), so a row names just the fields that steer it. With no lists
// they reach the decision without a time, which gives 0.
struct Order {
  i16 state_a = 1, state_b = 1;
  u32 kind_a = 0x10;
  u32 started = 0;
  u32 flags_b = 0;
  std::vector<Item> items_a = {}, items_b = {};  // without their end item; empty: no list
  // A matching item's time is its value less the owner's bias: value 10 with bias 3 gives 7, and
  // value 1 with bias -2 gives 3. The value counts as unsigned, so 0x8003 gives 0x8000, a late
  // time and not a negative one.
  i16 bias_a = 3, bias_b = 3;
  // Asked when the later of the two times is 0: the answer is 1 below 0x20 and 0 from 0x20 on. The
  // comparison is signed, so -0x7FE0 also gives 1.
  i16 code_a = 0;
};

// Places actors A (kX) and B (kY) with their objects and lists. No writes are declared, since the
// ordering test stores nothing; the test checks that as well.
harness::Setup order_setup(const Order& k) {
  return {.init = from_marked(kSp, kGp, [k](EeContext& c) {
    view_control::place_kinds(k.kind_a, 0x20);
    put16(kX + ac::count_e0.off, k.state_a);
    put16(kY + ac::count_e0.off, k.state_b);
    put16(kX + ac::bias.off, k.bias_a);
    put16(kY + ac::bias.off, k.bias_b);
    put16(kX + ac::code_17a.off, k.code_a);
    wr32(kStarted, k.started);
    // All bits but 0x400000 are set here. In the row where B has that bit and the answer is 1, a
    // routine that looked at A's word would go on to the lists and give 0.
    wr32(kObjectX + 4, 0xFFBFFFFF);  // A's own flag is not asked
    wr32(kObjectY + 4, k.flags_b);
    const auto list = [](u32 object, u32 at, const std::vector<Item>& items) {
      // An empty vector becomes a null list pointer, the case of an object without a list. It is
      // not the same as a list holding just the end item, and the charges differ too.
      wr32(object + 0x20, items.empty() ? 0 : at);
      // The bound is inclusive so that the step past the last item writes the end item. That item
      // carries A's code 0x0C00 on purpose: a walk that tested the code before the value would
      // take it for a time of 0 - 3 = -3.
      for (u32 i = 0; i <= items.size(); ++i) {
        const Item it = i < items.size() ? items[i] : Item{0, 0x0C00};
        wr16(at + 4 * i, it.value);
        wr16(at + 4 * i + 2, it.code);
      }
    };
    list(kObjectX, kItemsX, k.items_a);
    list(kObjectY, kItemsY, k.items_b);
    c.gpr[a0].lo = kX;
    c.gpr[a1].lo = kY;
  })};
}

// Charges from the placed layout: the tests up to B's flag, the two walks
// (each item 9, the end 4, A's list 8 more on entry) and the decision.
u64 order_cycles(const Order& k, bool early_one, u32 stage) {
  // The immediate answer needs A's state at or below 0 and B's not negative. A at 0 with B at -1
  // fails the second half and goes on, which is why the sum below also has a term for A's state.
  if (early_one) return k.state_a <= 0 ? 10 : 13;
  u64 n = 6 + (k.state_a <= 0 ? 2 : 0) + 5;
  if (stage == 1) return n + 2;
  n += 4;
  if (stage == 2) return n + 2;
  n += 4;
  if (stage == 3) return n + 2;
  // Example for stage 6 with one item in A's list and none for B: 6 + 5 + 4 + 4 = 19 up to here,
  // then 5 + 8 + 9 + 4 makes 45, B's missing list 4 makes 49, and the decision 3 + 3 + 3 makes 58.
  // The same lists at stage 5 cost 57.
  n += 5 + (k.items_a.empty() ? 0 : 8 + 9 * k.items_a.size() + 4);
  n += 4 + (k.items_b.empty() ? 0 : 9 * k.items_b.size() + 4);
  return n + 3 + (stage == 4 ? 2 : 3 + (stage == 5 ? 2 : 3));
}

TEST_F(Classes, TheOrderingTest) {
  // The answer alone cannot tell which test decided, since several stages share 0 or 1. The stage
  // selects the expected charges, so a row passes only if the routine left at the right point.
  struct Case {
    const char* what;
    Order k;
    u64 want;
    bool early;
    u32 stage;  // 0 the first test, 1 the kind, 2 the flag, 3 B's flag, 4 no times, 5 a later time, 6 time 0
  };
  // The rows follow the order of the routine's tests. Within the lists, the last matching item of
  // a list replaces earlier ones, and the later of A's and B's times decides: A's 5 - 3 = 2
  // against B's 8 - 3 = 5 gives a later time and 0. A time of -1 on B's side loses to A's 0, so
  // A's code is then asked.
  const Case cases[] = {
      {"A at 0, B at 0: at once", {.state_a = 0, .state_b = 0, .kind_a = 3, .started = 1}, 1, true, 0},
      {"A at -1, B at 5: at once", {.state_a = -1, .state_b = 5, .started = 1}, 1, true, 0},
      {"A at 0, B at -1: on to the kind", {.state_a = 0, .state_b = -1, .kind_a = 3}, 1, false, 1},
      {"kind 3", {.kind_a = 3, .started = 1}, 1, false, 1},
      {"kind 3 is the kind's bits 23..31 only", {.kind_a = 0x103, .started = 1}, 0, false, 2},
      {"started 1", {.started = 1, .flags_b = 0x400000}, 0, false, 2},
      {"B's flag", {.started = 2, .flags_b = 0x400000}, 1, false, 3},
      {"no lists", {.flags_b = 0xFFBFFFFF}, 0, false, 4},
      {"no matching items", {.items_a = {{9, 0x0D00}, {9, 0x1C00}}, .items_b = {{9, 0x0C00}}}, 0, false, 4},
      {"A's time 7 only", {.items_a = {{10, 0x0C01}}}, 0, false, 5},
      {"A's time 0, code 0x1F", {.items_a = {{3, 0x0CFF}}, .code_a = 0x1F}, 1, false, 6},
      {"A's time 0, code 0x20", {.items_a = {{3, 0x0C00}}, .code_a = 0x20}, 0, false, 6},
      {"the last of A's items counts", {.items_a = {{9, 0x0C00}, {8, 0x0D00}, {3, 0x0C00}}}, 1, false, 6},
      {"B's time 5 after A's 2", {.items_a = {{5, 0x0C00}}, .items_b = {{8, 0x0D00}}}, 0, false, 5},
      {"B's time 0, A none", {.items_b = {{3, 0x0D02}}}, 1, false, 6},
      {"B's time 0 with A's 0", {.items_a = {{3, 0x0C00}}, .items_b = {{3, 0x0D00}}, .code_a = 0x20}, 0, false, 6},
      {"A's time 0 after B's -1 with B's bias", {.items_a = {{3, 0x0C00}}, .items_b = {{3, 0x0D00}}, .bias_b = 4}, 1, false, 6},
      {"A's value 0x8003: time 0x8000, later", {.items_a = {{0x8003, 0x0C00}}}, 0, false, 5},
      {"B's value 0x8003: time 0x8000, later", {.items_b = {{0x8003, 0x0D00}}}, 0, false, 5},
      {"A's bias -2: time 3", {.items_a = {{1, 0x0C00}}, .bias_a = -2}, 0, false, 5},
      {"B's bias -2: time 3", {.items_b = {{1, 0x0D00}}, .bias_b = -2}, 0, false, 5},
      {"A's time 0, code -0x7FE0", {.items_a = {{3, 0x0C00}}, .code_a = -0x7FE0}, 1, false, 6},
  };
  for (const Case& e : cases) {
    SCOPED_TRACE(e.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kOrder, order_setup(e.k));
    EXPECT_EQ(o.ctx.gpr[v0].lo, e.want);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, order_cycles(e.k, e.early, e.stage));
  }
}

// ---- the picks ---------------------------------------------------------------------------------------

// The kinds' timeline records: X's kind 0x21, Y's 0x22, one entry each
// (kind 1, its two values given), the position mode 3 (position 0).
struct Pick {
  // Inputs of one pick. The value is x0 or x1 for actor X and y0 or y1 for Y, by the selector. It
  // goes through the value table to M, and M - 1 is the class record. With the defaults: value 5,
  // table entry 3, record 2, class 1.
  i32 picked = -1;  // CB+0x54 before
  i16 x0 = 5, x1 = 6, y0 = 7, y1 = 8;
  u32 a2 = 0, a3 = 0;
  i16 table5 = 3;  // the value table's entry 5
  i16 class_at = 1;  // the +0x00 of class record M - 1
};

constexpr u32 kOut = 0x1E0000;

// Shared by both picks, which read their arguments differently: in 0x393E08 a2 chooses the actor
// and a3 is the selector, while 0x393F60 picks for a0 with a2 as the selector. The callers fill a2
// and a3 to suit.
harness::Setup pick_setup(const Pick& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                view_control::place_kinds(0x21, 0x22);
                                clear_table();
                                put_record(0x21, kLists + 0x1000, {{1, 0x1000, k.x0, k.x1}}, 1, 0x1000, 0x1000, 0);
                                put_record(0x22, kLists + 0x1100, {{0, 0x1000, k.y0, k.y1}}, 1, 0x1000, 0x1000, 0);
                                // Gives entry i the value i - 2, so neighbouring entries differ
                                // and a wrong index shows. The overrides must follow this loop.
                                // Entry 7 becomes 9 instead of 5, so Y's first value leads to a
                                // record no other row uses.
                                for (u32 i = 0; i < 30; ++i) put16(kValues + 2 * i, static_cast<i32>(i) - 2);
                                put16(kValues + 2 * 5, k.table5);
                                put16(kValues + 2 * 7, 9);
                                put16(kValues + 2 * 6, 4);
                                // The index is shifted by one record: step i fills record i - 1,
                                // so a mapped value M reads 0x7000 + M. Value 7 maps to 9 and
                                // reads 0x7009. Step 0 fills the 20 bytes before the table, which
                                // is what M = 0 would read if it were not stopped.
                                for (u32 i = 0; i < 32; ++i) put16(kClasses + 20 * i - 20, 0x7000 + static_cast<i32>(i));
                                // Must follow the loop, which also writes this record. With a
                                // table entry of 0 or below the address lies before the records;
                                // the routine is then expected to stop before reading it.
                                put16(kClasses + 20 * (k.table5 - 1), k.class_at);
                                wr32(kPicked, static_cast<u32>(k.picked));
                                wr32(kMode, 3);
                                // A word that still holds the marker after the run was not
                                // written. This separates the stop at a negative value, which
                                // leaves the mapped word alone, from the stop at M = 0, which
                                // writes 0 there.
                                for (const u32 w : {kStarted, kMapped, kEntry, kLastObject, kPickedKind})
                                  wr32(w, 0xEEEEEEEE);
                                c.gpr[a0].lo = kX;
                                c.gpr[a1].lo = kY;
                                c.gpr[a2].lo = k.a2;
                                c.gpr[a3].lo = k.a3;
                              }),
          .writes = {{kCb, 0xC0}, {kGp - 0x6F60, 8}}};
}

// The result and the control block words after a pick. The fields also record how far the routine
// got: the entry is written before the value is judged, the mapped word after the range test, and
// the flag and the object only when a pick is published.
struct Published {
  u64 v0;
  i32 picked, mapped, entry, started;
  u32 object;
};

void expect_published(const harness::Outcome& o, const Published& p) {
  EXPECT_EQ(o.ctx.gpr[v0].lo, p.v0);
  EXPECT_EQ(s32(kPicked), p.picked);
  EXPECT_EQ(s32(kMapped), p.mapped);
  EXPECT_EQ(s32(kEntry), p.entry);
  EXPECT_EQ(s32(kStarted), p.started);
  EXPECT_EQ(rd32(kLastObject), p.object);
}

constexpr i32 kMarked = static_cast<i32>(0xEEEEEEEE);

// 0x393E08 with nothing published: the entry of the chosen actor's kind
// (a1's when a2 is not 0), its value (a3 the selector), M of it and the
// class: a negative M publishes 0 with the flag cleared, M = 0 and a
// negative value give -1, else the class record M - 1's halfword, the flag
// set below 2.
TEST_F(Classes, APickForTheChosenActor) {
  // Values 0 to 29 go through the table. From 30 to 0x231 M is 29 less the value, so 40 gives -11
  // and 0x231 (561) gives -532; from 0x232 on M is 0. The rows stand on both sides of these
  // limits.
  struct Case {
    const char* what;
    Pick k;
    Published want;
    u64 own;  // the routine's own charges, 0x393A90 apart
  };
  const i32 none = kMarked;
  const Case cases[] = {
      {"a0, value 5, class 1", {}, {1, 5, 3, 0, 1, kObjectX}, 63},
      {"a0, value 5, class 2", {.class_at = 2}, {2, 5, 3, 0, 0, kObjectX}, 63},
      {"a0, class -9", {.class_at = -9}, {sx(static_cast<u32>(-9)), 5, 3, 0, 1, kObjectX}, 63},
      {"a1 (a2 = 1), value 7: M 9", {.a2 = 1, .class_at = 0}, {sx(0x7009), 7, 9, 0, 0, kObjectY}, 63},
      {"a0, selector 1, value 6: M 4", {.a3 = 1}, {sx(0x7004), 6, 4, 0, 0, kObjectX}, 63},
      {"a negative value", {.x0 = -4}, {sx(0xFFFFFFFF), -4, none, 0, none, static_cast<u32>(none)}, 32},
      {"value 40: M -11", {.x0 = 40}, {0, 40, -11, 0, 0, kObjectX}, 43},
      {"value 0x231: M -532", {.x0 = 0x231}, {0, 0x231, -532, 0, 0, kObjectX}, 43},
      {"value 0x232: M 0", {.x0 = 0x232}, {sx(0xFFFFFFFF), 0x232, 0, 0, none, static_cast<u32>(none)}, 43},
      {"table entry 0", {.table5 = 0}, {sx(0xFFFFFFFF), 5, 0, 0, none, static_cast<u32>(none)}, 13 + 5 + 5 + 2 + 6 + 3 + 2 + 2 + 7},
  };
  for (const Case& e : cases) {
    SCOPED_TRACE(e.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kChoice, pick_setup(e.k));
    ASSERT_EQ(call_targets(o), std::vector<u32>{}) << "0x393A90 runs real";
    expect_published(o, e.want);
    if (e.want.picked < 0) {
      EXPECT_EQ(o.ctx.gpr[t1].lo, 0u) << "the range test in the slot of the stop";
    }
    EXPECT_EQ(s32(kGp - 0x6F5C), e.k.a2 ? 0x22 : 0x21) << "the kind's record";
    // The charges come from a second run, so the state is reset first. The range from 0x393E08 to
    // 0x393F60 leaves out what 0x393A90 charges while it runs for real.
    harness::reset_run();
    EXPECT_EQ(harness::own_cycles(kChoice, kChoice, 0x393F60, pick_setup(e.k)).own, e.own);
  }
}

// Something published already (CB+0x54 >= 0): 0x38C0F0 with a1 = a3 and the
// other arguments as on entry, -1, no pick.
TEST_F(Classes, APublishedPickResetsTheControlBlock) {
  // 0 is the smallest published value and the largest positive word the other end, so the test is
  // on the sign alone. The selector 9 differs from a2 = 1, which shows that a1 is taken from a3.
  for (const i32 picked : {0, 5, 0x7FFFFFFF}) {
    SCOPED_TRACE(picked);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kChoice, pick_setup({.picked = picked, .a2 = 1, .a3 = 9}));
    ASSERT_EQ(call_targets(o), std::vector<u32>{0x38C0F0});
    EXPECT_EQ(o.calls[0].a[0], kX);
    EXPECT_EQ(o.calls[0].a[1], 9u);
    EXPECT_EQ(o.calls[0].a[2], 1u);
    EXPECT_EQ(o.calls[0].a[3], 9u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFF));
    EXPECT_EQ(s32(kPicked), picked);
    EXPECT_EQ(s32(kEntry), kMarked);
    EXPECT_EQ(o.cycles, 25u);
  }
}

// 0x393F60 picks for a0 with the selector a2 only when something is
// published; when nothing is (CB+0x54 < 0) it resets the control block
// (a1 = a2) and returns -1. Its results match 0x393E08's for a0.
TEST_F(Classes, ThePickForAnActorRunsIntoTheNextUnit) {
  // 0x393E08 serves as the reference. The rows leave a2 at 0 so that it picks for a0, the one
  // actor 0x393F60 handles, and a3 carries the selector for both runs.
  struct Case {
    const char* what;
    Pick k;
    u64 cycles;  // its own, 0x393A90 apart
  };
  const Case cases[] = {
      {"class 1", {}, 60},
      {"class 2", {.class_at = 2}, 60},
      {"selector 1", {.a3 = 1}, 60},
      {"a negative value", {.x0 = -4}, 31},
      {"value 40", {.x0 = 40}, 44},
      {"value 0x232", {.x0 = 0x232}, 41},
      {"table entry 0", {.table5 = 0}, 43},
      {"class -9", {.class_at = -9}, 60},
      {"value 30, the first past the table", {.x0 = 30}, 44},
      {"a negative table entry", {.table5 = -3, .class_at = 2}, 43},
  };
  for (const Case& e : cases) {
    SCOPED_TRACE(e.what);
    harness::reset_run();
    const harness::Outcome want = harness::checked_run(kChoice, pick_setup(e.k));
    // Copied out because the reset and the second run overwrite the control block.
    const std::vector<u8> block(ram(kCb), ram(kCb) + 0xC0);
    Pick k = e.k;
    // The two routines want opposite states: 0x393E08 picks when nothing is published, 0x393F60
    // when something is. Any value from 0 up would do, since the pick replaces it.
    k.picked = 0;  // the other way round
    k.a2 = e.k.a3;  // the selector
    // A value unlike either selector, so a routine that still took its selector from a3 would not
    // go unnoticed.
    k.a3 = 0x55;
    harness::reset_run();
    harness::Setup set = pick_setup(k);
    const auto init = set.init;
    set.init = [init](EeContext& c) {
      init(c);
      wr32(kPicked, 0);
    };
    const harness::Outcome o = harness::checked_run(kActor, set);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[v0].lo, want.ctx.gpr[v0].lo);
    EXPECT_EQ(o.ctx.gpr[t1].lo, want.ctx.gpr[t1].lo) << "the same range tests";
    EXPECT_EQ(o.ctx.gpr[t2].lo, want.ctx.gpr[t2].lo);
    EXPECT_EQ(0, std::memcmp(ram(kCb), block.data(), 0xC0)) << "the same control block";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    harness::reset_run();
    // The routine crosses the unit boundary at 0x394000, so its charges are summed from two ranges
    // of the same run: the head up to the boundary and the tail up to 0x3940B0.
    EXPECT_EQ(harness::own_cycles(kActor, kActor, 0x394000, set).own +
                  harness::own_cycles(kActor, 0x394000, 0x3940B0, set).own,
              e.cycles);
  }
  // The smallest word as well as -1, since any negative word means nothing is published.
  for (const i32 picked : {-1, static_cast<i32>(0x80000000)}) {
    SCOPED_TRACE(picked);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kActor, pick_setup({.picked = picked, .a2 = 4, .a3 = 9}));
    ASSERT_EQ(call_targets(o), std::vector<u32>{0x38C0F0});
    EXPECT_EQ(o.calls[0].a[0], kX);
    EXPECT_EQ(o.calls[0].a[1], 4u) << "a1 = a2";
    EXPECT_EQ(o.calls[0].a[2], 4u);
    EXPECT_EQ(o.calls[0].a[3], 9u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFF));
    EXPECT_EQ(s32(kEntry), kMarked);
    EXPECT_EQ(o.cycles, 24u);
  }
}

// The tail entered at each of its entries with the head's registers and
// frame gives what the whole run gives: 0x394008 with w, 0x394004 and
// 0x394000 with w = 0 (which goes back through 0x393F9C), 0x394090 the
// frame's restore.
TEST_F(Classes, TheTailFromEachOfItsEntries) {
  // An entry address with the head's w in s3 and the expected outcome. At 0x394008 w goes to
  // CB+0x58 and its sign chooses the path, but the class record comes from M worked out again from
  // CB+0x54. With w = 3 and a picked value of 30, M is -1, so the halfword 0x2345 two records
  // before the table is returned; 0x232 gives M = 0 and reads 0x7000.
  struct Case {
    u32 at;
    i32 w;
    u64 v0;
    i32 started;
    i32 picked = 5;
    i16 table5 = 3;
  };
  for (const Case k : {Case{0x394008, 3, 1, 1}, Case{0x394008, -11, 0, 0}, Case{0x394004, 3, sx(0xFFFFFFFF), kMarked},
                       Case{0x394000, 3, sx(0xFFFFFFFF), kMarked}, Case{0x394090, 3, 0x77, kMarked},
                       Case{0x394008, 3, 0x2345, 0, 30}, Case{0x394008, 3, 0x7000, 0, 0x232},
                       Case{0x394008, 3, 1, 1, 5, -3}}) {
    SCOPED_TRACE(testing::Message() << std::hex << k.at << " w " << std::dec << k.w);
    harness::reset_run();
    harness::Setup set = pick_setup({.picked = k.picked, .table5 = k.table5});
    const auto init = set.init;
    set.init = [init, k](EeContext& c) {
      init(c);
      put16(kClasses - 40, 0x2345);  // record M - 1 for M = -1
      std::memset(ram(kSp), 0, 0x60);
      wr32(kSp + 0x50, 0x1000);  // ra in the head's frame
      c.gpr[s0].lo = kX;
      c.gpr[s1].lo = 0x430000;
      c.gpr[s3].lo = sx(static_cast<u32>(k.w));
      c.gpr[t5].lo = kObjectX;
      // Entry at 0x394090 only restores the frame, so this value must come back unchanged in v0.
      c.gpr[v0].lo = 0x77;
    };
    // The tail pops a frame that the head, not run here, would have pushed. It must be declared,
    // and sp ends 0x60 above its start.
    set.frame = 0x60;
    const harness::Outcome o = harness::checked_run(k.at, set);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(s32(kStarted), k.started);
    EXPECT_EQ(s32(kMapped), k.at == 0x394090 ? kMarked : (k.at == 0x394008 ? k.w : 0));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x60);
  }
}


// ---- class values and the published record (unit 0x394000) --------------------------------------------

// 0x3940B0: the +0x02 of class record M(CB+0x54) - 1; a negative or zero M
// reads before the records, unchecked.
TEST_F(Classes, TheClassValueOfThePickedValue) {
  // The picked word, the M it maps to and the charges: 19 when the value goes through the table,
  // 18 when it lies outside 0 to 29. The last row goes through the table and still has a negative
  // M, so the charge follows the value's range and not M's sign.
  struct Case {
    u32 picked;
    i32 m;
    u64 cycles;
  };
  for (const Case k : {Case{5, 3, 19}, Case{29, 7, 19}, Case{0, 1, 19}, Case{40, -11, 18}, Case{0x231, -532, 18},
                       Case{0x232, 0, 18}, Case{0xFFFFFFFF, 0, 18}, Case{30, -1, 18}, Case{6, -3, 19}}) {
    SCOPED_TRACE(testing::Message() << std::hex << k.picked);
    harness::reset_run();
    // For a negative M the product is negative and the cast wraps, so the sum lands below the
    // table. M = -1 gives record -2, which is 40 bytes before kClasses, plus 2.
    const u32 at = kClasses + static_cast<u32>(20 * (k.m - 1)) + 2;
    const harness::Outcome o = harness::checked_run(0x3940B0, {.init = from_marked(kSp, kGp, [k, at](EeContext&) {
                                                                  for (u32 i = 0; i < 30; ++i) put16(kValues + 2 * i, 100);
                                                                  put16(kValues + 2 * 5, 3);
                                                                  put16(kValues + 2 * 29, 7);
                                                                  put16(kValues + 2 * 6, -3);
                                                                  // Entry 30 lies just past the 30 used ones. A range
                                                                  // test off by one would take M = 2 from it, where 30
                                                                  // must map to -1.
                                                                  put16(kValues + 2 * 30, 2);
                                                                  put16(kValues, 1);
                                                                  for (i32 r = -2; r < 8; ++r) put16(kClasses + 20 * r + 2, 0x100 + r);
                                                                  // Written after the loop so it replaces the loop's
                                                                  // value in the expected record. It is negative in
                                                                  // every row, so the sign extension into v0 is
                                                                  // checked too.
                                                                  put16(at, -0x1234 + k.m);
                                                                  wr32(kPicked, k.picked);
                                                                })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(-0x1234 + k.m)));
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// 0x394110: 32 times the value r & 3 of the record's first four and 64
// times that of its second four; under mode 2 a negative first value is
// cleared, and any mode but 0 halves the first (toward zero).
TEST_F(Classes, TwoRandomisedClassValues) {
  // One run's mode, random answer and expected outputs. With r = 1 the first value is 5 * 32 =
  // 160, halved to 80 in mode 1, and the second is -17 * 64 = -1088, which no mode changes. In
  // mode 2 with r = 0, -96 is first stored, then cleared, then halved, hence two more stores; a
  // value of 0 is not cleared again.
  struct Case {
    u32 mode, r;
    i32 first, second;
    std::vector<u32> stores;  // after the two outputs
    u64 cycles;
    bool zero_second = false;  // the first four's second value 0
    i32 rec = 3;  // a0
  };
  constexpr u32 kA = 0x1E2000, kB = 0x1E2010;
  const Case cases[] = {
      {0, 1, 160, -1088, {}, 44},          {1, 1, 80, -1088, {kA}, 51},         {2, 0x7FFFFFFD, 80, -1088, {kA}, 53},
      {0, 0, -96, 832, {}, 44},            {1, 0x10, -48, 832, {kA}, 51},       {2, 0, 0, 832, {kA, kA}, 55},
      {3, 2, 112, 1216, {kA}, 51},         {0xFFFFFFFF, 3, -176, 1472, {kA}, 51},
      {2, 1, 0, -1088, {kA}, 53, true},
      {0, 1, 160, -1088, {}, 44, false, -2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " r " << k.r);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        0x394110, {.init = from_marked(kSp, kGp,
                                       [k](EeContext& c) {
                                         const i16 values[8] = {-3, static_cast<i16>(k.zero_second ? 0 : 5), 7, -11, 13, -17, 19, 23};
                                         // Here a0 numbers the record directly, with no step back
                                         // by one as in 0x3940B0. A record number of -2 places the
                                         // values 40 bytes before the table and is accepted as it
                                         // is.
                                         for (u32 i = 0; i < 8; ++i) put16(kClasses + static_cast<u32>(20 * k.rec) + 4 + 2 * i, values[i]);
                                         wr32(kMode, k.mode);
                                         wr32(kA, 0xEEEEEEEE);
                                         wr32(kB, 0xEEEEEEEE);
                                         harness::script(0x40FBD0, {.v0 = k.r, .writes = {}});
                                         c.gpr[a0].lo = sx(static_cast<u32>(k.rec));
                                         c.gpr[a1].lo = kA;
                                         c.gpr[a2].lo = kB;
                                       }),
                   .writes = {{kA, 4}, {kB, 4}}});
    EXPECT_EQ(call_targets(o), (std::vector<u32>{0x40FBD0, 0x40FBD0}));
    EXPECT_EQ(s32(kA), k.first);
    EXPECT_EQ(s32(kB), k.second);
    std::vector<u32> at;
    // Keeps the stores to the two outputs and drops the register saves near sp. The order matters:
    // both outputs come first, then the changes to the first.
    for (const harness::Span& w : o.stores)
      if (w.addr < kSp - 0x50) at.push_back(w.addr);
    std::vector<u32> want = {kA, kB};
    want.insert(want.end(), k.stores.begin(), k.stores.end());
    EXPECT_EQ(at, want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>((static_cast<i64>(k.rec) * 20) >> 32))) << "HI of the record's offset";
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The readers take the record at gp-0x64C8 as it is; 0x394610 also sets
// CB+0x58 to 1.
TEST_F(Classes, TheReadersOfThePublishedRecord) {
  constexpr u32 kRecord = 0x1E3000;
  // The routine, its result and v1. The three read +0x04, +0x06 and +0x02 of the record; 0x394610
  // leaves its stored 1 in v1, the others the record's address.
  struct Case {
    u32 start;
    i32 want;
    u64 v1;
    u64 cycles;
    i16 at4 = 0x1234;  // the record's +0x04
  };
  for (const Case k : {Case{0x394610, 0x1234, 1, 6}, Case{0x394628, -6, kRecord, 3}, Case{0x394638, -2, kRecord, 3},
                       Case{0x394610, -0x7FFE, 1, 6, -0x7FFE}}) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(k.start, {.init = from_marked(kSp, kGp,
                                                                                  [k](EeContext&) {
                                                                                    wr32(kGp - 0x64C8, kRecord);
                                                                                    // A code of -1 makes the list pick refuse a record,
                                                                                    // but the readers do not look at the code, so their
                                                                                    // results must not change because of it.
                                                                                    put16(kRecord, -1);
                                                                                    put16(kRecord + 2, -2);
                                                                                    put16(kRecord + 4, k.at4);
                                                                                    put16(kRecord + 6, -6);
                                                                                    wr32(kMapped, 7);
                                                                                  }),
                                                              .writes = {{kMapped, 4}}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.want)));
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_EQ(rd32(kMapped), k.start == 0x394610 ? 1u : 7u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}


// ---- the weighted lists (unit 0x394000) ----------------------------------------------------------------

constexpr u32 kListTable = 0x508C60, kListsFirst = 300, kListsCount = 76, kListsDone = kGp - 0x6F50;
// The step of 0x200 leaves room for 25 entries of 20 bytes. The tests use at most 12, so the rest
// of each block stays filler, where a stray write shows.
constexpr u32 kListArea = 0x220000, kListStep = 0x200;  // list r at kListArea + kListStep (r - 300)

// The count is kept apart from the durations so that a list can have entries and still a count of
// 0 or below, which must leave them untouched. A positive count must not exceed the number of
// durations, since the reference indexes by it.
struct List {
  std::vector<u16> durations;  // each entry's +0x02
  i32 count;                   // the record's +0x04
};

// A MIPS division by zero does not trap by itself; on this processor the quotient is -1 for a
// dividend of 0 or more and 1 for a negative one. In C++ the same division is undefined, so it is
// caught first.
i32 console_div(i32 a, i32 b) { return b == 0 ? (a < 0 ? 1 : -1) : a / b; }

// The normalisation of one list, and the charges of its pass.
u64 normalise(List& l) {
  if (l.count <= 0) return 15;
  i16 pos = 0;
  i32 total = 0;
  for (i32 j = 0; j < l.count; ++j) {
    u16& e = l.durations[static_cast<u32>(j)];
    // The total is kept in 32 bits while the ends wrap at 16. Two durations of 0x5000 give ends
    // 0x5000 and 0xA000, the second read as -0x6000, against a total of 0xA000. The results are
    // 0x800 and -2457, stored as 0xF667. A wider end would lose this match.
    total += static_cast<i16>(e);
    e = static_cast<u16>(e + static_cast<u16>(pos));
    pos = static_cast<i16>(e);
  }
  // A second pass is needed because the divisor is the sum over the whole list. The product fits
  // 32 bits: a signed halfword times 4096 stays within about 134 million either way.
  for (i32 j = 0; j < l.count; ++j) {
    u16& e = l.durations[static_cast<u32>(j)];
    e = static_cast<u16>(console_div(static_cast<i16>(e) * 4096, total));
  }
  return 25 + 27 * static_cast<u64>(l.count);
}

u32 list_at(u32 r) { return kListArea + kListStep * (r - kListsFirst); }

// Expects kListsCount lists, one for each table record from 300 on. A table record is eight bytes:
// the list's address, then its count.
void place_lists(const std::vector<List>& lists) {
  for (u32 i = 0; i < kListsCount; ++i) {
    const u32 r = kListsFirst + i, at = list_at(r);
    wr32(kListTable + 8 * r, at);
    wr32(kListTable + 8 * r + 4, static_cast<u32>(lists[i].count));
    // Filler that expect_lists checks at the start of each list. It must be laid down before the
    // durations, which lie inside it.
    std::memset(ram(at), 0x5A, kListStep);
    for (u32 j = 0; j < lists[i].durations.size(); ++j) wr16(at + 20 * j + 2, lists[i].durations[j]);
  }
}

// Everything is placed inside the init because a checked run executes the routine four times, and
// each pass rewrites the lists and sets the done word. If they were placed once, the later passes
// would find the work done and return at once.
harness::Setup lists_setup(const std::vector<List>& lists, u32 done = 0) {
  return {.init = from_marked(kSp, kGp,
                              [lists, done](EeContext&) {
                                place_lists(lists);
                                wr32(kListsDone, done);
                              }),
          .memory = {{ram(kListArea), kListStep * kListsCount}},
          .writes = {{kListArea, kListStep * kListsCount}, {kListsDone, 4}}};
}

void expect_lists(const std::vector<List>& want) {
  for (u32 i = 0; i < kListsCount; ++i) {
    const u32 at = list_at(kListsFirst + i);
    // Goes by the number of durations and not by the count, so entries of a list with a negative
    // count are checked to be unchanged.
    for (u32 j = 0; j < want[i].durations.size(); ++j)
      EXPECT_EQ(rd16(at + 20 * j + 2), want[i].durations[j]) << "list " << i << " entry " << j;
    EXPECT_EQ(rd16(at), 0x5A5Au) << "list " << i;
  }
}

// Random lists of 0 to 12 entries (and some negative counts) come out as
// the reference gives them; the charges follow each list's length.
TEST_F(Classes, ListNormalisationMatchesTheReference) {
  // A fixed seed, and the sequence of mt19937 is laid down by the standard, so a failing list
  // comes back on every run and platform.
  std::mt19937 rng(0x3941F0);
  // Three ranges for three behaviours: up to 0x40 nothing wraps, twelve durations up to 0x1800 can
  // push the ends past 0x7FFF, and up to 0xA000 single durations can already be negative as
  // halfwords.
  for (const u32 max_duration : {0x40u, 0x1800u, 0xA000u}) {
    SCOPED_TRACE(max_duration);
    harness::reset_run();
    std::vector<List> lists(kListsCount);
    for (List& l : lists) {
      const u32 n = rng() % 13;
      for (u32 j = 0; j < n; ++j) l.durations.push_back(static_cast<u16>(1 + rng() % max_duration));
      // About one list in nine gets its length negated, so it has entries that must not be
      // touched. A length of 0 stays 0.
      l.count = rng() % 9 == 0 ? -static_cast<i32>(n) : static_cast<i32>(n);
    }
    std::vector<List> want = lists;
    // The fixed part of the charges, to which each list adds its own: 15 when its count is 0 or
    // below, else 25 + 27 per entry.
    u64 cycles = 4 + 8 + 3;
    for (List& l : want) cycles += normalise(l);
    const harness::Outcome o = harness::checked_run(0x3941F0, lists_setup(lists));
    expect_lists(want);
    EXPECT_EQ(rd32(kListsDone), 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 1u);
    EXPECT_EQ(o.cycles, cycles);
  }
  List plain{{1, 2, 1}, 3};
  normalise(plain);
  EXPECT_EQ(plain.durations, (std::vector<u16>{0x400, 0xC00, 0x1000}));
}

// Done once; a zero sum reports the BREAK at 0x3942B8 for each entry and
// stores the console's quotients.
TEST_F(Classes, ListNormalisationOnceAndAZeroSum) {
  std::vector<List> lists(kListsCount, List{{}, 0});
  lists[0] = {{7}, 1};
  // With the done word already 1 the routine must leave even a list that needs work alone, so the
  // duration 7 survives and the call costs 6 cycles.
  harness::Setup again = lists_setup(lists, 1);
  const harness::Outcome o = harness::checked_run(0x3941F0, again);
  EXPECT_EQ(rd16(list_at(kListsFirst) + 2), 7u) << "untouched";
  EXPECT_EQ(o.cycles, 6u);
  // Two ways to a total of 0: all durations zero, and 5 followed by 0xFFFB, which is -5 as a
  // halfword. In both the ends are 0 or above (0, 0 and 5, 0), so each quotient is -1 and 0xFFFF
  // is stored.
  for (const List& zero : {List{{0, 0}, 2}, List{{5, 0xFFFB}, 2}}) {
    harness::reset_run();
    lists[4] = zero;
    std::vector<List> want = lists;
    u64 cycles = 4 + 8 + 3;
    for (List& l : want) cycles += normalise(l);
    // Must exist before the run so that the break messages are captured, and its text is taken
    // before the checks print anything of their own.
    testsupport::StderrCapture err;
    const harness::Outcome z = harness::checked_run(0x3941F0, lists_setup(lists));
    const std::string text = err.text();
    expect_lists(want);
    std::size_t n = 0;
    for (std::size_t at = text.find("[ee] break at 0x003942B8"); at != std::string::npos;
         at = text.find("[ee] break at 0x003942B8", at + 1))
      ++n;
    EXPECT_EQ(n, 4u * 2) << "two entries, four runs";
    EXPECT_EQ(z.cycles, cycles);
  }
  List r{{5, 0xFFFB}, 2};
  normalise(r);
  EXPECT_EQ(r.durations, (std::vector<u16>{0xFFFF, 0xFFFF}));
}

// 0x394300: the first entry whose end is at least the position (x <= end);
// past the first an end above 0x1000 ends the walk with no pick, and so
// does a pointer whose record's code is -1.
TEST_F(Classes, AListPick) {
  constexpr u32 kList = 0x230000, kRecords = 0x231000;
  // One walk. The position is the low 12 bits of the random answer: 0x7FFFF400 gives 0x400 and
  // 0x12345FFF gives 0xFFF. Ends compare as signed halfwords, so 0x8000 lies below any position.
  // Position 0x401 against ends 0x400, 0x400, 0xC00 takes entry 2 at 33 + 8 * 2 = 49 cycles.
  struct Case {
    const char* what;
    std::vector<u16> ends;
    u32 r, slot;
    u64 v0;
    i32 entry;  // -1: nothing published
    u64 cycles;
    i16 code1 = 0x11;  // entry 1's records' code
  };
  const Case cases[] = {
      {"position 0", {0x400, 0x400, 0xC00, 0x1000}, 0, 0, 1, 0, 31},
      {"an end exactly", {0x400, 0x400, 0xC00, 0x1000}, 0x7FFFF400, 1, 1, 0, 31},
      {"past the empty entry", {0x400, 0x400, 0xC00, 0x1000}, 0x401, 2, 1, 2, 33 + 8 * 2},
      {"0xFFF", {0x400, 0x400, 0xC00, 0x1000}, 0xFFF, 3, 1, 3, 33 + 8 * 3},
      {"an end of 0x1000 goes on", {0x400, 0x1000, 0x2000}, 0x12345FFF, 0, 1, 1, 33 + 8},
      {"an end above 0x1000", {0x400, 0x1001, 0x2000}, 0xFFF, 0, 0, -1, 23 + 8},
      {"a first end above 0x1000 is taken", {0x2000, 0x1001}, 0x800, 2, 1, 0, 31},
      {"code -1", {0x400, 0xC00, 0x1000}, 0x800, 3, 0, -1, 33 + 8},
      {"code -0x8000 publishes", {0x400, 0xC00, 0x1000}, 0x800, 3, 1, 1, 33 + 8, -0x8000},
      {"negative ends go on", {0x8000, 0x8001, 0x400}, 0x3FF, 1, 1, 2, 33 + 8 * 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        0x394300, {.init = from_marked(kSp, kGp,
                                       [k](EeContext& c) {
                                         wr32(kListTable + 8 * 9, kList);
                                         // A count larger than any list here, so no row can rely
                                         // on it to end the walk; the ends do that.
                                         wr32(kListTable + 8 * 9 + 4, 99);
                                         for (u32 j = 0; j < k.ends.size(); ++j) {
                                           wr16(kList + 20 * j + 2, k.ends[j]);
                                           for (u32 q = 0; q < 4; ++q) {
                                             // Each entry and slot has its own record address, so
                                             // the published pointer shows both at once: entry 2
                                             // with slot 2 is 0x231000 + 0x10 * 10 = 0x2310A0.
                                             const u32 rec = kRecords + 0x10 * (4 * j + q);
                                             wr32(kList + 20 * j + 4 + 4 * q, rec);
                                             // The refused record is chosen by the row's label, so
                                             // renaming the row called code -1 would give it code
                                             // 0x11 and the expectation would fail. Entry 1's
                                             // other rows use code1, where -0x8000 shows that -1
                                             // alone is refused and not every negative code.
                                             put16(rec, std::string(k.what) == "code -1" && j == 1 ? -1 : (j == 1 ? k.code1 : 0x11));
                                           }
                                         }
                                         wr32(kGp - 0x64C8, 0xEEEEEEEE);
                                         harness::script(0x40FBD0, {.v0 = k.r, .writes = {}});
                                         c.gpr[a0].lo = 9;
                                         c.gpr[a1].lo = k.slot;
                                       }),
                   .writes = {{kGp - 0x64C8, 4}}});
    EXPECT_EQ(call_targets(o), std::vector<u32>{0x40FBD0});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(kGp - 0x64C8), k.entry < 0 ? 0xEEEEEEEEu : kRecords + 0x10 * (4 * static_cast<u32>(k.entry) + k.slot));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}


// ---- the source actor (0x3943A8) ---------------------------------------------------------------------

struct Source {
  u32 kind_x = 0x10, kind_y = 0x30;
  u8 flag_x = 0, flag_y = 0, b13a = 0, b13b = 0;
  i16 code = 9;       // the published records' code
  i16 search = 0x77;  // Y's +0x28 (the search's key; record 5 holds 0x77, 0x55)
  u32 r = 0x800;      // 0x40FBD0's answer
  u32 key_word = 0x77;  // search record 5's +0x00
  i16 key_half = 0x55;  // its +0x04 and Y's +0x10C
  i16 slot_y = 1;       // Y's +0x20
};

constexpr u32 kTriple = 0x8BC680, kSourceLists = 0x240000, kSourceRecords = 0x241000;
constexpr u32 kPublishedAt = kGp - 0x64C8, kWord64c4 = kGp - 0x64C4;

// The record for one of the lists 10 to 12 and a slot, at a distinct address, so the published
// pointer names both: list 12 with slot 2 is 0x2410A0.
u32 source_record(u32 list, u32 slot) { return kSourceRecords + 0x10 * (4 * (list - 10) + slot); }

harness::Setup source_setup(const Source& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                view_control::place_kinds(k.kind_x, k.kind_y);
                                for (const auto& [actor, flag] : {std::pair<u32, u8>{kX, k.flag_x}, {kY, k.flag_y}}) {
                                  std::memset(ram(actor + 0x131), 0, 11);
                                  wr16(actor + 0x131, flag);
                                  put16(actor + 0x20, actor == kX ? 0 : k.slot_y);
                                  // The triples at +0x39C (near) and +0x51C (far) carry tags by
                                  // actor: 0x100 and 0x500 for X, 0x200 and 0x600 for Y. The first
                                  // word copied therefore shows which actor and which triple was
                                  // used.
                                  for (u32 j = 0; j < 3; ++j) {
                                    wr32(actor + 0x39C + 4 * j, (actor == kX ? 0x100 : 0x200) + j);
                                    wr32(actor + 0x51C + 4 * j, (actor == kX ? 0x500 : 0x600) + j);
                                  }
                                }
                                // These two bytes must be set after the loop, which clears 0x131
                                // to 0x13B. In class 0 a nonzero 0x13A chooses slot 2, else a
                                // nonzero 0x13B slot 1, else slot 0.
                                ram(kX + 0x13A)[0] = k.b13a;
                                ram(kX + 0x13B)[0] = k.b13b;
                                put16(kY + 0x28, k.search);
                                put16(kY + 0x10C, k.key_half);
                                // Unlike Y's key, so a search that took its key from the wrong
                                // actor would find no record.
                                put16(kX + 0x28, 0x66);
                                // Clearing must come before the kinds' words below. Kind 0x30's
                                // word at 0x5096E8 + 12 * 0x30 + 8 = 0x509930 lies inside these 77
                                // records and would be wiped otherwise.
                                std::memset(ram(0x509820), 0, 12 * 77);
                                // A decoy ahead of record 5: its word matches the default key but
                                // its halfword is 0x56 and not 0x55. A search comparing the word
                                // alone would stop here and use list 10 instead of 12.
                                wr32(0x509820 + 12 * 3, 0x77);  // the key's word, not its half
                                put16(0x509820 + 12 * 3 + 4, 0x56);
                                wr32(0x509820 + 12 * 3 + 8, 10);
                                wr32(0x509820 + 12 * 5, k.key_word);
                                put16(0x509820 + 12 * 5 + 4, k.key_half);
                                wr32(0x509820 + 12 * 5 + 8, 12);
                                for (const u32 kind : {k.kind_x, k.kind_y}) {
                                  // The list number tells the class apart in the published record:
                                  // 10 comes from the class 2 table, 11 from the class 1 table and
                                  // 12 from the search of class 0.
                                  wr32(0x5096E8 + 12 * kind + 8, 10);
                                  wr32(0x509700 + 12 * kind + 8, 11);
                                }
                                for (u32 list = 10; list <= 12; ++list) {
                                  const u32 at = kSourceLists + 0x40 * (list - 10);
                                  wr32(kListTable + 8 * list, at);
                                  // A single entry ending at 0x1000, which any 12-bit position
                                  // reaches. The outcome of 0x394300 then depends on the list, the
                                  // slot and the code alone.
                                  wr16(at + 2, 0x1000);
                                  for (u32 q = 0; q < 4; ++q) {
                                    wr32(at + 4 + 4 * q, source_record(list, q));
                                    put16(source_record(list, q), k.code);
                                  }
                                }
                                wr32(kPublishedAt, 0xEEEEEEEE);
                                wr32(kWord64c4, 7);
                                std::memset(ram(kTriple), 0xEE, 12);
                                std::memset(ram(kCb + 0x7C), 0xEE, 8);
                                harness::script(0x40FBD0, {.v0 = k.r, .writes = {}});
                                c.gpr[a0].lo = kX;
                                c.gpr[a1].lo = kY;
                              }),
          .writes = {{kTriple, 12}, {kPublishedAt, 4}, {kWord64c4, 4}, {kCb + 0x7C, 8}}};
}

TEST_F(Classes, TheSourceActor) {
  // The result is the pass that succeeded, or -1. A -1 comes in three forms, told apart by the
  // published word: untouched when both flags are set or the pick is refused, cleared when neither
  // pass finds a list, and set when the pick worked but its code was not accepted.
  struct Case {
    const char* what;
    Source k;
    u64 v0;
    u32 published;  // 0: cleared, 1: untouched
    u32 triple;     // the first word copied, 0: none
    u32 picks;      // calls of 0x40FBD0
  };
  const u32 untouched = 1;
  // In class 2, codes 9 and 0x11 use the near triple and 5 the far one, while 4 needs the source's
  // flag. Class 1 keeps the near triple even for code 5. Where the pick gives 0 in pass 0, X's
  // kind 0x30 would suit pass 1, yet there is one call and the result is -1, so a refused pick
  // ends the search.
  const Case cases[] = {
      {"both flags", {.flag_x = 1, .flag_y = 1}, sx(0xFFFFFFFF), untouched, 0, 0},
      {"pass 0, class 2, code 9: the near triple", {}, 0, source_record(10, 0), 0x100, 1},
      {"pass 0, class 2, code 0x11", {.code = 0x11}, 0, source_record(10, 0), 0x100, 1},
      {"pass 0, class 2, code 5: the far triple", {.code = 5}, 0, source_record(10, 0), 0x500, 1},
      {"code 4 without the flag", {.code = 4}, sx(0xFFFFFFFF), source_record(10, 0), 0, 1},
      {"code 4 with the flag", {.flag_x = 1, .code = 4}, 0, source_record(10, 0), 0x500, 1},
      {"pass 0 fails, pass 1 picks", {.kind_x = 0x66, .kind_y = 0x22}, 1, source_record(10, 0), 0x200, 1},
      {"the pick gives 0 in pass 0", {.kind_x = 0x30, .code = -1}, sx(0xFFFFFFFF), untouched, 0, 1},
      {"neither pass", {.kind_x = 0x10, .kind_y = 0x67}, sx(0xFFFFFFFF), 0, 0, 0},
      {"class 0, the search, 0x13A", {.kind_y = 0x10, .flag_x = 1, .b13a = 1, .b13b = 1}, 0, source_record(12, 2), 0x100, 1},
      {"class 0, 0x13B", {.kind_y = 0x10, .flag_x = 1, .b13b = 1}, 0, source_record(12, 1), 0x100, 1},
      {"class 0, no match", {.kind_y = 0x10, .flag_x = 1, .search = 0x78}, sx(0xFFFFFFFF), 0, 0, 0},
      {"class 0, bytes 0x80 count as set", {.kind_y = 0x10, .flag_x = 1, .b13a = 0x80, .b13b = 0x80}, 0, source_record(12, 2), 0x100, 1},
      {"kind 0x21, past class 1, is class 0", {.kind_y = 0x21, .flag_x = 1, .b13b = 1}, 0, source_record(12, 1), 0x100, 1},
      {"class 0, a negative key", {.kind_y = 0x10, .flag_x = 1, .search = -0x7FFF, .key_word = 0xFFFF8001, .key_half = -0x7FFE},
       0, source_record(12, 0), 0x100, 1},
      {"class 1", {.kind_y = 0x1E, .flag_x = 1}, 0, source_record(11, 0), 0x100, 1},
      {"class 1 at 0x20, code 5 keeps the near triple", {.kind_y = 0x20, .flag_x = 1, .code = 5}, 0, source_record(11, 0), 0x100, 1},
  };
  for (const Case& e : cases) {
    SCOPED_TRACE(e.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(0x3943A8, source_setup(e.k));
    EXPECT_EQ(o.ctx.gpr[v0].lo, e.v0);
    EXPECT_EQ(o.calls.size(), e.picks);
    EXPECT_EQ(rd32(kPublishedAt), e.published == untouched ? 0xEEEEEEEEu : e.published);
    if (e.triple) {
      for (u32 j = 0; j < 3; ++j) EXPECT_EQ(rd32(kTriple + 4 * j), e.triple + j);
      EXPECT_EQ(rd32(kWord64c4), 0u);
      const u32 t = e.v0 == 0 ? kY : kX;  // the other actor's object, at its +0x20 slot
      // The slot index comes from the actor's own +0x20: 0 for X and 1 for Y, so the object lands
      // at CB+0x7C or CB+0x80.
      EXPECT_EQ(rd32(kCb + 0x7C + 4 * (t == kX ? 0 : 1)), t == kX ? kObjectX : kObjectY);
    } else {
      EXPECT_EQ(rd32(kTriple), 0xEEEEEEEEu);
      EXPECT_EQ(rd32(kWord64c4), 7u);
    }
  }
  {
    // The flag is a whole byte, so 0x80 has to survive as 0x80 and must not be reduced to 1 or
    // sign-extended.
    SCOPED_TRACE("the far triple with X's flag 0x80: t6 keeps the byte");
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(0x3943A8, source_setup({.flag_x = 0x80, .code = 5}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kTriple), 0x500u);
    EXPECT_EQ(o.ctx.gpr[t6].lo, 0x80u);
  }
  {
    SCOPED_TRACE("Y's slot -1: the word below CB+0x7C");
    harness::reset_run();
    harness::Setup set = source_setup({.slot_y = -1});
    const auto init = set.init;
    set.init = [init](EeContext& c) {
      init(c);
      wr32(kCb + 0x78, 0xEEEEEEEE);
    };
    // The slot is signed and unchecked: -1 writes to CB+0x7C - 4 = CB+0x78. That word is outside
    // the spans source_setup declares, so it is added here.
    set.writes.push_back({kCb + 0x78, 4});
    const harness::Outcome o = harness::checked_run(0x3943A8, set);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kCb + 0x78), kObjectY);
    EXPECT_EQ(rd32(kCb + 0x7C), 0xEEEEEEEEu);
    EXPECT_EQ(rd32(kCb + 0x80), 0xEEEEEEEEu);
  }
  harness::reset_run();
  EXPECT_EQ(harness::checked_run(0x3943A8, source_setup({.flag_x = 1, .flag_y = 1})).cycles, 31u);
  harness::reset_run();
  // Pass 0 of class 2 with the near triple, 0x394300 apart: the frame 19, the
  // nops 9, the pass 13, the class tests 4 + 2, class 2 7, the call 4, the
  // tests 2 + 2 + 4, the triple 4, the copy 13, the epilogue 11.
  EXPECT_EQ(harness::own_cycles(0x3943A8, 0x3943A8, 0x394610, source_setup({})).own, 94u);
}

// ---- entries -----------------------------------------------------------------------------------------

TEST_F(Classes, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entered past a start, a routine returns to a frame's zero
  const std::vector<u32> mine = harness::entries_in<L>({{kOrder, 0x394000}});
  // 0x393CB8 and its two walks; 0x393E08 and its two return points; 0x393F60
  // and its two.
  EXPECT_EQ(mine.size() - 1, 3u + 3u + 3u);
  const std::vector<u32> tail = harness::entries_in<T>({{0x394000, 0x394648}});
  // The tail's four; 0x3940B0; 0x394110 and its two; 0x3941F0 and its three
  // loop heads; 0x394300, its return point and its walk; 0x3943A8 and its
  // three; the three readers.
  EXPECT_EQ(tail.size() - 1, 4u + 1u + 3u + 4u + 3u + 4u + 3u);
  Order ord{.items_a = {{4, 0x0C00}}, .items_b = {{3, 0x0D00}}};
  harness::Setup set = pick_setup({});
  const auto init = set.init;
  const auto order = order_setup(ord).init;
  // Order matters: the ordering set-up places kinds 0x10 and 0x20 and its own argument registers,
  // so the picks' kinds and the registers for entries past a start are set again afterwards.
  set.init = [init, order](EeContext& c) {
    init(c);
    order(c);
    view_control::place_kinds(0x21, 0x22);
    std::memset(ram(kSp), 0, 0x60);
    c.gpr[a0].lo = kX;
    c.gpr[a1].lo = kY;
    c.gpr[a2].lo = kSp;
    c.gpr[s0].lo = kX;
    c.gpr[s1].lo = 0x430000;
    c.gpr[s3].lo = 3;
    c.gpr[t5].lo = kItemsX;
    c.gpr[t1].lo = kObjectY;
    c.gpr[v0].lo = 0;
    // The class values' record (s0) and outputs; the published record.
    if (harness::sweep_address() >= 0x394110 && harness::sweep_address() < 0x3941F0) {
      c.gpr[s0].lo = 0x510000;
      c.gpr[s1].lo = 0x1E2000;
      c.gpr[s2].lo = 0x1E2010;
      c.gpr[a1].lo = 0x1E2000;
      c.gpr[a2].lo = 0x1E2010;
    }
    wr32(kGp - 0x64C8, 0x1E3000);
    // The lists: every one empty, the normalisation's registers on the last.
    wr32(kListsDone, 0);
    // Empty lists keep the normalisation short and leave nothing to divide, so no break is raised
    // by a zero total.
    for (u32 r = kListsFirst; r < kListsFirst + kListsCount; ++r) {
      wr32(kListTable + 8 * r, list_at(r));
      wr32(kListTable + 8 * r + 4, 0);
    }
    // List 3 borrows the first list's memory for the pick: one entry ending at 0x1000, reached by
    // any position, whose first record is the published one.
    wr32(kListTable + 8 * 3, list_at(kListsFirst));
    wr16(list_at(kListsFirst) + 2, 0x1000);
    wr32(list_at(kListsFirst) + 4, 0x1E3000);
    if (harness::sweep_address() >= 0x3941F0 && harness::sweep_address() < 0x394300) {
      // Loop counter and table pointers stand at the last of the 76 lists, index 75, so a loop
      // entered in its middle finishes after this list instead of running past the table.
      c.gpr[t9].lo = kListsCount - 1;
      c.gpr[t8].lo = kListTable + 8 * kListsFirst;
      c.gpr[t0].lo = kListTable + 8 * (kListsFirst + kListsCount - 1);
      c.gpr[t1].lo = 0;
      c.gpr[t4].lo = 0;
      c.gpr[t5].lo = list_at(kListsFirst);
      c.gpr[t2].lo = 1;
    }
    if (harness::sweep_address() >= 0x394300 && harness::sweep_address() < 0x3943A8) {
      c.gpr[a0].lo = 3;
      c.gpr[a1].lo = 0;
      c.gpr[s1].lo = 0;
      c.gpr[t2].lo = list_at(kListsFirst) - 20;
      c.gpr[v0].lo = 0;
    }
  };
  // The union of what the swept routines may store: the picks' spans, the two class value outputs,
  // the lists with their done word and the published pointer.
  set.writes = set.writes + Spans{{0x1E2000, 0x14}, {kListArea, kListStep * kListsCount}, {kListsDone, 4},
                                  {kGp - 0x64C8, 4}};
  set.frame = 0x60;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, set)));
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<T>(tail, set)));
}

// The range spans the whole unit, so the count must equal the number the unit declares. With all
// of them in the list, there is no entry left outside it to report a problem.
TEST_F(Classes, EveryOtherEntryOfTheTailUnitStillMisses) {
  const std::vector<u32> mine =
      harness::entries_in<T>({{0x394000, 0x398000}});
  EXPECT_EQ(mine.size() - 1, T::count) << "every routine of the unit is written";
  EXPECT_EQ(expect_misses_outside<T>(mine), 0u);
}

}  // namespace
