// The direction heading 0x3D7DA8 and the turn of two heading records
// 0x3D7E10 of unit 0x3D4000, whose heading loop runs on into entry 1 of unit
// 0x3D8000 and branches back. Both units run as written (the folds of
// 0x3D8000 too); units 0x350000 (the direction), 0x404000 (the arctangent),
// 0x354000 (the identity) and 0x348000 (the rotation about y and the vector
// times matrix) are this test's stand-ins: recording stubs that write the
// direction at a1, answer the arctangent from a list, write a rotation
// matrix from the host's cosine and sine, and form v·M with the console's
// multiply and add. The gp constants, the directions and the heading
// records are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "generated/units/00348000/e_00348000.h"
#include "generated/units/00350000/e_00350000.h"
#include "generated/units/00354000/e_00354000.h"
#include "generated/units/00404000/e_00404000.h"
#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"
#include "tests/generated/common/stand_in_matrices.h"
#include "tests/support/capture_stderr.h"

namespace turn_stand_in {

inline std::array<float, 4> direction{};
inline std::vector<u32> atan_answers;
inline std::size_t atan_taken = 0;
// The point handed to each vector-times-matrix call, as stored.
inline std::vector<std::array<u32, 4>> points;

inline void restart() {
  atan_taken = 0;
  points.clear();
}

using stand_in_matrices::rot_y;
using stand_in_matrices::vec_mat;

template <u32 Base>
void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  const u32 a0 = static_cast<u32>(c.gpr[4].lo), a1 = static_cast<u32>(c.gpr[5].lo),
            a2 = static_cast<u32>(c.gpr[6].lo);
  if (target == 0x353C88) {
    std::memcpy(guest_ram::ram(a1), direction.data(), 16);
  } else if (target == 0x407B28) {
    c.fpr[0] = atan_answers.empty() ? 0 : atan_answers[std::min(atan_taken, atan_answers.size() - 1)];
    ++atan_taken;
  } else if (target == 0x34ACB8) {
    u32 m[16];
    rot_y(c.fpr[12], m);
    std::memcpy(guest_ram::ram(a0), m, 64);
  } else if (target == 0x34A7A8) {
    std::array<u32, 4> v;
    u32 m[16];
    std::memcpy(v.data(), guest_ram::ram(a2), 16);
    std::memcpy(m, guest_ram::ram(a1), 64);
    points.push_back(v);
    const std::array<u32, 4> r = vec_mat(v, m);
    std::memcpy(guest_ram::ram(a0), r.data(), 16);
  }
}

}  // namespace turn_stand_in

void unit_00350000(EeContext& c, u32 e, u32 d) { turn_stand_in::enter<0x350000>(c, e, d); }
HARNESS_UNIT_STEP(00350000)
void unit_00404000(EeContext& c, u32 e, u32 d) { turn_stand_in::enter<0x404000>(c, e, d); }
HARNESS_UNIT_STEP(00404000)
void unit_00348000(EeContext& c, u32 e, u32 d) { turn_stand_in::enter<0x348000>(c, e, d); }
HARNESS_UNIT_STEP(00348000)
void unit_00354000(EeContext& c, u32 e, u32 d) { turn_stand_in::enter<0x354000>(c, e, d); }
HARNESS_UNIT_STEP(00354000)

