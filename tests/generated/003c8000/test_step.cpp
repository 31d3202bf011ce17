// The board match's frame step 0x3CB900 of unit 0x3C8000 (with the harness
// probes): the end check, the dispatch through the game's six words at
// 0x5204F0, the state blocks, the playing state with its turn end and the
// tail. The unit's board set-up, pending-pair reset, slot set-up, state
// machine and hand-over run real; every other unit is a recording stub. The
// jump tables (0x5204F0, 0x5204D0), the match record, the game-state block
// and the gp words are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "tests/generated/003c8000/board_test.h"
#include "tests/generated/common/halting_run.h"

namespace {

using namespace board_test;

// The six 32-bit words at kTable are indexed by the state, so state 4's word sits at 0x5204F0 + 16
// = 0x520500, the one the dispatch test rewrites. kP is the base of the match record; the P+n
// offsets in the comments below count from it.
constexpr u32 kStep = 0x3CB900, kP = 0x440CE8, kTable = 0x5204F0;
// Position is the state number: entry 3, 0x3CBAF4, is the block for state 3. States outside 0 to 5
// have no entry, which lets cases with state -1, 6 or 7 reach the tail without running any block.
constexpr u32 kBlocks[6] = {0x3CBA0C, 0x3CBA64, 0x3CBA6C, 0x3CBAF4, 0x3CBB14, 0x3CBC60};
constexpr u32 kTail = 0x3CBC84;  // no entry: the default of the dispatch

// The step's own callees, in other units.
constexpr u32 kBegin = 0x3BDF68, kIdle = 0x3AF448, kEnd = 0x3B7A68, kFade = 0x3992C8, kQuit = 0x3B1378,
              kRelease = 0x3AF380, kReset = 0x3A6BD0, kPadA = 0x346600, kPadB = 0x343F88, kStart = 0x3AE7C8,
              kTexture = 0x3CC0E0, kClock = 0x3AEA30, kJoin = 0x3B0820, kSideA = 0x3B0458, kSideB = 0x3B04A0,
              kWarn = 0x39A168, kFinish = 0x3ADFA8, kCue = 0x39A0C0, kBusy = 0x39C778, kWin = 0x3AE670,
              kLose = 0x3AE698, kWinShow = 0x3ADFB0, kWinSound = 0x3DB690, kLoseShow = 0x3C4868,
              kBack = 0x3CD868, kFrameA = 0x3BF180, kFrameB = 0x3BECC0, kOverlay = 0x3CCCB8, kMenu = 0x3BF8F8,
              kPanels = 0x3B0340, kSlotOf = 0x3B0078, kLook = 0x3BDF60, kPanel = 0x3B0D50, kTimeOut = 0x3BB938,
              kTimer = 0x3BB900;
// This list has two uses that must stay in step: script() gives each entry a stub, and step()
// keeps only calls to these targets. A callee of the step left out here would disappear from the
// compared call order without a mismatch pointing at it.
constexpr u32 kOwn[] = {kBegin, kIdle,  kEnd,      kFade,     kQuit,    kRelease, kReset,  kPadA,   kPadB,
                        kStart, kTexture, kClock,  kJoin,     kSideA,   kSideB,   kWarn,   kFinish, kCue,
                        kBusy,  kWin,   kLose,     kWinShow,  kWinSound, kLoseShow, kBack, kFrameA, kFrameB,
                        kOverlay, kMenu, kPanels, kSlotOf,   kLook,    kPanel,   kTimeOut, kTimer};

// The globals and record words the step stores, with their widths.
struct Cell {
  // The width matters as much as the address, since the cell is marked, permitted for writing and
  // compared over exactly this many bytes.
  u32 addr, bytes;
};
// The table drives three things at once: the marks laid down by apply(), the stores allowed by
// own_writes() and the bytes compared by expect_cells(). A new store in the step therefore needs
// one entry here, with its true width, to be both allowed and checked.
constexpr Cell kCells[] = {
    {kGp - 29902, 2}, {kGp - 29904, 2}, {kGp - 27126, 2}, {kGp - 27128, 2}, {kGp - 29756, 2}, {kGp - 28232, 2},
    {kGp - 28230, 2}, {kGp - 27112, 4}, {kGp - 27108, 4}, {kGp - 25168, 4}, {kGp - 27256, 4}, {kGp - 25144, 4},
    {kGp - 25140, 4}, {kGp - 25148, 2}, {kGp - 25164, 2}, {kGp - 29200, 4}, {kGp - 29136, 4}, {kDepth, 4},
    {kColour, 8},     {kP + 0, 4},      {kP + 4, 4},      {kP + 8, 4},      {kP + 16, 4},     {kP + 20, 4},
    {kP + 24, 4},     {kP + 28, 4}};

// The defaults describe a quiet frame, so a case names only what it changes. State 7 has no word
// in the dispatch table, count 0 is below the three frames the end check waits for, and a zero
// delay, pause and finish leave those branches of the tail and the playing state alone.
struct Frame {
  i16 state = 7;
  i32 count = 0;  // P+4
  // Zero means that no ending is being counted. A nonzero value goes up by one on a checked frame
  // when the idle answer is nonzero, and the match ends when it reaches 4.
  i16 end = 0;    // gp-27126
  // The two run down differently: time stays put at zero and below, while a negative delay keeps
  // falling, -1 becoming -2.
  i32 time = 100, delay = 0;
  u32 pause = 0;  // P+28
  // Tested as zero or nonzero; the cases use 1, 0x80 and 0xC0 so that neither bit 0 nor the sign
  // bit alone can be what the step looks at.
  u8 variant = 0;  // 0x43B800
  i16 finish = 0;  // gp-27128
  // Both entries must have reached their target, in a signed comparison, before the sides are
  // asked about the turn end. With the default targets of 2, both 1 and -1 count as below.
  i16 progress[2] = {0, 0};
  i32 target[2] = {2, 2};
  // Both are signed bytes that block something when nonzero: gave stops the join call, and pending
  // stops the turn end after the two sides have answered. The cases use -1 and -2 to cover
  // negative values.
  i8 gave = 0, pending = 0;  // gp-25155, gp-25158
  // With 7 the turn end may go ahead; the case with 6 asks both sides and then leaves the turn
  // running.
  i32 rule = 7;              // gp-25152
  // Zero or negative finishes the match at the next turn end instead of being counted down
  // further.
  i16 turns = 3;             // gp-25164
  // Pairs of callee address and the value it returns. A callee that is not named here answers with
  // its default from script().
  std::vector<std::pair<u32, u64>> v0 = {};  // scripted results
  // Zero means that no callee changes the state. Otherwise the state changes in the middle of the
  // step, which shows whether the step reads it again after that call or uses an earlier copy.
  u32 state_by = 0;    // a callee that sets the state (gp-29902) to state_to
  i16 state_to = 0;
};

// Every cell the step may store gets a value of its own; the byte pair of
// each neighbouring field differs.
void apply(const Frame& f) {
  // The cells take 90 bytes in total, so the marks run from 0x51 to 0xAA without wrapping and no
  // two bytes match. A store of the wrong width, or to a neighbouring cell, then changes a byte
  // that expect_cells() notices. The frame's own values go in afterwards and replace some marks.
  u32 salt = 0x51;
  for (const Cell& cell : kCells)
    for (u32 b = 0; b < cell.bytes; ++b) ram(cell.addr + b)[0] = static_cast<u8>(salt++);
  // The slot area of the record is filled with 0xB0 to 0xFF before the loop below sets the few
  // words the slots need, so the rest of each 28-byte slot holds recognisable nonzero data.
  for (u32 b = 32; b < 0x70; ++b) ram(kP + b)[0] = static_cast<u8>(0x90 + b);
  for (u32 s = 0; s < 2; ++s) {  // both slots in state 7: the machine runs only its tail
    wr32(kP + 32 + 28 * s, 7);
    wr32(kP + 32 + 28 * s + 4, 6);  // on node 6
    wr32(kP + 32 + 28 * s + 24, 0);
  }
  wr16(kGp - 29902, static_cast<u16>(f.state));
  wr32(kP + 4, static_cast<u32>(f.count));
  wr16(kGp - 27126, static_cast<u16>(f.end));
  wr32(kP + 8, static_cast<u32>(f.time));
  wr32(kP + 16, static_cast<u32>(f.delay));
  wr32(kP + 28, f.pause);
  std::memset(ram(kState), 0x3C, 0x80);
  // The mode byte. The set-up copies it to P+0, and mode 4 makes both targets 2, so the tests can
  // tell that the real set-up read this block.
  ram(kState)[0] = 4;
  ram(0x43B800)[0] = f.variant;
  // If these bytes were sign-extended, state 5 would store 0xFF86 and 0xFF92 in its 16-bit words
  // instead of the 0x86 and 0x92 expected there.
  ram(0x43B80A)[0] = 0x86;  // the next screen states, the sign bit set: read unsigned
  ram(0x43B80B)[0] = 0x92;
  wr16(kGp - 27128, static_cast<u16>(f.finish));
  wr16(kGp - 28232, static_cast<u16>(f.progress[0]));
  wr16(kGp - 28230, static_cast<u16>(f.progress[1]));
  // The two target words are not in kCells, so no mark covers them and expect_cells() does not
  // compare them; the set-up test reads them directly.
  wr32(kGp - 27120, static_cast<u32>(f.target[0]));
  wr32(kGp - 27116, static_cast<u32>(f.target[1]));
  ram(kGp - 25155)[0] = static_cast<u8>(f.gave);
  ram(kGp - 25158)[0] = static_cast<u8>(f.pending);
  wr32(kGp - 25152, static_cast<u32>(f.rule));
  wr16(kGp - 25164, static_cast<u16>(f.turns));
  // The words are rewritten on each apply(), so a test that redirects an entry has to do so after
  // calling it.
  for (u32 k = 0; k < 6; ++k) wr32(kTable + 4 * k, kBlocks[k]);
  wr32(0x5204D0, 0x3CB3A8);  // the state machine's state 0: its tail
  std::memset(ram(kInitialKinds), 1, 36);
  for (u32 k = 0; k < 0x40; ++k) ram(0x520488 + k)[0] = static_cast<u8>(0xA0 + k);
}

// Takes copies of the bytes, keyed by start address, so that a snapshot survives the fixture being
// written again.
std::map<u32, std::vector<u8>> cells() {
  std::map<u32, std::vector<u8>> m;
  for (const Cell& cell : kCells) m[cell.addr] = std::vector<u8>(ram(cell.addr), ram(cell.addr) + cell.bytes);
  return m;
}

// What the state machine, the board set-up and the slot routines store
// besides the step: the slot records, the lists, the node records, the side
// records' bytes, the marks and the flags.
const Spans kInner = {{kP + 32, 0x50},        {kGp - 27120, 8},  {kNodes, 432},        {0x440C28, 0xC0},
                      {0x440D40, 16},         {kGp - 25158, 10},  {0x879640 + 0x127, 4 * 0xB8A0},
                      {kGp - 27272, 8},       {kGp - 25128, 2},  {kGp - 29810, 56},    {0x440940, 0xC0},
                      {0x439C98, 4},          {kState, 0x80},    {0x4157F8, 16},     {kP + 12, 4}};

// Turns the cell table into the spans the step may write. Runs add kInner to it, because the
// unit's real inner routines store into their own areas during the same call.
Spans own_writes() {
  Spans s;
  for (const Cell& cell : kCells) s.push_back({cell.addr, cell.bytes});
  return s;
}

// Order matters here: first every callee gets a plain stub, then the quiet default for kBusy, then
// the frame's answers, which replace either. The callee that changes the state is scripted last.
void script(const Frame& f) {
  for (const u32 t : kOwn) harness::script(t, {});
  harness::script(kBusy, {.v0 = 1});  // by default the tail draws nothing
  for (const auto& [t, v] : f.v0) harness::script(t, {.v0 = v});
  if (f.state_by) {
    // Scripting the callee again replaces its earlier entry, so its answer has to be looked up and
    // passed along. Without this, kPanels would lose its scripted 1 when it also sets the state,
    // and the panel branch would not be reached.
    u64 v = 0;
    for (const auto& [t, x] : f.v0)
      if (t == f.state_by) v = x;
    const u16 to = static_cast<u16>(f.state_to);
    // The state is a 16-bit word in little-endian order, so the low byte goes first: 4 is written
    // as 04 00.
    harness::script(f.state_by, {.v0 = v, .writes = {{ram(kGp - 29902), {static_cast<u8>(to), static_cast<u8>(to >> 8)}}}});
  }
}

// own counts the cycles spent in the step's own address range, while o.cycles covers the whole
// run. The two agree only when no other code of the unit runs, as in the end check and tail cases.
struct Ran {
  harness::Outcome o;
  u64 own = 0;
  std::vector<u32> calls;  // the step's own callees, in order
};

// Runs the step once from a fresh harness with the frame's fixture and stubs. The memory is left
// as the run made it, so callers can read results back before expect_cells() overwrites them.
Ran step(const Frame& f) {
  harness::reset_run();
  script(f);
  const harness::Setup setup{.init = from_marked(kSp, kGp, [=](EeContext&) { apply(f); }),
                             .writes = own_writes() + kInner};
  harness::Outcome o = harness::checked_run(kStep, setup);
  const harness::OwnCycles own = harness::own_cycles(kStep, kStep, 0x3CBE18, setup);
  Ran r{o, own.own, {}};
  // Stub calls made by the slot machine and the set-up routines are dropped here, so the expected
  // lists hold just the step's own order of calls.
  for (const harness::StubCall& call : o.calls)
    if (std::find(std::begin(kOwn), std::end(kOwn), call.target) != std::end(kOwn)) r.calls.push_back(call.target);
  // These registers and the stack pointer must come back as they went in. The step does use s1
  // itself, for the overlay's second argument, so it has to save and restore it.
  for (const u32 reg : {s0, s1, s2, s3, s4, fp}) EXPECT_EQ(o.ctx.gpr[reg].lo, harness::register_mark(reg));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  return r;
}

// The pointer refers into the outcome's call list and is good only as long as that outcome lives.
// Null means the target was not called, which the callers use to check arguments only in the cases
// that make the call.
const harness::StubCall* first_call(const harness::Outcome& o, u32 target) {
  for (const harness::StubCall& call : o.calls)
    if (call.target == target) return &call;
  return nullptr;
}

// Every cell after a run against the fixture's, with `changes` (address,
// value in the cell's width) applied. Rewrites the fixture: call it last.
void expect_cells(const Frame& f, const std::map<u32, u64>& changes) {
  // The results must be copied before apply() runs again, as it writes over the same memory.
  // Rebuilding the fixture gives the expected values for each cell that the case does not list, so
  // an unexpected store shows up as well as a missing one.
  const std::map<u32, std::vector<u8>> got = cells();
  apply(f);
  std::map<u32, std::vector<u8>> want = cells();
  for (const auto& [addr, value] : changes) {
    // Changes must be keyed by the start address of a cell; an address inside one fails here. The
    // assertion leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(want.count(addr)) << std::hex << addr;
    // The value is spread low byte first over the full width of the cell. For the 8-byte kColour,
    // 0x80808080 thus also demands that the upper four bytes are zero.
    for (u32 b = 0; b < want[addr].size(); ++b) want[addr][b] = static_cast<u8>(value >> (8 * b));
  }
  for (const auto& [addr, bytes] : want) EXPECT_EQ(got.at(addr), bytes) << std::hex << addr;
}

// The tail with nothing to draw: the timer idle, the busy answer non-zero, no panels, no time-out.
const std::vector<u32> kQuietTail = {kBusy, kPanels, kTimeOut};

// ---- the end check -------------------------------------------------------------------------------------

TEST_F(Board, TheEndCheckRunsFromStateThreeOnceThreeFramesHavePassed) {
  // The cases pin both signed comparisons. A frame counter of -5 is below 3 and skips the check,
  // and an end counter of 0x7FFF goes to -32768, which is below 4 and so does not end the match.
  // An end counter of zero after the count leads to the leave question, even when it came from -1.
  const struct {
    const char* what;
    Frame f;
    std::vector<u32> before_tail;  // own calls after 0x3BDF68 up to the tail's
    // One means that the step returned early, before its tail; zero means that the tail ran.
    u64 result;
    i16 end_after;
    bool paused;  // gp-29200 and P+28 set to 1
    u64 own;
  } cases[] = {
      {"state -1: no check, even with a counter", {.state = -1, .count = 9, .end = 3, .v0 = {{kIdle, 1}}}, {}, 0, 3,
       false, 51},
      {"frame counter 2", {.state = 6, .count = 2, .end = 3, .v0 = {{kIdle, 1}}}, {}, 0, 3, false, 55},
      {"a negative frame counter", {.state = 6, .count = -5, .end = 3, .v0 = {{kIdle, 1}}}, {}, 0, 3, false, 55},
      {"the fourth count ends the match", {.state = 6, .count = 3, .end = 3, .v0 = {{kIdle, 1}}},
       {kIdle, kEnd, kFade}, 1, 4, false, 49},
      {"a third count goes on", {.state = 6, .count = 3, .end = 2, .v0 = {{kIdle, 1}}}, {kIdle}, 0, 3, false, 71},
      {"0x7FFF wraps negative", {.state = 7, .count = 3, .end = 0x7FFF, .v0 = {{kIdle, 1}}}, {kIdle}, 0,
       static_cast<i16>(-32768), false, 71},
      {"-1 counts to 0, then asks", {.state = 6, .count = 3, .end = -1, .v0 = {{kIdle, 1}}}, {kIdle, kQuit}, 0, 0,
       false, 76},
      {"busy: no count", {.state = 6, .count = 3, .end = 3}, {kIdle}, 0, 3, false, 63},
      {"not busy, no counter: no count, then asks", {.state = 6, .count = 3, .end = 0, .v0 = {{kIdle, 1}}},
       {kIdle, kQuit}, 0, 0, false, 70},
      {"no counter, no leave asked", {.state = 6, .count = 3, .end = 0}, {kIdle, kQuit}, 0, 0, false, 68},
      {"no counter, leave asked", {.state = 6, .count = 3, .end = 0, .v0 = {{kQuit, 1}}},
       {kIdle, kQuit, kRelease}, 0, 1, true, 74},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Ran r = step(k.f);
    EXPECT_EQ(r.o.ctx.gpr[v0].lo, k.result);
    std::vector<u32> want = {kBegin};
    want.insert(want.end(), k.before_tail.begin(), k.before_tail.end());
    // An early return skips the tail, so its three calls are expected only when the result is 0.
    if (k.result == 0) want.insert(want.end(), kQuietTail.begin(), kQuietTail.end());
    EXPECT_EQ(r.calls, want);
    EXPECT_EQ(first_call(r.o, kBegin)->a[0], kP);
    if (const harness::StubCall* end = first_call(r.o, kEnd)) {
      // The end call receives the new counter value, 3 + 1 = 4.
      EXPECT_EQ(end->a[0], 4u);
    }
    if (const harness::StubCall* fade = first_call(r.o, kFade)) {
      EXPECT_EQ(fade->a[0], 1u);
    }
    EXPECT_EQ(r.own, k.own);
    EXPECT_EQ(r.o.cycles, k.own);  // nothing of this unit runs besides the step
    std::map<u32, u64> changes = {{kGp - 27126, static_cast<u16>(k.end_after)}};
    if (k.paused) {
      changes[kGp - 29200] = 1;
      changes[kP + 28] = 1;
    }
    // The frame counter is raised in the tail, so a step that ends the match leaves P+4 as it was.
    if (k.result == 0) changes[kP + 4] = static_cast<u32>(k.f.count + 1);
    expect_cells(k.f, changes);
  }
}

// ---- the dispatch -----------------------------------------------------------------------------------

TEST_F(Board, TheDispatchJumpsThroughTheGamesWords) {
  // State 4's word sends it to the state-3 block: the playing state's work is skipped.
  Frame f{.state = 4, .v0 = {{kBusy, 0}}};
  harness::reset_run();
  // The table entry is changed after apply(), which would otherwise put the regular block address
  // back.
  const auto moved = [](const Frame& g) {
    return [=](EeContext&) {
      apply(g);
      wr32(kTable + 16, 0x3CBAF4);
    };
  };
  script(f);
  const harness::Outcome o = harness::checked_run(
      kStep, {.init = from_marked(kSp, kGp, moved(f)), .writes = own_writes() + kInner});
  std::vector<u32> got;
  for (const harness::StubCall& call : o.calls) got.push_back(call.target);
  // The list is not filtered here. A clock or join call, or any stub reached through the slot
  // machine, would show up and prove that the playing block had run.
  EXPECT_EQ(got, (std::vector<u32>{kBegin, kFade, kBusy, kOverlay, kMenu, kPanels, kTimeOut}));
  EXPECT_EQ(first_call(o, kFade)->a[0], 0u);
  EXPECT_EQ(first_call(o, kOverlay)->a[0], kP);
  EXPECT_EQ(first_call(o, kOverlay)->a[1], 0u);  // s1 cleared by the block
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  // the state-3 block: 6 + 2, then the tail drawing
  EXPECT_EQ(o.cycles, 14u + 4 + 4 + 4 + 5 + 6 + 2 + 38);
  expect_cells(f, {{kGp - 29902, 4}, {kGp - 29756, 0}, {kP + 4, 1}});

  // A word that is no entry of the unit leaves through the dispatcher and misses.
  harness::reset_run();
  script(f);
  halting_run::run(kStep,
                   {.init = from_marked(kSp, kGp,
                                        [=](EeContext&) {
                                          apply(f);
                                          wr32(kTable + 16, 0x3CBA00);
                                        }),
                    .writes = own_writes() + kInner},
                   halting_run::missing_code(0x3CBA00, 0x3CB938));
}

// ---- states 0 to 3 and 5 -------------------------------------------------------------------------------

TEST_F(Board, StatesZeroToTwoRunInOneCallAndEndInStateThree) {
  // Entering at state 0, 1 or 2 falls through the later blocks in the same call, so all cases end
  // in state 3 with the same set-up values; state 0 adds the reset and pad calls and clears two
  // more cells.
  const struct {
    const char* what;
    i16 state;
    u8 variant;
    // State 0 clears a word that is 34 or more in a signed comparison: 34 and 0x7FFFFFFF become 0,
    // while 33 and the negative 0x80000022 stay. States 1 and 2 leave both words alone, even at
    // 34.
    u32 words[2];  // gp-27112, gp-27108
    u32 kept[2];
    u64 own;
    u8 mode = 4;  // the game-state block's first byte, copied to P+0
  } cases[] = {
      {"state 0, 34 cleared, a negative word kept", 0, 0, {34, 0x80000022}, {0, 0x80000022}, 132},
      {"state 0 on the board variant, 33 kept", 0, 0x80, {33, 0x7FFFFFFF}, {33, 0}, 148},
      {"state 1", 1, 0, {34, 34}, {34, 34}, 27 + 2 + 34 + 40},
      {"state 2", 2, 0, {34, 34}, {34, 34}, 27 + 34 + 40},
      {"state 2 in mode 0x84", 2, 0, {34, 34}, {34, 34}, 27 + 34 + 40, 0x84},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The leftover values are there to be overwritten. A finish flag still at 3 in the tail would
    // suppress the drawing, so the overlay call shows that the flag is cleared before the tail of
    // the same call reads it.
    Frame f{.state = k.state, .time = 77, .delay = 0, .pause = 5, .variant = k.variant, .finish = 3,
            .progress = {4, 5}, .v0 = {{kBusy, 0}}};
    harness::reset_run();
    script(f);
    // These three targets are not in kOwn, so script() gives them no stub and the filter below
    // keeps them out of the expected order.
    harness::script(0x3ADA08, {});
    harness::script(0x3BF7F0, {});
    harness::script(0x3AEF88, {});
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [=](EeContext&) {
                                                     apply(f);
                                                     ram(kState)[0] = k.mode;
                                                     wr32(kGp - 27112, k.words[0]);
                                                     wr32(kGp - 27108, k.words[1]);
                                                   }),
                               .writes = own_writes() + kInner};
    const harness::Outcome o = harness::checked_run(kStep, setup);
    EXPECT_EQ(harness::own_cycles(kStep, kStep, 0x3CBE18, setup).own, k.own);
    std::vector<u32> got;
    for (const harness::StubCall& call : o.calls)
      if (std::find(std::begin(kOwn), std::end(kOwn), call.target) != std::end(kOwn)) got.push_back(call.target);
    std::vector<u32> want = {kBegin};
    if (k.state == 0) want.insert(want.end(), {kReset, kPadA, kPadB});
    want.push_back(kStart);
    if (k.variant == 0) want.push_back(kTexture);
    // the tail: no drawing on the board variant's step 3 (0x3AE670 and on) with the finish flag cleared
    if (k.variant) want.insert(want.end(), {kWin, kLose, kBack, kFrameA, kFrameB});
    want.insert(want.end(), {kOverlay, kMenu, kPanels, kTimeOut});
    // The tail's busy question is inserted last because its place depends on the case. State 0 has
    // five calls before it and the others two, plus one for the texture call when the variant byte
    // is zero.
    want.insert(want.begin() + (k.state == 0 ? 5 : 2) + (k.variant == 0), kBusy);
    EXPECT_EQ(got, want);
    if (k.variant == 0) {
      EXPECT_EQ(first_call(o, kTexture)->a[0], kState);
    }
    EXPECT_EQ(first_call(o, kOverlay)->a[1], 0u);  // s1 cleared
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    // P+16 shows 17 because the tail of this same call has already taken one from the 18 that the
    // set-up stored, just as P+4 shows the frame already counted.
    std::map<u32, u64> changes = {
        {kGp - 29902, 3},  {kGp - 27256, 0}, {kP + 0, k.mode},  {kGp - 25144, 1}, {kGp - 25140, 1},
        {kGp - 29756, 0},  {kGp - 28232, 0}, {kGp - 28230, 0},  {kP + 4, 1},      {kP + 16, 17},
        {kP + 28, 0},      {kP + 24, 1},     {kP + 20, 1},      {kP + 8, 2400},   {kGp - 27128, 0},
        {kGp - 25148, 0},  {kGp - 25164, 90}};  // the timer preset's turn counter
    changes[kGp - 27112] = k.kept[0];
    changes[kGp - 27108] = k.kept[1];
    if (k.state == 0) {
      changes[kGp - 25168] = 0;
      changes[kGp - 27126] = 0;
    }
    // the slot set-up ran on the game-state block (mode 4: targets 2) and the match record
    EXPECT_EQ(rd32(kGp - 27120), 2u);
    EXPECT_EQ(rd32(kGp - 27116), 2u);
    // P+12 belongs to kInner and not to kCells, so expect_cells() would not notice a wrong value
    // here. These direct reads must also come before it, since it writes the fixture again.
    EXPECT_EQ(rd32(kP + 12), 60u);
    EXPECT_EQ(rd16(kNodes + 6), 54u);  // the board set-up ran: no kind available, 54 on the first node
    if (k.variant) changes[kDepth] = 0xFFB00;
    expect_cells(f, changes);
  }
}

