// The event codes of unit 0x3B8000: the codes of the two side records, the
// codes the callers choose and the kinds of the game's jump table, all sent
// through this unit's own slot code routines. Every other unit is a
// recording stub (0x40FA60 clears the three bit words by its script). The
// side records, the records their +0xC0 words name, the column table
// 0x51EA10 and the jump table 0x51EA40 are game data: fixtures, with
// neighbouring bytes set so that a wrong offset or width shows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/watched_stores.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3B8000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
// Byte distance between the two side records; side(1) is 0x879640 + 0xB8A0 = 0x884EE0. The sweep
// also loads it into s5 as the stride.
constexpr u32 kSides = 0x879640, kSideBytes = 0xB8A0;
constexpr u32 kLinked = 0x278000;  // the records the +0xC0 words name, 0x100 apart
// The first table receives the codes: two rows of four halfwords, 0x10 bytes in all. The other two
// are the column table and the jump table.
constexpr u32 kTable = 0x1FAB1D0, kColumnOf = 0x51EA10, kKinds = 0x51EA40;
// While this word is nonzero, 0x3BAEF0, 0x3BB1F8 and 0x3BB228 send nothing; 0x3BB218 does not look
// at it.
constexpr u32 kOff = kGp - 0x71F8;
constexpr u32 kFill = 0x40FA60;
constexpr u32 kFrame = kSp - 0x90;  // 0x3BAEF0's frame: the bit words at +0 and +4

u32 side(u32 i) { return kSides + kSideBytes * i; }

// The fields 0x3BAEF0 reads of one side.
struct Side {
  // A default Side sends no code. Its +0x20 is 0xFFFE rather than 0, so that only bit 0 is clear
  // and a test of a wrong bit shows.
  u8 b130 = 0, b131 = 0, b134 = 0, b137 = 0, b138 = 0, b13a = 0, b13b = 0;
  u16 h142 = 0, h146 = 0, h20 = 0xFFFE;
  u32 w24 = 0;  // of the record +0xC0 names
};

// The order matters: the record is zeroed, then the bytes around the fields are filled with ones,
// and only then are the fields written over that fill. Filling later would turn every flag on.
void set_side(u32 i, const Side& s) {
  const u32 r = side(i);
  std::memset(ram(r), 0, 0x150);
  std::memset(ram(r + 0x130), 0xFF, 0x20);  // the neighbours of every field
  std::memset(ram(r + 0x1C), 0xFF, 8);
  ram(r + 0x130)[0] = s.b130, ram(r + 0x131)[0] = s.b131, ram(r + 0x134)[0] = s.b134;
  ram(r + 0x137)[0] = s.b137, ram(r + 0x138)[0] = s.b138, ram(r + 0x13A)[0] = s.b13a, ram(r + 0x13B)[0] = s.b13b;
  wr16(r + 0x142, s.h142), wr16(r + 0x146, s.h146), wr16(r + 0x20, s.h20);
  const u32 linked = kLinked + 0x100 * i;
  wr32(r + 0xC0, linked);
  // The words on both sides of +0x24 are all ones, so reading bit 0x200 at a wrong offset finds it
  // set and sends 0x0E and 0x1A where none are expected.
  wr32(linked + 0x20, 0xFFFFFFFF), wr32(linked + 0x24, s.w24), wr32(linked + 0x28, 0xFFFFFFFF);
}

// Code c goes to column c & 3 of its row.
void set_columns() {
  // The table holds a column for each code below 0x20, which covers the codes these tests send.
  // stores_of repeats the same c & 3, so the two must change together.
  for (u32 c = 0; c < 0x20; ++c) ram(kColumnOf)[c] = static_cast<u8>(c & 3);
}

