// The target angle between the two actors and the tracking state machine of
// record 0 in unit 0x38C000 (0x38F7F8, with the harness probes): the
// position pointers and their order, the reset, the idle paths, the size
// and sense of the angle difference, states 0 and 1 with the offset clamps,
// and the sizes and the smoothed target of every state. The angle routine
// 0x366108 and the flag leaves 0x37D898 and 0x37D890 are scripted stubs;
// the slot reads and the kind step run real in the unit. The actor and
// object records, the placement slots, the reference positions and the
// sine table are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace view_control;
using L = kit::UnitInfo<0x38C000>;
namespace ac = game_records::actor;
namespace ob = game_records::object;
namespace pl = game_records::placement;
namespace rf = game_records::reference;
namespace tr = game_records::tracking;

constexpr u32 kStart = 0x38F7F8, kEnd = 0x38FD90, kFrame = 0xE0;
constexpr u32 kAngle = 0x366108, kFlag = 0x37D898, kFlagClear = 0x37D890;
constexpr u32 kResult = 0x100800;        // the result word
constexpr u32 kTargetAngle = 0x800;      // the scripted angle: a target of 0x20000
constexpr i32 kTarget = 0x800 << 6;
constexpr u32 kWords = 15;               // words of a tracking record
using Record = std::array<i32, kWords>;

// A record of distinct marks, so that every word left alone is visible.
Record marked(u32 i) {
  Record r{};
  for (u32 w = 0; w < kWords; ++w) r[w] = static_cast<i32>(0x5000000 + 0x10000 * i + w);
  return r;
}
Record read_record(u32 i) {
  Record r{};
  for (u32 w = 0; w < kWords; ++w) r[w] = s32(tr::at(i) + 4 * w);
  return r;
}
void put_record(u32 i, const Record& r) {
  for (u32 w = 0; w < kWords; ++w) wr32(tr::at(i) + 4 * w, static_cast<u32>(r[w]));
}
constexpr u32 word(const game_records::Field& f) { return f.off / 4; }

struct Scene {
  u32 slot = 0;
  u32 reset = 0;
  i32 delta = 0;          // the target less the current angle of slot 3
  u32 distance = 0xC8;    // the word at gp-0x74C8
  u32 flag = 0;           // what 0x37D898 answers
  u32 kind_x = 0x13, kind_y = 0x13;
  u32 class_x = 0, class_y = 0;
  i16 code_x = 0, code_y = 0;
  Record record0 = marked(0);
};

constexpr i32 current_of(i32 delta) { return kTarget - delta; }

// The actors' own positions at +0x51C and the reference positions differ in
// every coordinate, so that each choice shows in the angle's arguments.
constexpr std::array<i32, 3> kOwnX{0x3000, 0x77, -0x2100}, kOwnY{-0x1200, 0x55, 0x400}, kRefA{0x111, 0x22, -0x333},
    kRefB{-0x4440, 0x66, 0x777};

harness::Setup setup(const Scene& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                wr32(kX + ac::object.off, kObjects);
                                wr32(kY + ac::object.off, kObjects + 0x40);
                                wr32(kObjects + ob::class_word.off, (k.kind_x << 23) | (k.class_x << 20) | 0xCFFFF);
                                wr32(kObjects + 0x40 + ob::class_word.off, (k.kind_y << 23) | (k.class_y << 20));
                                std::memcpy(ram(kX + ac::code_624.off), &k.code_x, 2);
                                std::memcpy(ram(kY + ac::code_624.off), &k.code_y, 2);
                                for (u32 i = 0; i < 3; ++i) {
                                  wr32(kX + ac::world_position.at(i), static_cast<u32>(kOwnX[i]));
                                  wr32(kY + ac::world_position.at(i), static_cast<u32>(kOwnY[i]));
                                  wr32(rf::kAddress + rf::a.at(i), static_cast<u32>(kRefA[i]));
                                  wr32(rf::kAddress + rf::b.at(i), static_cast<u32>(kRefB[i]));
                                }
                                // Slot 3 holds the current angle; every other slot a different one.
                                for (u32 s = 0; s < pl::kSlots; ++s)
                                  for (u32 w = 0; w < 7; ++w) wr32(pl::at(s) + 4 * w, 0x9000 + 0x100 * s + w);
                                wr32(pl::at(3) + pl::heading.off, static_cast<u32>(current_of(k.delta)));
                                wr32(g(gl::counter_74c8), k.distance);
                                put_record(0, k.record0);
                                for (u32 i = 1; i < tr::kCount; ++i) put_record(i, marked(i));
                                wr32(kResult, 0xEEEEEEEE);
                                place_sine_table();
                                harness::script(kAngle, {.v0 = kTargetAngle, .writes = {}});
                                harness::script(kFlag, {.v0 = k.flag, .writes = {}});
                                c.gpr[a0].lo = kX;
                                c.gpr[a1].lo = kY;
                                c.gpr[a2].lo = kResult;
                                c.gpr[a3].lo = k.reset;
                                c.gpr[t0].lo = k.slot;
                              }),
          .memory = {{ram(tr::kFirst), tr::kBytes * tr::kCount}, {ram(kResult), 4}},
          .writes = {{kResult, 4}, {tr::kFirst, tr::kBytes * tr::kCount}}};
}

