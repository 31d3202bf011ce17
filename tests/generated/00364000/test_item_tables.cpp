// item_tables_load of unit 0x364000 (with the harness probes), with
// item_tables_clear and the offset table routines as written, on fixture
// offset tables; its callees in other units are the test's scripted
// stand-ins, and every call they get is checked in order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/tables_run.h"

RPC_STUB_SCRIPTED_UNIT(003d8000)
RPC_STUB_SCRIPTED_UNIT(003d0000)
RPC_STUB_SCRIPTED_UNIT(00360000)
RPC_STUB_SCRIPTED_UNIT(003b8000)
RPC_STUB_SCRIPTED_UNIT(003a8000)
RPC_STUB_SCRIPTED_UNIT(0035c000)
RPC_STUB_SCRIPTED_UNIT(003e4000)
RPC_STUB_SCRIPTED_UNIT(00354000)
RPC_STUB_SCRIPTED_UNIT(00344000)
RPC_STUB_SCRIPTED_UNIT(003a4000)
RPC_STUB_SCRIPTED_UNIT(00340000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using u13_tables::kGp;
using u13_tables::kSp;
using L = kit::UnitInfo<0x364000>;

constexpr u32 kLoad = 0x367938;
constexpr u32 kFive = 0x8795C8, kSeven = 0x8795E0;
constexpr u32 kT1 = 0x300000, kT2 = 0x300100, kSub = 0x300200, kBlock1 = 0x310000, kBlock2 = 0x320000;
constexpr u32 kCtx = 0x4242;
constexpr u32 kFrame = kSp - 0xF0, kResult = kFrame + 0x40;

class ItemTables
    : public u13_tables::Fixture<0x364000, 0x3D8000, 0x3D0000, 0x360000, 0x3B8000, 0x3A8000, 0x35C000, 0x3E4000,
                                 0x354000, 0x344000, 0x3A4000, 0x340000> {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    rs::reset();
  }
  void TearDown() override { rs::reset(); }
};

// An offset table of n items at 0x40 + 0x10 i from its start; `absent` items
// have a second word of 0.
void put_table(u32 at, u32 n, std::vector<u32> absent) {
  wr32(at, n);
  for (u32 i = 0; i < n; ++i) {
    wr32(at + 8 * i + 4, 0x40 + 0x10 * i);
    bool gone = false;
    for (const u32 a : absent) gone = gone || a == i;
    wr32(at + 8 * i + 8, gone ? 0 : 0x700 + i);
  }
}

struct Case {
  std::vector<u32> absent1, absent2;
  u16 state;
  u64 blocked;
  u32 sub_count, grow_at;  // the first table's item 0 as a table of this many items; the count grows by
                           // one at this call of 0x354368 in the sum (0 for never)
  u64 r;                   // 0x35CF20's answer
};

std::vector<std::pair<rs::Call, std::size_t>> g_want;
void want(u32 target, std::initializer_list<u64> args) {
  g_want.push_back({rs::expect(target, args), args.size()});
}

testing::AssertionResult same_calls() { return rs::same_calls_by(g_want); }

u64 weight(u64 a) { return (a & 0xFFF) + 1; }  // 0x354368's answer

harness::Outcome run(const Case& k) {
  rs::script(0x3639E8, rs::returns_in_turn({kT1, kBlock1}));
  rs::script(0x3B8788, rs::returns_in_turn({kT2, kBlock2}));
  rs::script(0x3ABCC0, rs::returns(k.blocked));
  rs::script(0x35CF20, rs::returns(k.r));
  rs::script(0x354368, [&k](EeContext& c, const rs::Call& call, unsigned n) {
    c.gpr[v0].lo = weight(call.arg[0]);
    if (k.grow_at != 0 && n + 1 == 4 + k.grow_at) wr32(kSub, rd32(kSub) + 1);  // after the four entries' calls
  });
  rs::script(0x361EA8, [](EeContext&, const rs::Call& call, unsigned) {
    for (u32 w = 0; w < 5; ++w) wr32(static_cast<u32>(call.arg[0]) + 4 * w, 0xB0 + w);
  });
  return u13_tables::run_marked(
      kLoad,
      [&](EeContext& c) {
        rs::clear_log();
        put_table(kT1, 5, k.absent1);
        put_table(kT2, 7, k.absent2);
        wr32(kT1 + 4, kSub - kT1);  // item 0 is the sub-table
        put_table(kSub, k.sub_count + 2, {1});
        wr32(kSub, k.sub_count);
        for (u32 w = 0; w < 14; ++w) wr32(kFive + 4 * w, 0xEEEE0000u + w);
        wr16(kGp - 0x743A, k.state);
        wr32(kGp - 0x6528, 0x6528);
        wr32(kGp - 0x654C, 0x654C);
        c.gpr[a0].lo = kCtx;
      },
      {{kFive, 0x34}, {kGp - 0x6528, 8}, {kGp - 0x654C, 4}, {kSub, 4}});
}

