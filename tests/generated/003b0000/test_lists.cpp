// The scrolling lists of unit 0x3B0000 (with the harness probes): the entry
// class by the game's jump table, the blinking markers and arrows, and the
// two list screens. Unit 0x3C4000 is the shared text stand-in that keeps
// the stack words of each 0x3C6C60 call; every other unit is a recording stub. The jump
// table, the class words, the list record, the entry records, the marker
// positions and the texts' addresses are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003b0000/unit_3b0000.h"
#include "tests/generated/common/text_stub.h"

// Each test seeds emulated memory and registers, runs one routine by its address through run, and
// checks the recorded stub calls, the memory written and the registers left behind. class_table
// and list build the shared fixtures, and a test then overrides single words before the routine
// starts. Stack arguments are read from text_stub::texts(), which gathers more calls than the
// returned outcome, so tests count back from its end. The counter decides whether markers and
// arrows are drawn, so tests set it to fix the number of calls.
TEXT_STUB_UNIT()

namespace {

using namespace unit_test;
using namespace u3b0000;

// Filled by the width hook in the test of the saved word. It can hold the calls of more than one
// run, so that test reads its tail.
std::vector<u32> g_word_at_text;  // the word gp-0x69C0 at each 0x3C6C60 call

constexpr u32 kTable = 0x51E110, kClassWords = 0x43A158, kList = 0x440D50, kEntries = 0x415840, kMarks = 0x51E198;
constexpr u32 kClassTargets[4] = {0x3B1EEC, 0x3B1EF4, 0x3B1EFC, 0x3B1F04};
// kScroll is the halfword position of the first row shown, kCounter the halfword that times the
// blinking, and kSaved a word the screens replace while drawing and then put back.
constexpr u32 kScroll = gp_at(-0x6346), kCounter = gp_at(-0x74D8), kSaved = gp_at(-0x69C0);
constexpr u32 kP = 0x600000;  // the entry records' words p point here, 8 bytes an id

// Multiplying by 7 gives the classes 0, 3, 2, 1 in turn, so neighbours differ. At the bound, 32
// gives 224 % 4 = 0 while 33 gives the fixed 3, which makes a limit that is off by one visible.
u32 class_of(u32 i) { return i > 32 ? 3 : (i * 7) % 4; }

void class_table() {
  for (u32 i = 0; i < 33; ++i) wr32(kTable + 4 * i, kClassTargets[class_of(i)]);
  // The four words differ, from 0xC0000000 to 0xC0000333, so the word found in a row's stack
  // arguments tells which class was looked up.
  for (u32 k = 0; k < 4; ++k) wr32(kClassWords + 4 * k, 0xC0000000 + 0x111 * k);
}

// A list of n entries, position i showing id 9 - i; per id the 8-byte
// record (icons 0x80 + id and 0x40 + id, count `count8`), the count of
// screen A and the entry record whose p points at a word and an icon byte.
void list(u32 n, u16 count8, u16 count_a) {
  // The offsets into the list record are 128 for the 8-byte records, 292 for the length, 294 for
  // the ids by position and 372 for screen A's counts by id.
  std::memset(ram(kList), 0, 0x200);
  wr16(kList + 292, static_cast<u16>(n));
  // The ids run backwards so that a position used in place of an id is noticed. Past position 9
  // they wrap, position 10 holding 0xFFFF, but the tests draw positions 0 to 9. The 40 ids end at
  // byte 373 and so reach the first count at 372, which is why the counts must be written after
  // them.
  for (u32 i = 0; i < 40; ++i) wr16(kList + 294 + 2 * i, static_cast<u16>((9 - i) & 0xFFFF));
  for (u32 id = 0; id < 10; ++id) {
    ram(kList + 128 + 8 * id)[0] = static_cast<u8>(0x80 + id);
    ram(kList + 128 + 8 * id)[1] = static_cast<u8>(0x40 + id);
    wr16(kList + 128 + 8 * id + 2, count8);
    wr16(kList + 372 + 2 * id, count_a);
    // Every source has its own range of values: 0x80 and 0x40 for the record's icons, 0xA0000000
    // for the pointed word and 0xF0 for its icon byte. A wrong value in a call therefore shows
    // which table it was read from.
    wr32(kEntries + 32 * id, kP + 8 * id);
    wr32(kP + 8 * id, 0xA0000000 + id);
    ram(kP + 8 * id + 4)[0] = static_cast<u8>(0xF0 + id);
  }
}

class Lists : public EveryUnitTest<kSp, kGp> {
 protected:
  // The text record and the width hook are global, so they are reset here to keep one test's calls
  // out of the next test's counts.
  void SetUp() override {
    EveryUnitTest::SetUp();
    text_stub::texts().clear();
    text_stub::width() = nullptr;
  }
  // The hook is dropped after the test too, so that it does not go on filling g_word_at_text in
  // later tests.
  void TearDown() override { text_stub::width() = nullptr; }
};

TEST_F(Lists, TheClassComesFromTheTableUpTo32AndIs3Above) {
  // 32 and 33 lie on either side of the bound. The sign-extended 0xFFFFFFFF is a huge unsigned
  // number and must give class 3; a signed comparison would take it for -1, below the bound.
  for (u64 i : {u64{0}, u64{1}, u64{2}, u64{3}, u64{5}, u64{31}, u64{32}, u64{33}, u64{0xFFFF}, sx(0xFFFFFFFF)}) {
    SCOPED_TRACE(i);
    const harness::Outcome o = run(0x3B1EC8, [i](EeContext &c) {
      class_table();
      c.gpr[a0].lo = i;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, i > 32 ? 3u : class_of(static_cast<u32>(i)));
    // An index above 32 skips the table and costs 5 cycles, while a lookup costs 11.
    EXPECT_EQ(o.cycles, i > 32 ? 3u + 2 : 3u + 6 + 2);
    // v1 holds the table's address after a lookup, so it is checked on that path alone.
    if (i <= 32) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, kTable);
    }
  }
}

