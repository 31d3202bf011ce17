// The element-block patcher 0x3D8158 with its four entry stubs, the packet
// build and send 0x3D83A8 with its wrapper, and the table filler 0x3D8498 of
// unit 0x3D8000. Every unit they call is a recording stub with scripted
// answers. The element blocks, the table at 0x46B280, the halfword at
// gp-0x743A and the records G, H and U are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/services_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3D8000>;

constexpr u32 kPatch = 0x3D8158, kStub0 = 0x3D8450, kStub0Call = 0x3D8478, kStubMode = 0x3D8480,
              kStubModeCall = 0x3D8490, kSend = 0x3D83A8, kSendWrap = 0x3D8430, kFill = 0x3D8498, kEnd = 0x3D85D8;
constexpr u32 kBlock = 0x240004, kBlockBytes = 0x1000, kPsp = kSp - 0x70;

class Elements : public Fixture<0x3D8000, 0x404000, 0x354000, 0x400000, 0x35C000, 0x3B8000> {};

u8 fill(u32 a) { return static_cast<u8>(0x17 + 11 * a + (a >> 8)); }

struct Element {
  u32 c;      // data records
  bool f;     // a trailing command word
  u32 w3c, w40, w54;
};

struct Block {
  u32 area;  // the word at +0x0C
  std::vector<std::pair<u32, u32>> pairs;
  i32 last;  // the word at +0x6C
  std::vector<Element> elements;
  u16 h;
};

// Where the elements stand: E0, then each after the one before (a skip, when
// the model takes it, moves the element on by the pair's count).
u32 e0_of(const Block& k) { return (kBlock + k.area + 15) & ~15u; }

void write_block(const Block& k, const std::vector<u32>& where) {
  for (u32 a = kBlock - 4; a < kBlock + kBlockBytes; ++a) ram(a)[0] = fill(a);
  wr32(kBlock + 0x0C, k.area);
  wr32(kBlock + 0x10, static_cast<u32>(k.pairs.size()));
  for (u32 i = 0; i < k.pairs.size(); ++i) {
    wr32(kBlock + 0x14 + 8 * i, k.pairs[i].first);
    wr32(kBlock + 0x18 + 8 * i, k.pairs[i].second);
  }
  wr32(kBlock + 0x6C, static_cast<u32>(k.last));
  for (u32 e = 0; e < where.size(); ++e) {
    const Element& x = k.elements[e];
    wr32(where[e] + 0x3C, x.w3c);
    wr32(where[e] + 0x40, x.w40);
    wr32(where[e] + 0x50, x.c | (x.f ? 0x8000u : 0) | 0xABC0000u);
    wr32(where[e] + 0x54, x.w54);
  }
  wr16(kGp - 0x743A, k.h);
  for (u32 i = 0; i < 8; ++i) wr16(0x46B280 + 2 * i, 0x9000 + 0x111 * i);
  // Entry 0x8001, 0x10002 bytes on, and the halfword as far below the table.
  wr16(0x46B280 + 2 * 0x8001, 0xC3A6);
  wr16(0x46B280 + 2 * 0x8001 - 0x20000, 0x5B14);
  // The frame's words past the pairs, read by the skip test once the pairs
  // are used up: distinct, so that no skip matches by chance.
  for (u32 off = 0; off < 0x60; off += 4) wr32(kPsp + off, 0x10000000 + off);
}

struct Model {
  std::vector<u8> block;
  u64 cycles = 0;
};

