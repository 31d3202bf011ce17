// The view reset, the framing wrapper of slot 0, the slot-1 follow logic
// and the loading of view tracks in unit 0x390000 (with the harness
// probes): 0x390E08, 0x390FA8, 0x3910D0, 0x391170, 0x3912C8, 0x391310,
// 0x392E00 and 0x392F80. Their callees in other units are scripted recording stubs;
// 0x393870 runs real, and so do the scripted view and the stream routines
// it reaches. The tracking records, the control block words, the step table at
// 0x508120, the track sets, the track frames and their offsets, the float
// constants at gp-0x7F74..gp-0x7F68, the actor and object records and
// the timeline entry the scripted view reads are fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"
#include "tests/generated/common/view_timelines.h"

namespace {

using namespace unit_test;
using namespace view_control;
using L = kit::UnitInfo<0x390000>;
namespace tk = game_records::tracking;
namespace ac = game_records::actor;
namespace ob = game_records::object;

constexpr u32 kSteps = 0x508120;
constexpr u32 kFraming = 0x38FD90;

i16 get16(u32 a) {
  i16 v;
  std::memcpy(&v, ram(a), 2);
  return v;
}
void put16(u32 a, u16 v) { std::memcpy(ram(a), &v, 2); }
u32 cbw(const game_records::Field& f, u32 i = 0) { return kCb + f.at(i); }

std::vector<u32> store_addresses(const harness::Outcome& o) {
  std::vector<u32> at;
  for (const harness::Span& s : o.stores) at.push_back(s.addr);
  return at;
}

class Follow : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// ---- 0x390E08 ----------------------------------------------------------------------------------

// The reset calls 0x38DBC0 once and 0x38EC08 twice with the same arguments,
// clears gp-0x6F80 and gp-0x6F7C, the words +0x24..+0x38 of tracking
// records 1-4 (not 0, and nothing else of them), the two halfwords, and
// stores one default record into slots 0 and 1 before 0x38F768.
TEST_F(Follow, ResetClearsTheViewStateAndStoresTheDefaultRecord) {
  constexpr u32 kFrameSp = kSp - 0x80, kRecord = kFrameSp + 0x30;
  const harness::Setup set{
      .init = from_marked(kSp, kGp,
                          [](EeContext& c) {
                            std::memset(ram(tk::kFirst), 0x11, tk::kBytes * tk::kCount);
                            wr32(g(gl::smoothing0), 5);
                            wr32(g(gl::smoothing1), 6);
                            wr32(g(gl::word_6f78), 7);
                            put16(g(gl::step_index), 0x33);
                            put16(g(gl::running_position), 0x4444);
                            wr32(cbw(cb::focal), 0x1234);
                            std::memset(ram(kFrameSp), 0x77, 0x80);
                            c.gpr[a0].lo = kX;
                            c.gpr[a1].lo = kY;
                          }),
      .memory = {{ram(tk::kFirst), tk::kBytes * tk::kCount}},
      .writes = {{tk::kFirst, tk::kBytes * tk::kCount}, {g(gl::smoothing0), 8}, {g(gl::step_index), 4}}};
  const harness::Outcome o = harness::checked_run(0x390E08, set);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x38DBC0, 0x38EC08, 0x38EC08, 0x38E460, 0x38E460, 0x38F768}));
  EXPECT_EQ(o.calls[0].a[0], kX);
  EXPECT_EQ(o.calls[0].a[1], kY);
  for (u32 i : {1u, 2u}) {
    EXPECT_EQ(o.calls[i].a[0], kX);
    EXPECT_EQ(o.calls[i].a[1], kY);
    EXPECT_EQ(o.calls[i].a[2], 0u);
  }
  EXPECT_EQ(o.calls[3].a[0], kRecord);
  EXPECT_EQ(o.calls[3].a[1], 0u);
  EXPECT_EQ(o.calls[4].a[0], kRecord);
  EXPECT_EQ(o.calls[4].a[1], 1u);
  const i32 want[7] = {0, -1200, -8000, 0, 0, 0, 0x1234};
  for (u32 j = 0; j < 7; ++j) EXPECT_EQ(s32(kRecord + 4 * j), want[j]) << "record word " << j;
  EXPECT_EQ(rd32(kFrameSp + 0x20), 0u);
  EXPECT_EQ(rd32(g(gl::smoothing0)), 0u);
  EXPECT_EQ(rd32(g(gl::smoothing1)), 0u);
  EXPECT_EQ(rd32(g(gl::word_6f78)), 7u);
  EXPECT_EQ(get16(g(gl::step_index)), 0);
  EXPECT_EQ(get16(g(gl::running_position)), 0);
  for (u32 s = 0; s < tk::kCount; ++s)
    for (u32 off = 0; off < tk::kBytes; off += 4) {
      const bool cleared = s > 0 && off >= tk::moving.off;
      EXPECT_EQ(rd32(tk::at(s) + off), cleared ? 0u : 0x11111111u) << "slot " << s << " +0x" << std::hex << off;
    }
  // The order of one slot's stores: +0x34, +0x38, +0x28, +0x30, +0x2C, +0x24.
  std::vector<u32> slot1;
  for (u32 a : store_addresses(o))
    if (a >= tk::at(1) && a < tk::at(2)) slot1.push_back(a - tk::at(1));
  EXPECT_EQ(slot1, (std::vector<u32>{0x34, 0x38, 0x28, 0x30, 0x2C, 0x24}));
  // The frame 7, the calls 4 and 4, two passes of 7 after 3, four passes of
  // 12 after 9, the record 22, the two stores 3 and 2, the epilogue 6.
  EXPECT_EQ(o.cycles, 7u + 4 + 4 + 3 + 2 * 7 + 9 + 4 * 12 + 22 + 3 + 2 + 6);
}

