// The light record matrices and the turned direction of unit 0x350000 (with
// the harness probes) over the zero fill of unit 0x354000, the scale of unit
// 0x348000 and the sine and cosine of units 0x404000 and 0x408000; 0x366EC8
// (the view's yaw) is a recording stub answering a scripted float. The
// factor of a served ambient-clear request is game data: a fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/generated/00350000/light_record.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u12_light_record;
using u12_unit::bf;
using L350 = kit::UnitInfo<0x350000>;

constexpr u32 kMatrices = 0x353A70, kMatricesEnd = 0x353C40, kTurned = 0x353C88, kTurnedEnd = 0x353D58;
constexpr u32 kYaw = 0x366EC8;
constexpr i32 kGameMode = -0x74D0, kClearFactor = -0x79F4;
constexpr u32 kOut = 0x100800;
constexpr float kScale = 2.0f, kFactor = 0.5f;

// Directions whose every lane differs, colours and the ambient with exact
// products, the record's w words non-zero.
void place_lights(u32 index, i16 mode, i16 request) {
  place_records();
  const u32 r = record_at(index);
  for (u32 i = 0; i < 3; ++i) {
    const float b = static_cast<float>(i + 1);
    u12_unit::put_vec(r + 0x10 + 16 * i, {0.5f * b, -0.25f * b, 0.75f * b, 7.0f});
    u12_unit::put_vec(r + 0x40 + 16 * i, {10.0f * b, 20.0f * b, 30.0f * b, 5.0f});
  }
  u12_unit::put_vec(r + 0x70, {0.125f, 0.25f, 0.375f, 1.0f});
  wr32(kGp + kColourScale, fb(kScale));
  wr32(kGp + kClearFactor, fb(kFactor));
  wr16(kGp + kGameMode, static_cast<u16>(mode));
  wr16(kGp + kAmbientClear, 0);
  wr16(kGp + kAmbientClear + 2, 0);
  wr16(kGp + kAmbientClear + 2 * index, static_cast<u16>(request));
  std::memset(ram(kOut), 0xA5, 0x100);
}

class Turned : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

testing::AssertionResult near(u32 got, double want) {
  const double g = bf(got);
  if (std::fabs(g - want) <= 1e-6 * std::max(1.0, std::fabs(want))) return testing::AssertionSuccess();
  return testing::AssertionFailure() << g << " is not " << want;
}

// One turn case: the record, the game mode, the yaw 0x366EC8 answers and the
// routine's own charge; its run with the yaw scripted, the angle it must use.
struct Turn {
  const char* what;
  u32 index;
  i16 mode;
  float yaw;
  u64 own;
  float angle() const { return mode == 4 ? yaw : 0.0f; }
};

harness::Setup turn_run(const Turn& k, Spans writes) {
  harness::script(kYaw, {.v0 = 0, .f0 = fb(k.yaw), .writes = {}});
  return run_with(
      [k](EeContext& c) {
        place_lights(k.index, k.mode, 0);
        u12_unit::set_registers(c, {{a0, k.index}, {a1, kOut}});
      },
      std::move(writes));
}

// Mode 4 takes the view's yaw; any other mode turns by 0, which leaves the
// plain transpose (row 3 and the fourth column zero).
TEST_F(Turned, MatricesTurnTheDirectionsAndScaleTheColours) {
  const Turn cases[] = {{"mode 3", 0, 3, 0.0f, 151}, {"mode 3, record 1", 1, 3, 0.0f, 151},
               {"mode 4, a yaw of pi/2", 0, 4, static_cast<float>(std::numbers::pi / 2), 154},
               {"mode 4, a yaw of -0.5", 1, 4, -0.5f, 154}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 r = record_at(k.index);
    const harness::Setup s = turn_run(k, {{kOut, 0x80}});
    const harness::Outcome o = harness::checked_run(kMatrices, s);
    const float th = k.angle();
    const double sn = std::sin(th), cs = std::cos(th);
    for (u32 i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const u32 d = r + 0x10 + 16 * i;
      const double x = bf(rd32(d)), z = bf(rd32(d + 8));
      if (th == 0.0f) {  // exactly the transpose
        EXPECT_EQ(rd32(kOut + 4 * i), rd32(d));
        EXPECT_EQ(rd32(kOut + 0x20 + 4 * i), rd32(d + 8));
      } else {
        EXPECT_TRUE(near(rd32(kOut + 4 * i), x * cs + z * sn));
        EXPECT_TRUE(near(rd32(kOut + 0x20 + 4 * i), z * cs - x * sn));
      }
      EXPECT_EQ(rd32(kOut + 0x10 + 4 * i), rd32(d + 4));  // y as it is
      for (u32 n = 0; n < 4; ++n)
        EXPECT_EQ(rd32(kOut + 0x40 + 16 * i + 4 * n), fb(bf(rd32(r + 0x40 + 16 * i + 4 * n)) * kScale)) << n;
    }
    for (u32 n = 0; n < 4; ++n) {
      EXPECT_EQ(rd32(kOut + 0x30 + 4 * n), 0u) << "row 3, " << n;
      EXPECT_EQ(rd32(kOut + 0x0C + 16 * n), 0u) << "column 3, row " << n;
      EXPECT_EQ(rd32(kOut + 0x70 + 4 * n), fb(bf(rd32(r + 0x70 + 4 * n)) * kScale)) << "ambient " << n;
    }
    EXPECT_EQ(rd32(kOut + 0x80), 0xA5A5A5A5u);
    EXPECT_EQ(u12_unit::targets(o.calls), k.mode == 4 ? std::vector<u32>{kYaw} : std::vector<u32>{});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kMatrices, kMatrices, kMatricesEnd, s).own, k.own);
  }
}

