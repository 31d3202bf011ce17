// The input-code tests of unit 0x36C000 (with the harness probes): the
// low-code test 0x36CD10 and the element test 0x36CD78 rule by rule, the
// three-run shape 0x36CAF8 and the pattern match 0x36CDD8 walking
// the 60-entry history backwards (across its wrap), the code test 0x36CBE8 by
// its code ranges, and the pattern addresses of 0x36CF30. The pattern lists
// are game data: the tests write their own at the addresses the codes name.
// No routine here calls out of the unit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using M = kit::UnitInfo<0x36C000>;
using object_records::object::kHistory;
using object_records::object::kHistoryCount;
using object_records::object::kHistoryIndex;

// The entry points run from the lowest address up, and kEnd is the address where the sweep's range
// over these routines stops. The tests start single calls at the first six.
constexpr u32 kRuns = 0x36CAF8, kCode = 0x36CBE8, kLow = 0x36CD10, kElement = 0x36CD78, kMatch = 0x36CDD8,
              kAddress = 0x36CF30, kEnd = 0x36CF88;
constexpr u32 kR = kR0;
// A word outside the 0x4C0 bytes at R, so clearing that block does not reset it. The tests of code
// 0x8003 write it separately.
constexpr u32 kU = kGp - 0x71FC;
// Each step in the code moves the address by one halfword. For 0x8006 this gives 0x4EFD44 +
// 0x1000C = 0x4FFD50, and for 0xFFFF it gives 0x50FD42. Lists of neighbouring codes would
// therefore overlap; the codes used together below are far enough apart for their lists.
constexpr u32 pattern_of(u32 code) { return 0x4EFD44 + 2 * code; }
constexpr u32 kOwnPattern = 0x4FF000;  // where the tests of 0x36CDD8 alone put theirs

// The history with `newest` from index `at` backwards (wrapping below 0 to 0x3B); every other entry 5.
void place_history(u32 at, const std::vector<u16>& newest) {
  // 5 is a neutral filler: it carries no history bits, so the pattern match passes over it, and in
  // the three-run shape it is the separator. Filling every entry also removes what an earlier case
  // left behind.
  for (u32 i = 0; i < kHistoryCount; ++i) wr16(kR + kHistory + 2 * i, 5);
  wr32(kR + kHistoryIndex, at);
  u32 i = at;
  for (const u16 h : newest) {
    wr16(kR + kHistory + 2 * i, h);
    // The list goes from newest to oldest, so the index counts down. With `at` 1 and {4, 5, 5, 4,
    // 9}, the entries written are 1, 0, 0x3B, 0x3A and 0x39. A list longer than the history would
    // overwrite its own newest entries.
    i = i == 0 ? kHistoryCount - 1 : i - 1;
  }
}

// A pattern list: the allowance n, the elements, the closing 0.
void place_pattern(u32 addr, i16 n, const std::vector<u16>& elements) {
  wr16(addr, static_cast<u16>(n));
  for (std::size_t i = 0; i < elements.size(); ++i) wr16(addr + 2 + 2 * static_cast<u32>(i), elements[i]);
  // The closing 0 follows directly after the last element, so a list takes elements.size() + 2
  // halfwords. An element of 0 would read as the end of the list.
  wr16(addr + 2 + 2 * static_cast<u32>(elements.size()), 0);
}

