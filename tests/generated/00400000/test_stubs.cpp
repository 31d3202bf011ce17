// The system-call stubs of units 0x3FC000 and 0x400000, the vblank waits, the
// C library's system interface and the interrupt, DMAC and alarm wrappers,
// run against the real EE kernel, INTC and SIF. Unit 0x40C000 (the error
// number's location) is a recording stub that answers with the error word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gs/gs.h"
#include "hw/hw.h"
#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "kernel/kernel_state.h"
#include "runtime/clock.h"
#include "runtime/cop.h"
#include "runtime/memory.h"
#include "sif/sif.h"
#include "tests/generated/common/fresh_machine.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3FC000>;
using U = kit::UnitInfo<0x400000>;
namespace kn = ps2::kernel;

constexpr u32 kSp = 0x1F0000;          // stack top of the runs
constexpr u32 kErrnoWord = 0x1E0000;   // where the recording errno stub points
constexpr u32 kBreakWord = 0x4F5664;   // the heap break
constexpr u32 kErrnoLocation = 0x40ECE0;
constexpr u32 kIntcStat = 0x1000F000;
constexpr u32 kEie = kStatusEie;
constexpr u32 kStatusEnabled = kEie | 1;  // EIE and IE
constexpr i32 kTestEvent = 900;          // the tests' own vblank event
constexpr u32 kSyscallCost = 300;        // PS2_SYSCALL_CYCLES unset

// What the routines may store besides their frames: INTC_STAT (the vblank
// waits clear its bit 2), the heap break (guest_sbrk) and the error-number
// word the errno stub points at (guest_sbrk and guest_fail_eio).
constexpr harness::Span kIntcStatWrite{kIntcStat, 4};
constexpr harness::Span kBreakWrite{kBreakWord, 4};
constexpr harness::Span kErrnoWrite{kErrnoWord, 4};

u32 eie(const EeContext& c) { return c.cop0[kCop0Status] & kEie; }

// What a probe saw at a routine's first label: the registers a call hands on
// and Status.EIE at that moment.
struct Seen {
  u32 addr;
  u32 eie;
  u64 a0, a1, a2;
};
std::vector<Seen> g_seen;
void (*g_harness_probe)(EeContext&, u32) = nullptr;
void watch_probe(EeContext& c, u32 addr) {
  g_seen.push_back({addr, eie(c), c.gpr[a0].lo, c.gpr[a1].lo, c.gpr[a2].lo});
  g_harness_probe(c, addr);
}
const Seen* seen_at(u32 addr) {
  for (const Seen& s : g_seen)
    if (s.addr == addr) return &s;
  return nullptr;
}
std::size_t times_at(u32 addr) {
  return static_cast<std::size_t>(std::count_if(g_seen.begin(), g_seen.end(), [addr](const Seen& s) { return s.addr == addr; }));
}

// A thread of lower urgency whose context is the host-call return address, so
// a call that switches to it ends the harness run.
constexpr u32 kParam = 0x10000;
i32 make_thread(i32 priority, u32 entry) {
  const u32 words[9] = {0, entry, 0x180000, 0x1000, 0, static_cast<u32>(priority), 0, 0, 0};
  for (u32 i = 0; i < 9; ++i) wr32(kParam + 4 * i, words[i]);
  return static_cast<i32>(u11_machine::syscall(32, {kParam}));
}
// One system call from the host on the live context; v0.
// The context stays as the call leaves it.
i64 sys(i32 n, u32 x0 = 0, u32 x1 = 0) { return u11_machine::syscall(n, {x0, x1}, u11_machine::After::as_left); }

// A fresh kernel, INTC, SIF and event queue with thread 1 current (priority
// 0) and the live context cleared; the errno stub answers kErrnoWord.
void fresh_machine(EeContext& c) {
  u11_machine::fresh_machine(c, {.side = u11_machine::Side::sif, .gs = u11_machine::Gs::reset_field, .sp = kSp});
  g_seen.clear();
}

harness::Setup fresh(std::function<void(EeContext&)> more = nullptr, std::vector<harness::Span> writes = {}) {
  harness::Setup s = harness::chained(fresh_machine, std::move(more),
                                      {{ram(kSp - 0x100), 0x100}, {ram(kErrnoWord), 4}, {ram(kBreakWord), 4}});
  s.writes = std::move(writes);
  return s;
}

class U11Stubs : public UnitTest<0x3FC000, 0x400000, 0x40C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    if (kit::probe_hook != &watch_probe) {
      g_harness_probe = kit::probe_hook;
      kit::probe_hook = &watch_probe;
    }
    harness::Script errno_word;
    errno_word.v0 = kErrnoWord;
    harness::script(kErrnoLocation, errno_word);
    std::memset(ram(kSp - 0x1000), 0, 0x1000);
    wr32(kErrnoWord, 0);
  }
  void TearDown() override { harness::reset_run(); }
};

// ---- the stub table against the kernel ----------------------------------------------

