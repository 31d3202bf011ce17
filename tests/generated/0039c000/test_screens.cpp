// The angle fold, the full-screen image strips and the screen sequencer of
// unit 0x39C000 (with the harness probes). The GS transfer routines of unit
// 0x3F4000 and the text routines of unit 0x3E4000 are stand-ins here that
// record and answer as a case scripts them; every other unit is a recording
// stub. The sequencer's handler table at 0x518E70 and the pad button word
// are game data: the test writes them as fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/geometry_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace geometry_test;
using L = kit::UnitInfo<0x39C000>;
using U3F4 = kit::UnitInfo<0x3F4000>;
using U3E4 = kit::UnitInfo<0x3E4000>;

constexpr u32 kFold = 0x39C0E0, kCentre = 0x39C110, kStrips = 0x39C120, kStep = 0x39C2C0;
constexpr u32 kRequest = 0x39C6E8, kBusyCall = 0x39C718, kBusy = 0x39C738, kPhaseA = 0x39C768, kPhaseB = 0x39C778;
constexpr u32 kReset = 0x39C788, kEnd = 0x39C7B8;
constexpr u32 kRecord = 0x8BF000, kTable = 0x518E70;
constexpr u32 kBufferWord = kGp - 0x646C, kSizeWord = kGp - 0x6470, kButtons = kGp - 0x7414;
constexpr u32 kBuffer = 0x400000;

// Callees by address.
constexpr u32 kAtan2 = 0x3662D8, kOffset = 0x39BBF0, kExit = 0x40C078;
constexpr u32 kSetup1 = 0x398918, kSetup2 = 0x398928, kKick = 0x398FB0, kFlush = 0x400460;
constexpr u32 kDescribe = 0x3F7410, kSend = 0x3F7550, kWait = 0x3F70F8;
constexpr u32 kPrepare = 0x3E8050, kPairDone = 0x3E7FE0, kCheck = 0x3E8098, kSize = 0x3E80C0;
constexpr u32 kFlag = 0x3992C8, kPacketsOff = 0x3992D8, kAsk = 0x35D698, kClaim = 0x35D6D0;
constexpr u32 kHandOn = 0x35E958, kStepFlags = 0x35E8D8, kClear = 0x3DBCF0, kFont = 0x3DEB80;
constexpr u32 kWidth = 0x3E5020, kText = 0x3E5268;
constexpr u32 kD0 = 0x10008000, kD1 = 0x10009000, kD9 = 0x1000D400;

// What the stand-ins answer and record, reset by every run's set-up.
struct StandIns {
  u32 sends = 0;                 // calls of the send routine so far
  std::vector<u32> refused;      // send calls (0-based) that answer 1
  std::vector<u64> lines;        // t1 of each transfer description
  std::map<u32, i64> widths;     // text width by line number (a0)
  bool exit_ends = false;        // the game's exit ends the run, as the real one does
} g;

// The address of entry e of a unit list (0 for none), as the recording stubs take it.
u32 target_of(u32 count, const u32* addr, u32 e) { return e >= 1 && e <= count ? addr[e] : 0; }

}  // namespace

// Unit 0x3F4000: the send refuses the calls listed; the description keeps its line.
void unit_003f4000(EeContext& c, u32 e, u32 d) {
  const u32 target = target_of(U3F4::count, U3F4::addr.data(), e);
  harness::stub_enter(c, target, d);
  if (target == kDescribe) g.lines.push_back(c.gpr[t1].lo);
  if (target == kSend) {
    const u32 n = g.sends++;
    c.gpr[v0].lo = std::find(g.refused.begin(), g.refused.end(), n) != g.refused.end() ? 1 : 0;
  }
}
HARNESS_UNIT_STEP(003f4000)

// Unit 0x3E4000: the text width of each line as scripted.
void unit_003e4000(EeContext& c, u32 e, u32 d) {
  const u32 target = target_of(U3E4::count, U3E4::addr.data(), e);
  const u64 line = c.gpr[a0].lo;
  harness::stub_enter(c, target, d);
  if (target == kWidth) c.gpr[v0].lo = static_cast<u64>(g.widths[static_cast<u32>(line)]);
}
HARNESS_UNIT_STEP(003e4000)

