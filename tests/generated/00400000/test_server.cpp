// The EE side of RPC servers in unit 0x400000 over the real kernel, SIF and
// IOP side: queues and servers, the bind, call and data-request handlers as
// the channel-5 handler calls them, and the serving thread. Server functions
// are entries of a probe unit at 0x3F0000; guest_iwakeup_thread (unit
// 0x404000) records its calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "iop/cpu.h"
#include "iop/loader.h"
#include "sif/sif.h"
#include "tests/iop/irx_build.h"
#include "tests/generated/common/file_client_machine.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace fio_machine;
using L = kit::UnitInfo<0x3FC000>;
using U = kit::UnitInfo<0x400000>;
using P = kit::UnitInfo<0x3F0000>;
using W = kit::UnitInfo<0x404000>;

constexpr u32 kBlock = 0x1FCA400, kRoundRobin = 0x1FC9400, kIndexed = 0x1FC9C00;
constexpr u32 kRoundRobinUncached = 0x20000000 | kRoundRobin;  // as the pool hands its packets out
constexpr u32 kGetData = 0x402710, kFind = 0x4028A8, kBindH = 0x4028F8, kCallH = 0x402AC8, kAddQueue = 0x402D50,
              kRegister = 0x402DC8, kNext = 0x402F60, kServe = 0x402FB0, kLoop = 0x403190;
constexpr u32 kIsend = 0x402160, kSend = 0x402120, kSetDma = 0x4005A0, kSleep = 0x400100, kDcache = 0x4022C0,
              kWake = 0x404288;
constexpr u32 kRpcInit = 0x402370;

// Guest records of the tests.
constexpr u32 kQ1 = 0x1E0000, kQ2 = 0x1E0040, kSrv = 0x1E0100;  // servers 0x44 bytes apart
constexpr u32 kPacket = 0x1E1000, kAnswerBlock = 0x1E2000, kRecvBuf = 0x1E3000;
constexpr u32 kIopClient = 0x40000, kIopPacket = 0x41000, kIopRecv = 0x42000;

u32 server_at(u32 i) { return kSrv + 0x44 * i; }

// What the routines may store: the queue and server records the tests
// name (five servers), the SifRpcBlock's round-robin index, and the reply
// packets of both pools (through their uncached view) with their headers.
const std::vector<harness::Span> kRecordWrites = {{kQ1, 0x18}, {kQ2, 0x18}, {kSrv, 5 * 0x44}};
const std::vector<harness::Span> kRegisterWrites = kRecordWrites;
const std::vector<harness::Span> kReplyWrites = {{kBlock + 0x24, 4}, {kRoundRobinUncached, 0x1000}};
// The charges asserted through `charged` come from the placed layout of the
// unit as written (the description states none), with 300 for each system call.

// What the probe unit and the wake-up routine saw.
struct Seen {
  u32 target, a0, a1, a2;
  std::vector<u8> received;  // a server function's first 16 bytes at a1
};
std::vector<Seen> g_seen;
u32 g_answer = 0;     // what a server function returns
bool g_echo = false;  // the server function answers its 16 bytes + 0x100 per word

u32 server_fn() { return P::addr[1]; }

// SifSetDma as the kernel runs it through a vector set with SetSyscall (its
// own service never answers 0): the first g_refusals calls answer 0 and move
// nothing, then the transfers go out for real. Each call keeps its transfer records and whether the IOP
// side was still untouched then.
struct DmaCall {
  u32 count;
  std::vector<u32> records;  // up to two 16-byte records, as words
  std::vector<u32> packet;   // the 64-byte packet of the last record
  bool iop_untouched;
};
std::vector<DmaCall> g_dma;
u32 g_refusals = 0;
bool g_forced = false;  // the run forces every budget check to leave
constexpr u32 kClientMark = 0x11111111;  // the IOP client's word 0 until its RPC end clears it

u32 set_dma_fn() { return P::addr[2]; }

u32 iop_word(u32 a) {
  u32 w;
  std::memcpy(&w, ::iop_ram + a, 4);
  return w;
}

bool iop_untouched() {
  return iop_word(kIopClient) == kClientMark && ::iop_ram[kIopRecv] == 0xCC && ::iop_ram[kIopPacket] == 0xCC;
}

void set_dma_replacement(EeContext& c) {
  const u32 list = r32(c, a0) & 0x1FFFFFF, count = r32(c, a1);
  DmaCall call{count, {}, {}, iop_untouched()};
  for (u32 i = 0; i < 4 * count && i < 8; ++i) call.records.push_back(rd32(list + 4 * i));
  if (count >= 1 && count <= 2) {
    const u32 packet = rd32(list + 16 * (count - 1)) & 0x1FFFFFF;
    for (u32 i = 0; i < 16; ++i) call.packet.push_back(rd32(packet + 4 * i));
  }
  g_dma.push_back(call);
  c.gpr[v0].lo = g_dma.size() > g_refusals ? ps2::sif::set_dma(list, count) : 0;
  // The kernel's own SifSetDma leaves an overdrawn budget as it was; this
  // nested call got a fresh slice, so give a forced run its next leave back.
  if (g_forced) harness::set_budget(c, -1);
}

}  // namespace