TEST_F(Lists, TheMarkersBlinkByTheCounterOver24) {
  // The markers show when count / 24 is odd: 23 gives 0 and hides them, 24 and 47 give 1 and show
  // them, 48 gives 2 and 72 gives 3. 0xFFFF gives 2730, hidden, and 0x8008 gives 1365, shown.
  for (u16 count : {u16{0}, u16{23}, u16{24}, u16{47}, u16{48}, u16{72}, u16{0xFFFF}, u16{0x8000 + 8}}) {
    SCOPED_TRACE(count);
    const harness::Outcome o = run(0x3B1F10, [count](EeContext &) { wr16(kCounter, count); });
    if ((count / 24) & 1) {
      ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3BB890, 0x3BB890}));
      const u64 want[2][4] = {{0, 153, 70, 5}, {1, 483, 70, 5}};
      for (u32 k = 0; k < 2; ++k)
        for (u32 r = 0; r < 4; ++r) EXPECT_EQ(o.calls[k].a[r], want[k][r]) << k << " " << r;
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
    EXPECT_EQ(o.cycles, (count / 24) & 1 ? 23u : 14u);
    // The division leaves its quotient in LO and its remainder in HI. For 0x8008 these must be
    // 1365 and 16; a signed halfword would leave negative values although the parity is the same.
    EXPECT_EQ(o.ctx.lo.lo, count / 24u);
    EXPECT_EQ(o.ctx.hi.lo, count % 24u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Lists, TheArrowsFollowTheMaskAndTheRowsPositions) {
  for (u32 r = 0; r < 3; ++r)
    for (u32 mask = 0; mask < 4; ++mask)
      for (u16 count : {u16{24}, u16{48}, u16{0x8018}}) {
        // The counts 24 and 48 give the quotients 1 and 2, shown and hidden. 0x8018 gives 1366, so
        // it draws nothing and serves the check of LO at the end.
        SCOPED_TRACE(testing::Message() << r << " " << mask << " " << count);
        const harness::Outcome o = run(0x3B1F78, [&](EeContext &c) {
          // The marks are three rows of four words, a pair of coordinates for each of the two
          // arrows. The set top bit shows that the words are sign-extended when they are passed in
          // 64-bit registers.
          for (u32 w = 0; w < 12; ++w) wr32(kMarks + 4 * w, 0x80000100 + 0x10 * w);
          wr16(kCounter, count);
          c.gpr[a0].lo = r;
          // Bit 2 is set as well, to show that the routine looks at the two low bits and ignores
          // the rest.
          c.gpr[a1].lo = mask | 4;
        });
        std::vector<u32> want;
        if ((count / 24) & 1) {
          if (mask & 1) want.push_back(0x5F64A8);
          if (mask & 2) want.push_back(0x5F64B0);
        }
        ASSERT_EQ(o.calls.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
          // The first arrow takes words 0 and 1 of its row and the second takes words 2 and 3. For
          // row 1 the second arrow uses words 6 and 7, which hold 0x80000160 and 0x80000170.
          const u32 col = want[k] == 0x5F64A8 ? 0 : 2;
          EXPECT_EQ(o.calls[k].target, 0x3C6C60u);
          EXPECT_EQ(o.calls[k].a[0], want[k]);
          EXPECT_EQ(o.calls[k].a[1], sx(0x80000100 + 0x10 * (4 * r + col)));
          EXPECT_EQ(o.calls[k].a[2], sx(0x80000100 + 0x10 * (4 * r + col + 1)));
          EXPECT_EQ(o.calls[k].a[3], 5u);
        }
        // the table's copy in the frame
        for (u32 w = 0; w < 12; ++w) EXPECT_EQ(rd32(kSp - 0x60 + 4 * w), 0x80000100 + 0x10 * w);
        EXPECT_EQ(o.ctx.lo.lo, count / 24u) << "the unsigned quotient";
      }
}

