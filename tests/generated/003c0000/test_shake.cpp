// Both sides' gauges with the shake, 0x3C2F40, and the mode flag 0x3C3120
// of unit 0x3C0000. Units 0x3D0000 (0x3D3228), 0x36C000 (0x36E158),
// 0x3A8000 (0x3A9698), 0x3CC000 (0x3CD868) and 0x3C4000 (0x3C6738) answer
// call by call and log each call's return address. The depth source
// 0x3C0098, the counter rows 0x3C1F08 and the gauge 0x3C23F0 of this unit
// are not written in this branch: runs that reach them halt there, and the
// tests enter at the return points after them. The counter records' timers,
// the side records' first halfwords, the pause words, the number's source
// word and the mode byte are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/0036c000/e_0036c000.h"
#include "generated/units/003a8000/e_003a8000.h"
#include "generated/units/003c4000/e_003c4000.h"
#include "generated/units/003cc000/e_003cc000.h"
#include "generated/units/003d0000/e_003d0000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

ANSWERS_IN_TURN_UNIT(003d0000)
ANSWERS_IN_TURN_UNIT(0036c000)
ANSWERS_IN_TURN_UNIT(003a8000)
ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(003c4000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3C0000>;
using answers_in_turn::answers;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kGauges = 0x3C2F40, kModeFlag = 0x3C3120;
constexpr u32 kDepthSource = 0x3C0098, kRows = 0x3C1F08, kGauge = 0x3C23F0;
constexpr u32 kLevel = 0x3D3228, kRunning = 0x36E158, kHeld = 0x3A9698, kStateEntry = 0x3CD868,
              kTwoDigits = 0x3C6738;
constexpr u32 kCounters = 0x1FAC8B8, kCounterBytes = 40;
constexpr u32 kSides = 0x879640, kSideBytes = 0xB8A0;
constexpr u32 kDepth = kGp - 0x69C0, kPauseA = kGp - 0x7210, kPauseB = kGp - 0x720C, kSource = kGp - 0x74C0;
constexpr u32 kRanking = 0x1FAC908, kModeByte = 0x43B7F8, kFlag8 = kGp - 0x628C;

// After the counter rows (0x3C2F78): the loop's registers are its own.
constexpr u32 kAfterRows = 0x3C2F78;
// The gauge calls' return points: the first order (side halfword 0), the other.
constexpr u32 kR1 = 0x3C305C, kR2 = 0x3C3070, kR3 = 0x3C3088, kR4 = 0x3C309C;

u32 timer(u32 k) { return kCounters + kCounterBytes * k; }
u8 fill(u32 i) { return static_cast<u8>(0x41 + 7 * i); }
u32 side(u32 k) { return kSides + kSideBytes * k; }

// The counter records with distinct bytes (each timer then set), the side
// records' first halfwords with their neighbours non-zero.
void write_records(i32 t0, i32 t1, u16 h0, u16 h1) {
  for (u32 i = 0; i < 2 * kCounterBytes + 8; ++i) ram(kCounters)[i] = fill(i);
  wr32(timer(0), static_cast<u32>(t0));
  wr32(timer(1), static_cast<u32>(t1));
  for (u32 k = 0; k < 2; ++k) {
    wr32(side(k) - 4, 0x5A5A5A5A);
    wr16(side(k), k ? h1 : h0);
    wr16(side(k) + 2, 0x7E7E);
  }
}

void gauge_answers(std::vector<u64> level, u64 running, u64 held) {
  answers.clear();
  for (const u64 v : level) answers[kLevel].push_back({v, 0});
  answers[kRunning] = {{running, 0}};
  answers[kHeld] = {{held, 0}};
}

class Shake : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
  const return_addresses::CallsOut calls_out_;

 public:
  // A run of the routine's frame (made already for an inner entry: ra at
  // sp+0x60 = 0x1000, each saved register its own value).
  static harness::Setup setup(std::function<void(EeContext&)> more, u32 frame = 0x70) {
    return {.init = from_marked(kSp, kGp,
                                [more, frame](EeContext& c) {
                                  return_addresses::rerun();
                                  if (frame) {
                                    for (u32 r = s0; r <= s5; ++r) wr64(kSp + 0x10 * (r - s0), 0x700 + r);
                                    wr64(kSp + 0x60, 0x1000);
                                  }
                                  if (more) more(c);
                                }),
            .memory = {{ram(kCounters), 2 * kCounterBytes + 8}, {ram(kGp - 0x8000), 0x8000}},
            .writes = {{kCounters, 2 * kCounterBytes}, {kDepth, 4}},
            .frame = frame};
  }

  // The loop's registers after the counter rows, for side `k`.
  static void loop_registers(EeContext& c, u32 k) {
    c.gpr[s0].lo = k;
    c.gpr[s1].lo = timer(k);
    c.gpr[s2].lo = side(k);
    c.gpr[s5].lo = kSideBytes;
  }
};

