// The catalog step update 0x36A428 of unit 0x368000 (with the harness
// probes), running the unit's own end-test and copy leaves, view lookup and
// rebuild, code remapping, continuation test and start values; every other
// unit is a recording stub. Fixtures: the pair of object records R (slot 0)
// and A (slot 1), the outgoing record Q, the pending record P, R's previous
// record, the views, a transition list, a stream descriptor with its
// streams, the entry that the guarded-entry scan answers, the entry 4 of the
// table at 0x500678 and the game's case table at 0x4FFA80, whose 46 words
// the tests write themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace object_records;
using L = kit::UnitInfo<0x368000>;
using u14_checks::element;
using u14_checks::expect_fields;
using u14_checks::Field;
using u14_checks::frame_slot;

// Drives the emulated routine that moves object R one step on or over to its next record, with the
// partner A beside it. setup places both objects afresh, applies the test's own changes and passes
// them in a0 and a1; the tests then compare fields, store order, stub calls and cycles. A run
// passes the gate, the countdown and the end test, then either steps inside the current record or
// chooses, installs and closes another. Between installing and closing, the code at R+0x17A
// selects a body through the case table, which place_pair must therefore write first.
constexpr u32 kUpdate = 0x36A428, kEnd = 0x36BC50;
constexpr u32 kR = object::kSlot0, kA = object::kSlot1;
constexpr u32 kGp = 0x700000, kSp = 0x1F0000;
// This word, addressed from gp, selects way 1 of choosing a record when it is 1. With 0, the
// halfword at R+0x182 decides between ways 2 and 3.
constexpr u32 kWay = kGp - 0x71FC;
// Five different catalog numbers, so that a record pointer found in R or passed to a stub tells
// which record it came from.
constexpr u32 kQ = catalog::record(10), kP = catalog::record(20), kPrev = catalog::record(5),
              kQa = catalog::record(30), kNextA = catalog::record(31);
// The 46 words take 0xB8 bytes and end at 0x4FFB38, just below the remapping table at 0x4FFB40, so
// rewriting one table does not touch the other.
constexpr u32 kCaseTable = 0x4FFA80, kCases = 46;
constexpr u32 kRemapTable = 0x4FFB40;
constexpr u32 kList = 0x610000;                      // Q's transition list
constexpr u32 kScanEntry = guarded::entry(500);      // what 0x36C1A0 answers
constexpr u32 kStream = 0x600000;                    // the stream descriptor S
constexpr u32 kEntry4 = 0x500678 + 4 * 28;           // what 0x374010 (4) answers
// The three last steps differ from each other, so an expected step value also shows whose record
// supplied it.
constexpr u32 kPrevStep = 2, kPStep = 6, kQStep = 5;  // the records' byte +0x18

// Callees outside the unit (recording stubs).
constexpr u32 kEndCall = 0x3D2A38, kPairValues = 0x370F28, kFind = 0x36C228, kTableValue = 0x35BA00,
              kSetNew = 0x36C278, kSetBy = 0x36C318, kNotify = 0x3D3288, kRelative = 0x371330,
              kGuardedScan = 0x36C1A0, kClear = 0x376138, kRepeat = 0x36C128, kEntryOf = 0x374010,
              kChoose = 0x374148;

// The bodies the case table names, by code; 0x1A and 0x2B share 0x36B430, 0x2C and 0x2D 0x36BA34.
constexpr u32 kBodies[kCases] = {
    0x36AAC8, 0x36AB00, 0x36AB08, 0x36AB8C, 0x36AC34, 0x36ACA4, 0x36ACAC, 0x36ACE0, 0x36AD20, 0x36AD78,
    0x36ADAC, 0x36ADB8, 0x36AE88, 0x36AED4, 0x36AF28, 0x36AF7C, 0x36AFAC, 0x36B020, 0x36B0FC, 0x36B1B0,
    0x36B250, 0x36B2C0, 0x36B340, 0x36B380, 0x36B3AC, 0x36B4A4, 0x36B430, 0x36B4F4, 0x36B570, 0x36B638,
    0x36B77C, 0x36B890, 0x36B90C, 0x36B988, 0x36B9F8, 0x36BAE0, 0x36BB1C, 0x36BB48, 0x36AAC8, 0x36ACA4,
    0x36ACA4, 0x36ACA4, 0x36ACA4, 0x36B430, 0x36BA34, 0x36BA34};

// Gives the lowest code for a body that several codes share: 0x36ACA4 answers 5 although 0x27 to
// 0x2A name it too. A later code such as 0x2B or 0x2D has to be given explicitly in a BodyCase. An
// address that is not in the table answers 0xFFFF.
u32 code_of(u32 body) {
  for (u32 k = 0; k < kCases; ++k)
    if (kBodies[k] == body) return k;
  return 0xFFFF;
}


// The state of R, A and the records every test starts from: a record is
// pending (P), the end test gives 1 (direction 0) and nothing asks for a
// choice; single fields are changed per test.
void place_pair() {
  for (const u32 o : {kR, kA}) std::memset(ram(o), 0, 0x530);
  // This halfword lies far beyond the 0x530 bytes cleared above, so it needs a clear of its own.
  wr16(kR + 0xB134, 0);
  wr16(kR + object::kSlotField, 0);
  wr16(kA + object::kSlotField, 1);
  // The object number, which the stubs 0x3D3288 and 0x35BA00 receive as their argument; A gets 4,
  // so a mix-up of the pair shows.
  wr16(kR + 0x1E, 3);
  wr16(kA + 0x1E, 4);
  u14_checks::place_views();
  for (const u32 q : {kQ, kP, kPrev, kQa, kNextA}) std::memset(ram(q), 0, catalog::kSize);
  // Q and P name different data, so an installation restarts by default. The cases about equal
  // data give P the value 0x1000 as well.
  wr32(kQ + catalog::kData, 0x1000);
  wr16(kQ + 0x12, 0x10);
  ram(kQ)[0x18] = kQStep;
  wr32(kQ + catalog::kTransitions, kList);
  wr32(kP + catalog::kData, 0x2000);
  ram(kP)[0x18] = kPStep;
  // The step count of P. Bodies that spread a difference over the record divide by the count less
  // one, which is 4 here.
  ram(kP)[0x2C] = 5;
  ram(kPrev)[0x18] = kPrevStep;
  ram(kQa)[0x18] = 9;
  ram(kNextA)[0x18] = 9;
  // Opens the gate; with 0 in this byte the routine returns at once.
  ram(kR)[0x127] = 1;
  wr16(kR + 0x170, 5);
  wr32(kR + object::kCurrent, kQ);
  wr32(kR + object::kNext, kP);
  wr32(kR + 0xB8, kPrev);
  // The requested number. The closing step moves it to +0x10C, moves the 0x41 that stood there to
  // +0x176 and leaves 0xFFFF here.
  wr16(kR + 0x184, 0x42);
  wr16(kR + 0x10C, 0x41);
  // These five halfwords differ from each other, so an expected value in +0x1A or +0x3C tells
  // which field was its source: 0x1200 comes from +0x3A, 0x0400 from +0x3C and 0x0800 from +0x44.
  wr16(kR + 0x3A, 0x1200);
  wr16(kR + 0x3C, 0x0400);
  wr16(kR + 0x44, 0x0800);
  wr16(kR + 0x40, 0x1000);
  wr16(kR + 0x1A, 0x0111);
  // The counter at +0xBC and the step at +0xC4 both start at 3, one above the previous record's
  // last step and below the last steps of Q and P.
  wr16(kR + 0xBC, 3);
  wr16(kR + 0xC4, 3);
  wr16(kR + 0xD8, 2);
  wr16(kR + 0x178, 7);
  // Bodies that copy take +0x51C to +0x04, +0x524 to +0x0C and, in two cases, +0x520 to +0x08.
  // Those targets start at 0, so a missing copy shows.
  wr32(kR + 0x51C, 0x11111111);
  wr32(kR + 0x520, 0x33333333);
  wr32(kR + 0x524, 0x22222222);
  wr32(kR + 0x18C, kStream);
  wr32(kA + object::kCurrent, kQa);
  wr32(kA + object::kNext, kNextA);
  // The installation copies A's two words to R+0x110 and R+0x114, and the body 0x36B638 can also
  // take them in place of R's own.
  wr32(kA + 0x51C, 0x44444444);
  wr32(kA + 0x524, 0x55555555);
  wr16(kA + 0x1A, 0x0777);
  wr16(kA + 0x3C, 0x0500);
  wr32(kGp - 0x71FC, 0);
  // The table is written again at each placing, so a test that replaces one of its words does not
  // affect the next run.
  for (u32 k = 0; k < kCases; ++k) wr32(kCaseTable + 4 * k, kBodies[k]);
  // The stream descriptor: base values at +0 and +0x10, four streams.
  std::memset(ram(kStream), 0, 0x200);
  // The two base values enter the halfword at R+0x156. For the body 0x36B890 this gives 0x1200 +
  // 0x0100 + 0x8000 = 0x9300, and 0x36B988, which uses the second base, gets 0x9400.
  wr16(kStream + 0x0, 0x0100);
  wr16(kStream + 0x10, 0x0200);
  const u32 offs[] = {0x4, 0xC, 0x14, 0x18};
  for (u32 i = 0; i < 4; ++i) {
    // Each stream has its own thousands digit: the one reached through +0x4 starts with 0x0102 and
    // the one through +0x18 with 0x3102, so the values in R+0x150 and R+0x152 name the stream that
    // was used.
    const u32 d = kStream + 0x100 + 0x10 * i;
    wr32(kStream + offs[i], d);
    wr16(d, 0x0102 + 0x1000 * i);
    wr16(d + 2, 0x0304 + 0x1000 * i);
  }
  std::memset(ram(kScanEntry), 0, guarded::kSize);
  // The body 0x36B570 takes its record number from this entry, so its closing step leaves 0x55 in
  // +0x10C instead of 0x42.
  wr16(kEntry4, 0x55);
}

// Where the routine may store: R, R+0xB134 and A+0x100.
Spans update_writes() { return {{kR, 0x530}, {kR + 0xB134, 2}, {kA + 0x100, 2}}; }

class Update : public UnitTest<0x368000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    use_every_unit();
    harness::reset_run();
    // The routine reads fields through the pointers that these two stubs answer, so they have to
    // point at entries that place_pair prepares.
    harness::script(kGuardedScan, {kScanEntry, 0, {}});
    harness::script(kEntryOf, {kEntry4, 0, {}});
  }

  // The changes in more come after place_pair and before the arguments, so a test states just the
  // fields in which it differs. All of it sits in the init callback, so one Setup can serve
  // several runs that start from the same state. The extra spans are added for paths that also
  // write the views.
  static harness::Setup setup(std::function<void()> more, Spans extra = {}) {
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  place_pair();
                                  if (more) more();
                                  c.gpr[a0].lo = kR;
                                  c.gpr[a1].lo = kA;
                                }),
            .memory = {{ram(kR), 0x530}, {ram(kA), 0x530}, {ram(kR + 0xB134), 2}},
            .writes = update_writes() + extra};
  }
};


// What the closing step leaves, for a given case code and number of the record.
std::vector<Field> closed(u32 code, u32 number = 0x42) {
  // The record P is now current at +0xC0 and +0x188 is empty. The number and the code of the
  // installed record are kept at +0x10C and +0x10E, while the request fields from +0x17A to +0x17E
  // go back to 0.
  return {{0xC0, 4, kP},    {0x188, 4, 0},   {0x184, 2, 0xFFFF}, {0x10C, 2, number}, {0x176, 2, 0x41},
          {0x10E, 2, code}, {0x17A, 2, 0},   {0x17C, 2, 0},      {0x17E, 2, 0},      {0xC8, 2, 1},
          {0x118, 1, 0}};
}

// ---- gate, countdown and end test -----------------------------------------------------------

