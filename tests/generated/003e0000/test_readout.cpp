// The readout panel by display mode (0x3E3178) of unit 0x3E0000, with the
// game's random generator (unit 0x40C000) real over a fixture record whose
// seed gives the chosen r, the formatted-text routine and the packet
// buffer's get routine recording stubs (the get routine answers 0, so the
// sprite routine shows its arguments in the get call): one random number in
// every call, the dispatch, every text call of modes 0 and 1 with its values
// (step 6's positive 64-bit t2), the two columns' table words, the mode-3
// rows and layers, the tail jumps and the charges of each path. Mode 2 from
// p = 17 on, through the lattice and the three panels, has its own test.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/003e0000/readout_fixtures.h"

namespace {

using namespace readout_fixtures;
using U = kit::UnitInfo<0x3E0000>;

constexpr u32 kReadout = 0x3E3178, kEnd = 0x3E38F0;

// The entries of mode 2 reach the lattice's scissor and the panels' matrix
// routines: recording stubs.
class Readout : public Fixture<0x3E0000, 0x40C000, 0x398000, 0x3C4000, 0x3D8000, 0x348000, 0x354000> {};

harness::Setup readout_setup(i16 mode, i16 p, u32 r, u64 index = 0x25) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                put_record(p, mode);
                                put_game_data();
                                put_generator(seed_before(r));
                                harness::script(kGet, {.v0 = 0});
                                c.gpr[a0].lo = index;
                                c.fpr[20] = 0x3F123456;
                                c.fpr[21] = 0xBF654321;
                              }),
          .memory = read_only(),
          .writes = {{kSeed, 4}}};
}

u32 after_one(u32 r) {
  u32 seed = seed_before(r);
  step(seed);
  return seed;
}

std::vector<Text> mode01_texts(i16 mode, i16 p16, u32 r) {
  const u32 p = static_cast<u32>(static_cast<i32>(p16));
  const u32 q = p & 0xFF, s = r >> 6, u = r >> 8, w = p & 0x2FF80;
  std::vector<Text> t = {
      {0x5F6978, {11}},
      {0x5231A8, {kC, 228, 360, 1, 6, sx(s + q + 0x02400875)}},
      {0x5231C8, {kC, 228, 370, 1, 6, sx(s + q + 0x78)}},
      {0x5231E8, {kC, 228, 390, 1, 6, sx((p & 0x7C00) + u + 0x0466A7E0)}},
      {0x523208, {kC, 228, 400, 1, 6, sx(w + u + 0x7E902805)}},
      {0x523228, {kC, 404, 400, 2, 6, u64{0x8DA0C478} + sx(w + s)}},
      {0x523248, {kC, 404, 410, 2, 6, sx(((p << 4) & 0x2FF0) + (r >> 11) + 0x49FD6CD3)}},
  };
  const i32 d = static_cast<i32>(p16) / 4;
  for (i32 i = 0; i < 10; ++i)
    t.push_back({0x523268, {50, static_cast<u64>(80 + 10 * i), 3, 6, sx(word(column_index(d, i, 30)))}});
  if (mode == 1) {
    t.push_back({0x523278, {kC, 228, 380, 1, 6}});
    t.push_back({0x523298, {kC, 228, 420, 1, 6}});
  } else {
    t.push_back({0x5232B8, {kC, 228, 380, 1, 6, sx(r + 0x7B)}});
    t.push_back({0x5232D8, {kC, 228, 420, 1, 6, sx(r >> 12)}});
  }
  return t;
}

u64 own(const harness::Setup& s) { return harness::own_cycles(kReadout, kReadout, kEnd, s).own; }

// ---- the dispatch

TEST_F(Readout, OneRandomNumberAndNothingElseOutsideTheFourModes) {
  for (i16 mode : {4, -1, 0x7FFF, -32768}) {
    SCOPED_TRACE(mode);
    const harness::Setup s = readout_setup(mode, 0x44, 0x13572468);
    const harness::Outcome o = harness::checked_run(kReadout, s);
    EXPECT_TRUE(o.calls.empty()) << "only the generator, which runs real";
    EXPECT_EQ(rd32(kSeed), after_one(0x13572468));
    expect_restored(o.ctx);
    EXPECT_EQ(own(s), 16u + 6 + 19);
    EXPECT_EQ(o.cycles, 16u + 6 + 19 + 12);
    // Its only stores: the frame's saves, then the generator's seed.
    std::vector<std::pair<u32, u32>> stores;
    for (const harness::Span& k : o.stores) stores.push_back({k.addr, k.size});
    std::vector<std::pair<u32, u32>> want;
    for (u32 off = 0x10; off <= 0xA0; off += 0x10) want.push_back({kSp - 0xC0 + off, 8});
    want.insert(want.end(), {{kSp - 0xC0 + 0xB0, 4}, {kSp - 0xC0 + 0xB8, 4}, {kSeed, 4}});
    EXPECT_EQ(stores, want);
  }
}

