// The movie's display routines of unit 0x39C000 (with the harness probes):
// the display set-up (its packet sent through the real DMA channel 2 and
// GIF into the GS), the picture upload and draw (its chain decoded, and sent by the kick
// through the real DMA channel 2 and GIF into the GS), the buffer shown, the clear of both buffers sent through the real DMA
// channel 2 into the real GIF and GS, and the textured and flat sprites,
// each quadword checked against the GS register layouts. The display
// routine 0x3F6C90 and the GIF-path wait 0x3F70F8 of unit 0x3F4000 and the
// display images 0x3991F8 and offsets 0x399390 of unit 0x398000 are
// recording stubs (the offsets' one writing the case's dx and dy).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/regs.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x39C000>;
namespace gs = ps2::gs;

constexpr u32 kSp = 0x1F0000;
constexpr u32 kEnv = 0x436598, kPacket = 0x120000, kDst = 0x4A0000, kSrc = 0x4A0010;
constexpr u32 kSetUp = 0x39D320, kImages = 0x3991F8, kOffsets = 0x399390;
constexpr u32 kUpload = 0x39D580, kKick = 0x39E200, kPictureData = 0x700000;
constexpr u32 kEmpty = 0x39D578, kShow = 0x39D9B8, kClear = 0x39D9F0, kTextured = 0x39DAD8, kFlat = 0x39DB98,
              kEnd = 0x39DC48;
constexpr u32 kShowRegs = 0x3F6C90, kGifWait = 0x3F70F8;
constexpr u32 kClearPacket = 0x8BF180;
constexpr u32 kPrim = 0x00, kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05;

struct Qword {
  u64 data, reg;
  bool operator==(const Qword&) const = default;
};
std::vector<Qword> qwords(u32 at, u32 n) {
  std::vector<Qword> q;
  for (u32 i = 0; i < n; ++i) q.push_back({rd64(at + 16 * i), rd64(at + 16 * i + 8)});
  return q;
}
// Two fields of 32 bits as the builders take them: zero-extended, shifted,
// not masked.
u64 xy(u32 x, u32 y) { return u64{x} | (u64{y} << 16); }
i32 word_of(u32 a) { return static_cast<i32>(rd32(a)); }

class Display : public UnitTest<0x39C000, 0x398000, 0x3F4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // The offsets' script writes into this set-up's frame: no later test may
  // find it there.
  void TearDown() override { harness::unscript(kOffsets); }
  static harness::Setup setup(std::function<void(EeContext&)> more, Spans writes) {
    return {.init = from_marked(kSp, more),
            .memory = {{ram(kEnv), 0x38}, {ram(kPacket), 0x80}},
            .writes = std::move(writes)};
  }
};

TEST_F(Display, TheEmptyRoutineReturnsAtOnce) {
  const harness::Outcome o = harness::checked_run(kEmpty, setup([](EeContext&) {}, {}));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, ra}));
  EXPECT_TRUE(o.stores.empty());
  EXPECT_EQ(o.cycles, 2u);
}

// FBP of DISPFB from buffer 1's page for a non-zero a1, buffer 0's else,
// nine bits of it; the other bits of the image kept; then the display
// registers go out through 0x3F6C90 with the record.
TEST_F(Display, TheBufferShownSetsDispfbsPage) {
  const struct {
    u64 which;
    u32 image, want;
  } cases[] = {{0, 0xFFFFFFFF, 0xFFFFFE00 | 0x12}, {1, 0xFFFFFFFF, 0xFFFFFE00 | 0x46},
               {0x100000000ull, 0x1400, 0x1400 | 0x46}, {sx(0x80000000), 0x0000F1FF, 0xF000 | 0x46}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.which);
    const harness::Outcome o = harness::checked_run(kShow, setup(
                                                               [&k](EeContext& c) {
                                                                 wr32(kEnv + 0x10, k.image);
                                                                 wr32(kEnv + 0x28, 0x612);  // past nine bits
                                                                 wr32(kEnv + 0x2C, 0x246);
                                                                 c.gpr[a0].lo = kEnv;
                                                                 c.gpr[a1].lo = k.which;
                                                               },
                                                               {{kEnv + 0x10, 4}}));
    EXPECT_EQ(rd32(kEnv + 0x10), k.want);
    ASSERT_EQ(call_targets(o), std::vector<u32>{kShowRegs});
    EXPECT_EQ(o.calls[0].a[0], kEnv);
    EXPECT_EQ(o.cycles, 11u);
  }
}