class Angle : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  // The stubs' answers set here must not reach the next test of the batch.
  void TearDown() override { harness::clear_scripts(); }
  static harness::Outcome run(const Scene& k) { return harness::checked_run(kStart, setup(k)); }
};

// The smoothed target the description gives for a difference of size m,
// from the test-made sine table.
i32 target_of(i32 m) {
  if (m < 0x38E3) return 0;
  const i32 q = static_cast<i32>(static_cast<u32>(m) << 12) - 0x38E3000;
  const i32 i = (q / 0xC71D / 256) & 0xFFF;
  return static_cast<i32>(static_cast<u32>(static_cast<i64>(table_entry(static_cast<u32>(i))) * 0x44440)) >> 12;
}

// The stores into the tracking records, as offsets from tracking record 0.
std::vector<u32> tracking_stores(const harness::Outcome& o) {
  std::vector<u32> at;
  for (const harness::Span& s : o.stores)
    if (s.addr >= tr::kFirst && s.addr < tr::at(tr::kCount)) at.push_back(s.addr - tr::kFirst);
  return at;
}

// ---- the positions, the reset and the idle paths -----------------------------------------------

// An actor of class 2 gives its own position, any other class the
// reference one; the lower code at +0x624 takes the second side.
TEST_F(Angle, PositionsAndTheirOrder) {
  const struct {
    u32 class_x, class_y;
    i16 code_x, code_y;
    bool x_own, y_own, swapped;
  } cases[] = {
      {2, 2, 0, 0, true, true, false},   {0, 0, 5, 5, false, false, false}, {2, 1, 3, 4, true, false, true},
      {3, 2, -1, -2, false, true, false}, {2, 0, -0x8000, 0x7FFF, true, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.class_x << " " << k.class_y << " " << k.code_x << " " << k.code_y);
    const harness::Outcome o = run({.reset = 1, .class_x = k.class_x, .class_y = k.class_y, .code_x = k.code_x, .code_y = k.code_y});
    const auto& pa = k.x_own ? kOwnX : kRefA;
    const auto& pb = k.y_own ? kOwnY : kRefB;
    const auto& p = k.swapped ? pb : pa;
    const auto& q = k.swapped ? pa : pb;
    std::vector<harness::StubCall> angle;
    for (const auto& call : o.calls)
      if (call.target == kAngle) angle.push_back(call);
    ASSERT_EQ(angle.size(), 1u);
    EXPECT_EQ(angle[0].a[0], sx(static_cast<u32>(p[0] - q[0])));
    EXPECT_EQ(angle[0].a[1], sx(static_cast<u32>(p[2] - q[2])));
    // The pointers and their copies in the frame.
    const u32 frame = kSp - kFrame;
    EXPECT_EQ(rd32(frame + 0x30), k.x_own ? kX + ac::world_position.off : rf::kAddress);
    EXPECT_EQ(rd32(frame + 0x34), k.y_own ? kY + ac::world_position.off : rf::kAddress + rf::b.off);
    EXPECT_EQ(rd32(frame + 0x20), rd32(frame + 0x30));
    EXPECT_EQ(rd32(frame + 0x24), rd32(frame + 0x34));
  }
}