TEST_F(Readout, ModeTwoBelowSeventeenReturnsAtOnce) {
  for (i16 p : {16, 0, -5, -32768}) {
    SCOPED_TRACE(p);
    const harness::Setup s = readout_setup(2, p, 0x7FFFFFFF);
    const harness::Outcome o = harness::checked_run(kReadout, s);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd32(kSeed), after_one(0x7FFFFFFF));
    expect_restored(o.ctx);
    EXPECT_EQ(own(s), 16u + 6 + 3 + 13);
  }
}

// ---- modes 0 and 1

TEST_F(Readout, ModesZeroAndOneTextsInOrderWithTheirValues) {
  const struct {
    i16 mode, p;
    u32 r;
  } cases[] = {{0, 0x1234, 0x7FFFFFFF}, {1, 0x1234, 0x7FFFFFFF}, {0, -5, 0x40000000}, {1, -5, 0x00000001},
               {0, 3, 0x7FFFFF90},      {1, 0x7FFF, 0},          {0, -32768, 0x5A5A5A5A}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " p " << k.p << " r 0x" << std::hex << k.r);
    const harness::Setup s = readout_setup(k.mode, k.p, k.r);
    const harness::Outcome o = harness::checked_run(kReadout, s);
    expect_texts(o, mode01_texts(k.mode, k.p, k.r));
    EXPECT_EQ(rd32(kSeed), after_one(k.r));
    EXPECT_TRUE(gets(o).empty());
    // The last text is the tail jump's: the frame released, then back to the caller.
    const harness::StubCall& last = o.calls.back();
    EXPECT_EQ(last.target, kText);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    expect_restored(o.ctx);
    EXPECT_EQ(own(s), 16u + 6 + 9 + 14 + 12 + 16 + 17 + 14 + 16 + 8 + 20 * 10 + 14 + (k.mode == 0 ? 23 : 22));
  }
}

// The ending follows the mode read again after the column: a text call that
// changes it picks the other ending (any mode but 1 takes mode 0's).
TEST_F(Readout, ModesZeroAndOneEndByTheModeReadAgain) {
  const struct {
    i16 mode, later;
    std::vector<u8> bytes;
  } cases[] = {{0, 1, {0x01, 0x00}}, {1, 2, {0x02, 0x00}}, {1, -1, {0xFF, 0xFF}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << ", then " << k.later);
    harness::Setup s = readout_setup(k.mode, 0x1234, 0x5A5A5A5A);
    s.init = harness::chained(s.init, [&](EeContext&) {
               harness::script(kText, {.writes = {{ram(kR + 4), k.bytes}}});
             }).init;
    const harness::Outcome o = harness::checked_run(kReadout, s);
    const u64 charge = own(s);
    harness::script(kText, {});
    expect_texts(o, mode01_texts(k.later == 1 ? 1 : 0, 0x1234, 0x5A5A5A5A));
    expect_restored(o.ctx);
    EXPECT_EQ(charge, 16u + 6 + 9 + 14 + 12 + 16 + 17 + 14 + 16 + 8 + 20 * 10 + 14 + (k.later == 1 ? 22 : 23));
  }
}

// Step 6's value reaches the text routine as a positive 64-bit number.
TEST_F(Readout, StepSixPassesAZeroExtendedSum) {
  const harness::Outcome o = harness::checked_run(kReadout, readout_setup(0, -5, 0x7FFFFFFF));
  const std::vector<harness::StubCall> texts = stub_calls_to(o, kText);
  ASSERT_GT(texts.size(), 5u);
  const u64 t2v = texts[5].t[2];
  EXPECT_EQ(t2v >> 32, 0u);
  EXPECT_NE(t2v & 0x80000000u, 0u);
  EXPECT_EQ(t2v, 0x8DA0C478ull + 0x2FF80 + (0x7FFFFFFFu >> 6)) << "p = -5 keeps bits 16 and 17 of w";
}

