// The trailing re-aim of unit 0x34C000 (with the harness probes) over unit
// 0x398000 as the test's scripted stand-in: the vector its transform
// 0x39B310 is handed, as it stands in guest memory when called. Every other
// unit is a recording stub. The trail parameters and tables are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/generated/0034c000/trail_fixture.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

RPC_STUB_SCRIPTED_UNIT(00398000)

namespace {

using namespace unit_test;
using namespace trail_fixture;

constexpr u32 kTransform = 0x39B310;  // a vector through the joint's matrix

class TrailStep : public u12_unit::StandIns {};

// Dt, the fifth trail parameter, is sign-extended into the vector (Dt, 0, 0)
// handed to the first transform (a later call transforms another vector).
TEST_F(TrailStep, TheStepVectorTakesDtSigned) {
  for (const i16 dt : {i16{300}, i16{-300}, i16{-32768}}) {
    SCOPED_TRACE(dt);
    std::vector<std::array<u32, 3>> seen;
    rpc_stub::script(kTransform, [&seen](EeContext&, const rpc_stub::Call& call, unsigned) {
      const u32 v = static_cast<u32>(call.arg[1]);
      if (v == kFrame + 0x30) seen.push_back({rd32(v), rd32(v + 4), rd32(v + 8)});
    });
    harness::script(kStatusBit, {.v0 = 0});
    harness::script(kAngle, {.v0 = 0x1234});
    Trail t{};
    t.dt = dt;
    const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                               [t](EeContext& c) {
                                                 rpc_stub::clear_log();
                                                 place(t);
                                                 c.gpr[a0].lo = kFigure;
                                                 c.gpr[a1].lo = t.joint;
                                               }),
                           .memory = {{ram(kPoints), 0x100}, {ram(kStarted), 0x20}},
                           .writes = {{point(t.joint), 12}, {started(t.joint), 2}}};
    harness::checked_run(kTrail, s);
    ASSERT_FALSE(seen.empty());
    for (const auto& v : seen) {
      EXPECT_EQ(v[0], static_cast<u32>(static_cast<i32>(dt)));
      EXPECT_EQ(v[1], 0u);
      EXPECT_EQ(v[2], 0u);
    }
    std::vector<rpc_stub::Call> calls;
    for (const auto& c : rpc_stub::log())
      if (c.target == kTransform) calls.push_back(c);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].arg[0], entry(t.joint) + 0x24);
    EXPECT_EQ(calls[0].arg[1], kFrame + 0x30);
    EXPECT_EQ(calls[0].arg[2], kFrame + 0x50);
  }
}

}  // namespace