// ---- the sprites -----------------------------------------------------------------------------------------

struct Rect {
  u32 x, y, w, h;
};
void put_rect(u32 at, const Rect& r) {
  wr32(at, r.x);
  wr32(at + 4, r.y);
  wr32(at + 8, r.w);
  wr32(at + 12, r.h);
}

TEST_F(Display, TheTexturedSpriteIsPrimUvXyzUvXyz) {
  const struct {
    Rect dst, src;
  } cases[] = {
      {{0, 0, 640 * 16, 224 * 16}, {8, 8, 320 * 16, 240 * 16}},
      {{0x100, 0xE10, 0x2800, 0xE00}, {8, 0x18, 0x1400, 0xF00}},
      {{0xFFFF, 0x8000, 0x10000, 0x8000}, {0x3FFF, 0x3FFF, 1, 0x10000}},  // past the fields' widths
  };
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(kTextured, setup(
                                                                   [&k](EeContext& c) {
                                                                     put_rect(kDst, k.dst);
                                                                     put_rect(kSrc, k.src);
                                                                     c.gpr[a0].lo = kPacket;
                                                                     c.gpr[a1].lo = kDst;
                                                                     c.gpr[a2].lo = kSrc;
                                                                   },
                                                                   {{kPacket, 0x50}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, kPacket + 0x50);
    const std::vector<Qword> want = {
        {6 | 1u << 4 | 1u << 8, kPrim},
        {xy(k.src.x, k.src.y), kUv},
        {xy(k.dst.x, k.dst.y), kXyz2},
        {xy(k.src.x + k.src.w, k.src.y + k.src.h), kUv},
        {xy(k.dst.x + k.dst.w, k.dst.y + k.dst.h), kXyz2},
    };
    EXPECT_EQ(qwords(kPacket, 5), want);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t9, sp, ra}));
  }
}

