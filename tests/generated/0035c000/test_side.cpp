// slot_side_notify of unit 0x35C000 (with the harness probes): a side's
// numbers passed on as typed calls. typed_call_flagged runs as written; the
// two guarded forms and the dispatch of unit 0x358000 and the event log of
// unit 0x3A0000 are recording stubs. The two slot records' fields and the
// records their +0xC0 words point to are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::kSp;

constexpr u32 kNotify = 0x35C0D8;
constexpr u32 kGuarded2 = 0x35BFF8, kGuarded = 0x35BF70, kDispatch = 0x35BF10, kLog = 0x3A2FF8;
constexpr u32 kRecord0 = 0x879640, kRecord1 = 0x884EE0;
constexpr u32 kPointed0 = 0x500100, kPointed1 = 0x500200;  // the records +0xC0 points to
constexpr u32 kBytes = 0x500013;                          // the caller's 16 bytes, unaligned
constexpr u32 kBlock = kSp - 112;                         // the frame's block

class Side : public UnitTest<0x35C000, 0x358000, 0x3A0000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    for (const u32 r : {kRecord0, kRecord1}) std::memset(ram(r), 0, 0x404);
    wr32(kRecord0 + 0xC0, kPointed0);
    wr32(kRecord1 + 0xC0, kPointed1);
    *ram(kPointed0 + 0x28) = 0x17;
    *ram(kPointed1 + 0x28) = 0x19;
    for (u32 i = 0; i < 16; ++i) *ram(kBytes + i) = static_cast<u8>(0xA0 + i);
    // the three differences: 5 - 7 wraps, 0x8000 - 1, 0xFFFF - 0; record 1
    // the same low halfwords from the other top bits
    const u16 halves[2][6] = {{5, 7, 0x8000, 1, 0xFFFF, 0}, {0x8005, 0x8007, 0x7FFE, 0xFFFF, 0x7FFF, 0x8000}};
    for (u32 n = 0; n < 2; ++n) {
      const u32 r = n == 0 ? kRecord0 : kRecord1;
      wr16(r + 0x19C, halves[n][0]);
      wr16(r + 0x190, halves[n][1]);
      wr16(r + 0x1A0, halves[n][2]);
      wr16(r + 0x194, halves[n][3]);
      wr16(r + 0x1A4, halves[n][4]);
      wr16(r + 0x198, halves[n][5]);
    }
    harness::script(kLog, {.v0 = 0x77, .f0 = 0, .writes = {}});
  }
  static harness::Outcome call(u64 n, u64 side) {
    return u13_dialog::run_on(kNotify, {}, [n, side](EeContext& c) {
      c.gpr[a0].lo = n;
      c.gpr[a1].lo = 0x5555;
      c.gpr[a2].lo = side;
      c.gpr[a3].lo = kBytes;
    });
  }
};

struct Flagged {
  u64 type, value;
};

// The dispatch and the log of typed_call_flagged(t, v, w): bit 7 set, both
// halfwords signed.
void expect_flagged(const harness::Outcome& o, std::size_t i, u64 side, u64 v, u64 w) {
  ASSERT_GE(o.calls.size(), i + 2);
  const u64 t = sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(static_cast<u16>(side | 0x80)))));
  EXPECT_EQ(o.calls[i].target, kDispatch);
  EXPECT_EQ(o.calls[i].a[0], t);
  EXPECT_EQ(o.calls[i].a[1], v);
  EXPECT_EQ(o.calls[i].a[2], w);
  EXPECT_EQ(o.calls[i].a[3], 0u);
  EXPECT_EQ(o.calls[i + 1].target, kLog);
  EXPECT_EQ(o.calls[i + 1].a[0], t);
  EXPECT_EQ(o.calls[i + 1].a[1], v);
  EXPECT_EQ(o.calls[i + 1].a[2], w);
  EXPECT_EQ(o.calls[i + 1].a[3], 0u);
}

