#include "runtime/fast_forward.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/memory.h"
#include "runtime/watch.h"

namespace {

using ps2::ee_ram;

constexpr u32 kGp = 0x1065BC;  // generator state at 0x100000, flag word at 0x10013C
constexpr u32 kFlag = 0x2A;

u32 state_addr(u32 g) { return g - 0x65BC; }
u32 flag_addr(u32 g) { return g - 0x6480; }

// Words outside RAM read as zero and writes there are dropped, for scenes
// whose gp points out of range on purpose.
u32 ram32(u32 a) {
  if (a > ps2::kEeRamSize - 4) return 0;
  u32 v;
  std::memcpy(&v, ee_ram + a, 4);
  return v;
}
void put32(u32 a, u32 v) {
  if (a <= ps2::kEeRamSize - 4) std::memcpy(ee_ram + a, &v, 4);
}

// Known contents for all three windows; the loop windows overlap by two words
// and so must agree there.
ps2::WaitLoopWindows test_windows() {
  ps2::WaitLoopWindows w = ps2::kWaitLoopWindows;
  w[0] = {0x398CE8, true, {0x27BDFFE0, 0xFFBF0010, 0x0000802D, 0x24100001, 0x0C0D719E, 0x00000000,
                           0x8F839B80, 0x1070FFFC}};
  w[1] = {0x398D00, true, {0x8F839B80, 0x1070FFFC, 0x00000000, 0xDFBF0010, 0x03E00008, 0x27BD0020,
                           0x00000000, 0x00000000}};
  return w;
}

void write_windows(const ps2::WaitLoopWindows& ws) {
  for (const ps2::CodeWindow& w : ws)
    for (u32 i = 0; i < 8; ++i) put32(w.start + 4 * i, w.words[i]);
}

// What the budget routine saw, and what it answers.
struct RoutineLog {
  int calls = 0;
  EeContext seen{};
  bool leave = false;
};
RoutineLog g_log;

bool recording_routine(EeContext& ctx) {
  ++g_log.calls;
  g_log.seen = ctx;
  return g_log.leave;
}

// A context and memory in which the fast-forward applies.
struct Scene {
  EeContext ctx{};
  ps2::WaitLoopWindows windows = test_windows();
  u32 depth = 5;

  Scene(u32 g = kGp, i32 budget = 100, u32 x = 0x12345678) {
    ps2::watch = ps2::WatchState{};
    g_log = RoutineLog{};
    write_windows(windows);
    for (u32 i = 0; i < 32; ++i) ctx.gpr[i] = {0x1111111100000000ull + i, 0x2222222200000000ull + i};
    ctx.gpr[28].lo = 0xFFFFFFFF00000000ull | g;  // only the low half of gp counts
    ctx.gpr[16].lo = kFlag;
    ctx.pc = 0x398CF8;
    ctx.budget = budget;
    put32(state_addr(g), x);
    put32(flag_addr(g), kFlag);
  }

