// The value texts of unit 0x3B8000 and the routine that runs on into unit
// 0x3BC000 (0x3BBC08-0x3BBFFF). Unit 0x3BC000 is this test's stand-in: its
// first entry notes the registers and the frame it is handed and returns the
// way its continuation does (ra and s0 to s2 from the frame, the frame
// released); every other entry, and every other unit, is a recording stub.
// The tables 0x51EC18, 0x51ECC8 and 0x51ECE8, the repeat count, the mode
// byte and the stubs' answers are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/003bc000/e_003bc000.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

namespace border_stand_in {

// What the continuation is handed.
struct Handed {
  u64 s0, s1, s2, v0, v1, sp, ra;
  u32 depth;
  std::array<u8, 0x40> frame;
};
inline std::vector<Handed> handed;

inline void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3BC000>;
  // Entry numbers start at 1, since addr[1] is the unit's first address; a number outside the
  // range is recorded as target 0.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  // Recording comes before the early return, so an arrival at the first entry also shows in the
  // outcome's call list, as target 0x3BC000.
  harness::stub_enter(c, target, d);
  if (e != 1) return;
  // Registers are read by number here: 16 to 18 are s0 to s2, 2 and 3 are v0 and v1, 29 is sp and
  // 31 is ra.
  const auto r = [&c](int n) { return c.gpr[n].lo; };
  Handed h{r(16), r(17), r(18), r(2), r(3), r(29), r(31), d, {}};
  // Kept in a local because the restores below read the frame through it and sp itself is changed
  // after them.
  const u32 sp = static_cast<u32>(r(29));
  std::memcpy(h.frame.data(), guest_ram::ram(sp), h.frame.size());
  handed.push_back(h);
  // the continuation's epilogue
  c.gpr[31].lo = guest_ram::rd64(sp + 0x30);
  c.gpr[18].lo = guest_ram::rd64(sp + 0x20);
  c.gpr[17].lo = guest_ram::rd64(sp + 0x10);
  c.gpr[16].lo = guest_ram::rd64(sp + 0x00);
  c.gpr[29].lo = sp + 0x40;
  // Setting pc to the restored ra returns straight to the border routine's caller, since that
  // routine ran on into this unit and did not call it.
  c.pc = static_cast<u32>(c.gpr[31].lo);
}

}  // namespace border_stand_in

void unit_003bc000(EeContext& c, u32 e, u32 d) { border_stand_in::enter(c, e, d); }
HARNESS_UNIT_STEP(003bc000)

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kPublish = 0x3BBC08, kModeText = 0x3BBC40, kThreeModes = 0x3BBD88, kCountText = 0x3BBE78,
              kTimeText = 0x3BBF00, kBorder = 0x3BBFD0;
constexpr u32 kPrinter = 0x3C6C60, kSplit = 0x3B6388, kSum = 0x3B0458, kCount = 0x397828, kAnswer = 0x3977B8;
// The value byte sits two bytes below the repeat count, with one spare byte between them. The two
// shown words are adjacent, so a single 8-byte span covers both.
constexpr u32 kRepeat = kGp - 0x7430, kValue = kGp - 0x7432, kShownValue = kGp - 0x6BC0, kShownCount = kGp - 0x6BBC,
              kClock = kGp - 0x74D8;
constexpr u32 kModeByte = 0x43B7F8;
constexpr u32 kModeTable = 0x51EC18, kThreeTable = 0x51ECC8, kCountTable = 0x51ECE8;

