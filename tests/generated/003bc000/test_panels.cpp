// One side's row of item slots (0x3BE118) and the two-side status panels
// (0x3BE3E8) of unit 0x3BC000. The sprite routine 0x3CBFB8, the quad routine
// 0x3BB680 and the string builder 0x40FCC8 are recording stubs; the item
// lookups 0x3AF2E0 and 0x3AF308, the sprite number 0x3CF230 and the colour
// choice 0x3AD900 answer by their arguments; the printer 0x3C6C60 is the text
// stub answering a chosen width. The square frame 0x3BF080 is this unit's
// own: its four quads a slot reach the quad stand-in, which keeps each one.
// The wave table, the slot positions, the frame pieces, the side block, the
// status records, the name table and the quad template are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003bc000/frame_quads.h"
#include "tests/generated/003bc000/side_status_fixtures.h"
#include "tests/generated/003bc000/wave_fixture.h"

ANSWERS_IN_TURN_UNIT(003ac000)
ANSWERS_IN_TURN_UNIT(003cc000)
// The sprite, the quad and the string builder record as the stub does; as
// stand-ins they let a test note the ra each call sees.
ANSWERS_IN_TURN_UNIT(003c8000)
ANSWERS_IN_TURN_UNIT(003b8000)
ANSWERS_IN_TURN_UNIT(0040c000)

// The printer: the text stub, the ra of each call noted as for the others.
void unit_003c4000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3C4000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (answers_in_turn::observe) answers_in_turn::observe(c, target);
  text_stub::enter(c, target, d);
}
HARNESS_UNIT_STEP(003c4000)

namespace {

// Each call a run makes into the stand-ins, with the ra it finds.
struct Return {
  u32 target, ra;
  bool operator==(const Return&) const = default;
};
std::vector<Return> g_returns;
// The ra the background routine saved (at its sp+0x50) as its quad call finds it.
std::vector<u32> g_background_ra;
// Each quad call's a0, the 72 bytes there and the depth word as it finds them.
struct SentQuad {
  u32 at;
  frame_quads::Quad quad;
  u32 depth;
};
std::vector<SentQuad> g_quads;

std::ostream& operator<<(std::ostream& os, const Return& k) {
  return os << std::hex << "{0x" << k.target << " -> 0x" << k.ra << "}";
}

using namespace unit_test;
using namespace side_status_fixtures;
using L = kit::UnitInfo<0x3BC000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kRow = 0x3BE118, kPanels = 0x3BE3E8;
constexpr u32 kSprite = 0x3CBFB8, kFrame = 0x3BF080, kItem = 0x3AF2E0, kVariant = 0x3AF308, kNumber = 0x3CF230,
              kColour = 0x3AD900, kQuad = 0x3BB680, kBuild = 0x40FCC8, kPrinter = 0x3C6C60;
constexpr u32 kCounter = kGp - 0x629C, kCounts = kGp - 0x69F0, kCursors = kGp - 0x6E48, kFlags = kGp - 0x7440,
              kDepth = kGp - 0x69C0, kColourWord = kGp - 0x69B8;
constexpr u32 kPositions = 0x4406C8;
constexpr u32 kBlock = 0x480000;  // the side block the caller hands over
constexpr u32 kDepthBefore = 0x8123450F;
constexpr u64 kColourBefore = 0xDEADBEEFCAFEF00Du;

// The frame of 0x3BE118 a run leaves below the starting sp.
constexpr u32 kRowSp = kSp - 0xC0;

u32 pos_x(u32 slot) { return slot == 2 ? 0xFFFFFFF6u : 0x101 + 0x23 * slot; }  // slot 2 left of the origin
u32 pos_y(u32 slot) { return 0x45 + 0x11 * slot; }

// One row's fixture: the side's values beside the other side's, distinct.
struct Row {
  u32 side = 1;
  i32 count = 1;
  u32 mode = 1;
  u16 cursor = 0;
  u16 flag = 1;
  u8 limit = 4;
  u32 counter = 0xFFFFFF85;  // entry 5 of the wave table
  i16 wave = 0x0FF0;
};

constexpr u32 kWaveEntry = 5;

void write_row(const Row& r) {
  std::memset(ram(kGp - 0x8000), 0, 0x8000);
  wr32(kCounter, r.counter);
  wave_fixture::write(kWaveEntry, r.wave, 0x0777, 0x8001);
  for (u32 k = 0; k < 8; ++k) {
    wr32(kPositions + 8 * k, pos_x(k));
    wr32(kPositions + 8 * k + 4, pos_y(k));
  }
  std::memset(ram(kBlock), 0x66, 0x100);
  ram(kBlock + 30 * r.side + 0x5C)[0] = r.limit;
  ram(kBlock + 30 * (1 - r.side) + 0x5C)[0] = 0x01;
  for (u32 s = 0; s < 2; ++s) {
    wr32(kCounts + 4 * s, s == r.side ? static_cast<u32>(r.count) : 7);
    wr16(kCursors + 2 * s, s == r.side ? r.cursor : 0x7777);
    wr16(kFlags + 2 * s, s == r.side ? r.flag : 0x5555);
    wr32(kStatus + 0x1C * s, s == r.side ? r.mode : 0x2);
  }
  frame_quads::fill_pieces();
  wr32(kDepth, kDepthBefore);
  wr64(kColourWord, kColourBefore);
  wr32(kColourWord + 8, 0x13579BDF);  // the neighbour
}

u32 item_of(const EeContext& c) {
  return 0x300 + 0x10 * static_cast<u32>(c.gpr[a0].lo) + static_cast<u32>(c.gpr[a1].lo);
}

class Panels : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    using answers_in_turn::by_registers;
    by_registers[kItem] = [](EeContext& c) { return u64{item_of(c)}; };
    by_registers[kVariant] = [](EeContext& c) { return u64{item_of(c) + 0x400}; };
    by_registers[kNumber] = [](EeContext& c) { return (c.gpr[a0].lo & 0xFFF) * 0x1000 + (c.gpr[a1].lo & 0xFFF); };
    by_registers[kColour] = [](EeContext& c) {
      return static_cast<u32>(c.gpr[a0].lo) == static_cast<u32>(c.gpr[a1].lo) ? c.gpr[a2].lo : c.gpr[a3].lo;
    };
    answers_in_turn::observe = [](EeContext& c, u32 target) {
      // A side loop that never ends is cut short: the call returns nowhere.
      if (g_returns.size() >= 1000) c.gpr[ra].lo = 0;
      g_returns.push_back({target, static_cast<u32>(c.gpr[ra].lo)});
      const u32 at = static_cast<u32>(c.gpr[sp].lo);
      if (target == kQuad && c.gpr[a0].lo == at) g_background_ra.push_back(rd32(at + 0x50));
      if (target == kQuad) {
        g_quads.push_back({static_cast<u32>(c.gpr[a0].lo), quad_capture::at_a0(c), rd32(kDepth)});
      }
    };
  }
  void TearDown() override {
    text_stub::width() = nullptr;
    answers_in_turn::by_registers.clear();
    answers_in_turn::observe = nullptr;
  }

  static harness::Setup row_setup(const Row& r, std::function<void(EeContext&)> more = {}) {
    return {.init = from_marked(kSp, kGp,
                                [r, more](EeContext& c) {
                                  answers_in_turn::restart();
                                  g_returns.clear();
                                  g_background_ra.clear();
                                  g_quads.clear();
                                  std::memset(ram(kSp - 0x200), 0xCC, 0x400);
                                  write_row(r);
                                  c.gpr[a0].lo = r.side;
                                  c.gpr[a1].lo = kBlock;
                                  c.gpr[a3].lo = kStatus + 0x1C * r.side;
                                  if (more) more(c);
                                }),
            .memory = {{ram(kSp - 0x200), 0x400}, {ram(kGp - 0x8000), 0x8000}},
            .writes = {{kDepth, 4}, {kColourWord, 8}}};
  }
};

