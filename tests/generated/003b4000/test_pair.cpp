// The bonus table scan and the pair flag of unit 0x3B4000 (with the harness
// probes), with the refresh 0x3B4D88 of this unit real. Every other unit is
// a recording stub. The two player records and the bonus table are
// fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"

namespace {

using namespace unit_test;
using namespace u3b4000;

constexpr u32 kP0 = 0x879640, kRecordBytes = 0xB8A0, kTable = 0x43B5C0;
constexpr u32 record(u32 p) { return kP0 + kRecordBytes * p; }
constexpr u32 kOther = gp_at(-0x632C), kFlag = gp_at(-0x6334);

struct Entry {
  u16 a, b, amount4, amount_c;
  u32 c;
};

// Player records with keys +0x28 (0x8011 for player 0, 0x0022 for player 1),
// +0x10C and the placement words; the table's 39 entries match nothing
// unless a case sets one.
void records(u16 key0, u16 key1) {
  for (u32 p = 0; p < 2; ++p) {
    std::memset(ram(record(p)), 0, 0x200);
    wr16(record(p) + 0x28, p ? 0x0022 : 0x8011);
    wr32(record(p) + 0x04, 0x1000 + p);
    wr32(record(p) + 0x0C, 0x80000000 + p);
    wr32(record(p) + 0xB12C, 0);
  }
  wr16(record(0) + 0x10C, key0);
  wr16(record(1) + 0x10C, key1);
  for (u32 i = 0; i < 39; ++i) {
    wr16(kTable + 12 * i + 0, 0x7777);
    wr16(kTable + 12 * i + 2, 0x7777);
    wr32(kTable + 12 * i + 8, 0x7777);
  }
}
void entry(u32 i, Entry e) {
  wr16(kTable + 12 * i + 0, e.a);
  wr16(kTable + 12 * i + 2, e.b);
  wr16(kTable + 12 * i + 4, e.amount4);
  wr16(kTable + 12 * i + 6, e.amount_c);
  wr32(kTable + 12 * i + 8, e.c);
}

using Pair = EveryUnitTest<kSp, kGp>;

TEST_F(Pair, TheFlagIsClearedAndReadSigned) {
  harness::Outcome o = harness::checked_run(
      0x3B6218,
      {.init = from_marked(kSp, kGp, [](EeContext&) { wr32(kFlag - 2, 0x81818181); }), .writes = {{kFlag, 2}}});
  EXPECT_EQ(rd16(kFlag), 0);
  EXPECT_EQ(rd16(kFlag - 2), 0x8181);
  EXPECT_EQ(o.cycles, 2u);
  o = harness::checked_run(0x3B6220, {.init = from_marked(kSp, kGp, [](EeContext&) { wr16(kFlag, 0x8001); })});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFF8001));
  EXPECT_EQ(o.cycles, 2u);
}

// The other player's number k picks P (whose words take the amounts) and Q.
TEST_F(Pair, WithNoMatchOrAFlaggedRecordTheScanWritesNothing) {
  const struct {
    const char* what;
    u32 b12c0, b12c1;
    u16 key0, key1;
    bool near_miss;  // an entry that fails only its last test
    u64 cycles;
  } cases[] = {
      {"no entry matches", 0, 0, 5, 5, false, 36 + 39 * 6 + 10},
      {"the keys +0x10C differ", 0, 0, 5, 6, true, 36 + 38 * 6 + 13 + 10},
      {"a0's +0xB12C set", 1, 0, 5, 5, true, 29 + 10},
      {"a1's +0xB12C set", 0, 0x80000000, 5, 5, true, 32 + 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3B60F0, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                                                 records(k.key0, k.key1);
                                                                 wr32(record(0) + 0xB12C, k.b12c0);
                                                                 wr32(record(1) + 0xB12C, k.b12c1);
                                                                 // k = 1: P is player 1, Q player 0
                                                                 wr16(kOther, 1);
                                                                 if (k.near_miss) entry(7, {0x8011, 0x0022, 9, 9, 5});
                                                                 c.gpr[a0].lo = record(0);
                                                                 c.gpr[a1].lo = record(1);
                                                               })});
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(o.stores.empty() || o.stores.front().addr >= kSp - harness::kStackWindow);
    EXPECT_EQ(rd32(record(1) + 0x04), 0x1001u);
    EXPECT_EQ(rd32(record(1) + 0x0C), 0x80000001u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Pair, EveryMatchAddsItsAmountsToTheOtherRecordAndRefreshesIt) {
  for (u16 k : {u16{0}, u16{1}}) {
    SCOPED_TRACE(k);
    const u32 p = record(k), q = record(k ^ 1);
    const harness::Outcome o = harness::checked_run(
        0x3B60F0,
        {.init = from_marked(kSp, kGp,
                             [&](EeContext& c) {
                               records(0x8005, 0x8005);
                               wr16(kOther, k);
                               // keys: Q's +0x28 first, then P's
                               entry(3, {rd16(q + 0x28), rd16(p + 0x28), 0xFFF0, 0x0010, 0xFFFF8005});
                               entry(4, {rd16(p + 0x28), rd16(q + 0x28), 1, 1, 0xFFFF8005});  // crossed
                               entry(5, {rd16(q + 0x28), rd16(p + 0x28), 1, 1, 0x8005});      // c unsigned
                               entry(38, {rd16(q + 0x28), rd16(p + 0x28), 0x0100, 0x8000, 0xFFFF8005});
                               c.gpr[a0].lo = record(0);
                               c.gpr[a1].lo = record(1);
                             }),
         .writes = {{p + 0x04, 4}, {p + 0x0C, 4}, {p + 0x51C, 4}, {p + 0x524, 4}, {p + 0x6B8, 12}, {p + 0x708, 12}}});
    const u32 x = 0x1000u + k - 0x10 + 0x100, z = 0x80000000u + k + 0x10 - 0x8000;
    EXPECT_EQ(rd32(p + 0x04), x);
    EXPECT_EQ(rd32(p + 0x0C), z);
    EXPECT_EQ(rd32(q + 0x04), 0x1000u + (k ^ 1));
    // 0x3B4D88 ran after each match: the vectors hold the last sums
    const std::pair<u32, u32> vectors[] = {{0x51C, x}, {0x524, z}, {0x6B8, x}, {0x6BC, static_cast<u32>(-1051)},
                                           {0x6C0, z}, {0x708, x}, {0x710, z}, {0x70C, static_cast<u32>(-1425)}};
    for (const auto& [off, v] : vectors) EXPECT_EQ(rd32(p + off), v) << std::hex << off;
    u32 refreshes = 0;
    for (u32 at : harness::probes()) refreshes += at == 0x3B4D88;
    EXPECT_EQ(refreshes, 2u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Pair, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B60F0, 0x3B6228}});
  EXPECT_EQ(entries.size() - 1, 5u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         records(5, 5);
                                         for (u32 off = 0; off < 0x80; off += 8) wr64(kSp + off, 0x1000);
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, record(0)},        {a1, record(1)}, {s0, record(1)},
                                             {s1, kTable + 39 * 12}, {s2, kTable},    {s3, record(1)},
                                             {s4, record(0)},        {s5, 0x22},      {s6, 0x11}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                       }),
                   .writes = {{kFlag, 2}},
                   .frame = 0x80};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
