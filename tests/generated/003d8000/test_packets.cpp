// The GIF packet builders of unit 0x3D8000: the exact words of each packet at
// the buffer the queue's get routine hands out (unit 0x398000 a scripted
// recording stub), the close with the end address, the zero-buffer paths,
// and the hand-over of 0x3DBE98 to unit 0x3DC000, which this test stands in
// for: it records the registers and the frame at its entries 1 and 2 and
// leaves as those entries do (saved registers back, frame freed, return).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/services_test.h"

namespace {

// One entry into unit 0x3DC000.
struct Continuation {
  u32 entry;
  std::array<u64, 32> gpr;
  // The first 0xA0 bytes from sp at the entry. The entry comes with the strip routine's frame
  // still allocated, so this is where its saved registers can be checked.
  std::array<u8, 0xA0> frame;
};
// One element for each hand-over, in order. Both SetUp and the init of packet_setup empty it, so
// after a run in a loop it holds that run's entries alone.
std::vector<Continuation> g_continued;

}  // namespace

// Entries 1 and 2 are recorded and then left as a finished routine would leave them. The snapshot
// has to come first, because the restore below overwrites s0-s7, fp, sp and v0, which the tests
// compare.
void unit_003dc000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3DC000>;
  // Entry numbers start at 1. A number outside 1 to I::count is passed to the stub recorder as
  // address 0, so the table is not read out of bounds.
  if (e != 1 && e != 2) {
    harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
    return;
  }
  Continuation k{e, {}, {}};
  for (u32 r = 0; r < 32; ++r) k.gpr[r] = c.gpr[r].lo;
  const u32 sp = static_cast<u32>(c.gpr[29].lo);
  std::memcpy(k.frame.data(), guest_ram::ram(sp), 0xA0);
  g_continued.push_back(k);
  // fp, s7-s0 from the frame, the frame freed, back to ra (reloaded before).
  c.gpr[30].lo = guest_ram::rd64(sp + 0x80);
  // s0 lies at sp+0, s1 at sp+0x10 and so on up to s7 at sp+0x70: each slot is 16 bytes wide, of
  // which the low 8 are used.
  for (u32 i = 0; i < 8; ++i) c.gpr[16 + i].lo = guest_ram::rd64(sp + 0x10 * i);
  c.gpr[29].lo = sp + 0xA0;
  // The two exits answer differently: 0x5A shows that the strip routine's result came through
  // entry 1, and 0 is the answer on the path without a buffer.
  c.gpr[2].lo = e == 1 ? 0x5A : 0;
  c.pc = static_cast<u32>(c.gpr[31].lo);
}
HARNESS_UNIT_STEP(003dc000)

namespace {

using namespace services_test;

constexpr u32 kScissor0 = 0x3DB9E8, kScissor1 = 0x3DBAA8, kFlat = 0x3DBB68, kBlended = 0x3DBCF0, kStrip = 0x3DBE98;
constexpr u32 kGet0 = 0x3994C0, kClose0 = 0x399580, kGet1 = 0x399520, kClose1 = 0x399650;
constexpr u32 kB = 0x220000;  // the buffer the get routine hands out
constexpr u32 kArea = 0xC0;   // bytes watched from B

class Packets : public Fixture<0x3D8000, 0x398000, 0x3DC000> {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    g_continued.clear();
  }
};

// The registers are 64 bits wide so that a case can pass sign-extended values and show which upper
// bits a routine drops. colour3 is not a register argument: packet_setup puts it in the word at
// the caller's sp.
struct Args {
  u64 a0, a1, a2, a3, t0 = 0, t1 = 0, t2 = 0, t3 = 0;
  u32 colour3 = 0;
};

