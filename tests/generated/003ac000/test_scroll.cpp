// The twelve-state sequence 0x3AC018 of unit 0x3AC000 (with the harness
// probes), unit 0x3A8000 real for its pool allocator, captions, column value
// and step gate. 0x3A67D0 and 0x3A6770 of unit 0x3A4000, 0x3BFEB0 and the
// text routine 0x3C6C60 are recording stubs. The state jump table 0x51DCB0,
// the column table 0x51DC80, the script records, the control block and the
// pool contents are fixtures. Built a second time with unit 0x3A8000 a
// recording stub (U19_SCROLL_STUB_3A8000): the gate then answers as each
// case scripts and the calls into that unit show with their arguments; and a
// third time with unit 0x3BC000 real (U19_SCROLL_HALTS), where 0x3BFEB0
// reads the timeline record's stage byte.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "tests/generated/003ac000/unit_3ac000.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/halting_run.h"

namespace {

using namespace unit_test;
using namespace u3ac000;

constexpr u32 kSeq = 0x3AC018, kExit = 0x3AC53C;
constexpr u32 kEnter = 0x3A67D0, kLeaveTo = 0x3A6770, kCaptionA = 0x3ABEC0, kCaptionB = 0x3ABF18;
constexpr u32 kGate = 0x3AA5E8, kAlloc = 0x3ABE40, kColumn = 0x3ABF70, kPick = 0x3BFEB0, kText = 0x3C6C60;
constexpr u32 kControl = 0x8D7DE0, kPool = 0x8D78E0, kPoolBytes = 64 * 20, kFlag = kGp - 0x6E56;
constexpr u32 kStates = 0x51DCB0, kColumns = 0x51DC80, kScript = 0x620000, kDrawFormat = 0x51DC98;
constexpr u32 kWidth = 100;  // every text call's answer

constexpr u32 record(u32 i) { return kPool + 20 * i; }
constexpr u32 script(u32 i) { return kScript + 12 * i; }

// The fixture state table: state 0 idles, state s runs the handler that
// stores s + 1 (the start switch 0x3ABE20 sets state 1).
constexpr u32 kHandlers[12] = {kExit,    0x3AC064, 0x3AC080, 0x3AC0B0, 0x3AC110, 0x3AC154,
                               0x3AC18C, 0x3AC1EC, 0x3AC220, 0x3AC294, 0x3AC410, 0x3AC4BC};
// The fixture column table: every kind gives column 48 (0x3ABFA4).
constexpr u32 kLeftColumn = 0x3ABFA4;

struct Control {
  u32 state, counter, word8, index, script;
};
void put_control(const Control& k) {
  wr32(kControl + 0, k.state);
  wr32(kControl + 4, k.counter);
  wr32(kControl + 8, k.word8);
  wr32(kControl + 12, k.index);
  wr32(kControl + 16, k.script);
  wr32(kControl + 20, 0x5EEDF00D);
}
Control control() {
  return {rd32(kControl), rd32(kControl + 4), rd32(kControl + 8), rd32(kControl + 12), rd32(kControl + 16)};
}

// A script record: the column kind, the text word, the value halfword (its
// sign ends the script) and the spawn kind.
void put_script(u32 i, u32 text, u16 value, u16 kind) {
  wr16(script(i), 1);
  wr16(script(i) + 2, 0xA5A5);
  wr32(script(i) + 4, text);
  wr16(script(i) + 8, value);
  wr16(script(i) + 10, kind);
}

// The tables, an empty pool with distinct words beside the live ones, and
// three script records (the third the end marker).
void place() {
  for (u32 s = 0; s < 12; ++s) wr32(kStates + 4 * s, kHandlers[s]);
  for (u32 k = 0; k < 5; ++k) wr32(kColumns + 4 * k, kLeftColumn);
  for (u32 i = 0; i < 64; ++i) {
    wr32(record(i), 0);
    for (u32 w = 1; w < 5; ++w) wr32(record(i) + 4 * w, 0x70000000u | (i << 8) | w);
  }
  put_script(0, 0x80400010, 0x7FF5, 0);
  put_script(1, 0x00400020, 0x0007, 0);
  put_script(2, 0x00400030, 0x8000, 0);
  put_script(3, 0x00400040, 0x0009, 0);
  wr16(kFlag - 2, 0x1234);
  wr16(kFlag, 0);
  wr16(kFlag + 2, 0x5678);
}

const harness::Spans kWrites = {{kControl, 20}, {kPool, kPoolBytes}, {kFlag, 2}};

void answers(u64 pick) {
  harness::script(kText, {.v0 = kWidth, .f0 = 0, .writes = {}});
  harness::script(kPick, {.v0 = pick, .f0 = 0, .writes = {}});
  harness::script(kEnter, {.v0 = 0, .f0 = 0, .writes = {}});
  harness::script(kLeaveTo, {.v0 = 0, .f0 = 0, .writes = {}});
}

// The calls other than the text routine's and the gate's (stubs only appear).
[[maybe_unused]] std::vector<std::pair<u32, u64>> others(const harness::Outcome& o) {
  std::vector<std::pair<u32, u64>> v;
  for (const harness::StubCall& s : o.calls)
    if (s.target != kText) v.push_back({s.target, s.a[0]});
  return v;
}
[[maybe_unused]] std::vector<harness::StubCall> draws(const harness::Outcome& o) {
  std::vector<harness::StubCall> v;
  for (const harness::StubCall& s : o.calls)
    if (s.target == kText && s.a[0] == kDrawFormat) v.push_back(s);
  return v;
}

class Scroll : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    answers(0);
  }

  // One call in all three modes from the fixture, the control block and `more`.
  harness::Outcome call(const Control& k, std::function<void()> more = {}) {
    harness::reset_run();
    return harness::checked_run(kSeq, {.init = from_marked(kSp, kGp,
                                                           [k, more](EeContext&) {
                                                             place();
                                                             put_control(k);
                                                             if (more) more();
                                                           }),
                                       .writes = kWrites});
  }
};

