#include "hw/hw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gs/gs.h"
#include "hw/io.h"
#include "kernel/reschedule.h"
#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/options.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::live_context;
using ps2::run_state;
namespace hw = ps2::hw;

constexpr u64 kStart = 1'000'000;
constexpr u32 kEnabled = 0x10001;  // COP0 Status with IE and EIE

void set_now(u64 now) {
  run_state.cycle_base = now;
  run_state.slice = 0;
  live_context.budget = 0;
}

// Moves the clock and runs what has fallen due.
void advance_to(u64 now) {
  set_now(now);
  ps2::run_due_events();
}

u32 bit(u32 n) { return 1u << n; }

// Every test starts from a booted machine with an empty queue.
class Hw : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<i32> ids;
    for (const ScheduledEvent& e : ps2::event_queue()) ids.push_back(e.id);
    for (i32 id : ids) ps2::schedule_event(id, ps2::kNoEvent, nullptr);
    set_now(kStart);
    ps2::options.video_mode_fixed = false;
    ps2::options.pal.store(false);
    live_context.cop0[12] = 0;
    hw::reset();
    ps2::kernel::clear_reschedule_request();
  }

  // Starts timer n: compare, then mode, then count 0 at kStart.
  static void start_timer(int n, u32 mode, u32 compare, u32 count = 0) {
    set_now(kStart);
    hw::timer_write(n, hw::kTimerComp, compare);
    hw::timer_write(n, hw::kTimerMode, mode);
    hw::timer_write(n, hw::kTimerCount, count);
  }
};

// ---- INTC ----

struct RaiseCase {
  const char* name;
  u32 mask;
  u32 line;
  u32 bit_set;
  bool reschedule;
};

TEST_F(Hw, IntcRaiseSetsStatusAndLatchAndRequestsOnlyWhenMasked) {
  const RaiseCase cases[] = {
      {"masked off", 0, 9, bit(9), false},
      {"enabled", bit(9), 9, bit(9), true},
      {"other line enabled", bit(3), 2, bit(2), false},
      {"line modulo 32", bit(9), 41, bit(9), true},
      {"line 31", bit(31), 31, bit(31), true},
  };
  for (const RaiseCase& c : cases) {
    SCOPED_TRACE(c.name);
    hw::reset();
    ps2::kernel::clear_reschedule_request();
    hw::state.intc_mask = c.mask;
    hw::intc_raise(c.line);
    EXPECT_EQ(hw::state.intc_status, c.bit_set);
    EXPECT_EQ(hw::state.intc_latch, c.bit_set);
    EXPECT_EQ(ps2::kernel::reschedule_requested(), c.reschedule);
    EXPECT_EQ(hw::intc_pending(), c.bit_set & c.mask);
  }
}

TEST_F(Hw, UnmaskingARaisedLineLaterRequestsNothing) {
  hw::intc_raise(4);
  ASSERT_FALSE(ps2::kernel::reschedule_requested());
  hw::intc_mask_write(bit(4));
  EXPECT_FALSE(ps2::kernel::reschedule_requested());
  EXPECT_EQ(hw::intc_pending(), bit(4));
  ASSERT_TRUE(hw::intc_set_mask(5, true));
  EXPECT_FALSE(ps2::kernel::reschedule_requested());
}

TEST_F(Hw, IntcAckClearsStatusOnly) {
  hw::state.intc_mask = bit(2) | bit(9);
  hw::intc_raise(2);
  hw::intc_raise(9);
  hw::intc_ack(34);  // line 2
  EXPECT_EQ(hw::state.intc_status, bit(9));
  EXPECT_EQ(hw::state.intc_latch, bit(2) | bit(9));
  EXPECT_EQ(hw::intc_pending(), bit(9));
}

struct StatReadCase {
  const char* name;
  u32 status_reg;
  u32 expected;
};

