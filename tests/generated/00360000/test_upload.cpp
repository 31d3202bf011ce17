// The GS image upload packet of unit 0x360000 (with the harness probes) on
// the packet builders of unit 0x404000 as written: the packet word by word
// against the DMA tag, VIF code and GIF tag layouts, the template left with
// the last count, and the packet carried by DMA channel 1 through VIF1 into
// the GS, whose transfer registers and local memory receive the image. The
// tag at 0x4FC350 and the template at 0x416190 are fixtures.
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
#include "tests/generated/common/dialog_run.h"
#include "vif/vif.h"

namespace {

using namespace unit_test;
using u13_dialog::kSp;
using L = kit::UnitInfo<0x360000>;
namespace gs = ps2::gs;

constexpr u32 kUpload = 0x361B88, kUploadEnd = 0x361D50;
// The packet-builder record (cur, base, open tag, open code, -, open GIF
// tag), its buffer and the image.
constexpr u32 kBuilder = 0x100000, kPacket = 0x100100, kPacketBytes = 0x300, kImage = 0x200000;
constexpr u32 kFirstTag = 0x4FC350, kTemplate = 0x416190;
constexpr u32 kFrame = 0xB0;

// Fixture GIF tags: the first PACKED with one A+D register and NLOOP 0 (the
// builder counts it), the template IMAGE with EOP and stray NLOOP bits.
constexpr u64 kFirstTagLo = 0x1000000000000000ull, kFirstTagHi = 0xEull;
constexpr u64 kTemplateLo = 0x0800000000008000ull | 0x5A5Aull, kTemplateHi = 0x1234567890ABCDEFull;
constexpr u64 kNloop = 0x7FFF;

struct Args {
  u64 dbp, dpsm, dbw, dsax, dsay;
  u32 rrw, rrh;
};

class Upload : public UnitTest<0x360000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }

  // `high` the count register's upper word, when not the sign's copy.
  static harness::Outcome upload(u32 quadwords, const Args& g, u32 high = 0) {
    std::memset(ram(kBuilder), 0, kPacket - kBuilder + kPacketBytes);
    wr32(kBuilder + 0, kPacket);
    wr32(kBuilder + 4, kPacket);
    wr64(kFirstTag, kFirstTagLo);
    wr64(kFirstTag + 8, kFirstTagHi);
    wr64(kTemplate, kTemplateLo);
    wr64(kTemplate + 8, kTemplateHi);
    return u13_dialog::run_on(
        kUpload, {{kBuilder, kPacket - kBuilder + kPacketBytes}, {kTemplate, 16}},
        [&](EeContext& c) {
          c.gpr[a0].lo = kBuilder;
          c.gpr[a1].lo = g.dbp;
          c.gpr[a2].lo = g.dpsm;
          c.gpr[a3].lo = g.dbw;
          c.gpr[t0].lo = kImage;
          c.gpr[t1].lo = high != 0 ? u64{high} << 32 | quadwords : sx(quadwords);
          c.gpr[t2].lo = g.dsax;
          c.gpr[t3].lo = g.dsay;
          wr64(kSp, sx(g.rrw));
          wr64(kSp + 8, sx(g.rrh));
        },
        {{kBuilder, 0x18}, {kPacket, kPacketBytes}, {kTemplate, 8}});
  }
};

// One A+D element of the packet: the data, then the register number.
void expect_write(u32 pos, u8 reg, u64 data) {
  EXPECT_EQ(rd64(pos), data) << "register 0x" << std::hex << int{reg};
  EXPECT_EQ(rd64(pos + 8), reg);
}