#if defined(U19_SCROLL_HALTS)

// ---- with unit 0x3BC000 as the program has it ---------------------------------------------------------

// A spawn of kind 1 asks 0x3BFEB0 twice, over the timeline record's stage
// byte (a fixture): above 0 (unsigned) the fields come from the next script
// record; at 0 from the current one, with one more record skipped after.
// Either way the script moves two records on.
TEST_F(Scroll, AKindOneSpawnAsksTheStageByte) {
  constexpr u32 kStage = 0x439C82;
  const struct {
    u8 stage;
    bool next;
  } cases[] = {{0, false}, {1, true}, {3, true}, {0x80, true}, {0xFF, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(int(k.stage));
    harness::reset_run();
    const first_at::Watch watch(kPick);
    const harness::Outcome o = harness::checked_run(
        kSeq, {.init = from_marked(kSp, kGp,
                                   [&k](EeContext&) {
                                     place();
                                     put_control({9, 8192, 0x77, 30, script(1)});
                                     wr16(script(1) + 10, 1);
                                     ram(kStage)[0] = k.stage;
                                   }),
               .writes = kWrites});
    EXPECT_TRUE(o.finished);
    ASSERT_TRUE(first_at::seen());
    EXPECT_EQ(first_at::ctx().gpr[31].lo, 0x3AC3B4u) << "the first ask returns into the spawn";
    EXPECT_EQ(control().counter, 0u);
    EXPECT_EQ(control().script, script(3));
    EXPECT_EQ(rd32(record(30)), 1u);
    EXPECT_EQ(rd32(record(30) + 4), 48u);
    EXPECT_EQ(rd32(record(30) + 8), 0x1E000u);
    EXPECT_EQ(rd32(record(30) + 12), k.next ? 0xFFFF8000u : 7u) << "the value halfword, sign-extended";
    EXPECT_EQ(rd32(record(30) + 16), k.next ? 0x00400030u : 0x00400020u);
    EXPECT_EQ(ram(kStage)[0], k.stage) << "only read";
  }
}

#elif !defined(U19_SCROLL_STUB_3A8000)

// ---- the dispatch ----------------------------------------------------------------------------------

TEST_F(Scroll, AStateOutsideTheTableReturnsWithoutACall) {
  for (const u32 state : {12u, 13u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(state);
    const harness::Outcome o = call({state, 5, 0x77, 3, script(0)});
    EXPECT_TRUE(o.calls.empty());
    for (const harness::Span& st : o.stores)  // only the frame's saves
      EXPECT_TRUE(st.addr >= kSp - 0x50 && st.addr + st.size <= kSp) << std::hex << st.addr;
    EXPECT_EQ(o.stores.size(), 5u);
    EXPECT_EQ(control().state, state);
    EXPECT_EQ(control().counter, 5u);
    EXPECT_EQ(o.cycles, 13u + 7u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, gp, sp, ra}));
  }
}

TEST_F(Scroll, TheHandlerIsTheTableWord) {
  // State 3 pointed at the hold: it draws the live record and counts 1.
  const harness::Outcome o = call({3, 9, 0, 0, script(0)}, [] {
    wr32(kStates + 12, 0x3AC4BC);
    wr32(record(4), 1);
    wr32(record(4) + 8, 0x5000);
  });
  EXPECT_EQ(control().state, 3u);
  EXPECT_EQ(control().counter, 10u);
  EXPECT_EQ(draws(o).size(), 1u);
  EXPECT_EQ(rd32(record(4) + 8), 0x5000u);
  EXPECT_TRUE(others(o).empty());  // the gate is real
}

