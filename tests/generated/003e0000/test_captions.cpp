// The mode captions with their bar strip (0x3E2E50) and the digit row
// (0x3E3078) of unit 0x3E0000, with the game's random generator (unit
// 0x40C000) real over a fixture record, the formatted-text routine and the
// packet buffer's get routine recording stubs (the get routine answers 0,
// so the line and sprite routines, run real, draw nothing and show their
// arguments in the get call): the captions of modes 2 and 3 only, the strip
// of every mode from the generator seeded with the mode, the digits of |v|
// with v / 10 keeping its sign, the step of 16 x scale / 100 pixels, the
// registers kept and the charges of each path.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/generated/003e0000/readout_fixtures.h"

namespace {

using namespace readout_fixtures;
using U = kit::UnitInfo<0x3E0000>;

constexpr u32 kCaptions = 0x3E2E50, kDigits = 0x3E3078, kReadout = 0x3E3178, kLineRoutine = 0x3E1888,
              kLineEnd = 0x3E19E0;

class Captions : public Fixture<0x3E0000, 0x40C000, 0x398000, 0x3C4000> {};

harness::Setup strip_setup(i16 mode, i32 x, i32 y) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                put_record(0x1234, mode);
                                put_game_data();
                                put_generator(0xC0FFEE11);
                                harness::script(kGet, {.v0 = 0});
                                c.gpr[a0].lo = sx(static_cast<u32>(x));
                                c.gpr[a1].lo = sx(static_cast<u32>(y));
                              }),
          .memory = read_only(),
          .writes = {{kSeed, 4}}};
}

void expect_strip(const harness::Outcome& o, i16 mode, i32 x, i32 y) {
  const std::vector<harness::StubCall> lines = gets(o);
  const std::vector<Column> cols = columns_of(mode);
  std::size_t n = 0;
  for (u32 c = 0; c < 27; ++c)
    for (u32 j = 0; j < cols[c].k; ++j, ++n) {
      SCOPED_TRACE(testing::Message() << "column " << c << " line " << j);
      ASSERT_LT(n, lines.size());
      const Line l = line_at(lines[n]);
      EXPECT_EQ(l.x, sx(static_cast<u32>(x + 4 * static_cast<i32>(c) + static_cast<i32>(j) + 10 + 0x6C0) * 16));
      EXPECT_EQ(lines[n].a[2], l.x) << "a2 = a0: a vertical line";
      EXPECT_EQ(l.y0, sx(static_cast<u32>(y + 0x720) * 16));
      EXPECT_EQ(l.y1, sx(static_cast<u32>(y + static_cast<i32>(cols[c].length) + 0x720) * 16));
      EXPECT_EQ(l.colour, sx(0xFF0F3780));
    }
  EXPECT_EQ(lines.size(), n);
}

void expect_kept(const EeContext& c) {
  EXPECT_EQ(c.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(c.gpr[r].lo, harness::register_mark(r)) << r;
}

TEST_F(Captions, CaptionsInModesTwoAndThreeOnlyAndTheStripInEvery) {
  const struct {
    i16 mode;
    i32 x, y;
  } cases[] = {{2, 428, 354}, {3, 430, 360}, {2, -50, -20}, {3, -7, 400}, {0, 430, 360}, {1, 12, 34},
               {4, 430, 360}, {-1, 100, 100}, {0x7FFF, 0, 0}, {-32768, 5, 6}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " at " << k.x << ", " << k.y);
    const harness::Setup s = strip_setup(k.mode, k.x, k.y);
    const harness::Outcome o = harness::checked_run(kCaptions, s);
    const std::vector<harness::StubCall> texts = stub_calls_to(o, kText);
    const std::vector<Caption> want = captions_of(k.mode);
    ASSERT_EQ(texts.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(texts[i].a[0], want[i].format);
      EXPECT_EQ(texts[i].a[1], kC);
      EXPECT_EQ(texts[i].a[2], sx(static_cast<u32>(k.x + want[i].dx)));
      EXPECT_EQ(texts[i].a[3], sx(static_cast<u32>(k.y + want[i].dy)));
      EXPECT_EQ(texts[i].t[0], 2u);
      EXPECT_EQ(texts[i].t[1], want[i].t1);
    }
    // The captions come before the strip.
    if (!want.empty()) {
      EXPECT_EQ(o.calls.front().target, kText);
    }
    expect_strip(o, k.mode, k.x, k.y);
    EXPECT_EQ(rd32(kSeed), strip_seed_after(k.mode)) << "seeded with the mode, then 27 numbers";
    expect_kept(o.ctx);
    EXPECT_EQ(harness::own_cycles(kCaptions, kCaptions, kDigits, s).own, strip_charge(k.mode));
    EXPECT_EQ(harness::own_cycles(kCaptions, kLineRoutine, kLineEnd, s).own, 23u * gets(o).size())
        << "each line routine finds no buffer";
  }
}

