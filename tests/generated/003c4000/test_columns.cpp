// The column board 0x3C59D8 of unit 0x3C4000 (with the harness probes): its
// frame pieces through the real box routine 0x3C57C8, its cells through the
// real marker cell 0x3C5848 and its texts through the real printer, each
// call logged at its entry with its ra, its arguments, the record at
// 0x1FAC9B0 and the depth word. The formats, the board records and the
// printer's data are the test's fixtures; unit 0x3CC000 is the test's
// recording stand-in, every other unit a recording stub.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/003c4000/text_fixture.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/support/capture_stderr.h"
#include "tests/generated/common/zeroed_registers.h"

DRAW_SERVICES_UNIT()

namespace {

using namespace text_fixture;
using L = kit::UnitInfo<0x3C4000>;

constexpr u32 kBoard = 0x3C59D8, kBoardEnd = 0x3C6280, kBox = 0x3C57C8, kCell = 0x3C5848, kPairs = 0x3CE2B8;
constexpr u32 kRecord = 0x1FAC9B0;  // the frame record the box routine draws
constexpr u32 kFirst = 0x100000, kSecond = 0x100100;
constexpr u32 kNumber = 0x51FC70, kLabel = 0x51FCD0, kMeasure = 0x5F66E8;
constexpr u32 kCallersDepth = 0x00ABCDE0;
constexpr i32 kX = 0x28, kY = 0x64;
constexpr u32 kNearBox = 0xFFF00, kNearText = 0xFFFF0;

// Fixtures: the three formats. The measuring one takes a1 as the scale (11:
// font 11's 12-pixel cells advance 13) and prints V measure-only, so that
// its result is 13 per character of V; the number format places its text at
// a1, a2 and prints t1.
void formats() {
  std::strcpy(reinterpret_cast<char*>(ram(kMeasure)), "%k%m%d");
  std::strcpy(reinterpret_cast<char*>(ram(kNumber)), "%x%Y%n%n%d");
  std::strcpy(reinterpret_cast<char*>(ram(kLabel)), "10");
}
i32 advance(i32 v) { return 13 * static_cast<i32>(std::to_string(v).size()); }

// Running values of columns 0-10 (column 10's is the total at +0x56).
using Values = std::array<i16, 11>;
constexpr Values kValues1 = {17, -2, 305, 8, -32768, 42, 0, 9999, 1, -45, 600};
constexpr Values kValues2 = {23, 7, -300, 11, 32767, 5, -9, 64, 2, 100, -77};

// Board records: every byte distinct between and within the two, each kind
// byte 7 or above (a cell draws nothing unless highlighted), then the values.
u8 board_byte(u32 record, u32 i) { return static_cast<u8>(record == kFirst ? 0x80 | i : 0x20 + i); }
void boards(const Values& v1, const Values& v2) {
  for (u32 i = 0; i < 0x60; ++i) {
    *ram(kFirst + i) = board_byte(kFirst, i);
    *ram(kSecond + i) = board_byte(kSecond, i);
  }
  for (u32 r = 0; r < 11; ++r) {
    wr16(kFirst + 0x42 + 2 * r, static_cast<u16>(v1[r]));
    wr16(kSecond + 0x42 + 2 * r, static_cast<u16>(v2[r]));
  }
}

// The halfword a column's value is read from: the case's values for columns
// 0-10, the record's neighbouring fixture bytes for any other column.
i32 value(const Values& v, u32 record, i32 col) {
  if (col >= 0 && col <= 10) return v[static_cast<u32>(col)];
  const u32 o = 0x42 + 2 * static_cast<u32>(col);
  return static_cast<i16>(board_byte(record, o) | board_byte(record, o + 1) << 8);
}

// One call of the box, the cell or the printer: its ra, a0-t1 (for the box,
// the record's five words instead) and the depth word at its entry.
struct Event {
  u32 target, ra;
  std::array<u32, 7> v;  // v[6] the depth word
  u32 care = 0x7F;       // which of v are stated
};
std::vector<Event>& logged() {
  static std::vector<Event> e;
  return e;
}
ProbeFn& next_probe() {
  static ProbeFn p = nullptr;
  return p;
}
void log_probe(EeContext& c, u32 addr) {
  if (addr == kBox || addr == kCell || addr == kPrinter) {
    Event e{addr, static_cast<u32>(c.gpr[ra].lo), {}};
    for (u32 i = 0; i < 6; ++i)
      e.v[i] = addr == kBox ? rd32(kRecord + 4 * i) : static_cast<u32>(c.gpr[a0 + i].lo);
    if (addr == kBox) e.v[5] = 0;
    e.v[6] = rd32(kDepth);
    logged().push_back(e);
  }
  next_probe()(c, addr);
}

std::string show(const Event& e) {
  char b[160];
  std::snprintf(b, sizeof b, "%06X ra %06X [%X %X %X %X %X %X] depth %X", e.target, e.ra, e.v[0], e.v[1], e.v[2],
                e.v[3], e.v[4], e.v[5], e.v[6]);
  return b;
}

struct Case {
  const char* what;
  i32 first, last;
  u32 mode, flag;
  i32 highlight;
  Values v1 = kValues1, v2 = kValues2;
};

// What the board is described to call, in order.
std::vector<Event> described(const Case& k) {
  std::vector<Event> w;
  u32 depth = kNearBox;
  const bool two = k.mode == 2;
  auto box = [&](u32 image, i32 x, i32 y, i32 width, i32 height, u32 ret) {
    w.push_back({kBox, ret, {image, u32(x), u32(y), u32(width), u32(height), 0, depth}, 0x5F});
  };
  auto cell = [&](i32 x, i32 y, u32 record, i32 row, u32 column, i32 number, u32 ret) {
    w.push_back({kCell, ret, {u32(x), u32(y), record, u32(row), column, number == k.highlight ? 1u : 0u, depth}});
  };
  auto print = [&](u32 format, i32 x, i32 y, i32 value, u32 ret) {
    w.push_back({kPrinter, ret, {format, u32(x), u32(y), 0xB, 6, u32(value), depth}});
  };
  auto pair = [&](i32 value, i32 x, i32 y, u32 ret) {
    w.push_back({kPrinter, ret - 0x30, {kMeasure, 0xB, u32(value), 0, 0, 0, depth}, 0x47});
    print(kNumber, x - advance(value) / 2, y, value, ret);
  };
  // A column's measuring call returns 0x30 before its number's call; the
  // total's pairs name both return points.
  auto pair_at = [&](i32 value, i32 x, i32 y, u32 first_ret, u32 ret) {
    w.push_back({kPrinter, first_ret, {kMeasure, 0xB, u32(value), 0, 0, 0, depth}, 0x47});
    print(kNumber, x - advance(value) / 2, y, value, ret);
  };
  const i32 below = kY + 0x44, bottom = two ? below + 0x2E : below;
  i32 x = kX;
  box(0x10A, x, kY, 4, 0x44, 0x3C5A94);
  if (two) box(0x10B, x, below, 4, 0x2E, 0x3C5AC8);
  box(0x10C, x, bottom, 4, 4, 0x3C5AF8);
  x += 4;
  i32 n = 0, m = 21;
  for (i32 col = k.first; col <= k.last; ++col) {
    if (col < 10) {
      const i32 v = value(k.v1, kFirst, col), v2 = value(k.v2, kSecond, col);
      box(0x10D, x, kY, 0x2F, 0x44, 0x3C5B60);
      depth = kNearText;
      print(kNumber, x + 0xF, kY + 0x19, col, 0x3C5BA0);
      cell(x + 0xF, kY + 0x19, kFirst, col, 0, n, 0x3C5BC8);
      cell(x + 0xF, kY + 0x19, kFirst, col, 1, n + 1, 0x3C5BFC);
      n += 2;
      if (v != -1) pair(v, x + 0x18, kY + 0x45, 0x3C5C58);
      if (two) {
        depth = kNearBox;
        box(0x10E, x, below, 0x2F, 0x2E, 0x3C5C9C);
        depth = kNearText;
        cell(x + 0xF, below + 4, kSecond, col, 0, m, 0x3C5CE4);
        cell(x + 0xF, below + 4, kSecond, col, 1, m + 1, 0x3C5D0C);
        m += 2;
        if (v2 != -1) pair(v2, x + 0x18, below + 0x30, 0x3C5D74);
      }
      box(0x10F, x, bottom, 0x2F, 4, 0x3C6048);
      x += 0x2F;
    } else {
      const i32 v = value(k.v1, kFirst, col), v2 = value(k.v2, kSecond, col);
      depth = kNearBox;
      box(0x110, x, kY, 0x46, 0x44, 0x3C5DCC);
      depth = kNearText;
      w.push_back({kPrinter, 0x3C5DFC, {kLabel, u32(x + 0xF), u32(kY + 0x19), 0xB, 6, 0, depth}, 0x5F});
      cell(x + 0xF, kY + 0x19, kFirst, col, 0, n, 0x3C5E24);
      cell(x + 0xF, kY + 0x19, kFirst, col, 1, n + 1, 0x3C5E58);
      cell(x + 0xF, kY + 0x19, kFirst, col, 2, n + 2, 0x3C5E88);
      n += 2;  // the count ends at the third cell's own number
      if (v != -1) pair(v, x + 0x22, kY + 0x45, 0x3C5ED8);
      if (two) {
        depth = kNearBox;
        box(0x111, x, below, 0x46, 0x2E, 0x3C5F14);
        depth = kNearText;
        cell(x + 0xF, below + 4, kSecond, col, 0, m, 0x3C5F5C);
        cell(x + 0xF, below + 4, kSecond, col, 1, m + 1, 0x3C5F84);
        cell(x + 0xF, below + 4, kSecond, col, 2, m + 2, 0x3C5FB4);
        m += 2;
        if (v2 != -1) pair(v2, x + 0x22, below + 0x30, 0x3C6014);
      }
      box(0x112, x, bottom, 0x46, 4, 0x3C6048);
      x += 0x46;
    }
  }
  if (k.flag) {
    box(0x113, x, kY, 0x36, 0x44, 0x3C60A0);
    pair_at(k.v1[10], x + 0x1B, kY + 0x38, 0x3C60CC, 0x3C6100);
    if (two) {
      box(0x114, x, below, 0x36, 0x2E, 0x3C6134);
      pair_at(k.v2[10], x + 0x18, below + 0x24, 0x3C6158, 0x3C6184);
    }
    box(0x115, x, bottom, 0x36, 4, 0x3C61AC);
    x += 0x36;
  }
  box(0x116, x, kY, 4, 0x44, 0x3C61EC);
  if (two) box(0x117, x, below, 4, 0x2E, 0x3C6220);
  box(0x118, x, bottom, 4, 4, 0x3C6244);
  return w;
}

// The stated charges of the board's own code on the case's path.
u64 stated_charges(const Case& k) {
  const bool two = k.mode == 2;
  u64 n = 25 + 3 + 19 + 4 + (two ? 9 + 1 : 0) + 11 + 9;
  if (k.last >= k.first) n += 5;
  for (i32 col = k.first; col <= k.last; ++col) {
    const bool v = value(k.v1, kFirst, col) != -1, v2 = value(k.v2, kSecond, col) != -1;
    n += 2;
    if (col < 10)
      n += 10 + 16 + 10 + 13 + 7 + (v ? 4 + 12 : 0) + 4 +
           (two ? 13 + 18 + 10 + 10 + (v2 ? 4 + 12 : 0) + 1 : 0) + 2 + 11 + 11;
    else
      n += 19 + 12 + 10 + 13 + 12 + 4 + (v ? 4 + 12 : 0) + 4 +
           (two ? 11 + 18 + 10 + 12 + 8 + (v2 ? 4 + 12 : 0) + 1 : 0) + 1 + 11 + 11;
  }
  n += 3;
  if (k.flag) n += 8 + 11 + 13 + 4 + (two ? 9 + 9 + 11 + 1 : 0) + 9 + 6;
  return n + 10 + 4 + (two ? 9 + 1 : 0) + 8 + 14;
}

harness::Setup board_setup(const Case& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                TextTest::clear();
                                logged().clear();
                                game_data();
                                formats();
                                boards(k.v1, k.v2);
                                std::memset(ram(kRecord), 0xA5, 0x18);
                                for (u32 i = 0; i < 4; ++i) wr32(kCursor + 4 * i, 0x30 + 0x10 * i);
                                wr32(kDepth, kCallersDepth);
                                wr64(kColourWord, 0x1122334455667788ull);
                                wr32(kSp, static_cast<u32>(k.highlight));  // the caller's ninth argument
                                wr32(kSp + 4, 0x7E7E7E7E);
                                c.gpr[a0].lo = kX;
                                c.gpr[a1].lo = kY;
                                c.gpr[a2].lo = k.mode;
                                c.gpr[a3].lo = sx(static_cast<u32>(k.first));
                                c.gpr[t0].lo = sx(static_cast<u32>(k.last));
                                c.gpr[t1].lo = k.flag;
                                c.gpr[t2].lo = kFirst;
                                c.gpr[t3].lo = kSecond;
                              }),
          .memory = {{ram(kRecord), 0x18}, {ram(kDepth), 0x18}, {ram(kCursor), 16}, {ram(kFirst), 0x200}},
          .writes = text_writes() + harness::Spans{{kRecord, 0x14}}};
}

