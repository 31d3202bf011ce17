// The system-call dispatcher: the cost, the guest's own vectors, the trace
// and the table of native services.
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "generated/helpers/ee_memory.h"
#include "hw/hw.h"
#include "kernel/calls.h"
#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/cop.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "sif/sif.h"

namespace ps2::kernel {

namespace {

// One 32-bit word for each call number 0 to 255, so the table covers 0x1800 to 0x1BFF. set_syscall
// fills it and syscall() looks there before its own table.
constexpr u32 kVectorTable = 0x1800;
// 32 MB, the answer to call 127.
constexpr u32 kMemorySize = 0x2000000;
constexpr int kV1 = 3;

// Cycles charged for each call, 300 when the variable is unset. Text without a leading number
// gives 0, and values that do not fit an int are clamped: "99999999999" becomes INT_MAX.
i32 read_cost() {
  const char* text = std::getenv("PS2_SYSCALL_CYCLES");
  if (text == nullptr) return 300;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text) return 0;  // not a number
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<i32>(v);
}

// What a service may need beyond the registers. n is already the absolute value, so the sign of
// the guest's number survives only in negative.
struct Call {
  u32 n;
  u32 pc;  // the SYSCALL instruction, for messages
  bool negative;
};

using Service = void (*)(EeContext&, const Call&);

// Names for the trace, calls 2 to 127; the rest print as "?".
constexpr std::array<const char*, 128> kNames = [] {
  std::array<const char*, 128> t{};
  t[2] = "GsSetCrt";
  t[4] = "Exit";
  t[6] = "LoadExecPS2";
  t[7] = "ExecPS2";
  t[16] = "AddIntcHandler";
  t[17] = "RemoveIntcHandler";
  t[18] = "AddDmacHandler";
  t[19] = "RemoveDmacHandler";
  t[20] = "EnableIntc";
  t[21] = "DisableIntc";
  t[22] = "EnableDmac";
  t[23] = "DisableDmac";
  t[24] = "SetAlarm";
  t[25] = "ReleaseAlarm";
  t[26] = "iEnableIntc";
  t[27] = "iDisableIntc";
  t[28] = "iEnableDmac";
  t[29] = "iDisableDmac";
  t[30] = "iSetAlarm";
  t[31] = "iReleaseAlarm";
  t[32] = "CreateThread";
  t[33] = "DeleteThread";
  t[34] = "StartThread";
  t[35] = "ExitThread";
  t[36] = "ExitDeleteThread";
  t[37] = "TerminateThread";
  t[38] = "iTerminateThread";
  t[41] = "ChangeThreadPriority";
  t[42] = "iChangeThreadPriority";
  t[43] = "RotateThreadReadyQueue";
  t[44] = "iRotateThreadReadyQueue";
  t[45] = "ReleaseWaitThread";
  t[46] = "iReleaseWaitThread";
  t[47] = "GetThreadId";
  t[48] = "ReferThreadStatus";
  t[49] = "iReferThreadStatus";
  t[50] = "SleepThread";
  t[51] = "WakeupThread";
  t[52] = "iWakeupThread";
  t[53] = "CancelWakeupThread";
  t[54] = "iCancelWakeupThread";
  t[55] = "SuspendThread";
  t[56] = "iSuspendThread";
  t[57] = "ResumeThread";
  t[58] = "iResumeThread";
  t[60] = "SetupThread";
  t[61] = "SetupHeap";
  t[62] = "EndOfHeap";
  t[64] = "CreateSema";
  t[65] = "DeleteSema";
  t[66] = "SignalSema";
  t[67] = "iSignalSema";
  t[68] = "WaitSema";
  t[69] = "PollSema";
  t[70] = "iPollSema";
  t[71] = "ReferSemaStatus";
  t[72] = "iReferSemaStatus";
  t[74] = "SetOsdConfigParam";
  t[75] = "GetOsdConfigParam";
  t[91] = "GetEntryAddress";
  t[100] = "FlushCache";
  t[104] = "iFlushCache";
  t[107] = "SifStopDma";
  t[112] = "GsGetIMR";
  t[113] = "GsPutIMR";
  t[115] = "SetVSyncFlag";
  t[116] = "SetSyscall";
  t[118] = "SifDmaStat";
  t[119] = "SifSetDma";
  t[120] = "SifSetDChain";
  t[121] = "SifSetReg";
  t[122] = "SifGetReg";
  t[124] = "Deci2Call";
  t[126] = "MachineType";
  t[127] = "GetMemorySize";
  return t;
}();

// A number past the table and an unnamed slot both have to end as a real string, because the
// result goes straight to a %s. Call 252 takes the first way, call 3 the second.
const char* call_name(u32 n) {
  const char* name = n < kNames.size() ? kNames[n] : nullptr;
  return name != nullptr ? name : "?";
}

void gs_set_crt(EeContext& c, const Call&) {
  ps2::hw::set_gs_crt(arg(c, kA0), arg(c, kA1), arg(c, kA2));
  set_v0(c, 0);
}

// halt() records the reason and sets a flag, then returns here; the guest stops once
// budget_expired sees the flag.
void exit_run(EeContext&, const Call&) { ps2::halt("Exit"); }
void exec_other(EeContext&, const Call&) { ps2::halt("program asked to run another executable"); }

void add_intc(EeContext& c, const Call&) { add_handler(c, kstate().intc_handlers); }
// The guest gets 0 whether or not a handler was found, while the add calls leave v0 to
// add_handler.
void remove_intc(EeContext& c, const Call&) {
  remove_handler(c, kstate().intc_handlers);
  set_v0(c, 0);
}
void add_dmac(EeContext& c, const Call&) { add_handler(c, kstate().dmac_handlers); }
void remove_dmac(EeContext& c, const Call&) {
  remove_handler(c, kstate().dmac_handlers);
  set_v0(c, 0);
}

// 1 when the mask bit changed.
void enable_intc(EeContext& c, const Call&) { set_v0(c, ps2::hw::intc_set_mask(arg(c, kA0), true)); }
void disable_intc(EeContext& c, const Call&) { set_v0(c, ps2::hw::intc_set_mask(arg(c, kA0), false)); }
void enable_dmac(EeContext& c, const Call&) { set_v0(c, ps2::hw::dmac_set_mask(arg(c, kA0), true)); }
void disable_dmac(EeContext& c, const Call&) { set_v0(c, ps2::hw::dmac_set_mask(arg(c, kA0), false)); }

void alarm_set(EeContext& c, const Call&) { set_alarm(c); }
void alarm_release(EeContext& c, const Call&) { release_alarm(c); }

void create_thread_call(EeContext& c, const Call&) { sys_create_thread(c); }
void delete_thread_call(EeContext& c, const Call&) { sys_delete_thread(c); }
void start_thread_call(EeContext& c, const Call&) { sys_start_thread(c); }
// The flag decides what becomes of the record: false keeps it dormant so that it can be started
// again, true frees its id for create_thread.
void exit_thread_call(EeContext&, const Call&) { exit_thread(false); }
void exit_delete_thread_call(EeContext&, const Call&) { exit_thread(true); }
void terminate_thread_call(EeContext& c, const Call&) { sys_terminate_thread(c); }
// In these thread pairs true calls reschedule() before returning, while false at most leaves the
// request in kstate().reschedule for later.
void change_priority_now(EeContext& c, const Call&) { sys_change_thread_priority(c, true); }
void change_priority_later(EeContext& c, const Call&) { sys_change_thread_priority(c, false); }
void rotate_now(EeContext& c, const Call&) { sys_rotate_thread_ready_queue(c, true); }
void rotate_later(EeContext& c, const Call&) { sys_rotate_thread_ready_queue(c, false); }
void release_wait_now(EeContext& c, const Call&) { sys_release_wait_thread(c, true); }
void release_wait_later(EeContext& c, const Call&) { sys_release_wait_thread(c, false); }
void get_thread_id_call(EeContext& c, const Call&) { sys_get_thread_id(c); }
void refer_thread_status_call(EeContext& c, const Call&) { sys_refer_thread_status(c); }
void sleep_thread_call(EeContext& c, const Call&) { sys_sleep_thread(c); }
void wakeup_now(EeContext& c, const Call&) { sys_wakeup_thread(c, true); }
void wakeup_later(EeContext& c, const Call&) { sys_wakeup_thread(c, false); }
void cancel_wakeup_call(EeContext& c, const Call&) { sys_cancel_wakeup_thread(c); }
void suspend_call(EeContext& c, const Call&) { sys_suspend_thread(c); }
void resume_now(EeContext& c, const Call&) { sys_resume_thread(c, true); }
void resume_later(EeContext& c, const Call&) { sys_resume_thread(c, false); }
void setup_thread_call(EeContext& c, const Call&) { sys_setup_thread(c); }
void setup_heap_call(EeContext& c, const Call&) { sys_setup_heap(c); }
void end_of_heap_call(EeContext& c, const Call&) { sys_end_of_heap(c); }

void create_sema_call(EeContext& c, const Call&) { sys_create_sema(c); }
void delete_sema_call(EeContext& c, const Call&) { sys_delete_sema(c); }
// The last argument runs the other way round from the thread calls: call 66 passes false and its
// i-form, call 67, passes true.
void signal_now(EeContext& c, const Call&) { signal_sema(c, static_cast<i32>(arg(c, kA0)), false); }
void signal_later(EeContext& c, const Call&) { signal_sema(c, static_cast<i32>(arg(c, kA0)), true); }
void wait_sema_call(EeContext& c, const Call&) { wait_sema(c, static_cast<i32>(arg(c, kA0))); }
void poll_sema_call(EeContext& c, const Call&) { sys_poll_sema(c); }
void refer_sema_call(EeContext& c, const Call&) { sys_refer_sema_status(c); }

// The argument is a guest pointer, not the value. The word is kept in the kernel state, and
// get_osd writes the same word back through its own pointer.
void set_osd(EeContext& c, const Call&) {
  kstate().osd_config = ee_load32(arg(c, kA0));
  set_v0(c, 0);
}
void get_osd(EeContext& c, const Call&) {
  ee_store32(arg(c, kA0), kstate().osd_config);
  set_v0(c, 0);
}

// For calls that need no work but must still be known: an empty slot would also answer 0, but
// would print an "unhandled" message each time.
void nothing(EeContext& c, const Call&) { set_v0(c, 0); }

// Written to v0 directly to keep all 64 bits of the mask; set_v0 is for 32-bit results.
void gs_get_imr(EeContext& c, const Call&) { c.gpr[kV0].lo = ps2::hw::gs_imr(); }
void gs_put_imr(EeContext& c, const Call&) {
  // Read first, because the guest gets the previous mask and the next line replaces it.
  const u64 old = ps2::hw::gs_imr();
  ps2::hw::set_gs_imr(arg(c, kA0));
  c.gpr[kV0].lo = old;
}

void vsync_flag(EeContext& c, const Call&) {
  set_vsync_flag(c);
  set_v0(c, 0);
}

// Installing a guest handler only stores its address; the next call with that number finds it in
// syscall(), ahead of the native service. Number 0x20 goes to 0x1800 + 4 * 0x20 = 0x1880, and
// storing 0 brings the native service back.
void set_syscall(EeContext& c, const Call&) {
  const u32 n = arg(c, kA0);
  // A larger number would write past the table into other guest memory, so it is only reported;
  // the guest still gets 0.
  if (n <= 255)
    ee_store32(kVectorTable + 4 * n, arg(c, kA1));
  else
    std::fprintf(stderr, "[sys] SetSyscall(0x%X) not supported\n", n);
  set_v0(c, 0);
}

void sif_dma_stat(EeContext& c, const Call&) { set_v0(c, ps2::sif::dma_stat(static_cast<i32>(arg(c, kA0)))); }

void sif_set_dma(EeContext& c, const Call& call) {
  const u32 list = arg(c, kA0), count = arg(c, kA1);
  if (options.trace_io) {
    std::fprintf(stderr, "[sys] SifSetDma from pc 0x%08X: %u transfers\n", call.pc, count);
    // Records are 16 bytes apart. The trace shows at most four of them whatever count the guest
    // gives, while set_dma below gets the full count.
    for (u32 i = 0; i < count && i < 4; ++i) {
      const u32 rec = list + 16 * i;
      std::fprintf(stderr, "[sys]   %08X -> %08X size %u\n", ee_load32(rec), ee_load32(rec + 4),
                   ee_load32(rec + 8));
    }
  }
  const u32 id = ps2::sif::set_dma(list, count);
  set_v0_zx(c, id);
  // Cuts the slice to 64 cycles when more are left, so that the next budget check, which runs the
  // IOP and pumps the SIF, comes soon after this call and not at the end of a long slice.
  ps2::shorten_slice();
}

// Calls 120 and -120 share this slot. A v1 of -120 arrives as n 120 with negative set, and only
// that form reaches sif::set_dchain.
void sif_set_dchain(EeContext& c, const Call& call) {
  if (call.negative) ps2::sif::set_dchain();
  set_v0(c, 0);
}

void sif_set_reg(EeContext& c, const Call&) {
  ps2::sif::set_reg(arg(c, kA0), arg(c, kA1));
  set_v0(c, 0);
}
void sif_get_reg(EeContext& c, const Call&) { set_v0(c, static_cast<i32>(ps2::sif::get_reg(arg(c, kA0)))); }

// Nothing is carried out: functions 1 to 6 answer -1, all others, 0 included, answer 0.
void deci2_call(EeContext& c, const Call&) {
  const u32 f = arg(c, kA0);
  set_v0(c, f >= 1 && f <= 6 ? -1 : 0);
}

void memory_size(EeContext& c, const Call&) { set_v0(c, static_cast<i32>(kMemorySize)); }

// Indexed by the absolute call number. The {} leaves unfilled slots null, which syscall() tests
// before calling. Where a call and its i-form do the same work here, as 20 and 26 do, one service
// fills both slots.
constexpr std::array<Service, 256> kCalls = [] {
  std::array<Service, 256> t{};
  t[2] = gs_set_crt;
  t[4] = exit_run;
  t[6] = t[7] = exec_other;
  t[16] = add_intc;
  t[17] = remove_intc;
  t[18] = add_dmac;
  t[19] = remove_dmac;
  t[20] = t[26] = enable_intc;
  t[21] = t[27] = disable_intc;
  t[22] = t[28] = enable_dmac;
  t[23] = t[29] = disable_dmac;
  // The alarm services also answer to 252 to 255. kNames ends at 127, so the trace prints those
  // four as "?".
  t[24] = t[30] = t[252] = t[254] = alarm_set;
  t[25] = t[31] = t[253] = t[255] = alarm_release;
  t[32] = create_thread_call;
  t[33] = delete_thread_call;
  t[34] = start_thread_call;
  t[35] = exit_thread_call;
  t[36] = exit_delete_thread_call;
  t[37] = t[38] = terminate_thread_call;
  t[41] = change_priority_now;
  t[42] = change_priority_later;
  t[43] = rotate_now;
  t[44] = rotate_later;
  t[45] = release_wait_now;
  t[46] = release_wait_later;
  t[47] = get_thread_id_call;
  t[48] = t[49] = refer_thread_status_call;
  t[50] = sleep_thread_call;
  t[51] = wakeup_now;
  t[52] = wakeup_later;
  t[53] = t[54] = cancel_wakeup_call;
  t[55] = t[56] = suspend_call;
  t[57] = resume_now;
  t[58] = resume_later;
  t[60] = setup_thread_call;
  t[61] = setup_heap_call;
  t[62] = end_of_heap_call;
  t[64] = create_sema_call;
  t[65] = delete_sema_call;
  t[66] = signal_now;
  t[67] = signal_later;
  t[68] = wait_sema_call;
  t[69] = t[70] = poll_sema_call;
  t[71] = t[72] = refer_sema_call;
  t[74] = set_osd;
  t[75] = get_osd;
  t[91] = t[100] = t[104] = t[107] = t[126] = nothing;
  t[112] = gs_get_imr;
  t[113] = gs_put_imr;
  t[115] = vsync_flag;
  t[116] = set_syscall;
  t[118] = sif_dma_stat;
  t[119] = sif_set_dma;
  t[120] = sif_set_dchain;
  t[121] = sif_set_reg;
  t[122] = sif_get_reg;
  t[124] = deci2_call;
  t[127] = memory_size;
  return t;
}();

}  // namespace

