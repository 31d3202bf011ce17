// The input maps' slot selection, build, reset and set-up of unit 0x358000 (with the
// harness probes); every other unit is a recording stub. The mask table,
// the template and the default descriptor are game data: the fixtures give
// each mask word a value that names its index, the template marked words and
// the descriptors distinct bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/generated/common/store_order.h"
#include "tests/generated/00358000/written.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using u13_tables::kGp;
using u13_tables::kSp;
using U = kit::UnitInfo<0x358000>;

constexpr u32 kSelect = 0x358100, kBuild = 0x358180, kReset = 0x358258, kInit = 0x3585E0;
constexpr u32 kMerge = 0x3582B8, kApply = 0x358480;
constexpr u32 kInputNow = 0x415718, kInputRepeat = 0x415738, kMappedRepeat = 0x415768;
constexpr u32 kMerged = kGp - 0x7418;  // six words: now, new, repeat, mapped now, new, repeat
constexpr u32 kMappedNow = 0x415748, kMappedNew = 0x415758;
constexpr u32 kMaps = 0x439B40, kPortBytes = 0x439C9C, kDescs = 0x439CA0;
constexpr u32 kMasks = 0x51DEF0, kTemplate = 0x51DF28, kDefault = 0x51DF48;
constexpr u32 kSlotNow = kGp - 0x74B0, kSlotNew = kGp - 0x74A8, kEnable = kGp - 0x7440;

u32 mask(u32 i) { return 0xA0000000u | (i << 8) | i; }
u32 template_word(u32 k) { return 0x7E000000u | k; }
u8 desc_byte(u32 port, u32 k) { return static_cast<u8>(port * 10 + k); }  // indices 0..39
u8 default_byte(u32 k) { return static_cast<u8>(13 - k); }

void place_data() {
  std::memset(ram(kMaps), 0, 4 * 72);
  for (u32 i = 0; i < 14; ++i) wr32(kMasks + 4 * i, mask(i));  // the mask table's words up to the template
  for (u32 k = 0; k < 8; ++k) wr32(kTemplate + 4 * k, template_word(k));
  for (u32 k = 0; k < 10; ++k) *ram(kDefault + k) = static_cast<u8>(default_byte(k));
  for (u32 p = 0; p < 4; ++p) {
    for (u32 k = 0; k < 10; ++k) *ram(kDescs + 10 * p + k) = static_cast<u8>(desc_byte(p, k) % 14);
    *ram(kPortBytes + p) = static_cast<u8>(0x5A);
    wr32(kMappedNow + 4 * p, 0x1110 + p);
    wr32(kMappedNew + 4 * p, 0x2220 + p);
  }
}

class InputMaps : public UnitTest<0x358000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// ---- map_slot_select --------------------------------------------------------------------------

TEST_F(InputMaps, SlotSelectCopiesWhenEnabledOrForced) {
  const struct {
    u64 force;
    u16 enable;
    u32 slot, port;
    bool copies;
    u64 cycles;
  } cases[] = {
      {0, 0, 0, 2, false, 12}, {0, 0, 1, 3, false, 12}, {1, 0, 0, 2, true, 17},
      {0, 1, 1, 1, true, 15},  {5, 0x8000, 0, 0, true, 15}, {sx(0x80000000u), 0, 1, 3, true, 17},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "force " << k.force << " enable " << k.enable << " slot " << k.slot);
    const harness::Outcome o = u13_tables::run_marked(
        kSelect,
        [&k](EeContext& c) {
          place_data();
          for (u32 s = 0; s < 2; ++s) {
            wr16(kEnable + 2 * s, s == k.slot ? k.enable : 1);
            wr32(kSlotNow + 4 * s, 0xEEEE0000u + s);
            wr32(kSlotNew + 4 * s, 0xFFFF0000u + s);
          }
          c.gpr[a0].lo = k.force;
          c.gpr[a1].lo = k.slot;
          c.gpr[a2].lo = k.port;
        },
        {{kSlotNow, 8}, {kSlotNew, 8}});
    EXPECT_EQ(rd32(kSlotNow + 4 * k.slot), k.copies ? 0x1110 + k.port : 0u);
    EXPECT_EQ(rd32(kSlotNew + 4 * k.slot), k.copies ? 0x2220 + k.port : 0u);
    EXPECT_EQ(rd32(kSlotNow + 4 * (1 - k.slot)), 0xEEEE0000u + (1 - k.slot));  // the other slot untouched
    EXPECT_EQ(rd32(kSlotNew + 4 * (1 - k.slot)), 0xFFFF0000u + (1 - k.slot));
    EXPECT_EQ(store_order::addresses(o), (std::vector<u32>{kSlotNow + 4 * k.slot, kSlotNew + 4 * k.slot}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{kSlotNew + 4 * k.slot});
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
  }
}

