// The VU1 start queue: restarts made by a running VU1 program wait until it
// has returned, a capture only stores the entry, and PS2_VU_EXACT bypasses it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/ee_context.h"
#include "tests/support/env.h"
#include "vu/vu1.h"
#include "vu/vu_asm.h"
#include "vu/vu_memory.h"
#include "vu/vu_registry.h"
#include "vu/vu_start.h"

namespace {

using namespace vuasm;

// Entries with a program each; every one of them gets a native function.
constexpr u32 kEntries[] = {0x000, 0x040, 0x080, 0x100, 0x200};

std::vector<u32> ran;  // native programs in the order they ran

// The native program at each entry logs itself and makes the restarts the
// test asks for.
std::vector<u64> restarts_of[5];
u32 depth = 0;
u32 max_depth = 0;

template <int I>
void native(VuRegs*, u8*) {
  ++depth;
  max_depth = depth > max_depth ? depth : max_depth;
  ran.push_back(kEntries[I]);
  const std::vector<u64> restarts = restarts_of[I];
  for (u64 e : restarts) vu1_start_deferred(1, e);
  --depth;
}

const NativeVuFn kFns[] = {native<0>, native<1>, native<2>, native<3>, native<4>};

void register_all() {
  std::memset(vu1_micro, 0, kVu1MemSize);
  for (u32 i = 0; i < 5; ++i)
    place(vu1_micro, 0x3FFF, kEntries[i], {{NOP | kEBit, IADDIU(1, 1, i + 1)}, {NOP, NOP_L}});
  vu_code_written(1);
  std::vector<NativeVuProgram> progs;
  for (u32 i = 0; i < 5; ++i) progs.push_back({vu_program_key(vu1_micro, 0x3FFF, kEntries[i]), kFns[i]});
  vu_register_natives(progs.data(), progs.size());
  ran.clear();
  for (auto& r : restarts_of) r.clear();
  depth = max_depth = 0;
}

class Vu1Queue : public ::testing::Test {
 protected:
  void SetUp() override { register_all(); }
  void TearDown() override {
    EXPECT_EQ(vu1_running, 0);
    EXPECT_EQ(vu1_queued_entry, -1);
  }
};

TEST_F(Vu1Queue, ARestartRunsAfterTheProgramReturns) {
  restarts_of[1] = {0x000};
  vu_start(1, 0x040);
  EXPECT_EQ(ran, (std::vector<u32>{0x040, 0x000}));
  EXPECT_EQ(max_depth, 1u);  // never nested
}

TEST_F(Vu1Queue, TwoRestartsRunOnlyTheSecond) {
  restarts_of[0] = {0x080, 0x100};
  vu_start(1, 0x000);
  EXPECT_EQ(ran, (std::vector<u32>{0x000, 0x100}));
}

TEST_F(Vu1Queue, RestartsChainThroughOneLoop) {
  restarts_of[0] = {0x040};
  restarts_of[1] = {0x080};
  restarts_of[2] = {0x100};
  vu1_start_deferred(1, 0x000);
  EXPECT_EQ(ran, (std::vector<u32>{0x000, 0x040, 0x080, 0x100}));
  EXPECT_EQ(max_depth, 1u);
}

TEST_F(Vu1Queue, ACaptureOnlyStoresTheLowWordOfTheEntry) {
  u64 word = ~u64{0};
  vu1_start_capture = &word;
  vu_start(1, 0x1'0000'0100ull);
  EXPECT_EQ(word, 0x100u);
  vu1_start_deferred(1, 0x80);
  EXPECT_EQ(word, 0x80u);
  vu1_start_capture = nullptr;
  EXPECT_TRUE(ran.empty());
}

TEST_F(Vu1Queue, AStartWhileRunningIsQueued) {
  vu1_running = 1;
  vu_start(1, 0x200);
  vu_start(1, 0x2'0000'0080ull);
  EXPECT_EQ(vu1_queued_entry, 0x80);
  EXPECT_TRUE(ran.empty());
  vu1_running = 0;
  vu1_queued_entry = -1;
}

TEST_F(Vu1Queue, DeferredStartOfVu0RunsAtOnce) {
  std::memset(vu0_micro, 0, kVu0MemSize);
  place(vu0_micro, 0xFFF, 0x30, {{NOP | kEBit, IADDIU(3, 0, 9)}, {NOP, NOP_L}});
  vu_code_written(0);
  vu1_running = 1;
  vu1_start_deferred(0, 0x30);
  EXPECT_EQ(ps2::live_context.vu0.vi[3], 9);
  EXPECT_EQ(ps2::live_context.vu0.tpc, 0x40u);
  EXPECT_EQ(vu1_queued_entry, -1);
  vu1_running = 0;
}

TEST_F(Vu1Queue, ExactModeBypassesTheQueue) {
  testsupport::set_env("PS2_VU_EXACT", "1");
  vu1_running = 1;  // even inside a running program
  std::memset(&vu1_regs, 0, sizeof vu1_regs);
  vu_start(1, 0x4200);  // reduced to 0x200 by the interpreter
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(vu1_queued_entry, -1);
  EXPECT_EQ(vu1_regs.vi[1], 5);
  EXPECT_EQ(vu1_regs.tpc, 0x210u);
  vu1_running = 0;
}

}  // namespace