// 0x51EC18: entry k = (0x80000100 + k, the width, 0x90000200 + k); the
// widths odd and even, one above 640.
constexpr u32 kWidths[9] = {100, 101, 0, 640, 639, 641, 645, 0x7FFF, 2};
// Nine entries of 12 bytes make 0x6C bytes. The base numbers differ between the first and third
// words, so swapped fields are noticed.
void write_mode_table() {
  for (u32 k = 0; k < 9; ++k) {
    wr32(kModeTable + 12 * k, 0x80000100u + k);
    wr32(kModeTable + 12 * k + 4, kWidths[k]);
    wr32(kModeTable + 12 * k + 8, 0x90000200u + k);
  }
  // A copy that ran one word too far would put this value over the 0xCC fill in the frame.
  wr32(kModeTable + 0x6C, 0xEEEEEEEEu);  // past the table
}
// 0x51ECC8: entry j = (0xA0000010 + j, 0x8000 + 0x111 j, 0x0123 + 0x1010 j),
// the halfwords' bit 15 turned over by `flip` 0x8000.
u16 three_plus4(u32 j, u16 flip = 0) { return static_cast<u16>((0x8000 + 0x111 * j) ^ flip); }
// Unflipped, the +4 halfwords have bit 15 set and the +6 ones have it clear; flipping swaps that.
// Entry 1 holds 0x8111 and 0x1133, or 0x0111 and 0x9133, so both fields are tried with and without
// the sign bit.
u16 three_plus6(u32 j, u16 flip = 0) { return static_cast<u16>((0x0123 + 0x1010 * j) ^ flip); }
// All four entries are written because the routine copies 32 bytes, although the mode bytes that
// draw pick just the first three.
void write_three_table(u16 flip = 0) {
  for (u32 j = 0; j < 4; ++j) {
    wr32(kThreeTable + 8 * j, 0xA0000010u + j);
    wr16(kThreeTable + 8 * j + 4, three_plus4(j, flip));
    wr16(kThreeTable + 8 * j + 6, three_plus6(j, flip));
  }
}
// 0x51ECE8: entry j = (0xB0000020 + j, 0x8001 + j, 0x0042 + j).
void write_count_table() {
  for (u32 j = 0; j < 3; ++j) {
    wr32(kCountTable + 8 * j, 0xB0000020u + j);
    // Bit 15 is set so that a signed load of this halfword would give a different argument from
    // the unsigned one expected.
    wr16(kCountTable + 8 * j + 4, 0x8001 + j);
    wr16(kCountTable + 8 * j + 6, 0x0042 + j);
  }
}

class Values : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    border_stand_in::handed.clear();
  }

  // Builds the common starting state: a zeroed area below gp, a stack filled with 0xCC and the
  // three tables. A test passes its own changes in `more` and the spans it expects written in
  // `writes`.
  static harness::Setup setup(std::function<void(EeContext&)> more, Spans writes = {}) {
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  border_stand_in::handed.clear();
                                  std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                  // Bytes of the frame that a routine leaves unwritten keep 0xCC,
                                  // which lets tests check where its copies and saves end.
                                  std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                  write_mode_table();
                                  write_three_table();
                                  write_count_table();
                                  // Runs last so that a test can replace any of the defaults, as
                                  // the flipped three-entry table does.
                                  if (more) more(c);
                                }),
            .memory = {{ram(kGp - 0x8000), 0x8000}, {ram(kSp - 0x100), 0x100}},
            .writes = writes};
  }
};

// ---- 0x3BBC08 -----------------------------------------------------------------------------------------

TEST_F(Values, TheRepeatCountIsPublishedClamped) {
  // The limit of 999 is a signed comparison: 1000 and 5000 become 999, while 0x80000000 counts as
  // negative and is published unchanged. A count of 0 publishes 0 for the value as well, whatever
  // the value byte holds.
  const struct {
    u32 count;
    u8 value;
    u32 shown_value, shown_count;
    u64 cycles;
  } cases[] = {
      {0, 0x9C, 0, 0, 9},          {1, 0x9C, 0x9C, 1, 10},   {999, 7, 7, 999, 10},
      {1000, 7, 7, 999, 10},       {5000, 0x80, 0x80, 999, 10}, {0x80000000u, 1, 1, 0x80000000u, 10},
      {0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu, 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.count);
    const harness::Outcome o = harness::checked_run(kPublish, setup(
                                                                  [k](EeContext&) {
                                                                    wr32(kRepeat, k.count);
                                                                    ram(kValue)[0] = k.value;
                                                                    // A load wider than a byte would publish 0x5E9C in
                                                                    // place of 0x9C.
                                                                    ram(kValue)[1] = 0x5E;  // the neighbour
                                                                    wr32(kShownValue, 0x11111111);
                                                                    wr32(kShownCount, 0x22222222);
                                                                  },
                                                                  {{kShownValue, 8}}));
    EXPECT_EQ(rd32(kShownValue), k.shown_value);
    EXPECT_EQ(rd32(kShownCount), k.shown_count);
    // The limit stays in v0 on every path, including those where it was not applied.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 999u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0}));
  }
}

