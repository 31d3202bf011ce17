// The console-side glue of unit 0x404000: IOP reset and reboot, the SIF flag
// tests, the thread wake-up over the real kernel's GetThreadId and the
// debug-channel wrappers, with unit 0x400000 as a scripted stand-in that
// logs every call; the three harness modes on each routine and an entry
// sweep over the family.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "generated/units/common/all_entries.h"
#include "kernel/kernel.h"
#include "kernel/kernel_state.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/support/capture_stderr.h"

U10_RPC_STUB_UNIT()

namespace {

using namespace unit_test;
using harness::Span;
using rpc_stub::expect;
using rpc_stub::sx;
namespace rs = rpc_stub;

using U404 = kit::UnitInfo<0x404000>;

constexpr u32 kResetBody = 0x404000, kFlag10000 = 0x404120, kFlag40000 = 0x404148, kReboot = 0x404190;
constexpr u32 kWakeup = 0x404288, kResetHead = 0x403FF0, kPrintf = 0x40FB70;
constexpr u32 kPacket = 0x1FCACC0, kPrefix = 0x5F3F80, kTooLong = 0x5F3F90;
constexpr u32 kSp = 0x1F0000, kText = 0x120000;
constexpr u32 kIopAddr = 0x0001F300;

class System : public testing::Test {
 protected:
  void SetUp() override {
    use_units<0x404000, 0x400000, 0x40C000, 0x3FC000, 0x3F4000>();
    harness::reset_run();
    rs::reset();
  }
  void TearDown() override { rs::reset(); }
};

// Routines that store only on their own stack frame, or nowhere.
const std::vector<Span> kStackOnly = {};

// A setup that starts every run with an empty log and the given world; the
// routine may store to `writes` besides its stack.
harness::Setup world(std::vector<Span> writes, std::function<void(EeContext&)> f,
                     std::vector<harness::Region> regions = {}) {
  harness::Setup s;
  s.writes = std::move(writes);
  s.init = [f](EeContext& c) {
    rs::clear_log();
    // Distinct words below sp and marked saved registers: a save or restore
    // at the wrong slot shows.
    for (u32 a = kSp - 0x100; a < kSp; a += 4) wr32(a, harness::stack_fill(a));
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) c.gpr[r].lo = harness::register_mark(r);
    c.gpr[sp].lo = kSp;
    f(c);
  };
  s.memory = std::move(regions);
  s.memory.push_back({ram(kSp - 0x100), 0x100});
  return s;
}

void put_text(u32 at, const std::string& s) { std::memcpy(ram(at), s.c_str(), s.size() + 1); }

// ---- guest_iop_reset ------------------------------------------------------------------

// The reset body writes the packet (its 104 bytes), and the transfer
// descriptor and ra into the frame its head opened (declared as the run's frame).
const std::vector<Span> kResetWrites = {{kPacket, 0x68}};

// Enters the body with the frame its head leaves: sp - 0x40, the caller's s1
// and s0 saved at +0x20 and +0x10, s1 = the text.
harness::Setup reset_world(const std::string& text, u32 mode, u64 dma_result) {
  harness::Setup s = world(
      kResetWrites,
      [=](EeContext& c) {
        std::memset(ram(kPacket), 0xAA, 0x70);
        put_text(kText, text);
        c.gpr[sp].lo = kSp - 0x40;
        wr64(kSp - 0x40 + 0x20, 0x5151);
        wr64(kSp - 0x40 + 0x10, 0x5050);
        c.gpr[s1].lo = kText;
        c.gpr[a0].lo = kText;
        c.gpr[a1].lo = mode;
        rs::script(rs::kSifGetReg, rs::returns(kIopAddr));
        rs::script(rs::kSifSetDma, rs::returns(dma_result));
      },
      {{ram(kPacket), 0x70}});
  s.frame = 0x40;
  return s;
}

