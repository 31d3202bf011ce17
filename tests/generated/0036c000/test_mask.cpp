// The two-bit mask 0x36DEA8 of unit 0x36C000 (with the harness probes): the
// mask gp-0x71E8 from bit 11 of the two input words, the mode-7 chain that
// can add bits or end the pass early, the descriptor test that cancels them,
// the sequencer-state test through the real 0x36E158, the clearing calls
// and the report of each change through 0x39A168.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using M = kit::UnitInfo<0x36C000>;

constexpr u32 kMaskRoutine = 0x36DEA8, kMaskEnd = 0x36E138, kModeBlock = 0x43B7F8;
// Globals are named by their distance below gp, so a larger offset means a lower address:
// gp-0x71E8 lies four bytes below gp-0x71E4.
constexpr u32 g(u32 off) { return kGp - off; }
// kMask and kPrev are adjacent words, which kWrites relies on when it covers both with one
// eight-byte span. kOn0 and kOn1 are adjacent halfwords, so they must be written with wr16; a
// 32-bit write to the first would overwrite the second.
constexpr u32 kMask = g(0x71E8), kPrev = g(0x71E4), kCopy = g(0x720C), kOff = g(0x7210), kOn0 = g(0x7440),
              kOn1 = g(0x743E), kIn0 = g(0x74A8), kIn1 = g(0x74A4), kState = g(0x7268);

// Callees outside the unit.
constexpr u32 kBusyA = 0x39C738, kBusyB = 0x3B7B38, kClear = 0x3B7B40, kSet = 0x3B7AC8, kChain = 0x3795D8,
              kEarly = 0x379600, kAsk = 0x379628, kWhich = 0x379638, kEarlyValue = 0x379648, kReport = 0x39A168,
              kCamera = 0x375428;

// Two different records, so that bits0 and bits1 can be set independently of each other.
const u32 kDesc0 = object_records::catalog::record(40), kDesc1 = object_records::catalog::record(41);

// One pass: what the globals and the callees hold before it, what it leaves.
struct Case {
  const char* what;
  // The defaults describe an open gate with both sources enabled: byte01 = 1 and state = 1 give
  // the c = 1 of the case names. A row therefore names only what departs from that. Designated
  // initializers must follow the order of declaration, so a new field has to be placed where the
  // existing rows can still name it in sequence.
  u8 mode = 0, byte01 = 1, byte11 = 0;
  u32 state = 1;
  u16 on0 = 1, on1 = 1;
  u32 in0 = 0, in1 = 0;
  u32 mask = 0, prev = 0, off = 0;
  u32 bits0 = 0, bits1 = 0;  // bits 20-21 of the descriptors' +0x24
  // What the scripted callees return in v0. With the default 0 neither busy test ends the pass,
  // and in mode 7 the chain offers nothing.
  u64 busy_a = 0, busy_b = 0, chain = 0, early = 0, ask = 0, which = 0, early_value = 0;
  // Expected callees in call order; the comparison is of whole vectors, so an extra, missing or
  // swapped call fails. The sequencer-state test at 0x36E158 is not listed, since it runs as real
  // code.
  std::vector<u32> calls = {};
  // These have no default of their own; a row that left one out would expect 0 there.
  u32 mask_after, prev_after, copy_after;
  u32 report = 0;  // 0x39A168's a0 when it is called
};

// Clears the whole gp window and the mode block before writing the case's values. The order
// matters: the words written below, from kIn0 at gp-0x74A8 to kPrev at gp-0x71E4, lie inside the
// cleared 0x350 bytes.
void place(const Case& k) {
  std::memset(ram(g(0x7500)), 0, 0x350);
  std::memset(ram(kModeBlock), 0, 0x40);
  ram(kModeBlock)[0] = k.mode;
  ram(kModeBlock)[1] = k.byte01;
  ram(kModeBlock)[0x11] = k.byte11;
  wr32(kState, k.state);
  wr16(kOn0, k.on0);
  wr16(kOn1, k.on1);
  wr32(kIn0, k.in0);
  wr32(kIn1, k.in1);
  wr32(kMask, k.mask);
  wr32(kPrev, k.prev);
  // A marker that shows whether the pass reached its store to the copy. Rows that end at a busy
  // test, at +0x11 or at gp-0x7210 expect 0x77 to survive; a completed pass leaves the mask's
  // value here.
  wr32(kCopy, 0x77);
  wr32(kOff, k.off);
  // The descriptors are reached through the current-object pointers of R0 and R1, so both pointers
  // must be set for the flags below to count.
  wr32(kR0 + object_records::object::kCurrent, kDesc0);
  wr32(kR1 + object_records::object::kCurrent, kDesc1);
  // Bits around 20-21 set, so that only those two decide.
  wr32(kDesc0 + object_records::catalog::kFlags, 0xFFCFFFFFu | k.bits0 << 20);
  // The shift binds tighter than the OR: a value of 2 gives 0xFFCFFFFF | 0x200000 = 0xFFEFFFFF.
  wr32(kDesc1 + object_records::catalog::kFlags, 0xFFCFFFFFu | k.bits1 << 20);
}

