// The scripted sequence step 0x3AA8A8 of unit 0x3A8000 (with the harness
// probes): its thirteen modes, the script loop and the command handlers.
// Every other unit is a recording stub, but unit 0x3BC000, whose 0x3BFDD8
// is the test's stand-in (it refuses the scenes of `refused`). The game's
// data are fixtures: the mode table 0x51B7B0 (the thirteen handlers in
// ascending order for modes 0-12), the command table 0x51B7F0 (a case's own,
// else every command to the advance 0x3AB9E4), the choice table 0x51B678,
// the scene table 0x51B488, the script at 0x51B880 and the character list
// of the scene. The routines of this unit it calls run real (0x3A96B0,
// 0x3A9688, 0x3A9680, the frame update 0x3AA640, the track reset 0x3A87E8,
// the track set-up 0x3A82C8 and its front ends, the switches 0x3ABE20 and
// 0x3ABE30 and the getter 0x3ABDC0); the checks are on the step's own calls
// (those at its depth) and stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "generated/units/003bc000/e_003bc000.h"
#include "tests/generated/003a8000/unit_3a8000.h"
#include "tests/generated/common/direct_calls.h"
#include "tests/support/capture_stderr.h"

namespace step_test {

// Holds 64-bit a0 values just as the caller passed them, so a scene number counts as refused only
// when the whole register matches. The set outlives a test, which is why the fixture's SetUp
// clears it.
inline std::set<u64> refused;  // the scenes 0x3BFDD8 answers nonzero for

// Records the call as the plain stubs do, then answers 0x3BFDD8 from `refused`. Other targets of
// the unit keep whatever stub_enter left in v0.
inline void enter_3bc000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3BC000>;
  // Entry numbers count from 1. An entry of 0, or one past the unit's count, becomes target 0
  // instead of reading outside the address table.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  // Read before stub_enter, so the lookup uses the argument the caller passed whatever the stub
  // leaves in the register.
  const u64 a0 = c.gpr[4].lo;
  harness::stub_enter(c, target, d);
  // Must follow stub_enter to be the value left in v0. The refusal has both bit 0 and bit 31 set,
  // so it is nonzero without being a plain 1.
  if (target == 0x3BFDD8) c.gpr[2].lo = refused.count(a0) ? 0x80000001u : 0;
}

}  // namespace step_test

void unit_003bc000(EeContext& c, u32 e, u32 d) { step_test::enter_3bc000(c, e, d); }
HARNESS_UNIT_STEP(003bc000)

namespace {

using namespace unit_test;
using namespace direct_calls;
using L = kit::UnitInfo<0x3A8000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
// The step lowers sp by 0x1A0, so its locals lie from 0x1EFE60 up. The tests read them there after
// the run, and kResult is the word that matches the answer in v0.
constexpr u32 kFrame = kSp - 0x1A0, kResult = kFrame + 0xF0;
constexpr u32 kStep = 0x3AA8A8, kAdvance = 0x3AB9E4;
constexpr u32 kModes = 0x51B7B0, kCommands = 0x51B7F0, kChoice = 0x51B678, kScenes = 0x51B488;
constexpr u32 kScript = 0x51B880, kText = 0x51B790, kCharList = 0x660000;
constexpr u32 kP0 = 0x879640, kP1 = 0x884EE0, kPose = 0x8D78C8, kSlots = 0x440940, kControl = 0x8D7DE0;
constexpr u32 kTask = 0x630000, kList = 0x650000, kTracks = 0x8D5E20, kCamera = 0x415808, kPointVec = 0x5F6280;
constexpr u32 kObj[2] = {0x640000, 0x640100};
// Any nonzero argument gives player 1's record, so it can be called with a player number or a
// masked bit.
constexpr u32 rec(u32 p) { return p ? kP1 : kP0; }
// Turns a signed offset from gp into an address. For example g(-0x63B8) is 0x5FD0F0 - 0x63B8 =
// 0x5F6D38. The offsets used here fall inside the 0x8000 bytes below gp that world() clears and
// memory() lists.
constexpr u32 g(i32 off) { return static_cast<u32>(static_cast<i32>(kGp) + off); }
constexpr u32 kMode = g(-0x63B8), kTimer = g(-0x63B4), kCursor = g(-0x63BC), kEnd = g(-0x63B0);
constexpr u32 kListPtr = g(-0x63AC), kCount = g(-0x63A8), kWordA4 = g(-0x63A4), kWordA0 = g(-0x63A0);
constexpr u32 kH9C = g(-0x639C), kHold = g(-0x639A), kNextKind = g(-0x6E7C), kChoice1 = g(-0x6E88);
constexpr u32 kChoice2 = g(-0x6E86), kFade = g(-0x6E80), kH84 = g(-0x6E84), kSceneNo = g(-0x743A);
constexpr u32 k7434 = g(-0x7434), kButtons = g(-0x7414), k7420 = g(-0x7420), k71E0 = g(-0x71E0);
constexpr u32 k6934 = g(-0x6934), k7200 = g(-0x7200), k71D0 = g(-0x71D0), kScale = g(-0x7DD4);
constexpr u32 k63CC = g(-0x63CC), k63BE = g(-0x63BE), k6E56 = g(-0x6E56);

// Mode handlers in ascending order: the table gives them modes 0-12.
constexpr u32 kModeHandlers[13] = {0x3AA958, 0x3AA990, 0x3AA9D4, 0x3AAA6C, 0x3AAAA0, 0x3AAAC4, 0x3AAEB4,
                                   0x3AAF34, 0x3AAFAC, 0x3AAFF4, 0x3ABA8C, 0x3ABAE8, 0x3ABB28};
// Handler addresses that a test puts into command table slots. Which command number reaches a
// handler is up to the test, except where the handler itself looks at the number, as kFadeHandler
// does.
constexpr u32 kFadeHandler = 0x3AB2E4, kChar0 = 0x3AB07C, kChar1 = 0x3AB14C, kPoint = 0x3AB3C0, kView = 0x3AB644;
constexpr u32 kHoldTask = 0x3AB37C, kKept = 0x3AB2C0, kH84Handler = 0x3AB8B0;

// One script record of five halfwords, 10 bytes in guest memory. The time is compared as a signed
// halfword with the clock, and a command of 0xFFFF ends the script. The field order must stay as
// it is, because tests fill it by position and world() writes it out in this order.
struct Rec {
  u16 time, command, a0 = 0, a1 = 0, a2 = 0;
};

// The scene 5 of the choice byte at index 3: its entry names the script and the list.
constexpr u8 kSceneA = 5, kSceneB = 7;
// With the top bit set, a sign-extending load can be told from a zero-extending one: mode 5 must
// pass 0x8123 on, not 0xFFFFFFFFFFFF8123.
constexpr u16 kSceneNumber = 0x8123;  // halfword +4 of scene A's entry, sign bit set

// The starting state for one call of the step. The defaults take the long road (next kind 3),
// choose scenes A and B, and list two characters, the second with a negative variant, before an
// end entry. A test names the fields it cares about, in declaration order as designated
// initializers require.
struct World {
  u16 mode = 0;
  u32 timer = 0;
  u16 hold = 0;
  u32 next_kind = 3;
  u16 choice1 = 3, choice2 = 4;
  u16 fade = 6;
  u16 count = 3;    // gp-0x63A8
  u32 buttons = 0;  // gp-0x7414
  std::vector<Rec> script = {};
  std::vector<std::pair<u16, u16>> chars = {{0x0003, 0x0001}, {0x0002, 0xFFFF}, {0xFFFF, 0}};
  std::vector<std::pair<u32, u32>> commands = {};  // command table slots
};

// A byte that depends on its own address, so a check can compute what untouched memory must still
// hold without keeping a copy. The sum is cut to 8 bits: address 0x630000 gives 0x41 and 0x630001
// gives 0x48.
u8 pattern(u32 addr) { return static_cast<u8>(addr * 7 + (addr >> 8) * 3 + 0x41); }
void fill(u32 at, u32 n) {
  for (u32 i = 0; i < n; ++i) ram(at + i)[0] = pattern(at + i);
}
constexpr u32 kRecBytes = 0x1000;

// Writes the whole fixture. Wide areas are filled first and single fields are written over them
// afterwards, so moving a fill below the fields it covers would wipe those fields.
void world(const World& w) {
  std::memset(ram(kGp - 0x8000), 0, 0x8000);
  // Covers 0x51B400 to 0x51BA00, which holds the scene, choice, mode and command tables and the
  // script, so it must come before them. Choice bytes that are not set below keep the pattern, and
  // the test for indices 263 to 272 relies on that.
  fill(0x51B400, 0x600);
  for (u32 i = 0; i < 13; ++i) wr32(kModes + 4 * i, kModeHandlers[i]);
  // Commands 0 to 32 have a slot, and the last one ends at 0x51B874, just below the script at
  // 0x51B880. A command a test does not map therefore goes straight on to the next record.
  for (u32 i = 0; i < 33; ++i) wr32(kCommands + 4 * i, kAdvance);
  for (const auto& [n, h] : w.commands) wr32(kCommands + 4 * n, h);
  // Choice bytes: index 3 -> scene A, 4 -> scene B, 264-271 (index & 0xFF) not used as bytes here.
  ram(kChoice + 3)[0] = kSceneA;
  ram(kChoice + 4)[0] = kSceneB;
  for (u8 s : {kSceneA, kSceneB}) {
    // A scene entry is 12 bytes: the script pointer at +0, the scene number at +4 and the list
    // pointer at +8. Scene 5 therefore lies at 0x51B488 + 60 = 0x51B4C4.
    const u32 e = kScenes + 12 * s;
    wr32(e, kScript);
    wr16(e + 4, s == kSceneA ? kSceneNumber : 0x0777);
    // Both scenes share the script, but scene B's list starts 0x20 bytes on and keeps the pattern.
    // That leaves room for eight entries of 4 bytes in scene A's list before the two would
    // overlap.
    wr32(e + 8, kCharList + (s == kSceneA ? 0 : 0x20));
  }
  std::memset(ram(kScript), 0x7F, 0x100);  // records after the fixture's wait (time 0x7F7F)
  // Record i starts at kScript + 10 * i, which is why the tests expect a cursor of kScript + 20
  // after two records have run. The 0x100 bytes prepared above bound the script's length at 25
  // records.
  for (u32 i = 0; i < w.script.size(); ++i) {
    const Rec& r = w.script[i];
    const u16 h[5] = {r.time, r.command, r.a0, r.a1, r.a2};
    for (u32 k = 0; k < 5; ++k) wr16(kScript + 10 * i + 2 * k, h[k]);
  }
  fill(kCharList, 0x40);
  // An entry is a character halfword followed by a variant halfword, and a negative character ends
  // the list. The fill before this loop would erase the entries if it came later.
  for (u32 i = 0; i < w.chars.size(); ++i) {
    wr16(kCharList + 4 * i, w.chars[i].first);
    wr16(kCharList + 4 * i + 2, w.chars[i].second);
  }
  for (u32 p = 0; p < 2; ++p) {
    fill(rec(p), kRecBytes);
    // The second filled piece of a player record lies 0xB000 bytes in. The two records are 0xB8A0
    // bytes apart, so player 0's piece ends before player 1's record starts.
    fill(rec(p) + 0xB000, 0x100);
    wr16(rec(p) + 0x20, static_cast<u16>(p));
    wr32(rec(p) + 0xC0, kObj[p]);
  }
  // One fill covers both display objects, since the second starts 0x100 bytes after the first.
  fill(kObj[0], 0x200);
  std::memset(ram(kTracks), 0, 0x80);
  wr32(kList, 0);
  fill(kPose, 24);
  fill(kSlots - 0x40, 0x100);
  fill(kTask, 0x80);
  fill(kCamera, 0x40);
  // This vector lies at gp - 0x6E70, inside the area cleared at the top of the function, so it has
  // to be filled after that clear.
  fill(kPointVec, 8);
  // A value that is neither 0 nor 1, the two values the switches 0x3ABE30 and 0x3ABE20 leave here.
  // A test can then tell that neither of them has run.
  wr32(kControl, 0x7777);
  // The step's frame lies within these 0x200 bytes. With the pattern below, a frame field the step
  // leaves alone still holds pattern bytes, which the point block test checks.
  fill(kSp - 0x200, 0x200);
  wr16(kMode, w.mode);
  wr32(kTimer, w.timer);
  wr16(kHold, w.hold);
  wr32(kNextKind, w.next_kind);
  wr16(kChoice1, w.choice1);
  wr16(kChoice2, w.choice2);
  wr16(kFade, w.fade);
  wr32(kButtons, w.buttons);
  wr32(kCursor, kScript);
  wr32(kListPtr, kCharList);
  wr16(kCount, w.count);
  wr32(k7420, 0x4242);
  wr32(kScale, 0x3F800000);  // 1.0
  wr16(k6E56, 0);
  // Marks a byte just above address 0. When no task record is free the handler gets a pointer of
  // 0, and this byte must still be 0x99 afterwards.
  ram(0x10)[0] = 0x99;
}

// Address and length of the stores a call may make, given to the harness with each setup. The list
// serves all modes together, so a test that needs a field to stay unchanged has to check it on its
// own.
Spans writes() {
  Spans w = {{kMode, 2},   {kTimer, 4},  {kCursor, 4},   {kEnd, 2},     {kListPtr, 4}, {kCount, 2},
             {kWordA4, 4}, {kWordA0, 4}, {kH9C, 2},      {kHold, 2},    {kChoice1, 2}, {kFade, 2},
             {kH84, 2},    {kSceneNo, 2}, {k7434, 2},    {k71E0, 4},    {k6934, 4},    {k7200, 4},
             {k71D0, 4},   {k63CC, 2},   {k63BE, 2},     {kPose, 24},   {kSlots, 8},   {kSlots + 0x60, 8},
             {kTask, 0x80}, {kTracks, 0x80}, {kControl, 4}};
  for (u32 o : kObj) w.push_back({o + 0x24, 4});
  for (u32 p = 0; p < 2; ++p) {
    const u32 r = rec(p);
    // Offsets within a player record, added to both players' bases below. The entries from 0xB000
    // up belong to the second filled piece of the record.
    const std::pair<u32, u32> fields[] = {{0x04, 12}, {0x18, 6}, {0x22, 2}, {0x28, 2}, {0x3C, 2}, {0x40, 2},
                                          {0xB8, 4},  {0xC0, 4}, {0x127, 1}, {0x51C, 4}, {0x524, 4},
                                          {0xB052, 2}, {0xBC, 2}, {0xC4, 4}, {0xB06C, 0x20}};
    for (const auto& [off, n] : fields) w.push_back({r + off, n});
  }
  return w;
}

// The memory kept in an outcome. Game copies these regions back by index, so the list must give
// the same regions, order and sizes on each call.
std::vector<harness::Region> memory() {
  return {{ram(kGp - 0x8000), 0x8000}, {ram(kP0), kRecBytes},  {ram(kP1), kRecBytes},
          {ram(kP0 + 0xB000), 0x100},  {ram(kP1 + 0xB000), 0x100}, {ram(kPose), 24},
          {ram(kSlots - 0x40), 0x100}, {ram(kTask), 0x80},     {ram(kSp - 0x200), 0x200},
          {ram(0), 0x40},              {ram(kTracks), 0x80},   {ram(kObj[0]), 0x200},
          {ram(kControl), 4}};
}

// The world is captured by value because the init function runs later and can run more than once,
// one time for each mode. `more` comes after world(), so a test can overwrite any part of the
// fixture with it.
harness::Setup setup(const World& w, std::function<void()> more = {}) {
  return {.init = from_marked(kSp, kGp,
                              [w, more](EeContext&) {
                                world(w);
                                if (more) more();
                              }),
          .memory = memory(),
          .writes = writes()};
}

// Takes the calls made at the step's own depth and drops those that its real subroutines make, so
// the list does not change with their inner workings.
std::vector<u32> targets(const harness::Outcome& o) {
  std::vector<u32> t;
  for (const harness::StubCall& k : direct(o)) t.push_back(k.target);
  return t;
}
// The prologue's stub calls: 0x3712C0 (a0 = 0x880000) unless the next kind is 12 or 13, then 0x3AC018.
std::vector<Call> prologue(bool short_road) {
  if (short_road) return {{0x3AC018}};
  return {{0x3712C0, {0x880000}}, {0x3AC018}};
}
// Joins two call lists in order, working on a copy of the left one. The right side has to be
// written as std::vector<Call>{...}, since a bare braced list cannot be an operand of +.
std::vector<Call> operator+(std::vector<Call> a, const std::vector<Call>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Checks sp and ra by value, then compares the other registers with their marked values. The list
// names those left out of that comparison: results, arguments and temporaries, which a callee may
// change, as well as sp, ra and gp.
testing::AssertionResult saved_registers_back(const harness::Outcome& o) {
  if (o.ctx.gpr[sp].lo != kSp) return testing::AssertionFailure() << "sp " << std::hex << o.ctx.gpr[sp].lo;
  if (o.ctx.gpr[ra].lo != 0x1000) return testing::AssertionFailure() << "ra " << std::hex << o.ctx.gpr[ra].lo;
  return harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at, sp,
                                         gp, ra});
}

