// The two reference positions from the actor records in unit 0x38C000
// (0x38EC08, with the harness probes): the kinds, classes and flags, the
// +0xE0 marks and their restore, the flags raised by the codes at +0x628
// and the smoothing counters, the choice of each position's source (the
// actor's own pair, its +0x51C pair, the previous position held, or the
// other position's move followed), the quarter-way steps, the approach of
// the near kinds, the separation of equal positions and the copy for the
// next call. The code test 0x38EAF0 runs real in the unit; the root
// 0x398548 is a scripted stub. The actor and object records, the control
// block word +0xC0 and the reference block are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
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
namespace rf = game_records::reference;

constexpr u32 kStart = 0x38EC08, kEnd = 0x38F6B0, kFrame = 0x130;
constexpr u32 kRoot = 0x398548;
constexpr u32 kActor[2] = {kX, kY};
constexpr u32 kChosen = kCb + cb::result_c0.off;  // 0x4333F0
// P_i and Q_i: the reference block and its copy of the last call.
constexpr u32 p_at(u32 i) { return rf::kAddress + 0x10 * i; }
constexpr u32 q_at(u32 i) { return rf::kPrevious + 0x10 * i; }
// The globals the routine writes, gp-0x6FA0 to gp-0x6F74.
constexpr u32 kGlobalsBytes = 0x30;

using Triple = std::array<i32, 3>;

struct Actor {
  u32 kind = 0x10, cls = 0;
  u8 d4 = 0;
  i16 mark = 0;  // +0xE0
  i16 code176 = 0;
  std::array<i16, 3> codes{0x50, 0x50, 0x50};  // +0x628
  i16 code624 = 0;
  i16 bias = 1;  // +0xC4
  Triple own{}, world{};
  i32 height = 0;  // +0x70C
};

struct Scene {
  std::array<Actor, 2> actor{};
  u32 hold = 0;
  i32 chosen = 5;  // CB+0xC0: no actor
  u32 no_fit = 0;
  std::array<i32, 2> prev_flag{1, 1}, prev_kind{0x10, 0x10}, counter{0, 0}, cleared{0x77, 0x78};
  std::array<i32, 2> code{5, 6}, code_before{9, 10};
  std::array<Triple, 2> p{Triple{0x100, 0x104, 0x108}, Triple{0x300, 0x304, 0x308}};
  std::array<Triple, 2> q{Triple{0x500, 0x504, 0x508}, Triple{0x700, 0x704, 0x708}};
  i32 root = 0;  // what 0x398548 answers
};

// Two actors whose four pairs differ in every coordinate.
Scene base() {
  Scene k;
  for (u32 i = 0; i < 2; ++i) {
    const i32 d = static_cast<i32>(0x4000 * i);
    k.actor[i].own = {0x1000 + d, 0x1004 + d, 0x1010 + d};
    k.actor[i].world = {0x2000 + d, 0x2004 + d, 0x2010 + d};
    k.actor[i].height = 0x3000 + d;
    k.actor[i].code624 = static_cast<i16>(0x11 + i);
  }
  return k;
}

void put16(u32 a, i16 v) { std::memcpy(ram(a), &v, 2); }
i16 get16(u32 a) {
  i16 v;
  std::memcpy(&v, ram(a), 2);
  return v;
}
void put_triple(u32 a, const Triple& t, u32 stride = 4) {
  for (u32 j = 0; j < 3; ++j) wr32(a + stride * j, static_cast<u32>(t[j]));
}
Triple triple(u32 a) { return {s32(a), s32(a + 4), s32(a + 8)}; }
u32 gw(const game_records::Global& w, u32 i) { return g(w) + 4 * i; }

Spans writes() {
  return {{rf::kAddress, 0x40},
          {g(gl::actor0_code), kGlobalsBytes},
          {kX + ac::count_e0.off, 2},
          {kY + ac::count_e0.off, 2}};
}