// ---- input_map_build and input_map_reset -----------------------------------------------------

// The map a descriptor gives.
std::vector<u32> expected_map(const u8 (&d)[10]) {
  std::vector<u32> m(18);
  for (u32 k = 0; k < 8; ++k) m[k] = mask(d[k]);
  for (u32 k = 0; k < 8; ++k) m[8 + k] = template_word(k);
  m[10] = 0x400;
  m[16] = mask(d[8]);
  m[17] = mask(d[9]);
  return m;
}

std::vector<u32> read_map(u32 p) {
  std::vector<u32> m(18);
  for (u32 k = 0; k < 18; ++k) m[k] = rd32(kMaps + 72 * p + 4 * k);
  return m;
}

// 14 to the descriptor pass, 10 a pass, 4 to the template pass, 8 a pass, 18 to return.
constexpr u64 kBuildCycles = 14 + 8 * 10 + 4 + 8 * 8 + 18;

// A run for port p on the fixture tables.
harness::Outcome run_port(u32 routine, u32 p, Spans writes) {
  return u13_tables::run_marked(
      routine,
      [p](EeContext& c) {
        place_data();
        c.gpr[a0].lo = p;
      },
      std::move(writes));
}

TEST_F(InputMaps, BuildFillsThePortsMap) {
  for (u32 p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const harness::Outcome o = run_port(kBuild, p, {{kMaps + 72 * p, 72}});
    u8 d[10];
    for (u32 k = 0; k < 10; ++k) d[k] = *ram(kDescs + 10 * p + k);
    EXPECT_EQ(read_map(p), expected_map(d));
    for (u32 q = 0; q < 4; ++q)
      if (q != p) {
        EXPECT_EQ(rd32(kMaps + 72 * q), 0u) << "map " << q;
      }
    EXPECT_EQ(o.ctx.lo.lo, u64{72 * p});  // MULT, then again after the passes
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.ctx.lo.hi, u64{10 * p});  // MULT1
    EXPECT_EQ(o.ctx.hi.hi, 0u);
    EXPECT_EQ(o.cycles, kBuildCycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, sp, gp, ra}));
  }
}

TEST_F(InputMaps, ResetTakesTheDefaultDescriptorAndBuilds) {
  for (u32 p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const harness::Outcome o = run_port(kReset, p, {{kMaps + 72 * p, 72}, {kDescs + 10 * p, 10}, {kPortBytes + p, 1}});
    u8 d[10];
    for (u32 k = 0; k < 10; ++k) {
      d[k] = default_byte(k);
      EXPECT_EQ(*ram(kDescs + 10 * p + k), d[k]) << k;
    }
    EXPECT_EQ(*ram(kPortBytes + p), 0u);
    for (u32 q = 0; q < 4; ++q)
      if (q != p) {
        EXPECT_EQ(*ram(kPortBytes + q), 0x5Au);
      }
    EXPECT_EQ(read_map(p), expected_map(d));
    EXPECT_EQ(o.ctx.lo.lo, u64{72 * p});
    EXPECT_EQ(o.ctx.lo.hi, u64{10 * p});
    EXPECT_EQ(o.cycles, 10 + 8 * 10 + 6 + kBuildCycles);  // the copy, then the build
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, sp, gp, ra}));
  }
}

// ---- input_merge_ports -----------------------------------------------------------------------

// The six port tables of four ports, word [table][port] in the table order of 0x415718.
using Ports = std::array<std::array<u32, 4>, 6>;

void place_ports(const Ports& p) {
  for (u32 t = 0; t < 6; ++t)
    for (u32 i = 0; i < 4; ++i) wr32(kInputNow + 0x10 * t + 4 * i, p[t][i]);
}

// The merged words and the merge's stores as the description gives them.
struct Merged {
  std::array<u32, 6> words{};
  std::vector<u32> stores;
  u32 cleared = 0;  // pair clearings
};

