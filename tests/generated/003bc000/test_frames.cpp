// The square frame, the two colour bars and the mirrored gauges of unit
// 0x3BC000 (with the harness probes). The drawing routines they call are the
// test's stand-ins: unit 0x3B8000 keeps each quad sent and the ra of each
// call, unit 0x3CC000 the ra and the colour doubleword at each call; both
// record as the recording stub does. The frame pieces, palette, templates,
// wave table and the records the gauges read are the test's fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003bc000/frame_quads.h"
#include "tests/generated/003bc000/wave_fixture.h"
#include "tests/support/capture_stderr.h"

namespace frames_test {

using Quad = std::array<u8, 0x48>;

// Only one of the last two fields is filled in a record, by the unit that was called. The other
// stays zero, so a test must not compare it.
struct Seen {
  u32 target;
  u32 ra;
  Quad quad;    // the 72 bytes at a0 (unit 0x3B8000)
  u64 colour;   // gp-0x69B8 (unit 0x3CC000)
};

// A checked run goes through the routine four times and each pass appends here, so the list holds
// several runs' records back to back. Tests clear it before a run and read its tail.
inline std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}

inline constexpr u32 kGp = 0x600000;

template <class I>
void record(EeContext& c, u32 e, u32 d) {
  // Entry numbers count from 1. Anything outside 1 to count is noted as target 0 instead of
  // indexing past the address table.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  Seen s{target, static_cast<u32>(c.gpr[31].lo), {}, 0};
  // For the other unit a0 holds small numbers such as 1, not a pointer to a quad, so the 72 bytes
  // are read for unit 0x3B8000 alone.
  if constexpr (I::base == 0x3B8000) s.quad = quad_capture::at_a0(c);
  else s.colour = guest_ram::rd64(kGp - 0x69B8);
  seen().push_back(s);
  harness::stub_enter(c, target, d);
}

}  // namespace frames_test

void unit_003b8000(EeContext& c, u32 e, u32 d) { frames_test::record<kit::UnitInfo<0x3B8000>>(c, e, d); }
HARNESS_UNIT_STEP(003b8000)
void unit_003cc000(EeContext& c, u32 e, u32 d) { frames_test::record<kit::UnitInfo<0x3CC000>>(c, e, d); }
HARNESS_UNIT_STEP(003cc000)

