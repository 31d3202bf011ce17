// Both sides' gauges with the shake, 0x3C2F40, and the mode flag 0x3C3120
// of unit 0x3C0000. Runs go end to end through this unit's depth source
// 0x3C0098, counter rows 0x3C1F08, gauge 0x3C23F0 and panel 0x3C1DA0; units
// 0x3D0000 (0x3D3228), 0x36C000 (0x36E158), 0x3A8000 (0x3A9698), 0x3CC000
// (the draw-state and sprite routines, 0x3CF230, 0x3CF1C0), 0x39C000
// (0x39C778), 0x40C000 (0x40EBA0) and 0x3C4000 (0x3C6738) answer call by
// call and log each call's return address. The counter records' timers, the
// side records' first halfwords and floats, the panel records (through the
// gauge's fixtures), the pause words, the number's source word and the mode
// byte are fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "generated/units/0036c000/e_0036c000.h"
#include "generated/units/0039c000/e_0039c000.h"
#include "generated/units/003a8000/e_003a8000.h"
#include "generated/units/003c4000/e_003c4000.h"
#include "generated/units/003cc000/e_003cc000.h"
#include "generated/units/003d0000/e_003d0000.h"
#include "generated/units/0040c000/e_0040c000.h"
#include "tests/generated/003c0000/counter_records.h"
#include "tests/generated/003c0000/gauge_fixtures.h"
#include "tests/generated/003c0000/panel_records.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

