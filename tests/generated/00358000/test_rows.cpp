// The rows of the control record in unit 0x358000 (with the harness probes):
// random_flag_index, row_pair_check, row_draw and rows_reset. The game's
// random routine 0x40FBD0 answers a scripted list (u16_random); units
// 0x3AC000 and 0x3C0000 are the tests' stand-ins (u13_control); every other
// unit is a recording stub. The flag pools, the rows, the code-to-kind table
// and the key bytes are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/00358000/control_support.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
namespace control = game_records::flow_control;
using U = kit::UnitInfo<0x358000>;

constexpr u32 kFlagIndex = 0x358A98, kPairCheck = 0x358B48, kRowDraw = 0x358BD8, kRowsReset = 0x358DA8;
constexpr u32 kRowsEnd = 0x358ED0, kRand = u16_random::kRand;
constexpr u32 kP = control::kAddress, kPool = kP + control::pool.off, kKeyBytes = kP + control::key_bytes.off;
constexpr u32 kCodeToKind = 0x4FF690, kGp = 0x5FD0F0, kSp = u16_support::kSp;
constexpr u32 kSlot0Enable = kGp - 0x7440, kSlot1Enable = kGp - 0x743E;
constexpr u32 kFlags = 0x100000;  // a pool of 34 flag bytes for random_flag_index

constexpr u32 row_at(u32 r, u32 field) { return kP + control::row(r) + field; }

class Rows : public u16_support::Fixture<0x358000, 0x3AC000, 0x3C0000, 0x40C000> {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    u13_control::reset_answers();
  }
};

harness::Setup setup(std::vector<u32> answers, std::function<void(EeContext&)> init, Spans writes = {}) {
  return u16_support::setup(std::move(answers), std::move(init), std::move(writes), 0, {});
}

u32 calls_to(const harness::Outcome& o, u32 target) {
  return static_cast<u32>(std::count_if(o.calls.begin(), o.calls.end(), [&](const harness::StubCall& k) {
    return k.target == target;
  }));
}

// ---- random_flag_index ------------------------------------------------------------------------

// 18 cycles outside the scan, 7 a pass and 2 more for each set flag.
constexpr u64 flag_index_cycles(u32 set) { return 18 + 34 * 7 + 2 * set; }

TEST_F(Rows, FlagIndexIsUniformOverTheSetFlags) {
  const struct {
    const char* what;
    std::vector<u32> set;  // the indices of non-zero flags
    u8 flag;               // their byte
    u32 random;
  } cases[] = {
      {"one set flag, random 0", {17}, 1, 0},
      {"one set flag, a large random value", {17}, 1, 0x7FFFFFFF},
      {"a flag byte of 0x80 counts as set", {5}, 0x80, 12345},
      {"the first and the last flag", {0, 33}, 0x7F, 7},
      {"four flags, the position is the remainder", {2, 9, 20, 31}, 3, 4 * 1000 + 2},
      {"every flag", {}, 1, 100},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<u32> set = k.set;
    if (set.empty())
      for (u32 i = 0; i < 34; ++i) set.push_back(i);
    const harness::Outcome o = harness::checked_run(kFlagIndex, setup({k.random}, [&](EeContext& c) {
      std::memset(ram(kFlags), 0, 34);
      for (const u32 i : set) ram(kFlags)[i] = k.flag;
      c.gpr[a0].lo = kFlags;
    }));
    const u32 position = k.random % static_cast<u32>(set.size());
    EXPECT_EQ(o.ctx.gpr[v0].lo, set[position]);
    EXPECT_EQ(o.ctx.gpr[a0].lo, position);
    EXPECT_EQ(o.ctx.hi.lo, position);
    EXPECT_EQ(o.ctx.lo.lo, k.random / set.size());
    EXPECT_EQ(o.cycles, flag_index_cycles(static_cast<u32>(set.size())));
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kRand);
    // The list of indices lies in the frame, in ascending order.
    for (u32 i = 0; i < set.size(); ++i) EXPECT_EQ(ram(kSp - 0x50)[i], set[i]);
    EXPECT_TRUE(o.stores.empty() ||
                std::all_of(o.stores.begin(), o.stores.end(), [](const harness::Span& s) { return s.addr < kSp; }));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
  }
}

