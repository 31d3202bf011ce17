// The light flash and the light requests of unit 0x350000 (with the harness
// probes), over its own blend and ramp and the real vector routines of unit
// 0x348000. 0x3A9698 (the status bit of unit 0x3A8000) is a recording stub
// answering a scripted v0. The weight per counter step and the distance of
// no effect are game data: fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "generated/units/common/light_records.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace light_records;
using u12_unit::bf;
using u12_unit::fb;
using u12_unit::put_vec;
using L350 = kit::UnitInfo<0x350000>;

constexpr u32 kClear = 0x353178, kStart = 0x3531F0, kStop = 0x353278, kRequest = 0x353280;
constexpr u32 kTick = 0x3532A0, kApply = 0x3532F0, kApplyEnd = 0x3533E8, kReset = 0x353658;
constexpr u32 kStatusBit = 0x3A9698;
constexpr u32 kGp = u12_unit::kGp;
constexpr u32 kSp = 0x1F0000, kIn = 0x100000;
constexpr u32 kArea = kBlockA, kAreaBytes = 0x1FC4580 - kBlockA;
constexpr u32 kGlobals = kGp + kColourScale, kGlobalsBytes = 0x1C;  // scale to the second request
constexpr u32 kCounter = kGp + kFlashCounter, kRequests = kGp + kAmbientClear;
constexpr u8 kMark = 0xC3;

constexpr u32 record(u32 i) { return kRecord0 + record::kBytes * i; }

i16 counter() { return static_cast<i16>(rd16(kCounter)); }
i16 request(u32 i) { return static_cast<i16>(rd16(kRequests + 2 * i)); }

// The light area and the globals around the flash full of a mark; the
// counter, the requests and the scale given.
void place_globals(i16 count, i16 req0, i16 req1, float scale) {
  std::memset(ram(kArea), kMark, kAreaBytes);
  std::memset(ram(kGlobals), kMark, kGlobalsBytes);
  wr16(kCounter, static_cast<u16>(count));
  wr16(kRequests, static_cast<u16>(req0));
  wr16(kRequests + 2, static_cast<u16>(req1));
  wr32(kGlobals, fb(scale));
  wr32(kGp + kHold1, 0);
  wr32(kGp + kHold2, 0);
}

testing::AssertionResult marked_outside(u32 at, u32 n, const Spans& spans) {
  return u12_unit::marked_outside(at, n, kMark, spans);
}

// The game's registers, and VF0's w of 1.0 that the console wires in (the
// normalise divides it by the length).
harness::Setup run_with(std::function<void(EeContext&)> more, Spans writes) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [more](EeContext& c) {
                                u12_unit::vf0_w_one(c);
                                more(c);
                              }),
          .memory = {{ram(kArea), kAreaBytes}, {ram(kGlobals), kGlobalsBytes}},
          .writes = std::move(writes)};
}

class Flash : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// ---- starting, stopping and clearing ------------------------------------------------------------

TEST_F(Flash, StartCopiesThePositionAndTheColourIntoBothRecords) {
  const struct {
    const char* what;
    u32 offset;  // of a0 from the position's quadword: LQ drops the low four bits
    u8 colour[3];
  } cases[] = {{"aligned", 0, {200, 0, 255}}, {"a0 + 8", 8, {1, 128, 7}}, {"a0 + 15", 15, {255, 255, 255}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Spans writes = {{kFlashPosition, 16}, {record(0) + record::flash_colour, 16},
                          {record(1) + record::flash_colour, 16}, {kCounter, 2}};
    const harness::Setup s = run_with(
        [&k](EeContext& c) {
          place_globals(-3, 1, 0, 2.0f);
          put_vec(kIn, {1.5f, -2.25f, 1000.0f, 7.0f});
          std::memcpy(ram(kIn + 0x20), k.colour, 3);
          ram(kIn + 0x23)[0] = 0x77;  // a fourth byte is not read
          c.gpr[a0].lo = kIn + k.offset;
          c.gpr[a1].lo = kIn + 0x20;
        },
        writes);
    const harness::Outcome o = harness::checked_run(kStart, s);
    EXPECT_EQ(std::memcmp(ram(kFlashPosition), ram(kIn), 16), 0);
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const u32 f = record(i) + record::flash_colour;
      for (u32 n = 0; n < 3; ++n) EXPECT_EQ(rd32(f + 4 * n), fb(static_cast<float>(k.colour[n]))) << n;
      EXPECT_EQ(rd32(f + 12), 0u);  // the w this code leaves
    }
    EXPECT_EQ(counter(), 54);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 54u);
    EXPECT_EQ(o.ctx.lo.lo, 0x120u);  // the last multiply, i = 1
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(marked_outside(kArea, kAreaBytes, writes));
    EXPECT_EQ(request(0), 1);  // the requests stay
    EXPECT_EQ(o.cycles, 42u);
  }
}

