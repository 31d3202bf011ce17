// The ribbon slots and the keep-or-reset decision of unit 0x350000 (with the
// harness probes) over the vector transform of unit 0x348000. The pause test
// 0x3A9698, the mode test 0x3ABCC0 and the two game values 0x3AA460 and
// 0x3AA478 are recording stubs answering scripted values. Game data the
// routines read (the point templates, the weight table's factor, the figure's
// matrix and record) are fixtures: small binary fractions, so the host's
// arithmetic is the console's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "generated/units/common/game_records.h"
#include "generated/units/common/ribbon_records.h"
#include "tests/generated/00350000/light_record.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace ribbon_records;
using u12_unit::bf;
using u12_unit::fb;
using u12_unit::times;
namespace actor = game_records::actor;
using L350 = kit::UnitInfo<0x350000>;
using Vec = std::array<float, 4>;

constexpr u32 kStart = 0x3504C0, kPointsFor = 0x350540, kReset = 0x350578, kDecide = 0x350728, kEnd = 0x350C40;
constexpr u32 kPaused = 0x3A9698, kModeIs8 = 0x3ABCC0, kByte = 0x3AA460, kWord = 0x3AA478;
constexpr i32 kHold1 = -0x7210, kHold2 = -0x720C, kFactor = -0x79E4;
constexpr u32 kGp = u12_unit::kGp, kSp = u12_light_record::kSp;
constexpr u32 kFigure = actor::fixed(0), kRecord = 0x100000;
constexpr u8 kMark = 0xA5;

u32 on(u32 slot) { return kGp + kOn + slot; }
u32 hold(u32 slot) { return kGp + kHold + slot; }


// Every area of both slots marked, the flag bytes 0x77.
void mark_areas() {
  std::memset(ram(control::kFirst), kMark, kWeights + 0x60 - control::kFirst);
  for (u32 s = 0; s < kSlots; ++s) ram(on(s))[0] = ram(hold(s))[0] = 0x77;
}

// A figure of kind `kind` in state `state` on `slot`, the rest of its fields zero.
void place_figure(i16 kind, i16 state, u32 slot) {
  std::memset(ram(kFigure), 0, 0x200);
  wr16(kFigure + actor::value_2a.off, static_cast<u16>(kind));
  wr16(kFigure + actor::selector.off, static_cast<u16>(state));
  wr16(kFigure + actor::ribbon_slot.off, slot);
  wr32(kFigure + actor::object.off, kRecord);
  std::memset(ram(kRecord), 0, 0x40);
}

using Ribbon = u12_unit::StandIns;

