// The bowling match's rack and scoring in unit 0x3E8000: the pin places by
// the game's case table, the full re-rack, the roll index and its re-rack
// decision, the running-total step, the split test and the scoring of a
// roll, down to whole games. Unit 0x3EC000 (the derived sphere centres) is a
// recording stub. The pin constants, the split start and the case table are
// game data: fixtures.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/003e8000/bowling_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x300000, kSp = 0x1F0000;
constexpr u32 kPins = 0x1FC5260, kPinBytes = 0x180, kSheets = 0x1FC61E0, kSheet1 = kSheets + 0x5E;
using bowling_fixture::kAngle;
using bowling_fixture::kCases;
using bowling_fixture::kHeight;
using bowling_fixture::kPinTable;
using bowling_fixture::kRack;
using bowling_fixture::kSplitStart;
using bowling_fixture::put_table;

u32 bits(float f) { return std::bit_cast<u32>(f); }
u32 pin(u32 i) { return kPins + kPinBytes * i; }

void put_rack_constants() { bowling_fixture::put_constants(kGp); }

// A pin record full of distinct non-zero words.
void scramble_pin(u32 i) {
  for (u32 o = 0; o < kPinBytes; o += 4) wr32(pin(i) + o, 0xA5000000u | (i << 16) | o);
}

std::vector<u32> targets_of(const harness::Outcome& o) {
  std::vector<u32> t;
  for (const auto& k : o.calls) t.push_back(k.target);
  return t;
}

class Rules : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(kPins), 0, 10 * kPinBytes);
    std::memset(ram(kSheets), 0, 2 * 0x5E);
    put_rack_constants();
    put_table(kCases);
  }
};

// ---- pin places ---------------------------------------------------------------------------

struct Placed {
  u32 w[4];
  u64 cycles;
};

Placed place(u64 index, u32 around = 0x5A5A5A5A) {
  constexpr u32 kOut = 0x100010;
  wr32(kOut - 4, around);
  wr32(kOut + 16, around);
  for (u32 i = 0; i < 4; ++i) wr32(kOut + 4 * i, 0xDEAD0000 + i);
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [index](EeContext& c) {
                                                   c.gpr[a0].lo = kOut;
                                                   c.gpr[a1].lo = index;
                                                 }),
                             .writes = {{kOut, 16}}};
  const harness::Outcome o = harness::checked_run(0x3EA050, setup);
  EXPECT_EQ(rd32(kOut - 4), around);
  EXPECT_EQ(rd32(kOut + 16), around);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, v0, v1, at, sp, gp, ra}));
  return {{rd32(kOut), rd32(kOut + 4), rd32(kOut + 8), rd32(kOut + 12)}, o.cycles};
}

TEST_F(Rules, EachPinTakesItsCasesPlaceWithTheTailsSums) {
  for (u32 i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    harness::reset_run();
    const Placed p = place(i);
    EXPECT_EQ(p.w[0], bits(kRack[i].x + 0.0f));
    EXPECT_EQ(p.w[1], bits(kHeight));
    EXPECT_EQ(p.w[2], bits(kRack[i].z + 8000.0f));
    EXPECT_EQ(p.w[3], 0x3F800000u);
    // The back row's cases and the last one run fewer words.
    EXPECT_EQ(p.cycles, i == 9 ? 29u : 30u);
  }
}

TEST_F(Rules, TheTableDecidesWhichCaseServesAnIndex) {
  const u32 reversed[10] = {kCases[9], kCases[8], kCases[7], kCases[6], kCases[5],
                            kCases[4], kCases[3], kCases[2], kCases[1], kCases[0]};
  put_table(reversed);
  for (u32 i = 0; i < 10; ++i) {
    harness::reset_run();
    const Placed p = place(i);
    EXPECT_EQ(p.w[0], bits(kRack[9 - i].x)) << i;
    EXPECT_EQ(p.w[2], bits(kRack[9 - i].z + 8000.0f)) << i;
  }
}

// An index of 10 or more, unsigned (so also a negative one), is the middle pin's place.
TEST_F(Rules, AnIndexOutsideTheRackIsPlacedLikeTheMiddlePin) {
  for (const u64 index : {u64{10}, u64{11}, sx(0xFFFFFFFF), sx(0x80000000), u64{0x100000000}}) {
    SCOPED_TRACE(index);
    harness::reset_run();
    const Placed p = place(index);
    EXPECT_EQ(p.w[0], 0u);
    EXPECT_EQ(p.w[1], bits(kHeight));
    EXPECT_EQ(p.w[2], bits(8000.0f));
    EXPECT_EQ(p.w[3], 0x3F800000u);
    EXPECT_EQ(p.cycles, 23u);
  }
}

// The tail's addition of 0.0 turns -0.0 and a denormal x into +0.0.
TEST_F(Rules, TheTailTurnsNegativeZeroAndDenormalXIntoPlusZero) {
  for (const u32 x : {0x80000000u, 0x00000003u, 0x80400000u, 0xC2F70000u}) {
    SCOPED_TRACE(x);
    harness::reset_run();
    wr32(kGp - 0x7750, x);
    const Placed p = place(1);
    const bool tiny = (x & 0x7F800000u) == 0;
    EXPECT_EQ(p.w[0], tiny ? 0u : x);
  }
}

// ---- the re-rack ----------------------------------------------------------------------------