// The same mode always gives the same strip, whatever the generator held before.
TEST_F(Captions, EachModeShowsItsOwnFixedStrip) {
  for (i16 mode : {0, 1, 2, 3}) {
    harness::Setup s = strip_setup(mode, 430, 360);
    const harness::Outcome a = harness::checked_run(kCaptions, s);
    s.init = harness::chained(s.init, [](EeContext&) { wr32(kSeed, 0x00000001u); }).init;
    const harness::Outcome b = harness::checked_run(kCaptions, s);
    ASSERT_EQ(gets(a).size(), gets(b).size());
    for (std::size_t i = 0; i < gets(a).size(); ++i) EXPECT_EQ(line_at(gets(a)[i]).y1, line_at(gets(b)[i]).y1);
  }
}

TEST_F(Captions, SevenLongColumnsAndEveryCountOfLines) {
  // A mode whose strip holds every k and three lines in the last column.
  i16 mode = -1;
  for (i32 m = 0; m < 0x8000 && mode < 0; ++m) {
    const std::vector<Column> cols = columns_of(static_cast<i16>(m));
    std::set<u32> ks;
    u32 seed = static_cast<u32>(m);
    bool zero = false;
    for (int c = 0; c < 27; ++c) zero |= ((step(seed) >> 1) & 3) == 0;
    for (const Column& col : cols) ks.insert(col.k);
    if (zero && ks.size() == 3 && cols[26].k == 3 && cols[0].k == 1) mode = static_cast<i16>(m);
  }
  ASSERT_GE(mode, 0);
  const i32 x = 200, y = 100;
  const harness::Outcome o = harness::checked_run(kCaptions, strip_setup(mode, x, y));
  expect_strip(o, mode, x, y);
  std::vector<u32> long_columns;
  std::set<u32> columns_seen;
  u64 rightmost = 0;
  for (const harness::StubCall& k : gets(o)) {
    const Line l = line_at(k);
    const u32 column = (static_cast<u32>(l.x) / 16 - 0x6C0 - static_cast<u32>(x) - 10) / 4;
    columns_seen.insert(column);
    if (l.y1 - l.y0 == 38 * 16 && (long_columns.empty() || long_columns.back() != column)) long_columns.push_back(column);
    if (l.y1 - l.y0 != 38 * 16) {
      EXPECT_EQ(l.y1 - l.y0, 28u * 16);
    }
    rightmost = std::max(rightmost, l.x);
  }
  EXPECT_EQ(long_columns, (std::vector<u32>{0, 1, 12, 13, 14, 25, 26}));
  EXPECT_EQ(columns_seen.size(), 27u) << "every column has a line";
  EXPECT_EQ(rightmost, sx(static_cast<u32>(x + 116 + 0x6C0) * 16)) << "the rightmost line at x + 116";
}

// The seed is the mode read again after the captions: a caption call that
// changes the mode changes the strip, not the captions already chosen.
TEST_F(Captions, TheSeedIsTheModeReadAfterTheCaptions) {
  const struct {
    i16 mode, later;
    std::vector<u8> bytes;
  } cases[] = {{2, 3, {0x03, 0x00}}, {3, -5, {0xFB, 0xFF}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << ", then " << k.later);
    harness::Setup s = strip_setup(k.mode, 430, 360);
    s.init = harness::chained(s.init, [&](EeContext&) {
               harness::script(kText, {.writes = {{ram(kR + 4), k.bytes}}});
             }).init;
    const harness::Outcome o = harness::checked_run(kCaptions, s);
    harness::script(kText, {});
    const std::vector<harness::StubCall> texts = stub_calls_to(o, kText);
    const std::vector<Caption> want = captions_of(k.mode);
    ASSERT_EQ(texts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(texts[i].a[0], want[i].format) << i;
    expect_strip(o, k.later, 430, 360);
    EXPECT_EQ(rd32(kSeed), strip_seed_after(k.later));
  }
}

// ---- the digit row

harness::Setup digits_setup(i32 x, i32 y, u64 count, u64 v, u64 scale, u64 colour) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                put_record(0x1234, 3);
                                put_game_data();
                                harness::script(kGet, {.v0 = 0});
                                c.gpr[a0].lo = sx(static_cast<u32>(x));
                                c.gpr[a1].lo = sx(static_cast<u32>(y));
                                c.gpr[a2].lo = count;
                                c.gpr[a3].lo = v;
                                c.gpr[t0].lo = scale;
                                c.gpr[t1].lo = colour;
                              }),
          .memory = read_only()};
}