TEST_F(Ribbon, PointTemplatesByModelKind) {
  const struct {
    i64 kind;
    u32 want;
    u64 cycles;
  } cases[] = {{64, kPointsDefault, 6}, {65, kPointsAlt, 8},      {69, kPointsAlt, 8},
               {70, kPointsDefault, 10}, {119, kPointsDefault, 10}, {120, kPointsAlt, 10},
               {121, kPointsDefault, 10}, {-1, kPointsDefault, 6},  {0x7FFF, kPointsDefault, 10}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    const harness::Setup s = u12_light_record::run_with(
        [k](EeContext& c) { c.gpr[a0].lo = static_cast<u64>(k.kind); }, {});
    const harness::Outcome o = harness::checked_run(kPointsFor, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// An accepted figure gets the weight table filled and its slot's two flag
// bytes cleared; any other leaves everything as it was.
TEST_F(Ribbon, StartFillsTheWeightsForAnAcceptedFigure) {
  const struct {
    const char* what;
    i16 kind, state;
    u32 slot;
    bool accepted;
    u64 own;
  } cases[] = {{"kind 4, any state", 4, 9, 0, true, 22},  {"kind 15 in state 4", 15, 4, 1, true, 27},
               {"kind 33 in state 4", 33, 4, 0, true, 29}, {"kind 15 in state 5", 15, 5, 0, false, 17},
               {"kind 33 in state 3", 33, 3, 1, false, 19}, {"kind 5", 5, 4, 0, false, 16},
               {"kind 4 with the top bit set", -32764, 4, 0, false, 16},
               {"kind 15 in state 4 with the top bit set", 15, -32764, 1, false, 17}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Spans writes = k.accepted ? Spans{{kWeights, 0x60}, {on(k.slot), 1}, {hold(k.slot), 1}} : Spans{};
    const harness::Setup s = u12_light_record::run_with(
        [k](EeContext& c) {
          mark_areas();
          place_figure(k.kind, k.state, k.slot);
          wr32(kGp + kFactor, fb(1.0f / 6.0f));
          c.gpr[a0].lo = kFigure;
        },
        writes);
    const harness::Outcome o = harness::checked_run(kStart, s);
    if (k.accepted) {
      EXPECT_EQ(u12_unit::get_vec(kWeights), (Vec{0.0f, 0.0f, 1.0f, 0.0f}));  // t = 1.0
      EXPECT_EQ(u12_unit::get_vec(kWeights + 0x40), (Vec{0.0f, 0.0f, 0.0f, 1.0f}));  // t = 2.0
      EXPECT_EQ(ram(on(k.slot))[0], 0u);
      EXPECT_EQ(ram(hold(k.slot))[0], 0u);
    } else {
      EXPECT_EQ(rd32(kWeights), 0xA5A5A5A5u);
      EXPECT_EQ(ram(on(k.slot))[0], 0x77u);
    }
    EXPECT_EQ(ram(on(1 - k.slot))[0], 0x77u);
    EXPECT_EQ(ram(hold(1 - k.slot))[0], 0x77u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kStart, kStart, kPointsFor, s).own, k.own);
  }
}

// ---- the history reset ---------------------------------------------------------------------

// The figure's matrix: row 3 a translation.
constexpr Vec kRows[4] = {
    {1.0f, 0.0f, 0.5f, 0.0f}, {0.0f, 2.0f, 0.0f, 0.0f}, {-0.5f, 0.0f, 1.0f, 0.0f}, {10.0f, -20.0f, 30.0f, 1.0f}};
// The weights of the five entries read (a fixture; the game's come from the cubic table).
constexpr Vec kW[5] = {{0.0f, 0.0f, 1.0f, 0.0f}, {0.25f, 0.5f, 0.125f, 0.125f}, {-0.5f, 0.25f, 1.0f, 0.25f},
                       {0.0f, 0.5f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 1.0f}};


Vec template_point(u32 tmpl, u32 p) {
  const float b = static_cast<float>(p + 1) + (tmpl == kPointsAlt ? 4.0f : 0.0f);
  return {b, -2.0f * b, 0.5f * b, 1.0f};
}

// The old quadwords 0-2 of each block: distinct small values.
Vec old_point(u32 slot, u32 p, u32 k) {
  const float b = static_cast<float>(16 * slot + 4 * p + k);
  return {b, b + 0.5f, -b, 1.0f};
}

void place_reset_state(i16 model_kind) {
  mark_areas();
  place_figure(4, 0, 0);
  wr16(kFigure + actor::model_kind.off, static_cast<u16>(model_kind));
  for (u32 r = 0; r < 4; ++r) u12_unit::put_vec(kFigure + actor::point_matrix.off + 16 * r, kRows[r]);
  for (u32 tmpl : {kPointsDefault, kPointsAlt})
    for (u32 p = 0; p < 3; ++p) u12_unit::put_vec(tmpl + 16 * p, template_point(tmpl, p));
  for (u32 j = 0; j < 5; ++j) u12_unit::put_vec(kWeights + 16 * j, kW[j]);
  for (u32 s = 0; s < kSlots; ++s)
    for (u32 p = 0; p < 3; ++p)
      for (u32 k = 0; k < 3; ++k) u12_unit::put_vec(control::block(s, p) + 16 * k, old_point(s, p, k));
  wr32(kGp + kHold1, 0);
  wr32(kGp + kHold2, 0);
}

harness::Setup reset_run(u32 slot, i16 model_kind, Spans writes) {
  return u12_light_record::run_with(
      [slot, model_kind](EeContext& c) {
        place_reset_state(model_kind);
        u12_unit::set_registers(c, {{a0, kFigure}, {a1, slot}});
      },
      std::move(writes));
}

Spans slot_areas(u32 slot) { return {{control::at(slot), control::kBytes}, {history::at(slot), history::kBytes}}; }

TEST_F(Ribbon, ResetPutsTheHistoryOnTheCurrentPoints) {
  const struct {
    u32 slot;
    i16 model_kind;
    u32 tmpl;
  } cases[] = {{0, 64, kPointsDefault}, {1, 65, kPointsAlt}, {1, 120, kPointsAlt}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.slot);
    SCOPED_TRACE(k.model_kind);
    harness::script(kPaused, {.v0 = 0, .f0 = 0, .writes = {}});
    const harness::Setup s = reset_run(k.slot, k.model_kind, slot_areas(k.slot));
    const harness::Outcome o = harness::checked_run(kReset, s);
    EXPECT_EQ(u12_unit::targets(o.calls), std::vector<u32>{kPaused});
    for (u32 p = 0; p < 3; ++p) {
      SCOPED_TRACE(p);
      const Vec now = times(kRows, template_point(k.tmpl, 2 - p));  // the templates land in reverse
      // The block as the weights saw it: the old quadwords 0-2 and the new 3.
      Vec block[4];
      for (u32 q = 0; q < 3; ++q) block[q] = old_point(k.slot, p, q);
      block[3] = now;
      for (u32 j = 0; j < 5; ++j)
        EXPECT_EQ(u12_unit::get_vec(history::point(k.slot, history::kNewest + j, p)), times(block, kW[j])) << "entry " << 70 + j;
      for (u32 i = 0; i < history::kNewest; ++i)
        ASSERT_EQ(u12_unit::get_vec(history::point(k.slot, i, p)), times(block, kW[0])) << "entry " << i;
      for (u32 q = 0; q < 4; ++q) EXPECT_EQ(u12_unit::get_vec(control::block(k.slot, p) + 16 * q), now) << "quadword " << q;
    }
    // The other slot's areas: still the fixture.
    const u32 other = 1 - k.slot;
    EXPECT_EQ(u12_unit::get_vec(control::block(other, 0)), old_point(other, 0, 0));
    EXPECT_TRUE(u12_unit::marked_outside(history::at(other), history::kBytes, kMark, {}));
    EXPECT_TRUE(u12_unit::marked_outside(control::block(other, 0) + 0x30, 16, kMark, {}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
    EXPECT_EQ(harness::own_cycles(kReset, kReset, kDecide, s).own, 1156u);
  }
}

// Held by either word or by 0x3A9698: no store anywhere but the stack.
TEST_F(Ribbon, ResetWhileHeldTouchesNothing) {
  const struct {
    const char* what;
    u32 word1, word2, paused;
    std::vector<u32> calls;
    u64 own;
  } cases[] = {{"the first word", 1, 0, 0, {}, 18},
               {"the second word", 0, 0x80000000u, 0, {}, 21},
               {"0x3A9698", 0, 0, 1, {kPaused}, 25}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kPaused, {.v0 = k.paused, .f0 = 0, .writes = {}});
    harness::Setup s = reset_run(0, 64, {});
    const auto base = s.init;
    s.init = [base, k](EeContext& c) {
      base(c);
      wr32(kGp + kHold1, k.word1);
      wr32(kGp + kHold2, k.word2);
    };
    const harness::Outcome o = harness::checked_run(kReset, s);
    EXPECT_EQ(u12_unit::targets(o.calls), k.calls);
    EXPECT_TRUE(u12_unit::marked_outside(history::kFirst, 2 * history::kBytes, kMark, {}));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, sp, gp, ra}));
    EXPECT_EQ(harness::own_cycles(kReset, kReset, kDecide, s).own, k.own);
  }
}