ANSWERS_IN_TURN_UNIT(003d0000)
ANSWERS_IN_TURN_UNIT(0036c000)
ANSWERS_IN_TURN_UNIT(003a8000)
ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(003c4000)
ANSWERS_IN_TURN_UNIT(0039c000)
ANSWERS_IN_TURN_UNIT(0040c000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3C0000>;
using answers_in_turn::answers;
using answers_in_turn::by_registers;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kGauges = 0x3C2F40, kGaugesEnd = 0x3C3120, kModeFlag = 0x3C3120;
constexpr u32 kDepthSource = 0x3C0098, kRows = 0x3C1F08, kGauge = 0x3C23F0, kPanel = 0x3C1DA0;
constexpr u32 kLevel = 0x3D3228, kRunning = 0x36E158, kHeld = 0x3A9698, kStateEntry = 0x3CD868,
              kTwoDigits = 0x3C6738, kRatio = 0x40EBA0, kSprite = 0x3CE318, kIcon = 0x3CF1C0,
              kPanelNumber = 0x3CF230, kPanelPause = 0x39C778;
using counter_records::kCounterBytes;
using counter_records::kCounters;
using panel_records::kSideStride;
constexpr u32 kDepth = kGp - 0x69C0, kPauseA = kGp - 0x7210, kPauseB = kGp - 0x720C, kSource = kGp - 0x74C0;
constexpr u32 kRanking = 0x1FAC908, kModeByte = 0x43B7F8, kFlag8 = kGp - 0x628C;
constexpr u32 kBackgrounds = 0x51F678;
constexpr u32 kRatioA = 0x879C60, kRatioB = 0x885500, kC0 = 0x433468, kC1 = 0x433478;

// The gauge calls' return points: the first order (side halfword 0), the other.
constexpr u32 kR1 = 0x3C305C, kR2 = 0x3C3070, kR3 = 0x3C3088, kR4 = 0x3C309C;
// The return points of the shake's own calls of 0x3D3228 (first, second),
// 0x36E158 and 0x3A9698.
constexpr u32 kLevelRa1 = 0x3C2FB0, kLevelRa2 = 0x3C2FC0, kRunningRa = 0x3C2FD8, kHeldRa = 0x3C3004;

// Word +0x00 of counter record k: side k's shake timer.
u32 timer(u32 k) { return counter_records::counter_at(k) + counter_records::kShake * 4; }
u8 fill(u32 i) { return static_cast<u8>(0x41 + 7 * i); }
using panel_records::side_record;

// Panel (i, j) for the gauge: present, a full scale of 24000 so that a
// value v is drawn v / 100 pixels long, and first and second values of their
// own; the trailing value already at the first, no rise, hit or flash.
gauge_fixtures::Panel panel_of(u32 i, u32 j) {
  const i32 n = static_cast<i32>(2 * i + j);
  return {1, 100 * (10 + n), 100 * (20 + n), 24000, 0, 0, 0x3000 + n, 0x4000 + n, 0};
}

// The counter records with distinct bytes (each timer and trailing value
// then set), the side records' first halfwords with their neighbours
// non-zero, the panel records and the gauge's arrays.
void write_records(i32 t0, i32 t1, u16 h0, u16 h1) {
  gauge_fixtures::fill_junk();
  for (u32 i = 0; i < 2 * kCounterBytes + 8; ++i) ram(kCounters)[i] = fill(i);
  wr32(timer(0), static_cast<u32>(t0));
  wr32(timer(1), static_cast<u32>(t1));
  for (u32 k = 0; k < 2; ++k) {
    wr32(side_record(k) - 4, 0x5A5A5A5A);
    wr16(side_record(k), k ? h1 : h0);
    wr16(side_record(k) + 2, 0x7E7E);
    ram(side_record(k) + 0x12A)[0] = 0;  // no hit
    for (u32 j = 0; j < 2; ++j) {
      gauge_fixtures::put(gauge_fixtures::panel(k, j), panel_of(k, j));
      // The panel's item (its background byte's index) and second number.
      wr32(gauge_fixtures::panel(k, j), 1 + 2 * k + j);
      wr32(gauge_fixtures::panel(k, j) + 4, 0x20 + 2 * k + j);
      wr32(timer(k) + 4 + 4 * j, static_cast<u32>(panel_of(k, j).first));
    }
  }
  std::memset(ram(gauge_fixtures::kArrays), 0, gauge_fixtures::kArrayBytes);
  // The panels' background bytes by item: 1 and 3 non-zero.
  wr32(kBackgrounds, 0x00000100);
  wr32(kBackgrounds + 4, 0x00000007 | 0x5500);
  wr32(kModeByte, 0x02070800);  // mode 0, neighbours that would read 8, 7 or 2 wider
}

// The scripted answers: 0x3D3228's per side in turn, 0x36E158's for side 0
// (side 1 finds play running), 0x3A9698's to the shake's call for side 0
// (0 to every other call), 0x39C778 answering 0 and 0x40EBA0 `ratio`.
struct Script {
  std::vector<u64> level[2];
  u64 running = 1, held = 0, ratio = 0x123;
};
inline Script g_script;
inline std::size_t g_levels_taken[2];

void script(const Script& s) {
  g_script = s;
  answers.clear();
  by_registers.clear();
  by_registers[kLevel] = [](EeContext& c) -> u64 {
    const u32 k = c.gpr[a0].lo ? 1 : 0;
    const std::vector<u64>& v = g_script.level[k];
    if (v.empty()) return 0;
    return v[std::min(g_levels_taken[k]++, v.size() - 1)];
  };
  by_registers[kRunning] = [](EeContext& c) -> u64 { return c.gpr[s0].lo == 0 ? g_script.running : 1; };
  by_registers[kHeld] = [](EeContext& c) -> u64 {
    return c.gpr[ra].lo == kHeldRa && c.gpr[s0].lo == 0 ? g_script.held : 0;
  };
  answers[kPanelPause] = {{0, 0}};
  answers[kRatio] = {{s.ratio, 0}};
  answers[kPanelNumber] = {{0x5D, 0}};
}

// One gauge call as its effects show it: the side and panel 0x3C23F0 was
// entered with, the position of its first cap sprite and, for a call with
// the panel flag, the position 0x3C1DA0 drew the panel's icon at.
struct Drawn {
  u64 side, j;
  i32 cap_x, cap_y;
  bool panel;
  i32 panel_x, panel_y;
  bool operator==(const Drawn&) const = default;
};

// What the description gives for a call with offset d and flag `panel`.
Drawn expected_gauge(u32 i, u32 j, i32 d, bool panel) {
  return {i, j, i ? d + 361 : 20 - d, 30 - d, panel, panel ? (i ? d + 490 : 20 - d) : 0, panel ? 58 - d : 0};
}

std::vector<Drawn> gauges_drawn(const harness::Outcome& o) {
  std::vector<Drawn> d;
  for (const return_addresses::Call& c : return_addresses::log())
    if (c.target == kGauge) d.push_back({c.a0, c.a1, 0, 0, false, 0, 0});
  std::size_t n = 0;
  bool panel = false;
  i32 px = 0, py = 0;
  for (const harness::StubCall& c : o.calls) {
    if (c.target == kIcon) {
      panel = true;
      px = static_cast<i32>(c.a[2]);
      py = static_cast<i32>(c.a[3]);
    }
    if (c.target == kSprite && c.a[1] == 0x33 && n < d.size()) {
      d[n].cap_x = static_cast<i32>(c.a[3]);
      d[n].cap_y = static_cast<i32>(c.t[0]);
      d[n].panel = panel;
      d[n].panel_x = panel ? px : 0;
      d[n].panel_y = panel ? py : 0;
      panel = false;
      ++n;
    }
  }
  return d;
}

// A side's two gauges in the order its halfword gives, with its front.
void side_gauges(std::vector<Drawn>& w, u32 k, u16 half, i32 front) {
  if (half == 0) {
    w.push_back(expected_gauge(k, 1, 15 - front, false));
    w.push_back(expected_gauge(k, 0, front, true));
  } else {
    w.push_back(expected_gauge(k, 0, 15 - front, false));
    w.push_back(expected_gauge(k, 1, front, true));
  }
}

// The shake timer's calls of 0x3D3228, 0x36E158 and 0x3A9698 (ra inside
// the routine: the gauge's own calls of 0x3A9698 left out).
std::vector<return_addresses::Call> own_calls() {
  std::vector<return_addresses::Call> r;
  for (const return_addresses::Call& c : return_addresses::log())
    if (c.ra >= kGauges && c.ra < kGaugesEnd && (c.target == kLevel || c.target == kRunning || c.target == kHeld))
      r.push_back(c);
  return r;
}

// A side pass's charges from the loop head to its first gauge call (the
// call's own 4 included), by path.
constexpr u64 kIdle = 39, kStarted = 51, kSecondTooHigh = 44, kRunningOn = 40, kNotRunning = 23,
              kPauseFirst = 26, kPauseSecond = 29, kHeldStop = 33, kHeldStart = 44;
// The shake's own charges for a run whose sides take these paths and halfwords.
u64 shake_own(u64 to_first0, u16 h0, u64 to_first1, u16 h1) {
  return 11 + 3 + 4 + (to_first0 + 5 + (h0 == 0 ? 5 : 4)) + (to_first1 + 5 + (h1 == 0 ? 5 : 4)) + 15 + 13;
}

class Shake : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    answers.clear();
    by_registers.clear();
  }
  void TearDown() override { by_registers.clear(); }
  const return_addresses::Watch watch_{{kDepthSource, kRows, kGauge, kPanel}};

 public:
  // The stores the routine and its callees may make: the counter records,
  // the gauge's arrays and panel records, the depth, colour and saved words.
  static harness::Spans writes() {
    return {{gauge_fixtures::kArrays, gauge_fixtures::kArrayBytes + 2 * kCounterBytes},
            {gauge_fixtures::kPanels, gauge_fixtures::kPanelBytes},
            {kDepth, 4},
            {kGp - 0x69B8, 8},
            {kGp - 0x6298, 8}};
  }
  // A run of the routine's frame (made already for an inner entry: ra at
  // sp+0x60 = 0x1000, each saved register its own value).
  static harness::Setup setup(std::function<void(EeContext&)> more, u32 frame = 0x70) {
    return {.init = from_marked(kSp, kGp,
                                [more, frame](EeContext& c) {
                                  return_addresses::rerun();
                                  g_levels_taken[0] = g_levels_taken[1] = 0;
                                  if (frame) {
                                    for (u32 r = s0; r <= s5; ++r) wr64(kSp + 0x10 * (r - s0), 0x700 + r);
                                    wr64(kSp + 0x60, 0x1000);
                                  }
                                  if (more) more(c);
                                }),
            .memory = {{ram(kCounters), 2 * kCounterBytes + 8},
                       {ram(kGp - 0x8000), 0x8000},
                       {ram(gauge_fixtures::kPanels), gauge_fixtures::kPanelBytes},
                       {ram(gauge_fixtures::kArrays), gauge_fixtures::kArrayBytes}},
            .writes = writes(),
            .frame = frame};
  }
  // A whole run from the routine's first instruction.
  static harness::Setup whole(std::function<void(EeContext&)> more) { return setup(std::move(more), 0); }

  // The loop's registers after the counter rows, for side `k`.
  static void loop_registers(EeContext& c, u32 k) {
    c.gpr[s0].lo = k;
    c.gpr[s1].lo = timer(k);
    c.gpr[s2].lo = side_record(k);
    c.gpr[s5].lo = kSideStride;
  }

  // The routine's own charges and each callee of this unit's, which add up
  // to the run's.
  static void expect_charges(const harness::Setup& s, u64 own) {
    const harness::OwnCycles all = harness::own_cycles(kGauges, kGauges, kGaugesEnd, s);
    EXPECT_EQ(all.own, own) << "the shake's own charges";
    u64 sum = all.own;
    const u64 depth = harness::own_cycles(kGauges, kDepthSource, 0x3C0108, s).own;
    EXPECT_EQ(depth, 24u + 3) << "the depth source";
    sum += depth;
    sum += harness::own_cycles(kGauges, kRows, kGauge, s).own;
    sum += harness::own_cycles(kGauges, kGauge, 0x3C2D48, s).own;
    sum += harness::own_cycles(kGauges, kPanel, 0x3C1EC0, s).own;
    EXPECT_EQ(sum, all.o.cycles) << "no other code charged";
  }
};