// The texts 0x3C6C60 is asked to draw, by their address.
std::vector<u32> texts(const harness::Outcome &o) {
  // The order of the calls is kept, so a caller can take the first text as the title and compare
  // the arrows in sequence.
  std::vector<u32> t;
  for (const harness::StubCall &k : o.calls)
    if (k.target == 0x3C6C60) t.push_back(static_cast<u32>(k.a[0]));
  return t;
}

TEST_F(Lists, TheScrollIsClampedWithoutWrappingAndOnlyAFreeMoveRaisesTheRequest) {
  const struct {
    const char *what;
    u32 n;
    u16 scroll;
    // 0x4000 moves down and 0x1000 moves up. The other bits, together 0xAFFF, must not move the
    // list.
    u32 bits;
    // The upper limit is n - 6 and is not raised to zero for a short list: three entries store 3 -
    // 6 = -3, which is 0xFFFD. With seven entries the last place is 1.
    u16 stored;
    // The request byte is set when the position really changes. A push against either end, or a
    // correction such as 0x8000 to 0, leaves it at 0.
    bool request;
    // The expected arrows: position 0 gives 2, even when just six entries exist, the last place n
    // - 6 gives 1, and a place between them gives 3.
    u32 mask;
  } cases[] = {
      {"down into the last place", 7, 0, 0x4000, 1, true, 1},
      {"down at the last place", 7, 1, 0x4000, 1, false, 1},
      {"up at the top", 7, 0, 0x1000, 0, false, 2},
      {"up from the last place", 7, 1, 0x1000, 0, true, 2},
      {"both bits", 7, 1, 0x5000, 1, false, 1},
      {"down with six", 6, 0, 0x4000, 0, false, 2},
      {"up in a long list", 20, 5, 0x1000, 4, true, 3},
      {"a negative position", 20, 0x8000, 0, 0, false, 2},
      {"no move, other bits", 20, 3, 0xAFFF, 3, false, 3},
      {"fewer than six", 3, 0, 0, 0xFFFD, false, 1},
      {"down in a list of 0x8000 (an unsigned length)", 0x8000, 3, 0x4000, 4, true, 3},
  };
  // Both screens must follow the same scrolling rules, so each case runs against both of them.
  for (u32 routine : {0x3B2090u, 0x3B2358u}) {
    for (const auto &k : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << routine << " " << k.what);
      const harness::Outcome o = run(routine,
                                     [&](EeContext &c) {
                                       class_table();
                                       list(k.n, 5, 5);
                                       wr16(kScroll, k.scroll);
                                       // 24 / 24 is odd, so the arrows are drawn and their mask
                                       // can be read from the calls.
                                       wr16(kCounter, 24);
                                       wr32(kSaved, 0x12345678);
                                       // The request byte at gp-0x6366 is the last of these three,
                                       // so a 1 found there afterwards comes from the routine.
                                       std::memset(ram(gp_at(-0x6368)), 0, 3);
                                       c.gpr[a0].lo = k.bits;
                                     },
                                     {{kScroll, 2}, {kSaved, 4}, {gp_at(-0x6368) + 2, 1}});
      EXPECT_EQ(rd16(kScroll), k.stored);
      EXPECT_EQ(ram(gp_at(-0x6366))[0], k.request ? 1 : 0);
      EXPECT_EQ(rd32(kSaved), 0x12345678u);
      const std::vector<u32> t = texts(o);
      ASSERT_GE(t.size(), 1u);
      const bool a = routine == 0x3B2090;
      EXPECT_EQ(t[0], a ? 0x51E1C8u : 0x51E238u);
      std::vector<u32> arrows;
      for (u32 x : t)
        if (x == 0x5F64A8 || x == 0x5F64B0) arrows.push_back(x);
      std::vector<u32> want;
      if (k.mask & 1) want.push_back(0x5F64A8);
      if (k.mask & 2) want.push_back(0x5F64B0);
      EXPECT_EQ(arrows, want);
      // At most six rows are visible, and a shorter list draws one row for each entry.
      const u32 rows = k.n < 7 ? k.n : 6;
      // One title, the arrows, and two texts a row, the box's label and the row's own line. Seven
      // entries at position 1 give 1 + 1 + 12 = 14.
      EXPECT_EQ(t.size(), 1 + arrows.size() + 2 * rows);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    }
  }
}

