#pragma once
// The whole machine for the file client and server-side tests: the real EE
// kernel, INTC, DMAC, SIF and IOP side under units 0x3FC000 and 0x400000
// (compiled into the test with the harness probes), run the way the run loop
// runs them, in the three harness modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "kernel/kernel_state.h"
#include "runtime/cop.h"
#include "runtime/memory.h"
#include "tests/generated/common/fresh_machine.h"
#include "tests/generated/common/unit_test.h"

namespace fio_machine {

using namespace unit_test;
namespace kn = ps2::kernel;

inline constexpr u32 kSp = 0x1F0000;

inline u32 r32(const EeContext& c, u32 r) { return static_cast<u32>(c.gpr[r].lo); }

// A fresh kernel, INTC, DMAC, SIF and IOP side with thread 1 current; the
// system layer's buffers hold garbage, the request pool is free.
inline void fresh_machine(EeContext& c) {
  u11_machine::fresh_machine(c, {.side = u11_machine::Side::iop, .gs = u11_machine::Gs::reset, .sp = kSp});
  c.cop0[kCop0Status] = kStatusEie | 1;
  std::memset(ram(0x1FC8900), 0xA5, 0x1FCAD00 - 0x1FC8900);
  std::memset(ram(0x1FC8C00), 0, 0x1800);
  std::memset(ram(kSp - 0x1000), 0, 0x1000);
  wr32(0x4F5670, 0);  // the RPC layer not set up
  wr32(0x4F5674, 0);  // the file client not initialised
}

struct MachineRun {
  EeContext ctx;
  bool finished = false;
  bool halted = false;
  std::vector<std::vector<u8>> memory;
  std::vector<u32> probes;
  std::map<u32, u64> left_at;  // labels where translated code left to the loop, and how often
  u64 cycles = 0;  // charged: the clock's move less the time every thread waited
  std::vector<std::string> faults;  // stores outside the declared regions, each also a test failure
  EeContext entry{};  // the context the run entered with, its init made
};

// The system layer's buffers (the SIF command and RPC layers' blocks,
// packets, clients and receive areas, written cached and through the
// uncached view), the RPC, file-client and loadfile-client flags and
// D_STAT: where every run on this machine may store besides its own regions.
inline const std::vector<harness::Span> kLayerWrites = {
    {0x1FC8900, 0x1FCAD00 - 0x1FC8900}, {0x21FC8900, 0x1FCAD00 - 0x1FC8900}, {0x4F5670, 12}, {0x1000E010, 4}};

struct Machine {
  std::function<void(EeContext&)> init;  // after the fresh machine
  std::vector<harness::Region> memory;
  // Where the run may store besides kLayerWrites and the stack below kSp, as
  // in harness::Setup.
  std::vector<harness::Span> writes = {};
  u32 frame = 0;
};

// The run loop's turns until thread 1 is back at 0x1000; its stores must lie
// in kLayerWrites, `writes`, the `frame` bytes above sp or on the stack.
inline bool drive(harness::Mode mode, u64 max_turns, const harness::Spans& writes = {}, u32 frame = 0) {
  return u11_machine::drive(mode, max_turns, kLayerWrites + writes, frame).finished;
}

inline MachineRun run_machine(u32 start, const Machine& m, harness::Mode mode = harness::Mode::plain,
                       u64 max_turns = 2000000) {
  harness::reset_run();
  EeContext& c = ps2::live_context;
  fresh_machine(c);
  if (m.init) m.init(c);
  const std::size_t first_probe = harness::probes().size();  // the set-up's are not the run's
  c.gpr[ra].lo = 0x1000;
  c.pc = start;
  const EeContext entry = c;
  const u64 t0 = ps2::cycle_now();
  const u11_machine::Turns turns = u11_machine::drive(mode, max_turns, kLayerWrites + m.writes, m.frame);
  MachineRun out;
  out.faults = turns.faults;
  out.cycles = ps2::cycle_now() - t0 - turns.idle_cycles;
  out.finished = turns.finished;
  out.halted = turns.halted;
  out.left_at = turns.left_at;
  out.ctx = c;
  out.entry = entry;
  for (const harness::Region& r : m.memory) out.memory.emplace_back(r.data, r.data + r.size);
  out.probes.assign(harness::probes().begin() + static_cast<std::ptrdiff_t>(first_probe), harness::probes().end());
  return out;
}

// A call target that returned with its frame closed gives its caller's
// registers back (harness::callers_registers_kept).
inline void expect_callers_registers(u32 start, const MachineRun& o) {
  if (o.finished && harness::keeps_callers_registers(start) && !harness::handed_on_open_frame(o.entry, o.ctx)) {
    EXPECT_TRUE(harness::callers_registers_kept(start, o.entry, o.ctx));
  }
}

// The three modes on the whole machine: registers and memory agree, every
// run returns and a call target keeps its caller's registers; the plain run
// is returned.
inline MachineRun checked_machine(u32 start, const Machine& m) {
  const MachineRun ref = run_machine(start, m);
  EXPECT_TRUE(ref.finished) << std::hex << "0x" << start << ": the plain run did not return";
  expect_callers_registers(start, ref);
  for (harness::Mode mode : {harness::Mode::depth192, harness::Mode::forced_leave}) {
    const MachineRun o = run_machine(start, m, mode);
    SCOPED_TRACE(harness::mode_name(mode));
    EXPECT_TRUE(o.finished) << std::hex << "pc 0x" << o.ctx.pc;
    EXPECT_TRUE(harness::same_context(ref.ctx, o.ctx));
    EXPECT_EQ(ref.memory, o.memory);
    expect_callers_registers(start, o);
  }
  return run_machine(start, m);
}

// A routine that makes no wait, run through the harness on the same machine
// before the whole machine runs it (its state is then the machine run's):
// the three modes agree, its stores lie in `writes` or on the stack, and it
// charges `cycles`. Gives the machine back, for checked_machine.
inline const Machine& charged(u32 start, const Machine& m, std::vector<harness::Span> writes, u64 cycles) {
  harness::Setup s;
  s.init = [&m](EeContext& c) {
    fresh_machine(c);
    if (m.init) m.init(c);
  };
  s.memory = m.memory;
  s.writes = std::move(writes);
  const harness::Outcome o = harness::checked_run(start, s);
  EXPECT_EQ(o.cycles, cycles) << std::hex << "0x" << start << ": charged";
  return m;
}

inline std::size_t times(const std::vector<u32>& probes, u32 addr) {
  return static_cast<std::size_t>(std::count(probes.begin(), probes.end(), addr));
}

// A guest routine run to its end on the live machine (the context is put
// back afterwards, the machine keeps what the routine did); v0. Its stores
// must lie in kLayerWrites, `writes` or on the stack.
inline i64 guest(u32 start, std::vector<u32> args = {}, const harness::Spans& writes = {}) {
  EeContext& c = ps2::live_context;
  const EeContext keep = c;
  const u32 regs[8] = {a0, a1, a2, a3, t0, t1, t2, t3};
  for (size_t i = 0; i < args.size() && i < 8; ++i) c.gpr[regs[i]].lo = sx(args[i]);
  c.gpr[sp].lo = kSp - 0x400;
  c.gpr[ra].lo = 0x1000;
  c.pc = start;
  EXPECT_TRUE(drive(harness::Mode::plain, 2000000, writes)) << std::hex << "guest 0x" << start;
  const i64 v = static_cast<i64>(c.gpr[v0].lo);
  c = keep;
  return v;
}

inline void args(EeContext& c, std::vector<u32> list) {
  const u32 regs[8] = {a0, a1, a2, a3, t0, t1, t2, t3};
  for (size_t i = 0; i < list.size() && i < 8; ++i) c.gpr[regs[i]].lo = sx(list[i]);
}

// Lets the SIF and the kernel run on while thread 1 is elsewhere, until
// `done` holds or the turns run out.
inline void settle(const std::function<bool()>& done, int turns = 200) {
  EeContext& c = ps2::live_context;
  for (int i = 0; i < turns && !done(); ++i) {
    ps2::run_state.cycle_base += 0x10000;
    ps2::run_due_events();
    kn::deliver(c);
  }
}

inline harness::Region layer_memory() { return {ram(0x1FC8900), 0x1FCAD00 - 0x1FC8900}; }

// What the set-up of the SIF command and RPC layers writes: the RPC flag,
// the command layer's set-up packet with the DMA handler's id after it, its
// control block, system handler table and software registers, the RPC block,
// the announcement packet and D_STAT (written to clear channel 5's status).
inline constexpr harness::Span kRpcFlag{0x4F5670, 4};
inline constexpr harness::Span kCmdInitPacket{0x1FC8A40, 0x18};
inline constexpr harness::Span kCmdBlock{0x1FC8A58, 0x20};
inline constexpr harness::Span kSysTable{0x1FC8A80, 0x100};
inline constexpr harness::Span kSoftRegs{0x1FC8B80, 0x80};
inline constexpr harness::Span kRpcBlock{0x1FCA400, 0x28};
inline constexpr harness::Span kAnnouncePacket{0x1FC8C40, 0x10};
inline constexpr harness::Span kDStat{0x1000E010, 4};
inline const std::vector<harness::Span> kCmdLayerSetup = {kCmdInitPacket, kCmdBlock, kSysTable, kSoftRegs, kDStat};
inline const std::vector<harness::Span> kRpcLayerSetup = {kRpcFlag,  kCmdInitPacket, kCmdBlock, kSysTable,
                                                          kSoftRegs, kRpcBlock,      kAnnouncePacket, kDStat};
inline harness::Region stack_memory() { return {ram(kSp - 0x800), 0x900}; }

}  // namespace fio_machine
