// The result screens of unit 0x3F0000: a side's slot record, the scrolling
// line, the place display, one side's result, both sides' panels, the
// pending name entries, the fade, placing the results in the ranking table
// and the five-state result sequence. The ranking routines of the unit run
// real; units 0x35C000 (the handle lookup), 0x3CC000 (drawing), 0x3D0000
// (the name-entry step) and 0x3E8000 (the sheet of a side) answer call by
// call; every other unit is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003f0000/match_tables.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

// Runs the routines from 0x3F0CC8 up to 0x3F1838 on prepared guest memory and compares their
// calls, arguments, memory, registers and cycle counts with expected values. setup() ties a test
// to the harness: its init runs world(), which lays down the common state, and then the test's own
// lambda, which changes what the case needs. The answer lists and g_seen are globals shared by the
// tests, so world() empties them before a run. Lookups are answered in call order, which is why
// record bytes such as 0x90 and 0x91 in a result also prove the order of the calls.
ANSWERS_IN_TURN_UNIT(0035c000)
ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(003d0000)
ANSWERS_IN_TURN_UNIT(003e8000)

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3F0000>;
using harness::StubCall;

// Routines of the family.
constexpr u32 kSlotRecord = 0x3F0CC8, kScroll = 0x3F0D10, kPlace = 0x3F0E28, kSide = 0x3F0F40;
constexpr u32 kPanels = 0x3F0FF0, kPending = 0x3F12A0, kFade = 0x3F1370, kPlaceResults = 0x3F1408;
// The entries are in address order, and the next routine's entry doubles as the end of the range
// given to own_cycles, for example kSide up to kPanels. kFamilyEnd closes the last range and the
// sweep over all entries.
constexpr u32 kSequence = 0x3F1570, kFamilyEnd = 0x3F1838;

// Routines called.
constexpr u32 kHandle = 0x35C738, kClear = 0x40FA60, kText = 0x3C6C60, kView = 0x3ADFB0, kLoad = 0x35B4B0;
constexpr u32 kModels = 0x3D1040, kDetail = 0x3F25D8, kSprite = 0x3CC078, kIdent = 0x3CBFB8, kSheet = 0x3C59D8;
constexpr u32 kBegin = 0x3CD868, kQuad = 0x3CE5D8, kInfo = 0x3E9438, kNames = 0x3F2D98, kPressed = 0x3712C0;
constexpr u32 kHeader = 0x3CD728, kCue = 0x374CD8, kRequest = 0x39A0C0, kFadeTo = 0x39A168, kSaved = 0x361968;
constexpr u32 kNameStep = 0x3D0350;

// Guest memory.
constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;
// Five slots of 0x66 bytes take 0x1FE bytes, and 0x46BC70 + 0x1FE is 0x46BE6E: the settings start
// right behind the table. That is why records() and setup() cover kTableSize + 8 bytes, the last
// eight being settings.
constexpr u32 kTable = 0x46BC70, kSlotSize = 0x66, kTableSize = 5 * kSlotSize, kSettings = 0x46BE6E;
constexpr u32 kInfo0 = 0x1FC61E0, kInfoSize = 0x5E, kNameRecords = 0x1FC6368;
constexpr u32 kHandles = 0x440940, kRecords = 0x101000, kResult = 0x43B7F8;
constexpr u32 kData = 0x523A80, kDataEnd = 0x523C80;
constexpr u32 kFlags = kGp - 0x74D8, kDraw = kGp - 0x69C0, kColour = kGp - 0x69B8, kQuadMode = kGp - 0x69B0;
// From here to kTop lie signed halfwords inside one 16-byte stretch, gp - 0x6008 to gp - 0x5FF8,
// which kGpWrites covers with a single span. The two places are adjacent, so side s is at kPlace0
// + 2 * s.
constexpr u32 kTimer = kGp - 0x6008, kScrollPos = kGp - 0x6006, kState = kGp - 0x6004, kPlace0 = kGp - 0x6000;
constexpr u32 kPlace1 = kGp - 0x5FFE, kGood = kGp - 0x5FFC, kTop = kGp - 0x5FFA;
constexpr u32 kGpStart = kGp - 0x7540, kGpEnd = kGp - 0x5FE0;
constexpr u32 kOldDraw = 0x12345678;

u32 slot(u32 i) { return kTable + kSlotSize * i; }
u32 info(u32 s) { return kInfo0 + kInfoSize * s; }
// Side s has two entries of 0x30 bytes each, 0x60 in all; handle(1, 1) is 0x440940 + 0x60 + 0x30 =
// 0x4409D0.
u32 handle(u32 s, u32 k) { return kHandles + 0x60 * s + 0x30 * k; }

// What a drawing call found.
struct Seen {
  // Taken at the moment of the call, because the fade puts the old drawing word back before it
  // returns and memory after the run no longer shows what the quad was drawn with. sp0 is the
  // first word on the stack, the ninth argument after the eight in registers.
  u32 target;
  u32 draw;
  u64 colour, mode;
  u32 sp0;
};
std::vector<Seen> g_seen;

void observe(EeContext& c, u32 target) {
  g_seen.push_back({target, rd32(kDraw), rd64(kColour), rd64(kQuadMode), rd32(static_cast<u32>(c.gpr[sp].lo))});
}

void game_data() {
  // The step of 7 is odd, so the bytes repeat only after 256, and a copy taken from a wrong offset
  // nearby shows up. The fill comes before the two tables, so the words they write stay in place.
  for (u32 a = kData; a < kDataEnd; ++a) *ram(a) = static_cast<u8>(0x21 + 7 * (a - kData));
  match_tables::put_result_table();
  // The detail page's model cases by grade (the ranking routines' own table).
  match_tables::put_model_table();
  for (u32 s = 0; s < 2; ++s)
    for (u32 k = 0; k < 2; ++k) {
      std::memset(ram(handle(s, k)), 0x77, 0x30);
      // The first word has its top bit set and the second has not: the expected arguments are
      // sx(0x81000000 + ...) and plain 0x02000000 + ..., so a load that failed to sign-extend
      // would be noticed.
      wr32(handle(s, k), 0x81000000 + 0x100 * s + 0x10 * k);
      wr32(handle(s, k) + 4, 0x02000000 + 0x100 * s + 0x10 * k);
    }
  // The records the lookup answers with: byte +4 of record n is 0x90 + n.
  for (u32 n = 0; n < 8; ++n) {
    std::memset(ram(kRecords + 0x10 * n), 0x44, 0x10);
    *ram(kRecords + 0x10 * n + 4) = static_cast<u8>(0x90 + n);
  }
}

// Every byte of the table, the sheets and the result record distinct.
void records() {
  // Tests that depend on a slot's score, rank or slot bytes write them over this pattern in their
  // own lambda, which runs later.
  for (u32 j = 0; j < kTableSize + 8; ++j) *ram(kTable + j) = static_cast<u8>(0x30 + 3 * j);
  for (u32 j = 0; j < 2 * kInfoSize; ++j) *ram(kInfo0 + j) = static_cast<u8>(0xC3 + 5 * j);
  // The 24 category bytes of each sheet hold categories 0 ... 6.
  for (u32 s = 0; s < 2; ++s)
    for (u32 j = 0; j < 24; ++j) *ram(info(s) + 0x29 + j) = static_cast<u8>((j + 3 * s) % 7);
  // The pattern leaves +0x1A at 0x6A, neither 1 nor 2, so a sequence test that wants a certain
  // panel has to write +0x1A, +0x1F and +0x20 itself.
  for (u32 j = 0; j < 0x22; ++j) *ram(kResult + j) = static_cast<u8>(0x50 + j);
}