class Columns : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    next_probe() = kit::probe_hook;
    kit::probe_hook = &log_probe;
  }
  void TearDown() override {
    kit::probe_hook = next_probe();
    TextTest::TearDown();
  }
};

void expect_events(const std::vector<Event>& want) {
  const std::vector<Event>& got = logged();
  EXPECT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    bool same = got[i].target == want[i].target && got[i].ra == want[i].ra;
    for (u32 j = 0; j < 7; ++j)
      if (want[i].care & (1u << j)) same = same && got[i].v[j] == want[i].v[j];
    EXPECT_TRUE(same) << "call " << i << ": " << show(got[i]) << ", described " << show(want[i]);
    if (!same) break;
  }
}

const Case kCases[] = {
    {"columns 3 to 5, one row", 3, 5, 0, 1, 3},
    {"columns 3 to 5, two rows", 3, 5, 2, 1, 22},
    {"columns 9 and 10, two rows", 9, 10, 2, 1, 4},
    {"columns 9 and 10, one row, no total", 9, 10, 1, 0, 2},
    {"column 10 alone, two rows, no total", 10, 10, 2, 0, 23},
    {"the whole board, two rows", 0, 10, 2, 1, 25},
    {"last below first", 3, 2, 2, 1, 0},
    {"last -1 below first 3, compared signed", 3, -1, 0, 1, 0},
    {"mode 3 draws one row", 0, 1, 3, 1, 1},
    {"mode -2 draws one row", 2, 2, 0xFFFFFFFE, 1, 0},
    {"blank values are not drawn", 3, 4, 2, 1, -1,
     {17, -2, 305, -1, 5, 42, 0, 9999, 1, -45, 600}, {23, 7, -300, 11, -1, 5, -9, 64, 2, 100, -77}},
    {"blank in column 10, the totals drawn as -1", 9, 10, 2, 1, 21,
     {17, -2, 305, 8, 4, 42, 0, 9999, 1, -45, -1}, {23, 7, -300, 11, 32767, 5, -9, 64, 2, -1, -1}},
    // Both column tests are signed: columns -2 and -1 are ordinary ones, and
    // the loop ends once the column passes 0.
    {"columns -2 to 0, compared signed", -2, 0, 2, 1, 22},
    // Column 11 takes column 10's path; its first cell shares the number of
    // column 10's third, the count having stopped there.
    {"columns 10 and 11, the count going on from the third cell's number", 10, 11, 2, 1, 2},
    {"columns 10 and 11, the second row's shared number", 10, 11, 2, 0, 23},
    {"the totals with the second row's positive, the first's negative", 9, 10, 2, 1, 21,
     {17, -2, 305, 8, 4, 42, 0, 9999, 1, -45, -600}, {23, 7, -300, 11, 32767, 5, -9, 64, 2, 100, 77}},
};