namespace {

using namespace unit_test;
using frames_test::kGp;
using frames_test::Quad;
using frames_test::seen;
using frames_test::Seen;
using L = kit::UnitInfo<0x3BC000>;

constexpr u32 kSp = 0x1F0000;
constexpr u32 kFrame = 0x3BF080, kBars = 0x3BF180, kModeBars = 0x3BF2F8, kGauges = 0x3BF4B8;
constexpr u32 kQuad = 0x3BB680, kLevelQuad = 0x3BB4E8;
using frame_quads::fill_pieces;
using frame_quads::kPieces;
constexpr u32 kPalette = 0x440748, kTemplates = 0x43FD10;
// All four lie in the 0x8000 bytes below gp that SetUp clears, so a test that does not set one of
// them starts with it at zero.
constexpr u32 kLevel = kGp - 0x6E44, kMode = kGp - 0x74D0, kColour = kGp - 0x69B8, kCounter = kGp - 0x629C;

// The stack below sp before every run: each byte its own value, so that a
// byte a routine leaves alone shows as it was.
constexpr u8 stack_byte(u32 a) { return static_cast<u8>(a * 7 + 3); }

// The multiplier 7 is odd, so the pattern repeats after 256 bytes and not sooner. At 0x1EFF60, the
// start of a 0xA0-byte frame, the low byte 0x60 gives 96 * 7 + 3 = 675, stored as 0xA3.
void fill_stack() {
  for (u32 a = kSp - 0x200; a < kSp + 0x100; ++a) *ram(a) = (stack_byte(a));
}

// The palette: entry n is (R, G, B) = three distinct bytes of n.
u8 palette_byte(u32 i) { return static_cast<u8>(i * 37 + 11); }

// 0x300 bytes make 256 entries of three, so every value of an index byte stays inside the table.
// Entry 5 sits at bytes 15 to 17 and reads 0x36, 0x5B, 0x80.
void fill_palette() {
  for (u32 i = 0; i < 0x300; ++i) *ram(kPalette + i) = (palette_byte(i));
}

// Four 0x48-byte templates, every byte distinct from its neighbours.
u8 template_byte(u32 i) { return static_cast<u8>(i * 13 + 0x45); }

// The four templates begin with 0x45, 0xED, 0x95 and 0x3D, so a routine that copies the wrong one
// gives a quad that differs from its first byte on.
void fill_templates() {
  for (u32 i = 0; i < 4 * 0x48; ++i) *ram(kTemplates + i) = (template_byte(i));
}

// Built from the formula and not from guest memory, so a routine that spoiled its template could
// not spoil the expectation with it.
Quad template_at(u32 which) {
  Quad q;
  for (u32 i = 0; i < 0x48; ++i) q[i] = template_byte(which * 0x48 + i);
  return q;
}

// Writes the three bytes at off to off + 2 and leaves the fourth as the template has it, so the
// comparison also shows a routine that overwrites that fourth byte.
void put_rgb(Quad& q, u32 off, u32 n) {
  for (u32 k = 0; k < 3; ++k) q[off + k] = palette_byte(3 * n + k);
}

// The last run's records for one unit's calls (the plain run is the last of
// a checked run's four).
std::vector<Seen> last_seen(u32 count) {
  // With too few records the whole list is returned, which keeps the iterator arithmetic below in
  // range and lets the shortfall show in the caller's comparison.
  const std::vector<Seen>& s = seen();
  if (s.size() < count) return s;
  return std::vector<Seen>(s.end() - count, s.end());
}

std::vector<u32> ras(const std::vector<Seen>& s) {
  std::vector<u32> r;
  for (const Seen& k : s) r.push_back(k.ra);
  return r;
}

class Frames : public testing::Test {
 protected:
  // The memory clear is what gives the mode, level, colour and counter words a known start. The
  // register slot test depends on it, since it runs the mode bars without writing a mode.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    seen().clear();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- 0x3BF080 the frame -----------------------------------------------------------------------------

// The pieces are the fixture of frame_quads.h.

TEST_F(Frames, TheFrameDrawsFourGreyRectanglesWrappingIn16Bits) {
  // The first and third greys are wider than a byte, and 0xFFFFFFFD is minus 3 as a word, so the
  // cases reach past what the quad's byte and halfword fields can hold.
  const struct {
    u32 x, y;
    u64 grey;
  } cases[] = {{100, 50, 0x1A5}, {0xFFFFFFFD, 0x1000, 0x80}, {0x0FFF, 0x0123, sx(0xFFFFFF00)}, {0x8000, 0, 0x7F}};
  // The routine's frame is 0xA0 bytes and its register slots start at 0x50, so the 0x48-byte quad
  // copy fills the bottom of the frame, from 0x1EFF60.
  const u32 copy = kSp - 0xA0;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.x << ", " << k.y << ", " << k.grey);
    seen().clear();
    const harness::Outcome o = harness::checked_run(kFrame, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                                               fill_stack();
                                                               fill_pieces();
                                                               c.gpr[a0].lo = sx(k.x);
                                                               c.gpr[a1].lo = sx(k.y);
                                                               c.gpr[a2].lo = k.grey;
                                                             })});
    ASSERT_EQ(call_targets(o), (std::vector<u32>(4, kQuad)));
    const std::vector<Seen> got = last_seen(4);
    // The same return address four times means one call site in a loop, unlike the bars, which
    // have two sites.
    EXPECT_EQ(ras(got), (std::vector<u32>(4, 0x3BF154)));
    for (u32 p = 0; p < 4; ++p) {
      SCOPED_TRACE(p);
      EXPECT_EQ(o.calls[p].a[0], copy);
      EXPECT_EQ(o.calls[p].a[1], 0xFFEE0u);
      EXPECT_EQ(o.calls[p].a[2], 0u);
      Quad before;
      // Starts from the stack pattern, because the routine fills in a part of the quad and sends
      // the other bytes as they were.
      for (u32 i = 0; i < 0x48; ++i) before[i] = stack_byte(copy + i);
      const Quad want = frame_quads::quad(before, k.x, k.y, k.grey, p);
      EXPECT_EQ(got[p].quad, want) << "every byte of the quad sent, the unwritten ones as the stack held them";
    }
    // The colour bytes in their order, then each piece's halfwords in theirs.
    std::vector<u32> order;
    // These 16 byte stores come once, before the loop. The eight halfword stores per piece follow
    // four times, so the full list has 16 + 4 * 8 = 48 addresses, and a change in store order
    // fails even when the final bytes agree.
    for (u32 off : {0x42, 0x43, 0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x41, 0x12, 0x22, 0x32, 0x13, 0x23, 0x33})
      order.push_back(copy + off);
    for (u32 p = 0; p < 4; ++p)
      for (u32 off : {0x28, 0x3A, 0x38, 0x08, 0x18, 0x0A, 0x1A, 0x2A}) order.push_back(copy + off);
    EXPECT_EQ(store_order::addresses(o, copy, copy + 0x48), order);
    // 37 cycles outside the loop and 26 for each piece, 141 in all, the same for every case.
    EXPECT_EQ(o.cycles, 30u + 4 * (23 + 3) + 7);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3}));
    for (u32 i = 0; i < 0x40; ++i) EXPECT_EQ(*ram(kPieces + i), static_cast<u8>(rd16(kPieces + (i & ~1u)) >> (8 * (i & 1))));
  }
}

