// The selection screen's state machine of unit 0x3E4000: the prologue (the
// forced state 11, the step-1 flags), the dispatch through a fixture jump
// table, and every handler with scripted device results. The device
// requests, the decoder's two routines and every other callee outside the
// unit are recording stubs; the formatted-text routine 0x3C6C60 is a
// stand-in that records its arguments. Every run is in the three modes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"

// One step of the state machine is run at a time: the fixture writes the record, the status bytes
// and the input words N and H, scripts the device's answers, and calls the step routine once. The
// new record, the status bytes, the packets and the filtered calls are then compared with the
// expected ones. The snapshot for a run is taken when setup() is called, so a case has to finish
// its writes before step(). State is reached only through memory, so each handler can be tested
// alone without walking the machine to it.
TEXT_STUB_UNIT()

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x680000;
constexpr u32 kStep = 0x3E5A98, kExit = 0x3E6A8C;
constexpr u32 kWorkArea = 0x3B8838, kBusy = 0x3B1378, kDeviceReady = 0x361B58, kFlag = 0x3992C8, kLeave = 0x3B90C0,
              kCue = 0x374CD8, kDim = 0x3DBCF0, kTextBase = 0x3DEB80, kLabel = 0x40FCC8, kPacketSpace = 0x399520,
              kPacketEnd = 0x399650, kSend = 0x399820, kDeviceBits = 0x35EA80, kLoad = 0x35E9B8, kErase = 0x35EA08,
              kResult = 0x35EA90, kOpenPicture = 0x3E8A18, kDecodeHalf = 0x3E8980, kYesNoBar = 0x3BB890,
              kBackdrop = 0x3C4868, kFormat = 0x3DFA00, kPlain = 0x3E06A0, kText = text_stub::kTextRoutine;
// The status bytes and the picture buffer are offsets from kB, the address the work-area stub
// returns. The transfer packet is built at kB itself.
constexpr u32 kScreen = 0x1FC4A90, kTable = 0x5234B0, kB = 0x800000, kStatus = kB + 0x8E860,
              kBuffer = kB + 0x69060, kPacket = 0x500000, kMessages = 0x470000;
// Addressed from the global pointer. kPhase is a halfword, kN and kH are words: kN carries the
// cursor moves while browsing, kH the choices.
constexpr u32 kPhase = kGp - 0x6E44, kN = kGp - 0x7410, kH = kGp - 0x7414;

// The handlers in address order; the fixture table maps state n to the n-th.
constexpr std::array<u32, 16> kHandlers = {0x3E5B74, 0x3E5BA4, 0x3E5C2C, 0x3E606C, 0x3E6154, 0x3E61CC,
                                           0x3E6304, 0x3E6384, 0x3E63C4, 0x3E6570, 0x3E66D4, 0x3E6768,
                                           0x3E67F4, 0x3E68E4, 0x3E6968, 0x3E6A20};

// The fields stand in memory order. screen() and record() pair them with the six halfwords at
// kScreen by position, so they have to be changed together.
struct Rec {
  i16 state, cursor, timer, marked, fade, choice;
};

// Fixture for single steps of the machine, with helpers that pick out of the recorded calls those
// a test is about.
class Select : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    text_stub::texts().clear();
    text_stub::width() = {};
    // The dispatch reads its targets from this table in memory, so a test can redirect a state by
    // overwriting one word.
    for (u32 s = 0; s < 16; ++s) wr32(kTable + 4 * s, kHandlers[s]);
    harness::script(kWorkArea, {.v0 = kB, .f0 = 0, .writes = {}});
    harness::script(kPacketSpace, {.v0 = kPacket, .f0 = 0, .writes = {}});
    // Ready by default, since an answer of 0 would send most states to handler 11 before their own
    // handler ran.
    harness::script(kDeviceReady, {.v0 = 1, .f0 = 0, .writes = {}});
    // Unscripted stubs leave v0 as it was: every result the machine tests is set.
    for (const u32 t : {kBusy, kDeviceBits, kLoad, kErase, kResult, kOpenPicture, kDecodeHalf})
      harness::script(t, {.v0 = 0, .f0 = 0, .writes = {}});
    std::memset(ram(kMessages), 0, 0x100);
    wr32(0x46AF40, kMessages);
    std::memset(ram(kB), 0xEE, 0x80);
    std::memset(ram(kPacket), 0xEE, 0xC0);
    // Entries 1, 4 and 8 are in use by default, with entry 4 holding status 2. The expected cursor
    // positions in several tests rest on this pattern.
    status({0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0});
    ram(kStatus)[12] = 0x5A;  // the thirteenth byte: only the clear of state 11 writes it
    // In use, were they read: a search that looked below 0 or above 12 would stop there.
    ram(kStatus - 1)[0] = 1;
    ram(kStatus)[13] = 1;
  }
  // Writes twelve bytes and leaves the thirteenth alone, so its 0x5A mark survives a change of
  // pattern.
  static void status(const std::array<u8, 12>& s) { std::memcpy(ram(kStatus), s.data(), 12); }
  static void screen(const Rec& r) {
    const i16 f[] = {r.state, r.cursor, r.timer, r.marked, r.fade, r.choice};
    for (u32 k = 0; k < 6; ++k) wr16(kScreen + 2 * k, static_cast<u16>(f[k]));
  }
  // Reads the halfwords back as signed, so that 0xFFFF in the marked field compares equal to -1.
  static Rec record() {
    const auto h = [](u32 k) { return static_cast<i16>(rd16(kScreen + 2 * k)); };
    return {h(0), h(1), h(2), h(3), h(4), h(5)};
  }
  // Call this last: what a case writes to the saved ranges afterwards is put back to the snapshot
  // before the run. N and H are set here and not saved.
  static harness::Setup setup(u32 n = 0, u32 h = 0) {
    wr32(kN, n);
    wr32(kH, h);
    // Each mode's run starts from the memory the case set up.
    std::vector<std::pair<u32, std::vector<u8>>> saved;
    // These ranges change during a step. Without restoring them, the second mode would start from
    // the first one's result, for instance a timer already stepped.
    for (const auto& [at, size] : std::initializer_list<std::pair<u32, u32>>{
             {kScreen, 12}, {kStatus, 13}, {kPhase, 2}, {kB, 0x80}, {kPacket, 0xC0}})
      saved.emplace_back(at, std::vector<u8>(ram(at), ram(at) + size));
    // The snapshot is captured by value because the hook runs after this function has returned.
    return harness::Setup{.init = from_marked(kSp, kGp,
                                               [saved](EeContext&) {
                                                 for (const auto& [at, bytes] : saved)
                                                   std::memcpy(ram(at), bytes.data(), bytes.size());
                                               }),
                           .writes = {{kScreen, 12}, {kStatus, 13}, {kPhase, 2}, {kB, 0x60}, {kPacket, 0xB0}}};
  }
  static harness::Outcome step(u32 n = 0, u32 h = 0) { return harness::checked_run(kStep, setup(n, h)); }
  // Keeps the calls to one target in the order they were made, so tests can check a callee without
  // listing the drawing calls around it.
  static std::vector<harness::StubCall> to(const harness::Outcome& o, u32 target) {
    std::vector<harness::StubCall> r;
    for (const auto& k : o.calls)
      if (k.target == target) r.push_back(k);
    return r;
  }
  // Returns the first arguments of the cue calls and checks on the way that the second one is 0.
  static std::vector<u32> cues(const harness::Outcome& o) {
    std::vector<u32> r;
    for (const auto& k : to(o, kCue)) {
      EXPECT_EQ(k.a[1], 0u);
      r.push_back(static_cast<u32>(k.a[0]));
    }
    return r;
  }
  static std::vector<u32> flags(const harness::Outcome& o) {
    std::vector<u32> r;
    for (const auto& k : to(o, kFlag)) r.push_back(static_cast<u32>(k.a[0]));
    return r;
  }
};