// Successive calls over the state the previous one left.
class Game {
 public:
  // Nothing runs here. The fixture and the extra writes are kept for the first step, which builds
  // the memory from them.
  explicit Game(const World& w, std::function<void()> more = {}) : first_(w), more_(std::move(more)) {}
  // A call in the three modes, or (fast) the plain run alone.
  harness::Outcome step(bool fast = false) {
    harness::Setup s = setup(first_, more_);
    // The snapshot is empty before the first call only, so world() runs once in a game and later
    // calls start from what the previous one left.
    if (!snap_.empty()) {
      // The snapshot is copied into the function, so each run of the same step starts from the
      // same bytes even though snap_ is replaced afterwards. Only the regions in memory() are put
      // back; the tables, the script and the character list are not written again here.
      s.init = from_marked(kSp, kGp, [snap = snap_](EeContext&) {
        const std::vector<harness::Region> m = memory();
        for (u32 i = 0; i < m.size(); ++i) std::memcpy(m[i].data, snap[i].data(), m[i].size);
      });
    }
    // The fast form checks no agreement between modes. It is there for loops of hundreds or
    // thousands of calls, whose first and last calls still go through checked_run.
    harness::Outcome o = fast ? harness::run(kStep, harness::Mode::plain, s) : harness::checked_run(kStep, s);
    snap_ = o.memory;
    return o;
  }

 private:
  World first_;
  std::function<void()> more_;
  std::vector<std::vector<u8>> snap_;
};

// Gives each test the same start: no scene refused, and an answer of 0 from the stubs whose answer
// steers the step. A test that scripts a further target should add it to the list below, or its
// script would reach later tests.
class Step : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    step_test::refused.clear();
    // Scripts outlive a test: every target a test scripts starts plain.
    for (u32 t : {0x3712C0u, 0x39A120u, 0x3AD678u, 0x345780u, 0x367310u, 0x368288u, 0x368218u, 0x3ADFA8u,
                  0x3ADFB0u, 0x39B1E0u})
      harness::script(t, {.v0 = 0});
    harness::script(0x3AF528, {.v0 = kList});  // the model's track list: no entry
  }
};

// ---- the result and the mode table ----

TEST_F(Step, AModeOutsideZeroToTwelveEndsWithOneAfterThePrologueOnly) {
  // 13 is the first value past the table, and 0x7FFF is the largest positive halfword. 0x8000 and
  // 0xFFFF are negative as signed halfwords, so both sides of the range check are tried.
  for (u16 mode : {u16{13}, u16{0x7FFF}, u16{0xFFFF}, u16{0x8000}}) {
    for (u32 kind : {12u, 3u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " kind " << kind);
      // The hold starts at 0x8001 so that its clearing shows, and the timer at 0x1234 so that a
      // stray count would show.
      const harness::Setup s = setup({.mode = mode, .timer = 0x1234, .hold = 0x8001, .next_kind = kind});
      const harness::Outcome o = harness::checked_run(kStep, s);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      expect_calls(o, prologue(kind == 12));
      EXPECT_EQ(rd16(kMode), mode);
      EXPECT_EQ(rd32(kTimer), 0x1234u);
      EXPECT_EQ(rd16(kHold), 0) << "cleared before the dispatch";
      EXPECT_EQ(rd16(k63CC), 0) << "0x3A96B0 with a0 = 0";
      EXPECT_EQ(rd32(kResult), 1u);
      EXPECT_TRUE(saved_registers_back(o));
      // Entry block 25, (0x3712C0's call 3 and its return point 1,) 0x3AC018's call 2, 0x3A96B0's 3 and its
      // own 2, the dispatch 4, the branch to the exit 2, the exit 13.
      EXPECT_EQ(o.cycles, (kind == 12 ? 25u : 25u + 3u + 1u) + 2u + 3u + 2u + 4u + 2u + 13u);
    }
  }
}

TEST_F(Step, TheModeTableDecidesTheHandler) {
  // Mode 4 through a slot naming mode 11's handler: the skip count-down runs.
  const harness::Outcome o =
      harness::checked_run(kStep, setup({.mode = 4, .timer = 9}, [] { wr32(kModes + 16, kModeHandlers[11]); }));
  // The values separate the two handlers: mode 4's own would have set the timer to 600 and the
  // mode to 6, while mode 11's counts 9 down to 8 and sets the hold.
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kTimer), 8u);
  EXPECT_EQ(rd16(kHold), 1);
  EXPECT_EQ(rd16(kMode), 4);
}

// ---- modes 0-4 ----

