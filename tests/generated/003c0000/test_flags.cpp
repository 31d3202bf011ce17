// The panel records' slot flags (the body of 0x3BFFB0, entered here at its
// first entry with the registers and the frame its head hands over), the
// ratio conversion and the three-piece bar. Unit 0x3AC000 is real, so
// 0x3ADDD8 reads the slot bytes of the fixture; units 0x3CC000 and 0x40C000
// answer call by call, and every call is logged with its ra. The side, panel
// and slot bytes, the two constants and the palette table are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfenv>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/003cc000/e_003cc000.h"
#include "generated/units/0040c000/e_0040c000.h"
#include "tests/generated/003c0000/flags_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/host_float.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(0040c000)

namespace {

using namespace unit_test;
using namespace flags_fixtures;
using L = kit::UnitInfo<0x3C0000>;
using Call = return_addresses::Call;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kFlags = 0x3C0000, kRatio = 0x3C0098, kBar = 0x3C0108;
constexpr u32 kSlotOf = 0x3ADDD8, kToUnsigned = 0x40EBA0, kFilter = 0x3CD918, kBlend = 0x3CD868, kSprite = 0x3CE318;
constexpr u64 kFill = 0xCCCCCCCCCCCCCCCCull;
constexpr u64 kSlotOfCharge = 3;  // what unit 0x3AC000's 0x3ADDD8 charges

class Flags : public answers_in_turn::Watched {
 protected:
  // Every call into 0x3ADDD8 and into the units that answer in turn, with its ra.
  const return_addresses::Watch watch_{{kSlotOf}};
};

// ---- 0x3C0000 the flag words ---------------------------------------------------------------------------------

// What the caller of 0x3BFFB0 had in s0..s7 and fp, saved by the head; the
// exit must bring these back.
u64 caller_value(u32 k) { return 0xCA11E40000000000ull | (u64{k} << 4) | 0x5; }

// The loop's registers the head hands over: the side records, their
// stride, the first flag word, 1 and the panel records' strides.
void head_registers(EeContext& c) {
  c.gpr[fp].lo = panel_records::kSideRecords;
  c.gpr[s7].lo = panel_records::kSideStride;
  c.gpr[s6].lo = flag_word(0, 0);
  c.gpr[s5].lo = 1;
  c.gpr[s4].lo = 0x30;
  c.gpr[s3].lo = 0x60;
}

// A run from `entry` with the registers and the frame the head leaves.
harness::Setup handed(u32 entry_s1, u8 mode0, u8 mode1, u8 slot0, u8 slot1, u8 beside = 0x5C) {
  return {.init = from_marked(kSp - 0xA0, kGp,
                              [=](EeContext& c) {
                                return_addresses::rerun();
                                std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                write_panels();
                                write_modes(mode0, mode1, beside);
                                write_slot_bytes(kGp, slot0, slot1);
                                const u32 frame = kSp - 0xA0;
                                for (u32 k = 0; k < 10; ++k) {
                                  wr64(frame + 0x10 * k, k < 9 ? caller_value(k) : 0x1000);
                                  wr64(frame + 0x10 * k + 8, kFill);
                                }
                                head_registers(c);
                                c.gpr[s2].lo = 0;
                                c.gpr[s1].lo = entry_s1;
                                c.gpr[v0].lo = 0x880000;
                                c.gpr[v1].lo = 0x440000;
                              }),
          .memory = {{ram(kPanels), kPanelBytes}, {ram(kSp - 0xA0), 0xA0}},
          .writes = flag_words(),
          .frame = 0xA0};
}

struct FlagCase {
  const char* what;
  u8 mode0, mode1, slot0, slot1, beside;
  std::array<u32, 4> flags;  // side 0 slot 0, side 0 slot 1, side 1 slot 0, side 1 slot 1
  std::vector<u64> asked;    // the side of each call of 0x3ADDD8
  u64 passes;                // 15 without the call, 19 for the slot that differs, 20 for the chosen one
};

const FlagCase kFlagCases[] = {
    {"no side in mode 1", 0, 0, 0, 1, 0x5C, {1, 1, 1, 1}, {}, 4 * 15},
    {"mode bytes 0 and 0x80 between bytes of 1", 0, 0x80, 1, 1, 0x01, {1, 1, 1, 1}, {}, 4 * 15},
    {"side 0 single with slot 0", 1, 2, 0, 1, 0x5C, {1, 0, 1, 1}, {0, 0}, 20 + 19 + 15 + 15},
    {"side 0 single with slot 1, side 1's mode byte 0xFF", 1, 0xFF, 1, 0, 0x5C, {0, 1, 1, 1}, {0, 0},
     19 + 20 + 15 + 15},
    {"side 1 single with slot 0, side 0's mode byte 0x81", 0x81, 1, 1, 0, 0x5C, {1, 1, 1, 0}, {1, 1},
     15 + 15 + 20 + 19},
    {"both single, slots 1 and 0", 1, 1, 1, 0, 0x00, {0, 1, 1, 0}, {0, 0, 1, 1}, 19 + 20 + 20 + 19},
    {"both single, slot bytes 2 and 0xFF name no slot", 1, 1, 2, 0xFF, 0x5C, {0, 0, 0, 0}, {0, 0, 1, 1}, 4 * 19},
    {"side 1 single with slot byte 0x80", 7, 1, 0, 0x80, 0x5C, {1, 1, 0, 0}, {1, 1}, 15 + 15 + 19 + 19},
};

void expect_flag_run(const FlagCase& k, const harness::Outcome& o, u64 head_cycles) {
  EXPECT_TRUE(panels_hold(k.flags)) << "the four flag words, the other words untouched";
  EXPECT_EQ(o.stores.size(), 4u) << "one store a pass";
  std::vector<Call> want;
  for (u64 side : k.asked) want.push_back({kSlotOf, 0x3C0028, side, harness::register_mark(a1)});
  EXPECT_EQ(return_addresses::log(), want);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp) << "the head's frame released";
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  for (u32 k2 = 0; k2 < 8; ++k2) EXPECT_EQ(o.ctx.gpr[s0 + k2].lo, caller_value(k2)) << "s" << k2;
  EXPECT_EQ(o.ctx.gpr[fp].lo, caller_value(8));
  // The last pass (side 1, slot 1) leaves its products.
  EXPECT_EQ(o.ctx.lo.lo, 0x30u);
  EXPECT_EQ(o.ctx.hi.lo, 0u);
  EXPECT_EQ(o.ctx.lo.hi, 0x60u);
  EXPECT_EQ(o.ctx.hi.hi, 0u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x60u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, k.mode1 == 1 ? 0x30u : 1u) << "the side, or the slot's product after the call";
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, s0, s1, s2, s3, s4, s5, s6, s7, fp, sp, gp, ra}));
  EXPECT_EQ(o.cycles, head_cycles + k.passes + 12 + kSlotOfCharge * k.asked.size());
}