namespace {

using namespace services_test;

constexpr u32 kNow = 0x3D7DA8, kTurn = 0x3D7E10, kTurnEnd = 0x3D8000, kTail = 0x3D8000, kTailEnd = 0x3D8088;
constexpr u32 kDirection = 0x353C88, kAtan = 0x407B28, kIdentity = 0x356710, kRotY = 0x34ACB8,
              kVecMat = 0x34A7A8;
constexpr u32 kNsp = kSp - 0x20, kTsp = kSp - 0xD0;  // sp inside each routine
constexpr u32 kRec0 = 0x250000, kRec1 = 0x258000, kRecBytes = 0x720;

// Game data as fixtures: the folds as wraps into (-pi, pi] and [0, 2pi),
// headings of 65536 to the turn.
constexpr float kPi = 3.14159265f, kTwoPi = 6.28318531f;
constexpr float k7B64 = 65536.0f, k7B60 = kTwoPi, k7B5C = 65536.0f, k7B58 = kPi, k7B54 = 32768.0f, k7B50 = kPi;

class Turn : public Fixture<0x3D4000, 0x3D8000, 0x350000, 0x404000, 0x348000, 0x354000, 0x40C000> {};

void write_constants() {
  // 0x3D8088: above pi less 2pi, below -pi plus 2pi, then a negative plus 2pi.
  wrf(kGp - 0x7B44, kPi);
  wrf(kGp - 0x7B40, kTwoPi);
  wrf(kGp - 0x7B3C, -kPi);
  wrf(kGp - 0x7B38, kTwoPi);
  wrf(kGp - 0x7B34, kTwoPi);
  // 0x3D80E8: the same wrap without the second step.
  wrf(kGp - 0x7B30, kPi);
  wrf(kGp - 0x7B2C, kTwoPi);
  wrf(kGp - 0x7B28, -kPi);
  wrf(kGp - 0x7B24, kTwoPi);
  wrf(kGp - 0x7B64, k7B64);
  wrf(kGp - 0x7B60, k7B60);
  wrf(kGp - 0x7B5C, k7B5C);
  wrf(kGp - 0x7B58, k7B58);
  wrf(kGp - 0x7B54, k7B54);
  wrf(kGp - 0x7B50, k7B50);
}

// The two folds as described, with the console's operations.
u32 fold_e8(u32 f) {
  if (lt(bits(kPi), f)) return fpu_sub(f, bits(kTwoPi));
  if (lt(f, bits(-kPi))) return fpu_add(f, bits(kTwoPi));
  return f;
}
u32 fold_88(u32 f) {
  u32 r = f;
  if (lt(bits(kPi), f))
    r = fpu_sub(f, bits(kTwoPi));
  else if (lt(f, bits(-kPi)))
    r = fpu_add(f, bits(kTwoPi));
  if (lt(r, 0)) r = fpu_add(r, bits(kTwoPi));
  return r;
}
u32 div_s(u32 a, u32 b) {
  EeContext c{};
  fpu_div(c, 0, a, b);
  return c.fpr[0];
}

// ---- 0x3D7DA8 ----------------------------------------------------------------------------------

struct NowCase {
  const char* what;
  float dx, dz;
  u32 atan;  // the arctangent's answer
};

harness::Setup now_setup(const NowCase& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext&) {
                                turn_stand_in::restart();
                                turn_stand_in::direction = {k.dx, 0.75f, k.dz, 1.0f};
                                turn_stand_in::atan_answers = {k.atan};
                                write_constants();
                              }),
          .writes = {}};
}

TEST_F(Turn, DirectionHeadingThroughBothFoldsToAnInteger) {
  const NowCase cases[] = {
      {"inside both folds", 1.5f, -2.0f, bits(-0.5f)},        // 0.5 stays
      {"second fold lifts a negative", -3.0f, 0.0f, bits(2.5f)},  // -2.5 + 2pi
      {"first fold lifts below -pi", 0.0f, 4.0f, bits(4.0f)},     // -4 + 2pi
      {"first fold lowers above pi", 0.25f, -0.0f, bits(-3.5f)},  // 3.5 - 2pi, then + 2pi
      {"a zero heading", -0.0f, 0.0f, 0x80000000u},
  };
  for (const NowCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = now_setup(k);
    const harness::Outcome o = harness::checked_run(kNow, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kDirection, kAtan}));
    EXPECT_EQ(o.calls[0].a[0], 0u);
    EXPECT_EQ(o.calls[0].a[1], kNsp);
    EXPECT_EQ(o.calls[1].f12, bits(k.dx) ^ 0x80000000u) << "-dx";
    EXPECT_EQ(o.calls[1].f13, bits(k.dz) ^ 0x80000000u) << "-dz";
    const u32 folded = fold_88(fold_e8(k.atan ^ 0x80000000u));
    const u32 scaled = div_s(fpu_mul(folded, bits(k7B64)), bits(k7B60));
    const i32 want = fpu_cvt_w(scaled);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(want)));
    EXPECT_EQ(o.ctx.fpr[0], scaled);
    EXPECT_EQ(o.ctx.fpr[1], static_cast<u32>(want));
    EXPECT_EQ(o.ctx.fpr[12], folded) << "the second fold's f12";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, gp, sp, ra}));
    ASSERT_EQ(o.stores.size(), 1u);
    EXPECT_EQ(o.stores[0].addr, kNsp + 0x10) << "ra saved, nothing else stored";
    EXPECT_EQ(harness::own_cycles(kNow, kNow, kTurn, s).own, 23u);
  }
}