TEST_F(Step, ModeZeroTakesTheShortRoadForKindsTwelveAndThirteen) {
  // The kind is compared as a full word. 11 and 14 mark the two edges, and 0x8000000C shares its
  // low bits with 12 yet must take the long road. On that road the timer keeps its 0x55.
  const struct {
    u32 kind;
    u16 mode;
    u32 timer;
  } cases[] = {{12, 1, 2}, {13, 1, 2}, {11, 2, 0x55}, {14, 2, 0x55}, {0x8000000C, 2, 0x55}, {0, 2, 0x55}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 0, .timer = 0x55, .next_kind = k.kind}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    const bool short_road = k.kind == 12 || k.kind == 13;
    expect_calls(o, prologue(short_road) + std::vector<Call>{{0x346600}});
    EXPECT_EQ(rd16(kMode), k.mode);
    EXPECT_EQ(rd32(kTimer), k.timer);
    // Prologue and dispatch as above (the jump 6), mode 0's call 2 and test 6, the timer store 3 on the
    // short road, the jump to the exit 2, the exit 13.
    EXPECT_EQ(o.cycles, (short_road ? 25u : 29u) + 2u + 3u + 2u + 4u + 6u + 2u + 6u + (short_road ? 3u : 0u) +
                            2u + 13u);
  }
}

TEST_F(Step, ModeOneShowsTheCaptionForTwoFramesThenLoads) {
  // The caption is drawn on the leaving call too, so a timer of 2 gives three drawings: 2 to 1, 1
  // to 0, then 0 to -1 and mode 5. A timer of 0x80000000 steps to 0x7FFFFFFF and stays, which a
  // test on the sign of the old value would get wrong.
  const struct {
    u32 timer;
    u16 mode;
    u32 after;
  } cases[] = {{2, 1, 1}, {1, 1, 0}, {0, 5, 0xFFFFFFFF}, {0x80000000, 1, 0x7FFFFFFF}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.timer);
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 1, .timer = k.timer, .next_kind = 12}));
    std::vector<Call> want = prologue(true) + std::vector<Call>{{0x3C6C60, {kText, 10, 5, 405}}};
    if (k.mode == 5) want.push_back({0x3992C8, {1}});
    expect_calls(o, want);
    const std::vector<harness::StubCall> d = direct(o);
    // The short prologue makes a single call, so index 1 is the caption call. Its fifth and sixth
    // arguments travel in t0 and t1, outside the four that expect_calls was given above.
    EXPECT_EQ(d[1].t[0], 416u);
    EXPECT_EQ(d[1].t[1], 0u);
    EXPECT_EQ(rd16(kMode), k.mode);
    EXPECT_EQ(rd32(kTimer), k.after);
  }
}

// The second scene is asked about only after the first has been refused. In the case that refuses
// scene B alone, 0x3BFDD8 must therefore be called once. When both are refused the step does not
// stop but goes on with the first scene and leaves the choice at 3.
TEST_F(Step, ModeTwoTakesTheSecondChoiceOnlyWhenTheFirstIsRefusedAndTheSecondIsNot) {
  const struct {
    const char* what;
    std::set<u64> refused;
    bool asks_second;
    u16 choice_after;
    u64 scene;
  } cases[] = {
      {"first accepted", {}, false, 3, kSceneA},
      {"first accepted, second refused", {kSceneB}, false, 3, kSceneA},
      {"only the first refused", {kSceneA}, true, 4, kSceneB},
      {"both refused: the first stays", {kSceneA, kSceneB}, true, 3, kSceneA},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    step_test::refused = k.refused;
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 2, .choice1 = 3, .choice2 = 4}));
    std::vector<Call> want = prologue(false) + std::vector<Call>{{0x3BFDD8, {kSceneA}}};
    if (k.asks_second) want.push_back({0x3BFDD8, {kSceneB}});
    want = want + std::vector<Call>{{0x3BFD68, {k.scene}}, {0x3AD240}};
    expect_calls(o, want);
    EXPECT_EQ(rd16(kChoice1), k.choice_after);
    EXPECT_EQ(rd16(kMode), 3);
  }
}

TEST_F(Step, ModeTwoStartsShortForChoiceIndices264To271) {
  for (u16 index : {u16{263}, u16{264}, u16{271}, u16{272}}) {
    SCOPED_TRACE(index);
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 2, .choice1 = index, .choice2 = 4}));
    // The scene byte is read as signed. Index 264 lies at 0x51B780, where the pattern is 0xE6, so
    // scene -26 is expected, while index 271 holds 0x17 and gives 23. Nothing is refused here, so
    // the question is put once.
    const u64 scene = sx(static_cast<i8>(pattern(kChoice + index)));
    std::vector<Call> want = prologue(false) + std::vector<Call>{{0x3BFDD8, {scene}}, {0x3BFD68, {scene}}};
    const bool short_start = index >= 264 && index <= 271;
    if (short_start)
      want = want + std::vector<Call>{{0x3992C8, {0}}, {0x39C7D8, {2}}};
    else
      want.push_back({0x3AD240});
    expect_calls(o, want);
    EXPECT_EQ(rd16(kMode), short_start ? 4 : 3);
  }
}

TEST_F(Step, ModeThreeWaitsForTheLoaderThenLoadsTheScene) {
  // Any nonzero answer counts as ready, including one that is negative as a word. With 0 the mode
  // stays at 3 and the call ends after the question.
  for (u64 ready : {u64{0}, u64{1}, sx(0x80000000)}) {
    SCOPED_TRACE(ready);
    harness::script(0x3AD678, {.v0 = ready});
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 3}));
    std::vector<Call> want = prologue(false) + std::vector<Call>{{0x3AD678}};
    if (ready) want = want + std::vector<Call>{{0x3753A8}, {0x39A168, {0, 600}}};
    expect_calls(o, want);
    EXPECT_EQ(rd16(kMode), ready ? 5 : 3);
    EXPECT_EQ(rd16(k7434), ready ? 1 : 0);
  }
}

TEST_F(Step, ModeFourFadesInWithKindSix) {
  const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 4, .fade = 0x99}));
  expect_calls(o, prologue(false) + std::vector<Call>{{0x39A118, {6}}});
  EXPECT_EQ(rd16(kFade), 6);
  EXPECT_EQ(rd16(kMode), 6);
  EXPECT_EQ(rd32(kTimer), 600u);
  // The 29 is the prologue with 0x3712C0's call and return, 25 + 3 + 1. Then follow 2 for
  // 0x3AC018, 3 + 2 for 0x3A96B0, 4 + 6 for the dispatch, 5 + 3 in mode 4 itself and 13 for the
  // exit, 67 in all.
  EXPECT_EQ(o.cycles, 29u + 2u + 3u + 2u + 4u + 6u + 5u + 3u + 13u);
}

// ---- mode 5: the scene ----

u16 old16(u32 at) { return static_cast<u16>(pattern(at) | pattern(at + 1) << 8); }

// Follows one full scene load in call order. The scene comes from choice 3, its entry supplies the
// script, scene number and list, and the list drives first the character loads and then the slot
// loads. Only after the rest of the set-up does the fade start and the mode become 6.
TEST_F(Step, ModeFiveLoadsTheSceneThePosesAndThePlayersThenFadesIn) {
  // The two answers can be followed through the step. The first must arrive unchanged as the third
  // argument of 0x3AF540 and 0x3AFDA8, and the second must end up at +0x28 of both player records.
  harness::script(0x367310, {.v0 = sx(0x8000ABCD)});
  harness::script(0x368288, {.v0 = 0x4321});
  const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 5, .choice1 = 3, .count = 0}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  const u64 r = sx(0x8000ABCD), scene = kSceneNumber;  // zero-extended
  // 0x3A9688 (real) keeps the scene + 2 and 0x3A9680 (real) gives it back.
  std::vector<Call> want = prologue(false) + std::vector<Call>{
      {0x346600}, {0x343F88}, {0x353D58}, {0x353DB0}, {0x353658}, {0x353E08}, {0x3533F8, {kSceneA}},
      {0x3C1C90}, {0x3B8ED8}, {0x392E00, {kSceneA + 2}}, {0x393708, {0x4242}}, {0x363FB8, {kSceneA + 2}},
      {0x3AE1E8},
      // Characters 3 (variant 1) and 2 (variant -1: choice 3 & 6); the third entry ends the list.
      {0x35C8D0, {kP0, 3, 1}}, {0x367450, {kP0}}, {0x367310, {0}}, {0x3AF540, {kP0, 0, r}}, {0x3AFDA8, {0, 0, r}},
      {0x35C8D0, {kP1, 2, 2}}, {0x367450, {kP1}}, {0x367310, {1}}, {0x3AF540, {kP1, 0, r}}, {0x3AFDA8, {1, 1, r}},
      // The slot words from the pose records (variant -1 there: choice 3 & 7).
      {0x35C8D0, {kP0, 3, 1}}, {0x368168, {kP0}}, {0x35C8D0, {kP1, 2, 3}}, {0x368168, {kP1}},
      {0x3420C8, {4}}, {0x368288, {sx(static_cast<i16>(old16(kP0 + 0x28)))}},
      {0x368288, {sx(static_cast<i16>(old16(kP1 + 0x28)))}},
      {0x367938, {scene}}, {0x3645D8, {0}}, {0x3645D8, {1}}, {0x3645D8, {2}}, {0x340070, {scene}},
      {0x3D3630, {scene}}, {0x366DB0, {scene}}, {0x38D508}, {0x373380, {kP0}}, {0x373380, {kP1}},
      {0x373038, {kP0, kP1}}, {0x38C0F0}, {0x3963C0, {0, kP0, kP1}}, {0x344BE0}, {0x3A7198}, {0x3A6BD0},
      {0x3ADFA8}, {0x3992C8, {0}}, {0x39A118, {6}}};
  expect_calls(o, want);
  EXPECT_EQ(rd16(kMode), 6);
  EXPECT_EQ(rd32(kTimer), 600u);
  EXPECT_EQ(rd16(kFade), 6);
  EXPECT_EQ(rd32(kCursor), kScript);
  EXPECT_EQ(rd16(kSceneNo), kSceneNumber);
  EXPECT_EQ(rd32(kListPtr), kCharList);
  // Started at 0, so the count equals the two characters loaded; the end entry is not counted.
  EXPECT_EQ(rd16(kCount), 2);
  EXPECT_EQ(rd16(k63BE), kSceneA + 2);
  EXPECT_EQ(rd32(k71E0), 1u);
  for (u32 w : {k6934, k7200, kWordA4, kWordA0}) EXPECT_EQ(rd32(w), 0u);
  EXPECT_EQ(rd16(kH9C), 0);
  EXPECT_EQ(rd16(kEnd), 0);
  // The halfword at +8 of each 12-byte pose record is not written and must keep its pattern. The
  // second record has variant 3, although the character was loaded with variant 2, because this
  // part masks the choice with 7.
  const u16 pose[2][6] = {{0, 3, 1, 0, old16(kPose + 8), 0}, {0, 2, 3, 0, old16(kPose + 20), 0}};
  for (u32 i = 0; i < 2; ++i)
    for (u32 h = 0; h < 6; ++h) EXPECT_EQ(rd16(kPose + 12 * i + 2 * h), pose[i][h]) << i << " +" << 2 * h;
  // Each player has a slot of two words, the character and the variant, and the slots lie 0x60
  // bytes apart.
  EXPECT_EQ(rd32(kSlots), 3u);
  EXPECT_EQ(rd32(kSlots + 4), 1u);
  EXPECT_EQ(rd32(kSlots + 0x60), 2u);
  EXPECT_EQ(rd32(kSlots + 0x64), 3u);
  for (u32 p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    const u32 R = rec(p);
    EXPECT_EQ(ram(R + 0x127)[0], 0);
    for (u32 off : {0x40u, 0x1Au, 0x3Cu}) EXPECT_EQ(rd16(R + off), 0x8000) << off;
    for (u32 off : {0x04u, 0x08u, 0x0Cu, 0x51Cu, 0x524u}) EXPECT_EQ(rd32(R + off), 0u) << off;
    EXPECT_EQ(rd16(R + 0x18), 0);
    EXPECT_EQ(rd16(R + 0x1C), 0);
    EXPECT_EQ(rd16(R + 0x22), p);
    // The old halfword at +0x28 goes to 0x368288 sign-extended, and the scripted answer 0x4321
    // comes back in its place.
    EXPECT_EQ(rd16(R + 0x28), 0x4321);
  }
  EXPECT_TRUE(saved_registers_back(o));
}