// Record r's three colour rows scaled into the output and its ambient
// (fixture 0.125, 0.25, 0.375, 1.0) scaled, then cleared but for its z.
void expect_colours_and_cleared_ambient(u32 r) {
  for (u32 i = 0; i < 3; ++i)
    for (u32 n = 0; n < 4; ++n)
      EXPECT_EQ(rd32(kOut + 0x40 + 16 * i + 4 * n), fb(bf(rd32(r + 0x40 + 16 * i + 4 * n)) * kScale * kFactor))
          << i << " " << n;
  const float ambient[4] = {0.125f, 0.25f, 0.375f, 1.0f};
  for (u32 n = 0; n < 4; ++n) EXPECT_EQ(rd32(kOut + 0x70 + 4 * n), fb(ambient[n] * kScale)) << n;
  EXPECT_EQ(rd32(r + 0x70), 0u);
  EXPECT_EQ(rd32(r + 0x74), 0u);
  EXPECT_EQ(rd32(r + 0x78), fb(0.375f));  // z stays
  EXPECT_EQ(rd32(r + 0x7C), 0u);
}

// The request shows in this output's colours only; the record's ambient x,
// y and w are cleared after this output's ambient, so the next call sees it.
TEST_F(Turned, AnAmbientClearRequestTakesEffectOnTheNextCall) {
  const u32 r = record_at(1);
  const Spans writes = {{kOut, 0x80}, {r + 0x70, 8}, {r + 0x7C, 4}, {kGp + kAmbientClear + 2, 2}};
  const harness::Setup first = run_with(
      [](EeContext& c) {
        place_lights(1, 3, 1);
        u12_unit::set_registers(c, {{a0, 1}, {a1, kOut}});
      },
      writes);
  const harness::Outcome o1 = harness::checked_run(kMatrices, first);
  expect_colours_and_cleared_ambient(r);
  EXPECT_EQ(rd16(kGp + kAmbientClear + 2), 0u);
  EXPECT_EQ(harness::own_cycles(kMatrices, kMatrices, kMatricesEnd, first).own, 166u);
  EXPECT_EQ(o1.ctx.gpr[sp].lo, kSp);

  // The next call from the state the first left.
  std::vector<u8> after(ram(record_at(0)), ram(record_at(0)) + 2 * record::kBytes);
  const harness::Setup next = run_with(
      [after](EeContext& c) {
        place_lights(1, 3, 0);
        std::memcpy(ram(record_at(0)), after.data(), after.size());
        u12_unit::set_registers(c, {{a0, 1}, {a1, kOut}});
      },
      {{kOut, 0x80}});
  harness::checked_run(kMatrices, next);
  for (u32 i = 0; i < 3; ++i)
    EXPECT_EQ(rd32(kOut + 0x40 + 16 * i), fb(bf(rd32(r + 0x40 + 16 * i)) * kScale)) << i;  // no factor now
  const float next_ambient[4] = {0.0f, 0.0f, 0.375f * kScale, 0.0f};
  for (u32 n = 0; n < 4; ++n) EXPECT_EQ(rd32(kOut + 0x70 + 4 * n), fb(next_ambient[n])) << n;
}

