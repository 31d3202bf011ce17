#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <atomic>
#include <thread>

#include "gs/command_ring.h"
#include "gs/display.h"
#include "gs/gs.h"
#include "gs/ring_consumer.h"

namespace {

namespace gs = ps2::gs;

// GifPacket records of one qword (an idle GIFtag: NLOOP 0, EOP) posted on one
// thread and drained on another: the ring's share of every GIF packet.
void BM_DrainGifPackets(benchmark::State& state) {
  constexpr int kPerIteration = 100000;
  gs::init();
  if (!gs_threaded()) gs::init_gs_ring();
  alignas(16) const u64 qword[2] = {u64{1} << 15, 0};
  const auto on_frame = [](const gs::DisplayRegs&) {};
  for (auto _ : state) {
    const u32 start = gs_ring.consume_count();
    std::thread producer([&] {
      for (int i = 0; i < kPerIteration; ++i)
        gs_ring.post(RingCommand::GifPacket, 3, 1, qword, sizeof qword);
    });
    while (gs_ring.consume_count() - start < static_cast<u32>(kPerIteration)) {
      // Spinning keeps the producer off the wake-up path: this measures the
      // drain. A short pause when the ring is empty lets records gather, as a
      // render thread that does other work between drains would.
      if (gs::drain_commands(on_frame, 8.0) == ps2::Rendered::Empty)
        for (int i = 0; i < 64; ++i) _mm_pause();
    }
    producer.join();
  }
  state.SetItemsProcessed(state.iterations() * kPerIteration);
}
BENCHMARK(BM_DrainGifPackets)->UseRealTime();

// The consumer alone: the same records posted beforehand, then drained.
void BM_DrainPrefilledGifPackets(benchmark::State& state) {
  constexpr int kPerIteration = 100000;
  gs::init();
  if (!gs_threaded()) gs::init_gs_ring();
  alignas(16) const u64 qword[2] = {u64{1} << 15, 0};
  const auto on_frame = [](const gs::DisplayRegs&) {};
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kPerIteration; ++i)
      gs_ring.post(RingCommand::GifPacket, 3, 1, qword, sizeof qword);
    state.ResumeTiming();
    while (gs::drain_commands(on_frame, 1e9) != ps2::Rendered::Empty) {
    }
  }
  state.SetItemsProcessed(state.iterations() * kPerIteration);
}
BENCHMARK(BM_DrainPrefilledGifPackets);

}  // namespace
