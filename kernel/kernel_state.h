#pragma once
// The EE kernel's whole state: threads, semaphores, handler lists, alarms and
// the small words of the system calls. One global, on the emulation thread.
#include <array>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace ps2::kernel {

enum ThreadStatus : i32 {
  kRun = 1,
  kReady = 2,
  kWait = 4,
  kSuspend = 8,
  kWaitSuspend = 12,
  kDormant = 16,
};

enum WaitType : i32 { kWaitNone = 0, kWaitSleep = 1, kWaitSema = 2 };

// A thread's status word. Every store also keeps the scheduler's ready set in
// step, whoever makes it, so choosing the next thread needs no table scan.
// Trivially copyable and four bytes: the record is stored raw.
class ThreadStatusWord {
 public:
  ThreadStatusWord() = default;
  ThreadStatusWord(const ThreadStatusWord&) = default;
  // A word copied over another would skip the ready set: store the value.
  ThreadStatusWord& operator=(const ThreadStatusWord&) = delete;
  ThreadStatusWord& operator=(i32 v);
  operator i32() const { return v_; }

 private:
  i32 v_ = 0;
};

// Stored raw in the "eekern" section: 768 bytes.
struct EeThread {
  i32 id = 0;
  ThreadStatusWord status;
  i32 current_priority = 0;
  i32 initial_priority = 0;
  u32 entry = 0;
  u32 stack = 0;
  u32 stack_size = 0;
  u32 gp = 0;
  u32 heap_end = 0;
  u32 option = 0;
  u32 attr = 0;
  i32 wakeup_count = 0;
  i32 suspend_count = 0;
  i32 wait_type = 0;
  i32 wait_id = 0;
  u32 reserved0 = 0;
  u64 ready_sequence = 0;
  u8 reserved1[8] = {};
  EeThreadContext context{};
};
static_assert(sizeof(EeThread) == 768);
static_assert(std::is_trivially_copyable_v<ThreadStatusWord> && sizeof(ThreadStatusWord) == 4);
static_assert(offsetof(EeThread, status) == 4);
static_assert(offsetof(EeThread, ready_sequence) == 64);
static_assert(offsetof(EeThread, context) == 80);

struct EeSema {
  i32 count = 0;
  i32 max_count = 0;
  i32 initial_count = 0;
  u32 attr = 0;
  u32 option = 0;
  std::deque<i32> waiters;  // oldest first
};

// Stored raw: 20 bytes.
struct EeHandlerEntry {
  i32 id;
  u32 cause;  // INTC cause or DMAC channel
  u32 handler;
  u32 argument;
  u32 gp;
};
static_assert(sizeof(EeHandlerEntry) == 20);

// Stored raw: 24 bytes.
struct EeAlarm {
  u32 handler = 0;
  u32 argument = 0;
  u32 gp = 0;
  u32 reserved = 0;
  u64 due = 0;
};
static_assert(sizeof(EeAlarm) == 24);

inline constexpr int kMaxThreads = 256;  // ids 1..255
inline constexpr int kMaxSemas = 256;    // ids 0..255
inline constexpr int kMaxAlarms = 64;    // ids 1..63

struct KernelState {
  // Indexed by id; slot 0 unused. Ascending id order is index order.
  std::array<std::unique_ptr<EeThread>, kMaxThreads> threads;
  std::map<i32, EeSema> semas;
  // Direct table over `semas`, rebuilt after every change of the map.
  std::array<EeSema*, kMaxSemas> sema_direct{};
  std::vector<EeHandlerEntry> intc_handlers;
  std::vector<EeHandlerEntry> dmac_handlers;
  std::map<i32, EeAlarm> alarms;
  std::deque<i32> fired_alarms;  // oldest first

  // One bit per id: set for every RUN or READY thread in the table. A bit may
  // outlive its thread (a slot emptied directly); the scheduler drops it then.
  std::array<u64, kMaxThreads / 64> ready_set{};
  i32 current = 0;  // 0: idle
  i32 next_handler_id = 1;
  u64 ready_sequence = 0;
  bool reschedule = false;
  bool in_handler = false;
  std::vector<u32> handler_stack;  // routines call_guest runs, innermost last
  u32 vsync_flag_addr = 0;
  u32 vsync_csr_addr = 0;
  u32 osd_config = 0;
  u32 boot_argc = 0;
  u32 boot_argv = 0;
};

KernelState& kstate();

}  // namespace ps2::kernel
