// The pass over the settings record's two side blocks (0x37A258), the
// counters' continuation its jump reaches (0x37AF80) and the countdown
// update of one block (0x37A440) in unit 0x378000, compiled with the harness
// probes; the field getter, the outcome routines and the parameter hand-off
// run real. Unit 0x37C000 (the side tests, codes, scans, step-list positions
// and the tally code, scripted), unit 0x368000 (the descriptor lookup and the
// busy test, scripted) and every other unit are recording stubs. Side blocks,
// descriptors, the 14-byte list and the force words are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace settings_fixture;
using L = kit::UnitInfo<0x378000>;

// kUpdate doubles as the end of the pass's own blocks in the cycle count, and kPassEnd closes the
// update. The counters lie apart, so the sweep needs two ranges.
constexpr u32 kPass = 0x37A258, kUpdate = 0x37A440, kPassEnd = 0x37A5C8, kCounters = 0x37AF80,
              kCountersEnd = 0x37B478;
constexpr u32 kSideTestA = 0x37C058, kSideTestB = 0x37C080, kLoaded = 0x37D880, kCodeA = 0x37DBE8,
              kCodeB = 0x37DC10, kSideTest = 0x37DC98, kScan = 0x37E670, kStepStart = 0x37CC58,
              kPosA = 0x37CAB8, kPosB = 0x37CAD8, kPosC = 0x37CAF8, kStepText = 0x37CB18, kTally = 0x37C370,
              kDescriptor = 0x368218, kBusy = 0x36BDD0, kParams = 0x353C40, kParamsOn = 0x353C68;

constexpr u32 kS = sr::kRecord;
// Record +0 = 1 names block 1 as A, +1 = 0 block 0 as B.
constexpr u32 kA = step_records::kSideBlock1, kB = step_records::kSideBlock0;
// Block +0xC0 points to kPA or kPB, kPB+0xC to kList, and R+0x188 to kQ where a case wants it; kD
// is what the lookup answers by default. They lie 0x1000 apart, and place_blocks clears the first
// 0x40 bytes of each.
constexpr u32 kPA = 0x104000, kPB = 0x105000, kList = 0x106000, kQ = 0x107000, kD = 0x108000;
// The force words are indexed by record +0, which place_blocks sets to 1, so this is the second
// word.
constexpr u32 kForce = kGp + static_cast<u32>(sr::kForceWordsGp) + 4 * 1;
constexpr u32 kOutcomeBefore = 0x55555555u;

// Both readers are unsigned: a stored -128 is expected as 0xFF80 and a byte of 0x80 as 0x80.
u8 s8(u32 off) { return *ram(kS + off); }
u16 s16(u32 off) { return rd16(kS + off); }

// Both blocks cleared, A (side number 0) and B (side 1) with descriptors
// whose identifiers differ from the blocks' own, the flags that set +0x32
// and +0x33 at once, B's values 7 and 10, A's 3, and B's list holding only
// its end entry. The word table forces the countdown.
void place_blocks() {
  // Has to come before the index bytes at +0 and +1, which lie inside the cleared record.
  std::memset(ram(kS), 0, sr::kRecordBytes);
  *ram(kS + sr::kSideA) = 1;
  *ram(kS + sr::kSideB) = 0;
  // One fill from block 0 clears both blocks; it relies on block 1 following block 0 directly.
  std::memset(ram(kB), 0, 2 * step_records::kSideBlockBytes);
  // 0x40 bytes are enough for the longest list used here, three entries of 14 bytes, 42 in all.
  for (u32 at : {kPA, kPB, kList, kQ, kD}) std::memset(ram(at), 0, 0x40);
  // The side numbers run against the block indexes: A is block 1 but side 0, B is block 0 but side
  // 1. A routine that took one for the other would write the wrong counter or result byte.
  wr16(kA + 0x1E, 0);
  wr16(kB + 0x1E, 1);
  wr32(kA + 0xC0, kPA);
  wr32(kB + 0xC0, kPB);
  // Four different identifiers, so no comparison of a block's +0x10C with its descriptor's +0x10
  // succeeds until a case makes the two equal.
  wr16(kPA + 0x10, 0x11);
  wr16(kPB + 0x10, 0x22);
  wr16(kA + 0x10C, 0x33);
  wr16(kB + 0x10C, 0x44);
  *ram(kA + 0x132) = 1;
  *ram(kB + 0x131) = 1;
  // A adds 3 to its counter and B adds 7. B's 7 over its base of 10 gives the ratio 7 * 100 / 10 =
  // 70 that the tally cases expect.
  wr16(kA + 0x144, 3);
  wr16(kB + 0x144, 7);
  wr16(kB + 0x142, 10);
  // Differs from the outcomes 1, 2 and 4 that the pass can leave here, so a missing store shows.
  wr32(kA + sr::kSideOutcome, kOutcomeBefore);
  wr32(kB + sr::kSideOutcome, kOutcomeBefore);
  // The walk starts at P+0xC, and a first half of 0x8000 marks the end entry. Here that is the
  // very first entry, and its byte +0xB is 0.
  wr32(kPB + 0xC, kList);
  wr16(kList, 0x8000);
  // With this word the countdown update sets 20 without looking at identifiers. Cases that want
  // the other paths overwrite it.
  wr32(kForce, 0xF0F4);
}

// The defaults take the shortest way: both side tests answer, the tally code is 0 and the busy
// test says busy. The codes 9 and 12 differ so that A's cannot pass for B's, and 0x1D7 has bits
// above its low byte to show that just 0xD7 is stored.
struct Answers {
  u64 test_a = 1, test_b = 1, loaded = 0, code_a = 9, code_b = 12, scan = 0x1D7, tally = 0, busy = 1,
      descriptor = kD;
};

// The step-list, parameter and 0x37DC98 stubs get no script here; the tests look at their calls
// and arguments, not at an answer.
void script_answers(const Answers& w) {
  harness::script(kSideTestA, {.v0 = w.test_a, .f0 = 0, .writes = {}});
  harness::script(kSideTestB, {.v0 = w.test_b, .f0 = 0, .writes = {}});
  harness::script(kLoaded, {.v0 = w.loaded, .f0 = 0, .writes = {}});
  harness::script(kCodeA, {.v0 = w.code_a, .f0 = 0, .writes = {}});
  harness::script(kCodeB, {.v0 = w.code_b, .f0 = 0, .writes = {}});
  harness::script(kScan, {.v0 = w.scan, .f0 = 0, .writes = {}});
  harness::script(kTally, {.v0 = w.tally, .f0 = 0, .writes = {}});
  harness::script(kBusy, {.v0 = w.busy, .f0 = 0, .writes = {}});
  harness::script(kDescriptor, {.v0 = w.descriptor, .f0 = 0, .writes = {}});
}

// Field f of row 0, through the real getter.
void set_field(u32 f, u8 v) { *ram(kS + sr::field_offset(f, 0)) = v; }

// What the pass and the routines it runs may store: the record, the blocks'
// state bytes and outcome words.
const harness::Spans kWrites = {{kS, sr::kRecordBytes},
                                {kA + sr::kSideState, 1},
                                {kA + sr::kSideOutcome, 4},
                                {kB + sr::kSideState, 1},
                                {kB + sr::kSideOutcome, 4}};
