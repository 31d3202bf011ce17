/*
 * Tests the helpers that carry out single EE instructions on an EeContext, from integer arithmetic
 * and multiply-divide to FPU compares, branches and 128-bit lanes. Most tests walk a table whose
 * rows pair a function pointer with inputs and an expected result; the loop starts from a freshly
 * filled context, sets the operands, runs the operation and checks the destination along with
 * state that should not change. Because filled() gives the registers distinct values, a stray
 * write shows up. A second table, kWriters, lists many operations again so that rules about upper
 * halves and r0 can be swept over the whole list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "generated/helpers/ee_ops.h"

namespace {

constexpr u64 kOld = 0xDEADBEEFCAFEF00Dull;  // rd before the operation
constexpr u64 kUp = 0x0123456789ABCDEFull;   // upper halves that must survive
// As a signed 64-bit value this is -1, which is how many of the rows use it.
constexpr u64 kAll = ~u64{0};

// Scrambles an index into a 64-bit pattern. The addition, the odd multiplications and the
// xor-shifts can all be undone, so different inputs give different outputs.
u64 mix(u64 x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Every register and field holds a distinct pattern; r0 stays zero.
EeContext filled() {
  EeContext c;
  // Clears padding along with the fields, and also supplies the zero in r0, since the loop below
  // starts at 1.
  std::memset(&c, 0, sizeof c);
  // The seeds for gpr, for hi and lo, and for fpr come from separate ranges (1 to 131, 200 to 203,
  // 300 to 331), so no two fields share a seed. Reusing one would let a copy from the wrong
  // register go unnoticed.
  for (u32 i = 1; i < 32; ++i) c.gpr[i] = {mix(i), mix(i + 100)};
  c.hi = {mix(200), mix(201)};
  c.lo = {mix(202), mix(203)};
  c.sa = 5;
  for (u32 i = 0; i < 32; ++i) c.fpr[i] = static_cast<u32>(mix(300 + i));
  c.fcr31 = 0x00030001u;
  return c;
}

// Lists lanes from the lowest address up, so the first value is bits 7..0 of lo and the ninth is
// bits 7..0 of hi. Values left out are zero. The list must hold at most 16 entries, the size of
// the buffer.
Reg128 bytes(std::initializer_list<int> b) {
  u8 v[16] = {};
  int i = 0;
  for (int x : b) v[i++] = static_cast<u8>(x);
  Reg128 r;
  std::memcpy(&r, v, 16);
  return r;
}
// The same for eight 16-bit lanes. halves({1, 1, 2, 0x8000}) gives lo = 0x8000000200010001 and hi
// = 0. The arguments are int, so 0xFFFF can be written as it is and is cut to its low 16 bits.
Reg128 halves(std::initializer_list<int> h) {
  u16 v[8] = {};
  int i = 0;
  for (int x : h) v[i++] = static_cast<u16>(x);
  Reg128 r;
  std::memcpy(&r, v, 16);
  return r;
}
// a is the lowest lane: words(1, 3, 1, 2) gives lo = 0x0000000300000001 and hi =
// 0x0000000200000001. Widening before the shift is needed, as shifting a 32-bit value by 32 is
// undefined.
Reg128 words(u32 a, u32 b, u32 c, u32 d) {
  return {u64{a} | (u64{b} << 32), u64{c} | (u64{d} << 32)};
}

// ---- 64-bit integer classes: r3 = op(r1, r2) --------------------------------

struct IntCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; register numbers and
  // immediates are fixed inside them.
  void (*op)(EeContext&);
  u64 r1, r2;
  u64 expect;  // r3 afterwards
};

TEST(EeOps, IntegerArithmeticLogicShiftsAndCompares) {
  // Rows give r1, r2 and the expected low half of r3. Word operations work on bits 31..0 and
  // sign-extend the result, so 0x7FFFFFFF + 1 becomes 0xFFFFFFFF80000000. Immediates may be passed
  // as signed values or as the raw 16-bit field: 0xFFFF added to 5 gives 4. Variable shifts mask
  // the amount, with 31 for words and 63 for doublewords, so 33 and 65 both shift by 1. SLTIU
  // sign-extends its immediate before the unsigned compare, which is why 0x8000 counts as less
  // than the immediate 0x8000.
  const IntCase cases[] = {
      {"ADDIU wraps and sign-extends", [](EeContext& c) { ee::addiu(c, 3, 1, 1); }, 0x7FFFFFFF, 0, 0xFFFFFFFF80000000},
      {"ADDIU uses the low word only", [](EeContext& c) { ee::addiu(c, 3, 1, -2); }, 0x1234567800000001, 0, kAll},
      {"ADDIU raw field 0xFFFF is -1", [](EeContext& c) { ee::addiu(c, 3, 1, 0xFFFF); }, 5, 0, 4},
      {"ADDI does not trap on overflow", [](EeContext& c) { ee::addi(c, 3, 1, 1); }, 0x7FFFFFFF, 0, 0xFFFFFFFF80000000},
      {"DADDIU does not wrap at 32 bits", [](EeContext& c) { ee::daddiu(c, 3, 1, 1); }, 0x7FFFFFFF, 0, 0x80000000},
      {"DADDIU negative immediate", [](EeContext& c) { ee::daddiu(c, 3, 1, 0x8000); }, 0, 0, 0xFFFFFFFFFFFF8000},
      {"DADDI wraps at 64 bits", [](EeContext& c) { ee::daddi(c, 3, 1, 1); }, kAll, 0, 0},
      {"ADDU of low words", [](EeContext& c) { ee::addu(c, 3, 1, 2); }, 0xFFFFFFFF80000000, 0x0000000180000000, 0},
      {"ADD overflow wraps", [](EeContext& c) { ee::add(c, 3, 1, 2); }, 0x7FFFFFFF, 1, 0xFFFFFFFF80000000},
      {"SUBU below zero", [](EeContext& c) { ee::subu(c, 3, 1, 2); }, 0, 1, kAll},
      {"SUB overflow wraps", [](EeContext& c) { ee::sub(c, 3, 1, 2); }, 0x80000000, 1, 0x7FFFFFFF},
      {"DADDU wraps", [](EeContext& c) { ee::daddu(c, 3, 1, 2); }, kAll, 2, 1},
      {"DADD carries past bit 31", [](EeContext& c) { ee::dadd(c, 3, 1, 2); }, 0xFFFFFFFF, 1, 0x100000000},
      {"DSUBU borrows past bit 31", [](EeContext& c) { ee::dsubu(c, 3, 1, 2); }, 0x100000000, 1, 0xFFFFFFFF},
      {"DSUB wraps", [](EeContext& c) { ee::dsub(c, 3, 1, 2); }, 0x8000000000000000, 1, 0x7FFFFFFFFFFFFFFF},
      {"AND 64-bit", [](EeContext& c) { ee::and_(c, 3, 1, 2); }, 0xFF00FF0000FF00FF, 0x0FF00FF00FF00FF0, 0x0F000F0000F000F0},
      {"OR 64-bit", [](EeContext& c) { ee::or_(c, 3, 1, 2); }, 0xF000000000000001, 0x0000000100000000, 0xF000000100000001},
      {"XOR 64-bit", [](EeContext& c) { ee::xor_(c, 3, 1, 2); }, 0xFFFF0000FFFF0000, 0xFF00FF00FF00FF00, 0x00FFFF0000FFFF00},
      {"NOR 64-bit", [](EeContext& c) { ee::nor(c, 3, 1, 2); }, 0xF0F0000000000000, 0x0000000000000F0F, 0x0F0FFFFFFFFFF0F0},
      {"ANDI zero-extends", [](EeContext& c) { ee::andi(c, 3, 1, 0xFFFF); }, kAll, 0, 0xFFFF},
      {"ORI zero-extends, keeps the top", [](EeContext& c) { ee::ori(c, 3, 1, 0x8000); }, 0xFFFF000000000000, 0, 0xFFFF000000008000},
      {"XORI zero-extends", [](EeContext& c) { ee::xori(c, 3, 1, 0x8001); }, kAll, 0, 0xFFFFFFFFFFFF7FFE},
      {"LUI 0x8080 sign-extends", [](EeContext& c) { ee::lui(c, 3, 0x8080); }, 0, 0, 0xFFFFFFFF80800000},
      {"LUI 0x7FFF", [](EeContext& c) { ee::lui(c, 3, 0x7FFF); }, 0, 0, 0x7FFF0000},
      {"SLL into bit 31 sign-extends", [](EeContext& c) { ee::sll(c, 3, 2, 1); }, 0, 0x40000000, 0xFFFFFFFF80000000},
      {"SLL drops the upper word", [](EeContext& c) { ee::sll(c, 3, 2, 4); }, 0, 0xFFFFFFFF00000001, 0x10},
      {"SRL is logical on the low word", [](EeContext& c) { ee::srl(c, 3, 2, 1); }, 0, 0xFFFFFFFF80000000, 0x40000000},
      {"SRL by 0 sign-extends", [](EeContext& c) { ee::srl(c, 3, 2, 0); }, 0, 0x80000000, 0xFFFFFFFF80000000},
      {"SRA is arithmetic on the low word", [](EeContext& c) { ee::sra(c, 3, 2, 4); }, 0, 0x80000000, 0xFFFFFFFFF8000000},
      {"SRA ignores upper bits", [](EeContext& c) { ee::sra(c, 3, 2, 31); }, 0, 0xFFFFFFFF7FFFFFFF, 0},
      {"SLLV by 33 shifts by 1", [](EeContext& c) { ee::sllv(c, 3, 2, 1); }, 33, 1, 2},
      {"SRLV amount from rs & 31", [](EeContext& c) { ee::srlv(c, 3, 2, 1); }, 0xFFFFFFFF00000024, 0x80000000, 0x08000000},
      {"SRAV by 63 shifts by 31", [](EeContext& c) { ee::srav(c, 3, 2, 1); }, 63, 0x80000000, kAll},
      {"DSLL", [](EeContext& c) { ee::dsll(c, 3, 2, 4); }, 0, 0x0F00000000000001, 0xF000000000000010},
      {"DSRL", [](EeContext& c) { ee::dsrl(c, 3, 2, 4); }, 0, 0x8000000000000000, 0x0800000000000000},
      {"DSRA", [](EeContext& c) { ee::dsra(c, 3, 2, 4); }, 0, 0x8000000000000000, 0xF800000000000000},
      {"DSLL32 by 0 shifts by 32", [](EeContext& c) { ee::dsll32(c, 3, 2, 0); }, 0, 0xFFFFFFFF, 0xFFFFFFFF00000000},
      {"DSLL32 by 31 shifts by 63", [](EeContext& c) { ee::dsll32(c, 3, 2, 31); }, 0, 1, 0x8000000000000000},
      {"DSRL32 by 0", [](EeContext& c) { ee::dsrl32(c, 3, 2, 0); }, 0, 0x8000000000000000, 0x80000000},
      {"DSRA32 by 0", [](EeContext& c) { ee::dsra32(c, 3, 2, 0); }, 0, 0x8000000000000000, 0xFFFFFFFF80000000},
      {"DSRA32 by 31", [](EeContext& c) { ee::dsra32(c, 3, 2, 31); }, 0, 0x8000000000000000, kAll},
      {"DSLLV by 65 shifts by 1", [](EeContext& c) { ee::dsllv(c, 3, 2, 1); }, 65, 0x8000000000000001, 2},
      {"DSRLV by 64 shifts by 0", [](EeContext& c) { ee::dsrlv(c, 3, 2, 1); }, 64, 0x8000000000000001, 0x8000000000000001},
      {"DSRAV by 63", [](EeContext& c) { ee::dsrav(c, 3, 2, 1); }, 63, 0x8000000000000000, kAll},
      {"SLT -1 < 1", [](EeContext& c) { ee::slt(c, 3, 1, 2); }, kAll, 1, 1},
      {"SLT 1 < -1", [](EeContext& c) { ee::slt(c, 3, 1, 2); }, 1, kAll, 0},
      {"SLT compares 64 bits", [](EeContext& c) { ee::slt(c, 3, 1, 2); }, 0, 0xFFFFFFFF, 1},
      {"SLT equal", [](EeContext& c) { ee::slt(c, 3, 1, 2); }, 7, 7, 0},
      {"SLTI negative immediate", [](EeContext& c) { ee::slti(c, 3, 1, -1); }, static_cast<u64>(-2), 0, 1},
      {"SLTI raw 0x8000 is -32768", [](EeContext& c) { ee::slti(c, 3, 1, 0x8000); }, 0, 0, 0},
      {"SLTU 1 < all ones", [](EeContext& c) { ee::sltu(c, 3, 1, 2); }, 1, kAll, 1},
      {"SLTU all ones < 1", [](EeContext& c) { ee::sltu(c, 3, 1, 2); }, kAll, 1, 0},
      {"SLTIU -1 with 0", [](EeContext& c) { ee::sltiu(c, 3, 1, -1); }, 0, 0, 1},
      {"SLTIU -1 with a 32-bit all ones", [](EeContext& c) { ee::sltiu(c, 3, 1, -1); }, 0xFFFFFFFF, 0, 1},
      {"SLTIU -1 with all ones", [](EeContext& c) { ee::sltiu(c, 3, 1, -1); }, kAll, 0, 0},
      {"SLTIU 0x8000 sign-extends first", [](EeContext& c) { ee::sltiu(c, 3, 1, 0x8000); }, 0x8000, 0, 1},
      {"MOVZ moves on zero", [](EeContext& c) { ee::movz(c, 3, 1, 2); }, 0x1122334455667788, 0, 0x1122334455667788},
      {"MOVZ tests all 64 bits", [](EeContext& c) { ee::movz(c, 3, 1, 2); }, 1, 0x100000000, kOld},
      {"MOVN moves on upper-only nonzero", [](EeContext& c) { ee::movn(c, 3, 1, 2); }, 9, 0x100000000, 9},
      {"MOVN keeps on zero", [](EeContext& c) { ee::movn(c, 3, 1, 2); }, 9, 0, kOld},
      {"MFC1 sign-extends", [](EeContext& c) { c.fpr[4] = 0x80000000; ee::mfc1(c, 3, 4); }, 0, 0, 0xFFFFFFFF80000000},
      {"MFC1 positive", [](EeContext& c) { c.fpr[4] = 0x7FFFFFFF; ee::mfc1(c, 3, 4); }, 0, 0, 0x7FFFFFFF},
      {"MTC1 then MFC1 takes the low word", [](EeContext& c) { ee::mtc1(c, 1, 4); ee::mfc1(c, 3, 4); }, 0x123456789ABCDEF0, 0, 0xFFFFFFFF9ABCDEF0},
      {"MFSA is zero-extended", [](EeContext& c) { c.sa = 15; ee::mfsa(c, 3); }, 0, 0, 15},
  };
  for (const IntCase& k : cases) {
    SCOPED_TRACE(k.name);
    EeContext c = filled();
    c.gpr[1] = {k.r1, kUp};
    c.gpr[2] = {k.r2, kUp};
    // The old value matters to the conditional moves: when MOVZ or MOVN does not move, r3 must
    // still read kOld.
    c.gpr[3] = {kOld, kUp};
    k.op(c);
    EXPECT_EQ(c.gpr[3].lo, k.expect);
    // None of these forms may touch bits 127..64 of the destination. kUp is neither all zeros nor
    // all ones, so clearing or sign-filling them would be caught.
    EXPECT_EQ(c.gpr[3].hi, kUp);
    EXPECT_EQ(c.gpr[1].lo, k.r1);
    EXPECT_EQ(c.gpr[2].lo, k.r2);
  }
}

// ---- multiply and divide, run in both pipelines --------------------------------

enum class Md { mult, multu, madd, maddu, div, divu };

// One multiply or divide together with the accumulator it starts from. Mind the order: the inputs
// are given as HI then LO, the expected values as LO then HI.
struct MdCase {
  const char* name;
  Md kind;
  u64 rs, rt;
  u64 hi_in, lo_in;
  u64 lo, hi;  // expected
};

using Md3 = void (*)(EeContext&, u32, u32, u32);
using Md2 = void (*)(EeContext&, u32, u32);

// Picks the helper by the numeric value of kind, so Md must keep the four multiply forms first and
// in the order of the first table. pipe is 0 or 1 and selects the column, the second being the
// pipeline 1 variant. Divides take no destination register, hence the separate function type.
void run_md(EeContext& c, Md kind, int pipe) {
  const Md3 three[4][2] = {{ee::mult, ee::mult1}, {ee::multu, ee::multu1}, {ee::madd, ee::madd1}, {ee::maddu, ee::maddu1}};
  const Md2 two[2][2] = {{ee::div, ee::div1}, {ee::divu, ee::divu1}};
  const int k = static_cast<int>(kind);
  if (k < 4)
    three[k][pipe](c, 3, 1, 2);
  else
    two[k - 4][pipe](c, 1, 2);
}

TEST(EeOps, MultiplyAndDivideInBothPipelines) {
  // For MADD the low words of HI and LO together form a 64-bit accumulator: HI 0 and LO 0xFFFFFFFF
  // plus 1 x 1 gives LO 0 and HI 1. Both words are written back sign-extended. Division puts the
  // quotient in LO and the remainder in HI. Dividing by zero does not fail: the dividend becomes
  // the remainder, and the quotient is -1, or 1 for a negative signed dividend. 0x80000000 / -1,
  // whose true quotient does not fit in a signed word, gives 0x80000000 with remainder 0.
  const MdCase cases[] = {
      {"MULT 0x80000000 x 2", Md::mult, 0x80000000, 2, 0, 0, 0, kAll},
      {"MULT -1 x -1", Md::mult, kAll, kAll, 0, 0, 1, 0},
      {"MULT max x max", Md::mult, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 1, 0x3FFFFFFF},
      {"MULT ignores upper words", Md::mult, 0xFFFFFFFF00000003, 0x1234567800000005, 0, 0, 15, 0},
      {"MULT LO sign-extends", Md::mult, 0x10000, 0x8000, 0, 0, 0xFFFFFFFF80000000, 0},
      {"MULTU 0xFFFFFFFF squared", Md::multu, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 0xFFFFFFFFFFFFFFFE},
      {"MULTU 0x80000000 x 2", Md::multu, 0xFFFFFFFF80000000, 2, 0, 0, 0, 1},
      {"MADD carries into HI", Md::madd, 1, 1, 0, 0xFFFFFFFF, 0, 1},
      {"MADD LO held sign-extended", Md::madd, 1, 1, 0, kAll, 0, 1},
      {"MADD negative product", Md::madd, kAll, 1, 0, 0, kAll, kAll},
      {"MADD reads only the low words of HI and LO", Md::madd, 0, 0, 0xABCD000000000001, 0x1234567800000000, 0, 1},
      {"MADD wraps into HI bit 31", Md::madd, 1, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF80000000},
      {"MADDU unsigned product", Md::maddu, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 1, 0xFFFFFFFFFFFFFFFE},
      {"MADDU wraps at 64 bits", Md::maddu, 1, 1, kAll, kAll, 0, 0},
      {"DIV 7 / 0", Md::div, 7, 0, 0, 0, kAll, 7},
      {"DIV -7 / 0", Md::div, static_cast<u64>(-7), 0, 0, 0, 1, static_cast<u64>(-7)},
      {"DIV 0 / 0", Md::div, 0, 0, 0, 0, kAll, 0},
      {"DIV 0x80000000 / -1", Md::div, 0x80000000, kAll, 0, 0, 0xFFFFFFFF80000000, 0},
      {"DIV -7 / 2 truncates", Md::div, static_cast<u64>(-7), 2, 0, 0, static_cast<u64>(-3), kAll},
      {"DIV 7 / -2", Md::div, 7, static_cast<u64>(-2), 0, 0, static_cast<u64>(-3), 1},
      {"DIV uses the low words", Md::div, 0x0000000100000064, 0xFFFFFFFF00000007, 0, 0, 14, 2},
      {"DIV 0x80000000 / 1", Md::div, 0x80000000, 1, 0, 0, 0xFFFFFFFF80000000, 0},
      {"DIVU 7 / 0", Md::divu, 7, 0, 0, 0, kAll, 7},
      {"DIVU 0x80000000 / 0", Md::divu, 0x80000000, 0, 0, 0, kAll, 0xFFFFFFFF80000000},
      {"DIVU 0x80000000 / 1", Md::divu, 0x80000000, 1, 0, 0, 0xFFFFFFFF80000000, 0},
      {"DIVU is unsigned", Md::divu, 0xFFFFFFFF, 2, 0, 0, 0x7FFFFFFF, 1},
      {"DIVU remainder sign-extends", Md::divu, 0xFFFFFFFE, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFFFFFFFFFFFE},
      {"DIVU 0xFFFFFFFF / 0x80000000", Md::divu, 0xFFFFFFFF, 0x80000000, 0, 0, 1, 0x7FFFFFFF},
  };
  for (const MdCase& k : cases) {
    // Both variants get identical inputs and must give identical results. They differ in where the
    // accumulator lives: the .lo halves of hi and lo for pipeline 0, the .hi halves for pipeline
    // 1.
    for (int pipe = 0; pipe < 2; ++pipe) {
      SCOPED_TRACE(std::string(k.name) + (pipe ? " (pipeline 1)" : " (pipeline 0)"));
      EeContext c = filled();
      c.gpr[1] = {k.rs, kUp};
      c.gpr[2] = {k.rt, kUp};
      c.gpr[3] = {kOld, kUp};
      // Taken before the accumulator inputs are stored, so the halves belonging to the other
      // pipeline can be compared with their patterns from filled().
      const Reg128 other_hi = c.hi, other_lo = c.lo;
      (pipe ? c.hi.hi : c.hi.lo) = k.hi_in;
      (pipe ? c.lo.hi : c.lo.lo) = k.lo_in;
      run_md(c, k.kind, pipe);
      EXPECT_EQ(pipe ? c.lo.hi : c.lo.lo, k.lo);
      EXPECT_EQ(pipe ? c.hi.hi : c.hi.lo, k.hi);
      // The other pipeline's halves are untouched.
      EXPECT_EQ(pipe ? c.lo.lo : c.lo.hi, pipe ? other_lo.lo : other_lo.hi);
      EXPECT_EQ(pipe ? c.hi.lo : c.hi.hi, pipe ? other_hi.lo : other_hi.hi);
      // Multiplies also copy the new LO into rd, while divides leave rd at its old value.
      const bool writes_rd = k.kind != Md::div && k.kind != Md::divu;
      EXPECT_EQ(c.gpr[3].lo, writes_rd ? k.lo : kOld);
      EXPECT_EQ(c.gpr[3].hi, kUp);
    }
  }
}

// One transfer between a general register and a half of HI or LO. Moves from HI or LO target r3;
// moves to them read r1, so r3 stays at kOld in those rows.
struct MoveCase {
  const char* name;
  void (*op)(EeContext&);
  u64 r3;       // expected
  Reg128 hi, lo;  // expected
};

TEST(EeOps, HiLoMoves) {
  // Five distinct values, so a move that picks the wrong half or the wrong register cannot match
  // by chance.
  constexpr u64 X = 0x1111222233334444, H0 = 0xA0, H1 = 0xA1, L0 = 0xB0, L1 = 0xB1;
  // The names ending in 1 work on the upper half: MTHI1 puts X in hi.hi and leaves H0 in hi.lo,
  // while MTHI does the reverse and leaves H1 in hi.hi.
  const MoveCase cases[] = {
      {"MFHI", [](EeContext& c) { ee::mfhi(c, 3); }, H0, {H0, H1}, {L0, L1}},
      {"MFLO", [](EeContext& c) { ee::mflo(c, 3); }, L0, {H0, H1}, {L0, L1}},
      {"MFHI1", [](EeContext& c) { ee::mfhi1(c, 3); }, H1, {H0, H1}, {L0, L1}},
      {"MFLO1", [](EeContext& c) { ee::mflo1(c, 3); }, L1, {H0, H1}, {L0, L1}},
      {"MTHI", [](EeContext& c) { ee::mthi(c, 1); }, kOld, {X, H1}, {L0, L1}},
      {"MTLO", [](EeContext& c) { ee::mtlo(c, 1); }, kOld, {H0, H1}, {X, L1}},
      {"MTHI1", [](EeContext& c) { ee::mthi1(c, 1); }, kOld, {H0, X}, {L0, L1}},
      {"MTLO1", [](EeContext& c) { ee::mtlo1(c, 1); }, kOld, {H0, H1}, {L0, X}},
  };
  for (const MoveCase& k : cases) {
    SCOPED_TRACE(k.name);
    EeContext c = filled();
    c.gpr[1] = {X, kUp};
    c.gpr[3] = {kOld, kUp};
    c.hi = {H0, H1};
    c.lo = {L0, L1};
    k.op(c);
    EXPECT_EQ(c.gpr[3].lo, k.r3);
    EXPECT_EQ(c.gpr[3].hi, kUp);
    EXPECT_EQ(c.hi.lo, k.hi.lo);
    EXPECT_EQ(c.hi.hi, k.hi.hi);
    EXPECT_EQ(c.lo.lo, k.lo.lo);
    EXPECT_EQ(c.lo.hi, k.lo.hi);
  }
}

// ---- FPU moves and compares: f3 = op(f1, f2), C in FCR31 ----------------------

struct FpuCase {
  const char* name;
  void (*op)(EeContext&);
  // Operands are raw bit patterns rather than floats, so the host's handling of NaN and denormals
  // cannot alter them on the way in.
  u32 fs, ft, fcr_in;
  u32 fd, fcr;  // expected
};

TEST(EeOps, FpuMovesAndCompares) {
  constexpr u32 kF = 0x5A5A5A5A;  // f3 before
  auto eq = [](EeContext& c) { ee::c_eq_s(c, 1, 2); };
  auto lt = [](EeContext& c) { ee::c_lt_s(c, 1, 2); };
  auto le = [](EeContext& c) { ee::c_le_s(c, 1, 2); };
  auto neg = [](EeContext& c) { ee::neg_s(c, 3, 1); };
  auto abs = [](EeContext& c) { ee::abs_s(c, 3, 1); };
  // The condition flag, bit 23 of FCR31.
  constexpr u32 C = 0x00800000;
  // NEG and ABS change bit 31 alone, even for denormals: 0x00000001 negated is 0x80000001. The
  // compares treat denormals as zero and ignore the sign of zero, so 0x80000001 equals 0x00400000
  // and a negative denormal is not below 0. Patterns with exponent 255 are ordered as very large
  // numbers, not as NaN, so 0x7FFFFFFF equals itself. Rows expected to be false start with the
  // flag set and rows expected to be true start with it clear, so a compare that left it alone
  // would fail.
  const FpuCase cases[] = {
      {"NEG.S of +0", neg, 0x00000000, 0, 0, 0x80000000, 0},
      {"NEG.S of -0", neg, 0x80000000, 0, 0, 0x00000000, 0},
      {"NEG.S keeps a denormal", neg, 0x00000001, 0, 0, 0x80000001, 0},
      {"NEG.S of an exponent-255 pattern", neg, 0x7FFFFFFF, 0, 0, 0xFFFFFFFF, 0},
      {"ABS.S clears the sign only", abs, 0xFF800000, 0, 0, 0x7F800000, 0},
      {"ABS.S of a positive value", abs, 0x3F800000, 0, 0, 0x3F800000, 0},
      {"ABS.S keeps a negative denormal's bits", abs, 0x80000001, 0, 0, 0x00000001, 0},
      {"MOV.S keeps the pattern", [](EeContext& c) { ee::mov_s(c, 3, 1); }, 0x00000001, 0, 0, 0x00000001, 0},
      {"LWC1 stores the raw pattern", [](EeContext& c) { ee::lwc1_result(c, 3, 0xFFFFFFFF); }, 0, 0, 0, 0xFFFFFFFF, 0},
      {"C.EQ.S -0 and a denormal", eq, 0x80000000, 0x00000001, 0, kF, C},
      {"C.EQ.S +0 and -0", eq, 0x00000000, 0x80000000, 0, kF, C},
      {"C.EQ.S denormals of both signs", eq, 0x80000001, 0x00400000, 0, kF, C},
      {"C.EQ.S 1.0 and -1.0", eq, 0x3F800000, 0xBF800000, C, kF, 0},
      {"C.EQ.S an exponent-255 pattern equals itself", eq, 0x7FFFFFFF, 0x7FFFFFFF, 0, kF, C},
      {"C.EQ.S different exponent-255 patterns", eq, 0x7F800001, 0x7F800000, C, kF, 0},
      {"C.EQ.S keeps other FCR31 bits when false", eq, 1, 0x3F800000, 0xFFFFFFFF, kF, 0xFF7FFFFF},
      {"C.EQ.S keeps the division flags when true", eq, 2, 2, 0x00030000, kF, 0x00830000},
      {"C.LT.S 0x7F800000 < 1.0 is false", lt, 0x7F800000, 0x3F800000, C, kF, 0},
      {"C.LT.S 1.0 < 0x7F800000", lt, 0x3F800000, 0x7F800000, 0, kF, C},
      {"C.LT.S -1.0 < 1.0", lt, 0xBF800000, 0x3F800000, 0, kF, C},
      {"C.LT.S -2.0 < -1.0", lt, 0xC0000000, 0xBF800000, 0, kF, C},
      {"C.LT.S -1.0 < -2.0 is false", lt, 0xBF800000, 0xC0000000, C, kF, 0},
      {"C.LT.S -0 < +0 is false", lt, 0x80000000, 0x00000000, C, kF, 0},
      {"C.LT.S negative denormal < 0 is false", lt, 0x80000001, 0x00000000, C, kF, 0},
      {"C.LT.S largest negative pattern is least", lt, 0xFFFFFFFF, 0xFF800000, 0, kF, C},
      {"C.LT.S denormal < smallest normal", lt, 0x007FFFFF, 0x00800000, 0, kF, C},
      {"C.LE.S equal", le, 0x3F800000, 0x3F800000, 0, kF, C},
      {"C.LE.S denormal <= -0", le, 0x00000005, 0x80000000, 0, kF, C},
      {"C.LE.S 1.0 <= -1.0 is false", le, 0x3F800000, 0xBF800000, 0xFFFFFFFF, kF, 0xFF7FFFFF},
      {"C.LE.S -1.0 <= 1.0", le, 0xBF800000, 0x3F800000, 0, kF, C},
  };
  for (const FpuCase& k : cases) {
    SCOPED_TRACE(k.name);
    EeContext c = filled();
    c.fpr[1] = k.fs;
    c.fpr[2] = k.ft;
    c.fpr[3] = kF;
    c.fcr31 = k.fcr_in;
    const EeContext before = c;
    k.op(c);
    EXPECT_EQ(c.fpr[3], k.fd);
    EXPECT_EQ(c.fcr31, k.fcr);
    EXPECT_EQ(c.fpr[1], k.fs);
    EXPECT_EQ(c.fpr[2], k.ft);
    // Comparing the whole array as bytes covers the integer registers at once, none of which these
    // FPU operations may change.
    EXPECT_EQ(std::memcmp(c.gpr, before.gpr, sizeof c.gpr), 0);
  }
}

// ---- branch conditions ------------------------------------------------------------

struct BranchCase {
  const char* name;
  // Takes a const context, because a branch condition just reads state; the outcome is the
  // returned bool.
  bool (*cond)(const EeContext&);
  u64 r1, r2;
  u32 fcr;
  bool taken;
};

TEST(EeOps, BranchConditions) {
  auto beq = [](const EeContext& c) { return ee::beq(c, 1, 2); };
  auto bne = [](const EeContext& c) { return ee::bne(c, 1, 2); };
  auto blez = [](const EeContext& c) { return ee::blez(c, 1); };
  auto bgtz = [](const EeContext& c) { return ee::bgtz(c, 1); };
  auto bltz = [](const EeContext& c) { return ee::bltz(c, 1); };
  auto bgez = [](const EeContext& c) { return ee::bgez(c, 1); };
  auto bc1t = [](const EeContext& c) { return ee::bc1t(c); };
  auto bc1f = [](const EeContext& c) { return ee::bc1f(c); };
  // The integer conditions look at the full 64-bit low half. 0x80000000 is therefore positive for
  // BLEZ and BLTZ, although it would be negative as a word, and 0x100000005 differs from 5. For
  // BC1T and BC1F the value 0xFF7FFFFF sets all bits except the condition flag, so testing the
  // wrong bit fails.
  const BranchCase cases[] = {
      {"BEQ equal", beq, 5, 5, 0, true},
      {"BEQ compares 64 bits", beq, 0x100000005, 5, 0, false},
      {"BEQ r0, r0", [](const EeContext& c) { return ee::beq(c, 0, 0); }, 1, 2, 0, true},
      {"BNE equal", bne, 5, 5, 0, false},
      {"BNE differs above bit 31", bne, 0x100000005, 5, 0, true},
      {"BLEZ zero", blez, 0, 0, 0, true},
      {"BLEZ negative", blez, kAll, 0, 0, true},
      {"BLEZ positive with bit 31 set", blez, 0x80000000, 0, 0, false},
      {"BGTZ zero", bgtz, 0, 0, 0, false},
      {"BGTZ most negative", bgtz, 0x8000000000000000, 0, 0, false},
      {"BGTZ 1", bgtz, 1, 0, 0, true},
      {"BLTZ negative in the upper word", bltz, 0xFFFFFFFF00000000, 0, 0, true},
      {"BLTZ bit 31 only", bltz, 0x80000000, 0, 0, false},
      {"BLTZ zero", bltz, 0, 0, 0, false},
      {"BGEZ zero", bgez, 0, 0, 0, true},
      {"BGEZ -1", bgez, kAll, 0, 0, false},
      {"BC1T with C", bc1t, 0, 0, 0x00800000, true},
      {"BC1T without C", bc1t, 0, 0, 0xFF7FFFFF, false},
      {"BC1F without C", bc1f, 0, 0, 0xFF7FFFFF, true},
      {"BC1F with C", bc1f, 0, 0, 0x00800000, false},
  };
  for (const BranchCase& k : cases) {
    SCOPED_TRACE(k.name);
    EeContext c = filled();
    c.gpr[1] = {k.r1, kUp};
    // The upper half differs from that of r1, so BEQ on equal low halves has to be taken whatever
    // bits 127..64 hold.
    c.gpr[2] = {k.r2, ~kUp};
    c.fcr31 = k.fcr;
    EXPECT_EQ(k.cond(c), k.taken);
  }
}

// ---- 128-bit forms: r3 = op(r1, r2), lane by lane ---------------------------------

struct WideCase {
  const char* name;
  // Matches the helpers' own signature, so rows name them directly and the loop can choose the
  // registers, which the aliasing check below needs.
  void (*op)(EeContext&, u32, u32, u32);
  Reg128 rs, rt;
  // Byte shift for QFSRV; the other rows leave it at 0.
  u32 sa;
  Reg128 expect;
};

TEST(EeOps, WideFormsLaneByLane) {
  // Byte n of rt is n and byte n of rs is 0x10 + n, so a result byte names the place it came from.
  const Reg128 rs = bytes({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F});
  const Reg128 rt = bytes({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F});
  const Reg128 a = {0xF0F0F0F0F0F0F0F0, 0xFFFF00000000FFFF};
  const Reg128 b = {0x0FF00FF00FF00FF0, 0x00FF00FF00FF00FF};
  // Lanes do not affect one another: in PSUBB, 0 - 1 gives 0xFF and the next lane still computes
  // 0x80 - 1 = 0x7F. PCPYLD joins the low halves, rt's at the bottom and rs's on top, so {1, 2}
  // and {3, 4} give {3, 1}. PCPYUD joins the upper halves with rs's at the bottom, giving {2, 4}.
  // PPACB keeps the low byte of every halfword, with rt filling the lower eight bytes and rs the
  // upper eight. QFSRV with SA 15 starts at the last byte of rt and continues with 15 bytes of rs.
  const WideCase cases[] = {
      {"POR", ee::por, a, b, 0, {0xFFF0FFF0FFF0FFF0, 0xFFFF00FF00FFFFFF}},
      {"PAND", ee::pand, a, b, 0, {0x00F000F000F000F0, 0x00FF0000000000FF}},
      {"PXOR", ee::pxor, a, b, 0, {0xFF00FF00FF00FF00, 0xFF0000FF00FFFF00}},
      {"PNOR", ee::pnor, a, b, 0, {0x000F000F000F000F, 0x0000FF00FF000000}},
      {"PSUBW wraps per lane", ee::psubw, words(0, 5, 0x80000000, 1), words(1, 3, 1, 2), 0,
       words(0xFFFFFFFF, 2, 0x7FFFFFFF, 0xFFFFFFFF)},
      {"PADDH wraps per lane", ee::paddh, halves({0x7FFF, 0xFFFF, 1, 0x8000, 0, 0x1234, 0xFFFF, 2}),
       halves({1, 1, 2, 0x8000, 0, 0x1111, 0xFFFF, 3}), 0,
       halves({0x8000, 0, 3, 0, 0, 0x2345, 0xFFFE, 5})},
      {"PSUBH wraps per lane", ee::psubh, halves({0, 0x8000, 5, 0, 0, 0, 0, 0x10}),
       halves({1, 1, 3, 0xFFFF, 0, 0, 0, 0x20}), 0,
       halves({0xFFFF, 0x7FFF, 2, 1, 0, 0, 0, 0xFFF0})},
      {"PSUBB borrows stay in their lane", ee::psubb, bytes({0, 0x80, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}),
       bytes({1, 1, 3, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20}), 0,
       bytes({0xFF, 0x7F, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0})},
      {"PCGTH is signed", ee::pcgth, halves({0x8000, 1, 5, 0xFFFF, 0x7FFF, 0, 0x8000, 2}),
       halves({0x7FFF, 0, 5, 0xFFFE, 0x8000, 0xFFFF, 0x8000, 3}), 0,
       halves({0, 0xFFFF, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0})},
      {"PMINH is signed", ee::pminh, halves({0x8000, 1, 5, 0xFFFF, 0x7FFF, 0, 9, 2}),
       halves({1, 0x8000, 5, 0xFFFE, 0x8000, 0xFFFF, 8, 3}), 0,
       halves({0x8000, 0x8000, 5, 0xFFFE, 0x8000, 0xFFFF, 8, 2})},
      {"PMAXH is signed", ee::pmaxh, halves({0x8000, 1, 5, 0xFFFF, 0x7FFF, 0, 9, 2}),
       halves({1, 0x8000, 5, 0xFFFE, 0x8000, 0xFFFF, 8, 3}), 0,
       halves({1, 1, 5, 0xFFFF, 0x7FFF, 0, 9, 3})},
      {"PCPYLD", ee::pcpyld, {1, 2}, {3, 4}, 0, {3, 1}},
      {"PCPYUD", ee::pcpyud, {1, 2}, {3, 4}, 0, {2, 4}},
      {"PPACB", ee::ppacb, halves({0xA110, 0xA111, 0xA112, 0xA113, 0xA114, 0xA115, 0xA116, 0xA117}),
       halves({0xB100, 0xB101, 0xB102, 0xB103, 0xB104, 0xB105, 0xB106, 0xB107}), 0,
       bytes({0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17})},
      {"QFSRV SA 0 returns rt", ee::qfsrv, rs, rt, 0, rt},
      {"QFSRV SA 15", ee::qfsrv, rs, rt, 15,
       bytes({0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E})},
      {"QFSRV SA 8", ee::qfsrv, rs, rt, 8, {rt.hi, rs.lo}},
      {"QFSRV SA 1", ee::qfsrv, rs, rt, 1,
       bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10})},
      {"QFSRV uses SA & 15", ee::qfsrv, rs, rt, 16 + 3,
       bytes({0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12})},
  };
  for (const WideCase& k : cases) {
    SCOPED_TRACE(k.name);
    EeContext c = filled();
    c.gpr[1] = k.rs;
    c.gpr[2] = k.rt;
    c.sa = k.sa;
    k.op(c, 3, 1, 2);
    EXPECT_EQ(c.gpr[3].lo, k.expect.lo);
    EXPECT_EQ(c.gpr[3].hi, k.expect.hi);
    // Operand registers unchanged; the same result when rd is an operand.
    EXPECT_EQ(std::memcmp(&c.gpr[1], &k.rs, 16), 0);
    EXPECT_EQ(std::memcmp(&c.gpr[2], &k.rt, 16), 0);
    // Repeats the operation with the destination equal to rs and then to rt. A helper that wrote
    // some lanes before it had read all of its inputs would go wrong here.
    for (u32 d : {1u, 2u}) {
      EeContext a2 = filled();
      a2.gpr[1] = k.rs;
      a2.gpr[2] = k.rt;
      a2.sa = k.sa;
      k.op(a2, d, 1, 2);
      EXPECT_EQ(a2.gpr[d].lo, k.expect.lo) << "rd = r" << d;
      EXPECT_EQ(a2.gpr[d].hi, k.expect.hi) << "rd = r" << d;
    }
  }
}

// Compares QFSRV with a plain 16-byte window sliding over rt followed by rs. At the largest shift,
// 15, the window covers cat[15] to cat[30], still inside the 32-byte array.
TEST(EeOps, QfsrvEveryShiftMatchesTheByteWindow) {
  EeContext c = filled();
  u8 cat[32];
  std::memcpy(cat, &c.gpr[2], 16);  // rt: bytes 0–15
  std::memcpy(cat + 16, &c.gpr[1], 16);  // rs: bytes 16–31
  for (u32 s = 0; s < 16; ++s) {
    SCOPED_TRACE(s);
    c.sa = s;
    ee::qfsrv(c, 3, 1, 2);
    EXPECT_EQ(std::memcmp(&c.gpr[3], cat + s, 16), 0);
  }
}

struct SaCase {
  const char* name;
  void (*op)(EeContext&);
  u64 r1;
  u32 sa;  // expected
};

TEST(EeOps, ShiftAmountRegister) {
  // MTSAB cuts 0x13 to 3, and 5 xor 3 gives 6. MTSAH keeps three bits and doubles the result to
  // get bytes: 3 gives 6, 0xF becomes 7 and then 14, and 1 xor 1 gives 0. filled() starts sa at 5,
  // which no row expects, so a helper that did nothing would fail.
  const SaCase cases[] = {
      {"MTSAB keeps rs & 15", [](EeContext& c) { ee::mtsab(c, 1, 0); }, 0x13, 3},
      {"MTSAB xors the immediate", [](EeContext& c) { ee::mtsab(c, 1, 3); }, 5, 6},
      {"MTSAB immediate alone", [](EeContext& c) { ee::mtsab(c, 0, 15); }, 0, 15},
      {"MTSAH counts halfwords as bytes", [](EeContext& c) { ee::mtsah(c, 1, 0); }, 3, 6},
      {"MTSAH keeps rs & 7", [](EeContext& c) { ee::mtsah(c, 1, 0); }, 0xF, 14},
      {"MTSAH xors the immediate", [](EeContext& c) { ee::mtsah(c, 1, 1); }, 1, 0},
      {"MTSA takes the low word", [](EeContext& c) { ee::mtsa(c, 1); }, 0xFFFFFFFF0000000B, 0xB},
  };
  for (const SaCase& k : cases) {
    SCOPED_TRACE(k.name);
    EeContext c = filled();
    c.gpr[1] = {k.r1, kUp};
    const EeContext before = c;
    k.op(c);
    EXPECT_EQ(c.sa, k.sa);
    EXPECT_EQ(std::memcmp(c.gpr, before.gpr, sizeof c.gpr), 0);
  }
  EeContext c = filled();
  c.gpr[1] = {0x0C, kUp};
  ee::mtsa(c, 1);
  ee::mfsa(c, 4);
  EXPECT_EQ(c.gpr[4].lo, 0x0Cu);
}

// ---- loads and stores: address and value extension only ---------------------------

TEST(EeOps, LoadStoreAddresses) {
  struct Case {
    u64 base;
    i32 off;
    // addr is the plain effective address; addr_q is the same address with its low four bits
    // cleared, as in 0x1F to 0x10.
    u32 addr, addr_q;
  } cases[] = {
      {0x00100000, 0x10, 0x00100010, 0x00100010},
      {0x00100000, -16, 0x000FFFF0, 0x000FFFF0},
      {0x00100000, 0xFFF0, 0x000FFFF0, 0x000FFFF0},  // raw field is negative
      {0xFFFFFFFF80001000, 0x7FFF, 0x80008FFF, 0x80008FF0},
      {0xFFFFFFF8, 0x10, 0x00000008, 0x00000000},  // wraps in 32 bits
      {0x1F, 0, 0x1F, 0x10},
  };
  // The offset counts as a signed 16-bit field and the sum is kept to 32 bits. 0xFFF0 therefore
  // means -16, and 0xFFFFFFF8 + 0x10 wraps to 8, which rounds down to 0 for a quadword.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.addr);
    EeContext c = filled();
    c.gpr[1] = {k.base, kUp};
    EXPECT_EQ(ee::addr(c, 1, k.off), k.addr);
    EXPECT_EQ(ee::addr_q(c, 1, k.off), k.addr_q);
  }
  EeContext c = filled();
  // r0 as base reads as zero, so a negative offset alone gives an address at the top of the 32-bit
  // space.
  EXPECT_EQ(ee::addr(c, 0, -4), 0xFFFFFFFCu);
}

struct ExtCase {
  const char* name;
  // The value is passed as 64 bits so that one signature fits all widths; the lambda narrows it to
  // the size the helper takes.
  void (*op)(EeContext&, u64);
  u64 value;
  u64 expect;
};

TEST(EeOps, LoadedValuesAreExtended) {
  // These helpers do not read memory; they take a value already loaded and widen it. The signed
  // forms copy the top bit of the loaded size, so LB of 0x80 gives 0xFFFFFFFFFFFFFF80 while LBU
  // gives 0x80.
  const ExtCase cases[] = {
      {"LB negative", [](EeContext& c, u64 v) { ee::lb_result(c, 3, static_cast<u8>(v)); }, 0x80, 0xFFFFFFFFFFFFFF80},
      {"LB positive", [](EeContext& c, u64 v) { ee::lb_result(c, 3, static_cast<u8>(v)); }, 0x7F, 0x7F},
      {"LBU", [](EeContext& c, u64 v) { ee::lbu_result(c, 3, static_cast<u8>(v)); }, 0x80, 0x80},
      {"LH negative", [](EeContext& c, u64 v) { ee::lh_result(c, 3, static_cast<u16>(v)); }, 0x8000, 0xFFFFFFFFFFFF8000},
      {"LHU", [](EeContext& c, u64 v) { ee::lhu_result(c, 3, static_cast<u16>(v)); }, 0xFFFF, 0xFFFF},
      {"LW negative", [](EeContext& c, u64 v) { ee::lw_result(c, 3, static_cast<u32>(v)); }, 0x80000000, 0xFFFFFFFF80000000},
      {"LWU", [](EeContext& c, u64 v) { ee::lwu_result(c, 3, static_cast<u32>(v)); }, 0x80000000, 0x80000000},
      {"LD", [](EeContext& c, u64 v) { ee::ld_result(c, 3, v); }, 0x8000000000000001, 0x8000000000000001},
  };
  for (const ExtCase& k : cases) {
    SCOPED_TRACE(k.name);
    EeContext c = filled();
    c.gpr[3] = {kOld, kUp};
    k.op(c, k.value);
    EXPECT_EQ(c.gpr[3].lo, k.expect);
    EXPECT_EQ(c.gpr[3].hi, kUp);
  }
}

// A store operand is the low part of the register at the width of the store, and the quadword form
// returns both halves. No memory is involved, so the values can be checked directly.
TEST(EeOps, StoreOperandsAndQuadwords) {
  EeContext c = filled();
  c.gpr[1] = {0x123456789ABCDEF0, 0x0FEDCBA987654321};
  EXPECT_EQ(ee::sb_operand(c, 1), 0xF0u);
  EXPECT_EQ(ee::sh_operand(c, 1), 0xDEF0u);
  EXPECT_EQ(ee::sw_operand(c, 1), 0x9ABCDEF0u);
  EXPECT_EQ(ee::sd_operand(c, 1), 0x123456789ABCDEF0u);
  const Reg128 q = ee::sq_operand(c, 1);
  EXPECT_EQ(q.lo, 0x123456789ABCDEF0u);
  EXPECT_EQ(q.hi, 0x0FEDCBA987654321u);
  EXPECT_EQ(ee::sw_operand(c, 0), 0u);
  // Loading q into another register closes the loop: both halves have to arrive, unlike the
  // narrower loads, which keep the old upper half.
  ee::lq_result(c, 5, q);
  EXPECT_EQ(c.gpr[5].lo, q.lo);
  EXPECT_EQ(c.gpr[5].hi, q.hi);
  // A pattern with exponent 255 and a nonzero mantissa, which a trip through a host float might
  // change; the helper has to hand over the raw bits.
  c.fpr[7] = 0x7F800001;
  EXPECT_EQ(ee::swc1_operand(c, 7), 0x7F800001u);
}

// ---- whole-class properties: upper halves kept, r0 never written -------------------

struct WriteOp {
  const char* name;
  void (*op)(EeContext&, u32 d);  // writes GPR d from sources r6, r7
  // Set for operations that write all 128 bits of the destination, which exempts them from the
  // upper-half check.
  bool wide;
};

// Shared by the two sweeps below, so an operation is covered by them only if it has a row here.
// The lambda fixes sources and immediates and leaves the destination open, because one test writes
// r5 and the other r0. MOVZ tests r0 and MOVN tests r7, which both sweeps set to a nonzero value,
// so both moves take place rather than skipping the write. Shifts take their value from r7, and
// the variable ones take their amount from r6.
const WriteOp kWriters[] = {
    {"ADDU", [](EeContext& c, u32 d) { ee::addu(c, d, 6, 7); }, false},
    {"ADD", [](EeContext& c, u32 d) { ee::add(c, d, 6, 7); }, false},
    {"SUBU", [](EeContext& c, u32 d) { ee::subu(c, d, 6, 7); }, false},
    {"SUB", [](EeContext& c, u32 d) { ee::sub(c, d, 6, 7); }, false},
    {"ADDIU", [](EeContext& c, u32 d) { ee::addiu(c, d, 6, 0x1234); }, false},
    {"ADDI", [](EeContext& c, u32 d) { ee::addi(c, d, 6, -1); }, false},
    {"DADDU", [](EeContext& c, u32 d) { ee::daddu(c, d, 6, 7); }, false},
    {"DADD", [](EeContext& c, u32 d) { ee::dadd(c, d, 6, 7); }, false},
    {"DSUBU", [](EeContext& c, u32 d) { ee::dsubu(c, d, 6, 7); }, false},
    {"DSUB", [](EeContext& c, u32 d) { ee::dsub(c, d, 6, 7); }, false},
    {"DADDIU", [](EeContext& c, u32 d) { ee::daddiu(c, d, 6, 7); }, false},
    {"DADDI", [](EeContext& c, u32 d) { ee::daddi(c, d, 6, 7); }, false},
    {"AND", [](EeContext& c, u32 d) { ee::and_(c, d, 6, 7); }, false},
    {"OR", [](EeContext& c, u32 d) { ee::or_(c, d, 6, 7); }, false},
    {"XOR", [](EeContext& c, u32 d) { ee::xor_(c, d, 6, 7); }, false},
    {"NOR", [](EeContext& c, u32 d) { ee::nor(c, d, 6, 7); }, false},
    {"ANDI", [](EeContext& c, u32 d) { ee::andi(c, d, 6, 0xFFFF); }, false},
    {"ORI", [](EeContext& c, u32 d) { ee::ori(c, d, 6, 1); }, false},
    {"XORI", [](EeContext& c, u32 d) { ee::xori(c, d, 6, 1); }, false},
    {"LUI", [](EeContext& c, u32 d) { ee::lui(c, d, 0x8000); }, false},
    {"SLL", [](EeContext& c, u32 d) { ee::sll(c, d, 7, 3); }, false},
    {"SRL", [](EeContext& c, u32 d) { ee::srl(c, d, 7, 3); }, false},
    {"SRA", [](EeContext& c, u32 d) { ee::sra(c, d, 7, 3); }, false},
    {"SLLV", [](EeContext& c, u32 d) { ee::sllv(c, d, 7, 6); }, false},
    {"SRLV", [](EeContext& c, u32 d) { ee::srlv(c, d, 7, 6); }, false},
    {"SRAV", [](EeContext& c, u32 d) { ee::srav(c, d, 7, 6); }, false},
    {"DSLL", [](EeContext& c, u32 d) { ee::dsll(c, d, 7, 3); }, false},
    {"DSRL", [](EeContext& c, u32 d) { ee::dsrl(c, d, 7, 3); }, false},
    {"DSRA", [](EeContext& c, u32 d) { ee::dsra(c, d, 7, 3); }, false},
    {"DSLL32", [](EeContext& c, u32 d) { ee::dsll32(c, d, 7, 3); }, false},
    {"DSRL32", [](EeContext& c, u32 d) { ee::dsrl32(c, d, 7, 3); }, false},
    {"DSRA32", [](EeContext& c, u32 d) { ee::dsra32(c, d, 7, 3); }, false},
    {"DSLLV", [](EeContext& c, u32 d) { ee::dsllv(c, d, 7, 6); }, false},
    {"DSRLV", [](EeContext& c, u32 d) { ee::dsrlv(c, d, 7, 6); }, false},
    {"DSRAV", [](EeContext& c, u32 d) { ee::dsrav(c, d, 7, 6); }, false},
    {"SLT", [](EeContext& c, u32 d) { ee::slt(c, d, 6, 7); }, false},
    {"SLTU", [](EeContext& c, u32 d) { ee::sltu(c, d, 6, 7); }, false},
    {"SLTI", [](EeContext& c, u32 d) { ee::slti(c, d, 6, 5); }, false},
    {"SLTIU", [](EeContext& c, u32 d) { ee::sltiu(c, d, 6, -1); }, false},
    {"MOVZ", [](EeContext& c, u32 d) { ee::movz(c, d, 6, 0); }, false},
    {"MOVN", [](EeContext& c, u32 d) { ee::movn(c, d, 6, 7); }, false},
    {"MULT", [](EeContext& c, u32 d) { ee::mult(c, d, 6, 7); }, false},
    {"MULTU", [](EeContext& c, u32 d) { ee::multu(c, d, 6, 7); }, false},
    {"MULT1", [](EeContext& c, u32 d) { ee::mult1(c, d, 6, 7); }, false},
    {"MULTU1", [](EeContext& c, u32 d) { ee::multu1(c, d, 6, 7); }, false},
    {"MADD", [](EeContext& c, u32 d) { ee::madd(c, d, 6, 7); }, false},
    {"MADDU", [](EeContext& c, u32 d) { ee::maddu(c, d, 6, 7); }, false},
    {"MADD1", [](EeContext& c, u32 d) { ee::madd1(c, d, 6, 7); }, false},
    {"MADDU1", [](EeContext& c, u32 d) { ee::maddu1(c, d, 6, 7); }, false},
    {"MFHI", [](EeContext& c, u32 d) { ee::mfhi(c, d); }, false},
    {"MFLO", [](EeContext& c, u32 d) { ee::mflo(c, d); }, false},
    {"MFHI1", [](EeContext& c, u32 d) { ee::mfhi1(c, d); }, false},
    {"MFLO1", [](EeContext& c, u32 d) { ee::mflo1(c, d); }, false},
    {"MFSA", [](EeContext& c, u32 d) { ee::mfsa(c, d); }, false},
    {"MFC1", [](EeContext& c, u32 d) { ee::mfc1(c, d, 9); }, false},
    {"LB", [](EeContext& c, u32 d) { ee::lb_result(c, d, 0x80); }, false},
    {"LBU", [](EeContext& c, u32 d) { ee::lbu_result(c, d, 0x80); }, false},
    {"LH", [](EeContext& c, u32 d) { ee::lh_result(c, d, 0x8000); }, false},
    {"LHU", [](EeContext& c, u32 d) { ee::lhu_result(c, d, 0x8000); }, false},
    {"LW", [](EeContext& c, u32 d) { ee::lw_result(c, d, 0x80000000); }, false},
    {"LWU", [](EeContext& c, u32 d) { ee::lwu_result(c, d, 0x80000000); }, false},
    {"LD", [](EeContext& c, u32 d) { ee::ld_result(c, d, 0x8000000000000000); }, false},
    {"LQ", [](EeContext& c, u32 d) { ee::lq_result(c, d, Reg128{1, 2}); }, true},
    {"POR", [](EeContext& c, u32 d) { ee::por(c, d, 6, 7); }, true},
    {"PAND", [](EeContext& c, u32 d) { ee::pand(c, d, 6, 7); }, true},
    {"PXOR", [](EeContext& c, u32 d) { ee::pxor(c, d, 6, 7); }, true},
    {"PNOR", [](EeContext& c, u32 d) { ee::pnor(c, d, 6, 7); }, true},
    {"PSUBW", [](EeContext& c, u32 d) { ee::psubw(c, d, 6, 7); }, true},
    {"PADDH", [](EeContext& c, u32 d) { ee::paddh(c, d, 6, 7); }, true},
    {"PSUBH", [](EeContext& c, u32 d) { ee::psubh(c, d, 6, 7); }, true},
    {"PSUBB", [](EeContext& c, u32 d) { ee::psubb(c, d, 6, 7); }, true},
    {"PCGTH", [](EeContext& c, u32 d) { ee::pcgth(c, d, 6, 7); }, true},
    {"PMINH", [](EeContext& c, u32 d) { ee::pminh(c, d, 6, 7); }, true},
    {"PMAXH", [](EeContext& c, u32 d) { ee::pmaxh(c, d, 6, 7); }, true},
    {"PCPYLD", [](EeContext& c, u32 d) { ee::pcpyld(c, d, 6, 7); }, true},
    {"PCPYUD", [](EeContext& c, u32 d) { ee::pcpyud(c, d, 6, 7); }, true},
    {"PPACB", [](EeContext& c, u32 d) { ee::ppacb(c, d, 6, 7); }, true},
    {"QFSRV", [](EeContext& c, u32 d) { ee::qfsrv(c, d, 6, 7); }, true},
};

// Runs the narrow operations with r5 as destination and then checks all 32 registers, not just r5:
// upper halves must be unchanged everywhere, and low halves everywhere but in r5.
TEST(EeOps, NarrowFormsKeepEveryUpperHalf) {
  for (const WriteOp& k : kWriters) {
    if (k.wide) continue;
    SCOPED_TRACE(k.name);
    EeContext c = filled();
    c.gpr[6].lo = 0xFFFFFFFF80000001;  // values that make the results spread into all bits
    c.gpr[7].lo = 0x0000000080000003;
    c.gpr[9].lo = 0;
    const EeContext before = c;
    k.op(c, 5);
    for (u32 i = 0; i < 32; ++i) {
      EXPECT_EQ(c.gpr[i].hi, before.gpr[i].hi) << "r" << i;
      if (i != 5) {
        EXPECT_EQ(c.gpr[i].lo, before.gpr[i].lo) << "r" << i;
      }
    }
  }
}

// Includes the wide forms, so both halves of r0 matter. The byte comparison also shows that a
// discarded result does not end up in some other register.
TEST(EeOps, NoFormWritesR0) {
  for (const WriteOp& k : kWriters) {
    SCOPED_TRACE(k.name);
    EeContext c = filled();
    c.gpr[6] = {0xFFFFFFFF80000001, 0x8000000000000001};
    c.gpr[7] = {0x0000000080000003, 0x0000000180000000};
    c.sa = 3;
    const EeContext before = c;
    k.op(c, 0);
    EXPECT_EQ(std::memcmp(c.gpr, before.gpr, sizeof c.gpr), 0);
    EXPECT_EQ(c.gpr[0].lo, 0u);
    EXPECT_EQ(c.gpr[0].hi, 0u);
  }
}

// With r0 as destination just the register copy of the product is discarded. HI and LO still
// receive it: 3 x 4 leaves 12 in LO and 0 in HI.
TEST(EeOps, WritesToR0StillUpdateHiLo) {
  EeContext c = filled();
  c.gpr[6].lo = 3;
  c.gpr[7].lo = 4;
  ee::mult(c, 0, 6, 7);
  EXPECT_EQ(c.lo.lo, 12u);
  EXPECT_EQ(c.hi.lo, 0u);
  EXPECT_EQ(c.gpr[0].lo, 0u);
}

TEST(EeOps, SyncCachePrefChangeNothing) {
  const struct {
    const char* name;
    void (*op)(EeContext&);
  } cases[] = {{"SYNC", ee::sync}, {"CACHE", ee::cache}, {"PREF", ee::pref}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EeContext c = filled();
    // A raw byte copy keeps padding too, which assigning one EeContext to another need not do, so
    // the comparison can cover the full object size.
    unsigned char before[sizeof(EeContext)];
    std::memcpy(before, &c, sizeof c);
    k.op(c);
    EXPECT_EQ(std::memcmp(&c, before, sizeof c), 0);
  }
}

}  // namespace
