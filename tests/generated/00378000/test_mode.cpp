// The mode step of unit 0x378000 (compiled with the harness probes): the
// head's refresh and early exit, the case blocks by the state half R+0xA and
// the common tail. The settings routines it calls run real; unit 0x37C000 and
// every other unit are recording stubs. Its two jump tables, the input
// tables and the row table are game data: fixtures. The path of a pass is
// read from the return points it reached, in order, as their call sites; a
// branch that joins a return point reaches it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "generated/units/00378000/e_00378000.h"
#include "generated/units/common/settings_records.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace settings_fixture;
using L = kit::UnitInfo<0x378000>;

// Half-open range of the step: sites_reached() keeps entries from kStep up to, but not including,
// kStepEnd, so return points inside the real settings routines stay out of the compared paths.
constexpr u32 kStep = 0x3796B8, kStepEnd = 0x37A258, kTail = 0x37A04C;
constexpr u32 kR = sr::kRecord;
constexpr u32 kA = step_records::kSideBlock0, kB = step_records::kSideBlock1;
constexpr u32 kInputCode = 3;  // 0x3AFFB8's answer
constexpr u32 kNoSlots = 0x37A168, kSlots = 0x37A170;

// The fixture's case words by state: the thirteen blocks, and the tail for
// states 9 and 10; the slot words: slot work for the odd states.
constexpr u32 kCases[sr::kModeStates] = {0x379824, 0x3799D0, 0x379DB0, 0x379A90, 0x379C2C,
                                         0x379C7C, 0x379CE8, 0x379D20, 0x379D58, kTail,
                                         kTail,    0x379E2C, 0x379EAC, 0x379F64, 0x37A028};
// The tail tests lean on this parity. State 9 has no case block and gets slot work, state 10 has
// no case block and gets none, so the two isolate the slot branch from everything else.
constexpr u32 slot_word(u32 state) { return state % 2 == 1 ? kSlots : kNoSlots; }

