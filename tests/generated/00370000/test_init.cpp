// The initialisation of object records in unit 0x370000 (with the harness
// probes): 0x373218's cleared state fields and difference counters with the
// jump to the unit's 0x370E20, 0x3730E8's starting values of each side and
// their copies, 0x373080 for one record with its partner and 0x373038 for a
// pair; the unit's position copy 0x371B78 runs for real, every other unit is
// a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using u14_checks::kGp;
using u14_checks::kR0;
using u14_checks::kR1;
using u14_checks::kSp;
using V = kit::UnitInfo<0x370000>;

constexpr u32 kPair = 0x373038, kOne = 0x373080, kSide = 0x3730E8, kState = 0x373218, kEnd = 0x373320;
constexpr u32 kBytes = 0xB900;  // a record with its difference state

// The fields 0x373218 clears, in its order, with their widths; 0xD6 gets 0xFFFF.
struct Cleared {
  u32 off, bytes;
};
const std::vector<Cleared> kStateOrder = [] {
  std::vector<Cleared> v = {{0xD6, 2}, {0xE4, 2}, {0xF0, 1}};
  for (u32 o : {0xFE, 0x100, 0x106, 0x108, 0x10A}) v.push_back({o, 2});
  for (u32 o : {0x119, 0xF4, 0xF5, 0xF3, 0xF6, 0xF7, 0x11B, 0x4BA, 0x120, 0x11D, 0xF9}) v.push_back({o, 1});
  for (u32 o : {0x122, 0xE2, 0xB4, 0xB6, 0x14E, 0x150, 0x154, 0x15C, 0x15E, 0x160, 0x162, 0x16C, 0x16E, 0x16A, 0x170})
    v.push_back({o, 2});
  v.insert(v.end(), {{0x12D, 1}, {0x172, 2}});
  for (u32 o : {0x12F, 0x132, 0x133, 0x13A, 0x13B, 0x130, 0x131, 0x138}) v.push_back({o, 1});
  v.insert(v.end(), {{0x146, 2}, {0x135, 1}, {0x14A, 2}, {0x14C, 2}, {0x126, 1}, {0x12E, 1}, {0xB874, 2},
                     {0xB878, 4}, {0xB880, 4}, {0xB884, 2}, {0xB870, 2}, {0xB872, 2}, {0x3E8, 4}, {0x3EC, 4},
                     {0x3F0, 4}});
  return v;
}();

void fill(u32 r) { std::memset(ram(r), 0xA5, kBytes); }

// The stores of a run inside record r, as offsets.
std::vector<u32> offsets(const harness::Outcome& o, u32 r) {
  std::vector<u32> got;
  for (const harness::Span& st : o.stores)
    if (st.addr >= r && st.addr < r + kBytes) got.push_back(st.addr - r);
  return got;
}

class Init : public UnitTest<0x370000, 0x368000, 0x36C000, 0x374000, 0x378000, 0x37C000, 0x34C000, 0x3C0000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup setup(std::function<void(EeContext&)> init) {
    return {.init = from_marked([init](EeContext& c) {
              fill(kR0);
              fill(kR1);
              wr16(kGp - 0x748E, 0);
              u14_checks::pair_registers(c);
              init(c);
            }),
            .memory = {{ram(kR0), kBytes}, {ram(kR1), kBytes}},
            .writes = {{kR0, kBytes}, {kR1, kBytes}}};
  }
};