// The order matters: the gp area is filled as a whole first, and the drawing word and the flags
// are set after it, or the fill would wipe them out. The same holds for the lookup's answers,
// which are stored after the lists have been cleared.
void world(EeContext&) {
  answers_in_turn::restart();
  answers_in_turn::answers.clear();
  g_seen.clear();
  // 0xCC marks stack bytes that nobody wrote. Tests rely on it to show that a stubbed clear leaves
  // its bytes alone and that the slot bytes of a side that was not placed stay unwritten.
  std::memset(ram(kSp - 0x400), 0xCC, 0x400);
  // A halfword here that a run leaves alone reads 0x5A5A, the value the sequence cases call G. A
  // flag word that still holds it was not set.
  std::memset(ram(kGpStart), 0x5A, kGpEnd - kGpStart);
  std::memset(ram(kNameRecords), 0x6B, 2 * 0x12);
  game_data();
  records();
  wr32(kDraw, kOldDraw);
  wr16(kFlags, 0);
  // The lookup's records in turn.
  std::vector<answers_in_turn::Answer> r;
  // The n-th lookup of a run gets record n, whose byte +4 is 0x90 + n. Eight are enough for both
  // sides with two slots each, which take four.
  for (u32 n = 0; n < 8; ++n) r.push_back({kRecords + 0x10 * n, 0});
  answers_in_turn::answers[kHandle] = r;
}

// The first span holds the drawing word, the colour and the quad mode; the second runs from the
// timer through kTop. The flags at kFlags lie outside these spans, as the routines read them but
// are not expected to write them.
const harness::Spans kGpWrites = {{kDraw, 0x18}, {kTimer, 0x10}, {kGp - 0x5FEE, 6}};

harness::Setup setup(std::function<void(EeContext&)> more, harness::Spans out = {}) {
  harness::Setup s;
  // more is captured by value because the init is called after setup() has returned. The lambdas
  // that the tests pass in may still capture their case by reference, since each setup is used up
  // within the same loop pass. world() has to come first: it would otherwise overwrite what the
  // case stored.
  s.init = from_marked(kSp, kGp, [more](EeContext& c) {
    world(c);
    if (more) more(c);
  });
  s.memory = {{ram(kTable), kTableSize + 8},
              {ram(kInfo0), 2 * kInfoSize},
              {ram(kNameRecords), 2 * 0x12},
              {ram(kResult), 0x22},
              {ram(kGpStart), kGpEnd - kGpStart},
              {ram(kSp - 0x400), 0x400}};
  // What a test passes as out becomes the list of memory its run is expected to write. The slot
  // record and the place display pass nothing, so these two are held to leave the table, the
  // sheets and the gp area as they were.
  s.writes = out;
  return s;
}

// A call's register arguments a0-a3, t0-t3, as far as given.
void expect_args(const StubCall& k, std::initializer_list<u64> args, const char* what) {
  // At most eight values may be given, since got has no ninth; stack arguments are checked from
  // guest memory instead. The comparison is on 64 bits, so a negative coordinate must be given as
  // sx(0xFFFFFFF0) and not as 0xFFFFFFF0. Registers beyond the values given are not looked at.
  const u64 got[8] = {k.a[0], k.a[1], k.a[2], k.a[3], k.t[0], k.t[1], k.t[2], k.t[3]};
  u32 i = 0;
  for (u64 a : args) {
    EXPECT_EQ(got[i], a) << what << ": argument " << i;
    ++i;
  }
}

class Results : public UnitTest<0x3F0000, 0x35C000, 0x3CC000, 0x3D0000, 0x3E8000> {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // The observer is a global hook, so it is set anew for each test and taken out again in
    // TearDown; left in place it would go on adding to g_seen in tests of other fixtures.
    answers_in_turn::observe = observe;
  }
  void TearDown() override { answers_in_turn::observe = nullptr; }
};

constexpr const char* kLayout = "reconstructed layout of the unit as written; the stubs charge nothing";

// ---- the slot record, the line, the place --------------------------------------------------

TEST_F(Results, SlotRecordLooksUpTheHandlePair) {
  // All four pairs of side and slot, since the address is the sum of two products: for side 1,
  // slot 1 these are 0x60 and 0x30. They end up in different halves of LO, because MULT1 uses the
  // upper pipeline's half.
  for (u32 s = 0; s < 2; ++s)
    for (u32 k = 0; k < 2; ++k) {
      SCOPED_TRACE(testing::Message() << s << " " << k);
      const auto o = harness::checked_run(kSlotRecord, setup([&](EeContext& c) {
        c.gpr[a0].lo = s, c.gpr[a1].lo = k;
      }));
      ASSERT_EQ(call_targets(o), std::vector<u32>{kHandle});
      EXPECT_EQ(o.calls[0].a[0], sx(0x81000000 + 0x100 * s + 0x10 * k));
      EXPECT_EQ(o.calls[0].a[1], 0x02000000u + 0x100 * s + 0x10 * k);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x90u);  // zero-extended
      EXPECT_EQ(o.ctx.gpr[v1].lo, handle(s, k));
      EXPECT_EQ(o.ctx.lo.hi, 0x60u * s);  // MULT1
      EXPECT_EQ(o.ctx.lo.lo, 0x30u * k);  // MULT
      EXPECT_EQ(o.cycles, 18u) << kLayout;
      // 0x1000 is the return address the run starts with; the routine saved it at the bottom of
      // its 0x10-byte frame.
      EXPECT_EQ(rd64(kSp - 0x10), 0x1000u);
      // The list names the registers that may differ after the run. All others must still hold the
      // marks they were given, which shows that saved registers were restored.
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    }
}