harness::Setup setup(const Scene& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                for (u32 i = 0; i < 2; ++i) {
                                  const Actor& a = k.actor[i];
                                  const u32 x = kActor[i], obj = kObjects + 0x40 * i;
                                  wr32(x + ac::object.off, obj);
                                  wr32(obj + ob::class_word.off, (a.kind << 23) | (a.cls << 20) | 0xCFFFF);
                                  ram(x + ac::byte_d4.off)[0] = a.d4;
                                  put16(x + ac::count_e0.off, a.mark);
                                  put16(x + ac::code_176.off, a.code176);
                                  for (u32 j = 0; j < 3; ++j) put16(x + ac::codes_628.at(j), a.codes[j]);
                                  put16(x + ac::code_624.off, a.code624);
                                  put16(x + ac::bias.off, a.bias);
                                  put_triple(x + ac::position.off, a.own);
                                  put_triple(x + ac::world_position.off, a.world);
                                  wr32(x + ac::triple_708.at(1), static_cast<u32>(a.height));
                                }
                                wr32(kChosen, static_cast<u32>(k.chosen));
                                wr32(g(gl::no_fit), k.no_fit);
                                for (u32 i = 0; i < 2; ++i) {
                                  put_triple(p_at(i), k.p[i]);
                                  put_triple(q_at(i), k.q[i]);
                                  wr32(p_at(i) + 0xC, 0xAAAA0000 + i);  // not written, but copied
                                  wr32(q_at(i) + 0xC, 0xBBBB0000 + i);
                                  wr32(gw(gl::previous_flag0, i), static_cast<u32>(k.prev_flag[i]));
                                  wr32(gw(gl::previous_kind0, i), static_cast<u32>(k.prev_kind[i]));
                                  wr32(gw(gl::smoothing0, i), static_cast<u32>(k.counter[i]));
                                  wr32(gw(gl::word_6f78, i), static_cast<u32>(k.cleared[i]));
                                  wr32(gw(gl::actor0_code, i), static_cast<u32>(k.code[i]));
                                  wr32(gw(gl::actor0_code_before, i), static_cast<u32>(k.code_before[i]));
                                }
                                harness::script(kRoot, {.v0 = sx(static_cast<u32>(k.root)), .writes = {}});
                                c.gpr[a0].lo = kX;
                                c.gpr[a1].lo = kY;
                                c.gpr[a2].lo = k.hold;
                              }),
          .memory = {{ram(rf::kAddress), 0x40}, {ram(g(gl::actor0_code)), kGlobalsBytes},
                     {ram(kX + ac::count_e0.off), 2}, {ram(kY + ac::count_e0.off), 2}},
          .writes = writes()};
}

class Reference : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  // The stubs' answers set here must not reach the next test of the batch.
  void TearDown() override { harness::clear_scripts(); }
  static harness::Outcome run(const Scene& k) { return harness::checked_run(kStart, setup(k)); }
};

// (x, z) of a position.
struct Xz {
  i32 x, z;
  bool operator==(const Xz&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Xz& p) { return o << "(" << p.x << ", " << p.z << ")"; }
Xz xz(const Triple& t) { return {t[0], t[2]}; }
Xz xz_at(u32 a) { return {s32(a), s32(a + 8)}; }
Xz plus(Xz a, Xz b, Xz c) { return {a.x + b.x - c.x, a.z + b.z - c.z}; }  // a + (b - c)
i32 quarter(i32 from, i32 to) { return from + (to - from) / 4; }       // the host's division truncates

std::vector<u32> stores_in(const harness::Outcome& o, u32 first, u32 end) {
  std::vector<u32> at;
  for (const harness::Span& s : o.stores)
    if (s.addr >= first && s.addr < end) at.push_back(s.addr);
  return at;
}

// ---- the plain frame: both actors from their own pairs -------------------------------------------

// Actors of class 0 and no near kind take their own (+0x04, +0x0C) pair,
// their height from +0x70C; the codes at +0x624 go to gp-0x6FA0 after the
// old ones to gp-0x6F98; the flags and kinds are kept for the next call; the
// 32 bytes of the block are copied whole; the marks end as they came.
TEST_F(Reference, ActorsOfClassZeroTakeTheirOwnPairs) {
  Scene k = base();
  k.actor[1].code624 = -2;
  k.actor[0].d4 = 7;
  k.actor[1].d4 = 9;
  const harness::Outcome o = run(k);
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Actor& a = k.actor[i];
    EXPECT_EQ(triple(p_at(i)), (Triple{a.own[0], a.height - 0x122, a.own[2]}));
    EXPECT_EQ(s32(gw(gl::actor0_code_before, i)), k.code[i]);
    EXPECT_EQ(s32(gw(gl::actor0_code, i)), a.code624);
    EXPECT_EQ(s32(gw(gl::previous_flag0, i)), 1);
    EXPECT_EQ(s32(gw(gl::previous_kind0, i)), 0x10);
    EXPECT_EQ(get16(kActor[i] + ac::count_e0.off), a.mark);
  }
  EXPECT_EQ(std::memcmp(ram(rf::kAddress), ram(rf::kPrevious), 0x20), 0);
  EXPECT_EQ(rd32(q_at(0) + 0xC), 0xAAAA0000u);
  EXPECT_EQ(rd32(q_at(1) + 0xC), 0xAAAA0001u);
  EXPECT_EQ(call_targets(o), std::vector<u32>{});
  // The kinds, near, classes and flags on the frame, with the pointers to them.
  const u32 f = kSp - kFrame;
  EXPECT_EQ(rd32(f + 0x00), kX);
  EXPECT_EQ(rd32(f + 0x04), kY);
  EXPECT_EQ(rd32(f + 0x70), kX);
  EXPECT_EQ(rd32(f + 0x74), 0u);  // the hold word
  for (u32 i = 0; i < 2; ++i) {
    EXPECT_EQ(rd32(f + 0x10 + 4 * i), 0x10u);
    EXPECT_EQ(rd32(f + 0x20 + 4 * i), 0u);
    EXPECT_EQ(rd32(f + 0x30 + 4 * i), 0u);
    EXPECT_EQ(rd32(f + 0x40 + 4 * i), 1u);
  }
  EXPECT_EQ(rd32(f + 0x78), 5u);
  EXPECT_EQ(rd32(f + 0x7C), f + 0x10);
  EXPECT_EQ(rd32(f + 0x80), f + 0x20);
  EXPECT_EQ(rd32(f + 0x84), f + 0x40);
}

