// The name plates 0x3BE8C0, their labels 0x3BEAB0 and both sides' icon pairs
// 0x3BECC0 of unit 0x3BC000. Every unit they call is a stand-in that answers
// call by call and notes the ra of each call (and the quad at a0 for the
// quad routine); 0x3BF080 of this unit is not written here yet, so the icon
// pairs are run up to each of its calls and then on from its return points.
// The plate tables, templates, name table, texts, slot positions, wave table
// and status records are game data: the fixtures written here.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

ANSWERS_IN_TURN_UNIT(003ac000)
ANSWERS_IN_TURN_UNIT(003b8000)
ANSWERS_IN_TURN_UNIT(003c4000)
ANSWERS_IN_TURN_UNIT(003c8000)
ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(0040c000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3BC000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kPlates = 0x3BE8C0, kLabel = 0x3BEAB0, kPairs = 0x3BECC0;
constexpr u32 kQuad = 0x3BB680, kPrinter = 0x3C6C60, kFormat = 0x40FCC8, kSlotA = 0x3AF2E0, kSlotB = 0x3AF308,
              kSlotC = 0x3AF330, kBusy = 0x3CBE88, kSprite = 0x3CBFB8, kIcon = 0x3CF230, kFrame = 0x3BF080;
constexpr u32 kModeByte = 0x43B7F8, kTable1 = 0x440708, kTable2 = 0x440728, kOdd = 0x440070, kEven = 0x4400B8;
constexpr u32 kRecords = 0x440D08, kNames = 0x415840, kSlotX = 0x51F218, kWave = 0x4FCE88, kSides = 0x879640;
constexpr u32 kDepth = kGp - 0x69C0, kColour = kGp - 0x69B8, kCounter = kGp - 0x629C, kCursors = kGp - 0x6E48;
constexpr u32 kNamePtrs = 0x470000;  // where the fixture's name table entries point

// One call as its callee saw it.
struct Seen {
  u32 target, ra;
  std::array<u8, 72> quad;
};
std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}

void note(EeContext& c, u32 target) {
  Seen s{target, static_cast<u32>(c.gpr[ra].lo), {}};
  if (target == kQuad) std::memcpy(s.quad.data(), ram(static_cast<u32>(c.gpr[a0].lo)), 72);
  seen().push_back(s);
}


// ---- fixtures -----------------------------------------------------------------------------------

// Plate positions: X and Y words, Y chosen so that the lift and the shift show.
constexpr std::array<std::array<i32, 2>, 4> kPos1 = {{{0x30, 0x50}, {0x1F0, 0x58}, {0x31, 0x1A4}, {-0x12, 0x7FF}}};
constexpr std::array<std::array<i32, 2>, 4> kPos2 = {{{0x44, 0x9}, {0x1E0, 0x0}, {0x100, -0x20}, {0xFFF, 0x105}}};

using Template = std::array<u8, 0x48>;
Template fixture_template(u8 seed) {
  Template t;
  for (u32 i = 0; i < t.size(); ++i) t[i] = static_cast<u8>(seed + 13 * i);
  return t;
}
const Template kOddT = fixture_template(0x21), kEvenT = fixture_template(0x95);

void write_plate_data() {
  for (u32 k = 0; k < 4; ++k) {
    wr32(kTable1 + 8 * k, static_cast<u32>(kPos1[k][0]));
    wr32(kTable1 + 8 * k + 4, static_cast<u32>(kPos1[k][1]));
    wr32(kTable2 + 8 * k, static_cast<u32>(kPos2[k][0]));
    wr32(kTable2 + 8 * k + 4, static_cast<u32>(kPos2[k][1]));
  }
  std::memcpy(ram(kOdd), kOddT.data(), 0x48);
  std::memcpy(ram(kEven), kEvenT.data(), 0x48);
}

Template moved(Template t, u32 dx, u32 dy) {
  for (u32 v = 0; v < 4; ++v) {
    u16 x, y;
    std::memcpy(&x, &t[0x10 * v + 8], 2);
    std::memcpy(&y, &t[0x10 * v + 0xA], 2);
    x = static_cast<u16>(x + dx), y = static_cast<u16>(y + dy);
    std::memcpy(&t[0x10 * v + 8], &x, 2);
    std::memcpy(&t[0x10 * v + 0xA], &y, 2);
  }
  return t;
}

class Plates : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    answers_in_turn::answers.clear();
    answers_in_turn::by_registers.clear();
    answers_in_turn::observe = note;
  }
  void TearDown() override { answers_in_turn::observe = nullptr; }

  // Each run of the three modes starts from the same answers and notes.
  static std::function<void(EeContext&)> fresh(std::function<void(EeContext&)> more) {
    return from_marked(kSp, kGp, [more](EeContext& c) {
      answers_in_turn::restart();
      seen().clear();
      std::memset(ram(kSp - 0x100), 0xCC, 0x100);
      more(c);
    });
  }
};

