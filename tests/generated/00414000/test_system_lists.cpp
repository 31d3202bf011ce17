// The run-time support of units 0x408000, 0x40C000 and 0x414000: the start-up
// and exit lists with fixture lists of recording routines, program exit with
// the real stream clean-up, and the data-cache range walks with their COP0
// reads, interrupt masking and charges; the three harness modes and the entry
// sweeps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generated/units/common/all_entries.h"
#include "runtime/clock.h"
#include "runtime/cop.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using harness::Span;

using U404 = kit::UnitInfo<0x404000>;
using U354 = kit::UnitInfo<0x354000>;
using UAct = kit::UnitInfo<0x3F4000>;

constexpr u32 kExitList = 0x40B860, kStartup = 0x40B8B8, kStartupOnce = 0x40B968, kExit = 0x40C078;
constexpr u32 kWalk1 = 0x415410, kRange1 = 0x4154B8, kWalk2 = 0x415548, kRange2 = 0x4155F0;
constexpr u32 kExitNow = 0x357348, kStreamSetup = 0x40EEB8;

constexpr u32 kCursor = 0x4F579C, kStartList = 0x5F7108, kDone = 0x1FCDEC0;
constexpr u32 kExitEntries = 0x120000;  // the fixture's termination list
constexpr u32 kSp = 0x1F0000;
constexpr u32 kStatePtr = 0x4F5A8C, kState = 0x500000;
constexpr u32 kStream1 = kState + 0x23C, kBuf = 0x130000;
constexpr u32 kWriteAll = 0x404000;  // the stream's write routine, recorded

// ---- what the routines may write ----------------------------------------------------

// The exit list moves its cursor; the start-up list stores nothing; the
// once-only form sets its done word; exit also flushes the three built-in
// streams of the library state (their 88-byte records from state + 0x1E4).
const std::vector<Span> kExitListWrites = {{kCursor, 4}};
const std::vector<Span> kStackOnly = {};
const std::vector<Span> kStartupOnceWrites = {{kDone, 4}};
const std::vector<Span> kExitWrites = {{kCursor, 4}, {kState + 0x1E4, 3 * 0x58}};

// ---- routines of the fixture lists: entries of one unit, each an actor --------------

// What a listed routine does besides being recorded.
enum class Act { ret, exit_again, no_return };
std::map<u32, Act> g_acts;
std::vector<u32> g_order;  // listed routines in the order they ran

u32 actor(u32 i) { return UAct::addr[i]; }

// The stream write routine's bytes, and the end of the program.
std::vector<std::string> g_written;

}  // namespace

void unit_003f4000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= UAct::count ? UAct::addr[e] : 0;
  harness::stub_enter(c, target, d);
  g_order.push_back(target);
  const auto it = g_acts.find(target);
  const Act act = it == g_acts.end() ? Act::ret : it->second;
  if (act == Act::no_return) {
    c.pc = 0x1000;  // ends the run elsewhere: the list's return test sees a strange pc
  } else if (act == Act::exit_again) {
    // As a routine that calls exit itself: a JAL from its own code.
    c.gpr[a0].lo = 7;
    c.gpr[ra].lo = target + 8;
    if (d > kit::kMaxCallDepth) {
      c.pc = kExit;
    } else {
      unit_0040c000(c, kit::entry_of<0x40C000>(kExit), d + 1);
    }
  }
}
HARNESS_UNIT_STEP(003f4000)

void unit_00404000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U404::count ? U404::addr[e] : 0;
  const u32 p = static_cast<u32>(c.gpr[a1].lo), n = static_cast<u32>(c.gpr[a2].lo);
  harness::stub_enter(c, target, d);
  if (target == kWriteAll) {
    g_written.emplace_back(reinterpret_cast<const char*>(ram(p)), n);
    c.gpr[v0].lo = n;
  }
}
HARNESS_UNIT_STEP(00404000)

