// The object-record units as the program links them (no probes, every other
// unit as it is in the program's table): a call into a routine whose code is
// not written yet halts the run with the miss naming the callee and the
// return address of the call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "generated/units/common/object_records.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "tests/generated/common/harness.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace object_records;

constexpr u32 kA = object::kSlot0, kB = object::kSlot1, kGp = 0x700000, kSp = 0x1F0000;

std::string miss(u32 callee, u32 ra) {
  char s[64];
  std::snprintf(s, sizeof s, "missing code at 0x%08X (ra 0x%08X)", callee, ra);
  return s;
}

TEST(U14Misses, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  register_static_units();
  const struct {
    const char* what;
    u32 start;
    std::function<void(EeContext&)> init;
    u32 callee, ra;  // 0: every callee is written, the run returns
  } cases[] = {
      // The flag set, the fix-up returns after its two calls; ra from its caller's frame.
      {"the fix-up's two base addresses, now written", 0x368000,
       [](EeContext& c) {
         c.gpr[sp].lo = kSp - 0xA0;
         wr64(kSp - 0x10, 0x1000), wr64(kSp - 0x08, 0);
         wr32(kGp - 0x726C, 1);
       },
       0, 0},
      {"the condition test's byte lookup, now written", 0x369008,
       [](EeContext& c) {
         std::memset(ram(kA), 0, 0x420);
         c.gpr[a2].lo = 0x70;
       },
       0, 0},
      {"the start value through the scan and the condition test, now written", 0x36A330,
       [](EeContext&) {
         std::memset(ram(kA), 0, 0x420);
         std::memset(ram(kB), 0, 0x420);
         wr32(kB + object::kNext, catalog::record(40));
         wr32(kA + object::kNext, catalog::record(41));
         wr16(catalog::record(40) + catalog::kGuarded, 900);
         wr16(guarded::entry(900), 0x70);
       },
       0, 0},
      {"the pick's byte lookup after the real generator, now written", 0x36C278,
       [](EeContext& c) {
         for (u32 i = 0; i < 23; ++i) wr32(0x4FFC60 + 4 * i, 0x36C2D0);
         c.gpr[a0].lo = 3;
       },
       0, 0},
      {"the request pick's byte lookup, now written", 0x36C318, [](EeContext& c) { c.gpr[a1].lo = 0; }, 0, 0},
      {"the sectors' direction, now written", 0x370F28, [](EeContext&) { std::memset(ram(kA), 0, 0x530); }, 0, 0},
      {"the headings' vector angle, now written", 0x371330,
       [](EeContext&) {
         std::memset(ram(kA), 0, 0x530);
         std::memset(ram(kB), 0, 0x530);
       },
       0, 0},
      {"the separation's square root, now written", 0x371458,
       [](EeContext&) {
         wr32(kA + object::kCurrent, catalog::record(42));
         wr32(kB + object::kCurrent, catalog::record(42));
       },
       0, 0},
      {"the saved distances' square root, now written", 0x371A48, [](EeContext&) {}, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[ra].lo = 0x1000;
    c.gpr[sp].lo = kSp;
    c.gpr[gp].lo = kGp;
    c.gpr[a0].lo = kA;
    c.gpr[a1].lo = kB;
    wr32(kGp - 0x726C, 0);
    k.init(c);
    c.pc = k.start;
    {
      testsupport::StderrCapture quiet;
      ee_dispatch(c, 0, 0);
    }
    if (k.callee == 0) {
      EXPECT_EQ(ps2::halt_reason(), "");
      EXPECT_EQ(c.pc, 0x1000u);
    } else {
      EXPECT_EQ(ps2::halt_reason(), miss(k.callee, k.ra));
    }
  }
  harness::reset_run();
}

}  // namespace