  u32 run() { return ps2::fast_forward_wait_loop_with(ctx, depth, windows, recording_routine); }
};

bool same_ctx(const EeContext& a, const EeContext& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The oracle: the translated loop, one pass at a time.
struct Passes {
  u32 x;
  i64 budget;
};
Passes run_passes(u32 x, i64 budget) {
  do {
    x = 5 * x + 1;
    budget -= 12;
  } while (budget >= 0);
  return {x, budget};
}

// 5^n x + (5^n - 1)/4 with the power taken modulo 2^34 so the division is exact.
u32 closed_form(u32 x, u64 n) {
  const u64 mask = (1ull << 34) - 1;
  u64 p = 1, b = 5;
  for (; n; n >>= 1) {
    if (n & 1) p = (p * b) & mask;
    b = (b * b) & mask;
  }
  const u64 k = ((p - 1) & mask) >> 2;
  return static_cast<u32>(p) * x + static_cast<u32>(k);
}

// ---- generator ----

TEST(FastForwardLcg, SingleStepCases) {
  struct Case {
    u32 x, expected;
  } cases[] = {{0, 1}, {1, 6}, {0xFFFFFFFF, 0xFFFFFFFC}, {0x33333333, 0}, {0x80000000, 0x80000001}};
  for (const Case& c : cases) EXPECT_EQ(ps2::lcg_advance(c.x, 1), c.expected) << std::hex << c.x;
}

TEST(FastForwardLcg, KnownValues) {
  struct Case {
    u32 x, n, expected;
  } cases[] = {{0, 0, 0}, {0xDEADBEEF, 0, 0xDEADBEEF}, {0, 3, 31}, {0, 2, 6}, {7, 2, 181}};
  for (const Case& c : cases) EXPECT_EQ(ps2::lcg_advance(c.x, c.n), c.expected) << c.x << " " << c.n;
}

TEST(FastForwardLcg, MatchesSingleStepsForEveryCountUpTo20000) {
  for (u32 x0 : {0u, 1u, 0xFFFFFFFFu, 0x9E3779B9u}) {
    u32 x = x0;
    for (u32 n = 0; n <= 20000; ++n) {
      ASSERT_EQ(ps2::lcg_advance(x0, n), x) << "x0 " << x0 << " n " << n;
      x = 5 * x + 1;
    }
  }
}

TEST(FastForwardLcg, MatchesClosedFormForLargeCounts) {
  std::mt19937 rng(1234);
  std::vector<u32> counts = {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 178956971, 1u << 20, (1u << 20) - 1};
  for (int i = 0; i < 500; ++i) counts.push_back(rng());
  for (u32 n : counts) {
    const u32 x = rng();
    ASSERT_EQ(ps2::lcg_advance(x, n), closed_form(x, n)) << "x " << x << " n " << n;
  }
}

// ---- fast-forward ----

TEST(FastForward, Budget100MakesNinePassesAndEndsAtMinus8) {
  Scene s(kGp, 100, 0);
  ASSERT_EQ(s.run(), 0u);
  EXPECT_EQ(g_log.seen.budget, -8);
  EXPECT_EQ(ram32(state_addr(kGp)), ps2::lcg_advance(0, 9));
  EXPECT_EQ(ram32(state_addr(kGp)), 488281u);  // (5^9 - 1) / 4
}

TEST(FastForward, LeavesWhatOnePassLeavesAndNothingElse) {
  struct Case {
    const char* name;
    u32 flag;
    bool leave;
    u32 answer;
  } cases[] = {
      {"go on", kFlag, false, 0},
      {"leave", kFlag, true, 1},
      {"negative flag sign-extends", 0x80000001, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    put32(flag_addr(kGp), c.flag);
    s.ctx.gpr[16].lo = static_cast<u64>(static_cast<i64>(static_cast<i32>(c.flag)));
    g_log.leave = c.leave;
    const EeContext before = s.ctx;
    ASSERT_EQ(s.run(), c.answer);
    EXPECT_EQ(g_log.calls, 1);
    EeContext expected = before;
    expected.gpr[2].lo = 0x10000000;
    expected.gpr[3].lo = static_cast<u64>(static_cast<i64>(static_cast<i32>(c.flag)));
    expected.gpr[31].lo = 0x398D00;
    expected.pc = 0x398D00;
    expected.budget = -8;
    EXPECT_TRUE(same_ctx(g_log.seen, expected));
    EXPECT_TRUE(same_ctx(s.ctx, expected));  // the recording routine changes nothing
    EXPECT_EQ(ram32(flag_addr(kGp)), c.flag);
  }
}

TEST(FastForward, EveryBudgetFrom0To20000MatchesTheLoop) {
  Scene s;
  for (i32 b = 0; b <= 20000; ++b) {
    const u32 x = static_cast<u32>(b) * 0x9E3779B9u;
    put32(state_addr(kGp), x);
    s.ctx.budget = b;
    ASSERT_EQ(s.run(), 0u) << b;
    const Passes p = run_passes(x, b);
    ASSERT_EQ(g_log.seen.budget, p.budget) << b;
    ASSERT_EQ(ram32(state_addr(kGp)), p.x) << b;
  }
}

TEST(FastForward, NegativeAndExtremeBudgets) {
  struct Case {
    i32 budget;
    u32 answer;
    i64 after;
  } cases[] = {
      {-1, 0, -13},
      {-12, 0, -24},
      {-0x7FFFFFF4, 0, INT32_MIN},
      {-0x7FFFFFF5, 2, -0x7FFFFFF5},
      {INT32_MIN, 2, INT32_MIN},
      {INT32_MAX, 0, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    Scene s(kGp, c.budget, 77);
    ASSERT_EQ(s.run(), c.answer);
    EXPECT_EQ(s.ctx.budget, c.after);
    if (c.answer == 2) {
      EXPECT_EQ(g_log.calls, 0);
      EXPECT_EQ(ram32(state_addr(kGp)), 77u);
    } else {
      const Passes p = run_passes(77, c.budget);
      EXPECT_EQ(p.budget, c.after);
      EXPECT_EQ(ram32(state_addr(kGp)), p.x);
    }
  }
}

TEST(FastForward, RandomLargeBudgets) {
  std::mt19937 rng(99);
  Scene s;
  for (int i = 0; i < 2000; ++i) {
    const i32 b = static_cast<i32>(rng() & 0x7FFFFFFF);
    const u32 x = rng();
    put32(state_addr(kGp), x);
    s.ctx.budget = b;
    ASSERT_EQ(s.run(), 0u) << b;
    const i64 after = g_log.seen.budget;
    ASSERT_GE(after, -12) << b;
    ASSERT_LE(after, -1) << b;
    ASSERT_EQ((static_cast<i64>(b) - after) % 12, 0) << b;
    ASSERT_EQ(ram32(state_addr(kGp)), closed_form(x, static_cast<u64>((b - after) / 12))) << b;
  }
}

// Each case changes one thing of a scene that applies; each refusal must
// leave context and memory untouched and never reach the budget routine.
struct Refusal {
  const char* name;
  u32 g;
  void (*change)(Scene&);
  u32 answer;
};

void refusal_table(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(c.g, 100, 0xCAFEF00D);
    c.change(s);
    const EeContext before = s.ctx;
    const u32 state_before = ram32(state_addr(c.g));
    EXPECT_EQ(s.run(), c.answer);
    if (c.answer == 2) {
      EXPECT_EQ(g_log.calls, 0);
      EXPECT_TRUE(same_ctx(s.ctx, before));
      EXPECT_EQ(ram32(state_addr(c.g)), state_before);
    } else {
      EXPECT_EQ(g_log.calls, 1);
      EXPECT_EQ(ram32(state_addr(c.g)), ps2::lcg_advance(0xCAFEF00D, 9));
    }
  }
  ps2::watch = ps2::WatchState{};
}

void flip_byte(u32 a) { ee_ram[a] ^= 0x01; }

TEST(FastForward, EachRefusalAnswers2AndItsBoundaryApplies) {
  refusal_table({
      {"depth 191 applies", kGp, [](Scene& s) { s.depth = 191; }, 0},
      {"depth 192", kGp, [](Scene& s) { s.depth = 192; }, 2},
      {"write watch on", kGp, [](Scene&) { ps2::watch.enabled = 1; }, 2},
      {"state word at the last allowed address", 0x1FFFEC0 + 0x65BC, [](Scene&) {}, 0},
      {"state word past the last allowed address", 0x1FFFEC4 + 0x65BC, [](Scene&) {}, 2},
      {"gp below the offsets wraps", 0x65B8, [](Scene&) {}, 2},
      {"pad trace off, state word in the area", 0x8BC780 + 0x65BC, [](Scene&) {}, 0},
      {"pad trace on, state word just before the area", 0x8BC77C + 0x65BC,
       [](Scene&) { ps2::watch.pad_trace = 1; }, 0},
      {"pad trace on, state word overlaps the area start", 0x8BC77D + 0x65BC,
       [](Scene&) { ps2::watch.pad_trace = 1; }, 2},
      {"pad trace on, state word at the area end", 0x8BC87F + 0x65BC,
       [](Scene&) { ps2::watch.pad_trace = 1; }, 2},
      {"pad trace on, state word just after the area", 0x8BC880 + 0x65BC,
       [](Scene&) { ps2::watch.pad_trace = 1; }, 0},
      {"pad trace on, flag word overlaps the area start", 0x8BC77D + 0x6480,
       [](Scene&) { ps2::watch.pad_trace = 1; }, 2},
      {"pad trace on, flag word in the area", 0x8BC800 + 0x6480,
       [](Scene&) { ps2::watch.pad_trace = 1; }, 2},
      {"pad trace on, flag word just after the area", 0x8BC880 + 0x6480,
       [](Scene&) { ps2::watch.pad_trace = 1; }, 0},
      {"budget below the lowest", kGp, [](Scene& s) { s.ctx.budget = -0x7FFFFFF5; }, 2},
      {"first byte of the first loop window", kGp, [](Scene&) { flip_byte(0x398CE8); }, 2},
      {"last byte of the first loop window", kGp, [](Scene&) { flip_byte(0x398CFF); }, 2},
      {"byte in the overlap", kGp, [](Scene&) { flip_byte(0x398D04); }, 2},
      {"last byte of the second loop window", kGp, [](Scene&) { flip_byte(0x398D1F); }, 2},
      {"first byte of the generator window", kGp, [](Scene&) { flip_byte(0x35C678); }, 2},
      {"last byte of the generator window", kGp, [](Scene&) { flip_byte(0x35C697); }, 2},
      {"byte after the windows is not compared", kGp, [](Scene&) { flip_byte(0x398D20); }, 0},
      {"first loop window unknown", kGp, [](Scene& s) { s.windows[0].known = false; }, 2},
      {"second loop window unknown", kGp, [](Scene& s) { s.windows[1].known = false; }, 2},
      {"generator window unknown", kGp, [](Scene& s) { s.windows[2].known = false; }, 2},
      {"flag word differs from s0", kGp, [](Scene&) { put32(flag_addr(kGp), kFlag + 1); }, 2},
      {"s0 upper word differs", kGp, [](Scene& s) { s.ctx.gpr[16].lo |= 1ull << 32; }, 2},
      {"negative flag against zero-extended s0", kGp,
       [](Scene& s) {
         put32(flag_addr(kGp), 0xFFFFFFFF);
         s.ctx.gpr[16].lo = 0xFFFFFFFF;
       },
       2},
      {"upper half of s0 is not compared", kGp, [](Scene& s) { s.ctx.gpr[16].hi = ~0ull; }, 0},
  });
}

// ---- the public entry and the real budget routine ----

void quiet_clock() {
  for (const ScheduledEvent& e : ps2::event_queue()) ps2::schedule_event(e.id, ps2::kNoEvent, nullptr);
  ps2::run_state.cycle_base = 1000;
  ps2::run_state.slice = 100;  // the scene's budget of 100 is untouched at time 1000
  ps2::run_state.iop_mark = ~0ull;  // nothing for the IOP to catch up
  ps2::run_state.save_due = false;
}

TEST(FastForwardPublic, AnswersTwoWhileAWindowIsUnknown) {
  Scene s;
  ps2::WaitLoopWindows built_in = ps2::kWaitLoopWindows;
  s.windows = built_in;
  // Whatever sits in RAM, the built-in windows must not let it through.
  write_windows(test_windows());
  for (const ps2::CodeWindow& w : built_in)
    if (w.known) for (u32 i = 0; i < 8; ++i) put32(w.start + 4 * i, w.words[i]);
  const EeContext before = s.ctx;
  EXPECT_EQ(ps2::fast_forward_wait_loop(s.ctx, 0), 2u);
  EXPECT_TRUE(same_ctx(s.ctx, before));
  EXPECT_EQ(ram32(state_addr(kGp)), 0x12345678u);
}

TEST(FastForwardPublic, BuiltInGeneratorWindowIsTheGivenCode) {
  const ps2::CodeWindow& w = ps2::kWaitLoopWindows[2];
  EXPECT_EQ(w.start, 0x35C678u);
  EXPECT_TRUE(w.known);
  const std::array<u32, 8> expected = {0x8F829A44, 0x00021880, 0x00621821, 0x24630001,
                                       0x0060102D, 0x03E00008, 0xAF839A44, 0x00000000};
  EXPECT_EQ(w.words, expected);
  EXPECT_EQ(ps2::kWaitLoopWindows[0].start, 0x398CE8u);
  EXPECT_EQ(ps2::kWaitLoopWindows[1].start, 0x398D00u);
}

TEST(FastForwardPublic, RealBudgetRoutineStartsANewSlice) {
  struct Case {
    bool save_due;
    u32 answer;
  } cases[] = {{false, 0}, {true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save_due);
    Scene s(kGp, 100, 0);
    quiet_clock();
    ps2::run_state.save_due = c.save_due;
    EXPECT_EQ(ps2::fast_forward_wait_loop_with(s.ctx, 0, s.windows, ps2::budget_expired), c.answer);
    EXPECT_EQ(s.ctx.budget, static_cast<i32>(ps2::kMaxSlice));  // empty queue: a full slice
    EXPECT_EQ(ps2::run_state.cycle_base, 1000u + 108u);        // nine passes of 12 were spent
    EXPECT_EQ(ram32(state_addr(kGp)), ps2::lcg_advance(0, 9));
  }
  ps2::run_state.save_due = false;
}

}  // namespace