// With `buffer` 0 the get routine answers that there is no buffer, and `size` is then 0 as well.
// The area at kB is filled with 0xEE even so, which lets the tests see a stray store.
harness::Setup packet_setup(const Args& k, u32 buffer, u32 size) {
  return {.init = from_marked(kSp, kGp, [k, buffer](EeContext& c) {
            std::memset(ram(kB), 0xEE, kArea);
            wr32(kSp, k.colour3);
            // The neighbour of colour 3 is not zero, so a 64-bit load of the stack slot would
            // bring 0x99999999 into the upper half instead of the sign.
            wr32(kSp + 4, 0x99999999);
            harness::script(kGet0, {.v0 = buffer, .f0 = 0, .writes = {}});
            harness::script(kGet1, {.v0 = buffer, .f0 = 0, .writes = {}});
            // The two close routines answer 0x77 and 0x78, so v0 alone tells which of them a
            // builder returned from.
            harness::script(kClose0, {.v0 = 0x77, .f0 = 0, .writes = {}});
            harness::script(kClose1, {.v0 = 0x78, .f0 = 0, .writes = {}});
            c.gpr[a0].lo = k.a0;
            c.gpr[a1].lo = k.a1;
            c.gpr[a2].lo = k.a2;
            c.gpr[a3].lo = k.a3;
            c.gpr[t0].lo = k.t0;
            c.gpr[t1].lo = k.t1;
            c.gpr[t2].lo = k.t2;
            c.gpr[t3].lo = k.t3;
            g_continued.clear();
          }),
          .memory = {{ram(kB), kArea}},
          .writes = {{kB, size}}};
}

// The packet's words are `want`, in ascending order, with nothing after them.
void expect_packet(const harness::Outcome& o, const std::vector<u64>& want) {
  // Checks the contents first, then the fill behind them up to kArea, then the stores themselves:
  // each must be 8 bytes wide, and they must come once per word in ascending address order.
  for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(rd64(kB + 8 * i), want[i]) << std::hex << "word at B+0x" << 8 * i;
  for (u32 i = 8 * static_cast<u32>(want.size()); i < kArea; ++i) ASSERT_EQ(ram(kB)[i], 0xEE) << "B+" << i;
  std::vector<u32> at;
  for (const harness::Span& s : o.stores)
    if (s.addr >= kB && s.addr < kB + kArea) {
      EXPECT_EQ(s.size, 8u);
      at.push_back(s.addr);
    }
  // Has to stop the test on a mismatch, since the loop below uses the store count to index the
  // addresses.
  ASSERT_EQ(at.size(), want.size());
  for (u32 i = 0; i < at.size(); ++i) EXPECT_EQ(at[i], kB + 8 * i) << "store " << i;
}

// The scissor data word: SCAX0 | SCAX1 << 16 | SCAY0 << 32 | SCAY1 << 48 of
// the registers, the x values taken as 32 bits.
u64 scissor_word(u64 x0, u64 x1, u64 y0, u64 y1) {
  // The y values need no mask, as the shifts push their upper bits out. Fields may still run into
  // each other: x1 = 0x12345678 gives 0x123456780000, whose 0x1234 lands in the bits of y0 and is
  // ORed with it.
  return (x0 & 0xFFFFFFFF) | ((x1 & 0xFFFFFFFF) << 16) | (y0 << 32) | (y1 << 48);
}

TEST_F(Packets, ScissorThroughEitherQueue) {
  // The third: x1 with its top bit set, shifted in as 32 bits (no sign
  // reaches SCAY1's field).
  const Args cases[] = {{0, 639, 0, 447},
                        {sx(0xFFFFFFF0), sx(0x12345678), sx(0x80000001), 0x7FFF},
                        {5, sx(0x8000ABCD), 3, 0x1234}};
  for (const Args& k : cases) {
    for (const auto& [routine, get, close, answer] :
         {std::tuple{kScissor0, kGet0, kClose0, 0x77u}, std::tuple{kScissor1, kGet1, kClose1, 0x78u}}) {
      SCOPED_TRACE(testing::Message() << std::hex << routine << " x0 " << k.a0);
      const harness::Outcome o = harness::checked_run(routine, packet_setup(k, kB, 0x20));
      expect_packet(o, {0x1000000000008001ull, 0xE, scissor_word(k.a0, k.a1, k.a2, k.a3), 0x41});
      // An ASSERT, because the next line indexes the second call.
      ASSERT_EQ(call_targets(o), (std::vector<u32>{get, close}));
      EXPECT_EQ(o.calls[1].a[0], kB + 0x20) << "closed at B + 0x20";
      EXPECT_EQ(o.ctx.gpr[v0].lo, answer) << "the close's answer";
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
      EXPECT_EQ(o.ctx.gpr[a1].lo, k.a1);
      EXPECT_EQ(o.ctx.gpr[a3].lo, k.a3);
    }
  }
  // The loop ended on the third case, so this run also puts the first case's packet back into RAM
  // for the literal check below.
  EXPECT_EQ(harness::checked_run(kScissor0, packet_setup(cases[0], kB, 0x20)).calls[0].a[0], 0u)
      << "the get routine sees the arguments as received";
  // 447 is 0x1BF in the top 16 bits and 639 is 0x27F at bit 16; both low bounds are 0.
  EXPECT_EQ(rd64(kB + 0x10), 0x01BF0000027F0000ull);
  EXPECT_EQ(harness::own_cycles(kScissor0, kScissor0, kScissor1, packet_setup(cases[0], kB, 0x20)).own, 40u);
  EXPECT_EQ(harness::own_cycles(kScissor1, kScissor1, kFlat, packet_setup(cases[0], kB, 0x20)).own, 40u);
}