// The end of the program: recorded, then the run halts as the Exit call does.
void unit_00354000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U354::count ? U354::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == kExitNow) {
    ps2::halt("Exit");
    c.pc = 0x1010;
  }
}
HARNESS_UNIT_STEP(00354000)

namespace {

void reset_fixture() {
  g_acts.clear();
  g_order.clear();
  g_written.clear();
}

class Lists : public testing::Test {
 protected:
  void SetUp() override {
    use_units<0x408000, 0x40C000, 0x410000, 0x414000, 0x404000, 0x354000, 0x3F4000>();
    harness::reset_run();
    reset_fixture();
  }
};

// Writes a zero-terminated exit list of the given actors and points the cursor at it.
void write_exit_list(const std::vector<u32>& routines) {
  for (size_t i = 0; i < routines.size(); ++i) wr32(kExitEntries + 4 * static_cast<u32>(i), routines[i]);
  wr32(kExitEntries + 4 * static_cast<u32>(routines.size()), 0);
  wr32(kCursor, kExitEntries);
}

std::vector<harness::Region> list_regions() {
  return {{ram(kCursor), 4}, {ram(kExitEntries), 0x40}, {ram(kStartList), 0x40}, {ram(kDone), 4},
          {ram(kSp - 0x100), 0x100}};
}

// A run that may store to `writes` (besides its stack).
harness::Setup with_init(std::vector<Span> writes, std::function<void()> world) {
  harness::Setup s;
  s.writes = std::move(writes);
  s.init = [world](EeContext& c) {
    reset_fixture();
    c.gpr[sp].lo = kSp;
    world();
  };
  s.memory = list_regions();
  return s;
}

// ---- the exit list ------------------------------------------------------------------

TEST_F(Lists, ExitListRunsInOrderAndLeavesTheCursorAtTheEnd) {
  struct Case {
    const char* name;
    std::vector<u32> list;
    u64 cycles;  // besides the listed routines, which charge nothing
  };
  const Case cases[] = {
      {"empty", {}, 8 + 4},
      {"one", {actor(1)}, 8 + 2 + 7 + 4},
      {"three", {actor(1), actor(2), actor(3)}, 8 + 2 + 3 * 7 + 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o =
        harness::checked_run(kExitList, with_init(kExitListWrites, [&] { write_exit_list(k.list); }));
    EXPECT_EQ(g_order, k.list);
    EXPECT_EQ(rd32(kCursor), kExitEntries + 4 * static_cast<u32>(k.list.size()));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0u);  // the terminating word
    // A second call finds the cursor at the zero word and calls nothing.
    g_order.clear();
    wr64(0, 0);
    const harness::Setup as_left{[](EeContext& c) { c.gpr[sp].lo = kSp; }, {}, 1000, kExitListWrites};
    const harness::Outcome again = harness::run(kExitList, harness::Mode::plain, as_left);
    EXPECT_TRUE(again.finished);
    EXPECT_TRUE(g_order.empty());
    EXPECT_EQ(again.cycles, 12u);
  }
}

TEST_F(Lists, ExitListEntryThatNeverReturnsEndsTheWalkThere) {
  const harness::Setup s = with_init(kExitListWrites, [] {
    write_exit_list({actor(1), actor(2), actor(3)});
    g_acts[actor(2)] = Act::no_return;
  });
  const harness::Outcome o = harness::checked_run(kExitList, s);
  EXPECT_EQ(g_order, (std::vector<u32>{actor(1), actor(2)}));
  // The cursor already points past the entry that did not come back.
  EXPECT_EQ(rd32(kCursor), kExitEntries + 8);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 32);  // the frame was never released
}

// ---- the start-up lists ---------------------------------------------------------------