// For d = 0 the ten lines name words 7, 2, 4, 7, 1, 4, 6, 1, 3, 6; p = -5
// gives d = -1, toward zero.
TEST_F(Readout, ColumnTableWordsInTheMaskingOrder) {
  const std::vector<u32> d0 = {7, 2, 4, 7, 1, 4, 6, 1, 3, 6};
  for (i16 p : {0, 3}) {
    const harness::Outcome o = harness::checked_run(kReadout, readout_setup(1, p, 0x11111111));
    const std::vector<harness::StubCall> texts = stub_calls_to(o, kText);
    ASSERT_EQ(texts.size(), 19u);
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(texts[7 + i].t[1], sx(kColumn[d0[i]])) << "line " << i;
  }
  const harness::Outcome o = harness::checked_run(kReadout, readout_setup(1, -5, 0x11111111));
  const std::vector<harness::StubCall> texts = stub_calls_to(o, kText);
  ASSERT_EQ(texts.size(), 19u);
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(texts[7 + i].t[1], sx(kColumn[column_index(-1, static_cast<i32>(i), 30)]));
  EXPECT_EQ(column_index(-1, 0, 30), 5u);
}

// ---- mode 3

// `glyphs` is the word at 0x46B32C, `layers` the layers' colour word; every
// glyph after the first is read `moved` bytes further on (the text moved).
std::vector<Sprite> mode3_sprites(i16 p16, u32 index, u32 glyphs = kColour[3], u32 layers = kColour[3],
                                  u32 moved = 0) {
  const i32 p = p16;
  const u64 k3 = sx(glyphs | 0x80);
  std::vector<Sprite> s;
  for (i32 i = 0; i < 5; ++i) {
    const i32 n = p / 8 + i, y = 100 + 20 * i;
    const u32 c = static_cast<u32>(n * 5 + 1) & 0xE;
    const u64 gy = sx(static_cast<u32>(0x7200 + 16 * y));
    const u32 first = i == 0 ? c : c + moved;
    s.push_back({0x6D40, gy, 70, 70, sx(static_cast<u32>(static_cast<i8>(glyph_byte(first)))), k3});
    s.push_back({0x6E00, gy, 70, 70, sx(static_cast<u32>(static_cast<i8>(glyph_byte(c + 1 + moved)))), k3});
    for (const Sprite& d : digit_row(54, y, 8, static_cast<u32>(n) * 0x02384723u, 70, k3)) s.push_back(d);
  }
  const u64 g = sx(static_cast<u32>(static_cast<i8>(glyph_byte(index + 0x10))));
  for (i32 j = 7; j >= 0; --j) {
    const i32 size = 40 * j + 200 - 8 * (p & 0x1F);
    const u64 z = size < 0 ? 0 : static_cast<u64>(size);
    s.push_back({0x74C0, 0x88E0, z, z, g, sx(static_cast<u32>(0x80 - 16 * j) | layers)});
  }
  return s;
}

TEST_F(Readout, ModeThreeRowsAndLayers) {
  const struct {
    i16 p;
    u32 index;
  } cases[] = {{0, 0x25}, {0x1F, 3}, {25, 0x40}, {-5, 0x10}, {-9, 0x6F}, {0x7FFF, 0}, {-32768, 0x20}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "p " << k.p << " index " << k.index);
    const harness::Setup s = readout_setup(3, k.p, 0x0BADF00D, k.index);
    const harness::Outcome o = harness::checked_run(kReadout, s);
    std::vector<Sprite> got;
    for (const harness::StubCall& g : gets(o)) got.push_back(sprite_at(g));
    EXPECT_EQ(got, mode3_sprites(k.p, k.index));
    EXPECT_TRUE(stub_calls_to(o, kText).empty());
    EXPECT_EQ(rd32(kSeed), after_one(0x0BADF00D));
    // The big glyph and p & 0x1F stay in the frame's first two words.
    EXPECT_EQ(rd32(kSp - 0xC0), static_cast<u32>(static_cast<i32>(static_cast<i8>(glyph_byte(k.index + 0x10)))));
    EXPECT_EQ(rd32(kSp - 0xBC), static_cast<u32>(k.p) & 0x1F);
    expect_restored(o.ctx);
    EXPECT_EQ(own(s), 16u + 6 + 27 + 39 * 5 + 11 + 19 * 8 + 14);
  }
  // Sizes at and below 0 still draw, with size 0.
  const std::vector<Sprite> at25 = mode3_sprites(25, 0);
  EXPECT_EQ(at25.back().hs, 0u) << "40 x 0 + 200 - 8 x 25";
  const std::vector<Sprite> at31 = mode3_sprites(0x1F, 0);
  EXPECT_EQ(at31[at31.size() - 2].hs, 0u) << "40 x 1 + 200 - 248 is below 0";
  EXPECT_EQ(at31[at31.size() - 8].colour & 0xFF, 0x13u) << "the largest layer's alpha 0x10";
  EXPECT_EQ(at31.back().colour & 0xFF, 0x83u) << "the smallest layer's alpha 0x80";
}

