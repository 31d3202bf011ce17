// The image banks of unit 0x3CC000 (with the harness probes): the bank
// lookups, the packet size and skip, registering an image and a palette
// image, the immediate send through the GIF chain, the uploads of one
// image and of a bank, and bringing a bank in. Upload packets are built
// from field values and decoded back; the bank table is a fixture;
// the chain builders (unit 0x404000), the flush, the DMA start and wait
// and the bank loader are recording stubs.
#include "tests/generated/003cc000/draw_test.h"
#include "tests/generated/common/upload_packets.h"

namespace {

using namespace draw_test;
using namespace upload_packets;

constexpr u32 kBringIn = 0x3CEA80, kSize = 0x3CEAC8, kSkip = 0x3CEB08, kRegister = 0x3CEB68;
constexpr u32 kRegisterPalette = 0x3CEC98, kSend = 0x3CEDB0, kUploadImage = 0x3CEEC8, kUploadBank = 0x3CF0E0;
constexpr u32 kBringInUpload = 0x3CF160, kBankOf = 0x3CF488, kPlace = 0x3CF4C8, kFirst = 0x3CF4E8;
constexpr u32 kLoader = 0x35D048, kChainInit = 0x404508, kChainRef = 0x404598, kChainEnd = 0x404630;
constexpr u32 kChainCount = 0x404580, kChainClose = 0x404518, kExit = 0x40C078, kFlushCache = 0x400460;
constexpr u32 kStartDma = 0x35E6B8, kWaitDma = 0x343278;
constexpr u32 kBankTable = 0x520990, kBlocks = 0x444240, kHeader = 0x1FAD3C0, kChain = 0x1FAD340;
constexpr u32 kBlock = 0x280000;  // bank 3's block of packets
constexpr u32 kPage = 0x300000;   // the images' page descriptors

// Bank b holds images 10 + 4b .. 13 + 4b.
void bank_table() {
  for (u32 b = 0; b < 53; ++b) wr32(kBankTable + 4 * b, 10 + 4 * b);
}

class Banks : public Draw {
 protected:
  void SetUp() override {
    Draw::SetUp();
    bank_table();
    std::memset(ram(kBlock), 0, 0x4000);
    std::memset(ram(kImages), 0, 0x1000);
    wr32(kBlocks + 12, kBlock);
    harness::script(kChainCount, {.v0 = 3, .f0 = 0, .writes = {}});  // REF, REF, END
  }
  harness::Outcome go(u32 routine, std::function<void(EeContext&)> more) {
    return run(routine, std::move(more), {{kBlock, 0x4000}, {kBlocks, 0xD4}});
  }
};

TEST_F(Banks, ThePacketSize) {
  // NREG 14 has the tag's top bit set: a signed shift would make it negative.
  struct Case {
    u32 nreg, nloop, data;
  } cases[] = {{4, 1, 64}, {14, 3, 5}, {15, 2, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nreg);
    packet(kBlock, k.nreg, k.nloop, 0, 0, 0, k.data);
    const harness::Outcome o = go(kSize, [](EeContext& c) { c.gpr[a0].lo = kBlock; });
    const u32 n = k.nreg * k.nloop;
    EXPECT_EQ(o.ctx.gpr[v0].lo, n + 1 + k.data + 1);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kBlock + 16 * (n + 1)) << "the image tag";
    EXPECT_EQ(o.ctx.gpr[a1].lo, 16u * (n + 1));
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.data);
    EXPECT_EQ(o.ctx.lo.lo, n);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.cycles, 12u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  }
}

