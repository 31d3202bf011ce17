// The sprite packets and image uploads of unit 0x364000 (with the harness
// probes), with lz_decompress real. The packet buffer routines of unit
// 0x398000, the GS routines of unit 0x3CC000 and unit 0x40C000 (the 64-bit
// product, its result scripted from the host's, and Exit) are recording
// stubs, the buffer's address scripted.
// The words of a sprite packet are checked field by field against the GIF
// tag and GS register layouts; descriptors, packets and the compressed
// block at 0x416E50 are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/00364000/lz_stream.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x364000>;
using u13_tables::kGp;

constexpr u32 kSprite = 0x3665E0, kQwords = 0x366820, kUpload = 0x366880, kLoad = 0x366A20, kPair = 0x366AB8,
              kFamilyEnd = 0x366B68;
constexpr u32 kOpenBuffer = 0x3994C0, kCloseBuffer = 0x399580, kGsUpload = 0x3CEDB0, kGsLoaded = 0x3CF0E0,
              kModeA = 0x3CD918, kModeB = 0x3CD868, kExit = 0x40C078;
constexpr u32 kProduct = 0x40C898;
// kDescs is the first of four 32-byte descriptors, and kDepth is a word reached through gp. The
// buffer and packet addresses are scratch memory chosen by the tests.
constexpr u32 kBuffer = 0x100000, kDescs = 0x4176E0, kBlock = 0x416E50, kDepth = kGp - 0x69C0;
constexpr u32 kPackets = 0x110000, kImages = 0x120000;

// A TexDesc: mode, block, width, format, x, y, w, h.
struct Desc {
  u32 w[8];
};
void put_desc(u32 at, const Desc& d) {
  for (u32 i = 0; i < 8; ++i) wr32(at + 4 * i, d.w[i]);
}

// The width must stay below 64, since the mask is built with a shift by n. The widest field read
// here has 42 bits.
u64 bits(u64 v, u32 lo, u32 n) { return (v >> lo) & ((u64{1} << n) - 1); }

// A stub's v0, nothing else.
void script_v0(u32 target, u64 v0) {
  // The rest of the script keeps its defaults. A script set once serves repeated runs in a test,
  // as the loops below rely on.
  harness::Script s;
  s.v0 = v0;
  harness::script(target, s);
}


class Sprites : public u13_tables::Fixture<0x364000, 0x398000, 0x3CC000, 0x40C000> {
 protected:
  // The three regions given to the runner are the buffer, the packets and the descriptors. Where
  // the routine may store is a separate matter, and each test declares it through writes.
  static harness::Outcome run(u32 routine, std::function<void(EeContext&)> init, Spans writes) {
    return u13_tables::run_marked(routine, std::move(init), std::move(writes),
                                  {{ram(kBuffer), 0x100}, {ram(kPackets), 0x400}, {ram(kDescs), 0x80}});
  }
};

// ---- build_sprite_packet --------------------------------------------------------------------

