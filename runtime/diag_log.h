#pragma once
// An asynchronous line log for measurements: the producer formats into a
// fixed slot and returns at once; a writer thread of its own hands the lines
// to a sink, so console writes never disturb what is being measured.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/types.h"

// Receives one NUL-terminated line (which carries its own newline).
using DiagSink = int (*)(void* user, const char* line);

// Writes the line to standard error unchanged; the stream's result.
int stderr_sink(void* user, const char* line);

struct DiagLogStats {
  u64 produced;
  u64 accepted;
  u64 dropped;
  u64 written;
  u64 truncated;
  u32 max_pending;
  u64 max_enqueue_ns;
  u64 max_write_ns;
};

#if defined(__GNUC__) || defined(__clang__)
#define TARNVIK_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define TARNVIK_PRINTF_FORMAT(f, a)
#endif

class DiagLog {
 public:
  static constexpr u32 kSlots = 64;
  static constexpr u32 kSlotBytes = 320;

  DiagLog() = default;
  // A log still running is stopped (drained) first: a live writer thread
  // must not outlive its slots.
  ~DiagLog();
  DiagLog(const DiagLog&) = delete;
  DiagLog& operator=(const DiagLog&) = delete;

  // Starts the writer; does nothing while running. Throws std::system_error
  // when the thread cannot be created (the log then stays stopped).
  void start(DiagSink sink, void* user);
  // One producer thread at a time. Never waits, never allocates; false when
  // 64 lines are pending and this one was dropped.
  bool printf(const char* format, ...) TARNVIK_PRINTF_FORMAT(2, 3);
  // Writes every accepted line, then ends the writer; nothing when stopped.
  void stop();
  bool running() const { return running_.load(std::memory_order_acquire); }
  // Meant to be read after stop.
  DiagLogStats stats() const;

 private:
  void writer_main();
  void wake_writer();

  alignas(64) std::atomic<u32> write_seq_{0};
  alignas(64) std::atomic<u32> read_seq_{0};
  alignas(64) std::atomic<u32> wake_{0};
  // The writer's sleep. Not std::atomic's wait: the C++ library of some
  // systems (MinGW-w64's) can lose its wakeups. The producer takes the mutex
  // only when the writer says it sleeps.
  std::atomic<bool> writer_sleeps_{false};
  std::mutex sleep_mutex_;
  std::condition_variable sleep_cv_;
  alignas(64) std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::atomic<u64> written_{0};
  std::atomic<u64> max_write_ns_{0};
  // The producer's own counters.
  u64 produced_ = 0;
  u64 accepted_ = 0;
  u64 dropped_ = 0;
  u64 truncated_ = 0;
  u64 max_enqueue_ns_ = 0;
  u32 max_pending_ = 0;
  DiagSink sink_ = stderr_sink;
  void* user_ = nullptr;
  std::thread writer_;
  char slots_[kSlots][kSlotBytes] = {};
};

namespace ps2 {

// The process's one log.
extern DiagLog diag_log;

// The host's summary line after the log ran (newline included).
std::string diag_log_summary(const DiagLogStats& s);

}  // namespace ps2
