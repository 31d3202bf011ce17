/*
 * Keeps the IOP's threads in a table and decides which one owns the live CPU. Starting, blocking
 * and waking only change a thread's record and set the reschedule flag; the registers are
 * exchanged later, in iop_reschedule, which saves iop_cpu into the old thread and loads it from
 * the new one. Priority decides first, then the ticket a thread drew when it last became ready.
 * The interrupt flag travels with the thread in the same switch.
 */
#include "iop/threads.h"

#include <cstdio>
#include <cstring>

#include "iop/heap.h"
#include "iop/trace.h"

IopScheduler iop_sched;

namespace {

bool g_intr_disabled = false;

// Tickets only grow, so among equal priorities the thread that became ready earliest runs first.
u64 next_ticket() { return ++iop_sched.ready_sequence; }

}  // namespace

IopThread* iop_find_thread(i32 id) {
  if (id == 0) id = iop_sched.current;
  if (id == 0) return nullptr;
  const auto it = iop_sched.threads.find(id);
  return it == iop_sched.threads.end() ? nullptr : &it->second;
}

i32 iop_create_thread(u32 entry, u32 stack_size, i32 priority, u32 gp, u32 attr, u32 option) {
  // Round in 64 bits so a huge request cannot wrap to a small block.
  const u64 rounded = (static_cast<u64>(stack_size) + 255) & ~u64{255};
  // Rounds up to a multiple of 256, so 0x4001 becomes 0x4100. The cap is itself a multiple of 256.
  const u32 size = rounded > 0xFFFFFF00u ? 0xFFFFFF00u : static_cast<u32>(rounded);
  const u32 stack = iop_heap_alloc(size, kIopHeapHighest);
  const i32 id = iop_sched.next_id++;
  IopThread& t = iop_sched.threads[id];
  t = IopThread{};
  t.id = id;
  t.status = kIopThreadDormant;
  t.priority = priority;
  t.initial_priority = priority;
  t.entry = entry;
  t.stack = stack;
  t.stack_size = size;
  t.gp = gp;
  t.attr = attr;
  t.option = option;
  if (ps2::iop::trace_iop())
    std::fprintf(stderr, "[iop] thread %d entry 0x%08X prio %d\n", id, entry, priority);
  return id;
}

void iop_start_thread(i32 id, u32 a0, u32 a1) {
  IopThread* t = iop_find_thread(id);
  if (!t) return;
  using namespace ps2::iop;
  t->context = Cpu{};
  t->context.pc = t->entry;
  t->context.npc = t->entry + 4;
  t->context.gpr[kA0] = a0;
  t->context.gpr[kA1] = a1;
  t->context.gpr[kGp] = t->gp;
  // The 16 bytes above sp are the space the MIPS calling convention lets a called function use to
  // store a0 to a3.
  t->context.gpr[kSp] = t->stack + t->stack_size - 16;
  // Returning from the entry function lands on the exit stub, which is how the end of a thread is
  // noticed.
  t->context.gpr[kRa] = iop_sched.exit_stub;
  t->context.status = 0x401;
  t->priority = t->initial_priority;
  t->wakeup_count = 0;
  t->wait_kind = kIopWaitNone;
  t->status = kIopThreadReady;
  t->ready_sequence = next_ticket();
  iop_sched.reschedule = true;
}

bool iop_delete_thread(i32 id) {
  // Id 0 would mean the current thread in iop_find_thread; here it is refused.
  if (id == 0) return false;
  const auto it = iop_sched.threads.find(id);
  if (it == iop_sched.threads.end()) return false;
  if (it->second.status != kIopThreadDormant || id == iop_sched.current) return false;
  // The mask strips the MIPS segment bits, leaving the physical address.
  if (it->second.stack != 0) iop_heap_free(it->second.stack & 0x1FFFFFFF);
  iop_sched.threads.erase(it);
  return true;
}

void iop_block(ps2::iop::Cpu& cpu, u32 wait_kind, u32 wait_id) {
  IopThread* t = iop_current_thread();
  if (!t || iop_sched.depth > 0) {
    std::fprintf(stderr, "[iop] blocking call outside a thread (kind %d)\n",
                 static_cast<int>(wait_kind));
    return;
  }
  t->status = kIopThreadWait;
  t->wait_kind = wait_kind;
  t->wait_id = wait_id;
  t->context = cpu;
  iop_sched.reschedule = true;
}

void iop_wake(IopThread& thread, i32 result) {
  if (thread.status != kIopThreadWait && thread.status != kIopThreadWaitSuspend) return;
  thread.wait_kind = kIopWaitNone;
  thread.context.gpr[ps2::iop::kV0] = static_cast<u32>(result);
  // A thread still current is saved again by the next switch, from the
  // registers it left running; the result must be there too or it is lost.
  if (thread.id == iop_sched.current) {
    ps2::iop::Cpu& live = iop_sched.depth > 0 && iop_sched.outer_saved ? *iop_sched.outer_saved : iop_cpu;
    live.gpr[ps2::iop::kV0] = static_cast<u32>(result);
  }
  // The wait is over but the suspension is not, so this thread gets no ticket and cannot be picked
  // yet.
  if (thread.status == kIopThreadWaitSuspend) {
    thread.status = kIopThreadSuspend;
  } else {
    thread.status = kIopThreadReady;
    thread.ready_sequence = next_ticket();
    iop_sched.reschedule = true;
  }
}

void iop_set_intr_disabled(bool disabled) { g_intr_disabled = disabled; }
bool iop_intr_disabled() { return g_intr_disabled; }

// Among priority 8 with ticket 5, priority 8 with ticket 3 and priority 20 with ticket 1, the
// second thread is chosen.
void iop_reschedule() {
  IopThread* cur = iop_current_thread();
  IopThread* best = nullptr;
  for (auto& [id, t] : iop_sched.threads) {
    if (t.status != kIopThreadRun && t.status != kIopThreadReady) continue;
    // Strictly better only, so the first met in id order wins a tie.
    if (!best || t.priority < best->priority ||
        (t.priority == best->priority && t.ready_sequence < best->ready_sequence))
      best = &t;
  }
  if (best && best == cur && cur->status == kIopThreadRun) return;
  // A thread that has just blocked is saved again here, so its record gets the registers as they
  // are at the switch. A dormant one needs no save, as its next start builds a fresh context.
  if (cur && cur->status != kIopThreadDormant) {
    cur->context = iop_cpu;
    cur->intr_disabled = iop_intr_disabled() ? 1 : 0;
    // A preempted thread keeps its ticket and so its place.
    if (cur->status == kIopThreadRun) cur->status = kIopThreadReady;
  }
  if (best) {
    best->status = kIopThreadRun;
    iop_cpu = best->context;
    iop_set_intr_disabled(best->intr_disabled != 0);
    iop_sched.current = best->id;
  } else {
    // With nothing ready to run, no thread is current and iop_cpu keeps its old contents.
    iop_sched.current = 0;
    iop_set_intr_disabled(false);
  }
}

void iop_threads_reset() {
  iop_sched.threads.clear();
  iop_sched.current = 0;
  iop_sched.next_id = 1;
  iop_sched.reschedule = false;
  iop_sched.depth = 0;
}