TEST_F(Results, ScrollDrawsTheLineTwiceAndMovesOn) {
  const u32 f = kSp - 0x70;
  const struct {
    // The line is drawn at x = 0x280 - 2 * q and again 0x280 further right. After 0x27F the
    // position goes back to 0x140 and not to 0: 0x280 would put the second copy at x = 0, and
    // 0x140 puts the first copy there, so the picture does not jump. 0x7FFF moves on to 0x8000
    // without wrapping, as the new position is a negative halfword and thus below the limit.
    u16 q, next;
    u64 cycles;
  } cases[] = {
      {0, 1, 67}, {0x13F, 0x140, 67}, {0x27E, 0x27F, 67}, {0x27F, 0x140, 69}, {0xFFFF, 0, 67}, {0x7FFF, 0x8000, 67},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.q);
    const auto o = harness::checked_run(kScroll, setup([&](EeContext&) { wr16(kScrollPos, k.q); }, {{kScrollPos, 2}}));
    EXPECT_EQ(rd16(kScrollPos), k.next);
    EXPECT_EQ(o.cycles, k.cycles) << kLayout;
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kClear, kText, kText}));
    // The text is 0x2B bytes long and the clear is asked for the 7 bytes behind it, so the buffer
    // spans 0x32 bytes at the bottom of the frame.
    expect_args(o.calls[0], {f + 0x2B, 0, 7}, "clear");
    // The position is read as signed: 0xFFFF is -1 and gives x = 0x282, while 0x27F gives -0x27E,
    // with the second copy at 2.
    const i32 x = 0x280 - 2 * static_cast<i16>(k.q);
    expect_args(o.calls[1], {f, sx(static_cast<u32>(x)), 0x1AC, 0xA, 4, 0x13}, "first");
    expect_args(o.calls[2], {f, sx(static_cast<u32>(x + 0x280)), 0x1AC, 0xA, 4, 0x13}, "second");
    for (u32 j = 0; j < 0x2B; ++j) EXPECT_EQ(*ram(f + j), *ram(0x523A80 + j)) << j;
    EXPECT_EQ(*ram(f + 0x2B), 0xCC);  // the clear is the callee's
    // s0 is saved at +0x50 of the frame, and the mark it had at the start must be found there.
    EXPECT_EQ(rd64(f + 0x50), harness::register_mark(s0));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, sp, gp, ra}));
  }
}

TEST_F(Results, PlaceDisplayFollowsTheFlags) {
  const u32 f = kSp - 0x60;
  // Either of the bits 0x10 and 0x20 turns the display on, 0x40 chooses the form with two lines,
  // and 0x02 changes the colour from 2 to 0xB. So 0x62 is on, in two lines, in colour 0xB, while
  // 0xFFCF has all but the two enabling bits and draws nothing.
  const struct {
    const char* what;
    u16 flags;
    u32 place;
    int form;  // 0 none, 1 one line, 2 two lines
    u32 colour;
    u64 cycles;  // rank_of's 6 included
  } cases[] = {
      {"place 5", 0x30, 5, 0, 0, 26},
      {"place -1 is below 5: shown", 0x10, 0xFFFFFFFF, 1, 2, 57},
      {"no flags", 0, 2, 0, 0, 30},
      {"other bits only", 0xFFCF, 2, 0, 0, 30},
      {"bit 0x10, place 4", 0x10, 4, 1, 2, 57},
      {"bit 0x20 and 0x02", 0x22, 1, 1, 0xB, 57},
      {"two lines", 0x50, 3, 2, 2, 64},
      {"two lines, 0x02", 0x62, 0, 2, 0xB, 64},
  };
  // A permutation in which the rank differs from the place number for most entries, so a routine
  // that used the place in place of the rank byte would pick the wrong word.
  const i8 ranks[5] = {3, 1, 5, 2, 4};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto more = [&](EeContext& c) {
      wr16(kFlags, k.flags);
      for (u32 i = 0; i < 5; ++i) *ram(slot(i) + 1) = static_cast<u8>(ranks[i]);
      *ram(kTable - kSlotSize + 1) = 2;  // the rank byte a negative place reads
      c.gpr[a0].lo = 0x150, c.gpr[a1].lo = sx(0xFFFFFFF0), c.gpr[a2].lo = sx(k.place);
    };
    // A negative place reads the rank byte below the table.
    const auto o = harness::checked_run(kPlace, setup(more));
    EXPECT_EQ(o.cycles, k.cycles) << kLayout;
    // The 0x14 bytes are five words, one for each rank. They are copied to the stack before
    // anything is decided, so the copy is there even in the cases that draw nothing.
    for (u32 j = 0; j < 0x14; ++j) EXPECT_EQ(*ram(f + j), *ram(0x523AB0 + j)) << j;
    const auto t = stub_calls_to(o, kText);
    if (k.form == 0) {
      EXPECT_TRUE(o.calls.empty());
    } else if (k.form == 1) {
      ASSERT_EQ(t.size(), 1u);
      const u32 n = k.place < 5 ? static_cast<u32>(ranks[k.place]) : 2;
      // The rank counts from 1 and the words from 0: place 4 has rank 4 and takes the word at f +
      // 0xC. The text starts 0x20 left of the given x, 0x150 - 0x20 = 0x130.
      expect_args(t[0], {0x523AF0, 0x130, sx(0xFFFFFFF0), 0xA, 5, k.colour, sx(rd32(f + 4 * (n - 1)))}, "one line");
    } else {
      ASSERT_EQ(t.size(), 2u);
      // Both lines are placed relative to the given point (0x150, -0x10): the first by -0x1A and
      // -6, the second by -0x3C and +0xC. Neither is given the rank.
      expect_args(t[0], {0x523AC8, 0x136, sx(0xFFFFFFEA), 0xA, 4, k.colour}, "first line");
      expect_args(t[1], {0x523AD8, 0x114, sx(0xFFFFFFFC), 0xA, 4, k.colour}, "second line");
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
  }
}

// ---- the panels ---------------------------------------------------------------------------

TEST_F(Results, SideResultShowsTheDetailPageThenThePlace) {
  for (u32 s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    const auto more = [&](EeContext& c) {
      wr16(kPlace0, 0x0005), wr16(kPlace1, 0x0005);
      wr16(kFlags, 0x30);
      // This must follow the line that sets both places to 5, or it would be undone. The other
      // side stays at 5, which draws no place, so a routine that read the wrong side's place would
      // show no text at the end.
      wr16(kPlace0 + 2 * s, 0x0002);
      c.gpr[a0].lo = s, c.gpr[a1].lo = kInfo0;
    };
    const harness::Spans out = kGpWrites;
    const auto split = harness::own_cycles(kSide, kSide, kPanels, setup(more, out));
    const auto o = harness::checked_run(kSide, setup(more, out));
    EXPECT_EQ(split.own, 43u) << kLayout;
    const auto h = stub_calls_to(o, kHandle);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].a[0], sx(0x81000000 + 0x100 * s));
    EXPECT_EQ(h[1].a[0], sx(0x81000010 + 0x100 * s));
    // The view, the model load, the model reset, then the detail page's own calls.
    std::vector<u32> head;
    // The two lookups are left out since they are checked above; of the remaining calls the first
    // three are kept, because the order matters here: view, load, then the reset of the models.
    for (const StubCall& k : o.calls)
      if (k.target != kHandle && head.size() < 3) head.push_back(k.target);
    EXPECT_EQ(head, (std::vector<u32>{kView, kLoad, kModels}));
    expect_args(stub_calls_to(o, kLoad)[0], {0x415808, 0x436530}, "load");
    // The detail page got the side's sheet and both slot bytes.
    EXPECT_EQ(stub_calls_to(o, kSheet).at(0).t[2], info(s));
    const auto id = stub_calls_to(o, kIdent);
    ASSERT_GE(id.size(), 2u);
    EXPECT_EQ(id[0].a[0], 0x90u);
    EXPECT_EQ(id[1].a[0], 0x91u);
    // The place last, at (0x8C, 0x15E).
    const auto t = stub_calls_to(o, kText);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back().a[0], 0x523AF0u);
    // The place display moves its text 0x20 to the left, so a call with x = 0x8C arrives at the
    // text routine as 0x6C.
    EXPECT_EQ(t.back().a[1], 0x8Cu - 0x20);
    EXPECT_EQ(t.back().a[2], 0x15Eu);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  }
}

