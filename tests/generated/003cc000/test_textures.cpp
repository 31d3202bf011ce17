// The board match's texture preparation 0x3CC0E0 of unit 0x3CC000 (with the
// harness probes), run with the real layout, bank, registration and transfer
// request routines of its unit. The block-address routine 0x3B8830, the bank
// loader and the display list's request are recording stubs; the layout data,
// the source table, the bank table, the bank's upload packets, the image
// records' page descriptors and the replay byte are fixtures.
#include "tests/generated/003cc000/draw_test.h"
#include "tests/generated/common/upload_packets.h"

namespace {

using namespace draw_test;
using namespace upload_packets;

constexpr u32 kPrepare = 0x3CC0E0, kLoopHead = 0x3CC150, kBlockOf = 0x3B8830, kLoader = 0x35D048;
constexpr u32 kLayoutData = 0x520B58, kSource = 0x520A68, kRecords = 0x444310, kBankTable = 0x520990;
constexpr u32 kBlocks = 0x444240, kReplay = 0x43B800, kBlock = 0x280000, kPage = 0x300000;
constexpr u32 kFirst = 196, kCount = 48;  // images 196-243
constexpr u32 kBlockBytes = 0x2000;

bool palette(u32 k) { return k == 0 || k == kCount - 1; }  // images 196 and 243

// Everything the routine and its callees read, rebuilt for every run (the
// registrations patch the packets in place), with the packets' addresses
// and sizes.
struct World {
  u32 p[kCount], size[kCount];
};
World world(u8 replay) {
  World w{};
  for (u32 k = 0; k < 36; ++k) wr32(kLayoutData + 4 * k, 0x9E000000u + 0x10203u * k);
  for (u32 i = 0; i < 10; ++i)
    for (u32 k = 0; k < 6; ++k) wr32(kSource + 24 * i + 4 * k, 0x51000000u + 0x100 * i + k);
  std::memset(ram(kRecords), 0x5C, 200);
  std::memset(ram(kBlocks), 0x77, 0xD0);
  const u32 first[4] = {10, 100, 196, 244};  // bank 2 holds images 196-243
  for (u32 b = 0; b < 53; ++b) wr32(kBankTable + 4 * b, b < 4 ? first[b] : 244 + 4 * (b - 3));
  std::memset(ram(kBlock), 0, kBlockBytes);
  u32 at = kBlock;
  for (u32 k = 0; k < kCount; ++k) {
    const u64 bbb = palette(k) ? bitbltbuf({0x15, 1, 0, 0x40 + k, 0, 0}) : 0xFFFFFFFFFFFFFFFFull;
    const u64 pos = trxpos(k, 2 * k, 0x100 + 8 * k, 0x400 + 4 * k, k & 3);
    const u64 reg = trxreg(k == 0 ? 16 : 0x10 + k, 0x20 + k) | 0xFFFFF000FFFFF000ull;
    w.p[k] = at;
    w.size[k] = packet(at, 1, 3 + k % 3, bbb, pos, reg, 1 + k % 4);
    at += 16 * w.size[k];
  }
  EXPECT_LE(at, kBlock + kBlockBytes);
  const u32 formats[] = {0, 1, 2, 0x13, 0x14, 0x1B, 0x30};
  for (u32 k = 0; k < kCount; ++k) {
    for (u32 o = 4; o < 32; o += 4) wr32(image(kFirst + k) + o, 0xA5000000u + 0x100 * k + o);
    wr32(image(kFirst + k), kPage + 16 * k);
    wr32(kPage + 16 * k, 0x1000 + 0x40 * k);
    wr32(kPage + 16 * k + 4, 1 + k % 40);
    wr32(kPage + 16 * k + 8, formats[k % 7]);
  }
  ram(kReplay)[0] = replay;
  wr32(kDepth, 0x12345678);
  return w;
}

std::vector<u8> bytes(u32 at, u32 n) { return {ram(at), ram(at) + n}; }
void put32(std::vector<u8>& v, u32 off, u32 x) { std::memcpy(v.data() + off, &x, 4); }
void put64(std::vector<u8>& v, u32 off, u64 x) { std::memcpy(v.data() + off, &x, 8); }

// The regions the preparation may change, as the fixture leaves them.
struct Regions {
  std::vector<u8> records, blocks, block, images, depth;
  static Regions now() {
    return {bytes(kRecords, 200), bytes(kBlocks, 0xD0), bytes(kBlock, kBlockBytes), bytes(image(kFirst), 32 * kCount),
            bytes(kDepth, 4)};
  }
  bool operator==(const Regions&) const = default;
};

// Layout 1 and bank 2's block, as described.
void expect_layout(Regions& r) {
  auto data = [](u32 k) { return rd32(kLayoutData + 4 * k); };
  put32(r.depth, 0, data(24 + 2 * 1 + 1));
  u32 run = data(24 + 2 * 1);
  for (u32 i = 0; i < 2; ++i) {
    put32(r.records, 20 * i, run);
    put32(r.records, 20 * i + 4, rd32(kSource + 24 * i + 8));
    put32(r.records, 20 * i + 8, rd32(kSource + 24 * i + 12));
    put32(r.records, 20 * i + 12, 640);
    put32(r.records, 20 * i + 16, data(4 * 1 + i + 2));
    run += data(4 * 1 + i);
  }
  put32(r.blocks, 8, kBlock);
}

// The 48 registrations, as described, on the fixture's values.
void expect_images(Regions& r, const World& w) {
  for (u32 k = 0; k < kCount; ++k) {
    const u32 p = w.p[k] - kBlock, rec = 32 * k;
    const u64 base = 0x1000 + 0x40 * k, width = 1 + k % 40, format = rd32(kPage + 16 * k + 8);
    const u64 t = rd64(w.p[k] + 32), g = rd64(w.p[k] + 48);
    put32(r.images, rec + 20, w.p[k]);
    put32(r.images, rec + 24, w.size[k]);
    if (palette(k)) {
      u32 u = static_cast<u32>(t >> 32 & 0xFFF);
      put64(r.block, p + 32, 0);
      if ((g & 0xFFF) == 16) u *= 4;
      put32(r.images, rec + 4, u);
      put64(r.block, p + 16, rd64(w.p[k] + 16) | u64{u + static_cast<u32>(base)} << 32 | width << 48 | format << 56);
    } else {
      put64(r.block, p + 16, format << 24 | base << 32 | width << 48 | format << 56);
      put32(r.images, rec + 4, static_cast<u32>(t >> 32 & 0xFFF));
      put32(r.images, rec + 8, static_cast<u32>(t >> 48 & 0xFFF));
      put32(r.images, rec + 12, static_cast<u32>(g & 0xFFF));
      put32(r.images, rec + 16, static_cast<u32>(g >> 32 & 0xFFF));
    }
  }
}

// Exactly what the layout, the bank's bring-in and the registrations of
// images [from, to) and 196 are described to store.
Spans described_writes(const World& w, bool images, u32 from = kFirst, u32 to = kFirst + kCount) {
  Spans s = {{kRecords, 40}, {kDepth, 4}, {kBlocks + 8, 4}};
  if (!images) return s;
  for (u32 k = 0; k < kCount; ++k) {
    if (k != 0 && (kFirst + k < from || kFirst + k >= to)) continue;
    s.push_back({w.p[k] + 16, 8});
    if (palette(k)) {
      s.push_back({w.p[k] + 32, 8});
      s.push_back({image(kFirst + k) + 4, 4});
      s.push_back({image(kFirst + k) + 20, 8});
    } else {
      s.push_back({image(kFirst + k) + 4, 24});
    }
  }
  return s;
}

std::vector<harness::Region> compared() {
  return {{ram(kRecords), 200}, {ram(kBlocks), 0xD0}, {ram(kBlock), kBlockBytes}, {ram(image(kFirst)), 32 * kCount},
          {ram(kDepth), 4}};
}

class Textures : public Draw {
 protected:
  void SetUp() override {
    Draw::SetUp();
    harness::script(kBlockOf, {.v0 = kBlock, .f0 = 0, .writes = {}});
    harness::script(kLoader, {.v0 = 0x4321, .f0 = 0, .writes = {}});
  }
  harness::Setup setup(u8 replay, const World& w, bool images) {
    return {.init = from_marked(kSp, kGp, [replay](EeContext&) { world(replay); }),
            .memory = compared(),
            .writes = described_writes(w, images)};
  }
};

TEST_F(Textures, LayoutBankAndTheFortyEightImages) {
  const World w = world(0);
  Regions want = Regions::now();
  expect_layout(want);
  expect_images(want, w);

  const harness::Setup s = setup(0, w, true);
  const harness::Outcome o = harness::checked_run(kPrepare, s);
  EXPECT_TRUE(Regions::now() == want) << "every byte of the records, the block table, the packets and the images";
  EXPECT_EQ(rd32(kDepth), rd32(kLayoutData + 4 * 27));
  EXPECT_EQ(rd32(kRecords + 12), 640u);

  ASSERT_EQ(call_targets(o), (std::vector<u32>{kBlockOf, kLoader, kRequest1, kRequest1, kRequest1}));
  EXPECT_EQ(o.calls[1].a[0], 2u);
  EXPECT_EQ(o.calls[1].a[1], kBlock);
  EXPECT_EQ(o.calls[1].a[2], 150000u);
  EXPECT_EQ(o.calls[1].a[3], harness::register_mark(a3)) << "a3 as the caller left it";
  const u32 requested[] = {46, 47, 0};  // images 242, 243, then 196
  for (u32 n = 0; n < 3; ++n) {
    SCOPED_TRACE(kFirst + requested[n]);
    EXPECT_EQ(o.calls[2 + n].a[0], w.p[requested[n]]);
    EXPECT_EQ(o.calls[2 + n].a[1], w.size[requested[n]]);
  }
  EXPECT_EQ(o.ctx.gpr[v0].lo, w.p[0]) << "v0 as the last request left it";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  EXPECT_EQ(rd64(kSp - 32), harness::register_mark(s0)) << "s0 saved at sp+0 of the 32-byte frame";
  EXPECT_EQ(rd64(kSp - 16), 0x1000u) << "ra at sp+16";
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, gp, sp, ra}));

  // Its own words: 16 to the replay test, 12 to the loop, 45 rounds of 6, 9 after it.
  EXPECT_EQ(harness::own_cycles(kPrepare, 0x3CC0E0, 0x3CC190, s).own, 16u + 12 + 45 * 6 + 9);
}

