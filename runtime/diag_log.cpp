/*
 * Passes formatted lines from one producer thread to a writer thread through a ring of fixed
 * slots. printf fills the slot at write_seq_ and then publishes it; writer_main hands the slot at
 * read_seq_ to the sink and then frees it, so each sequence number is stored by one side only. A
 * full ring drops the new line instead of waiting. stop raises stop_, wakes the writer and joins
 * it once the ring is empty.
 */
#include "runtime/diag_log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace {

u64 now_ns() {
  return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
}

}  // namespace

int stderr_sink(void*, const char* line) { return std::fputs(line, stderr); }

DiagLog::~DiagLog() { stop(); }

void DiagLog::start(DiagSink sink, void* user) {
  if (running_.load(std::memory_order_acquire)) return;
  // Set before the thread is created, which is what makes both values visible to the writer
  // without a lock.
  sink_ = sink;
  user_ = user;
  stop_.store(false, std::memory_order_release);
  writer_ = std::thread([this] { writer_main(); });
  // Set last: if creating the thread throws, running_ stays false and a later stop will not try to
  // join.
  running_.store(true, std::memory_order_release);
}

bool DiagLog::printf(const char* format, ...) {
  const u64 t0 = now_ns();
  ++produced_;
  const u32 w = write_seq_.load(std::memory_order_relaxed);
  const u32 r = read_seq_.load(std::memory_order_acquire);
  bool accepted = false;
  // The sequences run freely and the unsigned difference survives wraparound: w = 2 and r =
  // 0xFFFFFFFE give 4 pending. As 64 divides 2^32, the slot index also continues without a jump.
  if (w - r > kSlots - 1) {
    ++dropped_;
  } else {
    char* slot = slots_[w % kSlots];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(slot, kSlotBytes, format, args);
    va_end(args);
    if (n < 0) {
      // A formatting error still uses up a slot and counts as accepted, but as an empty line.
      slot[0] = '\0';
    } else if (static_cast<unsigned>(n) >= kSlotBytes) {
      ++truncated_;  // vsnprintf already kept the first 319
    }
    // Release order keeps the writer from seeing the new number before the slot's text is
    // complete.
    write_seq_.store(w + 1, std::memory_order_release);
    wake_writer();
    ++accepted_;
    // r dates from the start of the call, so this may include lines the writer has finished since.
    const u32 pending = w + 1 - r;
    if (pending > max_pending_) max_pending_ = pending;
    accepted = true;
  }
  const u64 took = now_ns() - t0;
  if (took > max_enqueue_ns_) max_enqueue_ns_ = took;
  return accepted;
}

void DiagLog::writer_main() {
  for (;;) {
    // Read before the sequences: a line published after they are read moves wake_ past this value,
    // so the wait below does not block on it.
    const u32 seen = wake_.load(std::memory_order_acquire);
    u32 r = read_seq_.load(std::memory_order_acquire);
    u32 w = write_seq_.load(std::memory_order_acquire);
    if (w == r) {
      if (stop_.load(std::memory_order_acquire)) {
        // A line may have been published between the first look and the stop request; looking
        // again after seeing stop_ lets it be written before the thread ends.
        r = read_seq_.load(std::memory_order_acquire);
        w = write_seq_.load(std::memory_order_acquire);
        if (w == r) return;
        continue;
      }
      {
        // Saying it sleeps before the last look at wake_ pairs with the
        // producer's change of wake_ before its look at writer_sleeps_: one
        // of the two sees the other, so no wakeup falls in between.
        std::unique_lock<std::mutex> lock(sleep_mutex_);
        writer_sleeps_.store(true, std::memory_order_seq_cst);
        while (wake_.load(std::memory_order_seq_cst) == seen) sleep_cv_.wait(lock);
        writer_sleeps_.store(false, std::memory_order_relaxed);
      }
      continue;
    }
    const u64 t0 = now_ns();
    sink_(user_, slots_[r % kSlots]);
    const u64 took = now_ns() - t0;
    // Only this thread stores the maximum, so a separate load and store cannot lose a larger
    // value.
    if (took > max_write_ns_.load(std::memory_order_relaxed))
      max_write_ns_.store(took, std::memory_order_relaxed);
    written_.fetch_add(1, std::memory_order_relaxed);
    // Moved on only after the sink returns, because the producer may overwrite the slot from then
    // on.
    read_seq_.store(r + 1, std::memory_order_release);
  }
}

void DiagLog::wake_writer() {
  wake_.fetch_add(1, std::memory_order_seq_cst);
  if (!writer_sleeps_.load(std::memory_order_seq_cst)) return;
  // The writer holds the mutex until it sleeps: taking it here means the
  // notify cannot come before the sleep.
  { std::lock_guard<std::mutex> lock(sleep_mutex_); }
  sleep_cv_.notify_one();
}

void DiagLog::stop() {
  if (!running_.load(std::memory_order_acquire)) return;
  stop_.store(true, std::memory_order_release);
  wake_writer();
  writer_.join();
  running_.store(false, std::memory_order_release);
}

DiagLogStats DiagLog::stats() const {
  return {produced_,
          accepted_,
          dropped_,
          written_.load(std::memory_order_acquire),
          truncated_,
          max_pending_,
          max_enqueue_ns_,
          max_write_ns_.load(std::memory_order_acquire)};
}

namespace ps2 {

DiagLog diag_log;

std::string diag_log_summary(const DiagLogStats& s) {
  char line[256];
  std::snprintf(line, sizeof line,
                "[diag-log] produced %llu accepted %llu written %llu dropped %llu truncated %llu "
                "max_pending %u max_enqueue_us %.3f max_write_ms %.3f\n",
                static_cast<unsigned long long>(s.produced),
                static_cast<unsigned long long>(s.accepted),
                static_cast<unsigned long long>(s.written),
                static_cast<unsigned long long>(s.dropped),
                static_cast<unsigned long long>(s.truncated), s.max_pending,
                static_cast<double>(s.max_enqueue_ns) / 1000.0,
                static_cast<double>(s.max_write_ns) / 1000000.0);
  return line;
}

}  // namespace ps2
