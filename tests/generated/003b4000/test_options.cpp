// The options menu frame of unit 0x3B4000 (with the harness probes). Unit
// 0x3C4000 is the shared text stand-in, which keeps every text asked for with
// its stack words; every other unit is a recording stub whose answers the
// cases script. The fourteen item records at 0x439CE0, their value bytes,
// the settings bytes 0x439C8E/0x439C8F and the small-data globals are
// fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"
#include "tests/generated/common/text_stub.h"

TEXT_STUB_UNIT()

namespace {

using namespace unit_test;
using namespace u3b4000;
using text_stub::Text;
using text_stub::texts;

constexpr u32 kItems = 0x439CE0, kValues = 0x100000, kSettings = 0x439C60;
constexpr u32 kCursor = gp_at(-0x6362), kChoice = gp_at(-0x6344), kPhase = gp_at(-0x74CE);
constexpr u32 kOut7A = gp_at(-0x747A), kOut78 = gp_at(-0x7478);
constexpr u32 kRequest = 0x3B18E0, kArrow = 0x3BB890, kEnd = 0x3B18F8;
constexpr u32 item(u32 i) { return kItems + 64 * i; }
constexpr u32 label(u32 i) { return 0x5F0000 + 0x10 * i; }

class Options : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    texts().clear();
  }
};

// Item 0: named choices with three non-zero words among ten (a zero between
// them); 1: a number up to 9; 2: a number up to 200; 3-11: plain labels;
// 12, 13: actions. Every value byte differs from its default.
void items(u8 kind3 = 3) {
  std::memset(ram(kItems), 0, 14 * 64);
  for (u32 i = 0; i < 14; ++i) {
    const u32 r = item(i);
    wr32(r + 0x00, kValues + i);
    ram(r + 0x04)[0] = static_cast<u8>(0xE0 + i);
    wr32(r + 0x08, label(i));
    ram(r + 0x0C)[0] = i == 0 ? 0 : i <= 2 ? 1 : i >= 12 ? 2 : kind3;
    wr32(r + 0x38, 0x100 + i);
    wr16(r + 0x3C, static_cast<u16>(0x200 + i));
    wr16(r + 0x3E, static_cast<u16>(0x300 + i));
    ram(kValues + i)[0] = static_cast<u8>(0x40 + i);
  }
  wr32(item(0) + 0x10, 0x7000);
  wr32(item(0) + 0x18, 0x80007010);  // top bit set: still counted non-zero
  wr32(item(0) + 0x1C, 0x7020);
  ram(item(1) + 0x0D)[0] = 9;
  ram(item(2) + 0x0D)[0] = 200;
  ram(kValues + 0)[0] = 1;
  ram(kValues + 1)[0] = 4;
  ram(kValues + 2)[0] = 12;
}

struct In {
  u32 m = 0, b = 0, h = 0;
  u16 cursor = 3;
  u16 choice = 0xFFFF;
};

harness::Setup setup(const In& in, const std::function<void()>& more = {}) {
  return {.init = from_marked(kSp, kGp,
                              [in, more](EeContext& c) {
                                texts().clear();
                                items();
                                wr16(kCursor, in.cursor);
                                wr16(kChoice, in.choice);
                                wr16(kPhase, 2);
                                ram(kSettings + 0x2E)[0] = 0x80;
                                ram(kSettings + 0x2F)[0] = 0x7F;
                                harness::script(0x3B1468, {.v0 = 0});
                                harness::script(kEnd, {.v0 = 0x55});
                                if (more) more();
                                c.gpr[a0].lo = sx(in.m);
                                c.gpr[a1].lo = sx(in.b);
                                c.gpr[a2].lo = sx(in.h);
                              }),
          .writes = {{kCursor, 2}, {kChoice, 2}, {kPhase, 2}, {kOut7A, 4}, {kValues, 14}}};
}

// The request flags asked for, in order (0x3B18E0's a0).
std::vector<u64> requests(const harness::Outcome& o) {
  std::vector<u64> r;
  for (const harness::StubCall& c : o.calls)
    if (c.target == kRequest) r.push_back(c.a[0]);
  return r;
}
u32 count(const harness::Outcome& o, u32 target) {
  u32 n = 0;
  for (const harness::StubCall& c : o.calls) n += c.target == target;
  return n;
}