// Narrower than kWrites: the state bytes may be stored to but are not among the compared regions.
std::vector<harness::Region> compared() {
  return {{ram(kS), sr::kRecordBytes}, {ram(kA + sr::kSideOutcome), 4}, {ram(kB + sr::kSideOutcome), 4}};
}

// Both flags +0x32 and +0x33 cleared (with B not busy), so that +0x30 as a
// word is at most 0xFFFF.
void clear_both_flags() {
  *ram(kA + 0x132) = 0;
  // Equal to kPA+0x10, so the identifier match clears +0x32. With A+0x132 cleared alone the flag
  // would just keep its old value.
  wr16(kA + 0x10C, 0x11);
  *ram(kB + 0x131) = 0;
}

class Pass : public UnitTest<0x378000> {
 protected:
  // The field getter runs real, so its table has to be in memory before a run.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    place_field_table();
  }
};

// The order matters: the common blocks first, the answers next and the case's fixture last, so
// that a case can overwrite what place_blocks has set. Fixture and answers are captured by value
// because the setup runs after this function has returned.
harness::Setup pass_run(std::function<void()> fixture, Answers w = {}) {
  return marked(
      [fixture, w](EeContext&) {
        place_blocks();
        script_answers(w);
        fixture();
      },
      kWrites, compared());
}

u32 stores_to(const harness::Outcome& o, u32 addr) {
  u32 n = 0;
  // Tests the first byte of the address, so a store of 1, 2 or 4 bytes counts once, and so does a
  // wider one that merely covers it.
  for (const harness::Span& s : o.stores) n += s.contains(addr, 1) ? 1 : 0;
  return n;
}

// ---- the pass ------------------------------------------------------------

struct PassCase {
  const char* what;
  u8 field1, field7;
  // A side test that answers wins over the loaded element. The loaded answer is shared by both
  // blocks, since 0x37D880 has one script.
  u64 test_a, test_b, loaded;
  // Expected:
  std::vector<u32> calls;
  // For A: 4 by its test or by the element, 2 by the field code. For B: 4 by its test, 2 by the
  // element's code 12, 1 by the field code 11.
  u32 outcome_a, outcome_b;
  u64 own;  // the pass's own blocks, 0x37A258-0x37A43F
  u64 scan = 0x1D7;  // 0x37E670's answer, its low byte the result byte
};

