// The movie's display set-up, picture chains, shown buffer, clear and
// sprite packets of unit 0x39C000 (with the harness probes), with the
// unit's own packet builders and chain kick real and the packets sent
// through the real DMA channel 2 into the real GIF and GS. The display
// routines 0x3991F8 and 0x399390 of unit 0x398000 and the display send
// 0x3F6C90 and the GIF-path wait 0x3F70F8 of unit 0x3F4000 are recording
// stubs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "tests/generated/unit_test.h"
#include "tests/support/capture_stderr.h"
#include "vif/vif.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x39C000>;
namespace gs = ps2::gs;

constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kSetUp = 0x39D320, kNothing = 0x39D578, kChain = 0x39D580, kShow = 0x39D9B8, kClear = 0x39D9F0,
              kTextured = 0x39DAD8, kFlat = 0x39DB98, kEnd = 0x39DC48, kKick = 0x39E200;
constexpr u32 kFill = 0x3991F8, kOffsets = 0x399390, kDisplaySend = 0x3F6C90, kGifWait = 0x3F70F8;
constexpr u32 kEnv = 0x436598;
constexpr u32 kSetUpPacket = 0x8BF040, kClearPacket = 0x8BF180, kUncached = 0x20000000;
constexpr u32 kD2Chcr = 0x1000A000, kD2Madr = 0x1000A010, kD2Qwc = 0x1000A020, kD2Tadr = 0x1000A030;
constexpr u32 kPacket = 0x200000, kData = 0x500000;  // a frame's chain and its picture
constexpr u32 kTexture = 0x2300;

// Signed division rounding toward zero, as the host's.
i32 w64_of(i32 w) { return (w + 63) / 64; }
i32 h32_of(i32 h) { return (h + 31) / 32 * 32; }

void reset_devices() {
  vif_reset();
  dmac_reset();
  gif_reset();
  gs::reset_model();
  ps2::hw::dstat_write(ps2::hw::dstat_read() & 0x3FF);
  ps2::hw::io_write32(0x1000E000, 1);  // D_CTRL: DMA on
}

// Every sprite the GS assembles, with its two vertices.
struct Sprite {
  u64 prim, tex0, tex1;
  gs::Vertex v[2];
};
std::vector<Sprite> g_sprites;
void observe(const gs::Regs& r, const gs::Vertex* v, u32 n) {
  if (n != 2) return;
  g_sprites.push_back({r.prim, r.ctx[0].tex0, r.ctx[0].tex1, {v[0], v[1]}});
}

// The A+D quadword at `at`: its register and data.
struct Ad {
  u64 data;
  u32 reg;
};
Ad ad_at(u32 at) { return {rd64(at), rd32(at + 8)}; }

u64 gif_tag(u64 nloop, u64 eop, u64 flg, u64 nreg) { return nloop | eop << 15 | flg << 58 | nreg << 60; }
u64 dma_tag(u64 qwc, u64 id, u64 addr) { return qwc | id << 28 | addr << 32; }

class Display : public UnitTest<0x39C000, 0x398000, 0x3F4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    g_sprites.clear();
    gs::set_primitive_observer(&observe);
  }
  void TearDown() override { gs::set_primitive_observer(nullptr); }
};

// ---- 0x39D320 --------------------------------------------------------------------------------------------

struct SetUpCase {
  i32 w, h;
  u32 dx, dy;
};

