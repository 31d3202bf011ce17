// The overlay's draw packets of unit 0x3DC000: every word of the state,
// terminator, glyph and icon packets at the buffer the get routine hands
// out (unit 0x398000 a scripted recording stub), the close at the packet's
// end, the no-buffer paths, the glyph cell of a code, the palettes by code,
// the cell table (a fixture) with its mirrors, and the charges of each path.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/overlay_packets.h"
#include "tests/generated/common/packet_words.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;
using namespace packet_words;
using namespace overlay_packets;

constexpr u32 kState = 0x3DECE0, kTerminator = 0x3DED90, kGlyph = 0x3DEDD8, kIcon19Clamp = 0x3DEF98,
              kIcon19 = 0x3DF150, kIcon15Clamp = 0x3DF2F0, kIcon15 = 0x3DF500;
// Address of the record that the glyph routine reads: x as a signed halfword at +0, y at +2 and
// four colour bytes at +4.
constexpr u32 kPen = 0x230000;

class Overlay : public Fixture<0x3DC000, 0x398000> {};

// The icon routines take x, y and code in a0 to a2. The glyph tests reuse the same slots for the
// address of the pen record and the code, leaving a2 as filler. A buffer of 0 makes the get
// routine answer no buffer.
harness::Setup setup(u64 x, u64 y, u64 code, u32 buffer) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                prepare(buffer);
                                put_cells();
                                c.gpr[a0].lo = x;
                                c.gpr[a1].lo = y;
                                c.gpr[a2].lo = code;
                              }),
          .memory = {{ram(kBuffer), kArea}},
          .writes = {{kBuffer, kArea}}};
}

// The words are 64 bits each, so the close is expected 8 bytes further on per word: the ten words
// of the state packet end at +80. The stack pointer and s0 to s7 must come back with the values
// they had on entry.
void expect_run(u32 start, const harness::Setup& s, const std::vector<u64>& words, u64 cycles) {
  const harness::Outcome o = harness::checked_run(start, s);
  expect_packet(o, words);
  expect_closed(o, 8 * static_cast<u32>(words.size()));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  EXPECT_EQ(o.cycles, cycles);
}

// The early exit has to restore the stack pointer and s0 to s7 just as the drawing path does.
void expect_nothing(u32 start, const harness::Setup& s, u64 cycles) {
  const harness::Outcome o = harness::checked_run(start, s);
  expect_nothing_written(o);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  EXPECT_EQ(o.cycles, cycles);
}

TEST_F(Overlay, StateAndTerminator) {
  // The low bits of the tag count four value and register pairs, which gives 2 + 4 * 2 = 10 words.
  // Bit 15, the end-of-packet flag, is clear here and set in the terminator, whose count is 0.
  expect_run(kState, setup(0, 0, 0, kBuffer),
             {0x118B000000000004ull, 0xEEEE, 0x44, 0x43, 0, 0x09, 1, 0x15, 0x5000D, 0x48}, 41);
  expect_run(kTerminator, setup(0, 0, 0, kBuffer), {0x018B000000008000ull, 0}, 16);
  expect_nothing(kState, setup(0, 0, 0, 0), 9);
  expect_nothing(kTerminator, setup(0, 0, 0, 0), 9);
}

TEST_F(Overlay, GlyphCellsByCode) {
  const struct {
    u32 code;
    i16 x, y;
  } cases[] = {{0x41, 100, 50}, {0x21, -20, 400}, {0x7F, 639, 0}, {0x1F, 3, 7}, {0xFF, 0, -8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << k.code);
    harness::Setup s = setup(kPen, k.code, 0x5555, kBuffer);
    // The pen record has to be filled in here because setup only passes its address.
    s.init = harness::chained(s.init, [&k](EeContext&) {
               wr16(kPen, static_cast<u16>(k.x));
               wr16(kPen + 2, static_cast<u16>(k.y));
               wr32(kPen + 4, 0x44332211);  // A 0x11, B 0x22, G 0x33, R 0x44
             }).init;
    expect_run(kGlyph, s, glyph_words(k.x, k.y, k.code), 107);
  }
  const std::vector<u64> a = glyph_words(100, 50, 0x41);
  // In sixteenths of a texel, 200 is 12.5 and 648 is 40.5. The opposite corner at 392 and 936 is
  // 24.5 and 58.5, so the cell spans 12 by 18 texels.
  EXPECT_EQ(a[8], pair(648, 200)) << "'A': column 1, row 2";
  EXPECT_EQ(a[12], pair(936, 392));
}

