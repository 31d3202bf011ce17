// Guest threads: the table, the scheduler and the thread system calls.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "generated/helpers/ee_memory.h"
#include "kernel/calls.h"
#include "kernel/kernel.h"
#include "runtime/options.h"

namespace ps2::kernel {

namespace {

constexpr int kStatus = 12;
constexpr int kPrid = 15;
constexpr u32 kBootStatus = 0x70010C01;
constexpr u32 kBootPrid = 0x2E20;
constexpr u32 kOneF = 0x3F800000;
constexpr u32 kThreadFrame = 672;  // below the stack top, for the thread's own use
constexpr u32 kDefaultStackTop = 0x1FFF000;
constexpr u32 kArgArea = 324;      // count, 16 pointers, 256 bytes of strings
// 4 + 16 * 4 = 68, just past the count and the pointers; the 256 string bytes then end at 324,
// which is kArgArea. The three constants must change together.
constexpr u32 kArgStrings = 68;
constexpr u32 kMaxArgs = 16;

bool is_waiting(const EeThread& t) { return t.status == kWait || t.status == kWaitSuspend; }

bool is_runnable(i32 status) { return status == kRun || status == kReady; }

// One bit per thread id, 64 to a word: id 70 is bit 6 of word 1. A stale set bit does no harm, as
// for_each_runnable checks the record too, but a missing one hides a runnable thread from the
// scheduler.
void set_ready_bit(i32 id, bool on) {
  u64& word = kstate().ready_set[static_cast<std::size_t>(id) / 64];
  const u64 bit = u64{1} << (id % 64);
  word = on ? word | bit : word & ~bit;
}

// Calls `f` for every RUN or READY thread in ascending id order, dropping the
// bits of slots that no longer hold one.
template <typename F>
void for_each_runnable(F&& f) {
  KernelState& k = kstate();
  for (std::size_t w = 0; w < k.ready_set.size(); ++w) {
    // bits is a copy of the word, so clearing a stale bit inside the loop does not disturb the
    // walk. bits & (bits - 1) drops the lowest set bit: 1100 becomes 1000.
    for (u64 bits = k.ready_set[w]; bits != 0; bits &= bits - 1) {
      const int id = static_cast<int>(w * 64) + std::countr_zero(bits);
      EeThread* t = k.threads[static_cast<std::size_t>(id)].get();
      if (t == nullptr || !is_runnable(t->status))
        set_ready_bit(id, false);
      else
        f(*t);
    }
  }
}

// Overwrites the live registers, so the caller must already have saved those of the outgoing
// thread if they are still needed.
void switch_to(EeThread& t) {
  KernelState& k = kstate();
  t.status = kRun;
  k.current = t.id;
  ee_context_from_thread(live_context, t.context);
  if (options.trace_threads) std::fprintf(stderr, "[thread] -> %d at 0x%08X\n", t.id, t.context.pc);
  // Instruction addresses are multiples of 4, so bit 0 carries no address. Both ways of switching,
  // this one and go_idle, set it in the live pc.
  live_context.pc |= 1u;
}

// Current id 0 means idle: current_thread() then gives null, and reschedule() loads the next
// runnable thread without saving anything first.
void go_idle() {
  kstate().current = 0;
  live_context.pc = kIdlePc;
  if (options.trace_threads) std::fprintf(stderr, "[thread] -> idle\n");
  live_context.pc |= 1u;
}

// The thread is not running, so the result of its blocked call goes into its saved registers. It
// is sign-extended to 64 bits: -1 becomes 0xFFFFFFFFFFFFFFFF.
void set_saved_v0(EeThread& t, i32 v) { t.context.gpr[kV0].lo = static_cast<u64>(static_cast<i64>(v)); }

// A woken waiter: SUSPEND when it was also suspended, else READY.
void wake(EeThread& t, i32 v0, bool flag) {
  t.wait_type = kWaitNone;
  set_saved_v0(t, v0);
  // A suspended waiter gets no new sequence and raises no request here; sys_resume_thread does
  // both when the last suspension is lifted.
  if (t.status == kWaitSuspend) {
    t.status = kSuspend;
  } else {
    t.status = kReady;
    requeue(t, flag);
  }
}

}  // namespace

// The record holds its status word at a fixed offset, so the word finds its
// thread's id; only the record in the table may clear that id's bit.
ThreadStatusWord& ThreadStatusWord::operator=(i32 v) {
  v_ = v;
  const auto* t = reinterpret_cast<const EeThread*>(reinterpret_cast<const char*>(this) -
                                                    offsetof(EeThread, status));
  // An id outside the table has no ready bit, so only the value is stored.
  if (t->id <= 0 || t->id >= kMaxThreads) return *this;
  if (is_runnable(v))
    set_ready_bit(t->id, true);
  else if (kstate().threads[static_cast<std::size_t>(t->id)].get() == t)
    set_ready_bit(t->id, false);
  return *this;
}

// The best RUN or READY thread: lowest priority number, then lowest ready
// sequence, then lowest id.
EeThread* most_urgent_thread() {
  // The strict comparisons keep the earlier find on a full tie, and the walk goes up by id, so the
  // lowest id wins. Of priority 5 with sequence 9, priority 5 with sequence 4 and priority 7 with
  // sequence 1, the second is chosen.
  EeThread* best = nullptr;
  for_each_runnable([&best](EeThread& t) {
    if (best == nullptr || t.current_priority < best->current_priority ||
        (t.current_priority == best->current_priority && t.ready_sequence < best->ready_sequence))
      best = &t;
  });
  return best;
}

// The counter only grows here, so the thread goes behind all others of its priority. Nothing
// switches yet: flag just records that a reschedule is wanted.
void requeue(EeThread& t, bool flag) {
  KernelState& k = kstate();
  t.ready_sequence = ++k.ready_sequence;
  if (flag) k.reschedule = true;
}

i32 current_thread_id() { return kstate().current; }

EeThread* current_thread() {
  const i32 id = kstate().current;
  return id > 0 && id < kMaxThreads ? kstate().threads[id].get() : nullptr;
}

// Id 0 stands for the calling thread, so calls built on this accept 0 as "self". Null covers idle,
// an id out of range and an empty slot, and callers must test for it.
EeThread* find_thread(i32 id) {
  if (id == 0) return current_thread();
  return id > 0 && id < kMaxThreads ? kstate().threads[id].get() : nullptr;
}

void reschedule() {
  KernelState& k = kstate();
  // Inside a guest handler nothing switches; the request stays for the
  // delivery after the handler, or a wake-up made there would wait for an
  // unrelated later request.
  if (k.in_handler) return;
  k.reschedule = false;
  EeThread* best = most_urgent_thread();
  EeThread* cur = current_thread();
  if (cur == nullptr) {
    // Idle (or the current thread deleted itself): stay until one is ready.
    if (best != nullptr) switch_to(*best);
    return;
  }
  // The running thread competes as well, since RUN counts as runnable. It goes on unless another
  // has a lower priority number or, at the same priority, an older sequence.
  if (best == cur) return;
  // A dormant thread has ended and its registers are not worth saving; sys_start_thread builds
  // them anew.
  if (cur->status != kDormant) {
    ee_context_to_thread(live_context, cur->context);
    // A preempted thread keeps its sequence: it stays ahead of later equals.
    if (cur->status == kRun) cur->status = kReady;
  }
  if (best == nullptr) {
    go_idle();
    return;
  }
  switch_to(*best);
}

void boot_main_thread(u32 entry, u32 gp, u32 argc, u32 argv) {
  KernelState& k = kstate();
  auto t = std::make_unique<EeThread>();
  // The id must be set before the status, because assigning the status uses the id to find the
  // ready bit.
  t->id = 1;
  t->status = kRun;
  t->entry = entry;
  t->gp = gp;
  k.threads[1] = std::move(t);
  k.current = 1;
  // Thread 1 starts directly in the live registers; its saved context is filled only when the
  // scheduler first switches away or it blocks inside a handler.
  std::memset(&live_context, 0, sizeof live_context);
  // vf0 is the VU's constant register (0, 0, 0, 1), so its w has to be put back to 1.0 after the
  // memset.
  live_context.vu0.vf[0][3] = kOneF;
  live_context.pc = entry;
  live_context.gpr[kA0].lo = sext(argc);
  live_context.gpr[kA1].lo = sext(argv);
  live_context.cop0[kStatus] = kBootStatus;
  live_context.cop0[kPrid] = kBootPrid;
  // Kept for sys_setup_thread, which copies the strings into the area the program gives it.
  k.boot_argc = argc;
  k.boot_argv = argv;
}

// Takes the lowest free id from 1 up, as 0 means idle or self, and returns -1 when the table is
// full. param is a guest address; its words at offsets 0 and 24 are not read. The thread stays
// dormant until sys_start_thread.
i32 create_thread(u32 param) {
  KernelState& k = kstate();
  i32 id = 1;
  while (id < kMaxThreads && k.threads[id]) ++id;
  if (id == kMaxThreads) return -1;
  auto t = std::make_unique<EeThread>();
  t->id = id;
  t->status = kDormant;
  t->entry = ee_load32(param + 4);
  t->stack = ee_load32(param + 8);
  t->stack_size = ee_load32(param + 12);
  t->gp = ee_load32(param + 16);
  t->initial_priority = static_cast<i32>(ee_load32(param + 20));
  t->current_priority = t->initial_priority;
  t->attr = ee_load32(param + 28);
  t->option = ee_load32(param + 32);
  // The new thread inherits its creator's heap end, so sys_end_of_heap answers the same in both
  // until one of them sets up a heap.
  const EeThread* cur = current_thread();
  t->heap_end = cur != nullptr ? cur->heap_end : 0;
  if (options.trace_threads)
    std::fprintf(stderr, "[thread] create %d entry 0x%08X stack 0x%08X+0x%X prio %d\n", id, t->entry,
                 t->stack, t->stack_size, t->initial_priority);
  k.threads[id] = std::move(t);
  return id;
}

void init_thread_context(EeThread& t, u32 arg) {
  t.context = EeThreadContext{};
  t.context.pc = t.entry;
  t.context.gpr[kA0].lo = sext(arg);
  t.context.gpr[kGp].lo = sext(t.gp);
  // A stack at 0x100000 of size 0x4000 gives 0x104000 - 0x2A0 = 0x103D60.
  t.context.gpr[kSp].lo = sext(t.stack + t.stack_size - kThreadFrame);
  // An entry function that simply returns lands on the idle address.
  t.context.gpr[kRa].lo = sext(kIdlePc);
  t.current_priority = t.initial_priority;
  t.wakeup_count = 0;
  t.wait_type = kWaitNone;
}

// The status has to change before reschedule(), which could otherwise pick the caller again.
// Callers put their result in v0 beforehand, because the registers are saved in here.
void block_current_thread(i32 wait_type, i32 wait_id) {
  EeThread* cur = current_thread();
  if (cur == nullptr) return;
  cur->status = kWait;
  cur->wait_type = wait_type;
  cur->wait_id = wait_id;
  // The scheduler saves the registers again when it switches away; this copy
  // is what stays when it cannot (inside a handler).
  if (kstate().in_handler) ee_context_to_thread(live_context, cur->context);
  reschedule();
}

void exit_thread(bool remove) {
  KernelState& k = kstate();
  EeThread* cur = current_thread();
  if (cur == nullptr) return;
  cur->status = kDormant;
  if (!remove) {
    reschedule();
    return;
  }
  // Freed before reschedule(), so that current_thread() is null there and no registers are saved
  // for a thread that is gone. cur dangles from here on.
  k.threads[cur->id].reset();
  k.current = 0;
  reschedule();
  // Without a current thread, reschedule() returns unchanged when nothing is runnable, so the idle
  // state is entered here. Inside a handler nothing may switch.
  if (k.current == 0 && !k.in_handler) go_idle();
}

// Searches every semaphore, so callers need not know which one the thread waits on, if any.
void remove_waiter_everywhere(i32 id) {
  for (auto& [sid, sema] : kstate().semas) std::erase(sema.waiters, id);
}

void sys_create_thread(EeContext& c) { set_v0(c, create_thread(arg(c, kA0))); }

// An id out of range is ignored and still answers 0. A ready bit left set is dropped by
// for_each_runnable, which finds the slot empty.
void sys_delete_thread(EeContext& c) {
  const i32 id = static_cast<i32>(arg(c, kA0));
  if (id > 0 && id < kMaxThreads) kstate().threads[id].reset();
  set_v0(c, 0);
}

void sys_start_thread(EeContext& c) {
  EeThread* t = find_thread(static_cast<i32>(arg(c, kA0)));
  if (t == nullptr) return set_v0(c, -1);
  init_thread_context(*t, arg(c, kA1));
  // Set before reschedule(), which may save the live registers and load another thread's; a later
  // write could then land in the wrong thread. The calls below keep the same order.
  set_v0(c, t->id);
  t->status = kReady;
  requeue(*t, true);
  reschedule();
}

void sys_terminate_thread(EeContext& c) {
  EeThread* t = find_thread(static_cast<i32>(arg(c, kA0)));
  if (t == nullptr) return set_v0(c, -1);
  remove_waiter_everywhere(t->id);
  t->status = kDormant;
  t->wait_type = kWaitNone;
  set_v0(c, 0);
}

void sys_change_thread_priority(EeContext& c, bool now) {
  EeThread* t = find_thread(static_cast<i32>(arg(c, kA0)));
  if (t == nullptr) return set_v0(c, -1);
  set_v0(c, t->current_priority);
  // Keeps priorities in 0 to 127: 130 becomes 2.
  t->current_priority = static_cast<i32>(arg(c, kA1) & 0x7F);
  // A READY thread joins the back of its new priority, while the running one keeps its sequence.
  // The request is left to the lines below.
  if (t->status == kReady) requeue(*t, false);
  if (now)
    reschedule();
  else
    kstate().reschedule = true;
}

void sys_rotate_thread_ready_queue(EeContext& c, bool now) {
  KernelState& k = kstate();
  const i32 p = static_cast<i32>(arg(c, kA0) & 0x7F);
  set_v0(c, p);
  EeThread* cur = current_thread();
  // A caller at this priority goes to the back itself; otherwise the READY thread with the oldest
  // sequence does. With sequences 4, 7 and 9 and the counter at 9, the 4 becomes 10 and 7 is next.
  if (cur != nullptr && cur->current_priority == p) {
    cur->ready_sequence = ++k.ready_sequence;
  } else {
    EeThread* first = nullptr;
    for_each_runnable([&first, p](EeThread& t) {
      if (t.status != kReady || t.current_priority != p) return;
      if (first == nullptr || t.ready_sequence < first->ready_sequence) first = &t;
    });
    if (first != nullptr) first->ready_sequence = ++k.ready_sequence;
  }
  if (now)
    reschedule();
  else
    k.reschedule = true;
}

void sys_release_wait_thread(EeContext& c, bool now) {
  EeThread* t = find_thread(static_cast<i32>(arg(c, kA0)));
  if (t == nullptr) return set_v0(c, -1);
  set_v0(c, t->id);
  if (!is_waiting(*t)) return;
  // Taken off the queues before it wakes, or a semaphore would still list a thread that no longer
  // waits.
  remove_waiter_everywhere(t->id);
  wake(*t, kErrReleased, true);
  if (now) reschedule();
}

void sys_get_thread_id(EeContext& c) { set_v0(c, kstate().current); }

void sys_refer_thread_status(EeContext& c) {
  const u32 a0 = arg(c, kA0);
  const EeThread* t = find_thread(static_cast<i32>(a0));
  // a0 is unsigned, so a negative id such as -1 counts as large and answers -1, while an unused id
  // below 256 answers 0.
  if (t == nullptr) return set_v0(c, a0 < 256 ? 0 : -1);
  if (const u32 rec = arg(c, kA1); rec != 0) {
    const i32 wait_type = t->wait_type == kWaitSleep || t->wait_type == kWaitSema ? t->wait_type : 0;
    const u32 words[12] = {static_cast<u32>(t->status),
                           t->entry,
                           t->stack,
                           t->stack_size,
                           t->gp,
                           static_cast<u32>(t->initial_priority),
                           static_cast<u32>(t->current_priority),
                           t->attr,
                           t->option,
                           static_cast<u32>(wait_type),
                           static_cast<u32>(t->wait_id),
                           static_cast<u32>(t->wakeup_count)};
    for (u32 i = 0; i < 12; ++i) ee_store32(rec + 4 * i, words[i]);
  }
  set_v0(c, t->status);
}

void sys_sleep_thread(EeContext& c) {
  set_v0(c, kstate().current);
  EeThread* cur = current_thread();
  if (cur == nullptr) return;
  // An earlier wakeup is used up instead of sleeping: after two of them, the next two sleeps
  // return at once.
  if (cur->wakeup_count >= 1) {
    --cur->wakeup_count;
    return;
  }
  block_current_thread(kWaitSleep, 0);
}

void sys_wakeup_thread(EeContext& c, bool now) {
  EeThread* t = find_thread(static_cast<i32>(arg(c, kA0)));
  if (t == nullptr) return set_v0(c, -1);
  set_v0(c, t->id);
  // Tests the wait type and not the status, so a sleeper that is also suspended is still found;
  // wake() then leaves it in SUSPEND.
  if (t->wait_type != kWaitSleep) {
    // Not asleep (a semaphore waiter included): the wakeup waits for a sleep.
    ++t->wakeup_count;
    return;
  }
  wake(*t, t->id, true);
  if (now) reschedule();
}

void sys_cancel_wakeup_thread(EeContext& c) {
  EeThread* t = find_thread(static_cast<i32>(arg(c, kA0)));
  if (t == nullptr) return set_v0(c, -1);
  set_v0(c, t->wakeup_count);
  t->wakeup_count = 0;
}

void sys_suspend_thread(EeContext& c) {
  EeThread* t = find_thread(static_cast<i32>(arg(c, kA0)));
  if (t == nullptr) return set_v0(c, -1);
  set_v0(c, t->id);
  if (t == current_thread()) return;
  if (t->status == kWait)
    t->status = kWaitSuspend;
  else if (t->status == kReady)
    t->status = kSuspend;
  // Suspensions nest: two of them need two resumes before sys_resume_thread changes the status.
  ++t->suspend_count;
}

void sys_resume_thread(EeContext& c, bool now) {
  EeThread* t = find_thread(static_cast<i32>(arg(c, kA0)));
  if (t == nullptr) return set_v0(c, -1);
  set_v0(c, t->id);
  if (t->suspend_count <= 0) return;
  if (--t->suspend_count != 0) return;
  // A thread whose wait ended meanwhile becomes READY; one that still waits only loses the
  // suspension and needs its wake-up.
  if (t->status == kSuspend) {
    t->status = kReady;
    requeue(*t, true);
  } else if (t->status == kWaitSuspend) {
    t->status = kWait;
  }
  if (now) reschedule();
}

void sys_setup_thread(EeContext& c) {
  const KernelState& k = kstate();
  const u32 gp = arg(c, kA0), stack = arg(c, kA1), size = arg(c, kA2), area = arg(c, kA3);
  // A stack of -1 asks for the default top. With size 0x10000 the stack then starts at 0x1FEF000,
  // and the returned stack pointer is 0x1FFF000 - 0x2A0 = 0x1FFED60.
  const u32 top = stack == 0xFFFFFFFFu ? kDefaultStackTop : stack + size;
  if (EeThread* cur = current_thread()) {
    cur->stack = top - size;
    cur->stack_size = size;
    cur->gp = gp;
  }
  if (area != 0 && k.boot_argv != 0) {
    const u32 n = std::min(k.boot_argc, kMaxArgs);
    const u32 last = area + kArgArea - 1;  // the byte that always ends the strings
    u32 w = area + kArgStrings;
    u32 handled = 0;
    while (handled < n && w < area + kArgArea) {
      u32 p = ee_load32(k.boot_argv + 4 * handled);
      ee_store32(area + 4 + 4 * handled, w);
      for (;;) {
        // A string that reaches the last byte is cut there. w then stands past the area, which
        // ends the outer loop, so later arguments are neither copied nor counted.
        if (w == last) {
          ee_store8(w++, 0);
          break;
        }
        const u8 b = static_cast<u8>(ee_load8(p++));
        ee_store8(w++, b);
        if (b == 0) break;
      }
      ++handled;
    }
    ee_store32(area, handled);
  }
  set_v0_zx(c, top - kThreadFrame);
}

void sys_setup_heap(EeContext& c) {
  const u32 start = arg(c, kA0), size = arg(c, kA1);
  EeThread* cur = current_thread();
  u32 end;
  // A size of -1 lets the heap run up to the bottom of the thread's stack, so sys_setup_thread has
  // to record that stack first.
  if (size == 0xFFFFFFFFu)
    end = cur != nullptr ? cur->stack : 0;
  else
    end = start + size;
  if (cur != nullptr) cur->heap_end = end;
  set_v0_zx(c, end);
}

void sys_end_of_heap(EeContext& c) {
  const EeThread* cur = current_thread();
  set_v0_zx(c, cur != nullptr ? cur->heap_end : 0);
}

}  // namespace ps2::kernel
