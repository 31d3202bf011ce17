// thbase: threads, priorities, sleeping and waking, delays, the system clock
// and alarms.
#include <algorithm>
#include <functional>
#include <utility>

#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/guest_call.h"
#include "iop/hle.h"
#include "iop/kernel/kernel.h"
#include "iop/kernel/threadman.h"
#include "iop/threads.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kGp;
using ps2::iop::kV0;

namespace {

// Pending alarms by id. An event carries just the id, so one whose alarm is gone finds no entry
// and does nothing.
std::map<u64, IopAlarm> g_alarms;
u32 g_next_object_id = 1;
u64 g_next_alarm_id = 1;
// Counts up with each rotation, so a rotated thread gets a larger ready_sequence than the one
// rotated before it.
u64 g_rotation_sequence = u64{1} << 40;

void ret(Cpu& c, i32 v) { c.gpr[kV0] = static_cast<u32>(v); }

// a0 names a thread; 0 is the caller.
IopThread* thread_arg(Cpu& c) { return iop_find_thread(static_cast<i32>(c.gpr[kA0])); }

// The low word goes first: 0x100000002 is stored as 2 at address and 1 at address + 4.
void write64(u32 address, u64 v) {
  iop_write32(address, static_cast<u32>(v));
  iop_write32(address + 4, static_cast<u32>(v >> 32));
}

u64 read64(u32 address) { return u64{iop_read32(address)} | (u64{iop_read32(address + 4)} << 32); }

// Event arguments are 32 bits wide, so the id travels in two halves that iop_alarm_event joins
// again.
void schedule_alarm(u64 id, u64 when) {
  iop_schedule_event(
      when, IopEventArgs{kIopEventAlarm, static_cast<u32>(id), static_cast<u32>(id >> 32), 0, 0});
}

void exit_thread(Cpu& c) {
  IopThread* t = iop_current_thread();
  if (!t) return;
  // The registers are saved and the thread is dormant before the callback runs, so the callback
  // already sees it as finished.
  t->context = c;
  t->status = kIopThreadDormant;
  // Taken out first: the callback may start, create or delete threads.
  std::function<void()> on_exit = std::move(t->on_exit);
  t->on_exit = nullptr;
  if (on_exit) on_exit();
  iop_request_reschedule();
}

void create_thread(Cpu& c) {
  // a0 points to five words: attr, option, entry, stack size and priority. The new thread gets the
  // creator's gp.
  const u32 p = c.gpr[kA0];
  const u32 attr = iop_read32(p);
  const u32 option = iop_read32(p + 4);
  const u32 entry = iop_read32(p + 8);
  const u32 stack_size = iop_read32(p + 12);
  const i32 priority = static_cast<i32>(iop_read32(p + 16));
  ret(c, iop_create_thread(entry, stack_size, priority, c.gpr[kGp], attr, option));
}

void delete_thread(Cpu& c) {
  IopThread* t = thread_arg(c);
  if (!t) return ret(c, kIopErrUnknownThread);
  ret(c, iop_delete_thread(t->id) ? 0 : kIopErrNotDormant);
}

void start_thread(Cpu& c, u32 a0, u32 a1) {
  IopThread* t = thread_arg(c);
  if (!t) return ret(c, kIopErrUnknownThread);
  iop_start_thread(t->id, a0, a1);
  ret(c, 0);
}

void terminate_thread(Cpu& c) {
  IopThread* t = thread_arg(c);
  if (!t) return ret(c, kIopErrUnknownThread);
  // Waiter entries stay; a later wake of a dormant thread has no effect.
  if (t->id != iop_sched.current) {
    t->status = kIopThreadDormant;
    // With wait_kind cleared, a delay event or module completion still on its way no longer
    // matches this thread.
    t->wait_kind = kIopWaitNone;
  }
  ret(c, 0);
}

void change_priority(Cpu& c) {
  IopThread* t = thread_arg(c);
  if (!t) return ret(c, kIopErrUnknownThread);
  const i32 p = static_cast<i32>(c.gpr[kA1]);
  // Priority 0 asks for the one the thread was created with.
  t->priority = p == 0 ? t->initial_priority : p;
  iop_request_reschedule();
  ret(c, 0);
}

void rotate_ready_queue(Cpu& c) {
  IopThread* t = iop_current_thread();
  const i32 p = static_cast<i32>(c.gpr[kA0]);
  // Takes effect just for the caller's own priority, which 0 also stands for; any other value
  // changes nothing and still returns 0.
  if (t && (p == 0 || p == t->priority)) {
    t->ready_sequence = ++g_rotation_sequence;
    iop_request_reschedule();
  }
  ret(c, 0);
}

void release_wait(Cpu& c) {
  IopThread* t = thread_arg(c);
  if (!t) return ret(c, kIopErrUnknownThread);
  // The thread leaves every waiter queue before it is woken, or a later signal could be spent on a
  // thread that no longer waits.
  iop_remove_waiter(t->id);
  iop_wake(*t, kIopErrReleaseWait);
  iop_request_reschedule();
  ret(c, 0);
}

void refer_thread_status(Cpu& c) {
  IopThread* t = thread_arg(c);
  if (!t) return ret(c, kIopErrUnknownThread);
  const u32 info = c.gpr[kA1];
  if (info != 0) {
    // The order of these twelve words is the layout the guest reads, 48 bytes in all.
    const u32 words[12] = {t->attr,
                           t->option,
                           t->status,
                           t->entry,
                           t->stack,
                           t->stack_size,
                           t->gp,
                           static_cast<u32>(t->initial_priority),
                           static_cast<u32>(t->priority),
                           t->wait_kind,
                           t->wait_id,
                           t->wakeup_count};
    for (u32 i = 0; i < 12; ++i) iop_write32(info + 4 * i, words[i]);
  }
  ret(c, 0);
}

void sleep_thread(Cpu& c) {
  // Set before the block, so that the registers handed to iop_block already hold the result.
  ret(c, 0);
  IopThread* t = iop_current_thread();
  // Wakeups that came early are used up first: with a count of 2, two sleeps return at once and
  // the third blocks.
  if (t && t->wakeup_count > 0) {
    --t->wakeup_count;
    return;
  }
  iop_block(c, kIopWaitSleep, 0);
}

void wakeup_thread(Cpu& c) {
  IopThread* t = thread_arg(c);
  if (!t) return ret(c, kIopErrUnknownThread);
  if (t->status == kIopThreadWait && t->wait_kind == kIopWaitSleep) {
    iop_wake(*t, 0);
    iop_request_reschedule();
  } else {
    // A thread that is not asleep, even one waiting for something else, has the wakeup counted for
    // its next SleepThread.
    ++t->wakeup_count;
  }
  ret(c, 0);
}

void cancel_wakeup(Cpu& c) {
  IopThread* t = thread_arg(c);
  if (!t) return ret(c, kIopErrUnknownThread);
  // The old count is the result, so it must be read before it is cleared.
  c.gpr[kV0] = t->wakeup_count;
  t->wakeup_count = 0;
}

void delay_thread(Cpu& c) {
  ret(c, 0);
  IopThread* t = iop_current_thread();
  if (!t) return;
  const i32 id = t->id;
  // At least one cycle, so a delay of 0 still comes due after the current time.
  const u64 cycles = std::max<u64>(1, iop_usec_to_cycles(c.gpr[kA0]));
  iop_block(c, kIopWaitDelay, 0);
  // The event carries the thread's id, not its pointer, as the thread may be gone when it comes
  // due.
  iop_schedule_event(iop_now() + cycles,
                     IopEventArgs{kIopEventDelay, static_cast<u32>(id), 0, 0, 0});
}

void set_alarm(Cpu& c) {
  const u64 count = read64(c.gpr[kA0]);
  const u64 id = g_next_alarm_id++;
  g_alarms[id] = IopAlarm{c.gpr[kA1], c.gpr[kA2], 1};
  // The count at a0 is a span in cycles from now, and 0 is raised to 1.
  schedule_alarm(id, iop_now() + (count == 0 ? 1 : count));
  ret(c, 0);
}

void cancel_alarm(Cpu& c) {
  for (auto& [id, alarm] : g_alarms) {
    // Alarms are matched by handler and argument, as the guest is never given the id; all that
    // share the pair are cancelled.
    if (alarm.handler == c.gpr[kA0] && alarm.argument == c.gpr[kA1]) alarm.active = 0;
  }
  ret(c, 0);
}

void sysclock_to_usec(Cpu& c) {
  // The clock runs at 36,864 cycles per millisecond. Multiplying by 1000 first keeps the fraction:
  // 55,296,000 cycles give 1 second and 500,000 microseconds.
  const u64 t = read64(c.gpr[kA0]) * 1000;
  iop_write32(c.gpr[kA1], static_cast<u32>(t / 36'864'000'000ull));
  iop_write32(c.gpr[kA2], static_cast<u32>((t / 36'864) % 1'000'000));
  ret(c, 0);
}

template <typename Queue>
void erase_id(Queue& q, i32 id) {
  q.erase(std::remove(q.begin(), q.end(), id), q.end());
}

}  // namespace

std::map<u64, IopAlarm>& iop_alarms() { return g_alarms; }
u32& iop_next_object_id() { return g_next_object_id; }
u64& iop_next_alarm_id() { return g_next_alarm_id; }
u64& iop_rotation_sequence() { return g_rotation_sequence; }

// Here 0 means no thread, whereas iop_find_thread takes 0 as the caller; without the test, an
// event with id 0 could wake whichever thread is running.
IopThread* iop_waiter_thread(i32 id) { return id == 0 ? nullptr : iop_find_thread(id); }

// Searches every object's queue instead of relying on the thread's wait fields. Variable pools
// queue whole records, so those are matched by their thread member.
void iop_remove_waiter(i32 thread) {
  for (auto& [id, s] : iop_semas()) erase_id(s.waiters, thread);
  for (auto& [id, f] : iop_event_flags()) erase_id(f.waiters, thread);
  for (auto& [id, m] : iop_mbxs()) erase_id(m.receivers, thread);
  for (auto& [id, p] : iop_fpls()) erase_id(p.waiters, thread);
  for (auto& [id, p] : iop_vpls()) {
    std::erase_if(p.waiters,
                  [&](const IopVplWaiter& w) { return w.thread == static_cast<u32>(thread); });
  }
}

void iop_alarm_event(const IopEventArgs& args) {
  const u64 id = u64{args.a} | (u64{args.b} << 32);
  const auto it = g_alarms.find(id);
  // A cancelled alarm keeps its entry; only its handler is skipped.
  if (it == g_alarms.end() || !it->second.active) return;
  // Copied and erased before the guest code runs, because the handler may itself set or cancel
  // alarms.
  const IopAlarm alarm = it->second;
  g_alarms.erase(it);
  const u32 r = iop_call_guest(alarm.handler, alarm.argument, 0, 0, 0);
  // The handler's result decides: 0 ends the alarm, any other value is the number of cycles until
  // it runs again, under a new id.
  if (r == 0) return;
  const u64 next = g_next_alarm_id++;
  g_alarms[next] = IopAlarm{alarm.handler, alarm.argument, 1};
  // The handler's own run time counts: the clock is read after it.
  schedule_alarm(next, iop_now() + r);
}

void iop_delete_thread_event(const IopEventArgs& args) {
  const i32 id = static_cast<i32>(args.a);
  // The clock stands still within a slice, so the event can come due before
  // the switch away from the exited thread; it would then never be deleted.
  if (id != 0 && id == iop_sched.current) {
    const IopThread* t = iop_find_thread(id);
    if (t && t->status == kIopThreadDormant) {
      // Queued again with the same arguments one cycle later, and so on until another thread is
      // current.
      iop_schedule_event(iop_now() + 1, args);
      return;
    }
  }
  iop_delete_thread(id);
}

void iop_delay_event(const IopEventArgs& args) {
  const i32 id = static_cast<i32>(args.a);
  IopThread* t = iop_waiter_thread(id);
  // The thread may have been released early and now wait for something else; the wait_kind test
  // leaves that wait alone.
  if (t && t->wait_kind == kIopWaitDelay) iop_wake(*t, 0);
}

namespace ps2::iop::kernel {

void install_thbase() {
  constexpr const char* L = "thbase";
  hle_set_library_version(L, 0x101);
  def(L, 4, "CreateThread", create_thread);
  def(L, 5, "DeleteThread", delete_thread);
  def(L, 6, "StartThread", [](Cpu& c) { start_thread(c, c.gpr[kA1], 0); });
  def(L, 7, "StartThreadArgs", [](Cpu& c) { start_thread(c, c.gpr[kA1], c.gpr[kA2]); });
  def(L, 8, "ExitThread", exit_thread);
  def(L, 9, "ExitDeleteThread", [](Cpu& c) {
    const IopThread* t = iop_current_thread();
    // The id is read before exit_thread, whose callback may delete threads and leave t dangling.
    // The deletion itself is left to an event, since this thread is still the current one here.
    const i32 id = t ? t->id : 0;
    exit_thread(c);
    if (id != 0) {
      iop_schedule_event(iop_now() + 1,
                         IopEventArgs{kIopEventDeleteThread, static_cast<u32>(id), 0, 0, 0});
    }
  });
  def(L, 10, "TerminateThread", terminate_thread);
  // Here and below, an i-prefixed export binds the same body as its plain form.
  def(L, 11, "iTerminateThread", terminate_thread);
  def(L, 12, "DisableDispatchThread", [](Cpu& c) { ret(c, 0); });
  def(L, 13, "EnableDispatchThread", [](Cpu& c) { ret(c, 0); });
  def(L, 14, "ChangeThreadPriority", change_priority);
  def(L, 15, "iChangeThreadPriority", change_priority);
  def(L, 16, "RotateThreadReadyQueue", rotate_ready_queue);
  def(L, 17, "iRotateThreadReadyQueue", rotate_ready_queue);
  def(L, 18, "ReleaseWaitThread", release_wait);
  def(L, 19, "iReleaseWaitThread", release_wait);
  def(L, 20, "GetThreadId", [](Cpu& c) {
    const IopThread* t = iop_current_thread();
    ret(c, t ? t->id : 0);
  });
  def(L, 21, "CheckThreadStack", [](Cpu& c) { ret(c, 4096); });
  def(L, 22, "ReferThreadStatus", refer_thread_status);
  def(L, 23, "iReferThreadStatus", refer_thread_status);
  def(L, 24, "SleepThread", sleep_thread);
  def(L, 25, "WakeupThread", wakeup_thread);
  def(L, 26, "iWakeupThread", wakeup_thread);
  def(L, 27, "CancelWakeupThread", cancel_wakeup);
  def(L, 28, "iCancelWakeupThread", cancel_wakeup);
  def(L, 29, "SuspendThread", [](Cpu& c) { ret(c, 0); });
  def(L, 31, "ResumeThread", [](Cpu& c) { ret(c, 0); });
  def(L, 33, "DelayThread", delay_thread);
  def(L, 34, "GetSystemTime", [](Cpu& c) {
    // The time is given in raw cycles, the unit that SysClock2USec converts.
    write64(c.gpr[kA0], iop_now());
    ret(c, 0);
  });
  def(L, 35, "SetAlarm", set_alarm);
  def(L, 36, "iSetAlarm", set_alarm);
  def(L, 37, "CancelAlarm", cancel_alarm);
  def(L, 38, "iCancelAlarm", cancel_alarm);
  def(L, 39, "USec2SysClock", [](Cpu& c) {
    write64(c.gpr[kA1], iop_usec_to_cycles(c.gpr[kA0]));
    ret(c, 0);
  });
  def(L, 40, "SysClock2USec", sysclock_to_usec);
  def(L, 41, "GetSystemStatusFlag", [](Cpu& c) { ret(c, 0); });
  // Just the low 32 bits, which wrap about every 116 seconds at 36.864 MHz.
  def(L, 43, "GetSystemTimeLow", [](Cpu& c) { c.gpr[kV0] = static_cast<u32>(iop_now()); });
}

}  // namespace ps2::iop::kernel
