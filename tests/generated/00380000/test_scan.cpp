// The candidate scans of the entry list and the entry choice of unit
// 0x380000, and the slot table fill (with the harness probes). The entry
// test 0x3693E0, the slot test 0x369008 and the bit-14 test 0x384D68 are
// stand-ins of this file: the first answers the entry's byte +0x04 (a
// fixture's choice), the second refuses one slot selector, the third gives
// the entry's first half AND 0x4000 as described. Unit 0x40C000's random routine answers scripted
// values; every other unit is a recording stub. Lists, the pool and the
// side's table are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {
constexpr u32 kEntryTest = 0x3693E0, kBit14 = 0x384D68, kSlotTest = 0x369008;
constexpr u32 kFailingSlot = 0x99;  // the slot selector the slot test's stand-in refuses
}  // namespace

void unit_00368000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x368000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 entry = static_cast<u32>(c.gpr[4].lo);
  harness::stub_enter(c, target, d);
  if (target == kEntryTest) c.gpr[2].lo = guest_ram::ram(entry)[4];
  if (target == kSlotTest) c.gpr[2].lo = c.gpr[6].lo != kFailingSlot;  // a sign-extended selector is another one
}
HARNESS_UNIT_STEP(00368000)

void unit_00384000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x384000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 entry = static_cast<u32>(c.gpr[4].lo);
  harness::stub_enter(c, target, d);
  if (target == kBit14) c.gpr[2].lo = guest_ram::rd16(entry) & 0x4000u;
}
HARNESS_UNIT_STEP(00384000)

