// The framing of the two reference positions in one view slot, 0x38FD90
// (its head in unit 0x38C000 and its body in unit 0x390000) and its twin
// 0x391358 in unit 0x390000 (both units with the harness probes, so the
// slot copies 0x38E408 and 0x38E460 run real). The
// clear 0x40FA60 is a scripted stub that clears the work area. The sine
// table (from the host's sine), the reference block, the actor and object
// records, f, gp-0x7420 and the slot's placement and tracking records are
// fixtures; a host model of the same 32-bit arithmetic gives every result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/00390000/framing_model.h"
#include "tests/generated/common/harness.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace view_control;
namespace fm = framing_model;
namespace pl = game_records::placement;
namespace tk = game_records::tracking;
namespace ac = game_records::actor;
namespace ob = game_records::object;
namespace rf = game_records::reference;
using L0 = kit::UnitInfo<0x38C000>;
using L1 = kit::UnitInfo<0x390000>;

constexpr u32 kStart = 0x38FD90, kBody = 0x390000, kEnd = 0x390E08;
constexpr u32 kFrame = 0x1B0, kFrameSp = kSp - kFrame;
constexpr u32 kClear = 0x40FA60;

u32 gw(i32 off) { return kGp + static_cast<u32>(off); }

// The fixtures of one call and its registers.
void place(const fm::In& in, const fm::Twin& twin) {
  fm::place_sine();
  place_kinds(in.kind_a, in.kind_b);
  wr32(kObjects + ob::flags.off, in.flags_a);
  wr32(kObjects + 0x40 + ob::flags.off, in.flags_b);
  *ram(kX + ac::state_f3.off) = in.f3_a;
  *ram(kY + ac::state_f3.off) = in.f3_b;
  *ram(kX + ac::flag_135.off) = in.b135_a;
  *ram(kY + ac::flag_135.off) = in.b135_b;
  for (u32 i = 0; i < 3; ++i) {
    wr32(rf::kAddress + rf::a.at(i), static_cast<u32>(in.p0[i]));
    wr32(rf::kAddress + rf::b.at(i), static_cast<u32>(in.p1[i]));
  }
  wr32(kCb + cb::focal.off, static_cast<u32>(in.f));
  std::memset(ram(pl::kArray), 0x5A, pl::kBytes * pl::kSlots);
  for (u32 i = 0; i < 7; ++i) wr32(pl::at(in.slot) + 4 * i, static_cast<u32>(in.view[i]));
  std::memset(ram(tk::kFirst), 0x3C, tk::kBytes * tk::kCount);
  wr32(tk::at(in.slot) + tk::moving.off, static_cast<u32>(in.moving));
  wr32(tk::at(in.slot) + tk::depth_step.off, static_cast<u32>(in.step));
  wr32(tk::at(in.slot) + tk::depth_offset.off, static_cast<u32>(in.zoom));
  wr32(tk::at(in.slot) + tk::depth_fit.off, static_cast<u32>(in.fit));
  wr32(g(gl::no_fit), 0xDDDD);
  wr32(gw(twin.smoothed), static_cast<u32>(in.smoothed));
  wr32(g(gl::clamped_value), static_cast<u32>(in.g));
  std::memset(ram(kFrameSp), 0x99, kFrame);  // the work area is the clear's
}

void arguments(EeContext& c, const fm::In& in) {
  c.gpr[a0].lo = kX;
  c.gpr[a1].lo = kY;
  c.gpr[a2].lo = sx(static_cast<u32>(in.pitch));
  c.gpr[a3].lo = sx(static_cast<u32>(in.heading));
  c.gpr[t0].lo = sx(static_cast<u32>(in.third));
  c.gpr[t1].lo = sx(static_cast<u32>(in.snap));
  c.gpr[t2].lo = sx(static_cast<u32>(in.distance));
  c.gpr[t3].lo = sx(in.slot);
}

Spans framing_writes(const fm::Twin& twin) {
  return {{pl::kArray, pl::kBytes * pl::kSlots}, {tk::kFirst, tk::kBytes * tk::kCount}, {g(gl::no_fit), 4},
          {gw(twin.smoothed), 4}};
}

harness::Setup framing_setup(const fm::In& in, const fm::Twin& twin = fm::kFirst) {
  return {.init = from_marked(kSp, kGp,
                              [in, twin](EeContext& c) {
                                place(in, twin);
                                arguments(c, in);
                                harness::script(kClear, {.v0 = 0, .writes = {{ram(kFrameSp), std::vector<u8>(16, 0)}}});
                              }),
          .writes = framing_writes(twin)};
}

i32 frame_word(u32 off) { return s32(kFrameSp + off); }

// Everything the routine leaves against the model: the stored record, the
// slot's tracking words, the two globals, the work area, the eye and the
// corrected points.
void expect_model(const fm::In& in, const fm::Out& want, const fm::Twin& twin = fm::kFirst) {
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(s32(pl::at(in.slot) + 4 * i), want.view[i]) << "record word " << i;
  EXPECT_EQ(s32(tk::at(in.slot) + tk::moving.off), want.moving) << "+0x24";
  EXPECT_EQ(s32(tk::at(in.slot) + tk::depth_step.off), want.step) << "+0x28";
  EXPECT_EQ(s32(tk::at(in.slot) + tk::depth_offset.off), want.zoom) << "+0x2C";
  EXPECT_EQ(s32(tk::at(in.slot) + tk::depth_fit.off), want.fit) << "+0x30";
  EXPECT_EQ(s32(g(gl::no_fit)), want.no_fit);
  EXPECT_EQ(s32(gw(twin.smoothed)), want.smoothed);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(frame_word(4 * i), want.w[i]) << "W" << i;
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(frame_word(0x10 + 4 * i), want.eye[i]) << "eye " << i;
  for (u32 p = 0; p < 2; ++p)
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(frame_word(0x20 + 16 * p + 4 * i), want.point[p][i]) << "point " << p << " " << i;
  // The other slots and tracking records are not written.
  for (u32 s = 0; s < pl::kSlots; ++s)
    if (s != in.slot) {
      EXPECT_EQ(rd32(pl::at(s)), 0x5A5A5A5Au) << "slot " << s;
    }
}