TEST_F(Step, ModeFiveCharacterListRules) {
  // The cases pin how the list is walked: players take turns, a negative character stops the walk
  // and so does the fourth load, and a negative variant is replaced from the choice. With choice
  // 0x7F that gives 0x7F & 6 = 6 for character 2 and 0x7F & 7 = 7 for the others.
  const struct {
    const char* what;
    std::vector<std::pair<u16, u16>> chars;
    u16 choice;
    std::vector<std::vector<u64>> loads;  // 0x35C8D0 calls of the character loop
  } cases[] = {
      {"a negative first entry loads nothing", {{0xFFFF, 5}, {3, 3}}, 3, {}},
      {"character 2 takes the choice & 6, others & 7", {{2, 0x8000}, {5, 0xFFFF}, {0xFFFE, 0}}, 0x7F,
       {{kP0, 2, 6}, {kP1, 5, 7}}},
      {"a variant of 0 is kept, not taken from the choice", {{2, 0}, {5, 0}, {0xFFFF, 0}}, 0x7F,
       {{kP0, 2, 0}, {kP1, 5, 0}}},
      {"zero is a character; five entries stop after four", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, 1,
       {{kP0, 0, 1}, {kP1, 1, 2}, {kP0, 2, 3}, {kP1, 3, 4}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o =
        harness::checked_run(kStep, setup({.mode = 5, .choice1 = k.choice, .count = 0x10, .chars = k.chars}, [] {
          // Choices 0x7F and 1 would otherwise read pattern bytes. Naming scene A there makes the
          // step read the list that world() wrote from `chars`.
          ram(kChoice + 0x7F)[0] = kSceneA;
          ram(kChoice + 1)[0] = kSceneA;
        }));
    std::vector<std::vector<u64>> loads;
    // Both loading loops come before 0x3420C8, so this flag closes the collection. It also shows
    // that the step got past the loops when the list was empty.
    u32 seen3420 = 0;
    for (const harness::StubCall& c : direct(o)) {
      if (c.target == 0x3420C8) seen3420 = 1;
      if (c.target == 0x35C8D0 && !seen3420) {
        // The character loop's loads come before 0x368168's; those of the slot loop follow 0x3AE1E8.
        loads.push_back({c.a[0], c.a[1], c.a[2]});
      }
    }
    // The last two loads are the slot loop's.
    ASSERT_GE(loads.size(), 2u);
    // Drops the slot loop's loads and keeps the character loop's. With two characters in the list,
    // four loads are collected and the first two remain; with a negative first entry nothing
    // remains.
    loads.resize(loads.size() - 2);
    EXPECT_EQ(loads, k.loads);
    // Starting from 0x10 shows that the loop adds to the count and does not set it: two loads give
    // 0x12.
    EXPECT_EQ(rd16(kCount), 0x10 + k.loads.size());
    EXPECT_TRUE(seen3420) << "steps 9-16 still run";
    EXPECT_EQ(rd16(kMode), 6);
    if (k.loads.empty()) {
      // Pose record 0 from an entry of 0 or less: character and variant 0.
      EXPECT_EQ(rd16(kPose + 2), 0);
      EXPECT_EQ(rd16(kPose + 4), 0);
    }
  }
}

// The character loop's own charges, one entry then the end: a variant of 0
// or more skips both choice tests, a negative one takes the character test
// and, for character 2, the narrower mask too.
TEST_F(Step, ModeFiveCharacterLoopChargesByTheVariantsPath) {
  const struct {
    const char* what;
    std::vector<std::pair<u16, u16>> chars;
    u64 own;
  } cases[] = {
      {"a variant of 0 or more", {{2, 5}, {0xFFFF, 0}}, 41},
      {"a variant of -32768 for character 2", {{2, 0x8000}, {0xFFFF, 0}}, 41 + 4},
      {"a variant of -2 for character 5", {{5, 0xFFFE}, {0xFFFF, 0}}, 41 + 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto w = setup({.mode = 5, .choice1 = 0x7F, .count = 0x10, .chars = k.chars}, [] {
      ram(kChoice + 0x7F)[0] = kSceneA;
      ram(kChoice + 1)[0] = kSceneA;
    });
    // Counts the step's own cycles between the two addresses. A negative variant costs 3 more for
    // the character test, and character 2 a further 1 for its narrower mask, so the three cases
    // give 41, 45 and 44.
    EXPECT_EQ(harness::own_cycles(kStep, 0x3AAC38, 0x3AACE0, w).own, k.own);
  }
}

TEST_F(Step, ModeFiveFadeKindSevenOnTheShortRoad) {
  // 14 guards the upper edge of the pair. The value chosen here matters later: at the end of the
  // script a fade of 7 leads to mode 12 and any other tested value to mode 10.
  for (u32 kind : {12u, 13u, 14u}) {
    harness::checked_run(kStep, setup({.mode = 5, .next_kind = kind}));
    EXPECT_EQ(rd16(kFade), kind == 14 ? 6 : 7);
  }
}

// ---- modes 6, 7, 8 ----

TEST_F(Step, ModeSixFadesInThenLeavesByTheRoad) {
  // The timer is looked at before the question. At 0 the step leaves without calling 0x39A120,
  // while at 1 it still asks and counts down to 0. The next kind and the choice then select the
  // road: kind 13 goes straight to mode 9 with the clock at 0 and the control word untouched,
  // choice 264 to mode 10, and the rest to mode 7 with 4620.
  const struct {
    const char* what;
    u32 timer, kind;
    u16 choice, hold_in;
    u64 ready;
    u16 mode;
    u32 timer_after, control;
    std::vector<Call> calls;
  } cases[] = {
      {"waiting", 5, 3, 3, 0, 0, 6, 4, 0x7777, {{0x39A120}}},
      {"timer to 0 still asks", 1, 3, 3, 0, 0, 6, 0, 0x7777, {{0x39A120}}},
      {"ready: wait mode 7", 5, 3, 3, 0, 1, 7, 4620, 1, {{0x39A120}, {0x39A0C0, {6}}}},
      {"timed out: no question", 0, 3, 3, 0, 0, 7, 4620, 1, {{0x39A0C0, {6}}}},
      {"choice 264: mode 10", 0, 3, 264, 0, 0, 10, 0xFFFFFFFF, 1, {{0x39A0C0, {6}}}},
      {"kind 13: the script at once", 0, 13, 3, 0, 0, 9, 0, 0x7777, {{0x39A0C0, {6}}}},
      {"kind 14 as kind 3", 0, 14, 3, 0, 0, 7, 4620, 1, {{0x39A0C0, {6}}}},
      {"kind 11 as kind 3", 0, 11, 3, 0, 0, 7, 4620, 1, {{0x39A0C0, {6}}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(0x39A120, {.v0 = k.ready});
    const harness::Outcome o =
        harness::checked_run(kStep, setup({.mode = 6, .timer = k.timer, .next_kind = k.kind, .choice1 = k.choice}));
    expect_calls(o, prologue(k.kind == 12 || k.kind == 13) + k.calls);
    EXPECT_EQ(rd16(kMode), k.mode);
    EXPECT_EQ(rd32(kTimer), k.timer_after);
    EXPECT_EQ(rd32(kControl), k.control) << "0x3ABE20 starts the twelve-state sequence";
  }
}

TEST_F(Step, ModesSixSevenEightAndTenReturnAtOnceWhileHeld) {
  // The prologue clears the hold; 0x3AC018 sets it again (a scripted write) before the dispatch? No:
  // the clear follows 0x3AC018, so the hold comes from 0x3ADFA8 (modes 7 and 10) or not at all.
  harness::script(0x3ADFA8, {.writes = {{ram(kHold), {1, 0}}}});
  // The stub's write stands in for a hold set during the call. After it no further call is made
  // and the timer stays at 9, whereas mode 7 without a hold counts 50 down to 49.
  for (u16 mode : {u16{7}, u16{10}}) {
    SCOPED_TRACE(mode);
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = mode, .timer = 9, .buttons = 0x800}));
    expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFA8}});
    EXPECT_EQ(rd16(kMode), mode);
    EXPECT_EQ(rd32(kTimer), 9u);
  }
}

TEST_F(Step, ModeSixWaitsAtMost601Calls) {
  Game game({.mode = 6, .timer = 600});
  for (u32 n = 1; n <= 600; ++n) {
    // Calls 3 to 598 run in plain mode to save time. The first two and the last two before the
    // timeout are compared in all three modes.
    const harness::Outcome o = game.step(n > 2 && n < 599);
    ASSERT_EQ(rd16(kMode), 6) << n;
    ASSERT_EQ(rd32(kTimer), 600 - n);
    ASSERT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
  // The 600th call has left the timer at 0. This one finds it there, asks nothing and leaves.
  game.step();
  EXPECT_EQ(rd16(kMode), 7) << "the 601st call";
  EXPECT_EQ(rd32(kTimer), 4620u);
}

TEST_F(Step, ModeSevenTimesOutOnIts4621stCall) {
  Game game({.mode = 7, .timer = 4620});
  for (u32 n = 1; n <= 4620; ++n) {
    // Calls 2 to 4618 run in plain mode only. The first call, the last two of the wait and the one
    // that times out are compared in all modes.
    game.step(n > 1 && n < 4619);
    ASSERT_EQ(rd16(kMode), 7) << n;
  }
  const harness::Outcome o = game.step();
  EXPECT_EQ(rd16(kMode), 9);
  EXPECT_EQ(rd32(kTimer), 0u);
  // A timeout makes no call beyond 0x3ADFA8: no fade is started, and the clock begins at 0 for the
  // script.
  expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFA8}});
}