// ---- the waiting handlers --------------------------------------------------------------------------

TEST_F(Scroll, WaitingHandlersCountDownAndAdvance) {
  struct Case {
    u32 state;
    u32 counter;  // before
    u32 state_after, counter_after;
    u32 caption;  // 0: none
    std::vector<std::pair<u32, u64>> calls;  // besides the text calls
    u64 cycles;
  };
  const Case cases[] = {
      {1, 55, 2, 170, 0, {{kEnter, 171}}, 36},
      {2, 5, 2, 4, kCaptionA, {{kGate, 0}}, 59},
      {2, 0, 3, 170, kCaptionA, {{kGate, 0}}, 64},
      {3, 1, 3, 0, kCaptionA, {{kGate, 0}}, 59},
      {3, 0, 4, 170, kCaptionA, {{kGate, 0}, {kLeaveTo, 171}}, 66},
      {4, 0, 5, 170, kCaptionA, {{kGate, 0}, {kEnter, 171}}, 69},
      {5, 170, 5, 169, kCaptionB, {{kGate, 0}}, 59},
      {5, 0, 6, 170, kCaptionB, {{kGate, 0}}, 63},
      {6, 0, 7, 170, kCaptionB, {{kGate, 0}, {kLeaveTo, 172}}, 66},
      {7, 0, 8, 0xFFFFFFFF, kCaptionB, {{kGate, 0}}, 62},
      {7, 0x80000000, 7, 0x7FFFFFFF, kCaptionB, {{kGate, 0}}, 59},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " counter " << k.counter);
    const harness::Outcome o = call({k.state, k.counter, 0x77, 3, script(0)});
    const Control after = control();
    EXPECT_EQ(after.state, k.state_after);
    EXPECT_EQ(after.counter, k.counter_after);
    EXPECT_EQ(after.word8, 0x77u);
    EXPECT_EQ(after.index, 3u);
    EXPECT_EQ(after.script, script(0));
    // The gate is real: only the stubs show, with their arguments.
    std::vector<std::pair<u32, u64>> stubs;
    for (const auto& c : k.calls)
      if (c.first != kGate) stubs.push_back(c);
    EXPECT_EQ(others(o), stubs);
    for (const harness::StubCall& s : o.calls)
      if (s.target == kEnter || s.target == kLeaveTo) {
        EXPECT_EQ(s.a[1], 0u);
        EXPECT_EQ(s.a[2], 0u);
        EXPECT_EQ(s.a[3], 0u);
      }
    const u32 measured = k.caption == kCaptionA ? 0x51DBE8 : 0x51DC28;
    if (k.caption) {
      ASSERT_GE(o.calls.size(), 2u);
      EXPECT_EQ(o.calls[0].a[0], measured);
      EXPECT_EQ(o.calls[1].a[0], measured + 0x20);
      EXPECT_EQ(o.calls[1].a[3], sx((640 - kWidth) / 2));
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, at, ra, gp, sp}));
  }
}

// ---- the scroll step -------------------------------------------------------------------------------

TEST_F(Scroll, ARecordAtMinus32StaysAndOneStepLowerIsCleared) {
  // Records 5 and 9 live: 352 lowers to -32 and stays, -32 lowers to -416
  // and is cleared; the counter stays below a spawn.
  const harness::Outcome o = call({9, 0, 0x77, 3, script(0)}, [] {
    wr32(record(5), 0x80000000);
    wr32(record(5) + 8, 352);
    wr32(record(9), 0x00010000);
    wr32(record(9) + 8, static_cast<u32>(-32));
  });
  EXPECT_EQ(rd32(record(5)), 0x80000000u);
  EXPECT_EQ(rd32(record(5) + 8), static_cast<u32>(-32));
  EXPECT_EQ(rd32(record(9)), 0u);
  EXPECT_EQ(rd32(record(9) + 8), static_cast<u32>(-416));
  for (u32 i : {5u, 9u})
    for (u32 w : {1u, 3u, 4u}) EXPECT_EQ(rd32(record(i) + 4 * w), 0x70000000u | (i << 8) | w);
  const std::vector<harness::StubCall> d = draws(o);
  ASSERT_EQ(d.size(), 2u);
  for (u32 n = 0; n < 2; ++n) {
    const u32 i = n == 0 ? 5 : 9;
    EXPECT_EQ(d[n].a[1], 10u);
    EXPECT_EQ(d[n].a[2], 4u);
    EXPECT_EQ(d[n].a[3], sx(0x70000001u | (i << 8)));
    EXPECT_EQ(d[n].t[0], n == 0 ? 1u : sx(0xFFFFFFFF));  // 352 >> 8, -32 >> 8 (arithmetic)
    EXPECT_EQ(d[n].t[1], sx(0x70000003u | (i << 8)));
    EXPECT_EQ(d[n].t[2], sx(0x70000004u | (i << 8)));
  }
  EXPECT_EQ(control().state, 9u);
  EXPECT_EQ(control().counter, 384u);
  EXPECT_EQ(control().script, script(0));
  // dispatch 19, head 5, 62 empty records of 7, two live ones of 26 (+1 for
  // the clear), the tail 2 + 2 + 2 + 3 + 4, the exit 7.
  EXPECT_EQ(o.cycles, 19u + 5u + 62u * 7u + 26u + 27u + 13u + 7u);
}

