// side_draw_random of unit 0x358000 (with the harness probes): this side's
// SideEntry from two drawn keys or a pair of the pair table, the values by
// the fixed rules, the code-to-kind table, the key bytes and the other
// side's codes, then the recent keys. The game's random routine 0x40FBD0
// answers a scripted list (u16_random); units 0x3AC000 and 0x3C0000 are the
// tests' stand-ins (u13_control: 0x3C0210 answers the value + 0x10); every
// other unit is a recording stub. The flag pool, the pair table at
// 0x5207F0, the code-to-kind table, the key bytes and the other side's entry
// are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/00358000/written.h"
#include "tests/generated/00358000/control_support.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u13_358000;

constexpr u32 kDraw = 0x3596D8, kDrawEnd = 0x359B98, kFlagIndex = 0x358A98;
constexpr u32 kRand = u16_random::kRand, kReplace = u13_control::kReplace, kKindCheck = u13_control::kKindCheck;
constexpr u32 kHalfByte = 0x3ADB70, kNumber = 0x3C12D0;
constexpr u32 kP = control::kAddress, kPool = kP + control::pool.off, kKeyBytes = kP + control::key_bytes.off;
constexpr u32 kGp = 0x5FD0F0, kSp = u16_support::kSp, kFrame = kSp - 0x190;
constexpr u32 kSides = 0x440940, kRecent = 0x5F72A0, kPairs = 0x5207F0, kCodeToKind = 0x4FF690;
constexpr u32 kSideFlags = kGp - 0x7448, kNumberHalf = kGp - 0x743A;

constexpr u32 side_at(u32 side, u32 half, u32 word) { return kSides + 0x60 * side + 0x30 * half + 4 * word; }

class DrawRandom : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    u13_control::reset_answers();
    harness::script(kNumber, {.v0 = 0x12D0, .f0 = 0, .writes = {}});
  }
};

struct Fixture {
  u8 side = 1, other = 0;
  i32 pass = 3;
  std::vector<u32> pool;                                // the set flags
  std::vector<std::pair<i8, i8>> pairs;                 // the usable pair records, the rest hold key 34
  i32 other_keys[2] = {3, 4}, other_values[2] = {1, 1};  // the other side's halves
  std::vector<i16> recent = std::vector<i16>(8, -1);
};

void place(const Fixture& f) {
  std::memset(ram(kP), 0xEE, 0x1E0);
  ram(kP + control::this_side.off)[0] = f.side;
  ram(kP + control::other_side.off)[0] = f.other;
  wr32(kP + control::pass_counter.off, static_cast<u32>(f.pass));
  std::memset(ram(kPool), 0, 34);
  for (const u32 k : f.pool) ram(kPool)[k] = static_cast<u8>(0x40 + k);
  for (u32 i = 0; i < 76; ++i) {
    const bool usable = i < f.pairs.size();
    ram(kPairs + 5 * i)[0] = usable ? static_cast<u8>(f.pairs[i].first) : 34;
    ram(kPairs + 5 * i)[1] = 0x5A;
    ram(kPairs + 5 * i)[2] = usable ? static_cast<u8>(f.pairs[i].second) : 34;
  }
  for (u32 i = 0; i < 8; ++i) wr16(kRecent + 2 * i, static_cast<u16>(f.recent[i]));
  std::memset(ram(kSides), 0x33, 0xC0);
  for (u32 h = 0; h < 2; ++h) {
    wr32(side_at(f.other, h, 0), static_cast<u32>(f.other_keys[h]));
    wr32(side_at(f.other, h, 1), static_cast<u32>(f.other_values[h]));
  }
  wr16(kSideFlags, 0x4444);
  wr16(kSideFlags + 2, 0x4444);
  for (u32 code = 0; code < 34 * 8; ++code) wr16(kCodeToKind + 2 * code, 1);  // every code has a kind
  for (u32 k = 0; k < 34; ++k) ram(kKeyBytes + k)[0] = 1;
}

