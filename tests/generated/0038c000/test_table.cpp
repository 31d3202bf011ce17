// Unit 0x394000 in the real unit table: the view update runs the written
// framing of units 0x38C000 and 0x390000, the dispatch
// head runs on into unit 0x398000, which answers as a miss, the sampling
// runs the written kind test of unit 0x38C000 and the phase selection the
// written view reset of unit 0x390000.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "generated/units/common/game_records.h"
#include "generated/units/common/units.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
namespace gl = game_records::globals;

constexpr u32 kGp = 0x600000;

// The production units carry no store probes: these runs check where they
// stop and what they changed on the way.
// The framing 0x38FD90 (units 0x38C000 and 0x390000) is written: the view
// update runs it and returns, the framing storing slot 1's placement record
// with its last word carried over.
TEST(Unit394000Table, TheViewUpdateRunsTheWrittenFraming) {
  register_static_units();
  namespace pl = game_records::placement;
  const harness::Outcome o = harness::run(0x396970, harness::Mode::plain, {.init = [](EeContext& c) {
                                            c.gpr[sp].lo = 0x1F0000;
                                            c.gpr[gp].lo = kGp;
                                            wr32(kGp + static_cast<u32>(gl::view_enable.gp), 1);
                                            std::memset(ram(pl::kArray), 0x5A, pl::kBytes * pl::kSlots);
                                          }});
  EXPECT_FALSE(o.halted) << ps2::halt_reason();
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(rd32(pl::at(1) + pl::clamped.at()), 0x5A5A5A5Au);
  EXPECT_NE(rd32(pl::at(1) + pl::position.at(0)), 0x5A5A5A5Au);
  EXPECT_EQ(rd32(pl::at(0) + pl::position.at(0)), 0x5A5A5A5Au) << "slot 0 untouched";
  harness::reset_run();
}

// The view reset 0x390E08 of unit 0x390000 is written, and so are its
// callees in unit 0x38C000: the phase selection and the dispatcher's
// default case run through it and return, slots 0 and 1 holding the default
// placement record.
TEST(Unit394000Table, ThePhaseSelectionAndTheDispatcherRunTheViewReset) {
  register_static_units();
  namespace pl = game_records::placement;
  for (const u32 pc : {0x3963C0u, 0x396418u}) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << pc);
    const harness::Setup s{.init = [](EeContext& c) {
      c.gpr[sp].lo = 0x1F0000;
      c.gpr[gp].lo = kGp;
      std::memset(ram(pl::kArray), 0x5A, pl::kBytes * 2);
    }};
    const harness::Outcome o = harness::run(pc, harness::Mode::plain, s);
    EXPECT_FALSE(o.halted) << ps2::halt_reason();
    EXPECT_TRUE(o.finished);
    for (u32 slot : {0u, 1u}) {
      EXPECT_EQ(rd32(pl::at(slot) + pl::position.at(1)), static_cast<u32>(-1200)) << "slot " << slot;
      EXPECT_EQ(rd32(pl::at(slot) + pl::position.at(2)), static_cast<u32>(-8000)) << "slot " << slot;
      EXPECT_EQ(rd32(pl::at(slot) + pl::heading.at()), 0u) << "slot " << slot;
    }
  }
  harness::reset_run();
}

// The kind test 0x38C188 of unit 0x38C000 is written: the sampling runs it
// (no object records: -1) and returns, its 101 cycles and the test's 8.
TEST(Unit394000Table, TheSamplingRunsTheWrittenKindTest) {
  register_static_units();
  const harness::Outcome o = harness::run(0x3967E0, harness::Mode::plain, {.init = [](EeContext& c) {
                                            c.gpr[sp].lo = 0x1F0000;
                                            c.gpr[gp].lo = kGp;
                                          }});
  EXPECT_FALSE(o.halted) << ps2::halt_reason();
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.cycles, 101u + 8u);
  harness::reset_run();
}

}  // namespace