TEST_F(Flags, TheLoopFlagsTheSlotsOfEachSide) {
  for (const FlagCase& k : kFlagCases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kFlags, handed(harness::register_mark(s1), k.mode0, k.mode1,
                                                                   k.slot0, k.slot1, k.beside));
    expect_flag_run(k, o, 2);
  }
}

// The second entry charges one word less and finds s1 as it is: here the
// side 0 that the first word would have made.
TEST_F(Flags, TheSecondEntryChargesOneLess) {
  for (const FlagCase& k : {kFlagCases[0], kFlagCases[5]}) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o =
        harness::checked_run(kFlags + 4, handed(0, k.mode0, k.mode1, k.slot0, k.slot1, k.beside));
    expect_flag_run(k, o, 1);
  }
}

// Entered inside a pass, the loop goes on from the registers it finds: at the
// mode byte's load (v1 the side record), at the slot question (a0 the side
// asked), at its return point (v0 the slot byte) and at the store of 0 (v0
// the flag word). Each entry charges from its own word: 3 + 2 + 3 + 5 + 4
// from the load with the chosen slot, 2 + 3 + 5 + 4 from the call, 3 + 5 + 4
// or 3 + 4 + 4 from the return point, 2 + 4 from the store; then whole passes
// and the exit's 12.
TEST_F(Flags, AnEntryInsideAPassGoesOnFromTheRegistersItFinds) {
  const auto kept = [](u32 side, u32 slot) { return panel_mark(side, slot, 0x08); };
  const struct {
    const char* what;
    u32 entry;
    u8 mode0, mode1, slot0, slot1;
    u64 s0v, s1v, s2v, a0v, v0v, v1v;
    std::array<u32, 4> flags;
    std::vector<u64> asked;
    u64 cycles;
  } cases[] = {
      {"the load reads the side record in v1, not side s1's", 0x3C0014, 0, 1, 0, 1, 0, 0, 0, 0, 0x880000,
       0x879640 + 0xB8A0, {1, 1, 0, 1}, {0, 1, 1}, 17 + 15 + 19 + 20 + 12 + 3 * kSlotOfCharge},
      {"the call asks the side in a0, not s1", 0x3C0020, 1, 1, 0, 1, 0, 1, 2, 0, 0x880000, 0x440000,
       {kept(0, 0), kept(0, 1), 1, 1}, {0, 1}, 14 + 20 + 12 + 2 * kSlotOfCharge},
      {"the return point with the slot that matches", 0x3C0028, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0x440000,
       {kept(0, 0), 1, 1, 1}, {}, 12 + 15 + 15 + 12},
      {"the return point with a slot that differs", 0x3C0028, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x440000,
       {kept(0, 0), 0, 1, 1}, {}, 11 + 15 + 15 + 12},
      {"the store of 0 goes to the word in v0", 0x3C003C, 0, 0, 0, 0, 0, 1, 2, 0, flag_word(0, 1), 0x440000,
       {kept(0, 0), 0, kept(1, 0), 1}, {}, 6 + 15 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = handed(k.s1v, k.mode0, k.mode1, k.slot0, k.slot1);
    s.init = [first = s.init, &k](EeContext& c) {
      first(c);
      c.gpr[s0].lo = k.s0v;
      c.gpr[s2].lo = k.s2v;
      c.gpr[a0].lo = k.a0v;
      c.gpr[v0].lo = k.v0v;
      c.gpr[v1].lo = k.v1v;
    };
    const harness::Outcome o = harness::checked_run(k.entry, s);
    EXPECT_TRUE(panels_hold(k.flags));
    std::vector<Call> want;
    for (u64 side : k.asked) want.push_back({kSlotOf, 0x3C0028, side, harness::register_mark(a1)});
    EXPECT_EQ(return_addresses::log(), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s2].lo, caller_value(2));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Each pass back to the loop head checks the budget: three of them.
TEST_F(Flags, EveryPassBackChecksTheBudget) {
  const FlagCase& k = kFlagCases[5];
  const LeavingRuns r = expect_checks_leave(
      kFlags, handed(harness::register_mark(s1), k.mode0, k.mode1, k.slot0, k.slot1, k.beside), 1 + 3);
  EXPECT_TRUE(panels_hold(k.flags));
  EXPECT_EQ(r.left.cycles, 2u + k.passes + 12 + kSlotOfCharge * k.asked.size());
}

// ---- 0x3C0098 the ratio ------------------------------------------------------------------------------------

constexpr u32 kSide0 = 0x879C60, kSide1 = 0x885500, kC0 = 0x433468, kC1 = 0x433478;
constexpr u32 kCond = 1u << 23, kDivFlags = 0x00030000u;

u32 bits(float f) { return std::bit_cast<u32>(f); }

// The host's IEEE quotient, rounded to nearest: the console's for normal
// operands and results.
u32 nearest_quotient(u32 a, u32 b) {
  volatile float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
  volatile float q = x / y;
  return std::bit_cast<u32>(static_cast<float>(q));
}
[[gnu::noinline]] u32 truncated_quotient(u32 a, u32 b) {
  const int old = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  volatile float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
  volatile float q = x / y;
  std::fesetround(old);
  return std::bit_cast<u32>(static_cast<float>(q));
}
u32 nearest_sum(u32 a, u32 b) {
  volatile float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
  volatile float s = x + y;
  return std::bit_cast<u32>(static_cast<float>(s));
}

struct RatioCase {
  const char* what;
  float side0, side1, c0, c1;
  bool less;  // side 0's float below side 1's
};

// Sums and differences of opposite signs are exact here, so the host's
// truncated sum is the console's.
const RatioCase kRatioCases[] = {
    {"side 1's float the larger", 250.0f, 1000.0f, 10.0f, 3000.0f, true},
    {"side 0's float the larger", 3000.0f, -20.0f, 2.5f, 1000.0f, false},
    {"equal floats", 24.0f, 24.0f, 1.0f, 1024.0f, false},
    {"a quotient rounded to nearest, the sum truncated", 2000.0f, -5.0f, 100.0f, 1000.0f, false},
    {"both below -1000: a negative divisor", -1500.0f, -2000.0f, 2.0f, 3000.0f, false},
    {"both below -1000, side 1's the larger", -2500.0f, -1250.0f, 1.0f, 1000.0f, true},
    {"side 1 at -1000: a zero divisor", -4000.0f, -1000.0f, 2.0f, 3000.0f, true},
    {"side 0 at -1000, a negative dividend over zero", -1000.0f, -3000.0f, 2.0f, -3000.0f, false},
};

TEST_F(Flags, TheRatioHandsTheSumToTheConversion) {
  constexpr u64 kAnswer = 0xFFFFFFFF80000001ull;
  for (const RatioCase& k : kRatioCases) {
    SCOPED_TRACE(k.what);
    // What the routine computes, under the console's rules.
    const u32 larger = bits(k.less ? k.side1 : k.side0);
    const u32 divisor = host_float::sum(larger, bits(1000.0f));
    const bool by_zero = (divisor & 0x7FFFFFFFu) == 0;
    const u32 quotient = by_zero ? ((bits(k.c1) ^ divisor) & 0x80000000u) | 0x7FFFFFFFu
                                 : nearest_quotient(bits(k.c1), divisor);
    // The largest magnitude keeps its value against the small c0.
    const u32 f12 = by_zero ? quotient : host_float::sum(bits(k.c0), quotient);
    const u32 fcr_in = 0x01000001u | (k.less ? 0 : kCond);
    const u32 fcr_out = (fcr_in & ~kCond) | (k.less ? kCond : 0) | (by_zero ? kDivFlags : 0);
    if (std::string(k.what).starts_with("a quotient")) {
      ASSERT_NE(truncated_quotient(bits(k.c1), divisor), quotient) << "the case tells rounding from truncation";
      ASSERT_NE(nearest_sum(bits(k.c0), quotient), f12) << "the case tells truncation from rounding";
    }
    // The conversion's stand-in notes the FPU state it is handed.
    u32 seen_f0 = 0, seen_f1 = 0, seen_f12 = 0, seen_fcr = 0;
    answers_in_turn::by_registers[kToUnsigned] = [&](EeContext& c) {
      seen_f0 = c.fpr[0];
      seen_f1 = c.fpr[1];
      seen_f12 = c.fpr[12];
      seen_fcr = c.fcr31;
      return kAnswer;
    };
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k, fcr_in](EeContext& c) {
                                                 return_addresses::rerun();
                                                 std::memset(ram(kSp - 0x20), 0xCC, 0x20);
                                                 for (u32 a : {kSide0, kSide1, kC0, kC1}) {
                                                   wr32(a - 4, bits(-7.0f));  // neighbours that would show
                                                   wr32(a + 4, bits(9000.0f));
                                                 }
                                                 wr32(kSide0, bits(k.side0));
                                                 wr32(kSide1, bits(k.side1));
                                                 wr32(kC0, bits(k.c0));
                                                 wr32(kC1, bits(k.c1));
                                                 for (u32 f = 0; f < 32; ++f) c.fpr[f] = 0x4E000000u + f;
                                                 c.fcr31 = fcr_in;
                                               }),
                           .memory = {{ram(kSp - 0x20), 0x20}}};
    const harness::Outcome o = harness::checked_run(kRatio, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kToUnsigned}));
    EXPECT_EQ(o.calls[0].f12, f12);
    EXPECT_EQ(return_addresses::returns(), (std::vector<u64>{0x3C00F8}));
    EXPECT_EQ(seen_f0, bits(k.c0));
    EXPECT_EQ(seen_f1, divisor);
    EXPECT_EQ(seen_f12, f12);
    EXPECT_EQ(seen_fcr, fcr_out);
    EXPECT_EQ(o.ctx.fcr31, fcr_out) << "bit 23 the compare, bits 16 and 17 the zero divisor";
    EXPECT_EQ(o.ctx.fpr[1], divisor);
    EXPECT_EQ(o.ctx.fpr[12], f12);
    for (u32 f = 2; f < 32; ++f) {
      if (f == 12) continue;
      EXPECT_EQ(o.ctx.fpr[f], 0x4E000000u + f) << "f" << f;
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, kAnswer) << "the conversion's result";
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x881640u);
    EXPECT_EQ(o.ctx.gpr[at].lo, 0x447A0000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, sp, gp, ra}));
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra saved at sp+0";
    EXPECT_EQ(rd64(kSp - 0x08), kFill);
    EXPECT_EQ(o.stores.size(), 1u);
    EXPECT_EQ(o.cycles, 24u + 3) << "the same either way of the compare";
  }
}