TEST_F(Lists, StartupListCallsTheCountedOrTerminatedEntriesLastToFirst) {
  struct Case {
    const char* name;
    std::vector<u32> words;  // word 0 and on
    std::vector<u32> called;
    u64 cycles;
  };
  const u32 a = actor(4), b = actor(5), c = actor(6);
  const Case cases[] = {
      {"count 0", {0, a}, {}, 10 + 3 + 5},
      {"open list, word 1 zero", {0xFFFFFFFF, 0, a}, {}, 10 + 3 + 3 + 5},
      {"count 3", {3, a, b, c, 0}, {c, b, a}, 10 + 3 + 6 + 3 * 5 + 5},
      {"count 2 of 3", {2, a, b, c}, {b, a}, 10 + 3 + 6 + 2 * 5 + 5},
      {"open list of 3", {0xFFFFFFFF, a, b, c, 0, a}, {c, b, a}, 10 + 3 + 3 + 3 * 9 + 3 + 6 + 3 * 5 + 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Setup s = with_init(kStackOnly, [&] {
      std::memset(ram(kStartList), 0, 0x40);
      for (size_t i = 0; i < k.words.size(); ++i) wr32(kStartList + 4 * static_cast<u32>(i), k.words[i]);
    });
    const harness::Outcome o = harness::checked_run(kStartup, s);
    EXPECT_EQ(g_order, k.called);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Lists, StartupListEntryThatNeverReturnsEndsTheWalkThere) {
  const harness::Setup s = with_init(kStackOnly, [] {
    const u32 words[] = {3, actor(4), actor(5), actor(6)};
    for (u32 i = 0; i < 4; ++i) wr32(kStartList + 4 * i, words[i]);
    g_acts[actor(5)] = Act::no_return;
  });
  const harness::Outcome o = harness::checked_run(kStartup, s);
  EXPECT_EQ(g_order, (std::vector<u32>{actor(6), actor(5)}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 48);
}

TEST_F(Lists, StartupOnceRunsTheListOnlyTheFirstTime) {
  const u32 a = actor(4), b = actor(5);
  auto world = [&](u32 done) {
    return with_init(kStartupOnceWrites, [=] {
      std::memset(ram(kStartList), 0, 0x40);
      wr32(kStartList, 2);
      wr32(kStartList + 4, a);
      wr32(kStartList + 8, b);
      wr32(kDone, done);
    });
  };
  // First call: the done word is set and the list runs, returning to our caller.
  harness::Outcome o = harness::checked_run(kStartupOnce, world(0));
  EXPECT_EQ(g_order, (std::vector<u32>{b, a}));
  EXPECT_EQ(rd32(kDone), 1u);
  EXPECT_EQ(o.cycles, 4u + 2 + 10 + 3 + 6 + 2 * 5 + 5);
  // Later calls: v0 = 1, nothing called, the done word left as it was.
  o = harness::checked_run(kStartupOnce, world(5));
  EXPECT_TRUE(g_order.empty());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kDone), 5u);
  EXPECT_EQ(o.cycles, 6u);
}

TEST_F(Lists, StartupOnceJumpLeavesAtItsBudgetCheckAndResumesAtTheList) {
  wr32(kDone, 0);
  wr32(kStartList, 0);
  EeContext& c = ps2::live_context;
  c.gpr[sp].lo = kSp;
  c.gpr[ra].lo = 0x1000;
  c.budget = -100;
  ps2::run_state.save_due = true;  // a cause to leave at the check
  unit_00408000(c, kit::entry_of<0x408000>(kStartupOnce), 0);
  ps2::run_state.save_due = false;
  EXPECT_EQ(c.pc, kStartup | 1u);
  EXPECT_EQ(rd32(kDone), 1u);  // the delay slot ran before the check
}

// ---- program exit ---------------------------------------------------------------------

// Every mode halts with the same calls, cycles and memory; the plain outcome.
harness::Outcome halting_run(u32 start, const harness::Setup& s) {
  testsupport::StderrCapture quiet;
  const harness::Outcome ref = harness::run(start, harness::Mode::plain, s);
  const std::vector<u32> order = g_order;
  const std::vector<std::string> written = g_written;
  EXPECT_TRUE(ref.halted);
  EXPECT_EQ(ps2::halt_reason(), "Exit");
  for (harness::Mode m : {harness::Mode::depth192, harness::Mode::forced_leave}) {
    SCOPED_TRACE(harness::mode_name(m));
    const harness::Outcome o = harness::run(start, m, s);
    EXPECT_TRUE(o.halted);
    EXPECT_EQ(o.cycles, ref.cycles);
    EXPECT_EQ(o.memory, ref.memory);
    EXPECT_EQ(o.calls.size(), ref.calls.size());
    for (size_t i = 0; i < o.calls.size() && i < ref.calls.size(); ++i) EXPECT_TRUE(o.calls[i].same_but_depth(ref.calls[i])) << i;
    EXPECT_EQ(g_order, order);
    EXPECT_EQ(g_written, written);
  }
  harness::run(start, harness::Mode::plain, s);  // leaves the plain run's fixture state behind
  return ref;
}

// A library state whose standard output holds buffered bytes.
void stream_world() {
  std::memset(ram(kState), 0, 0x400);
  wr32(kStatePtr, kState);
  EeContext& c = ps2::live_context;
  const EeContext keep = c;
  c.gpr[a0].lo = kState;
  c.gpr[ra].lo = 0x1000;
  c.pc = kStreamSetup;
  harness::Outcome o;
  // The cleanup routine and setup flag, the stream block and its three streams.
  harness::drive(harness::Mode::plain, 10000, o, {{kState + 0x38, 8}, {kState + 0x1D8, 12 + 3 * 0x58}});
  EXPECT_TRUE(o.finished);
  c = keep;
  std::memcpy(ram(kBuf), "bye\n", 4);
  wr32(kStream1 + 0x10, kBuf);
  wr32(kStream1 + 0x14, 0x400);
  wr32(kStream1 + 0x00, kBuf + 4);
  wr32(kStream1 + 0x24, kWriteAll);
  wr16(kState + 0x1E4 + 0xC, 0);
  wr16(kState + 0x294 + 0xC, 0);
}

TEST_F(Lists, ExitRunsTheListFlushesTheStreamsAndJumpsToTheEndWithItsStatus) {
  harness::Setup s = with_init(kExitWrites, [] {
    write_exit_list({actor(1), actor(2)});
    stream_world();
  });
  s.init = [inner = s.init](EeContext& c) {
    inner(c);
    c.gpr[a0].lo = 1;
  };
  s.memory.push_back({ram(kState), 0x400});
  const harness::Outcome o = halting_run(kExit, s);
  EXPECT_EQ(g_order, (std::vector<u32>{actor(1), actor(2)}));
  EXPECT_EQ(g_written, (std::vector<std::string>{"bye\n"}));
  ASSERT_FALSE(o.calls.empty());
  const harness::StubCall& end = o.calls.back();
  EXPECT_EQ(end.target, kExitNow);
  EXPECT_EQ(end.a[0], 1u);
  EXPECT_EQ(end.depth, 0u);  // a jump: the depth of exit's own caller
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  // Exit's stated 5 + 2 + 5, the list's 8 + 2 + 2 x 7 + 4, and the clean-up
  // walk with one flush of standard output as placed (the writer is a stand-in).
  EXPECT_EQ(o.cycles, 5u + 2 + 5 + (8 + 2 + 2 * 7 + 4) + 103);
}

TEST_F(Lists, ExitCalledFromTheListDoesNotRerunEntries) {
  const harness::Setup s = with_init(kExitWrites, [] {
    write_exit_list({actor(1), actor(2), actor(3)});
    g_acts[actor(2)] = Act::exit_again;
    wr32(kStatePtr, kState);
    std::memset(ram(kState), 0, 0x400);  // no streams in use
  });
  const harness::Outcome o = halting_run(kExit, s);
  EXPECT_EQ(g_order, (std::vector<u32>{actor(1), actor(2), actor(3)}));
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls.back().target, kExitNow);
  EXPECT_EQ(o.calls.back().a[0], 7u);  // the inner exit's status
  std::size_t ends = 0;
  for (const auto& call : o.calls) ends += call.target == kExitNow;
  EXPECT_EQ(ends, 1u);
  // The outer exit's list up to the second entry, the inner exit with the
  // rest of the list and the clean-up over no stream in use, as placed.
  EXPECT_EQ(o.cycles, 92u);
}