// With no flag set the divide guard's break is reported and DIV's zero
// divisor leaves HI = r: the byte at sp + r is returned, outside the list.
TEST_F(Rows, FlagIndexWithNoFlagSetBreaksAndReadsTheStackByte) {
  for (const u32 r : {0u, 5u, 0x21u}) {
    SCOPED_TRACE(r);
    harness::reset_run();
    testsupport::StderrCapture err;
    const harness::Outcome o = harness::checked_run(kFlagIndex, setup({r}, [&](EeContext& c) {
      std::memset(ram(kFlags), 0, 34);
      std::memset(ram(kSp - 0x50), 0, 0x30);
      ram(kSp - 0x50 + r)[0] = 0xC3;  // what the frame holds there
      c.gpr[a0].lo = kFlags;
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFC3u));
    EXPECT_EQ(o.ctx.gpr[a0].lo, r);
    EXPECT_EQ(o.ctx.hi.lo, r);
    EXPECT_EQ(o.ctx.lo.lo, ~u64{0});
    EXPECT_EQ(o.cycles, flag_index_cycles(0));
    const std::vector<std::string> lines = err.lines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines) EXPECT_EQ(l, "[ee] break at 0x00358AE4 (ra 0x00358ADC)");
  }
}

// ---- row_pair_check ----------------------------------------------------------------------------

struct Row {
  std::vector<u8> keys, values;
};

void place_row(u32 r, const Row& row) {
  std::memset(ram(row_at(r, 0)), 0xEE, control::kRowBytes);
  for (u32 i = 0; i < row.keys.size(); ++i) {
    ram(row_at(r, control::keys.at(i)))[0] = row.keys[i];
    ram(row_at(r, control::values.at(i)))[0] = row.values[i];
  }
  ram(row_at(r, control::pairs.off))[0] = static_cast<u8>(row.keys.size());
}

// The cycles of row_pair_check: n = 0; the pair found at j (key 0 tested
// before the search); the search ending at n.
constexpr u64 pair_check_cycles(u32 n, i32 found_at) {
  if (n == 0) return 8;
  if (found_at == 0) return 16;
  if (found_at > 0) return 20 + 11 * static_cast<u64>(found_at);
  return 25 + 11 * static_cast<u64>(n - 1);
}

TEST_F(Rows, PairCheckLooksAtTheFirstPairWithTheKey) {
  const Row row0{{9}, {4}};
  const Row row1{{4, 9, 4, 0x21}, {1, 2, 3, 0}};
  const struct {
    const char* what;
    u32 row;
    u64 key, value;
    bool want;
    i32 found_at;  // -1: not found
  } cases[] = {
      {"the first pair", 1, 4, 1, true, 0},
      {"a later pair with the key and the value is not looked at", 1, 4, 3, false, 0},
      {"the second pair", 1, 9, 2, true, 1},
      {"the last pair", 1, 0x21, 0, true, 3},
      {"a key not in the row", 1, 7, 0, false, -1},
      {"the key against the whole register", 1, 0x104, 1, false, -1},
      {"the value against the whole register", 1, 9, 0x102, false, 1},
      {"row 0 is its own", 0, 9, 4, true, 0},
      {"the same pair in row 1", 1, 9, 4, false, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kPairCheck, setup({}, [&](EeContext& c) {
      place_row(0, row0);
      place_row(1, row1);
      c.gpr[a0].lo = kP;
      c.gpr[a1].lo = k.row;
      c.gpr[a2].lo = k.key;
      c.gpr[a3].lo = k.value;
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want ? 1u : 0u);
    EXPECT_EQ(o.cycles, pair_check_cycles(k.row == 0 ? 1 : 4, k.found_at));
    EXPECT_EQ(o.ctx.lo.lo, 30u * k.row);  // the last MULT's product
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, gp, sp, ra}));
  }
}

