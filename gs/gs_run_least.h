#pragma once
// Run-time GS services the run loop and the vertical blank call; they stand
// in until the GPU renderer, the display read-back and the reports exist.
#include <vector>

#include "runtime/types.h"

namespace ps2::gs {

// Returns when the GPU renderer has finished its submitted work.
void wait_gpu_idle();
// The displayed picture as RGBA words (red in bits 0-7); false when there is none.
bool read_current_display(std::vector<u32>& pixels, u32& width, u32& height);
// The end-of-run GS report.
void report_stats();
// Estimated GPU time so far, in milliseconds.
double gpu_time();

}  // namespace ps2::gs

// Milliseconds spent waiting on the command rings by threads of a role
// (0 emulation, 1 VIF/VU worker, 2 render).
double role_wait_ms(int role);
// End-of-run tag counts per GIF path.
void gif_stats();
