// The sequence driver 0x3ABBD0, the start routine 0x3ABDA0, the status
// queries and the getter 0x3ABDC0 of unit 0x3A8000 (with the harness
// probes). 0x3A96B0, the step 0x3AA8A8 and the reset 0x3AA5F0 with the
// pool and track resets of this unit run real; 0x3B90C0 and every other
// unit are recording stubs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003a8000/unit_3a8000.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3A8000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
// Adds the signed offset in 64 bits and narrows the result, so the negative offsets below land
// under gp: gp_at(-0x63B8) is 0x5F6D38.
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }
constexpr u32 kDriver = 0x3ABBD0, kStart = 0x3ABDA0, kMenu = 0x3B90C0;
// The scene kind and the phase are neighbouring halfwords, so a single 4-byte span at kKind covers
// both. kNext is a full word, although only its low halfword is ever handed over as a kind.
constexpr u32 kKind = gp_at(-0x74D0), kPhase = gp_at(-0x74CE), kNext = gp_at(-0x6E7C), kMode = gp_at(-0x63B8);
constexpr u32 kHold = gp_at(-0x63CC), kSeqFlag = gp_at(-0x6E84), kBusy = gp_at(-0x6E78), kEnded = gp_at(-0x6E56);

class Driver : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Starts each test from zeroed globals, which means phase 0 and scene kind 0 unless the test
    // sets them. It clears the full 0x8000 bytes that negative offsets can reach.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// The driver's frame as its head leaves it (s0 at +0, ra at +0x10).
void driver_frame() {
  // Needed by tests that enter behind the driver's head: its tail reloads s0 and the return
  // address from these two slots and then raises sp by 0x20.
  wr64(kSp + 0x00, 0x5E5E);
  wr64(kSp + 0x10, 0x1000);
}

// ---- the driver
// -------------------------------------------------------------------------------------