// A pin as the re-rack leaves it, from its scrambled record.
std::array<u32, kPinBytes / 4> racked_image(u32 i, const std::array<u32, kPinBytes / 4>& before) {
  std::array<u32, kPinBytes / 4> w = before;
  const u32 pos[4] = {bits(kRack[i].x + 0.0f), bits(kHeight), bits(kRack[i].z + 8000.0f), 0x3F800000};
  const u32 ang[4] = {0, bits(kAngle), 0, 0};
  for (u32 k = 0; k < 4; ++k) {
    w[0x00 / 4 + k] = pos[k];
    w[0x10 / 4 + k] = 0;
    w[0x20 / 4 + k] = pos[k];
    w[0x40 / 4 + k] = ang[k];
    w[0x50 / 4 + k] = 0;
    w[0x60 / 4 + k] = ang[k];
    w[0xC0 / 4 + k] = before[0x80 / 4 + k];
    w[0xD0 / 4 + k] = before[0x90 / 4 + k];
    w[0xE0 / 4 + k] = before[0xA0 / 4 + k];
    w[0x150 / 4 + k] = before[0x140 / 4 + k];
    w[0x160 / 4 + k] = 0;
  }
  for (u32 k = 0; k < 16; ++k) w[0x100 / 4 + k] = 0;
  w[0x170 / 4] = w[0x174 / 4] = w[0x178 / 4] = 1;
  w[0x17C / 4] = 0;
  return w;
}

std::array<u32, kPinBytes / 4> pin_words(u32 i) {
  std::array<u32, kPinBytes / 4> w{};
  for (u32 k = 0; k < w.size(); ++k) w[k] = rd32(pin(i) + 4 * k);
  return w;
}

const Spans kRackWrites = {{kPins, 10 * kPinBytes}, {kGp - 0x603C, 2}, {kGp - 0x6020, 4}};

TEST_F(Rules, ReRackPlacesEveryPinAndTouchesOnlyItsStatedFields) {
  std::array<std::array<u32, kPinBytes / 4>, 10> before;
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [&before](EeContext&) {
                                                   for (u32 i = 0; i < 10; ++i) {
                                                     scramble_pin(i);
                                                     before[i] = pin_words(i);
                                                   }
                                                   for (const u32 off : {0x603Eu, 0x603Cu, 0x603Au, 0x6022u, 0x6020u,
                                                                         0x601Eu, 0x601Cu})
                                                     wr16(kGp - off, static_cast<u16>(0x8000 | off));
                                                 }),
                             .writes = kRackWrites};
  const harness::Outcome o = harness::checked_run(0x3EA140, setup);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 10u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pin_words(i), racked_image(i, before[i]));
  }
  ASSERT_EQ(o.calls.size(), 10u);
  for (u32 i = 0; i < 10; ++i) {
    EXPECT_EQ(o.calls[i].target, 0x3ECAD8u);
    EXPECT_EQ(o.calls[i].a[0], pin(i));
  }
  EXPECT_EQ(rd16(kGp - 0x603C), 10u);
  EXPECT_EQ(rd16(kGp - 0x6020), 0u);
  EXPECT_EQ(rd16(kGp - 0x601E), 0u);
  for (const u32 off : {0x603Eu, 0x603Au, 0x6022u, 0x601Cu}) EXPECT_EQ(rd16(kGp - off), 0x8000u | off) << off;
  // 12 + ten pins of (212 + the place's 30, or 29 for the last) + 11.
  EXPECT_EQ(o.cycles, 2442u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, at, sp, gp, ra}));
}

// A table whose every entry is case 0: each record is written from its own
// base, sphere 3 stays.
TEST_F(Rules, ReRackWritesEachPinFromItsOwnRecord) {
  const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext&) {
                               for (u32 i = 0; i < 10; ++i) scramble_pin(i);
                             }),
                             .writes = kRackWrites};
  const u32 same[10] = {kCases[0], kCases[0], kCases[0], kCases[0], kCases[0],
                        kCases[0], kCases[0], kCases[0], kCases[0], kCases[0]};
  put_table(same);
  const harness::Outcome o = harness::checked_run(0x3EA140, setup);
  for (u32 i = 0; i < 10; ++i) {
    EXPECT_EQ(rd32(pin(i) + 0x08), bits(kRack[0].z + 8000.0f)) << i;
    EXPECT_EQ(rd32(pin(i) + 0xC0), 0xA5000000u | (i << 16) | 0x80) << i;
    EXPECT_EQ(rd32(pin(i) + 0x154), 0xA5000000u | (i << 16) | 0x144) << i;
    EXPECT_EQ(rd32(pin(i) + 0xB0), 0xA5000000u | (i << 16) | 0xB0) << "sphere 3 is not copied";
  }
  EXPECT_EQ(o.cycles, 2442u + 1u) << "every place is case 0's: one word more for the last pin";
}

// ---- the running-total step --------------------------------------------------------------------

