// The SIF command layer and transport, the RPC client and the module-loading
// client of unit 0x400000, run with the system-call stubs of units 0x3FC000
// and 0x400000 against the real EE kernel, SIF and IOP side. The C library's
// copies (units 0x40C000, 0x410000) and a probe unit at 0x3F0000 (end
// functions, command handlers, a SifGetReg replacement) are played here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gs/gs.h"
#include "hw/hw.h"
#include "iop/boot.h"
#include "iop/cpu.h"
#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "kernel/kernel_state.h"
#include "runtime/clock.h"
#include "runtime/cop.h"
#include "runtime/memory.h"
#include "sif/sif.h"
#include "sif/sif_rpc.h"
#include "sif/sif_servers.h"
#include "tests/generated/common/file_client_machine.h"
#include "tests/generated/common/fresh_machine.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3FC000>;
using U = kit::UnitInfo<0x400000>;
using P = kit::UnitInfo<0x3F0000>;
namespace kn = ps2::kernel;
namespace sif = ps2::sif;

constexpr u32 kSp = 0x1F0000;
constexpr u32 kEie = kStatusEie;

// Guest words of the layer.
constexpr u32 kInitPacket = 0x1FC8A40, kHandlerId = 0x1FC8A54, kBlock = 0x1FC8A58;
constexpr u32 kRx = 0x1FC8980, kSysTable = 0x1FC8A80, kSreg = 0x1FC8B80;
constexpr u32 kRpc = 0x1FCA400, kRpcFlag = 0x4F5670, kReq = 0x1FC8C00, kRoundRobin = 0x1FC9400,
              kIndexed = 0x1FC9C00;
constexpr u32 kLfFlag = 0x4F5678, kLfBuf = 0x1FCAA80, kLfClient = 0x1FCAC80;
constexpr u32 kUncached = 0x20000000;

// Routines.
constexpr u32 kCmdInit = 0x401CB8, kCmdExit = 0x401F30, kGetSreg = 0x401C70, kSetTable = 0x401F58,
              kAddHandler = 0x401F88, kSendCore = 0x401FE0, kSendCmd = 0x402120, kDmaHandler = 0x4021A0,
              kDcache = 0x4022C0, kRpcInit = 0x402370, kRpcExit = 0x402500, kAlloc = 0x402528,
              kFree = 0x4025D0, kNextReply = 0x4025F0, kReplyAt = 0x402620, kEndHandler = 0x402660,
              kBind = 0x4029A8, kCall = 0x402B58, kBusy = 0x402D10, kLfInit = 0x403A28,
              kLfRequest = 0x403AE8, kLfLoadModule = 0x403CC8, kLfNames = 0x403CE8, kLfLoadNames = 0x403DD8,
              kLfGet = 0x403E20, kLfSet = 0x403F10, kIopReboot = 0x403FF0;
constexpr u32 kSetDma = 0x4005A0, kISetDma = 0x4005B0, kSetDChain = 0x4005C0, kISetDChain = 0x4005D0,
              kISignalSema = 0x400210;
constexpr u32 kCopyMemory = 0x40F9B0, kCopyStringN = 0x410368;

using fio_machine::r32;

// ---- units played by the test -----------------------------------------------------------

// What the probe unit saw.
struct Seen {
  u32 target;
  u32 a0, a1;
  std::vector<u8> bytes;  // a command handler's packet copy, as it was during the call
};
std::vector<Seen> g_seen;

u32 probe_end() { return P::addr[1]; }      // an end function
u32 probe_handler() { return P::addr[2]; }  // a command handler
u32 probe_getreg() { return P::addr[3]; }   // SifGetReg with some registers answering otherwise
std::vector<std::pair<u32, u32>> g_getreg = {{0x80000002u, 0}};

void copy_guest(u32 dst, u32 src, u32 n) {
  for (u32 i = 0; i < n; ++i) ps2::ee_ram[(dst + i) & 0x1FFFFFF] = ps2::ee_ram[(src + i) & 0x1FFFFFF];
}

}  // namespace

void unit_003f0000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= P::count ? P::addr[e] : 0;
  Seen s{target, r32(c, a0), r32(c, a1), {}};
  if (target == probe_handler()) s.bytes.assign(ram(s.a0 & 0x1FFFFFF), ram(s.a0 & 0x1FFFFFF) + 112);
  g_seen.push_back(s);
  harness::stub_enter(c, target, d);
  if (target == probe_getreg()) {
    u32 v = sif::get_reg(s.a0);
    for (const auto& [reg, value] : g_getreg)
      if (reg == s.a0) v = value;
    c.gpr[v0].lo = sx(v);
  }
}
HARNESS_UNIT_STEP(003f0000)

// guest_copy_memory and guest_copy_string_n do their work; other entries record.
void unit_0040c000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x40C000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 dst = r32(c, a0), src = r32(c, a1), n = r32(c, a2);
  harness::stub_enter(c, target, d);
  if (target == kCopyMemory) {
    copy_guest(dst, src, n);
    c.gpr[v0].lo = sx(dst);
  }
}
HARNESS_UNIT_STEP(0040c000)
void unit_00410000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x410000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 dst = r32(c, a0), src = r32(c, a1), n = r32(c, a2);
  harness::stub_enter(c, target, d);
  if (target == kCopyStringN) {
    bool ended = false;
    for (u32 i = 0; i < n; ++i) {
      const u8 b = ended ? 0 : ps2::ee_ram[(src + i) & 0x1FFFFFF];
      ps2::ee_ram[(dst + i) & 0x1FFFFFF] = b;
      ended = ended || b == 0;
    }
    c.gpr[v0].lo = sx(dst);
  }
}
HARNESS_UNIT_STEP(00410000)