harness::Setup set_up_setup(const SetUpCase& k) {
  return {.init =
              [k](EeContext& c) {
                harness::mark_registers(c);
                c.gpr[sp].lo = kSp;
                c.gpr[gp].lo = kGp;
                c.gpr[a0].lo = kEnv;
                c.gpr[a1].lo = sx(static_cast<u32>(k.w));
                c.gpr[a2].lo = sx(static_cast<u32>(k.h));
                std::memset(ram(kEnv), 0xEE, 0x38);
                for (u32 i = 0; i < 5; ++i) wr32(kGp - 0x6EF8 + 4 * i, 0x55 + i);
                std::memset(ram(kSetUpPacket), 0xCC, 0x70);
                // What 0x3991F8 leaves in the two images (every bit set) and the
                // offsets 0x399390 stores in the frame.
                harness::script(kFill, {.v0 = 0, .writes = {{ram(kEnv + 0x10), std::vector<u8>(4, 0xFF)},
                                                            {ram(kEnv + 0x18), std::vector<u8>(4, 0xFF)}}});
                std::vector<u8> offs(8);
                std::memcpy(offs.data(), &k.dx, 4);
                std::memcpy(offs.data() + 4, &k.dy, 4);
                harness::script(kOffsets, {.v0 = 0, .writes = {{ram(kSp - 0x60 + 0x10), offs}}});
                harness::script(kGifWait, {.v0 = 0x1234, .writes = {}});
                reset_devices();
                for (u32 r : {0x1Au, 0x4Cu, 0x47u, 0x40u, 0x18u, 0x08u}) gs::write_reg(r, 0x0BADull << 20);
              },
          .memory = {{ram(kEnv), 0x38}, {ram(kGp - 0x6EF8), 0x14}, {ram(kSetUpPacket), 0x70}},
          .writes = {{kEnv, 0x38},
                     {kGp - 0x6EF8, 0x14},
                     {kUncached | kSetUpPacket, 0x70},
                     {kD2Chcr, 4},
                     {kD2Madr, 4},
                     {kD2Qwc, 4}}};
}

TEST_F(Display, TheSetUpFillsTheRecordAndSendsTheDrawingEnvironment) {
  const SetUpCase cases[] = {
      {640, 224, 0x6C0, 0x32},       // the movie's pictures
      {320, 240, 0x12345, 0xFFFFF},  // offsets beyond their fields
      {1, 1, 0, 0},
      {64, 32, 0x800, 0x400},
      {65, 33, 0xFFF, 0x7FF},
      {-200, -100, 1, 1},  // the rounding toward zero below 0
      {0, -31, 2, 2},
  };
  for (const SetUpCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
    const harness::Outcome o = harness::checked_run(kSetUp, set_up_setup(k));
    const i32 w64 = w64_of(k.w), h32 = h32_of(k.h);
    const i32 pages = static_cast<i32>(static_cast<u32>(h32) * 64u * static_cast<u32>(w64)) >> 11;
    EXPECT_EQ(rd32(kEnv + 0x28), 0u);
    EXPECT_EQ(rd32(kEnv + 0x2C), static_cast<u32>(pages));
    EXPECT_EQ(rd32(kEnv + 0x30), static_cast<u32>(k.w));
    EXPECT_EQ(rd32(kEnv + 0x34), static_cast<u32>(k.h));
    EXPECT_EQ(rd32(kEnv + 0x10), 0xFFFF81FFu | 0x1400u);  // FBW 10, the rest as 0x3991F8 left it
    EXPECT_EQ(rd32(kEnv + 0x18), 0xFF800000u | (k.dx & 0xFFF) | ((k.dy & 0x7FF) << 12));
    EXPECT_EQ(rd32(kEnv + 0x14), 0xEEEEEEEEu);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd32(kGp - 0x6EF8 + 4 * i), 0u);
    // The calls and their arguments.
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kFill, kOffsets, kDisplaySend, kGifWait, kGifWait}));
    EXPECT_EQ(o.calls[0].a[0], kEnv);
    EXPECT_EQ(o.calls[0].a[1], 1u);
    EXPECT_EQ(o.calls[0].a[2], 0x280u);
    EXPECT_EQ(o.calls[0].a[3], 0xE0u);
    EXPECT_EQ(o.calls[0].t[0] | o.calls[0].t[1] | o.calls[0].t[2], 0u);
    EXPECT_EQ(o.calls[1].a[0], kSp - 0x60 + 0x10);
    EXPECT_EQ(o.calls[1].a[1], kSp - 0x60 + 0x14);
    EXPECT_EQ(o.calls[2].a[0], kEnv);
    for (u32 i : {3u, 4u}) {
      EXPECT_EQ(o.calls[i].a[0], 0u);
      EXPECT_EQ(o.calls[i].a[1], 0u);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1234u);  // as the last wait left it
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t9, sp, gp, ra}));
    // The packet: a GIF tag of six A+D writes, sent through channel 2.
    EXPECT_EQ(rd64(kSetUpPacket), gif_tag(6, 1, 0, 1));
    EXPECT_EQ(rd64(kSetUpPacket + 8), 0xEu);
    EXPECT_EQ(ps2::hw::io_read32(kD2Chcr) & 0x100, 0u);
    EXPECT_EQ(ps2::hw::io_read32(kD2Madr), kSetUpPacket + 0x70);
    const i32 bound = (2 * (k.h + 31 < 0 ? k.h + 62 : k.h + 31)) & ~0x3F;
    EXPECT_EQ(gs::regs.prmodecont, 1u);
    EXPECT_EQ(gs::regs.ctx[0].frame, u64{static_cast<u32>(w64)} << 16 | u64{1} << 24);
    EXPECT_EQ(gs::regs.ctx[0].test, 0u);
    EXPECT_EQ(gs::regs.ctx[0].scissor, u64{static_cast<u32>(k.w - 1)} << 16 | sx(static_cast<u32>(bound)) << 48);
    EXPECT_EQ(gs::regs.ctx[0].xyoffset, 0u);
    EXPECT_EQ(gs::regs.ctx[0].clamp, 1u | 1u << 2);
  }
}