TEST_F(Rules, RunningTotalStepBySignedFrame) {
  constexpr u32 kTotals = 0x100040;
  const struct {
    u64 frame, addend;
    bool writes;
    u64 cycles;
  } table[] = {{1, 7, true, 8}, {10, sx(0xFFFFFFF0), true, 8}, {0, 3, true, 8}, {11, 5, false, 5},
               {12, 5, false, 5}, {sx(0xFFFFFFFF), 4, true, 8}, {0x7FFFFFFF, 1, false, 5}};
  for (const auto& k : table) {
    SCOPED_TRACE(k.frame);
    harness::reset_run();
    for (u32 i = 0; i < 0x40; i += 2) wr16(kTotals - 0x10 + i, static_cast<u16>(0x8000 + 0x111 * i));
    const u32 at = kTotals + 2 * static_cast<u32>(k.frame);
    const u16 below = rd16(at - 2);
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [&k](EeContext& c) {
                                                     c.gpr[a0].lo = kTotals;
                                                     c.gpr[a1].lo = k.frame;
                                                     c.gpr[a2].lo = k.addend;
                                                   }),
                               .writes = {{kTotals - 0x10, 0x40}}};
    const harness::Outcome o = harness::checked_run(0x3EA378, setup);
    const u64 want = k.writes ? sx(below + static_cast<u32>(k.addend)) : 0;
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    if (k.writes) {
      ASSERT_EQ(o.stores.size(), 1u);
      EXPECT_EQ(o.stores[0].addr, at);
      EXPECT_EQ(rd16(at), static_cast<u16>(below + k.addend));
    } else {
      EXPECT_TRUE(o.stores.empty());
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the split test ------------------------------------------------------------------------------

// Standing flags from a bit mask (bit i: pin i), the rack's x from the fixture.
void stand(u32 mask, const float* xs = nullptr) {
  for (u32 i = 0; i < 10; ++i) {
    wr32(pin(i) + 0x170, (mask >> i) & 1 ? 0x80000000u + i : 0);
    wr32(pin(i) + 0x00, bits(xs ? xs[i] : kRack[i].x));
    wr32(pin(i) + 0x04, bits(-7.0f));
  }
}

u64 split(u32 mask, const float* xs = nullptr, u64* cycles = nullptr) {
  stand(mask, xs);
  harness::reset_run();
  const harness::Setup setup{.init = from_marked(kSp, kGp)};
  const harness::Outcome o = harness::checked_run(0x3EA3A0, setup);
  EXPECT_TRUE(o.stores.empty());
  if (cycles) *cycles = o.cycles;
  return o.ctx.gpr[v0].lo;
}

TEST_F(Rules, SplitNeedsPinZeroDownAndAGapAboveFiveHundred) {
  u64 cycles = 0;
  EXPECT_EQ(split(0x3FF, nullptr, &cycles), 0u);
  EXPECT_EQ(cycles, 8u) << "pin 0 stands: at once";
  EXPECT_EQ(split(0x241, nullptr, &cycles), 0u) << "6 and 9 with pin 0";
  EXPECT_EQ(split(0x000, nullptr, &cycles), 0u);
  EXPECT_EQ(cycles, 77u) << "nine pins skipped";
  EXPECT_EQ(split(0x240), 1u) << "6 (-450) and 9 (450): 900 apart";
  EXPECT_EQ(split(0x208), 1u) << "3 (-300.5) and 9 (450)";
  EXPECT_EQ(split(0x0C0), 0u) << "6 and 7: 299.75 apart";
  EXPECT_EQ(split(0x040), 0u) << "a lone pin has no neighbour";
  EXPECT_EQ(split(0x2C0), 1u) << "7 to 9: 600.25";
  EXPECT_EQ(split(0x3C0), 0u) << "the back row";
}

// A gap of exactly 500.0 is no split, on either side; a neighbour at the
// start value or farther is not counted.
TEST_F(Rules, SplitBoundariesOnBothSides) {
  const struct {
    float a, b;  // x of pins 1 and 2, the only two standing
    float start;
    u64 v0;
  } cases[] = {{0.0f, 500.0f, 10000.0f, 0},       {0.0f, 500.00003f, 10000.0f, 1}, {500.0f, 0.0f, 10000.0f, 0},
               {500.00003f, 0.0f, 10000.0f, 1},  {0.0f, 600.0f, 600.0f, 0},       {0.0f, 600.0f, 600.00006f, 1},
               {-300.0f, 300.0f, 10000.0f, 1},   {-0.0f, 0.0f, 10000.0f, 0},      {0.0f, -499.99997f, 10000.0f, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a << " " << k.b << " " << k.start);
    wr32(kGp - 0x7720, bits(k.start));
    float xs[10] = {0, k.a, k.b, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(split(0x006, xs), k.v0);
  }
}

// ---- the roll index ---------------------------------------------------------------------------------

struct Index {
  u8 n_after;
  u16 side;
  bool reracked;
  u64 v0;
  u64 own;
};

// One roll index step on sheet 0 with `standing` pins counted.
Index advance(u8 n, u16 standing, i16 final_score, u8 mark, u16 side = 0x0100) {
  harness::reset_run();
  std::memset(ram(kSheets), 0x11, 0x5E);
  for (u32 i = 0; i < 10; ++i) {
    std::memset(ram(pin(i)), 0, kPinBytes);
    wr32(pin(i) + 0x170, 0);
  }
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [=](EeContext& c) {
                                                   *ram(kSheets) = n;
                                                   *ram(kSheets + 0x27 + static_cast<i8>(n)) = mark;
                                                   wr16(kSheets + 0x56, static_cast<u16>(final_score));
                                                   wr16(kGp - 0x603C, standing);
                                                   wr16(kGp - 0x6044, side);
                                                   for (u32 i = 0; i < 10; ++i) wr32(pin(i) + 0x170, 0);
                                                   c.gpr[a0].lo = kSheets;
                                                 }),
                             .writes = kRackWrites + Spans{{kSheets, 1}, {kGp - 0x6044, 2}}};
  const auto oc = harness::own_cycles(0x3EA2B0, 0x3EA2B0, 0x3EA378, setup);
  (void)harness::checked_run(0x3EA2B0, setup);
  const bool re = rd32(pin(0) + 0x170) == 1;
  return {*ram(kSheets), rd16(kGp - 0x6044), re, oc.o.ctx.gpr[v0].lo, oc.own};
}