TEST_F(Lists, ScreenARowsShowTheCountInTensAndTheEntrysIcon) {
  // 1234 must split into 123 and 4, and 0xFFFF into 6553 and 5, which needs an unsigned count. A
  // start at position 1 also separates the row number from the list position.
  for (const auto &[count, top] : {std::pair<u16, u16>{1234, 1}, {0xFFFF, 0}, {1, 1}}) {
    SCOPED_TRACE(count);
    text_stub::texts().clear();
    // The scripted result 0x77 must turn up as the second argument of the icon call, which shows
    // that the row passes the lookup's result on.
    harness::script(0x3CBFA0, {.v0 = 0x77, .f0 = 0, .writes = {}});
    const harness::Outcome o = run(0x3B2090,
                                   [&](EeContext &c) {
                                     class_table();
                                     list(7, 5, count);
                                     wr16(kScroll, top);
                                     // A counter of 0 hides the arrows, which keeps the calls at
                                     // one title and six for each row.
                                     wr16(kCounter, 0);
                                     wr32(kSaved, 0x12345678);
                                     c.gpr[a0].lo = 0;
                                   },
                                   {{kScroll, 2}, {kSaved, 4}});
    // per row: the box (0x3B15F8: 0x3C6C60, 0x3BB680 twice), the text, the icon
    ASSERT_EQ(o.calls.size(), 1u + 6 * 6);
    // The last 13 texts are the title and a pair for each row, so the line of a given row lies at
    // stacks + 2 + 2 * row.
    const std::size_t stacks = text_stub::texts().size() - (1 + 2 * 6);  // the plain run's calls are the last
    for (u32 row = 0; row < 6; ++row) {
      SCOPED_TRACE(row);
      // For row 0 with top 1 the position is 1, the id 8 and y 130. The class and the printed
      // number, i + 1, follow the position; the count, the word and the icon follow the id.
      const u32 i = top + row, id = 9 - i, y = 130 + 50 * row;
      const harness::StubCall *call = &o.calls[1 + 6 * row];
      EXPECT_EQ(call[0].a[0], 0x51E0B8u) << "the row box's label";
      EXPECT_EQ(call[3].target, 0x3C6C60u);
      EXPECT_EQ(call[3].a[0], 0x51E208u);
      EXPECT_EQ(call[3].a[1], 70u);
      EXPECT_EQ(call[3].a[2], y - 4);
      EXPECT_EQ(call[3].a[3], 10u);
      const u64 ts[4] = {5, 14, i + 1, 4};
      for (u32 r = 0; r < 4; ++r) EXPECT_EQ(call[3].t[r], ts[r]);
      const u32 *w = text_stub::texts()[stacks + 2 + 2 * row].stack;
      // Each stack argument takes an 8-byte slot, so element k stands for sp + 8 * k. The last two
      // are the count's tens and its final digit.
      const u32 want[12] = {
          y,          0xC0000000 + 0x111 * class_of(i), 11, 210, 0xA0000000 + id, 410, y - 6, 10, 5, 14, count / 10u,
          count % 10u};
      for (u32 k = 0; k < 12; ++k) EXPECT_EQ(w[k], want[k]) << "sp+" << 8 * k;
      EXPECT_EQ(call[4].target, 0x3CBFA0u);
      EXPECT_EQ(call[4].a[0], 0xF0u + id);
      EXPECT_EQ(call[5].target, 0x3CE318u);
      const u64 icon[4] = {1, 0x77, 132, 160};
      for (u32 r = 0; r < 4; ++r) EXPECT_EQ(call[5].a[r], icon[r]);
      EXPECT_EQ(call[5].t[0], y - 46);
      EXPECT_EQ(call[5].t[1], 40u);
      EXPECT_EQ(call[5].t[2], 42u);
    }
    EXPECT_EQ(o.ctx.lo.lo, count / 10u);
  }
}

