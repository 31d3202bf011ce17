#pragma once
// Guest routines the interrupt tests hand to the kernel: a unit at 0x280000
// written with the kit. Each recording routine logs how it was entered and
// answers v0 from a host hook.
#include <functional>
#include <map>
#include <vector>

#include "generated/helpers/kit.h"

namespace guest {

inline constexpr u32 kBase = 0x280000;
// Recording routines: kHandler + 0x10 * k, k = 0..7.
inline constexpr u32 kHandler = 0x280000;
inline constexpr u32 handler(u32 k) { return kHandler + 0x10 * k; }
// Records, runs a SYSCALL with the registers it finds, records again.
inline constexpr u32 kSyscaller = 0x280100;
inline constexpr u32 kSyscallSite = 0x280104;
// Counts r2 up to r4 in a loop with a budget check at its head.
inline constexpr u32 kLoop = 0x280200;
// Jumps to the idle address instead of returning.
inline constexpr u32 kToIdle = 0x280300;

struct Entry {
  u32 routine;
  u64 a[4];
  u64 gp, sp, ra, v0;
  u32 status;
  bool in_handler;
  bool pending;  // what interrupt_pending answered inside
  std::size_t handler_depth;
  u32 handler_top;
  bool after_syscall;  // the second record of kSyscaller
};

// Every routine entry in order.
extern std::vector<Entry> log;
// Per routine: runs inside it and gives its v0 (default 0).
extern std::map<u32, std::function<u32(EeContext&)>> hooks;

void reset();
// Registers the unit with the dispatcher (alone).
void register_unit();

}  // namespace guest