// Needed by EXPECT_EQ, which compares whole records. A new field has to be added here too, or
// differences in it go unnoticed.
bool operator==(const Rec& a, const Rec& b) {
  return a.state == b.state && a.cursor == b.cursor && a.timer == b.timer && a.marked == b.marked &&
         a.fade == b.fade && a.choice == b.choice;
}
// GoogleTest finds this by argument-dependent lookup and prints the fields in place of raw bytes
// when a comparison fails.
void PrintTo(const Rec& r, std::ostream* os) {
  *os << "{" << r.state << ", " << r.cursor << ", " << r.timer << ", " << r.marked << ", " << r.fade << ", "
      << r.choice << "}";
}

TEST_F(Select, AStateOutsideTheTableRunsOnlyThePrologueAndTheExit) {
  // The negative states matter as much as the large ones: taken as signed and checked only against
  // the upper bound, -1 would read a jump target from below the table.
  for (const i16 state : {i16{16}, i16{17}, i16{0x7FFF}, i16{-1}, i16{-32768}}) {
    SCOPED_TRACE(state);
    SetUp();
    screen({state, 3, 4, 5, 6, 7});
    // Both inputs carry bits that other states act on, and the record must still come back
    // unchanged.
    const harness::Outcome o = step(0x8000, 0xFFFF);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kWorkArea, kBusy, kDeviceReady}));
    EXPECT_EQ(record(), (Rec{state, 3, 4, 5, 6, 7}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, t0, t1, t2, t3, gp, sp, ra}));
    // 7 + 3, the result's test, the ready call and the query's own 7, its test, the
    // dispatch's 4, the exit's 6.
    EXPECT_EQ(o.cycles, 7u + 3 + 2 + 2 + 7 + 2 + 4 + 6);
  }
}

TEST_F(Select, TheTableDecidesWhichHandlerAStateRuns) {
  // State 5 led to the list's reset instead of the picture's transfer.
  wr32(kTable + 4 * 5, 0x3E5B74);
  // The redirected handler leaves state 1, cursor 0 and marked -1, and keeps the timer at 1, just
  // as it does when reached from state 0.
  screen({5, 7, 1, 2, 0, 0});
  const harness::Outcome o = step();
  EXPECT_EQ(record(), (Rec{1, 0, 1, -1, 0, 0}));
  EXPECT_TRUE(to(o, kSend).empty());
  EXPECT_EQ(flags(o), (std::vector<u32>{0}));
}

TEST_F(Select, TheDeviceGoneForcesState11ButInTheEraseAndTheLastStates) {
  harness::script(kDeviceReady, {.v0 = 0, .f0 = 0, .writes = {}});
  for (i16 state = 0; state < 16; ++state) {
    SCOPED_TRACE(state);
    SetUp();
    // Has to follow SetUp, which scripts the device as ready again.
    harness::script(kDeviceReady, {.v0 = 0, .f0 = 0, .writes = {}});
    // The stand-ins of the states that would go on: nothing is asked.
    harness::script(kResult, {.v0 = 0, .f0 = 0, .writes = {}});
    // A nonzero answer keeps states 3 and 9 where they are, so a request made by mistake would not
    // move the state on.
    harness::script(kLoad, {.v0 = 1, .f0 = 0, .writes = {}});
    harness::script(kErase, {.v0 = 1, .f0 = 0, .writes = {}});
    screen({state, 3, 200, 4, 0x30, 1});
    const harness::Outcome o = step();
    const Rec r = record();
    // These three keep their marked picture and do not turn into state 11, even with the device
    // gone.
    if (state == 7 || state == 14 || state == 15) {
      EXPECT_EQ(r.marked, 4);
      EXPECT_NE(r.state, 11);
    } else {
      // Handler 11 ran: every status byte cleared, the cursor on the exit.
      EXPECT_EQ(r.state, 11);
      EXPECT_EQ(r.marked, -1);
      EXPECT_EQ(r.fade, 0);
      EXPECT_EQ(r.cursor, 12);
      // The thirteenth byte is included: its 0x5A must be gone, which tells this clear from the
      // handlers that touch only the cursor's byte.
      for (u32 i = 0; i < 13; ++i) EXPECT_EQ(ram(kStatus)[i], 0) << i;
    }
  }
}

TEST_F(Select, TheBusyResultRaisesTheFlagsButInTheStatesThatAskTheDevice) {
  // Negative and nonzero, so a test for a positive result would miss it.
  harness::script(kBusy, {.v0 = 0xFFFFFFFF80000000ull, .f0 = 0, .writes = {}});
  harness::script(kResult, {.v0 = 0, .f0 = 0, .writes = {}});
  harness::script(kLoad, {.v0 = 1, .f0 = 0, .writes = {}});
  harness::script(kErase, {.v0 = 1, .f0 = 0, .writes = {}});
  for (const i16 state : {i16{0}, i16{3}, i16{4}, i16{7}, i16{9}, i16{10}, i16{13}, i16{16}, i16{-1}}) {
    SCOPED_TRACE(state);
    text_stub::texts().clear();
    screen({state, 1, 7, -1, 0, 0});
    const harness::Outcome o = step();
    // In these five states the call right after the busy query must not be the flag call, although
    // the result is nonzero.
    const bool quiet = state == 7 || state == 3 || state == 4 || state == 9 || state == 10;
    const std::vector<u32> t = call_targets(o);
    // The positions 2 to 4 are read below, so a short call list has to stop the test here.
    ASSERT_GE(t.size(), 3u);
    if (quiet) {
      EXPECT_NE(t[2], kFlag);
    } else {
      ASSERT_GE(t.size(), 5u);
      // The order is fixed: the flag is raised with 1 and the leave routine is called with 3
      // before the device is asked whether it is ready.
      EXPECT_EQ(t[2], kFlag);
      EXPECT_EQ(o.calls[2].a[0], 1u);
      EXPECT_EQ(t[3], kLeave);
      EXPECT_EQ(o.calls[3].a[0], 3u);
      EXPECT_EQ(t[4], kDeviceReady);
    }
  }
}