TEST_F(Update, TheClosedGateWritesAndCallsNothing) {
  // With the gate shut, the countdown at +0x170 must not move either, although it starts at 5.
  const harness::Outcome o = harness::checked_run(kUpdate, setup([] { ram(kR)[0x127] = 0; }));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_TRUE(o.stores.size() == 5u);  // the frame only
  // The stack grows downward, so the five saves of the frame all lie below the starting stack
  // pointer.
  for (const harness::Span& s : o.stores) EXPECT_LT(s.addr, kSp);
  // R and A as they were placed: the status leaf was not called either.
  const std::vector<u8> r(ram(kR), ram(kR) + 0x530), a(ram(kA), ram(kA) + 0x530);
  // Places the pair a second time to get the expected bytes. The gate byte has to be shut again,
  // because place_pair opens it.
  place_pair();
  ram(kR)[0x127] = 0;
  EXPECT_EQ(r, std::vector<u8>(ram(kR), ram(kR) + 0x530));
  EXPECT_EQ(a, std::vector<u8>(ram(kA), ram(kA) + 0x530));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, gp, sp, ra, a0, a1}));
  EXPECT_EQ(o.cycles, 10u + 7u);  // the gate's block and the return path
}

TEST_F(Update, TheCountdownStopsAtZero) {
  const struct {
    // One is subtracted in 16 bits and a result with bit 15 set becomes 0. So 0x8000 turns into
    // 0x7FFF and stays, while 0x8001 turns into 0x8000 and 0 into 0xFFFF, and both end at 0.
    u16 before, after;
  } cases[] = {{0, 0}, {1, 0}, {0x8000, 0x7FFF}, {0x8001, 0}, {0xFFFF, 0}, {0x7FFF, 0x7FFE}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.before);
    harness::checked_run(kUpdate, setup([k] {
                           wr16(kR + 0x170, k.before);
                           wr32(kR + object::kNext, 0);  // nothing pending: one step
                         }));
    EXPECT_EQ(rd16(kR + 0x170), k.after);
  }
}

TEST_F(Update, TheEndTestChoosesSteppingOrTheNextRecord) {
  const struct {
    const char* what;
    // Without a pending record the routine steps on whatever the direction and the step are.
    u32 pending;
    // The direction d, the step i and the target t are signed. With d > 0 a record ends once i
    // reaches t or Q's last step. With d < 0 it ends once i is down to t or to 0, so i = -3 ends
    // even above t = -5. With d = 0 it ends at once.
    i16 d, i, t;
    bool ends;
    // The last step is an unsigned byte: 0x90 means 144, so i = 2 is still below it. Read as
    // signed it would be -112 and the record would end.
    u8 qstep = kQStep;
  } cases[] = {
      {"nothing pending", 0, 0, 9, 1, false},
      {"d > 0, i below t and Q's last step", kP, 1, 2, 7, false},
      {"d > 0, i at t", kP, 1, 7, 7, true},
      {"d > 0, i below t at Q's last step", kP, 1, kQStep, 7, true},
      {"d > 0, i negative", kP, 1, -2, 7, false},
      {"d = 0", kP, 0, 1, 7, true},
      {"d < 0, i above t and 0", kP, -1, 3, 2, false},
      {"d < 0, i = 0 above t = -1", kP, -1, 0, -1, true},
      {"d < 0, i at t", kP, -1, 2, 2, true},
      {"d < 0, i = -3 below t = -1", kP, -1, -3, -1, true},
      {"d > 0, i below t and Q's last step 0x90", kP, 1, 2, 7, false, 0x90},
      {"d < 0, i = -3 above t = -5", kP, -1, -3, -5, true},
      {"d < 0, i = 1 above t = 0", kP, -1, 1, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kUpdate, setup([k] {
                                                      wr32(kR + object::kNext, k.pending);
                                                      wr16(kR + 0xDA, static_cast<u16>(k.d));
                                                      wr16(kR + 0xC4, static_cast<u16>(k.i));
                                                      wr16(kR + 0x178, static_cast<u16>(k.t));
                                                      ram(kQ)[0x18] = k.qstep;
                                                      // The highest code in the table is 0x2D, so 0x2E is
                                                      // the first one past its end.
                                                      wr16(kR + 0x17A, 0x2E);  // the default body
                                                      // The flag byte +0x0F of the status block. The
                                                      // evaluation clears it when its argument a1 is 1,
                                                      // even with no code pending, so this marker shows
                                                      // which end flag was handed over.
                                                      ram(kR)[0x4CF] = 0xEE;
                                                    }));
    // The flag goes to R's status block; the pending record becomes current only at the end.
    EXPECT_EQ(rd32(kR + object::kCurrent), k.ends ? kP : kQ);
    EXPECT_EQ(ram(kR)[0x4CF], k.ends ? 0u : 0xEEu);  // the status leaf clears it for flag 1
    if (k.ends) {
      // These three calls come with each installation in these tests, so their presence shows that
      // the path was taken.
      EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kEndCall, kFind, kPairValues}));
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
  }
}

// ---- stepping -------------------------------------------------------------------------------

TEST_F(Update, OneStepInsideTheCurrentRecord) {
  const struct {
    const char* what;
    // The hold counter e, the repeat count n, the step i and the direction are signed halfwords. A
    // nonzero hold moves one toward 0, and the record steps on when it gets there: 1 and -1 both
    // end, while -3 becomes 0xFFFE and waits. The stepping by n and the direction applies when the
    // hold is 0 at the start.
    i16 e, n, i, dir;
    // With the hold flag set, a running hold is dropped to 0 at once and the step moves on. With n
    // = -1 the same flag stops the step at the repeat step.
    u16 hold, bc, c8;
    std::vector<Field> want;
    // The order matters because some paths store +0xC4 twice: first the sum of step and direction,
    // then 1 when that sum is not positive. Direction -1 from 1 gives 0, and direction 1 from
    // 0x7FFF gives 0x8000, and both are replaced by 1.
    std::vector<u32> stores;
    // The repeat step in Q+0x1B. At this step a positive n is used up by one while the step waits;
    // n = 0 moves on. It is read as an unsigned byte, so 0x90 does not match a step of -112.
    u8 r = 4;
  } cases[] = {
      {"hold 5", 5, -1, 3, 1, 0, 3, 0, {{0xE4, 2, 4}, {0xC4, 2, 3}, {0xBC, 2, 3}, {0xB8, 4, kPrev}},
       {0x134, 0xC8, 0xE4}},
      {"hold 1 ends", 1, -1, 3, 1, 0, 3, 0, {{0xE4, 2, 0}, {0xB8, 4, kQ}, {0xBC, 2, 4}, {0xC4, 2, 4}},
       {0x134, 0xC8, 0xE4, 0xB8, 0xBC, 0xC4}},
      {"hold -1 ends", -1, -1, 3, 1, 0, 3, 0, {{0xE4, 2, 0}, {0xB8, 4, kQ}, {0xBC, 2, 4}, {0xC4, 2, 4}},
       {0x134, 0xC8, 0xE4, 0xB8, 0xBC, 0xC4}},
      {"hold -3 counts up", -3, -1, 3, 1, 0, 3, 0, {{0xE4, 2, 0xFFFE}, {0xC4, 2, 3}}, {0x134, 0xC8, 0xE4}},
      {"hold 3 dropped by the hold flag", 3, -1, 3, 1, 1, 3, 0,
       {{0xE4, 2, 0}, {0xB8, 4, kPrev}, {0xC4, 2, 4}, {0xBC, 2, 4}}, {0x134, 0xC8, 0xE4, 0xBC, 0xC4}},
      {"n = -1, direction -1 from 1 gives 1", 0, -1, 1, -1, 0, 9, 0, {{0xC4, 2, 1}, {0xBC, 2, 1}},
       {0x134, 0xC8, 0xC4, 0xC4, 0xBC}},
      {"n = -1, direction 2", 0, -1, 3, 2, 0, 9, 0, {{0xC4, 2, 5}, {0xBC, 2, 5}}, {0x134, 0xC8, 0xC4, 0xBC}},
      {"n = -1, hold flag, at the repeat step", 0, -1, 4, 1, 1, 9, 0, {{0xC4, 2, 4}, {0xBC, 2, 9}},
       {0x134, 0xC8}},
      {"n = -1, hold flag, before the repeat step", 0, -1, 2, 1, 1, 9, 0,
       {{0xC4, 2, 3}, {0xBC, 2, 3}, {0xB8, 4, kPrev}}, {0x134, 0xC8, 0xBC, 0xC4}},
      {"n = 2 at the repeat step waits", 0, 2, 4, 1, 0, 9, 0, {{0xD6, 2, 1}, {0xC4, 2, 4}, {0xBC, 2, 10}},
       {0x134, 0xC8, 0xD6, 0xBC}},
      {"n = 0 at the repeat step moves on", 0, 0, 4, 1, 0, 9, 0,
       {{0xD6, 2, 0}, {0xB8, 4, kQ}, {0xBC, 2, 5}, {0xC4, 2, 5}}, {0x134, 0xC8, 0xB8, 0xBC, 0xC4}},
      {"n = 2 before the repeat step", 0, 2, 1, 1, 0, 9, 0, {{0xC4, 2, 2}, {0xBC, 2, 10}, {0xD6, 2, 2}},
       {0x134, 0xC8, 0xC4, 0xBC}},
      {"calls in step wrap", 0, 2, 1, 1, 0, 9, 0xFFFF, {{0xC8, 2, 0}}, {0x134, 0xC8, 0xC4, 0xBC}},
      {"n = 0, i = -112 is not the repeat step 0x90", 0, 0, -112, 1, 0, 9, 0,
       {{0xC4, 2, 0xFF91}, {0xBC, 2, 10}, {0xB8, 4, kPrev}}, {0x134, 0xC8, 0xC4, 0xBC}, 0x90},
      {"n = -1, direction 1 from 0x7FFF gives 1", 0, -1, 0x7FFF, 1, 0, 9, 0, {{0xC4, 2, 1}, {0xBC, 2, 1}},
       {0x134, 0xC8, 0xC4, 0xC4, 0xBC}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kUpdate, setup([&k] {
                                                      wr32(kR + object::kNext, 0);
                                                      // Set beforehand so that the clear in the stepping
                                                      // path can be seen; an installation that restarts
                                                      // sets this byte to 1 instead.
                                                      ram(kR)[0x134] = 1;
                                                      ram(kQ)[0x1B] = k.r;
                                                      wr16(kR + 0xE4, static_cast<u16>(k.e));
                                                      wr16(kR + 0xD6, static_cast<u16>(k.n));
                                                      wr16(kR + 0xC4, static_cast<u16>(k.i));
                                                      wr16(kR + 0xDA, static_cast<u16>(k.dir));
                                                      wr16(kR + 0xFE, k.hold);
                                                      wr16(kR + 0xBC, k.bc);
                                                      wr16(kR + 0xC8, k.c8);
                                                    }));
    expect_fields(kR, k.want);
    EXPECT_EQ(ram(kR)[0x134], 0u);
    // The count of calls in +0xC8 goes up by one on held steps too, and it wraps from 0xFFFF to 0.
    if (k.c8 == 0) {
      EXPECT_EQ(rd16(kR + 0xC8), 1u);
    }
    EXPECT_TRUE(o.calls.empty());
    // Only the frame, the countdown, the status block's flags and these fields are stored, in
    // this order.
    std::vector<u32> got = {0x170};
    // The range stops before +0x4C0, so neither the frame nor the status block's flags appear in
    // the list.
    for (const u32 a : store_order::addresses(o, kR, kR + 0x4C0)) got.push_back(a - kR);
    got.erase(got.begin());
    // The countdown is the first store into R in each case, so the lists above leave it out.
    EXPECT_EQ(got[0], 0x170u);
    got.erase(got.begin());
    EXPECT_EQ(got, k.stores);
  }
}