// Unit 0x40C000: the game's exit records; it comes back unless the case has
// it end the run.
void unit_0040c000(EeContext& c, u32 e, u32 d) {
  using U = kit::UnitInfo<0x40C000>;
  const u32 target = target_of(U::count, U::addr.data(), e);
  harness::stub_enter(c, target, d);
  if (target == kExit && g.exit_ends) {
    ps2::halt("guest exit");
    c.pc = target;
  }
}
HARNESS_UNIT_STEP(0040c000)

namespace {

using Screens = Geometry<0x39C000, 0x3F4000, 0x3E4000, 0x398000, 0x364000, 0x40C000, 0x400000, 0x3E8000, 0x35C000,
                         0x3D8000, 0x3DC000>;

// The record's eleven halfwords.
using Record = std::array<i16, 11>;
void put_record(const Record& r) { put(kRecord, r); }
Record get_record() { return get<i16, 11>(kRecord); }

u32 count_of(const harness::Outcome& o, u32 target) {
  u32 n = 0;
  for (const auto& call : o.calls) n += call.target == target;
  return n;
}

// ---- the angle fold and the screen centre ------------------------------------------------------------

TEST_F(Screens, TheAngleFoldExchangesTheArgumentsAndFoldsTheResult) {
  const struct {
    u64 r, want;
  } cases[] = {{0x800, sx(static_cast<u32>(-0x800))}, {0x7FF, 0x7FF}, {0xFFF, sx(0xFFFFFFFFu)}, {0, 0},
               {sx(static_cast<u32>(-5)), sx(static_cast<u32>(-5))}};
  for (const auto& k : cases) {
    harness::reset_run();
    harness::script(kAtan2, {.v0 = k.r});
    const harness::Outcome o = run_at(kFold,
                                      [](EeContext& c) {
                                        c.gpr[a0].lo = 11;
                                        c.gpr[a1].lo = 22;
                                      },
                                      {});
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kAtan2);
    EXPECT_EQ(o.calls[0].a[0], 22u);
    EXPECT_EQ(o.calls[0].a[1], 11u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want) << std::hex << k.r;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 12u);
  }
}

TEST_F(Screens, TheScreenCentreJumpsToTheOffsetSetter) {
  const harness::Outcome o = run_at(kCentre, [](EeContext&) {}, {});
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kOffset);
  EXPECT_EQ(o.calls[0].a[0], 0x140u);
  EXPECT_EQ(o.calls[0].a[1], 0xF0u);
  EXPECT_EQ(o.calls[0].depth, 0u);  // a jump: the routine's own depth
  EXPECT_EQ(o.cycles, 3u);
}

// ---- the image strips --------------------------------------------------------------------------------

struct StripCase {
  const char* what;
  u64 half;                 // what 0x398928 answers
  i16 set_up;               // the record's +0x0C on entry
  i16 stop;                 // +0x0E
  std::vector<u32> refused;  // send calls that are refused
  u64 cycles;
};

class Strips : public Screens {
 protected:
  static harness::Setup strip_setup(const StripCase& k) {
    harness::reset_run();
    harness::script(kSetup2, {.v0 = k.half});
    return setup(
        [&k](EeContext&) {
          g = StandIns{};
          g.refused = k.refused;
          put_record({1, 0, 0, 0, 0, 0, k.set_up, k.stop, -1, 0, 0});
          wr32(kBufferWord, kBuffer);
        },
        {{kRecord + 0xC, 2}, {kD0, 4}, {kD1, 4}, {kD9, 4}});
  }
};

