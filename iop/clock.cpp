/*
 * Keeps the IOP's pending events in a binary heap inside iop_clock, earliest first. Scheduling
 * stamps each event with a rising sequence number, and iop_event_push keeps the stamp it is given,
 * so events can be put back in their old order.
 */
#include "iop/clock.h"

#include <algorithm>

IopClock iop_clock;

namespace {

// Heap order: a later (time, sequence) sinks.
bool later(const IopEvent& x, const IopEvent& y) {
  // Equal times fall back to the sequence, so events due together run in the order they were
  // scheduled.
  return x.time != y.time ? x.time > y.time : x.sequence > y.sequence;
}

}  // namespace

void iop_schedule_event(u64 time, const IopEventArgs& args) {
  ++iop_clock.sequence;
  iop_event_push(IopEvent{time, iop_clock.sequence, args.kind, args.a, args.b, args.c, args.d});
}

void iop_event_push(const IopEvent& event) {
  iop_clock.heap.push_back(event);
  std::push_heap(iop_clock.heap.begin(), iop_clock.heap.end(), later);
}

IopEvent iop_event_pop() {
  // pop_heap moves the earliest event to the back, where it can be removed.
  std::pop_heap(iop_clock.heap.begin(), iop_clock.heap.end(), later);
  const IopEvent first = iop_clock.heap.back();
  iop_clock.heap.pop_back();
  return first;
}

std::vector<IopEvent> iop_events_in_order() {
  std::vector<IopEvent> events = iop_clock.heap;
  std::sort(events.begin(), events.end(),
            [](const IopEvent& x, const IopEvent& y) { return later(y, x); });
  return events;
}

void iop_set_event_handler(u32 kind, IopEventHandler handler) {
  if (kind < kIopEventKinds) iop_clock.handlers[kind] = handler;
}

void iop_clock_reset() {
  iop_clock.heap.clear();
  iop_clock.now = 0;
  iop_clock.target = 0;
}
