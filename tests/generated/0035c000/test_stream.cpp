// The delta stream and the time mark of unit 0x35C000 (with the harness
// probes). The stream table at 0x415830 and the streams are fixtures; the
// mark's, increment's, seed's and notice's routines are recording stubs, the
// timer is the real EE timer 0.
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw.h"
#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::gp_addr;
using u13_dialog::kSp;
using L = kit::UnitInfo<0x35C000>;

// kStartNotify and kStart set up a stream in the same way; the first goes on to call kNotice.
constexpr u32 kStop = 0x35C2B0, kStartNotify = 0x35C2C8, kStart = 0x35C2F8, kStep = 0x35C320;
constexpr u32 kAdvance = 0x35C370, kFromTimer = 0x35C3C8;
constexpr u32 kNotice = 0x3BB1F8, kMarkGet = 0x3B4D30, kMarkSet = 0x3B4D40, kIncrement = 0x398908,
              kSeed = 0x40FBC0;
// kTable holds one 32-bit stream address per index, kValue is the running sum that the deltas
// change, and kParked is what the pointer holds while no stream runs.
constexpr u32 kTable = 0x415830, kValue = 0x415808, kParked = 0x4FBB38;
const u32 kActive = gp_addr(-0x65C0), kPointer = gp_addr(-0x65C4), kEnable = gp_addr(-0x7414),
          kJitter = gp_addr(-0x73FC);
constexpr u32 kStream = 0x5F7000;

// The active flag is a halfword, the pointer and the value are words; a routine that widened the
// flag's store would leave its span.
Spans stream_writes() { return {{kActive, 2}, {kPointer, 4}, {kValue, 4}}; }

class Stream : public UnitTest<0x35C000, 0x398000, 0x3B4000, 0x3B8000, 0x40C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // Nothing is reset between calls, so a start followed by several steps works on the same flag,
  // pointer and value.
  static harness::Outcome call(u32 routine, u64 a0_value = 0) {
    return u13_dialog::run_on(
        routine, {{kActive, 2}, {kPointer, 4}, {kValue, 4}}, [a0_value](EeContext& c) { c.gpr[a0].lo = a0_value; },
        stream_writes());
  }
};

TEST_F(Stream, StepsAddEachDeltaUntilTheEndMarker) {
  // Signed halfwords: +5, then 0xFFFD for -3, then the end marker 0x8000. The 7 after the marker
  // must never reach the value.
  const u16 deltas[] = {5, 0xFFFD, 0x8000, 7};
  for (u32 i = 0; i < 4; ++i) wr16(kStream + 2 * i, deltas[i]);
  wr32(kTable + 4 * 3, kStream);
  wr32(kValue, 100);
  harness::Outcome o = call(kStart, 3);
  EXPECT_EQ(o.cycles, 10u);
  // Starting returns the stream's address and adds nothing yet; the first delta waits for the
  // first step.
  EXPECT_EQ(o.ctx.gpr[v0].lo, kStream);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 1u);
  EXPECT_EQ(rd16(kActive), 1u);
  EXPECT_EQ(rd32(kPointer), kStream);
  struct Step {
    u64 v0;
    u32 value, pointer, active;
  };
  const Step steps[] = {
      {105, 105, kStream + 2, 1},
      {102, 102, kStream + 4, 1},
      {102, 102, kParked, 0},        // the end marker adds nothing and stops the stream
      {kParked, 102, kParked, 0},    // inactive: the pointer comes back, nothing is added
  };
  // Each step goes on from the state the one before it left, so the rows cannot be reordered: 100
  // + 5 is 105, 105 - 3 is 102, and then the sum stays put.
  for (const Step& s : steps) {
    o = call(kStep);
    EXPECT_EQ(o.ctx.gpr[v0].lo, s.v0);
    EXPECT_EQ(rd32(kValue), s.value);
    EXPECT_EQ(rd32(kPointer), s.pointer);
    EXPECT_EQ(rd16(kActive), s.active);
  }
  // `o` is now the outcome of the last, inactive step.
  EXPECT_EQ(o.stores.size(), 0u);
}

TEST_F(Stream, AStepWrapsTheValueIn32Bits) {
  wr16(kStream, 0x7FFF);
  // The flag and pointer are set directly, so the step is tested without a start. The sum
  // 0x7FFFFFF0 + 0x7FFF passes the largest signed word, and v0 must hold it sign-extended.
  wr16(kActive, 1);
  wr32(kPointer, kStream);
  wr32(kValue, 0x7FFFFFF0u);
  const harness::Outcome o = call(kStep);
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80007FEFu));
  EXPECT_EQ(rd32(kValue), 0x80007FEFu);
}

