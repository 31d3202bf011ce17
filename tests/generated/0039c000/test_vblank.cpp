// The movie's vertical-blank handler of unit 0x39C000 (with the harness
// probes), with the frame-queue slots of unit 0x3A0000 real, the field set
// by GS vertical blanks and the GIF-path query 0x3F70F8 of unit 0x3F4000 a
// scripted recording stub, as is the display routine 0x3F6C90 there. A frame
// that is due is shown through 0x39D9B8 and its chain started through the
// kick 0x39E200 on the real DMA channel 2.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gs/gs.h"
#include "hw/io.h"
#include "runtime/cop.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x39C000>;
namespace gs = ps2::gs;

constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kHandler = 0x39E268, kEnd = 0x39E470, kGifWait = 0x3F70F8, kOldest = 0x3A00F8, kShow = 0x39D9B8;
constexpr u32 kOn = kGp - 0x6EF8, kOnCount = kGp - 0x6EF4, kFieldWord = kGp - 0x6EEC, kGifWord = kGp - 0x6EE8;
constexpr u32 kPlayback = 0x436568, kShown = kPlayback + 0x10, kBlanks = kPlayback + 0x18,
              kMaxLate = kPlayback + 0x1C, kLate = kPlayback + 0x20, kAllLate = kPlayback + 0x24;
constexpr u32 kQueue = 0x436550, kRecords = 0x1200000, kRecord = 0x85740;
constexpr u32 kEnv = 0x436598, kShowRegs = 0x3F6C90, kD2Tadr = 0x1000A030;

bool eie(const EeContext& c) { return (ee_mfc0(const_cast<EeContext&>(c), kCop0Status, 0) & kStatusEie) != 0; }

struct Case {
  const char* what;
  u32 on, gif, filled, field, state, shown, late, max_late;
  // After the run:
  bool late_counted;
  bool due;  // a frame to show: halts at the display routine
};

void set_field(u32 f) {
  for (int i = 0; i < 2 && gs::priv_regs.field != f; ++i) gs::on_vblank(true);
}

class Vblank : public UnitTest<0x39C000, 0x3A0000, 0x3F4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup setup(const Case& k) {
    return {.init = from_marked(kSp, kGp,
                                [k](EeContext& c) {
                                  ee_set_eie(c, false);  // the kernel runs handlers with interrupts off
                                  set_field(k.field);
                                  harness::script(kGifWait, {.v0 = k.gif, .writes = {}});
                                  wr32(kOn, k.on);
                                  wr32(kOnCount, 40);
                                  wr32(kFieldWord, 9);
                                  wr32(kGifWord, 9);
                                  std::memset(ram(kPlayback), 0, 0x30);
                                  wr32(kShown, k.shown);
                                  wr32(kBlanks, 100);
                                  wr32(kLate, k.late);
                                  wr32(kAllLate, 20);
                                  wr32(kMaxLate, k.max_late);
                                  // Two slots, index 1: the oldest filled one is slot 0.
                                  wr32(kQueue, 0x20A00000);
                                  wr32(kQueue + 4, kRecords);
                                  wr32(kQueue + 8, 1);
                                  wr32(kQueue + 0xC, k.filled);
                                  wr32(kQueue + 0x10, 2);
                                  wr32(kRecords, k.state);
                                }),
            .memory = {{ram(kOn), 0x14}, {ram(kPlayback), 0x30}, {ram(kRecords), 4}},
            .writes = {{kOn, 0x14}, {kPlayback, 0x30}, {kRecords, 4}}};
  }
};

