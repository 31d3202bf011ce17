// The window host's hot paths: SDL presentation, the per-turn input poll, the
// pacer's audio model, and the cost of the profiler's sampling.
#include <benchmark/benchmark.h>

// The counting operator new below hands out malloc memory on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "host/host.h"
#include "host/host_internal.h"
#include "runtime/run_loop.h"

namespace {

std::atomic<u64> allocations{0};

// SDL must not reach for a display or a sound server here.
void dummy_drivers() {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
}

// Target: at least 1,000 presents/s of 640 x 448 on the software renderer,
// so the main loop's 8 ms turn stays mostly free for the GS ring.
void BM_host_present(benchmark::State& state) {
  dummy_drivers();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  // The window sizes: 1:1 with the logical area, and the default window.
  SDL_Window* w = SDL_CreateWindow("bench", 0, 0, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0);
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!r) {
    state.SkipWithError(SDL_GetError());
    SDL_Quit();
    return;
  }
  host::sdl_host.renderer = r;
  std::vector<u32> px(640 * 448);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<u32>(i * 2654435761u >> 8);
  for (auto _ : state) host::present_sdl(px.data(), 640, 448);
  state.counters["presents_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  host::reset_present();
  host::sdl_host.renderer = nullptr;
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
}
BENCHMARK(BM_host_present)->Args({640, 480})->Args({960, 720})->Unit(benchmark::kMicrosecond);

// Diagnostic, no target: the same with the scale quality init_sdl_host sets.
void BM_host_present_linear(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  BM_host_present(state);
  SDL_ResetHint(SDL_HINT_RENDER_SCALE_QUALITY);
}
BENCHMARK(BM_host_present_linear)->Args({960, 720})->Unit(benchmark::kMicrosecond);

// Target: at most 2 us per main-loop turn when nothing changed.
void BM_host_input(benchmark::State& state) {
  dummy_drivers();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  host::pump_events();  // the first hand-over
  for (auto _ : state) host::pump_events();
  SDL_Quit();
}
BENCHMARK(BM_host_input);

// The pair of BM_host_input: the SDL calls of a turn with nothing of ours, the
// floor that SDL itself sets on this machine (no controller is open here).
void BM_host_input_sdl_only(benchmark::State& state) {
  dummy_drivers();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  for (auto _ : state) {
    while (SDL_PollEvent(&e)) benchmark::DoNotOptimize(e);
    benchmark::DoNotOptimize(SDL_GetKeyboardState(nullptr));
  }
  SDL_Quit();
}
BENCHMARK(BM_host_input_sdl_only);

// Target: at most 0.5 us per call with a full 64-anchor fit, and no
// allocation per call.
void BM_host_pacer(benchmark::State& state) {
  host::reset_pacer();
  host::pacer_cfg.interpolated = true;
  host::pacer_cfg.frequency = 1e9;
  host::pacer_cfg.r0 = 192000.0 / 1e9;
  host::pacer_model.r = host::pacer_cfg.r0;
  const double period = 4096.0 / host::pacer_cfg.r0;
  u64 i = 1;
  for (; i <= 64; ++i) host::pacer_audio_model(static_cast<u64>(i * period), 4096 * (i + 1));
  const u64 before = allocations.load();
  for (auto _ : state) {
    host::pacer_audio_model(static_cast<u64>(i * period), 4096 * (i + 1));
    ++i;
  }
  state.counters["allocs_per_call"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["anchors"] = host::pacer_model.n;
}
BENCHMARK(BM_host_pacer);

#if defined(_MSC_VER)
__declspec(noinline)
#else
__attribute__((noinline))
#endif
u64 busy(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  u64 rounds = 0;
  volatile u64 sink = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (int k = 0; k < 256; ++k) sink = sink + static_cast<u64>(k);
    ++rounds;
  }
  return rounds;
}

// Target: the sampled loop keeps at least 99 % of its rate (loss_pct <= 1).
void BM_host_profiler(benchmark::State& state) {
  double plain = 0, sampled = 0;
  for (auto _ : state) {
    plain += static_cast<double>(busy(std::chrono::milliseconds(100)));
    ps2::frame_hook = nullptr;
    start_profile(0);
    ps2::frame_hook();
    sampled += static_cast<double>(busy(std::chrono::milliseconds(100)));
    stop_profile("/dev/null");
  }
  state.counters["loss_pct"] = plain > 0 ? (plain - sampled) / plain * 100.0 : 0.0;
}
BENCHMARK(BM_host_profiler)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