// Shared fixture: each case prepares registers and memory through `run`, then has the outcome
// checked by `expect_answer`. Memory set by a case stays outside the fixture's own members, so a
// case must place whatever history, pattern or flags it depends on.
class CodeTests : public UnitTest<0x36C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // One call in the three modes from marked registers, a0 = R; `init` gives the rest.
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init) {
    return u13_tables::run_marked(
        start,
        [init = std::move(init)](EeContext& c) {
          // R goes into a0 before `init` runs, so `init` may replace it. The leaf tests do so,
          // since their first argument is a code or an element; the routines that work on the
          // history pass kR again as their first value.
          c.gpr[a0].lo = kR;
          init(c);
        },
        {{kR + 0x12B, 1}}, {{ram(kR), 0x4C0}}, 0);
  }
  static void args(EeContext& c, std::initializer_list<u64> v) {
    u32 r = a0;
    // Relies on the argument registers having consecutive numbers: the first four values land in
    // a0 to a3 and a fifth in t0, which is where 0x36CBE8 takes its y.
    for (const u64 x : v) c.gpr[r++].lo = x;
  }
  // The answer, the charges where a case counts them (0: not), sp back, and every register outside
  // `written` (the arguments, the routine's scratch, sp, gp and ra) still marked.
  static void expect_answer(const harness::Outcome& o, u64 want, u64 cycles, std::initializer_list<u32> written) {
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    if (cycles) {
      // A count of 0 means the case does not pin the charges, so only the answer and the registers
      // are checked for it.
      EXPECT_EQ(o.cycles, cycles);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The `written` list is the contract on clobbered registers: a register missing from it must
    // come back with its mark. Adding one to a list loosens the check for every case in that
    // table.
    EXPECT_TRUE(harness::registers_kept(o.ctx, written));
  }
};

// ---- the leaves ---------------------------------------------------------------------------------

TEST_F(CodeTests, LowCodeTestByItsThreeRules) {
  // The rule is chosen by the code's low-code bits. None of them: y must bring nothing new in its
  // low half. Bit 0x10: the shared bits of code and y are the answer, so 0x13 with y = 2 gives 2,
  // not 1. Otherwise x must hold all of them and y at least one: 0x4003 passes with x = 0x4003, y
  // = 0x4000, but fails with x = 0x4001.
  const struct {
    const char* what;
    u64 code, x, y;
    u64 v0;
    u64 cycles;  // 0 where not counted
  } cases[] = {
      {"0x10 alone: met whatever the masks", 0x10, 0, 0xFFFF, 1, 7},
      {"0x10 with top bits: still only the low-code bits count", 0x3FF0, 0, 0, 1, 7},
      {"bit 0x10: any new low-code bit, the new bits handed back", 0x13, 0, 0x2, 2, 12},
      {"bit 0x10: 0x4000 is a low-code bit", 0x4011, 0, 0x4000, 0x4000, 0},
      {"bit 0x10: none of them new", 0x13, 0xFFFF, 0x4, 0, 0},
      {"no low-code bits: met only without new bits", 0x40, 0xFFFF, 0, 1, 13},
      {"no low-code bits, a new bit", 0x40, 0, 0x1, 0, 0},
      {"no low-code bits: y's upper half is not part of it", 0x40, 0, 0x10000, 1, 0},
      {"all held and one new", 0x4003, 0x4003, 0x4000, 1, 16},
      {"one not held", 0x4003, 0x4001, 0x4000, 0, 0},
      {"held but none new", 0x3, 0x3, 0x8, 0, 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kLow, [&k](EeContext& c) { args(c, {k.code, k.x, k.y}); });
    expect_answer(o, k.v0, k.cycles, {v0, v1, a0, a1, a2, a3, sp, gp, ra});
  }
}

