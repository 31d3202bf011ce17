// The GS packet hubs of unit 0x3CC000 (with the harness probes): the
// TEST/ALPHA/CLAMP, TEX1 and TEXFLUSH packets on either display list, a busy
// list (the packet goes to guest address 0), an open call that unwinds, the
// texture transfer request and the quad record's set-up. The display lists'
// routines (unit 0x398000) are recording stubs; the mode table, the image
// records and their page descriptors are game data: fixtures.
#include "tests/generated/003cc000/draw_test.h"

namespace {

using namespace draw_test;

constexpr u32 kTransfer = 0x3CD7E8, kOpen = 0x3CD820, kClose = 0x3CD850, kModes = 0x3CD868;
constexpr u32 kTex1 = 0x3CD918, kFlush = 0x3CD998, kQuadSetup = 0x3CD9F8;
constexpr u32 kModeTable = 0x520648;

// Mode record 2 with its sign bits set, the records around it distinct.
void mode_fixture() {
  for (u32 i = 0; i < 4; ++i) {
    wr64(kModeTable + 16 * i, 0x8000000000000000ull | (0x1111ull * (i + 1)));
    wr64(kModeTable + 16 * i + 8, 0xF000000000000000ull | (0x2222ull * (i + 1)));
  }
}

struct HubCase {
  const char* what;
  u32 routine;
  u64 path, arg;
  u32 length;             // bytes written; the close gets P + length
  std::vector<u64> want;  // the words at P
  u64 cycles;             // the routine, the open and the close
};

// Charges: open 10 (list 0) or 8 (list 1), close 4; TEST/ALPHA/CLAMP 7 + 28, TEX1 7 + 20, TEXFLUSH 5 + 15.
const HubCase kHubs[] = {
    {"modes, list 0, mode 2", kModes, 0, 2, 0x40,
     {0x3000000000008001ull, 0xEEE, 0x8000000000003333ull, 0x48, 0xF000000000006666ull, 0x43, 0, 9}, 49},
    {"modes, list 1, mode 0", kModes, 7, 0, 0x40,
     {0x3000000000008001ull, 0xEEE, 0x8000000000001111ull, 0x48, 0xF000000000002222ull, 0x43, 0, 9}, 47},
    {"TEX1 bilinear", kTex1, 0, 1, 0x20, {0x1000000000008001ull, 0xE, 0x61, 0x15}, 41},
    {"TEX1 nearest, list 1", kTex1, 1, 0, 0x20, {0x1000000000008001ull, 0xE, 1, 0x15}, 39},
    {"TEX1 of a wide filter", kTex1, 0, 0xFFFFFFFF00000003ull, 0x20,
     {0x1000000000008001ull, 0xE, 1 | (0xFFFFFFFF00000003ull << 5) | (0xFFFFFFFF00000003ull << 6), 0x15}, 41},
    {"TEXFLUSH", kFlush, 0, 0, 0x20, {0x1000000000008001ull, 0xE, 0, 0x3F}, 34},
    {"TEXFLUSH, list 1", kFlush, 0x100000000ull, 0, 0x20, {0x1000000000008001ull, 0xE, 0, 0x3F}, 32},
};

class Packets : public Draw {};

TEST_F(Packets, HubsWriteTheirWordsAndCloseAfterThem) {
  for (const HubCase& k : kHubs) {
    SCOPED_TRACE(k.what);
    SetUp();
    mode_fixture();
    const harness::Outcome o = run(k.routine, [&](EeContext& c) {
      c.gpr[a0].lo = k.path;
      c.gpr[a1].lo = k.arg;
    });
    EXPECT_EQ(words(kPacket, k.length / 8), k.want);
    EXPECT_EQ(word(kPacket, k.length), kUnwritten) << "nothing past the packet";
    const bool list1 = k.path != 0;
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, list1 ? kOpen1 : kOpen0);
    EXPECT_EQ(o.calls[0].a[0], k.path);
    EXPECT_EQ(o.calls[0].a[1], k.arg) << "a1 passed through";
    EXPECT_EQ(o.calls[1].target, list1 ? kClose1 : kClose0);
    EXPECT_EQ(o.calls[1].a[0], kPacket + k.length);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Every store lies in the packet, in ascending order, or on the stack.
    u32 last = 0;
    for (const harness::Span& st : o.stores) {
      if (st.addr >= kSp - 0x100 && st.addr < kSp) continue;
      EXPECT_GE(st.addr, kPacket);
      EXPECT_LT(st.addr, kPacket + k.length);
      EXPECT_GT(st.addr + 1, last);
      last = st.addr + st.size;
    }
  }
}