// ---- 0x3BF180 and 0x3BF2F8 the colour bars ------------------------------------------------------------

TEST_F(Frames, TheBarsColourTwoQuadsAndRaiseTheLevelByThree) {
  // The levels cross the 16-bit edge: 0xFFFE plus 3 gives 0x0001 and 0xFFFD gives 0x0000. The
  // index 0x85 has its top bit set, so a signed read would land before the palette, and 0xFF takes
  // the last entry, bytes 765 to 767.
  const struct {
    u8 n;
    u16 level;
  } cases[] = {{0, 0x0000}, {5, 0xFFFE}, {0x85, 0x7FFF}, {0xFF, 0xFFFD}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << u32{k.n} << ", " << k.level);
    seen().clear();
    const harness::Outcome o = harness::checked_run(
        kBars, {.init = from_marked(kSp, kGp,
                                    [&k](EeContext& c) {
                                      fill_stack();
                                      fill_palette();
                                      fill_templates();
                                      // The halfwords on both sides of the level hold marks, so a
                                      // store wider than 16 bits is caught by the checks after the
                                      // run.
                                      wr16(kLevel - 2, 0x5A5A);
                                      wr16(kLevel, k.level);
                                      wr16(kLevel + 2, 0xA5A5);
                                      *ram(0x500000) = (k.n);
                                      *ram(0x500001) = (0x33);
                                      c.gpr[a0].lo = 0x500000;
                                    }),
                .writes = {{kLevel, 2}}});
    EXPECT_EQ(rd16(kLevel), static_cast<u16>(k.level + 3)) << "wrapping in 16 bits";
    EXPECT_EQ(rd16(kLevel - 2), 0x5A5A);
    EXPECT_EQ(rd16(kLevel + 2), 0xA5A5);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kLevelQuad, kLevelQuad}));
    const std::vector<Seen> got = last_seen(2);
    // Two different return addresses: the two quads are sent from separate places in straight-line
    // code.
    EXPECT_EQ(ras(got), (std::vector<u32>{0x3BF244, 0x3BF2D8}));
    // Each quad is its template with one palette entry written at two corners. The first takes it
    // at 0x30 and 0x40, the second at 0x10 and 0x20, and the remaining bytes must come through the
    // copy unchanged.
    Quad first = template_at(0), second = template_at(1);
    put_rgb(first, 0x40, k.n);
    put_rgb(first, 0x30, k.n);
    put_rgb(second, 0x20, k.n);
    put_rgb(second, 0x10, k.n);
    EXPECT_EQ(got[0].quad, first);
    EXPECT_EQ(got[1].quad, second);
    for (const harness::StubCall& call : o.calls) {
      EXPECT_EQ(call.a[0], kSp - 0xA0);
      EXPECT_EQ(call.a[1], kLevel) << "the level's address";
      EXPECT_EQ(call.a[2], 0u);
    }
    // The sum is 119 for every index and level, so the cost must not depend on the input.
    EXPECT_EQ(o.cycles, 16u + 2 * 13 + 20 + 4 + 2 * 13 + 20 + 7);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5}));
    for (u32 i = 0; i < 4 * 0x48; ++i) ASSERT_EQ(*ram(kTemplates + i), template_byte(i)) << "the templates are only read";
  }
}

TEST_F(Frames, TwoCallsOfTheBarsAddSix) {
  for (u16 start : {u16{0x0010}, u16{0xFFFC}}) {
    u16 level = start;
    // The level is read back after the first run and written again by the second run's init, which
    // is how it carries over. From 0xFFFC it goes to 0xFFFF and then to 0x0002.
    for (int call = 0; call < 2; ++call) {
      harness::checked_run(kBars, {.init = from_marked(kSp, kGp,
                                                       [level](EeContext& c) {
                                                         fill_palette();
                                                         fill_templates();
                                                         wr16(kLevel, level);
                                                         *ram(0x500000) = (1);
                                                         c.gpr[a0].lo = 0x500000;
                                                       }),
                                   .writes = {{kLevel, 2}}});
      level = rd16(kLevel);
    }
    EXPECT_EQ(level, static_cast<u16>(start + 6));
  }
}