TEST_F(Hw, IntcStatReadShowsLatchOnlyWithInterruptsEnabled) {
  // Line 2 delivered by the kernel (acked), line 9 not yet.
  const StatReadCase cases[] = {
      {"enabled", kEnabled, bit(2) | bit(9)},
      {"enabled, other bits", kEnabled | 0xFF00, bit(2) | bit(9)},
      {"EXL", kEnabled | 0x2, bit(9)},
      {"ERL", kEnabled | 0x4, bit(9)},
      {"no EIE", 0x1, bit(9)},
      {"no IE", 0x10000, bit(9)},
      {"zero", 0, bit(9)},
  };
  hw::intc_raise(2);
  hw::intc_raise(9);
  hw::intc_ack(2);
  for (const StatReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    live_context.cop0[12] = c.status_reg;
    EXPECT_EQ(hw::intc_stat_read(), c.expected);
  }
}

struct StatWriteCase {
  const char* name;
  u32 write;
  u32 status_after;
  u32 latch_after;
};

TEST_F(Hw, IntcStatWriteOfOneClearsStatusAndLatch) {
  const StatWriteCase cases[] = {
      {"line 2", 0x4, bit(9), bit(3) | bit(9)},
      {"line 9 only", bit(9), 0, bit(2) | bit(3)},
      {"zero", 0, bit(9), bit(2) | bit(3) | bit(9)},
      {"all", ~0u, 0, 0},
  };
  for (const StatWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    hw::reset();
    hw::intc_raise(2);
    hw::intc_raise(3);
    hw::intc_raise(9);
    hw::intc_ack(2);
    hw::intc_ack(3);
    // status {9}, latch {2, 3, 9}
    hw::intc_stat_write(c.write);
    EXPECT_EQ(hw::state.intc_status, c.status_after);
    EXPECT_EQ(hw::state.intc_latch, c.latch_after);
    live_context.cop0[12] = kEnabled;
    EXPECT_EQ(hw::intc_stat_read(), c.status_after | c.latch_after);
    live_context.cop0[12] = 0;
  }
}

struct MaskWriteCase {
  const char* name;
  u32 initial;
  std::vector<u32> writes;
  u32 expected;
};

TEST_F(Hw, IntcMaskWriteTogglesEachOneBit) {
  const MaskWriteCase cases[] = {
      {"0x4 twice", 0x0F0F, {0x4, 0x4}, 0x0F0F},
      {"0x4 once sets", 0, {0x4}, 0x4},
      {"0x4 once clears", 0x4, {0x4}, 0},
      {"all ones", 0x0F0F, {~0u}, ~0x0F0Fu},
      {"zero keeps", 0x1234, {0}, 0x1234},
  };
  for (const MaskWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    hw::state.intc_mask = c.initial;
    for (u32 w : c.writes) hw::intc_mask_write(w);
    EXPECT_EQ(hw::intc_mask_read(), c.expected);
  }
}

struct SetMaskCase {
  const char* name;
  u32 initial;
  u32 line;
  bool on;
  u32 expected;
  bool changed;
};

TEST_F(Hw, IntcSetMaskReportsWhetherTheBitChanged) {
  const SetMaskCase cases[] = {
      {"set", 0, 3, true, bit(3), true},
      {"already set", bit(3), 3, true, bit(3), false},
      {"clear", bit(3) | bit(4), 3, false, bit(4), true},
      {"already clear", bit(4), 3, false, bit(4), false},
      {"modulo 32", 0, 35, true, bit(3), true},
  };
  for (const SetMaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    hw::state.intc_mask = c.initial;
    EXPECT_EQ(hw::intc_set_mask(c.line, c.on), c.changed);
    EXPECT_EQ(hw::state.intc_mask, c.expected);
  }
}

// ---- D_STAT ----

struct DstatWriteCase {
  const char* name;
  u32 initial;
  u32 write;
  u32 expected;
};

TEST_F(Hw, DstatWriteClearsLowBitsAndTogglesHighBits) {
  const DstatWriteCase cases[] = {
      {"ch1 status and mask set", 0x00020002, 0x00020002, 0x00000000},
      {"ch1 status, mask clear", 0x00000002, 0x00020002, 0x00020000},
      {"other channel kept", 0x00040006, 0x00020002, 0x00060004},
      {"zero keeps", 0x12345678, 0, 0x12345678},
      {"high all toggles", 0x000003FF, 0xFFFF0000, 0xFFFF03FF},
      {"low all clears", 0xFFFFFFFF, 0x0000FFFF, 0xFFFF0000},
  };
  for (const DstatWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    hw::state.dstat = c.initial;
    hw::dstat_write(c.write);
    EXPECT_EQ(hw::dstat_read(), c.expected);
  }
}

