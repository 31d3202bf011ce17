// The kind switch C handlers of unit 0x358000 (with the harness probes):
// kind_c_handler_0, the pass resolution by the slot count. Unit 0x3CC000 is
// the test's recording stand-in, which also keeps the t0..t2 arguments of
// its pass records; every other unit is a recording stub. The control
// record, the side bytes below gp and the side entries are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/store_order.h"
#include "tests/generated/u12_unit.h"
#include "tests/generated/u13_358000_written.h"
#include "tests/generated/u13_tables.h"

namespace {
std::vector<std::array<u64, 3>> g_t_args;  // t0, t1, t2 of each call into unit 0x3CC000
}  // namespace

void unit_003cc000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3CC000>;
  g_t_args.push_back({c.gpr[8].lo, c.gpr[9].lo, c.gpr[10].lo});
  harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
}
HARNESS_UNIT_STEP(003cc000)

namespace {

using namespace unit_test;
using namespace u13_358000;
using u13_tables::kGp;
using u13_tables::kSp;

constexpr u32 kHandler0 = 0x359C40, kHandler0End = 0x359FB8;
constexpr u32 kKeyTally = 0x35CB70, kPairTally = 0x35CBC0, kRecordPass = 0x3CD030, kRecordSides = 0x3CD6C0;
constexpr u32 kKind3Pass = 0x3CD298, kClearMark = 0x3B6218, kClearSlot = 0x3BA528, kStreak = 0x3BA4D8;
constexpr u32 kP = control::kAddress, kSides = 0x440940;
constexpr u32 kKeys = kGp - 0x7458, kBytes = kGp - 0x7450, kEnable = kGp - 0x7440, kHalf7470 = kGp - 0x7470;
constexpr u32 kHalf7428 = kGp - 0x7428, kHalf747C = kGp - 0x747C, kHalf7400 = kGp - 0x7400;
constexpr u32 kCapped = kGp - 0x7424, kState = kGp - 0x74CE;

class KindC : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    g_t_args.clear();
  }
};

std::vector<u32> targets(const harness::Outcome& o) { return u12_unit::targets(o.calls); }

struct Fixture {
  u8 kind = 2, slots = 1, side20 = 0, side21 = 1, other = 0;  // P+0x00, +0x1A, +0x20, +0x21, +0x1C
  i32 pass = 3;
};

// Side j's key bytes 0x10 + j and 0x85 + j (signed), its further bytes 0x30 + j and 0xF0 + j.
void place(const Fixture& f) {
  std::memset(ram(kP), 0, 0x60);
  ram(kP + control::kind.off)[0] = f.kind;
  ram(kP + control::slot_count.off)[0] = f.slots;
  ram(kP + control::other_side.off)[0] = f.other;
  ram(kP + 0x20)[0] = f.side20;
  ram(kP + 0x21)[0] = f.side21;
  wr32(kP + control::pass_counter.off, static_cast<u32>(f.pass));
  wr32(kP + 0x28, 40);
  wr32(kP + 0x2C, 44);
  wr32(kP + 0x30, 48);
  wr32(kP + 0x34, 52);
  wr32(kP + 0x40, 0xAAAA);
  wr32(kP + 0x44, 0xBBBB);
  for (u32 j = 0; j < 2; ++j) {
    ram(kKeys + 2 * j)[0] = static_cast<u8>(0x10 + j);
    ram(kKeys + 2 * j + 1)[0] = static_cast<u8>(0x85 + j);
    ram(kBytes + 2 * j)[0] = static_cast<u8>(0x30 + j);
    ram(kBytes + 2 * j + 1)[0] = static_cast<u8>(0xF0 + j);
    for (const u32 a : {kEnable, kHalf7470, kHalf7428}) wr16(a + 2 * j, 0x5555);
    for (u32 w = 0; w < 4; ++w) wr32(kSides + 0x60 * j + 4 * (w % 2) + 0x30 * (w / 2), 0x100 * (j + 1) + w);
  }
  wr16(kHalf747C, 0x5555);
  wr16(kHalf7400, 0x5555);
  ram(kCapped)[0] = 0x55;
  wr16(kState, 0x5555);
}

Spans handler_writes() {
  return {{kP, 0x60}, {kEnable, 4}, {kHalf7470, 4}, {kHalf7428, 4}, {kHalf747C, 2}, {kHalf7400, 2},
          {kCapped, 1}, {kState, 2}};
}

