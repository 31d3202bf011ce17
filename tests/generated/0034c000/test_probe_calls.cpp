// The probe push-out of unit 0x34C000 over recording stubs for every other
// unit (with the harness probes): the push-out routines 0x34BDD8 and
// 0x34B4E8 answer as each case scripts, so the write-back of B is read from
// the calls it makes; and the entry sweep of the push-out's entries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using u12_unit::fb;

// The addresses from kTail up to kProbe belong to code ahead of the probe routine; only the entry
// sweep starts runs there.
constexpr u32 kTail = 0x34C000, kProbe = 0x34C300, kProbeEnd = 0x34C4A0;
// Mode 0 of the probe calls kHead and mode 1 calls kSecond; the other modes tried here call
// neither.
constexpr u32 kHead = 0x34BDD8, kSecond = 0x34B4E8;
constexpr u32 kInverse = 0x34A8E8, kApply = 0x34A7A8, kSub = 0x34A9D8, kNorm = 0x34A868, kScale = 0x34B338,
              kAdd = 0x34A9C0;
// kR is the record handed over in a0: B sits at +0x10, the frame at +0x30, the mode at +0x70, r at
// +0x78, A' at +0x190 and B' at +0x1A0.
constexpr u32 kR = 0x610000, kSp = 0x1F0000;
using L = kit::UnitInfo<0x34C000>;

class ProbeCalls : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// Builds the start state of one probe run. The lambda takes mode by value because it is stored in
// the returned Setup and runs after this function has returned.
harness::Setup probe_run(i32 mode) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [mode](EeContext& c) {
                                // The clearing has to come first, since the fields set below lie
                                // inside these 0x288 bytes.
                                std::memset(ram(kR), 0, 0x288);
                                wr32(kR + 0x70, static_cast<u32>(mode));
                                wr32(kR + 0x78, fb(37.5f));
                                // This word is B's w (+0x10 plus 12). The marker is neither 0 nor
                                // 1.0, so a store of w is told apart from no store at all.
                                wr32(kR + 0x1C, 0xDEADBEEF);
                                c.gpr[a0].lo = kR;
                              }),
          .writes = {{kR + 0x1C, 4}, {kR + 0xC0, 64}, {kR + 0x180, 0x60}}};
}

// The calls that bring A and B into the frame and place B' at r.
std::vector<u32> common() { return {kInverse, kApply, kApply, kSub, kNorm, kScale, kAdd}; }

