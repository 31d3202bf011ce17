// The routines that start a catalog record for an object record R with its
// partner P, 0x368398-0x368957 of unit 0x368000 (with the harness probes),
// running the unit's own view lookup 0x368218, code remapping 0x36BE08,
// 0x36BD98 and the catalog step update 0x36A428, which both records' closed
// gate (+0x127 = 0) makes return at once, but in the runs that open R's.
// Every other unit is a recording stub. Fixtures: the views, the remapping
// table's word for code 6, the flag array and globals by gp, the override
// records, the catalog records' byte +0x18, the table at 0x46BE78 and, for
// the open gate, the case table's word for code 0x10.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/object_records.h"
#include "runtime/clock.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace object_records;
using L = kit::UnitInfo<0x368000>;
using u14_checks::element;
using u14_checks::frame_slot;

constexpr u32 kByFlags = 0x368398, kPair = 0x368528, kByMode = 0x3685B8, kFixed = 0x368748, kGiven = 0x368818,
              kPending = 0x3688B0, kUpdate = 0x36A428;
constexpr u32 kRandom = 0x40FBD0, kSideTest = 0x3B6220, kStartStep = 0x3D29E8, kScan = 0x36C1A0;
constexpr u32 kR = object::kSlot0, kP = object::kSlot1;
constexpr u32 kGp = 0x700000, kSp = 0x1F0000;
constexpr u32 kFlags = kGp - 0x74B0, kCounter = kGp - 0x74D8, kGlobalMode = kGp - 0x71EC;
constexpr u32 kRemapTable = 0x4FFB40, kRemapTo0x10 = 0x36BEA4;  // code 6 answers 0x10
constexpr u32 kOverride = 0x600000, kNumberTable = 0x46BE78, kEntry = guarded::entry(321);
constexpr u32 kOverrideField = 0xB12C;

struct Override {
  u16 number = 0;
  i16 x = 0, z = 0;
  u16 value = 0;
};

// R (slot 0) and P (slot 1) with their views; both records' start-up fields
// marked, so that a field left alone shows.
void place_records() {
  for (const u32 o : {kR, kP}) {
    std::memset(ram(o), 0xA5, 0x530);
    wr32(o + kOverrideField, 0);
    ram(o)[0x127] = 0;  // the step update returns at once
  }
  wr16(kR + object::kSlotField, 0);
  wr16(kP + object::kSlotField, 1);
  wr16(kR + 0x1E, 0);  // object numbers
  wr16(kP + 0x1E, 1);
  u14_checks::place_views();
  wr32(kRemapTable + 4 * (6 - 2), kRemapTo0x10);
  std::memset(ram(kFlags), 0, 0x10);
  wr16(kCounter, 0);
  wr32(kGlobalMode, 1);
}

void place_override(u32 record, const Override& v) {
  wr32(record + kOverrideField, kOverride);
  wr16(kOverride + 4, v.number);
  wr16(kOverride + 6, static_cast<u16>(v.x));
  wr16(kOverride + 8, static_cast<u16>(v.z));
  wr16(kOverride + 0xA, v.value);
}

// What the routines may write of a record.
Spans record_writes(u32 o) {
  return {{o + 0x04, 4},  {o + 0x0C, 4},  {o + 0x1A, 2},  {o + 0x3C, 2},  {o + 0x40, 2},
          {o + 0xB8, 4},  {o + 0xBC, 2},  {o + 0xC0, 8},  {o + 0x130, 2}, {o + 0x178, 0x14},
          {o + 0x4D4, 4}, {o + 0x51C, 4}, {o + 0x524, 4}};
}

class Starters : public UnitTest<0x368000, 0x36C000, 0x40C000, 0x3B4000, 0x3D0000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    for (const u32 t : {kRandom, kSideTest, kStartStep}) harness::script(t, {0, 0, {}});
  }

  static harness::Setup setup(u32 mode_or_n, std::function<void(EeContext&)> more, Spans writes) {
    return {.init = from_marked(kSp, kGp,
                                [mode_or_n, more](EeContext& c) {
                                  place_records();
                                  c.gpr[a0].lo = kR;
                                  c.gpr[a1].lo = kP;
                                  c.gpr[a2].lo = mode_or_n;
                                  c.gpr[s0].hi = 0x5050505050505050ull;
                                  if (more) more(c);
                                }),
            .memory = {{ram(kR), 0x530}, {ram(kP), 0x530}},
            .writes = std::move(writes)};
  }

  // The closed gate of 0x36A428: its block to the test and its return path.
  static constexpr u64 kClosedUpdate = 10 + 7;
};