// Browsing: at most one move by N, then the choices by H.
TEST_F(Select, BrowsingMovesTheCursorOverEntriesInUse) {
  // An entry counts as in use when its byte is not 0, so entry 4 with status 2 is a valid stop.
  // With none in use, the searches end at the exit item, 12.
  const std::array<u8, 12> some = {0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}, none = {};
  // 0x8000 and 0x2000 both jump to the same row of the other column, and differ only in where they
  // search if that entry is empty: from 1 to 7, then down to 4 or up to 8. 0x1000 and 0x4000 step
  // by one, and 12 + 1 wraps to 0.
  const struct {
    std::array<u8, 12> st;
    i16 cursor;
    u32 n;
    i16 want;
    bool cue;
  } cases[] = {
      {some, 1, 0x8000, 4, true},   // 7 empty, down from 6 to 4
      {some, 8, 0x8000, 1, true},   // 2 empty, down to 1
      {some, 10, 0x8000, 4, true},  // 4 in use
      {some, 12, 0x8000, 12, true}, // the exit item stays
      {none, 0, 0x8000, 12, true},  // down from 5 below 0: the exit item
      {some, 1, 0x2000, 8, true},   // 7 empty, up to 8
      {some, 8, 0x2000, 4, true},   // 2 empty, up from 3 to 4
      {some, 10, 0x2000, 4, true},  // 4 in use
      {none, 5, 0x2000, 12, true},  // 11, then 12
      {some, 12, 0x2000, 12, true},
      {some, 0, 0x1000, 12, true},  // below 0
      {some, 4, 0x1000, 1, true},   // 3 empty, down to 1
      {some, 1, 0x1000, 12, true},  // 0 empty, then below 0
      {some, 5, 0x1000, 4, true},
      {some, 12, 0x4000, 1, true},  // 13 becomes 0, empty, up to 1
      {some, 8, 0x4000, 12, true},  // 9..11 empty
      {some, 11, 0x4000, 12, true},
      {some, 3, 0x4000, 4, true},
      {some, 1, 0xA000, 1, false},  // no single bit: no move, no cue
      {some, 1, 0x0800, 1, false},
      {some, 1, 0, 1, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.cursor << " " << std::hex << k.n);
    SetUp();
    status(k.st);
    screen({2, k.cursor, 0, -1, 0, 0});
    const harness::Outcome o = step(k.n, 0);
    EXPECT_EQ(record(), (Rec{2, k.want, 0, -1, 0, 0}));
    // The cue sounds for a recognised move even when the cursor ends where it began, as on the
    // exit item with 0x8000.
    EXPECT_EQ(cues(o), (k.cue ? std::vector<u32>{3} : std::vector<u32>{}));
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(ram(kStatus)[i], k.st[i]) << i;
    EXPECT_EQ(ram(kStatus)[12], 0x5A);
  }
}

TEST_F(Select, BrowsingChoicesByH) {
  // The tests of H follow one another and do not exclude each other: with 0x810 the entry is first
  // asked for and then the erase question opens, which leaves state 8 and two cues. A choice sets
  // the timer to 0; without one it only steps from 6 to 5.
  const struct {
    i16 cursor, marked;
    u32 h;
    i16 state, timer, choice;
    std::vector<u32> cues;
  } cases[] = {
      {12, -1, 0x10, 7, 0, 9, {5}},          // the exit item
      {1, 1, 0x80, 6, 0, 9, {5}},            // the marked entry: shown again
      {1, 3, 0x20, 3, 0, 9, {5}},            // another entry in use: asked for
      {4, -1, 0x40, 2, 5, 9, {}},            // status 2: nothing
      {0, -1, 0x10, 2, 5, 9, {}},            // empty
      {4, -1, 0x100, 7, 0, 9, {5}},          // leaving from anywhere
      {12, -1, 0x004, 7, 0, 9, {5}},         // 0x80C on the exit item
      {12, -1, 0x808, 7, 0, 9, {5}},         // 0x800 not taken on the exit item
      {4, -1, 0x00C, 2, 5, 9, {}},           // but only there
      {4, -1, 0x800, 8, 0, 0, {5}},          // erase
      {1, 3, 0x810, 8, 0, 0, {5, 5}},        // asked for, then erase
      {12, -1, 0x110, 7, 0, 9, {5, 5}},
      {-1, -1, 0x800, 8, 0, 0, {5}},         // the erase's bound is signed: below 0 is at most 11
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.cursor << " " << std::hex << k.h);
    SetUp();
    // The fade of 0x15 drops by 0x10 to 0x05 in each case. The choice of 9 is a mark: only opening
    // the erase question resets it to 0.
    screen({2, k.cursor, 6, k.marked, 0x15, 9});
    const harness::Outcome o = step(0, k.h);
    EXPECT_EQ(record(), (Rec{k.state, k.cursor, k.timer, k.marked, 0x05, k.choice}));
    EXPECT_EQ(cues(o), k.cues);
  }
}