// ---- 0x3BE118 -----------------------------------------------------------------------------------------------

constexpr u64 kRowHead = 25 + 4 + 28;  // to the count's test
constexpr u64 kRowEnd = 14;

TEST_F(Panels, ARowOfNoSlotsDrawsNothingButSetsTheColourAndKeepsTheDepth) {
  for (const i32 count : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(count);
    Row r{.count = count};
    const harness::Outcome o = harness::checked_run(kRow, row_setup(r));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd64(kColourWord), 0x0000000080808080u) << "the upper word zero";
    EXPECT_EQ(rd32(kColourWord + 8), 0x13579BDFu);
    EXPECT_EQ(rd32(kDepth), kDepthBefore) << "restored";
    EXPECT_EQ(o.cycles, kRowHead + kRowEnd);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The frame's locals.
    EXPECT_EQ(rd32(kRowSp + 0x00), kBlock);
    EXPECT_EQ(rd32(kRowSp + 0x04), kStatus + 0x1C);
    EXPECT_EQ(rd32(kRowSp + 0x08), 0x80u);
    EXPECT_EQ(rd32(kRowSp + 0x0C), 0xFFu);
    EXPECT_EQ(rd32(kRowSp + 0x10), kDepthBefore);
    EXPECT_EQ(rd32(kRowSp + 0x14), 4u);
    EXPECT_EQ(rd64(kRowSp + 0xB0), 0x1000u) << "ra";
    // The ten saved registers come back.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5}));
  }
}

TEST_F(Panels, ThePulseIsTheWaveValueMadePositiveShiftedAndClamped) {
  const struct {
    i16 wave;
    u32 pulse;
  } cases[] = {
      {INT16_MIN, 0xFF},  // 0x8000 >> 4 = 0x800
      {0x0FF0, 0xFF},     // 0xFF, below 0x100
      {0x0FEF, 0xFE},     {0x1000, 0xFF},  // 0x100 clamped
      {-0x0FF0, 0xFF},    {-0x1000, 0xFF}, {-0x1F, 1}, {0x000F, 0}, {0, 0}, {0x7FFF, 0xFF}, {0x0850, 0x85},
  };
  for (const auto& k : cases) {
    for (const u32 mode : {0u, 4u, 0x80000004u}) {
      SCOPED_TRACE(testing::Message() << k.wave << " mode " << mode);
      Row r{.count = 0, .mode = mode, .wave = k.wave};
      const harness::Outcome o = harness::checked_run(kRow, row_setup(r));
      EXPECT_EQ(rd32(kRowSp + 0x0C), k.pulse);
      EXPECT_EQ(rd32(kRowSp + 0x08), mode == 4 ? k.pulse : 0x80u) << "the base grey";
      EXPECT_EQ(o.cycles, kRowHead + kRowEnd);
    }
  }
}

// The sprite calls one slot makes before its frame, as (target, a0..a3).
struct Call {
  u32 target;
  u64 a0, a1, a2, a3;
};

std::vector<Call> calls_of(const harness::Outcome& o) {
  std::vector<Call> v;
  for (const harness::StubCall& k : o.calls) {
    // Only the sprite's a2 and a3 are arguments.
    const bool four = k.target == kSprite;
    v.push_back({k.target, k.a[0], k.a[1], four ? k.a[2] : 0, four ? k.a[3] : 0});
  }
  return v;
}

bool operator==(const Call& a, const Call& b) {
  return a.target == b.target && a.a0 == b.a0 && a.a1 == b.a1 && a.a2 == b.a2 && a.a3 == b.a3;
}
std::ostream& operator<<(std::ostream& os, const Call& k) {
  return os << std::hex << "{0x" << k.target << ", " << k.a0 << ", " << k.a1 << ", " << k.a2 << ", " << k.a3 << "}";
}