// ---- into the routine: the frame, the depth source and the counter rows ----------------------------------

TEST_F(Shake, TheFrameIsMadeAndTheDepthSourceCalled) {
  const harness::Setup s = whole([](EeContext&) {
    write_records(7, 7, 0, 0);
    script({});
  });
  const harness::Outcome o = harness::checked_run(kGauges, s);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s5; ++r) {
    EXPECT_EQ(rd64(kSp - 0x70 + 0x10 * (r - s0)), harness::register_mark(r));
    EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "restored";
  }
  EXPECT_EQ(rd64(kSp - 0x70 + 0x60), 0x1000u);
  // The depth source first, then the counter rows, each with its return point.
  const std::vector<return_addresses::Call>& log = return_addresses::log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].target, kDepthSource);
  EXPECT_EQ(log[0].ra, 0x3C2F6Cu);
  std::size_t rows = 0;
  while (rows < log.size() && log[rows].target != kRows) ++rows;
  ASSERT_LT(rows, log.size());
  EXPECT_EQ(log[rows].ra, 0x3C2F78u);
  for (std::size_t n = 0; n < rows; ++n) EXPECT_NE(log[n].target, kGauge) << "the rows before any gauge";
  expect_charges(s, shake_own(kRunningOn, 0, kRunningOn, 0));
}

