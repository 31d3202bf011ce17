#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "runtime/types.h"

// The window host as the runtime sees it. Until the SDL host is built these
// are least forms: no window can be opened, so `--window` ends with code 1.

// Sets up SDL, the window and the audio device; prints "SDL: ..." and answers
// false when that cannot be done.
bool init_sdl_host(bool fullscreen);

// Runs the emulation body under the window host and returns the exit code.
int run_window(const std::function<int()>& body);

// Fields presented so far, by either presentation path.
extern std::atomic<u64> presented_frames;

// The sampling profiler of the emulation thread: sampling begins when the
// frame counter reaches from_frame; stop_profile writes the report to path.
void start_profile(u64 from_frame);
void stop_profile(const std::string& path);