// ---- 0x3BBC40 -----------------------------------------------------------------------------------------

TEST_F(Values, TheModeBytesEntryIsCentred) {
  // The routine copies the table to its frame, takes the entry the mode byte selects and passes
  // the printer a horizontal position that centres the entry's width in 640.
  for (u32 mode = 0; mode < 9; ++mode) {
    SCOPED_TRACE(mode);
    const harness::Outcome o = harness::checked_run(kModeText, setup([mode](EeContext&) {
      ram(kModeByte)[0] = static_cast<u8>(mode);
      ram(kModeByte)[1] = 0xFF;
    }));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kPrinter}));
    const harness::StubCall& t = o.calls[0];
    // Widths above 640 give negative halves, and rounding matters for them: 645 gives -5 / 2 = -2
    // where an arithmetic shift would give -3, and 641 gives 0, not -1.
    const i32 half = (640 - static_cast<i32>(kWidths[mode])) / 2;  // toward zero
    EXPECT_EQ(t.a[0], 0x51EC88u);
    EXPECT_EQ(t.a[1], sx(static_cast<u32>(half)));
    EXPECT_EQ(t.a[2], 40u);
    EXPECT_EQ(t.a[3], 10u);
    EXPECT_EQ(t.t[0], 5u);
    EXPECT_EQ(t.t[1], sx(0x90000200u + mode)) << "the entry's +8";
    EXPECT_EQ(t.t[2], sx(0x80000100u + mode)) << "the entry's +0";
    EXPECT_EQ(t.t[3], kWidths[mode]) << "the width";
    // the copy on the frame, exactly 0x6C bytes
    EXPECT_EQ(std::memcmp(ram(kSp - 0x80), ram(kModeTable), 0x6C), 0);
    EXPECT_EQ(rd32(kSp - 0x80 + 0x6C), 0xCCCCCCCCu);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    // The product left in lo is the entry's byte offset, 12 bytes per entry.
    EXPECT_EQ(o.ctx.lo.lo, 12u * mode);
    // [12], three aligned passes of [13], [25], [3]
    EXPECT_EQ(o.cycles, 12u + 3 * 13 + 25 + 3);
  }
}

TEST_F(Values, TheModeByteIsUsedUnchecked) {
  // entry 9 lies past the copy: its width is the low word of the saved ra
  const harness::Outcome o = harness::checked_run(kModeText, setup([](EeContext&) { ram(kModeByte)[0] = 9; }));
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].t[3], 0x1000u);
  EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>((640 - 0x1000) / 2)));
}