// Phases that end in this routine or in a stub: the scene kind and the phase
// after one call, and what was passed on.
TEST_F(Driver, OneCallByPhaseAndNextSceneKind) {
  // The phase is matched as a whole halfword, so 0xFF02 and 0x0102 fall through to the reset of
  // the phase. The next kind is compared with 1 as a whole word but stored as a halfword:
  // 0xFFFF0001 is not 1, and yet kind 1 is what gets stored.
  const struct {
    const char *what;
    u16 phase;
    u32 next;
    u16 kind_after, phase_after;
    // Set only for phase 2 with a next kind of exactly 1. In that case neither the kind nor the
    // phase changes, so the following call takes the same path again.
    bool to_menu;
    u64 cycles;
  } cases[] = {
      {"phase 2, next 1: on to 0x3B90C0", 2, 1, 8, 2, true, 5 + 8 + 4},
      {"phase 2, next 5: handed over", 2, 5, 5, 0, false, 5 + 8 + 1 + 5},
      {"phase 2, next 0", 2, 0, 0, 0, false, 5 + 8 + 1 + 5},
      {"phase 2, next's low halfword taken", 2, 0x12340005, 5, 0, false, 5 + 8 + 1 + 5},
      {"phase 2, next 0xFFFF0001 is not 1", 2, 0xFFFF0001, 1, 0, false, 5 + 8 + 1 + 5},
      {"phase 2, next 0x8003", 2, 0x8003, 0x8003, 0, false, 5 + 8 + 1 + 5},
      {"phase 3", 3, 1, 8, 0, false, 5 + 6 + 5},
      {"phase 0x7FFF", 0x7FFF, 5, 8, 0, false, 5 + 6 + 5},
      {"phase -1", 0xFFFF, 1, 8, 0, false, 5 + 6 + 5},
      {"phase 0x8000", 0x8000, 5, 8, 0, false, 5 + 6 + 5},
      {"phase 0xFF02 (low byte 2)", 0xFF02, 1, 8, 0, false, 5 + 6 + 5},
      {"phase 0x0102", 0x0102, 1, 8, 0, false, 5 + 6 + 5},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kDriver, {.init = from_marked(kSp, kGp,
                                                                                  [&k](EeContext &) {
                                                                                    wr16(kKind, 8);
                                                                                    wr16(kPhase, k.phase);
                                                                                    wr32(kNext, k.next);
                                                                                    // The words on either side of the next kind hold 1,
                                                                                    // the value that leads to 0x3B90C0, so a load from
                                                                                    // the wrong word would show up as an unexpected call
                                                                                    // in the other rows.
                                                                                    wr32(kNext - 4, 1);
                                                                                    wr32(kNext + 4, 1);
                                                                                  }),
                                                              .writes = {{kKind, 2}, {kPhase, 2}}});
    EXPECT_EQ(rd16(kKind), k.kind_after);
    EXPECT_EQ(rd16(kPhase), k.phase_after);
    EXPECT_EQ(rd32(kNext), k.next);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    // s0 is checked against its mark here because the list in registers_kept below leaves it out.
    // Together with the two frame checks this shows it was saved and then restored.
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(rd64(kSp - 0x20), harness::register_mark(s0)) << "s0 held in the frame";
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra held in the frame";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, s0, v0, v1, a0}));
    if (k.to_menu) {
      ASSERT_EQ(call_targets(o), std::vector<u32>{kMenu});
      EXPECT_EQ(o.calls[0].a[0], 2u);
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// With next scene kind 1 every call passes control on and the phase stays 2.
TEST_F(Driver, NextSceneKindOnePassesControlOnEveryCall) {
  // Set once before the loop, not in the init of each run, so every call starts from the state the
  // one before it left.
  wr16(kKind, 8);
  wr16(kPhase, 2);
  wr32(kNext, 1);
  for (u32 call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kDriver, {.init = from_marked(kSp, kGp), .writes = {{kPhase, 2}}});
    ASSERT_EQ(call_targets(o), std::vector<u32>{kMenu});
    EXPECT_EQ(o.calls[0].a[0], 2u);
    EXPECT_EQ(rd16(kPhase), 2u);
    EXPECT_EQ(rd16(kKind), 8u);
  }
  // A jump, not a call: the stub runs at the driver's own depth, one less
  // than a callee of a routine run the same way (0x3AA410 calls 0x3465C8).
  harness::reset_run();
  // The driver pops its frame before it jumps, so the stub returns straight to the driver's
  // caller. The at(0) throws if no call was recorded, where plain indexing would be undefined.
  const u32 jumped =
      harness::checked_run(kDriver, {.init = from_marked(kSp, kGp), .writes = {{kPhase, 2}}}).calls.at(0).depth;
  harness::reset_run();
  const harness::Outcome called =
      harness::checked_run(0x3AA410, {.init = from_marked(kSp, kGp,
                                                          [](EeContext &c) {
                                                            // A count of 1 drops to 0, which is where 0x3AA410
                                                            // ends its task. One run is therefore enough to get
                                                            // a real call to compare the depth with.
                                                            wr32(0x640000 + 0x1C, 1);
                                                            c.gpr[a0].lo = 0x640000;
                                                          }),
                                      .writes = {{0x640000 + 0x1C, 4}, {gp_at(-0x6E78), 2}}});
  ASSERT_EQ(call_targets(called), std::vector<u32>{0x3465C8});
  EXPECT_EQ(jumped + 1, called.calls[0].depth);
}

// The reset's globals and the pool, control block and tracks it clears.
constexpr u32 kPool = 0x8D78E0, kControl = 0x8D7DE0, kTracks = 0x8D5E20;
// Some spans join neighbours: 8 bytes at -0x7210 cover two words, and 4 bytes at -0x63B8 cover the
// mode and the halfword behind it. The pool's flag, the pool, the control block and the tracks are
// included because those resets run real.
harness::Spans reset_writes() {
  return {{gp_at(-0x7210), 8}, {gp_at(-0x7434), 2}, {gp_at(-0x63B8), 4}, {gp_at(-0x639A), 2}, {gp_at(-0x63A8), 2},
          {gp_at(-0x6E84), 2}, {gp_at(-0x6E82), 2}, {gp_at(-0x6E78), 2}, {gp_at(-0x63B4), 4}, {kEnded, 2},
          {kPool, 64 * 20},    {kControl, 0x14},    {kTracks, 0x80}};
}

// Phase 0 resets through 0x3AA5F0 (the pool and track resets run, the jump
// to 0x39A140 returns) and leaves phase 1 for the next frame.
TEST_F(Driver, PhaseZeroResetsAndLeavesPhaseOne) {
  harness::Spans writes = reset_writes();
  // The driver itself stores the phase after the reset has returned, so this span is not part of
  // what the reset writes and is added here.
  writes.push_back({kPhase, 2});
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext &) {
                                               wr16(kKind, 8);
                                               wr16(kPhase, 0);
                                               // The mode, busy and ended halfwords start out
                                               // non-zero, so the zeroes checked after the run can
                                               // only come from the reset.
                                               wr16(kMode, 7);
                                               wr16(kBusy, 3);
                                               wr16(kEnded, 0x8001);
                                               wr32(kNext, 5);
                                               std::memset(ram(kPool), 0xC3, 64 * 20);
                                             }),
                         .memory = {{ram(kGp - 0x8000), 0x8000}},
                         .writes = writes};
  const harness::Outcome o = harness::checked_run(kDriver, s);
  // Only the stub is recorded, since 0x3AA5F0 and the two resets under it are real code of this
  // unit. The stub returns to the driver, not to 0x3AA5F0, and the driver then sets phase 1.
  ASSERT_EQ(call_targets(o), std::vector<u32>{0x39A140});
  EXPECT_EQ(rd16(kPhase), 1u);
  EXPECT_EQ(rd16(kKind), 8u);
  EXPECT_EQ(rd32(kNext), 5u);
  EXPECT_EQ(rd16(kMode), 0u);
  EXPECT_EQ(rd16(kBusy), 0u);
  EXPECT_EQ(rd16(kEnded), 0u);
  // Looks at the last of the 64 entries, at byte offset 1260, to show that the clearing loop
  // reaches the end of the pool, and that it touches only the first word of the entry.
  EXPECT_EQ(rd32(kPool + 20 * 63), 0u);
  EXPECT_EQ(rd32(kPool + 20 * 63 + 4), 0xC3C3C3C3u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// Phase 1 steps 0x3AA8A8: a step mode outside 0-12 ends the sequence at
// once (1), and the driver moves to phase 2 and clears the sister
// sequence's hold halfword.
TEST_F(Driver, PhaseOneStepsTheSequenceAndMovesOnWhenItEnds) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext &) {
                                               wr16(kKind, 8);
                                               wr16(kPhase, 1);
                                               // 13 is the first mode past the valid range, which
                                               // makes the real step report its end on the very
                                               // first call without running any of its modes.
                                               wr16(kMode, 13);
                                               wr16(kHold, 0xFFFF);
                                               wr32(kNext, 12);
                                             }),
                         .memory = {{ram(kGp - 0x8000), 0x8000}},
                         .writes = {{kPhase, 2}, {kHold, 2}, {gp_at(-0x639A), 2}}};
  const harness::Outcome o = harness::checked_run(kDriver, s);
  EXPECT_EQ(rd16(kPhase), 2u);
  EXPECT_EQ(rd16(kHold), 0u);
  // The step leaves the invalid mode as it was. The mode goes back to 0 only when phase 0 runs the
  // reset again.
  EXPECT_EQ(rd16(kMode), 13u);
  EXPECT_EQ(rd16(kKind), 8u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// Resumed after the calls: the step's answer 0 keeps phase 1; any other
// clears the sister sequence's hold halfword and sets phase 2; after the
// reset the phase becomes 1.
TEST_F(Driver, TheDriverGoesOnFromItsReturnPoints) {
  // Each row enters at the return address of one of the driver's three calls. The hold halfword is
  // cleared by 0x3A96B0, so the row that starts behind that call still finds 0xFFFF there.
  const struct {
    const char *what;
    u32 at;
    u64 v0;
    u16 phase_after, hold_after;
    u64 cycles;
  } cases[] = {
      {"0x3AA8A8 answered 0", 0x3ABC1C, 0, 1, 0xFFFF, 2 + 4},
      {"0x3AA8A8 answered 1", 0x3ABC1C, 1, 2, 0, 2 + 2 + 2 + 2 + 1 + 4},
      {"0x3AA8A8 answered in the upper word only", 0x3ABC1C, 0x100000000ull, 2, 0, 2 + 2 + 2 + 2 + 1 + 4},
      {"after 0x3A96B0", 0x3ABC2C, 0, 2, 0xFFFF, 2 + 1 + 4},
      {"after 0x3AA5F0", 0x3ABC3C, 0, 1, 0xFFFF, 1 + 4},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(k.at, {.init = from_marked(kSp, kGp,
                                                                               [&k](EeContext &c) {
                                                                                 driver_frame();
                                                                                 wr16(kKind, 8);
                                                                                 // The phase is 1 on entry in every row, so the row
                                                                                 // behind 0x3AA5F0 shows only the value it ends with.
                                                                                 // The step from 0 to 1 is covered by
                                                                                 // TheSequenceRunsFromTheResetToTheHandOver.
                                                                                 wr16(kPhase, 1);
                                                                                 wr16(kHold, 0xFFFF);
                                                                                 c.gpr[s0].lo = 1;
                                                                                 c.gpr[v0].lo = k.v0;
                                                                               }),
                                                           .writes = {{kPhase, 2}, {kHold, 2}},
                                                           .frame = 0x20});
    EXPECT_EQ(rd16(kPhase), k.phase_after);
    EXPECT_EQ(rd16(kHold), k.hold_after);
    EXPECT_EQ(rd16(kKind), 8u);
    // The driver uses s0 for itself while it runs, so the 0x5E5E seen here can only have come from
    // the frame.
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5E5Eu);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x20);
    EXPECT_TRUE(o.calls.empty());
    // The path behind 0x3A96B0 costs 7 cycles and the full path for a non-zero answer 13. The 6 in
    // between are spent on testing the answer and on the call to 0x3A96B0 with its body.
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The frames after the reset: stepping while the step answers 0, phase 2
// once it answers 1, then the hand-over to the next scene kind.
TEST_F(Driver, TheSequenceRunsFromTheResetToTheHandOver) {
  // The four arrays are read side by side, one column per frame. The phase goes 0 to 1 behind the
  // reset, stays 1 on the answer 0, moves to 2 on the answer 1, and the last frame enters at the
  // driver's head and hands over kind 0x0D with phase 0.
  const u32 run_at[] = {0x3ABC3C, 0x3ABC1C, 0x3ABC1C, kDriver};
  const u64 answer[] = {0, 0, 1, 0};
  const u16 phases[] = {1, 1, 2, 0};
  const u16 kinds[] = {8, 8, 8, 0x0D};
  wr16(kKind, 8);
  wr16(kPhase, 0);
  wr32(kNext, 0xD);
  for (u32 f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    harness::reset_run();
    // Both values are taken before the run and captured by copy, so init writes back the state the
    // previous frame left and not something the run itself has changed.
    const u16 phase = rd16(kPhase), kind = rd16(kKind);
    const harness::Outcome o = harness::checked_run(run_at[f], {.init = from_marked(kSp, kGp,
                                                                                    [&, phase, kind](EeContext &c) {
                                                                                      wr16(kPhase, phase);
                                                                                      wr16(kKind, kind);
                                                                                      // Only the resumed frames need a ready-made frame
                                                                                      // and an answer in v0. The last one builds its own
                                                                                      // frame, which is why its answer entry is never used
                                                                                      // and its expected change of sp is 0.
                                                                                      if (run_at[f] != kDriver) {
                                                                                        driver_frame();
                                                                                        c.gpr[s0].lo = 1;
                                                                                        c.gpr[v0].lo = answer[f];
                                                                                      }
                                                                                    }),
                                                                .writes = {{kPhase, 2}, {kKind, 2}, {kHold, 2}},
                                                                .frame = run_at[f] != kDriver ? 0x20u : 0u});
    EXPECT_EQ(rd16(kPhase), phases[f]);
    EXPECT_EQ(rd16(kKind), kinds[f]);
  }
}

// ---- the start routine
// ------------------------------------------------------------------------------

TEST_F(Driver, TheStartArmsTheSequence) {
  const harness::Outcome o =
      harness::checked_run(kStart, {.init = from_marked(kSp, kGp,
                                                        [](EeContext &c) {
                                                          std::memset(ram(kGp - 0x8000), 0xA5, 0x8000);
                                                          // The three arguments carry extra upper bits to show
                                                          // how much of each is stored: a word of a0, here
                                                          // 0x80000005, and a halfword each of a1 and a2, here
                                                          // 0x8001 and 0x7FFE.
                                                          c.gpr[a0].lo = 0xFFFFFFFF80000005ull;
                                                          c.gpr[a1].lo = 0x12348001;
                                                          c.gpr[a2].lo = 0xFFFFFFFFFFFF7FFEull;
                                                        }),
                                    .writes = {{kNext, 4}, {gp_at(-0x6E88), 4}, {kKind, 4}}});
  EXPECT_EQ(rd32(kNext), 0x80000005u);
  EXPECT_EQ(rd16(gp_at(-0x6E88)), 0x8001u);
  EXPECT_EQ(rd16(gp_at(-0x6E86)), 0x7FFEu);
  EXPECT_EQ(rd16(kKind), 8u);
  EXPECT_EQ(rd16(kPhase), 0u);
  // v0 still holds the 8 that was stored as the scene kind. It is a leftover of the routine's
  // work, pinned here so that the register state stays exact.
  EXPECT_EQ(o.ctx.gpr[v0].lo, 8u);
  // Nothing else below gp changed.
  std::vector<u8> want(0x8000, 0xA5);
  // Copies the three written words from memory into the expected image. Their values were checked
  // above, so the comparison that follows is only about the bytes around them.
  for (const u32 a : {kNext, gp_at(-0x6E88), kKind}) std::memcpy(&want[a - (kGp - 0x8000)], ram(a), 4);
  EXPECT_EQ(std::memcmp(ram(kGp - 0x8000), want.data(), want.size()), 0);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0, a1, a2}));
  EXPECT_EQ(o.cycles, 7u);
}