// 18 + 4, per digit 21 or 22 (v < 0) and 9, 11 to return; 18 + 11 with no digits.
u64 digits_charge(i32 count, u32 v) {
  if (count <= 0) return 29;
  u64 n = 18 + 4 + 11;
  i32 value = static_cast<i32>(v);
  for (i32 i = 0; i < count; ++i, value /= 10) n += (value < 0 ? 22 : 21) + 9;
  return n;
}

TEST_F(Captions, DigitRowFromTheLeastSignificantDigit) {
  const struct {
    const char* what;
    i32 x, y, count;
    u32 v;
    i32 scale;
    std::vector<u32> digits;
  } cases[] = {
      {"123 with count 5", 54, 100, 5, 123, 70, {3, 2, 1, 0, 0}},
      {"-123 draws no sign", 54, 120, 3, static_cast<u32>(-123), 70, {3, 2, 1}},
      {"123456 with count 3", 54, 140, 3, 123456, 70, {6, 5, 4}},
      {"-1", -30, -5, 2, 0xFFFFFFFFu, 100, {1, 0}},
      {"the largest value", 0, 0, 10, 0x7FFFFFFF, 100, {7, 4, 6, 3, 8, 4, 7, 4, 1, 2}},
      {"0x80000000: the digits of 2147483648", 10, 20, 10, 0x80000000u, 70, {8, 4, 6, 3, 8, 4, 7, 4, 1, 2}},
      {"a negative scale steps left", 300, 50, 3, 987, -70, {7, 8, 9}},
      {"scale x 16 wraps to 0 in 32 bits", 300, 50, 2, 45, 0x10000000, {5, 4}},
      {"scale x 16 with the sign bit", 300, 50, 2, 45, 0x08000000, {5, 4}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u64 colour = sx(0xF1E2D3C4);
    const harness::Setup s = digits_setup(k.x, k.y, static_cast<u64>(k.count), sx(k.v), sx(static_cast<u32>(k.scale)), colour);
    const harness::Outcome o = harness::checked_run(kDigits, s);
    std::vector<Sprite> got;
    for (const harness::StubCall& g : gets(o)) got.push_back(sprite_at(g));
    const std::vector<Sprite> want = digit_row(k.x, k.y, k.count, k.v, k.scale, colour);
    EXPECT_EQ(got, want);
    ASSERT_EQ(got.size(), k.digits.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].cell, sx(static_cast<u32>(static_cast<i32>(static_cast<i8>(kDigitCells[k.digits[i]])))))
          << "digit " << i;
    // The step's quotient and remainder are left in LO and HI (the sprite
    // routine, finding no buffer, divides nothing).
    const i32 s16 = static_cast<i32>(static_cast<u32>(k.scale) << 4);
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(s16 / 100)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(s16 % 100)));
    expect_kept(o.ctx);
    EXPECT_EQ(harness::own_cycles(kDigits, kDigits, kReadout, s).own, digits_charge(k.count, k.v));
    EXPECT_EQ(o.cycles, digits_charge(k.count, k.v) + 26u * got.size()) << "each sprite routine finds no buffer";
  }
  // Scale 70: 16 x 70 = 1120, / 100 = 11 pixels apart.
  const std::vector<Sprite> row = digit_row(54, 100, 2, 12, 70, 0);
  EXPECT_EQ(row[1].x - row[0].x, 11u * 16);
}