namespace {

// ---- the machine --------------------------------------------------------------------------

// What these tests add to the file client's fresh machine (the layer's words
// garbage, the RPC layer not set up): the field back at 0, so that vblank
// counts start alike, and the loadfile client unbound.
void sif_fresh() {
  ps2::gs::priv_regs.field = 0;
  wr32(kLfFlag, 0xFFFFFFFF);
  g_seen.clear();
}

void fresh_machine(EeContext& c) {
  fio_machine::fresh_machine(c);
  sif_fresh();
}

using fio_machine::times;

// Its own type, so that the calls below find this file's runs and not the
// file client's by their argument.
struct Machine {
  std::function<void(EeContext&)> init;  // after the fresh machine
  std::vector<harness::Region> memory;
  std::vector<harness::Span> writes = {};  // besides the system layer's buffers and the stack
};

// The whole machine's run, with what the probe unit saw.
struct MachineRun : fio_machine::MachineRun {
  std::vector<Seen> seen;
};

MachineRun run_machine(u32 start, const Machine& m, harness::Mode mode = harness::Mode::plain, u64 max_turns = 400000) {
  const fio_machine::Machine sif_machine{[&m](EeContext& c) {
    sif_fresh();
    if (m.init) m.init(c);
    g_seen.clear();
  }, m.memory, m.writes};
  return {fio_machine::run_machine(start, sif_machine, mode, max_turns), g_seen};
}

// The three modes of the harness on the whole machine, interrupts and thread
// switches included: registers, memory and what the probe unit saw agree;
// the plain run is returned. The charged cycles are not compared: a mode
// that unwinds at every call gives the run loop its turn earlier, so an
// answer from the IOP can arrive before a WaitSema (which then does not
// switch) or after fewer polls of a wait loop. The routines' own charges are
// compared where nothing waits, through harness::checked_run.
MachineRun checked_machine(u32 start, const Machine& m) {
  const MachineRun ref = run_machine(start, m);
  EXPECT_TRUE(ref.finished) << std::hex << start << ": the plain run did not return";
  fio_machine::expect_callers_registers(start, ref);
  for (harness::Mode mode : {harness::Mode::depth192, harness::Mode::forced_leave}) {
    const MachineRun o = run_machine(start, m, mode);
    SCOPED_TRACE(harness::mode_name(mode));
    EXPECT_TRUE(o.finished) << std::hex << "pc 0x" << o.ctx.pc << (o.halted ? " halted: " + ps2::halt_reason() : "");
    fio_machine::expect_callers_registers(start, o);
    EXPECT_TRUE(harness::same_context(ref.ctx, o.ctx));
    EXPECT_EQ(ref.memory, o.memory);
    EXPECT_EQ(ref.seen.size(), o.seen.size());
    for (size_t i = 0; i < std::min(ref.seen.size(), o.seen.size()); ++i) {
      EXPECT_EQ(ref.seen[i].target, o.seen[i].target);
      EXPECT_EQ(ref.seen[i].a0, o.seen[i].a0);
      EXPECT_EQ(ref.seen[i].bytes, o.seen[i].bytes);
    }
  }
  return run_machine(start, m);
}

// `writes`: what the routine run may store besides the stack (see the
// families' regions below).
harness::Setup setup(std::function<void(EeContext&)> more = nullptr, std::vector<harness::Region> memory = {},
                     std::vector<harness::Span> writes = {}) {
  harness::Setup s = harness::chained(fresh_machine, std::move(more), std::move(memory));
  s.memory.push_back({ram(0x1FC8900), 0x1FCAD00 - 0x1FC8900});
  s.memory.push_back({ram(kSp - 0x200), 0x200});
  s.writes = std::move(writes);
  return s;
}
harness::Setup setup(std::function<void(EeContext&)> more, std::vector<harness::Span> writes) {
  return setup(std::move(more), {}, std::move(writes));
}

// The charged cycles asserted below come from the placed layout of the units
// as written (the descriptions state none), with 300 for each system call.

// ---- what the routines may store ----------------------------------------------------------

// The channel-5 handler empties the receive buffer's size byte (through the
// uncached address the block names); the two system handlers store a
// software register or the IOP's command-buffer address.
const std::vector<harness::Span> kHandlerWrites = {{kRx | kUncached, 1}, fio_machine::kSoftRegs, {kBlock + 8, 4}};
// A send writes the packet's header words 0-2 (word 3 is the caller's).
std::vector<harness::Span> header_of(u32 packet) { return {{packet, 12}}; }
// Allocation: the counter, and the flags, address and id words of any
// request packet (through the pool's uncached base).
std::vector<harness::Span> alloc_writes() {
  std::vector<harness::Span> w = {{kRpc, 4}};
  for (u32 i = 0; i < 32; ++i) w.push_back({(kReq | kUncached) + 64 * i + 0x10, 12});
  return w;
}
// Freeing a packet: its flags and id words.
std::vector<harness::Span> freed(u32 packet) { return {{packet + 0x10, 4}, {packet + 0x18, 4}}; }
constexpr harness::Span kNextReplyWrite{kRpc + 0x24, 4};

class U11Sif : public UnitTest<0x3FC000, 0x400000, 0x3F0000, 0x40C000, 0x410000, 0x404000> {
 protected:
  void TearDown() override { harness::reset_run(); }
};

// A command layer as guest_sif_cmd_init leaves it, written directly: the
// receive buffer, the IOP's command buffer, both tables and the registers.
void command_layer(u32 user_table = 0, u32 user_slots = 0) {
  const u32 block[8] = {kRx | kUncached, 0x21FC8A00, sif::kIopCommandBuffer, kSysTable, 32, user_table, user_slots,
                        kSreg};
  std::memcpy(ram(kBlock), block, sizeof block);
  std::memset(ram(kSysTable), 0, 0x180);
}

// ---- command layer -------------------------------------------------------------------------

TEST_F(U11Sif, CommandInitFillsTheBlockInstallsTheHandlerFirstAndAnnouncesTheBuffer) {
  const harness::Outcome o = harness::checked_run(kCmdInit, setup([](EeContext& c) {
    // Another channel-5 handler is already there; D_STAT's channel-5 status is set.
    c.gpr[a0].lo = 5;
    c.gpr[a1].lo = 0x3F0000;
    c.gpr[a2].lo = sx(0xFFFFFFFF);
    c.gpr[a3].lo = 0;
    c.gpr[v1].lo = 18;
    c.pc = 4;
    ee_syscall(c, 0);
    ps2::hw::state.dstat |= 0x20;
    c.cop0[kCop0Status] = kEie | 1;
  }, fio_machine::kCmdLayerSetup));
  // Placed layout of the units as written, with the system calls it makes
  // (FlushCache, SifSetDChain, AddDmacHandler, EnableDmac, SifGetReg and
  // SifSetReg twice, SifSetDma; 300 each).
  EXPECT_EQ(o.cycles, 3576u);
  const u32 want[8] = {0x21FC8980, 0x21FC8A00, sif::kIopCommandBuffer, kSysTable, 32, 0, 0, kSreg};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd32(kBlock + 4 * i), want[i]) << "block +" << 4 * i;
  EXPECT_EQ(rd32(kSysTable), 0x401C60u);
  EXPECT_EQ(rd32(kSysTable + 4), kBlock);
  EXPECT_EQ(rd32(kSysTable + 8), 0x401C40u);
  EXPECT_EQ(rd32(kSysTable + 12), kBlock);
  for (u32 a = kSysTable + 16; a < kSreg + 0x80; a += 4) ASSERT_EQ(rd32(a), 0u) << std::hex << a;
  // The packet handler is first in channel 5's list, its id recorded.
  const auto& list = kn::kstate().dmac_handlers;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].handler, kDmaHandler);
  EXPECT_EQ(list[0].cause, 5u);
  EXPECT_EQ(static_cast<i32>(rd32(kHandlerId)), list[0].id);
  // D_STAT: status clear, mask set; EIE on afterwards.
  EXPECT_EQ(ps2::hw::state.dstat & 0x20, 0u);
  EXPECT_NE(ps2::hw::state.dstat & (1u << 21), 0u);
  EXPECT_EQ(o.ctx.cop0[kCop0Status] & kEie, kEie);
  // SifGetReg(0x80000000) reads 0: the IOP's buffer from register 2, then
  // command 0x80000002 names the receive buffer's cached address.
  EXPECT_EQ(sif::state.ee_rx_buffer, kRx);
  EXPECT_EQ(rd32(kInitPacket + 8), 0x80000002u);
  EXPECT_EQ(rd32(kInitPacket + 0x0C), 0u);
  EXPECT_EQ(rd32(kInitPacket + 0x10), kRx);
  EXPECT_EQ(rd32(kInitPacket) & 0xFF, 20u);
  EXPECT_GT(r32(o.ctx, v0), 0u) << "the sender's transfer id";
  EXPECT_EQ(times(harness::probes(), kSetDChain), 1u) << "D5_CHCR.STR is clear";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2, s3}) EXPECT_EQ(o.ctx.gpr[r].lo, 0u);
}

// Software register 0x80000000 already holding the IOP's buffer (a guest
// replacement of SifGetReg): no wait for the IOP, command 0x80000000 sent,
// the packet's +0x0C left as it was.
TEST_F(U11Sif, CommandInitWithThePublishedBufferSendsTheChangeAddressCommand) {
  g_getreg = {{0x80000000u, 0x1E400}};
  harness::Outcome o;
  {
    testsupport::StderrCapture err;
    o = harness::checked_run(kCmdInit, setup([](EeContext&) { wr32(0x1800 + 4 * 122, probe_getreg()); },
                                             fio_machine::kCmdLayerSetup));
  }
  g_getreg = {{0x80000002u, 0}};
  EXPECT_EQ(rd32(kBlock + 8), 0x1E400u);
  EXPECT_EQ(rd32(kInitPacket + 8), 0x80000000u);
  EXPECT_EQ(rd32(kInitPacket + 0x0C), 0xA5A5A5A5u);
  EXPECT_EQ(rd32(kInitPacket + 0x10), kRx);
  EXPECT_EQ(times(harness::probes(), 0x401EA8), 0u) << "no wait for the IOP";
  EXPECT_GT(r32(o.ctx, v0), 0u);
}

// The words past a routine's last instruction and those no path reaches hold
// no code: reaching one ends the run as a miss.
TEST_F(U11Sif, WordsWithoutEntriesHoldNoCode) {
  EXPECT_TRUE(harness::no_code_at({0x401C5Cu, 0x401C88u, 0x401FB4u, 0x40215Cu, 0x402348u, 0x402524u, 0x402618u,
                                   0x402AC4u, 0x402D0Cu, 0x402D38u, 0x403AC4u, 0x403B98u, 0x403C10u, 0x403EF0u,
                                   0x403FE8u}));
}

TEST_F(U11Sif, CommandExitDisablesChannelFiveAndRemovesTheHandler) {
  const harness::Outcome o = harness::checked_run(kCmdExit, setup([](EeContext& c) {
    const EeContext keep = c;
    c.gpr[ra].lo = 0x1000;
    c.pc = kCmdInit;
    harness::Outcome init;
    harness::drive(harness::Mode::plain, 100, init, fio_machine::kCmdLayerSetup);
    EXPECT_TRUE(init.finished);
    c = keep;
  }));
  EXPECT_EQ(o.cycles, 2u * 300u + 42u) << "placed layout, with DisableDmac and RemoveDmacHandler";
  EXPECT_TRUE(kn::kstate().dmac_handlers.empty());
  EXPECT_EQ(ps2::hw::state.dstat & (1u << 21), 0u);
  EXPECT_EQ(r32(o.ctx, v0), 0u);
  EXPECT_EQ(rd32(kBlock + 8), sif::kIopCommandBuffer) << "the block stays";
}