TEST_F(Sprites, ASpritePacketByField) {
  // The texture's words 1 to 3 are the block, width and format, and 4 to 7 the rectangle. Of the
  // CLUT descriptor the packet uses the block, the format and word 4, which is added to the block.
  const struct {
    const char* what;
    u32 x, y, level;
    Desc tex, clut;
    i32 depth;
    bool wide = false;  // TEX0's words beyond their fields: only the whole doubleword is checked
  } cases[] = {
      {"at (0, 0), level 255, depth 0", 0, 0, 0xFF, {{0, 0x1A40, 4, 0x14, 0, 0, 64, 32}}, {{0, 0x3F00, 1, 0, 0x10, 0, 0, 0}}, 0},
      {"placed, a texture rectangle, a deep z", 0x40, 0x20, 0x80, {{1, 0x2300, 2, 0x13, 4, 8, 16, 24}},
       {{1, 0x3000, 1, 0x2, 0x40, 0, 0, 0}}, 0x12340},
      {"a negative depth", 0xF9, 0xB4, 0, {{0, 0x3FFF, 0x3F, 0x3F, 1, 2, 3, 4}}, {{0, 0x100, 0, 0xF, 0x20, 0, 0, 0}}, -0x100},
      // The words are read unsigned: their top bits reach TEX0 as they are.
      {"the TEX0 words with their top bits set", 8, 4, 0x10, {{0, 0x80001A40, 0x80000004, 0x80000014, 0, 0, 64, 32}},
       {{0, 0x80003F00, 1, 0x80000000, 0x80000010, 0, 0, 0}}, 0, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    script_v0(kOpenBuffer, kBuffer);
    const harness::Outcome o = run(
        kSprite,
        [&](EeContext& c) {
          // The marks reach past the 0x50 bytes the packet may occupy, so the word just after it
          // can be checked for an overrun.
          std::memset(ram(kBuffer), 0xEE, 0x100);
          put_desc(kDescs, k.tex);
          put_desc(kDescs + 0x20, k.clut);
          wr32(kDepth, static_cast<u32>(k.depth));
          c.gpr[a0].lo = k.x;
          c.gpr[a1].lo = k.y;
          c.gpr[a2].lo = kDescs;
          c.gpr[a3].lo = kDescs + 0x20;
          c.gpr[t0].lo = k.level;
        },
        {{kBuffer, 0x50}});
    // The packet is 0x50 bytes long: a 16-byte tag and eight doublewords, which REGLIST packs two
    // to a quadword.
    const u64 tag = rd64(kBuffer), regs = rd64(kBuffer + 8);
    EXPECT_EQ(bits(tag, 0, 15), 1u) << "NLOOP";
    EXPECT_EQ(bits(tag, 15, 1), 1u) << "EOP";
    EXPECT_EQ(bits(tag, 58, 2), 1u) << "FLG REGLIST";
    EXPECT_EQ(bits(tag, 60, 4), 8u) << "NREG";
    EXPECT_EQ(bits(tag, 16, 42), 0u);
    // PRIM, RGBAQ, TEX0_2, UV, XYZ2, UV, XYZ2, A+D.
    const u32 want_regs[8] = {0x0, 0x1, 0x7, 0x3, 0x5, 0x3, 0x5, 0xE};
    for (u32 r = 0; r < 8; ++r) EXPECT_EQ(bits(regs, 4 * r, 4), want_regs[r]) << r;
    EXPECT_EQ(bits(regs, 32, 32), 0u);
    const u64 prim = rd64(kBuffer + 0x10);
    EXPECT_EQ(bits(prim, 0, 3), 6u) << "sprite";
    EXPECT_EQ(bits(prim, 4, 1), 1u) << "TME";
    EXPECT_EQ(bits(prim, 8, 1), 1u) << "FST: UV";
    EXPECT_EQ(bits(prim, 9, 1), 1u) << "CTXT 2";
    // 0x316 is the sum of the bits just checked: 6 for the sprite, 0x10 for TME, 0x100 for FST and
    // 0x200 for CTXT. No other PRIM bit may be set.
    EXPECT_EQ(prim & ~u64{0x316}, 0u);
    const u64 rgbaq = rd64(kBuffer + 0x18);
    // The level goes into red, green and blue alike while alpha stays at 0x80. Level 0x80
    // therefore gives 0x80808080 and level 0 gives 0x80000000.
    EXPECT_EQ(rgbaq, u64{k.level} | u64{k.level} << 8 | u64{k.level} << 16 | u64{0x80} << 24);
    const u64 tex0 = rd64(kBuffer + 0x20);
    // The two constants set bits that straddle fields: 0x428 << 24 is bits 27, 29 and 34, and
    // 0x280 << 24 is bits 31 and 33. Together they make TW 10, TH 10 and TCC 1.
    EXPECT_EQ(tex0, u64{k.tex.w[1]} | u64{k.tex.w[2]} << 14 | u64{k.tex.w[3]} << 20 | u64{0x428} << 24 |
                        u64{0x280} << 24 | (u64{k.clut.w[1]} + u64{k.clut.w[4]}) << 37 | u64{k.clut.w[3]} << 51 |
                        u64{1} << 61);
    // Oversized words spill into neighbouring fields, so the field checks do not apply to them:
    // the top bit of the width word moves up by 14 to bit 45, inside CBP.
    if (!k.wide) {
    EXPECT_EQ(bits(tex0, 0, 14), k.tex.w[1] & 0x3FFF) << "TBP0";
    EXPECT_EQ(bits(tex0, 14, 6), k.tex.w[2]) << "TBW";
    EXPECT_EQ(bits(tex0, 20, 6), k.tex.w[3]) << "PSM";
    EXPECT_EQ(bits(tex0, 26, 4), 10u) << "TW";
    EXPECT_EQ(bits(tex0, 30, 4), 10u) << "TH";
    EXPECT_EQ(bits(tex0, 34, 1), 1u) << "TCC";
    EXPECT_EQ(bits(tex0, 35, 2), 0u) << "TFX";
    EXPECT_EQ(bits(tex0, 37, 14), (k.clut.w[1] + k.clut.w[4]) & 0x3FFF) << "CBP";
    EXPECT_EQ(bits(tex0, 51, 4), k.clut.w[3]) << "CPSM";
    EXPECT_EQ(bits(tex0, 55, 6), 0u) << "CSM, CSA";
    EXPECT_EQ(bits(tex0, 61, 3), 1u) << "CLD";
    }
    const u64 uv0 = rd64(kBuffer + 0x28), uv1 = rd64(kBuffer + 0x38);
    // UV has four fraction bits. The corners are pulled in by half a texel: a texture 64 wide at x
    // 0 runs from 8 to 64 * 16 - 8 = 1016.
    EXPECT_EQ(uv0, u64{k.tex.w[4] * 16 + 8} | u64{k.tex.w[5] * 16 + 8} << 16);
    EXPECT_EQ(uv1, u64{(k.tex.w[4] + k.tex.w[6]) * 16 - 8} | u64{(k.tex.w[5] + k.tex.w[7]) * 16 - 8} << 16);
    const u64 xyz0 = rd64(kBuffer + 0x30), xyz1 = rd64(kBuffer + 0x40);
    // The depth is shifted right as a signed number and then cut to 32 bits: -0x100 becomes -0x10,
    // stored as 0xFFFFFFF0, with nothing spilling past the Z field.
    const u64 z = static_cast<u32>(k.depth >> 4);
    // Positions have four fraction bits as well, on top of an origin of 1728 by 1824 pixels. At x
    // 0x40 and y 0x20 that gives 0x7000 and 0x7400.
    EXPECT_EQ(xyz0, u64{k.x * 16 + 0x6C00} | u64{k.y * 16 + 0x7200} << 16 | z << 32);
    EXPECT_EQ(xyz1, u64{(k.x + k.tex.w[6]) * 16 + 0x6C00} | u64{(k.y + k.tex.w[7]) * 16 + 0x7200} << 16 | z << 32);
    EXPECT_EQ(rd64(kBuffer + 0x48), 0u);
    EXPECT_EQ(rd32(kBuffer + 0x50), 0xEEEEEEEEu);
    // The buffer closed after the tenth doubleword, by a tail jump.
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kOpenBuffer, kCloseBuffer}));
    EXPECT_EQ(o.calls[1].a[0], kBuffer + 0x50);
    // The close call runs one level shallower than the open call because the routine has already
    // given up its own level, so the closing routine returns straight to the caller.
    EXPECT_EQ(o.calls[1].depth, o.calls[0].depth - 1) << "a tail jump";
    EXPECT_EQ(o.cycles, 134u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t3, gp, sp, ra}));
  }
}

