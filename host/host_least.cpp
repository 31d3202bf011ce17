#include <cstdio>

#include "host/host.h"

std::atomic<u64> presented_frames{0};

namespace {
void report_missing_host() { std::fprintf(stderr, "SDL: %s\n", "the window host is not built yet"); }
}  // namespace

bool init_sdl_host(bool) {
  report_missing_host();
  return false;
}

// Not reached while init_sdl_host refuses; answers like a host without a renderer.
int run_window(const std::function<int()>&) {
  report_missing_host();
  return 1;
}

void start_profile(u64) {}

void stop_profile(const std::string&) {}