// The table the routine copies is aligned, so only its aligned passes run
// from the start; the unaligned passes are entered at their head with a
// source one byte off: [21] each, [23] for the last, then the same [25] [3].
TEST_F(Values, TheUnalignedCopyPassesCopyTheSameBytes) {
  // The odd source address selects the unaligned passes. Starting at the loop head skips the code
  // that makes the frame, so the copy goes to the starting sp and upwards.
  constexpr u32 kFrom = 0x260001, kTo = kSp;  // the frame made above the starting sp
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                               std::memset(ram(kTo), 0xCC, 0x80);
                                               for (u32 i = 0; i < 0x70; ++i)
                                                 ram(kFrom)[i] = static_cast<u8>(0x81 + 7 * i);
                                               // This has to follow the byte pattern, which would
                                               // otherwise overwrite it. The width 400 gives the
                                               // position (640 - 400) / 2 = 120 expected below.
                                               wr32(kFrom + 12 * 2 + 4, 400);  // entry 2's width
                                               // The skipped start would have saved ra here, and
                                               // the tail reloads it to return.
                                               wr64(kTo + 0x70, 0x1000);        // the saved ra
                                               ram(kModeByte)[0] = 2;
                                               // These registers stand for what the skipped start
                                               // leaves: v1 is the source, v0 its end for the loop
                                               // and a1 the destination. Three passes of 0x20 bytes
                                               // reach 0x60, and the last 12 bytes are copied after
                                               // the loop.
                                               c.gpr[v1].lo = kFrom;
                                               c.gpr[v0].lo = kFrom + 0x60;
                                               c.gpr[a1].lo = kTo;
                                               c.gpr[a0].lo = 0x520000;
                                               c.gpr[a2].lo = 0x440000;
                                               c.gpr[t3].lo = kTo + 4;
                                               c.gpr[t2].lo = kTo + 8;
                                             }),
                         .memory = {{ram(kGp - 0x8000), 0x8000}, {ram(kTo), 0x80}},
                         .frame = 0x80};
  const harness::Outcome o = harness::checked_run(0x3BBC70, s);
  EXPECT_EQ(std::memcmp(ram(kTo), ram(kFrom), 0x6C), 0);
  EXPECT_EQ(rd32(kTo + 0x6C), 0xCCCCCCCCu) << "nothing past the 0x6C bytes";
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kPrinter}));
  EXPECT_EQ(o.calls[0].t[3], 400u);
  EXPECT_EQ(o.calls[0].a[1], 120u);
  EXPECT_EQ(o.calls[0].t[2], sx(rd32(kFrom + 24))) << "entry 2's +0 from the copy";
  EXPECT_EQ(o.calls[0].t[1], sx(rd32(kFrom + 32))) << "entry 2's +8 from the copy";
  // The tail releases 0x80 bytes that this run never reserved, so sp ends above where it began.
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x80);
  EXPECT_EQ(o.cycles, 21u + 21 + 23 + 25 + 3);
  harness::reset_run();
  // The two passes back leave once each.
  expect_checks_leave(0x3BBC70, s, 1 + 2);
}

// ---- 0x3BBD88 -----------------------------------------------------------------------------------------

TEST_F(Values, OnlyModeBytesThreeFourAndSevenDrawTheirEntry) {
  // The whole byte is compared: 0x83 shares its low bits with 3 but draws nothing. The entry order
  // is the reverse of the mode order, with 7, 4 and 3 taking entries 0, 1 and 2.
  const struct {
    u8 mode;
    int entry;  // -1: nothing
    u64 cycles;  // flag 0; a flag adds 2
  } cases[] = {{7, 0, 48}, {4, 1, 43}, {3, 2, 46}, {0, -1, 33}, {1, -1, 33}, {2, -1, 33},
               {5, -1, 32}, {6, -1, 32}, {8, -1, 32}, {0x83, -1, 32}, {0xFF, -1, 32}};
  for (const auto& k : cases) {
    // Each mode is run with both table versions and three flags. The flag 0x100000000 has an empty
    // low word and must still count as set, so the test is on all 64 bits.
    for (const u16 flip : {u16{0}, u16{0x8000}})
    for (const u64 flag : {u64{0}, u64{1}, u64{0x100000000}}) {
      SCOPED_TRACE(testing::Message() << "mode " << int(k.mode) << " flag " << flag << " flip " << flip);
      const harness::Outcome o = harness::checked_run(kThreeModes, setup([k, flag, flip](EeContext& c) {
        if (flip) write_three_table(flip);
        ram(kModeByte)[0] = k.mode;
        c.gpr[a0].lo = flag;
      }));
      // Checked before the early continue, because the copy is made even for modes that draw
      // nothing.
      EXPECT_EQ(std::memcmp(ram(kSp - 0x30), ram(kThreeTable), 32), 0) << "the copy on the frame";
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      if (k.entry < 0) {
        EXPECT_TRUE(o.calls.empty());
        EXPECT_EQ(o.cycles, k.cycles);
        continue;
      }
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kPrinter}));
      const harness::StubCall& t = o.calls[0];
      const u32 j = static_cast<u32>(k.entry);
      EXPECT_EQ(t.a[0], 0x51EC88u);
      // Without the flag the position is fixed at 40. With it, entry 0 gives 600 - 0x0123 = 309,
      // or 600 - 0x8123 = -32459 when flipped, so the halfword is read unsigned and the difference
      // may go negative.
      EXPECT_EQ(t.a[1], flag ? sx(600u - three_plus6(j, flip)) : 40u);
      EXPECT_EQ(t.a[2], 410u);
      EXPECT_EQ(t.a[3], 10u);
      EXPECT_EQ(t.t[0], 6u);
      EXPECT_EQ(t.t[1], three_plus4(j, flip)) << "the entry's +4, unsigned";
      EXPECT_EQ(t.t[2], sx(0xA0000010u + j));
      EXPECT_EQ(o.cycles, k.cycles + (flag ? 2 : 0));
    }
  }
}

