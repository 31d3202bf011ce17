// The group joining of unit 0x3B0000 (with the harness probes): 0x3B06C8,
// which places active slots that have no group, and the joining pass
// 0x3B0820 with its mode blocks reached through the word table at 0x51DE70.
// The slot and group routines run real, with the head of 0x3AFFE0 and
// 0x3AE738 in unit 0x3AC000; every other unit (0x374CD8, 0x40FA60, 0x3BA520,
// 0x3CB8E0) is a recording stub, units 0x3B8000 and 0x3C8000 the file's own
// stand-ins that can also answer as not written. The slot and group tables, the group
// halfwords, the mode byte, the table at 0x51DE70, the input words at
// 0x415728 and the record R are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/generated/003b0000/unit_3b0000.h"
#include "tests/generated/common/halting_run.h"

namespace {
// Global rather than a fixture member because the stub units below are free functions. It sits in
// its own anonymous namespace ahead of the macro so that their definitions can see it. SetUp
// clears it before each test, so the one test that sets it does not affect the next.
bool g_unwritten = false;  // units 0x3B8000 and 0x3C8000 answer as in the game's build: no code yet
}  // namespace

// Recording stubs, or, while g_unwritten holds, units with no routine written.
#define JOIN_CALLEE(hex8)                                               \
  void unit_##hex8(EeContext& c, u32 e, u32 d) {                        \
    using I = kit::UnitInfo<0x##hex8>;                                  \
    const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;        \
    if (g_unwritten) {                                                  \
      c.pc = target;                                                    \
      ee_report_miss(c);                                                \
      return;                                                           \
    }                                                                   \
    harness::stub_enter(c, target, d);                                  \
  }                                                                     \
  HARNESS_UNIT_STEP(hex8)
// The eight digits are pasted into the function name and also read as a hex literal, so they must
// be exactly eight hex digits without 0x. Entry numbers count from 1, and a number outside 1 to
// count is recorded as target 0.
JOIN_CALLEE(003b8000)
JOIN_CALLEE(003c8000)

namespace {

using namespace unit_test;
using namespace u3b0000;

// The halfword -1: no group in a slot, and no member or no top in a group. An empty group
// therefore has top -1, and its first member brings the top to 0.
constexpr u16 kNone = 0xFFFF;
constexpr u32 kR = 0x600000, kModeByte = 0x43B7F8, kModeTable = 0x51DE70, kWords = 0x415728;
// The tests read the pass's locals through this address after the pass has returned. That works
// because popping a frame only moves sp and leaves the bytes below it as they were. It holds only
// while the pass's frame is 0xC0 bytes.
constexpr u32 kFrame = kSp - 0xC0;  // the pass's frame: its local words from here
constexpr u32 kA = 0x3B08C8, kB = 0x3B08D8, kC = 0x3B08F4, kD = 0x3B0924, kE = 0x3B0954;
constexpr u32 kSound = 0x374CD8, kClear = 0x40FA60, kGroupSetUp = 0x3BA520, kFirstMember = 0x3CB8E0;

// The game's table: a fixture that reaches every block from two modes.
constexpr std::array<u32, 10> kTable = {kB, kA, kE, kC, kD, kA, kB, kC, kD, kE};

// The group halfwords: gp-0x7440 (set up), gp-0x6E48, gp-0x743C.
constexpr u32 k7440 = gp_at(-0x7440), k6E48 = gp_at(-0x6E48), k743C = gp_at(-0x743C), k636E = gp_at(-0x636E);

// The guest state before one run. The defaults describe a quiet pass: four ungrouped, inactive
// slots, two empty groups that count as set up, no input, and a mode that selects no block. A case
// names just the fields it changes. Slot fields are group, chosen group, active and count; group
// fields are two members and the top index.
struct Fixture {
  std::array<Slot, 4> slots = {Slot{kNone, 0, 0, 0}, Slot{kNone, 1, 0, 0}, Slot{kNone, 0, 0, 0}, Slot{kNone, 1, 0, 0}};
  std::array<Group, 2> groups = {Group{kNone, kNone, kNone}, Group{kNone, kNone, kNone}};
  // Any non-zero value counts as set up, 0x8000 included. With 0 a join calls 0x3BA520 and the
  // element becomes 1, so the default of 1 keeps that call out of cases that are not about it.
  std::array<u16, 2> set_up = {1, 1};  // gp-0x7440
  // Read as a signed halfword, and it matters on a group that is set up: 2 or 0x0101 makes the
  // group count as full, while 1 and 0x8002 do not.
  std::array<u16, 2> e6e48 = {0, 0};
  // One input word a slot. Bit 0x800 activates an inactive slot, bits such as 0x004 and 0x010 ask
  // an active one to join, and 0x8000 and 0x2000 choose group 0 and group 1.
  std::array<u32, 4> words = {0, 0, 0, 0};  // 0x415728 + 4k
  // Just the value 1 stops the pass; 2 and 0x8001 let it go on.
  u16 busy = 0;  // gp-0x743C
  // Modes above 9 lie past the ten-word table, so the pass keeps its initial rules: no preference
  // and both limits 2.
  u8 mode = 0xFF;
  u16 mode_value = 0;  // gp-0x636E, what 0x3B0340 answers
  // Zero makes the pass do nothing beyond the placing of 0x3B06C8, so the default has to be
  // non-zero for the joining rules to run.
  u32 select = 0x80000001;  // R+8
};

// Writes the whole starting state each time, not just what a case changed, because several tests
// run many cases in a loop and a value left by one case must not reach the next.
void lay(const Fixture& f) {
  for (u32 k = 0; k < 4; ++k) put_slot(k, f.slots[k]);
  put_group(0, f.groups[0]);
  put_group(1, f.groups[1]);
  // Two groups of three halfwords take 12 bytes, so these two halfwords are the first past the
  // table. expect_tables reads them back, which catches a write to a third group.
  wr16(kGroups + 12, 0x5A5A);  // guards after the tables
  wr16(kGroups + 14, 0xA5A5);
  for (u32 g = 0; g < 2; ++g) {
    wr16(k7440 + 2 * g, f.set_up[g]);
    wr16(k6E48 + 2 * g, f.e6e48[g]);
    wr16(gp_at(-0x7470) + 2 * g, 0x7171);
    wr16(gp_at(-0x7428) + 2 * g, 0x2828);
  }
  wr16(k743C, f.busy);
  wr16(k636E, f.mode_value);
  ram(kModeByte)[0] = f.mode;
  // The mode is one byte. Were it read as a halfword, mode 1 would come out as 0xEE01 and miss the
  // table.
  ram(kModeByte + 1)[0] = 0xEE;
  for (u32 i = 0; i < 10; ++i) wr32(kModeTable + 4 * i, kTable[i]);
  for (u32 k = 0; k < 4; ++k) wr32(kWords + 4 * k, f.words[k]);
  // The neighbours of R+8 are non-zero, so with a select of 0 a read from the wrong offset would
  // send the pass on to the joining and show up in the result.
  wr32(kR + 4, 0xFFFFFFFF);
  wr32(kR + 8, f.select);
  wr32(kR + 12, 0xFFFFFFFF);
  // the words 0x40FA60 clears hold garbage until it runs
  wr64(kFrame, 0x0101010101010101);
  // The four rule words at sp+16 to sp+28 start as garbage too. When a test then finds 0, 0, 2, 2
  // there, the pass itself must have stored them.
  wr64(kFrame + 16, 0x0202020202020202);
  wr64(kFrame + 24, 0x0303030303030303);
}

// What the joining may write: both tables, the group globals that 0x3B0380
// resets and the word 0x3AE738 stores per group.
const harness::Spans kWrites = kTableWrites + harness::Spans{{gp_at(-0x7470), 4},
                                                             {k7440, 4},
                                                             {gp_at(-0x7428), 4},
                                                             {k6E48, 4},
                                                             {0x4157F8, 0x10}};

// A recorded call cut down to its target and first argument, which is what the call lists compare.
// Tests that care about a1 or a2 go back to the full record in the outcome.
struct Call {
  u32 target;
  u64 a0;
  bool operator==(const Call&) const = default;
};
// Keeps the order of the calls, so comparing two lists also checks the sequence, such as a
// direction sound coming before the join it leads to.
std::vector<Call> calls_of(const harness::Outcome& o) {
  std::vector<Call> v;
  for (const harness::StubCall& k : o.calls) v.push_back({k.target, k.a[0]});
  return v;
}

// Both helpers lay the fixture inside the run's init callback, so a test describes its state in a
// Fixture and does not write guest memory itself. Results are then read from guest memory and from
// the returned outcome.
class Join : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    g_unwritten = false;
    // 0x40FA60 clears the 8 bytes at a0 (the pass's sp); a recording stub does it here.
    harness::script(kClear, {.writes = {{ram(kFrame), std::vector<u8>(8, 0)}}});
  }
  harness::Outcome pass(const Fixture& f) {
    return run(0x3B0820, [f](EeContext& c) {
      lay(f);
      // The pass takes the record R as its argument and tests R+8 to decide whether there is
      // joining to do.
      c.gpr[a0].lo = kR;
    }, kWrites);
  }
  harness::Outcome place(const Fixture& f) {
    return run(0x3B06C8, [f](EeContext&) { lay(f); }, kWrites);
  }
};