TEST_F(Banks, SkippingPackets) {
  const u32 s1 = packet(kBlock, 1, 4, 0, 0, 0, 10);
  const u32 s2 = packet(kBlock + 16 * s1, 2, 3, 0, 0, 0, 0x7FFF);
  struct Case {
    i64 n;
    u32 want;
  } cases[] = {{0, kBlock}, {-3, kBlock}, {1, kBlock + 16 * s1}, {2, kBlock + 16 * (s1 + s2)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.n);
    const harness::Outcome o = go(kSkip, [&](EeContext& c) {
      c.gpr[a0].lo = kBlock;
      c.gpr[a1].lo = static_cast<u64>(k.n);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    // 9 to the test and 1 word; a pass 3 to the call, 12 in the size routine, 4 back to the loop's test; 7 out.
    const u64 passes = k.n > 0 ? static_cast<u64>(k.n) : 0;
    EXPECT_EQ(o.cycles, 9 + (passes ? 1 + 19 * passes : 0) + 7);
  }
}

TEST_F(Banks, TheBankLookups) {
  struct Case {
    u32 image;
    i32 bank;
  } cases[] = {{0, -1}, {9, -1}, {10, 0}, {13, 0}, {14, 1}, {217, 51}, {218, 0}, {0x7FFFFFFF, 0}, {0xFFFFFFFF, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.image);
    // A negative id is below the first entry: the comparison is signed.
    const harness::Outcome o = go(kBankOf, [&](EeContext& c) { c.gpr[a0].lo = sx(k.image); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.bank)));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
  }
  // Image 10 is found by the first entry above it, after one pass; 218 runs through all 53 (7 each).
  EXPECT_EQ(go(kBankOf, [](EeContext& c) { c.gpr[a0].lo = 10; }).cycles, 4u + 5 + 5 + 3);
  EXPECT_EQ(go(kBankOf, [](EeContext& c) { c.gpr[a0].lo = 218; }).cycles, 4u + 53 * 7 + 2);
  const harness::Outcome p = go(kPlace, [](EeContext& c) {
    c.gpr[a0].lo = 21;
    c.gpr[a1].lo = 2;
  });
  EXPECT_EQ(p.ctx.gpr[v0].lo, 3u);
  EXPECT_EQ(p.cycles, 6u);
  const harness::Outcome f = go(kFirst, [](EeContext& c) { c.gpr[a0].lo = 52; });
  EXPECT_EQ(f.ctx.gpr[v0].lo, 218u);
  EXPECT_EQ(f.cycles, 5u);
}

// First images with the top bit set: the table's words are signed, as is
// the comparison, and are returned sign-extended.
TEST_F(Banks, TheBankLookupsOfNegativeFirstImages) {
  wr32(kBankTable, 0x80000000u);
  wr32(kBankTable + 4, 0xFFFFFFF0u);
  struct Case {
    u32 image;
    i32 bank;
    u64 cycles;  // 4, 7 per entry passed, 6 for the one above and the return
  } cases[] = {{0x80000000u, 0, 4 + 7 + 6}, {0xFFFFFFECu, 0, 4 + 7 + 6}, {0xFFFFFFF0u, 1, 4 + 14 + 6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.image);
    const harness::Outcome o = go(kBankOf, [&](EeContext& c) { c.gpr[a0].lo = sx(k.image); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.bank)));
    EXPECT_EQ(o.cycles, k.cycles);
  }
  EXPECT_EQ(go(kFirst, [](EeContext& c) { c.gpr[a0].lo = 0; }).ctx.gpr[v0].lo, sx(0x80000000u));
  EXPECT_EQ(go(kFirst, [](EeContext& c) { c.gpr[a0].lo = 1; }).ctx.gpr[v0].lo, sx(0xFFFFFFF0u));
  const harness::Outcome p = go(kPlace, [](EeContext& c) {
    c.gpr[a0].lo = 21;
    c.gpr[a1].lo = 1;
  });
  EXPECT_EQ(p.ctx.gpr[v0].lo, 37u);
}

// Image 24 is the third of bank 3 (images 22-25): its packet follows two others in the block.
u32 bank3_packets(u64 bbb, u64 pos, u64 reg) {
  const u32 a = packet(kBlock, 1, 4, 1, 1, 1, 8);
  const u32 b = packet(kBlock + 16 * a, 1, 4, 2, 2, 2, 3);
  const u32 p = kBlock + 16 * (a + b);
  packet(p, 1, 4, bbb, pos, reg, 16);
  return p;
}
void page(u32 at, u32 base, u32 width, u32 format) {
  wr32(at, base);
  wr32(at + 4, width);
  wr32(at + 8, format);
}