// The movie's size: W64 10, buffer 1 at page 70, the scissor over lines
// 0..448; the charges, the builders' included (the stubs charge nothing).
TEST_F(Display, TheMoviesSetUpAndItsCharges) {
  const harness::Setup s = set_up_setup({640, 224, 0, 0});
  const harness::OwnCycles oc = harness::own_cycles(kSetUp, kSetUp, kNothing, s);
  EXPECT_EQ(rd32(kEnv + 0x2C), 70u);
  EXPECT_EQ(gs::regs.ctx[0].frame, u64{10} << 16 | u64{1} << 24);
  EXPECT_EQ(gs::regs.ctx[0].scissor, u64{639} << 16 | u64{448} << 48);
  EXPECT_EQ(oc.own, 149u);
  // GIF tag 16, PRMODECONT 16, FRAME 24, TEST 37, SCISSOR 23, XYOFFSET 18, CLAMP 30.
  EXPECT_EQ(oc.o.cycles, 149u + 164u);
}

// ---- 0x39D578 ----------------------------------------------------------------------------------------------

TEST_F(Display, TheEmptyRoutineReturnsAtOnce) {
  const harness::Outcome o = harness::checked_run(kNothing, {.init = [](EeContext& c) {
                                                               harness::mark_registers(c);
                                                               c.gpr[sp].lo = kSp;
                                                             }});
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, ra}));
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(o.stores.empty());
}

// ---- 0x39D580 ------------------------------------------------------------------------------------------------

struct ChainCase {
  const char* what;
  i32 pw, ph;
  u64 mode;
  u32 x, y, w, h;  // the destination in pixels
  u32 buffer;      // a1: the packet buffer as the caller gives it
};

u32 mb_word(u32 mb, u32 k) { return (mb * 0x9E3779B1u) ^ (k * 0x85EBCA77u) ^ 0x5A5A0000u; }

harness::Setup chain_setup(const ChainCase& k) {
  return {.init =
              [k](EeContext& c) {
                harness::mark_registers(c);
                c.gpr[sp].lo = kSp;
                c.gpr[a0].lo = kEnv;
                c.gpr[a1].lo = sx(k.buffer);
                c.gpr[a2].lo = kData;
                c.gpr[a3].lo = k.mode;
                c.gpr[t0].lo = k.x;
                c.gpr[t1].lo = k.y;
                c.gpr[t2].lo = k.w;
                c.gpr[t3].lo = k.h;
                wr32(kSp, static_cast<u32>(k.pw));
                wr32(kSp + 4, 0xDEAD0001);
                wr32(kSp + 8, static_cast<u32>(k.ph));
                wr32(kSp + 12, 0xDEAD0002);
                std::memset(ram(kEnv), 0xEE, 0x38);
                wr32(kEnv + 0x30, 640);
                wr32(kEnv + 0x34, 224);
                std::memset(ram(kPacket), 0xCC, 0x10000);
              },
          .memory = {{ram(kPacket), 0x10000}},
          .writes = {{kUncached | kPacket, 0x10000}}};
}

