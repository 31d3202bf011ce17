// The console of unit 0x400000 through the real chain: the debug-channel
// wrappers of unit 0x404000, the system-call stubs and the runtime's EE
// kernel, whose Deci2Call refuses functions 1 to 6 and moves no data. The
// channel never opens: writes and reads fail with -1 and try again each
// time, and the line-buffered output hands its lines to a call that does
// nothing. Every other unit is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/memory.h"
#include "tests/generated/common/fresh_machine.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x400000>;
using U404 = kit::UnitInfo<0x404000>;

constexpr u32 kSp = 0x1F0000, kBuf = 0x100000;
constexpr u32 kWriteFd = 0x4006E0, kReadFd = 0x400760, kInit = 0x401158, kPutcBuffered = 0x401250,
              kTtyPrintf = 0x401BD0;
constexpr u32 kRecord = 0x1FC8650, kRing = 0x1FC8540, kLine = 0x1FC8900;
constexpr u32 kOpenFlag = 0x4F5660, kLineIndex = 0x4F5668, kHookWord = 0x4F566C, kConvTable = 0x5F3E50;
constexpr u32 kDeci2Stub = 0x400610, kFlushCacheStub = 0x400460;

u64 sx(i64 v) { return static_cast<u64>(v); }  // a 64-bit value as the register holds it
void put(u32 a, const std::string& s) {
  std::memcpy(ram(a), s.data(), s.size());
  *ram(a + static_cast<u32>(s.size())) = 0;
}

// Function numbers handed to the Deci2Call stub, as its probe saw a0.
std::vector<u64> g_deci2;
std::size_t g_flushes = 0;
void (*g_prev_probe)(EeContext&, u32) = nullptr;
void chain_probe(EeContext& c, u32 addr) {
  if (addr == kDeci2Stub) g_deci2.push_back(c.gpr[a0].lo);
  if (addr == kFlushCacheStub) ++g_flushes;
  g_prev_probe(c, addr);
}

void fresh_machine(EeContext& c) {
  u11_machine::fresh_machine(c, {.sp = kSp});
  std::memset(ram(kSp - 0x1000), 0, 0x1000);
  std::memset(ram(kBuf), 0, 0x1000);
  std::memset(ram(0x1FC8500), 0, 0x500);
  std::memset(ram(0x4F5600), 0, 0x100);
  std::memset(ram(0x5F3E00), 0, 0x200);
  for (u32 i = 0; i < 73; ++i) wr32(kConvTable + 4 * i, 0x401B58);
  wr32(kConvTable + 4 * ('s' - '0'), 0x401A90);
  g_deci2.clear();
  g_flushes = 0;
}

// What the console may write: the set-up the entry points try (open flag,
// record, packet header through its uncached alias, ring), and the line
// buffer, its index and the hook word of the printing paths. The channel's
// wrappers write only their parameter blocks on the stack.
const Spans kOpenWrites = {{kOpenFlag, 4}, {kRecord, 0x1C}, {0x21FC8680, 12 + 256}, {kRing, 0x10}};
const Spans kLineWrites = {{kLine, 0x80}, {kLineIndex, 4}};
const Spans kPrintWrites = {{kLine, 0x80}, {kLineIndex, 4}, {kHookWord, 4}};

// Charges from the placed layout of the units as written (guest instructions
// of each block up to its branch and delay slot) and the kernel's cost of a
// system call: FlushCache and Deci2Call through their four-word stubs, the
// channel's open through its wrapper (14 to the call, 3 after it), puts
// through its own (6 and 3).
constexpr u64 kSyscallCost = 300;  // PS2_SYSCALL_CYCLES unset
constexpr u64 kStub = 4 + kSyscallCost;
constexpr u64 kOpenCall = 14 + kStub + 3, kPutsCall = 6 + kStub + 3;
// guest_tty_init with the open refused: 7 to FlushCache, 6 to the open, 2 + 2 + 5.
constexpr u64 kInitFails = 7 + kStub + 6 + kOpenCall + 2 + 2 + 5;

