// The relative direction fields of a record pair, 0x370F28 and 0x371330 of
// unit 0x370000 (with the harness probes). Unit 0x364000 (the direction
// 0x366108) is the test's own stand-in: it answers scripted directions and
// clobbers every temporary register whole; unit 0x354000 (the vector angle
// 0x357FA0) is a recording stub with a scripted answer. The word at 0x41580C
// is a fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {
// The script lives at namespace scope because the unit stub below is a free function. Answers go
// out in order and wrap round; an empty script answers 0.
std::vector<u64> g_directions;  // what 0x366108 answers, in turn
// sectors() sets this back to 0 inside its init step, so that a repeated init starts again from
// the first answer.
std::size_t g_next_direction = 0;
}  // namespace

void unit_00364000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x364000>;
  // Entry numbers count from 1; a number outside 1 to I::count is recorded as address 0 instead of
  // indexing past the table.
  harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
  c.gpr[2].lo = g_directions.empty() ? 0 : g_directions[g_next_direction++ % g_directions.size()];
  // The caller keeps values in t0 and t1 across the call. Filling both halves makes a register
  // that was not saved and restored whole show up in the checks.
  for (u32 r = 8; r <= 15; ++r) c.gpr[r] = {0xDEAD0000u + r, 0xBEEF0000u + r};  // t0-t7, both halves
}
HARNESS_UNIT_STEP(00364000)

