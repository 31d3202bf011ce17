// The side spawners at a source object 0x3A2BC0 and 0x3A2E20 of unit
// 0x3A0000 (with the harness probes), with the kind descriptors of unit
// 0x340000 and the catalog records of unit 0x368000 real. Unit 0x344000 is
// the test's own stand-in: 0x345780 and 0x346030 hand out the test's
// records in order (0 once they are spent), 0x347730 answers the case's
// task-type descriptor; every call is recorded. The key-track lookup, the
// arc tangent, the side's task type 0x35C970, the hold 0x3ABCC0 and
// 0x3531F0 are scripted recording stubs. Side records, descriptors, key
// tracks and the task-type descriptor are game data: fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/support/capture_stderr.h"

namespace {

// What the pool's stand-in hands out in one run.
struct Pool {
  u32 records = 0, next = 0;
  u32 type_descriptor = 0;  // 0x347730's answer
};
Pool g_pool;

}  // namespace

void unit_00344000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x344000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == 0x345780 || target == 0x346030)
    c.gpr[ee_regs::v0].lo = g_pool.next < g_pool.records ? effect_test::pool_record(g_pool.next++) : 0;
  if (target == 0x347730) c.gpr[ee_regs::v0].lo = g_pool.type_descriptor;
}
HARNESS_UNIT_STEP(00344000)

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kSideSpawn = 0x3A2BC0, kKindNine = 0x3A2E20, kKindNineEnd = 0x3A2FB8;
constexpr u32 kTake = 0x345780, kTakeSide = 0x346030, kTypeOf = 0x347730, kTrackLookup = 0x3A9488;
constexpr u32 kAtan2 = 0x407B28, kSideType = 0x35C970, kHeld = 0x3ABCC0, kPlace = 0x3531F0;
constexpr u32 kSides[] = {0x879640, 0x884EE0};
constexpr u32 kSideBefore = 0x879640 - 0xB8A0;  // where side -1 reads
constexpr u32 kCatalog = 0x531EA0, kDescriptors = 0x8BF350;
constexpr u32 kSource = 0x250000, kSet = 0x220000, kTrack = 0x230000, kTypeDescriptor = 0x260000;
constexpr u32 kRoutine = 0x3A3000;  // the task type's routine word: never run here
constexpr float kHeading = -1.25f;
constexpr u16 kType = 0x17;

u32 descriptor(u32 kind) { return kDescriptors + 8 * kind; }
u32 catalog(u32 n) { return kCatalog + 0x34 * n; }

struct World {
  i16 state = 0;       // the side record's +0x2A
  u32 entry = 0;       // its +0xC0
  u16 count = 3;       // the side kind's key tracks
  u16 nine = 2;        // kind 9's
  bool no_set = false, no_nine = false;
  u32 records = 3;
  u32 type = kTypeDescriptor;
  u32 held = 0;        // 0x3ABCC0's answer
};

void place_world(const World& w) {
  g_pool = Pool{.records = w.records, .next = 0, .type_descriptor = w.type};
  for (u32 i = 0; i < w.records; ++i) std::memset(ram(pool_record(i)), kPoolMark, task_pool::kRecordBytes);
  for (const u32 s : {kSides[0], kSides[1], kSideBefore}) {
    wr16(s + 0x26, 0x0506);
    wr16(s + 0x2A, static_cast<u16>(w.state));
    wr32(s + 0xC0, w.entry);
  }
  wr32(kSource, static_cast<u32>(-40));
  wr32(kSource + 4, 50);
  wr32(kSource + 8, static_cast<u32>(-60));
  wr16(kSource + 0x10, static_cast<u16>(-2));
  wr16(kSource + 0x14, 7);
  for (const u32 k : {3u, 4u, 5u}) {
    wr32(descriptor(k), w.no_set ? 0 : kSet);
    wr16(descriptor(k) + 4, w.count);
  }
  wr32(descriptor(9), w.no_nine ? 0 : kSet + 0x100);
  wr16(descriptor(9) + 4, w.nine);
  wr32(kTypeDescriptor, kRoutine);
  wr16(kTrack, 9);
  wr16(kTrack + 0x34, 0x4321);
  wr16(kTrack + 0x36, 4);
  harness::script(kTrackLookup, {.v0 = kTrack, .f0 = 0, .writes = {}});
  harness::script(kAtan2, {.v0 = 0, .f0 = bits(kHeading), .writes = {}});
  harness::script(kSideType, {.v0 = 0xFFFF0000u | kType, .f0 = 0, .writes = {}});  // only the low half counts
  harness::script(kHeld, {.v0 = w.held, .f0 = 0, .writes = {}});
}

Spans task_writes(u32 n) {
  Spans s;
  for (u32 i = 0; i < n; ++i) s.push_back({pool_record(i) + kFlags, 0x160 - kFlags});
  return s;
}

