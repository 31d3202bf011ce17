// history_store_page of unit 0x364000 (with the harness probes) on fixture
// history areas; 0x3A3240, 0x3D0BD0, 0x3D0C10, 0x3D0C00 and the final jump's
// 0x3D4728 are the test's scripted stand-ins, every other unit is a
// recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/tables_run.h"

RPC_STUB_SCRIPTED_UNIT(003a0000)
RPC_STUB_SCRIPTED_UNIT(003d0000)
RPC_STUB_SCRIPTED_UNIT(003d4000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using u13_tables::kGp;
using u13_tables::kSp;
using L = kit::UnitInfo<0x364000>;

constexpr u32 kStore = 0x3647E8;
constexpr u32 kLive = 0x874BD0, kPages = 0x85A7D0, kLivePairs = 0x878FC0, kPairRows = 0x8780C0;
constexpr u32 kLiveSides = 0x85A788, kSides = 0x85A758;
constexpr u32 kMark = kGp - 0x6560, kStored = kGp - 0x656C, kCount = kGp - 0x6550, kBase = kGp - 0x6568,
              kPage = kGp - 0x7424, kEnable0 = kGp - 0x7440, kEnable1 = kGp - 0x743E;
constexpr u32 kB4First = 0x8796F4, kB4Second = 0x884F94;

class PageStore : public u13_tables::Fixture<0x364000, 0x3A0000, 0x3D0000, 0x3D4000> {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    rs::reset();
    rs::script(0x3D0C10, [](EeContext& c, const rs::Call&, unsigned n) { c.gpr[v0].lo = 0xC100 + n; });
    rs::script(0x3D0C00, [](EeContext& c, const rs::Call&, unsigned n) { c.gpr[v0].lo = 0xC000 + n; });
  }
  void TearDown() override { rs::reset(); }
};

u8 ring_byte(u32 k, u32 e, u32 b) { return static_cast<u8>(k * 0x80 + e * 3 + b * 7 + 1); }

struct Case {
  u8 page;
  i32 count, base, mark, stored;
  i16 b4_first, b4_second;
  u16 enable0, enable1;
  bool runs;
};

void put(const Case& k) {
  for (u32 s = 0; s < 2; ++s)
    for (u32 e = 0; e < 120; ++e)
      for (u32 b = 0; b < 56; ++b) ram(kLive + 6720 * s + 56 * e)[b] = ring_byte(s, e, b);
  for (u32 e = 0; e < 120; ++e) wr32(kLivePairs + 4 * e, 0x50000 + e);
  for (u32 s = 0; s < 2; ++s)
    for (u32 b = 0; b < 6; ++b) ram(kLiveSides + 54 * s)[b] = static_cast<u8>(0xA0 + 0x10 * s + b);
  wr32(0x85A620, 0x1234);
  std::memset(ram(0x85A600), 0x77, 0x20);  // the other pages' values
  std::memset(ram(kPages + 13440 * k.page), 0x99, 13440);
  wr32(kCount, static_cast<u32>(k.count));
  wr32(kBase, static_cast<u32>(k.base));
  wr32(kMark, static_cast<u32>(k.mark));
  wr32(kStored, static_cast<u32>(k.stored));
  ram(kPage)[0] = k.page;
  wr16(kB4First, static_cast<u16>(k.b4_first));
  wr16(kB4Second, static_cast<u16>(k.b4_second));
  wr16(kEnable0, k.enable0);
  wr16(kEnable1, k.enable1);
}

harness::Setup setup(const Case& k) {
  return harness::Setup{.init = from_marked(kSp, kGp,
                                            [k](EeContext&) {
                                              rs::clear_log();
                                              put(k);
                                            }),
                        .writes = {{0x85A600, 0x1D0},
                                   {kPages + 13440 * k.page, 13440},
                                   {kPairRows + 480 * k.page, 480},
                                   {kCount, 4},
                                   {kStored, 4}}};
}