TEST_F(U11Sif, HandlersGoIntoTheTableTheirNumberNames) {
  struct Case {
    u32 number;
    u32 slot_addr;
  };
  constexpr u32 kUserTable = 0x1F8000;
  const Case cases[] = {{0x80000003u, 0x1FC8A98}, {3, kUserTable + 0x18}, {0x80000000u, kSysTable},
                        {0, kUserTable}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.number);
    const harness::Outcome o = harness::checked_run(kAddHandler, setup([&k](EeContext& c) {
      command_layer(kUserTable, 8);
      std::memset(ram(kUserTable), 0, 0x40);
      c.gpr[a0].lo = sx(k.number);
      c.gpr[a1].lo = 0x123450;
      c.gpr[a2].lo = 0xD00D;
    }, {{k.slot_addr, 8}}));
    EXPECT_EQ(o.cycles, k.number >> 31 ? 11u : 9u) << "placed layout: the system table's two more";
    EXPECT_EQ(rd32(k.slot_addr), 0x123450u);
    EXPECT_EQ(rd32(k.slot_addr + 4), 0xD00Du);
  }
  // The user table swaps in whole; its contents are not touched.
  const harness::Outcome o = harness::checked_run(kSetTable, setup([](EeContext& c) {
    command_layer(kUserTable, 8);
    wr32(0x1F9000, 0x77);
    c.gpr[a0].lo = 0x1F9000;
    c.gpr[a1].lo = 3;
  }, {{kBlock + 0x14, 8}}));
  EXPECT_EQ(o.cycles, 6u) << "placed layout of the units as written";
  EXPECT_EQ(r32(o.ctx, v0), kUserTable);
  EXPECT_EQ(rd32(kBlock + 0x14), 0x1F9000u);
  EXPECT_EQ(rd32(kBlock + 0x18), 3u);
  EXPECT_EQ(rd32(0x1F9000), 0x77u);
}

// ---- the channel-5 handler ---------------------------------------------------------------

struct Received {
  const char* what;
  std::vector<u32> packet;  // into the receive buffer
  u32 user_slots;
  bool dispatched;          // the probe handler ran
  u32 data;                 // with this data word
  u64 cycles;
};

TEST_F(U11Sif, TheHandlerCopiesFreesAndDispatchesByTable) {
  constexpr u32 kUserTable = 0x1F8000;
  const Received cases[] = {
      {"system command 8", {16, 0, 0x80000008u, 0}, 0, true, 0x5151, 362},
      {"user command 5", {20, 0, 5, 0, 0xBEEF}, 6, true, 0x6161, 365},
      {"user command 5 past the count", {20, 0, 5, 0, 0xBEEF}, 5, false, 0, 356},
      {"user command 6 without a function", {16, 0, 6, 0}, 8, false, 0, 354},
      {"user command 0, the first user slot", {20, 0, 0, 0, 0xBEEF}, 6, true, 0x7171, 365},
      {"system command with bit 30: past the table", {16, 0, 0xC0000008u, 0}, 0, false, 0, 352},
      {"user command 5 with a count of -1", {20, 0, 5, 0, 0xBEEF}, 0xFFFFFFFFu, false, 0, 356},
      {"system command 9 without a function", {16, 0, 0x80000009u, 0}, 0, false, 0, 356},
      {"empty buffer", {0, 0, 0x80000008u, 0}, 0, false, 0, 15},
  };
  for (const Received& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kDmaHandler, setup([&k](EeContext& c) {
      command_layer(kUserTable, k.user_slots);
      std::memset(ram(kUserTable), 0, 0x40);
      wr32(kSysTable + 8 * 8, probe_handler());
      wr32(kSysTable + 8 * 8 + 4, 0x5151);
      wr32(kUserTable + 8 * 5, probe_handler());
      wr32(kUserTable + 8 * 5 + 4, 0x6161);
      wr32(kUserTable, probe_handler());
      wr32(kUserTable + 4, 0x7171);
      std::memcpy(ram(kRx), k.packet.data(), k.packet.size() * 4);
      c.gpr[s0].lo = 0x5A5A;
      c.cop0[kCop0Status] = 0;
    }, kHandlerWrites));
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout, with SifSetDChain (300) when a packet came";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5A5Au);
    EXPECT_EQ(o.ctx.cop0[kCop0Status] & kEie, kEie);
    EXPECT_EQ(ram(kRx)[0], 0u);
    const bool empty = k.packet[0] == 0;
    EXPECT_EQ(times(harness::probes(), kISetDChain), empty ? 0u : 1u);
    ASSERT_EQ(g_seen.size(), k.dispatched ? 1u : 0u);
    if (k.dispatched) {
      EXPECT_EQ(g_seen[0].a0, kSp - 0x90) << "the copy on the handler's frame";
      EXPECT_EQ(g_seen[0].a1, k.data);
      std::vector<u8> want(k.packet.size() * 4);
      std::memcpy(want.data(), k.packet.data(), want.size());
      want[0] = 0;  // emptied before the copy
      EXPECT_TRUE(std::equal(want.begin(), want.end(), g_seen[0].bytes.begin()));
    }
  }
}

// A size byte of 20 moves two quadwords; from 113 (eight quadwords, the
// bound) to 255 only what the 112-byte copy area holds, so the saved s0 and
// ra survive.
TEST_F(U11Sif, TheCopyStopsAtTheEndOfTheCopyArea) {
  for (const u32 size : {20u, 112u, 113u, 128u, 255u}) {
    SCOPED_TRACE(size);
    const harness::Outcome o = harness::checked_run(kDmaHandler, setup([size](EeContext& c) {
      command_layer(0x1F8000, 8);
      std::memset(ram(0x1F8000), 0, 0x40);
      wr32(0x1F8000 + 8 * 7, probe_handler());
      for (u32 i = 0; i < 0xD0; ++i) ram(kRx)[i] = static_cast<u8>(0x40 + i);  // up to the block
      wr32(kRx, size);
      wr32(kRx + 8, 7);
      std::memset(ram(kSp - 0x90), 0xEE, 0x90);
      c.gpr[s0].lo = 0x1234;
    }, kHandlerWrites));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x1234u);
    const u32 copied = std::min((size + 15) / 16, 7u) * 16;
    ASSERT_EQ(g_seen.size(), 1u);
    for (u32 i = 16; i < copied; ++i) ASSERT_EQ(g_seen[0].bytes[i], static_cast<u8>(0x40 + i)) << i;
    for (u32 i = copied; i < 112; ++i) ASSERT_EQ(g_seen[0].bytes[i], 0xEE) << i;
  }
}

TEST_F(U11Sif, SystemCommandsSetTheRegistersAndTheIopBuffer) {
  // 0x80000001 {2, 0x1234} then guest_sif_get_sreg(2).
  harness::checked_run(kDmaHandler, setup([](EeContext&) {
    command_layer();
    wr32(kSysTable, 0x401C60);
    wr32(kSysTable + 4, kBlock);
    wr32(kSysTable + 8, 0x401C40);
    wr32(kSysTable + 12, kBlock);
    const u32 p[6] = {24, 0, 0x80000001u, 0, 2, 0x1234};
    std::memcpy(ram(kRx), p, sizeof p);
  }, kHandlerWrites));
  EXPECT_EQ(rd32(0x1FC8B88), 0x1234u);
  const harness::Outcome o = harness::checked_run(kGetSreg, setup([](EeContext& c) {
    wr32(0x1FC8B88, 0x1234);
    c.gpr[a0].lo = 2;
  }));
  EXPECT_EQ(o.cycles, 6u) << "placed layout of the units as written";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1234u);
  // 0x80000000 {0x1F000} moves the IOP's command buffer.
  harness::checked_run(kDmaHandler, setup([](EeContext&) {
    command_layer();
    wr32(kSysTable, 0x401C60);
    wr32(kSysTable + 4, kBlock);
    const u32 p[5] = {20, 0, 0x80000000u, 0, 0x1F000};
    std::memcpy(ram(kRx), p, sizeof p);
  }, kHandlerWrites));
  EXPECT_EQ(rd32(kBlock + 8), 0x1F000u);
}

// ---- sending -------------------------------------------------------------------------------

struct Send {
  const char* what;
  u32 mode, size, extra_size;
  u32 v0_nonzero;  // sent
  u32 walks;       // guest_dcache_range calls
  u64 cycles;
};