class Framing : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// The two twins: where each starts and ends, its height offset, how far
// its body lies past 0x38FD90's (from the loop head on), and ra in its body
// (the return point of 0x38E408).
struct Routine {
  const char* name;
  u32 start, end;
  fm::Twin twin;
  u32 shift, ra;
};
constexpr Routine kRoutines[] = {{"0x38FD90", kStart, kEnd, fm::kFirst, 0, 0x38FEA0},
                                 {"0x391358", 0x391358, 0x3923F0, fm::kSecond, 0x15D0, 0x391468}};
constexpr const Routine& kTwin = kRoutines[1];

void check(const Routine& r, const fm::In& in) {
  harness::reset_run();
  const harness::Outcome o = harness::checked_run(r.start, framing_setup(in, r.twin));
  EXPECT_TRUE(o.finished);
  expect_model(in, fm::run(in, r.twin), r.twin);
}

// ---- the model over a table of calls ----------------------------------------------------------------

struct Case {
  const char* what;
  fm::In in;
};

std::vector<Case> model_cases() {
  fm::In wide{.p0 = {-700, 100, 0}, .p1 = {800, -50, 40}};
  fm::In turned{.pitch = 0x2000, .heading = 0x6000, .snap = 0, .view = {400, -900, -7000, 0x1800, 0x5000, 0, 9}};
  return {
      {"snap, narrow: the weighted centre", {}},
      {"snap, wide", wide},
      {"snap, wide, pitched and turned", {.p0 = wide.p0, .p1 = wide.p1, .pitch = 0x3000, .heading = -0x9000}},
      {"following, narrow", {.snap = 0, .zoom = 40, .fit = 33}},
      {"following, wide, a stored correction below", {.p0 = wide.p0, .p1 = wide.p1, .snap = 0, .fit = -500}},
      {"following, wide, a stored correction above", {.p0 = wide.p0, .p1 = wide.p1, .snap = 0, .fit = 5000}},
      {"following, turned and pitched", turned},
      {"following, far points: the near limit", {.p0 = {-100, 0, 9000}, .p1 = {150, 30, 9500}, .snap = 0}},
      {"following, points off to one side", {.p0 = {1500, 0, -6000}, .p1 = {1700, 0, -5500}, .snap = 0, .zoom = 300}},
      {"following, points off to the other side", {.p0 = {-1700, 0, -6000}, .p1 = {-1500, 0, -5800}, .snap = 0}},
      {"kind 0x17: the half pan step", {.kind_a = 0x17, .p0 = {1500, 0, -6000}, .p1 = {1700, 0, -5500}, .snap = 0}},
      {"kind 0x19: the slow zoom", {.kind_b = 0x19, .p0 = {-200, 0, -7500}, .p1 = {200, 0, -7400}, .snap = 0}},
      {"kind 0x18 forced pan of A", {.kind_a = 0x18, .p0 = {-200, 0, -7500}, .p1 = {200, 0, -7400}, .snap = 0,
                                     .g = 0x1000, .f3_a = 1, .flags_a = 0x400}},
      {"kind 0x1A forced pan of B by its byte", {.kind_b = 0x1A, .p0 = {200, 0, -7500}, .p1 = {-200, 0, -7400},
                                                 .snap = 0, .g = 0x777, .f3_b = 2, .b135_b = 1}},
      {"a forced kind whose record does not qualify", {.kind_a = 0x17, .p0 = {-200, 0, -7500}, .p1 = {200, 0, -7400},
                                                       .snap = 0, .f3_a = 0, .flags_a = 0x400}},
      {"forced pan of A by its byte, both bytes 0x80", {.kind_a = 0x18, .p0 = {-200, 0, -7500}, .p1 = {200, 0, -7400},
                                                        .snap = 0, .g = 0x1000, .f3_a = 0x80, .b135_a = 0x80}},
      {"A's state without its flag or byte, B's record by its flag",
       {.kind_a = 0x18, .p0 = {-200, 0, -7500}, .p1 = {200, 0, -7400}, .snap = 0, .g = 0x1000, .f3_a = 1,
        .f3_b = 0x80, .flags_b = 0x400}},
      {"both states set, neither flag nor byte: no forced pan",
       {.kind_a = 0x18, .p0 = {-200, 0, -7500}, .p1 = {200, 0, -7400}, .snap = 0, .g = 0x1000, .f3_a = 1,
        .f3_b = 1, .flags_a = 0x3FB, .flags_b = 0x800}},
      {"B's byte 0x80 with its state", {.kind_b = 0x1A, .p0 = {200, 0, -7500}, .p1 = {-200, 0, -7400}, .snap = 0,
                                        .g = 0x777, .f3_b = 1, .b135_b = 0x80}},
      {"slot 1, P < 0", {.slot = 1, .pitch = -0x1000, .snap = 0, .smoothed = 55}},
      {"slot 1, P > 0, following", {.p0 = {-300, 800, 0}, .p1 = {300, 900, 0}, .slot = 1, .pitch = 0x1000, .snap = 0,
                                    .smoothed = 10}},
      {"slot 1, P > 0, snap", {.p0 = {-300, 800, 0}, .p1 = {300, 900, 0}, .slot = 1, .pitch = 0x1000, .smoothed = 10}},
      {"slot 0, following", {.slot = 0, .snap = 0, .view = {100, -1200, -8100, 0, 0, 0, 1}}},
      {"a zoom toward nearer points", {.p0 = {-300, 0, -7900}, .p1 = {300, 0, -7950}, .snap = 0, .zoom = 2000}},
      {"a large distance", {.distance = 5000}},
      {"following, narrow, a correction of -2^31: its negation stays negative", {.snap = 0, .fit = INT_MIN}},
      {"slot 1, P > 0, snap, a = -1000: the high target",
       {.p0 = {-300, -1000, 0}, .p1 = {300, -1000, 0}, .slot = 1, .pitch = 1, .smoothed = 10}},
      {"slot 1, P > 0, snap, a = -1001: the low target",
       {.p0 = {-300, -1001, 0}, .p1 = {300, -1001, 0}, .slot = 1, .pitch = 1, .smoothed = 10}},
      {"slot 1, P > 0, following, an offset of -2^31 below a high target",
       {.p0 = {-300, 2000, 0}, .p1 = {300, 2000, 0}, .slot = 1, .pitch = 0x1000, .snap = 0, .smoothed = INT_MIN}},
      {"slot 1, P > 0, following, an offset of 2^31 - 1 above the low target",
       {.p0 = {-300, -5000, 0}, .p1 = {300, -5000, 0}, .slot = 1, .pitch = 0x1000, .snap = 0, .smoothed = INT_MAX}},
      {"a zoom from -2^31: the farther z*'s difference wraps negative", {.snap = 0, .zoom = INT_MIN}},
      {"a zoom from 2^31 - 1 toward nearer points", {.snap = 0, .zoom = INT_MAX}},
      {"a correction of 0x0DB6DB6D moves z* past 2^27, a zoom from -2^31 + 5: the farther step's product wraps "
       "negative",
       {.snap = 0, .zoom = INT_MIN + 5, .fit = 0x0DB6DB6D}},
  };
}

