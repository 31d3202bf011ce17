// The four settings behind the ranking table (their accessors and the two
// setters that tail-jump to the saved-data routine 0x361968) and the build of
// the five-place table from the game's pair table and templates. The name
// routine 0x3D01C0 and the saved-data routine are recording stubs; the
// renumbering routine of this unit runs real.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3F0000>;

constexpr u32 kGet[4] = {0x3F1ED8, 0x3F1EE8, 0x3F1EF8, 0x3F1F08};
constexpr u32 kStore = 0x3F1F18, kAddBits = 0x3F1F30, kBuild = 0x3F1F58, kFamilyEnd = 0x3F2128;
constexpr u32 kSaved = 0x361968, kName = 0x3D01C0;

constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;
constexpr u32 kTable = 0x46BC70, kSlotSize = 0x66, kSettings = 0x46BE6E;
constexpr u32 kPairs = 0x523C00, kTemplates = 0x523C10, kTemplateSize = 0x5E;

u32 slot(u32 i) { return kTable + kSlotSize * i; }

// Distinct halfwords, two with the sign bit set.
constexpr u16 kValues[4] = {0x8001, 0x0203, 0xF405, 0x0607};

void world(EeContext&) {
  for (u32 b = 0; b < 5 * kSlotSize + 8 + 0x10; ++b) *ram(kTable + b) = static_cast<u8>(0x11 + 3 * b);
  for (u32 i = 0; i < 4; ++i) wr16(kSettings + 2 * i, kValues[i]);
}

harness::Setup setup(std::function<void(EeContext&)> more, harness::Spans out = {}) {
  harness::Setup s;
  s.init = from_marked(kSp, kGp, [more](EeContext& c) {
    world(c);
    if (more) more(c);
  });
  s.memory = {{ram(kTable), 5 * kSlotSize + 8 + 0x10}, {ram(kSp - 0x100), 0x100}};
  s.writes = out;
  return s;
}

class Settings : public UnitTest<0x3F0000> {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

constexpr const char* kLayout = "reconstructed layout of the unit as written; the stubs charge nothing";

TEST_F(Settings, AccessorsAnswerTheSignedSetting) {
  // Each setting with its own value, then with the sign bit flipped, so that
  // every accessor reads one of each.
  for (u32 i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const u16 want = static_cast<u16>(kValues[i % 4] ^ (i < 4 ? 0 : 0x8000));
    const auto o = harness::checked_run(kGet[i % 4], setup([&](EeContext&) { wr16(kSettings + 2 * (i % 4), want); }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(want)))));
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x470000u);
    EXPECT_EQ(o.cycles, 3u) << kLayout;
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, ra}));
  }
}

TEST_F(Settings, StoreWritesTheLowHalvesAndTailJumps) {
  const auto o = harness::checked_run(kStore, setup([](EeContext& c) {
    c.gpr[a0].lo = 0xFFFF9ABC, c.gpr[a1].lo = 0x12345678;
  }, {{kSettings, 4}}));
  EXPECT_EQ(rd16(kSettings), 0x9ABCu);
  EXPECT_EQ(rd16(kSettings + 2), 0x5678u);
  EXPECT_EQ(rd16(kSettings + 4), kValues[2]);
  EXPECT_EQ(rd16(kSettings + 6), kValues[3]);
  EXPECT_EQ(*ram(kSettings - 1), static_cast<u8>(0x11 + 3 * (kSettings - 1 - kTable)));
  ASSERT_EQ(call_targets(o), std::vector<u32>{kSaved});
  EXPECT_EQ(o.calls[0].a[0], 0xFFFF9ABCu);
  EXPECT_EQ(o.calls[0].a[1], 0x12345678u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kTable);  // the table's address, left for the callee
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);  // the callee returns to this routine's caller
  EXPECT_EQ(o.cycles, 5u) << kLayout;
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, sp, gp, ra}));
}

TEST_F(Settings, AddBitsOnlySets) {
  const struct {
    u32 a0, a1;
    u16 s2, s3;
  } cases[] = {
      {0, 0, kValues[2], kValues[3]},
      {0x0A30, 0x8000, kValues[2] | 0x0A30, 0x8607},
      {0xFFFF0000, 0xFFFF00F8, kValues[2], 0x06FF},  // only the low halves reach the settings
  };
  for (const auto& k : cases) {
    const auto o = harness::checked_run(kAddBits, setup([&](EeContext& c) {
      c.gpr[a0].lo = k.a0, c.gpr[a1].lo = k.a1;
    }, {{kSettings + 4, 4}}));
    EXPECT_EQ(rd16(kSettings), kValues[0]);
    EXPECT_EQ(rd16(kSettings + 2), kValues[1]);
    EXPECT_EQ(rd16(kSettings + 4), k.s2);
    EXPECT_EQ(rd16(kSettings + 6), k.s3);
    EXPECT_EQ(*ram(kSettings + 8), static_cast<u8>(0x11 + 3 * (kSettings + 8 - kTable)));
    ASSERT_EQ(call_targets(o), std::vector<u32>{kSaved});
    EXPECT_EQ(o.calls[0].a[0], k.a0 | kValues[2]);
    EXPECT_EQ(o.calls[0].a[2], (k.a1 | kValues[3]) & 0xFFFFFFFFu);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kTable);
    EXPECT_EQ(o.cycles, 9u) << kLayout;
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
  }
}

// The game's pairs and templates as fixtures: distinct bytes, the first
// identifiers with the sign bit set, template scores giving shared ranks.
constexpr u8 kPairBytes[10] = {0x81, 0x12, 0x23, 0x94, 0x05, 0x76, 0xE7, 0x38, 0x49, 0xFA};
constexpr i16 kScores[5] = {300, 0x0123, 0x0123, -2, -2};