// ---- the keep-or-reset decision ------------------------------------------------------------

// Outcomes of the selector +0x10C outside mode 8.
constexpr i16 kKeep[] = {67,   116,  119,  122,  123,  124,  126,  128,  130,  132,  134,  424,  1228, 1445,
                         1450, 1451, 1464, 1469, 1472, 1475, 1482, 1483, 1484, 1498, 1499, 1538, 1543, 1544,
                         1548, 1550, 1551, 1560, 1570, 1587, 3812, 3816, 3821, 3823, 3874, 3936, 3937, 4710};
constexpr i16 kClear[] = {346,  351,  367,  374,  385,  393,  399,  407,  429,  437,  1559,
                          3676, 4645, 4646, 4647, 4648, 4649, 4651, 4652, 4653, 4656};

struct Decision {
  i16 selector = 0;
  std::array<u8, 4> record{};
  i16 c4 = 0, e0 = 0;
  u8 hold = 0;          // the slot's hold byte before the call
  u8 allow = 0, block = 0;  // +0x118 and +0x11B
  bool mode8 = false;
  i64 byte = 0, word = 0;  // what 0x3AA460 and 0x3AA478 answer
  u32 slot = 0;
};

// The decision's run; ribbon_reset runs real but finds the game held
// (0x3A9698 answers 1), so a call of 0x3A9698 shows that it was called.
harness::Setup decide_run(const Decision& d) {
  harness::script(kModeIs8, {.v0 = d.mode8 ? 1u : 0u, .f0 = 0, .writes = {}});
  harness::script(kByte, {.v0 = static_cast<u64>(d.byte), .f0 = 0, .writes = {}});
  harness::script(kWord, {.v0 = static_cast<u64>(d.word), .f0 = 0, .writes = {}});
  harness::script(kPaused, {.v0 = 1, .f0 = 0, .writes = {}});
  return u12_light_record::run_with(
      [d](EeContext& c) {
        mark_areas();
        place_figure(4, 0, d.slot);
        wr16(kFigure + actor::code_10c.off, static_cast<u16>(d.selector));
        wr16(kFigure + actor::bias.off, static_cast<u16>(d.c4));
        wr16(kFigure + actor::count_e0.off, static_cast<u16>(d.e0));
        ram(kFigure + actor::hold_allow.off)[0] = d.allow;
        ram(kFigure + actor::hold_block.off)[0] = d.block;
        std::memcpy(ram(kRecord + game_records::object::ribbon_bytes.off), d.record.data(), 4);
        ram(hold(d.slot))[0] = d.hold;
        wr32(kGp + kHold1, 0);
        wr32(kGp + kHold2, 0);
        c.gpr[a0].lo = kFigure;
      },
      {{on(d.slot), 1}, {hold(d.slot), 1}});
}