TEST_F(Shake, TheDepthIsTheSourcesAnswerTimesSixteen) {
  // 0x3C0098 hands 0x40EBA0 c0 + c1 / (max(f0, f1) + 1000) and passes its
  // answer on; the depth word is that answer shifted by 4.
  const float f0 = 500.0f, f1 = 1500.0f, c0 = 0.25f, c1 = 5000.0f;
  const float want = c0 + c1 / ((f0 < f1 ? f1 : f0) + 1000.0f);
  for (const u64 v : {u64{0x0FFF}, u64{0x08000001}, sx(0xFFFFFFFF), u64{0x123456789}}) {
    SCOPED_TRACE(v);
    const harness::Setup s = whole([&](EeContext&) {
      write_records(0, 0, 0, 0);
      Script sc;
      sc.ratio = v;
      script(sc);
      wr32(kDepth - 4, 0x11111111);
      wr32(kDepth + 4, 0x22222222);
      wr32(kRatioA, std::bit_cast<u32>(f0));
      wr32(kRatioB, std::bit_cast<u32>(f1));
      wr32(kC0, std::bit_cast<u32>(c0));
      wr32(kC1, std::bit_cast<u32>(c1));
    });
    const harness::Outcome o = harness::checked_run(kGauges, s);
    EXPECT_EQ(rd32(kDepth), static_cast<u32>(v) << 4);
    EXPECT_EQ(rd32(kDepth - 4), 0x11111111u);
    EXPECT_EQ(rd32(kDepth + 4), 0x22222222u);
    const std::vector<harness::StubCall> ratio = stub_calls_to(o, kRatio);
    ASSERT_EQ(ratio.size(), 1u);
    EXPECT_EQ(ratio[0].f12, std::bit_cast<u32>(want));
    EXPECT_EQ(o.calls.front().target, kRatio) << "the depth before anything is drawn";
    expect_charges(s, shake_own(kIdle, 0, kIdle, 0));
  }
}

