// The system-call dispatcher: numbers, vectors, traces, the v0 forms and the
// calls served without the thread tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sif/sif.h"
#include "tests/kernel/k1_fixture.h"
#include "tests/kernel/k1_unit.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace k1test;

// Sends calls through the dispatcher and checks v0, the program counter, the cycle budget and the
// lines printed to stderr. SetUp() empties the unit's log and registers its guest code before
// booting, so a call routed to a vector leaves a record there to inspect. sysu() exposes all 64
// bits of v0, which the sign and zero extension checks need. Many tests load v0 with a marker
// first, so an answer of 0 must have been written by the call.
class Syscall : public Kernel {
 protected:
  void SetUp() override {
    Kernel::SetUp();
    k1unit::log.clear();
    k1unit::register_unit();
    boot();
  }
  static std::string unhandled(u32 n) {
    char buf[96];
    // The number is padded to two digits but not cut: 3 prints as 0x03 and 256 as 0x100.
    std::snprintf(buf, sizeof buf, "[sys] unhandled syscall 0x%02X from 0x%08X", n, kSyscallPc);
    return buf;
  }
};

TEST_F(Syscall, UnservedNumbersPrintTheLineAndAnswerZero) {
  // v1 is the number as passed and n the one expected in the message. A negative number is
  // reported by its magnitude, so 0xFFFFFFFD, which is -3, prints as 3, while 0x80000000 has no
  // positive counterpart and stays as it is.
  struct Case {
    u32 v1;
    u32 n;
  };
  const Case cases[] = {{0, 0},   {1, 1},       {3, 3},         {59, 59},   {63, 63}, {128, 128},
                        {251, 251}, {256, 256}, {0x80000000u, 0x80000000u}, {0xFFFFFFFDu, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v1);
    ctx().gpr[2].lo = 0x5555;
    testsupport::StderrCapture cap;
    sys(static_cast<i32>(c.v1));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{unhandled(c.n)});
    EXPECT_EQ(ctx().gpr[2].lo, 0u);
  }
}

TEST_F(Syscall, NegativeNumbersReachTheSameCall) {
  struct Case {
    i32 n;
    u32 a0;
    u64 v0;
  };
  const Case cases[] = {
      {sc::kGetThreadId, 0, 1},
      {sc::kGetMemorySize, 0, 0x2000000},
      {sc::kDeci2Call, 3, ~0ull},
      {sc::kDeci2Call, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(sysu(c.n, c.a0), c.v0);
    // The negated number must give the same answer as the plain one.
    EXPECT_EQ(sysu(-c.n, c.a0), c.v0);
  }
}

TEST_F(Syscall, EveryCallCostsThreeHundredCyclesByDefault) {
  // One served call, one unserved number and one above 255 all cost the same.
  for (i32 n : {sc::kGetThreadId, 1, 300}) {
    testsupport::StderrCapture quiet;
    const i32 before = ctx().budget;
    sys(n);
    EXPECT_EQ(ctx().budget, before - 300) << n;
  }
}

TEST_F(Syscall, AVectorWithCodeServesTheCallWithoutTraceOrNativeEntry) {
  ps2::options.trace_syscalls = true;
  EXPECT_EQ(sys(sc::kSetSyscall, sc::kGetThreadId, 0x80000000u | k1unit::kVector), 0);
  // SetSyscall stores the target in a guest table of words at 0x1800. GetThreadId is 0x2F, so its
  // entry is at 0x1800 + 0xBC = 0x18BC.
  EXPECT_EQ(r32(0x1800 + 4 * sc::kGetThreadId), 0x80000000u | k1unit::kVector);
  ctx().gpr[28].lo = sext(0x00456780);
  ctx().gpr[29].lo = sext(0x01F00000);
  const i32 before = ctx().budget;
  testsupport::StderrCapture cap;
  const u64 v0 = sysu(sc::kGetThreadId, 0x11, 0x22, 0x33, 0x44);
  // Tracing is on, yet nothing is printed: a call taken by a vector does not reach the trace.
  EXPECT_TRUE(cap.lines().empty());
  ASSERT_EQ(k1unit::log.size(), 1u);
  const k1unit::Rec& r = k1unit::log[0];
  EXPECT_EQ(r.tag, k1unit::kVectorHit);
  EXPECT_EQ(r.a[0], 0x11u);
  EXPECT_EQ(r.a[1], 0x22u);
  EXPECT_EQ(r.a[2], 0x33u);
  EXPECT_EQ(r.a[3], 0x44u);
  EXPECT_EQ(r.gp, 0x00456780u);
  EXPECT_TRUE(r.in_handler);
  // The routine's 32-bit answer, sign-extended, not the thread id.
  EXPECT_EQ(v0, 0xFFFFFFFF80000001ull);
  // The caller's registers are back, apart from v0.
  EXPECT_EQ(ctx().gpr[29].lo, 0x01F00000u);
  EXPECT_EQ(ctx().pc, kSyscallPc + 4);
  // Not an exact match, since the routine may use cycles on top of the 300 for the call.
  EXPECT_LE(ctx().budget, before - 300);
}

TEST_F(Syscall, AVectorWithoutCodeIsIgnored) {
  ps2::options.trace_syscalls = true;
  // Neither target has code to run, so the native call answers thread id 1 and is traced as usual.
  // The capture starts after SetSyscall to keep that call's own trace out.
  for (u32 target : {k1unit::kNoCode, 0x00700000u}) {
    sys(sc::kSetSyscall, sc::kGetThreadId, target);
    testsupport::StderrCapture cap;
    EXPECT_EQ(sys(sc::kGetThreadId, 1, 2, 3, 4), 1);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{
                               "[sys] GetThreadId(0x2F) 00000001 00000002 00000003 00000004 from 0x00290100 thread 1"});
  }
  EXPECT_TRUE(k1unit::log.empty());
}

