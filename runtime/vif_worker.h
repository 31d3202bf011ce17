#pragma once
// The VIF/VU worker thread's body and the main thread's drain of GS work.
#include <atomic>
#include <functional>

#include "gs/display_regs.h"
#include "runtime/types.h"

namespace ps2 {

// Receives a finished picture: RGBA words (red in bits 0-7), width, height.
using FrameSink = std::function<void(const u32* pixels, u32 width, u32 height)>;

// The worker: executes the VIF ring's records in order and forwards GS work
// to the GS ring. Takes role 1; never returns. Start it on a detached thread
// once the VIF ring exists.
[[noreturn]] void vif_worker_main();

// Drains GS work on the calling thread within `budget_ms`; each Present runs
// `hook` (if set), presents through the GPU when `gpu`, and hands the frame to
// `sink` when it is not empty.
Rendered render_pending(bool gpu, FrameSink& sink, std::function<void()>& hook, double budget_ms);

// The worker's accumulated idle wait in milliseconds; any thread.
double vu_worker_wait_ms();

// Grows by one for every Fence the worker has executed, with a notify_all.
// Read it before posting Fence to the VIF ring, then wait_counter_change on it.
extern std::atomic<u32> worker_fence_count;

}  // namespace ps2
