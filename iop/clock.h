#pragma once
// The IOP clock and its queue of timed events. One IOP cycle is one
// interpreted instruction; the IOP runs at an eighth of the EE's rate.
#include <vector>

#include "iop/iop_run.h"
#include "runtime/types.h"

inline constexpr u64 kIopCyclesPerMs = 36864;  // 36.864 MHz
inline constexpr u32 kIopEventKinds = 13;      // kinds 0-12; 0 is never scheduled

// Event kinds and their owners.
enum IopEventKind : u32 {
  kIopEventTimer = 1,         // hard-timer compare
  kIopEventAlarm = 2,         // alarm expiry
  kIopEventDeleteThread = 3,  // ExitDeleteThread's deletion
  kIopEventDelay = 4,         // end of a DelayThread
  kIopEventSpu2Batch = 5,     // device event: runs while interrupts are off
  kIopEventDma = 6,           // device event: runs while interrupts are off
  kIopEventCdvdRead = 7,
  kIopEventCdvdfsvReadEe = 8,
  kIopEventCdvdfsvDone = 9,
  kIopEventCdvdfsvReadIop = 10,
  kIopEventSifCall = 11,
  kIopEventSifRpcEnd = 12,
};

// Device events run while interrupts are masked; the others wait for the unmask.
inline bool iop_device_event(u32 kind) { return kind == kIopEventSpu2Batch || kind == kIopEventDma; }

// What a scheduler asks for and what the handler is given.
struct IopEventArgs {
  u32 kind;
  u32 a, b, c, d;
};

// One pending event; (time, sequence) orders the queue.
struct IopEvent {
  u64 time;      // IOP clock value at which it is due
  u64 sequence;  // the sequence counter when it was scheduled
  u32 kind;
  u32 a, b, c, d;
};

using IopEventHandler = void (*)(const IopEventArgs& args);

// The IOP's timing state. The boot and the "iopkern" section reach into it.
struct IopClock {
  u64 now = 0;                 // IOP cycles since the boot
  u64 target = 0;              // the IOP time the EE's time stands for; never passed
  u64 remainder = 0;           // EE cycles not yet turned into IOP cycles (0-7)
  u64 sequence = 0;            // bumped before each scheduling
  std::vector<IopEvent> heap;  // binary min-heap by (time, sequence)
  IopEventHandler handlers[kIopEventKinds] = {};
};

extern IopClock iop_clock;

// The IOP clock; it moves only between interpreter slices.
inline u64 iop_now() { return iop_clock.now; }

// floor(usec * 36.864).
inline constexpr u64 iop_usec_to_cycles(u64 usec) { return (usec * 36864 / 8) / 125; }

// Queues an event at an absolute IOP time; a time at or before the clock
// runs at the next round of the run loop.
void iop_schedule_event(u64 time, const IopEventArgs& args);
// Puts a record on the queue with its own time and sequence.
void iop_event_push(const IopEvent& event);
// Takes the first event off the queue (the queue must not be empty).
IopEvent iop_event_pop();
// The first event, or null when none is pending.
inline const IopEvent* iop_event_first() {
  return iop_clock.heap.empty() ? nullptr : &iop_clock.heap.front();
}
// Pending events in the order they would run (for the state and checks).
std::vector<IopEvent> iop_events_in_order();

// Handler of a kind (0-12); other kinds are ignored. A kind without a
// handler has its events dropped when they come due.
void iop_set_event_handler(u32 kind, IopEventHandler handler);

// The boot's part: no events, clock and target at 0. The remainder, the
// sequence counter and the handlers stay.
void iop_clock_reset();