// The patch as the data model states it, with the element walk and the
// charges of the placed layout.
Model model(const Block& k, std::vector<u32>& where, u32 offset, u32 mode_arg) {
  Model m;
  u32 t9 = 0x564, mode = mode_arg;
  m.cycles = 15;
  if (mode_arg == 2) {
    t9 = 0x2BC;
    m.cycles += 1;
  } else if (mode_arg < 3) {
    t9 = mode_arg == 1 ? 0x320 : 0x564;
    m.cycles += 3 + 3 + 2;
  } else {
    m.cycles += 3 + 3;
    if (mode_arg == 3) {
      t9 = 0x258;
      mode = 2;
      m.cycles += 3;
    }
  }
  u32 pos[24], cnt[24];
  for (u32 i = 0; i < 12; ++i) {
    pos[i] = rd32(kPsp + 4 * i);
    cnt[i] = rd32(kPsp + 0x30 + 4 * i);
  }
  m.cycles += 4;
  if (!k.pairs.empty()) m.cycles += 2;
  for (u32 i = 0; i < k.pairs.size(); ++i) {
    pos[i] = k.pairs[i].first << 4;
    cnt[i] = k.pairs[i].second;
    m.cycles += 14;
  }
  m.cycles += 4;  // the element count's test
  const u32 e0 = e0_of(k);
  u32 x = e0 + 0x20, s0 = 0, t8 = 0;
  where.clear();
  std::vector<std::pair<u32, u32>> stores;
  const u16 h = k.h;
  if (k.last >= 0) m.cycles += 4;
  for (i32 e = 0; e <= k.last; ++e) {
    m.cycles += 9 + 21 + 9 + 3 + 3 + 11 + 4;
    const u32 v1 = pos[t8] + s0;
    if (v1 - cnt[t8] == x - e0) {
      s0 = v1;
      x += cnt[t8];
      ++t8;
      m.cycles += 3;
    }
    where.push_back(x);
    const Element& el = k.elements[e];
    stores.push_back({x + 0x3C, (el.w3c & 0xFFFFC000u) | ((el.w3c + offset) & 0x3FFF)});
    stores.push_back({x + 0x40, (el.w40 & 0xFFF8001Fu) | (((offset << 5) + el.w40) & 0x7FFE0)});
    if (mode == 2) {
      stores.push_back({x + 0x1C, 0x66});
      stores.push_back({x + 0x20, static_cast<u32>(rd16(0x46B280 + 2u * h)) >> 1});
      stores.push_back({x + 0x24, 0x42});
      stores.push_back({x + 0x28, 0x42});
      m.cycles += 11;
    }
    u32 w54 = el.w54;
    if (mode != 0) {
      w54 &= ~0x80000u;
    } else {
      m.cycles += 1;
      if (h != 3) {
        w54 |= 0x100000u;
        m.cycles += 1;
      }
    }
    if (mode == 2) {
      w54 |= 0x200000u;
      m.cycles += 1;
    }
    stores.push_back({x + 0x54, w54});
    x += 0x60 + 0x50 * el.c;
    if (el.f) {
      stores.push_back({x, t9 | 0x15000000u});
      x += 4;
      m.cycles += 3;
    }
  }
  m.cycles += 3;
  m.block.resize(kBlockBytes);
  for (u32 i = 0; i < kBlockBytes; ++i) m.block[i] = ram(kBlock + i)[0];
  for (auto [a, w] : stores) std::memcpy(&m.block[a - kBlock], &w, 4);
  return m;
}

// Element addresses without any skip taken, for the fixture writes: the
// model gives the real ones.
std::vector<u32> addresses(const Block& k) {
  std::vector<u32> where;
  write_block(k, {});
  model(k, where, 0, 1);
  return where;
}

// The run's block against the model's, byte by byte.
void expect_block(const std::vector<u8>& got, const std::vector<u8>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (u32 i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      ADD_FAILURE() << "byte at 0x" << std::hex << kBlock + i << ": 0x" << int{got[i]} << " not 0x" << int{want[i]};
      return;
    }
}

harness::Setup patch_setup(const Block& k, u32 a1v, u32 a2v) {
  const std::vector<u32> where = addresses(k);
  return {.init = from_marked(kSp, kGp,
                              [k, where, a1v, a2v](EeContext& c) {
                                write_block(k, where);
                                c.gpr[a0].lo = kBlock;
                                c.gpr[a1].lo = a1v;
                                c.gpr[a2].lo = a2v;
                              }),
          .memory = {{ram(kBlock), kBlockBytes}},
          .writes = {{kBlock, kBlockBytes}}};
}

Block base_block() {
  Block k;
  k.area = 0x75;  // E0 = 0x240080
  k.pairs = {{0x0E, 0x0C}};  // at element byte 0xE0 - 0x0C = 0xD4: the second element moves on by 0x0C
  k.last = 2;
  k.elements = {{1, true, 0xABCD3FFF, 0x8007FFE0, 0xFFFFFFFF},
                {0, false, 0x00002000, 0x12345678, 0x00080000},
                {2, true, 0x7FFFC001, 0xFFF8001F, 0x00000000}};
  k.h = 5;
  return k;
}