// What every starter leaves in R once Q is its current record: the state
// the catalog step update finds when it is entered.
enum class Made { current, pending };

void expect_started(u32 o, u32 q, u16 number, Made made = Made::current, u16 step = 1) {
  const bool pending_only = made == Made::pending;
  EXPECT_EQ(rd16(o + 0x184), number);
  EXPECT_EQ(rd32(o + object::kNext), q);
  EXPECT_EQ(rd32(o + object::kCurrent), pending_only ? 0xA5A5A5A5u : q);
  EXPECT_EQ(rd32(o + 0xB8), pending_only ? 0xA5A5A5A5u : q);
  EXPECT_EQ(rd16(o + 0xC6), made == Made::current ? 0u : 0xA5A5u);
  EXPECT_EQ(rd16(o + 0xC4), step);
  EXPECT_EQ(rd16(o + 0x178), 1u);
  EXPECT_EQ(rd16(o + 0x17E), 0u);
  EXPECT_EQ(rd16(o + 0x180), 0u);
  EXPECT_EQ(rd16(o + 0x182), 0u);
  EXPECT_EQ(rd32(o + 0x4D4), 0u);
}

std::vector<u32> store_addresses(const harness::Outcome& o, u32 record) {
  std::vector<u32> got;
  for (const harness::Span& s : o.stores)
    if (s.addr >= record && s.addr < record + object::kSize) got.push_back(s.addr - record);
  return got;
}

// ---- 0x3685B8 --------------------------------------------------------------------------------

TEST_F(Starters, TheModeChoosesTheRecordNumber) {
  const struct {
    const char* what;
    u32 a2;
    u16 side, before, counter;
    u16 want;
  } cases[] = {
      {"mode 0", 0, 0, 0x1234, 0, 0x12A2},
      {"mode 1", 1, 0, 0x1234, 0, 0x12A3},
      {"mode 2 from the low halfword", 0x7FFF0002u, 0, 0x1234, 0, 0x12A4},
      {"mode 3", 3, 0, 0x1234, 0, 0x12A5},
      {"mode 4 keeps the number", 4, 0, 0x1234, 0, 0x1234},
      {"mode -1 keeps the number", 0xFFFFu, 0, 0x1234, 0, 0x1234},
      {"mode 0 on side 0x21, counter 0", 0, 0x21, 0x1234, 0, 0x12A3},
      {"mode 0 on side 0x21, counter 4", 0, 0x21, 0x1234, 4, 0x12A4},
      {"mode 0 on side 0x21, counter 5", 0, 0x21, 0x1234, 5, 0x12A5},
      {"mode 0 on side 0x21, counter 0xFFFF", 0, 0x21, 0x1234, 0xFFFF, 0x12A3},
      {"mode 1 on side 0x21 takes no remainder", 1, 0x21, 0x1234, 5, 0x12A3},
      {"an invalid mode on side 0x21 with 0x12A2 kept", 7, 0x21, 0x12A2, 2, 0x12A5},
      {"an invalid mode on side 0x21 with another number", 7, 0x21, 0x12A1, 2, 0x12A1},
      {"side 0x121 is not 0x21", 0, 0x121, 0x1234, 1, 0x12A2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kByMode,
                                          setup(
                                              k.a2,
                                              [k](EeContext&) {
                                                wr16(kR + 0x2E, k.side);
                                                wr16(kR + 0x184, k.before);
                                                wr16(kCounter, k.counter);
                                              },
                                              record_writes(kR)));
    expect_started(kR, element(0, k.want), k.want);
    EXPECT_EQ(rd16(kR + 0x17A), 0x10u);  // remapped from 6
    EXPECT_EQ(rd16(kR + 0x17C), 0u);
    EXPECT_EQ(rd16(kR + 0x3C), 0xA5A5u);  // no override
    EXPECT_EQ(rd16(kR + 0x130), 0xA5A5u);
    EXPECT_EQ(rd16(kP + 0x184), 0xA5A5u);  // P is left alone
    EXPECT_TRUE(o.calls.empty());
    // The frame is gone at the transfer: 0x36A428 returns to the caller with a0 = R and a1 = P.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kR);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kP);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[s0].hi, 0x5050505050505050ull);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
  }
}