TEST_F(Columns, CallsTheBoxCellsAndTextsAsDescribed) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kBoard, board_setup(k));
    expect_events(described(k));
    // Every text call is the printer's own record too.
    u32 texts = 0;
    for (const Event& e : logged()) texts += e.target == kPrinter;
    EXPECT_EQ(prints().size(), texts);
    // The box routine draws the record each time: its box and its image pair.
    u32 boxes = 0;
    for (const Event& e : logged()) boxes += e.target == kBox;
    EXPECT_EQ(unit_test::stub_calls_to(o, 0x3DBE98).size(), boxes);
  }
}

TEST_F(Columns, OpensWithTheFilterAndBlendCalls) {
  const harness::Outcome o = harness::checked_run(kBoard, board_setup(kCases[0]));
  ASSERT_GE(draw_services::calls().size(), 2u);
  const draw_services::Call& f = draw_services::calls()[0];
  const draw_services::Call& b = draw_services::calls()[1];
  EXPECT_EQ(f.target, kGsA);
  EXPECT_EQ(f.r[0], 1u);
  EXPECT_EQ(f.r[1], 1u);
  EXPECT_EQ(b.target, kGsB);
  EXPECT_EQ(b.r[0], 1u);
  EXPECT_EQ(b.r[1], 0u);
  EXPECT_EQ(f.depth, kCallersDepth) << "before the board's own depth words";
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
}