TEST_F(Sprites, NoOpenBufferWritesNothing) {
  // A zero address means that no buffer could be opened. The routine must then return zero and
  // skip the close call too, since nothing was opened.
  script_v0(kOpenBuffer, 0);
  const harness::Outcome o = run(
      kSprite,
      [](EeContext& c) {
        std::memset(ram(kBuffer), 0xEE, 0x100);
        c.gpr[a2].lo = kDescs;
        c.gpr[a3].lo = kDescs + 0x20;
      },
      {});
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kOpenBuffer}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kBuffer), 0xEEEEEEEEu);
  EXPECT_EQ(o.cycles, 24u);
}

// ---- image upload packets ---------------------------------------------------------------------

// An image upload packet: the A+D tag (NLOOP n, NREG `nreg`), BITBLTBUF,
// TRXPOS, TRXREG, TRXDIR, then the IMAGE tag of q quadwords.
void put_packet(u32 at, u32 nloop, u32 nreg, u64 trxpos, u64 trxreg, u32 q) {
  // The cleared length counts both tags: nloop * nreg registers, two tag quadwords and q of image
  // data. NREG sits in the top four bits of the tag, so a value of 8 or more sets its sign bit.
  std::memset(ram(at), 0, 16 * (nloop * nreg + 2 + q));
  wr64(at, u64{nloop} | u64{nreg} << 60);
  wr64(at + 8, 0xE);
  const u64 values[4] = {0x00AA00BB'00CC00DDull, trxpos, trxreg, 0};
  // At most four registers are filled, and fewer when nloop * nreg is smaller. Their addresses run
  // from 0x50 for BITBLTBUF to 0x53 for TRXDIR.
  for (u32 r = 0; r < 4 && r < nloop * nreg; ++r) {
    wr64(at + 0x10 + 16 * r, values[r]);
    wr64(at + 0x18 + 16 * r, 0x50 + r);
  }
  const u32 image = at + 16 * (nloop * nreg + 1);
  wr64(image, u64{q} | u64{1} << 15 | u64{2} << 58);
  // The image words are numbered, so shifted or missing data would not look like its neighbour.
  for (u32 i = 0; i < 4 * q; ++i) wr32(image + 16 + 4 * i, 0xC0000000u | i);
}

TEST_F(Sprites, PacketQuadwordsFromBothTags) {
  const struct {
    // The count is nloop * nreg plus two tags plus q. Four loops of NREG 0 with q 2 give 0 + 2 + 2
    // = 4, so an NREG of zero contributes nothing here.
    u32 nloop, nreg, q, count;
  } cases[] = {{4, 1, 8, 4 + 1 + 1 + 8}, {1, 4, 0, 6}, {2, 2, 3, 9}, {0, 1, 5, 7}, {4, 0, 2, 4},
               {1, 9, 0, 9 + 1 + 1}};  // NREG 9: the tag's top bit set, shifted down logically
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.nloop << " x " << k.nreg << ", " << k.q);
    // The stub does not multiply, so the product is supplied per case. That the routine took the
    // right fields from the tag shows in the two arguments checked below.
    script_v0(kProduct, u64{k.nloop} * k.nreg);
    const harness::Outcome o = run(
        kQwords, [&](EeContext& c) {
          put_packet(kPackets, k.nloop, k.nreg, 0, 0, k.q);
          c.gpr[a0].lo = kPackets;
        },
        {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.count);
    ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kProduct}));
    EXPECT_EQ(o.calls[0].a[0], k.nloop) << "NLOOP";
    EXPECT_EQ(o.calls[0].a[1], k.nreg) << "NREG";
    EXPECT_EQ(o.cycles, 19u);
  }
}