// ---- the source of each position -----------------------------------------------------------------

enum class From { own, world, held, follow_b0, follow_b1, follow_b };

TEST_F(Reference, EachPositionTakesItsSource) {
  const std::array<i16, 3> good{0x20, 0x20, 0x20}, bad{0x14, 0x20, 0x20};
  const struct {
    const char* what;
    u32 kind0, cls0;
    i16 mark0;
    std::array<i16, 3> codes0;
    u32 kind1, cls1, hold, no_fit;
    From from;
  } cases[] = {
      {"class 1", 0x10, 1, 0, bad, 0x10, 0, 0, 0, From::world},
      {"a mark", 0x10, 0, 5, bad, 0x10, 0, 0, 0, From::world},
      {"class 0, not near", 0x10, 0, 0, bad, 0x10, 0, 0, 0, From::own},
      {"class 0, near and flagged", 0x17, 0, 0, bad, 0x10, 0, 1, 0, From::own},
      {"class 2 flagged by its codes", 0x19, 2, 0, good, 0x10, 0, 0, 0, From::world},
      {"class 3 flagged", 0x10, 3, 0, bad, 0x10, 0, 0, 0, From::own},
      {"no flag: B from actor 1's own pair", 0x19, 3, 0, bad, 0x10, 0, 0, 0, From::follow_b0},
      {"no flag, hold: B from its +0x51C pair", 0x19, 3, 0, bad, 0x10, 0, 1, 0, From::follow_b1},
      {"no flag, actor 1 of class 1", 0x19, 3, 0, bad, 0x10, 1, 0, 0, From::follow_b1},
      {"no flag, actor 1 of class 2 not near", 0x19, 3, 0, bad, 0x10, 2, 0, 0, From::held},
      {"no flag, actor 1 of class 2 near", 0x19, 3, 0, bad, 0x18, 2, 0, 0, From::follow_b},
      {"no flag, actor 1 of class 2 near, no fit", 0x19, 3, 0, bad, 0x18, 2, 0, 1, From::held},
      {"no flag, actor 1 of class 3", 0x19, 3, 0, bad, 0x10, 3, 0, 0, From::follow_b},
      {"no flag, actor 1 near", 0x19, 3, 0, bad, 0x17, 0, 0, 0, From::follow_b},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene s = base();
    s.actor[0].kind = k.kind0;
    s.actor[0].cls = k.cls0;
    s.actor[0].mark = k.mark0;
    s.actor[0].codes = k.codes0;
    s.actor[1].kind = k.kind1;
    s.actor[1].cls = k.cls1;
    s.hold = k.hold;
    s.no_fit = k.no_fit;
    run(s);
    const Actor& a = s.actor[0];
    const Actor& b = s.actor[1];
    Xz want{};
    switch (k.from) {
      case From::own: want = xz(a.own); break;
      case From::world: want = xz(a.world); break;
      case From::held: want = xz(s.q[0]); break;
      case From::follow_b0: want = plus(xz(s.p[0]), xz(b.own), xz(s.q[1])); break;
      case From::follow_b1: want = plus(xz(s.p[0]), xz(b.world), xz(s.q[1])); break;
      case From::follow_b: want = plus(xz(s.p[0]), xz(s.p[1]), xz(s.q[1])); break;
    }
    EXPECT_EQ(xz_at(p_at(0)), want);
    EXPECT_EQ(s32(p_at(0) + 4), k.cls0 == 2 ? s.q[0][1] : a.height - 0x122);
    EXPECT_EQ(s32(gw(gl::actor0_code, 0)), a.code624);
  }
}

// Path F moves P_i and Q_i by the other position's last move, in the order
// P.x, P.z, Q.x, Q.z; for actor 1 that move includes what actor 0's pass
// did to Q_0, so both positions end moved by the same amounts.
TEST_F(Reference, PathFMovesBothPositionsWithTheOther) {
  Scene s = base();
  for (Actor& a : s.actor) {
    a.kind = 0x19;  // no flag, codes out of range
    a.cls = 3;
    a.codes = {0x14, 0, 0};
  }
  s.actor[0].kind = 0x10;  // no flag by its class, not near; actor 1 of the held kind is near
  s.actor[0].cls = 2;
  const harness::Outcome o = run(s);
  // Actor 0: class(1) = 3, so B is not refreshed: P_0 moves by B - Q_1.
  const Xz a = plus(xz(s.p[0]), xz(s.p[1]), xz(s.q[1]));
  EXPECT_EQ(xz_at(p_at(0)), a);
  // Actor 1: class(0) = 2 and actor 0 not near: B is held at Q_1.
  EXPECT_EQ(xz_at(p_at(1)), xz(s.q[1]));
  EXPECT_EQ(s32(p_at(0) + 4), s.q[0][1]);                        // class 2: the previous height
  EXPECT_EQ(s32(p_at(1) + 4), s.actor[1].height - 0x122);
  const std::vector<u32> want = {p_at(0), p_at(0) + 8, q_at(0), q_at(0) + 8, p_at(0) + 4,
                                 p_at(1), p_at(1) + 8, p_at(1) + 4};
  std::vector<u32> got = stores_in(o, rf::kAddress, rf::kPrevious + 0x20);
  got.resize(want.size());
  EXPECT_EQ(got, want);
}