// A reset clears seven words of the slot's record, stores the target (0
// while 0x37D898 answers non-zero) and returns a3; the flag is cleared
// after it is read, and slot 3 is what stays in the frame.
TEST_F(Angle, ResetClearsSevenWordsAndStoresTheTarget) {
  const struct {
    u32 slot, reset, flag;
  } cases[] = {{0, 1, 0}, {2, 0x55, 0}, {4, 0xFFFFFFFF, 1}, {0, 7, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << k.slot << " a3 " << k.reset << " flag " << k.flag);
    const harness::Outcome o = run({.slot = k.slot, .reset = k.reset, .delta = 0x100, .distance = 0, .flag = k.flag});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.reset));
    EXPECT_EQ(s32(kResult), k.flag ? 0 : kTarget);
    for (u32 i = 0; i < tr::kCount; ++i) {
      Record want = marked(i);
      if (i == k.slot)
        for (u32 w : {1u, 2u, 3u, 4u, 5u, 13u, 14u}) want[w] = 0;
      EXPECT_EQ(read_record(i), want) << "record " << i;
    }
    const std::vector<u32> order = {0x04, 0x08, 0x34, 0x38, 0x10, 0x0C, 0x14};
    std::vector<u32> want_at;
    for (u32 off : order) want_at.push_back(tr::kBytes * k.slot + off);
    EXPECT_EQ(tracking_stores(o), want_at);
    std::vector<u32> targets;
    for (const auto& call : o.calls) targets.push_back(call.target);
    EXPECT_EQ(targets, (std::vector<u32>{kAngle, kFlag, kFlagClear}));
    EXPECT_EQ(rd32(kSp - kFrame + pl::heading.off), static_cast<u32>(current_of(0x100)));
    EXPECT_EQ(rd32(kSp - kFrame + pl::pitch.off), 0x9000u + 0x300u + 3u);
  }
}

// A record other than 0, a far difference or a distance word of 0xC7 or
// below leaves the machine idle: +0x34 and +0x38 cleared, the current angle
// as the result and v0 = 0.
TEST_F(Angle, IdlePathsKeepTheCurrentAngle) {
  const struct {
    u32 slot;
    i32 delta;
    u32 distance;
  } cases[] = {
      {1, 0x100, 0xC8},  {4, 0, 0xFFFFFFFF}, {0, 0x1AAAB, 0xC8},  {0, -0x1AAAB, 0xC8},  {0, 0x20000, 0xC8},
      {0, -0x20000, 0xC8}, {0, 0x5FFFF, 0xC8}, {0, 0x100, 0xC7}, {0, 0x100, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << k.slot << " delta " << std::hex << k.delta << " d " << k.distance);
    const harness::Outcome o = run({.slot = k.slot, .delta = k.delta, .distance = k.distance});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(s32(kResult), current_of(k.delta));
    for (u32 i = 0; i < tr::kCount; ++i) {
      Record want = marked(i);
      if (i == k.slot) want[13] = want[14] = 0;
      EXPECT_EQ(read_record(i), want) << "record " << i;
    }
    EXPECT_EQ(tracking_stores(o), (std::vector<u32>{tr::kBytes * k.slot + 0x34, tr::kBytes * k.slot + 0x38}));
  }
}

// ---- state 0: the size and sense of the difference ---------------------------------------------