TEST_F(System, IopResetBuildsThePacketAndSignalsTheIop) {
  struct Case {
    const char* name;
    std::string text;
    u32 mode;
    u64 dma;     // what SifSetDma answers
    u64 cycles;  // placed layout: 60 for no text; a text adds 2 and 7 a byte; a refused DMA skips 13
  };
  const Case cases[] = {
      {"empty text", "", 0, 7, 60},
      {"module path", "rom0:UDNL cdrom0:\\MODULES\\IOPRP.IMG;1", 1, 1, 60 + 2 + 37 * 7},
      {"DMA refused", "rom0:X", 0xFFFF, 0, 60 + 2 + 6 * 7 - 13},
      {"bytes with the top bit set", "\x80\xFF\xC3\xA9\x7F x", 2, 1, 60 + 2 + 7 * 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = harness::checked_run(kResetBody, reset_world(k.text, k.mode, k.dma));
    const u32 n = static_cast<u32>(k.text.size());
    // The packet: size byte, cleared bytes 1-3, command, length, mode and the
    // text without its zero byte; +0x0C is not written.
    EXPECT_EQ(rd32(kPacket), 0x68u);
    EXPECT_EQ(rd32(kPacket + 4), 0u);
    EXPECT_EQ(rd32(kPacket + 8), 0x80000003u);
    EXPECT_EQ(rd32(kPacket + 0xC), 0xAAAAAAAAu);
    EXPECT_EQ(rd32(kPacket + 0x10), n);
    EXPECT_EQ(rd32(kPacket + 0x14), k.mode);
    EXPECT_EQ(std::memcmp(ram(kPacket + 0x18), k.text.data(), n), 0);
    EXPECT_EQ(*ram(kPacket + 0x18 + n), 0xAA);
    // The transfer descriptor in the frame.
    const u32 d = kSp - 0x40;
    EXPECT_EQ(rd32(d), kPacket);
    EXPECT_EQ(rd32(d + 4), kIopAddr);
    EXPECT_EQ(rd32(d + 8), 0x68u);
    EXPECT_EQ(rd32(d + 0xC), 0x44u);
    std::vector<rs::Call> want = {
        expect(rs::kSifStopDma, {kText, k.mode}),
        expect(rs::kSifGetReg, {sx(i32(0x80000000)), k.mode}),
        expect(rs::kDcacheWriteback, {kPacket, 0x68}),
        expect(rs::kSifSetDma, {d, 1}),
    };
    if (k.dma != 0) {
      const u64 r4 = 4, rb = sx(i32(0x80000002)), rc = sx(i32(0x80000000));
      for (auto [reg, val] : {std::pair{r4, 0x10000ull}, {r4, 0x20000ull}, {rb, 0ull}, {rc, 0ull}})
        want.push_back(expect(rs::kSifSetReg, {reg, val}));
    }
    // Only a0 and a1 matter to these calls: compare those.
    ASSERT_EQ(rs::log().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(rs::log()[i].target, want[i].target) << i;
      if (i > 0) {
        EXPECT_EQ(rs::log()[i].arg[0], want[i].arg[0]) << i;
        if (want[i].target != rs::kSifGetReg) {
          EXPECT_EQ(rs::log()[i].arg[1], want[i].arg[1]) << i;
        }
      }
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.dma != 0 ? 1u : 0u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5151u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(System, IopResetCopyCostsSevenPerByte) {
  auto cycles = [](const std::string& text) {
    return harness::checked_run(kResetBody, reset_world(text, 0, 1)).cycles;
  };
  const u64 one = cycles("a"), four = cycles("abcd"), none = cycles("");
  EXPECT_EQ(four - one, 3u * 7);
  EXPECT_EQ(one - none, 7u + 2);  // the pass and the two words into the loop
}

// ---- the SIF flag tests ---------------------------------------------------------------

TEST_F(System, SifFlagsTestRegisterFour) {
  struct Case {
    u32 reg4;
    u64 set_10000, take_40000;
  };
  const Case cases[] = {
      {0, 0, 0}, {0x10000, 1, 0}, {0x40000, 0, 1}, {0x50000, 1, 1}, {0xFFFAFFFF, 0, 0}, {0xFFFFFFFF, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reg4);
    auto w = world(kStackOnly, [&](EeContext&) { rs::script(rs::kSifGetReg, rs::returns(sx(i32(k.reg4)))); });
    harness::Outcome o = harness::checked_run(kFlag10000, w);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.set_10000);
    ASSERT_EQ(rs::log().size(), 1u);
    EXPECT_EQ(rs::log()[0].target, rs::kSifGetReg);
    EXPECT_EQ(rs::log()[0].arg[0], 4u);
    EXPECT_EQ(o.cycles, 4u + 6);

    o = harness::checked_run(kFlag40000, w);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.take_40000);
    std::vector<u32> targets;
    for (const auto& call : rs::log()) targets.push_back(call.target);
    if (k.take_40000) {
      EXPECT_EQ(targets, (std::vector<u32>{rs::kSifGetReg, rs::kSifSetReg, rs::kDeci2Setup}));
      EXPECT_EQ(rs::log()[1].arg[0], 4u);
      EXPECT_EQ(rs::log()[1].arg[1], 0x40000u);
    } else {
      EXPECT_EQ(targets, (std::vector<u32>{rs::kSifGetReg}));
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.take_40000 ? 16u : 11u) << "placed layout";
  }
}

// ---- guest_iop_reboot ------------------------------------------------------------------

constexpr char kPrefixText[] = "rom0:UDNL ";  // ten characters, as the game's

harness::Setup reboot_world(const std::string& name, const std::string& prefix = kPrefixText) {
  return world(kStackOnly, [=](EeContext& c) {
    put_text(kPrefix, prefix);
    put_text(kText, name);
    c.gpr[a0].lo = kText;
    rs::script(kResetHead, rs::returns(1));
  });
}

TEST_F(System, IopRebootBuildsTheArgumentOrRefusesLongNames) {
  for (u32 len : {0u, 1u, 12u, 69u, 70u, 75u}) {
    SCOPED_TRACE(len);
    std::string name;
    for (u32 i = 0; i < len; ++i) name += static_cast<char>('a' + i % 26);
    const harness::Outcome o = harness::checked_run(kReboot, reboot_world(name));
    const bool accepted = len < 70;
    // The message for a refused name goes through guest_printf with the name.
    std::vector<harness::StubCall> printed;
    for (const auto& call : o.calls)
      if (call.target == kPrintf) printed.push_back(call);
    if (accepted) {
      EXPECT_TRUE(printed.empty());
      ASSERT_EQ(rs::log().size(), 3u);
      EXPECT_EQ(rs::log()[0].target, rs::kRpcInit);
      EXPECT_EQ(rs::log()[0].arg[0], 0u);
      EXPECT_EQ(rs::log()[1].target, rs::kRpcExit);
      EXPECT_EQ(rs::log()[2].target, kResetHead);
      const u32 buf = static_cast<u32>(rs::log()[2].arg[0]);
      EXPECT_EQ(buf, kSp - 128);
      EXPECT_EQ(rs::log()[2].arg[1], 0u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(buf))), kPrefixText + name);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    } else {
      EXPECT_TRUE(rs::log().empty());
      ASSERT_EQ(printed.size(), 1u);
      EXPECT_EQ(printed[0].a[0], kTooLong);
      EXPECT_EQ(printed[0].a[1], kText);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Placed layout: 105 accepted with no name, 1 more and the stated 7 a
    // byte twice with one; refused, 25 and the length walk's 7 a byte.
    EXPECT_EQ(o.cycles, accepted ? 105u + (len ? 1 + 2 * 7 * len : 0) : 25u + 7 * len);
  }
}

TEST_F(System, IopRebootLoopsCostSevenPerByte) {
  auto cycles = [](const std::string& name) { return harness::checked_run(kReboot, reboot_world(name)).cycles; };
  // The name is walked twice (length and copy), the prefix once.
  EXPECT_EQ(cycles("abcd") - cycles("a"), 3u * 2 * 7);
  EXPECT_EQ(cycles(std::string(75, 'x')) - cycles(std::string(70, 'x')), 5u * 7);
}

// Any prefix the data holds is copied as it is, an empty one too; bytes with
// the top bit set end neither copy nor the length walk.
TEST_F(System, IopRebootCopiesAnyPrefixAndName) {
  struct Case {
    const char* what;
    std::string prefix, name;
  } cases[] = {
      {"empty prefix", "", "abc"},
      {"empty prefix and name", "", ""},
      {"top bits set", "\xC3\xA9\x80:", "\xFF\x81z\x80"},
      {"69 bytes with the top bit set", "p", std::string(69, '\xE0')},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kReboot, reboot_world(k.name, k.prefix));
    ASSERT_EQ(rs::log().size(), 3u);
    EXPECT_EQ(rs::log()[2].target, kResetHead);
    const u32 buf = static_cast<u32>(rs::log()[2].arg[0]);
    EXPECT_EQ(buf, kSp - 128);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(buf))), k.prefix + k.name);
    EXPECT_EQ(*ram(buf + static_cast<u32>(k.prefix.size() + k.name.size())), 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    // Placed layout, as for the ten-byte prefix: 105 with it and no name.
    const u64 p = k.prefix.size(), n = k.name.size();
    EXPECT_EQ(o.cycles, 105u - 1 - 7 * 10 + (p ? 1 + 7 * p : 0) + (n ? 1 + 2 * 7 * n : 0));
  }
}

