/*
 * Checks that moves between the general registers and COP0, the FPU control registers and VU0
 * carry the right bits, along with EI, DI and the BC0 conditions. The three tests share
 * ps2::live_context and do not reset it, so a value one of them writes stays for the next.
 */
#include <gtest/gtest.h>

#include "generated/helpers/ee_cop.h"

namespace {

TEST(CopForms, MovesFromControlRegistersSignExtendAndSpareR0) {
  EeContext& c = ps2::live_context;
  c.cop0[12] = 0x80000001;
  c.gpr[3] = {0, 0x5555};
  // Bit 31 of 0x80000001 fills bits 63..32 of lo, while hi keeps 0x5555.
  ee::mfc0(c, 3, 12);
  EXPECT_EQ(c.gpr[3].lo, 0xFFFFFFFF80000001ull);
  EXPECT_EQ(c.gpr[3].hi, 0x5555u);
  ee::mfc0(c, 0, 12);
  EXPECT_EQ(c.gpr[0].lo, 0u);

  c.fcr31 = 0x80800000;
  ee::cfc1(c, 4, 31);
  EXPECT_EQ(c.gpr[4].lo, 0xFFFFFFFF80800000ull);
  ee::cfc1(c, 4, 0);
  EXPECT_EQ(c.gpr[4].lo, 0x2E30u);

  c.vu0.q = 0xBF800000;
  ee::cfc2_i(c, 5, 22);
  EXPECT_EQ(c.gpr[5].lo, 0xFFFFFFFFBF800000ull);
}

TEST(CopForms, MovesToControlRegistersTakeTheLowWord) {
  EeContext& c = ps2::live_context;
  c.gpr[6].lo = 0x123456789ABCDEF0ull;
  ee::mtc0(c, 6, 14);
  EXPECT_EQ(c.cop0[14], 0x9ABCDEF0u);
  ee::ctc1(c, 6, 31);
  EXPECT_EQ(c.fcr31, 0x9ABCDEF0u);
  ee::ctc2_i(c, 6, 21);
  EXPECT_EQ(c.vu0.i, 0x9ABCDEF0u);
  c.cop0[12] = 0;
  ee::ei(c);
  EXPECT_EQ(c.cop0[12], 0x10000u);
  ee::di(c);
  EXPECT_EQ(c.cop0[12], 0u);
  EXPECT_TRUE(ee::bc0t(c));
  EXPECT_FALSE(ee::bc0f(c));
}

TEST(CopForms, QuadwordMovesBetweenGprAndVf) {
  EeContext& c = ps2::live_context;
  // The later write to VF0 has to be dropped, and this lane shows that it survived.
  c.vu0.vf[0][3] = 0x3F800000;
  c.gpr[7] = {0x2222222211111111ull, 0x4444444433333333ull};
  ee::qmtc2_i(c, 7, 3);
  EXPECT_EQ(c.vu0.vf[3][0], 0x11111111u);
  EXPECT_EQ(c.vu0.vf[3][3], 0x44444444u);
  ee::qmtc2(c, 7, 0);  // VF0 is constant
  EXPECT_EQ(c.vu0.vf[0][0], 0u);
  EXPECT_EQ(c.vu0.vf[0][3], 0x3F800000u);
  ee::qmfc2(c, 8, 3);
  EXPECT_EQ(c.gpr[8].lo, 0x2222222211111111ull);
  EXPECT_EQ(c.gpr[8].hi, 0x4444444433333333ull);
  ee::qmfc2_i(c, 0, 3);
  EXPECT_EQ(c.gpr[0].hi, 0u);
}

}  // namespace