TEST_F(Init, TheStateFieldsAreClearedInTheirOrder) {
  const harness::Setup s = setup([](EeContext&) {});
  const harness::Outcome o = harness::checked_run(kState, s);
  ASSERT_TRUE(o.finished);
  std::vector<u32> want;
  for (const Cleared& f : kStateOrder) want.push_back(f.off);
  want.insert(want.end(), {0x13E, 0x13F});  // 0x370E20 with a1 = 1
  EXPECT_EQ(offsets(o, kR0), want);
  for (const Cleared& f : kStateOrder) {
    const u32 got = f.bytes == 1 ? ram(kR0 + f.off)[0] : f.bytes == 2 ? rd16(kR0 + f.off) : rd32(kR0 + f.off);
    EXPECT_EQ(got, f.off == 0xD6 ? 0xFFFFu : 0u) << std::hex << f.off;
  }
  // The mode word and start flag of the difference state and the neighbours stay.
  for (const u32 off : {0xB86Cu, 0xB86Eu, 0xB876u, 0xB87Cu, 0xB886u, 0xD4u, 0xD8u})
    EXPECT_EQ(rd16(kR0 + off), 0xA5A5u) << std::hex << off;
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.ctx.gpr[a1].lo, 1u);
  EXPECT_EQ(harness::own_cycles(kState, kState, kEnd, s).own, 63u);
}

// The side flag as a 64-bit register: 0 one side, anything else the other.
TEST_F(Init, TheSideFlagChoosesTheStartingValues) {
  const struct {
    u64 s;
    u16 h7480e;  // gp-0x748E
    u32 w418;
    u32 x;
    u16 angle, reach;
    u8 b12c;
    u64 own;
  } cases[] = {
      {0, 0, 0, 0xFFFFFC18u, 0x4000, 0xFF9C, 0, 71},
      {1, 0, 0, 1000, 0xC000, 100, 0, 73},
      {sx(0x80000000u), 1, 0, 1000, 0xC000, 100, 1, 75},
      {0x100000000ull, 1, 5, 1000, 0xC000, 100, 0, 75},
      {0, 1, 0, 0xFFFFFC18u, 0x4000, 0xFF9C, 1, 73},
      // +0x418 is tested unsigned below 1: its bound, and a word with bit 31 set, both clear it.
      {0, 0x8000, 1, 0xFFFFFC18u, 0x4000, 0xFF9C, 0, 73},
      {0, 1, 0x80000000u, 0xFFFFFC18u, 0x4000, 0xFF9C, 0, 73},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.s << " " << k.h7480e << " " << k.w418);
    harness::reset_run();
    const harness::Setup s = setup([&k](EeContext& c) {
      wr16(kGp - 0x748E, k.h7480e);
      wr32(kR0 + 0x418, k.w418);
      c.gpr[a1].lo = 0x5555;  // not used
      c.gpr[a2].lo = k.s;
    });
    const harness::Outcome o = harness::checked_run(kSide, s);
    ASSERT_TRUE(o.finished);
    u14_checks::expect_fields(kR0, {{0xB12C, 4, 0},
                                    {0x04, 4, k.x},
                                    {0x08, 4, 0},
                                    {0x0C, 4, 0},
                                    {0x18, 2, 0},
                                    {0x1A, 2, k.angle},
                                    {0x1C, 2, 0},
                                    {0x3C, 2, k.angle},
                                    {0x40, 2, k.angle},
                                    {0x624, 2, k.reach},
                                    {0x408, 2, 0},
                                    {0x51C, 4, k.x},
                                    {0x520, 4, 0xA5A5A5A5u},
                                    {0x524, 4, 0},
                                    {0x6B8, 4, k.x},
                                    {0x6BC, 4, 0xFFFFFBE5u},
                                    {0x6C0, 4, 0},
                                    {0x708, 4, k.x},
                                    {0x70C, 4, 0xFFFFFA6Fu},
                                    {0x710, 4, 0},
                                    {0x3B8, 4, k.x},  // 0x371B78's copy
                                    {0xD6, 2, 0xFFFF},
                                    {0xB134, 2, 0},
                                    {0xB132, 2, 1},
                                    {0x12A, 1, 0},
                                    {0x12B, 1, 0},
                                    {0x12C, 1, k.b12c}});
    EXPECT_EQ(call_targets(o), (std::vector<u32>{0x376138, 0x377F58, 0x34E8B8, 0x36BC50, 0x36BD50}));
    for (const harness::StubCall& call : o.calls) EXPECT_EQ(call.a[0], kR0);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kSide, kSide, kState, s).own, k.own);
  }
}