// ---- 0x3C0108 the bar -----------------------------------------------------------------------------------------

constexpr u32 kPalettes = 0x51F2D0, kColour = kGp - 0x69B8;
u32 palette_word(u32 i) { return i == 3 ? 0x8000A1F3u : 0x00A10000u + 0x11 * i; }
constexpr u32 kReloaded = 0x00BEEF01;  // what the sprite's stand-in leaves in the table entry

struct BarCase {
  const char* what;
  i32 x, y;
  u64 skip;
  u32 palette;
  i32 width;
};

const BarCase kBarCases[] = {
    {"skipped with a2 = 1", 300, 40, 1, 2, 50},
    {"skipped with only the sign bit in a2", 300, 40, sx(0x80000000), 2, 50},
    {"drawn", 300, 40, 0, 3, 50},
    {"drawn with no middle", 100, 12, 0, 0, 0},
    {"drawn past the left edge", 20, -8, 0, 7, 100},
};

TEST_F(Flags, TheBarDrawsThreePiecesEndingAtX) {
  for (const BarCase& k : kBarCases) {
    SCOPED_TRACE(k.what);
    const bool drawn = k.skip == 0;
    const u32 entry = kPalettes + 4 * k.palette;
    std::vector<u8> reloaded(4);
    std::memcpy(reloaded.data(), &kReloaded, 4);
    harness::script(kSprite, {.writes = {{ram(entry), reloaded}}});
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 return_addresses::rerun();
                                                 std::memset(ram(kSp - 0x80), 0xCC, 0x80);
                                                 for (u32 i = 0; i < 8; ++i) wr32(kPalettes + 4 * i, palette_word(i));
                                                 wr64(kColour - 8, 0x1111222233334444ull);
                                                 wr64(kColour, ~0ull);
                                                 wr64(kColour + 8, 0x5555666677778888ull);
                                                 c.gpr[a0].lo = sx(static_cast<u32>(k.x));
                                                 c.gpr[a1].lo = sx(static_cast<u32>(k.y));
                                                 c.gpr[a2].lo = k.skip;
                                                 c.gpr[a3].lo = k.palette;
                                                 c.gpr[t0].lo = sx(static_cast<u32>(k.width));
                                               }),
                           .memory = {{ram(kSp - 0x80), 0x80}, {ram(kColour - 8), 0x18}},
                           .writes = {{kColour, 8}}};
    const harness::Outcome o = harness::checked_run(kBar, s);
    const u64 x = sx(static_cast<u32>(k.x)), y = sx(static_cast<u32>(k.y)), w = sx(static_cast<u32>(k.width));
    std::vector<u32> targets = {kFilter, kBlend};
    std::vector<u64> returns = {0x3C0154, 0x3C0160};
    if (drawn) {
      targets.insert(targets.end(), {kSprite, kSprite, kSprite});
      returns.insert(returns.end(), {0x3C019C, 0x3C01C4, 0x3C01E8});
    }
    ASSERT_EQ(call_targets(o), targets);
    EXPECT_EQ(return_addresses::returns(), returns);
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.calls[0].a[1], 1u) << "filtering on";
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[1], 0u);
    EXPECT_EQ(rd64(kColour), 0x0000000080808080ull) << "the colour doubleword, its upper word clear";
    EXPECT_EQ(rd64(kColour - 8), 0x1111222233334444ull);
    EXPECT_EQ(rd64(kColour + 8), 0x5555666677778888ull);
    if (drawn) {
      const std::vector<harness::StubCall> sprites = stub_calls_to(o, kSprite);
      const struct {
        u32 texture;
        u64 palette, x, width;
      } pieces[] = {
          {0x12F, sx(palette_word(k.palette)), x - 24, 24},
          {0x12E, kReloaded, x - 24 - w, w},
          {0x12D, kReloaded, x - 32 - w, 8},
      };
      for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sprites[i].a[0], 1u);
        EXPECT_EQ(sprites[i].a[1], pieces[i].texture);
        EXPECT_EQ(sprites[i].a[2], pieces[i].palette) << "the palette word, read anew for each piece";
        EXPECT_EQ(sprites[i].a[3], pieces[i].x);
        EXPECT_EQ(sprites[i].t[0], y);
        EXPECT_EQ(sprites[i].t[1], pieces[i].width);
        EXPECT_EQ(sprites[i].t[2], 21u);
      }
      EXPECT_EQ(o.ctx.gpr[v0].lo, x - 24 - w);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
      EXPECT_EQ(o.cycles, 1u + 18 + 3 + 15 + 10 + 9 + 9);
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, x);
      EXPECT_EQ(o.ctx.gpr[a2].lo, k.skip);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, a3, t0, sp, gp, ra}));
      EXPECT_EQ(o.cycles, 1u + 18 + 3 + 10);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    // The frame: s0 to s4 at 0x10 apart, ra above them, the words between untouched.
    for (u32 i = 0; i < 6; ++i) {
      EXPECT_EQ(rd64(kSp - 0x60 + 0x10 * i), i < 5 ? harness::register_mark(s0 + i) : 0x1000u) << "slot " << i;
      EXPECT_EQ(rd64(kSp - 0x58 + 0x10 * i), kFill);
    }
    EXPECT_EQ(o.stores.size(), 7u);
    harness::unscript(kSprite);
  }
}