// The groups and draw of a chain, checked quadword by quadword from `at`.
// Gives the address past it.
u32 expect_chain(const ChainCase& k, u32 at) {
  const u32 mbw = k.pw > 0 ? static_cast<u32>(k.pw >> 4) : 0, mbh = k.ph > 0 ? static_cast<u32>(k.ph >> 4) : 0;
  if (k.mode == 0) {
    EXPECT_EQ(rd64(at), dma_tag(3, 1, 0));
    EXPECT_EQ(rd64(at + 0x10), gif_tag(2, 0, 0, 1));
    EXPECT_EQ(rd64(at + 0x18), 0xEu);
    const Ad blt = ad_at(at + 0x20), reg = ad_at(at + 0x30);
    EXPECT_EQ(blt.reg, 0x50u);
    EXPECT_EQ(blt.data, u64{kTexture} << 32 | u64{10} << 48);
    EXPECT_EQ(reg.reg, 0x52u);
    EXPECT_EQ(reg.data, u64{16} | u64{16} << 32);
    at += 0x40;
    u32 mb = 0;
    for (u32 col = 0; col < mbw; ++col)
      for (u32 row = 0; row < mbh; ++row, ++mb, at += 0x60) {
        SCOPED_TRACE(testing::Message() << "block " << col << ", " << row);
        EXPECT_EQ(rd64(at), dma_tag(4, 1, 0));
        EXPECT_EQ(rd64(at + 0x10), gif_tag(2, 0, 0, 1));
        const Ad pos = ad_at(at + 0x20), dir = ad_at(at + 0x30);
        EXPECT_EQ(pos.reg, 0x51u);
        EXPECT_EQ(pos.data, u64{col * 16} << 32 | u64{row * 16} << 48);
        EXPECT_EQ(dir.reg, 0x53u);
        EXPECT_EQ(dir.data, 0u);
        EXPECT_EQ(rd64(at + 0x40), gif_tag(0x40, 0, 2, 0));
        EXPECT_EQ(rd64(at + 0x48), 0u);
        EXPECT_EQ(rd64(at + 0x50), dma_tag(0x40, 3, kData + 0x400 * mb));
        if (::testing::Test::HasFailure()) return at;
      }
  }
  EXPECT_EQ(rd64(at), dma_tag(0xB, 7, 0));
  EXPECT_EQ(rd64(at + 0x10), gif_tag(10, 1, 0, 1));
  EXPECT_EQ(rd64(at + 0x18), 0xEu);
  const u32 h32 = 224;
  const u32 dy = k.mode == 0 ? k.y * 16 : (h32 + k.y) * 16, sv = k.mode == 0 ? 8 : 0x18;
  const u32 pw16 = static_cast<u32>(k.pw) * 16, ph16 = static_cast<u32>(k.ph) * 16;
  const Ad want[] = {
      {0, 0x3F},
      {0, 0x14},
      {kTexture | 10u << 14 | 10u << 26 | u64{10} << 30 | u64{1} << 35, 0x06},
      {0, 0x3F},
      {1u << 5 | 1u << 6, 0x14},
      {6 | 1u << 4 | 1u << 8, 0x00},
      {8 | u64{sv} << 16, 0x03},
      {k.x * 16 | u64{dy} << 16, 0x05},
      {u64{static_cast<u32>(8 + pw16)} | u64{static_cast<u32>(sv + ph16)} << 16, 0x03},
      {u64{static_cast<u32>(k.x * 16 + k.w * 16)} | u64{static_cast<u32>(dy + k.h * 16)} << 16, 0x05},
  };
  for (u32 i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const Ad got = ad_at(at + 0x20 + 0x10 * i);
    EXPECT_EQ(got.reg, want[i].reg);
    EXPECT_EQ(got.data, want[i].data) << std::hex << got.data;
    EXPECT_EQ(rd32(at + 0x2C + 0x10 * i), 0u);
  }
  return at + 0xC0;
}

// Starts channel 2 on the chain at `chain` through the kick 0x39E200.
void send_chain(u32 chain) {
  harness::checked_run(kKick, {.init =
                                   [chain](EeContext& c) {
                                     reset_devices();
                                     g_sprites.clear();
                                     c.gpr[sp].lo = kSp;
                                     c.gpr[a0].lo = chain | kUncached;
                                   },
                               .writes = {{kD2Chcr, 4}, {kD2Qwc, 4}, {kD2Tadr, 4}}});
  EXPECT_EQ(ps2::hw::io_read32(kD2Chcr) & 0x100, 0u);
}