using Sites = std::vector<u32>;
// Lets an expected path be written as head + block + tail. The left side is taken by value and
// extended, so the shared constants such as kTailSites stay unchanged.
Sites operator+(Sites a, const Sites& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The head for a state below 4 (field 0 not 2) and for one of 4 or more.
const Sites kHeadLow = {0x3796DC, 0x3796E4, 0x3796EC, 0x37970C, 0x379740, 0x3797C0};
// Differs from kHeadLow only by lacking 0x37970C, the call made for states below 4.
const Sites kHeadHigh = {0x3796DC, 0x3796E4, 0x3796EC, 0x379740, 0x3797C0};
// The tail of a pass with the open flag unchanged and clear, fields 0xC, 0xD
// and 6 not 1, and 0x37D880 answering 0.
const Sites kTailSites = {0x37A0D4, 0x37A0F0, 0x37A0F8, 0x37A110, 0x37A118,
                          0x37A12C, 0x37A1E8, 0x37A1F0, 0x37A214};
// Up to the open flag's return.
const Sites kTailToOpen = {0x37A0D4, 0x37A0F0, 0x37A0F8, 0x37A110, 0x37A118};
// Chooses by state alone. When field 0 is 2 a low state also passes 0x379720; run_cases() swaps in
// that longer head itself.
Sites head(u16 state) { return state < 4 ? kHeadLow : kHeadHigh; }

// One pass's world: what the record, the side blocks and the answers hold.
struct World {
  // Written as a halfword, so values beyond the table such as 0xFFFF can be tried as well.
  u16 state = 0;
  // The open flag and the copy the tail keeps of it. The tail takes its change branch when the two
  // differ at the end of the case block, so open = 0 with seen = 1 is a menu that has just closed.
  u8 open = 0, seen = 0;
  u16 pressed = 0;  // R+4 after the refresh
  u32 hold = 0;
  // Keyed by field number, not by offset. place_world() turns the number into an address with the
  // row that field 0 names.
  std::map<u32, u8> fields = {};
  std::map<u32, u64> answers = {};  // stub targets' v0
  // Runs as the last step of place_world(), so it can override anything placed before it, the jump
  // tables included.
  std::function<void()> more = {};
  // The four words of the flag pairs that 0x37C1B8 (called after the
  // head's clear) leaves, when given.
  std::vector<u32> pairs_after_head = {};
};

// The memory a pass writes, handed to marked() by setup(). A new write in the step, or in a
// settings routine that runs real, needs its span added here.
const Spans kWrites = {{kR, sr::kRecordBytes},
                       {sr::kPairA, 16},
                       {kGp + sr::kStepHalfGp, 2},
                       {kGp + sr::kLatchLastGp, 8},
                       {kGp + sr::kLastField4Gp, 4},
                       {kA + sr::kSideWords, 8},
                       {kA + sr::kSideStepByte, 1},
                       {kB + sr::kSideWords, 8},
                       {kB + sr::kSideStepByte, 1},
                       {kB + sr::kSideEnd, 1},
                       // The fixture's column names no field: the cursor's
                       // value step writes it through the address 0.
                       {0, 1}};

// Rebuilds all memory a pass reads, in a fixed order: clear, place the tables, set the record,
// write the fields, then run the world's own additions. Each run calls it again through the setup,
// so nothing a former run wrote carries over into the areas it clears.
void place_world(const World& w) {
  std::memset(ram(kR), 0, sr::kRecordBytes);
  std::memset(ram(sr::kPairA), 0, 16);
  std::memset(ram(kA), 0, 0x440);
  std::memset(ram(kB), 0, 0x440);
  std::memset(ram(0), 0, 0x40);
  // Zeroes the 0x8000 bytes that end just below kGp, the whole negative reach of a signed 16-bit
  // offset. It has to come before the hold word is written relative to kGp further down.
  std::memset(ram(kGp - 0x8000), 0, 0x8000);
  *ram(sr::kModeByte) = 0;
  place_field_table();
  // Every row: one column naming no field, so that the cursor moves nothing.
  Row row{.values = {}, .columns = {sr::kFields}, .first = 0, .end = 1};
  // All four rows are the same, so the row a test puts in field 0 changes the step's path but not
  // what the cursor does.
  place_rows({row, row, row, row});
  for (u32 s = 0; s < sr::kModeStates; ++s) {
    // Both tables hold one 32-bit code address per state. They are refilled for each run, which
    // undoes a case word that a test replaced.
    wr32(sr::kCaseTable + 4 * s, kCases[s]);
    wr32(sr::kSlotTable + 4 * s, slot_word(s));
  }
  // Three input tables of eight entries, four bytes apart, each entry with a value of its own so
  // that a wrong table or index shows. Entry 3 of the first table is 0x1111 + 3 = 0x1114, and of
  // the third 0x3333 + 3 = 0x3336.
  for (u32 t = 0; t < 3; ++t)
    for (u32 i = 0; i < 8; ++i) wr16(sr::kInputTables[t] + 4 * i, 0x1111 * (t + 1) + i);
  // Must follow the loop, which has just filled the same entry. The scripted answer of 0x3AFFB8
  // picks this entry, so w.pressed becomes the word at R+4 once the head has refreshed the inputs.
  wr16(sr::kInputTables[1] + 4 * kInputCode, w.pressed);
  *ram(kR + sr::kSideA) = 0;
  *ram(kR + sr::kSideB) = 1;
  wr16(kR + sr::kModeState, w.state);
  *ram(kR + sr::kOpen) = w.open;
  *ram(kR + sr::kOpenSeen) = w.seen;
  // Side A is the default chosen block. Tests that must tell the chosen block from side A set kB
  // here instead.
  wr32(kR + sr::kChosenBlock, kA);
  wr32(kGp + sr::kHoldGp, w.hold);
  *ram(kB + sr::kSideEnd) = 0x77;
  // A field's offset depends on the current row, so field 0 is looked up before any field is
  // written. With {0, 3} and {9, 1}, the 1 goes to field_offset(9, 3). Worlds that leave field 0
  // out use row 0, which is why their checks read back with row 0.
  const auto at = w.fields.find(0);
  const u32 row_now = at == w.fields.end() ? 0 : at->second;
  for (const auto& [f, v] : w.fields) *ram(kR + sr::field_offset(f, row_now)) = v;
  if (w.more) w.more();
}

// Stubs whose v0 a path reads (the mode step's and its settings callees'):
// 0 unless a world answers otherwise.
constexpr u32 kAnswered[] = {0x3BB938, 0x36E160, 0x37EB00, 0x37D710, 0x3DD580, 0x37D798, 0x37CA58, 0x37DEE0,
                             0x37C168, 0x37D4F8, 0x37D518, 0x3800D8, 0x37CA78, 0x37DFC8, 0x37D880, 0x37DC88,
                             0x35A670, 0x36CFC0, 0x3DEC20, 0x3DF2F0, 0x353C40, 0x3D0548, 0x3DD188, 0x3DD158,
                             0x374CD8, 0x35C400, 0x39BC08, 0x37D460, 0x37D4C8, 0x3DFF20, 0x3DFF28, 0x3E08D0};

// Packs a world into a setup whose init places memory and scripts the stubs. The world is captured
// by copy because the setup outlives the temporary that run() was given, and because init is
// called again for each run made with it.
harness::Setup setup(const World& w) {
  return marked(
      [w](EeContext&) {
        place_world(w);
        // The zero answers go in first and the world's answers after them, so an entry in
        // w.answers replaces its default. This also resets answers that an earlier case left
        // behind.
        for (u32 target : kAnswered) harness::script(target, {.v0 = 0, .f0 = 0, .writes = {}});
        harness::script(0x3AFFB8, {.v0 = kInputCode, .f0 = 0, .writes = {}});
        // May also name a stub outside kAnswered, or 0x3AFFB8 itself, since it is scripted after
        // both.
        for (const auto& [target, v0] : w.answers) harness::script(target, {.v0 = v0, .f0 = 0, .writes = {}});
        // Without a given list the script of 0x37C1B8 is removed, so that pair words from a former
        // case cannot leak into this one.
        if (w.pairs_after_head.empty()) {
          harness::unscript(0x37C1B8);
        } else {
          // Spells the words out as little-endian bytes: 0x80000000 becomes 00 00 00 80. Four
          // words make the 16 bytes from kPairA on. The stub writes them when it is called, which
          // is after the head's clear; placing them in memory beforehand would be undone by that
          // clear.
          std::vector<u8> bytes;
          for (u32 word : w.pairs_after_head)
            for (u32 b = 0; b < 4; ++b) bytes.push_back(static_cast<u8>(word >> (8 * b)));
          harness::script(0x37C1B8, {.v0 = 0, .f0 = 0, .writes = {{ram(sr::kPairA), bytes}}});
        }
      },
      kWrites, {{ram(kR), sr::kRecordBytes}, {ram(sr::kPairA), 16}, {ram(kB + sr::kSideEnd), 1}});
}

// The call sites of the return points a plain run reached in the mode step.
Sites sites_reached() {
  // Maps the address of each return point in the step to the call it returns from. Calls are
  // easier to find in the code than the addresses behind them, so the expected paths are written
  // as call sites.
  std::map<u32, u32> site_of;
  for (const kit::Entry& e : tu_entries::e_00378000)
    if (e.kind == kit::Kind::return_point && e.addr >= kStep && e.addr < kStepEnd) site_of[e.addr] = e.site;
  // Walks the probes in the order they were hit and drops those not in the map, such as routine
  // entries and return points of other routines. A site passed twice appears twice.
  Sites s;
  for (u32 p : harness::probes())
    if (const auto it = site_of.find(p); it != site_of.end()) s.push_back(it->second);
  return s;
}

// The run's labels include `label` (a routine of this unit entered).
bool reached(u32 label) {
  // Reads the probe list of the latest run, so it has to be asked before another run or
  // reset_run(). run_cases() calls each check right after its pass for this reason.
  const std::vector<u32>& p = harness::probes();
  return std::find(p.begin(), p.end(), label) != p.end();
}

// What a test compares: the outcome with its recorded calls and registers, the cycles charged
// between kStep and kStepEnd, and the path taken.
struct Pass {
  harness::Outcome o;
  u64 own;
  Sites sites;
};

// Runs the step twice from the same setup: once through checked_run(), then through own_cycles(),
// whose outcome is returned. Braced initialisers are evaluated left to right, so sites_reached()
// comes last and reads the probes of that second run.
Pass run(const World& w) {
  const harness::Setup s = setup(w);
  harness::checked_run(kStep, s);
  harness::OwnCycles oc = harness::own_cycles(kStep, kStep, kStepEnd, s);
  return {std::move(oc.o), oc.own, sites_reached()};
}

// Finds call number nth to a target, counting from 0. The && makes nth go down only on a matching
// target: with nth = 1 the first match lowers it to 0 and the second is returned. Gives nullptr
// when there are fewer calls. The pointer leads into o.calls, so the outcome must outlive it.
const harness::StubCall* call_to(const harness::Outcome& o, u32 target, u32 nth = 0) {
  for (const auto& k : o.calls)
    if (k.target == target && nth-- == 0) return &k;
  return nullptr;
}

class ModeStep : public UnitTest<0x378000> {
 protected:
  // Runs before each test. Tests that make several passes call reset_run() again themselves
  // between cases.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// ---- the head --------------------------------------------------------------------------

TEST_F(ModeStep, TheHeadRefreshesTheInputsAndTheSideWords) {
  // State 15 has no case block, so whatever changes here comes from the head or the tail. The step
  // bytes and the step half start non-zero, because checking them for 0 would prove nothing on
  // cleared memory.
  const Pass p = run({.state = 15,
                      .pressed = 0xABCD,
                      .more = [] {
                        *ram(kGp + sr::kSideByteGp) = 1;
                        // The side byte set above selects side B, so this halfword is the one
                        // handed to 0x3AFFB8. As 0xFFFE it also shows the sign extension: the
                        // argument has to arrive as -2, not 65534.
                        wr16(kB, 0xFFFE);
                        wr32(kA + sr::kSideWordSource, 0x11223344);
                        wr32(kB + sr::kSideWordSource, 0x55667788);
                        *ram(kA + sr::kSideStepByte) = 9;
                        *ram(kB + sr::kSideStepByte) = 9;
                        wr16(kGp + sr::kStepHalfGp, 0x4444);
                      }});
  EXPECT_EQ(rd16(kR + sr::kHeld), 0x1111 + kInputCode);
  EXPECT_EQ(rd16(kR + sr::kPressed), 0xABCD);
  EXPECT_EQ(rd16(kR + sr::kRepeat), 0x3333 + kInputCode);
  // One source word is copied into both side words of its block. The two blocks carry different
  // values, so a mix-up of the sides would show.
  EXPECT_EQ(rd32(kA + sr::kSideWords), 0x11223344u);
  EXPECT_EQ(rd32(kA + sr::kSideWords + 4), 0x11223344u);
  EXPECT_EQ(rd32(kB + sr::kSideWords), 0x55667788u);
  EXPECT_EQ(rd32(kB + sr::kSideWords + 4), 0x55667788u);
  EXPECT_EQ(*ram(kA + sr::kSideStepByte), 0);
  EXPECT_EQ(*ram(kB + sr::kSideStepByte), 0);
  EXPECT_EQ(rd16(kGp + sr::kStepHalfGp), 0);
  const harness::StubCall* code = call_to(p.o, 0x3AFFB8);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->a[0], 1u);             // the input side
  EXPECT_EQ(code->a[1], sx(0xFFFFFFFE));  // its block's signed half +0
  // Both flag pairs cleared first, then 0x37C000 and 0x37C1B8.
  EXPECT_EQ(call_targets(p.o).at(0), 0x37C000u);
  EXPECT_EQ(call_targets(p.o).at(1), 0x37C1B8u);
  EXPECT_EQ(p.sites, kHeadHigh + kTailSites);
  // Head, tail and the epilogue of a state of 15 or more: no case block.
  EXPECT_EQ(p.own, 106u);
  // The stack pointer is back at its starting value, so the epilogue released exactly what the
  // prologue took.
  EXPECT_EQ(p.o.ctx.gpr[sp].lo, kSp);
}

TEST_F(ModeStep, FieldTwoOfALowStateCallsTheInputRecord) {
  // States 3 and 4 sit on either side of the head's limit. With field 0 at 2, state 3 makes the
  // extra call at 0x379720 and reaches 0x37EA58, while state 4 skips both.
  for (u16 state : {u16{3}, u16{4}}) {
    SCOPED_TRACE(state);
    const Pass p = run({.state = state, .fields = {{0, 2}}, .answers = {{0x37D710, 0}}});
    const Sites want = state < 4 ? Sites{0x3796DC, 0x3796E4, 0x3796EC, 0x37970C, 0x379720, 0x379740, 0x3797C0}
                                 : kHeadHigh;
    // Compares only the leading sites, as many as the expected head has; the case block and tail
    // that follow belong to other tests.
    EXPECT_EQ(Sites(p.sites.begin(), p.sites.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(call_to(p.o, 0x37EA58) != nullptr, state < 4);
  }
}

// When 0x3BB938 answers non-zero the head asks 0x36E160 and then leaves whatever the answer,
// either through a jump or by a plain return. Neither way reaches a case block or the tail, so the
// state stays 5.
TEST_F(ModeStep, TheOutsideTestLeavesBeforeAnyCase) {
  struct Case {
    const char* what;
    u64 second;
    u64 own;
  };
  for (const Case& k : {Case{"0x36E160 answers 1: out through 0x379670", 1, 72},
                        Case{"0x36E160 answers 0: return", 0, 73}}) {
    SCOPED_TRACE(k.what);
    const Pass p = run({.state = 5, .answers = {{0x3BB938, 1}, {0x36E160, k.second}}});
    const Sites want = {0x3796DC, 0x3796E4, 0x3796EC, 0x379740, 0x3797C0, 0x3797D0};
    EXPECT_EQ(p.sites, want);
    EXPECT_EQ(rd16(kR + sr::kModeState), 5);
    // place_world() plants 0x77 in this byte, a value the tail never stores in these tests: it
    // writes 0 or 1. Finding 0x77 again therefore proves that the tail did not get that far.
    EXPECT_EQ(*ram(kB + sr::kSideEnd), 0x77);  // no tail
    // Flag pair B set to 1, 1 only by the jump.
    EXPECT_EQ(rd32(sr::kPairB), k.second);
    EXPECT_EQ(rd32(sr::kPairB + 4), k.second);
    // The returned 0 is checked only on the plain return.
    if (k.second == 0) {
      EXPECT_EQ(p.o.ctx.gpr[v0].lo, 0u);
    }
    EXPECT_EQ(p.own, k.own);
    EXPECT_EQ(p.o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the case blocks ---------------------------------------------------------------------

struct StateCase {
  // One row of a case table. Rows that leave out the tail expect kTailSites, the tail of a pass in
  // which nothing opened or closed.
  const char* what;
  World w;
  Sites block;  // the block's call sites
  u16 state;    // after the pass
  Sites tail = kTailSites;
  std::function<void(const harness::Outcome&)> check = {};
  u64 own = 0;  // the mode step's own charge, where asserted
};

// Checks call number nth of the text routine 0x3C6C60. The format and the first three values
// arrive in a0 to a3, the next one in t0. A missing call ends only this helper, as ASSERT_NE
// returns from the function it stands in.
void expect_text(const harness::Outcome& o, u32 nth, u32 fmt, u64 a1v, u64 a2v, u64 a3v, u64 t0v) {
  const harness::StubCall* k = call_to(o, 0x3C6C60, nth);
  ASSERT_NE(k, nullptr) << "text " << nth;
  EXPECT_EQ(k->a[0], fmt);
  EXPECT_EQ(k->a[1], a1v);
  EXPECT_EQ(k->a[2], a2v);
  EXPECT_EQ(k->a[3], a3v);
  EXPECT_EQ(k->t[0], t0v);
}

// Runs each world from a clean harness and compares the whole path, not just a part of it: head,
// block and tail joined must equal the sites reached, so one extra or missing call anywhere fails
// the case.
void run_cases(const std::vector<StateCase>& cases) {
  for (const StateCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const Pass p = run(k.w);
    const u16 head_state = k.w.state;
    Sites head_sites = head(head_state);
    // The head depends on field 0 as well as on the state, so the field is looked up in the world.
    // A world without field 0 counts as 0 and keeps the ordinary head.
    const auto f0 = k.w.fields.find(0);
    if (head_state < 4 && f0 != k.w.fields.end() && f0->second == 2)
      head_sites = {0x3796DC, 0x3796E4, 0x3796EC, 0x37970C, 0x379720, 0x379740, 0x3797C0};
    EXPECT_EQ(p.sites, head_sites + k.block + k.tail);
    EXPECT_EQ(rd16(kR + sr::kModeState), k.state);
    if (k.check) k.check(p.o);
    // 0 means that the case states no cycle count; the count is compared only where one is written
    // down.
    if (k.own != 0) {
      EXPECT_EQ(p.own, k.own);
    }
    EXPECT_EQ(p.o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(ModeStep, TheRowMenu) {
  // Builds the check for rows that draw a single text. Asking for a second call and expecting
  // nullptr is what proves there was only one. The open flag has to end up clear too.
  const auto texts_of_row = [](u32 fmt) {
    return [fmt](const harness::Outcome& o) {
      expect_text(o, 0, fmt, 10, 4, 5, 16);
      EXPECT_EQ(call_to(o, 0x3C6C60)->t[1], 0x1AEu);
      EXPECT_EQ(call_to(o, 0x3C6C60, 1), nullptr);
      EXPECT_EQ(*ram(kR + sr::kOpen), 0);
    };
  };
  run_cases({
      {"row 0", {.state = 0}, {0x379844, 0x37984C, 0x3798B4}, 0, kTailSites, texts_of_row(sr::kModeFormats[0])},
      {"row 1", {.state = 0, .fields = {{0, 1}}}, {0x379844, 0x37984C, 0x3798B4}, 0, kTailSites,
       texts_of_row(sr::kModeFormats[1])},
      {"row 2, 0x37EB00 answers 0: state 1",
       {.state = 0, .fields = {{0, 2}}},
       {0x379844, 0x37984C, 0x3798DC, 0x3798EC, 0x3798FC},
       1,
       kTailSites,
       [](const harness::Outcome& o) {
         // Row 2 draws its text before it asks 0x37EB00, which gets the record and then both side
         // blocks, A before B. Answer 0 adds the call at 0x3798FC and moves to state 1; answer 1
         // stays in state 0.
         expect_text(o, 0, sr::kModeFormats[2], 10, 4, 5, 16);
         const harness::StubCall* k = call_to(o, 0x37EB00);
         ASSERT_NE(k, nullptr);
         EXPECT_EQ(k->a[0], kR);
         EXPECT_EQ(k->a[1], kA);
         EXPECT_EQ(k->a[2], kB);
       }},
      {"row 2, 0x37EB00 answers 1",
       {.state = 0, .fields = {{0, 2}}, .answers = {{0x37EB00, 1}}},
       {0x379844, 0x37984C, 0x3798DC, 0x3798EC},
       0},
      {"row 3 without bit 0x100",
       {.state = 0, .fields = {{0, 3}}},
       {0x379844, 0x37984C, 0x379920, 0x379940, 0x37995C},
       0,
       kTailSites,
       [](const harness::Outcome& o) {
         // Row 3 draws three texts, with formats 3, 4 and 5. It draws them on each pass; bit 0x100
         // only adds the calls after 0x37995C.
         expect_text(o, 0, sr::kModeFormats[3], 10, 4, 5, 16);
         expect_text(o, 1, sr::kModeFormats[4], 10, 4, 7, 0x114);
         expect_text(o, 2, sr::kModeFormats[5], 11, 6, 0x17E, 0x1AE);
       }},
      {"row 3, bit 0x100, a list on side A: state 11, countdown 120",
       {.state = 0, .pressed = 0x100, .fields = {{0, 3}}, .answers = {{0x37D4F8, 2}}},
       {0x379844, 0x37984C, 0x379920, 0x379940, 0x37995C, 0x379978, 0x379988, 0x379990, 0x3799A0},
       11,
       kTailSites,
       [](const harness::Outcome& o) {
         // Field 9 is absent here and so 0, which picks side A: chooser 0, block kA and a call to
         // 0x37C018. The next case sets field 9 to 1 and gets chooser 1, kB and 0x37C038. The
         // countdown of 120 starts only because 0x37D4F8 answered non-zero; with 0 the state stays
         // 0.
         EXPECT_EQ(rd16(kR + sr::kChoiceCountdown), 120);
         EXPECT_EQ(*ram(kR + sr::kChooser), 0);
         EXPECT_EQ(rd32(kR + sr::kChosenBlock), kA);
         EXPECT_NE(call_to(o, 0x37C018), nullptr);
         EXPECT_EQ(call_to(o, 0x37C038), nullptr);
       }},
      {"row 3, bit 0x100, field 9: side B",
       {.state = 0, .pressed = 0x100, .fields = {{0, 3}, {9, 1}}, .answers = {{0x37D4F8, 2}}},
       {0x379844, 0x37984C, 0x379920, 0x379940, 0x37995C, 0x379978, 0x379988, 0x379990, 0x3799B0},
       11,
       kTailSites,
       [](const harness::Outcome& o) {
         EXPECT_EQ(*ram(kR + sr::kChooser), 1);
         EXPECT_EQ(rd32(kR + sr::kChosenBlock), kB);
         EXPECT_NE(call_to(o, 0x37C038), nullptr);
       }},
      {"row 3, bit 0x100, no list",
       {.state = 0, .pressed = 0x100, .fields = {{0, 3}}},
       {0x379844, 0x37984C, 0x379920, 0x379940, 0x37995C, 0x379978},
       0},
      {"row 5: no text", {.state = 0, .fields = {{0, 5}}}, {0x379844, 0x37984C}, 0},
      {"row -1: no text", {.state = 0, .fields = {{0, 0xFF}}}, {0x379844, 0x37984C}, 0},
      // The hold word: state 1 and R+0xC = 1, the open flag kept (set, so
      // the tail returns before the slot work).
      {"the hold word",
       {.state = 0, .open = 1, .seen = 1, .hold = 1},
       {0x379844, 0x37984C, 0x3798B4},
       1,
       kTailToOpen,
       [](const harness::Outcome& o) {
         // In state 0 the open flag is otherwise cleared, as the closing case of the tail test
         // shows. With the hold word set it survives, equals its copy, and the tail returns 1
         // early without touching the end byte of side B.
         EXPECT_EQ(rd16(kR + sr::kModeFlag), 1);
         EXPECT_EQ(*ram(kR + sr::kOpen), 1);
         EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
         EXPECT_EQ(*ram(kB + sr::kSideEnd), 0x77);
       }},
  });
}

TEST_F(ModeStep, TheOpenMenu) {
  // The four calls made in state 1 whatever was asked; each case below adds its own sites to them.
  const Sites draw = {0x3799E4, 0x3799EC, 0x3799F4, 0x3799FC};
  // The flag set this pass: the tail's first branch.
  const Sites opened = Sites{0x37A068, 0x37A07C, 0x37A088, 0x37A090, 0x37A0BC, 0x37A0C4} + kTailToOpen;
  run_cases({
      {"nothing asked: open",
       {.state = 1,
        .more =
            [] {
              *ram(kR + sr::kSideA) = 1;
              // 0xFFF5 is -11 as a signed half, so 0x37CA98 must receive the sign-extended value
              // and not 65525.
              wr16(kA + sr::kSideHalf, 0xFFF5);  // the chosen block's side half
            }},
       draw + Sites{0x379A18, 0x379A20, 0x379A3C, 0x379A64},
       1,
       opened,
       [](const harness::Outcome& o) {
         EXPECT_EQ(*ram(kR + sr::kOpen), 1);
         // The tail brings the copy up to date, so the next pass with the menu still open sees no
         // change.
         EXPECT_EQ(*ram(kR + sr::kOpenSeen), 1);
         EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
         const harness::StubCall* k = call_to(o, 0x37FB30);
         ASSERT_NE(k, nullptr);
         EXPECT_EQ(k->a[0], 1u);
         EXPECT_EQ(call_to(o, 0x37CA98)->a[0], sx(0xFFFFFFF5));
         EXPECT_EQ(*ram(kB + sr::kSideEnd), 0x77);  // returned before step 12
       }},
      {"field 0xE: closed, state 0",
       {.state = 1, .fields = {{0xE, 1}}},
       draw + Sites{0x379A0C, 0x379A18, 0x379A20, 0x379A3C, 0x379A64},
       0,
       kTailSites,
       [](const harness::Outcome&) {
         // The request is used up: without the clear, the field would close the menu again on the
         // next pass that opens it. Field 0xF is cleared in the same way.
         EXPECT_EQ(*ram(kR + sr::field_offset(0xE, 0)), 0);
         EXPECT_EQ(*ram(kR + sr::kOpen), 0);
       }},
      {"field 0xB: closed, state 3", {.state = 1, .fields = {{0xB, 1}}}, draw + Sites{0x379A18, 0x379A20}, 3},
      {"field 0xF: closed, state 0",
       {.state = 1, .fields = {{0xF, 1}}},
       draw + Sites{0x379A18, 0x379A20, 0x379A3C, 0x379A50, 0x379A58, 0x379A64},
       0,
       kTailSites,
       [](const harness::Outcome&) { EXPECT_EQ(*ram(kR + sr::field_offset(0xF, 0)), 0); }},
      {"bits 0x8B0: state 0, R+0xC cleared",
       {.state = 1, .pressed = 0x80, .more = [] { wr16(kR + sr::kModeFlag, 1); }},
       draw + Sites{0x379A18, 0x379A20, 0x379A3C, 0x379A64, 0x379A7C},
       0,
       opened,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kR + sr::kModeFlag), 0); }},
  });
}

TEST_F(ModeStep, TheRowCheckAndTheModeTest) {
  // The three calls that state 3 makes before it looks at any bit; with no bits set the block ends
  // after them and the state stays 3.
  const Sites check = {0x379A90, 0x379A98, 0x379AA0};
  // The bits are tested one after another, not as alternatives. With 0x810 the 0x800 part moves
  // state 3 to 0 and clears R+0xC, then the 0x10 part moves it on to 1 in the same pass. With
  // 0x800 alone it ends at 0.
  run_cases({
      {"no bits", {.state = 3}, check, 3},
      {"0x800 resets to 0, then 0x10 sets 1 in the same step",
       {.state = 3, .pressed = 0x810, .more = [] { wr16(kR + sr::kModeFlag, 1); }},
       check + Sites{0x379AB8, 0x379AC4, 0x379ACC, 0x379AEC, 0x379AF8},
       1,
       kTailSites,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kR + sr::kModeFlag), 0); }},
      {"0x800 alone", {.state = 3, .pressed = 0x800}, check + Sites{0x379AB8, 0x379AC4, 0x379ACC}, 0},
      {"0x40, 0x37D710 answers 0",
       {.state = 3, .pressed = 0x40, .answers = {{0x3DD580, 77}}},
       check + Sites{0x379B14, 0x379B20},
       3,
       kTailSites,
       [](const harness::Outcome& o) {
         // The answer of 0x3DD580 is passed on as the second argument, hence the odd value 77. As
         // 0x37D710 answers 0, the state stays 3 and no countdown is set.
         const harness::StubCall* k = call_to(o, 0x37D710);
         ASSERT_NE(k, nullptr);
         EXPECT_EQ(k->a[0], kA);
         EXPECT_EQ(k->a[1], 77u);
       }},
  });
}

TEST_F(ModeStep, TheModeTestSetsTheCountdown) {
  // m3 is the mode half of side A, m5 and k5 are the mode and kind halves of side B, r is the
  // answer of 0x3DD580, and want is the countdown the block must choose.
  struct Case {
    u16 m3, m5;
    i16 k5;
    u64 r;
    u16 want;
  };
  // The first row is the only one giving 0: m3 = 5, m5 = 2 and r = 118 together. The next three
  // rows change one of these each and get 30, 5 and 5. Further on, m5 = 8 gives 10 even with m3 =
  // 5 and r = 118, and m5 = 0 gives 10 for k5 = 15 or 33 but 30 for k5 = 0.
  const Case cases[] = {
      {5, 2, 0, 118, 0},  {5, 1, 0, 118, 30}, {5, 2, 0, 117, 5}, {0, 2, 0, 118, 5}, {0, 1, 15, 0, 5},
      {0, 8, 15, 0, 10},  {0, 0, 15, 0, 10},  {0, 0, 33, 0, 10}, {0, 8, 0, 0, 10},  {0, 0, 0, 0, 30},
      {5, 8, 0, 118, 10}, {0, 3, -1, 0, 30},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "m3 " << k.m3 << " m5 " << k.m5 << " k5 " << k.k5 << " r " << k.r);
    harness::reset_run();
    const Pass p = run({.state = 3,
                        .pressed = 0x40,
                        .answers = {{0x37D710, 1}, {0x3DD580, k.r}},
                        .more = [k] {
                          wr16(kA + sr::kSideMode, k.m3);
                          wr16(kB + sr::kSideMode, k.m5);
                          // The cast stores -1 as 0xFFFF. The row that uses it expects 30, so the
                          // kind has to be read as signed.
                          wr16(kB + sr::kSideKind, static_cast<u16>(k.k5));
                          wr16(kA + sr::kSideArg, 0xFFF0);
                          // A filler that matches no expected countdown. Without it the row
                          // expecting 0 would pass even if the step never wrote the field.
                          wr16(kR + sr::kWaitCountdown, 0x5555);
                        }});
    // One path serves all rows: the choice of countdown takes branches but makes no call, so only
    // the stored value tells the rows apart.
    const Sites test = {0x379A90, 0x379A98, 0x379AA0, 0x379B14, 0x379B20,
                        0x379B30, 0x379B38, 0x379B48, 0x379B50, 0x379B58};
    EXPECT_EQ(p.sites, kHeadLow + test + kTailSites);
    EXPECT_EQ(rd16(kR + sr::kWaitCountdown), k.want);
    EXPECT_EQ(rd16(kR + sr::kModeState), 4);
    // The pending byte set here is what state 4 clears when its countdown has run out.
    EXPECT_EQ(*ram(kR + sr::kPending), 1);
    // Call number 1 is the second one, since the head has already called 0x3DD580 once. Its
    // argument is the half 0xFFF0 of side A, sign-extended to -16.
    EXPECT_EQ(call_to(p.o, 0x3DD580, 1)->a[0], sx(0xFFFFFFF0));
  }
}

// States 4 and 8 both count the wait half down by one each pass and move on when it is no longer
// above 0: state 4 goes to 5, state 8 back to 3. The half is signed and ends at 0: 3 becomes 2,
// while 0 and 0xFFFE (-2) both become 0 and change the state.
TEST_F(ModeStep, TheCountdownBlocks) {
  const auto countdown = [](u16 v) { return [v] { wr16(kR + sr::kWaitCountdown, v); }; };
  const auto wait_is = [](u16 v) {
    return [v](const harness::Outcome&) { EXPECT_EQ(rd16(kR + sr::kWaitCountdown), v); };
  };
  run_cases({
      {"4: counting down", {.state = 4, .more = countdown(3)}, {0x379C2C, 0x379C44, 0x379C4C, 0x379C58}, 4,
       kTailSites,
       [](const harness::Outcome& o) {
         EXPECT_EQ(rd16(kR + sr::kWaitCountdown), 2);
         // 0x37D8C8 belongs to the step into state 5, so it must not be called while the count
         // still runs.
         EXPECT_EQ(call_to(o, 0x37D8C8), nullptr);
       },
       // Head to the table jump 69, the block 14, the tail 42.
       125},
      {"4: pending, at 0: state 5",
       {.state = 4,
        .more =
            [] {
              *ram(kR + sr::kPending) = 1;
              wr16(kR + sr::kWaitCountdown, 0);
            }},
       {0x379C2C, 0x379C44, 0x379C4C, 0x379C58},
       5,
       kTailSites,
       [](const harness::Outcome& o) {
         EXPECT_EQ(*ram(kR + sr::kPending), 0);
         // The half stays at 0 and does not wrap to 0xFFFF.
         EXPECT_EQ(rd16(kR + sr::kWaitCountdown), 0);
         EXPECT_EQ(call_to(o, 0x37D8C8)->a[0], kA);
       }},
      {"4: below 0", {.state = 4, .more = countdown(0xFFFE)}, {0x379C2C, 0x379C44, 0x379C4C, 0x379C58}, 5, kTailSites,
       wait_is(0)},
      {"8: counting down", {.state = 8, .more = countdown(2)}, {0x379D58, 0x379D64, 0x379D6C}, 8, kTailSites,
       wait_is(1)},
      {"8: at 0: state 3",
       {.state = 8, .more = countdown(0)},
       {0x379D58, 0x379D64, 0x379D6C, 0x379D84, 0x379D8C, 0x379D94, 0x379E10, 0x379E18},
       3,
       kTailSites,
       wait_is(0)},
      {"8: below 0 (signed): state 3",
       {.state = 8, .more = countdown(0xFFFE)},
       {0x379D58, 0x379D64, 0x379D6C, 0x379D84, 0x379D8C, 0x379D94, 0x379E10, 0x379E18},
       3,
       kTailSites,
       wait_is(0)},
  });
}

TEST_F(ModeStep, TheSideBlockCases) {
  // States 5, 6, 7 and 2 each wait on an answer or a bit and otherwise keep their state, except
  // that state 5 falls back to 3 on a 0. In state 7 the zeroed world counts as a match; the other
  // case plants 7 at side A + 0x10C to break it.
  run_cases({
      {"5: 0x37D798 answers 0", {.state = 5}, {0x379C7C, 0x379C84, 0x379C90, 0x379C98, 0x379CA4}, 3},
      {"5: answers 1: both sides' halves to 0x350578",
       {.state = 5,
        .answers = {{0x37D798, 1}, {0x3DD580, 9}},
        .more =
            [] {
              // One negative and one positive half: -9 for side A must arrive sign-extended and 4
              // for side B unchanged. The next case swaps the signs, so both loads are shown to be
              // signed.
              wr16(kA + sr::kSideHalf, 0xFFF7);
              wr16(kB + sr::kSideHalf, 4);
            }},
       {0x379C7C, 0x379C84, 0x379C90, 0x379C98, 0x379CA4, 0x379CB4, 0x379CC0, 0x379CCC, 0x379CD4},
       6,
       kTailSites,
       [](const harness::Outcome& o) {
         // The answer 9 of 0x3DD580 is handed on as the second argument here as well.
         EXPECT_EQ(call_to(o, 0x37D798)->a[1], 9u);
         EXPECT_EQ(call_to(o, 0x350578, 0)->a[0], kA);
         EXPECT_EQ(call_to(o, 0x350578, 0)->a[1], sx(0xFFFFFFF7));
         EXPECT_EQ(call_to(o, 0x350578, 1)->a[0], kB);
         EXPECT_EQ(call_to(o, 0x350578, 1)->a[1], 4u);
       }},
      {"5: answers 1: the signed argument and halves, the signs swapped",
       {.state = 5,
        .answers = {{0x37D798, 1}, {0x3DD580, 9}},
        .more =
            [] {
              // 0xFF80 is -128, read as the signed argument for 0x3DD580.
              wr16(kA + sr::kSideArg, 0xFF80);
              wr16(kA + sr::kSideHalf, 3);
              wr16(kB + sr::kSideHalf, 0x8004);
            }},
       {0x379C7C, 0x379C84, 0x379C90, 0x379C98, 0x379CA4, 0x379CB4, 0x379CC0, 0x379CCC, 0x379CD4},
       6,
       kTailSites,
       [](const harness::Outcome& o) {
         EXPECT_EQ(call_to(o, 0x3DD580, 1)->a[0], sx(0xFFFFFF80));  // the head's call comes first
         EXPECT_EQ(call_to(o, 0x350578, 0)->a[1], 3u);
         EXPECT_EQ(call_to(o, 0x350578, 1)->a[1], sx(0xFFFF8004));
       }},
      {"6: 0x37CA58 answers 0: state 7", {.state = 6}, {0x379CE8, 0x379CF4, 0x379CFC, 0x379D0C}, 7},
      {"6: answers 0, the half negative: state 7",
       {.state = 6, .more = [] { wr16(kA + sr::kSideHalf, 0x8001); }},
       {0x379CE8, 0x379CF4, 0x379CFC, 0x379D0C},
       7,
       kTailSites,
       [](const harness::Outcome& o) { EXPECT_EQ(call_to(o, 0x37CA58)->a[0], sx(0xFFFF8001)); }},
      {"6: answers 1", {.state = 6, .answers = {{0x37CA58, 1}}}, {0x379CE8, 0x379CF4, 0x379CFC}, 6},
      {"7: the identifier matches: countdown 30, state 8",
       {.state = 7},
       {0x379D20, 0x379D2C, 0x379D34, 0x379D44},
       8,
       kTailSites,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kR + sr::kWaitCountdown), 30); }},
      {"7: it does not", {.state = 7, .more = [] { wr16(kA + 0x10C, 7); }}, {0x379D20, 0x379D2C, 0x379D34}, 7},
      {"2 (0x379DB0): bit 0x40: countdown 30, state 4",
       {.state = 2, .pressed = 0x40},
       {0x379DB0, 0x379DBC, 0x379DD4, 0x379DDC},
       4,
       kTailSites,
       [](const harness::Outcome&) { EXPECT_EQ(rd16(kR + sr::kWaitCountdown), 30); }},
      {"2: bit 0x20: state 3",
       {.state = 2, .pressed = 0x20},
       {0x379DB0, 0x379DBC, 0x379E00, 0x379E08, 0x379E10, 0x379E18},
       3},
      {"2: no bits", {.state = 2}, {0x379DB0, 0x379DBC}, 2},
  });
}

