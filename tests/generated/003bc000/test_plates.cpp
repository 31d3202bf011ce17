// The name plates 0x3BE8C0, their labels 0x3BEAB0 and both sides' icon pairs
// 0x3BECC0 of unit 0x3BC000. Every unit they call is a stand-in that answers
// call by call and notes the ra of each call (and the quad at a0 for the
// quad routine, with the depth and colour words it finds); the icon pairs
// run through this unit's square frame 0x3BF080, whose quads reach the quad
// stand-in. The plate tables, templates, name table, texts, slot positions,
// wave table, frame pieces and status records are game data: the fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003bc000/frame_quads.h"
#include "tests/generated/003bc000/side_status_fixtures.h"
#include "tests/generated/003bc000/wave_fixture.h"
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

// The stack frames and the small data words are both addressed from these two. Every expected
// stack address below is kSp less a routine's frame size, and the depth, colour, counter and
// cursor words sit below kGp, so moving either constant moves the fixtures with it.
constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kPlates = 0x3BE8C0, kLabel = 0x3BEAB0, kPairs = 0x3BECC0;
constexpr u32 kQuad = 0x3BB680, kPrinter = 0x3C6C60, kFormat = 0x40FCC8, kSlotA = 0x3AF2E0, kSlotB = 0x3AF308,
              kSlotC = 0x3AF330, kBusy = 0x3CBE88, kSprite = 0x3CBFB8, kIcon = 0x3CF230, kFrame = 0x3BF080;
// The data is packed: four 8-byte entries from 0x440708 end at 0x440728, where the second table
// starts, and the 0x48 bytes of the odd template end at 0x4400B8, where the even one starts. A
// write past the end of one fixture would therefore damage the next.
constexpr u32 kModeByte = 0x43B7F8, kTable1 = 0x440708, kTable2 = 0x440728, kOdd = 0x440070, kEven = 0x4400B8;
constexpr u32 kRecords = 0x440D08, kNames = 0x415840, kSlotX = 0x51F218, kSides = 0x879640;
// The cursors are two signed halfwords, side 0 at +0 and side 1 at +2. The colour is a doubleword,
// and tests look at both of its halves because some paths must leave the upper one clear.
constexpr u32 kDepth = kGp - 0x69C0, kColour = kGp - 0x69B8, kCounter = kGp - 0x629C, kCursors = kGp - 0x6E48;
constexpr u32 kNamePtrs = 0x470000;  // where the fixture's name table entries point

// One call as its callee saw it.
struct Seen {
  u32 target, ra;
  // Holds the 0x48 bytes found at a0 when the quad routine was called, and stays zero for other
  // targets. They must be copied during the call, because a caller builds its successive quads at
  // one stack address and the next overwrites the last.
  std::array<u8, 72> quad;
  u32 depth = 0;
  u64 colour = 0;
};
std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}

void note(EeContext& c, u32 target) {
  Seen s{target, static_cast<u32>(c.gpr[ra].lo), {}, rd32(kDepth), rd64(kColour)};
  if (target == kQuad) s.quad = quad_capture::at_a0(c);
  seen().push_back(s);
}


// ---- fixtures -----------------------------------------------------------------------------------

// Plate positions: X and Y words, Y chosen so that the lift and the shift show.
constexpr std::array<std::array<i32, 2>, 4> kPos1 = {{{0x30, 0x50}, {0x1F0, 0x58}, {0x31, 0x1A4}, {-0x12, 0x7FF}}};
// Only mode 2 reads these. The zero and negative Y values test the shift on signed input: -0x20 <<
// 4 is 0xFFFFFE00, of which the vertex halfword adds 0xFE00.
constexpr std::array<std::array<i32, 2>, 4> kPos2 = {{{0x44, 0x9}, {0x1E0, 0x0}, {0x100, -0x20}, {0xFFF, 0x105}}};

using Template = std::array<u8, 0x48>;
// Since 13 is odd, the 72 bytes of one template all differ, and the two seeds differ by 0x74 at
// every offset. A byte copied from the wrong place or from the wrong template therefore cannot
// compare equal by chance.
Template fixture_template(u8 seed) {
  Template t;
  for (u32 i = 0; i < t.size(); ++i) t[i] = static_cast<u8>(seed + 13 * i);
  return t;
}
const Template kOddT = fixture_template(0x21), kEvenT = fixture_template(0x95);

// Each table entry is an X word followed by a Y word, 8 bytes apart. The templates are written
// again for every run, so a stray write in one run cannot carry over into the next.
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

// Models what the routine does to its stack copy: of each 0x10-byte vertex only the halfwords at
// +8 and +0xA move, and they wrap at 16 bits. For plate 0 in mode 0, dx is 0x30 << 4 = 0x300. The
// template comes in by value, so the shared constants stay as they are.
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
    answers_in_turn::forget();
    answers_in_turn::observe = note;
  }
  // The hook is shared state outside the fixture object, so it is taken down here; otherwise a
  // later test would go on adding to seen().
  void TearDown() override { answers_in_turn::observe = nullptr; }

  // Each run of the three modes starts from the same answers and notes.
  static std::function<void(EeContext&)> fresh(std::function<void(EeContext&)> more) {
    // The initialiser runs later and more than once, so it holds its own copy of more. Clearing
    // seen() keeps its indices in step with the calls of the latest run. The stack fill comes
    // before more(c), so that a test may still place its own words there; expect_frame_quads
    // depends on the 0xCC value.
    return from_marked(kSp, kGp, [more](EeContext& c) {
      answers_in_turn::restart();
      seen().clear();
      std::memset(ram(kSp - 0x200), 0xCC, 0x200);  // the frame's copy lies below sp-0x100
      more(c);
    });
  }
};

// ---- 0x3BE8C0 ------------------------------------------------------------------------------------