TEST_F(Display, TheFlatSpriteIsPrimXyzRgbaqXyz) {
  const struct {
    Rect r;
    u32 colour;
  } cases[] = {{{0, 0, 640 * 16, 448 * 16}, 0x80402010}, {{0x10, 0x20, 0x30, 0x40}, 0xFFFFFFFF}, {{}, 0}};
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(kFlat, setup(
                                                              [&k](EeContext& c) {
                                                                put_rect(kDst, k.r);
                                                                c.gpr[a0].lo = kPacket;
                                                                c.gpr[a1].lo = kDst;
                                                                c.gpr[a2].lo = k.colour;
                                                              },
                                                              {{kPacket, 0x40}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, kPacket + 0x40);
    const std::vector<Qword> want = {
        {6 | 1u << 8, kPrim},
        {xy(k.r.x, k.r.y), kXyz2},
        {k.colour, kRgbaq},  // R, G, B, A a byte each, Q 0
        {xy(k.r.x + k.r.w, k.r.y + k.r.h), kXyz2},
    };
    EXPECT_EQ(qwords(kPacket, 4), want);
  }
}

// ---- the clear through the GS --------------------------------------------------------------------------------

// The five quadwords at 0x8BF180 (written through the uncached mirror) go
// through channel 2 into the GIF: the GS then holds the flat sprite's PRIM
// and colour. The rectangle covers both buffers, 2 x H32 lines.
TEST_F(Display, TheClearSendsOneFlatSpriteOverBothBuffers) {
  const struct {
    i32 w, h;
    u32 colour;
    u32 height;  // the rectangle's, 12.4
  } cases[] = {{640, 224, 0x80402010, 448 * 16}, {320, 240, 0x00FF00FF, 512 * 16}, {1, 1, 0x01020304, 64 * 16},
               {16, 0, 0x11, 0}, {8, -100, 0x22, static_cast<u32>(-2 * 1024)},
               // h + 31 at 0 and just below it: both round to no lines
               {4, -31, 0x33, 0}, {2, -32, 0x44, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
    gif_reset();
    gs::reset_model();
    ps2::hw::dstat_write(ps2::hw::dstat_read() & 0x3FF);
    ps2::hw::io_write32(0x1000E000, 1);  // D_CTRL: DMA on
    const harness::Outcome o = harness::run(kClear, harness::Mode::plain, setup(
                                                                             [&k](EeContext& c) {
                                                                               wr32(kEnv + 0x30, static_cast<u32>(k.w));
                                                                               wr32(kEnv + 0x34, static_cast<u32>(k.h));
                                                                               c.gpr[a0].lo = kEnv;
                                                                               c.gpr[a1].lo = k.colour;
                                                                             },
                                                                             {{0x208BF180, 0x50}, {0x1000A000, 0x40}}));
    ASSERT_TRUE(o.finished);
    const std::vector<Qword> want = {
        {4 | 1u << 15 | 1ull << 60, 0xE},
        {6 | 1u << 8, kPrim},
        {0, kXyz2},
        {k.colour, kRgbaq},
        {xy(static_cast<u32>(k.w) * 16, k.height), kXyz2},
    };
    EXPECT_EQ(qwords(kClearPacket, 5), want);
    EXPECT_EQ(ps2::hw::io_read32(0x1000A000) & 0x100, 0u);  // the transfer ended
    EXPECT_EQ(gs::regs.prim, 0x106u);
    EXPECT_EQ(gs::regs.rgbaq, k.colour);
    ASSERT_EQ(call_targets(o), std::vector<u32>{kGifWait});
    EXPECT_EQ(o.calls[0].a[0], 0u);
    EXPECT_EQ(o.calls[0].a[1], 0u);
  }
  // The three modes agree (the transfer runs in each).
  EXPECT_TRUE(harness::same_in_all_modes(kClear, setup(
                                                     [](EeContext& c) {
                                                       wr32(kEnv + 0x30, 640);
                                                       wr32(kEnv + 0x34, 224);
                                                       c.gpr[a0].lo = kEnv;
                                                       c.gpr[a1].lo = 0x80;
                                                     },
                                                     {{0x208BF180, 0x50}, {0x1000A000, 0x40}})));
}

// ---- the display set-up -----------------------------------------------------------------------------------

constexpr u32 kGp = 0x300000;

// The record for w x h: the pages, the sizes, DISPFB's FBW 10 and
// DISPLAY's DX and DY from the game's offsets, the state words cleared; the
// seven quadwords go through channel 2 into the GS.
TEST_F(Display, TheSetUpLaysOutTwoBuffersAndSendsTheDrawingEnvironment) {
  const struct {
    i32 w, h;
    u32 pages, w64, scissor_y;
    i32 dx, dy;
  } cases[] = {{640, 224, 70, 10, 448, 0x2BC, 0x19}, {320, 240, 40, 5, 512, 0x1FFF, -1},
               {1, 1, 1, 1, 64, 0, 0x1000}, {64, -40, 0, 1, 0, 1, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
    gif_reset();
    gs::reset_model();
    ps2::hw::dstat_write(ps2::hw::dstat_read() & 0x3FF);
    ps2::hw::io_write32(0x1000E000, 1);  // D_CTRL: DMA on
    std::vector<u8> offsets(8);
    std::memcpy(offsets.data(), &k.dx, 4);
    std::memcpy(offsets.data() + 4, &k.dy, 4);
    harness::script(kOffsets, {.writes = {{ram(kSp - 0x60 + 0x10), offsets}}});
    const harness::Outcome o =
        harness::run(kSetUp, harness::Mode::plain,
                     {.init = from_marked(kSp, kGp,
                                          [&k](EeContext& c) {
                                            for (u32 i = 0; i < 5; ++i) wr32(kGp - 0x6EF8 + 4 * i, 9);
                                            wr32(kEnv + 0x10, 0xFFFFFFFF);
                                            wr32(kEnv + 0x18, 0xFFFFFFFF);
                                            wr32(kEnv + 0x28, 9);
                                            c.gpr[a0].lo = kEnv;
                                            c.gpr[a1].lo = sx(static_cast<u32>(k.w));
                                            c.gpr[a2].lo = sx(static_cast<u32>(k.h));
                                          }),
                      .writes = {{kEnv, 0x38}, {kGp - 0x6EF8, 0x14}, {0x208BF040, 0x70}, {0x1000A000, 0x40}}});
    ASSERT_TRUE(o.finished);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd32(kGp - 0x6EF8 + 4 * i), 0u) << i;
    EXPECT_EQ(rd32(kEnv + 0x28), 0u);
    EXPECT_EQ(rd32(kEnv + 0x2C), k.pages);
    EXPECT_EQ(word_of(kEnv + 0x30), k.w);
    EXPECT_EQ(word_of(kEnv + 0x34), k.h);
    EXPECT_EQ(rd32(kEnv + 0x10), 0xFFFF81FFu | 0x1400u);
    EXPECT_EQ(rd32(kEnv + 0x18), 0xFF800000u | (static_cast<u32>(k.dx) & 0xFFF) | ((static_cast<u32>(k.dy) << 12) & 0x7FF000));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kImages, kOffsets, kShowRegs, kGifWait, kGifWait}));
    EXPECT_EQ(o.calls[0].a[0], kEnv);
    EXPECT_EQ(o.calls[0].a[1], 1u);
    EXPECT_EQ(o.calls[0].a[2], 0x280u);
    EXPECT_EQ(o.calls[0].a[3], 0xE0u);
    EXPECT_EQ(o.calls[2].a[0], kEnv);
    // The packet, then the GS's registers after channel 2 carried it.
    const u64 frame = u64{k.w64} << 16 | 1u << 24;
    const u64 scissor = u64{static_cast<u32>(k.w - 1)} << 16 | u64{k.scissor_y} << 48;
    const std::vector<Qword> want = {{6 | 1u << 15 | 1ull << 60, 0xE}, {1, 0x1A}, {frame, 0x4C}, {0, 0x47},
                                     {scissor, 0x40}, {0, 0x18}, {1 | 1u << 2, 0x08}};
    EXPECT_EQ(qwords(0x8BF040, 7), want);
    EXPECT_EQ(ps2::hw::io_read32(0x1000A000) & 0x100, 0u);
    EXPECT_EQ(gs::regs.prmodecont, 1u);
    EXPECT_EQ(gs::regs.ctx[0].frame, frame);
    EXPECT_EQ(gs::regs.ctx[0].scissor, scissor);
    EXPECT_EQ(gs::regs.ctx[0].clamp, 5u);
  }
  // The three modes agree (the transfer runs in each).
  EXPECT_TRUE(harness::same_in_all_modes(
      kSetUp, {.init = from_marked(kSp, kGp,
                                   [](EeContext& c) {
                                     c.gpr[a0].lo = kEnv;
                                     c.gpr[a1].lo = 640;
                                     c.gpr[a2].lo = 224;
                                   }),
               .memory = {{ram(kEnv), 0x38}, {ram(0x8BF040), 0x70}},
               .writes = {{kEnv, 0x38}, {kGp - 0x6EF8, 0x14}, {0x208BF040, 0x70}, {0x1000A000, 0x40}}}));
}