// An id of 0x8001 is an unsigned halfword: its count and entry record lie
// above the tables (what lies at the signed places differs).
constexpr u16 kHighId = 0x8001;
// Read as signed, the id would be 0x10000 lower, which moves a place down by 0x10000 times the
// element size: 0x20000 for counts, 0x200000 for entries and 0x80000 for the 8-byte records.
constexpr u32 kHighCountA = kList + 372 + 2 * kHighId, kHighEntry = kEntries + 32 * kHighId;
constexpr u32 kHighRecord = kList + 128 + 8 * kHighId;

TEST_F(Lists, ScreenARowsTakeTheirIdUnsigned) {
  text_stub::texts().clear();
  harness::script(0x3CBFA0, {.v0 = 0x77, .f0 = 0, .writes = {}});
  const harness::Outcome o = run(0x3B2090,
                                 [&](EeContext &c) {
                                   class_table();
                                   list(7, 5, 5);
                                   // Position 0 is replaced because it is the first row drawn at
                                   // scroll 0, so its texts and calls are the easiest to find.
                                   wr16(kList + 294, kHighId);
                                   wr16(kHighCountA, 49);
                                   // The signed place gets a different count: a correct read of 49
                                   // gives 4 and 9, while this one would give 6 and 3.
                                   wr16(kHighCountA - 0x20000, 63);
                                   // The two targets lie beyond the ten 8-byte items that list
                                   // puts at kP, so they do not overwrite the words of the other
                                   // rows.
                                   wr32(kHighEntry, kP + 0x100);
                                   wr32(kHighEntry - 0x200000, kP + 0x180);
                                   wr32(kP + 0x100, 0xA5A5A5A5);
                                   ram(kP + 0x104)[0] = 0x6B;
                                   wr32(kP + 0x180, 0x5A5A5A5A);
                                   ram(kP + 0x184)[0] = 0x6C;
                                   wr16(kScroll, 0);
                                   wr16(kCounter, 0);
                                   wr32(kSaved, 0x12345678);
                                   c.gpr[a0].lo = 0;
                                 },
                                 {{kScroll, 2}, {kSaved, 4}});
  ASSERT_EQ(o.calls.size(), 1u + 6 * 6);
  const std::size_t stacks = text_stub::texts().size() - (1 + 2 * 6);
  const u32 *w = text_stub::texts()[stacks + 2].stack;
  EXPECT_EQ(w[4], 0xA5A5A5A5u);
  EXPECT_EQ(w[10], 4u);
  EXPECT_EQ(w[11], 9u);
  EXPECT_EQ(o.calls[1 + 4].a[0], 0x6Bu);
}