TEST_F(Starters, TheOverrideRecordIsAppliedAfterTheMode) {
  // x negative and z positive, then the other way round with a value below 0x8000.
  const Override overrides[] = {{.number = 0x0321, .x = -16, .z = 0x123, .value = 0x9ABC},
                                {.number = 0x0321, .x = 0x456, .z = -0x789, .value = 0x1ABC}};
  const struct {
    const char* what;
    u32 start, a2;
    u16 side;
  } cases[] = {
      {"0x3685B8 mode 2", kByMode, 2, 0},
      {"0x3685B8 over the remainder", kByMode, 0, 0x21},
      {"0x368748 over 0x12AC", kFixed, 0, 0},
  };
  for (const Override& v : overrides)
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.what << " x " << v.x);
    const harness::Outcome o = harness::checked_run(k.start,
                                          setup(
                                              k.a2,
                                              [&](EeContext&) {
                                                wr16(kR + 0x2E, k.side);
                                                place_override(kR, v);
                                              },
                                              record_writes(kR)));
    expect_started(kR, element(0, 0x321), 0x321);
    const u32 x = static_cast<u32>(static_cast<i32>(v.x)), z = static_cast<u32>(static_cast<i32>(v.z));
    EXPECT_EQ(rd32(kR + 0x04), x);
    EXPECT_EQ(rd32(kR + 0x51C), x);
    EXPECT_EQ(rd32(kR + 0x0C), z);
    EXPECT_EQ(rd32(kR + 0x524), z);
    for (const u32 f : {0x1Au, 0x40u, 0x3Cu}) EXPECT_EQ(rd16(kR + f), v.value) << f;
    // The override's stores in their order, then the start sequence's.
    const std::vector<u32> tail = {0x184, 0x04, 0x51C, 0x0C, 0x524, 0x1A, 0x40, 0x3C, 0xC6, 0x188, 0x178,
                                   0xC0,  0xB8, 0xC4,  0x17C, 0x17E, 0x182, 0x180, 0x17A, 0x4D4};
    std::vector<u32> got = store_addresses(o, kR);
    ASSERT_GE(got.size(), tail.size());
    got.erase(got.begin(), got.end() - static_cast<std::ptrdiff_t>(tail.size()));
    EXPECT_EQ(got, tail);
  }
}

TEST_F(Starters, TheStartSequencesStoreInTheirOrder) {
  const std::vector<u32> start = {0xC6, 0x188, 0x178, 0xC0, 0xB8, 0xC4, 0x17C, 0x17E, 0x182, 0x180};
  const struct {
    const char* what;
    u32 start, a2;
    u16 number;
    std::vector<u32> before, after;
    u64 cycles;
  } cases[] = {
      // Own blocks 10 + 2 + 4 + 5 + 3, 10, 7, 7; 0x368218 11, 0x36BE08 with 6: 11 + 7 + 1 + 5,
      // 0x36BD98 2.
      {"0x3685B8 mode 0", kByMode, 0, 0x12A2, {0x184}, {0x17A, 0x4D4}, 48 + 37},
      // Own blocks 10 + 3 + 3, 10, 7, 7 and the callees'.
      {"0x368748 without an override", kFixed, 0, 0x12AC, {0x184}, {0x17A, 0x4D4}, 40 + 37},
      // Own blocks 11, 10, 9, 7 and the callees'.
      {"0x368818 with 0x10123", kGiven, 0x10123, 0x123, {0x184}, {0x130, 0x131, 0x17A, 0x4D4}, 37 + 37},
      {"0x368818 with 0xFFFF0005", kGiven, 0xFFFF0005u, 5, {0x184}, {0x130, 0x131, 0x17A, 0x4D4}, 37 + 37},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // 0x368818 takes its number as given, an override record notwithstanding.
    const auto more = [&](EeContext&) {
      if (k.start == kGiven) place_override(kR, {.number = 0x321, .x = 1, .z = 2, .value = 3});
    };
    const harness::Outcome o = harness::checked_run(k.start, setup(k.a2, more, record_writes(kR)));
    expect_started(kR, element(0, k.number), k.number);
    std::vector<u32> want = k.before;
    want.insert(want.end(), start.begin(), start.end());
    want.insert(want.end(), k.after.begin(), k.after.end());
    EXPECT_EQ(store_addresses(o, kR), want);
    if (k.start == kGiven) {
      EXPECT_EQ(rd16(kR + 0x130), 0u);
    }
    EXPECT_EQ(o.cycles, k.cycles + kClosedUpdate);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
  }
}