TEST_F(Plates, PlatesByTheModeByte) {
  // Mode 2 alone takes the second position table. Modes 5 and 6 draw two plates, each 10 higher,
  // and the others draw four unlifted. The choice column is the cycle cost of the mode's branch,
  // which is why modes with the same drawing can still differ, such as 0 with 7 and 3 with 12.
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
    // A head of 15 + choice + 8, then 74 cycles for an odd plate and 75 for an even one. Mode 0
    // comes to 30 + 2 * 74 + 2 * 75 = 328, and mode 5, with two plates, to 38 + 149 = 187.
    u64 cycles = 15 + k.choice + 8;
    for (u32 i = 0; i < k.count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen()[i].target, kQuad);
      EXPECT_EQ(seen()[i].ra, 0x3BEA80u);
      // Plates alternate templates, starting with the even one. The lift is taken off as a signed
      // value before the shift by 4: in mode 5, plate 0 has Y (0x50 - 10) << 4 = 0x460. Lifting
      // after the shift would move it by less than one unit.
      const Template want = moved(i % 2 ? kOddT : kEvenT, static_cast<u32>(pos[i][0]) << 4,
                                  static_cast<u32>(pos[i][1] - static_cast<i32>(k.lift)) << 4);
      EXPECT_TRUE(std::memcmp(seen()[i].quad.data(), want.data(), 0x48) == 0) << "every byte of the quad";
      // The quad copy is at the bottom of the 0xB0-byte frame. Its 0x48 bytes end below the first
      // saved register at +0x50, and every plate reuses the same address.
      EXPECT_EQ(o.calls[i].a[0], kSp - 0xB0);
      EXPECT_EQ(o.calls[i].a[1], 0xFFEE0u);
      EXPECT_EQ(o.calls[i].a[2], 0u);
      cycles += 8 + 5 + 2 * 13 + (i % 2 ? 2 : 3) + 29 + 4;
    }
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_TRUE(std::memcmp(ram(kOdd), kOddT.data(), 0x48) == 0 && std::memcmp(ram(kEven), kEvenT.data(), 0x48) == 0)
        << "the templates are only read";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t5, t6}));
    // The saved registers in their frame slots.
    const u32 frame = kSp - 0xB0;
    // Read after the routine has returned, from stack memory it left behind. Each slot is 0x10
    // bytes apart, and its low doubleword must be the mark the register had on entry, which proves
    // the caller's value was saved and not a later one.
    for (const auto& [r, off] : {std::pair{s0, 0x50u}, {s1, 0x60u}, {s2, 0x70u}, {s3, 0x80u}, {s4, 0x90u}}) {
      EXPECT_EQ(rd64(frame + off), harness::register_mark(r)) << "slot +" << std::hex << off;
    }
    EXPECT_EQ(rd64(frame + 0xA0), o.ctx.gpr[ra].lo) << "ra at sp+0xA0";
  }
}

// ---- 0x3BEAB0 ------------------------------------------------------------------------------------

constexpr u32 kWidthName = 0x2C, kWidthMark = 0x13;

// Gives every index its own word, so a wrong row or column shows in the arguments. Index 29 gives
// 0x480000 + 0x1D0 = 0x4801D0.
u32 name_word(u32 index) { return 0x00480000 + 0x10 * index; }