Merged merge_model(const Ports& p) {
  Merged m;
  for (u32 w = 0; w < 6; ++w) m.stores.push_back(kMerged + 4 * w);
  for (u32 i = 0; i < 4; ++i) {
    for (u32 t = 0; t < 6; ++t) m.words[t] |= p[t][i];
    for (u32 w = 0; w < 6; ++w) m.stores.push_back(kMerged + 4 * w);
  }
  for (u32 g = 0; g < 2; ++g)
    for (u32 pair : {0x5000u, 0xA000u})
      if ((m.words[3 * g] & pair) == pair) {
        for (u32 w = 3 * g; w < 3 * g + 3; ++w) {
          m.words[w] &= ~pair;
        }
        for (u32 w = 3 * g; w < 3 * g + 3; ++w) m.stores.push_back(kMerged + 4 * w);
        ++m.cleared;
      }
  return m;
}

TEST_F(InputMaps, MergeOrsThePortsAndCancelsOppositePairsAfterward) {
  const struct {
    const char* what;
    Ports p;
  } cases[] = {
      {"no bits", {}},
      {"0x1000 and 0x4000 on two ports", {{{0x1000, 0x4000, 0, 0}, {0x1000, 0, 0, 0x4000}, {0x5001, 0, 0, 0}}}},
      {"both pairs in the input now word",
       {{{0xF000, 0, 0, 0x80000001}, {0, 0xF000, 0, 0}, {0x0F00, 0, 0, 0xA000}, {0x1111, 0, 0, 0}}}},
      {"the mapped group by its own now word",
       {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0x2000, 0, 0x8000, 0}, {0xF000, 0, 0, 0}, {0, 0xA0F0, 0, 0}}}},
      // the pair is tested on the now words only: a full pair in new or repeat stays
      {"a pair in new only", {{{0x1000, 0, 0, 0}, {0x5000, 0, 0, 0}, {0, 0, 0, 0xA000}, {0, 0, 0, 0}, {0xA000, 0, 0, 0}}}},
      {"every bit", {{{~0u, 0, 0, 0}, {0, ~0u, 0, 0}, {0, 0, ~0u, 0}, {0, 0, 0, ~0u}, {~0u, 0, 0, 0}, {0, ~0u, 0, 0}}}},
      // a port's word read from a neighbouring port or table shows
      {"port 0 alone, a bit of its own in each table",
       {{{0x1, 0, 0, 0}, {0x2, 0, 0, 0}, {0x4, 0, 0, 0}, {0x8, 0, 0, 0}, {0x10, 0, 0, 0}, {0x20, 0, 0, 0}}}},
      {"port 3 alone, a bit of its own in each table",
       {{{0, 0, 0, 0x100}, {0, 0, 0, 0x200}, {0, 0, 0, 0x400}, {0, 0, 0, 0x800}, {0, 0, 0, 0x10000}, {0, 0, 0, 0x20000}}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Merged want = merge_model(k.p);
    const harness::Outcome o = u13_tables::run_marked(
        kMerge,
        [&k](EeContext& c) {
          place_ports(k.p);
          for (u32 w = 0; w < 6; ++w) wr32(kMerged + 4 * w, 0xDEAD0000u + w);
          c.gpr[s0].lo = 0x5050;
          c.gpr[s5].lo = 0x5555;
        },
        {{kMerged, 0x18}});
    for (u32 w = 0; w < 6; ++w) EXPECT_EQ(rd32(kMerged + 4 * w), want.words[w]) << "merged word " << w;
    for (u32 t = 0; t < 6; ++t)
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kInputNow + 0x10 * t + 4 * i), k.p[t][i]);  // the ports keep theirs
    EXPECT_EQ(store_order::addresses(o, kMerged, kMerged + 0x18), want.stores);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
    EXPECT_EQ(o.ctx.gpr[s5].lo, 0x5555u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);  // not saved: no call
    // 32 to the loop, 28 a pass, 4 a pair test and 6 more when it clears, 14 to return.
    EXPECT_EQ(o.cycles, 32 + 4 * 28 + 4 * 4 + 6 * want.cleared + 14);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v1, a0, a1, a2, a3, t0, t1, t2, t3, s0, s5, sp, gp, ra}));
  }
}