TEST_F(Lists, ScreenBRowsTakeTheirIdUnsigned) {
  text_stub::texts().clear();
  harness::script(0x3CBFA0, {.v0 = 0x66, .f0 = 0, .writes = {}});
  const harness::Outcome o = run(0x3B2358,
                                 [&](EeContext &c) {
                                   class_table();
                                   list(6, 5, 5);
                                   wr16(kList + 294, kHighId);
                                   // The record at the unsigned place holds 0x91, 0x92 and 0x93,
                                   // and the one at the signed place 0x21, 0x22 and 0x23. The
                                   // first icon bytes are above 0x7F, so a sign-extended load
                                   // would show as well.
                                   for (const auto &[at, base] : {std::pair<u32, u8>{kHighRecord, 0x90}, {kHighRecord - 0x80000, 0x20}}) {
                                     ram(at)[0] = static_cast<u8>(base + 1);
                                     ram(at)[1] = static_cast<u8>(base + 2);
                                     wr16(at + 2, static_cast<u16>(base + 3));
                                   }
                                   wr16(kScroll, 0);
                                   wr16(kCounter, 0);
                                   wr32(kSaved, 0x12345678);
                                   c.gpr[a0].lo = 0;
                                 },
                                 {{kScroll, 2}, {kSaved, 4}});
  ASSERT_EQ(o.calls.size(), 1u + 6 * 8);
  const std::size_t stacks = text_stub::texts().size() - (1 + 2 * 6);
  const u32 *w = text_stub::texts()[stacks + 2].stack;
  EXPECT_EQ(w[6], 0x93u);
  // The row also passes the address of the record's bytes from offset 4 on, so this checks the
  // address calculation itself and not just the values loaded.
  EXPECT_EQ(w[16], kHighRecord + 4);
  EXPECT_EQ(o.calls[1 + 4].a[0], 0x91u) << "both icon bytes unsigned";
  EXPECT_EQ(o.calls[1 + 6].a[0], 0x92u);
}

TEST_F(Lists, ScreenBRowsShowTheCountUpTo999WithItsPluralAndTwoIcons) {
  // The second value is the character after the count, 83 for S and 32 for a space; 0 and 1 take
  // the space. 999 and 1000 lie on either side of the cap, and 0x8000 must be capped as a large
  // unsigned count.
  for (const auto &[count, ch] : {std::pair<u16, u32>{1000, 83}, {999, 83}, {1, 32}, {0, 32}, {2, 83}, {0x8000, 83}}) {
    SCOPED_TRACE(count);
    text_stub::texts().clear();
    harness::script(0x3CBFA0, {.v0 = 0x66, .f0 = 0, .writes = {}});
    const harness::Outcome o = run(0x3B2358,
                                   [&](EeContext &c) {
                                     class_table();
                                     list(6, count, 5);
                                     wr16(kScroll, 0);
                                     wr16(kCounter, 0);
                                     wr32(kSaved, 0x12345678);
                                     c.gpr[a0].lo = 0;
                                   },
                                   {{kScroll, 2}, {kSaved, 4}});
    ASSERT_EQ(o.calls.size(), 1u + 6 * 8);
    const std::size_t stacks = text_stub::texts().size() - (1 + 2 * 6);
    for (u32 row = 0; row < 6; ++row) {
      SCOPED_TRACE(row);
      const u32 i = row, id = 9 - i, y = 130 + 50 * row, e = kList + 128 + 8 * id;
      // A row of screen B makes eight calls: three for the box, one for the line and two for each
      // icon, 50 units apart at 160 and 210.
      const harness::StubCall *call = &o.calls[1 + 8 * row];
      EXPECT_EQ(call[3].a[0], 0x51E258u);
      EXPECT_EQ(call[3].a[2], y - 4);
      const u64 ts[4] = {5, 15, i + 1, 4};
      for (u32 r = 0; r < 4; ++r) EXPECT_EQ(call[3].t[r], ts[r]);
      const u32 *w = text_stub::texts()[stacks + 2 + 2 * row].stack;
      // The cap applies to the number passed for display, so 1000 is shown as 999.
      const u32 k = count > 999 ? 999 : count;
      const u32 want[17] = {
          y, 0xC0000000 + 0x111 * class_of(i), 11, 5, 260, y - 4, k, 4, 338, y, ch, 460, y - 6, 10, 5, 15, e + 4};
      for (u32 j = 0; j < 17; ++j) EXPECT_EQ(w[j], want[j]) << "sp+" << 8 * j;
      EXPECT_EQ(call[4].a[0], 0x80u + id);
      EXPECT_EQ(call[5].a[3], 160u);
      EXPECT_EQ(call[6].a[0], 0x40u + id);
      EXPECT_EQ(call[7].a[1], 0x66u);
      EXPECT_EQ(call[7].a[3], 210u);
      EXPECT_EQ(call[7].t[0], y - 46);
    }
  }
}