TEST_F(Banks, RegisteringAnImage) {
  const u32 p = bank3_packets(bitbltbuf({0x3FFF, 0x3F, 0x3F, 0x1111, 0x22, 0x33}),
                              trxpos(5, 6, 0x123, 0x2C0, 3), trxreg(0x80, 0x60) | 0xFFFFF000FFFFF000ull);
  page(kPage, 0x1A40, 10, 0x13);
  wr32(image(24), kPage);
  wr32(image(24) + 28, 0x5A5A5A5A);
  const harness::Outcome o = go(kRegister, [](EeContext& c) { c.gpr[a0].lo = 24; });
  const Fields f = decode(rd64(p + 16));
  EXPECT_EQ(f.sbp, 0u);
  EXPECT_EQ(f.sbw, 0u);
  EXPECT_EQ(f.spsm, 0x13u);
  EXPECT_EQ(f.dbp, 0x1A40u);
  EXPECT_EQ(f.dbw, 10u);
  EXPECT_EQ(f.dpsm, 0x13u);
  EXPECT_EQ(rd64(p + 16), bitbltbuf({0, 0, 0x13, 0x1A40, 10, 0x13}));
  EXPECT_EQ(rd32(image(24) + 4), 0x123u);
  EXPECT_EQ(rd32(image(24) + 8), 0x2C0u | 0x800) << "DSAY and DIR's low bit";
  EXPECT_EQ(rd32(image(24) + 12), 0x80u);
  EXPECT_EQ(rd32(image(24) + 16), 0x60u);
  EXPECT_EQ(rd32(image(24) + 20), p);
  EXPECT_EQ(rd32(image(24) + 24), 1u + 4 + 1 + 16);
  EXPECT_EQ(rd32(image(24) + 28), 0x5A5A5A5Au);
  EXPECT_EQ(rd64(p + 32), trxpos(5, 6, 0x123, 0x2C0, 3)) << "TRXPOS kept";
  EXPECT_TRUE(o.calls.empty());
}

// BITBLTBUF from a page descriptor's words as the shifts build it: the
// format zero-extended and shifted by 24 and by 56, the base by 32, the
// width by 48, each cut to 64 bits.
u64 bitbltbuf_of(u32 base, u32 width, u32 format) {
  return u64{format} << 24 | u64{base} << 32 | u64{width} << 48 | u64{format} << 56;
}

// A format word with its top bit set is zero-extended: its shift by 24
// leaves bits 56-63 to the format's low byte.
TEST_F(Banks, RegisteringAnImageWithATopBitFormatWord) {
  const u32 p = bank3_packets(bitbltbuf({0x3FFF, 0x3F, 0x3F, 0x1111, 0x22, 0x33}),
                              trxpos(5, 6, 0x123, 0x2C0, 3), trxreg(0x80, 0x60));
  page(kPage, 0x1A40, 10, 0x80000013);
  wr32(image(24), kPage);
  go(kRegister, [](EeContext& c) { c.gpr[a0].lo = 24; });
  EXPECT_EQ(rd64(p + 16), bitbltbuf_of(0x1A40, 10, 0x80000013));
  EXPECT_EQ(rd64(p + 16), 0x138A1A4013000000ull) << "bit 31 of the format at bit 55, not bits 56-63 filled";
  EXPECT_EQ(rd32(image(24) + 20), p);
}