struct DmacSetCase {
  const char* name;
  u32 dstat;
  u32 channel;
  u32 dstat_after;
  bool reschedule;
};

TEST_F(Hw, DmacStatSetRequestsOnlyWhenTheChannelIsMasked) {
  const DmacSetCase cases[] = {
      {"mask set", 0x00020000, 1, 0x00020002, true},
      {"other mask", 0x00040000, 1, 0x00040002, false},
      {"no mask", 0, 9, 0x00000200, false},
      {"modulo 32", 0x00020000, 33, 0x00020002, true},
      {"channel without mask bit", 0xFFFF0000, 20, 0xFFFF0000 | bit(20), false},
  };
  for (const DmacSetCase& c : cases) {
    SCOPED_TRACE(c.name);
    ps2::kernel::clear_reschedule_request();
    hw::state.dstat = c.dstat;
    hw::dmac_stat_set(c.channel);
    EXPECT_EQ(hw::state.dstat, c.dstat_after);
    EXPECT_EQ(ps2::kernel::reschedule_requested(), c.reschedule);
  }
}

TEST_F(Hw, DstatMaskWriteAfterTheBitRequestsNothing) {
  hw::dmac_stat_set(5);
  hw::dstat_write(bit(16 + 5));
  EXPECT_FALSE(ps2::kernel::reschedule_requested());
  EXPECT_EQ(hw::dmac_pending(), bit(5));
  EXPECT_TRUE(hw::dmac_set_mask(6, true));
  EXPECT_FALSE(ps2::kernel::reschedule_requested());
}

struct DmacPendingCase {
  const char* name;
  u32 dstat;
  u32 pending;
};

TEST_F(Hw, DmacPendingIsMaskedStatusOfChannels0To9) {
  const DmacPendingCase cases[] = {
      {"one of two masked", 0x00060003, 0x2},
      {"status without mask", 0x000003FF, 0},
      {"all ten", 0x03FF03FF, 0x3FF},
      {"bit 10 ignored", 0x04000400, 0},
  };
  for (const DmacPendingCase& c : cases) {
    SCOPED_TRACE(c.name);
    hw::state.dstat = c.dstat;
    EXPECT_EQ(hw::dmac_pending(), c.pending);
  }
}

struct DmacMaskCase {
  const char* name;
  u32 dstat;
  u32 channel;
  bool on;
  u32 expected;
  bool changed;
};

TEST_F(Hw, DmacSetMaskAndAck) {
  const DmacMaskCase cases[] = {
      {"set", 0x2, 1, true, 0x00020002, true},
      {"already set", 0x00020000, 1, true, 0x00020000, false},
      {"clear", 0x00060000, 2, false, 0x00020000, true},
      {"modulo 32", 0, 33, true, 0x00020000, true},
      {"no mask bit", 0, 20, true, 0, false},
  };
  for (const DmacMaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    hw::state.dstat = c.dstat;
    EXPECT_EQ(hw::dmac_set_mask(c.channel, c.on), c.changed);
    EXPECT_EQ(hw::state.dstat, c.expected);
  }
  hw::state.dstat = 0x00030003;
  hw::dmac_ack(1);
  EXPECT_EQ(hw::state.dstat, 0x00030001u);
}

// ---- timers ----

struct CompareCase {
  const char* name;
  int timer;
  bool zret;
  u64 late;  // how long after its due cycle the event runs
  u32 count_then;
  u64 next_due;
};

