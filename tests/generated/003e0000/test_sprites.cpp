// The cell sprites of unit 0x3E0000, the packet buffer's get and close
// routines (unit 0x398000) a scripted recording stub: the scaled sprite
// 0x3E0460: every word of its packet, the cell fields of the index, the
// unsigned scale quotients (left in LO and LO1 with their remainders in HI
// and HI1), a negative X filling the doubleword's high half, the no-buffer
// return and the charges of both paths.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/packet_words.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;
using namespace packet_words;

constexpr u32 kScaled = 0x3E0460;

class Sprites : public Fixture<0x3E0000, 0x398000> {};

u64 pair(u32 hi, u32 lo) { return static_cast<u64>(hi) << 32 | lo; }
u64 xy(u32 x, u32 y) { return static_cast<u64>(y) << 32 | static_cast<u64>(static_cast<i64>(static_cast<i32>(x))); }

struct Cell {
  u32 clut, u, v;
};

// The cell fields of a 1-based index as the description gives them.
Cell cell_of(u32 index) {
  const u32 i = index - 1;
  return {((i & 0x30) << 2) | 4, (i & 15) << 8, ((static_cast<u32>(static_cast<i32>(i) >> 6) * 15) + 4) << 4};
}

std::vector<u64> state_words(const Cell& k, u32 colour) {
  const std::vector<u64> c = rgbaq(colour);
  return {k.clut, 0x1C, 0x20D7680621413B40ull, 7, 0x44, 0x43, c[0], c[1]};
}

harness::Setup scaled(u32 x, u32 y, u64 hs, u64 vs, u32 index, u32 colour, u32 buffer) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                prepare(buffer);
                                c.gpr[a0].lo = sx(x);
                                c.gpr[a1].lo = sx(y);
                                c.gpr[a2].lo = hs;
                                c.gpr[a3].lo = vs;
                                c.gpr[t0].lo = index;
                                c.gpr[t1].lo = sx(colour);
                              }),
          .memory = {{ram(kBuffer), kArea}},
          .writes = {{kBuffer, kArea}}};
}

TEST_F(Sprites, ScaledSpriteWordsAndQuotients) {
  const struct {
    const char* name;
    u32 x, y;
    u64 hs, vs;
    u32 index, colour;
  } cases[] = {
      {"100 %", 0x4000, 0x3000, 100, 100, 1, 0x80604020},
      {"other cell and scales", 0x7A10, 0x6B20, 250, 37, 0x76, 0xF0E0D0C0},
      {"a negative X", 0x10, 0x2000, 300, 100, 0x40, 0x01020304},
      {"16 x 0x20000000 wraps to 0", 0x4000, 0x4000, 0x20000000, 0xFFFFFFFF, 0x3F, 0x7F7F7F7F},
      {"the row from bit 6 on", 0x5000, 0x5000, 50, 200, 0x1C1, 0x10203040},
      {"products with bit 31 set divide unsigned", 0x4000, 0x3000, 0x08000001, 0x0AAAAAAB, 0x21, 0x0C0D0E0F},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const u32 h = static_cast<u32>(k.vs) * 15 / 100, w = static_cast<u32>(k.hs) * 16 / 100;
    const u32 hr = static_cast<u32>(k.vs) * 15 % 100, wr = static_cast<u32>(k.hs) * 16 % 100;
    const Cell cl = cell_of(k.index);
    std::vector<u64> want = {0x81AB400000008001ull, 0x43431EEE};
    for (u64 v : state_words(cl, k.colour)) want.push_back(v);
    want.insert(want.end(), {pair(cl.v + 8, cl.u + 8), 0, xy(k.x - 8 * w, k.y - 8 * h), 0x00000001FFFFFFFFull,
                             pair(cl.v + 0xE8, cl.u + 0xF8), 0, xy(k.x + 8 * w + 1, k.y + 8 * h + 1),
                             0x00000001FFFFFFFFull});
    const harness::Outcome o = harness::checked_run(kScaled, scaled(k.x, k.y, k.hs, k.vs, k.index, k.colour, kBuffer));
    expect_packet(o, want);
    expect_closed(o, 0x90);
    EXPECT_EQ(o.ctx.lo.lo, h);
    EXPECT_EQ(o.ctx.hi.lo, hr);
    EXPECT_EQ(o.ctx.lo.hi, w) << "LO1";
    EXPECT_EQ(o.ctx.hi.hi, wr) << "HI1";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.cycles, 136u);
  }
  // 100 %: 16 x 15 pixels and 1/16 pixel at the far corner.
  const Cell c1 = cell_of(1);
  EXPECT_EQ(c1.clut, 4u);
  EXPECT_EQ(xy(0x4000 - 128, 0x3000 - 120), pair(0x3000 - 120, 0x4000 - 128));
  EXPECT_EQ(cell_of(0x76).clut, 0xC4u);
  EXPECT_EQ(cell_of(0x76).v, 0x130u);
  EXPECT_EQ(xy(0x10 - 8 * 48, 0) >> 32, 0xFFFFFFFFu) << "a negative X fills the high half";
}

TEST_F(Sprites, ScaledSpriteWithoutBuffer) {
  const harness::Outcome o = harness::checked_run(kScaled, scaled(0x4000, 0x3000, 100, 100, 1, 0x80604020, 0));
  expect_nothing_written(o);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  EXPECT_EQ(o.cycles, 26u);
}

}  // namespace