TEST_F(Syscall, TraceNamesAndQuestionMarks) {
  ps2::options.trace_syscalls = true;
  struct Case {
    i32 n;
    const char* first;
  };
  const Case cases[] = {
      {sc::kGetMemorySize, "[sys] GetMemorySize(0x7F) 00000000 00000000 00000000 00000000 from 0x00290100 thread 1"},
      {91, "[sys] GetEntryAddress(0x5B) 00000000 00000000 00000000 00000000 from 0x00290100 thread 1"},
      {126, "[sys] MachineType(0x7E) 00000000 00000000 00000000 00000000 from 0x00290100 thread 1"},
      {3, "[sys] ?(0x03) 00000000 00000000 00000000 00000000 from 0x00290100 thread 1"},
      {253, "[sys] ?(0xFD) 00000000 00000000 00000000 00000000 from 0x00290100 thread 1"},
      {300, "[sys] ?(0x12C) 00000000 00000000 00000000 00000000 from 0x00290100 thread 1"},
  };
  for (const Case& c : cases) {
    testsupport::StderrCapture cap;
    sys(c.n);
    const auto lines = cap.lines();
    ASSERT_FALSE(lines.empty()) << c.n;
    // Only the first line is compared, because an unserved number prints its unhandled line as
    // well.
    EXPECT_EQ(lines[0], c.first);
  }
}

TEST_F(Syscall, SetSyscallAbove255IsRefused) {
  testsupport::StderrCapture cap;
  ctx().gpr[2].lo = 7;
  EXPECT_EQ(sys(sc::kSetSyscall, 256, k1unit::kVector), 0);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[sys] SetSyscall(0x100) not supported"});
  // The table for 0 to 255 ends at 0x1C00, where an entry for 256 would land. The scan runs two
  // words past the end to show that nothing was written there.
  for (u32 a = 0x1800; a < 0x1C08; a += 4) ASSERT_EQ(r32(a), 0u) << a;
}

