#pragma once
// IOP threads as host tables, the scheduler, blocking and waking, and the
// CPU interrupt-disabled flag each thread keeps. Guest calls run on top of
// them (iop/guest_call.h).
#include <functional>
#include <map>

#include "iop/cpu.h"
#include "runtime/types.h"

enum IopThreadStatus : u32 {
  kIopThreadRun = 1,
  kIopThreadReady = 2,
  kIopThreadWait = 4,
  kIopThreadSuspend = 8,
  kIopThreadWaitSuspend = 12,
  kIopThreadDormant = 16,
};

// Why a thread waits; the wait id is given beside it.
enum IopWaitKind : u32 {
  kIopWaitNone = 0,
  kIopWaitSleep = 1,      // SleepThread
  kIopWaitDelay = 2,      // DelayThread
  kIopWaitSema = 3,       // semaphore id
  kIopWaitEventFlag = 4,  // event-flag id
  kIopWaitMbx = 5,        // message-box id
  kIopWaitFpl = 6,        // fixed pool id
  kIopWaitVblank = 7,     // 0 start, 1 end
  kIopWaitRpc = 8,        // queue address or 0
  kIopWaitModule = 9,     // module start, sceCdSync
  kIopWaitVpl = 10,       // variable pool id
};

struct IopThread {
  i32 id = 0;
  u32 status = kIopThreadDormant;
  i32 priority = 0;  // smaller is more urgent
  i32 initial_priority = 0;
  u32 entry = 0;
  u32 stack = 0;       // 0 = none
  u32 stack_size = 0;  // multiple of 256
  u32 gp = 0;
  u32 attr = 0;
  u32 option = 0;
  u32 wakeup_count = 0;
  u32 wait_kind = kIopWaitNone;
  u32 wait_id = 0;
  u64 ready_sequence = 0;  // orders threads of equal priority
  ps2::iop::Cpu context{};
  u32 rpc_queue = 0;
  u32 rpc_request = 0;
  u32 ef_pattern = 0;
  u32 ef_mode = 0;
  u32 ef_result_addr = 0;
  u32 mbx_result_addr = 0;
  u8 intr_disabled = 0;           // the CPU flag, saved while not running
  std::function<void()> on_exit;  // run once when the entry function returns
};

// Scheduler state; the boot, the interpreter's stop test, the stubs and the
// "iopkern" section reach into it.
struct IopScheduler {
  std::map<i32, IopThread> threads;  // by id
  i32 current = 0;                   // 0 = none
  i32 next_id = 1;                   // ids are never reused
  bool reschedule = false;
  u64 ready_sequence = 0;  // bumped before each use; never reset
  i32 depth = 0;           // guest calls running
  bool returned = false;   // the innermost guest call reached its return stub
  u32 return_stub = 0;     // guest-call return address
  u32 exit_stub = 0;       // thread return address
  // The Cpu the outermost running guest call will put back: while a guest
  // call runs, the current thread's own registers wait there, not in the
  // live Cpu. Never saved.
  ps2::iop::Cpu* outer_saved = nullptr;
};

extern IopScheduler iop_sched;

// Id 0 is the current thread; null when unknown.
IopThread* iop_find_thread(i32 id);
// The current thread's record, or null.
inline IopThread* iop_current_thread() {
  return iop_sched.current == 0 ? nullptr : iop_find_thread(iop_sched.current);
}

// New DORMANT thread; the stack (rounded up to 256) comes from the top of the
// heap, 0 when none is left. Returns the id.
i32 iop_create_thread(u32 entry, u32 stack_size, i32 priority, u32 gp, u32 attr, u32 option);
// Fresh context at the entry, READY with a new ticket; unknown ids are ignored.
void iop_start_thread(i32 id, u32 a0, u32 a1);
// False for an unknown id, a thread that is not DORMANT, or the current one.
bool iop_delete_thread(i32 id);

// The current thread waits (kind, id) with the registers in `cpu`; the slice
// ends after the trap. Outside a thread or inside a guest call only a line.
void iop_block(ps2::iop::Cpu& cpu, u32 wait_kind, u32 wait_id);
// Ends the wait of a WAIT or WAITSUSPEND thread with `result` in its v0.
void iop_wake(IopThread& thread, i32 result);

inline void iop_request_reschedule() { iop_sched.reschedule = true; }
inline bool iop_in_interrupt() { return iop_sched.depth > 0; }
// Marks the innermost guest call as returned (the return stub's body).
inline void iop_guest_call_returned() { iop_sched.returned = true; }

// The thread switch the run loop makes when a reschedule was requested.
void iop_reschedule();

// The CPU interrupt-disabled flag of the running thread; a switch saves and
// restores it with the thread.
void iop_set_intr_disabled(bool disabled);
bool iop_intr_disabled();

// The boot's part: no threads, none current, ids from 1, no reschedule, no
// guest call. The ready-sequence counter and the stubs stay.
void iop_threads_reset();