// Each block goes one of three ways: its side test answers, or the loaded element gives a code, or
// the record's field does. The cases mix the ways of A and B, since neither may depend on the
// other's.
TEST_F(Pass, CodesFromTheSideRoutinesIntoOutcomesAndResultBytes) {
  // Field 1 = 1 puts these calls in front. The forced countdown goes from 0 to 20, so the update
  // takes the path with 0x37CAB8 and 0x37CAD8 before the text.
  const std::vector<u32> f1 = {kStepStart, kPosA, kPosB, kStepText};
  // a1 is the side test answering, a2 the loaded element, a3 the field code. In a3 the code 2 ends
  // in 0x37AE88, which makes no call, so the list stops after 0x37D880.
  const std::vector<u32> a1 = {kSideTestA, kSideTest}, a2 = {kSideTestA, kLoaded, kCodeA, kSideTest},
                         a3 = {kSideTestA, kLoaded};
  // b2 lacks the 0x37DC98 of a2: B's code 12 goes through 0x37AF30, which stores outcome 2 and
  // returns.
  const std::vector<u32> b1 = {kSideTestB, kSideTest}, b2 = {kSideTestB, kLoaded, kCodeB},
                         b3 = {kSideTestB, kLoaded};
  // The scans run once for A and once for B, and with field 7 = 1 so does the pair of parameter
  // calls. Neither the busy test nor the descriptor lookup appears, because A+0x132 and B+0x131
  // settle both flags at once.
  const std::vector<u32> scans = {kScan, kScan}, f7 = {kParams, kParamsOn, kParams, kParamsOn}, tail = {kTally};
  auto join = [](std::initializer_list<std::vector<u32>> parts) {
    std::vector<u32> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  // Field 2 = 2 gives A outcome 2 through 0x37AE88; field 3 = 11 gives B
  // outcome 1 and B's code 12 outcome 2 through 0x37AF30.
  const PassCase cases[] = {
      {"both side tests answer: outcome 4 each, on with 14", 0, 0, 1, 1, 0, join({a1, b1, scans, tail}), 4, 4, 72},
      {"field 1 = 1: the step list started and the countdown updated first", 1, 0, 1, 1, 0,
       join({f1, a1, b1, scans, tail}), 4, 4, 76},
      {"the loaded element: A stores 4 and hands on its code, B only the code", 0, 0, 0, 0, 1,
       join({a2, b2, scans, tail}), 4, 2, 82},
      {"neither: the fields' codes", 0, 0, 0, 0, 0, join({a3, b3, scans, tail}), 2, 1, 78},
      {"A's test and B's field code", 0, 0, 1, 0, 0, join({a1, b3, scans, tail}), 4, 1, 75},
      {"A by the element, B's test", 0, 0, 0, 1, 1, join({a2, b1, scans, tail}), 4, 4, 77},
      {"field 7 = 1: both result bytes handed on", 0, 1, 1, 1, 0, join({a1, b1, scans, f7, tail}), 4, 4, 82},
      {"field 7 = 2: not handed on", 0, 2, 1, 1, 0, join({a1, b1, scans, tail}), 4, 4, 72},
      {"field 7 = 1, result bytes of 0x35 handed on", 0, 1, 1, 1, 0, join({a1, b1, scans, f7, tail}), 4, 4, 82, 0x135},
      {"field 7 = 1, result bytes of 0 handed on", 0, 1, 1, 1, 0, join({a1, b1, scans, f7, tail}), 4, 4, 82, 0x100},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Answers w;
    w.test_a = k.test_a;
    w.test_b = k.test_b;
    w.loaded = k.loaded;
    w.scan = k.scan;
    // The fixture holds k by reference, which is fine as long as the setup is used up within this
    // turn of the loop.
    const harness::Setup s = pass_run(
        [&k] {
          set_field(1, k.field1);
          set_field(2, 2);
          set_field(3, 11);
          set_field(7, k.field7);
        },
        w);
    const harness::Outcome o = harness::checked_run(kPass, s);
    // An ASSERT, since the checks below pick their arguments out of this call list.
    ASSERT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(rd32(kA + sr::kSideOutcome), k.outcome_a);
    EXPECT_EQ(rd32(kB + sr::kSideOutcome), k.outcome_b);
    // The scans' low bytes at +0x30 + each block's index byte.
    EXPECT_EQ(s8(sr::kResults + 1), static_cast<u8>(k.scan));
    EXPECT_EQ(s8(sr::kResults + 0), static_cast<u8>(k.scan));
    // B's element path stores no 4 of its own: 0x37AF30's store is the only one.
    EXPECT_EQ(stores_to(o, kB + sr::kSideOutcome), 1u);
    EXPECT_EQ(stores_to(o, kA + sr::kSideOutcome), 1u);
    for (const harness::StubCall& c : o.calls) {
      if (c.target == kSideTest) {
        // a0 tells whose call it is, and a1 has to be the opposite block. The code is 9 for A by
        // the element path and 14 after a side test that answered; B gets here by its side test
        // alone.
        const bool for_a = c.a[0] == kA;
        EXPECT_EQ(c.a[1], for_a ? kB : kA);
        EXPECT_EQ(c.a[2], for_a && k.test_a == 0 ? 9u : 14u);
      }
    }
    // The two blocks swap places between the scans, A against B first and then B against A.
    std::vector<std::pair<u64, u64>> scanned;
    for (const harness::StubCall& c : o.calls)
      if (c.target == kScan) scanned.push_back({c.a[0], c.a[1]});
    EXPECT_EQ(scanned, (std::vector<std::pair<u64, u64>>{{kA, kB}, {kB, kA}}));
    std::vector<u64> handed;
    for (const harness::StubCall& c : o.calls)
      if (c.target == kParams) {
        handed.push_back(c.a[0]);
        // The result byte as the selector: block 1 on the frame unless 0.
        EXPECT_EQ(c.a[1], kSp - 0x50 - 0x40 + (static_cast<u8>(k.scan) ? 0x10u : 0u));
      }
    // The blocks' side numbers, A's then B's, only for field 7 = 1.
    EXPECT_EQ(handed, (k.field7 == 1 ? std::vector<u64>{0, 1} : std::vector<u64>{}));
    // The jump at the end passes the record and both blocks to the counters.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Leaves out the cycles of the routines that the pass runs. Field 7 = 1 adds 10 to the 72 of
    // the plain case, and field 1 = 1 adds 4.
    EXPECT_EQ(harness::own_cycles(kPass, kPass, kUpdate, s).own, k.own);
  }
}

// ---- the countdown update ---------------------------------------------------

struct UpdateCase {
  const char* what;
  // Tested against the mask 0xF0F4: 0x0F0B has no bit in common with it and does not force.
  u32 force;     // the side's force word
  u32 q;         // R+0x188
  // With Q set, the answer counts as a match when it is Q's own address. Without Q, the answer's
  // +0x10 is compared with P's identifier.
  u64 answer;    // the descriptor lookup's v0
  u16 answer_id; // its +0x10
  // With no Q and unequal identifiers, 0 here makes the update ask the lookup about P's
  // identifier; 1 keeps the countdown without asking.
  u8 result;     // record +0x30 + index
  bool ids_equal;  // R+0x10C against P+0x10
  u8 count, toggles;
  i16 e0;
  u8 flag4d0;
  // Expected:
  u8 count_after, on, toggles_after, toggled;
  std::vector<u32> calls;
  u64 cycles;
  u16 r_id = 0, p_id = 0;  // R+0x10C and P+0x10 when not 0, else by ids_equal
  u16 q_id = 0x1234;       // Q+0x10
  // Tells one store from two where the final byte cannot: counting 0 down stores 0xFF and then 0,
  // counting 1 down stores 0 once. -1 skips the check.
  i32 count_stores = -1;   // stores to the countdown byte, when counted
  u8 side = 1;             // record +0, the index of the force word and the result byte
};

// The countdown is set to 20 when forced, lowered by one when the identifiers match, and kept
// otherwise. What is left decides the on byte, and with it which step-list routines run before the
// text.
TEST_F(Pass, CountdownUpdateOfOneBlock) {
  // on_new is the countdown on and the toggled byte 1, plain is on with that byte 0, and idle is
  // the countdown at 0. R+0xE0 above 0 replaces the first two by its own lists.
  const std::vector<u32> on_new = {kPosA, kPosB, kStepText}, plain = {kStepText}, idle = {kPosB, kStepText};
  const UpdateCase cases[] = {
      {"forced by the word table: 20, nothing asked", 0xF0F4, kQ, kQ, 0, 0, true, 3, 0, 0, 0, 20, 1, 1, 1, on_new,
       51},
      {"bits outside 0xF0F4 do not force; equal identifiers count down", 0x0F0B, 0, 0, 0, 1, true, 5, 1, 0, 0, 4, 1,
       0, 0, plain, 66},
      {"countdown 0 with s0 = 1: 0xFF, then 0", 0, 0, 0, 0, 1, true, 0, 0, 0, 0, 0, 0, 0, 0, idle, 68, 0, 0, 0x1234,
       2},
      {"countdown 0x81: 0x80, then 0", 0, 0, 0, 0, 1, true, 0x81, 0, 0, 0, 0, 0, 0, 0, idle, 68, 0, 0, 0x1234, 2},
      {"a negative identifier never equals P's: kept", 0, 0, 0, 0, 1, false, 7, 1, 0, 0, 7, 1, 0, 0, plain, 60},
      {"Q's identifier answers Q: counted down", 0, kQ, kQ, 0, 1, false, 7, 1, 0, 0, 6, 1, 0, 0,
       {kDescriptor, kStepText}, 68},
      {"Q's identifier answers another: kept", 0, kQ, kD, 0, 1, false, 7, 1, 0, 0, 7, 1, 0, 0,
       {kDescriptor, kStepText}, 62},
      {"no Q, result 0: P's identifier answers the same one", 0, 0, kD, 0x8001, 0, false, 7, 1, 0, 0, 6, 1, 0, 0,
       {kDescriptor, kStepText}, 73},
      {"no Q, result 0: another identifier", 0, 0, kD, 0x8002, 0, false, 7, 1, 0, 0, 7, 1, 0, 0,
       {kDescriptor, kStepText}, 66},
      {"R+0xE0 > 0 with +0x4D0: the third position, then B", 0xF0F4, 0, 0, 0, 0, true, 0, 1, 1, 1, 20, 1, 0, 0,
       {kPosC, kPosB, kStepText}, 54},
      {"R+0xE0 > 0 without +0x4D0: nothing", 0xF0F4, 0, 0, 0, 0, true, 0, 1, 1, 0, 20, 1, 0, 0, plain, 48},
      {"toggled with the countdown out: no start", 0, 0, 0, 0, 1, false, 0, 1, 0, 0, 0, 0, 1, 1, idle, 62},
      // A kept countdown is read signed, and any byte but 0 keeps it on.
      {"a kept countdown of 0x90 is on", 0, 0, 0, 0, 1, false, 0x90, 1, 0, 0, 0x90, 1, 0, 0, plain, 60, 0, 0, 0x1234,
       0},
      {"R+0xE0 negative: as 0, the countdown on", 0xF0F4, 0, 0, 0, 0, true, 0, 1, -5, 1, 20, 1, 0, 0, plain, 47},
      {"identifiers one apart: kept", 0, 0, 0, 0, 1, false, 7, 1, 0, 0, 7, 1, 0, 0, plain, 60, 0x0011, 0x0010},
      {"Q's identifier 0x9234 goes on signed", 0, kQ, kQ, 0, 1, false, 7, 1, 0, 0, 6, 1, 0, 0,
       {kDescriptor, kStepText}, 68, 0, 0, 0x9234},
      // 0 after the step is not below 0: stored once, not cleared again.
      {"countdown 1 with s0 = 1: 0, off", 0, 0, 0, 0, 1, true, 1, 0, 0, 0, 0, 0, 0, 0, idle, 68, 0, 0, 0x1234, 1},
      // Record +0 is unsigned: 0x81 indexes the force words and the result
      // bytes forward, and goes to the step-list routines as it is.
      {"record +0 = 0x81, forced", 0xF0F4, 0, 0, 0, 0, true, 3, 0, 0, 0, 20, 1, 1, 1, on_new, 51, 0, 0, 0x1234, -1,
       0x81},
      {"record +0 = 0x81, result 0: P's identifier answers the same one", 0, 0, kD, 0x8001, 0, false, 7, 1, 0, 0, 6,
       1, 0, 0, {kDescriptor, kStepText}, 73, 0, 0, 0x1234, -1, 0x81},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The run gets the block in a0; the record bytes are set up in memory.
    const harness::Setup s = marked(
        [&k](EeContext& c) {
          place_blocks();
          Answers w;
          w.descriptor = k.answer;
          script_answers(w);
          *ram(kS + sr::kSideA) = k.side;
          // Written after place_blocks, whose 0xF0F4 would force every side 1 case. For side 0x81
          // that word at index 1 stays, so the 0x81 case with force 0 would end at 20 instead of 6
          // if the index lost its top bit.
          wr32(kGp + static_cast<u32>(sr::kForceWordsGp) + 4 * k.side, k.force);
          wr32(kA + 0x188, k.q);
          wr16(kQ + 0x10, k.q_id);
          wr16(kD + 0x10, k.answer_id);
          // Unequal: the same sixteen bits, but R's half is read signed.
          wr16(kPA + 0x10, k.p_id ? k.p_id : k.ids_equal ? 0x0011 : 0x8001);
          // 0x8001 here is -32767 and in P it is 32769, so equal bits still compare as different.
          // A nonzero r_id or p_id overrides the pair, as in the case with 0x0011 against 0x0010.
          wr16(kA + 0x10C, k.r_id ? k.r_id : k.ids_equal ? 0x0011 : 0x8001);
          *ram(kS + sr::kResults + k.side) = k.result;
          *ram(kS + sr::kPassCountdown) = k.count;
          *ram(kS + sr::kPassCountdown + 1) = 0x77;
          *ram(kS + sr::kPassCountdown + 2) = k.toggles;
          *ram(kS + sr::kPassCountdown + 3) = 0x77;
          wr16(kA + 0xE0, static_cast<u16>(k.e0));
          *ram(kA + 0x4D0) = k.flag4d0;
          c.gpr[a0].lo = kA;
        },
        {{kS, sr::kRecordBytes}}, {{ram(kS), sr::kRecordBytes}});
    // The setup allows stores to the record alone, so the update may not touch the block it is
    // given.
    const harness::Outcome o = harness::checked_run(kUpdate, s);
    EXPECT_EQ(s8(sr::kPassCountdown), k.count_after);
    EXPECT_EQ(s8(sr::kPassCountdown + 1), k.on);
    EXPECT_EQ(s8(sr::kPassCountdown + 2), k.toggles_after);
    EXPECT_EQ(s8(sr::kPassCountdown + 3), k.toggled);
    if (k.count_stores >= 0) {
      // Counts the steps on the way to the final byte: the countdown of 0x81 is stored as 0x80,
      // found negative and cleared, which makes two.
      EXPECT_EQ(stores_to(o, kS + sr::kPassCountdown), static_cast<u32>(k.count_stores));
    }
    ASSERT_EQ(call_targets(o), k.calls);
    for (const harness::StubCall& c : o.calls) {
      if (c.target == kDescriptor) {
        EXPECT_EQ(c.a[0], kA);
        // Q's identifier if there is a Q, else P's. The cases that look up without Q leave
        // ids_equal false, so P holds 0x8001 and the argument is its sign-extended form.
        EXPECT_EQ(c.a[1], k.q ? sx(static_cast<u32>(static_cast<i16>(k.q_id))) : sx(0xFFFF8001u));  // signed halves
      } else {
        // The full unsigned byte: 0x81 has to arrive as 0x81, not as 1 or as a negative number.
        EXPECT_EQ(c.a[0], k.side);  // the side index of record +0
      }
    }
    // The text routine closes each of the call lists above, so back() is that call.
    EXPECT_EQ(o.calls.back().depth, 0u);  // the step text by a jump
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the counters (0x37AF80, through the pass) ------------------------------

struct CounterCase {
  const char* what;
  std::function<void()> fixture;
  std::function<void()> check;
  // Left out by most cases, which then run with the defaults of Answers.
  Answers answers = {};
};

void run_cases(const std::vector<CounterCase>& cases) {
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // SetUp resets once for the whole test, so the stub scripts and calls of one case have to be
    // dropped before the next.
    harness::reset_run();
    harness::checked_run(kPass, pass_run(k.fixture, k.answers));
    // Runs after the pass and reads its results from memory, so it has to come before the next
    // case's place_blocks clears the record.
    k.check();
  }
}

TEST_F(Pass, CountersAddTheBlocksValuesCappedAt99999) {
  // k is the block's side number from +0x1E, not its index in the record: 0 is A's counter and 1
  // is B's.
  auto counter = [](u32 k) { return rd32(kS + sr::kCounters + 4 * k); };
  // The sum is capped after the addition: 99998 + 3 = 100001 becomes 99999, and 99996 + 3 = 99999
  // stays. The comparison is unsigned, so 0x80000000 + 3 is above the cap too.
  run_cases({
      {"both sides add", [] { wr32(kS + sr::kCounters, 100); },
       [&] {
         // 100 + 3 from A, while B starts from the cleared record and gives 0 + 7.
         EXPECT_EQ(counter(0), 103u);
         EXPECT_EQ(counter(1), 7u);
         EXPECT_EQ(s16(sr::kLastValue), 7u);
         EXPECT_EQ(s16(sr::kLastBase), 10u);
       }},
      {"passing 99999: exactly 99999", [] { wr32(kS + sr::kCounters, 99998); },
       [&] { EXPECT_EQ(counter(0), 99999u); }},
      {"reaching 99999: kept", [] { wr32(kS + sr::kCounters, 99996); }, [&] { EXPECT_EQ(counter(0), 99999u); }},
      {"already above 99999: reset to it", [] { wr32(kS + sr::kCounters + 4, 200000); },
       [&] { EXPECT_EQ(counter(1), 99999u); }},
      {"a negative word counts as large", [] { wr32(kS + sr::kCounters, 0x80000000u); },
       [&] { EXPECT_EQ(counter(0), 99999u); }},
      {"B's negative word counts as large", [] { wr32(kS + sr::kCounters + 4, 0x80000000u); },
       [&] { EXPECT_EQ(counter(1), 99999u); }},
      {"A+0x144 of 0x8000 adds 32768, unsigned", [] { wr16(kA + 0x144, 0x8000); },
       [&] { EXPECT_EQ(counter(0), 0x8000u); }},
      {"side number -1: the word below the counters", [] { wr16(kA + 0x1E, 0xFFFF); },
       [&] {
         // The side number is signed, so 0xFFFF goes one word back from the counters, and A's 3
         // lands there instead of in counter 0.
         EXPECT_EQ(rd32(kS + sr::kCounters - 4), 3u);
         EXPECT_EQ(counter(0), 0u);
       }},
      {"zero halves leave +0x18 and +0x1A",
       [] {
         // Both halves of B are 0, and a half of 0 is not copied: the markers 0x55 and 0x66 have
         // to survive.
         wr16(kB + 0x144, 0);
         wr16(kB + 0x142, 0);
         wr16(kS + sr::kLastValue, 0x55);
         wr16(kS + sr::kLastBase, 0x66);
       },
       [&] {
         EXPECT_EQ(s16(sr::kLastValue), 0x55u);
         EXPECT_EQ(s16(sr::kLastBase), 0x66u);
         EXPECT_EQ(counter(1), 0u);
       }},
  });
}

// First +0x21, then +0x32. Both start from a value other than 0 and 1, so that set, cleared and
// kept can be told apart.
TEST_F(Pass, FlagsFromTheTwoBlocks) {
  // Clears A+0x132 because place_blocks sets it, and with it set +0x32 would become 1 at once.
  auto preset = [] {
    *ram(kS + sr::kStepFlag) = 0x77;
    *ram(kA + 0x132) = 0;
  };
  // +0x21 by A's +0xE0 when A+0x134 is set.
  run_cases({
      {"e 0: +0x21 = 0", [=] { preset(); *ram(kA + 0x134) = 1; }, [] { EXPECT_EQ(s8(sr::kStepFlag), 0u); }},
      {"e 1: +0x21 = 1",
       [=] {
         preset();
         *ram(kA + 0x134) = 1;
         // With A+0x134 set, +0xE0 decides: 0 or below gives 0, and 1 gives 1 without the busy
         // answer mattering.
         wr16(kA + 0xE0, 1);
       },
       [] { EXPECT_EQ(s8(sr::kStepFlag), 1u); }},
      {"e 2, not busy: 1",
       [=] {
         preset();
         *ram(kA + 0x134) = 1;
         // At 2 the busy test decides: not busy gives 1, busy leaves +0x21 as it was.
         wr16(kA + 0xE0, 2);
       },
       [] { EXPECT_EQ(s8(sr::kStepFlag), 1u); }, Answers{.busy = 0}},
      {"e 2, busy: kept",
       [=] {
         preset();
         *ram(kA + 0x134) = 1;
         // Same fixture as the case before, but with the default busy = 1.
         wr16(kA + 0xE0, 2);
       },
       [] { EXPECT_EQ(s8(sr::kStepFlag), 0x77u); }},
      {"A+0x134 clear: kept", preset, [] { EXPECT_EQ(s8(sr::kStepFlag), 0x77u); }},
      {"A+0x134 of 0x80, e -1: +0x21 = 0",
       [=] {
         preset();
         *ram(kA + 0x134) = 0x80;
         // -1 as a signed half, so it falls in with 0. Read unsigned it would be 65535 and not
         // give 0.
         wr16(kA + 0xE0, 0xFFFF);
       },
       [] { EXPECT_EQ(s8(sr::kStepFlag), 0u); }},
  });
  // +0x32 from A (preset 0x5A: kept unless set or cleared).
  auto a_case = [=](const char* what, std::function<void()> more, u8 expected) {
    return CounterCase{what,
                       [=] {
                         preset();
                         *ram(kS + sr::kFlagA) = 0x5A;
                         more();
                       },
                       [=] { EXPECT_EQ(s8(sr::kFlagA), expected); }};
  };
  run_cases({
      a_case("nothing: kept", [] {}, 0x5A),
      a_case("A+0x132: 1", [] { *ram(kA + 0x132) = 1; }, 1),
      a_case("A+0xE0 > 0: 1", [] { wr16(kA + 0xE0, 3); }, 1),
      a_case("identifiers equal: 0", [] { wr16(kA + 0x10C, 0x11); }, 0),
      a_case("identifiers one apart: kept", [] { wr16(kA + 0x10C, 0x10); }, 0x5A),
      a_case("kind 3 with +0x134: 0",
             [] {
               *ram(kA + 0x134) = 1;
               *ram(kA + 0xF8) = 3;
             },
             0),
      a_case("kind 3 without +0x134: kept", [] { *ram(kA + 0xF8) = 3; }, 0x5A),
      a_case("kind 2, P+0x2C clear: 0",
             [] {
               *ram(kA + 0x134) = 1;
               *ram(kA + 0xF8) = 2;
             },
             0),
      a_case("kind 4, P+0x2C set: kept",
             [] {
               *ram(kA + 0x134) = 1;
               *ram(kA + 0xF8) = 4;
               *ram(kPA + 0x2C) = 1;
             },
             0x5A),
      a_case("kind 5: kept",
             [] {
               *ram(kA + 0x134) = 1;
               *ram(kA + 0xF8) = 5;
             },
             0x5A),
      a_case("A+0x133: 0", [] { *ram(kA + 0x133) = 1; }, 0),
      a_case("A+0x132 of 0x80: 1", [] { *ram(kA + 0x132) = 0x80; }, 1),
      a_case("A+0xE0 of -1 is not above 0: kept", [] { wr16(kA + 0xE0, 0xFFFF); }, 0x5A),
      a_case("a negative identifier is not the descriptor's unsigned one: kept",
             [] {
               // The same bits on both sides: -32751 in A, read signed, against 32785 in the
               // descriptor, read unsigned. They must not count as equal.
               wr16(kA + 0x10C, 0x8011);
               wr16(kPA + 0x10, 0x8011);
             },
             0x5A),
      a_case("kind 0x83 with +0x134 of 0x80: kept",
             [] {
               *ram(kA + 0x134) = 0x80;
               *ram(kA + 0xF8) = 0x83;
             },
             0x5A),
      a_case("kind 2, P+0x2C of 0x80: kept",
             [] {
               *ram(kA + 0x134) = 1;
               *ram(kA + 0xF8) = 2;
               *ram(kPA + 0x2C) = 0x80;
             },
             0x5A),
      a_case("A+0x133 of 0x80: 0", [] { *ram(kA + 0x133) = 0x80; }, 0),
  });
}

// +0x33 is set by B+0x131 or a negative +0xE0, and cleared when B is not busy, when the
// identifiers match, by kind 3 with +0x134, or by a lookup after the list walk. With none of these
// it keeps 0x5A.
TEST_F(Pass, FlagOfBlockBWithItsListWalk) {
  // The list: two entries before the end entry; its byte +0xB is 9.
  auto list = [] {
    // The entries are 14 bytes apart and start with a half that is 0x8000 in the last one. The
    // bytes at +0xB are 5, 7 and 9, so the value that matches tells which entry was read.
    wr16(kList, 1);
    *ram(kList + 0xB) = 5;
    wr16(kList + 14, 2);
    *ram(kList + 14 + 0xB) = 7;
    wr16(kList + 28, 0x8000);
    *ram(kList + 28 + 0xB) = 9;
  };
  struct BCase {
    const char* what;
    std::function<void()> more;
    Answers answers;
    u8 expected;
    // Whether the descriptor lookup runs. The flag alone cannot tell a failed match, which makes
    // no lookup, from a lookup that answers another identifier; both leave 0x5A.
    bool looked_up;
    u64 id = 0x22;  // P's identifier as the lookup's a1
  };
  const BCase cases[] = {
      {"B+0x131: 1", [] { *ram(kB + 0x131) = 1; }, {}, 1, false},
      {"B+0xE0 < 0: 1", [] { wr16(kB + 0xE0, 0xFFFF); }, {}, 1, false},
      {"B+0x131 of 0x80: 1", [] { *ram(kB + 0x131) = 0x80; }, {}, 1, false},
      {"a negative identifier is not the descriptor's unsigned one: kept",
       [] {
         // -32734 in B against 32802 in the descriptor: equal bits, but no match, so the flag is
         // kept.
         wr16(kB + 0x10C, 0x8022);
         wr16(kPB + 0x10, 0x8022);
       },
       {}, 0x5A, false},
      {"kind 0x83 with +0x134 of 0x80: kept",
       [] {
         *ram(kB + 0xF8) = 0x83;
         *ram(kB + 0x134) = 0x80;
       },
       {}, 0x5A, false},
      {"nothing: kept", [] {}, {}, 0x5A, false},
      {"not busy: 0", [] {}, {.busy = 0}, 0, false},
      {"identifiers equal: 0", [] { wr16(kB + 0x10C, 0x22); }, {}, 0, false},
      {"kind 3 with +0x134: 0",
       [] {
         *ram(kB + 0xF8) = 3;
         *ram(kB + 0x134) = 1;
       },
       {}, 0, false},
      {"the end entry's byte matches: the lookup answers the same identifier",
       [] {
         // 9 is the end entry's byte, so the walk leads to the lookup with P's identifier 0x22. kD
         // carries the same 0x22, and the flag is cleared.
         wr16(kB + 0xC4, 9);
         wr16(kD + 0x10, 0x22);
       },
       {}, 0, true},
      {"the end entry's byte matches: another identifier",
       [] {
         // The byte matches and the lookup runs, but 0x23 is not P's 0x22, so the flag stays.
         wr16(kB + 0xC4, 9);
         wr16(kD + 0x10, 0x23);
       },
       {}, 0x5A, true},
      {"P's identifier 0x8022 goes to the lookup signed, compared unsigned",
       [] {
         // The lookup gets 0xFFFF8022 sign-extended, yet its answer's 0x8022 still equals P's,
         // since that comparison takes both halves unsigned.
         wr16(kB + 0xC4, 9);
         wr16(kPB + 0x10, 0x8022);
         wr16(kD + 0x10, 0x8022);
       },
       {}, 0, true, sx(0xFFFF8022u)},
      {"an earlier entry's byte is not looked at", [] { wr16(kB + 0xC4, 5); }, {}, 0x5A, false},
      // h is signed, the end entry's byte unsigned: -112 never matches 0x90.
      {"h = -112 against the end byte 0x90: no match",
       [] {
         wr16(kB + 0xC4, 0xFF90);
         *ram(kList + 28 + 0xB) = 0x90;
         // The lookup would answer a matching identifier, so a wrong match on the byte would show
         // as a flag of 0.
         wr16(kD + 0x10, 0x22);
       },
       {}, 0x5A, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kPass, pass_run(
                                                               [&k, list] {
                                                                 *ram(kB + 0x131) = 0;
                                                                 *ram(kS + sr::kFlagB) = 0x5A;
                                                                 // Before the case's own change, which may rewrite
                                                                 // the end entry's byte, as the 0x90 case does.
                                                                 list();
                                                                 k.more();
                                                               },
                                                               k.answers));
    EXPECT_EQ(s8(sr::kFlagB), k.expected);
    const std::vector<u32> t = call_targets(o);
    // Looks for the call anywhere in the list, since the pass makes its side tests, scans and
    // others in the same run.
    const bool looked = std::find(t.begin(), t.end(), kDescriptor) != t.end();
    EXPECT_EQ(looked, k.looked_up);
    for (const harness::StubCall& c : o.calls) {
      if (c.target == kDescriptor) {
        EXPECT_EQ(c.a[0], kB);
        EXPECT_EQ(c.a[1], k.id);
      }
      if (c.target == kBusy) {
        // The busy test has to ask about B here, as A+0x134 is clear and A's +0x21 path does not
        // run.
        EXPECT_EQ(c.a[0], kB);
      }
    }
  }
}

// The first group runs the tally, the second skips it by B+0x130 to reach the limits and the three
// countdowns with chosen values.
TEST_F(Pass, TallyRatioLimitsAndCountdowns) {
  // The flags are the upper two bytes of the word at +0x30, so with both at 0 the result bytes
  // alone, 0xD7D7, stay below 0x10000.
  const auto flags_clear = clear_both_flags;
  const Answers not_busy{.busy = 0};  // +0x33 = 0
  run_cases({
      {"+0x32 and +0x33 zero: sum, steps and total cleared",
       [=] {
         flags_clear();
         wr16(kS + sr::kRunSum, 5);
         *ram(kS + sr::kSteps) = 3;
         wr16(kS + sr::kTotal, 50);
         wr16(kS + sr::kCountdowns[0], 10);
       },
       [] {
         // The tally is dropped, but the countdown still runs: with no steps it goes from 10 to 9.
         EXPECT_EQ(s16(sr::kRunSum), 0u);
         EXPECT_EQ(s8(sr::kSteps), 0u);
         EXPECT_EQ(s16(sr::kTotal), 0u);
         EXPECT_EQ(s16(sr::kCountdowns[0]), 9u);
         EXPECT_EQ(s16(sr::kRatio), 0u);
       },
       not_busy},
      {"a step: the ratio, the shown values and the countdown", [] { wr16(kS + sr::kTotal, 30); },
       [] {
         // One step takes B's 7: 30 + 7 = 37 in the total, 7 * 100 / 10 = 70 as the ratio. The
         // countdown starts at 120 and loses one in the same pass, hence 119.
         EXPECT_EQ(s8(sr::kSteps), 1u);
         EXPECT_EQ(s16(sr::kLast), 7u);
         EXPECT_EQ(s16(sr::kRatio), 70u);
         EXPECT_EQ(s16(sr::kTotal), 37u);
         EXPECT_EQ(s16(sr::kShownTotal), 37u);
         EXPECT_EQ(s16(sr::kShownSteps), 1u);
         EXPECT_EQ(s16(sr::kCountdowns[0]), 119u);
       }},
      // +0x30-+0x33 as one word: a kept +0x33 of 0x85 is not below 0x10000.
      {"a kept +0x33 of 0x85: a step",
       [] {
         *ram(kB + 0x131) = 0;
         *ram(kS + sr::kFlagB) = 0x85;
         // The word is then at least 0x85000000. Compared signed it would be negative and pass for
         // cleared flags, so the total of 37 shows an unsigned comparison.
         wr16(kS + sr::kTotal, 30);
       },
       [] {
         EXPECT_EQ(s8(sr::kFlagB), 0x85u);
         EXPECT_EQ(s8(sr::kSteps), 1u);
         EXPECT_EQ(s16(sr::kTotal), 37u);
         EXPECT_EQ(s16(sr::kRatio), 70u);
       }},
      {"a zero base: ratio 0, no divide", [] { wr16(kB + 0x142, 0); },
       [] {
         // Division by 0 has to be avoided, but the value of the step, 7, is still stored.
         EXPECT_EQ(s16(sr::kRatio), 0u);
         EXPECT_EQ(s16(sr::kLast), 7u);
       }},
      {"B+0x130: no tally", [] { *ram(kB + 0x130) = 1; },
       [] {
         EXPECT_EQ(s8(sr::kSteps), 0u);
         EXPECT_EQ(s16(sr::kCountdowns[0]), 0u);
       }},
      {"B+0xE0 < 0, +0x21 clear: the sum grows, ratio 100",
       [] {
         // With +0x21 clear this adds to the running sum without a step: 5 + 7 = 12.
         wr16(kB + 0xE0, 0xFFFF);
         wr16(kS + sr::kRunSum, 5);
       },
       [] {
         EXPECT_EQ(s16(sr::kRunSum), 12u);
         EXPECT_EQ(s16(sr::kLast), 12u);
         // Not the quotient, which would be 12 * 100 / 10 = 120; this path stores a plain 100.
         EXPECT_EQ(s16(sr::kRatio), 100u);
         EXPECT_EQ(s8(sr::kSteps), 0u);
       }},
      {"B+0xE2 < 0, +0x21 set, code 0: a step, the sum restarts",
       [] {
         // With +0x21 set and code 0 the hit counts as a first one: the old 5 is dropped, the sum
         // starts again at 7, one step is added and +0x21 is cleared.
         wr16(kB + 0xE2, 0xFFFF);
         wr16(kS + sr::kRunSum, 5);
         *ram(kS + sr::kStepFlag) = 1;
       },
       [] {
         EXPECT_EQ(s16(sr::kRunSum), 7u);
         EXPECT_EQ(s8(sr::kSteps), 1u);
         EXPECT_EQ(s8(sr::kStepFlag), 0u);
       }},
      {"B+0xE2 < 0, +0x21 set, code 2: no step",
       [] {
         wr16(kB + 0xE2, 0xFFFF);
         *ram(kS + sr::kStepFlag) = 1;
       },
       [] {
         EXPECT_EQ(s16(sr::kRunSum), 7u);
         // Code 2 leaves out the step that code 0 gives for the same block, while the sum still
         // becomes 7.
         EXPECT_EQ(s8(sr::kSteps), 0u);
       },
       Answers{.tally = 2}},
      {"a step from 0x7F: the byte 0x80 shows as -128",
       [] {
         *ram(kS + sr::kSteps) = 0x7F;
         wr16(kS + sr::kTotal, 30);
       },
       [] {
         EXPECT_EQ(s8(sr::kSteps), 99u);
         // The step byte goes from 0x7F to 0x80 and is copied sign-extended before the cap. The
         // step byte itself is then cut to 99, but -128 is below the limit and stays.
         EXPECT_EQ(s16(sr::kShownSteps), 0xFF80u);
         EXPECT_EQ(s16(sr::kTotal), 37u);
       }},
      {"code 1: a step before the tally's",
       [] {
         *ram(kS + sr::kSteps) = 4;
         wr16(kS + sr::kTotal, 30);
       },
       [] {
         // Code 1 adds one step and the tally another, 4 + 2 = 6. The total still grows by a
         // single 7.
         EXPECT_EQ(s8(sr::kSteps), 6u);
         EXPECT_EQ(s8(sr::kStepFlag), 1u);
         EXPECT_EQ(s16(sr::kShownTotal), 37u);
       },
       Answers{.tally = 1}},
  });
  // Limits and countdowns with the tally skipped (B+0x130).
  auto skipped = [](std::function<void()> more) {
    // Takes the case's fixture by value, since the returned function outlives this call. B+0x130
    // is set first and stays unless the fixture changes it.
    return [more] {
      *ram(kB + 0x130) = 1;
      more();
    };
  };
  run_cases({
      {"limits 99 and 999",
       skipped([] {
         *ram(kS + sr::kSteps) = 120;
         wr16(kS + sr::kShownSteps, 150);
         wr16(kS + sr::kTotal, 1200);
         wr16(kS + sr::kShownTotal, 1000);
         // Above 0, so that the shown values are not cleared: a countdown that has run out sets
         // both to 0, and the limits could not be seen.
         wr16(kS + sr::kCountdowns[0], 5);
       }),
       [] {
         EXPECT_EQ(s8(sr::kSteps), 99u);
         EXPECT_EQ(s16(sr::kShownSteps), 99u);
         EXPECT_EQ(s16(sr::kTotal), 999u);
         EXPECT_EQ(s16(sr::kShownTotal), 999u);
         EXPECT_EQ(s16(sr::kCountdowns[0]), 5u);  // 99 steps hold it
       }},
      {"limits at their bounds: 100 and 1000",
       skipped([] {
         *ram(kS + sr::kSteps) = 100;
         // 100 and 1000 are the first values over the limits, and they come down to 99 and 999.
         wr16(kS + sr::kShownSteps, 100);
         wr16(kS + sr::kTotal, 1000);
         wr16(kS + sr::kShownTotal, 1000);
         wr16(kS + sr::kCountdowns[0], 5);
       }),
       [] {
         EXPECT_EQ(s8(sr::kSteps), 99u);
         EXPECT_EQ(s16(sr::kShownSteps), 99u);
         EXPECT_EQ(s16(sr::kTotal), 999u);
         EXPECT_EQ(s16(sr::kShownTotal), 999u);
       }},
      {"99 and 999 are kept",
       skipped([] {
         *ram(kS + sr::kSteps) = 99;
         wr16(kS + sr::kShownSteps, 99);
         wr16(kS + sr::kTotal, 999);
         wr16(kS + sr::kShownTotal, 999);
         wr16(kS + sr::kCountdowns[0], 5);
       }),
       [] {
         EXPECT_EQ(s8(sr::kSteps), 99u);
         EXPECT_EQ(s16(sr::kShownSteps), 99u);
         EXPECT_EQ(s16(sr::kTotal), 999u);
         EXPECT_EQ(s16(sr::kShownTotal), 999u);
       }},
      {"the step byte 0x80 is capped, shown steps of -1 kept", skipped([] {
         *ram(kS + sr::kSteps) = 0x80;
         // Shown steps are signed, so -1 is below the limit and kept. The step byte is unsigned:
         // 0x80 is 128 and becomes 99.
         wr16(kS + sr::kShownSteps, 0xFFFF);
         wr16(kS + sr::kCountdowns[0], 5);
       }),
       [] {
         EXPECT_EQ(s8(sr::kSteps), 99u);
         EXPECT_EQ(s16(sr::kShownSteps), 0xFFFFu);
       }},
      {"code 1 from 0x7F steps: the byte 0x80 shows as -128",
       skipped([] { *ram(kS + sr::kSteps) = 0x7F; }),
       [] {
         // The step that code 1 adds does not need the tally: 0x7F becomes 0x80 and is shown as
         // -128 even with B+0x130 set.
         EXPECT_EQ(s8(sr::kSteps), 99u);
         EXPECT_EQ(s16(sr::kShownSteps), 0xFF80u);
       },
       Answers{.tally = 1}},
      {"+0x2E: B+0x131 of 0x80 with +0x13B gives 119", skipped([] {
         *ram(kB + 0x131) = 0x80;
         *ram(kB + 0x13B) = 1;
       }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[2]), 119u); }},
      {"step count 2 leaves +0x2A", skipped([] {
         *ram(kS + sr::kSteps) = 2;
         // From two steps on this countdown is held, so 5 stays 5; the next case shows that one
         // step still lets it run.
         wr16(kS + sr::kCountdowns[0], 5);
       }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[0]), 5u); }},
      {"step count 1 counts it down", skipped([] {
         *ram(kS + sr::kSteps) = 1;
         wr16(kS + sr::kCountdowns[0], 5);
       }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[0]), 4u); }},
      {"+0x2A out: the shown values cleared", skipped([] {
         // -3 counts as run out: the shown values are cleared, and the countdown itself is not
         // lowered further.
         wr16(kS + sr::kCountdowns[0], 0xFFFD);
         wr16(kS + sr::kShownSteps, 4);
         wr16(kS + sr::kShownTotal, 40);
       }),
       [] {
         EXPECT_EQ(s16(sr::kShownSteps), 0u);
         EXPECT_EQ(s16(sr::kShownTotal), 0u);
         EXPECT_EQ(s16(sr::kCountdowns[0]), 0xFFFDu);
       }},
      {"+0x2C: B+0x12F, +0x131 and +0x13A give 120, counted to 119", skipped([] {
         *ram(kB + 0x12F) = 1;
         *ram(kB + 0x13A) = 1;
       }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[1]), 119u); }},
      {"+0x2C: without +0x13A 0", skipped([] {
         *ram(kB + 0x12F) = 1;
         // With B+0x12F set but a condition missing, the countdown is zeroed at once; the 9 would
         // otherwise have become 8.
         wr16(kS + sr::kCountdowns[1], 9);
       }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[1]), 0u); }},
      {"+0x2C: two steps give 0", skipped([] {
         *ram(kB + 0x12F) = 1;
         *ram(kB + 0x13A) = 1;
         *ram(kS + sr::kSteps) = 2;
       }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[1]), 0u); }},
      {"+0x2C without B+0x12F: counted down", skipped([] { wr16(kS + sr::kCountdowns[1], 9); }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[1]), 8u); }},
      {"+0x2E: B+0x13B with +0x131 give 119", skipped([] { *ram(kB + 0x13B) = 1; }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[2]), 119u); }},
      {"+0x2E: without +0x13B counted down", skipped([] { wr16(kS + sr::kCountdowns[2], 9); }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[2]), 8u); }},
      // The countdowns are signed: one below 0 is left as it is.
      {"+0x2C without B+0x12F: -16 kept", skipped([] { wr16(kS + sr::kCountdowns[1], 0xFFF0); }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[1]), 0xFFF0u); }},
      {"+0x2E without +0x13B: -16 kept", skipped([] { wr16(kS + sr::kCountdowns[2], 0xFFF0); }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[2]), 0xFFF0u); }},
      {"+0x2C: B+0x12F without +0x131 gives 0", skipped([] {
         *ram(kB + 0x12F) = 1;
         *ram(kB + 0x131) = 0;
         *ram(kB + 0x13A) = 1;
         // B+0x131 is needed besides +0x12F and +0x13A, so this 9 is zeroed as well.
         wr16(kS + sr::kCountdowns[1], 9);
       }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[1]), 0u); }},
      {"+0x2E: B+0x13B without +0x131 counted down", skipped([] {
         *ram(kB + 0x13B) = 1;
         *ram(kB + 0x131) = 0;
         // Unlike +0x2C, a missing condition here does not zero the countdown; it goes on from 9
         // to 8.
         wr16(kS + sr::kCountdowns[2], 9);
       }),
       [] { EXPECT_EQ(s16(sr::kCountdowns[2]), 8u); }},
  });
}