// The charges of one slot's way from the loop head to its frame's call,
// block by block as the row's layout places them.
constexpr u64 kHead = 5, kNotOne = 3, kCursorTest = 5, kElse = 7;
constexpr u64 kLit = 2 + 2, kPastLimit = 2, kFromCursor = 2 + 2, kCalls = 2 + 2 + 5 + 3 + 10 + 2;
constexpr u64 kFlagTest = 5, kSprite37 = 10 + 2, kNotTwo = 2, kSprite36 = 9 + 1, kNothing = 1;
constexpr u64 kModeTest = 4, kHalving = 4, kFrameCall = 9;

// Where each of the row's calls returns: the item's three lookups, then the
// sprite of the item, of 0x37 or of 0x36 each at a point of its own.
u32 row_return(const Call& k) {
  switch (k.target) {
    case kItem: return 0x3BE278;
    case kVariant: return 0x3BE28C;
    case kNumber: return 0x3BE298;
    default: return k.a0 == 0x37 ? 0x3BE314 : k.a0 == 0x36 ? 0x3BE348 : 0x3BE2C0;
  }
}

std::vector<Return> row_returns(const std::vector<Call>& calls) {
  std::vector<Return> v;
  for (const Call& k : calls) v.push_back({k.target, row_return(k)});
  return v;
}

u32 x_of(u32 side, u32 slot) { return pos_x(slot) + (side ? 0x16C : 0x2C); }
u32 y_of(u32 slot) { return pos_y(slot) + 0x132; }

// One slot's frame: its four quad calls from the copy below the row's sp,
// as the recording stand-in sees them, and the ra each finds.
void add_frame(std::vector<Call>& calls, std::vector<Return>& back, u32 row_sp) {
  for (u32 p = 0; p < 4; ++p) {
    calls.push_back({kQuad, row_sp - frame_quads::kCopyBelowSp, frame_quads::kQuadDepth, 0, 0});
    back.push_back({kQuad, frame_quads::kReturn});
  }
}

// The four quads of a frame at (x, y) in grey, from g_quads[from]: every
// byte, those the frame leaves as `before` held them, and each sent with
// the row's depth word set.
void expect_frame_quads(std::size_t from, const frame_quads::Quad& before, u32 x, u32 y, u32 grey) {
  ASSERT_GE(g_quads.size(), from + 4);
  for (u32 p = 0; p < 4; ++p) {
    SCOPED_TRACE(testing::Message() << "piece " << p);
    EXPECT_EQ(g_quads[from + p].quad, frame_quads::quad(before, x, y, grey, p));
    EXPECT_EQ(g_quads[from + p].depth, 0xFFEF0u) << "while the row draws";
  }
}

// A slot's frame call with the loop's test after it.
constexpr u64 kFrameAndLoop = frame_quads::kCycles + 7;

TEST_F(Panels, EachSlotsSpritesAndGreyByModeCursorLimitAndFlag) {
  const u32 pulse = 0xFF;  // wave 0x0FF0
  const struct {
    const char* what;
    Row r;
    std::vector<Call> sprites;  // with X and Y of slot 0 filled in below
    u32 grey;
    u64 cycles;
  } cases[] = {
      {"mode 1 at the cursor: lit", {.side = 1, .mode = 1, .cursor = 0, .flag = 1, .limit = 0},
       {{kSprite, 0x36, 0, 0, 0}}, pulse, kHead + kCursorTest + kLit + kFlagTest + kNotTwo + 2 + kSprite36},
      {"mode 6 past the limit: 0x37", {.side = 0, .mode = 6, .cursor = 3, .flag = 9, .limit = 0},
       {{kSprite, 0x37, 0, 0, 0}}, 0x80,
       kHead + kNotOne + kCursorTest + kElse + kPastLimit + kFlagTest + kNotTwo + kSprite37},
      {"a cursor of 0xFFFF is -1: at or after it, lit", {.side = 1, .mode = 1, .cursor = 0xFFFF, .limit = 5},
       {{kSprite, 0x36, 0, 0, 0}}, 0x80,
       kHead + kCursorTest + kElse + kFromCursor + kFlagTest + kNotTwo + 2 + kSprite36},
      {"before the cursor and the limit: the item's sprite", {.side = 1, .mode = 6, .cursor = 3, .limit = 0x80},
       {{kItem, 1, 0, 0, 0}, {kVariant, 1, 0, 0, 0}, {kNumber, 0x310, 0x710, 0, 0}, {kSprite, 0x310710, 0, 0, 0}},
       0x80, kHead + kNotOne + kCursorTest + kElse + kCalls + kFlagTest + kNotTwo + 2 + kNothing},
      {"the flag clear: 0x37 over the item's sprite", {.side = 0, .mode = 1, .cursor = 0x7FFF, .flag = 0, .limit = 1},
       {{kItem, 0, 0, 0, 0}, {kVariant, 0, 0, 0, 0}, {kNumber, 0x300, 0x700, 0, 0}, {kSprite, 0x300700, 0, 0, 0},
        {kSprite, 0x37, 0, 0, 0}},
       0x80, kHead + kCursorTest + kElse + kCalls + kFlagTest + kSprite37},
      {"the flag clear at the cursor: 0x37, the pulse", {.side = 1, .mode = 1, .cursor = 0, .flag = 0},
       {{kSprite, 0x37, 0, 0, 0}}, pulse, kHead + kCursorTest + kLit + kFlagTest + kSprite37},
      {"mode 4: no cursor logic, half the pulse", {.side = 1, .mode = 4, .cursor = 0, .flag = 1}, {}, pulse / 2,
       kHead + kNotOne + kFlagTest + kNotTwo + 2 + kNothing + kHalving},
      {"mode 4, the flag clear", {.side = 0, .mode = 4, .cursor = 0, .flag = 0}, {{kSprite, 0x37, 0, 0, 0}},
       pulse / 2, kHead + kNotOne + kFlagTest + kSprite37 + kHalving},
      {"mode 0: no cursor logic", {.side = 1, .mode = 0, .cursor = 0, .flag = 0x8000}, {}, 0x80,
       kHead + kNotOne + kFlagTest + kNotTwo + 2 + kNothing},
      {"mode 0x10001 is not 1", {.side = 1, .mode = 0x10001, .cursor = 0, .flag = 0}, {{kSprite, 0x37, 0, 0, 0}},
       0x80, kHead + kNotOne + kFlagTest + kSprite37},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // One slot: the row runs through its frame to its end.
    const harness::Outcome o = harness::checked_run(kRow, row_setup(k.r));
    std::vector<Call> want = k.sprites;
    for (Call& w : want)
      if (w.target == kSprite) w.a1 = sx(x_of(k.r.side, 0)), w.a2 = y_of(0);
    std::vector<Return> back = row_returns(want);
    add_frame(want, back, kRowSp);
    EXPECT_EQ(calls_of(o), want);
    EXPECT_EQ(g_returns, back) << "each call's return point";
    // The frame's arguments, as its quads show them.
    expect_frame_quads(0, frame_quads::filled(0xCC), x_of(k.r.side, 0), y_of(0), k.grey);
    EXPECT_EQ(g_quads.size(), 4u);
    EXPECT_EQ(rd32(kDepth), kDepthBefore) << "put back";
    EXPECT_EQ(rd64(kColourWord), 0x0000000080808080u);
    EXPECT_EQ(rd32(kColourWord + 8), 0x13579BDFu);
    if ((k.r.mode == 1 || k.r.mode == 6) && k.r.cursor != 0) {
      // The limit's address formed through the accumulator.
      EXPECT_EQ(o.ctx.lo.lo, kBlock + 30 * k.r.side);
      EXPECT_EQ(o.ctx.hi.lo, 0u);
    }
    EXPECT_EQ(o.cycles, kRowHead + 3 + k.cycles + kModeTest + kFrameCall + kFrameAndLoop + kRowEnd);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The ten saved registers come back.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5}));
  }
}