namespace {

using namespace unit_test;
using namespace side_records;
using u16_random::kRand;
using u16_support::kSp;
using L = kit::UnitInfo<0x380000>;

constexpr u32 kPick = 0x3814C8, kCollect = 0x381818, kChoose = 0x381B10, kTest2 = 0x381BF8, kScanEnd = 0x381D30;
constexpr u32 kList = 0x300000, kPool = 0x47F780, kDesc = 0x300800, kArray = 0x301000, kTable = 0x301800;
constexpr u32 kR = side_state(0), kOwn = side_block(0), kOpp = side_block(1);
constexpr u32 kSeed = gp_word(kMixSeed), kMode = gp_word(kModeHalf);

struct Entry {
  u16 h0 = 0x0100;
  u8 slot = 0, kind = 0, test = 1;
  u16 code = 0x0001;
  u8 lo = 0, hi = 0xFF, count = 0;
};
constexpr u16 kEnd = 0x8000, kGroup = 0x8004;

void put(u32 a, const Entry& e) {
  std::memset(ram(a), 0, 14);
  wr16(a, e.h0);
  ram(a)[2] = e.slot;
  ram(a)[3] = e.kind;
  ram(a)[4] = e.test;
  wr16(a + 6, e.code);
  ram(a)[0xB] = e.lo;
  ram(a)[0xC] = e.hi;
  ram(a)[0xD] = e.count;
}

struct Side {
  i16 slot = 5, level = 10;
  u16 mode = 0;
  u32 word3dc = 0, word3e4 = 0;
};

// The list, the pool's entries from index 0 and the side around them.
void place(const std::vector<Entry>& list, const std::vector<Entry>& pool, const Side& s) {
  for (std::size_t i = 0; i < list.size(); ++i) put(kList + 14 * static_cast<u32>(i), list[i]);
  for (std::size_t i = 0; i < pool.size(); ++i) put(kPool + 14 * static_cast<u32>(i), pool[i]);
  wr32(gp_word(kCurrentState), kR);
  wr32(gp_word(kOwnBlock), kOwn);
  wr32(gp_word(kOppositeBlock), kOpp);
  wr32(kOwn + 0xC0, kDesc);
  wr32(kDesc + 0x0C, kList);
  wr16(kOwn + 0x28, static_cast<u16>(s.slot));
  wr16(kOwn + 0xC4, static_cast<u16>(s.level));
  wr16(kMode, s.mode);
  wr32(kR + 0x3DC, s.word3dc);
  wr32(kR + 0x3E4, s.word3e4);
  wr32(kSeed, 0);
}

// The walk, rules and tests as the description gives them; `pick` adds the
// bounds and the kinds collected despite the entry test, else bit 14.
std::vector<u32> model(bool pick, const Side& s, const std::vector<u32>& draws, u32& used) {
  std::vector<u32> got;
  const auto draw = [&]() { return draws.empty() ? 0u : draws[std::min<std::size_t>(used++, draws.size() - 1)]; };
  u32 a = kList;
  if (rd16(a) == kEnd) return got;
  while (true) {
    std::vector<u32> group;
    if (rd16(a) == kGroup) {
      for (u32 k = 0; k < ram(a)[0xD]; ++k) group.push_back(kPool + 14 * (rd16(a + 6) + k));
    } else {
      group.push_back(a);
    }
    for (u32 e : group) {
      if (pick && !(ram(e)[0xB] <= s.level && s.level <= ram(e)[0xC])) continue;
      const u32 b = ram(e)[2];
      const bool slot = b == 0 || (b <= 0x21 && s.slot == static_cast<i32>(b) - 1) ||
                        (b <= 0x42 && s.slot == static_cast<i32>(b) - 0x22);
      if (!slot) continue;
      const u16 code = rd16(e + 6);
      bool f = true;
      if (code == 0xEE3) f = !(s.mode != 0 && s.slot == 4);
      else if (code == 0x181 || code == 0x197) f = s.word3dc != 0;
      else if (code == 0x3BC) f = s.slot != 0 || (draw() & 0x70) == 0;
      else if (code == 0x4CA) f = false;
      else if (code == 0x1245 || code == 0x1253) f = (s.slot != 0 && s.slot != 13) || (draw() & 0x70) == 0;
      else if (code == 0x1246 || code == 0x1255) f = s.slot != 0 && s.slot != 13;
      else if (code == 0x1262) f = s.slot != 4 || (draw() & 0x70) != 0;
      if (!f) continue;
      const bool test = ram(e)[4] != 0;
      if (pick) {
        const u8 kind = ram(e)[3];
        if (test || kind == 0x3D || kind == 0x3E || kind == 0x3F) got.push_back(e);
      } else {
        if (!test) continue;
        if ((rd16(e) & 0x4000) != 0 && s.word3e4 == 0) continue;
        got.push_back(e);
        if (got.size() >= 6) break;  // the rest of the group passed over
      }
    }
    a += 14;
    if (rd16(a) == kEnd) break;
  }
  return got;
}

class Scan : public u16_support::Fixture<0x380000, 0x40C000, 0x368000, 0x384000, 0x36C000> {
 protected:
  static harness::Setup setup(std::vector<u32> draws, std::function<void(EeContext&)> init, Spans writes,
                              u32 frame = 0) {
    return u16_support::setup(std::move(draws), std::move(init), std::move(writes), frame,
                              {{ram(kR), kSideStateBytes}, {ram(kArray), 0x40}});
  }
};

struct ScanCase {
  const char* what;
  std::vector<Entry> list, pool;
  Side side;
  std::vector<u32> draws;
  u32 collect_cycles = 0;  // the charges of the collecting scan, where a row states them
  u32 pick_cycles = 0;     // and of the pick
};

std::vector<ScanCase> scan_cases() {
  const Entry end{.h0 = kEnd};
  std::vector<Entry> far_pool(0x8003, Entry{.h0 = 0x0555, .test = 0});
  far_pool[0x8001] = {.h0 = 0x0601};
  far_pool[0x8002] = {.h0 = 0x0602};
  std::vector<Entry> long_group(0x81, Entry{.h0 = 0x0777, .test = 0});
  for (u32 i : {1u, 0x40u, 0x80u}) long_group[i] = {.h0 = static_cast<u16>(0x0700 + i)};
  const auto group = [](u16 first, u8 n) { return Entry{.h0 = kGroup, .code = first, .count = n}; };
  return {
      {"an empty list", {end}, {}, {}, {}},
      {"one entry, its first half with bit 15 set", {{.h0 = 0x8123}, end}, {}, {}, {}},
      {"a group of count 0, then an entry", {group(0, 0), {.h0 = 0x0222}, end}, {{.h0 = 0x0999}}, {}, {}},
      {"a group of three", {group(1, 3), end}, {{}, {.h0 = 0x11}, {.h0 = 0x12, .test = 0}, {.h0 = 0x13}}, {}, {}},
      {"kinds collected despite the entry test",
       {{.h0 = 1, .kind = 0x3D, .test = 0}, {.h0 = 2, .kind = 0x3E, .test = 0}, {.h0 = 3, .kind = 0x3F, .test = 0},
        {.h0 = 4, .kind = 0x3C, .test = 0}, {.h0 = 5, .kind = 0x40, .test = 0}, end},
       {}, {}, {}},
      {"bounds on the level", {{.h0 = 1, .lo = 10, .hi = 10}, {.h0 = 2, .lo = 11}, {.h0 = 3, .hi = 9},
                               {.h0 = 4, .lo = 0, .hi = 0}, end}, {}, {}, {}},
      {"the slot rule", {{.h0 = 1, .slot = 6}, {.h0 = 2, .slot = 5}, {.h0 = 3, .slot = 0x27}, {.h0 = 4, .slot = 0x28},
                         {.h0 = 5, .slot = 0x43}, {.h0 = 6, .slot = 0x21}, {.h0 = 7, .slot = 0x22}, end}, {}, {}, {}},
      {"the slot rule's second comparison for b up to 0x21", {{.h0 = 1, .slot = 0x20}, {.h0 = 2, .slot = 0x01}, end},
       {}, {.slot = -2}, {}},
      // (0x25 - 0x22) xor 2 is 1: one off the second pair's equality.
      {"the slot rule one off its second pair", {{.h0 = 1, .slot = 0x25}, {.h0 = 2, .slot = 0x24}, end}, {},
       {.slot = 2}, {}},
      {"codes without draws", {{.h0 = 1, .code = 0xEE3}, {.h0 = 2, .code = 0x181}, {.h0 = 3, .code = 0x197},
                               {.h0 = 4, .code = 0x4CA}, {.h0 = 5, .code = 0x1246}, {.h0 = 6, .code = 0x1255}, end},
       {}, {}, {}},
      {"0xEE3 under the mode at slot 4", {{.h0 = 1, .slot = 5, .code = 0xEE3}, end}, {}, {.slot = 4, .mode = 1}, {}},
      {"0x181 with R+0x3DC set", {{.h0 = 1, .code = 0x181}, {.h0 = 2, .code = 0x197}, end}, {}, {.word3dc = 7}, {}},
      {"0x1246 at slot 13", {{.h0 = 1, .slot = 14, .code = 0x1246}, end}, {}, {.slot = 13}, {}},
      {"0x1262 at slot 4, draws either side of the bits 0x70",
       {{.h0 = 1, .slot = 5, .code = 0x1262},
        {.h0 = 2, .slot = 5, .code = 0x1262},
        {.h0 = 3, .slot = 5, .code = 0x1262},
        {.h0 = 4, .slot = 5, .code = 0x1262},
        end},
       {}, {.slot = 4}, {0x0F, 0x10, 0x70, 0xFF8F}},
      {"0x3BC at slot 0, draws either side of the bits 0x70",
       {{.h0 = 1, .slot = 1, .code = 0x3BC}, {.h0 = 2, .slot = 1, .code = 0x3BC}, {.h0 = 3, .slot = 1, .code = 0x3BC},
        {.h0 = 4, .slot = 1, .code = 0x3BC}, end},
       {}, {.slot = 0}, {0x0F, 0x10, 0x40, 0xFF8F}},
      {"0x1245 and 0x1253 at slots 0 and 13 draw",
       {{.h0 = 1, .slot = 0, .code = 0x1245}, {.h0 = 2, .code = 0x1253}, end},
       {},
       {.slot = 13},
       {0x80, 0x30}},
      {"0x1245 elsewhere passes without a draw", {{.h0 = 1, .code = 0x1245}, end}, {}, {.slot = 3}, {0x70}},
      {"bit 14 entries", {{.h0 = 0x4001}, {.h0 = 0x0002}, {.h0 = 0x4003}, end}, {}, {}, {}},
      {"bit 14 entries with R+0x3E4 set", {{.h0 = 0x4001}, {.h0 = 0x0002}, end}, {}, {.word3e4 = 1}, {}},
      {"code rules at slot 0 under the mode",
       {{.h0 = 1, .code = 0xEE3}, {.h0 = 2, .code = 0x1245}, {.h0 = 3, .code = 0x1245}, {.h0 = 4, .code = 0x1246},
        {.h0 = 5, .code = 0x1262}, end},
       {}, {.slot = 0, .mode = 1}, {0x10, 0x60}},
      {"code rules at slot 7", {{.h0 = 1, .code = 0x3BC}, {.h0 = 2, .code = 0x1262}, {.h0 = 3, .code = 0x1253}, end},
       {}, {.slot = 7}, {}},
      {"a lower bound with bit 7 set", {{.h0 = 1, .lo = 0x80}, {.h0 = 2, .lo = 10}, end}, {}, {}, {}},
      {"a negative level", {{.h0 = 1}, {.h0 = 2, .hi = 0x7F}, end}, {}, {.level = -3}, {}, 161, 71},
      {"a group whose pool index has bit 15 set", {group(0x8001, 2), end}, far_pool, {}, {}},
      {"a group of 0x81 entries, three of them suitable", {group(0, 0x81), end}, long_group, {}, {}},
      {"eight in one group, then two more",
       {group(0, 8), {.h0 = 0x21}, {.h0 = 0x22}, end},
       {{.h0 = 1}, {.h0 = 2}, {.h0 = 3}, {.h0 = 4}, {.h0 = 5}, {.h0 = 6}, {.h0 = 7}, {.h0 = 8}}, {}, {}},
  };
}

TEST_F(Scan, CollectFollowsTheDescription) {
  for (const ScanCase& k : scan_cases()) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext& c) {
      place(k.list, k.pool, k.side);
      std::memset(ram(kArray), 0xA5, 0x40);
      c.gpr[a0].lo = kArray;
    };
    init(ps2::live_context);
    u32 used = 0;
    const std::vector<u32> want = model(false, k.side, k.draws, used);
    const harness::Outcome o = harness::checked_run(kCollect, setup(k.draws, init, {{kArray, 0x40}}));
    ASSERT_EQ(o.ctx.gpr[v0].lo, want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(rd32(kArray + 4 * static_cast<u32>(i)), want[i]) << i;
    EXPECT_EQ(rd32(kArray + 4 * static_cast<u32>(want.size())), 0xA5A5A5A5u);
    EXPECT_EQ(u16_random::calls(), used);
    if (k.list.size() == 1) {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.cycles, 37u);
    }
    if (k.collect_cycles != 0) {
      EXPECT_EQ(o.cycles, k.collect_cycles);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
  }
}

