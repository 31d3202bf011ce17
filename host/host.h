#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "runtime/types.h"

// The window host as the runtime sees it.

// Sets up SDL, the window and the audio device; prints "SDL: ..." and answers
// false when that cannot be done.
bool init_sdl_host(bool fullscreen);

// Runs the emulation body under the window host. One-thread mode returns the
// body's result; threaded mode ends the process with it and never returns.
// 1 when no SDL renderer can be made.
int run_window(const std::function<int()>& body);

// Fields presented so far, by either presentation path.
extern std::atomic<u64> presented_frames;

// The sampling profiler of the emulation thread: sampling begins when the
// frame counter reaches from_frame; stop_profile writes the report to path.
void start_profile(u64 from_frame);
void stop_profile(const std::string& path);
