// The printer's helpers in unit 0x3C4000 (with the harness probes): the
// colour word 0x3C68A8, the font set-up 0x3C68F0 that runs on into it, the
// layout of one character 0x3C69D8 and the queue's draw 0x3C6BD0. Unit
// 0x3CC000 is the test's recording stand-in; the fonts are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003c4000/text_fixture.h"

// Each test runs one routine on emulated memory through checked_run and compares registers, memory
// and cycle count with values worked out beside the case table. A shared setup clears memory, lays
// the game data, paints guard bytes round the record and the queue, and lets the case's own init
// write last. The record links the first three routines: its word at +0x1C is the colour, and the
// layout copies that word into a queue entry. The draw test fills the queue by hand, so it doesn't
// depend on the layout.
DRAW_SERVICES_UNIT()

namespace {

using namespace text_fixture;

constexpr u32 kRecord = 0x100000;  // the caller's font record
// Painted over the whole queue area before a run, so an entry that still reads 0xAB throughout was
// not written.
constexpr u8 kFill = 0xAB;
// A character list with top-bit bytes, first and within.
constexpr u32 kListTop = 0x521200;
// Six bytes for a font of 2 columns and 3 rows. 0xC2 sits at index 3 and 'C' at index 5, behind
// both top-bit bytes, so a search that extends list byte and character differently misses the
// first, and one that stops at a top-bit byte misses the second.
constexpr u8 kCharsTop[] = {0xC1, 'B', 0x7F, 0xC2, '?', 'C'};

class Glyphs : public TextTest {
 protected:
  // The order matters: init comes after the clearing and painting, so a case can overwrite the
  // defaults. The painted queue runs from two entries below kQueue to two past its capacity. A
  // count of -1 writes entry -1 and has its lower neighbour, entry -2, checked, so a narrower
  // margin would leave that check on unpainted bytes.
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes) {
    return {.init = from_marked(kSp, kGp,
                                [init](EeContext& c) {
                                  clear();
                                  game_data();
                                  std::memset(ram(kRecord - 0x20), 0x5A, 0x60);
                                  std::memset(ram(kQueue - 2 * kEntryBytes), kFill, (kCapacity + 4) * kEntryBytes);
                                  std::memcpy(ram(kListTop), kCharsTop, sizeof kCharsTop);
                                  init(c);
                                }),
            .memory = {{ram(kRecord - 0x20), 0x60}, {ram(kQueue - 2 * kEntryBytes), (kCapacity + 4) * kEntryBytes},
                       {ram(kCursor), 16}, {ram(kCount), 8}},
            .writes = std::move(writes)};
  }
};

// ---- 0x3C68A8 and 0x3C68F0 -------------------------------------------------------------