struct StubCase {
  u32 start;
  i32 number;
};
constexpr StubCase kStubs[] = {
    {0x3FFDE0, 2},    {0x3FFE00, 4},    {0x3FFEC0, 16},   {0x3FFEE0, 17},  {0x3FFEF0, 18},  {0x3FFF10, 19},
    {0x3FFF20, 20},   {0x3FFF30, 21},   {0x3FFF40, 22},   {0x3FFF50, 23},  {0x3FFF60, 24},  {0x3FFF70, 25},
    {0x3FFF80, -26},  {0x3FFF90, -27},  {0x3FFFA0, -28},  {0x3FFFB0, -29}, {0x3FFFC0, -30}, {0x3FFFD0, -31},
    {0x3FFFE0, 32},   {0x3FFFF0, 33},   {0x400000, 34},   {0x400010, 35},  {0x400020, 36},  {0x400030, 37},
    {0x400040, -38},  {0x400050, 39},   {0x400070, 41},   {0x400090, 43},  {0x4000D0, 47},  {0x4000E0, 48},
    {0x4000F0, -49},  {0x400100, 50},   {0x400120, -52},  {0x400160, -56}, {0x400180, -58}, {0x4001C0, 62},
    {0x4001E0, 64},   {0x4001F0, 65},   {0x400200, 66},   {0x400210, -67}, {0x400220, 68},  {0x400230, 69},
    {0x400460, 100},  {0x4004B0, 107},  {0x400500, 112},  {0x400520, 113}, {0x400550, 115}, {0x400570, 117},
    {0x4005A0, 119},  {0x4005B0, -119}, {0x4005C0, 120},  {0x4005D0, -120}, {0x4005E0, 121}, {0x4005F0, 122},
    {0x400610, 124},
};
static_assert(std::size(kStubs) == 55);

// Every register a distinct value; the arguments are ones no call can crash
// on: ids that do not exist, a zero count and zero handlers, and at a0 one
// SIF transfer of 16 bytes into plain IOP RAM.
void distinct_registers(EeContext& c) {
  const u32 transfer[4] = {0x1F8000, 0x1F000, 16, 0};
  std::memcpy(ram(0x7F), transfer, sizeof transfer);
  for (u32 r = 1; r < 32; ++r) {
    c.gpr[r].lo = 0x0123456700000000ull + r * 0x01010101u;
    c.gpr[r].hi = 0xA5A5A5A500000000ull + r;
  }
  c.gpr[a0].lo = 0x7F;
  c.gpr[a1].lo = 0;
  c.gpr[a2].lo = 0x5A;
  c.gpr[a3].lo = 0x3C;
  c.gpr[sp].lo = kSp;
}

// Thread 2, less urgent, ready to run at the host-call return address.
void ready_second_thread(EeContext& c) {
  const EeContext keep = c;
  const i32 id = make_thread(10, 0x1000);
  ASSERT_EQ(id, 2);
  ASSERT_EQ(sys(34, 2), 2);
  c = keep;
}

std::string unhandled_line(u32 n, u32 at) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[sys] unhandled syscall 0x%02X from 0x%08X", n, at);
  return buf;
}