// Entered at the frame's return point with the row's frame made: the loop
// test reads the count again (signed), and the way out puts the caller's
// depth word back and reloads the ten registers.
harness::Setup after_frame(const Row& r, u32 next_slot) {
  return {.init = from_marked(kRowSp, kGp,
                              [r, next_slot](EeContext& c) {
                                answers_in_turn::restart();
                                g_returns.clear();
                                g_background_ra.clear();
                                g_quads.clear();
                                std::memset(ram(kSp - 0x200), 0xCC, 0x200);
                                write_row(r);
                                wr32(kDepth, 0xFFEF0);
                                wr32(kRowSp + 0x00, kBlock);
                                wr32(kRowSp + 0x04, kStatus + 0x1C * r.side);
                                wr32(kRowSp + 0x08, 0x80);
                                wr32(kRowSp + 0x0C, 0x42);
                                wr32(kRowSp + 0x10, kDepthBefore);
                                wr32(kRowSp + 0x14, 4 * r.side);
                                for (u32 k = 0; k < 9; ++k) wr64(kRowSp + 0x20 + 0x10 * k, 0x5100 + k);
                                wr64(kRowSp + 0xB0, 0x1000);
                                c.gpr[s2].lo = next_slot;
                                c.gpr[s5].lo = r.side;
                                c.gpr[s6].lo = 0x440000;
                                c.gpr[s7].lo = r.side ? 0x16C : 0x2C;
                                c.gpr[fp].lo = 2 * r.side;
                              }),
          .memory = {{ram(kSp - 0x200), 0x200}, {ram(kGp - 0x8000), 0x8000}},
          .writes = {{kDepth, 4}, {kColourWord, 8}},
          .frame = 0xC0};
}

TEST_F(Panels, TheRowsLoopEndsAtTheCountAndPutsTheDepthBack) {
  for (const i32 count : {1, 2, -5, INT32_MIN}) {
    SCOPED_TRACE(count);
    Row r{.side = 0, .count = count};
    const harness::Outcome o = harness::checked_run(0x3BE390, after_frame(r, count == 2 ? 2 : 1));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kDepth), kDepthBefore);
    EXPECT_EQ(o.cycles, 7u + kRowEnd);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    const u32 saved[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
    for (u32 k = 0; k < 9; ++k) EXPECT_EQ(o.ctx.gpr[saved[k]].lo, 0x5100u + k);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {t0, t1, sp, gp, s0, s1, s2, s3, s4, s5, s6, s7, fp, ra}))
        << "v0, v1 and a0-a3 as the frame left them";
  }
}

TEST_F(Panels, TheNextSlotDrawsAtItsOwnPositionThroughItsFrame) {
  for (const u16 flag : {u16{1}, u16{0}})
    for (const u32 slot : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "slot " << slot << " flag " << flag);
      // The slot is the row's last: its frame, then the way out.
      Row r{.side = 1, .count = static_cast<i32>(slot + 1), .mode = 1, .cursor = static_cast<u16>(slot), .flag = flag,
            .limit = 7};
      const harness::Outcome o = harness::checked_run(0x3BE390, after_frame(r, slot));
      // The flag clear gives this slot 0x37 too, at the cursor.
      const u32 sprite = flag ? 0x36 : 0x37;
      std::vector<Call> want = {{kSprite, sprite, sx(x_of(1, slot)), y_of(slot), 0}};
      std::vector<Return> back = {{kSprite, flag ? 0x3BE348u : 0x3BE314u}};
      add_frame(want, back, kRowSp);
      EXPECT_EQ(calls_of(o), want);
      EXPECT_EQ(g_returns, back);
      // The pulse from the row's frame is the grey.
      expect_frame_quads(0, frame_quads::filled(0xCC), x_of(1, slot), y_of(slot), 0x42);
      EXPECT_EQ(rd32(kDepth), kDepthBefore);
      EXPECT_EQ(rd64(kColourWord), kColourBefore) << "set only at the row's head";
      EXPECT_EQ(o.cycles, 7 + kHead + kCursorTest + kLit + kFlagTest + (flag ? kNotTwo + 2 + kSprite36 : kSprite37) +
                              kModeTest + kFrameCall + kFrameAndLoop + kRowEnd);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      const u32 saved[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
      for (u32 k = 0; k < 9; ++k) EXPECT_EQ(o.ctx.gpr[saved[k]].lo, 0x5100u + k);
    }
}