TEST_F(Rules, RollIndexModesInFramesOneToNine) {
  const struct {
    u8 n;
    u16 standing;
    u8 mark;
    u8 n_after;
    bool switched, reracked;
    u64 own;
  } cases[] = {
      {2, 4, 0, 3, false, false, 30},    // first roll, pins left: keep them
      {2, 0, 1, 4, true, true, 31},  // strike: skip the second roll, switch, re-rack
      {3, 4, 0, 4, true, true, 27},      // second roll ends the frame
      {3, 0, 2, 4, true, true, 27},      // spare
      {2, 10, 5, 3, false, true, 32},    // foul on a first roll: re-rack, same side
      {3, 7, 5, 4, true, true, 27},      // foul on a second roll ends the frame
      {18, 3, 0, 19, false, false, 30},  {19, 3, 0, 20, true, true, 27},
      {0x80, 3, 0, 0x81, false, false, 30},  // a negative index counts as below 20
      {0x81, 3, 0, 0x82, true, true, 27},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.n) << " " << k.standing << " " << int(k.mark));
    const Index r = advance(k.n, k.standing, -1, k.mark);
    EXPECT_EQ(r.n_after, k.n_after);
    EXPECT_EQ(r.side, k.switched ? 0x0101u : 0x0100u);
    EXPECT_EQ(r.reracked, k.reracked);
    EXPECT_EQ(r.v0, k.reracked ? 10u : 0u);
    EXPECT_EQ(r.own, k.own);
  }
}

TEST_F(Rules, RollIndexModesInFrameTenAndItsBonusRolls) {
  const struct {
    u8 n;
    u16 standing;
    i16 final_score;
    u8 mark;
    u8 n_after;
    bool switched, reracked;
  } cases[] = {
      {20, 3, -1, 0, 21, false, false},  {20, 0, -1, 1, 22, false, true},    // strike: cleared, same side
      {21, 0, -1, 2, 22, false, true},   {21, 2, -1, 0, 22, false, false},    // spare / pins stay
      {21, 2, 95, 0, 22, true, true},    {22, 0, 120, 1, 24, true, true},     // the final score stands
      {23, 4, 0, 0, 24, true, true},     {20, 5, -1, 5, 21, false, true},     // a foul re-racks
      {22, 0, static_cast<i16>(0x8000), 1, 24, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.n) << " " << k.standing << " " << k.final_score);
    const Index r = advance(k.n, k.standing, k.final_score, k.mark, 1);
    EXPECT_EQ(r.n_after, k.n_after);
    EXPECT_EQ(r.side, k.switched ? 0u : 1u);
    EXPECT_EQ(r.reracked, k.reracked);
  }
}

// ---- scoring a roll ----------------------------------------------------------------------------------

// A score sheet at the start of a game: roll index 2, no history, rolls 0 and
// 1 of the empty frame 0 with 0 pins, the rest -1; totals: frame 0 at 0, the
// others negative; the three slots from +0x58 free.
void fresh_sheet(u32 r) {
  std::memset(ram(r), 0, 0x5E);
  *ram(r) = 2;
  for (u32 n = 2; n < 26; ++n) *ram(r + 0xD + n) = 0xFF;
  for (u32 f = 1; f <= 10; ++f) wr16(r + 0x42 + 2 * f, 0xFFFF);
  for (u32 k = 0; k < 3; ++k) *ram(r + 0x58 + k) = 0xFF;
}

void rack_all() {
  for (u32 i = 0; i < 10; ++i) {
    wr32(pin(i) + 0x170, 1);
    wr32(pin(i) + 0x174, 1);
    wr32(pin(i) + 0x178, 0);
    wr32(pin(i) + 0x00, bits(kRack[i].x));
  }
  wr16(kGp - 0x603C, 10);
}

// What a run may store: the pins, the counts, the sheets.
const Spans kScoreWrites = kRackWrites + Spans{{kSheets, 2 * 0x5E}, {kGp - 0x6044, 2}};

struct Memory {
  std::vector<u8> pins, sheets, gp;
  void take() {
    pins.assign(ram(kPins), ram(kPins) + 10 * kPinBytes);
    sheets.assign(ram(kSheets), ram(kSheets) + 2 * 0x5E);
    gp.assign(ram(kGp - 0x8000), ram(kGp - 0x8000) + 0x8000);
  }
  void put() const {
    std::memcpy(ram(kPins), pins.data(), pins.size());
    std::memcpy(ram(kSheets), sheets.data(), sheets.size());
    std::memcpy(ram(kGp - 0x8000), gp.data(), gp.size());
  }
};

// Runs `start` on sheet a0 from the memory as it stands, in all three modes.
harness::Outcome run_on(u32 start, u32 sheet) {
  harness::reset_run();
  Memory m;
  m.take();
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [&m, sheet](EeContext& c) {
                                                   m.put();
                                                   c.gpr[a0].lo = sheet;
                                                 }),
                             .writes = kScoreWrites};
  return harness::checked_run(start, setup);
}