TEST_F(U11Sif, SendBuildsOneOrTwoTransfersAndRefusesBadSizes) {
  constexpr u32 kPacket = 0x1F8000, kExtra = 0x1F8400, kExtraDst = 0x30000;
  const Send cases[] = {
      {"size 15", 0, 15, 0, false, 0, 8},        {"size 113", 0, 113, 0, false, 0, 8},
      {"size 16", 0, 16, 0, true, 1, 382},       {"size 112", 0, 112, 0, true, 1, 386},
      {"extra block", 0, 32, 40, true, 1, 393},  {"extra block walked", 4, 32, 40, true, 2, 418},
      {"interrupt form", 1, 16, 0, true, 1, 384},
  };
  for (const Send& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup send_setup = setup([&k](EeContext& c) {
      command_layer();
      for (u32 i = 0; i < 112; ++i) ram(kPacket)[i] = static_cast<u8>(0x30 + i);
      for (u32 i = 0; i < 64; ++i) ram(kExtra)[i] = static_cast<u8>(0x90 + i);
      std::memset(iop_ram + kExtraDst, 0, 64);
      c.gpr[a0].lo = 0x12;
      c.gpr[a1].lo = k.mode;
      c.gpr[a2].lo = kPacket;
      c.gpr[a3].lo = k.size;
      c.gpr[t0].lo = kExtra;
      c.gpr[t1].lo = kExtraDst;
      c.gpr[t2].lo = k.extra_size;
    }, {{ram(0x1F8000), 0x800}}, header_of(kPacket));
    harness::Outcome o;
    {
      testsupport::StderrCapture quiet;
      o = harness::checked_run(kSendCore, send_setup);
    }
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout of the units as written, with SifSetDma (300) when sent";
    testsupport::StderrCapture err;
    harness::run(kSendCore, harness::Mode::plain, send_setup);
    EXPECT_EQ(times(harness::probes(), kDcache), k.walks);
    if (!k.v0_nonzero) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      for (u32 i = 0; i < 112; ++i) ASSERT_EQ(ram(kPacket)[i], static_cast<u8>(0x30 + i));
      continue;
    }
    EXPECT_NE(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(times(harness::probes(), kSetDma), k.mode & 1 ? 0u : 1u);
    EXPECT_EQ(times(harness::probes(), kISetDma), k.mode & 1 ? 1u : 0u);
    // The header as sent; the option word travels unchanged.
    EXPECT_EQ(rd32(kPacket), k.size | k.extra_size << 8);
    EXPECT_EQ(rd32(kPacket + 4), k.extra_size ? kExtraDst : 0u);
    EXPECT_EQ(rd32(kPacket + 8), 0x12u);
    EXPECT_EQ(rd32(kPacket + 12), 0x3F3E3D3Cu);
    // The records on the frame, the extra block first.
    const u32 frame = kSp - 0x90;
    const u32 first = k.extra_size ? frame + 16 : frame;
    if (k.extra_size) {
      const u32 want[4] = {kExtra, kExtraDst, k.extra_size, 0};
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(frame + 4 * i), want[i]);
      EXPECT_EQ(iop_ram[kExtraDst], 0x90u) << "the SIF copied the extra block";
    }
    const u32 want[4] = {kPacket, sif::kIopCommandBuffer, k.size, 0x44};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(first + 4 * i), want[i]);
    char line[96];
    std::snprintf(line, sizeof line, "[sif] command 0x00000012 has no handler (from ee buffer 0x%08X)", kPacket);
    EXPECT_EQ(err.lines(), std::vector<std::string>{line}) << "the packet reached the IOP";
  }
}