TEST_F(Options, TheCursorWrapsAndMovingItSoundsAndClosesTheChoice) {
  const struct {
    u16 cursor;
    u32 m;
    u16 after;
    bool moved;
  } cases[] = {{0, 0x1000, 13, true},  {13, 0x4000, 0, true}, {5, 0x5000, 5, false}, {5, 0x4000, 6, true},
               {6, 0x1000, 5, true},   {0, 0, 0, false},      {12, 0x4000, 13, true}, {0xFFFF, 0, 13, false},
               {14, 0, 0, false},      {0x8000, 0, 13, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.cursor << " " << k.m);
    const harness::Outcome o = harness::checked_run(0x3B40C0, setup({.m = k.m, .h = 0x5000, .cursor = k.cursor,
                                                                      .choice = 1}));
    EXPECT_EQ(rd16(kCursor), k.after);
    EXPECT_EQ(rd16(kChoice), k.moved ? 0xFFFFu : 1u);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target == kRequest, k.moved);
    if (k.moved) {
      EXPECT_EQ(o.calls[0].a[0], 2u);
      EXPECT_EQ(o.calls[0].a[1], sx(0xFFFFFFFF));
    }
    EXPECT_EQ(requests(o).size(), k.moved ? 1u : 0u);
  }
}

TEST_F(Options, ValuesWrapOverTheChoicesOrStayWithinTheNumber) {
  const struct {
    const char* what;
    u16 cursor;
    u8 value;
    u32 m, h;
    u8 after;
    bool sound;
  } cases[] = {
      {"named: 2 + 1 wraps to 0", 0, 2, 0x2000, 0, 0, true},
      {"named: 0 - 1 wraps to 2", 0, 0, 0x8000, 0, 2, true},
      {"named: 1 + 1", 0, 1, 0x2000, 0, 2, true},
      {"named: 0x90 is negative, to count - 1", 0, 0x8F, 0x2000, 0, 2, true},
      {"named: 3 is not below the count", 0, 3, 0, 0, 0, false},
      {"named: both bits, no change, no sound", 0, 1, 0xA000, 0, 1, false},
      {"number: 9 + 1 stays 9 silently", 1, 9, 0x2000, 0, 9, false},
      {"number: 0 - 1 stays 0 silently", 1, 0, 0x8000, 0, 0, false},
      {"named: 1 - 1 is 0, kept", 0, 1, 0x8000, 0, 0, true},
      {"number: 1 - 1 is 0, kept", 1, 1, 0x8000, 0, 0, true},
      {"number: 4 + 1", 1, 4, 0x2000, 0, 5, true},
      {"number: 5 - 1", 1, 5, 0x8000, 0, 4, true},
      {"number: 0x7F + 1 is negative, to 0", 1, 0x7F, 0x2000, 0, 0, false},
      {"number up to 200: 150 + 1 is negative as a byte, to 0", 2, 150, 0x2000, 0, 0, false},
      {"a held bit 0x1000 blocks the change", 1, 4, 0x2000, 0x1000, 4, false},
      {"a held bit 0x4000 blocks the change", 0, 2, 0x2000, 0x4000, 2, false},
      {"held bits outside 0x5000 do not", 1, 4, 0x2000, 0xAFFF, 5, true},
      {"a plain label's byte still moves, silently", 5, 0x45, 0x2000, 0, 0x46, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        0x3B40C0, setup({.m = k.m, .h = k.h, .cursor = k.cursor}, [&k] { ram(kValues + k.cursor)[0] = k.value; }));
    EXPECT_EQ(ram(kValues + k.cursor)[0], k.after);
    EXPECT_EQ(requests(o), k.sound ? std::vector<u64>{2} : std::vector<u64>{});
    for (u32 i = 0; i < 14; ++i) {
      if (i != k.cursor) {
        EXPECT_EQ(ram(kValues + i)[0], i == 0 ? 1u : i == 1 ? 4u : i == 2 ? 12u : 0x40u + i) << i;
      }
    }
    // the frame is drawn either way: the title and the fourteen items (the
    // choice closed), each value as it stands after the step
    ASSERT_EQ(texts().size(), 15u);
    EXPECT_EQ(texts()[0].format, 0x51E4A0u);
    const Text& drawn = texts()[1 + k.cursor];
    if (k.cursor == 0) {
      const u32 words[3] = {0x7000, 0, 0x80007010};
      EXPECT_EQ(drawn.stack[0], words[k.after]);
    } else if (k.cursor <= 2) {
      EXPECT_EQ(drawn.stack[0], k.after);
      EXPECT_EQ(drawn.format, k.after != 0 ? 0x51E4E8u : 0x51E4D0u);
    }
  }
}