TEST_F(Glyphs, TheColourWordComesFromTheFontsTable) {
  // Only ids 10 and 11 have a table. Any other id tried, below or above, stores a zero word and
  // leaves 0x520000 in v0. The charges add up to 11 for font 10, 12 for font 11 and 8 for the
  // rest.
  const struct {
    i32 id;
    u32 number;
    u64 word, v0;
    u64 cycles;
  } cases[] = {
      {10, 0, colour10(0), kColours10, 3 + 4 + 4},
      {10, 5, colour10(5), kColours10, 3 + 4 + 4},
      {11, 7, colour11(7), kColours11, 3 + 3 + 2 + 4},
      {12, 3, 0, 0x520000, 3 + 3 + 2},
      {0, 3, 0, 0x520000, 3 + 3 + 2},
      {-1, 3, 0, 0x520000, 3 + 3 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.id << ", " << k.number);
    const harness::Outcome o = harness::checked_run(kColour, setup(
                                                                 [&k](EeContext& c) {
                                                                   c.gpr[a0].lo = kRecord;
                                                                   // The id goes in sign-extended, as a 32-bit value
                                                                   // sits in a 64-bit register, so -1 arrives with all
                                                                   // its bits set.
                                                                   c.gpr[a1].lo = sx(static_cast<u32>(k.id));
                                                                   c.gpr[a2].lo = k.number;
                                                                 },
                                                                 {{kRecord + 0x1C, 4}}));
    EXPECT_EQ(rd32(kRecord + 0x1C), k.word);
    // The words on either side of +0x1C must keep their 0x5A paint, which shows the store is
    // exactly four bytes wide.
    EXPECT_EQ(rd32(kRecord + 0x18), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(kRecord + 0x20), 0x5A5A5A5Au);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // v1 holds the colour word as a 32-bit load leaves it, so a word with its top bit set reads
    // back with the upper half all ones.
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(k.word)));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Glyphs, TheFontSetUpCopiesADescriptorAndRunsOnIntoTheColour) {
  // Ids other than 10 fall back to font 11's descriptor, yet their colour is 0, because the colour
  // step sees the caller's id and not the descriptor chosen. The last term of each charge is that
  // step's own total from the test above: 11, 12 or 8. Ids above 11 pay 5 at the start and ids
  // below 10 pay 7.
  const struct {
    i32 id;
    u32 descriptor;
    u32 colour;  // the word at +0x1C
    u64 cycles;
  } cases[] = {
      {10, kDescriptor10, colour10(kColourNumber10), 29 + 4 + 11},
      {11, kDescriptor11, colour11(kColourNumber11), 29 + 4 + 12},
      {12, kDescriptor11, 0, 5 + 17 + 4 + 8},
      {9, kDescriptor11, 0, 7 + 17 + 4 + 8},
      {0, kDescriptor11, 0, 7 + 17 + 4 + 8},
      {-1, kDescriptor11, 0, 7 + 17 + 4 + 8},
      {0x7FFFFFFF, kDescriptor11, 0, 5 + 17 + 4 + 8},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    const harness::Outcome o = harness::checked_run(kFont, setup(
                                                               [&k](EeContext& c) {
                                                                 c.gpr[a0].lo = kRecord;
                                                                 c.gpr[a1].lo = sx(static_cast<u32>(k.id));
                                                               },
                                                               {{kRecord, 0x20}}));
    std::array<u8, 0x20> want;
    // The descriptor supplies the first 0x1C bytes and the colour step the last four, so the
    // expected record is joined from two sources and compared whole.
    std::memcpy(want.data(), ram(k.descriptor), 0x1C);
    std::memcpy(want.data() + 0x1C, &k.colour, 4);
    EXPECT_EQ(std::memcmp(ram(kRecord), want.data(), 0x20), 0) << "the record, every byte";
    EXPECT_EQ(rd32(kRecord - 4), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(kRecord + 0x20), 0x5A5A5A5Au);
    EXPECT_EQ(o.ctx.gpr[t4].lo, kRecord);
    EXPECT_EQ(o.ctx.gpr[a1].lo, sx(static_cast<u32>(k.id))) << "the caller's id on into the colour";
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3C69D8 ----------------------------------------------------------------------------

struct Font {
  i32 id, cols, rows, w, h;
  u32 list;
};
constexpr Font kFont11{11, 16, 6, kW11, kH11, kList11};
constexpr Font kFont10{10, 8, 4, kW10, kH10, kList10};
// Two arbitrary words that must come out unchanged as the first two words of the queue entry.
constexpr u32 kExtra = 0x9E3779B9, kColourWordOf = 0xC0FFEE01;
// kX doesn't fit in 16 bits, so the entry must hold 0x2345 while the cursor keeps the full value.
// kY is stored as 0xFFFD.
constexpr i32 kX = 0x12345, kY = -3;

void put_record(const Font& f) {
  // The order is the record's layout, one word each from +0x00. The colour word therefore lands at
  // +0x1C, where the colour routine stores it.
  const u32 d[8] = {static_cast<u32>(f.id), static_cast<u32>(f.cols), static_cast<u32>(f.rows),
                    static_cast<u32>(f.w),  static_cast<u32>(f.h),    f.list,
                    kExtra,                 kColourWordOf};
  std::memcpy(ram(kRecord), d, sizeof d);
}

// The charges of 0x3C69D8's search: nothing to search, glyph 0 at once,
// found at k after k - 1 misses, or not among n.
u64 search(i32 count, i32 found, i32 n) {
  if (count <= 0) return 12 + 2;
  if (found == 0) return 12 + 3 + 2;
  if (found > 0) return 12 + 3 + 3 + 7 * static_cast<u64>(found - 1) + 9;
  return 12 + 3 + 3 + 7 * static_cast<u64>(n - 1) + 4;
}

TEST_F(Glyphs, OneCharacterIsFoundQueuedAndAdvanced) {
  struct Case {
    const char* what;
    Font font;
    i8 ch;
    i32 scale;
    u32 measure;
    i32 count;    // the queue's count before
    i32 found;    // the list index found, -1 none
    i32 glyph;    // the glyph drawn
    i32 advance;  // v0
    bool queued;
    bool a_step;  // font 10's 'A'
  };
  // These fonts bend one property each. Rows of 0 or less make the product non-positive, so
  // nothing is searched and glyph 0 is used. Two negative factors give +96, and the search goes
  // ahead as usual.
  const Font zero_rows{11, 16, 0, kW11, kH11, kList11}, negative{11, 16, -2, kW11, kH11, kList11};
  const Font odd{11, 16, 6, 15, 16, kList11}, other{12, 16, 6, kW11, kH11, kList11};
  const Font top{11, 2, 3, kW11, kH11, kListTop}, both_negative{11, -16, -6, kW11, kH11, kList11};
  const Font narrow{11, 16, 6, -kW11, kH11, kList11};
  // Font 11 advances by scale x width / 10, truncated toward zero: 5 x 15 / 10 gives 7 and -5 x 15
  // / 10 gives -7. Font 10 advances by a width of the character's own, and other fonts by 0. A
  // space, a measuring call and a full queue queue nothing but still advance the cursor.
  const Case cases[] = {
      {"font 11 'B'", kFont11, 'B', 10, 0, 5, 0x22, 0x22, 12, true, false},
      {"glyph 0 at once", kFont11, '?', 10, 0, 0, 0, 0, 12, true, false},
      {"not in the list", kFont11, static_cast<i8>(0x80), 10, 0, 0, -1, 0, 12, true, false},
      {"no rows", zero_rows, 'B', 10, 0, 0, -1, 0, 12, true, false},
      {"negative rows", negative, 'B', 10, 0, 0, -1, 0, 12, true, false},
      {"a space", kFont11, ' ', 10, 0, 3, 0x1F, 0x1F, 12, false, false},
      {"measure only", kFont11, 'B', 10, 1, 3, 0x22, 0x22, 12, false, false},
      {"the last free entry", kFont11, 'B', 10, 0, 99, 0x22, 0x22, 12, true, false},
      {"a full queue", kFont11, 'B', 10, 0, 100, 0x22, 0x22, 12, false, false},
      {"font 10 'A' steps back", kFont10, 'A', 10, 0, 0, 0, 0, 5, true, true},
      {"font 10 'A' at 1.5", kFont10, 'A', 15, 0, 0, 0, 0, 7, true, true},
      {"font 10 'B'", kFont10, 'B', 10, 0, 0, 16, 16, 7, true, false},
      {"a negative advance", kFont10, 'F', 15, 0, 0, 20, 20, -4, true, false},
      {"another font advances nothing", other, 'B', 10, 0, 0, 0x22, 0x22, 0, true, false},
      {"scale 15, cell 16", kFont10, 'C', 15, 0, 0, 17, 17, 12, true, false},
      {"scale 5, cell 15", odd, 'B', 5, 0, 0, 0x22, 0x22, 7, true, false},
      {"scale -5, cell 15", odd, 'B', -5, 0, 0, 0x22, 0x22, -7, true, false},
      {"top-bit list bytes, a top-bit character found", top, static_cast<i8>(0xC2), 10, 0, 0, 3, 3, 12, true, false},
      {"a character past top-bit list bytes", top, 'C', 10, 0, 0, 5, 5, 12, true, false},
      {"negative columns and rows", both_negative, 'B', 10, 0, 0, 0x22, 0x22, 12, true, false},
      {"a negative cell width", narrow, 'B', 10, 0, 0, 0x22, 0x22, -12, true, false},
      {"font 10 'A' at -1.5", kFont10, 'A', -15, 0, 0, 0, 0, -7, true, true},
      {"a negative count queues before the queue", kFont11, 'B', 10, 0, -1, 0x22, 0x22, 12, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Spans writes = text_writes();
    // Entry -1 lies below the queue, so this case alone needs the permitted writes widened.
    if (k.count < 0) writes.push_back({kQueue - kEntryBytes, kEntryBytes});
    const harness::Outcome o = harness::checked_run(kLayout, setup(
                                                                 [&k](EeContext& c) {
                                                                   put_record(k.font);
                                                                   const i32 cursor[4] = {kX, kY, 7, 8};
                                                                   std::memcpy(ram(kCursor), cursor, 16);
                                                                   wr32(kCount, static_cast<u32>(k.count));
                                                                   c.gpr[a0].lo = kRecord;
                                                                   // The bits above the low byte are set on purpose: a
                                                                   // search that compared more than the byte would find
                                                                   // nothing.
                                                                   c.gpr[a1].lo = 0x5500 | static_cast<u8>(k.ch);
                                                                   c.gpr[a2].lo = sx(static_cast<u32>(k.scale));
                                                                   c.gpr[a3].lo = k.measure;
                                                                 },
                                                                 writes));
    // Font 10's 'A' is moved back by six tenths of the scale before it is queued: 6 at scale 10, 9
    // at 15 and -9 at -15. The step stays in the cursor, so at scale 10 the net move is -6 + 5 =
    // -1.
    const i32 step = k.a_step ? k.scale * 6 / 10 : 0;
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.advance)));
    EXPECT_EQ(static_cast<i32>(rd32(kCursor)), kX - step + k.advance);
    EXPECT_EQ(static_cast<i32>(rd32(kCursor + 4)), kY);
    EXPECT_EQ(static_cast<i32>(rd32(kCount)), k.count + (k.queued ? 1 : 0));
    // The entry, every byte, and its neighbours.
    const u32 at = kQueue + kEntryBytes * static_cast<u32>(k.count);  // one entry before it for -1
    if (k.queued) {
      // Glyph 0x22 in 16 columns is column 2, row 2. With -16 columns the truncating division
      // gives column 2 and row -2, and the negative offset wraps when stored as a halfword.
      const i32 col = k.glyph % k.font.cols, row = k.glyph / k.font.cols;
      const u16 h[8] = {static_cast<u16>(kX - step), static_cast<u16>(kY),
                        static_cast<u16>(k.scale * k.font.w / 10), static_cast<u16>(k.font.h * k.scale / 10),
                        static_cast<u16>(col * k.font.w), static_cast<u16>(row * k.font.h),
                        static_cast<u16>(k.font.w), static_cast<u16>(k.font.h)};
      EXPECT_EQ(rd32(at), kExtra);
      EXPECT_EQ(rd32(at + 4), kColourWordOf);
      for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd16(at + 8 + 2 * i), h[i]) << "halfword +0x" << std::hex << 8 + 2 * i;
    } else {
      for (u32 i = 0; i < kEntryBytes; ++i) EXPECT_EQ(*ram(at + i), kFill) << "nothing queued";
    }
    // The entries before and after must keep their paint, whether or not this one was written.
    for (u32 i = 0; i < kEntryBytes; ++i) {
      EXPECT_EQ(*ram(at - kEntryBytes + i), kFill);
      EXPECT_EQ(*ram(at + kEntryBytes + i), kFill);
    }
    // Charges: the search, the position, the 'A' step, the queue, the advance.
    const i32 n = k.font.cols * k.font.rows;
    // For the first case this comes to 258 for the search, 58 for placing and queueing, 15 for the
    // advance and 3 to return, 334 in all. The measure flag is tested before the space, hence 3
    // against 5. A full queue saves just the 35 of filling the entry.
    u64 want = search(n, k.found, n);
    const bool skip = k.measure != 0 || k.ch == ' ';
    if (skip) {
      want += k.measure != 0 ? 3 : 5;
    } else {
      want += 8 + 8 + (k.font.id == 10 ? 3 + (k.a_step ? 9 + 1 : 0) : 1) + 3 + (k.count < 100 ? 35 : 0) + 3;
    }
    want += k.font.id == 10 ? 9 + 6 : k.font.id == 11 ? 9 + 6 : 7;
    want += 3;
    EXPECT_EQ(o.cycles, want);
    EXPECT_TRUE(draw_services::calls().empty());
  }
}