TEST_F(Select, BrowsingStepsThePhaseFadeAndTimer) {
  // timer 3: stepped down and the screen dimmed by 16 x 2; fade 0 stays.
  wr16(kPhase, 0xFFFE);
  screen({2, 1, 3, -1, 0, 0});
  harness::Outcome o = step();
  EXPECT_EQ(record(), (Rec{2, 1, 2, -1, 0, 0}));
  // The phase rises by 4 in 16 bits, so 0xFFFE wraps to 2.
  EXPECT_EQ(rd16(kPhase), 2u);
  ASSERT_EQ(to(o, kDim).size(), 1u);
  // The dim level uses the timer after its step: 3 becomes 2, and 2 x 16 is 32.
  EXPECT_EQ(to(o, kDim)[0].t[1], 32u);
  EXPECT_EQ(flags(o), (std::vector<u32>{0}));
  EXPECT_TRUE(text_stub::texts().empty());  // the list is not drawn
  // timer 0: the list drawn, no dim.
  SetUp();
  // The fade starts above 0 here, so it steps down by 0x10 to 0x70.
  screen({2, 1, 0, -1, 0x80, 0});
  o = step();
  EXPECT_EQ(record(), (Rec{2, 1, 0, -1, 0x70, 0}));
  EXPECT_TRUE(to(o, kDim).empty());
  EXPECT_FALSE(text_stub::texts().empty());
  // A negative timer is below 1 too: kept, the list drawn.
  SetUp();
  screen({2, 1, -4, -1, 0, 0});
  o = step();
  EXPECT_EQ(record(), (Rec{2, 1, -4, -1, 0, 0}));
  EXPECT_TRUE(to(o, kDim).empty());
  EXPECT_FALSE(text_stub::texts().empty());
}

TEST_F(Select, TheLoadRequestAfterSevenStepsOfItsNotice) {
  const struct {
    i16 timer;
    u64 answer;
    i16 state;
    bool asked;
  } cases[] = {{0, 0, 3, false}, {6, 0, 3, false}, {7, 0, 4, true}, {7, 1, 3, true}, {-5, 0, 3, false}};
  // The request is made once the stepped timer passes 7: a stored 6 becomes 7 and still shows the
  // notice, a stored 7 becomes 8 and asks. A nonzero answer leaves state 3, so the next step asks
  // again.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.timer);
    SetUp();
    harness::script(kLoad, {.v0 = k.answer, .f0 = 0, .writes = {}});
    screen({3, 8, k.timer, -1, 0, 0});
    const harness::Outcome o = step();
    EXPECT_EQ(record(), (Rec{k.state, 8, static_cast<i16>(k.timer + 1), -1, 0, 0}));
    const auto asks = to(o, kLoad);
    ASSERT_EQ(asks.size(), k.asked ? 1u : 0u);
    if (k.asked) {
      EXPECT_EQ(asks[0].a[0], 8u);
      EXPECT_EQ(asks[0].a[1], kBuffer);
      EXPECT_EQ(flags(o), (std::vector<u32>{1}));
      EXPECT_TRUE(to(o, kDim).empty());
    } else {
      ASSERT_EQ(to(o, kDim).size(), 1u);
      // Uses the timer after its step, (0 + 1) x 21 + 2 = 23 for the first case. No cap applies
      // here: timer 6 gives 149, where the erase question would stop at 0x80.
      EXPECT_EQ(to(o, kDim)[0].t[1], static_cast<u64>(sx(static_cast<u32>((k.timer + 1) * 21 + 2))));
      EXPECT_EQ(to(o, kTextBase).size(), 1u);
      // The two lines centred: messages 0x52 and 0x53 at y 0xB4, 0xD0.
      const auto f = to(o, kFormat);
      ASSERT_EQ(f.size(), 2u);
      EXPECT_EQ(f[0].a[2], 0xB4u);
      EXPECT_EQ(f[1].a[2], 0xD0u);
      EXPECT_EQ(f[0].a[3], 0x40404080u);
      EXPECT_EQ(f[0].a[1], 0x140u);  // an empty message is 0 wide
    }
  }
}

TEST_F(Select, WaitingForThePictureByTheDevicesResult) {
  const struct {
    u64 result, open;
    i16 state, timer;
    // The byte becomes 2 when the opening routine returns nonzero, which is what later marks the
    // entry as unusable in the list.
    u8 status;
  } cases[] = {{0, 0, 4, 9, 1}, {1, 0, 5, 0, 1}, {2, 0, 5, 0, 1}, {1, 1, 12, 9, 2}, {2, 1, 12, 9, 2},
               {3, 0, 13, 9, 1}, {9, 0, 13, 9, 1}, {sx(0xFFFFFFFF), 0, 5, 0, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.result << " " << k.open);
    SetUp();
    harness::script(kResult, {.v0 = k.result, .f0 = 0, .writes = {}});
    harness::script(kOpenPicture, {.v0 = k.open, .f0 = 0, .writes = {}});
    screen({4, 8, 9, -1, 0, 0});
    const harness::Outcome o = step();
    EXPECT_EQ(record(), (Rec{k.state, 8, k.timer, -1, 0, 0}));
    EXPECT_EQ(ram(kStatus)[8], k.status);
    // Only the cursor's byte may change, so the entries on both sides are checked as well.
    EXPECT_EQ(ram(kStatus)[7], 0);
    EXPECT_EQ(ram(kStatus)[9], 0);
    const auto opens = to(o, kOpenPicture);
    // The result is compared as signed: 0 keeps waiting, and what lies below 3 otherwise, -1
    // included, opens the picture. From 3 on it counts as a refusal and leads to state 13.
    const bool opened = k.result != 0 && static_cast<i64>(k.result) < 3;
    ASSERT_EQ(opens.size(), opened ? 1u : 0u);
    if (opened) {
      EXPECT_EQ(opens[0].a[0], kB + 0x60);
      EXPECT_EQ(opens[0].a[1], kBuffer);
      EXPECT_EQ(opens[0].a[2], 0x25800u);
    }
    EXPECT_EQ(flags(o), (std::vector<u32>{1}));
  }
}