// ---- 0x3D7E10 and 0x3D8000 ---------------------------------------------------------------------

struct Rec {
  i32 x, z;
  u16 heading;
};

struct TurnCase {
  const char* what;
  Rec r0, r1;
  u64 mode;
  float dx, dz;
  u32 atan;
};

// Every byte of a record distinct from its neighbours.
void fill_record(u32 at, const Rec& r, u8 seed) {
  for (u32 i = 0; i < kRecBytes; ++i) ram(at)[i] = static_cast<u8>(seed + 13 * i + (i >> 8));
  wr32(at + 0x04, static_cast<u32>(r.x));
  wr32(at + 0x0C, static_cast<u32>(r.z));
  wr16(at + 0x1A, r.heading);
}

harness::Spans record_fields(u32 r) {
  return {{r + 0x04, 4}, {r + 0x0C, 4}, {r + 0x1A, 2}, {r + 0x3C, 2}, {r + 0x51C, 4}, {r + 0x524, 4},
          {r + 0x6B8, 4}, {r + 0x6C0, 4}, {r + 0x708, 4}, {r + 0x710, 4}};
}

harness::Setup turn_setup(const TurnCase& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                turn_stand_in::restart();
                                turn_stand_in::direction = {k.dx, -1.25f, k.dz, 1.0f};
                                turn_stand_in::atan_answers = {k.atan};
                                write_constants();
                                fill_record(kRec0, k.r0, 0x11);
                                fill_record(kRec1, k.r1, 0x67);
                                c.gpr[a0].lo = kRec0;
                                c.gpr[a1].lo = kRec1;
                                c.gpr[a2].lo = k.mode;
                                c.fpr[20] = 0x20202020;
                                c.fpr[21] = 0x21212121;
                              }),
          .memory = {{ram(kRec0), kRecBytes}, {ram(kRec1), kRecBytes}},
          .writes = record_fields(kRec0) + record_fields(kRec1)};
}

struct Expected {
  u32 turn;   // the angle handed to the rotation
  u32 angle;  // the integer turn added to the headings
  std::array<u32, 4> rotated[2];
};

// What the routine computes, step by step, on the host.
Expected host_turn(const TurnCase& k) {
  Expected e{};
  const u32 heading_c = fold_e8(k.atan ^ 0x80000000u);
  i32 h;
  if (k.mode != 0) {
    h = static_cast<i16>(k.r0.heading);
  } else {
    const i32 sum = static_cast<i16>(k.r0.heading) + static_cast<i16>(k.r1.heading);
    h = sum / 2;  // truncated toward zero
  }
  u32 f = div_s(fpu_cvt_s(h), bits(k7B5C));
  f = fpu_mul(fpu_add(f, f), bits(k7B58));
  const u32 heading_r = fold_e8(f);
  e.turn = fold_e8(fpu_sub(heading_c, heading_r));
  e.angle = static_cast<u32>(fpu_cvt_w(div_s(fpu_mul(fold_88(e.turn), bits(k7B54)), bits(k7B50))));
  u32 m[16];
  turn_stand_in::rot_y(e.turn, m);
  const Rec* r[2] = {&k.r0, &k.r1};
  for (u32 i = 0; i < 2; ++i)
    e.rotated[i] = turn_stand_in::vec_mat({fpu_cvt_s(r[i]->x), 0, fpu_cvt_s(r[i]->z), bits(1.0f)}, m);
  return e;
}