// Actor 1 in path F follows A after actor 0's pass, with Q_0 as that pass
// left it.
TEST_F(Reference, ActorOneFollowsWhatActorZerosPassDid) {
  Scene s = base();
  s.actor[0].cls = 1;  // A from actor 0's +0x51C pair
  s.actor[1].kind = 0x19;
  s.actor[1].cls = 3;
  s.actor[1].codes = {0x14, 0, 0};
  run(s);
  EXPECT_EQ(xz_at(p_at(0)), xz(s.actor[0].world));
  EXPECT_EQ(xz_at(p_at(1)), plus(xz(s.p[1]), xz(s.actor[0].world), xz(s.q[0])));
}

// The actor named by CB+0xC0 keeps P_i and gp-0x6FA0 + 4 i while bit 0 of
// its +0xC4 is clear (the copy to gp-0x6F98 is still made).
TEST_F(Reference, TheChosenActorWithoutBitZeroKeepsItsPosition) {
  const struct {
    i32 chosen;
    i16 bias0, bias1;
    bool keep0, keep1;
  } cases[] = {
      {0, 2, 2, true, false}, {0, 3, 2, false, false}, {1, 0, 0, false, true}, {1, 1, -1, false, false},
      {-1, 0, 0, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "chosen " << k.chosen << " biases " << k.bias0 << " " << k.bias1);
    Scene s = base();
    s.chosen = k.chosen;
    s.actor[0].bias = k.bias0;
    s.actor[1].bias = k.bias1;
    run(s);
    for (u32 i = 0; i < 2; ++i) {
      const bool keep = i == 0 ? k.keep0 : k.keep1;
      const Actor& a = s.actor[i];
      EXPECT_EQ(triple(p_at(i)), (keep ? s.p[i] : Triple{a.own[0], a.height - 0x122, a.own[2]})) << i;
      EXPECT_EQ(s32(gw(gl::actor0_code, i)), keep ? s.code[i] : a.code624) << i;
      EXPECT_EQ(s32(gw(gl::actor0_code_before, i)), s.code[i]) << i;
      EXPECT_EQ(triple(q_at(i)), triple(p_at(i))) << i;
    }
  }
}

// What a call left for the next one, read back into the scene.
void left_for_next_call(Scene& s) {
  for (u32 i = 0; i < 2; ++i) {
    s.p[i] = triple(p_at(i));
    s.q[i] = triple(q_at(i));
    s.prev_flag[i] = s32(gw(gl::previous_flag0, i));
    s.prev_kind[i] = s32(gw(gl::previous_kind0, i));
    s.counter[i] = s32(gw(gl::smoothing0, i));
    s.cleared[i] = s32(gw(gl::word_6f78, i));
    s.code[i] = s32(gw(gl::actor0_code, i));
    s.code_before[i] = s32(gw(gl::actor0_code_before, i));
  }
}

// ---- flags, counters and marks -------------------------------------------------------------------