// ---- the queries
// ------------------------------------------------------------------------------------

// One state of the globals the queries read; the halfwords around the mode
// and the scene kind hold values that a wider or misplaced load would take.
struct State {
  u16 kind, phase, mode, seq_flag, busy, ended;
};

void set_state(const State &s) {
  wr16(kKind, s.kind);
  wr16(kPhase, s.phase);
  // If the kind is not 8, the halfword below it still is, so a load that is one halfword too low
  // would wrongly report the scene as active.
  wr16(kKind - 2, 8);
  wr16(kMode, s.mode);
  wr16(kMode - 2, 9);
  wr16(kMode + 2, 5);
  wr16(kSeqFlag, s.seq_flag);
  wr16(kSeqFlag - 2, 1);
  wr16(kBusy, s.busy);
  // The halfword above the busy flag is 0, which means not busy. Reading it by mistake would turn
  // a busy state into a yes from 0x3ABD08.
  wr16(kBusy + 2, 0);
  wr16(kEnded, s.ended);
}

struct Expect {
  u64 v0;
  // Some queries leave a copy of their answer in a0. Where this is false, check() either compares
  // a0 with its starting mark or, for 0x3ABD08, with the gate's answer.
  bool a0_is_v0;  // the row leaves a0 = v0
  u64 cycles;
};

