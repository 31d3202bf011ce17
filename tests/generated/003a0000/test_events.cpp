// The event log of unit 0x3A0000 (with the harness probes) against a model
// of its two rings and save slots written here: random sequences of every
// operation, guest memory, the log's state and the replayed calls of
// 0x35BF10 (unit 0x358000, the test's own recording stand-in, which also
// keeps each call's argument block) agreeing after every operation; then
// the edges the description names, and the charges.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/support/capture_stderr.h"

namespace {

// One replayed call: a0, a1 and the argument block but its four bytes at
// +0x0C, which replay leaves as the stack had them.
struct Replayed {
  u32 a0, a1;
  std::array<u8, 24> block;
  bool operator==(const Replayed&) const = default;
};
std::vector<Replayed> g_replayed;

std::array<u8, 24> block_at(u32 a) {
  std::array<u8, 24> b;
  std::memcpy(b.data(), guest_ram::ram(a), 24);
  std::memset(b.data() + 0x0C, 0, 4);
  return b;
}

}  // namespace

void unit_00358000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x358000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == 0x35BF10)
    g_replayed.push_back({static_cast<u32>(c.gpr[ee_regs::a0].lo), static_cast<u32>(c.gpr[ee_regs::a1].lo),
                          block_at(static_cast<u32>(c.gpr[ee_regs::a2].lo))});
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00358000)

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kReset = 0x3A2FB8, kEnable = 0x3A2FE8, kAppend = 0x3A2FF8, kStartGroup = 0x3A30B8,
              kDisable = 0x3A3108, kSetPosition = 0x3A3110, kReplay = 0x3A3148, kSave = 0x3A3240,
              kRestore = 0x3A3330, kEnd = 0x3A3438;
constexpr u32 kGroups = 0x8C48C0, kRecords = 0x8C4C80, kSlotGroups = 0x8C5220, kSlotRecords = 0x8C7020;
constexpr u32 kGroupBytes = 0x3C0, kRecordBytes = 0x5A0;
constexpr u32 kArea = kGroups, kAreaBytes = kSlotRecords + 8 * 1440 - kGroups;
constexpr u32 kState = kGp - 0x6418, kStateBytes = 0x14;  // enabled, current, replay, count, write
constexpr u32 kBlock = 0x250000;

// The log as the description tells it, on a copy of its memory.
struct Model {
  std::vector<u8> mem;  // kArea on
  u16 enabled = 0, count = 0;
  u32 current = 0, replay = 0, write = 0;
  std::vector<Replayed> calls;

  bool inside(u32 a) const { return a >= kArea && a - kArea < kAreaBytes; }
  u8* at(u32 a) { return inside(a) ? &mem[a - kArea] : guest_ram::ram(a); }
  u32 w32(u32 a) {
    u32 v;
    std::memcpy(&v, at(a), 4);
    return v;
  }
  void put32(u32 a, u32 v) { std::memcpy(at(a), &v, 4); }
  void copy(u32 to, u32 from, u32 n) { std::memmove(at(to), at(from), n); }

  static u32 wrap_record(u32 r) { return r - kRecords >= kRecordBytes ? kRecords : r; }
  static u32 wrap_group(u32 g) { return g - kGroups >= kGroupBytes ? kGroups : g; }

