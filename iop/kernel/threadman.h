#pragma once
// The thread-manager libraries (thbase, thsemap, thevent, thmsgbx, thfpool,
// thvpool): their kernel objects as host tables, the counters, and the IOP
// event handlers of their time-driven side.
#include <deque>
#include <map>
#include <vector>

#include "runtime/types.h"

struct IopEventArgs;

namespace ps2::iop {
struct Cpu;
}

// The console's kernel error codes.
inline constexpr i32 kIopErrNoMemory = -400;
inline constexpr i32 kIopErrUnknownThread = -407;
inline constexpr i32 kIopErrUnknownSema = -408;
inline constexpr i32 kIopErrUnknownEventFlag = -409;
inline constexpr i32 kIopErrUnknownMbx = -410;
inline constexpr i32 kIopErrUnknownVpl = -411;
inline constexpr i32 kIopErrUnknownFpl = -412;
inline constexpr i32 kIopErrNotDormant = -414;
inline constexpr i32 kIopErrReleaseWait = -418;
inline constexpr i32 kIopErrSemaZero = -419;
inline constexpr i32 kIopErrEventFlagCondition = -421;
inline constexpr i32 kIopErrMbxEmpty = -424;
inline constexpr i32 kIopErrWaitDeleted = -425;

struct IopSema {
  i32 count = 0;
  i32 max = 0;  // 0 or below: no limit
  u32 attr = 0;
  u32 option = 0;
  std::deque<i32> waiters;
};

// Wait mode bits of WaitEventFlag.
inline constexpr u32 kIopEventFlagOr = 0x01;
inline constexpr u32 kIopEventFlagClearPattern = 0x10;
inline constexpr u32 kIopEventFlagClearAll = 0x20;

struct IopEventFlag {
  u32 bits = 0;
  u32 attr = 0;
  u32 option = 0;
  std::deque<i32> waiters;
};

struct IopMbx {
  u32 attr = 0;
  u32 option = 0;
  std::deque<u32> messages;  // guest message addresses, oldest first
  std::deque<i32> receivers;
};

struct IopFpl {
  u32 attr = 0;
  u32 option = 0;
  u32 block_size = 0;  // a multiple of 4
  u32 block_count = 0;
  u32 base = 0;
  std::vector<u32> free_list;  // the last is handed out first
  std::deque<i32> waiters;
};

struct IopVplWaiter {
  u32 thread = 0;
  u32 size = 0;
};

struct IopVpl {
  u32 attr = 0;
  u32 option = 0;
  u32 base = 0;
  u32 size = 0;                    // a multiple of 8
  std::map<u32, u32> allocations;  // address -> rounded size
  std::deque<IopVplWaiter> waiters;
};

struct IopAlarm {
  u32 handler = 0;
  u32 argument = 0;
  u8 active = 1;  // 0 once cancelled; then it stays until the next install
};

std::map<u32, IopSema>& iop_semas();
std::map<u32, IopEventFlag>& iop_event_flags();
std::map<u32, IopMbx>& iop_mbxs();
std::map<u32, IopFpl>& iop_fpls();
std::map<u32, IopVpl>& iop_vpls();
std::map<u64, IopAlarm>& iop_alarms();

// One id sequence for all five object kinds.
u32& iop_next_object_id();
u64& iop_next_alarm_id();
// RotateThreadReadyQueue's tickets, far above the kernel's own.
u64& iop_rotation_sequence();

// The shared bodies of the plain exports and their interrupt twins; the
// twins differ only in not asking for a reschedule themselves.
void iop_signal_sema(ps2::iop::Cpu& cpu, u32 id, bool reschedule);
void iop_set_event_flag(ps2::iop::Cpu& cpu, u32 id, u32 bits, bool reschedule);
void iop_send_mbx(ps2::iop::Cpu& cpu, u32 id, u32 message, bool reschedule);
// First fit from the lowest address; 0 when nothing fits.
u32 iop_vpl_alloc(IopVpl& pool, u32 request);

// The thread a waiter entry names; an entry of 0 (queued outside a thread)
// names nobody.
struct IopThread;
IopThread* iop_waiter_thread(i32 id);

// Removes every entry of `thread` from the object waiter queues (not from
// the vblank lists).
void iop_remove_waiter(i32 thread);

// IOP event handlers of kinds 1-4.
void iop_timer_event(const IopEventArgs& args);
void iop_alarm_event(const IopEventArgs& args);
void iop_delete_thread_event(const IopEventArgs& args);
void iop_delay_event(const IopEventArgs& args);