TEST_F(Sprites, UploadRecordsOrSuppliesTheDestination) {
  // TRXPOS DSAX 0x1234 (0x234 kept), DSAY 0x5678; TRXREG RRW 0x1010, RRH 0x2008.
  const u64 trxpos = u64{0x1234} << 32 | u64{0x5678} << 48, trxreg = u64{0x2008} << 32 | 0x1010;
  // These differ from trxreg in RRW alone. The set bit 0x1000 lies outside the field, leaving
  // widths of 8 and 12, and the height is 8 in the three variants.
  const u64 trxreg8 = u64{0x2008} << 32 | 0x1008, trxreg12 = u64{0x2008} << 32 | 0x100C;
  // Mode 1 replaces BITBLTBUF from the descriptor and keeps TRXPOS. Mode 0 ORs the destination
  // into the packet's value, folds x into the block and clears TRXPOS. At width 16 the block is
  // 0x2300 + 4 * 0x234 = 0x2BD0; at width 8 it is 0x2534.
  const struct {
    const char* what;
    u32 mode;
    u64 trxreg;
    u64 bitbltbuf;
    u64 trxpos_after;
    u32 x, w;
    bool exits;
    u64 own;
    u32 format = 0x13;  // the descriptor's word +0xC
  } cases[] = {
      {"the descriptor supplies it", 1, trxreg,
       u64{0x13} << 24 | u64{0x2300} << 32 | u64{2} << 48 | u64{0x13} << 56, trxpos, 0x234, 0x10, false, 47},
      {"the packet supplies it, width 16: x by 4", 0, trxreg,
       0x00AA00BB'00CC00DDull | u64{4 * 0x234 + 0x2300} << 32 | u64{2} << 48 | u64{0x13} << 56, 0, 4 * 0x234, 0x10,
       false, 60},
      {"width 8", 0, trxreg8, 0x00AA00BB'00CC00DDull | u64{0x234 + 0x2300} << 32 | u64{2} << 48 | u64{0x13} << 56, 0,
       0x234, 8, false, 58},
      {"width 12 ends the program", 0, trxreg12,
       0x00AA00BB'00CC00DDull | u64{0x234 + 0x2300} << 32 | u64{2} << 48 | u64{0x13} << 56, 0, 0x234, 12, true, 60},
      // The format word is read unsigned: its top bit lands at bit 55 alone.
      {"the descriptor's format word 0x80000013", 1, trxreg,
       u64{0x80000013} << 24 | u64{0x2300} << 32 | u64{2} << 48 | u64{0x13} << 56, trxpos, 0x234, 0x10, false, 47,
       0x80000013},
  };
  script_v0(kProduct, 4);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The routine rewrites both the packet and the descriptor, so the same init rebuilds them for
    // the second run, which measures cycles.
    auto init = [&](EeContext& c) {
      put_packet(kPackets, 4, 1, trxpos, k.trxreg, 8);
      put_desc(kDescs, {{k.mode, 0x2300, 2, k.format, 0, 0, 0, 0}});
      c.gpr[a0].lo = kPackets;
      c.gpr[a1].lo = kDescs;
    };
    const Spans writes = {{kPackets, 0x40}, {kDescs, 0x20}};
    const harness::Outcome o = run(kUpload, init, writes);
    EXPECT_EQ(rd64(kPackets + 0x10), k.bitbltbuf);
    EXPECT_EQ(rd64(kPackets + 0x20), k.trxpos_after);
    EXPECT_EQ(rd32(kDescs + 0x10), k.x);
    EXPECT_EQ(rd32(kDescs + 0x14), 0x678u);
    EXPECT_EQ(rd32(kDescs + 0x18), k.w);
    EXPECT_EQ(rd32(kDescs + 0x1C), 0x008u);
    std::vector<u32> want = {kProduct, kGsUpload};
    // Exit comes after the product and before the upload. As a stub it returns, which is why the
    // upload still appears in the list.
    if (k.exits) want.insert(want.begin() + 1, kExit);
    EXPECT_EQ(unit_test::call_targets(o), want);
    if (k.exits) {
      EXPECT_EQ(o.calls[1].a[0], 1u);
    }
    EXPECT_EQ(o.calls.back().a[0], kPackets);
    // The length is 4 registers, two tags and 8 image quadwords. The routine returns the address
    // just past them, which lets load_sprite_images step to the next packet.
    EXPECT_EQ(o.calls.back().a[1], 14u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kPackets + 16 * 14);
    harness::Setup s{.init = from_marked(u13_tables::kSp, [&](EeContext& c) { init(c); }), .writes = writes};
    // Only cycles spent between kUpload and kUpload + 0x1A0 count. The quadword counter lies below
    // that range, so its time is left out.
    EXPECT_EQ(harness::own_cycles(kUpload, kUpload, kUpload + 0x1A0, s).own, k.own);
  }
}