TEST_F(Upload, PacketsByImageSize) {
  const Args g{.dbp = 0x1A40, .dpsm = 0x13, .dbw = 0x0A, .dsax = 0x40, .dsay = 0x1C0, .rrw = 0x80, .rrh = 0x20};
  const struct {
    u32 quadwords;
    std::vector<u32> chunks;
    u32 high = 0;
  } cases[] = {
      {0, {}}, {1, {1}}, {0x7FFF, {0x7FFF}}, {0x8000, {0x7FFF, 1}}, {0x10000, {0x7FFF, 0x7FFF, 2}},
      // A count whose register has bit 63 set is above 0x7FFF, unsigned; the
      // first cut leaves its low word 0xA.
      {0x8009, {0x7FFF, 0xA}, 0xFFFFFFFF},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.quadwords);
    const harness::Outcome o = upload(k.quadwords, g, k.high);
    const u32 b = kPacket;
    // CNT of the head's 5 quadwords (left open without a chunk, for the
    // caller to close); FLUSHE, then DIRECTHL of 5.
    EXPECT_EQ(rd32(b), k.chunks.empty() ? 0x10000000u : 0x10000005u);
    EXPECT_EQ(rd32(b + 4), 0u);
    EXPECT_EQ(rd32(b + 8), 0x10000000u);
    EXPECT_EQ(rd32(b + 12), 0x51000005u);
    // The first tag with its four register writes counted in.
    EXPECT_EQ(rd64(b + 0x10), kFirstTagLo | 4);
    EXPECT_EQ(rd64(b + 0x18), kFirstTagHi);
    // BITBLTBUF: DBP bits 32.., DBW 48.., DPSM 56..; TRXPOS: DSAX 32.., DSAY 48..
    expect_write(b + 0x20, 0x50, (u64{0x1A40} << 32) | (u64{0x0A} << 48) | (u64{0x13} << 56));
    expect_write(b + 0x30, 0x51, (u64{0x40} << 32) | (u64{0x1C0} << 48));
    expect_write(b + 0x40, 0x52, (u64{0x20} << 32) | 0x80);
    expect_write(b + 0x50, 0x53, 0);
    u32 pos = b + 0x60, src = kImage;
    for (const u32 n : k.chunks) {
      // CNT of one quadword with DIRECTHL 1: the template with NLOOP n.
      EXPECT_EQ(rd32(pos), 0x10000001u);
      EXPECT_EQ(rd32(pos + 8), 0u);
      EXPECT_EQ(rd32(pos + 12), 0x51000001u);
      EXPECT_EQ(rd64(pos + 0x10), (kTemplateLo & ~kNloop) | n);
      EXPECT_EQ(rd64(pos + 0x18), kTemplateHi);
      // REF of n quadwords at the chunk, with DIRECTHL n.
      EXPECT_EQ(rd32(pos + 0x20), 0x30000000u | n);
      EXPECT_EQ(rd32(pos + 0x24), src);
      EXPECT_EQ(rd32(pos + 0x28), 0u);
      EXPECT_EQ(rd32(pos + 0x2C), 0x51000000u | n);
      pos += 0x30;
      src += 16 * n;
    }
    EXPECT_EQ(rd32(kBuilder), pos) << "the write pointer after the last element";
    EXPECT_EQ(rd32(pos), 0u) << "nothing past it";
    // The template keeps the last chunk's count (its own with no chunk).
    const u64 last = k.chunks.empty() ? kTemplateLo & kNloop : k.chunks.back();
    EXPECT_EQ(rd64(kTemplate), (kTemplateLo & ~kNloop) | last);
    EXPECT_EQ(rd64(kTemplate + 8), kTemplateHi);
    // The frame's scratch word holds the shifted RRH.
    EXPECT_EQ(rd64(kSp - kFrame), u64{0x20} << 32);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Every saved register restored; t2 and t3 hold the test's arguments.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8,
                                                t9, gp, sp, ra}));
  }
}

// The routine's own charges: 66 words to the size test and 12 to return, 36
// a chunk that is cut to 0x7FFF, 35 the last.
TEST_F(Upload, ChargesByChunk) {
  const struct {
    u32 quadwords, own, high = 0;
  } cases[] = {{0, 78},          {5, 78 + 35},          {0x7FFF, 78 + 35}, {0x8000, 78 + 36 + 35},
               {0x10000, 78 + 36 + 36 + 35}, {0x8009, 78 + 36 + 35, 0xFFFFFFFF}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.quadwords);
    const Args g{.dbp = 1, .dpsm = 0, .dbw = 1, .dsax = 0, .dsay = 0, .rrw = 8, .rrh = 8};
    upload(k.quadwords, g, k.high);
    harness::Setup s{.init = [&](EeContext& c) {
                       std::memset(ram(kBuilder), 0, kPacket - kBuilder + kPacketBytes);
                       wr32(kBuilder + 0, kPacket);
                       wr32(kBuilder + 4, kPacket);
                       c.gpr[sp].lo = kSp;
                       c.gpr[a0].lo = kBuilder;
                       c.gpr[t0].lo = kImage;
                       c.gpr[t1].lo = u64{k.high} << 32 | k.quadwords;
                     },
                     .writes = {{kBuilder, 0x18}, {kPacket, kPacketBytes}, {kTemplate, 8}}};
    EXPECT_EQ(harness::own_cycles(kUpload, kUpload, kUploadEnd, s).own, k.own);
  }
}