TEST_F(Rules, AFoulScoresNothingWithMarkFiveAndLeavesThePins) {
  fresh_sheet(kSheets);
  for (u32 i = 0; i < 10; ++i) scramble_pin(i);
  wr16(kGp - 0x603C, 7);
  wr16(kGp - 0x6030, 0x8000);
  std::vector<u8> pins(ram(kPins), ram(kPins) + 10 * kPinBytes);
  std::vector<u8> sheet(ram(kSheets), ram(kSheets) + 0x5E);
  const harness::Outcome o = run_on(0x3EA4C8, kSheets);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "no pin knocked";
  EXPECT_EQ(std::vector<u8>(ram(kPins), ram(kPins) + 10 * kPinBytes), pins);
  EXPECT_EQ(rd16(kGp - 0x603C), 7u);
  EXPECT_TRUE(o.calls.empty());
  sheet[0x27 + 2] = 5;
  sheet[0x0D + 2] = 0;
  sheet[1] = 2;  // the history: roll 2 newest
  EXPECT_EQ(std::vector<u8>(ram(kSheets), ram(kSheets) + 0x5E), sheet);
  EXPECT_EQ(o.cycles, 132u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// A first roll that leaves pins: the fallen pins lose their active flag, the
// standing ones are placed again (angles cleared, not re-racked) and counted.
TEST_F(Rules, StandingPinsArePlacedAgainAndCounted) {
  fresh_sheet(kSheets);
  for (u32 i = 0; i < 10; ++i) scramble_pin(i);
  const u32 standing = 0x0251;  // pins 0, 4, 6, 9
  for (u32 i = 0; i < 10; ++i) wr32(pin(i) + 0x170, (standing >> i) & 1 ? 0x80000000u : 0);
  wr16(kGp - 0x603C, 10);
  std::array<std::array<u32, kPinBytes / 4>, 10> before;
  for (u32 i = 0; i < 10; ++i) before[i] = pin_words(i);
  const harness::Outcome o = run_on(0x3EA4C8, kSheets);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd16(kGp - 0x603C), 4u);
  std::vector<u32> want_calls;
  for (u32 i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    std::array<u32, kPinBytes / 4> w = before[i];
    if ((standing >> i) & 1) {
      w = racked_image(i, before[i]);
      // Only +0x40 of the angles is cleared; the flags stay but +0x178.
      for (const u32 k : {1u, 2u, 3u}) w[0x40 / 4 + k] = before[i][0x40 / 4 + k], w[0x60 / 4 + k] = before[i][0x40 / 4 + k];
      w[0x40 / 4] = w[0x60 / 4] = 0;
      w[0x170 / 4] = before[i][0x170 / 4];
      w[0x174 / 4] = before[i][0x174 / 4];
      w[0x17C / 4] = before[i][0x17C / 4];
      want_calls.push_back(0x3ECAD8);
    } else {
      w[0x174 / 4] = 0;
    }
    EXPECT_EQ(pin_words(i), w);
  }
  EXPECT_EQ(targets_of(o), want_calls);
  EXPECT_EQ(*ram(kSheets + 0x0D + 2), 6u);
  EXPECT_EQ(*ram(kSheets + 0x27 + 2), 0u) << "pin 0 stands: no split";
}

// The marks of a roll by what is left, on first and second rolls.
TEST_F(Rules, MarksByWhatIsLeft) {
  const struct {
    u8 n;
    u16 before;
    u32 standing;  // mask after the roll
    u8 mark;
    u8 knocked;
    u64 v0;
  } cases[] = {
      {2, 10, 0x000, 1, 10, 1}, {3, 4, 0x000, 2, 4, 0},   {2, 10, 0x3FF, 3, 0, 0}, {3, 3, 0x007, 4, 0, 0},
      {2, 10, 0x240, 6, 8, 0},  {2, 10, 0x0C0, 0, 8, 0},  {3, 3, 0x240, 0, 1, 0},  {20, 10, 0x000, 1, 10, 1},
      {21, 3, 0x000, 2, 3, 0},  {4, 10, 0x241, 0, 7, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.n) << " " << std::hex << k.standing);
    fresh_sheet(kSheets);
    *ram(kSheets) = k.n;
    for (u32 i = 0; i < 10; ++i) {
      wr32(pin(i) + 0x170, (k.standing >> i) & 1);
      wr32(pin(i) + 0x174, 1);
    }
    wr16(kGp - 0x603C, k.before);
    const harness::Outcome o = run_on(0x3EA4C8, kSheets);
    EXPECT_EQ(*ram(kSheets + 0x27 + k.n), k.mark);
    EXPECT_EQ(*ram(kSheets + 0x0D + k.n), k.knocked);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // Ten fallen pins, a strike, no bonus: 19 + 8 + 10 x 8 + the marks' 17 +
    // 4 + 2 + the history's 66 + 11 + the bonus tests' 2 + 3 + 3 + 17.
    if (&k == &cases[0]) {
      EXPECT_EQ(o.cycles, 226u);
    }
    if (k.n >= 20) {
      EXPECT_EQ(*ram(kSheets + 0x58), k.knocked);
      EXPECT_EQ(*ram(kSheets + 0x5B), k.mark);
      EXPECT_EQ(*ram(kSheets + 0x59), 0xFFu);
    }
  }
}