TEST_F(Textures, AReplayStopsAfterTheBank) {
  for (u8 replay : {u8{1}, u8{0x80}}) {
    SCOPED_TRACE(int{replay});
    harness::reset_run();
    const World w = world(replay);
    Regions want = Regions::now();
    expect_layout(want);
    const harness::Setup s = setup(replay, w, false);
    const harness::Outcome o = harness::checked_run(kPrepare, s);
    EXPECT_TRUE(Regions::now() == want) << "no packet and no image record touched";
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kBlockOf, kLoader}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{replay}) << "the byte as it stands";
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(harness::own_cycles(kPrepare, 0x3CC0E0, 0x3CC190, s).own, 16u + 4);
  }
}

// Resumed at the loop head with two rounds left, as a forced leave there
// resumes it: 240 and 241, then the palette 196 and its request.
TEST_F(Textures, TheLoopsLastRoundsFromItsHead) {
  const World w = world(0);
  const u32 saved_s0 = 0x5E5E5E5E;
  auto init = from_marked(kSp, kGp, [=](EeContext& c) {
    world(0);
    wr32(kBlocks + 8, kBlock);  // brought in before the loop
    wr64(kSp, saved_s0);
    wr64(kSp + 16, 0x1000);
    c.gpr[s0].lo = 240;
  });
  Regions want = Regions::now();
  wr32(kBlocks + 8, kBlock);
  want.blocks = bytes(kBlocks, 0xD0);
  expect_images(want, w);
  // Images 197-239, 242 and 243 keep the fixture's bytes.
  const Regions fixture = Regions::now();
  for (u32 k = 1; k < kCount; ++k) {
    if (k == 44 || k == 45) continue;
    std::memcpy(want.block.data() + (w.p[k] - kBlock), fixture.block.data() + (w.p[k] - kBlock), 16 * w.size[k]);
    std::memcpy(want.images.data() + 32 * k, fixture.images.data() + 32 * k, 32);
  }
  Spans writes = described_writes(w, true, 240, 242);
  writes.erase(writes.begin(), writes.begin() + 3);  // no layout, no bring-in
  const harness::Setup s = {.init = init, .memory = compared(), .writes = writes, .frame = 32};
  const harness::Outcome o = harness::checked_run(kLoopHead, s);
  EXPECT_TRUE(Regions::now() == want);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kRequest1}));
  EXPECT_EQ(o.calls[0].a[0], w.p[0]);
  EXPECT_EQ(o.ctx.gpr[s0].lo, saved_s0);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 32);
  EXPECT_EQ(harness::own_cycles(kLoopHead, 0x3CC0E0, 0x3CC190, s).own, 2u * 6 + 5 + 4);
}

}  // namespace