// One expected code and the row it lands in; lists of these are in sending order, since the stores
// are compared as a sequence.
struct Sent {
  u32 row, code;
};
// Turns expected codes into the halfword stores they cause: rows are 8 bytes apart and columns 2.
// For {1, 0x1A} the column is 0x1A & 3 = 2, so the store is 0x1A at kTable + 8 + 4.
std::vector<watched::Store> stores_of(const std::vector<Sent>& sent) {
  std::vector<watched::Store> w;
  for (const Sent& s : sent) w.push_back({kTable + 8 * s.row + 2 * (s.code & 3), s.code});
  return w;
}

class Events : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // The stub itself only records, so these 12 zero bytes stand in for the clear; without them
    // the junk put in the frame would mix with the bits the routine sets. The length matches the
    // third argument the test expects.
    harness::script(kFill, {.writes = {{ram(kFrame), std::vector<u8>(12, 0)}}});
  }
  // All memory is prepared inside init and not beforehand, because sent_by hands the same Setup to
  // several runs and each has to start from the same state.
  static harness::Setup setup(std::function<void(EeContext&)> init) {
    return {.init = from_marked(kSp, kGp,
                                [init](EeContext& c) {
                                  set_columns();
                                  std::memset(ram(kTable), 0, 0x10);
                                  // The neighbours of the disable word are nonzero, so a read 4
                                  // bytes off would find sending disabled and the expected codes
                                  // would be absent.
                                  wr32(kOff - 4, 0x11111111), wr32(kOff, 0), wr32(kOff + 4, 0x22222222);
                                  // The test's own init comes last, so it can replace the common
                                  // fixtures, as the disabled cases do with the word at kOff.
                                  init(c);
                                }),
            .memory = {{ram(kTable), 0x10}, {ram(kFrame - 4), 0x10}},
            .writes = {{kTable, 0x10}}};
  }
  // The three modes, then the codes sent in a plain run, in order.
  static std::vector<watched::Store> sent_by(u32 start, const harness::Setup& s, harness::Outcome* out = nullptr) {
    // The outcome comes from the checked run, while the store list comes from the plain run after
    // it. Memory that a test reads once this returns has therefore been through that last run too.
    const harness::Outcome o = harness::checked_run(start, s);
    if (out) *out = o;
    return watched::stores(kTable, kTable + 0x10, [&] { harness::run(start, harness::Mode::plain, s); });
  }
};

// ---- 0x3BAEF0 ------------------------------------------------------------------------------------------