TEST_F(Packets, ABusyListGetsThePacketAtAddressZero) {
  mode_fixture();
  harness::script(kOpen0, {.v0 = 0, .f0 = 0, .writes = {}});
  std::memset(ram(0), 0x55, 0x48);
  const harness::Outcome o = run(kModes, [](EeContext& c) {
    c.gpr[a0].lo = 0;
    c.gpr[a1].lo = 1;
  }, {{0, 0x40}});
  EXPECT_EQ(rd64(0), 0x3000000000008001ull);
  EXPECT_EQ(rd64(0x10), 0x8000000000002222ull);
  EXPECT_EQ(rd64(0x38), 9u);
  EXPECT_EQ(rd64(0x40), 0x5555555555555555ull);
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[1].a[0], 0x40u);

  harness::script(kOpen1, {.v0 = 0, .f0 = 0, .writes = {}});
  const harness::Outcome t = run(kTex1, [](EeContext& c) {
    c.gpr[a0].lo = 3;
    c.gpr[a1].lo = 1;
  }, {{0, 0x20}});
  EXPECT_EQ(rd64(0x10), 0x61u);
  ASSERT_EQ(t.calls.size(), 2u);
  EXPECT_EQ(t.calls[1].target, kClose1);
  EXPECT_EQ(t.calls[1].a[0], 0x20u);
}

// At depth 192 the open call does not happen: the routine leaves with pc at
// the open routine, and the packet area stays as it was.
TEST_F(Packets, AnOpenCallThatUnwindsWritesNothing) {
  mode_fixture();
  for (u32 routine : {kModes, kTex1, kFlush}) {
    SCOPED_TRACE(routine);
    EXPECT_EQ(enter_at_depth_192(routine, 0, 1).pc, kOpen);
    EXPECT_EQ(word(kPacket, 0), kUnwritten);
    EXPECT_TRUE(harness::calls().empty());
  }
}

TEST_F(Packets, TheCloseHandsTheEndToTheListsCommit) {
  for (u64 path : {0ull, 5ull}) {
    const harness::Outcome o = run(kClose, [&](EeContext& c) {
      c.gpr[a0].lo = path;
      c.gpr[a1].lo = 0x123450;
    });
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, path ? kClose1 : kClose0);
    EXPECT_EQ(o.calls[0].a[0], 0x123450u);
    EXPECT_EQ(o.cycles, 4u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, gp, sp, ra}));
  }
}

TEST_F(Packets, TheOpenReturnsTheListsAddress) {
  harness::script(kOpen1, {.v0 = 0x300040, .f0 = 0, .writes = {}});
  const harness::Outcome o = run(kOpen, [](EeContext& c) {
    c.gpr[a0].lo = 1;
    c.gpr[a1].lo = 0x77;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x300040u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].a[1], 0x77u);
  EXPECT_EQ(o.cycles, 8u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, gp, sp, ra}));
}

// 0x3CD7E8: the request of image a1 on the list its a0 names.
TEST_F(Packets, TheTransferRequestPassesTheImagesTwoWords) {
  for (u32 i = 0; i < 5; ++i) {
    wr32(image(i) + 20, 0xA0000000u + i);
    wr32(image(i) + 24, 0xB0000000u + i);
  }
  struct Case {
    u64 path;
    u32 index, target;
    u64 cycles;
  } cases[] = {{5, 3, kRequest1, 10}, {0, 1, kRequest0, 10}};
  for (const Case& k : cases) {
    const harness::Outcome o = run(kTransfer, [&](EeContext& c) {
      c.gpr[a0].lo = k.path;
      c.gpr[a1].lo = k.index;
    });
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, k.target);
    EXPECT_EQ(o.calls[0].a[0], sx(0xA0000000u + k.index));
    EXPECT_EQ(o.calls[0].a[1], sx(0xB0000000u + k.index));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xA0000000u + k.index));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(0xB0000000u + k.index));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Image and palette records with page descriptors whose words have their
// high bits set where the formula's extension shows.
struct Page {
  u32 base, width, format;
};
void page(u32 at, Page p) {
  wr32(at, p.base);
  wr32(at + 4, p.width);
  wr32(at + 8, p.format);
}
void record(u32 i, u32 desc, u32 u, u32 v, u32 w, u32 h) {
  wr32(image(i), desc);
  wr32(image(i) + 4, u);
  wr32(image(i) + 8, v);
  wr32(image(i) + 12, w);
  wr32(image(i) + 16, h);
}