// The low nibbles of element e and entry h must agree first. Then f, the five bits of e from bit
// 8, is set against the four history bits of h from bit 4. For e = 0x1306 and h = 0x26, f is 0x13
// and the history bits are 2, so the shared bit 2 is the answer. Without bit 0x10 the two must be
// equal: 0x0506 accepts 0x56 but not 0x76.
TEST_F(CodeTests, ElementTestByTheNibbleAndTheHistoryBits) {
  const struct {
    const char* what;
    u64 e, h, v0, cycles;
  } cases[] = {
      {"top codes differ", 0x1006, 0x0007, 0, 6},
      {"f = 0x10: no requirement", 0x1006, 0x01F6, 1, 10},
      {"f = 0x13: any of 1 and 2, the bit handed back", 0x1306, 0x0026, 2, 13},
      {"f = 0x13: neither present", 0x1306, 0x0046, 0, 0},
      {"f = 5: exactly 5", 0x0506, 0x0056, 1, 15},
      {"f = 5: exactly, bit 0x100 of h beyond the four", 0x0506, 0x0156, 1, 0},
      {"f = 5 against 4", 0x0506, 0x0046, 0, 0},
      {"f = 5 against 7", 0x0506, 0x0076, 0, 0},
      {"f = 0: no history bits", 0x0006, 0x0006, 1, 0},
      {"f = 0 against bits", 0x0006, 0x0016, 0, 0},
      {"bits 13-15 of e are not part of f", 0xE506, 0x0056, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kElement, [&k](EeContext& c) { args(c, {k.e, k.h}); });
    expect_answer(o, k.v0, k.cycles, {v0, v1, a0, a1, sp, gp, ra});
  }
}

// 0x8001 and 0x8002 have fixed addresses, while codes from 0x8006 up follow the linear rule of
// `pattern_of`. The other codes tried, 0x8000, 0x8005 and 0x0001, answer 0, which means no
// pattern.
TEST_F(CodeTests, PatternAddresses) {
  const struct {
    u64 code, v0, cycles;
  } cases[] = {
      {0x8001, 0x4FFFD4, 10}, {0x8002, 0x4FFFE0, 13}, {0x8005, 0, 13},      {0x8000, 0, 0},
      {0x8006, 0x4FFD50, 9},  {0x8007, 0x4FFD52, 0},  {0xFFFF, 0x50FD42, 0}, {0x0001, 0, 0},
      {0x18001, 0x4FFFD4, 0},  // the code is its low 16 bits
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.code);
    const harness::Outcome o = run(kAddress, [&k](EeContext& c) { args(c, {k.code}); });
    expect_answer(o, k.v0, k.cycles, {v0, v1, a0, sp, gp, ra});
  }
}

// ---- 0x36CAF8: t, at least one 5, then an older run of t within k steps ---------------------------

TEST_F(CodeTests, ThreeRunShapeWithinTheAllowance) {
  // The allowance k must reach the oldest t of the older run, counted in steps back from the
  // newest entry. In {6, 5, 6, 6, 6, 2} that entry is four steps back, so k = 4 passes and k = 3
  // fails. The trailing 2 or 1 in the lists ends the older run.
  const struct {
    const char* what;
    u32 at;
    std::vector<u16> newest;
    u64 t, k, v0, cycles;
  } cases[] = {
      {"t, 5, t", 30, {6, 5, 6, 2}, 6, 0x14, 1, 51},
      {"history bits do not count", 30, {0x96, 0x35, 0x106, 2}, 6, 0x14, 1, 0},
      {"nor do the bits above them, the top one too", 30, {0x8006, 0xF005, 0x8106, 2}, 6, 0x14, 1, 0},
      {"the newest is not t", 30, {4, 5, 6, 2}, 6, 0x14, 0, 0},
      {"runs not separated by 5s", 30, {6, 6, 5, 6, 2}, 6, 0x14, 0, 0},
      {"the run of 5s ends in another code", 30, {6, 5, 5, 4, 6}, 6, 0x14, 0, 0},
      {"k = 1 always fails", 30, {6, 5, 6, 2}, 6, 1, 0, 0},
      {"k = 2 is enough for one 5", 30, {6, 5, 6, 2}, 6, 2, 1, 0},
      {"three 5s: k = 4 reaches the older t", 30, {6, 5, 5, 5, 6, 2}, 6, 4, 1, 0},
      {"three 5s: k = 3 runs out among them", 30, {6, 5, 5, 5, 6, 2}, 6, 3, 0, 54},
      {"an older run of three t ends within k = 4", 30, {6, 5, 6, 6, 6, 2}, 6, 4, 1, 0},
      {"an older run of three t with k = 3 runs out", 30, {6, 5, 6, 6, 6, 2}, 6, 3, 0, 0},
      {"across the wrap from index 1", 1, {4, 5, 5, 4, 9}, 4, 0x14, 1, 0},
      {"from index 0", 0, {4, 5, 4, 4, 1}, 4, 0x14, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kRuns, [&k](EeContext& c) {
      place_history(k.at, k.newest);
      args(c, {kR, k.t, k.k});
    });
    expect_answer(o, k.v0, k.cycles, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra});
  }
}