// ---- the picture upload and draw ---------------------------------------------------------------------------

constexpr u32 kChain = 0x300000;  // the frame record's chain, 0x85740 bytes are more than it needs

u64 dma_tag(u32 id, u32 qwc, u32 addr = 0) { return u64{qwc} | (u64{id} << 28) | (u64{addr} << 32); }
u64 gif_tag(u32 nloop, u32 eop, u32 flg, u32 nreg) {
  return u64{nloop} | (u64{eop} << 15) | (u64{flg} << 58) | (u64{nreg} << 60);
}

struct Upload {
  i32 w, h;     // the record's picture size (W64, H32)
  i32 pw, ph;   // the picture's
  u64 mode;
  u32 x, y, dw, dh;
};

class Pictures : public Display {
 protected:
  static harness::Setup upload(const Upload& k) {
    return setup(
        [k](EeContext& c) {
          std::memset(ram(kChain), 0, 0x8000);  // a DMA tag leaves its upper half as it was
          wr32(kEnv + 0x30, static_cast<u32>(k.w));
          wr32(kEnv + 0x34, static_cast<u32>(k.h));
          wr32(kSp, static_cast<u32>(k.pw));
          wr32(kSp + 8, static_cast<u32>(k.ph));
          c.gpr[a0].lo = kEnv;
          c.gpr[a1].lo = 0x80000000u | kChain;  // a cached address: written uncached
          c.gpr[a2].lo = kPictureData;
          c.gpr[a3].lo = k.mode;
          c.gpr[t0].lo = k.x;
          c.gpr[t1].lo = k.y;
          c.gpr[t2].lo = k.dw;
          c.gpr[t3].lo = k.dh;
        },
        {{0x20000000u | kChain, 0x20000}});
  }
};