TEST_F(Scan, PickDrawsAmongTheCollected) {
  for (const ScanCase& k : scan_cases()) {
    SCOPED_TRACE(k.what);
    for (const u32 q : {0u, 0x7FFFu, 0x4000u}) {
      const auto init = [&k](EeContext&) { place(k.list, k.pool, k.side); };
      init(ps2::live_context);
      u32 used = 0;
      const std::vector<u32> got = model(true, k.side, k.draws, used);
      // The scan's draws, then the range draw of the pick.
      std::vector<u32> draws = k.draws;
      draws.resize(used);
      draws.push_back(q);
      const harness::Outcome o = harness::checked_run(kPick, setup(draws, init, {{kSeed, 4}}));
      u64 want = 0;
      if (!got.empty()) {
        const u32 p = got[static_cast<std::size_t>(u16_random::range(static_cast<u32>(got.size()), q, 0))];
        const u8 kind = ram(p)[3];
        want = kind == 0x3F ? 3 : kind == 0x3E ? 2 : kind == 0x3D ? 1 : rd16(p);
        EXPECT_EQ(u16_random::calls(), used + 1);
      } else {
        EXPECT_EQ(u16_random::calls(), used);
      }
      EXPECT_EQ(o.ctx.gpr[v0].lo, want);
      if (got.size() == 1) {
        // One collected entry is always the one picked.
        const u8 kind = ram(got[0])[3];
        EXPECT_EQ(o.ctx.gpr[v0].lo, kind >= 0x3D && kind <= 0x3F ? 0x40u - kind : rd16(got[0]));
      }
      if (k.list.size() == 1) {
        EXPECT_TRUE(o.calls.empty());
        EXPECT_EQ(o.cycles, 37u);
      }
      if (k.pick_cycles != 0) {
        EXPECT_EQ(o.cycles, k.pick_cycles);
      }
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    }
  }
}

// ---- 0x381B10 / 0x381BF8 the choice ------------------------------------------------

struct Choice {
  i16 mode;        // own block +0xE0
  u32 desc_seen;   // R+0x108
  i32 counter;     // R+0xFC
  i16 limit;       // R+0x356
  i16 trigger_at;  // own block +0xC4
  i32 trigger;     // R+0x124
};

void place_choice(const Choice& k, const std::vector<Entry>& list) {
  place(list, {}, {});
  wr16(kOwn + 0xE0, static_cast<u16>(k.mode));
  wr32(kR + 0x108, k.desc_seen);
  wr32(kR + 0xFC, static_cast<u32>(k.counter));
  wr16(kR + 0x356, static_cast<u16>(k.limit));
  wr16(kOwn + 0xC4, static_cast<u16>(k.trigger_at));
  wr32(kR + 0x124, static_cast<u32>(k.trigger));
  wr32(kR + 0x128, kList);
  wr16(kR + 0x35A, 0x800);
  wr16(kOwn + 0x20, 0);
  wr32(gp_word(kSideWords), kTable);
  for (u32 i = 0; i < 16; ++i) wr32(kTable + 4 * i, 0xC0DE0000 + i);
  wr16(kR + 0x06, 0xFFFF);
  wr32(kR + 0x8C, 0x5555);
  for (u32 off : {0x4C, 0x50, 0x5C, 0x6C}) wr32(kR + off, 0x12345678);
}

Spans choice_writes() { return {{kR, kSideStateBytes}, {kSeed, 4}, {kOwn + 0x12B, 1}}; }

TEST_F(Scan, ModeZeroClearsTheChoice) {
  const Choice k{0, 0x1234, 5, 20, 3, 3};
  const harness::Outcome o =
      harness::checked_run(kTest2, setup({}, [k](EeContext&) { place_choice(k, {{.h0 = 1}, {.h0 = kEnd}}); },
                                         choice_writes()));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kR + 0x124), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kR + 0x128), 0u);
  EXPECT_EQ(rd32(kR + 0x108), 0u);
  EXPECT_EQ(rd32(kR + 0xFC), 0u);
  EXPECT_EQ(rd16(kR + 0x06), 0xFFFFu);
  EXPECT_EQ(rd32(kR + 0x5C), 0x12345678u);
  EXPECT_EQ(o.cycles, 15u);
}