TEST_F(Hw, CompareEventAt200CyclesAndTheNextWithAndWithoutZret) {
  const CompareCase cases[] = {
      {"zret, timer 0", 0, true, 0, 0, kStart + 400},
      {"no zret, timer 2", 2, false, 0, 100, kStart + 200 + 2 * 0x10000},
      {"zret run late, timer 3", 3, true, 50, 25, kStart + 400},
      {"no zret run late, timer 1", 1, false, 50, 125, kStart + 200 + 2 * 0x10000},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const u32 line = 9 + static_cast<u32>(c.timer);
    hw::state.intc_mask = bit(line);
    start_timer(c.timer, hw::kModeCue | hw::kModeCmpe | (c.zret ? hw::kModeZret : 0), 100);
    const i32 id = hw::kTimerEvent0 + c.timer;
    EXPECT_EQ(ps2::event_due(id), kStart + 200);

    advance_to(kStart + 199);
    EXPECT_EQ(hw::state.timers[c.timer].mode & hw::kModeEquf, 0u);
    EXPECT_EQ(hw::state.intc_status, 0u);

    advance_to(kStart + 200 + c.late);
    EXPECT_NE(hw::state.timers[c.timer].mode & hw::kModeEquf, 0u);
    EXPECT_EQ(hw::state.timers[c.timer].mode & hw::kModeOvff, 0u);
    EXPECT_EQ(hw::state.intc_status, bit(line));
    EXPECT_TRUE(ps2::kernel::reschedule_requested());
    EXPECT_EQ(ps2::event_due(id), c.next_due);
    EXPECT_EQ(hw::timer_read(c.timer, hw::kTimerCount), c.count_then);
  }
}

struct OverflowCase {
  const char* name;
  int timer;
  u32 clks;
  u64 cycles_per_count;
};

TEST_F(Hw, OverflowOnlyEventFalls16CountsAfter0xFFF0) {
  const OverflowCase cases[] = {
      {"clks 0", 1, 0, 2},
      {"clks 1", 0, 1, 32},
      {"clks 2", 2, 2, 512},
      {"clks 3 ntsc", 3, 3, 0x4B0000 * 2 / 525},
  };
  for (const OverflowCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const u32 line = 9 + static_cast<u32>(c.timer);
    // Compare away from 0, so only the overflow can flag.
    start_timer(c.timer, hw::kModeCue | hw::kModeOvfe | c.clks, 0x1234, 0xFFF0);
    const u64 due = kStart + 16 * c.cycles_per_count;
    const i32 id = hw::kTimerEvent0 + c.timer;
    EXPECT_EQ(ps2::event_due(id), due);
    advance_to(due - 1);
    EXPECT_EQ(hw::state.timers[c.timer].mode & hw::kModeOvff, 0u);
    advance_to(due);
    EXPECT_NE(hw::state.timers[c.timer].mode & hw::kModeOvff, 0u);
    EXPECT_EQ(hw::state.timers[c.timer].mode & hw::kModeEquf, 0u);
    EXPECT_EQ(hw::state.intc_status, bit(line));
    EXPECT_EQ(ps2::event_due(id), due + 0x10000 * c.cycles_per_count);
  }
}

struct BothCase {
  const char* name;
  u32 compare;
  u32 count;
  u64 due;
  u32 mode_flags_after;
};

TEST_F(Hw, WithCompareAndOverflowTheNearerComesFirst) {
  const BothCase cases[] = {
      {"compare nearer", 0xFFF8, 0xFFF0, kStart + 8 * 2, hw::kModeEquf},
      {"overflow nearer", 0x0010, 0xFFF0, kStart + 16 * 2, hw::kModeOvff},
      {"compare 0 is both", 0, 0xFFF0, kStart + 16 * 2, hw::kModeEquf | hw::kModeOvff},
      {"compare equal count waits a wrap", 0x20, 0x20, kStart + (0x10000 - 0x20) * 2,
       hw::kModeOvff},
  };
  for (const BothCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    start_timer(1, hw::kModeCue | hw::kModeCmpe | hw::kModeOvfe, c.compare, c.count);
    EXPECT_EQ(ps2::event_due(3), c.due);
    advance_to(c.due);
    EXPECT_EQ(hw::state.timers[1].mode & (hw::kModeEquf | hw::kModeOvff), c.mode_flags_after);
    EXPECT_EQ(hw::state.intc_status, bit(10));
  }
}