TEST_F(Board, StateThreeStartsPlayAndStateFiveHandsOver) {
  {
    SCOPED_TRACE("state 3");
    // A count of 2 keeps the end check from running in state 3; from 3 on, the idle and leave
    // questions would join the call list.
    const Frame f{.state = 3, .count = 2, .v0 = {{kBusy, 0}}};
    const Ran r = step(f);
    EXPECT_EQ(r.calls, (std::vector<u32>{kBegin, kFade, kBusy, kOverlay, kMenu, kPanels, kTimeOut}));
    EXPECT_EQ(first_call(r.o, kFade)->a[0], 0u);
    EXPECT_EQ(first_call(r.o, kOverlay)->a[1], 0u);
    // The path to the jump takes 31 cycles, the block 8 and the drawing tail 38, in total 77, the
    // same as when state 4's word points to this block.
    EXPECT_EQ(r.own, 14u + 4 + 4 + 4 + 5 + 6 + 2 + 38);
    expect_cells(f, {{kGp - 29902, 4}, {kGp - 29756, 0}, {kP + 4, 3}});
  }
  {
    SCOPED_TRACE("state 5");
    const Frame f{.state = 5, .count = 1};
    harness::reset_run();
    const Ran r = step(f);
    EXPECT_EQ(r.o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(r.calls, (std::vector<u32>{kBegin}));  // no tail
    EXPECT_EQ(r.own, 14u + 4 + 4 + 4 + 5 + 3 + 6 + 8);
    // The step returns 1 without the tail, so P+4 stays at 1 and the two screen words are the only
    // cells that change.
    expect_cells(f, {{kGp - 29902, 0x92}, {kGp - 29904, 0x86}});
  }
}

// ---- the playing state -------------------------------------------------------------------------------

TEST_F(Board, ThePlayingStateCountsTimeStepsBothSlotsAndEndsTheTurn) {
  // The base frame satisfies each condition of the turn end, and each case breaks one or varies
  // the turn count. With the frame count at 0 the end check does not run, so an idle call in a
  // list comes from the turn end itself.
  const Frame base{.state = 4, .time = 100, .progress = {2, 2}, .target = {2, 2}, .turns = 2,
                   .v0 = {{kSideA, 0x11}, {kSideB, 0x11}, {kIdle, 1}}};
  const auto with = [&](auto edit) {
    Frame f = base;
    edit(f);
    return f;
  };
  const std::vector<u32> play = {kBegin, kClock, kJoin};
  // With 2 turns left, the turn end counts to 1 and pauses. With 4 it also warns, with 5 it counts
  // to 4 without pausing, and with 0 or less it finishes: the flag is set and the state becomes 5.
  // A busy answer still pauses but leaves the turn count alone.
  const struct {
    const char* what;
    Frame f;
    std::vector<u32> calls;  // after 0x3BDF68, before the tail
    std::map<u32, u64> changes;
    u64 own;
  } cases[] = {
      {"below the first target", with([](Frame& f) { f.progress[0] = 1; }), {kClock, kJoin}, {{kP + 8, 99}}, 92},
      {"below the second target", with([](Frame& f) { f.progress[1] = 1; }), {kClock, kJoin}, {{kP + 8, 99}}, 97},
      {"a negative count", with([](Frame& f) { f.progress[0] = -1; }), {kClock, kJoin}, {{kP + 8, 99}}, 92},
      {"a negative second count", with([](Frame& f) { f.progress[1] = -1; }), {kClock, kJoin}, {{kP + 8, 99}}, 97},
      {"the board variant keeps the time", with([](Frame& f) { f.variant = 1; f.progress[0] = 1; }), {kJoin}, {}, 82},
      {"paused: time kept, no join", with([](Frame& f) { f.pause = 1; f.progress[0] = 1; }), {kClock}, {}, 86},
      {"time 0 kept", with([](Frame& f) { f.time = 0; f.progress[0] = 1; }), {kClock, kJoin}, {}, 91},
      {"negative time kept", with([](Frame& f) { f.time = -3; f.progress[0] = 1; }), {kClock, kJoin}, {}, 91},
      {"a slot given up: no join", with([](Frame& f) { f.gave = -1; f.progress[0] = 1; }), {kClock}, {{kP + 8, 99}},
       87},
      {"sides differ", with([](Frame& f) { f.v0 = {{kSideA, 1}, {kSideB, 0}}; }), {kClock, kJoin, kSideA, kSideB},
       {{kP + 8, 99}}, 103},
      {"a pair pending", with([](Frame& f) { f.pending = -2; }), {kClock, kJoin, kSideA, kSideB}, {{kP + 8, 99}},
       106},
      {"rule 6", with([](Frame& f) { f.rule = 6; }), {kClock, kJoin, kSideA, kSideB}, {{kP + 8, 99}}, 110},
      {"turn end, 2 left", base, {kClock, kJoin, kSideA, kSideB, kIdle},
       {{kP + 8, 99}, {kGp - 25144, 1}, {kGp - 25140, 1}, {kGp - 25148, 1}, {kGp - 29756, 1}, {kGp - 29200, 1},
        {kGp - 29136, 20}, {kP + 28, 1}, {kGp - 25164, 1}}, 131},
      {"turn end, busy", with([](Frame& f) { f.v0 = {{kSideA, 3}, {kSideB, 3}}; }),
       {kClock, kJoin, kSideA, kSideB, kIdle},
       {{kP + 8, 99}, {kGp - 25144, 1}, {kGp - 25140, 1}, {kGp - 25148, 1}, {kGp - 29756, 1}, {kGp - 29200, 1},
        {kGp - 29136, 20}, {kP + 28, 1}}, 129},
      {"turn end, 4 left warns", with([](Frame& f) { f.turns = 4; }), {kClock, kJoin, kSideA, kSideB, kWarn, kIdle},
       {{kP + 8, 99}, {kGp - 25144, 1}, {kGp - 25140, 1}, {kGp - 25148, 1}, {kGp - 29756, 1}, {kGp - 29200, 1},
        {kGp - 29136, 20}, {kP + 28, 1}, {kGp - 25164, 3}}, 134},
      {"turn end, 5 left: no pause", with([](Frame& f) { f.turns = 5; }), {kClock, kJoin, kSideA, kSideB, kIdle},
       {{kP + 8, 99}, {kGp - 25144, 1}, {kGp - 25140, 1}, {kGp - 25148, 1}, {kGp - 25164, 4}}, 124},
      {"turn end, 1 left", with([](Frame& f) { f.turns = 1; }), {kClock, kJoin, kSideA, kSideB, kIdle},
       {{kP + 8, 99}, {kGp - 25144, 1}, {kGp - 25140, 1}, {kGp - 25148, 1}, {kGp - 29756, 1}, {kGp - 29200, 1},
        {kGp - 29136, 20}, {kP + 28, 1}, {kGp - 25164, 0}}, 131},
      {"turn end, none left: finished", with([](Frame& f) { f.turns = 0; }),
       {kClock, kJoin, kSideA, kSideB, kFade, kFinish},
       {{kP + 8, 99}, {kGp - 25144, 1}, {kGp - 25140, 1}, {kGp - 25148, 1}, {kGp - 27128, 1}, {kGp - 29902, 5}},
       126},
      {"turn end, a negative count", with([](Frame& f) { f.turns = -32768; }),
       {kClock, kJoin, kSideA, kSideB, kFade, kFinish},
       {{kP + 8, 99}, {kGp - 25144, 1}, {kGp - 25140, 1}, {kGp - 25148, 1}, {kGp - 27128, 1}, {kGp - 29902, 5}},
       126},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const Ran r = step(k.f);
    std::vector<u32> want = {kBegin};
    want.insert(want.end(), k.calls.begin(), k.calls.end());
    want.push_back(kBusy);
    // The finish call is thus expected twice in one frame, once from the turn end and once from
    // the tail.
    if (k.changes.count(kGp - 27128)) want.push_back(kFinish);  // the tail's own, on the flag re-read
    want.insert(want.end(), {kPanels, kTimeOut});
    EXPECT_EQ(r.calls, want);
    EXPECT_EQ(r.o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(r.own, k.own);
    for (const u32 t : {kClock, kJoin}) {
      if (const harness::StubCall* call = first_call(r.o, t)) {
        EXPECT_EQ(call->a[0], kP);
      }
    }
    if (const harness::StubCall* warn = first_call(r.o, kWarn)) {
      EXPECT_EQ(warn->a[0], 0u);
      EXPECT_EQ(warn->a[1], 5u);
    }
    if (const harness::StubCall* fade = first_call(r.o, kFade)) {
      EXPECT_EQ(fade->a[0], 1u);
    }
    std::map<u32, u64> changes = k.changes;
    // Finishing the match sets state 5 but does not end this call: the tail still counts the frame
    // and the step returns 0. The hand-over follows when the step is entered in state 5.
    changes[kP + 4] = 1;
    expect_cells(k.f, changes);
  }
}

// ---- the tail ----------------------------------------------------------------------------------------

TEST_F(Board, TheTailCountsTheFrameAndDraws) {
  // The finish flag is looked at after the busy question and outranks drawing whatever the answer
  // was. Panels need three things together: a nonzero answer from kPanels, a state of at least 4
  // and an end counter of zero.
  const struct {
    const char* what;
    Frame f;
    std::vector<u32> calls;  // after 0x3BDF68
    std::map<u32, u64> changes;
    u64 own;
  } cases[] = {
      {"nothing to draw", {}, {kBusy, kPanels, kTimeOut}, {}, 55},
      {"the delay runs out", {.delay = 1}, {kCue, kBusy, kPanels, kTimeOut}, {{kP + 16, 0}}, 59},
      {"the delay runs", {.delay = 2}, {kBusy, kPanels, kTimeOut}, {{kP + 16, 1}}, 57},
      {"a negative delay runs on", {.delay = -1}, {kBusy, kPanels, kTimeOut}, {{kP + 16, static_cast<u32>(-2)}}, 57},
      {"the overlay", {.v0 = {{kBusy, 0}}}, {kBusy, kOverlay, kMenu, kPanels, kTimeOut}, {}, 64},
      {"the board variant's win", {.variant = 0xC0, .v0 = {{kBusy, 0}, {kWin, 1}, {kLose, 1}}},
       {kBusy, kWin, kWinShow, kWinSound, kBack, kFrameA, kFrameB, kOverlay, kMenu, kPanels, kTimeOut},
       {{kDepth, 0xFFB00}}, 85},
      {"the board variant's loss", {.variant = 1, .v0 = {{kBusy, 0}, {kLose, 1}}},
       {kBusy, kWin, kLose, kLoseShow, kBack, kFrameA, kFrameB, kOverlay, kMenu, kPanels, kTimeOut},
       {{kDepth, 0xFFB00}}, 85},
      {"the board variant, undecided", {.variant = 1, .v0 = {{kBusy, 0}}},
       {kBusy, kWin, kLose, kBack, kFrameA, kFrameB, kOverlay, kMenu, kPanels, kTimeOut}, {{kDepth, 0xFFB00}}, 83},
      {"finished: no drawing", {.variant = 1, .finish = 1, .v0 = {{kBusy, 0}}},
       {kBusy, kFinish, kPanels, kTimeOut}, {}, 59},
      {"a negative finish flag", {.finish = -1, .v0 = {{kBusy, 1}}}, {kBusy, kFinish, kPanels, kTimeOut}, {}, 57},
      {"the four panels", {.v0 = {{kPanels, 1}, {kSlotOf, 0x8000000F}, {kLook, 0x77}}},
       {kBusy, kPanels, kSlotOf, kLook, kPanel, kSlotOf, kLook, kPanel, kSlotOf, kLook, kPanel, kSlotOf, kLook,
        kPanel, kTimeOut},
       {{kColour, 0x80808080}}, 114},
      {"no panels below state 4", {.state = -1, .v0 = {{kPanels, 1}}}, {kBusy, kPanels, kTimeOut}, {}, 54},
      // the state is read after the panels' call: there 4 draws them, 3 does not
      {"state 4 by the panels' call", {.v0 = {{kPanels, 1}, {kSlotOf, 0x8000000F}, {kLook, 0x77}}, .state_by = kPanels,
        .state_to = 4},
       {kBusy, kPanels, kSlotOf, kLook, kPanel, kSlotOf, kLook, kPanel, kSlotOf, kLook, kPanel, kSlotOf, kLook,
        kPanel, kTimeOut},
       {{kColour, 0x80808080}, {kGp - 29902, 4}}, 114},
      {"state 3 by the panels' call", {.v0 = {{kPanels, 1}}, .state_by = kPanels, .state_to = 3},
       {kBusy, kPanels, kTimeOut}, {{kGp - 29902, 3}}, 58},  // 55 and the SLTI, BNE / LH
      {"no panels while counting out", {.end = 1, .v0 = {{kPanels, 1}}}, {kBusy, kPanels, kTimeOut}, {}, 60},
      {"the time-out", {.v0 = {{kTimeOut, 1}}}, {kBusy, kPanels, kTimeOut, kTimer}, {}, 57},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Ran r = step(k.f);
    std::vector<u32> want = {kBegin};
    want.insert(want.end(), k.calls.begin(), k.calls.end());
    EXPECT_EQ(r.calls, want);
    EXPECT_EQ(r.o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(r.own, k.own);
    EXPECT_EQ(r.o.cycles, k.own);
    if (const harness::StubCall* cue = first_call(r.o, kCue)) {
      EXPECT_EQ(cue->a[0], 0u);
    }
    if (const harness::StubCall* call = first_call(r.o, kOverlay)) {
      EXPECT_EQ(call->a[0], kP);
      // When no block ran, the overlay gets 1 as its second argument; blocks 0 to 3 clear it to 0.
      EXPECT_EQ(call->a[1], 1u);
    }
    if (const harness::StubCall* call = first_call(r.o, kWin)) {
      EXPECT_EQ(call->a[0], kP);
    }
    if (const harness::StubCall* call = first_call(r.o, kBack)) {
      EXPECT_EQ(call->a[0], 1u);
      EXPECT_EQ(call->a[1], 0u);
    }
    if (const harness::StubCall* call = first_call(r.o, kFrameA)) {
      EXPECT_EQ(call->a[0], kState);
    }
    if (const harness::StubCall* call = first_call(r.o, kFrameB)) {
      EXPECT_EQ(call->a[0], kP);
    }
    if (const harness::StubCall* call = first_call(r.o, kTimer)) {
      EXPECT_EQ(call->a[0], 180u);
    }
    // The panel number must go up by one with each panel call, from 0 to 3, while the slot query
    // is made with 0 each time.
    u32 slot = 0;
    for (const harness::StubCall& call : r.o.calls) {
      if (call.target == kSlotOf) {
        EXPECT_EQ(call.a[0], 0u);
      }
      if (call.target != kPanel) continue;
      EXPECT_EQ(call.a[0], slot++);
      EXPECT_EQ(call.a[1], 0x8000000Fu);
      EXPECT_EQ(call.a[2], 0x77u);
    }
    std::map<u32, u64> changes = k.changes;
    changes[kP + 4] = 1;
    expect_cells(k.f, changes);
  }
}

TEST_F(Board, TheDelayTimerCuesOnceOnItsEighteenthTail) {
  // step() lays down the fixture anew on each call, so the delay and the frame count are carried
  // from one frame to the next by hand.
  i32 delay = 18, count = 0;
  std::vector<u32> cued;
  for (u32 n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    // a time-out answer each frame: the step still returns 0 after counting the frame
    const Ran r = step({.state = -1, .count = count, .delay = delay, .v0 = {{kTimeOut, 1}}});
    EXPECT_EQ(r.o.ctx.gpr[v0].lo, 0u);
    if (first_call(r.o, kCue)) cued.push_back(n);
    delay = static_cast<i32>(rd32(kP + 16));
    count = static_cast<i32>(rd32(kP + 4));
    EXPECT_EQ(count, static_cast<i32>(n));
  }
  // Frame 1 takes the delay from 18 to 17 and frame 18 takes it from 1 to 0, which gives the cue.
  // Frames 19 and 20 find it at 0 and neither count nor cue again.
  EXPECT_EQ(cued, std::vector<u32>{18});
  EXPECT_EQ(delay, 0);
}

}  // namespace
