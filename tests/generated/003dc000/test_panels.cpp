// The frame, gradient quad and framed panel packets of unit 0x3DC000, run
// with the head of 0x3DBE98 from unit 0x3D8000 and a packet buffer that
// moves on between packets (a stand-in for unit 0x398000's get and close
// routines): every word of the quad from its head through entry 1 and the
// no-buffer exit through entry 2; the frame's 27 quadwords with its TEX0_2
// word from fixture records; the panel's frame, then its fill under it with
// the byte averages of the two colours; and the charges of each path.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/packet_buffer.h"
#include "tests/generated/common/services_test.h"

PACKET_BUFFER_UNIT()

namespace {

using namespace services_test;

constexpr u32 kQuad = 0x3DBE98, kQuadRest = 0x3DC000, kQuadExit = 0x3DC158, kFrame = 0x3DC188,
              kPanel = 0x3DC768, kPanelEnd = 0x3DC870;
constexpr u32 kGet = packet_buffer::kGet, kClose = packet_buffer::kClose, kTex1 = 0x3CD918;
constexpr u32 kB = 0x220000, kArea = 0x300;
constexpr u8 kMark = 0xEE;
// The frame's globals and the two records they name.
constexpr u32 kTexRecord = 0x270000, kClutRecord = 0x270100;

class Panels : public Fixture<0x3DC000, 0x3D8000, 0x398000, 0x3CC000> {};

struct Box {
  u64 x, y, w, h, z;
};

void write_globals() {
  wr32(0x443780, kTexRecord);
  wr32(0x443784, 0x40);  // su
  wr32(0x443788, 0x80);  // sv
  wr32(0x44378C, 0x13131313);
  wr32(0x4437A0, kClutRecord);
  wr32(0x4437A4, 0x21);  // added to CBP
  // TBW 0x47 is wider than its field: it reaches PSM's bits unmasked.
  wr32(kTexRecord + 0, 0x3B40);
  wr32(kTexRecord + 4, 0x47);
  wr32(kTexRecord + 8, 0x14);
  wr32(kTexRecord + 12, 0x66666666);
  wr32(kClutRecord + 0, 0x3F00);
  wr32(kClutRecord + 4, 0x77777777);
  wr32(kClutRecord + 8, 0x3);
  wr32(kClutRecord + 12, 0x55555555);
}

harness::Setup setup(const Box& b, u64 c1, u64 c2, u64 c3, u32 c4, u32 refusals = 0) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                std::memset(ram(kB), kMark, kArea);
                                packet_buffer::start(kB, refusals);
                                write_globals();
                                wr32(kSp, c4);
                                wr32(kSp + 4, 0x99999999);
                                c.gpr[a0].lo = b.x;
                                c.gpr[a1].lo = b.y;
                                c.gpr[a2].lo = b.w;
                                c.gpr[a3].lo = b.h;
                                c.gpr[t0].lo = b.z;
                                c.gpr[t1].lo = c1;
                                c.gpr[t2].lo = c2;
                                c.gpr[t3].lo = c3;
                              }),
          .memory = {{ram(kB), kArea}},
          .writes = {{kB, kArea}}};
}

// The GS's RGBAQ of 0xRRGGBBAA in REGLIST form: R | G << 8 | B << 16 | A << 24, Q 1.
u64 rgbaq(u32 c) {
  return (c >> 24) | ((c >> 16) & 0xFF) << 8 | ((c >> 8) & 0xFF) << 16 | static_cast<u64>(c & 0xFF) << 24 |
         0x100000000ull;
}

u64 zf(u64 z) { return (z << 32) | (1ull << 56); }

// The quad's 18 words from p.
std::vector<u64> quad_words(const Box& b, u32 c1, u32 c2, u32 c3, u32 c4) {
  const u64 x01 = ((b.x + 0x6C0) << 36) >> 32;
  const u64 y02 = ((b.y + 0x720) << 36) >> 16;
  const u64 x23 = static_cast<u32>(static_cast<u32>(b.x + b.w) * 16 + 0x6C00);
  const u64 y13 = (sx(static_cast<u32>(b.y + b.h) * 16 + 0x7200) << 16) & 0xFFFFFFF00000ull;
  const u64 z = zf(b.z);
  return {0x2126000000000001ull, 0xEE, 0x7000D, 0x48, 0x44, 0x43, 0xA400000000008001ull, 0xE414141410ull, 0x34C,
          rgbaq(c1), x01 | y02 | z, rgbaq(c2), x01 | y13 | z, rgbaq(c3), x23 | y02 | z, rgbaq(c4),
          x23 | y13 | z, 0};
}