// The second entry finds the frame made: 18 to the first call, then 3 and the
// skip's 10, and the frame it did not make released all the same.
TEST_F(Flags, TheBarsSecondEntryFindsItsFrameMade) {
  const harness::Setup s{.init = from_marked(kSp - 0x60, kGp,
                                             [](EeContext& c) {
                                               return_addresses::rerun();
                                               std::memset(ram(kSp - 0x80), 0xCC, 0x80);
                                               wr64(kColour, ~0ull);
                                               c.gpr[a0].lo = 300;
                                               c.gpr[a1].lo = 40;
                                               c.gpr[a2].lo = 1;
                                               c.gpr[a3].lo = 2;
                                               c.gpr[t0].lo = 50;
                                             }),
                         .memory = {{ram(kSp - 0x80), 0x80}},
                         .writes = {{kColour, 8}},
                         .frame = 0x60};
  const harness::Outcome o = harness::checked_run(kBar + 4, s);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kFilter, kBlend}));
  EXPECT_EQ(return_addresses::returns(), (std::vector<u64>{0x3C0154, 0x3C0160}));
  EXPECT_EQ(rd64(kColour), 0x0000000080808080ull);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 300u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  EXPECT_EQ(rd64(kSp - 0x60 + 0x50), 0x1000u) << "ra saved at sp+0x50 of the frame it found";
  EXPECT_EQ(o.cycles, 18u + 3 + 10);
}

// ---- the entry sweep -------------------------------------------------------------------------------------------

TEST_F(Flags, TheSweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{0x3C0000, 0x3C0210}});
  EXPECT_EQ(mine.size() - 1, 16u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               zero_registers(c, kSp, kGp);
                               return_addresses::rerun();
                               std::memset(ram(kSp), 0, 0xA0);
                               // the head's registers, for an entry in the flag loop
                               head_registers(c);
                               c.gpr[v0].lo = 0x440948;  // the flag word of the store at 0x3C003C
                               // ra in each frame: the ratio's at sp+0, the bar's at +0x50, the loop's at +0x90
                               for (u32 r : {0x00u, 0x50u, 0x90u}) wr64(kSp + r, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = flag_words() + harness::Spans{{kColour, 8}},
                         .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
