// The request entry points, gate tests, range lookups and the slot refresh
// of unit 0x374000 (with the harness probes); the remote-command routine is
// the recording stand-in, every other unit a recording stub. The range
// table and the status bytes are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/00374000/requests.h"

REMOTE_COMMAND_STUB_UNIT()

namespace {

using namespace u15;
using L = kit::UnitInfo<0x374000>;

constexpr u32 kRefresh = 0x374A88, kRangeOf = 0x374B48, kRefuse = 0x374C00, kToQueue = 0x374C28;
constexpr u32 kRequest = 0x374CD8, kRequestUnlessMode = 0x374D30;
constexpr u32 kModeTest = 0x3ABCC0, kStatePair = 0x35A530;

class Entry : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    set_gate(1, 0);
    wr32(kQueueMode, 0);
  }
  void TearDown() override {
    harness::script(kModeTest, {});
    harness::script(kStatePair, {});
  }
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes = {}) {
    return {.init = unit_test::from_marked(kSp, kGp,
                                           [init](EeContext& c) {
                                             remote_command::clear();
                                             init(c);
                                           }),
            .memory = request_regions(),
            .writes = writes};
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes = {}) {
    return harness::checked_run(routine, setup(init, writes));
  }
};

// ---- slot refresh ---------------------------------------------------------------------------

TEST_F(Entry, RefreshFreesSlotsWhoseStatusIsZeroOrThreeAndCopiesAllBytes) {
  // Signed bytes: 0x83 and 0xFF are not 3 or 0.
  const u8 status[22] = {0, 1, 2, 3, 4, 0x83, 0xFF, 0, 3, 3, 0x13, 0x30, 0, 5, 6, 7, 8, 9, 10, 11, 3, 0};
  remote_command::on(0x6418, [status](EeContext&, const remote_command::Call& k, unsigned) {
    std::memcpy(ram(k.a2()), status, sizeof status);
  });
  const harness::Outcome o = run_at(kRefresh, [](EeContext&) {
    fill_slots([](u32 i) -> u16 { return static_cast<u16>(1 + i); });
    std::memset(ram(kStatusCopy), 0xEE, 24);
  },
                                    {{kSlots, kSlotCount * kSlotBytes}, {kStatusCopy, 22}});
  u64 loop = 0;
  for (u32 i = 0; i < kSlotCount; ++i) {
    SCOPED_TRACE(i);
    const bool freed = status[i] == 0 || status[i] == 3;
    const Slot s = slot(i);
    EXPECT_EQ(s.type, freed ? 0u : 1u + i);
    EXPECT_EQ(s.id, 0x100u + i);
    EXPECT_EQ(s.parameter, 0x200u + i);
    EXPECT_EQ(s.level, 0x300u + i);
    EXPECT_EQ(ram(kStatusCopy)[i], status[i]);
    loop += status[i] == 3 ? 8 : status[i] == 0 ? 10 : 9;
  }
  EXPECT_EQ(ram(kStatusCopy)[22], 0xEE);
  EXPECT_EQ(call_trace(o), (std::vector<u64>{kIdleWait, command(2), kIdleWait, command(0x6418)}));
  const auto& log = remote_command::log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].mode(), 1u);
  EXPECT_EQ(log[0].a2(), 1u);
  EXPECT_EQ(log[1].mode(), 1u);
  EXPECT_EQ(log[1].a2(), kSp - 0x70);
  // 20 to the loop, the loop by status, 4 between the loops, 154 to copy, 5 to return.
  EXPECT_EQ(o.cycles, 20 + loop + 4 + 154 + 5);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1, a2}));
}

// ---- range records ----------------------------------------------------------------------------

TEST_F(Entry, RangeRecordOfAnId) {
  clear_ranges();
  for (u32 i = 0; i < 8; ++i) set_range(i, 0, 0, static_cast<u16>(100 * i + 1), 50);
  set_range(2, 0, 0, 201, 0);      // a non-zero first id with no ids: never
  set_range(9, 0, 0, 0xFFF0, 0x20);  // its end past 0xFFFF: worked out in 32 bits
  set_range(10, 0, 0, 0x2000, 0x9000);  // a count with bit 15 set: ids 0x2000-0xAFFF
  set_range(12, 0, 0, 0, 0);       // first 0, count 0: every id
  const struct {
    const char* what;
    u64 id;
    i64 want;
  } cases[] = {
      {"first of record 0", 1, 0},   {"last of record 3", 350, 3},     {"past record 3", 351, 12},
      {"below every range", 0, 12},  {"count 0 with first 201", 201, 12}, {"record 9 past 0xFFFF", 0x1000A, 9},
      {"within record 10", 0x3000, 10}, {"past record 10's count of 0x9000", 0xC000, 12},
      {"an id of -1 is above every first id", 0xFFFFFFFFFFFFFFFFull, 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u64 id = k.id;
    const harness::Outcome o = run_at(kRangeOf, [id](EeContext& c) { c.gpr[a0].lo = id; });
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.want);
    // 4, then per record before the match 9 (below it) or 13 (past it), 11 at the match.
    u64 cycles = 4;
    for (i64 i = 0; i < k.want; ++i) {
      const u32 r = kRangeTable + 16 * static_cast<u32>(i);
      cycles += id < rd16(r + 0xA) ? 9 : 13;
    }
    EXPECT_EQ(o.cycles, cycles + 11);
    EXPECT_EQ(o.ctx.gpr[a3].lo, id);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1, a2, a3, t0}));
  }
  // No record at all: -1 after the 62nd.
  set_range(12, 0, 0, 0xFFFF, 0);
  const harness::Outcome o = run_at(kRangeOf, [](EeContext& c) { c.gpr[a0].lo = 0x900; });
  EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -1);
  u64 cycles = 4;
  for (u32 i = 0; i < kRangeRecords; ++i) cycles += 0x900 < rd16(kRangeTable + 16 * i + 0xA) ? 9 : 13;
  EXPECT_EQ(o.cycles, cycles + 2);
}