// The frame's 54 words from p, with the fixture's records.
std::vector<u64> frame_words(const Box& b) {
  const u64 tex0 = 0x3B40 | u64{0x47} << 14 | u64{0x14} << 20 | 0x428000000ull | 0x280000000ull |
                   u64{0x3F00 + 0x21} << 37 | u64{3} << 51 | 1ull << 61;
  std::vector<u64> w = {0x3000000000000001ull, 0xEEE, 0x5180B, 0x48, 0x44, 0x43, 0, 0x09,
                        0x2400000000000001ull, 0x71, 0x80808080, tex0, 0x5400000000008008ull, 0x43430};
  const u32 su = 0x40, sv = 0x80;
  const i64 x = static_cast<i64>(b.x), y = static_cast<i64>(b.y), W = static_cast<i64>(b.w),
            H = static_cast<i64>(b.h);
  auto xyz = [&](i64 cx, i64 cy) {
    return u64{static_cast<u32>((cx + 0x6C0) * 16)} | u64{static_cast<u32>((cy + 0x720) * 16)} << 16 | zf(b.z);
  };
  const struct {
    u32 texel;
    i64 x0, y0, x1, y1;
  } tiles[] = {
      {0, x - 16, y - 16, x, y},           {16, x - 16, y, x, y + H},
      {32, x - 16, y + H, x, y + H + 16},  {48, x, y + H, x + W, y + H + 16},
      {64, x + W, y + H, x + W + 16, y + H + 16}, {80, x + W, y, x + W + 16, y + H},
      {96, x + W, y - 16, x + W + 16, y},  {112, x, y - 16, x + W, y},
  };
  for (const auto& t : tiles) {
    const u32 u = su + t.texel;
    w.insert(w.end(), {0x356, (u * 16 + 8) | u64{sv * 16 + 8} << 16, xyz(t.x0, t.y0),
                       ((u + 15) * 16 + 8) | u64{(sv + 15) * 16 + 8} << 16, xyz(t.x1, t.y1)});
  }
  return w;
}

// The words at `at` are `want`; the area holds nothing else but the mark
// outside [kB, kB + used).
void expect_words(u32 at, const std::vector<u64>& want, u32 used) {
  for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(rd64(at + 8 * i), want[i]) << std::hex << "word at +0x" << 8 * i;
  for (u32 i = used; i < kArea; ++i) ASSERT_EQ(ram(kB)[i], kMark) << "B+" << i;
}

void expect_saved_kept(const harness::Outcome& o) {
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "s" << r - s0;
  EXPECT_EQ(o.ctx.gpr[fp].lo, harness::register_mark(fp));
}

const Box kBoxes[] = {
    {100, 80, 200, 120, 0x00001234},
    {sx(0xF0000010), sx(0xFFFFFFF0), 0x30, 0x7FFF0000, 0x01000000},  // sums past 28 bits; depth into F
    {0, 0, 0, 0, sx(0xFF00FFFF)},
    // x, y and x + w with bit 27 set: each coordinate's word has its top bit set.
    {0x08000000, 0x08000000, 0x10, 0x20, 0x00005678},
};

TEST_F(Panels, QuadHeadRunsOnThroughEntry1AndWritesItsNineQuadwords) {
  const u32 c1 = 0x8142C3F4, c2 = 0x11223344, c3 = 0xF0E0D0C0, c4 = 0x0A0B0C0D;
  for (const Box& b : kBoxes) {
    SCOPED_TRACE(testing::Message() << std::hex << "x " << b.x << " z " << b.z);
    const harness::Setup s = setup(b, sx(c1), sx(c2), sx(c3), c4);
    const harness::Outcome o = harness::checked_run(kQuad, s);
    expect_words(kB, quad_words(b, c1, c2, c3, c4), 0x90);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kGet, kClose}));
    EXPECT_EQ(o.calls[1].a[0], kB + 0x90u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, packet_buffer::kCloseAnswer);
    expect_saved_kept(o);
    EXPECT_EQ(harness::own_cycles(kQuad, kQuadRest, kQuadExit, s).own, 86u);
  }
  EXPECT_EQ(quad_words(kBoxes[1], c1, c2, c3, c4)[10] >> 56, 0x01u | 0x01u) << "F of depth 0x01000000";
  EXPECT_EQ(quad_words(kBoxes[2], c1, c2, c3, c4)[10] >> 56, 0xFFu);
}

TEST_F(Panels, QuadWithoutBufferLeavesThroughEntry2) {
  const harness::Setup s = setup(kBoxes[0], 1, 2, 3, 4, 1);
  const harness::Outcome o = harness::checked_run(kQuad, s);
  for (u32 i = 0; i < kArea; ++i) ASSERT_EQ(ram(kB)[i], kMark) << i;
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kGet}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  expect_saved_kept(o);
  EXPECT_EQ(harness::own_cycles(kQuad, kQuadExit, kFrame, s).own, 11u);
  EXPECT_EQ(harness::own_cycles(kQuad, kQuadRest, kQuadExit, s).own, 0u);
}