TEST_F(Display, EachChainUploadsColumnByColumnAndDrawsOneSprite) {
  const ChainCase cases[] = {
      {"320 x 240, upload and draw", 320, 240, 0, 0, 0, 640, 224, 0x00200000},
      {"320 x 240, draw only", 320, 240, 1, 0, 0, 640, 224, 0x00200000},
      {"draw only with a mode beyond bit 31", 320, 240, u64{1} << 32, 4, 2, 320, 200, 0x00200000},
      {"48 x 32 at 10, 6, a cached buffer", 48, 32, 0, 10, 6, 96, 64, static_cast<u32>(0x80200000)},
      {"below 16 wide", 15, 240, 0, 0, 0, 640, 224, 0x30200000},
      {"below 16 high", 320, 15, 0, 0, 0, 640, 224, 0x00200000},
      {"no picture", 0, 0, 0, 0, 0, 640, 224, 0x00200000},
      {"a negative width", -32, 64, 0, 0, 0, 640, 224, 0x00200000},
  };
  for (const ChainCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kChain, chain_setup(k));
    const u32 past = expect_chain(k, kPacket);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kUncached | past);
    EXPECT_EQ(rd32(past), 0xCCCCCCCCu);  // nothing written past it
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t9, sp, gp, ra}));
    EXPECT_TRUE(o.calls.empty());  // every builder is real
  }
}

// 320 x 240 in mode 0 is 20 columns of 15 blocks: the 300 groups reference
// the picture in place, and through channel 2 the texture at block 0x2300
// holds the picture, and the GS draws the one sprite.
TEST_F(Display, APictureSentThroughChannelTwoBecomesTheTexture) {
  const ChainCase k{"", 320, 240, 0, 16, 8, 608, 208, 0x00200000};
  for (u32 mb = 0; mb < 300; ++mb)
    for (u32 w = 0; w < 256; ++w) wr32(kData + 0x400 * mb + 4 * w, mb_word(mb, w));
  const harness::Outcome o = harness::checked_run(kChain, chain_setup(k));
  EXPECT_EQ(o.ctx.gpr[v0].lo, kUncached | (kPacket + 0x40 + 300 * 0x60 + 0xC0));
  std::memset(gs::local_memory(), 0, gs::kLocalMemorySize);
  const u64 trxdirs = gs::write_count(0x53);
  send_chain(kPacket);
  u32 wrong = 0;
  for (u32 y = 0; y < 240; ++y)
    for (u32 x = 0; x < 320; ++x) {
      u32 got;
      std::memcpy(&got, gs::local_memory() + gs::detail::addr_ct32(kTexture, 10, x, y), 4);
      const u32 mb = (x / 16) * 15 + y / 16;  // column by column
      if (got != mb_word(mb, (y % 16) * 16 + x % 16) && ++wrong < 5)
        ADD_FAILURE() << "texel " << x << ", " << y << std::hex << " " << got << " " << mb_word(mb, (y % 16) * 16 + x % 16);
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(gs::regs.bitbltbuf, u64{kTexture} << 32 | u64{10} << 48);
  EXPECT_EQ(gs::regs.trxreg, u64{16} | u64{16} << 32);
  EXPECT_EQ(gs::regs.trxpos, u64{304} << 32 | u64{224} << 48);  // the last block: the last column's bottom
  EXPECT_EQ(gs::write_count(0x53), trxdirs + 4 * 300);           // one transfer a block, in each of the kick's runs
  ASSERT_EQ(g_sprites.size(), 1u);
  const Sprite& s = g_sprites[0];
  EXPECT_EQ(s.prim & 0x7FF, 6u | 1u << 4 | 1u << 8);
  EXPECT_EQ(s.tex0, u64{kTexture} | u64{10} << 14 | u64{10} << 26 | u64{10} << 30 | u64{1} << 35);
  EXPECT_EQ(s.tex1, 1u << 5 | 1u << 6);
  EXPECT_EQ(s.v[0].u, 8u);
  EXPECT_EQ(s.v[0].v, 8u);
  EXPECT_EQ(s.v[0].x, 16u * 16);
  EXPECT_EQ(s.v[0].y, 8u * 16);
  EXPECT_EQ(s.v[1].u, 8u + 320 * 16);
  EXPECT_EQ(s.v[1].v, 8u + 240 * 16);
  EXPECT_EQ(s.v[1].x, (16u + 608) * 16);
  EXPECT_EQ(s.v[1].y, (8u + 208) * 16);
}

// The draw-only chain through channel 2: the sprite into buffer 1, one
// texel line lower, from the texture the upload left.
TEST_F(Display, TheDrawOnlyChainDrawsIntoTheLowerBuffer) {
  const ChainCase k{"", 320, 240, 1, 0, 0, 640, 224, 0x00200000};
  harness::checked_run(kChain, chain_setup(k));
  const u64 uploads = gs::write_count(0x50);
  send_chain(kPacket);
  ASSERT_EQ(g_sprites.size(), 1u);
  EXPECT_EQ(g_sprites[0].v[0].v, 0x18u);
  EXPECT_EQ(g_sprites[0].v[0].y, 224u * 16);
  EXPECT_EQ(g_sprites[0].v[1].y, (224u + 224) * 16);
  EXPECT_EQ(gs::write_count(0x50), uploads);  // no BITBLTBUF: nothing uploaded
}

// 49 a block besides the builders, 11 a column, 159 besides (139 drawing only).
TEST_F(Display, TheChainsCharges) {
  const struct {
    i32 pw, ph;
    u64 mode;
    u64 own;
  } cases[] = {
      {320, 240, 0, 159 + 20 * (11 + 49 * 15)},
      {32, 48, 0, 159 + 2 * (11 + 49 * 3)},
      {16, 16, 0, 159 + 11 + 49},
      {15, 240, 0, 159},
      {320, 15, 0, 159 + 20 * 11},
      {320, 240, 1, 139},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.pw << " x " << k.ph << " mode " << k.mode);
    const ChainCase c{"", k.pw, k.ph, k.mode, 0, 0, 640, 224, 0x00200000};
    const harness::OwnCycles oc = harness::own_cycles(kChain, kChain, kShow, chain_setup(c));
    EXPECT_EQ(oc.own, k.own);
  }
}