TEST_F(Framing, MatchesTheModelOverATableOfCalls) {
  for (const Routine& r : kRoutines) {
    for (const Case& k : model_cases()) {
      SCOPED_TRACE(testing::Message() << r.name << ": " << k.what);
      const fm::Out want = fm::run(k.in, r.twin);
      ASSERT_EQ(want.breaks, 0);
      harness::reset_run();
      const harness::Outcome o = harness::checked_run(r.start, framing_setup(k.in, r.twin));
      EXPECT_TRUE(o.finished);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(
          harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, gp, sp, ra}));
      ASSERT_EQ(call_targets(o), std::vector<u32>{kClear});
      EXPECT_EQ(o.calls[0].a[0], kFrameSp);
      EXPECT_EQ(o.calls[0].a[1], 0u);
      EXPECT_EQ(o.calls[0].a[2], 0x10u);
      expect_model(k.in, want, r.twin);
    }
  }
}

// Seeded calls over signed ranges: points and old records on either side
// of the eye and behind it, negative focal words, distances, corrections,
// offsets and gp-0x7420, angles of either sign and kinds about 0x17-0x1A,
// so that products, shifts and compares meet negative values on every
// path; the model gives each result.
std::vector<fm::In> seeded_calls() {
  u32 state = 0x2F6E2B1u;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const auto in = [&next](i32 lo, i32 hi) { return lo + static_cast<i32>(next() % static_cast<u32>(hi - lo + 1)); };
  constexpr u32 kKinds[] = {1, 2, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B};
  constexpr i32 kFocal[] = {256, 320, 160, -256};
  std::vector<fm::In> out;
  while (out.size() < 160) {
    fm::In k;
    k.kind_a = kKinds[next() % 8];
    k.kind_b = kKinds[next() % 8];
    for (auto* p : {&k.p0, &k.p1}) *p = {in(-2500, 2500), in(-2500, 2500), in(-10000, 2000)};
    k.f = kFocal[next() % 4];
    k.slot = next() % 3;
    k.pitch = in(-0x20000, 0x1FFFF);
    k.heading = in(-0x20000, 0x1FFFF);
    k.third = in(-0x8000, 0x7FFF);
    k.snap = static_cast<i32>(next() % 2);
    k.distance = in(-1000, 4000);
    const i32 far = next() % 4 == 0 ? 60000 : 9000;  // a far old eye: squared steps past 2^31
    k.view = {in(-far, far), in(-3000, 1000), in(-far, far), in(-0x30000, 0x30000), in(-0x30000, 0x30000),
              in(-9, 9), in(-9, 9)};
    k.moving = in(-5, 5);
    k.step = in(-900, 900);
    k.zoom = in(-1500, 3000);
    k.fit = in(-3000, 3000);
    k.smoothed = in(-800, 800);
    k.g = in(1, 0x3000) * (next() % 2 ? -1 : 1);
    k.f3_a = next() % 2 ? static_cast<u8>(next()) : 0;
    k.f3_b = next() % 2 ? static_cast<u8>(next()) : 0;
    k.b135_a = next() % 2 ? static_cast<u8>(next()) : 0;
    k.b135_b = next() % 2 ? static_cast<u8>(next()) : 0;
    k.flags_a = next() & 0xFFF;
    k.flags_b = next() & 0xFFF;
    if (fm::run(k, fm::kFirst).breaks == 0 && fm::run(k, fm::kSecond).breaks == 0) out.push_back(k);
  }
  return out;
}

TEST_F(Framing, MatchesTheModelOverSeededSignedCalls) {
  const std::vector<fm::In> calls = seeded_calls();
  for (const Routine& r : kRoutines) {
    for (u32 i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE(testing::Message() << r.name << ": seeded call " << i);
      const fm::In& k = calls[i];
      harness::reset_run();
      const harness::Outcome o = harness::checked_run(r.start, framing_setup(k, r.twin));
      ASSERT_TRUE(o.finished);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      expect_model(k, fm::run(k, r.twin), r.twin);
    }
  }
}

// The paths the table above takes, so that it covers each fit.
TEST_F(Framing, TheTableCoversEachFitAndTheForcedPan) {
  std::string paths;
  for (const Case& k : model_cases()) paths += fm::run(k.in, fm::kFirst).fit_path;
  EXPECT_NE(paths.find('a'), std::string::npos);
  EXPECT_NE(paths.find('b'), std::string::npos);
  EXPECT_NE(paths.find('c'), std::string::npos);
}

// Fed the same inputs, the twins differ only in the height offset (0 and
// -300 by default) and in the word that keeps slot 1's: the work area but
// W1, the eye, the points and the tracking words are the same; W1 differs
// by the offsets' difference; with a common offset (slot 1, P > 0, the snap
// flag, a target above -1000) the records are the same too, and each twin
// stores its own word and leaves the other's.
TEST_F(Framing, TheTwinsDifferOnlyInTheHeightOffset) {
  std::vector<Case> cases = model_cases();
  cases.push_back({"slot 1, P > 0, snap, a common offset",
                   {.p0 = {-300, 800, 0}, .p1 = {300, 900, 0}, .slot = 1, .pitch = 0x1000, .smoothed = 10}});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    struct Seen {
      std::vector<i32> view, tracking, work, eye, points;
      i32 first_word, second_word;
    };
    Seen seen[2];
    for (u32 i = 0; i < 2; ++i) {
      harness::reset_run();
      harness::checked_run(kRoutines[i].start, framing_setup(k.in, kRoutines[i].twin));
      wr32(gw(kRoutines[1 - i].twin.smoothed), 0);  // the other's word, cleared by no one
      Seen& o = seen[i];
      for (u32 j = 0; j < 7; ++j) o.view.push_back(s32(pl::at(k.in.slot) + 4 * j));
      for (u32 off = tk::moving.off; off <= tk::depth_fit.off; off += 4) o.tracking.push_back(s32(tk::at(k.in.slot) + off));
      o.work = {frame_word(0), frame_word(8)};
      for (u32 j = 0; j < 3; ++j) o.eye.push_back(frame_word(0x10 + 4 * j));
      for (u32 j = 0; j < 8; ++j) o.points.push_back(frame_word(0x20 + 4 * j));
      o.first_word = frame_word(4);
      o.second_word = s32(gw(kRoutines[i].twin.smoothed));
    }
    EXPECT_EQ(seen[0].tracking, seen[1].tracking);
    EXPECT_EQ(seen[0].work, seen[1].work);
    EXPECT_EQ(seen[0].eye, seen[1].eye);
    EXPECT_EQ(seen[0].points, seen[1].points);
    const bool own_offset = k.in.slot == 1 && k.in.pitch > 0;
    if (!own_offset) {
      EXPECT_EQ(seen[1].first_word - seen[0].first_word, -300) << "W1";
      EXPECT_EQ(seen[0].second_word, k.in.smoothed);
      EXPECT_EQ(seen[1].second_word, k.in.smoothed);
    }
    if (own_offset && k.in.snap && fm::run(k.in, fm::kFirst).smoothed == fm::run(k.in, fm::kSecond).smoothed) {
      EXPECT_EQ(seen[0].view, seen[1].view);
      EXPECT_EQ(seen[0].first_word, seen[1].first_word);
    }
  }
}

