/*
 * Drives the emulated IOP kernel's thread, semaphore, event flag, message box, pool, vblank and
 * timer exports and compares their answers with the emulator's own state. Most tests write a
 * parameter block at kInfo, reach an export by name through the fixture's call, and read results
 * back from kOut, so one call's words are overwritten by the next. A blocked thread no longer owns
 * the live registers, so its result is read with saved_v0. Tests that loop over cases often reset
 * first, because ids and the clock then start over and literal ids and times hold. A few assemble
 * guest programs, run them with run_cycles and judge them by the order of entries in log_.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iop/guest_call.h"
#include "iop/heap.h"
#include "iop/interrupts.h"
#include "iop/kernel/heaplib.h"
#include "iop/kernel/threadman.h"
#include "iop/kernel/timrman.h"
#include "iop/kernel/vblank.h"
#include "iop/loader.h"
#include "iop/trace.h"
#include "tests/iop/irx_build.h"
#include "tests/iop/threadman_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kV0;
using testsupport::StderrCapture;
using threadman::resident_exports;

// The two areas lie 0x800 bytes apart, so a block at kInfo can grow to 2048 bytes before it runs
// into the results at kOut.
constexpr u32 kInfo = 0x1E000;  // scratch words for parameter and info blocks
constexpr u32 kOut = 0x1E800;

// Error codes are negative while guest registers are unsigned, so the bit pattern is what gets
// compared: -1 becomes 0xFFFFFFFF.
u32 neg(i32 v) { return static_cast<u32>(v); }

class Registration : public threadman::Fixture {};

// Registry slots 0 and 1 come before the resident exports, so export i sits at id i + 2. With 171
// exports the last id is 172, which is why the registry must hold at least 173 entries.
TEST_F(Registration, EveryResidentExportHasItsFixedId) {
  const auto& reg = hle_registry();
  ASSERT_EQ(resident_exports().size(), 171u);
  ASSERT_GE(reg.size(), 173u);
  for (size_t i = 0; i < resident_exports().size(); ++i) {
    const auto& e = resident_exports()[i];
    EXPECT_EQ(reg[i + 2].library, e.library) << i;
    EXPECT_EQ(reg[i + 2].export_number, e.number) << e.name;
  }
  // Literal ids, checked apart from the loop above: if the fixture's list and the registry were
  // reordered together the loop would still pass, but these would not.
  struct Pin {
    const char* library;
    u32 number;
    i32 id;
  };
  for (const Pin& p :
       {Pin{"sysmem", 4, 2}, Pin{"thbase", 4, 25}, Pin{"thsemap", 4, 62}, Pin{"modload", 18, 140},
        Pin{"modload", 17, 141}, Pin{"vblank", 4, 143}, Pin{"heaplib", 7, 172}})
    EXPECT_EQ(hle_lookup(p.library, p.number), p.id) << p.library << " #" << p.number;

  // The same in the next run.
  iop_reset();
  // Ids must survive a reset unchanged.
  EXPECT_EQ(hle_lookup("thsemap", 4), 62);
  EXPECT_EQ(hle_lookup("heaplib", 7), 172);
}

TEST_F(Registration, SixteenVersionWords) {
  struct V {
    const char* library;
    u32 version;
  };
  const std::vector<V> want = {
      {"sysmem", 0x101},  {"loadcore", 0x101}, {"intrman", 0x102}, {"thbase", 0x101},
      {"thsemap", 0x101}, {"thevent", 0x101},  {"thmsgbx", 0x101}, {"thfpool", 0x101},
      {"thvpool", 0x101}, {"sysclib", 0x103},  {"stdio", 0x102},   {"modload", 0x102},
      {"vblank", 0x101},  {"timrman", 0x101},  {"dmacman", 0x101}, {"heaplib", 0x101}};
  for (const V& v : want) {
    // Asserted before the lookup below, because at() throws on a missing key and the library's
    // name would then be lost from the report.
    ASSERT_TRUE(hle_library_versions().contains(v.library)) << v.library;
    EXPECT_EQ(hle_library_versions().at(v.library), v.version) << v.library;
  }
}

// The event kind is the index into the handler table, so a wrong slot would send, say, an expired
// delay to the alarm code.
TEST_F(Registration, EventKindsOneToFourGoToTheThreadLibraries) {
  EXPECT_EQ(iop_clock.handlers[kIopEventTimer], &iop_timer_event);
  EXPECT_EQ(iop_clock.handlers[kIopEventAlarm], &iop_alarm_event);
  EXPECT_EQ(iop_clock.handlers[kIopEventDeleteThread], &iop_delete_thread_event);
  EXPECT_EQ(iop_clock.handlers[kIopEventDelay], &iop_delay_event);
}

// Calls three exports with tracing on and expects one line for each call, in call order. The plain
// and the i form of TerminateThread must each be traced under the name that was used. The first
// line is compared whole: four argument registers, the return address and the current thread's id.
TEST_F(Registration, TraceLineComesFirstAndNamesTheExportUsed) {
  const i32 t = make_current();
  // A second thread serves as the victim, so the terminate calls leave the current thread alone.
  const i32 other = iop_create_thread(0x30000, 0x800, 20, 0, 0, 0);
  block(0x1F000, {0, 0, 1, 1});
  iop_set_trace(false, true);
  StderrCapture cap;
  const u32 id = call("CreateSema", {0x1F000, 2, 3, 4});
  call("TerminateThread", {static_cast<u32>(other)});
  call("iTerminateThread", {static_cast<u32>(other)});
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "[iop-hle] thsemap:CreateSema(0001F000, 00000002, 00000003, 00000004) ra "
            "0x00030000 thread " +
                std::to_string(t));
  // rfind with position 0 succeeds only on a prefix, so the arguments after the bracket are left
  // open.
  EXPECT_EQ(lines[1].rfind("[iop-hle] thbase:TerminateThread(", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("[iop-hle] thbase:iTerminateThread(", 0), 0u) << lines[2];
  // Tracing must not swallow the call: the semaphore was still created and its id returned.
  EXPECT_EQ(id, 1u);

  // Without the switch: nothing.
  iop_set_trace(false, false);
  StderrCapture quiet;
  call("GetThreadId");
  EXPECT_TRUE(quiet.lines().empty());
}

// Creates one object of several kinds, moves the id and rotation counters on, and then expects a
// reset to empty the tables and restart the counters. No cycles are run, so the alarm set here
// never reaches its handler address.
TEST_F(Registration, SecondBootLeavesNothingOfTheFirst) {
  make_current();
  block(kInfo, {0, 0, 1, 0});
  call("CreateSema", {kInfo});
  call("CreateEventFlag", {kInfo});
  call("CreateMbx", {kInfo});
  block(kInfo, {0, 0, 16, 2});
  call("CreateFpl", {kInfo});
  block(kInfo, {0, 0, 64});
  call("CreateVpl", {kInfo});
  block(kOut, {100, 0});
  call("SetAlarm", {kOut, 0x31000, 1});
  call("AllocHardTimer", {1, 32, 1});
  call("RotateThreadReadyQueue", {0});
  iop_reset();
  EXPECT_TRUE(iop_semas().empty());
  EXPECT_TRUE(iop_event_flags().empty());
  EXPECT_TRUE(iop_mbxs().empty());
  EXPECT_TRUE(iop_fpls().empty());
  EXPECT_TRUE(iop_vpls().empty());
  EXPECT_TRUE(iop_alarms().empty());
  EXPECT_TRUE(iop_timers().empty());
  EXPECT_EQ(iop_next_alarm_id(), 1u);
  // Rotations draw their numbers from a counter that starts at 2^40, far above ordinary ready
  // numbers. A counter carried over from the last run would break the exact values the rotation
  // tests expect.
  EXPECT_EQ(iop_rotation_sequence(), u64{1} << 40);
  EXPECT_EQ(iop_next_timer_id(), 1u);
  block(kInfo, {0, 0, 1, 0});
  // The id counter is back at its start too: the first object after the reset gets id 1.
  EXPECT_EQ(call("CreateSema", {kInfo}), 1u);
}

// ---------------------------------------------------------------- thbase

class Thbase : public threadman::Fixture {};

// A wakeup sent to a thread that is not asleep is counted, and a later SleepThread takes one from
// the count instead of blocking. Two wakeups therefore pay for two sleeps. Thread id 0 stands for
// the caller.
TEST_F(Thbase, SleepAndWakeupBankWakeups) {
  const i32 t = make_current();
  EXPECT_EQ(call("WakeupThread", {0}), 0u);
  EXPECT_EQ(call("iWakeupThread", {static_cast<u32>(t)}), 0u);
  EXPECT_EQ(thread(t).wakeup_count, 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(call("SleepThread"), 0u);
    EXPECT_EQ(thread(t).status, static_cast<u32>(kIopThreadRun)) << i;
  }
  call("WakeupThread", {0});
  // The answer is the number of wakeups thrown away, here the single one just banked.
  EXPECT_EQ(call("CancelWakeupThread", {0}), 1u);
  EXPECT_EQ(thread(t).wakeup_count, 0u);
  // With nothing banked, the same call now blocks.
  EXPECT_EQ(call("SleepThread"), 0u);
  EXPECT_EQ(thread(t).status, static_cast<u32>(kIopThreadWait));
  EXPECT_EQ(thread(t).wait_kind, static_cast<u32>(kIopWaitSleep));

  // Woken out of its sleep by another thread.
  make_current(20);
  EXPECT_EQ(call("WakeupThread", {static_cast<u32>(t)}), 0u);
  EXPECT_EQ(thread(t).status, static_cast<u32>(kIopThreadReady));
  EXPECT_EQ(saved_v0(t), 0u);
  // The wakeup was spent on ending the sleep, so it must not be banked as well, or the next sleep
  // would fall straight through.
  EXPECT_EQ(thread(t).wakeup_count, 0u);
  EXPECT_TRUE(iop_sched.reschedule);
}

// WakeupThread ends a sleep and no other kind of wait. A thread blocked on a semaphore stays
// blocked, and the wakeup is kept for its next SleepThread.
TEST_F(Thbase, WakeupOfAThreadInWaitSemaOnlyBanks) {
  block(kInfo, {0, 0, 0, 0});
  const u32 s = call("CreateSema", {kInfo});
  const i32 a = make_current();
  call("WaitSema", {s});
  make_current(20);
  call("WakeupThread", {static_cast<u32>(a)});
  EXPECT_EQ(thread(a).status, static_cast<u32>(kIopThreadWait));
  EXPECT_EQ(thread(a).wait_kind, static_cast<u32>(kIopWaitSema));
  EXPECT_EQ(thread(a).wakeup_count, 1u);
}

TEST_F(Thbase, UnknownThreadsAndDeletion) {
  const i32 t = make_current();
  for (const char* name : {"DeleteThread", "StartThread", "TerminateThread", "ChangeThreadPriority",
                           "ReleaseWaitThread", "ReferThreadStatus", "WakeupThread",
                           "CancelWakeupThread", "StartThreadArgs"})
    EXPECT_EQ(call(name, {99}), neg(kIopErrUnknownThread)) << name;
  // Id 0 resolves to the caller and its own id names the same thread. Both exist, so the refusal
  // is about not being dormant, not about being unknown.
  EXPECT_EQ(call("DeleteThread", {0}), neg(kIopErrNotDormant));
  EXPECT_EQ(call("DeleteThread", {static_cast<u32>(t)}), neg(kIopErrNotDormant));
  // Created but never started, so it is dormant and may be deleted.
  const i32 d = iop_create_thread(0x30000, 0x800, 20, 0, 0, 0);
  EXPECT_EQ(call("DeleteThread", {static_cast<u32>(d)}), 0u);
  EXPECT_EQ(iop_find_thread(d), nullptr);
}

TEST_F(Thbase, PrioritiesAndRotation) {
  const i32 t = make_current(10);
  call("ChangeThreadPriority", {0, 5});
  EXPECT_EQ(thread(t).priority, 5);
  // Priority 0 is no real level here: it puts back the priority the thread was created with, 10.
  EXPECT_EQ(call("ChangeThreadPriority", {0, 0}), 0u);
  EXPECT_EQ(thread(t).priority, 10);
  const u64 seq = thread(t).ready_sequence;
  iop_sched.reschedule = false;
  // The thread is at priority 10, so level 5 has nobody to rotate. That must change no ready
  // number, ask for no switch and use up no rotation number, which is why the next rotation still
  // yields 2^40 + 1.
  EXPECT_EQ(call("RotateThreadReadyQueue", {5}), 0u);
  EXPECT_EQ(thread(t).ready_sequence, seq);
  EXPECT_FALSE(iop_sched.reschedule);
  EXPECT_EQ(call("RotateThreadReadyQueue", {10}), 0u);
  EXPECT_EQ(thread(t).ready_sequence, (u64{1} << 40) + 1);
  EXPECT_TRUE(iop_sched.reschedule);
  // Level 0 means the caller's own priority, so this rotates level 10 again and takes the
  // following number.
  EXPECT_EQ(call("iRotateThreadReadyQueue", {0}), 0u);
  EXPECT_EQ(thread(t).ready_sequence, (u64{1} << 40) + 2);
}

// Among equal priorities the lowest ready number runs first. The rotation gives a number 2^40 + 1,
// while c, made ready later, gets an ordinary smaller one, so the order is b, c, a.
TEST_F(Thbase, RotatedThreadRunsAfterALaterWokenEqual) {
  const i32 a = make_current(10);
  const i32 b = spawn(0x30000, 10);
  call("RotateThreadReadyQueue", {0});
  iop_reschedule();
  EXPECT_EQ(iop_sched.current, b);
  // c becomes ready after the rotation, and still goes before a.
  const i32 c = spawn(0x30000, 10);
  call("SleepThread");
  iop_reschedule();
  EXPECT_EQ(iop_sched.current, c);
  call("SleepThread");
  iop_reschedule();
  EXPECT_EQ(iop_sched.current, a);
}

// A delay of n microseconds lasts n * 36.864 cycles, rounded down, and at least one cycle. So 1000
// gives 36864, 1 gives 36, and 0 still blocks for 1.
TEST_F(Thbase, DelayBlocksUntilItsEvent) {
  struct Case {
    u32 usec;
    u64 cycles;
  };
  for (const Case& k : {Case{0, 1}, Case{1000, 36864}, Case{1, 36}}) {
    // Starts clock and event queue afresh, so one event is expected and its time counts from cycle
    // 50: a delay of 1 microsecond is due at 86.
    iop_reset();
    run_cycles(50);
    const i32 t = make_current();
    EXPECT_EQ(call("DelayThread", {k.usec}), 0u);
    EXPECT_EQ(thread(t).status, static_cast<u32>(kIopThreadWait));
    EXPECT_EQ(thread(t).wait_kind, static_cast<u32>(kIopWaitDelay));
    const auto events = iop_events_in_order();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, static_cast<u32>(kIopEventDelay));
    EXPECT_EQ(events[0].time, 50 + k.cycles) << k.usec;
    EXPECT_EQ(events[0].a, static_cast<u32>(t));
    // The handler is called directly instead of running the clock up to the due time; the queued
    // event goes away with the next reset.
    iop_delay_event(IopEventArgs{kIopEventDelay, static_cast<u32>(t), 0, 0, 0});
    EXPECT_EQ(thread(t).status, static_cast<u32>(kIopThreadReady));
  }
}

// A delay event names a thread only by id, so it may arrive when that thread waits for something
// else or does not exist. It must wake nothing unless the thread is really in a delay.
TEST_F(Thbase, DelayEventLeavesAThreadWaitingForSomethingElse) {
  block(kInfo, {0, 0, 0, 0});
  const u32 s = call("CreateSema", {kInfo});
  const i32 t = make_current();
  call("WaitSema", {s});
  iop_delay_event(IopEventArgs{kIopEventDelay, static_cast<u32>(t), 0, 0, 0});
  EXPECT_EQ(thread(t).status, static_cast<u32>(kIopThreadWait));
  iop_delay_event(IopEventArgs{kIopEventDelay, 0, 0, 0, 0});  // no thread 0
  iop_delay_event(IopEventArgs{kIopEventDelay, 77, 0, 0, 0});
  EXPECT_EQ(thread(t).status, static_cast<u32>(kIopThreadWait));
}

// Checks conversions at 36,864,000 cycles a second. Clock values are two words, low word first.
// The third case is 110,665,728 cycles: three whole seconds leave 73,728 cycles, which are 2000
// microseconds.
TEST_F(Thbase, ClockConversions) {
  struct Case {
    u64 cycles;
    u32 seconds;
    u32 usec;
  };
  for (const Case& k : {Case{36'864'000, 1, 0}, Case{36'864, 0, 1000},
                        Case{36'864'000 * 3 + 73'728, 3, 2000}, Case{0, 0, 0}}) {
    block(kInfo, {static_cast<u32>(k.cycles), static_cast<u32>(k.cycles >> 32)});
    EXPECT_EQ(call("SysClock2USec", {kInfo, kOut, kOut + 4}), 0u);
    EXPECT_EQ(iop_read32(kOut), k.seconds) << k.cycles;
    EXPECT_EQ(iop_read32(kOut + 4), k.usec) << k.cycles;
  }
  EXPECT_EQ(call("USec2SysClock", {1000, kOut}), 0u);
  EXPECT_EQ(iop_read32(kOut), 36864u);
  EXPECT_EQ(iop_read32(kOut + 4), 0u);
  EXPECT_EQ(call("USec2SysClock", {0xFFFFFFFF, kOut}), 0u);
  // The product is formed in 64 bits before the division. The result is about 158 thousand million
  // cycles, so the high word is 36, and a 32-bit result would lose it.
  const u64 big = 0xFFFFFFFFull * 36864 / 1000;
  EXPECT_EQ(iop_read32(kOut), static_cast<u32>(big));
  EXPECT_EQ(iop_read32(kOut + 4), static_cast<u32>(big >> 32));

  // Calls made through the fixture take no guest time, so the clock reads exactly the cycles run
  // here.
  run_cycles(0x1234);
  EXPECT_EQ(call("GetSystemTime", {kOut}), 0u);
  EXPECT_EQ(iop_read32(kOut), 0x1234u);
  EXPECT_EQ(iop_read32(kOut + 4), 0u);
  EXPECT_EQ(call("GetSystemTimeLow"), 0x1234u);
  EXPECT_EQ(call("CheckThreadStack"), 4096u);
  EXPECT_EQ(call("GetSystemStatusFlag"), 0u);
  for (const char* name :
       {"SuspendThread", "ResumeThread", "DisableDispatchThread", "EnableDispatchThread"})
    EXPECT_EQ(call(name, {1}), 0u) << name;
}

// Ending a blocked thread clears its wait state but leaves its id in the semaphore's queue. The
// next signal pops that id and is used up by it: the count stays 0 and the thread stays dormant.
TEST_F(Thbase, TerminateLeavesTheSemaphoreEntry) {
  block(kInfo, {0, 0, 0, 0});
  const u32 s = call("CreateSema", {kInfo});
  const i32 a = make_current(10);
  call("WaitSema", {s});
  const i32 b = make_current(20);
  EXPECT_EQ(call("TerminateThread", {static_cast<u32>(a)}), 0u);
  EXPECT_EQ(thread(a).status, static_cast<u32>(kIopThreadDormant));
  EXPECT_EQ(thread(a).wait_kind, 0u);
  EXPECT_EQ(iop_semas().at(s).waiters, std::deque<i32>{a});
  // The current thread is not ended.
  EXPECT_EQ(call("TerminateThread", {0}), 0u);
  // Id 0 names the caller here, and the call answers 0 while b goes on running.
  EXPECT_EQ(thread(b).status, static_cast<u32>(kIopThreadRun));
  call("SignalSema", {s});
  EXPECT_TRUE(iop_semas().at(s).waiters.empty());
  EXPECT_EQ(iop_semas().at(s).count, 0);
  EXPECT_EQ(thread(a).status, static_cast<u32>(kIopThreadDormant));
}

// Two threads wait on one box, each with its own result address. Releasing the first must remove
// it from the queue, or the next message would go to its address at kOut instead of to b's at kOut
// + 4.
TEST_F(Thbase, ReleaseWaitOnReceiveMbx) {
  block(kInfo, {0, 0});
  block(kOut, {0, 0});
  const u32 m = call("CreateMbx", {kInfo});
  const i32 a = make_current(10);
  call("ReceiveMbx", {kOut, m});
  const i32 b = make_current(11);
  call("ReceiveMbx", {kOut + 4, m});
  make_current(12);
  // Cleared here so that a set flag afterwards can come only from the release.
  iop_sched.reschedule = false;
  EXPECT_EQ(call("ReleaseWaitThread", {static_cast<u32>(a)}), 0u);
  EXPECT_TRUE(iop_sched.reschedule);
  EXPECT_EQ(thread(a).status, static_cast<u32>(kIopThreadReady));
  EXPECT_EQ(saved_v0(a), neg(kIopErrReleaseWait));
  EXPECT_EQ(iop_mbxs().at(m).receivers, std::deque<i32>{b});
  call("SendMbx", {m, 0x4444});
  EXPECT_EQ(iop_read32(kOut + 4), 0x4444u);
  EXPECT_EQ(iop_read32(kOut), 0u);
  EXPECT_EQ(thread(b).status, static_cast<u32>(kIopThreadReady));
}

// The release sweeps semaphores, event flags, boxes and both kinds of pool for the thread's id.
// The vblank list is left as it was.
TEST_F(Thbase, ReleaseWaitEmptiesEveryObjectQueueButNotTheVblankLists) {
  block(kInfo, {0, 0, 0, 0});
  const u32 s = call("CreateSema", {kInfo});
  const u32 f = call("CreateEventFlag", {kInfo});
  const u32 m = call("CreateMbx", {kInfo});
  block(kInfo, {0, 0, 4, 1});
  const u32 p = call("CreateFpl", {kInfo});
  block(kInfo, {0, 0, 8});
  const u32 v = call("CreateVpl", {kInfo});
  const i32 t = make_current();
  // The queues are filled by hand, since t never calls a wait export. It stands twice in the
  // semaphore's queue to show that the sweep does not stop at the first match, and 5 plays another
  // thread, whose entries must survive.
  iop_semas().at(s).waiters = {t, 5, t};
  iop_event_flags().at(f).waiters = {t};
  iop_mbxs().at(m).receivers = {5, t};
  iop_fpls().at(p).waiters = {t};
  iop_vpls().at(v).waiters = {{static_cast<u32>(t), 8}, {5, 8}};
  iop_vblank_start_waiters() = {t};
  make_current(20);
  call("iReleaseWaitThread", {static_cast<u32>(t)});
  EXPECT_EQ(iop_semas().at(s).waiters, std::deque<i32>{5});
  EXPECT_TRUE(iop_event_flags().at(f).waiters.empty());
  EXPECT_EQ(iop_mbxs().at(m).receivers, std::deque<i32>{5});
  EXPECT_TRUE(iop_fpls().at(p).waiters.empty());
  ASSERT_EQ(iop_vpls().at(v).waiters.size(), 1u);
  EXPECT_EQ(iop_vpls().at(v).waiters[0].thread, 5u);
  EXPECT_EQ(iop_vblank_start_waiters(), std::vector<i32>{t});
}

// The block is twelve words, 48 bytes. A thirteenth word is filled beforehand and must keep its
// pattern, which proves nothing is written past the end.
TEST_F(Thbase, ReferThreadStatusWritesTwelveWords) {
  const i32 t = iop_create_thread(0x31230, 0x123, 33, 0x8000, 0x2000000, 7);
  block(kOut, std::vector<u32>(13, 0xAAAAAAAA));
  EXPECT_EQ(call("ReferThreadStatus", {static_cast<u32>(t), kOut}), 0u);
  const IopThread& th = thread(t);
  // The stack size 0x123 reads back as 0x200 because it is rounded up at creation, and 16 is the
  // status of a thread not yet started. The stack address is taken from the thread itself, as the
  // heap chooses it.
  const std::vector<u32> want = {0x2000000, 7,  16, 0x31230, th.stack, 0x200,
                                 0x8000,    33, 33, 0,       0,        0};
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(iop_read32(kOut + 4 * i), want[i]) << i;
  EXPECT_EQ(iop_read32(kOut + 48), 0xAAAAAAAAu);
  // A null info address is accepted and still answers 0.
  EXPECT_EQ(call("iReferThreadStatus", {static_cast<u32>(t), 0}), 0u);
}

// The block holds attribute, option, entry, stack size and priority, in that order. It has no gp,
// so the new thread takes the one in the caller's live register, which matters because a module's
// code finds its data through gp.
TEST_F(Thbase, CreateThreadReadsItsBlockAndTakesTheCallersGp) {
  block(kInfo, {0x2000000, 3, 0x31000, 0x400, 40});
  iop_cpu.gpr[ps2::iop::kGp] = 0x8123;
  const u32 id = call("CreateThread", {kInfo});
  ASSERT_NE(iop_find_thread(static_cast<i32>(id)), nullptr);
  const IopThread& t = thread(static_cast<i32>(id));
  EXPECT_EQ(t.entry, 0x31000u);
  EXPECT_EQ(t.stack_size, 0x400u);
  EXPECT_EQ(t.priority, 40);
  EXPECT_EQ(t.gp, 0x8123u);
  EXPECT_EQ(t.attr, 0x2000000u);
  EXPECT_EQ(t.option, 3u);
  EXPECT_EQ(t.status, static_cast<u32>(kIopThreadDormant));
  // The two arguments land in the saved a0 and a1, so the thread finds them in its registers when
  // first switched in.
  EXPECT_EQ(call("StartThreadArgs", {id, 2, 0x5000}), 0u);
  EXPECT_EQ(t.context.gpr[kA0], 2u);
  EXPECT_EQ(t.context.gpr[kA0 + 1], 0x5000u);
  EXPECT_EQ(t.status, static_cast<u32>(kIopThreadReady));
}

// Thread programs through the interpreter.

TEST_F(Thbase, StartThreadOfTheCallerGoesOnAfterTheCall) {
  // The program starts its own running thread again with id 0. A true restart would log 1 a second
  // time; the log of 1 and then 0 shows that it goes on after the call, with 0 as the result.
  // Priority 30 and the banked wakeup do not outlast the run: the thread ends at 10 with none.
  IOPASM_REQUIRE();
  const u32 entry = program(0x40000, R"(
    li $a0, 1
    jal Log
    nop
    li $a0, 0
    li $a1, 30
    jal ChangeThreadPriority
    nop
    li $a0, 0
    jal WakeupThread
    nop
    li $a0, 0
    li $a1, 7
    jal StartThread
    nop
    move $a0, $v0
    jal Log
    nop
  )");
  const i32 t = spawn(entry, 10);
  run_cycles(2000);
  EXPECT_EQ(log_, (std::vector<std::pair<i32, u32>>{{t, 1}, {t, 0}}));
  EXPECT_EQ(thread(t).priority, 10);
  EXPECT_EQ(thread(t).wakeup_count, 0u);
  EXPECT_EQ(thread(t).status, static_cast<u32>(kIopThreadDormant));
}

// Here the deletion runs from the event queue while the clock advances, so afterwards neither an
// event nor the thread is left, and its id is unknown to later calls.
TEST_F(Thbase, ExitDeleteThreadDeletesOneCycleLater) {
  IOPASM_REQUIRE();
  const u32 entry = program(0x40000, R"(
    jal ExitDeleteThread
    nop
  )");
  const i32 t = spawn(entry, 10);
  run_cycles(100);
  const auto events = iop_events_in_order();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(iop_find_thread(t), nullptr);
  make_current(20);
  EXPECT_EQ(call("ReferThreadStatus", {static_cast<u32>(t), kOut}), neg(kIopErrUnknownThread));
}

// Takes the deletion one step at a time. The export makes the thread dormant and queues an event
// for the next cycle. If that event finds the thread still current it queues itself again one
// cycle on, as the record is still in use until a switch has happened.
TEST_F(Thbase, ExitDeleteThreadSchedulesItsDeletion) {
  const i32 t = make_current();
  run_cycles(0);
  call("ExitDeleteThread");
  EXPECT_EQ(thread(t).status, static_cast<u32>(kIopThreadDormant));
  const auto events = iop_events_in_order();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, static_cast<u32>(kIopEventDeleteThread));
  EXPECT_EQ(events[0].time, iop_now() + 1);
  EXPECT_EQ(events[0].a, static_cast<u32>(t));
  // Still current: the deletion waits one more cycle.
  iop_event_pop();
  // The first event was popped above, so the one counted below is the retry.
  iop_delete_thread_event(IopEventArgs{kIopEventDeleteThread, static_cast<u32>(t), 0, 0, 0});
  EXPECT_NE(iop_find_thread(t), nullptr);
  ASSERT_EQ(iop_events_in_order().size(), 1u);
  EXPECT_EQ(iop_events_in_order()[0].time, iop_now() + 1);
  // The thread is dormant, so the scheduler drops it as current, and the same event can now delete
  // it.
  iop_reschedule();
  iop_delete_thread_event(IopEventArgs{kIopEventDeleteThread, static_cast<u32>(t), 0, 0, 0});
  EXPECT_EQ(iop_find_thread(t), nullptr);
}

// ExitThread answers nothing, so the value in v0 must stay, both live and in the saved context.
TEST_F(Thbase, ExitThreadRunsTheOnExitOnceAndKeepsV0) {
  const i32 t = make_current();
  int runs = 0;
  // The callback counts its runs; a second ExitThread must not reach it again.
  thread(t).on_exit = [&] { ++runs; };
  iop_cpu.gpr[kV0] = 0x55;
  const u32 id = static_cast<u32>(hle_lookup("thbase", 8));
  // Dispatched directly by id, so that v0 holds the value planted above when the export begins.
  hle_dispatch(iop_cpu, id);
  EXPECT_EQ(iop_cpu.gpr[kV0], 0x55u);
  EXPECT_EQ(thread(t).context.gpr[kV0], 0x55u);
  EXPECT_EQ(thread(t).status, static_cast<u32>(kIopThreadDormant));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(iop_sched.reschedule);
  iop_reschedule();
  call("ExitThread");  // no current thread: nothing
  EXPECT_EQ(runs, 1);
}

// An alarm's handler decides its future: a result other than 0 is the number of cycles to the next
// call, and 0 ends it. Here 500 plus the answer 1000 gives a second call at 1500.
TEST_F(Thbase, AlarmsFireRearmAndStayWhenCancelled) {
  std::vector<std::pair<u64, u32>> calls;  // (time, a0)
  // Captured by reference, so changing it later changes what the same handler answers.
  u32 answer = 1000;
  const u32 fn = guest_fn(0x31000, [&](Cpu& c) {
    calls.emplace_back(iop_now(), c.gpr[kA0]);
    c.gpr[kV0] = answer;
  });
  block(kInfo, {500, 0});
  EXPECT_EQ(call("SetAlarm", {kInfo, fn, 9}), 0u);
  ASSERT_EQ(iop_alarms().size(), 1u);
  EXPECT_TRUE(iop_alarms().contains(1));
  // An event runs once the clock has passed its time, so 500 cycles are not enough and the 501st
  // brings the call. The handler still sees 500 as the current time.
  run_cycles(500);  // due at 500: runs once the IOP is past it
  EXPECT_TRUE(calls.empty());
  run_cycles(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::pair<u64, u32>{500, 9}));
  // Re-armed under a new id.
  EXPECT_FALSE(iop_alarms().contains(1));
  // Re-arming makes a new entry, so code that holds an alarm id must not expect it to last past a
  // firing.
  EXPECT_TRUE(iop_alarms().contains(2));
  run_cycles(1000);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].first, 1500u);
  EXPECT_TRUE(iop_alarms().contains(3));
  // An alarm is cancelled by its handler and argument, not by id. The entry stays in the table
  // with active at 0, and its event, due at 2500, passes without a call.
  EXPECT_EQ(call("CancelAlarm", {fn, 9}), 0u);
  run_cycles(5000);
  EXPECT_EQ(calls.size(), 2u);
  ASSERT_TRUE(iop_alarms().contains(3));
  EXPECT_EQ(iop_alarms().at(3).active, 0);

  // A count of 0 fires one cycle later; a result of 0 ends the alarm.
  answer = 0;
  block(kInfo, {0, 0});
  call("iSetAlarm", {kInfo, fn, 4});
  run_cycles(2);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].second, 4u);
  EXPECT_EQ(iop_alarms().size(), 1u);  // only the cancelled one
  // Cancelling a pair that matches no alarm also answers 0.
  EXPECT_EQ(call("iCancelAlarm", {0x9999, 0}), 0u);
}

// The wake result of a thread still current when an interrupt handler
// releases it (the live registers are saved over its context afterwards).
TEST_F(Thbase, WakeResultOfAThreadStillCurrentInAnInterrupt) {
  IOPASM_REQUIRE();
  struct Case {
    const char* name;
    std::string wait;  // blocks; v0 logged afterwards
    std::string handler;
    u32 want;
  };
  const std::vector<Case> cases = {
      {"sema", "  li $a0, 1\n jal WaitSema\n nop\n", "  jal iReleaseWaitThread\n nop\n",
       neg(kIopErrReleaseWait)},
      {"fpl", "  li $a0, 2\n jal AllocateFpl\n nop\n",
       "  move $a1, $a0\n li $a0, 2\n jal FreeFpl\n nop\n", 0x7770},
  };
  for (const Case& k : cases) {
    // The guest programs carry literal ids, 1 for the semaphore and 2 for the pool. The reset and
    // the two assertions below keep those numbers true in both rounds.
    iop_reset();
    log_.clear();
    block(kInfo, {0, 0, 0, 0});
    ASSERT_EQ(call("CreateSema", {kInfo}), 1u);
    // A pool of zero blocks, so the allocation is bound to block.
    block(kInfo, {0, 0, 4, 0});
    ASSERT_EQ(call("CreateFpl", {kInfo}), 2u);
    // The line is raised just before the wait call, so the handler finds the thread blocked but
    // not yet switched out.
    const u32 raise = guest_fn(0x3F000, [](Cpu&) { iop_intc_raise(5); });
    (void)raise;
    // The handler's own jal overwrites ra, so the return address is kept in t9 until the final jr.
    const u32 handler =
        program(0x48000, "  move $t9, $ra\n" + k.handler + "  li $v0, 1\n jr $t9\n nop\n");
    const u32 entry =
        program(0x40000, " jal 0x3F000\n nop\n" + k.wait + "  move $a0, $v0\n jal Log\n nop\n");
    const i32 t = spawn(entry, 10);
    // The fourth word registered with the line reaches the handler in a0: the thread to release in
    // one case, the block to free in the other. The pool handler moves it to a1 first, because
    // FreeFpl wants the pool in a0.
    iop_register_intr(5, handler, k.name == std::string("sema") ? static_cast<u32>(t) : 0x7770, 0);
    iop_enable_line(5, true);
    run_cycles(3000);
    // The logged value is what the thread saw in v0 after its wait, so a result overwritten when
    // the registers are saved would show here.
    EXPECT_EQ(log_, (std::vector<std::pair<i32, u32>>{{t, k.want}})) << k.name;
  }
}

// ---------------------------------------------------------------- thsemap

class Thsemap : public threadman::Fixture {
 protected:
  // Fills the block in the order attribute, option, initial count, maximum. The 1 and 2 are
  // markers that the status test looks for.
  u32 sema(i32 initial, i32 max) {
    block(kInfo, {1, 2, static_cast<u32>(initial), static_cast<u32>(max)});
    return call("CreateSema", {kInfo});
  }
};

// A signal at the maximum answers 0 but adds nothing: from 2 with a maximum of 3, four signals end
// at 3. A maximum of 0 or below sets no limit, and a start above the maximum, 5 over 3, is left
// alone.
TEST_F(Thsemap, SignalsWithoutWaitersRespectTheMax) {
  struct Case {
    i32 initial, max;
    int signals;
    i32 want;
  };
  for (const Case& k : {Case{0, 1, 2, 1}, Case{0, 0, 3, 3}, Case{0, -1, 2, 2}, Case{5, 3, 1, 5},
                        Case{2, 3, 4, 3}}) {
    const u32 s = sema(k.initial, k.max);
    for (int i = 0; i < k.signals; ++i) {
      // Odd rounds use the interrupt form, so both must obey the same limit.
      EXPECT_EQ(call(i % 2 ? "iSignalSema" : "SignalSema", {s}), 0u);
    }
    EXPECT_EQ(iop_semas().at(s).count, k.want) << k.initial << "/" << k.max;
  }
}

// The waiters arrive with priorities 30, 10 and 20 and are served in that order, so priority plays
// no part in whom a signal picks.
TEST_F(Thsemap, WaitersAreServedInArrivalOrder) {
  const u32 s = sema(0, 0);
  std::vector<i32> ids;
  for (i32 prio : {30, 10, 20}) {
    ids.push_back(make_current(prio));
    EXPECT_EQ(call("WaitSema", {s}), 0u);
    EXPECT_EQ(thread(ids.back()).wait_id, s);
  }
  make_current(50);
  for (size_t i = 0; i < 3; ++i) {
    iop_sched.reschedule = false;
    call("iSignalSema", {s});
    EXPECT_EQ(thread(ids[i]).status, static_cast<u32>(kIopThreadReady)) << i;
    for (size_t j = i + 1; j < 3; ++j)
      EXPECT_EQ(thread(ids[j]).status, static_cast<u32>(kIopThreadWait));
    // The wake itself asks for the switch.
    EXPECT_TRUE(iop_sched.reschedule);
  }
  // Three signals met three waiters, so no unit was left to count.
  EXPECT_EQ(iop_semas().at(s).count, 0);
}

// Deleting a semaphore wakes its waiters with an error. The id is then gone, and a poll on a zero
// count fails without pushing the count below zero.
TEST_F(Thsemap, DeletePollReferAndUnknownIds) {
  const u32 s = sema(0, 0);
  const i32 a = make_current();
  call("WaitSema", {s});
  const i32 b = make_current();
  call("WaitSema", {s});
  make_current();
  EXPECT_EQ(call("DeleteSema", {s}), 0u);
  EXPECT_EQ(saved_v0(a), neg(kIopErrWaitDeleted));
  EXPECT_EQ(saved_v0(b), neg(kIopErrWaitDeleted));
  EXPECT_FALSE(iop_semas().contains(s));

  const u32 p = sema(1, 0);
  EXPECT_EQ(call("PollSema", {p}), 0u);
  EXPECT_EQ(iop_semas().at(p).count, 0);
  EXPECT_EQ(call("PollSema", {p}), neg(kIopErrSemaZero));
  EXPECT_EQ(iop_semas().at(p).count, 0);

  // Count and queue are planted by hand so that the last two status words, 4 and 2, can be told
  // apart.
  iop_semas().at(p).count = 4;
  iop_semas().at(p).waiters = {7, 8};
  block(kOut, std::vector<u32>(6, 0xAA));
  EXPECT_EQ(call("ReferSemaStatus", {p, kOut}), 0u);
  const std::vector<u32> want = {1, 2, 0, 0, 4, 2};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(iop_read32(kOut + 4 * i), want[i]) << i;
  EXPECT_EQ(call("iReferSemaStatus", {p, kOut}), 0u);

  for (const char* name :
       {"DeleteSema", "SignalSema", "iSignalSema", "WaitSema", "PollSema", "ReferSemaStatus"})
    EXPECT_EQ(call(name, {999, kOut}), neg(kIopErrUnknownSema)) << name;
}

// Semaphores, event flags and boxes draw from one counter, so an id depends on every object made
// before it, whatever its kind. Tests with literal ids rely on this.
TEST_F(Thsemap, ObjectIdsShareOneSequence) {
  block(kInfo, {0, 0, 0, 0});
  EXPECT_EQ(call("CreateSema", {kInfo}), 1u);
  EXPECT_EQ(call("CreateEventFlag", {kInfo}), 2u);
  EXPECT_EQ(call("CreateSema", {kInfo}), 3u);
  EXPECT_EQ(call("CreateMbx", {kInfo}), 4u);
}

// With no current thread the wait cannot block. It warns on stderr, answers 0 and still queues an
// entry, under thread id 0.
TEST_F(Thsemap, WaitOutsideAThreadQueuesZero) {
  const u32 s = sema(0, 0);
  StderrCapture cap;
  EXPECT_EQ(call("WaitSema", {s}), 0u);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop] blocking call outside a thread (kind 3)"});
  EXPECT_EQ(iop_semas().at(s).waiters, std::deque<i32>{0});
  // A later signal spends itself on that entry.
  call("SignalSema", {s});
  EXPECT_TRUE(iop_semas().at(s).waiters.empty());
  EXPECT_EQ(iop_semas().at(s).count, 0);
}

// A lower number is the more urgent priority, so the waiter at 10 runs first and blocks. Each
// signal then switches to it at once: it logs its countdown value before the signaller, at 20, can
// log its next 100.
TEST_F(Thsemap, HandOffBetweenThreadPrograms) {
  IOPASM_REQUIRE();
  const u32 s = sema(0, 0);
  // Both programs load the id as a literal 1.
  ASSERT_EQ(s, 1u);
  // The waiter, more urgent, logs each unit it takes.
  const u32 waiter = program(0x40000, R"(
    li $s0, 3
  1:
    li $a0, 1
    jal WaitSema
    nop
    move $a0, $s0
    jal Log
    nop
    addiu $s0, $s0, -1
    bnez $s0, 1b
    nop
  )");
  const u32 signaller = program(0x44000, R"(
    li $s0, 3
  1:
    li $a0, 100
    jal Log
    nop
    li $a0, 1
    jal SignalSema
    nop
    addiu $s0, $s0, -1
    bnez $s0, 1b
    nop
  )");
  const i32 w = spawn(waiter, 10);
  const i32 g = spawn(signaller, 20);
  run_cycles(5000);
  EXPECT_EQ(log_, (std::vector<std::pair<i32, u32>>{
                      {g, 100}, {w, 3}, {g, 100}, {w, 2}, {g, 100}, {w, 1}}));
}

// ---------------------------------------------------------------- thevent

class Thevent : public threadman::Fixture {
 protected:
  // Attribute 3 and option 4 are markers for the status test; the third word holds the starting
  // bits.
  u32 flag(u32 bits) {
    block(kInfo, {3, 4, bits});
    return call("CreateEventFlag", {kInfo});
  }
  // A thread that blocks on the flag; returns its id.
  i32 waiter(u32 f, u32 pattern, u32 mode, u32 result) {
    // Must be called with the pattern not yet met, or the thread would not block. The thread stays
    // marked as waiting until the next make_current puts another one in its place.
    const i32 t = make_current();
    EXPECT_EQ(call("WaitEventFlag", {f, pattern, mode, result}), 0u);
    EXPECT_EQ(thread(t).status, static_cast<u32>(kIopThreadWait));
    return t;
  }
};

// Mode bit 0x01 asks for any pattern bit instead of all of them, 0x10 clears the matched pattern
// bits and 0x20 clears the whole flag. The result word receives the bits as they were before
// clearing: bits 3, pattern 1, mode 0x10 gives result 3 and leaves 2.
TEST_F(Thevent, ImmediateWaitsAndPolls) {
  struct Case {
    const char* name;
    u32 bits, pattern, mode;
    u32 v0;
    u32 result;  // written at the result address, 0xAA when not
    u32 after;
  };
  // Pattern 0 shows the difference between the modes: all of no bits are present, so mode 0
  // succeeds, while no bit can match in mode 1, so that fails. A failed poll leaves the result
  // word at 0xAA.
  const std::vector<Case> cases = {
      {"WaitEventFlag", 0x3, 0x1, 0x10, 0, 0x3, 0x2},
      {"PollEventFlag", 0x3, 0x1, 0x10, 0, 0x3, 0x2},
      {"PollEventFlag", 0x3, 0x3, 0x00, 0, 0x3, 0x3},
      {"iPollEventFlag", 0x7, 0x9, 0x21, 0, 0x7, 0x0},
      {"PollEventFlag", 0x3, 0x0, 0x01, neg(kIopErrEventFlagCondition), 0xAA, 0x3},
      {"PollEventFlag", 0x3, 0x0, 0x00, 0, 0x3, 0x3},
      {"PollEventFlag", 0x1, 0x3, 0x00, neg(kIopErrEventFlagCondition), 0xAA, 0x1},
      {"PollEventFlag", 0x1, 0x6, 0x01, neg(kIopErrEventFlagCondition), 0xAA, 0x1},
  };
  for (const Case& k : cases) {
    const u32 f = flag(k.bits);
    iop_write32(kOut, 0xAA);
    EXPECT_EQ(call(k.name, {f, k.pattern, k.mode, kOut}), k.v0) << k.name << " " << k.pattern;
    EXPECT_EQ(iop_read32(kOut), k.result) << k.name << " " << k.pattern;
    EXPECT_EQ(iop_event_flags().at(f).bits, k.after) << k.name << " " << k.pattern;
  }
}

// Waiters are tested one after another against the current bits. The first takes bit 0 and clears
// the flag with mode 0x20, so the second, waiting for the same bit, finds 0 and stays queued.
TEST_F(Thevent, LaterWaitersSeeTheBitsEarlierOnesCleared) {
  const u32 f = flag(0);
  const i32 a = waiter(f, 0x1, 0x20, kOut);
  const i32 b = waiter(f, 0x1, 0x00, kOut + 4);
  make_current();
  iop_write32(kOut + 4, 0xAA);
  EXPECT_EQ(call("SetEventFlag", {f, 0x1}), 0u);
  EXPECT_EQ(thread(a).status, static_cast<u32>(kIopThreadReady));
  EXPECT_EQ(iop_read32(kOut), 0x1u);
  EXPECT_EQ(thread(b).status, static_cast<u32>(kIopThreadWait));
  EXPECT_EQ(iop_read32(kOut + 4), 0xAAu);
  EXPECT_EQ(iop_event_flags().at(f).bits, 0u);
  EXPECT_EQ(iop_event_flags().at(f).waiters, std::deque<i32>{b});
}

// Without clear modes one set of bits 3 satisfies both a and b, and each receives the full 3, not
// just its own pattern. The third waits for bit 4 and is left as the sole entry.
TEST_F(Thevent, OneSetWakesEveryMetWaiterInOrder) {
  for (const char* name : {"SetEventFlag", "iSetEventFlag"}) {
    iop_reset();
    const u32 f = flag(0);
    const i32 a = waiter(f, 0x1, 0, kOut);
    const i32 b = waiter(f, 0x2, 0, kOut + 4);
    const i32 c = waiter(f, 0x4, 0, kOut + 8);
    make_current();
    EXPECT_EQ(call(name, {f, 0x3}), 0u);
    EXPECT_EQ(iop_read32(kOut), 0x3u);
    EXPECT_EQ(iop_read32(kOut + 4), 0x3u);
    // The earlier waiter gets the smaller ready number, so it runs first if priorities are equal.
    EXPECT_LT(thread(a).ready_sequence, thread(b).ready_sequence);
    EXPECT_EQ(thread(b).status, static_cast<u32>(kIopThreadReady));
    EXPECT_EQ(thread(c).status, static_cast<u32>(kIopThreadWait));
    EXPECT_EQ(iop_event_flags().at(f).waiters, std::deque<i32>{c});
    EXPECT_EQ(saved_v0(a), 0u);
  }
}

// The argument of ClearEventFlag is a mask of bits to keep: 0xF0 with 0x30 leaves 0x30, and a mask
// of 0 leaves nothing.
TEST_F(Thevent, ClearDeleteReferAndUnknownIds) {
  const u32 f = flag(0xF0);
  EXPECT_EQ(call("ClearEventFlag", {f, 0x30}), 0u);
  EXPECT_EQ(iop_event_flags().at(f).bits, 0x30u);
  EXPECT_EQ(call("iClearEventFlag", {f, 0}), 0u);
  EXPECT_EQ(iop_event_flags().at(f).bits, 0u);
  iop_event_flags().at(f).bits = 0x81;
  // Pattern 2 is not in 0x81, so this thread blocks and gives the status block a waiter to count.
  const i32 a = waiter(f, 0x2, 0, 0);
  make_current();
  block(kOut, std::vector<u32>(5, 0xAA));
  EXPECT_EQ(call("ReferEventFlagStatus", {f, kOut}), 0u);
  const std::vector<u32> want = {3, 4, 0, 0x81, 1};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(iop_read32(kOut + 4 * i), want[i]) << i;
  EXPECT_EQ(call("iReferEventFlagStatus", {f, kOut}), 0u);
  EXPECT_EQ(call("DeleteEventFlag", {f}), 0u);
  EXPECT_EQ(saved_v0(a), neg(kIopErrWaitDeleted));
  // The id was deleted above, so it serves as the unknown one.
  for (const char* name : {"DeleteEventFlag", "SetEventFlag", "iSetEventFlag", "ClearEventFlag",
                           "WaitEventFlag", "PollEventFlag", "ReferEventFlagStatus"})
    EXPECT_EQ(call(name, {f, 1, 0, kOut}), neg(kIopErrUnknownEventFlag)) << name;
}

// ---------------------------------------------------------------- thmsgbx

class Thmsgbx : public threadman::Fixture {
 protected:
  // A box needs no more than attribute and option words.
  u32 box() {
    block(kInfo, {0, 0});
    return call("CreateMbx", {kInfo});
  }
};

// A receive on a box that holds messages returns the oldest at once. A poll on an empty box fails
// and leaves the target word untouched, so callers must check the result before reading it.
TEST_F(Thmsgbx, QueuedMessagesComeOutInOrder) {
  const u32 m = box();
  make_current();
  EXPECT_EQ(call("SendMbx", {m, 0x100}), 0u);
  EXPECT_EQ(call("iSendMbx", {m, 0x200}), 0u);
  EXPECT_EQ(call("ReceiveMbx", {kOut, m}), 0u);
  EXPECT_EQ(iop_read32(kOut), 0x100u);
  EXPECT_EQ(call("PollMbx", {kOut, m}), 0u);
  EXPECT_EQ(iop_read32(kOut), 0x200u);
  iop_write32(kOut, 0xAA);
  EXPECT_EQ(call("PollMbx", {kOut, m}), neg(kIopErrMbxEmpty));
  EXPECT_EQ(iop_read32(kOut), 0xAAu);
}

// A waiting thread's result address is remembered with its wait. The sender's message goes
// straight to the first receiver's address and is never put in the box, so a later poll cannot see
// it a second time.
TEST_F(Thmsgbx, SendReachesTheFirstReceiver) {
  for (const char* name : {"SendMbx", "iSendMbx"}) {
    iop_reset();
    const u32 m = box();
    block(kOut, {0, 0});
    const i32 a = make_current();
    call("ReceiveMbx", {kOut, m});
    const i32 b = make_current();
    call("ReceiveMbx", {kOut + 4, m});
    make_current();
    EXPECT_EQ(call(name, {m, 0x1234}), 0u);
    EXPECT_EQ(iop_read32(kOut), 0x1234u);
    EXPECT_EQ(iop_read32(kOut + 4), 0u);
    EXPECT_EQ(thread(a).status, static_cast<u32>(kIopThreadReady));
    EXPECT_EQ(thread(b).status, static_cast<u32>(kIopThreadWait));
    EXPECT_TRUE(iop_mbxs().at(m).messages.empty());
  }
}

// Deleting a box wakes its receiver with an error and writes nothing to its target, which keeps
// 0x77.
TEST_F(Thmsgbx, DeleteAndUnknownIds) {
  const u32 m = box();
  iop_write32(kOut, 0x77);
  const i32 a = make_current();
  call("ReceiveMbx", {kOut, m});
  make_current();
  EXPECT_EQ(call("DeleteMbx", {m}), 0u);
  EXPECT_EQ(saved_v0(a), neg(kIopErrWaitDeleted));
  EXPECT_EQ(iop_read32(kOut), 0x77u);
  // A second delete of the same box answers 0, unlike the send and receive exports, which reject
  // the missing id.
  EXPECT_EQ(call("DeleteMbx", {m}), 0u);
  EXPECT_EQ(call("SendMbx", {m, 1}), neg(kIopErrUnknownMbx));
  EXPECT_EQ(call("iSendMbx", {m, 1}), neg(kIopErrUnknownMbx));
  // The id is the second argument of the receiving exports.
  EXPECT_EQ(call("ReceiveMbx", {kOut, m}), neg(kIopErrUnknownMbx));
  EXPECT_EQ(call("PollMbx", {kOut, m}), neg(kIopErrUnknownMbx));
}

// ---------------------------------------------------------------- thfpool

class Thfpool : public threadman::Fixture {
 protected:
  // Size is the third word and count the fourth; neither is rounded here.
  u32 pool(u32 size, u32 count) {
    block(kInfo, {0, 0, size, count});
    return call("CreateFpl", {kInfo});
  }
};

// A block size of 10 is rounded up to 12, so the three blocks lie at base, base + 12 and base +
// 24. Together they need 36 bytes, for which the heap sets aside 256.
TEST_F(Thfpool, BlocksAreRoundedAndReusedLastInFirstOut) {
  const size_t heap_before = iop_heap_blocks().size();
  const u32 p = pool(10, 3);
  const IopFpl& f = iop_fpls().at(p);
  EXPECT_EQ(f.block_size, 12u);
  ASSERT_EQ(iop_heap_blocks().size(), heap_before + 1);
  EXPECT_EQ(iop_heap_blocks().at(f.base), 256u);
  const u32 base = f.base;
  EXPECT_EQ(call("AllocateFpl", {p}), base);
  EXPECT_EQ(call("pAllocateFpl", {p}), base + 12);
  EXPECT_EQ(call("ipAllocateFpl", {p}), base + 24);
  // An exhausted pool answers 0 to the polling form, so 0 means empty while a negative value means
  // no such pool.
  EXPECT_EQ(call("pAllocateFpl", {p}), 0u);
  EXPECT_EQ(call("FreeFpl", {p, base + 12}), 0u);
  EXPECT_EQ(call("pAllocateFpl", {p}), base + 12);
  EXPECT_EQ(call("DeleteFpl", {p}), 0u);
  EXPECT_EQ(iop_heap_blocks().size(), heap_before);
  // As with boxes, deleting a missing pool answers 0.
  EXPECT_EQ(call("DeleteFpl", {p}), 0u);
  for (const char* name : {"AllocateFpl", "pAllocateFpl", "FreeFpl"})
    EXPECT_EQ(call(name, {p, 0}), neg(kIopErrUnknownFpl)) << name;
}

// A freed block goes directly to the first waiter as its result and does not pass through the free
// list.
TEST_F(Thfpool, AWaiterGetsTheFreedAddress) {
  const u32 p = pool(16, 1);
  const i32 a = make_current();
  const u32 first = call("AllocateFpl", {p});
  // The extra argument presets v0. A blocking allocation must not write it, since the real answer
  // arrives in the saved context when a block is freed.
  const u32 v0 = call("AllocateFpl", {p}, 0x5A5A);
  EXPECT_EQ(v0, 0x5A5Au);  // left as it was
  EXPECT_EQ(thread(a).status, static_cast<u32>(kIopThreadWait));
  EXPECT_EQ(thread(a).wait_kind, static_cast<u32>(kIopWaitFpl));
  make_current();
  // An address that did not come from this pool makes it plain that the waiter receives exactly
  // the value passed in.
  EXPECT_EQ(call("FreeFpl", {p, 0x12340}), 0u);
  EXPECT_EQ(saved_v0(a), 0x12340u);
  EXPECT_TRUE(iop_fpls().at(p).free_list.empty());
  (void)first;

  // The freed address never entered the free list, so this thread finds the pool empty and blocks
  // until the delete wakes it.
  const i32 b = make_current();
  call("AllocateFpl", {p});
  make_current();
  call("DeleteFpl", {p});
  EXPECT_EQ(saved_v0(b), neg(kIopErrWaitDeleted));
}

// Sizes must be multiplied wider than 32 bits: 0x40000000 * 8 and 4 * 0x80000000 are both 2^33,
// which would wrap to 0 and look like a pool that fits. A block size of 0 must not let a huge
// count through either.
TEST_F(Thfpool, PoolsTheHeapCannotHoldAreRefused) {
  struct Case {
    u32 size, count;
  };
  for (const Case& k :
       {Case{0x100000, 2}, Case{0x40000000, 8}, Case{4, 0x80000000}, Case{0, 0xFFFFFFFF}}) {
    EXPECT_EQ(pool(k.size, k.count), neg(kIopErrNoMemory)) << k.size << " x " << k.count;
  }
  EXPECT_EQ(pool(4, 1), 1u);  // no id was used by the refusals
}

// ---------------------------------------------------------------- thvpool

class Thvpool : public threadman::Fixture {
 protected:
  // Attribute 5 and option 6 are markers for the status test.
  u32 pool(u32 size) {
    block(kInfo, {5, 6, size});
    return call("CreateVpl", {kInfo});
  }
  // Free space is the fourth status word, at offset 12. The call also refreshes the whole block at
  // kOut, and the tests read its other words right afterwards.
  u32 free_bytes(u32 p) {
    call("ReferVplStatus", {p, kOut});
    return iop_read32(kOut + 12);
  }
};

// The pool and its requests are rounded up to multiples of 8, so 100 becomes 104. Requests of 1, 8
// and 9 take 8, 8 and 16 bytes, which leaves 72 free. An allocation goes to the lowest gap that
// holds it.
TEST_F(Thvpool, FirstFitFromTheLowestAddress) {
  const u32 p = pool(100);
  const IopVpl& v = iop_vpls().at(p);
  EXPECT_EQ(v.size, 104u);
  const u32 base = v.base;
  EXPECT_EQ(call("AllocateVpl", {p, 1}), base);
  EXPECT_EQ(call("pAllocateVpl", {p, 8}), base + 8);
  EXPECT_EQ(call("ipAllocateVpl", {p, 9}), base + 16);
  EXPECT_EQ(free_bytes(p), 72u);
  const std::vector<u32> want = {5, 6, 104, 72, 0};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(iop_read32(kOut + 4 * i), want[i]) << i;
  EXPECT_EQ(call("FreeVpl", {p, base + 8}), 0u);
  // The gap freed above is reused, while the next request, for 16 bytes, does not fit there and
  // goes behind the last block at base + 32.
  EXPECT_EQ(call("pAllocateVpl", {p, 8}), base + 8);
  EXPECT_EQ(call("pAllocateVpl", {p, 16}), base + 32);
  // A request for 0 bytes still takes 8, so it gets an address of its own.
  EXPECT_EQ(call("pAllocateVpl", {p, 0}), base + 48);
  EXPECT_EQ(v.allocations.at(base + 48), 8u);
  EXPECT_EQ(call("pAllocateVpl", {p, 200}), neg(kIopErrNoMemory));
  // A request whose rounding wraps is not a fit.
  EXPECT_EQ(call("pAllocateVpl", {p, 0xFFFFFFF0}), neg(kIopErrNoMemory));
  // An address that starts no block frees nothing, yet the answer is 0; the five allocations are
  // still there.
  EXPECT_EQ(call("FreeVpl", {p, base + 4}), 0u);  // not a block start
  EXPECT_EQ(v.allocations.size(), 5u);
  EXPECT_EQ(call("iReferVplStatus", {p, 0}), 0u);
}

// The head of the queue blocks those behind it. After 32 bytes are freed the waiter for 8 would
// fit, but the one for 64 came first and does not, so neither is served and no switch is asked
// for.
TEST_F(Thvpool, WaitersAreServedHeadOfLine) {
  const u32 p = pool(104);
  const u32 base = iop_vpls().at(p).base;
  make_current();
  EXPECT_EQ(call("AllocateVpl", {p, 32}), base);
  EXPECT_EQ(call("AllocateVpl", {p, 72}), base + 32);
  const i32 big = make_current();
  call("AllocateVpl", {p, 64}, 0x5A5A);
  EXPECT_EQ(iop_cpu.gpr[kV0], 0x5A5Au);
  const i32 small = make_current();
  call("AllocateVpl", {p, 8});
  EXPECT_EQ(thread(small).wait_kind, static_cast<u32>(kIopWaitVpl));
  make_current();
  iop_sched.reschedule = false;
  EXPECT_EQ(call("FreeVpl", {p, base}), 0u);
  EXPECT_EQ(thread(big).status, static_cast<u32>(kIopThreadWait));
  EXPECT_EQ(thread(small).status, static_cast<u32>(kIopThreadWait));
  EXPECT_FALSE(iop_sched.reschedule);
  EXPECT_EQ(free_bytes(p), 32u);
  EXPECT_EQ(iop_read32(kOut + 16), 2u);
  // Once the head fits, both are served in order.
  call("FreeVpl", {p, base + 32});
  // Now the whole 104 bytes are free: the 64 go to base and the 8 right behind them at base + 64.
  EXPECT_EQ(saved_v0(big), base);
  EXPECT_EQ(saved_v0(small), base + 64);
  EXPECT_TRUE(iop_sched.reschedule);
  EXPECT_TRUE(iop_vpls().at(p).waiters.empty());
}

// The pool is filled by its first allocation, so the second thread blocks. The delete wakes it
// with an error and returns the memory to the heap.
TEST_F(Thvpool, DeleteAndUnknownIds) {
  const u32 p = pool(8);
  const u32 base = iop_vpls().at(p).base;
  make_current();
  call("AllocateVpl", {p, 8});
  const i32 a = make_current();
  call("AllocateVpl", {p, 8});
  make_current();
  EXPECT_EQ(call("DeleteVpl", {p}), 0u);
  EXPECT_EQ(saved_v0(a), neg(kIopErrWaitDeleted));
  EXPECT_FALSE(iop_heap_blocks().contains(base));
  for (const char* name : {"DeleteVpl", "AllocateVpl", "pAllocateVpl", "FreeVpl", "ReferVplStatus"})
    EXPECT_EQ(call(name, {p, 8}), neg(kIopErrUnknownVpl)) << name;
  // Three megabytes are more than the heap can give, so creation itself is refused.
  EXPECT_EQ(pool(0x300000), neg(kIopErrNoMemory));
}

// ------------------------------------------------- blocking where it cannot

class Refusals : public threadman::Fixture {};

// A guest function called from the host cannot be suspended, so a blocking export must warn,
// return at once and leave the current thread running. The kind in the warning tells which wait
// was tried.
TEST_F(Refusals, BlockingExportsInsideAGuestCall) {
  struct Case {
    const char* name;
    std::vector<u32> args;
    int kind;
    u32 v0;
  };
  block(kInfo, {0, 0, 0, 0});
  const u32 s = call("CreateSema", {kInfo});
  const u32 f = call("CreateEventFlag", {kInfo});
  const u32 m = call("CreateMbx", {kInfo});
  // No blocks here and no bytes in the pool below, so both allocations are bound to try to wait.
  block(kInfo, {0, 0, 4, 0});
  const u32 p = call("CreateFpl", {kInfo});
  block(kInfo, {0, 0, 0});
  const u32 v = call("CreateVpl", {kInfo});
  // The last column is v0 after the call. The two allocating exports leave it at the planted
  // 0x5A5A, as they do when they really block; the others set 0.
  const std::vector<Case> cases = {
      {"SleepThread", {}, 1, 0},
      {"DelayThread", {10}, 2, 0},
      {"WaitSema", {s}, 3, 0},
      {"WaitEventFlag", {f, 1, 0, kOut}, 4, 0},
      {"ReceiveMbx", {kOut, m}, 5, 0},
      {"AllocateFpl", {p}, 6, 0x5A5A},
      {"AllocateVpl", {v, 8}, 10, 0x5A5A},
      {"WaitVblankStart", {}, 7, 0},
  };
  const i32 t = make_current();
  for (const Case& k : cases) {
    const threadman::Export& e = threadman::find_export(k.name);
    const u32 id = static_cast<u32>(hle_lookup(e.library, e.number));
    u32 got = 0;
    // Loads the arguments and dispatches from inside the guest call. The lambda holds references
    // to this round's locals, so it must run before the round ends, as it does below.
    const u32 fn = guest_fn(0x3F000, [&](Cpu& c) {
      for (size_t i = 0; i < k.args.size(); ++i) c.gpr[kA0 + i] = k.args[i];
      c.gpr[kV0] = 0x5A5A;
      hle_dispatch(c, id);
      got = c.gpr[kV0];
    });
    StderrCapture cap;
    iop_call_guest(fn, 0, 0, 0, 0);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop] blocking call outside a thread (kind " +
                                                    std::to_string(k.kind) + ")"})
        << k.name;
    EXPECT_EQ(got, k.v0) << k.name;
    EXPECT_EQ(iop_find_thread(t)->status, static_cast<u32>(kIopThreadRun)) << k.name;
  }
  // The entries stay queued.
  EXPECT_EQ(iop_semas().at(s).waiters, std::deque<i32>{t});
  EXPECT_EQ(iop_event_flags().at(f).waiters, std::deque<i32>{t});
  EXPECT_EQ(iop_mbxs().at(m).receivers, std::deque<i32>{t});
  EXPECT_EQ(iop_fpls().at(p).waiters, std::deque<i32>{t});
  EXPECT_EQ(iop_vpls().at(v).waiters.size(), 1u);
}

}  // namespace

// ------------------------------------------------ vblank, timers, alarms

namespace {

// The interrupt status register of the IOP: bit 0 is the start of vblank, bit 11 its end, and bit
// 14 the timer line used here.
constexpr u32 kIStat = 0x1F801070;
constexpr u32 kTimerLine = 1u << 14;

class TimeDriven : public threadman::Fixture {
 protected:
  static bool timer_line() { return (iop_read32(kIStat) & kTimerLine) != 0; }
  // Writing 0 to a status bit acknowledges it and writing 1 leaves it, so the inverted mask clears
  // the timer line alone.
  static void ack() { iop_write32(kIStat, ~kTimerLine); }
  // An interrupt timer counting at `unit` (1 or the hblank source).
  u32 interrupt_timer(bool hblank, u32 compare, u32 mode) {
    // Source 4 counts hblanks and source 1 clock cycles. The compare is set before the mode, since
    // the timer runs from the mode call on, with no StartHardTimer.
    const u32 t = call("AllocHardTimer", {hblank ? 4u : 1u, 32, 1});
    call("SetupHardTimer", {t, hblank ? 4u : 1u, 0, 0});
    call("SetTimerCompare", {t, compare});
    call("SetTimerMode", {t, mode});
    return t;
  }
};

// WaitVblankStart and WaitVblank both end at the start edge, in the order the threads arrived;
// WaitVblankEnd ends at the other one. The edge function also raises the matching status bit.
TEST_F(TimeDriven, VblankEdgesWakeTheirOwnWaitersInOrder) {
  const i32 a = make_current();
  call("WaitVblankStart");
  const i32 b = make_current();
  call("WaitVblank");
  const i32 c = make_current();
  call("WaitVblankEnd");
  make_current(50);
  iop_sched.reschedule = false;
  iop_vblank_edge(true);
  EXPECT_TRUE(iop_sched.reschedule);
  EXPECT_EQ(thread(a).status, static_cast<u32>(kIopThreadReady));
  EXPECT_EQ(thread(b).status, static_cast<u32>(kIopThreadReady));
  EXPECT_LT(thread(a).ready_sequence, thread(b).ready_sequence);
  EXPECT_EQ(thread(c).status, static_cast<u32>(kIopThreadWait));
  EXPECT_EQ(iop_read32(kIStat) & 1u, 1u);
  iop_sched.reschedule = false;
  iop_vblank_edge(false);
  EXPECT_TRUE(iop_sched.reschedule);
  EXPECT_EQ(thread(c).status, static_cast<u32>(kIopThreadReady));
  EXPECT_EQ(saved_v0(c), 0u);
  EXPECT_NE(iop_read32(kIStat) & (1u << 11), 0u);
  // No waiters: no reschedule.
  iop_sched.reschedule = false;
  iop_vblank_notify(false);
  EXPECT_FALSE(iop_sched.reschedule);
}

// The interrupt comes after compare times the length of one count: 100 hblanks at 2343 cycles are
// 234,300, and 100 clock counts are 100.
TEST_F(TimeDriven, InterruptTimersFireAfterCompareTimesUnit) {
  struct Case {
    bool hblank;
    u32 compare;
    u64 cycles;
  };
  for (const Case& k : {Case{true, 100, 234'300}, Case{false, 100, 100}}) {
    iop_reset();
    // Drops a timer bit left in the status register, which would look like an early interrupt.
    ack();
    run_cycles(10);
    const u32 t = interrupt_timer(k.hblank, k.compare, 0x30);
    run_cycles(k.cycles);  // due at 10 + cycles: not yet run
    EXPECT_FALSE(timer_line()) << k.cycles;
    run_cycles(1);
    EXPECT_TRUE(timer_line()) << k.cycles;
    // The first read shows 0x800 on top of the mode for the interrupt that came; reading clears
    // it, so the second read shows the mode alone.
    EXPECT_EQ(call("GetTimerStatus", {t}), 0x830u);
    EXPECT_EQ(call("GetTimerStatus", {t}), 0x30u);
  }
}

// Mode bit 0x40 makes the difference: 0x30 stops the timer at its first interrupt, 0x70 starts the
// count again.
TEST_F(TimeDriven, OneShotAndRepeatingInterruptTimers) {
  ack();
  const u32 once = interrupt_timer(false, 100, 0x30);
  const u32 again = interrupt_timer(false, 70, 0x70);
  run_cycles(101);
  EXPECT_FALSE(iop_timers().at(once).running);
  EXPECT_TRUE(iop_timers().at(again).running);
  int fires = 0;
  for (int i = 0; i < 10; ++i) {
    ack();
    // The repeating timer fires at 140, 210 and so on up to 770. From cycle 101 each window of 70
    // cycles holds exactly one of these, hence ten hits in ten rounds.
    run_cycles(70);
    if (timer_line()) ++fires;
  }
  EXPECT_EQ(fires, 10);
  EXPECT_FALSE(iop_timers().at(once).running);
  // Only the repeating one keeps an event.
  for (const IopEvent& e : iop_events_in_order())
    if (e.kind == kIopEventTimer && e.b == static_cast<u32>(iop_timers().at(e.a).generation)) {
      EXPECT_EQ(e.a, again);
    }
}

// Setting the compare starts the wait anew from the moment of the call, even when the value is the
// same. At cycle 50 a compare of 100 means cycle 150, and the event queued for 100 must do
// nothing.
TEST_F(TimeDriven, CompareChangeMakesThePendingInterruptStale) {
  ack();
  const u32 t = interrupt_timer(false, 100, 0x30);
  run_cycles(50);
  call("SetTimerCompare", {t, 100});
  run_cycles(60);  // the old compare at 100 is stale
  EXPECT_FALSE(timer_line());
  run_cycles(41);  // the new one is counted from the call: 150
  EXPECT_TRUE(timer_line());
}

// With 2 cycles a count, the first call comes after 100 counts at cycle 200. Its answer of 50
// becomes the next compare and leads to cycle 300, where the answer 0 stops the timer.
TEST_F(TimeDriven, HandlerTimersTakeTheResultAsTheNextCompare) {
  std::vector<u64> times;
  std::vector<u32> answers = {50, 0};
  const u32 fn = guest_fn(0x31000, [&](Cpu& c) {
    times.push_back(iop_now());
    EXPECT_EQ(c.gpr[kA0], 0xAB);
    // Past the two planned answers it returns 9, so an unwanted further call would keep the timer
    // going and show up in the list of times.
    c.gpr[kV0] = times.size() <= answers.size() ? answers[times.size() - 1] : 9;
  });
  const u32 t = call("AllocHardTimer", {1, 32, 2});  // 2 cycles a count
  call("SetTimerHandler", {t, 100, fn, 0xAB});
  call("StartHardTimer", {t});
  run_cycles(50);
  // A compare change on a handler timer does not re-arm it.
  call("SetTimerCompare", {t, 7});
  run_cycles(400);
  EXPECT_EQ(times, (std::vector<u64>{200, 300}));
  EXPECT_FALSE(iop_timers().at(t).running);
  // The 7 set meanwhile was replaced by the handler's answer, and the final 0 did not replace
  // that. No interrupt was raised either: these timers call their handler instead.
  EXPECT_EQ(iop_timers().at(t).compare, 50u);
  EXPECT_FALSE(timer_line());
}

TEST_F(TimeDriven, StaleAndUnknownTimerEventsAreDropped) {
  const u32 fn = guest_fn(0x31000, [](Cpu& c) {
    ADD_FAILURE() << "handler called";
    c.gpr[kV0] = 0;
  });
  const u32 t = call("AllocHardTimer", {1, 32, 1});
  call("SetTimerHandler", {t, 10, fn, 0});
  call("StartHardTimer", {t});
  const u64 gen = iop_timers().at(t).generation;
  // An event carries the generation of the timer that queued it. One that does not match the
  // timer's present generation is out of date and must be ignored.
  iop_timer_event(IopEventArgs{kIopEventTimer, t, static_cast<u32>(gen - 1), 0, 0});
  iop_timer_event(IopEventArgs{kIopEventTimer, 99, 1, 0, 0});
  // Looking up an unknown id must not create an entry for it.
  EXPECT_FALSE(iop_timers().contains(99));
  call("StopHardTimer", {t});
  run_cycles(100);
  // A handler timer without a handler keeps running and is not re-armed.
  call("SetTimerHandler", {t, 10, 0, 0});
  call("StartHardTimer", {t});
  run_cycles(100);
  EXPECT_TRUE(iop_timers().at(t).running);
}

}  // namespace

namespace {

class Twins : public threadman::Fixture {};

// Reaching an entry whose thread no longer waits: only the plain export
// asks for a reschedule itself.
TEST_F(Twins, InterruptTwinsDoNotAskForARescheduleThemselves) {
  // Leaves a terminated thread's entry in the queue and then wakes the object. The dormant thread
  // cannot be woken, so that path asks for no switch, and a flag still set afterwards comes from
  // the export itself. The interrupt forms do not set it.
  struct Case {
    const char* create;
    const char* wait;
    const char* wake;
    bool reschedule;
  };
  const std::vector<Case> cases = {
      {"CreateSema", "WaitSema", "SignalSema", true},
      {"CreateSema", "WaitSema", "iSignalSema", false},
      {"CreateEventFlag", "WaitEventFlag", "SetEventFlag", true},
      {"CreateEventFlag", "WaitEventFlag", "iSetEventFlag", false},
      {"CreateMbx", "ReceiveMbx", "SendMbx", true},
      {"CreateMbx", "ReceiveMbx", "iSendMbx", false},
  };
  for (const Case& k : cases) {
    iop_reset();
    block(kInfo, {0, 0, 0, 0});
    const u32 id = call(k.create, {kInfo});
    const bool mbx = std::string(k.wait) == "ReceiveMbx";
    const i32 a = make_current();
    // ReceiveMbx takes the result address before the id, the other two take the id first. For the
    // event flag the rest reads as pattern 1, mode 0 and no result address.
    call(k.wait, mbx ? std::vector<u32>{kOut, id} : std::vector<u32>{id, 1, 0, 0});
    make_current();
    call("TerminateThread", {static_cast<u32>(a)});
    // Cleared after the terminate call, so that just the wake below can set it.
    iop_sched.reschedule = false;
    EXPECT_EQ(call(k.wake, {id, 1}), 0u) << k.wake;
    EXPECT_EQ(iop_sched.reschedule, k.reschedule) << k.wake;
    EXPECT_EQ(thread(a).status, static_cast<u32>(kIopThreadDormant)) << k.wake;
  }
}

TEST_F(Twins, SharedHandlersAnswerAlike) {
  // Each pair reaches one body through two ids.
  const std::vector<std::pair<const char*, const char*>> pairs = {
      {"ReferThreadStatus", "iReferThreadStatus"}, {"CancelWakeupThread", "iCancelWakeupThread"},
      {"ReferSemaStatus", "iReferSemaStatus"},     {"PollEventFlag", "iPollEventFlag"},
      {"pAllocateFpl", "ipAllocateFpl"},           {"ReferVplStatus", "iReferVplStatus"}};
  for (const auto& [plain, twin] : pairs) {
    const auto& a = threadman::find_export(plain);
    const auto& b = threadman::find_export(twin);
    // The ids must differ even though the body is shared, since a trace line names the export that
    // was used.
    EXPECT_NE(hle_lookup(a.library, a.number), hle_lookup(b.library, b.number)) << plain;
    EXPECT_EQ(call(plain, {999, kOut}), call(twin, {999, kOut})) << plain;
  }
}

}  // namespace

namespace {

class Module : public threadman::Fixture {};

// A module linked through its import stubs: a worker thread hands messages
// to the starting thread, paced by DelayThread, counted by a semaphore.
TEST_F(Module, ThreadsSemaphoreMessagesAndDelays) {
  // Runs the whole path at once: a compiled module is loaded, its imports are bound by library and
  // export number, and its two threads work together while the clock advances. The module's start
  // routine blocks in WaitSema until the worker, after a delay, has sent a message and then
  // signalled.
  IRX_REQUIRE();
  irx::Sources s;
  // The worker sends before it signals, so a message is waiting when WaitSema returns. The sum is
  // 4 * 0x100 + 0 + 1 + 2 + 3 = 0x406, and 0x102 reports success. A negative result tells the
  // failing step: -3 thread status, -4 WaitSema, -5 ReceiveMbx, -6 a wrong sum.
  s.files["main.c"] = R"(
struct thread_param { unsigned attr, option; void (*entry)(void *); unsigned stack, prio; };
struct sema_param { unsigned attr, option; int initial, max; };
struct mbx_param { unsigned attr, option; };
extern int CreateThread(struct thread_param *p);
extern int StartThread(int id, void *arg);
extern int DelayThread(unsigned usec);
extern int GetThreadId(void);
extern int ReferThreadStatus(int id, unsigned *info);
extern int CreateSema(struct sema_param *p);
extern int SignalSema(int id);
extern int WaitSema(int id);
extern int CreateMbx(struct mbx_param *p);
extern int SendMbx(int id, void *message);
extern int ReceiveMbx(void **message, int id);
static int sema, box;
static unsigned messages[4];
static void worker(void *arg) {
  int i;
  for (i = 0; i < 4; i++) {
    DelayThread(100);
    messages[i] = (unsigned)arg + i;
    SendMbx(box, &messages[i]);
    SignalSema(sema);
  }
}
int _start(int argc, char **argv) {
  struct thread_param tp = {0x2000000, 0, worker, 0x800, 20};
  struct sema_param sp = {0, 0, 0, 0};
  struct mbx_param mp = {0, 0};
  unsigned info[12];
  unsigned sum = 0;
  int i, t;
  sema = CreateSema(&sp);
  box = CreateMbx(&mp);
  t = CreateThread(&tp);
  if (ReferThreadStatus(t, info) != 0 || info[2] != 16) return -3;
  StartThread(t, (void *)0x100);
  for (i = 0; i < 4; i++) {
    unsigned *m;
    if (WaitSema(sema) != 0) return -4;
    if (ReceiveMbx((void **)&m, box) != 0) return -5;
    sum += *m;
  }
  return sum == 0x406 ? 0x102 : -6;
}
)";
  // The numbers must match the exports' registered ones, as the stubs are linked by number.
  s.files["thbase.s"] = irx::import_table("thbase", {{"CreateThread", 4},
                                                     {"StartThread", 6},
                                                     {"DelayThread", 33},
                                                     {"GetThreadId", 20},
                                                     {"ReferThreadStatus", 22}});
  s.files["thsemap.s"] =
      irx::import_table("thsemap", {{"CreateSema", 4}, {"SignalSema", 6}, {"WaitSema", 8}});
  s.files["thmsgbx.s"] =
      irx::import_table("thmsgbx", {{"CreateMbx", 4}, {"SendMbx", 6}, {"ReceiveMbx", 8}});
  irx::Build b(s);
  const std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();
  std::vector<std::pair<i32, i32>> reports;
  StderrCapture cap;
  const i32 id = iop_load_module(elf, "cdrom0:\\MODULES\\WORKER.IRX;1", "",
                                 [&](i32 m, i32 r) { reports.emplace_back(m, r); });
  ASSERT_EQ(id, 1);
  // Stops at the first report and gives up after 100,000 cycles, so a module that hangs fails the
  // check below instead of looping forever.
  for (int i = 0; i < 100 && reports.empty(); ++i) run_cycles(1000);
  EXPECT_EQ(reports, (std::vector<std::pair<i32, i32>>{{1, 0x102}}));
  // Four delays of 100 us each lie behind the result.
  EXPECT_GE(iop_now(), 4u * 3686);
  // No warning of a blocking call outside a thread: the start routine really ran as a thread that
  // may wait.
  EXPECT_TRUE(cap.lines().empty());
}

}  // namespace