// The byte after the mode is set to a nonzero value, so a load wider than a byte would read a
// different mode. Each record word encodes its side and position, 0x700 + 0x10 * side + w, which
// makes word 4 equal to 0x704 for side 0 and 0x714 for side 1.
void write_label_data(u8 mode, u32 counter, i16 cursor0, i16 cursor1) {
  write_plate_data();
  *ram(kModeByte) = mode;
  *ram(kModeByte + 1) = 0x5A;
  for (u32 i = 0; i < 32; ++i) {
    // The name table is followed through two loads: the entry points into kNamePtrs, and the word
    // found there is what the label passes on. Stopping one load early would hand over a 0x470000
    // address instead of a 0x480000 one.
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
  // The answer depends on the registers because one routine serves both to measure and to draw.
  // With a0 = 0x51F1B8 it returns a width, chosen by the text in a3. A drawing call returns 0x77,
  // a value that would visibly spoil X if it were taken for a width.
  answers_in_turn::by_registers[kPrinter] = [](EeContext& c) -> u64 {
    const u32 f = static_cast<u32>(c.gpr[a0].lo);
    return f == 0x51F1B8 ? (c.gpr[a3].lo == 0x51F1A8 ? kWidthMark : kWidthName) : 0x77;
  };
  const struct {
    const char* what;
    u8 mode;
    // "k" in the case names is 2 * slot + side. Only the value 4 in the counter matters for the
    // blink: 0xFFFFFFFB sets every other bit and still counts as clear, while 0x84 counts as set.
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
      {"slot 1, an answer not the record's, cursor 2", 0, 1, 1, 0, 2, 0x720},
      {"slot 1, an answer not the record's, cursor 1, k odd", 7, 1, 1, 0, 1, 0x720},
      {"slot 1, an answer not the record's, cursor 1, k even", 0, 0, 1, 0, 1, 0x710},
      {"slot 1, an answer not the record's, cursor -1, blink", 1, 0, 1, 0x84, -1, 0x710},
      {"slot 1, an answer not the record's, cursor 0x8000", 4, 1, 1, 0, static_cast<i16>(0x8000), 0x720},
      // the answer equal to word 4 of the side's record (0x704, 0x714)
      {"slot 1, the record's answer, cursor 1, k odd", 0, 1, 1, 0, 1, 0x714},
      {"slot 1, the record's answer, cursor 1, k even", 7, 0, 1, 0, 1, 0x704},
      {"slot 1, the record's answer, cursor 2", 0, 0, 1, 0, 2, 0x704},
      {"slot 1, the record's answer, cursor 2, k odd", 3, 1, 1, 0, 2, 0x714},
      {"slot 1, the record's answer, cursor 0x8000", 4, 1, 1, 0, static_cast<i16>(0x8000), 0x714},
      {"slot 1, the record's answer, cursor 0x8001, k even", 0, 0, 1, 0, static_cast<i16>(0x8001), 0x704},
      {"slot 1, the record's answer, cursor 0x7FFF", 0, 1, 1, 0, 0x7FFF, 0x714},
      {"slot 1, the record's answer, cursor -1, blink", 1, 0, 1, 0x84, -1, 0x704},
  };
  constexpr u32 kRow = 3, kCol = 5;  // index 29
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers[kSlotA] = {{k.answer, 0}};
    const harness::Outcome o = harness::checked_run(
        kLabel, {.init = fresh([&k](EeContext& c) {
                   // The side not under test gets cursor 0x33, which matches neither slot and is
                   // not below 2. Reading the wrong side's halfword would therefore change the
                   // colour or lose the highlight.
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
    // The buffer for the formatted text is at the very bottom of the 0xC0-byte frame, with the
    // saved registers from +0x20 upwards, so the same address serves as the frame base in the slot
    // checks below. The name index is column + 8 * row, here 5 + 24 = 29.
    const u32 name = name_word(kCol + 8 * kRow), buf = kSp - 0xC0;
    if (k.mode == 2) {
      cycles += 12;
    } else if ((k.mode == 5 || k.mode == 6) && k.slot != 0) {
      cycles += 4 + 2 + 11;
    } else {
      const bool lifted = k.mode == 5 || k.mode == 6;
      cycles += lifted ? 4 + 2 + 2 : 4;
      // Selects the position entry: slot 1 of side 0 is entry 2, at X 0x31 and Y 0x1A4. Only kPos1
      // is needed, because mode 2, the one mode with its own table, has already ended without
      // drawing.
      const u32 kk = 2 * k.slot + k.side;
      u32 x = static_cast<u32>(kPos1[kk][0]);
      const u32 y = static_cast<u32>(kPos1[kk][1] - (lifted ? 10 : 0));
      cycles += 10 + 2 /* the counter getter */ + 3;
      u32 colour = 0x13;
      // With the blink bit clear, the slot under the cursor gets colour 2; otherwise it stays
      // 0x13. The cursor is compared as a signed number, so -1 matches no slot. In the case with
      // counter 4, slot 0 is on the cursor and still keeps 0x13.
      if ((k.counter & 4) == 0) {
        cycles += 6;
        if (static_cast<i32>(k.slot) == k.cursor) colour = 2;
      }
      cycles += 3;
      // Even entries are aligned by their right edge: the name is measured first and its width is
      // taken from X. For entry 0 that is 0x30 - 0x2C = 4. Odd entries start at the table's X and
      // need no measuring call.
      if (kk % 2 == 0) {
        want.push_back({kPrinter, 0x3BEBB4, {0x51F1B8, 0xA, 4, name}});
        x -= kWidthName;
        cycles += 10 + 3;
      } else {
        cycles += 2;
      }
      bool highlight = false, first = true;
      // Slot 0 never asks and so is never highlighted. Slot 1 is highlighted only if the answer
      // equals word 4 of its side's record and the signed cursor is below 2: 0x8000 and -1
      // qualify, 2 and 0x7FFF do not. The flag first only accounts for one cycle, which is not
      // spent when the answer differs.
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
        // The highlighted way formats the text at 0x51F1A8 instead of the name and draws in colour
        // 0xA, whatever the blink has chosen.
        want.push_back({kFormat, 0x3BEC30, {buf, 0x51F1A8}});
        cycles += 4 + 2;
        if (kk % 2) {
          want.push_back({kPrinter, 0x3BEC8C, {0x51F1C8, x, y, 0xA, 4, 0xA, buf}});
          cycles += 9;
        } else {
          // X starts again from the table because the name's width has already been taken off it.
          // For entry 2 the mark goes to 0x31 - 0x13 = 0x1E; without this line both widths would
          // be subtracted.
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
        // Arguments five to eight travel in t0 to t3, hence the second array. Only the low words
        // are compared, since the model zero-extends its words: entry 3 has X -0x12, held here as
        // 0xFFFFFFEE, while a register may carry it sign-extended.
        const u64 got = j < 4 ? o.calls[i].a[j] : o.calls[i].t[j - 4];
        EXPECT_EQ(static_cast<u32>(got), static_cast<u32>(want[i].args[j])) << "argument " << j;
      }
    }
    EXPECT_EQ(o.cycles, cycles);
    // Checked for every case, including mode 5, slot 1 of side 1, which draws nothing and still
    // expects 0x1C. The multiplication for the record's address thus comes before the early way
    // out.
    EXPECT_EQ(o.ctx.lo.lo, 0x1Cu * k.side) << "LO holds the record's offset";
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2}));
    // The saved registers in their frame slots.
    for (const auto& [r, off] : {std::pair{s0, 0x20u}, {s1, 0x30u}, {s2, 0x40u}, {s3, 0x50u}, {s4, 0x60u},
                                 {s5, 0x70u}, {s6, 0x80u}, {s7, 0x90u}, {fp, 0xA0u}}) {
      EXPECT_EQ(rd64(buf + off), harness::register_mark(r)) << "slot +" << std::hex << off;
    }
    EXPECT_EQ(rd64(buf + 0xB0), o.ctx.gpr[ra].lo) << "ra at sp+0xB0";
  }
}

// ---- 0x3BECC0 ------------------------------------------------------------------------------------

constexpr std::array<u32, 4> kXs = {0x40, 0x88, 0x1D0, 0x218};
// The depth word has its top bit set, so keeping it in a register and storing it back is tried
// with a value that sign-extends. The two colour halves differ, so a path that writes only one of
// them shows.
constexpr u32 kOldDepth = 0x87654320, kOldColour0 = 0x11223344, kOldColour1 = 0x55667788;
constexpr u32 kWaveIndex = 0x45;  // the counter's low 7 bits
// The pair routine's own sp. Its 0xB0-byte frame holds the four slot X words at +0, s0 to s7 from
// +0x10, fp at +0x90 and ra at +0xA0.
constexpr u32 kPairsSp = kSp - 0xB0;

u32 record(u32 side) { return side_status_fixtures::record(side); }
// The record's row and column words, distinct for each side.
u32 rec_word(u32 side, u32 off) { return 0x900 + 0x10 * side + off / 4; }

void write_pair_data(u8 mode, i32 type0, i32 type1, i16 cursor0, i16 cursor1, i16 wave) {
  *ram(kModeByte) = mode;
  *ram(kModeByte + 1) = 0xA5;
  for (u32 i = 0; i < 4; ++i) wr32(kSlotX + 4 * i, kXs[i]);
  // A marker just past the four X words, so that copying or indexing a fifth one would show in a
  // sprite or quad position.
  wr32(kSlotX + 16, 0xDEADBEEF);
  // The counter becomes 0xFFFFFFC5, with every bit above the low seven set. Only a routine that
  // masks it down to 0x45 finds the wave entry written on the next line.
  wr32(kCounter, 0xFFFFFF00 | kWaveIndex | 0x80);
  wave_fixture::write(kWaveIndex, wave, 0x7700, 0x1234);
  wr32(kDepth, kOldDepth);
  wr32(kColour, kOldColour0);
  wr32(kColour + 4, kOldColour1);
  wr16(kCursors, static_cast<u16>(cursor0));
  wr16(kCursors + 2, static_cast<u16>(cursor1));
  for (u32 side = 0; side < 2; ++side) {
    side_status_fixtures::write_record(side, side ? type1 : type0, static_cast<i32>(rec_word(side, 0x10)),
                                       static_cast<i32>(rec_word(side, 0x14)));
    // The halfwords on both sides of the compared one at +0x26 get values of their own, so a load
    // that is off by two bytes does not pass. The compared halfword itself is left to the test.
    wr16(kSides + 0xB8A0 * side + 0x24, 0x4444);
    wr16(kSides + 0xB8A0 * side + 0x28, 0x5555);
  }
  frame_quads::fill_pieces();
}


struct Call {
  u32 target, ra;
  std::vector<u64> args;
};

void expect_calls(const harness::Outcome& o, const std::vector<Call>& want) {
  // The sizes are asserted first so that the indexing below stays in range. A failed ASSERT leaves
  // only this helper and not the calling test, so callers that index seen() afterwards need a
  // bound of their own.
  ASSERT_EQ(o.calls.size(), want.size());
  ASSERT_EQ(seen().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o.calls[i].target, want[i].target);
    EXPECT_EQ(seen()[i].ra, want[i].ra);
    // Unlike the label test, this compares full 64-bit registers, so expected negative arguments
    // have to be written sign-extended, as with sx(0xFFFFFFFD). Only the listed arguments are
    // checked.
    for (size_t j = 0; j < want[i].args.size(); ++j) EXPECT_EQ(o.calls[i].a[j], want[i].args[j]) << "argument " << j;
  }
}