// ---- 0x39D9B8 -------------------------------------------------------------------------------------------------

TEST_F(Display, TheShownBufferSetsDispfbsPage) {
  const struct {
    u64 buffer;
    u32 page0, page1, dispfb, want;
  } cases[] = {
      {0, 0, 70, 0x00001400 | 70, 0x00001400},
      {1, 0, 70, 0x00001400, 0x00001400 | 70},
      {u64{1} << 32, 0, 70, 0xFFFFFFFF, 0xFFFFFE00 | 70},  // any bit of the register
      {sx(0x80000000), 3, 0x3FF, 0, 0x1FF},                  // the page kept to its nine bits
      {0, 0x201, 5, 0x1400, 0x1401},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.want);
    const harness::Outcome o = harness::checked_run(kShow, {.init =
                                                                [k](EeContext& c) {
                                                                  harness::mark_registers(c);
                                                                  c.gpr[sp].lo = kSp;
                                                                  c.gpr[a0].lo = kEnv;
                                                                  c.gpr[a1].lo = k.buffer;
                                                                  wr32(kEnv + 0x10, k.dispfb);
                                                                  wr32(kEnv + 0x14, 0x77);
                                                                  wr32(kEnv + 0x28, k.page0);
                                                                  wr32(kEnv + 0x2C, k.page1);
                                                                  harness::script(kDisplaySend, {.v0 = 9, .writes = {}});
                                                                },
                                                            .writes = {{kEnv + 0x10, 4}}});
    EXPECT_EQ(rd32(kEnv + 0x10), k.want);
    EXPECT_EQ(rd32(kEnv + 0x14), 0x77u);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kDisplaySend}));
    EXPECT_EQ(o.calls[0].a[0], kEnv);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 9u);
    EXPECT_EQ(o.cycles, 10u);
  }
}

// ---- 0x39D9F0 --------------------------------------------------------------------------------------------------