TEST_F(Strips, OneHundredAndTwelveStripsInPairsThroughBothHalves) {
  const StripCase cases[] = {
      {"first image, half 0", 0, 0, 0, {}, 24 + 56 * (52 + 58) + 8 + 12},
      {"set up before, half 1", 0xFF, 1, 0, {}, 24 + 56 * (52 + 58) + 12},
      {"two sends refused", 0, 1, 0, {0, 1, 7}, 24 + 56 * (52 + 58) + 12 + 3 * 4},
  };
  for (const StripCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kStrips, strip_setup(k));
    // The calls of one strip, in order, after the two set-up calls.
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kSetup1);
    EXPECT_EQ(o.calls[1].target, kSetup2);
    EXPECT_EQ(count_of(o, kPrepare), k.set_up == 0 ? 1u : 0u);
    EXPECT_EQ(count_of(o, kDescribe), 112u);
    EXPECT_EQ(count_of(o, kSend), 112u + k.refused.size());
    EXPECT_EQ(count_of(o, kPairDone), 56u);
    EXPECT_EQ(count_of(o, kExit), 0u);
    EXPECT_EQ(rd16(kRecord + 0xC), 1u);
    // Each strip's first line, eight on from the last.
    ASSERT_EQ(g.lines.size(), 112u);
    for (u32 s = 0; s < 112; ++s) EXPECT_EQ(g.lines[s], 8u * s) << s;
    u32 strip = 0;
    for (std::size_t i = 0; i < o.calls.size(); ++i) {
      const harness::StubCall& call = o.calls[i];
      if (call.target == kPrepare) {
        EXPECT_EQ(call.a[0], kBuffer);
        EXPECT_EQ(call.a[1], kBuffer + 0x7800u);
        EXPECT_EQ(call.a[2], 0x25800u);
      }
      if (call.target == kDescribe) {
        EXPECT_EQ(call.a[0], kSp - 0x110);
        EXPECT_EQ(call.a[1], 0u);
        EXPECT_EQ(call.a[2], 10u);
        EXPECT_EQ(call.a[3], 1u);
        // The halves alternate from the one 0x398928 picks.
        const u32 half = static_cast<u32>((k.half + strip) & 1);
        // The send after it takes that half of the strip buffer.
        std::size_t j = i + 1;
        while (j < o.calls.size() && o.calls[j].target != kSend) ++j;
        ASSERT_LT(j, o.calls.size());
        EXPECT_EQ(o.calls[j].a[0], kSp - 0x110);
        EXPECT_EQ(o.calls[j].a[1], kBuffer + 0x3C00u * half) << "strip " << strip;
        ++strip;
      }
    }
    // After every strip: the wait, the channel stores, then the kick with 3.
    std::vector<u32> devices;
    for (const harness::Span& s : o.stores)
      if (s.addr >= 0x10000000) devices.push_back(s.addr);
    ASSERT_EQ(devices.size(), 3u * 112);
    for (u32 s = 0; s < 112; ++s) {
      EXPECT_EQ(devices[3 * s], kD0);
      EXPECT_EQ(devices[3 * s + 1], kD1);
      EXPECT_EQ(devices[3 * s + 2], kD9);
    }
    EXPECT_EQ(count_of(o, kWait), 112u);
    EXPECT_EQ(count_of(o, kKick), 224u);
    EXPECT_EQ(count_of(o, kFlush), 112u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
    if (HasFailure()) return;
  }
}