TEST_F(Scroll, ASpawnEachTimeTheAccumulatorReaches8192) {
  struct Case {
    u32 counter;
    bool spawns;
  };
  for (const Case k : {Case{8192 - 384 - 1, false}, Case{8192 - 384, true}, Case{8192, true},
                       Case{0x7FFFFE00, true}, Case{0x80000000, false}}) {  // signed compare
    SCOPED_TRACE(k.counter);
    const harness::Outcome o = call({9, k.counter, 0x77, 17, script(1)}, [] { wr32(record(17), 0); });
    const Control after = control();
    EXPECT_EQ(after.state, 9u);
    EXPECT_EQ(after.index, 17u);  // the scroll step does not advance it
    EXPECT_EQ(after.word8, 0x77u);
    if (k.spawns) {
      EXPECT_EQ(after.counter, 0u);
      EXPECT_EQ(after.script, script(2));
      EXPECT_EQ(rd32(record(17)), 1u);
      EXPECT_EQ(rd32(record(17) + 4), 48u);
      EXPECT_EQ(rd32(record(17) + 8), 0x1E000u);  // not lowered in the call that spawns it
      EXPECT_EQ(rd32(record(17) + 12), 7u);
      EXPECT_EQ(rd32(record(17) + 16), 0x00400020u);
      EXPECT_TRUE(draws(o).empty());
      if (k.counter == 8192 - 384) {
        EXPECT_EQ(o.cycles, 558u);
      }
    } else {
      EXPECT_EQ(after.counter, k.counter + 384);
      EXPECT_EQ(after.script, script(1));
      EXPECT_EQ(rd32(record(17)), 0u);
      EXPECT_EQ(rd32(record(17) + 8), 0x70000000u | (17u << 8) | 2u);
    }
  }
}

TEST_F(Scroll, TheEndMarkerSwitchesToState10WithoutSpawning) {
  for (const u16 value : {u16{0x8000}, u16{0xFFFF}}) {
    SCOPED_TRACE(value);
    const harness::Outcome o = call({9, 8000, 0x77, 17, script(2)}, [value] {
      wr16(script(2) + 8, value);
      wr32(record(17), 0);
    });
    EXPECT_EQ(control().state, 10u);
    EXPECT_EQ(control().counter, 0u);
    EXPECT_EQ(control().script, script(2));
    EXPECT_EQ(control().index, 17u);
    EXPECT_EQ(rd32(record(17)), 0u);
    EXPECT_EQ(rd32(record(17) + 8), 0x70000000u | (17u << 8) | 2u);
  }
  // 0x7FFF and 0 are no marker.
  for (const u16 value : {u16{0x7FFF}, u16{0}}) {
    SCOPED_TRACE(value);
    call({9, 0, 0x77, 17, script(2)}, [value] { wr16(script(2) + 8, value); });
    EXPECT_EQ(control().state, 9u);
    EXPECT_EQ(control().counter, 384u);
  }
}

TEST_F(Scroll, AFullPoolResetsTheAccumulatorAndKeepsTheScript) {
  std::vector<u8> before;
  const harness::Outcome o = call({9, 8192 - 384, 0x77, 40, script(1)}, [&before] {
    for (u32 i = 0; i < 64; ++i) {
      wr32(record(i), 1);
      wr32(record(i) + 8, 0x10000000);  // high: none is cleared
    }
  });
  EXPECT_EQ(control().counter, 0u);
  EXPECT_EQ(control().script, script(1));
  EXPECT_EQ(control().state, 9u);
  EXPECT_EQ(control().index, 40u);
  EXPECT_EQ(draws(o).size(), 64u);
  for (u32 i = 0; i < 64; ++i) {
    EXPECT_EQ(rd32(record(i)), 1u);
    EXPECT_EQ(rd32(record(i) + 8), 0x10000000u - 384u);
    EXPECT_EQ(rd32(record(i) + 4), 0x70000000u | (i << 8) | 1u);
  }
}