TEST_F(Lists, ExitAtDepth192UnwindsToTheListAndResumesAtItsReturnPoint) {
  write_exit_list({});
  EeContext& c = ps2::live_context;
  c.gpr[sp].lo = kSp;
  c.gpr[a0].lo = 3;
  c.gpr[ra].lo = 0x1000;
  unit_0040c000(c, kit::entry_of<0x40C000>(kExit), 192);
  EXPECT_EQ(c.pc, kExitList);
  EXPECT_EQ(c.gpr[ra].lo, 0x40C08Cu);
  EXPECT_EQ(c.gpr[s0].lo, 3u);
  EXPECT_EQ(rd64(kSp - 32 + 16), 0x1000u);  // the caller's ra in the frame
}

TEST_F(Lists, ExitJumpLeavesAtItsBudgetCheckWithTheUnwindMark) {
  write_exit_list({});
  wr32(kStatePtr, kState);
  std::memset(ram(kState), 0, 0x400);
  EeContext& c = ps2::live_context;
  c.gpr[s0].lo = 9;  // the status, kept across the two calls
  c.gpr[ra].lo = 0x40C094;
  // Enter at the return point after the stream clean-up with the slice spent.
  c.gpr[sp].lo = kSp - 32;
  wr64(kSp - 32, 0x55);  // the caller's s0
  wr64(kSp - 16, 0x1000);
  c.budget = -1;
  ps2::run_state.save_due = true;
  unit_0040c000(c, kit::entry_of<0x40C000>(0x40C094), 0);
  ps2::run_state.save_due = false;
  EXPECT_EQ(c.pc, kExitNow | 1u);
  EXPECT_EQ(c.gpr[a0].lo, 9u);
  EXPECT_EQ(c.gpr[s0].lo, 0x55u);
  EXPECT_EQ(c.gpr[ra].lo, 0x1000u);
  EXPECT_EQ(c.gpr[sp].lo, kSp);
}

