// The request on a selector value and the rescale of the slots playing the
// id of code 0x324, in unit 0x374000 (with the harness probes); the
// remote-command routine is the recording stand-in, 0x3ABCC0 a scripted
// stub, every other unit a recording stub. The id and jump tables, the
// range record and the element are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/00374000/requests.h"

REMOTE_COMMAND_STUB_UNIT()

namespace {

using namespace u15;

constexpr u32 kOnSelector = 0x375868, kRescale323 = 0x3758F0, kRescale324 = 0x375930, kModeTest = 0x3ABCC0;
constexpr u32 kSelector = kGp - 0x743A, kCodeTable = 0x500900;
constexpr u32 kElements = 0x600000;
// 0x324 resolves through the sequence at 0x375730: 0x85 at selector 9,
// 0x8C at 11, 0xA4 at 18, none elsewhere.
constexpr u32 kSequences[6] = {0x3756B8, 0x375704, 0x375720, 0x375730, 0x375764, 0x375780};

class Rescale : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    for (u32 k = 0; k < 6; ++k) wr32(kCodeTable + 4 * k, kSequences[k]);
    clear_ranges();
    set_range(0, kElements, 0, 0x80, 0x30);  // ids 0x80-0xAF
    for (u32 i = 0; i < 0x30; ++i) set_element(kElements + 8 * i, {0x20, 0x1111, 0x80, 4});
    wr32(kBufferBase - 8, 0x100000);
    wr16(kGp - 0x7478, 10);
    place_search_table(kSearchFixture);
    set_gate(1, 0);
    wr32(kQueueMode, 0);
    harness::script(kModeTest, answer(0));
  }
  void TearDown() override { harness::script(kModeTest, {}); }
  static harness::Setup setup(u16 selector, std::function<void(EeContext&)> init) {
    return {.init = unit_test::from_marked(kSp, kGp,
                                           [selector, init](EeContext& c) {
                                             remote_command::clear();
                                             wr16(kSelector, selector);
                                             init(c);
                                           }),
            .memory = request_regions(),
            .writes = {slots_span()}};
  }
  // 0x3758F0's run on slots playing 0x63 with the two values.
  static harness::Setup rescale_0x323(u16 selector, u64 first, u64 second);
};

// Slots 4 and 10 play the id, slot 12 the id below it, slot 15 id 0.
void slots_playing(u16 id) {
  fill_slots([](u32) -> u16 { return 3; });
  set_slot(4, {3, id, 0, 0x7FFF});
  set_slot(10, {5, id, 0, 0x0100});
  set_slot(12, {3, static_cast<u16>(id - 1), 0, 0x7FFF});
  set_slot(15, {3, 0, 0, 0x7FFF});
}
void rescale_slots(EeContext&) { slots_playing(0x85); }

// The two 0x7240 blocks, each after a command 2, that slots 4 and 10 get for
// the values 0x1000 and 0x800.
void expect_blocks_of_slots_4_and_10() {
  const auto& log = remote_command::log();
  ASSERT_EQ(log.size(), 4u);
  const struct {
    u32 slot;
    u16 first, second;
  } want[] = {{4, 0x7FFF, 0x3FFF}, {10, 0x100, 0x80}};
  for (u32 n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(log[2 * n].command(), 2u);
    EXPECT_EQ(log[2 * n].a2(), 1u);
    const auto& b = log[2 * n + 1];
    EXPECT_EQ(b.command(), 0x7240u);
    EXPECT_EQ(b.mode(), 1u);
    EXPECT_EQ(b.block_word(0), 1u << want[n].slot);
    EXPECT_EQ(b.block_word(4), 3u);
    EXPECT_EQ(b.block_half(8), want[n].first);
    EXPECT_EQ(b.block_half(0xA), want[n].second);
  }
}

// A rescale run that sent those blocks: the slots themselves are not
// written, the frame is released and only the scratch registers changed.
void expect_rescale_of_slots_4_and_10(const harness::Outcome& o, u64 cycles) {
  expect_blocks_of_slots_4_and_10();
  for (const auto& st : o.stores) EXPECT_FALSE(slots_span().contains(st.addr, st.size));
  EXPECT_EQ(o.cycles, cycles);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1, a2, a3}));
}