harness::Setup setup(u32 start, u32 side, const World& w) {
  return {.init = unit_test::from_marked(kSp, kGp,
                                         [=](EeContext& c) {
                                           c.gpr[a0].lo = start == kKindNine ? kSource : side;
                                           c.gpr[a2].lo = kSource;
                                           place_world(w);
                                         }),
          .memory = {{ram(kPoolRecords), 4 * task_pool::kRecordBytes}},
          .writes = task_writes(w.records)};
}

class SourceSides : public UnitTest<0x3A0000, 0x340000, 0x344000, 0x350000, 0x35C000, 0x368000, 0x3A8000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// The fields of task i: flags ORed with `flags` over the record's, the
// variant, the kind record (+0x36 plus `kind_base`), the type, the track,
// the position (x, -y, -z) and the heading.
void expect_side_task(u32 i, u32 flags, u32 kind_base, u32 type) {
  const u32 r = pool_record(i);
  const u32 mark = 0x01010101u * kPoolMark;
  EXPECT_EQ(rd32(r + kFlags), mark | flags);
  expect_fields(r, {{0x30, kTrack + 0x38},
                    {0x34, 9, true},
                    {0x36, 0, true},
                    {0x38, i, true},
                    {0x3A, 4 + kind_base, true},
                    {0x3C, 0x4321, true},
                    {0x40, 4, true},
                    {0x42, type, true}});
  EXPECT_EQ(rdf(r + 0x20), -40.0f);
  EXPECT_EQ(rdf(r + 0x24), -50.0f);
  EXPECT_EQ(rdf(r + 0x28), 60.0f);
  EXPECT_EQ(rdf(r + 0x94), kHeading);
}

// A side's own set: kind side + 4 through 0x346030(side, the type's
// routine), bit 1 (side 1: bits 1 and 5), the kind record 3 x side + 14
// past the track's.
TEST_F(SourceSides, ASideMakesItsKindsSet) {
  const struct {
    u32 side;
    u32 flags, kind_base;
  } cases[] = {{0, 2, 14}, {1, 0x22, 17}, {0xFFFF, 2, 11}};  // side -1: kind 3, still below 2
  for (const auto& k : cases) {
    SCOPED_TRACE(k.side);
    const World w;
    const harness::Outcome o = harness::checked_run(kSideSpawn, setup(kSideSpawn, k.side, w));
    for (u32 i = 0; i < 3; ++i) expect_side_task(i, k.flags, k.kind_base, kType);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kAtan2, kSideType, kTypeOf, kPlace, kTakeSide, kTrackLookup,
                                            kTakeSide, kTrackLookup, kTakeSide, kTrackLookup}));
    EXPECT_EQ(flt(o.calls[0].f12), -2.0f);
    EXPECT_EQ(flt(o.calls[0].f13), -7.0f);
    EXPECT_EQ(o.calls[1].a[0], 0x0506u);
    EXPECT_EQ(o.calls[2].a[0], kType);
    EXPECT_EQ(o.calls[3].a[0], kSp - 0xB0);
    EXPECT_EQ(o.calls[3].a[1], kTypeDescriptor + 4);
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(static_cast<u32>(o.calls[4 + 2 * i].a[0]), k.side == 0xFFFF ? 0xFFFFFFFFu : k.side);
      EXPECT_EQ(o.calls[4 + 2 * i].a[1], kRoutine);
      EXPECT_EQ(o.calls[5 + 2 * i].a[0], kSet);
      EXPECT_EQ(o.calls[5 + 2 * i].a[1], i);
    }
  }
}