TEST_F(Options, ANumbersCountIsItsMaximumPlus1AsAByte) {
  // a maximum of 255 gives a count of 0: every value is then at or above it
  // and goes to count - 1 as a byte; 254 gives 255
  const struct {
    u8 max, value, after;
    bool sound;
  } cases[] = {{0xFF, 5, 0xFF, false}, {0xFF, 0, 0xFF, false}, {0xFE, 5, 6, true}, {0xFE, 0x7E, 0x7F, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.max} << " " << int{k.value});
    const harness::Outcome o = harness::checked_run(0x3B40C0, setup({.m = 0x2000, .cursor = 2}, [&k] {
      ram(item(2) + 0x0D)[0] = k.max;
      ram(kValues + 2)[0] = k.value;
    }));
    EXPECT_EQ(ram(kValues + 2)[0], k.after);
    EXPECT_EQ(requests(o), k.sound ? std::vector<u64>{2} : std::vector<u64>{});
  }
}

TEST_F(Options, TheTwoWayChoiceOpensRestoresOrCloses) {
  const struct {
    const char* what;
    u16 cursor, choice;
    u32 b;
    u16 after;
    std::vector<u64> requests;
    bool restore;
  } cases[] = {
      {"closed, confirmed: opens at 0", 12, 0xFFFF, 0x0004, 0, {0}, false},
      {"closed, confirmed with 0x8000: opens, then choice 1", 12, 0xFFFF, 0x8004, 1, {0, 2}, false},
      {"at 1, confirmed: every default back", 12, 1, 0x0800, 0xFFFF, {0}, true},
      {"at 0, confirmed: closed", 12, 0, 0x0008, 0xFFFF, {1}, false},
      {"at 3, confirmed: the choice input only", 12, 3, 0x2010, 0, {2}, false},
      {"at 1, no confirm, 0x2000: choice 0", 12, 1, 0x2000, 0, {2}, false},
      {"at 1, no confirm, 0x8000 again: sounds anyway", 12, 1, 0x8000, 1, {2}, false},
      {"at 1, nothing", 12, 1, 0x0100, 1, {}, false},
      {"closed, no confirm: nothing", 12, 0xFFFF, 0x8000, 0xFFFF, {}, false},
      {"another action item takes the choice input too", 13, 0, 0x8000, 1, {2}, false},
      {"a value item takes none", 1, 0, 0x8000, 0, {}, false},
      {"at 1, confirmed with 0x8000 too: restored and closed, no choice input", 12, 1, 0x8800, 0xFFFF, {0}, true},
      {"at 0, confirmed with 0x8000 too: closed, no choice input", 12, 0, 0x8008, 0xFFFF, {1}, false},
      {"0x8000 is negative: confirmed, it opens at 0", 12, 0x8000, 0x0004, 0, {0}, false},
      {"at 1, bits outside 0x8FC confirm nothing", 12, 1, 0x0703, 1, {}, false},
      {"the exit with the choice open, then the choice input", 13, 0, 0x8004, 1, {0, 2}, false},
      {"the exit with the choice closed", 13, 0xFFFF, 0x2080, 0xFFFF, {0}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o =
        harness::checked_run(0x3B40C0, setup({.b = k.b, .h = 0x1000, .cursor = k.cursor, .choice = k.choice}));
    EXPECT_EQ(rd16(kChoice), k.after);
    EXPECT_EQ(requests(o), k.requests);
    EXPECT_EQ(count(o, 0x3B1820), k.restore ? 1u : 0u);
    EXPECT_EQ(rd16(kPhase), k.cursor == 13 && (k.b & 0x8FC) != 0 ? 1u : 2u);
  }
}

// An action item other than 12 and 13 (item 5 made one) is neither the exit
// nor the two-way choice: a confirm does nothing, the choice input still runs.
TEST_F(Options, AnotherActionItemConfirmsNothing) {
  const struct {
    u32 b;
    u16 after;
    std::vector<u64> requests;
  } cases[] = {{0x0004, 1, {}}, {0x8004, 1, {2}}, {0x2004, 0, {2}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.b);
    const harness::Outcome o = harness::checked_run(
        0x3B40C0, setup({.b = k.b, .h = 0x1000, .cursor = 5, .choice = 1}, [] { ram(item(5) + 0x0C)[0] = 2; }));
    EXPECT_EQ(rd16(kChoice), k.after);
    EXPECT_EQ(requests(o), k.requests);
    EXPECT_EQ(count(o, 0x3B1820), 0u);
    EXPECT_EQ(rd16(kPhase), 2u);
  }
}

// A named item's value byte of 0x80 or more picks its choice word with no
// sign: 0x85 reads the word 4 x 0x85 past the first, not before it.
TEST_F(Options, ANamedValueByteAbove0x7FIndexesItsChoiceWordUnsigned) {
  const harness::Outcome o = harness::checked_run(0x3B40C0, setup({.cursor = 5}, [] {
    ram(kValues + 0)[0] = 0x85;
    wr32(item(0) + 0x10 + 4 * 0x85, 0x5A5A0085);
    wr32(item(0) + 0x10 - 4 * 0x7B, 0xA5A5FF85);  // where a signed byte would point
  }));
  ASSERT_EQ(texts().size(), 15u);
  EXPECT_EQ(texts()[1].format, 0x51E4B8u);
  EXPECT_EQ(texts()[1].stack[0], 0x5A5A0085u);
  EXPECT_EQ(ram(kValues + 0)[0], 0x85u);
  EXPECT_TRUE(o.faults.empty());
}

TEST_F(Options, TheExitItemSetsPhase1AndTheFrameEndsAt0x3B18F8) {
  // the settings bytes as the fixture gives them, then with their top bits swapped
  for (const bool swapped : {false, true}) {
  SCOPED_TRACE(swapped);
  harness::reset_run();
  const harness::Outcome o = harness::checked_run(0x3B40C0, setup({.b = 0x80000104, .cursor = 13}, [swapped] {
    if (swapped) {
      ram(kSettings + 0x2E)[0] = 0x7F;
      ram(kSettings + 0x2F)[0] = 0x80;
    }
  }));
  EXPECT_EQ(rd16(kPhase), 1u);
  EXPECT_EQ(requests(o), std::vector<u64>{0});
  ASSERT_FALSE(o.calls.empty());
  const harness::StubCall& end = o.calls.back();
  EXPECT_EQ(end.target, kEnd);
  EXPECT_EQ(end.a[0], sx(0x80000104));
  EXPECT_EQ(end.a[1], 0u);
  EXPECT_EQ(end.a[2], kSettings);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x55u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(rd16(kOut7A), swapped ? 0x007Fu : 0xFF80u);  // the signed bytes +0x2E, +0x2F
  EXPECT_EQ(rd16(kOut78), swapped ? 0xFF80u : 0x007Fu);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, at, ra, sp, gp}));
  }
}