// A kind-0x19 actor without a flag gets one from its three codes: below
// 0x101 all at least 0x15, else all at most 0x1EB. A held kind flagged in
// the last call stays flagged. Nothing of it while the other actor is of
// kind 0x19.
TEST_F(Reference, CodesRaiseTheFlagOfTheHeldKind) {
  const struct {
    std::array<i16, 3> codes;
    i32 prev_flag, prev_kind;
    u32 other_kind;
    i32 flag;
  } cases[] = {
      {{0x15, 0x15, 0x15}, 0, 0x10, 0x10, 1},     {{0x14, 0x100, 0x100}, 0, 0x10, 0x10, 0},
      {{0x100, 0x14, 0x100}, 0, 0x10, 0x10, 0},   {{0x100, 0x100, 0x14}, 0, 0x10, 0x10, 0},
      {{0x100, 0x7FFF, 0x200}, 0, 0x10, 0x10, 1}, {{0x101, 0x1EB, 0x1EB}, 0, 0x10, 0x10, 1},
      {{0x101, 0x1EC, 0}, 0, 0x10, 0x10, 0},      {{0x101, 0, 0x1EC}, 0, 0x10, 0x10, 0},
      {{0x1EB, -5, -0x8000}, 0, 0x10, 0x10, 1},   {{0x1EC, 0, 0}, 0, 0x10, 0x10, 0},
      {{-1, 0x20, 0x20}, 0, 0x10, 0x10, 0},       {{0x20, 0x20, 0x20}, 0, 0x10, 0x19, 0},
      {{0, 0, 0}, 1, 0x19, 0x10, 1},              {{0, 0, 0}, 2, 0x19, 0x10, 0},
      {{0, 0, 0}, 1, 0x18, 0x10, 0},              {{0, 0, 0}, 1, 0x19, 0x19, 0},
      // Codes below 0 under 0x15; kinds past the near ones, one from a class word with its top bit set.
      {{0x15, -1, 0x15}, 0, 0x10, 0x10, 0},       {{0x15, 0x15, -1}, 0, 0x10, 0x10, 0},
      {{0x20, 0x20, 0x20}, 0, 0x10, 0x1B, 1},     {{0x20, 0x20, 0x20}, 0, 0x10, 0x110, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.codes[0] << " " << k.codes[1] << " " << k.codes[2] << " prev " << k.prev_flag
                                    << "/" << k.prev_kind << " other " << k.other_kind);
    Scene s = base();
    s.actor[0].kind = 0x19;
    s.actor[0].codes = k.codes;
    s.actor[1].kind = k.other_kind;
    s.prev_flag[0] = k.prev_flag;
    s.prev_kind[0] = k.prev_kind;
    s.hold = 1;  // no approach
    run(s);
    EXPECT_EQ(s32(gw(gl::previous_flag0, 0)), k.flag);
    EXPECT_EQ(s32(gw(gl::previous_kind0, 0)), 0x19);
    EXPECT_EQ(s32(gw(gl::previous_flag0, 1)), k.other_kind == 0x19 ? 0 : 1);
    EXPECT_EQ(s32(gw(gl::previous_kind0, 1)), static_cast<i32>(k.other_kind));
  }
  // The flag kept from the last call is the held kind's alone: an actor of
  // kind 0x10 after a flagged 0x19 keeps the flag its class gives (0 for class 2).
  for (const u32 cls : {0u, 2u}) {
    SCOPED_TRACE(testing::Message() << "class " << cls);
    Scene s = base();
    s.actor[0].cls = cls;
    s.prev_flag[0] = 1;
    s.prev_kind[0] = 0x19;
    s.hold = 1;
    run(s);
    EXPECT_EQ(s32(gw(gl::previous_flag0, 0)), cls == 2 ? 0 : 1);
    EXPECT_EQ(s32(gw(gl::previous_kind0, 0)), 0x10);
  }
}

// A flag going from 0 to 1 starts the actor's counter at 4 (below 0x101
// with all three codes at least 0, from 0x101 with all at most 0x200) or 2,
// and clears gp-0x6F78 + 4 i; a position from a source then takes its
// first quarter step in the same call. A flag that stays leaves both.
TEST_F(Reference, ARaisedFlagStartsItsCounter) {
  const struct {
    std::array<i16, 3> codes;
    i32 prev_flag;
    u32 cls;  // 2: no flag
    i32 counter;
  } cases[] = {
      {{0, 0, 0}, 0, 0, 4},       {{0x100, 0x7FFF, 0x7FFF}, 0, 0, 4}, {{-1, 0, 0}, 0, 0, 2},
      {{0, -1, 0}, 0, 0, 2},      {{0, 0, -1}, 0, 0, 2},              {{0x101, 0x200, 0x200}, 0, 0, 4},
      {{0x101, 0x201, 0}, 0, 0, 2}, {{0x200, 0, 0x201}, 0, 0, 2},     {{0x201, 0, 0}, 0, 0, 2},
      {{0x201, -0x8000, -0x8000}, 0, 0, 2}, {{0, 0, 0}, 1, 0, -1},    {{0, 0, 0}, 0, 2, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.codes[0] << " " << k.codes[1] << " " << k.codes[2] << " prev " << k.prev_flag
                                    << " class " << k.cls);
    Scene s = base();
    s.actor[1].codes = k.codes;
    s.actor[1].cls = k.cls;
    s.prev_flag[1] = k.prev_flag;
    s.counter = {0, 0};
    run(s);
    const i32 want = k.counter < 0 ? 0 : k.counter - 1;  // the first step is taken at once
    EXPECT_EQ(s32(gw(gl::smoothing0, 1)), want);
    EXPECT_EQ(s32(gw(gl::word_6f78, 1)), k.counter < 0 ? s.cleared[1] : 0);
    EXPECT_EQ(s32(gw(gl::smoothing0, 0)), 0);
    EXPECT_EQ(s32(gw(gl::word_6f78, 0)), s.cleared[0]);
    if (k.counter > 0) {
      const Xz b = xz(s.actor[1].own);
      EXPECT_EQ(xz_at(p_at(1)), (Xz{quarter(s.q[1][0], b.x), quarter(s.q[1][2], b.z)}));
    }
  }
}