TEST_F(Rows, PairCheckOnAnEmptyRow) {
  const harness::Outcome o = harness::checked_run(kPairCheck, setup({}, [&](EeContext& c) {
    place_row(0, {{}, {}});
    ram(row_at(0, 0))[0] = 5;  // a key left beyond n
    c.gpr[a0].lo = kP;
    c.gpr[a1].lo = 0;
    c.gpr[a2].lo = 5;
    c.gpr[a3].lo = 0xEE;
  }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.cycles, pair_check_cycles(0, -1));
}

// ---- row_draw ----------------------------------------------------------------------------------

constexpr u32 kDrawFrame = kSp - 0xD0;  // row_draw's frame; the pool's copy at its bottom

void place_pool(const std::vector<u32>& set) {
  std::memset(ram(kPool), 0, 34);
  for (const u32 k : set) ram(kPool)[k] = static_cast<u8>(0x40 + k);
}

// The control record's rows and the fields around them.
std::vector<harness::Region> record_memory() { return {{ram(kP), 0x1E0}}; }

Spans row_writes(u32 r) { return {{row_at(r, 0), 16}}; }

harness::Setup draw_setup(u32 r, std::vector<u32> answers, std::function<void(EeContext&)> more) {
  harness::Setup s = setup(std::move(answers), [r, more](EeContext& c) {
    std::memset(ram(kP), 0xEE, 0x1E0);
    place_row(0, {});
    place_row(1, {});
    more(c);
    c.gpr[a0].lo = kP;
    c.gpr[a1].lo = r;
  }, row_writes(r));
  s.memory = record_memory();
  return s;
}

// row_draw's own cycles: 38 with n = 0; else 40 outside the passes and for
// each pass 38, the value check's path and 3 when the other row holds the pair.
constexpr u64 draw_own_cycles(u64 passes_and_paths) { return 40 + passes_and_paths; }

TEST_F(Rows, DrawWithNoPairsOnlyCopiesThePool) {
  const harness::Setup s = draw_setup(0, {}, [](EeContext&) { place_pool({1, 2, 3}); });
  const harness::Outcome o = harness::checked_run(kRowDraw, s);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, u13_control::kCopyPool);
  EXPECT_EQ(o.calls[0].a[0], kPool);
  EXPECT_EQ(o.calls[0].a[1], kDrawFrame);
  EXPECT_EQ(o.cycles, 38u);
  EXPECT_TRUE(o.stores.size() == 10u);  // the saved registers only
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, gp, sp, ra}));
}

// Each drawn key leaves the stack's copy, so a draw that always picks the
// first remaining flag never repeats a key; the record's pool is left alone.
TEST_F(Rows, DrawNeverRepeatsAKeyAndLeavesThePoolAlone) {
  const std::vector<u32> set = {1, 3, 5, 7, 11, 13, 17, 19};
  const harness::Setup s = draw_setup(0, {0}, [&](EeContext&) {
    place_pool(set);
    place_row(0, {{0, 0, 0, 0, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9, 9, 9}});
  });
  const harness::Outcome o = harness::checked_run(kRowDraw, s);
  for (u32 i = 0; i < 8; ++i) {
    EXPECT_EQ(ram(row_at(0, control::keys.at(i)))[0], set[i]) << i;
    EXPECT_EQ(ram(row_at(0, control::values.at(i)))[0], 0u) << i;
  }
  for (u32 k = 0; k < 34; ++k) {
    const bool in = std::find(set.begin(), set.end(), k) != set.end();
    EXPECT_EQ(ram(kPool)[k], in ? 0x40 + k : 0u) << k;
    EXPECT_EQ(ram(kDrawFrame)[k], 0u) << k;  // every set flag drawn out of the copy
  }
  EXPECT_EQ(ram(row_at(0, control::pairs.off))[0], 8u);
  EXPECT_EQ(calls_to(o, u13_control::kClearByte), 8u);
  EXPECT_EQ(calls_to(o, kRand), 16u);  // a position and a value each
  EXPECT_EQ(calls_to(o, u13_control::kReplace), 0u);
  // The pairs' stores in order, within the row.
  std::vector<u32> want;
  for (u32 i = 0; i < 8; ++i) {
    want.push_back(row_at(0, control::keys.at(i)));
    want.push_back(row_at(0, control::values.at(i)));
  }
  EXPECT_EQ(store_order::addresses(o, kP, kP + 0x1E0), want);
  // Values 0 keep (path 3) and the other row is empty.
  EXPECT_EQ(harness::own_cycles(kRowDraw, kRowDraw, kRowsReset, s).own, draw_own_cycles(8 * (38 + 3)));
  u64 callees = 0;
  for (u32 m = 8; m >= 1; --m) callees += flag_index_cycles(m) + pair_check_cycles(0, -1);
  EXPECT_EQ(o.cycles, draw_own_cycles(8 * (38 + 3)) + callees);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, gp, sp, ra}));
}