// The free-slot search stops at the first negative byte from +0x58 on.
TEST_F(Rules, FrameTenSlotsFillFromTheFirstFreeOne) {
  for (const u32 used : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(used);
    fresh_sheet(kSheets);
    *ram(kSheets) = 22;
    for (u32 k = 0; k < used; ++k) *ram(kSheets + 0x58 + k) = static_cast<u8>(0x7F - k);
    // Past the three slots the marks' bytes and the next sheet: a negative one ends it.
    *ram(kSheets + 0x5B) = 0x21;
    *ram(kSheets + 0x5C) = 0x22;
    *ram(kSheets + 0x5D) = 0x23;
    *ram(kSheet1) = 0x90;
    rack_all();
    for (u32 i = 0; i < 10; ++i) wr32(pin(i) + 0x170, i < 3);
    run_on(0x3EA4C8, kSheets);
    const u32 k = used < 3 ? used : 6;  // 0x5B..0x5D hold 0x21.. (and marks); the next sheet's 0x90 ends it
    if (used < 3) {
      EXPECT_EQ(*ram(kSheets + 0x58 + k), 7u);
      EXPECT_EQ(*ram(kSheets + 0x5B + k), 0u);
    } else {
      EXPECT_EQ(*ram(kSheets + 0x58 + k), 7u) << "the byte at the next sheet's start";
      EXPECT_EQ(*ram(kSheets + 0x5B + k), 0u);
    }
  }
}

// ---- whole games ---------------------------------------------------------------------------------------

// One roll: `pins` knocked (taken from the standing pins with the highest
// index first, unless `leave` names the mask left standing), or a foul.
struct Roll {
  int pins;
  bool foul = false;
  int leave = -1;
};

// Standard ten-pin scoring of the pins per roll (a foul scores 0).
std::vector<int> frame_totals(const std::vector<Roll>& rolls) {
  std::vector<int> p;
  for (const auto& r : rolls) p.push_back(r.foul ? 0 : r.pins);
  std::vector<int> t;
  int sum = 0;
  size_t i = 0;
  for (int f = 1; f <= 10 && i < p.size(); ++f) {
    if (p[i] == 10) {
      sum += 10 + p[i + 1] + p[i + 2];
      i += 1;
    } else if (p[i] + p[i + 1] == 10) {
      sum += 10 + p[i + 2];
      i += 2;
    } else {
      sum += p[i] + p[i + 1];
      i += 2;
    }
    t.push_back(sum);
  }
  return t;
}

// The course of a game roll by roll by ten-pin rules: the roll index each
// roll is made at, the totals written after it (-1: not yet), and whether
// the side switches and the pins are re-racked after it. A frame's total
// stands once its bonus rolls are made: an open frame at its second roll,
// a spare and a strike at the second roll after the frame's first. Frames 1
// to 9 end with a strike or a second roll (switch and re-rack); a foul on a
// first roll re-racks only. Frame 10 keeps the turn until its total stands
// (switch and re-rack then), re-racking after a cleared rack or a foul.
struct Course {
  std::vector<u32> index;
  std::vector<std::vector<int>> totals;
  std::vector<bool> switches, reracks;
};

Course course(const std::vector<Roll>& rolls) {
  std::vector<int> p;
  for (const auto& r : rolls) p.push_back(r.foul ? 0 : r.pins);
  // Each frame's first roll (in the list) and the roll its total stands at.
  size_t start[11] = {}, stands[11] = {};
  size_t i = 0;
  for (int f = 1; f <= 10; ++f) {
    start[f] = i;
    const bool strike = !rolls[i].foul && p[i] == 10;
    const bool spare = !strike && p[i] + p[i + 1] == 10;
    stands[f] = strike || spare ? i + 2 : i + 1;
    i += f < 10 && strike ? 1 : 2;
  }
  Course c;
  u32 n = 2;
  int standing = 10;
  for (size_t k = 0; k < rolls.size(); ++k) {
    c.index.push_back(n);
    if (!rolls[k].foul) standing -= p[k];
    const bool cleared = standing == 0;
    std::vector<int> t;
    int sum = 0;
    for (int f = 1; f <= 10; ++f) {
      const size_t s = start[f];
      const bool strike = !rolls[s].foul && p[s] == 10;
      const bool spare = !strike && p[s] + p[s + 1] == 10;
      sum += strike ? 10 + p[s + 1] + p[s + 2] : spare ? 10 + p[s + 2] : p[s] + p[s + 1];
      t.push_back(stands[f] <= k ? sum : -1);
    }
    c.totals.push_back(t);
    int f = 10;
    while (f > 1 && start[f] > k) --f;
    bool sw, re;
    if (f < 10) {
      const bool first = k == start[f];
      sw = first ? !rolls[k].foul && cleared : true;
      re = sw || (first && rolls[k].foul);
    } else {
      sw = k == stands[10];
      re = sw || cleared || rolls[k].foul;
    }
    c.switches.push_back(sw);
    c.reracks.push_back(re);
    n += n % 2 == 0 && cleared ? 2 : 1;
    if (re) standing = 10;
  }
  return c;
}

struct GameResult {
  std::vector<int> totals;  // +0x44 .. +0x56
  std::vector<u8> marks;    // +0x27 + n
  std::vector<i8> pins;     // +0x0D + n
  int switches = 0;
  std::vector<u64> v0s;
  Course seen;  // roll by roll, as the sheet and the re-rack calls show it
};