// ---- one side's shake timer and its gauges -------------------------------------------------------------

TEST_F(Shake, TheTimerStartsRunsAndStops) {
  // Level: 0x3D3228's answers in turn for side 0; running: 0x36E158's; held:
  // 0x3A9698's to the shake. Side 1 runs at 7 throughout (6, front 3) unless
  // a pause word clears it too. The timer after the call, front and back,
  // the shake's calls and its charges to side 0's first gauge call.
  const struct {
    const char* what;
    i32 before;
    std::vector<u64> level;
    u64 running, held;
    u32 pause_a, pause_b;
    i32 after;
    i32 front;
    std::vector<u32> calls;
    u64 to_first;
  } cases[] = {
      {"idle, the first level 0: no start", 0, {0, 9}, 1, 0, 0, 0, 0, 0, {kLevel, kRunning, kHeld}, kIdle},
      {"idle, levels 5 and 15: starts at 30, runs one step", 0, {5, 15}, 1, 0, 0, 0, 29, 14,
       {kLevel, kLevel, kRunning, kHeld}, kStarted},
      {"idle, second level 16: no start", 0, {5, 16}, 1, 0, 0, 0, 0, 0, {kLevel, kLevel, kRunning, kHeld},
       kSecondTooHigh},
      {"idle, second level -1: starts", 0, {5, sx(0xFFFFFFFF)}, 1, 0, 0, 0, 29, 14,
       {kLevel, kLevel, kRunning, kHeld}, kStarted},
      {"idle, a first level with the sign bit: asks again", 0, {sx(0x80000000), 0}, 1, 0, 0, 0, 29, 14,
       {kLevel, kLevel, kRunning, kHeld}, kStarted},
      {"running at 7: 6, front 3", 7, {}, 1, 0, 0, 0, 6, 3, {kRunning, kHeld}, kRunningOn},
      {"running at 2: 1, front 0", 2, {}, 1, 0, 0, 0, 1, 0, {kRunning, kHeld}, kRunningOn},
      {"running at 1: the last step", 1, {}, 1, 0, 0, 0, 0, 0, {kRunning, kHeld}, kRunningOn},
      {"a negative timer: -3, front -1 toward zero", -2, {}, 1, 0, 0, 0, -3, -1, {kRunning, kHeld}, kRunningOn},
      {"play not running: cleared", 7, {}, 0, 0, 0, 0, 0, 0, {kRunning}, kNotRunning},
      {"play answering 2: cleared", 7, {}, 2, 0, 0, 0, 0, 0, {kRunning}, kNotRunning},
      {"play with 1 only above bit 31: cleared", 7, {}, 0x100000001ull, 0, 0, 0, 0, 0, {kRunning}, kNotRunning},
      {"first pause word: cleared", 7, {}, 1, 0, 0x80000000, 0, 0, 0, {kRunning}, kPauseFirst},
      {"second pause word: cleared", 7, {}, 1, 0, 0, 1, 0, 0, {kRunning}, kPauseSecond},
      {"held: cleared", 7, {}, 1, 1, 0, 0, 0, 0, {kRunning, kHeld}, kHeldStop},
      {"held, a start in the same call cleared at once", 0, {5, 15}, 1, 1, 0, 0, 0, 0,
       {kLevel, kLevel, kRunning, kHeld}, kHeldStart},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = whole([&k](EeContext&) {
      write_records(k.before, 7, 0, 0);
      Script sc;
      sc.level[0] = k.level;
      sc.running = k.running;
      sc.held = k.held;
      script(sc);
      wr32(kPauseA, k.pause_a);
      wr32(kPauseB, k.pause_b);
    });
    const harness::Outcome o = harness::checked_run(kGauges, s);
    const bool paused = k.pause_a || k.pause_b;
    EXPECT_EQ(static_cast<i32>(rd32(timer(0))), k.after);
    EXPECT_EQ(rd32(timer(1)), paused ? 0u : 6u) << "side 1";
    EXPECT_EQ(rd32(timer(0) + 4), static_cast<u32>(panel_of(0, 0).first)) << "the trailing value after the timer";
    std::vector<Drawn> want;
    side_gauges(want, 0, 0, k.front);
    side_gauges(want, 1, 0, paused ? 0 : 3);
    EXPECT_EQ(gauges_drawn(o), want);
    // The shake's own calls, side 0's then side 1's (running, held).
    std::vector<return_addresses::Call> calls;
    for (std::size_t i = 0; i < k.calls.size(); ++i) {
      const u32 t = k.calls[i];
      const bool second_level = t == kLevel && i > 0 && k.calls[i - 1] == kLevel;
      calls.push_back({t, t == kLevel ? (second_level ? kLevelRa2 : kLevelRa1) : t == kRunning ? kRunningRa : kHeldRa,
                       0, 0});
    }
    calls.push_back({kRunning, kRunningRa, 1, 0});
    if (!paused) calls.push_back({kHeld, kHeldRa, 1, 0});
    // 0x36E158 and 0x3A9698 take no arguments: the side shows in the order.
    const std::vector<return_addresses::Call> seen = own_calls();
    ASSERT_EQ(seen.size(), calls.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].target, calls[i].target) << i;
      EXPECT_EQ(seen[i].ra, calls[i].ra) << i;
      if (seen[i].target == kLevel) {
        EXPECT_EQ(seen[i].a0, 0u);
        EXPECT_EQ(seen[i].a1, 0u);
      }
    }
    expect_charges(s, shake_own(k.to_first, 0, paused ? (k.pause_a ? kPauseFirst : kPauseSecond) : kRunningOn, 0));
  }
}