// A positive mode: a new descriptor makes a choice; the command goes out
// only while the own level equals the trigger.
TEST_F(Scan, APositiveModeIssuesTheChosenEntryAtItsTrigger) {
  const std::vector<Entry> list = {{.h0 = 0x0007, .code = 3, .lo = 4}, {.h0 = kEnd}};
  const struct {
    const char* what;
    Choice k;
    u32 draw;          // the choice's gate draw
    bool chooses;
    bool issues;
  } cases[] = {
      {"new descriptor, at the trigger", {1, 0, 0, 20, 5, 0}, 0x100, true, true},
      {"new descriptor, before the trigger", {1, 0, 0, 20, 4, 0}, 0x100, true, false},
      {"new descriptor, gate draw above 0xB32", {1, 0, 0, 20, 5, 5}, 0xB33, false, true},
      {"new descriptor, counter blocked", {1, 0, -1, 20, 5, 5}, 0, false, true},
      {"new descriptor, counter at its limit", {1, 0, 19, 20, 5, 5}, 0, false, true},
      {"new descriptor, a limit with bit 15 set", {1, 0, 0, -32768, 5, 5}, 0x100, false, true},
      {"same descriptor", {1, kDesc, 0, 20, 5, 5}, 0, false, true},
      {"same descriptor, off the trigger", {1, kDesc, 0, 20, 5, 6}, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Choice k = c.k;
    const harness::Outcome o = harness::checked_run(
        kTest2, setup({c.draw, 0}, [k, &list](EeContext&) { place_choice(k, list); }, choice_writes()));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kR + 0x5C), 40u);
    EXPECT_EQ(rd32(kR + 0x6C), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kR + 0x50), 0u);
    EXPECT_EQ(rd32(kR + 0x4C), 0u);
    if (c.chooses) {
      EXPECT_EQ(rd32(kR + 0x128), kList);
      EXPECT_EQ(rd32(kR + 0x124), 5u);
      EXPECT_EQ(rd32(kR + 0xFC), static_cast<u32>(k.counter + 1));
      EXPECT_EQ(rd32(kR + 0x108), kDesc);
    } else {
      EXPECT_EQ(rd32(kR + 0xFC), static_cast<u32>(k.counter));
    }
    if (c.issues) {
      // The command of entry code 7 with the side table's word 3.
      EXPECT_EQ(rd32(kR + 0x8C), 0xC0DE0003u);
    } else {
      EXPECT_EQ(rd16(kR + 0x06), 0u);
      EXPECT_EQ(rd32(kR + 0x8C), 0x5555u);
    }
  }
}

// The trigger is the chosen entry's unsigned byte +0x0B plus 1.
TEST_F(Scan, AChosenTriggerByteWithBit7Set) {
  const std::vector<Entry> list = {{.h0 = 0x0007, .code = 3, .lo = 0x80}, {.h0 = kEnd}};
  const Choice k{1, 0, 0, 20, 0x81, 0};
  const harness::Outcome o = harness::checked_run(
      kTest2, setup({0x100, 0}, [k, &list](EeContext&) { place_choice(k, list); }, choice_writes()));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kR + 0x124), 0x81u);
  EXPECT_EQ(rd32(kR + 0x128), kList);
  EXPECT_EQ(rd32(kR + 0xFC), 1u);
  EXPECT_EQ(rd32(kR + 0x8C), 0xC0DE0003u);
}

// The kept entry's halves +0 and +6 are unsigned, the own block's side +0x20
// signed: side -1 takes the word below the side words, and a code with bit
// 15 set the table's word 0x8001. Code 0x8003 only sets the byte, keeping
// a3 the entry's first half.
TEST_F(Scan, TheKeptEntryIssuesWithItsUnsignedHalvesAndSignedSide) {
  constexpr u32 kFarTable = 0x340000;
  const struct {
    const char* what;
    u16 h0;
    bool by_byte;  // 0x8003: the byte +0x12B set and the bits cleared
  } cases[] = {{"a plain code", 0x0007, false}, {"code 0x8003", 0x8003, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Choice k{1, kDesc, 0, 20, 5, 5};
    const std::vector<Entry> list = {{.h0 = c.h0, .code = 0x8001}};
    const auto init = [k, list](EeContext&) {
      place_choice(k, list);
      ram(kOwn + 0x12B)[0] = 0x5A;
      wr16(kOwn + 0x20, 0xFFFF);
      wr32(gp_word(kSideWords) - 4, kTable);
      wr32(gp_word(kSideWords) - 4 + 0x40000, kFarTable);  // as if side 0xFFFF
      wr32(kTable + 4 * 0x8001, 0x51DE8001);
      wr32(kTable + 4 * 0x8001 - 0x40000, 0xBAD08001);      // as if code -0x7FFF
      wr32(kFarTable + 4 * 0x8001, 0xBAD0FFFF);
    };
    const harness::Outcome o = harness::checked_run(kTest2, setup({}, init, choice_writes()));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    if (c.by_byte) {
      EXPECT_EQ(o.ctx.gpr[a1].lo, sx(0x51DE8001u));
      EXPECT_EQ(ram(kOwn + 0x12B)[0], 1u);
      EXPECT_EQ(rd16(kR + 0x06), 0u);
      EXPECT_EQ(rd32(kR + 0x8C), 0x5555u);
      EXPECT_EQ(o.ctx.gpr[a3].lo, 0x8003u);
    } else {
      EXPECT_EQ(ram(kOwn + 0x12B)[0], 0x5Au);
      EXPECT_EQ(rd32(kR + 0x8C), 0x51DE8001u);
    }
  }
}

TEST_F(Scan, AFailedChoiceBlocksFurtherOnes) {
  const Choice k{1, 0, 0, 20, 5, 5};
  const std::vector<Entry> list = {{.h0 = 1, .test = 0}, {.h0 = kEnd}};
  harness::checked_run(kTest2, setup({0x100}, [k, &list](EeContext&) { place_choice(k, list); }, choice_writes()));
  EXPECT_EQ(rd32(kR + 0xFC), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kR + 0x124), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kR + 0x128), 0u);
  EXPECT_EQ(rd32(kR + 0x108), 0u);
  EXPECT_EQ(rd16(kR + 0x06), 0u);
  // The next run finds the counter blocked: no draw, no new choice.
  const Choice blocked{1, 0, -1, 20, 5, -1};
  const harness::Setup again =
      setup({0x100}, [blocked, &list](EeContext&) { place_choice(blocked, list); }, choice_writes());
  harness::checked_run(kTest2, again);
  EXPECT_EQ(u16_random::calls(), 0u);
  // The choice's own blocks: the counter test and the return.
  EXPECT_EQ(harness::own_cycles(kTest2, kChoose, kTest2, again).own, 11u);
  EXPECT_EQ(rd32(kR + 0xFC), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kR + 0x128), kList);
}

// A negative mode: one random pick per descriptor, below the threshold.
TEST_F(Scan, ANegativeModePicksOncePerDescriptor) {
  const std::vector<Entry> list = {{.h0 = 0x0009, .kind = 0}, {.h0 = kEnd}};
  const struct {
    const char* what;
    u32 seen;
    u32 draw;
    bool picks;
    bool cleared;
  } cases[] = {{"new descriptor, draw below", 0, 0x7FF, true, false},
               {"new descriptor, draw at the threshold", 0, 0x800, false, false},
               {"same descriptor", kDesc, 0, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Choice k{-1, c.seen, 3, 20, 0, 0};
    const harness::Outcome o =
        harness::checked_run(kTest2, setup({c.draw, 0}, [k, &list](EeContext&) { place_choice(k, list); },
                                           choice_writes()));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kR + 0x108), kDesc);
    EXPECT_EQ(rd32(kR + 0xFC), c.seen == kDesc ? 3u : 2u);
    // A pick issues the entry's code with the word 0; no pick keeps both.
    EXPECT_EQ(rd32(kR + 0x8C), c.picks ? 0u : 0x5555u);
    if (!c.picks) {
      EXPECT_EQ(rd16(kR + 0x06), c.cleared ? 0u : 0xFFFFu);
    }
  }
}