// The order of the starting values: +0x04 before its copies, the triples after the clears.
TEST_F(Init, TheStartingValuesAreStoredInTheirOrder) {
  const harness::Outcome o = harness::checked_run(kSide, setup([](EeContext& c) { c.gpr[a2].lo = 1; }));
  std::vector<u32> got = offsets(o, kR0);
  got.resize(std::min<std::size_t>(got.size(), 24));
  EXPECT_EQ(got, (std::vector<u32>{0xB12C, 0x04, 0x08, 0x0C, 0x18, 0x1A, 0x1C, 0x40, 0x3C, 0x624, 0x3E8, 0x3EC,
                                   0x3F0, 0x408, 0x70C, 0x6B8, 0x6BC, 0x6C0, 0x51C, 0x524, 0x708, 0x710, 0xD6,
                                   0xE4}));
}

TEST_F(Init, ARecordAndAPairRunTheirCallsInOrder) {
  const std::vector<u32> kSideCalls = {0x376138, 0x377F58, 0x34E8B8, 0x36BC50, 0x36BD50};
  // One record's calls: its catalog start, the side's calls, the input blocks, the side's set-up.
  auto one = [&] {
    std::vector<u32> t = {0x368398};
    t.insert(t.end(), kSideCalls.begin(), kSideCalls.end());
    t.insert(t.end(), {0x36C448, 0x36C480, 0x37C478, 0x376C30});
    return t;
  };
  {
    const harness::Setup s = setup([](EeContext&) {
      wr16(kR0 + 0x1E, 0x8001);
      wr16(kR1 + 0x1E, 0);
    });
    const harness::Outcome o = harness::checked_run(kOne, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(call_targets(o), one());
    EXPECT_EQ(o.calls[0].a[0], kR0);
    EXPECT_EQ(o.calls[0].a[1], kR1);
    EXPECT_EQ(o.calls[8].a[0], sx(0xFFFF8001u));  // 0x37C478 with the side halfword
    EXPECT_EQ(rd32(kR0 + 0x04), 1000u);            // the side from +0x1E
    EXPECT_EQ(rd32(kR0 + 0xB12C), 0u);
    EXPECT_EQ(harness::own_cycles(kOne, kOne, kSide, s).own, 25u);
  }
  harness::reset_run();
  const harness::Setup s = setup([](EeContext&) {
    wr16(kR0 + 0x1E, 1);
    wr16(kR1 + 0x1E, 0);
  });
  const harness::Outcome o = harness::checked_run(kPair, s);
  ASSERT_TRUE(o.finished);
  std::vector<u32> want = one();
  const std::vector<u32> second = one();
  want.insert(want.end(), second.begin(), second.end());
  want.insert(want.end(), {0x3C1470, 0x375468});
  EXPECT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[0].a[0], kR0);
  EXPECT_EQ(o.calls[0].a[1], kR1);
  EXPECT_EQ(o.calls[10].a[0], kR1);
  EXPECT_EQ(o.calls[10].a[1], kR0);
  EXPECT_EQ(rd32(kR0 + 0x04), 1000u);
  EXPECT_EQ(rd32(kR1 + 0x04), 0xFFFFFC18u);
  EXPECT_EQ(harness::own_cycles(kPair, kPair, kOne, s).own, 17u);
}

TEST_F(Init, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = setup([](EeContext& c) {
    u14_checks::frame_slot(kSp, 2, 0x1000);  // ra at +0x20 of the 0x30 frames
    u14_checks::frame_slot(kSp, 1, 0x1000);  // ra at +0x10 of 0x3730E8's
    c.gpr[s0].lo = kR0;
    c.gpr[s1].lo = kR1;
  });
  s.max_dispatches = 100;
  s.frame = 0x30;
  const std::vector<u32> mine = harness::entries_in<V>({{kPair, kEnd}});
  ASSERT_EQ(mine.size() - 1, 19u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(mine, s)));
}

}  // namespace