TEST_F(Shake, AStartedShakeGivesFrontsFourteenDownToZero) {
  // Call n of the routine finds the timer call n - 1 left; the first one
  // starts it, the levels then answer 0, so the shake ends and stays off.
  // Side 1 stays idle. Each call's gauges are drawn with front and back.
  i32 t = 0;
  for (u32 n = 0; n < 32; ++n) {
    SCOPED_TRACE(n);
    const harness::Setup s = whole([t, n](EeContext&) {
      write_records(t, 0, 0, 0);
      Script sc;
      sc.level[0] = n == 0 ? std::vector<u64>{1, 3, 0} : std::vector<u64>{0};
      script(sc);
    });
    const harness::Outcome o = harness::checked_run(kGauges, s);
    t = static_cast<i32>(rd32(timer(0)));
    const i32 front = n < 30 ? static_cast<i32>(29 - n) / 2 : 0;
    EXPECT_EQ(t, n < 30 ? static_cast<i32>(29 - n) : 0);
    EXPECT_EQ(rd32(timer(1)), 0u);
    std::vector<Drawn> want;
    side_gauges(want, 0, 0, front);
    side_gauges(want, 1, 0, 0);
    EXPECT_EQ(gauges_drawn(o), want) << "front " << front << ", back " << 15 - front;
    if (n == 0 || n == 15 || n == 30) expect_charges(s, shake_own(n == 0 ? kStarted : n < 30 ? kRunningOn : kIdle, 0, kIdle, 0));
  }
}