TEST_F(ItemTables, LoadedRegisteredAndTheFiveWordTableEmptied) {
  const Case cases[] = {
      {{}, {}, 2, 0, 3, 0, 0x100},
      {{3}, {5}, 0x13, 1, 2, 1, 0x101},
      {{0, 4}, {0, 3, 4, 5, 6}, 0x16, 0, 0, 0, 0xFFFFFFFF},
      {{1, 2}, {1}, 0x102, 0, 4, 3, 7},
      {{}, {2}, 0x12, 0, 1, 1, 0x0FFFFFF1},
      {{}, {}, 2, 0, 0xFFFFFFFFu, 0, 0x100},  // a count of -1: below item 0 (signed), nothing summed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " sub " << k.sub_count << " grow " << k.grow_at);
    const harness::Outcome o = run(k);
    auto present = [](const std::vector<u32>& absent, u32 i) {
      for (const u32 a : absent)
        if (a == i) return false;
      return true;
    };
    u32 five[5], seven[7];
    for (u32 i = 0; i < 5; ++i) five[i] = present(k.absent1, i) ? kT1 + 0x40 + 0x10 * i : 0;
    five[0] = present(k.absent1, 0) ? kSub : 0;
    for (u32 i = 0; i < 7; ++i) seven[i] = present(k.absent2, i) ? kT2 + 0x40 + 0x10 * i : 0;
    const u32 block2 = kBlock2 + ((static_cast<u32>(k.r) + 15) & 0x0FFFFFF0u);
    g_want.clear();
    want(0x3DB340, {});
    want(0x3D0CC8, {kCtx});
    want(0x363888, {});
    want(0x3639E8, {});
    want(0x3B8788, {});
    want(0x3639E8, {});
    want(0x3B8788, {});
    want(0x3ABCC0, {});
    if (k.blocked == 0) want(0x35D348, {kCtx});
    want(0x35CF78, {kBlock1, kCtx, 0x177000});
    want(0x35CF20, {kBlock2, kCtx, 0x2F08F0});
    const bool marked = k.state == 2 || k.state == 0x13 || k.state == 0x16;
    if (marked) want(0x3E7210, {block2});
    want(0x362328, {});
    const u32 order[4][2] = {{0, 2}, {3, 1}, {1, 3}, {2, 4}};
    for (const auto& [entry, word] : order) {
      want(0x354368, {five[word]});
      want(0x361D50, {entry, weight(five[word]), five[word]});
    }
    if (five[0] != 0) {
      u64 sum = 0;
      i32 count = static_cast<i32>(k.sub_count);
      u32 calls = 0;
      for (i32 i = 0; i < count; ++i)
        if (i != 1) {
          const u32 item = kSub + 0x40 + 0x10 * static_cast<u32>(i);
          want(0x354368, {item});
          sum += weight(item);
          if (++calls == k.grow_at) ++count;
        }
      want(0x361D50, {4, sum, five[0]});
    }
    want(0x361EA8, {kResult, kFrame});
    want(0x3638F0, {});
    want(0x345070, {});
    if (seven[3] != 0) {
      want(0x3D0C68, {seven[3], 0xB3, 0});
      want(0x3D0E18, {0});
    }
    if (seven[4] != 0) want(0x356E20, {kCtx, seven[4], 0xB0});
    want(0x3A6EB0, {0xB0});
    if (seven[5] != 0) want(0x357160, {kCtx, 0, seven[5], 0xB1});
    if (seven[6] != 0) want(0x357160, {kCtx, 1, seven[6], 0xB2});
    if (seven[0] != 0) {
      want(0x3DB368, {kCtx, seven[0], kFrame});
      want(0x3DB578, {});
    }
    want(0x342360, {kCtx});
    EXPECT_TRUE(same_calls());
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd32(kFive + 4 * i), 0u) << i;
    EXPECT_EQ(rd32(kFive + 0x14), 0xEEEE0005u);  // between the tables
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rd32(kSeven + 4 * i), seven[i]) << i;
    EXPECT_EQ(rd32(kSeven + 0x1C), 0xEEEE000Du);  // past the seven words
    EXPECT_EQ(rd32(kGp - 0x6524), 0xB0u);
    EXPECT_EQ(rd32(kGp - 0x6528), marked ? block2 : 0x6528u);
    EXPECT_EQ(rd32(kGp - 0x654C), 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
  }
}