TEST_F(Scroll, SpawnKindsOneAndOthers) {
  struct Case {
    i32 pick;      // both answers of 0x3BFEB0
    u16 kind;
    u32 from;      // the script record the fields come from (-1: none)
    u32 script_after;
    u32 picks;
  };
  const Case cases[] = {
      {1, 1, 1, script(2), 2},          // skip before, none after
      {0, 1, 0, script(2), 2},          // no skip before, one after
      {-1, 1, 0, script(1), 2},         // negative: neither
      {5, 2, 0xFFFFFFFF, script(0), 0},  // another kind: only the position
      {5, 0xFFFF, 0xFFFFFFFF, script(0), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "pick " << k.pick << " kind " << k.kind);
    answers(sx(static_cast<u32>(k.pick)));
    const harness::Outcome o = call({9, 8192, 0x77, 30, script(0)}, [k] {
      wr16(script(0) + 10, k.kind);
      wr16(script(1) + 8, 0x8011);  // reached only by the skip: sign-extended
      wr32(record(30), 0);
    });
    answers(0);
    u32 picks = 0;
    for (const harness::StubCall& s : o.calls) picks += s.target == kPick;
    EXPECT_EQ(picks, k.picks);
    EXPECT_EQ(control().script, k.script_after);
    EXPECT_EQ(control().counter, 0u);
    EXPECT_EQ(rd32(record(30)), 1u);
    EXPECT_EQ(rd32(record(30) + 8), 0x1E000u);
    if (k.from == 0xFFFFFFFF) {
      for (u32 w : {1u, 3u, 4u}) EXPECT_EQ(rd32(record(30) + 4 * w), 0x70000000u | (30u << 8) | w);
    } else {
      EXPECT_EQ(rd32(record(30) + 4), 48u);
      EXPECT_EQ(rd32(record(30) + 12), k.from == 1 ? 0xFFFF8011u : rd16(script(0) + 8));
      EXPECT_EQ(rd32(record(30) + 16), k.from == 1 ? 0x00400020u : 0x80400010u);
    }
  }
}

TEST_F(Scroll, TheScrollStartSpawnsTheFirstRecordAndStepsTheIndex) {
  struct Case {
    u32 index, index_after;
    bool full;
    u16 value = 0x7FF5;  // the first script record's halfword, taken signed
  };
  for (const Case k : {Case{63, 0, false}, Case{12, 13, false}, Case{12, 12, true}, Case{12, 13, false, 0x8123}}) {
    SCOPED_TRACE(k.index);
    const harness::Outcome o = call({8, 0xFFFFFFFF, 0x77, k.index, script(0)}, [k] {
      wr16(script(0) + 8, k.value);
      if (k.full)
        for (u32 i = 0; i < 64; ++i) {
          wr32(record(i), 1);
          wr32(record(i) + 8, 0x10000000);
        }
    });
    EXPECT_EQ(control().state, 9u);
    EXPECT_EQ(control().index, k.index_after);
    if (k.full) {
      EXPECT_EQ(control().script, script(0));
      EXPECT_EQ(control().counter, 384u);
      EXPECT_EQ(draws(o).size(), 64u);
      continue;
    }
    const u32 r = record(k.index);
    EXPECT_EQ(control().script, script(1));
    EXPECT_EQ(control().counter, 384u);
    EXPECT_EQ(rd32(r), 1u);
    EXPECT_EQ(rd32(r + 4), 48u);
    EXPECT_EQ(rd32(r + 8), 0x1E000u - 384u);  // the same call's step lowers it
    EXPECT_EQ(rd32(r + 12), static_cast<u32>(static_cast<i16>(k.value)));
    EXPECT_EQ(rd32(r + 16), 0x80400010u);
    const std::vector<harness::StubCall> d = draws(o);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].a[3], 48u);
    EXPECT_EQ(d[0].t[0], 0x1E0u);
    EXPECT_EQ(d[0].t[2], sx(0x80400010u));
  }
}