TEST_F(Events, TheCodesOfBothSides) {
  // Worked through for side 0: word 1 gathers 1 from +0x130, 2 from +0x131 with +0x146 at most 20,
  // 8 from +0x13B, 0x10 from +0x13A, 0x20 from +0x142, 0x40 from +0x134 with the linked bit 0x200,
  // and 0x80 from +0x138, in all 0xFB. Bit 4 is absent because 20 is not above 20. The second loop
  // then sends a code for each bit to row 1, 0x1A for 0x40 first.
  Side all;
  all.b130 = 1, all.b131 = 0x80, all.h146 = 20, all.b13b = 2, all.b13a = 0x40, all.h142 = 0x8000;
  all.b137 = 1, all.b138 = 0xFF, all.w24 = 0x200, all.b134 = 1, all.h20 = 0xFFFE;
  Side all1 = all;  // on side 1, every code right after a call
  all1.h146 = 0x8000, all1.h20 = 0x0001;
  Side more;  // side 1: +0x146 above 20, bit 0 of +0x20 set
  more.b131 = 1, more.h146 = 21, more.w24 = 0xFFFFFFFF, more.b134 = 0x80, more.h20 = 0x0001;
  Side below;  // +0x131 and +0x142 zero: 0x80 goes below the frame
  below.b138 = 1, below.b130 = 0;
  Side late;  // +0x142 by its high byte: s4 = j after it
  late.h142 = 0x0100, late.b138 = 1;
  // Bit 0x40 is placed by bit 0 of +0x20 and not by which side sets it: clear puts it in word 1,
  // set puts it in word 0. The cases cover both values on both sides. The other bits go to the
  // opposite side's word, except 0x80 in the case that names the word below the frame.
  const struct {
    const char* what;
    Side s0, s1;
    std::vector<Sent> sent;
    u32 word0, word1;  // the bit words at the end
    u32 under;         // the word below the frame
    u64 own;           // the set-up, each pass of the two loops, the end
  } cases[] = {
      {"nothing", {}, {}, {}, 0, 0, 0x12345600, 13 + 3 + 6 + 26 + 28 + 30 + 31 + 9},
      {"side 0 everything: its bits go to side 1, 0x40 by bit 0 of +0x20 clear",
       all,
       {},
       {{0, 0x10}, {0, 0x11}, {0, 0x14}, {0, 0x15}, {0, 0x13}, {0, 0x18}, {0, 0x16}, {0, 0x0E},
        {1, 0x1A}, {1, 0x04}, {1, 0x05}, {1, 0x08}, {1, 0x09}, {1, 0x07}, {1, 0x0B}},
       0, 0xFB, 0x12345600, 22 + 99 + 28 + 30 + 51 + 9},
      {"side 1 everything: each code to row 1, its bits and 0x40 (bit 0 set) to side 0",
       {},
       all1,
       {{1, 0x10}, {1, 0x11}, {1, 0x14}, {1, 0x15}, {1, 0x13}, {1, 0x18}, {1, 0x16}, {1, 0x0E},
        {0, 0x1A}, {0, 0x04}, {0, 0x05}, {0, 0x08}, {0, 0x09}, {0, 0x07}, {0, 0x0B}},
       0xFB, 0, 0x12345600, 22 + 26 + 101 + 50 + 31 + 9},
      {"side 1 more than 20, 0x40 to side 0 by bit 0 set",
       {},
       more,
       {{1, 0x12}, {1, 0x0E}, {0, 0x1A}, {0, 0x06}},
       0x44, 0, 0x12345600, 22 + 26 + 63 + 36 + 31 + 9},
      {"side 0's 0x80 below the frame; side 1's after +0x142 to side 0",
       below,
       late,
       {{0, 0x16}, {1, 0x13}, {1, 0x16}, {0, 0x07}, {0, 0x0B}},
       0xA0, 0, 0x12345680, 22 + 33 + 43 + 35 + 31 + 9},
      {"bit 0x40 to the side's own word (side 0, bit 0 set)",
       Side{.b134 = 1, .h20 = 0x0001, .w24 = 0x00000200},
       {},
       {{0, 0x0E}, {0, 0x1A}},
       0x40, 0, 0x12345600, 22 + 40 + 28 + 33 + 31 + 9},
      {"bit 0x200 clear in the linked record", Side{.b134 = 1, .w24 = 0xFFFFFDFF}, {}, {}, 0, 0, 0x12345600,
       22 + 26 + 28 + 30 + 31 + 9},
      {"+0x13B and +0x13A need +0x131", Side{.b13a = 1, .b13b = 1}, {}, {}, 0, 0, 0x12345600,
       22 + 26 + 28 + 30 + 31 + 9},
      {"+0x131 alone makes 0x80 the other side's, each side's codes to its own row",
       Side{.b131 = 1, .b138 = 1, .h146 = 5},
       Side{.b131 = 1, .b138 = 0x80, .h146 = 0x7FFF},
       {{0, 0x11}, {0, 0x16}, {1, 0x12}, {1, 0x16}, {0, 0x06}, {0, 0x0B}, {1, 0x05}, {1, 0x0B}},
       0x84, 0x82, 0x12345600, 22 + 55 + 56 + 35 + 36 + 9},
      {"+0x13A and +0x13B each alone",
       Side{.b131 = 1, .b13a = 1, .h146 = 21},
       Side{.b131 = 1, .b13b = 0x80, .h146 = 20},
       {{0, 0x12}, {0, 0x15}, {1, 0x11}, {1, 0x14}, {0, 0x05}, {0, 0x08}, {1, 0x06}, {1, 0x09}},
       0x0A, 0x14, 0x12345600, 22 + 53 + 56 + 36 + 37 + 9},
      {"side 1's codes after its first each to row 1",
       {},
       Side{.b130 = 1, .b131 = 1, .b137 = 1, .b13a = 1, .h146 = 0},
       {{1, 0x10}, {1, 0x11}, {1, 0x15}, {1, 0x18}, {0, 0x04}, {0, 0x05}, {0, 0x09}},
       0x13, 0, 0x12345600, 22 + 26 + 66 + 39 + 31 + 9},
      {"+0x137 gives 0x18 and no bit; side 1's 0x40 to its own word by bit 0 clear",
       Side{.b137 = 1},
       Side{.b134 = 1, .h20 = 0xFFFE, .w24 = 0x200},
       {{0, 0x18}, {1, 0x0E}, {1, 0x1A}},
       0, 0x40, 0x12345600, 22 + 28 + 42 + 30 + 34 + 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Outcome o;
    const harness::Setup s = setup([&](EeContext&) {
      set_side(0, k.s0), set_side(1, k.s1);
      // The low byte is zero so that a stray 0x80 shows as 0x12345680, and the upper bytes show
      // that the rest of the word is kept.
      wr32(kFrame - 4, 0x12345600);
      // Junk in the three words makes a clear that is skipped, or that comes after the first bit
      // is set, show up in the exact values below.
      for (u32 i = 0; i < 12; i += 4) wr32(kFrame + i, 0xDEAD0000 | i);
    });
    EXPECT_EQ(sent_by(0x3BAEF0, s, &o), stores_of(k.sent));
    // The routine has returned and sp is back at kSp, but its frame below has not been reused, so
    // the bit words can still be read there.
    EXPECT_EQ(rd32(kFrame), k.word0);
    EXPECT_EQ(rd32(kFrame + 4), k.word1);
    EXPECT_EQ(rd32(kFrame + 8), 0u);
    EXPECT_EQ(rd32(kFrame - 4), k.under);
    // The clear must be the only call that reaches a stub, with the frame's start, the value 0 and
    // 12 bytes; the slot code routines belong to this unit and are not recorded.
    const std::vector<harness::StubCall> fills = stub_calls_to(o, kFill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].a[0], kFrame);
    EXPECT_EQ(fills[0].a[1], 0u);
    EXPECT_EQ(fills[0].a[2], 12u);
    EXPECT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The set-up marks the registers, so finding the marks again proves that the routine saved and
    // restored s0 to s6.
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 8u);
    // The range stops where the next routine starts, so the cycles of the slot code routines it
    // calls are left out of the count.
    EXPECT_EQ(harness::own_cycles(0x3BAEF0, 0x3BAEF0, 0x3BB1F8, s).own, k.own);
  }
}