// The depth word and the colour doubleword are the only data outside the stack that the pair
// routine is expected to write.
const harness::Spans kPairWrites = {{kDepth, 4}, {kColour, 8}};

// One frame of the pairs at (x, 0x144): its four quad calls from the copy
// below the routine's sp, each returning to the frame.
constexpr u32 kFrameCopy = kPairsSp - frame_quads::kCopyBelowSp;
// The four calls have identical registers because each piece is built in the same copy. They can
// be told apart only by the bytes noted at call time, which expect_frame_quads compares.
void add_frame(std::vector<Call>& calls) {
  for (u32 p = 0; p < 4; ++p) calls.push_back({kQuad, frame_quads::kReturn, {kFrameCopy, frame_quads::kQuadDepth, 0}});
}

// The quads of the frame whose first quad call is seen()[from]: every byte
// (the rest of the copy as the stack held it), the depth word the pairs set
// and the colour doubleword.
void expect_frame_quads(std::size_t from, u32 x, u32 grey, u64 colour) {
  ASSERT_GE(seen().size(), from + 4);
  for (u32 p = 0; p < 4; ++p) {
    SCOPED_TRACE(testing::Message() << "frame piece " << p);
    EXPECT_EQ(seen()[from + p].quad, frame_quads::quad(frame_quads::filled(0xCC), x, 0x144, grey, p));
    EXPECT_EQ(seen()[from + p].depth, 0xFFEF0u);
    EXPECT_EQ(seen()[from + p].colour, colour);
  }
}

// Both types are 1 and both cursors are 2, values that draw in mode 0, so the mode alone stops the
// routine. The new depth is stored before the mode test, and this way out does not put the old one
// back, unlike all the other ends tested below.
TEST_F(Plates, PairsInModeTwoDrawNothingAndKeepTheirDepth) {
  const harness::Outcome o = harness::checked_run(
      kPairs, {.init = fresh([](EeContext&) { write_pair_data(2, 1, 1, 2, 2, 0x300); }),
               .memory = {{ram(kSp - 0x100), 0x100}, {ram(kDepth), 16}},
               .writes = kPairWrites});
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(rd32(kDepth), 0xFFEF0u) << "left as set";
  EXPECT_EQ(rd32(kColour), kOldColour0);
  EXPECT_EQ(rd32(kColour + 4), kOldColour1);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kPairsSp + 4 * i), kXs[i]) << "the slot X words copied";
  EXPECT_EQ(rd64(kPairsSp + 0x10), harness::register_mark(s0)) << "s0 at sp+0x10";
  EXPECT_EQ(rd64(kPairsSp + 0x90), harness::register_mark(fp)) << "fp at sp+0x90";
  // Relies on s1 to s7 having consecutive register numbers, which puts them at +0x20 to +0x80. The
  // register fp is not next in that numbering and so is checked on its own line.
  for (u32 r = s1; r <= s7; ++r)
    EXPECT_EQ(rd64(kPairsSp + 0x20 + 0x10 * (r - s1)), harness::register_mark(r)) << "s" << r - s0;
  EXPECT_EQ(rd64(kPairsSp + 0xA0), o.ctx.gpr[ra].lo) << "ra at sp+0xA0";
  EXPECT_EQ(o.cycles, 27u + 15 + 12);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, t0}));
}

TEST_F(Plates, PairsOfTypeZeroOrTwoAreSkippedWhole) {
  const struct {
    u8 mode;
    i32 type0, type1;
  } cases[] = {{0, 0, 0}, {3, 2, 2}, {5, 0, 2}, {0xFF, 2, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.mode} << ": " << k.type0 << ", " << k.type1);
    const harness::Outcome o = harness::checked_run(
        kPairs, {.init = fresh([&k](EeContext&) { write_pair_data(k.mode, k.type0, k.type1, 2, 1, -0x300); }),
                 .memory = {{ram(kSp - 0x100), 0x100}, {ram(kDepth), 16}},
                 .writes = kPairWrites});
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kDepth), kOldDepth) << "restored";
    EXPECT_EQ(rd32(kColour), kOldColour0);
    EXPECT_EQ(rd32(kColour + 4), kOldColour1);
    // Type 0 is tested before type 2, so a side of type 2 costs 3 cycles more. The case of types 0
    // and 2 gives 42 + 6 + 12 + 15 + 1 + 12 = 88.
    const auto skip = [](i32 type) { return type == 0 ? 8u + 4 : 8u + 3 + 4; };
    EXPECT_EQ(o.cycles, 27u + 15 + 6 + skip(k.type0) + skip(k.type1) + 1 + 12);
    EXPECT_EQ(o.ctx.lo.lo, 0x1Cu) << "LO holds side 1's record offset";
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, t0}));
  }
}

// The second slot of a side after its first frame, by the first slot's way:
// cursor 2 or above (icons again, a second frame), cursor 1 with a busy side
// (sprite 0x37, a second frame), cursor 0 (sprite 0x37, no frame).
enum class Then { icons, busy, no_frame };

