// The boot entry, the program's exits and the one-time initialisation of unit
// 0x354000 (with the harness probes). The boot runs on the real kernel from
// ps2::boot_guest; units 0x3F4000, 0x398000, 0x400000 and 0x404000 are
// scripted stand-ins that answer in turn and leave argument registers behind,
// every other unit a recording stub. The six pointers at 0x415700 are game
// data: a fixture.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gs/gif.h"
#include "kernel/kernel.h"
#include "kernel/kernel_state.h"
#include "runtime/boot.h"
#include "runtime/memory.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

U10_RPC_STUB_UNIT()
RPC_STUB_SCRIPTED_UNIT(003f4000)
RPC_STUB_SCRIPTED_UNIT(00398000)
RPC_STUB_SCRIPTED_UNIT(00404000)
RPC_STUB_SCRIPTED_UNIT(00408000)

namespace {

using namespace unit_test;
using harness::Span;
namespace rs = rpc_stub;
using L = kit::UnitInfo<0x354000>;

constexpr u32 kBoot = 0x3572A0, kExitZero = 0x357348, kRootExit = 0x357350, kService = 0x357358;
constexpr u32 kInit = 0x357430, kInitTail = 0x357600, kExit = 0x3FFE00, kMainFirstCall = 0x40B968;
constexpr u32 kFillStart = 0x5F6B00, kFillEnd = 0x1FCDF00, kArgBuffer = 0x1FC63C0, kArgBytes = 324;
using u12_unit::kGp;
constexpr u32 kSp = 0x1F0000;
// The kernel's stack for thread 1 (its default top less its own frame), less
// the main routine's frame.
constexpr u32 kThreadSp = 0x1FFED60, kMainSp = kThreadSp - 16;
constexpr u32 kPointers = 0x415700;
// Fixture values for the game's six pointers.
constexpr u32 kPointer[6] = {0x00420000, 0x00420040, 0x00420080, 0x004200C0, 0x00420100, 0x00420140};

// 16 bytes per pass from 0x5F6B00 through the store at 0x1FCDEF0.
constexpr u64 kFillPasses = (kFillEnd - kFillStart) / 16;

using Boot = u12_unit::StandIns;

// ---- the boot entry -------------------------------------------------------------------

// Boots thread 1 at the entry with one argument and runs it in `mode` until
// the main routine's first call, 0x40B968, which halts the run.
struct BootRun {
  harness::Outcome o;
  std::string halt;
};

// The main routine's first call halts the run: the boot is tested up to it.
void halt_at_the_main_routine() {
  rs::script(kMainFirstCall, [](EeContext& c, const rs::Call&, unsigned) {
    ps2::halt("main routine");
    c.pc = 0x1010;  // not the return point: the run unwinds
  });
}

BootRun boot_and_run(harness::Mode mode, u64 first_dispatches = 0, u32* first_pc = nullptr) {
  harness::reset_run();
  rs::clear_log();
  ps2::boot_guest(kBoot, {"main.elf", "arg"});
  halt_at_the_main_routine();
  // Garbage where the fill goes, marks on its two edges.
  std::memset(ram(kFillStart), 0xC3, kFillEnd - kFillStart);
  ram(kFillStart)[-1] = 0x5A;
  ram(kFillEnd)[0] = 0xA5;
  // The main routine must take argc and argv from the kernel's copy, not these.
  EeContext& c = ps2::live_context;
  c.gpr[a0].lo = 77;
  c.gpr[a1].lo = 0x12340;
  BootRun r;
  // The fill, and the main routine's frame on the kernel's stack.
  const Spans writes = {{kFillStart, kFillEnd - kFillStart}, {kMainSp, 16}};
  testsupport::StderrCapture quiet;
  const u64 t0 = ps2::cycle_now();
  if (first_dispatches != 0) {
    harness::drive(mode, first_dispatches, r.o, writes);
    if (first_pc != nullptr) *first_pc = c.pc;
  }
  harness::drive(mode, 4'000'000, r.o, writes);
  r.o.cycles = ps2::cycle_now() - t0;
  r.o.ctx = c;
  r.o.calls = {};
  for (const rs::Call& k : rs::log()) r.o.calls.push_back({k.target, {k.arg[0], k.arg[1], k.arg[2], k.arg[3]}, 0, 0, k.depth});
  r.halt = ps2::halt_reason();
  return r;
}

TEST_F(Boot, ClearsTheDataMakesThreadAndHeapKnownAndCallsTheMainRoutine) {
  const BootRun r = boot_and_run(harness::Mode::plain);
  const EeContext& c = r.o.ctx;
  ASSERT_TRUE(r.o.halted);
  EXPECT_EQ(r.halt, "main routine");
  EXPECT_EQ(c.gpr[gp].lo, u64{kGp});
  // The kernel's stack for thread 1: 1 MB below the default top, its own frame
  // below that top.
  const ps2::kernel::EeThread* t = ps2::kernel::find_thread(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->stack_size, 0x100000u);
  EXPECT_EQ(t->gp, kGp);
  EXPECT_EQ(c.gpr[sp].lo, u64{kMainSp});
  EXPECT_EQ(rd32(kMainSp), 0x35733Cu) << "the main routine's return point";
  EXPECT_EQ(t->heap_end, t->stack);
  EXPECT_NE(c.cop0[12] & 0x10000u, 0u) << "EI before the main routine";
  // FlushCache with mode 0 between the heap and EI; the main routine passes
  // argc as the kernel copied it, sign-extended, and the buffer's vector on.
  ASSERT_EQ(r.o.calls.size(), 2u);
  EXPECT_EQ(r.o.calls[0].target, 0x400460u);
  EXPECT_EQ(r.o.calls[0].a[0], 0u);
  EXPECT_EQ(r.o.calls[1].target, kMainFirstCall);
  EXPECT_EQ(r.o.calls[1].a[0], 2u);
  EXPECT_EQ(r.o.calls[1].a[1], u64{kArgBuffer + 4});
  // Every byte zero but the argument buffer, filled after the clear.
  EXPECT_EQ(ram(kFillStart)[-1], 0x5A);
  EXPECT_EQ(ram(kFillEnd)[0], 0xA5);
  std::vector<u8> zero(kFillEnd - kFillStart);
  std::memcpy(zero.data() + (kArgBuffer - kFillStart), ram(kArgBuffer), kArgBytes);
  EXPECT_EQ(std::memcmp(ram(kFillStart), zero.data(), zero.size()), 0);
  EXPECT_EQ(std::memcmp(ram(0x1FCDEF0), zero.data() + (0x1FCDEF0 - kFillStart), 16), 0);
  EXPECT_EQ(rd32(kArgBuffer), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram(rd32(kArgBuffer + 8)))), "arg");
  // The fill's four words a pass, the words up to each SYSCALL and the
  // SYSCALL itself with the kernel's 300 (set for this test), the FlushCache
  // call, the main routine's call and its first block.
  EXPECT_EQ(kFillPasses, 1'693'504u);
  EXPECT_EQ(r.o.cycles, 4 + 4 * kFillPasses + (16 + 300) + (7 + 300) + 2 + 6 + 4);
  EXPECT_TRUE(r.o.faults.empty());
}

