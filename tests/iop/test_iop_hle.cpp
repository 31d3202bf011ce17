/*
 * Checks the IOP kernel's host-side handlers: the registry that turns a library name and export
 * number into an id, the trap stubs in guest RAM that carry such ids, and the state a boot must
 * clear. Tests start from a fresh iop_reset and then act on global emulator state that outlasts
 * each of them. A handler is reached either through hle_dispatch with registers set by hand, or
 * through iop_call_guest running a stub whose trap word holds the id. Results are read from v0,
 * guest RAM, the scheduler and captured stderr lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "iop/boot.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/guest_call.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/interrupts.h"
#include "iop/loader.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kA3;
using ps2::iop::kRa;
using ps2::iop::kV0;
using testsupport::StderrCapture;

// The address indexes iop_ram as it stands, with no mask, so it must be a plain RAM offset with
// three more bytes behind it.
u32 ram32(u32 a) {
  u32 v;
  std::memcpy(&v, &iop_ram[a], 4);
  return v;
}
void ram_put32(u32 a, u32 v) { std::memcpy(&iop_ram[a], &v, 4); }

// Registry order is kept, so position i in the result is the entry with id i.
std::vector<std::pair<std::string, u32>> pairs() {
  std::vector<std::pair<std::string, u32>> out;
  for (const auto& e : hle_registry()) out.emplace_back(e.library, e.export_number);
  return out;
}

class IopHle : public ::testing::Test {
 protected:
  // Some tests below leave tracing switched on when they end, and its lines would break later
  // tests that compare captured stderr exactly.
  void SetUp() override {
    iop_set_trace(false, false);
    iop_reset();
  }
  // Calls entry `id` as the trap would: pc already at ra.
  static void call(u32 id, u32 ra, std::vector<u32> args = {}) {
    iop_cpu.gpr[kRa] = ra;
    iop_cpu.pc = ra;
    iop_cpu.npc = ra + 4;
    // Arguments fill a0 upwards, and registers past the last one given keep their earlier values.
    // Pass four at most, since the index simply runs on into the next registers.
    for (size_t i = 0; i < args.size(); ++i) iop_cpu.gpr[kA0 + i] = args[i];
    hle_dispatch(iop_cpu, id);
  }
};

// A stub is two words, the trap word 0xFC000000 | id and a zero, in a 16-byte slot. Ids 0 and 1
// therefore sit at 0x1000 and 0x1010, and four stubs move the bump pointer to 0x1000 + 4 * 16 =
// 0x1040.
TEST_F(IopHle, BootMakesTheTwoKernelStubsFirst) {
  const auto& reg = hle_registry();
  ASSERT_GE(reg.size(), 2u);
  EXPECT_EQ(reg[0].library, "kernel");
  EXPECT_EQ(reg[0].export_number, 4096u);
  EXPECT_EQ(reg[1].library, "kernel");
  EXPECT_EQ(reg[1].export_number, 4097u);
  EXPECT_EQ(ram32(0x1000), 0xFC000000u);
  EXPECT_EQ(ram32(0x1004), 0u);
  EXPECT_EQ(ram32(0x1010), 0xFC000001u);
  EXPECT_EQ(ram32(0x1014), 0u);
  EXPECT_EQ(iop_sched.return_stub, 0x1000u);
  EXPECT_EQ(iop_sched.exit_stub, 0x1010u);
  // The SIF's IOP side adds its two stubs behind these.
  ASSERT_EQ(hle_kernel_stubs().size(), 4u);
  EXPECT_EQ(hle_kernel_stubs()[0].address, 0x1000u);
  EXPECT_EQ(hle_kernel_stubs()[1].id, 1u);
  EXPECT_EQ(hle_kernel_stubs()[2].address, 0x1020u);
  EXPECT_EQ(iop_kernel_bump(), 0x1040u);
}

// An entry's id is its position in the registry, so the order compared here fixes the ids. Numbers
// are listed in order of registration, which is not always ascending: modload has 18 before 17.
TEST_F(IopHle, BootInstallsTheLibrariesInOneOrder) {
  std::vector<std::pair<std::string, u32>> want = {{"kernel", 4096}, {"kernel", 4097}};
  for (u32 n : {4, 5, 6, 7, 8, 9, 10, 14}) want.emplace_back("sysmem", n);
  for (u32 n : {4, 5, 6, 7, 12, 27}) want.emplace_back("loadcore", n);
  for (u32 n : {4, 5, 6, 7, 8, 9, 17, 18, 23}) want.emplace_back("intrman", n);
  for (u32 n : {4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                23, 24, 25, 26, 27, 28, 29, 31, 33, 34, 35, 36, 37, 38, 39, 40, 41, 43})
    want.emplace_back("thbase", n);
  for (u32 n : {4, 5, 6, 7, 8, 9, 11, 12}) want.emplace_back("thsemap", n);
  for (u32 n : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) want.emplace_back("thevent", n);
  for (u32 n : {4, 5, 6, 7, 8, 9}) want.emplace_back("thmsgbx", n);
  for (u32 n : {4, 5, 6, 7, 8, 9}) want.emplace_back("thfpool", n);
  for (u32 n : {4, 5, 6, 7, 8, 9, 11, 12}) want.emplace_back("thvpool", n);
  for (u32 n : {4,  5,  6,  7,  8,  10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21,
                22, 23, 25, 27, 28, 29, 30, 32, 34, 35, 36, 38, 40, 41, 42})
    want.emplace_back("sysclib", n);
  for (u32 n : {4, 6, 7}) want.emplace_back("stdio", n);
  for (u32 n : {7, 8, 10, 13, 16, 18, 17, 22}) want.emplace_back("modload", n);
  for (u32 n : {4, 5, 6, 7, 8, 9}) want.emplace_back("vblank", n);
  for (u32 n : {4, 5, 6, 7, 8, 9, 10, 11, 16, 20, 22, 23, 24}) want.emplace_back("timrman", n);
  for (u32 n : {16, 17, 28, 32, 33, 34, 35}) want.emplace_back("dmacman", n);
  for (u32 n : {4, 5, 6, 7}) want.emplace_back("heaplib", n);
  // The file and disc libraries follow the resident ones.
  const auto resident = [] {
    auto all = pairs();
    // The expected list holds 2 stubs and 171 exports, 173 in all. The min keeps resize from
    // padding a short registry with blank pairs.
    all.resize(std::min<size_t>(all.size(), 173));
    return all;
  };
  EXPECT_EQ(resident(), want);
  for (const char* lib : {"vblank", "timrman", "dmacman", "heaplib"})
    EXPECT_EQ(hle_library_versions().at(lib), 0x101u) << lib;

  // A second boot after a run that added entries gives the same ids.
  ps2::iop::kernel::hle_id_for("nolib", 1);
  iop_register_library("guest", 0x30000);
  iop_reset();
  EXPECT_EQ(resident(), want);
  EXPECT_TRUE(iop_guest_libraries().empty());
}

// State is made dirty before the second boot, so that a reset which skips a part fails the
// matching check. The bump pointer must return to 0x1040 rather than 0x1000, because the boot lays
// its four stubs again.
TEST_F(IopHle, BootEmptiesTheKernel) {
  const i32 t = iop_create_thread(0x30000, 0x400, 10, 0, 0, 0);
  iop_start_thread(t, 0, 0);
  iop_sched.current = t;
  iop_sched.reschedule = true;
  iop_heap_alloc(0x1000, kIopHeapLowest);
  iop_kernel_alloc(64);
  iop_schedule_event(100, IopEventArgs{7, 0, 0, 0, 0});
  iop_clock.now = 50;
  iop_clock.target = 60;
  iop_register_intr(5, 0x30000, 1, 0);
  iop_set_intr_disabled(true);
  iop_cpu.gpr[8] = 123;
  iop_module_map()[1] = IopModule{1, "X", 0x20000, 16, 0x20000, 0};
  iop_module_id_counter() = 2;

  iop_reset();
  EXPECT_TRUE(iop_sched.threads.empty());
  EXPECT_EQ(iop_sched.current, 0);
  // Ids restart at 1, which leaves 0 free to mean that no thread is current.
  EXPECT_EQ(iop_sched.next_id, 1);
  EXPECT_FALSE(iop_sched.reschedule);
  EXPECT_EQ(iop_sched.depth, 0);
  EXPECT_TRUE(iop_heap_blocks().empty());
  EXPECT_EQ(iop_kernel_bump(), 0x1040u);
  EXPECT_TRUE(iop_clock.heap.empty());
  EXPECT_EQ(iop_now(), 0u);
  EXPECT_EQ(iop_clock.target, 0u);
  EXPECT_TRUE(iop_intr_handlers().empty());
  EXPECT_FALSE(iop_intr_disabled());
  EXPECT_EQ(iop_cpu.gpr[8], 0u);
  EXPECT_TRUE(iop_module_map().empty());
  EXPECT_EQ(iop_module_id_counter(), 1);
}

// hle_id_for returns the id of a known pair and appends a placeholder for an unknown one, so a new
// id equals the registry size before the call. hle_lookup is signed because it answers -1 for an
// unknown pair.
TEST_F(IopHle, IdForMakesOnePlaceholderPerPair) {
  const size_t size = hle_registry().size();
  const i32 known = hle_lookup("timrman", 16);
  ASSERT_GE(known, 0);
  EXPECT_EQ(ps2::iop::kernel::hle_id_for("timrman", 16), static_cast<u32>(known));
  EXPECT_EQ(hle_registry().size(), size);

  const u32 a = ps2::iop::kernel::hle_id_for("nolib", 3);
  EXPECT_EQ(a, size);
  EXPECT_EQ(hle_registry().size(), size + 1);
  EXPECT_EQ(ps2::iop::kernel::hle_id_for("nolib", 3), a);
  EXPECT_EQ(ps2::iop::kernel::hle_id_for("nolib", 4), a + 1);
  EXPECT_EQ(hle_registry().size(), size + 2);
  EXPECT_EQ(hle_lookup("nolib", 3), static_cast<i32>(a));
  EXPECT_EQ(hle_lookup("nolib", 5), -1);
}

TEST_F(IopHle, PlaceholderReportsOncePerPairAndAnswersZero) {
  const u32 a = ps2::iop::kernel::hle_id_for("nolib", 3);
  const u32 b = ps2::iop::kernel::hle_id_for("other", 7);
  StderrCapture cap;
  for (u32 ra : {0x31000u, 0x32000u, 0x33000u}) {
    // Starting v0 at 0x55 proves that the zero checked below was written by the placeholder.
    iop_cpu.gpr[kV0] = 0x55;
    call(a, ra);
    EXPECT_EQ(iop_cpu.gpr[kV0], 0u);
  }
  iop_cpu.gpr[kV0] = 0x55;
  call(b, 0x34000);
  EXPECT_EQ(iop_cpu.gpr[kV0], 0u);
  // The set of reported pairs outlives a boot.
  iop_reset();
  call(ps2::iop::kernel::hle_id_for("nolib", 3), 0x35000);
  // The line names the first caller, 0x31000. The calls from 0x32000, 0x33000 and, after the boot,
  // 0x35000 add nothing.
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[iop] missing nolib #3 called from 0x00031000",
                                                   "[iop] missing other #7 called from 0x00034000"}));
}

TEST_F(IopHle, ReRegistrationReachesStubsAlreadyPatched) {
  // A module's import stub patched to the placeholder's trap word.
  const u32 id = ps2::iop::kernel::hle_id_for("latelib", 5);
  const u32 stub = 0x30000;
  ram_put32(stub, 0xFC000000u | id);
  // This word encodes addiu $0, $0, 5, a write to r0 with the export number in its low half. The
  // trap goes straight to ra, so the word is not run.
  ram_put32(stub + 4, 0x24000005);
  int calls = 0;
  // Registering a pair that already has an entry swaps the handler and keeps the id, so the trap
  // word in RAM needs no second patch.
  EXPECT_EQ(hle_register("latelib", 5,
                         [&](Cpu& c) {
                           ++calls;
                           c.gpr[kV0] = c.gpr[kA0] + 1;
                         }),
            id);
  StderrCapture cap;
  EXPECT_EQ(iop_call_guest(stub, 41, 0, 0, 0), 42u);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(cap.lines().empty());
}

TEST_F(IopHle, KernelStubs) {
  int calls = 0;
  const size_t size = hle_registry().size();
  // The new id is the registry size before the call, and the export number is 4096 plus that id.
  // The boot's first two stubs, 4096 and 4097, follow the same rule.
  const u32 at = hle_kernel_stub([&](Cpu&) { ++calls; });
  EXPECT_EQ(at, 0x1040u);  // after the boot's four
  EXPECT_EQ(hle_registry()[size].library, "kernel");
  EXPECT_EQ(hle_registry()[size].export_number, 4096u + size);
  EXPECT_EQ(ram32(at), 0xFC000000u | size);
  EXPECT_EQ(ram32(at + 4), 0u);
  EXPECT_EQ(hle_kernel_stubs().back().address, at);
  EXPECT_EQ(hle_kernel_stubs().back().id, size);
  iop_call_guest(at, 0, 0, 0, 0);
  EXPECT_EQ(calls, 1);

  // Past the kernel area's end the stub is still made, with the line.
  iop_set_kernel_bump(0x1AFF8);
  StderrCapture cap;
  const u32 late = hle_kernel_stub([](Cpu&) {});
  EXPECT_EQ(late, 0x1AFF8u);
  // Just the top six bits are compared, since the rest hold the id: 0xFC000000 >> 26 is 0x3F.
  EXPECT_EQ(ram32(late) >> 26, 0x3Fu);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop] kernel area exhausted"});
}

// Ids run from 0 to size - 1, so the size itself is the first bad one. The pc in the message is
// the return address, which call() has already put in pc.
TEST_F(IopHle, BadIdFaults) {
  iop_sched.reschedule = false;
  StderrCapture cap;
  call(static_cast<u32>(hle_registry().size()), 0x31230);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop] fault: bad HLE id (pc 0x00031230 thread 0)"});
  EXPECT_TRUE(iop_sched.reschedule);
}

// The call trace covers library exports: a kernel stub prints nothing, and a placeholder prints
// just its missing line.
TEST_F(IopHle, TraceOfLibraryExportsOnly) {
  const u32 refer = static_cast<u32>(hle_lookup("timrman", 5));
  // No other test here calls export 8 of nolib. A pair that had been reported before in this
  // process would stay silent and fail the comparison.
  const u32 missing = ps2::iop::kernel::hle_id_for("nolib", 8);
  const u32 stub = hle_kernel_stub([](Cpu&) {});
  (void)stub;
  const u32 stub_id = hle_kernel_stubs().back().id;
  {
    StderrCapture cap;
    call(refer, 0x31000, {1, 2, 3, 4});
    EXPECT_TRUE(cap.lines().empty());
  }
  iop_set_trace(false, true);
  // This is the first thread since the boot, so its id is 1, the number the trace line shows.
  const i32 t = iop_create_thread(0x30000, 0x400, 10, 0, 0, 0);
  iop_sched.current = t;
  StderrCapture cap;
  call(refer, 0x31000, {1, 0xFFFFFFFF, 3, 0xABCDEF});
  EXPECT_EQ(iop_cpu.gpr[kV0], 1u);
  call(stub_id, 0x31100);
  call(missing, 0x31200);
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{
                "[iop-hle] timrman:ReferHardTimer(00000001, FFFFFFFF, 00000003, 00ABCDEF) ra 0x00031000 "
                "thread 1",
                "[iop] missing nolib #8 called from 0x00031200"}));
}

TEST_F(IopHle, GuestLibrariesAndVersions) {
  {
    StderrCapture cap;
    iop_register_library("quiet", 0x31000);
    EXPECT_TRUE(cap.lines().empty());
  }
  // The first switch covers library registration, the second the calls traced in the test above.
  iop_set_trace(true, false);
  StderrCapture cap;
  iop_register_library("mylib", 0x31000);
  // A repeated name replaces the address but still prints its own line.
  iop_register_library("mylib", 0x32000);
  EXPECT_EQ(iop_guest_libraries().at("mylib"), 0x32000u);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[iop] library mylib at 0x00031000",
                                                   "[iop] library mylib at 0x00032000"}));
  hle_set_library_version("newlib", 0x104);
  EXPECT_EQ(hle_library_versions().at("newlib"), 0x104u);
}

TEST_F(IopHle, ThreadExitStubEndsTheThreadAndRunsItsCallbackOnce) {
  const i32 t = iop_create_thread(0x30000, 0x400, 10, 0, 0, 0);
  iop_start_thread(t, 0, 0);
  int calls = 0;
  // When the callback runs, the thread is already dormant, its v0 is saved in its context, and
  // on_exit has been emptied. Emptying it before the call is what keeps the count at 1 when the
  // trap comes a second time.
  iop_find_thread(t)->on_exit = [&] {
    ++calls;
    EXPECT_EQ(iop_find_thread(t)->status, static_cast<u32>(kIopThreadDormant));
    EXPECT_EQ(iop_find_thread(t)->context.gpr[kV0], 77u);
    EXPECT_FALSE(iop_find_thread(t)->on_exit);
  };
  iop_sched.current = t;
  iop_sched.reschedule = false;
  iop_cpu.gpr[kV0] = 77;
  iop_thread_exit_trap(iop_cpu);
  EXPECT_EQ(calls, 1);
  // The trap leaves current pointing at the ended thread and asks for a reschedule.
  EXPECT_EQ(iop_sched.current, t);
  EXPECT_TRUE(iop_sched.reschedule);
  iop_thread_exit_trap(iop_cpu);
  EXPECT_EQ(calls, 1);

  // With no thread current it does nothing.
  iop_sched.current = 0;
  // The traps above set this flag, so it is cleared to show that the next one leaves it alone.
  iop_sched.reschedule = false;
  iop_thread_exit_trap(iop_cpu);
  EXPECT_FALSE(iop_sched.reschedule);
}

}  // namespace