TEST_F(Scroll, TheRunOutEndsAfter139Steps) {
  struct Case {
    u32 counter, state_after, counter_after;
    i32 y = 0;  // record 0's +8: 0 lowers to -384 and is cleared, 352 to -32 and stays
  };
  for (const Case k : {Case{0xD000 - 385, 10, 0xD000 - 1}, Case{0xD000 - 384, 11, 0}, Case{0xF000, 11, 0},
                       Case{0xFFFFFC00, 10, 0xFFFFFD80}, Case{0xD000 - 385, 10, 0xD000 - 1, 352}}) {  // a negative count is below
    SCOPED_TRACE(k.counter);
    const harness::Outcome o = call({10, k.counter, 0x77, 3, script(2)}, [k] {
      wr32(record(0), 1);
      wr32(record(0) + 4, 0x9ABC0001);
      wr32(record(0) + 8, static_cast<u32>(k.y));
    });
    EXPECT_EQ(control().state, k.state_after);
    EXPECT_EQ(control().counter, k.counter_after);
    EXPECT_EQ(rd32(record(0)), k.y == 352 ? 1u : 0u);
    EXPECT_EQ(rd32(record(0) + 8), static_cast<u32>(k.y - 384));
    // The draw takes word +4 sign-extended.
    const std::vector<harness::StubCall> d = draws(o);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].a[3], sx(0x9ABC0001u));
    EXPECT_EQ(d[0].t[0], static_cast<u64>(k.y >> 8));
  }
}

TEST_F(Scroll, TheHoldDrawsWithoutMovingAndRaisesTheFlagFrom210) {
  struct Case {
    u32 counter;
    u16 flag;
  };
  for (const Case k : {Case{208, 0}, Case{209, 1}, Case{400, 1}, Case{0xFFFFFFF0, 0}}) {  // a negative count is below 210
    SCOPED_TRACE(k.counter);
    const harness::Outcome o = call({11, k.counter, 0x77, 3, script(2)}, [] {
      wr32(record(2), 1);
      wr32(record(2) + 8, static_cast<u32>(-5000));
    });
    EXPECT_EQ(control().state, 11u);
    EXPECT_EQ(control().counter, k.counter + 1);
    EXPECT_EQ(rd16(kFlag), k.flag);
    EXPECT_EQ(rd16(kFlag - 2), 0x1234u);
    EXPECT_EQ(rd16(kFlag + 2), 0x5678u);
    EXPECT_EQ(rd32(record(2)), 1u);
    EXPECT_EQ(rd32(record(2) + 8), static_cast<u32>(-5000));
    ASSERT_EQ(draws(o).size(), 1u);
    EXPECT_EQ(draws(o)[0].t[0], sx(static_cast<u32>(-5000 >> 8)));
  }
}

// ---- the whole sequence ----------------------------------------------------------------------------

// From state 1 (as the start switch leaves it) to the raised flag, one plain
// call after the other on the same memory: how many calls each state takes,
// the calls into unit 0x3A4000 in order, the captions and the draws.
TEST_F(Scroll, OneWalkThroughTheTwelveStates) {
  // In each mode: every call at depth 192, and every budget check leaving
  // (the jumps back to 0x3A6770 among them) end the same.
  for (const harness::Mode mode : {harness::Mode::plain, harness::Mode::depth192, harness::Mode::forced_leave}) {
    SCOPED_TRACE(harness::mode_name(mode));
    harness::reset_run();
    place();
    put_control({1, 12345, 0x77, 62, script(0)});
    std::map<u32, u32> calls_in;  // state before the call -> calls
    std::vector<std::pair<u32, u64>> outside;
    u32 caption_a = 0, caption_b = 0, drawn = 0, picks = 0, n = 0;
    while (rd16(kFlag) == 0 && n < 3000) {
      const u32 state = control().state;
      harness::reset_run();
      const harness::Outcome o = harness::run(kSeq, mode, {.init = from_marked(kSp, kGp), .writes = kWrites});
      ASSERT_TRUE(o.finished) << "call " << n;
      ++calls_in[state];
      ++n;
      for (const harness::StubCall& c : o.calls) {
        if (c.target == kEnter || c.target == kLeaveTo) outside.push_back({c.target, c.a[0]});
        if (c.target == kPick) ++picks;
        if (c.target != kText) continue;
        if (c.a[0] == 0x51DBE8) ++caption_a;
        if (c.a[0] == 0x51DC28) ++caption_b;
        if (c.a[0] == kDrawFormat) ++drawn;
      }
    }
    const std::map<u32, u32> expect = {{1, 1},   {2, 171}, {3, 171}, {4, 171}, {5, 171}, {6, 171},
                                       {7, 171}, {8, 1},   {9, 22},  {10, 139}, {11, 210}};
    EXPECT_EQ(n, 1399u);
    EXPECT_EQ(calls_in, expect);
    EXPECT_EQ(outside,
              (std::vector<std::pair<u32, u64>>{{kEnter, 171}, {kLeaveTo, 171}, {kEnter, 171}, {kLeaveTo, 172}}));
    EXPECT_EQ(caption_a, 3u * 171u);
    EXPECT_EQ(caption_b, 3u * 171u);
    EXPECT_EQ(picks, 0u);
    // One record from the start's call, two from the 21st scroll step on.
    EXPECT_EQ(drawn, 1u + 21u + 2u + 2u * 139u + 2u * 210u);
    const Control end = control();
    EXPECT_EQ(end.state, 11u);
    EXPECT_EQ(end.counter, 210u);
    EXPECT_EQ(end.index, 63u);
    EXPECT_EQ(end.script, script(2));
    EXPECT_EQ(end.word8, 0x77u);
    EXPECT_EQ(rd32(kControl + 20), 0x5EEDF00Du);
    EXPECT_EQ(rd32(record(62)), 1u);
    EXPECT_EQ(rd32(record(62) + 4), 48u);
    EXPECT_EQ(rd32(record(62) + 8), 0x1E000u - 162u * 384u);
    EXPECT_EQ(rd32(record(62) + 12), 0x7FF5u);
    EXPECT_EQ(rd32(record(62) + 16), 0x80400010u);
    EXPECT_EQ(rd32(record(63)), 1u);
    EXPECT_EQ(rd32(record(63) + 8), 0x1E000u - 140u * 384u);
    EXPECT_EQ(rd32(record(63) + 12), 7u);
    EXPECT_EQ(rd32(record(63) + 16), 0x00400020u);
    for (u32 i = 0; i < 62; ++i) EXPECT_EQ(rd32(record(i)), 0u) << i;
    EXPECT_EQ(rd16(kFlag), 1u);
    EXPECT_EQ(rd16(kFlag - 2), 0x1234u);
    EXPECT_EQ(rd16(kFlag + 2), 0x5678u);
  }
}