harness::Setup clear_setup(i32 w, i32 h, u32 colour) {
  return {.init =
              [=](EeContext& c) {
                harness::mark_registers(c);
                c.gpr[sp].lo = kSp;
                c.gpr[a0].lo = kEnv;
                c.gpr[a1].lo = sx(colour);
                wr32(kEnv + 0x30, static_cast<u32>(w));
                wr32(kEnv + 0x34, static_cast<u32>(h));
                std::memset(ram(kClearPacket), 0xCC, 0x60);
                harness::script(kGifWait, {.v0 = 0x77, .writes = {}});
                reset_devices();
                g_sprites.clear();
              },
          .memory = {{ram(kClearPacket), 0x60}},
          .writes = {{kUncached | kClearPacket, 0x50}, {kD2Chcr, 4}, {kD2Madr, 4}, {kD2Qwc, 4}}};
}

TEST_F(Display, TheClearDrawsOneFlatSpriteOverBothBuffers) {
  const struct {
    i32 w, h;
    u32 colour;
  } cases[] = {
      {640, 224, 0x80402010}, {320, 240, 0xFF0000FF}, {640, 225, 0}, {16, 1, 0x01020304}, {16, -40, 0x7F7F7F7F},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
    const harness::Outcome o = harness::checked_run(kClear, clear_setup(k.w, k.h, k.colour));
    const u32 w16 = static_cast<u32>(k.w) * 16, h16 = static_cast<u32>(((k.h + 31) / 32) << 10);
    EXPECT_EQ(rd64(kClearPacket), gif_tag(4, 1, 0, 1));
    EXPECT_EQ(rd64(kClearPacket + 8), 0xEu);
    EXPECT_EQ(rd32(kClearPacket + 0x50), 0xCCCCCCCCu);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kGifWait}));
    EXPECT_EQ(o.calls[0].a[0], 0u);
    EXPECT_EQ(o.calls[0].a[1], 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t9, sp, gp, ra}));
    EXPECT_EQ(ps2::hw::io_read32(kD2Chcr) & 0x100, 0u);
    EXPECT_EQ(ps2::hw::io_read32(kD2Madr), kClearPacket + 0x50);
    // Through channel 2: one flat sprite of the colour.
    ASSERT_EQ(g_sprites.size(), 1u);
    const Sprite& s = g_sprites.back();
    EXPECT_EQ(s.prim & 0x7FF, 6u | 1u << 8);
    EXPECT_EQ(gs::regs.rgbaq, u64{k.colour});
    EXPECT_EQ(s.v[0].x, 0u);
    EXPECT_EQ(s.v[0].y, 0u);
    EXPECT_EQ(s.v[1].x, w16 & 0xFFFF);
    EXPECT_EQ(s.v[1].y, h16 & 0xFFFF);
  }
}

// The movie's clear: 640 x 448 pixels; 34 + 4 + 14 + 5 of its own, the GIF
// tag's 16, the flat sprite's 44 and its four writers' (PRIM 40, XYZ2 21
// twice, RGBAQ 27).
TEST_F(Display, TheMoviesClearAndItsCharges) {
  const harness::Outcome o = harness::checked_run(kClear, clear_setup(640, 224, 0));
  EXPECT_EQ(rd64(kClearPacket + 0x40) & 0xFFFFFFFF, u64{640 * 16} | u64{448 * 16} << 16);
  EXPECT_EQ(o.cycles, 57u + 16u + 44u + 40u + 21u + 27u + 21u);
}

// ---- 0x39DAD8 and 0x39DB98 -----------------------------------------------------------------------------------------

constexpr u32 kRects = 0x180000, kOut = 0x190000;

harness::Setup sprite_setup(u32 routine, const std::array<u32, 4>& dst, const std::array<u32, 4>& src, u32 colour) {
  return {.init =
              [=](EeContext& c) {
                harness::mark_registers(c);
                c.gpr[sp].lo = kSp;
                c.gpr[a0].lo = kOut;
                c.gpr[a1].lo = kRects;
                c.gpr[a2].lo = routine == kTextured ? u64{kRects + 0x10} : sx(colour);
                for (u32 i = 0; i < 4; ++i) {
                  wr32(kRects + 4 * i, dst[i]);
                  wr32(kRects + 0x10 + 4 * i, src[i]);
                }
                std::memset(ram(kOut), 0xCC, 0x60);
              },
          .memory = {{ram(kOut), 0x60}},
          .writes = {{kOut, 0x60}}};
}