// ---- 0x390FA8 ----------------------------------------------------------------------------------

// The wrapper runs 0x38F7F8 with the result slot, advances the running
// position by the step of the signed index (a halfword store: modulo
// 0x10000) and frames slot 0 with the tracking step's heading and snap flag.
TEST_F(Follow, WrapperAdvancesTheRunningPositionAndFramesSlotZero) {
  struct Case {
    i16 index;
    u16 step, from, want;
  };
  for (const Case k : {Case{2, 0x1234, 0xF000, 0x0234}, Case{0, 1, 0xFFFF, 0}, Case{-1, 0x10, 0x20, 0x30},
                       Case{5, 0, 0x8000, 0x8000}, Case{3, 0x9000, 0x8001, 0x1001}}) {
    SCOPED_TRACE(testing::Message() << "index " << k.index);
    harness::reset_run();
    constexpr u32 kSlot = kSp - 0x50;
    const harness::Setup set{
        .init = from_marked(kSp, kGp,
                            [k](EeContext& c) {
                              for (i32 i = -1; i < 6; ++i) {
                                wr32(kSteps + 4 * i, 0xEEEEEEEE);
                                if (i == k.index) put16(kSteps + 4 * i + 2, k.step);
                              }
                              put16(g(gl::step_index), static_cast<u16>(k.index));
                              put16(g(gl::running_position), k.from);
                              wr32(tk::kFirst + tk::smoothed.off, 0x2345);
                              const u32 heading = 0x3F000;
                              std::vector<u8> h(4);
                              std::memcpy(h.data(), &heading, 4);
                              harness::script(0x38F7F8, {.v0 = 1, .writes = {{ram(kSlot), h}}});
                              c.gpr[a0].lo = kX;
                              c.gpr[a1].lo = kY;
                              c.gpr[a2].lo = 0x111;
                              c.gpr[a3].lo = 0x900;
                            }),
        .writes = {{g(gl::running_position), 2}}};
    const harness::Outcome o = harness::checked_run(0x390FA8, set);
    EXPECT_EQ(static_cast<u16>(get16(g(gl::running_position))), k.want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x38F7F8, kFraming}));
    const harness::StubCall& t = o.calls[0];
    EXPECT_EQ(t.a[0], kX);
    EXPECT_EQ(t.a[1], kY);
    EXPECT_EQ(t.a[2], kSlot);
    EXPECT_EQ(t.a[3], 0x111u);
    EXPECT_EQ(t.t[0], 0u);
    const harness::StubCall& f = o.calls[1];
    EXPECT_EQ(f.a[0], kX);
    EXPECT_EQ(f.a[1], kY);
    EXPECT_EQ(f.a[2], 0x2345u);
    EXPECT_EQ(f.a[3], 0x3F000u);
    EXPECT_EQ(f.t[0], 0u);
    EXPECT_EQ(f.t[1], 1u);
    EXPECT_EQ(f.t[2], 0x900u);
    EXPECT_EQ(f.t[3], 0u);
    EXPECT_EQ(o.cycles, 13u + 19 + 7);
  }
}

// ---- 0x3910D0 ----------------------------------------------------------------------------------

// Slot 1's heading is the heading between the positions (0x391058 runs real
// with a scripted 0x366108) plus or minus the adjustment 0x394110 gives, by
// CB+0x34; its pitch is 0x394110's first result and its third angle 0.
TEST_F(Follow, SlotOneParametersFromTheHeadingAndTheModeTable) {
  for (const u32 direction : {0u, 1u}) {
    SCOPED_TRACE(testing::Message() << "direction " << direction);
    harness::reset_run();
    constexpr u32 kFrameSp = kSp - 0x60;
    const harness::Setup set{
        .init = from_marked(kSp, kGp,
                            [direction](EeContext& c) {
                              wr32(cbw(cb::direction), direction);
                              wr32(cbw(cb::framing_mode), 7);
                              wr32(cbw(cb::slot1_angles, 2), 0x99);
                              harness::script(0x366108, {.v0 = 0x100, .writes = {}});
                              const u32 pitch = 0x777, adjust = 0x300;
                              std::vector<u8> p(4), q(4);
                              std::memcpy(p.data(), &pitch, 4);
                              std::memcpy(q.data(), &adjust, 4);
                              harness::script(0x394110, {.v0 = 0, .writes = {{ram(kFrameSp), p}, {ram(kFrameSp + 4), q}}});
                              c.gpr[a0].lo = kX;
                              c.gpr[a1].lo = kY;
                            }),
        .writes = {{cbw(cb::slot1_angles), 12}}};
    const harness::Outcome o = harness::checked_run(0x3910D0, set);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3800D8, 0x366108, 0x394110}));
    EXPECT_EQ(o.calls[0].a[0], 0xE3u);
    EXPECT_EQ(o.calls[2].a[0], 6u);
    EXPECT_EQ(o.calls[2].a[1], kFrameSp);
    EXPECT_EQ(o.calls[2].a[2], kFrameSp + 4);
    EXPECT_EQ(rd32(cbw(cb::slot1_angles, 1)), direction ? 0x4000u - 0x300 : 0x4000u + 0x300);
    EXPECT_EQ(rd32(cbw(cb::slot1_angles, 0)), 0x777u);
    EXPECT_EQ(rd32(cbw(cb::slot1_angles, 2)), 0u);
    const std::vector<u32> at = store_addresses(o);
    ASSERT_GE(at.size(), 3u);
    EXPECT_EQ(std::vector<u32>(at.end() - 3, at.end()),
              (std::vector<u32>{cbw(cb::slot1_angles, 1), cbw(cb::slot1_angles, 0), cbw(cb::slot1_angles, 2)}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(harness::own_cycles(0x3910D0, 0x3910D0, 0x391170, set).own, 11u + 4 + 6 + 19);
  }
}