// A negative mode: the threshold R+0x35A is signed (bit 15 set: no pick),
// and a pick finding nothing clears the bits.
TEST_F(Scan, ANegativeModesThresholdAndAnEmptyPick) {
  const struct {
    const char* what;
    std::vector<Entry> list;
    u16 threshold;
    bool picks;  // the pick runs
  } cases[] = {{"a threshold with bit 15 set", {{.h0 = 0x0009}, {.h0 = kEnd}}, 0x8000, false},
               {"nothing to pick", {{.h0 = 0x0009, .test = 0}, {.h0 = kEnd}}, 0x800, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Choice k{-1, 0, 3, 20, 0, 0};
    const std::vector<Entry> list = c.list;
    const u16 threshold = c.threshold;
    const harness::Outcome o = harness::checked_run(kTest2, setup({0x7FF, 0}, [k, list, threshold](EeContext&) {
                                                                place_choice(k, list);
                                                                wr16(kR + 0x35A, threshold);
                                                              }, choice_writes()));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kR + 0x108), kDesc);
    EXPECT_EQ(rd32(kR + 0xFC), 2u);
    EXPECT_EQ(rd32(kR + 0x8C), 0x5555u);
    EXPECT_EQ(rd16(kR + 0x06), c.picks ? 0u : 0xFFFFu);
    EXPECT_EQ(u16_random::calls(), 1u);
  }
}

// ---- 0x382AD8 the slot table fill ----------------------------------------------------

constexpr u32 kFill = 0x382AD8, kFillEnd = 0x3835A0;
constexpr u32 kList2 = 0x300400, kDesc2 = 0x300900, kSideTab = 0x320000, kCodes = 0x310000, kRecs = 0x318000;
constexpr u32 kBarred = 0x0E, kKept = 0x0D;  // entry codes with a barred and a kept-once code record
constexpr u16 kBareRecord = 0x0F;  // its record's word +0x04 is 0xFF000000: no bit below 24 set
constexpr u16 kHighCode = 0x8021, kFarIndex = 0x8002;  // a code and a pool index with bit 15 set

struct FillCase {
  const char* what;
  std::vector<Entry> list1, list2, pool;
  Side side;
  std::vector<u32> draws;  // the first one gives the pass-over flag
  u32 link_code = 1;       // the side table's word for this code names the second list
  bool same_descriptor = false;
  u32 cycles = 0;
  std::vector<Entry> far_pool = {};  // pool entries from index kFarIndex (bit 15 set)
  u32 slot_cycles = 0, flag_cycles = 0;  // the charges of the two scans for slots, where a row states them          // the charges of the run, where a row states them
  i16 own_side = 0;  // the own block's half +0x20, which picks the side table's word
};

// The side table word a wrong (unsigned) read of side -1 would take: a
// table naming only the own descriptor.
constexpr u32 kWrongSideTab = 0x328000;

void place_fill(const FillCase& k) {
  place(k.list1, k.pool, k.side);
  for (std::size_t i = 0; i < k.list2.size(); ++i) put(kList2 + 14 * static_cast<u32>(i), k.list2[i]);
  wr32(kR + 0x88, kDesc);
  wr32(kR + 0x10, kCodes);
  for (u32 code = 0; code < 0x1300; ++code) wr32(kCodes + 4 * code, kRecs + 16 * (code & 0xFF));
  wr32(kCodes + 4 * kHighCode, kRecs + 16 * (kHighCode & 0xFF));
  for (std::size_t i = 0; i < k.far_pool.size(); ++i) put(kPool + 14 * (kFarIndex + static_cast<u32>(i)), k.far_pool[i]);
  for (u32 i = 0; i < 0x100; ++i)
    wr32(kRecs + 16 * i + 4, i == kBarred ? 0x00800000u : i == kBareRecord ? 0xFF000000u : 0x00400001u);
  wr32(kR + 0x90, kRecs + 16 * kKept);
  wr32(kR + 0xBC, 0);
  wr32(kR + 0xAC, 0x5555);
  wr16(kOwn + 0x20, static_cast<u16>(k.own_side));
  wr32(gp_word(kSideWords) + 4 * static_cast<u32>(k.own_side), kSideTab);
  if (k.own_side < 0) {
    wr32(gp_word(kSideWords) + 4 * static_cast<u32>(static_cast<u16>(k.own_side)), kWrongSideTab);
    for (u32 i = 0; i < 0x1300; ++i) wr32(kWrongSideTab + 4 * i, kDesc);
  }
  const u32 linked = k.same_descriptor ? kDesc : kDesc2;
  for (u32 i = 0; i < 0x1300; ++i) wr32(kSideTab + 4 * i, i == k.link_code ? linked : kDesc);
  wr32(kSideTab + 4 * k.link_code, linked);
  wr32(kDesc2 + 0x0C, kList2);
  u16_support::fill_pattern(kSlotTable, kSlots * kSlotBytes, 9);
}

struct FillResult {
  std::vector<u8> slots;
  u32 count = 0;
  u32 draws = 0;
};

// The code rules of the fill and the scans for slots, drawing through `draw`.
template <class Draw>
bool code_rule(u32 e, const Side& side, Draw& draw) {
  const i32 sl = side.slot;
  const u16 code = rd16(e + 6);
  if (code == 0xEE3) return !(side.mode != 0 && sl == 4);
  if (code == 0x181 || code == 0x197) return side.word3dc != 0;
  if (code == 0x3BC) return sl != 0 || (draw() & 0x70) == 0;
  if (code == 0x4CA) return false;
  if (code == 0x1245 || code == 0x1253) return (sl != 0 && sl != 13) || (draw() & 0x70) == 0;
  if (code == 0x1246 || code == 0x1255) return sl != 0 && sl != 13;
  if (code == 0x1262) return sl != 4 || (draw() & 0x70) != 0;
  return true;
}