// ---- guest_wakeup_thread ---------------------------------------------------------------

constexpr u32 kParam = 0x110000;
constexpr i32 kPrio = 0x20;

// The real kernel with the main thread 1 current and a second thread 2.
void kernel_world(EeContext& c) {
  ps2::kernel::kstate() = ps2::kernel::KernelState{};
  ps2::kernel::reset();
  ps2::kernel::boot_main_thread(0x100000, 0, 0, 0);
  const u32 words[7] = {0, 0x100100, 0x1E0000, 0x1000, 0, static_cast<u32>(kPrio), 0};
  for (u32 i = 0; i < 7; ++i) wr32(kParam + 4 * i, words[i]);
  ASSERT_EQ(ps2::kernel::create_thread(kParam), 2);
  c.gpr[sp].lo = kSp;
  c.gpr[ra].lo = 0x1000;
}

TEST_F(System, WakeupOfAnotherThreadOnlyWakesIt) {
  const harness::Setup s = world(kStackOnly, [](EeContext& c) {
    kernel_world(c);
    c.gpr[a0].lo = 2;
    rs::script(rs::kIWakeupThread, rs::returns(sx(-0x1A2)));
  });
  const harness::Outcome o = harness::checked_run(kWakeup, s);
  ASSERT_EQ(rs::log().size(), 1u);
  EXPECT_EQ(rs::log()[0].target, rs::kIWakeupThread);
  EXPECT_EQ(rs::log()[0].arg[0], 2u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(-0x1A2));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The placed layout and the kernel's charge for the one GetThreadId.
  EXPECT_EQ(o.cycles, 319u);
}