// The ratio against the host's division over the halves a step can give.
TEST_F(Pass, RatioIsTheHostsQuotient) {
  // Covers exact and rounded quotients, the largest halves and a quotient of 0, as 3 * 100 / 65535
  // is. The base is nonzero throughout, because the host divides by it below.
  const std::pair<u16, u16> pairs[] = {{7, 10}, {1, 3}, {65535, 3}, {65535, 65535}, {100, 7}, {3, 65535}};
  for (const auto& [value, base] : pairs) {
    SCOPED_TRACE(value);
    harness::reset_run();
    harness::checked_run(kPass, pass_run([value, base] {
                           wr16(kB + 0x144, value);
                           wr16(kB + 0x142, base);
                         }));
    // Both halves count as unsigned, and 65535 * 100 still fits an i32. The result is stored as a
    // half: 65535 * 100 / 3 = 2184500 leaves 21812.
    const i32 q = static_cast<i32>(value) * 100 / static_cast<i32>(base);
    EXPECT_EQ(s16(sr::kRatio), static_cast<u16>(q));
  }
}

TEST_F(Pass, CountersCycles) {
  struct CycleCase {
    const char* what;
    std::function<void()> fixture;
    Answers answers;
    u64 own;
  };
  // One case for each side of the tally: the ratio path, and the path that clears it with the
  // flags settled late.
  const CycleCase cases[] = {
      // Both halves stored, no cap, A+0x134 clear, both flags at once, code
      // 0, the ratio path, no limit, the countdown step, the others idle.
      {"a step with its ratio", [] {}, {}, 155},
      // Both flags by their long paths, B's list walk, the tally cleared,
      // +0x2A out.
      {"both flags clear", clear_both_flags, {.busy = 0}, 172},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    // The run starts at the pass, since the counters are reached by its jump, and counts the
    // cycles between kCounters and kCountersEnd alone.
    EXPECT_EQ(harness::own_cycles(kPass, kCounters, kCountersEnd, pass_run(k.fixture, k.answers)).own, k.own);
  }
}