TEST_F(Step, ModeSevenLeavesOnButtonElevenForTheFadeOut) {
  // The second value has every low bit but bit 11 and must not leave; the third adds bit 31 to it
  // and must. So one bit decides, not the whole word or its sign.
  for (u64 buttons : {u64{0x800}, u64{0xFFFFF7FF}, u64{0x80000800}}) {
    SCOPED_TRACE(buttons);
    harness::script(0x3712C0, {.v0 = buttons});
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 7, .timer = 50, .fade = 6}));
    const bool bit11 = (buttons & 0x800) != 0;
    std::vector<Call> want = prologue(false) + std::vector<Call>{{0x3ADFA8}};
    if (bit11) want = want + std::vector<Call>{{0x374CD8, {4, 0}}, {0x39A140}, {0x39A118, {7}}};
    expect_calls(o, want);
    EXPECT_EQ(rd16(kMode), bit11 ? 8 : 7);
    EXPECT_EQ(rd32(kTimer), bit11 ? 600u : 49u);
    EXPECT_EQ(rd16(kFade), bit11 ? 7 : 6);
    EXPECT_EQ(rd32(kControl), bit11 ? 0u : 0x7777u);
  }
}

TEST_F(Step, ModeEightFadesOutForAtMost601Calls) {
  // As in mode 6, a timer of 0 leaves without asking, and a timer of 1 still asks and stays. An
  // answer of 2 shows that any nonzero value means ready. Both ways out clear the timer, since
  // mode 9 uses it as the script clock.
  const struct {
    u32 timer;
    u64 ready;
    u16 mode;
    u32 after;
    std::vector<Call> calls;
  } cases[] = {
      {600, 0, 8, 599, {{0x39A120}}},
      {1, 0, 8, 0, {{0x39A120}}},
      {0, 0, 9, 0, {{0x3A6BD0}, {0x39A0C0, {7}}}},
      {300, 2, 9, 0, {{0x39A120}, {0x3A6BD0}, {0x39A0C0, {7}}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.timer);
    harness::script(0x39A120, {.v0 = k.ready});
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 8, .timer = k.timer, .fade = 7}));
    expect_calls(o, prologue(false) + k.calls);
    EXPECT_EQ(rd16(kMode), k.mode);
    EXPECT_EQ(rd32(kTimer), k.after);
  }
}

// ---- mode 9 and the script ----

TEST_F(Step, RecordsWhoseTimeHasComeRunInOrderAndALaterOneWaitsWithAllAfterIt) {
  // kH84Handler stores argument 0, so the halfword shows which record ran last: 1 from the first,
  // or 0 if either of the waiting ones had run. A record is due when its time is not above the
  // clock, so time 4 runs at clock 4.
  const World w{.mode = 9,
                .timer = 4,
                .script = {{2, 1, 1}, {4, 2, 0x1234, 0x8765}, {5, 1, 0}, {0, 1, 0}},
                .commands = {{1, kH84Handler}, {2, kKept}}};
  const harness::Outcome o = harness::checked_run(kStep, setup(w));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}, {0x3465E0}});
  EXPECT_EQ(rd16(kH84), 1) << "record 3 (time 0) waits behind record 2";
  EXPECT_EQ(rd32(kWordA4), 0x1234u);
  EXPECT_EQ(rd32(kWordA0), 0xFFFF8766u) << "argument 1, stepped by the frame update 0x3AA640 after it";
  // Each record is 10 bytes, so after two the cursor stands on the record with time 5, where the
  // next call resumes.
  EXPECT_EQ(rd32(kCursor), kScript + 20);
  EXPECT_EQ(rd32(kTimer), 5u);
  EXPECT_EQ(rd32(k71D0), 0xFFFFFFFFu);
  EXPECT_EQ(rd16(kMode), 9);
  EXPECT_TRUE(reached(0x3AA640));
}

// Record times are signed halfwords: 0xFFFF and 0x8000 are due before a clock of 4.
TEST_F(Step, RecordTimesWithTheTopBitSetAreDueAtOnce) {
  // Read as unsigned, 0xFFFF would be 65535 and would hold up the script. As signed values the
  // times are -1 and -32768, both below the clock.
  for (const auto& times : {std::pair<u16, u16>{0xFFFF, 0x8000}, std::pair<u16, u16>{0x8000, 4}}) {
    SCOPED_TRACE(testing::Message() << times.first << ", " << times.second);
    const World w{.mode = 9,
                  .timer = 4,
                  .script = {{times.first, 1, 1}, {times.second, 2, 0x1234, 0x8765}, {5, 1, 0}, {0, 1, 0}},
                  .commands = {{1, kH84Handler}, {2, kKept}}};
    const harness::Outcome o = harness::checked_run(kStep, setup(w));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}, {0x3465E0}});
    EXPECT_EQ(rd16(kH84), 1);
    EXPECT_EQ(rd32(kWordA4), 0x1234u);
    EXPECT_EQ(rd32(kWordA0), 0xFFFF8766u);
    EXPECT_EQ(rd32(kCursor), kScript + 20);
    EXPECT_EQ(rd32(kTimer), 5u);
    EXPECT_EQ(rd16(kMode), 9);
  }
}

TEST_F(Step, CommandsOf33OrMoreAndNegativeOnesButMinusOneAreSkipped) {
  // Skipping a command still uses up its record, so five records are passed and the cursor moves
  // by 50. The sixth waits for time 1; had it run, it would have put 0 in kH84.
  const World w{.mode = 9,
                .timer = 0,
                .script = {{0, 33, 1}, {0, 0xFFFE, 1}, {0, 0x8000, 1}, {0, 32, 1}, {0, 0x7FFF}, {1, 32, 0}},
                .commands = {{32, kH84Handler}}};
  const harness::Outcome o = harness::checked_run(kStep, setup(w));
  EXPECT_EQ(rd16(kH84), 1) << "command 32 reaches the table";
  // At the re-dispatch: 3 for each skipped command (four), 3 + 5 for the one through the table.
  EXPECT_EQ(harness::own_cycles(kStep, 0x3AB058, 0x3AB07C, setup(w)).own, 4u * 3u + 3u + 5u);
  EXPECT_EQ(rd32(kCursor), kScript + 50);
  expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}});
  // 0xFFFE is negative like the end command 0xFFFF but must not be taken for it.
  EXPECT_EQ(rd16(kEnd), 0);
}

// The first record's tests after the script call at 0x3AB028 (its 2): the
// record and the clock, the time test (6); a record not due leaves for the
// frame end, a due one has its command tested for the end (3), anything
// else falls into the dispatch (1).
TEST_F(Step, TheFirstRecordsTestsChargeByTheirPaths) {
  const struct {
    const char* what;
    u32 timer;
    std::vector<Rec> script;
    u64 own;
  } cases[] = {
      {"not due yet", 4, {{9, 1, 0}}, 2 + 6},
      {"due at the clock: the end command", 4, {{4, 0xFFFF}}, 2 + 6 + 3},
      {"due: a command", 4, {{3, 32, 1}, {9, 1, 0}}, 2 + 6 + 3 + 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const World w{.mode = 9, .timer = k.timer, .script = k.script, .commands = {{32, kH84Handler}}};
    // The measured stretch stops at 0x3AB058, where the dispatch begins. The three cases give 8,
    // 11 and 12 cycles.
    EXPECT_EQ(harness::own_cycles(kStep, 0x3AB028, 0x3AB058, setup(w)).own, k.own);
  }
}

TEST_F(Step, TheEndCommandEndsTheScriptAndTheFrameEndPicksTenOrTwelve) {
  for (u16 fade : {u16{6}, u16{7}}) {
    SCOPED_TRACE(fade);
    const World w{.mode = 9, .timer = 3, .fade = fade, .script = {{1, 1, 1}, {3, 0xFFFF}, {3, 1, 0}},
                  .commands = {{1, kH84Handler}}};
    const harness::Outcome o = harness::checked_run(kStep, setup(w));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}, {0x3ADFA8}});
    EXPECT_EQ(rd16(kH84), 1) << "the record after the end does not run";
    // The cursor stays on the end record and does not step past it, so just the first record has
    // moved it.
    EXPECT_EQ(rd32(kCursor), kScript + 10);
    EXPECT_EQ(rd16(kEnd), 1);
    EXPECT_EQ(rd16(kMode), fade == 7 ? 12 : 10);
    EXPECT_EQ(rd32(kTimer), 0u);
  }
}

TEST_F(Step, TheClockStandsWhileHeldAndTheScriptEndsAbove7200) {
  // The clock moves first unless held, and the limit is tested on the result. 7199 becomes 7200
  // and goes on, 7200 becomes 7201 and ends the script, and a held 7200 stays below the limit.
  // Ending sets the clock back to 0.
  const struct {
    u32 clock;
    bool held;
    u32 after;
    u16 end;
  } cases[] = {{7199, false, 7200, 0}, {7200, false, 0, 1}, {7200, true, 7200, 0}, {7201, true, 0, 1},
               {0xFFFFFFFF, false, 0, 0},
               // held with the top bit set: still below 7201 signed, so no end
               {0x80000000, true, 0x80000000, 0}, {0xFFFFFFFF, true, 0xFFFFFFFF, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.clock << " held " << k.held);
    // The prologue clears the hold, so it has to be set during the call. 0x3ADFB0 is called in
    // mode 9 before the clock moves. The other branch removes the write that an earlier case
    // scripted.
    if (k.held) harness::script(0x3ADFB0, {.writes = {{ram(kHold), {1, 0}}}});
    else harness::script(0x3ADFB0, {});
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 9, .timer = k.clock}));
    (void)o;
    // A clock of -1 is below the first record's time (signed) and steps to 0.
    if (static_cast<i32>(k.clock) < 0) {
      EXPECT_EQ(rd32(kTimer), k.after);
      EXPECT_EQ(rd32(kCursor), kScript);
      EXPECT_EQ(rd16(kEnd), 0);
      continue;
    }
    EXPECT_EQ(rd16(kEnd), k.end);
    EXPECT_EQ(rd32(kTimer), k.after);
    EXPECT_EQ(rd16(kMode), k.end ? 10 : 9);
  }
}

TEST_F(Step, AMaskedButtonInModeNineSkipsThroughModeEleven) {
  // On the long road the buttons are 0x3712C0's answer, and 0x800 skips while 0xFC does not. On
  // the short road they come from the word at gp-0x7414, where 0x4 or 0x800 is enough and 0x103 is
  // not; the 0x8FC scripted in the last case is never asked for.
  const struct {
    u32 kind;
    u64 from_3712;
    u32 word_7414;
    bool skips;
  } cases[] = {{3, 0x800, 0, true},   {3, 0x8FC & ~0x800u, 0, false}, {12, 0, 0x4, true},
               {13, 0, 0x800, true}, {12, 0x8FC, 0x103, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.kind << " " << k.from_3712 << " " << k.word_7414);
    harness::script(0x3712C0, {.v0 = k.from_3712});
    const harness::Outcome o =
        harness::checked_run(kStep, setup({.mode = 9, .timer = 0, .next_kind = k.kind, .buttons = k.word_7414}));
    const bool short_road = k.kind == 12 || k.kind == 13;
    // A skip does not cut the call short: 0x374CD8 comes first and 0x3ADFB0 still follows.
    std::vector<Call> want = prologue(short_road);
    if (k.skips) want = want + std::vector<Call>{{0x374CD8, {4, 0}}};
    want.push_back({0x3ADFB0});
    expect_calls(o, want);
    EXPECT_EQ(rd16(kMode), k.skips ? 11 : 9);
    EXPECT_EQ(rd32(kTimer), k.skips ? 5u : 1u) << "the frame end counts the skip's first frame";
    EXPECT_EQ(rd32(kControl), k.skips ? 0u : 0x7777u);
  }
}