TEST_F(System, WakeupOfTheCallerRotatesItsQueueUntilItIsCurrentAgain) {
  for (unsigned rotations : {0u, 1u, 3u}) {
    SCOPED_TRACE(rotations);
    const harness::Setup s = world(kStackOnly, [=](EeContext& c) {
      kernel_world(c);
      c.gpr[a0].lo = 1;
      rs::script(rs::kIReferThreadStatus, [](EeContext&, const rs::Call& call, unsigned) {
        wr32(static_cast<u32>(call.arg[1]) + 0x18, kPrio);
      });
      // The resume lets another thread run; each rotation gives the caller
      // its turn back only after `rotations` of them.
      rs::script(rs::kIResumeThread, [=](EeContext&, const rs::Call&, unsigned) {
        ps2::kernel::kstate().current = rotations ? 2 : 1;
      });
      rs::script(rs::kRotateReadyQueue, [=](EeContext&, const rs::Call&, unsigned n) {
        if (n + 1 == rotations) ps2::kernel::kstate().current = 1;
      });
    });
    const harness::Outcome o = harness::checked_run(kWakeup, s);
    std::vector<rs::Call> want = {expect(rs::kIReferThreadStatus, {1, kSp - 96}), expect(rs::kISuspendThread, {1}),
                                  expect(rs::kIWakeupThread, {1}), expect(rs::kIResumeThread, {1})};
    for (unsigned i = 0; i < rotations; ++i) want.push_back(expect(rs::kRotateReadyQueue, {kPrio}));
    ASSERT_EQ(rs::log().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(rs::log()[i].target, want[i].target) << i;
      EXPECT_EQ(rs::log()[i].arg[0], want[i].arg[0]) << i;
    }
    EXPECT_EQ(rs::log()[0].arg[1], kSp - 96u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The placed layout with the kernel's charges for the GetThreadId calls:
    // two, then 306 a rotation with one more; the first also runs the word
    // before the loop head.
    EXPECT_EQ(o.cycles, 628u + (rotations ? 1 : 0) + 306u * rotations);
  }
}

// ---- the DECI2 wrappers ----------------------------------------------------------------

TEST_F(System, Deci2WrappersPassTheirParameterBlock) {
  struct Case {
    u32 start;
    i32 fn;
    std::array<u64, 3> args;
    std::array<u32, 4> block;  // the words at a1 when Deci2Call is reached
    u32 words;                 // how many of them the wrapper writes
    u64 cycles;                // from the placed layout
  };
  const u64 big = 0xFFFFFFFF89ABCDEFull;
  const Case cases[] = {
      {0x404328, 1, {0x12345678, 0x1111, 0x2222}, {0x5678, 0x1111, 0x2222, 0x21FCAD28}, 4, 17},
      {0x404370, 2, {big, 0, 0}, {0x89ABCDEF}, 1, 9},
      {0x404398, 3, {0x42, 0x80, 0}, {0x42, 0xFFFFFF80}, 2, 12},
      {0x404398, 3, {0x42, 0x17F, 0}, {0x42, 0x7F}, 2, 12},
      {0x4043C8, 4, {0x44, 0, 0}, {0x44}, 1, 9},
      {0x4043F0, -5, {0x50, 0x51, 0x12345}, {0x50, 0x51, 0x2345}, 3, 13},
      {0x404428, -6, {0x60, 0x61, 0xFFFF8001}, {0x60, 0x61, 0x8001}, 3, 13},
      {0x404490, -8, {0x80, 0, 0}, {0x80}, 1, 9},
      {0x4044B8, -9, {0x90, 0, 0}, {0x90}, 1, 9},
      {0x4044E0, 16, {0x16, 0, 0}, {0x16}, 1, 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.start) + " fn " + std::to_string(k.fn));
    std::array<u32, 4> seen{};
    const harness::Setup s = world(kStackOnly, [&](EeContext& c) {
      std::memset(ram(kSp - 0x40), 0xEE, 0x40);
      for (int i = 0; i < 3; ++i) c.gpr[a0 + i].lo = k.args[i];
      rs::script(rs::kDeci2Call, [&](EeContext& cc, const rs::Call& call, unsigned) {
        std::memcpy(seen.data(), ram(static_cast<u32>(call.arg[1])), 16);
        cc.gpr[v0].lo = sx(-77);
      });
    });
    const harness::Outcome o = harness::checked_run(k.start, s);
    ASSERT_EQ(rs::log().size(), 1u);
    EXPECT_EQ(rs::log()[0].arg[0], sx(k.fn));
    EXPECT_EQ(rs::log()[0].arg[1], kSp - 32u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(seen[i], i < k.words ? k.block[i] : 0xEEEEEEEEu) << i;
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(-77));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the remote-command client -------------------------------------------------------

constexpr u32 kRemoteInit = 0x404AD8, kRemoteCommand = 0x404BB8, kStartServer = 0x404E50;
constexpr u32 kServerThread = 0x404ED0, kServerDispatch = 0x404F38, kCreateThread = 0x3FFFE0;
constexpr u32 kClient = 0x4F56B8, kEndFn = 0x4F56B0, kSlots = 0x4F56E0, kRequest = 0x1FCAEC0;
constexpr u32 kBindFailed = 0x5F3FB0, kBefore7600 = 0x5F3FB8, kJumpTable = 0x5F3FD0;
constexpr u32 kEndRoutine = 0x3F4010, kData = 0x130000;
constexpr u64 kServer601 = 0xFFFFFFFF80000601ull;

// The command writes its request words and the callback slots; init and the
// server start send commands that write only the request.
const Span kRequestWords{kRequest, 0x40}, kCallbackSlots{kSlots, 0x18};
const std::vector<Span> kCommandWrites = {kRequestWords, kCallbackSlots};

harness::Setup remote_world(std::vector<Span> writes, std::function<void(EeContext&)> f) {
  return world(
      std::move(writes),
      [f](EeContext& c) {
        std::memset(ram(kRequest), 0xCC, 0x40);
        std::memset(ram(kSlots), 0, 0x18);
        std::memset(ram(kClient), 0, 0x28);
        wr32(kEndFn, kEndRoutine);
        c.gpr[s3].lo = 0x5353;
        f(c);
      },
      {{ram(kRequest), 0x40}, {ram(kSlots), 0x18}, {ram(kClient), 0x28}});
}

TEST_F(System, RemoteCommandSendsEachClassAsStated) {
  enum Class { none, receive, send, send_size, fallback };
  struct Case {
    const char* name;
    u32 code;
    u64 selector;  // a0: 0 sends without waiting
    Class cls;
    u32 slot;      // the callback slot written (0: none)
    u64 cycles;    // from the placed layout: the tests passed in the stated order, the class's call
  };
  const Case cases[] = {
      {"0x8300 records only", 0x8300, 0, none, kSlots + 0, 92},
      {"0x8400 records only", 0x8400, 1, none, kSlots + 4, 91},
      {"0x8500 records only", 0x8500, 1, none, kSlots + 8, 93},
      {"0x8600 records and asks", 0x8600, 1, fallback, kSlots + 0xC, 108},
      {"0x8100 records and asks", 0x8100, 1, fallback, kSlots + 0x10, 106},
      {"0x8200 without waiting", 0x8200, 0, fallback, kSlots + 0x14, 112},
      {"0x6240 reads through x1", 0x6240, 1, receive, 0, 101},
      {"0x7600 sends x2 blocks", 0x7600, 1, send_size, 0, 112},
      {"a 0x6xxx code", 0x6123, 0, receive, 0, 107},
      {"a 0x7xxx code", 0x7FFF, 1, send, 0, 111},
      {"another code", 0x1234, 1, fallback, 0, 105},
      {"a code above the callbacks", 0xE621, 0, fallback, 0, 110},
      {"a code with the top bit set orders below 0x8100", 0x80006123, 0, receive, 0, 107},
  };
  // x1 points at a word of data; x2 = 3; then four more words.
  const u32 args[6] = {kData, 3, 0x44, 0x55, 0x66, 0x77};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Setup s = remote_world(kCommandWrites, [&](EeContext& c) {
      wr32(kData, 0xD00DFEED);
      c.gpr[a0].lo = k.selector;
      c.gpr[a1].lo = 0xFFFFFFFF00000000ull | k.code;  // only the low word counts
      for (int i = 0; i < 6; ++i) c.gpr[a2 + i].lo = 0xABCD000000000000ull | args[i];
      for (u32 f = 12; f <= 18; f += 2) c.fpr[f] = 0x3F800000u + f;
      rs::script(rs::kRpcCall, rs::reply(rs::words({0x89ABCDEF, 2, 3, 4})));
    });
    const harness::Outcome o = harness::checked_run(kRemoteCommand, s);
    // The request: its own address and the six argument words (x2 replaced
    // by the word x1 points at for 0x6240); a fallback's reply lands on it.
    u32 want[7] = {kRequest, args[0], args[1], args[2], args[3], args[4], args[5]};
    if (k.code == 0x6240) want[2] = 0xD00DFEED;
    if (k.cls == fallback) {
      want[0] = 0x89ABCDEF, want[1] = 2, want[2] = 3, want[3] = 4;
    }
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rd32(kRequest + 4 * i), want[i]) << i;
    for (u32 slot = kSlots; slot < kSlots + 0x18; slot += 4)
      EXPECT_EQ(rd32(slot), slot == k.slot ? kData : 0u) << std::hex << slot;
    // The call.
    const auto calls = rs::calls_to(rs::kRpcCall);
    const u64 mode = k.selector == 0 ? 1 : 0, end = k.selector == 0 ? kEndRoutine : 0;
    if (k.cls == none) {
      EXPECT_TRUE(rs::log().empty());
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    } else {
      ASSERT_EQ(rs::log().size(), 1u);
      ASSERT_EQ(calls.size(), 1u);
      const u64 code = sx(i32(k.code));  // as LW leaves it
      rs::Call w{};
      switch (k.cls) {
        case receive: w = expect(rs::kRpcCall, {kClient, code, mode, kRequest, 0x40, kData, 0x40, end}, kData); break;
        case send: w = expect(rs::kRpcCall, {kClient, code, mode, kData, 0x40, 0, 0, end}, kRequest); break;
        case send_size:
          w = expect(rs::kRpcCall, {kClient, code, mode, kData, 3 * 64, 0, 0, end}, kRequest);
          break;
        default: w = expect(rs::kRpcCall, {kClient, code, mode, kRequest, 0x40, kRequest, 0x10, end}, kRequest);
      }
      EXPECT_TRUE(calls[0] == w);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(calls[0].arg[i], w.arg[i]) << i;
      EXPECT_EQ(calls[0].sp0, w.sp0);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.cls == fallback ? sx(i32(0x89ABCDEF)) : 0x5353u);
    }
    // 0x7600 is announced first.
    std::vector<harness::StubCall> printed;
    for (const auto& call : o.calls)
      if (call.target == kPrintf) printed.push_back(call);
    if (k.code == 0x7600) {
      ASSERT_EQ(printed.size(), 1u);
      EXPECT_EQ(printed[0].a[0], kBefore7600);
      EXPECT_EQ(printed[0].a[1], 0x7600u);
    } else {
      EXPECT_TRUE(printed.empty());
    }
    EXPECT_EQ(o.ctx.gpr[s3].lo, 0x5353u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
    // The argument save area keeps the 64-bit registers and the four floats.
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(rd64(kSp - 240 + 0xC0 + 8 * i), 0xABCD000000000000ull | args[i]) << i;
    for (u32 f = 12; f <= 18; f += 2) EXPECT_EQ(rd32(kSp - 240 + 0xA8 + 2 * (f - 12)), 0x3F800000u + f) << f;
  }
}