// From the routine's head through the first slot's frame, the second slot
// and the other side (skipped) to the end.
TEST_F(Plates, PairsFromTheHeadThroughTheirFrames) {
  // The cursor is compared as a signed halfword: 0x7FFF goes the way of 2, while -1 and 0x8000 go
  // the way of 0. Cursors 1 and above give the first frame grey 0x40; cursors 0 and below give it
  // the pulse, for example 0x0FEF >> 4 = 0xFE.
  const struct {
    const char* what;
    i32 type0;
    i16 cursor0, cursor1, wave;
    std::map<u32, std::vector<answers_in_turn::Answer>> answers;
    std::vector<Call> calls;
    u32 ra_value, x, grey;
    u64 colour, cycles;
    Then then = Then::no_frame;
    u32 pulse = 0;  // the second frame's grey on the busy way
  } cases[] = {
      {"cursor 2", 1, 2, 0, 0x100, {{kSlotA, {{0x31, 0}}}, {kSlotB, {{0x32, 0}}}, {kIcon, {{0x56, 0}}}},
       {{kSlotA, 0x3BEDD0, {0, 0}}, {kSlotB, 0x3BEDE0, {0, 0}}, {kIcon, 0x3BEDEC, {0x31, 0x32}},
        {kSprite, 0x3BEE00, {0x56, kXs[0], 0x144, 0}}},
       0x3BEE10, kXs[0], 0x40, 0x80808080, 65u + 3 + 4 + 3 + 5 + 4, Then::icons},
      {"cursor 0x7FFF, type -1", -1, 0x7FFF, 0, 0x100, {{kSlotA, {{0, 0}}}, {kSlotB, {{0, 0}}}, {kIcon, {{0x57, 0}}}},
       {{kSlotA, 0x3BEDD0, {0, 0}}, {kSlotB, 0x3BEDE0, {0, 0}}, {kIcon, 0x3BEDEC, {0, 0}},
        {kSprite, 0x3BEE00, {0x57, kXs[0], 0x144, 0}}},
       0x3BEE10, kXs[0], 0x40, 0x80808080, 65u + 3 + 4 + 3 + 5 + 4, Then::icons},
      {"cursor 1", 3, 1, 0, 0x100,
       {{kSlotA, {{0x31, 0}}}, {kSlotB, {{0x32, 0}}}, {kIcon, {{0x58, 0}}}, {kBusy, {{1, 0}}}},
       {{kSlotA, 0x3BEE74, {0, 0}}, {kSlotB, 0x3BEE84, {0, 0}}, {kIcon, 0x3BEE90, {0x31, 0x32}},
        {kSprite, 0x3BEEA8, {0x58, kXs[0], 0x144, 0}}},
       0x3BEEB8, kXs[0], 0x40, 0x80808080, 65u + 2 + 2 + 4 + 3 + 6 + 4, Then::busy, 0x10},
      {"cursor 0, busy: sprite 0x37", 1, 0, 0, 0x0FF0, {{kBusy, {{sx(0x80000000), 0}}}},
       {{kBusy, 0x3BEF70, {record(0)}}, {kSprite, 0x3BF004, {0x37, kXs[0], 0x144, 0}}},
       0x3BF014, kXs[0], 0xFF, 0x80808080, 65u + 2 + 2 + 2 + 6 + 4},
      {"cursor 0x8000, a negative answer", 1, static_cast<i16>(0x8000), 0, -0x8000,
       {{kBusy, {{0, 0}}}, {kSlotC, {{sx(0xFFFFFFFF), 0}}}, {kIcon, {{0x59, 0}}}},
       {{kBusy, 0x3BEF70, {record(0)}},
        {kSlotC, 0x3BEF84, {0, 0}},
        {kIcon, 0x3BEFE8, {rec_word(0, 0x10), rec_word(0, 0x14)}},
        {kSprite, 0x3BF004, {0x59, kXs[0], 0x144, 0}}},
       0x3BF014, kXs[0], 0xFF, 0x80808080, 65u + 2 + 2 + 2 + 3 + 2 + 3 + 2 + 1 + 6 + 4},
      {"cursor -1, the answer not the side's halfword", 1, -1, 0, 0x1000,
       {{kBusy, {{0, 0}}}, {kSlotC, {{5, 0}}}, {kIcon, {{0x5A, 0}}}},
       {{kBusy, 0x3BEF70, {record(0)}},
        {kSlotC, 0x3BEF84, {0, 0}},
        {kSlotC, 0x3BEFAC, {0, 0}},
        {kIcon, 0x3BEFE8, {rec_word(0, 0x10), rec_word(0, 0x14)}},
        {kSprite, 0x3BF004, {0x5A, kXs[0], 0x144, 0}}},
       0x3BF014, kXs[0], 0xFF, 0x80808080, 65u + 2 + 2 + 2 + 3 + 2 + 8 + 2 + 3 + 2 + 1 + 6 + 4},
      {"cursor 0, a first answer of 0 (not negative), the second not the side's halfword", 1, 0, 0, 0x1000,
       {{kBusy, {{0, 0}}}, {kSlotC, {{0, 0}, {5, 0}}}, {kIcon, {{0x5D, 0}}}},
       {{kBusy, 0x3BEF70, {record(0)}},
        {kSlotC, 0x3BEF84, {0, 0}},
        {kSlotC, 0x3BEFAC, {0, 0}},
        {kIcon, 0x3BEFE8, {rec_word(0, 0x10), rec_word(0, 0x14)}},
        {kSprite, 0x3BF004, {0x5D, kXs[0], 0x144, 0}}},
       0x3BF014, kXs[0], 0xFF, 0x80808080, 65u + 2 + 2 + 2 + 3 + 2 + 8 + 2 + 3 + 2 + 1 + 6 + 4},
      {"cursor 0, the answer is the side's halfword", 1, 0, 0, 0x0FEF,
       {{kBusy, {{0, 0}}},
        {kSlotC, {{0x10, 0}, {sx(0xFFFF8005), 0}, {sx(0xFFFFFFED), 0}, {0x2B, 0}}},
        {kIcon, {{0x5B, 0}}}},
       {{kBusy, 0x3BEF70, {record(0)}},
        {kSlotC, 0x3BEF84, {0, 0}},
        {kSlotC, 0x3BEFAC, {0, 0}},
        {kSlotC, 0x3BEFC8, {0, 0}},
        {kSlotC, 0x3BEFD8, {0, 0}},
        {kIcon, 0x3BEFE8, {sx(0xFFFFFFFD), 3}},
        {kSprite, 0x3BF004, {0x5B, kXs[0], 0x144, 0}}},
       0x3BF014, kXs[0], 0xFE, 0x80808080, 65u + 2 + 2 + 2 + 3 + 2 + 8 + 2 + 2 + 4 + 2 + 2 + 1 + 6 + 4},
      {"side 1 after a skipped side 0, cursor 2", 0, 0, 2, -0x10,
       {{kSlotA, {{0, 0}}}, {kSlotB, {{0, 0}}}, {kIcon, {{0x5C, 0}}}},
       {{kSlotA, 0x3BEDD0, {1, 0}}, {kSlotB, 0x3BEDE0, {1, 0}}, {kIcon, 0x3BEDEC, {0, 0}},
        {kSprite, 0x3BEE00, {0x5C, kXs[2], 0x144, 0}}},
       0x3BEE10, kXs[2], 0x40, 0x80808080, 42u + 6 + 12 + 8 + 3 + 6 + 3 + 4 + 3 + 5 + 4, Then::icons},
      {"side 1, cursor 0, busy", 0, 5, 0, -0x10, {{kBusy, {{1, 0}}}},
       {{kBusy, 0x3BEF70, {record(1)}}, {kSprite, 0x3BF004, {0x37, kXs[2], 0x144, 0}}},
       0x3BF014, kXs[2], 1, 0x80808080, 42u + 6 + 12 + 8 + 3 + 6 + 2 + 2 + 2 + 6 + 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The map is replaced as a whole for each case, so no answer of the previous case remains. The
    // initialiser only rewinds it, which lets every run of the case draw the same sequence.
    answers_in_turn::answers = k.answers;
    const u32 side = k.type0 == 0 ? 1 : 0;  // the other side is skipped
    // the side data halfword the second 0x3AF330 answer is compared with
    const harness::Setup s{.init = fresh([&k, side](EeContext&) {
                             write_pair_data(0, k.type0, side == 1 ? 1 : 0, k.cursor0, k.cursor1, k.wave);
                             // Negative as a signed halfword, so it equals the answer 0xFFFF8005
                             // only if the load sign-extends. That match leads to two more
                             // answers: 0xFFFFFFED >> 3, an arithmetic shift of -19, gives -3, and
                             // 0x2B & 7 gives 3, the two arguments of the icon call.
                             wr16(kSides + 0x26, 0x8005);
                             // Side 1 holds 5, the very answer used in side 0's "not the side's
                             // halfword" cases. If side 0 were compared with side 1's data, those
                             // cases would match and make two calls too many.
                             wr16(kSides + 0xB8A0 + 0x26, 0x0005);
                           }),
                           .memory = {{ram(kSp - 0x200), 0x200}, {ram(kDepth), 16}},
                           .writes = kPairWrites};
    const harness::Outcome o = harness::checked_run(kPairs, s);
    // The first slot's calls, its frame, then the second slot's.
    std::vector<Call> want = k.calls;
    add_frame(want);
    const u32 x2 = kXs[2 * side + 1];
    // The second slot asks the same routines again after the first slot has used the listed
    // answers, so the last listed value is expected once more.
    const auto last = [&k](u32 target) { return k.answers.at(target).back().v0; };
    u64 cycles = k.cycles + frame_quads::kCycles;
    // With cursor 2 or above the second slot repeats the first one's calls with a slot argument of
    // 1 and draws in grey 0x40 again. The busy way instead asks the busy test anew, draws sprite
    // 0x37 and frames it in the pulse's grey.
    if (k.then == Then::icons) {
      want.push_back({kSlotA, 0x3BEE1C, {side, 1}});
      want.push_back({kSlotB, 0x3BEE2C, {side, 1}});
      want.push_back({kIcon, 0x3BEE38, {last(kSlotA), last(kSlotB)}});
      want.push_back({kSprite, 0x3BEE4C, {last(kIcon), x2, 0x144, 0}});
      add_frame(want);
      cycles += 3 + 4 + 3 + 5 + 4 + frame_quads::kCycles + 2 + 3;
    } else if (k.then == Then::busy) {
      want.push_back({kBusy, 0x3BEED8, {record(side)}});
      want.push_back({kSprite, 0x3BEF50, {0x37, x2, 0x144, 0}});
      add_frame(want);
      cycles += 5 + 3 + 2 + 14 + 4 + frame_quads::kCycles + 2 + 3;
    } else {
      want.push_back({kSprite, 0x3BF03C, {0x37, x2, 0x144, 0}});
      cycles += 5 + 5 + 4;
    }
    // For side 0 the table's 65 is 42 + 6 + 8 + 3 + 6, so the skip of side 1 has to be added here.
    // The side 1 cases already include 12 cycles for skipping side 0 and have no further side to
    // visit.
    cycles += (side == 0 ? 8 + 4 : 0) + 1 + 12;  // side 1 skipped (type 0), the way out
    expect_calls(o, want);
    // Every sprite of these ways is drawn in the grey doubleword, upper word clear.
    for (std::size_t i = 0; i < want.size() && i < seen().size(); ++i) {
      if (want[i].target == kSprite) {
        EXPECT_EQ(seen()[i].colour, 0x80808080u) << "the colour of call " << i;
      }
    }
    // The first frame's arguments and the words it draws with.
    expect_frame_quads(k.calls.size(), k.x, k.grey, k.colour);
    if (k.then != Then::no_frame) {
      const u32 grey2 = k.then == Then::icons ? 0x40 : k.pulse;
      // A second frame, where there is one, always makes the last four calls of these runs, so its
      // start is counted from the end.
      expect_frame_quads(want.size() - 4, x2, grey2, 0x80808080);
    }
    EXPECT_EQ(rd32(kDepth), kOldDepth) << "the caller's depth word back";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, cycles);
  }
}