// The size along the shorter way and its sense decide the entry into state
// 1 (one call above 0xE37 is enough); the sizes and the target follow for
// every state.
TEST_F(Angle, StateZeroTakesTheShorterWay) {
  const struct {
    i32 delta;
    i32 m, sigma;
  } cases[] = {
      {0, 0, 0},           {0xE37, 0xE37, 1},     {0xE38, 0xE38, 1},    {-0xE38, 0xE38, -1},  {0x3FFFF, 1, -1},
      {0x40001, 1, 1},     {0x1AAAA, 0x1AAAA, 1}, {-0x1AAAA, 0x1AAAA, -1}, {0x38E3, 0x38E3, 1}, {0x38E2, 0x38E2, 1},
      {0xE38E, 0xE38E, 1}, {-0xE38D, 0xE38D, -1}, {0x25556, 0x1AAAA, -1},
  };
  // The distance word at gp-0x74C8 at 0xC8 and with its top bit set: both past 0xC7 unsigned.
  for (const u32 distance : {0xC8u, 0x80000000u})
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "delta " << std::hex << k.delta << " distance " << distance);
    Record r = marked(0);
    r[word(tr::state)] = 0;
    r[word(tr::offset_step)] = 0x100;
    r[word(tr::counter)] = 0;
    r[word(tr::large_calls)] = 4;
    r[word(tr::moving)] = 0;
    const harness::Outcome o = run({.delta = k.delta, .distance = distance, .record0 = r});
    const bool enters = k.m > 0xE37;
    Record want = r;
    want[word(tr::state)] = enters ? 1 : 0;
    want[word(tr::offset_step)] = enters ? 0x100 + 0x600 * k.sigma : 0x100;
    want[word(tr::counter)] = 0;
    want[word(tr::difference)] = k.m;
    want[word(tr::large_calls)] = k.m >= 0xE38E ? 5 : 0;
    want[word(tr::target)] = target_of(k.m);
    want[word(tr::last_step)] = 0;
    EXPECT_EQ(read_record(0), want);
    EXPECT_EQ(s32(kResult), current_of(k.delta));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
  // A table entry with its top bit clear: m = 0x1AAAA reads entry 29, here 0x1234.
  {
    Record r = marked(0);
    r[word(tr::state)] = 2;
    harness::Setup st = setup({.delta = 0x1AAAA, .record0 = r});
    const auto made = st.init;
    st.init = [made](EeContext& c) {
      made(c);
      const i16 v = 0x1234;
      std::memcpy(ram(game_records::sine::kAddress + 2 * 29), &v, 2);
    };
    harness::checked_run(kStart, st);
    EXPECT_EQ(read_record(0)[word(tr::target)], static_cast<i32>(static_cast<u32>(0x1234 * 0x44440)) >> 12);
  }
}

// +0x0C follows the target by a sixteenth of the gap, at most 0x100 either
// way, only while +0x24 is set; a state other than 0 and 1 changes nothing
// else.
TEST_F(Angle, TheSmoothedValueFollowsTheTarget) {
  const i32 m = 0x1AAAA, t = target_of(m);
  ASSERT_NE(t, 0);
  const struct {
    i32 smoothed, moving, step;
  } cases[] = {
      {t - 0x50, 1, 5},      {t + 0x50, -1, -5},   {t - 0x1000, 1, 0x100}, {t - 0x100F, 1, 0x100},
      {t + 0x1000, 1, -0x100}, {t + 0x1010, 1, -0x100}, {t - 0xFFF, 1, 0xFF}, {t - 0x2000, 0, 0},
      {t - 0x1010, 1, 0x100},  {t - 0x7000, 1, 0x100},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "smoothed " << k.smoothed << " moving " << k.moving);
    Record r = marked(0);
    r[word(tr::state)] = 2;
    r[word(tr::smoothed)] = k.smoothed;
    r[word(tr::moving)] = k.moving;
    run({.delta = m, .record0 = r});
    Record want = r;
    want[word(tr::difference)] = m;
    want[word(tr::large_calls)] = r[word(tr::large_calls)] + 1;  // m >= 0xE38E
    want[word(tr::target)] = t;
    want[word(tr::last_step)] = k.step;
    want[word(tr::smoothed)] = k.smoothed + k.step;
    EXPECT_EQ(read_record(0), want);
    EXPECT_EQ(s32(kResult), current_of(m));
  }
}

// ---- state 1: the offset, its step and the clamps ----------------------------------------------