TEST_F(Overlay, GlyphOfASpaceOrWithoutBufferDrawsNothing) {
  for (const auto& [code, buffer] : {std::pair{0x20u, kBuffer}, std::pair{0x41u, 0u}}) {
    SCOPED_TRACE(testing::Message() << "code " << code << " buffer " << buffer);
    const harness::Outcome o = harness::checked_run(kGlyph, setup(kPen, code, 0, buffer));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kGet}));
    // Both exits leave 0x20 in v0, even for code 0x41, so v0 tells a caller neither the code nor
    // whether a buffer was found. A space still asks for a buffer but never closes it.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x20u);
    for (u32 i = 0; i < kArea; ++i) ASSERT_EQ(ram(kBuffer)[i], kMark);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Overlay, PaletteIconsByCode) {
  for (u32 c : {0x00u, 0x0Fu, 0x10u, 0x1Fu, 0x35u}) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c);
    expect_run(kIcon19Clamp, setup(40, 30, c, kBuffer), icon19_words(true, 40, 30, c, 0x720), 104);
    expect_run(kIcon19, setup(40, 30, c, kBuffer), icon19_words(false, 40, 30, c, 0x71E), 99);
  }
  // The clamped packet has one more pair ahead of the vertex, hence index 12 against 10. Y sits in
  // the upper half of the word, and 0x720 - 0x71E = 2 pixels gives 2 * 16 = 32.
  EXPECT_EQ(icon19_words(true, 40, 30, 0, 0x720)[12] - icon19_words(false, 40, 30, 0, 0x71E)[10], 32ull << 32)
      << "0x3DF150 two pixels (32 in 12.4) higher";
  // COU starts at bit 6, so 12 << 6 is 0x300. COV starts at bit 12, and the low 4 is the width
  // field.
  EXPECT_EQ(icon19_words(true, 0, 0, 0x1F, 0x720)[2], (0xFDull << 12) | (0x300 << 0) | 4) << "COU 12, COV 253";
  expect_nothing(kIcon19Clamp, setup(40, 30, 1, 0), 17);
  expect_nothing(kIcon19, setup(40, 30, 1, 0), 17);
}

TEST_F(Overlay, CellIconsWithTheirMirrorsAndPalettes) {
  for (u32 c : {0x00u, 0x01u, 0x02u, 0x03u, 0x0Cu, 0x15u, 0x1Eu, 0x1Fu, 0x20u, 0x28u}) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c);
    // The low three bits of the code pick the entry, so 0x15 uses entry 5 and 0x28 entry 0. Bit 0
    // of the entry's second field mirrors the cell and costs one more cycle.
    const bool mirrored = kCellTable[c & 7][1] & 1;
    expect_run(kIcon15Clamp, setup(200, 120, c, kBuffer), icon15_words(true, 200, 120, c, false),
               119 + (mirrored ? 1 : 0));
    // Only the exact code 0x20 reaches entry 8 here; 0x28 still falls to entry 0.
    const bool mirrored8 = kCellTable[c == 0x20 ? 8 : (c & 7)][1] & 1;
    expect_run(kIcon15, setup(200, 120, c, kBuffer), icon15_words(false, 200, 120, c, true),
               117 + (mirrored8 ? 1 : 0));
  }
  // Code 0x20: entry 8 (cell 9, mirrored) and COV 239 in 0x3DF500; entry 0 in 0x3DF2F0.
  const std::vector<u64> space = icon15_words(false, 0, 0, 0x20, true);
  EXPECT_EQ(space[2], (239ull << 12) | 4);
  // Cell 9 starts at 9 * 16 = 144 texels, so U runs backwards from 159.5 to 144.5 while V rises
  // from 200.5 to 214.5.
  EXPECT_EQ(space[8], pair(0xC88, 9 * 256 + 0xF8)) << "mirrored U from +0xF8";
  EXPECT_EQ(space[12], pair(0xD68, 9 * 256 + 8)) << "down to +8";
  expect_nothing(kIcon15Clamp, setup(0, 0, 1, 0), 18);
  expect_nothing(kIcon15, setup(0, 0, 1, 0), 18);
}

}  // namespace