// The states 19, 29, 15 and 33 with the side's entry at catalog record 0x25
// or 0x26 hand over to 0x3A2E20 (kind 9, type 0x22, bit 3, kind record +12);
// with no set for kind 9 nothing at all; any other pairing makes the side's
// own set.
TEST_F(SourceSides, SpecialStatesHandOverToKindNine) {
  const struct {
    const char* what;
    i16 state;
    u32 entry;
    bool no_nine, handed;
  } cases[] = {
      {"15 at 0x25", 15, catalog(0x25), false, true},  {"19 at 0x26", 19, catalog(0x26), false, true},
      {"29 at 0x25", 29, catalog(0x25), false, true},  {"33 at 0x26", 33, catalog(0x26), false, true},
      {"15, no kind 9", 15, catalog(0x25), true, false}, {"15 at 0x24", 15, catalog(0x24), false, false},
      {"16 at 0x25", 16, catalog(0x25), false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w;
    w.state = k.state;
    w.entry = k.entry;
    w.no_nine = k.no_nine;
    const harness::Outcome o = harness::checked_run(kSideSpawn, setup(kSideSpawn, 0, w));
    const std::vector<u32> t = call_targets(o);
    if (k.handed) {
      EXPECT_EQ(t, (std::vector<u32>{kHeld, kAtan2, kTypeOf, kPlace, kTake, kTrackLookup, kTake, kTrackLookup}));
      EXPECT_EQ(o.calls[2].a[0], 0x22u);
      EXPECT_EQ(o.calls[4].a[0], kRoutine);
      EXPECT_EQ(o.calls[5].a[0], kSet + 0x100);
      for (u32 i = 0; i < 2; ++i) expect_side_task(i, 8, 12, 0x22);
    } else if (k.no_nine) {
      EXPECT_TRUE(t.empty());
      EXPECT_EQ(g_pool.next, 0u);
    } else {
      EXPECT_EQ(calls_to(o, kTakeSide), 3u);
      EXPECT_EQ(calls_to(o, kHeld), 0u);
    }
  }
}

// What makes nothing: side 2 or above; no task-type descriptor; no set; a
// count of 0 (0x3531F0 still called); 0x3ABCC0 answering non-zero for kind 9.
TEST_F(SourceSides, CasesThatCreateNothing) {
  const struct {
    const char* what;
    u32 start, side;
    World w;
    std::vector<u32> calls;
  } cases[] = {
      {"side 2", kSideSpawn, 2, {}, {}},
      {"side 3", kSideSpawn, 3, {}, {}},
      {"no type", kSideSpawn, 0, {.type = 0}, {kAtan2, kSideType, kTypeOf}},
      {"no set", kSideSpawn, 1, {.no_set = true}, {kAtan2, kSideType, kTypeOf}},
      {"count 0", kSideSpawn, 0, {.count = 0}, {kAtan2, kSideType, kTypeOf, kPlace}},
      {"kind 9 held", kKindNine, 0, {.held = 1}, {kHeld}},
      {"kind 9, no type", kKindNine, 0, {.type = 0}, {kHeld, kAtan2, kTypeOf}},
      {"kind 9, no set", kKindNine, 0, {.no_nine = true}, {kHeld, kAtan2, kTypeOf}},
      {"kind 9, count 0", kKindNine, 0, {.nine = 0}, {kHeld, kAtan2, kTypeOf, kPlace}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(k.start, setup(k.start, k.side, k.w));
    EXPECT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(g_pool.next, 0u);
  }
}

// An exhausted pool skips the variant; the loops keep their counts.
// Charges: 0x3A2BC0 90 around its loop, 44 a pass with a task and 12
// without; 0x3A2E20 62, 40 and 11.
TEST_F(SourceSides, AnExhaustedPoolSkipsVariants) {
  World w;
  w.records = 1;
  const harness::Outcome side = harness::checked_run(kSideSpawn, setup(kSideSpawn, 0, w));
  EXPECT_EQ(calls_to(side, kTakeSide), 3u);
  EXPECT_EQ(calls_to(side, kTrackLookup), 1u);
  expect_side_task(0, 2, 14, kType);
  EXPECT_EQ(harness::own_cycles(kSideSpawn, kSideSpawn, kKindNine, setup(kSideSpawn, 0, w)).own, 90u + 44 + 2 * 12);
  const harness::Outcome nine = harness::checked_run(kKindNine, setup(kKindNine, 0, w));
  EXPECT_EQ(calls_to(nine, kTake), 2u);
  EXPECT_EQ(calls_to(nine, kTrackLookup), 1u);
  expect_side_task(0, 8, 12, 0x22);
  EXPECT_EQ(harness::own_cycles(kKindNine, kKindNine, kKindNineEnd, setup(kKindNine, 0, w)).own, 62u + 40 + 11);
}

TEST_F(SourceSides, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kSideSpawn, kKindNineEnd}});
  ASSERT_EQ(mine.size() - 1, 13u + 9u);
  EXPECT_EQ(mine[1], 194u);
  harness::Setup s = setup(kSideSpawn, 0, World{});
  s.init = [base = s.init](EeContext& c) {
    base(c);
    const u32 at = harness::sweep_address();
    const bool nine = at >= kKindNine;
    c.gpr[s0].lo = nine ? kSource : 0;
    c.gpr[s1].lo = nine ? kTypeDescriptor : at >= 0x3A2D0C ? 14 : kSource;
    c.gpr[s2].lo = nine ? kRoutine : at >= 0x3A2D30 ? 0 : kSides[0];
    c.gpr[s3].lo = nine ? descriptor(9) : kType;
    c.gpr[s4].lo = 0;
    c.gpr[s5].lo = nine ? pool_record(0) : kRoutine;
    c.gpr[s6].lo = at == 0x3A2D80 ? pool_record(0) : kTypeDescriptor;
    c.gpr[s7].lo = descriptor(4);
    c.gpr[v0].lo = at == 0x3A2D80 || at == 0x3A2F20 ? kTrack : at == 0x3A2C68 || at == 0x3A2EC4 ? descriptor(9) : 0;
  };
  s.max_dispatches = 1000;
  s.frame = 0xB0;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