void unit_003f0000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= P::count ? P::addr[e] : 0;
  if (target == set_dma_fn()) {
    harness::stub_enter(c, target, d);
    set_dma_replacement(c);
    return;
  }
  const u32 buf = r32(c, a1) & 0x1FFFFFF;
  g_seen.push_back({target, r32(c, a0), r32(c, a1), r32(c, a2), std::vector<u8>(ram(buf), ram(buf) + 16)});
  harness::stub_enter(c, target, d);
  c.gpr[v0].lo = g_answer;
  if (g_echo)
    for (u32 i = 0; i < 4; ++i) wr32(kAnswerBlock + 4 * i, rd32(buf + 4 * i) + 0x100);
}
HARNESS_UNIT_STEP(003f0000)
// guest_iwakeup_thread wakes the thread through iWakeupThread; the other
// entries only record.
void unit_00404000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= W::count ? W::addr[e] : 0;
  g_seen.push_back({target, r32(c, a0), r32(c, a1), r32(c, a2), {}});
  if (target == kWake && g_echo) {
    const EeContext keep = c;
    c.gpr[v1].lo = sx(static_cast<u32>(-52));
    c.pc = 4;
    ee_syscall(c, 0);
    c = keep;
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00404000)

namespace {

// The RPC layer set up, the IOP side's client record quiet.
void layer(EeContext&) {
  EXPECT_EQ(guest(kRpcInit), 1);
  std::memset(ram(0x1E0000), 0, 0x4000);
  std::memset(::iop_ram + kIopClient, 0, 0x100);
  std::memset(::iop_ram + kIopRecv, 0xCC, 0x100);
  std::memset(::iop_ram + kIopPacket, 0xCC, 0x100);
  g_seen.clear();
}

// Two queues with two servers each: ids 10, 11 in the first, 20, 21 in the
// second; server i's buffers are 0x1E8000 + 0x100 i and 0x1EC000 + 0x100 i.
void two_queues(EeContext& c) {
  layer(c);
  wr32(kBlock + 0x28, 0);
  guest(kAddQueue, {kQ1, 1});
  guest(kAddQueue, {kQ2, 0xFFFFFFFF});
  const u32 ids[4] = {10, 11, 20, 21};
  for (u32 i = 0; i < 4; ++i)
    guest(kRegister, {server_at(i), ids[i], server_fn(), 0x1E8000 + 0x100 * i, 0xABC0 + i, 0x1EC000 + 0x100 * i,
                      i < 2 ? kQ1 : kQ2});
}

class U11Server : public UnitTest<0x3FC000, 0x400000, 0x3F0000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    g_seen.clear();
    g_answer = 0;
    g_echo = false;
    g_dma.clear();
    g_refusals = 0;
    g_forced = false;
  }
  void TearDown() override { harness::reset_run(); }
};

// ---- queues and servers -----------------------------------------------------------------

TEST_F(U11Server, QueuesAndServersAreLinkedInRegistrationOrderUnderDi) {
  const MachineRun o = checked_machine(kRegister, charged(kRegister, Machine{[](EeContext& c) {
    two_queues(c);
    args(c, {server_at(4), 22, 0x1234, 0x5678, 0x9ABC, 0xDEF0});
    c.gpr[t2].lo = kQ2;
    std::memset(ram(server_at(4)), 0x77, 0x44);
  }, {{ram(0x1E0000), 0x400}}}, kRegisterWrites, 38));
  EXPECT_EQ(rd32(kBlock + 0x28), kQ1);
  EXPECT_EQ(rd32(kQ1 + 0x14), kQ2);
  EXPECT_EQ(rd32(kQ2 + 0x14), 0u);
  EXPECT_EQ(rd32(kQ1), 1u);
  EXPECT_EQ(rd32(kQ2), 0xFFFFFFFFu);
  for (u32 q : {kQ1, kQ2})
    for (u32 off : {4u, 0xCu, 0x10u}) EXPECT_EQ(rd32(q + off), 0u) << std::hex << q << "+" << off;
  EXPECT_EQ(rd32(kQ1 + 8), server_at(0));
  EXPECT_EQ(rd32(server_at(0) + 0x38), server_at(1));
  EXPECT_EQ(rd32(server_at(1) + 0x38), 0u);
  EXPECT_EQ(rd32(kQ2 + 8), server_at(2));
  EXPECT_EQ(rd32(server_at(2) + 0x38), server_at(3));
  EXPECT_EQ(rd32(server_at(3) + 0x38), server_at(4)) << "appended at the end";
  const u32 s = server_at(4);
  const u32 want[][2] = {{0, 22}, {4, 0x1234}, {8, 0x5678}, {0x10, 0x9ABC}, {0x14, 0xDEF0}, {0x38, 0},
                         {0x3C, 0}, {0x40, kQ2}};
  for (const auto& [off, v] : want) EXPECT_EQ(rd32(s + off), v) << "+" << off;
  EXPECT_EQ(rd32(s + 0xC), 0x77777777u) << "the call handler's words are left alone";
  EXPECT_EQ(o.ctx.cop0[kCop0Status] & kStatusEie, kStatusEie) << "EI at the end";
}