namespace {

using namespace unit_test;
using V = kit::UnitInfo<0x370000>;

constexpr u32 kSectors = 0x370F28, kHeadings = 0x371330, kDirection = 0x366108, kAngle = 0x357FA0;
constexpr u32 kA = object_records::object::kSlot0, kB = object_records::object::kSlot1;
constexpr u32 kGlobal = 0x41580C, kGp = 0x700000, kDistance = kGp - 0x74C8;
constexpr u32 kSp = 0x1F0000;

// The hex digits of a name are the field's offset in the record. h3a, c3c, r48, x and z are
// inputs; f44 is both, since a short distance leaves its old value in place.
struct Fields {
  u16 h3a = 0, c3c = 0, f3e = 0, f40 = 0, f42 = 0, f44 = 0, r48 = 0;
  u32 f4c = 0;
  u16 f50 = 0, f52 = 0, f54 = 0, f56 = 0, f58 = 0;
  i32 x = 0, z = 0;  // +0x51C, +0x524
};
Fields read(u32 r) {
  // The values are matched by position, so this order must follow the declaration order in Fields.
  return {rd16(r + 0x3A), rd16(r + 0x3C), rd16(r + 0x3E), rd16(r + 0x40), rd16(r + 0x42), rd16(r + 0x44),
          rd16(r + 0x48), rd32(r + 0x4C), rd16(r + 0x50), rd16(r + 0x52), rd16(r + 0x54), rd16(r + 0x56),
          rd16(r + 0x58), static_cast<i32>(rd32(r + 0x51C)), static_cast<i32>(rd32(r + 0x524))};
}
void write(u32 r, const Fields& f) {
  // The output fields start as 0x7777 bytes, so one that the code fails to store does not pass for
  // a result of 0. The fill ends before x and z.
  std::memset(ram(r), 0x77, 0x60);
  wr16(r + 0x3A, f.h3a), wr16(r + 0x3C, f.c3c), wr16(r + 0x44, f.f44), wr16(r + 0x48, f.r48);
  wr32(r + 0x51C, static_cast<u32>(f.x)), wr32(r + 0x524, static_cast<u32>(f.z));
}

// This is a one's complement, not a negation: 0xFFFF (-1) folds to 0 while 1 stays 1, and 0x8000
// folds to 0x7FFF.
u16 fold(u16 v) { return (v & 0x8000) ? static_cast<u16>(0xFFFF - v) : v; }
// The result is in 0 to 0xFFF for negative input too: -3 gives the remainder -3 and then 0xFFD.
u32 mod4096(i32 v) {
  const i32 r = v % 0x1000;  // the host's truncating remainder
  return static_cast<u32>(r < 0 ? r + 0x1000 : r);
}

// One pass as the description states it: R's fields against O.
Fields pass(Fields r, u32 distance, i32 global, u32 g) {
  const u16 c = r.c3c, h = r.h3a;
  r.f3e = static_cast<u16>(c - h);
  // Adding half a quarter centres sector 0 on a difference of 0. The inner cast drops the carry:
  // 0xE000 + 0x2000 becomes 0 and gives sector 0, where the uncut sum would give 4.
  r.f42 = static_cast<u16>(static_cast<u16>(r.f3e + 0x2000) >> 14);
  r.f40 = fold(r.f3e);
  // The comparison is unsigned and strict, so 0x80000000 counts as far and 0x200 leaves the old
  // +0x44.
  if (distance > 0x200) r.f44 = r.f40 > 0x3FFF ? static_cast<u16>(h - 0x8000) : h;
  r.f4c = mod4096(static_cast<i32>(g) - global);
  const u16 ref = r.r48;
  // Picks whichever of ref and its opposite lies nearer to c. For A's plain values, 0x5678 -
  // 0x3000 = 0x2678 is below 0x4000, so 0x3000 stays.
  r.f50 = fold(static_cast<u16>(c - ref)) >= 0x4000 ? static_cast<u16>(ref + 0x8000) : ref;
  const u16 p = static_cast<u16>(ref - 0x4000);
  // The same choice for the axis a quarter turn away: with p = 0xF000 the difference is 0x6678, so
  // the result is 0x7000.
  r.f52 = fold(static_cast<u16>(c - p)) >= 0x4000 ? static_cast<u16>(p + 0x8000) : p;
  // The shift by 4 turns 4096 steps a turn into 65536. With c = 0x5678 and a global of 0x123, q =
  // 0x5678 - 0x2DD0 = 0x28A8, which gives +0x54 = 1, +0x56 = 0 and +0x58 = 1.
  const u32 q = c - (static_cast<u32>(0x400 - global) << 4);
  r.f54 = static_cast<u16>(static_cast<u16>(q + 0x2000) >> 14);
  // The result is 2 for the low half of q from 0x4000 to 0xBFFF, and 0 elsewhere.
  r.f56 = ((q + 0x4000) & 0x8000) ? 2 : 0;
  r.f58 = static_cast<u16>(static_cast<u16>(q + 0x1000) >> 13);
  return r;
}

void expect_fields(const Fields& got, const Fields& want) {
  EXPECT_EQ(got.f3e, want.f3e);
  EXPECT_EQ(got.f40, want.f40);
  EXPECT_EQ(got.f42, want.f42);
  EXPECT_EQ(got.f44, want.f44);
  EXPECT_EQ(got.f4c, want.f4c);
  EXPECT_EQ(got.f50, want.f50);
  EXPECT_EQ(got.f52, want.f52);
  EXPECT_EQ(got.f54, want.f54);
  EXPECT_EQ(got.f56, want.f56);
  EXPECT_EQ(got.f58, want.f58);
  // The two inputs must come back unchanged. The +0x48 check matters because that field lies
  // inside the span sector_writes() lists.
  EXPECT_EQ(got.h3a, want.h3a);
  EXPECT_EQ(got.r48, want.r48);
}

// Each span runs from +0x3E through +0x59, the last byte of the +0x58 field.
Spans sector_writes() { return {{kA + 0x3E, 0x1C}, {kB + 0x3E, 0x1C}}; }

class Direction : public UnitTest<0x370000, 0x364000, 0x354000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    g_directions.clear();
  }
  // Both records, the global word and the distance; v0 of each direction call scripted.
  static harness::Outcome sectors(const Fields& a, const Fields& b, i32 global, u32 distance,
                                  std::vector<u64> directions) {
    g_directions = std::move(directions);
    harness::Setup s{.init = from_marked(kSp, kGp,
                                         [a, b, global, distance](EeContext& c) {
                                           // A different upper half for each saved register shows
                                           // a restore of the low 64 bits alone as well as two
                                           // registers swapped.
                                           for (u32 r = 16; r <= 23; ++r) c.gpr[r].hi = 0x5000000000000000ull + r;
                                           c.gpr[t0].hi = 0x7070707070707070ull;
                                           c.gpr[t1].hi = 0x7171717171717171ull;
                                           write(kA, a), write(kB, b);
                                           wr32(kGlobal, static_cast<u32>(global));
                                           wr32(kDistance, distance);
                                           g_next_direction = 0;
                                           c.gpr[a0].lo = kA;
                                           c.gpr[a1].lo = kB;
                                         }),
                     .writes = sector_writes()};
    return harness::checked_run(kSectors, s);
  }
};

// A and B differ in x and z with opposite signs: A - B is 120 in x and -120 in z, so swapped
// arguments or a swapped subtraction show.
const Fields kPlainA{.h3a = 0x1234, .c3c = 0x5678, .f44 = 0xAAAA, .r48 = 0x3000, .x = 100, .z = -50};
const Fields kPlainB{.h3a = 0x9234, .c3c = 0x0101, .f44 = 0xBBBB, .r48 = 0xB000, .x = -20, .z = 70};