// ---- 0x391170 ----------------------------------------------------------------------------------

struct Mode {
  i32 mode = 1;
  u32 snap = 0, order = 0;
  i32 distance = 1000;
  u32 kind_x = 0x71, kind_y = 0x50;
  i16 mark_x = 1, mark_y = 1;
  bool last_is_x = false;
  u32 position_mode = 0;
};

harness::Setup mode_setup(const Mode& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                place_kinds(k.kind_x, k.kind_y);
                                std::memcpy(ram(kX + ac::count_e0.off), &k.mark_x, 2);
                                std::memcpy(ram(kY + ac::count_e0.off), &k.mark_y, 2);
                                wr32(cbw(cb::framing_mode), static_cast<u32>(k.mode));
                                wr32(cbw(cb::slot1_angles, 0), 0x101);
                                wr32(cbw(cb::slot1_angles, 1), 0x202);
                                wr32(cbw(cb::slot1_angles, 2), 0x303);
                                wr32(cbw(cb::direction), 0x44);
                                wr32(cbw(cb::last_object), k.last_is_x ? kObjects : 0x5555);
                                wr32(cbw(cb::position_mode), k.position_mode);
                                c.gpr[a0].lo = kX;
                                c.gpr[a1].lo = kY;
                                c.gpr[a2].lo = k.snap;
                                c.gpr[a3].lo = sx(static_cast<u32>(k.distance));
                                c.gpr[t0].lo = k.order;
                              }),
          .writes = {{cbw(cb::last_object), 4}}};
}

// A negative mode runs the scripted view 0x3928B8 with the stream number
// -n (snap set) or 0 (snap clear) and the records in the chosen order. Set,
// it starts stream 5: its start offset sends the first fetch (0x35C698, a
// stub here) to the base plus that offset, and the frame plays into slot 2.
// Clear, it follows the first record's new object (kind 0x71 after 0x50):
// the entry read for kind 0x71 gives, by the selector CB+0x34 = 0x44, its
// second value 34, which maps to -5 and so starts stream 5 too, mirrored
// (a kind-1 entry), and plays its first frame into slot 2.
TEST_F(Follow, ANegativeModeRunsTheScriptedView) {
  namespace st = game_records::stream;
  constexpr u32 kReadWords = kGp - 0x6F58;  // the read's value and record
  for (const u32 order : {0u, 1u}) {
    for (const u32 snap : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "snap " << snap << " order " << order);
      harness::reset_run();
      harness::Setup set = mode_setup({.mode = -5, .snap = snap, .order = order, .kind_y = 0x71});
      const auto init = set.init;
      set.init = [init](EeContext& c) {
        init(c);
        wr32(st::kStarts + 4 * 4, 0x404);  // stream 5
        wr32(0x5555 + 3 + ob::class_word.off, 0x50u << 23);
        wr32(cbw(cb::last_object), 0x5558);
        harness::script(0x3B8778, {.v0 = 0x200000, .writes = {}});
        place_channel_handlers();
        // The stub copies nothing: the buffer's 0xEE bytes make the first byte above 5 (heading 0).
        std::memset(ram(st::kBuffer), 0xEE, 0x80);
        view_timelines::put_record(0x71, 0x1F0000, {{0, 0x800, 1, 2}, {0x11, 0x1000, 9, 34}}, 2);
        wr32(cbw(cb::picked_entry), 1);
        wr32(cbw(cb::mirror), 0);
        wr32(cbw(cb::stream_frame), 9);
        wr32(kReadWords, 0xEEEEEEEE);
        wr32(kReadWords + 4, 0xEEEEEEEE);
      };
      set.writes = set.writes + Spans{{kCb, kCbBytes}, {st::kCleared, st::kFill + 4 - st::kCleared},
                                      {g(st::source), 4}, {kReadWords, 8}};
      const harness::Outcome o = harness::checked_run(0x391170, set);
      const std::vector<u32> calls = call_targets(o);
      ASSERT_GE(calls.size(), 2u);
      EXPECT_EQ(std::vector<u32>(calls.begin(), calls.begin() + 2), (std::vector<u32>{0x3B8778, 0x35C698}));
      EXPECT_EQ(o.calls[1].a[1], 0x200404u) << "stream 5";
      EXPECT_EQ(calls.back(), 0x38E460u) << "the frame played into slot 2";
      EXPECT_EQ(o.calls.back().a[1], 2u);
      EXPECT_EQ(static_cast<i32>(rd32(cbw(cb::stream_frame))), 1);
      if (!snap) {
        EXPECT_EQ(rd32(cbw(cb::last_object)), order ? kObjects + 0x40 : kObjects);
        EXPECT_EQ(static_cast<i32>(rd32(cbw(cb::picked))), 34);
        EXPECT_EQ(static_cast<i32>(rd32(kReadWords)), 34);
        EXPECT_EQ(rd32(kReadWords + 4), 0x71u);
        EXPECT_EQ(static_cast<i32>(rd32(cbw(cb::framing_mode))), -5);
        EXPECT_EQ(rd32(cbw(cb::mirror)), 1u);
      } else {
        EXPECT_EQ(rd32(cbw(cb::mirror)), 0u) << "no read";
        EXPECT_EQ(rd32(kReadWords), 0xEEEEEEEEu);
        EXPECT_EQ(rd32(kReadWords + 4), 0xEEEEEEEEu);
      }
    }
  }
}