TEST_F(Starters, WithRsGateOpenTheUpdateInstallsTheRecordAtOnce) {
  // The start leaves Q current and pending with step 1 and target 1; R's direction (0xA5A5) is
  // negative, so the end test ends the record at once and Q is installed over itself: its case
  // code 0x10 (remapped from 6) names the body 0x36AFAC through the case table.
  use_every_unit();
  const u32 q = element(0, 0x12A2);
  harness::Setup s = setup(
      0,
      [q](EeContext&) {
        ram(kR)[0x127] = 1;
        std::memset(ram(q), 0, catalog::kSize);
        ram(q)[catalog::kFirstByte] = 9;
        ram(q)[0x2C] = 3;  // two steps of interpolation
        wr32(0x4FFA80 + 4 * 0x10, 0x36AFAC);
        ram(kR)[0x4CE] = 0;
        wr16(kR + 0x3A, 0x0300);
        wr16(kR + 0x3C, 0x0100);
      },
      {{kR, 0x530}});
  const harness::Outcome o = harness::checked_run(kByMode, s);
  // Closed with the record number and the code; the body's set-up kind, value and increment;
  // the same data keeps the fill's restart flag 0xA5, so +0xC8 is 1.
  u14_checks::expect_fields(kR, {{object::kCurrent, 4, q}, {object::kNext, 4, 0}, {0x184, 2, 0xFFFF},
                                 {0x10C, 2, 0x12A2},       {0x176, 2, 0xA5A5},  {0x10E, 2, 0x10},
                                 {0x17A, 2, 0},            {0x11E, 1, 0xB},     {0x1A, 2, 0x0300},
                                 {0x15C, 2, 2},            {0x15E, 2, 0x100},   {0xBC, 2, 1},
                                 {0xC4, 2, 1},             {0xC8, 2, 1}});
  EXPECT_EQ(u12_unit::targets(o.calls), (std::vector<u32>{0x3D2A38, 0x370F28}));  // +0x148 = 0xA5A5: no search
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  (void)kUpdate;
}

// ---- 0x368528 --------------------------------------------------------------------------------

TEST_F(Starters, RsFlagsChooseTheModeForTheFirstStart) {
  const struct {
    u16 flags;
    u32 a2;
    u16 want;
  } cases[] = {{0x30, 3, 0x12A3}, {0x60, 3, 0x12A4}, {0xA0, 3, 0x12A2}, {0x20, 0, 0x12A5},
               {0x00, 0x50002, 0x12A4}, {0x0F, 0xFFFF, 0x1234}, {0xF0, 3, 0x12A2}, {0x50, 3, 0x12A3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.flags);
    const harness::Outcome o = harness::checked_run(kPair,
                                          setup(
                                              k.a2,
                                              [k](EeContext&) {
                                                wr16(kR + 0x1E, 2);
                                                wr16(kP + 0x1E, 3);
                                                wr32(kFlags + 8, 0xFFFF0000u | k.flags);
                                                wr32(kFlags + 12, 0x80);  // P's own flags do not count
                                                wr16(kR + 0x184, 0x1234);
                                              },
                                              record_writes(kR) + record_writes(kP)));
    expect_started(kR, element(0, k.want), k.want);
    // The partner's start with the same mode (its own number kept for an invalid one).
    if (k.want != 0x1234) {
      expect_started(kP, element(1, k.want), k.want);
    } else {
      EXPECT_EQ(rd16(kP + 0x184), 0xA5A5u);
    }
    // Both starts end in the step update, the second one for (P, R) with the frame released.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kP);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kR);
    EXPECT_EQ(o.ctx.gpr[s2].hi, harness::upper_mark(s2));  // the upper half as the run found it
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
    // Own blocks 27 to the call; 0x3685B8 as counted above, each followed by the closed update;
    // the return point's block 9.
    if (k.flags == 0x30) {
      EXPECT_EQ(o.cycles, 27u + 48u + 37u + kClosedUpdate + 9u + 48u + 37u + kClosedUpdate);
    }
  }
}