// ---- script commands ----

TEST_F(Step, TheFadeCommandsSetTheParameterByTheirNumber) {
  // One handler serves several commands and picks its parameter by the command number: 2, 3, 0 and
  // 1 for 5, 6, 19 and 20. Command 7 is sent to it as well, to show that a number outside these
  // leaves the halfword at +0x1A as it was.
  const struct {
    u16 command;
    bool param;
    u16 value;
    bool level;
  } cases[] = {{5, true, 2, true}, {6, true, 3, false}, {19, true, 0, false}, {20, true, 1, false},
               {7, false, 0, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.command);
    harness::script(0x345780, {.v0 = kTask});
    const World w{.mode = 9, .timer = 0, .script = {{0, k.command, 0x8001, 0xFF9C, 0x4444}},
                  .commands = {{k.command, kFadeHandler}}};
    const harness::Outcome o = harness::checked_run(kStep, setup(w));
    expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}, {0x345780, {0x3AC5D0}}});
    EXPECT_EQ(rd16(kTask + 0x1A), k.param ? k.value : old16(kTask + 0x1A));
    // Command 5 alone stores argument 1 as a float: 0xFF9C is -100, and -100.0f is 0xC2C80000. For
    // the other commands the word must still hold the pattern.
    EXPECT_EQ(rd32(kTask + 0x64), k.level ? 0xC2C80000u : static_cast<u32>(old16(kTask + 0x64) |
                                                                          old16(kTask + 0x66) << 16));
    EXPECT_EQ(rd32(kTask + 0x1C), 0xFFFF8001u);
  }
  // No free task record: nothing stored, the script goes on.
  harness::script(0x345780, {.v0 = 0});
  const World w{.mode = 9, .timer = 0, .script = {{0, 5, 1, 2}, {0, 1, 1}},
                .commands = {{5, kFadeHandler}, {1, kH84Handler}}};
  harness::checked_run(kStep, setup(w));
  EXPECT_EQ(ram(0x10)[0], 0x99);
  EXPECT_EQ(rd16(kH84), 1);
}

TEST_F(Step, ACharacterArgumentOutsideTheCountTakesEntryZero) {
  // The argument is an index into the scene's list and is valid from 0 up to the count less one;
  // anything else takes entry 0. Both are signed, so a count of 0x8003 is negative and even index
  // 1 falls back to entry 0.
  const struct {
    u16 n;
    u32 entry;
    u16 count = 3;
  } cases[] = {{0, 0}, {2, 2}, {3, 0}, {0xFFFF, 0}, {0x8000, 0}, {1, 1}, {1, 0, 0x8003}};
  for (u32 player = 0; player < 2; ++player) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << "player " << player << " n " << k.n);
      harness::script(0x367310, {.v0 = 0x55});
      SCOPED_TRACE(k.count);
      // The choice 0x0F makes the masking visible: the negative variant of entry 2 becomes 0x0F &
      // 7 = 7. The character 0x8011 of entry 0 is negative too, but here that ends nothing; it is
      // used sign-extended.
      const World w{.mode = 9, .timer = 0, .choice1 = 0x0F, .count = k.count,
                    .script = {{0, 0, k.n}},
                    .chars = {{0x8011, 0x0001}, {0x0012, 0x0000}, {0x0013, 0xFFF0}},
                    .commands = {{0, player ? kChar1 : kChar0}}};
      const harness::Outcome o = harness::checked_run(kStep, setup(w));
      const u64 h0 = sx(static_cast<i16>(w.chars[k.entry].first));
      const u64 h2 = k.entry == 2 ? 7 : w.chars[k.entry].second;  // a negative variant: choice & 7
      const u32 R = rec(player);
      EXPECT_EQ(rd32(kSlots + 0x60 * player), static_cast<u32>(h0));
      EXPECT_EQ(rd32(kSlots + 0x60 * player + 4), static_cast<u32>(h2));
      EXPECT_EQ(rd16(R + 0x22), k.entry);
      EXPECT_EQ(rd16(kPose + 12 * player + 2), static_cast<u16>(h0));
      EXPECT_EQ(rd16(kPose + 12 * player + 4), static_cast<u16>(h2));
      EXPECT_EQ(rd16(kPose + 12 * player), 0);
      EXPECT_EQ(rd16(kPose + 12 * player + 10), 0);
      const std::vector<u32> t = targets(o);
      ASSERT_GE(t.size(), 4u);
      // Index 3 is the handler's first call, after the two of the prologue and 0x3ADFB0.
      const harness::StubCall first = direct(o)[3];
      EXPECT_EQ(first.target, 0x35C8D0u);
      EXPECT_EQ(first.a[0], R);
      EXPECT_EQ(first.a[1], h0);
      EXPECT_EQ(first.a[2], h2);
      EXPECT_TRUE(reached(0x3A82C8));
    }
  }
}

TEST_F(Step, ThePointBlockOf0x4003LeavesTheFrameHalfwordsAsTheyWere) {
  harness::script(0x39B1E0, {.writes = {{ram(kFrame), {1, 0, 0, 0, 2, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}}}});
  for (u16 target : {u16{0x4003}, u16{0x0002}}) {
    SCOPED_TRACE(target);
    const World w{.mode = 9, .timer = 0, .script = {{0, 3, 0x8005, target, 0x0003}},
                  .commands = {{3, kPoint}}};
    const harness::Outcome o = harness::checked_run(kStep, setup(w, [] {
      // The handler adds the scripted vector 1, 2, -3 to these words, so 0x100, 0x200 and 0x300
      // become 0x101, 0x202 and 0x2FD.
      for (u32 k = 0; k < 3; ++k) wr32(kP1 + 0x988 + 4 * k, 0x100 * (k + 1));
      // Node 2 of player 1: x, y, z = 10.75, -3.5, 1e10.
      const u32 node = kP1 + 0xDB0 + 0xC0 * 2 + 0x30;
      wr32(node, 0x412C0000);
      wr32(node + 4, 0xC0600000);
      wr32(node + 8, 0x501502F9);
    }));
    const std::vector<harness::StubCall> d = direct(o);
    if (target == 0x4003) {
      expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}, {0x39B1E0, {kP1 + 0x974, kFrame + 0x20, kFrame}},
                                                            {0x3A2BC0, {sx(0xFFFF8005), 0, kFrame, 0}}});
      EXPECT_EQ(rd32(kFrame), 0x101u);
      EXPECT_EQ(rd32(kFrame + 4), 0x202u);
      EXPECT_EQ(rd32(kFrame + 8), 0x2FDu);
      for (u32 i = 0; i < 8; ++i) EXPECT_EQ(ram(kFrame + 0x20 + i)[0], pattern(kPointVec + i)) << i;
      for (u32 i = 0x0C; i < 0x18; ++i) EXPECT_EQ(ram(kFrame + i)[0], pattern(kFrame + i)) << "sp+" << i;
    } else {
      expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}, {0x3A2BC0, {sx(0xFFFF8005), 0, kFrame, 0}}});
      // Floats are cut toward zero, then y and z change sign while x keeps its own: 10.75 gives 10
      // and -3.5 gives 3.
      EXPECT_EQ(rd32(kFrame), 10u);
      EXPECT_EQ(rd32(kFrame + 4), 3u);
      EXPECT_EQ(rd32(kFrame + 8), 0x80000001u) << "-(0x7FFFFFFF) after the saturating conversion";
      for (u32 off : {0x10u, 0x12u, 0x14u}) EXPECT_EQ(rd16(kFrame + off), 0);
    }
  }
}

TEST_F(Step, TheViewBlockWithNinetyEightUsesYZero) {
  const World w{.mode = 9, .timer = 0, .script = {{0, 4, 0x0001, 98, 0x0003}}, .commands = {{4, kView}}};
  const harness::Outcome o = harness::checked_run(kStep, setup(w, [] {
    wr32(kP1 + 0x590, 0xC2F70000);  // -123.5
    wr32(kP1 + 0x594, 0x447A0000);  // a y the block leaves out
    wr32(kP1 + 0x598, 0x42C80000);  // 100
    wr32(kScale, 0x40400000);       // 3
  }));
  expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}, {0x3A2758, {3, kFrame + 0x90, 0}}});
  EXPECT_EQ(rd32(kFrame + 0x90), static_cast<u32>(-123));
  EXPECT_EQ(rd32(kFrame + 0x94), 0u);
  EXPECT_EQ(rd32(kFrame + 0x98), static_cast<u32>(-100));
  for (u32 off : {0xA0u, 0xA2u, 0xA4u}) EXPECT_EQ(rd16(kFrame + off), 0);
  // Index 3 is again the handler's first call. The expected value is 18 / 4096, which a float
  // holds exactly, so an exact comparison is sound.
  const float f12 = std::bit_cast<float>(direct(o)[3].f12);
  EXPECT_EQ(f12, 3.0f * 2.0f * 3.0f / 4096.0f);
}

TEST_F(Step, TheViewBlockByItsTarget) {
  const struct {
    const char* what;
    u16 target;
    std::vector<Call> calls;
    u32 words[3];
  } cases[] = {
      {"0x4000: 0x3ACEE0 and nothing more", 0x4000, {{0x3ACEE0, {0x4000, 1}}}, {0, 0, 0}},
      {"0x4001: the camera, y raised by 800", 0x4001, {{0x3A2758, {3, kFrame + 0x90, 0}}},
       {0x11111111, 0x22222222 - 800, 0x33333333}},
      {"0x4002: the matrix's last row", 0x4002, {{0x3D2270, {kFrame + 0xB0}}, {0x3A2758, {3, kFrame + 0x90, 1}}},
       {7, static_cast<u32>(-8), 0}},
      {"a node", 1, {{0x3A2758, {3, kFrame + 0x90, 1}}}, {static_cast<u32>(-2), 0, 0x80000000}},  // -(-2^31) stays -2^31
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The stub stands in for the matrix builder and writes 7.5, 8.0 and -0.0 at +0x30 of the
    // matrix, its last row. After cutting and changing the sign of y and z this gives 7, -8 and 0.
    harness::script(0x3D2270, {.writes = {{ram(kFrame + 0xE0), {0x00, 0x00, 0xF0, 0x40, 0x00, 0x00, 0x00, 0x41,
                                                                0x00, 0x00, 0x00, 0x80}}}});
    const World w{.mode = 9, .timer = 0, .script = {{0, 4, 0x0003, k.target, 0x0000}, {0, 1, 1}},
                  .commands = {{4, kView}, {1, kH84Handler}}};
    const harness::Outcome o = harness::checked_run(kStep, setup(w, [] {
      wr32(kCamera + 0x14, 0x11111111);
      wr32(kCamera + 0x18, 0x22222222);
      wr32(kCamera + 0x1C, 0x33333333);
      const u32 node = kP1 + 0xDB0 + 0xC0 + 0x30;  // node 1: -2.9, -0.5, -3e9
      wr32(node, 0xC039999A);
      wr32(node + 4, 0xBF000000);
      wr32(node + 8, 0xCF32D05E);
    }));
    expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}} + k.calls);
    EXPECT_EQ(rd16(kH84), 1) << "the next record runs after the handler's call";
    // Target 0x4000 builds no block, so the frame words hold nothing to compare.
    if (k.target == 0x4000) continue;
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kFrame + 0x90 + 4 * i), k.words[i]) << i;
    EXPECT_EQ(direct(o).back().f12, 0u) << "argument 2 of 0: +0.0";
  }
}