u64 tex0(Page d0, u32 u1, Page d1) {
  const u32 cbp = u1 + d1.base;
  return u64{d0.base} | u64{d0.width} << 14 | u64{d0.format} << 20 | 0x6A8000000ull |
         static_cast<u64>(static_cast<i64>(static_cast<i32>(cbp))) << 37 | u64{d1.format} << 51 | 1ull << 61;
}

TEST_F(Packets, TheQuadRecordFromAnImageAndItsPalette) {
  const Page img{0x1A40, 10, 0x13}, pal{0x3F00, 1, 0};
  page(0x300000, img);
  page(0x300010, pal);
  record(7, 0x300000, 0x40, 0x2C0, 0x80, 0x60);
  record(76, 0x300010, 0x24, 1234, 16, 16);
  std::memset(ram(kQuad), 0x99, 0x40);
  const harness::Outcome o = run(kQuadSetup, [](EeContext& c) {
    c.gpr[a0].lo = 7;
    c.gpr[a1].lo = 76;
  });
  EXPECT_EQ(rd64(kQuad), tex0(img, 0x24, pal));
  const u32 want[] = {0, 0, 0x80, 0x60, 0x40, 0x2C0, 0x80, 0x60, 0x80, 0x80, 0x80, 0x80, 0};
  for (u32 k = 0; k < 13; ++k) EXPECT_EQ(rd32(kQuad + 8 + 4 * k), want[k]) << "word +" << 8 + 4 * k;
  EXPECT_EQ(rd32(kQuad + 0x3C), 0x99999999u) << "past the record";
  EXPECT_EQ(o.ctx.gpr[v1].lo, tex0(img, 0x24, pal));
  EXPECT_EQ(o.ctx.gpr[a0].lo, image(7));
  EXPECT_EQ(o.ctx.gpr[a1].lo, kQuad);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 0x80u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v1, a0, a1, a2, t0, t1, t2, t3, t4, t5, t6, gp, sp, ra}));
  EXPECT_EQ(o.cycles, 51u);
  // The stores in the stated order.
  const u32 order[] = {0x00, 0x18, 0x1C, 0x20, 0x24, 0x34, 0x38, 0x08, 0x0C, 0x10, 0x14, 0x28, 0x2C, 0x30};
  ASSERT_EQ(o.stores.size(), 14u);
  for (u32 k = 0; k < 14; ++k) EXPECT_EQ(o.stores[k].addr, kQuad + order[k]) << "store " << k;
}

// The palette's block: a 32-bit sum, sign-extended before the shift, and the
// page's format and width words taken unsigned.
TEST_F(Packets, TheTex0FormulaAtItsEdges) {
  const Page img{0xFFFFFFFF, 0x80000001, 0xFFFFFFFF}, pal{0x7FFFFFF0, 0, 0x80000003};
  page(0x300000, img);
  page(0x300010, pal);
  // The image's own words with bit 31 set: copied as words, and left in
  // t0-t3 sign-extended.
  record(2, 0x300000, 0x80000040, 0xC0000002, 0x80000001, 0xFFFFFFFE);
  record(3, 0x300010, 0x20, 0, 1, 1);
  const harness::Outcome o = run(kQuadSetup, [](EeContext& c) {
    c.gpr[a0].lo = 2;
    c.gpr[a1].lo = 3;
  });
  EXPECT_EQ(rd64(kQuad), tex0(img, 0x20, pal));
  const u32 words[] = {0x80000040, 0xC0000002, 0x80000001, 0xFFFFFFFE};
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(rd32(kQuad + 0x18 + 4 * k), words[k]) << "word +" << 0x18 + 4 * k;
    EXPECT_EQ(o.ctx.gpr[t0 + k].lo, sx(words[k])) << "t" << k;
  }
  EXPECT_EQ(rd32(kQuad + 0x10), words[2]);
  EXPECT_EQ(rd32(kQuad + 0x14), words[3]);
  // Both indices the same: the image's own page at block offset u.
  page(0x300020, {0x100, 4, 0x14});
  record(9, 0x300020, 0x30, 0, 8, 8);
  run(kQuadSetup, [](EeContext& c) {
    c.gpr[a0].lo = 9;
    c.gpr[a1].lo = 9;
  });
  EXPECT_EQ(rd64(kQuad), tex0({0x100, 4, 0x14}, 0x30, {0x100, 4, 0x14}));
  EXPECT_EQ(rd64(kQuad) >> 37 & 0x3FFF, 0x130u);
}

}  // namespace