// ---- the distance ----------------------------------------------------------------------------------

// 0x31F and 0x320 frame alike (raised to 800); 0x321 is used as it is.
TEST_F(Framing, ADistanceUpTo800IsRaisedTo800) {
  for (const Routine& r : kRoutines) {
    for (const u32 kind : {1u, 0x18u}) {
      for (const i32 snap : {1, 0}) {
        SCOPED_TRACE(testing::Message() << r.name << " kind " << kind << " snap " << snap);
        std::vector<std::array<i32, 7>> views;
        for (const i32 d : {0x31F, 0x320, 0x321}) {
          const fm::In in{.kind_a = kind, .snap = snap, .distance = d};
          check(r, in);
          std::array<i32, 7> v;
          for (u32 i = 0; i < 7; ++i) v[i] = s32(pl::at(in.slot) + 4 * i);
          views.push_back(v);
        }
        EXPECT_EQ(views[0], views[1]);
        EXPECT_NE(views[1], views[2]);
      }
    }
  }
}

// ---- the span -----------------------------------------------------------------------------------------

// A span of 392 gives gp-0x6F70 = 0 and the narrow fit (the centre with the
// snap flag, the smoothed fit without), 393 gives 1 and the wide fit.
TEST_F(Framing, ASpanOf392FitsAndOneOf393DoesNot) {
  for (const Routine& r : kRoutines) {
    for (const i32 snap : {1, 0}) {
      for (const i32 span : {392, 393}) {
        SCOPED_TRACE(testing::Message() << r.name << " snap " << snap << " span " << span);
        fm::In in{.snap = snap, .fit = 40};
        bool found = false;
        for (i32 x = 300; x < 20000 && !found; ++x) {
          in.p1[0] = x;
          found = fm::run(in, r.twin).span == span;
        }
        ASSERT_TRUE(found);
        const fm::Out want = fm::run(in, r.twin);
        EXPECT_EQ(want.fit_path, span == 393 ? 'a' : snap ? 'b' : 'c');
        check(r, in);
        EXPECT_EQ(rd32(g(gl::no_fit)), span == 393 ? 1u : 0u);
        const std::vector<u32>& labels = harness::probes();
        const auto reached = [&](u32 a) { return std::find(labels.begin(), labels.end(), a + r.shift) != labels.end(); };
        EXPECT_EQ(reached(0x3902F0), span == 393);
        EXPECT_EQ(reached(0x3903E0), span == 392 && !snap);
        if (span == 392 && snap) {
          EXPECT_EQ(s32(tk::at(in.slot) + tk::depth_fit.off), 0);
        }
      }
    }
  }
}

// ---- the snap flag ------------------------------------------------------------------------------------

// With the snap flag the tracking record is written without smoothing
// (+0x28 = +0x2C = 0, +0x30 the fit's own value) and P, H and R are stored
// as they are, whatever the old record held; without it they are smoothed.
TEST_F(Framing, TheSnapFlagWritesTheTrackingRecordUnsmoothed) {
  for (const Routine& r : kRoutines) {
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << r.name << (wide ? " wide" : " narrow"));
      fm::In in{.p0 = {-300, 0, 0}, .p1 = {wide ? 900 : 300, 0, 0}, .pitch = 0x1200, .heading = 0x3F000,
                .third = 0x4567, .view = {1, -1000, -7000, 0x30000, 0x100, 7, 8}, .step = 50, .zoom = 600, .fit = 999};
      check(r, in);
      EXPECT_EQ(fm::run(in, r.twin).fit_path, wide ? 'a' : 'b');
      EXPECT_EQ(s32(tk::at(in.slot) + tk::depth_step.off), 0);
      EXPECT_EQ(s32(tk::at(in.slot) + tk::depth_offset.off), 0);
      if (!wide) {
        EXPECT_EQ(s32(tk::at(in.slot) + tk::depth_fit.off), 0);
      }
      EXPECT_EQ(s32(pl::at(in.slot) + pl::pitch.off), 0x1200);
      EXPECT_EQ(s32(pl::at(in.slot) + pl::heading.off), 0x3F000);
      EXPECT_EQ(s32(pl::at(in.slot) + pl::third.off), 0x4567);
      EXPECT_EQ(s32(pl::at(in.slot) + pl::clamped.off), 8) << "carried over";
      EXPECT_EQ(s32(tk::at(in.slot) + tk::moving.off), in.moving) << "only slot 0 without the snap flag";
      // The same call without the flag smooths: the tracking record moves.
      in.snap = 0;
      check(r, in);
      EXPECT_NE(s32(tk::at(in.slot) + tk::depth_offset.off), 0);
    }
  }
}