TEST_F(Columns, RestoresTheDepthWordAndTheSavedRegisters) {
  for (const Case& k : {kCases[2], kCases[6]}) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kBoard, board_setup(k));
    EXPECT_EQ(rd32(kDepth), kCallersDepth);
    EXPECT_EQ(rd64(kColourWord), 0x80808080u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
    // The record as the last closing piece left it; the words after it kept.
    const std::vector<Event> w = described(k);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd32(kRecord + 4 * i), w.back().v[i]) << "record word " << i;
    EXPECT_EQ(rd32(kRecord + 0x14), 0xA5A5A5A5u);
    EXPECT_EQ(rd32(kSp), static_cast<u32>(k.highlight)) << "the caller's word is only read";
  }
}

// The frame the board leaves below the caller's sp: the arguments, the saved
// depth word, both cell counts as they end, twice column 10's number (written
// only there), the first record's value base (written only when a column is
// drawn) and the saved registers; the words between them are kept.
TEST_F(Columns, LeavesItsFrameAsDescribed) {
  constexpr u32 kFrame = kSp - 0xD0, kKept = 0x5A5A5A5A;
  const struct {
    Case k;
    u32 cells1, cells2, twice_column, value_base;
  } rows[] = {
      {{"columns 3 to 5, one row", 3, 5, 0, 1, 3}, 6, 21, kKept, kFirst + 0x42},
      {{"columns 3 to 5, two rows", 3, 5, 2, 0, 3}, 6, 27, kKept, kFirst + 0x42},
      {{"columns 9 and 10, two rows", 9, 10, 2, 1, 4}, 4, 25, 20, kFirst + 0x42},
      {{"columns 10 and 11, two rows", 10, 11, 2, 1, 4}, 4, 25, 22, kFirst + 0x42},
      {{"last below first", 3, 2, 2, 1, 0}, 0, 21, kKept, kKept},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.k.what);
    harness::Setup s = board_setup(r.k);
    s.init = [base = s.init](EeContext& c) {
      base(c);
      for (u32 a = kFrame; a < kSp; a += 4) wr32(a, kKept);
    };
    harness::checked_run(kBoard, s);
    const u32 words[] = {u32(kY), r.k.mode, static_cast<u32>(r.k.last), r.k.flag, kFirst, kSecond, kCallersDepth,
                         r.cells1, r.cells2, r.twice_column, r.value_base, kKept};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(rd32(kFrame + 4 * i), words[i]) << "frame word +" << std::hex << 4 * i;
    const u32 saved[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
    for (u32 i = 0; i < 9; ++i) {
      EXPECT_EQ(rd64(kFrame + 0x30 + 0x10 * i), harness::register_mark(saved[i])) << "saved register " << saved[i];
      EXPECT_EQ(rd64(kFrame + 0x38 + 0x10 * i), u64{kKept} << 32 | kKept) << "after saved register " << saved[i];
    }
    EXPECT_EQ(rd64(kFrame + 0xC0), 0x1000u) << "ra";
    EXPECT_EQ(rd64(kFrame + 0xC8), u64{kKept} << 32 | kKept);
  }
}