// The order matters: the cost is charged first, then a guest vector may take the call, and only
// after that come the trace and the native table. A call taken by a guest vector is therefore
// charged but not traced here.
void syscall(EeContext& ctx, u32 syscall_pc) {
  // Read once, at the first system call; changing the variable later has no effect.
  static const i32 cost = read_cost();
  // Unsigned arithmetic keeps the subtraction defined even for a cost clamped to INT_MIN or
  // INT_MAX. The budget may go below zero, as in 100 - 300 = -200, and the clock counts that
  // overshoot as time spent.
  ctx.budget = static_cast<i32>(static_cast<u32>(ctx.budget) - static_cast<u32>(cost));

  const i32 raw = static_cast<i32>(static_cast<u32>(ctx.gpr[kV1].lo));
  const bool negative = raw < 0;
  // Negating as unsigned is defined for every input: -120 gives 120, and INT_MIN gives 0x80000000,
  // which the range checks below turn away.
  const u32 n = negative ? 0u - static_cast<u32>(raw) : static_cast<u32>(raw);

  if (n <= 255) {
    u32 w;
    std::memcpy(&w, ps2::ee_ram + kVectorTable + 4 * n, 4);
    // The mask drops the top three address bits, so 0x80012340 and 0x00012340 lead to the same
    // code. A zero word, or one that unit_has_code rejects, falls through to the native service.
    if (w != 0 && unit_has_code(w & 0x1FFFFFFF)) {
      // gp is passed between a2 and a3, so the registers are not in plain argument order.
      const u32 r = call_guest(ctx, w & 0x1FFFFFFF, arg(ctx, kA0), arg(ctx, kA1), arg(ctx, kA2),
                               arg(ctx, kGp), arg(ctx, kA3));
      set_v0(ctx, static_cast<i32>(r));
      return;
    }
  }

  if (options.trace_syscalls)
    std::fprintf(stderr, "[sys] %s(0x%02X) %08X %08X %08X %08X from 0x%08X thread %d\n", call_name(n), n,
                 arg(ctx, kA0), arg(ctx, kA1), arg(ctx, kA2), arg(ctx, kA3), syscall_pc, kstate().current);

  const Service s = n <= 255 ? kCalls[n] : nullptr;
  // An unknown number is reported and answered with 0, so the guest carries on.
  if (s == nullptr) {
    std::fprintf(stderr, "[sys] unhandled syscall 0x%02X from 0x%08X\n", n, syscall_pc);
    set_v0(ctx, 0);
    return;
  }
  s(ctx, Call{n, syscall_pc, negative});
}

}  // namespace ps2::kernel

void ee_syscall(EeContext& ctx, u32 syscall_pc) { ps2::kernel::syscall(ctx, syscall_pc); }