// ---- 0x3BBE78 -----------------------------------------------------------------------------------------

TEST_F(Values, TheCountPicksTheEntryAndTheValueTheHalfword) {
  // The entry follows the number of digits: 1 to 9 takes entry 0, 10 to 99 entry 1, and 100 or
  // more entry 2. Zero and negative counts draw nothing, and the number shown stops at 999.
  const struct {
    u32 count;
    int entry;  // -1: returns through 0x3B89B8
    u32 shown;
    u64 cycles;
  } cases[] = {{0, -1, 0, 8},         {0xFFFFFFFFu, -1, 0, 8}, {0x80000000u, -1, 0, 8}, {1, 0, 1, 25},
               {9, 0, 9, 25},         {10, 1, 10, 27},         {99, 1, 99, 27},         {100, 2, 100, 27},
               {999, 2, 999, 27},     {1000, 2, 999, 27},      {5000, 2, 999, 27},      {0x7FFFFFFFu, 2, 999, 27}};
  for (const auto& k : cases) {
    // The value byte is used as a yes or no: 0 selects the halfword at +4, nonzero the one at +6.
    // 0x80 shows that a byte with just its top bit set counts as nonzero.
    for (const u8 value : {u8{0}, u8{0x80}}) {
      SCOPED_TRACE(testing::Message() << "count " << k.count << " value " << int(value));
      const harness::Outcome o = harness::checked_run(kCountText, setup([k, value](EeContext&) {
        wr32(kRepeat, k.count);
        ram(kValue)[0] = value;
      }));
      EXPECT_EQ(o.cycles, k.cycles);
      if (k.entry < 0) {
        EXPECT_TRUE(o.calls.empty());
        continue;
      }
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kPrinter}));
      const harness::StubCall& t = o.calls[0];
      const u32 j = static_cast<u32>(k.entry);
      EXPECT_EQ(t.a[0], 0x51ED00u);
      EXPECT_EQ(t.a[1], 0xFFFD0u);
      EXPECT_EQ(t.a[2], value ? 0x0042u + j : 0x8001u + j);
      EXPECT_EQ(t.a[3], 432u);
      EXPECT_EQ(t.t[0], 10u);
      EXPECT_EQ(t.t[1], 5u);
      EXPECT_EQ(t.t[2], sx(0xB0000020u + j));
      EXPECT_EQ(t.t[3], k.shown);
      // v1 still points at the halfword in the table itself, so the entry is read in place and not
      // from a copy. Count 10 with a nonzero value ends at 0x51ECE8 + 8 + 6 = 0x51ECF6.
      EXPECT_EQ(o.ctx.gpr[v1].lo, kCountTable + 8 * j + (value ? 6 : 4));
    }
  }
}

// ---- 0x3BBF00 -----------------------------------------------------------------------------------------