// ---- 0x36CDD8: a pattern matched backwards ------------------------------------------------------

TEST_F(CodeTests, PatternMatchWalksTheHistoryBackwards) {
  // Elements are written oldest first but matched from the last one back, so {6, 3} fits a history
  // whose newest entries are 3, then 6. The allowance n counts passed-over entries too: {3, 5, 5,
  // 5, 6} needs 5. A last element above 0xF is different: its low nibble must match the current
  // entry and its high byte is a code for the low-code test with x and y, so 0x0103 needs entry 3
  // and bit 1 both held and new.
  const struct {
    const char* what;
    u32 at;
    std::vector<u16> newest;
    i16 n;
    std::vector<u16> elements;
    u64 x, y, v0, cycles;
    u32 index = 0;  // when not 0: the history index the routine finds instead of `at`
  } cases[] = {
      {"two elements from the current entry", 20, {3, 6}, 5, {6, 3}, 0, 0, 1, 119},
      {"entries without history bits are passed over", 20, {3, 5, 5, 6}, 5, {6, 3}, 0, 0, 1, 0},
      {"a mismatching entry with history bits fails", 20, {3, 0x15, 6}, 5, {6, 3}, 0, 0, 0, 0},
      {"the allowance counts every entry: 5 reaches the fifth", 20, {3, 5, 5, 5, 6}, 5, {6, 3}, 0, 0, 1, 0},
      {"the allowance counts every entry: 4 does not", 20, {3, 5, 5, 5, 6}, 4, {6, 3}, 0, 0, 0, 0},
      {"an allowance of 0 fails at once", 20, {3, 6}, 0, {6, 3}, 0, 0, 0, 0},
      {"a negative allowance fails", 20, {3, 6}, -1, {6, 3}, 0, 0, 0, 0},
      {"the current entry mismatching without bits is passed over", 20, {5, 3, 6}, 5, {6, 3}, 0, 0, 1, 0},
      {"an element's history bits: any of 1 and 2", 20, {3, 0x26}, 5, {0x1306, 3}, 0, 0, 1, 0},
      {"an element's history bits missing, the entry has others", 20, {3, 0x46}, 5, {0x1306, 3}, 0, 0, 0, 0},
      {"across the wrap with the current entry at 0x3B", 0x3B, {3, 6}, 5, {6, 3}, 0, 0, 1, 0},
      {"across the wrap from index 0", 0, {3, 5, 6}, 5, {6, 3}, 0, 0, 1, 0},
      {"the current entry at 0x3A: the newer entry 0x3B is not read", 0x3B, {0x15, 3, 6}, 5, {6, 3}, 0, 0, 1, 0,
       0x3A},
      {"an index past the history starts again from entry 0x3B", 0x3B, {3, 6}, 5, {6, 3}, 0, 0, 1, 0, 0x3D},
      {"last element above 0xF: the current entry and the masks", 20, {3, 6}, 5, {6, 0x0103}, 1, 1, 1, 0},
      {"last element above 0xF: its low code not new", 20, {3, 6}, 5, {6, 0x0103}, 1, 0, 0, 0},
      {"last element above 0xF: the current entry's top code differs", 20, {4, 3, 6}, 5, {6, 0x0103}, 1, 1, 0,
       0},
      {"last element above 0xF: the next element from the entry before it", 20, {6}, 3, {6, 0x0106}, 1, 1, 0, 0},
      {"last element above 0xF and the only one: no allowance needed", 20, {3}, 0, {0x0103}, 1, 1, 1, 0},
      {"last element 0x13 is above 0xF though e >> 8 is 0: met with y = 0", 20, {3}, 0, {0x0013}, 0, 0, 1, 0},
      {"last element above 0xF without low-code bits: y's upper half is not part of it", 20, {3}, 0, {0x2003}, 0,
       0x10000, 1, 0},
      // Its high byte 0x80 is the code; read signed, the code would carry bit 0x4000 and fail with y = 0.
      {"last element with the top bit: code 0x80, met with y = 0", 20, {3}, 0, {0x8003}, 0, 0, 1, 0},
      {"three elements", 20, {3, 5, 2, 5, 1}, 9, {1, 2, 3}, 0, 0, 1, 0},
      {"three elements, the middle one missing", 20, {3, 5, 5, 1}, 9, {1, 2, 3}, 0, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kMatch, [&k](EeContext& c) {
      place_history(k.at, k.newest);
      place_pattern(kOwnPattern, k.n, k.elements);
      // `place_history` has already set the index to `at`, so this override must follow it. With
      // 0x3A, entry 0x3B holds 0x15, whose history bit would fail the match if it were read; with
      // 0x3D, the loop below fills entries 0x3C to 0x3E.
      if (k.index) {
        wr32(kR + kHistoryIndex, k.index);
        // Halfwords past the history that would fail the match if they were read.
        for (u32 i = kHistoryCount; i <= k.index + 1; ++i) wr16(kR + kHistory + 2 * i, 0x10);
      }
      args(c, {kR, kOwnPattern, k.x, k.y});
    });
    // The s registers are left out of the list on purpose: the routine must hand them back as it
    // found them.
    expect_answer(o, k.v0, k.cycles, {v0, v1, a0, a1, a2, a3, sp, gp, ra});
  }
}