TEST_F(Pass, TheSweepOfThePassTheCountersAndTheUpdate) {
  testsupport::StderrCapture quiet;
  // The sweep starts at inner entries, so the fixture has to give each of the three routines the
  // registers that its skipped opening would have loaded.
  harness::Setup s = marked(
      [](EeContext& c) {
        place_blocks();
        script_answers({});
        // Puts an ordinary entry before the end entry, so that the list walk makes a turn;
        // place_blocks alone gives a list that ends at once.
        wr16(kList, 1);
        wr16(kList + 14, 0x8000);
        sweep_frame(c, 0x70);
        // The entry now being run, which decides the register set.
        const u32 at = harness::sweep_address();
        // Tested from the highest address down: the counters lie above the update and the update
        // above the pass, so the order of the branches matters.
        if (at >= kCounters) {
          // The counters keep the record in s0 and A in s3, the reverse of the pass, so one shared
          // register set would not do.
          c.gpr[s0].lo = kS;
          c.gpr[s3].lo = kA;
          c.gpr[s2].lo = kB;
          c.gpr[a3].lo = kPB;
          c.gpr[a0].lo = kList;
          // The end mark that the walk compares an entry's first half with.
          c.gpr[v1].lo = 0x8000;
          c.gpr[v0].lo = kD;
        } else if (at >= kUpdate) {
          // The update holds A in s1 and its descriptor in s4. v0 gets kD, as if the lookup had
          // just answered.
          c.gpr[s1].lo = kA;
          c.gpr[s3].lo = kS;
          c.gpr[s4].lo = kPA;
          c.gpr[s2].lo = 1;
          c.gpr[s5].lo = 1;
          c.gpr[v0].lo = kD;
        } else {
          c.gpr[s3].lo = kS;
          c.gpr[s0].lo = kA;
          c.gpr[s2].lo = kB;
          // The address of the result bytes, where the pass stores the low byte of each scan.
          c.gpr[s1].lo = kS + sr::kResults;
          c.gpr[a0].lo = kA;
        }
      },
      kWrites, {});
  // The same 0x70 as in sweep_frame above; the two have to change together.
  s.frame = 0x70;
  // The first range covers the pass and the update, the second the counters. The code between them
  // belongs to neither.
  const std::vector<u32> mine = harness::entries_in<L>({{kPass, kPassEnd}, {kCounters, kCountersEnd}});
  // 36 entries, with the list again one element longer than that. A change in the entries of the
  // two ranges has to be followed here.
  EXPECT_EQ(mine.size() - 1, 23u + 8u + 5u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