TEST_F(Values, TheValueAndTheFrameCountAreDrawn) {
  // Values up to 7, compared as signed, are always drawn. From 8 on the value is drawn just while
  // bit 0x20 of the clock is set; 0xFFDF has every other bit set, which shows that no other bit
  // matters.
  const struct {
    const char* what;
    u32 value;
    u16 clock;
    bool with_value;
    u64 cycles;
  } cases[] = {
      {"7", 7, 0, true, 40},
      {"negative", 0x80000000u, 0, true, 40},
      {"8 with bit 0x20", 8, 0x0020, true, 44},
      {"8 without", 8, 0xFFDF, false, 42},
      {"0x7FFFFFFF without", 0x7FFFFFFFu, 0x0010, false, 42},
  };
  // Three consecutive words in the routine's frame, through which the split routine hands back its
  // results.
  const u32 words = kSp - 0x50;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The stub has to fill the words itself, since the routine reads them after the call. As
    // little-endian words the bytes are 1, 59 and 99.
    harness::script(kSplit, {.writes = {{ram(words), {1, 0, 0, 0, 0x3B, 0, 0, 0, 0x63, 0, 0, 0}}}});
    const harness::Outcome o = harness::checked_run(kTimeText, setup([k](EeContext& c) {
      wr16(kClock, k.clock);
      c.gpr[a0].lo = sx(k.value);
      c.gpr[a1].lo = 0x57E40;
      c.gpr[a2].lo = sx(0xFFFFFF9C);
      c.gpr[a3].lo = 0x77;
    }));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kSplit, kPrinter, kPrinter}));
    EXPECT_EQ(o.calls[0].a[0], 0x57E40u);
    EXPECT_EQ(o.calls[0].a[1], words);
    EXPECT_EQ(o.calls[0].a[2], words + 4);
    EXPECT_EQ(o.calls[0].a[3], words + 8);
    const harness::StubCall& first = o.calls[1];
    EXPECT_EQ(first.a[0], k.with_value ? 0x51ED10u : 0x51ED28u);
    EXPECT_EQ(first.a[1], 11u);
    EXPECT_EQ(first.a[2], 0u);
    EXPECT_EQ(first.a[3], sx(0xFFFFFF9C));
    EXPECT_EQ(first.t[0], 0x77u);
    // The text without the value takes no such argument, so t1 is left unchecked in that case.
    if (k.with_value) {
      EXPECT_EQ(first.t[1], sx(k.value));
    }
    const harness::StubCall& time = o.calls[2];
    EXPECT_EQ(time.a[0], 0x51ED40u);
    EXPECT_EQ(time.a[1], 11u);
    EXPECT_EQ(time.a[2], 5u);
    // The second text is placed 130 further along: 0xFFFFFF9C is -100, which gives 30.
    EXPECT_EQ(time.a[3], sx(0xFFFFFF9C + 130));
    EXPECT_EQ(time.t[0], 0x77u);
    EXPECT_EQ(time.t[1], 1u);
    EXPECT_EQ(time.t[2], 0x3Bu);
    EXPECT_EQ(time.t[3], 0x63u);
    EXPECT_EQ(o.cycles, k.cycles);
    for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- 0x3BBFD0 across the border ---------------------------------------------------------------------------

TEST_F(Values, TheBorderRoutineHandsItsFrameAndAnswersToTheNextUnit) {
  for (const u64 side : {u64{0}, u64{1}}) {
    SCOPED_TRACE(side);
    harness::script(kSum, {.v0 = sx(0xFFFF8001)});
    harness::script(kCount, {.v0 = 3});
    // The answer has bits in its upper word alone, so passing on just 32 of them would lose it.
    harness::script(kAnswer, {.v0 = 0x100000000ull});
    const harness::Setup s = setup([side](EeContext& c) { c.gpr[a0].lo = side; });
    const harness::Outcome o = harness::checked_run(kBorder, s);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kSum, kCount, kAnswer, 0x3BC000}));
    ASSERT_EQ(border_stand_in::handed.size(), 1u) << "entered once, at its first entry";
    const border_stand_in::Handed& h = border_stand_in::handed[0];
    EXPECT_EQ(h.s0, side);
    EXPECT_EQ(h.s1, 3u) << "0x397828's answer";
    EXPECT_EQ(h.s2, sx(0xFFFF8001)) << "0x3B0458's answer";
    EXPECT_EQ(h.v0, 0x100000000ull) << "0x3977B8's answer";
    EXPECT_EQ(h.v1, kGp - 0x7440);
    EXPECT_EQ(h.sp, kSp - 0x40);
    EXPECT_EQ(h.ra, 0x3BBFFCu) << "the last call's return";
    // Running on into the next unit is not a call, so the depth stays the routine's own.
    EXPECT_EQ(h.depth + 1, o.calls[0].depth) << "the routine's own depth, one less than its calls'";
    u64 slot[4];
    std::memcpy(slot, h.frame.data(), 8);
    std::memcpy(slot + 1, h.frame.data() + 0x10, 8);
    std::memcpy(slot + 2, h.frame.data() + 0x20, 8);
    std::memcpy(slot + 3, h.frame.data() + 0x30, 8);
    EXPECT_EQ(slot[0], harness::register_mark(s0));
    EXPECT_EQ(slot[1], harness::register_mark(s1));
    EXPECT_EQ(slot[2], harness::register_mark(s2));
    EXPECT_EQ(slot[3], 0x1000u);
    // The saves are 8 bytes in 16-byte slots, which leaves the upper half of each slot with its
    // 0xCC fill.
    for (u32 i : {8u, 0x18u, 0x28u, 0x38u})
      for (u32 b = 0; b < 8; ++b) EXPECT_EQ(h.frame[i + b], 0xCC) << "the frame's other words untouched";
    EXPECT_EQ(o.calls[0].a[0], side) << "0x3B0458 with a0 unchanged";
    // [7] [2] [2] [1], no check at the border
    EXPECT_EQ(o.cycles, 12u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  }
}