// ---- 0x36CBE8: the code ranges ------------------------------------------------------------------

struct CodeCase {
  const char* what;
  u64 code, top = 0, x = 0, y = 0;
  // The tables fill these fields by position, so a case without a setup step still needs its {}
  // here; otherwise the expected answer would land in the wrong field. An empty function is
  // skipped when the case runs.
  std::function<void()> set = {};
  u64 v0;
  u64 cycles = 0;
  // -1 lies outside the range of a byte, so it can mean "not checked" while 0 remains a real
  // expectation.
  int flag_after = -1;  // R+0x12B after the run, where the case is about it
};

// Plain codes need one of their top bits in `top`, if they have any, and then go by the low-code
// rules. 0x8001 and 0x8002 ask for the three-run shape of 6 and of 4, 0x8003 goes by flags, and
// the tried codes 0x8000, 0x8004 and 0x8005 answer 0.
TEST_F(CodeTests, CodeTestByItsRanges) {
  // History for 0x8001 (6, 5, 6) and, further back, nothing for 0x8002.
  auto runs_of_6 = [] { place_history(10, {6, 5, 6, 1}); };
  auto runs_of_4 = [] { place_history(10, {4, 5, 4, 1}); };
  // t, then `fives` 5s, then t: the allowance of 0x14 takes at most 19 of them.
  auto apart = [](u16 t, u32 fives) {
    return [=] {
      // Three places beyond the 5s: the newest t, the older t and a closing 1. With 19 5s the
      // older t is at position 20, exactly the 0x14 steps allowed; with 20 it is at 21 and out of
      // reach.
      std::vector<u16> h(fives + 3, 5);
      h.front() = t;
      h[fives + 1] = t;
      h.back() = 1;
      place_history(10, h);
    };
  };
  // Sets the inputs of code 0x8003. A set flag answers 1 by itself and is cleared; the case for it
  // uses values that fail all three other conditions, so the flag alone can explain the answer.
  // With the flag clear, +0x2A must be 0x21, the word at kU 0 and +0x140 nonzero, and each failing
  // case breaks just one of them.
  auto flag_way = [](u8 flag, u16 f2a, u32 u, u8 f140) {
    return [=] {
      ram(kR + 0x12B)[0] = flag;
      wr16(kR + 0x2A, f2a);
      wr32(kU, u);
      ram(kR + 0x140)[0] = f140;
    };
  };
  const CodeCase cases[] = {
      {"0x10 whatever the masks", 0x10, 0, 0, 0xFFFF, {}, 1, 29},
      {"top bits not in the mask: 0", 0x0041, 0x0080, 1, 1, {}, 0},
      {"a top bit in the mask, the low codes met", 0x00C1, 0x0080, 1, 1, {}, 1},
      {"top bits, no low-code bits, y = 0", 0x0040, 0x0040, 0xFFFF, 0, {}, 1},
      {"top bits, no low-code bits, y != 0", 0x0040, 0x0040, 0, 2, {}, 0},
      {"no top bits: any mask", 0x0011, 0, 0, 1, {}, 1},
      {"bit 0x80 is a top bit, not part of the low code", 0x0081, 0x0080, 1, 1, {}, 1},
      {"0x8000", 0x8000, 0xFFFF, 0xFFFF, 0xFFFF, {}, 0, 24},
      {"0x8004", 0x8004, 0, 0, 0, {}, 0},
      {"0x8005", 0x8005, 0, 0, 0, {}, 0},
      {"0x8001: the runs of 6", 0x8001, 0, 0, 0, runs_of_6, 1},
      {"0x8001 against runs of 4", 0x8001, 0, 0, 0, runs_of_4, 0},
      {"0x8002: the runs of 4", 0x8002, 0, 0, 0, runs_of_4, 1},
      {"0x8002 against runs of 6", 0x8002, 0, 0, 0, runs_of_6, 0},
      {"0x8001: 19 5s between the runs", 0x8001, 0, 0, 0, apart(6, 19), 1},
      {"0x8001: 20 5s are beyond the allowance", 0x8001, 0, 0, 0, apart(6, 20), 0},
      {"0x8002: 19 5s between the runs", 0x8002, 0, 0, 0, apart(4, 19), 1},
      {"0x8002: 20 5s are beyond the allowance", 0x8002, 0, 0, 0, apart(4, 20), 0},
      {"the code is its low 16 bits: 0x18001", 0x18001, 0, 0, 0, runs_of_6, 1},
      {"0x8003: the one-shot flag is consumed", 0x8003, 0, 0, 0, flag_way(1, 0, 1, 0), 1, 28, 0},
      {"0x8003: the three conditions", 0x8003, 0, 0, 0, flag_way(0, 0x21, 0, 1), 1, 0, 0},
      {"0x8003: +0x2A is not 0x21", 0x8003, 0, 0, 0, flag_way(0, 0x22, 0, 1), 0, 0, 0},
      {"0x8003: the word gp-0x71FC is set", 0x8003, 0, 0, 0, flag_way(0, 0x21, 1, 1), 0, 0, 0},
      {"0x8003: +0x140 is 0", 0x8003, 0, 0, 0, flag_way(0, 0x21, 0, 0), 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kCode, [&k](EeContext& c) {
      // The order matters: clear R and the separate word first, then lay down a history of nothing
      // but 5s, and let the case's own setup come last so that it overrides these defaults.
      std::memset(ram(kR), 0, 0x4C0);
      wr32(kU, 0);
      place_history(0, {});
      if (k.set) k.set();
      args(c, {kR, k.code, k.top, k.x, k.y});
    });
    expect_answer(o, k.v0, k.cycles, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra});
    if (k.flag_after >= 0) {
      EXPECT_EQ(int{ram(kR + 0x12B)[0]}, k.flag_after);
    }
  }
}

