// The list records and the per-player list driver of unit 0x3DC000, with
// the resource lookups of unit 0x364000 answering call by call, the slot
// transfers of this unit real (their queue calls to unit 0x398000 show
// which packets they were handed) and units 0x3AC000 and 0x3CC000
// recording stubs: the load of a list record (D item 1, E item 0, the
// cursor cleared, the scroll offset kept), the scroll reset over the
// activity flags, the driver's first-pack call, the hand-over of one
// player's images, the cursor read; every store and the charges.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/00364000/e_00364000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/services_test.h"

ANSWERS_IN_TURN_UNIT(00364000)

namespace {

using namespace services_test;

constexpr u32 kLoad = 0x3DC870, kReset = 0x3DC908, kDriver = 0x3DD098, kImages = 0x3DD158, kCursor = 0x3DD580;
constexpr u32 kBlock = 0x367290, kItem = 0x364528, kQueue = 0x399820, kFlush = 0x3CD998;
constexpr u32 kLists = 0x1FC4930, kSlots = 0x1FC4970, kPlayers = 0x879640, kStride = 0xB8A0;
constexpr u32 kFlags = kGp - 0x7440, kPackets = 0x240000;

class Lists : public Fixture<0x3DC000, 0x364000, 0x3AC000, 0x398000, 0x3CC000> {};

u32 list(u32 i) { return kLists + 16 * i; }

// Every list record word distinct; the packets E names as 0x3DE850 reads them.
void put_lists() {
  for (u32 i = 0; i < 4; ++i)
    for (u32 w = 0; w < 4; ++w) wr32(list(i) + 4 * w, 0xA0000000u + 0x100 * i + w);
  std::memset(ram(kPackets), 0, 0x400);
}

harness::Setup load_setup(u32 i, std::vector<answers_in_turn::Answer> blocks,
                          std::vector<answers_in_turn::Answer> items) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                put_lists();
                                answers_in_turn::answers[kBlock] = blocks;
                                answers_in_turn::answers[kItem] = items;
                                answers_in_turn::restart();
                                c.gpr[a0].lo = i;
                              }),
          .writes = {{list(i), 12}}};
}

TEST_F(Lists, LoadTakesItemOneAsDAndItemZeroAsE) {
  const u32 B = 0x280000;
  const harness::Setup s = load_setup(2, {{B, 0}}, {{0x281111, 0}, {0x282222, 0}});
  const harness::Outcome o = harness::checked_run(kLoad, s);
  EXPECT_EQ(rd32(list(2) + 0), 0x281111u) << "D: item 1";
  EXPECT_EQ(rd32(list(2) + 4), 0x282222u) << "E: item 0";
  EXPECT_EQ(rd32(list(2) + 8), 0u) << "the cursor cleared";
  EXPECT_EQ(rd32(list(2) + 12), 0xA0000203u) << "the scroll offset kept";
  EXPECT_EQ(rd32(list(1) + 12), 0xA0000103u);
  EXPECT_EQ(rd32(list(3)), 0xA0000300u);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kBlock, kBlock, kItem, kBlock, kItem}));
  for (u32 k : {0u, 1u, 3u}) EXPECT_EQ(o.calls[k].a[0], 2u);
  EXPECT_EQ(o.calls[2].a[0], 1u);
  EXPECT_EQ(o.calls[2].a[1], B);
  EXPECT_EQ(o.calls[4].a[0], 0u);
  EXPECT_EQ(o.calls[4].a[1], B);
  EXPECT_EQ(o.cycles, 34u);
  for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  // A block of one item: D = 0 as the lookup answers it.
  const harness::Outcome one = harness::checked_run(kLoad, load_setup(1, {{B, 0}}, {{0, 0}, {0x283333, 0}}));
  EXPECT_EQ(rd32(list(1) + 0), 0u);
  EXPECT_EQ(rd32(list(1) + 4), 0x283333u);
}

TEST_F(Lists, LoadWithoutBlockClearsDAndE) {
  const harness::Outcome o = harness::checked_run(kLoad, load_setup(3, {{0, 0}}, {{0x281111, 0}}));
  EXPECT_EQ(rd32(list(3) + 0), 0u);
  EXPECT_EQ(rd32(list(3) + 4), 0u);
  EXPECT_EQ(rd32(list(3) + 8), 0u);
  EXPECT_EQ(rd32(list(3) + 12), 0xA0000303u);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kBlock}));
  EXPECT_EQ(o.cycles, 23u);
}