TEST_F(Starters, TheSecondStartIsThePartnersWithTheSameMode) {
  harness::Setup s = setup(
      0,
      [](EeContext& c) {
        c.gpr[sp].lo = kSp - 0x40;
        c.gpr[s0].lo = kR;
        c.gpr[s1].lo = kP;
        c.gpr[s2].lo = 1;  // the mode R's flags gave
        wr32(kFlags, 0x80);
        wr32(kFlags + 4, 0x80);
        for (u32 r = 0; r < 3; ++r) frame_slot(kSp - 0x40, r, 0x2000 + r);  // s0, s1, s2
        frame_slot(kSp - 0x40, 3, 0x1000);                                   // ra
      },
      record_writes(kP));
  s.frame = 0x40;
  const harness::Outcome o = harness::checked_run(0x368594, s);
  expect_started(kP, element(1, 0x12A3), 0x12A3);
  EXPECT_EQ(rd16(kR + 0x184), 0xA5A5u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, kP);
  EXPECT_EQ(o.ctx.gpr[a1].lo, kR);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x2000u);
  EXPECT_EQ(o.ctx.gpr[s1].lo, 0x2001u);
  EXPECT_EQ(o.ctx.gpr[s2].lo, 0x2002u);
}

// ---- 0x368398 --------------------------------------------------------------------------------

TEST_F(Starters, TheRecordByFlagsOrChance) {
  const struct {
    const char* what;
    u32 global;
    i16 object;
    u16 flag0, flag1;
    bool override;
    u16 side;
    u64 random, side_test;
    u16 want;
    std::vector<u32> calls;
  } cases[] = {
      {"global 0 ignores all else", 0, 0, 0x90, 0x90, true, 0x21, 1, 0, 5, {kSideTest}},
      {"global 2 as well", 2, 0, 0x90, 0x90, false, 0, 1, 0, 5, {kSideTest}},
      {"the override", 1, 0, 0x90, 0, true, 0, 0, 0, 0x444, {kSideTest}},
      {"0x30 tests 0x90 first", 1, 0, 0x30, 0, false, 0, 0, 0, 4, {kSideTest}},
      {"0x40", 1, 0, 0x40, 0, false, 0, 0, 0, 6, {kSideTest}},
      {"object 1 reads word 1", 1, 1, 0x40, 0x10, false, 0, 0, 0, 4, {kSideTest}},
      {"object -1 reads word 1", 1, -1, 0x10, 0x20, false, 0, 0, 0, 6, {kSideTest}},
      {"chance, odd", 1, 0, 0, 0, false, 0, 0x3, 0, 4, {kRandom, kSideTest}},
      {"chance, even", 1, 0, 0x0F, 0, false, 0, 0x7FFE, 0, 6, {kRandom, kSideTest}},
      {"side 0x21, the test says no", 1, 0, 0x80, 0, false, 0x21, 0, 0, 4, {kSideTest, kSideTest}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kRandom, {k.random, 0, {}});
    harness::script(kSideTest, {k.side_test, 0, {}});
    const harness::Outcome o = harness::checked_run(kByFlags,
                                          setup(
                                              0,
                                              [&](EeContext&) {
                                                wr32(kGlobalMode, k.global);
                                                wr16(kR + 0x1E, static_cast<u16>(k.object));
                                                wr32(kFlags, 0xFFFF0000u | k.flag0);
                                                wr32(kFlags + 4, 0xFFFF0000u | k.flag1);
                                                if (k.override) place_override(kR, {.number = 0x444});
                                                wr16(kR + 0x2A, k.side);
                                                ram(element(0, k.want))[catalog::kFirstByte] = 0x10;
                                              },
                                              record_writes(kR)));
    // The start step 1 (the second test 0) stored after the update.
    expect_started(kR, element(0, k.want), k.want);
    EXPECT_EQ(rd16(kR + 0x17A), 0x10u);
    EXPECT_EQ(rd16(kR + 0x17C), 0u);
    EXPECT_EQ(rd16(kR + 0xBC), 1u);
    EXPECT_EQ(rd32(kR + 0x04), 0xA5A5A5A5u);  // the override gives only its number
    std::vector<u32> calls;
    for (const harness::StubCall& c : o.calls) calls.push_back(c.target);
    EXPECT_EQ(calls, k.calls);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kR);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kP);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, gp, sp, ra}));
    // Own blocks and 0x368218 11, 0x36BE08 with 6: 24, 0x36BD98 2; the closed update and the
    // return point's block 9.
    if (k.global == 0) {
      EXPECT_EQ(o.cycles, 15u + 1u + 3u + 4u + 2u + 6u + 9u + 7u + 3u + 37u + kClosedUpdate + 9u);
    }
    if (k.flag0 == 0x30) {
      EXPECT_EQ(o.cycles,
                15u + 5u + 2u + 4u + 3u + 4u + 2u + 6u + 2u + 9u + 7u + 3u + 37u + kClosedUpdate + 9u);
    }
  }
}