// 0x8000 and 0xFFFF decide it: signed they are -32768 and -1, not above 20, and give code 0x11
// with bit 2. Read as unsigned they would give 0x12 with bit 4. 20 and 21 pin the limit itself.
TEST_F(Events, TheHalfwordAt0x146IsSigned) {
  const struct {
    u16 h;
    u32 code, bit;
  } cases[] = {{0x8000, 0x11, 2}, {0xFFFF, 0x11, 2}, {0, 0x11, 2}, {20, 0x11, 2}, {21, 0x12, 4}, {0x7FFF, 0x12, 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.h);
    const harness::Setup s = setup([&](EeContext&) {
      set_side(0, Side{.b131 = 1, .h146 = k.h}), set_side(1, {});
    });
    // Side 0 sends its own code to row 0, and its bit comes back through word 1 as a code for row
    // 1: bit 2 as 0x05, bit 4 as 0x06.
    EXPECT_EQ(sent_by(0x3BAEF0, s), stores_of({{0, k.code}, {1, k.bit == 2 ? 0x05u : 0x06u}}));
    EXPECT_EQ(rd32(kFrame + 4), k.bit);
  }
}

TEST_F(Events, NothingIsSentWhileDisabledButTheWordsAreCleared) {
  Side all;
  all.b130 = 1, all.b131 = 1, all.b138 = 1, all.h142 = 1, all.b137 = 1, all.w24 = 0x200, all.b134 = 1;
  // One value has only the lowest bit set and the other only the highest, so a test of a single
  // bit or of the sign alone would fail one of them.
  for (u32 off : {1u, 0x80000000u}) {
    SCOPED_TRACE(off);
    harness::Outcome o;
    const harness::Setup s = setup([&](EeContext&) {
      set_side(0, all), set_side(1, all);
      wr32(kOff, off);
      for (u32 i = 0; i < 12; i += 4) wr32(kFrame + i, 0xDEAD0000 | i);
    });
    EXPECT_TRUE(sent_by(0x3BAEF0, s, &o).empty());
    EXPECT_EQ(call_targets(o), std::vector<u32>{kFill});
    EXPECT_EQ(rd32(kFrame), 0u);
    EXPECT_EQ(rd32(kFrame + 4), 0u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd16(kTable + 2 * i), 0u);
    // v1 still holds the disable word as loaded with sign extension, so 0x80000000 is seen as
    // 0xFFFFFFFF80000000.
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(off));
    // The 25 cycles are the first two terms and the last of the "nothing" case above: neither loop
    // makes a pass.
    EXPECT_EQ(o.cycles, 13u + 3 + 9);
  }
}

