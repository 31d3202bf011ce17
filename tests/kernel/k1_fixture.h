/*
 * Lets a test act as a guest program towards the kernel. SetUp puts back the global state that
 * tests share, and boot() then makes thread 1. From there sys() and sysu() load the registers as a
 * guest would and enter the kernel through ee_syscall, while create() and create_sema() first
 * write a parameter record into guest RAM. The live context holds the running thread's registers;
 * those of a thread that was switched out are read from its kernel record, as saved_v0() does.
 */
#pragma once
// A fresh kernel on a clean live context: system calls as translated code
// makes them, guest records written straight into RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hw/hw.h"
#include "kernel/kernel.h"
#include "kernel/kernel_state.h"
#include "runtime/clock.h"
#include "runtime/cop.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "runtime/options.h"

namespace k1test {

inline constexpr u32 kSyscallPc = 0x00290100;
inline constexpr u32 kMainEntry = 0x00290000;
inline constexpr u32 kParam = 0x00010000;  // scratch guest records
inline constexpr u32 kRecord = 0x00010100;

inline u64 sext(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); }

// Takes a plain offset into RAM with no address translation or bounds check, so addresses must be
// physical and inside RAM.
inline void w32(u32 addr, u32 v) { std::memcpy(ps2::ee_ram + addr, &v, 4); }
inline u32 r32(u32 addr) {
  u32 v;
  std::memcpy(&v, ps2::ee_ram + addr, 4);
  return v;
}

namespace sc {
inline constexpr i32 kGsSetCrt = 2;
inline constexpr i32 kExit = 4;
inline constexpr i32 kLoadExecPS2 = 6;
inline constexpr i32 kExecPS2 = 7;
inline constexpr i32 kEnableIntc = 20;
inline constexpr i32 kDisableIntc = 21;
inline constexpr i32 kEnableDmac = 22;
inline constexpr i32 kDisableDmac = 23;
inline constexpr i32 kCreateThread = 32;
inline constexpr i32 kDeleteThread = 33;
inline constexpr i32 kStartThread = 34;
inline constexpr i32 kExitThread = 35;
inline constexpr i32 kExitDeleteThread = 36;
inline constexpr i32 kTerminateThread = 37;
inline constexpr i32 kITerminateThread = 38;
inline constexpr i32 kChangeThreadPriority = 41;
inline constexpr i32 kIChangeThreadPriority = 42;
inline constexpr i32 kRotateThreadReadyQueue = 43;
inline constexpr i32 kIRotateThreadReadyQueue = 44;
inline constexpr i32 kReleaseWaitThread = 45;
inline constexpr i32 kIReleaseWaitThread = 46;
inline constexpr i32 kGetThreadId = 47;
inline constexpr i32 kReferThreadStatus = 48;
inline constexpr i32 kIReferThreadStatus = 49;
inline constexpr i32 kSleepThread = 50;
inline constexpr i32 kWakeupThread = 51;
inline constexpr i32 kIWakeupThread = 52;
inline constexpr i32 kCancelWakeupThread = 53;
inline constexpr i32 kICancelWakeupThread = 54;
inline constexpr i32 kSuspendThread = 55;
inline constexpr i32 kISuspendThread = 56;
inline constexpr i32 kResumeThread = 57;
inline constexpr i32 kIResumeThread = 58;
inline constexpr i32 kSetupThread = 60;
inline constexpr i32 kSetupHeap = 61;
inline constexpr i32 kEndOfHeap = 62;
inline constexpr i32 kCreateSema = 64;
inline constexpr i32 kDeleteSema = 65;
inline constexpr i32 kSignalSema = 66;
inline constexpr i32 kISignalSema = 67;
inline constexpr i32 kWaitSema = 68;
inline constexpr i32 kPollSema = 69;
inline constexpr i32 kIPollSema = 70;
inline constexpr i32 kReferSemaStatus = 71;
inline constexpr i32 kIReferSemaStatus = 72;
inline constexpr i32 kSetOsdConfigParam = 74;
inline constexpr i32 kGetOsdConfigParam = 75;
inline constexpr i32 kGsGetIMR = 112;
inline constexpr i32 kGsPutIMR = 113;
inline constexpr i32 kSetVSyncFlag = 115;
inline constexpr i32 kSetSyscall = 116;
inline constexpr i32 kSifDmaStat = 118;
inline constexpr i32 kSifSetDma = 119;
inline constexpr i32 kSifSetDChain = 120;
inline constexpr i32 kSifSetReg = 121;
inline constexpr i32 kSifGetReg = 122;
inline constexpr i32 kDeci2Call = 124;
inline constexpr i32 kGetMemorySize = 127;
}  // namespace sc