TEST_F(U11Stubs, EveryStubPassesItsNumberAndChangesOnlyV0AndV1) {
  for (const StubCase& k : kStubs) {
    SCOPED_TRACE(testing::Message() << std::hex << "stub 0x" << k.start << std::dec << " number " << k.number);
    const harness::Setup s = fresh([](EeContext& c) {
      ready_second_thread(c);
      distinct_registers(c);
    });
    if (k.number == 4) {
      // Exit: the run halts; the stub still returns, v0 untouched.
      testsupport::StderrCapture err;
      const harness::Outcome o = harness::run(k.start, harness::Mode::plain, s);
      EXPECT_TRUE(o.halted);
      EXPECT_EQ(ps2::halt_reason(), "Exit");
      EXPECT_EQ(o.ctx.pc, 0x1000u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x0123456700000000ull + 2 * 0x01010101u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 4u);
      EXPECT_EQ(err.lines(), std::vector<std::string>{"[ee] halted: Exit"});
      continue;
    }
    // The registers as the stub finds them, and what the kernel answers for
    // them when called directly.
    EeContext before;
    u64 want_v0;
    {
      testsupport::StderrCapture quiet;
      harness::reset_run();
      EeContext& c = ps2::live_context;
      s.init(c);
      c.gpr[ra].lo = 0x1000;
      before = c;
      c.gpr[v1].lo = sx(static_cast<u32>(k.number));
      c.pc = k.start + 8;
      ee_syscall(c, k.start + 4);
      want_v0 = c.gpr[v0].lo;
    }
    {
      testsupport::StderrCapture quiet;
      EXPECT_TRUE(harness::same_in_all_modes(k.start, s));
    }
    testsupport::StderrCapture err;
    const harness::Outcome o = harness::run(k.start, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    if (k.number == 35 || k.number == 36) {
      // ExitThread and ExitDeleteThread do not come back.
      EXPECT_EQ(kn::current_thread_id(), 2);
      if (k.number == 35)
        EXPECT_EQ(kn::find_thread(1)->status, kn::kDormant);
      else
        EXPECT_EQ(kn::find_thread(1), nullptr);
      EXPECT_EQ(o.cycles, 1u + kSyscallCost) << "the SYSCALL itself is not charged after a switch";
    } else {
      // The registers the call left: in the context, or after the switch of
      // SleepThread in the caller's saved thread.
      Reg128 after[32];
      if (k.number == 50) {
        const kn::EeThread* t1 = kn::find_thread(1);
        ASSERT_NE(t1, nullptr);
        EXPECT_EQ(kn::current_thread_id(), 2);
        EXPECT_EQ(t1->status, kn::kWait);
        std::memcpy(after, t1->context.gpr, sizeof after);
        EXPECT_EQ(t1->context.pc, k.start + 8) << "the caller resumes at the stub's resume point";
        EXPECT_EQ(o.cycles, 1u + kSyscallCost) << "the SYSCALL itself is not charged after a switch";
      } else {
        std::memcpy(after, o.ctx.gpr, sizeof after);
        EXPECT_EQ(o.ctx.pc, 0x1000u);
        EXPECT_EQ(o.cycles, 4u + kSyscallCost);
        EXPECT_EQ(o.ctx.gpr[v0].lo, want_v0) << "the kernel's answer";
      }
      EXPECT_EQ(after[v1].lo, sx(static_cast<u32>(k.number)));
      for (u32 r = 1; r < 32; ++r) {
        if (r == v0 || r == v1) continue;
        EXPECT_EQ(after[r].lo, before.gpr[r].lo) << "r" << r;
        EXPECT_EQ(after[r].hi, before.gpr[r].hi) << "r" << r;
      }
    }
    std::vector<std::string> lines;
    if (k.number == 2) lines = {"[gs] SetGsCrt interlace 127 mode 0x0 field 90"};
    if (k.number == 39 || k.number == 117) lines = {unhandled_line(static_cast<u32>(k.number), k.start + 4)};
    EXPECT_EQ(err.lines(), lines);
  }
}

// The slots between the stubs and the words past a routine's last
// instruction hold no code: reaching one ends the run as a miss.
TEST_F(U11Stubs, WordsWithoutEntriesHoldNoCode) {
  EXPECT_TRUE(harness::no_code_at({0x3FFDF0u, 0x3FFE10u, 0x3FFEB0u, 0x3FFED0u, 0x3FFF00u, 0x400060u, 0x4000A0u,
                                   0x400110u, 0x400240u, 0x400450u, 0x400600u, 0x400620u, 0x40000Cu, 0x400680u,
                                   0x4009B4u, 0x400D04u}));
}

// Interrupt forms reach the same service: the same answer and the same change
// to the machine as the plain number, on the same machine.
TEST_F(U11Stubs, InterruptFormsAreServedAsTheirPositiveNumbers) {
  struct Pair {
    u32 plain, interrupt;
    u32 x0, x1;
    std::function<void(EeContext&)> prepare;
    std::function<u64()> observe;
    i64 v0;
  };
  auto intc = [] { return static_cast<u64>(ps2::hw::state.intc_mask); };
  auto dstat = [] { return static_cast<u64>(ps2::hw::state.dstat); };
  auto alarms = [] {
    u64 n = 0;
    for (const auto& [id, a] : kn::kstate().alarms) n = n * 64 + static_cast<u64>(id) + (a.due << 8);
    return n;
  };
  auto set_mask_bit = [](EeContext&) {
    ps2::hw::intc_set_mask(3, true);
    ps2::hw::dmac_set_mask(5, true);
  };
  auto one_alarm = [](EeContext&) {
    EeContext keep = ps2::live_context;
    ps2::live_context.gpr[a0].lo = 100;
    ps2::live_context.gpr[v1].lo = 24;
    ee_syscall(ps2::live_context, 0);
    ps2::live_context = keep;
  };
  auto thread2 = [](EeContext& c) {
    const EeContext keep = c;
    ASSERT_EQ(make_thread(10, 0x1000), 2);
    ASSERT_EQ(sys(34, 2), 2);
    c = keep;
  };
  auto t2_status = [] { return static_cast<u64>(kn::find_thread(2)->status); };
  auto sema = [](EeContext& c) {
    const EeContext keep = c;
    const u32 words[6] = {0, 5, 1, 0, 0, 0};
    for (u32 i = 0; i < 6; ++i) wr32(kParam + 4 * i, words[i]);
    ASSERT_EQ(sys(64, kParam), 0);
    c = keep;
  };
  auto sema_count = [] { return static_cast<u64>(kn::kstate().semas.at(0).count); };
  const Pair pairs[] = {
      {0x3FFF20, 0x3FFF80, 4, 0, nullptr, intc, 1},              // EnableIntc
      {0x3FFF30, 0x3FFF90, 3, 0, set_mask_bit, intc, 1},         // DisableIntc
      {0x3FFF40, 0x3FFFA0, 6, 0, nullptr, dstat, 1},             // EnableDmac
      {0x3FFF50, 0x3FFFB0, 5, 0, set_mask_bit, dstat, 1},        // DisableDmac
      {0x3FFF60, 0x3FFFC0, 0x30, 0x400000, nullptr, alarms, 1},  // SetAlarm
      {0x3FFF70, 0x3FFFD0, 1, 0, one_alarm, alarms, 0},          // ReleaseAlarm
      {0x400030, 0x400040, 2, 0, thread2, t2_status, 0},         // TerminateThread
      {0x4000E0, 0x4000F0, 1, 0, nullptr, nullptr, kn::kRun},    // ReferThreadStatus
      {0x400200, 0x400210, 0, 0, sema, sema_count, 0},           // SignalSema
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << p.plain << " and 0x" << p.interrupt);
    u64 answer[2], state[2];
    for (int i = 0; i < 2; ++i) {
      const harness::Outcome o = harness::checked_run(i == 0 ? p.plain : p.interrupt, fresh([&p](EeContext& c) {
                                                         if (p.prepare) p.prepare(c);
                                                         c.gpr[a0].lo = p.x0;
                                                         c.gpr[a1].lo = p.x1;
                                                       }));
      answer[i] = o.ctx.gpr[v0].lo;
      state[i] = p.observe ? p.observe() : 0;
    }
    EXPECT_EQ(static_cast<i64>(answer[0]), p.v0);
    EXPECT_EQ(answer[0], answer[1]);
    EXPECT_EQ(state[0], state[1]);
  }
}