TEST_F(Angle, StateOneMovesAndClampsTheOffset) {
  const struct {
    i32 delta;
    u32 kind;  // both actors' kind: 0x13 a step of 0x200, 0x16 one of 0x40, 0x12 none
    i32 offset, step, count;
    i32 want_offset, want_step, want_count;
  } cases[] = {
      // Near: the offset decays, the step halves toward zero, the count runs.
      {0x100, 0x13, 0x1000, 0x200, 5, 0x1040, 0x200, 6},
      {-0x100, 0x13, 0, -0x303, 0, -0x241, -0x241, 1},
      // Between near and far: the count is cleared.
      {-0x1000, 0x13, -0x800, -0x100, 7, -0xAA0, -0x380, 0},
      // Far: the step grows by 0x600 in the sense of the difference.
      {0x3900, 0x12, 0xDD00, 0x600, 9, 0xDDD0, 0x600, 9},
      {-0x3900, 0x12, -0xDD00, -0x600, 9, -0xDDD0, -0x600, 9},
      {0x3900, 0x12, 0xD1D0, 0x600, 9, 0xDDD0, 0xC00, 9},
      {0x3900, 0x12, 0xD1D1, 0x600, 9, 0xDDD0, 0x600, 9},
      {-0x3900, 0x12, -0xD1D0, -0x600, 9, -0xDDD0, -0xC00, 9},
      {-0x3900, 0x12, -0xD1D1, -0x600, 9, -0xDDD0, -0x600, 9},
      {0x3900, 0x16, 0x3700, 0x600, 9, 0x3774, 0x600, 9},
      {-0x3900, 0x16, -0x3700, -0x600, 9, -0x3774, -0x600, 9},
      {0x3900, 0x16, 0x2B74, 0x600, 9, 0x3774, 0xC00, 9},
      {-0x3900, 0x16, -0x2B74, -0x600, 9, -0x3774, -0xC00, 9},
      {0x3900, 0x13, 0x1BBA1 - 0xC00, 0x600, 9, 0x1BBA0, 0x600, 9},
      // The bounds of far (0x38E4) and near (0xE39), and a count below 0.
      {0x38E4, 0x12, 0x100, 0x600, 9, 0xD00, 0xC00, 9},
      {0x38E3, 0x12, 0x100, 0x600, 9, 0x6E4, 0x600, 0},
      {0xE39, 0x13, 0x1000, 0x200, 5, 0x1240, 0x400, 0},
      {0xE38, 0x13, 0x1000, 0x200, 5, 0x1040, 0x200, 6},
      {0x100, 0x13, 0x1000, 0x200, -5, 0x1040, 0x200, -4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "delta " << k.delta << " kind " << k.kind << " offset " << k.offset);
    Record r = marked(0);
    r[word(tr::state)] = 1;
    r[word(tr::angle_offset)] = k.offset;
    r[word(tr::offset_step)] = k.step;
    r[word(tr::counter)] = k.count;
    r[word(tr::moving)] = 0;
    const harness::Outcome o = run({.delta = k.delta, .kind_x = k.kind, .kind_y = k.kind, .record0 = r});
    const i32 m = k.delta < 0 ? -k.delta : k.delta;
    Record want = r;
    want[word(tr::angle_offset)] = k.want_offset;
    want[word(tr::offset_step)] = k.want_step;
    want[word(tr::counter)] = k.want_count;
    want[word(tr::difference)] = m;
    want[word(tr::large_calls)] = 0;
    want[word(tr::target)] = target_of(m);
    want[word(tr::last_step)] = 0;
    EXPECT_EQ(read_record(0), want);
    EXPECT_EQ(s32(kResult), current_of(k.delta) + (k.want_offset >> 6));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
}

// 32 consecutive near calls bring the count to 0x20, which clears it and
// the offset and returns to state 0; the step is still added after that.
TEST_F(Angle, ThirtyTwoNearCallsReturnToStateZero) {
  Record r = marked(0);
  r[word(tr::state)] = 1;
  r[word(tr::angle_offset)] = 0x2000;
  r[word(tr::offset_step)] = 0;
  r[word(tr::counter)] = 0;
  r[word(tr::moving)] = 0;
  for (i32 n = 1; n <= 32; ++n) {
    SCOPED_TRACE(n);
    const Record before = r;
    run({.delta = 0x100, .record0 = r});
    r = read_record(0);
    const i32 step = r[word(tr::offset_step)];
    if (n < 32) {
      EXPECT_EQ(r[word(tr::state)], 1);
      EXPECT_EQ(r[word(tr::counter)], n);
      EXPECT_EQ(r[word(tr::angle_offset)], before[1] - ((0xE * before[1]) >> 7) + step);
    } else {
      EXPECT_EQ(r[word(tr::state)], 0);
      EXPECT_EQ(r[word(tr::counter)], 0);
      EXPECT_EQ(r[word(tr::angle_offset)], step);
    }
    EXPECT_EQ(s32(kResult), current_of(0x100) + (r[word(tr::angle_offset)] >> 6));
  }
  // Back in state 0 a near call keeps it there with the current angle.
  run({.delta = 0x100, .record0 = r});
  EXPECT_EQ(read_record(0)[word(tr::state)], 0);
  EXPECT_EQ(s32(kResult), current_of(0x100));
}

// ---- cycles and the sweep ----------------------------------------------------------------------

// The routine's own blocks on the reset and idle paths (the slot reads and
// the stubs charged apart): 47 to the first slot read, 3 and 16 to the
// angle, 2 and 2 for the flag leaves, 6 for the sign test, then 5 + 3 with
// bit 17 clear and m > 0 (5 alone for m = 0, 4 with bit 17 set), 5 for the
// far test, and 15 for the reset stores or 2 + 10 for the idle ones (2 + 2
// + 4 + 10 through the distance word), and 12 for the restores and the
// return.
TEST_F(Angle, OwnCyclesOfTheResetAndIdlePaths) {
  const struct {
    Scene scene;
    u64 cycles;
  } cases[] = {
      {{.reset = 1, .delta = 0x100}, 47 + 3 + 16 + 2 + 2 + 6 + 5 + 3 + 5 + 15 + 12},
      {{.reset = 1, .delta = 0}, 47 + 3 + 16 + 2 + 2 + 6 + 5 + 5 + 15 + 12},
      {{.reset = 1, .delta = -0x100}, 47 + 3 + 16 + 2 + 2 + 6 + 4 + 5 + 15 + 12},
      {{.slot = 1, .delta = 0x100}, 47 + 3 + 16 + 2 + 2 + 6 + 5 + 3 + 5 + 2 + 10 + 12},
      {{.delta = 0x100, .distance = 0xC7}, 47 + 3 + 16 + 2 + 2 + 6 + 5 + 3 + 5 + 2 + 2 + 4 + 10 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << k.scene.slot << " delta " << k.scene.delta);
    EXPECT_EQ(harness::own_cycles(kStart, kStart, kEnd, setup(k.scene)).own, k.cycles);
  }
}

// State 1, near, with the count running on and a step of 0x200: 89 to the
// far test, 2 + 2 + 4 to the machine, 6 to state 1, 3 on the near test, 17
// to the count test, 11 to the sum, 6 to 0x38F6B0, 2 on its answer, 6 on
// the upper limit and 6 on the lower one, 2 for the offset, 10 for the
// sizes, 2 on the zero target (m < 0x38E3), 3 and 2 with +0x24 clear, 3 for
// the result and 12 for the restores and the return.
TEST_F(Angle, OwnCyclesOfStateOne) {
  Record r = marked(0);
  r[word(tr::state)] = 1;
  r[word(tr::counter)] = 0;
  r[word(tr::angle_offset)] = 0x100;
  r[word(tr::offset_step)] = 0;
  r[word(tr::moving)] = 0;
  const u64 want = 89 + 2 + 2 + 4 + 6 + 3 + 17 + 11 + 6 + 2 + 6 + 6 + 2 + 10 + 2 + 3 + 2 + 3 + 12;
  EXPECT_EQ(harness::own_cycles(kStart, kStart, kEnd, setup({.delta = 0x100, .record0 = r})).own, want);
}

TEST_F(Angle, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // the entries past the start may return to a frame's zero
  const std::vector<u32> mine = harness::entries_in<L>({{kStart, kEnd}});
  // The start, five return points and the one after the kind step.
  EXPECT_EQ(mine.size() - 1, 7u);
  harness::Setup s = setup({.slot = 0});
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    const u32 at = harness::sweep_address();
    wr32(kSp + 0x20, rf::kAddress);
    wr32(kSp + 0x24, rf::kAddress + rf::b.off);
    c.gpr[s1].lo = at == 0x38FB68 ? tr::kFirst : kX;
    c.gpr[s0].lo = kY;
    c.gpr[s7].lo = kResult;
    c.gpr[s3].lo = 0;
    c.gpr[s6].lo = 0;
    c.gpr[v0].lo = 0;
  };
  s.max_dispatches = 100;
  s.frame = kFrame;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
