// DiagLog::printf of a 100-character line: target at most 500 ns, and never
// blocking, also while the writer is stalled in its sink.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/diag_log.h"

namespace {

const std::string kLine(99, 'm');  // + newline = 100 characters

int null_sink(void*, const char*) { return 0; }

struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  static int hold(void* user, const char*) {
    auto* g = static_cast<Gate*>(user);
    std::unique_lock<std::mutex> lock(g->m);
    g->cv.wait(lock, [g] { return g->open; });
    return 0;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
};

void report(benchmark::State& state, const DiagLog& log) {
  const DiagLogStats s = log.stats();
  state.counters["accepted"] = static_cast<double>(s.accepted);
  state.counters["dropped"] = static_cast<double>(s.dropped);
  state.counters["max_enqueue_us"] = static_cast<double>(s.max_enqueue_ns) / 1000.0;
}

// The writer keeps up as far as it can; lines it cannot take are dropped.
void BM_DiagPrintfWriterRunning(benchmark::State& state) {
  auto log = std::make_unique<DiagLog>();
  log->start(null_sink, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(log->printf("%s\n", kLine.c_str()));
  log->stop();
  report(state, *log);
}
BENCHMARK(BM_DiagPrintfWriterRunning);

// The writer sits in its sink: after 64 lines every call is a drop.
void BM_DiagPrintfWriterStalled(benchmark::State& state) {
  auto log = std::make_unique<DiagLog>();
  Gate gate;
  log->start(&Gate::hold, &gate);
  for (auto _ : state) benchmark::DoNotOptimize(log->printf("%s\n", kLine.c_str()));
  gate.release();
  log->stop();
  report(state, *log);
}
BENCHMARK(BM_DiagPrintfWriterStalled);

// Formatting cost alone: every line accepted, a few at a time, the writer
// draining between batches outside the timing.
void BM_DiagPrintfAccepted(benchmark::State& state) {
  auto log = std::make_unique<DiagLog>();
  log->start(null_sink, nullptr);
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(log->printf("%s\n", kLine.c_str()));
    if (++n == 60) {
      state.PauseTiming();
      log->stop();
      log->start(null_sink, nullptr);
      n = 0;
      state.ResumeTiming();
    }
  }
  log->stop();
  report(state, *log);
}
BENCHMARK(BM_DiagPrintfAccepted);

}  // namespace