TEST_F(Select, EachHalfOfThePictureGoesOutWithItsTransferPacket) {
  // The timer counts the halves. At 0 the first goes out and the state stays 5, at 1 the second
  // goes out and state 6 follows. A decoding failure sets the byte to 2 in both, but leads to
  // state 12 only from the first half, because the move to state 6 wins after the second.
  const struct {
    i16 timer;
    u64 decoded;
    i16 state;
    u8 status;
  } cases[] = {{0, 0, 5, 1}, {1, 0, 6, 1}, {0, 1, 12, 2}, {1, 1, 6, 2}, {-1, 0, 5, 1}, {-2, 0, 5, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.timer);
    SetUp();
    harness::script(kDecodeHalf, {.v0 = k.decoded, .f0 = 0, .writes = {}});
    screen({5, 8, k.timer, -1, 0, 0});
    const harness::Outcome o = step();
    EXPECT_EQ(record(), (Rec{k.state, 8, static_cast<i16>(k.timer + 1), -1, 0, 0}));
    EXPECT_EQ(ram(kStatus)[8], k.status);
    // The fifth doubleword places the half: 0xE0 times the timer before its step, in the top 16
    // bits. Timer 1 gives 0x00E0 there, and timer -1 gives 0xFF20, as the product is cut to 16
    // bits.
    const u64 want[12] = {0x1000000000008004ull, 0xE, 0x010A2300010A0000ull, 0x50,
                          static_cast<u64>(static_cast<u16>(0xE0 * k.timer)) << 48, 0x51,
                          0x000000E000000280ull, 0x52, 0, 0x53, 0x080000000000E900ull, 0};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(rd64(kB + 8 * i), want[i]) << i;
    // The packet takes 12 doublewords, 0x60 bytes. The decoded picture starts right behind it, so
    // a longer packet would run into the picture data.
    EXPECT_EQ(ram(kB + 0x60)[0], 0xEE);
    // A second, short packet of four doublewords goes into the requested packet space, not into
    // the work area.
    const u64 flush[4] = {0x1000000000008001ull, 0xE, 0, 0x3F};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd64(kPacket + 8 * i), flush[i]) << i;
    EXPECT_EQ(ram(kPacket + 0x20)[0], 0xEE);
    const std::vector<u32> t = call_targets(o);
    const std::vector<u32> tail(t.end() - 5, t.end());
    // The half is decoded before it is sent, as the transfer reads what the decoder has just
    // written. The short packet follows the transfer.
    EXPECT_EQ(tail, (std::vector<u32>{kFlag, kDecodeHalf, kSend, kPacketSpace, kPacketEnd}));
    EXPECT_EQ(to(o, kSend)[0].a[0], kB);
    // 0x6906 times 16 is 0x69060, the distance from kB to kBuffer: the packet and the decoded half
    // together end where the loaded file begins.
    EXPECT_EQ(to(o, kSend)[0].a[1], 0x6906u);
    EXPECT_EQ(to(o, kPacketEnd)[0].a[0], kPacket + 0x20);
  }
}

TEST_F(Select, ThePictureShownFadesInAndAChoiceGoesBack) {
  // The fade rises by 0x10 up to 0x80, so 0x78 ends at 0x80 and not 0x88. A choice returns to
  // state 2 with the timer at 0 and makes the cursor's entry the marked one.
  const struct {
    i16 cursor, marked, fade;
    u32 h;
    Rec want;
    bool list;
  } cases[] = {
      {3, 3, 0x60, 0, {6, 3, 9, 3, 0x70, 0}, true},
      {3, 4, 0x70, 0, {6, 3, 9, 4, 0x80, 0}, false},
      {3, 4, 0x78, 0, {6, 3, 9, 4, 0x80, 0}, false},  // capped
      {3, 4, 0x70, 0x10, {2, 3, 0, 3, 0x80, 0}, false},
  };
  for (const auto& k : cases) {
    SetUp();
    screen({6, k.cursor, 9, k.marked, k.fade, 0});
    const harness::Outcome o = step(0, k.h);
    EXPECT_EQ(record(), k.want);
    // The picture's sprite at the fade when another entry is shown.
    EXPECT_EQ(!text_stub::texts().empty(), k.list);
    if (!k.list) {
      // The packet carries the fade after its step, so the drawing follows the update in the same
      // step.
      EXPECT_EQ(rd64(kPacket + 0x50), (u64{static_cast<u16>(k.want.fade)} << 32) | 0x64);
    }
    EXPECT_EQ(cues(o), (k.h ? std::vector<u32>{5} : std::vector<u32>{}));
  }
}

TEST_F(Select, TheScreenScrollsAwayUntilThePhaseIsDown) {
  // The new phase is tested as a signed halfword. 4 becomes 0 and is done, 2 becomes -2 and is
  // done, 5 becomes 1 and is not. 0x8002 wraps to 0x7FFE, which is positive, so the scrolling goes
  // on.
  for (const u16 phase : {u16{8}, u16{5}, u16{4}, u16{2}, u16{0x8002}}) {
    SCOPED_TRACE(phase);
    SetUp();
    wr16(kPhase, phase);
    screen({7, 3, 9, -1, 0, 0});
    const harness::Outcome o = step();
    EXPECT_EQ(rd16(kPhase), static_cast<u16>(phase - 4));
    EXPECT_EQ(record(), (Rec{7, 3, 10, -1, 0, 0}));
    const bool done = static_cast<i16>(phase - 4) <= 0;
    EXPECT_EQ(flags(o), (done ? std::vector<u32>{1} : std::vector<u32>{}));
    // The leave routine is called in the step that brings the phase to 0 or below, not in one
    // after it.
    EXPECT_EQ(to(o, kLeave).size(), done ? 1u : 0u);
    if (done) {
      EXPECT_EQ(to(o, kLeave)[0].a[0], 3u);
    }
  }
}

