#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hw/hw.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/memory.h"
#include "state/machine.h"

namespace {

// A booted-looking machine with every RAM page touched, saved to a file in
// the temporary directory (the page cache, not the disc).
std::string state_path() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / "tarnvik-bench.state").string();
  return path;
}

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  ps2::kernel::reset();
  ps2::hw::reset();
  for (u32 i = 0; i < ps2::kEeRamSize; i += 64) ps2::ee_ram[i] = static_cast<u8>(i >> 6);
  ps2::kernel::boot_main_thread(0x00100000, 0, 0, 0x800);
  ps2::schedule_event(0, ps2::cycle_now() + ps2::kPalFieldCycles, nullptr);  // the field, as the boot queues it
}

// The messages go to stderr once per save or load; they are not what is timed.
void quiet() {
#ifdef _WIN32
  std::freopen("NUL", "w", stderr);
#else
  std::freopen("/dev/null", "w", stderr);
#endif
}

void BM_SaveStateFile(benchmark::State& state) {
  prepare();
  quiet();
  for (auto _ : state)
    if (!ps2::save_state_file(state_path())) state.SkipWithError("save failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(state_path())));
}
BENCHMARK(BM_SaveStateFile)->Unit(benchmark::kMillisecond);

// A save to a path with no older file: the replacing rename above makes some
// file systems (ext4) write the new file back at once, this one does not.
void BM_SaveStateFileFresh(benchmark::State& state) {
  prepare();
  quiet();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(state_path());
    state.ResumeTiming();
    if (!ps2::save_state_file(state_path())) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveStateFileFresh)->Unit(benchmark::kMillisecond);

void BM_LoadStateFile(benchmark::State& state) {
  prepare();
  quiet();
  if (!ps2::save_state_file(state_path())) state.SkipWithError("save failed");
  for (auto _ : state)
    if (!ps2::load_state_file(state_path())) state.SkipWithError("load failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(state_path())));
}
BENCHMARK(BM_LoadStateFile)->Unit(benchmark::kMillisecond);

}  // namespace