TEST_F(Step, TheAimBlockFromANodeOrTheMatrixAgainstTheOtherPlayersNode) {
  // Writes 100.0, -50.0 and 0.75 into the last row of the matrix at kFrame + 0x50, which become
  // 100, 50 and 0 in the block.
  harness::script(0x3D2270, {.writes = {{ram(kFrame + 0x80), {0x00, 0x00, 0xC8, 0x42, 0x00, 0x00, 0x48, 0xC2, 0x00,
                                                              0x00, 0x40, 0x3F}}}});
  const struct {
    u16 target;
    std::vector<Call> calls;
    u32 words[3];
    u16 halves[3];
  } cases[] = {
      {5, {}, {10, 20, static_cast<u32>(-3)}, {6, 21, 0xFFFB}},
      {0x4002, {{0x3D2270, {kFrame + 0x50}}}, {100, 50, 0}, {96, 51, 0xFFFE}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.target);
    const World w{.mode = 9, .timer = 0, .script = {{0, 8, 0x0007, k.target, 0x0001}, {0, 1, 1}},
                  .commands = {{8, 0x3AB504}, {1, kH84Handler}}};
    const harness::Outcome o = harness::checked_run(kStep, setup(w, [] {
      const u32 v = kP1 + 0xDB0 + 0xC0 + 0x30, wv = kP0 + 0xDB0 + 0xC0 + 0x30;
      // Player 1's node holds 10.5, -20.25 and 3.0, and player 0's holds 4.0, 1.5 and -2.0. Cut,
      // and with y and z changed in sign, they are 10, 20, -3 and 4, -1, 2. The halfwords are the
      // differences 6, 21 and -5.
      const u32 vf[3] = {0x41280000, 0xC1A20000, 0x40400000}, wf[3] = {0x40800000, 0x3FC00000, 0xC0000000};
      for (u32 i = 0; i < 3; ++i) {
        wr32(v + 4 * i, vf[i]);
        wr32(wv + 4 * i, wf[i]);
      }
    }));
    // m = (7 & 6) >> 1 = 3; player 1's vector against player 0's.
    expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}} + k.calls +
                        std::vector<Call>{{0x3A2758, {3, kFrame + 0x30, 0}}});
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kFrame + 0x30 + 4 * i), k.words[i]) << i;
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd16(kFrame + 0x40 + 2 * i), k.halves[i]) << i;
    EXPECT_EQ(direct(o).back().f12, 0u);
    EXPECT_EQ(rd16(kH84), 1);
  }
}

TEST_F(Step, TaskCommandsStoreTheirArgumentsInTheRecordTheyRegister) {
  // The three arguments are chosen to show how each is widened. 0x8001 and 0x8000 become
  // 0xFFFF8001 and 0xFFFF8000 when stored as words, and the hold task keeps 0x8000 as the float
  // -32768.0, which is 0xC7000000.
  const struct {
    const char* what;
    u32 handler, body;
    std::vector<std::pair<u32, u32>> words;   // task offset, expected word
    std::vector<std::pair<u32, u16>> halves;  // task offset, expected halfword
  } cases[] = {
      {"hold", kHoldTask, 0x3AC7C0, {{0x64, 0xC7000000}, {0x1C, 0x00007FFF}}, {{0x1A, 0x8001}}},
      {"countdown", 0x3AB4B8, 0x3AC558, {{0x1C, 0xFFFF8000}}, {{0x1A, 1}}},
      {"slide", 0x3AB7C4, 0x3AC8B0, {{0x20, 0xFFFF8001}, {0x24, 0xFFFF8000}, {0x1C, 0x7F}}, {{0x1A, 0xFF}}},
      {"call-and-expire", 0x3AB810, 0x3AC978, {{0x1C, 0xFFFF8001}}, {{0x1A, 220}}},
      {"blend", 0x3AB840, 0x3ACAB0, {{0x1C, 0xFFFF8000}}, {{0x1A, 0x8001}}},
      {"0x3AA4B8 through the shared registration", 0x3AB918, 0x3AA4B8, {{0x1C, 0xFFFF8001}}, {}},
      {"0x3AD1D8 through the shared registration", 0x3AB968, 0x3AD1D8, {{0x1C, 0xFFFF8001}}, {}},
      {"0x3AA410", 0x3AB9B0, 0x3AA410, {{0x1C, 0xFFFF8001}}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(0x345780, {.v0 = kTask});
    const World w{.mode = 9, .timer = 0, .script = {{0, 8, 0x8001, 0x8000, 0x7FFF}, {0, 1, 1}},
                  .commands = {{8, k.handler}, {1, kH84Handler}}};
    const harness::Outcome o = harness::checked_run(kStep, setup(w));
    expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}, {0x345780, {k.body}}});
    // Two equal pointers make an empty vector, which the loop then fills with the record's 0x80
    // pattern bytes. The expected fields are laid over them low byte first, so a store to any
    // other byte of the record shows up as well.
    std::vector<u8> want(ram(kTask), ram(kTask));
    for (u32 i = 0; i < 0x80; ++i) want.push_back(pattern(kTask + i));
    for (const auto& [off, x] : k.words)
      for (u32 b = 0; b < 4; ++b) want[off + b] = static_cast<u8>(x >> (8 * b));
    for (const auto& [off, x] : k.halves)
      for (u32 b = 0; b < 2; ++b) want[off + b] = static_cast<u8>(x >> (8 * b));
    for (u32 i = 0; i < 0x80; ++i) EXPECT_EQ(ram(kTask + i)[0], want[i]) << "task +" << i;
    EXPECT_EQ(rd16(kH84), 1);
  }
}

// The slide's arguments with the other top bits: a0 and a1 as words, a2's
// high byte as a word and its low byte as a half.
TEST_F(Step, TheSlideTaskTakesItsArgumentsWithTheirOwnSigns) {
  harness::script(0x345780, {.v0 = kTask});
  const World w{.mode = 9, .timer = 0, .script = {{0, 8, 0x0001, 0x7FFF, 0x8123}, {0, 1, 1}},
                .commands = {{8, 0x3AB7C4}, {1, kH84Handler}}};
  const harness::Outcome o = harness::checked_run(kStep, setup(w));
  expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}, {0x345780, {0x3AC8B0}}});
  EXPECT_EQ(rd32(kTask + 0x20), 1u);
  EXPECT_EQ(rd32(kTask + 0x24), 0x7FFFu);
  // The high byte 0x81 is widened without its sign; a signed read would give 0xFFFFFF81.
  EXPECT_EQ(rd32(kTask + 0x1C), 0x81u);
  EXPECT_EQ(rd16(kTask + 0x1A), 0x23u);
  EXPECT_EQ(rd16(kH84), 1);
}

TEST_F(Step, TheEffectTaskSetsBitFiveOnlyForANonzeroArgument) {
  for (u16 a0 : {u16{0}, u16{0x8000}}) {
    harness::script(0x345780, {.v0 = kTask});
    const World w{.mode = 9, .timer = 0, .script = {{0, 8, a0, 0x1234, 0xFFFE}}, .commands = {{8, 0x3AB86C}}};
    harness::checked_run(kStep, setup(w));
    const u32 flags = static_cast<u32>(pattern(kTask + 0x14) | pattern(kTask + 0x15) << 8 |
                                       pattern(kTask + 0x16) << 16 | pattern(kTask + 0x17) << 24);
    // The pattern byte at +0x14 is 0xCD, which has bit 5 clear, so setting it shows as 0xED. The
    // argument 0x8000 has no low bits, so the whole halfword must be tested.
    EXPECT_EQ(rd32(kTask + 0x14), a0 ? (flags | 0x20) : flags);
    EXPECT_EQ(rd16(kTask + 0x1A), 0x1234);
    EXPECT_EQ(rd32(kTask + 0x1C), 0xFFFFFFFEu);
  }
}

TEST_F(Step, TheStateCommandWritesOnlyInStatesTwentyAndTwentyNine) {
  // 0x8014 has the low byte of state 20 but is another state, so the comparison must use the full
  // halfword. Argument 0 is 3, and the write goes to player 1's record while player 0's stays as
  // it was.
  for (u16 state : {u16{19}, u16{20}, u16{29}, u16{0x8014}}) {
    SCOPED_TRACE(state);
    const World w{.mode = 9, .timer = 0, .script = {{0, 8, 3, 0xBEEF}}, .commands = {{8, 0x3AB8D0}}};
    harness::checked_run(kStep, setup(w, [state] { wr16(kP1 + 0x2A, state); }));
    EXPECT_EQ(rd16(kP1 + 0xB052), state == 20 || state == 29 ? 0xBEEF : old16(kP1 + 0xB052));
    EXPECT_EQ(rd16(kP0 + 0xB052), old16(kP0 + 0xB052));
  }
}