// Every check leaving: the fill leaves once a pass and resumes at its head.
TEST_F(Boot, TheFillResumesAtItsHeadAndEndsAsInOneRun) {
  const BootRun plain = boot_and_run(harness::Mode::plain);
  const std::vector<u8> after(ram(kFillStart - 16), ram(kFillEnd + 16));
  u32 first_pc = 0;
  const BootRun forced = boot_and_run(harness::Mode::forced_leave, 1, &first_pc);
  EXPECT_EQ(first_pc, 0x3572B1u);
  // One resume a pass, besides the first entry.
  EXPECT_GE(forced.o.dispatches, kFillPasses);
  EXPECT_LT(forced.o.dispatches, kFillPasses + 16);
  EXPECT_EQ(forced.halt, plain.halt);
  EXPECT_EQ(forced.o.cycles, plain.o.cycles);
  EXPECT_TRUE(harness::same_context(forced.o.ctx, plain.o.ctx));
  EXPECT_TRUE(std::equal(after.begin(), after.end(), ram(kFillStart - 16)));
  const BootRun deep = boot_and_run(harness::Mode::depth192);
  EXPECT_EQ(deep.halt, plain.halt);
  EXPECT_EQ(deep.o.cycles, plain.o.cycles);
  EXPECT_TRUE(harness::same_context(deep.o.ctx, plain.o.ctx));
}