// A zero mode calls 0x38C0F0 with a0 = 0 and returns 0.
TEST_F(Follow, AZeroModeCallsTheViewStep) {
  const harness::Outcome o = harness::checked_run(0x391170, mode_setup({.mode = 0}));
  ASSERT_EQ(call_targets(o), std::vector<u32>{0x38C0F0});
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
}

// A positive mode frames slot 1 with CB+0x64..+0x6C, the snap flag and the
// distance a3 * 114 / 128 toward zero, the records as received; then, with
// the snap flag clear, a new object record of a positive mark and a kind
// other than 0x11 is kept, and 0x38D3D0 runs when 0x390F48 (real) answers 1.
TEST_F(Follow, APositiveModeFramesSlotOneAndFollowsANewObject) {
  struct Case {
    const char* what;
    Mode m;
    bool kept, side;
  };
  const Case cases[] = {
      {"snap set", {.snap = 1}, false, false},
      {"new object of kind 0x71", {}, true, true},
      {"mode word 2", {.position_mode = 2}, true, false},
      {"kind 0x50 first", {.order = 1}, true, false},
      {"kind 0x71 second", {.order = 1, .kind_y = 0x71}, true, true},
      {"the same object", {.last_is_x = true}, false, false},
      {"mark 0", {.mark_x = 0}, false, false},
      {"negative mark", {.mark_x = -3}, false, false},
      {"kind 0x11", {.kind_x = 0x11}, false, false},
      {"negative distance", {.distance = -1000}, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(0x391170, mode_setup(k.m));
    std::vector<u32> want = {kFraming};
    if (k.side) want.push_back(0x38D3D0);
    ASSERT_EQ(call_targets(o), want);
    const harness::StubCall& f = o.calls[0];
    EXPECT_EQ(f.a[0], kX);
    EXPECT_EQ(f.a[1], kY);
    EXPECT_EQ(f.a[2], 0x101u);
    EXPECT_EQ(f.a[3], 0x202u);
    EXPECT_EQ(f.t[0], 0x303u);
    EXPECT_EQ(f.t[1], k.m.snap);
    EXPECT_EQ(f.t[2], sx(static_cast<u32>(k.m.distance * 114 / 128)));
    EXPECT_EQ(f.t[3], 1u);
    const u32 first = k.m.order ? kY : kX, second = k.m.order ? kX : kY;
    const u32 first_object = k.m.order ? kObjects + 0x40 : kObjects;
    const u32 before = k.m.last_is_x ? kObjects : 0x5555;
    EXPECT_EQ(rd32(cbw(cb::last_object)), k.kept ? first_object : before);
    if (k.side) {
      EXPECT_EQ(o.calls[1].a[0], 0x44u);
      EXPECT_EQ(o.calls[1].a[1], first);
      EXPECT_EQ(o.calls[1].a[2], second);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
  EXPECT_EQ(-1000 * 114 / 128, -890) << "toward zero";
}

// The longest path's own blocks from the placed layout (0x390F48 charged
// apart): the frame and the mode 15, the zero test 2, the arguments 13,
// the snap test 2, the object 3, the mark 2, the kind 4, the store and the
// call 6, the answer 3, the call 6, the jump 2, v0 1, the epilogue 7.
TEST_F(Follow, OwnCyclesOfTheFollowedObject) {
  EXPECT_EQ(harness::own_cycles(0x391170, 0x391170, 0x3912C8, mode_setup({})).own,
            15u + 2 + 13 + 2 + 3 + 2 + 4 + 6 + 3 + 6 + 2 + 1 + 7);
}

// ---- 0x3912C8, 0x391310 ------------------------------------------------------------------------

// The shuffles set CB+0x54 to -1 and frame slot 0 with the snap flag: a2 =
// t0, a3 = t1, t0 = t2, t2 = a3, t1 = 1, t3 = 0; the incoming a2 is not
// used. 0x391310's callee is the twin 0x391358 of this unit.
TEST_F(Follow, ShufflesFrameSlotZeroWithTheSnapFlag) {
  const auto set = [](EeContext& c) {
    wr32(cbw(cb::picked), 9);
    c.gpr[a0].lo = kX;
    c.gpr[a1].lo = kY;
    c.gpr[a2].lo = 0xAAAA;
    c.gpr[a3].lo = 0x3333;
    c.gpr[t0].lo = 0x1010;
    c.gpr[t1].lo = 0x2020;
    c.gpr[t2].lo = 0x3030;
  };
  const harness::Setup s{.init = from_marked(kSp, kGp, set), .writes = {{cbw(cb::picked), 4}}};
  const harness::Outcome o = harness::checked_run(0x3912C8, s);
  ASSERT_EQ(call_targets(o), std::vector<u32>{kFraming});
  const harness::StubCall& f = o.calls[0];
  EXPECT_EQ((std::vector<u64>{f.a[0], f.a[1], f.a[2], f.a[3], f.t[0], f.t[1], f.t[2], f.t[3]}),
            (std::vector<u64>{kX, kY, 0x1010, 0x2020, 0x3030, 1, 0x3333, 0}));
  EXPECT_EQ(rd32(cbw(cb::picked)), 0xFFFFFFFFu);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.cycles, 13u + 4);

  // 0x391310 calls the twin 0x391358 of this unit: it receives the same
  // arguments (saved on its frame as it received them) and frames slot 0.
  harness::reset_run();
  harness::Setup twin = s;
  twin.writes = twin.writes + Spans{{tk::kFirst, tk::kBytes * tk::kCount}, {g(gl::no_fit), 4}, {kGp - 0x6FA4, 4}};
  const harness::Outcome h = harness::checked_run(0x391310, twin);
  ASSERT_EQ(call_targets(h), (std::vector<u32>{0x40FA60, 0x38E408, 0x38E460}));
  constexpr u32 kTwinSp = kSp - 0x10 - 0x1B0;
  EXPECT_EQ(h.calls[0].a[0], kTwinSp);
  std::vector<u32> received;
  for (u32 i = 0; i < 6; ++i) received.push_back(rd32(kTwinSp + 0xE0 + 4 * i));
  EXPECT_EQ(received, (std::vector<u32>{kX, kY, 0x1010, 0x2020, 0x3030, 1}));
  EXPECT_EQ(h.calls[1].a[0], kTwinSp + 0x40);
  EXPECT_EQ(h.calls[1].a[1], 0u) << "slot 0";
  EXPECT_EQ(h.calls[2].a[0], kTwinSp + 0x40);
  EXPECT_EQ(h.calls[2].a[1], 0u) << "slot 0";
  EXPECT_EQ(rd32(cbw(cb::picked)), 0xFFFFFFFFu);
  EXPECT_EQ(h.ctx.gpr[v0].lo, 0u);
}

// ---- 0x392E00 ----------------------------------------------------------------------------------

constexpr u32 kLoad = 0x392E00, kBufferAt = 0x3B8790;
constexpr u32 kTrackPointers = 0x8BC4F8, kTrackLengths = 0x8BC578;
constexpr u32 kTrackCount = kGp - 0x64CC, kLoadedSet = kGp - 0x6F6C;
constexpr u32 kTrackOffsets = 0x8BC604;  // six floats, stored by 0x393870
constexpr u32 kSet = 0x300000;  // what 0x3B8790 answers

Spans track_writes() { return {{kTrackPointers, 0x100}, {kTrackCount, 4}, {kLoadedSet, 4}}; }

// Set 0 loads the whole buffer and takes its count from the buffer's first
// word; 2..0x29 and 0x40..0xA7 load one track; any other number, or a zero
// buffer, reports through 0x40C078(1) and goes on. Every path then clears
// f12..f17 into the six track offsets (0x393870) and reads its tracks: set 0
// one buffer each from the word after its count, any other set one track.
TEST_F(Follow, ASetLoadsByItsNumber) {
  struct Case {
    u32 n, buffer;
    std::vector<u32> calls;
    u32 count;  // gp-0x64CC after
  };
  const Case cases[] = {
      {0, kSet, {kBufferAt, 0x35D238}, 7}, {2, kSet, {kBufferAt, 0x35D238}, 1},   {0x29, kSet, {kBufferAt, 0x35D238}, 1},
      {0x40, kSet, {kBufferAt, 0x35D238}, 1}, {0xA7, kSet, {kBufferAt, 0x35D238}, 1}, {1, kSet, {kBufferAt, 0x40C078}, 99},
      {0x2A, kSet, {kBufferAt, 0x40C078}, 99}, {0x3F, kSet, {kBufferAt, 0x40C078}, 99},
      {0xA8, kSet, {kBufferAt, 0x40C078}, 99}, {0xFFFFFFFF, kSet, {kBufferAt, 0x40C078}, 99},
      {0, 0, {kBufferAt, 0x40C078, 0x35D238}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "set 0x" << k.n << " buffer 0x" << k.buffer);
    harness::reset_run();
    const harness::Setup set{.init = from_marked(kSp, kGp,
                                                 [k](EeContext& c) {
                                                   wr32(kSet, 7);
                                                   for (u32 i = 1; i <= 7; ++i) wr32(kSet + 4 * i, 0x40 * i);
                                                   wr32(0, 2);
                                                   wr32(4, 0x100);
                                                   wr32(8, 0x200);
                                                   wr32(kTrackCount, 99);
                                                   std::memset(ram(kTrackOffsets), 0xEE, 24);
                                                   harness::script(kBufferAt, {.v0 = k.buffer, .writes = {}});
                                                   for (u32 f = 12; f < 18; ++f) c.fpr[f] = 0x3F800000;
                                                   c.gpr[a0].lo = sx(k.n);
                                                 }),
                             .writes = track_writes() + Spans{{kTrackOffsets, 24}}};
    const harness::Outcome o = harness::checked_run(kLoad, set);
    std::vector<u32> calls = k.calls;
    calls.insert(calls.end(), k.n == 0 ? k.count : 1, kBufferAt);
    EXPECT_EQ(call_targets(o), calls);
    for (const harness::StubCall& call : o.calls) {
      if (call.target == 0x35D238) {
        EXPECT_EQ(call.a[0], sx(k.n));
        EXPECT_EQ(call.a[1], k.buffer);
        EXPECT_EQ(call.a[2], 0x14000u);
      }
      if (call.target == 0x40C078) {
        EXPECT_EQ(call.a[0], 1u);
      }
    }
    EXPECT_EQ(rd32(kTrackCount), k.count);
    for (u32 m = 0; m < 6; ++m) EXPECT_EQ(rd32(kTrackOffsets + 4 * m), 0u) << "offset " << m;
    if (k.n == 0) {
      // Set 0 steps past its count: track i at the (i + 1)th word's offset.
      for (u32 i = 0; i < k.count; ++i) EXPECT_EQ(rd32(kTrackPointers + 4 * i), k.buffer + rd32(k.buffer + 4 + 4 * i) + 4);
    } else {
      EXPECT_EQ(rd32(kTrackPointers), k.buffer + 4);
    }
    EXPECT_EQ(rd32(kLoadedSet), k.n);
  }
}

// From 0x393870's return: set 0 reads a new buffer for each of its tracks
// and stores each track's pointer (past its length word) and length; any
// other set its one track from the buffer's start; the set's number last.
TEST_F(Follow, TheTracksOfALoadedSet) {
  struct Case {
    u32 n;
    i32 count;
    u32 calls;
  };
  for (const Case k : {Case{0, 3, 3}, Case{0, 0, 0}, Case{0, -1, 0}, Case{5, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << "set " << k.n << " count " << k.count);
    harness::reset_run();
    constexpr u32 kTable = 0x310000;  // set 0's offsets, after its count
    const harness::Setup set{.init = from_marked(kSp, kGp,
                                                 [k](EeContext& c) {
                                                   std::memset(ram(kTrackPointers), 0xEE, 0x100);
                                                   for (u32 i = 0; i < 3; ++i) {
                                                     wr32(kTable + 4 * i, 0x100 * (i + 1));
                                                     wr32(kSet + 0x100 * (i + 1), 10 + i);
                                                   }
                                                   wr32(kSet, 42);
                                                   wr32(kTrackCount, static_cast<u32>(k.count));
                                                   harness::script(kBufferAt, {.v0 = kSet, .writes = {}});
                                                   // The frame 0x392E00 made: ra at +0x50.
                                                   std::memset(ram(kSp), 0, 0x60);
                                                   wr32(kSp + 0x50, 0x1000);
                                                   c.gpr[s0].lo = k.n;
                                                   c.gpr[s1].lo = kTable;
                                                 }),
                             .writes = track_writes(),
                             .frame = 0x60};
    const harness::Outcome o = harness::checked_run(0x392EC0, set);
    EXPECT_EQ(o.calls.size(), k.calls);
    if (k.n == 0) {
      for (i32 i = 0; i < k.count; ++i) {
        EXPECT_EQ(rd32(kTrackPointers + 4 * i), kSet + 0x100 * (i + 1) + 4);
        EXPECT_EQ(rd32(kTrackLengths + 4 * i), 10u + i);
      }
      if (k.count <= 0) {
        EXPECT_EQ(rd32(kTrackPointers), 0xEEEEEEEEu);
      }
    } else {
      EXPECT_EQ(rd32(kTrackPointers), kSet + 4);
      EXPECT_EQ(rd32(kTrackLengths), 42u);
      EXPECT_EQ(rd32(kTrackPointers + 4), 0xEEEEEEEEu);
    }
    EXPECT_EQ(rd32(kLoadedSet), k.n);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x60);
  }
}

// The loop reads the count again after each track and compares signed: a
// count that has become -1 by then (here the buffer call's own write) ends
// it after the first track.
TEST_F(Follow, TheTrackLoopEndsOnACountThatTurnedNegative) {
  constexpr u32 kTable = 0x310000;
  const harness::Setup set{.init = from_marked(kSp, kGp,
                                               [](EeContext& c) {
                                                 std::memset(ram(kTrackPointers), 0xEE, 0x100);
                                                 for (u32 i = 0; i < 3; ++i) {
                                                   wr32(kTable + 4 * i, 0x100 * (i + 1));
                                                   wr32(kSet + 0x100 * (i + 1), 10 + i);
                                                 }
                                                 wr32(kTrackCount, 3);
                                                 harness::script(kBufferAt, {.v0 = kSet,
                                                                             .writes = {{ram(kTrackCount),
                                                                                         std::vector<u8>(4, 0xFF)}}});
                                                 std::memset(ram(kSp), 0, 0x60);
                                                 wr32(kSp + 0x50, 0x1000);
                                                 c.gpr[s0].lo = 0;
                                                 c.gpr[s1].lo = kTable;
                                               }),
                           .writes = track_writes(),
                           .frame = 0x60};
  const harness::Outcome o = harness::checked_run(0x392EC0, set);
  EXPECT_EQ(call_targets(o), std::vector<u32>{kBufferAt});
  EXPECT_EQ(rd32(kTrackPointers), kSet + 0x100 + 4);
  EXPECT_EQ(rd32(kTrackLengths), 10u);
  EXPECT_EQ(rd32(kTrackPointers + 4), 0xEEEEEEEEu);
  EXPECT_EQ(o.cycles, 2u + 3 + 3 + (2 + 15) + 2 + 9);
}

// The load's own blocks from the placed layout (the stubs charge nothing):
// set 2: the frame 9, the buffer test 3, the number 2, the ranges 7, the
// call 3, the count 3, the zeros 7, the offsets 9 (0x393870), then as set 5
// below; from 0x393870's return,
// a set 0 of three tracks: the number 2, the count 3, the nops 3, three
// loop passes of 2 + 15, the jump 2, the epilogue 9; set 5: 2, the call 3,
// the track 6, the epilogue 9.
TEST_F(Follow, CyclesOfTheLoad) {
  const harness::Setup start{.init = from_marked(kSp, kGp, [](EeContext& c) {
                               harness::script(kBufferAt, {.v0 = kSet, .writes = {}});
                               c.gpr[a0].lo = 2;
                             }),
                             .writes = track_writes() + Spans{{kTrackOffsets, 24}}};
  EXPECT_EQ(harness::checked_run(kLoad, start).cycles, 9u + 3 + 2 + 7 + 3 + 3 + 7 + 9 + (2 + 3 + 6 + 9));
  for (const u32 n : {0u, 5u}) {
    harness::reset_run();
    const harness::Setup resume{.init = from_marked(kSp, kGp,
                                                    [n](EeContext& c) {
                                                      wr32(kTrackCount, 3);
                                                      harness::script(kBufferAt, {.v0 = kSet, .writes = {}});
                                                      std::memset(ram(kSp), 0, 0x60);
                                                      wr32(kSp + 0x50, 0x1000);
                                                      c.gpr[s0].lo = n;
                                                      c.gpr[s1].lo = kSet;
                                                    }),
                                .writes = track_writes(),
                                .frame = 0x60};
    EXPECT_EQ(harness::checked_run(0x392EC0, resume).cycles, n == 0 ? 2u + 3 + 3 + 3 * (2 + 15) + 2 + 9 : 2u + 3 + 6 + 9);
  }
}

// ---- 0x392F80 ----------------------------------------------------------------------------------

constexpr u32 kTrackFrame = 0x392F80, kViewRecord = 0x415808, kOffsets = 0x8BC604;
u32 fb(float f) { return std::bit_cast<u32>(f); }

struct TrackCase {
  i32 track, frame;
  u32 narrow = 0;  // what 0x3BB4D8 answers
};

// Two tracks of three frames; frame j of track t holds (100, 200, 300,
// 103, 196, 304, 40) plus 1000 t + 10 j on the first six, and the offsets
// are 0.5 each (added twice); 0x407B28 answers 0.25 each time.
harness::Setup track_setup(const TrackCase& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                wr32(kTrackCount, 2);
                                for (u32 t = 0; t < 2; ++t) {
                                  const u32 base = 0x320000 + 0x1000 * t;
                                  wr32(kTrackPointers + 4 * t, base);
                                  wr32(kTrackLengths + 4 * t, 3);
                                  for (u32 j = 0; j < 3; ++j) {
                                    const float add = 1000.0f * t + 10.0f * j;
                                    const float e[7] = {100 + add, 200 + add, 300 + add, 103 + add, 196 + add, 304 + add, 40};
                                    for (u32 m = 0; m < 7; ++m) wr32(base + 28 * j + 4 * m, fb(e[m]));
                                  }
                                }
                                wr32(kTrackLengths + 4 * 7, 0x77);  // past the loaded tracks
                                for (u32 m = 0; m < 6; ++m) wr32(kOffsets + 4 * m, fb(0.5f));
                                wr32(kGp - 0x7F74, fb(0.5f));
                                wr32(kGp - 0x7F70, fb(2.0f));
                                wr32(kGp - 0x7F6C, fb(0.125f));
                                wr32(kGp - 0x7F68, fb(2.0f));
                                std::memset(ram(kViewRecord), 0xEE, 0x20);
                                harness::script(0x3BB4D8, {.v0 = k.narrow, .writes = {}});
                                harness::script(0x407B28, {.v0 = 0, .f0 = fb(0.25f), .writes = {}});
                                c.gpr[a0].lo = sx(static_cast<u32>(k.track));
                                c.gpr[a1].lo = sx(static_cast<u32>(k.frame));
                              }),
          .writes = {{kViewRecord, 0x20}, {cbw(cb::clamp_low), 8}}};
}