std::string missing(u32 target, u32 ra_value) { return halting_run::missing_code(target, ra_value); }

// ---- into the routine: the frame and the first two calls, not written here ----------------------------

TEST_F(Shake, TheFrameIsMadeAndTheDepthSourceCalled) {
  const harness::Outcome o = halting_run::run(kGauges, setup({}, 0), missing(kDepthSource, 0x3C2F6C));
  EXPECT_EQ(o.cycles, 11u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0x70);
  EXPECT_EQ(o.ctx.gpr[s1].lo, kCounters) << "counter record 0";
  for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(rd64(kSp - 0x70 + 0x10 * (r - s0)), harness::register_mark(r));
  EXPECT_EQ(rd64(kSp - 0x70 + 0x60), 0x1000u);
}

TEST_F(Shake, TheDepthIsTheSourcesAnswerTimesSixteen) {
  for (const u64 v : {u64{0x0FFF}, u64{0x08000001}, sx(0xFFFFFFFF), u64{0x123456789}}) {
    SCOPED_TRACE(v);
    const harness::Outcome o = halting_run::run(0x3C2F6C, setup([v](EeContext& c) {
                                                  wr32(kDepth - 4, 0x11111111);
                                                  wr32(kDepth + 4, 0x22222222);
                                                  c.gpr[v0].lo = v;
                                                }),
                                                missing(kRows, 0x3C2F78));
    EXPECT_EQ(rd32(kDepth), static_cast<u32>(v) << 4);
    EXPECT_EQ(rd32(kDepth - 4), 0x11111111u);
    EXPECT_EQ(rd32(kDepth + 4), 0x22222222u);
    EXPECT_EQ(o.cycles, 3u);
  }
}

// ---- one side's shake timer, up to its first gauge ------------------------------------------------------

struct Seen {
  u64 a1, back, front;
  u32 ra;
};