// ---- input_map_apply -------------------------------------------------------------------------

// A map whose word k has a bit of its own (bit 31 - k) and, for some k, a
// pair bit: words 0 and 2 give 0x1000 and 0x4000, 5 and 17 0x2000 and 0x8000.
u32 map_word(u32 k) {
  u32 w = 1u << (31 - k);
  if (k == 0) w |= 0x1000;
  if (k == 2) w |= 0x4000;
  if (k == 5) w |= 0x2000;
  if (k == 17) w |= 0x8000;
  if (k == 9) w |= 0x0001;
  return w;
}

// The mapping of bits m as the description gives it; `cleared` counts the pairs it drops.
u32 apply_model(u32 m, u32& cleared) {
  u32 acc = 0;
  for (u32 k = 0; k < 18; ++k)
    if ((m >> k) & 1) acc |= map_word(k);
  for (u32 pair : {0x5000u, 0xA000u})
    if ((acc & pair) == pair) {
      acc &= ~pair;
      ++cleared;
    }
  return acc;
}

TEST_F(InputMaps, ApplyMapsNowAndRepeatThroughThePortsMap) {
  const struct {
    const char* what;
    u32 port, now, repeat, old;
  } cases[] = {
      {"nothing pressed", 0, 0, 0, 0xFFFF},
      {"bits 0 and 2: the pair cancels, the own bits stay", 1, 0x5, 0x1, 0},
      {"bits above 17 ignored", 2, 0xFFFC0000u, 0x80040000u, 0},
      {"every bit: both pairs cancel", 3, ~0u, 0x20025u, 0x0F0F0F0Fu},
      {"new is now without the old mapped bits", 0, 0x203, 0x200, map_word(1) | map_word(9)},
      {"bits 5 and 17 in repeat only", 2, 0x20, 0x20020, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    u32 cleared = 0;
    const u32 now = apply_model(k.now, cleared), repeat = apply_model(k.repeat, cleared);
    const u32 p = k.port;
    const harness::Outcome o = u13_tables::run_marked(
        kApply,
        [&k, p](EeContext& c) {
          for (u32 q = 0; q < 4; ++q) {
            for (u32 w = 0; w < 18; ++w) wr32(kMaps + 72 * q + 4 * w, q == p ? map_word(w) : 0xFFFFFFFFu);
            for (u32 t = 0; t < 6; ++t) wr32(kInputNow + 0x10 * t + 4 * q, 0x7777000u + t);
          }
          wr32(kInputNow + 4 * p, k.now);
          wr32(kInputRepeat + 4 * p, k.repeat);
          wr32(kMappedNow + 4 * p, k.old);
          c.gpr[a0].lo = p;
        },
        {{kMappedNow + 4 * p, 4}, {kMappedNew + 4 * p, 4}, {kMappedRepeat + 4 * p, 4}});
    EXPECT_EQ(rd32(kMappedNow + 4 * p), now);
    EXPECT_EQ(rd32(kMappedNew + 4 * p), now & ~k.old);
    EXPECT_EQ(rd32(kMappedRepeat + 4 * p), repeat);
    EXPECT_EQ(store_order::addresses(o),
              (std::vector<u32>{kMappedNew + 4 * p, kMappedNow + 4 * p, kMappedRepeat + 4 * p}));
    EXPECT_EQ(o.ctx.lo.lo, u64{72 * p});
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    // 18 to the pass, 9 a pass, 31 between the passes, 17 after; a pair that clears adds one.
    EXPECT_EQ(o.cycles, 18 + 18 * 9 + 31 + 18 * 9 + 17 + cleared);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, sp, gp, ra}));
  }
}

// ---- input_maps_init -------------------------------------------------------------------------