// A negative frame index answers the length of track i, unclamped.
TEST_F(Follow, ANegativeFrameAnswersTheTrackLength) {
  for (const i32 track : {1, 7}) {
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kTrackFrame, track_setup({track, -1}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, track == 1 ? 3u : 0x77u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kViewRecord), 0xEEEEEEEEu);
    EXPECT_EQ(o.cycles, 12u + 4 + 11) << "the frame and the test, the length, the epilogue";
  }
}

// The frame read after the clamps: the track index into 0..1, the frame
// index to length - 1 with the result 1; the coordinates with their
// offsets twice, the two angles from 0x407B28 (dy over the distance 5 of
// dx = 3, dz = 4; then dz over dx), the heading less its bias, both scaled
// by 4096 / C; the bounds 1 and 10000 and 0x38DA28 with the seventh value.
// What a frame read after the clamps leaves: the flag, the calls, the
// record and the bounds, for the frame whose first six values are the
// fixture's plus `add` (1000 t + 10 j, and the offsets twice).
void expect_track_frame(const harness::Outcome& o, const TrackCase& k, u32 flag, float add) {
  EXPECT_EQ(o.ctx.gpr[v0].lo, flag);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3BB4D8, 0x407B28, 0x407B28, 0x38DA28}));
  float x = 100 + add, y = 200 + add, z = 300 + add, tx = 103 + add, ty = 196 + add, tz = 304 + add, w = 40;
  if (k.narrow) {
    const float yo = ty;
    x = tx + (x - tx) * 0.5f;
    z = tz + (z - tz) * 0.5f;
    ty = yo - 8.0f;
    y = ty + (y - yo) * 0.5f;
    w = w * 2.0f;
  }
  const float dx = tx - x, dz = tz - z, dy = ty - y;
  EXPECT_EQ(o.calls[1].f12, fb(dy));
  EXPECT_EQ(o.calls[1].f13, fb(std::sqrt(dx * dx + dz * dz)));
  EXPECT_EQ(o.calls[2].f12, fb(dz));
  EXPECT_EQ(o.calls[2].f13, fb(dx));
  EXPECT_EQ(o.calls[3].a[0], static_cast<u64>(static_cast<i32>(w)));
  EXPECT_EQ(o.calls[3].a[1], 1u);
  EXPECT_EQ(s32(kViewRecord + 0x14), static_cast<i32>(x));
  EXPECT_EQ(s32(kViewRecord + 0x18), static_cast<i32>(y));
  EXPECT_EQ(s32(kViewRecord + 0x1C), static_cast<i32>(z));
  EXPECT_EQ(rd32(kViewRecord + 8), 0u);
  EXPECT_EQ(s32(kViewRecord), 512) << "0.25 * 4096 / 2";
  EXPECT_EQ(s32(kViewRecord + 4), 256) << "(0.25 - 0.125) * 4096 / 2";
  EXPECT_EQ(rd32(kViewRecord + 0xC), 0xEEEEEEEEu);
  EXPECT_EQ(rd32(cbw(cb::clamp_low)), 1u);
  EXPECT_EQ(rd32(cbw(cb::clamp_high)), 10000u);
}