// Cell numbers count drawn cells: the first record from 0, the second from
// 21, column 10 taking three; one highlighted number marks one cell only.
TEST_F(Columns, TheHighlightMarksTheCellWithThatNumber) {
  struct Marked {
    u32 record;
    i32 column;
    u32 t0;
  };
  const struct {
    i32 first, last;
    std::vector<std::pair<i32, Marked>> numbers;
  } boards_[] = {
      {3, 4, {{0, {kFirst, 3, 0}}, {1, {kFirst, 3, 1}}, {2, {kFirst, 4, 0}}, {3, {kFirst, 4, 1}},
              {21, {kSecond, 3, 0}}, {22, {kSecond, 3, 1}}, {23, {kSecond, 4, 0}}, {24, {kSecond, 4, 1}}}},
      {9, 10, {{0, {kFirst, 9, 0}}, {1, {kFirst, 9, 1}}, {2, {kFirst, 10, 0}}, {3, {kFirst, 10, 1}},
               {4, {kFirst, 10, 2}}, {21, {kSecond, 9, 0}}, {22, {kSecond, 9, 1}}, {23, {kSecond, 10, 0}},
               {24, {kSecond, 10, 1}}, {25, {kSecond, 10, 2}}}},
  };
  for (const auto& b : boards_) {
    for (i32 h = -1; h <= 27; ++h) {
      SCOPED_TRACE(testing::Message() << "columns " << b.first << "-" << b.last << ", number " << h);
      harness::checked_run(kBoard, board_setup({"", b.first, b.last, 2, 1, h}));
      std::vector<Event> marked;
      for (const Event& e : logged())
        if (e.target == kCell && e.v[5] != 0) marked.push_back(e);
      const Marked* want = nullptr;
      for (const auto& [number, where] : b.numbers)
        if (number == h) want = &where;
      u32 pairs = 0;
      for (const draw_services::Call& k : draw_services::calls()) pairs += k.target == kPairs;
      if (!want) {
        EXPECT_TRUE(marked.empty());
        EXPECT_EQ(pairs, 0u);
        continue;
      }
      ASSERT_EQ(marked.size(), 1u);
      EXPECT_EQ(marked[0].v[2], want->record);
      EXPECT_EQ(marked[0].v[3], static_cast<u32>(want->column));
      EXPECT_EQ(marked[0].v[4], want->t0);
      EXPECT_EQ(marked[0].v[5], 1u);
      EXPECT_EQ(pairs, 1u) << "the highlight's image pair";
    }
  }
}

