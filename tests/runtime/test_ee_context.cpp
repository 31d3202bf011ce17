#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "runtime/ee_context.h"
#include "runtime/fp_env.h"

namespace {

EeContext filled_context(u8 seed) {
  EeContext c;
  auto* bytes = reinterpret_cast<u8*>(&c);
  for (size_t i = 0; i < sizeof c; ++i) bytes[i] = static_cast<u8>(seed + i * 7);
  return c;
}

TEST(EeContext, ThreadCopyClearsTheUnwindBitAndKeepsTheRest) {
  EeContext live = filled_context(3);
  live.pc = 0x00344319;
  EeThreadContext t{};
  ps2::ee_context_to_thread(live, t);
  EXPECT_EQ(t.pc, 0x00344318u);
  EXPECT_EQ(0, std::memcmp(t.gpr, live.gpr, sizeof t.gpr));
  EXPECT_EQ(t.hi.lo, live.hi.lo);
  EXPECT_EQ(t.hi.hi, live.hi.hi);
  EXPECT_EQ(t.lo.lo, live.lo.lo);
  EXPECT_EQ(t.lo.hi, live.lo.hi);
  EXPECT_EQ(t.sa, live.sa);
  EXPECT_EQ(0, std::memcmp(t.fpr, live.fpr, sizeof t.fpr));
  EXPECT_EQ(t.acc, live.acc);
  EXPECT_EQ(t.fcr31, live.fcr31);
}

TEST(EeContext, RestoringLeavesBudgetModuleBaseReservedVu0AndCop0Alone) {
  const EeContext source = filled_context(11);
  EeThreadContext t{};
  ps2::ee_context_to_thread(source, t);
  t.pc = 0x00350001;  // restored exactly as stored

  EeContext live = filled_context(200);
  const EeContext before = live;
  ps2::ee_context_from_thread(live, t);

  EXPECT_EQ(live.pc, 0x00350001u);
  EXPECT_EQ(0, std::memcmp(live.gpr, source.gpr, sizeof live.gpr));
  EXPECT_EQ(0, std::memcmp(live.fpr, source.fpr, sizeof live.fpr));
  EXPECT_EQ(live.sa, source.sa);
  EXPECT_EQ(live.acc, source.acc);
  EXPECT_EQ(live.fcr31, source.fcr31);
  EXPECT_EQ(live.hi.hi, source.hi.hi);
  EXPECT_EQ(live.lo.lo, source.lo.lo);
  // What a switch must not touch: a new thread gets no fresh slice, and every
  // thread shares VU0 and COP0.
  EXPECT_EQ(live.budget, before.budget);
  EXPECT_EQ(live.module_base, before.module_base);
  EXPECT_EQ(0, std::memcmp(live.reserved, before.reserved, sizeof live.reserved));
  EXPECT_EQ(0, std::memcmp(&live.vu0, &before.vu0, sizeof live.vu0));
  EXPECT_EQ(0, std::memcmp(live.cop0, before.cop0, sizeof live.cop0));
}

TEST(EeContext, LiveContextStartsZero) {
  const auto* bytes = reinterpret_cast<const u8*>(&ps2::live_context);
  for (size_t i = 0; i < sizeof(EeContext); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(FpEnv, DefaultControlWordAtThreadStart) {
  // A fresh thread inherits nothing we rely on: set it and read it back there.
  unsigned seen = 0;
  std::thread t([&] {
    ps2::set_default_fp_env();
    seen = ps2::fp_control_word();
  });
  t.join();
  EXPECT_EQ(seen, ps2::kDefaultFpControl);
}

TEST(FpEnv, ResetUndoesFlushToZeroAndRounding) {
#if defined(__x86_64__) || defined(_M_X64)
  std::thread t([] {
    // Flush-to-zero, denormals-are-zero and round toward zero: what a stray
    // library could leave behind.
    __builtin_ia32_ldmxcsr(0x1F80 | 0x8000 | 0x0040 | 0x6000);
    ps2::set_default_fp_env();
    EXPECT_EQ(ps2::fp_control_word(), 0x1F80u);
    volatile float tiny = 1e-39f;  // a denormal survives with FTZ/DAZ off
    volatile float r = tiny * 1.0f;
    EXPECT_NE(r, 0.0f);
  });
  t.join();
#else
  GTEST_SKIP() << "no MXCSR on this host";
#endif
}

}  // namespace