// Sent without waiting, the command hands the RPC layer the end routine the
// word at 0x4F56B0 holds, as LW leaves it: one in the kernel segment stays
// sign-extended.
TEST_F(System, RemoteCommandPassesTheEndRoutineWordSignExtended) {
  const struct {
    u32 code;
    u64 cycles;  // as in the table of classes
  } cases[] = {{0x6123, 107}, {0xE621, 110}, {0x8200, 112}};
  for (u32 end : {0x803F4010u, 0xFFFFFFF0u, kEndRoutine}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << "code " << k.code << " end " << end);
      const harness::Setup s = remote_world(kCommandWrites, [&](EeContext& c) {
        wr32(kEndFn, end);
        c.gpr[a0].lo = 0;
        c.gpr[a1].lo = k.code;
        c.gpr[a2].lo = kData;
        rs::script(rs::kRpcCall, rs::reply(rs::words({0x89ABCDEF, 2, 3, 4})));
      });
      const harness::Outcome o = harness::checked_run(kRemoteCommand, s);
      const auto calls = rs::calls_to(rs::kRpcCall);
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].arg[2], 1u) << "no waiting";
      EXPECT_EQ(calls[0].arg[7], sx(static_cast<i32>(end)));
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// The send classes hand the RPC layer the address in x1 as LW leaves it:
// one in the kernel segment stays sign-extended.
TEST_F(System, RemoteCommandSendsFromAnAddressWithBit31) {
  const struct {
    u32 code;
    u64 size;    // bytes sent
    u64 cycles;  // as in the table of classes
  } cases[] = {{0x7600, 3 * 64, 112}, {0x7FFF, 0x40, 111}};
  const u32 from = 0x80000000u | kData;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.code);
    const harness::Setup s = remote_world(kCommandWrites, [&](EeContext& c) {
      c.gpr[a0].lo = 1;
      c.gpr[a1].lo = k.code;
      c.gpr[a2].lo = sx(static_cast<i32>(from));
      c.gpr[a3].lo = 3;
      rs::script(rs::kRpcCall, rs::reply(rs::words({0x89ABCDEF, 2, 3, 4})));
    });
    const harness::Outcome o = harness::checked_run(kRemoteCommand, s);
    const auto calls = rs::calls_to(rs::kRpcCall);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arg[3], sx(static_cast<i32>(from)));
    EXPECT_EQ(calls[0].arg[4], k.size);
    EXPECT_EQ(rd32(kRequest + 4), from);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(System, RemoteCommandIgnoresAFailedCall) {
  // No reply arrives: the default class hands back the request's own first
  // word, the receive and send classes the caller's s3.
  for (u32 code : {0x1234u, 0x6001u, 0x7001u}) {
    SCOPED_TRACE(code);
    const harness::Setup s = remote_world(kCommandWrites, [=](EeContext& c) {
      c.gpr[a0].lo = 1;
      c.gpr[a1].lo = code;
      c.gpr[a2].lo = kData;
      rs::script(rs::kRpcCall, rs::reply({}, sx(-1)));
    });
    const harness::Outcome o = harness::checked_run(kRemoteCommand, s);
    ASSERT_EQ(rs::calls_to(rs::kRpcCall).size(), 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, code == 0x1234 ? kRequest : 0x5353u);
  }
}

