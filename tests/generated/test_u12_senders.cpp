// The template packet senders of unit 0x34C000, the last of which ends in unit
// 0x350000 (both with the harness probes). The buffer allocator, the toSPR
// copy, the channel wait and the packet sender of unit 0x340000 are scripted
// stand-ins: the allocator answers a buffer, the wait notes the buffer's third
// quadword as it stands then. What the toSPR copy brings is not these
// routines' concern.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/u10_rpc_stub.h"
#include "tests/generated/u12_unit.h"
#include "tests/generated/unit_test.h"
#include "tests/support/capture_stderr.h"

RPC_STUB_SCRIPTED_UNIT(00340000)

namespace {

using namespace unit_test;
using L34C = kit::UnitInfo<0x34C000>;
using L350 = kit::UnitInfo<0x350000>;

constexpr u32 kGetBuffer = 0x342FB0, kToSpr = 0x343128, kWait = 0x343278, kSend = 0x343178;
constexpr u32 kToSprControl = 0x1000D400;
constexpr u32 kSp = 0x1F0000, kBuffer = 0x100000;
constexpr u64 kLo = 0x7654321076543210ull, kHi = 0x89ABCDEF01234567ull;  // four distinct words

class Senders : public u12_unit::StandIns {};

TEST_F(Senders, EachSendsItsTemplateAndTheCallersQuadword) {
  const struct {
    const char* what;
    u32 routine, tmpl, quadwords;
    u32 buffer;  // what the allocator answers
    u64 own;
  } cases[] = {
      {"two quadwords", 0x34FF10, 0x4543B0, 2, kBuffer, 20},
      {"three quadwords", 0x34FF60, 0x4543D0, 3, kBuffer, 23},
      {"three quadwords, an unaligned buffer", 0x34FF60, 0x4543D0, 3, kBuffer + 8, 23},
      {"three quadwords across the units", 0x34FFC0, 0x4543F0, 3, kBuffer, 23},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<u8> at_wait;
    rpc_stub::script(kGetBuffer, rpc_stub::returns(k.buffer));
    rpc_stub::script(kWait, [&at_wait, &k](EeContext&, const rpc_stub::Call&, unsigned) {
      at_wait.assign(ram((k.buffer & ~15u) + 32), ram((k.buffer & ~15u) + 32) + 16);
    });
    const u32 third = (k.buffer & ~15u) + 32;
    const harness::Setup s = u12_unit::logged_run(
        kSp,
        [](EeContext& c) {
          std::memset(ram(kBuffer), 0xA5, 0x40);
          c.gpr[a0].lo = kLo;
          c.gpr[a0].hi = kHi;
          c.gpr[s1].hi = 0x5151515151515151ull;
        },
        k.quadwords == 3 ? Spans{{third, 16}} : Spans{});
    const harness::Outcome o = harness::checked_run(k.routine, s);
    const std::vector<rpc_stub::Call> log = rpc_stub::log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(rpc_stub::called(log[0], kGetBuffer, {}));
    EXPECT_TRUE(rpc_stub::called(log[1], kToSpr, {k.buffer, k.tmpl, 2}));
    EXPECT_TRUE(rpc_stub::called(log[2], kWait, {kToSprControl}));
    EXPECT_TRUE(rpc_stub::called(log[3], kSend, {k.buffer, k.quadwords}));
    if (k.quadwords == 3) {  // all 128 bits, stored before the wait
      u64 q[2];
      ASSERT_EQ(at_wait.size(), 16u);
      std::memcpy(q, at_wait.data(), 16);
      EXPECT_EQ(q[0], kLo);
      EXPECT_EQ(q[1], kHi);
    } else {
      EXPECT_EQ(rd32(kBuffer + 32), 0xA5A5A5A5u);
    }
    // The jump returns from the sender to our caller with the frame gone and
    // the saved registers back, s1's upper half too.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, gp, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[s1].hi, 0x5151515151515151ull);
    EXPECT_EQ(harness::own_cycles(k.routine, k.routine, k.routine + 0x60, s).own, k.own);
    if (k.routine == 0x34FFC0) {
      EXPECT_EQ(harness::own_cycles(k.routine, k.routine, 0x350000, s).own, 16u);
      EXPECT_EQ(harness::own_cycles(k.routine, 0x350000, 0x350020, s).own, 7u);  // the end in the next unit
    }
  }
}

TEST_F(Senders, TheEntrySweepsEndFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  rpc_stub::script(kGetBuffer, rpc_stub::returns(kBuffer));
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               u12_unit::game_registers(c, kSp);
                               rpc_stub::clear_log();
                               for (u32 off = 0; off < 0x30; off += 16) wr64(kSp + off, 0x1000);
                               wr64(kSp, kBuffer);  // the saved s0
                               u12_unit::set_registers(c, {{s0, kBuffer}, {v0, kBuffer}});
                             },
                         .max_dispatches = 2000,
                         .writes = {{kBuffer, 0x40}},
                         .frame = 0x30};
  const std::vector<u32> mine = harness::entries_in<L34C>({{0x34FF10, 0x350000}});
  EXPECT_EQ(mine.size() - 1, 11u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L34C>(mine, s)));
  const std::vector<u32> tail = harness::entries_in<L350>({{0x350000, 0x350020}});
  EXPECT_EQ(tail.size() - 1, 2u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L350>(tail, s)));
}

TEST_F(Senders, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u12_unit::entries_34c000();
  EXPECT_EQ(expect_misses_outside<L34C>(written), L34C::count - (written.size() - 1));
}

}  // namespace