TEST_F(Options, TheItemsAreDrawnWithTheirValuesColoursAndArrows) {
  // the cursor on item 1 (a number at 4), the help panel on, the choice open at 1
  const harness::Outcome o = harness::checked_run(0x3B40C0, setup({.h = 0x1000, .cursor = 1, .choice = 1}, [] {
    harness::script(0x3B1468, {.v0 = 1});
    ram(kValues + 5)[0] = 0xE5;  // item 5 at its default
  }));
  const std::vector<Text>& t = texts();
  ASSERT_EQ(t.size(), 16u);  // the title, 14 items, the choice line
  EXPECT_EQ(t[0].format, 0x51E4A0u);
  EXPECT_EQ(t[0].x, 194u);
  EXPECT_EQ(t[0].y, 40u);
  EXPECT_EQ(t[0].a3, 10u);
  EXPECT_EQ(t[0].t0, 5u);
  EXPECT_EQ(t[0].t1, 19u);
  // item 0: named, its value's choice word (value 1 -> the second word, which is 0)
  EXPECT_EQ(t[1].format, 0x51E4B8u);
  EXPECT_EQ(t[1].stack[0], 0u);
  EXPECT_EQ(t[1].y, 90u);
  EXPECT_EQ(t[1].t1, 5u);
  EXPECT_EQ(t[1].t2, label(0));
  EXPECT_EQ(t[1].t3, 12u);
  // item 1: a number on the cursor
  EXPECT_EQ(t[2].format, 0x51E4E8u);
  EXPECT_EQ(t[2].stack[0], 4u);
  EXPECT_EQ(t[2].y, 110u);
  EXPECT_EQ(t[2].t1, 11u);
  // item 2 at 12, item 5 at its default, plain labels
  EXPECT_EQ(t[3].stack[0], 12u);
  EXPECT_EQ(t[6].format, 0x51E0E0u);
  EXPECT_EQ(t[6].t1, 5u);
  EXPECT_EQ(t[6].t2, label(5));
  // item 12 off the cursor in colour 16, then its two choices (1 chosen)
  EXPECT_EQ(t[13].format, 0x51E0E0u);
  EXPECT_EQ(t[13].t1, 16u);
  EXPECT_EQ(t[13].y, 90u + 12 * 20);
  EXPECT_EQ(t[14].format, 0x51E500u);
  EXPECT_EQ(t[14].x, 200u);
  EXPECT_EQ(t[14].t1, 11u);
  EXPECT_EQ(t[14].t2, 22u);
  EXPECT_EQ(t[15].format, 0x51E0E0u);
  EXPECT_EQ(t[15].y, 90u + 13 * 20);
  // the calls: the help panel, the cursor label and the column, two arrows for
  // item 1 and one for the choice (c = 1: the left one)
  std::vector<u32> want = {0x3B1468, 0x3DEB80, 0x3DBCF0, 0x3E08D0, 0x3E5268, 0x3B15F8, 0x3B3F88,
                           kArrow,   kArrow,   kArrow,   kEnd};
  std::vector<u32> got;
  for (const harness::StubCall& c : o.calls)
    if (c.target != 0x3C6C60) got.push_back(c.target);
  EXPECT_EQ(got, want);
  const auto call = [&o](u32 target, u32 skip = 0) {
    for (const harness::StubCall& c : o.calls)
      if (c.target == target && skip-- == 0) return c;
    return harness::StubCall{};
  };
  EXPECT_EQ(call(0x3DBCF0).a[1], 389u);
  EXPECT_EQ(call(0x3DBCF0).a[2], 640u);
  EXPECT_EQ(call(0x3DBCF0).a[3], 48u);
  EXPECT_EQ(call(0x3DBCF0).t[0], 0xFFFEu);
  EXPECT_EQ(call(0x3DBCF0).t[1], 0x18181860u);
  EXPECT_EQ(call(0x3E08D0).a[0], 4u);
  EXPECT_EQ(call(0x3E5268).a[0], 30u);
  EXPECT_EQ(call(0x3E5268).a[2], 7u);
  EXPECT_EQ(call(0x3E5268).a[3], 0x60606080u);
  EXPECT_EQ(call(0x3B15F8).a[0], label(1));
  EXPECT_EQ(call(0x3B15F8).a[1], 110u);
  EXPECT_EQ(call(0x3B15F8).a[2], 0u);
  EXPECT_EQ(call(0x3B3F88).a[0], item(1));
  EXPECT_EQ(call(kArrow).a[0], 0u);
  EXPECT_EQ(call(kArrow).a[1], 0x201u);
  EXPECT_EQ(call(kArrow).a[2], 110u);
  EXPECT_EQ(call(kArrow).a[3], 5u);
  EXPECT_EQ(call(kArrow, 1).a[0], 1u);
  EXPECT_EQ(call(kArrow, 1).a[1], 0x301u);
  EXPECT_EQ(call(kArrow, 2).a[0], 0u);
  EXPECT_EQ(call(kArrow, 2).a[1], 0x20Cu);
  EXPECT_EQ(call(kArrow, 2).a[2], 90u + 12 * 20);
}

