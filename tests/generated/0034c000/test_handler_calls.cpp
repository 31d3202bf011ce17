// The angles handler of unit 0x34C000 and the entry sweep of the joint
// handlers (with the harness probes) over recording stubs for every other
// unit: the handler's calls, their arguments (the scale by the state among
// them) and its own cycles are what the tests read; test_handlers.cpp runs
// it over the real rotation 0x349D70.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using u12_unit::fb;

constexpr u32 kFinish = 0x34C4A0, kAngles = 0x34D108, kAnglesEnd = 0x34D258;
constexpr u32 kRotation = 0x349D70, kScale = 0x34AA08, kCompose = 0x34A7D8;
constexpr u32 kFigure = 0x879640, kSp = 0x1F0000, kM2 = 0x1F8000, kTriple = 0x1F8100;
constexpr u32 kL = kFigure + 0xA050 + 64 * 3, kB = kFigure + 0x5730 + 192 * 3, kParentAt = kFigure + 0xDB0;
using L = kit::UnitInfo<0x34C000>;

class HandlerCalls : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

harness::Setup angles_run(i16 kind, i16 state, i32 code) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [=](EeContext& c) {
                                std::memset(ram(kFigure), 0, 0x40);
                                wr16(kFigure + 0x2A, static_cast<u16>(kind));
                                wr16(kFigure + 0x28, static_cast<u16>(state));
                                wr32(kB + 0xB0, kParentAt);
                                c.gpr[a0].lo = sx(static_cast<u32>(code));
                                c.gpr[a1].lo = kL;
                                c.gpr[a2].lo = kFigure;
                                c.gpr[a3].lo = kB;
                                c.gpr[t0].lo = kTriple;
                                c.gpr[t1].lo = kM2;
                              }),
          .writes = {{kB + 0x40, 0x70}}};
}

// Codes 120 and 123 want state 26, 126 and 129 state 4; a matching state
// keeps the rotation (scales 1.0), any other zeroes its rows; the block is
// composed and finished with t1's matrix either way.
TEST_F(HandlerCalls, AnglesHandlerScalesTheRotationByTheState) {
  const u32 one = fb(1.0f), nil = 0;
  const struct {
    i16 kind, state;
    i32 code;
    u32 scale;  // 0xFFFFFFFF: refused
  } cases[] = {
      {15, 26, 120, one}, {33, 26, 123, one}, {15, 4, 126, one}, {33, 4, 129, one},
      {15, 4, 120, nil},  {33, 26, 129, nil}, {15, 0, 123, nil}, {33, -26, 126, nil},
      {15, 26, 121, ~0u}, {33, 4, 127, ~0u},  {15, 26, 0, ~0u},  {33, 26, -123, ~0u},
      {14, 26, 120, ~0u}, {16, 4, 126, ~0u},  {-15, 26, 123, ~0u},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind << " state " << k.state << " code " << k.code);
    const harness::Outcome o = harness::checked_run(kAngles, angles_run(k.kind, k.state, k.code));
    if (k.scale == ~0u) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_TRUE(o.calls.empty());
      continue;
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kRotation, kScale, kScale, kScale, kCompose, kCompose, kCompose}));
    EXPECT_EQ(o.calls[0].a[0], kL);
    EXPECT_EQ(o.calls[0].a[1], kTriple);
    for (u32 r = 0; r < 3; ++r) {
      EXPECT_EQ(o.calls[1 + r].a[0], kL + 16 * r);
      EXPECT_EQ(o.calls[1 + r].a[1], kL + 16 * r);
      EXPECT_EQ(o.calls[1 + r].f12, k.scale) << r;
    }
    EXPECT_EQ((std::vector<u64>{o.calls[4].a[0], o.calls[4].a[1], o.calls[4].a[2]}),
              (std::vector<u64>{kB, kParentAt, kL}));
    EXPECT_EQ((std::vector<u64>{o.calls[5].a[0], o.calls[5].a[1], o.calls[5].a[2]}),
              (std::vector<u64>{kB + 0x40, 0x4334C0, kB}));
    EXPECT_EQ(o.calls[6].a[1], kM2);
    EXPECT_EQ(o.calls[6].a[2], kB);
  }
}

TEST_F(HandlerCalls, AnglesHandlerCycles) {
  // kind 15, code 120 matching: the set-up, the code tests, the scales and
  // the calls, then the finish's own 26
  const harness::Setup s = angles_run(15, 26, 120);
  // 14 to the kind's branch, 3 + 2 + 3 + 2 for the code, 3 + 2 + 4 + 2 for
  // the state and the scales, 10 to the rotation's call, 4 for each row
  // and the compose, 3 + 1 for the finish and v0, 9 for the restores
  EXPECT_EQ(harness::own_cycles(kAngles, kAngles, kAnglesEnd, s).own, 74u);
  EXPECT_EQ(harness::own_cycles(kAngles, kFinish, kFinish + 0x68, s).own, 26u);
  // refused by the kind: fourteen words, the second test and the restores
  EXPECT_EQ(harness::checked_run(kAngles, angles_run(14, 26, 120)).cycles, 14u + 2u + 9u);
}

// Every entry of the handlers runs to its return with the registers each
// part of them expects.
TEST_F(HandlerCalls, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{0x34C4A0, 0x34C508}, {0x34CA70, 0x34D258}});
  EXPECT_EQ(mine.size() - 1, 3u + 58u);
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               for (u32 off = 0; off < 0xC0; off += 8) wr64(kSp + off, 0x1000);
                                               wr64(kSp + 0x20, 1);  // the bone handler's point slot
                                               std::memset(ram(kFigure), 0, 0xB8A0);
                                               wr16(kFigure + 0x2A, 33);
                                               wr32(kB + 0xB0, kParentAt);
                                               for (u32 k = 0; k < 33; ++k) wr32(0x51EA60 + 4 * k, 0x34CAB4);
                                               const u32 at = harness::sweep_address();
                                               const bool points = at >= 0x34CBA8 && at < 0x34CC38;
                                               const bool loop = at >= 0x34CB38 && at < 0x34CB88;
                                               const bool finish = at < 0x34C508,
                                                          bone = at >= 0x34CC38 && at < 0x34D038;
                                               u12_unit::set_registers(c, {{a0, loop     ? 1
                                                                                : points ? kFigure
                                                                                : finish ? kB
                                                                                         : 58},
                                                                           {a1, points   ? 1
                                                                                : finish ? kM2
                                                                                         : kL},
                                                                           {a2, points ? kB : kFigure},
                                                                           {a3, kB},
                                                                           {t0, kM2},
                                                                           {t1, kM2},
                                                                           {s0, loop     ? 0
                                                                                : finish ? kB
                                                                                : bone   ? 5
                                                                                         : kL},
                                                                           {s1, finish ? kM2
                                                                                : bone ? kL
                                                                                       : kB},
                                                                           {s2, bone ? kB : kM2},
                                                                           {s3, kM2},
                                                                           {s4, kFigure},
                                                                           {s5, 1},
                                                                           {s6, 0},
                                                                           {v0, at == 0x34D0A0 ? kFigure + 0xBD4 : 5},
                                                                           {v1, 1}});
                                             }),
                         .max_dispatches = 1000,
                         .writes = {{kL, 64}, {kB, 0xB0}, {0x1FAC760, 192}, {kFigure + 0xB120, 2}, {0x5F6E28, 8}},
                         .frame = 0xC0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(HandlerCalls, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u12_unit::entries_34c000();
  EXPECT_EQ(expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