// The expected block and charges for a run of the patcher on `k`.
Model expected(const Block& k, u32 offset, u32 mode) {
  std::vector<u32> where = addresses(k);
  write_block(k, where);
  return model(k, where, offset, mode);
}

TEST_F(Elements, PatchAgainstTheDataModelInEveryMode) {
  const u32 modes[] = {0, 1, 2, 3, 5, 0xFFFFFFFF};
  for (u16 h : {u16{5}, u16{3}, u16{0x8001}}) {
    for (u32 mode : modes) {
      SCOPED_TRACE(mode);
      SCOPED_TRACE(h);
      Block k = base_block();
      k.h = h;
      const harness::Setup s = patch_setup(k, 1, mode);
      const harness::Outcome o = harness::checked_run(kPatch, s);
      std::vector<u32> where = addresses(k);
      ASSERT_EQ(where.size(), 3u);
      EXPECT_EQ(where[1], where[0] + 0x60 + 0x50 + 4 + 0x0C) << "the skip taken before the second element";
      const Model m = expected(k, 1, mode);
      expect_block(o.memory[0], m.block);
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.cycles, m.cycles);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8,
                                                 t9, gp, sp, ra}));
      EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    }
  }
}

TEST_F(Elements, PatchStatedOutright) {
  Block k = base_block();
  const std::vector<u32> where = addresses(k);
  const harness::Setup s = patch_setup(k, 1, 3);
  harness::checked_run(kPatch, s);
  // 0x3FFF + 1 wraps to 0, the bits above kept; mode 3 acts as 2 with 0x258.
  EXPECT_EQ(rd32(where[0] + 0x3C), 0xABCD0000u);
  EXPECT_EQ(rd32(where[0] + 0x40), 0x80000000u | ((0x7FFE0u + 0x20) & 0x7FFE0u));
  EXPECT_EQ(rd32(where[0] + 0x1C), 0x66u);
  EXPECT_EQ(rd32(where[0] + 0x20), (0x9000u + 0x111 * 5) >> 1);
  EXPECT_EQ(rd32(where[0] + 0x54), 0xFFF7FFFFu);
  EXPECT_EQ(rd32(where[0] + 0x60 + 0x50), 0x15000258u);
  EXPECT_EQ(rd32(where[2] + 0x60 + 0xA0), 0x15000258u);
  EXPECT_EQ(rd32(where[1] + 0x54), 0x00200000u) << "bit 19 cleared, bit 21 set";
}

TEST_F(Elements, PatchWithOneOrNoElement) {
  for (i32 last : {0, -1}) {
    SCOPED_TRACE(last);
    Block k = base_block();
    k.last = last;
    k.pairs = {{0x2, 0x10}, {0x7, 0x20}, {0x9, 0x30}};
    const Model m = expected(k, 0x123, 0);
    const harness::Setup s = patch_setup(k, 0x123, 0);
    const harness::Outcome o = harness::checked_run(kPatch, s);
    expect_block(o.memory[0], m.block);
    EXPECT_EQ(o.cycles, m.cycles);
    // The two frame arrays filled either way.
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(rd32(kPsp + 4 * i), k.pairs[i].first << 4);
      EXPECT_EQ(rd32(kPsp + 0x30 + 4 * i), k.pairs[i].second);
    }
    if (last < 0) {
      for (const harness::Span& w : o.stores) EXPECT_TRUE(w.addr >= kPsp && w.addr < kSp) << std::hex << w.addr;
    }
  }
}

TEST_F(Elements, PatchWithNoPairs) {
  Block k = base_block();
  k.pairs = {};
  const harness::Setup s = patch_setup(k, 0x3FFF, 2);
  const harness::Outcome o = harness::checked_run(kPatch, s);
  const Model m = expected(k, 0x3FFF, 2);
  expect_block(o.memory[0], m.block);
  EXPECT_EQ(o.cycles, m.cycles);
}