TEST_F(Banks, RegisteringAPaletteImage) {
  struct Case {
    u32 width, u, or_in;
  } cases[] = {{16, 8, 8}, {8, 2, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    SetUp();
    const u64 before = bitbltbuf({0x15, 1, 0, 0x4000 >> 4, 0, 0});
    u32 p = 0;
    // The register patches its packet in place: each mode's run starts from the same one.
    go(kRegisterPalette, [&](EeContext& c) {
      p = bank3_packets(before, trxpos(0, 0, 2, 0x100, 0), trxreg(k.width, 2));
      page(kPage, 0x3F00, 1, 0x30);
      wr32(image(24), kPage);
      wr32(image(24) + 8, 0x77);
      c.gpr[a0].lo = 24;
    });
    EXPECT_EQ(rd32(image(24) + 4), k.u);
    EXPECT_EQ(rd64(p + 32), 0u) << "TRXPOS cleared";
    EXPECT_EQ(rd64(p + 16), before | u64{0x3F00 + k.or_in} << 32 | 1ull << 48 | 0x30ull << 56);
    EXPECT_EQ(rd32(image(24) + 8), 0x77u) << "v, width and height not written";
    EXPECT_EQ(rd32(image(24) + 20), p);
  }
}

// The send's calls in order with their arguments; a chain of 7 quadwords or more calls the exit (a stub here) with 1.
void expect_send(const std::vector<harness::StubCall>& calls, size_t at, u32 p, u32 n, bool too_long) {
  const std::vector<u32> want_all = {kChainInit, kChainRef, kChainRef, kChainEnd, kChainCount, kExit,
                                       kChainClose, kFlushCache, kStartDma, kWaitDma};
  std::vector<u32> want = want_all;
  if (!too_long) want.erase(want.begin() + 5);
  ASSERT_GE(calls.size(), at + want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(calls[at + k].target, want[k]) << "call " << k;
  EXPECT_EQ(calls[at].a[0], kHeader);
  EXPECT_EQ(calls[at].a[1], kChain);
  EXPECT_EQ(calls[at + 1].a[1], p);
  EXPECT_EQ(calls[at + 1].a[2], n);
  EXPECT_EQ(calls[at + 1].a[3], 0u);
  EXPECT_EQ(calls[at + 1].t[0], 0u);
  EXPECT_EQ(calls[at + 1].t[1], 0u);
  EXPECT_EQ(calls[at + 2].a[1], 0x455E30u);
  EXPECT_EQ(calls[at + 2].a[2], 2u);
  EXPECT_EQ(calls[at + 3].a[0], kHeader);
  EXPECT_EQ(calls[at + 3].a[1], 0u);
  const size_t rest = at + (too_long ? 6 : 5);
  if (too_long) {
    EXPECT_EQ(calls[at + 5].a[0], 1u);
  }
  EXPECT_EQ(calls[rest].a[0], kHeader);
  EXPECT_EQ(calls[rest + 1].a[0], 0u);
  EXPECT_EQ(calls[rest + 2].a[0], kChain);
  EXPECT_EQ(calls[rest + 3].a[0], 0x1000A000u);
}

TEST_F(Banks, SendingAPacketNow) {
  // NREG 9 sets the tag's top bit; a count of 0x80000000 gives c + 1 negative.
  const struct {
    u32 count, nreg;
  } cases[] = {{6, 1}, {7, 1}, {0xFFFFFFFF, 1}, {0x80000000, 9}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.count);
    SetUp();
    harness::script(kChainCount, {.v0 = sx(k.count), .f0 = 0, .writes = {}});
    const u32 n = packet(kBlock, k.nreg, 4, 0, 0, 0, 16);
    const harness::Outcome o = go(kSend, [&](EeContext& c) {
      c.gpr[a0].lo = kBlock;
      c.gpr[a1].lo = n;
    });
    EXPECT_EQ(rd64(kBlock + 16 * (1 + 4 * k.nreg)), 16 | 2ull << 58 | 0x8000) << "EOP on the image tag";
    EXPECT_EQ(rd64(kBlock), 4 | u64{k.nreg} << 60) << "the first tag untouched";
    // c + 1 >= 8, unsigned: 7 and 0xFFFFFFFF + 1 = 0 (no), 6 + 1 (no), 7 + 1
    // and 0x80000001 (yes)
    expect_send(o.calls, 0, kBlock, n, k.count == 7 || k.count == 0x80000000);
  }
}

TEST_F(Banks, UploadingOneImageNow) {
  struct Case {
    u32 image;
    u64 pos_after;
    u32 u, v;
  } cases[] = {{57, trxpos(7, 8, 0, 320, 1), 0, 320 | 0x800},
               {59, trxpos(7, 8, 128, 320, 1), 128, 320 | 0x800},
               {58, trxpos(7, 8, 0x7FF, 0x7FF, 1), 0x7FF, 0x7FF | 0x800}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.image);
    SetUp();
    // Bank 11 starts at image 56 here: 57 and 59 are its second and fourth packets.
    u32 s = 0, p = 0;
    const harness::Outcome o = go(kUploadImage, [&](EeContext& c) {
      wr32(kBankTable + 4 * 11, 56);
      s = packet(kBlock, 1, 4, 0, 0, 0, 1);
      p = kBlock + 16 * s * (k.image - 56);
      for (u32 q = 1; q < 4; ++q)
        packet(kBlock + 16 * s * q, 1, 4, 0, trxpos(7, 8, 0x7FF, 0x7FF, 1), trxreg(9, 10), 1);
      page(kPage, 0x200, 4, 2);
      wr32(image(k.image), kPage);
      wr32(image(k.image) + 20, 0xAAAA);
      wr32(image(k.image) + 24, 0xBBBB);
      c.gpr[a0].lo = k.image;
      c.gpr[a1].lo = 11;
      c.gpr[a2].lo = kBlock;
    });
    EXPECT_EQ(rd64(p + 32), k.pos_after);
    EXPECT_EQ(rd64(p + 16), bitbltbuf({0, 0, 2, 0x200, 4, 2}));
    EXPECT_EQ(rd32(image(k.image) + 4), k.u);
    EXPECT_EQ(rd32(image(k.image) + 8), k.v);
    EXPECT_EQ(rd32(image(k.image) + 12), 9u);
    EXPECT_EQ(rd32(image(k.image) + 16), 10u);
    EXPECT_EQ(rd32(image(k.image) + 20), 0xAAAAu) << "the request words stay";
    EXPECT_EQ(rd32(image(k.image) + 24), 0xBBBBu);
    expect_send(o.calls, 0, p, s, false);
  }
}