TEST_F(Select, TheEraseQuestion) {
  // The dim level is the timer before its step x 21 + 2, at most 0x80: 5 gives 107, 6 gives just
  // 128, and 7 would give 149. The load notice uses the stepped timer instead, so the two formulas
  // are not interchangeable.
  const struct {
    i16 choice, timer;
    u32 h;
    Rec want;
    std::vector<u32> cues;
    u64 dim;
  } cases[] = {
      {0, 0, 0, {8, 5, 1, -1, 0, 0}, {}, 2},
      {1, -3, 0, {8, 5, -2, -1, 0, 1}, {}, 0xFFFFFFFFFFFFFFC3ull},  // -61: a signed timer
      {1, 5, 0, {8, 5, 6, -1, 0, 1}, {}, 107},
      {1, 6, 0, {8, 5, 7, -1, 0, 1}, {}, 0x80},        // 128
      {1, 7, 0, {8, 5, 8, -1, 0, 1}, {}, 0x80},        // 149 capped
      {1, 999, 0, {8, 5, 1000, -1, 0, 1}, {}, 0x80},
      {1, 1000, 0, {8, 5, 1000, -1, 0, 1}, {}, 0x80},  // the timer stops at 1000
      {0, 1, 0x2000, {8, 5, 2, -1, 0, 1}, {3}, 23},     // the choice flips
      {1, 1, 0x8000, {8, 5, 2, -1, 0, 0}, {3}, 23},
      {1, 1, 0xA0F0, {8, 5, 2, -1, 0, 0}, {3}, 23},     // the flip wins over the choice
      {1, 1, 0x10, {9, 5, 0, -1, 0, 1}, {5}, 23},       // yes: erase
      {0, 1, 0x10, {2, 5, 8, -1, 0, 0}, {5}, 23},       // no: back
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.choice << " " << k.timer << " " << std::hex << k.h);
    SetUp();
    screen({8, 5, k.timer, -1, 0, k.choice});
    const harness::Outcome o = step(0, k.h);
    EXPECT_EQ(record(), k.want);
    EXPECT_EQ(cues(o), k.cues);
    ASSERT_EQ(to(o, kDim).size(), 1u);
    EXPECT_EQ(to(o, kDim)[0].t[1], k.dim);
    // The label, its line and the yes/no item.
    const auto label = to(o, kLabel);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].a[0], kSp - 0x100);
    EXPECT_EQ(label[0].a[1], 0x523408u);
    // Labels count from 1, so cursor 5 asks for number 6.
    EXPECT_EQ(label[0].a[2], 6u);
    const auto& tx = text_stub::texts();
    ASSERT_GE(tx.size(), 2u);
    // The question and its yes/no item are the last two texts, whatever the screen drawing
    // recorded before them.
    const auto& line = tx[tx.size() - 2];
    EXPECT_EQ(line.format, 0x523488u);
    EXPECT_EQ((std::array<u32, 6>{line.x, line.y, line.a3, line.t0, line.t1, line.t2}),
              (std::array<u32, 6>{0xD2, 0xA4, 10, 4, 5, kSp - 0x100}));
    const auto& yes_no = tx.back();
    EXPECT_EQ(yes_no.format, 0x523498u);
    // The highlight shows the choice the step began with. A flip made in this step appears one
    // step later, since the record is updated with the new value while the text used the old one.
    EXPECT_EQ((std::array<u32, 6>{yes_no.x, yes_no.y, yes_no.a3, yes_no.t0, yes_no.t1, yes_no.t2}),
              (std::array<u32, 6>{0xCC, 0xF6, 10, 8, k.choice == 1 ? 11u : 22u, k.choice == 0 ? 11u : 22u}));
    const auto bar = to(o, kYesNoBar);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ((std::array<u64, 4>{bar[0].a[0], bar[0].a[1], bar[0].a[2], bar[0].a[3]}),
              (std::array<u64, 4>{k.choice != 1 ? 1u : 0u, 0x13D, 0x100, 5}));
  }
}

TEST_F(Select, TheEraseRequestAfterThreeSteps) {
  // The timer stops at 3, and a step that begins with 3 makes the request. The flag is raised one
  // step earlier, when 2 becomes 3. Answer 0 moves on to state 10, and a nonzero one leaves
  // everything as it is, so the request is repeated.
  const struct {
    i16 timer;
    u64 answer;
    Rec want;
    bool flag, asked;
  } cases[] = {
      {0, 0, {9, 5, 1, -1, 0, 1}, false, false},
      {2, 0, {9, 5, 3, -1, 0, 1}, true, false},
      {3, 0, {10, 5, 3, -1, 0, 1}, true, true},
      {3, 2, {9, 5, 3, -1, 0, 1}, true, true},
      {-2, 0, {9, 5, -1, -1, 0, 1}, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.timer);
    SetUp();
    harness::script(kErase, {.v0 = k.answer, .f0 = 0, .writes = {}});
    screen({9, 5, k.timer, -1, 0, 1});
    const harness::Outcome o = step();
    EXPECT_EQ(record(), k.want);
    EXPECT_EQ(flags(o), (k.flag ? std::vector<u32>{1} : std::vector<u32>{}));
    ASSERT_EQ(to(o, kErase).size(), k.asked ? 1u : 0u);
    if (k.asked) {
      EXPECT_EQ(to(o, kErase)[0].a[0], 5u);
    }
    ASSERT_EQ(to(o, kLabel).size(), 1u);
    // This label has its own buffer in the same frame, 0x40 above the one the question uses.
    EXPECT_EQ(to(o, kLabel)[0].a[0], kSp - 0x100 + 0x40);
    ASSERT_EQ(to(o, kDim).size(), 1u);
    // The level is fixed here and does not depend on the timer, which restarted at 0 when the
    // erase was confirmed.
    EXPECT_EQ(to(o, kDim)[0].t[1], 0x80u);
  }
}

TEST_F(Select, WaitingForTheEraseByTheDevicesResult) {
  // Results 1 and 2 clear the byte and move the cursor up to the next entry in use, from 4 to 8,
  // or to 12 when none follows. From 3 on, the byte and the cursor stay. Both ways lead back to
  // state 2 with the timer at 8.
  const struct {
    u64 result;
    i16 cursor;
    Rec want;
    u8 status;
  } cases[] = {
      {0, 4, {10, 4, 7, -1, 0, 0}, 2},
      {1, 4, {2, 8, 8, -1, 0, 0}, 0},    // cleared, on to the next in use
      {2, 8, {2, 12, 8, -1, 0, 0}, 0},   // none after 8: the exit item
      {3, 4, {2, 4, 8, -1, 0, 0}, 2},    // refused: the byte stays
      {9, 4, {2, 4, 8, -1, 0, 0}, 2},
      {~0ull, 4, {2, 8, 8, -1, 0, 0}, 0},  // -1: below 3 as a signed result
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.result);
    SetUp();
    harness::script(kResult, {.v0 = k.result, .f0 = 0, .writes = {}});
    screen({10, k.cursor, 7, -1, 0, 0});
    const harness::Outcome o = step();
    EXPECT_EQ(record(), k.want);
    // Indexed by the cursor the case began with, since the record's cursor may already have moved
    // on.
    EXPECT_EQ(ram(kStatus)[k.cursor], k.status);
    EXPECT_EQ(ram(kStatus)[1], 1);
    EXPECT_EQ(ram(kStatus)[12], 0x5A);
    EXPECT_EQ(flags(o), (std::vector<u32>{1}));
  }
}

TEST_F(Select, NoDeviceClearsEveryStatusByteUntilItComesBack) {
  // A returning device leads to state 1, which reads the status bits again. A choice made in the
  // same step wins over that: ready with H 0x4 ends in state 7. 0x4 counts because the cursor has
  // been put on the exit item.
  const struct {
    u64 ready;
    u32 h;
    i16 state, timer;
    std::vector<u32> cues;
  } cases[] = {{0, 0, 11, 9, {}}, {1, 0, 1, 9, {}}, {1, 0x4, 7, 0, {5}}, {0, 0x100, 7, 0, {5}}, {0, 0x200, 11, 9, {}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.ready);
    SetUp();
    harness::script(kDeviceReady, {.v0 = k.ready, .f0 = 0, .writes = {}});
    wr16(kPhase, 0x7FFE);
    screen({11, 3, 9, -1, 0, 0});
    const harness::Outcome o = step(0, k.h);
    EXPECT_EQ(record(), (Rec{k.state, 12, k.timer, -1, 0, 0}));
    for (u32 i = 0; i < 13; ++i) EXPECT_EQ(ram(kStatus)[i], 0) << i;
    // The phase still rises by 4 and has no upper stop here: 0x7FFE becomes 0x8002, a negative
    // halfword.
    EXPECT_EQ(rd16(kPhase), 0x8002u);
    EXPECT_EQ(cues(o), k.cues);
    EXPECT_EQ(flags(o), (std::vector<u32>{0}));
  }
}