bool scene(const State &s) { return s.kind == 8; }
// The mode is a signed halfword, so 0xFFFF is -1 and 0x8009 is a large negative number that does
// not equal 9.
i32 mode(const State &s) { return static_cast<i16>(s.mode); }

// 0x3ABCD0: its answer and its charge by path.
Expect gate(const State &s) {
  if (!scene(s)) return {0, true, 6};
  if (mode(s) == 9) return {1, true, 11};
  if (mode(s) == 5) return {1, true, 13};
  return {0, true, 12};
}

struct Query {
  const char *what;
  u32 start;
  // A plain function pointer is enough, since the lambdas in the table capture nothing, and it
  // lets gate() serve directly as the entry for 0x3ABCD0.
  Expect (*want)(const State &);
};

const Query kQueries[] = {
    {"0x3ABC80", 0x3ABC80,
     [](const State &s) -> Expect {
       // The conditions are checked in a chain and the first that fails ends the query, which is
       // why the cost grows from 6 to 9 to 12. Once the mode is 9 the cost is 13 whatever the
       // sequence flag says.
       if (!scene(s)) return {0, false, 6};
       if (static_cast<i16>(s.phase) != 1) return {0, false, 9};
       if (mode(s) != 9) return {0, false, 12};
       return {s.seq_flag != 0 ? 1u : 0u, false, 13};
     }},
    {"0x3ABCC0", 0x3ABCC0,
     [](const State &s) -> Expect {
       return {scene(s) ? 1u : 0u, false, 4};
     }},
    {"0x3ABCD0", 0x3ABCD0, gate},
    {"0x3ABD08", 0x3ABD08,
     [](const State &s) -> Expect {
       // This query calls 0x3ABCD0, so its cost contains the gate's. In scene 8 with mode 5 and
       // not busy it is 4 + 13 + 7 = 24. With the gate closed the busy flag plays no part in the
       // answer.
       const Expect g = gate(s);
       if (g.v0 == 0) return {0, false, 4 + g.cycles + 5};
       return {s.busy == 0 ? 1u : 0u, false, 4 + g.cycles + 7};
     }},
    {"0x3ABD38", 0x3ABD38,
     [](const State &s) -> Expect {
       if (!scene(s)) return {0, true, 6};
       if (mode(s) == 9) return {1, true, 11};
       if (mode(s) == 5) return {1, true, 13};
       // The one difference in the answer from 0x3ABCD0 is that mode 11 counts too. The added test
       // also raises the cost of a no in scene 8 from 12 to 14.
       if (mode(s) == 11) return {1, true, 15};
       return {0, true, 14};
     }},
    {"0x3ABD78", 0x3ABD78,
     [](const State &s) -> Expect {
       if (!scene(s)) return {0, true, 6};
       // Masking off the lowest bit accepts modes 2 and 3 with a single comparison. The other bits
       // still count, so 0x8002 and 0x0102 are refused.
       return {(s.mode & 0xFFFE) == 2 ? 1u : 0u, true, 10};
     }},
    {"0x3ABDC0", 0x3ABDC0,
     [](const State &s) -> Expect {
       // The halfword is sign-extended through to 64 bits, so 0x8001 comes back as
       // 0xFFFFFFFFFFFF8001 and callers see a negative number.
       return {sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(s.ended)))), false, 2};
     }},
};