// The tail every chain ends with: an END of 11 quadwords, the texture set
// up and the sprite from `src` to `dst`.
std::vector<Qword> tail(u32 w64, const Rect& dst, const Rect& src) {
  return {{dma_tag(7, 0xB), 0},
          {gif_tag(0xA, 1, 0, 1), 0xE},
          {0, 0x3F},
          {0, 0x14},
          {0x2300 | u64{w64} << 14 | 10ull << 26 | 10ull << 30 | 1ull << 35, 0x06},
          {0, 0x3F},
          {1u << 5 | 1u << 6, 0x14},
          {6 | 1u << 4 | 1u << 8, kPrim},
          {xy(src.x, src.y), kUv},
          {xy(dst.x, dst.y), kXyz2},
          {xy(src.x + src.w, src.y + src.h), kUv},
          {xy(dst.x + dst.w, dst.y + dst.h), kXyz2}};
}

// Mode 0: the header, then per macroblock column by column a CNT of the
// transfer's position and a REF of its 1 KB in place, then the tail.
TEST_F(Pictures, AnUploadWritesItsMacroblocksColumnByColumn) {
  const struct {
    const char* what;
    Upload k;
    u32 columns, rows;
  } cases[] = {{"320 x 240", {640, 224, 320, 240, 0, 0, 0, 640, 224}, 20, 15},
               {"a width below 16", {640, 224, 15, 240, 0, 4, 2, 16, 16}, 0, 15},
               {"a height below 16", {640, 224, 320, 8, 0, 0, 0, 640, 224}, 20, 0},
               {"one macroblock, a record 1 wide", {1, 1, 16, 16, 0, 1, 1, 1, 1}, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Upload& k = c.k;
    const harness::Outcome o = harness::checked_run(kUpload, upload(k));
    const u32 w64 = static_cast<u32>((k.w + 63) / 64);
    std::vector<Qword> want = {{dma_tag(1, 3), 0}, {gif_tag(2, 0, 0, 1), 0xE}, {u64{0x2300} << 32 | u64{w64} << 48, 0x50},
                               {16 | 16ull << 32, 0x52}};
    u32 data = kPictureData;
    for (u32 col = 0; col < c.columns; ++col)
      for (u32 row = 0; row < c.rows; ++row, data += 0x400) {
        want.push_back({dma_tag(1, 4), 0});
        want.push_back({gif_tag(2, 0, 0, 1), 0xE});
        want.push_back({u64{col * 16} << 32 | u64{row * 16} << 48, 0x51});
        want.push_back({0, 0x53});
        want.push_back({gif_tag(0x40, 0, 2, 0), 0});
        want.push_back({dma_tag(3, 0x40, data), 0});
      }
    const Rect dst{k.x * 16, k.y * 16, k.dw * 16, k.dh * 16};
    const Rect src{8, 8, static_cast<u32>(k.pw) * 16, static_cast<u32>(k.ph) * 16};
    for (const Qword& q : tail(w64, dst, src)) want.push_back(q);
    const std::vector<Qword> got = qwords(kChain, static_cast<u32>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "quadword " << i;
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x20000000u + kChain + 16 * want.size());
    EXPECT_TRUE(o.calls.empty());
    // 49 a macroblock besides the builders' own charges.
    if (c.columns * c.rows == 300) {
      const harness::OwnCycles own = harness::own_cycles(kUpload, kUpload, 0x39D9B8, upload(k));
      const harness::OwnCycles none = harness::own_cycles(kUpload, kUpload, 0x39D9B8, upload({640, 224, 320, 8, 0, 0, 0, 640, 224}));
      // Against the same columns with no rows: 49 a macroblock and the 3
      // words a column falls through into its rows.
      EXPECT_EQ(own.own - none.own, 300u * 49u + 20u * 3u);
    }
  }
}

// Mode 1: the draw only, into the lower buffer (H32 lines down) and one
// texel line lower in the texture.
TEST_F(Pictures, ADrawOnlyGoesIntoTheLowerBuffer) {
  const struct {
    Upload k;
    u32 h32;
  } cases[] = {{{640, 224, 320, 240, 1, 0, 0, 640, 224}, 224}, {{640, 225, 320, 240, 7, 3, 5, 100, 50}, 256},
               {{64, -40, 16, 16, 1, 0, 0, 1, 1}, 0}};
  for (const auto& c : cases) {
    const Upload& k = c.k;
    const harness::Outcome o = harness::checked_run(kUpload, upload(k));
    const u32 w64 = static_cast<u32>((k.w + 63) / 64);
    const Rect dst{k.x * 16, (c.h32 + k.y) * 16, k.dw * 16, k.dh * 16};
    const Rect src{8, 0x18, static_cast<u32>(k.pw) * 16, static_cast<u32>(k.ph) * 16};
    EXPECT_EQ(qwords(kChain, 12), tail(w64, dst, src));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x20000000u + kChain + 16 * 12);
  }
}