// Stop only zeroes the counter; clear also the two requests; reset also sets
// the colour scale to 1.0. None touches the records or the position.
TEST_F(Flash, StopClearAndResetZeroWhatEachNames) {
  const struct {
    const char* what;
    u32 routine;
    bool requests, scale;
    u64 cycles;
  } cases[] = {{"stop", kStop, false, false, 2},
               {"clear", kClear, true, false, 24},
               {"reset", kReset, true, true, 28}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o =
        harness::checked_run(k.routine, run_with(
                                            [](EeContext&) {
                                              place_globals(37, 1, -5, 3.0f);
                                            },
                                            {{kCounter, 2}, {kRequests, 4}, {kGlobals, 4}}));
    EXPECT_EQ(counter(), 0);
    EXPECT_EQ(request(0), k.requests ? 0 : 1);
    EXPECT_EQ(request(1), k.requests ? 0 : -5);
    EXPECT_EQ(rd32(kGlobals), k.scale ? 0x3F800000u : fb(3.0f));
    EXPECT_TRUE(marked_outside(kArea, kAreaBytes, {}));
    EXPECT_TRUE(marked_outside(kGlobals + 4, kGlobalsBytes - 4, {{kCounter, 2}, {kRequests, 4}}));
    if (k.requests) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.ctx.gpr[v0].hi, 0u);  // all 128 bits
    }
    if (k.scale) {
      EXPECT_EQ(o.ctx.fpr[0], 0x3F800000u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The index is tested unsigned over all 64 bits: anything from 2 on, the
// negative numbers and a value whose low word is 1 among them, asks for
// record 0.
TEST_F(Flash, AmbientClearRequestsTheRecordOrRecordZero) {
  const struct {
    u64 a0;
    u64 v0;
    u32 flagged;
  } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 0}, {7, 0, 0}, {~0ull, 0, 0}, {0x100000001ull, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "a0 0x" << std::hex << k.a0);
    const harness::Outcome o = harness::checked_run(kRequest, run_with(
                                                                  [&k](EeContext& c) {
                                                                    place_globals(9, 0, 0, 1.0f);
                                                                    c.gpr[a0].lo = k.a0;
                                                                  },
                                                                  {{kRequests, 4}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(request(k.flagged), 1);
    EXPECT_EQ(request(1 - k.flagged), 0);
    EXPECT_EQ(counter(), 9);
    EXPECT_EQ(o.cycles, 8u);
  }
}

// ---- the count down ----------------------------------------------------------------------------

TEST_F(Flash, TickCountsDownOnlyWhileNothingHoldsIt) {
  const struct {
    const char* what;
    i16 count;
    i32 hold1, hold2;
    u64 status;
    i16 after;
    i64 v0;
    bool asks;  // calls 0x3A9698
    u64 own;
  } cases[] = {
      {"counter 0", 0, 0, 0, 0, 0, 0, false, 7},
      {"counter -1", -1, 0, 0, 0, -1, -1, false, 7},
      {"counter -32768", -32768, 0, 0, 0, -32768, -32768, false, 7},
      {"counter 5", 5, 0, 0, 0, 4, 4, true, 20},
      {"counter 1", 1, 0, 0, 0, 0, 0, true, 20},
      {"counter 54", 54, 0, 0, 0, 53, 53, true, 20},
      {"hold word 1", 5, 9, 0, 0, 5, 9, false, 10},
      {"hold word 2", 5, 0, -2, 0, 5, -2, false, 13},
      {"both hold words", 5, 3, 4, 0, 5, 3, false, 10},
      {"the status bit", 5, 0, 0, 1, 5, 1, true, 17},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kStatusBit, {.v0 = k.status, .f0 = 0, .writes = {}});
    const harness::Setup s = run_with(
        [&k](EeContext&) {
          place_globals(k.count, 0, 0, 1.0f);
          wr32(kGp + kHold1, static_cast<u32>(k.hold1));
          wr32(kGp + kHold2, static_cast<u32>(k.hold2));
        },
        {{kCounter, 2}});
    const harness::Outcome o = harness::checked_run(kTick, s);
    EXPECT_EQ(counter(), k.after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(k.v0));
    EXPECT_EQ(u12_unit::targets(o.calls), k.asks ? std::vector<u32>{kStatusBit} : std::vector<u32>{});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kTick, kTick, kApply, s).own, k.own);
  }
}