TEST_F(Syscall, InterruptMaskCallsAnswerWhetherTheBitChanged) {
  struct Case {
    i32 n;
    u32 a0;
    i64 v0;
  };
  // The order matters, as each case starts from the mask left by the one before. 26 and 28 meet a
  // bit that is already set, 27 and 29 one that is already clear, so all four answer 0.
  const Case cases[] = {
      {sc::kEnableIntc, 2, 1}, {sc::kEnableIntc, 2, 0}, {26, 2, 0},  {sc::kDisableIntc, 2, 1},
      {27, 2, 0},              {sc::kEnableDmac, 5, 1}, {28, 5, 0},  {sc::kDisableDmac, 5, 1},
      {sc::kDisableDmac, 5, 0}, {29, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sys(c.n, c.a0), c.v0) << c.n;
  EXPECT_EQ(sys(sc::kEnableIntc, 3), 1);
  // Equality with a single bit also shows that bit 2 was left clear by the cases above.
  EXPECT_EQ(ps2::hw::state.intc_mask, 1u << 3);
}

TEST_F(Syscall, Deci2Call) {
  // The values sit at the edges of the range that answers -1, which holds 1 and 6 but not 0 or 7.
  const std::pair<u32, i64> cases[] = {{0, 0}, {1, -1}, {6, -1}, {7, 0}, {0xFFFFFFFFu, 0}};
  for (auto [a0, v0] : cases) EXPECT_EQ(sys(sc::kDeci2Call, a0), v0) << a0;
}

TEST_F(Syscall, ResultExtension) {
  // Zero-extended results.
  EXPECT_EQ(sysu(sc::kSetupThread, 0, 0x7FFFF000, 0x10000000, 0), 0x8FFFF000ull - 672);
  EXPECT_EQ(sysu(sc::kSetupHeap, 0x80000000u, 0x10), 0x80000010ull);
  EXPECT_EQ(sysu(sc::kEndOfHeap), 0x80000010ull);
  // The 64-bit IMR.
  const u64 imr = ps2::hw::gs_imr();
  EXPECT_EQ(sysu(sc::kGsPutIMR, 0x80000000u), imr);
  EXPECT_EQ(sysu(sc::kGsGetIMR), 0x80000000ull);
  // Everything else is sign-extended.
  EXPECT_EQ(sysu(sc::kSifGetReg, 0x80000002u), 1u);
  EXPECT_EQ(sysu(sc::kReferThreadStatus, 300, 0), ~0ull);
  EXPECT_EQ(sysu(sc::kGetMemorySize), 0x2000000ull);
}

TEST_F(Syscall, ExitAndExecHaltWithV0Unchanged) {
  struct Case {
    i32 n;
    const char* reason;
  };
  const Case cases[] = {{sc::kExit, "Exit"},
                        {sc::kLoadExecPS2, "program asked to run another executable"},
                        {sc::kExecPS2, "program asked to run another executable"}};
  for (const Case& c : cases) {
    // A halt lasts until it is cleared, so without this a later case would pass on the halt of an
    // earlier one.
    ps2::run_state.halted.store(false);
    ctx().gpr[2].lo = 0xABCD;
    testsupport::StderrCapture quiet;
    sys(c.n);
    EXPECT_TRUE(ps2::is_halted()) << c.n;
    EXPECT_EQ(ps2::halt_reason(), c.reason);
    EXPECT_EQ(ctx().gpr[2].lo, 0xABCDu);
    EXPECT_EQ(ctx().pc, kSyscallPc + 4);
  }
}

TEST_F(Syscall, OsdConfigWord) {
  w32(kRecord, 0xFFFF);
  EXPECT_EQ(sys(sc::kGetOsdConfigParam, kRecord), 0);
  EXPECT_EQ(r32(kRecord), 0u);
  // The word is set from one address and read back at another, so the value must have been kept by
  // the kernel in between.
  w32(kRecord + 8, 0x1234);
  EXPECT_EQ(sys(sc::kSetOsdConfigParam, kRecord + 8), 0);
  EXPECT_EQ(sys(sc::kGetOsdConfigParam, kRecord), 0);
  EXPECT_EQ(r32(kRecord), 0x1234u);

  ps2::options.widescreen = true;
  // The reset drops the stored 0x1234, and with widescreen on the word reads 4 instead.
  ps2::kernel::reset();
  sys(sc::kGetOsdConfigParam, kRecord);
  EXPECT_EQ(r32(kRecord), 4u);
}

TEST_F(Syscall, GsSetCrtAndTheQuietCalls) {
  {
    testsupport::StderrCapture quiet;
    ctx().gpr[2].lo = 9;
    EXPECT_EQ(sys(sc::kGsSetCrt, 1, 2, 1), 0);
  }
  EXPECT_EQ(ps2::hw::state.crt_interlace, 1u);
  EXPECT_EQ(ps2::hw::state.crt_mode, 2u);
  EXPECT_EQ(ps2::hw::state.crt_field, 1u);
  for (i32 n : {91, 100, 104, 107, 126}) {
    ctx().gpr[2].lo = 9;
    EXPECT_EQ(sys(n), 0) << n;
  }
  for (i32 n : {sc::kSifSetDChain, -sc::kSifSetDChain}) {
    ctx().gpr[2].lo = 9;
    EXPECT_EQ(sys(n), 0) << n;
  }
}

TEST_F(Syscall, SifSetDmaTracesCountsAndShortensTheSlice) {
  ps2::options.trace_io = true;
  for (u32 i = 0; i < 5; ++i) {
    w32(kRecord + 16 * i, 0x100000 + i);
    w32(kRecord + 16 * i + 4, 0x1E000 + i);
    // The size word has its top bit set, and the trace prints it whole as unsigned: 0x80000010
    // becomes 2147483664. The busy time leaves that bit out and uses 16 + 32 + 48 + 64 + 80 = 240
    // bytes.
    w32(kRecord + 16 * i + 8, 0x80000000u | (16 * (i + 1)));
    w32(kRecord + 16 * i + 12, 0);
  }
  // A large budget makes the cut to 64 cycles visible after the call.
  ps2::rebase_clock(ctx(), 20000);
  testsupport::StderrCapture cap;
  const u64 id = sysu(sc::kSifSetDma, kRecord, 5);
  // Five transfers are counted but only the first four are listed.
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                             "[sys] SifSetDma from pc 0x00290100: 5 transfers",
                             "[sys]   00100000 -> 0001E000 size 2147483664",
                             "[sys]   00100001 -> 0001E001 size 2147483680",
                             "[sys]   00100002 -> 0001E002 size 2147483696",
                             "[sys]   00100003 -> 0001E003 size 2147483712",
                             // The zeroed packet reaches the SIF's command decoder.
                             "[sif] command 0x00000000 has no handler (from ee buffer 0x00100000)",
                         }));
  EXPECT_EQ(ctx().budget, 64);
  // Busy for 2 x 240 + 256 cycles from the call: the latest id reads 0 until then.
  EXPECT_EQ(ps2::sif::dma_stat(static_cast<i32>(id)), 0);
  EXPECT_EQ(ps2::sif::dma_stat(static_cast<i32>(id) + 1), -1);
  // Lowering the budget moves the clock forward. This stops at cycle 735 of 736, and the single
  // cycle taken next ends the transfer.
  ctx().budget -= 2 * 240 + 256 - 1;
  EXPECT_EQ(ps2::sif::dma_stat(static_cast<i32>(id)), 0);
  ctx().budget -= 1;
  EXPECT_EQ(ps2::sif::dma_stat(static_cast<i32>(id)), -1);
  EXPECT_EQ(sysu(sc::kSifDmaStat, static_cast<u32>(id)), ~0ull);
  ps2::options.trace_io = false;
  // A set with no transfers still takes an id and reads as busy right after the call.
  const u64 next = sysu(sc::kSifSetDma, kRecord, 0);
  EXPECT_EQ(next, id + 1);
  EXPECT_EQ(ps2::sif::dma_stat(static_cast<i32>(id)), -1);
  EXPECT_EQ(ps2::sif::dma_stat(static_cast<i32>(next)), 0);
}