// ---- the two gauges of a side, in the order its first halfword gives -----------------------------------

TEST_F(Shake, TheSideHalfwordChoosesTheOrderOfItsTwoGauges) {
  // A halfword of 0 draws gauge 1 at the back first, then gauge 0 in front
  // with its panel; any other, gauge 0 at the back first. Side 1 takes the
  // other order each time; timers 9 and 8 give fronts 4 and 3.
  const struct {
    u16 half, other;
  } cases[] = {{0x0000, 0x0100}, {0x0100, 0x0000}, {0x0001, 0x0000}, {0x8000, 0x0000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.half);
    const harness::Setup s = whole([&k](EeContext&) {
      write_records(9, 8, k.half, k.other);
      script({});
    });
    const harness::Outcome o = harness::checked_run(kGauges, s);
    std::vector<Drawn> want;
    side_gauges(want, 0, k.half, 4);
    side_gauges(want, 1, k.other, 3);
    EXPECT_EQ(gauges_drawn(o), want);
    // The gauge calls' return points show the arms.
    std::vector<u32> ras;
    for (const return_addresses::Call& c : return_addresses::log())
      if (c.target == kGauge) ras.push_back(c.ra);
    EXPECT_EQ(ras, (std::vector<u32>{k.half ? kR3 : kR1, k.half ? kR4 : kR2, k.other ? kR3 : kR1,
                                     k.other ? kR4 : kR2}));
    expect_charges(s, shake_own(kRunningOn, k.half, kRunningOn, k.other));
  }
}

TEST_F(Shake, AfterSideZerosGaugesSideOneRuns) {
  // After side 0's second gauge (either order): side 1's timer, record and
  // level calls, and its gauges with the started shake.
  for (const u16 h0 : {u16{0}, u16{0x0044}}) {
    SCOPED_TRACE(h0);
    const harness::Setup s = whole([h0](EeContext&) {
      write_records(0, 0, h0, 0);
      Script sc;
      sc.level[1] = {2, 15};
      script(sc);
    });
    const harness::Outcome o = harness::checked_run(kGauges, s);
    EXPECT_EQ(rd32(timer(0)), 0u) << "side 0 idle";
    EXPECT_EQ(rd32(timer(1)), 29u);
    std::vector<Drawn> want;
    side_gauges(want, 0, h0, 0);
    side_gauges(want, 1, 0, 14);
    EXPECT_EQ(gauges_drawn(o), want);
    std::vector<u64> sides;
    for (const return_addresses::Call& c : own_calls())
      if (c.target == kLevel) sides.push_back(c.a0);
    EXPECT_EQ(sides, (std::vector<u64>{0, 1, 1})) << "side 0 asked once, side 1 twice";
    expect_charges(s, shake_own(kIdle, h0, kStarted, 0));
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
  harness::Setup s{.init =
                             [](EeContext& c) {
                               harness::mark_registers(c);
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               write_records(3, 0, 0, 1);
                               script({});
                               Shake::loop_registers(c, 1);
                               wr64(kSp + 0x60, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = Shake::writes(),
                         .frame = 0x70};
  s.writes.push_back({kRanking, 4});
  s.writes.push_back({kFlag8, 4});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