TEST_F(Columns, EachPathChargesItsStatedSum) {
  // Sums worked by hand from the stated charges, for the charge table below.
  const struct {
    Case k;
    u64 cycles;
  } hand[] = {
      {{"no column, one row, no total", 3, 2, 0, 0, 0}, 110},
      {{"no column, two rows, total", 3, 2, 2, 1, 0}, 211},
      {{"column 3, one row, no total", 3, 3, 0, 0, 0}, 217},
      {{"column 3 blank, one row, no total", 3, 3, 0, 0, 0, {17, -2, 305, -1, 4, 42, 0, 9999, 1, -45, 600}}, 201},
      {{"column 10, two rows, no total", 10, 10, 2, 0, 0}, 326},
  };
  for (const auto& h : hand) {
    SCOPED_TRACE(h.k.what);
    EXPECT_EQ(stated_charges(h.k), h.cycles);
    EXPECT_EQ(harness::own_cycles(kBoard, kBoard, kBoardEnd, board_setup(h.k)).own, h.cycles);
  }
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    harness::checked_run(kBoard, board_setup(k));
    EXPECT_EQ(harness::own_cycles(kBoard, kBoard, kBoardEnd, board_setup(k)).own, stated_charges(k));
  }
}

// The advance of a pair's first call halved toward zero: entered where that
// call returns, with its v0 set, at the pairs of both rows of an ordinary
// column and of column 10, each with the registers its column keeps.
TEST_F(Columns, TheAdvanceIsHalvedTowardZero) {
  constexpr i32 kColumnX = 0x90, kTop = 0x30;
  const struct {
    u32 at;
    u32 column, mode;
    u32 x_reg, y_reg, value_reg, value;  // the column's x, y and its value's address
    i32 dx, dy;
    i32 shown;
  } sites[] = {
      {0x3C5C28, 3, 0, s5, s6, s7, kFirst + 0x42 + 2 * 3, 0x18, 0x45, kValues1[3]},
      {0x3C5D44, 3, 2, s5, s6, s2, kSecond + 0x42 + 2 * 3, 0x18, 0x44 + 0x30, kValues2[3]},
      {0x3C5EA8, 10, 0, s6, s7, fp, kFirst + 0x42 + 2 * 10, 0x22, 0x45, kValues1[10]},
      {0x3C5FE4, 10, 2, s6, s7, s2, kSecond + 0x42 + 2 * 10, 0x22, 0x44 + 0x30, kValues2[10]},
      // The closing pieces' totals: the first row's x and y from s5 and s6
      // (its value read again at +0x56), the second's kept in s0, s1 and s2.
      {0x3C60CC, 10, 0, s5, s6, s7, kFirst + 0x56, 0x1B, 0x38, kValues1[10]},
      {0x3C6158, 10, 2, s0, s1, s2, static_cast<u32>(kValues2[10]), 0, 0, kValues2[10]},
  };
  for (const auto& p : sites) {
    for (const i32 adv : {7, -7, 8, -8, 1, -1, 0, 0x7FFFFFFF, i32{-0x7FFFFFFF} - 1}) {
      SCOPED_TRACE(testing::Message() << std::hex << p.at << std::dec << ", advance " << adv);
      const harness::Setup s{
          .init = from_marked(kSp, kGp,
                              [adv, p](EeContext& c) {
                                TextTest::clear();
                                logged().clear();
                                game_data();
                                formats();
                                boards(kValues1, kValues2);
                                std::memset(ram(kSp), 0, 0xD8);
                                for (u32 i = 0; i < 4; ++i) wr32(kCursor + 4 * i, 0x30 + 0x10 * i);
                                const u32 frame[] = {u32(kTop), p.mode, p.column, 0, kFirst, kSecond, kCallersDepth,
                                                     6, 25, 2 * p.column, kFirst + 0x42};
                                std::memcpy(ram(kSp), frame, sizeof frame);
                                wr64(kSp + 0xC0, 0x1000);
                                const u32 record[] = {0x10D, u32(kColumnX), u32(kTop), 0x2F, 0x44};
                                std::memcpy(ram(kRecord), record, sizeof record);
                                wr32(kDepth, kNearText);
                                c.gpr[v0].lo = sx(static_cast<u32>(adv));
                                c.gpr[s3].lo = p.column;
                                c.gpr[s4].lo = kNearText;
                                c.gpr[p.x_reg].lo = kColumnX;
                                c.gpr[p.y_reg].lo = kTop;
                                c.gpr[p.value_reg].lo = p.value;
                              }),
          .memory = {{ram(kRecord), 0x18}, {ram(kDepth), 0x18}},
          .writes = text_writes() + harness::Spans{{kRecord, 0x14}},
          .frame = 0xD8};
      harness::checked_run(p.at, s);
      ASSERT_FALSE(prints().empty());
      EXPECT_EQ(prints()[0].r[0], kNumber);
      EXPECT_EQ(prints()[0].r[1], static_cast<u32>(kColumnX + p.dx - adv / 2));
      EXPECT_EQ(prints()[0].r[2], static_cast<u32>(kTop + p.dy));
      EXPECT_EQ(prints()[0].r[5], static_cast<u32>(p.shown));
      EXPECT_EQ(rd32(kDepth), kCallersDepth) << "the frame's saved word restored";
    }
  }
}