// Eight bytes from kMask take in kPrev as well; the copy is a separate word.
const Spans kWrites = {{kMask, 8}, {kCopy, 4}};

// The first argument is the unit under test. The other five are the 0x4000-aligned blocks that
// hold the callees: 0x39C738 lies in 0x39C000, 0x375428 in 0x374000.
class Mask : public UnitTest<0x36C000, 0x374000, 0x378000, 0x398000, 0x39C000, 0x3B4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // Scripts every callee constant declared above. It runs again for each case, because reset_run()
  // is called once per test and the answers differ from row to row.
  static void script(const Case& k) {
    static const std::vector<u8> empty(4, 0);
    harness::script(kBusyA, {.v0 = k.busy_a});
    harness::script(kBusyB, {.v0 = k.busy_b});
    harness::script(kChain, {.v0 = k.chain});
    harness::script(kEarly, {.v0 = k.early});
    harness::script(kAsk, {.v0 = k.ask});
    harness::script(kWhich, {.v0 = k.which});
    harness::script(kEarlyValue, {.v0 = k.early_value});
    harness::script(kClear, {.writes = {{ram(kMask), empty}}});  // empties the mask
    // Writes nothing, unlike the clearing stub, so the bits that a row with kSet finds in the mask
    // were stored by the routine itself.
    harness::script(kSet, {});
    harness::script(kReport, {});
    harness::script(kCamera, {});
  }
  // One pass in the three modes; the plain run's outcome.
  static harness::Outcome pass(const Case& k) {
    // The answers must be in place before the run starts, since the first thing a pass does is ask
    // kBusyA.
    script(k);
    return u13_tables::run_marked(kMaskRoutine, [k](EeContext&) { place(k); }, kWrites,
                                  {{ram(g(0x7500)), 0x350}});
  }
};