TEST_F(Select, TheTwoNoticesDrawTheirLinesAndGoBackOnAChoice) {
  for (const i16 state : {i16{12}, i16{13}}) {
    for (const u32 h : {0u, 0x10u}) {
      SCOPED_TRACE(testing::Message() << state << " " << h);
      SetUp();
      screen({state, 5, 3, 4, 0, 0});
      const harness::Outcome o = step(0, h);
      // Going back sets the timer to 8 and marked to -1. Without a choice nothing in the record
      // changes, so the notice stays up until it is answered.
      EXPECT_EQ(record(), h ? (Rec{2, 5, 8, -1, 0, 0}) : (Rec{state, 5, 3, 4, 0, 0}));
      EXPECT_TRUE(cues(o).empty());
      EXPECT_EQ(flags(o), (std::vector<u32>{0}));
      const auto f = to(o, kFormat);
      std::vector<u64> ys;
      for (const auto& k : f) ys.push_back(k.a[2]);
      // The first two lines of state 12 share a height because the entry's label is drawn between
      // them, as the one extra text checked below.
      EXPECT_EQ(ys, (state == 12 ? std::vector<u64>{0xB4, 0xB4, 0xD0} : std::vector<u64>{0xB4}));
      EXPECT_EQ(to(o, kPlain).size(), f.size());
      EXPECT_EQ(to(o, kLabel).size(), state == 12 ? 1u : 0u);
      if (state == 12) {
        EXPECT_EQ(to(o, kLabel)[0].a[0], kSp - 0x100 + 0x80);
        const auto& t = text_stub::texts().back();
        EXPECT_EQ((std::array<u32, 7>{t.format, t.x, t.y, t.a3, t.t0, t.t1, t.t2}),
                  (std::array<u32, 7>{0x523488, 0xCE, 0xAC, 10, 4, 0x13, kSp - 0x100 + 0x80}));
      }
    }
  }
}

TEST_F(Select, TheClosingTextFadesInThenOut) {
  // State 14 dims by 16 for each timer step up to 0x80, and its text appears from timer 8 on.
  // State 15 starts each colour byte at 0x40 and takes off 4 a step: timer 15 leaves 4, and from
  // 16 on it is 0. A choice counts once the stepped timer passes 120. In the rows, ~0 for dim
  // means not checked and colour 0 means no text.
  const struct {
    i16 state, timer;
    u32 h;
    Rec want;
    u64 dim, colour;
    std::vector<u32> cues;
  } cases[] = {
      {14, 0, 0, {14, 3, 1, -1, 0, 0}, 0, 0, {}},
      {14, 7, 0, {14, 3, 8, -1, 0, 0}, 0x70, 0, {}},
      {14, 8, 0, {14, 3, 9, -1, 0, 0}, 0x80, 0x58585880, {}},
      {14, 119, 0x10, {14, 3, 120, -1, 0, 0}, 0x80, 0x58585880, {}},
      {14, 120, 0x10, {15, 3, 0, -1, 0, 0}, 0x80, 0x58585880, {5}},  // 121 after the step
      {14, 121, 0x0F, {14, 3, 122, -1, 0, 0}, 0x80, 0x58585880, {}},
      {14, 1000, 0, {14, 3, 1000, -1, 0, 0}, 0x80, 0x58585880, {}},
      {14, -3, 0x10, {14, 3, -2, -1, 0, 0}, 0xFFFFFFFFFFFFFFD0ull, 0, {}},  // -48: a signed timer
      {15, 0, 0, {15, 3, 1, -1, 0, 0}, ~0ull, 0x40404080, {}},
      {15, 15, 0, {15, 3, 16, -1, 0, 0}, ~0ull, 0x04040480, {}},
      {15, 16, 0, {15, 3, 17, -1, 0, 0}, ~0ull, 0x00000080, {}},  // below 0: 0
      {15, 17, 0, {15, 3, 18, -1, 0, 0}, ~0ull, 0x00000080, {}},
      {15, -2, 0, {15, 3, -1, -1, 0, 0}, ~0ull, 0x48484880, {}},  // 0x40 + 8
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.state << " " << k.timer);
    SetUp();
    screen({k.state, 3, k.timer, -1, 0, 0});
    const harness::Outcome o = step(0, k.h);
    EXPECT_EQ(record(), k.want);
    EXPECT_EQ(cues(o), k.cues);
    // For state 15 the rows carry no dim level, so neither the dim call nor the backdrop is
    // checked there.
    if (k.dim != ~0ull) {
      ASSERT_EQ(to(o, kDim).size(), 1u);
      EXPECT_EQ(to(o, kDim)[0].t[1], k.dim);
      EXPECT_EQ(to(o, kBackdrop).size(), 1u);
    }
    const auto f = to(o, kFormat);
    if (k.colour) {
      ASSERT_EQ(f.size(), 10u);
      EXPECT_EQ(f[0].a[1], 0x32u);
      EXPECT_EQ(f[0].a[2], 0x50u);
      EXPECT_EQ(f[0].a[3], sx(static_cast<u32>(k.colour)));
    } else {
      EXPECT_TRUE(f.empty());
    }
    // Leaving happens in the step that takes the timer from 17 to 18, two steps after the text's
    // colour has reached 0.
    const bool back = k.state == 15 && k.want.timer >= 18;
    EXPECT_EQ(to(o, kLeave).size(), back ? 1u : 0u);
  }
}