// ---- the sprite images and the pair --------------------------------------------------------

// Four packets one after another, compressed into the block at 0x416E50.
lz_stream::Bytes four_packets() {
  // The packets differ in length and x: packet i has 10 + i quadwords and DSAX i, 46 quadwords or
  // 736 bytes together. They also stay in memory at kImages, where the entry sweep uses them.
  std::memset(ram(kImages), 0, 0x1000);
  u32 at = kImages;
  for (u32 i = 0; i < 4; ++i) {
    put_packet(at, 4, 1, u64{i} << 32, u64{8} << 32 | 8, 4 + i);
    at += 16 * (4 + 2 + 4 + i);
  }
  return lz_stream::Bytes(ram(kImages), ram(at));
}

// load_sprite_images on the compressed four packets, into a buffer of
// `capacity` bytes.
harness::Outcome load(u32 capacity) {
  const lz_stream::Bytes block = lz_stream::pack(lz_stream::encode(four_packets()));
  return u13_tables::run_marked(
      kLoad,
      [&](EeContext& c) {
        std::memcpy(ram(kBlock), block.data(), block.size());
        for (u32 i = 0; i < 4; ++i) put_desc(kDescs + 32 * i, {{1, 0x2300 + 0x10 * i, 1, 0, 0, 0, 0, 0}});
        std::memset(ram(kPackets), 0xEE, 0x400);
        c.gpr[a0].lo = kPackets;
        // The capacity is passed as a sign-extended 32-bit value, so 0xFFFFFFFF arrives as -1.
        c.gpr[a1].lo = sx(capacity);
      },
      {{kPackets, 0x400}, {kDescs, 0x80}}, {{ram(kPackets), 0x400}, {ram(kDescs), 0x80}});
}

