// The scripted two-player sequence step 0x3A9AB8 of unit 0x3A8000 (with the
// harness probes): its five modes, the script loop and the command handlers.
// Every other unit is a recording stub. The game's data are fixtures: the
// mode table 0x519B30 (the five mode handlers in mode order), the command
// table 0x519B50 (commands 0-13 to handlers A-N in address order, 14 to A,
// unless a case says otherwise), the script at 0x519B90, the character
// table behind gp-0x6E98, the two player records (player number at +0x20,
// display object at +0xC0) and the model list 0x3AF528 answers (count 0).
// The routines of this unit it calls run real (the frame update 0x3A9898,
// the track set-up 0x3A82C8 and front ends 0x3A8890/0x3A88A0, the track
// reset 0x3A87E8, the hold accessor 0x3A9688); the checks here are on the
// step's own calls (those at its depth) and stores, with the regions the
// callees write declared and left out of the byte comparisons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/003a8000/unit_3a8000.h"
#include "tests/generated/common/direct_calls.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace direct_calls;
using L = kit::UnitInfo<0x3A8000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kFrame = kSp - 0xD0, kResult = kFrame + 0x20;
constexpr u32 kStep = 0x3A9AB8;
constexpr u32 kModes = 0x519B30, kCommands = 0x519B50, kScript = 0x519B90;
constexpr u32 kP0 = 0x879640, kP1 = 0x884EE0, kPose0 = 0x8D78B0, kPose1 = 0x8D78BC, kSlots = 0x440940;
constexpr u32 kChars = 0x620000, kTask = 0x630000, kList = 0x650000, kTracks = 0x8D5E20;
constexpr u32 kObj[3] = {0x640000, 0x640100, 0x640200};
constexpr u32 rec(u32 p) { return p ? kP1 : kP0; }
constexpr u32 g(i32 off) { return static_cast<u32>(static_cast<i32>(kGp) + off); }
constexpr u32 kMode = g(-0x63D0), kTimer = g(-0x63CE), kCursor = g(-0x63D4), kHold = g(-0x63CC);
constexpr u32 kKept0 = g(-0x63C8), kKept1 = g(-0x63C4), kKeptH = g(-0x63C0), kBE = g(-0x63BE);
constexpr u32 kMinus1 = g(-0x71D0), kW7200 = g(-0x7200), kScene = g(-0x743A), kSceneIn = g(-0x6E90);
constexpr u32 kCharPtr = g(-0x6E98), kButtons = g(-0x7414);

constexpr u32 kModeHandlers[5] = {0x3A9B34, 0x3A9DD4, 0x3A9E20, 0x3A9E48, 0x3AA34C};
enum Handler { A, B, C, D, E, F, G, H, I, J, K, Lh, M, N };
constexpr u32 kHandlers[14] = {0x3A9E94, 0x3A9F5C, 0x3AA01C, 0x3AA068, 0x3AA0B4, 0x3AA0F0, 0x3AA10C,
                               0x3AA128, 0x3AA14C, 0x3AA15C, 0x3AA16C, 0x3AA1EC, 0x3AA208, 0x3AA270};
// The character table: (h0, h2) per entry, sign bits set in some.
constexpr u16 kCharH0[6] = {0x8101, 0x0102, 0x8103, 0x0104, 0x7105, 0xF106};
constexpr u16 kCharH2[6] = {0x0201, 0x8202, 0x0203, 0x8204, 0xFFFF, 0x0206};

struct Rec {
  u16 time, command, a0 = 0, a1 = 0, a2 = 0;
};

struct World {
  u16 mode = 0, timer = 0, hold = 0, scene = 0x8004, scene_in = 0x8004;
  u32 buttons = 0;
  std::vector<Rec> script = {};
  u32 cursor = kScript;
  std::vector<u32> commands = {};  // the command table; empty: the standard fixture
};

u8 pattern(u32 addr) { return static_cast<u8>(addr * 7 + (addr >> 8) * 3 + 0x41); }

void fill(u32 at, u32 n) {
  for (u32 i = 0; i < n; ++i) ram(at + i)[0] = pattern(at + i);
}

constexpr u32 kRecBytes = 0x800;

void world(EeContext& c, const World& w) {
  std::memset(ram(kGp - 0x8000), 0, 0x8000);
  for (u32 i = 0; i < 5; ++i) wr32(kModes + 4 * i, kModeHandlers[i]);
  for (u32 i = 0; i < 15; ++i) wr32(kCommands + 4 * i, i < 14 ? kHandlers[i] : kHandlers[A]);
  for (u32 i = 0; i < w.commands.size(); ++i) wr32(kCommands + 4 * i, w.commands[i]);
  std::memset(ram(kScript), 0x7F, 0x100);
  for (u32 i = 0; i < w.script.size(); ++i) {
    const Rec& r = w.script[i];
    const u16 h[5] = {r.time, r.command, r.a0, r.a1, r.a2};
    for (u32 k = 0; k < 5; ++k) wr16(kScript + 10 * i + 2 * k, h[k]);
  }
  for (u32 n = 0; n < 6; ++n) {
    wr16(kChars + 4 * n, kCharH0[n]);
    wr16(kChars + 4 * n + 2, kCharH2[n]);
  }
  fill(kP0, kRecBytes);
  fill(kP1, kRecBytes);
  for (u32 p = 0; p < 2; ++p) {
    wr16(rec(p) + 0x20, static_cast<u16>(p));
    wr32(rec(p) + 0xC0, kObj[p]);
  }
  fill(kObj[0], 0x300);
  std::memset(ram(kTracks), 0, 0x80);
  wr32(kList, 0);
  fill(kPose0, 24);
  fill(kSlots - 0x40, 0x100);
  fill(kTask, 0x20);
  fill(kSp - 0x100, 0x100);
  wr16(kMode, w.mode);
  wr16(kTimer, w.timer);
  wr16(kHold, w.hold);
  wr16(kScene, w.scene);
  wr16(kSceneIn, w.scene_in);
  wr32(kCursor, w.cursor);
  wr32(kCharPtr, kChars);
  wr32(kButtons, w.buttons);
  wr32(kKept0, 0x11111111);
  wr32(kKept1, 0x22222222);
  wr16(kKeptH, 0x3333);
  wr16(kBE, 0x4444);
  wr32(kW7200, 0x55555555);
  ram(0x10)[0] = 0x99;  // low memory a null task record would reach
  wr16(0x1A, 0x9999);
  (void)c;
}

