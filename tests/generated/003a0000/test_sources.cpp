// The effect spawner at a source object 0x3A2758 of unit 0x3A0000 (with the
// harness probes): tasks through the real task pool of unit 0x344000 and
// the kind descriptors and parameter entries of unit 0x340000; the key-track
// lookup 0x3A9488, the random number 0x40FBD0 and the arc tangent 0x407B28
// are scripted recording stubs. Descriptors, key tracks, parameter and mode
// entries and the default bytes are game data: fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <cstring>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/task_pool.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kSpawn = 0x3A2758, kSpawnEnd = 0x3A2BC0;
constexpr u32 kTrackLookup = 0x3A9488, kRandom = 0x40FBD0, kAtan2 = 0x407B28, kCounting = 0x3A2470;
constexpr u32 kKeepSize = 0x3A05F8, kPathTask = 0x3A06F0, kLimitTask = 0x3A23E0;
constexpr u32 kDescriptors = 0x8BF350, kParams = 0x436688, kModes = 0x437AC0, kDefaultBytes = 0x5F6220;
constexpr u32 kMode = kGp - 0x743A;
constexpr u32 kSource = 0x250000, kSet = 0x220000, kTrack = 0x230000;
constexpr float kHeading = 0.625f, kArgument = 3.5f;
constexpr u32 kRecords = 6;

u32 descriptor(u32 kind) { return kDescriptors + 8 * kind; }
u32 param(u32 n) { return kParams + 24 * n; }
u32 mode_entry(u32 mode) { return kModes + 12 * mode; }

// A case's game data.
struct World {
  u16 mode = 5;
  i32 y = -200;                        // the source's y word
  std::array<i16, 4> counts{2, 2, 2, 2};  // halfword +4 of kinds 0-3
  bool no_set = false;                 // the word of every kind's descriptor 0
  i16 mode_count = 2;                  // +0 of the mode's entry
  u32 records = kRecords;
  u32 random = 7;
};

void place_world(const World& w) {
  task_pool::build(kGp, kPoolRecords, w.records, kPoolMark);
  wr16(kMode, w.mode);
  wr32(kSource, 100);
  wr32(kSource + 4, static_cast<u32>(w.y));
  wr32(kSource + 8, 300);
  wr16(kSource + 0x10, 3);
  wr16(kSource + 0x14, 4);
  for (u32 k = 0; k < 4; ++k) {
    wr32(descriptor(k), w.no_set ? 0 : kSet);
    wr16(descriptor(k) + 4, static_cast<u16>(w.counts[k]));
  }
  for (const u32 n : {0x24u, 0x25u, 0x26u})
    for (u32 j = 0; j < 6; ++j) wr32(param(n) + 4 * j, j == 3 ? 0x100 * n + 3 : bits(static_cast<float>(n) + 0.25f * j));
  for (const u32 m : {5u, 10u, 13u}) {
    wr16(mode_entry(m), static_cast<u16>(w.mode_count));
    wrf(mode_entry(m) + 4, 8.0f);
    wr32(mode_entry(m) + 8, 0x44332211 + m);
  }
  wr32(kDefaultBytes, 0xDDCCBBAA);
  wr16(kTrack, 5);
  wr16(kTrack + 0x34, 0x1234);
  wr16(kTrack + 0x36, 3);
  harness::script(kTrackLookup, {.v0 = kTrack, .f0 = 0, .writes = {}});
  harness::script(kRandom, {.v0 = w.random, .f0 = 0, .writes = {}});
  harness::script(kAtan2, {.v0 = 0, .f0 = bits(kHeading), .writes = {}});
}

harness::Setup setup(u32 selector, u32 word, const World& w) {
  return {.init = unit_test::from_marked(kSp, kGp,
                                         [=](EeContext& c) {
                                           c.gpr[a0].lo = selector;
                                           c.gpr[a1].lo = kSource;
                                           c.gpr[a2].lo = word;
                                           c.fpr[12] = bits(kArgument);
                                           place_world(w);
                                         }),
          .memory = {{ram(kPoolRecords), kRecords * task_pool::kRecordBytes}},
          .writes = pool_writes(w.records)};
}

class Sources : public UnitTest<0x3A0000, 0x340000, 0x344000, 0x3A8000, 0x404000, 0x40C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// The fields every task of the spawner has (record r, variant v).
void expect_task(u32 r, u32 routine, u32 kind, u32 variant) {
  EXPECT_EQ(rd32(r + 0x08), routine);
  EXPECT_EQ(rd32(r + 0x14), 1u);
  expect_fields(r, {{0x30, kTrack + 0x38},
                    {0x34, 5, true},
                    {0x36, 0, true},
                    {0x38, variant, true},
                    {0x3A, kind, true},
                    {0x3C, 0x1234, true},
                    {0x40, 3, true},
                    {0xB0, 0x80}});
  EXPECT_EQ(rdf(r + 0x20), 100.0f);
  EXPECT_EQ(rdf(r + 0x24), 200.0f);
  EXPECT_EQ(rdf(r + 0x28), -300.0f);
  EXPECT_EQ(rdf(r + 0x94), kHeading);
  EXPECT_EQ(rdf(r + 0xA4), kArgument);
}