TEST_F(Sprites, LoadingDecompressesAndUploadsFourPackets) {
  script_v0(kProduct, 4);
  const u32 size = static_cast<u32>(four_packets().size());
  // One byte more than the decompressed size is the smallest capacity accepted: 737 for these 736
  // bytes.
  const harness::Outcome o = load(size + 1);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kProduct, kGsUpload, kProduct, kGsUpload, kProduct, kGsUpload, kProduct,
                                          kGsUpload, kGsLoaded}));
  u32 at = kPackets;
  for (u32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // A packet starts where the one before it ended, so an error in a quadword count would shift
    // the addresses that follow: the second starts 160 bytes in and the third 336.
    EXPECT_EQ(o.calls[2 * i + 1].a[0], at);
    EXPECT_EQ(o.calls[2 * i + 1].a[1], 10u + i);
    // The descriptor's block in the packet's BITBLTBUF, the rectangle recorded.
    EXPECT_EQ(bits(rd64(at + 0x10), 32, 14), 0x2300u + 0x10 * i);
    EXPECT_EQ(rd32(kDescs + 32 * i + 0x10), i);
    EXPECT_EQ(rd32(kDescs + 32 * i + 0x18), 8u);
    at += 16 * (10 + i);
  }
  const harness::StubCall& last = o.calls[8];
  EXPECT_EQ(last.a[0], 0xAu);
  EXPECT_EQ(last.a[1], at);
  EXPECT_EQ(last.a[2], 0x80u);
  EXPECT_EQ(last.a[3], 0x500u);
  // The four lengths must add up to the decompressed size, which also confirms the end address
  // given to the last call.
  EXPECT_EQ(at - kPackets, size);
}

// A decompressed size equal to the capacity calls Exit with 0 before any
// packet (with Exit a stub here the run goes on).
TEST_F(Sprites, LoadingIntoABufferNoLargerThanTheBlockEnds) {
  script_v0(kProduct, 4);
  const harness::Outcome o = load(static_cast<u32>(four_packets().size()));
  // The list must not be empty before its first element is read, so this check stops the test
  // where the others would go on.
  ASSERT_GE(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kExit);
  EXPECT_EQ(o.calls[0].a[0], 0u);
}

// The capacity is compared signed: one with the top bit set is below any
// size, and Exit is called first.
TEST_F(Sprites, ACapacityWithTheTopBitSetEndsToo) {
  script_v0(kProduct, 4);
  // As signed numbers these are the lowest value and -1. Compared unsigned, both would exceed 736
  // and the load would be accepted.
  for (const u32 capacity : {0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(capacity);
    const harness::Outcome o = load(capacity);
    ASSERT_GE(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kExit);
    EXPECT_EQ(o.calls[0].a[0], 0u);
  }
}

TEST_F(Sprites, ThePairAtTwoLevels) {
  script_v0(kOpenBuffer, kBuffer);
  // The buffer holds the second sprite's packet when the run ends.
  const struct {
    // The floats are given as bit patterns and scaled by 128, then truncated: 1.0 gives 0x80, and
    // 0.999 gives 127.87, hence 0x7F. The level from f12 is not seen, because both sprites use the
    // same scripted buffer.
    u32 f12, f13;
    u32 level1;
  } cases[] = {
      {0x3F000000, 0x3F800000, 0x80},  // 0.5, 1.0: RGBAQ 0x80808080
      {0x3F800000, 0x3F7FBE77, 0x7F},  // 0.999 truncated
      {0x3F800000, 0x00000000, 0},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = run(
        kPair,
        [&](EeContext& c) {
          // Blocks 0, 0x100, 0x200 and 0x300 identify the four descriptors, so the packet left in
          // the buffer shows which two the second sprite used.
          for (u32 i = 0; i < 4; ++i) put_desc(kDescs + 32 * i, {{0, 0x100 * i, 1, 0, 0, 0, 8, 8}});
          c.fpr[12] = k.f12;
          c.fpr[13] = k.f13;
          // These three registers belong to the caller. The marks must be intact after the run,
          // although the routine makes seven calls in between.
          c.fpr[20] = 0x11111111;
          c.fpr[21] = 0x22222222;
          c.fpr[22] = 0x33333333;
        },
        {{kBuffer, 0x50}});
    // The mode calls bracket the drawing: kModeA is called with second argument 0 before the
    // sprites and with 1 after the second buffer is closed.
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kModeA, kModeB, kOpenBuffer, kCloseBuffer, kOpenBuffer, kCloseBuffer,
                                            kModeA}));
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.calls[0].a[1], 0u);
    EXPECT_EQ(o.calls[1].a[1], 1u);
    EXPECT_EQ(o.calls[6].a[1], 1u);
    // The second sprite's packet: x 0xD0, y 0xC8, its level.
    EXPECT_EQ(rd64(kBuffer + 0x18), u64{k.level1} * 0x010101 | 0x80000000u);
    // The second position works out as 0xD00 + 0x6C00 = 0x7900 and 0xC80 + 0x7200 = 0x7E80.
    EXPECT_EQ(bits(rd64(kBuffer + 0x30), 0, 16), 0xD0u * 16 + 0x6C00);
    EXPECT_EQ(bits(rd64(kBuffer + 0x30), 16, 16), 0xC8u * 16 + 0x7200);
    EXPECT_EQ(bits(rd64(kBuffer + 0x20), 0, 14), 0x200u) << "the third descriptor's block";
    EXPECT_EQ(bits(rd64(kBuffer + 0x20), 37, 14), 0x300u) << "the fourth's as the CLUT";
    EXPECT_EQ(o.ctx.fpr[20], 0x11111111u);
    EXPECT_EQ(o.ctx.fpr[21], 0x22222222u);
    EXPECT_EQ(o.ctx.fpr[22], 0x33333333u);
  }
}