// The charge of each strip of a pair, entered at the loop head for the last
// pair (the frame made, the registers as the prologue leaves them): the
// first strip 52, the second 58, the return 12.
TEST_F(Strips, TheChargeOfEachStripOfAPair) {
  const struct {
    u64 strip;  // s2: the strip within the pair on entry
    u64 cycles;
  } cases[] = {{0, 52 + 58 + 12}, {1, 58 + 12}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.strip);
    const StripCase base{"last pair", 0, 1, 0, {}, 0};
    harness::Setup s = strip_setup(base);
    s.frame = 0x110;
    s.init = [init = s.init, &k](EeContext& c) {
      init(c);
      c.gpr[s1].lo = 0;
      c.gpr[s2].lo = k.strip;
      c.gpr[s4].lo = kRecord;
      c.gpr[s5].lo = 0x37;
      c.gpr[s6].lo = kD1;
      c.gpr[s7].lo = kD0;
      c.gpr[fp].lo = 0x40;
      std::memset(ram(kSp), 0, 0x110);
      wr64(kSp + 0x100, 0x1000);  // the saved ra: back to the harness
    };
    const harness::Outcome o = harness::checked_run(0x39C180, s);
    EXPECT_EQ(count_of(o, kDescribe), 2 - k.strip);
    EXPECT_EQ(count_of(o, kPairDone), 1u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The stop request: the game's exit in place of the first upload; it ends
// the program, so nothing after it runs.
TEST_F(Strips, AStopRequestCallsTheExitInPlaceOfTheUpload) {
  const StripCase k{"stop", 0, 0, 1, {}, 24 + 5 + 2};
  harness::Setup s = strip_setup(k);
  s.init = [base = s.init](EeContext& c) {
    base(c);
    g.exit_ends = true;
  };
  testsupport::StderrCapture quiet;
  for (const harness::Mode mode : {harness::Mode::plain, harness::Mode::depth192, harness::Mode::forced_leave}) {
    SCOPED_TRACE(harness::mode_name(mode));
    const harness::Outcome o = harness::run(kStrips, mode, s);
    EXPECT_TRUE(o.halted);
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kSetup1, kSetup2, kExit}));
    ASSERT_EQ(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[2].a[0], 1u);
    EXPECT_EQ(o.stores.size(), 10u);  // the frame's saved registers alone
    if (mode == harness::Mode::plain) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// ---- the small interface ---------------------------------------------------------------------------

TEST_F(Screens, AStartRequestIsTakenOnlyWhenIdle) {
  for (const i16 state : {1, 0, 2, 13}) {
    SCOPED_TRACE(state);
    const Record before = {state, 7, 0, 5, 6, 7, 1, 9, -1, 11, 12};
    const harness::Outcome o = run_at(kRequest,
                                      [&](EeContext& c) {
                                        put_record(before);
                                        c.gpr[a0].lo = 0x12340003;
                                        c.gpr[a1].lo = sx(0xFFFFFFFFu);
                                      },
                                      {{kRecord, 0x16}});
    Record want = before;
    if (state == 1) {
      want[9] = -1;   // +0x12, the second value's low half
      want[7] = 3;    // +0x0E
      want[2] = 1;    // +0x04
      want[6] = 0;    // +0x0C
    }
    EXPECT_EQ(get_record(), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.cycles, state == 1 ? 11u : 7u);
  }
}

TEST_F(Screens, TheBusyAndPhaseQueriesAndTheReset) {
  const struct {
    i16 state, request;
    u64 busy, cycles;
  } cases[] = {{1, 0, 0, 8}, {1, 1, 1, 8}, {1, -0x8000, 1, 8}, {2, 0, 1, 7}, {0, 1, 1, 7}, {-0x7FFF, 0, 1, 7}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " request " << k.request);
    const auto init = [&](EeContext&) { put_record({k.state, 0, k.request, -3, 0, 0, 0, 0, 0, 0, 0}); };
    const harness::Outcome b = run_at(kBusy, init, {});
    EXPECT_EQ(b.ctx.gpr[v0].lo, k.busy);
    EXPECT_EQ(b.cycles, k.cycles);
    const harness::Outcome w = run_at(kBusyCall, init, {});
    EXPECT_EQ(w.ctx.gpr[v0].lo, k.busy);
    EXPECT_EQ(w.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(w.cycles, k.cycles + 7);
    for (const u32 phase : {kPhaseA, kPhaseB}) {
      const harness::Outcome p = run_at(phase, init, {});
      EXPECT_EQ(p.ctx.gpr[v0].lo, sx(static_cast<u32>(-3)));
      EXPECT_EQ(p.ctx.gpr[v1].lo, 0x8C0000u);
      EXPECT_EQ(p.cycles, 3u);
    }
  }
  const harness::Outcome r = run_at(kReset, [](EeContext&) { put_record({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}); },
                                    {{kRecord, 0x12}});
  EXPECT_EQ(get_record(), (Record{1, 6, 0, 0, 0, 0, 11, 12, -1, 14, 15}));
  EXPECT_EQ(r.ctx.gpr[v0].lo, kRecord);
  EXPECT_EQ(r.cycles, 11u);
}

// ---- the sequencer, one step at a time -------------------------------------------------------------

// The handler of each state as the fixture table places them; 9 takes the
// default handler.
constexpr u32 kHandlers[14] = {0x39C56C, 0x39C30C, 0x39C334, 0x39C388, 0x39C3DC, 0x39C420, 0x39C448,
                               0x39C4C8, 0x39C508, 0x39C6A8, 0x39C588, 0x39C65C, 0x39C678, 0x39C684};

struct StepCase {
  const char* what;
  Record before, after;  // after: +0x08 and +0x0A as the step leaves them
  std::vector<std::pair<u32, u64>> answers;
  std::vector<u32> calls;
  u64 cycles;
  u32 buttons = 0;
  u32 buffer = 0;  // the word at gp-0x646C after the step, when a claim stores it
};

class Sequencer : public Screens {
 protected:
  static harness::Outcome step(const StepCase& k) {
    harness::reset_run();
    for (const auto& [target, v0] : k.answers) harness::script(target, {.v0 = v0});
    return run_at(kStep,
                  [&k](EeContext&) {
                    g = StandIns{};
                    g.widths = {{0x29, 200}, {0x2A, 300}, {0x2B, 100}};
                    for (u32 s = 0; s < 14; ++s) wr32(kTable + 4 * s, kHandlers[s]);
                    put_record(k.before);
                    wr32(kBufferWord, 0xA5A5A5A5);
                    wr32(kSizeWord, 0x5A5A5A5A);
                    wr32(kButtons, k.buttons);
                  },
                  {{kRecord, 0x16}, {kSizeWord, 8}, {kD0, 4}, {kD1, 4}, {kD9, 4}});
  }
};

// Fields: state, countdown, request, phase, phase 1 back, 2 back, set-up,
// first value, run, second value, text countdown.
TEST_F(Sequencer, EachHandlerStoresTheStateThatFollowsAndTheHistoryShifts) {
  const StepCase cases[] = {
      {"idle, no request", {1, 0, 0, 0, 1, 1, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0}, {}, {}, 36},
      {"idle, a request", {1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}, {2, 2, 0, 0, 0, 0, 0, 0, -1, 0, 0}, {}, {}, 42},
      {"second value -1", {2, 2, 0, 1, 0, 0, 0, 0, -1, -1, 0}, {10, 2, 0, 1, 1, 0, 0, 0, 1, -1, 60}, {}, {}, 43},
      {"counting down", {2, 2, 0, 0, 0, 0, 0, 0, -1, 5, 0}, {2, 1, 0, 0, 0, 0, 0, 0, -1, 5, 0}, {}, {}, 44},
      {"counted down", {2, 1, 0, 0, 0, 0, 0, 0, -1, 5, 0}, {3, 2, 0, 0, 0, 0, 0, 0, -1, 5, 0}, {}, {}, 48},
      {"a countdown of 0 on entry counts on", {2, 0, 0, 0, 0, 0, 0, 0, -1, 5, 0}, {3, 2, 0, 0, 0, 0, 0, 0, -1, 5, 0},
       {}, {}, 48},
      {"phase up, the flag on the first step", {3, 1, 0, 0, 1, 0, 0, 0, -1, 0, 0}, {4, 4, 0, 1, 1, 1, 0, 0, -1, 0, 0},
       {}, {kFlag}, 53},
      {"phase up, a countdown of 0 waits 65535 more", {3, 0, 0, 1, 1, 1, 0, 0, -1, 0, 0},
       {3, -1, 0, 1, 1, 1, 0, 0, -1, 0, 0}, {}, {}, 45},
      {"state 4, a countdown of 0 waits 65535 more", {4, 0, 0, 1, 1, 1, 0, 0, -1, 0, 0},
       {4, -1, 0, 1, 1, 1, 0, 0, -1, 0, 0}, {}, {}, 38},
      {"state 4 counted down: the first claim", {4, 1, 0, 1, 1, 0, 0, 0, -1, 0, 0}, {5, 0x70, 0, 1, 1, 1, 0, 0, -1, 0, 0},
       {{kClaim, 0x600000}}, {kAsk, kClaim}, 50, 0, 0x600000},
      {"a claim of 0 keeps state 5", {5, 0x70, 0, 1, 1, 1, 0, 0, -1, 0, 0}, {5, 0x70, 0, 1, 1, 1, 0, 0, -1, 0, 0},
       {{kClaim, 0}}, {kAsk, kClaim}, 41, 0, 0},
      {"the claim made: state 6", {5, 0x70, 0, 1, 1, 1, 0, 0, -1, 0, 0}, {6, 0x70, 0, 1, 1, 1, 0, 0, -1, 0, 0},
       {{kClaim, 0x600000}}, {kAsk, kClaim}, 43, 0, 0x600000},
      {"state 7 hands the image on", {7, 0, 0, 1, 1, 1, 0, 0, -1, 4, 0}, {8, 0, 0, 1, 1, 1, 0, 0, -1, 4, 0},
       {{kClaim, 0x600000}, {kHandOn, 0}}, {kAsk, kClaim, kHandOn}, 15 + 33, 0, 0x600000},
      {"state 7 waits", {7, 0, 0, 1, 1, 1, 0, 0, -1, 4, 0}, {7, 0, 0, 1, 1, 1, 0, 0, -1, 4, 0},
       {{kClaim, 0x600000}, {kHandOn, 1}}, {kAsk, kClaim, kHandOn}, 13 + 33, 0, 0x600000},
      {"state 8, bit 15 waits", {8, 0, 0, 1, 1, 1, 0, 0, -1, 0, 0}, {8, 0, 0, 1, 1, 1, 0, 0, -1, 0, 0},
       {{kClaim, 0x600000}, {kStepFlags, 0xC000}}, {kAsk, kClaim, kStepFlags}, 10 + 33, 0, 0x600000},
      {"state 8, bit 14 ends the run", {8, 0, 0, 1, 1, 1, 0, 0, -1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 60},
       {{kClaim, 0x600000}, {kStepFlags, 0x4000}}, {kAsk, kClaim, kStepFlags}, 18 + 33, 0, 0x600000},
      {"state 8 done: state 11", {8, 0, 0, 1, 1, 1, 0, 0, -1, 0, 0}, {11, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0},
       {{kClaim, 0x600000}, {kStepFlags, 0}}, {kAsk, kClaim, kStepFlags}, 16 + 33, 0, 0x600000},
      {"state 0: the packets off", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 60}, {10, 0, 0, 0, 0, 0, 0, 0, 1, 0, 60}, {},
       {kPacketsOff, kFlag}, 40},
      {"the text screen, not due", {10, 0, 0, 0, 1, 0, 0, 0, -1, 0, 60}, {10, 0, 0, 0, 0, 1, 0, 0, -1, 0, 60}, {}, {},
       37},
      {"the text screen counting", {10, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5}, {10, 0, 0, 0, 0, 0, 0, 0, 1, 0, 4}, {},
       {kClear, kWidth, kWidth, kWidth, kFont, kText, kText, kText}, 112},
      {"the text screen, no button", {10, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {10, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {},
       {kClear, kWidth, kWidth, kWidth, kFont, kText, kText, kText}, 114},
      {"the text screen, a negative countdown is done", {10, 0, 0, 0, 0, 0, 0, 0, 1, 0, -0x8000},
       {10, 0, 0, 0, 0, 0, 0, 0, 1, 0, -0x8000}, {}, {kClear, kWidth, kWidth, kWidth, kFont, kText, kText, kText}, 114},
      {"the text screen, a button", {10, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {13, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {},
       {kClear, kWidth, kWidth, kWidth, kFont, kText, kText, kText}, 116, 0x800},
      {"state 11: the packets off", {11, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0}, {12, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0}, {},
       {kPacketsOff, kFlag}, 40},
      {"state 12", {12, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0}, {13, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0}, {}, {}, 36},
      {"state 13: back to idle", {13, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0}, {}, {kFlag},
       41},
      {"state 9 in the table: the default handler", {9, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0},
       {9, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0}, {}, {kExit}, 35},
      {"state 14: the exit", {14, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0}, {14, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0}, {}, {kExit}, 29},
      {"state -1 is above 13 unsigned", {-1, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0}, {-1, 0, 0, 1, 1, 0, 0, 0, -1, 0, 0}, {},
       {kExit}, 29},
  };
  for (const StepCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = step(k);
    EXPECT_EQ(get_record(), k.after);
    EXPECT_EQ(unit_test::call_targets(o), k.calls);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kRecord);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, at, sp, gp, ra}));
    if (k.buffer != 0) {
      EXPECT_EQ(rd32(kBufferWord), k.buffer);
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// State 6 runs the strips (their callees the stubs and stand-ins here), then
// the game's check and the image size.
TEST_F(Sequencer, TheImageStateRunsTheStripsThenChecksAndSizes) {
  constexpr u64 kUpload = 24 + 56 * (52 + 58) + 12;
  const StepCase cases[] = {
      {"the check fails: the run ends", {6, 0, 0, 1, 1, 1, 1, 0, -1, 0, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 60},
       {{kClaim, kBuffer}, {kCheck, 1}}, {}, 19 + 22 + 14 + kUpload, 0, kBuffer},
      {"a size below 0x25800: state 7", {6, 0, 0, 1, 1, 1, 1, 0, -1, 0, 0}, {7, 0, 0, 1, 1, 1, 1, 0, -1, 0, 0},
       {{kClaim, kBuffer}, {kCheck, 0}, {kSize, 0x257FF}}, {}, 19 + 25 + 14 + kUpload, 0, kBuffer},
      {"a size of 0x25800: the run ends", {6, 0, 0, 1, 1, 1, 1, 0, -1, 0, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 60},
       {{kClaim, kBuffer}, {kCheck, 0}, {kSize, 0x25800}}, {}, 19 + 30 + 14 + kUpload, 0, kBuffer},
      {"a size of -1 is not below 0x25800: the run ends", {6, 0, 0, 1, 1, 1, 1, 0, -1, 0, 0},
       {0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 60}, {{kClaim, kBuffer}, {kCheck, 0}, {kSize, sx(0xFFFFFFFFu)}}, {},
       19 + 30 + 14 + kUpload, 0, kBuffer},
  };
  for (const StepCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = step(k);
    EXPECT_EQ(get_record(), k.after);
    EXPECT_EQ(rd32(kBufferWord), kBuffer);
    EXPECT_EQ(count_of(o, kAsk), 1u);
    EXPECT_EQ(count_of(o, kExit), 0u);
    EXPECT_EQ(count_of(o, kCheck), 1u);
    EXPECT_EQ(count_of(o, kDescribe), 112u);
    if (k.answers.size() == 3) {
      EXPECT_EQ(rd32(kSizeWord), static_cast<u32>(k.answers[2].second));
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, kRecord);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// State 6 with a stop request ends the program in the strips.
TEST_F(Sequencer, AStopRequestEndsTheProgramInTheImageState) {
  const StepCase k{"stop", {6, 0, 0, 1, 1, 1, 1, 1, -1, 0, 0}, {}, {{kClaim, kBuffer}}, {}, 0};
  harness::reset_run();
  harness::script(kClaim, {.v0 = kBuffer});
  testsupport::StderrCapture quiet;
  const harness::Outcome o = harness::run(kStep, harness::Mode::plain,
                                          setup(
                                              [&k](EeContext&) {
                                                g = StandIns{};
                                                g.exit_ends = true;
                                                for (u32 st = 0; st < 14; ++st) wr32(kTable + 4 * st, kHandlers[st]);
                                                put_record(k.before);
                                              },
                                              {{kRecord, 0x16}, {kSizeWord, 8}}));
  EXPECT_TRUE(o.halted);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kAsk, kClaim, kSetup1, kSetup2, kExit}));
  EXPECT_EQ(get_record(), k.before);
  EXPECT_EQ(rd32(kBufferWord), kBuffer);
  EXPECT_EQ(o.cycles, 19u + 8u + 24u + 5u + 2u);
}

// ---- the entry sweep and the unit's other entries -----------------------------------------------------

TEST_F(Screens, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kFold, kEnd}});
  EXPECT_EQ(mine.size() - 1, 65u);
  harness::Setup s = sweep_setup({{kRecord, 0x16}, {kSizeWord, 8}, {kD0, 4}, {kD1, 4}, {kD9, 4}}, 0x110);
  s.max_dispatches = 40000;
  s.init = [base = s.init](EeContext& c) {
    base(c);
    g = StandIns{};
    g.exit_ends = true;
    put_record({1, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0});
    for (u32 k = 0; k < 14; ++k) wr32(kTable + 4 * k, kHandlers[k]);
    wr32(kBufferWord, kBuffer);
    // The registers the strips and the sequencer keep their records in.
    c.gpr[s3].lo = 0x8C0000;
    c.gpr[s4].lo = kRecord;
    c.gpr[s6].lo = kD1;
    c.gpr[s7].lo = kD0;
    c.gpr[fp].lo = 0x40;
  };
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