// Selectors 0-2: a task of 0x3A05F8 per key track of the selector's kind,
// with the parameter entry's fields, b+0x4C = 40 and b+0x96 = 30.
TEST_F(Sources, SelectorsZeroToTwoTakeTheirKindAndParameters) {
  const struct {
    u32 selector, kind, param;
  } cases[] = {{0, 0, 0x24}, {1, 3, 0x26}, {2, 1, 0x25}, {0x10001, 3, 0x26}};  // only the low 16 bits count
  for (const auto& k : cases) {
    SCOPED_TRACE(k.selector);
    World w;
    w.counts[k.kind] = 3;
    const harness::Outcome o = harness::checked_run(kSpawn, setup(k.selector, 0, w));
    ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const u32 r = pool_record(i);
      expect_task(r, kKeepSize, k.kind, i);
      for (u32 j = 0; j < 3; ++j) EXPECT_EQ(rd32(r + 0x50 + 4 * j), rd32(param(k.param) + 4 * j));
      EXPECT_EQ(rd32(r + 0x60), 0x100 * k.param + 3);
      EXPECT_EQ(rd32(r + 0x64), rd32(param(k.param) + 0x10));
      EXPECT_EQ(rd32(r + 0x68), rd32(param(k.param) + 0x14));
      EXPECT_EQ(rd32(r + 0x6C), 40u);
      EXPECT_EQ(rd16(r + 0xB6), 30u);
    }
    // The arc tangent of (3, -4), then one track lookup a task.
    ASSERT_GE(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kAtan2);
    EXPECT_EQ(flt(o.calls[0].f12), 3.0f);
    EXPECT_EQ(flt(o.calls[0].f13), -4.0f);
    ASSERT_EQ(calls_to(o, kTrackLookup), 3u);
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(o.calls[1 + i].a[0], kSet);
      EXPECT_EQ(o.calls[1 + i].a[1], i);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at,
                                                 sp, gp, ra}));
  }
}

// Selector 3 with a2 != 0: three tasks of 0x3A06F0 of kind 2 whatever the
// count, the variant the random number's remainder by the kind's count
// (a count of 0 reports the divide guard and keeps the random number);
// b+0x40 = 0, b+0x96 = 100, the bytes C and f20 from the mode's entry
// unless the y word is below -500.
TEST_F(Sources, SelectorThreeWithAWordMakesThreeTasks) {
  const struct {
    const char* what;
    i32 y;
    i16 count;
    u32 variant;
    bool guarded;
    u32 bytes;
    float value;
  } cases[] = {
      {"the mode's entry", -200, 3, 7 % 3, false, 0x44332211 + 5, 400.0f / 8.0f},
      {"y -500 still takes it", -500, 3, 1, false, 0x44332211 + 5, 50.0f},
      {"y -501 keeps the defaults", -501, 3, 1, false, 0xDDCCBBAA, 400.0f},
      {"a count of 0", -200, 0, 7, true, 0x44332211 + 5, 50.0f},
      // the y word's bound is signed: a positive y is above -500
      {"y 5 takes it", 5, 3, 1, false, 0x44332211 + 5, 50.0f},
      // the count is a signed halfword: 7 mod -3 is 1 (mod 65533 it would be 7)
      {"a count of -3", -200, -3, 1, false, 0x44332211 + 5, 50.0f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    testsupport::StderrCapture err;
    World w;
    w.y = k.y;
    w.counts[2] = k.count;
    const harness::Outcome o = harness::checked_run(kSpawn, setup(3, 1, w));
    ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const u32 r = pool_record(i);
      EXPECT_EQ(rd32(r + 0x08), kPathTask);
      EXPECT_EQ(rd16(r + 0x38), k.variant);
      EXPECT_EQ(rd16(r + 0x3A), 2u);
      EXPECT_EQ(rdf(r + 0x24), static_cast<float>(-k.y));
      EXPECT_EQ(rd32(r + 0x60), 0u);
      EXPECT_EQ(rd32(r + 0x70), k.bytes);
      EXPECT_EQ(rdf(r + 0x68), k.value);
      EXPECT_EQ(rd16(r + 0xB6), 100u);
    }
    EXPECT_EQ(calls_to(o, kRandom), 3u);
    EXPECT_EQ(calls_to(o, kCounting), 0u);
    const std::vector<std::string> lines = err.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("break at 0x003A2A70") != std::string::npos; }) > 0,
              k.guarded);
  }
}

// A negative draw keeps its sign in the remainder: -7 mod 3 is -1, stored
// as 0xFFFF and handed to the lookup zero-extended.
TEST_F(Sources, SelectorThreeWithANegativeDraw) {
  World w;
  w.random = static_cast<u32>(-7);
  w.counts[2] = 3;
  const harness::Outcome o = harness::checked_run(kSpawn, setup(3, 1, w));
  ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 3u);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd16(pool_record(i) + 0x38), 0xFFFFu) << i;
  ASSERT_EQ(calls_to(o, kTrackLookup), 3u);
  for (const harness::StubCall& k : o.calls)
    if (k.target == kTrackLookup) {
      EXPECT_EQ(k.a[1], 0xFFFFu);
    }
}