// While a counter runs and the other actor is not of a near kind, a source
// moves P_i only a quarter of the way from the last call's value: four
// calls after a start at 4 (two after one at 2), then the source itself.
TEST_F(Reference, TheCountersMoveAQuarterOfTheWay) {
  for (const std::array<i16, 3> codes : {std::array<i16, 3>{0, 0, 0}, std::array<i16, 3>{-1, 0, 0}}) {
    SCOPED_TRACE(codes[0]);
    const u32 steps = codes[0] < 0 ? 2 : 4;
    Scene s = base();
    s.actor[0].codes = codes;
    s.actor[0].own = {-0x1003, 0, 0x2007};  // negative and positive distances, truncated toward zero
    s.prev_flag[0] = 0;
    Xz at = xz(s.q[0]);
    for (u32 n = 1; n <= steps + 2; ++n) {
      SCOPED_TRACE(n);
      run(s);
      left_for_next_call(s);
      const Xz src = xz(s.actor[0].own);
      at = n <= steps ? Xz{quarter(at.x, src.x), quarter(at.z, src.z)} : src;
      EXPECT_EQ(xz_at(p_at(0)), at);
      EXPECT_EQ(s32(gw(gl::smoothing0, 0)), n <= steps ? static_cast<i32>(steps - n) : 0);
    }
  }
}

// A near kind on the other side holds the counter and the full source is
// taken; for B in path F of actor 0 its own counter gp-0x6F7C steps when
// actor 0 is not near.
TEST_F(Reference, CountersWaitWhileTheOtherActorIsNear) {
  Scene s = base();
  s.counter = {3, 3};
  s.actor[1].kind = 0x17;  // near, flagged
  s.hold = 1;              // no approach
  run(s);
  EXPECT_EQ(xz_at(p_at(0)), xz(s.actor[0].own));
  EXPECT_EQ(s32(gw(gl::smoothing0, 0)), 3);
  EXPECT_EQ(xz_at(p_at(1)), (Xz{quarter(s.q[1][0], s.actor[1].own[0]), quarter(s.q[1][2], s.actor[1].own[2])}));
  EXPECT_EQ(s32(gw(gl::smoothing0, 1)), 2);

  // Path F of actor 0 (class 2, not near) refreshes B from actor 1 a
  // quarter of the way and steps gp-0x6F7C; actor 1's own pass then takes
  // its source again and steps once more, both quarters from Q_1.
  Scene f = base();
  f.actor[0].cls = 2;
  f.counter = {0, 2};
  f.actor[1].own = {0x1C03, 0, -0x1C03};
  run(f);
  const Xz b = xz(f.actor[1].own);
  const Xz refreshed{quarter(f.q[1][0], b.x), quarter(f.q[1][2], b.z)};
  EXPECT_EQ(xz_at(p_at(0)), plus(xz(f.p[0]), refreshed, xz(f.q[1])));
  EXPECT_EQ(xz_at(p_at(1)), refreshed);
  EXPECT_EQ(s32(gw(gl::smoothing0, 1)), 0);

  // With actor 0 of kind 0x19 (near) the refresh takes the full source and
  // the counter waits.
  Scene n = f;
  n.actor[0].kind = 0x19;
  n.actor[0].cls = 3;
  n.actor[0].codes = {0x14, 0, 0};
  run(n);
  EXPECT_EQ(xz_at(p_at(0)), plus(xz(n.p[0]), b, xz(n.q[1])));
  EXPECT_EQ(xz_at(p_at(1)), b);  // nor does actor 1's pass step beside it
  EXPECT_EQ(s32(gw(gl::smoothing0, 1)), 2);
}

// The marks: 0 for an actor whose byte +0xD4 is not 8 and whose mark is
// clear, else 1 while neither actor is of a near kind. A mark on either
// clears both counters before they are started or stepped and stops the
// approach; the marks end as they came.
TEST_F(Reference, MarksClearTheCountersAndAreRestored) {
  const struct {
    u8 d4_0, d4_1;
    i16 mark0, mark1;
    u32 kind1;
    bool cleared;
  } cases[] = {
      {0, 0, 0, 0, 0x10, false},       {8, 0, 0, 0, 0x10, true},  {0, 8, 0, 0, 0x10, true},
      {0, 0, 4, 0, 0x10, true},        {0, 0, 0, -3, 0x10, true}, {0, 0, -0x8000, 0, 0x10, true},
      {8, 8, 4, 4, 0x17, false},       {7, 9, 0, 0, 0x10, false},  {0x88, 0x88, 0, 0, 0x10, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.d4_0} << " " << int{k.d4_1} << " " << k.mark0 << " " << k.mark1 << " "
                                    << k.kind1);
    Scene s = base();
    s.actor[0].d4 = k.d4_0;
    s.actor[1].d4 = k.d4_1;
    s.actor[0].mark = k.mark0;
    s.actor[1].mark = k.mark1;
    s.actor[1].kind = k.kind1;
    s.counter = {7, 9};
    s.hold = 0;
    run(s);
    const bool near1 = k.kind1 == 0x17;
    // Unmarked, each steps down when the other is not near.
    EXPECT_EQ(s32(gw(gl::smoothing0, 0)), k.cleared ? 0 : near1 ? 7 : 6);
    EXPECT_EQ(s32(gw(gl::smoothing0, 1)), k.cleared ? 0 : 8);
    EXPECT_EQ(rd32(kSp - kFrame + 0x74), k.cleared ? 1u : 0u);
    EXPECT_EQ(get16(kX + ac::count_e0.off), k.mark0);
    EXPECT_EQ(get16(kY + ac::count_e0.off), k.mark1);
    EXPECT_EQ(s32(kSp - kFrame + 0x50), i32{k.mark0});  // the mark of entry, sign-extended
    EXPECT_EQ(s32(kSp - kFrame + 0x54), i32{k.mark1});
  }
}