TEST_F(Lists, CursorRead) {
  const harness::Outcome o = harness::checked_run(kCursor, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                              put_lists();
                                                              c.gpr[a0].lo = 3;
                                                            })});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xA0000302u));
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x30u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, list(3));
  EXPECT_TRUE(o.stores.empty());
  EXPECT_EQ(o.cycles, 6u);
}

// The players' list indices and flags; E of list h is the packet kPackets + 0x100 h or 0.
harness::Setup players_setup(u16 flag0, u16 flag1, u16 h0, u16 h1, bool e_zero) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext&) {
                                put_lists();
                                wr16(kFlags, flag0);
                                wr16(kFlags + 2, flag1);
                                wr16(kFlags + 4, 0x7777);
                                wr16(kPlayers + 0x22, h0);
                                wr16(kPlayers + kStride + 0x22, h1);
                                wr16(kPlayers, 0x8001);
                                wr16(kPlayers + kStride, 2);
                                for (u32 h = 0; h < 4; ++h) wr32(list(h) + 4, e_zero ? 0 : kPackets + 0x100 * h);
                              }),
          .writes = {{kLists, 0x40}, {kSlots, 0x80}, {kPackets, 0x400}, {0, 0x100}}};
}

// The packets that 0x3DE850 handed to the queue, in order.
std::vector<u64> queued(const harness::Outcome& o) {
  std::vector<u64> q;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kQueue) q.push_back(k.a[0]);
  return q;
}

TEST_F(Lists, ResetClearsTheActivePlayersScrollOffsets) {
  {
    SCOPED_TRACE("no player");
    const harness::Setup s = players_setup(0, 0, 1, 2, false);
    const harness::Outcome o = harness::checked_run(kReset, s);
    EXPECT_TRUE(o.calls.empty());
    for (u32 h = 0; h < 4; ++h) EXPECT_EQ(rd32(list(h) + 12), 0xA0000003u + 0x100 * h);
    EXPECT_EQ(o.cycles, 18u + 9 + 9 + 9);
  }
  {
    SCOPED_TRACE("player 1 only, E set");
    const harness::Setup s = players_setup(0, 0x8000, 1, 2, false);
    const harness::Outcome o = harness::checked_run(kReset, s);
    EXPECT_EQ(rd32(list(2) + 12), 0u);
    EXPECT_EQ(rd32(list(1) + 12), 0xA0000103u);
    ASSERT_FALSE(queued(o).empty());
    EXPECT_EQ(queued(o)[0], kPackets + 0x200) << "E of player 1's list";
    EXPECT_EQ(rd32(kSlots + 16 * 1), kPackets + 0x200) << "slot 1";
    EXPECT_EQ(harness::own_cycles(kReset, kReset, 0x3DC9C8, s).own, 18u + 9 + (6 + 11 + 1 + 3) + 9);
  }
  {
    SCOPED_TRACE("player 0, E 0: no transfers");
    const harness::Setup s = players_setup(1, 0, 3, 2, true);
    const harness::Outcome o = harness::checked_run(kReset, s);
    EXPECT_EQ(rd32(list(3) + 12), 0u);
    EXPECT_EQ(rd32(list(2) + 12), 0xA0000203u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 18u + (6 + 9 + 1 + 3) + 9 + 9);
  }
}

TEST_F(Lists, DriverWithNoPlayerQueuesTheFirstPackOnly) {
  const harness::Setup s = players_setup(0, 0, 1, 2, false);
  const harness::Outcome o = harness::checked_run(kDriver, s);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kQueue, kQueue, kQueue, kQueue, kQueue, kFlush}));
  EXPECT_EQ(harness::own_cycles(kDriver, kDriver, 0x3DD158, s).own, 12u + 6 + 10 + 10 + 9);
  for (u32 h = 0; h < 4; ++h) EXPECT_EQ(rd32(list(h) + 12), 0xA0000003u + 0x100 * h);
}