TEST_F(Starters, TheSideTestThatSaysYesGivesNine) {
  harness::script(kSideTest, {1, 0, {}});
  harness::script(kStartStep, {7, 0, {}});
  const harness::Outcome o = harness::checked_run(kByFlags, setup(
                                                              0,
                                                              [](EeContext&) {
                                                                wr16(kR + 0x2A, 0x21);
                                                                ram(element(0, 9))[catalog::kFirstByte] = 0x60;
                                                              },
                                                              record_writes(kR)));
  expect_started(kR, element(0, 9), 9, Made::current, 6);  // b - 0x5A with b = 0x60, r = 7
  ASSERT_EQ(o.calls.size(), 4u);
  EXPECT_EQ(o.calls[0].target, kRandom);
  EXPECT_EQ(o.calls[1].target, kSideTest);
  EXPECT_EQ(o.calls[2].target, kSideTest);
  EXPECT_EQ(o.calls[3].target, kStartStep);
  EXPECT_EQ(o.calls[3].a[0], kR);
  EXPECT_EQ(o.calls[3].a[1], 9u);
  for (const harness::StubCall& c : o.calls) EXPECT_EQ(c.depth, 1u);
}

TEST_F(Starters, TheStartStep) {
  const struct {
    const char* what;
    u64 side_test, r;
    u32 global;
    u8 b;
    u16 want;
  } cases[] = {
      {"r = 10, b = 0x60: b - 0x5A", 1, 10, 1, 0x60, 6},
      {"r = 3, b = 0x60: r", 1, 3, 1, 0x60, 3},
      {"r = 6, b = 0x60: either", 1, 6, 1, 0x60, 6},
      {"r from the low halfword, -2", 1, 0x1FFFE, 1, 0x60, 0xFFFE},
      {"r = 0x7FFF, b = 0: b - 0x5A", 1, 0x7FFF, 1, 0, 0xFFA6},
      {"test 0, g = 1, b = 0x96", 0, 0, 1, 0x96, 1},
      {"test 0, g = 1, b = 0x97", 0, 0, 1, 0x97, 2},
      {"test 0, g = 1, b = 0xA0", 0, 0, 1, 0xA0, 0xB},
      {"test 0, g = 0, b = 0xA0", 0, 0, 0, 0xA0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kSideTest, {k.side_test, 0, {}});
    harness::script(kStartStep, {k.r, 0, {}});
    const harness::Outcome o = harness::checked_run(kByFlags,
                                          setup(
                                              0,
                                              [&](EeContext&) {
                                                wr32(kGlobalMode, k.global);
                                                wr32(kFlags, 0x80);
                                                const u16 n = k.global == 1 ? 4 : 5;
                                                ram(element(0, n))[catalog::kFirstByte] = k.b;
                                              },
                                              record_writes(kR)));
    // +0xC4 holds 1 for the update and the start step after it; +0xBC only the start step.
    EXPECT_EQ(rd16(kR + 0xC4), k.want);
    EXPECT_EQ(rd16(kR + 0xBC), k.want);
    const std::vector<u32> got = store_addresses(o, kR);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0xC4u), 2);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0xBCu), 1);
    EXPECT_EQ(got.back(), 0xC6u);
    if (k.side_test != 0) {
      ASSERT_FALSE(o.calls.empty());
      EXPECT_EQ(o.calls.back().target, kStartStep);
      EXPECT_EQ(o.calls.back().a[1], k.global == 1 ? 4u : 5u);
    }
  }
}