// The two exits: Exit with a0 = 0, and ExitThread as the thread's root.
TEST_F(Boot, ExitWithZeroTailJumpsToExit) {
  const harness::Outcome o = harness::checked_run(kExitZero, {.init = from_marked(kSp)});
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kExit);
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(o.calls[0].depth, 0u);
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, ra}));
}

// A second thread, less urgent than thread 1, that starts at the harness's
// end address: where the kernel goes on once thread 1 has ended.
void second_thread_at_the_end() {
  constexpr u32 kParam = 0x1E0000;
  const u32 param[9] = {0, 0x1000, 0x1D0000, 0x1000, 0, 100, 0, 0, 0};
  std::memcpy(ram(kParam), param, sizeof param);
  EeContext& c = ps2::live_context;
  c.gpr[v1].lo = 32;  // CreateThread
  c.gpr[a0].lo = kParam;
  ps2::kernel::syscall(c, 0);
  c.gpr[a0].lo = c.gpr[v0].lo;
  c.gpr[a1].lo = 0;
  c.gpr[v1].lo = 34;  // StartThread
  ps2::kernel::syscall(c, 0);
}

TEST_F(Boot, ThreadRootEndsTheThreadThroughTheKernel) {
  for (const harness::Mode mode : {harness::Mode::plain, harness::Mode::depth192, harness::Mode::forced_leave}) {
    SCOPED_TRACE(harness::mode_name(mode));
    harness::reset_run();
    rs::clear_log();
    ps2::boot_guest(kBoot, {"main.elf"});
    second_thread_at_the_end();
    EeContext& c = ps2::live_context;
    c.pc = kRootExit;
    harness::Outcome o;
    harness::drive(mode, 100, o);
    EXPECT_TRUE(o.finished);
    const ps2::kernel::EeThread* t = ps2::kernel::find_thread(1);
    EXPECT_TRUE(t == nullptr || t->status == ps2::kernel::kDormant) << "thread 1 still runs";
    EXPECT_EQ(ps2::kernel::current_thread_id(), 2);
    EXPECT_TRUE(rs::log().empty()) << "ran on into the service layer";
  }
}

// ---- start_service_layer -----------------------------------------------------------------

void place_pointers() {
  for (u32 k = 0; k < 6; ++k) wr32(kPointers + 4 * k, kPointer[k]);
}

// What the layer's three polling loops wait on, answered in turn.
void script_services(std::vector<u64> ready, std::vector<u64> flag, std::vector<u64> loads) {
  rs::script(0x404190, rs::returns_in_turn(std::move(ready)));
  rs::script(0x404148, rs::returns_in_turn(std::move(flag)));
  rs::script(0x403CC8, rs::returns_in_turn(std::move(loads)));
}

harness::Setup service_setup(std::function<void()> scripts) {
  return {.init = from_marked(kSp, u12_unit::kGp, [scripts](EeContext&) {
            rs::reset();
            scripts();
            place_pointers();
          })};
}

// The calls of the layer, as (target, leading arguments); a callee without
// named arguments sees what the previous one left.
struct Expect {
  u32 target;
  std::vector<u64> args;
};