// Each tail holds the calls expected after the seven common ones. A moved value of 5 shows that a
// nonzero answer other than 1 also starts the write-back and comes back in v0 as it was, while
// modes 2 and -1 end with 0 after the common calls.
TEST_F(ProbeCalls, ThePushedPointIsWrittenBackAtR) {
  const struct {
    i32 mode;
    u64 moved;
    std::vector<u32> tail;
  } cases[] = {
      {0, 1, {kHead, kSub, kNorm, kScale, kAdd, kApply}},
      {1, 5, {kSecond, kSub, kNorm, kScale, kAdd, kApply}},
      {0, 0, {kHead}},
      {1, 0, {kSecond}},
      {2, 0, {}},
      {-1, 0, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " moved " << k.moved);
    // Both routines get the same answer, so only the list of call targets tells which of them the
    // mode chose.
    harness::script(kHead, {.v0 = k.moved});
    harness::script(kSecond, {.v0 = k.moved});
    const harness::Outcome o = harness::checked_run(kProbe, probe_run(k.mode));
    std::vector<u32> want = common();
    want.insert(want.end(), k.tail.begin(), k.tail.end());
    // A wrong call list must stop the test here, because the checks below index into the calls: 0
    // to 6 are the common ones, 7 is the push-out, and 8 to 12 exist only after a move.
    ASSERT_EQ(call_targets(o), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.moved);
    EXPECT_EQ(o.calls[5].f12, fb(37.5f));  // d x r
    EXPECT_EQ(o.calls[5].a[0], kR + 0x1A0);
    if (k.mode == 0 || k.mode == 1) {
      EXPECT_EQ(o.calls[7].a[0], kR);
    }
    if (k.moved) {
      // B = A' + r normalise(B' - A'), back through the frame, its w 1.0
      const auto& c = o.calls;
      // The record's own B at +0x10 is the working vector of the whole write-back: the difference,
      // its normalised form, the scaled form, the sum and the final point all go there, so the
      // order of these calls matters.
      EXPECT_EQ((std::vector<u64>{c[8].a[0], c[8].a[1], c[8].a[2]}), (std::vector<u64>{kR + 0x10, kR + 0x1A0, kR + 0x190}));
      EXPECT_EQ((std::vector<u64>{c[9].a[0], c[9].a[1]}), (std::vector<u64>{kR + 0x10, kR + 0x10}));
      EXPECT_EQ(c[10].f12, fb(37.5f));
      EXPECT_EQ((std::vector<u64>{c[11].a[0], c[11].a[1], c[11].a[2]}), (std::vector<u64>{kR + 0x10, kR + 0x10, kR + 0x190}));
      EXPECT_EQ((std::vector<u64>{c[12].a[0], c[12].a[1], c[12].a[2]}), (std::vector<u64>{kR + 0x10, kR + 0x30, kR + 0x10}));
      EXPECT_EQ(rd32(kR + 0x1C), fb(1.0f));
    } else {
      // With an answer of 0 the marker survives, so B's w is left alone.
      EXPECT_EQ(rd32(kR + 0x1C), 0xDEADBEEFu);
    }
    // These are the w words of the vectors at +0x180, +0x190 and +0x1A0, set to 1.0 whether or not
    // the point moved.
    EXPECT_EQ(rd32(kR + 0x18C), fb(1.0f));
    EXPECT_EQ(rd32(kR + 0x19C), fb(1.0f));
    EXPECT_EQ(rd32(kR + 0x1AC), fb(1.0f));
  }
  // 54 to the mode, 4 + 2 + 2 + 1 + 2 for its tests, mode 0's call and the
  // result, 3 + 3 + 4 + 4 + 7 for the write-back's calls, 13 for the restores
  harness::script(kHead, {.v0 = 1});
  // The last case scripted 0, so kHead is scripted to 1 again to take the full write-back path.
  // The parts add up as 54 + 11 + 21 + 13 = 99.
  EXPECT_EQ(harness::own_cycles(kProbe, kProbe, kProbeEnd, probe_run(0)).own, 99u);
}

TEST_F(ProbeCalls, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kTail, kProbeEnd}});
  // One element of the list is left out of the count, so it holds 40 for 39 entries.
  EXPECT_EQ(mine.size() - 1, 39u);
  harness::script(kHead, {.v0 = 1});
  const harness::Setup s{.init = from_marked(
                             kSp, u12_unit::kGp,
                             [](EeContext& c) {
                               std::memset(ram(kR), 0, 0x288);
                               // The two stretches of code keep different values in the same
                               // registers and frame slots, so the state is chosen by the address
                               // being swept.
                               const bool tail = harness::sweep_address() < kProbe;
                               // An entry in mid-routine skips the stores that would have filled
                               // the frame, so all 24 doublewords are given values here. The
                               // 0x1000 below must follow, as it replaces one of them.
                               for (u32 off = 0; off < 0xC0; off += 8) wr64(kSp + off, tail ? 0 : kR);
                               wr64(kSp + (tail ? 0xA0 : 0x80), 0x1000);
                               u12_unit::set_registers(c, {{a0, kR},
                                                           {s1, kR},
                                                           {s0, kR + 0x1F0},
                                                           {s5, kR + 0x190},
                                                           {s7, kR + 0x1A0},
                                                           {fp, kR + 0x1B0},
                                                           {s6, kR + 0x240},
                                                           {s3, kR + 0x200},
                                                           {s2, kR + 0x210},
                                                           {s4, kR + 0x1D0}});
                               // These values replace most of the set above for entries from
                               // kProbe on; a0 and fp keep theirs. The record moves from s1 to s3,
                               // and s1, s2 and s6 point to A', B' and B.
                               if (!tail)
                                 u12_unit::set_registers(c, {{s3, kR}, {s1, kR + 0x190}, {s2, kR + 0x1A0},
                                                             {s4, kR + 0xC0}, {s5, kR + 0x1D0}, {s6, kR + 0x10},
                                                             {s7, kR + 0x1C0}, {s0, 1}, {v0, 1}, {v1, 0}});
                             }),
                         .max_dispatches = 1000,
                         .writes = {{kR, 0x288}},
                         .frame = 0xC0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