// The jump to 0x3A6770 pops the frame first and checks the budget: told to
// leave, the unit returns with the pc at the resume address, bit 0 set.
TEST_F(Scroll, TheJumpBackTo0x3A6770LeavesWithThePcAt0x3A6771) {
  for (const u32 state : {3u, 6u}) {
    SCOPED_TRACE(state);
    harness::reset_run();
    place();
    put_control({state, 0, 0x77, 3, script(0)});
    EeContext& c = ps2::live_context;
    from_marked(kSp, kGp)(c);
    c.gpr[ra].lo = 0x1000;
    ps2::run_state.save_due = true;
    harness::set_budget(c, -1);
    L::fn(c, kit::entry_number<0x3AC000>(kSeq), 1);
    ps2::run_state.save_due = false;
    EXPECT_EQ(c.pc, 0x3A6771u);
    EXPECT_EQ(c.gpr[sp].lo, kSp);
    EXPECT_EQ(c.gpr[a0].lo, state == 3 ? 171u : 172u);
    EXPECT_EQ(c.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(control().state, state + 1);
    EXPECT_EQ(control().counter, 170u);
    for (const harness::StubCall& s : harness::calls()) EXPECT_NE(s.target, kLeaveTo);
  }
}

// ---- every entry -----------------------------------------------------------------------------------

TEST_F(Scroll, EveryEntryRunsFromItsOwnLabel) {
  const std::vector<u32> entries = harness::entries_in<L>({{0x3AC018, 0x3AC558}});
  EXPECT_EQ(entries.size() - 1, 45u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         place();
                                         put_control({9, 100, 0x77, 3, script(0)});
                                         wr32(record(1), 1);
                                         wr64(kSp + 0x40, 0x1000);
                                         // The registers the inner entries find: the control
                                         // block, a record, an index, the data page.
                                         c.gpr[s1].lo = kControl;
                                         c.gpr[s0].lo = record(60);
                                         c.gpr[s2].lo = 60;
                                         c.gpr[s3].lo = 0x520000;
                                         c.gpr[v0].lo = 0;
                                         c.gpr[a0].lo = script(0);
                                       }),
                   .writes = kWrites,
                   .frame = 0x50};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