TEST_F(Direction, SectorsOfBothPassesAsStated) {
  const struct {
    const char* what;
    u16 c, h;  // A's own value and heading
    u32 distance;
    i32 global;
    u32 g;
  } cases[] = {
      {"fold of 0xFFFF is 0", 0x0000, 0x0001, 0x201, 0x123, 0x500},
      {"fold of 0x8000 is 0x7FFF", 0x8000, 0x0000, 0x201, 0x123, 0x500},
      {"d = -0x2000 in sector 0", 0x1000, 0x3000, 0x201, 0, 0},
      {"d = 0x1FFF in sector 0", 0x1FFF, 0x0000, 0x201, 0, 0},
      {"d = 0x2000 in sector 1", 0x2000, 0x0000, 0x201, 0, 0},
      {"d = 0xA000 in sector 3", 0xA000, 0x0000, 0x201, 0, 0},
      // +0x44 turns half round from a fold of 0x4000 on, not at 0x3FFF.
      {"fold at 0x4000 turns +0x44", 0x4000, 0x0000, 0x201, 0, 0},
      {"fold at 0x3FFF keeps the heading", 0x3FFF, 0x0000, 0x201, 0, 0},
      {"distance exactly 0x200 keeps +0x44", 0x5678, 0x1234, 0x200, 0x123, 0x500},
      {"a large distance word, unsigned", 0x5678, 0x1234, 0x80000000u, 0x123, 0x500},
      {"direction equal to the global", 0x4444, 0x1111, 0x300, 0x321, 0x321},
      {"direction just below the global", 0x4444, 0x1111, 0x300, 0x321, 0x320},
      {"a global outside 0-0xFFF", 0x4444, 0x1111, 0x300, 0x1005, 0x20},
      {"a negative global", 0x4444, 0x1111, 0x300, -3, 0xFFE},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fields a = kPlainA;
    // The cases change A alone; B's expected fields still move with the distance, the global and
    // its own direction.
    a.c3c = k.c, a.h3a = k.h;
    const Fields b = kPlainB;
    // The second answer differs by 0x77, so a second pass that reused the first direction would
    // fail.
    const harness::Outcome o = sectors(a, b, k.global, k.distance, {k.g, k.g + 0x77});
    expect_fields(read(kA), pass(a, k.distance, k.global, k.g));
    expect_fields(read(kB), pass(b, k.distance, k.global, k.g + 0x77));  // the second pass on its own
    // An ASSERT, because the lines below index both calls.
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kDirection);
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(a.x - b.x)));
    EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>(a.z - b.z)));
    EXPECT_EQ(o.calls[1].a[0], sx(static_cast<u32>(b.x - a.x)));
    EXPECT_EQ(o.calls[1].a[1], sx(static_cast<u32>(b.z - a.z)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    // t0 and t1 kept whole across the calls, the saved registers restored.
    EXPECT_EQ(o.ctx.gpr[t0].hi, 0x7070707070707070ull);
    EXPECT_EQ(o.ctx.gpr[t1].hi, 0x7171717171717171ull);
    EXPECT_EQ(o.ctx.gpr[t0].lo, sx(0xFFFFFFFFu));
    EXPECT_EQ(o.ctx.gpr[t1].lo, 0x415808u);
    for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(o.ctx.gpr[r].hi, 0x5000000000000000ull + r) << r;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The 8 extra cycles belong to the way that stores +0x44, taken once in each of the two passes
    // or not at all.
    EXPECT_EQ(o.cycles, 213u + (k.distance > 0x200 ? 8u : 0u));
  }
}

// The expected values here are literals and do not go through pass(), so an error in that model
// cannot hide.
TEST_F(Direction, EdgeValuesOfTheFirstPass) {
  Fields a = kPlainA;
  a.c3c = 0x0000, a.h3a = 0x0001;
  sectors(a, kPlainB, 0x123, 0x201, {0x500});
  EXPECT_EQ(rd16(kA + 0x3E), 0xFFFFu);
  EXPECT_EQ(rd16(kA + 0x40), 0u);
  a.c3c = 0x8000, a.h3a = 0;
  sectors(a, kPlainB, 0x123, 0x201, {0x500});
  EXPECT_EQ(rd16(kA + 0x40), 0x7FFFu);
  EXPECT_EQ(rd16(kA + 0x44), 0x8000u);  // 0x7FFF > 0x3FFF: h - 0x8000
  sectors(kPlainA, kPlainB, 0x321, 0x200, {0x320});
  EXPECT_EQ(rd16(kA + 0x44), 0xAAAAu);
  // 0x320 - 0x321 is -1, which wraps to 0xFFF.
  EXPECT_EQ(rd32(kA + 0x4C), 0xFFFu);
}