// The two entry forms hand their arguments on one place and pick the mode.
TEST_F(U11Sif, SendAndInterruptSendPassTheirArgumentsToTheCore) {
  constexpr u32 kPacket = 0x1F8000, kExtra = 0x1F8400, kExtraDst = 0x30000;
  for (const auto& [start, stub] : {std::pair{kSendCmd, kSetDma}, std::pair{0x402160u, kISetDma}}) {
    SCOPED_TRACE(testing::Message() << std::hex << start);
    const harness::Setup st = setup([](EeContext& c) {
      command_layer();
      std::memset(ram(kPacket), 0, 64);
      c.gpr[a0].lo = sx(0x80000012u);
      c.gpr[a1].lo = kPacket;
      c.gpr[a2].lo = 48;
      c.gpr[a3].lo = kExtra;
      c.gpr[t0].lo = kExtraDst;
      c.gpr[t1].lo = 24;
    }, {{ram(0x1F8000), 0x800}}, header_of(kPacket));
    harness::Outcome o;
    {
      testsupport::StderrCapture quiet;
      o = harness::checked_run(start, st);
    }
    EXPECT_EQ(o.cycles, start == kSendCmd ? 408u : 410u) << "placed layout, with SifSetDma (300)";
    EXPECT_NE(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(times(harness::probes(), stub), 1u);
    EXPECT_EQ(rd32(kPacket), 48u | 24u << 8);
    EXPECT_EQ(rd32(kPacket + 4), kExtraDst);
    EXPECT_EQ(rd32(kPacket + 8), 0x80000012u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// The lines a range touches, from the walk's end state.
TEST_F(U11Sif, CacheWalkCoversEveryLineOfTheRange) {
  struct Case {
    u32 start, size, lines;
    u64 cycles;
  };
  const Case cases[] = {{0x1003F, 2, 2, 26},       {0x10000, 0, 0, 4},  {0x10000, 64, 1, 22}, {0x10010, 64 * 9, 10, 38},
                        {0x10000, 64 * 16, 16, 39}, {0x10000, static_cast<u32>(-8), 0, 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start << " " << k.size);
    const harness::Outcome o = harness::checked_run(kDcache, setup([&k](EeContext& c) {
      c.gpr[a0].lo = k.start;
      c.gpr[a1].lo = sx(k.size);
      c.gpr[t0].lo = 0x777;
    }));
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout of the units as written";
    if (k.lines == 0) {
      EXPECT_EQ(o.ctx.gpr[t0].lo, 0x777u);
      continue;
    }
    EXPECT_EQ(r32(o.ctx, t0), (k.start & ~63u) + 64 * (k.lines & 7) + 512 * (k.lines >> 3));
    EXPECT_EQ(times(harness::probes(), 0x4022F4), k.lines & 7);
    EXPECT_EQ(times(harness::probes(), 0x402314), k.lines >> 3);
  }
}


// ---- RPC client ------------------------------------------------------------------------------

// One system call from the host on the live context; v0.
i64 sys(i32 n, u32 x0 = 0, u32 x1 = 0) { return u11_machine::syscall(n, {x0, x1}); }

// A guest routine run to its end on the live machine (the context is put
// back afterwards, the machine keeps what the routine did); v0. It may store
// into the system layer's buffers and `writes`.
i64 guest(u32 start, std::vector<u32> args = {}, u32 ninth = 0, const Spans& writes = {}) {
  EeContext& c = ps2::live_context;
  const EeContext keep = c;
  const u32 regs[8] = {a0, a1, a2, a3, t0, t1, t2, t3};
  for (size_t i = 0; i < args.size() && i < 8; ++i) c.gpr[regs[i]].lo = sx(args[i]);
  c.gpr[sp].lo = kSp - 0x400;
  wr32(kSp - 0x400, ninth);
  c.gpr[ra].lo = 0x1000;
  c.pc = start;
  const u11_machine::Turns r = u11_machine::drive(harness::Mode::plain, 400000, fio_machine::kLayerWrites + writes);
  EXPECT_TRUE(r.finished) << std::hex << "guest 0x" << start;
  const i64 v = static_cast<i64>(c.gpr[v0].lo);
  c = keep;
  return v;
}

// Arguments of a routine run by the machine.
void args(EeContext& c, std::vector<u32> list, u32 ninth = 0) {
  const u32 regs[8] = {a0, a1, a2, a3, t0, t1, t2, t3};
  for (size_t i = 0; i < list.size() && i < 8; ++i) c.gpr[regs[i]].lo = sx(list[i]);
  wr32(kSp, ninth);
}

using fio_machine::layer_memory;
using fio_machine::stack_memory;

// The RPC layer set up through the runtime: SifGetReg(0x80000002) answers
// 1, so the set-up returns that answer without announcing anything.
TEST_F(U11Sif, RpcInitSetsUpThePoolsAndTheFourSystemCommands) {
  const MachineRun o = checked_machine(kRpcInit, {nullptr, {layer_memory(), stack_memory()}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kRpcFlag), 1u);
  const u32 want[10] = {1, 0x21FC8C00, 32, 0, 0, 0x21FC9400, 32, 0x21FC9C00, 32, 0};
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(rd32(kRpc + 4 * i), want[i]) << "block +" << 4 * i;
  const std::pair<u32, u32> slots[] = {{8, 0x402660}, {9, 0x4028F8}, {10, 0x402AC8}, {12, 0x402710}};
  for (const auto& [n, fn] : slots) {
    EXPECT_EQ(rd32(kSysTable + 8 * n), fn) << n;
    EXPECT_EQ(rd32(kSysTable + 8 * n + 4), kRpc) << n;
  }
  EXPECT_EQ(rd32(0x1FC8C48), 0u) << "no announcement";
  EXPECT_EQ(ps2::hw::state.dstat & 0x20, 0u);
  EXPECT_NE(ps2::hw::state.dstat & (1u << 21), 0u);
  EXPECT_EQ(o.ctx.cop0[kCop0Status] & kEie, kEie);
}

// With SifGetReg(0x80000002) answering 0 (a guest replacement of system call
// 122), the set-up announces the EE and waits for the IOP's answer, which
// arrives through the channel-5 handler as software register 0.
TEST_F(U11Sif, RpcInitHandshakeWaitsForTheIopsAnswer) {
  const Machine m{[](EeContext&) { wr32(0x1800 + 4 * 122, probe_getreg()); }, {layer_memory(), stack_memory()}};
  const MachineRun o = checked_machine(kRpcInit, m);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "SifSetReg's answer";
  EXPECT_EQ(rd32(kSreg), 1u) << "software register 0, from the IOP";
  EXPECT_EQ(rd32(0x1FC8C4C), 1u);
  EXPECT_EQ(rd32(0x1FC8C48), 0x80000002u);
  EXPECT_EQ(ps2::hw::state.dstat & 0x20, 0u);
  // A second set-up returns the flag and changes nothing.
  std::vector<u8> before(ram(0x1FC8900), ram(0x1FCAD00));
  EXPECT_EQ(guest(kRpcInit), 1);
  EXPECT_EQ(std::vector<u8>(ram(0x1FC8900), ram(0x1FCAD00)), before);
  // The exit undoes the flag and the handler; the next set-up starts over.
  guest(kRpcExit);
  EXPECT_EQ(rd32(kRpcFlag), 0u);
  EXPECT_TRUE(kn::kstate().dmac_handlers.empty());
}

// A pool block written directly: counter, base, 32 packets, all free.
void pool(u32 counter) {
  const u32 block[10] = {counter, 0x21FC8C00, 32, 0, 0, 0x21FC9400, 32, 0x21FC9C00, 32, 0};
  std::memcpy(ram(kRpc), block, sizeof block);
  for (u32 i = 0; i < 32; ++i) {
    wr32(kReq + 64 * i + 0x10, 0);
    wr32(kReq + 64 * i + 0x18, 0);
  }
}

TEST_F(U11Sif, AllocationTakesTheFirstFreePacketWithAFreshId) {
  struct Case {
    const char* what;
    u32 counter;
    u32 in_use;  // packets 0..in_use-1 taken
    u32 count;   // the pool's size word
    u32 packet;  // index, or ~0u for none
    u32 id, counter_after;
    u64 cycles;
  };
  const Case cases[] = {
      {"first after set-up", 1, 0, 32, 0, 2, 2, 34},   {"second", 2, 1, 32, 1, 3, 3, 42},
      {"counter 0", 0, 0, 32, 0, 1, 2, 36},            {"last one", 40, 31, 32, 31, 41, 41, 282},
      {"all in use", 7, 32, 32, ~0u, 0, 7, 277},       {"empty pool", 7, 0, 0, ~0u, 0, 7, 15},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kAlloc, setup([&k](EeContext& c) {
      pool(k.counter);
      wr32(kRpc + 8, k.count);
      for (u32 i = 0; i < k.in_use; ++i) wr32(kReq + 64 * i + 0x10, (i << 16) | 5);
      c.gpr[a0].lo = kRpc;
      c.cop0[kCop0Status] = kEie | 1;
    }, alloc_writes()));
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout of the units as written";
    EXPECT_EQ(o.ctx.cop0[kCop0Status] & kEie, kEie);
    EXPECT_EQ(rd32(kRpc), k.counter_after);
    if (k.packet == ~0u) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      continue;
    }
    const u32 p = kReq + 64 * k.packet;
    EXPECT_EQ(r32(o.ctx, v0), p | kUncached);
    EXPECT_EQ(rd32(p + 0x10), (k.packet << 16) | 5);
    EXPECT_EQ(rd32(p + 0x18), k.id);
    EXPECT_EQ(rd32(p + 0x14), p | kUncached);
  }
}

TEST_F(U11Sif, ReplyPacketsRoundRobinAndByIndex) {
  // The round-robin index wraps after 32.
  for (const auto& [next, packet] : {std::pair{0u, 0u}, {31u, 31u}, {32u, 0u}, {33u, 1u}}) {
    const harness::Outcome o = harness::checked_run(kNextReply, setup([next](EeContext& c) {
      pool(1);
      wr32(kRpc + 0x24, next);
      c.gpr[a0].lo = kRpc;
    }, {kNextReplyWrite}));
    EXPECT_EQ(o.cycles, 10u) << "placed layout of the units as written";
    EXPECT_EQ(r32(o.ctx, v0), (kRoundRobin + 64 * packet) | kUncached) << next;
    EXPECT_EQ(rd32(kRpc + 0x24), packet + 1);
  }
  struct At {
    i32 index;
    u32 want;
    u64 cycles;
  };
  const At cases[] = {{0, kIndexed | kUncached, 12}, {31, (kIndexed + 0x7C0) | kUncached, 12},
                      {32, (kRoundRobin + 64 * 5) | kUncached, 24}, {-1, (kRoundRobin + 64 * 5) | kUncached, 22}};
  for (const At& k : cases) {
    const harness::Outcome o = harness::checked_run(kReplyAt, setup([&k](EeContext& c) {
      pool(1);
      wr32(kRpc + 0x24, 5);
      c.gpr[a0].lo = kRpc;
      c.gpr[a1].lo = sx(static_cast<u32>(k.index));
    }, {kNextReplyWrite}));
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout of the units as written";
    EXPECT_EQ(r32(o.ctx, v0), k.want) << k.index;
  }
}

TEST_F(U11Sif, BusyFollowsTheClientsOwnPacket) {
  constexpr u32 kClient = 0x1F8000, kPacket = kReq + 64 * 3;
  struct Case {
    const char* what;
    u32 packet, client_id, packet_id, flags;
    u64 busy;
    u64 cycles;
  };
  const Case cases[] = {
      {"no request", 0, 9, 9, 5, 0, 5},          {"in flight", kPacket | kUncached, 9, 9, 0x30005, 1, 10},
      {"answered", kPacket, 9, 0, 0x30004, 0, 9}, {"reused by another", kPacket, 9, 12, 0x30005, 0, 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kBusy, setup([&k](EeContext& c) {
      wr32(kClient, k.packet);
      wr32(kClient + 4, k.client_id);
      wr32(kPacket + 0x18, k.packet_id);
      wr32(kPacket + 0x10, k.flags);
      c.gpr[a0].lo = kClient;
    }));
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout of the units as written";
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.busy);
  }
  // Freeing clears the use bit and the id, nothing else.
  const harness::Outcome f = harness::checked_run(kFree, setup([](EeContext& c) {
    wr32(kPacket + 0x10, 0x30005);
    wr32(kPacket + 0x18, 9);
    wr32(kPacket + 0x14, 0x1234);
    c.gpr[a0].lo = kPacket | kUncached;
  }, freed(kPacket | kUncached)));
  EXPECT_EQ(f.cycles, 6u) << "placed layout of the units as written";
  EXPECT_EQ(rd32(kPacket + 0x10), 0x30004u);
  EXPECT_EQ(rd32(kPacket + 0x18), 0u);
  EXPECT_EQ(rd32(kPacket + 0x14), 0x1234u);
}

TEST_F(U11Sif, EndHandlerRunsTheEndFunctionSignalsAndFrees) {
  constexpr u32 kClient = 0x1F8000, kCopy = 0x1F8100, kPacket = kReq + 64 * 2;
  // The client's packet word and the words a bind answer fills, and the
  // freed packet (through the client's uncached address).
  const auto end_handler_writes = [] {
    std::vector<harness::Span> w = freed(kPacket | kUncached);
    for (const u32 off : {0x00u, 0x14u, 0x18u, 0x24u}) w.push_back({kClient + off, 4});
    return w;
  };
  struct Case {
    const char* what;
    u32 command;
    u32 end_fn;
    bool waits;  // a semaphore in client +8
    bool ends, binds;
    u64 cycles;
  };
  const Case cases[] = {
      {"call with end function", 0x8000000Au, 0, true, true, false, 345},
      {"call without end function, not waiting", 0x8000000Au, 1, false, false, false, 28},
      {"bind", 0x80000009u, 0, true, false, true, 348},
      {"data request", 0x8000000Cu, 0, true, false, false, 342},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kEndHandler, setup([&k](EeContext& c) {
      const u32 params[6] = {0, 1, 0, 0, 0, 0};
      std::memcpy(ram(0x1F9000), params, sizeof params);
      const i64 sema = sys(64, 0x1F9000);
      ASSERT_EQ(sema, 0);
      const u32 client[10] = {kPacket | kUncached, 9, k.waits ? 0u : 0xFFFFFFFFu, 0, 0, 0, 0,
                              k.end_fn == 0 ? probe_end() : 0u, 0xAB, 0};
      std::memcpy(ram(kClient), client, sizeof client);
      wr32(kPacket + 0x10, 0x20005);
      wr32(kPacket + 0x18, 9);
      const u32 copy[12] = {48, 0, 0x80000008u, 0, 0, kPacket, 0, kClient, k.command, 0x1357, 0x2468, 0x3579};
      std::memcpy(ram(kCopy), copy, sizeof copy);
      c.gpr[a0].lo = kCopy;
      c.gpr[a1].lo = kRpc;
    }, end_handler_writes()));
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout of the units as written, with iSignalSema (300) when it waits";
    const std::size_t ends = std::count_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.target == probe_end(); });
    EXPECT_EQ(ends, k.ends ? 1u : 0u);
    if (k.ends) {
      EXPECT_EQ(g_seen[0].a0, 0xABu);
    }
    EXPECT_EQ(times(harness::probes(), kISignalSema), k.waits ? 1u : 0u);
    EXPECT_EQ(kn::kstate().semas.at(0).count, k.waits ? 1 : 0);
    EXPECT_EQ(rd32(kClient), 0u);
    EXPECT_EQ(rd32(kPacket + 0x10), 0x20004u);
    EXPECT_EQ(rd32(kPacket + 0x18), 0u);
    EXPECT_EQ(rd32(kClient + 0x24), k.binds ? 0x1357u : 0u);
    EXPECT_EQ(rd32(kClient + 0x14), k.binds ? 0x2468u : 0u);
    EXPECT_EQ(rd32(kClient + 0x18), k.binds ? 0x3579u : 0u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0u);
  }
}


