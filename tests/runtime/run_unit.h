#pragma once
// A synthetic unit at 0x210000 for the run-loop tests: a thread that sleeps
// for ever and one that spins in a budget-checked loop.
#include <functional>
#include <vector>

#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace rununit {

// SleepThread at 0x210008; woken, it goes back to the start.
inline constexpr u32 kSleeper = 0x210000;
// Records its entry, then counts r8 up in the loop at 0x210104.
inline constexpr u32 kSpinner = 0x210100;
inline constexpr u32 kLoopHead = 0x210104;

struct EntryRec {
  u32 pc;
  i32 budget;
  u64 frame;
  u64 now;
};

extern std::vector<EntryRec> entries;
extern u64 passes;
// Called at every pass of the spinner's loop.
extern std::function<void(EeContext&)> on_spin;

void register_unit();

// Hardware and kernel reset, thread 1 at `entry`.
void boot_at(u32 entry);

}  // namespace rununit