// The stubs: 0x3D8478 is 0x3D8158 with a2 = 0, 0x3D8490 with (a0, 0, a1);
// the jumps charge their two words each.
TEST_F(Elements, StubsAreThePatcherWithTheModeFixedOrMoved) {
  const Block k = base_block();
  {
    const harness::Setup s = patch_setup(k, 7, 2);  // a2 = 2 replaced by 0
    const harness::Outcome o = harness::checked_run(kStub0Call, s);
    const Model m = expected(k, 7, 0);
    expect_block(o.memory[0], m.block);
    EXPECT_EQ(o.cycles, m.cycles + 2 + 2);
    EXPECT_EQ(harness::checked_run(kStub0, s).cycles, m.cycles + 2);
  }
  {
    const harness::Setup s = patch_setup(k, 2, 0x55);  // a1 = 2 becomes the mode
    const harness::Outcome o = harness::checked_run(kStubModeCall, s);
    const Model m = expected(k, 0, 2);
    expect_block(o.memory[0], m.block);
    EXPECT_EQ(o.cycles, m.cycles + 2 + 3);
    EXPECT_EQ(harness::checked_run(kStubMode, s).cycles, m.cycles + 3);
  }
}

// ---- 0x3D83A8 and 0x3D8430 -----------------------------------------------------------------------

TEST_F(Elements, PacketBuiltThenSentAfterTheCacheWriteBack) {
  for (u32 start : {kSend, kSendWrap}) {
    SCOPED_TRACE(start);
    const harness::Setup s{.init = from_marked(kSp, kGp, [start](EeContext& c) {
      harness::script(0x354290, {.v0 = 0x8000ABCD});
      c.gpr[a0].lo = 0x111;
      c.gpr[a1].lo = 0x222;
      if (start == kSend) c.gpr[a2].lo = 0x1FB0000;
    })};
    const harness::Outcome o = harness::checked_run(start, s);
    const u32 buffer = start == kSend ? 0x1FB0000 : 0x1FBF620;
    const u32 ssp = start == kSend ? kSp - 0x50 : kSp - 0x60;
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x404508, 0x354290, 0x404630, 0x404518, 0x400460, 0x35E6B8}));
    EXPECT_EQ(o.calls[0].a[0], ssp);
    EXPECT_EQ(o.calls[0].a[1], buffer);
    EXPECT_EQ(o.calls[1].a[0], ssp);
    EXPECT_EQ(o.calls[1].a[1], 0x111u);
    EXPECT_EQ(o.calls[1].a[2], 0x222u);
    EXPECT_EQ(o.calls[2].a[0], ssp);
    EXPECT_EQ(o.calls[2].a[1], 0u);
    EXPECT_EQ(o.calls[2].a[2], 0u);
    EXPECT_EQ(o.calls[2].a[3], 0u);
    EXPECT_EQ(o.calls[3].a[0], ssp);
    EXPECT_EQ(o.calls[4].a[0], 0u);
    EXPECT_EQ(o.calls[5].a[0], buffer);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0xFFFFFFFF8000ABCDull);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
    EXPECT_EQ(o.cycles, start == kSend ? 11u + 4 + 6 + 2 + 2 + 2 + 7 : 11u + 4 + 6 + 2 + 2 + 2 + 7 + 5 + 3);
  }
}

// ---- 0x3D8498 ------------------------------------------------------------------------------------

constexpr u32 kRecord = 0x250000, kG = 0x251000, kH = 0x252000, kUrec = 0x253000, kItems = 0x254000;

struct Fill {
  u32 flag;
  i32 n;
  u32 m;
  std::vector<u32> keys_p;  // the word +0x10 of each p_i (i = 0 ... n - 1)
  std::vector<u32> keys_q;  // the word +0x1C of each q_j (j = 0 ... m - 1)
};

harness::Setup fill_setup(const Fill& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                for (u32 a = kG; a < kG + 0x400; ++a) ram(a)[0] = fill(a);
                                for (u32 a = kUrec; a < kUrec + 0x800; ++a) ram(a)[0] = fill(a);
                                wr16(kRecord + 0x22, 0xFFFE);  // signed: -2
                                wr32(kG, k.flag);
                                wr32(kUrec + 8, static_cast<u32>(k.n));
                                // p_i is U + 0x70 + 0x20 (i + 0x12): its word +0x10.
                                for (u32 i = 0; i < k.keys_p.size(); ++i)
                                  wr32(kUrec + 0x70 + 0x20 * (i + 0x12) + 0x10, k.keys_p[i]);
                                wr32(kH + 4, k.m);
                                for (u32 j = 0; j < k.m; ++j) {
                                  wr32(kH + 0x0C + 4 * (j + 0x62), kItems + 0x40 * j);
                                  wr32(kItems + 0x40 * j + 0x1C, k.keys_q[j]);
                                }
                                harness::script(0x3B87C8, {.v0 = kG});
                                harness::script(0x3B87B0, {.v0 = kH});
                                c.gpr[a0].lo = kRecord;
                                c.gpr[a1].lo = kUrec;
                              }),
          .memory = {{ram(kG), 0x400}},
          .writes = {{kG, 0x400}}};
}

