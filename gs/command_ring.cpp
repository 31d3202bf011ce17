#include "gs/command_ring.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace {

constexpr int kRoles = 3;
constexpr u32 kVifSpinUs = 20;

std::atomic<u64> role_wait_us[kRoles];

thread_local int role = 0;

// Shared by every counter: a waiter re-checks its own counter when woken.
// Never destroyed: the detached VIF worker may still notify while the
// process runs its exit handlers.
std::mutex& counter_mutex = *new std::mutex;
std::condition_variable& counter_cv = *new std::condition_variable;

void cpu_pause() {
#if defined(_MSC_VER)
  _mm_pause();
#elif defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void add_wait_us(u64 us) {
  const int r = role;
  if (r >= 0 && r < kRoles) role_wait_us[r].fetch_add(us, std::memory_order_relaxed);
}

void free_buffer(u8* p) {
  if (p) ::operator delete[](p, std::align_val_t{CommandRing::kLine});
}

}  // namespace

// Never destroyed: see the header.
CommandRing& gs_ring = *new CommandRing(0);
CommandRing& vif_ring = *new CommandRing(kVifSpinUs);

CommandRing::CommandRing(u32 spin_us) : spin_us_(spin_us) {}

CommandRing::~CommandRing() { free_buffer(buffer_.load(std::memory_order_relaxed)); }

void CommandRing::allocate(u64 bytes) {
  if (bytes == 0 || bytes % 16 != 0)
    throw std::invalid_argument("[ring] size must be a non-zero multiple of 16, not " +
                                std::to_string(bytes));
  auto* p = static_cast<u8*>(::operator new[](bytes, std::align_val_t{kLine}));
  std::memset(p, 0, bytes);
  u8* old = buffer_.load(std::memory_order_relaxed);
  capacity_ = bytes;
  buffer_.store(p, std::memory_order_release);
  free_buffer(old);
}

void CommandRing::post(i32 command, i32 arg0, i32 arg1, const void* payload, u32 bytes) {
  u8* const b = buf();
  if (!b) throw std::logic_error("[ring] post to a ring without a buffer");
  if (bytes && !payload) throw std::invalid_argument("[ring] payload bytes without a payload");
  // The consumer would take it for a wrap and skip the rest of the buffer.
  if (command == 0)
    throw std::invalid_argument("[ring] command 0 marks a wrap and cannot be posted");
  const u64 cap = capacity_;
  const u64 size = record_bytes(bytes);
  // Larger records could find the ring empty and still not fit behind a wrap.
  if (size > cap / 2)
    throw std::length_error("[ring] record of " + std::to_string(bytes) +
                            " payload bytes is larger than half the ring (" + std::to_string(cap) +
                            " bytes)");

  u64 w = write_.load(std::memory_order_relaxed);
  u64 off = w % cap;
  const u64 pad = off + size > cap ? cap - off : 0;
  // The wrap padding is space the record uses too.
  if (w + pad + size - cached_read_ > cap) {
    for (;;) {
      cached_read_ = read_.load(std::memory_order_acquire);
      if (w + pad + size - cached_read_ <= cap) break;
      producer_waiting_.store(1, std::memory_order_seq_cst);
      const u32 seen = consumed_.load(std::memory_order_seq_cst);
      cached_read_ = read_.load(std::memory_order_seq_cst);
      if (w + pad + size - cached_read_ <= cap) break;
      wait_counter_change(consumed_, seen);
    }
  }
  if (pad > 0) {
    std::memset(b + off, 0, 16);
    w += pad;
    off = 0;
  }
  if (producer_waiting_.load(std::memory_order_relaxed))
    producer_waiting_.store(0, std::memory_order_relaxed);

  const RingHeader h{command, bytes, arg0, arg1};
  std::memcpy(b + off, &h, sizeof h);
  if (bytes) std::memcpy(b + off + 16, payload, bytes);

  // Pairs with the consumer's store of its sleeping flag and re-check of the
  // write position: one of the two sides must see the other.
  write_.store(w + size, std::memory_order_seq_cst);
  // Only this thread writes posts_, so no locked add is needed.
  posts_.store(posts_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  if (sleeping_.load(std::memory_order_seq_cst) != 0 &&
      sleeping_.exchange(0, std::memory_order_seq_cst) != 0) {
    signals_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    cv_.notify_one();
  }
}

bool CommandRing::peek(RingHeader& header, const u8*& payload) {
  u8* const b = buf();
  u64 r = read_.load(std::memory_order_relaxed);
  if (r == cached_write_) {
    cached_write_ = write_.load(std::memory_order_acquire);
    if (r == cached_write_) return false;
  }
  const u64 cap = capacity_;
  for (;;) {
    const u64 off = r % cap;
    std::memcpy(&header, b + off, sizeof header);
    if (header.command != 0) {
      payload = b + off + 16;
      return true;
    }
    r += cap - off;
    read_.store(r, std::memory_order_release);
    if (r == cached_write_) {
      cached_write_ = write_.load(std::memory_order_acquire);
      if (r == cached_write_) return false;
    }
  }
}

void CommandRing::release(const RingHeader& header) {
  read_.store(read_.load(std::memory_order_relaxed) + record_bytes(header.size),
              std::memory_order_release);
  // Pairs with the producer's store of its waiting flag and re-read of the count.
  consumed_.fetch_add(1, std::memory_order_seq_cst);
  if (producer_waiting_.load(std::memory_order_seq_cst) != 0) notify_counter_change(consumed_);
}

void CommandRing::wait(int ms) {
  if (spin_us_ > 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spin_us_);
    do {
      if (!empty()) return;
      cpu_pause();
    } while (std::chrono::steady_clock::now() < until);
  }
  const u64 r = read_.load(std::memory_order_relaxed);
  const u32 p = post_count();
  sleeping_.store(1, std::memory_order_seq_cst);
  if (has_record(r)) {
    sleeping_.store(0, std::memory_order_seq_cst);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = start + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
      // The post count is checked before sleeping too: a wake between the
      // emptiness check above and taking the mutex would be lost otherwise.
      if (has_record(r) || post_count() != p) break;
      if (ms < 0) {
        cv_.wait(lock);
      } else if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
        break;
      }
      sleeping_.store(1, std::memory_order_seq_cst);
    }
    sleeping_.store(0, std::memory_order_seq_cst);
  }
  add_role_wait(start);
}