TEST_F(Update, OneHeldStepCostsItsBlocks) {
  const harness::Outcome o = harness::checked_run(kUpdate, setup([] {
                                                    wr32(kR + object::kNext, 0);
                                                    // A hold of 5 counts down to 4 and returns early,
                                                    // which keeps the step and the counter out of the
                                                    // sum; the total is 58 cycles.
                                                    wr16(kR + 0xE4, 5);
                                                  }));
  // Gate 10, countdown 6, pending test 3, call 5, 0x36BCD0 with 0: 8, flag test 2, hold 7 + 2 + 2 + 2
  // + 4, return 7.
  EXPECT_EQ(o.cycles, 10u + 6u + 3u + 5u + 8u + 2u + 7u + 2u + 2u + 2u + 4u + 7u);
}

// ---- choosing the next record ---------------------------------------------------------------

// The end entry of Q's list at entry `end`, the entries before it with other keys.
void place_list(u32 end, u16 number, u16 kind, u8 down, u8 up) {
  // The earlier entries get keys just below the end mark: with end = 2 they are 0x7FFF and 0x7FFE.
  // A scan that compares too loosely would stop at one of them.
  for (u32 n = 0; n < end; ++n) wr16(kList + 14 * n, 0x7FFF - n);
  // An entry is 14 bytes long. Its key 0x8000 marks the end, the number is at +6, the kind at +8
  // and the two step bytes at +0xC and +0xD.
  const u32 e = kList + 14 * end;
  wr16(e, 0x8000);
  wr16(e + 6, number);
  wr16(e + 8, kind);
  ram(e)[0xC] = down;
  ram(e)[0xD] = up;
}

TEST_F(Update, WayOneTakesTheEndEntryOfTheList) {
  const struct {
    const char* what;
    u32 end;
    u16 kind;
    u8 down, up;
    // A negative direction takes its target from +0xC, and 0 or a positive one takes it from +0xD.
    i16 dir, i;
    // The distance is the byte +0xC less the step i, whatever the direction: 3 - 1 = 2, and 3 - 7
    // wraps to 0xFFFC. It uses the byte as read, so 0xFF gives 0xFE although the target itself is
    // replaced by Q's last step.
    u16 code, target, distance;
    u8 qstep = kQStep;
  } cases[] = {
      // The remapping table's word for code 6 answers 0x10 through 0x36BEA4.
      {"first entry, direction 0 takes +0xD", 0, 0xC006, 3, 4, 0, 1, 0x10, 4, 2},
      {"third entry, direction -1 takes +0xC", 2, 0x0006, 3, 4, -1, 0, 0x10, 3, 3},
      {"0xFF takes Q's last step", 1, 0x4006, 0xFF, 0xFF, 1, 1, 0x10, kQStep, 0xFE},
      {"0xFF takes Q's last step 0x90", 1, 0x4006, 0xFF, 0xFF, 1, 1, 0x10, 0x90, 0xFE, 0x90},
      {"+0xC below i wraps", 0, 0x8006, 3, 4, 2, 7, 0x10, 4, 0xFFFC},
      {"a code outside the table's range stays", 0, 0x0101, 3, 4, 2, 1, 1, 4, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kUpdate, setup([&k] {
                                                      place_list(k.end, 17, k.kind, k.down, k.up);
                                                      // The view lookup turns number 17 into this record.
                                                      // Clearing it keeps leftover flags from changing the
                                                      // installation.
                                                      std::memset(ram(element(0, 17)), 0, catalog::kSize);
                                                      wr32(kWay, 1);
                                                      wr16(kR + 0x180, 1);
                                                      wr16(kR + 0x182, 9);
                                                      wr16(kR + 0xDA, static_cast<u16>(k.dir));
                                                      wr16(kR + 0xC4, static_cast<u16>(k.i));
                                                      // With a target of 0 the end test gives 1 for each
                                                      // of the steps and directions in the table, so the
                                                      // choice is reached.
                                                      wr16(kR + 0x178, 0);
                                                      wr32(kRemapTable + 4 * 4, 0x36BEA4);
                                                      wr16(kR + 0x17A, 0x55);  // replaced
                                                      wr16(kR + 0x17C, 0);
                                                      // Bit 0x400 in the flags of A's current record makes
                                                      // the routine store 0xFFFF to A+0x100; without it
                                                      // that field is not touched.
                                                      wr32(kQa + 4, 0x400);
                                                      ram(kQ)[0x18] = k.qstep;
                                                    }));
    // The chosen record is installed and closed.
    EXPECT_EQ(rd32(kR + object::kCurrent), element(0, 17));
    EXPECT_EQ(rd16(kR + 0x10C), 17u);
    EXPECT_EQ(rd16(kR + 0x10E), k.code);
    EXPECT_EQ(rd16(kR + 0x178), k.target);
    EXPECT_EQ(rd16(kR + 0xD8), k.distance);
    // Bit 15 of the kind is the request flag that moves +0x3C by half the range at installation;
    // the +0x12D that way 1 sets then adds Q+0x12.
    EXPECT_EQ(rd16(kR + 0x3C), ((k.kind & 0x8000) ? 0x8400u : 0x0400u) + 0x10u);
    EXPECT_EQ(rd16(kR + 0x180), 0u);
    EXPECT_EQ(rd16(kR + 0x182), 0u);
    EXPECT_EQ(ram(kR)[0xF8], 2u);
    EXPECT_EQ(ram(kR)[0x12D], 0u);  // set to 1 here, cleared at installation
    EXPECT_EQ(rd16(kA + 0x100), 0xFFFFu);
    std::vector<u32> got;
    for (const u32 a : store_order::addresses(o, kR + 0x178, kR + 0x18C)) got.push_back(a - kR);
    std::vector<u32> want = {0x184, 0x188, 0x17A, 0x17C, 0x180, 0x182, 0x17E, 0x178};
    // The target is first stored as the raw 0xFF and then overwritten with Q's last step, hence
    // the second store to the same field.
    if (k.up == 0xFF) want.push_back(0x178);
    ASSERT_GE(got.size(), want.size());
    // Only the start of the list is compared, because the installation and the closing step store
    // to this range again.
    EXPECT_EQ(std::vector<u32>(got.begin(), got.begin() + want.size()), want);
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kEndCall, kFind, kPairValues}));
  }
}

TEST_F(Update, WaysTwoAndThreeLookUpTheRequestedNumber) {
  const struct {
    const char* what;
    u16 k, side;
    u32 option;
    std::vector<u32> calls;
  } cases[] = {
      {"way 2", 0, 0x21, 0, {kNotify, kRelative, kFind, kEndCall, kFind, kPairValues}},
      {"way 3 by the option word", 5, 0x21, 1, {kSetBy, kFind, kEndCall, kFind, kPairValues}},
      {"way 3 by the side", 5, 0x20, 0, {kSetBy, kFind, kEndCall, kFind, kPairValues}},
      {"way 3 on side 0x21 without the option", 5, 0x21, 0, {kSetNew, kFind, kEndCall, kFind, kPairValues}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The two stubs answer the number of a set, and 1 selects the view set whose entry 33 is
    // prepared below. The answer also ends up in R+0x28.
    harness::script(kSetNew, {1, 0, {}});
    harness::script(kSetBy, {1, 0, {}});
    const harness::Outcome o = harness::checked_run(
        kUpdate,
        setup(
            [&k] {
              wr16(kR + 0x180, 1);
              // The halfword k decides the way: 0 goes to way 2, which keeps the present set, and
              // any other value here to way 3, which asks for a set first.
              wr16(kR + 0x182, k.k);
              wr16(kR + 0x2A, k.side);
              // In way 3 a nonzero option word or the side 0x20 leads to 0x36C318 with k as its
              // second argument; side 0x21 without the option leads to 0x36C278.
              wr32(kR + 0x418, k.option);
              wr16(kR + 0x28, 7);
              wr16(kR + 0x184, 33);
              wr16(kR + 0x17A, 0x2E);
              std::memset(ram(element(0, 33)), 0, catalog::kSize);
              std::memset(ram(catalog::kTable), 0, catalog::kSize);
              // Entry 33 of set 1 holds catalog number 0, so after a change of set the same
              // requested number 33 finds another record. The rebuild writes the view array, which
              // is why that span is added to the permitted ones.
              wr16(views::set(1) + 2 * 33, 0);
            },
            {{views::array(0), views::kArrayBytes}, {views::kTable, 4}}));
    EXPECT_EQ(unit_test::call_targets(o), k.calls);
    const u32 want = k.k == 0 ? element(0, 33) : catalog::record(0);  // set 1's first number is 0
    EXPECT_EQ(rd32(kR + object::kCurrent), want);
    EXPECT_EQ(rd16(kR + 0x10C), 33u);
    // The request and k are both cleared once they are served, so the next call does not choose
    // again.
    EXPECT_EQ(rd16(kR + 0x180), 0u);
    EXPECT_EQ(rd16(kR + 0x182), 0u);
    EXPECT_EQ(rd16(kR + 0x10E), 0x2Eu);  // ways 2 and 3 keep the requester's code
    // Way 2 raises the halfword at R+0xB134 and leaves R+0x28 at 7. Way 3 does the reverse: it
    // leaves the former at 0 and stores the stub's answer 1 in the latter.
    EXPECT_EQ(rd16(kR + 0xB134), k.k == 0 ? 1u : 0u);
    EXPECT_EQ(rd16(kR + 0x28), k.k == 0 ? 7u : 1u);
    EXPECT_EQ(rd16(kA + 0x100), 0u);  // A's record has no bit 0x400
    const harness::StubCall& first = o.calls[0];
    if (k.k == 0) {
      EXPECT_EQ(first.a[0], 3u);  // R's object number
      EXPECT_EQ(o.calls[1].a[0], kR);
      EXPECT_EQ(o.calls[1].a[1], kA);
    } else {
      EXPECT_EQ(first.a[0], 7u);
      if (first.target == kSetBy) {
        EXPECT_EQ(first.a[1], 5u);
      }
    }
    // Step A asks for the partner's entry of the outgoing record, the installation for R's of P.
    const harness::StubCall& find = o.calls[k.k == 0 ? 2 : 1];
    EXPECT_EQ(find.a[0], kA);
    EXPECT_EQ(find.a[1], kR);
    EXPECT_EQ(find.a[2], kQ);
    // The installation's search is next to last in each list, with 0x370F28 after it, so counting
    // from the end works for both ways.
    const harness::StubCall& install = o.calls[o.calls.size() - 2];
    EXPECT_EQ(install.a[0], kR);
    EXPECT_EQ(install.a[1], kA);
    EXPECT_EQ(install.a[2], want);
  }
}

// The signed halfwords handed to the callees arrive sign-extended: R's object number to 0x3D3288
// and 0x35BA00, the side +0x28 and the number k to 0x36C318.
TEST_F(Update, SignedFieldsReachTheCalleesSignExtended) {
  const auto chosen = [](u16 k) {
    return setup(
        [k] {
          wr16(kR + 0x180, 1);
          wr16(kR + 0x182, k);
          wr16(kR + 0x2A, 0x20);
          // Bit 15 is set in each halfword that reaches a callee, since a zero-extending load
          // would otherwise give the same argument.
          wr16(kR + 0x28, 0x8007);
          wr16(kR + 0x1E, 0x8003);
          wr16(kR + 0x184, 33);
          wr16(kR + 0x17A, 0x2E);
          std::memset(ram(element(0, 33)), 0, catalog::kSize);
          std::memset(ram(catalog::kTable), 0, catalog::kSize);
          // This bit adds a seventh call that also receives R's object number, so the sign
          // extension is checked at two places.
          wr32(element(0, 33) + 4, 0x01000000);  // the found record's bit 24 asks 0x35BA00
          wr32(catalog::record(0) + 4, 0x01000000);
          wr16(views::set(1) + 2 * 33, 0);
        },
        {{views::array(0), views::kArrayBytes}, {views::kTable, 4}});
  };
  harness::script(kSetBy, {1, 0, {}});
  const harness::Outcome two = harness::checked_run(kUpdate, chosen(0));
  ASSERT_EQ(unit_test::call_targets(two), (std::vector<u32>{kNotify, kRelative, kFind, kEndCall, kFind, kPairValues, kTableValue}));
  EXPECT_EQ(two.calls[0].a[0], 0xFFFFFFFFFFFF8003ull);
  EXPECT_EQ(two.calls.back().a[0], 0xFFFFFFFFFFFF8003ull);
  // The second run needs its own call record, so the state is reset and the stub answers are
  // scripted again before way 3 is tried.
  harness::reset_run();
  harness::script(kGuardedScan, {kScanEntry, 0, {}});
  harness::script(kEntryOf, {kEntry4, 0, {}});
  harness::script(kSetBy, {1, 0, {}});
  const harness::Outcome three = harness::checked_run(kUpdate, chosen(0x8005));
  ASSERT_EQ(unit_test::call_targets(three), (std::vector<u32>{kSetBy, kFind, kEndCall, kFind, kPairValues, kTableValue}));
  EXPECT_EQ(three.calls[0].a[0], 0xFFFFFFFFFFFF8007ull);
  EXPECT_EQ(three.calls[0].a[1], 0xFFFFFFFFFFFF8005ull);
}

TEST_F(Update, WithoutARequestNothingIsChosen) {
  const harness::Outcome o = harness::checked_run(kUpdate, setup([] {
                                                    // Both fields that select a way are set, but R+0x180
                                                    // stays 0. Without that request neither is read as
                                                    // an order, and k keeps its 9.
                                                    wr16(kR + 0x182, 9);
                                                    wr32(kWay, 1);
                                                    wr16(kR + 0x17A, 0x2E);
                                                  }));
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kEndCall, kFind, kPairValues}));
  EXPECT_EQ(o.calls[0].a[0], kR);
  EXPECT_EQ(o.calls[0].a[1], kA);
  EXPECT_EQ(rd16(kR + 0x182), 9u);
  for (const harness::Span& st : o.stores) EXPECT_FALSE(st.addr >= kA && st.addr < kA + object::kSize);
  expect_fields(kR, closed(0x2E));
  // The default body: the restart from +0x3A.
  expect_fields(kR, {{0xBC, 2, 1}, {0xC4, 2, 1}, {0x3C, 2, 0x1200}, {0x1A, 2, 0x1200}, {0xB8, 4, kP}});
  // Gate 10, countdown 6, end test 3 + 4 + 2 + 1 + 5, 0x36BCD0 with 1: 9, flag test 2, request 3,
  // step C 3 + 2, 0x36BDA0 11; installation 126; default body 7, copy test 2, close 25, return 7.
  EXPECT_EQ(o.cycles, 61u + 126u + 41u);
}