// The pulse is the wave's absolute value shifted right by 4 (the value is
// negated first, then shifted), clamped to 0xFF; here it is the grey of the
// first slot's frame of a busy side with cursor 0.
TEST_F(Plates, PairsPulseFromTheWave) {
  // The negative values fix the order of the steps: -0x1F negated is 0x1F, and >> 4 gives 1,
  // whereas shifting first would give -2 and then 2. -0x8000 must be negated as a word: 0x8000 >>
  // 4 is 0x800, which is clamped to 0xFF.
  const struct {
    i16 wave;
    u32 pulse;
  } cases[] = {{0, 0},         {0x1F, 1},        {-1, 0},         {-0x1F, 1},      {0xFEF, 0xFE},
               {-0xFEF, 0xFE}, {0xFFF, 0xFF},    {-0xFFF, 0xFF},  {0x1000, 0xFF},  {-0x1000, 0xFF},
               {0x7FFF, 0xFF}, {-0x7FFF, 0xFF},  {-0x8000, 0xFF}, {-0x10, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.wave);
    answers_in_turn::answers = {{kBusy, {{1, 0}}}};
    const harness::Setup s{.init = fresh([&k](EeContext&) { write_pair_data(0, 1, 1, 0, 0, k.wave); }),
                           .memory = {{ram(kSp - 0x200), 0x200}, {ram(kDepth), 16}},
                           .writes = kPairWrites};
    const harness::Outcome o = harness::checked_run(kPairs, s);
    // Both sides busy at cursor 0: sprite 0x37, the frame in the pulse's
    // grey, the second slot's sprite 0x37, each side alike.
    std::vector<Call> want;
    for (u32 side = 0; side < 2; ++side) {
      want.push_back({kBusy, 0x3BEF70, {record(side)}});
      want.push_back({kSprite, 0x3BF004, {0x37, kXs[2 * side], 0x144, 0}});
      add_frame(want);
      want.push_back({kSprite, 0x3BF03C, {0x37, kXs[2 * side + 1], 0x144, 0}});
    }
    expect_calls(o, want);
    // Each side makes seven calls: busy test, sprite, four quads, sprite. Side 0's frame therefore
    // starts at call 2 and side 1's at 7 + 2 = 9.
    expect_frame_quads(2, kXs[0], k.pulse, 0x80808080);
    expect_frame_quads(9, kXs[2], k.pulse, 0x80808080);
  }
}