std::array<u32, 4> locals() { return {rd32(kFrame + 16), rd32(kFrame + 20), rd32(kFrame + 24), rd32(kFrame + 28)}; }

// Compares whole slots and groups, so a field that should have stayed as it was is checked along
// with those that changed. On a mismatch the stored fields are printed in hex, in the order of
// their declaration.
void expect_tables(const std::array<Slot, 4>& slots, const std::array<Group, 2>& groups) {
  for (u32 k = 0; k < 4; ++k) {
    const Slot s = get_slot(k);
    EXPECT_TRUE(s == slots[k]) << "slot " << k << ": " << std::hex << s.group << " " << s.chosen << " " << s.active
                               << " " << s.count;
  }
  for (u32 g = 0; g < 2; ++g) {
    const Group r = get_group(g);
    EXPECT_TRUE(r == groups[g]) << "group " << g << ": " << std::hex << r.m0 << " " << r.m1 << " " << r.top;
  }
  EXPECT_EQ(rd16(kGroups + 12), 0x5A5A);
  EXPECT_EQ(rd16(kGroups + 14), 0xA5A5);
}

}  // namespace

namespace {

// ---- 0x3B0820: the mode blocks ---------------------------------------------------------------------

TEST_F(Join, ModeBytesPickTheirRulesThroughTheTable) {
  // Locals sp+16 (prefer a set-up-free group), sp+20 (prefer a set-up one),
  // sp+24 (active limit), sp+28 (participant limit); cycles of a pass with
  // no slot active and no input.
  constexpr u64 kIdle = 431;
  // The four rule words in frame order, sp+16 to sp+28, and the cycles of the whole pass.
  struct Want {
    std::array<u32, 4> l;
    u64 cycles;
  };
  // Maps a block address to its expected result; value says whether 0x3B0340 answers non-zero.
  // Mode 4 with the value 0, for example, goes through kTable[4] = kD to the rules 1, 0, 2, 4 and
  // 431 + 18 = 449 cycles.
  const auto block = [&](u32 b, bool value) -> Want {
    switch (b) {
      // Blocks A and B give the same result for either value. They differ from each other in the
      // participant limit, 4 against 2, and by one cycle.
      case kA: return {{1, 0, 2, 4}, kIdle + 14};
      case kB: return {{1, 0, 2, 2}, kIdle + 13};
      // Blocks C and D end with the same rules for the same value, so their cycle counts are what
      // tells them apart: 15 against 16 for a non-zero value, 19 against 18 for zero.
      case kC: return value ? Want{{0, 0, 4, 4}, kIdle + 15} : Want{{1, 0, 2, 4}, kIdle + 19};
      case kD: return value ? Want{{0, 0, 4, 4}, kIdle + 16} : Want{{1, 0, 2, 4}, kIdle + 18};
      default: return value ? Want{{0, 1, 2, 2}, kIdle + 19} : Want{{0, 0, 1, 2}, kIdle + 17};
    }
  };
  // Runs the ten table indices, then 10 as the first one past the table, and lastly 0xFF, which m
  // = 11 stands for.
  for (u32 m = 0; m <= 11; ++m) {
    for (bool value : {false, true}) {
      const u8 mode = m == 11 ? 0xFF : static_cast<u8>(m);
      SCOPED_TRACE(testing::Message() << "mode " << u32{mode} << " value " << value);
      Fixture f;
      f.mode = mode;
      // 0x8001 is negative as a signed halfword, so a block that tested for a value above 0
      // instead of a non-zero one would take the wrong branch here.
      f.mode_value = value ? 0x8001 : 0;
      const harness::Outcome o = pass(f);
      const Want w = mode <= 9 ? block(kTable[mode], value) : Want{{0, 0, 2, 2}, kIdle};
      EXPECT_EQ(locals(), w.l);
      EXPECT_EQ(o.cycles, w.cycles);
      // sp+0 and sp+4 cleared through 0x40FA60 and left 0: no sound
      EXPECT_EQ(rd64(kFrame), 0u);
      EXPECT_EQ(calls_of(o), (std::vector<Call>{{kClear, kFrame}}));
      // Stops this test if the list is empty, since the lines below index its first element.
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].a[1], 0u);
      EXPECT_EQ(o.calls[0].a[2], 8u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      expect_tables(f.slots, f.groups);
    }
  }
}