TEST_F(Glyphs, TheAdvanceLeavesItsQuotientAndRemainderInLo1AndHi1) {
  const harness::Outcome o = harness::checked_run(kLayout, setup(
                                                               [](EeContext& c) {
                                                                 put_record(kFont10);
                                                                 // A small cursor makes the sum easy to follow: 'F'
                                                                 // at scale 15 advances by -4, so 50 becomes 46.
                                                                 wr32(kCursor, 50);
                                                                 wr32(kCount, 0);
                                                                 c.gpr[a0].lo = kRecord;
                                                                 c.gpr[a1].lo = 'F';
                                                                 c.gpr[a2].lo = 15;
                                                                 c.gpr[a3].lo = 0;
                                                               },
                                                               text_writes()));
  EXPECT_EQ(o.ctx.lo.hi, sx(static_cast<u32>(-4))) << "-45 / 10 truncates toward zero";
  EXPECT_EQ(o.ctx.hi.hi, sx(static_cast<u32>(-5)));
  EXPECT_EQ(o.ctx.gpr[t4].lo, sx(static_cast<u32>(-4)));
  EXPECT_EQ(rd32(kCursor), 46u);
  // The advance's product last in LO and HI: 15 x -3.
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-45)));
  EXPECT_EQ(o.ctx.hi.lo, sx(0xFFFFFFFF));
}