// Only -120 differs from +120: it frees the EE receive buffer, and the SIF
// delivers the packet that was waiting for it.
TEST_F(U11Stubs, OnlyTheInterruptFormOfSifSetDChainDeliversAWaitingPacket) {
  constexpr u32 kRx = 0x1F8000;
  const u32 packet[4] = {0x10, 0, 0x80000001, 0xABCD};
  for (const auto& [stub, delivered] : {std::pair{0x4005C0u, false}, std::pair{0x4005D0u, true}}) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << stub);
    const harness::Outcome o = harness::checked_run(stub, fresh([&packet](EeContext&) {
      std::memset(ram(kRx), 0, 16);
      ps2::sif::state.ee_rx_buffer = kRx;
      ps2::sif::state.ee_buffer_free = false;
      ps2::sif::queue_packet(packet, 4);
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(ps2::sif::state.packets.size(), delivered ? 0u : 1u);
    EXPECT_EQ(rd32(kRx + 8), delivered ? 0x80000001u : 0u);
  }
}

// ---- thread switches inside a stub ----------------------------------------------------

// The caller (thread 1) is switched away inside the stub; the test brings it
// back the way the kernel would, and the run loop's dispatch resumes it at
// the stub's resume point, which returns to the caller with the kernel's v0.
TEST_F(U11Stubs, ACallThatSwitchesResumesAtTheStubsResumePoint) {
  struct Case {
    const char* what;
    u32 stub;
    std::function<void(EeContext&)> prepare;  // thread 1 current, context clean
    u32 x0;
    std::function<void()> bring_back;  // run as thread 2
    u64 v0;
  };
  const Case cases[] = {
      {"SleepThread", 0x400100, [](EeContext&) { ASSERT_EQ(make_thread(10, 0x2000), 2); sys(34, 2); }, 0,
       [] { EXPECT_EQ(sys(51, 1), 1); }, 1},
      {"WaitSema on a zero count", 0x400220,
       [](EeContext&) {
         ASSERT_EQ(make_thread(10, 0x2000), 2);
         sys(34, 2);
         const u32 words[6] = {0, 1, 0, 0, 0, 0};
         for (u32 i = 0; i < 6; ++i) wr32(kParam + 4 * i, words[i]);
         ASSERT_EQ(sys(64, kParam), 0);
       },
       0, [] { EXPECT_EQ(sys(66, 0), 0); }, 0},
      {"StartThread of a more urgent thread", 0x400000,
       [](EeContext&) {
         EXPECT_EQ(sys(41, 0, 20), 0);
         ASSERT_EQ(make_thread(5, 0x2000), 2);
       },
       2, [] { sys(35); }, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    fresh_machine(c);
    k.prepare(c);
    distinct_registers(c);
    c.gpr[a0].lo = k.x0;
    c.gpr[ra].lo = 0x1000;
    const EeContext before = c;
    c.pc = k.stub;
    harness::Outcome call;
    harness::drive(harness::Mode::plain, 1, call);  // the stub's one dispatch
    ASSERT_EQ(kn::current_thread_id(), 2);
    EXPECT_EQ(c.pc & ~1u, 0x2000u) << "the more urgent thread runs now";
    const kn::EeThread* t1 = kn::find_thread(1);
    EXPECT_EQ(t1->context.pc, k.stub + 8);
    // Thread 2 hands back.
    k.bring_back();
    ASSERT_EQ(kn::current_thread_id(), 1);
    ASSERT_EQ(c.pc & ~1u, k.stub + 8);
    g_seen.clear();
    harness::Outcome out;
    harness::drive(harness::Mode::plain, 10, out);
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(out.dispatches, 1u);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front().addr, k.stub + 8) << "entered at the resume point";
    EXPECT_EQ(c.gpr[v0].lo, k.v0);
    for (u32 r = 1; r < 32; ++r) {
      if (r == v0 || r == v1) continue;
      EXPECT_EQ(c.gpr[r].lo, before.gpr[r].lo) << "r" << r;
    }
  }
}

// ---- the entries inside stubs ----------------------------------------------------------

TEST_F(U11Stubs, EntriesInsideStubsRunTheSyscallWithTheCallersV1) {
  struct Case {
    u32 entry;
    i32 caller_v1;
    u64 v1_after;
    u64 v0;
    u64 cycles;
    i32 second_thread;
  };
  const Case cases[] = {
      {0x400004, 47, 47, 1, 3 + kSyscallCost, kn::kReady},         // GetThreadId, not StartThread
      {0x400044, 62, 62, 0x1C0000, 3 + kSyscallCost, kn::kReady},  // EndOfHeap, not iTerminateThread
      // The delay slot, then the whole iTerminateThread stub on thread 2.
      {0x40003C, 62, sx(static_cast<u32>(-38)), 0, 5 + kSyscallCost, kn::kDormant},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "entry 0x" << k.entry);
    const harness::Outcome o = harness::checked_run(k.entry, fresh([&k](EeContext& c) {
      const EeContext keep = c;
      ASSERT_EQ(make_thread(10, 0x2000), 2);
      sys(34, 2);
      c = keep;
      kn::find_thread(1)->heap_end = 0x1C0000;
      c.gpr[v1].lo = sx(static_cast<u32>(k.caller_v1));
      c.gpr[a0].lo = 2;
    }));
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1_after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(kn::find_thread(2)->status, k.second_thread);
  }
}

// ---- interrupt, DMAC and alarm wrappers -------------------------------------------------

struct Wrapper {
  u32 start;
  u32 loop;  // the DI loop head, 0 for the interrupt-context ones
  u32 stub;
  u32 x0;    // argument
  u32 x0_at_stub;
  std::function<u64()> effect;
};

u64 intc_mask() { return ps2::hw::state.intc_mask; }
u64 dmac_mask() { return ps2::hw::state.dstat >> 16; }
u64 alarm_count() { return kn::kstate().alarms.size(); }