TEST_F(U11Server, AddQueueAppendsAnEmptyQueueInEveryMode) {
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "the first queue" : "after two");
    const MachineRun o = checked_machine(kAddQueue, charged(kAddQueue, Machine{[first](EeContext& c) {
      if (first) {
        layer(c);
        wr32(kBlock + 0x28, 0);
      } else {
        two_queues(c);
      }
      std::memset(ram(0x1E0080), 0x66, 0x18);
      args(c, {0x1E0080, 9});
    }, {{ram(0x1E0000), 0x400}, {ram(kBlock), 0x40}}},
        // The new queue, and the link to it: the block's first queue or the last queue's next.
        {{0x1E0080, 0x18}, {kBlock + 0x28, 4}, {kQ2 + 0x14, 4}}, first ? 22u : 30u));
    EXPECT_EQ(rd32(first ? kBlock + 0x28 : kQ2 + 0x14), 0x1E0080u);
    EXPECT_EQ(rd32(0x1E0080), 9u);
    for (u32 off = 4; off < 0x18; off += 4) EXPECT_EQ(rd32(0x1E0080 + off), 0u) << "+" << off;
    EXPECT_EQ(o.ctx.cop0[kCop0Status] & kStatusEie, kStatusEie);
  }
}

TEST_F(U11Server, FindServerWalksEveryQueue) {
  struct Case {
    u32 id, want;
    u64 cycles;
  };
  for (const Case k : {Case{10, server_at(0), 13}, Case{11, server_at(1), 19}, Case{20, server_at(2), 32},
                       Case{21, server_at(3), 38}, Case{99, 0, 45}}) {
    SCOPED_TRACE(k.id);
    const MachineRun o = checked_machine(kFind, charged(kFind, Machine{[&k](EeContext& c) {
      two_queues(c);
      args(c, {k.id, kBlock});
    }, {}}, {}, k.cycles));
    EXPECT_EQ(r32(o.ctx, v0), k.want);
  }
  // No queue at all.
  const MachineRun o = run_machine(kFind, {[](EeContext& c) {
    layer(c);
    wr32(kBlock + 0x28, 0);
    args(c, {10, kBlock});
  }, {}});
  EXPECT_EQ(r32(o.ctx, v0), 0u);
}

// ---- the handlers -------------------------------------------------------------------------