TEST_F(Select, TheFirstTwoStates) {
  // 0: the list afresh.
  screen({0, 7, 5, 3, 0x20, 1});
  harness::Outcome o = step();
  // Only state, cursor and marked are reset. The timer, the fade and the choice pass through and
  // are dealt with by the next state or left as they are.
  EXPECT_EQ(record(), (Rec{1, 0, 5, -1, 0x20, 1}));
  EXPECT_EQ(flags(o), (std::vector<u32>{0}));
  // 1: the status bytes from the device's bits, the cursor on one in use.
  const struct {
    // 0x0102 puts entries 1 and 8 in use. The search upwards starts at the cursor itself, so 1
    // stays, 0 and 2 move to 1 and 8, and 9 finds nothing and goes to 12.
    u32 bits;
    i16 cursor, want;
  } cases[] = {{0x0102, 0, 1}, {0x0102, 1, 1}, {0x0102, 2, 8}, {0x0102, 9, 12}, {0x1FFF, 11, 11}, {0, 3, 12},
               {0x0102, 12, 12}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cursor);
    SetUp();
    harness::script(kDeviceBits, {.v0 = k.bits, .f0 = 0, .writes = {}});
    screen({1, k.cursor, 5, 3, 0x20, 1});
    o = step();
    EXPECT_EQ(record(), (Rec{2, k.want, 0, 3, 0, 1}));
    // Thirteen bytes are compared, so the 0x5A mark in the last one must be replaced by bit 12.
    for (u32 i = 0; i < 13; ++i) EXPECT_EQ(ram(kStatus)[i], (k.bits >> i) & 1) << i;
    EXPECT_EQ(flags(o), (std::vector<u32>{1}));
  }
}

// What the machine's own code charges (its callees' in their own tests),
// on paths whose charges differ.
TEST_F(Select, ChargedCyclesByPath) {
  // Prologue, dispatch and exit around every handler: 7 + 3 + 2 + 2 + 2 + 4 +
  // 6, the exit's 6.
  constexpr u64 kAround = 32;
  // The first row skips the handler's jump to the exit, which gives 32 - 6 = 26. With the ready
  // query's 7 that is the 33 checked for states outside the table.
  const struct {
    const char* what;
    Rec rec;
    u64 result, open;
    // Matters to state 7 alone: 8 falls to 4 and keeps scrolling, 4 falls to 0 and adds the cycles
    // of the leaving path.
    u16 phase;
    u64 own;
  } cases[] = {
      {"outside the table", {16, 0, 0, 0, 0, 0}, 0, 0, 8, kAround - 6},
      {"the list afresh", {0, 0, 0, 0, 0, 0}, 0, 0, 8, kAround + 6 + 4 + 2},
      {"waiting", {4, 3, 0, 0, 0, 0}, 0, 0, 8, kAround + 2 + 2 + 2 + 2},
      {"refused", {4, 3, 0, 0, 0, 0}, 3, 0, 8, kAround + 2 + 2 + 2 + 2 + 2 + 2},
      {"opened", {4, 3, 0, 0, 0, 0}, 1, 1, 8, kAround + 2 + 2 + 2 + 2 + 4 + 2 + 9 + 2},
      {"not opened", {4, 3, 0, 0, 0, 0}, 1, 0, 8, kAround + 2 + 2 + 2 + 2 + 4 + 2 + 3 + 2},
      {"scrolling", {7, 3, 0, 0, 0, 0}, 0, 0, 8, kAround + 5 + 4 + 2},
      {"scrolled away", {7, 3, 0, 0, 0, 0}, 0, 0, 4, kAround + 5 + 4 + 3 + 2 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    harness::script(kResult, {.v0 = k.result, .f0 = 0, .writes = {}});
    harness::script(kOpenPicture, {.v0 = k.open, .f0 = 0, .writes = {}});
    wr16(kPhase, k.phase);
    screen(k.rec);
    // Taken after the phase and the record are written, as the snapshot is what both measurements
    // below start from.
    const harness::Setup run = setup();
    EXPECT_TRUE(harness::same_in_all_modes(kStep, run));
    EXPECT_EQ(harness::own_cycles(kStep, 0x3E5A98, 0x3E6AA8, run).own, k.own);
    // With only stubs and the ready query's 7 around it, the whole run's.
    if (k.rec.state != 0 && k.rec.state != 7) {
      EXPECT_EQ(harness::run(kStep, harness::Mode::plain, run).cycles, k.own + 7);
    }
  }
}

// The shown picture's choice: without a choice the step leaves at once for
// the common exit; a choice adds the cue's call (3) and the stores with the
// jump to the exit (6).
TEST_F(Select, ThePictureChoiceIsChargedOnlyWhenMade) {
  u64 own[2] = {};
  for (u32 chosen = 0; chosen < 2; ++chosen) {
    SetUp();
    // Cursor and marked differ in both runs, so both draw the picture without the list and the
    // difference comes from the choice alone.
    screen({6, 3, 9, 4, 0x70, 0});
    const harness::Setup run = setup(0, chosen ? 0x10 : 0);
    EXPECT_TRUE(harness::same_in_all_modes(kStep, run));
    own[chosen] = harness::own_cycles(kStep, 0x3E5A98, 0x3E6AA8, run).own;
  }
  EXPECT_EQ(own[1], own[0] + 3 + 6);
}

}  // namespace

TEST_F(Select, CentredLinesHalveTheirSignedWidthTowardZero) {
  // Every message "A\nA": both lines one glyph wide, so the width is that glyph's signed
  // byte; an odd width tells the halving's rounding and its sign.
  struct Case {
    i16 state, timer, choice;
    u32 lines;
  };
  // The states that centre their lines, each with the number of lines it formats. Timers are
  // picked so that no request replaces the notice: state 3 at 0 is well short of asking.
  const Case states[] = {{3, 0, 0, 2}, {8, 1, 0, 2}, {9, 0, 0, 2}, {12, 3, 0, 3}, {13, 3, 0, 1}};
  for (const i8 glyph : {i8{-7}, i8{7}, i8{-128}}) {
    for (const auto& k : states) {
      SCOPED_TRACE(testing::Message() << int{glyph} << " " << k.state);
      SetUp();
      // The string is five bytes: A, a backslash, the letter n, A and the terminator. All messages
      // are alike, so it makes no difference which numbers a state asks for.
      for (u32 m = 0; m < 0xD0; ++m) std::memcpy(ram(kMessages + 5 * m), "A\\nA", 5);
      // The width table starts at the space character, so the entry of A is at 'A' - 0x20 = 0x21.
      ram(0x4572E0 + 'A' - 0x20)[0] = static_cast<u8>(glyph);
      screen({k.state, 5, k.timer, -1, 0, k.choice});
      const harness::Outcome o = step();
      const auto f = to(o, kFormat);
      ASSERT_EQ(f.size(), k.lines);
      // C++ division drops the fraction towards zero: -7 / 2 is -3 and x is 0x143, where an
      // arithmetic shift would give -4 and 0x144. A width of 7 gives 0x13D. -128 gives 0x180; read
      // as unsigned 128 it would give 0x100.
      const u64 x = sx(static_cast<u32>(0x140 - glyph / 2));
      for (const auto& d : f) EXPECT_EQ(d.a[1], x);
    }
  }
}