// ---- 0x3BE3E8 -----------------------------------------------------------------------------------------------

constexpr u32 kPanelSp = kSp - 0x160;
constexpr u32 kText = kPanelSp + 0x30, kCopy = kPanelSp + 0x50;
constexpr u32 kTemplate = 0x440340;
constexpr u32 kWidthFormat1 = 0x51F1B8, kWidthFormat6 = 0x51F1D8;

// One side's status record and the values its texts read.
struct Side {
  i32 type = 2;
  i32 row = 2, column = 5;
  u8 n = 1;
};

void write_panels(const Side (&sides)[2], u32 counter) {
  Row r{.count = 0};
  write_row(r);  // the rows' globals; both counts 0
  wr32(kCounts, 0);
  wr32(kCounts + 4, 0);
  wr32(kCounter, counter);
  for (u32 s = 0; s < 2; ++s) {
    write_record(s, sides[s].type, sides[s].row, sides[s].column);
    ram(kBlock + 30 * s + 0x5D)[0] = sides[s].n;
    write_name_row(static_cast<u32>(sides[s].row));
  }
  for (u32 i = 0; i < 0x48; ++i) ram(kTemplate)[i] = static_cast<u8>(0x31 + 5 * i);
  wr16(kTemplate + 0x08, 0xFFF0);  // an X that carries past 16 bits
}

u16 template_half(u32 off) {
  u16 h;
  std::memcpy(&h, ram(kTemplate) + off, 2);
  return h;
}

// The printer's answer: the measured widths, 0x77 for every other text.
u32 measured = 0x10;

class PanelScreen : public Panels {
 protected:
  void SetUp() override {
    Panels::SetUp();
    measured = 0x10;
    text_stub::width() = [](const text_stub::Text& t) -> u64 {
      return t.format == kWidthFormat1 || t.format == kWidthFormat6 ? u64{measured} : 0x77;
    };
  }

  static harness::Setup setup(const Side (&sides)[2], u32 counter, std::function<void(EeContext&)> more = {}) {
    const Side copy[2] = {sides[0], sides[1]};
    return {.init = from_marked(kSp, kGp,
                                [copy, counter, more](EeContext& c) {
                                  answers_in_turn::restart();
                                  g_returns.clear();
                                  g_background_ra.clear();
                                  g_quads.clear();
                                  text_stub::texts().clear();
                                  std::memset(ram(kSp - 0x400), 0xCC, 0x400);
                                  const Side s2[2] = {copy[0], copy[1]};
                                  write_panels(s2, counter);
                                  c.gpr[a0].lo = kBlock;
                                  c.gpr[a1].lo = 0xA1A1A1A1;
                                  if (more) more(c);
                                }),
            .memory = {{ram(kSp - 0x400), 0x400}, {ram(kGp - 0x8000), 0x8000}},
            .writes = {{kDepth, 4}, {kColourWord, 8}}};
  }
};

// A text's stated arguments: a1, a2, a3, t0 .. t3 in order (the first
// `count` of them) and the stack words.
struct Want {
  u32 format;
  std::vector<u32> regs;
  std::vector<u32> stack = {};
};

void expect_texts(const std::vector<Want>& want) {
  const std::vector<text_stub::Text>& got = text_stub::texts();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "text " << i);
    const text_stub::Text& t = got[i];
    EXPECT_EQ(t.format, want[i].format);
    const u32 regs[] = {t.x, t.y, t.a3, t.t0, t.t1, t.t2, t.t3};
    for (std::size_t k = 0; k < want[i].regs.size(); ++k) EXPECT_EQ(regs[k], want[i].regs[k]) << "argument " << k + 1;
    for (std::size_t k = 0; k < want[i].stack.size(); ++k) EXPECT_EQ(t.stack[k], want[i].stack[k]) << "stack " << k;
  }
}

constexpr u64 kQuadDraw = 7 + 2 * 13 + 23 + 3;  // 0x3BDF80
constexpr u64 kSide = 7 + kQuadDraw + 5 + (kRowHead + kRowEnd) + 2 + 2 + 6;
constexpr u64 kType2 = 5, kBelow = 3 + 2 + 2 + 5, kAbove = 3 + 3 + 2 + 2 + 5;
constexpr u64 kType1 = 3 + 2 + 19 + 4 + 6 + 14 + 2 + 3, kType6 = 3 + 3 + 2 + 5 + 14 + 5;
constexpr u64 kType4 = 3 + 3 + 32 + 2 * 13 + 19 + 5 + 7 * 6 + 15 + 15 + 8 + 2 + 3;
constexpr u64 kOpen = 16, kClose = 8 + 12;

const Want kClosing{0x51F208, {0x120, 0x172, 0xA, 7, 2}};

TEST_F(PanelScreen, TypesWithoutTextsDrawThePanelAndTheRowOnly) {
  const struct {
    i32 t0, t1;
    u64 c0, c1;
  } cases[] = {
      {2, 3, kType2, kAbove},  {0, -1, kBelow, kBelow},          {5, INT32_MIN, kAbove, kBelow},
      {7, 0x102, kAbove, kAbove}, {-4, 0x10000, kBelow, kAbove},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.t0 << ", " << k.t1);
    const Side sides[2] = {{.type = k.t0}, {.type = k.t1}};
    const harness::Outcome o = harness::checked_run(kPanels, setup(sides, 4));
    expect_texts({kClosing});
    const auto quads = stub_calls_to(o, kQuad);
    ASSERT_EQ(quads.size(), 2u) << "one background per side";
    for (const auto& q : quads) {
      EXPECT_EQ(q.a[0], kPanelSp - 0x60);
      EXPECT_EQ(q.a[1], 0xFFEE0u);
    }
    EXPECT_EQ(o.calls.size(), 3u);
    EXPECT_EQ(o.cycles, kOpen + 2 * kSide + k.c0 + k.c1 + kClose);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(rd32(kDepth), kDepthBefore);
    // The last row's frame: its a1 the side block, its a3 side 1's record.
    EXPECT_EQ(rd32(kPanelSp - 0xC0 + 0x00), kBlock);
    EXPECT_EQ(rd32(kPanelSp - 0xC0 + 0x04), kStatus + 0x1C);
    EXPECT_EQ(rd32(kPanelSp - 0xC0 + 0x14), 4u);
    EXPECT_EQ(rd64(kPanelSp - 0xC0 + 0xB0), 0x3BE458u) << "the row returns after its call";
    EXPECT_EQ(g_background_ra, (std::vector<u32>{0x3BE444, 0x3BE444}));
    EXPECT_EQ(g_returns.back(), (Return{kPrinter, 0x3BE890})) << "the closing line";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u) << "what the closing line's call left";
    EXPECT_EQ(rd32(kPanelSp + 0xA0), kBlock);
    EXPECT_EQ(rd32(kPanelSp + 0xA4), 0xA1A1A1A1u);
    EXPECT_EQ(rd64(kPanelSp + 0x150), 0x1000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5}))
        << "s0-s7 and fp come back";
  }
}