// Steps 1 to 8 as the description gives them, on a copy of the slot table.
FillResult fill_model(const FillCase& k) {
  FillResult out;
  out.slots.assign(ram(kSlotTable), ram(kSlotTable) + kSlots * kSlotBytes);
  const auto draw = [&]() { return k.draws[std::min<std::size_t>(out.draws++, k.draws.size() - 1)]; };
  bool pass_over = (draw() & 7) != 0 || k.side.mode != 0;
  bool full = false;
  u32 n = 0;
  const auto put_word = [&](u32 slot, u32 off, u32 v) { std::memcpy(&out.slots[12 * slot + off], &v, 4); };
  const auto rule = [&](u32 e) { return code_rule(e, k.side, draw); };
  const auto examine = [&](u32 e, bool second) {
    if (second && ram(e)[0xB] >= 2) return;
    if (!(ram(e)[0xB] <= k.side.level && k.side.level <= ram(e)[0xC])) return;
    if (ram(e)[2] == kFailingSlot) return;
    if (!rule(e) || ram(e)[4] == 0) return;
    if (n > 179) {
      full = true;
      return;
    }
    const u32 p = rd32(kCodes + 4 * rd16(e + 6));
    put_word(n, 4, p);
    if (rd32(p + 4) & 0x800000) return;
    if (pass_over && p == rd32(kR + 0x90)) {
      pass_over = false;
      return;
    }
    out.slots[12 * n] = 0;
    out.slots[12 * n + 1] = 0;
    put_word(n, 8, e);
    ++n;
  };
  u32 s0 = 0;
  const auto walk = [&](u32 list, bool second) {
    u32 a = list;
    s0 = a;
    if (rd16(a) == kEnd) return;
    while (!full) {
      if (rd16(a) == kGroup) {
        s0 = kPool + 14 * rd16(a + 6);
        for (u32 i = 0; i < ram(a)[0xD] && !full; ++i, s0 += 14) examine(s0, second);
      } else {
        s0 = a;
        examine(s0, second);
      }
      if (full) return;
      a += 14;
      if (rd16(a) == kEnd) return;
    }
  };
  walk(kList, false);
  if (!full && ram(s0)[0xB] <= k.side.level && k.side.level <= ram(s0)[0xC]) {
    const u32 d = rd32(rd32(gp_word(kSideWords) + 4 * static_cast<u32>(k.own_side)) + 4 * rd16(s0 + 6));
    if (d != rd32(kOwn + 0xC0)) walk(rd32(d + 0x0C), true);
  }
  out.count = n;
  return out;
}

std::vector<FillCase> fill_cases() {
  const Entry end{.h0 = kEnd, .code = 1};
  const Entry end_out{.h0 = kEnd, .code = 1, .lo = 200};  // the link's bounds fail on it
  const auto group = [](u16 first, u8 n) { return Entry{.h0 = kGroup, .code = first, .count = n}; };
  std::vector<Entry> big(200, Entry{.code = 3});
  const std::vector<u16> codes = {0xEE3, 0x181, 0x197, 0x3BC, 0x4CA, 0x1245, 0x1253,
                                  0x1246, 0x1255, 0x1262, 0x1262, 0x20};
  const u8 ncodes = static_cast<u8>(codes.size());
  std::vector<Entry> rules_pool, rules1{group(0, ncodes)}, rules2{group(0, ncodes)};
  for (u16 code : codes) rules_pool.push_back({.code = code});
  for (u16 code : codes) rules1.push_back({.code = code});
  for (u16 code : codes) rules2.push_back({.code = code});
  rules1.push_back({.code = 1});
  rules1.push_back(end);
  rules2.push_back(end);
  std::vector<u32> toggles{0};
  for (int i = 0; i < 40; ++i) toggles.push_back(i % 2 ? 0x00 : 0x10);
  const std::vector<Entry> bounds_pool = {
      {.code = 0x21, .lo = 0x80}, {.code = 0x22, .hi = 9}, {.code = 0x23, .lo = 10, .hi = 10},
      {.code = 0x24, .hi = 0x7F}, {.code = 0x25, .lo = 1, .hi = 10}, {.code = 0x26, .lo = 2},
      {.slot = kFailingSlot, .code = 0x27}, {.code = kBarred}, {.code = kBareRecord}};
  std::vector<Entry> bounds1{group(0, 9)}, bounds2{group(0, 9)};
  for (const Entry& e : bounds_pool) bounds1.push_back(e);
  for (const Entry& e : bounds_pool) bounds2.push_back(e);
  bounds1.push_back({.code = 1});
  bounds1.push_back(end);
  bounds2.push_back(end);
  return {
      {"an empty first list links to the second",
       {end},
       {{.code = 2, .lo = 0}, {.code = 3, .lo = 1}, {.code = 4, .lo = 2}, end},
       {}, {}, {0}},
      {"an empty first list whose end fails the bounds", {end_out}, {{.code = 2}, end}, {}, {}, {0}},
      {"the side table names the own descriptor", {end}, {{.code = 2}, end}, {}, {}, {0}, 1, true},
      {"a group of count 0, singles, a refused slot, a failing test",
       {group(0, 0), {.code = 5}, {.slot = kFailingSlot, .code = 6}, {.test = 0, .code = 7}, {.code = 8, .lo = 11},
        end},
       {end}, {{.code = 9}}, {}, {0}},
      {"a barred code record still writes +0x04",
       {{.code = kBarred}, {.code = 5}, end}, {end}, {}, {}, {0}},
      {"the pass-over acts once", {{.code = kKept}, {.code = kKept}, {.code = kKept}, end}, {end}, {}, {}, {1}},
      {"no pass-over without the draw's bits or the mode", {{.code = kKept}, {.code = kKept}, end}, {end}, {}, {}, {8}},
      {"the mode halfword sets the pass-over", {{.code = kKept}, {.code = kKept}, end}, {end}, {}, {.mode = 1}, {8}},
      {"a group ends the first walk: the link reads the pool entry after it",
       {group(0, 2), end}, {{.code = 2}, end}, {{.code = 5}, {.code = 6}, {.code = 1}}, {}, {0}},
      {"code rules with draws",
       {{.slot = 1, .code = 0x3BC}, {.slot = 1, .code = 0x3BC}, {.slot = 5, .code = 0x1262}, end},
       {end}, {}, {.slot = 0}, {0, 0x10, 0x00, 0x10}},
      {"180 slots: the next suitable entry ends the fill", {group(0, 200), end}, {{.code = 2}, end}, big, {}, {0}},
      {"the table full in the second walk", {group(0, 170), end}, {group(0, 20), end}, big, {}, {0}, 3},
      // Each code rule in all four copies: a group of the codes and the codes
      // as singles in both walks, on sides that give each rule both answers.
      {"code rules, slot 4 with the mode", rules1, rules2, rules_pool, {.slot = 4, .mode = 1}, toggles},
      {"code rules, slot 0 with R+0x3DC", rules1, rules2, rules_pool, {.slot = 0, .word3dc = 1}, toggles},
      {"code rules, slot 13 with the mode", rules1, rules2, rules_pool, {.slot = 13, .mode = 1}, toggles},
      {"code rules, slot 4 without the mode, drawn the other way", rules1, rules2, rules_pool, {.slot = 4},
       {0, 0, 0x10}},
      // Bounds at level 10: a lower bound with bit 7 set, an upper one below,
      // both at the level; in the second walk lower bounds 1 and 2.
      {"bounds at and beside the level", bounds1, bounds2, bounds_pool, {}, {0}},
      // A level below 0: every entry and the link fail their lower bound.
      {"a negative level", {group(0, 2), {.code = 5}, {.code = 1}, end}, {{.code = 2}, end},
       {{.code = 3}, {.code = 4}}, {.level = -2}, {0}, 1, false, 122, {}, 106, 106},
      {"a code and a pool index with bit 15 set",
       {{.code = kHighCode}, group(kFarIndex, 2), {.code = 1}, end}, {{.code = kHighCode}, group(kFarIndex, 2), end},
       {}, {}, {0}, 1, false, 0, {{.code = 6}, {.code = kHighCode}}},
      // The pass-over met in each of the four copies, with entries before it.
      {"the pass-over in the first walk's group", {group(0, 3), {.code = kKept}, {.code = 1}, end}, {end},
       {{.code = 5}, {.code = kKept}, {.code = kKept}}, {}, {1}},
      {"the pass-over in the second walk's group", {{.code = 1}, end}, {group(0, 3), end},
       {{.code = 5}, {.code = kKept}, {.code = kKept}}, {}, {1}},
      {"the pass-over in the second walk's singles", {{.code = 1}, end},
       {{.code = 5}, {.code = kKept}, {.code = kKept}, end}, {}, {}, {1}},
      // A failing entry test in the group and single copies of both walks.
      {"failing entry tests in both walks", {group(0, 3), {.code = 8}, {.test = 0, .code = 9}, {.code = 1}, end},
       {group(3, 2), {.test = 0, .code = 0x0A}, {.code = 0x0B}, end},
       {{.code = 5}, {.test = 0, .code = 6}, {.code = 7}, {.code = 0x11}, {.test = 0, .code = 0x12}}, {}, {0}},
      // Level 0: the second walk's lower bound 1 fails in both copies.
      {"level 0 against the second walk's lower bound 1", {{.code = 1}, end},
       {group(0, 2), {.code = 3, .lo = 1}, {.code = 4}, end}, {{.code = 5, .lo = 1}, {.code = 6}}, {.level = 0}, {0}},
      // Groups of 0 and of 0x81 entries in the second walk.
      {"groups of 0 and 0x81 entries in the second walk", {{.code = 1}, end},
       {group(0, 0), {.code = 3}, group(0, 0x81), end}, std::vector<Entry>(0x81, Entry{.code = 2}), {}, {0}},
      // The link's upper bound below 0x80: at 20 the link holds, at 5 it fails.
      {"the link's upper bound 20", {{.code = 1, .hi = 20}, end}, {{.code = 2}, end}, {}, {}, {0}},
      {"the link's upper bound 5", {{.code = 1, .hi = 5}, end}, {{.code = 2}, end}, {}, {}, {0}},
      // The link by a code with bit 15 set, and by own side -1.
      {"the link by a code with bit 15 set", {{.code = kHighCode}, end}, {{.code = 2}, end}, {}, {}, {0},
       kHighCode},
      {"the link for own side -1", {{.code = 1}, end}, {{.code = 2}, {.code = 3}, end}, {}, {}, {0}, 1, false, 0, {},
       0, 0, -1},
      // For the flag scan: a group of 0x81 whose last entry's code record
      // has the flag, and a refused selector on a flagged code.
      {"a group of 0x81 entries, the flag on its last", {group(0, 0x81), end}, {end},
       [] {
         std::vector<Entry> pool(0x81, Entry{.code = 3});
         pool[0x80].code = 4;
         return pool;
       }(),
       {}, {0}},
      {"a refused selector on a flagged code", {{.slot = kFailingSlot, .code = 0x28}, {.code = 3}, end}, {end}, {},
       {}, {0}},
      // 180 slots filled, then a suitable single in either walk.
      {"180 slots, then a single of the first walk", {group(0, 180), {.code = 3}, {.code = 1}, end},
       {{.code = 2}, end}, big, {}, {0}},
      {"180 slots, then a single of the second walk", {group(0, 175), {.code = 1}, end},
       {{.code = 2}, {.code = 2}, {.code = 2}, {.code = 2}, {.code = 2}, {.code = 2}, end}, big, {}, {0}},
  };
}