Spans writes() {
  Spans w = {{kMode, 2},    {kTimer, 2},   {kCursor, 4}, {kHold, 2},    {kKept0, 4},    {kKept1, 4},
             {kKeptH, 2},   {kBE, 2},      {kMinus1, 4}, {kW7200, 4},   {kScene, 2},    {kPose0, 24},
             {kSlots, 8},   {kSlots + 0x60, 8}, {kTask + 0x1A, 2}, {kTracks, 0x80}};
  for (u32 o : kObj) w.push_back({o + 0x24, 4});  // the frame update's display-object word
  for (u32 p = 0; p < 2; ++p) {
    const u32 r = rec(p);
    const std::pair<u32, u32> fields[] = {{0x04, 12}, {0x18, 6}, {0x22, 2}, {0x28, 2}, {0x3C, 2}, {0x40, 2},
                                          {0xB8, 4},  {0xC0, 4}, {0x127, 1}, {0x51C, 4}, {0x524, 4},
                                          // the frame update's
                                          {0xBC, 2},  {0xC4, 4}, {0xB06C, 0x20}};
    for (const auto& [off, n] : fields) w.push_back({r + off, n});
  }
  return w;
}

std::vector<harness::Region> memory() {
  return {{ram(kGp - 0x8000), 0x8000}, {ram(kP0), kRecBytes}, {ram(kP1), kRecBytes}, {ram(kPose0), 24},
          {ram(kSlots - 0x40), 0x100}, {ram(kTask), 0x20},   {ram(kSp - 0x100), 0x100}, {ram(0), 0x40},
          {ram(kTracks), 0x80},        {ram(kObj[0]), 0x300}};
}

harness::Setup setup(const World& w) {
  return {.init = from_marked(kSp, kGp, [w](EeContext& c) { world(c, w); }), .memory = memory(), .writes = writes()};
}

// Before a run: the bytes a fixture gives a region, to compare with after it.
std::vector<u8> image(u32 at, u32 n) {
  std::vector<u8> v(n);
  for (u32 i = 0; i < n; ++i) v[i] = pattern(at + i);
  return v;
}
void put16(std::vector<u8>& v, u32 off, u16 x) {
  v[off] = static_cast<u8>(x);
  v[off + 1] = static_cast<u8>(x >> 8);
}
void put32(std::vector<u8>& v, u32 off, u32 x) {
  for (u32 i = 0; i < 4; ++i) v[off + i] = static_cast<u8>(x >> (8 * i));
}
std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(ram(at), ram(at) + n); }

void expect_bytes(u32 at, const std::vector<u8>& want) {
  const std::vector<u8> got = bytes(at, static_cast<u32>(want.size()));
  for (u32 i = 0; i < want.size(); ++i)
    EXPECT_EQ(got[i], want[i]) << "byte 0x" << std::hex << at + i;
}

// A player record as the fixture lays it out.
std::vector<u8> rec_image(u32 p) {
  std::vector<u8> v = image(rec(p), kRecBytes);
  v[0x20] = static_cast<u8>(p);
  v[0x21] = 0;
  put32(v, 0xC0, kObj[p]);
  return v;
}
// The record's first 0x800 bytes but those the frame update writes (+0xBC,
// +0xC4 to +0xC7, +0x127).
void expect_record(u32 p, const std::vector<u8>& want) {
  const std::vector<u8> got = bytes(rec(p), kRecBytes);
  for (u32 i = 0; i < kRecBytes; ++i) {
    if (i == 0xBC || i == 0xBD || (i >= 0xC4 && i < 0xC8) || i == 0x127) continue;
    EXPECT_EQ(got[i], want[i]) << "player " << p << " +0x" << std::hex << i;
  }
}

// The exit's calls after a result (0x3A9688 and 0x3A87E8 run real between them).
const std::vector<Call> kExitCalls = {{0x3ADFA8}, {0x39A140}, {0x346600}, {0x3A6BD0}, {0x3A7558}};
std::vector<Call> with_exit(std::vector<Call> calls) {
  calls.insert(calls.end(), kExitCalls.begin(), kExitCalls.end());
  return calls;
}
// The saved registers (s0-s7, fp) come back from the frame; sp returns whole.
testing::AssertionResult saved_registers_back(const harness::Outcome& o) {
  if (o.ctx.gpr[sp].lo != kSp) return testing::AssertionFailure() << "sp " << std::hex << o.ctx.gpr[sp].lo;
  return harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at, sp,
                                         gp, ra});
}

class Sequence : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    for (u32 t : {0x39A120u, 0x3BB308u, 0x345780u, 0x367310u, 0x368288u, 0x368218u, 0x3AE1E8u})
      harness::script(t, {.v0 = 0});
    harness::script(0x3AF528, {.v0 = kList});  // the model's track list: no entry
  }
};

// ---- the entry and the mode table ----

TEST_F(Sequence, AModeNotBelowFiveUnsignedEndsAtOnceWithOne) {
  for (u16 mode : {u16{5}, u16{0x7FFF}, u16{0xFFFF}, u16{0x8000}}) {
    SCOPED_TRACE(mode);
    const harness::Setup s = setup({.mode = mode, .timer = 0x1234, .hold = 0x8001});
    const harness::Outcome o = harness::checked_run(kStep, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    // The exit: 0x3A9688 (real) clears gp-0x63BE, the hold halfword is cleared, then the calls in order
    // and the track reset 0x3A87E8 (real: every track of slots 0-3 to step 0x100).
    expect_calls(o, kExitCalls);
    EXPECT_TRUE(reached(0x3A87E8));
    EXPECT_EQ(rd32(kTracks + 0x70 + 8), 0x100u);
    EXPECT_EQ(rd16(kBE), 0);
    EXPECT_EQ(rd16(kHold), 0);
    EXPECT_EQ(rd32(kMinus1), 0xFFFFFFFFu);
    EXPECT_EQ(rd16(kMode), mode);
    EXPECT_EQ(rd16(kTimer), 0x1234);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, at, sp, gp, ra}));
    // The step's own: entry block, the jump to the exit, the exit's head, its seven calls, the epilogue.
    EXPECT_EQ(harness::own_cycles(kStep, 0x3A9AB8, 0x3AA410, s).own, 23u + 2u + 3u + 2u * 7u + 13u);
  }
}

