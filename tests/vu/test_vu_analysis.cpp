/*
 * Checks the static analysis of VU micro code, from the registers a pair reads and writes, through
 * the stalls that follow from them, to whether a reader of Q comes late enough after a division.
 * The tests assemble small programs into micro memory and compare the answers with values worked
 * out by hand. Most use a private 4 KB memory that is refilled with no-operations between cases.
 * The cache tests work on the global micro memories and generation counters instead, and there a
 * write takes effect only after vu_code_written for the same unit.
 */
#include "vu/vu_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vu/vu_asm.h"
#include "vu/vu_memory.h"

using namespace vuasm;

namespace {

// "r:reg/mask,... w:reg/mask,... vi:0x.. ld:n", reads and writes sorted.
std::string describe(const VuOperands& o) {
  // Sorted so that the expected strings do not depend on the order in which the decoder records
  // operands. Masks print as numbers with x = 8, y = 4, z = 2 and w = 1, so xyz is 14.
  std::vector<std::pair<int, int>> r, w;
  for (int i = 0; i < o.vf_read_count; ++i) r.push_back({o.vf_read[i].reg, o.vf_read[i].mask});
  for (int i = 0; i < o.vf_write_count; ++i) w.push_back({o.vf_write[i].reg, o.vf_write[i].mask});
  std::sort(r.begin(), r.end());
  std::sort(w.begin(), w.end());
  std::string s = "r:";
  for (size_t i = 0; i < r.size(); ++i)
    s += (i ? "," : "") + std::to_string(r[i].first) + "/" + std::to_string(r[i].second);
  s += " w:";
  for (size_t i = 0; i < w.size(); ++i)
    s += (i ? "," : "") + std::to_string(w[i].first) + "/" + std::to_string(w[i].second);
  // Large enough: eight hex digits and ten decimal digits make 28 characters plus the terminator.
  char tail[32];
  std::snprintf(tail, sizeof tail, " vi:0x%X ld:%u", o.vi_read, o.vi_load);
  return s + tail;
}

// Takes the lower word first, the reverse of Pair, which starts with the upper word. Swapping them
// would still compile.
struct OperandCase {
  const char* name;
  u32 lower;
  u32 upper;
  const char* expected;
};

TEST(VuOperands, UpperRows) {
  const OperandCase cases[] = {
      {"ADDbc: ft single field", NOP_L, ADDbc(XYZ, 3, 1, 2, BW), "r:1/14,2/1 w:3/14 vi:0x0 ld:0"},
      {"MULbc with ft VF0", NOP_L, MULbc(XYZW, 3, 1, 0, BX), "r:1/15 w:3/15 vi:0x0 ld:0"},
      {"MULq: fs only", NOP_L, MULq(Y, 3, 1), "r:1/4 w:3/4 vi:0x0 ld:0"},
      {"SUBi (0x26)", NOP_L, upper(0x26, XYZW, 9, 1, 3), "r:1/15 w:3/15 vi:0x0 ld:0"},
      {"OPMSUB: xyz", NOP_L, upper(0x2E, W, 2, 1, 3), "r:1/14,2/14 w:3/14 vi:0x0 ld:0"},
      {"ADD", NOP_L, ADD(X, 3, 1, 2), "r:1/8,2/8 w:3/8 vi:0x0 ld:0"},
      {"0x30-0x3B: fs, ft, fd", NOP_L, upper(0x31, Z, 2, 1, 3), "r:1/2,2/2 w:3/2 vi:0x0 ld:0"},
      {"write to VF0 not recorded", NOP_L, ADD(XYZW, 0, 1, 2), "r:1/15,2/15 w: vi:0x0 ld:0"},
      {"empty mask records nothing", NOP_L, ADD(0, 3, 1, 2), "r: w: vi:0x0 ld:0"},
      {"ADDAbc", NOP_L, ADDAbc(XYZW, 1, 2, BY), "r:1/15,2/4 w: vi:0x0 ld:0"},
      {"MULAbc", NOP_L, MULAbc(X, 1, 2, BZ), "r:1/8,2/2 w: vi:0x0 ld:0"},
      {"ITOF writes ft", NOP_L, ITOF(0, XY, 2, 1), "r:1/12 w:2/12 vi:0x0 ld:0"},
      {"FTOI writes ft", NOP_L, FTOI(3, W, 2, 1), "r:1/1 w:2/1 vi:0x0 ld:0"},
      {"ABS writes ft", NOP_L, ABS(XYZW, 2, 1), "r:1/15 w:2/15 vi:0x0 ld:0"},
      {"CLIP: fs xyz, ft w", NOP_L, CLIP(1, 2), "r:1/14,2/1 w: vi:0x0 ld:0"},
      {"MULAq", NOP_L, MULAq(XYZW, 1), "r:1/15 w: vi:0x0 ld:0"},
      {"MULAi", NOP_L, upper_special(0x1E, XY, 2, 1), "r:1/12 w: vi:0x0 ld:0"},
      {"MADDAi (0x23)", NOP_L, upper_special(0x23, Z, 2, 1), "r:1/2 w: vi:0x0 ld:0"},
      {"OPMULA", NOP_L, OPMULA(1, 2), "r:1/14,2/14 w: vi:0x0 ld:0"},
      {"MULA", NOP_L, MULA(XYZW, 1, 2), "r:1/15,2/15 w: vi:0x0 ld:0"},
      {"special 0x2B: fs, ft", NOP_L, upper_special(0x2B, X, 2, 1), "r:1/8,2/8 w: vi:0x0 ld:0"},
      {"special 0x2F: nothing", NOP_L, upper_special(0x2F, XYZW, 2, 1), "r: w: vi:0x0 ld:0"},
      {"I bit: lower not decoded", LQ(XYZW, 5, 3, 0), NOP | kIBit, "r: w: vi:0x0 ld:0"},
  };
  for (const OperandCase& c : cases) EXPECT_EQ(describe(vu_decode_operands(c.lower, c.upper)), c.expected) << c.name;
}

TEST(VuOperands, LowerRows) {
  // The vi value is a bit mask of the integer registers read: VI03 gives 0x8, and VI03 with VI04
  // gives 0x18. The ld value is a register number and is set for ILW and ILWR alone, since other
  // integer results cause no stall. MR32 reads each field's neighbour, so writing yz (6) reads zw
  // (3).
  const OperandCase cases[] = {
      {"LQ", LQ(XY, 5, 3, 2), NOP, "r: w:5/12 vi:0x8 ld:0"},
      {"SQ", SQ(Z, 5, 3, 2), NOP, "r:5/2 w: vi:0x8 ld:0"},
      {"ILW", ILW(X, 4, 3, 0), NOP, "r: w: vi:0x8 ld:4"},
      {"ISW", ISW(X, 4, 3, 0), NOP, "r: w: vi:0x18 ld:0"},
      {"IADDIU", IADDIU(4, 3, 7), NOP, "r: w: vi:0x8 ld:0"},
      {"ISUBIU", ISUBIU(4, 3, 7), NOP, "r: w: vi:0x8 ld:0"},
      {"FMEQ", FMEQ(4, 3), NOP, "r: w: vi:0x8 ld:0"},
      {"FMAND", FMAND(4, 3), NOP, "r: w: vi:0x8 ld:0"},
      {"FMOR", FMOR(4, 3), NOP, "r: w: vi:0x8 ld:0"},
      {"JR", JR(3), NOP, "r: w: vi:0x8 ld:0"},
      {"JALR", JALR(4, 3), NOP, "r: w: vi:0x8 ld:0"},
      {"IBLTZ", IBLTZ(3, 1), NOP, "r: w: vi:0x8 ld:0"},
      {"IBGEZ", IBGEZ(3, 1), NOP, "r: w: vi:0x8 ld:0"},
      {"IBEQ", IBEQ(4, 3, 1), NOP, "r: w: vi:0x18 ld:0"},
      {"IBNE", IBNE(4, 3, 1), NOP, "r: w: vi:0x18 ld:0"},
      {"IADD", IADD(5, 3, 4), NOP, "r: w: vi:0x18 ld:0"},
      {"ISUB", ISUB(5, 3, 4), NOP, "r: w: vi:0x18 ld:0"},
      {"IAND", IAND(5, 3, 4), NOP, "r: w: vi:0x18 ld:0"},
      {"IOR", IOR(5, 3, 4), NOP, "r: w: vi:0x18 ld:0"},
      {"IADDI", IADDI(5, 3, 1), NOP, "r: w: vi:0x8 ld:0"},
      {"VI0 not recorded", IADD(5, 0, 0), NOP, "r: w: vi:0x0 ld:0"},
      {"MOVE", MOVE(XW, 6, 7), NOP, "r:7/9 w:6/9 vi:0x0 ld:0"},
      {"MR32 x reads y", MR32(X, 6, 7), NOP, "r:7/4 w:6/8 vi:0x0 ld:0"},
      {"MR32 w reads x", MR32(W, 6, 7), NOP, "r:7/8 w:6/1 vi:0x0 ld:0"},
      {"MR32 yz reads zw", MR32(Y | Z, 6, 7), NOP, "r:7/3 w:6/6 vi:0x0 ld:0"},
      {"LQI", LQI(XYZW, 6, 3), NOP, "r: w:6/15 vi:0x8 ld:0"},
      {"LQD", LQD(XYZW, 6, 3), NOP, "r: w:6/15 vi:0x8 ld:0"},
      {"SQI", SQI(XYZW, 6, 3), NOP, "r:6/15 w: vi:0x8 ld:0"},
      {"SQD", SQD(X, 6, 3), NOP, "r:6/8 w: vi:0x8 ld:0"},
      {"DIV", DIV(1, BY, 2, BW), NOP, "r:1/4,2/1 w: vi:0x0 ld:0"},
      {"RSQRT", RSQRT(1, BX, 2, BZ), NOP, "r:1/8,2/2 w: vi:0x0 ld:0"},
      {"SQRT", SQRT(2, BY), NOP, "r:2/4 w: vi:0x0 ld:0"},
      {"MTIR", MTIR(4, 1, BZ), NOP, "r:1/2 w: vi:0x0 ld:0"},
      {"RINIT", RINIT(1, BW), NOP, "r:1/1 w: vi:0x0 ld:0"},
      {"RXOR", RXOR(1, BX), NOP, "r:1/8 w: vi:0x0 ld:0"},
      {"MFIR", MFIR(XY, 6, 3), NOP, "r: w:6/12 vi:0x8 ld:0"},
      {"ILWR", ILWR(Y, 4, 3), NOP, "r: w: vi:0x8 ld:4"},
      {"ISWR", ISWR(Y, 4, 3), NOP, "r: w: vi:0x18 ld:0"},
      {"RNEXT", RNEXT(XYZW, 6), NOP, "r: w:6/15 vi:0x0 ld:0"},
      {"RGET", RGET(X, 6), NOP, "r: w:6/8 vi:0x0 ld:0"},
      {"MFP", MFP(Z, 6), NOP, "r: w:6/2 vi:0x0 ld:0"},
      {"XGKICK", XGKICK(3), NOP, "r: w: vi:0x8 ld:0"},
      {"ESADD: all fields", EFU(0x70, 1, BX), NOP, "r:1/15 w: vi:0x0 ld:0"},
      {"WAITP: all fields", WAITP, NOP, "r: w: vi:0x0 ld:0"},
      {"EEXP", EFU(0x7E, 1, BW), NOP, "r:1/15 w: vi:0x0 ld:0"},
      {"B", B(3), NOP, "r: w: vi:0x0 ld:0"},
      {"BAL", BAL(4, 3), NOP, "r: w: vi:0x0 ld:0"},
      {"FSAND", FSAND(4, 0xFFF), NOP, "r: w: vi:0x0 ld:0"},
      {"FCAND", FCAND(0xFFF), NOP, "r: w: vi:0x0 ld:0"},
      {"WAITQ", WAITQ, NOP, "r: w: vi:0x0 ld:0"},
      {"XTOP", XTOP(4), NOP, "r: w: vi:0x0 ld:0"},
      {"XITOP", XITOP(4), NOP, "r: w: vi:0x0 ld:0"},
      {"upper and lower together", LQ(XYZW, 5, 3, 0), ADD(XYZW, 4, 1, 2),
       "r:1/15,2/15 w:4/15,5/15 vi:0x8 ld:0"},
  };
  for (const OperandCase& c : cases) EXPECT_EQ(describe(vu_decode_operands(c.lower, c.upper)), c.expected) << c.name;
}

// VU0-sized micro memory filled with no-operation pairs.
struct AnalysisTest : ::testing::Test {
  // Doubles as address mask and as size minus one: 4096 bytes hold 512 pairs of 8 bytes.
  static constexpr u32 kMask = 0xFFF;
  std::vector<u8> micro = std::vector<u8>(kMask + 1);
  // Also called by hand inside tests, to drop the pairs of the previous case before the next one
  // is placed.
  void SetUp() override { place(micro.data(), kMask, 0, std::vector<Pair>((kMask + 1) / 8, Pair{NOP, NOP_L})); }
  // Overwrites just the given pairs and leaves the rest of memory alone, so a test can build a
  // program from several calls.
  void put(u32 at, std::vector<Pair> pairs) { place(micro.data(), kMask, at, pairs); }
  // Calls the analysis directly, without the cache, so no vu_code_written is needed after a put.
  u32 stall(u32 at) { return vu_stall_distance(micro.data(), kMask, at); }
  u32 verdict(u32 at) { return vu_q_latency_ok(micro.data(), kMask, at); }
};

// A result can be read without waiting from the fourth instruction on, so a reader d instructions
// later waits 4 - d: 3 directly after, 2 with one pair between, 0 at four. Fields count
// separately, hence no stall when x is written and y is read. In the last case the middle ADD is
// itself held up, and the reader behind it still waits the full 3.
TEST_F(AnalysisTest, StallDistance) {
  struct Case {
    const char* name;
    std::vector<Pair> code;  // from 0x100; the last pair is measured
    u32 expected;
  };
  const Case cases[] = {
      {"reads the previous result", {{ADD(XYZW, 1, 2, 3), NOP_L}, {ADD(XYZW, 4, 1, 5), NOP_L}}, 3},
      {"two instructions later",
       {{ADD(XYZW, 1, 2, 3), NOP_L}, {NOP, NOP_L}, {ADD(XYZW, 4, 1, 5), NOP_L}},
       2},
      {"four instructions later",
       {{ADD(XYZW, 1, 2, 3), NOP_L}, {NOP, NOP_L}, {NOP, NOP_L}, {NOP, NOP_L}, {ADD(XYZW, 4, 1, 5), NOP_L}},
       0},
      {"another field", {{ADD(X, 1, 2, 3), NOP_L}, {ADD(Y, 4, 1, 5), NOP_L}}, 0},
      {"broadcast field", {{ADD(W, 1, 2, 3), NOP_L}, {ADDbc(X, 4, 5, 1, BW), NOP_L}}, 3},
      {"ILW then integer reader", {{NOP, ILW(X, 1, 2, 0)}, {NOP, IADDIU(3, 1, 1)}}, 3},
      {"IADDIU then reader", {{NOP, IADDIU(1, 2, 1)}, {NOP, IADDIU(3, 1, 1)}}, 0},
      {"ILWR then branch", {{NOP, ILWR(X, 1, 2)}, {NOP, IBNE(1, 0, 2)}}, 3},
      {"lower write read by upper", {{NOP, LQ(XYZW, 6, 0, 0)}, {MUL(XYZW, 7, 6, 6), NOP_L}}, 3},
      {"stalled writer delays the reader",
       {{ADD(XYZW, 1, 2, 3), NOP_L}, {ADD(XYZW, 4, 1, 5), NOP_L}, {ADD(XYZW, 6, 4, 5), NOP_L}},
       3},
  };
  for (const Case& c : cases) {
    SetUp();
    put(0x100, c.code);
    // The measured pair is the last one: with three pairs it sits at 0x100 + 16 = 0x110.
    EXPECT_EQ(stall(0x100 + 8 * static_cast<u32>(c.code.size() - 1)), c.expected) << c.name;
  }
}

TEST_F(AnalysisTest, StallDistanceWrapsAroundTheStart) {
  // The writer goes into the last pair, 0xFF8, which the analysis has to treat as the predecessor
  // of address 0.
  put(kMask + 1 - 8, {{ADD(XYZW, 1, 2, 3), NOP_L}});
  put(0, {{ADD(XYZW, 4, 1, 5), NOP_L}});
  EXPECT_EQ(stall(0), 3u);
}

TEST_F(AnalysisTest, StallWindow) {
  put(0x100, {{NOP, DIV(1, BX, 2, BX)}});
  // The last argument is the latency in cycles. Without stalls one pair issues per cycle, so the
  // window in pairs equals the latency.
  EXPECT_EQ(vu_stall_window(micro.data(), kMask, 0x100, 7), 7u);
  EXPECT_EQ(vu_stall_window(micro.data(), kMask, 0x100, 13), 13u);
  // A stall of 3 after the division brings the latency in sooner.
  put(0x108, {{ADD(XYZW, 3, 4, 5), NOP_L}, {ADD(XYZW, 6, 3, 5), NOP_L}});
  // The pair at 0x110 waits 3 cycles for VF03, so 7 - 3 = 4 pairs cover the latency.
  EXPECT_EQ(vu_stall_window(micro.data(), kMask, 0x100, 7), 4u);
  // An operand of the division that is not ready yet delays its issue.
  SetUp();
  put(0x0F8, {{ADD(XYZW, 1, 4, 5), NOP_L}, {NOP, DIV(1, BX, 2, BX)}});
  // The wait of the division for VF01 falls before its issue, and the window counts from the
  // issue, so it stays 7.
  EXPECT_EQ(vu_stall_window(micro.data(), kMask, 0x100, 7), 7u);
}

// Verdict 1 means that Q is ready at the reader, 2 that a division is still too close, and 0 that
// the search did not decide. DIV needs 7 cycles: six pairs between make a distance of 7 and pass,
// five make 6 and do not. With a 3-cycle stall on the way, a distance of 5 counts as 8 and passes.
// A WAITQ or a DIV in the reader's own pair also gives 1. Behind an ended program or an
// unconditional branch the division does not lead to the reader.
TEST_F(AnalysisTest, QVerdicts) {
  struct Case {
    const char* name;
    std::vector<Pair> code;  // from 0x200; the last pair is the reader
    u32 expected;
  };
  const Pair mulq = {MULq(XYZW, 3, 1), NOP_L};
  const Pair nop = {NOP, NOP_L};
  const Pair div = {NOP, DIV(1, BX, 2, BX)};
  const Case cases[] = {
      {"directly after DIV", {div, mulq}, 2},
      {"after RSQRT six apart", {{NOP, RSQRT(1, BX, 2, BX)}, nop, nop, nop, nop, nop, mulq}, 2},
      {"after WAITQ", {div, {NOP, WAITQ}, mulq}, 1},
      {"reader's own WAITQ", {div, {MULq(XYZW, 3, 1), WAITQ}}, 1},
      {"reader's own DIV", {div, {MULq(XYZW, 3, 1), DIV(1, BX, 2, BX)}}, 1},
      {"division far enough", {div, nop, nop, nop, nop, nop, nop, mulq}, 1},
      {"division one short", {div, nop, nop, nop, nop, nop, mulq}, 2},
      {"stalls make it far enough",
       {div, {ADD(XYZW, 5, 6, 7), NOP_L}, {ADD(XYZW, 8, 5, 7), NOP_L}, nop, nop, mulq},
       1},
      {"15 instructions of straight code", std::vector<Pair>(15, nop), 1},
      {"division before the end of a program", {div, {NOP | kEBit, NOP_L}, nop, mulq}, 1},
      {"the same without the E bit", {div, nop, nop, mulq}, 2},
      {"after an unconditional branch's delay slot", {div, {NOP, B(10)}, nop, mulq}, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<Pair> code = c.code;
    // Adds the reader where a case leaves it out, as the row of 15 no-operations does. Comparing
    // the upper words alone keeps readers with their own WAITQ or DIV from getting a second one.
    if (code.back().upper != mulq.upper) code.push_back(mulq);
    put(0x200, code);
    EXPECT_EQ(verdict(0x200 + 8 * static_cast<u32>(code.size() - 1)), c.expected) << c.name;
  }
}

TEST_F(AnalysisTest, QVerdictFollowsBranchesIntoTheReader) {
  // The reader at 0x400 is reached by falling through (WAITQ before it) and
  // from the delay slot of a branch at 0x600 (a division right there).
  put(0x3F8, {{NOP, WAITQ}, {MULq(XYZW, 3, 1), NOP_L}});
  // Branch offsets count pairs from the delay slot: (0x400 - 0x608) / 8 = -65. The literals are
  // signed, which the backward distance needs.
  put(0x600, {{NOP, IBEQ(0, 0, (0x400 - 0x608) / 8)}, {NOP, DIV(1, BX, 2, BX)}});
  // The division in the delay slot is one step before the reader, and the WAITQ on the other path
  // does not cancel it.
  EXPECT_EQ(verdict(0x400), 2u);
  // With the division moved far away both paths are safe.
  put(0x608, {{NOP, NOP_L}});
  EXPECT_EQ(verdict(0x400), 1u);
}

TEST_F(AnalysisTest, QVerdictUndecidedWhenPathsDisagree) {
  // Three ways into the reader: plain code (expanded last), a branch whose
  // delay slot is a WAITQ and one whose delay slot is a division. The
  // division path and the WAITQ path end first; expanding the plain path then
  // finds both outcomes.
  put(0x400, {{MULq(XYZW, 3, 1), NOP_L}});
  put(0x600, {{NOP, IBEQ(0, 0, (0x400 - 0x608) / 8)}, {NOP, WAITQ}});
  put(0x700, {{NOP, IBEQ(0, 0, (0x400 - 0x708) / 8)}, {NOP, DIV(1, BX, 2, BX)}});
  // Undecided, in contrast to the test above, where a WAITQ path and a division path gave 2.
  EXPECT_EQ(verdict(0x400), 0u);
}

TEST_F(AnalysisTest, QVerdictSearchBound) {
  // Every pair branches over the next one: each address has two equal
  // predecessors, so the paths double with each step back.
  std::vector<Pair> code(64, Pair{NOP, IBEQ(0, 0, 1)});
  put(0x400, code);
  // The reader at 0x5F8 keeps the branch in its lower half. Ten steps back there are already 1024
  // paths, so the search has to give up and answer 0 instead of running on.
  put(0x400 + 8 * 63, {{MULq(XYZW, 3, 1), IBEQ(0, 0, 1)}});
  EXPECT_EQ(verdict(0x400 + 8 * 63), 0u);
}

TEST_F(AnalysisTest, PredecessorsAndWalk) {
  // The target is counted from the delay slot at 0x108: 0x108 + 5 * 8 = 0x130.
  put(0x100, {{NOP, B(5)}, {NOP, NOP_L}, {NOP, NOP_L}});
  // A conditional branch back to 0x118 with offset (0x118 - 0x208) / 8 = -30. It gives 0x118 a
  // second predecessor beside the pair before it.
  put(0x200, {{NOP, IBNE(1, 2, (0x118 - 0x208) / 8)}, {NOP, NOP_L}});
  const auto branches = vu_static_branches(micro.data(), kMask);
  ASSERT_EQ(branches.size(), 2u);
  EXPECT_EQ(branches[0].target, 0x100u + 8 + 40);
  EXPECT_EQ(branches[1].target, 0x118u);
  EXPECT_EQ(branches[1].delay_slot, 0x208u);
  std::vector<u32> preds;
  // After the delay slot of an unconditional branch control goes to the target, so 0x108 does not
  // lead on to 0x110 and nothing is left.
  vu_q_latency_step(micro.data(), kMask, branches, 0x110, preds);
  EXPECT_TRUE(preds.empty()) << "0x108 is the delay slot of the B";
  preds.clear();
  vu_q_latency_step(micro.data(), kMask, branches, 0x118, preds);
  // The pair before comes first, then the delay slot of the branch, not the branch itself: the
  // delay slot is what runs last before the target.
  EXPECT_EQ(preds, (std::vector<u32>{0x110, 0x208}));

  // Removes the two branches before the walk is tested by itself.
  SetUp();
  put(0x100, {{NOP, DIV(1, BX, 2, BX)}});
  // A path runs backwards from the reader to the division. Here they are 8 pairs apart, which
  // covers a latency of 7.
  std::vector<u32> path = {0x140, 0x138, 0x130, 0x128, 0x120, 0x118, 0x110, 0x108, 0x100};
  EXPECT_TRUE(vu_q_latency_walk(micro.data(), kMask, path, 7));
  // Six pairs apart: too close for a latency of 7, just enough for 6.
  path = {0x130, 0x128, 0x120, 0x118, 0x110, 0x108, 0x100};
  EXPECT_FALSE(vu_q_latency_walk(micro.data(), kMask, path, 7));
  EXPECT_TRUE(vu_q_latency_walk(micro.data(), kMask, path, 6));
}

// The cached forms follow the generation counter, not the memory itself.
TEST(VuAnalysisCache, StampedWithTheGeneration) {
  // Fills all 16 KB (2048 pairs of 8 bytes), so that code left by other tests cannot influence the
  // results.
  place(vu1_micro, 0x3FFF, 0, std::vector<Pair>(2048, Pair{NOP, NOP_L}));
  place(vu1_micro, 0x3FFF, 0x800, {{ADD(XYZW, 1, 2, 3), NOP_L}, {ADD(XYZW, 4, 1, 5), NOP_L}});
  vu_code_written(1);
  EXPECT_EQ(vu_cached_stall(1, vu1_micro, 0x3FFF, 0x808), 3u);
  // Removes the writer of VF01. The true stall is now 0, but the cached 3 has to stay until unit 1
  // is notified.
  place(vu1_micro, 0x3FFF, 0x800, {{NOP, NOP_L}});
  EXPECT_EQ(vu_cached_stall(1, vu1_micro, 0x3FFF, 0x808), 3u) << "no notification yet";
  vu_code_written(0);  // the other unit's generation
  EXPECT_EQ(vu_cached_stall(1, vu1_micro, 0x3FFF, 0x808), 3u);
  vu_code_written(1);
  EXPECT_EQ(vu_cached_stall(1, vu1_micro, 0x3FFF, 0x808), 0u);

  place(vu1_micro, 0x3FFF, 0x900, {{NOP, DIV(1, BX, 2, BX)}, {MULq(XYZW, 3, 1), NOP_L}});
  vu_code_written(1);
  EXPECT_EQ(vu_cached_q_verdict(1, vu1_micro, 0x3FFF, 0x908), 2u);
  // The reader at 0x908 takes Q and no VF result still under way, so no stall shortens the window.
  EXPECT_EQ(vu_cached_div_window(1, vu1_micro, 0x3FFF, 0x900, 7), 7u);
  // Puts a WAITQ where the division was; after the notification the verdict turns from 2 to 1.
  place(vu1_micro, 0x3FFF, 0x900, {{NOP, WAITQ}});
  vu_code_written(1);
  EXPECT_EQ(vu_cached_q_verdict(1, vu1_micro, 0x3FFF, 0x908), 1u);
}

TEST(VuAnalysisCache, WrappedGenerationDoesNotReadEmptySlots) {
  place(vu0_micro, 0xFFF, 0, std::vector<Pair>(512, Pair{NOP, NOP_L}));
  place(vu0_micro, 0xFFF, 0x10, {{ADD(XYZW, 1, 2, 3), NOP_L}, {ADD(XYZW, 4, 1, 5), NOP_L}});
  // Generation 0 equals the stamp of a slot never filled.
  vu_code_dirty.generation[0] = 0xFFFFFFFFu;
  vu_code_written(0);
  // Asserted because the check below proves nothing unless the counter really stands at 0.
  ASSERT_EQ(vu_code_dirty.generation[0], 0u);
  // A never filled slot taken for a valid one would not give the 3 that the ADD at 0x18 waits for
  // VF01.
  EXPECT_EQ(vu_cached_stall(0, vu0_micro, 0xFFF, 0x18), 3u);
}

}  // namespace