Spans draw_writes() {
  return {{kSides, 0xC0}, {kRecent, 16}, {kSideFlags, 4}, {kNumberHalf, 2}, {kP + control::result.off, 1}};
}

harness::Setup setup(const Fixture& f, std::vector<u32> random, std::function<void()> more = {}) {
  harness::Setup s = u16_support::setup(
      std::move(random),
      [f, more](EeContext& c) {
        place(f);
        if (more) more();
        c.gpr[a0].lo = kP;
      },
      draw_writes(), 0, {{ram(kSides), 0xC0}, {ram(kRecent), 16}});
  return s;
}


u32 count(const harness::Outcome& o, u32 target) {
  u32 n = 0;
  for (const harness::StubCall& k : o.calls) n += k.target == target;
  return n;
}

i32 key_of(u32 side, u32 half) { return static_cast<i32>(rd32(side_at(side, half, 0))); }
i32 value_of(u32 side, u32 half) { return static_cast<i32>(rd32(side_at(side, half, 1))); }

// ---- the keys ----------------------------------------------------------------------------------

// Early passes take keys 14, 20, 29 and 15 out of the copy, the recent keys
// too: the two draws come from what is left, the first one removed before
// the second.
TEST_F(DrawRandom, TwoDrawsAvoidTheEarlyAndTheRecentKeys) {
  Fixture f;
  f.pass = 1;
  f.pool = {5, 7, 9, 14, 15, 20, 29};
  f.recent = {9, -1, -1, -1, 0, -1, -1, -1};  // key 9, and key 0 (not in the pool)
  // r = 1 (not a multiple of 16); both positions 0; values 0 and 1.
  const harness::Outcome o = harness::checked_run(kDraw, setup(f, {1, 0, 0, 0, 1}));
  EXPECT_EQ(key_of(1, 0), 5);
  EXPECT_EQ(key_of(1, 1), 7);
  EXPECT_EQ(value_of(1, 0), 0);
  EXPECT_EQ(value_of(1, 1), 1);
  // The record's pool is left alone; the copy in the frame lost the removed keys.
  EXPECT_EQ(ram(kPool)[14], 0x40u + 14);
  for (const u32 k : {5u, 9u, 14u, 15u, 20u, 29u}) EXPECT_EQ(ram(kFrame)[k], 0u) << k;
  EXPECT_EQ(ram(kFrame)[7], 0x40u + 7);  // the second draw is not removed
  // The keys join the recent ones at pair (pass & 3) = 1.
  EXPECT_EQ(rd16(kRecent + 4), 5u);
  EXPECT_EQ(rd16(kRecent + 6), 7u);
  EXPECT_EQ(rd16(kRecent + 0), 9u);
  EXPECT_EQ(rd16(kSideFlags + 2), 1u);
  EXPECT_EQ(rd16(kSideFlags), 0x4444u);
  EXPECT_EQ(rd16(kNumberHalf), 0x12D0u);
  EXPECT_EQ(ram(kP + control::result.off)[0], 0u);
  const std::vector<u32> removed = {14, 20, 29, 15, 9, 0, 5};
  std::vector<u32> got;
  for (const harness::StubCall& k : o.calls)
    if (k.target == u13_control::kClearByte) got.push_back(static_cast<u32>(k.a[0]));
  EXPECT_EQ(got, removed);
  EXPECT_EQ(count(o, kRand), 5u);
  EXPECT_EQ(count(o, kHalfByte), 2u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(DrawRandom, OneTimeInSixteenAPairOfTheTable) {
  const struct {
    const char* what;
    std::vector<std::pair<i8, i8>> pairs;
    u32 j;  // the position's random value
    i32 k1, k2;
  } cases[] = {
      {"the one eligible pair", {{34, 5}, {6, 34}, {8, 9}, {3, 12}}, 0, 3, 12},
      {"the second of two", {{3, 12}, {12, 8}}, 3, 12, 8},
      {"a key not in the pool makes a pair unusable", {{9, 3}, {3, 9}, {8, 3}}, 7, 8, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    f.pool = {3, 8, 12};
    f.pairs = k.pairs;
    const harness::Outcome o = harness::checked_run(kDraw, setup(f, {0x30, k.j, 0, 0}));
    EXPECT_EQ(key_of(1, 0), k.k1);
    EXPECT_EQ(key_of(1, 1), k.k2);
    EXPECT_EQ(count(o, kRand), 4u);
    EXPECT_EQ(count(o, u13_control::kClearByte), 0u);
  }
}

// With no pair eligible the guard's break is reported and the keys are the
// frame's bytes at sp+0x30+2j for j = the random value.
TEST_F(DrawRandom, NoEligiblePairBreaksAndReadsTheFrame) {
  testsupport::StderrCapture err;
  Fixture f;
  f.pool = {3};
  f.pairs = {{3, 12}};
  const harness::Outcome o = harness::checked_run(kDraw, setup(f, {0x10, 2, 0, 0}, [] {
    ram(kFrame + 0x30 + 4)[0] = 0x13;
    ram(kFrame + 0x30 + 5)[0] = 0xFE;
  }));
  EXPECT_EQ(key_of(1, 0), 0x13);
  EXPECT_EQ(key_of(1, 1), -2);
  const std::vector<std::string> lines = err.lines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& l : lines) EXPECT_EQ(l, "[ee] break at 0x00359884 (ra 0x0035987C)");
}

// ---- the values --------------------------------------------------------------------------------

TEST_F(DrawRandom, TheValueRules) {
  const struct {
    const char* what;
    i8 k, partner;  // this side's keys: half 0, half 1
    u32 q;          // half 0's draw rem 5
    i32 first;      // the value the rules give before the checks
    i32 zero_key;   // the other side's first key (0 sets the flag at sp+0xD8)
    i16 kind;       // the code-to-kind entry of half 0's first code
    u8 key_byte;
    u32 agree;  // 0x3AE608
    i32 want;
    u32 replaced;     // calls of 0x3C0210 for half 0
    bool kind_check;  // 0x3AE608 called
  } cases[] = {
      {"29 with 30: 4, kept", 29, 30, 1, 4, 3, 1, 1, 1, 4, 0, true},
      {"29 with 30: 4, 0x3AE608 refusing", 29, 30, 1, 4, 3, 1, 1, 0, 0x14, 1, true},
      {"29 with 30: 4 without a kind", 29, 30, 1, 4, 3, -1, 1, 1, 0x14, 1, false},
      {"29 with another key: 0", 29, 5, 3, 0, 3, 1, 1, 1, 0, 0, false},
      {"11 with 13: 2", 11, 13, 0, 2, 3, 1, 1, 1, 2, 0, false},
      {"11 with 13: 2, the key's byte 0", 11, 13, 0, 2, 3, 1, 0, 1, 0x12, 1, false},
      {"11 with 7: 1", 11, 7, 4, 1, 3, 1, 1, 1, 1, 0, false},
      {"11 with 0: 2", 11, 0, 4, 2, 3, 1, 1, 1, 2, 0, false},
      {"11 with another key while the other side has key 0: 2", 11, 5, 0, 2, 0, 1, 1, 1, 2, 0, false},
      {"11 with another key: q", 11, 5, 1, 1, 3, 1, 1, 1, 1, 0, false},
      {"another key: q = 3 without a kind", 6, 5, 3, 3, 3, -1, 1, 1, 0x13, 1, false},
      {"another key: q = 4 kept", 6, 5, 4, 4, 3, 1, 1, 1, 4, 0, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    u13_control::answer_kind_check([&](u32, u32) { return k.agree; });
    Fixture f;
    f.pool = {static_cast<u32>(k.k), static_cast<u32>(k.partner)};
    f.pairs = {{k.k, k.partner}};
    f.other_keys[0] = k.zero_key;
    f.other_values[0] = 3;  // codes the values here never reach
    f.other_keys[1] = 33;
    const harness::Outcome o = harness::checked_run(kDraw, setup(f, {0x20, 0, k.q, 0}, [&] {
      // Half 0's first code: its kind and the key's byte.
      wr16(kCodeToKind + 2 * (8 * static_cast<u32>(k.k) + static_cast<u32>(k.first)), static_cast<u16>(k.kind));
      ram(kKeyBytes + static_cast<u32>(k.k))[0] = k.key_byte;
    }));
    EXPECT_EQ(value_of(1, 0), k.want);
    u32 replaced = 0, checked = 0;
    for (const harness::StubCall& call : o.calls) {
      if (call.target == kReplace && call.a[0] == static_cast<u64>(k.k)) ++replaced;
      if (call.target == kKindCheck && call.a[0] == static_cast<u64>(k.k)) {
        ++checked;
        EXPECT_EQ(call.a[1], 4u);  // (k, v), not the code
      }
    }
    EXPECT_EQ(replaced, k.replaced);
    EXPECT_EQ(checked, k.kind_check ? 1u : 0u);
  }
  u13_control::reset_answers();
}

// A value whose code the other side holds is given 0x3C0210's value once,
// with no further check, even after a re-pick.
TEST_F(DrawRandom, AValueTheOtherSideHoldsIsRepickedOnce) {
  const struct {
    const char* what;
    i32 other_code;  // the other side's half 1 code
    i16 kind;
    i32 want;
  } cases[] = {
      {"the drawn value collides", 8 * 6 + 1, 1, 0x11},
      {"the re-picked value collides too", 8 * 6 + 0x13, -1, 0x23},
      {"no collision", 8 * 6 + 2, 1, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    f.pool = {6, 5};
    f.pairs = {{6, 5}};
    f.other_keys[1] = 6;
    f.other_values[1] = k.other_code - 8 * 6;
    const u32 q = k.kind < 0 ? 3 : 1;
    const harness::Outcome o = harness::checked_run(kDraw, setup(f, {0x40, 0, q, 0}, [&] {
      wr16(kCodeToKind + 2 * (8 * 6 + q), static_cast<u16>(k.kind));
    }));
    EXPECT_EQ(value_of(1, 0), k.want);
    EXPECT_EQ(rd32(kFrame + 0xE0), static_cast<u32>(k.other_code));
  }
}

// ---- charges and entries -----------------------------------------------------------------------

// A pair of the table (record 0; the 75 others unusable by their first key),
// values 0 and 1 kept: 847 cycles, no callee of the unit.
TEST_F(DrawRandom, Charges) {
  Fixture f;
  f.pool = {5, 7};
  f.pairs = {{5, 7}};
  const harness::Outcome o = harness::checked_run(kDraw, setup(f, {0x10, 0, 0, 1}));
  EXPECT_EQ(value_of(1, 0), 0);
  EXPECT_EQ(value_of(1, 1), 1);
  EXPECT_EQ(o.cycles, 847u);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{u13_control::kCopyPool, kRand, kRand, kHalfByte, kHalfByte, kRand, kRand,
                                          kNumber}));
}

TEST_F(DrawRandom, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{kDraw, kDrawEnd}});
  ASSERT_EQ(mine.size() - 1, 22u);
  Fixture f;
  f.pool = {5, 7};
  f.pairs = {{5, 7}};
  harness::Setup s = setup(f, {0x10, 0, 0, 1}, [] {
    wr64(kSp + 0x180, 0x1000);  // ra in the frame
    wr32(kSp + 0xD0, kP);
    wr32(kSp + 0xD4, 1);
  });
  const auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    c.gpr[s5].lo = kP;
    c.gpr[s6].lo = 1;
    c.gpr[s7].lo = 0;
    c.gpr[fp].lo = kSides + 0x60;
    c.gpr[s0].lo = 0;
    c.gpr[s1].lo = harness::sweep_address() < 0x359818 ? kRecent : kPairs;
    c.gpr[s4].lo = 0;
  };
  s.max_dispatches = 2000;
  s.frame = 0x190;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