TEST_F(U11Server, BindAnswersWithTheServersWordsOrZeros) {
  struct Case {
    u32 id, server, buffer, second;
    u64 cycles;  // with the interrupt form of SifSetDma (300)
  };
  for (const Case k : {Case{21, server_at(3), 0x1E8300, 0x1EC300, 487}, Case{99, 0, 0, 0, 491}}) {
    SCOPED_TRACE(k.id);
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(kBindH, charged(kBindH, Machine{[&k](EeContext& c) {
      two_queues(c);
      wr32(kPacket + 0x14, kIopPacket);
      wr32(kPacket + 0x1C, kIopClient);
      wr32(kPacket + 0x20, k.id);
      std::memset(ram(kRoundRobin), 0x5A, 64);
      args(c, {kPacket, kBlock});
    }, {layer_memory()}}, kReplyWrites, k.cycles));
    const u32 r = kRoundRobin;  // the first round-robin packet
    EXPECT_EQ(rd32(r + 0x14), kIopPacket);
    EXPECT_EQ(rd32(r + 0x1C), kIopClient);
    EXPECT_EQ(rd32(r + 0x20), 0x80000009u);
    EXPECT_EQ(rd32(r + 0x24), k.server);
    EXPECT_EQ(rd32(r + 0x28), k.buffer);
    EXPECT_EQ(rd32(r + 0x2C), k.second);
    EXPECT_EQ(rd32(r + 8), 0x80000008u) << "sent as an RPC end";
    EXPECT_EQ(rd32(r) & 0xFF, 64u);
    EXPECT_EQ(rd32(kBlock + 0x24), 1u) << "the round-robin index moved on";
    EXPECT_EQ(times(o.probes, kIsend), 1u) << "the interrupt form of the send";
    EXPECT_EQ(times(o.probes, kSend), 0u);
    EXPECT_EQ(::iop_ram[kIopClient], 0u) << "the IOP side took the answer";
    for (u32 reg : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[reg].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(U11Server, DataRequestsSendTheBlockAsExtraDataOfTheAnswer) {
  for (u32 size : {0u, 16u, 96u}) {  // the SIF moves whole quadwords
    SCOPED_TRACE(size);
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(kGetData, charged(kGetData, Machine{[size](EeContext& c) {
      layer(c);
      for (u32 i = 0; i < 128; ++i) *ram(kAnswerBlock + i) = static_cast<u8>(i + 1);
      wr32(kPacket + 0x14, kIopPacket);
      wr32(kPacket + 0x1C, kIopClient);
      wr32(kPacket + 0x20, kAnswerBlock);
      wr32(kPacket + 0x24, kIopRecv);
      wr32(kPacket + 0x28, size);
      args(c, {kPacket, kBlock});
    }, {layer_memory()}}, kReplyWrites, size == 0 ? 433u : 444u));
    const u32 r = kRoundRobin;
    EXPECT_EQ(rd32(r + 0x14), kIopPacket);
    EXPECT_EQ(rd32(r + 0x1C), kIopClient);
    EXPECT_EQ(rd32(r + 0x20), 0x8000000Cu);
    EXPECT_EQ(rd32(r + 8), 0x80000008u);
    for (u32 i = 0; i < 128; ++i)
      ASSERT_EQ(::iop_ram[kIopRecv + i], i < size ? i + 1 : 0xCC) << "IOP byte " << i;
    EXPECT_EQ(times(o.probes, kIsend), 1u);
  }
}

struct CallCase {
  const char* what;
  u32 thread;  // queue +0
  u32 busy;    // queue +4
  bool pending_before;
  bool wakes;
};

TEST_F(U11Server, CallsJoinThePendingListAndWakeAnIdleThread) {
  const CallCase cases[] = {
      {"idle thread, empty list", 7, 0, false, true},
      {"busy thread", 7, 1, false, false},
      {"no thread", 0xFFFFFFFF, 0, false, false},
      {"a call already pending", 7, 0, true, true},
  };
  for (const CallCase& k : cases) {
    SCOPED_TRACE(k.what);
    const MachineRun o = checked_machine(kCallH, charged(kCallH, Machine{[&k](EeContext& c) {
      two_queues(c);
      wr32(kQ1, k.thread);
      wr32(kQ1 + 4, k.busy);
      if (k.pending_before) {
        wr32(kQ1 + 0xC, server_at(0));
        wr32(kQ1 + 0x10, server_at(0));
      }
      wr32(server_at(1) + 0x3C, 0x3C3C3C3C);
      const u32 p[14] = {0, 0, 0x8000000A, 0, 0x50005, kIopPacket, 9, kIopClient, 3, 48, kIopRecv, 32, 1,
                         server_at(1)};
      std::memcpy(ram(kPacket), p, sizeof p);
      g_seen.clear();
      args(c, {kPacket, kBlock});
    }, {{ram(0x1E0000), 0x400}}}, kRecordWrites, k.thread == 0xFFFFFFFF ? 29u : 32u));
    const u32 s = server_at(1);
    EXPECT_EQ(rd32(kQ1 + 0xC), k.pending_before ? server_at(0) : s);
    EXPECT_EQ(rd32(kQ1 + 0x10), s);
    if (k.pending_before) {
      EXPECT_EQ(rd32(server_at(0) + 0x3C), s);
    }
    EXPECT_EQ(rd32(s + 0x3C), 0x3C3C3C3Cu) << "the new last server's link is left as it was";
    const u32 want[][2] = {{0x20, kIopPacket}, {0x1C, kIopClient}, {0x24, 3}, {0xC, 48}, {0x28, kIopRecv},
                           {0x2C, 32}, {0x30, 1}, {0x34, 0x50005}};
    for (const auto& [off, v] : want) EXPECT_EQ(rd32(s + off), v) << "+" << off;
    const bool woke = !g_seen.empty() && g_seen.back().target == kWake;
    EXPECT_EQ(woke, k.wakes);
    if (woke) {
      EXPECT_EQ(g_seen.back().a0, 7u);
    }
    EXPECT_EQ(times(o.probes, kIsend) + times(o.probes, kSend), 0u) << "nothing sent";
  }
}

TEST_F(U11Server, NextRequestTakesThePendingServersInOrder) {
  const MachineRun o = checked_machine(kNext, charged(kNext, Machine{[](EeContext& c) {
    two_queues(c);
    wr32(kQ1 + 0xC, server_at(1));
    wr32(kQ1 + 0x10, server_at(0));
    wr32(server_at(1) + 0x3C, server_at(0));
    wr32(server_at(0) + 0x3C, 0);
    EXPECT_EQ(guest(kNext, {kQ1}), static_cast<i64>(server_at(1)));
    EXPECT_EQ(rd32(kQ1 + 4), 1u);
    EXPECT_EQ(guest(kNext, {kQ1}), static_cast<i64>(server_at(0)));
    EXPECT_EQ(rd32(kQ1 + 4), 1u);
    args(c, {kQ1});
  }, {{ram(0x1E0000), 0x400}}}, kRecordWrites, 16));
  EXPECT_EQ(r32(o.ctx, v0), 0u);
  EXPECT_EQ(rd32(kQ1 + 4), 0u) << "busy cleared on an empty list";
  EXPECT_EQ(rd32(kQ1 + 0xC), 0u);
}

// ---- serving --------------------------------------------------------------------------------

// A pending call on server 1 (function 3, 48 bytes received).
void pending_call(EeContext& c, u32 flags, u32 must_answer, u32 answer, u32 recv_size) {
  two_queues(c);
  const u32 s = server_at(1);
  wr32(s + 0x24, 3);
  wr32(s + 0xC, 48);
  wr32(s + 0x1C, kIopClient);
  wr32(s + 0x20, kIopPacket);
  wr32(s + 0x28, kIopRecv);
  wr32(s + 0x2C, recv_size);
  wr32(s + 0x30, must_answer);
  wr32(s + 0x34, flags);
  for (u32 i = 0; i < 64; ++i) *ram(kAnswerBlock + i) = static_cast<u8>(0x40 + i);
  g_answer = answer;
  g_seen.clear();
  args(c, {s});
}

struct ServeCase {
  const char* what;
  u32 flags, must_answer, answer;
  u32 reply;       // the packet the answer goes out in
  u32 sent_bytes;  // answer bytes that reach the caller's receive buffer
  u64 cycles;      // with SifSetDma (300); the server function charges nothing
};

TEST_F(U11Server, ServingCallsTheFunctionAndAnswersInThePacketTheFlagsChoose) {
  const ServeCase cases[] = {
      {"round robin, RPC end", 1, 1, kAnswerBlock, kRoundRobin, 32, 534},
      {"indexed packet 3, RPC end", (3u << 16) | 5, 1, kAnswerBlock, kIndexed + 3 * 64, 32, 538},
      {"no answer block", 1, 1, 0, kRoundRobin, 0, 499},
      {"straight into the caller's packet", 1, 0, kAnswerBlock, kRoundRobin, 32, 448},
      {"straight, indexed, no answer block", (3u << 16) | 5, 0, 0, kIndexed + 3 * 64, 0, 421},
  };
  for (const ServeCase& k : cases) {
    SCOPED_TRACE(k.what);
    testsupport::StderrCapture quiet;
    const MachineRun o = checked_machine(kServe, charged(kServe, Machine{[&k](EeContext& c) {
      pending_call(c, k.flags, k.must_answer, k.answer, 32);
    }, {layer_memory(), stack_memory()}}, kReplyWrites, k.cycles));
    // The function: (number, receive buffer, size received).
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].target, server_fn());
    EXPECT_EQ(g_seen[0].a0, 3u);
    EXPECT_EQ(g_seen[0].a1, 0x1E8100u);
    EXPECT_EQ(g_seen[0].a2, 48u);
    EXPECT_EQ(times(o.probes, kDcache), (k.answer ? 2u : 1u) + (k.must_answer ? 1u : 0u))
        << "the receive buffer, the answer block and the sender's packet";
    EXPECT_EQ(rd32(k.reply + 0x20), 0x8000000Au);
    EXPECT_EQ(rd32(k.reply + 0x1C), kIopClient);
    for (u32 i = 0; i < 64; ++i)
      ASSERT_EQ(::iop_ram[kIopRecv + i], i < k.sent_bytes ? 0x40 + i : 0xCC) << "IOP byte " << i;
    if (k.must_answer) {
      EXPECT_EQ(rd32(k.reply + 8), 0x80000008u);
      EXPECT_EQ(times(o.probes, kSend), 1u);
      EXPECT_EQ(times(o.probes, kSetDma), 1u) << "through the sender";
    } else {
      EXPECT_EQ(rd32(k.reply + 0x10), 0u);
      EXPECT_EQ(rd32(k.reply + 0x18), 0u);
      EXPECT_EQ(times(o.probes, kSend), 0u);
      EXPECT_EQ(times(o.probes, kSetDma), 1u);
      EXPECT_EQ(std::memcmp(::iop_ram + kIopPacket, ram(k.reply), 64), 0) << "the packet into the caller's";
    }
    for (u32 reg : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[reg].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- answers that SifSetDma refuses at first ---------------------------------------------

struct RefusedRun : MachineRun {
  std::vector<DmaCall> dma;
};

// The pending call of server 1 (round-robin reply) served with SifSetDma
// answering 0 for its first `refusals` calls.
RefusedRun serve_refused(harness::Mode mode, u32 must_answer, u32 answer, u32 refusals) {
  g_forced = mode == harness::Mode::forced_leave;
  RefusedRun out{run_machine(kServe, {[&](EeContext& c) {
    pending_call(c, 1, must_answer, answer, 32);
    const u32 mark = kClientMark;
    std::memcpy(::iop_ram + kIopClient, &mark, 4);
    EXPECT_EQ(u11_machine::syscall(116, {119, set_dma_fn()}), 0);  // SetSyscall
    g_dma.clear();
    g_refusals = refusals;
  }, {layer_memory(), stack_memory(), harness::Region{::iop_ram + kIopClient, 16},
      harness::Region{::iop_ram + kIopRecv, 64}, harness::Region{::iop_ram + kIopPacket, 64}}}, mode, 20000000),
                 g_dma};  // braced: taken after the run
  g_forced = false;
  return out;
}

// How often a run left translated code at `label`.
u64 times_left(const MachineRun& o, u32 label) {
  const auto it = o.left_at.find(label);
  return it == o.left_at.end() ? 0 : it->second;
}

constexpr harness::Mode kModes[] = {harness::Mode::plain, harness::Mode::depth192, harness::Mode::forced_leave};

// An answer by command: a refused send is repeated at once, the packet goes
// out once the SIF takes it, and the caller gets its RPC end and answer.
TEST_F(U11Server, ARefusedRpcEndIsSentAgainAtOnce) {
  for (u32 k : {1u, 3u}) {
    SCOPED_TRACE(testing::Message() << k << " refusals");
    testsupport::StderrCapture quiet;
    const RefusedRun ref = serve_refused(harness::Mode::plain, 1, kAnswerBlock, k);
    for (harness::Mode mode : kModes) {
      SCOPED_TRACE(harness::mode_name(mode));
      const RefusedRun o = mode == harness::Mode::plain ? ref : serve_refused(mode, 1, kAnswerBlock, k);
      ASSERT_TRUE(o.finished);
      EXPECT_TRUE(harness::same_context(ref.ctx, o.ctx));
      EXPECT_EQ(ref.memory, o.memory);
      EXPECT_EQ(times(o.probes, kSend), k + 1);
      EXPECT_EQ(times(o.probes, kSetDma), k + 1);
      EXPECT_EQ(times(o.probes, 0x403090), k + 1) << "the loop head, once per send";
      EXPECT_EQ(times(o.probes, 0x403128), 0u) << "no direct transfer";
      EXPECT_EQ(times(o.probes, 0x403148), 0u) << "no busy-wait between sends";
      if (mode == harness::Mode::forced_leave) {
        EXPECT_EQ(times_left(o, 0x403090), k) << "left at the loop head once per repeat";
      }
      ASSERT_EQ(o.dma.size(), k + 1);
      for (u32 i = 0; i <= k; ++i) {
        SCOPED_TRACE(testing::Message() << "SifSetDma call " << i);
        const DmaCall& d = o.dma[i];
        EXPECT_EQ(d.iop_untouched, true) << "nothing reached the IOP before";
        ASSERT_EQ(d.count, 2u) << "the answer block, then the packet";
        EXPECT_EQ(d.records[0], kAnswerBlock);
        EXPECT_EQ(d.records[1], kIopRecv);
        EXPECT_EQ(d.records[2], 32u);
        EXPECT_EQ(d.records[4], kRoundRobinUncached);
        EXPECT_EQ(d.records[6], 64u);
        ASSERT_EQ(d.packet.size(), 16u);
        EXPECT_EQ(d.packet[0], 64u | (32u << 8)) << "packet size and extra size";
        EXPECT_EQ(d.packet[1], kIopRecv);
        EXPECT_EQ(d.packet[2], 0x80000008u);
        EXPECT_EQ(d.packet[7], kIopClient);
        EXPECT_EQ(d.packet[8], 0x8000000Au);
      }
      EXPECT_EQ(iop_word(kIopClient), 0u) << "the IOP client got its RPC end";
      for (u32 i = 0; i < 64; ++i)
        ASSERT_EQ(::iop_ram[kIopRecv + i], i < 32 ? 0x40 + i : 0xCC) << "IOP byte " << i;
      for (u32 reg : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[reg].lo, 0u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    }
  }
}

struct DirectCase {
  const char* what;
  u32 answer;    // the server function's block, 0 for none
  u32 refusals;  // SifSetDma calls answered 0
};

// An answer straight into the caller's packet: after a refusal the routine
// counts 0x100000 steps down and calls SifSetDma again with the same records.
TEST_F(U11Server, ARefusedDirectAnswerWaitsAndTriesAgain) {
  const DirectCase cases[] = {
      {"answer block, one refusal", kAnswerBlock, 1},
      {"answer block, two refusals", kAnswerBlock, 2},
      {"no answer block, one refusal", 0, 1},
  };
  for (const DirectCase& k : cases) {
    SCOPED_TRACE(k.what);
    testsupport::StderrCapture quiet;
    const RefusedRun ref = serve_refused(harness::Mode::plain, 0, k.answer, k.refusals);
    for (harness::Mode mode : kModes) {
      SCOPED_TRACE(harness::mode_name(mode));
      const RefusedRun o = mode == harness::Mode::plain ? ref : serve_refused(mode, 0, k.answer, k.refusals);
      ASSERT_TRUE(o.finished);
      EXPECT_TRUE(harness::same_context(ref.ctx, o.ctx));
      EXPECT_EQ(ref.memory, o.memory);
      const u32 tries = k.refusals + 1;
      EXPECT_EQ(times(o.probes, kSend), 0u);
      EXPECT_EQ(times(o.probes, kSetDma), tries);
      EXPECT_EQ(times(o.probes, 0x403090), 0u);
      EXPECT_EQ(times(o.probes, 0x403128), tries) << "the call's loop head, once per try";
      EXPECT_EQ(times(o.probes, 0x403148), 0x100000u * k.refusals) << "0xFFFFF down to -1 per refusal";
      if (mode == harness::Mode::forced_leave) {
        EXPECT_EQ(times_left(o, 0x403128), k.refusals) << "left at the call's head once per repeat";
        EXPECT_EQ(times_left(o, 0x403148), 0xFFFFFu * k.refusals) << "left at the counter's head on every step back";
      }
      const u32 n = k.answer ? 2 : 1;
      ASSERT_EQ(o.dma.size(), tries);
      for (u32 i = 0; i < tries; ++i) {
        SCOPED_TRACE(testing::Message() << "SifSetDma call " << i);
        const DmaCall& d = o.dma[i];
        EXPECT_EQ(d.iop_untouched, true) << "nothing reached the IOP before";
        ASSERT_EQ(d.count, n);
        if (k.answer) {
          const u32 block[4] = {kAnswerBlock, kIopRecv, 32, 0};
          EXPECT_TRUE(std::equal(block, block + 4, d.records.begin()));
        }
        const u32 packet[4] = {kRoundRobinUncached, kIopPacket, 64, 0};
        EXPECT_TRUE(std::equal(packet, packet + 4, d.records.begin() + 4 * (n - 1)));
        ASSERT_EQ(d.packet.size(), 16u);
        EXPECT_EQ(d.packet[4], 0u) << "flags cleared";
        EXPECT_EQ(d.packet[6], 0u) << "id cleared";
        EXPECT_EQ(d.packet[7], kIopClient);
        EXPECT_EQ(d.packet[8], 0x8000000Au);
      }
      for (u32 i = 0; i < 64; ++i)
        ASSERT_EQ(::iop_ram[kIopRecv + i], k.answer && i < 32 ? 0x40 + i : 0xCC) << "IOP byte " << i;
      EXPECT_EQ(std::memcmp(::iop_ram + kIopPacket, ram(kRoundRobin), 64), 0) << "the packet into the caller's";
      EXPECT_EQ(iop_word(kIopClient), kClientMark) << "no RPC end command";
      for (u32 reg : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[reg].lo, 0u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    }
  }
}

// The serving thread: both pending calls in arrival order, then it sleeps
// with the busy flag cleared, and the loop starts over when it wakes.
TEST_F(U11Server, TheServerLoopServesInArrivalOrderThenSleeps) {
  for (harness::Mode mode : {harness::Mode::plain, harness::Mode::depth192, harness::Mode::forced_leave}) {
    SCOPED_TRACE(harness::mode_name(mode));
    testsupport::StderrCapture quiet;
    const MachineRun o = run_machine(kLoop, {[](EeContext& c) {
      two_queues(c);
      for (u32 i : {2u, 3u}) {
        const u32 s = server_at(i);
        wr32(s + 0x24, 0x100 + i);
        wr32(s + 0xC, 0);
        wr32(s + 0x1C, kIopClient);
        wr32(s + 0x30, 1);
        wr32(s + 0x34, 1);
      }
      wr32(kQ2, 1);
      wr32(kQ2 + 0xC, server_at(3));
      wr32(kQ2 + 0x10, server_at(2));
      wr32(server_at(3) + 0x3C, server_at(2));
      wr32(server_at(2) + 0x3C, 0);
      g_seen.clear();
      args(c, {kQ2});
    }, {}}, mode, 20000);
    EXPECT_FALSE(o.finished) << "never returns";
    EXPECT_FALSE(o.halted);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].a0, 0x103u);
    EXPECT_EQ(g_seen[1].a0, 0x102u);
    EXPECT_EQ(rd32(kQ2 + 4), 0u) << "not busy while asleep";
    EXPECT_EQ(times(o.probes, kSleep), 1u);
    EXPECT_EQ(times(o.probes, 0x4031C8), 0u) << "still asleep";
    // Charged up to the sleep (the time asleep is not), in the plain run:
    // the other modes leave and come back at other points of the slices.
    if (mode == harness::Mode::plain) {
      EXPECT_EQ(o.cycles, 1325u);
    }
  }
}

// ---- an IOP module as the client ------------------------------------------------------------

const char* kClientModule = R"(
struct thp { unsigned attr, option; void (*entry)(void *); unsigned stack, prio; };
extern int CreateThread(struct thp *p);
extern int StartThread(int id, void *arg);
extern int sceSifBindRpc(void *cd, unsigned id, int mode);
extern int sceSifCallRpc(void *cd, int fno, int mode, void *send, int ssize, void *recv, int rsize,
                         void *end, void *arg);

static unsigned cd[16] __attribute__((aligned(16)));
static unsigned sbuf[4] __attribute__((aligned(16)));
static unsigned rbuf[4] __attribute__((aligned(16)));

static void client(void *arg) {
  do {
    sceSifBindRpc(cd, 0x4321, 0);
  } while (cd[9] == 0);
  sbuf[0] = 0x600D; sbuf[1] = 2; sbuf[2] = 3; sbuf[3] = 4;
  sceSifCallRpc(cd, 7, 0, sbuf, 16, rbuf, 16, 0, 0);
  /* What came back travels again, so the EE sees the first answer. */
  sceSifCallRpc(cd, 8, 0, rbuf, 16, sbuf, 16, 0, 0);
}

int _start(int argc, char **argv) {
  struct thp p = {0x02000000, 0, client, 0x800, 40};
  StartThread(CreateThread(&p), 0);
  return 0;
}
)";

// The serving thread (thread 1) and a client on the IOP that binds to the
// EE server and calls it twice; the answer of the first call is what the
// second one sends. Each mode starts a fresh machine after the previous
// mode's long run, so the IOP side's time must start afresh too.
TEST_F(U11Server, AnIopModuleBindsAndCallsTheServingThread) {
  IRX_REQUIRE();
  irx::Sources src;
  src.files["main.c"] = kClientModule;
  src.files["thbase.s"] = irx::import_table("thbase", {{"CreateThread", 4}, {"StartThread", 6}});
  src.files["sifcmd.s"] = irx::import_table("sifcmd", {{"sceSifBindRpc", 15}, {"sceSifCallRpc", 16}});
  src.module_name = "EECLIENT";
  irx::Build b(src);
  const std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();
  for (harness::Mode mode : kModes) {
    SCOPED_TRACE(harness::mode_name(mode));
    testsupport::StderrCapture quiet;
    const MachineRun o = run_machine(kLoop, {[&elf](EeContext& c) {
      layer(c);
      wr32(kBlock + 0x28, 0);
      guest(kAddQueue, {kQ1, static_cast<u32>(kn::current_thread_id())});
      guest(kRegister, {server_at(0), 0x4321, server_fn(), kRecvBuf, 0, 0x1E9000, kQ1});
      g_echo = true;
      g_answer = kAnswerBlock;
      g_seen.clear();
      ASSERT_GE(iop_load_module(elf, "cdrom0:\\EECLIENT.IRX;1", "", [](i32, i32) {}), 0);
      args(c, {kQ1});
    }, {}}, mode, 400000);
    g_echo = false;
    EXPECT_FALSE(o.finished);
    EXPECT_FALSE(o.halted) << ps2::halt_reason();
    std::vector<Seen> served;
    for (const Seen& x : g_seen)
      if (x.target == server_fn()) served.push_back(x);
    ASSERT_EQ(served.size(), 2u);
    const u32 first[4] = {0x600D, 2, 3, 4};
    const u32 second[4] = {0x610D, 0x102, 0x103, 0x104};
    EXPECT_EQ(served[0].a0, 7u);
    EXPECT_EQ(served[0].a1, kRecvBuf);
    EXPECT_EQ(served[0].a2, 16u);
    EXPECT_EQ(std::memcmp(served[0].received.data(), first, 16), 0);
    EXPECT_EQ(served[1].a0, 8u);
    EXPECT_EQ(std::memcmp(served[1].received.data(), second, 16), 0) << "the first answer reached the IOP";
    EXPECT_EQ(rd32(kQ1 + 4), 0u) << "asleep again";
  }
}

// ---- entries ------------------------------------------------------------------------------

TEST_F(U11Server, WordsWithoutEntriesHoldNoCode) {
  EXPECT_TRUE(harness::no_code_at(
      {0x402770u, 0x402800u, 0x4028A4u, 0x4029A0u, 0x402DBCu, 0x402E54u, 0x402F00u, 0x40315Cu, 0x403188u}));
}

TEST_F(U11Server, EveryEntryStartsAtItsLabel) {
  std::vector<u16> entries;
  for (u32 e = 302; e <= 309; ++e) entries.push_back(static_cast<u16>(e));
  entries.push_back(317);
  for (u32 e = 328; e <= 352; ++e) entries.push_back(static_cast<u16>(e));
  EXPECT_EQ(U::addr[302], kGetData);
  EXPECT_EQ(U::addr[317], kCallH);
  EXPECT_EQ(U::addr[352], 0x4031C8u);
  for (u16 e : entries) {
    const u32 addr = U::addr[e];
    SCOPED_TRACE(testing::Message() << "entry " << e << std::hex << " (0x" << addr << ")");
    harness::reset_run();
    EeContext& c = ps2::live_context;
    fresh_machine(c);
    for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
    c.gpr[sp].lo = kSp - 0x400;
    const std::size_t first = harness::probes().size();
    c.gpr[ra].lo = 0x1000;
    c.pc = addr;
    testsupport::StderrCapture quiet;
    // Through the registers left 0 an entry stores into the low 0x70 bytes,
    // through a record read from the layer's fill bytes at 0xA5A5A5A5; the
    // largest frame here is 0xA0 bytes.
    const bool finished = drive(harness::Mode::forced_leave, 3000000, {{0, 0x70}, {0xA5A5A5A5, 0x40}}, 0xA0);
    ASSERT_GT(harness::probes().size(), first);
    EXPECT_EQ(harness::probes()[first], addr);
    if (addr < kLoop) {
      EXPECT_TRUE(finished || ps2::is_halted()) << "ended";
    }
  }
}

}  // namespace
