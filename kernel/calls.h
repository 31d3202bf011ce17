#pragma once
// The system-call services of the thread and semaphore tables, each reading
// its arguments from the live registers and writing v0 before any switch, so
// a caller that is switched away keeps its answer in its record.
#include "kernel/kernel_state.h"
#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace ps2::kernel {

inline constexpr int kV0 = 2, kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kGp = 28, kSp = 29, kRa = 31;
inline constexpr u32 kIdlePc = 0x1010;
inline constexpr i32 kErrReleased = -418;
inline constexpr i32 kErrDeleted = -425;

inline u32 arg(const EeContext& c, int reg) { return static_cast<u32>(c.gpr[reg].lo); }
inline u64 sext(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); }
inline void set_v0(EeContext& c, i32 v) { c.gpr[kV0].lo = static_cast<u64>(static_cast<i64>(v)); }
inline void set_v0_zx(EeContext& c, u32 v) { c.gpr[kV0].lo = v; }

// Threads, calls 32 to 62. `now`: the form that runs the scheduler at once
// rather than only asking for it.
void sys_create_thread(EeContext& c);
void sys_delete_thread(EeContext& c);
void sys_start_thread(EeContext& c);
void sys_terminate_thread(EeContext& c);
void sys_change_thread_priority(EeContext& c, bool now);
void sys_rotate_thread_ready_queue(EeContext& c, bool now);
void sys_release_wait_thread(EeContext& c, bool now);
void sys_get_thread_id(EeContext& c);
void sys_refer_thread_status(EeContext& c);
void sys_sleep_thread(EeContext& c);
void sys_wakeup_thread(EeContext& c, bool now);
void sys_cancel_wakeup_thread(EeContext& c);
void sys_suspend_thread(EeContext& c);
void sys_resume_thread(EeContext& c, bool now);
void sys_setup_thread(EeContext& c);
void sys_setup_heap(EeContext& c);
void sys_end_of_heap(EeContext& c);

// A new ready sequence; `flag` also asks for a scheduler run.
void requeue(EeThread& t, bool flag);
// Takes a thread id out of every semaphore's waiter queue.
void remove_waiter_everywhere(i32 id);

// Semaphores, calls 64 to 72.
void sys_create_sema(EeContext& c);
void sys_delete_sema(EeContext& c);
void sys_poll_sema(EeContext& c);
void sys_refer_sema_status(EeContext& c);

}  // namespace ps2::kernel
