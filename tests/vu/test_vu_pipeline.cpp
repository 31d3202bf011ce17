// Pipeline rules shared by the table interpreter and the cycle-exact one:
// every program runs in both.
#include <gtest/gtest.h>

#include "tests/vu/vu_fixture.h"
#include "vu/vu_exact.h"
#include "vu/vu_interp.h"

using namespace vuasm;

namespace {

// Ties a label to a plain function pointer, so one test body can drive either interpreter through
// GetParam(). The tests load micro code and registers through the fixture, call run, and then
// compare the final register state, which both interpreters must leave identical. Test names and
// failure messages take the label from here.
struct Interpreter {
  const char* name;
  void (*run)(u32 entry);
};

// Both lambdas fix the unit to VU1 and capture nothing, which lets them convert to the pointer
// type. The exact interpreter's return value is dropped because the tests judge registers only.
const Interpreter kInterpreters[] = {
    {"table", [](u32 entry) { vu_interpret(1, entry); }},
    {"exact", [](u32 entry) { (void)vu_exact_run(1, entry); }},
};

// gtest finds this by argument-dependent lookup and prints the label instead of the raw bytes of
// two pointers.
void PrintTo(const Interpreter& i, std::ostream* os) { *os << i.name; }

// load_raw places just the given pairs, while load adds two more that end the program. One pair
// loaded at 0x80 therefore finishes with tpc 0x98.
struct Pipeline : Vu1Fixture, ::testing::WithParamInterface<Interpreter> {
  void run(u32 entry = 0) { GetParam().run(entry); }
};

INSTANTIATE_TEST_SUITE_P(Both, Pipeline, ::testing::ValuesIn(kInterpreters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Pipeline, EBitInTheFirstPair) {
  load_raw({{NOP | kEBit, IADDIU(2, 0, 1)}, {NOP, IADDIU(3, 0, 1)}, {NOP, IADDIU(4, 0, 1)}}, 0x200);
  run(0x200);
  EXPECT_EQ(r.vi[2], 1u);
  EXPECT_EQ(r.vi[3], 1u) << "the delay slot runs";
  EXPECT_EQ(r.vi[4], 0u);
  // tpc ends behind the delay slot: 0x200 + 2 * 8.
  EXPECT_EQ(r.tpc, 0x210u);
}

// Offsets count pairs from the delay slot, so B(3) at 0 aims at 8 + 3 * 8 = 0x20. The E bit still
// stops the program after the delay slot, and the target only shows in tpc.
TEST_P(Pipeline, TakenBranchInTheEPair) {
  load_raw({{NOP | kEBit, B(3)}, {NOP, IADDIU(2, 0, 1)}, {NOP, IADDIU(3, 0, 1)}});
  run();
  EXPECT_EQ(r.vi[2], 1u);
  EXPECT_EQ(r.vi[3], 0u);
  EXPECT_EQ(r.tpc, 0x20u) << "the target";
}

TEST_P(Pipeline, BranchInADelaySlot) {
  load_raw({{NOP, B(7)}, {NOP, B(14)}});                               // to 0x40, then to 0x80
  load_raw({{NOP, IADDIU(2, 2, 1)}, {NOP, IADDIU(3, 0, 1)}}, 0x40);  // one pair runs
  load({{NOP, IADDIU(4, 0, 1)}}, 0x80);
  run();
  // The pair adds to vi2 instead of setting it, so 1 proves that it ran exactly once, as the delay
  // slot of the second branch.
  EXPECT_EQ(r.vi[2], 1u);
  EXPECT_EQ(r.vi[3], 0u);
  EXPECT_EQ(r.vi[4], 1u);
  EXPECT_EQ(r.tpc, 0x98u);
}

// IBNE vi1, vi0 jumps over a pair that sets vi5: vi5 = 1 means not taken.
struct BranchReadCase {
  const char* name;
  std::vector<Pair> before;
  // Each case makes vi1 nonzero before the branch, so not taken means that the branch still saw
  // the old 0.
  bool taken;
};

TEST_P(Pipeline, ConditionalBranchReadsVi) {
  const BranchReadCase cases[] = {
      {"after IADDIU: the old value", {{NOP, IADDIU(1, 0, 1)}}, false},
      {"one pair later: the new value", {{NOP, IADDIU(1, 0, 1)}, {NOP, NOP_L}}, true},
      {"after FMAND: the new value", {{NOP, FMAND(1, 2)}}, true},
      {"after an I-bit pair: the current value", {{NOP, IADDIU(1, 0, 1)}, {NOP | kIBit, 0x3F800000}}, true},
      {"after FCAND: the current value", {{NOP, FCAND(0xFFFFFF)}}, true},
  };
  for (const BranchReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case afresh; the vi5 = 1 left by the first case would otherwise fail the second.
    SetUp();
    r.mac = 0x0001;
    r.clip = 0x000001;
    r.vi[2] = 0xFFFF;
    std::vector<Pair> code = c.before;
    // Offset 2 leads past the delay slot and the vi5 pair to the last no-operation pair.
    code.push_back({NOP, IBNE(1, 0, 2)});
    code.push_back({NOP, NOP_L});
    code.push_back({NOP, IADDIU(5, 0, 1)});
    code.push_back({NOP, NOP_L});
    load(code);
    run();
    EXPECT_EQ(r.vi[5], c.taken ? 0u : 1u);
  }
}

TEST_P(Pipeline, IBitDataIsNoInstruction) {
  load({{NOP | kIBit, B(5)}, {NOP | kIBit, IADDIU(2, 0, 7)}});
  run();
  EXPECT_EQ(r.vi[2], 0u);
  EXPECT_EQ(r.i, IADDIU(2, 0, 7));
  EXPECT_EQ(r.tpc, 0x20u);
}

// 0 + 0 in four lanes sets the zero flag and its sticky copy, 0x001 | 0x040 = 0x041, and one MAC
// zero bit per lane, 0x000F. The FSANDs sample status one to four pairs after the ADD.
TEST_P(Pipeline, StatusVisibleFourPairsAfterTheAdd) {
  set_vf(1, 0.0f, 0.0f, 0.0f, 0.0f);
  load({{ADD(XYZW, 2, 1, 1), NOP_L},
        {NOP, FSAND(3, 0xFFF)},
        {NOP, FSAND(4, 0xFFF)},
        {NOP, FSAND(5, 0xFFF)},
        {NOP, FSAND(6, 0xFFF)},
        {NOP, FMAND(7, 8)}});
  r.vi[8] = 0xFFFF;
  run();
  EXPECT_EQ(r.vi[3], 0u);
  EXPECT_EQ(r.vi[5], 0u) << "three pairs after";
  EXPECT_EQ(r.vi[6], 0x041u) << "four pairs after";
  EXPECT_EQ(r.vi[7], 0x000Fu);
  EXPECT_EQ(r.status, 0x041u);
}

// FSSET replaces bits 6 to 11 only, so 0x003 becomes 0xFC0 | 0x003. The very next pair already
// sees it, unlike flags from an ADD.
TEST_P(Pipeline, FssetThenFsand) {
  r.status = 0x003;
  load({{NOP, FSSET(0xFFF)}, {NOP, FSAND(3, 0xFFF)}});
  run();
  EXPECT_EQ(r.vi[3], 0xFC3u);
  EXPECT_EQ(r.status, 0xFC3u);
}

// The ADD alone would leave 0x041. FSSET clears the sticky 0x040 of its own pair, but the current
// zero flag stays.
TEST_P(Pipeline, FssetReplacesTheStickyBitsOfItsOwnPair) {
  set_vf(1, 0.0f, 0.0f, 0.0f, 0.0f);
  load({{ADD(XYZW, 2, 1, 1), FSSET(0x000)}});
  run();
  EXPECT_EQ(r.status, 0x001u);
}

TEST_P(Pipeline, ClipFlagsSoonerWithStalls) {
  struct Case {
    const char* name;
    std::vector<Pair> before;
    std::vector<Pair> between;
    u16 vi1;
  };
  // The second ADD reads the vf3 that the first one writes, and this dependency causes the stall
  // of 3.
  const std::vector<Pair> stall3 = {{ADD(XYZW, 3, 4, 4), NOP_L}, {ADD(XYZW, 5, 3, 3), NOP_L}};
  const std::vector<Pair> two_nops = {{NOP, NOP_L}, {NOP, NOP_L}};
  const Case cases[] = {
      {"three pairs, no stalls: old flags", {}, two_nops, 0},
      {"four pairs: new flags", {}, {{NOP, NOP_L}, {NOP, NOP_L}, {NOP, NOP_L}}, 1},
      {"three pairs with a stall of 3: new flags", {}, stall3, 1},
      {"stalls before the CLIP count for both", stall3, two_nops, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // x = 2 exceeds w = 1, so CLIP sets bit 0, the bit FCAND tests.
    set_vf(1, 2.0f, 0.0f, 0.0f, 0.0f);
    set_vf(2, 0.0f, 0.0f, 0.0f, 1.0f);
    std::vector<Pair> code = c.before;
    code.push_back({CLIP(1, 2), NOP_L});
    code.insert(code.end(), c.between.begin(), c.between.end());
    code.push_back({NOP, FCAND(0x000001)});
    load(code);
    run();
    EXPECT_EQ(r.vi[1], c.vi1);
    // The flags arrive by the end of the program even where FCAND was too early to see them.
    EXPECT_EQ(r.clip, 0x01u);
  }
}

struct QCase {
  const char* name;
  u32 entry;
  std::vector<Pair> code;  // placed at 0x3C0
  u32 q_seen;              // what MULq multiplied by
};

TEST_P(Pipeline, MulqAfterDiv) {
  const Pair div = {NOP, DIV(1, BX, 2, BX)};
  const Pair nop = {NOP, NOP_L};
  const Pair mulq = {MULq(X, 3, 4), NOP_L};
  const u32 old_q = fbits(4.0f), new_q = fbits(0.5f);
  const QCase cases[] = {
      {"right after (verdict 2): old Q", 0x3C0, {div, mulq}, old_q},
      {"own WAITQ (verdict 1): new Q", 0x3C0, {div, {MULq(X, 3, 4), WAITQ}}, new_q},
      {"after a WAITQ: new Q", 0x3C0, {div, {NOP, WAITQ}, mulq}, new_q},
      {"seven pairs later: new Q", 0x3C0, {div, nop, nop, nop, nop, nop, nop, mulq}, new_q},
  };
  for (const QCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    r.q = old_q;
    set_vf(1, 1.0f, 0, 0, 0);
    set_vf(2, 2.0f, 0, 0, 0);
    // Multiplying by 1.0 copies Q into vf3 unchanged, so vf3 shows which Q was read.
    set_vf(4, 1.0f, 0, 0, 0);
    load(c.code, c.entry);
    run(c.entry);
    EXPECT_EQ(r.vf[3][0], c.q_seen);
    // In the first case DIV, MULq and the two ending pairs are fewer than the seven pairs a
    // quotient takes, so the end of the program itself must commit it.
    EXPECT_EQ(r.q, new_q) << "committed at the end";
  }
}

// The reader at 0x400 is also reached from branches whose delay slots hold a
// WAITQ and a DIV, so its verdict is 0: the clock decides.
TEST_P(Pipeline, MulqUnderAnUndecidedVerdict) {
  struct Case {
    const char* name;
    // The distance is (0x400 - entry) / 8, for example 0x30 / 8 = 6 pairs from 0x3D0.
    u32 entry;  // DIV here, no-operation pairs up to the reader
    u32 q_seen;
  };
  const Case cases[] = {
      {"six pairs after: old Q", 0x3D0, fbits(4.0f)},
      {"seven pairs after: new Q", 0x3C8, fbits(0.5f)},
      {"eight pairs after: new Q", 0x3C0, fbits(0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    r.q = fbits(4.0f);
    set_vf(1, 1.0f, 0, 0, 0);
    set_vf(2, 2.0f, 0, 0, 0);
    set_vf(4, 1.0f, 0, 0, 0);
    load_raw({{NOP, DIV(1, BX, 2, BX)}}, c.entry);
    load_raw({{MULq(X, 3, 4) | kEBit, NOP_L}}, 0x400);
    // This branch and the next one are not executed, since the run ends behind 0x400. They exist
    // only as further paths to the reader.
    load_raw({{NOP, IBEQ(0, 0, (0x400 - 0x608) / 8)}, {NOP, WAITQ}}, 0x600);
    load_raw({{NOP, IBEQ(0, 0, (0x400 - 0x708) / 8)}, {NOP, DIV(1, BX, 2, BX)}}, 0x700);
    run(c.entry);
    EXPECT_EQ(r.vf[3][0], c.q_seen);
  }
}

// Both halves write vf5, and the conflict is settled per lane: ADD keeps x and y, while LQ still
// delivers z and w.
TEST_P(Pipeline, UpperWriteWinsOverLower) {
  set_vf(1, 1.0f, 1.0f, 1.0f, 1.0f);
  u32* q = qword(0);
  q[0] = q[1] = q[2] = q[3] = 7;
  load({{ADD(X | Y, 5, 1, 1), LQ(XYZW, 5, 0, 0)}});
  run();
  EXPECT_EQ(r.vf[5][0], fbits(2.0f));
  EXPECT_EQ(r.vf[5][1], fbits(2.0f));
  EXPECT_EQ(r.vf[5][2], 7u);
  EXPECT_EQ(r.vf[5][3], 7u);
}

// If MOVE took effect first, the ADD would give 10 instead of 2.
TEST_P(Pipeline, EachHalfReadsTheRegistersOfBeforeThePair) {
  set_vf(1, 1.0f, 1.0f, 1.0f, 1.0f);
  set_vf(2, 5.0f, 5.0f, 5.0f, 5.0f);
  load({{ADD(X, 3, 1, 1), MOVE(X, 1, 2)}});
  run();
  EXPECT_EQ(r.vf[3][0], fbits(2.0f));
  EXPECT_EQ(r.vf[1][0], fbits(5.0f));
}

// Starts with wrong values in vf0 and vi0, then also writes to both. Reads must see (0, 0, 0, 1)
// and 0, and the writes must leave no trace.
TEST_P(Pipeline, Vf0AndVi0Forced) {
  set_vf(0, 1u, 2u, 3u, 4u);
  r.vi[0] = 9;
  load({{NOP, NOP_L}, {ADD(XYZW, 2, 0, 0), IADDIU(3, 0, 1)}, {ADD(XYZW, 0, 2, 2), IADD(0, 3, 3)}});
  run();
  EXPECT_EQ(r.vf[2][0], 0u);
  EXPECT_EQ(r.vf[2][3], fbits(2.0f));
  EXPECT_EQ(r.vi[3], 1u);
  EXPECT_EQ(r.vf[0][0], 0u);
  EXPECT_EQ(r.vf[0][3], 0x3F800000u);
  EXPECT_EQ(r.vi[0], 0u);
}

TEST_P(Pipeline, JumpRegisterTargets) {
  // The register counts pairs: 0x804 * 8 = 0x4020, which the 0x3FFF mask brings back to 0x20.
  r.vi[2] = 0x20 / 8 + 0x800;  // wraps with the micro mask
  load_raw({{NOP, JR(2)}, {NOP, NOP_L}});
  load({{NOP, IADDIU(3, 0, 1)}}, 0x20);
  run();
  EXPECT_EQ(r.vi[3], 1u);
  EXPECT_EQ(r.tpc, 0x38u);
}

}  // namespace