// ---- the pull toward the flash -----------------------------------------------------------------

constexpr float kWeight = 0.125f, kFar = 1500.0f;
constexpr std::array<float, 4> kFlashAt = {10.0f, 20.0f, 30.0f, 1.0f};
constexpr std::array<float, 4> kDirection2 = {0.25f, -0.5f, 0.75f, 9.0f};

std::array<float, 4> colour2(u32 i) { return {10.0f + 90.0f * i, 20.0f, 30.0f, 9.0f}; }
std::array<float, 4> flash_colour(u32 i) { return {50.0f, 60.0f - 40.0f * i, 70.0f, 9.0f}; }

// The records with their lights 2 and flash colours, the flash at kFlashAt
// and the position at flash - d.
void place_apply(i16 count, std::array<float, 3> d) {
  place_globals(count, 0, 0, 1.0f);
  wr32(kGp + kFlashWeight, fb(kWeight));
  wr32(kGp + kFlashFar, fb(kFar));
  put_vec(kFlashPosition, kFlashAt);
  for (u32 i = 0; i < 2; ++i) {
    put_vec(record(i) + 0x30, kDirection2);
    put_vec(record(i) + 0x60, colour2(i));
    put_vec(record(i) + record::flash_colour, flash_colour(i));
  }
  put_vec(kIn, {kFlashAt[0] - d[0], kFlashAt[1] - d[1], kFlashAt[2] - d[2], 5.0f});
}

TEST_F(Flash, ApplyPullsLightTwoTowardTheFlash) {
  const struct {
    const char* what;
    i16 count;
    u32 index;
    std::array<float, 3> d;  // flash - position
    float q;                 // count * weight * ramp
  } cases[] = {
      {"999 away", 4, 0, {0.0f, 999.0f, 0.0f}, 0.5f},
      {"1000 away: the ramp's top", 4, 0, {0.0f, 0.0f, -1000.0f}, 0.5f},
      {"half way down the ramp", 4, 0, {750.0f, 0.0f, -1000.0f}, 0.25f},
      {"record 1", 4, 1, {750.0f, 0.0f, -1000.0f}, 0.25f},
      {"counter 2", 2, 1, {0.0f, 999.0f, 0.0f}, 0.25f},
      {"at the far edge", 4, 0, {0.0f, -1500.0f, 0.0f}, 0.0f},
      {"beyond it", 4, 1, {3000.0f, 0.0f, 0.0f}, 0.0f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 r = record(k.index);
    const Spans writes = {{r + 0x30, 16}, {r + 0x60, 16}};
    const harness::Setup s = run_with(
        [&k](EeContext& c) {
          place_apply(k.count, k.d);
          c.gpr[a0].lo = k.index;
          c.gpr[a1].lo = kIn;
        },
        writes);
    const harness::Outcome o = harness::checked_run(kApply, s);
    const float len = std::sqrt(k.d[0] * k.d[0] + k.d[1] * k.d[1] + k.d[2] * k.d[2]);
    for (u32 n = 0; n < 3; ++n) {
      // The direction goes through the vector unit's normalise, which does
      // not round as the host does: within a few ulps.
      const float want = k.d[n] / len * k.q + kDirection2[n] * (1.0f - k.q);
      EXPECT_NEAR(bf(rd32(r + 0x30 + 4 * n)), want, 1e-6f) << "direction " << n;
      EXPECT_EQ(rd32(r + 0x60 + 4 * n), fb(flash_colour(k.index)[n] * k.q + colour2(k.index)[n] * (1.0f - k.q)))
          << "colour " << n;
    }
    if (k.q == 0.0f) {
      for (u32 n = 0; n < 3; ++n) EXPECT_EQ(rd32(r + 0x30 + 4 * n), fb(kDirection2[n])) << n;
    }
    EXPECT_EQ(rd32(r + 0x3C), 0u);
    EXPECT_EQ(rd32(r + 0x6C), 0u);
    // The other record, the flash and the counter stay.
    const u32 other = record(1 - k.index);
    for (u32 n = 0; n < 4; ++n) {
      EXPECT_EQ(rd32(other + 0x30 + 4 * n), fb(kDirection2[n]));
      EXPECT_EQ(rd32(other + 0x60 + 4 * n), fb(colour2(1 - k.index)[n]));
    }
    EXPECT_EQ(counter(), k.count);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                gp, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kApply, kApply, kApplyEnd, s).own, 61u);
  }
}