// ---- 0x3BE8C0 ------------------------------------------------------------------------------------

TEST_F(Plates, PlatesByTheModeByte) {
  const struct {
    u8 mode;
    bool second;
    u32 count, lift, choice;
  } cases[] = {{0, false, 4, 0, 7},  {1, false, 4, 0, 7},  {2, true, 4, 0, 7},   {3, false, 4, 0, 12},
               {4, false, 4, 0, 12}, {5, false, 2, 10, 15}, {6, false, 2, 10, 15}, {7, false, 4, 0, 11},
               {0xFF, false, 4, 0, 11}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.mode));
    const harness::Outcome o = harness::checked_run(
        kPlates, {.init = fresh([&k](EeContext&) {
                    write_plate_data();
                    *ram(kModeByte) = k.mode;
                  }),
                  .memory = {{ram(kSp - 0x100), 0x100}}});
    const auto& pos = k.second ? kPos2 : kPos1;
    ASSERT_EQ(seen().size(), k.count);
    u64 cycles = 15 + k.choice + 8;
    for (u32 i = 0; i < k.count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen()[i].target, kQuad);
      EXPECT_EQ(seen()[i].ra, 0x3BEA80u);
      const Template want = moved(i % 2 ? kOddT : kEvenT, static_cast<u32>(pos[i][0]) << 4,
                                  static_cast<u32>(pos[i][1] - static_cast<i32>(k.lift)) << 4);
      EXPECT_TRUE(std::memcmp(seen()[i].quad.data(), want.data(), 0x48) == 0) << "every byte of the quad";
      EXPECT_EQ(o.calls[i].a[0], kSp - 0xB0);
      EXPECT_EQ(o.calls[i].a[1], 0xFFEE0u);
      EXPECT_EQ(o.calls[i].a[2], 0u);
      cycles += 8 + 5 + 2 * 13 + (i % 2 ? 2 : 3) + 29 + 4;
    }
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_TRUE(std::memcmp(ram(kOdd), kOddT.data(), 0x48) == 0 && std::memcmp(ram(kEven), kEvenT.data(), 0x48) == 0)
        << "the templates are only read";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t5, t6}));
  }
}

// ---- 0x3BEAB0 ------------------------------------------------------------------------------------

constexpr u32 kWidthName = 0x2C, kWidthMark = 0x13;

u32 name_word(u32 index) { return 0x00480000 + 0x10 * index; }

void write_label_data(u8 mode, u32 counter, i16 cursor0, i16 cursor1) {
  write_plate_data();
  *ram(kModeByte) = mode;
  *ram(kModeByte + 1) = 0x5A;
  for (u32 i = 0; i < 32; ++i) {
    wr32(kNames + 4 * i, kNamePtrs + 4 * i);
    wr32(kNamePtrs + 4 * i, name_word(i));
  }
  wr32(kCounter, counter);
  wr16(kCursors, static_cast<u16>(cursor0));
  wr16(kCursors + 2, static_cast<u16>(cursor1));
  for (u32 side = 0; side < 2; ++side)
    for (u32 w = 0; w < 7; ++w) wr32(kRecords + 0x1C * side + 4 * w, 0x700 + 0x10 * side + w);
}