// Either code at +0x176 in 0x1589..0x1598 makes both actors class 1: both
// take their +0x51C pairs.
TEST_F(Reference, TheCodeTestMakesBothClassOne) {
  for (const i16 code : {i16{0x1588}, i16{0x1589}, i16{0x1598}, i16{0x1599}}) {
    SCOPED_TRACE(code);
    Scene s = base();
    s.actor[1].code176 = code;
    s.actor[0].cls = 2;  // class 2, no flag: path F unless the test changes it
    s.actor[1].cls = 3;
    run(s);
    const bool in = code >= 0x1589 && code <= 0x1598;
    EXPECT_EQ(xz_at(p_at(0)), in ? xz(s.actor[0].world) : plus(xz(s.p[0]), xz(s.p[1]), xz(s.q[1])));
    EXPECT_EQ(xz_at(p_at(1)), in ? xz(s.actor[1].world) : xz(s.actor[1].own));
    EXPECT_EQ(rd32(kSp - kFrame + 0x30), in ? 1u : 2u);
    EXPECT_EQ(rd32(kSp - kFrame + 0x34), in ? 1u : 3u);
  }
}

// ---- the approach of the near kinds --------------------------------------------------------------

// Kind 0x17 steps 6/128 of the way from Q_i toward the other position; kinds
// 0x18 and 0x1A step (0x2198 - r / 64) / 0x4E2, r the root of the squared
// distance between A and B, both divisions toward zero; other near kinds,
// a hold word, a mark or a near actor on the other side leave it.
TEST_F(Reference, NearKindsApproachTheOtherPosition) {
  const struct {
    u32 kind0, kind1;
    i32 root;
    u32 hold;
    u8 d4;
    i32 step;  // -100: no approach
  } cases[] = {
      {0x17, 0x10, 0, 0, 0, 6},
      {0x18, 0x10, 0x44C * 64, 0, 0, 6},
      {0x18, 0x10, 0x44D * 64, 0, 0, 5},
      {0x1A, 0x10, 0x1CB6 * 64, 0, 0, 1},
      {0x18, 0x10, 0x1CB7 * 64, 0, 0, 0},
      {0x1A, 0x10, 0x2679 * 64 + 63, 0, 0, 0},
      {0x18, 0x10, 0x267A * 64, 0, 0, -1},
      {0x18, 0x10, 0x267B * 64, 0, 0, -1},
      {0x18, 0x10, -149 * 64 - 1, 0, 0, 6},  // -149 toward zero; -150 would give 7
      {0x19, 0x10, 0, 0, 0, -100},
      {0x16, 0x10, 0, 0, 0, -100},
      {0x18, 0x10, 0, 1, 0, -100},
      {0x17, 0x10, 0, 0, 8, 6},  // the byte 8 gives no mark beside a near kind
      {0x18, 0x1A, 0, 0, 0, -100},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "kinds " << k.kind0 << " " << k.kind1 << " r " << k.root << " h "
                                    << k.hold);
    Scene s = base();
    s.actor[0].kind = k.kind0;
    s.actor[1].kind = k.kind1;
    s.actor[1].own = {-0x3000, 0, 0x6000};
    s.actor[0].d4 = k.d4;
    s.hold = k.hold;
    s.root = k.root;
    const harness::Outcome o = run(s);
    const bool root = k.step != -100 && k.kind0 != 0x17;
    EXPECT_EQ(call_targets(o), root ? std::vector<u32>{kRoot} : std::vector<u32>{});
    const Xz b = xz(s.actor[1].own);
    if (root) {
      const Xz a = xz(s.actor[0].own);
      const u32 dx = static_cast<u32>(a.x - b.x), dz = static_cast<u32>(a.z - b.z);
      EXPECT_EQ(o.calls[0].a[0], sx(dx * dx + dz * dz));
    }
    if (k.step == -100) {
      EXPECT_EQ(xz_at(p_at(0)), xz(s.actor[0].own));
    } else {
      const i32 qx = s.q[0][0], qz = s.q[0][2];
      EXPECT_EQ(xz_at(p_at(0)), (Xz{qx + (((b.x - qx) * k.step) >> 7), qz + (((b.z - qz) * k.step) >> 7)}));
    }
    EXPECT_EQ(xz_at(p_at(1)), b);
  }
}

// The squared distance wraps at 32 bits, as the products do.
TEST_F(Reference, TheSquaredDistanceWraps) {
  Scene s = base();
  s.actor[0].kind = 0x18;
  s.actor[0].own = {0x10000, 0, -0x9000};
  s.actor[1].own = {-0x8000, 0, 0x9000};
  const harness::Outcome o = run(s);
  ASSERT_EQ(call_targets(o), std::vector<u32>{kRoot});
  const u32 dx = 0x18000, dz = static_cast<u32>(-0x12000);
  EXPECT_EQ(o.calls[0].a[0], sx(dx * dx + dz * dz));
}