TEST_F(Shake, TheTimerStartsRunsAndStops) {
  // Level: 0x3D3228's answers in turn; running: 0x36E158's; held: 0x3A9698's.
  // The timer after the call, front and back, the calls made and the cycles
  // from after the counter rows to the first gauge call (arm of halfword 0).
  // A cleared timer goes from its clearing store straight to the draw,
  // without the timer's test (2) after it.
  const struct {
    const char* what;
    i32 before;
    std::vector<u64> level;
    u64 running, held;
    u32 pause_a, pause_b;
    i32 after;
    u64 front, back;
    std::vector<u32> calls;
    u64 cycles;
  } cases[] = {
      {"idle, the first level 0: no start", 0, {0, 9}, 1, 0, 0, 0, 0, 0, 15, {kLevel, kRunning, kHeld}, 43},
      {"idle, levels 5 and 15: starts at 30, runs one step", 0, {5, 15}, 1, 0, 0, 0, 29, 14, 1,
       {kLevel, kLevel, kRunning, kHeld}, 55},
      {"idle, second level 16: no start", 0, {5, 16}, 1, 0, 0, 0, 0, 0, 15, {kLevel, kLevel, kRunning, kHeld}, 48},
      {"idle, second level -1: starts", 0, {5, sx(0xFFFFFFFF)}, 1, 0, 0, 0, 29, 14, 1,
       {kLevel, kLevel, kRunning, kHeld}, 55},
      {"idle, a first level with the sign bit: asks again", 0, {sx(0x80000000), 0}, 1, 0, 0, 0, 29, 14, 1,
       {kLevel, kLevel, kRunning, kHeld}, 55},
      {"running at 7: 6, front 3", 7, {}, 1, 0, 0, 0, 6, 3, 12, {kRunning, kHeld}, 44},
      {"running at 2: 1, front 0", 2, {}, 1, 0, 0, 0, 1, 0, 15, {kRunning, kHeld}, 44},
      {"running at 1: the last step", 1, {}, 1, 0, 0, 0, 0, 0, 15, {kRunning, kHeld}, 44},
      {"a negative timer: -3, front -1 toward zero", -2, {}, 1, 0, 0, 0, -3, sx(0xFFFFFFFF), 16,
       {kRunning, kHeld}, 44},
      {"play not running: cleared", 7, {}, 0, 0, 0, 0, 0, 0, 15, {kRunning}, 27},
      {"play answering 2: cleared", 7, {}, 2, 0, 0, 0, 0, 0, 15, {kRunning}, 27},
      {"play with 1 only above bit 31: cleared", 7, {}, 0x100000001ull, 0, 0, 0, 0, 0, 15, {kRunning}, 27},
      {"first pause word: cleared", 7, {}, 1, 0, 0x80000000, 0, 0, 0, 15, {kRunning}, 30},
      {"second pause word: cleared", 7, {}, 1, 0, 0, 1, 0, 0, 15, {kRunning}, 33},
      {"held: cleared", 7, {}, 1, 1, 0, 0, 0, 0, 15, {kRunning, kHeld}, 37},
      {"held, a start in the same call cleared at once", 0, {5, 15}, 1, 1, 0, 0, 0, 0, 15,
       {kLevel, kLevel, kRunning, kHeld}, 22 + 2 + 9 + 4 + 1 + 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = halting_run::run(kAfterRows, setup([&k](EeContext& c) {
                                                  write_records(k.before, 0x3333, 0, 0);
                                                  gauge_answers(k.level, k.running, k.held);
                                                  wr32(kPauseA, k.pause_a);
                                                  wr32(kPauseB, k.pause_b);
                                                  c.gpr[s1].lo = kCounters;  // made before the first call
                                                }),
                                                missing(kGauge, kR1));
    EXPECT_EQ(static_cast<i32>(rd32(timer(0))), k.after);
    EXPECT_EQ(rd32(timer(1)), 0x3333u) << "side 1 untouched";
    EXPECT_EQ(rd32(timer(0) + 4), fill(4) | fill(5) << 8 | fill(6) << 16 | static_cast<u32>(fill(7)) << 24)
        << "the word after the timer";
    EXPECT_EQ(o.ctx.gpr[s3].lo, k.front);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.back);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, timer(1)) << "on to the next counter record";
    EXPECT_EQ(call_targets(o), k.calls);
    for (const harness::StubCall& l : stub_calls_to(o, kLevel)) {
      EXPECT_EQ(l.a[0], 0u);
      EXPECT_EQ(l.a[1], 0u);
    }
    std::vector<u64> ras;
    for (std::size_t i = 0; i < k.calls.size(); ++i) {
      const u32 t = k.calls[i];
      const bool second_level = t == kLevel && i > 0 && k.calls[i - 1] == kLevel;
      ras.push_back(t == kLevel ? (second_level ? 0x3C2FC0 : 0x3C2FB0) : t == kRunning ? 0x3C2FD8 : 0x3C3004);
    }
    EXPECT_EQ(return_addresses::returns(), ras);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Shake, AStartedShakeGivesFrontsFourteenDownToZero) {
  // Call n of the routine finds the timer call n - 1 left; the first one
  // starts it, the levels then answer 0, so the shake ends and stays off.
  i32 t = 0;
  for (u32 n = 0; n < 32; ++n) {
    SCOPED_TRACE(n);
    const harness::Outcome o = halting_run::run(kAfterRows, setup([t, n](EeContext& c) {
                                                  c.gpr[s1].lo = kCounters;
                                                  write_records(t, 0, 0, 0);
                                                  gauge_answers(n == 0 ? std::vector<u64>{1, 3, 0} : std::vector<u64>{0}, 1, 0);
                                                }),
                                                missing(kGauge, kR1));
    t = static_cast<i32>(rd32(timer(0)));
    const u64 front = n < 30 ? (29 - n) / 2 : 0;
    EXPECT_EQ(t, n < 30 ? static_cast<i32>(29 - n) : 0);
    EXPECT_EQ(o.ctx.gpr[s3].lo, front);
    EXPECT_EQ(o.ctx.gpr[a2].lo, 15 - front) << "the back";
  }
}