TEST_F(Update, InstallationSetsThePerRecordState) {
  const struct {
    const char* what;
    // Applied after the common settings of the loop below, so a case can replace the code 0x2E or
    // one of the seeded fields.
    std::function<void()> more;
    std::vector<Field> want;
    std::vector<u32> calls;
  } cases[] = {
      {"code 0xFFFF takes the default body", [] { wr16(kR + 0x17A, 0xFFFF); }, {{0x10E, 2, 0xFFFF}},
       {kEndCall, kFind, kPairValues}},
      {"+0x148 copied and no search",
       [] {
         wr16(kR + 0x148, 0x77);
         ram(kR)[0x11B] = 0x5A;
       },
       {{0xCA, 2, 0x77}, {0x11B, 1, 0x5A}}, {kEndCall, kPairValues}},
      {"same data in mode 2 keeps +0x134",
       [] {
         // Equal data alone does not keep the byte at +0x134 clear. Mode 2 does so, while modes 1
         // and 3 restart although the data is the same.
         wr32(kP + catalog::kData, 0x1000);
         ram(kR)[0xF8] = 2;
         ram(kR)[0x134] = 0;
         wr16(kR + 0xC4, 0);  // the default body sets it to 1; +0xC8 follows it
       },
       {{0x134, 1, 0}, {0xC8, 2, 1}}, {kEndCall, kFind, kPairValues}},
      {"mode 3 sets the target step and the restart",
       [] {
         wr32(kP + catalog::kData, 0x1000);
         ram(kR)[0xF8] = 3;
       },
       {{0x178, 2, 1}, {0x134, 1, 1}}, {kEndCall, kFind, kPairValues}},
      {"the request flag moves +0x3C and +0x1A by half the range",
       [] {
         wr16(kR + 0x17C, 1);
         wr16(kR + 0x3C, 0x1234);
         // The body of this code leaves +0x1A and +0x3C alone, so the sums made by the
         // installation are still visible at the end: 0x1234 + 0x8000 = 0x9234 and 0x0111 + 0x8000
         // = 0x8111.
         wr16(kR + 0x17A, 5);  // 0x36ACA4 keeps them
       },
       {{0x3C, 2, 0x9234}, {0x1A, 2, 0x8111}, {0x17C, 2, 0}}, {kEndCall, kFind, kPairValues}},
      {"then +0x12D adds Q+0x12 to both",
       [] {
         wr16(kR + 0x17C, 1);
         wr16(kR + 0x3C, 0x1234);
         // Both fields end with the same value, 0x9234 + 0x10 = 0x9244. So +0x1A takes the new
         // +0x3C; a separate addition to its own value would have given 0x8121.
         ram(kR)[0x12D] = 1;
         wr16(kR + 0x17A, 5);
       },
       {{0x3C, 2, 0x9244}, {0x1A, 2, 0x9244}, {0x12D, 1, 0}}, {kEndCall, kFind, kPairValues}},
      {"+0x12D with code 0x24 adds nothing",
       [] {
         // The body that normally belongs to 0x24 would overwrite +0x1A. Pointing its table word
         // at the body that keeps the fields shows what the installation itself does for this
         // code.
         wr32(kCaseTable + 4 * 0x24, 0x36ACA4);
         ram(kR)[0x12D] = 1;
         wr16(kR + 0x17A, 0x24);
       },
       {{0x3C, 2, 0x0400}, {0x1A, 2, 0x0111}, {0x12D, 1, 0}}, {kEndCall, kFind, kPairValues}},
      {"bit 24 with the table's 0xFF",
       [] {
         wr32(kP + 4, 0x01000000);
         // The answer is stored plus one in a byte, so 0xFF wraps to 0 and 6 becomes 7.
         harness::script(kTableValue, {0xFF, 0, {}});
       },
       {{0x129, 1, 0}}, {kEndCall, kFind, kPairValues, kTableValue}},
      {"bit 24 with the table's 6",
       [] {
         wr32(kP + 4, 0x01000000);
         harness::script(kTableValue, {6, 0, {}});
       },
       {{0x129, 1, 7}}, {kEndCall, kFind, kPairValues, kTableValue}},
      {"P's flags",
       [] {
         // The fields are cut from this word: 0xF918 shifted right by 11 is 0x1F for +0xD5, and
         // its bits 3 and 4 give the 0x18 in +0xD2. The halfword 0xAB12 goes to +0xD0 whole and
         // its upper byte to +0xD4.
         wr32(kP + 4, 0x0000F918);
         wr16(kP + 8, 0xAB12);
         // With this byte set, bits 3 and 4 survive. The next case leaves it 0, and the same word
         // arrives as 0xF900.
         ram(kR)[0x12C] = 1;
       },
       {{0xCC, 4, 0xF918}, {0xD5, 1, 0x1F}, {0xD4, 1, 0xAB}, {0xD2, 2, 0x18}, {0xD0, 2, 0xAB12}},
       {kEndCall, kFind, kPairValues}},
      {"bit 8 without +0x12C clears bits 3 and 4",
       [] { wr32(kP + 4, 0x0000F918); },
       {{0xCC, 4, 0xF900}, {0xD2, 2, 0}}, {kEndCall, kFind, kPairValues}},
      {"option bytes",
       [] {
         ram(kR)[0x130] = 2;
         ram(kR)[0x12F] = 1;
         wr32(kR + 0x40C, 1);
         // The hold value +0x14C reaches +0xE4 only if both the byte +0x12F and the word +0x40C
         // are set; a later case leaves out the word and finds 0.
         wr16(kR + 0x14C, 0x33);
         ram(kR)[0x131] = 5;
         ram(kR)[0xF3] = 9;
         ram(kR)[0xF4] = 9;
         wr16(kR + 0xE2, 0x44);
         wr16(kR + 0x100, 0x66);
       },
       {{0xF6, 1, 1}, {0xF3, 1, 9}, {0xF4, 1, 0}, {0xF5, 1, 0}, {0xF9, 1, 5}, {0xF7, 1, 5}, {0xE4, 2, 0x33},
        {0xE2, 2, 0}, {0x100, 2, 0x66}},
       {kEndCall, kFind, kPairValues}},
      {"+0x4D1 keeps +0xF7 and +0xE0 goes to +0xE2",
       [] {
         ram(kR)[0x4CE] = 1;  // the status leaf's code 0x10 sets +0x4D1
         wr16(kR + 0x4C0, 0x10);
         ram(kR)[0xF7] = 0x80;
         ram(kR)[0x131] = 0;
         // A nonzero +0xE0 is carried over to +0xE2 in this state. The next case has 0 there, and
         // +0xE2 keeps its 0x44.
         wr16(kR + 0xE0, 0x8123);
         wr16(kR + 0xE2, 0x44);
       },
       {{0xF9, 1, 1}, {0xF7, 1, 0x80}, {0xE2, 2, 0x8123}}, {kEndCall, kFind, kPairValues}},
      {"+0x4D1 with +0xF7, +0x131 and +0xE0 all 0",
       [] {
         ram(kR)[0x4CE] = 1;  // the status leaf's code 0x10 sets +0x4D1
         wr16(kR + 0x4C0, 0x10);
         ram(kR)[0xF9] = 7;
         wr16(kR + 0xE2, 0x44);
       },
       {{0xF9, 1, 0}, {0xF7, 1, 0}, {0xE2, 2, 0x44}}, {kEndCall, kFind, kPairValues}},
      {"+0x12F without the +0x40C word leaves +0xE4 cleared",
       [] {
         ram(kR)[0x12F] = 1;
         wr16(kR + 0x14C, 0x33);
         wr16(kR + 0xE4, 0x21);
         ram(kR)[0xF3] = 9;
       },
       {{0xE4, 2, 0}, {0xF3, 1, 9}}, {kEndCall, kFind, kPairValues}},
      {"same data in mode 1 restarts",
       [] {
         wr32(kP + catalog::kData, 0x1000);
         ram(kR)[0xF8] = 1;
         ram(kR)[0x134] = 0;
       },
       {{0x134, 1, 1}, {0xC8, 2, 1}}, {kEndCall, kFind, kPairValues}},
      {"Q's flags and P's bit 3",
       [] {
         wr32(kQ + catalog::kFlags, 0x200);
         wr32(kP + catalog::kFlags, 0x8);
       },
       {{0x16A, 2, 0x78}, {0x164, 2, 9}}, {kEndCall, kFind, kPairValues}},
      {"P's kind bytes", [] {
         // The byte +0x118 becomes 2 with both kind bytes set and 1 with +0x28 alone. If the count
         // in P is 0, the kind bytes have no effect.
         ram(kP)[0x2A] = 1;
         ram(kP)[0x28] = 1;
       },
       {{0x118, 1, 2}}, {kEndCall, kFind, kPairValues}},
      {"P's +0x28 alone", [] { ram(kP)[0x28] = 3; }, {{0x118, 1, 1}}, {kEndCall, kFind, kPairValues}},
      {"no count in P", [] {
         ram(kP)[0x2C] = 0;
         ram(kP)[0x2A] = 1;
         ram(kP)[0x28] = 1;
       },
       {{0x118, 1, 0}}, {kEndCall, kFind, kPairValues}},
      {"the copy flag of Q", [] { wr32(kQ + catalog::kFlags, 0x80000); },
       {{0x04, 4, 0x11111111}, {0x0C, 4, 0x22222222}}, {kEndCall, kFind, kPairValues}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kUpdate, setup([&k] {
                                                      wr16(kR + 0x17A, 0x2E);
                                                      // This and the next lines seed the fields that an
                                                      // installation resets with other values, so the
                                                      // common check after the run cannot pass by leftover
                                                      // zeros.
                                                      ram(kR)[0xD6] = 0x12;
                                                      wr16(kR + 0xDA, 0);
                                                      wr32(kR + 0x110, 1);
                                                      ram(kR)[0x4BA] = 1;
                                                      k.more();
                                                    }));
    expect_fields(kR, k.want, k.what);
    EXPECT_EQ(unit_test::call_targets(o), k.calls);
    // What every installation resets.
    expect_fields(kR, {{0xD6, 2, 0xFFFF}, {0xDA, 2, 1}, {0x110, 4, 0x44444444}, {0x114, 4, 0x55555555},
                       {0x4BA, 1, 0}, {0x11E, 1, 0}, {0x46, 2, 0}, {0x188, 4, 0}, {0xC0, 4, kP}});
    if (k.calls.back() == kTableValue) {
      EXPECT_EQ(o.calls.back().a[0], 3u);
    }
  }
}