// With every check forced to leave: the copy loop's two passes back leave
// once each; the branch back to 0x3B89B8, the forward jump to the printer
// and the run into 0x3BC000 never leave.
TEST_F(Values, OnlyTheCopyLoopsPassesBackCheckTheBudget) {
  const struct {
    const char* what;
    u32 start;
    std::function<void(EeContext&)> init;
    // The first dispatch is the start itself; anything above 1 is a check that left.
    u64 dispatches;
  } cases[] = {
      {"the mode text", kModeText, [](EeContext&) { ram(kModeByte)[0] = 4; }, 1 + 2},
      {"no count: back to 0x3B89B8", kCountText, [](EeContext&) { wr32(kRepeat, 0); }, 1},
      {"a count: J to the printer", kCountText, [](EeContext&) { wr32(kRepeat, 12); }, 1},
      {"the border", kBorder, [](EeContext&) {}, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    expect_checks_leave(k.start, setup(k.init), k.dispatches);
  }
}

// ---- the entry sweep ------------------------------------------------------------------------------------

using L = kit::UnitInfo<0x3B8000>;

// Starts execution at each listed entry, many of them in the middle of a routine, and requires
// that the run ends. The state is therefore built to give any of them readable pointers, finite
// loops and a return address.
TEST_F(Values, TheSweepEndsFromEveryEntryOfTheseFamilies) {
  const std::vector<u32> mine = harness::entries_in<L>({{0x3BB308, 0x3BB4E8}, {0x3BB938, 0x3BC000}});
  EXPECT_EQ(mine.size() - 1, 13u + 20 + 17);
  constexpr u32 kScratch = 0x260000;
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               // Comes first because the assignments below build on cleared
                               // registers. Register 0 is skipped, as it is fixed at zero on this
                               // processor.
                               for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                               std::memset(ram(kScratch), 0, 0x200);
                               std::memset(ram(kGp - 0x8000), 0, 0x8000);
                               write_mode_table();
                               write_three_table();
                               write_count_table();
                               // pointers the inner entries read through
                               for (u32 r : {v0, v1, a0, a1, a2, s0, s4, s6, t1, t2, t3, t4})
                                 c.gpr[r].lo = kScratch + 0x40;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               c.gpr[ra].lo = 0x1000;
                               // the frames' ra slots
                               for (u32 off : {0x10u, 0x20u, 0x30u, 0x40u, 0x70u, 0xB0u}) wr64(kSp + off, 0x1000);
                               for (u32 off : {0x20u, 0x30u}) wr64(kSp + off, 0x1000);
                               c.gpr[s3].lo = 0;  // the side loop counts from 0
                               // One entry needs a small number in s0. The others keep the scratch
                               // pointer given by the loop above, so this line must stay after it.
                               c.gpr[s0].lo = harness::sweep_address() == 0x3BB988 ? 4 : c.gpr[s0].lo;
                               // the copy loops: one pass from the source to its end
                               c.gpr[v0].lo = kScratch + 0x60;
                             },
                         .max_dispatches = 1000,
                         .writes = {{kScratch, 0x200}, {kGp - 0x8000, 0x8000}},
                         .frame = 0xC0};
  const std::vector<std::string> failures = harness::sweep_entries<L>(mine, s);
  // Failures are added one by one without stopping, so a single run lists every entry that did not
  // end properly.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