void some_masks(EeContext&) {
  ps2::hw::intc_set_mask(9, true);
  ps2::hw::dmac_set_mask(3, true);
}

TEST_F(U11Stubs, LockedWrappersHoldInterruptsOffOnlyWhenTheyWereOn) {
  const Wrapper wrappers[] = {
      {0x4009D0, 0x4009F0, 0x3FFF30, 9, 9, intc_mask},          // disable_intc
      {0x400A38, 0x400A58, 0x3FFF20, 2, 2, intc_mask},          // enable_intc
      {0x400AA0, 0x400AC0, 0x3FFF50, 3, 3, dmac_mask},          // disable_dmac
      {0x400B08, 0x400B28, 0x3FFF40, 5, 5, dmac_mask},          // enable_dmac
      {0x400B70, 0x400B98, 0x3FFF60, 0x12345, 0x2345, alarm_count},  // set_alarm
      {0x400BE0, 0x400C00, 0x3FFF70, 1, 1, alarm_count},        // release_alarm
  };
  const u64 expected_effect[] = {0, 0x204, 0, 0x28, 2, 0};
  const u64 expected_v0[] = {1, 1, 1, 1, 2, 0};
  // Charged besides the stub's system call, with EIE set and clear, from the
  // placed layout of the unit: the DI section's eight instructions, and
  // guest_set_alarm_locked's mask of a0.
  const u64 expected_cycles[][2] = {{28, 20}, {28, 20}, {28, 20}, {28, 20}, {30, 21}, {28, 20}};
  for (std::size_t i = 0; i < std::size(wrappers); ++i) {
    const Wrapper& w = wrappers[i];
    for (const u32 status : {kStatusEnabled, 1u}) {
      SCOPED_TRACE(testing::Message() << std::hex << "wrapper 0x" << w.start << " Status 0x" << status);
      const harness::Outcome o = harness::checked_run(w.start, fresh([&w, status](EeContext& c) {
        some_masks(c);
        EeContext keep = c;
        ps2::live_context.gpr[a0].lo = 10;
        sys(24, 10);  // alarm 1, for the release
        c = keep;
        c.cop0[kCop0Status] = status;
        c.gpr[a0].lo = w.x0;
        c.gpr[a1].lo = 0x3C0000;
        c.gpr[a2].lo = 0x77;
        c.gpr[s0].lo = 0x5050;
      }));
      EXPECT_EQ(o.ctx.gpr[v0].lo, expected_v0[i]);
      EXPECT_EQ(o.cycles, kSyscallCost + expected_cycles[i][status & kEie ? 0 : 1]);
      EXPECT_EQ(w.effect(), expected_effect[i]);
      EXPECT_EQ(eie(o.ctx), status & kEie) << "EIE as found";
      EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      const Seen* at_stub = seen_at(w.stub);
      ASSERT_NE(at_stub, nullptr);
      EXPECT_EQ(at_stub->eie, 0u) << "the call runs with interrupts off";
      EXPECT_EQ(at_stub->a0, w.x0_at_stub);
      EXPECT_EQ(at_stub->a1, 0x3C0000u);
      EXPECT_EQ(at_stub->a2, 0x77u);
      EXPECT_EQ(times_at(w.loop), (status & kEie) ? 1u : 0u) << "a DI section only when EIE was set";
    }
  }
}

TEST_F(U11Stubs, SetAlarmLockedAsksForTheLow16BitsInScanlines) {
  u64 start = 0;
  const harness::Outcome o = harness::checked_run(0x400B70, fresh([&start](EeContext& c) {
    c.cop0[kCop0Status] = kStatusEnabled;
    c.gpr[a0].lo = 0x12345;
    c.gpr[a1].lo = 0x3C0000;
    c.gpr[a2].lo = 0x99;
    start = ps2::cycle_now();
  }));
  ASSERT_EQ(o.ctx.gpr[v0].lo, 1u);
  const kn::EeAlarm& a = kn::kstate().alarms.at(1);
  EXPECT_EQ((a.due - start) / ps2::scanline_cycles(), 0x2345u);
  EXPECT_LT((a.due - start) % ps2::scanline_cycles(), 1000u);
  EXPECT_EQ(a.handler, 0x3C0000u);
  EXPECT_EQ(a.argument, 0x99u);
}

TEST_F(U11Stubs, InterruptContextWrappersLeaveStatusAlone) {
  const Wrapper wrappers[] = {
      {0x400C48, 0, 0x3FFF80, 2, 2, intc_mask},
      {0x400C68, 0, 0x3FFF90, 9, 9, intc_mask},
      {0x400C88, 0, 0x3FFFA0, 5, 5, dmac_mask},
      {0x400CA8, 0, 0x3FFFB0, 3, 3, dmac_mask},
      {0x400CC8, 0, 0x3FFFC0, 0x12345, 0x2345, alarm_count},
      {0x400CE8, 0, 0x3FFFD0, 1, 1, alarm_count},
  };
  const u64 expected_effect[] = {0x204, 0, 0x28, 0, 2, 0};
  const u64 expected_v0[] = {1, 1, 1, 1, 2, 0};
  for (std::size_t i = 0; i < std::size(wrappers); ++i) {
    const Wrapper& w = wrappers[i];
    for (const u32 status : {kStatusEnabled, 1u}) {
      SCOPED_TRACE(testing::Message() << std::hex << "wrapper 0x" << w.start << " Status 0x" << status);
      const harness::Outcome o = harness::checked_run(w.start, fresh([&w, status](EeContext& c) {
        some_masks(c);
        EeContext keep = c;
        sys(24, 10);
        c = keep;
        c.cop0[kCop0Status] = status;
        c.gpr[a0].lo = w.x0;
      }));
      EXPECT_EQ(o.ctx.gpr[v0].lo, expected_v0[i]);
      // The frame, the call and the return (the mask of a0 in a delay slot),
      // from the placed layout, and the stub's four instructions.
      EXPECT_EQ(o.cycles, kSyscallCost + 11u);
      EXPECT_EQ(w.effect(), expected_effect[i]);
      EXPECT_EQ(eie(o.ctx), status & kEie);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      const Seen* at_stub = seen_at(w.stub);
      ASSERT_NE(at_stub, nullptr);
      EXPECT_EQ(at_stub->eie, status & kEie) << "no critical section";
      EXPECT_EQ(at_stub->a0, w.x0_at_stub);
    }
  }
}