void check(const Query &q, const State &st) {
  const harness::Outcome o =
      harness::checked_run(q.start, {.init = from_marked(kSp, kGp, [&st](EeContext &) { set_state(st); })});
  const Expect e = q.want(st);
  EXPECT_EQ(o.ctx.gpr[v0].lo, e.v0);
  if (e.a0_is_v0) {
    EXPECT_EQ(o.ctx.gpr[a0].lo, e.v0);
  }
  if (q.start == 0x3ABD08) {
    // 0x3ABD08 does not set a0 itself, so what remains there is the copy made by the gate. It can
    // be 1 even when the query answers 0 because of the busy flag.
    EXPECT_EQ(o.ctx.gpr[a0].lo, gate(st).v0) << "as 0x3ABCD0 left it";
  }
  if (q.start == 0x3ABC80 || q.start == 0x3ABCC0 || q.start == 0x3ABDC0) {
    EXPECT_EQ(o.ctx.gpr[a0].lo, harness::register_mark(a0));
  }
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(o.calls.empty());
  // 0x3ABD08 is the only query that calls another routine and so the only one that has to save ra.
  // The others are expected to store nothing at all.
  EXPECT_EQ(o.stores.size(), q.start == 0x3ABD08 ? 1u : 0u) << "only ra in the frame";
  EXPECT_EQ(o.cycles, e.cycles);
}