TEST_F(Sprites, EveryEntryStartsAtItsOwnLabel) {
  script_v0(kOpenBuffer, kBuffer);
  script_v0(kProduct, 4);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         // Building the packets here also restores the uncompressed copy at
                         // kImages, which an earlier entry may have altered through the upload
                         // code.
                         const lz_stream::Bytes plain = four_packets();
                         const lz_stream::Bytes block = lz_stream::pack(lz_stream::encode(plain));
                         std::memcpy(ram(kBlock), block.data(), block.size());
                         put_packet(kPackets, 4, 1, 0, u64{8} << 32 | 8, 4);
                         for (u32 i = 0; i < 4; ++i) put_desc(kDescs + 32 * i, {{1, 0x100 * i, 1, 0, 0, 0, 8, 8}});
                         c.gpr[gp].lo = kGp;
                         c.gpr[sp].lo = u13_tables::kSp - 0x60;
                         // An entry past a prologue loads registers from a frame that no prologue
                         // filled. Each 16-byte slot therefore holds 0x1000, the same number the
                         // loader gets as its capacity.
                         for (u32 off = 0; off < 0x60; off += 0x10) wr64(u13_tables::kSp - 0x60 + off, 0x1000);
                         const u32 at = harness::sweep_address();
                         // The registers mean different things in the two groups: inside the
                         // loader they point at the uncompressed images and the descriptors,
                         // elsewhere at the single packet and its descriptor.
                         const bool loading = at >= kLoad && at < kPair;
                         for (const u32 r : {a0, s1}) c.gpr[r].lo = loading ? kImages : kPackets;
                         c.gpr[a1].lo = loading ? 0x1000 : kDescs;
                         c.gpr[s0].lo = loading ? 0 : kDescs;
                         c.gpr[s2].lo = loading ? kDescs : 14;
                         c.gpr[a2].lo = kDescs;
                         c.gpr[a3].lo = kDescs + 0x20;
                         c.gpr[t3].lo = kBuffer;
                         // Two entries need an address in v0, the open buffer at 0x366614 and the
                         // images at 0x366A80. The others get 14, a small quadword count that
                         // keeps later addresses within the scratch areas.
                         c.gpr[v0].lo = at == 0x366614 ? kBuffer : at == 0x366A80 ? kImages : 14;
                       },
                   .max_dispatches = 3000,
                   .writes = {{kBuffer, 0x100}, {kPackets, 0x400}, {kDescs, 0x80}, {kImages, 0x1000}},
                   .frame = 0x60};
  testsupport::StderrCapture quiet;
  // Failures are added one by one, so a single run names each entry that failed.
  for (const std::string& f : harness::sweep_entries<L>(harness::entries_in<L>({{kSprite, kFamilyEnd}}), s))
    ADD_FAILURE() << f;
}

}  // namespace