// On from a frame call's return point: sp and the frame as the routine made
// them, side 0 drawn up to there and side 1 of the given type.
harness::Setup from_return(u8 mode, i32 type1, u32 pulse, std::function<void(EeContext&)> more = {}) {
  return {.init = from_marked(kPairsSp, kGp,
                              [=](EeContext& c) {
                                answers_in_turn::restart();
                                seen().clear();
                                // The fill must come before the stores to kPairsSp below, as the
                                // routine's frame lies inside the filled range.
                                std::memset(ram(kSp - 0x200), 0xCC, 0x200);
                                write_pair_data(mode, 1, type1, 0, 0, 0);
                                // write_pair_data has just stored the caller's depth. This puts in
                                // its place the value the routine's head would have set, and the
                                // order matters: otherwise the checks for a restored depth would
                                // pass without any restoring.
                                wr32(kDepth, 0xFFEF0);
                                for (u32 i = 0; i < 4; ++i) wr32(kPairsSp + 4 * i, kXs[i]);
                                wr64(kPairsSp + 0x90, kOldDepth);  // the caller's fp
                                wr64(kPairsSp + 0xA0, 0x1000);
                                // These are the registers the routine keeps across calls: s1 the
                                // side's record, s2 its pair of X words in the frame, s4 the side,
                                // s5 the pulse, s6 the grey colour, s7 the mode and fp the
                                // caller's depth word, sign-extended as a word load leaves it.
                                c.gpr[s1].lo = record(0), c.gpr[s2].lo = kPairsSp, c.gpr[s4].lo = 0;
                                c.gpr[s5].lo = pulse, c.gpr[s6].lo = 0x80808080, c.gpr[s7].lo = mode;
                                c.gpr[fp].lo = sx(kOldDepth);
                                // Runs last so that a test can override any of the above, as the
                                // side 1 test does with s1, s2 and s4.
                                if (more) more(c);
                              }),
          .memory = {{ram(kSp - 0x200), 0x200}, {ram(kDepth), 16}},
          .writes = kPairWrites,
          .frame = 0xB0};
}

// Side 1 is skipped (type 0) after each second slot here: its frame, then
// the way out.
constexpr u64 kSecondFrameToEnd = frame_quads::kCycles + 2 + 3 + 8 + 4 + 1 + 12;

TEST_F(Plates, PairsOnFromTheFirstFrame) {
  {
    SCOPED_TRACE("cursor 2: the second slot");
    answers_in_turn::answers = {{kSlotA, {{0x41, 0}}}, {kSlotB, {{0x42, 0}}}, {kIcon, {{0x61, 0}}}};
    // Entered with pulse 0x20, yet the second frame is expected in grey 0x40: the way for cursor 2
    // does not use the pulse.
    const harness::Outcome o = harness::checked_run(0x3BEE10, from_return(0, 0, 0x20));
    std::vector<Call> want = {{kSlotA, 0x3BEE1C, {0, 1}},
                              {kSlotB, 0x3BEE2C, {0, 1}},
                              {kIcon, 0x3BEE38, {0x41, 0x42}},
                              {kSprite, 0x3BEE4C, {0x61, kXs[1], 0x144, 0}}};
    add_frame(want);
    expect_calls(o, want);
    // This way sets no colour: the doubleword as the run was entered.
    EXPECT_EQ(seen()[3].colour, u64{kOldColour1} << 32 | kOldColour0) << "the sprite's colour";
    expect_frame_quads(4, kXs[1], 0x40, u64{kOldColour1} << 32 | kOldColour0);
    EXPECT_EQ(rd32(kDepth), kOldDepth);
    EXPECT_EQ(o.cycles, 3u + 4 + 3 + 5 + 4 + kSecondFrameToEnd);
  }
  const struct {
    const char* what;
    u8 mode;
    u64 busy, first, second;
    u32 grey;
    u64 cycles;
  } cursor1[] = {
      {"cursor 1, busy", 0, 1, 0, 0, 0x80, 5u + 3 + 2 + 14 + 4},
      {"cursor 1, the same sprite twice", 4, 0, 0x66, 0x66, 0x40, 5u + 3 + 2 + 3 + 3 + 4 + 4 + 14 + 4},
      {"cursor 1, two sprites", 7, 0, 0x66, 0x67, 0x80, 5u + 3 + 2 + 3 + 3 + 4 + 4 + 14 + 4},
  };
  for (const auto& k : cursor1) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers = {{kBusy, {{k.busy, 0}}}, {kSlotA, {{0x44, 0}}}, {kIcon, {{k.first, 0}, {k.second, 0}}}};
    const harness::Outcome o = harness::checked_run(0x3BEEB8, from_return(k.mode, 0, 0x21));
    std::vector<Call> want = {{kBusy, 0x3BEED8, {record(0)}}};
    // Only a side that is not busy compares icons. The first comes from the answer asked for slot
    // 0, the second from the record, and it is the second that gets drawn. A busy side skips all
    // three calls and takes sprite 0x37.
    if (k.busy == 0) {
      want.push_back({kSlotA, 0x3BEEEC, {0, 0}});
      want.push_back({kIcon, 0x3BEEF8, {0x44, 0}});
      want.push_back({kIcon, 0x3BEF08, {rec_word(0, 0x10), 0}});
    }
    want.push_back({kSprite, 0x3BEF50, {k.busy ? 0x37 : k.second, kXs[1], 0x144, 0}});
    add_frame(want);
    expect_calls(o, want);
    // The grey fills the three low bytes under a fixed top byte of 0x80, so 0x40 becomes
    // 0x80404040.
    const u64 colour = 0x80000000u | k.grey | k.grey << 8 | k.grey << 16;
    EXPECT_EQ(rd64(kColour), colour) << "upper word clear";
    // The sprite comes directly before the four quads, five calls from the end.
    EXPECT_EQ(seen()[want.size() - 5].colour, colour) << "the sprite's colour, set before its call";
    // The frame in the pulse's grey.
    expect_frame_quads(want.size() - 4, kXs[1], 0x21, colour);
    EXPECT_EQ(rd32(kDepth), kOldDepth);
    EXPECT_EQ(o.cycles, k.cycles + kSecondFrameToEnd);
  }
}

