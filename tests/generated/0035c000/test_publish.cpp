// The view matrix published with a moved translation and the two event log
// forwarders of unit 0x35C000 (with the harness probes). The matrix routines
// and the log routines are recording stubs; the transform's three result
// words are scripted into the frame, the view matrix's translation is a
// fixture.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::kSp;
using L = kit::UnitInfo<0x35C000>;

constexpr u32 kPublish = 0x35C400, kTransform = 0x39B628, kCopyMatrix = 0x39BB70, kCopyWords = 0x39BBC8;
// The routine's frame is 0x40 bytes, so its address is known before the run. That lets the stub's
// output be scripted straight into it; a different frame size would break every offset below.
constexpr u32 kMatrix = 0x436530, kFrame = kSp - 0x40;

class Publish : public UnitTest<0x35C000, 0x398000, 0x3A0000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// Turns words into bytes, lowest first, as the guest's memory holds them and the script's writes
// take them: 10 becomes 0A 00 00 00.
std::vector<u8> words(std::initializer_list<u32> w) {
  std::vector<u8> b;
  for (const u32 v : w)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
  return b;
}

// The transform gets the matrix and the three arguments, and its output words land in the frame.
// The translation is added to them there, and the frame is then handed to the last routine.
TEST_F(Publish, TheTurnedVectorIsMovedByTheTranslationAndPublished) {
  struct Case {
    const char* what;
    // moved is turned plus translation, each word modulo 2^32: 5 + 0xFFFFFFFB gives 0, and
    // 0x7FFFFFFF + 1 gives 0x80000000 without saturating.
    u32 turned[3], translation[3], moved[3];
  };
  const Case cases[] = {
      {"plain sums", {10, 20, 30}, {0x1000, 0x2000, 0x3000}, {0x100A, 0x2014, 0x301E}},
      {"negative parts", {0xFFFFFFF0u, 5, 0}, {8, 0xFFFFFFFBu, 0}, {0xFFFFFFF8u, 0, 0}},
      {"32-bit wrap", {0x7FFFFFFFu, 0x80000000u, 1}, {1, 0x80000000u, 0xFFFFFFFFu}, {0x80000000u, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // gtest runs SetUp once per test, so it is called again here to give each case a fresh run
    // before its fixture and script are set.
    SetUp();
    for (int i = 0; i < 3; ++i) wr32(kMatrix + 0x14 + 4 * i, k.translation[i]);
    harness::script(kTransform,
                    {.v0 = 0, .f0 = 0, .writes = {{ram(kFrame + 0x14), words({k.turned[0], k.turned[1], k.turned[2]})}}});
    const harness::Outcome o = u13_dialog::run_on(
        kPublish, {}, [](EeContext& c) {
          c.gpr[a0].lo = 0x111;
          c.gpr[a1].lo = sx(0xFFFFF000u);
          c.gpr[a2].lo = 0x333;
        });
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kTransform, kCopyMatrix, kCopyWords}));
    ASSERT_EQ(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[0].a[0], kMatrix);
    // The caller's a0 to a2 move up by one register to make room for the matrix address. The
    // negative value shows that all 64 bits are passed on.
    EXPECT_EQ(o.calls[0].a[1], 0x111u);
    EXPECT_EQ(o.calls[0].a[2], sx(0xFFFFF000u));
    EXPECT_EQ(o.calls[0].a[3], 0x333u);
    // t0 to t2 carry the addresses for the three results, which are the very words the script
    // fills.
    EXPECT_EQ(o.calls[0].t[0], kFrame + 0x14);
    EXPECT_EQ(o.calls[0].t[1], kFrame + 0x18);
    EXPECT_EQ(o.calls[0].t[2], kFrame + 0x1C);
    EXPECT_EQ(o.calls[1].a[0], kMatrix);
    EXPECT_EQ(o.calls[2].a[0], kFrame);  // the words at +0x14, +0x18, +0x1C of it
    // The stubs do not change these words after the sums, so the frame can still be read once the
    // run has ended.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rd32(kFrame + 0x14 + 4 * i), k.moved[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rd32(kMatrix + 0x14 + 4 * i), k.translation[i]) << i;  // untouched
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Publish, TheForwardersJumpOn) {
  // Each forwarder must reach its own target with a0 unchanged, in 2 cycles and with no other
  // call.
  for (const auto& [start, target] : {std::pair<u32, u32>{0x35C230, 0x3A2FB8}, {0x35C238, 0x3A30B8}}) {
    SCOPED_TRACE(start);
    harness::reset_run();
    const harness::Outcome o = u13_dialog::run_on(start, {}, [](EeContext& c) { c.gpr[a0].lo = 0x55; });
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, target);
    EXPECT_EQ(o.calls[0].a[0], 0x55u);
    EXPECT_EQ(o.cycles, 2u);
  }
}

TEST_F(Publish, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{0x35C230, 0x35C240}, {kPublish, 0x35C488}});
  ASSERT_EQ(mine.size() - 1, 2u + 4u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         // An entry past the frame's setup loads its return address from here
                         // without having saved one, so it is put there beforehand. s0 gets the
                         // matrix address for the same reason.
                         wr64(kSp + 0x30, 0x1000);
                         c.gpr[s0].lo = kMatrix;
                       },
                   .frame = 0x40};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
