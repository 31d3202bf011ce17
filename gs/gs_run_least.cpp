#include "gs/gs_run_least.h"

namespace ps2::gs {

void wait_gpu_idle() {}

bool read_current_display(std::vector<u32>& pixels, u32& width, u32& height) {
  pixels.clear();
  width = 0;
  height = 0;
  return false;
}

void report_stats() {}

double gpu_time() { return 0.0; }

}  // namespace ps2::gs

void gif_stats() {}