TEST_F(Results, PanelsForBothSides) {
  const u32 f = kSp - 0x100;
  const struct {
    const char* what;
    // marked is the side that gets the label at +0x10, the other side gets the one at +8, and a
    // non-zero flag gives both the one at +0. The flag is tried with just its top bit set, so the
    // whole word has to be tested. With marked = 5 neither side matches. Bit 0x02 of the flags
    // affects only the marked side: 2 with it, 0xB without.
    u32 marked, flag;
    u16 flags;
    u32 colour[2], width[2], label[2];
    u64 own;
  } cases[] = {
      {"flag: the first label for both", 0, 0x80000000, 0x02, {0xA, 0xA}, {0x46, 0x46}, {0, 0}, 316},
      {"side 0 marked, flag bit 0x02", 0, 0, 0x02, {2, 0xC}, {0x73, 0x65}, {0x10, 8}, 326},
      {"side 1 marked", 1, 0, 0x00, {0xC, 0xB}, {0x65, 0x73}, {8, 0x10}, 326},
      {"neither marked", 5, 0, 0x0D, {0xC, 0xC}, {0x65, 0x65}, {8, 8}, 320},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto more = [&](EeContext& c) {
      wr16(kFlags, k.flags);
      wr16(kPlace0, 0xFFFF), wr16(kPlace1, 0x0007);
      // The scores are signed halfwords: 0xFFFD is -3 and must reach the text routine
      // sign-extended, as sx(0xFFFFFFFD), while 300 arrives as 0x12C.
      wr16(info(0) + 0x56, 0xFFFD), wr16(info(1) + 0x56, 0x012C);
      c.gpr[a0].lo = k.marked, c.gpr[a1].lo = k.flag, c.gpr[a2].lo = kInfo0;
    };
    const auto split = harness::own_cycles(kPanels, kPanels, kPending, setup(more, kGpWrites));
    const auto o = harness::checked_run(kPanels, setup(more, kGpWrites));
    EXPECT_EQ(split.own, k.own) << kLayout;
    EXPECT_EQ(rd64(kColour), 0x80808080u);
    // The three arguments and the addresses of the two stack copies are kept in the frame above
    // those copies, and the loop over the sides reads them back from there.
    EXPECT_EQ(rd32(f + 0x40), k.marked);
    EXPECT_EQ(rd32(f + 0x44), k.flag);
    EXPECT_EQ(rd32(f + 0x48), kInfo0);
    EXPECT_EQ(rd32(f + 0x4C), f + 0x10);
    EXPECT_EQ(rd32(f + 0x58), f + 0x30);
    // The 24 bytes are three labels of 8 bytes, which is where the offsets 0, 8 and 0x10 of the
    // cases come from.
    for (u32 j = 0; j < 24; ++j) EXPECT_EQ(*ram(f + 0x10 + j), *ram(0x523B00 + j)) << j;
    for (u32 j = 0; j < 13; ++j) EXPECT_EQ(*ram(f + 0x30 + j), *ram(0x523AF0 + j)) << j;
    EXPECT_EQ(rd32(f), 0xFFFFFFFFu);  // the sheet's ninth argument
    // Per side: two sprites and identifiers, the number, label, score, sheet, begin.
    const std::vector<u32> side = {kHandle, kSprite, kIdent, kHandle, kSprite, kIdent, kText, kText, kText,
                                   kSheet,  kBegin};
    std::vector<u32> want = side;
    want.insert(want.end(), side.begin(), side.end());
    // The whole list is compared, so a call too many, one missing or two swapped all fail. The
    // assertion must hold before the loop below, which finds each side's calls by index, 11 to a
    // side.
    ASSERT_EQ(call_targets(o), want);  // the places draw nothing: flags without 0x30
    for (u32 s = 0; s < 2; ++s) {
      SCOPED_TRACE(s);
      const StubCall* c = &o.calls[11 * s];
      const u32 o_ = 0xB0 * s;
      for (u32 kk = 0; kk < 2; ++kk) {
        // Calls 0 to 2 and 3 to 5 are the same trio of lookup, sprite and identifier for the two
        // slots, hence the step of 3.
        EXPECT_EQ(c[3 * kk].a[0], sx(0x81000000 + 0x100 * s + 0x10 * kk)) << kk;
        EXPECT_EQ(c[3 * kk].a[1], 0x02000000u + 0x100 * s + 0x10 * kk);
        expect_args(c[3 * kk + 1], {0xD8u + 0x40 * kk, o_ + 0x40, 0}, "sprite");
        expect_args(c[3 * kk + 2], {0x90u + 2 * s + kk, 0xD8u + 0x40 * kk, o_ + 0x40, 0}, "ident");
      }
      expect_args(c[6], {0x523B18, 0x30, o_ + 0x74, 0xA, 5, 0xE, s + 1}, "number");
      // The label ends at a fixed right edge: x is 0x1D8 minus the width that goes with it, so
      // 0x73 gives 0x165, 0x65 gives 0x173 and 0x46 gives 0x192.
      expect_args(c[7], {f + 0x30, 0x1D8u - k.width[s], o_ + 0x4E, 0xA, 8, k.colour[s], f + 0x10 + k.label[s]},
                  "label");
      expect_args(c[8], {0x523B30, 0x19F, o_ + 0x6E, 0xA, 8, k.colour[s], s == 0 ? sx(0xFFFFFFFD) : 0x12C},
                  "score");
      expect_args(c[9], {0x24, o_ + 0x80, 1, 1, 0xA, 1, info(s), 0}, "sheet");
      expect_args(c[10], {1, 1}, "begin");
    }
    // MADD: the last sheet address in LO, HI cleared.
    EXPECT_EQ(o.ctx.lo.lo, info(1));
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  }
}

// ---- the name entries, the fade -------------------------------------------------------------

