#pragma once
// Single-producer, single-consumer rings of variable-size records that carry
// work between the emulation thread (role 0), the VIF/VU worker (role 1) and
// the thread that drains GS work (role 2).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "runtime/types.h"

enum class RingCommand : i32 {
  GifPacket = 1,  // path, qword count; the qwords
  GifReset = 2,
  GsReset = 3,
  GsSoftReset = 4,
  Vblank = 5,
  Present = 6,    // 48-byte ps2::gs::DisplayRegs
  FifoRead = 7,   // qword count; 8-byte destination pointer
  Vif1Dma = 8,    // qword count; the qwords
  Vif1Write = 9,  // register offset, value
  Vu1Reset = 10,
  GsState = 11,  // 8-byte pointer to the state stream
  Fence = 12,
  FifoVerify = 13,  // qword count; 32-byte ps2::gs::ReadbackKey
  Path3Resume = 14,
};

// The 16-byte header in front of every record; command 0 marks a wrap.
struct RingHeader {
  i32 command;
  u32 size;  // payload bytes, before padding to 16
  i32 arg0;
  i32 arg1;
};
static_assert(sizeof(RingHeader) == 16);

class CommandRing {
 public:
  static constexpr u64 kDefaultBytes = 0x2000000;
  static constexpr std::size_t kLine = 64;

  // `spin_us`: how long `wait` spins before it sleeps (the worker's ring spins,
  // because VIF work arrives in bursts).
  explicit CommandRing(u32 spin_us = 0);
  ~CommandRing();
  CommandRing(const CommandRing&) = delete;
  CommandRing& operator=(const CommandRing&) = delete;

  // A new zeroed buffer replaces the old one; positions and counters stay.
  // `bytes` must be a non-zero multiple of 16 (std::invalid_argument).
  // Not to be called while either side is using the ring.
  void allocate(u64 bytes);
  bool active() const { return buffer_.load(std::memory_order_acquire) != nullptr; }
  u64 capacity() const { return capacity_; }

  // Producer. Blocks while the ring is full. Throws std::logic_error on a ring
  // without a buffer, std::invalid_argument for command 0 or a size without a
  // payload, and std::length_error for a record (header included) larger than
  // half the ring, which might never fit.
  void post(i32 command, i32 arg0, i32 arg1, const void* payload, u32 bytes);
  void post(RingCommand command, i32 arg0, i32 arg1, const void* payload, u32 bytes) {
    post(static_cast<i32>(command), arg0, arg1, payload, bytes);
  }

  // Consumer: the next record without consuming it, wraps skipped.
  bool peek(RingHeader& header, const u8*& payload);
  void release(const RingHeader& header);
  // Sleeps until a post, a `wake` or `ms` milliseconds (negative: no limit).
  void wait(int ms);
  // Any thread: ends the consumer's sleep.
  void wake();

  bool empty() const {
    return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
  }
  // Ring bytes a record with this payload takes (header + padded payload).
  static constexpr u64 record_bytes(u32 payload_bytes) {
    return 16 + ((static_cast<u64>(payload_bytes) + 15) & ~u64{15});
  }

  // Observation, for statistics and tests.
  u64 write_position() const { return write_.load(std::memory_order_acquire); }
  u64 read_position() const { return read_.load(std::memory_order_acquire); }
  // Grows at every post and every wake; the consumer's sleep watches it.
  u32 post_count() const {
    return posts_.load(std::memory_order_seq_cst) + wakes_.load(std::memory_order_seq_cst);
  }
  u32 consume_count() const { return consumed_.load(std::memory_order_acquire); }
  bool consumer_sleeping() const { return sleeping_.load(std::memory_order_seq_cst) != 0; }
  bool producer_waiting() const { return producer_waiting_.load(std::memory_order_seq_cst) != 0; }
  // Times a producer or `wake` had to take the mutex to signal a sleeper.
  u64 signal_count() const { return signals_.load(std::memory_order_relaxed); }

 private:
  u8* buf() const { return buffer_.load(std::memory_order_relaxed); }
  bool has_record(u64 r) const { return write_.load(std::memory_order_seq_cst) != r; }

  // Cold: set once before the threads start.
  std::atomic<u8*> buffer_{nullptr};
  u64 capacity_ = 0;
  u32 spin_us_ = 0;

  alignas(kLine) std::atomic<u64> write_{0};
  u64 cached_read_ = 0;  // producer's last view of read_
  alignas(kLine) std::atomic<u64> read_{0};
  u64 cached_write_ = 0;                      // consumer's last view of write_
  alignas(kLine) std::atomic<u32> posts_{0};  // producer only
  std::atomic<u32> wakes_{0};                 // any thread
  alignas(kLine) std::atomic<u32> consumed_{0};
  alignas(kLine) std::atomic<u32> sleeping_{0};
  std::atomic<u32> producer_waiting_{0};
  alignas(kLine) std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<u64> signals_{0};
};

// The two rings; they live to the end of the process (the worker thread is
// detached and may still be inside them while static objects are destroyed).
extern CommandRing& gs_ring;
extern CommandRing& vif_ring;

// Whether the GS ring / the VIF ring has a buffer.
bool gs_threaded();
bool vif_ring_active();

namespace ps2::gs {
// Allocates the GS ring (32 MiB), which threaded mode needs.
void init_gs_ring();
}  // namespace ps2::gs

// The calling thread's role: 0 emulation (and every thread that never set
// it), 1 VIF/VU worker, 2 GS drain.
int& thread_role();

// The VIF ring for role 0 while it exists, else the GS ring.
void post_command(i32 command, i32 arg0, i32 arg1, const void* payload, u32 bytes);
inline void post_command(RingCommand command, i32 arg0, i32 arg1, const void* payload, u32 bytes) {
  post_command(static_cast<i32>(command), arg0, arg1, payload, bytes);
}

// Blocks until `counter` differs from `seen`; the wait counts for the caller's role.
// Its notifier calls notify_counter_change after changing the counter; a
// plain counter.notify_all() is still seen, within a millisecond.
void wait_counter_change(std::atomic<u32>& counter, u32 seen);
// Wakes the wait_counter_change callers. std::atomic's wait is not used: the
// C++ library of some systems (MinGW-w64's, without futexes) can lose its
// wakeups, which leaves the waiter blocked for good.
void notify_counter_change(std::atomic<u32>& counter);
// Adds now - start to the caller's role total.
void add_role_wait(std::chrono::steady_clock::time_point start);
// Milliseconds threads of `role` (0-2) spent blocked on the rings; 0 for other roles.
double role_wait_ms(int role);