// One pair drawn for key 6 with the value r rem 5, checked as described;
// 0x3C0210 answers value + 0x10, so each replacement shows.
TEST_F(Rows, DrawCorrectsTheValue) {
  constexpr u32 kKey = 6;
  const struct {
    const char* what;
    u32 random;  // the value's draw
    i16 kind;    // the code-to-kind entry of 8k + q
    u8 key_byte;
    u32 agree;   // 0x3AE608's answer
    Row other;   // row 1
    u8 want;
    u32 replaced;
    bool kind_check;  // 0x3AE608 called
    u64 path;         // the value check's own cycles, 3 more when the other row holds the pair
  } cases[] = {
      {"0 stays", 35, -1, 0, 0, {}, 0, 0, false, 3},
      {"1 stays", 36, -1, 0, 0, {}, 1, 0, false, 3},
      {"2 without a kind", 37, -1, 1, 1, {}, 0x12, 1, false, 9},
      {"2 with a kind of 0x8000 (negative)", 37, static_cast<i16>(0x8000), 1, 1, {}, 0x12, 1, false, 9},
      {"3 with a kind and the key's byte 0", 38, 5, 0, 1, {}, 0x13, 1, false, 13},
      {"3 with a kind and the key's byte set", 38, 5, 0x80, 1, {}, 3, 0, false, 11},
      {"4 without a kind", 39, -1, 1, 1, {}, 0x14, 1, false, 12},
      {"4 with a kind, 0x3AE608 refusing", 39, 0, 1, 0, {}, 0x14, 1, true, 18},
      {"4 with a kind, 0x3AE608 agreeing", 39, 0, 1, 1, {}, 4, 0, true, 14},
      {"the other row's first pair holds it", 36, -1, 0, 0, {{kKey, 2}, {1, 9}}, 0x11, 1, false, 3 + 3},
      {"replaced, then the other row holds the new value", 37, -1, 1, 1, {{kKey}, {0x12}}, 0x22, 2, false, 9 + 3},
      {"only the other row's first pair with the key counts", 36, -1, 0, 0, {{kKey, kKey}, {0, 1}}, 1, 0, false, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 q = k.random % 5;
    u13_control::answer_kind_check([&](u32, u32) { return k.agree; });
    const harness::Setup s = draw_setup(0, {0, k.random}, [&](EeContext&) {
      place_pool({kKey});
      place_row(0, {{0}, {0}});
      place_row(1, k.other);
      std::memset(ram(kCodeToKind + 2 * 8 * kKey), 0x77, 16);
      wr16(kCodeToKind + 2 * (8 * kKey + q), static_cast<u16>(k.kind));
      ram(kKeyBytes + kKey)[0] = k.key_byte;
    });
    const harness::Outcome o = harness::checked_run(kRowDraw, s);
    EXPECT_EQ(ram(row_at(0, 0))[0], kKey);
    EXPECT_EQ(ram(row_at(0, 8))[0], k.want);
    EXPECT_EQ(calls_to(o, u13_control::kReplace), k.replaced);
    EXPECT_EQ(calls_to(o, u13_control::kKindCheck), k.kind_check ? 1u : 0u);
    for (const harness::StubCall& call : o.calls) {
      if (call.target == u13_control::kKindCheck) {
        EXPECT_EQ(call.a[0], 8 * kKey + q);
        EXPECT_EQ(call.a[1], q);
      }
      if (call.target == u13_control::kReplace) {
        EXPECT_EQ(call.a[0], kKey);
      }
    }
    if (k.replaced > 0) {
      const auto first = std::find_if(o.calls.begin(), o.calls.end(),
                                      [](const harness::StubCall& c) { return c.target == u13_control::kReplace; });
      EXPECT_EQ(first->a[1], q);
    }
    EXPECT_EQ(harness::own_cycles(kRowDraw, kRowDraw, kRowsReset, s).own, draw_own_cycles(38 + k.path));
  }
  u13_control::reset_answers();
}

// ---- rows_reset --------------------------------------------------------------------------------

Spans reset_writes() {
  return {{kP + control::pass_counter.off, 4},
          {kP + control::history_position.off, 1},
          {kP + control::kRows, control::history.end() - control::kRows}};
}

TEST_F(Rows, ResetDrawsOnlyTheRowsOfSlotsNotEnabled) {
  const struct {
    const char* what;
    u16 enable0, enable1;
    i32 drawn;  // the row drawn, -1 none
    u64 own;    // rows_reset's own cycles
  } cases[] = {
      {"both slots enabled", 1, 1, -1, 939},
      {"slot 0 not enabled", 0, 1, 0, 941},
      {"slot 0 not enabled, nor slot 1", 0, 0, 0, 941},
      {"slot 1 not enabled", 0x8000, 0, 1, 943},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = setup({0, 0}, [&](EeContext& c) {
      std::memset(ram(kP), 0xEE, 0x1E0);
      place_pool({12});
      place_row(0, {{3}, {4}});
      place_row(1, {{5}, {2}});
      for (const u32 r : {0u, 1u}) std::memset(ram(row_at(r, control::used.off)), 0x5A, 8);
      wr16(kSlot0Enable, k.enable0);
      wr16(kSlot1Enable, k.enable1);
      c.gpr[a0].lo = kP;
    }, reset_writes());
    s.memory = record_memory();
    const harness::Outcome o = harness::checked_run(kRowsReset, s);
    EXPECT_EQ(rd32(kP + control::pass_counter.off), 0u);
    EXPECT_EQ(ram(kP + control::history_position.off)[0], 0u);
    EXPECT_EQ(ram(kP + 0x41)[0], 0xEEu);  // the byte after the position
    for (const u32 r : {0u, 1u}) {
      SCOPED_TRACE(r);
      const bool drawn = k.drawn == static_cast<i32>(r);
      for (u32 i = 0; i < 8; ++i) EXPECT_EQ(ram(row_at(r, control::used.at(i)))[0], 0u);
      EXPECT_EQ(ram(row_at(r, control::drawn.off))[0], drawn ? 0u : 0xEEu);
      EXPECT_EQ(ram(row_at(r, 0))[0], drawn ? 12u : (r == 0 ? 3u : 5u));
      EXPECT_EQ(ram(row_at(r, control::pairs.off))[0], 1u);
    }
    for (u32 i = 0; i < control::history.count; ++i) EXPECT_EQ(rd16(kP + control::history.at(i)), 0xFFFFu) << i;
    EXPECT_EQ(ram(kP + control::history.end())[0], 0xEEu);
    EXPECT_EQ(calls_to(o, u13_control::kCopyPool), k.drawn >= 0 ? 1u : 0u);
    EXPECT_EQ(harness::own_cycles(kRowsReset, kRowsReset, kRowsEnd, s).own, k.own);
    if (k.drawn < 0) {
      EXPECT_EQ(o.cycles, k.own);
    }
    // The history's stores: each block's first four halfwords, then the four after them.
    std::vector<u32> want;
    for (u32 b = 0; b < 15; ++b)
      for (u32 j = 0; j < 8; ++j) want.push_back(kP + control::history.off + control::kHistoryBlockBytes * b + 2 * j);
    EXPECT_EQ(store_order::addresses(o, kP + control::history.off, kP + control::history.end()), want);
  }
}

// ---- entries -------------------------------------------------------------------------------------

std::vector<u32> rows_entries() { return harness::entries_in<U>({{kFlagIndex, 0x358B08}, {kPairCheck, kRowsEnd}}); }

TEST_F(Rows, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // a resumed divide without flags breaks
  const std::vector<u32> mine = rows_entries();
  ASSERT_EQ(mine.size() - 1, 21u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         u16_random::answer({3});
                         std::memset(ram(kP), 0, 0x1E0);
                         place_pool({2, 4, 6});
                         place_row(0, {{1}, {1}});
                         place_row(1, {{2}, {2}});
                         for (const u32 slot : {0x10u, 0x40u, 0xC0u}) wr64(kSp + slot, 0x1000);  // ra in each frame
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // P at the starts; the history's block and halfword indices inside rows_reset
                         const u32 at = harness::sweep_address();
                         c.gpr[a0].lo = at >= 0x358E18 && at < kRowsEnd ? 0 : kP;
                         c.gpr[a1].lo = 0;
                         c.gpr[v1].lo = 0;
                         // random_flag_index's list index
                         c.gpr[s0].lo = at >= kFlagIndex && at < 0x358B08 ? 1 : kP;
                         c.gpr[s3].lo = kP;
                         c.gpr[s4].lo = 0;
                         c.gpr[s7].lo = 1;
                         c.gpr[s5].lo = 0x440000;
                         c.gpr[s6].lo = 0x500000;
                         c.gpr[t1].lo = kP + control::row(0);
                         c.gpr[t2].lo = kP + control::row(0);
                       },
                   .max_dispatches = 200,
                   .writes = reset_writes(),
                   .frame = 0xD0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