// ---- the case bodies ------------------------------------------------------------------------

struct BodyCase {
  const char* what;
  u32 body;
  std::function<void()> more;
  // Fields that differ from the common closing state or that matter for the body; offsets not
  // named here are not checked by this list.
  std::vector<Field> want;
  std::vector<u32> calls;  // after the installation's
  u32 code = 0xFFFF;       // when the body's first code is not the one
  // The number the closing step files in +0x10C. It is 0x42 unless the body fetches another one,
  // as 0x36B570 does from entry 4.
  u32 number = 0x42;
};

// Installs P once per case with the code under test, then checks the body's own fields, the
// closing fields, the calls in order and their arguments. The last loop makes sure that no body in
// the table was left without a case.
TEST_F(Update, EveryCaseBodySetsItsFields) {
  const u32 P = kP;
  // The common restart: counter and step go to 1 and P is entered at +0xB8.
  const std::vector<Field> restart = {{0xBC, 2, 1}, {0xC4, 2, 1}, {0xB8, 4, P}};
  const auto with = [](std::vector<Field> a, const std::vector<Field>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Field> copied = {{0x04, 4, 0x11111111}, {0x0C, 4, 0x22222222}};
  // The targets stay at the 0 that place_pair gave them, which means that the body made no copy.
  const std::vector<Field> kept = {{0x04, 4, 0}, {0x0C, 4, 0}};
  const std::function<void()> none = [] {};
  const std::function<void()> answer_one = [] { ram(kP)[0x2D] = 9; };  // 0x36BF00 answers 1
  const BodyCase cases[] = {
      {"0x36AAC8", 0x36AAC8, none, with(restart, with(copied, {{0x1A, 2, 0x1200}, {0x3C, 2, 0x1200}, {0xE0, 2, 0}})), {}},
      {"0x36AB00, answer 0", 0x36AB00, none,
       with(restart, with(copied, {{0x1A, 2, 0x0400}, {0x11E, 1, 0xB}, {0x126, 1, 1}, {0xE0, 2, 0}})), {}},
      {"0x36AB08, answer 1", 0x36AB08, answer_one,
       with(copied, {{0xC4, 2, 4}, {0xBC, 2, 4}, {0x1A, 2, 0x0111}, {0x11E, 1, 0xB}, {0xB8, 4, P}}), {}},
      {"0x36AB08, answer 1 limited to P's last step", 0x36AB08,
       [] {
         ram(kP)[0x2C] = 0;  // no count answers 1
         // The step would move from 5 to 6, and P's last step 4 limits it. The counter takes the
         // limited step instead of counting on by itself.
         wr16(kR + 0xC4, 5);
         ram(kP)[0x18] = 4;
       },
       {{0xC4, 2, 4}, {0xBC, 2, 4}}, {}},
      {"0x36AB08, answer 0 with P's last step 0", 0x36AB08,
       [] {
         ram(kR)[0xF8] = 3;
         // The limit applies to the restart step 1 as well, so a last step of 0 gives step 0.
         ram(kP)[0x18] = 0;
       },
       {{0xC4, 2, 0}, {0xBC, 2, 0}}, {}},
      {"0x36AB8C", 0x36AB8C, none,
       {{0xC4, 2, 1}, {0xBC, 2, kPrevStep}, {0xD6, 2, 2}, {0x11E, 1, 0xB}, {0x1A, 2, 0x0400}, {0x15C, 2, 4},
        {0x15E, 2, 0x380}, {0xE0, 2, 0}},
       {}},
      {"0x36AB8C at 0x4FA4 still divides", 0x36AB8C, [] { wr16(kR + 0x40, 0x4FA4); },
       {{0x15C, 2, 4}, {0x15E, 2, 0x380}}, {}},
      {"0x36AB8C above 0x4FA4 keeps the increment", 0x36AB8C,
       [] {
         // This body divides while +0x40 is at most 0x4FA4, so 0x4FA5 is the first value that
         // leaves both increment fields alone. The bodies that choose the value for +0x11E already
         // switch at 0x4FA4.
         wr16(kR + 0x40, 0x4FA5);
         wr16(kR + 0x15C, 0x99);
         wr16(kR + 0x15E, 0x98);
       },
       {{0x15C, 2, 0x99}, {0x15E, 2, 0x98}, {0xBC, 2, kPrevStep}}, {}},
      {"0x36AB8C with a count of 1 and a counter below the last step", 0x36AB8C,
       [] {
         // The divisor is the count less one but at least 1, which avoids a division by zero: -7 /
         // 1 gives 0xFFF9. The counter goes from 0 to 1 and stays under the limit of the previous
         // record's last step 2.
         ram(kP)[0x2C] = 1;
         wr16(kR + 0xBC, 0);
         wr16(kR + 0x3A, 0x0400 - 7);
       },
       {{0x15C, 2, 1}, {0x15E, 2, 0xFFF9}, {0xBC, 2, 1}}, {}},
      {"0x36AB8C: -7 over 2 steps", 0x36AB8C,
       [] {
         ram(kP)[0x2C] = 3;
         // The quotient is cut toward zero: -7 / 2 gives -3, that is 0xFFFD, where rounding down
         // would give 0xFFFC.
         wr16(kR + 0x3A, 0x0400 - 7);
       },
       {{0x15C, 2, 2}, {0x15E, 2, 0xFFFD}}, {}},
      {"0x36AC34 below 0x4FA4", 0x36AC34, [] { wr16(kR + 0x40, 0x4FA3); },
       {{0xC4, 2, 1}, {0xBC, 2, kPrevStep}, {0x1A, 2, 0x0400}, {0x11E, 1, 4}, {0xD6, 2, 2}, {0x15C, 2, 0},
        {0x15E, 2, 0}},
       {}},
      {"0x36AC34 at 0x4FA4", 0x36AC34, [] { wr16(kR + 0x40, 0x4FA4); }, {{0x11E, 1, 6}}, {}},
      {"0x36ACA4", 0x36ACA4, none, {{0xBC, 2, 3}, {0xC4, 2, 3}, {0x1A, 2, 0x0111}, {0xB8, 4, kPrev}}, {}},
      {"0x36ACAC without the copy", 0x36ACAC, none, with(restart, with(kept, {{0x1A, 2, 0x0400}})), {}},
      {"0x36ACAC with the copy", 0x36ACAC, [] { wr32(kQ + catalog::kFlags, 0x80000); }, copied, {}},
      {"0x36ACE0", 0x36ACE0, none,
       {{0xBC, 2, kPStep}, {0xC4, 2, kPStep}, {0x1A, 2, 0x0400}, {0xB8, 4, P}, {0xDA, 2, 0xFFFF}}, {}},
      {"0x36AD20", 0x36AD20, none,
       with(copied, {{0xC4, 2, 2}, {0xBC, 2, 2}, {0x1A, 2, 0x0400}, {0xDA, 2, 0xFFFF}, {0x126, 1, 1}}), {}},
      {"0x36AD20 from 1", 0x36AD20, [] { wr16(kR + 0xC4, 1); }, {{0xC4, 2, 1}, {0xBC, 2, 1}}, {}},
      {"0x36AD78", 0x36AD78, none, with(restart, {{0x1A, 2, 0x0800}, {0x11E, 1, 5}, {0x15C, 2, 0}}), {}},
      {"0x36ADAC", 0x36ADAC, none,
       with(restart, {{0x1A, 2, 0x0400}, {0x15C, 2, 4}, {0x44, 2, 0x1200}, {0x15E, 2, 0x380}, {0x11E, 1, 0xB}}),
       {}},
      {"0x36ADB8 at 0x4000", 0x36ADB8, [] { wr16(kR + 0x40, 0x4000); },
       {{0x1A, 2, 0x0800}, {0x44, 2, 0x9200}, {0x15E, 2, 0xE380}}, {}},
      {"0x36ADB8 at 0xC000 (unsigned)", 0x36ADB8, [] { wr16(kR + 0x40, 0xC000); }, {{0x44, 2, 0x9200}}, {}},
      {"0x36ADAC without a count, Q's last 0x30", 0x36ADAC,
       [] {
         // Without a count in P the divisor comes from Q's last step, held between 1 and 0x10.
         // Here 0x30 becomes 0x10 and 0xE00 / 0x10 = 0xE0.
         ram(kP)[0x2C] = 0;
         ram(kQ)[0x18] = 0x30;
       },
       {{0x15C, 2, 0x10}, {0x15E, 2, 0xE0}}, {}},
      {"0x36ADAC without a count, Q's last 0", 0x36ADAC,
       [] {
         ram(kP)[0x2C] = 0;
         // The lower bound of the same fallback: a last step of 0 divides by 1 and passes on the
         // whole difference 0xE00.
         ram(kQ)[0x18] = 0;
       },
       {{0x15C, 2, 1}, {0x15E, 2, 0xE00}}, {}},
      {"0x36AE88 below", 0x36AE88, none, with(restart, {{0x1A, 2, 0x1200}, {0x11E, 1, 4}}), {}},
      {"0x36AE88 at 0x4FA4", 0x36AE88, [] { wr16(kR + 0x40, 0x4FA4); }, {{0x1A, 2, 0x0800}, {0x11E, 1, 6}}, {}},
      {"0x36AED4 below", 0x36AED4, none, {{0x1A, 2, 0x1200}, {0x11E, 1, 3}}, {}},
      {"0x36AED4 at 0x4FA4", 0x36AED4, [] { wr16(kR + 0x40, 0x4FA4); }, {{0x1A, 2, 0x0800}, {0x11E, 1, 6}}, {}},
      {"0x36AF28 below", 0x36AF28, none, {{0x1A, 2, 0x1200}, {0x11E, 1, 2}}, {}},
      {"0x36AF28 negative", 0x36AF28, [] { wr16(kR + 0x40, 0x8000); }, {{0x1A, 2, 0x1200}, {0x11E, 1, 2}}, {}},
      {"0x36AF7C", 0x36AF7C, none, with(restart, {{0x1A, 2, 0x0800}, {0x11E, 1, 1}}), {}},
      {"0x36AFAC from l. 1623", 0x36AFAC,
       [] {
         // The difference is taken in 16 bits, so 0x0100 - 0xFF00 is +0x0200 and not a large
         // negative number; over 4 steps this gives 0x80.
         wr16(kR + 0x3A, 0x0100);
         wr16(kR + 0x3C, 0xFF00);
         // Nonzero seeds for the two words that this body clears.
         wr32(kR + 0xE8, 7);
         wr32(kR + 0xEC, 7);
       },
       with(restart, {{0x11E, 1, 0xB}, {0x1A, 2, 0x0100}, {0x15C, 2, 4}, {0x15E, 2, 0x80}, {0xF0, 1, 1},
                      {0xE8, 4, 0}, {0xEC, 4, 0}}),
       {}},
      {"0x36B020", 0x36B020, none,
       with(restart, {{0xF0, 1, 1}, {0x11E, 1, 0xB}, {0x1A, 2, 0x1200}, {0x15C, 2, 4}, {0x15E, 2, 0x380}}), {}},
      {"0x36B0FC from 0x9000", 0x36B0FC, [] { wr16(kR + 0x3C, 0x9000); },
       {{0x3C, 2, 0x1000}, {0x1A, 2, 0x1200}, {0x15E, 2, 0x80}}, {}},
      {"0x36B0FC", 0x36B0FC, none, {{0x3C, 2, 0x8400}, {0x15E, 2, 0xE380}}, {}},
      {"0x36B1B0 at 0x4FA3", 0x36B1B0, [] { wr16(kR + 0x40, 0x4FA3); },
       with(copied, {{0x11E, 1, 4}, {0x126, 1, 1}, {0xB8, 4, P}, {0x15C, 2, 0}}), {}},
      {"0x36B1B0 at 0x4FA4", 0x36B1B0, [] { wr16(kR + 0x40, 0x4FA4); }, {{0x11E, 1, 6}}, {}},
      {"0x36B250 below", 0x36B250, none, {{0x11E, 1, 2}}, {}},
      {"0x36B250 at 0x4FA4", 0x36B250, [] { wr16(kR + 0x40, 0x4FA4); }, {{0x11E, 1, 6}}, {}},
      {"0x36B2C0", 0x36B2C0, none, with(copied, {{0x11E, 1, 8}, {0x126, 1, 1}, {0xB8, 4, P}}), {}},
      {"0x36B340", 0x36B340, none, with(restart, with(kept, {{0x1A, 2, 0x0400}, {0x11E, 1, 9}})), {}},
      {"0x36B340 with the copy", 0x36B340, [] { wr32(kQ + catalog::kFlags, 0x80000); }, copied, {}},
      {"0x36B380", 0x36B380, none, with(restart, {{0x1A, 2, 0x0800}, {0x11E, 1, 8}}), {}},
      {"0x36B3AC", 0x36B3AC, none, with(copied, {{0x11E, 1, 8}, {0x126, 1, 1}, {0xBC, 2, 1}}), {}},
      {"0x36B430 with code 0x1A", 0x36B430, none,
       {{0xC4, 2, 4}, {0xBC, 2, 4}, {0xB8, 4, P}, {0x1A, 2, 0x0400}, {0x11A, 1, 1}}, {}, 0x1A},
      {"0x36B430 with code 0x2B past P's last step", 0x36B430, [] { wr16(kR + 0xC4, kPStep); },
       {{0xC4, 2, kPStep}, {0xBC, 2, kPStep}, {0x11A, 1, 2}}, {}, 0x2B},
      {"0x36B4A4", 0x36B4A4, none, with(restart, {{0x11E, 1, 0xA}, {0x170, 2, 0x18}, {0x1A, 2, 0x0400}}), {}},
      {"0x36B4A4 with the copy", 0x36B4A4, [] { wr32(kQ + catalog::kFlags, 0x80000); }, copied, {}},
      {"0x36B4F4", 0x36B4F4, none, with(restart, {{0x11E, 1, 0xA}, {0x1A, 2, 0x0400}, {0x15E, 2, 0}}), {}},
      {"0x36B570", 0x36B570, none,
       {{0xFA, 2, 1}, {0x08, 4, 0x33333333}, {0xFC, 2, 4}, {0xFE, 2, 1}, {0x11D, 1, 1}, {0xBC, 2, 7},
        {0xC4, 2, 7}, {0xB8, 4, P}, {0x100, 2, 1}, {0x160, 2, 0}, {0x162, 2, kPStep}, {0x11E, 1, 0xB},
        {0x1A, 2, 0x0800}},
       {kEntryOf, kChoose}, 0xFFFF, 0x55},
      {"0x36B90C from the stream", 0x36B90C, [] { wr32(kQ + catalog::kFlags, 0x10); },
       {{0x08, 4, 0x33333333}, {0xFE, 2, 1}, {0xBC, 2, 7}, {0x100, 2, 1}, {0x1A, 2, 0x0900}, {0x11E, 1, 0xB}},
       {kChoose}},
      {"0x36B638, e = 0, A+0x42 = 0", 0x36B638, none,
       with(restart, {{0x3C, 2, 0x9200}, {0x15C, 2, 0x10}, {0x1A, 2, 0x9200}, {0x15E, 2, 0x730},
                      {0x04, 4, 0x44444444}, {0x0C, 4, 0x55555555}, {0xE0, 2, 1}, {0x150, 2, 0}}),
       {}},
      {"0x36B638, e = 0, A+0x42 = 2", 0x36B638, [] { wr16(kA + 0x42, 2); }, {{0x3C, 2, 0x1200}}, {}},
      {"0x36B638, e = 0, A+0x42 = 7", 0x36B638, [] { wr16(kA + 0x42, 7); }, {{0x3C, 2, 0x9200}}, {}},
      {"0x36B638, e = 0, A+0x42 = 1", 0x36B638, [] { wr16(kA + 0x42, 1); }, {{0x3C, 2, 0xD200}}, {}},
      {"0x36B638, e = 0 from 0x8000", 0x36B638,
       [] {
         // The new +0x3C is this value plus an amount chosen by A+0x42: 0x8000 for 0, 0xC000 for
         // 1, nothing for 2 and 0x4000 for 3, with 7 treated as 0. Here 0x8000 + 0x8000 wraps to
         // 0.
         wr16(kR + 0x3A, 0x8000);
         // The increment is A's +0x3C less the new +0x3C, divided by 16: (0x10 - 0) / 16 = 1. In
         // the default case 0x0500 - 0x9200 wraps to 0x7300 and gives 0x730.
         wr16(kA + 0x3C, 0x0010);
       },
       {{0x3C, 2, 0}, {0x15E, 2, 1}, {0xE0, 2, 1}}, {}},
      {"0x36B638, e = 5 with bit 12", 0x36B638,
       [] {
         // A positive e just counts on. Bit 12 of P's flags decides whether R also takes over A's
         // +0x1A and its two words; a negative e takes them without that bit and goes to 1.
         wr16(kR + 0xE0, 5);
         wr32(kP + catalog::kFlags, 0x1000);
       },
       {{0xE0, 2, 6}, {0x3C, 2, 0x0777}, {0x1A, 2, 0x0777}, {0x04, 4, 0x44444444}}, {}},
      {"0x36B638, e = 5 without bit 12", 0x36B638, [] { wr16(kR + 0xE0, 5); },
       {{0xE0, 2, 6}, {0x3C, 2, 0x0400}, {0x1A, 2, 0x0111}, {0x04, 4, 0}}, {}},
      {"0x36B638, e = -3", 0x36B638, [] { wr16(kR + 0xE0, 0xFFFD); },
       {{0xE0, 2, 1}, {0x3C, 2, 0x0777}, {0x1A, 2, 0x0777}, {0x0C, 4, 0x55555555}}, {}},
      {"0x36B77C, e = 0", 0x36B77C, none,
       with(restart, with(copied, {{0xF2, 1, 1}, {0x1A, 2, 0x8400}, {0x3C, 2, 0x8400}, {0xE0, 2, 0xFFFF},
                                   {0x120, 1, 0}, {0x160, 2, 0x22}, {0x162, 2, 9}})),
       {kGuardedScan, kClear, kGuardedScan}},
      {"0x36B77C, e = 0, the entry's +2 below Q's count", 0x36B77C,
       [] {
         // With a nonzero value here, the step 3 below Q's count 4 sets +0x120. In the default
         // case both are 0 and the byte stays clear.
         wr16(kScanEntry + 2, 1);
         ram(kQ)[0x2C] = 4;
       },
       {{0x120, 1, 1}}, {kGuardedScan, kClear, kGuardedScan}},
      {"0x36B77C, e = 0, A+0x16A", 0x36B77C, [] { wr16(kA + 0x16A, 1); }, {{0x120, 1, 1}},
       {kGuardedScan, kClear, kGuardedScan}},
      {"0x36B77C, e = -2", 0x36B77C,
       [] {
         // In this body e counts away from zero on the negative side, from -2 to -3, and the
         // second scan for the partner is left out.
         wr16(kR + 0xE0, 0xFFFE);
         ram(kR)[0x120] = 0x5A;
       },
       with(kept, {{0xE0, 2, 0xFFFD}, {0x120, 1, 0}, {0x3C, 2, 0x0400}}), {kGuardedScan}},
      {"0x36B77C, e = -2 with bit 12", 0x36B77C,
       [] {
         // A negative e still leaves the position alone unless bit 12 is set. Then +0x1A and +0x3C
         // both become 0x0400 plus the 0x10 from Q+0x12.
         wr16(kR + 0xE0, 0xFFFE);
         wr32(kP + catalog::kFlags, 0x1000);
       },
       with(copied, {{0x1A, 2, 0x0410}, {0x3C, 2, 0x0410}}), {kGuardedScan}},
      {"0x36B890", 0x36B890, none,
       with(restart, {{0x150, 2, 0x3102}, {0x152, 2, 0x3304}, {0x154, 2, 8}, {0x158, 4, kStream + 0x134},
                      {0x156, 2, 0x9300}, {0x11E, 1, 7}, {0x1A, 2, 0x0800}, {0x15C, 2, 0}}),
       {}},
      {"0x36B9F8", 0x36B9F8, none,
       with(restart, {{0x150, 2, 0x1102}, {0x152, 2, 0x1304}, {0x158, 4, kStream + 0x114}, {0x156, 2, 0x9300},
                      {0x11E, 1, 7}}),
       {}},
      {"0x36B988", 0x36B988, [] { wr16(kR + 0x146, 4); },
       with(restart, {{0x150, 2, 0x2102}, {0x152, 2, 0x2304}, {0x156, 2, 0x9400}, {0x160, 2, 0}, {0x11E, 1, 0xB},
                      {0x1A, 2, 0x0400}}),
       {}},
      {"0x36BA34 with code 0x2C", 0x36BA34, none,
       with(restart, {{0x150, 2, 0x0102}, {0x152, 2, 0x0304}, {0x158, 4, kStream + 0x104}, {0x156, 2, 0x8900},
                      {0x11E, 1, 0xB}, {0x1A, 2, 0x0400}}),
       {kRepeat}, 0x2C},
      {"0x36BA34 with code 0x2D", 0x36BA34, none, {{0x156, 2, 0x9300}}, {kRepeat}, 0x2D},
      {"0x36BAE0", 0x36BAE0, none, with(restart, with(copied, {{0x1A, 2, 0x1200}, {0x3C, 2, 0x1200}, {0x11E, 1, 8}})),
       {}},
      {"0x36BB1C", 0x36BB1C, none, with(restart, {{0x1A, 2, 0x0800}, {0x11E, 1, 0xC}}), {}},
      {"0x36BB48", 0x36BB48, none, with(restart, {{0x1A, 2, 0x0800}, {0x11E, 1, 0xD}}), {}},
      // Halfwords with bit 15 set, bytes with bit 7 set and counts at their bounds.
      {"0x36AB8C from a counter 0x8001", 0x36AB8C,
       [] {
         // The counter is compared as signed: 0x8002 is negative, so it lies below the last step 2
         // and is not limited. Read as unsigned it would be cut to 2.
         wr16(kR + 0xBC, 0x8001);
         wr16(kR + 0xD8, 0x8002);
         wr16(kR + 0x3C, 0x8400);
         wr16(kR + 0x3A, 0x9000);
         wr16(kR + 0x40, 0x8000);  // below 0x4FA5 signed
       },
       {{0xBC, 2, 0x8002}, {0xD6, 2, 0x8002}, {0x1A, 2, 0x8400}, {0x15C, 2, 4}, {0x15E, 2, 0x300}}, {}},
      {"0x36AB8C, previous last step 0x90 and a count of 0x90", 0x36AB8C,
       [] {
         // The last step and the count are unsigned bytes. The counter 6 is below 144 and stays,
         // and the divisor is 0x8F: 0xE00 / 0x8F gives 0x19.
         ram(kPrev)[0x18] = 0x90;
         wr16(kR + 0xBC, 5);
         ram(kP)[0x2C] = 0x90;
       },
       {{0xBC, 2, 6}, {0x15C, 2, 0x8F}, {0x15E, 2, 0x19}}, {}},
      {"0x36AB8C with a count of 0", 0x36AB8C, [] { ram(kP)[0x2C] = 0; }, {{0x15C, 2, 1}, {0x15E, 2, 0xE00}}, {}},
      {"0x36AB8C with a count of 2", 0x36AB8C, [] { ram(kP)[0x2C] = 2; }, {{0x15C, 2, 1}, {0x15E, 2, 0xE00}}, {}},
      {"0x36AC34 from a counter 0x8001", 0x36AC34,
       [] {
         wr16(kR + 0xBC, 0x8001);
         wr16(kR + 0xD8, 0x8002);
         wr16(kR + 0x3C, 0x8400);
         wr16(kR + 0x40, 0x8000);
       },
       {{0xBC, 2, 0x8002}, {0xD6, 2, 0x8002}, {0x1A, 2, 0x8400}, {0x11E, 1, 4}}, {}},
      {"0x36AC34, previous last step 0x90", 0x36AC34,
       [] {
         ram(kPrev)[0x18] = 0x90;
         wr16(kR + 0xBC, 5);
       },
       {{0xBC, 2, 6}}, {}},
      {"0x36ACE0, P's last step 0x90, with the copy", 0x36ACE0,
       [] {
         // A record entered at its last step needs the byte zero-extended, or the step would
         // become 0xFF90.
         ram(kP)[0x18] = 0x90;
         wr32(kQ + catalog::kFlags, 0x80000);
       },
       with(copied, {{0xBC, 2, 0x90}, {0xC4, 2, 0x90}}), {}},
      {"0x36AD20 from 0x8001", 0x36AD20, [] { wr16(kR + 0xC4, 0x8001); }, {{0xC4, 2, 1}, {0xBC, 2, 1}}, {}},
      {"0x36ADAC, a count of 0x90, with the copy", 0x36ADAC,
       [] {
         ram(kP)[0x2C] = 0x90;
         wr32(kQ + catalog::kFlags, 0x80000);
       },
       with(copied, {{0x15C, 2, 0x8F}, {0x15E, 2, 0x19}, {0x44, 2, 0x1200}}), {}},
      {"0x36ADAC without a count, Q's last 0x11", 0x36ADAC,
       [] {
         // Just above the upper bound of the fallback, so 0x11 is cut to 0x10 as 0x30 was.
         ram(kP)[0x2C] = 0;
         ram(kQ)[0x18] = 0x11;
       },
       {{0x15C, 2, 0x10}, {0x15E, 2, 0xE0}}, {}},
      {"0x36AE88 negative", 0x36AE88,
       [] {
         // As a signed value 0x8000 is below the limit 0x4FA4, so the body takes +0x1A from +0x3A.
         // The changed +0x44 must not show up in the result.
         wr16(kR + 0x40, 0x8000);
         wr16(kR + 0x44, 0x8800);
       },
       {{0x1A, 2, 0x1200}, {0x11E, 1, 4}}, {}},
      {"0x36AED4 negative", 0x36AED4,
       [] {
         wr16(kR + 0x40, 0x8000);
         wr16(kR + 0x44, 0x8800);
       },
       {{0x1A, 2, 0x1200}, {0x11E, 1, 3}}, {}},
      {"0x36AF28 negative from 0x8800", 0x36AF28,
       [] {
         // The same signed comparison in the body 0x36AF28, which answers 2 in +0x11E on the lower
         // side.
         wr16(kR + 0x40, 0x8000);
         wr16(kR + 0x44, 0x8800);
       },
       {{0x1A, 2, 0x1200}, {0x11E, 1, 2}}, {}},
      {"0x36AF28 at 0x4FA4", 0x36AF28, [] { wr16(kR + 0x40, 0x4FA4); }, {{0x1A, 2, 0x0800}, {0x11E, 1, 6}}, {}},
      {"0x36AFAC with a count of 0x90", 0x36AFAC, [] { ram(kP)[0x2C] = 0x90; },
       {{0x15C, 2, 0x8F}, {0x15E, 2, 0x19}}, {}},
      {"0x36AFAC with a count of 2", 0x36AFAC, [] { ram(kP)[0x2C] = 2; }, {{0x15C, 2, 1}, {0x15E, 2, 0xE00}}, {}},
      {"0x36B020, a count of 0x90, falling", 0x36B020,
       [] {
         ram(kP)[0x2C] = 0x90;
         // The target lies below the start: 0x8100 - 0x9000 is -0xF00, and divided by 0x8F and cut
         // toward zero this is -26, or 0xFFE6.
         wr16(kR + 0x3A, 0x8100);
         wr16(kR + 0x3C, 0x9000);
       },
       {{0x1A, 2, 0x8100}, {0x15C, 2, 0x8F}, {0x15E, 2, 0xFFE6}}, {}},
      {"0x36B020 with a count of 2", 0x36B020, [] { ram(kP)[0x2C] = 2; }, {{0x15C, 2, 1}, {0x15E, 2, 0xE00}}, {}},
      {"0x36B0FC, a count of 0x90", 0x36B0FC,
       [] {
         ram(kP)[0x2C] = 0x90;
         // The start is first moved to 0x0400 + 0x8000 = 0x8400, and the difference is measured
         // from there: 0xC00 / 0x8F = 0x15.
         wr16(kR + 0x3A, 0x9000);
       },
       {{0x3C, 2, 0x8400}, {0x1A, 2, 0x9000}, {0x15C, 2, 0x8F}, {0x15E, 2, 0x15}}, {}},
      {"0x36B0FC with a count of 2", 0x36B0FC, [] { ram(kP)[0x2C] = 2; }, {{0x15C, 2, 1}, {0x15E, 2, 0x8E00}}, {}},
      {"0x36B1B0 negative", 0x36B1B0, [] { wr16(kR + 0x40, 0x8000); }, {{0x11E, 1, 4}}, {}},
      {"0x36B250 negative", 0x36B250, [] { wr16(kR + 0x40, 0x8000); }, {{0x11E, 1, 2}}, {}},
      {"0x36B430 from 0x7FFF", 0x36B430, [] { wr16(kR + 0xC4, 0x7FFF); }, {{0xC4, 2, 0x8000}, {0xBC, 2, 4}}, {},
       0x1A},
      {"0x36B430, P's last step 0x90", 0x36B430,
       [] {
         // Step 5 goes on to 6 because 0x90 is 144 here. A signed limit would have pulled it back.
         ram(kP)[0x18] = 0x90;
         wr16(kR + 0xC4, 5);
       },
       {{0xC4, 2, 6}, {0xBC, 2, 4}}, {}, 0x1A},
      {"0x36B570 from the stream", 0x36B570, [] { wr32(kQ + catalog::kFlags, 0x10); }, {{0x1A, 2, 0x0900}},
       {kEntryOf, kChoose}, 0xFFFF, 0x55},
      {"0x36B638, e = 0, A+0x42 = 3", 0x36B638, [] { wr16(kA + 0x42, 3); }, {{0x3C, 2, 0x5200}}, {}},
      {"0x36B638, e = 1 with bit 12", 0x36B638,
       [] {
         wr16(kR + 0xE0, 1);
         wr32(kP + catalog::kFlags, 0x1000);
       },
       {{0xE0, 2, 2}, {0x3C, 2, 0x0777}, {0x1A, 2, 0x0777}}, {}},
      {"0x36B77C, e = 0, index 0x8003 below Q's count", 0x36B77C,
       [] {
         wr16(kScanEntry + 2, 1);
         ram(kQ)[0x2C] = 4;
         // The step is signed in this comparison, so 0x8003 counts as below 4 and sets the byte.
         wr16(kR + 0xC4, 0x8003);
       },
       {{0x120, 1, 1}}, {kGuardedScan, kClear, kGuardedScan}},
      {"0x36B77C, e = 0, index 3 below Q's count 0x90", 0x36B77C,
       [] {
         wr16(kScanEntry + 2, 1);
         // Q's count is unsigned, so 3 is below 0x90.
         ram(kQ)[0x2C] = 0x90;
       },
       {{0x120, 1, 1}}, {kGuardedScan, kClear, kGuardedScan}},
      {"0x36B77C, e = 0, index 3 above Q's count 2", 0x36B77C,
       [] {
         wr16(kScanEntry + 2, 1);
         // The step 3 is not below 2, so the byte keeps the 0 from the installation.
         ram(kQ)[0x2C] = 2;
       },
       {{0x120, 1, 0}}, {kGuardedScan, kClear, kGuardedScan}},
      // The continuation's step on, with bit 15 reached, and its limit by a last step above 0x7F.
      {"0x36AB08, answered 1 from 0x7FFF", 0x36AB08,
       [] {
         ram(kP)[0x2C] = 0;  // no count answers 1
         // One more gives 0x8000, which is negative and so passes the limit of P's last step 6. As
         // no limit was applied, the counter goes from 3 to 4 on its own.
         wr16(kR + 0xC4, 0x7FFF);
       },
       {{0xC4, 2, 0x8000}, {0xBC, 2, 4}}, {}},
      {"0x36AB08, answered 1, limited to P's last step 0x90", 0x36AB08,
       [] {
         ram(kP)[0x2C] = 0;
         // The next step 0x96 is above 0x90 and is limited to it, and the counter takes the
         // limited step too. The pairs of cases below put these two bounds to the other bodies
         // that use the continuation.
         ram(kP)[0x18] = 0x90;
         wr16(kR + 0xC4, 0x95);
       },
       {{0xC4, 2, 0x90}, {0xBC, 2, 0x90}}, {}},
      {"0x36B020, answered 1 from 0x7FFF", 0x36B020,
       [] {
         ram(kP)[0x2C] = 0;  // no count answers 1
         wr16(kR + 0xC4, 0x7FFF);
       },
       {{0xC4, 2, 0x8000}, {0xBC, 2, 4}}, {}},
      {"0x36B020, answered 1, limited to P's last step 0x90", 0x36B020,
       [] {
         ram(kP)[0x2C] = 0;
         ram(kP)[0x18] = 0x90;
         wr16(kR + 0xC4, 0x95);
       },
       {{0xC4, 2, 0x90}, {0xBC, 2, 0x90}}, {}},
      {"0x36B0FC, answered 1 from 0x7FFF", 0x36B0FC,
       [] {
         ram(kP)[0x2C] = 0;  // no count answers 1
         wr16(kR + 0xC4, 0x7FFF);
       },
       {{0xC4, 2, 0x8000}, {0xBC, 2, 4}}, {}},
      {"0x36B0FC, answered 1, limited to P's last step 0x90", 0x36B0FC,
       [] {
         ram(kP)[0x2C] = 0;
         ram(kP)[0x18] = 0x90;
         // Step and counter both end at the limit, as before, so the half-range move of this body
         // does not disturb the step.
         wr16(kR + 0xC4, 0x95);
       },
       {{0xC4, 2, 0x90}, {0xBC, 2, 0x90}}, {}},
      {"0x36B1B0, answered 1 from 0x7FFF", 0x36B1B0,
       [] {
         ram(kP)[0x2C] = 0;  // no count answers 1
         wr16(kR + 0xC4, 0x7FFF);
       },
       {{0xC4, 2, 0x8000}, {0xBC, 2, 4}}, {}},
      {"0x36B1B0, answered 1, limited to P's last step 0x90", 0x36B1B0,
       [] {
         ram(kP)[0x2C] = 0;
         ram(kP)[0x18] = 0x90;
         wr16(kR + 0xC4, 0x95);
       },
       {{0xC4, 2, 0x90}, {0xBC, 2, 0x90}}, {}},
      {"0x36B250, answered 1 from 0x7FFF", 0x36B250,
       [] {
         ram(kP)[0x2C] = 0;  // no count answers 1
         wr16(kR + 0xC4, 0x7FFF);
       },
       {{0xC4, 2, 0x8000}, {0xBC, 2, 4}}, {}},
      {"0x36B250, answered 1, limited to P's last step 0x90", 0x36B250,
       [] {
         ram(kP)[0x2C] = 0;
         ram(kP)[0x18] = 0x90;
         // With +0x40 at its default 0x1000 this runs on the lower side of the body's threshold.
         wr16(kR + 0xC4, 0x95);
       },
       {{0xC4, 2, 0x90}, {0xBC, 2, 0x90}}, {}},
      {"0x36B2C0, answered 1 from 0x7FFF", 0x36B2C0,
       [] {
         ram(kP)[0x2C] = 0;  // no count answers 1
         wr16(kR + 0xC4, 0x7FFF);
       },
       {{0xC4, 2, 0x8000}, {0xBC, 2, 4}}, {}},
      {"0x36B2C0, answered 1, limited to P's last step 0x90", 0x36B2C0,
       [] {
         ram(kP)[0x2C] = 0;
         ram(kP)[0x18] = 0x90;
         wr16(kR + 0xC4, 0x95);
       },
       {{0xC4, 2, 0x90}, {0xBC, 2, 0x90}}, {}},
      {"0x36B3AC, answered 1 from 0x7FFF", 0x36B3AC,
       [] {
         ram(kP)[0x2C] = 0;  // no count answers 1
         wr16(kR + 0xC4, 0x7FFF);
       },
       {{0xC4, 2, 0x8000}, {0xBC, 2, 4}}, {}},
      {"0x36B3AC, answered 1, limited to P's last step 0x90", 0x36B3AC,
       [] {
         ram(kP)[0x2C] = 0;
         ram(kP)[0x18] = 0x90;
         wr16(kR + 0xC4, 0x95);
       },
       {{0xC4, 2, 0x90}, {0xBC, 2, 0x90}}, {}},
      {"0x36B4F4, answered 1 from 0x7FFF", 0x36B4F4,
       [] {
         ram(kP)[0x2C] = 0;  // no count answers 1
         wr16(kR + 0xC4, 0x7FFF);
       },
       {{0xC4, 2, 0x8000}, {0xBC, 2, 4}}, {}},
      {"0x36B4F4, answered 1, limited to P's last step 0x90", 0x36B4F4,
       [] {
         ram(kP)[0x2C] = 0;
         ram(kP)[0x18] = 0x90;
         wr16(kR + 0xC4, 0x95);
       },
       {{0xC4, 2, 0x90}, {0xBC, 2, 0x90}}, {}},
  };
  std::vector<u32> seen;
  for (const BodyCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    // A case without a code of its own runs with the first code that names its body.
    const u32 code = k.code != 0xFFFF ? k.code : code_of(k.body);
    const harness::Outcome o = harness::checked_run(kUpdate, setup([&k, code] {
                                                      wr16(kR + 0x17A, code);
                                                      k.more();
                                                    }));
    expect_fields(kR, k.want, k.what);
    // The common closing fields are checked after the body's own, so a body that leaves without
    // reaching the closing step fails here even if its own fields are right.
    expect_fields(kR, closed(code, k.number), k.what);
    // +0x120 is cleared at installation; only the alignment in steps may set it again.
    const bool sets_120 = std::any_of(k.want.begin(), k.want.end(),
                                      [](const Field& f) { return f.off == 0x120 && f.value == 1; });
    // One store is the clear at installation and the second is the body setting the byte to 1.
    // Counting them shows that no other path writes it.
    EXPECT_EQ(std::count_if(o.stores.begin(), o.stores.end(), [](const harness::Span& st) { return st.addr == kR + 0x120; }),
              sets_120 ? 2 : 1);
    std::vector<u32> want = {kEndCall, kFind, kPairValues};
    want.insert(want.end(), k.calls.begin(), k.calls.end());
    EXPECT_EQ(unit_test::call_targets(o), want);
    // R first, but for the table lookup and the partner's scan in 0x36A330.
    for (size_t i = 0; i < o.calls.size(); ++i) {
      const harness::StubCall& c = o.calls[i];
      if (c.target == kEntryOf) {
        // The argument is an index into the table of 28-byte entries, not an object.
        EXPECT_EQ(c.a[0], 4u);
      } else if (c.target == kGuardedScan && i + 1 == o.calls.size()) {
        // The last scan looks from the partner's side: A comes first, and the record passed is A's
        // next one instead of Q.
        EXPECT_EQ(c.a[0], kA);
        EXPECT_EQ(c.a[1], kR);
        EXPECT_EQ(c.a[2], kNextA);
      } else {
        EXPECT_EQ(c.a[0], kR) << i;
        if (c.target == kGuardedScan || c.target == kChoose || c.target == kEndCall || c.target == kFind ||
            c.target == kPairValues) {
          EXPECT_EQ(c.a[1], kA) << i;
        }
        if (c.target == kGuardedScan) {
          EXPECT_EQ(c.a[2], kQ);
        }
        if (c.target == kFind) {
          EXPECT_EQ(c.a[2], kP);
        }
      }
    }
    // Coverage is recorded by body and not by code, so one case for 0x36AAC8 answers for both 0
    // and 0x26.
    seen.push_back(k.body);
  }
  for (u32 k = 0; k < kCases; ++k)
    EXPECT_NE(std::find(seen.begin(), seen.end(), kBodies[k]), seen.end()) << "code " << k;
}

TEST_F(Update, BackwardBranchesIntoTheSharedTailsResumeThere) {
  // Each body reaches its tail by a backward branch; with every budget check leaving, the run
  // resumes at the tail through the dispatcher (one dispatch more) and ends as the plain run.
  const struct {
    // The tail lies before the body in memory, which makes the jump a backward branch and gives it
    // a budget check.
    u32 body, tail;
  } cases[] = {{0x36AB8C, 0x36AAF8}, {0x36ACAC, 0x36AAF8}, {0x36AD20, 0x36AAF8}, {0x36BAE0, 0x36AAF8},
               {0x36B0FC, 0x36B0C4}, {0x36B4F4, 0x36B0E0}, {0x36B988, 0x36B0E0}, {0x36B250, 0x36B224},
               {0x36B2C0, 0x36B240}, {0x36B90C, 0x36B614}, {0x36B9F8, 0x36B8B4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    const harness::Setup s = setup([&k] {
      wr16(kR + 0x17A, code_of(k.body));
      // Most of these tails are reached with the copy bit set in Q; the tail 0x36B614 is run
      // without flags.
      wr32(kQ + catalog::kFlags, k.tail == 0x36B614 ? 0 : 0x80000);  // the copy where it applies
      if (k.body == 0x36B250) wr16(kR + 0x40, 0x4FA4);                // through 0x36B220 as well
    });
    const harness::Outcome plain = harness::checked_run(kUpdate, s);
    // Runs from the same Setup as the plain run, so both start with a freshly placed pair and
    // their memory can be compared.
    const harness::Outcome left = harness::run(kUpdate, harness::Mode::forced_leave, s);
    EXPECT_TRUE(left.finished);
    EXPECT_GT(left.dispatches, plain.dispatches);
    // The compared memory is R, A and the halfword at R+0xB134, as listed in setup.
    EXPECT_EQ(left.memory, plain.memory);
    EXPECT_EQ(left.cycles, plain.cycles);
    // The probes are read after a separate plain run on a reset record, so that the tail found
    // there belongs to this run and not to the two before it.
    harness::reset_run();
    harness::run(kUpdate, harness::Mode::plain, s);
    const std::vector<u32>& seen = harness::probes();
    EXPECT_NE(std::find(seen.begin(), seen.end(), k.tail), seen.end());
  }
}

TEST_F(Update, ATableWordThatNamesNoEntryLeavesThroughTheDispatcher) {
  const harness::Setup s = setup([] {
    wr32(kCaseTable + 4 * 3, 0x36AAD0);  // inside a body, no entry
    // Code 3 selects the changed table word.
    wr16(kR + 0x17A, 3);
  });
  EXPECT_TRUE(u14_checks::halts_missing(kUpdate, s, 0x36AAD0));
  const harness::Outcome o = halting_run::run(kUpdate, s);
  // Installed, not closed.
  EXPECT_EQ(rd32(kR + object::kNext), kP);
  // The code is filed by the closing step, so 0 here together with the pending record still in
  // place shows that the run stopped between the two.
  EXPECT_EQ(rd16(kR + 0x10E), 0u);
  // The bodies expect the code in t3, P in t2, R in s1 and A in s2. These must be in place when
  // the run leaves, and the sweep below sets the same four.
  EXPECT_EQ(o.ctx.gpr[t3].lo, 3u);
  EXPECT_EQ(o.ctx.gpr[t2].lo, kP);
  EXPECT_EQ(o.ctx.gpr[s1].lo, kR);
  EXPECT_EQ(o.ctx.gpr[s2].lo, kA);
}

TEST_F(Update, EveryEntryEndsFromTheSweep) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kUpdate, kEnd}});
  ASSERT_EQ(mine.size() - 1, 85u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_pair();
                         // The list needs its end entry, since the sweep can enter the scan
                         // directly and the scan stops at the key 0x8000.
                         place_list(1, 17, 6, 3, 4);
                         // An entry past the prologue still restores registers on return, so the
                         // five slots that the prologue would have filled are made by hand.
                         for (u32 r = 0; r < 5; ++r) frame_slot(kSp, r, 0x1000);  // a made frame
                         c.gpr[gp].lo = kGp;
                         c.gpr[sp].lo = kSp;
                         // At entries inside the routine a0 no longer holds R, so it is given a
                         // stream's address here, and R is passed in s1.
                         c.gpr[a0].lo = kStream + 0x100;
                         c.gpr[a1].lo = kA;
                         c.gpr[s0].lo = kList;
                         c.gpr[s1].lo = kR;
                         c.gpr[s2].lo = kA;
                         c.gpr[t2].lo = kP;
                         c.gpr[t3].lo = 0x2E;
                         c.gpr[v0].lo = kStream;
                       },
                   .max_dispatches = 20000,  // the view rebuild leaves at each of its loop's turns
                   .writes = update_writes() + Spans{{views::array(0), views::kArrayBytes}, {views::kTable, 4}},
                   .frame = 0x50};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(Update, TheChoiceAndABodyCostTheirBlocks) {
  // Way 1 with the end entry first, direction 0 and A's bit 0x400: request 3, way 3, run into the
  // scan 8, scan 4, the calls' blocks 7 and 9, the stores 11 + 1, the 0xFF test 5, the flags 5,
  // step B 5 + 1 + 2, step C 3 + 2.
  const harness::OwnCycles way = harness::own_cycles(kUpdate, 0x36A610, 0x36A7DC, setup([] {
                                                       place_list(0, 17, 6, 3, 4);
                                                       wr32(kWay, 1);
                                                       wr16(kR + 0x180, 1);
                                                       wr32(kRemapTable + 4 * 4, 0x36BEA4);
                                                       // Sets the bit in A's record that adds the store to
                                                       // A+0x100, whose cost is part of step B.
                                                       wr32(kQa + 4, 0x400);
                                                       std::memset(ram(element(0, 17)), 0, catalog::kSize);
                                                     }));
  EXPECT_TRUE(way.o.finished);
  EXPECT_EQ(way.own, 3u + 3u + 8u + 4u + 7u + 9u + 11u + 1u + 5u + 5u + 5u + 1u + 2u + 3u + 2u);
  // The body 0x36AFAC: its block to the divide guard with the BREAK 20, the rest 9.
  const harness::OwnCycles body =
      harness::own_cycles(kUpdate, 0x36AFAC, 0x36B020, setup([] { wr16(kR + 0x17A, code_of(0x36AFAC)); }));
  EXPECT_TRUE(body.o.finished);
  EXPECT_EQ(body.own, 20u + 9u);
}

}  // namespace