TEST_F(Starters, AfterTheUpdateTheStartStepIsStored) {
  harness::Setup s = setup(
      0,
      [](EeContext& c) {
        c.gpr[sp].lo = kSp - 0x40;
        c.gpr[s0].lo = kR;
        c.gpr[s1].lo = 0x1234FFA6;  // the start step, its low halfword stored
        c.gpr[s2].lo = kP;
        c.gpr[v0].lo = 0x77;  // what 0x36A428 returned
        wr16(kR + 0xC4, 1);
        for (u32 r = 0; r < 3; ++r) frame_slot(kSp - 0x40, r, 0x3000 + r);
        frame_slot(kSp - 0x40, 3, 0x1000);
      },
      {{kR + 0xBC, 2}, {kR + 0xC4, 4}});
  s.frame = 0x40;
  const harness::Outcome o = harness::checked_run(0x368504, s);
  EXPECT_EQ(rd16(kR + 0xC4), 0xFFA6u);
  EXPECT_EQ(rd16(kR + 0xBC), 0xFFA6u);
  EXPECT_EQ(rd16(kR + 0xC6), 0u);
  EXPECT_EQ(store_addresses(o, kR), (std::vector<u32>{0xC4, 0xBC, 0xC6}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x3000u);
  EXPECT_EQ(o.ctx.gpr[s1].lo, 0x3001u);
  EXPECT_EQ(o.ctx.gpr[s2].lo, 0x3002u);
  EXPECT_EQ(o.cycles, 9u);
}

// ---- 0x3688B0 --------------------------------------------------------------------------------

TEST_F(Starters, ThePendingRecordFromThePartnersGuardedEntry) {
  const struct {
    u16 x, n, request;
  } cases[] = {{0, 0x12, 0x0001}, {0x2A, 0x1500, 0xBEEF}, {0xFFFF, 0x0333, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x);
    harness::script(kScan, {kEntry, 0, {}});
    harness::Setup s = setup(
        0,
        [k](EeContext&) {
          wr32(kP + object::kNext, catalog::record(77));
          wr16(kEntry + 4, k.x);
          wr16(kNumberTable + 0x38 * k.x + 0x1C, k.n);
          wr16(kP + 0x17C, k.request);
          place_override(kR, {.number = 0x321, .x = 1, .z = 2, .value = 3});  // not read here
        },
        record_writes(kR) + Spans{{kP + 0x17C, 2}});
    const harness::Outcome o = harness::checked_run(kPending, s);
    expect_started(kR, element(0, k.n), k.n, Made::pending);
    EXPECT_EQ(rd16(kR + 0x17A), 0x24u);  // outside the remapping table
    EXPECT_EQ(rd16(kR + 0x17C), k.request);
    EXPECT_EQ(rd16(kP + 0x17C), 0u);
    for (const u32 f : {0x17Eu, 0x180u, 0x182u, 0x184u}) EXPECT_EQ(rd16(kP + f), 0xA5A5u) << f;
    EXPECT_EQ(store_addresses(o, kR),
              (std::vector<u32>{0x184, 0x188, 0x178, 0xC4, 0x17A, 0x17C, 0x17E, 0x182, 0x180, 0x4D4}));
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kScan);
    EXPECT_EQ(o.calls[0].a[0], kP);
    EXPECT_EQ(o.calls[0].a[1], kR);
    EXPECT_EQ(o.calls[0].a[2], catalog::record(77));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].hi, 0x5050505050505050ull);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
    // Own blocks 10, 12, 7, 13; 0x368218 11, 0x36BE08 with 0x24: 11 + 5, 0x36BD98 2.
    EXPECT_EQ(o.cycles, 10u + 12u + 7u + 13u + 11u + 16u + 2u);
  }
}

// ---- every entry --------------------------------------------------------------------------------

TEST_F(Starters, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::script(kScan, {kEntry, 0, {}});
  const std::vector<u32> mine = harness::entries_in<L>({{kByFlags, 0x368958}});
  ASSERT_EQ(mine.size() - 1, 27u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_records();
                         wr32(kR + object::kCurrent, catalog::record(5));
                         wr32(kP + object::kNext, catalog::record(77));
                         wr16(kEntry + 4, 3);
                         wr16(kNumberTable + 0x38 * 3 + 0x1C, 40);
                         for (u32 r = 0; r < 4; ++r) frame_slot(kSp, r, 0x1000);  // a made frame
                         c.gpr[gp].lo = kGp;
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kR;
                         c.gpr[a1].lo = kP;
                         c.gpr[s0].lo = kR;
                         c.gpr[s1].lo = kP;
                         c.gpr[s2].lo = kP;
                         c.gpr[v0].lo = kEntry;
                       },
                   .max_dispatches = 200,
                   .writes = record_writes(kR) + record_writes(kP),
                   .frame = 0x40};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