u32 centred(u32 side, i32 width) {
  const i32 d = 0x140 - width;
  return (side ? 0x140u : 0u) + static_cast<u32>(d / 2);  // C++ rounds toward zero
}

TEST_F(PanelScreen, TheNameAndTheMessageAreCentredInTheirHalves) {
  const struct {
    i32 t0, t1;
    u32 counter, width;
  } cases[] = {
      {1, 6, 0xFFFFFFFB, 0x10}, {6, 1, 4, 0x141}, {1, 6, 4, 0x143}, {6, 1, 0xFFFFFFFB, 0x140}, {1, 1, 4, 0x13F},
      {6, 6, 0, 0x7FFF},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.t0 << ", " << k.t1 << " width " << k.width);
    measured = k.width;
    const Side sides[2] = {{.type = k.t0, .row = 2, .column = 5}, {.type = k.t1, .row = 3, .column = 7}};
    const harness::Outcome o = harness::checked_run(kPanels, setup(sides, k.counter));
    const u32 colour = (k.counter & 4) ? 0x13 : 2;
    std::vector<Want> want;
    std::vector<u64> names;
    for (u32 s = 0; s < 2; ++s) {
      const i32 type = s ? k.t1 : k.t0;
      if (type == 1) {
        names.push_back(name_value(s ? 3 : 2, s ? 7 : 5));
        want.push_back({kWidthFormat1, {0xA, 4, kText}});
        want.push_back({0x51F1C8, {centred(s, static_cast<i32>(k.width)), 0x12A, 0xA, 4, colour, kText}});
      } else {
        want.push_back({kWidthFormat6, {0xA, 4}});
        want.push_back({0x51F1F0, {centred(s, static_cast<i32>(k.width)), 0x12A, 0xA, 4, 0x13}});
      }
    }
    want.push_back(kClosing);
    expect_texts(want);
    std::vector<Return> back;
    for (u32 s = 0; s < 2; ++s) {
      back.push_back({kQuad, 0x3BE02C});  // inside the background routine
      if ((s ? k.t1 : k.t0) == 1)
        back.insert(back.end(), {{kBuild, 0x3BE758}, {kPrinter, 0x3BE7D0}, {kPrinter, 0x3BE808}});
      else
        back.insert(back.end(), {{kPrinter, 0x3BE824}, {kPrinter, 0x3BE85C}});
    }
    back.push_back({kPrinter, 0x3BE890});
    EXPECT_EQ(g_returns, back);
    const auto built = stub_calls_to(o, kBuild);
    ASSERT_EQ(built.size(), names.size()) << "never the highlight's variant with no slots";
    for (std::size_t i = 0; i < built.size(); ++i) {
      EXPECT_EQ(built[i].a[0], kText);
      EXPECT_EQ(built[i].a[1], 0x5F65E0u);
      EXPECT_EQ(built[i].a[2], names[i]) << "the word the table's entry points to";
    }
    EXPECT_EQ(o.cycles, kOpen + 2 * kSide + (k.t0 == 1 ? kType1 : kType6) + (k.t1 == 1 ? kType1 : kType6) + kClose);
  }
}

