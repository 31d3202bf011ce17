// The end-of-run kernel dump: the status line, INTC handlers, threads with
// their stack candidates, and the semaphores that have waiters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kernel/k1_fixture.h"
#include "tests/kernel/k1_unit.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace k1test;

// Boots a main thread on top of the kernel fixture and returns what a dump prints as separate
// lines.
class KernelDump : public Kernel {
 protected:
  void SetUp() override {
    Kernel::SetUp();
    k1unit::register_unit();
    boot();
  }
  // The capture lives just for this call, so output from the setup before it does not get into the
  // result.
  static std::vector<std::string> dump() {
    testsupport::StderrCapture cap;
    ps2::kernel::dump();
    return cap.lines();
  }
};

TEST_F(KernelDump, EverySection) {
  ASSERT_EQ(create_sema(0), 0);
  ASSERT_EQ(create_sema(0), 1);
  const i32 t = create(0, 0x00300200);
  sys(sc::kStartThread, static_cast<u32>(t));
  // Lowering the main thread to priority 10 lets the new thread, at priority 0, take over.
  sys(sc::kChangeThreadPriority, 0, 10);
  ASSERT_EQ(current(), t);
  // ra and sp are set while this thread runs, so that blocking in WaitSema saves them in its
  // context, where the dump finds them.
  ctx().gpr[31].lo = sext(0x00201234);
  ctx().gpr[29].lo = sext(0x01FFFFF8);  // two words below the end of RAM
  sys(sc::kWaitSema, 1);
  ASSERT_EQ(current(), 1);
  const i32 d = create(7, 0x00300300);
  // Fewer than four bytes remain before the end of RAM at 0x02000000, so the stack line for this
  // thread is empty.
  thread(d)->context.gpr[29].lo = sext(0x01FFFFFE);
  // A second waiter makes the count 2. Semaphore 0 has no waiters and gets no line.
  k().semas[1].waiters.push_back(9);
  k().intc_handlers = {{1, 2, 0x00280000, 0, 0x00111000}, {3, 9, 0x00280010, 0, 0x00222000}};
  k().dmac_handlers = {{2, 5, 0x00280020, 0, 0}};

  // The live thread's stack, then the waiter's at the end of RAM.
  constexpr u32 sp = 0x01000000;
  // Of these, the dump prints kVector and kWaiter. The odd address kVector + 1 and the other
  // values are dropped as not being code addresses.
  const u32 words[] = {k1unit::kVector, k1unit::kNoCode, k1unit::kVector + 1, 0x00700000,
                       k1unit::kWaiter, 0x000FFFFC};
  for (u32 i = 0; i < std::size(words); ++i) w32(sp + 4 * i, words[i]);
  // Word 511 is the last one scanned, so kLeaf must still be listed.
  w32(sp + 4 * 511, k1unit::kLeaf);
  w32(sp + 4 * 512, k1unit::kSignaller);  // past the 512 words scanned
  w32(0x01FFFFF8, k1unit::kSignaller);
  w32(0x01FFFFFC, k1unit::kLeaf);

  // The main thread is running, so its line must come from these live registers and not from its
  // saved context.
  ctx().gpr[29].lo = sext(sp);
  ctx().gpr[31].lo = sext(0x80123450);
  ctx().gpr[28].lo = sext(0x00456780);
  ctx().pc = 0x00290200;
  ctx().cop0[12] = 0x70010C03;  // EXL: the INTC status reads without the latch
  ps2::hw::state.intc_status = 0x4;
  // Were the latch included, the status line would show 0xC and not 0x4.
  ps2::hw::state.intc_latch = 0xC;
  ps2::hw::state.intc_mask = 0x204;

  EXPECT_EQ(dump(), (std::vector<std::string>{
                        "[kernel] status 0x70010C03 gp 0x00456780 intc_stat 0x00000004 intc_mask 0x00000204 "
                        "in_handler 0",
                        "[kernel] intc cause 2 handler 0x00280000 gp 0x00111000",
                        "[kernel] intc cause 9 handler 0x00280010 gp 0x00222000",
                        "[thread] 1 status 1 prio 10 wait 0/0 pc 0x00290200 ra 0x80123450",
                        "[thread]   stack: 00200000 00200100 00200300",
                        "[thread] 2 status 4 prio 0 wait 2/1 pc 0x00290104 ra 0x00201234",
                        "[thread]   stack: 00200200 00200300",
                        "[thread] 3 status 16 prio 7 wait 0/0 pc 0x00000000 ra 0x00000000",
                        "[thread]   stack:",
                        "[sema] 1 count 0 waiters 2",
                    }));
}

TEST_F(KernelDump, StacksOutsideRamScanNothing) {
  // The first value leaves less than a word before the end of RAM, and the others lie beyond it.
  // 0xFFFFFFF0 plus 16 wraps to 0 in 32 bits, so a scan must not be allowed to run on into low
  // memory.
  for (u32 sp : {0x01FFFFFDu, 0x02000000u, 0x70000000u, 0xFFFFFFF0u}) {
    ctx().gpr[29].lo = sext(sp);
    k().in_handler = true;
    const auto lines = dump();
    ASSERT_EQ(lines.size(), 3u) << std::hex << sp;
    EXPECT_EQ(lines[0].substr(lines[0].size() - 12), "in_handler 1");
    EXPECT_EQ(lines[2], "[thread]   stack:");
  }
}

TEST_F(KernelDump, AnIdleKernelHasOnlyItsStatusLine) {
  sys(sc::kExitDeleteThread);
  const auto lines = dump();
  ASSERT_EQ(lines.size(), 1u);
  // A find that starts and ends its search at position 0 is a prefix test; the rest of the line is
  // left open.
  EXPECT_EQ(lines[0].rfind("[kernel] status 0x70010C01 gp 0x00000000 ", 0), 0u);
}

}  // namespace