// ---- 0x3BB1F8, 0x3BB218 --------------------------------------------------------------------------------

TEST_F(Events, TheCallersCodes) {
  // The code sent is a0 plus 1: 4 gives 5, and the sign-extended 0xFFFFFFFF wraps to code 0.
  // 0x3BB1F8 ignores a1, hence the 0x77, and sends to both rows; 0x3BB218 takes the row from a1,
  // where 2 means both.
  const struct {
    const char* what;
    u32 start;
    u64 a0_in, a1_in;
    u32 off;
    std::vector<Sent> sent;
    u64 own;
  } cases[] = {
      {"both rows", 0x3BB1F8, 4, 0x77, 0, {{0, 5}, {1, 5}}, 3 + 2},
      {"both rows, disabled", 0x3BB1F8, 4, 0x77, 1, {}, 3 + 2},
      {"both rows, code 0", 0x3BB1F8, sx(0xFFFFFFFF), 0x77, 0, {{0, 0}, {1, 0}}, 3 + 2},
      {"row 1", 0x3BB218, 6, 1, 0, {{1, 7}}, 4},
      {"row 0", 0x3BB218, 0x12, 0, 0, {{0, 0x13}}, 4},
      {"row 2: both", 0x3BB218, 0, 2, 0, {{0, 1}, {1, 1}}, 4},
      // Its four words hold no test of the word: it sends while the word is set.
      {"row 1 while the word is set", 0x3BB218, 2, 1, 0x80000000, {{1, 3}}, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Outcome o;
    const harness::Setup s = setup([&](EeContext& c) {
      wr32(kOff, k.off);
      c.gpr[a0].lo = k.a0_in, c.gpr[a1].lo = k.a1_in;
    });
    EXPECT_EQ(sent_by(k.start, s, &o), stores_of(k.sent));
    EXPECT_TRUE(o.calls.empty());
    // Only the disabled case has an empty list. a1 already holds the code by then and v0 the word
    // that stopped it, while registers outside the list below must still hold their marks.
    if (k.sent.empty()) {
      EXPECT_EQ(o.ctx.gpr[a1].lo, k.a0_in + 1);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.off);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, v0, sp, gp, ra}));
    }
    EXPECT_EQ(harness::own_cycles(k.start, k.start, k.start == 0x3BB1F8 ? 0x3BB218 : 0x3BB228, s).own, k.own);
  }
}

// ---- 0x3BB228 ------------------------------------------------------------------------------------------