TEST_F(System, RemoteCommandCopyLoopCostsSevenAWord) {
  // The shortest path: the prologue, the six words of the copy at 7 each, the
  // selector, the first two tests, the slot and the return.
  for (u64 selector : {0u, 1u}) {
    const harness::Setup s = remote_world(kCommandWrites, [=](EeContext& c) {
      c.gpr[a0].lo = selector;
      c.gpr[a1].lo = 0x8300;
    });
    const harness::Outcome o = harness::checked_run(kRemoteCommand, s);
    EXPECT_EQ(o.cycles, 28u + 6 * 7 + 2 + (selector ? 0 : 3) + 3 + 3 + 4 + 7);
  }
}

TEST_F(System, RemoteInitRetriesTheBindUntilTheServerExists) {
  for (unsigned tries : {1u, 3u}) {
    SCOPED_TRACE(tries);
    const harness::Setup s = remote_world({kRequestWords}, [=](EeContext&) {
      rs::script(rs::kRpcBind, rs::bind_after(tries));
      rs::script(rs::kRpcCall, rs::reply(rs::words({0, 0, 0, 0})));
    });
    const harness::Outcome o = harness::checked_run(kRemoteInit, s);
    std::vector<rs::Call> want = {expect(rs::kRpcInit, {0})};
    for (unsigned i = 0; i < tries; ++i) want.push_back(expect(rs::kRpcBind, {kClient, kServer601, 0}));
    want.push_back(expect(rs::kFlushCache, {0}));
    ASSERT_EQ(rs::log().size(), want.size() + 1);
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(rs::log()[i].target, want[i].target) << i;
      const int n = want[i].target == rs::kRpcBind ? 3 : 1;
      for (int j = 0; j < n; ++j) EXPECT_EQ(rs::log()[i].arg[j], want[i].arg[j]) << i;
    }
    // Command 1, waiting for its reply.
    const rs::Call& cmd = rs::log().back();
    EXPECT_EQ(cmd.target, rs::kRpcCall);
    EXPECT_EQ(cmd.arg[1], 1u);
    EXPECT_EQ(cmd.arg[2], 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Placed layout: 70154 bound at once; each further try the bind, its
    // test, the stated 10002 countdown passes of 7 and the client test.
    EXPECT_EQ(o.cycles, 70154u + (tries - 1) * (5u + 2 + 3 + 10002u * 7 + 3));
  }
  // Each further try costs the bind, its test, 10002 countdown passes of 7
  // and the client test.
  auto cycles = [](unsigned tries) {
    return harness::checked_run(kRemoteInit, remote_world({kRequestWords}, [=](EeContext&) {
                                  rs::script(rs::kRpcBind, rs::bind_after(tries));
                                }))
        .cycles;
  };
  EXPECT_EQ(cycles(2) - cycles(1), 5u + 2 + 3 + 10002u * 7 + 3);
}