TEST_F(Hw, ZretWithCompareZeroSetsNoOverflowFlag) {
  start_timer(0, hw::kModeCue | hw::kModeCmpe | hw::kModeOvfe | hw::kModeZret, 0, 0xFFF0);
  advance_to(kStart + 32);
  EXPECT_EQ(hw::state.timers[0].mode & (hw::kModeEquf | hw::kModeOvff), hw::kModeEquf);
}

struct ReadCase {
  const char* name;
  u64 at;
  bool run_events;
  u32 expected;
};

TEST_F(Hw, CountReadBeforeThePendingEventRunsStopsOneCycleShort) {
  // CLKS 1: 32 cycles per count, compare 10: due at kStart + 320.
  const ReadCase cases[] = {
      {"early", kStart + 100, false, 3},
      {"one before due", kStart + 319, false, 9},
      {"at due, not run", kStart + 320, false, 9},
      {"well past, not run", kStart + 1000, false, 9},
      {"well past, run", kStart + 1000, true, 31},
  };
  start_timer(2, hw::kModeCue | hw::kModeCmpe | 1, 10);
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.run_events)
      advance_to(c.at);
    else
      set_now(c.at);
    EXPECT_EQ(hw::timer_read(2, hw::kTimerCount), c.expected);
  }
}

struct Step {
  u64 at;
  i64 mode_write;  // -1: no write
  u32 expected_count;
};

struct SequenceCase {
  const char* name;
  u32 first_clks;
  std::vector<Step> steps;
};

TEST_F(Hw, CountCarriesOnAcrossStopResumeAndClockChanges) {
  const u64 line = 0x4B0000 * 2 / 525;
  const u32 cue = hw::kModeCue;
  const SequenceCase cases[] = {
      {"stop and resume", 0,
       {{kStart + 100, -1, 50},
        {kStart + 100, 0, 50},
        {kStart + 500, -1, 50},
        {kStart + 500, cue, 50},
        {kStart + 520, -1, 60}}},
      {"clks 0 to 1", 0,
       {{kStart + 64, cue | 1, 32}, {kStart + 64 + 32 * 5, -1, 37}}},
      {"clks 2 to 0", 2,
       {{kStart + 512 * 3, cue, 3}, {kStart + 512 * 3 + 10, -1, 8}}},
      {"clks 0 to 3", 0,
       {{kStart + 40, cue | 3, 20}, {kStart + 40 + 2 * line, -1, 22}}},
      {"resume on a new clock", 0,
       {{kStart + 20, 1, 10}, {kStart + 900, cue | 2, 10}, {kStart + 900 + 512, -1, 11}}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    start_timer(1, cue | c.first_clks, 0);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = c.steps[i];
      set_now(s.at);
      if (s.mode_write >= 0) hw::timer_write(1, hw::kTimerMode, static_cast<u32>(s.mode_write));
      EXPECT_EQ(hw::timer_read(1, hw::kTimerCount), s.expected_count);
    }
  }
}

struct ModeWriteCase {
  const char* name;
  u32 old_mode;
  u32 written;
  u32 expected;
};

TEST_F(Hw, ModeWriteClearsFlagsByOneAndDropsHighBits) {
  const ModeWriteCase cases[] = {
      {"0xC00 clears flags and stops", 0xD83, 0xC00, 0},
      {"clear EQUF only", 0xC80, 0x400, 0x800},
      {"flags kept by 0", 0xC80, 0x080, 0xC80},
      {"no flag set by writing", 0, 0xFFFFF3FF, 0x3FF},
      {"high bits dropped, flags cleared", 0xC00, 0xFFFFFFFF, 0x3FF},
  };
  for (const ModeWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    hw::state.timers[0].mode = c.old_mode;
    hw::timer_write(0, hw::kTimerMode, c.written);
    EXPECT_EQ(hw::timer_read(0, hw::kTimerMode), c.expected);
  }
}