TEST_F(Frames, TheModeBarsTakeTheirPaletteEntryFromTheMode) {
  // The mode halfword, the byte at a0, the entry used and the charge from
  // the override's start to the copy loop.
  const struct {
    // Modes 0x0D and 0x0F give entry 9, 0x10 gives 0xA, 0x09 and 0 give 0xB, and the other modes
    // listed use the byte at a0. 0x8009 falls among those, so the whole halfword is compared and
    // not its low byte.
    u16 mode;
    u8 byte;
    u32 n;
    // The charge depends on the mode alone: 0 costs 17 with either byte, and the modes that keep
    // the byte cost 15 each.
    u32 charge;
  } cases[] = {
      {0x0D, 0x85, 9, 9},   {0x09, 0x85, 0xB, 14}, {0x10, 0x85, 0xA, 14}, {0x0F, 0x85, 9, 12},
      {0x00, 0x85, 0xB, 17}, {0x00, 0x02, 0xB, 17}, {0x11, 0x85, 0x85, 15}, {0x11, 0x00, 0, 15},
      {0xFFFF, 0x07, 7, 15}, {0x0E, 0xFF, 0xFF, 15}, {0x8009, 0x03, 3, 15}, {0x0C, 0x41, 0x41, 15},
      {0x01, 0x42, 0x42, 15}, {0x0A, 0x43, 0x43, 15}, {0x0B, 0x44, 0x44, 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.mode << ", " << u32{k.byte});
    seen().clear();
    const harness::Outcome o = harness::checked_run(kModeBars, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                                                  fill_stack();
                                                                  fill_palette();
                                                                  fill_templates();
                                                                  wr16(kMode, k.mode);
                                                                  // The halfword after the mode is nonzero, so a
                                                                  // routine that read a full word there would match
                                                                  // none of the special modes.
                                                                  wr16(kMode + 2, 0x0D0D);
                                                                  *ram(0x500000) = (k.byte);
                                                                  c.gpr[a0].lo = 0x500000;
                                                                  // Bit 31 is set, so the check that a1 arrives
                                                                  // unchanged covers the upper half of the 64-bit
                                                                  // register too.
                                                                  c.gpr[a1].lo = sx(0x80001234);
                                                                })});
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kLevelQuad, kLevelQuad}));
    const std::vector<Seen> got = last_seen(2);
    EXPECT_EQ(ras(got), (std::vector<u32>{0x3BF400, 0x3BF494}));
    // These bars use the last two templates and other corners than the plain bars: 0x20 and 0x40
    // in the first quad, 0x10 and 0x30 in the second.
    Quad first = template_at(2), second = template_at(3);
    put_rgb(first, 0x20, k.n);
    put_rgb(first, 0x40, k.n);
    put_rgb(second, 0x10, k.n);
    put_rgb(second, 0x30, k.n);
    EXPECT_EQ(got[0].quad, first);
    EXPECT_EQ(got[1].quad, second);
    for (const harness::StubCall& call : o.calls) {
      // The copy is 0x10 lower than in the plain bars because this routine also saves s4, which
      // makes its frame 0xB0 bytes.
      EXPECT_EQ(call.a[0], kSp - 0xB0);
      EXPECT_EQ(call.a[1], sx(0x80001234)) << "a1 passed through";
      EXPECT_EQ(call.a[2], 0u);
    }
    // For mode 0x0D this is 12 + 9 + 46 + 4 + 46 + 8 = 125, and for mode 0 it is 133.
    EXPECT_EQ(o.cycles, 12u + k.charge + 2 * 13 + 20 + 4 + 2 * 13 + 20 + 8);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5}));
  }
}

// ---- 0x3BF4B8 the gauges --------------------------------------------------------------------------------

constexpr u32 kValues = 0x500000, kRecords = 0x510000;
constexpr u32 kPrinter = 0x3C6C60, kSetA = 0x3CD918, kSetB = 0x3CD868, kPiece = 0x3CE318;

// The inputs of one side. The two halfwords lie 6 bytes apart from side to side in the values
// block, and the state word 0x1C bytes apart in the records.
struct Side {
  u16 v;
  i16 d;
  u32 state;
};

struct Gauge {
  Side side[2];
  u32 counter;
  u16 wave;  // the halfword the counter picks
};

// A call expected: target, a0-a3, t0-t2.
struct Want {
  // Not every argument is compared: expect_gauges checks two for the setters and four for the
  // printer and the pieces, so the zeros given for a setter's a2 and a3 are fillers.
  u32 target;
  u64 a[4];
  u64 t[3];
  u64 colour;  // at the pieces' calls
};

// The cast cuts the 64-bit sum to a word before it is extended again, as a 32-bit register result
// would be. Minus 9 becomes 0xFFFFFFF7 and then 0xFFFFFFFFFFFFFFF7.
u64 s(i64 v) { return sx(static_cast<u32>(v)); }