TEST_F(ModeStep, TheChosenBlocksCountdown) {
  const auto countdown = [](u16 v) { return [v] { wr16(kR + sr::kChoiceCountdown, v); }; };
  // Checks the countdown and also that 0x37DEE0 was asked about the chosen block, which is side A
  // in these worlds.
  const auto choice_is = [](u16 v) {
    return [v](const harness::Outcome& o) {
      EXPECT_EQ(rd16(kR + sr::kChoiceCountdown), v);
      EXPECT_EQ(call_to(o, 0x37DEE0)->a[0], kA);
    };
  };
  // 0x37DEE0 is asked before the count: answer 1 goes to state 12 with the countdown left at 5.
  // Otherwise 5 becomes 4, and once it has run out 0x37C168 decides, where 0 gives state 12 and 1
  // waits in state 11. The value 0x8000 is the lowest signed half; it must end as 0, not wrap to
  // 0x7FFF.
  run_cases({
      {"counting down", {.state = 11, .more = countdown(5)}, {0x379E2C, 0x379E50, 0x379E58}, 11, kTailSites,
       choice_is(4)},
      {"chooser 1",
       {.state = 11,
        .more =
            [] {
              *ram(kR + sr::kChooser) = 1;
              // A chooser of 1 only adds the call at 0x379E40; the count goes on as in the case
              // before.
              wr16(kR + sr::kChoiceCountdown, 5);
            }},
       {0x379E2C, 0x379E40, 0x379E50, 0x379E58},
       11,
       kTailSites,
       choice_is(4)},
      {"0x37DEE0 answers 1: state 12",
       {.state = 11, .answers = {{0x37DEE0, 1}}, .more = countdown(5)},
       {0x379E2C, 0x379E50, 0x379E58},
       12,
       kTailSites,
       choice_is(5)},
      {"at 0, 0x37C168 answers 0: state 12",
       {.state = 11, .more = countdown(0)},
       {0x379E2C, 0x379E50, 0x379E58, 0x379E74, 0x379E84, 0x379E8C},
       12,
       kTailSites,
       choice_is(0)},
      {"below 0, 0x37C168 answers 1",
       {.state = 11, .answers = {{0x37C168, 1}}, .more = countdown(0x8000)},
       {0x379E2C, 0x379E50, 0x379E58, 0x379E74},
       11,
       kTailSites,
       choice_is(0)},
  });
}