// In the wide fit without the snap flag a stored correction far from the
// fit's own moves by a quarter or an eighth of the difference, shifted
// after the multiply: 0x30000000 below, its 4 (c - p) has bit 31 set; 0x0C000000 above, its
// 16 (p - c) too. The shifts are arithmetic.
TEST_F(Framing, AWideCorrectionFarFromTheFitsWraps) {
  for (const Routine& r : kRoutines) {
    for (const i32 fit : {-0x30000000, 0x0C000000}) {
      SCOPED_TRACE(testing::Message() << r.name << " " << fit);
      fm::In in{.snap = 0, .fit = fit};
      bool found = false;
      for (i32 x = 300; x < 20000 && !found; ++x) {
        in.p1[0] = x;
        found = fm::run(in, r.twin).fit_path == 'a';
      }
      ASSERT_TRUE(found);
      const fm::Out want = fm::run(in, r.twin);
      EXPECT_EQ(want.fit < 0, fit < 0);
      check(r, in);
    }
  }
}

// In the narrow fit without the snap flag a stored correction of 80 decays
// to 70 and one of -64 to -62 in one call, 0 stays 0.
TEST_F(Framing, TheStoredCorrectionDecays) {
  for (const Routine& r : kRoutines) {
    for (const auto& [from, to] : {std::pair{80, 70}, {-64, -62}, {0, 0}, {1, 1}, {-1, -1}, {7, 7}, {8, 7}}) {
      SCOPED_TRACE(testing::Message() << r.name << " " << from);
      const fm::In in{.snap = 0, .fit = from};
      ASSERT_EQ(fm::run(in, r.twin).fit_path, 'c');
      check(r, in);
      EXPECT_EQ(s32(tk::at(in.slot) + tk::depth_fit.off), to);
    }
  }
}

// In the narrow fit without the snap flag the left point is nudged in
// when it projects below -68 (-69, not -68), the right one when it
// projects at 69 or more (69, not 68).
TEST_F(Framing, TheNarrowFitNudgesPastTheMargins) {
  struct N {
    bool left;
    i32 at;
    char want;
  };
  for (const Routine& r : kRoutines) {
    for (const N k : {N{true, -69, 'l'}, N{true, -68, '-'}, N{false, 69, 'r'}, N{false, 68, '-'}}) {
      SCOPED_TRACE(testing::Message() << r.name << (k.left ? " left " : " right ") << k.at);
      fm::In in{.snap = 0, .fit = 40};
      bool found = false;
      for (i32 x = -3000; x <= 3000 && !found; ++x) {
        in.p0 = {x, 0, -6000};
        in.p1 = {x + 60, 0, -6000};
        const fm::Out o = fm::run(in, r.twin);
        found = o.fit_path == 'c' && o.narrow != 'm' && (k.left ? o.xl : o.xr) == k.at && (k.left || o.xl >= -68);
      }
      ASSERT_TRUE(found);
      EXPECT_EQ(fm::run(in, r.twin).narrow, k.want);
      check(r, in);
      // The narrow fit's own words: 21 to the first nudge test, its 3; the
      // left nudge 8, else the second test 3 and the right nudge 8.
      harness::reset_run();
      EXPECT_EQ(harness::own_cycles(r.start, 0x3903E0 + r.shift, 0x39048C + r.shift, framing_setup(in, r.twin)).own,
                21u + 3 + (k.want == 'l' ? 8 : 3 + (k.want == 'r' ? 8 : 0)));
    }
  }
}

// ---- the height of slot 1 -----------------------------------------------------------------------------

// For slot 1 with P > 0 the smoothed offset (gp-0x6FA8; the twin's
// gp-0x6FA4) moves toward its target by at most 28 (or takes it under the
// snap flag); the target is 0 (the twin's -300) below a = -1000. Other slots
// and P <= 0 leave it alone.
TEST_F(Framing, TheHeightOffsetOfSlotOne) {
  struct H {
    const char* what;
    u32 slot;
    i32 pitch, snap, y, from, want;
  };
  // y = -5000 at a pitch of 0x1000 (cos 0.92) gives a < -1000: the low target.
  const H cases[] = {
      {"low a: toward it by 28", 1, 0x1000, 0, -5000, 100, 72},
      {"low a: from below by 28", 1, 0x1000, 0, -5000, -100, -72},
      {"low a: within 28 takes the target", 1, 0x1000, 0, -5000, 28, 0},
      {"low a: 29 away moves 28", 1, 0x1000, 0, -5000, -29, -1},
      {"low a: 29 above moves 28", 1, 0x1000, 0, -5000, 29, 1},
      {"low a, snap: the target", 1, 0x1000, 1, -5000, 100, 0},
      {"P < 0: untouched", 1, -0x1000, 0, -5000, 100, 100},
      {"P = 0: untouched", 1, 0, 0, -5000, 100, 100},
      {"slot 2: untouched", 2, 0x1000, 0, -5000, 100, 100},
  };
  for (const Routine& r : kRoutines) {
    const i32 low = r.twin.offset;  // the low target: values are relative to it
    for (const H& k : cases) {
      SCOPED_TRACE(testing::Message() << r.name << ": " << k.what);
      const bool moved = k.slot == 1 && k.pitch > 0;
      const fm::In in{.p0 = {-300, k.y, 0}, .p1 = {300, k.y, 0}, .slot = k.slot, .pitch = k.pitch, .snap = k.snap,
                      .smoothed = k.from + (moved ? low : 0)};
      check(r, in);
      EXPECT_EQ(s32(gw(r.twin.smoothed)), k.want + (moved ? low : 0));
    }
    // A high a: the target (512 (a + 1000)) / 640 with the snap flag.
    const fm::In high{.p0 = {-300, 2000, 0}, .p1 = {300, 2000, 0}, .slot = 1, .pitch = 0x1000, .snap = 1};
    check(r, high);
    EXPECT_GT(s32(gw(r.twin.smoothed)), 100);
  }
}

// ---- the angles ------------------------------------------------------------------------------------

// Without the snap flag the heading and the pitch move by a signed 18-bit
// step: across the wrap from 0x3FFFF to 0 they keep counting up (or down).
TEST_F(Framing, TheAnglesStayContinuousAcrossTheWrap) {
  struct A {
    i32 old_angle, angle, want;
  };
  for (const Routine& r : kRoutines) {
    for (const A k : {A{0x3FFF0, 0x10, 0x40010}, A{0x10, 0x3FFF0, -0x10}, A{0x100, 0x20100, 0x100 - 0x20000},
                      A{0x100, 0x200FF, 0x200FF}, A{0x1000, 0x1000, 0x1000}}) {
      SCOPED_TRACE(testing::Message() << r.name << std::hex << " 0x" << k.old_angle << " to 0x" << k.angle);
      const fm::In in{.pitch = k.angle, .heading = k.angle, .snap = 0,
                      .view = {0, -1200, -8000, k.old_angle, k.old_angle, 0, 3}};
      check(r, in);
      EXPECT_EQ(s32(pl::at(in.slot) + pl::heading.off), k.want);
      EXPECT_EQ(s32(pl::at(in.slot) + pl::pitch.off), k.want);
    }
  }
}

