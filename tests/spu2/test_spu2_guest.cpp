// The SPU2 driven by guest code: registers, channel 4 through dmacman, and
// the SPU2 interrupt delivered to the guest's handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "iop/boot.h"
#include "iop/trace.h"
#include "spu2/spu2.h"
#include "tests/iop/threadman_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;

// Runs a guest program that registers an interrupt handler, sets the SPU2 registers and starts a
// channel 4 transfer that crosses the interrupt address. The test then checks the handler's log,
// the sound RAM, the SPU2 state and the trace.
class Guest : public threadman::Fixture {};

TEST_F(Guest, DmaOverIrqaReachesTheHandler) {
  IOPASM_REQUIRE();
  for (u32 i = 0; i < 16; ++i) {
    iop_ram[0x50000 + 2 * i] = static_cast<u8>(i);
    iop_ram[0x50000 + 2 * i + 1] = 0xA0;
  }
  // The transfer is one block of 8 words, or 16 halfwords, from 0x50000. Starting at 0x1FF8 it
  // fills up to 0x2007, passing the interrupt address 0x2000 at the ninth halfword and leaving tsa
  // at 0x2008.
  const u32 entry = program(0x40000, R"(
    li $a0, 9
    li $a1, 1
    la $a2, Handler
    li $a3, 0x55
    jal RegisterIntrHandler
    nop
    li $a0, 9
    jal EnableIntr
    nop
    lui $t0, 0xBF90
    sh $zero, 0x19C($t0)
    li $t1, 0x2000
    sh $t1, 0x19E($t0)
    li $t1, 0x40
    sh $t1, 0x19A($t0)
    sh $zero, 0x1A8($t0)
    li $t1, 0x1FF8
    sh $t1, 0x1AA($t0)
    addiu $sp, $sp, -32
    li $t1, 1
    sw $t1, 16($sp)
    li $a0, 4
    lui $a1, 5
    li $a2, 8
    li $a3, 1
    jal sceSetSliceDMA
    nop
    li $a0, 4
    jal sceStartDMA
    nop
    addiu $sp, $sp, 32
    b Done
    nop
Handler:
    addiu $sp, $sp, -16
    sw $ra, 0($sp)
    jal Log
    nop
    lw $ra, 0($sp)
    addiu $sp, $sp, 16
    jr $ra
    li $v0, 1
Done:
  )");
  iop_set_trace(true, false);
  spawn(entry, 20);
  StderrCapture cap;
  run_cycles(4000);
  const std::vector<std::string> lines = cap.lines();
  // Switched off before the first ASSERT, which could otherwise return with tracing still on.
  iop_set_trace(false, false);

  ASSERT_EQ(log_.size(), 1u);
  // 0x55 is the argument given to RegisterIntrHandler, handed on to Log by the handler.
  EXPECT_EQ(log_[0].second, 0x55u);
  EXPECT_EQ(spu2.cores[0].irqa, 0x2000u);
  EXPECT_EQ(spu2.cores[0].irq_flag, 1);
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(spu2.ram[0x1FF8 + i], 0xA000 + i) << i;
  EXPECT_EQ(spu2.cores[0].tsa, 0x2008u);
  bool delivered = false;
  for (const std::string& l : lines) delivered |= l.rfind("[iop] spu2 interrupt -> 0x", 0) == 0;
  EXPECT_TRUE(delivered);
  // The batch clock runs from the first access.
  EXPECT_TRUE(spu2.started);
}

}  // namespace