TEST_F(InputMaps, InitBuildsEveryMapAndClearsTheInputWords) {
  const auto init = [](EeContext& c) {
    place_data();
    for (u32 i = 0; i < 12; ++i) wr32(kInputNow + 4 * i, 0x3330 + i);  // now, new and repeat of the ports
    for (u32 i = 0; i < 4; ++i) wr32(kSlotNow + 4 * i, 0x4440 + i);
    c.gpr[s0].lo = 0x5050;
    c.gpr[s5].lo = 0x5555;
  };
  const Spans writes = {{kMaps, 4 * 72}, {kSlotNow, 4}, {kSlotNow + 4, 4}, {kSlotNew, 8}, {kInputNow, 0x30}};
  const harness::Outcome o = u13_tables::run_marked(kInit, init, writes);
  for (u32 p = 0; p < 4; ++p) {
    u8 d[10];
    for (u32 k = 0; k < 10; ++k) d[k] = *ram(kDescs + 10 * p + k);
    EXPECT_EQ(read_map(p), expected_map(d)) << "map " << p;
    EXPECT_EQ(rd32(kMappedNow + 4 * p), 0x1110 + p);  // the mapped words stay
    EXPECT_EQ(rd32(kMappedNew + 4 * p), 0x2220 + p);
  }
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(rd32(kInputNow + 4 * i), 0u) << i;
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kSlotNow + 4 * i), 0u) << i;
  // Slots 0, 1, 0, 1 (each its two words), the port's three words after them.
  std::vector<u32> want;
  for (u32 p = 0; p < 4; ++p) {
    const u32 j = p & 1;
    for (u32 a : {kSlotNow + 4 * j, kSlotNew + 4 * j, kInputNow + 4 * p, kInputNow + 0x10 + 4 * p,
                  kInputNow + 0x20 + 4 * p})
      want.push_back(a);
  }
  std::vector<u32> got;
  for (u32 a : store_order::addresses(o))
    if (a >= kInputNow && (a < kMaps || a >= kMaps + 4 * 72)) got.push_back(a);  // not the frame or the maps
  EXPECT_EQ(got, want);
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
  EXPECT_EQ(o.ctx.gpr[s5].lo, 0x5555u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // 18 to the loop, 15 + 4 a pass besides the build, 9 to return.
  harness::Setup s{.init = [&init](EeContext& c) {
                     c.gpr[sp].lo = kSp;
                     c.gpr[gp].lo = kGp;
                     init(c);
                   },
                   .writes = writes};
  EXPECT_EQ(harness::own_cycles(kInit, kInit, 0x358698, s).own, 18u + 4 * (15 + 4) + 9);
  EXPECT_EQ(o.cycles, 18 + 4 * (15 + 4) + 9 + 4 * kBuildCycles);
}

// ---- entries ----------------------------------------------------------------------------------

TEST_F(InputMaps, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{kSelect, kInit + 0xB8}});
  ASSERT_EQ(mine.size() - 1, 14u);
  constexpr u32 kScratch = 0x100000;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_data();
                         c.gpr[gp].lo = kGp;
                         c.gpr[sp].lo = kSp;
                         // the port at the starts, the store pointer in the passes
                         const u32 at = harness::sweep_address();
                         c.gpr[a0].lo = at == kBuild || at == kReset || at == kApply ? 1 : kScratch;
                         // the slot for the selection, the copy's destination in the reset
                         c.gpr[a1].lo = harness::sweep_address() == kSelect ? 1 : kScratch + 0x100;
                         c.gpr[a2].lo = kDefault;
                         c.gpr[a3].lo = at == 0x358280 ? 1 : kScratch;  // the reset's port, the build's record
                         // the build's count; the port's words (0x410000 + 4 * port) in the mapping's passes
                         c.gpr[v0].lo = at == 0x3584C8 || at == 0x358570 ? 0x410004 : 0;
                         c.gpr[v1].lo = 0;  // the merge's port
                         c.gpr[t0].lo = 1;
                         c.gpr[t1].lo = kMasks;
                         c.gpr[t2].lo = kDescs + 10;
                         c.gpr[t3].lo = 0x520000;
                         c.gpr[t4].lo = 0x440000;
                         // the init's frame and registers for its loop and return point
                         wr64(kSp + 0x60, 0x1000);
                         c.gpr[s0].lo = 1;
                         c.gpr[s1].lo = kSlotNew;
                         c.gpr[s2].lo = kSlotNow;
                         c.gpr[s3].lo = kInputNow + 0x20;
                         c.gpr[s4].lo = kInputNow + 0x10;
                         c.gpr[s5].lo = kInputNow;
                       },
                   .max_dispatches = 100,
                   .writes = {{kScratch, 0x200}, {kMaps, 0x190}, {kSlotNow, 0x10}, {kInputNow, 0x60}, {kMerged, 0x18}},
                   .frame = 0x70};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