// The flag is compared as a whole halfword with 1: 2 and 0x8001 both pass, although 0x8001 has its
// low bit set. The inputs and mode 1 would change the rules and activate a slot, so unchanged
// tables after busy = 1 mean that the pass left before either was used.
TEST_F(Join, ABusyFlagReturnsBeforeTheModeIsRead) {
  for (u16 busy : {u16{1}, u16{0x8001}, u16{2}}) {
    SCOPED_TRACE(busy);
    Fixture f;
    f.busy = busy;
    f.mode = 1;  // block A, were it read
    f.words = {0x804, 0x804, 0x804, 0x804};
    const harness::Outcome o = pass(f);
    if (busy == 1) {
      EXPECT_EQ(locals(), (std::array<u32, 4>{0, 0, 2, 2}));
      EXPECT_EQ(o.cycles, 16u + 8 + 4 + 12);
      expect_tables(f.slots, f.groups);
      EXPECT_EQ(calls_of(o), (std::vector<Call>{{kClear, kFrame}}));
    } else {
      // The rules of block A, which show that the mode was read this time.
      EXPECT_EQ(locals(), (std::array<u32, 4>{1, 0, 2, 4}));
      EXPECT_EQ(get_slot(0).active, 1);
    }
  }
}

// ---- 0x3B0820 with R+8 = 0: the placing alone --------------------------------------------------------

TEST_F(Join, ARecordWithoutWorkOnlyPlacesActiveSlots) {
  // Runs 0x3B06C8 alone first and keeps its result as the expectation for the pass. With R+8 = 0
  // the pass has to leave the same tables and make the same calls after its own clearing call, so
  // this test follows the placing if that changes.
  Fixture f;
  // Inputs that would activate and join every slot in a pass.
  f.words = {0x804, 0xA804, 0x2804, 0x8FC};
  f.mode = 1;
  f.slots = {Slot{kNone, 0, 1, 0}, Slot{kNone, 1, 0, 0}, Slot{kNone, 0xFFFF, 1, 0}, Slot{kNone, 1, 0, 3}};
  // Group 0 is not set up and group 1 is, so the placing shows both courses: one call of 0x3BA520
  // for group 0 and none for group 1.
  f.set_up = {0, 1};
  f.select = 0;
  const harness::Outcome alone = place(f);
  std::array<Slot, 4> slots{};
  // The result has to be copied out here, because the coming pass lays the fixture again over the
  // same tables.
  for (u32 k = 0; k < 4; ++k) slots[k] = get_slot(k);
  const std::array<Group, 2> groups = {get_group(0), get_group(1)};
  const std::array<u16, 2> set_up = {rd16(k7440), rd16(k7440 + 2)};
  harness::reset_run();
  const harness::Outcome o = pass(f);
  expect_tables(slots, groups);
  EXPECT_EQ(rd16(k7440), set_up[0]);
  EXPECT_EQ(rd16(k7440 + 2), set_up[1]);
  std::vector<Call> want = {{kClear, kFrame}};
  for (const Call& k : calls_of(alone)) want.push_back(k);
  EXPECT_EQ(calls_of(o), want);
  // The placing did something: slot 0 into group 0 (set up there), slot 2
  // (chosen -1, so group 1 first) into group 1.
  EXPECT_TRUE(slots[0] == (Slot{0, 0, 1, 0}));
  EXPECT_TRUE(slots[2] == (Slot{1, 1, 1, 0}));
  EXPECT_EQ(calls_of(alone), (std::vector<Call>{{kFirstMember, 0}, {kGroupSetUp, 0}, {kFirstMember, 1}}));
  // no local rules were set, and no sound
  EXPECT_EQ(locals(), (std::array<u32, 4>{0, 0, 2, 2}));
  // The pass adds 16 + 8 + 2 + 2 + 12 = 40 cycles of its own to those of the placing.
  EXPECT_EQ(o.cycles, 16u + 8 + 2 + alone.cycles + 2 + 12);
}

}  // namespace

