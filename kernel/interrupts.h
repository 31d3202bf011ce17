#pragma once
// Interrupt and DMA handlers, alarms, their delivery, and the host-to-guest
// call they all run through.
#include <functional>
#include <vector>

#include "kernel/kernel_state.h"
#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace ps2::kernel {

// Whether the kernel has an interrupt, a fired alarm or a thread switch to
// deliver; asked at every budget check of translated code.
bool interrupt_pending();
bool in_handler();

// AddIntcHandler/AddDmacHandler and their removal, served on the live context.
void add_handler(EeContext& ctx, std::vector<EeHandlerEntry>& list);
void remove_handler(EeContext& ctx, std::vector<EeHandlerEntry>& list);
// SetAlarm/ReleaseAlarm and their other numbers: v0 is set here.
void set_alarm(EeContext& ctx);
void release_alarm(EeContext& ctx);
void arm_alarm(i32 id, u64 due);
// The queued alarm event's action, rebuilt by the state loader.
std::function<void()> alarm_action(i32 alarm_id);
// SetVSyncFlag, and its store at every vertical blank.
void set_vsync_flag(EeContext& ctx);
void vsync_flag_store();

// Once per run-loop turn, after the due events.
void deliver(EeContext& ctx);
// Runs a guest routine to completion nested in whatever the host is doing,
// on a stack of its own: below kGuestCallStack, or below kNestedCallStack
// when it runs inside another such call.
inline constexpr u32 kGuestCallStack = 0x80000;
inline constexpr u32 kNestedCallStack = 0x7C000;
u32 call_guest(EeContext& ctx, u32 routine, u32 a0, u32 a1, u32 a2, u32 gp, u32 a3);

}  // namespace ps2::kernel