TEST_F(Vblank, EachBlankRecordsTheFieldAndCountsLateOnes) {
  const Case cases[] = {
      {"display off", 0, 0, 1, 0, 2, 1, 3, 5, false, false},
      {"GIF path busy", 1, 1, 1, 0, 2, 1, 3, 5, true, false},
      {"GIF path busy, the run is the longest", 1, 7, 1, 1, 1, 1, 5, 5, true, false},
      // signed: a run past the top bit is below the longest, any run above a negative longest
      {"GIF path busy, the run reaches the top bit", 1, 1, 1, 0, 2, 1, 0x7FFFFFFF, 5, true, false},
      {"GIF path busy, the longest has the top bit set", 1, 1, 1, 0, 2, 1, 3, 0x80000000, true, false},
      {"busy before the first odd field", 1, 1, 1, 0, 2, 0, 3, 5, false, false},
      {"no frame", 1, 0, 0, 1, 1, 1, 3, 2, true, false},
      {"waiting frame on an odd field", 1, 0, 1, 1, 2, 1, 0, 5, true, false},
      {"shown frame on an even field", 1, 0, 1, 0, 1, 1, 0, 5, true, false},
      {"done frame", 1, 0, 1, 0, 0, 0, 0, 5, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kHandler, setup(k));
    EXPECT_EQ(rd32(kFieldWord), k.field);
    EXPECT_EQ(rd32(kBlanks), 101u);
    EXPECT_EQ(rd32(kOnCount), k.on ? 41u : 40u);
    EXPECT_EQ(rd32(kGifWord), k.on ? k.gif : 9u);
    EXPECT_EQ(rd32(kRecords), k.state);  // the frame's state as it was
    EXPECT_EQ(rd32(kQueue + 0xC), k.filled);
    const u32 late = k.late_counted ? k.late + 1 : k.late;
    EXPECT_EQ(rd32(kLate), late);
    EXPECT_EQ(rd32(kAllLate), k.late_counted ? 21u : 20u);
    EXPECT_EQ(rd32(kMaxLate),
              k.late_counted && static_cast<i32>(late) >= static_cast<i32>(k.max_late) ? late : k.max_late);
    std::vector<u32> calls;
    if (k.on) calls.push_back(kGifWait);
    EXPECT_EQ(call_targets(o), calls);
    if (k.on) {
      EXPECT_EQ(o.calls[0].a[0], 1u);  // asks without waiting
      EXPECT_EQ(o.calls[0].a[1], 0u);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(eie(o.ctx));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  }
}

// With the display off: 21 to its branch and slot, then the way out's 10.
TEST_F(Vblank, TheDisplayOffPathCharges) {
  const harness::Outcome o = harness::checked_run(kHandler, setup({"", 0, 0, 1, 0, 2, 1, 3, 5, false, false}));
  EXPECT_EQ(o.cycles, 21u + 10u);
}

// A frame due on its field: the even field shows buffer 0 and, once the
// first odd field was shown, starts the chain into buffer 1 (f + 0x1AB40),
// the frame's state 1; the odd field shows buffer 1, starts the chain at f +
// 0x40, marks the odd field shown, the frame done and its slot released.
TEST_F(Vblank, ADueFrameIsShownAndItsChainStarted) {
  const struct {
    u32 field, state, shown;
    u32 page, chain;  // the page shown, the chain started (0: none)
    u32 state_after, filled_after, shown_after;
  } cases[] = {{0, 2, 1, 0x12, 0x1AB40, 1, 1, 1}, {0, 2, 0, 0x12, 0, 1, 1, 0}, {1, 1, 0, 0x46, 0x40, 0, 0, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.field << " " << k.shown);
    harness::Setup s = setup({"", 1, 0, 1, k.field, k.state, k.shown, 4, 5, false, true});
    s.init = [base = s.init](EeContext& c) {
      base(c);
      wr32(kEnv + 0x10, 0x1400);
      wr32(kEnv + 0x28, 0x12);
      wr32(kEnv + 0x2C, 0x46);
      ps2::hw::io_write32(kD2Tadr, 0);
    };
    s.writes.push_back({kQueue, 0x14});
    s.writes.push_back({kEnv + 0x10, 4});
    s.writes.push_back({0x1000A000, 0x40});
    const harness::Outcome o = harness::checked_run(kHandler, s);
    EXPECT_EQ(rd32(kLate), 0u);
    EXPECT_EQ(rd32(kRecords), k.state_after);
    EXPECT_EQ(rd32(kQueue + 0xC), k.filled_after);
    EXPECT_EQ(rd32(kShown), k.shown_after);
    EXPECT_EQ(rd32(kEnv + 0x10), 0x1400u | k.page);
    std::vector<u32> calls = {kGifWait, kShowRegs};
    if (k.chain) calls.insert(calls.end(), {kGifWait, kGifWait});
    EXPECT_EQ(call_targets(o), calls);
    EXPECT_EQ(o.calls[1].a[0], kEnv);
    EXPECT_EQ(ps2::hw::io_read32(kD2Tadr) != 0, k.chain != 0);
    // The chain's first tag read (the buffer holds zeros: an empty REFE that ends it).
    if (k.chain) {
      EXPECT_EQ(ps2::hw::io_read32(kD2Tadr), kRecords + k.chain + 16);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(eie(o.ctx));
  }
}

TEST_F(Vblank, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kHandler, kEnd}});
  EXPECT_EQ(mine.size() - 1, 8u);
  harness::Setup s = setup({"", 1, 0, 1, 0, 2, 1, 3, 5, false, false});
  s.max_dispatches = 1000;
  s.frame = 0x60;
  s.init = [base = s.init](EeContext& c) {
    base(c);
    c.gpr[s0].lo = kPlayback;
    c.gpr[s1].lo = kRecords;
    c.gpr[s4].lo = 1;
    c.gpr[a0].lo = kRecords;
  };
  s.writes.push_back({kQueue, 0x14});
  s.writes.push_back({0x1000A000, 4});
  s.writes.push_back({0x1000A020, 4});
  s.writes.push_back({0x1000A030, 4});
  s.writes.push_back({kEnv + 0x10, 4});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