namespace {

// ---- 0x3B06C8 ------------------------------------------------------------------------------------------

TEST_F(Join, ThePlacingTriesTheChosenGroupThenTheOther) {
  // Inactive slots that still hold a group. They raise the count of grouped slots but not the
  // active sum, and the placing ends at once when the two are equal. In the case with both groups
  // full the sum is 1 and the count 3, so it is the full groups that keep the slot out.
  const Slot off0{0, 0, 0, 0}, off1{1, 1, 0, 0};
  // Each row is the state before, then the tables, calls and set-up halfwords after. A first
  // member is written to both member fields with top 0, and a second replaces the second field and
  // makes top 1: slot 3 turns Group{9, 9, 0} into {9, 3, 1}. Just the first member leads to a call
  // of 0x3CB8E0.
  const struct {
    const char* what;
    Fixture f;
    std::array<Slot, 4> slots;
    std::array<Group, 2> groups;
    std::vector<Call> calls;
    std::array<u16, 2> set_up;
  } cases[] = {
      {"the chosen group is empty and not set up",
       {.slots = {off0, Slot{kNone, 1, 1, 7}, off1, Slot{kNone, 0, 0, 0}}, .set_up = {0, 0}},
       {off0, Slot{1, 1, 1, 7}, off1, Slot{kNone, 0, 0, 0}},
       {Group{kNone, kNone, kNone}, Group{1, 1, 0}},
       {{kFirstMember, 1}, {kGroupSetUp, 1}},
       {0, 1}},
      {"one member leaves room (top 0 is below 1)",
       {.slots = {Slot{0, 0, 1, 0}, Slot{kNone, 1, 0, 0}, Slot{kNone, 0, 1, 0}, Slot{kNone, 0, 0, 0}},
        .groups = {Group{0, 0, 0}, Group{kNone, kNone, kNone}}},
       {Slot{0, 0, 1, 0}, Slot{kNone, 1, 0, 0}, Slot{0, 0, 1, 0}, Slot{kNone, 0, 0, 0}},
       {Group{0, 2, 1}, Group{kNone, kNone, kNone}},
       {},
       {1, 1}},
      {"the chosen group is full: the other one",
       {.slots = {Slot{0, 0, 1, 0}, Slot{0, 0, 1, 0}, Slot{kNone, 0, 1, 0}, Slot{kNone, 0, 0, 0}},
        .groups = {Group{0, 1, 1}, Group{kNone, kNone, kNone}}},
       {Slot{0, 0, 1, 0}, Slot{0, 0, 1, 0}, Slot{1, 1, 1, 0}, Slot{kNone, 0, 0, 0}},
       {Group{0, 1, 1}, Group{2, 2, 0}},
       {{kFirstMember, 1}},
       {1, 1}},
      {"a chosen group of -1 tries group 1 first",
       {.slots = {off0, off0, off0, Slot{kNone, kNone, 0x8000, 0}}, .groups = {Group{kNone, kNone, kNone}, Group{9, 9, 0}}},
       {off0, off0, off0, Slot{1, 1, 0x8000, 0}},
       {Group{kNone, kNone, kNone}, Group{9, 3, 1}},
       {},
       {1, 1}},
      {"both groups full: nothing",
       {.slots = {off0, off0, off1, Slot{kNone, 1, 1, 0}}, .groups = {Group{0, 1, 1}, Group{2, 2, 0x7FFF}}},
       {off0, off0, off1, Slot{kNone, 1, 1, 0}},
       {Group{0, 1, 1}, Group{2, 2, 0x7FFF}},
       {},
       {1, 1}},
      {"an inactive or grouped slot is left alone",
       {.slots = {Slot{kNone, 0, 0, 0}, Slot{1, 1, 1, 0}, Slot{kNone, 1, 1, 0}, Slot{0x7FFF, 0, 1, 0}}},
       {Slot{kNone, 0, 0, 0}, Slot{1, 1, 1, 0}, Slot{1, 1, 1, 0}, Slot{0x7FFF, 0, 1, 0}},
       {Group{kNone, kNone, kNone}, Group{2, 2, 0}},
       {{kFirstMember, 1}},
       {1, 1}},
      {"a group of 0x8000 is none",
       {.slots = {off1, off1, off1, Slot{0x8000, 0, 1, 0}}},
       {off1, off1, off1, Slot{0, 0, 1, 0}},
       {Group{3, 3, 0}, Group{kNone, kNone, kNone}},
       {{kFirstMember, 0}},
       {1, 1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = place(k.f);
    expect_tables(k.slots, k.groups);
    EXPECT_EQ(calls_of(o), k.calls);
    EXPECT_EQ(rd16(k7440), k.set_up[0]);
    EXPECT_EQ(rd16(k7440 + 2), k.set_up[1]);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The registers a callee must preserve were filled with marks before the run, so a missing
    // save or restore shows as a lost mark.
    for (u32 r : {s0, s1, s2, s3, s4, s5, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
  }
}

// The group's gp-0x7440 element is read signed: the last slot placed leaves
// it in v1 at the return.
TEST_F(Join, ThePlacingReadsTheSetUpElementSigned) {
  const Slot off0{0, 0, 0, 0};
  // The chosen group of -1 sends slot 3 to group 1, whose element is 0x8000. The three grouped
  // slots before it are passed over, so no later load replaces the value in v1.
  Fixture f{.slots = {off0, off0, off0, Slot{kNone, kNone, 0x8000, 0}},
            .groups = {Group{kNone, kNone, kNone}, Group{9, 9, 0}},
            .set_up = {1, 0x8000}};
  const harness::Outcome o = place(f);
  expect_tables({off0, off0, off0, Slot{1, 1, 0x8000, 0}}, {Group{kNone, kNone, kNone}, Group{9, 3, 1}});
  EXPECT_TRUE(calls_of(o).empty()) << "a non-zero element: no set-up";
  EXPECT_EQ(rd16(k7440 + 2), 0x8000u);
  // The element sign-extended to the full register; an unsigned load would leave 0x8000.
  EXPECT_EQ(o.ctx.gpr[v1].lo, sx(0xFFFF8000u));
}

TEST_F(Join, EqualCountsEndThePlacingAfterItsFourCountingCalls) {
  // Sum of the active fields 2 (one of them -1 + 3) and two slots grouped.
  Fixture f;
  // The active sum is 3 + 0 - 1 + 0 = 2, and slots 1 and 3 hold groups, which also makes 2. Slots
  // 0 and 2 are active without a group and still stay unplaced, because the equal totals end the
  // routine before it looks at single slots.
  f.slots = {Slot{kNone, 0, 3, 0}, Slot{0, 0, 0, 0}, Slot{kNone, 1, 0xFFFF, 0}, Slot{1, 1, 0, 0}};
  const harness::Outcome o = place(f);
  expect_tables(f.slots, f.groups);
  EXPECT_TRUE(o.calls.empty());
  // prologue 9, two sums of 46 and two counts of 40 + 2 * 3, four call
  // returns of 2, the BEQ 2, the epilogue 9
  EXPECT_EQ(o.cycles, 9u + 2 * 46 + 2 * (40 + 6) + 3 * 2 + 2 + 9);
  // one more active slot and the placing runs
  f.slots[3].active = 1;
  // The sum is now 3 against 2 grouped slots, so the slots are looked at and slot 2 goes to its
  // chosen group 1.
  place(f);
  EXPECT_TRUE(get_slot(2) == (Slot{1, 1, 0xFFFF, 0}));
}

}  // namespace

namespace {

// ---- 0x3B0820: the joining rules -------------------------------------------------------------------------

constexpr Slot kFree0{kNone, 0, 0, 0}, kFree1{kNone, 1, 0, 0};
constexpr Group kEmpty{kNone, kNone, kNone};
constexpr Call kClearCall{kClear, kFrame};
// The number is the sound's first argument. In these tests a slot becoming active gives 65 and 66,
// even if it joins as well; a join without an activation gives 5; a changed group choice gives 3.
constexpr Call sound(u64 n) { return {kSound, n}; }

// One pass: the state before it and what must hold after it. Tables are given in full, so a case
// also says which slots and groups stay as they were.
struct Rule {
  const char* what;
  Fixture f;
  std::array<Slot, 4> slots;
  std::array<Group, 2> groups;
  std::vector<Call> calls;
  // These decide the closing sounds: with the first flag set the pass plays 65 and 66, with just
  // the second one 5, and with neither it plays none.
  std::array<u32, 2> flags;  // sp+0 (a slot became active), sp+4 (a slot joined)
  // Matches the fixture's default, so a case states it only when it starts from other values. The
  // two have to be kept alike.
  std::array<u16, 2> set_up = {1, 1};
};

void expect_rule(const Rule& k, const harness::Outcome& o) {
  expect_tables(k.slots, k.groups);
  EXPECT_EQ(calls_of(o), k.calls);
  // The call list holds first arguments alone, so the second argument of each sound is checked
  // here.
  for (const harness::StubCall& c : o.calls)
    if (c.target == kSound) {
      EXPECT_EQ(c.a[1], 0u);
    }
  // Both flags are read from the popped frame. 0x40FA60 cleared them at the start of the pass, so
  // a 1 was stored during it.
  EXPECT_EQ(rd32(kFrame), k.flags[0]);
  EXPECT_EQ(rd32(kFrame + 4), k.flags[1]);
  EXPECT_EQ(rd16(k7440), k.set_up[0]);
  EXPECT_EQ(rd16(k7440 + 2), k.set_up[1]);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
}

// An activation needs the active sum below sp+24 and the participants below sp+28, both read as
// signed. Cases without a mode have the limits 2 and 2, mode 1 gives 2 and 4, and mode 3 with a
// non-zero value gives 4 and 4, which is why the cases with three or four active slots use mode 3.
TEST_F(Join, PressesActivateSlotsWithinTheLimits) {
  // In the last two rows a fourth slot becomes active. A grouped slot with a count above 0 then
  // loses the doubled second member of its group: Group{0, 0, 0} becomes {0, -1, 0} for a count of
  // 1. A count of 0x8000 is negative and changes nothing, and a slot without a group has none to
  // change.
  const Rule cases[] = {
      {"a press activates a free slot, its bit 0x800 then spent",
       {.words = {0, 0x800, 0, 0}},
       {kFree0, Slot{kNone, 1, 1, 0}, kFree0, kFree1},
       {kEmpty, kEmpty},
       {kClearCall, sound(65), sound(66)},
       {1, 0}},
      {"an activation with a button joins the chosen group",
       {.words = {0, 0, 0x804, 0}},
       {kFree0, kFree1, Slot{0, 0, 1, 0}, kFree1},
       {Group{2, 2, 0}, kEmpty},
       {kClearCall, {kFirstMember, 0}, sound(65), sound(66)},
       {1, 1}},
      {"a negative active sum (an active field of 0x8000) is below the limit",
       {.slots = {Slot{kNone, 0, 0x8000, 0}, kFree1, kFree0, kFree1}, .words = {0, 0x800, 0, 0}},
       {Slot{kNone, 0, 0x8000, 0}, Slot{kNone, 1, 1, 0}, kFree0, kFree1},
       {kEmpty, kEmpty},
       {kClearCall, sound(65), sound(66)},
       {1, 0}},
      {"without bit 0x800 nothing activates",
       {.words = {0x7FF, 0xFFFFF7FF, 0, 0}},
       {kFree0, kFree1, kFree0, kFree1},
       {kEmpty, kEmpty},
       {kClearCall},
       {0, 0}},
      {"a count of 2 fills the limit of two participants",
       {.slots = {Slot{0, 0, 1, 2}, kFree1, kFree0, kFree1}, .groups = {Group{0, 0, 0}, kEmpty}, .words = {0, 0x800, 0, 0}},
       {Slot{0, 0, 1, 2}, kFree1, kFree0, kFree1},
       {Group{0, 0, 0}, kEmpty},
       {kClearCall},
       {0, 0}},
      {"a count of 1 leaves room",
       {.slots = {Slot{0, 0, 1, 1}, kFree1, kFree0, kFree1}, .groups = {Group{0, 0, 0}, kEmpty}, .words = {0, 0x800, 0, 0}},
       {Slot{0, 0, 1, 1}, Slot{kNone, 1, 1, 0}, kFree0, kFree1},
       {Group{0, 0, 0}, kEmpty},
       {kClearCall, sound(65), sound(66)},
       {1, 0}},
      {"a count of -1 takes a participant away; the new slot joins next to a full group",
       {.slots = {Slot{0, 0, 1, 0xFFFF}, Slot{0, 0, 1, 0}, kFree0, Slot{kNone, 0, 0, 0}},
        .groups = {Group{0, 1, 1}, kEmpty},
        .words = {0, 0, 0, 0x800},
        .mode = 3,
        .mode_value = 1},
       {Slot{0, 0, 1, 0xFFFF}, Slot{0, 0, 1, 0}, kFree0, Slot{1, 1, 1, 0}},
       {Group{0, 1, 1}, Group{3, 3, 0}},
       {kClearCall, {kFirstMember, 1}, sound(65), sound(66)},
       {1, 1}},
      {"two active with a participant limit of 4 still meet the active limit 2",
       {.slots = {Slot{0, 0, 1, 0}, kFree1, kFree0, Slot{1, 1, 1, 0}},
        .groups = {Group{0, 0, 0}, Group{3, 3, 0}},
        .words = {0, 0x800, 0, 0},
        .mode = 1},
       {Slot{0, 0, 1, 0}, kFree1, kFree0, Slot{1, 1, 1, 0}},
       {Group{0, 0, 0}, Group{3, 3, 0}},
       {kClearCall},
       {0, 0}},
      {"both limits 4 let a third slot in",
       {.slots = {Slot{0, 0, 1, 0}, kFree1, kFree0, Slot{1, 1, 1, 0}},
        .groups = {Group{0, 0, 0}, Group{3, 3, 0}},
        .words = {0, 0x800, 0, 0},
        .mode = 3,
        .mode_value = 0x8000},
       {Slot{0, 0, 1, 0}, Slot{kNone, 1, 1, 0}, kFree0, Slot{1, 1, 1, 0}},
       {Group{0, 0, 0}, Group{3, 3, 0}},
       {kClearCall, sound(65), sound(66)},
       {1, 0}},
      {"the fourth activation drops the doubled member of each counted slot's group",
       {.slots = {Slot{0, 0, 1, 1}, Slot{1, 1, 1, 0x8000}, Slot{kNone, 0, 1, 0xFFFF}, kFree1},
        .groups = {Group{0, 0, 0}, Group{1, 1, 0}},
        .words = {0, 0, 0, 0x800},
        .mode = 3,
        .mode_value = 1},
       {Slot{0, 0, 1, 1}, Slot{1, 1, 1, 0x8000}, Slot{kNone, 0, 1, 0xFFFF}, Slot{kNone, 1, 1, 0}},
       {Group{0, kNone, 0}, Group{1, 1, 0}},
       {kClearCall, sound(65), sound(66)},
       {1, 0}},
      {"the fourth activation with two counted slots",
       {.slots = {Slot{0, 0, 1, 1}, Slot{1, 1, 1, 2}, Slot{kNone, 0, 1, 0xFFFF}, kFree1},
        .groups = {Group{0, 0, 0}, Group{1, 1, 0}},
        .words = {0, 0, 0, 0x800},
        .mode = 3,
        .mode_value = 1},
       {Slot{0, 0, 1, 1}, Slot{1, 1, 1, 2}, Slot{kNone, 0, 1, 0xFFFF}, Slot{kNone, 1, 1, 0}},
       {Group{0, kNone, 0}, Group{1, kNone, 0}},
       {kClearCall, sound(65), sound(66)},
       {1, 0}},
  };
  for (const Rule& k : cases) {
    SCOPED_TRACE(k.what);
    expect_rule(k, pass(k.f));
  }
}

// The last slot's join reads its group's set-up element signed and leaves it
// in v1 when the pass ends.
TEST_F(Join, TheLastSlotsJoinReadsTheSetUpElementSigned) {
  // Slot 3 is used because no later slot can overwrite v1. Its word 0x804 does both steps in one
  // pass: 0x800 makes the slot active, and the remaining bit 0x004 joins it to its chosen group 1.
  const Rule k = {"slot 3 joins group 1, its element 0x8000",
                  {.set_up = {1, 0x8000}, .words = {0, 0, 0, 0x804}},
                  {kFree0, kFree1, kFree0, Slot{1, 1, 1, 0}},
                  {kEmpty, Group{3, 3, 0}},
                  {kClearCall, {kFirstMember, 1}, sound(65), sound(66)},
                  {1, 1},
                  {1, 0x8000}};
  const harness::Outcome o = pass(k.f);
  expect_rule(k, o);
  EXPECT_EQ(o.ctx.gpr[v1].lo, sx(0xFFFF8000u));
}

TEST_F(Join, JoiningAGroupNotSetUpEndsThePass) {
  // In each row slots 1 and 2 are active and press 0x004, so slot 2 shows whether the pass went on
  // after slot 1 joined. It stays without a group where the join had to set the group up. Two
  // joins in one pass still give a single sound 5. The value 0x0101 does not keep slot 1 out of
  // group 1 in the first row, because that group is not set up.
  const Rule cases[] = {
      {"the first join sets up group 1 and the pass ends",
       {.slots = {kFree0, Slot{kNone, 1, 1, 0}, Slot{kNone, 0, 1, 0}, kFree1},
        .set_up = {0, 0},
        .e6e48 = {0x0101, 0x0101},
        .words = {0, 0x004, 0x004, 0}},
       {kFree0, Slot{1, 1, 1, 0}, Slot{kNone, 0, 1, 0}, kFree1},
       {kEmpty, Group{1, 1, 0}},
       {kClearCall, {kFirstMember, 1}, {kGroupSetUp, 1}, sound(5)},
       {0, 1},
       {0, 1}},
      {"a set-up group lets the pass go on to the next slot",
       {.slots = {kFree0, Slot{kNone, 1, 1, 0}, Slot{kNone, 1, 1, 0}, kFree1},
        .set_up = {0, 7},
        .e6e48 = {0x0101, 0},
        .words = {0, 0x004, 0x004, 0}},
       {kFree0, Slot{1, 1, 1, 0}, Slot{1, 1, 1, 0}, kFree1},
       {kEmpty, Group{1, 2, 1}},
       {kClearCall, {kFirstMember, 1}, sound(5)},
       {0, 1},
       {0, 7}},
      {"gp-0x6E48 above 1 on a set-up group sends the slot to the other one, which ends the pass",
       {.slots = {kFree0, Slot{kNone, 1, 1, 0}, Slot{kNone, 1, 1, 0}, kFree1},
        .set_up = {0, 7},
        .e6e48 = {0x0101, 0x0101},
        .words = {0, 0x004, 0x004, 0}},
       {kFree0, Slot{0, 0, 1, 0}, Slot{kNone, 1, 1, 0}, kFree1},
       {Group{1, 1, 0}, kEmpty},
       {kClearCall, {kFirstMember, 0}, {kGroupSetUp, 0}, sound(5)},
       {0, 1},
       {1, 7}},
  };
  // 0x3B0380 clears the gp-0x6E48 element of the group it sets up
  const std::array<u16, 2> e6e48[] = {{0x0101, 0}, {0x0101, 0}, {0, 0x0101}};
  // Goes by index because the expected gp-0x6E48 values stand in a separate array and must keep
  // the order of the cases. The second case sets up no group, so its values come back as they were
  // laid.
  for (u32 i = 0; i < std::size(cases); ++i) {
    const Rule& k = cases[i];
    SCOPED_TRACE(k.what);
    const harness::Outcome o = pass(k.f);
    expect_rule(k, o);
    EXPECT_EQ(rd16(k6E48), e6e48[i][0]);
    EXPECT_EQ(rd16(k6E48 + 2), e6e48[i][1]);
  }
}

// Bit 0x2000 chooses group 1 and 0x8000 group 0, and the sound depends on the choice really
// changing. 0xFFFF9FFF has 0x8000 without 0x2000, so 1 becomes 0 with a sound. 0xFFFF5FFF has
// neither, so the choice stays 1 in silence. Both of these words also carry join bits.
TEST_F(Join, DirectionBitsPickTheGroupWithASoundOnAChange) {
  const struct {
    u16 chosen;
    u32 word;
    u16 after;
    bool sound, join;
  } cases[] = {
      {0, 0x2000, 1, true, false},  {1, 0x8000, 0, true, false},  {1, 0xA000, 1, false, false},
      {0, 0x8000, 0, false, false}, {0x8000, 0x8000, 0, true, false}, {0, 0x2010, 1, true, true},
      {1, 0xFFFF9FFF, 0, true, true}, {1, 0xFFFF5FFF, 1, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.chosen << " " << k.word);
    // Builds the expectation from the row. The new choice is stored whether or not the slot joins,
    // and a join uses that new choice: 0x2010 with choice 0 puts slot 0 into group 1 as its first
    // member.
    Rule r{"", {.slots = {Slot{kNone, k.chosen, 1, 0}, kFree1, kFree0, kFree1}, .words = {k.word, 0, 0, 0}},
           {Slot{k.join ? k.after : kNone, k.after, 1, 0}, kFree1, kFree0, kFree1},
           {k.join && k.after == 0 ? Group{0, 0, 0} : kEmpty, k.join && k.after == 1 ? Group{0, 0, 0} : kEmpty},
           {kClearCall},
           {0, k.join ? 1u : 0u}};
    // The order of these three lines is the order of the calls: the choice is settled and sounded
    // first, then the join runs, and the join's sound comes when the slots are done.
    if (k.sound) r.calls.push_back(sound(3));
    if (k.join) r.calls.push_back({kFirstMember, k.after});
    if (k.join) r.calls.push_back(sound(5));
    expect_rule(r, pass(r.f));
  }
}

TEST_F(Join, AnActiveSlotKeepsItsPressForTheJoin) {
  // Bit 0x800 is used up by an activation, but this slot is active already, so the bit is left to
  // count as a join button. The sound is 5, not 65 and 66, for the same reason.
  const Rule k{"bit 0x800 on a slot already active joins it",
               {.slots = {Slot{kNone, 0, 1, 0}, kFree1, kFree0, kFree1}, .words = {0x800, 0, 0, 0}},
               {Slot{0, 0, 1, 0}, kFree1, kFree0, kFree1},
               {Group{0, 0, 0}, kEmpty},
               {kClearCall, {kFirstMember, 0}, sound(5)},
               {0, 1}};
  expect_rule(k, pass(k.f));
  // an active field of 2 is active but takes no group
  const Rule two{"an active field of 2",
                 {.slots = {Slot{kNone, 0, 2, 0}, kFree1, kFree0, kFree1}, .words = {0x8FC, 0, 0, 0}},
                 {Slot{kNone, 0, 2, 0}, kFree1, kFree0, kFree1},
                 {kEmpty, kEmpty},
                 {kClearCall},
                 {0, 0}};
  expect_rule(two, pass(two.f));
}

}  // namespace

namespace {

TEST_F(Join, ThePreferenceRulesChooseTheGroupAndJoinWithoutAButton) {
  // Active, without a group, choice 0. Where its input word is 0 as well, a join must come from
  // one of the preference rules.
  const Slot lone{kNone, 0, 1, 0};
  // Rules 1 and 2 are the words sp+16 and sp+20, so a case picks them by mode: 1 and 6 reach
  // blocks A and B, 2 and 9 block E. Rule 3 needs no mode, but one group must be full and a single
  // slot left. In the last row slot 2 is moved to choice 1 and joins by its button, which leaves
  // slot 3 as the single slot, and it follows without input.
  const Rule cases[] = {
      {"rule 1 (mode block 0x3B08C8): the first group not set up",
       {.slots = {lone, kFree1, kFree0, kFree1}, .set_up = {3, 0}, .mode = 1},
       {Slot{1, 1, 1, 0}, kFree1, kFree0, kFree1},
       {kEmpty, Group{0, 0, 0}},
       {kClearCall, {kFirstMember, 1}, {kGroupSetUp, 1}, sound(5)},
       {0, 1},
       {3, 1}},
      {"rule 1 takes group 0 first",
       {.slots = {Slot{kNone, 1, 1, 0}, kFree1, kFree0, kFree1}, .set_up = {0, 0}, .mode = 6},
       {Slot{0, 0, 1, 0}, kFree1, kFree0, kFree1},
       {Group{0, 0, 0}, kEmpty},
       {kClearCall, {kFirstMember, 0}, {kGroupSetUp, 0}, sound(5)},
       {0, 1},
       {1, 0}},
      {"rule 1 with both groups set up chooses nothing",
       {.slots = {lone, kFree1, kFree0, kFree1}, .set_up = {3, 0x8000}, .mode = 1},
       {lone, kFree1, kFree0, kFree1},
       {kEmpty, kEmpty},
       {kClearCall},
       {0, 0},
       {3, 0x8000}},
      {"rule 2 (block 0x3B0954, value not 0): the first group set up",
       {.slots = {kFree0, kFree1, kFree0, Slot{kNone, 0, 1, 0}}, .set_up = {0, 5}, .mode = 2, .mode_value = 0xFFFF},
       {kFree0, kFree1, kFree0, Slot{1, 1, 1, 0}},
       {kEmpty, Group{3, 3, 0}},
       {kClearCall, {kFirstMember, 1}, sound(5)},
       {0, 1},
       {0, 5}},
      {"rule 2 without a set-up group leaves it to the others",
       {.slots = {kFree0, kFree1, kFree0, Slot{kNone, 0, 1, 0}}, .set_up = {0, 0}, .mode = 9, .mode_value = 1},
       {kFree0, kFree1, kFree0, Slot{kNone, 0, 1, 0}},
       {kEmpty, kEmpty},
       {kClearCall},
       {0, 0},
       {0, 0}},
      {"block 0x3B0954 with the value 0 has no rule 2",
       {.slots = {kFree0, kFree1, kFree0, Slot{kNone, 0, 1, 0}}, .set_up = {0, 5}, .mode = 2},
       {kFree0, kFree1, kFree0, Slot{kNone, 0, 1, 0}},
       {kEmpty, kEmpty},
       {kClearCall},
       {0, 0},
       {0, 5}},
      {"rule 3: next to a group of two, one slot left",
       {.slots = {Slot{0, 0, 1, 0}, Slot{0, 0, 1, 0}, lone, kFree1}, .groups = {Group{0, 1, 1}, kEmpty}},
       {Slot{0, 0, 1, 0}, Slot{0, 0, 1, 0}, Slot{1, 1, 1, 0}, kFree1},
       {Group{0, 1, 1}, Group{2, 2, 0}},
       {kClearCall, {kFirstMember, 1}, sound(5)},
       {0, 1}},
      {"rule 3 by gp-0x6E48 = 2 on a set-up group",
       {.slots = {kFree0, kFree1, lone, kFree1}, .e6e48 = {2, 0}},
       {kFree0, kFree1, Slot{1, 1, 1, 0}, kFree1},
       {kEmpty, Group{2, 2, 0}},
       {kClearCall, {kFirstMember, 1}, sound(5)},
       {0, 1}},
      {"gp-0x6E48 = 1 is not above 1",
       {.slots = {kFree0, kFree1, lone, kFree1}, .e6e48 = {1, 0}},
       {kFree0, kFree1, lone, kFree1},
       {kEmpty, kEmpty},
       {kClearCall},
       {0, 0}},
      {"gp-0x6E48 = 0x8002 is negative",
       {.slots = {kFree0, kFree1, lone, kFree1}, .e6e48 = {0x8002, 0x8002}},
       {kFree0, kFree1, lone, kFree1},
       {kEmpty, kEmpty},
       {kClearCall},
       {0, 0}},
      {"gp-0x6E48 = 2 on a group not set up",
       {.slots = {kFree0, kFree1, lone, kFree1}, .set_up = {0, 0}, .e6e48 = {2, 2}},
       {kFree0, kFree1, lone, kFree1},
       {kEmpty, kEmpty},
       {kClearCall},
       {0, 0},
       {0, 0}},
      {"two slots left: the fallback notes the other group and the direction bits are not read",
       {.slots = {Slot{0, 0, 1, 0}, Slot{0, 0, 1, 0}, lone, lone},
        .groups = {Group{0, 1, 1}, kEmpty},
        .words = {0, 0, 0x8000, 0x2000}},
       {Slot{0, 0, 1, 0}, Slot{0, 0, 1, 0}, Slot{kNone, 1, 1, 0}, Slot{kNone, 1, 1, 0}},
       {Group{0, 1, 1}, kEmpty},
       {kClearCall},
       {0, 0}},
      {"the fallback then rule 3 for the last slot",
       {.slots = {Slot{0, 0, 1, 0}, Slot{0, 0, 1, 0}, lone, lone},
        .groups = {Group{0, 1, 1}, kEmpty},
        .words = {0, 0, 0x8004, 0}},
       {Slot{0, 0, 1, 0}, Slot{0, 0, 1, 0}, Slot{1, 1, 1, 0}, Slot{1, 1, 1, 0}},
       {Group{0, 1, 1}, Group{2, 3, 1}},
       {kClearCall, {kFirstMember, 1}, sound(5)},
       {0, 1}},
  };
  for (const Rule& k : cases) {
    SCOPED_TRACE(k.what);
    expect_rule(k, pass(k.f));
  }
}

}  // namespace

namespace {

// ---- the entries ------------------------------------------------------------------------------------------

TEST_F(Join, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B06C8, 0x3B07F8}, {0x3B0820, 0x3B0D50}});
  // The list holds one element more than the entries it stands for, hence the - 1 here and in the
  // test of the misses.
  EXPECT_EQ(entries.size() - 1, 15u + 46u);
  // Each entry is started directly, without the code before it, so the state has to suit an
  // arrival in the middle of either routine. The skipped prologue has not lowered sp, so the frame
  // which the epilogue reads lies at kSp and upwards, not at kFrame.
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         Fixture f;
                                         // A mix of slots: a grouped one with a count, an active
                                         // one without a group, an idle one and a plain grouped
                                         // one. Together with the inputs it gives the different
                                         // branches something to work on.
                                         f.slots = {Slot{0, 0, 1, 1}, Slot{kNone, 1, 1, 0}, Slot{kNone, 0, 0, 0},
                                                    Slot{1, 1, 1, 0}};
                                         f.groups = {Group{0, 0, 0}, Group{3, 3, 0}};
                                         f.words = {0x804, 0x2804, 0x8804, 0x004};
                                         f.mode = 1;
                                         lay(f);
                                         // the frame either routine made: saved ra and s-registers, locals
                                         for (u32 off = 0; off < 0xC0; off += 8) wr64(kSp + off, 0x1000);
                                         // The two routines use s0 and s4 differently: the pass
                                         // keeps the record and an input word there, while the
                                         // placing gets small numbers. The address being swept
                                         // decides which set applies.
                                         const bool pass = harness::sweep_address() >= 0x3B0820;
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, 1}, {a1, 1}, {a2, 1}, {v0, 0}, {v1, 0}, {s0, pass ? kR : 1},
                                             {s1, 0}, {s2, 3}, {s3, 0}, {s4, pass ? 0x2804 : 1},
                                             {s5, k7440}, {s6, kWords}, {s7, 0x8D7E6E}, {fp, 1}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                       }),
                   .writes = kWrites,
                   .frame = 0xC0};
  // Failures come back as text, one for each entry that went wrong, and are reported separately so
  // that one bad entry does not hide the others.
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(Join, EntriesOutsideTheWrittenRoutinesStillMiss) {
  // Every entry of the unit that is not on the written list has to miss, so this expectation
  // follows the list in the unit's header as routines are added.
  EXPECT_EQ(expect_misses_outside<L>(written()), L::count - (written().size() - 1));
}

}  // namespace