class Kernel : public testing::Test {
 protected:
  void SetUp() override {
    ps2::kernel::kstate() = ps2::kernel::KernelState{};
    ps2::hw::state = ps2::hw::HwState{};
    ps2::options.trace_syscalls = false;
    ps2::options.trace_threads = false;
    ps2::options.trace_io = false;
    ps2::options.widescreen = false;
    // The run state outlives a test, so a halt caused by an earlier one would otherwise carry
    // over.
    ps2::run_state.halted.store(false);
    // Covers the low 128 KB, which takes in kParam and kRecord; this call leaves RAM above 0x20000
    // as it was.
    std::memset(ps2::ee_ram, 0, 0x20000);
    std::memset(&ctx(), 0, sizeof(EeContext));
    // Comes after the wipes, so that what it sets up is not erased by them.
    ps2::kernel::reset();
    ps2::rebase_clock(ctx(), 20000);
  }

  static EeContext& ctx() { return ps2::live_context; }
  static ps2::kernel::KernelState& k() { return ps2::kernel::kstate(); }
  static ps2::kernel::EeThread* thread(i32 id) { return ps2::kernel::find_thread(id); }

  // Boots thread 1 (priority 0) at kMainEntry, as the guest boot does.
  static void boot(u32 argc = 0, u32 argv = 0x800) {
    // SetUp does not call this, so a test that needs a running thread has to boot it first.
    ps2::kernel::boot_main_thread(kMainEntry, 0, argc, argv);
    ps2::rebase_clock(ctx(), 20000);
  }

  // One SYSCALL made by the current thread; returns the whole v0.
  static u64 sysu(i32 n, u32 a0 = 0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0) {
    EeContext& c = ctx();
    // The kernel takes the call number from r3 (v1), sign-extended, which lets negative numbers be
    // passed as well.
    c.gpr[3].lo = sext(static_cast<u32>(n));
    c.gpr[4].lo = sext(a0);
    c.gpr[5].lo = sext(a1);
    c.gpr[6].lo = sext(a2);
    c.gpr[7].lo = sext(a3);
    // The thread is to go on after the SYSCALL, so pc already points one instruction further,
    // while ee_syscall is given the address of the SYSCALL itself.
    c.pc = kSyscallPc + 4;
    ee_syscall(c, kSyscallPc);
    // If the call switched threads, this is the v0 of the thread now running; the caller's own
    // answer is then found with saved_v0().
    return c.gpr[2].lo;
  }
  static i64 sys(i32 n, u32 a0 = 0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0) {
    // All 64 bits are kept: a properly extended error reads as -1, whereas 0x00000000FFFFFFFF
    // would show up as 4294967295.
    return static_cast<i64>(sysu(n, a0, a1, a2, a3));
  }

  // CreateThread from a parameter record built at kParam.
  static i32 create(i32 prio, u32 entry, u32 stack = 0x100000, u32 size = 0x1000, u32 gp = 0x12340,
                    u32 attr = 0, u32 option = 0) {
    // The order is fixed by the guest's record: entry, stack, size and gp in words 1 to 4,
    // priority in word 5, attr and option in words 7 and 8. Words 0 and 6 hold junk, so a kernel
    // reading its input from them would give visibly wrong results.
    const u32 words[9] = {0xDEAD, entry, stack, size, gp, static_cast<u32>(prio), 0xBEEF, attr, option};
    for (u32 i = 0; i < 9; ++i) w32(kParam + 4 * i, words[i]);
    return static_cast<i32>(sys(sc::kCreateThread, kParam));
  }
  // A thread created and started; its entry is 0x300000 + 0x100 * its id.
  static i32 spawn(i32 prio) {
    const i32 id = create(prio, 0);
    // The entry depends on the id, which is known only after CreateThread, so the thread is made
    // with entry 0 and its record patched before StartThread. Thread 2 gets 0x300200.
    thread(id)->entry = entry_of(id);
    EXPECT_EQ(sys(sc::kStartThread, static_cast<u32>(id), 0), id);
    return id;
  }
  static u32 entry_of(i32 id) { return 0x300000u + 0x100u * static_cast<u32>(id); }

  static i32 create_sema(i32 initial, i32 max = 10, u32 attr = 0, u32 option = 0) {
    // The record has the maximum before the initial count, the reverse of this function's
    // parameters. It is built at kParam too, so it overwrites the last thread record there.
    const u32 words[6] = {0x77, static_cast<u32>(max), static_cast<u32>(initial), 0x99, attr, option};
    for (u32 i = 0; i < 6; ++i) w32(kParam + 4 * i, words[i]);
    return static_cast<i32>(sys(sc::kCreateSema, kParam));
  }

  static i32 current() { return k().current; }
  // Reads the saved copy, which is meaningful for a thread that is not running; the running
  // thread's v0 is in ctx().
  static u64 saved_v0(i32 id) { return thread(id)->context.gpr[2].lo; }
};

}  // namespace k1test