// ---- equal positions ----------------------------------------------------------------------------

// Equal x and z end two units apart on each axis, stored A.x, B.z, A.z,
// B.x; the copy for the next call holds the separated values. Equal on one
// axis only is left.
TEST_F(Reference, EqualPositionsAreSeparated) {
  const struct {
    Triple own1;
    bool equal;
  } cases[] = {{{0x1000, 0, 0x1010}, true}, {{0x1000, 0, 0x1011}, false}, {{0x1001, 0, 0x1010}, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.own1[0]);
    Scene s = base();
    s.actor[1].own = k.own1;
    const harness::Outcome o = run(s);
    const Xz a = xz(s.actor[0].own), b = xz(k.own1);
    EXPECT_EQ(xz_at(p_at(0)), (k.equal ? Xz{a.x - 1, a.z - 1} : a));
    EXPECT_EQ(xz_at(p_at(1)), (k.equal ? Xz{a.x + 1, b.z + 1} : b));
    EXPECT_EQ(xz_at(q_at(0)), xz_at(p_at(0)));
    EXPECT_EQ(xz_at(q_at(1)), xz_at(p_at(1)));
    if (k.equal) {
      std::vector<u32> got = stores_in(o, rf::kAddress, rf::kPrevious);
      ASSERT_GE(got.size(), 4u);
      got.erase(got.begin(), got.end() - 4);
      EXPECT_EQ(got, (std::vector<u32>{p_at(0), p_at(1) + 8, p_at(0) + 8, p_at(1)}));
    }
  }
}

// ---- cycles and the sweep -------------------------------------------------------------------------

// The routine's own blocks (0x38EAF0 and the root charged apart), from the
// placed layout. The plain frame: 65 to actor 0's byte test, 2 on its clear
// mark, 5 and 2 for actor 1, 37 to the call (the nops from 0x38ED3C among
// them), 2 on the code answer and 17 into the first pass; each first pass
// 11 + 3 + 3 + 4 (flag set, no held kind); the marks' test 4 + 3 + 1; each
// second pass 6 + 8 (flag kept); 4 into the third pass, each 18 + 4 + 2 + 2 +
// 2 to the own pair, 3 + 4 for it without a counter, 6 + 2 + 1 for the
// height and 4 for the loop; 1 into the fourth pass, each 13 + 4 (not near);
// 4 on the unequal x, 23 into the copy (the nops from 0x38F5E4 among them),
// 12 a copy pass, 18 for the marks, the restores and the return.
constexpr u64 kPlainCycles = 65 + 2 + 5 + 2 + 37 + 2 + 17 + 2 * (11 + 3 + 3 + 4) + 4 + 3 + 1 + 2 * (6 + 8) + 4 +
                             2 * (18 + 4 + 2 + 2 + 2 + 3 + 4 + 6 + 2 + 1 + 4) + 1 + 2 * (13 + 4) + 4 + 23 + 2 * 12 +
                             18;
static_assert(kPlainCycles == 412);

// A kind-0x18 actor 0 adds 2 + 2 in its third pass (near and flagged, to the
// own pair) and, in its fourth, 2 + 2 + 3 to the kind, 10 to the root's call,
// 10 to the step's division guard, 1 + 14 for the approach.
TEST_F(Reference, OwnCyclesOfThePlainFrameAndTheApproach) {
  EXPECT_EQ(harness::own_cycles(kStart, kStart, kEnd, setup(base())).own, kPlainCycles);
  Scene s = base();
  s.actor[0].kind = 0x18;
  s.root = 0x1000;
  EXPECT_EQ(harness::own_cycles(kStart, kStart, kEnd, setup(s)).own, kPlainCycles + 4 + 2 + 2 + 3 + 10 + 10 + 1 + 14);
}

TEST_F(Reference, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entered past the start, the routine returns to a frame's zero
  const std::vector<u32> mine = harness::entries_in<L>({{kStart, kEnd}});
  // The start, the return points of the two calls and the five loop heads.
  EXPECT_EQ(mine.size() - 1, 8u);
  harness::Setup s = setup(base());
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    wr32(kSp, kX);
    wr32(kSp + 4, kY);
    c.gpr[s0].lo = 0;
    c.gpr[s1].lo = kX;
    c.gpr[s2].lo = kY;
    c.gpr[s3].lo = p_at(0);
    c.gpr[s4].lo = p_at(1);
    c.gpr[s5].lo = kGp;
    c.gpr[s6].lo = kSp;
    c.gpr[s7].lo = kSp + 4;
    c.gpr[fp].lo = rf::kAddress;
    c.gpr[v0].lo = 0;
    c.gpr[v1].lo = rf::kAddress;
    // The copy loop's count; the actors elsewhere.
    c.gpr[a0].lo = harness::sweep_address() == 0x38F638 ? 0 : kX;
    c.gpr[a1].lo = kY;
  };
  s.max_dispatches = 100;
  s.frame = kFrame;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