// A corner word: (x + 0x6C0) << 4 | (y + 0x720) << 36 as 64-bit numbers, of
// x and y (and the sizes added to them) taken as 32 bits.
u64 lo32(u64 v) { return v & 0xFFFFFFFF; }
// For x = 640 and y = 448: 0x280 + 0x6C0 = 0x940, shifted to 0x9400, and 0x1C0 + 0x720 = 0x8E0,
// shifted to 0x8E00 in the upper word. The sums are not cut back to 32 bits, so a carry out of x
// reaches bit 36 and is ORed with the y part.
u64 corner(u64 x, u64 y) { return ((x + 0x6C0) << 4) | ((y + 0x720) << 36); }
// Bit 32 is set whatever z is, and the mask drops z's sign extension: 0x123456 gives 0x101234560.
u64 zword(u64 z) { return ((z & 0xFFFFFFFF) << 4) | 0x100000000ull; }

// The RGBAQ quadword of 0xRRGGBBAA: R | G << 32, B | A << 32.
std::vector<u64> rgbaq(u32 c) {
  // 0x80402010 gives 0x0000004000000080 and 0x0000001000000020.
  return {(c >> 24) | static_cast<u64>((c >> 16) & 0xFF) << 32, ((c >> 8) & 0xFF) | static_cast<u64>(c & 0xFF) << 32};
}

// The six words both sprite builders end with: colour, first corner, z, opposite corner, z again.
std::vector<u64> sprite_words(const Args& k) {
  std::vector<u64> w = rgbaq(static_cast<u32>(k.t1));
  w.push_back(corner(lo32(k.a0), lo32(k.a1)));
  w.push_back(zword(k.t0));
  // Each operand is cut to 32 bits before the 64-bit addition, and the sum is not: 0xFFFFFFF0 +
  // 0xFFFFFFFF stays 0x1FFFFFFEF.
  w.push_back(corner(lo32(k.a0) + lo32(k.a2), lo32(k.a1) + lo32(k.a3)));
  w.push_back(zword(k.t0));
  return w;
}

// The first case is a plain 640 by 448 sprite. The others use sign-extended values and sums that
// pass 32 bits, where a wrong operand width changes the words.
const Args kSprites[] = {
    {.a0 = 0, .a1 = 0, .a2 = 640, .a3 = 448, .t0 = 0, .t1 = sx(0x80402010)},
    {.a0 = sx(0xFFFFFFF0), .a1 = 17, .a2 = 0xFFFFFFFF, .a3 = sx(0xFFFFFF00), .t0 = sx(0xFFFFFFFF), .t1 = sx(0xFF01FE7F)},
    {.a0 = 100, .a1 = sx(0x8FFFFFFF), .a2 = 3, .a3 = 0x7FFFFFFF, .t0 = 0x123456, .t1 = 0x00000000},
};

TEST_F(Packets, FlatSprite) {
  for (const Args& k : kSprites) {
    SCOPED_TRACE(testing::Message() << std::hex << "x " << k.a0 << " colour " << k.t1);
    const harness::Outcome o = harness::checked_run(kFlat, packet_setup(k, kB, 0x50));
    // Four head words and the six of sprite_words make ten, hence the size 0x50 and the close at
    // kB + 0x50.
    std::vector<u64> want = {0x4103400000008001ull, 0x441E, 0x7000D, 0x48};
    for (u64 w : sprite_words(k)) want.push_back(w);
    expect_packet(o, want);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kGet1, kClose1}));
    EXPECT_EQ(o.calls[1].a[0], kB + 0x50);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x78u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, t0, t1, t2, t3, gp, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[t1].lo, k.t1);
  }
  EXPECT_EQ(harness::own_cycles(kFlat, kFlat, kBlended, packet_setup(kSprites[0], kB, 0x50)).own, 77u);
}