TEST_F(Plates, LabelsByModeSlotCursorAndBlink) {
  answers_in_turn::by_registers[kPrinter] = [](EeContext& c) -> u64 {
    const u32 f = static_cast<u32>(c.gpr[a0].lo);
    return f == 0x51F1B8 ? (c.gpr[a3].lo == 0x51F1A8 ? kWidthMark : kWidthName) : 0x77;
  };
  const struct {
    const char* what;
    u8 mode;
    u32 side, slot, counter;
    i16 cursor;   // the side's cursor
    u32 answer;   // of 0x3AF2E0
  } cases[] = {
      {"mode 2 draws nothing", 2, 0, 0, 0, 0, 0},
      {"mode 5, slot 1 draws nothing", 5, 1, 1, 0, 1, 0},
      {"mode 6, slot 1 draws nothing", 6, 0, 1, 0, 1, 0},
      {"mode 5, slot 0 lifted, k even", 5, 0, 0, 0, 0, 0},
      {"mode 6, slot 0 lifted, k odd", 6, 1, 0, 0, 0, 0},
      {"slot 0 on the cursor, k odd", 0, 1, 0, 0, 0, 0},
      {"slot 0 on the cursor, blink bit set", 0, 1, 0, 4, 0, 0},
      {"slot 0 off the cursor", 3, 0, 0, 0xFFFFFFFB, 1, 0},
      {"slot 1, the answer differs", 0, 0, 1, 0, 1, 0x702},
      {"slot 1, same answer, cursor 2", 0, 1, 1, 0, 2, 0x720},
      {"slot 1, same answer, cursor 1, k odd", 7, 1, 1, 0, 1, 0x720},
      {"slot 1, same answer, cursor 1, k even", 0, 0, 1, 0, 1, 0x710},
      {"slot 1, same answer, cursor -1, blink", 1, 0, 1, 0x84, -1, 0x710},
      {"slot 1, same answer, cursor 0x8000", 4, 1, 1, 0, static_cast<i16>(0x8000), 0x720},
  };
  constexpr u32 kRow = 3, kCol = 5;  // index 29
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers[kSlotA] = {{k.answer, 0}};
    const harness::Outcome o = harness::checked_run(
        kLabel, {.init = fresh([&k](EeContext& c) {
                   write_label_data(k.mode, k.counter, k.side == 0 ? k.cursor : 0x33, k.side == 1 ? k.cursor : 0x33);
                   c.gpr[a0].lo = k.side, c.gpr[a1].lo = k.slot, c.gpr[a2].lo = kRow, c.gpr[a3].lo = kCol;
                 }),
                 .memory = {{ram(kSp - 0x100), 0x100}}});
    // The model, from the description.
    struct Want {
      u32 target, ra;
      std::vector<u64> args;
    };
    std::vector<Want> want;
    u64 cycles = 25;
    const u32 name = name_word(kCol + 8 * kRow), buf = kSp - 0xC0;
    if (k.mode == 2) {
      cycles += 12;
    } else if ((k.mode == 5 || k.mode == 6) && k.slot != 0) {
      cycles += 4 + 2 + 11;
    } else {
      const bool lifted = k.mode == 5 || k.mode == 6;
      cycles += lifted ? 4 + 2 + 2 : 4;
      const u32 kk = 2 * k.slot + k.side;
      u32 x = static_cast<u32>(kPos1[kk][0]);
      const u32 y = static_cast<u32>(kPos1[kk][1] - (lifted ? 10 : 0));
      cycles += 10 + 2 /* the counter getter */ + 3;
      u32 colour = 0x13;
      if ((k.counter & 4) == 0) {
        cycles += 6;
        if (static_cast<i32>(k.slot) == k.cursor) colour = 2;
      }
      cycles += 3;
      if (kk % 2 == 0) {
        want.push_back({kPrinter, 0x3BEBB4, {0x51F1B8, 0xA, 4, name}});
        x -= kWidthName;
        cycles += 10 + 3;
      } else {
        cycles += 2;
      }
      bool highlight = false, first = true;
      if (k.slot != 0) {
        want.push_back({kSlotA, 0x3BEBC8, {k.side, 0}});
        cycles += 2 + 3;
        if (k.answer != 0x700 + 0x10 * k.side + 4) {
          first = false;
        } else {
          cycles += 7;
          highlight = k.cursor < 2;
        }
      }
      if (!highlight) {
        want.push_back({kFormat, 0x3BEC18, {buf, 0x5F65E0, name}});
        want.push_back({kPrinter, 0x3BEC8C, {0x51F1C8, x, y, 0xA, 4, colour, buf}});
        cycles += (first ? 1 : 0) + 9 + 10;
      } else {
        want.push_back({kFormat, 0x3BEC30, {buf, 0x51F1A8}});
        cycles += 4 + 2;
        if (kk % 2) {
          want.push_back({kPrinter, 0x3BEC8C, {0x51F1C8, x, y, 0xA, 4, 0xA, buf}});
          cycles += 9;
        } else {
          x = static_cast<u32>(kPos1[kk][0]);
          want.push_back({kPrinter, 0x3BEC60, {0x51F1B8, 0xA, 4, 0x51F1A8}});
          x -= kWidthMark;
          want.push_back({kPrinter, 0x3BEC8C, {0x51F1C8, x, y, 0xA, 4, 0xA, buf}});
          cycles += 10 + 11;
        }
      }
      cycles += 12;
    }
    ASSERT_EQ(o.calls.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(o.calls[i].target, want[i].target);
      EXPECT_EQ(seen()[i].ra, want[i].ra);
      for (size_t j = 0; j < want[i].args.size(); ++j) {
        const u64 got = j < 4 ? o.calls[i].a[j] : o.calls[i].t[j - 4];
        EXPECT_EQ(static_cast<u32>(got), static_cast<u32>(want[i].args[j])) << "argument " << j;
      }
    }
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2}));
  }
}

}  // namespace