void CommandRing::wake() {
  wakes_.fetch_add(1, std::memory_order_seq_cst);
  if (sleeping_.exchange(0, std::memory_order_seq_cst) != 0) {
    signals_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    cv_.notify_all();
  }
}

bool gs_threaded() { return gs_ring.active(); }

bool vif_ring_active() { return vif_ring.active(); }

void ps2::gs::init_gs_ring() { gs_ring.allocate(CommandRing::kDefaultBytes); }

int& thread_role() { return role; }

void post_command(i32 command, i32 arg0, i32 arg1, const void* payload, u32 bytes) {
  CommandRing& ring = role == 0 && vif_ring.active() ? vif_ring : gs_ring;
  ring.post(command, arg0, arg1, payload, bytes);
}

void wait_counter_change(std::atomic<u32>& counter, u32 seen) {
  if (counter.load(std::memory_order_acquire) != seen) return;
  const auto start = std::chrono::steady_clock::now();
  {
    // The counter is re-read under the mutex that the notifier takes after
    // its change: the wakeup cannot fall between the check and the sleep.
    std::unique_lock<std::mutex> lock(counter_mutex);
    while (counter.load(std::memory_order_acquire) == seen)
      counter_cv.wait_for(lock, std::chrono::milliseconds(1));
  }
  add_role_wait(start);
}

void notify_counter_change(std::atomic<u32>&) {
  { std::lock_guard<std::mutex> lock(counter_mutex); }
  counter_cv.notify_all();
}

void add_role_wait(std::chrono::steady_clock::time_point start) {
  const auto d = std::chrono::steady_clock::now() - start;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  if (us > 0) add_wait_us(static_cast<u64>(us));
}

double role_wait_ms(int r) {
  if (r < 0 || r >= kRoles) return 0.0;
  return static_cast<double>(role_wait_us[r].load(std::memory_order_relaxed)) / 1000.0;
}