TEST_F(Results, PendingNamesReportOnlyWhenNoneIsLeft) {
  const struct {
    const char* what;
    u16 p0, p1;
    std::vector<answers_in_turn::Answer> steps;  // the name step: non-zero ends an entry
    // A place below 5 stands for an entry still being made, and only such a side asks for a step;
    // the answers are therefore per pending side, not per side number. Non-zero sets the side's
    // place to 5. With answers 1 and 0 for places 1 and 3, side 0 ends at 5 and side 1 stays at 3.
    u64 v0;
    u16 p0_after, p1_after;
    bool flags_added;
    u64 own;
  } cases[] = {
      {"none pending: 5 and 6", 5, 6, {}, 1, 5, 6, false, 44},
      {"side 0 completes", 4, 5, {{1, 0}}, 0, 5, 5, true, 57},
      {"side 1 still entering", 5, 0, {{0, 0}}, 0, 5, 0, false, 51},
      {"side 0 completes, side 1 does not", 1, 3, {{1, 0}, {0, 0}}, 0, 5, 3, false, 58},
      {"both complete", 0, 2, {{2, 0}, {1, 0}}, 0, 5, 5, true, 64},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto more = [&](EeContext& c) {
      wr16(kPlace0, k.p0), wr16(kPlace1, k.p1);
      wr16(kGood, 0x8001), wr16(kTop, 0x0030);
      wr16(kSettings + 4, 0x0100), wr16(kSettings + 6, 0x0004);
      answers_in_turn::answers[kNameStep] = k.steps;
      c.gpr[a0].lo = 0x1E;
    };
    const harness::Spans out = harness::Spans{{kTable, kTableSize}, {kSettings, 8}} + kGpWrites;
    const auto split = harness::own_cycles(kPending, kPending, kFade, setup(more, out));
    const auto o = harness::checked_run(kPending, setup(more, out));
    EXPECT_EQ(split.own, k.own) << kLayout;
    // 1 means that nothing was pending when the routine was entered. The call in which the last
    // entry completes still returns 0, so the caller needs one more call to learn of it.
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd16(kPlace0), k.p0_after);
    EXPECT_EQ(rd16(kPlace1), k.p1_after);
    const auto steps = stub_calls_to(o, kNameStep);
    EXPECT_EQ(steps.size(), k.steps.size());
    EXPECT_EQ(stub_calls_to(o, kSaved).size(), k.flags_added ? 1u : 0u);
    // The flags are added to what the settings hold, not stored over it: 0x0100 | 0x8001 is
    // 0x8101, and 0x0004 | 0x0030 is 0x0034. This happens once, in the call that completes the
    // last entry; while the other side is still entering, both words stay as they were.
    EXPECT_EQ(rd16(kSettings + 4), k.flags_added ? 0x8101u : 0x0100u);
    EXPECT_EQ(rd16(kSettings + 6), k.flags_added ? 0x0034u : 0x0004u);
  }
  // The frame after the last entry completed reports 1.
  const auto o = harness::checked_run(kPending, setup([](EeContext& c) {
    wr16(kPlace0, 4), wr16(kPlace1, 5);
    answers_in_turn::answers[kNameStep] = {{1, 0}};
    c.gpr[a0].lo = 0x1E;
  }, harness::Spans{{kTable, kTableSize}, {kSettings, 8}} + kGpWrites));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  const auto again = harness::checked_run(kPending, setup([](EeContext& c) {
    wr16(kPlace0, 5), wr16(kPlace1, 5);
    c.gpr[a0].lo = 0x1D;
  }, kGpWrites));
  EXPECT_EQ(again.ctx.gpr[v0].lo, 1u);
}

TEST_F(Results, FadeAlphaRisesToOneAtSixty) {
  const struct {
    // The alpha is n * 128 / 60, cut toward zero, shifted to the top byte of the colour: 0x3B is
    // 59 * 128 / 60 = 125, or 0x7D. The result is 1 at exactly 0x3C and 0 again at 0x3D, so a
    // caller that steps past 60 misses it. Nothing limits the value: 0x13C gives 0x2A2, which runs
    // over the top byte.
    u32 n;
    u64 colour, v0;
  } cases[] = {
      {0, 0, 0},
      {1, 2ull << 24, 0},
      {0x3B, 0x7Dull << 24, 0},
      {0x3C, 0x80ull << 24, 1},
      {0x3D, 0x82ull << 24, 0},
      {0x13C, 0x2A2ull << 24, 0},  // the low byte alone is 0x3C
      {0xFFFFFFFF, 0xFFFFFFFFFE000000ull, 0},  // -128 / 60 = -2, sign-extended before the shift
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    const auto o = harness::checked_run(kFade, setup([&](EeContext& c) { c.gpr[a0].lo = sx(k.n); }, kGpWrites));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, 38u) << kLayout;
    ASSERT_EQ(call_targets(o), std::vector<u32>{kQuad});
    // Four corners as x, y pairs: (0, 0), (0x280, 0), (0, 0x1C0) and (0x280, 0x1C0).
    expect_args(o.calls[0], {0, 0, 0x280, 0, 0, 0x1C0, 0x280, 0x1C0}, "quad");
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].draw, 0xFFFF0u);
    EXPECT_EQ(g_seen[0].colour, k.colour);
    EXPECT_EQ(g_seen[0].mode, 0x44u);
    EXPECT_EQ(g_seen[0].sp0, 1u);
    // The drawing word is put back after the quad, the colour is not.
    EXPECT_EQ(rd32(kDraw), kOldDraw);
    EXPECT_EQ(rd64(kColour), k.colour);
    // DIV: the quotient in LO, the remainder in HI, both sign-extended.
    const i32 num = static_cast<i32>(k.n << 7);
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(num / 60)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(num % 60)));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  }
}

// ---- placing the results ------------------------------------------------------------------------

TEST_F(Results, PlaceResultsInsertsOneOrBothSides) {
  const u32 f = kSp - 0x90;
  const struct {
    const char* what;
    // first is the side handled first, and the other follows only if count, taken as signed,
    // allows a second. A side that is not handled keeps place 5. With side 1 first, 95 goes to
    // place 0 and the table reads 95, 90, 70, 50, 30, so 60 lands at 3. With side 0 first at place
    // 2, the search for side 1 begins at 3, and its 95 stays there.
    u32 count, first;
    u16 place0, place1;
    u64 own;
  } cases[] = {
      // The table's scores 90, 70, 50, 30, 10; side 0 scores 60, side 1 95.
      {"side 0 alone", 1, 0, 2, 5, 64},
      {"side 1 alone, count 0", 0, 1, 5, 0, 64},
      {"count 0x80000002 is negative: one side", 0x80000002, 1, 5, 0, 64},
      {"side 1, then side 0 where its score puts it", 2, 1, 3, 0, 89},
      // Side 0 first at place 2, then side 1 not above place 3.
      {"side 0, then side 1 below it", 2, 0, 2, 3, 89},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto more = [&](EeContext& c) {
      const i16 scores[5] = {90, 70, 50, 30, 10};
      for (u32 i = 0; i < 5; ++i) wr16(slot(i) + 0x5E, static_cast<u16>(scores[i]));
      wr16(info(0) + 0x56, 60), wr16(info(1) + 0x56, 95);
      // All non-zero beforehand, so the zeros checked after the run are the routine's doing.
      wr16(kGood, 1), wr16(kTop, 1), wr16(kState, 3), wr16(kTimer, 9), wr16(kScrollPos, 9);
      // The sheets are answered in the order they are asked for: the first side's, then the
      // other's. Swapped, the scores would land at the wrong places.
      answers_in_turn::answers[kInfo] = {{info(k.first), 0}, {info(k.first ^ 1), 0}};
      c.gpr[a0].lo = sx(k.count), c.gpr[a1].lo = k.first;
    };
    const harness::Spans out =
        harness::Spans{{kTable, kTableSize}, {kNameRecords, 2 * 0x12}} + kGpWrites;
    const auto split = harness::own_cycles(kPlaceResults, kPlaceResults, kSequence, setup(more, out));
    const auto o = harness::checked_run(kPlaceResults, setup(more, out));
    EXPECT_EQ(split.own, k.own) << kLayout;
    EXPECT_EQ(rd16(kPlace0), k.place0);
    EXPECT_EQ(rd16(kPlace1), k.place1);
    for (u32 a : {kTimer, kScrollPos, kState, kGood, kTop}) EXPECT_EQ(rd16(a), 0u) << std::hex << a;
    const bool both = k.count == 2;
    EXPECT_EQ(stub_calls_to(o, kInfo).size(), both ? 2u : 1u);
    EXPECT_EQ(stub_calls_to(o, kInfo)[0].a[0], k.first);
    expect_args(stub_calls_to(o, kClear).at(0), {f, 0, 0x10}, "clear");
    // The slot bytes at sp + 8s: records 0x90 ... in the order of the lookups.
    EXPECT_EQ(rd32(f + 8 * k.first), 0x90u);
    EXPECT_EQ(rd32(f + 8 * k.first + 4), 0x91u);
    if (both) {
      EXPECT_EQ(rd32(f + 8 * (k.first ^ 1)), 0x92u);
      EXPECT_EQ(rd32(f + 8 * (k.first ^ 1) + 4), 0x93u);
    } else {
      // The clear is a stub, so the words of the side left out still hold the stack filler.
      EXPECT_EQ(rd32(f + 8 * (k.first ^ 1)), 0xCCCCCCCCu);
    }
    // The inserted places carry the slot bytes and the sheet.
    const u32 p = k.first == 0 ? k.place0 : k.place1;
    EXPECT_EQ(*ram(slot(p) + 0), 1u);
    EXPECT_EQ(*ram(slot(p) + 2), 0x90u);
    EXPECT_EQ(*ram(slot(p) + 3), 0x91u);
    // The sheet begins at +8 of the slot, so its score at +0x56 is found at +0x5E; 8 + 0x5E bytes
    // fill the slot of 0x66.
    EXPECT_EQ(rd16(slot(p) + 0x5E), k.first == 0 ? 60u : 95u);
    EXPECT_EQ(stub_calls_to(o, 0x3D0308).size(), 2u);  // the names' set-up ran
  }
}