TEST_F(System, RemoteInitAfterAFailedBindPrintsAndSpinsForEver) {
  const harness::Setup s =
      remote_world({kRequestWords}, [](EeContext&) { rs::script(rs::kRpcBind, rs::returns(sx(-2))); });
  // Only with every budget check leaving: a plain run would never come back.
  for (harness::Mode m : {harness::Mode::forced_leave}) {
    harness::Setup bounded = s;
    bounded.max_dispatches = 50;
    const harness::Outcome o = harness::run(kRemoteInit, m, bounded);
    EXPECT_FALSE(o.finished);
    EXPECT_FALSE(o.halted);
    EXPECT_EQ(o.ctx.pc & ~1u, 0x404B28u);  // left at the loop head, to come back there
    ASSERT_EQ(rs::log().size(), 2u);       // init and the one bind
    std::vector<harness::StubCall> printed;
    for (const auto& call : o.calls)
      if (call.target == kPrintf) printed.push_back(call);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].a[0], kBindFailed);
    EXPECT_EQ(printed[0].a[1], kServer601);  // a1 as the bind left it
  }
}

TEST_F(System, RemoteStartServerCreatesAndStartsTheThread) {
  for (i64 started : {5, -3}) {
    SCOPED_TRACE(started);
    const harness::Setup s = remote_world({kRequestWords}, [=](EeContext& c) {
      c.gpr[a0].lo = 0x18;
      harness::Script created;
      created.v0 = 5;
      harness::script(kCreateThread, created);
      rs::script(rs::kStartThread, rs::returns(sx(started)));
      rs::script(rs::kRpcCall, rs::reply(rs::words({0, 0, 0, 0})));
    });
    const harness::Outcome o = harness::checked_run(kStartServer, s);
    const u32 fr = kSp - 80;
    EXPECT_EQ(rd32(fr + 4), 0x404ED0u);
    EXPECT_EQ(rd32(fr + 8), 0x1FCAF00u);
    EXPECT_EQ(rd32(fr + 0xC), 0x1000u);
    EXPECT_EQ(rd32(fr + 0x10), 0x5FD0F0u);
    EXPECT_EQ(rd32(fr + 0x14), 0x18u);
    ASSERT_EQ(rs::log().size(), 2u);
    EXPECT_EQ(rs::log()[0].target, rs::kRpcCall);
    EXPECT_EQ(rs::log()[0].arg[1], 0xE621u);
    EXPECT_EQ(rs::log()[0].arg[2], 0u);
    EXPECT_EQ(rs::log()[1].target, rs::kStartThread);
    EXPECT_EQ(rs::log()[1].arg[0], 5u);
    EXPECT_EQ(rs::log()[1].arg[1], 0u);
    bool created = false;
    for (const auto& call : o.calls)
      if (call.target == kCreateThread) created = call.a[0] == fr;
    EXPECT_TRUE(created);
    EXPECT_EQ(o.ctx.gpr[v0].lo, started < 0 ? ~0ull : 5u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 139u) << "placed layout";
  }
}