TEST_F(Sequence, TheModeTableChoosesTheHandler) {
  // Mode 1 through a table slot naming the mode-2 handler: the count-down runs.
  const harness::Outcome o = harness::checked_run(kStep, [] {
    harness::Setup s = setup({.mode = 1, .timer = 9});
    s.init = from_marked(kSp, kGp, [](EeContext& c) {
      world(c, {.mode = 1, .timer = 9});
      wr32(kModes + 4, kModeHandlers[2]);
    });
    return s;
  }());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd16(kTimer), 8);
  EXPECT_EQ(rd16(kMode), 1);
  EXPECT_TRUE(o.calls.empty());
}

// ---- mode 0: the set-up ----

TEST_F(Sequence, ModeZeroSetsBothPlayersAndTheSceneUpAndWaits300Frames) {
  // the scene number with its top bit and without: passed on zero-extended
  for (const u16 scene_in : {u16{0x8004}, u16{0x0004}}) {
  SCOPED_TRACE(scene_in);
  harness::reset_run();
  harness::script(0x367310, {.v0 = sx(0x8000ABCD)});
  harness::script(0x368288, {.v0 = 0x4321});
  // The slot words as 0x3AE1E8 leaves them are what the players get.
  harness::script(0x3AE1E8, {.writes = {{ram(kSlots), {0x23, 0x01, 0x00, 0x80, 0x67, 0x45, 0xFF, 0xFF}},
                                        {ram(kSlots + 0x60), {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00}}}});
  const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 0, .scene = 0x1111, .scene_in = scene_in}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  const u64 scene = scene_in;  // zero-extended
  const u64 r = sx(0x8000ABCD);
  std::vector<Call> want = {{0x3AE1E8}};
  for (u32 n = 0; n < 6; ++n) {
    want.push_back({0x35C8D0, {rec(n & 1), sx(static_cast<i16>(kCharH0[n])), sx(static_cast<i16>(kCharH2[n]))}});
    want.push_back({0x367450, {rec(n & 1)}});
  }
  want.push_back({0x3420C8, {6}});
  const u64 slot[2][2] = {{sx(0x80000123), sx(0xFFFF4567)}, {sx(0x80000000), 1}};
  for (u32 k = 0; k < 2; ++k) {
    want.push_back({0x35C8D0, {rec(k), slot[k][0], slot[k][1]}});
    want.push_back({0x368168, {rec(k)}});
    want.push_back({0x367310, {k}});
    want.push_back({0x3AF540, {rec(k), 0, r}});
    want.push_back({0x3AFDA8, {k, k, r}});
  }
  const u16 old28[2] = {static_cast<u16>(pattern(kP0 + 0x28) | pattern(kP0 + 0x29) << 8),
                        static_cast<u16>(pattern(kP1 + 0x28) | pattern(kP1 + 0x29) << 8)};
  want.push_back({0x368288, {sx(static_cast<i16>(old28[0]))}});
  want.push_back({0x368288, {sx(static_cast<i16>(old28[1]))}});
  want.push_back({0x367938, {scene}});
  want.push_back({0x3645D8, {0}});
  want.push_back({0x3645D8, {1}});
  want.push_back({0x3645D8, {2}});
  want.push_back({0x340070, {scene}});
  want.push_back({0x3D3630, {scene}});
  want.push_back({0x366DB0, {scene}});
  want.push_back({0x363618});
  want.push_back({0x38D508});
  want.push_back({0x373380, {kP0}});
  want.push_back({0x373380, {kP1}});
  want.push_back({0x373038, {kP0, kP1}});
  want.push_back({0x38C0F0});
  want.push_back({0x3963C0, {0, kP0, kP1}});
  for (u32 t : {0x346600u, 0x344BE0u, 0x3A7198u, 0x3A6BD0u}) want.push_back({t});
  want.push_back({0x39A118, {1}});
  expect_calls(o, want);

  EXPECT_EQ(rd16(kMode), 1);
  EXPECT_EQ(rd16(kTimer), 300);
  EXPECT_EQ(rd32(kCursor), kScript);
  EXPECT_EQ(rd16(kScene), scene_in);
  EXPECT_EQ(rd32(kMinus1), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kW7200), 0u);
  EXPECT_EQ(rd32(kKept0), 0u);
  EXPECT_EQ(rd32(kKept1), 0u);
  EXPECT_EQ(rd16(kKeptH), 0);
  EXPECT_EQ(rd16(kBE), 0x4444) << "the exit's clean-up runs only on a result";
  // Pose records: +0, +4, +6, +10 cleared, +2 = 9 and 7, +8 kept.
  std::vector<u8> pose = image(kPose0, 24);
  for (u32 i = 0; i < 2; ++i) {
    for (u32 off : {0u, 4u, 6u, 10u}) put16(pose, 12 * i + off, 0);
    put16(pose, 12 * i + 2, i ? 7 : 9);
  }
  expect_bytes(kPose0, pose);
  // The slot words: the pose halves stored sign-extended before 0x3AE1E8 rewrote them.
  EXPECT_EQ(rd32(kSlots), 0x80000123u);
  // The player records, byte for byte over their first 0x800 bytes.
  for (u32 p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    std::vector<u8> want_rec = rec_image(p);
    for (u32 off : {0x04u, 0x08u, 0x0Cu, 0x51Cu, 0x524u}) put32(want_rec, off, 0);
    for (u32 off : {0x18u, 0x1Cu}) put16(want_rec, off, 0);
    for (u32 off : {0x1Au, 0x3Cu, 0x40u}) put16(want_rec, off, 0x8000);
    put16(want_rec, 0x22, static_cast<u16>(p));
    put16(want_rec, 0x28, 0x4321);
    want_rec[0x127] = 1;
    expect_bytes(rec(p), want_rec);  // no frame update in mode 0: every byte
  }
  EXPECT_TRUE(saved_registers_back(o));
  // Entry 29, mode 0's blocks 11 + 2 x 10 + 14 + 4 + 6 x 16 + 3 + 7 + 2 x 27 + 76, the tail 3, the exit 3 + 13.
  EXPECT_EQ(o.cycles, 333u);
  }
}