TEST_F(Banks, UploadingAnImageWithATopBitFormatWordNow) {
  u32 s = 0, p = 0;
  const harness::Outcome o = go(kUploadImage, [&](EeContext& c) {
    wr32(kBankTable + 4 * 11, 56);
    s = packet(kBlock, 1, 4, 0, trxpos(7, 8, 0x7FF, 0x7FF, 1), trxreg(9, 10), 1);
    p = kBlock + 16 * s * 2;
    for (u32 q = 1; q < 4; ++q)
      packet(kBlock + 16 * s * q, 1, 4, 0, trxpos(7, 8, 0x7FF, 0x7FF, 1), trxreg(9, 10), 1);
    page(kPage, 0x200, 4, 0x80000002);
    wr32(image(58), kPage);
    c.gpr[a0].lo = 58;
    c.gpr[a1].lo = 11;
    c.gpr[a2].lo = kBlock;
  });
  EXPECT_EQ(rd64(p + 16), bitbltbuf_of(0x200, 4, 0x80000002));
  EXPECT_EQ(rd64(p + 16), 0x0284020002000000ull);
  EXPECT_EQ(rd32(image(58) + 12), 9u);
  expect_send(o.calls, 0, p, s, false);
}

// A palette 16 wide takes u four times as TRXPOS gives it; one 8 wide keeps
// it. The image's word +8 stays as it was.
TEST_F(Banks, UploadingAPaletteImageNow) {
  const struct {
    u32 width, u, dbp;
  } cases[] = {{16, 16, 0x3010}, {8, 4, 0x3004}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.width);
    u32 s = 0;
    const harness::Outcome o = go(kUploadImage, [&](EeContext& c) {
      wr32(kBankTable + 4 * 11, 56);  // image 56 the first of bank 11
      s = packet(kBlock, 1, 4, bitbltbuf({1, 0, 0, 0, 0, 0}), trxpos(0, 0, 4, 0, 0), trxreg(k.width, 1), 2);
      page(kPage, 0x3000, 1, 0);
      wr32(image(56), kPage);
      wr32(image(56) + 8, 1234);
      c.gpr[a0].lo = 56;
      c.gpr[a1].lo = 11;
      c.gpr[a2].lo = kBlock;
    });
    EXPECT_EQ(rd32(image(56) + 4), k.u);
    EXPECT_EQ(rd64(kBlock + 32), 0u);
    EXPECT_EQ(rd64(kBlock + 16), bitbltbuf({1, 0, 0, k.dbp, 1, 0}));
    EXPECT_EQ(rd32(image(56) + 8), 1234u);
    expect_send(o.calls, 0, kBlock, s, false);
  }
}