  void reset() {
    put32(kGroups, kRecords);
    enabled = 1;
    put32(kGroups + 4, 0);
    current = kGroups;
    write = kRecords;
    count = 0;
  }
  void append(u32 a0, u32 a1) {
    if (enabled == 0) return;
    if (++count > 60) return;
    put32(current + 4, w32(current + 4) + 1);
    copy(write, kBlock, 12);
    copy(write + 0x10, kBlock + 0x10, 6);
    *at(write + 0x16) = static_cast<u8>(a0);
    *at(write + 0x17) = static_cast<u8>(a1);
    write = wrap_record(write + 24);
  }
  void start_group() {
    if (enabled == 0) return;
    u32 g = current + 8;
    if (g - kGroups >= kGroupBytes) {
      g = kGroups;
      count = 0;
    }
    current = g;
    put32(g + 4, 0);
    put32(g, write);
  }
  void set_position(u32 k) {
    u32 p = current - 8 * static_cast<u32>(static_cast<i16>(k));
    if (static_cast<i32>(p - kGroups) < 0) p += kGroupBytes;
    replay = p;
  }
  void replay_group(u32 flag) {
    if ((flag & 0xFFFF) == 0) return;
    i16 n;
    std::memcpy(&n, at(replay + 4), 2);
    u32 r = w32(replay);
    for (; n > 0; n = static_cast<i16>(n - 1)) {
      Replayed k{*at(r + 0x16), *at(r + 0x17), {}};
      std::memcpy(k.block.data(), at(r), 24);
      std::memset(k.block.data() + 0x0C, 0, 4);
      std::memset(k.block.data() + 0x16, 0, 2);  // the block's +0x16 on is the stack's
      calls.push_back(k);
      r = wrap_record(r + 24);
    }
    replay = wrap_group(replay + 8);
  }
  void save(u32 s) {
    if (s & 0xFFF8) return;  // refused, as restore refuses
    const u32 slot = static_cast<u32>(static_cast<i16>(s));
    copy(kSlotRecords + 1440 * slot, kRecords, kRecordBytes);
    u32 from = current, to = kSlotGroups + 960 * slot + 0x3B8;
    for (u32 j = 0; j < 120; ++j, to -= 8) {
      copy(to, from, 8);
      from -= 8;
      if (static_cast<i32>(from) < static_cast<i32>(kGroups)) from += kGroupBytes;
    }
  }
  void restore(u32 s, u32 k) {
    if (s & 0xFFF8) return;
    const u32 slot = static_cast<u32>(static_cast<i16>(s));
    copy(kRecords, kSlotRecords + 1440 * slot, kRecordBytes);
    copy(kGroups, kSlotGroups + 960 * slot, kGroupBytes);
    replay = 0x8C4C78 - 8 * static_cast<u32>(static_cast<i16>(k));
  }

  // Guest memory and the state words from the model.
  void store() {
    std::memcpy(guest_ram::ram(kArea), mem.data(), kAreaBytes);
    guest_ram::wr16(kState, enabled);
    guest_ram::wr32(kState + 4, current);
    guest_ram::wr32(kState + 8, replay);
    guest_ram::wr16(kState + 0xC, count);
    guest_ram::wr32(kState + 0x10, write);
  }
  testing::AssertionResult agrees() const {
    if (std::memcmp(guest_ram::ram(kArea), mem.data(), kAreaBytes) != 0) {
      for (u32 i = 0; i < kAreaBytes; ++i)
        if (guest_ram::ram(kArea)[i] != mem[i]) {
          char at[32];
          std::snprintf(at, sizeof at, "memory differs at 0x%06X", kArea + i);
          return testing::AssertionFailure() << at;
        }
    }
    if (guest_ram::rd16(kState) != enabled) return testing::AssertionFailure() << "enabled";
    if (guest_ram::rd32(kState + 4) != current) return testing::AssertionFailure() << "current group";
    if (guest_ram::rd32(kState + 8) != replay) return testing::AssertionFailure() << "replay position";
    if (guest_ram::rd16(kState + 0xC) != count) return testing::AssertionFailure() << "count";
    if (guest_ram::rd32(kState + 0x10) != write) return testing::AssertionFailure() << "write position";
    std::vector<Replayed> seen = g_replayed;
    for (Replayed& k : seen) std::memset(k.block.data() + 0x16, 0, 2);
    if (seen != calls) return testing::AssertionFailure() << "replayed " << seen.size() << " calls, " << calls.size() << " expected";
    return testing::AssertionSuccess();
  }
};