TEST_F(Hw, ModeWrite0xC00StopsTheTimerAndParksItsEvent) {
  start_timer(0, hw::kModeCue | hw::kModeCmpe, 0x100);
  advance_to(kStart + 0x100 * 2);
  ASSERT_EQ(hw::state.timers[0].mode & hw::kModeEquf, hw::kModeEquf);
  hw::state.timers[0].mode |= hw::kModeOvff;
  set_now(kStart + 0x100 * 2 + 20);
  hw::timer_write(0, hw::kTimerMode, 0xC00);
  EXPECT_EQ(hw::timer_read(0, hw::kTimerMode), 0u);
  EXPECT_EQ(ps2::event_due(hw::kTimerEvent0), ps2::kNoEvent);
  set_now(kStart + 0x100 * 2 + 2000);
  EXPECT_EQ(hw::timer_read(0, hw::kTimerCount), 0x100u + 10);
}

struct RegCase {
  const char* name;
  int reg;
  u32 written;
  u32 read_back;
};

TEST_F(Hw, CompAndHoldKeep16Bits) {
  const RegCase cases[] = {
      {"comp", hw::kTimerComp, 0xABCD1234, 0x1234},
      {"hold", hw::kTimerHold, 0xFFFFFFFF, 0xFFFF},
      {"count", hw::kTimerCount, 0x12345, 0x2345},
  };
  for (int n = 0; n < 4; ++n) {
    for (const RegCase& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(n);
      hw::timer_write(n, hw::kTimerMode, 0);  // stopped, so the count holds still
      hw::timer_write(n, c.reg, c.written);
      EXPECT_EQ(hw::timer_read(n, c.reg), c.read_back);
    }
  }
  EXPECT_EQ(hw::state.timers[2].compare, 0x1234u);
  EXPECT_EQ(hw::state.timers[3].hold, 0xFFFFu);
}

TEST_F(Hw, TimerWithoutInterruptEnableIsParked) {
  const u32 modes[] = {hw::kModeCue, hw::kModeCmpe | hw::kModeOvfe, 0};
  for (u32 mode : modes) {
    SCOPED_TRACE(mode);
    start_timer(1, mode, 10);
    EXPECT_EQ(ps2::event_due(3), ps2::kNoEvent);
  }
}

// ---- vertical blank, GS ----

struct VblankCase {
  const char* name;
  bool pal;
  u64 imr;
  bool gs_line;
};

TEST_F(Hw, VblankStartRaisesLine2TogglesFieldAndSchedulesLine3) {
  const VblankCase cases[] = {
      {"ntsc, vsync masked", false, 0x7F00, false},
      {"pal, vsync unmasked", true, 0x7700, true},
  };
  for (const VblankCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ps2::options.pal.store(c.pal);
    hw::set_gs_imr(c.imr);
    hw::state.intc_mask = bit(2);
    const u64 field = hw::gs_csr() & (1u << 13);
    hw::vblank_start();
    EXPECT_EQ(hw::state.intc_status, bit(2) | (c.gs_line ? bit(0) : 0));
    EXPECT_TRUE(ps2::kernel::reschedule_requested());
    EXPECT_EQ(hw::gs_csr() & 0x8, 0x8u);
    EXPECT_NE(hw::gs_csr() & (1u << 13), field);
    const u64 due = kStart + 22 * (c.pal ? 0x5A0000 * 2 / 625 : 0x4B0000 * 2 / 525);
    EXPECT_EQ(ps2::event_due(hw::kVblankEndEvent), due);
    advance_to(due - 1);
    EXPECT_EQ(hw::state.intc_status & bit(3), 0u);
    advance_to(due);
    EXPECT_EQ(hw::state.intc_status & bit(3), bit(3));
    hw::vblank_start();
    EXPECT_EQ(hw::gs_csr() & (1u << 13), field);
  }
}

TEST_F(Hw, OnVblankFalseDoesNothing) {
  hw::set_gs_imr(0);
  const u64 csr = hw::gs_csr();
  ps2::gs::on_vblank(false);
  EXPECT_EQ(hw::gs_csr(), csr);
  EXPECT_EQ(hw::state.intc_status, 0u);
}

struct PrivReadCase {
  const char* name;
  u32 addr;
  u64 expected;
};