// ---- the data-cache range walks -------------------------------------------------------

struct CacheRun {
  harness::Outcome out;
  bool eie_after;
};

CacheRun run_range(u32 start, u32 from, u32 to, bool eie, u32 tag) {
  harness::Setup s;
  s.init = [=](EeContext& c) {
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = from;
    c.gpr[a1].lo = to;
    ee_set_eie(c, eie);
    ee_mtc0(c, 28, tag);
  };
  s.memory = {{ram(kSp - 0x40), 0x40}};
  s.writes = kStackOnly;  // the cache walks store only the wrapper's frame
  CacheRun r{harness::checked_run(start, s), false};
  r.eie_after = (r.out.ctx.cop0[kCop0Status] & kStatusEie) != 0;
  return r;
}

// The walker's cost over a range for a tag, from the stated per-way costs.
u64 walk_cost(u32 from, u32 to, u32 tag) {
  u64 n = 4;
  for (u32 set = 0; set < 64; ++set) {
    const u64 line = static_cast<u64>(static_cast<i64>(static_cast<i32>((tag & 0xFFFFF000u) + set * 64)));
    const u64 cost = from > line ? 10 : to < line ? 12 : 15;
    n += 2 * cost + (set == 63 ? 7 : 5);
  }
  return n;
}

TEST_F(Lists, CacheWalkCostsFollowTheLinesInRange) {
  struct Case {
    const char* name;
    u32 from, to, tag;
    u64 walk;  // the walker's own cost, where the text states it
  };
  const Case cases[] = {
      {"ordinary memory, tag 0", 0x00100000, 0x00100FC0, 0, 1606},
      {"the first 4 KB, tag 0", 0x00000000, 0x00000FC0, 0, 4 + 64 * 30 + 63 * 5 + 7},
      {"sets above the range end", 0x00000000, 0x000007C0, 0, 0},
      {"a tag inside the range", 0x00123000, 0x00123800, 0x00123ABC, 0},
      {"a tag above the range", 0x00001000, 0x00002000, 0x7FFFF000, 4 + 64 * 24 + 63 * 5 + 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const u64 expect = walk_cost(k.from, k.to, k.tag);
    if (k.walk) {
      EXPECT_EQ(expect, k.walk);
    }
    harness::Setup s;
    s.init = [&](EeContext& c) {
      c.gpr[a0].lo = k.from;
      c.gpr[a1].lo = k.to;
      ee_mtc0(c, 28, k.tag);
    };
    s.writes = kStackOnly;
    for (u32 walker : {kWalk1, kWalk2}) {
      const harness::Outcome o = harness::checked_run(walker, s);
      EXPECT_EQ(o.cycles, expect) << std::hex << walker;
      EXPECT_EQ(o.ctx.gpr[a2].lo, 0x1000u);
      EXPECT_EQ(o.ctx.gpr[a3].lo, 0xFFFFFFFFFFFFF000ull);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      // v1: the last end comparison, of set 63's line.
      const u64 last = static_cast<u64>(static_cast<i64>(static_cast<i32>((k.tag & 0xFFFFF000u) + 0xFC0)));
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.to < last ? 1u : 0u);
    }
  }
}