TEST_F(System, RemoteServerThreadRegistersAndServes) {
  const harness::Setup s =
      remote_world(kStackOnly, [](EeContext&) { rs::script(rs::kGetThreadId, rs::returns(7)); });
  const harness::Outcome o = harness::checked_run(kServerThread, s);
  const u64 fr = kSp - 128;
  const std::vector<rs::Call> want = {
      expect(rs::kRpcInit, {0}),
      expect(rs::kGetThreadId, {}),
      expect(rs::kRpcQueueSetup, {fr, 7}),
      expect(rs::kRpcRegisterServer, {fr + 0x20, 0xFFFFFFFF80000603ull, kServerDispatch, 0x1FCC000, 0, 0, fr}),
      expect(rs::kRpcServeLoop, {fr}),
  };
  ASSERT_EQ(rs::log().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rs::log()[i].target, want[i].target) << i;
    const int n = i == 3 ? 7 : i == 2 ? 2 : i == 4 ? 1 : 0;
    for (int j = 0; j < n; ++j) EXPECT_EQ(rs::log()[i].arg[j], want[i].arg[j]) << i << " " << j;
  }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 25u) << "placed layout";
}

TEST_F(System, RemoteServerDispatchCallsTheRecordedCallbacks) {
  // The game's table, here in reverse order of the bodies.
  const u32 bodies[6] = {0x404FE4, 0x404FCC, 0x404FB4, 0x404F98, 0x404F80, 0x404F70};
  // Which slot each body calls and with how many request words.
  struct Body {
    u32 addr, slot;
    int args;
  };
  const Body table[6] = {{0x404F70, 0, 2}, {0x404F80, 1, 1}, {0x404F98, 2, 2},
                         {0x404FB4, 3, 0}, {0x404FCC, 4, 0}, {0x404FE4, 5, 0}};
  for (u32 word0 : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(word0);
    const harness::Setup s = remote_world(kStackOnly, [&](EeContext& c) {
      for (u32 i = 0; i < 6; ++i) {
        wr32(kJumpTable + 4 * i, bodies[i]);
        wr32(kSlots + 4 * i, kit::UnitInfo<0x3F4000>::addr[1 + i]);
      }
      wr32(kData, word0);
      wr32(kData + 4, 0x1111);
      wr32(kData + 8, 0x2222);
      c.gpr[a0].lo = 9;
      c.gpr[a1].lo = kData;
      c.gpr[a2].lo = 12;
    });
    const harness::Outcome o = harness::checked_run(kServerDispatch, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Placed layout: 11 without a case; the bodies 22 to 26 through the table.
    const u64 body_cycles[6] = {22, 23, 23, 24, 23, 26};
    EXPECT_EQ(o.cycles, word0 == 0 || word0 > 6 ? 11u : body_cycles[word0 - 1]);
    if (word0 == 0 || word0 > 6) {
      EXPECT_TRUE(o.calls.empty());
      continue;
    }
    const u32 body = bodies[word0 - 1];
    const Body* b = nullptr;
    for (const Body& t : table)
      if (t.addr == body) b = &t;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kit::UnitInfo<0x3F4000>::addr[1 + b->slot]);
    if (b->args >= 1) {
      EXPECT_EQ(o.calls[0].a[0], 0x1111u);
    }
    if (b->args >= 2) {
      EXPECT_EQ(o.calls[0].a[1], 0x2222u);
    }
  }
}

// ---- entry sweep -----------------------------------------------------------------------

// Enters every entry of the family once at depth 192 with every budget check
// leaving: each must start at its own label and end (return or halt).
TEST_F(System, EntrySweepReachesEveryLabel) {
  testsupport::StderrCapture quiet;
  u32 swept = 0;
  for (u32 e = 1; e <= U404::count; ++e) {
    const u32 at = U404::addr[e];
    if (at >= 0x404508 && at < 0x404AD8) continue;
    if (at >= 0x405090) break;
    SCOPED_TRACE(std::to_string(at));
    harness::reset_run();
    rs::clear_log();
    EeContext& c = ps2::live_context;
    kernel_world(c);
    put_text(kPrefix, kPrefixText);
    put_text(kText, "m");
    c.gpr[a0].lo = kText;
    c.gpr[s0].lo = 1;  // the wake-up's thread
    c.gpr[s1].lo = kText;
    wr32(kClient + 0x24, 1);  // the remote server exists
    c.gpr[s2].lo = kClient;
    if (at == 0x404C28) c.gpr[a0].lo = 2;  // the argument copy's count
    c.pc = at;
    harness::Outcome o;
    const bool endless = at == 0x404B24 || at == 0x404B28;  // the stop after a failed bind
    // The reset packet and the remote request; the copy loops entered at
    // their heads write through a0 (the text) or through destinations left 0;
    // the frame of the largest routine (240 bytes) is made.
    harness::drive(192, true, endless ? 100 : 100000, o, {{kPacket, 0x68}, kRequestWords, {kText, 2}, {0, 0x10}},
                   240);
    ASSERT_FALSE(harness::probes().empty());
    EXPECT_EQ(harness::probes().front(), at);
    if (endless) {
      EXPECT_EQ(ps2::live_context.pc, 0x404B28u | 1u);
    } else {
      EXPECT_TRUE(o.finished || o.halted);
    }
    ++swept;
  }
  harness::reset_run();
  EXPECT_EQ(swept, 53u + 36);
}

}  // namespace