// ---- gates ------------------------------------------------------------------------------------

TEST_F(Entry, RefusalGateInItsFourCombinations) {
  const struct {
    u16 a, b;
    u64 code, want, cycles;
  } cases[] = {
      {0, 1, 5, 1, 7},      {0, 1, 0, 1, 7},      // both halves hold: refused whatever the code
      {0, 0, 5, 0, 7},      {0, 0, 0, 1, 7},      // the second half clear
      {1, 1, 5, 0, 5},      {0xFFFF, 0, 0, 1, 5},  // the first half set (negative counts as set)
      {2, 0, 0x100000000ull, 0, 5},               // code 0 is the whole register
      {0, 0x8000, 5, 1, 7},                       // the second half unsigned
      {0, 0, 1, 0, 7},    {0, 0, 0xFFFFFFFFFFFFFFFFull, 0, 7},  // code 1 and a negative code are not 0
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a << " " << k.b << " code " << k.code);
    set_gate(k.a, k.b);
    const u64 code = k.code;
    const harness::Outcome o = run_at(kRefuse, [code](EeContext& c) { c.gpr[a0].lo = code; });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.b);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0}));
  }
}

TEST_F(Entry, PathChoiceWithTheModeWordSetAndClear) {
  const struct {
    u32 mode;
    u64 code, want, cycles;
  } cases[] = {
      {0, 0x1B, 0, 5},   {0, 0x19, 0, 5},  {1, 0x19, 0, 8},  {1, 0x1A, 0, 10}, {0x80000000u, 0x1F, 0, 11},
      {1, 0x20, 0, 11}, {1, 0x1B, 1, 11}, {1, 0x18, 1, 11}, {1, 0x21, 1, 11}, {1, 0x1E, 1, 11},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.mode << " code " << k.code);
    wr32(kQueueMode, k.mode);
    const u64 code = k.code;
    const harness::Outcome o = run_at(kToQueue, [code](EeContext& c) { c.gpr[a0].lo = code; });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    if (k.mode != 0) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, 0x19u);
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0}));
  }
}

// ---- the front door ---------------------------------------------------------------------------

TEST_F(Entry, RequestRefusedForCodeZeroOrTheGateAnswersOneAndChangesNothing) {
  const struct {
    const char* what;
    u16 a, b;
    u64 code;
    u64 cycles;
  } cases[] = {
      {"0x1000 is code 0", 1, 0, 0x1000, 17 + 5},
      {"code 0", 0, 0, 0, 17 + 7},
      {"the gate holds", 0, 3, 0x1005, 17 + 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    set_gate(k.a, k.b);
    const u64 code = k.code;
    const harness::Outcome o = run_at(kRequest, [code](EeContext& c) {
      c.gpr[a0].lo = code;
      c.gpr[a1].lo = 0x4321;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
    // Only its own frame is written.
    for (const auto& st : o.stores) EXPECT_GE(st.addr, kSp - 0x30);
    EXPECT_EQ(o.ctx.gpr[a0].lo, code & 0xFFF);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 0x4321u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1}));
  }
}

TEST_F(Entry, RequestUnlessTheModeSaysNo) {
  const struct {
    const char* what;
    u64 mode_test, pair;
    u64 want;
    std::vector<u32> calls;
    u64 cycles;
  } cases[] = {
      {"0x3ABCC0 answers 2", 2, 1, 2, {kModeTest}, 14},
      {"0x35A530 answers 0", 0, 0, 0, {kModeTest, kStatePair}, 18},
      // On to the front door with the code whole: 0x1000 is code 0 there.
      {"both let it through", 0, 1, 1, {kModeTest, kStatePair}, 19 + 17 + 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kModeTest, answer(k.mode_test));
    harness::script(kStatePair, answer(k.pair));
    const harness::Outcome o = run_at(kRequestUnlessMode, [](EeContext& c) {
      c.gpr[a0].lo = 0x1000;
      c.gpr[a1].lo = 0x99;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    std::vector<u32> called;
    for (const auto& cl : o.calls) {
      called.push_back(cl.target);
      EXPECT_EQ(cl.a[0], 0x1000u);  // both see the code whole
      EXPECT_EQ(cl.a[1], 0x99u);
    }
    EXPECT_EQ(called, k.calls);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

}  // namespace