TEST_F(Rescale, SlotsOfTheIdGetBothValuesTimesTheirLevel) {
  const harness::Outcome o = harness::checked_run(kRescale324, setup(9, [](EeContext& c) {
                                                    rescale_slots(c);
                                                    c.gpr[a0].lo = 0xABCD1000;  // the low 16 bits: 0x1000
                                                    c.gpr[a1].lo = 0x800;
                                                  }));
  // The wrapper 8, the resolution 39, the body 266.
  expect_rescale_of_slots_4_and_10(o, 8u + 39u + 266u);
}

// With the code table's word for 0x324 on the first id table's sequence,
// the id 0x9005 and a slot level 0x9000: the slots' ids and levels are read
// unsigned.
TEST_F(Rescale, ATopBitIdAndLevel) {
  wr32(kCodeTable + 4 * 3, 0x375704);
  wr16(0x5007F8 + 6 * 9, 0x9005);
  const harness::Outcome o = harness::checked_run(kRescale324, setup(9, [](EeContext& c) {
                                                    fill_slots([](u32) -> u16 { return 3; });
                                                    set_slot(4, {3, 0x9005, 0, 0x9000});
                                                    set_slot(10, {5, 0x9005, 0, 0x0100});
                                                    set_slot(12, {3, 0x9004, 0, 0x7FFF});
                                                    set_slot(15, {3, 0x1005, 0, 0x7FFF});
                                                    c.gpr[a0].lo = 0x800;
                                                    c.gpr[a1].lo = 0x1000;
                                                  }));
  const auto& log = remote_command::log();
  ASSERT_EQ(log.size(), 4u);
  const struct {
    u32 slot;
    u16 first, second;
  } want[] = {{4, 0x4800, 0x9000}, {10, 0x80, 0x100}};
  for (u32 n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(log[2 * n].command(), 2u);
    const auto& b = log[2 * n + 1];
    EXPECT_EQ(b.command(), 0x7240u);
    EXPECT_EQ(b.block_word(0), 1u << want[n].slot);
    EXPECT_EQ(b.block_half(8), want[n].first);
    EXPECT_EQ(b.block_half(0xA), want[n].second);
  }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Rescale, AValueAbove0x1000OrIdZeroSendsNothing) {
  const struct {
    const char* what;
    u32 routine;
    u16 selector;
    u64 first, second;
    u64 cycles;
  } cases[] = {
      {"first 0x1001", kRescale324, 9, 0x1001, 0x800, 8 + 39 + 28 + 12},
      {"second 0x1001", kRescale324, 9, 0x1000, 0x1001, 8 + 39 + 28 + 3 + 12},
      // Id 0: slot 15, whose id is 0 too, is skipped by the second test (9).
      {"id 0", kRescale324, 5, 0x1000, 0x1000, 8 + 47 + 28 + 3 + 1 + 21 * 7 + 9 + 12},
      // 0x323's wrapper ends in its jump (8) and the body's first block from
      // 0x375970 is 20; 0x375930's 28 takes in its wrapper's tail.
      {"0x323, first 0x11001 is 0x1001", kRescale323, 0, 0x11001, 0x800, 8 + 39 + 8 + 20 + 12},
      {"0x323, second 0xFFFF1001 is 0x1001", kRescale323, 0, 0x1000, 0xFFFF1001, 8 + 39 + 8 + 20 + 3 + 12},
      // 0x323 has no id at selector 9.
      {"0x323, id 0", kRescale323, 9, 0x1000, 0x800, 8 + 39 + 8 + 20 + 3 + 1 + 21 * 7 + 9 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u64 x = k.first, y = k.second;
    const harness::Outcome o = harness::checked_run(k.routine, setup(k.selector, [x, y](EeContext& c) {
                                                    rescale_slots(c);
                                                    c.gpr[a0].lo = x;
                                                    c.gpr[a1].lo = y;
                                                  }));
    EXPECT_TRUE(remote_command::log().empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Rescale, TheSelectorRequest) {
  const struct {
    const char* what;
    u64 mode_test, value, want;
    u64 cycles;
  } cases[] = {
      {"0x3ABCC0 answers 3", 3, 9, 3, 11},
      {"value 7: 0x12", 0, 7, 0x12, 20},
      {"value 10: 0x12", 0, 10, 0x12, 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kModeTest, answer(k.mode_test));
    const u64 value = k.value;
    const harness::Outcome o =
        harness::checked_run(kOnSelector, setup(9, [value](EeContext& c) { c.gpr[a0].lo = value; }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kModeTest);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// 9, 11 and 18 request 0x324 and rescale its slots with 0 and 0 through
// 0x375930, 0 does the same with 0x323 (id 0x63 at selector 0) through
// 0x3758F0: the slot the request claims gets one 0x7240 block of zeros.
TEST_F(Rescale, ZeroNineElevenAndEighteenRequestTheirCodeThenRescaleIt) {
  harness::script(kModeTest, answer(0));
  set_range(1, kElements, 0, 0x60, 0x10);  // ids 0x60-0x6F on the same elements
  const struct {
    u64 value;
    u16 id;
  } cases[] = {{0, 0x63}, {9, 0x85}, {11, 0x8C}, {18, 0xA4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    const u64 value = k.value;
    const harness::Setup s = setup(static_cast<u16>(k.value), [value](EeContext& c) {
      fill_slots([](u32) -> u16 { return 0; });
      c.gpr[a0].lo = value;
    });
    const harness::Outcome o = harness::checked_run(kOnSelector, s);
    EXPECT_EQ(slot(0).type, 4u);
    EXPECT_EQ(slot(0).id, k.id);
    const auto& log = remote_command::log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].command(), 0x7440u);
    EXPECT_EQ(log[2].command(), 2u);
    EXPECT_EQ(log[3].command(), 0x7240u);
    EXPECT_EQ(log[3].block_word(0), 1u);
    EXPECT_EQ(log[3].block_half(8), 0u);
    EXPECT_EQ(log[3].block_half(0xA), 0u);
    // In the depth-192 run every call unwinds; the routine is entered again
    // after the rescale (at 0x3758DC, or 0x3758A4 for 0, which jumps there)
    // and ends as the plain run did.
    const harness::Outcome d = harness::run(kOnSelector, harness::Mode::depth192, s);
    EXPECT_TRUE(d.finished);
    const auto& p = harness::probes();
    EXPECT_NE(std::find(p.begin(), p.end(), 0x3758DCu), p.end());
    EXPECT_TRUE(harness::same_context(o.ctx, d.ctx));
    EXPECT_EQ(d.cycles, o.cycles);
  }
}

harness::Setup Rescale::rescale_0x323(u16 selector, u64 first, u64 second) {
  return setup(selector, [first, second](EeContext& c) {
    slots_playing(0x63);
    c.gpr[a0].lo = first;
    c.gpr[a1].lo = second;
  });
}

// 0x3758F0 resolves 0x323 (the code reaches the resolution's first mode
// test in a0) and runs the body it shares with 0x375930 on the id and the
// low 16 bits of both values.
TEST_F(Rescale, TheRescaleOf0x323RunsTheSharedBodyOnItsId) {
  const harness::Outcome o = harness::checked_run(kRescale323, rescale_0x323(0, 0xABCD1000, 0xFFFF0800));
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls[0].target, kModeTest);
  EXPECT_EQ(o.calls[0].a[0], 0x323u);
  // The wrapper 8, the resolution 39, the wrapper's jump 8, the body from
  // 0x375970 258: as 0x375930's run, whose wrapper runs into the body.
  expect_rescale_of_slots_4_and_10(o, 8u + 39u + 8u + 258u);
}

// With every budget check leaving, the loop's backward branch leaves after
// each of the first 21 slots and the run loop resumes at the loop head
// 0x3759D0 on 0x3758F0's frame: the blocks, registers and charges of the
// plain run.
TEST_F(Rescale, TheRescaleOf0x323ResumesAtTheLoopHead) {
  const harness::Setup s = rescale_0x323(0, 0x1000, 0x800);
  const harness::Outcome p = harness::run(kRescale323, harness::Mode::plain, s);
  const harness::Outcome f = harness::run(kRescale323, harness::Mode::forced_leave, s);
  EXPECT_TRUE(f.finished);
  EXPECT_TRUE(f.faults.empty());
  EXPECT_EQ(f.dispatches, p.dispatches + 21);
  EXPECT_TRUE(harness::same_context(p.ctx, f.ctx));
  EXPECT_EQ(f.cycles, p.cycles);
  EXPECT_EQ(f.memory, p.memory);
  expect_blocks_of_slots_4_and_10();
}

}  // namespace