TEST_F(Options, AValueAtItsDefaultIsDrawnInColour16AndTheCursorsLabelIn11) {
  // the defaults have the sign bit set; item 0's is a choice index
  const struct {
    const char* what;
    u32 item;
    u8 value;
    u32 colour;
  } cases[] = {
      {"a number at its default 0xE1", 1, 0xE1, 16},
      {"a number one above it", 1, 0xE2, 12},
      {"a number one below it", 1, 0xE0, 12},
      {"named at its default 2", 0, 2, 16},
      {"named at 1", 0, 1, 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // the cursor on item 12, an action: its label stays in 11
    harness::checked_run(0x3B40C0, setup({.h = 0x1000, .cursor = 12}, [&k] {
      ram(item(0) + 0x04)[0] = 2;
      ram(kValues + k.item)[0] = k.value;
    }));
    const std::vector<Text>& t = texts();
    ASSERT_EQ(t.size(), 15u);
    EXPECT_EQ(t[1 + k.item].t3, k.colour);
    EXPECT_EQ(t[1 + k.item].t1, 5u);
    EXPECT_EQ(t[1 + (1 - k.item)].t3, 12u);  // the other one off its default
    EXPECT_EQ(t[3].t3, 12u);
    EXPECT_EQ(t[13].format, 0x51E0E0u);
    EXPECT_EQ(t[13].t1, 11u);
  }
}

TEST_F(Options, TheHelpPanelSkipsTheValueForAnItemWithoutOne) {
  for (bool has_value : {true, false}) {
    SCOPED_TRACE(has_value);
    const harness::Outcome o = harness::checked_run(0x3B40C0, setup({.h = 0x1000, .cursor = 5}, [has_value] {
      harness::script(0x3B1468, {.v0 = 0x100000000});  // any bit of the doubleword
      if (!has_value) wr32(item(5), 0);
      ram(kValues + 5)[0] = 0x9C;
    }));
    std::vector<u32> head;
    for (const harness::StubCall& c : o.calls)
      if (c.target != 0x3C6C60 && head.size() < 5) head.push_back(c.target);
    const std::vector<u32> with = {0x3B1468, 0x3DEB80, 0x3DBCF0, 0x3E08D0, 0x3E5268};
    const std::vector<u32> without = {0x3B1468, 0x3DEB80, 0x3DBCF0, 0x3E5268, 0x3B15F8};
    EXPECT_EQ(head, has_value ? with : without);
    if (has_value) {
      EXPECT_EQ(o.calls[4].a[0], 0x9Cu);  // the byte, unsigned
    }
  }
}

// The drawing reads the cursor again after the help panel's calls, as a
// signed halfword: one left at 0x8003 puts y 0x8009 sign-extended in a2 and
// is no item's, so no label takes the cursor's colour.
TEST_F(Options, TheCursorReadAfterTheHelpPanelIsSigned) {
  const harness::Outcome o = harness::checked_run(0x3B40C0, setup({.h = 0x1000, .cursor = 3}, [] {
    harness::script(0x3B1468, {.v0 = 1});
    harness::script(0x3DBCF0, {.writes = {{ram(kCursor), {0x03, 0x80}}}});
  }));
  u32 helps = 0;
  for (const harness::StubCall& c : o.calls)
    if (c.target == 0x3E5268) {
      ++helps;
      EXPECT_EQ(c.a[2], 0xFFFFFFFFFFFF8009ull);
    }
  EXPECT_EQ(helps, 1u);
  EXPECT_EQ(count(o, 0x3B15F8), 0u) << "no item on the cursor";
  const std::vector<Text>& t = texts();
  ASSERT_EQ(t.size(), 15u);
  for (u32 i = 0; i < 14; ++i) EXPECT_EQ(t[1 + i].t1, i == 12 ? 16u : 5u) << i;  // 12 off the cursor: 16
  EXPECT_EQ(rd16(kCursor), 0x8003u);
}

TEST_F(Options, ArrowsFollowTheirSignsAndTheValueBounds) {
  const struct {
    const char* what;
    u16 cursor;
    u8 value;
    i16 left, right;
    std::vector<u64> arrows;  // a0 of each
  } cases[] = {
      {"named, both", 0, 1, 1, 1, {0, 1}},
      {"named, left negative", 0, 1, -1, 1, {1}},
      {"named, right negative", 0, 1, 1, -2, {0}},
      {"number at 0: no left", 1, 0, 1, 1, {1}},
      {"number at 9: both (the bound is 10)", 1, 9, 1, 1, {0, 1}},
      {"number 150 up to 200: no right", 2, 150, 1, 1, {0}},
      {"number at 10 up to 200: no right", 2, 10, 1, 1, {0}},
      {"number, both negative", 1, 4, -1, -1, {}},
      {"a plain label: none", 5, 0, 1, 1, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3B40C0, setup({.h = 0x1000, .cursor = k.cursor}, [&k] {
      ram(kValues + k.cursor)[0] = k.value;
      wr16(item(k.cursor) + 0x3C, static_cast<u16>(k.left));
      wr16(item(k.cursor) + 0x3E, static_cast<u16>(k.right));
    }));
    std::vector<u64> got;
    for (const harness::StubCall& c : o.calls)
      if (c.target == kArrow) got.push_back(c.a[0]);
    EXPECT_EQ(got, k.arrows);
  }
  // the choice's one arrow: c = 0 the right one, c = 2 the left one, no sign test
  for (u16 choice : {0, 2}) {
    SCOPED_TRACE(choice);
    const harness::Outcome o = harness::checked_run(0x3B40C0, setup({.h = 0x1000, .cursor = 3, .choice = choice}, [] {
      wr16(item(12) + 0x3C, 0x8001);
      wr16(item(12) + 0x3E, 0x8002);
    }));
    std::vector<harness::StubCall> arrows;
    for (const harness::StubCall& c : o.calls)
      if (c.target == kArrow) arrows.push_back(c);
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].a[0], choice == 0 ? 1u : 0u);
    EXPECT_EQ(arrows[0].a[1], choice == 0 ? sx(0xFFFF8002) : sx(0xFFFF8001));
    EXPECT_EQ(texts()[14].t1, 22u);
    EXPECT_EQ(texts()[14].t2, choice == 0 ? 11u : 22u);
  }
}

TEST_F(Options, ItsChargesFollowThePlacedLayout) {
  // every item a plain label, the cursor on item 3, a held bit: the head (49),
  // the title and the help test (11), the items' set-up (5), twelve items
  // (50 each), item 12 (57), the cursor's item (56) and the end (20)
  const harness::Setup s = setup({.h = 0x1000, .cursor = 3}, [] {
    for (u32 i = 0; i < 14; ++i) ram(item(i) + 0x0C)[0] = 3;
  });
  const harness::Outcome o = harness::checked_run(0x3B40C0, s);
  EXPECT_EQ(o.cycles, 49u + 11 + 5 + 12 * 50 + 57 + 56 + 20);
}

TEST_F(Options, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B40C0, 0x3B4718}});
  EXPECT_EQ(entries.size() - 1, 29u);
  harness::Setup s = setup({});
  const auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    // the registers an inner entry reads, as the routine's head leaves them
    c.gpr[s0].lo = item(3);
    c.gpr[s3].lo = 0;
    c.gpr[s4].lo = 90;
    c.gpr[s5].lo = item(3);
    c.gpr[s6].lo = 0;
    c.gpr[s7].lo = 0x520000;
  };
  s.frame = 0xB0;
  s.writes.push_back({kValues, 0x10});
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
