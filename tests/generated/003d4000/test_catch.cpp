// The source test 0x3D7A40 of unit 0x3D4000: a leaf, run with no other unit.
// The four source records are fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kNear = 0x3D7A40, kSources = 0x44B100;

class Catch : public Fixture<0x3D4000> {};

struct Case {
  const char* what;
  u32 k;
  // The source test answers with the age itself, so a near case expects v0 to be the age and the
  // others expect 0.
  u32 active, age;
  float sx, sz;  // the source's x and z
  float x, y, z; // the point
  bool near;
};

TEST_F(Catch, AgeOfAnActiveSourceWithin4000) {
  const Case cases[] = {
      {"near, age 1", 0, 1, 1, 100.0f, -200.0f, 150.0f, 0.0f, -250.0f, true},
      {"an inactive record", 1, 0, 1, 100.0f, -200.0f, 100.0f, 0.0f, -200.0f, false},
      {"any non-zero word is active", 2, 0x80000000u, 7, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true},
      {"exactly 4000.0 away", 3, 1, 1, 0.0f, 0.0f, 2400.0f, 0.0f, 3200.0f, false},
      {"just inside 4000.0", 3, 1, 0xFFFFFFFFu, 0.0f, 0.0f, 2400.0f, 0.0f, 3199.99f, true},
      {"height plays no part", 1, 5, 1, -50.0f, 50.0f, -50.0f, 1.0e30f, 50.0f, true},
      {"far on z", 2, 1, 1, 0.0f, 0.0f, 0.0f, 0.0f, -4000.5f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s{.init = from_marked(kSp, kGp, [&](EeContext& c) {
      // The pattern leaves no word of the four records zero, so a read from the wrong record finds
      // an active source with an odd age instead of passing by luck.
      for (u32 i = 0; i < 0xC0; ++i) ram(kSources)[i] = static_cast<u8>(0x90 + i);
      const u32 r = kSources + 0x30 * k.k;
      wr32(r + 0x00, k.active);
      wr32(r + 0x04, k.age);
      wrf(r + 0x20, k.sx);
      // The source's height is set far from the point's, so a distance that took y in would miss
      // the expected f0.
      wrf(r + 0x24, 777.0f);
      wrf(r + 0x28, k.sz);
      c.gpr[a0].lo = k.k;
      c.fpr[12] = bits(k.x);
      c.fpr[13] = bits(k.y);
      c.fpr[14] = bits(k.z);
    })};
    const harness::Outcome o = harness::checked_run(kNear, s);
    // The age comes back sign-extended to 64 bits: 0xFFFFFFFF in the record must fill all of v0
    // with ones.
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.near ? sx(k.age) : 0u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kSources + 0x30 * k.k);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, at, gp, sp, ra}));
    if (k.active != 0) {
      const u32 dx = fpu_sub(bits(k.x), bits(k.sx)), dz = fpu_sub(bits(k.z), bits(k.sz));
      const u32 d = fpu_sqrt(fpu_add(fpu_mul(dx, dx), fpu_mul(dz, dz)));
      EXPECT_EQ(o.ctx.fpr[0], d);
      // Guards the table against a wrong `near`. The compare is strict: 2400.0 and 3200.0 give
      // exactly 4000.0, which is not near.
      EXPECT_EQ(lt(d, bits(4000.0f)), k.near) << "the case as meant";
      EXPECT_EQ(o.ctx.fpr[1], bits(4000.0f));
      EXPECT_EQ(o.cycles, k.near ? 24u : 23u);
    } else {
      EXPECT_EQ(o.cycles, 10u);
    }
  }
}

TEST_F(Catch, TheSourceNumberIsSignedInItsProduct) {
  // -1 reads the record below the table; 2^31 times 0x30 wraps to record 0.
  // HI shows the signed product.
  const struct {
    // As a signed number 2^31 is negative, so times 0x30 it is -0x18 * 2^32: HI 0xFFFFFFE8, LO 0.
    // An unsigned product would leave 0x18 in HI.
    u32 k, record, hi, lo;
  } cases[] = {{0xFFFFFFFFu, kSources - 0x30, 0xFFFFFFFFu, 0xFFFFFFD0u},
               {0x80000000u, kSources, 0xFFFFFFE8u, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.k);
    harness::Setup s{.init = from_marked(kSp, kGp, [&](EeContext& c) {
      // The fill starts one record early because number -1 lands there; 0xF0 bytes cover that
      // record and the four of the table.
      for (u32 i = 0; i < 0xF0; ++i) ram(kSources - 0x30)[i] = static_cast<u8>(0x90 + i);
      wr32(k.record + 0x00, 1);
      wr32(k.record + 0x04, 0x8000002Au);
      wrf(k.record + 0x20, 10.0f);
      wrf(k.record + 0x28, -20.0f);
      c.gpr[a0].lo = sx(k.k);
      // With the source at 10.0 and -20.0, the point is 3 away on x and 4 on z, hence the distance
      // of 5.0 below.
      c.fpr[12] = bits(13.0f);
      c.fpr[13] = bits(5.0f);
      c.fpr[14] = bits(-24.0f);
    })};
    const harness::Outcome o = harness::checked_run(kNear, s);
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(k.record));
    EXPECT_EQ(o.ctx.hi.lo, sx(k.hi));
    EXPECT_EQ(o.ctx.lo.lo, sx(k.lo));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x8000002Au)) << "5 away: the age";
    EXPECT_EQ(o.ctx.fpr[0], bits(5.0f));
    EXPECT_EQ(o.cycles, 24u);
  }
}

TEST_F(Catch, EveryEntryStartsAtItsLabelAndEnds) {
  harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = 0; })};
  const std::vector<u32> mine = harness::entries_in<kit::UnitInfo<0x3D4000>>({{kNear, 0x3D7AB0}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x3D4000>>(mine, s)));
  // The range must hold two entries, the routine's start and one more; a different count means
  // that the entry table has changed.
  EXPECT_EQ(mine.size() - 1, 1u);
}

}  // namespace
