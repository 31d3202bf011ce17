// The particle update against unit 0x3D0000 with no routine written (every
// entry answers as a miss): the run halts at its first call of the frozen
// test 0x3D2110 in all three modes alike, with the missing-code report
// naming the callee and the return point, after the identity call and
// before any store outside its frame.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/services_test.h"

TU_UNIT_UNWRITTEN(003d0000)

namespace {

using namespace services_test;

constexpr u32 kUpdate = 0x3D4B18, kBlock = 0x260000, kRecords = 0x444D20;

class ParticleHalts : public Fixture<0x3D4000, 0x3D0000, 0x354000> {};

TEST_F(ParticleHalts, UpdateHaltsAtTheUnwrittenFrozenTest) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               std::memset(ram(kBlock), 0x3C, 12 * 0x70);
                                               std::memset(ram(kRecords), 0x4B, 0x780);
                                               wr32(0x41580C, 0x1234);
                                               c.gpr[a0].lo = kBlock;
                                             }),
                         .memory = {{ram(kBlock), 12 * 0x70}, {ram(kRecords), 0x780}}};
  const harness::Outcome o = halting_run::run(kUpdate, s, halting_run::missing_code(0x3D2110, 0x3D4BB8));
  for (const auto& st : o.stores) {
    EXPECT_GE(st.addr, kSp - 0x150);
    EXPECT_LT(st.addr, kSp);
  }
  for (u32 i = 0; i < 12 * 0x70; ++i) EXPECT_EQ(ram(kBlock)[i], 0x3C);
  EXPECT_EQ(o.ctx.gpr[s1].lo, kRecords) << "the first record, through MTLO and MADD";
  EXPECT_EQ(o.ctx.gpr[s2].lo, kRecords + 0x30);
  EXPECT_EQ(o.ctx.gpr[s5].lo, kBlock + 0x4D0);
  EXPECT_EQ(o.ctx.fpr[22], fpu_cvt_s(0x234)) << "0x1234 by 4096 leaves 0x234";
}

}  // namespace