TEST_F(Packets, BlendedSprite) {
  for (const Args& k : kSprites) {
    SCOPED_TRACE(testing::Message() << std::hex << "x " << k.a0 << " colour " << k.t1);
    const harness::Outcome o = harness::checked_run(kBlended, packet_setup(k, kB, 0x60));
    // Two descriptor words more than the flat sprite, 0x44 and 0x43, so twelve words and 0x60
    // bytes.
    std::vector<u64> want = {0x5123400000008001ull, 0x441EE, 0x7000D, 0x48, 0x44, 0x43};
    for (u64 w : sprite_words(k)) want.push_back(w);
    expect_packet(o, want);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kGet1, kClose1}));
    EXPECT_EQ(o.calls[1].a[0], kB + 0x60);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, t0, t1, t2, t3, gp, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[t0].lo, k.t0);
  }
  // The words the game's full-screen case gives.
  harness::checked_run(kBlended, packet_setup(kSprites[0], kB, 0x60));
  // These literals do not go through rgbaq, corner or zword, so they also hold those helpers to
  // fixed values.
  EXPECT_EQ(rd64(kB + 0x30), 0x0000004000000080ull);
  EXPECT_EQ(rd64(kB + 0x38), 0x0000001000000020ull);
  EXPECT_EQ(rd64(kB + 0x40), 0x0000720000006C00ull);
  EXPECT_EQ(rd64(kB + 0x48), 0x100000000ull);
  EXPECT_EQ(rd64(kB + 0x50), 0x00008E0000009400ull);
  EXPECT_EQ(rd64(kB + 0x58), 0x100000000ull);
  EXPECT_EQ(harness::own_cycles(kBlended, kBlended, kStrip, packet_setup(kSprites[0], kB, 0x60)).own, 82u);
}

