#pragma once
// The EE kernel's system calls, threads and semaphores, reset, state and dump.
#include "kernel/kernel_state.h"
#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace ps2::state {
class Stream;
}

namespace ps2::kernel {

// One system call; the pc already holds syscall_pc + 4.
void syscall(EeContext& ctx, u32 syscall_pc);

// Threads.
void boot_main_thread(u32 entry, u32 gp, u32 argc, u32 argv);
i32 current_thread_id();
EeThread* current_thread();
EeThread* find_thread(i32 id);  // 0: the current thread
i32 create_thread(u32 param_addr);
void init_thread_context(EeThread& t, u32 arg);
void block_current_thread(i32 wait_type, i32 wait_id);
void exit_thread(bool remove);
// The scheduler: makes the most urgent ready thread current.
void reschedule();
// The thread the scheduler would choose: the most urgent RUN or READY one, or
// null. Reads the ready set only.
EeThread* most_urgent_thread();

// Semaphores.
i32 free_sema_id();  // -1: table full
void signal_sema(EeContext& ctx, i32 id, bool interrupt_form);
void wait_sema(EeContext& ctx, i32 id);
void rebuild_sema_table();

// Reset, the "eekern" section, the end-of-run dump.
void reset();
void serialize(state::Stream& s);
void serialize_handlers(state::Stream& s, std::vector<EeHandlerEntry>& list);
void serialize_sema(state::Stream& s, EeSema& sema);
void dump();

}  // namespace ps2::kernel
