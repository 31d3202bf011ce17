#pragma once
// A synthetic unit at 0x200000 for the kernel tests: a SetSyscall routine
// and two thread functions whose SYSCALLs block and wake each other.
#include <vector>

#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace k1unit {

// Records its registers and answers v0 = 0x80000001 with junk above bit 31.
inline constexpr u32 kVector = 0x200000;
// r16: a semaphore; WaitSema(r16) at 0x200108, then ExitThread.
inline constexpr u32 kWaiter = 0x200100;
inline constexpr u32 kWaiterSyscall = 0x200108;
// r16: a semaphore; SignalSema(r16) at 0x200208, then ExitThread.
inline constexpr u32 kSignaller = 0x200200;
inline constexpr u32 kSignallerSyscall = 0x200208;
// Returns at once; a code address for stack scans.
inline constexpr u32 kLeaf = 0x200300;
inline constexpr u32 kNoCode = 0x200304;  // inside the unit, not an entry

enum Tag : u32 { kVectorHit, kWaiterBefore, kWaiterAfter, kWaiterEnd, kSignallerBefore, kSignallerAfter, kSignallerEnd };

struct Rec {
  Tag tag;
  u64 v0;
  i32 thread;
  u64 a[4];
  u64 gp, sp, ra;
  bool in_handler;
};

extern std::vector<Rec> log;

void register_unit();

}  // namespace k1unit