TEST_F(Sequence, ModeZeroCopiesThePoseHalvesIntoTheSlotWordsThePlayersGet) {
  const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 0}));
  EXPECT_EQ(rd32(kSlots), 9u);
  EXPECT_EQ(rd32(kSlots + 4), 0u);
  EXPECT_EQ(rd32(kSlots + 0x60), 7u);
  EXPECT_EQ(rd32(kSlots + 0x64), 0u);
  std::vector<harness::StubCall> players;
  for (const harness::StubCall& k : o.calls)
    if (k.target == 0x35C8D0) players.push_back(k);
  ASSERT_EQ(players.size(), 8u);
  EXPECT_EQ(players[6].a[0], kP0);
  EXPECT_EQ(players[6].a[1], 9u);
  EXPECT_EQ(players[6].a[2], 0u);
  EXPECT_EQ(players[7].a[0], kP1);
  EXPECT_EQ(players[7].a[1], 7u);
  EXPECT_EQ(players[7].a[2], 0u);
}

TEST_F(Sequence, ModeZeroReadsTheCharacterTableThroughItsPointer) {
  // A second table: each of the six set-up calls takes entry n of it.
  const harness::Outcome o = harness::checked_run(kStep, [] {
    harness::Setup s = setup({});
    s.init = from_marked(kSp, kGp, [](EeContext& c) {
      world(c, {});
      for (u32 n = 0; n < 6; ++n) wr32(0x621000 + 4 * n, 0x00010000u * (n + 0x10) + 0x30 + n);
      wr32(kCharPtr, 0x621000);
    });
    return s;
  }());
  u32 seen = 0;
  for (const harness::StubCall& k : o.calls)
    if (k.target == 0x35C8D0 && seen < 6) {
      EXPECT_EQ(k.a[1], 0x30u + seen);
      EXPECT_EQ(k.a[2], 0x10u + seen);
      ++seen;
    }
  EXPECT_EQ(seen, 6u);
}

// ---- mode 1: the wait ----

TEST_F(Sequence, ModeOneWaitsForItsTimerOrTheReadyCall) {
  const struct {
    const char* what;
    u16 timer;
    u64 ready;        // what 0x39A120 answers
    bool asks;        // 0x39A120 is called
    bool leaves;      // to mode 2
    u16 timer_after;
    u64 cycles;
  } cases[] = {
      {"timer 5, not ready", 5, 0, true, false, 4, 29 + 7 + 2 + 3 + 13},
      {"timer 1 reaches 0: not negative", 1, 0, true, false, 0, 29 + 7 + 2 + 3 + 13},
      {"timer 5, ready", 5, 1, true, true, 44, 29 + 7 + 2 + 5 + 2 + 3 + 3 + 13},
      {"ready with a negative answer", 5, sx(0x80000000), true, true, 44, 29 + 7 + 2 + 5 + 2 + 3 + 3 + 13},
      {"timer 0 goes negative", 0, 0, false, true, 44, 29 + 5 + 5 + 2 + 3 + 3 + 13},
      {"timer -32768 wraps to 32767 and waits", 0x8000, 0, true, false, 0x7FFF, 29 + 7 + 2 + 3 + 13},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(0x39A120, {.v0 = k.ready});
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 1, .timer = k.timer}));
    std::vector<Call> want;
    if (k.asks) want.push_back({0x39A120});
    if (k.leaves) want.push_back({0x3A6770, {0x2C, 0xFF, 0xFF, 0xFF}});
    expect_calls(o, want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd16(kTimer), k.timer_after);
    EXPECT_EQ(rd16(kMode), k.leaves ? 2 : 1);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- mode 2: the count-down ----

TEST_F(Sequence, ModeTwoCountsDownThenStartsTheScript) {
  for (u16 timer : {u16{44}, u16{2}}) {
    SCOPED_TRACE(timer);
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 2, .timer = timer}));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rd16(kTimer), timer - 1);
    EXPECT_EQ(rd16(kMode), 2);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.cycles, 29u + 5u + 3u + 13u);
  }
  // At 1 the count-down ends: timer 0, mode 3, and the script's frame runs at
  // once; so does a timer with the sign bit, signed below 1.
  for (const u16 timer : {u16{1}, u16{0x8001}}) {
    SCOPED_TRACE(timer);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 2, .timer = timer, .script = {{1, F, 7}}}));
    expect_calls(o, {{0x3992C8, {0}}, {0x3ADFB0}, {0x3BB308}});
    EXPECT_TRUE(reached(0x3A9898));
    EXPECT_EQ(rd16(kTimer), 1) << "0, then the frame's step";
    EXPECT_EQ(rd16(kMode), 3);
    EXPECT_EQ(rd32(kCursor), kScript) << "the record at time 1 waits";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
}

// ---- mode 3: the script loop (the frame end halts at 0x3A9898) ----

TEST_F(Sequence, EveryRecordWhoseTimeHasComeRunsInOrderInOneFrame) {
  const struct {
    const char* what;
    u16 timer;
    std::vector<Rec> script;
    std::vector<Call> calls;
    u32 advanced;  // records passed
    u32 result;
  } cases[] = {
      {"three records with one start time",
       7,
       {{7, F, 0x8011}, {7, G, 0x22}, {7, Lh, 0x7FFF}, {8, I, 5}},
       {{0x3ADFB0},
        {0x3A67D0, {sx(0xFFFF8011), 0xFF, 0xFF, 0xFF}},
        {0x3A6770, {0x22, 0xFF, 0xFF, 0xFF}},
        {0x3A68D0, {0x7FFF, 0xFF, 0xFF, 0xFF}}},
       3,
       0},
      {"the first record not yet due", 6, {{7, F, 1}, {0, G, 2}}, {{0x3ADFB0}}, 0, 0},
      {"records of earlier times all catch up", 9, {{2, I, 1}, {5, I, 2}, {9, I, 3}, {10, I, 4}},
       {{0x3ADFB0}, {0x363628, {1}}, {0x363628, {2}}, {0x363628, {3}}}, 3, 0},
      {"a negative start time is due at timer 0", 0, {{0xFFFB, J}, {1, J}}, {{0x3ADFB0}, {0x3A6BC0}}, 1, 0},
      {"command 15 is skipped", 0, {{0, 15, 1}, {0, F, 2}, {3, F}}, {{0x3ADFB0}, {0x3A67D0, {2}}}, 2, 0},
      {"command 0x7FFF is skipped", 0, {{0, 0x7FFF, 1}, {0, G, 3}, {3, F}}, {{0x3ADFB0}, {0x3A6770, {3}}}, 2, 0},
      {"command -1 ends the script", 4, {{4, 0xFFFF}, {4, F}}, {{0x3ADFB0}}, 0, 1},
      {"a command, then the end", 4, {{3, N}, {4, 0xFFFF}, {4, F}}, {{0x3ADFB0}, {0x39A0C0, {1}}}, 1, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 3, .timer = k.timer, .script = k.script}));
    std::vector<Call> calls = k.calls;
    calls.push_back({0x3BB308});
    expect_calls(o, k.result ? with_exit(calls) : calls);
    EXPECT_TRUE(reached(0x3A9898));
    EXPECT_EQ(rd32(kCursor), kScript + 10 * k.advanced);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(rd16(kTimer), k.timer + 1);
    EXPECT_EQ(rd16(kMode), 3);
  }
}