TEST_F(Scan, FillFollowsTheDescription) {
  for (const FillCase& k : fill_cases()) {
    SCOPED_TRACE(k.what);
    place_fill(k);
    const FillResult want = fill_model(k);
    const harness::Outcome o = harness::checked_run(
        kFill, setup(k.draws, [&k](EeContext&) { place_fill(k); }, {{kSlotTable, kSlots * kSlotBytes}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want.count);
    for (u32 i = 0; i < kSlots * kSlotBytes; ++i) {
      ASSERT_EQ(ram(kSlotTable)[i], want.slots[i]) << "slot " << i / 12 << " byte " << i % 12;
    }
    EXPECT_EQ(u16_random::calls(), want.draws);
    EXPECT_EQ(rd32(kR + 0xAC), 0x5555u);  // R+0xBC = 0 leaves it
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
    if (k.cycles != 0) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// The path of an empty first list whose end fails the link's bounds.
TEST_F(Scan, FillChargesOfTheShortestPath) {
  const FillCase k = fill_cases()[1];
  const harness::Outcome o = harness::checked_run(
      kFill, setup(k.draws, [&k](EeContext&) { place_fill(k); }, {{kSlotTable, kSlots * kSlotBytes}}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.cycles, 57u);
}

// With R+0xBC set the fill ends with the freeing pass over the slots it
// filled, given that test: filled slots it frees do not count as accepted.
TEST_F(Scan, FillEndsWithTheFreeingPass) {
  const FillCase k = fill_cases()[0];
  place_fill(k);
  const FillResult want = fill_model(k);
  ASSERT_EQ(want.count, 2u);
  const harness::Outcome o = harness::checked_run(kFill, setup(k.draws, [&k](EeContext&) {
    place_fill(k);
    wr32(kR + 0xBC, 0x383ED8);  // bit 14 of the entry clear
    wr32(kR + 0xB0, 7);
  }, {{kSlotTable, kSlots * kSlotBytes}, {kR + 0xAC, 8}}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 2u);
  EXPECT_EQ(rd32(kR + 0xAC), 2u);
  EXPECT_EQ(rd32(kR + 0xB0), 7u);
  for (u32 i = 0; i < 2; ++i) EXPECT_EQ(rd16(kSlotTable + 12 * i), 0xFFFFu) << i;
  EXPECT_EQ(std::memcmp(ram(kSlotTable + 24), want.slots.data() + 24, kSlots * kSlotBytes - 24), 0);
}

// ---- 0x3835A0 / 0x3838B0 the scans for slots -------------------------------------------

constexpr u32 kSlotScan = 0x3835A0, kFlagScan = 0x3838B0, kSlotsEnd = 0x383B88;

// The common walk and tests of both scans as the description gives them:
// `slots` fills the table (from R+0x88's list), else the flag of bit
// 0x400000 (from the own descriptor's list).
FillResult slots_model(const FillCase& k, bool slots, u32& flag) {
  FillResult out;
  out.slots.assign(ram(kSlotTable), ram(kSlotTable) + kSlots * kSlotBytes);
  flag = 0;
  const auto draw = [&]() { return k.draws[std::min<std::size_t>(out.draws++, k.draws.size() - 1)]; };
  const auto rule = [&](u32 e) { return code_rule(e, k.side, draw); };
  const auto suitable = [&](u32 e) {
    return ram(e)[0xB] <= k.side.level && k.side.level <= ram(e)[0xC] && ram(e)[2] != kFailingSlot && rule(e) &&
           ram(e)[4] != 0;
  };
  const u32 list = slots ? rd32(rd32(kR + 0x88) + 0x0C) : rd32(rd32(kOwn + 0xC0) + 0x0C);
  u32 n = 0;
  if (rd16(list) == kEnd) return out;
  for (u32 a = list;; a += 14) {
    std::vector<u32> group;
    if (rd16(a) == kGroup) {
      for (u32 i = 0; i < ram(a)[0xD]; ++i) group.push_back(kPool + 14 * (rd16(a + 6) + i));
    } else {
      group.push_back(a);
    }
    for (u32 e : group) {
      if (!suitable(e)) continue;
      const u32 p = rd32(kCodes + 4 * rd16(e + 6));
      if (!slots) {
        if (rd32(p + 8) & 0x400000) {
          flag = 1;
          break;
        }
        continue;
      }
      if (n >= 180) break;
      std::memcpy(&out.slots[12 * n + 4], &p, 4);
      if (rd32(p + 4) & 0x800000) continue;
      if ((rd16(e) & 0x4000) && rd32(kR + 0x3E0) == 0) continue;
      out.slots[12 * n] = out.slots[12 * n + 1] = 0;
      std::memcpy(&out.slots[12 * n + 8], &e, 4);
      ++n;
    }
    if (rd16(a + 14) == kEnd) break;
  }
  out.count = n;
  return out;
}

TEST_F(Scan, SlotAndFlagScansFollowTheDescription) {
  std::vector<FillCase> cases = fill_cases();
  const Entry end{.h0 = kEnd};
  const std::vector<Entry> bit14 = {{.h0 = 0x4001}, {.h0 = 0x0002}, {.h0 = 0x4003}, end};
  cases.push_back({"bit 14 entries without R+0x3E0", bit14, {end}, {}, {}, {0}});
  cases.push_back({"bit 14 entries with R+0x3E0", bit14, {end}, {}, {}, {0}});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FillCase& k = cases[i];
    SCOPED_TRACE(k.what);
    const bool with_3e0 = i + 1 == cases.size();
    const auto init = [&k, with_3e0](EeContext&) {
      place_fill(k);
      wr32(kR + 0x3E0, with_3e0 ? 1 : 0);
      // The flag scan walks the own descriptor's list: the same list.
      for (u32 code = 0; code < 0x100; ++code)
        wr32(kRecs + 16 * code + 8, (code % 3) == 1 ? 0x00400000u : 0x00000001u);
    };
    init(ps2::live_context);
    u32 flag = 0;
    const FillResult want = slots_model(k, true, flag);
    harness::Outcome o = harness::checked_run(kSlotScan, setup(k.draws, init, {{kSlotTable, kSlots * kSlotBytes}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want.count);
    for (u32 b = 0; b < kSlots * kSlotBytes; ++b)
      ASSERT_EQ(ram(kSlotTable)[b], want.slots[b]) << "slot " << b / 12 << " byte " << b % 12;
    EXPECT_EQ(u16_random::calls(), want.draws);
    if (k.slot_cycles != 0) {
      EXPECT_EQ(o.cycles, k.slot_cycles);
    }
    init(ps2::live_context);
    const FillResult walked = slots_model(k, false, flag);
    o = harness::checked_run(kFlagScan, setup(k.draws, init, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, flag);
    EXPECT_EQ(u16_random::calls(), walked.draws);
    if (k.flag_cycles != 0) {
      EXPECT_EQ(o.cycles, k.flag_cycles);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
  }
}

// An empty list: 0 from both without a call.
TEST_F(Scan, SlotScansOfAnEmptyList) {
  const FillCase k{"empty", {{.h0 = kEnd}}, {{.h0 = kEnd}}, {}, {}, {0}};
  for (const u32 routine : {kSlotScan, kFlagScan}) {
    const harness::Outcome o = harness::checked_run(routine, setup({}, [&k](EeContext&) { place_fill(k); }, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, routine == kSlotScan ? 37u : 36u);  // the frame and list tests, the return
  }
}

// ---- the entry sweep ----------------------------------------------------------------

TEST_F(Scan, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kPick, kScanEnd}, {kFill, kSlotsEnd}});
  EXPECT_EQ(mine.size() - 1, 25u + 26 + 14);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         u16_random::answer({1});
                         place_fill({"sweep", {{.h0 = 1}, {.h0 = kEnd}}, {{.h0 = kEnd}}, {}, {}, {0}});
                         for (u32 r : {a0, a1, a2, a3, v0, v1, s0, s1, s3, s4}) c.gpr[r].lo = kList;
                         c.gpr[s3].lo = kArray;
                         c.gpr[s4].lo = kArray;
                         c.gpr[s2].lo = 0;
                         c.gpr[s5].lo = 0x8000;
                         c.gpr[s6].lo = 0x8004;
                         c.gpr[fp].lo = kPool;
                         // The slot scans' walk registers.
                         const u32 at = harness::sweep_address();
                         if (at >= kSlotScan && at < kSlotsEnd) {
                           for (u32 r : {s0, s5, s6}) c.gpr[r].lo = kList;
                           c.gpr[s1].lo = 1;
                           c.gpr[s2].lo = at < kFlagScan ? kSlotTable : kOwn;
                           c.gpr[s4].lo = kOwn;
                           c.gpr[s7].lo = at < kFlagScan ? 0 : 13;
                           c.gpr[fp].lo = at < kFlagScan ? kCodes : 4;
                           c.gpr[s3].lo = 4;
                           c.gpr[t0].lo = 1;
                         }
                       },
                   .max_dispatches = 500,
                   .writes = choice_writes() + Spans{{kArray, 0x40}, {kList, 0x40}, {kSlotTable, kSlots * kSlotBytes}},
                   .frame = 0xE0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
