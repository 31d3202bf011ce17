#pragma once
// The vblank library: waiting for and hooking the vertical blank.
#include <vector>

#include "runtime/types.h"

struct IopVblankHandler {
  u32 edge = 0;  // 0 start of the vertical blank, anything else its end
  u32 handler = 0;
  u32 argument = 0;
};

// Vertical blank start (true) or end (false): raises IOP line 0 or 11, then
// wakes that edge's waiters and calls its handlers.
void iop_vblank_edge(bool start);
void iop_vblank_notify(bool start);

std::vector<IopVblankHandler>& iop_vblank_handlers();
std::vector<i32>& iop_vblank_start_waiters();
std::vector<i32>& iop_vblank_end_waiters();