// Which kind reaches which case is the table's: here a shuffled one.
void set_kinds(u32 last = 0x3BB2AC) {
  // The words before and after the six lead to a case that sends two codes. If the range test let
  // kind 6 through, or the index were one too low for kind 0, codes would appear that the test
  // does not expect.
  const u32 words[6] = {0x3BB2E8, 0x3BB26C, 0x3BB2C0, 0x3BB28C, 0x3BB2D4, last};
  wr32(kKinds - 4, 0x3BB26C);
  for (u32 i = 0; i < 6; ++i) wr32(kKinds + 4 * i, words[i]);
  wr32(kKinds + 24, 0x3BB26C);
}

TEST_F(Events, TheKindsThroughTheTable) {
  // Side and kind count by their low byte: 0x105 acts as 5, 0x106 as 6, and sx(0x80000000) as 0.
  // Kinds of 6 and above send nothing. Kinds 1 and 3 send a second code to the other row, so side
  // 1 with kind 1 gives 0x17 in row 1 and 0x0A in row 0.
  const struct {
    const char* what;
    u64 side, kind;
    u32 off;
    std::vector<Sent> sent;
    u64 own;
  } cases[] = {
      {"kind 1: two codes, the other side's second", 0x101, 1, 0, {{1, 0x17}, {0, 0x0A}}, 7 + 3 + 7 + 3 + 3 + 2 + 3},
      {"kind 3", 0, 3, 0, {{0, 0x0F}, {1, 0x1B}}, 7 + 3 + 7 + 3 + 3 + 2 + 3},
      {"kind 0x105 is 5", 1, 0x105, 0, {{1, 0x19}}, 7 + 3 + 7 + 3 + 2 + 3},
      {"kind 2", 0, 2, 0, {{0, 0x0C}}, 7 + 3 + 7 + 3 + 2 + 3},
      {"kind 4, side by its low byte", 0xFF01, 4, 0, {{1, 0x0D}}, 7 + 3 + 7 + 3 + 2 + 3},
      {"kind 0", 0, sx(0x80000000), 0, {{0, 0x05}}, 7 + 3 + 7 + 3 + 1 + 3},
      {"kind 6", 0, 6, 0, {}, 7 + 3 + 1 + 3},
      {"kind 0x106 is 6", 0, 0x106, 0, {}, 7 + 3 + 1 + 3},
      {"kind 0xFF", 1, 0xFF, 0, {}, 7 + 3 + 1 + 3},
      {"disabled", 0, 1, 1, {}, 7 + 1 + 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Outcome o;
    const harness::Setup s = setup([&](EeContext& c) {
      set_kinds();
      wr32(kOff, k.off);
      c.gpr[a0].lo = k.side, c.gpr[a1].lo = k.kind;
    });
    EXPECT_EQ(sent_by(0x3BB228, s, &o), stores_of(k.sent));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(harness::own_cycles(0x3BB228, 0x3BB228, 0x3BB308, s).own, k.own);
  }
}

TEST_F(Events, ATableWordOutsideTheUnitLeavesThroughTheDispatcher) {
  const harness::Setup s = setup([](EeContext& c) {
    // Only kind 5's word is replaced, by an address beyond this unit, and a1 = 5 selects it.
    set_kinds(0x3C6C60);
    c.gpr[a0].lo = 1, c.gpr[a1].lo = 5;
  });
  const harness::Outcome o = harness::checked_run(0x3BB228, s);
  EXPECT_EQ(call_targets(o), std::vector<u32>{0x3C6C60});
  EXPECT_EQ(o.calls[0].a[0], 0x3C6C60u);  // a0 holds the word jumped through
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0x20);  // the frame stays: nothing of this routine runs after
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd16(kTable + 2 * i), 0u);
}