// ---- RPC round trips -----------------------------------------------------------------------

constexpr u32 kServer = 0x12340, kClient = 0x1F8000, kSend = 0x1F8200, kRecv = 0x1F8300;

// What the test's native server saw; it answers {function, size, first word + 1}.
struct Served {
  std::vector<u32> fnos;
  std::vector<u32> sizes;
  std::vector<u32> first_words;
};
Served g_served;

void test_server() {
  g_served = Served{};
  sif::register_server(kServer, [](u32 fno, u32 buf, u32 size, u32 rbuf, u32) {
    g_served.fnos.push_back(fno);
    g_served.sizes.push_back(size);
    const u32 w = rd32(buf & 0x1FFFFFF);
    g_served.first_words.push_back(w);
    const u32 reply[3] = {fno, size, w + 1};
    std::memcpy(ram(rbuf & 0x1FFFFFF), reply, sizeof reply);
    return true;
  });
}

// The layer set up, the test's server registered and the client bound.
void bound_client(EeContext&) {
  EXPECT_EQ(guest(kRpcInit), 1);
  test_server();
  std::memset(ram(kClient), 0, 0x40);
  EXPECT_EQ(guest(kBind, {kClient, kServer, 0}, 0, {{kClient, 0x40}}), 0);
  wr32(kSend, 0x600D);
  std::memset(ram(kRecv), 0, 16);
}

TEST_F(U11Sif, WaitingBindGetsTheServersWords) {
  const MachineRun o = checked_machine(kBind, {[](EeContext& c) {
    EXPECT_EQ(guest(kRpcInit), 1);
    std::memset(ram(kClient), 0x5A, 0x40);
    args(c, {kClient, sif::kFileioServer, 0});
  }, {layer_memory(), stack_memory(), {ram(kClient), 0x40}}, {{kClient, 0x40}}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kClient + 0x24), sif::kFileioServer ^ sif::kHandleMask);
  EXPECT_EQ(rd32(kClient + 0x14), sif::kBufferMarker);
  EXPECT_EQ(rd32(kClient + 0x18), sif::kSecondMarker);
  EXPECT_EQ(rd32(kClient + 0x10), 0u);
  EXPECT_EQ(rd32(kClient), 0u) << "the end handler dropped the packet";
  EXPECT_EQ(rd32(kReq + 0x10) & 1, 0u);
  EXPECT_EQ(rd32(kReq + 0x20), sif::kFileioServer);
  EXPECT_TRUE(kn::kstate().semas.empty()) << "the semaphore was deleted";
  EXPECT_EQ(times(o.probes, 0x400220), 1u) << "one WaitSema";
}

TEST_F(U11Sif, WaitingCallReturnsWithTheReplyAfterTheEndFunction) {
  const MachineRun o = checked_machine(kCall, {[](EeContext& c) {
    bound_client(c);
    args(c, {kClient, 7, 0, kSend, 16, kRecv, 16, probe_end()}, 0xAB);
  }, {layer_memory(), stack_memory(), {ram(kClient), 0x40}, {ram(kRecv), 16}}, {{kClient, 0x40}, {kRecv, 16}}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(g_served.fnos, std::vector<u32>{7});
  EXPECT_EQ(g_served.first_words, std::vector<u32>{0x600D}) << "the send block travelled";
  EXPECT_EQ(rd32(kRecv), 7u);
  EXPECT_EQ(rd32(kRecv + 8), 0x600Eu);
  ASSERT_EQ(o.seen.size(), 1u);
  EXPECT_EQ(o.seen[0].target, probe_end());
  EXPECT_EQ(o.seen[0].a0, 0xABu);
  EXPECT_EQ(rd32(kClient), 0u);
  EXPECT_EQ(times(o.probes, kDcache), 3u) << "send block, receive buffer, and the packet as it is sent";
  EXPECT_TRUE(kn::kstate().semas.empty());
  for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, 0u) << r;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

struct CallMode {
  const char* what;
  u32 mode;
  bool end_fn;
  bool same_buffer;
  u32 walks;
  u32 must_answer;  // packet +0x30
};

TEST_F(U11Sif, CallModesChooseTheWaitAndTheCacheWalks) {
  const CallMode cases[] = {
      {"wait, walks", 0, false, false, 2, 1},          {"wait, receive into the send block", 0, false, true, 1, 1},
      {"wait, no walks", 2, false, false, 0, 1},       {"no wait, no walks, end function", 3, true, false, 0, 1},
      {"no wait, walks, no end function", 1, false, false, 2, 0},
  };
  for (const CallMode& k : cases) {
    SCOPED_TRACE(k.what);
    const MachineRun o = checked_machine(kCall, {[&k](EeContext& c) {
      bound_client(c);
      args(c, {kClient, 3, k.mode, kSend, 16, k.same_buffer ? kSend : kRecv, 16, k.end_fn ? probe_end() : 0u},
           0x77);
    }, {layer_memory(), stack_memory(), {ram(kClient), 0x40}}, {{kClient, 0x40}}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(times(o.probes, kDcache), k.walks + 1) << "and the packet as it is sent";
    EXPECT_EQ(rd32(kReq + 0x30), k.must_answer);
    EXPECT_EQ(times(o.probes, 0x400220), k.mode & 1 ? 0u : 1u) << "WaitSema";
    EXPECT_EQ(rd32(kClient + 8), k.mode & 1 ? 0xFFFFFFFFu : 0u);
  }
}

// A call that does not wait: busy until the answer has come in through the
// channel-5 handler, which runs the end function first.
TEST_F(U11Sif, NoWaitCallIsBusyUntilItsAnswerArrives) {
  const MachineRun o = run_machine(kCall, {[](EeContext& c) {
    bound_client(c);
    args(c, {kClient, 4, 1, kSend, 16, kRecv, 16, probe_end()}, 0xCD);
  }, {}, {{kClient, 0x40}}});
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(g_seen.empty()) << "the end function has not run yet";
  EXPECT_EQ(guest(kBusy, {kClient}), 1);
  EeContext& c = ps2::live_context;
  for (int i = 0; i < 100 && g_seen.empty(); ++i) {
    ps2::run_state.cycle_base += 0x10000;
    ps2::run_due_events();
    kn::deliver(c);
  }
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].a0, 0xCDu);
  EXPECT_EQ(guest(kBusy, {kClient}), 0);
  EXPECT_EQ(rd32(kRecv + 8), 0x600Eu);
  EXPECT_EQ(rd32(kClient), 0u);
}

// A bind that does not wait returns at once; the client is bound when the
// answer has come in.
TEST_F(U11Sif, NoWaitBindIsBoundWhenItsAnswerArrives) {
  const MachineRun o = checked_machine(kBind, {[](EeContext& c) {
    EXPECT_EQ(guest(kRpcInit), 1);
    test_server();
    std::memset(ram(kClient), 0, 0x40);
    // The receive buffer is busy, so the answer waits in the SIF's queue.
    sif::state.ee_buffer_free = false;
    args(c, {kClient, kServer, 1});
  }, {layer_memory(), stack_memory(), {ram(kClient), 0x40}}, {{kClient, 0x40}}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kClient + 8), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kClient + 0x24), 0u) << "not bound yet";
  EXPECT_EQ(guest(kBusy, {kClient}), 1);
  EeContext& c = ps2::live_context;
  sif::set_dchain();  // the buffer is free: the answer comes in
  for (int i = 0; i < 10 && rd32(kClient + 0x24) == 0; ++i) {
    ps2::run_due_events();
    kn::deliver(c);
  }
  EXPECT_EQ(rd32(kClient + 0x24), kServer ^ sif::kHandleMask);
  EXPECT_EQ(guest(kBusy, {kClient}), 0);
  EXPECT_TRUE(kn::kstate().semas.empty()) << "no semaphore for a bind that does not wait";
}

TEST_F(U11Sif, AllRequestPacketsInUseGiveMinusOne) {
  for (const u32 start : {kBind, kCall}) {
    SCOPED_TRACE(testing::Message() << std::hex << start);
    const harness::Outcome o = harness::checked_run(start, setup([](EeContext& c) {
      pool(5);
      for (u32 i = 0; i < 32; ++i) wr32(kReq + 64 * i + 0x10, (i << 16) | 5);
      std::memset(ram(kClient), 0, 0x40);
      wr32(kClient + 0x24, 0x55);
      wr32(kClient + 0x10, 0x66);
      wr32(kClient + 0x20, 0x77);
      args(c, {kClient, kServer, 0, kSend, 16, kRecv, 16, 0}, 0x99);
    }, {{kClient + 0x10, 4}, {kClient + 0x24, 4}}));
    EXPECT_EQ(o.cycles, start == kBind ? 301u : 314u) << "placed layout of the units as written: 32 packets looked at";
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -1);
    EXPECT_EQ(rd32(kClient + 0x24), start == kBind ? 0u : 0x55u);
    EXPECT_EQ(rd32(kClient + 0x10), start == kBind ? 0u : 0x66u);
    EXPECT_EQ(rd32(kClient + 0x20), 0x77u);
    EXPECT_EQ(rd32(kClient), 0u);
    EXPECT_EQ(rd32(kRpc), 5u);
  }
}