// Whether the run kept the ribbon: the on byte 1 and no reset, or 0 after one.
testing::AssertionResult kept(const harness::Outcome& o, const Decision& d, bool want) {
  const bool reset = !u12_unit::targets(o.calls).empty() && u12_unit::targets(o.calls).back() == kPaused;
  const u8 on_byte = ram(on(d.slot))[0];
  if (want && (reset || on_byte != 1)) return testing::AssertionFailure() << "reset, on byte " << int(on_byte);
  if (!want && (!reset || on_byte != 0)) return testing::AssertionFailure() << "kept, on byte " << int(on_byte);
  return testing::AssertionSuccess();
}

// Every listed value, and its neighbours outside the lists, with the record's
// bytes matching (the record test keeps) and not (it clears).
TEST_F(Ribbon, TheSelectorsValueTable) {
  const auto listed = [](i16 n) {
    return std::find(std::begin(kKeep), std::end(kKeep), n) != std::end(kKeep) ||
           std::find(std::begin(kClear), std::end(kClear), n) != std::end(kClear);
  };
  std::vector<i16> others = {0, -1, -32768, 32767, 1485, 1490, 1497, 4650};
  const auto neighbours = [&](i16 v) {
    for (const i16 n : {static_cast<i16>(v - 1), static_cast<i16>(v + 1)})
      if (!listed(n) && n != 3822) others.push_back(n);  // 3822 has its own rule
  };
  for (i16 v : kKeep) neighbours(v);
  for (i16 v : kClear) neighbours(v);
  for (const bool match : {true, false}) {
    SCOPED_TRACE(match ? "a record byte 22" : "no record byte matches");
    // 0x96, 0x97 and 0x8A are 22, 23 and 10 with the top bit: no match.
    const std::array<u8, 4> record =
        match ? std::array<u8, 4>{0x81, 0xFE, 22, 3} : std::array<u8, 4>{0x96, 0x97, 0x8A, 0xFF};
    const auto check = [&](i16 value, bool want) {
      Decision d;
      d.selector = value;
      d.record = record;
      const harness::Outcome o = harness::checked_run(kDecide, decide_run(d));
      EXPECT_TRUE(kept(o, d, want)) << value;
      if (!want) {
        EXPECT_EQ(ram(hold(0))[0], 0u) << value;
      }
      return o.cycles;
    };
    // The values are tested one after another in the listed order, three
    // instructions each, so each later value costs three cycles more.
    std::vector<u64> keep_cycles, clear_cycles;
    for (i16 v : kKeep) keep_cycles.push_back(check(v, true));
    for (i16 v : kClear) clear_cycles.push_back(check(v, false));
    for (size_t i = 1; i < keep_cycles.size(); ++i)
      EXPECT_EQ(keep_cycles[i] - keep_cycles[0], 3 * i) << kKeep[i];
    for (size_t i = 1; i < clear_cycles.size(); ++i)
      EXPECT_EQ(clear_cycles[i] - clear_cycles[0], 3 * i) << kClear[i];
    for (i16 v : others) check(v, match);
  }
}

