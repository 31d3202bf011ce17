// The wrap routines 0x3D6B50 (the y angle +0x44) and 0x3D6B88 (the x angle
// +0x40) of unit 0x3D4000: leaves, run with no other unit. The gp constants
// (step, limit, wrap amount) are fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kObj = 0x260000;

class Machine : public Fixture<0x3D4000> {};

struct Wrap {
  u32 start;   // the routine
  u32 field;   // the angle it advances
  // The offsets are negative. Added to the unsigned kGp they wrap modulo 2^32 and so give the
  // address below it.
  i32 step, limit, wrap;  // gp offsets of its constants
};
constexpr Wrap kWraps[] = {{0x3D6B50, 0x44, -0x7BE4, -0x7BE0, -0x7BDC}, {0x3D6B88, 0x40, -0x7BD8, -0x7BD4, -0x7BD0}};

struct Case {
  const char* what;
  u32 angle, step, limit, wrap;
  // The outcome is written by hand for each case and then compared with the emulated comparison,
  // so a case whose numbers miss their purpose fails by itself.
  bool wraps;
};

TEST_F(Machine, WrapRoutinesAdvanceAndWrapOnce) {
  const float big = 6.28318531f;
  // The comparison is strict and one-sided. 2.5 + 0.5 equals the limit and stays; adding 2^-22
  // gives the next float above 3.0 and wraps. 30.5 becomes about 24.2, still over the limit, as
  // the amount is taken off once. -3.5 lies below a limit of -3.0 and stays.
  const Case cases[] = {
      {"below the limit", bits(1.0f), bits(0.5f), bits(3.0f), bits(big), false},
      {"equal to the limit stays", bits(2.5f), bits(0.5f), bits(3.0f), bits(big), false},
      {"just past the limit", bits(2.5f), bits(0.5f + 0x1p-22f), bits(3.0f), bits(big), true},
      {"far past: wrapped once only", bits(30.0f), bits(0.5f), bits(3.0f), bits(big), true},
      {"a negative step below a negative limit", bits(-1.0f), bits(-2.5f), bits(-3.0f), bits(-big), false},
      {"-0.0 against a limit of 0.0", 0x80000000u, 0x80000000u, 0, bits(1.0f), false},
      {"an exponent-0 sum counts as zero", 0x00000001u, 0x00000001u, 0, bits(1.0f), false},
  };
  for (const Wrap& w : kWraps)
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << w.start << " " << k.what);
      harness::Setup s{.init = from_marked(kSp, kGp,
                                           [&](EeContext& c) {
                                             // The byte pattern is rebuilt in the expected image
                                             // below, so both formulas must stay the same.
                                             for (u32 i = 0; i < 0x70; ++i) ram(kObj)[i] = static_cast<u8>(0x29 + 5 * i);
                                             wr32(kObj + w.field, k.angle);
                                             wr32(kGp + w.step, k.step);
                                             wr32(kGp + w.limit, k.limit);
                                             wr32(kGp + w.wrap, k.wrap);
                                             c.gpr[a0].lo = kObj;
                                             c.fpr[3] = 0x33333333;
                                           }),
                       .memory = {{ram(kObj), 0x70}},
                       .writes = {{kObj + w.field, 4}}};
      const harness::Outcome o = harness::checked_run(w.start, s);
      const u32 sum = fpu_add(k.angle, k.step);
      const u32 want = k.wraps ? fpu_sub(sum, k.wrap) : sum;
      EXPECT_EQ(lt(k.limit, sum), k.wraps) << "the case as meant";
      std::vector<u8> image(0x70);
      // Comparing the whole record, with just the one angle replaced, also shows that the
      // neighbouring angle is left alone.
      for (u32 i = 0; i < 0x70; ++i) image[i] = static_cast<u8>(0x29 + 5 * i);
      std::memcpy(&image[w.field], &want, 4);
      EXPECT_EQ(o.memory[0], image);
      ASSERT_EQ(o.stores.size(), k.wraps ? 2u : 1u) << "the sum stored first";
      for (const harness::Span& st : o.stores) EXPECT_EQ(st.addr, kObj + w.field);
      EXPECT_EQ(o.ctx.fpr[1], sum);
      EXPECT_EQ(o.ctx.fpr[2], k.limit);
      // Without a wrap f0 still holds the step it was loaded with; with one it holds the reduced
      // angle.
      EXPECT_EQ(o.ctx.fpr[0], k.wraps ? want : k.step);
      EXPECT_EQ(o.ctx.fpr[3], 0x33333333u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, gp, sp, ra}));
      // The wrap path costs three cycles more, for the subtraction and its second store.
      EXPECT_EQ(o.cycles, k.wraps ? 12u : 9u);
    }
}

TEST_F(Machine, EveryEntryStartsAtItsLabelAndEnds) {
  harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = kObj; }),
                   .writes = {{kObj, 0x70}}};
  // The range covers exactly the two routines, 0x38 bytes each: 0x3D6B50, 0x3D6B88, end at
  // 0x3D6BC0.
  const std::vector<u32> mine = harness::entries_in<kit::UnitInfo<0x3D4000>>({{0x3D6B50, 0x3D6BC0}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x3D4000>>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 2u);
}

}  // namespace