// ---- a slot of -1 -------------------------------------------------------------------------------------

// The slot is not checked: -1 frames the placement record 28 bytes before
// the array and the tracking record 60 bytes before its own (over
// placement slots 3 and 4, whose words the routine leaves but the four it
// stores), as the model says.
TEST_F(Framing, ASlotOfMinusOneUsesTheRecordsBeforeTheArrays) {
  for (const Routine& r : kRoutines) {
    for (const i32 snap : {1, 0}) {
      SCOPED_TRACE(testing::Message() << r.name << " snap " << snap);
      const fm::In in{.slot = 0xFFFFFFFFu, .snap = snap, .zoom = 40, .fit = 33};
      harness::Setup s = framing_setup(in, r.twin);
      s.writes = s.writes + Spans{{pl::at(in.slot), pl::kBytes}, {tk::at(in.slot), tk::kBytes}};
      harness::reset_run();
      const harness::Outcome o = harness::checked_run(r.start, s);
      EXPECT_TRUE(o.finished);
      expect_model(in, fm::run(in, r.twin), r.twin);
      EXPECT_EQ(pl::at(in.slot), pl::kArray - pl::kBytes);
    }
  }
}

// ---- slot 0's movement flag -------------------------------------------------------------------------

// 0x8B916C becomes 1 exactly when the eye moved by at least 1001 in squared
// x, z distance (1001 is no sum of two squares: 1000 gives 0, 1009 gives 1);
// another slot or the snap flag leaves it.
TEST_F(Framing, SlotZerosMovementFlag) {
  for (const Routine& r : kRoutines) {
    for (const i32 want_sq : {1000, 1009}) {
      SCOPED_TRACE(testing::Message() << r.name << " " << want_sq);
      fm::In in{.slot = 0, .snap = 0, .moving = 7};
      bool found = false;
      // The eye about the distance before the points: a small move.
      for (i32 dx = -150; dx <= 150 && !found; ++dx)
        for (i32 dz = -1300; dz <= -300 && !found; ++dz) {
          in.view[0] = dx;
          in.view[2] = dz;
          const fm::Out o = fm::run(in, r.twin);
          const i32 mx = o.view[0] - in.view[0], mz = o.view[2] - in.view[2];
          found = mx * mx + mz * mz == want_sq;
        }
      ASSERT_TRUE(found);
      check(r, in);
      EXPECT_EQ(s32(tk::at(0) + tk::moving.off), want_sq >= 1001 ? 1 : 0);
      // The snap flag, or slot 2, leaves the word as it was.
      for (const bool snap : {true, false}) {
        fm::In other = in;
        if (snap) other.snap = 1;
        else other.slot = 2;
        check(r, other);
        EXPECT_EQ(s32(tk::at(other.slot) + tk::moving.off), 7);
      }
    }
  }
}

// The squared step is a 32-bit sum: it meets 1001 exactly (which no two
// squares make) when it wraps. The eye is turned from the old position
// through a product whose low word only keeps z's low 20 bits, so an old z
// moved by m 2^20 frames the same and steps m 2^20 less; the correction F
// sets dz's low bits. Then dx^2 + dz^2 is 1001 modulo 2^32: moved.
TEST_F(Framing, SlotZerosMovementFlagAtAWrappedSquaredStepOf1001) {
  for (const Routine& r : kRoutines) {
    SCOPED_TRACE(r.name);
    fm::In in{.slot = 0, .snap = 0, .view = {0, -1200, -8000, 0, 0, 0, 1}, .moving = 7, .zoom = 0, .fit = 0x200000};
    const auto steps = [&r](const fm::In& k) {
      const fm::Out o = fm::run(k, r.twin);
      return std::pair{fm::sub(o.view[0], k.view[0]), fm::sub(o.view[2], k.view[2])};
    };
    const auto t_of = [](i32 f) { return f - f / 8; };  // the decayed correction, taken off the depths
    const auto [dx0, dz0] = steps(in);
    const i32 w2_0 = fm::run(in, r.twin).w[2];
    // dz's low 21 bits: a root of 1001 - dx^2, odd, in -2^19..2^19.
    const u32 want = (1001u - static_cast<u32>(dx0) * static_cast<u32>(dx0)) & 0x1FFFFFu;
    ASSERT_EQ(want & 7u, 1u);
    i32 root = 0;
    for (u32 x = 1; x < (1u << 20) && root == 0; x += 2)
      if (((x * x) & 0x1FFFFFu) == want) root = x >= (1u << 19) ? static_cast<i32>(x) - (1 << 20) : static_cast<i32>(x);
    ASSERT_NE(root, 0);
    const i32 w2 = w2_0 + static_cast<i32>((static_cast<u32>(root - w2_0)) & 0xFFFFFu);
    const i32 t = t_of(in.fit) + (w2 - w2_0);
    bool found = false;
    for (i32 f = static_cast<i32>(8ll * t / 7) - 16; f <= static_cast<i32>(8ll * t / 7) + 16 && !found; ++f) {
      fm::In k = in;
      k.fit = f;
      found = steps(k) == std::pair{dx0, root};
      if (found) in.fit = f;
    }
    ASSERT_TRUE(found);
    // m 2^20 off the old z: 2^21 root m takes the rest.
    const u32 rest = (static_cast<u32>(dx0) * static_cast<u32>(dx0) + static_cast<u32>(root) * static_cast<u32>(root) - 1001u) >> 21;
    u32 inverse = static_cast<u32>(root);
    for (int i = 0; i < 5; ++i) inverse *= 2u - static_cast<u32>(root) * inverse;
    const u32 m = (rest * inverse) & 0x7FFu;
    in.view[2] = fm::add(in.view[2], static_cast<i32>(m << 20));
    const auto [dx, dz] = steps(in);
    ASSERT_EQ(dx, dx0);
    EXPECT_EQ(static_cast<u32>(dx) * static_cast<u32>(dx) + static_cast<u32>(dz) * static_cast<u32>(dz), 1001u);
    check(r, in);
    EXPECT_EQ(s32(tk::at(0) + tk::moving.off), 1);
  }
}