namespace {

TEST_F(Join, AnActivationPassChargesItsOwnBlocks) {
  // Slot 1 activates and finds no group: the count loop, the slot loop with
  // the activation and every rule tried, then both sounds.
  Fixture f;
  // The bare press 0x800 is spent on the activation, so slot 1 goes on through the rules without a
  // button and stays ungrouped. That makes it the one slot on the long path.
  f.words = {0, 0x800, 0, 0};
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [f](EeContext& c) {
                                               lay(f);
                                               c.gpr[a0].lo = kR;
                                             }),
                         .writes = kWrites};
  // Counts the cycles spent between 0x3B0820 and 0x3B0D50 apart from those of the routines called,
  // so a changed callee does not disturb the sum below, which comes to 289.
  const harness::OwnCycles split = harness::own_cycles(0x3B0820, 0x3B0820, 0x3B0D50, s);
  EXPECT_EQ(calls_of(split.o), (std::vector<Call>{kClearCall, sound(65), sound(66)}));
  // prologue 16, the record and busy tests 8 + 4 + 4, the meeting 3; the
  // count loop 4 x 8 and 2; slot loop 25 for each idle slot and 122 for
  // slot 1; the sounds and the epilogue 23
  EXPECT_EQ(split.own, 16u + 8 + 4 + 4 + 3 + 32 + 2 + 3 * 25 + 122 + 23);
}

}  // namespace