std::vector<Expect> service_calls(u32 ready_fails, u32 flag_fails, u32 third_fails) {
  std::vector<Expect> e = {{0x402370, {0}}, {0x3F4D28, {0}}, {0x3F5620, {1}}};
  for (u32 i = 0; i <= ready_fails; ++i) e.push_back({0x404190, {0x4FB928}});
  for (u32 i = 0; i <= flag_fails; ++i) e.push_back({0x404148, {0x4FB928}});
  for (const Expect& x : std::vector<Expect>{{0x402370, {0}}, {0x3F4D28, {0}}, {0x3F5620, {1}}, {0x403350, {1}}})
    e.push_back(x);
  for (u32 k = 0; k < 6; ++k)
    for (u32 i = 0; i <= (k == 2 ? third_fails : 0); ++i) e.push_back({0x403CC8, {kPointer[k], 0, 0x5F5C10}});
  return e;
}

testing::AssertionResult calls_are(const std::vector<harness::StubCall>& got, const std::vector<Expect>& want) {
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i].target != want[i].target)
      return testing::AssertionFailure() << "call " << i << " is 0x" << std::hex << got[i].target << ", not 0x"
                                         << want[i].target;
    for (std::size_t j = 0; j < want[i].args.size(); ++j)
      if (got[i].a[j] != want[i].args[j])
        return testing::AssertionFailure() << "call " << i << " (0x" << std::hex << want[i].target << ") a" << j
                                           << " = 0x" << got[i].a[j] << ", not 0x" << want[i].args[j];
  }
  if (got.size() != want.size())
    return testing::AssertionFailure() << got.size() << " calls, not " << want.size();
  return testing::AssertionSuccess();
}