TEST_F(Events, ATableWordInsideTheUnitButOnNoEntryIsAMiss) {
  const harness::Setup s = setup([](EeContext& c) {
    set_kinds(0x3BB270);  // the first case's second word
    c.gpr[a0].lo = 1, c.gpr[a1].lo = 5;
  });
  // An address between two entries cannot be dispatched, so this run ends in a halt and not in a
  // return; that is why it goes through halting_run and not checked_run.
  const harness::Outcome o = halting_run::run(0x3BB228, s, halting_run::missing_code(0x3BB270, 0x1000));
  EXPECT_TRUE(o.calls.empty());
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd16(kTable + 2 * i), 0u);
}

// ---- budget checks ---------------------------------------------------------------------------------------

// The jumps back to 0x3BAA20 and its own back to 0x3BA990 each leave once
// with every check leaving; so does 0x3BA990's pass back for both rows.
TEST_F(Events, EachTakenCheckLeavesOnce) {
  // The first 1 in each sum is the dispatch that starts the run, and each further 1 is a check
  // that leaves. In the last case each of the two loops makes two passes over the sides, and so
  // branches back once.
  const struct {
    const char* what;
    u32 start;
    u64 a0_in, a1_in;
    u32 off;
    u64 dispatches;
  } cases[] = {
      {"both rows", 0x3BB1F8, 4, 0, 0, 1 + 1 + 1 + 1},
      {"both rows, disabled: no jump", 0x3BB1F8, 4, 0, 1, 1},
      {"one row", 0x3BB218, 4, 1, 0, 1 + 1 + 1},
      {"a kind's codes: the calls' jumps, each in a call", 0x3BB228, 0, 1, 0, 1 + 2 * (1 + 1)},
      {"the side records, nothing set", 0x3BAEF0, 0, 0, 0, 1 + 1 + 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&](EeContext& c) {
      set_kinds();
      set_side(0, {}), set_side(1, {});
      wr32(kOff, k.off);
      c.gpr[a0].lo = k.a0_in, c.gpr[a1].lo = k.a1_in;
    });
    expect_checks_leave(k.start, s, k.dispatches);
  }
}

// ---- every entry -----------------------------------------------------------------------------------------

TEST_F(Events, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3BAEF0, 0x3BB308}});
  // The list holds one address more than the range has entries, hence the 1 taken off. The 38 is
  // also this range's share of kWrittenEntries in the entry sweep and changes with it.
  EXPECT_EQ(entries.size() - 1, 38u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               set_columns();
                               set_side(0, {}), set_side(1, {});
                               set_kinds();
                               std::memset(ram(kTable), 0, 0x10);
                               wr32(kOff, 0);
                               // The sweep also starts in the middle of routines, where earlier
                               // instructions have not set the registers. Zeros come first, and
                               // the lines below then replace those that must be an address, the
                               // stride or a count; s3 is in both, so its 1 has to come after.
                               for (u32 r : {a0, a1, a2, a3, v0, v1, s2, s3, s4}) c.gpr[r].lo = 0;
                               c.gpr[s0].lo = kSides, c.gpr[s1].lo = kSides, c.gpr[s6].lo = kSides;
                               c.gpr[s5].lo = kSideBytes, c.gpr[s3].lo = 1;
                               const u32 at = harness::sweep_address();
                               if (at >= 0x3BAFA4 && at < 0x3BB02C) c.gpr[s0].lo = 0;  // 4 s4 there
                               // In this stretch s0 addresses words on the stack and no longer a
                               // side record.
                               if (at >= 0x3BB0F8 && at < 0x3BB1F8) c.gpr[s0].lo = kSp;
                               // From here on s0 gets a small number that is valid as a row, in
                               // place of a record's address.
                               if (at >= 0x3BB228) c.gpr[s0].lo = 1;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               // An entry behind a prologue restores from a frame it never built,
                               // with sp taken as that frame's base. The return address slots are
                               // filled for both sizes: 0x10 in the 0x20-byte frame of 0x3BB228
                               // and 0x80 in the 0x90-byte frame of 0x3BAEF0.
                               for (u32 off : {0x10u, 0x80u}) wr64(kSp + off, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = {{kTable, 0x10}},
                         .frame = 0x90};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