// Selector 3 with a2 = 0: the count from the mode's entry, and in modes 10
// and 13 one task of 0x3A2470 first at (x, 100.0, -z).
TEST_F(Sources, SelectorThreeWithoutTheWordTakesTheModesCount) {
  const struct {
    u16 mode;
    bool counting;
  } cases[] = {{5, false}, {10, true}, {13, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    World w;
    w.mode = k.mode;
    w.mode_count = 2;
    const harness::Outcome o = harness::checked_run(kSpawn, setup(3, 0, w));
    const u32 first = k.counting ? 1 : 0;
    ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), first + 2);
    if (k.counting) {
      EXPECT_EQ(rd32(pool_record(0) + 0x08), kLimitTask);
      EXPECT_EQ(rdf(pool_record(0) + 0x20), 100.0f);
      EXPECT_EQ(rdf(pool_record(0) + 0x24), 100.0f);
      EXPECT_EQ(rdf(pool_record(0) + 0x28), -300.0f);
    }
    for (u32 i = 0; i < 2; ++i) {
      const u32 r = pool_record(first + i);
      EXPECT_EQ(rd32(r + 0x08), kPathTask);
      EXPECT_EQ(rd32(r + 0x70), 0x44332211u + k.mode);
      EXPECT_EQ(rdf(r + 0x68), 50.0f);
    }
    (void)o;
  }
}

// What makes nothing: selectors outside 0-3 (bit 7 before the arc tangent),
// a kind with no key-track set (the mode's task of 0x3A2470 still comes
// first), a count of 0 or below.
TEST_F(Sources, CasesThatCreateNothing) {
  const struct {
    const char* what;
    u32 selector, word;
    World w;
    u32 atan2_calls, tasks;
  } cases[] = {
      {"selector 4", 4, 0, {}, 1, 0},
      {"selector -1", 0xFFFF, 0, {}, 0, 0},
      {"selector 0x80", 0x80, 0, {}, 0, 0},
      {"selector 0x81", 0x81, 0, {}, 0, 0},
      {"no set", 1, 0, {.no_set = true}, 1, 0},
      {"no set, mode 13", 3, 0, {.mode = 13, .no_set = true}, 1, 1},
      {"count 0", 2, 0, {.counts = {2, 0, 2, 2}}, 1, 0},
      {"count -1", 0, 0, {.counts = {-1, 2, 2, 2}}, 1, 0},
      {"the mode's count 0", 3, 0, {.mode_count = 0}, 1, 0},
      {"the mode's count -1", 3, 0, {.mode_count = -1}, 1, 0},
      // bit 7 clear, but -32764 is not below 4 unsigned
      {"selector 0x8004", 0x8004, 0, {}, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kSpawn, setup(k.selector, k.word, k.w));
    EXPECT_EQ(calls_to(o, kAtan2), k.atan2_calls);
    EXPECT_EQ(calls_to(o, kTrackLookup), 0u);
    EXPECT_EQ(task_pool::records(task_pool::kRunHead).size(), k.tasks);
  }
}

// An exhausted pool skips that variant; the loop keeps its count. Charges:
// 106 around the loop (selector 1), 70 a pass with a task and 13 without.
TEST_F(Sources, AnExhaustedPoolSkipsVariants) {
  World w;
  w.counts[3] = 3;
  w.records = 1;
  const harness::Outcome o = harness::checked_run(kSpawn, setup(1, 0, w));
  ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), 1u);
  expect_task(pool_record(0), kKeepSize, 3, 0);
  EXPECT_EQ(calls_to(o, kTrackLookup), 1u);
  // 30, the call 10, the selector 4, 2, 2, 7, 4, 3, the parameter 3, 3, 3,
  // 10, 1, 2, 2, the last test 5 and the return 15.
  EXPECT_EQ(harness::own_cycles(kSpawn, kSpawn, kSpawnEnd, setup(1, 0, w)).own, 106u + 70 + 2 * 13);
}

TEST_F(Sources, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kSpawn, kSpawnEnd}});
  ASSERT_EQ(mine.size() - 1, 13u);
  EXPECT_EQ(mine[1], 181u);
  harness::Setup s = setup(1, 0, World{});
  s.init = [base = s.init](EeContext& c) {
    base(c);
    c.gpr[s0].lo = 1;
    c.gpr[s1].lo = kSource;
    c.gpr[s2].lo = pool_record(0);
    c.gpr[s3].lo = 3;
    c.gpr[s4].lo = descriptor(3);
    c.gpr[s5].lo = 1;
    c.gpr[s6].lo = 0;
    c.gpr[s7].lo = 0;
    c.gpr[fp].lo = kKeepSize;
    const u32 at = harness::sweep_address();
    c.gpr[v0].lo = at == 0x3A2A88   ? kTrack
                   : at == 0x3A2A30 ? pool_record(0)
                   : at == 0x3A2844 ? descriptor(3)
                                    : mode_entry(5);
  };
  s.max_dispatches = 1000;
  s.frame = 0xF0;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