TEST_F(Syscall, SifDmaBusyTimeQueuesBehindThePreviousSet) {
  w32(kRecord + 8, 100);
  const u64 t0 = ps2::cycle_now();
  const u32 first = ps2::sif::set_dma(kRecord, 1);
  const u32 second = ps2::sif::set_dma(kRecord, 1);
  EXPECT_EQ(second, first + 1);
  // Two sets of 100 bytes: 2 x (200 + 256) cycles after t0.
  ctx().budget -= static_cast<i32>(2 * (200 + 256) - 1 - (ps2::cycle_now() - t0));
  EXPECT_EQ(ps2::sif::dma_stat(static_cast<i32>(second)), 0);
  ctx().budget -= 1;
  EXPECT_EQ(ps2::sif::dma_stat(static_cast<i32>(second)), -1);
}

TEST_F(Syscall, SetVSyncFlagAnswersZero) {
  ctx().gpr[2].lo = 5;
  EXPECT_EQ(sys(sc::kSetVSyncFlag, 0x2000, 0x2008), 0);
  // Both guest addresses are kept in the kernel state, in argument order.
  EXPECT_EQ(k().vsync_flag_addr, 0x2000u);
  EXPECT_EQ(k().vsync_csr_addr, 0x2008u);
}

}  // namespace