TEST_F(Direction, HeadingsPointTheRecordsAtEachOther) {
  const struct {
    i32 global;
    u64 angle;
    // Rows that give just a global and an angle take the plain records' z values.
    i32 za = kPlainA.z, zb = kPlainB.z;
  } cases[] = {{0x123, 0x4567}, {0, 0x8000}, {0xFFF, 0}, {-3, 0xFFFF}, {0x1005, 0x1234},
               // B's z below A's, by 0x18000: the low half 0x8000 goes sign-extended.
               {0x123, 0x4567, 0x18000, 0}, {0x123, 0x4567, 30, -40}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.global);
    harness::script(kAngle, {k.angle, 0, {}});
    harness::Setup s{.init = from_marked(kSp, kGp,
                                         [&k](EeContext& c) {
                                           write(kA, kPlainA), write(kB, kPlainB);
                                           wr32(kA + 0x51C, 0x12345), wr32(kB + 0x51C, 0x10000);
                                           wr32(kA + 0x524, static_cast<u32>(k.za));
                                           wr32(kB + 0x524, static_cast<u32>(k.zb));
                                           wr32(kGlobal, static_cast<u32>(k.global));
                                           c.gpr[a0].lo = kA;
                                           c.gpr[a1].lo = kB;
                                         }),
                     .writes = {{kA + 0x3A, 2}, {kA + 0x48, 2}, {kB + 0x3A, 2}, {kB + 0x48, 2}, {kGp - 0x74C4, 2}}};
    const harness::Outcome o = harness::checked_run(kHeadings, s);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kAngle);
    // sx16 of B - A: z first, then x.
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(static_cast<i16>(k.zb - k.za))));
    // 0x10000 - 0x12345 is -0x2345, which fits a signed halfword and stays negative after the cut.
    EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>(static_cast<i16>(0x10000 - 0x12345))));
    const u16 h = static_cast<u16>(k.angle);
    // The global is first reduced to 0 to 0xFFF: 0 gives 0x4000, and -3 becomes 0xFFD and gives
    // 0x4030.
    const u16 ref = static_cast<u16>((0x400 - mod4096(k.global)) << 4);
    EXPECT_EQ(rd16(kGp - 0x74C4), h);
    EXPECT_EQ(rd16(kA + 0x3A), h);
    EXPECT_EQ(rd16(kA + 0x48), ref);
    // The difference is cut to 16 bits, so half a turn is 0x8000 whichever heading is larger.
    EXPECT_EQ(static_cast<u16>(rd16(kA + 0x3A) - rd16(kB + 0x3A)), 0x8000u);
    EXPECT_EQ(static_cast<u16>(rd16(kA + 0x48) - rd16(kB + 0x48)), 0x8000u);
    // v0 holds the 32-bit difference, not the stored halfword: for a ref of 0x4000 it is -0x4000,
    // sign-extended.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(ref) - 0x8000u));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 42u);
  }
}

TEST_F(Direction, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  g_directions = {0x100};
  // One state has to serve starts at either function's head, which read a0 and a1, and starts
  // inside their bodies, which find the records, the pass counter and the return address in saved
  // registers and the frame.
  harness::Setup s{.init =
                       [](EeContext& c) {
                         write(kA, kPlainA), write(kB, kPlainB);
                         wr64(kSp + 0x20, 0x1000);  // the headings' ra
                         wr64(kSp + 0xE0, 0x1000);  // the sectors' ra
                         wr32(kGlobal, 0x123);
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[a0].lo = kA;
                         c.gpr[a1].lo = kB;
                         c.gpr[s0].lo = kA;
                         c.gpr[s1].lo = kB;
                         c.gpr[fp].lo = 1;  // the last pass
                         c.gpr[t1].lo = 0x415808;
                         c.gpr[t0].lo = sx(0xFFFFFFFFu);
                       },
                   .max_dispatches = 100,
                   .writes = sector_writes() + Spans{{kA + 0x3A, 0x10}, {kB + 0x3A, 0x10}, {kGp - 0x74C4, 2}},
                   .frame = 0xF0};
  const std::vector<u32> mine = harness::entries_in<V>({{kSectors, 0x371258}, {kHeadings, 0x371400}});
  // The list holds six addresses; the count fails when an entry of the two ranges appears or goes
  // away.
  EXPECT_EQ(mine.size() - 1, 5u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(mine, s)));
}

}  // namespace