TEST_F(Hw, GsPrivilegedRegistersAfterResetAndStores) {
  ps2::gs::write_priv(0x12000000, 0x11);         // PMODE: write-only
  ps2::gs::write_priv(0x120000E0, 0x22);         // BGCOLOR: write-only
  ps2::gs::write_priv(ps2::gs::kBusdirAddr, 0x33);
  ps2::gs::write_priv(ps2::gs::kSiglblidAddr, 0x4444'0000'5555ull);
  const PrivReadCase cases[] = {
      {"csr", ps2::gs::kCsrAddr, 0x551B4000},
      {"imr", ps2::gs::kImrAddr, 0x7F00},
      {"busdir", ps2::gs::kBusdirAddr, 0x33},
      {"siglblid", ps2::gs::kSiglblidAddr, 0x4444'0000'5555ull},
      {"pmode", 0x12000000, 0},
      {"bgcolor", 0x120000E0, 0},
      {"misaligned imr", ps2::gs::kImrAddr + 4, 0},
  };
  for (const PrivReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ps2::gs::read_priv(c.addr), c.expected);
  }
  EXPECT_EQ(hw::gs_imr(), 0x7F00u);
}

struct CsrWriteCase {
  const char* name;
  u64 write;
  u64 vsync_after;
};

TEST_F(Hw, CsrEventBitsClearByWritingOne) {
  const CsrWriteCase cases[] = {
      {"vsync bit", 0x8, 0},
      {"other event bit", 0x2, 0x8},
      {"non-event bits", 0x1E0 & ~0x8ull, 0x8},
      {"all events", 0x1F, 0},
  };
  for (const CsrWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ps2::gs::on_vblank(true);
    const u64 before = hw::gs_csr();
    ps2::gs::write_priv(ps2::gs::kCsrAddr, c.write);
    EXPECT_EQ(hw::gs_csr() & 0x8, c.vsync_after);
    EXPECT_EQ(hw::gs_csr() & ~0x8ull, before & ~0x8ull);
  }
}

// The soft reset restores CSR but keeps IMR and the field.
TEST_F(Hw, CsrResetBitRestoresCsrAndKeepsImrAndField) {
  ps2::gs::on_vblank(true);
  hw::set_gs_imr(0);
  ps2::gs::write_priv(ps2::gs::kCsrAddr, 1u << 9);
  EXPECT_EQ(hw::gs_csr(), 0x551B4000u | 1u << 13);
  EXPECT_EQ(hw::gs_imr(), 0u);
}

struct ImrCase {
  const char* name;
  u64 imr;
  bool raised;
};

TEST_F(Hw, ImrWriteRaisesLine0ForAPendingUnmaskedEvent) {
  const ImrCase cases[] = {
      {"vsync masked", 0x7F00, false},
      {"vsync unmasked", 0x7700, true},
      {"only other events unmasked", 0x0800, false},
  };
  for (const ImrCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ps2::gs::on_vblank(true);  // masked at reset: no line yet
    ASSERT_EQ(hw::state.intc_status, 0u);
    hw::set_gs_imr(c.imr);
    EXPECT_EQ(hw::gs_imr(), c.imr);
    EXPECT_EQ(hw::state.intc_status, c.raised ? bit(0) : 0u);
  }
}

// ---- SetGsCrt ----

struct CrtCase {
  const char* name;
  bool fixed;
  bool pal_before;
  u32 interlace;
  u32 mode;
  u32 field;
  bool pal_after;
  const char* line;
};

TEST_F(Hw, SetGsCrtPrintsStoresAndPicksTimingUnlessFixed) {
  const CrtCase cases[] = {
      {"ntsc mode 2", false, true, 1, 2, 0, false,
       "[gs] SetGsCrt interlace 1 mode 0x2 field 0"},
      {"ntsc mode 2, fixed", true, true, 1, 2, 0, true,
       "[gs] SetGsCrt interlace 1 mode 0x2 field 0"},
      {"pal mode 3", false, false, 0, 3, 1, true,
       "[gs] SetGsCrt interlace 0 mode 0x3 field 1"},
      {"pal mode 3, fixed", true, false, 0, 3, 1, false,
       "[gs] SetGsCrt interlace 0 mode 0x3 field 1"},
      {"hex upper case", false, true, 1, 0x1A, 1, false,
       "[gs] SetGsCrt interlace 1 mode 0x1A field 1"},
  };
  for (const CrtCase& c : cases) {
    SCOPED_TRACE(c.name);
    ps2::options.video_mode_fixed = c.fixed;
    ps2::options.pal.store(c.pal_before);
    testsupport::StderrCapture cap;
    hw::set_gs_crt(c.interlace, c.mode, c.field);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(ps2::options.pal.load(), c.pal_after);
    EXPECT_EQ(hw::state.crt_interlace, c.interlace);
    EXPECT_EQ(hw::state.crt_mode, c.mode);
    EXPECT_EQ(hw::state.crt_field, c.field);
  }
}