TEST_F(Lists, TheScreensSetTheWordWhileTheyDrawAndRestoreIt) {
  // The title sees the word already set by screen B, not yet by screen A;
  // every row sees it set; an empty list draws no row.
  for (u32 routine : {0x3B2090u, 0x3B2358u}) {
    for (u32 n : {0u, 2u}) {
      SCOPED_TRACE(testing::Message() << std::hex << routine << " " << n);
      g_word_at_text.clear();
      // The hook runs at each text call, so it samples the word in the middle of drawing, which
      // the final memory cannot show. It captures nothing and therefore writes to the global
      // vector.
      text_stub::width() = [](const text_stub::Text &) {
        g_word_at_text.push_back(rd32(kSaved));
        return u64{0};
      };
      const harness::Outcome o = run(routine,
                                     [&](EeContext &c) {
                                       class_table();
                                       list(n, 5, 5);
                                       wr16(kScroll, 0);
                                       wr16(kCounter, 0);
                                       wr32(kSaved, 0x12345678);
                                       c.gpr[a0].lo = 0;
                                     },
                                     {{kScroll, 2}, {kSaved, 4}});
      EXPECT_EQ(rd32(kSaved), 0x12345678u);
      // The position is stored as n - 6 even here: 0xFFFA for an empty list and 0xFFFC for two
      // entries.
      EXPECT_EQ(rd16(kScroll), static_cast<u16>(n - 6));
      const std::size_t per_run = 1 + 2 * n;
      ASSERT_EQ(texts(o).size(), per_run);
      ASSERT_GE(g_word_at_text.size(), per_run);
      // The samples of the last run are the final per_run ones, the title first and then two for
      // each row.
      const u32 *w = &g_word_at_text[g_word_at_text.size() - per_run];
      EXPECT_EQ(w[0], routine == 0x3B2090 ? 0x12345678u : 0xFFFF0u);
      for (std::size_t k = 1; k < per_run; ++k) EXPECT_EQ(w[k], 0xFFFF0u) << k;
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    }
  }
}

TEST_F(Lists, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B1EC8, 0x3B2670}});
  // The fixed number makes the test fail when the set of entry points in this range changes, so
  // that the seeds below are looked at again.
  EXPECT_EQ(entries.size() - 1, 34u);
  harness::Setup s{
      .init = from_marked(kSp, kGp,
                          [](EeContext &c) {
                            class_table();
                            list(7, 5, 5);
                            wr16(kCounter, 24);
                            // An entry in the middle of a routine finds no frame set up by its
                            // beginning, so the whole 0x140 bytes are filled first and the two
                            // words that need a small value are set after that.
                            for (u32 off = 0; off < 0x140; off += 8) wr64(kSp + off, 0x1000);
                            wr32(kSp + 96, 6);
                            wr32(kSp + 144, 6);
                            // These registers stand for a screen in the middle of its rows: 380 is
                            // the y of the last row, 130 + 50 * 5, and s1 points at the list.
                            const std::pair<u32, u64> regs[] = {
                                {a0, 1},   {a1, 3}, {s0, kP}, {s1, kList},    {s2, 7},  {s3, 1}, {s4, 5},
                                {s5, 380}, {s6, 6}, {s7, 6},  {fp, 0x51E1E8}, {t6, 10}, {t0, 24}};
                            for (const auto &[r, v] : regs) c.gpr[r].lo = v;
                            // Both addresses lie between the starts of the arrow routine and of
                            // screen A, and they need a small number in s0 where the other entries
                            // get the pointer kP.
                            if (harness::sweep_address() == 0x3B207C || harness::sweep_address() == 0x3B2048)
                              c.gpr[s0].lo = 1;
                          }),
      .writes = {{kScroll, 2}, {kSaved, 4}, {gp_at(-0x6368), 3}},
      .frame = 0x140};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  // Every failing entry is reported on its own, so one run of the test shows them all.
  for (const std::string &f : failures) ADD_FAILURE() << f;
}

}  // namespace