TEST_F(Scroll, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u3ac000::written();
  EXPECT_EQ(expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

#else  // U19_SCROLL_STUB_3A8000

// ---- with unit 0x3A8000 a recording stub -----------------------------------------------------------

void gate(u64 v) { harness::script(kGate, {.v0 = v, .f0 = 0, .writes = {}}); }

// The calls as (target, a0), the text calls included.
std::vector<std::pair<u32, u64>> log_of(const harness::Outcome& o) {
  std::vector<std::pair<u32, u64>> v;
  for (const harness::StubCall& c : o.calls) v.push_back({c.target, c.a[0]});
  return v;
}

class ScrollStubbed : public Scroll {
 protected:
  void SetUp() override {
    Scroll::SetUp();
    gate(0);
    harness::script(kAlloc, {.v0 = 0, .f0 = 0, .writes = {}});
    harness::script(kColumn, {.v0 = 0, .f0 = 0, .writes = {}});
  }
};

// A gate answering nonzero stops every counting step: no state, counter,
// position or spawn changes, in every handler that asks it.
TEST_F(ScrollStubbed, AClosedGateStopsEveryCount) {
  struct Case {
    u32 state, counter;
    std::vector<std::pair<u32, u64>> log;
  };
  const Case cases[] = {
      {2, 0, {{kCaptionA, 2}, {kGate, 0}}},
      {3, 0, {{kCaptionA, 3}, {kGate, 0}}},
      {4, 0, {{kCaptionA, 4}, {kGate, 0}}},
      {5, 0, {{kCaptionB, 5}, {kGate, 0}}},
      {6, 0, {{kCaptionB, 6}, {kGate, 0}}},
      {7, 0, {{kCaptionB, 7}, {kGate, 0}}},
      {9, 8192, {{kText, kDrawFormat}, {kGate, 0}, {kGate, 0}}},
      {10, 0xD000, {{kText, kDrawFormat}, {kGate, 0}, {kGate, 0}}},
      {11, 300, {{kText, kDrawFormat}, {kGate, 0}}},  // the hold asks only after its loop
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.state);
    gate(1);
    const harness::Outcome o = call({k.state, k.counter, 0x77, 3, script(1)}, [] {
      wr32(record(7), 1);
      wr32(record(7) + 8, static_cast<u32>(-32));
    });
    EXPECT_EQ(control().state, k.state);
    EXPECT_EQ(control().counter, k.counter);
    EXPECT_EQ(control().script, script(1));
    EXPECT_EQ(rd32(record(7)), 1u);
    EXPECT_EQ(rd32(record(7) + 8), static_cast<u32>(-32));
    EXPECT_EQ(rd16(kFlag), 0u);
    const std::vector<std::pair<u32, u64>> got = log_of(o);
    ASSERT_EQ(got.size(), k.log.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
      EXPECT_EQ(got[n].first, k.log[n].first) << n;
      // The caption and the gate get a0 as the dispatch left it: the state.
      if (k.log[n].first == kText) {
        EXPECT_EQ(got[n].second, kDrawFormat) << n;
      } else if (k.log[n].first != kGate) {
        EXPECT_EQ(got[n].second, sx(k.state)) << n;
      }
    }
  }
}

// The calls into unit 0x3A8000 and their arguments on a spawn: the
// allocator with the start index, the column routine with the script record
// in use; its answers land in the record.
TEST_F(ScrollStubbed, TheSpawnsCallTheAllocatorAndTheColumnWithTheirArguments) {
  struct Case {
    u32 state, counter;
    i32 pick;
    u16 kind;
    std::vector<std::pair<u32, u64>> log;
    u32 script_after;
  };
  const Case cases[] = {
      {9, 8192 - 384, 0, 0, {{kGate, 0}, {kAlloc, 21}, {kColumn, script(1)}}, script(2)},
      {9, 8192 - 384, 1, 1, {{kGate, 0}, {kAlloc, 21}, {kPick, 0}, {kColumn, script(2)}, {kPick, 0}}, script(3)},
      // The start: the stub leaves the record's +0 clear, so the step after
      // draws nothing and meets the end marker of script(2).
      {8, 5, 0, 0, {{kAlloc, 21}, {kColumn, script(1)}, {kGate, 0}}, script(2)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " kind " << k.kind);
    answers(sx(static_cast<u32>(k.pick)));
    harness::script(kAlloc, {.v0 = record(40), .f0 = 0, .writes = {}});
    harness::script(kColumn, {.v0 = sx(0x80001234), .f0 = 0, .writes = {}});
    const harness::Outcome o =
        call({k.state, k.counter, 0x77, 21, script(1)}, [k] { wr16(script(1) + 10, k.kind); });
    const std::vector<std::pair<u32, u64>> got = log_of(o);
    ASSERT_EQ(got.size(), k.log.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
      EXPECT_EQ(got[n].first, k.log[n].first) << n;
      if (k.log[n].first == kAlloc || k.log[n].first == kColumn) {
        EXPECT_EQ(got[n].second, k.log[n].second) << n;
      }
    }
    EXPECT_EQ(control().script, k.script_after);
    EXPECT_EQ(control().index, k.state == 8 ? 22u : 21u);
    EXPECT_EQ(rd32(record(40) + 4), 0x80001234u);
    EXPECT_EQ(rd32(record(40) + 8), 0x1E000u);
    EXPECT_EQ(control().state, k.state == 8 ? 10u : 9u);
  }
  answers(0);
}

#endif  // U19_SCROLL_HALTS, U19_SCROLL_STUB_3A8000

}  // namespace