// Model of the grey: fixed at 0x80 unless the state is 3, else half the scaled size of the wave
// plus 0x60, which keeps it within 0x60 to 0xDF. A wave of 0xFDD0 is minus 560; 560 >> 4 is 35,
// half of that is 17, and the result is 0x71.
u32 grey_of(const Gauge& g, u32 p) {
  if (g.side[p].state != 3) return 0x80;
  // Widened to 32 bits before the sign is turned, so that 0x8000 becomes 32768, which a 16-bit
  // value could not hold.
  const i32 h = static_cast<i16>(g.wave);
  const u32 w = static_cast<u32>(h < 0 ? -h : h);
  // 0x0FFF is the last size whose shift fits in a byte. From 0x1000 on the quotient is held at
  // 0xFF.
  const u32 q = w >= 0x1000 ? 0xFF : w >> 4;
  return q / 2 + 0x60;
}

// What the description says both sides call, in order, and the charge.
std::vector<Want> expected(const Gauge& g, u64& cycles) {
  std::vector<Want> w;
  cycles = 18 + 12;
  for (u32 p = 0; p < 2; ++p) {
    const Side& sd = g.side[p];
    // Side 0 grows to the left and side 1 to the right. Lengths and offsets are multiplied by this
    // sign, so one set of formulas serves both sides.
    const i64 dir = p ? 1 : -1, v = sd.v;
    const u32 colour = (g.counter & 2) && sd.state == 3 ? 2 : 6;
    // With d at zero the origins are 200 and 440, both 120 away from 320. A positive d moves each
    // side away from that middle: 12 puts side 1 at 452.
    const i64 origin = 320 * p - 40 * dir + sd.d * dir + 0xA0;
    w.push_back({kPrinter, {0x51F228, s(origin - 65 * p - 20 * dir), 0x199, colour}, {sd.v, 65 * p, 0}, 0});
    w.push_back({kSetA, {1, 0, 0, 0}, {}, 0});
    w.push_back({kSetB, {1, 1, 0, 0}, {}, 0});
    const u32 gr = grey_of(g, p);
    // The grey fills the three low bytes under a top byte of 0x80, and the upper word of the
    // doubleword is zero. Grey 0x80 therefore gives 0x80808080, the neutral value left at the end.
    const u64 col = 0x80000000u | gr | gr << 8 | gr << 16;
    // The two end pieces are drawn whatever the value is. For side 1 at origin 440 they start at
    // 431 and 590, just outside the 150 units of the gauge.
    w.push_back({kPiece, {1, 0x33, 0x34, s(origin - 9 * dir)}, {0x180, s(9 * dir), 0x1C}, col});
    w.push_back({kPiece, {1, 0x35, 0x36, s(origin + 150 * dir)}, {0x180, s(9 * dir), 0x1C}, col});
    // Up to a value of 150 the four lengths add up to 150. 33 gives 33, 67, 0 and 50; 101 gives
    // 100, 0, 1 and 49. Above 150 the part over 100 keeps growing without a cap, so 200 gives 100,
    // 0, 100 and 0.
    const i64 filled = std::min<i64>(v, 100) * dir, empty = std::max<i64>(100 - v, 0) * dir;
    const i64 over = std::max<i64>(v - 100, 0) * dir, rest = dir * (v <= 100 ? 50 : std::max<i64>(150 - v, 0));
    // 2 of them the counter word's own (0x3BDF60, run real).
    cycles += 10 + 2 + 3 + ((g.counter & 2) ? 4 : 0) + 25 + 3 + 3 + 4 + (sd.state == 3 ? 17 : 0) + 20 + 9;
    cycles += 3 + (v >= 101 ? 1 : 0) + 17;
    // A part of length zero makes no call, so the number of calls varies with the value. Each part
    // starts where the one before ends: for side 1 at 440 and value 101, the third covers 540 to
    // 541 and the last runs from 541 to 590.
    if (filled) w.push_back({kPiece, {1, 0x2D, 0x2E, s(origin)}, {0x180, s(filled), 0x1C}, col});
    if (empty) w.push_back({kPiece, {1, 0x37, 0x38, s(origin + filled)}, {0x180, s(empty), 0x1C}, col});
    if (over) w.push_back({kPiece, {1, 0x2F, 0x30, s(origin + 100 * dir)}, {0x180, s(over), 0x1C}, col});
    if (rest) w.push_back({kPiece, {1, 0x31, 0x32, s(origin + 100 * dir + over)}, {0x180, s(rest), 0x1C}, col});
    cycles += (filled ? 8 : 0) + 2 + (empty ? 7 : 0) + 2 + (over ? 8 : 0) + 2 + (rest ? 9 : 0);
    w.push_back({kSetA, {1, 1, 0, 0}, {}, 0});
    cycles += 7 + 4;
  }
  return w;
}