GameResult play(const std::vector<Roll>& rolls) {
  fresh_sheet(kSheets);
  rack_all();
  wr16(kGp - 0x6044, 0);
  GameResult g;
  u16 side = 0;
  for (const auto& r : rolls) {
    const u32 n = *ram(kSheets);
    SCOPED_TRACE(testing::Message() << "roll " << n);
    wr16(kGp - 0x6030, r.foul ? 1 : 0);
    if (!r.foul) {
      u32 mask = 0;
      for (u32 i = 0; i < 10; ++i) mask |= (rd32(pin(i) + 0x170) != 0) << i;
      if (r.leave >= 0) {
        mask = static_cast<u32>(r.leave);
      } else {
        int left = r.pins;
        for (int i = 9; i >= 0 && left > 0; --i)
          if ((mask >> i) & 1) mask &= ~(1u << i), --left;
        EXPECT_EQ(left, 0) << "the script knocks more pins than stand";
      }
      for (u32 i = 0; i < 10; ++i) wr32(pin(i) + 0x170, (mask >> i) & 1);
    }
    g.seen.index.push_back(n);
    const harness::Outcome s = run_on(0x3EA4C8, kSheets);
    g.v0s.push_back(s.ctx.gpr[v0].lo);
    const harness::Outcome a = run_on(0x3EA2B0, kSheets);
    const u16 now = rd16(kGp - 0x6044);
    if (now != side) ++g.switches;
    g.seen.switches.push_back(now != side);
    side = now;
    const std::vector<u32> re = targets_of(a);
    g.seen.reracks.push_back(!re.empty());
    EXPECT_TRUE(re.empty() || re == std::vector<u32>(10, 0x3ECAD8)) << "a whole re-rack or none";
    std::vector<int> t;
    for (u32 f = 1; f <= 10; ++f) {
      const i16 v = static_cast<i16>(rd16(kSheets + 0x42 + 2 * f));
      t.push_back(v < 0 ? -1 : v);
    }
    g.seen.totals.push_back(t);
  }
  for (u32 f = 1; f <= 10; ++f) g.totals.push_back(static_cast<i16>(rd16(kSheets + 0x42 + 2 * f)));
  for (u32 n = 0; n < 26; ++n) g.marks.push_back(*ram(kSheets + 0x27 + n));
  for (u32 n = 0; n < 26; ++n) g.pins.push_back(static_cast<i8>(*ram(kSheets + 0x0D + n)));
  return g;
}

void expect_totals(const GameResult& g, const std::vector<Roll>& rolls) {
  const std::vector<int> want = frame_totals(rolls);
  ASSERT_EQ(want.size(), 10u);
  EXPECT_EQ(g.totals, want);
  EXPECT_EQ(g.switches, 10) << "a switch after each frame";
  EXPECT_EQ(rd16(kSheets + 0x42), 0u);
  const Course want_course = course(rolls);
  for (size_t k = 0; k < rolls.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "roll " << k << " of the script");
    EXPECT_EQ(g.seen.index[k], want_course.index[k]);
    EXPECT_EQ(g.seen.totals[k], want_course.totals[k]);
    EXPECT_EQ(g.seen.switches[k], want_course.switches[k]);
    EXPECT_EQ(g.seen.reracks[k], want_course.reracks[k]);
  }
}

TEST_F(Rules, AGameOfTwentyEmptyRollsScoresZero) {
  const std::vector<Roll> rolls(20, Roll{0});
  const GameResult g = play(rolls);
  expect_totals(g, rolls);
  EXPECT_EQ(g.totals.back(), 0);
  for (u32 n = 2; n < 22; ++n) EXPECT_EQ(g.marks[n], n % 2 ? 4u : 3u) << n;
  EXPECT_EQ(*ram(kSheets), 22u);
}

TEST_F(Rules, APerfectGameEndsAtThreeHundred) {
  const std::vector<Roll> rolls(12, Roll{10});
  const GameResult g = play(rolls);
  expect_totals(g, rolls);
  EXPECT_EQ(g.totals.back(), 300);
  for (u32 n = 2; n < 26; n += 2) EXPECT_EQ(g.marks[n], 1u) << n;
  for (u32 n = 3; n < 20; n += 2) EXPECT_EQ(g.pins[n], -1) << "second rolls never made";
  for (const u64 v : g.v0s) EXPECT_EQ(v, 1u);
  EXPECT_EQ(*ram(kSheets), 26u);
  EXPECT_EQ(*ram(kSheets + 0x58), 10u);
  EXPECT_EQ(*ram(kSheets + 0x5A), 10u);
}

TEST_F(Rules, OpenFramesSparesStrikesAndFouls) {
  const std::vector<Roll> rolls = {
      {7},         {2},            // open
      {6},         {4},            // spare
      {10},                        // strike
      {0, true},   {9},            // foul on a first roll, then 9 of a new rack
      {3},         {0, true},      // foul on a second roll
      {0, true},   {10},           // foul, then all ten: a spare
      {8, false, 0x240}, {1},      // a split (6 and 9 left), one of them
      {10},        {10},           // frames 8 and 9
      {10},        {7},  {3},      // frame 10: strike and two bonus rolls
  };
  const GameResult g = play(rolls);
  expect_totals(g, rolls);
  EXPECT_EQ(g.marks[2], 0u);
  EXPECT_EQ(g.marks[5], 2u);
  EXPECT_EQ(g.marks[6], 1u);
  EXPECT_EQ(g.marks[8], 5u);
  EXPECT_EQ(g.marks[11], 5u);
  EXPECT_EQ(g.marks[12], 5u);
  EXPECT_EQ(g.marks[13], 2u);
  EXPECT_EQ(g.marks[14], 6u);
  EXPECT_EQ(g.marks[15], 0u) << "a split is flagged only on a first roll";
  EXPECT_EQ(g.marks[20], 1u);
  EXPECT_EQ(g.pins[7], -1);
  EXPECT_EQ(g.pins[8], 0) << "the foul";
  EXPECT_EQ(g.pins[21], -1) << "the strike on roll 20 skips 21";
  EXPECT_EQ(*ram(kSheets + 0x58), 10u);
  EXPECT_EQ(*ram(kSheets + 0x59), 7u);
  EXPECT_EQ(*ram(kSheets + 0x5A), 3u);
  EXPECT_EQ(*ram(kSheets + 0x5B), 1u);
}