void expect_record(const std::vector<u8>& got, u32 at, const Rec& r, u8 seed, const std::array<u32, 4>& p,
                   u32 angle) {
  std::vector<u8> want(kRecBytes);
  for (u32 i = 0; i < kRecBytes; ++i) want[i] = static_cast<u8>(seed + 13 * i + (i >> 8));
  const u32 x = static_cast<u32>(fpu_cvt_w(p[0])), z = static_cast<u32>(fpu_cvt_w(p[2]));
  const u16 h = static_cast<u16>(r.heading + angle);
  for (u32 off : {0x04u, 0x51Cu, 0x6B8u, 0x708u}) std::memcpy(&want[off], &x, 4);
  for (u32 off : {0x0Cu, 0x524u, 0x6C0u, 0x710u}) std::memcpy(&want[off], &z, 4);
  std::memcpy(&want[0x1A], &h, 2);
  std::memcpy(&want[0x3C], &h, 2);
  for (u32 i = 0; i < kRecBytes; ++i)
    if (got[i] != want[i]) {
      ADD_FAILURE() << "record 0x" << std::hex << at << " byte +0x" << i;
      return;
    }
}

// The labels of the heading loop's two halves, in the order reached.
std::vector<u32> loop_halves() {
  std::vector<u32> h;
  for (u32 a : harness::probes())
    if (a == 0x3D7FE0 || a == 0x3D8000) h.push_back(a);
  return h;
}

void check_turn(const TurnCase& k, u32 own_cycles) {
  const harness::Setup s = turn_setup(k);
  const harness::Outcome o = harness::checked_run(kTurn, s);
  const Expected e = host_turn(k);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kDirection, kAtan, kIdentity, kRotY, kVecMat, kVecMat}));
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(o.calls[0].a[1], kTsp + 0x50);
  EXPECT_EQ(o.calls[1].f12, bits(k.dx) ^ 0x80000000u);
  EXPECT_EQ(o.calls[1].f13, bits(k.dz) ^ 0x80000000u);
  EXPECT_EQ(o.calls[2].a[0], kTsp);
  EXPECT_EQ(o.calls[3].a[0], kTsp);
  EXPECT_EQ(o.calls[3].a[1], kTsp);
  EXPECT_EQ(o.calls[3].f12, e.turn);
  const Rec* r[2] = {&k.r0, &k.r1};
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o.calls[4 + i].a[0], kTsp + 0x40);
    EXPECT_EQ(o.calls[4 + i].a[1], kTsp);
    EXPECT_EQ(o.calls[4 + i].a[2], kTsp + 0x40);
    // (x, 0, z, 1.0) through CVT.S.W: the stored words, y an integer 0.
    ASSERT_GE(turn_stand_in::points.size(), 2u);
    EXPECT_EQ(turn_stand_in::points[i],
              (std::array<u32, 4>{fpu_cvt_s(r[i]->x), 0, fpu_cvt_s(r[i]->z), bits(1.0f)}));
  }
  expect_record(o.memory[0], kRec0, k.r0, 0x11, e.rotated[0], e.angle);
  expect_record(o.memory[1], kRec1, k.r1, 0x67, e.rotated[1], e.angle);
  // Each record's copy right after its sum.
  std::vector<u32> heads;
  for (const harness::Span& sp_ : o.stores)
    if (sp_.size == 2) heads.push_back(sp_.addr);
  EXPECT_EQ(heads, (std::vector<u32>{kRec0 + 0x1A, kRec0 + 0x3C, kRec1 + 0x1A, kRec1 + 0x3C}));
  EXPECT_EQ(loop_halves(), (std::vector<u32>{0x3D7FE0, 0x3D8000, 0x3D7FE0, 0x3D8000}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
  EXPECT_EQ(o.ctx.fpr[21], 0x21212121u);
  EXPECT_EQ(o.ctx.gpr[a3].lo, sx(e.angle));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, gp, sp, ra}));
  EXPECT_EQ(harness::own_cycles(kTurn, kTurn, kTurnEnd, s).own, own_cycles);
  EXPECT_EQ(harness::own_cycles(kTurn, kTail, kTailEnd, s).own, 19u) << "two halves of 5 and the epilogue";
}