TEST_F(Packets, NoBufferWritesNothing) {
  const struct {
    u32 routine, end, get;
    u64 cycles;
  } cases[] = {{kScissor0, kScissor1, kGet0, 21},
               {kScissor1, kFlat, kGet1, 21},
               {kFlat, kBlended, kGet1, 27},
               {kBlended, kStrip, kGet1, 27}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine);
    const harness::Outcome o = harness::checked_run(k.routine, packet_setup(kSprites[1], 0, 0));
    // The get routine is the only call: without a buffer there is nothing to close.
    EXPECT_EQ(call_targets(o), (std::vector<u32>{k.get}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    for (u32 i = 0; i < kArea; ++i) ASSERT_EQ(ram(kB)[i], 0xEE);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
    EXPECT_EQ(harness::own_cycles(k.routine, k.routine, k.end, packet_setup(kSprites[1], 0, 0)).own,
              k.cycles);
  }
}

// ---- 0x3DBE98 ---------------------------------------------------------------------------------

const Args kStrips[] = {
    {.a0 = 0, .a1 = 0, .a2 = 640, .a3 = 448, .t0 = 0, .t1 = sx(0x80402010), .t2 = 0x11223344, .t3 = 0x55667788,
     .colour3 = 0x99AABBCC},
    {.a0 = sx(0xFFFFF940), .a1 = sx(0xFFFFFFFF), .a2 = 5, .a3 = 6, .t0 = sx(0x87654321), .t1 = sx(0xF0E0D0C4),
     .t2 = sx(0xFEDCBA98), .t3 = 7, .colour3 = 0x80FF00AA},
};

TEST_F(Packets, StripWritesItsHeadAndHandsOver) {
  for (const Args& k : kStrips) {
    SCOPED_TRACE(testing::Message() << std::hex << "colour 0 " << k.t1);
    const harness::Outcome o = harness::checked_run(kStrip, packet_setup(k, kB, 0x48));
    // Nine words, so the head ends at 0x48, in the middle of a quadword. The continuation goes on
    // from there with the address in t6.
    expect_packet(o, {0x2126000000000001ull, 0xEE, 0x7000D, 0x48, 0x44, 0x43, 0xA400000000008001ull,
                      0x000000E414141410ull, 0x34C});
    // No close yet: the packet is still open when it is handed over.
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kGet1}));
    ASSERT_EQ(g_continued.size(), 1u);
    const Continuation& h = g_continued[0];
    EXPECT_EQ(h.entry, 1u) << "on into 0x3DC000";
    const u32 c0 = static_cast<u32>(k.t1), c1 = static_cast<u32>(k.t2);
    EXPECT_EQ(h.gpr[t6], kB + 0x48);
    EXPECT_EQ(h.gpr[a1], (c0 >> 24) | ((c0 >> 16) & 0xFF) << 8 | ((c0 >> 8) & 0xFF) << 16 |
                             static_cast<u64>(c0 & 0xFF) << 24 | 0x100000000ull);
    // Here the sum wraps at 32 bits, unlike in corner: 0xFFFFF940 + 0x6C0 gives 0, so the second
    // case expects t1 to be 0.
    EXPECT_EQ(h.gpr[t1], static_cast<u64>(static_cast<u32>(k.a0 + 0x6C0)) << 36);
    EXPECT_EQ(h.gpr[t2], static_cast<u64>(static_cast<u32>(k.a1 + 0x720)) << 36);
    EXPECT_EQ(h.gpr[t3], k.t0 << 32);
    EXPECT_EQ(h.gpr[t4], 0x100000000ull);
    EXPECT_EQ(h.gpr[t5], 0x100000000000000ull);
    // From here to a3 the registers hold single components of colours 0 and 1, already shifted or
    // still to be shifted. They are live across the unit boundary, so their exact values are part
    // of the hand-over.
    EXPECT_EQ(h.gpr[a0], (c1 >> 8) & 0xFF);
    EXPECT_EQ(h.gpr[v0], ((c1 >> 16) & 0xFF) << 8);
    EXPECT_EQ(h.gpr[v1], ((c0 >> 8) & 0xFF) << 16 | ((c0 >> 16) & 0xFF) << 8);
    EXPECT_EQ(h.gpr[a3], static_cast<u64>(c0 & 0xFF) << 24);
    EXPECT_EQ(h.gpr[s7], k.a0);
    EXPECT_EQ(h.gpr[s4], k.a1);
    EXPECT_EQ(h.gpr[fp], k.a2);
    EXPECT_EQ(h.gpr[s5], k.a3);
    EXPECT_EQ(h.gpr[s6], k.t0);
    EXPECT_EQ(h.gpr[s0], k.t1);
    EXPECT_EQ(h.gpr[s1], k.t2);
    EXPECT_EQ(h.gpr[s2], k.t3);
    EXPECT_EQ(h.gpr[s3], sx(k.colour3)) << "colour 3 from the caller's stack, sign-extended";
    EXPECT_EQ(h.gpr[sp], kSp - 0xA0);
    EXPECT_EQ(h.gpr[ra], 0x1000u) << "ra reloaded from the frame";
    // The frame holds the caller's registers.
    u64 saved[10];
    // Ten slots of 16 bytes fill the 0xA0 frame: s0-s7 from 0, fp at 0x80 and ra at 0x90.
    for (u32 i = 0; i < 8; ++i) std::memcpy(&saved[i], h.frame.data() + 0x10 * i, 8);
    std::memcpy(&saved[8], h.frame.data() + 0x80, 8);
    std::memcpy(&saved[9], h.frame.data() + 0x90, 8);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(saved[i], harness::register_mark(s0 + i)) << "s" << i;
    EXPECT_EQ(saved[8], harness::register_mark(fp));
    EXPECT_EQ(saved[9], 0x1000u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5Au) << "what the continuation left";
  }
  // The game's colour 0x80402010 in REGLIST form.
  harness::checked_run(kStrip, packet_setup(kStrips[0], kB, 0x48));
  ASSERT_EQ(g_continued.size(), 1u);
  // The bytes of 0x80402010 in reverse order are 0x10204080, with bit 32 set above them.
  EXPECT_EQ(g_continued[0].gpr[a1], 0x0000000110204080ull);
  EXPECT_EQ(harness::own_cycles(kStrip, kStrip, 0x3DC000, packet_setup(kStrips[0], kB, 0x48)).own, 90u);
}

TEST_F(Packets, StripWithoutBufferLeavesThroughTheExit) {
  const harness::Outcome o = harness::checked_run(kStrip, packet_setup(kStrips[1], 0, 0));
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kGet1}));
  for (u32 i = 0; i < kArea; ++i) ASSERT_EQ(ram(kB)[i], 0xEE);
  ASSERT_EQ(g_continued.size(), 1u);
  EXPECT_EQ(g_continued[0].entry, 2u) << "0x3DC158";
  EXPECT_EQ(g_continued[0].gpr[t6], 0u);
  // The stack argument is in s3 even on this path, and the frame is still allocated; entry 2 has
  // to restore and free it just as entry 1 does.
  EXPECT_EQ(g_continued[0].gpr[s3], sx(kStrips[1].colour3));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(harness::own_cycles(kStrip, kStrip, 0x3DC000, packet_setup(kStrips[1], 0, 0)).own, 25u);
}

}  // namespace