// An active player: 0x3DE850 with E (also E = 0), then the selector lookup
// with the player's signed selector, then the list panel with the lookup's
// result (here an empty list, which draws nothing). A flag of 0x8000 is
// as active as 1.
TEST_F(Lists, DriverOfAnActivePlayerRunsThePanel) {
  for (const u16 flag : {u16{1}, u16{0x8000}})
  for (bool e_zero : {false, true}) {
    SCOPED_TRACE(testing::Message() << "flag " << flag << " E zero " << e_zero);
    harness::Setup s = players_setup(flag, 0, 3, 2, e_zero);
    s.init = harness::chained(s.init, [](EeContext&) {
               wr32(list(3), kPackets + 0x3F0);  // D: a count of 0
               harness::script(0x3AFFB8, {.v0 = 1, .f0 = 0, .writes = {}});
             }).init;
    const harness::Outcome o = harness::checked_run(kDriver, s);
    std::vector<u32> want = {kQueue, kQueue, kQueue, kQueue, kQueue, kFlush, kQueue, kQueue, kFlush, 0x3AFFB8};
    EXPECT_EQ(call_targets(o), want);
    ASSERT_EQ(o.calls.size(), want.size());
    EXPECT_EQ(o.calls[6].a[0], e_zero ? 0u : kPackets + 0x300) << "E of list 3";
    EXPECT_EQ(o.calls[9].a[0], 0u);
    EXPECT_EQ(o.calls[9].a[1], sx(0xFFFF8001u)) << "the selector, signed";
  }
}

// A player's list index with its top bit set is signed: list -2, below the
// four, with its own E.
harness::Setup negative_list_setup(u16 flag0, u16 flag1, u16 h0, u16 h1) {
  harness::Setup s = players_setup(flag0, flag1, h0, h1, false);
  s.init = harness::chained(s.init, [](EeContext&) {
             for (u32 w = 0; w < 4; ++w) wr32(list(static_cast<u32>(-2)) + 4 * w, 0xA0000F00u + w);
             wr32(list(static_cast<u32>(-2)), kPackets + 0x3F0);  // D: a count of 0
             wr32(list(static_cast<u32>(-2)) + 4, kPackets + 0x280);  // E
             harness::script(0x3AFFB8, {.v0 = 1, .f0 = 0, .writes = {}});
           }).init;
  s.writes.push_back({list(static_cast<u32>(-2)), 16});
  return s;
}

TEST_F(Lists, NegativeListIndicesAreSigned) {
  {
    SCOPED_TRACE("reset, player 1 on list -2");
    const harness::Outcome o = harness::checked_run(kReset, negative_list_setup(0, 0x8000, 1, 0xFFFE));
    EXPECT_EQ(rd32(list(static_cast<u32>(-2)) + 12), 0u);
    EXPECT_EQ(rd32(list(1) + 12), 0xA0000103u);
    ASSERT_FALSE(queued(o).empty());
    EXPECT_EQ(queued(o)[0], kPackets + 0x280) << "E of list -2";
  }
  {
    SCOPED_TRACE("driver, player 0 on list -2");
    const harness::Outcome o = harness::checked_run(kDriver, negative_list_setup(1, 0, 0xFFFE, 2));
    ASSERT_GE(o.calls.size(), 7u);
    EXPECT_EQ(o.calls[6].a[0], kPackets + 0x280) << "E of list -2";
  }
  {
    SCOPED_TRACE("images, player 1 on list -2");
    harness::Setup s = negative_list_setup(0, 0, 1, 0xFFFE);
    s.init = harness::chained(s.init, [](EeContext& c) { c.gpr[a0].lo = 1; }).init;
    const harness::Outcome o = harness::checked_run(kImages, s);
    ASSERT_FALSE(queued(o).empty());
    EXPECT_EQ(queued(o)[0], kPackets + 0x280);
    EXPECT_EQ(rd32(kSlots + 16), kPackets + 0x280);
  }
}

TEST_F(Lists, OnePlayersImagesGoToItsSlot) {
  const harness::Setup s = {.init = harness::chained(players_setup(0, 0, 1, 2, false).init,
                                                     [](EeContext& c) { c.gpr[a0].lo = 1; })
                                        .init,
                            .writes = players_setup(0, 0, 1, 2, false).writes};
  const harness::Outcome o = harness::checked_run(kImages, s);
  ASSERT_FALSE(queued(o).empty());
  EXPECT_EQ(queued(o)[0], kPackets + 0x200) << "E of player 1's list 2";
  EXPECT_EQ(rd32(kSlots + 16), kPackets + 0x200);
  EXPECT_EQ(harness::own_cycles(kImages, kImages, 0x3DD188, s).own, 12u);
}

}  // namespace
