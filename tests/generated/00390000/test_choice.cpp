// The chosen actor's kind in the picks 0x393E08 and 0x393F60 of unit
// 0x390000 (the second with its tail in unit 0x394000; both units with the
// harness probes, and 0x393A90 real beside them): the object's class word
// shifted right logically by 23. The timeline records and lists, the value
// table, the object records and the control block's words are fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"
#include "tests/generated/common/view_timelines.h"

namespace {

using namespace unit_test;
using namespace view_timelines;
using view_control::kCb;
using view_control::kGp;
using view_control::kSp;
namespace cb = game_records::control;

constexpr u32 kChoice = 0x393E08, kActor = 0x393F60;
constexpr u32 kPickValue = kGp - 0x6F60, kPickRecord = kGp - 0x6F5C;
constexpr u32 kMode = kCb + 0xB4, kEntryIndex = kCb + 0x5C;

i32 s32(u32 a) { return static_cast<i32>(rd32(a)); }

class Choice : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// Actor X's object of kind 0x105 under a class word with bit 31 set; record
// 0x105's one entry holds 5 and 6, record 0's 7 and 8; the value 5 maps to
// M = 0. `picked` is CB+0x54 before; a0 = X, a1 = Y, a2 = a3 = 0.
harness::Setup choice_setup(u32 picked) {
  return {.init = from_marked(kSp, kGp,
                              [picked](EeContext& c) {
                                clear_table();
                                put_record(0x105, kLists + kListStride * 0x105, {{0, 0x1000, 5, 6}}, 1, 0x1000, 0x1000, 0);
                                put_record(0, kLists, {{0, 0x1000, 7, 8}}, 1, 0x1000, 0x1000, 0);
                                view_control::place_kinds(0x105, 0x60);
                                for (u32 i = 0; i < 30; ++i) wr16(kValues + 2 * i, static_cast<u16>(0x100 + i));
                                wr16(kValues + 2 * 5, 0);
                                wr32(kMode, 3);  // position 0
                                wr32(kCb + cb::picked.off, picked);
                                wr32(kCb + cb::framing_mode.off, 0xEEEEEEEE);
                                c.gpr[a0].lo = view_control::kX;
                                c.gpr[a1].lo = view_control::kY;
                                c.gpr[a2].lo = 0;
                                c.gpr[a3].lo = 0;
                              }),
          .writes = {{kCb, view_control::kCbBytes}, {kPickValue, 4}, {kPickRecord, 4}}};
}

// A class word with bit 31 set names record 0x105 (one of those from 0x100
// to 307), not a negative index, which 0x393A90 would turn into record 0;
// its value 5 maps to M = 0: -1, nothing published. 0x393E08 picks when
// nothing is published, 0x393F60 when something is.
TEST_F(Choice, AClassWordWithBit31SetPicksItsOwnRecord) {
  struct Case {
    u32 start, picked;
    u64 own;  // the routine's own words, 0x393A90 apart
  };
  // 0x393E08: the frame 13, the kind 5, the stores 5, the range 2, the
  // table 6, M's store 3, the tests 2 and 2, the epilogue 7; 0x393F60 with
  // its tail as in its own tests for an entry of 0.
  for (const Case k : {Case{kChoice, 0xFFFFFFFFu, 13u + 5 + 5 + 2 + 6 + 3 + 2 + 2 + 7}, Case{kActor, 0, 43}}) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << k.start);
    ASSERT_EQ((0x105u << 23) >> 31, 1u);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(k.start, choice_setup(k.picked));
    EXPECT_TRUE(o.finished);
    EXPECT_TRUE(o.calls.empty()) << "0x393A90 runs real";
    EXPECT_EQ(rd32(kPickRecord), 0x105u);
    EXPECT_EQ(s32(kPickValue), 5);
    EXPECT_EQ(s32(kCb + cb::picked.off), 5);
    EXPECT_EQ(s32(kEntryIndex), 0);
    EXPECT_EQ(s32(kCb + cb::framing_mode.off), 0);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFF));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    harness::reset_run();
    const harness::Setup set = choice_setup(k.picked);
    const u64 own = k.start == kChoice ? harness::own_cycles(kChoice, kChoice, kActor, set).own
                                       : harness::own_cycles(kActor, kActor, 0x394000, set).own +
                                             harness::own_cycles(kActor, 0x394000, 0x3940B0, set).own;
    EXPECT_EQ(own, k.own);
  }
}

}  // namespace