TEST_F(Sequence, TheCommandTableDecidesWhichHandlerACommandReaches) {
  // Command 2 through a slot naming handler J, command 0 through handler I.
  World w{.mode = 3, .timer = 0, .script = {{0, 2}, {0, 0, 0x8009}, {1, F}}};
  w.commands = {kHandlers[I], kHandlers[F], kHandlers[J]};
  const harness::Outcome o = harness::checked_run(kStep, setup(w));
  expect_calls(o, {{0x3ADFB0}, {0x3A6BC0}, {0x363628, {sx(0xFFFF8009)}}, {0x3BB308}});
  // Entry 23 + 6, 2, 8 + 9 to the slot, J 2 + 2, advance 10 + 9, I 2 + 2, advance 8 to the frame end, its
  // call 2; then bit 11's test 4, the call of 0x3BB308 2 and its test 3 (it answers 0), the hold test 4, the
  // step 2, the limit 3, the exit's head 3 and the epilogue 13.
  EXPECT_EQ(harness::own_cycles(kStep, 0x3A9AB8, 0x3AA410, setup(w)).own,
            29u + 2u + 8u + 9u + 4u + 10u + 9u + 4u + 8u + 2u + 4u + 2u + 3u + 4u + 2u + 3u + 3u + 13u);
}

// ---- the frame end: the skip tests, the hold bit, the time limit ----

TEST_F(Sequence, BitElevenOrScreenThirteenWithButtonsTwoToSevenSkip) {
  const struct {
    const char* what;
    u32 buttons;
    u64 screen;  // what 0x3BB308 answers
    bool asks, skips;
    u64 own;
  } cases[] = {
      {"bit 11", 0x800, 13, false, true, 29 + 2 + 6 + 2 + 4 + 7 + 3 + 13},
      {"bit 11 with the others", 0xFFFF, 0, false, true, 29 + 2 + 6 + 2 + 4 + 7 + 3 + 13},
      {"screen 13, bit 2", 0x4, 13, true, true, 29 + 2 + 6 + 2 + 4 + 2 + 3 + 3 + 7 + 3 + 13},
      {"screen 13, bit 7", 0x80, 13, true, true, 0},
      {"screen 13, bits 0, 1, 8-10", 0x703, 13, true, false, 0},
      {"screen 13, no button", 0, 13, true, false, 29 + 2 + 6 + 2 + 4 + 2 + 3 + 3 + 4 + 2 + 3 + 3 + 13},
      {"screen 12, bits 2-7", 0xFC, 12, true, false, 29 + 2 + 6 + 2 + 4 + 2 + 3 + 4 + 2 + 3 + 3 + 13},
      {"screen 13 in the upper word", 0xFC, 0x10000000Dull, true, false, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(0x3BB308, {.v0 = k.screen});
    const World w{.mode = 3, .timer = 10, .buttons = k.buttons, .script = {{11, F}}};
    const harness::Outcome o = harness::checked_run(kStep, setup(w));
    std::vector<Call> want = {{0x3ADFB0}};
    if (k.asks) want.push_back({0x3BB308});
    expect_calls(o, want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd16(kMode), k.skips ? 4 : 3);
    EXPECT_EQ(rd16(kTimer), k.skips ? 3 : 11);
    EXPECT_EQ(rd16(kHold), k.skips ? 1 : 0);
    if (k.own) {
      EXPECT_EQ(harness::own_cycles(kStep, 0x3A9AB8, 0x3AA410, setup(w)).own, k.own);
    }
  }
}

TEST_F(Sequence, TheHoldBitStandsTheTimerStillSoNoLaterRecordStarts) {
  const struct {
    u16 hold;
    u16 timer_after;
  } cases[] = {{1, 5}, {0x8001, 5}, {0xFFFF, 5}, {0, 6}, {0xFFFE, 6}, {0x8000, 6}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.hold);
    World w{.mode = 3, .timer = 5, .hold = k.hold, .script = {{6, F, 0x66}}};
    harness::checked_run(kStep, setup(w));
    EXPECT_EQ(rd16(kTimer), k.timer_after);
    EXPECT_EQ(rd16(kHold), k.hold);
    // The next frame starts the record only if the timer moved.
    w.timer = rd16(kTimer);
    const harness::Outcome o = harness::checked_run(kStep, setup(w));
    std::vector<Call> want = {{0x3ADFB0}};
    if (k.timer_after == 6) want.push_back({0x3A67D0, {0x66}});
    want.push_back({0x3BB308});
    expect_calls(o, want);
  }
}