TEST_F(ModeStep, ChoosingAnEntry) {
  // Checks everything a successful choice stores and the calls behind it: the block, the entry
  // that 0x37D518 answered, the side byte and the drawn flag.
  const auto chosen = [](u32 block, u8 entry, u8 drawn) {
    return [block, entry, drawn](const harness::Outcome& o) {
      EXPECT_EQ(*ram(kR + sr::kChosenEntry), entry);
      EXPECT_EQ(rd32(kR + sr::kChosenBlock), block);
      // The side byte is the low byte of the chosen block's side half: 0x1234 on side A gives 0x34
      // and 0x3456 on side B gives 0x56.
      EXPECT_EQ(*ram(kR + sr::kChosenSide), block == kA ? 0x34 : 0x56);
      EXPECT_EQ(*ram(kR + sr::kChosenDrawn), drawn);
      EXPECT_EQ(call_to(o, 0x37D4F8)->a[0], block);
      EXPECT_EQ(call_to(o, 0x37D798)->a[0], block);
      EXPECT_EQ(call_to(o, 0x37D798)->a[1], entry);
      // This call gets side A even in the case where side B was chosen.
      EXPECT_EQ(call_to(o, 0x36C468)->a[0], kA);
    };
  };
  // Gives the two sides different halves and fills the drawn flag with 0x77, so that a drawn flag
  // of 0 afterwards was really written.
  const auto sides = [] {
    wr16(kA + sr::kSideHalf, 0x1234);
    wr16(kB + sr::kSideHalf, 0x3456);
    *ram(kR + sr::kChosenDrawn) = 0x77;
  };
  // The calls that store and announce an accepted entry, shared by the successful cases. They are
  // absent when the list is empty or 0x37D798 answers 0; both of those end in state 0.
  const Sites picked = {0x379F24, 0x379F40, 0x379F48, 0x379F50};
  run_cases({
      {"an empty list: state 0", {.state = 12, .more = sides}, {0x379EAC, 0x379EB4, 0x379EC0, 0x37A040}, 0},
      {"one entry, field 0xA = 1: no random number",
       {.state = 12, .fields = {{0xA, 1}}, .answers = {{0x37D4F8, 1}, {0x37D518, 6}, {0x37D798, 1}},
        .more = sides},
       Sites{0x379EAC, 0x379EB4, 0x379EC0, 0x379ED4, 0x379F14} + picked,
       13,
       kTailSites,
       [chosen](const harness::Outcome& o) {
         // Field 0xA is passed on as the index when it is 1 or 2, so 0x37D518 gets 1 here and no
         // random number is asked for.
         chosen(kA, 6, 0)(o);
         EXPECT_EQ(call_to(o, 0x3800D8), nullptr);
         EXPECT_EQ(call_to(o, 0x37D518)->a[1], 1u);
       }},
      {"three entries, field 0xA = 3: drawn",
       {.state = 12, .fields = {{0xA, 3}}, .answers = {{0x37D4F8, 3}, {0x3800D8, 2}, {0x37D518, 6}, {0x37D798, 1}},
        .more = sides},
       Sites{0x379EAC, 0x379EB4, 0x379EC0, 0x379ED4, 0x379EF0, 0x379EFC, 0x379F14} + picked,
       13,
       kTailSites,
       [chosen](const harness::Outcome& o) {
         // Field 0xA at 3 means a draw: 0x3800D8 gets the number of entries, 3, and its answer 2
         // becomes the index for 0x37D518. The drawn flag is then 1.
         chosen(kA, 6, 1)(o);
         EXPECT_EQ(call_to(o, 0x3800D8)->a[0], 3u);
         EXPECT_EQ(call_to(o, 0x37D518)->a[1], 2u);
       }},
      {"field 0xA = 2 of three, field 9: side B",
       {.state = 12, .fields = {{9, 1}, {0xA, 2}}, .answers = {{0x37D4F8, 3}, {0x37D518, 5}, {0x37D798, 1}},
        .more = sides},
       Sites{0x379EAC, 0x379EB4, 0x379EC0, 0x379ED4, 0x379F14} + picked,
       13,
       kTailSites,
       [chosen](const harness::Outcome& o) {
         chosen(kB, 5, 0)(o);
         EXPECT_EQ(call_to(o, 0x37D518)->a[0], kB);
         EXPECT_EQ(call_to(o, 0x37D518)->a[1], 2u);
       }},
      {"0x37D798 answers 0: state 0",
       {.state = 12, .fields = {{0xA, 1}}, .answers = {{0x37D4F8, 2}, {0x37D518, 6}}, .more = sides},
       {0x379EAC, 0x379EB4, 0x379EC0, 0x379ED4, 0x379F14, 0x379F24, 0x37A040},
       0,
       kTailSites,
       [](const harness::Outcome&) {
         // A refused entry is not kept, and the 0x77 in the drawn flag has been replaced by 0.
         EXPECT_EQ(*ram(kR + sr::kChosenEntry), 0);
         EXPECT_EQ(*ram(kR + sr::kChosenDrawn), 0);
       }},
  });
}