// Record index -1 is the record 0x120 bytes below record 0: its light 2
// pulled as record 0's would be, records 0 and 1 kept, HI of -1 times 0x120.
TEST_F(Flash, ApplyTakesRecordIndexMinus1) {
  const u32 r = record(0xFFFFFFFFu);
  const std::array<float, 3> d = {750.0f, 0.0f, -1000.0f};
  const float q = 0.25f;
  const harness::Setup s = run_with(
      [r, d](EeContext& c) {
        place_apply(4, d);
        put_vec(r + 0x30, kDirection2);
        put_vec(r + 0x60, colour2(0));
        put_vec(r + record::flash_colour, flash_colour(0));
        c.gpr[a0].lo = ~u64{0};
        c.gpr[a1].lo = kIn;
      },
      {{r + 0x30, 16}, {r + 0x60, 16}});
  const harness::Outcome o = harness::checked_run(kApply, s);
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (u32 n = 0; n < 3; ++n) {
    EXPECT_NEAR(bf(rd32(r + 0x30 + 4 * n)), d[n] / len * q + kDirection2[n] * (1.0f - q), 1e-6f) << n;
    EXPECT_EQ(rd32(r + 0x60 + 4 * n), fb(flash_colour(0)[n] * q + colour2(0)[n] * (1.0f - q))) << n;
  }
  EXPECT_EQ(rd32(r + 0x3C), 0u);
  EXPECT_EQ(rd32(r + 0x6C), 0u);
  for (u32 i = 0; i < 2; ++i)
    for (u32 n = 0; n < 4; ++n) {
      EXPECT_EQ(rd32(record(i) + 0x30 + 4 * n), fb(kDirection2[n]));
      EXPECT_EQ(rd32(record(i) + 0x60 + 4 * n), fb(colour2(i)[n]));
    }
  EXPECT_EQ(o.ctx.hi.lo, ~u64{0}) << "HI of -1 times 0x120";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(kApply, kApply, kApplyEnd, s).own, 61u);
}

TEST_F(Flash, ApplyDoesNothingWithoutAPositiveCounter) {
  for (const i16 count : {i16{0}, i16{-1}}) {
    SCOPED_TRACE(count);
    const harness::Setup s = run_with(
        [count](EeContext& c) {
          place_apply(count, {0.0f, 999.0f, 0.0f});
          c.gpr[a0].lo = 0;
          c.gpr[a1].lo = kIn;
        },
        {});
    const harness::Outcome o = harness::checked_run(kApply, s);
    const std::vector<u8> after(ram(kArea), ram(kArea) + kAreaBytes);
    place_apply(count, {0.0f, 999.0f, 0.0f});
    EXPECT_EQ(std::memcmp(ram(kArea), after.data(), kAreaBytes), 0);
    for (const harness::Span& st : o.stores) EXPECT_LT(st.addr, kSp) << std::hex << st.addr;  // the frame only
    EXPECT_EQ(o.cycles, 17u);
  }
}

// ---- the entry sweep -------------------------------------------------------------------------

// Registers for an entry in the middle of a routine: the roles its code
// gives them there, so that every loop ends and every store lands in the
// light area, the globals or the frame.
void sweep_registers(EeContext& c) {
  const u32 at_entry = harness::sweep_address();
  from_marked(kSp, u12_unit::kGp)(c);
  u12_unit::vf0_w_one(c);
  for (u32 off = 0; off < 0x60; off += 16) wr64(kSp + off, 0x1000);
  place_apply(5, {0.0f, 999.0f, 0.0f});
  u12_unit::set_registers(c, {{a0, 1}, {a1, kIn}, {s0, 1}, {s1, kRecord0}, {s2, record::kBytes}});
  if (at_entry == 0x353190) u12_unit::set_registers(c, {{a0, kRequests}, {v1, 0}, {a1, 2}});
  if (at_entry == 0x353248)
    u12_unit::set_registers(c, {{a2, 0}, {a3, record::kBytes}, {t3, kRecord0 + record::flash_colour}, {t4, 2}});
}

TEST_F(Flash, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const harness::Setup s{.init = sweep_registers,
                         .max_dispatches = 2000,
                         .writes = {{kArea, kAreaBytes}, {kGlobals, kGlobalsBytes}},
                         .frame = 0x60};
  const std::vector<u32> mine = harness::entries_in<L350>({{kClear, kApplyEnd}, {kReset, kReset + 0x10}});
  EXPECT_EQ(mine.size() - 1, 15u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L350>(mine, s)));
}

}  // namespace
