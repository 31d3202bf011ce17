// With PS2_TRACE_DMA set (this test's own process), every DMAC interrupt
// delivered is reported with the thread it interrupted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "tests/kernel/delivery_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using guest::handler;

class DmaTrace : public k2test::Delivery {};

TEST_F(DmaTrace, EachChannelServedIsReportedOncePerPass) {
  ps2::kernel::boot_main_thread(k2test::kThreadPc, 0, 0, 0x800);
  ctx().cop0[12] = k2test::kEnabled;
  add_dmac(5, handler(0));
  add_dmac(5, handler(1));
  raise_dmac(5);
  raise_dmac(1);  // no handler: still reported
  raise_intc(2);  // INTC causes are not
  testsupport::StderrCapture cap;
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[dmac] interrupt ch1 thread 1",
                                                   "[dmac] interrupt ch5 thread 1"}));
  EXPECT_EQ(routines(), (std::vector<u32>{handler(0), handler(1)}));
}

}  // namespace
