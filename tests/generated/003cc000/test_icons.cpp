// The node-kind icon 0x3CBFB8 (its first half in unit 0x3C8000, run on or
// branched into unit 0x3CC000), the framed sprite 0x3CC078 and the result
// sprite 0x3CC930 (with the harness probes). Units 0x3C8000 and 0x3CC000
// run real, the sprite routines among them, their packets on the display
// lists' stub buffer; every other unit is a recording stub. The size
// records (0x5205A8, 0x5205B8), the image index table (0x520508), the
// result rows (0x5205D8) and the image records are fixtures.
#include "tests/generated/003cc000/draw_test.h"

namespace {

using namespace draw_test;

// Checks three drawing routines by comparison: each is run on fixture tables, and the packet, quad
// record and cycle count it leaves must match those of a plain sprite routine run on its own with
// the arguments the tables imply. direct() makes the reference run and drawn() copies its results
// out before the second run reuses the same memory. Between the two runs a test resets the
// harness, scripts the list's open call again and refills both buffers, so nothing left by the
// reference can pass for the tested routine's output. Cycles must differ by exactly the routine's
// own cost.
constexpr u32 kIcon = 0x3CBFB8, kFramed = 0x3CC078, kResult = 0x3CC930, kSprite = 0x3CE318, kSpriteAt = 0x3CE258;

// The index table's 40 words end at 0x5205A8, right where the first size records begin, so the
// three groups of fixtures lie side by side without overlapping.
void tables() {
  // Nonzero filler over both 8-byte size records. The sizes written next replace only the first
  // word of each, so the later comparison of the frame copy also covers the second words.
  for (u32 k = 0; k < 16; ++k) ram(0x5205A8 + k)[0] = static_cast<u8>(0x10 + 3 * k);
  wr32(0x5205A8, 24);
  wr32(0x5205B0, 40);
  wr32(0x5205B8, 28);
  wr32(0x5205C0, 44);
  for (u32 k = 0; k < 40; ++k) wr32(0x520508 + 4 * k, 0x20 + k);
  // The word just below the index table, which a kind of -1 reads.
  wr32(0x520504, 0x1F);
  // Rows are 12 bytes: the column for side 0, the column for side 1, then the image index. Row 6
  // thus holds 106, 306 and 0x46.
  for (u32 r = 0; r < 7; ++r) {
    wr32(0x5205D8 + 12 * r, 100 + r);
    wr32(0x5205DC + 12 * r, 300 + r);
    wr32(0x5205E0 + 12 * r, 0x40 + r);
  }
  // Each word depends on both the image number and its position in the record, so drawing from the
  // wrong image or the wrong word shows up in the comparison.
  for (u32 n = 0; n < 256; ++n)
    for (u32 w = 0; w < 8; ++w) wr32(image(n) + 4 * w, 0x01000000u * (w + 1) + 0x100 * n + 7);
}

struct Drawn {
  std::vector<u8> packet, quad;
  u64 cycles;
};

// Copies the bytes instead of pointing at them, because the next run writes to the same packet and
// quad addresses.
Drawn drawn(const harness::Outcome& o) {
  return {std::vector<u8>(ram(kPacket), ram(kPacket) + 0x100), std::vector<u8>(ram(kQuad), ram(kQuad) + 0x40),
          o.cycles};
}

// The sprite routine run by itself with the arguments the icon should pass.
Drawn direct(u32 routine, u64 image_index, u64 palette, u64 x, u64 y, u64 w) {
  // 0xEE marks packet bytes that were never written. The tests compare against a buffer full of it
  // to prove that the reference run drew something, since two untouched buffers would also be
  // equal.
  std::memset(ram(kPacket), 0xEE, 0x100);
  std::memset(ram(kQuad), 0, 0x40);
  const harness::Outcome o = harness::checked_run(
      routine, {.init = from_marked(kSp, kGp,
                                    [=](EeContext& c) {
                                      tables();
                                      c.gpr[a0].lo = 1;
                                      c.gpr[a1].lo = image_index;
                                      c.gpr[a2].lo = palette;
                                      c.gpr[a3].lo = x;
                                      c.gpr[t0].lo = y;
                                      // The one size goes into both t1 and t2, so the reference
                                      // sprites are square.
                                      c.gpr[t1].lo = w;
                                      c.gpr[t2].lo = w;
                                    }),
                .writes = kDrawWrites});
  return drawn(o);
}

TEST_F(Draw, TheKindIconDrawsTheKindsImage) {
  const struct {
    const char* what;
    i64 kind;
    u64 variant;
    u64 image, palette, size;
    // Cycles the icon adds to the sprite's own count; they depend on the path, 29 for kind 54, 31
    // for kind 55 and 33 through the index table.
    u64 own;
  } cases[] = {
      {"kind 54 through entry 1", 54, 0, 0xA5, 0xA3, 24, 29},
      {"kind 55 through entry 2", 55, 1, 0xA2, 0xA3, 40, 31},
      {"an ordinary kind", 12, 0, 0x20 + 12, 0x84, 24, 33},
      {"a negative kind reads below the table", -1, 1, 0x1F, 0x84, 40, 33},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Drawn want = direct(kSprite, k.image, k.palette, 50, 60, k.size);
    harness::reset_run();
    // Scripted again after the reset, so that the icon's sprite builds its packet at the same
    // address as the reference did.
    harness::script(kOpen1, {.v0 = kPacket, .f0 = 0, .writes = {}});
    std::memset(ram(kPacket), 0xEE, 0x100);
    std::memset(ram(kQuad), 0, 0x40);
    const harness::Outcome o = harness::checked_run(
        kIcon, {.init = from_marked(kSp, kGp,
                                    [=](EeContext& c) {
                                      tables();
                                      // The cast sign-extends, so kind -1 fills the whole register
                                      // with ones and indexes 4 bytes below the table, giving
                                      // image 0x1F.
                                      c.gpr[a0].lo = static_cast<u64>(k.kind);
                                      c.gpr[a1].lo = 50;
                                      c.gpr[a2].lo = 60;
                                      c.gpr[a3].lo = k.variant;
                                    }),
                .writes = kDrawWrites});
    const Drawn got = drawn(o);
    EXPECT_NE(want.packet, std::vector<u8>(0x100, 0xEE));  // the sprite wrote its packet
    EXPECT_EQ(got.packet, want.packet);
    EXPECT_EQ(got.quad, want.quad);
    EXPECT_EQ(got.cycles, want.cycles + k.own);
    // Both size records on the frame, whichever is used.
    EXPECT_EQ(std::vector<u8>(ram(kSp - 32), ram(kSp - 16)), std::vector<u8>(ram(0x5205A8), ram(0x5205B8)));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Draw, TheFramedSpriteSitsTwoPixelsOut) {
  for (const u64 variant : {0u, 1u}) {
    SCOPED_TRACE(variant);
    // The frame starts 2 pixels up and left of the given (100, 10), at (98, 8). Its sizes 28 and
    // 44 are the icon's 24 and 40 plus 2 pixels on each side.
    const Drawn want = direct(kSprite, 0xAE, 0x84, 98, 8, variant ? 44 : 28);
    harness::reset_run();
    harness::script(kOpen1, {.v0 = kPacket, .f0 = 0, .writes = {}});
    std::memset(ram(kPacket), 0xEE, 0x100);
    std::memset(ram(kQuad), 0, 0x40);
    const harness::Outcome o = harness::checked_run(
        kFramed, {.init = from_marked(kSp, kGp,
                                      [=](EeContext& c) {
                                        tables();
                                        c.gpr[a0].lo = 100;
                                        c.gpr[a1].lo = 10;
                                        c.gpr[a2].lo = variant;
                                      }),
                  .writes = kDrawWrites});
    const Drawn got = drawn(o);
    EXPECT_NE(want.packet, std::vector<u8>(0x100, 0xEE));  // the sprite wrote its packet
    EXPECT_EQ(got.packet, want.packet);
    EXPECT_EQ(got.quad, want.quad);
    EXPECT_EQ(got.cycles, want.cycles + 25);
    EXPECT_EQ(std::vector<u8>(ram(kSp - 32), ram(kSp - 16)), std::vector<u8>(ram(0x5205B8), ram(0x5205C8)));
  }
}

TEST_F(Draw, TheResultSpriteOfASide) {
  for (const u64 side : {0u, 1u}) {
    // The side picks both the column word of the row and the palette. For side 1, row 6 gives x =
    // 306 + 7 = 313 with palette 122; y is the given 20 plus 40 for either side.
    SCOPED_TRACE(side);
    // A pending slot makes the row 6: no call besides the classifier's own (10).
    const Drawn want = direct(kSpriteAt, 0x46, side ? 122 : 120, (side ? 306 : 106) + 7, 20 + 40, 0);
    harness::reset_run();
    harness::script(kOpen1, {.v0 = kPacket, .f0 = 0, .writes = {}});
    std::memset(ram(kPacket), 0xEE, 0x100);
    std::memset(ram(kQuad), 0, 0x40);
    const harness::Outcome o = harness::checked_run(
        kResult, {.init = from_marked(kSp, kGp,
                                      [=](EeContext& c) {
                                        tables();
                                        ram(kGp - 25158)[0] = 1;
                                        c.gpr[a0].lo = side;
                                        c.gpr[a1].lo = 7;
                                        c.gpr[a2].lo = 20;
                                      }),
                  .writes = kDrawWrites});
    const Drawn got = drawn(o);
    EXPECT_NE(want.packet, std::vector<u8>(0x100, 0xEE));  // the sprite wrote its packet
    EXPECT_EQ(got.packet, want.packet);
    EXPECT_EQ(got.quad, want.quad);
    // 37 cycles are the routine's own and 10 the classifier's, on top of the sprite's.
    EXPECT_EQ(got.cycles, want.cycles + 37 + 10);
    EXPECT_EQ(o.ctx.lo.lo, 72u);  // 12 times the row
    // The saved registers must come back with the marks they had on entry.
    for (const u32 r : {s0, s1, s2, s3}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  }
  // Row 7 (no result): nothing drawn, v0 = 7.
  harness::reset_run();
  // With the pending byte clear, these two answers, 1 and then -1, lead to row 7.
  harness::script(0x3B0818, {.v0 = 1});
  harness::script(0x3AFF08, {.v0 = sx(0xFFFFFFFF)});
  std::memset(ram(kPacket), 0xEE, 0x100);
  const harness::Outcome o = harness::checked_run(
      kResult, {.init = from_marked(kSp, kGp,
                                    [](EeContext& c) {
                                      tables();
                                      ram(kGp - 25158)[0] = 0;
                                      c.gpr[a0].lo = 1;
                                      c.gpr[a1].lo = 7;
                                      c.gpr[a2].lo = 20;
                                    }),
                .writes = kDrawWrites});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 7u);
  EXPECT_EQ(std::vector<u8>(ram(kPacket), ram(kPacket) + 0x100), std::vector<u8>(0x100, 0xEE));
  // The list's open call is absent here, so the routine returned before starting a packet.
  EXPECT_EQ(call_targets(o), (std::vector<u32>{0x3B0818, 0x3AFF08}));
  EXPECT_EQ(o.cycles, 24u + 20);  // the classifier's 20 on its r < 0 path
}

// A row of -1 (the slot routine's answer handed on) reads the words 12
// bytes below row 0's: the row times 12 is signed (LO -12, HI all ones).
TEST_F(Draw, TheResultSpriteOfRowMinusOne) {
  for (const u64 side : {0u, 1u}) {
    SCOPED_TRACE(side);
    // These three words lie between the size records and row 0, and tables() does not set them.
    // They form row -1: columns 90 and 290, image 0x3F.
    const auto fixture = [] {
      tables();
      wr32(0x5205D8 - 12, 90);
      wr32(0x5205DC - 12, 290);
      wr32(0x5205E0 - 12, 0x3F);
    };
    std::memset(ram(kPacket), 0xEE, 0x100);
    std::memset(ram(kQuad), 0, 0x40);
    harness::reset_run();
    harness::script(kOpen1, {.v0 = kPacket, .f0 = 0, .writes = {}});
    fixture();
    const Drawn want = direct(kSpriteAt, 0x3F, side ? 122 : 120, (side ? 290 : 90) + 7, 20 + 40, 0);
    harness::reset_run();
    harness::script(kOpen1, {.v0 = kPacket, .f0 = 0, .writes = {}});
    // Unlike the row 7 case, 0x3B0818 answers 0 here, and the -1 from 0x3AFF08 then becomes the
    // row itself.
    harness::script(0x3B0818, {.v0 = 0});
    harness::script(0x3977B8, {.v0 = 0});
    harness::script(0x3AFF08, {.v0 = sx(0xFFFFFFFF)});
    std::memset(ram(kPacket), 0xEE, 0x100);
    std::memset(ram(kQuad), 0, 0x40);
    // Kept in a variable because the same setup is run twice, once for the drawing and once for
    // the cycle count.
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [=](EeContext& c) {
                                                     fixture();
                                                     ram(kGp - 25158)[0] = 0;
                                                     c.gpr[a0].lo = side;
                                                     c.gpr[a1].lo = 7;
                                                     c.gpr[a2].lo = 20;
                                                   }),
                               .writes = kDrawWrites};
    const harness::Outcome o = harness::checked_run(kResult, setup);
    const Drawn got = drawn(o);
    EXPECT_NE(want.packet, std::vector<u8>(0x100, 0xEE));
    EXPECT_EQ(got.packet, want.packet);
    EXPECT_EQ(got.quad, want.quad);
    EXPECT_EQ(o.ctx.lo.lo, sx(0xFFFFFFF4));
    // HI is what shows the multiply to be signed: an unsigned 0xFFFFFFFF times 12 would leave the
    // same low word but 11 in HI.
    EXPECT_EQ(o.ctx.hi.lo, ~u64{0});
    // Counts only the cycles spent between the routine's start and 0x3CC9E0, so the classifier and
    // the sprite are left out; the result equals the 37 of the pending case.
    EXPECT_EQ(harness::own_cycles(kResult, kResult, 0x3CC9E0, setup).own, 37u);
  }
}

}  // namespace
