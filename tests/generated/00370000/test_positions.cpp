// The position bookkeeping of unit 0x370000 (with the harness probes; unit
// 0x368000 real for the catalog address 0x368248): the saved and stepped
// current position with the running 16-bit maximum of the y step, the
// difference of two triples and its hand-over, the displacement of 0x377AE0
// applied to both records of a pair with its early returns, and the pair's
// calls of 0x3532A0 and 0x34E8B0.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using V = kit::UnitInfo<0x370000>;

constexpr u32 kPairCalls = 0x371B18, kSave = 0x371B78, kStep = 0x371B98, kDifference = 0x371C08,
              kDisplace = 0x371C68, kFamilyEnd = 0x371D68;
constexpr u32 kA = kR0, kB = kR1;
const u32 kEntry1019 = object_records::catalog::record(0x1019);

// The callees are seen through their recorded calls. Only 0x377AE0 is also scripted to write
// memory, because 0x371C68 adds to the positions what that call leaves in the two records.
constexpr u32 kPair = 0x3532A0, kOne = 0x34E8B0, kDisplacement = 0x377AE0;

void triple(u32 at, i32 x, i32 y, i32 z) {
  wr32(at, static_cast<u32>(x));
  wr32(at + 4, static_cast<u32>(y));
  wr32(at + 8, static_cast<u32>(z));
}
// Gives the expectation for what triple() stores at the same offset: three 4-byte fields in x, y,
// z order. The cast turns a negative coordinate into its stored word, so -2 is expected as
// 0xFFFFFFFE.
std::vector<Field> triple_fields(u32 off, i32 x, i32 y, i32 z) {
  return {{off, 4, static_cast<u32>(x)}, {off + 4, 4, static_cast<u32>(y)}, {off + 8, 4, static_cast<u32>(z)}};
}

class Positions : public UnitTest<0x370000, 0x368000, 0x34C000, 0x350000, 0x374000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // Both records are zeroed over 0x530 bytes before the case's own setup, so a field the case does
  // not name reads as 0 and nothing carries over from the previous case. The spans in writes are
  // the stores the routine may make; one outside them fails the run.
  static harness::Outcome run(u32 start, std::function<void()> more, Spans writes) {
    return u13_tables::run_marked(
        start,
        [more](EeContext& c) {
          pair_registers(c);
          for (const u32 r : {kA, kB}) std::memset(ram(r), 0, 0x530);
          if (more) more();
        },
        std::move(writes), {{ram(kA), 0x530}, {ram(kB), 0x530}});
  }
};

TEST_F(Positions, SaveAndStep) {
  // The 12-byte span admits only the copied triple, so a store to the step at +0x3C4 or to the
  // maximum at +0x122 would fail this run.
  const harness::Outcome save = run(kSave, [] { triple(kA + 0x51C, 1, -2, 3); }, {{kA + 0x3B8, 12}});
  expect_fields(kA, triple_fields(0x3B8, 1, -2, 3));
  EXPECT_EQ(save.cycles, 7u);
  EXPECT_TRUE(harness::registers_kept(save.ctx, {v0, v1, a1, sp, gp, a0, ra}));

  // The 24 bytes hold two neighbouring triples: the saved position at +0x3B8 and the step at
  // +0x3C4. The maximum of the y step is the halfword at +0x122.
  const Spans step_writes = {{kA + 0x3B8, 24}, {kA + 0x122, 2}};
  const struct {
    const char* what;
    i32 y0, y1;    // previous and current y
    // The maximum is held in an unsigned field here but compared as signed: 0xFFF0 is -16, so a
    // step of -5 is larger and 0xFFFB is stored. An unsigned compare with a maximum of 0 would
    // wrongly take the step of -8 in the last case.
    u16 max, max_after;
  } cases[] = {
      {"no movement: a step of 0", 40, 40, 0, 0},
      {"a larger step", 0, 7, 5, 7},
      {"a smaller step keeps the maximum", 0, 3, 5, 5},
      {"0x12345 is kept in 16 bits", 0, 0x12345, 0x100, 0x2345},
      {"a step below a negative maximum", 0, -5, 0xFFF0, 0xFFFB},
      {"a negative step under a zero maximum", 10, 2, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kStep, [&k] {
      triple(kA + 0x3B8, 100, k.y0, -100);
      triple(kA + 0x51C, 90, k.y1, -80);
      wr16(kA + 0x122, k.max);
    }, step_writes);
    // The step is current minus previous, so x gives 90 - 100 = -10 and z gives -80 + 100 = 20.
    // The difference has to be taken before the current position replaces the saved one, or each
    // step would be 0.
    expect_fields(kA, triple_fields(0x3C4, -10, k.y1 - k.y0, 20));
    expect_fields(kA, triple_fields(0x3B8, 90, k.y1, -80));
    expect_fields(kA, {{0x122, 2, k.max_after}});
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  }
  // A call after one that saw no movement: previous and current equal, a step of 0.
  const harness::Outcome again = run(kStep, [] {
    triple(kA + 0x3B8, 11, 12, 13);
    triple(kA + 0x51C, 11, 12, 13);
    wr16(kA + 0x122, 10);
  }, step_writes);
  expect_fields(kA, triple_fields(0x3C4, 0, 0, 0));
  expect_fields(kA, {{0x122, 2, 10}});
  // The frame, the differences and the call (17), the real save (7), the maximum's test without a store
  // and the exit (9).
  EXPECT_EQ(again.cycles, 33u);
}