// ---- the two gauges of a side, in the order its first halfword gives -----------------------------------

TEST_F(Shake, TheSideHalfwordChoosesTheOrderOfItsTwoGauges) {
  // A halfword of 0 draws gauge 1 at the back first, then gauge 0 in front;
  // any other, gauge 0 at the back first. Each call halts here; the second
  // is entered at the first one's return point.
  const struct {
    u16 half;
    u32 first_ra, second_start, second_ra;
    u64 first_a1, second_a1;
  } cases[] = {
      {0x0000, kR1, kR1, kR2, 1, 0},
      {0x0100, kR3, kR3, kR4, 0, 1},
      {0x0001, kR3, kR3, kR4, 0, 1},
      {0x8000, kR3, kR3, kR4, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.half);
    const harness::Outcome first = halting_run::run(kAfterRows, setup([&k](EeContext& c) {
                                                      c.gpr[s1].lo = kCounters;
                                                      write_records(9, 0, k.half, 0);
                                                      gauge_answers({}, 1, 0);
                                                    }),
                                                    missing(kGauge, k.first_ra));
    EXPECT_EQ(first.ctx.gpr[a0].lo, 0u);
    EXPECT_EQ(first.ctx.gpr[a1].lo, k.first_a1);
    EXPECT_EQ(first.ctx.gpr[a2].lo, 15u - 4) << "the back";
    EXPECT_EQ(first.ctx.gpr[a3].lo, 0u);
    const harness::Outcome second = halting_run::run(k.second_start, setup([](EeContext& c) {
                                                       write_records(8, 0, 0, 0);
                                                       loop_registers(c, 1);
                                                       c.gpr[s3].lo = 4;
                                                       c.gpr[s4].lo = 11;
                                                     }),
                                                     missing(kGauge, k.second_ra));
    EXPECT_EQ(second.ctx.gpr[a0].lo, 1u) << "side k";
    EXPECT_EQ(second.ctx.gpr[a1].lo, k.second_a1);
    EXPECT_EQ(second.ctx.gpr[a2].lo, 4u) << "the front";
    EXPECT_EQ(second.ctx.gpr[a3].lo, 1u);
    EXPECT_EQ(second.cycles, 5u);
    EXPECT_TRUE(second.calls.empty());
  }
}

TEST_F(Shake, AfterSideZerosGaugesSideOneRuns) {
  // Entered after side 0's second gauge (either order): side 1's timer,
  // record and level calls, up to its first gauge.
  const struct {
    u32 start;
    u64 cycles_to_head;  // the rest of side 0's pass and the count test
  } cases[] = {{kR2, 2 + 3}, {kR4, 1 + 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start);
    const harness::Outcome o = halting_run::run(k.start, setup([](EeContext& c) {
                                                  write_records(0, 0, 0x0044, 0);
                                                  gauge_answers({2, 15}, 1, 0);
                                                  loop_registers(c, 0);
                                                  c.gpr[s1].lo = timer(1);
                                                }),
                                                missing(kGauge, kR1));
    EXPECT_EQ(rd32(timer(0)), 0u) << "side 0's timer untouched";
    EXPECT_EQ(rd32(timer(1)), 29u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[s2].lo, side(1));
    EXPECT_EQ(o.ctx.gpr[a0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, 1u);
    for (const harness::StubCall& l : stub_calls_to(o, kLevel)) EXPECT_EQ(l.a[0], 1u) << "side 1 asked";
    EXPECT_EQ(o.cycles, k.cycles_to_head + 55 - 4);
  }
}

// ---- the end: the two-digit number ------------------------------------------------------------------------

TEST_F(Shake, TheNumberIsSixSeventhsLessOneInSixties) {
  // ((6 x) / 7 - 1) / 60, each division truncating toward zero; LO keeps the
  // quotient, HI the remainder of the second.
  const struct {
    i32 x;
    i32 s, rem;
  } cases[] = {{420, 5, 59}, {0, 0, -1}, {70, 0, 59}, {71, 0, 59}, {72, 1, 0}, {-1, 0, -1},
               {-420, -6, -1}, {-71, -1, -1}, {3600, 51, 24}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x);
    const i32 host_s = ((6 * k.x) / 7 - 1) / 60, host_rem = ((6 * k.x) / 7 - 1) % 60;
    ASSERT_EQ(host_s, k.s);
    ASSERT_EQ(host_rem, k.rem);
    for (const u32 start : {kR4, kR2}) {
      SCOPED_TRACE(testing::Message() << std::hex << start);
      const harness::Outcome o = harness::checked_run(start, setup([&k](EeContext& c) {
                                                        write_records(0, 0, 0, 0);
                                                        loop_registers(c, 1);
                                                        wr32(kSource, static_cast<u32>(k.x));
                                                        wr32(kSource - 4, 0x99);
                                                        wr32(kSource + 4, 0x98);
                                                      }));
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kStateEntry, kTwoDigits}));
      EXPECT_EQ(o.calls[0].a[0], 0u);
      EXPECT_EQ(o.calls[0].a[1], 1u);
      EXPECT_EQ(o.calls[1].a[0], 0u);
      EXPECT_EQ(o.calls[1].a[1], sx(static_cast<u32>(k.s)));
      EXPECT_EQ(o.calls[1].a[2], 0x140u);
      EXPECT_EQ(o.calls[1].a[3], 6u);
      EXPECT_EQ(return_addresses::returns(), (std::vector<u64>{0x3C30E8, 0x1000}))
          << "the number is drawn by a jump: 0x3C6738 returns to the caller";
      EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(k.s)));
      EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(k.rem)));
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x70);
      for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x700u + r);
      EXPECT_EQ(o.cycles, (start == kR4 ? 1u + 3 : 2u + 3) + 15 + 13);
    }
  }
}