TEST_F(Turn, FirstRecordsHeadingAlone) {
  const TurnCase cases[] = {
      {"a turn to the left", {1000, -2500, 0x1234}, {-7, 40000, 0x8000}, 1, 2.0f, -1.0f, bits(0.75f)},
      {"the second heading ignored", {-300, 300, 0xC000}, {5, 6, 0x7FFF}, 0xFFFFFFFF80000000ull, -0.5f, 0.5f,
       bits(-2.0f)},
      {"a record at the origin", {0, 0, 0x0100}, {123456, -654321, 0x0200}, 1, 0.0f, 1.0f, bits(3.0f)},
  };
  for (const TurnCase& k : cases) {
    SCOPED_TRACE(k.what);
    check_turn(k, 167);
  }
}

TEST_F(Turn, MeanHeadingTruncatedTowardZero) {
  const TurnCase cases[] = {
      {"-1 and 0 give 0", {100, 200, 0xFFFF}, {300, 400, 0x0000}, 0, 1.0f, 1.0f, bits(0.5f)},
      {"-3 and 0 give -1", {100, 200, 0xFFFD}, {300, 400, 0x0000}, 0, 1.0f, 1.0f, bits(0.5f)},
      {"1 and 2 give 1", {-100, 20, 0x0001}, {30, -40, 0x0002}, 0, -1.0f, 2.0f, bits(-1.5f)},
      {"both the lowest", {7, 8, 0x8000}, {9, 10, 0x8000}, 0, 0.5f, -0.5f, bits(1.0f)},
      {"both the highest", {7, 8, 0x7FFF}, {9, 10, 0x7FFF}, 0, 0.5f, -0.5f, bits(-3.0f)},
  };
  for (const TurnCase& k : cases) {
    SCOPED_TRACE(k.what);
    check_turn(k, 175);
  }
}

TEST_F(Turn, MeanCasesTellTheTruncation) {
  // Distinct means give distinct turns with these constants: the mean of -1
  // and 0 is 0 (not -1), of -3 and 0 is -1 (not -2).
  const TurnCase a{"", {1, 1, 0xFFFF}, {1, 1, 0}, 0, 1.0f, 1.0f, bits(0.5f)};
  const TurnCase b{"", {1, 1, 0}, {1, 1, 0}, 1, 1.0f, 1.0f, bits(0.5f)};
  const TurnCase c{"", {1, 1, 0xFFFD}, {1, 1, 0}, 0, 1.0f, 1.0f, bits(0.5f)};
  const TurnCase d{"", {1, 1, 0xFFFF}, {1, 1, 0}, 1, 1.0f, 1.0f, bits(0.5f)};
  EXPECT_EQ(host_turn(a).turn, host_turn(b).turn);
  EXPECT_EQ(host_turn(c).turn, host_turn(d).turn);
  EXPECT_NE(host_turn(a).turn, host_turn(d).turn);
  const harness::Outcome oa = harness::checked_run(kTurn, turn_setup(a));
  EXPECT_EQ(oa.calls.at(3).f12, host_turn(b).turn);
  const harness::Outcome oc = harness::checked_run(kTurn, turn_setup(c));
  EXPECT_EQ(oc.calls.at(3).f12, host_turn(d).turn);
}