// ---- vblank waits ---------------------------------------------------------------------

// A vblank due at once, seen at the routine's first budget check: the same
// point of the guest code in every mode. `what` is the vblank's work.
u64 g_vblanks = 0;
u64 g_csr_at_vblank = 0;
void vblank_due_now(EeContext& c, std::function<void()> what) {
  g_vblanks = 0;
  ps2::schedule_event(kTestEvent, ps2::cycle_now(), [what] {
    ++g_vblanks;
    what();
    g_csr_at_vblank = ps2::hw::gs_csr();
  });
  ps2::rebase_clock(c, 1);
}
void full_vblank() {
  ps2::hw::vblank_start();
  kn::vsync_flag_store();
}

TEST_F(U11Stubs, WaitVblankStartWaitsForTheNextVblankEvenWhenTheBitIsSet) {
  for (const bool already_set : {false, true}) {
    SCOPED_TRACE(already_set ? "bit 2 set on entry" : "bit 2 clear on entry");
    const harness::Outcome o = harness::checked_run(0x400650, fresh([already_set](EeContext& c) {
      if (already_set) ps2::hw::intc_raise(2);
      vblank_due_now(c, full_vblank);
    }, {kIntcStatWrite}));
    // Two polls and the stores around them, from the placed layout.
    EXPECT_EQ(o.cycles, 16u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 4u);
    EXPECT_EQ(g_vblanks, 1u) << "returned only after a vblank";
    EXPECT_EQ(times_at(0x400660), 2u) << "one poll before the vblank, one after";
    EXPECT_EQ(ps2::hw::intc_stat_read() & 4u, 0u) << "the bit that ended the wait is cleared";
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0u) << "only v0 and v1 change";
  }
}

TEST_F(U11Stubs, WaitVsyncFlagReturnsTheCsrOfThatVblank) {
  struct Case {
    const char* what;
    std::function<void()> vblank;
    u64 cycles;
  };
  // Charged with the SetVSyncFlag call, from the placed layout: the flag
  // alone is seen one load later.
  const Case cases[] = {
      {"INTC_STAT bit 2 and the flag", full_vblank, kSyscallCost + 30},
      {"the flag alone", [] { kn::vsync_flag_store(); }, kSyscallCost + 33},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x400688, fresh([&k](EeContext& c) {
      wr64(kSp - 0x18, 0xDEADDEADDEADDEADull);
      vblank_due_now(c, k.vblank);
    }, {kIntcStatWrite}));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(g_vblanks, 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, g_csr_at_vblank);
    EXPECT_EQ(rd64(kSp - 0x18), g_csr_at_vblank) << "the CSR slot at sp + 8";
    EXPECT_EQ(rd32(kSp - 0x20), 1u) << "the flag word at sp";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    const Seen* at_stub = seen_at(0x400550);
    ASSERT_NE(at_stub, nullptr);
    EXPECT_EQ(at_stub->a0, kSp - 0x20);
    EXPECT_EQ(at_stub->a1, kSp - 0x18);
    EXPECT_EQ(ps2::hw::intc_stat_read() & 4u, 0u);
  }
}

// ---- the C library's system interface ----------------------------------------------------