// Only the low 32 bits of v count, and the colour is handed on whole.
TEST_F(Captions, DigitRowTakesTheLowWordOfTheValue) {
  const u64 v = 0x00000001FFFFFF85ull;  // low word -123
  const u64 colour = 0x0000000080604020ull;
  const harness::Outcome o = harness::checked_run(kDigits, digits_setup(54, 100, 3, v, 70, colour));
  std::vector<Sprite> got;
  for (const harness::StubCall& g : gets(o)) got.push_back(sprite_at(g));
  EXPECT_EQ(got, digit_row(54, 100, 3, static_cast<u32>(-123), 70, colour));
}

// The cell table's address is read again for every digit, and each new v
// is left in t2 when the sprite routine is called.
TEST_F(Captions, DigitRowReadsTheTableForEachDigitAndLeavesVInT2) {
  constexpr u32 kSecond = kDigitText + 0x40;
  constexpr u8 kSecondCells[10] = {0x9C, 0x0D, 0xBE, 0x2F, 0xD0, 0x41, 0xE2, 0x53, 0xF4, 0x65};
  for (u32 v : {123u, static_cast<u32>(-123), 0x80000000u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(v);
    harness::Setup s = digits_setup(54, 100, 4, sx(v), 70, 0x10203040);
    s.init = harness::chained(s.init, [&](EeContext&) {
               for (u32 i = 0; i < 10; ++i) ram(kSecond + i)[0] = kSecondCells[i];
               // Each sprite routine's get call moves the table (0x002A0040).
               harness::script(kGet, {.v0 = 0, .writes = {{ram(kTexts), {0x40, 0x00, 0x2A, 0x00}}}});
             }).init;
    const harness::Outcome o = harness::checked_run(kDigits, s);
    const std::vector<Sprite> model = digit_row(54, 100, 4, v, 70, 0x10203040);
    const std::vector<harness::StubCall> got = gets(o);
    ASSERT_EQ(got.size(), 4u);
    i32 value = static_cast<i32>(v);
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const u32 magnitude = value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
      const u8 cell = (i == 0 ? kDigitCells : kSecondCells)[magnitude % 10];
      EXPECT_EQ(sprite_at(got[i]).cell, sx(static_cast<u32>(static_cast<i32>(static_cast<i8>(cell)))));
      EXPECT_EQ(sprite_at(got[i]).x, model[i].x);
      value /= 10;
      EXPECT_EQ(got[i].t[2], sx(static_cast<u32>(value))) << "the new v in t2";
    }
  }
}

TEST_F(Captions, DigitRowWithNoDigitsDrawsNothing) {
  for (u64 count : {u64{0}, sx(0xFFFFFFFFu), sx(0x80000000u)}) {
    SCOPED_TRACE(count);
    const harness::Setup s = digits_setup(54, 100, count, 123, 70, 0x10203040);
    const harness::Outcome o = harness::checked_run(kDigits, s);
    EXPECT_TRUE(o.calls.empty());
    expect_kept(o.ctx);
    EXPECT_EQ(o.cycles, 29u);
    // Its only stores: the frame's saves.
    std::vector<std::pair<u32, u32>> stores, want;
    for (const harness::Span& k : o.stores) stores.push_back({k.addr, k.size});
    for (u32 off = 0; off <= 0x80; off += 0x10) want.push_back({kSp - 0x90 + off, 8});
    EXPECT_EQ(stores, want);
  }
}

// ---- every entry from its own label

TEST_F(Captions, EveryEntryStartsAtItsLabelAndEnds) {
  const std::vector<u32> entries = harness::entries_in<U>({{kCaptions, kReadout}});
  EXPECT_EQ(entries.size() - 1, 15u);
  EXPECT_EQ(entries[1], 105u);
  EXPECT_EQ(entries.back(), 119u);
  harness::Setup s{.init = [](EeContext& c) {
                     unit_test::zero_registers(c, kSp, kGp);
                     put_record(0x1234, 2);
                     put_game_data();
                     put_generator(7);
                     harness::script(kGet, {.v0 = 0});
                     for (u32 off = 0; off < 0xC0; off += 8) wr64(kSp + off, 0x1000);
                     // The strip holds fp = 1 (k's floor); the line loop runs while j differs from k.
                     const u32 at = harness::sweep_address();
                     if (at > 0x3E2FA4 && at < kDigits) c.gpr[fp].lo = 1;
                     if (at == 0x3E2FF8 || at == 0x3E3024) c.gpr[s0].lo = 1;
                   },
                   .writes = {{kSeed, 4}},
                   .frame = 0xC0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, s)));
}

}  // namespace