TEST_F(Positions, TheDifferenceIsHandedOverOnlyWithTheFlag) {
  for (const bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    Spans writes = {{kA + 0x3D0, 12}};
    if (flag) writes = writes + Spans{{kB + 0x3DC, 12}};  // a store to Q without the flag fails the run
    run(kDifference, [flag] {
      triple(kA + 0x190, 10, 20, 30);
      // The difference is the triple at +0x19C minus the one at +0x190: 5 - 10 = -5, 120 - 20 =
      // 100 and -30 - 30 = -60. A's +0x3D0 gets it with or without the flag.
      triple(kA + 0x19C, 5, 120, -30);
      ram(kA + 0x132)[0] = flag;
      // B starts with sevens, not zeros, so the run without the flag can show that its old triple
      // stays as it was.
      triple(kB + 0x3DC, 7, 7, 7);
    }, writes);
    expect_fields(kA, triple_fields(0x3D0, -5, 100, -60));
    if (flag)
      expect_fields(kB, triple_fields(0x3DC, -5, 100, -60));
    else
      expect_fields(kB, triple_fields(0x3DC, 7, 7, 7));
  }
}

TEST_F(Positions, TheDisplacementOfThePair) {
  static const std::vector<u8> da = {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0};  // (1, -2, 3)
  static const std::vector<u8> db = {0x10, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF};  // (16, 0, -16)
  static const std::vector<u8> none(12, 0);
  const struct {
    const char* what;
    std::function<void()> set;
    // True when the routine reaches the call of 0x377AE0. A zero displacement also counts as
    // moving, since the call is made and only the sums come out unchanged.
    bool moves;
    bool zero;
    // An early return answers 1 for the entry 0x1019, or the sign-extended halfword +0xE0 that
    // stopped it. A full pass leaves B's new z of +0x51C in v0: 0x500 - 16, or 0x500 when nothing
    // is added.
    u64 v0;
  } cases[] = {
      {"A holds the entry 0x1019 with +0xC4 = 1", [] {
         wr32(kA + 0xC0, kEntry1019);
         wr16(kA + 0xC4, 1);
       }, false, false, 1},
      {"B holds it", [] {
         wr32(kB + 0xC0, kEntry1019);
         wr16(kB + 0xC4, 1);
       }, false, false, 1},
      {"the entry with +0xC4 = 2 does not stop", [] {
         wr32(kA + 0xC0, kEntry1019);
         wr16(kA + 0xC4, 2);
       }, true, false, 0x500 - 16},
      {"+0xC4 = 1 on another entry does not stop", [] { wr16(kA + 0xC4, 1); }, true, false, 0x500 - 16},
      {"A+0xE0 stops with its value", [] { wr16(kA + 0xE0, 0xFFFD); }, false, false, sx(0xFFFFFFFDu)},
      {"B+0xE0 stops with its value", [] { wr16(kB + 0xE0, 7); }, false, false, 7},
      {"B+0xE0 of 0x8000 stops with it sign-extended", [] { wr16(kB + 0xE0, 0x8000); }, false, false,
       sx(0xFFFF8000u)},
      {"a zero displacement", {}, true, true, 0x500},
      {"both records moved", {}, true, false, 0x500 - 16},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The scripted call fills +0x3E8 of both records, where the routine picks up the displacement
    // afterwards. In the early-return cases the call is not made and the script goes unused.
    harness::script(kDisplacement, {.writes = {{ram(kA + 0x3E8), k.zero ? none : da},
                                               {ram(kB + 0x3E8), k.zero ? none : db}}});
    Spans writes;
    // The same spans are allowed in every case, so a wrong store in an early return is not caught
    // here but by the field checks further down.
    for (const u32 r : {kA, kB}) writes = writes + Spans{{r + 0x04, 12}, {r + 0x51C, 12}};
    const harness::Outcome o = run(kDisplace, [&k] {
      for (const u32 r : {kA, kB}) {
        // Both records start on an entry other than 0x1019. The case's setup must come after this
        // loop, because it overrides +0xC0 in the cases that test that entry.
        wr32(r + 0xC0, object_records::catalog::record(3));
        triple(r + 0x04, 0x100, 0x200, 0x300);
        triple(r + 0x51C, 0x400, 0x400, 0x500);
      }
      // The last two cases carry an empty function, and calling an empty std::function throws.
      if (k.set) k.set();
    }, writes);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    if (k.moves && !k.zero) {
      expect_calls(o, {{kDisplacement, kA, kB}});
      // Each record gets its own displacement in both of its triples. A's y goes from 0x200 to
      // 0x1FE by -2, and B's z from 0x300 to 0x2F0 by -16, so swapped records or axes would show.
      expect_fields(kA, triple_fields(0x04, 0x101, 0x1FE, 0x303));
      expect_fields(kA, triple_fields(0x51C, 0x401, 0x3FE, 0x503));
      expect_fields(kB, triple_fields(0x04, 0x110, 0x200, 0x2F0));
      expect_fields(kB, triple_fields(0x51C, 0x410, 0x400, 0x4F0));
    } else {
      expect_calls(o, k.moves ? std::vector<Call>{{kDisplacement, kA, kB}} : std::vector<Call>{});
      for (const u32 r : {kA, kB}) {
        expect_fields(r, triple_fields(0x04, 0x100, 0x200, 0x300));
        expect_fields(r, triple_fields(0x51C, 0x400, 0x400, 0x500));
      }
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, sp, gp, ra}));
  }
  // Replaces the last case's script with an empty one, so its writes into the two records do not
  // outlive this test.
  harness::script(kDisplacement, {});
}