TEST_F(Banks, UploadingABank) {
  // Bank 3: images 22-25, four packets of 7 quadwords.
  u32 at = kBlock;
  for (u32 k = 0; k < 4; ++k) at += 16 * packet(at, 1, 4, 0, 0, trxreg(1, 1), 1);
  for (u32 i = 22; i < 26; ++i) wr32(image(i), kPage);
  page(kPage, 0x100, 2, 0);
  const harness::Outcome o = go(kUploadBank, [](EeContext& c) {
    c.gpr[a0].lo = 3;
    c.gpr[a1].lo = kBlock;
  });
  std::vector<u32> sent;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kChainRef && k.a[1] != 0x455E30) sent.push_back(static_cast<u32>(k.a[1]));
  EXPECT_EQ(sent, (std::vector<u32>{kBlock, kBlock + 7 * 16, kBlock + 14 * 16, kBlock + 21 * 16}));
  EXPECT_EQ(o.calls.size(), 4u * 9);

  // A bank whose first image is past its last uploads nothing.
  wr32(kBankTable + 4 * 5, 40);
  wr32(kBankTable + 4 * 6, 39);
  const harness::Outcome none = go(kUploadBank, [](EeContext& c) {
    c.gpr[a0].lo = 5;
    c.gpr[a1].lo = kBlock;
  });
  EXPECT_TRUE(none.calls.empty());
}

// A bank from image -1 to image 0 (the next bank's first is 1): the image
// counter is compared signed, so both upload; image -1's record lies just
// below image 0's.
TEST_F(Banks, UploadingABankFromImageMinusOne) {
  u32 at = kBlock;
  for (u32 k = 0; k < 2; ++k) at += 16 * packet(at, 1, 4, 0, 0, trxreg(3 + k, 5 + k), 1);
  wr32(kBankTable + 4 * 3, 0xFFFFFFFF);
  wr32(kBankTable + 4 * 4, 1);
  wr32(image(0) - 32, kPage);
  wr32(image(0), kPage);
  page(kPage, 0x100, 2, 0);
  const harness::Outcome o = go(kUploadBank, [](EeContext& c) {
    c.gpr[a0].lo = 3;
    c.gpr[a1].lo = kBlock;
  });
  std::vector<u32> sent;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kChainRef && k.a[1] != 0x455E30) sent.push_back(static_cast<u32>(k.a[1]));
  EXPECT_EQ(sent, (std::vector<u32>{kBlock, kBlock + 7 * 16}));
  EXPECT_EQ(o.calls.size(), 2u * 9);
  EXPECT_EQ(rd32(image(0) - 32 + 12), 3u) << "image -1's width";
  EXPECT_EQ(rd32(image(0) + 12), 4u) << "image 0's width";
}

TEST_F(Banks, BringingABankIn) {
  struct Case {
    u32 result;
    u32 want;
  } cases[] = {{static_cast<u32>(-9), static_cast<u32>(-1)}, {17, 2}, {16, 2}, {static_cast<u32>(-8), static_cast<u32>(-1)},
               {static_cast<u32>(-7), 0}, {7, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<i32>(k.result));
    harness::script(kLoader, {.v0 = sx(k.result), .f0 = 0, .writes = {}});
    const harness::Outcome o = go(kBringIn, [](EeContext& c) {
      c.gpr[a0].lo = 7;
      c.gpr[a1].lo = 0x290000;
      c.gpr[a2].lo = 0x55;
      c.gpr[a3].lo = 0x66;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.want));
    EXPECT_EQ(rd32(kBlocks + 28), 0x290000u);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].a[0], 7u);
    EXPECT_EQ(o.calls[0].a[1], 0x290000u);
    EXPECT_EQ(o.calls[0].a[2], 0x55u);
    EXPECT_EQ(o.calls[0].a[3], 0x66u);
    EXPECT_EQ(o.cycles, 8u + 2 + (static_cast<i32>(k.result) < 0 ? 1 : 0) + 3);
  }
}

TEST_F(Banks, BringingInAndUploading) {
  harness::script(kLoader, {.v0 = 0x4321, .f0 = 0, .writes = {}});
  u32 at = kBlock;
  for (u32 k = 0; k < 4; ++k) at += 16 * packet(at, 1, 4, 0, 0, 0, 1);
  const harness::Outcome o = go(kBringInUpload, [](EeContext& c) {
    c.gpr[a0].lo = 3;
    c.gpr[a1].lo = kBlock;
    c.gpr[a2].lo = 0x99;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x4321u);
  ASSERT_GE(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kLoader);
  EXPECT_EQ(o.calls[0].a[2], 0x99u);
  EXPECT_EQ(o.calls.size(), 1u + 4 * 9);
  EXPECT_EQ(rd32(kBlocks + 12), kBlock) << "the block address is not recorded";
}

}  // namespace