class Events : public UnitTest<0x3A0000, 0x358000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // A run of `routine` from the model's memory and state (restored for each
  // mode) with a0-a2 = x, y, z.
  static harness::Setup setup(const Model& m, u32 x, u32 y, u32 z) {
    return {.init = unit_test::from_marked(kSp, kGp,
                                           [m, x, y, z](EeContext& c) {
                                             c.gpr[a0].lo = x;
                                             c.gpr[a1].lo = y;
                                             c.gpr[a2].lo = z;
                                             Model(m).store();
                                             g_replayed.clear();
                                           }),
            .memory = {{ram(kArea), kAreaBytes}, {ram(kState), kStateBytes}},
            .writes = {{kArea, kAreaBytes}, {kState, kStateBytes}}};
  }
  // One operation in the three modes; the plain run's result left in guest memory.
  static harness::Outcome op(const Model& m, u32 routine, u32 x = 0, u32 y = 0, u32 z = kBlock) {
    return harness::checked_run(routine, setup(m, x, y, z));
  }
  static u64 own(const Model& m, u32 routine, u32 x = 0, u32 y = 0) {
    return harness::own_cycles(routine, routine, kEnd, setup(m, x, y, kBlock)).own;
  }
};

// Random records; every group, in the ring and the slots, naming a record
// of the ring and a count of 0-3, so that a restored ring replays records.
Model fresh_model(std::mt19937& rng) {
  Model m;
  m.mem.resize(kAreaBytes);
  for (u8& b : m.mem) b = static_cast<u8>(rng());
  for (u32 area = 0; area < 9; ++area) {
    const u32 groups = area == 0 ? kGroups : kSlotGroups + 960 * (area - 1);
    for (u32 j = 0; j < 120; ++j) {
      m.put32(groups + 8 * j, kRecords + 24 * (rng() % 60));
      m.put32(groups + 8 * j + 4, rng() % 4);
    }
  }
  m.enabled = 0;
  m.reset();
  return m;
}

void random_block(std::mt19937& rng) {
  for (u32 i = 0; i < 24; ++i) *guest_ram::ram(kBlock + i) = static_cast<u8>(rng());
}