void game_data() {
  std::memcpy(ram(kPairs), kPairBytes, 10);
  wr32(kPairs + 10, 0xDEADBEEF), wr16(kPairs + 14, 0xBEEF);
  for (u32 i = 0; i < 5; ++i) {
    for (u32 j = 0; j < kTemplateSize; ++j) *ram(kTemplates + kTemplateSize * i + j) = static_cast<u8>(0x9D + 7 * i + 11 * j);
    wr16(kTemplates + kTemplateSize * i + 0x56, static_cast<u16>(kScores[i]));
  }
}

TEST_F(Settings, BuildFillsEveryPlaceThenRanksAndSettings) {
  const auto more = [](EeContext&) { game_data(); };
  const harness::Spans out = {{kTable, 5 * kSlotSize}, {kSettings, 8}};
  const auto split = harness::own_cycles(kBuild, kBuild, kFamilyEnd, setup(more, out));
  const auto o = harness::checked_run(kBuild, setup(more, out));
  // Places 0 and 4 copy by doublewords (both ends 8-byte aligned), 1 to 3 by
  // the unaligned forms: 64 and 84 a place.
  EXPECT_EQ(split.own, 18u + 2 * 64 + 3 * 84 + 2 + 16) << kLayout;
  EXPECT_GT(o.cycles, split.own);  // the renumbering charges its own
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kName, kName, kName, kName, kName}));
  const i8 ranks[5] = {1, 2, 2, 4, 4};
  for (u32 i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o.calls[i].a[0], slot(i) + 4);
    EXPECT_EQ(o.calls[i].a[1], kPairBytes[2 * i]);  // zero-extended
    std::vector<u8> want(kSlotSize);
    for (u32 j = 0; j < kSlotSize; ++j) want[j] = static_cast<u8>(0x11 + 3 * (slot(i) - kTable + j));
    want[0] = 0;
    want[1] = static_cast<u8>(ranks[i]);
    want[2] = kPairBytes[2 * i], want[3] = kPairBytes[2 * i + 1];
    std::memcpy(&want[8], ram(kTemplates + kTemplateSize * i), kTemplateSize);
    for (u32 j = 0; j < kSlotSize; ++j) EXPECT_EQ(*ram(slot(i) + j), want[j]) << "+0x" << std::hex << j;
  }
  EXPECT_EQ(rd16(kSettings), 1u);
  EXPECT_EQ(rd16(kSettings + 2), 1u);
  EXPECT_EQ(rd16(kSettings + 4), 0u);
  EXPECT_EQ(rd16(kSettings + 6), 0u);
  // The four settings last, as halfwords, in the order 0x46BE70, 0x46BE74, 0x46BE6E, 0x46BE72.
  ASSERT_GE(o.stores.size(), 4u);
  const std::size_t n = o.stores.size();
  const u32 order[4] = {kSettings + 2, kSettings + 6, kSettings, kSettings + 4};
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(o.stores[n - 4 + k].addr, order[k]) << k;
    EXPECT_EQ(o.stores[n - 4 + k].size, 2u) << k;
  }
  EXPECT_EQ(*ram(kSettings + 8), static_cast<u8>(0x11 + 3 * (kSettings + 8 - kTable)));
  // The frame: every saved register at its slot.
  const u32 f = kSp - 0x80;
  const u32 saved[8] = {s0, s1, s2, s3, s4, s5, s6, ra};
  for (u32 k = 0; k < 8; ++k) EXPECT_EQ(rd64(f + 0x10 * k), k == 7 ? 0x1000u : harness::register_mark(saved[k])) << k;
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, sp, gp, ra}));
}

TEST_F(Settings, EveryEntryStartsAtItsLabel) {
  harness::Setup s = setup([](EeContext& c) {
    game_data();
    for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
    c.gpr[sp].lo = kSp, c.gpr[gp].lo = kGp, c.gpr[ra].lo = 0x1000;
    for (u32 o = 0; o < 0x80; o += 8) wr64(kSp + o, 0x1000);
    // The last place, its copy half done.
    c.gpr[s0].lo = harness::sweep_address() == 0x3F1FA0 ? 4 : 5, c.gpr[s1].lo = slot(4), c.gpr[s2].lo = kPairs + 8, c.gpr[s3].lo = kTemplates + 4 * kTemplateSize;
    c.gpr[s4].lo = 5, c.gpr[s5].lo = slot(4) + 8, c.gpr[s6].lo = kTemplates + 4 * kTemplateSize;
    c.gpr[t0].lo = kTemplates + 4 * kTemplateSize + 0x20, c.gpr[t1].lo = slot(4) + 0x28;
    c.gpr[v1].lo = kTemplates + 4 * kTemplateSize + 0x40;
  }, {{kTable, 5 * kSlotSize}, {kSettings, 8}});
  s.frame = 0x80;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(harness::entries_in<U>({{kGet[0], kFamilyEnd}}), s)));
}

TEST_F(Settings, UnreachedWordsHoldNoCode) {
  EXPECT_TRUE(harness::no_code_at({0x3F1EE4, 0x3F1EF4, 0x3F1F04, 0x3F1F14, 0x3F1F2C, 0x3F1F54, 0x3F2044}));
}

TEST_F(Settings, StatedEntryNumbers) {
  EXPECT_EQ(kit::entry_number<0x3F0000>(0x3F1ED8), 262);
  EXPECT_EQ(kit::entry_number<0x3F0000>(kBuild), 268);
  EXPECT_EQ(kit::entry_number<0x3F0000>(0x3F20E8), 273);
}

}  // namespace