TEST_F(Stream, TheIndexIsTheSignedLowHalfword) {
  wr32(kTable + 4 * 5, 0x11110000u);
  // The word just before the table, which index -1 reaches.
  wr32(kTable - 4, 0x22220000u);  // 0x41582C
  struct Case {
    u64 a0;
    u32 start;
  };
  // Upper bits must not count: 0x10005 and 0xFFFF0005 both select entry 5, while 0xFFFF is read as
  // -1.
  for (const Case& k : {Case{0x10005, 0x11110000u}, Case{0xFFFF, 0x22220000u}, Case{sx(0xFFFF0005u), 0x11110000u}}) {
    SCOPED_TRACE(k.a0);
    // Back to 0 so that the 1 seen below was stored by this call; the same is done again before
    // the notifying form.
    wr16(kActive, 0);
    harness::Outcome o = call(kStart, k.a0);
    EXPECT_EQ(o.cycles, 10u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.start));
    EXPECT_EQ(rd32(kPointer), k.start);
    EXPECT_EQ(rd16(kActive), 1u);
    // The notifying form ends in 0x3BB1F8 with the index and 1.
    wr16(kActive, 0);
    wr32(kPointer, 0);
    o = call(kStartNotify, k.a0);
    EXPECT_EQ(rd32(kPointer), k.start);
    EXPECT_EQ(rd16(kActive), 1u);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kNotice);
    // The notice receives the index after it was cut down and sign-extended: 0xFFFF arrives as a
    // 64-bit -1, and 0x10005 as 5.
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(static_cast<i16>(k.a0 & 0xFFFF))));
    EXPECT_EQ(o.calls[0].a[1], 1u);
    EXPECT_EQ(o.cycles, 11u);
  }
}

TEST_F(Stream, StopParksThePointer) {
  // Begins with a running stream, so that both the cleared flag and the parked pointer are visible
  // changes.
  wr16(kActive, 1);
  wr32(kPointer, kStream);
  const harness::Outcome o = call(kStop);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kParked);
  EXPECT_EQ(rd16(kActive), 0u);
  EXPECT_EQ(rd32(kPointer), kParked);
  EXPECT_EQ(o.cycles, 5u);
}

// ---- the time mark ----------------------------------------------------------------------------

TEST_F(Stream, TheMarkFromTimerZeroSeedsTheGeneratorAndTheJitter) {
  // An ordinary count, the largest a 16-bit counter can hold, and zero, which has to be passed on
  // like any other.
  for (const u32 count : {0x1234u, 0xFFFFu, 0u}) {
    SCOPED_TRACE(count);
    SetUp();
    ps2::hw::timer_write(0, ps2::hw::kTimerMode, 0);  // stopped: every mode reads the same count
    ps2::hw::timer_write(0, ps2::hw::kTimerCount, count);
    const harness::Outcome o = u13_dialog::run_on(kFromTimer, {}, {}, {{kJitter, 4}});
    // The mark is set before the generator is seeded, and both get the same count, which also ends
    // up in the jitter word.
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kMarkSet, kSeed}));
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].a[0], count);
    EXPECT_EQ(o.calls[1].a[0], count);
    EXPECT_EQ(rd32(kJitter), count);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Stream, TheMarkAdvancesOnlyWhileEnabled) {
  // While disabled the routine returns 0 without even reading the mark.
  wr32(kEnable, 0);
  harness::Outcome o = u13_dialog::run_on(kAdvance, {}, {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 8u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);

  wr32(kEnable, 1);
  // The scripted mark does not follow what kMarkSet is given, so the second read returns
  // 0x7FFFFFFF again. That makes the value read back differ from the sum and shows which of the
  // two reaches the seed.
  harness::script(kMarkGet, {.v0 = 0x7FFFFFFFu, .f0 = 0, .writes = {}});
  harness::script(kIncrement, {.v0 = 3, .f0 = 0, .writes = {}});
  o = u13_dialog::run_on(kAdvance, {}, {});
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kMarkGet, kIncrement, kMarkSet, kMarkGet, kSeed}));
  ASSERT_EQ(o.calls.size(), 5u);
  // 0x7FFFFFFF + 3 wraps to 0x80000002 and is passed on sign-extended.
  EXPECT_EQ(o.calls[2].a[0], sx(0x80000002u));  // a 32-bit sum
  EXPECT_EQ(o.calls[4].a[0], 0x7FFFFFFFu);      // the mark as read back
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Stream, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kStop, 0x35C400}});
  // 12 entries; a changed range or entry list fails here before the sweep runs.
  ASSERT_EQ(mine.size() - 1, 4u + 5u + 3u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         // The flag, pointer and enable words are reached through gp, so entries
                         // in the middle of a routine need it set as well.
                         c.gpr[gp].lo = u13_tables::kGp;
                         // An entry past a prologue still runs the epilogue, which takes its
                         // return address from this slot.
                         wr64(kSp + 0x10, 0x1000);
                         // A step entered halfway reads through the pointer, so it has to name
                         // real memory.
                         wr32(kPointer, kStream);
                       },
                   .writes = stream_writes() + Spans{{kJitter, 4}},
                   .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
