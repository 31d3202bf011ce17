// The cycle-exact interpreter: pipeline microprograms, run where the rule is
// shared also through the table-driven interpreter, and the FMAC cases that
// only the exact model has.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/ee_context.h"
#include "tests/support/capture_stderr.h"
#include "vu/vu1.h"
#include "vu/vu_analysis.h"
#include "vu/vu_asm.h"
#include "vu/vu_exact.h"
#include "vu/vu_interp.h"
#include "vu/vu_memory.h"

namespace {

using namespace vuasm;

constexpr u32 kOne = 0x3F800000u;
// Tells the old Q from the new one in the DIV cases: the register starts at 2, and 3 / 1 gives
// exactly 3, so no rounding blurs the answer.
constexpr u32 kTwo = 0x40000000u;
constexpr u32 kThree = 0x40400000u;

// One mask serves both memories, which are treated as equally large: it is the byte size less one,
// so it wraps an address and `mask + 1` is the count to clear. The pointers refer to the global
// records and memories that the interpreters work on, so a Unit owns nothing.
struct Unit {
  u32 id;
  VuRegs* regs;
  u8* micro;
  u8* data;
  u32 mask;
};

Unit vu0_unit() { return {0, &ps2::live_context.vu0, vu0_micro, vu0_data, kVu0MemSize - 1}; }
Unit vu1_unit() { return {1, &vu1_regs, vu1_micro, vu1_data, kVu1MemSize - 1}; }

// Has to run before load and before a case's setup, because it wipes registers, code and data
// alike. VF0's w is put back to 1.0 afterwards, as programs here use VF0 as a constant: adding it
// to itself gives (0, 0, 0, 2).
void reset(const Unit& u) {
  std::memset(u.regs, 0, sizeof(VuRegs));
  u.regs->vf[0][3] = kOne;
  std::memset(u.micro, 0, u.mask + 1);
  std::memset(u.data, 0, u.mask + 1);
}

// The notification follows the copy because the tests put different programs at the same
// addresses, and nothing derived from the old words may be applied to the new ones. Addresses wrap
// with the mask, so a program may run over the end of micro memory.
void load(const Unit& u, u32 at, const std::vector<Pair>& prog) {
  place(u.micro, u.mask, at, prog);
  vu_code_written(u.id);
}

// The E bit ends a program only after one more pair has run, which is why a further pair stands
// behind each E pair in the programs that are executed.
constexpr u32 E(u32 upper) { return upper | kEBit; }
constexpr u32 Ib(u32 upper) { return upper | kIBit; }
const Pair kNop{NOP, NOP_L};

using Setup = std::function<void(VuRegs&, u8*)>;
using Check = std::function<void(const VuRegs&, const u8*)>;

// `steps` counts executed pairs, including the one after the E pair and excluding stalls, so it
// also proves which path was taken. A case marked `shared` must give the same registers in both
// interpreters; the others depend on arithmetic or flag updates of the exact model.
struct PipeCase {
  const char* name;
  u32 entry;
  std::vector<Pair> prog;
  Setup setup;
  Check check;
  u64 steps;    // of the exact run
  bool shared;  // the table-driven interpreter follows the same rule
};

void no_setup(VuRegs&, u8*) {}

// After `head` (whose last pair is IBNE vi1, vi0 with offset 3): the delay
// slot, the fall-through end (vi4 = 1) and the branch target's end (vi5 = 1).
std::vector<Pair> branch_probe(std::vector<Pair> head) {
  // With IBNE at index n - 1 the delay slot is n, the fall-through end n + 1 and the target n - 1
  // + 1 + 3 = n + 3. Both ways run three pairs after the head, so a two-pair head gives 5 steps
  // whether or not the branch is taken; only vi4 and vi5 tell the paths apart.
  head.push_back(kNop);
  head.push_back({E(NOP), IADDIU(4, 0, 1)});
  head.push_back(kNop);
  head.push_back({E(NOP), IADDIU(5, 0, 1)});
  head.push_back(kNop);
  return head;
}

Check took_branch(bool taken) {
  // `taken` is captured by value because the returned check runs long after this call has ended.
  return [taken](const VuRegs& r, const u8*) {
    EXPECT_EQ(r.vi[4], taken ? 0 : 1);
    EXPECT_EQ(r.vi[5], taken ? 1 : 0);
  };
}

// FSAND vi1 `gap` pairs after an ADD that sets Z for x, y and z.
std::vector<Pair> fsand_after_add(u32 gap) {
  // VF0 + VF0 is (0, 0, 0, 2), so the status becomes 0x41: Z in bit 0 and its sticky copy in bit
  // 6. The FSAND lands at index `gap` and reads all twelve bits, so vi1 is either 0 or 0x41.
  std::vector<Pair> p{{ADD(XYZW, 1, 0, 0), NOP_L}};
  for (u32 i = 1; i < gap; ++i) p.push_back(kNop);
  p.push_back({E(NOP), FSAND(1, 0xFFF)});
  p.push_back(kNop);
  return p;
}

// vf1.x = 3, vf2.x = 1 for DIV (new Q 3), vf4.x = 1 for MULq, old Q 2.
void div_setup(VuRegs& r, u8*) {
  // vf4.x is 1.0, so the product that MULq leaves in vf3.x is the Q it read, bit for bit.
  r.vf[1][0] = kThree;
  r.vf[2][0] = kOne;
  r.vf[4][0] = kOne;
  r.q = kTwo;
}

Check mulq_read(u32 want) {
  return [want](const VuRegs& r, const u8*) {
    EXPECT_EQ(r.vf[3][0], want);
    EXPECT_EQ(r.q, kThree);  // a normal end commits the pending Q
  };
}

// Two branches to the MULq at 0x60: one whose delay slot is three pairs
// after the DIV (too close), one far enough; the fall-through is searched
// last, after both, so the verdict is 0. `early` takes the first branch.
constexpr u32 kMulqAt = 0x60;
std::vector<Pair> two_paths_to_mulq(bool early) {
  // The first branch goes to 1 + 1 + 10 = 12 and the second to 9 + 1 + 2 = 12, which is address
  // 0x60. Comparing VI0 with itself makes IBEQ certain to jump and IBNE certain not to, so the
  // second branch exists for the static search alone. The early path runs 0, 1, 2, 12, 13, 14, six
  // pairs; the late one runs all fifteen.
  std::vector<Pair> p{{NOP, DIV(1, BX, 2, BX)}, {NOP, early ? IBEQ(0, 0, 10) : IBNE(0, 0, 10)}, kNop};
  for (int i = 0; i < 6; ++i) p.push_back(kNop);
  p.push_back({NOP, IBNE(0, 0, 2)});
  p.push_back(kNop);
  p.push_back(kNop);
  p.push_back({MULq(X, 3, 4), NOP_L});
  p.push_back({E(NOP), NOP_L});
  p.push_back(kNop);
  return p;
}

// CLIP sets judgement bit 0 (x above +w); FCAND reads it three pairs
// later, with a dependent ADD (a stall) between them or not.
std::vector<Pair> clip_then_fcand(bool stall) {
  // The third pair reads the vf3 that the second has just written, and that dependency is the
  // stall. Both forms have the same number of pairs, so only elapsed stall time can change what
  // FCAND sees.
  return {{CLIP(1, 2), NOP_L},
          {ADD(XYZW, 3, 4, 4), NOP_L},
          {stall ? ADD(XYZW, 5, 3, 3) : NOP, NOP_L},
          {E(NOP), FCAND(1)},
          kNop};
}

void clip_setup(VuRegs& r, u8*) {
  // x = 2 lies above w = 1, so the judgement is 1 and FCAND(1) yields 1 if the new flags are
  // visible, 0 if not.
  r.vf[1][0] = kTwo;
  r.vf[2][3] = kOne;
}

std::vector<PipeCase> pipe_cases() {
  return {
      {"E bit in the first pair", 0x100, {{E(NOP), NOP_L}, kNop}, no_setup,
       [](const VuRegs& r, const u8*) { EXPECT_EQ(r.tpc, 0x110u); }, 2, true},
      {"taken branch in the E pair", 0, {{E(NOP), B(3)}, {NOP, IADDIU(1, 0, 7)}}, no_setup,
       [](const VuRegs& r, const u8*) {
         // The pair after the E pair is at once the branch's delay slot and the last pair to run.
         // TPC therefore ends at the target, (0 + 1 + 3) * 8 = 0x20, and not at 0x10.
         EXPECT_EQ(r.tpc, 0x20u);
         EXPECT_EQ(r.vi[1], 7);
       },
       2, true},
      {"branch in a delay slot",
       0,
       {{NOP, B(3)},
        {NOP, B(5)},
        {NOP, IADDIU(3, 0, 9)},
        {NOP, IADDIU(3, 0, 9)},
        {NOP, IADDIU(1, 1, 1)},
        {NOP, IADDIU(3, 0, 9)},
        {NOP, IADDIU(3, 0, 9)},
        {E(NOP), IADDIU(2, 0, 5)},
        kNop},
       no_setup,
       [](const VuRegs& r, const u8*) {
         // The first branch aims at index 4, the second, in its delay slot, at 1 + 1 + 5 = 7.
         // Exactly one pair runs at the first target before the second branch takes effect, giving
         // the order 0, 1, 4, 7, 8; vi3 would show a visit to any of the skipped pairs.
         EXPECT_EQ(r.vi[1], 1);
         EXPECT_EQ(r.vi[2], 5);
         EXPECT_EQ(r.vi[3], 0);
         EXPECT_EQ(r.tpc, 0x48u);
       },
       5, true},
      {"IBNE after IADDIU compares the old value", 0,
       branch_probe({{NOP, IADDIU(1, 0, 1)}, {NOP, IBNE(1, 0, 3)}}), no_setup, took_branch(false), 5, true},
      {"IBNE two pairs after IADDIU compares the new value", 0,
       branch_probe({{NOP, IADDIU(1, 0, 1)}, kNop, {NOP, IBNE(1, 0, 3)}}), no_setup, took_branch(true), 6, true},
      {"IBNE after FMAND compares the new value", 0, branch_probe({{NOP, FMAND(1, 2)}, {NOP, IBNE(1, 0, 3)}}),
       [](VuRegs& r, u8*) {
         // FMAND gives 0xFFFF & 0x0080 = 0x80, which is not zero, so the branch is taken only if
         // the new vi1 is compared; the old one is 0.
         r.vi[2] = 0xFFFF;
         r.mac = 0x0080;
       },
       took_branch(true), 5, true},
      {"IBNE after an I-bit pair compares the current value", 0,
       branch_probe({{NOP, IADDIU(1, 0, 1)}, {Ib(NOP), kOne}, {NOP, IBNE(1, 0, 3)}}), no_setup,
       [](const VuRegs& r, const u8* d) {
         took_branch(true)(r, d);
         EXPECT_EQ(r.i, kOne);
       },
       6, true},
      {"IBNE in the first pair compares the live value", 0, branch_probe({{NOP, IBNE(1, 0, 3)}}),
       [](VuRegs& r, u8*) { r.vi[1] = 1; }, took_branch(true), 4, true},
      {"FSAND three pairs after ADD sees the old status", 0, fsand_after_add(3), no_setup,
       [](const VuRegs& r, const u8*) {
         // vi1 holds what FSAND saw, while the record holds what the end of the program committed.
         // The two differ because the ADD's flags were still on their way at the read.
         EXPECT_EQ(r.vi[1], 0);
         EXPECT_EQ(r.status, 0x41u);
       },
       5, true},
      {"FSAND four pairs after ADD sees its status", 0, fsand_after_add(4), no_setup,
       [](const VuRegs& r, const u8*) { EXPECT_EQ(r.vi[1], 0x41); }, 6, true},
      {"FSAND right after FSSET sees the sticky bits", 0, {{NOP, FSSET(0xFC0)}, {E(NOP), FSAND(1, 0xFFF)}, kNop},
       no_setup,
       [](const VuRegs& r, const u8*) {
         // Nothing delays FSSET as the ADD's flags are delayed: the next pair already reads 0xFC0,
         // the six sticky bits.
         EXPECT_EQ(r.vi[1], 0xFC0);
         EXPECT_EQ(r.status, 0xFC0u);
       },
       3, true},
      {"MULq right after DIV reads the old Q", 0,
       {{NOP, DIV(1, BX, 2, BX)}, {MULq(X, 3, 4), NOP_L}, {E(NOP), NOP_L}, kNop}, div_setup, mulq_read(kTwo), 4,
       true},
      {"MULq with WAITQ in its pair reads the new Q", 0,
       {{NOP, DIV(1, BX, 2, BX)}, {MULq(X, 3, 4), WAITQ}, {E(NOP), NOP_L}, kNop}, div_setup, mulq_read(kThree), 4,
       true},
      {"MULq after a WAITQ pair reads the new Q", 0,
       {{NOP, DIV(1, BX, 2, BX)}, {NOP, WAITQ}, {MULq(X, 3, 4), NOP_L}, {E(NOP), NOP_L}, kNop}, div_setup,
       mulq_read(kThree), 5, true},
      {"undecided MULq reached early reads the old Q", 0, two_paths_to_mulq(true), div_setup,
       mulq_read(kTwo), 6, true},
      {"undecided MULq reached late reads the new Q", 0, two_paths_to_mulq(false), div_setup,
       mulq_read(kThree), 15, true},
      {"upper write wins over lower", 0, {{E(ADD(X, 5, 1, 2)), LQ(XYZW, 5, 0, 0)}, kNop},
       [](VuRegs& r, u8* d) {
         // The two writes meet field by field. ADD owns only x and leaves 1 + 2 = 3 there, while
         // y, z and w still come from quadword 0; the loaded 10 in x is lost.
         r.vf[1][0] = kOne;
         r.vf[2][0] = kTwo;
         const u32 q[4] = {10, 11, 12, 13};
         std::memcpy(d, q, 16);
       },
       [](const VuRegs& r, const u8*) {
         EXPECT_EQ(r.vf[5][0], kThree);
         EXPECT_EQ(r.vf[5][1], 11u);
         EXPECT_EQ(r.vf[5][2], 12u);
         EXPECT_EQ(r.vf[5][3], 13u);
       },
       2, true},
      {"VF0 and VI0 are forced", 0, {{E(NOP), NOP_L}, kNop},
       [](VuRegs& r, u8*) {
         // Setup runs after reset, so the record enters the run with a wrong VF0 and VI0, and the
         // interpreter itself has to restore both.
         for (u32 i = 0; i < 4; ++i) r.vf[0][i] = 0x11111111u * (i + 1);
         r.vi[0] = 9;
       },
       [](const VuRegs& r, const u8*) {
         EXPECT_EQ(r.vf[0][0], 0u);
         EXPECT_EQ(r.vf[0][1], 0u);
         EXPECT_EQ(r.vf[0][2], 0u);
         EXPECT_EQ(r.vf[0][3], kOne);
         EXPECT_EQ(r.vi[0], 0);
       },
       2, true},
      {"FCAND three pairs after CLIP sees the new flags after stalls", 0, clip_then_fcand(true),
       clip_setup, [](const VuRegs& r, const u8*) { EXPECT_EQ(r.vi[1], 1); }, 5, true},
      {"FCAND three pairs after CLIP sees the old flags without stalls", 0, clip_then_fcand(false),
       clip_setup,
       [](const VuRegs& r, const u8*) {
         // FCAND ran before the judgement became visible, yet the end of the program still commits
         // it to the record.
         EXPECT_EQ(r.vi[1], 0);
         EXPECT_EQ(r.clip, 1u);
       },
       5, true},
      {"FCAND three pairs after a stalled CLIP sees the old flags", 0,
       {{ADD(XYZW, 3, 4, 4), NOP_L}, {CLIP(3, 2), NOP_L}, kNop, kNop, {E(NOP), FCAND(1)}, kNop},
       [](VuRegs& r, u8*) {
         // vf3.x becomes 2 in the first pair and CLIP reads it in the next, so here the stall
         // falls before the CLIP. It must not count towards the three pairs between CLIP and
         // FCAND.
         r.vf[4][0] = kOne;
         r.vf[2][3] = kOne;
       },
       [](const VuRegs& r, const u8*) {
         EXPECT_EQ(r.vi[1], 0);
         EXPECT_EQ(r.clip, 1u);
       },
       6, true},
      {"MSUB subtracts the product from ACC", 0, {{E(MSUB(X, 3, 1, 2)), NOP_L}, kNop},
       [](VuRegs& r, u8*) {
         r.acc[0] = kThree;
         r.vf[1][0] = kOne;
         r.vf[2][0] = kTwo;
       },
       [](const VuRegs& r, const u8*) { EXPECT_EQ(r.vf[3][0], kOne); }, 2, true},
      // Only the exact model: saturation, truncation and flags on every update.
      {"saturating product sets O", 0, {{E(MUL(X, 1, 2, 3)), NOP_L}, kNop},
       [](VuRegs& r, u8*) {
         // In the exact model 0x7F800000 is the number 2^128, not infinity. Doubling it leaves the
         // range, so the result has all magnitude bits set, MAC gets O for x in bit 15, and the
         // status gets O in bit 3 with its sticky copy in bit 9.
         r.vf[2][0] = 0x7F800000u;
         r.vf[3][0] = kTwo;
       },
       [](const VuRegs& r, const u8*) {
         EXPECT_EQ(r.vf[1][0], 0x7FFFFFFFu);
         EXPECT_EQ(r.mac, 0x8000u);
         EXPECT_EQ(r.status, 0x208u);
       },
       2, false},
      {"underflowing product is a signed zero with Z", 0, {{E(MUL(X, 1, 2, 3)), NOP_L}, kNop},
       [](VuRegs& r, u8*) {
         // The factors are 2^-100 and -2^-100; their product -2^-200 is far below the smallest
         // exponent and becomes -0. MAC 0x88 is Z and S for x, and status 0xC3 is both live bits
         // with both sticky ones.
         r.vf[2][0] = 0x0D800000u;
         r.vf[3][0] = 0x8D800000u;
       },
       [](const VuRegs& r, const u8*) {
         EXPECT_EQ(r.vf[1][0], 0x80000000u);
         EXPECT_EQ(r.mac, 0x88u);
         EXPECT_EQ(r.status, 0xC3u);
       },
       2, false},
      {"MADD truncates the product before the sum", 0, {{E(MADD(X, 3, 1, 2)), NOP_L}, kNop},
       [](VuRegs& r, u8*) {
         // (1 + 2^-23)^2 is 1 + 2^-22 + 2^-46. Truncation drops the last term, leaving 0x3F800002,
         // which cancels ACC to zero; had it been kept, 2^-46 would remain.
         r.acc[0] = 0xBF800002u;
         r.vf[1][0] = 0x3F800001u;
         r.vf[2][0] = 0x3F800001u;
       },
       [](const VuRegs& r, const u8*) {
         EXPECT_EQ(r.vf[3][0], 0u);
         EXPECT_EQ(r.mac, 0x8u);
       },
       2, false},
      {"empty mask clears MAC and the live status bits", 0, {{E(ADD(0, 1, 1, 1)), NOP_L}, kNop},
       [](VuRegs& r, u8*) {
         // Only bits 0-3 are rebuilt from the current result. Bits 4-5 and the sticky bits 6-11
         // survive, so 0xFFF becomes 0xFF0.
         r.mac = 0xFFFF;
         r.status = 0xFFF;
       },
       [](const VuRegs& r, const u8*) {
         EXPECT_EQ(r.mac, 0u);
         EXPECT_EQ(r.status, 0xFF0u);
       },
       2, false},
      {"flags of a VF0 destination", 0, {{E(ADD(X, 0, 2, 2)), NOP_L}, kNop},
       [](VuRegs& r, u8*) { r.vf[2][0] = 0x80000000u; },
       [](const VuRegs& r, const u8*) {
         // -0 + -0 is -0, so Z and S are set for x even though the write to VF0 itself is dropped.
         EXPECT_EQ(r.mac, 0x88u);
         EXPECT_EQ(r.vf[0][0], 0u);
       },
       2, false},
      {"OPMULA then OPMSUB: a cross product", 0, {{OPMULA(1, 2), NOP_L}, {E(OPMSUB(3, 2, 1)), NOP_L}, kNop},
       [](VuRegs& r, u8*) {
         // (1, 2, 3) x (4, 5, 6) = (-3, 6, -3)
         const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
         // OPMULA leaves (2*6, 3*4, 1*5) = (12, 12, 5) in ACC. OPMSUB has its operands swapped and
         // subtracts (5*3, 6*1, 4*2) = (15, 6, 8).
         for (int i = 0; i < 3; ++i) {
           r.vf[1][i] = fbits(a[i]);
           r.vf[2][i] = fbits(b[i]);
         }
         r.vf[3][3] = 0x12345678u;
       },
       [](const VuRegs& r, const u8*) {
         EXPECT_EQ(r.vf[3][0], fbits(-3.0f));
         EXPECT_EQ(r.vf[3][1], fbits(6.0f));
         EXPECT_EQ(r.vf[3][2], fbits(-3.0f));
         EXPECT_EQ(r.vf[3][3], 0x12345678u);  // w is never written
       },
       3, true},
  };
}

// Holds no state: records and memories are global, so each test resets the units it uses.
class VuExactPipeline : public ::testing::Test {};

TEST_F(VuExactPipeline, CasesInTheExactInterpreter) {
  const Unit u = vu0_unit();
  for (const PipeCase& c : pipe_cases()) {
    SCOPED_TRACE(c.name);
    reset(u);
    load(u, c.entry, c.prog);
    c.setup(*u.regs, u.data);
    const VuExactResult r = vu_exact_run(0, c.entry);
    EXPECT_FALSE(r.capped);
    EXPECT_EQ(r.steps, c.steps);
    // The clock starts at 16 and advances by one for each pair, stalled or not: two steps end at
    // 18.
    EXPECT_EQ(r.t, 16 + c.steps);
    c.check(*u.regs, u.data);
  }
}

TEST_F(VuExactPipeline, SharedCasesInTheTableInterpreter) {
  const Unit u = vu1_unit();
  for (const PipeCase& c : pipe_cases()) {
    // The table-driven model clamps and rounds differently and may leave flags stale, so the
    // exact-only expectations do not hold for it.
    if (!c.shared) continue;
    SCOPED_TRACE(c.name);
    reset(u);
    load(u, c.entry, c.prog);
    c.setup(*u.regs, u.data);
    vu_interpret(1, c.entry);
    c.check(*u.regs, u.data);
  }
}

TEST_F(VuExactPipeline, VU1RunsOnItsOwnRecordAndWraps) {
  const Unit u = vu1_unit();
  reset(u);
  // VU0 is cleared too, so that its vi1 can later prove that the run wrote to VU1's record alone.
  reset(vu0_unit());
  // The program starts in the last pair and wraps to address 0.
  load(u, 0x3FF8, {{NOP, IADDIU(1, 0, 3)}, {E(NOP), SQ(XYZW, 0, 1, 1030)}, kNop});
  const VuExactResult r = vu_exact_run(1, 0x3FF8);
  EXPECT_EQ(r.steps, 3u);
  EXPECT_EQ(vu1_regs.vi[1], 3);
  // The run covers 0x3FF8, 0 and 8, so TPC wraps as well and ends at 0x10.
  EXPECT_EQ(vu1_regs.tpc, 0x10u);
  // Quadword 3 + 1030 wraps to 9; VF0's w is 1.0.
  u32 w;
  std::memcpy(&w, vu1_data + 9 * 16 + 12, 4);
  EXPECT_EQ(w, kOne);
  EXPECT_EQ(ps2::live_context.vu0.vi[1], 0);
}

TEST_F(VuExactPipeline, VerdictsOfTheUndecidedCases) {
  const Unit u = vu0_unit();
  for (bool early : {true, false}) {
    reset(u);
    load(u, 0, two_paths_to_mulq(early));
    EXPECT_EQ(vu_q_latency_ok(u.micro, u.mask, kMulqAt), 0u);
  }
  reset(u);
  load(u, 0, {{NOP, DIV(1, BX, 2, BX)}, {MULq(X, 3, 4), NOP_L}});
  // The MULq at address 8 directly follows the DIV, so this one is decided, unlike the 0 above.
  EXPECT_EQ(vu_q_latency_ok(u.micro, u.mask, 8), 2u);
}

TEST_F(VuExactPipeline, TheClipCasesDifferOnlyInStalls) {
  const Unit u = vu0_unit();
  for (bool stall : {true, false}) {
    reset(u);
    load(u, 0, clip_then_fcand(stall));
    u32 sum = 0;
    // Adds up the four pairs from CLIP to FCAND. If the stalling form had no stall here, the two
    // FCAND cases would no longer differ in anything that matters.
    for (u32 a = 0; a <= 0x18; a += 8) sum += vu_stall_distance(u.micro, u.mask, a);
    EXPECT_EQ(sum > 0, stall);
    // CLIP itself waits for nothing, so any stall counted lies behind it, where it ages the flags.
    EXPECT_EQ(vu_stall_distance(u.micro, u.mask, 0), 0u);
  }
}

TEST_F(VuExactPipeline, TheCapStopsWithoutCommittingOrWritingTpc) {
  const Unit u = vu0_unit();
  reset(u);
  // DIV once, then a branch to itself forever.
  load(u, 0, {{NOP, DIV(1, BX, 2, BX)}, {NOP, B(-1)}, kNop});
  div_setup(*u.regs, u.data);
  u.regs->tpc = 0x1234;
  testsupport::StderrCapture cap;
  const VuExactResult r = vu_exact_run(0, 0x1000);  // reduced to 0; printed as passed
  const auto lines = cap.lines();
  EXPECT_TRUE(r.capped);
  EXPECT_EQ(r.steps, 1000000u);
  EXPECT_EQ(r.t, 16u + 1000000u);
  EXPECT_EQ(u.regs->tpc, 0x1234u);
  // The DIV produced 3, but a capped run returns before the commit that a normal end performs.
  EXPECT_EQ(u.regs->q, kTwo);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[vu0] program at 0x1000 did not end");
}

TEST_F(VuExactPipeline, StallsCountBesideTheClock) {
  const Unit u = vu0_unit();
  reset(u);
  // vf1 written and read at once: the reader stalls.
  load(u, 0, {{ADD(XYZW, 1, 0, 0), NOP_L}, {E(ADD(XYZW, 2, 1, 1)), NOP_L}, kNop});
  const u32 want = vu_stall_distance(u.micro, u.mask, 8) + vu_stall_distance(u.micro, u.mask, 16) +
                   vu_stall_distance(u.micro, u.mask, 0);
  const VuExactResult r = vu_exact_run(0, 0);
  // Without this the equality below would also hold if neither side knew of any stall.
  EXPECT_GT(want, 0u);
  EXPECT_EQ(r.stalls, want);
  EXPECT_EQ(r.t, 16u + r.steps);
}

}  // namespace