TEST_F(Panels, FrameWritesEightTileSprites) {
  for (const Box& b : {Box{100, 80, 200, 120, 0x1234}, Box{300, 200, 0, 0, 0x01000000}, Box{16, 16, 0, 64, 0x7FFF}}) {
    SCOPED_TRACE(testing::Message() << "W " << b.w << " H " << b.h);
    const harness::Setup s = setup(b, 0, 0, 0, 0);
    const harness::Outcome o = harness::checked_run(kFrame, s);
    const std::vector<u64> want = frame_words(b);
    ASSERT_EQ(want.size(), 54u);
    expect_words(kB, want, 0x1B0);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kTex1, kGet, kClose}));
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.calls[0].a[1], 1u) << "bilinear";
    EXPECT_EQ(o.calls[2].a[0], kB + 0x1B0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, packet_buffer::kCloseAnswer);
    expect_saved_kept(o);
    EXPECT_EQ(o.cycles, 19u + 8 + 3 + 335);
  }
  // An edge of a zero-sized box still has its sprite, zero wide or high.
  const std::vector<u64> w = frame_words({300, 200, 0, 0, 0});
  EXPECT_EQ(w[14 + 5 + 2] & 0xFFFF0000, w[14 + 5 + 4] & 0xFFFF0000) << "left edge: no height once H = 0";
}

TEST_F(Panels, FrameWithoutBufferWritesNothing) {
  const harness::Setup s = setup(kBoxes[0], 0, 0, 0, 0, 1);
  const harness::Outcome o = harness::checked_run(kFrame, s);
  for (u32 i = 0; i < kArea; ++i) ASSERT_EQ(ram(kB)[i], kMark) << i;
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kTex1, kGet}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  expect_saved_kept(o);
  EXPECT_EQ(o.cycles, 19u + 8 + 3 + 11);
}

TEST_F(Panels, PanelDrawsTheFrameThenTheFillUnderIt) {
  const struct {
    u32 a, b, m;
  } colours[] = {
      {0xFFFFFFFF, 0x00000001, 0x7F7F7F80},
      {0x80402010, 0x7FBFDFEF, 0x7F7F7F7F},
      {0x01030507, 0x03050709, 0x02040608},
      {0xFE00FF01, 0xFE01FF00, 0xFE00FF00},
  };
  const Box b{120, 90, 240, 160, 0x01000010};
  for (const auto& k : colours) {
    SCOPED_TRACE(testing::Message() << std::hex << k.a << " " << k.b);
    const harness::Setup s = setup(b, b.z, sx(k.a), sx(k.b), 0);
    harness::Setup ps = s;
    ps.init = from_marked(kSp, kGp, [=](EeContext& c) {
      s.init(c);
      c.gpr[t0].lo = b.z;
      c.gpr[t1].lo = sx(k.a);
      c.gpr[t2].lo = sx(k.b);
    });
    const harness::Outcome o = harness::checked_run(kPanel, ps);
    expect_words(kB, frame_words(b), 0x1B0 + 0x90);
    const Box fill{b.x - 8, b.y - 8, b.w + 16, b.h + 16, b.z};
    expect_words(kB + 0x1B0, quad_words(fill, k.a, k.m, k.m, k.b), 0x1B0 + 0x90);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kTex1, kGet, kClose, kGet, kClose}));
    EXPECT_EQ(o.calls[2].a[0], kB + 0x1B0u);
    EXPECT_EQ(o.calls[4].a[0], kB + 0x1B0u + 0x90u);
    expect_saved_kept(o);
    EXPECT_EQ(harness::own_cycles(kPanel, kPanel, kPanelEnd, ps).own, 44u + 10 + 11);
  }
}

TEST_F(Panels, PanelStillFillsWhenTheFrameFindsNoBuffer) {
  const Box b{120, 90, 240, 160, 0x10};
  harness::Setup s = setup(b, 0, 0, 0, 0, 1);
  harness::Setup ps = s;
  ps.init = from_marked(kSp, kGp, [=](EeContext& c) {
    s.init(c);
    c.gpr[t0].lo = b.z;
    c.gpr[t1].lo = 0x40404040;
    c.gpr[t2].lo = 0x20202020;
  });
  const harness::Outcome o = harness::checked_run(kPanel, ps);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kTex1, kGet, kGet, kClose}));
  const Box fill{b.x - 8, b.y - 8, b.w + 16, b.h + 16, b.z};
  expect_words(kB, quad_words(fill, 0x40404040, 0x30303030, 0x30303030, 0x20202020), 0x90);
  expect_saved_kept(o);
}

}  // namespace