// Random sequences of every operation; after each, the guest agrees with
// the model.
TEST_F(Events, RandomSequencesAgreeWithTheModel) {
  for (const u32 seed : {1u, 7u, 42u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    Model m = fresh_model(rng);
    m.store();
    ASSERT_TRUE(op(m, kReset).finished);
    for (u32 step = 0; step < 1500; ++step) {
      SCOPED_TRACE(step);
      // Few resets and disables, so that passes of the group ring fill up.
      const u32 pick = rng() % 1000 < 997 ? rng() % 99 : 99;
      m.calls.clear();
      if (pick < 40) {
        random_block(rng);
        const u32 x = rng() & 0x1FFFF, y = rng() & 0x1FFFF;
        op(m, kAppend, x, y);
        m.append(x, y);
      } else if (pick < 60) {
        op(m, kStartGroup);
        m.start_group();
      } else if (pick < 68) {
        const u32 k = (rng() % 140) - 5;
        op(m, kSetPosition, k);
        m.set_position(k);
      } else if (pick < 80) {
        const u32 flag = std::array<u32, 4>{0, 1, 0x10000, 0xFFFF}[rng() % 4];
        op(m, kReplay, flag);
        m.replay_group(flag);
      } else if (pick < 85) {
        const u32 s = (rng() % 12) - 2;
        op(m, kSave, s);
        m.save(s);
      } else if (pick < 90) {
        const u32 s = (rng() % 12) - 2, k = rng() % 10;
        op(m, kRestore, s, k);
        m.restore(s, k);
      } else if (pick < 92) {
        op(m, kDisable);
        m.enabled = 0;
      } else if (pick < 99) {
        op(m, kEnable);
        m.enabled = 1;
      } else {
        op(m, kReset);
        m.reset();
      }
      ASSERT_TRUE(m.agrees());
    }
  }
}

// The edges: the 61st append of a pass dropped while the count rises, until
// the group ring wraps; the 60th wrapping the write position; set position
// 0 and past the ring's start; replay of an empty group and with flag 0;
// restore refusing slots 8 and -1; save refusing them too (its own choice);
// restore with k = 0 pointing at the newest saved group.
TEST_F(Events, TheLogsEdges) {
  std::mt19937 rng(3);
  Model m = fresh_model(rng);
  random_block(rng);
  for (u32 i = 0; i < 61; ++i) {
    op(m, kAppend, i, 0);
    m.append(i, 0);
  }
  ASSERT_TRUE(m.agrees());
  EXPECT_EQ(rd16(kState + 0xC), 61u);
  EXPECT_EQ(rd32(kGroups + 4), 60u);
  EXPECT_EQ(rd32(kState + 0x10), kRecords);  // the 60th wrapped it
  for (u32 g = 0; g < 119; ++g) {
    op(m, kStartGroup);
    m.start_group();
  }
  op(m, kAppend, 1, 2);
  m.append(1, 2);
  EXPECT_EQ(rd32(m.current + 4), 0u);  // still dropped: the ring has not wrapped
  op(m, kStartGroup);
  m.start_group();
  EXPECT_EQ(m.current, kGroups);
  EXPECT_EQ(rd16(kState + 0xC), 0u);
  op(m, kAppend, 1, 2);
  m.append(1, 2);
  EXPECT_EQ(rd32(kGroups + 4), 1u);
  ASSERT_TRUE(m.agrees());
  // Positions: k = 0 the current group, k = 1 from the ring's start its end.
  op(m, kSetPosition, 0);
  EXPECT_EQ(rd32(kState + 8), kGroups);
  op(m, kSetPosition, 1);
  EXPECT_EQ(rd32(kState + 8), kGroups + kGroupBytes - 8);
  m.set_position(1);
  // An empty group only advances; flag 0 does nothing.
  m.put32(m.replay + 4, 0);
  m.calls.clear();
  op(m, kReplay, 0);
  m.replay_group(0);
  EXPECT_TRUE(m.agrees());
  EXPECT_EQ(rd32(kState + 8), kGroups + kGroupBytes - 8);
  op(m, kReplay, 1);
  m.replay_group(1);
  EXPECT_TRUE(g_replayed.empty());
  EXPECT_EQ(rd32(kState + 8), kGroups);
  EXPECT_TRUE(m.agrees());
  // Refused slots leave everything as it was.
  for (const u32 s : {8u, 0xFFFFu, 0x10008u}) {
    SCOPED_TRACE(s);
    op(m, kRestore, s, 0);
    EXPECT_TRUE(m.agrees());
    op(m, kSave, s, 0);
    EXPECT_TRUE(m.agrees());
  }
  // Save then restore with k = 0: the next replay is the newest saved group.
  op(m, kSave, 5);
  m.save(5);
  EXPECT_EQ(rd32(kSlotGroups + 960 * 5 + 0x3B8), m.w32(m.current));
  op(m, kRestore, 5, 0);
  m.restore(5, 0);
  EXPECT_EQ(rd32(kState + 8), 0x8C4C78u);
  EXPECT_TRUE(m.agrees());
  m.calls.clear();
  op(m, kReplay, 1);
  m.replay_group(1);
  EXPECT_EQ(g_replayed.size(), 1u);
  EXPECT_TRUE(m.agrees());
  // k is a signed halfword: 0xFFFF puts the position one group past the
  // newest saved one.
  m.calls.clear();
  op(m, kRestore, 5, 0xFFFF);
  m.restore(5, 0xFFFF);
  EXPECT_EQ(rd32(kState + 8), 0x8C4C80u);
  EXPECT_TRUE(m.agrees());
  // A group count of 0x8001 is negative: nothing replayed, the position on.
  m.replay = kGroups + 16;
  m.put32(kGroups + 16 + 4, 0x8001);
  m.calls.clear();
  op(m, kReplay, 1);
  m.replay_group(1);
  EXPECT_TRUE(g_replayed.empty());
  EXPECT_EQ(rd32(kState + 8), kGroups + 24);
  EXPECT_TRUE(m.agrees());
  // Any enabled flag but 0 appends, 0x8000 too.
  m.enabled = 0x8000;
  m.count = 0;
  op(m, kAppend, 3, 4);
  m.append(3, 4);
  EXPECT_EQ(rd16(kState + 0xC), 1u);
  EXPECT_TRUE(m.agrees());
}

// Charges: each routine's blocks; replay 30 a record, save 21 a record and
// 14 a group, restore 21 and 13.
TEST_F(Events, Charges) {
  std::mt19937 rng(5);
  Model m = fresh_model(rng);
  EXPECT_EQ(own(m, kReset), 12u);
  EXPECT_EQ(own(m, kEnable), 3u);
  EXPECT_EQ(own(m, kDisable), 2u);
  EXPECT_EQ(own(m, kAppend, 1, 2), 3u + 5 + 26 + 2);
  EXPECT_EQ(own(m, kStartGroup), 3u + 7 + 4 + 2);
  EXPECT_EQ(own(m, kSetPosition, 0), 10u + 2);
  EXPECT_EQ(own(m, kSetPosition, 1), 10u + 1 + 2);
  EXPECT_EQ(own(m, kSave, 0), 3u + 9 + 21 * 60 + 11 + 14 * 120 + 2);
  EXPECT_EQ(own(m, kSave, 8), 3u + 2);
  EXPECT_EQ(own(m, kRestore, 0, 0), 3u + 13 + 21 * 60 + 7 + 13 * 120 + 5 + 2);
  EXPECT_EQ(own(m, kRestore, 9, 0), 3u + 2);
  EXPECT_EQ(own(m, kReplay, 0), 9u + 7);
  m.replay = kGroups;
  for (const u32 n : {0u, 1u, 3u}) {
    SCOPED_TRACE(n);
    m.put32(kGroups + 4, n);
    EXPECT_EQ(own(m, kReplay, 1), n == 0 ? 9u + 4 + 8 + 7 : 9u + 4 + 1 + 30 * n + 8 + 7);
  }
}

TEST_F(Events, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kReset, kEnd}});
  ASSERT_EQ(mine.size() - 1, 15u);
  EXPECT_EQ(mine[1], 216u);
  std::mt19937 rng(9);
  const Model m = fresh_model(rng);
  harness::Setup s{.init =
                       [m](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // Each loop's registers at its head: a save's (a1 the slot's
                         // records, a2 the ring, a3 the record; t4, t5, t7 the
                         // groups), a restore's (a2, a3, t0; t4, t5, t6), a replay's.
                         const bool restore = harness::sweep_address() >= kRestore;
                         c.gpr[a0].lo = 1;
                         c.gpr[a1].lo = restore ? 0 : kSlotRecords;
                         c.gpr[a2].lo = restore ? kSlotRecords : kRecords;
                         c.gpr[a3].lo = restore ? kRecords : 0;
                         c.gpr[t0].lo = 0;
                         c.gpr[t4].lo = restore ? 0 : kGroups;
                         c.gpr[t5].lo = kSlotGroups + 0x3B8;
                         c.gpr[t6].lo = kGroups;
                         c.gpr[t7].lo = 0;
                         c.gpr[s0].lo = kRecords;
                         c.gpr[s1].lo = 1;
                         Model(m).store();
                       },
                   .max_dispatches = 1000,
                   .writes = {{kArea, kAreaBytes}, {kState, kStateBytes}},
                   .frame = 0x70};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