TEST_F(ModeStep, TheChosenEntry) {
  // Sets the record as state 12 would leave it, but with side B chosen, so that a routine handed
  // side A by mistake is noticed. The drawn flag is the part that varies: 0 makes the block call
  // for the entry list, 1 skips it.
  const auto entry = [](u8 drawn) {
    return [drawn] {
      wr32(kR + sr::kChosenBlock, kB);
      wr16(kB + sr::kSideHalf, 0xFFFD);
      *ram(kR + sr::kChosenSide) = 0x42;
      *ram(kR + sr::kChosenEntry) = 7;
      *ram(kR + sr::kChosenDrawn) = drawn;
    };
  };
  // Checks that a routine was called and that its first argument was the chosen block, side B.
  const auto on_w = [](u32 target) {
    return [target](const harness::Outcome& o) {
      ASSERT_NE(call_to(o, target), nullptr);
      EXPECT_EQ(call_to(o, target)->a[0], kB);
    };
  };
  run_cases({
      {"not drawn, 0x37CA58 answers 0: state 14",
       {.state = 13, .answers = {{0x37CA78, 9}}, .more = entry(0)},
       {0x379F64, 0x379F7C, 0x379F8C, 0x379FE8, 0x37A00C, 0x37A014},
       14,
       kTailSites,
       [on_w](const harness::Outcome& o) {
         // The stored side byte 0x42 goes to both routines, while 0x37CA98 gets the block's signed
         // half, 0xFFFD extended to -3.
         EXPECT_EQ(call_to(o, 0x37CA78)->a[0], 0x42u);
         EXPECT_EQ(call_to(o, 0x37CA58)->a[0], 0x42u);
         EXPECT_EQ(call_to(o, 0x37CA98)->a[0], sx(0xFFFFFFFD));
         on_w(0x36C480)(o);
       }},
      // The entry byte goes on zero-extended: the entry list (run real)
      // hands it to 0x3DD188 as the item, after an element with no halves.
      {"not drawn, entry 0x85: the item passed unsigned",
       {.state = 13,
        .answers = {{0x37CA78, 9}, {0x37D460, 0x120000}},
        .more =
            [entry] {
              // The common values go in first; the entry byte after it replaces the 7 with 0x85.
              entry(0)();
              *ram(kR + sr::kChosenEntry) = 0x85;
              // Elements are 66 bytes apart from the address 0x37D460 answered. Entry 0x85 is 133,
              // so the halfword lies at 0x120000 + 8778 + 26 = 0x122264. Cleared, it gives the
              // element no halves, and 0x3DD188 is called just once. A signed byte would be -123
              // and lead to another place.
              std::memset(ram(0x120000 + 66 * 0x85 + 0x1A), 0, 2);
            }},
       {0x379F64, 0x379F7C, 0x379F8C, 0x379FE8, 0x37A00C, 0x37A014},
       14,
       kTailSites,
       [](const harness::Outcome& o) {
         const harness::StubCall* item = call_to(o, 0x3DD188);
         ASSERT_NE(item, nullptr);
         EXPECT_EQ(item->a[1], 100u);
         EXPECT_EQ(item->a[3], 0x85u);
         EXPECT_EQ(call_to(o, 0x3DD188, 1), nullptr);
       }},
      {"drawn: no list", {.state = 13, .more = entry(1)}, {0x379F64, 0x379F8C, 0x379FE8, 0x37A00C, 0x37A014}, 14},
      {"bit 0x800: state 0",
       {.state = 13, .pressed = 0x800, .more = entry(1)},
       {0x379F64, 0x379F8C, 0x379FA8, 0x379FB0, 0x379FB8, 0x379FC0, 0x379FC8, 0x379FD0, 0x379FD8},
       0,
       kTailSites,
       [on_w](const harness::Outcome& o) {
         // Bit 0x800 leaves for state 0 at once and hands the chosen block to these three
         // routines; the question to 0x37CA58 is skipped.
         on_w(0x37D828)(o);
         on_w(0x36C448)(o);
         on_w(0x36C490)(o);
       }},
      {"0x37CA58 answers 1, 0x37DFC8 0: kept",
       {.state = 13, .answers = {{0x37CA58, 1}}, .more = entry(1)},
       {0x379F64, 0x379F8C, 0x379FE8, 0x379FF8},
       13,
       kTailSites,
       on_w(0x37DFC8)},
      {"both answer 1: state 14",
       {.state = 13, .answers = {{0x37CA58, 1}, {0x37DFC8, 1}}, .more = entry(1)},
       {0x379F64, 0x379F8C, 0x379FE8, 0x379FF8, 0x37A00C, 0x37A014},
       14},
      {"14: back to 0",
       {.state = 14, .more = entry(0)},
       {0x37A028, 0x37A030, 0x37A038, 0x37A040},
       0,
       kTailSites,
       [on_w](const harness::Outcome& o) {
         // State 14 makes these calls for the chosen block and returns to state 0 without asking
         // anything.
         on_w(0x36C448)(o);
         on_w(0x36C490)(o);
       },
       69 + 9 + 42},
  });
}