// Lines and ends on either side of bit 31, held sign-extended as the guest
// holds addresses: the two compares are unsigned, so a kernel-segment range
// lies above every line of a tag of 0 and a kernel-segment tag above a
// low range.
TEST_F(Lists, CacheWalkComparesLinesAndEndsUnsigned) {
  struct Case {
    const char* name;
    u32 from, to, tag;
    u64 walk;
  };
  const Case cases[] = {
      {"a kernel-segment range, tag 0: every line below it", 0x80100000, 0x80100FC0, 0, 4 + 64 * 20 + 63 * 5 + 7},
      {"a low range, a kernel-segment tag: every line above it", 0x00100000, 0x00100FC0, 0x80100000,
       4 + 64 * 24 + 63 * 5 + 7},
      {"a range across bit 31, a tag inside it", 0x7FF00000, 0x80200000, 0x80100000, 4 + 64 * 30 + 63 * 5 + 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    harness::Setup s;
    s.init = [&](EeContext& c) {
      c.gpr[a0].lo = sx(k.from);
      c.gpr[a1].lo = sx(k.to);
      ee_mtc0(c, 28, k.tag);
    };
    s.writes = kStackOnly;
    const u64 last = sx((k.tag & 0xFFFFF000u) + 0xFC0);
    for (u32 walker : {kWalk1, kWalk2}) {
      const harness::Outcome o = harness::checked_run(walker, s);
      EXPECT_EQ(o.cycles, k.walk) << std::hex << walker;
      EXPECT_EQ(o.ctx.gpr[a2].lo, 0x1000u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(k.to) < last ? 1u : 0u);
    }
  }
}

TEST_F(Lists, CacheRangeMasksInterruptsOnlyWhenTheyWereEnabled) {
  for (u32 wrapper : {kRange1, kRange2}) {
    SCOPED_TRACE(std::to_string(wrapper));
    // EIE clear: no DI round, no EI; 9 + 5 to the call, 5 back.
    CacheRun r = run_range(wrapper, 0x00100000, 0x00100FFF, false, 0);
    EXPECT_FALSE(r.eie_after);
    EXPECT_EQ(r.out.cycles, 9u + 5 + 1606 + 5);
    EXPECT_EQ(r.out.ctx.gpr[s0].lo, 0u);
    EXPECT_EQ(r.out.ctx.gpr[sp].lo, kSp);
    // EIE set: 1 more, one DI round of 7, the EI and the second ra load 2.
    r = run_range(wrapper, 0x00100000, 0x00100FFF, true, 0);
    EXPECT_TRUE(r.eie_after);
    EXPECT_EQ(r.out.cycles, 9u + 1 + 7 + 5 + 1606 + 5 + 2);
    EXPECT_EQ(r.out.ctx.gpr[s0].lo, 0u);  // the caller's s0, reloaded
    EXPECT_EQ(r.out.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Lists, CacheRangeRoundsBothEndsDown) {
  struct Case {
    u32 from, to, a0, a1;
  };
  const Case cases[] = {
      {0x00100001, 0x1234567F, 0x00100000, 0x12345640},
      {0x0000003F, 0x00000040, 0x00000000, 0x00000040},
  };
  for (const Case& k : cases) {
    const CacheRun r = run_range(kRange1, k.from, k.to, false, 0);
    EXPECT_EQ(r.out.ctx.gpr[a0].lo, k.a0);
    EXPECT_EQ(r.out.ctx.gpr[a1].lo, k.a1);
    EXPECT_EQ(r.out.cycles, 9u + 5 + walk_cost(k.a0, k.a1, 0) + 5);
  }
}

TEST_F(Lists, CacheWalkLeftAtItsBudgetCheckResumesAtTheSetLoop) {
  EeContext& c = ps2::live_context;
  c.gpr[a0].lo = 0x00100000;
  c.gpr[a1].lo = 0x00100FC0;
  c.gpr[ra].lo = 0x1000;
  c.budget = 10;  // spent within the first set
  ps2::run_state.save_due = true;
  unit_00414000(c, kit::entry_of<0x414000>(kWalk1), 0);
  ps2::run_state.save_due = false;
  EXPECT_EQ(c.pc, 0x415420u | 1u);
  EXPECT_EQ(c.gpr[a2].lo, 0x40u);  // one set done
}

// Enters each of these entries once at depth 192 with every budget check
// leaving: each must start at its own label and end (return or halt).
void sweep_entries(u16 (*number)(u32), std::initializer_list<u32> entries) {
  for (u32 at : entries) {
    SCOPED_TRACE(std::to_string(at));
    const u16 e = number(at);
    ASSERT_NE(e, 0u);
    harness::reset_run();
    reset_fixture();
    EeContext& c = ps2::live_context;
    c.gpr[sp].lo = kSp;
    c.gpr[ra].lo = 0x1000;
    wr32(kCursor, kExitEntries);
    wr32(kExitEntries, 0);
    wr32(kStartList, 0);
    wr32(kStatePtr, kState);
    std::memset(ram(kState), 0, 0x400);
    c.gpr[s0].lo = 0x4F0000;  // the exit list's loop finds the cursor's base as its head left it
    c.pc = at;
    harness::Outcome o;
    harness::drive(192, true, 100000, o, {{kCursor, 4}, {kDone, 4}});  // the exit list's cursor, the start-up's flag
    ASSERT_FALSE(harness::probes().empty());
    EXPECT_EQ(harness::probes().front(), at);
    EXPECT_TRUE(o.finished || o.halted);
  }
  harness::reset_run();
}

TEST_F(Lists, EntrySweepReachesEveryLabel) {
  testsupport::StderrCapture quiet;
  sweep_entries(&kit::entry_number<0x408000>,
                {kExitList, 0x40B888, 0x40B894, kStartup, 0x40B8F8, 0x40B940, 0x40B94C, kStartupOnce});
  sweep_entries(&kit::entry_number<0x40C000>, {kExit, 0x40C08C, 0x40C094});
  sweep_entries(&kit::entry_number<0x414000>,
                {kWalk1, 0x415420, kRange1, 0x4154E0, 0x415510, kWalk2, 0x415558, kRange2, 0x415618, 0x415648});
}

}  // namespace