TEST_F(Turned, TurnedDirectionOfDirectionZero) {
  const Turn cases[] = {{"mode 3", 0, 3, 0.0f, 44}, {"mode 5, record 1", 1, 5, 1.0f, 44},
               {"mode 4, a yaw of pi/2", 1, 4, static_cast<float>(std::numbers::pi / 2), 47}, {"mode 4, 0.3", 0, 4, 0.3f, 47}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 d = record_at(k.index) + 0x10;
    const harness::Setup s = turn_run(k, {{kOut, 16}});
    const harness::Outcome o = harness::checked_run(kTurned, s);
    const float th = k.angle();
    const double x = bf(rd32(d)), z = bf(rd32(d + 8));
    if (th == 0.0f) {
      EXPECT_EQ(rd32(kOut), rd32(d));
      EXPECT_EQ(rd32(kOut + 8), rd32(d + 8));
      EXPECT_EQ(o.ctx.fpr[0], 0x3F800000u);
    } else {
      EXPECT_TRUE(near(rd32(kOut), x * std::cos(th) + z * std::sin(th)));
      EXPECT_TRUE(near(rd32(kOut + 8), -x * std::sin(th) + z * std::cos(th)));
      EXPECT_TRUE(near(o.ctx.fpr[0], std::cos(th)));
    }
    EXPECT_EQ(rd32(kOut + 4), rd32(d + 4));
    EXPECT_EQ(rd32(kOut + 12), 0x3F800000u);  // w 1.0, not the record's 7.0
    EXPECT_EQ(u12_unit::targets(o.calls), k.mode == 4 ? std::vector<u32>{kYaw} : std::vector<u32>{});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kTurned, kTurned, kTurnedEnd, s).own, k.own);
  }
}

// Record index -1: the record 0x120 bytes below record 0 and its request
// halfword 2 below record 0's, HI of -1 times 0x120; a request of 0x8001 is
// served as any other non-zero one and handed back in v0 signed.
TEST_F(Turned, RecordIndexMinus1) {
  const u32 minus1 = 0xFFFFFFFFu, r = record_at(minus1), request = kGp + kAmbientClear - 2;
  {
    const harness::Setup s = run_with(
        [request](EeContext& c) {
          place_lights(0xFFFFFFFFu, 3, 0);
          wr16(request, 0x8001);
          c.gpr[a0].lo = ~u64{0};
          c.gpr[a1].lo = kOut;
        },
        {{kOut, 0x80}, {r + 0x70, 8}, {r + 0x7C, 4}, {request, 2}});
    const harness::Outcome o = harness::checked_run(kMatrices, s);
    for (u32 i = 0; i < 3; ++i) {
      const u32 d = r + 0x10 + 16 * i;
      EXPECT_EQ(rd32(kOut + 4 * i), rd32(d)) << i;
      EXPECT_EQ(rd32(kOut + 0x10 + 4 * i), rd32(d + 4)) << i;
      EXPECT_EQ(rd32(kOut + 0x20 + 4 * i), rd32(d + 8)) << i;
    }
    expect_colours_and_cleared_ambient(r);
    EXPECT_EQ(rd16(request), 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFF8001u)) << "the request as loaded";
    EXPECT_EQ(rd32(record_at(0) + 0x70), 0x10000u + 0x1000 + 0x70 / 4) << "record 0's ambient stays";
    EXPECT_EQ(o.ctx.hi.lo, ~u64{0}) << "HI of -1 times 0x120";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kMatrices, kMatrices, kMatricesEnd, s).own, 166u);
  }
  {
    const u32 d = r + 0x10;
    const harness::Setup s = run_with(
        [](EeContext& c) {
          place_lights(0xFFFFFFFFu, 3, 0);
          c.gpr[a0].lo = ~u64{0};
          c.gpr[a1].lo = kOut;
        },
        {{kOut, 16}});
    const harness::Outcome o = harness::checked_run(kTurned, s);
    EXPECT_EQ(rd32(kOut), rd32(d));
    EXPECT_EQ(rd32(kOut + 4), rd32(d + 4));
    EXPECT_EQ(rd32(kOut + 8), rd32(d + 8));
    EXPECT_EQ(rd32(kOut + 12), 0x3F800000u);
    EXPECT_EQ(o.ctx.hi.lo, ~u64{0}) << "HI of -1 times 0x120";
    EXPECT_EQ(harness::own_cycles(kTurned, kTurned, kTurnedEnd, s).own, 44u);
  }
}

TEST_F(Turned, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               place_lights(0, 4, 1);
                                               for (u32 off = 0; off < 0xC0; off += 16) wr64(kSp + off, 0x1000);
                                               wr32(kSp, kOut + 0x40);
                                               const bool late = harness::sweep_address() >= 0x353BC0;
                                               u12_unit::set_registers(c, {{a0, 0},
                                                                           {a1, kOut},
                                                                           {s0, 0},
                                                                           {s1, kOut},
                                                                           {s2, kRecord0},
                                                                           {s3, kOut + 0x40},
                                                                           {s5, 0},
                                                                           {s6, late ? kGp + kAmbientClear : 3},
                                                                           {s7, 0}});
                                             }),
                         .max_dispatches = 2000,
                         .writes = {{kOut, 0x80}, {kRecord0, record::kBytes}, {kGp + kAmbientClear, 4}},
                         .frame = 0xC0};
  const std::vector<u32> mine = harness::entries_in<L350>({{kMatrices, kMatricesEnd}, {kTurned, kTurnedEnd}});
  EXPECT_EQ(mine.size() - 1, 16u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L350>(mine, s)));
}

}  // namespace