// The chain of a 32 x 16 picture sent by the kick through the real channel
// 2 into the GIF: the GS ends with the upload's and the texture's registers.
TEST_F(Pictures, TheChainRunsThroughTheGif) {
  gif_reset();
  gs::reset_model();
  ps2::hw::dstat_write(ps2::hw::dstat_read() & 0x3FF);
  ps2::hw::io_write32(0x1000E000, 1);  // D_CTRL: DMA on
  for (u32 i = 0; i < 0x800; ++i) ram(kPictureData)[i] = static_cast<u8>(i * 13);
  const Upload k{640, 224, 32, 16, 0, 10, 20, 32, 16};
  const harness::Outcome o = harness::run(kUpload, harness::Mode::plain, upload(k));
  ASSERT_TRUE(o.finished);
  const harness::Outcome kick = harness::run(kKick, harness::Mode::plain, setup(
                                                                             [](EeContext& c) { c.gpr[a0].lo = kChain; },
                                                                             {{0x1000A000, 0x40}}));
  ASSERT_TRUE(kick.finished);
  EXPECT_EQ(ps2::hw::io_read32(0x1000A000) & 0x100, 0u);  // the chain ended
  EXPECT_EQ(gs::regs.bitbltbuf, u64{0x2300} << 32 | u64{10} << 48);
  EXPECT_EQ(gs::regs.trxreg, 16 | 16ull << 32);
  EXPECT_EQ(gs::regs.trxpos, u64{16} << 32);  // the second column's
  EXPECT_EQ(gs::regs.ctx[0].tex0, 0x2300 | u64{10} << 14 | 10ull << 26 | 10ull << 30 | 1ull << 35);
  EXPECT_EQ(gs::regs.ctx[0].tex1, 1u << 5 | 1u << 6);
  EXPECT_EQ(gs::regs.prim, 0x116u);
  EXPECT_EQ(gs::regs.uv, xy(8 + 32 * 16, 8 + 16 * 16));
}