// ---- 0x3C6BD0 ----------------------------------------------------------------------------

TEST_F(Glyphs, TheQueueIsDrawnLastFirst) {
  // Counts of 0 and -1 must draw nothing. A count of 1 must leave out entries 1 and 2, which are
  // filled in every run.
  for (const i32 count : {0, -1, 1, 3}) {
    SCOPED_TRACE(count);
    const harness::Outcome o = harness::checked_run(kDrawQueue, setup(
                                                                    [count](EeContext&) {
                                                                      for (u32 e = 0; e < 3; ++e) {
                                                                        const u32 at = kQueue + kEntryBytes * e;
                                                                        wr32(at, 0x80000000u | e);
                                                                        wr32(at + 4, 0x11110000u + e);
                                                                        for (u32 i = 0; i < 8; ++i)
                                                                          wr16(at + 8 + 2 * i, ((i + e) % 2 ? 0x8000u : 0x100u) + 0x10 * e + i);
                                                                      }
                                                                      wr32(kCount, static_cast<u32>(count));
                                                                      // The top bit is set so that the sign extension of
                                                                      // the path word shows in the first argument.
                                                                      wr32(kPath, 0xFFFFFFFE);
                                                                    },
                                                                    {}));
    const auto& calls = draw_services::calls();
    ASSERT_EQ(calls.size(), static_cast<size_t>(count > 0 ? count : 0));
    for (u32 n = 0; n < calls.size(); ++n) {
      // With a count of 3 the calls take entries 2, 1 and 0.
      const u32 e = static_cast<u32>(count) - 1 - n;
      // Each halfword with its top bit set in one entry and clear in the next.
      const auto half = [e](u32 i) { return sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(((i + e) % 2 ? 0x8000u : 0x100u) + 0x10 * e + i)))); };
      EXPECT_EQ(calls[n].target, kSprite);
      EXPECT_EQ(calls[n].r[0], sx(0xFFFFFFFE)) << "the packet path word";
      EXPECT_EQ(calls[n].r[1], sx(0x80000000u | e));
      EXPECT_EQ(calls[n].r[2], 0x11110000u + e);
      // Each call has eleven arguments. Eight go in registers, so the first five halfwords follow
      // the three words there and the last three go on the stack.
      for (u32 i = 0; i < 5; ++i) EXPECT_EQ(calls[n].r[3 + i], half(i)) << "entry " << e << " halfword " << i;
      for (u32 i = 0; i < 3; ++i) EXPECT_EQ(calls[n].stack[i], static_cast<u32>(half(5 + i))) << "stack word " << i;
    }
    EXPECT_EQ(static_cast<i32>(rd32(kCount)), count) << "the count stays";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The list names the registers exempt from the check. sp is among them, which is why it is
    // compared on its own above.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, sp, gp, ra}));
    // An empty or negative queue costs 12, one entry 36 and three entries 78.
    EXPECT_EQ(o.cycles, 7u + 5 + (count > 0 ? 3 + 21 * static_cast<u64>(count) : 0));
  }
}

}  // namespace