// ---- the result sequence ----------------------------------------------------------------------

struct SeqCase {
  const char* what;
  u16 state;
  u32 pressed;  // the pads' newly pressed bits
  u8 mode;      // result record +0x1A
  i16 w0, w1;
  u16 p0, p1;
  u16 timer;
  std::vector<answers_in_turn::Answer> names;
  // Expected.
  u64 v0;
  // good and top are the values of kGood and kTop after the run; G means the run did not set them.
  u16 state_after, timer_after, good, top;
  std::vector<u32> calls;  // of kCue, kRequest, kFadeTo, kQuad, kDetail's sheet, the panels' sheet
  // 0 leaves the cycle count of that case unchecked.
  u64 own;
};

TEST_F(Results, SequenceRunsItsFiveCases) {
  constexpr u16 G = 0x5A5A;  // the flags as the set-up leaves them: only ever set
  // Sub-state 0 pairs each side's score with its own place: from 200 up a placed side sets good,
  // from 300 up top as well, and 300 gives the cue even if not placed. Sub-state 1 leaves on a bit
  // of 0x8F4. Sub-state 3 tests the timer before counting down, so 0 becomes 0xFFFF and the hold
  // ends one run later. Sub-state 4 counts up and returns what the fade returns.
  const SeqCase cases[] = {
      {"above 4: 1", 5, 0, 0, 0, 0, 5, 5, 0, {}, 1, 5, 0, G, G, {}, 38},
      {"0xFFFF is above 4", 0xFFFF, 0x800, 0, 0, 0, 5, 5, 0, {}, 1, 0xFFFF, 0, G, G, {}, 38},
      {"flags: 300 placed at 0", 0, 0, 0, 0x12C, 10, 0, 5, 7, {}, 0, 1, 7, 1, 1, {kCue}, 88},
      {"flags: 300 of side 1 placed", 0, 0, 0, 0x12C, 0x12C, 5, 1, 7, {}, 0, 1, 7, 1, 1, {kCue}, 0},
      {"300 not placed: the cue alone", 0, 0, 0, 0x12C, 0x12C, 5, 5, 7, {}, 0, 1, 7, G, G, {kCue}, 0},
      // The places are signed halfwords: 0xFFFF and 0x8000 are below 5, good;
      // their records (below the table, zero) do not count for the top.
      {"flags: 300 placed at 0xFFFF", 0, 0, 0, 0x12C, 10, 0xFFFF, 5, 7, {}, 0, 1, 7, 1, G, {kCue}, 0},
      {"flags: 300 of side 1 placed at 0x8000", 0, 0, 0, 0x12C, 0x12C, 5, 0x8000, 7, {}, 0, 1, 7, 1, G, {kCue}, 0},
      {"200 placed at 4", 0, 0, 0, 0xC8, 0xC7, 4, 5, 7, {}, 0, 1, 7, 1, G, {}, 74},
      {"199 placed, 200 not", 0, 0, 0, 0xC7, 0xC8, 0, 5, 7, {}, 0, 1, 7, G, G, {}, 0},
      {"200 of side 1 placed", 0, 0, 0, -300, 0xC8, 5, 4, 7, {}, 0, 1, 7, 1, G, {}, 0},
      {"neither placed", 0, 0, 0, 0xC8, 0xC8, 5, 5, 7, {}, 0, 1, 7, G, G, {}, 73},
      {"a negative score placed is no 200", 0, 0, 0, -300, 0x10, 0, 1, 7, {}, 0, 1, 7, G, G, {}, 0},
      {"a negative score of side 1 placed is no 200", 0, 0, 0, 0, -300, 5, 4, 7, {}, 0, 1, 7, G, G, {}, 0},
      {"a place 0xFFFF is below 5: placed", 0, 0, 0, 0xC8, 0, 0xFFFF, 5, 7, {}, 0, 1, 7, 1, G, {}, 0},
      {"a place 0x8000 of side 1 is placed", 0, 0, 0, 0, 0x12B, 5, 0x8000, 7, {}, 0, 1, 7, 1, G, {}, 0},
      {"panels wait for a button", 1, 0, 0, 0, 0, 5, 5, 7, {}, 0, 1, 7, G, G, {}, 54},
      {"a button with a place: request 5", 1, 0x004, 0, 0, 0, 5, 4, 7, {}, 0, 2, 0xBB8, G, G, {kRequest}, 70},
      {"a button without a place: fade", 1, 0x800, 0, 0, 0, 5, 5, 7, {}, 0, 2, 0xBB8, G, G, {kFadeTo}, 70},
      {"a button with place 0xFFFF: request 5", 1, 0x004, 0, 0, 0, 0xFFFF, 5, 7, {}, 0, 2, 0xBB8, G, G, {kRequest}, 70},
      {"a button with place 1 at 0x8000: request 5", 1, 0x004, 0, 0, 0, 5, 0x8000, 7, {}, 0, 2, 0xBB8, G, G, {kRequest},
       70},
      {"bits outside 0x8F4 are no button", 1, 0xF70B, 0, 0, 0, 5, 5, 7, {}, 0, 1, 7, G, G, {}, 54},
      {"mode 2: both panels", 1, 0, 2, 0, 0, 5, 5, 7, {}, 0, 1, 7, G, G, {kSheet, kSheet}, 59},
      {"mode 1: the winner's result page", 1, 0, 1, 0, 0, 5, 5, 7, {}, 0, 1, 7, G, G, {}, 60},
      {"names pending", 2, 0, 0, 0, 0, 3, 5, 0x20, {{0, 0}}, 0, 2, 0x1F, G, G, {}, 50},
      // The timer reaches the name step and the fade as a signed halfword.
      {"names pending at 0x8000", 2, 0, 0, 0, 0, 3, 5, 0x8000, {{0, 0}}, 0, 2, 0x7FFF, G, G, {}, 0},
      {"names done", 2, 0, 0, 0, 0, 5, 5, 0x20, {}, 0, 3, 0x12C, G, G, {}, 56},
      {"hold", 3, 0, 0, 0, 0, 5, 5, 0, {}, 0, 3, 0xFFFF, G, G, {}, 52},
      {"hold ends below 0", 3, 0, 0, 0, 0, 5, 5, 0xFFFF, {}, 0, 4, 0, G, G, {kFadeTo}, 59},
      {"hold ends by a button", 3, 0x10, 0, 0, 0, 5, 5, 0x100, {}, 0, 4, 0, G, G, {kFadeTo}, 59},
      {"fade", 4, 0, 0, 0, 0, 5, 5, 0x3B, {}, 0, 4, 0x3C, G, G, {kQuad}, 51},
      {"fade from 0xFFFF: -1", 4, 0, 0, 0, 0, 5, 5, 0xFFFF, {}, 0, 4, 0, G, G, {kQuad}, 0},
      {"fade complete", 4, 0, 0, 0, 0, 5, 5, 0x3C, {}, 1, 4, 0x3D, G, G, {kQuad}, 51},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto more = [&](EeContext&) {
      wr16(kState, k.state), wr16(kTimer, k.timer), wr16(kPlace0, k.p0), wr16(kPlace1, k.p1);
      wr16(info(0) + 0x56, static_cast<u16>(k.w0)), wr16(info(1) + 0x56, static_cast<u16>(k.w1));
      *ram(kResult + 0x1A) = k.mode, *ram(kResult + 0x1F) = 3, *ram(kResult + 0x20) = 1;
      for (u32 i = 0; i < 5; ++i) *ram(slot(i) + 2) = 0x11;  // every place counts
      answers_in_turn::answers[kInfo] = {{kInfo0, 0}};
      answers_in_turn::answers[kNameStep] = k.names;
      // The upper half of the word is set in each case, so a routine that looked beyond the low
      // halfword's button bits would leave the panels without a button.
      harness::script(kPressed, {k.pressed | 0xFFFF0000u, 0, {}});
    };
    const harness::Spans out =
        harness::Spans{{kTable, kTableSize}, {kSettings, 8}, {kNameRecords, 2 * 0x12}} + kGpWrites;
    const auto split = harness::own_cycles(kSequence, kSequence, kFamilyEnd, setup(more, out));
    const auto o = harness::checked_run(kSequence, setup(more, out));
    if (k.own) {
      EXPECT_EQ(split.own, k.own) << kLayout;
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd16(kState), k.state_after);
    EXPECT_EQ(rd16(kTimer), k.timer_after);
    EXPECT_EQ(rd16(kGood), k.good);
    EXPECT_EQ(rd16(kTop), k.top);
    // The header: the sheet of side 0, the pads, the header's drawing and its text.
    ASSERT_GE(o.calls.size(), 4u);
    EXPECT_EQ(o.calls[0].target, kInfo);
    EXPECT_EQ(o.calls[0].a[0], 0u);
    EXPECT_EQ(o.calls[1].target, kPressed);
    EXPECT_EQ(o.calls[2].target, kHeader);
    expect_args(o.calls[3], {0x523B40, 0x70, 0x28, 0xA, 5, 0xF}, "header");
    // The calls of interest the sequence makes itself (the ranking routines
    // it runs make their own, one level deeper), and the sheets the panels draw.
    const u32 own_depth = o.calls[0].depth;
    // Kept in call order. Sheets count one level down, where the panels draw them; the detail page
    // of mode 1 draws its own deeper still, which is why that case expects an empty list. The quad
    // counts one level down as well, for the fade.
    std::vector<u32> seen;
    for (const StubCall& c : o.calls)
      for (u32 t : {kCue, kRequest, kFadeTo, kQuad, kSheet})
        if (c.target == t && (c.depth == own_depth || (t == kSheet && c.depth == own_depth + 1) ||
                              (t == kQuad && c.depth == own_depth + 1)))
          seen.push_back(t);
    EXPECT_EQ(seen, k.calls);
    for (const StubCall& c : o.calls) {
      if (c.depth != own_depth) continue;
      if (c.target == kCue) expect_args(c, {0x1058, 0}, "cue");
      if (c.target == kRequest) expect_args(c, {5}, "request");
      // Leaving the panels fades over 0xF0, the end of the hold over 0x3C, the same 60 at which
      // the fade reports completion.
      if (c.target == kFadeTo) expect_args(c, {0, k.state == 1 ? 0xF0u : 0x3Cu}, "fade to");
    }
    const i64 t = static_cast<i16>(k.timer);
    // The name entry steps with 1 while the timer is below 0.
    for (const StubCall& c : stub_calls_to(o, kNameStep)) EXPECT_EQ(c.a[1], t < 0 ? 1u : 0u);
    if (k.state == 4) {
      // The fade gets the timer before it is counted up: 0x3B leaves the alpha of 59 and a timer
      // of 0x3C. With 0xFFFF it is the alpha of -1.
      EXPECT_EQ(rd64(kColour), static_cast<u64>(t * 128 / 60) << 24);
    }
  }
}