// ---- the entry sweep -------------------------------------------------------------------------------------------

TEST_F(Display, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               c.gpr[sp].lo = kSp;
                               put_rect(kDst, {1, 2, 3, 4});
                               put_rect(kSrc, {5, 6, 7, 8});
                               wr32(kEnv + 0x30, 640);
                               wr32(kEnv + 0x34, 224);
                               c.gpr[a0].lo = kPacket;
                               c.gpr[s0].lo = kSrc;
                               c.gpr[s1].lo = kDst;
                               c.gpr[a1].lo = kDst;
                               c.gpr[a2].lo = kSrc;
                               c.gpr[v0].lo = kPacket;
                               const u32 at = harness::sweep_address();
                               if (at < kClear) c.gpr[a0].lo = kEnv;
                               if (at >= kSetUp && at < kEmpty) {
                                 c.gpr[gp].lo = kGp;
                                 c.gpr[s0].lo = kEnv;
                                 c.gpr[a0].lo = at == kSetUp ? kEnv : 0x208BF040;
                                 c.gpr[v0].lo = 0x208BF050;
                                 c.gpr[a1].lo = 640;
                                 c.gpr[a2].lo = 224;
                               }
                               if (at >= kUpload && at < kShow) {
                                 c.gpr[s0].lo = kEnv;
                                 c.gpr[s1].lo = 1;
                                 c.gpr[s2].lo = kPictureData;
                                 for (const u32 r : {s3, fp}) c.gpr[r].lo = 0;
                                 c.gpr[v0].lo = 0x20000000u | kChain;
                                 c.gpr[a0].lo = at == kUpload ? kEnv : 0x20000000u | kChain;
                                 c.gpr[a1].lo = kChain;
                                 c.gpr[a3].lo = 0;
                                 wr32(kSp + 0x110, 32);
                                 wr32(kSp + 0x118, 16);
                                 wr32(kSp, 32);
                                 wr32(kSp + 8, 16);
                               }
                               if (at >= kClear && at < kTextured) {
                                 c.gpr[s0].lo = kEnv;
                                 c.gpr[v0].lo = 0x208BF190;
                                 if (at == kClear) c.gpr[a0].lo = kEnv;
                               }
                             },
                         .max_dispatches = 1000,
                         .writes = {{kEnv + 0x10, 4}, {kPacket, 0x60}, {0x208BF180, 0x60}, {0x1000A000, 0x40},
                                    {0x20000000u | kChain, 0x1000}, {kEnv, 0x38}, {kGp - 0x6EF8, 0x14},
                                    {0x208BF040, 0x80}},
                         .frame = 0x120};
  const std::vector<u32> mine = harness::entries_in<L>({{kSetUp, kEnd}});
  EXPECT_EQ(mine.size() - 1, 13u + 1u + 21u + 1u + 4u + 6u + 5u);
  const std::vector<std::string> f = harness::sweep_entries<L>(mine, s);
  for (const auto& x : f) ADD_FAILURE() << x;
}

}  // namespace
