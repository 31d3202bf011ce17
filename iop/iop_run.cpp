#include "iop/iop_run.h"

#include <algorithm>

#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/interrupts.h"
#include "iop/threads.h"

namespace {

void run_handler(const IopEvent& e) {
  if (e.kind >= kIopEventKinds) return;
  const IopEventHandler handler = iop_clock.handlers[e.kind];
  if (handler) handler(IopEventArgs{e.kind, e.a, e.b, e.c, e.d});
}

// Runs every event due at the clock, those that handlers add for it too.
// While masked, kernel and service events wait and go back with their own
// time and sequence.
void run_due(bool masked) {
  IopClock& c = iop_clock;
  if (c.heap.empty() || c.heap.front().time > c.now) return;
  std::vector<IopEvent> aside;
  while (!c.heap.empty() && c.heap.front().time <= c.now) {
    const IopEvent e = iop_event_pop();
    if (masked && !iop_device_event(e.kind))
      aside.push_back(e);
    else
      run_handler(e);
  }
  for (const IopEvent& e : aside) iop_event_push(e);
}

}  // namespace

void iop_run(u64 ee_cycles) {
  IopClock& c = iop_clock;
  const u64 s = ee_cycles + c.remainder;
  c.target += s / 8;
  c.remainder = s % 8;

  while (c.now < c.target) {
    const IopThread* cur = iop_current_thread();
    const bool masked = cur && cur->status == kIopThreadRun && iop_intr_disabled();

    run_due(masked);

    if (!masked) {
      iop_deliver_interrupts();
      if (iop_sched.reschedule) {
        iop_sched.reschedule = false;
        iop_reschedule();
      }
    }

    if (iop_current_thread()) {
      u64 w = std::min(c.target - c.now, kIopSliceMax);
      if (!c.heap.empty() && c.heap.front().time > c.now)
        w = std::min(w, c.heap.front().time - c.now);
      w = std::max<u64>(w, 1);
      i64 budget = static_cast<i64>(w);
      iop_interpret(iop_cpu, budget);
      const u64 n = w - static_cast<u64>(std::max<i64>(budget, 0));
      c.now += n != 0 ? n : 1;
    } else {
      // Idle: jump to the next event or to the target.
      u64 next = c.target;
      if (!c.heap.empty()) next = std::min(next, c.heap.front().time);
      c.now = std::max(c.now, next);
    }
  }
}

bool iop_idle() { return iop_current_thread() == nullptr && iop_clock.heap.empty(); }

u64 iop_cycles_run() { return iop_clock.now; }
u64 iop_cycle_remainder() { return iop_clock.remainder; }