TEST_F(PanelScreen, TypeFourDrawsTheMovedQuadTheEightColoursAndThreeLines) {
  const struct {
    u32 side;
    u8 n;
    u32 counter;
  } cases[] = {{1, 1, 4}, {1, 0, 0xFFFFFFFB}, {1, 3, 4},          {1, 0xFF, 0xFFFFFFFB},
               {1, 8, 4}, {0, 1, 0xFFFFFFFB}, {0, 0, 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "side " << k.side << " n " << int{k.n});
    Side sides[2] = {{.type = 2, .n = 0x44}, {.type = 2, .n = 0x45}};
    sides[k.side].type = 4;
    sides[k.side].n = k.n;
    const harness::Outcome o = harness::checked_run(kPanels, setup(sides, k.counter));
    const u32 colour = (k.counter & 4) ? 0x13 : 2;
    const u32 base = 320 * k.side;
    // The eight colour choices, a0 = n, a1 = 1 .. 8.
    const auto choices = stub_calls_to(o, kColour);
    ASSERT_EQ(choices.size(), 8u);
    std::vector<u32> r;
    for (u32 i = 0; i < 8; ++i) {
      EXPECT_EQ(choices[i].a[0], k.n);
      EXPECT_EQ(choices[i].a[1], i + 1);
      EXPECT_EQ(choices[i].a[2], colour);
      EXPECT_EQ(choices[i].a[3], 0xAu);
      r.push_back(k.n == i + 1 ? colour : 0xA);
    }
    expect_texts({{0x51F150, {base + 0x4B, 0x154, 0xA, 5, r[0], r[1], r[2]}, {r[3], r[4], r[5], r[6], r[7]}},
                  {0x51F178, {base + 0x44, 0x182, 0xA, 5, 7, k.n, base + 0x6C}, {k.n == 1 ? 0x20u : 0x53u}},
                  {0x51F190, {base + 0x55, 0x1A0, 0xA, 5, 7}},
                  kClosing});
    {
      std::vector<Return> back;
      for (u32 s = 0; s < 2; ++s) {
        back.push_back({kQuad, 0x3BE02C});
        if (s != k.side) continue;
        back.push_back({kQuad, 0x3BE5B0});
        for (const u32 r8 : {0x3BE5C4, 0x3BE5DC, 0x3BE5F4, 0x3BE60C, 0x3BE624, 0x3BE63C, 0x3BE654, 0x3BE66C})
          back.push_back({kColour, r8});
        back.insert(back.end(), {{kPrinter, 0x3BE6A8}, {kPrinter, 0x3BE6E4}, {kPrinter, 0x3BE704}});
      }
      back.push_back({kPrinter, 0x3BE890});
      EXPECT_EQ(g_returns, back);
    }
    // The quad: the template moved by ((n - 1) * 21 + base + 0x4B) pixels in X.
    const auto quads = stub_calls_to(o, kQuad);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[k.side + 1 == 1 ? 1 : 2].a[0], kCopy);
    EXPECT_EQ(quads[k.side + 1 == 1 ? 1 : 2].a[1], 0xFFFF0u);
    EXPECT_EQ(quads[k.side + 1 == 1 ? 1 : 2].a[2], 0u);
    const u32 shift = static_cast<u32>((static_cast<i32>(k.n) - 1) * 21 + static_cast<i32>(base) + 0x4B) << 4;
    {
      for (u32 i = 0; i < 0x48; ++i) {
        const u32 v = i & ~1u;
        if ((i & 0xF) == 8 || (i & 0xF) == 9) {
          const u16 moved = static_cast<u16>(template_half(v) + shift);
          EXPECT_EQ(ram(kCopy)[i], static_cast<u8>(i & 1 ? moved >> 8 : moved)) << "byte " << i;
        } else {
          EXPECT_EQ(ram(kCopy)[i], ram(kTemplate)[i]) << "byte " << i;
        }
      }
      EXPECT_EQ(rd32(kCopy + 0x48), 0xCCCCCCCCu) << "nothing past the copy";
    }
    // The stack arguments are words: the upper halves of their slots stay.
    for (u32 k2 = 0; k2 < 5; ++k2) EXPECT_EQ(rd32(kPanelSp + 8 * k2 + 4), 0xCCCCCCCCu) << "slot " << k2;
    // The last product: side 1's base when it was type 4, else the record offset.
    EXPECT_EQ(o.ctx.lo.lo, k.side == 1 ? 320u : 0x1Cu);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    // The values kept across the calls.
    EXPECT_EQ(rd32(kPanelSp + 0xBC), base + 0x4B);
    EXPECT_EQ(rd32(kPanelSp + 0xB4), k.n ^ 1u);
    EXPECT_EQ(o.cycles, kOpen + 2 * kSide + kType4 + kType2 + kClose);
  }
}

// The whole screen with one side of type 1 (its row in mode 1) and the
// other of type 2 with no slots: the slot whose item matches the record's
// row lights the name. Side 1's row is at its cursor 0 and lit from there on;
// side 0's cursor is far on and its limit 1, so its first slot asks for its
// item and the rest are past the limit.
TEST_F(PanelScreen, ANameIsLitWhenOneOfTheSidesSlotsHoldsItsItem) {
  const struct {
    u32 side;
    i32 count;
    i32 row;
    bool lit;
  } cases[] = {{1, 3, 0x312, true},  {1, 2, 0x312, false},      {1, 1, 0x310, true},
               {1, 4, 0x7FFF, false}, {1, -1, 0x310, false},    {1, INT32_MIN, 0x310, false},
               {0, 3, 0x302, true},  {0, 2, 0x302, false},      {0, 1, 0x312, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "side " << k.side << " count " << k.count << " row " << k.row);
    Side sides[2] = {{.type = 2}, {.type = 2}};
    sides[k.side] = {.type = 1, .row = k.row, .column = 1};
    const harness::Outcome o = harness::checked_run(kPanels, setup(sides, 0xFFFFFFFB, [&k](EeContext&) {
                                                      wr32(kCounts + 4 * k.side, static_cast<u32>(k.count));
                                                      wr32(kCounts + 4 * (1 - k.side), 0);  // no row
                                                    }));
    const u32 slots = k.count > 0 ? static_cast<u32>(k.count) : 0;  // the count is signed
    // The row's own item lookup (side 0's first slot) comes before the name's.
    const bool row_item = k.side == 0 && slots > 0;
    const auto items = stub_calls_to(o, kItem);
    ASSERT_EQ(items.size(), slots + (row_item ? 1 : 0));
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].a[0], k.side);
      EXPECT_EQ(items[i].a[1], row_item ? (i == 0 ? 0 : i - 1) : i);
    }
    const auto built = stub_calls_to(o, kBuild);
    ASSERT_EQ(built.size(), k.lit ? 2u : 1u);
    EXPECT_EQ(built[0].a[1], 0x5F65E0u);
    EXPECT_EQ(built[0].a[2], name_value(static_cast<u32>(k.row), 1));
    if (k.lit) {
      EXPECT_EQ(built[1].a[0], kText);
      EXPECT_EQ(built[1].a[1], 0x51F1A8u);
    }
    expect_texts({{kWidthFormat1, {0xA, 4, kText}},
                  {0x51F1C8, {centred(k.side, 0x10), 0x12A, 0xA, 4, k.lit ? 0xAu : 2u, kText}},
                  kClosing});
    // Side 0's panel; side 1's panel first when side 1 has the row.
    std::vector<Return> back = {{kQuad, 0x3BE02C}};
    if (k.side == 1) back.push_back({kQuad, 0x3BE02C});
    u64 row = slots ? 3 : 0;
    for (u32 i = 0; i < slots; ++i) {
      if (k.side == 1) {
        back.push_back({kSprite, 0x3BE348});
        row += kHead + kCursorTest + (i == 0 ? kLit : kElse + kFromCursor) + kFlagTest + kNotTwo + 2 + kSprite36;
      } else if (i == 0) {
        back.insert(back.end(), {{kItem, 0x3BE278}, {kVariant, 0x3BE28C}, {kNumber, 0x3BE298}, {kSprite, 0x3BE2C0}});
        row += kHead + kCursorTest + kElse + kCalls + kFlagTest + kNotTwo + 2 + kNothing;
      } else {
        back.push_back({kSprite, 0x3BE314});
        row += kHead + kCursorTest + kElse + kPastLimit + kFlagTest + kNotTwo + kSprite37;
      }
      for (u32 p = 0; p < 4; ++p) back.push_back({kQuad, frame_quads::kReturn});
      row += kModeTest + kFrameCall + kFrameAndLoop;
    }
    back.push_back({kBuild, 0x3BE758});
    for (u32 i = 0; i < slots; ++i) {
      back.push_back({kItem, 0x3BE778});
      if (0x300 + 0x10 * k.side + i == static_cast<u32>(k.row)) back.push_back({kBuild, 0x3BE798});
    }
    back.insert(back.end(), {{kPrinter, 0x3BE7D0}, {kPrinter, 0x3BE808}});
    if (k.side == 0) back.push_back({kQuad, 0x3BE02C});  // side 1's panel, no text
    back.push_back({kPrinter, 0x3BE890});
    EXPECT_EQ(g_returns, back);
    EXPECT_EQ(g_quads.size(), 2 + 4 * slots) << "the two panels and each slot's frame";
    // The name's loop: its way in and, past its last test, two words on the
    // way out.
    const u64 loop = slots ? 2 + slots * (2 + 3 + 5) + (k.lit ? 6 : 0) + 2 : 0;
    EXPECT_EQ(o.cycles, kOpen + 2 * kSide + kType2 + row + kType1 + loop + kClose);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5}));
  }
}