// ---- reset ----

TEST_F(Hw, ResetClearsDevicesKeepsCrtAndLeavesTimer3CountingWithoutEvent) {
  {
    testsupport::StderrCapture cap;
    hw::set_gs_crt(1, 2, 1);
    ps2::hw::io_write32(0x1000F400, 7);  // some unmodelled register
  }
  ASSERT_FALSE(hw::io_unmodelled().empty());
  hw::state.intc_status = hw::state.intc_latch = hw::state.intc_mask = 0xFF;
  hw::state.dstat = 0x00FF00FF;
  for (hw::EeTimer& t : hw::state.timers) t = hw::EeTimer{0x3FF, 5, 6, 0, 7, 8, 0};
  ps2::gs::on_vblank(true);
  hw::set_gs_imr(0);

  hw::reset();

  EXPECT_EQ(hw::state.intc_status, 0u);
  EXPECT_EQ(hw::state.intc_latch, 0u);
  EXPECT_EQ(hw::state.intc_mask, 0u);
  EXPECT_EQ(hw::state.dstat, 0u);
  // The GS reset keeps the field the vblank toggled.
  EXPECT_EQ(ps2::gs::read_priv(ps2::gs::kCsrAddr), 0x551B4000u | 1u << 13);
  EXPECT_EQ(hw::gs_imr(), 0x7F00u);
  EXPECT_TRUE(hw::io_unmodelled().empty());
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const hw::EeTimer& t = hw::state.timers[n];
    EXPECT_EQ(t.mode, n == 3 ? 0x183u : 0u);
    EXPECT_EQ(t.compare, 0u);
    EXPECT_EQ(t.hold, 0u);
    EXPECT_EQ(t.base_cycle, 0u);
    EXPECT_EQ(t.stored_count, 0u);
    EXPECT_EQ(ps2::event_due(hw::kTimerEvent0 + n), ps2::kNoEvent);
  }
  EXPECT_EQ(hw::state.crt_interlace, 1u);
  EXPECT_EQ(hw::state.crt_mode, 2u);
  EXPECT_EQ(hw::state.crt_field, 1u);
  // One count per scanline from cycle 0.
  set_now(5 * ps2::scanline_cycles() + 3);
  EXPECT_EQ(hw::timer_read(3, hw::kTimerCount), 5u);
}

// ---- restored events ----

TEST_F(Hw, EventActionRebuildsTimerAndVblankEndActions) {
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    SetUp();
    start_timer(n, hw::kModeCue | hw::kModeCmpe, 100);
    set_now(kStart + 200);
    auto action = hw::event_action(hw::kTimerEvent0 + n, kStart + 200);
    ASSERT_TRUE(action);
    action();
    EXPECT_EQ(hw::state.timers[n].mode & hw::kModeEquf, hw::kModeEquf);
    EXPECT_EQ(hw::state.intc_status, bit(9 + static_cast<u32>(n)));
  }
  SetUp();
  auto vbof = hw::event_action(hw::kVblankEndEvent, kStart);
  ASSERT_TRUE(vbof);
  vbof();
  EXPECT_EQ(hw::state.intc_status, bit(3));
}

TEST_F(Hw, EventActionOfOtherIdsIsEmpty) {
  const i32 ids[] = {7, 0, 6, -1, 17, 18};
  for (i32 id : ids) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(hw::event_action(id, kStart));
  }
}

}  // namespace