TEST_F(U11Stubs, FixedAnswers) {
  struct Case {
    u32 start;
    i64 v0;
    u32 errno_value;
    u64 cycles;  // from the placed layout; the errno stub charges nothing
  };
  const Case cases[] = {
      {0x4007D8, -1, 5, 10}, {0x400910, -1, 5, 10}, {0x400938, -1, 5, 10},
      {0x400800, -1, 0, 2},  {0x400810, -1, 0, 2},  {0x4008C0, 1, 0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << k.start);
    const harness::Outcome o =
        harness::checked_run(k.start, fresh([](EeContext&) { wr32(kErrnoWord, 0); }, {kErrnoWrite}));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.v0);
    EXPECT_EQ(rd32(kErrnoWord), k.errno_value);
    EXPECT_EQ(o.calls.size(), k.errno_value != 0 ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(U11Stubs, SbrkMovesTheBreakWithinEndOfHeap) {
  constexpr u32 kEnd = 0x1C0000;
  struct Case {
    const char* what;
    u32 old_break;
    i32 increment;
    bool ok;
  };
  const Case cases[] = {
      {"zero", 0x100000, 0, true},
      {"a step up", 0x100000, 0x1000, true},
      {"a negative step", 0x100000, -0x800, true},
      {"up to the end exactly", 0x100000, static_cast<i32>(kEnd - 0x100000), true},
      {"one past the end", 0x100000, static_cast<i32>(kEnd - 0x100000 + 1), false},
      {"below zero: the unsigned compare refuses it", 0x100, -0x200, false},
  };
  for (const Case& k : cases) {
    for (const u32 status : {kStatusEnabled, 1u}) {
      SCOPED_TRACE(testing::Message() << k.what << ", Status " << status);
      const harness::Outcome o = harness::checked_run(0x400818, fresh([&k, status](EeContext& c) {
        kn::find_thread(1)->heap_end = kEnd;
        wr32(kBreakWord, k.old_break);
        wr32(kErrnoWord, 0);
        c.cop0[kCop0Status] = status;
        c.gpr[a0].lo = sx(static_cast<u32>(k.increment));
        c.gpr[s0].lo = 0x11;
        c.gpr[s1].lo = 0x22;
        c.gpr[s2].lo = 0x33;
      }, {kBreakWrite, kErrnoWrite}));
      // With the EndOfHeap call, from the placed layout: the DI section costs
      // 9, the refusal 3 more than the store of the new break.
      EXPECT_EQ(o.cycles, kSyscallCost + 31u + (status & kEie ? 9u : 0u) + (k.ok ? 0u : 3u));
      if (k.ok) {
        EXPECT_EQ(o.ctx.gpr[v0].lo, k.old_break);
        EXPECT_EQ(rd32(kBreakWord), k.old_break + static_cast<u32>(k.increment));
        EXPECT_EQ(rd32(kErrnoWord), 0u);
        EXPECT_TRUE(o.calls.empty());
      } else {
        EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -1);
        EXPECT_EQ(rd32(kBreakWord), k.old_break);
        EXPECT_EQ(rd32(kErrnoWord), 12u);
        ASSERT_EQ(o.calls.size(), 1u);
        EXPECT_EQ(o.calls[0].target, kErrnoLocation);
      }
      EXPECT_EQ(eie(o.ctx), status & kEie) << "EIE as found, on both exits";
      const Seen* at_stub = seen_at(0x4001C0);
      ASSERT_NE(at_stub, nullptr);
      EXPECT_EQ(at_stub->eie, 0u) << "EndOfHeap is asked with interrupts off";
      EXPECT_EQ(o.ctx.gpr[s0].lo, 0x11u);
      EXPECT_EQ(o.ctx.gpr[s1].lo, 0x22u);
      EXPECT_EQ(o.ctx.gpr[s2].lo, 0x33u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    }
  }
}

TEST_F(U11Stubs, FstatWritesOnlyTheModeAndTheSize) {
  constexpr u32 kRecord = 0x1E8000;
  const harness::Outcome o = harness::checked_run(0x4008C8, fresh([](EeContext& c) {
    std::memset(ram(kRecord), 0xAA, 0x60);
    c.gpr[a1].lo = kRecord;
  }, {{kRecord + 4, 4}, {kRecord + 0x48, 8}}));
  EXPECT_EQ(o.cycles, 5u) << "its five instructions";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  std::vector<u8> want(0x60, 0xAA);
  const u32 mode = 0x2000;
  std::memcpy(want.data() + 4, &mode, 4);
  std::memset(want.data() + 0x48, 0, 8);
  EXPECT_EQ(std::vector<u8>(ram(kRecord), ram(kRecord) + 0x60), want);
}

TEST_F(U11Stubs, SignalExitHaltsOnlyForOne) {
  const harness::Outcome o = harness::checked_run(0x4008E8, fresh([](EeContext& c) {
    c.gpr[a0].lo = 2;
    c.gpr[a1].lo = 5;
  }));
  EXPECT_EQ(o.cycles, 8u) << "the path past the Exit call, from the placed layout";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_FALSE(o.halted);
  EXPECT_EQ(seen_at(0x3FFE00), nullptr);

  testsupport::StderrCapture err;
  const harness::Outcome x = harness::run(0x4008E8, harness::Mode::plain, fresh([](EeContext& c) {
    c.gpr[a0].lo = 1;
    c.gpr[a1].lo = 7;
  }));
  EXPECT_TRUE(x.halted);
  EXPECT_EQ(ps2::halt_reason(), "Exit");
  EXPECT_EQ(err.lines(), std::vector<std::string>{"[ee] halted: Exit"});
  const Seen* at_exit = seen_at(0x3FFE00);
  ASSERT_NE(at_exit, nullptr);
  EXPECT_EQ(at_exit->a0, 7u) << "the Exit stub gets a1";
}

TEST_F(U11Stubs, EmitHexWordHandsLowerCaseHexToCall117) {
  for (const u64 value : {0x1234ABCDull, 0x0F0A09F0ull, 0xFFFFFFFF80000001ull, 0ull}) {
    SCOPED_TRACE(testing::Message() << std::hex << value);
    {
      testsupport::StderrCapture quiet;
      EXPECT_TRUE(harness::same_in_all_modes(0x400960, fresh([value](EeContext& c) { c.gpr[a0].lo = value; })));
    }
    testsupport::StderrCapture err;
    const harness::Outcome o =
        harness::run(0x400960, harness::Mode::plain, fresh([value](EeContext& c) { c.gpr[a0].lo = value; }));
    ASSERT_TRUE(o.finished);
    char want[16];
    std::snprintf(want, sizeof want, "%08x", static_cast<unsigned>(value));
    // From the placed layout: a letter digit takes one instruction more.
    const u64 letters = static_cast<u64>(std::count_if(want, want + 8, [](char d) { return d >= 'a'; }));
    EXPECT_EQ(o.cycles, kSyscallCost + 87u + letters);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(kSp - 0x20)), 9), std::string(want, 9));
    const Seen* at_stub = seen_at(0x400570);
    ASSERT_NE(at_stub, nullptr);
    EXPECT_EQ(at_stub->a0, kSp - 0x20);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(err.lines(), std::vector<std::string>{unhandled_line(117, 0x400574)});
  }
}