// ---- 0x3C3120 ------------------------------------------------------------------------------------------

TEST_F(Shake, TheModeFlagIsOneInModeEightOnly) {
  const struct {
    u8 mode;
    u32 flag;
    u64 v0, cycles;
  } cases[] = {{8, 1, 1, 9}, {0, 0, 0x440000, 8}, {7, 0, 0x440000, 8}, {9, 0, 0x440000, 8},
               {0x88, 0, 0x440000, 8}, {0xF8, 0, 0x440000, 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.mode));
    const harness::Outcome o = harness::checked_run(
        kModeFlag, {.init = from_marked(kSp, kGp,
                                        [&k](EeContext&) {
                                          // Neighbours that read 8 with a wider load.
                                          wr32(kModeByte - 4, 0x08080808);
                                          wr32(kModeByte, 0x08080800u | k.mode);
                                          wr32(kRanking - 4, 0xA1A2A3A4);
                                          wr32(kRanking, 0xDEADBEEF);
                                          wr32(kRanking + 4, 0xB1B2B3B4);
                                          wr32(kFlag8 - 4, 0x66666666);
                                          wr32(kFlag8, 0x55555555);
                                          wr32(kFlag8 + 4, 0x77777777);
                                        }),
                    .memory = {{ram(kModeByte - 4), 12}, {ram(kRanking - 4), 12}, {ram(kFlag8 - 4), 12}},
                    .writes = {{kRanking, 4}, {kFlag8, 4}}});
    EXPECT_EQ(rd32(kRanking), 0u);
    EXPECT_EQ(rd32(kRanking - 4), 0xA1A2A3A4u);
    EXPECT_EQ(rd32(kRanking + 4), 0xB1B2B3B4u);
    EXPECT_EQ(rd32(kFlag8), k.flag);
    EXPECT_EQ(rd32(kFlag8 - 4), 0x66666666u);
    EXPECT_EQ(rd32(kFlag8 + 4), 0x77777777u);
    EXPECT_EQ(rd32(kModeByte), 0x08080800u | k.mode) << "the mode byte is only read";
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.calls.empty());
  }
}

// ---- the family's entries ------------------------------------------------------------------------------

TEST_F(Shake, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // the misses and entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{0x3C2F40, 0x3C3150}});
  EXPECT_EQ(mine.size() - 1, 14u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               harness::mark_registers(c);
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               answers.clear();
                               write_records(3, 0, 0, 1);
                               Shake::loop_registers(c, 1);
                               wr64(kSp + 0x60, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = {{kCounters, 2 * kCounterBytes}, {kDepth, 4}, {kRanking, 4}, {kFlag8, 4}},
                         .frame = 0x70};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