// A side with slots draws its row through each slot's frame, between its
// panel and the other side's, in every mode alike.
TEST_F(PanelScreen, ASideWithSlotsDrawsItsRowThroughItsFrames) {
  for (const u32 side : {0u, 1u}) {
    SCOPED_TRACE(side);
    const Side sides[2] = {{.type = 1}, {.type = 4}};
    const harness::Outcome o = harness::checked_run(kPanels, setup(sides, 4, [side](EeContext&) {
                                                      wr32(kCounts + 4 * side, 2);
                                                      wr32(kStatus + 0x1C * side, 0);  // mode 0: no cursor logic
                                                      wr16(kFlags + 2 * side, 0);      // sprite 0x37
                                                    }));
    // The record's type is the row's mode word: 0 here. Side 0's texts come
    // first when side 1 has the slots.
    std::vector<u32> targets;
    for (const harness::StubCall& k : o.calls) targets.push_back(k.target);
    std::vector<Return> want = {{kQuad, 0x3BE02C}};
    if (side == 1)
      want = {{kQuad, 0x3BE02C}, {kBuild, 0x3BE758}, {kPrinter, 0x3BE7D0}, {kPrinter, 0x3BE808}, {kQuad, 0x3BE02C}};
    const std::size_t first_frame = side == 1 ? 2 : 1;  // the panels' quads before
    for (u32 slot = 0; slot < 2; ++slot) {
      want.push_back({kSprite, 0x3BE314});
      for (u32 p = 0; p < 4; ++p) want.push_back({kQuad, frame_quads::kReturn});
    }
    ASSERT_GE(g_returns.size(), want.size());
    EXPECT_EQ(std::vector<Return>(g_returns.begin(), g_returns.begin() + static_cast<long>(want.size())), want);
    const u32 copy = kPanelSp - 0xC0 - frame_quads::kCopyBelowSp;
    ASSERT_GE(g_quads.size(), first_frame + 8);
    for (u32 slot = 0; slot < 2; ++slot)
      for (u32 p = 0; p < 4; ++p) {
        SCOPED_TRACE(testing::Message() << "slot " << slot << " piece " << p);
        const SentQuad& q = g_quads[first_frame + 4 * slot + p];
        EXPECT_EQ(q.at, copy);
        // The bytes the frame writes; the rest are the stack's.
        EXPECT_EQ(q.quad, frame_quads::quad(q.quad, x_of(side, slot), y_of(slot), 0x80, p));
        EXPECT_EQ(q.depth, 0xFFEF0u);
      }
    const auto sprites = stub_calls_to(o, kSprite);
    ASSERT_GE(sprites.size(), 2u);
    for (u32 slot = 0; slot < 2; ++slot) {
      EXPECT_EQ(sprites[slot].a[0], 0x37u);
      EXPECT_EQ(sprites[slot].a[1], sx(x_of(side, slot)));
      EXPECT_EQ(sprites[slot].a[2], y_of(slot));
    }
    // Both slots: mode 0's way, the flag clear, then the frame and the loop.
    constexpr u64 kSlot = kHead + kNotOne + kFlagTest + kSprite37 + kModeTest + kFrameCall + kFrameAndLoop;
    EXPECT_EQ(o.cycles, kOpen + 2 * kSide + 3 + 2 * kSlot + kBelow + (side ? kType1 : kType4) + kClose);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the entry sweep ---------------------------------------------------------------------------------------

TEST_F(Panels, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kRow, 0x3BE8C0}});
  EXPECT_EQ(mine.size() - 1, 36u);
  constexpr u32 kScratch = 0x100000;
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = kScratch;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               c.gpr[s2].lo = 1;
                               c.gpr[a0].lo = kScratch + 0x40;  // the copy loop's end
                               std::memset(ram(kSp), 0, 0x160);
                               wr64(kSp + 0xB0, 0x1000);
                               wr64(kSp + 0x150, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = {{kDepth, 4}, {kColourWord, 8}, {kScratch, 0x100}},
                         .frame = 0x160};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