TEST_F(Side, TheCallsByRecordAndNumber) {
  struct Case {
    const char* what;
    u64 n, side;
    u32 record;         // the record whose fields count
    bool pointed_18;    // its +0xC0 record's byte +0x28 is 0x18
    u16 h16A;           // its signed halfword +0x16A
    u8 b400;            // its byte +0x400
    u64 s1;             // the side as passed on
    std::vector<Flagged> pair;  // empty: no further calls
    bool early;         // returns v0 = 1 after the first call
  };
  const u64 m1 = sx(0xFFFFFFFFu);
  const Case cases[] = {
      {"record 0, byte 0x18: only the type-0xA call", 0x30, 0, kRecord0, true, 0, 0, 0, {}, false},
      {"record 1, byte 0x18", 0x30, 1, kRecord1, true, 0, 0, 1, {}, false},
      {"n = 0x14 returns 1", 0x14, 0, kRecord0, false, 0, 0, 0, {}, true},
      {"n = 0x10014 is 0x14", 0x10014, 0, kRecord0, false, 0, 0, 0, {}, true},
      {"n = 0x8000 is negative", 0x8000, 0, kRecord0, false, 0, 0, 0, {}, true},
      {"n = 0x15, plain: types 1 and 0", 0x15, 0, kRecord0, false, 0, 0, 0, {{1, 0}, {0, 0}}, false},
      {"side 0x10000 is record 0", 0x7FFF, 0x10000, kRecord0, false, 0, 0, 0, {{1, 0}, {0, 0}}, false},
      {"side 0xFFFF is -1, record 1", 0x15, 0xFFFF, kRecord1, false, 0, 0, m1, {{1, 0}, {0, 0}}, false},
      {"+0x16A negative: types 0xC and 0xB", 0x15, 1, kRecord1, false, 0x8000, 0, 1, {{0xC, 0}, {0xB, 0}}, false},
      {"+0x400 set: types 0xC and 0xB", 0x15, 0, kRecord0, false, 0, 1, 0, {{0xC, 0}, {0xB, 0}}, false},
      {"+0x400 0x80: types 0xC and 0xB", 0x15, 1, kRecord1, false, 0, 0x80, 1, {{0xC, 0}, {0xB, 0}}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    const u32 other = k.record == kRecord0 ? kRecord1 : kRecord0;
    // the other record would take the other path everywhere; 0x98 is not
    // 0x18 for its top bit alone
    *ram((k.record == kRecord0 ? kPointed0 : kPointed1) + 0x28) = k.pointed_18 ? 0x18 : (k.record == kRecord0 ? 0x17 : 0x98);
    *ram((other == kRecord0 ? kPointed0 : kPointed1) + 0x28) = k.pointed_18 ? 0x17 : 0x18;
    wr16(k.record + 0x16A, k.h16A);
    *ram(k.record + 0x400) = k.b400;
    wr16(other + 0x16A, k.h16A || k.b400 ? 0 : 1);
    const harness::Outcome o = call(k.n, k.side);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, gp, sp, ra}));
    ASSERT_GE(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kGuarded2);
    EXPECT_EQ(o.calls[0].a[0], 0u);
    EXPECT_EQ(o.calls[0].a[1], kBytes);
    if (k.pointed_18) {
      ASSERT_EQ(o.calls.size(), 3u);
      expect_flagged(o, 1, k.s1, 0xA, kBytes);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u);
      continue;
    }
    if (k.early) {
      EXPECT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_EQ(o.cycles, 33u);
      continue;
    }
    ASSERT_EQ(o.calls.size(), 6u);
    EXPECT_EQ(o.calls[1].target, kGuarded);
    EXPECT_EQ(o.calls[1].a[0], k.s1);
    EXPECT_EQ(o.calls[1].a[1], kBytes);
    EXPECT_EQ(o.calls[1].a[2], 1u);
    expect_flagged(o, 2, k.s1, k.pair[0].type, kBlock);
    expect_flagged(o, 4, k.s1, k.pair[1].type, kBlock);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u);
    // the block: the 16 bytes, then the three differences' low halfwords
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(*ram(kBlock + i), 0xA0 + i) << i;
    EXPECT_EQ(rd16(kBlock + 0x10), 0xFFFEu);
    EXPECT_EQ(rd16(kBlock + 0x12), 0x7FFFu);
    EXPECT_EQ(rd16(kBlock + 0x14), 0xFFFFu);
  }
}

TEST_F(Side, ThePlainPathsCharge) {
  // typed_call_flagged charges 15 + 10 a call; the stubs nothing
  constexpr u64 kFlaggedCycles = 25;
  harness::Outcome o = call(0x15, 0);  // types 1 and 0
  EXPECT_EQ(o.cycles, 14u + 10u + 2u + 4u + 23u + 2u + 3u + 4u + 2u + 7u + 2 * kFlaggedCycles);
  *ram(kPointed0 + 0x28) = 0x18;
  o = call(0x15, 0);
  EXPECT_EQ(o.cycles, 14u + 10u + 4u + 2u + 7u + kFlaggedCycles);
}

TEST_F(Side, TheEntrySweepEndsFromEveryEntry) {
  EXPECT_TRUE(u13_dialog::sweep_clean<kit::UnitInfo<0x35C000>>(
      {{kNotify, 0x35C230}},
      [](EeContext& c) {
        wr64(kSp + 0x60, 0x1000);  // ra in the frame
        c.gpr[s0].lo = kRecord0;
        c.gpr[s2].lo = kBytes;
        c.gpr[a3].lo = kBytes;
      },
      {}, 0x70));
}

}  // namespace