TEST_F(Follow, AFrameOfATrackIntoTheViewRecord) {
  struct Case {
    TrackCase k;
    u32 flag, t, j;
  };
  const Case cases[] = {{{0, 0}, 0, 0, 0}, {{1, 2}, 0, 1, 2}, {{1, 3}, 1, 1, 2}, {{-3, 1}, 0, 0, 1},
                        {{5, 99}, 1, 1, 2}, {{0, 0, 1}, 0, 0, 0}};
  for (const Case& e : cases) {
    SCOPED_TRACE(testing::Message() << "track " << e.k.track << " frame " << e.k.frame << " narrow " << e.k.narrow);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kTrackFrame, track_setup(e.k));
    expect_track_frame(o, e.k, e.flag, 1000.0f * e.t + 10.0f * e.j + 1.0f);
  }
  EXPECT_EQ(static_cast<i32>(2.5f), 2) << "the conversions truncate";
}

// The clamps compare signed: a track count of -1 takes the track before
// the table (index -2: the words 8 bytes before each table), a track length
// of -1 the frame before the track (index -2, the flag 1); unsigned
// compares would keep the indices.
TEST_F(Follow, ANegativeCountOrLengthClampsBelowTheTables) {
  const auto frames_at = [](u32 base, float t, float j0, u32 n) {
    for (u32 j = 0; j < n; ++j) {
      const float add = 1000.0f * t + 10.0f * (j0 + static_cast<float>(j));
      const float e[7] = {100 + add, 200 + add, 300 + add, 103 + add, 196 + add, 304 + add, 40};
      for (u32 m = 0; m < 7; ++m) wr32(base + 28 * j + 4 * m, fb(e[m]));
    }
  };
  {
    SCOPED_TRACE("a track count of -1");
    const TrackCase k{1, 1};
    harness::Setup s = track_setup(k);
    const auto init = s.init;
    s.init = [init, frames_at](EeContext& c) {
      init(c);
      wr32(kTrackCount, 0xFFFFFFFFu);
      wr32(kTrackPointers - 8, 0x322000);
      wr32(kTrackLengths - 8, 3);
      frames_at(0x322000, 2, 0, 3);
    };
    harness::reset_run();
    expect_track_frame(harness::checked_run(kTrackFrame, s), k, 0, 2000.0f + 10.0f + 1.0f);
  }
  {
    SCOPED_TRACE("a track length of -1");
    const TrackCase k{0, 1};
    harness::Setup s = track_setup(k);
    const auto init = s.init;
    s.init = [init, frames_at](EeContext& c) {
      init(c);
      wr32(kTrackLengths, 0xFFFFFFFFu);
      frames_at(0x320000 - 56, 0, -2, 2);
    };
    harness::reset_run();
    expect_track_frame(harness::checked_run(kTrackFrame, s), k, 1, -20.0f + 1.0f);
  }
}