// ---- module-loading client -----------------------------------------------------------------

// The test's module-loading server over 0x80000006: it keeps each request
// buffer, answers {answer0, answer1} to methods 0 and 1, and sets (2) or
// gets (3) a value of IOP RAM.
struct Loadfile {
  std::vector<u32> fnos;
  std::vector<std::vector<u8>> requests;
  u32 answer0 = 0x55, answer1 = 0x66;
};
Loadfile g_lf;

void loadfile_server(u32 answer0 = 0x55) {
  g_lf = Loadfile{};
  g_lf.answer0 = answer0;
  sif::register_server(sif::kLoadfileServer, [](u32 fno, u32 buf, u32, u32 rbuf, u32) {
    const u32 b = buf & 0x1FFFFFF, r = rbuf & 0x1FFFFFF;
    g_lf.fnos.push_back(fno);
    g_lf.requests.emplace_back(ram(b), ram(b) + 0x200);
    const u32 addr = rd32(b) & 0x1FFFFF, type = rd32(b + 4);
    const u32 size = type == 0 ? 1 : type == 1 ? 2 : 4;
    if (fno == 2) std::memcpy(iop_ram + addr, ram(b + 8), size);
    if (fno == 3) {
      wr32(r, 0);
      std::memcpy(ram(r), iop_ram + addr, size);
    }
    if (fno < 2) {
      wr32(r, g_lf.answer0);
      wr32(r + 4, g_lf.answer1);
    }
    return true;
  });
}

// The RPC layer set up and the server in place; the client binds on first use.
void loadfile_machine(u32 answer0 = 0x55) {
  EXPECT_EQ(guest(kRpcInit), 1);
  loadfile_server(answer0);
}

constexpr u32 kPath = 0x1F8000, kArgs = 0x1F8400, kResult = 0x1F8800;

struct ModuleCase {
  const char* what;
  u32 path_length;
  i32 arg_length;
  u32 args_at;  // 0: no block
  u32 sent_length;
};

TEST_F(U11Sif, LoadModuleSendsThePathCutAt251AndTheArgumentField) {
  const ModuleCase cases[] = {
      {"long path, 0x100 argument bytes", 300, 0x100, kArgs, 0xFC},
      {"short path, 0xFC argument bytes", 12, 0xFC, kArgs, 0xFC},
      {"unaligned arguments, 0x100 bytes", 12, 0x100, kArgs + 3, 0xFC},
      {"four-byte aligned arguments, 0x101 bytes", 12, 0x101, kArgs + 4, 0xFC},
      {"0xFD argument bytes, one past the short copy", 12, 0xFD, kArgs, 0xFC},
      {"a block with a length of 0", 20, 0, kArgs, 0},
      {"some argument bytes", 20, 9, kArgs + 1, 9},
      {"no argument block", 20, 0x40, 0, 0},
      {"negative length", 20, -5, kArgs, 0},
  };
  for (const ModuleCase& k : cases) {
    SCOPED_TRACE(k.what);
    const MachineRun o = checked_machine(kLfLoadModule, {[&k](EeContext& c) {
      loadfile_machine();
      for (u32 i = 0; i < k.path_length; ++i) ram(kPath)[i] = static_cast<u8>('a' + i % 26);
      ram(kPath)[k.path_length] = 0;
      for (u32 i = 0; i < 0x110; ++i) ram(kArgs)[i] = static_cast<u8>(i + 1);
      std::memset(ram(kLfBuf), 0xCC, 0x200);
      args(c, {kPath, static_cast<u32>(k.arg_length), k.args_at});
    }, {layer_memory(), stack_memory()}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x55u) << "the answer word";
    ASSERT_EQ(g_lf.fnos, std::vector<u32>{0});
    const std::vector<u8>& req = g_lf.requests[0];
    u32 length;
    std::memcpy(&length, req.data(), 4);
    EXPECT_EQ(length, k.sent_length);
    const u32 kept = std::min(k.path_length, 251u);
    for (u32 i = 0; i < kept; ++i) ASSERT_EQ(req[8 + i], 'a' + i % 26) << i;
    EXPECT_EQ(req[8 + kept], 0);
    EXPECT_EQ(req[0x103], 0);
    for (u32 i = 0; i < k.sent_length; ++i)
      ASSERT_EQ(req[0x104 + i], ram(k.args_at)[i]) << "argument byte " << i;
    if (k.sent_length == 0) {
      EXPECT_EQ(req[0x104], 0);
    }
    if (k.sent_length < 0xFC) {
      EXPECT_EQ(req[0x104 + k.sent_length + 1], 0xCC) << "nothing past the arguments";
    }
    EXPECT_EQ(rd32(kLfFlag), 0u) << "bound";
    EXPECT_EQ(rd32(kLfClient + 0x24), sif::kLoadfileServer ^ sif::kHandleMask);
  }
}

TEST_F(U11Sif, LoadfileBindsOnceAndFailsWithoutAPacket) {
  // Bound by a first request, a second one makes no bind.
  const MachineRun o = checked_machine(kLfLoadModule, {[](EeContext& c) {
    loadfile_machine();
    wr32(kPath, 0x41);
    EXPECT_EQ(guest(kLfLoadModule, {kPath, 0, 0}), 0x55);
    args(c, {kPath, 0, 0});
  }, {layer_memory(), stack_memory()}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x55u);
  EXPECT_EQ(times(o.probes, kBind), 0u);
  EXPECT_EQ(g_lf.fnos.size(), 2u);
  // With every request packet in use the bind fails: -0x10000 from each.
  const u32 routines[] = {kLfLoadModule, kLfNames, kLfGet, kLfSet, kLfInit};
  for (const u32 start : routines) {
    SCOPED_TRACE(testing::Message() << std::hex << start);
    const MachineRun f = checked_machine(start, {[](EeContext& c) {
      loadfile_machine();
      for (u32 i = 0; i < 32; ++i) wr32(kReq + 64 * i + 0x10, (i << 16) | 5);
      wr32(kPath, 0);
      args(c, {kPath, kPath, kResult, 0});
    }, {layer_memory(), stack_memory()}});
    EXPECT_EQ(static_cast<i64>(f.ctx.gpr[v0].lo), start == kLfInit ? -1 : -0x10000);
    EXPECT_TRUE(g_lf.fnos.empty());
    EXPECT_EQ(rd32(kLfFlag), 0xFFFFFFFFu);
  }
}

// Bound, but with every request packet in use: the call itself fails and
// each request gives -0x10001, the result words untouched.
TEST_F(U11Sif, LoadfileRequestsWhoseCallFailsGiveMinusOneMore) {
  for (const u32 start : {kLfLoadModule, kLfLoadNames, kLfGet, kLfSet}) {
    SCOPED_TRACE(testing::Message() << std::hex << start);
    const MachineRun o = checked_machine(start, {[start](EeContext& c) {
      loadfile_machine();
      wr32(kPath, 0x41);
      EXPECT_EQ(guest(kLfLoadModule, {kPath, 0, 0}), 0x55);
      g_lf = Loadfile{};
      for (u32 i = 0; i < 32; ++i) wr32(kReq + 64 * i + 0x10, (i << 16) | 5);
      wr32(kArgs, 0x8899AABB);
      wr32(kResult, 0x1111);
      wr32(kResult + 4, 0x2222);
      if (start == kLfLoadModule) args(c, {kPath, 0, 0});
      if (start == kLfLoadNames) args(c, {kPath, kArgs, kResult});
      if (start == kLfGet) args(c, {0x40010, kResult, 2});
      if (start == kLfSet) args(c, {0x40010, kArgs, 2});
    }, {layer_memory(), stack_memory(), {ram(kResult), 8}}, {{kResult, 8}}});
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -0x10001);
    EXPECT_TRUE(g_lf.fnos.empty());
    EXPECT_EQ(rd32(kResult), 0x1111u);
    EXPECT_EQ(rd32(kResult + 4), 0x2222u);
    EXPECT_EQ(rd32(kLfFlag), 0u) << "still bound";
  }
}

TEST_F(U11Sif, TwoNameRequestsReportAZeroAnswer) {
  for (const u32 answer : {0x9u, 0u}) {
    SCOPED_TRACE(answer);
    const MachineRun o = checked_machine(kLfLoadNames, {[answer](EeContext& c) {
      loadfile_machine(answer);
      std::memset(ram(kPath), 'x', 300);
      ram(kPath)[300] = 0;
      std::memcpy(ram(kArgs), "second", 7);
      wr32(kResult, 0x1111);
      wr32(kResult + 4, 0x2222);
      args(c, {kPath, kArgs, kResult});
    }, {layer_memory(), stack_memory(), {ram(kResult), 8}}, {{kResult, 8}}});
    ASSERT_EQ(g_lf.fnos, std::vector<u32>{1});
    const std::vector<u8>& req = g_lf.requests[0];
    EXPECT_EQ(req[8 + 250], 'x');
    EXPECT_EQ(req[8 + 251], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&req[0x104])), "second");
    EXPECT_EQ(req[0x1FF], 0);
    if (answer == 0) {
      EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -0x10003);
      EXPECT_EQ(rd32(kResult), 0x1111u);
      EXPECT_EQ(rd32(kResult + 4), 0x2222u);
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(rd32(kResult), answer);
      EXPECT_EQ(rd32(kResult + 4), 0x66u);
    }
  }
}