TEST_F(Sequence, TheScriptEndsWhenTheTimerReaches7201) {
  const struct {
    u16 timer, hold;
    u16 timer_after;
    u32 result;
  } cases[] = {{7199, 0, 7200, 0}, {7200, 0, 7201, 1}, {7200, 1, 7200, 0}, {7201, 1, 7201, 1},
               {0x7FFE, 0, 0x7FFF, 1}, {0x8000, 0, 0x8001, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.timer << " hold " << k.hold);
    const harness::Outcome o =
        harness::checked_run(kStep, setup({.mode = 3, .timer = k.timer, .hold = k.hold, .script = {{0x7FFF, F}}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(rd16(kTimer), k.timer_after);
    expect_calls(o, k.result ? with_exit({{0x3ADFB0}, {0x3BB308}}) : std::vector<Call>{{0x3ADFB0}, {0x3BB308}});
    EXPECT_EQ(rd16(kMode), 3) << "the step never resets the mode";
    EXPECT_EQ(rd16(kHold), k.result ? 0 : k.hold);
    EXPECT_EQ(rd16(kBE), k.result ? 0 : 0x4444);
  }
}

// A skip in the frame whose script ended: mode 4 is set, then the exit's
// clean-up clears the hold bit the skip set, and the result is 1.
TEST_F(Sequence, AnEndAndASkipInOneFrameEndWithOne) {
  const harness::Outcome o =
      harness::checked_run(kStep, setup({.mode = 3, .timer = 2, .buttons = 0x800, .script = {{2, 0xFFFF}}}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  expect_calls(o, with_exit({{0x3ADFB0}}));
  EXPECT_EQ(rd16(kMode), 4);
  EXPECT_EQ(rd16(kTimer), 3);
  EXPECT_EQ(rd16(kHold), 0);
}

TEST_F(Sequence, ModeFourRunsFourFramesThenReturnsMinusOne) {
  const struct {
    u16 timer, timer_after;
    bool ends;
  } cases[] = {{3, 2, false}, {1, 0, false}, {0, 0xFFFF, true}, {0xFFFF, 0xFFFE, true}, {0x8000, 0x7FFF, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.timer);
    const World w{.mode = 4, .timer = k.timer, .hold = 1};
    const harness::Outcome o = harness::checked_run(kStep, setup(w));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.ends ? ~0ull : 0u);
    EXPECT_EQ(rd16(kTimer), k.timer_after);
    EXPECT_EQ(rd16(kMode), 4);
    EXPECT_EQ(rd16(kHold), k.ends ? 0 : 1);
    EXPECT_TRUE(reached(0x3A9898));
    expect_calls(o, k.ends ? with_exit({{0x3ADFB0}}) : std::vector<Call>{{0x3ADFB0}});
    // Entry 29, the two calls 2 + 2, the count 8, then B / SW 2 or straight to the exit, the exit 3 (+ 14
    // with a result) and the epilogue 13.
    EXPECT_EQ(harness::own_cycles(kStep, 0x3A9AB8, 0x3AA410, setup(w)).own,
              k.ends ? 29u + 4u + 8u + 3u + 14u + 13u : 29u + 4u + 8u + 2u + 3u + 13u);
  }
}

// ---- whole sequences, frame by frame from the set-up ----

struct Walk {
  std::vector<u16> modes;  // the mode after each frame
  std::vector<u64> results;
  std::vector<u32> f_frames;  // frames in which 0x3A67D0 (handler F) was called
  World last;
};

// Runs frames from `w` until a result or `limit` frames; before frame n
// (from 1), `before(n, w)` may change the buttons or the stubs' answers.
Walk walk(World w, u32 limit, const std::function<void(u32, World&)>& before) {
  Walk out;
  for (u32 n = 1; n <= limit; ++n) {
    before(n, w);
    const harness::Outcome o = harness::checked_run(kStep, setup(w));
    out.modes.push_back(rd16(kMode));
    out.results.push_back(o.ctx.gpr[v0].lo);
    for (const harness::StubCall& k : direct(o))
      if (k.target == 0x3A67D0) out.f_frames.push_back(n);
    w.mode = rd16(kMode);
    w.timer = rd16(kTimer);
    w.hold = rd16(kHold);
    w.cursor = rd32(kCursor);
    w.scene = rd16(kScene);
    if (o.ctx.gpr[v0].lo != 0 || ::testing::Test::HasFailure()) break;
  }
  out.last = w;
  return out;
}

// Frame 1 sets up (mode 1, 300); frames 2-3 wait, frame 4 is told ready
// (mode 2, 44); frames 5-48 count down, the last one starting the script at
// timer 0.
void expect_lead_in(const Walk& o) {
  ASSERT_GE(o.modes.size(), 48u);
  for (u32 n = 1; n <= 48; ++n) {
    const u16 want = n <= 3 ? 1 : n <= 47 ? 2 : 3;
    EXPECT_EQ(o.modes[n - 1], want) << "frame " << n;
    if (n < o.results.size()) {
      EXPECT_EQ(o.results[n - 1], 0u) << "frame " << n;
    }
  }
}
void ready_at_four(u32 n, World&) { harness::script(0x39A120, {.v0 = n >= 4 ? 1u : 0u}); }

TEST_F(Sequence, AWholeSequenceEndsByItsScript) {
  const Walk o = walk({.mode = 0, .script = {{0, F, 1}, {2, G, 2}, {2, 0xFFFF}, {3, F, 3}}}, 100, ready_at_four);
  expect_lead_in(o);
  ASSERT_EQ(o.results.size(), 50u);
  EXPECT_EQ(o.results.back(), 1u);
  EXPECT_EQ(o.f_frames, (std::vector<u32>{48}));
  EXPECT_EQ(o.last.timer, 3);
  EXPECT_EQ(o.last.cursor, kScript + 20);
}

TEST_F(Sequence, AWholeSequenceEndsByTheTimeLimit) {
  const Walk o = walk({.mode = 0, .script = {{0, F, 1}, {0x7FFF, F, 2}}}, 8000, ready_at_four);
  expect_lead_in(o);
  // Timer 1 after frame 48, 7201 after frame 48 + 7200.
  ASSERT_EQ(o.results.size(), 48u + 7200u);
  EXPECT_EQ(o.results.back(), 1u);
  EXPECT_EQ(o.last.timer, 7201);
  EXPECT_EQ(o.f_frames, (std::vector<u32>{48}));
}

TEST_F(Sequence, AWholeSequenceSkippedEndsWithMinusOneAfterFourFrames) {
  const Walk o = walk({.mode = 0, .script = {{0, F, 1}, {5, F, 2}}}, 100, [](u32 n, World& w) {
    ready_at_four(n, w);
    w.buttons = n == 50 ? 0x800 : 0;
  });
  expect_lead_in(o);
  // Frame 50 skips (mode 4, timer 3); frames 51-53 count 2, 1, 0; frame 54 returns -1.
  ASSERT_EQ(o.results.size(), 54u);
  for (u32 n = 50; n <= 54; ++n) EXPECT_EQ(o.modes[n - 1], 4) << n;
  EXPECT_EQ(o.results.back(), ~0ull);
  EXPECT_EQ(o.last.hold, 0);
  EXPECT_EQ(o.f_frames, (std::vector<u32>{48}));
}

// ---- the command handlers ----

TEST_F(Sequence, PoseHandlersSetThePoseRecordAndRefreshTheDisplayObjectOnANewPose) {
  for (u32 p = 0; p < 2; ++p)
    for (bool same : {false, true}) {
      SCOPED_TRACE(testing::Message() << "player " << p << (same ? ", same pose" : ", new pose"));
      const u32 pose = p ? kPose1 : kPose0;
      const u16 current = static_cast<u16>(pattern(pose + 6) | pattern(pose + 7) << 8);
      const u16 arg0 = same ? current : static_cast<u16>(current ^ 0x8001);
      harness::script(0x368218, {.v0 = kObj[2]});
      // The hold bit keeps the frame update from moving the pose's counter.
      const harness::Outcome o = harness::checked_run(
          kStep, setup({.mode = 3,
                        .timer = 2,
                        .hold = 1,
                        .script = {{2, static_cast<u16>(p ? D : C), arg0, 0x8222, 0x0333}}}));
      std::vector<Call> want = {{0x3ADFB0}};
      if (!same) want.push_back({0x368218, {rec(p)}});
      want.push_back({0x3BB308});
      expect_calls(o, want);
      // State 2 made the frame update play pose arg0 on the record's object.
      u32 plays = 0;
      for (const harness::StubCall& k : o.calls)
        if (k.target == 0x364080) {
          EXPECT_EQ(k.a[0], sx(static_cast<i16>(arg0)));
          ++plays;
        }
      EXPECT_EQ(plays, 1u);
      EXPECT_EQ(rd16(kTimer), 2) << "held";
      std::vector<u8> pose_want = image(kPose0, 24);
      const u32 at = 12 * p;
      put16(pose_want, at + 6, arg0);
      put16(pose_want, at + 10, 0x8222);
      put16(pose_want, at + 0, 2);
      put16(pose_want, at + 8, 0x0333);
      expect_bytes(kPose0, pose_want);
      std::vector<u8> rec_want = rec_image(p);
      if (!same) {
        put32(rec_want, 0xB8, kObj[2]);
        put32(rec_want, 0xC0, kObj[2]);
      }
      expect_record(p, rec_want);
      expect_record(p ^ 1, rec_image(p ^ 1));
    }
}

TEST_F(Sequence, HandlerEKeepsItsTwoArgumentsAsWords) {
  // The hold bit keeps the frame update from stepping its second argument gp-0x63C4.
  const harness::Outcome o = harness::checked_run(
      kStep, setup({.mode = 3, .timer = 0, .hold = 1, .script = {{0, E, 0x8001, 0x7002, 0x1234}}}));
  expect_calls(o, {{0x3ADFB0}, {0x3465E0}, {0x353278}, {0x34CB38, {0}}, {0x34CB38, {1}}, {0x3BB308}});
  EXPECT_EQ(rd32(kKept0), 0xFFFF8001u);
  EXPECT_EQ(rd32(kKept1), 0x7002u);
  EXPECT_EQ(rd16(kKeptH), 0x3333);
}

TEST_F(Sequence, HandlerHActsOnlyInSceneFour) {
  for (u16 scene : {u16{4}, u16{5}, u16{0}, u16{0x8004}}) {
    SCOPED_TRACE(scene);
    const harness::Outcome o = harness::checked_run(
        kStep, setup({.mode = 3, .timer = 0, .scene = scene, .script = {{0, H, 0x8003, 0x0044}, {0, N}}}));
    std::vector<Call> want = {{0x3ADFB0}};
    if (scene == 4) want.push_back({0x3A7FA8, {sx(0xFFFF8003), 0x44}});
    want.push_back({0x39A0C0, {1}});
    want.push_back({0x3BB308});
    expect_calls(o, want);
    EXPECT_EQ(rd32(kCursor), kScript + 20);
  }
}

TEST_F(Sequence, HandlerKBuildsItsArgumentBlockFromThePlayersEightyByteEntry) {
  const struct {
    u16 a0, a1;
    u32 player;
  } cases[] = {{3, 2, 1}, {0x8000, 0, 0}, {0xFFFF, 4, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a0 << " " << k.a1);
    const harness::Outcome o =
        harness::checked_run(kStep, setup({.mode = 3, .timer = 0, .script = {{0, K, k.a0, k.a1, 0x5555}}}));
    expect_calls(o, {{0x3ADFB0}, {0x3A2BC0, {sx(static_cast<i16>(k.a0)), 0, kFrame, 0}}, {0x3BB308}});
    const u32 e = rec(k.player) + 80 * k.a1;
    std::vector<u8> block = image(kFrame, 0x18);
    for (u32 i = 0; i < 3; ++i) put32(block, 4 * i, rd32(e + 0x668 + 4 * i));
    for (u32 off : {0x10u, 0x12u, 0x14u}) put16(block, off, 0);
    expect_bytes(kFrame, block);
    EXPECT_EQ(rd32(kFrame), static_cast<u32>(pattern(e + 0x668) | pattern(e + 0x669) << 8 |
                                              pattern(e + 0x66A) << 16 | pattern(e + 0x66B) << 24));
  }
}

// Handlers A (commands 0 and 14 of the fixture table) and B, up to the track
// set-up 0x3A82C8 they end with.
TEST_F(Sequence, CharacterHandlersChooseAnEntryOfZeroToFiveElseEntryZero) {
  const struct {
    const char* what;
    u32 player;
    u16 command;
    u16 n;
    u32 entry;
  } cases[] = {
      {"A with 3", 0, A, 3, 3},      {"A with 5", 0, A, 5, 5},      {"A with 6", 0, A, 6, 0},
      {"A with -1", 0, A, 0xFFFF, 0}, {"A as command 14", 0, 14, 4, 4}, {"A as command 14 with 6", 0, 14, 6, 0},
      {"B with 2", 1, B, 2, 2},      {"B with 6", 1, B, 6, 0},      {"B with -2", 1, B, 0xFFFE, 0},
  };
  const u64 r = sx(0x80000077);
  harness::script(0x367310, {.v0 = r});
  harness::script(0x368288, {.v0 = 0x6789});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 p = k.player, x = rec(p);
    const harness::Outcome o =
        harness::checked_run(kStep, setup({.mode = 3, .timer = 0, .script = {{0, k.command, k.n, 0x1111, 0x2222}}}));
    const u16 h0 = kCharH0[k.entry], h2 = kCharH2[k.entry];
    const u16 old28 = static_cast<u16>(pattern(x + 0x28) | pattern(x + 0x29) << 8);
    expect_calls(o, {{0x3ADFB0},
                     {0x35C8D0, {x, sx(static_cast<i16>(h0)), sx(static_cast<i16>(h2))}},
                     {0x368168, {x}},
                     {0x367310, {k.entry}},
                     {0x3AF540, {x, 0, r}},
                     {0x3AFDA8, {p, k.entry, r}},
                     {0x368288, {sx(static_cast<i16>(old28))}},
                     {0x344A28, {x}},
                     {0x3BB308}});
    // The track set-up ran on the player: its model list asked for by the new model index, its slot's
    // tracks reset to step 0x100.
    u32 lists = 0;
    for (const harness::StubCall& c : o.calls)
      if (c.target == 0x3AF528) {
        EXPECT_EQ(c.a[0], k.entry);
        ++lists;
      }
    EXPECT_EQ(lists, 1u);
    EXPECT_EQ(rd32(kTracks + 0x20 * p + 8), 0x100u);
    EXPECT_EQ(rd32(kTracks + 0x20 * (p ^ 1) + 8), 0u);
    EXPECT_TRUE(saved_registers_back(o));
    EXPECT_EQ(rd32(kSlots + 0x60 * p), static_cast<u32>(sx(static_cast<i16>(h0))));
    EXPECT_EQ(rd32(kSlots + 0x60 * p + 4), static_cast<u32>(sx(static_cast<i16>(h2))));
    EXPECT_EQ(rd32(kSlots + 0x60 * (p ^ 1)), static_cast<u32>(pattern(kSlots + 0x60 * (p ^ 1)) |
                                                               pattern(kSlots + 0x60 * (p ^ 1) + 1) << 8 |
                                                               pattern(kSlots + 0x60 * (p ^ 1) + 2) << 16 |
                                                               pattern(kSlots + 0x60 * (p ^ 1) + 3) << 24));
    std::vector<u8> rec_want = rec_image(p);
    put16(rec_want, 0x22, static_cast<u16>(k.entry));
    put16(rec_want, 0x28, 0x6789);
    expect_record(p, rec_want);
    std::vector<u8> pose = image(kPose0, 24);
    put16(pose, 12 * p + 2, h0);
    put16(pose, 12 * p + 4, h2);
    if (k.command != 14) {
      put16(pose, 12 * p + 0, 0);
      put16(pose, 12 * p + 10, 0);
    }
    expect_bytes(kPose0, pose);
  }
}

TEST_F(Sequence, HandlerMRegistersTwoCameraTasksThenPicksATrackFrontEnd) {
  const struct {
    const char* what;
    u16 a0, a1;
    u64 task;
    u32 front, player;
  } cases[] = {
      {"argument 1 set, player 1", 1, 0x8000, kTask, 0x3A8890, 1},
      {"argument 1 clear, player 0", 2, 0, kTask, 0x3A88A0, 0},
      {"no free task record", 0xFFFF, 1, 0, 0x3A8890, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(0x345780, {.v0 = k.task});
    // Track 0 of both players' slots playing (state 1, five frames): the front end seeks the
    // chosen player's to frame 0 (0x3A8890) or 1 (0x3A88A0).
    harness::Setup s = setup({.mode = 3, .timer = 0, .script = {{0, M, k.a0, k.a1}}});
    s.init = from_marked(kSp, kGp, [a0 = k.a0, a1 = k.a1](EeContext& c) {
      world(c, {.mode = 3, .timer = 0, .script = {{0, M, a0, a1}}});
      for (u32 q = 0; q < 2; ++q) {
        wr16(kTracks + 0x20 * q, 1);
        wr32(kTracks + 0x20 * q + 0x0C, 5);
      }
    });
    const harness::Outcome o = harness::checked_run(kStep, s);
    expect_calls(o, {{0x3ADFB0}, {0x345780, {0x3A96B8}}, {0x345780, {0x3A96B8}}, {0x3BB308}});
    EXPECT_TRUE(reached(k.front));
    EXPECT_FALSE(reached(k.front == 0x3A8890 ? 0x3A88A0 : 0x3A8890));
    const u32 chosen = kTracks + 0x20 * k.player, other = kTracks + 0x20 * (k.player ^ 1);
    EXPECT_EQ(rd16(chosen), 2);
    EXPECT_EQ(rd32(chosen + 4), k.front == 0x3A8890 ? 0u : 0x100u);
    EXPECT_EQ(rd16(other), 1);
    EXPECT_EQ(rd32(other + 4), 0u);
    std::vector<harness::Span> params;
    for (const harness::Span& st : o.stores)
      if ((st.addr >= kTask && st.addr < kTask + 0x20) || st.addr < 0x40)
        params.push_back(st);
    if (k.task) {
      ASSERT_EQ(params.size(), 2u);
      EXPECT_EQ(params[0].addr, kTask + 0x1A);
      EXPECT_EQ(params[1].addr, kTask + 0x1A);
      EXPECT_EQ(rd16(kTask + 0x1A), 1) << "the second task's parameter, stored last";
    } else {
      EXPECT_TRUE(params.empty()) << "nothing stored through a null record";
      EXPECT_EQ(rd16(0x1A), 0x9999);
    }
    std::vector<u8> task = image(kTask, 0x20);
    if (k.task) put16(task, 0x1A, 1);
    expect_bytes(kTask, task);
  }
}

// ---- the entry sweep ----

TEST_F(Sequence, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3A9AB8, 0x3AA410}});
  EXPECT_EQ(entries.size() - 1, 103u);
  harness::script(0x368218, {.v0 = kObj[2]});  // a new pose's display object
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         world(c, {.mode = 1, .timer = 3, .script = {{0, F, 1}, {9, 0xFFFF}}});
                                         std::memset(ram(kFrame), 0, 0xD0);
                                         wr64(kFrame + 0xC0, 0x1000);  // the saved ra
                                         const std::pair<u32, u64> regs[] = {
                                             {s4, kP0},   {s5, kP1},     {s6, kPose0}, {s7, kPose1},
                                             {fp, 0x880000}, {t2, kScript}, {s0, 1},    {s1, kP1},
                                             {s2, kSlots}, {s3, 0},       {a0, kPose0}, {a3, 0},
                                             {at, 0x520000}, {v1, 0},     {t0, kP0},    {sp, kFrame}, {v0, kObj[2]}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         // The character table's offset at the loop head of mode 0.
                                         if (harness::sweep_address() == 0x3A9BD0) c.gpr[s2].lo = 0;
                                         if (harness::sweep_address() < 0x3A9B34) c.gpr[sp].lo = kSp;
                                       }),
                   // v0 names kObj[2] at the return points: a display object, a task record
                   .writes = writes() + Spans{{kObj[2] + 0x1A, 2}},
                   .frame = 0xD0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