namespace {

// The return address in each message shows the way taken. 0x3B0CA8 and 0x3B0788 lie in the pass
// and the placing themselves, so 0x3CB8E0 was entered with their return address still in ra.
// 0x3B03D4 lies in neither, but just after 0x3B0380, which does the set-up.
TEST_F(Join, CallsIntoUnwrittenUnitsHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    Fixture f;
    const char* reason;
  } cases[] = {
      {"a pass's first member of a group goes on at 0x3CB8E0", 0x3B0820,
       {.slots = {kFree0, Slot{kNone, 1, 1, 0}, kFree0, kFree1}, .words = {0, 0x004, 0, 0}},
       "missing code at 0x003CB8E0 (ra 0x003B0CA8)"},
      {"a pass's join into a group not set up calls 0x3BA520", 0x3B0820,
       {.slots = {kFree0, Slot{kNone, 1, 1, 0}, kFree0, Slot{1, 1, 1, 0}},
        .groups = {kEmpty, Group{3, 3, 0}},
        .set_up = {1, 0},
        .words = {0, 0x004, 0, 0}},
       "missing code at 0x003BA520 (ra 0x003B03D4)"},
      {"the placing's first member", 0x3B06C8,
       {.slots = {kFree0, Slot{kNone, 1, 1, 0}, kFree0, kFree1}},
       "missing code at 0x003CB8E0 (ra 0x003B0788)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Has to be set here, after SetUp has cleared it, and before the run, since the stub units
    // look at it at the moment they are entered.
    g_unwritten = true;
    const Fixture f = k.f;
    // The first memory span is the four slots of 8 bytes, 0x20 in all. The second starts at
    // gp-0x7470 and its 0x60 bytes also take in gp-0x7440, gp-0x743C and gp-0x7428.
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [f](EeContext& c) {
                                                 lay(f);
                                                 c.gpr[a0].lo = kR;
                                               }),
                           .memory = {{ram(kSlots), 0x20}, {ram(gp_at(-0x7470)), 0x60}},
                           .writes = kWrites};
    const harness::Outcome o = halting_run::run(k.start, s, k.reason);
    // The slot's group is stored before either callee is entered, so it is already in the table
    // when the run halts.
    EXPECT_EQ(get_slot(1).group, 1);
  }
}

}  // namespace
