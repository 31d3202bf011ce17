#pragma once
// The timrman library: the IOP's hardware timers as host records.
#include <map>

#include "runtime/types.h"

struct IopHardTimer {
  u32 compare = 0;
  u32 handler = 0;
  u32 argument = 0;
  u32 source = 1;  // bit 2: counts horizontal lines
  u32 prescale = 1;
  u32 mode = 0;
  u32 status = 0;
  u8 running = 0;
  u8 interrupt_enabled = 0;
  u64 generation = 0;
};

// IOP cycles per horizontal line.
inline constexpr u64 kIopHblankCycles = 2343;

std::map<u32, IopHardTimer>& iop_timers();
// Timer id -> IOP clock at which the count was 0.
std::map<u32, u64>& iop_timer_bases();
u32& iop_next_timer_id();

// IOP cycles per count of a timer.
u64 iop_timer_unit(const IopHardTimer& t);
// Makes pending compares stale and, when the timer runs with a compare value
// and something to tell, schedules the next compare (IOP event kind 1).
void iop_timer_arm(u32 id);