// The frame's own blocks from the placed layout (the stubs charge nothing):
// the frame and the test 12, the clamps, the floats and the passes to the
// call 61 (the nops among them), the narrowing test 2 (and its 16 when
// taken), the distance 9, the second call 4, the bounds 11, the record 25
// (its nops among them), the epilogue 11.
TEST_F(Follow, CyclesOfATrackFrame) {
  EXPECT_EQ(harness::checked_run(kTrackFrame, track_setup({0, 0})).cycles, 12u + 61 + 2 + 9 + 4 + 11 + 25 + 11);
  harness::reset_run();
  EXPECT_EQ(harness::checked_run(kTrackFrame, track_setup({0, 0, 1})).cycles, 12u + 61 + 2 + 16 + 9 + 4 + 11 + 25 + 11);
}

// ---- the sweep -----------------------------------------------------------------------------------

TEST_F(Follow, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entered past a start, a routine returns to a frame's zero
  const std::vector<u32> mine =
      harness::entries_in<L>({{0x390E08, 0x390F48}, {0x390FA8, 0x391048}, {0x3910D0, 0x391358}, {kLoad, 0x3931F0}});
  // 0x390E08 with its five return points and two loop heads; 0x390FA8 and
  // its two; 0x3910D0 and its three; 0x391170 and its six; the two
  // shuffles and their return points; 0x392E00 with its eight return points
  // and its loop head; 0x392F80 and its four.
  EXPECT_EQ(mine.size() - 1, 9u + 3u + 4u + 7u + 4u + 10u + 5u);
  harness::Setup s = mode_setup({});
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    std::memset(ram(kSp), 0, 0x80);
    c.gpr[s0].lo = kCb & 0xFFFF0000u;
    c.gpr[s2].lo = kX;
    c.gpr[s3].lo = kCb & 0xFFFF0000u;
    c.gpr[t0].lo = 0x8C0000;  // the tracking records' upper half
    c.gpr[t1].lo = 60;
    c.gpr[a3].lo = 1;
    c.gpr[v1].lo = 0;
    c.gpr[a0].lo = g(gl::smoothing0);
    if (harness::sweep_address() >= kLoad) {  // the load's track index and the tables' upper half
      c.gpr[s2].lo = 0;
      c.gpr[s3].lo = 0x8C0000;
      c.gpr[s1].lo = kSet;
    }
  };
  s.writes = s.writes + Spans{{tk::kFirst, tk::kBytes * tk::kCount}, {g(gl::smoothing0), 8}, {g(gl::step_index), 4},
                              {cbw(cb::slot1_angles), 12}, {cbw(cb::picked), 4}, {kViewRecord, 0x20},
                              {cbw(cb::clamp_low), 8}, {g(gl::no_fit), 4}, {kGp - 0x6FA4, 4}, {kOffsets, 24}} +
            track_writes();
  s.frame = 0x80;
  s.max_dispatches = 200;
  const auto failures = harness::sweep_entries<L>(mine, s);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
