#include "runtime/fast_forward.h"

#include <cstring>

#include "runtime/clock.h"
#include "runtime/memory.h"
#include "runtime/watch.h"

namespace ps2 {

const WaitLoopWindows kWaitLoopWindows = {{
    // Not yet taken from the executable: left unknown so the loop runs translated.
    {0x398CE8, false, {}},
    {0x398D00, false, {}},
    {0x35C678,
     true,
     {0x8F829A44, 0x00021880, 0x00621821, 0x24630001, 0x0060102D, 0x03E00008, 0xAF839A44,
      0x00000000}},
}};

u32 lcg_advance(u32 x, u32 n) {
  u32 m = 1, c = 0;  // accumulated map
  u32 a = 5, k = 1;  // current power of (5, 1)
  for (; n != 0; n >>= 1) {
    if (n & 1) {
      m *= a;
      c = c * a + k;
    }
    k = k * a + k;
    a *= a;
  }
  return m * x + c;
}

namespace {

constexpr u32 kStateOffset = 0x65BC;
constexpr u32 kFlagOffset = 0x6480;
constexpr u32 kLastStateAddr = 0x1FFFEC0;
constexpr i32 kLowestBudget = -0x7FFFFFF4;

u32 ram_word(u32 addr) {
  u32 v;
  std::memcpy(&v, ee_ram + addr, 4);
  return v;
}

// A 4-byte read at `a` touches the pad trace area 0x8BC780-0x8BC87F.
bool touches_pad_area(u32 a) { return a - 0x8BC77Du < 0x103u; }

bool code_matches(const WaitLoopWindows& windows) {
  for (const CodeWindow& w : windows) {
    if (!w.known) return false;
    if (std::memcmp(ee_ram + w.start, w.words.data(), sizeof w.words) != 0) return false;
  }
  return true;
}

}  // namespace

u32 fast_forward_wait_loop_with(EeContext& ctx, u32 depth, const WaitLoopWindows& windows,
                                BudgetRoutine budget_routine) {
  if (depth > 191) return 2;
  // Every store of the loop must reach the watch while it is on.
  if (watch.enabled) return 2;
  const u32 g = static_cast<u32>(ctx.gpr[28].lo);
  const u32 state_addr = g - kStateOffset;
  const u32 flag_addr = g - kFlagOffset;
  if (state_addr > kLastStateAddr) return 2;
  // The trace must see the loop's reads, so those passes run translated.
  if (watch.pad_trace &&
      (touches_pad_area(flag_addr & 0x1FFFFFFFu) || touches_pad_area(state_addr & 0x1FFFFFFFu)))
    return 2;
  // Below this even one pass would take the budget past INT32_MIN.
  if (ctx.budget < kLowestBudget) return 2;
  if (!code_matches(windows)) return 2;
  const u64 w = static_cast<u64>(static_cast<i64>(static_cast<i32>(ram_word(flag_addr))));
  if (w != ctx.gpr[16].lo) return 2;

  const u32 n = ctx.budget >= 0 ? static_cast<u32>(ctx.budget) / kWaitLoopPassCycles + 1 : 1;
  const u32 x = lcg_advance(ram_word(state_addr), n);
  std::memcpy(ee_ram + state_addr, &x, 4);

  // What one pass of the loop leaves behind.
  ctx.gpr[2].lo = 0x10000000;
  ctx.gpr[3].lo = w;
  ctx.gpr[31].lo = kWaitLoopResume;
  ctx.pc = kWaitLoopResume;
  ctx.budget = static_cast<i32>(static_cast<i64>(ctx.budget) -
                                static_cast<i64>(kWaitLoopPassCycles) * n);
  return budget_routine(ctx) ? 1 : 0;
}

u32 fast_forward_wait_loop(EeContext& ctx, u32 depth) {
  return fast_forward_wait_loop_with(ctx, depth, kWaitLoopWindows, budget_expired);
}

}  // namespace ps2