// The panels the sequence shows: mode 1 the winner's (result +0x20) own page,
// mode 2 both panels marking the winner, with the flag when the record's
// +0x1F is 3 (equal scores).
TEST_F(Results, SequencePanelsFollowTheResultRecord) {
  const struct {
    const char* what;
    u8 r1f, winner;
    // The x values are the right edge 0x1D8 less the label widths of the panels test: 0x46 gives
    // 0x192, 0x73 gives 0x165 for the marked side and 0x65 gives 0x173 for the other.
    u32 label_x[2], colour[2];
  } cases[] = {
      {"equal scores: the first label for both", 3, 1, {0x192, 0x192}, {0xA, 0xA}},
      {"side 1 won", 2, 1, {0x173, 0x165}, {0xC, 0xB}},
      {"side 0 won", 1, 0, {0x165, 0x173}, {0xB, 0xC}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto o = harness::checked_run(kSequence, setup([&](EeContext&) {
      wr16(kState, 1), wr16(kPlace0, 5), wr16(kPlace1, 5), wr16(kFlags, 0);
      *ram(kResult + 0x1A) = 2, *ram(kResult + 0x1F) = k.r1f, *ram(kResult + 0x20) = k.winner;
      answers_in_turn::answers[kInfo] = {{kInfo0, 0}};
      harness::script(kPressed, {0, 0, {}});
    }, harness::Spans{{kTable, kTableSize}, {kSettings, 8}, {kNameRecords, 2 * 0x12}} + kGpWrites));
    EXPECT_EQ(rd16(kState), 1u);
    // The labels: the texts drawn with size 8 from the panel's stack copy.
    std::vector<StubCall> labels;
    // The score's text is drawn in size 8 too, so it is told apart by its address 0x523B30; what
    // remains is one label per side.
    for (const StubCall& c : stub_calls_to(o, kText))
      if (c.t[0] == 8 && c.a[0] != 0x523B30) labels.push_back(c);
    ASSERT_EQ(labels.size(), 2u);
    for (u32 s = 0; s < 2; ++s) {
      EXPECT_EQ(labels[s].a[1], k.label_x[s]) << s;
      EXPECT_EQ(labels[s].t[1], k.colour[s]) << s;
    }
    const auto sheets = stub_calls_to(o, kSheet);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].t[2], info(0));
    EXPECT_EQ(sheets[1].t[2], info(1));
    EXPECT_TRUE(stub_calls_to(o, kLoad).empty());  // no side's own page
  }
  // Mode 1: the winner's detail page from its sheet, its place below.
  for (u8 winner : {0, 1}) {
    SCOPED_TRACE(winner);
    const auto o = harness::checked_run(kSequence, setup([&](EeContext&) {
      // Both places are 5 and the flags are 0, so no place text is drawn. +0x1F is 3 for both
      // winners, yet the page still follows +0x20.
      wr16(kState, 1), wr16(kPlace0, 5), wr16(kPlace1, 5), wr16(kFlags, 0);
      *ram(kResult + 0x1A) = 1, *ram(kResult + 0x1F) = 3, *ram(kResult + 0x20) = winner;
      answers_in_turn::answers[kInfo] = {{kInfo0, 0}};
      harness::script(kPressed, {0, 0, {}});
    }, harness::Spans{{kTable, kTableSize}, {kSettings, 8}, {kNameRecords, 2 * 0x12}} + kGpWrites));
    const auto sheets = stub_calls_to(o, kSheet);
    ASSERT_FALSE(sheets.empty());
    EXPECT_EQ(sheets[0].t[2], info(winner));
    EXPECT_EQ(stub_calls_to(o, kLoad).size(), 1u);
    const auto h = stub_calls_to(o, kHandle);
    ASSERT_GE(h.size(), 2u);
    EXPECT_EQ(h[0].a[0], sx(0x81000000 + 0x100 * winner));
    EXPECT_EQ(h[1].a[0], sx(0x81000010 + 0x100 * winner));
  }
}