TEST_F(Positions, ThePairsCallsForTheRecordsInPlay) {
  const struct {
    // The bytes +0x127 of A and B each add a call of 0x34E8B0 for their own record, after the call
    // for the pair, which is made in all four cases.
    u8 a, b;
    std::vector<Call> calls;
    u64 cycles;
  } cases[] = {
      {0, 0, {{kPair, kA, kB}}, 19},
      {1, 0, {{kPair, kA, kB}, {kOne, kA}}, 21},
      {0, 1, {{kPair, kA, kB}, {kOne, kB}}, 19},
      {1, 1, {{kPair, kA, kB}, {kOne, kA}, {kOne, kB}}, 21},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.a) << int(k.b));
    const harness::Outcome o = run(kPairCalls, [&k] {
      ram(kA + 0x127)[0] = k.a;
      ram(kB + 0x127)[0] = k.b;
    }, {});
    expect_calls(o, k.calls);
    if (k.b) {
      // The call for B is made after the routine has given up its frame, so it is recorded one
      // level less deep than the call for the pair.
      EXPECT_EQ(o.calls.back().depth, o.calls.front().depth - 1);
    }  // the tail call
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, sp, gp, ra}));
  }
}

TEST_F(Positions, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         for (const u32 r : {kA, kB}) std::memset(ram(r), 0, 0x530);
                         // The frame is cleared first because the two return addresses below lie
                         // inside these 0x30 bytes; the other order would wipe them.
                         std::memset(ram(kSp), 0, 0x30);
                         wr64(kSp + 0x10, 0x1000);  // ra in 0x371B98's frame
                         wr64(kSp + 0x20, 0x1000);  // ra in the pair routines' frames
                         pair_registers(c);
                         // An entry in the middle of a routine skips the code that loads its
                         // registers, so the sweep supplies usable values for s0, s1, a2 and a3 at
                         // every entry.
                         c.gpr[s0].lo = kA;
                         c.gpr[s1].lo = kB;
                         c.gpr[a2].lo = kA;
                         c.gpr[a3].lo = 1;
                       },
                   .max_dispatches = 1000,
                   .writes = {{kA, 0x530}, {kB, 0x530}},
                   .frame = 0x30};
  const std::vector<u32> mine = harness::entries_in<V>({{kPairCalls, kFamilyEnd}});
  EXPECT_EQ(mine.size() - 1, 11u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(mine, s)));
}

}  // namespace