// The last steps: the next side (here skipped) and the depth word restored,
// or the second slot's sprite 0x37 unless the mode is 5 or 6.
TEST_F(Plates, PairsEndRestoringTheDepth) {
  const struct {
    const char* what;
    // Each start is the point a frame call returns to. 0x3BEE5C and 0x3BEF60 follow a second
    // frame, so the side is finished there; 0x3BEEB8 and 0x3BF014 follow a first frame, where
    // modes 5 and 6 leave out the second slot.
    u32 start;
    u8 mode;
    i32 type1;
    bool sprite;
    u64 cycles;
  } cases[] = {
      {"after cursor 2's second frame", 0x3BEE5C, 0, 0, false, 2u + 3 + 12 + 1 + 12},
      {"after cursor 1's second frame", 0x3BEF60, 3, 2, false, 2u + 3 + 15 + 1 + 12},
      {"cursor 1 in mode 5", 0x3BEEB8, 5, 0, false, 5u + 3 + 12 + 1 + 12},
      {"cursor 1 in mode 6", 0x3BEEB8, 6, 2, false, 5u + 3 + 15 + 1 + 12},
      {"cursor 0 in mode 6", 0x3BF014, 6, 0, false, 5u + 3 + 12 + 1 + 12},
      {"cursor 0 in mode 4: sprite 0x37", 0x3BF014, 4, 0, true, 5u + 5 + 4 + 12 + 1 + 12},
      {"cursor 0 in mode 3: sprite 0x37", 0x3BF014, 3, 0, true, 5u + 5 + 4 + 12 + 1 + 12},
      {"cursor 0 in mode 7: sprite 0x37", 0x3BF014, 7, 2, true, 5u + 5 + 4 + 15 + 1 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers = {{kSprite, {{0x99, 0}}}};
    // v0 as the frame call left it: the result unless a later call answers.
    const harness::Outcome o = harness::checked_run(
        k.start, from_return(k.mode, k.type1, 0x22, [](EeContext& c) { c.gpr[v0].lo = 0x5151; }));
    if (k.sprite)
      expect_calls(o, {{kSprite, 0x3BF03C, {0x37, kXs[1], 0x144, 0}}});
    else
      expect_calls(o, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.sprite ? 0x99u : 0x5151u) << "what the last call left";
    EXPECT_EQ(rd32(kDepth), kOldDepth) << "the caller's depth word back";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Side 1 ending the loop: the routine returns what the last call left in v0
// (the frame's answer, entered with it, or the sprite 0x37 call's).
TEST_F(Plates, PairsReturnTheLastCallsAnswer) {
  const struct {
    const char* what;
    u32 start;
    u8 mode;
    bool sprite;
    u64 cycles;
  } cases[] = {
      {"after cursor 2's second frame", 0x3BEE5C, 0, false, 2u + 3 + 1 + 12},
      {"after cursor 1's second frame", 0x3BEF60, 4, false, 2u + 3 + 1 + 12},
      {"cursor 1 in mode 5", 0x3BEEB8, 5, false, 5u + 3 + 1 + 12},
      {"cursor 0 in mode 6", 0x3BF014, 6, false, 5u + 3 + 1 + 12},
      {"cursor 0 in mode 7: sprite 0x37", 0x3BF014, 7, true, 5u + 5 + 4 + 1 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers = {{kSprite, {{0x99, 0}}}};
    const harness::Outcome o =
        harness::checked_run(k.start, from_return(k.mode, 1, 0x22, [](EeContext& c) {
                               // Makes side 1 the current one: its record, its X pair two words
                               // further on, and the side number. The loop then ends without
                               // looking at another side, so the cycle counts lack the 12 or 15 of
                               // a skipped side, and sprite 0x37 uses kXs[3].
                               c.gpr[s1].lo = record(1), c.gpr[s2].lo = kPairsSp + 8, c.gpr[s4].lo = 1;
                               c.gpr[v0].lo = 0x5151;
                             }));
    if (k.sprite)
      expect_calls(o, {{kSprite, 0x3BF03C, {0x37, kXs[3], 0x144, 0}}});
    else
      expect_calls(o, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.sprite ? 0x99u : 0x5151u);
    EXPECT_EQ(rd32(kDepth), kOldDepth);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- every entry --------------------------------------------------------------------------------

TEST_F(Plates, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // misses and halts are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kPlates, kFrame}});
  EXPECT_EQ(mine.size() - 1, 45u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               write_plate_data();
                               write_label_data(0, 0, 0, 0);
                               // Comes after write_label_data because both set the mode byte, the
                               // counter, the cursors and the side records, and the pair routine's
                               // values are the ones meant to stay.
                               write_pair_data(0, 1, 1, 0, 0, 0);
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               // The copy loops' pointers and the plate loop's counters.
                               c.gpr[v0].lo = kEven, c.gpr[a0].lo = kEven + 0x40, c.gpr[a1].lo = kSp - 0x100;
                               c.gpr[a2].lo = 0, c.gpr[s3].lo = 1, c.gpr[s2].lo = kTable1, c.gpr[s4].lo = 0;
                               c.gpr[s1].lo = record(0), c.gpr[s6].lo = 0x80808080;
                               // An entry in the middle of a routine finds no frame of its own, so
                               // the slots above sp are prepared. Restored registers read zero,
                               // and ra reads 0x1000 at +0xA0 for the plates and the pairs and at
                               // +0xB0 for the labels. The clearing has to come first, as it
                               // covers both ra slots.
                               for (u32 off = 0; off < 0xC0; off += 8) wr64(kSp + off, 0);
                               wr64(kSp + 0xA0, 0x1000);
                               wr64(kSp + 0xB0, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = kPairWrites,
                         .frame = 0xC0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
