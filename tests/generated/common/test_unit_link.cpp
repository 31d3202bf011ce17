// Which code a unit test runs: built twice, once naming unit 0x40C000 (its
// object linked, so it wins over the recording stub) and once leaving it out
// (the stub library answers). memcpy at 0x40F9B0 tells them apart.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/common/all_entries.h"
#include "runtime/dispatch.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"

#ifndef UNIT_40C000_REAL
#error "build with UNIT_40C000_REAL=0 or 1"
#endif

namespace {

using namespace guest_ram;

constexpr u32 kMemcpy = 0x40F9B0, kSrc = 0x100000, kDst = 0x100100, kLen = 5;

TEST(UnitLink, NamedUnitRunsItsCodeAndALeftOutUnitIsItsStub) {
  static const UnitRecord rec[] = {kit::record<kit::UnitInfo<0x40C000>>()};
  register_units(rec, 1);
  const harness::Setup s{[](EeContext& c) {
                           std::memcpy(ram(kSrc), "abcde", kLen);
                           std::memset(ram(kDst), 0, kLen);
                           c.gpr[4].lo = kDst;
                           c.gpr[5].lo = kSrc;
                           c.gpr[6].lo = kLen;
                           c.gpr[29].lo = 0x1F0000;
                         },
                         {{ram(kDst), kLen}},
                         100000,
                         {{kDst, kLen}}};
  const harness::Outcome o = harness::run(kMemcpy, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  if (UNIT_40C000_REAL) {
    EXPECT_EQ(std::memcmp(o.memory[0].data(), "abcde", kLen), 0);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_GT(o.cycles, 0u);
  } else {
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kMemcpy);
    EXPECT_EQ(o.calls[0].a[0], kDst);
    EXPECT_EQ(o.calls[0].a[2], kLen);
    EXPECT_EQ(o.memory[0], std::vector<u8>(kLen, 0));
  }
}

}  // namespace