TEST_F(PageStore, TheLiveRingUnrolledIntoThePage) {
  const Case cases[] = {
      {3, 50, 17, 4, 0, 5, 0, 1, 0, true},       // fewer than 120: entry j from ring entry j
      {6, 150, 30, 4, 0, 5, 0, 1, 0, true},      // 150 stored back as 120, the ring from 30
      {0, 120, 119, -2, 0, 0, 1, 0, 9, true},    // the second record's test; a negative mark with 0 stored
      {7, 121, 0, 0x40, 1, 1, 1, 2, 2, true},    // base 0 once full
      {4, 80, 5, 0, 0, 5, 0, 1, 0, true},        // a mark of 0 is not negative: stored set
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "page " << int(k.page) << " count " << k.count << " base " << k.base);
    const harness::Outcome o = harness::checked_run(kStore, setup(k));
    const u32 n = static_cast<u32>(k.count > 120 ? 120 : k.count);
    const u32 start = n >= 120 ? static_cast<u32>(k.base) : 0;
    const u32 s = k.page;
    bool same = true;
    for (u32 j = 0; j < 120 && same; ++j) {
      const u32 e = (start + j) % 120;
      for (u32 side = 0; side < 2; ++side)
        for (u32 b = 0; b < 56; ++b)
          same = same && ram(kPages + 13440 * s + 6720 * side + 56 * j)[b] == ring_byte(side, e, b);
      EXPECT_EQ(rd32(kPairRows + 480 * s + 4 * j), 0x50000 + e) << j;
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(rd32(0x85A600 + 4 * s), 0x1234u);
    EXPECT_EQ(rd32(0x85A628 + 4 * s), n - 1);
    EXPECT_EQ(rd32(kCount), static_cast<u32>(k.count > 120 ? 120 : k.count));
    EXPECT_EQ(rd32(kStored), k.mark >= 0 ? 1u : static_cast<u32>(k.stored));
    for (u32 side = 0; side < 2; ++side)
      for (u32 b = 0; b < 6; ++b) EXPECT_EQ(ram(kSides + 54 * side + 6 * s)[b], 0xA0 + 0x10 * side + b);
    EXPECT_EQ(rd32(0x85A708 + 4 * s), 0xC100u + 119);
    EXPECT_EQ(rd32(0x85A6E0 + 4 * s), 0xC000u + 119);
    EXPECT_EQ(rd16(0x85A730 + 4 * s), static_cast<u16>(k.b4_first));
    EXPECT_EQ(rd16(0x85A732 + 4 * s), static_cast<u16>(k.b4_second));
    for (u32 p = 0; p < 8; ++p) {
      if (p != s) {
        EXPECT_EQ(rd32(0x85A600 + 4 * p), 0x77777777u) << p;
      }
    }
    // The calls: the page's block, three a page entry, the jump with the page.
    const auto& log = rs::log();
    ASSERT_EQ(log.size(), 1u + 360u + 1u);
    EXPECT_TRUE(rs::called(log[0], 0x3A3240, {s}));
    for (u32 j = 0; j < 120; ++j) {
      EXPECT_TRUE(rs::called(log[1 + 3 * j], 0x3D0BD0, {0x85A650u + 16 * s}));
      EXPECT_TRUE(rs::called(log[2 + 3 * j], 0x3D0C10, {0x879640, 0x884EE0}));
      EXPECT_TRUE(rs::called(log[3 + 3 * j], 0x3D0C00, {0}));
    }
    EXPECT_TRUE(rs::called(log.back(), 0x3D4728, {s}));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
  }
}

TEST_F(PageStore, GuardsLeaveEverythingAsItWas) {
  struct Guard {
    Case k;
    u32 cycles;  // 15 to the first test, 2 for its enable, 3 for the second, 2 for its enable, 3 + 3 for
                 // the mark and the stored word, the close 12
  };
  const Guard guards[] = {
      {{2, 50, 0, 4, 0, 5, 5, 0, 0, false}, 34},     // both enables 0
      {{2, 50, 0, 4, 0, 0, 0, 1, 1, false}, 30},     // neither record above 0
      {{2, 50, 0, 4, 0, -3, 0, 1, 1, false}, 30},
      {{2, 50, 0, 4, 0, 0, -3, 1, 1, false}, 30},   // record 1's +0xB4 negative: not above 0
      {{2, 50, 0, -2, 1, 5, 5, 1, 1, false}, 15 + 2 + 3 + 3 + 12},  // a negative mark once stored
      {{2, 50, 0, 4, 0, 0, 7, 0, 0, false}, 34 - 2},  // record 1 above 0, its enable 0
  };
  for (const Guard& g : guards) {
    SCOPED_TRACE(testing::Message() << g.k.b4_first << " " << g.k.b4_second << " " << g.k.mark);
    const harness::Outcome o = harness::checked_run(kStore, setup(g.k));
    EXPECT_TRUE(rs::log().empty());
    EXPECT_EQ(rd32(0x85A600 + 8), 0x77777777u);
    EXPECT_EQ(rd32(kCount), 50u);
    EXPECT_EQ(rd32(kStored), static_cast<u32>(g.k.stored));
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
    EXPECT_EQ(o.cycles, g.cycles);
  }
}

TEST_F(PageStore, OwnCharges) {
  // 15 + 2 to the mark, 3 + 2, the page values 10, the cap 2, 10 to the
  // call, 10, the live entries 2 x 13, 17; each page entry 10 + 2 x 38 + 18
  // + 4 + 8 + 15; the close 13.
  const Case k{6, 150, 30, 4, 0, 5, 0, 1, 0, true};
  EXPECT_EQ(harness::own_cycles(kStore, kStore, 0x364B50, setup(k)).own,
            15u + 2 + 3 + 2 + 10 + 2 + 10 + 10 + 26 + 17 + 120 * (10 + 76 + 18 + 4 + 8 + 15) + 13);
}

TEST_F(PageStore, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  const Case k{1, 50, 0, 4, 0, 5, 0, 1, 0, true};
  harness::Setup s = setup(k);
  s.init = [k](EeContext& c) {
    c.gpr[sp].lo = kSp;
    c.gpr[gp].lo = kGp;
    put(k);
    wr64(kSp + 0x90, 0x1000);  // ra in the frame
    c.gpr[s0].lo = 1;
    c.gpr[s2].lo = 50;
    c.gpr[s3].lo = kLiveSides;
    c.gpr[s4].lo = 118;
    c.gpr[s5].lo = 118;
    c.gpr[s6].lo = kPages + 13440;
    c.gpr[s7].lo = kPairRows + 480;
    c.gpr[fp].lo = 119;
    c.gpr[t1].lo = kLive;
    c.gpr[t2].lo = kLiveSides - 0x30 + 6;
    c.gpr[t3].lo = kPages + 13440;
  };
  s.max_dispatches = 2000;
  s.frame = 0xA0;
  const std::vector<u32> mine = harness::entries_in<L>({{kStore, 0x364B50}});
  EXPECT_EQ(mine.size() - 1, 8u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