std::vector<u8> fill_after(const Fill& k) {
  std::vector<u8> g(0x400);
  for (u32 i = 0; i < 0x400; ++i) g[i] = fill(kG + i);
  auto put = [&](u32 off, u32 w) { std::memcpy(&g[off], &w, 4); };
  put(0x08, kUrec);
  if (k.flag != 0) {
    put(0, k.flag);
    return g;
  }
  put(0, 1);
  put(4, static_cast<u32>(k.n));
  for (i32 j = 0; j < k.n + 0x12; ++j) put(0x0C + 4 * j, kUrec + 0x70 + 0x20 * j);
  for (i32 i = 0; i < k.n; ++i) {
    u32 w = 0;
    for (u32 j = 0; j < k.m; ++j)
      if (k.keys_p[i] == k.keys_q[j]) w = j + 0x62;
    put(0x60 + 4 * i, w);
  }
  return g;
}

TEST_F(Elements, FillerListsPointersAndTheLastMatches) {
  const Fill cases[] = {
      {0, 2, 4, {0x70, 0x81}, {0x81, 0x70, 0x99, 0x81}},  // the later match wins
      {0, 3, 0, {0x1, 0x2, 0x3}, {}},                     // no second table: every index 0
      {0, 1, 3, {0x5}, {0x6, 0x7, 0x8}},                  // no match
      {0, -0x12, 2, {}, {0x1, 0x2}},                      // n + 0x12 = 0: no first list
      {0, -1, 2, {}, {0x1, 0x2}},                         // the first list, no index list
      {0x80000000, 2, 1, {0x70, 0x81}, {0x70}},           // filled already: only U stored
      {0, 4, 0, {0x1, 0x2, 0x3, 0x4}, {}},                // n = 4: the first list's last word is index 0
  };
  for (const Fill& k : cases) {
    SCOPED_TRACE(k.n);
    SCOPED_TRACE(k.flag);
    const harness::Setup s = fill_setup(k);
    const harness::Outcome o = harness::checked_run(kFill, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3B87C8, 0x3B87B0}));
    EXPECT_EQ(o.calls[0].a[0], 0xFFFFFFFFFFFFFFFEull) << "the halfword sign-extended";
    EXPECT_EQ(o.calls[1].a[0], 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(o.memory[0], fill_after(k));
    if (k.flag != 0) {
      EXPECT_EQ(o.cycles, 23u) << "only U stored";
    }
    if (k.n == -0x12) {
      EXPECT_EQ(o.cycles, 33u) << "neither list";
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, gp,
                                               sp, ra}));
  }
}

// ---- every entry ----------------------------------------------------------------------------

TEST_F(Elements, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  constexpr u32 kScratch = 0x200000, kScratchBytes = 0x4000;
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         for (u32 off = 0; off < 0x70; off += 8) wr64(kSp + off, 0x1000);
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         harness::script(0x3B87C8, {.v0 = kScratch + 0x1000});
                                         harness::script(0x3B87B0, {.v0 = kScratch + 0x1800});
                                         // Each loop entered for its last pass.
                                         c.gpr[t0].lo = 0;
                                         c.gpr[t2].lo = 0;
                                         c.gpr[t4].lo = 0;
                                         c.gpr[t6].lo = 0;
                                         c.gpr[t8].lo = 0;
                                         c.gpr[v0].lo = harness::sweep_address() >= 0x3D8498 ? kScratch + 0x1000 : 0;
                                         c.gpr[v1].lo = 0;
                                         c.gpr[s0].lo = harness::sweep_address() >= 0x3D8498 ? kScratch : 0;
                                         c.gpr[s2].lo = kScratch + 0x2000;  // U, apart from G
                                         c.gpr[a2].lo = harness::sweep_address() == 0x3D8500 ? 0x11 : kScratch;
                                       }),
                   .writes = {{kScratch, kScratchBytes}},
                   .frame = 0x70};
  const std::vector<u32> mine = harness::entries_in<U>({{kPatch, kEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 22u);
}

}  // namespace