harness::Outcome run(const Fixture& f) {
  g_t_args.clear();
  return u13_tables::run_marked(
      kHandler0,
      [&](EeContext& c) {
        g_t_args.clear();
        place(f);
        c.gpr[a0].lo = kP;
      },
      handler_writes(), {{ram(kP), 0x60}});
}

TEST_F(KindC, Handler0DoesNothingWithoutOneOrTwoSlots) {
  for (const u8 m : {u8{0}, u8{3}, u8{0xFF}}) {
    SCOPED_TRACE(int{m});
    Fixture f;
    f.slots = m;
    const harness::Outcome o = run(f);
    EXPECT_EQ(o.ctx.gpr[v0].lo, m == 0 ? 1u : 2u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(store_order::addresses(o, kSp), std::vector<u32>{});
    EXPECT_EQ(o.cycles, m == 0 ? 22u : 28u);
  }
}

TEST_F(KindC, Handler0WithTwoSlotsCountsThePair) {
  const struct {
    u8 kind;
    bool second_pair, clear_slot;
  } cases[] = {{0, true, true}, {5, false, true}, {1, true, false}, {8, true, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(int{k.kind});
    Fixture f;
    f.kind = k.kind;
    f.slots = 2;
    f.side20 = 1;
    f.side21 = 0;
    const harness::Outcome o = run(f);
    std::vector<u32> want = {kPairTally};
    if (k.second_pair) want.push_back(kPairTally);
    if (k.clear_slot) want.push_back(kClearSlot);
    want.push_back(kStreak);
    ASSERT_EQ(targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], 0x11u);  // side 1's first key, then side 0's
    EXPECT_EQ(o.calls[0].a[1], 0x10u);
    if (k.second_pair) {
      EXPECT_EQ(o.calls[1].a[0], sx(0xFFFFFF86u));
      EXPECT_EQ(o.calls[1].a[1], sx(0xFFFFFF85u));
    }
    if (k.clear_slot) {
      EXPECT_EQ(o.calls[want.size() - 2].a[0], 0u);
    }
    EXPECT_EQ(o.calls.back().a[0], 1u);
    EXPECT_EQ(rd32(kP + 0x28), 41u);
    EXPECT_EQ(rd16(kHalf7428), 0u);
    EXPECT_EQ(rd16(kHalf7428 + 2), 0x5555u);
    EXPECT_EQ(rd16(kState), 9u);
  }
}

// One slot, the pass's side being this side: the pass is recorded with its
// bytes and the other side's entry, the counter advances (capped at 7 below
// gp), and from the eighth pass on the slot state is reset.
TEST_F(KindC, Handler0WithOneSlotRecordsThePass) {
  const struct {
    const char* what;
    u8 kind;
    i32 pass;     // before the call
    u8 capped;    // gp-0x7424 after it
    u16 state;
    bool end;     // the end of the passes
    bool keys;    // the key tallies and P+0x40/+0x44
    u32 tallies;  // calls of 0x35CB70
    bool kind3;   // 0x3CD298
  } cases[] = {
      {"pass 5 to 6", 2, 5, 6, 9, false, false, 0, false},
      {"pass 6 to 7", 2, 6, 7, 9, false, false, 0, false},
      {"pass 7 to 8, kind 2", 2, 7, 7, 12, true, true, 2, false},
      {"pass 7 to 8, kind 0", 0, 7, 7, 9, true, true, 2, false},
      {"pass 7 to 8, kind 3", 3, 7, 7, 17, true, true, 2, true},
      {"pass 7 to 8, kind 5", 5, 7, 7, 17, true, true, 1, false},
      {"pass 7 to 8, kind 6", 6, 7, 7, 12, true, true, 1, false},
      {"pass 7 to 8, kind 8", 8, 7, 7, 12, true, false, 0, false},
      {"300 passes: the low byte 44 capped", 2, 299, 7, 12, true, true, 2, false},
      {"256 passes: the low byte 0", 2, 255, 0, 12, true, true, 2, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    f.kind = k.kind;
    f.pass = k.pass;
    f.side20 = f.other = 1;
    f.side21 = 0;
    const harness::Outcome o = run(f);
    EXPECT_EQ(rd32(kP + control::pass_counter.off), static_cast<u32>(k.pass + 1));
    EXPECT_EQ(ram(kCapped)[0], k.capped);
    EXPECT_EQ(rd16(kState), k.state);
    EXPECT_EQ(rd32(kP + 0x30), 0u);
    EXPECT_EQ(rd32(kP + 0x34), 52u + 44u);
    EXPECT_EQ(rd32(kP + 0x2C), 0u);
    // The pass's record: the counter, side 1's four bytes, the side and the word P+0x2C.
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kRecordPass);
    EXPECT_EQ(o.calls[0].a[0], static_cast<u64>(k.pass));
    EXPECT_EQ(o.calls[0].a[1], 0x11u);
    EXPECT_EQ(o.calls[0].a[2], 0x31u);
    EXPECT_EQ(o.calls[0].a[3], sx(0xFFFFFF86u));
    EXPECT_EQ(g_t_args[0][0], sx(0xFFFFFFF1u));
    EXPECT_EQ(g_t_args[0][1], 1u);
    EXPECT_EQ(g_t_args[0][2], 44u);
    // The sides' record: side 0's entry (P+0x21) and its address.
    EXPECT_EQ(o.calls[1].target, kRecordSides);
    EXPECT_EQ(o.calls[1].a[0], static_cast<u64>(k.pass));
    EXPECT_EQ(o.calls[1].a[1], 0x100u);
    EXPECT_EQ(o.calls[1].a[2], 0x101u);
    EXPECT_EQ(o.calls[1].a[3], 0x102u);
    EXPECT_EQ(g_t_args[1][0], 0x103u);
    EXPECT_EQ(g_t_args[1][1], kSides);
    u32 tallies = 0, kind3 = 0, cleared = 0;
    for (const harness::StubCall& call : o.calls) {
      tallies += call.target == kKeyTally;
      cleared += call.target == kClearMark;
      if (call.target == kKind3Pass) {
        ++kind3;
        EXPECT_EQ(call.a[0], kKeys + 2);
        EXPECT_EQ(call.a[1], 0x31u);
        EXPECT_EQ(call.a[2], 3u);
        EXPECT_EQ(call.a[3], 1u);
      }
    }
    EXPECT_EQ(tallies, k.tallies);
    EXPECT_EQ(kind3, k.kind3 ? 1u : 0u);
    EXPECT_EQ(cleared, k.end ? 1u : 0u);
    EXPECT_EQ(rd16(kEnable + 2), k.end ? 0u : 0x5555u);
    EXPECT_EQ(rd16(kEnable), 0x5555u);
    EXPECT_EQ(rd16(kHalf747C), k.end ? 0u : 0x5555u);
    EXPECT_EQ(rd16(kHalf7400), k.end && k.kind == 0 ? 1u : 0x5555u);
    EXPECT_EQ(rd32(kP + 0x40), k.keys ? 1u : 0xAAAAu);
    EXPECT_EQ(rd32(kP + 0x44), k.keys ? 0x31u + 4 * 0x11 : 0xBBBBu);
    if (k.pass == 6) {
      EXPECT_EQ(o.cycles, 77u);
    }
  }
}

TEST_F(KindC, Handler0WithOneSlotForTheOtherSide) {
  for (const u8 kind : {u8{2}, u8{5}}) {
    SCOPED_TRACE(int{kind});
    Fixture f;
    f.kind = kind;
    f.side20 = 0;
    f.other = 1;
    f.side21 = 1;
    const harness::Outcome o = run(f);
    EXPECT_EQ(rd32(kP + 0x30), 44u);
    EXPECT_EQ(rd16(kEnable + 2), 0u);
    EXPECT_EQ(rd16(kHalf7470 + 2), 0u);
    EXPECT_EQ(rd16(kEnable), 0x5555u);
    EXPECT_EQ(rd16(kState), 10u);
    EXPECT_EQ(rd32(kP + control::pass_counter.off), 3u);
    const std::vector<u32> want = kind == 5 ? std::vector<u32>{kKeyTally} : std::vector<u32>{kKeyTally, kKeyTally};
    ASSERT_EQ(targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], 0x11u);
    if (kind != 5) {
      EXPECT_EQ(o.calls[1].a[0], sx(0xFFFFFF86u));
    }
  }
}

TEST_F(KindC, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{kHandler0, kHandler0End}});
  ASSERT_EQ(mine.size() - 1, 13u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         Fixture f;
                         place(f);
                         wr64(kSp + 0x60, 0x1000);  // ra in the frame
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[a0].lo = kP;
                         c.gpr[s0].lo = kP;
                         c.gpr[s1].lo = 1;
                         c.gpr[s2].lo = 0;
                         c.gpr[s3].lo = kGp;
                         c.gpr[s5].lo = kGp + 2;
                         c.gpr[s4].lo = 10;
                       },
                   .max_dispatches = 100,
                   .writes = handler_writes(),
                   .frame = 0x70};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

}  // namespace