TEST_F(Turn, HeadingsAddModulo65536) {
  const TurnCase k{"", {10, 20, 0xFFFF}, {30, 40, 0xFFF0}, 1, 1.0f, 0.0f, bits(-1.0f)};
  const Expected e = host_turn(k);
  ASSERT_GT(static_cast<i32>(e.angle), 0x10) << "a turn that carries both headings past 0xFFFF";
  check_turn(k, 167);
  EXPECT_EQ(rd16(kRec0 + 0x1A), static_cast<u16>(0xFFFF + e.angle));
  EXPECT_LT(rd16(kRec0 + 0x1A), 0xFFFFu);
}

TEST_F(Turn, LargeCoordinatesThroughFloatAndBack) {
  // Past 2^24 the low bits go on the way in; past 2^31 the way out saturates.
  const TurnCase cases[] = {
      {"the extremes", {0x7FFFFFFF, static_cast<i32>(0x80000000u), 0}, {0x1000001, -0x1000003, 0}, 1, 1.0f,
       1.0f, bits(-0.7853982f)},
      {"odd values past 2^24", {0x12345679, -0x0ABCDEF1, 0x4000}, {-0x7FFFFF81, 0x00FFFFFF, 0x4000}, 1, -2.0f,
       0.25f, bits(1.25f)},
  };
  for (const TurnCase& k : cases) {
    SCOPED_TRACE(k.what);
    check_turn(k, 167);
  }
}

TEST_F(Turn, ForcedLeaveAtTheBranchBackResumesAtTheLoopHead) {
  const TurnCase k{"", {1000, -2500, 0x1234}, {-7, 40000, 0x8000}, 1, 2.0f, -1.0f, bits(0.75f)};
  const harness::Setup s = turn_setup(k);
  const harness::Outcome o = harness::run(kTurn, harness::Mode::forced_leave, s);
  EXPECT_TRUE(o.finished);
  // Every backward transfer left: the one from 0x3D8000 resumed at 0x3D7FE0.
  EXPECT_EQ(loop_halves(), (std::vector<u32>{0x3D7FE0, 0x3D8000, 0x3D7FE0, 0x3D8000}));
  const harness::Outcome p = harness::run(kTurn, harness::Mode::plain, s);
  EXPECT_GT(o.dispatches, p.dispatches) << "the leaves come back through the dispatcher";
  EXPECT_EQ(o.memory, p.memory);
}

// ---- every entry ------------------------------------------------------------------------------

constexpr u32 kScratch = 0x200000, kScratchBytes = 0x2000;

TEST_F(Turn, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  // Every word of the scratch and the frame's two record words name the
  // scratch, so that a record reloaded anywhere lies in it; the loop counter
  // starts at 0.
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         turn_stand_in::restart();
                                         write_constants();
                                         for (u32 off = 0; off < kScratchBytes; off += 4) wr32(kScratch + off, kScratch);
                                         for (u32 off = 0; off < 0xD0; off += 8) wr64(kSp + off, 0x1000);
                                         wr32(kSp + 0x60, kScratch);
                                         wr32(kSp + 0x64, kScratch);
                                         wrf(kSp + 0x40, 2097152.0f);  // the point: x and z back as the scratch
                                         wrf(kSp + 0x48, 2097152.0f);
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         c.gpr[s1].lo = 0;
                                         c.gpr[s2].lo = kScratch + 0x1800;  // the point, apart from the records
                                       }),
                   .writes = {{kScratch, kScratchBytes}},
                   .frame = 0xD0};
  using U4 = kit::UnitInfo<0x3D4000>;
  using U8 = kit::UnitInfo<0x3D8000>;
  const std::vector<u32> mine = harness::entries_in<U4>({{kNow, kTurnEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U4>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 17u);
  const std::vector<u32> tail = harness::entries_in<U8>({{kTail, kTailEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U8>(tail, s)));
  EXPECT_EQ(tail, (std::vector<u32>{0, 1}));
}

}  // namespace