TEST_F(ItemTables, OwnCharges) {
  // Every item present, state 2, a sub-table of three (item 1 absent): the
  // frame to the first call 16, the eight calls back to back 16, 0x35D348
  // with its branch 4, the block calls 5 + 6, the round-up 7, the first
  // items 5 x 13, 3 words, the second 7 x 13, the state tests 4 (taken at
  // once) and the call 3, 2, the clear 5 x 7, the entries 26, the sum 5 to
  // its test, four tests of 5, items of 11 and 5 (absent), 4 + 3 to the send,
  // 1 and the clear 5 x 7, the two calls 4, the seven-word table's tests 7,
  // 5, 2 + 5 + 3, 3 + 3, 3 + 2 + 2, 0x342360 2 and the close 11.
  rs::script(0x3639E8, rs::returns_in_turn({kT1, kBlock1}));
  rs::script(0x3B8788, rs::returns_in_turn({kT2, kBlock2}));
  rs::script(0x3ABCC0, rs::returns(0));
  rs::script(0x35CF20, rs::returns(0x100));
  rs::script(0x354368, rs::returns(1));
  // Item 5 of the second table absent: its test branches past the call
  // (taken at the test's own word), 8 fewer.
  const struct {
    std::vector<u32> absent2;
    u64 own;
  } cases[] = {{{}, 430}, {{5}, 422}};
  for (const auto& k : cases) {
  SCOPED_TRACE(k.absent2.size());
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [&](EeContext& c) {
                                               rs::clear_log();
                                               put_table(kT1, 5, {});
                                               put_table(kT2, 7, k.absent2);
                                               wr32(kT1 + 4, kSub - kT1);
                                               put_table(kSub, 3, {1});
                                               wr16(kGp - 0x743A, 2);
                                               c.gpr[a0].lo = kCtx;
                                             }),
                         .writes = {{kFive, 0x34}, {kGp - 0x6528, 8}, {kGp - 0x654C, 4}}};
  EXPECT_EQ(harness::own_cycles(kLoad, kLoad, 0x367CA0, s).own, k.own);
  }
}

TEST_F(ItemTables, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  rs::script(0x3639E8, rs::returns(kT1));
  rs::script(0x3B8788, rs::returns(kT2));
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         put_table(kT1, 5, {});
                         put_table(kT2, 7, {});
                         put_table(kSub, 2, {});
                         wr32(kT1 + 4, kSub - kT1);
                         wr64(kSp + 0xE0, 0x1000);  // ra in the frame
                         c.gpr[a0].lo = kCtx;
                         c.gpr[s0].lo = 1;
                         c.gpr[s1].lo = kT1;
                         c.gpr[s2].lo = kFive;
                         c.gpr[s4].lo = kT2;
                         c.gpr[s5].lo = kCtx;
                         c.gpr[s6].lo = kSeven;
                         c.gpr[s7].lo = kSp + 0x40;
                       },
                   .max_dispatches = 2000,
                   .writes = Spans{{kFive, 0x34}, {kGp - 0x6528, 8}, {kGp - 0x654C, 4}},
                   .frame = 0xF0};
  const std::vector<u32> mine = harness::entries_in<L>({{kLoad, 0x367CA0}});
  EXPECT_EQ(mine.size() - 1, 49u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