harness::Setup fresh(const Spans& writes, std::function<void(EeContext&)> more = nullptr) {
  harness::Setup s = harness::chained(fresh_machine, std::move(more),
                                      {{ram(kSp - 0x1000), 0x1000}, {ram(0x1FC8500), 0x500}, {ram(0x4F5600), 0x100}});
  s.writes = writes;
  return s;
}

class U11ConsoleChain : public UnitTest<0x400000, 0x404000, 0x40C000, 0x408000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    g_prev_probe = kit::probe_hook;
    kit::probe_hook = &chain_probe;
  }
  void TearDown() override {
    kit::probe_hook = g_prev_probe;
    harness::reset_run();
  }
};

TEST_F(U11ConsoleChain, TheSetUpFailsAndWritesAndReadsReturnMinusOneEachTime) {
  struct Case {
    u32 routine, fd;
  };
  // The entry points: 10 (8) and 4 to the set-up's call, 2 + 2 and 5 back.
  constexpr u64 kWriteFails = 10 + 4 + 2 + kInitFails + 2 + 2 + 5, kReadFails = 8 + 4 + 2 + kInitFails + 2 + 2 + 5;
  for (const Case& k : {Case{kWriteFd, 1}, Case{kWriteFd, 2}, Case{kReadFd, 0}}) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " fd " << k.fd);
    const auto o = harness::checked_run(k.routine, fresh(kOpenWrites, [k](EeContext& c) {
      put(kBuf, "text\n");
      c.gpr[a0].lo = k.fd;
      c.gpr[a1].lo = kBuf;
      c.gpr[a2].lo = 5;
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(-1));
    EXPECT_EQ(o.cycles, k.routine == kWriteFd ? kWriteFails : kReadFails);
    EXPECT_EQ(rd32(kOpenFlag), 0u);
    EXPECT_EQ(rd32(kRecord), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kRing), 0u);
    EXPECT_EQ(g_flushes, 1u);
    EXPECT_EQ(g_deci2, std::vector<u64>{1});  // only the open
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(o.calls.empty());
  }
  const auto init = harness::checked_run(kInit, fresh(kOpenWrites));
  EXPECT_EQ(init.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(init.cycles, kInitFails);
}

TEST_F(U11ConsoleChain, TheLineBufferHandsItsLinesToACallThatDoesNothing) {
  const auto o = harness::checked_run(kPutcBuffered, fresh(kLineWrites, [](EeContext& c) {
    put(kLine, "ab");
    wr32(kLineIndex, 2);
    c.gpr[a0].lo = 0x0A;
  }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  // 11 + 6 + 8 to the jump to puts.
  constexpr u64 kLineFeed = 25 + kPutsCall;
  EXPECT_EQ(o.cycles, kLineFeed);
  EXPECT_EQ(g_deci2, std::vector<u64>{0x10});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(kLine))), "ab\n");
  EXPECT_EQ(rd32(kLineIndex), 0u);

  // A print through the console ends the same way.
  const auto p = harness::checked_run(kTtyPrintf, fresh(kPrintWrites, [](EeContext& c) {
    wr32(kHookWord, 0x401300);
    put(kBuf, "<%s>\n");
    put(kBuf + 0x100, "x");
    c.gpr[a0].lo = kBuf;
    c.gpr[a1].lo = kBuf + 0x100;
  }));
  EXPECT_EQ(p.ctx.gpr[v0].lo, 0u);
  // 22 and 6 around the format: 10 to start, 12 for each plain character and
  // 32 for %s of one character (each with the hook: 25 stored, the line feed
  // as above), 3 + 9 at its end.
  EXPECT_EQ(p.cycles, 22 + 10 + (12 + 25) + (32 + 25) + (12 + 25) + (12 + kLineFeed) + 3 + 9 + 6);
  EXPECT_EQ(g_deci2, std::vector<u64>{0x10});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(kLine))), "<x>\n");
  EXPECT_EQ(rd32(kHookWord), 0x401300u);
}

}  // namespace