TEST_F(Rules, FrameTenWithAndWithoutBonusRolls) {
  std::vector<Roll> base;
  for (int f = 0; f < 9; ++f) base.insert(base.end(), {Roll{3}, Roll{5}});
  const std::vector<std::vector<Roll>> tenth = {
      {{4}, {5}},            // open: no bonus roll
      {{4}, {6}, {8}},       // spare: one
      {{10}, {10}, {10}},    // three strikes
      {{10}, {2}, {8}},      // strike, then a spare of the bonus rolls
      {{0, true}, {10}, {5}},  // a foul, then a spare
      {{3}, {0, true}},        // a foul ends an open frame 10
      {{6}, {4}, {0, true}},   // a foul as the spare's bonus roll
      {{10}, {0, true}, {10}}, // a foul on the first bonus roll re-racks
      {{10}, {10}, {0, true}}, // and on the last one the score stands
  };
  for (const auto& t : tenth) {
    std::vector<Roll> rolls = base;
    rolls.insert(rolls.end(), t.begin(), t.end());
    SCOPED_TRACE(rolls.size());
    const GameResult g = play(rolls);
    expect_totals(g, rolls);
  }
}

// Games drawn by a fixed generator: strikes, spares, open frames, misses and
// fouls on any roll, frame 10 with and without its bonus rolls.
TEST_F(Rules, DrawnGamesFollowTenPinRules) {
  u32 seed = 0x2545F491;
  const auto draw = [&seed](u32 n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int game = 0; game < 400; ++game) {
    std::vector<Roll> rolls;
    for (int f = 1; f <= 10; ++f) {
      int standing = 10;
      bool bonus = false;
      for (int b = 0; b < (f < 10 ? 2 : bonus ? 3 : 2); ++b) {
        const bool foul = draw(8) == 0;
        const int pins = foul ? 0 : draw(3) == 0 ? standing : static_cast<int>(draw(standing + 1));
        rolls.push_back(Roll{pins, foul});
        standing -= pins;
        if (f < 10 && b == 0 && !foul && standing == 0) break;  // a strike
        if (f == 10 && standing == 0) bonus = true;
        // A foul on a first roll, and in frame 10 a cleared rack or a foul, re-rack.
        if ((foul && b == 0) || (f == 10 && (standing == 0 || foul))) standing = 10;
      }
    }
    SCOPED_TRACE(game);
    const GameResult g = play(rolls);
    expect_totals(g, rolls);
  }
}

// The entries of the rack and scoring routines, each once.
using Info = kit::UnitInfo<0x3E8000>;

TEST_F(Rules, EveryEntryOfTheRackAndScoringEndsWithinItsRegions) {
  testsupport::StderrCapture quiet;  // entries past a return point end in the register dump of a miss
  const std::vector<u32> entries = harness::entries_in<Info>({{0x3EA050, 0x3EA868}});
  ASSERT_EQ(entries.size() - 1, 36u);
  EXPECT_EQ(entries[1], 199u);
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [](EeContext& c) {
                                                   fresh_sheet(kSheets);
                                                   rack_all();
                                                   // Pointers at pin 0 or the sheet; counts and
                                                   // indexes small.
                                                   for (const u32 r : {a0, a2, a3, s0, s1, s5, fp, v1}) c.gpr[r].lo = pin(0);
                                                   c.gpr[s1].lo = kSheets;
                                                   c.gpr[s5].lo = kSheets + 0xD;
                                                   c.gpr[fp].lo = kSheets + 1;
                                                   c.gpr[t1].lo = pin(0) + 10 * kPinBytes;
                                                   for (const u32 r : {a1, s2, s3, s4, s6, s7, t0, t3}) c.gpr[r].lo = 2;
                                                   const u32 at_ = harness::sweep_address();
                                                   if (at_ == 0x3EA2B0 || at_ == 0x3EA4C8) c.gpr[a0].lo = kSheets;
                                                   if (at_ == 0x3EA378) c.gpr[a0].lo = kSheets + 0x42;
                                                   if (at_ == 0x3EA3F8 || at_ == 0x3EA3D0) c.gpr[a0].lo = pin(1);
                                                   if (at_ == 0x3EA708) c.gpr[v1].lo = 0;
                                                   if (at_ == 0x3EA760) c.gpr[v1].lo = 3;
                                                   if (at_ == 0x3EA200 || at_ == 0x3EA208 || at_ == 0x3EA240 ||
                                                       at_ == 0x3EA5E8 || at_ == 0x3EA5F0 || at_ == 0x3EA628) {
                                                     for (const u32 r : {a0, a2, v1}) c.gpr[r].lo = 1;
                                                     c.gpr[a3].lo = pin(0);
                                                     c.gpr[a2].lo = at_ < 0x3EA400 ? pin(0) : 1;
                                                     if (at_ == 0x3EA200) c.gpr[a0].lo = 1;
                                                   }
                                                 }),
                             .max_dispatches = 100000,
                             .writes = kScoreWrites + Spans{{kSheets + 0x42, 0x18}},
                             .frame = 0xB0};
  for (const auto& f : harness::sweep_entries<Info>(entries, setup)) ADD_FAILURE() << f;
}

}  // namespace
