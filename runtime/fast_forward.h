#pragma once
// Fast-forward of the game's flag wait loop at guest 0x398CF8: one budget
// slice of passes in one step, when the code in memory is the one it fits.
#include <array>

#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace ps2 {

// 32 bytes of guest code the routine was written against. An unknown window
// has no trusted contents, so the routine never applies while one is unknown.
struct CodeWindow {
  u32 start;
  bool known;
  std::array<u32, 8> words;
};

using WaitLoopWindows = std::array<CodeWindow, 3>;

// The loop and its surroundings (two overlapping windows) and the generator routine.
extern const WaitLoopWindows kWaitLoopWindows;

inline constexpr u32 kWaitLoopPassCycles = 12;
inline constexpr u32 kWaitLoopResume = 0x398D00;

// x -> 5x + 1 applied n times, modulo 2^32, in O(log n).
u32 lcg_advance(u32 x, u32 n);

using BudgetRoutine = bool (*)(EeContext&);

// 0: fast-forwarded, go on; 1: fast-forwarded, leave; 2: not applicable,
// nothing changed. The budget routine is a parameter so checks can see the
// state it is called with.
u32 fast_forward_wait_loop_with(EeContext& ctx, u32 depth, const WaitLoopWindows& windows,
                                BudgetRoutine budget_routine);

// The call made by the translated unit, with the built-in windows.
u32 fast_forward_wait_loop(EeContext& ctx, u32 depth);

}  // namespace ps2