TEST_F(Step, AfterAHandlersCallTheRecordAndClockAreReloaded) {
  // The track front ends (real) and 0x34CB38 leave a2 and a3 changed; the next records still run.
  for (const auto& [cmd, a0, a1] : {std::tuple<u32, u16, u16>{0x3AB924, 1, 1}, {0x3AB924, 0, 0},
                                    {0x3AB974, 3, 0}, {0x3AB974, 2, 0}, {0x3AB974, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << std::hex << cmd << " " << a0);
    const World w{.mode = 9, .timer = 2, .script = {{1, 8, a0, a1}, {2, 1, 1}, {3, 1, 0}},
                  .commands = {{8, cmd}, {1, kH84Handler}}};
    const harness::Outcome o = harness::checked_run(kStep, setup(w));
    // The second record is due exactly at clock 2 and the third is not, so a stale clock or record
    // pointer after the handler's call would change this halfword or the cursor.
    EXPECT_EQ(rd16(kH84), 1);
    EXPECT_EQ(rd32(kCursor), kScript + 20);
    if (cmd == 0x3AB974) {
      std::vector<Call> want = prologue(false) + std::vector<Call>{{0x3ADFB0}};
      // Bits 0 and 1 of the argument each ask for one call, in this order, and with neither set
      // there is none.
      if (a0 & 1) want.push_back({0x34CB38, {0}});
      if (a0 & 2) want.push_back({0x34CB38, {1}});
      expect_calls(o, want);
    } else {
      EXPECT_TRUE(reached(a1 ? 0x3A8890 : 0x3A88A0));
    }
  }
}

// ---- modes 10, 11, 12 ----

TEST_F(Step, ModeTenEndsOnButtonElevenOrWhenTheTwelveStateSequenceIsDone) {
  // The buttons are tested after 0x3ADFA8. The 0x8000 in the done halfword shows that any nonzero
  // value ends the mode, and either way the control word goes to 0.
  const struct {
    u64 buttons;
    u16 done;
    bool ends;
    std::vector<Call> calls;
  } cases[] = {
      {0x800, 0, true, {{0x3ADFA8}, {0x374CD8, {4, 0}}}},
      {0, 0, false, {{0x3ADFA8}}},
      {0, 0x8000, true, {{0x3ADFA8}}},
  };
  for (const auto& k : cases) {
    harness::script(0x3712C0, {.v0 = k.buttons});
    const harness::Outcome o =
        harness::checked_run(kStep, setup({.mode = 10}, [done = k.done] { wr16(k6E56, done); }));
    expect_calls(o, prologue(false) + k.calls);
    EXPECT_EQ(rd16(kMode), k.ends ? 12 : 10);
    EXPECT_EQ(rd32(kControl), k.ends ? 0u : 0x7777u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
}

TEST_F(Step, ModeElevenHoldsForFiveMoreCallsThenCloses) {
  // The timer 5 that mode 9 leaves: 5 to 0 stay, the sixth call (0 to -1) closes.
  Game game({.mode = 11, .timer = 5});
  // The prologue clears the hold on each call, so a 1 afterwards means that mode 11 has set it
  // again. The timer goes from 5 to 4, 3, 2, 1 and 0 with the mode unchanged.
  for (u32 n = 0; n < 5; ++n) {
    const harness::Outcome o = game.step();
    EXPECT_EQ(rd16(kMode), 11);
    EXPECT_EQ(rd16(kHold), 1);
    EXPECT_EQ(rd32(kTimer), 4 - n);
    expect_calls(o, prologue(false) + std::vector<Call>{{0x3ADFB0}});
    EXPECT_TRUE(reached(0x3AA640));
  }
  const harness::Outcome last = game.step();
  EXPECT_EQ(rd16(kMode), 12);
  EXPECT_EQ(last.ctx.gpr[v0].lo, 0u);
  expect_calls(last, prologue(false) + std::vector<Call>{{0x3ADFB0}, {0x3992C8, {1}}, {0x3ADFA8}});
}

TEST_F(Step, ModeTwelveClosesAndAnswersOne) {
  for (u32 kind : {12u, 3u, 11u, 13u, 14u}) {
    SCOPED_TRACE(kind);
    const harness::Outcome o = harness::checked_run(kStep, setup({.mode = 12, .next_kind = kind}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    const bool short_road = kind == 12 || kind == 13;
    std::vector<Call> tail = {{0x3ADFA8}, {0x3A6BD0}};
    // The kind decides a single call of the close; what comes before and after it is the same on
    // both roads.
    if (short_road) tail.push_back({0x39A168, {0, 60}});
    else tail.push_back({0x39A140});
    tail = tail + std::vector<Call>{{0x3753D0}, {0x346600}};
    expect_calls(o, prologue(short_road) + tail);
    EXPECT_TRUE(reached(0x3A87E8));
    EXPECT_EQ(rd32(kControl), 0u);
    EXPECT_EQ(rd16(kHold), 0);
    EXPECT_TRUE(saved_registers_back(o));
  }
}

// ---- whole roads ----

std::vector<u16> modes_of(Game& game, u32 calls, std::vector<u32>* results) {
  // Records the mode each call leaves behind, not the one it started in. The answers are appended
  // without clearing the list, so two uses in a row build one history.
  std::vector<u16> m;
  for (u32 n = 0; n < calls; ++n) {
    const harness::Outcome o = game.step();
    results->push_back(static_cast<u32>(o.ctx.gpr[v0].lo));
    m.push_back(rd16(kMode));
  }
  return m;
}

TEST_F(Step, TheShortRoadOfKindsTwelveAndThirteen) {
  harness::script(0x39A120, {.v0 = 1});
  Game game({.mode = 0, .next_kind = 12, .script = {{0, 1, 1}, {1, 0xFFFF}}, .commands = {{1, kH84Handler}}});
  std::vector<u32> results;
  // Three calls of the caption (timer 2, 1, 0), then the scene, the fade-in, two of the script (the
  // end command at time 1), the close that answers 1.
  const std::vector<u16> modes = modes_of(game, 9, &results);
  EXPECT_EQ(modes, (std::vector<u16>{1, 1, 1, 5, 6, 9, 9, 12, 12}));
  // Only the second call in mode 12 answers 1. The one before it merely runs the end command in
  // mode 9 and moves the mode on.
  EXPECT_EQ(results, (std::vector<u32>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(rd16(kH84), 1);
}

TEST_F(Step, TheLongRoadWithTheLoaderTheWaitAndTheFadeOut) {
  harness::script(0x39A120, {.v0 = 1});
  harness::script(0x3AD678, {.v0 = 1});
  harness::script(0x3712C0, {.v0 = 0x800});  // bit 11 in mode 7 leads to the fade-out
  // The only record waits for time 100, so it is the scripted button that ends the script in this
  // test.
  Game game({.mode = 0, .next_kind = 3, .script = {{100, 0xFFFF}}});
  std::vector<u32> results;
  const std::vector<u16> modes = modes_of(game, 7, &results);
  // 0 -> 2 -> 3 -> 5 -> 6 -> 7 -> 8 -> 9 (the button skips at once in 9 -> 11).
  EXPECT_EQ(modes, (std::vector<u16>{2, 3, 5, 6, 7, 8, 9}));
  EXPECT_EQ(rd16(kFade), 7);
  // Then the masked button in mode 9: six calls of mode 11, the close.
  const std::vector<u16> rest = modes_of(game, 8, &results);
  EXPECT_EQ(rest, (std::vector<u16>{11, 11, 11, 11, 11, 11, 12, 12}));
  EXPECT_EQ(results, (std::vector<u32>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(Step, TheThreeArgumentCommandPassesItsHalvesSignExtended) {
  const World w{.mode = 9, .timer = 0,
                .script = {{0, 6, 0x8001, 0x7FFF, 0xFFFE}, {0, 6, 1, 0x8000, 2}, {0, 0xFFFF}},
                .commands = {{6, 0x3AB4EC}}};
  const harness::Outcome o = harness::checked_run(kStep, setup(w));
  // Keeps only the calls of the target under test, so the prologue and the frame's other calls do
  // not affect the count of two.
  std::vector<harness::StubCall> got;
  for (const harness::StubCall& k : direct(o))
    if (k.target == 0x378368) got.push_back(k);
  ASSERT_EQ(got.size(), 2u);
  const u64 want[2][3] = {{sx(static_cast<u32>(-0x7FFF)), 0x7FFF, sx(static_cast<u32>(-2))},
                          {1, sx(static_cast<u32>(-0x8000)), 2}};
  for (u32 n = 0; n < 2; ++n)
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(got[n].a[i], want[n][i]) << n << " " << i;
  EXPECT_EQ(rd16(kEnd), 1);
}

// ---- the three modes across mode changes and script records, and the sweep ----

TEST_F(Step, ForcedLeavesAgreeAcrossScriptRecordsAndLoops) {
  // Several records in one call (the loop's budget check), a handler's backward jump to 0x3AB3B8 and
  // the character loops of mode 5: checked_run compares the three modes each time.
  harness::script(0x345780, {.v0 = kTask});
  const World w{.mode = 9, .timer = 0,
                .script = {{0, 2, 1}, {0, 6, 0}, {0, 1, 1}, {0, 1, 0}, {0, 6, 1, 2}, {0, 0xFFFF}},
                .commands = {{1, kH84Handler}, {2, 0x3AB4B8}, {6, 0x3AB4EC}}};
  const harness::Outcome o = harness::checked_run(kStep, setup(w));
  EXPECT_EQ(rd16(kEnd), 1);
  // Both records that write this halfword run in the same call, 1 first and then 0, so 0 shows
  // that their order was kept.
  EXPECT_EQ(rd16(kH84), 0);
  EXPECT_EQ(targets(o), (std::vector<u32>{0x3712C0, 0x3AC018, 0x3ADFB0, 0x345780, 0x378368, 0x378368, 0x3ADFA8}));
  // The four characters have no end entry after them, so the character loop has to stop by its own
  // limit.
  EXPECT_TRUE(harness::same_in_all_modes(kStep, setup({.mode = 5, .chars = {{1, 1}, {2, 2}, {3, 3}, {4, 4}}})));
}

TEST_F(Step, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3AA8A8, 0x3ABBD0}});
  EXPECT_EQ(entries.size() - 1, 179u);
  harness::script(0x345780, {.v0 = kTask});
  harness::script(0x368218, {.v0 = kObj[0]});  // a new pose's display object
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         // Mode 13 has no handler, so an entry that reaches the
                                         // dispatch leaves at once, and the script's only record
                                         // is the end command. This keeps the runs from inner
                                         // entries short.
                                         world({.mode = 13, .timer = 3, .script = {{0, 0xFFFF}}});
                                         // Inner entries skip the code that saves registers, yet
                                         // the exit loads them back from the frame. Zeros there,
                                         // and the return address written next, give it defined
                                         // values to load.
                                         std::memset(ram(kFrame), 0, 0x1A0);
                                         wr64(kFrame + 0x190, 0x1000);  // the saved ra
                                         // Inner entries also expect the registers that earlier
                                         // code would have set, such as the player records, the
                                         // pose records, the script cursor and the lists. sp
                                         // already points at the lowered frame.
                                         const std::pair<u32, u64> regs[] = {
                                             {s5, kP0},     {s6, kP1},      {s7, kPose},     {fp, kPose + 12},
                                             {s2, sx(0xFFFFFFFF)}, {s3, kCharList}, {s4, kP0}, {s0, 0},
                                             {s1, kP1},     {a3, kScript},  {a2, 0},         {t0, kPose},
                                             {t1, kCharList}, {t2, 0},      {t3, kFrame + 0x80}, {t4, kFrame + 0x80},
                                             {v0, kTask},   {v1, 0},        {a0, kP0},       {sp, kFrame}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         // The function's first entry lowers sp itself, so it
                                         // alone must start from the caller's value. This has to
                                         // follow the loop, which has just set sp to the frame.
                                         if (harness::sweep_address() == 0x3AA8A8) c.gpr[sp].lo = kSp;
                                       }),
                   .writes = writes(),
                   .frame = 0x1A0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