TEST_F(Display, TheSpritePacketsWriteTheirRegistersInOrder) {
  const struct {
    std::array<u32, 4> dst, src;
  } textured[] = {
      {{0, 0, 640 * 16, 224 * 16}, {8, 8, 320 * 16, 240 * 16}},
      {{0xFFFF0, 0x12345, 0x20, 0xFFFFFFF0}, {0x7FFFFFFF, 1, 1, 0xFFFFFFFF}},  // sums wrapping at 32 bits
  };
  for (const auto& k : textured) {
    SCOPED_TRACE(k.dst[0]);
    const harness::Outcome o = harness::checked_run(kTextured, sprite_setup(kTextured, k.dst, k.src, 0));
    const Ad want[] = {
        {6 | 1u << 4 | 1u << 8, 0x00},
        {k.src[0] | u64{k.src[1]} << 16, 0x03},
        {k.dst[0] | u64{k.dst[1]} << 16, 0x05},
        {u64{k.src[0] + k.src[2]} | u64{k.src[1] + k.src[3]} << 16, 0x03},
        {u64{k.dst[0] + k.dst[2]} | u64{k.dst[1] + k.dst[3]} << 16, 0x05},
    };
    for (u32 i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ad_at(kOut + 0x10 * i).reg, want[i].reg);
      EXPECT_EQ(ad_at(kOut + 0x10 * i).data, want[i].data);
    }
    EXPECT_EQ(rd32(kOut + 0x50), 0xCCCCCCCCu);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kOut + 0x50u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t9, sp, gp, ra}));
    // 47 of its own, PRIM 40, UV 19 twice, XYZ2 21 twice.
    EXPECT_EQ(o.cycles, 47u + 40u + 19u + 21u + 19u + 21u);
  }
  for (const u32 colour : {0x80402010u, 0xFFFFFFFFu, 0x00000001u}) {
    SCOPED_TRACE(colour);
    const std::array<u32, 4> r{0x10, 0x20, 0x100, 0x200};
    const harness::Outcome o = harness::checked_run(kFlat, sprite_setup(kFlat, r, {}, colour));
    const Ad want[] = {
        {6 | 1u << 8, 0x00},
        {0x10 | u64{0x20} << 16, 0x05},
        {u64{colour}, 0x01},  // the four bytes at their fields, Q 0
        {0x110 | u64{0x220} << 16, 0x05},
    };
    for (u32 i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ad_at(kOut + 0x10 * i).reg, want[i].reg);
      EXPECT_EQ(ad_at(kOut + 0x10 * i).data, want[i].data);
    }
    EXPECT_EQ(rd32(kOut + 0x40), 0xCCCCCCCCu);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kOut + 0x40u);
    EXPECT_EQ(o.cycles, 44u + 40u + 21u + 27u + 21u);
  }
}

// ---- the entry sweep -----------------------------------------------------------------------------------------------

TEST_F(Display, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kSetUp, kEnd}});
  EXPECT_EQ(mine.size() - 1, 51u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         harness::mark_registers(c);
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         for (u32 r : {a0, v0, s0, s1}) c.gpr[r].lo = kPacket;
                         c.gpr[a1].lo = kPacket;
                         c.gpr[a2].lo = kData;
                         c.gpr[s2].lo = 0;
                         c.gpr[s7].lo = 1;
                         // The frame a routine entered inside it had made.
                         std::memset(ram(kSp), 0, 0x120);
                         wr32(kSp + 0x50, kEnv);
                         wr32(kSp + 0x54, 1);
                         wr32(kSp + 0x58, kSp + 0x40);
                         wr32(kSp + 0x110, 16);
                         wr32(kSp + 0x118, 16);
                         wr32(kEnv + 0x30, 640);
                         wr32(kEnv + 0x34, 224);
                         reset_devices();
                       },
                   .max_dispatches = 1000,
                   .writes = {{kPacket, 0x10000},
                              {kUncached | kPacket, 0x10000},
                              {kEnv, 0x38},
                              {kGp - 0x6EF8, 0x14},
                              {kUncached | kSetUpPacket, 0x70},
                              {kUncached | kClearPacket, 0x50},
                              {kD2Chcr, 4},
                              {kD2Madr, 4},
                              {kD2Qwc, 4}},
                   .frame = 0x120};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