// ---- the entry sweep ---------------------------------------------------------------------

// Registers and memory that let every entry of these routines run to its end:
// a frame whose saved ra is the host return address, a vblank due at once, a
// second thread to switch to; v1 the INTC_STAT address inside the waits and
// a shift count elsewhere.
void sweep_machine(EeContext& c, u32 addr) {
  ready_second_thread(c);
  for (u32 off : {0u, 0x10u, 0x30u}) wr64(kSp + off, 0x1000);
  c.gpr[v0].lo = 0x1F8000;
  c.gpr[a0].lo = 0x7F;
  c.gpr[a1].lo = 0;
  vblank_due_now(c, full_vblank);
  c.gpr[v1].lo = addr >= 0x400650 && addr < 0x4006E0 ? kIntcStat : 28;
}

// A sweep over sweep_machine: what the stubs store, the block v0 names and,
// through the registers left 0 or small, the low 128 bytes; frames above sp.
harness::Setup sweep_setup(std::function<void(EeContext&)> init) {
  harness::Setup s = fresh(std::move(init), {kIntcStatWrite, kBreakWrite, kErrnoWrite, {0x1F8000, 0x100}, {0, 0x80}});
  s.frame = 0x40;
  return s;
}

template <class Info>
std::vector<std::string> sweep_mine(const std::vector<u32>& mine) {
  harness::Setup s = sweep_setup([](EeContext& c) { sweep_machine(c, harness::sweep_address()); });
  s.max_dispatches = 2000;
  testsupport::StderrCapture err;
  auto failures = harness::sweep_entries<Info>(mine, s);
  // Every entry ends by returning, switching threads or (the Exit stub) halting,
  // never by a miss.
  for (const std::string& line : harness::misses(err.lines(), {"[ee] halted: Exit"})) failures.push_back(line);
  return failures;
}

TEST_F(U11Stubs, TheEntrySweepEntersEveryEntryOfTheseRoutines) {
  const auto low = harness::entries_in<L>({{0x3FFDE0, 0x400000}});
  EXPECT_EQ(low.size() - 1, 40u);
  EXPECT_EQ(low[1], 307u);
  const auto f1 = sweep_mine<L>(low);
  EXPECT_TRUE(harness::no_failures(f1));

  const auto high = harness::entries_in<U>({{0x400000, 0x4006E0}, {0x4007D8, 0x400D08}});
  EXPECT_EQ(high.size() - 1, 73u + 5u + 49u);
  const auto f2 = sweep_mine<U>(high);
  EXPECT_TRUE(harness::no_failures(f2));
}

// The shared checks the system-layer tests lean on must fail where they
// should, or every test built on them passes by default.
TEST_F(U11Stubs, TheSharedChecksFailWhereTheyShould) {
  // Words with code: a stub that returns, and the Exit stub, which halts too.
  for (const u32 pc : {U::addr[1], 0x3FFE00u}) {
    EeContext& c = ps2::live_context;
    fresh_machine(c);
    testsupport::StderrCapture quiet;
    const testing::AssertionResult r = harness::no_code_at({0x3FFDF0u, pc});
    EXPECT_FALSE(r) << std::hex << "0x" << pc << " passed";
    char where[16];
    std::snprintf(where, sizeof where, "0x%x", pc);
    EXPECT_NE(std::string(r.message()).find(where), std::string::npos) << r.message();
  }

  struct Lines {
    std::vector<std::string> lines;
    std::initializer_list<const char*> expected;
    std::vector<std::string> found;
  };
  const std::string miss = "[ee] no translated code at 0x00400004 (ra 0x00001000)";
  const Lines cases[] = {
      {{"[gs] SetGsCrt interlace 1 mode 0x2 field 1", "[ee] no translated code"}, {}, {"[ee] no translated code"}},
      {{miss, "[ee] halted: Exit"}, {}, {miss, "[ee] halted: Exit"}},
      {{miss, "[ee] halted: Exit"}, {"[ee] halted: Exit"}, {miss}},
      {{"[ee] halted: Exit!", "[ee] halted: bad entry"},
       {"[ee] halted: Exit"},
       {"[ee] halted: Exit!", "[ee] halted: bad entry"}},
      {{" [ee] halted", "[sys] no translated code"}, {}, {}},
  };
  for (const Lines& k : cases) EXPECT_EQ(harness::misses(k.lines, k.expected), k.found);

  // The set-up sees each swept entry's label in turn, and none outside a sweep.
  const std::vector<u32> picked = harness::entries_in<L>({{L::addr[2], L::addr[4]}, {L::addr[7], L::addr[7] + 1}});
  EXPECT_EQ(picked, (std::vector<u32>{0, 2, 3, 7}));
  std::vector<u32> seen;
  harness::Setup record = sweep_setup([&seen](EeContext& c) {
    seen.push_back(harness::sweep_address());
    sweep_machine(c, harness::sweep_address());
  });
  {
    testsupport::StderrCapture quiet;
    EXPECT_EQ(harness::sweep_entries<L>(picked, record), std::vector<std::string>{});
  }
  EXPECT_EQ(seen, (std::vector<u32>{L::addr[2], L::addr[3], L::addr[7]}));
  EXPECT_EQ(harness::sweep_address(), 0u);

  // A list that names no entry of the unit is refused, not swept as if empty.
  const harness::Setup s = fresh();
  for (const std::vector<u32>& bad : {std::vector<u32>{}, std::vector<u32>{0, L::count + 1}, std::vector<u32>{0, 0}}) {
    const auto f = harness::sweep_entries<L>(bad, s);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].rfind("entry list: ", 0), 0u) << f[0];
  }
}

}  // namespace