TEST_F(Columns, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kBoard, kBoardEnd}});
  EXPECT_EQ(mine.size() - 1, 42u);
  const harness::Setup s{
      .init =
          [](EeContext& c) {
            clear();
            logged().clear();
            game_data();
            formats();
            boards(kValues1, kValues2);
            std::memset(ram(kSp - 0x400), 0, 0x600);
            for (u32 i = 0; i < 4; ++i) wr32(kCursor + 4 * i, 0x30 + 0x10 * i);
            const u32 frame[] = {u32(kY), 2, 1, 1, kFirst, kSecond, kCallersDepth, 0, 21, 20, kFirst + 0x42};
            std::memcpy(ram(kSp), frame, sizeof frame);
            wr64(kSp + 0xC0, 0x1000);
            const u32 record[] = {0x10A, u32(kX), u32(kY), 4, 0x44};
            std::memcpy(ram(kRecord), record, sizeof record);
            zero_registers(c, kSp, kGp);
            c.gpr[a0].lo = kX, c.gpr[a1].lo = kY, c.gpr[a2].lo = 2, c.gpr[a3].lo = 0;
            c.gpr[t0].lo = 1, c.gpr[t1].lo = 1, c.gpr[t2].lo = kFirst, c.gpr[t3].lo = kSecond;
            // The registers a column keeps, for its inner entries.
            for (u32 r : {s2, s7, fp}) c.gpr[r].lo = kFirst + 0x42;
            c.gpr[s4].lo = kNearText;
            c.gpr[s0].lo = 0x1FB0000;  // the closing pieces' record base
            c.gpr[s5].lo = kX, c.gpr[s6].lo = kY;
          },
      .max_dispatches = 20000,
      .writes = text_writes() + harness::Spans{{kRecord, 0x14}},
      .frame = 0xD8};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
