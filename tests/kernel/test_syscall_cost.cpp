// The cost of a system call from PS2_SYSCALL_CYCLES, read once; each build of
// this file runs with its own setting (EXPECTED_COST, COST_UNSET);
// COST_SUITE keeps the test names apart.
#include <gtest/gtest.h>

#include "tests/kernel/k1_fixture.h"
#include "tests/kernel/k1_unit.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using namespace k1test;

class COST_SUITE : public Kernel {};

TEST_F(COST_SUITE, ChargedOnEveryCallAndReadOnce) {
#ifdef COST_UNSET
  testsupport::unset_env("PS2_SYSCALL_CYCLES");
#endif
  k1unit::register_unit();
  boot();
  i32 before = ctx().budget;
  sys(sc::kGetThreadId);
  EXPECT_EQ(ctx().budget, before - EXPECTED_COST);

  // Unhandled numbers and vector-served calls cost the same.
  before = ctx().budget;
  {
    testsupport::StderrCapture quiet;
    sys(1);
  }
  EXPECT_EQ(ctx().budget, before - EXPECTED_COST);

  // Read at the first call only.
  testsupport::set_env("PS2_SYSCALL_CYCLES", "7");
  before = ctx().budget;
  sys(sc::kGetMemorySize);
  EXPECT_EQ(ctx().budget, before - EXPECTED_COST);
}

TEST_F(COST_SUITE, AVectorServedCallPaysToo) {
  k1unit::register_unit();
  boot();
  sys(sc::kSetSyscall, sc::kGetMemorySize, k1unit::kVector);
  const i32 before = ctx().budget;
  sys(sc::kGetMemorySize);
  ASSERT_EQ(k1unit::log.size(), 1u);
  // The routine's own block is charged on top (load, JR and its delay slot: 3 cycles).
  EXPECT_EQ(ctx().budget, before - EXPECTED_COST - 3);
}

}  // namespace