// The case a sub-state runs is the table's word in guest memory: a table
// that sends 0 to the fade runs the fade.
TEST_F(Results, SequenceDispatchGoesThroughTheGameTable) {
  const auto o = harness::checked_run(kSequence, setup([](EeContext&) {
    wr16(kState, 0), wr16(kTimer, 0x3C), wr16(kPlace0, 5), wr16(kPlace1, 5);
    // Replaces the table's first word, the one for sub-state 0, after world() has put the regular
    // table in place. The timer of 0x3C then makes the fade return 1 at once, which sub-state 0
    // does not do in the cases above.
    wr32(match_tables::kResultTable, 0x3F17E4);
    answers_in_turn::answers[kInfo] = {{kInfo0, 0}};
    harness::script(kPressed, {0, 0, {}});
  }, harness::Spans{{kTable, kTableSize}, {kSettings, 8}, {kNameRecords, 2 * 0x12}} + kGpWrites));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  // The fade's case does not touch the sub-state, so it is still 0; only the timer has moved on.
  EXPECT_EQ(rd16(kState), 0u);
  EXPECT_EQ(rd16(kTimer), 0x3Du);
  // The fade's quad, one level below the sequence (the pulse draws its own).
  u32 fades = 0;
  for (const StubCall& c : stub_calls_to(o, kQuad))
    if (c.depth == o.calls[0].depth + 1) ++fades;
  EXPECT_EQ(fades, 1u);
  EXPECT_TRUE(stub_calls_to(o, kCue).empty());
}

// ---- every entry ------------------------------------------------------------------------------

TEST_F(Results, EveryEntryStartsAtItsLabel) {
  harness::Setup s = setup([](EeContext& c) {
    // Registers start at zero here instead of at marks, since an entry in the middle of a routine
    // may use one as an address or a loop count. Register 0 is left out, being zero by definition.
    for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
    c.gpr[sp].lo = kSp, c.gpr[gp].lo = kGp, c.gpr[ra].lo = 0x1000;
    // An entry in the middle of a routine skips the code that saves ra, yet the end of the routine
    // still reloads it. With 0x1000 in every doubleword of the frame, the reload returns to the
    // end of the run whatever its offset. The size matches s.frame below.
    for (u32 o = 0; o < 0x100; o += 8) wr64(kSp + o, 0x1000);
    wr16(kPlace0, 5), wr16(kPlace1, 5), wr16(kState, 5);
    answers_in_turn::answers[kInfo] = {{kInfo0, 0}};
    // The address of the entry being swept; the lines below give the saved registers the values
    // that the surrounding code would have put there. Later lines override earlier ones, so the
    // general loop values come first.
    const u32 at = harness::sweep_address();
    // Loops at their last pass; the sheets and the records in place.
    c.gpr[s0].lo = 1, c.gpr[s2].lo = 1, c.gpr[s4].lo = kPlace1;
    if (at >= kPanels && at < kPending) c.gpr[s1].lo = 0xB0, c.gpr[s3].lo = 0x118, c.gpr[fp].lo = info(1);
    if (at >= kSequence) c.gpr[s0].lo = kInfo0, c.gpr[s4].lo = 0x440000;
    if (at >= kPlaceResults && at < kSequence)
      c.gpr[s0].lo = 1, c.gpr[s1].lo = 0, c.gpr[s2].lo = kInfo0, c.gpr[s3].lo = kSp,
      c.gpr[s4].lo = at == 0x3F144C ? 0 : kGp;
    // An entry just behind a lookup finds a valid record in v0, as if the lookup had answered.
    c.gpr[v0].lo = kRecords;
  }, harness::Spans{{kTable, kTableSize}, {kSettings, 8}, {kNameRecords, 2 * 0x12}} + kGpWrites);
  s.frame = 0x100;
  s.max_dispatches = 200000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(harness::entries_in<U>({{kSlotRecord, kFamilyEnd}}), s)));
}

TEST_F(Results, UnreachedWordsHoldNoCode) {
  // Most of these words lie in the gap just before the next routine's entry, such as 0x3F0E24
  // before kPlace at 0x3F0E28; 0x3F179C lies inside the sequence.
  EXPECT_TRUE(harness::no_code_at({0x3F0E24, 0x3F0F3C, 0x3F0FEC, 0x3F129C, 0x3F1364, 0x3F156C, 0x3F179C, 0x3F1830}));
}

}  // namespace