// The ra each call leaves, by its place in the routine.
std::vector<u32> expected_ras(const Gauge& g) {
  // Must list the calls in the order in which expected pushes them. The conditions on v restate
  // when each part has a nonzero length, so a change to the split there needs the same change
  // here.
  std::vector<u32> r;
  for (u32 p = 0; p < 2; ++p) {
    const i64 v = g.side[p].v;
    for (u32 a : {0x3BF5A8u, 0x3BF5B4u, 0x3BF5C0u, 0x3BF664u, 0x3BF688u}) r.push_back(a);
    if (v != 0) r.push_back(0x3BF6FC);
    if (v < 100) r.push_back(0x3BF720);
    if (v > 100) r.push_back(0x3BF748);
    if (v < 150) r.push_back(0x3BF774);
    r.push_back(0x3BF790);
  }
  return r;
}

harness::Outcome run_gauges(const Gauge& g) {
  seen().clear();
  // The setter is the last call of the routine, so its scripted v0 is what the caller should find
  // in v0 at the end.
  harness::script(kSetA, {.v0 = 0x1234});
  return harness::checked_run(
      kGauges, {.init = from_marked(kSp, kGp,
                                    [g](EeContext& c) {
                                      // Both blocks are filled with a running pattern before the
                                      // real fields go in, so a read from a wrong offset brings in
                                      // a value that upsets the expected calls.
                                      for (u32 i = 0; i < 0x60; ++i) *ram(kValues + i) = (static_cast<u8>(0xE0 + i));
                                      for (u32 i = 0; i < 0x60; ++i) *ram(kRecords + i) = (static_cast<u8>(0x40 + i));
                                      for (u32 p = 0; p < 2; ++p) {
                                        wr16(kValues + 0x42 + 6 * p, g.side[p].v);
                                        wr16(kValues + 0x44 + 6 * p, static_cast<u16>(g.side[p].d));
                                        wr32(kRecords + 0x20 + 0x1C * p, g.side[p].state);
                                      }
                                      wave_fixture::write(g.counter, g.wave, 0x7777, 0x8001);
                                      wr32(kCounter, g.counter);
                                      // Both words start as something else, so the check after the
                                      // run shows that the whole doubleword was replaced and not
                                      // just its low half.
                                      wr64(kColour, 0x1122334455667788ull);
                                      c.gpr[a0].lo = kValues;
                                      c.gpr[a1].lo = kRecords;
                                    }),
                .writes = {{kColour, 8}}});
}

void expect_gauges(const Gauge& g) {
  const harness::Outcome o = run_gauges(g);
  u64 cycles = 0;
  const std::vector<Want> want = expected(g, cycles);
  // Fatal on purpose: the loop below indexes the recorded calls by the expected ones and needs the
  // lengths to agree.
  ASSERT_EQ(o.calls.size(), want.size()) << testing::PrintToString(call_targets(o));
  for (u32 i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i << " to 0x" << std::hex << want[i].target);
    EXPECT_EQ(o.calls[i].target, want[i].target);
    const u32 args = want[i].target == kSetA || want[i].target == kSetB ? 2 : 4;
    for (u32 j = 0; j < args; ++j) EXPECT_EQ(o.calls[i].a[j], want[i].a[j]) << "a" << j;
    const u32 ts = want[i].target == kPrinter ? 2 : want[i].target == kPiece ? 3 : 0;
    for (u32 j = 0; j < ts; ++j) EXPECT_EQ(o.calls[i].t[j], want[i].t[j]) << "t" << j;
  }
  // The units 0x3CC000 and 0x3C4000: the ra of every call, and the colour
  // doubleword at each piece.
  std::vector<Seen> pieces;
  for (const Seen& k : seen()) pieces.push_back(k);
  u32 n_cc = 0;
  // The printer belongs to a unit that does not add to the seen list, so its calls are left out of
  // the count and its return address 0x3BF5A8 out of the list below.
  for (const Want& k : want) n_cc += k.target != kPrinter;
  const std::vector<Seen> got = last_seen(n_cc);
  std::vector<u32> want_ras;
  u32 at = 0;
  for (u32 r : expected_ras(g))
    if (r != 0x3BF5A8) want_ras.push_back(r);
  EXPECT_EQ(ras(got), want_ras);
  for (const Want& k : want) {
    if (k.target == kPrinter) continue;
    if (k.target == kPiece && at < got.size()) {
      EXPECT_EQ(got[at].colour, k.colour) << "the colour doubleword at call " << at;
    }
    // Advances on the setters as well as the pieces, which keeps it in step with the recorded
    // calls of unit 0x3CC000.
    ++at;
  }
  EXPECT_EQ(rd64(kColour), 0x80808080u) << "neutral after the pieces";
  EXPECT_EQ(o.cycles, cycles);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1234u) << "what the last call left";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8}));
  // The routine keeps these three pointers at the bottom of its 0xB0-byte frame. After both sides
  // they still point at side 0's fields, and the entry sweep sets up the same three words.
  EXPECT_EQ(rd32(kSp - 0xB0), kRecords);
  EXPECT_EQ(rd32(kSp - 0xAC), kValues + 0x42);
  EXPECT_EQ(rd32(kSp - 0xA8), kValues + 0x44);
  // Side 1's direction is plus 1, so the last product is 100 whatever the values are.
  EXPECT_EQ(o.ctx.lo.lo, 100u) << "LO from the last product, 100 times side 1's direction";
  EXPECT_EQ(o.ctx.hi.lo, 0u);
  const u64 over1 = g.side[1].v > 100 ? g.side[1].v - 100u : 0u;
  EXPECT_EQ(o.ctx.lo.hi, over1) << "LO1 from the last MULT1, side 1's part above 100";
  EXPECT_EQ(o.ctx.hi.hi, 0u);
}