TEST_F(Ribbon, TheDecisionsRules) {
  const auto rec = [](u8 a, u8 b, u8 c, u8 d) { return std::array<u8, 4>{a, b, c, d}; };
  const struct {
    const char* what;
    Decision d;
    bool keep;
  } cases[] = {
      {"each record byte may match: 23 in the last", {.selector = 5, .record = rec(0, 0, 0, 23)}, true},
      {"10 in the first", {.selector = 5, .record = rec(10, 0, 0, 0)}, true},
      {"3821 keeps", {.selector = 3821}, true},
      {"3823 keeps", {.selector = 3823}, true},
      {"3822 clears even with a record byte 22", {.selector = 3822, .record = rec(22, 22, 22, 22)}, false},
      {"3822 clears even when held", {.selector = 3822, .e0 = 5, .hold = 1}, false},
      {"4771 with +0xC4 6 keeps", {.selector = 4771, .c4 = 6}, true},
      {"4770 with +0xC4 7 keeps", {.selector = 4770, .c4 = 7}, true},
      {"4773 with +0xC4 6 keeps", {.selector = 4773, .c4 = 6}, true},
      {"4771 with +0xC4 5 clears", {.selector = 4771, .c4 = 5}, false},
      {"4774 with +0xC4 6 clears", {.selector = 4774, .c4 = 6}, false},
      {"4769 with +0xC4 6 clears", {.selector = 4769, .c4 = 6}, false},
      {"4772 with +0xC4 -32768 clears", {.selector = 4772, .c4 = -32768}, false},
      {"4770 with +0xC4 -1 clears", {.selector = 4770, .c4 = -1}, false},
      {"held and +0xE0 positive keeps a cleared value", {.selector = 346, .e0 = 1, .hold = 1}, true},
      {"held but +0xE0 zero", {.selector = 346, .e0 = 0, .hold = 1}, false},
      {"held but +0xE0 negative", {.selector = 346, .e0 = -1, .hold = 1}, false},
      {"+0xE0 positive without the hold", {.selector = 346, .e0 = 3}, false},
      {"the hold byte set for the next call", {.selector = 67, .allow = 2}, true},
      {"the hold byte set after a reset", {.selector = 346, .allow = 1, .slot = 1}, false},
      {"the hold byte not set while blocked", {.selector = 67, .allow = 1, .block = 1}, true},
      {"mode 8: 890 keeps", {.selector = 346, .mode8 = true, .byte = 7, .word = 890}, true},
      {"mode 8: 889 resets", {.selector = 67, .mode8 = true, .byte = 7, .word = 889}, false},
      {"mode 8: a byte other than 7 resets", {.selector = 67, .mode8 = true, .byte = 6, .word = 5000}, false},
      {"mode 8: the hold does not keep", {.selector = 67, .e0 = 5, .hold = 1, .mode8 = true, .byte = 7, .word = 0},
       false},
      {"mode 8: a negative word resets", {.mode8 = true, .byte = 7, .word = -1000}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kDecide, decide_run(k.d));
    EXPECT_TRUE(kept(o, k.d, k.keep));
    // A reset clears the hold byte, a kept ribbon leaves it; the figure's two bytes may then set it.
    const u8 hold_after = k.d.allow != 0 && k.d.block == 0 ? 1 : k.keep ? k.d.hold : 0;
    EXPECT_EQ(ram(hold(k.d.slot))[0], hold_after);
    EXPECT_EQ(ram(on(1 - k.d.slot))[0], 0x77u);
    std::vector<u32> want = {kModeIs8};
    if (k.d.mode8) want.push_back(kByte);
    if (k.d.mode8 && k.d.byte == 7) want.push_back(kWord);
    if (!k.keep) want.push_back(kPaused);
    EXPECT_EQ(u12_unit::targets(o.calls), want);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// The record bytes are tested value by value (22, 23, 10), each over bytes
// 0-3: the first test of a value 4 words, each further test 3, so a match in
// byte j costs 3j more than one in byte 0, and the next value starts 13 on.
TEST_F(Ribbon, TheRecordByteTestsChargeByPosition) {
  const auto own = [](u8 value, u32 j) {
    Decision d{.selector = 5};
    d.record[j] = value;
    return harness::own_cycles(kDecide, kDecide, kEnd, decide_run(d)).own;
  };
  const u64 first = own(22, 0);
  const u8 values[] = {22, 23, 10};
  for (u32 g = 0; g < 3; ++g) {
    for (u32 j = 0; j < 4; ++j) {
      SCOPED_TRACE(testing::Message() << int(values[g]) << " in byte " << j);
      EXPECT_EQ(own(values[g], j), first + 13 * g + 3 * j);
    }
  }
}

// The hold byte set by one call keeps the next call's ribbon through the
// +0xE0 rule, outside mode 8 only.
TEST_F(Ribbon, TheHoldTakesEffectOnTheNextCall) {
  Decision first{.selector = 67, .allow = 1};
  harness::checked_run(kDecide, decide_run(first));
  ASSERT_EQ(ram(hold(0))[0], 1u);
  for (const bool mode8 : {false, true}) {
    SCOPED_TRACE(mode8);
    Decision next{.selector = 346, .e0 = 2, .hold = ram(hold(0))[0], .mode8 = mode8, .byte = 6};
    EXPECT_TRUE(kept(harness::checked_run(kDecide, decide_run(next)), next, !mode8));
  }
}

// A figure that fails the accepted-state test stores nothing and calls nothing.
TEST_F(Ribbon, TheDecisionPassesOverOtherFigures) {
  for (const auto& [kind, state] : std::initializer_list<std::pair<i16, i16>>{
           {15, 5}, {33, 0}, {3, 4}, {-32764, 4}, {15, -32764}, {-32753, 4}}) {
    SCOPED_TRACE(kind);
    harness::Setup s = decide_run({.hold = 0x55});
    s.writes = {};
    const auto base = s.init;
    s.init = [base, kind, state](EeContext& c) {
      base(c);
      wr16(kFigure + actor::value_2a.off, static_cast<u16>(kind));
      wr16(kFigure + actor::selector.off, static_cast<u16>(state));
    };
    const harness::Outcome o = harness::checked_run(kDecide, s);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(ram(on(0))[0], 0x77u);
    EXPECT_EQ(ram(hold(0))[0], 0x55u);
  }
}

// The decision's own charges on four paths (the reset's are its own test's).
TEST_F(Ribbon, TheDecisionsCharges) {
  const struct {
    const char* what;
    Decision d;
    i16 kind;
    u64 own;
  } cases[] = {{"the first kept value", {.selector = 67}, 4, 51},
               {"the first cleared value", {.selector = 346}, 4, 181},
               {"mode 8 kept", {.mode8 = true, .byte = 7, .word = 890}, 4, 44},
               {"kind 15 in state 0", {}, 15, 24}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = decide_run(k.d);
    const auto base = s.init;
    s.init = [base, k](EeContext& c) {
      base(c);
      wr16(kFigure + actor::value_2a.off, static_cast<u16>(k.kind));
    };
    EXPECT_EQ(harness::own_cycles(kDecide, kDecide, kEnd, s).own, k.own);
  }
}

// A slot halfword of 0xFFFF is slot -1: the flag bytes one below slot 0's.
TEST_F(Ribbon, StartIndexesTheFlagsBySignedSlot) {
  const u32 minus1 = 0xFFFFFFFFu;
  const harness::Setup s = u12_light_record::run_with(
      [](EeContext& c) {
        mark_areas();
        place_figure(4, 0, 0xFFFF);
        ram(on(0xFFFFFFFFu))[0] = 0x66;
        ram(hold(0xFFFFFFFFu))[0] = 0x55;
        wr32(kGp + kFactor, fb(1.0f / 6.0f));
        c.gpr[a0].lo = kFigure;
      },
      {{kWeights, 0x60}, {on(minus1), 1}, {hold(minus1), 1}});
  const harness::Outcome o = harness::checked_run(kStart, s);
  EXPECT_EQ(ram(on(minus1))[0], 0u);
  EXPECT_EQ(ram(hold(minus1))[0], 0u);
  for (u32 slot = 0; slot < kSlots; ++slot) {
    EXPECT_EQ(ram(on(slot))[0], 0x77u);
    EXPECT_EQ(ram(hold(slot))[0], 0x77u);
  }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(kStart, kStart, kPointsFor, s).own, 22u);
}

// Slot -1 puts the areas 192 and 3600 bytes below slot 0's, HI of the last
// product -1; a model kind of -1 takes the default template by its first test.
TEST_F(Ribbon, ResetOnSlotMinus1AndModelKindMinus1) {
  const u32 c_minus1 = control::kFirst - control::kBytes, h_minus1 = history::kFirst - history::kBytes;
  harness::script(kPaused, {.v0 = 0, .f0 = 0, .writes = {}});
  const harness::Outcome base = harness::checked_run(kReset, reset_run(0, 64, slot_areas(0)));
  harness::script(kPaused, {.v0 = 0, .f0 = 0, .writes = {}});
  harness::Setup s = reset_run(0, -1, {{h_minus1, history::kFirst - h_minus1}});
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    c.gpr[a1].lo = ~u64{0};
  };
  const harness::Outcome o = harness::checked_run(kReset, s);
  EXPECT_EQ(u12_unit::targets(o.calls), std::vector<u32>{kPaused});
  EXPECT_EQ(o.ctx.hi.lo, ~u64{0}) << "HI of -1 times 3600";
  EXPECT_EQ(base.ctx.hi.lo, 0u);
  // The last loop's first store: quadword 0 of slot -1's first block.
  ASSERT_GE(o.stores.size(), 9u);
  EXPECT_EQ(o.stores[o.stores.size() - 9].addr, c_minus1);
  EXPECT_EQ(o.stores.back().addr, c_minus1 + 0x80 + 0x20);
  EXPECT_TRUE(u12_unit::marked_outside(history::kFirst, 2 * history::kBytes, kMark, {}));
  EXPECT_EQ(o.cycles, base.cycles) << "kind -1 leaves 0x350540 by its first branch, as 64 does";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// Kinds 15 and 33 in state 4 are decided; a slot of 0xFFFF is slot -1 for the
// flag bytes and the reset's argument.
TEST_F(Ribbon, TheDecisionTakesKinds15And33InState4AndSlotMinus1) {
  const u32 minus1 = 0xFFFFFFFFu;
  const struct {
    const char* what;
    i16 kind, state;
    u32 slot;
    i16 selector;
    bool keep;
    u64 own;  // four more than TheDecisionsCharges' for the hold byte's store
  } cases[] = {{"kind 15 in state 4 kept", 15, 4, 0, 67, true, 60},
               {"kind 33 in state 4 reset", 33, 4, 1, 346, false, 192},
               {"slot -1 kept", 4, 0, minus1, 67, true, 55},
               {"slot -1 reset", 4, 0, minus1, 346, false, 185}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Decision d{.selector = k.selector, .allow = 1, .slot = k.slot};
    harness::Setup s = decide_run(d);
    const auto init = s.init;
    s.init = [init, k](EeContext& c) {
      init(c);
      if (k.slot == 0xFFFFFFFFu) ram(on(k.slot))[0] = 0x66;
      wr16(kFigure + actor::value_2a.off, static_cast<u16>(k.kind));
      wr16(kFigure + actor::selector.off, static_cast<u16>(k.state));
    };
    const harness::Outcome o = harness::checked_run(kDecide, s);
    EXPECT_TRUE(kept(o, d, k.keep));
    EXPECT_EQ(ram(hold(k.slot))[0], 1u) << "+0x118 set and +0x11B clear";
    if (!k.keep) {
      ASSERT_EQ(o.calls.size(), 2u);
    }
    for (u32 slot = 0; slot < kSlots; ++slot) {
      if (slot == k.slot) continue;
      EXPECT_EQ(ram(on(slot))[0], 0x77u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kDecide, kDecide, kEnd, s).own, k.own);
  }
}

TEST_F(Ribbon, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  harness::script(kPaused, {.v0 = 0, .f0 = 0, .writes = {}});
  const harness::Setup s{
      .init = from_marked(kSp, u12_unit::kGp,
                          [](EeContext& c) {
                            place_reset_state(64);
                            wr32(kGp + kFactor, fb(1.0f / 6.0f));
                            for (u32 off = 0; off < 0x130; off += 8) wr64(kSp + off, 0x1000);
                            const u32 at = harness::sweep_address();
                            const bool reset = at >= kReset && at < kDecide, late = at >= 0x350628 && at < kDecide;
                            const u64 a2v = at == 0x3506A0 ? 70 : at == 0x3506E0 ? 3 : 5;
                            u12_unit::set_registers(c, {{a0, reset && at >= 0x3506A0 ? history::entry(0, 70) : kFigure},
                                                        {a1, 0},
                                                        {a2, a2v},
                                                        {v0, kPointsDefault},
                                                        {v1, 0},
                                                        {s0, late ? kWeights : kFigure},
                                                        {s1, reset ? history::at(0) : kFigure},
                                                        {s2, reset ? control::at(0) : kRecord},
                                                        {s3, 0}});
                          }),
      .max_dispatches = 5000,
      .writes = {{control::kFirst, kWeights + 0x60 - control::kFirst}, {on(0), 1}, {hold(0), 1}},
      .frame = 0x130};
  const std::vector<u32> mine = harness::entries_in<L350>({{kStart, kEnd}});
  EXPECT_EQ(mine.size() - 1, 18u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L350>(mine, s)));
}

}  // namespace