// Colour words whose low bytes share bits with 0x80 and the layers' alphas,
// so that an add shows where an OR belongs; each sprite's get call changes
// the mode to 0 and moves the glyph text 0x20 bytes on: the layers take the
// colour of the mode read for each, the glyphs after the first the moved
// text, the big glyph the text as it was.
// A mode changed to -1 (its halfword's top bit set) takes the word before
// mode 0's: the mode is signed.
TEST_F(Readout, ModeThreeOrsTheColoursAndReadsModeAndTextAgain) {
  constexpr u32 kMode0 = 0x9ABCDE6B, kMode3 = 0x123456D5, kModeMinus1 = 0x5E6F7061;
  for (const auto& [mode, layers] : {std::pair{u8{0x00}, kMode0}, std::pair{u8{0xFF}, kModeMinus1}})
  for (i16 p : {i16{0x1F}, i16{-9}, i16{8}}) {
    SCOPED_TRACE(testing::Message() << "p " << p << " mode byte " << int{mode});
    harness::Setup s = readout_setup(3, p, 0x0BADF00D, 0x25);
    s.init = harness::chained(s.init, [mode = mode](EeContext&) {
               wr32(kColours - 4, kModeMinus1);
               wr32(kColours, kMode0);
               wr32(kColours + 12, kMode3);
               // R+4 = 0 (or -1) and the glyph text at 0x1FC4A3C = 0x002A0120.
               harness::script(kGet, {.v0 = 0,
                                      .writes = {{ram(kR + 4), {mode, mode}},
                                                 {ram(kTexts + 12), {0x20, 0x01, 0x2A, 0x00}}}});
             }).init;
    const harness::Outcome o = harness::checked_run(kReadout, s);
    std::vector<Sprite> got;
    for (const harness::StubCall& g : gets(o)) got.push_back(sprite_at(g));
    EXPECT_EQ(got, mode3_sprites(p, 0x25, kMode3, layers, 0x20));
    ASSERT_EQ(got.size(), 5u * 10 + 8);
    EXPECT_EQ(got.front().colour, sx(0x123456D5u)) << "0xD5 | 0x80";
    EXPECT_EQ(got.back().colour, sx(layers | 0x80)) << "the smallest layer";
    EXPECT_EQ(got[got.size() - 8].colour, sx(layers | 0x10)) << "the largest layer";
    // The big glyph is stored at sp+0 first, then p & 0x1F at sp+4, each once.
    std::vector<std::size_t> at0, at4;
    for (std::size_t i = 0; i < o.stores.size(); ++i) {
      if (o.stores[i].addr == kSp - 0xC0) at0.push_back(i);
      if (o.stores[i].addr == kSp - 0xBC) at4.push_back(i);
    }
    ASSERT_EQ(at0.size(), 1u);
    ASSERT_EQ(at4.size(), 1u);
    EXPECT_LT(at0[0], at4[0]);
    EXPECT_EQ(o.stores[at0[0]].size, 4u);
    EXPECT_EQ(o.stores[at4[0]].size, 4u);
  }
}

// ---- every entry from its own label

TEST_F(Readout, EveryEntryStartsAtItsLabelAndEnds) {
  const std::vector<u32> entries = harness::entries_in<U>({{kReadout, kEnd}});
  EXPECT_EQ(entries.size() - 1, 31u);
  EXPECT_EQ(entries[1], 120u);
  EXPECT_EQ(entries.back(), 150u);
  harness::Setup s{.init = [](EeContext& c) {
                     unit_test::zero_registers(c, kSp, kGp);
                     put_record(0x1234, 3);
                     put_game_data();
                     put_generator(7);
                     harness::script(kGet, {.v0 = 0});
                     for (u32 off = 0; off < 0xC0; off += 8) wr64(kSp + off, 0x1000);
                     // The mode-2 column runs up to the y in s4, the mode-3 rows up to the one in s7.
                     const u32 at = harness::sweep_address();
                     if (at == 0x3E3650 || at == 0x3E368C) c.gpr[s4].lo = 10;
                     if (at >= 0x3E37A0 && at <= 0x3E3830) c.gpr[s7].lo = 20;
                   },
                   // The generator's seed and the panels' vertex table.
                   .writes = {{kSeed, 4}, {0x46B330, 0x80}},
                   .frame = 0xC0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, s)));
}

}  // namespace