TEST_F(Mask, OnePassByItsInputs) {
  // A pending source sets its bit on an empty mask; on a set mask it empties the whole mask, but
  // only if its own bit is there. In mode 7 the mask also decides how kAsk is read. With an empty
  // mask, 1 leads to kWhich, whose answer 1 picks bit 1 (mask 2), and 0 adds nothing. With mask 1,
  // 0 makes both sources pending and clears it, while 1 leaves it. Rows that end early start with
  // mask 3 and previous 1, so an unwanted report would show.
  const Case cases[] = {
      {.what = "0x39C738 busy ends the pass at once", .in0 = 0x800, .mask = 3, .prev = 1, .busy_a = 1,
       .calls = {kBusyA}, .mask_after = 3, .prev_after = 1, .copy_after = 0x77},
      {.what = "0x3B7B38 busy ends it", .in0 = 0x800, .mask = 3, .prev = 1, .busy_b = 1,
       .calls = {kBusyA, kBusyB}, .mask_after = 3, .prev_after = 1, .copy_after = 0x77},
      {.what = "ModeBlock +0x11 ends it", .byte11 = 1, .in0 = 0x800, .mask = 3, .prev = 1,
       .calls = {kBusyA, kBusyB}, .mask_after = 3, .prev_after = 1, .copy_after = 0x77},
      {.what = "gp-0x7210 ends it", .in0 = 0x800, .mask = 3, .prev = 1, .off = 1,
       .calls = {kBusyA, kBusyB}, .mask_after = 3, .prev_after = 1, .copy_after = 0x77},
      {.what = "c = 0: no bit set whatever the inputs", .byte01 = 0, .in0 = 0x800, .in1 = 0x800,
       .calls = {kBusyA, kBusyB}, .mask_after = 0, .prev_after = 0, .copy_after = 0},
      {.what = "state 2 is c = 0 too", .state = 2, .in0 = 0x800, .in1 = 0x800,
       .calls = {kBusyA, kBusyB}, .mask_after = 0, .prev_after = 0, .copy_after = 0},
      {.what = "a state with the top bit is c = 0", .state = 0x80000001u, .in0 = 0x800, .in1 = 0x800,
       .calls = {kBusyA, kBusyB}, .mask_after = 0, .prev_after = 0, .copy_after = 0},
      {.what = "state 2 with a set mask: emptied, the change reported", .state = 2, .mask = 3, .prev = 3,
       .calls = {kBusyA, kBusyB, kClear, kReport}, .mask_after = 0, .prev_after = 0, .copy_after = 0,
       .report = 0x80},
      {.what = "c = 1, a mask without bits 0-1 is left", .in0 = 0x800, .mask = 4, .prev = 4,
       .calls = {kBusyA, kBusyB}, .mask_after = 4, .prev_after = 4, .copy_after = 4},
      {.what = "c = 0 with a set mask: emptied, then the change to 0 reported", .byte01 = 0, .mask = 3,
       .prev = 3, .calls = {kBusyA, kBusyB, kClear, kReport}, .mask_after = 0, .prev_after = 0,
       .copy_after = 0, .report = 0x80},
      {.what = "c = 1, both sources pending", .in0 = 0x800, .in1 = 0x800,
       .calls = {kBusyA, kBusyB, kSet, kReport, kCamera}, .mask_after = 3, .prev_after = 3, .copy_after = 3,
       .report = 0x40},
      {.what = "source 0 only", .in0 = 0xFFFFFFFFu, .calls = {kBusyA, kBusyB, kSet, kReport, kCamera},
       .mask_after = 1, .prev_after = 1, .copy_after = 1, .report = 0x40},
      {.what = "source 1 only", .in1 = 0x800, .calls = {kBusyA, kBusyB, kSet, kReport, kCamera},
       .mask_after = 2, .prev_after = 2, .copy_after = 2, .report = 0x40},
      {.what = "bits other than 11 are not input", .in0 = 0xFFFFF7FFu, .in1 = 0xFFFFF7FFu,
       .calls = {kBusyA, kBusyB}, .mask_after = 0, .prev_after = 0, .copy_after = 0},
      {.what = "a disabled source is ignored", .on0 = 0, .on1 = 0, .in0 = 0x800, .in1 = 0x800,
       .calls = {kBusyA, kBusyB}, .mask_after = 0, .prev_after = 0, .copy_after = 0},
      {.what = "mask 3, both pending: one clearing call only", .in0 = 0x800, .in1 = 0x800, .mask = 3,
       .prev = 3, .calls = {kBusyA, kBusyB, kClear, kReport}, .mask_after = 0, .prev_after = 0,
       .copy_after = 0, .report = 0x80},
      {.what = "mask 2, source 0 pending: no bit of its own to clear", .in0 = 0x800, .mask = 2, .prev = 2,
       .calls = {kBusyA, kBusyB}, .mask_after = 2, .prev_after = 2, .copy_after = 2},
      {.what = "mask 2, source 1 pending: cleared by bit 1", .in1 = 0x800, .mask = 2, .prev = 2,
       .calls = {kBusyA, kBusyB, kClear, kReport}, .mask_after = 0, .prev_after = 0, .copy_after = 0,
       .report = 0x80},
      {.what = "a change made elsewhere is reported once", .mask = 1, .prev = 0,
       .calls = {kBusyA, kBusyB, kReport, kCamera}, .mask_after = 1, .prev_after = 1, .copy_after = 1,
       .report = 0x40},
      {.what = "mode 7, early value: stored in the copy, mask and previous left", .mode = 7, .in0 = 0x800,
       .mask = 1, .prev = 0, .early = 1, .early_value = 0x55, .calls = {kBusyA, kBusyB, kChain, kEarly, kEarlyValue},
       .mask_after = 1, .prev_after = 0, .copy_after = 0x55},
      {.what = "mode 7, nothing from the chain", .mode = 7, .in0 = 0x800,
       .calls = {kBusyA, kBusyB, kChain, kEarly, kSet, kReport, kCamera}, .mask_after = 1, .prev_after = 1,
       .copy_after = 1, .report = 0x40},
      {.what = "mode 7, chain on an empty mask names source 1", .mode = 7, .on0 = 0, .on1 = 0, .chain = 1,
       .ask = 1, .which = 1, .calls = {kBusyA, kBusyB, kChain, kAsk, kWhich, kSet, kReport, kCamera},
       .mask_after = 2, .prev_after = 2, .copy_after = 2, .report = 0x40},
      {.what = "mode 7, chain on an empty mask names source 0", .mode = 7, .on0 = 0, .on1 = 0, .chain = 1,
       .ask = 1, .calls = {kBusyA, kBusyB, kChain, kAsk, kWhich, kSet, kReport, kCamera}, .mask_after = 1,
       .prev_after = 1, .copy_after = 1, .report = 0x40},
      {.what = "mode 7, chain answer 0 on an empty mask", .mode = 7, .on0 = 0, .on1 = 0, .chain = 1,
       .calls = {kBusyA, kBusyB, kChain, kAsk}, .mask_after = 0, .prev_after = 0, .copy_after = 0},
      {.what = "mode 7, chain on a set mask: both pending, the mask cleared by bit 0", .mode = 7, .on0 = 0,
       .on1 = 0, .mask = 1, .prev = 1, .chain = 1, .calls = {kBusyA, kBusyB, kChain, kAsk, kClear, kReport},
       .mask_after = 0, .prev_after = 0, .copy_after = 0, .report = 0x80},
      {.what = "mode 7, chain on a set mask that stays", .mode = 7, .on0 = 0, .on1 = 0, .mask = 1, .prev = 1,
       .chain = 1, .ask = 1, .calls = {kBusyA, kBusyB, kChain, kAsk}, .mask_after = 1, .prev_after = 1,
       .copy_after = 1},
      {.what = "step 5: R0's descriptor at 2 cancels both inputs", .mode = 7, .in0 = 0x800, .in1 = 0x800,
       .bits0 = 2, .calls = {kBusyA, kBusyB, kChain, kEarly}, .mask_after = 0, .prev_after = 0, .copy_after = 0},
      {.what = "step 5: R1's descriptor at 2 cancels the chain's bit", .mode = 7, .on0 = 0, .on1 = 0,
       .bits1 = 2, .chain = 1, .ask = 1, .which = 1, .calls = {kBusyA, kBusyB, kChain, kAsk, kWhich},
       .mask_after = 0, .prev_after = 0, .copy_after = 0},
      {.what = "step 5: 1 and 3 cancel nothing", .mode = 7, .in0 = 0x800, .in1 = 0x800, .bits0 = 1, .bits1 = 3,
       .calls = {kBusyA, kBusyB, kChain, kEarly, kSet, kReport, kCamera}, .mask_after = 3, .prev_after = 3,
       .copy_after = 3, .report = 0x40},
      {.what = "step 5: only in mode 7", .mode = 6, .in0 = 0x800, .bits0 = 2, .bits1 = 2,
       .calls = {kBusyA, kBusyB, kSet, kReport, kCamera}, .mask_after = 1, .prev_after = 1, .copy_after = 1,
       .report = 0x40},
      {.what = "step 5: not with a set mask", .mode = 7, .in1 = 0x800, .mask = 2, .prev = 2, .bits0 = 2,
       .calls = {kBusyA, kBusyB, kChain, kEarly, kClear, kReport}, .mask_after = 0, .prev_after = 0,
       .copy_after = 0, .report = 0x80},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = pass(k);
    // Checked first because it also proves that the report is absent where none is expected; the
    // loop below only inspects reports that happened.
    EXPECT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(rd32(kMask), k.mask_after);
    EXPECT_EQ(rd32(kPrev), k.prev_after);
    EXPECT_EQ(rd32(kCopy), k.copy_after);
    for (const harness::StubCall& s : o.calls)
      if (s.target == kReport) {
        // Rows that end with bits set expect 0x40, followed by kCamera; rows that end emptied
        // expect 0x80 without it.
        EXPECT_EQ(s.a[0], k.report);
        EXPECT_EQ(s.a[1], 0x78u);
      }
    // A pass that failed to release its stack frame would end with sp below kSp.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  }
}

// Pins exact cycle counts for the shortest exit and for a pass that runs through with nothing to
// set, clear or report. Only the cycles are compared here; the after values in these rows are not.
TEST_F(Mask, ChargesOfAnEarlyEndAndOfAQuietPass) {
  const struct {
    Case k;
    u64 cycles;
  } cases[] = {
      {{.what = "0x39C738 busy", .busy_a = 1, .mask_after = 0, .prev_after = 0, .copy_after = 0}, 15},
      {{.what = "c = 0, nothing set", .byte01 = 0, .on0 = 0, .on1 = 0, .mask_after = 0, .prev_after = 0, .copy_after = 0}, 53},
  };
  for (const auto& [k, cycles] : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(pass(k).cycles, cycles);
  }
}

// Starts the routine at each of its entry addresses, not just the first, and requires every run to
// end. Entries past the prologue find no frame or registers prepared by earlier instructions, so
// the setup supplies them.
TEST_F(Mask, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  script(Case{.what = "sweep", .mask_after = 0, .prev_after = 0, .copy_after = 0});
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place(Case{.what = "sweep", .mask_after = 0, .prev_after = 0, .copy_after = 0});
                         // An entry beyond the prologue never saves ra but still reloads it on
                         // return; the slot at +0x30 lies within the 0x40-byte frame declared
                         // below.
                         wr64(kSp + 0x30, 0x1000);  // ra in the frame
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // Seeded because an entry in the middle skips the instructions that would
                         // load s2.
                         c.gpr[s2].lo = 0x440000;
                       },
                   .max_dispatches = 1000,
                   .writes = kWrites,
                   .frame = 0x40};
  const std::vector<u32> mine = harness::entries_in<M>({{kMaskRoutine, kMaskEnd}});
  // Eighteen entries in all, the routine's start included. An empty list fails too, as the
  // unsigned subtraction wraps to a huge number.
  EXPECT_EQ(mine.size() - 1, 17u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
}

}  // namespace