TEST_F(Boot, ServiceLayerPollsUntilEachCallSucceeds) {
  const struct {
    const char* what;
    std::vector<u64> ready, flag, loads;
    u32 ready_fails, flag_fails, third_fails;
  } cases[] = {
      {"at once", {1}, {1}, {0}, 0, 0, 0},
      // Any non-zero is ready; only a negative load is tried again.
      {"ready after two", {0, 0, 0x80000000u}, {0, 2}, {0, 0, sx(0xFFFFFFFFu), sx(0xFFFFFFFFu), 5, 0}, 2, 1, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto ready = k.ready, flag = k.flag, loads = k.loads;
    const harness::Outcome o =
        harness::checked_run(kService, service_setup([=] { script_services(ready, flag, loads); }));
    EXPECT_TRUE(calls_are(o.calls, service_calls(k.ready_fails, k.flag_fails, k.third_fails)));
    // 114 cycles without a repeat; 4 for each repeat of the two flag polls,
    // 5 for each repeat of a load.
    EXPECT_EQ(o.cycles, 114u + 4 * (k.ready_fails + k.flag_fails) + 5 * k.third_fails);
    // The saved registers come back; v1 keeps the table's page.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x410000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- game_init --------------------------------------------------------------------------

constexpr u32 kRecord[4] = {0x879640, 0x884EE0, 0x890780, 0x89C020};

Spans init_writes() {
  Spans w = {{0x10003010, 4}, {0x5F5CD0, 4}, {0x5F5CBC, 2}, {0x5F5CB0, 4}, {0x5F5EE0, 8}, {0x5F5C20, 4},
             {0x5F5C18, 2}};
  for (u32 r : kRecord) w.push_back({r + 0x1E, 4});
  return w;
}

// Callees that leave argument registers of their own behind.
struct Leaves {
  u32 target;
  std::array<u64, 4> a;
};
constexpr Leaves kLeft[] = {
    {0x3F69C8, {0x1111, 0x1112, 0x1113, 0x1114}}, {0x398940, {0x2221, 0x2222, 0x2223, 0x2224}},
    {0x404AD8, {0x3331, 0x3332, 0x3333, 0x3334}}, {0x399FD8, {0x4441, 0x4442, 0x4443, 0x4444}},
    {0x39A140, {0x5551, 0x5552, 0x5553, 0x5554}}, {0x398540, {0x6661, 0x6662, 0x6663, 0x6664}},
    {0x3F5620, {0x7771, 0x7772, 0x7773, 0x7774}}, {0x403CC8, {0x8881, 0x8882, 0x8883, 0x8884}},
};

void script_leaves() {
  for (const Leaves& l : kLeft) {
    const bool load = l.target == 0x403CC8;
    rs::script(l.target, [l, load](EeContext& c, const rs::Call&, unsigned) {
      for (u32 i = 0; i < 4; ++i) c.gpr[a0 + i].lo = l.a[i];
      if (load) c.gpr[v0].lo = 0;
    });
  }
  rs::script(0x404190, rs::returns(1));
  rs::script(0x404148, rs::returns(1));
}

// The whole initialisation in call order, with the arguments each callee
// must see: the named ones, else what the previous callee left.
std::vector<Expect> init_calls() {
  std::vector<std::pair<u32, std::vector<std::optional<u64>>>> order = {
      {0x402370, {0}}, {0x3F4D28, {0}}, {0x3F5620, {1}}, {0x404190, {0x4FB928}}, {0x404148, {}},
      {0x402370, {0}}, {0x3F4D28, {0}}, {0x3F5620, {1}}, {0x403350, {}}};
  for (u32 k = 0; k < 6; ++k) order.push_back({0x403CC8, {kPointer[k], 0, 0x5F5C10}});
  const std::vector<std::pair<u32, std::vector<std::optional<u64>>>> rest = {
      {0x3F5DB8, {1}}, {0x34B488, {}}, {0x3F69C8, {}}, {0x35D458, {}}, {0x35E400, {}}, {0x398940, {}},
      {0x404AD8, {}}, {0x360410, {}}, {0x361B18, {}}, {0x399FD8, {}}, {0x397B40, {}}, {0x39C7B8, {}},
      {0x3B9058, {kRecord[0], kRecord[1], kRecord[2], kRecord[3]}}, {0x3B8A50, {}},
      {0x3B1478, {}}, {0x35CE38, {}}, {0x3C8A38, {}}, {0x3B1488, {}}, {0x3B7AB8, {}}, {0x3F1F58, {}},
      {0x3585E0, {}}, {0x3BAA90, {}}, {0x39A140, {}}, {0x3BFBB0, {}}, {0x39C110, {}},
      {0x39BBF0, {0x100, 0xF0}}, {0x398540, {0x352}}, {0x35C3C8, {}}, {0x393898, {}}, {0x3941F0, {}},
      {0x3673F8, {}}, {0x367930, {}}, {0x3455D0, {}}, {0x346430, {}}, {0x3A6BD0, {}}, {0x3A7190, {}},
      {0x3C12D0, {1, sx(0xFFFFFFFFu)}}, {0x3B7A58, {}}, {0x3A9688, {0}}, {0x37CFA8, {}}, {0x3DE930, {}},
      {0x35D078, {}}, {0x3B90C0, {2}}, {0x400460, {0}}};
  order.insert(order.end(), rest.begin(), rest.end());
  std::array<u64, 4> regs{};
  for (u32 i = 0; i < 4; ++i) regs[i] = harness::register_mark(a0 + i);
  std::vector<Expect> out;
  for (const auto& [target, named] : order) {
    for (std::size_t i = 0; i < named.size(); ++i) regs[i] = *named[i];
    out.push_back({target, {regs.begin(), regs.end()}});
    for (const Leaves& l : kLeft)
      if (l.target == target) regs = l.a;
  }
  return out;
}

TEST_F(Boot, GameInitCallsInOrderAndStoresItsValues) {
  harness::Setup s = service_setup(script_leaves);
  s.writes = init_writes();
  s.memory = {{ram(0x5F5C00), 0x400}};
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    gif_write_reg(0x10003010, 1);  // M3R set: the game's 4 clears it
    std::memset(ram(0x5F5C00), 0xEE, 0x400);
    for (u32 r : kRecord) std::memset(ram(r), 0xEE, 0x40);
  };
  const harness::Outcome o = harness::checked_run(kInit, s);
  EXPECT_TRUE(calls_are(o.calls, init_calls()));
  // The stores, in order.
  std::vector<Span> stores;
  for (const Span& st : o.stores)
    if (st.addr < kSp - harness::kStackWindow || st.addr >= kSp) stores.push_back(st);
  const Span want[] = {{0x10003010, 4}, {0x8907A0, 2}, {0x89C040, 2}, {0x879660, 2}, {0x884F00, 2},
                       {0x87965E, 2},   {0x884EFE, 2}, {0x89079E, 2}, {0x89C03E, 2}, {0x5F5CD0, 4},
                       {0x5F5CBC, 2},   {0x5F5CB2, 2}, {0x5F5CB0, 2}, {0x5F5EE0, 4}, {0x5F5EE4, 4},
                       {0x5F5C20, 2},   {0x5F5C22, 2}, {0x5F5C18, 2}};
  ASSERT_EQ(stores.size(), std::size(want));
  for (std::size_t i = 0; i < stores.size(); ++i) {
    EXPECT_EQ(stores[i].addr, want[i].addr) << "store " << i;
    EXPECT_EQ(stores[i].size, want[i].size) << "store " << i;
  }
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(rd16(kRecord[i] + 0x20), i);
    EXPECT_EQ(rd16(kRecord[i] + 0x1E), i % 2);
    EXPECT_EQ(rd16(kRecord[i] + 0x22), 0xEEEEu) << "the model number is not touched";
  }
  EXPECT_EQ(rd32(0x5F5CD0), 0x352u);
  EXPECT_EQ(rd16(0x5F5CBC), 1u);
  EXPECT_EQ(rd16(0x5F5CB2), 0u);
  EXPECT_EQ(rd16(0x5F5CB0), 0u);
  EXPECT_EQ(rd16(0x5F5CB4), 0xEEEEu);
  EXPECT_EQ(rd32(0x5F5EE0), 0u);
  EXPECT_EQ(rd32(0x5F5EE4), 0u);
  EXPECT_EQ(rd16(0x5F5C20), 0u) << "game mode 0";
  EXPECT_EQ(rd16(0x5F5C22), 0u);
  EXPECT_EQ(rd16(0x5F5C18), 0u);
  // The device keeps only M3R of the mode word: the 4 reached it with bit 0 clear.
  EXPECT_EQ(gif_mode_word(), 0u);
  // Own charges: 116 in game_init, 114 in the service layer, 16 in its tail.
  EXPECT_EQ(o.cycles, 116u + 114u + 16u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
}

TEST_F(Boot, InitTailCallsItsFiveAndTailJumps) {
  const harness::Outcome o = harness::checked_run(kInitTail, {.init = from_marked(kSp)});
  const u32 want[] = {0x3B1478, 0x35CE38, 0x3C8A38, 0x3B1488, 0x3B7AB8, 0x3F1F58};
  ASSERT_EQ(o.calls.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(o.calls[i].target, want[i]);
    EXPECT_EQ(o.calls[i].depth, i + 1 < std::size(want) ? 1u : 0u);
  }
  EXPECT_EQ(o.cycles, 16u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, ra}));
}

// ---- the entry sweep -----------------------------------------------------------------------

TEST_F(Boot, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kBoot, 0x357640}});
  EXPECT_EQ(mine.size() - 1, 68u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         ps2::kernel::reset();
                         ps2::kernel::boot_main_thread(kBoot, 0, 0, 0);
                         second_thread_at_the_end();
                         rs::reset();
                         script_leaves();
                         halt_at_the_main_routine();
                         place_pointers();
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[v0].lo = kSp;
                         // Inside the fill: one pass.
                         c.gpr[v0].lo = harness::sweep_address() == 0x3572B0 ? kFillStart : c.gpr[v0].lo;
                         c.gpr[v1].lo = kFillStart;
                         c.gpr[s0].lo = kPointers;
                         c.gpr[s1].lo = 5;
                       },
                   .max_dispatches = 2 * kFillPasses,
                   .writes = init_writes() + Spans{{kFillStart, kFillEnd - kFillStart}, {kThreadSp - 0x400, 0x400}},
                   .frame = 80};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(Boot, TheWordBetweenTheBootAndItsExitHasNoCode) { EXPECT_TRUE(harness::no_code_at({0x357344})); }

}  // namespace