// Arguments wider than their fields are cut before shifting; the TRXPOS
// shifts take the whole registers; RRW is zero-extended, RRH's upper bits
// shift out.
TEST_F(Upload, ArgumentsAreCutToTheirFields) {
  const struct {
    const char* what;
    Args g;
    u64 bitbltbuf, trxpos, trxreg;
  } cases[] = {
      {"DBP, DBW cut to 16 bits, DPSM to 8",
       {.dbp = 0xFFFFFFFFABCD1234ull, .dpsm = 0x1FF, .dbw = 0x12345, .dsax = 0, .dsay = 0, .rrw = 1, .rrh = 1},
       (u64{0x1234} << 32) | (u64{0x2345} << 48) | (u64{0xFF} << 56), 0, (u64{1} << 32) | 1},
      {"DSAY's bits above 16 leave the doubleword, DSAX's above 32",
       {.dbp = 0, .dpsm = 0, .dbw = 0, .dsax = 0x1'0000'07FFull, .dsay = 0x3'0005ull, .rrw = 0x80000040,
        .rrh = 0xFFFFFFFF},
       0, (u64{0x7FF} << 32) | (u64{5} << 48), (u64{0xFFFFFFFF} << 32) | 0x80000040},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    upload(0, k.g);
    expect_write(kPacket + 0x20, 0x50, k.bitbltbuf);
    expect_write(kPacket + 0x30, 0x51, k.trxpos);
    expect_write(kPacket + 0x40, 0x52, k.trxreg);
  }
}

// The packet with an END tag behind it, carried by channel 1 in chain mode
// through VIF1 to the GS: the transfer registers hold the routine's values
// and every pixel of the image lands at its place, also past the first chunk.
TEST_F(Upload, TheImageReachesTheGsThroughItsChunks) {
  const struct {
    u32 w, h, x, y;
  } cases[] = {{8, 4, 4, 2}, {512, 256, 0, 0}};  // 8 quadwords; 0x8000 in chunks of 0x7FFF and 1
  for (const auto& k : cases) {
    SCOPED_TRACE(k.w);
    const u32 quadwords = k.w * k.h / 4;
    for (u32 i = 0; i < k.w * k.h; ++i) wr32(kImage + 4 * i, 0x80000000u | (i * 2654435761u >> 1));
    const Args g{.dbp = 0x100, .dpsm = 0, .dbw = 8, .dsax = k.x, .dsay = k.y, .rrw = k.w, .rrh = k.h};
    upload(quadwords, g);
    const u32 end = rd32(kBuilder);
    wr32(end, 0x70000000);
    wr32(end + 4, 0);
    wr64(end + 8, 0);

    vif_reset();
    dmac_reset();
    gif_reset();
    gs::reset_model();
    ps2::hw::dstat_write(ps2::hw::dstat_read() & 0x3FF);
    ps2::hw::io_write32(0x10009030, kPacket);                   // TADR
    ps2::hw::io_write32(0x10009020, 0);                         // QWC
    ps2::hw::io_write32(0x10009000, 0x100 | 0x40 | 0x4 | 0x1);  // STR, TTE, chain, from memory
    EXPECT_EQ(ps2::hw::io_read32(0x10009000) & 0x100, 0u);
    EXPECT_EQ(gs::regs.bitbltbuf, (u64{0x100} << 32) | (u64{8} << 48));
    EXPECT_EQ(gs::regs.trxpos, (u64{k.x} << 32) | (u64{k.y} << 48));
    EXPECT_EQ(gs::regs.trxreg, (u64{k.h} << 32) | k.w);
    EXPECT_EQ(gs::regs.trxdir, 0u);
    u32 wrong = 0;
    for (u32 y = 0; y < k.h; ++y)
      for (u32 x = 0; x < k.w; ++x)
        wrong += gs::detail::load32(gs::detail::locate(0, 0x100, 8, k.x + x, k.y + y)) != rd32(kImage + 4 * (y * k.w + x));
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(Upload, EveryEntryStartsAtItsOwnLabel) {
  EXPECT_TRUE(u13_dialog::sweep_clean<L>({{kUpload, kUploadEnd}},
                                         [](EeContext& c) {
                                           std::memset(ram(kBuilder), 0, 0x18);
                                           // The builder as after the opening calls: a CNT
                                           // tag and a DIRECTHL code open.
                                           wr32(kBuilder, kPacket + 0x10);
                                           wr32(kBuilder + 4, kPacket);
                                           wr32(kBuilder + 8, kPacket);
                                           wr32(kBuilder + 0xC, kPacket + 0xC);
                                           wr32(kBuilder + 0x14, kPacket + 0x10);
                                           for (const u32 r : {a0, s7}) c.gpr[r].lo = kBuilder;
                                           c.gpr[s1].lo = 0x410000;
                                           c.gpr[s6].lo = kImage;
                                           c.gpr[fp].lo = 3;
                                           c.gpr[t1].lo = 3;
                                           // The frame a resumed return finds: ra restored to 0x1000.
                                           wr64(kSp + 0xA0, 0x1000);
                                         },
                                         {{kBuilder, 0x18}, {kPacket, kPacketBytes}, {kTemplate, 8}},
                                         kFrame + 0x10, 2000));
}

}  // namespace