TEST_F(Frames, TheGaugePiecesFollowTheValue) {
  // The values sit on and beside the limits 0, 100 and 150, where a part appears or vanishes.
  // 0xFFFF shows that the value is unsigned: it gives a third part of 65435, not an empty gauge.
  for (const u16 v : {u16{0}, u16{100}, u16{101}, u16{150}, u16{200}, u16{1}, u16{99}, u16{149}, u16{151}, u16{0xFFFF}}) {
    SCOPED_TRACE(v);
    expect_gauges({{{v, -7, 1}, {static_cast<u16>(v ^ 0), 12, 0}}, 0, 0});
  }
}

TEST_F(Frames, TheSidesMirrorEachOther) {
  // Different values and offsets on the two sides, one of them negative.
  expect_gauges({{{0, 0, 0}, {200, 0, 0}}, 5, 0});
  // The offsets are the two ends of the signed 16-bit range, and both origins come out negative.
  // Counter 7 has bit 1 set, yet neither side is in state 3, so the colour stays 6.
  expect_gauges({{{150, 0x7FFF, 0}, {101, -0x8000, 0}}, 7, 0});
  expect_gauges({{{33, -300, 2}, {166, 300, 4}}, 0x7F, 0});
}

TEST_F(Frames, OnlyTheStateWordThreePulsesAndTakesColourTwo) {
  const struct {
    u32 counter;
    u16 wave;
  } cases[] = {{2, 0x8000}, {0x83, 0x0FF0}, {0x3E, 0x1000}, {0x102, 0x0100}, {0x7F, 0xFDD0}, {1, 0x0FE0}, {0, 0x000F}, {0xFFFFFFFF, 0xFFFF}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.counter << ", " << k.wave);
    expect_gauges({{{40, 3, 3}, {120, -3, 3}}, k.counter, k.wave});
    // A state of 0x103 has 3 in its low byte and must not pulse. In the next call 0x80000003 has 3
    // in its low halfword, so between them a byte read and a halfword read would both fail.
    expect_gauges({{{40, 3, 3}, {120, -3, 0x103}}, k.counter, k.wave});
    expect_gauges({{{40, 3, 0x80000003}, {120, -3, 2}}, k.counter, k.wave});
  }
}

TEST_F(Frames, TheGreyOfAPulsingSideAsTheWaveGives) {
  // The grey at the pieces' calls for side 0 in state 3.
  const struct {
    // 0x0FE0 gives the same grey as the cap, because 0xFE and 0xFF both halve to 127. 0x0020 gives
    // 2, then 1, and so 0x61.
    u16 wave;
    u32 grey;
  } cases[] = {{0x8000, 0xDF}, {0x0FF0, 0xDF}, {0x1000, 0xDF}, {0x0FE0, 0xDF}, {0x0100, 0x68}, {0xFDD0, 0x71}, {0x000F, 0x60}, {0xFFFF, 0x60}, {0x0020, 0x61}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.wave);
    const Gauge g{{{50, 0, 3}, {50, 0, 0}}, 0x41, k.wave};
    // The other gauge tests trust grey_of, so it is checked here against figures written out by
    // hand.
    EXPECT_EQ(grey_of(g, 0), k.grey) << "the expectation's model";
    run_gauges(g);
    const std::vector<Seen>& all = seen();
    bool found = false;
    // Stopping at the first piece picks side 0, which is drawn first. Side 1 is in state 0 and
    // would show 0x80 instead.
    for (const Seen& s : all)
      if (s.target == kPiece) {
        EXPECT_EQ(s.colour, 0x80000000u | k.grey | k.grey << 8 | k.grey << 16);
        found = true;
        break;
      }
    EXPECT_TRUE(found);
  }
}