TEST_F(U11Sif, IopValuesAreSetAndReadBackByType) {
  constexpr u32 kIopAt = 0x40010;
  struct Case {
    u32 type;
    u32 value;
    u32 stored;  // what IOP RAM's word holds after the set
  };
  const Case cases[] = {{0, 0xAABBCCDD, 0x111111DD}, {1, 0xAABBCCDD, 0x1111CCDD}, {2, 0xAABBCCDD, 0xAABBCCDD}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    const MachineRun set = checked_machine(kLfSet, {[&k](EeContext& c) {
      loadfile_machine();
      const u32 fill = 0x11111111;
      std::memcpy(iop_ram + kIopAt, &fill, 4);
      wr32(kArgs, k.value);
      args(c, {kIopAt, kArgs, k.type});
    }, {layer_memory(), stack_memory()}});
    EXPECT_EQ(set.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(g_lf.fnos, std::vector<u32>{2});
    u32 word;
    std::memcpy(&word, iop_ram + kIopAt, 4);
    EXPECT_EQ(word, k.stored);
    const MachineRun get = checked_machine(kLfGet, {[&k](EeContext& c) {
      loadfile_machine();
      const u32 v = 0xAABBCCDD;
      std::memcpy(iop_ram + kIopAt, &v, 4);
      wr32(kResult, 0x99999999);
      args(c, {kIopAt, kResult, k.type});
    }, {layer_memory(), stack_memory(), {ram(kResult), 4}}, {{kResult, 4}}});
    EXPECT_EQ(get.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(g_lf.fnos, std::vector<u32>{3});
    const u32 want[3] = {0x999999DD, 0x9999CCDD, 0xAABBCCDD};
    EXPECT_EQ(rd32(kResult), want[k.type]);
  }
  // Types 3 and -1: refused; the read makes no call, the write has already
  // put the address and type into the buffer.
  for (const u32 type : {3u, 0xFFFFFFFFu})
  for (const u32 start : {kLfGet, kLfSet}) {
    SCOPED_TRACE(testing::Message() << std::hex << start << " type " << type);
    const MachineRun o = checked_machine(start, {[type](EeContext& c) {
      loadfile_machine();
      std::memset(ram(kLfBuf), 0xCC, 16);
      args(c, {kIopAt, kArgs, type});
    }, {layer_memory(), stack_memory()}});
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -0x10002);
    EXPECT_TRUE(g_lf.fnos.empty());
    EXPECT_EQ(times(o.probes, kCall), 0u);
    EXPECT_EQ(rd32(kLfBuf), start == kLfSet ? kIopAt : 0xCCCCCCCCu);
    EXPECT_EQ(rd32(kLfBuf + 4), start == kLfSet ? type : 0xCCCCCCCCu);
  }
}


// The paths that make no request, with their charges compared across the
// three modes: a bound client's init, and a type out of range.
TEST_F(U11Sif, LoadfilePathsWithoutARequest) {
  struct Case {
    u32 start;
    i64 v0;
    u64 cycles;
  };
  const Case cases[] = {{kLfInit, 0, 13}, {kLfGet, -0x10002, 35}, {kLfSet, -0x10002, 41}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start);
    const harness::Outcome o = harness::checked_run(k.start, setup([](EeContext& c) {
      wr32(kLfFlag, 0);
      c.gpr[a0].lo = 0x40000;
      c.gpr[a1].lo = 0x1F8000;
      c.gpr[a2].lo = 3;
    }, k.start == kLfSet ? std::vector<harness::Span>{{kLfBuf, 8}} : std::vector<harness::Span>{}));
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout of the units as written";
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.v0);
    EXPECT_EQ(times(harness::probes(), kBind), 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// Without a free request packet the bind fails: each request gives
// -0x10000 without waiting, the bind having cleared the client's two words.
TEST_F(U11Sif, LoadfileRequestsWithoutAPacketGiveUpAtTheBind) {
  struct Case {
    u32 start;
    u64 cycles;
  };
  const Case cases[] = {{kLfLoadModule, 350}, {kLfLoadNames, 352}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start);
    const harness::Outcome o = harness::checked_run(k.start, setup([](EeContext& c) {
      pool(5);
      for (u32 i = 0; i < 32; ++i) wr32(kReq + 64 * i + 0x10, (i << 16) | 5);
      wr32(kPath, 0);
      args(c, {kPath, kPath, kResult, 0});
    }, {{kLfClient + 0x10, 4}, {kLfClient + 0x24, 4}}));
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -0x10000);
    EXPECT_EQ(rd32(kLfFlag), 0xFFFFFFFFu);
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout of the units as written: 32 packets looked at";
  }
}

// The RPC layer's set-up when it is already done returns the flag; the exit
// takes the command layer down and clears the flag.
TEST_F(U11Sif, RpcInitWhenSetUpAndRpcExit) {
  harness::Outcome o = harness::checked_run(kRpcInit, setup([](EeContext&) { wr32(kRpcFlag, 1); }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.cycles, 14u) << "placed layout of the unit as written";
  o = harness::checked_run(kRpcExit, setup([](EeContext&) { wr32(kRpcFlag, 1); }, {fio_machine::kRpcFlag}));
  EXPECT_EQ(rd32(kRpcFlag), 0u);
  EXPECT_EQ(o.cycles, 2u * 300u + 51u) << "placed layout, with DisableDmac and RemoveDmacHandler";
}

// ---- the entry sweep -------------------------------------------------------------------------

// Registers and memory that let every entry of these routines come to an
// end: frames whose saved words are the host return address, a second thread
// (at the host return address) to switch to when a request waits, a command
// layer and a pool to work on, small loop counts, scratch pointers.
void sweep_machine(EeContext& c, u32 addr) {
  {
    const EeContext keep = c;
    const u32 params[9] = {0, 0x1000, 0x180000, 0x1000, 0, 10, 0, 0, 0};
    std::memcpy(ram(0x1F9000), params, sizeof params);
    const i64 id = sys(32, 0x1F9000);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(sys(34, 2), 2);
    c = keep;
  }
  command_layer();
  pool(1);
  wr32(kSreg, 1);
  std::memset(ram(0x1F8000), 0, 0x1000);
  for (u32 off = 0; off < 0x100; off += 8) wr64(kSp + off, 0x1000);
  const u64 regs[32] = {0, 0, 0, 2, 0x1F8400, 0x1F8500, 1, 16, 0x1F8600, 0, 0, 0, 0, 0, 0, 0,
                        0x1F8000, 0x1F8100, 0x1F8200, 0x1F8300, 0x1F8400, 0x1F8500, 0x1F8600, 0x1F8700};
  for (u32 r = 1; r < 24; ++r) c.gpr[r].lo = regs[r];
  c.gpr[sp].lo = kSp;
  if (addr >= kCmdInit && addr < kCmdExit) {
    c.gpr[a0].lo = 1;  // the table loops' counter
    c.gpr[v1].lo = 0x1F8000;
  }
  if (addr >= kLfInit && addr < kLfRequest) wr32(0x1F8000 + 0x24, 1);  // s0: a client already bound
  if (addr >= kAlloc && addr < kFree) {
    c.gpr[a0].lo = kRpc;
    c.gpr[t0].lo = 2;
    c.gpr[v1].lo = kReq | kUncached;
    c.gpr[a1].lo = 0;
  }
}

TEST_F(U11Sif, TheEntrySweepEntersEveryEntryOfTheseRoutines) {
  const std::vector<u32> mine =
      harness::entries_in<U>({{0x401C40, 0x402710}, {0x4029A8, 0x402AC8}, {0x402B58, 0x402D50}, {0x403A28, 0x404000}});
  ASSERT_EQ(mine.size() - 1, 64u + 7u + 10u + 28u);
  EXPECT_EQ(mine[1], 238u);
  EXPECT_EQ(mine.back(), 421u);
  harness::Setup st = setup([](EeContext& c) { sweep_machine(c, harness::sweep_address()); });
  st.max_dispatches = 20000;
  // The system layer's buffers and flags, and the block the registers point
  // into (with the words just below it); through the registers left 0 or
  // small the low 0x1020 bytes; the handler set takes a0 = 0x1F8400 for its
  // number (its slot at 8 times that); frames of up to 0x100 bytes above sp.
  st.writes = st.writes + fio_machine::kLayerWrites +
              Spans{{0x1F7F00, 0x1100}, {0, 0x1020}, {8 * 0x1F8400, 8}};
  st.frame = 0x100;
  testsupport::StderrCapture err;
  auto failures = harness::sweep_entries<U>(mine, st);
  for (const std::string& line : harness::misses(err.lines())) failures.push_back(line);
  EXPECT_TRUE(harness::no_failures(failures));
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