TEST_F(ModeStep, StatesWithoutACaseRunOnlyTheTail) {
  // Table words exist for states 0 to 14, so 15 is the first the head must not look up. 0xFFFF
  // takes the head for high states as well, which shows that the state is compared unsigned; as -1
  // it would count as below 4. The state itself stays as it was.
  run_cases({
      {"9: the table names the tail", {.state = 9}, {}, 9},
      {"10", {.state = 10}, {}, 10},
      {"15", {.state = 15}, {}, 15},
      {"0xFFFF", {.state = 0xFFFF}, {}, 0xFFFF},
  });
}

// ---- the tail ----------------------------------------------------------------------------

TEST_F(ModeStep, TheTail) {
  const Sites& rest = kTailSites;
  // The slot work up to the return where both ways meet again; its last site, 0x37A1E8, is also
  // part of the plain tail.
  const Sites slot_work = {0x37A184, 0x37A1A4, 0x37A1D0, 0x37A1E0, 0x37A1E8};
  // The raise at 0x37B4A8 needs both field 0 and the state at 0 when the menu closes. Two cases
  // break one condition each and use this check.
  const auto no_raise = [](const harness::Outcome&) { EXPECT_FALSE(reached(0x37B4A8)); };
  // Slot work without the fill: 0x37BC98 is left out, but the two routines after it still run. The
  // hold word or a set flag pair causes this.
  const auto no_fill = [](const harness::Outcome&) {
    EXPECT_FALSE(reached(0x37BC98));
    EXPECT_TRUE(reached(0x37B4F8));
    EXPECT_TRUE(reached(0x37BDD8));
  };
  // Each case replaces the planted 0x77. While 0x37D880 answers 0, field 5 decides: 1 gives 1, 2
  // gives 0. Once it answers non-zero, the answer of 0x37DC88 decides alone: 5 and -1 give 1, and
  // 0 gives 0 even with field 5 at 1.
  const auto end_byte = [](u8 v) {
    return [v](const harness::Outcome&) { EXPECT_EQ(*ram(kB + sr::kSideEnd), v); };
  };
  run_cases({
      {"closed since the last pass, field 0 and state 0: the countdown raise",
       {.state = 0, .open = 1, .seen = 1},
       {0x379844, 0x37984C, 0x3798B4},
       0,
       Sites{0x37A0A0, 0x37A0BC, 0x37A0C4} + rest,
       [](const harness::Outcome&) {
         // State 0 clears the open flag during the pass, so the tail finds it different from its
         // copy although both started as 1. It updates the copy and, with field 0 and the state
         // both 0, enters 0x37B4A8.
         EXPECT_EQ(*ram(kR + sr::kOpenSeen), 0);
         EXPECT_TRUE(reached(0x37B4A8));
       }},
      {"closed with field 0 = 1", {.state = 0, .open = 1, .seen = 1, .fields = {{0, 1}}},
       {0x379844, 0x37984C, 0x3798B4}, 0, Sites{0x37A0A0, 0x37A0BC, 0x37A0C4} + rest, no_raise},
      {"closed with state 9", {.state = 9, .seen = 1}, {}, 9, Sites{0x37A0A0, 0x37A0BC, 0x37A0C4} + rest, no_raise},
      {"opened with field 0 = 2: no 0x37EA08",
       {.state = 9, .open = 1, .fields = {{0, 2}}},
       {},
       9,
       Sites{0x37A068, 0x37A07C, 0x37A088, 0x37A090, 0x37A0BC, 0x37A0C4} + kTailToOpen,
       [](const harness::Outcome& o) { EXPECT_EQ(call_to(o, 0x37EA08), nullptr); }},
      {"fields 0xC and 0xD act once",
       {.state = 9, .fields = {{0xC, 1}, {0xD, 1}}},
       {},
       9,
       {0x37A0D4, 0x37A0E8, 0x37A0F0, 0x37A0F8, 0x37A108, 0x37A110, 0x37A118, 0x37A12C, 0x37A1E8, 0x37A1F0,
        0x37A214},
       [](const harness::Outcome& o) {
         // Both request fields are cleared once their calls are made, so the next pass does not
         // repeat them.
         EXPECT_EQ(*ram(kR + sr::field_offset(0xC, 0)), 0);
         EXPECT_EQ(*ram(kR + sr::field_offset(0xD, 0)), 0);
         EXPECT_NE(call_to(o, 0x358A30), nullptr);
         EXPECT_NE(call_to(o, 0x35A518), nullptr);
       }},
      {"field 6, a slot state: the slot work",
       {.state = 9, .fields = {{6, 1}}},
       {},
       9,
       Sites{0x37A0D4, 0x37A0F0, 0x37A0F8, 0x37A110, 0x37A118, 0x37A12C} + slot_work + Sites{0x37A1F0, 0x37A214},
       [](const harness::Outcome&) { EXPECT_TRUE(reached(0x37BC98)); }},
      {"field 6 with the hold word: no fill",
       {.state = 9, .hold = 5, .fields = {{6, 1}}},
       {},
       9,
       Sites{0x37A0D4, 0x37A0F0, 0x37A0F8, 0x37A110, 0x37A118, 0x37A12C, 0x37A1D0, 0x37A1E0, 0x37A1E8, 0x37A1F0,
             0x37A214},
       no_fill},
      {"field 6, pair B set on the way (mode 7): no fill",
       {.state = 3, .fields = {{6, 1}}, .more = [] { *ram(sr::kModeByte) = sr::kActiveMode; }},
       {0x379A90, 0x379A98, 0x379AA0},
       3,
       Sites{0x37A0D4, 0x37A0F0, 0x37A0F8, 0x37A110, 0x37A118, 0x37A12C, 0x37A184, 0x37A1A4, 0x37A1B4, 0x37A1D0,
             0x37A1E0, 0x37A1E8, 0x37A1F0, 0x37A214},
       no_fill},
      // In mode 7 the pairs' words decide: pair A active with a value set
      // skips pair B; a value of 0x80000000 in pair B is set (not below 0).
      {"field 6, pair A active with its value set (mode 7): no fill",
       {.state = 9,
        .fields = {{6, 1}},
        .more = [] { *ram(sr::kModeByte) = sr::kActiveMode; },
        .pairs_after_head = {0x80000000u, 0x80000000u, 0, 0}},
       {},
       9,
       Sites{0x37A0D4, 0x37A0F0, 0x37A0F8, 0x37A110, 0x37A118, 0x37A12C, 0x37A184, 0x37A194, 0x37A1D0,
             0x37A1E0, 0x37A1E8, 0x37A1F0, 0x37A214},
       no_fill},
      {"field 6, pair A active without a value, pair B inactive (mode 7): the fill",
       {.state = 9,
        .fields = {{6, 1}},
        .more = [] { *ram(sr::kModeByte) = sr::kActiveMode; },
        .pairs_after_head = {1, 0, 0, 1}},
       {},
       9,
       Sites{0x37A0D4, 0x37A0F0, 0x37A0F8, 0x37A110, 0x37A118, 0x37A12C, 0x37A184, 0x37A194, 0x37A1A4, 0x37A1D0,
             0x37A1E0, 0x37A1E8, 0x37A1F0, 0x37A214},
       [](const harness::Outcome&) { EXPECT_TRUE(reached(0x37BC98)); }},
      {"field 6, pair B's value 0x80000000 (mode 7): no fill",
       {.state = 9,
        .fields = {{6, 1}},
        .more = [] { *ram(sr::kModeByte) = sr::kActiveMode; },
        .pairs_after_head = {0, 1, 0x80000000u, 0x80000000u}},
       {},
       9,
       Sites{0x37A0D4, 0x37A0F0, 0x37A0F8, 0x37A110, 0x37A118, 0x37A12C, 0x37A184, 0x37A1A4, 0x37A1B4, 0x37A1D0,
             0x37A1E0, 0x37A1E8, 0x37A1F0, 0x37A214},
       no_fill},
      {"field 6, a state without slot work", {.state = 10, .fields = {{6, 1}}}, {}, 10, rest},
      {"field 6, state 15", {.state = 15, .fields = {{6, 1}}}, {}, 15, rest},
      {"field 5: byte 1", {.state = 9, .fields = {{5, 1}}}, {}, 9, rest, end_byte(1)},
      {"field 5 = 2: byte 0", {.state = 9, .fields = {{5, 2}}}, {}, 9, rest, end_byte(0)},
      // Field 5 comes signed: 0x81 XOR 1 is negative, not below 1 unsigned.
      {"field 5 = 0x81: byte 0", {.state = 9, .fields = {{5, 0x81}}}, {}, 9, rest, end_byte(0)},
      {"0x37DC88 answering -1: byte 1",
       {.state = 9, .answers = {{0x37D880, 1}, {0x37DC88, ~u64{0}}}},
       {},
       9,
       {0x37A0D4, 0x37A0F0, 0x37A0F8, 0x37A110, 0x37A118, 0x37A12C, 0x37A1E8, 0x37A1F0, 0x37A200},
       end_byte(1)},
      {"0x37D880 answers, 0x37DC88 5: byte 1",
       {.state = 9, .answers = {{0x37D880, 1}, {0x37DC88, 5}}},
       {},
       9,
       {0x37A0D4, 0x37A0F0, 0x37A0F8, 0x37A110, 0x37A118, 0x37A12C, 0x37A1E8, 0x37A1F0, 0x37A200},
       end_byte(1)},
      {"0x37DC88 0: byte 0",
       {.state = 9, .fields = {{5, 1}}, .answers = {{0x37D880, 1}}},
       {},
       9,
       {0x37A0D4, 0x37A0F0, 0x37A0F8, 0x37A110, 0x37A118, 0x37A12C, 0x37A1E8, 0x37A1F0, 0x37A200},
       end_byte(0)},
  });
}