// ---- the frames ------------------------------------------------------------------------------------------

TEST_F(Frames, EachRoutineSavesItsRegistersInItsOwnSlots) {
  // The routine, its frame, and the slot of each register it saves.
  const struct {
    // The offsets count from sp after the routine has lowered it by the frame size. They stay
    // readable after the return because the saved words are left on the stack.
    u32 routine, frame;
    std::vector<std::pair<u32, u32>> slots;
  } cases[] = {
      {kFrame, 0xA0, {{s0, 0x50}, {s1, 0x60}, {s2, 0x70}, {s3, 0x80}, {ra, 0x90}}},
      {kBars, 0xA0, {{s0, 0x50}, {s1, 0x60}, {s2, 0x70}, {s3, 0x80}, {ra, 0x90}}},
      {kModeBars, 0xB0, {{s0, 0x50}, {s1, 0x60}, {s2, 0x70}, {s3, 0x80}, {s4, 0x90}, {ra, 0xA0}}},
      {kGauges, 0xB0, {{s0, 0x10}, {s1, 0x20}, {s2, 0x30}, {s3, 0x40}, {s4, 0x50}, {s5, 0x60},
                       {s6, 0x70}, {s7, 0x80}, {fp, 0x90}, {ra, 0xA0}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine);
    const harness::Outcome o = harness::checked_run(k.routine, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                                  fill_stack();
                                                                  fill_pieces();
                                                                  fill_palette();
                                                                  fill_templates();
                                                                  *ram(kValues) = 5;
                                                                  // 120 for side 0 and 30 for side 1 take the gauges
                                                                  // through all four parts, so the saved registers are
                                                                  // put to use before the slots are read.
                                                                  wr16(kValues + 0x42, 120);
                                                                  wr16(kValues + 0x48, 30);
                                                                  c.gpr[a0].lo = kValues;
                                                                  c.gpr[a1].lo = kRecords;
                                                                }),
                                                                .writes = {{kLevel, 2}, {kColour, 8}}});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    const u32 f = kSp - k.frame;
    for (const auto& [r, off] : k.slots)
      EXPECT_EQ(rd64(f + off), r == ra ? 0x1000u : harness::register_mark(r)) << "register " << r << " at sp+0x" << std::hex << off;
  }
}

// ---- the family's entries ---------------------------------------------------------------------------

TEST_F(Frames, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{0x3BF080, 0x3BF7D0}});
  EXPECT_EQ(mine.size() - 1, 26u);
  const harness::Setup st{.init =
                              [](EeContext& c) {
                                // An entry in the middle of a routine finds no work done by the
                                // code before it, so every register that such code would have set
                                // as a pointer is given an address that can be read.
                                c.gpr[sp].lo = kSp;
                                c.gpr[gp].lo = kGp;
                                c.gpr[a0].lo = kValues;
                                c.gpr[a1].lo = kRecords;
                                c.gpr[v0].lo = 0;
                                c.gpr[s0].lo = 0;
                                c.gpr[s1].lo = kValues + 0x42;
                                c.gpr[s2].lo = kRecords + 0x20;
                                c.gpr[s3].lo = kPieces;
                                c.gpr[fp].lo = 0;
                                // The copy loops' pointers, for an entry at their heads.
                                c.gpr[t0].lo = kTemplates;
                                c.gpr[t1].lo = kTemplates + 0x40;
                                c.gpr[t2].lo = kSp;
                                // Here sp counts as already lowered, so the words the gauges store
                                // at the bottom of their frame are placed at sp itself.
                                wr32(kSp + 0x00, kRecords);
                                wr32(kSp + 0x04, kValues + 0x42);
                                wr32(kSp + 0x08, kValues + 0x44);
                                // The routines keep ra at 0x90 or 0xA0 of their frames. Filling
                                // every slot with the return address 0x1000 lets an entry at any
                                // point leave through its own epilogue.
                                for (u32 r = 0x10; r <= 0xA0; r += 0x10) wr64(kSp + r, 0x1000);
                              },
                          .max_dispatches = 1000,
                          .writes = {{kLevel, 2}, {kColour, 8}},
                          .frame = 0xB0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, st)));
}

}  // namespace