// ---- zero divisors ------------------------------------------------------------------------------------

std::string break_line(u32 at, u32 ra) {
  char w[64];
  std::snprintf(w, sizeof w, "[ee] break at 0x%08X (ra 0x%08X)", at, ra);
  return w;
}

// A zero divisor reports the BREAK after its guard and goes on with the
// console's quotient: f = 0 at each division by f, gp-0x7420 = 0 in the
// forced pan, v_left + v_right = 0 in the weighted centre.
TEST_F(Framing, ZeroDivisorsBreakAndGoOn) {
  struct Z {
    const char* what;
    fm::In in;
    std::vector<u32> breaks;  // of one run, in 0x38FD90's body
  };
  fm::In sum_zero{.p0 = {-300, 0, 0}, .p1 = {300, 0, 0}, .pitch = 0x8000};
  bool found = false;
  for (i32 y = -20000; y <= 20000 && !found; y += 1) {
    sum_zero.p1[1] = y;
    const fm::Out o = fm::run(sum_zero, fm::kFirst);
    found = o.fit_path == 'b' && o.breaks == 1;
  }
  ASSERT_TRUE(found);
  fm::In sum_zero_c{.p0 = {-300, 0, 0}, .p1 = {300, 0, 0}, .pitch = 0x8000, .snap = 0};
  found = false;
  for (i32 y = -20000; y <= 20000 && !found; y += 1) {
    sum_zero_c.p1[1] = y;
    const fm::Out o = fm::run(sum_zero_c, fm::kFirst);
    found = o.fit_path == 'c' && o.narrow == 'm' && o.breaks == 1;
  }
  ASSERT_TRUE(found);
  const Z cases[] = {
      // With f = 0 both projections are 0: the narrow fit.
      {"f = 0, following", {.f = 0, .snap = 0}, {0x3903F4, 0x390410, 0x390B84}},
      {"f = 0, snap", {.f = 0}, {0x390B84}},
      {"g = 0, the left point forced", {.kind_a = 0x18, .p0 = {-200, 0, -7500}, .p1 = {200, 0, -7400}, .snap = 0,
                                        .g = 0, .f3_a = 1, .flags_a = 0x400}, {0x390B48}},
      {"g = 0, the right point forced", {.kind_a = 0x18, .p0 = {200, 0, -7500}, .p1 = {-200, 0, -7400}, .snap = 0,
                                         .g = 0, .f3_a = 1, .flags_a = 0x400}, {0x390B5C}},
      {"v_left + v_right = 0", sum_zero, {0x3902CC}},
      {"v_left + v_right = 0 in the smoothed narrow fit", sum_zero_c, {0x3904B0}},
  };
  for (const Routine& r : kRoutines) {
    for (const Z& k : cases) {
      SCOPED_TRACE(testing::Message() << r.name << ": " << k.what);
      const fm::Out want = fm::run(k.in, r.twin);
      EXPECT_EQ(want.breaks, static_cast<int>(k.breaks.size()));
      harness::reset_run();
      testsupport::StderrCapture err;
      const harness::Outcome o = harness::checked_run(r.start, framing_setup(k.in, r.twin));
      EXPECT_TRUE(o.finished);
      expect_model(k.in, want, r.twin);
      std::vector<std::string> lines;
      for (const std::string& l : err.lines())
        if (l.find("[ee] break") != std::string::npos) lines.push_back(l);
      std::vector<std::string> want_lines;
      for (int run = 0; run < 4; ++run)  // the three modes and the plain run checked_run gives back
        for (u32 at : k.breaks) want_lines.push_back(break_line(at + r.shift, r.ra));
      EXPECT_EQ(lines, want_lines);
    }
  }
}

// ---- resumed runs ----------------------------------------------------------------------------------

// 0x38FD90's head passes to the body at entry 1 (0x390000), or at entry 3
// (0x390090) on the snap path, at the same depth; a run resumed there, or
// at 0x390038, the loop head 0x3900C8, the height 0x390800 or the return
// point 0x390DD0 (the twin's loop head 0x391698 and return point 0x3923B8),
// from the context, frame and records a run from the start had there,
// gives the same results.
struct Capture {
  u32 at = 0;
  bool taken = false;
  EeContext ctx{};
  std::vector<u8> frame = {}, placed = {}, tracking = {};
  u32 no_fit = 0, smoothed = 0;
  i32 smoothed_at = 0;
};
Capture g_capture;
void (*g_before)(EeContext&, u32) = nullptr;
void capture_probe(EeContext& c, u32 addr) {
  g_before(c, addr);
  if (addr == g_capture.at && !g_capture.taken) {
    g_capture.taken = true;
    g_capture.ctx = c;
    g_capture.frame.assign(ram(kFrameSp), ram(kFrameSp) + kFrame);
    g_capture.placed.assign(ram(pl::kArray), ram(pl::kArray) + pl::kBytes * pl::kSlots);
    g_capture.tracking.assign(ram(tk::kFirst), ram(tk::kFirst) + tk::kBytes * tk::kCount);
    g_capture.no_fit = rd32(g(gl::no_fit));
    g_capture.smoothed = rd32(gw(g_capture.smoothed_at));
  }
}