// Codes from 0x8006 take their pattern at 0x4EFD44 + 2c and hand on x (a3) and y (t0).
TEST_F(CodeTests, CodesFrom8006MatchTheirPatterns) {
  // The match needs current entry 3, an older 6 within five entries, and code bit 1 both held in x
  // and new in y. The two failing 0x8006 cases each drop one mask, which shows that x and y arrive
  // in the right order.
  const struct {
    const char* what;
    u64 code, x, y, v0;
  } cases[] = {
      {"0x8006 at 0x4FFD50, its masks met", 0x8006, 1, 1, 1},
      {"0x8006, y not new", 0x8006, 1, 0, 0},
      {"0x8006, x not held", 0x8006, 0, 1, 0},
      {"0x8010 at 0x4FFD64", 0x8010, 1, 1, 1},
      {"0xFFFF at the end of the range, a list this history does not meet", 0xFFFF, 1, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kCode, [&k](EeContext& c) {
      place_history(40, {3, 6});
      place_pattern(pattern_of(0x8006), 5, {6, 0x0103});
      place_pattern(pattern_of(0x8010), 5, {6, 0x0103});
      // This list asks for a 4 before the current 3. The history has only 6 and 5s there, all
      // without history bits, so they are passed over until the allowance is used up.
      place_pattern(pattern_of(0xFFFF), 5, {4, 0x0103});
      args(c, {kR, k.code, 0, k.x, k.y});
    });
    expect_answer(o, k.v0, 0, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra});
  }
}

