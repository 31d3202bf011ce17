// The IPU on a 640x448 intra stream (1,120 macroblocks a picture), fed and
// drained the way the game's decoder does: channel-4 chains in, channel 3
// out, one command at a time through IPU_CMD.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/ipu/mpeg_stream.h"

namespace {

using namespace ipustream;

constexpr int kFrames = 2;

const Encoded* stream(std::string& problem) {
  static std::string why;
  static const Encoded* e = [] () -> const Encoded* {
    try {
      return &encode("bench", 640, 448, kFrames, Content::Texture, "-c:v mpeg2video -g 1 -q:v 4 -f mpeg2video");
    } catch (const StreamError& err) {
      why = err.what();
      return nullptr;
    }
  }();
  problem = why;
  return e;
}

void run(benchmark::State& state, Road road) {
  std::string problem;
  const Encoded* e = stream(problem);
  if (e == nullptr) {
    state.SkipWithError(problem.c_str());
    return;
  }
  DecodeOptions o;
  o.road = road;
  o.record = false;
  o.keep = false;
  u64 macroblocks = 0;
  for (auto _ : state) {
    const Decoded d = decode_through_ipu(e->stream, o);
    macroblocks += d.counts.macroblocks;
    benchmark::DoNotOptimize(d.pictures.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(macroblocks));
  state.counters["mb/s"] = benchmark::Counter(static_cast<double>(macroblocks), benchmark::Counter::kIsRate);
}

// IDEC to RGB32, a slice per command. Target: 250,000 macroblocks/s.
void ipu_idec_rgb32(benchmark::State& state) { run(state, Road::Idec); }
// VDEC for address increment and macroblock_type, then BDEC, per macroblock.
// Target: 400,000 macroblocks/s.
void ipu_bdec(benchmark::State& state) { run(state, Road::Blocks); }

BENCHMARK(ipu_idec_rgb32)->Unit(benchmark::kMillisecond);
BENCHMARK(ipu_bdec)->Unit(benchmark::kMillisecond);

}  // namespace