const u16 kKinds[] = {8, 7, 0, 0xFF08, 0x0108, 0x8008, 9};  // 9: one off 8, the xor leaves 1
// Covers 0 to 13, then the negatives of the modes the queries look for, such as 0xFFF7 for -9, and
// then values whose low byte alone would match, such as 0x0109.
const u16 kModes[] = {0,      1,      2,      3,      4,      5,      6,      7,      8,
                      9,      10,     11,     12,     13,     0xFFFF, 0xFFFE, 0xFFFD, 0xFFFB,
                      0xFFF7, 0xFFF5, 0x0109, 0x0105, 0x010B, 0x0102, 0x8002, 0x8003, 0x8009};

TEST_F(Driver, TheQueriesOverTheSceneKindAndTheMode) {
  for (const Query &q : kQueries) {
    for (const u16 kind : kKinds) {
      for (const u16 m : kModes) {
        SCOPED_TRACE(testing::Message() << q.what << " kind 0x" << std::hex << kind << " mode 0x" << m);
        // The phase, the sequence flag and the busy flag are held at values that allow a yes, so
        // here the answers of the yes/no queries depend on the kind and the mode alone.
        check(q, {.kind = kind, .phase = 1, .mode = m, .seq_flag = 0x0100, .busy = 0, .ended = 0x8001});
      }
    }
  }
}