// ---- the entry sweep and the unit's other entries ------------------------------------------------

TEST_F(CodeTests, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // The sweep also starts in the middle of routines, where the code expects registers and stack
  // slots that earlier instructions would have filled. The values below stand in for them, so that
  // loops have usable counts and pointers wherever the run begins.
  harness::Setup s{.init =
                       [](EeContext& c) {
                         std::memset(ram(kR), 0, 0x4C0);
                         place_history(5, {6, 5, 6, 0x13});
                         place_pattern(kOwnPattern, 3, {6, 3});
                         // The frame is zeroed before the two return addresses are written; the
                         // other way round they would be lost. An entry beyond a routine's opening
                         // saves never stores ra itself, yet the routine's end loads it from here.
                         std::memset(ram(kSp), 0, 0x90);
                         wr64(kSp, 0x1000);         // ra in 0x36CBE8's frame
                         wr64(kSp + 0x80, 0x1000);  // and in 0x36CDD8's
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[a0].lo = kR;
                         c.gpr[a1].lo = 6;
                         c.gpr[a2].lo = 3;
                         c.gpr[a3].lo = kR + kHistory;
                         c.gpr[v1].lo = 5;
                         c.gpr[t1].lo = 5;
                         c.gpr[t3].lo = 0x3B;
                         // kOwnPattern + 4 is the last element, 3: the allowance is at +0 and the
                         // 6 at +2. The list's start goes in s5.
                         c.gpr[s1].lo = kOwnPattern + 4;
                         c.gpr[s2].lo = 6;
                         c.gpr[s3].lo = 5;
                         c.gpr[s4].lo = 3;
                         c.gpr[s5].lo = kOwnPattern;
                         c.gpr[s6].lo = kR + kHistory;
                       },
                   .max_dispatches = 1000,
                   .writes = {{kR + 0x12B, 1}},
                   .frame = 0x90};
  const std::vector<u32> mine = harness::entries_in<M>({{kRuns, kEnd}});
  // Pins the number of entries, so that a change in the unit's entry set fails here instead of
  // quietly changing what the sweep covers. An empty list fails as well, because the unsigned
  // subtraction wraps to a huge value.
  EXPECT_EQ(mine.size() - 1, 19u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
}

}  // namespace