TEST_F(Framing, ResumingInsideTheBodyGivesTheSameResults) {
  struct R {
    const Routine* r;
    i32 snap;
    u32 at;
  };
  const Routine* first = &kRoutines[0];
  for (const R k : {R{first, 0, 0x390000}, R{first, 1, 0x390090}, R{first, 0, 0x390038}, R{first, 0, 0x3900C8},
                    R{first, 1, 0x3900C8}, R{first, 0, 0x390800}, R{first, 1, 0x390800}, R{first, 0, 0x390DD0},
                    R{&kTwin, 0, 0x391698}, R{&kTwin, 1, 0x391698}, R{&kTwin, 0, 0x3923B8}}) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << k.at << " snap " << k.snap);
    const fm::Twin& twin = k.r->twin;
    const fm::In in{.p0 = {-700, 100, 0}, .p1 = {800, -50, 40}, .slot = 1, .pitch = 0x800, .heading = 0x1000,
                    .snap = k.snap, .view = {50, -1100, -7900, 0x900, 0xF00, 0, 4}};
    harness::reset_run();
    g_capture = Capture{.at = k.at, .smoothed_at = twin.smoothed};
    g_before = kit::probe_hook;
    kit::probe_hook = &capture_probe;
    const harness::Outcome whole = harness::run(k.r->start, harness::Mode::plain, framing_setup(in, twin));
    kit::probe_hook = g_before;
    ASSERT_TRUE(whole.finished);
    ASSERT_TRUE(g_capture.taken);
    expect_model(in, fm::run(in, twin), twin);
    const std::vector<u8> placed(ram(pl::kArray), ram(pl::kArray) + pl::kBytes * pl::kSlots);
    const std::vector<u8> tracking(ram(tk::kFirst), ram(tk::kFirst) + tk::kBytes * tk::kCount);
    const Capture at = g_capture;
    harness::Setup resumed = framing_setup(in, twin);
    const auto init = resumed.init;
    resumed.init = [init, at](EeContext& c) {
      init(c);
      for (u32 r = 1; r < 32; ++r) c.gpr[r] = at.ctx.gpr[r];
      c.lo = at.ctx.lo;
      c.hi = at.ctx.hi;
      std::memcpy(ram(kFrameSp), at.frame.data(), kFrame);
      std::memcpy(ram(pl::kArray), at.placed.data(), at.placed.size());
      std::memcpy(ram(tk::kFirst), at.tracking.data(), at.tracking.size());
      wr32(g(gl::no_fit), at.no_fit);
      wr32(gw(at.smoothed_at), at.smoothed);
    };
    resumed.frame = kFrame;
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(k.at, resumed);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(std::vector<u8>(ram(pl::kArray), ram(pl::kArray) + pl::kBytes * pl::kSlots), placed);
    EXPECT_EQ(std::vector<u8>(ram(tk::kFirst), ram(tk::kFirst) + tk::kBytes * tk::kCount), tracking);
    expect_model(in, fm::run(in, twin), twin);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, whole.ctx.gpr[r].lo) << r;
  }
}

// The head's runs out of the unit: the labels of one run, at the same
// depth (no call between the head and the body).
TEST_F(Framing, TheHeadRunsIntoTheBodyAtEntryOneOrThree) {
  for (const i32 snap : {0, 1}) {
    harness::reset_run();
    harness::checked_run(kStart, framing_setup({.snap = snap}));
    const std::vector<u32>& labels = harness::probes();
    const auto at = std::find_if(labels.begin(), labels.end(), [](u32 a) { return a >= kBody; });
    ASSERT_NE(at, labels.end());
    EXPECT_EQ(*at, snap ? 0x390090u : 0x390000u);
    EXPECT_EQ(at[-1], 0x38FEA0u);
  }
  EXPECT_EQ(kit::entry_number<0x390000>(0x390000), 1);
  EXPECT_EQ(kit::entry_number<0x390000>(0x390090), 3);
}

// ---- cycles ----------------------------------------------------------------------------------------

// The head's own blocks: to the clear 23, the kinds and the first kind
// test 19, the seven others and the J 16 (a kind 0x17 of A: the flag 2),
// the record's call 8, the rest to the snap test 87, the old heading 1
// without the snap flag.
// The body with the snap flag, the narrow fit, slot 2 and no forced pan:
// the eye 13 and the index 1, the loop 2 x 40, the depth and sides 62, the
// span 16, the snap test 2, the centre 10 and 8, the height 13 and 21, the
// zoom 5 and 22, its snap block 3, its store 3, the forced flags 25 (and
// the pair's test 2 with a negative W2), the view 4 and 52, the snap
// record 9, the call 4, the restores 14.
// The twin: the same head to the set-up and its snap test 64, its snap eye
// 8 and the index 1, the same body from the loop head, its restores 13.
TEST_F(Framing, OwnCycles) {
  const fm::In snap{};
  const fm::Out o = fm::run(snap, fm::kFirst);
  ASSERT_EQ(o.fit_path, 'b');
  const u64 head_snap = 23 + 19 + 16 + 8 + 87;
  const u64 from_loop = 2 * 40 + 62 + 16 + 2 + 10 + 8 + 13 + 21 + 5 + 22 + 3 + 3 + 25 + (o.w[2] < 0 ? 2 : 0) + 4 + 52 + 9 + 4;
  const u64 body_snap = 13 + 1 + from_loop + 14;
  EXPECT_EQ(harness::own_cycles(kStart, kStart, kBody, framing_setup(snap)).own, head_snap);
  EXPECT_EQ(harness::own_cycles(kStart, kBody, kEnd, framing_setup(snap)).own, body_snap);
  const fm::In kind{.kind_a = 0x17};
  EXPECT_EQ(harness::own_cycles(kStart, kStart, kBody, framing_setup(kind)).own, 23u + 19 + 2 + 8 + 87);
  const fm::In follow{.snap = 0};
  EXPECT_EQ(harness::own_cycles(kStart, kStart, kBody, framing_setup(follow)).own, head_snap + 1);
  EXPECT_EQ(harness::own_cycles(kTwin.start, kTwin.start, kTwin.end, framing_setup(snap, kTwin.twin)).own,
            23u + 19 + 16 + 8 + 64 + 8 + 1 + from_loop + 13);
}

// ---- the sweep -------------------------------------------------------------------------------------

TEST_F(Framing, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entered past its start, a routine returns to a frame's zero
  const fm::In in{.slot = 1};
  harness::Setup s = framing_setup(in);
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    // The registers the head leaves: the records, the slot, f, the sine
    // table and the tracking record.
    c.gpr[s0].lo = kX;
    c.gpr[s1].lo = kY;
    c.gpr[s5].lo = 1;
    c.gpr[s7].lo = tk::at(1);
    c.gpr[fp].lo = 256;
    c.gpr[a3].lo = game_records::sine::kAddress;
    c.gpr[t0].lo = kSp + 0x20;
    c.gpr[t1].lo = kSp + 0x30;
    c.gpr[t3].lo = 0;
    wr32(kSp + 0xFC, kSp + 0x40);
  };
  s.writes = s.writes + Spans{{gw(kTwin.twin.smoothed), 4}};
  s.frame = kFrame;
  s.max_dispatches = 200;
  const std::vector<u32> head = harness::entries_in<L0>({{kStart, kBody}});
  const std::vector<u32> body = harness::entries_in<L1>({{kBody, kEnd}, {kTwin.start, kTwin.end}});
  EXPECT_EQ(head.size() - 1, 3u);
  EXPECT_EQ(body.size() - 1, 6u + 5u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L0>(head, s)));
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L1>(body, s)));
}

}  // namespace