TEST_F(Driver, TheQueriesOverThePhaseAndTheFlags) {
  // 0x0101 and 0x8001 agree with phase 1 in their low byte or their low bits only, so they must be
  // refused by 0x3ABC80, the one query that looks at the phase.
  const u16 phases[] = {1, 0, 2, 0xFFFF, 0x0101, 0x8001};
  const u16 flags[] = {0, 1, 0x8000, 0x0100};
  for (const Query &q : kQueries) {
    for (const u16 kind : {u16{8}, u16{7}}) {
      for (const u16 m : {u16{9}, u16{5}, u16{11}}) {
        for (const u16 p : phases) {
          for (const u16 f : flags) {
            SCOPED_TRACE(testing::Message() << q.what << " kind " << kind << " mode " << m << " phase 0x" << std::hex
                                            << p << " flag 0x" << f);
            // One value serves all three flags because no query reads more than one of them. A
            // non-zero value means yes for 0x3ABC80 but no for 0x3ABD08, so both directions are
            // covered.
            check(q, {.kind = kind, .phase = p, .mode = m, .seq_flag = f, .busy = f, .ended = f});
          }
        }
      }
    }
  }
}

// 0x3ABD08 resumed after 0x3ABCD0: its answer is tested as a whole register.
TEST_F(Driver, TheBusyQueryGoesOnFromTheStateQuerysReturn) {
  for (const u16 busy : {u16{0}, u16{1}, u16{0x0100}}) {
    for (const u64 answer : {u64{0}, u64{1}, u64{0x100000000ull}}) {
      SCOPED_TRACE(testing::Message() << "busy " << busy << " answer " << answer);
      const harness::Outcome o = harness::checked_run(0x3ABD18, {.init = from_marked(kSp, kGp,
                                                                                     [&](EeContext &c) {
                                                                                       // The frame of 0x3ABD08 is 0x10 bytes with ra at its
                                                                                       // bottom, so one slot is enough here, where the
                                                                                       // driver's frame needs two.
                                                                                       wr64(kSp, 0x1000);
                                                                                       wr16(kBusy, busy);
                                                                                       c.gpr[v0].lo = answer;
                                                                                     }),
                                                                 .frame = 0x10});
      EXPECT_EQ(o.ctx.gpr[v0].lo, answer != 0 && busy == 0 ? 1u : 0u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x10);
      // These are the same 5 and 7 that the row for 0x3ABD08 adds after the gate's cost, measured
      // here without its head or the gate.
      EXPECT_EQ(o.cycles, answer == 0 ? 5u : 7u);
    }
  }
}

// ---- entries
// ----------------------------------------------------------------------------------------

std::vector<u32> mine() { return harness::entries_in<L>({{0x3ABBD0, 0x3ABDC8}}); }

TEST_F(Driver, TheEntriesAreTheStatedOnes) {
  const std::vector<u32> e = mine();
  std::vector<u32> addrs;
  for (size_t i = 1; i < e.size(); ++i) addrs.push_back(L::addr[e[i]]);
  EXPECT_EQ(addrs, (std::vector<u32>{0x3ABBD0, 0x3ABC1C, 0x3ABC2C, 0x3ABC3C, 0x3ABC80, 0x3ABCC0, 0x3ABCD0, 0x3ABD08,
                                     0x3ABD18, 0x3ABD38, 0x3ABD78, 0x3ABDA0, 0x3ABDC0}));
  // The list has 13 addresses and the indexes run from 446 to 458, which is also 13, so the
  // entries of this range follow one another without a gap.
  EXPECT_EQ(e[1], 446u);
  EXPECT_EQ(e.back(), 458u);
}

TEST_F(Driver, TheEntrySweepEndsFromEveryEntry) {
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext &) {
                                         // The return address goes into both slots because the
                                         // sweep enters routines with different frames: the driver
                                         // reloads it from +0x10 and 0x3ABD08 from +0.
                                         wr64(kSp + 0x00, 0x1000);
                                         wr64(kSp + 0x10, 0x1000);
                                       }),
                   .writes = Spans{{kKind, 4}, {kNext, 4}, {gp_at(-0x6E88), 4}, {kHold, 2}} + reset_writes(),
                   .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine(), s)));
}

}  // namespace