// ---- the entries --------------------------------------------------------------------------

TEST_F(ModeStep, TheEntrySweepEndsFromEveryEntry) {
  // Keeps what the runs print to stderr out of the test output while it is in scope.
  testsupport::StderrCapture quiet;
  // Starts the code at each entry of the step in turn, not just at its top, and expects every run
  // to end.
  const std::vector<u32> mine = harness::entries_in<L>({{kStep, kStepEnd}});
  // Element 0 stands apart from the numbered run, which starts at 142 in element 1. Through 303
  // that makes 162 entries. Adding or removing a return point in the step shifts these numbers.
  EXPECT_EQ(mine.size() - 1, 303u - 142u + 1u);
  EXPECT_EQ(mine[1], 142u);
  harness::Setup s = setup({.state = 15});
  // Wraps the setup's own init: the old one is copied into the lambda before s.init is
  // overwritten, then runs first to place memory. The registers come after it, since an entry in
  // the middle of the step skips the code that would have loaded them.
  s.init = [inner = s.init](EeContext& c) {
    inner(c);
    // Prepares the stack frame that the epilogue will unwind. Its size must agree with s.frame
    // below.
    sweep_frame(c, 0x70);
    // The record and the two side blocks in the registers where the step's code keeps them; the
    // remaining registers get small defined values.
    c.gpr[s2].lo = kR;
    c.gpr[s3].lo = kA;
    c.gpr[s5].lo = kB;
    c.gpr[s1].lo = kA;
    c.gpr[s0].lo = 1;
    c.gpr[s4].lo = 1;
    c.gpr[a0].lo = 0;
    c.gpr[v0].lo = 0;
    c.gpr[v1].lo = 0;
    // At this entry s0 and s1 are in other use, so the general values above would make the code
    // walk through memory with a wrong stride.
    if (harness::sweep_address() == 0x379748) {  // the side blocks' base and stride
      c.gpr[s0].lo = kA;
      c.gpr[s1].lo = step_records::kSideBlockBytes;
    }
  };
  s.frame = 0x70;
  // Bounds each run, so an entry that falls into a loop is reported instead of hanging the test.
  s.max_dispatches = 2000;
  const std::vector<std::string> failures = harness::sweep_entries<L>(mine, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(ModeStep, TableWordsOutsideTheRoutineLeaveThroughTheDispatcher) {
  // A case word naming no entry of this unit: the dispatcher's miss.
  testsupport::StderrCapture quiet;
  harness::reset_run();
  // The replaced word is written by more, after place_world() has filled the case table. The
  // address lies inside the step's range but is not an entry, so a jump to it cannot be served
  // within the unit.
  const harness::Setup s = setup({.state = 6, .more = [] { wr32(sr::kCaseTable + 4 * 6, 0x379830); }});
  // A single plain run, because the pass is meant to halt and has no finished result to compare.
  const harness::Outcome o = harness::run(kStep, harness::Mode::plain, s);
  EXPECT_TRUE(o.halted);
  // The reported ra is the head's last call site plus 8, 0x3797C0 + 8 = 0x3797C8: a MIPS call
  // returns behind its delay slot, and the jump through the table does not change ra.
  EXPECT_EQ(ps2::halt_reason(), "missing code at 0x00379830 (ra 0x003797C8)");
}

}  // namespace
