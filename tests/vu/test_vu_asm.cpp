// The VU encoder read back through the decoder: every encoder puts its
// operands in the fields the interpreters take them from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vu/vu_asm.h"
#include "vu/vu_decode.h"

namespace {

using namespace vuasm;

// One encoded upper word and the decode it must give. Some fields count in certain rows alone:
// kind is not compared for ABS, the conversions and NOP, though it still decides whether ft is
// checked; bc counts for broadcast rows and shift for ITOF and FTOI. A 0 in the other rows is a
// filler, not an expectation.
struct UpperCase {
  const char* name;
  u32 word;
  VuUpperClass cls;
  VuOperandKind kind;
  u8 dest;  // fd, ft, kVuDestAcc or kVuDestNone
  // One bit per component, x 8, y 4, z 2 and w 1: XY is 12, XW is 9, XYZ is 14.
  u8 mask;
  // Broadcast component, 0 to 3 for BX to BW.
  u8 bc;
  // The shift after decoding, not the selector given to the encoder: selectors 0, 1, 2 and 3 come
  // back as 0, 4, 12 and 15.
  u8 shift;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// UpperCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const UpperCase& c, std::ostream* os) { *os << c.name; }

class AsmUpper : public ::testing::TestWithParam<UpperCase> {};

TEST_P(AsmUpper, DecodesToTheEncodedOperation) {
  const UpperCase& c = GetParam();
  // The lower word is the first argument here, whereas Pair and place() take the upper word first.
  // NOP_L keeps the lower half idle.
  const VuPredecoded d = vu_predecode(NOP_L, c.word);
  EXPECT_EQ(d.op_class, c.cls);
  // The NOP row fills dest with 0, but the decoder reports kVuDestNone for it, so neither dest nor
  // mask is compared.
  if (c.cls != kVuUpNone) {
    EXPECT_EQ(d.dest, c.dest);
    EXPECT_EQ(d.mask, c.mask);
  }
  // ABS and the conversions have a single source, so the operand kind says nothing about them and
  // is left out.
  if (c.cls != kVuUpNone && c.cls != kVuUpAbs && c.cls != kVuUpFtoi && c.cls != kVuUpItof) {
    EXPECT_EQ(d.operand_kind, c.kind);
  }
  if (c.kind == kVuOpBroadcast) {
    EXPECT_EQ(d.bc, c.bc);
  }
  // Shows that the selector was translated: FTOI(2, ...) has to come back as 12, not as 2.
  if (c.cls == kVuUpFtoi || c.cls == kVuUpItof) {
    EXPECT_EQ(d.shift, c.shift);
  }
  // Operand registers: fs in 15-11 (7 below), ft in 20-16 (9 below) where
  // the operation has them.
  if (c.cls != kVuUpNone) {
    EXPECT_EQ(d.fs, 7);
  }
  if (c.cls != kVuUpNone && (c.kind == kVuOpVector || c.kind == kVuOpBroadcast)) {
    EXPECT_EQ(d.ft, 9);
  }
  EXPECT_FALSE(vu_i_bit(c.word));
  EXPECT_FALSE(vu_e_bit(c.word));
}

// Stands for the accumulator in the table. Those encoders take no fd, so ADDA(XYZ, 7, 9) has one
// register fewer than ADD(XYZW, 3, 7, 9).
constexpr u8 kAcc = kVuDestAcc;
// fd 3, fs 7, ft 9 throughout; masks vary so a shifted field shows.
INSTANTIATE_TEST_SUITE_P(
    Table, AsmUpper,
    ::testing::Values(
        UpperCase{"ADD", ADD(XYZW, 3, 7, 9), kVuUpAdd, kVuOpVector, 3, 15, 0, 0},
        UpperCase{"SUB", SUB(XY, 3, 7, 9), kVuUpSub, kVuOpVector, 3, 12, 0, 0},
        UpperCase{"MUL", MUL(X, 3, 7, 9), kVuUpMul, kVuOpVector, 3, 8, 0, 0},
        UpperCase{"MADD", MADD(W, 3, 7, 9), kVuUpMadd, kVuOpVector, 3, 1, 0, 0},
        UpperCase{"MSUB", MSUB(Z, 3, 7, 9), kVuUpMsub, kVuOpVector, 3, 2, 0, 0},
        UpperCase{"MAX", MAX(XYZ, 3, 7, 9), kVuUpMax, kVuOpVector, 3, 14, 0, 0},
        UpperCase{"MINI", MINI(XW, 3, 7, 9), kVuUpMini, kVuOpVector, 3, 9, 0, 0},
        UpperCase{"OPMSUB", OPMSUB(3, 7, 9), kVuUpOpmsub, kVuOpVector, 3, 14, 0, 0},
        UpperCase{"ADDw", ADDbc(XYZW, 3, 7, 9, BW), kVuUpAdd, kVuOpBroadcast, 3, 15, 3, 0},
        UpperCase{"SUBz", SUBbc(X, 3, 7, 9, BZ), kVuUpSub, kVuOpBroadcast, 3, 8, 2, 0},
        UpperCase{"MADDy", MADDbc(Y, 3, 7, 9, BY), kVuUpMadd, kVuOpBroadcast, 3, 4, 1, 0},
        UpperCase{"MSUBw", MSUBbc(XYZW, 3, 7, 9, BW), kVuUpMsub, kVuOpBroadcast, 3, 15, 3, 0},
        UpperCase{"MAXx", MAXbc(XYZW, 3, 7, 9, BX), kVuUpMax, kVuOpBroadcast, 3, 15, 0, 0},
        UpperCase{"MINIw", MINIbc(XYZ, 3, 7, 9, BW), kVuUpMini, kVuOpBroadcast, 3, 14, 3, 0},
        UpperCase{"MULz", MULbc(XYZW, 3, 7, 9, BZ), kVuUpMul, kVuOpBroadcast, 3, 15, 2, 0},
        UpperCase{"MULq", MULq(XYZ, 3, 7), kVuUpMul, kVuOpQ, 3, 14, 0, 0},
        UpperCase{"MULi", MULi(W, 3, 7), kVuUpMul, kVuOpI, 3, 1, 0, 0},
        UpperCase{"ADDq", ADDq(X, 3, 7), kVuUpAdd, kVuOpQ, 3, 8, 0, 0},
        UpperCase{"ADDi", ADDi(X, 3, 7), kVuUpAdd, kVuOpI, 3, 8, 0, 0},
        UpperCase{"MADDq", MADDq(Y, 3, 7), kVuUpMadd, kVuOpQ, 3, 4, 0, 0},
        UpperCase{"MADDi", MADDi(Y, 3, 7), kVuUpMadd, kVuOpI, 3, 4, 0, 0},
        UpperCase{"SUBq", SUBq(Z, 3, 7), kVuUpSub, kVuOpQ, 3, 2, 0, 0},
        UpperCase{"SUBi", SUBi(Z, 3, 7), kVuUpSub, kVuOpI, 3, 2, 0, 0},
        UpperCase{"MSUBq", MSUBq(W, 3, 7), kVuUpMsub, kVuOpQ, 3, 1, 0, 0},
        UpperCase{"MSUBi", MSUBi(W, 3, 7), kVuUpMsub, kVuOpI, 3, 1, 0, 0},
        UpperCase{"MAXi", MAXi(XYZW, 3, 7), kVuUpMax, kVuOpI, 3, 15, 0, 0},
        UpperCase{"MINIi", MINIi(XYZW, 3, 7), kVuUpMini, kVuOpI, 3, 15, 0, 0},
        UpperCase{"ADDAx", ADDAbc(XYZW, 7, 9, BX), kVuUpAdd, kVuOpBroadcast, kAcc, 15, 0, 0},
        UpperCase{"SUBAw", SUBAbc(XYZ, 7, 9, BW), kVuUpSub, kVuOpBroadcast, kAcc, 14, 3, 0},
        UpperCase{"MADDAy", MADDAbc(XYZW, 7, 9, BY), kVuUpMadd, kVuOpBroadcast, kAcc, 15, 1, 0},
        UpperCase{"MSUBAz", MSUBAbc(XY, 7, 9, BZ), kVuUpMsub, kVuOpBroadcast, kAcc, 12, 2, 0},
        UpperCase{"MULAx", MULAbc(XYZW, 7, 9, BX), kVuUpMul, kVuOpBroadcast, kAcc, 15, 0, 0},
        UpperCase{"MULA", MULA(XYZW, 7, 9), kVuUpMul, kVuOpVector, kAcc, 15, 0, 0},
        UpperCase{"MULAq", MULAq(X, 7), kVuUpMul, kVuOpQ, kAcc, 8, 0, 0},
        UpperCase{"MULAi", MULAi(X, 7), kVuUpMul, kVuOpI, kAcc, 8, 0, 0},
        UpperCase{"ADDAq", ADDAq(Y, 7), kVuUpAdd, kVuOpQ, kAcc, 4, 0, 0},
        UpperCase{"MADDAq", MADDAq(Y, 7), kVuUpMadd, kVuOpQ, kAcc, 4, 0, 0},
        UpperCase{"ADDAi", ADDAi(Z, 7), kVuUpAdd, kVuOpI, kAcc, 2, 0, 0},
        UpperCase{"MADDAi", MADDAi(Z, 7), kVuUpMadd, kVuOpI, kAcc, 2, 0, 0},
        UpperCase{"SUBAq", SUBAq(W, 7), kVuUpSub, kVuOpQ, kAcc, 1, 0, 0},
        UpperCase{"MSUBAq", MSUBAq(W, 7), kVuUpMsub, kVuOpQ, kAcc, 1, 0, 0},
        UpperCase{"SUBAi", SUBAi(XY, 7), kVuUpSub, kVuOpI, kAcc, 12, 0, 0},
        UpperCase{"MSUBAi", MSUBAi(XY, 7), kVuUpMsub, kVuOpI, kAcc, 12, 0, 0},
        UpperCase{"ADDA", ADDA(XYZ, 7, 9), kVuUpAdd, kVuOpVector, kAcc, 14, 0, 0},
        UpperCase{"MADDA", MADDA(XYZ, 7, 9), kVuUpMadd, kVuOpVector, kAcc, 14, 0, 0},
        UpperCase{"SUBA", SUBA(XYZ, 7, 9), kVuUpSub, kVuOpVector, kAcc, 14, 0, 0},
        UpperCase{"MSUBA", MSUBA(XYZ, 7, 9), kVuUpMsub, kVuOpVector, kAcc, 14, 0, 0},
        UpperCase{"OPMULA", OPMULA(7, 9), kVuUpOpmula, kVuOpVector, kAcc, 14, 0, 0},
        UpperCase{"ITOF4", ITOF(1, XYZW, 9, 7), kVuUpItof, kVuOpVector, 9, 15, 0, 4},
        UpperCase{"ITOF15", ITOF(3, XY, 9, 7), kVuUpItof, kVuOpVector, 9, 12, 0, 15},
        UpperCase{"FTOI0", FTOI(0, XYZW, 9, 7), kVuUpFtoi, kVuOpVector, 9, 15, 0, 0},
        UpperCase{"FTOI4", FTOI(1, XYZ, 9, 7), kVuUpFtoi, kVuOpVector, 9, 14, 0, 4},
        UpperCase{"FTOI12", FTOI(2, X, 9, 7), kVuUpFtoi, kVuOpVector, 9, 8, 0, 12},
        UpperCase{"ABS", ABS(XYZW, 9, 7), kVuUpAbs, kVuOpVector, 9, 15, 0, 0},
        UpperCase{"CLIP", CLIP(7, 9), kVuUpClip, kVuOpVector, kVuDestNone, 15, 0, 0},
        UpperCase{"NOP", NOP, kVuUpNone, kVuOpVector, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AsmPairBits, LoiAndEndSetTheirBitsOnly) {
  const Pair loi = LOI(NOP, 0x43000000u);
  EXPECT_TRUE(vu_i_bit(loi.upper));
  EXPECT_FALSE(vu_e_bit(loi.upper));
  EXPECT_EQ(loi.lower, 0x43000000u);
  // Taking the one bit away must give back the plain operation, which proves that no other bit was
  // touched.
  EXPECT_EQ(loi.upper & ~kIBit, NOP);
  // end() works on a complete pair: it marks the upper word and must leave both the operation and
  // the lower word as they were.
  const Pair e = end({MUL(X, 1, 2, 3), IADDIU(1, 0, 4)});
  EXPECT_TRUE(vu_e_bit(e.upper));
  EXPECT_FALSE(vu_i_bit(e.upper));
  EXPECT_EQ(e.upper & ~kEBit, MUL(X, 1, 2, 3));
  EXPECT_EQ(e.lower, IADDIU(1, 0, 4));
}

// One encoded lower word and the raw fields read from it. Offsets are not part of a row; the
// ImmediatesRoundTrip test covers them.
struct LowerCase {
  const char* name;
  u32 word;
  u32 op;       // bits 31-25
  // Words outside the kVuLowerArith class have no special index and must give -1.
  i32 special;  // special index or -1
  // The field a register lands in depends on the operation, not on its place in the call. SQ(XW,
  // 5, 3, -2) has its base 3 in it and its source 5 in is, the reverse of LQ, while ISW(Y, 6, 2,
  // 1) keeps 6 in it and 2 in is, just as ILW does.
  u32 it, is;   // as the decoder reads them (low four bits)
  // Component mask with the same weights as in UpperCase; 0 for operations that take none, such as
  // branches and FMAND.
  u32 dest;
};

void PrintTo(const LowerCase& c, std::ostream* os) { *os << c.name; }

class AsmLower : public ::testing::TestWithParam<LowerCase> {};

// All five fields are compared for each row, also those the operation does not use. Their expected
// 0 catches an operand that spills into a neighbouring field.
TEST_P(AsmLower, DecodesToTheEncodedOperation) {
  const LowerCase& c = GetParam();
  EXPECT_EQ(vu_lower_op(c.word), c.op);
  EXPECT_EQ(vu_lower_special(c.word), c.special);
  EXPECT_EQ(vu_it(c.word), c.it);
  EXPECT_EQ(vu_is(c.word), c.is);
  EXPECT_EQ(vu_dest(c.word), c.dest);
}

// The rows fix which field gets which register. Two-register branches put the first in it, so
// IBEQ(9, 0, 5) gives it 9. Branches against zero put the tested register in is and leave it at 0.
// Jumps keep the address register in is and the link register in it: JALR(15, 11) gives it 15 and
// is 11. SQI and SQD swap their operands as SQ does.
INSTANTIATE_TEST_SUITE_P(
    Table, AsmLower,
    ::testing::Values(
        LowerCase{"LQ", LQ(XYZW, 5, 3, 10), kVuLq, -1, 5, 3, 15},
        LowerCase{"SQ", SQ(XW, 5, 3, -2), kVuSq, -1, 3, 5, 9},
        LowerCase{"ILW", ILW(X, 6, 2, 1), kVuIlw, -1, 6, 2, 8},
        LowerCase{"ISW", ISW(Y, 6, 2, 1), kVuIsw, -1, 6, 2, 4},
        LowerCase{"FMEQ", FMEQ(7, 8), kVuFmeq, -1, 7, 8, 0},
        LowerCase{"FMAND", FMAND(7, 8), kVuFmand, -1, 7, 8, 0},
        LowerCase{"FMOR", FMOR(7, 8), kVuFmor, -1, 7, 8, 0},
        LowerCase{"FCGET", FCGET(4), kVuFcget, -1, 4, 0, 0},
        LowerCase{"B", B(3), kVuB, -1, 0, 0, 0},
        LowerCase{"BAL", BAL(15, 3), kVuBal, -1, 15, 0, 0},
        LowerCase{"JR", JR(11), kVuJr, -1, 0, 11, 0},
        LowerCase{"JALR", JALR(15, 11), kVuJalr, -1, 15, 11, 0},
        LowerCase{"IBEQ", IBEQ(9, 0, 5), kVuIbeq, -1, 9, 0, 0},
        LowerCase{"IBNE", IBNE(7, 0, -3), kVuIbne, -1, 7, 0, 0},
        LowerCase{"IBLTZ", IBLTZ(4, 1), kVuIbltz, -1, 0, 4, 0},
        LowerCase{"IBGTZ", IBGTZ(4, 1), kVuIbgtz, -1, 0, 4, 0},
        LowerCase{"IBLEZ", IBLEZ(4, 1), kVuIblez, -1, 0, 4, 0},
        LowerCase{"IBGEZ", IBGEZ(4, 1), kVuIbgez, -1, 0, 4, 0},
        LowerCase{"MOVE", MOVE(XYZ, 4, 5), kVuLowerArith, kVuMove, 4, 5, 14},
        LowerCase{"MR32", MR32(XYZW, 4, 5), kVuLowerArith, kVuMr32, 4, 5, 15},
        LowerCase{"LQI", LQI(XYZW, 4, 5), kVuLowerArith, kVuLqi, 4, 5, 15},
        LowerCase{"SQI", SQI(XYZW, 4, 5), kVuLowerArith, kVuSqi, 5, 4, 15},
        LowerCase{"LQD", LQD(X, 4, 5), kVuLowerArith, kVuLqd, 4, 5, 8},
        LowerCase{"SQD", SQD(X, 4, 5), kVuLowerArith, kVuSqd, 5, 4, 8},
        LowerCase{"WAITQ", WAITQ, kVuLowerArith, kVuWaitq, 0, 0, 0},
        LowerCase{"MFIR", MFIR(XY, 4, 5), kVuLowerArith, kVuMfir, 4, 5, 12},
        LowerCase{"ILWR", ILWR(Z, 4, 5), kVuLowerArith, kVuIlwr, 4, 5, 2},
        LowerCase{"ISWR", ISWR(Z, 4, 5), kVuLowerArith, kVuIswr, 4, 5, 2},
        LowerCase{"RNEXT", RNEXT(XYZW, 4), kVuLowerArith, kVuRnext, 4, 0, 15},
        LowerCase{"RGET", RGET(XYZW, 4), kVuLowerArith, kVuRget, 4, 0, 15},
        LowerCase{"MFP", MFP(W, 4), kVuLowerArith, kVuMfp, 4, 0, 1},
        LowerCase{"XTOP", XTOP(4), kVuLowerArith, kVuXtop, 4, 0, 0},
        LowerCase{"XITOP", XITOP(4), kVuLowerArith, kVuXitop, 4, 0, 0},
        LowerCase{"XGKICK", XGKICK(4), kVuLowerArith, kVuXgkick, 0, 4, 0},
        LowerCase{"ESADD", ESADD(6), kVuLowerArith, kVuEsadd, 0, 6, 0},
        LowerCase{"ERSADD", ERSADD(6), kVuLowerArith, kVuErsadd, 0, 6, 0},
        LowerCase{"ELENG", ELENG(6), kVuLowerArith, kVuEleng, 0, 6, 0},
        LowerCase{"ERLENG", ERLENG(6), kVuLowerArith, kVuErleng, 0, 6, 0},
        LowerCase{"EATANxy", EATANxy(6), kVuLowerArith, kVuEatanxy, 0, 6, 0},
        LowerCase{"EATANxz", EATANxz(6), kVuLowerArith, kVuEatanxz, 0, 6, 0},
        LowerCase{"ESUM", ESUM(6), kVuLowerArith, kVuEsum, 0, 6, 0},
        LowerCase{"WAITP", WAITP, kVuLowerArith, kVuWaitp, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The single-field selectors and the immediates of the lower word.
TEST(AsmLowerFields, FieldSelectors) {
  // fs and ft are register numbers; fsf and ftf pick one component of them, 0 to 3 for x to w.
  struct Case {
    u32 word;
    i32 special;
    u32 fs, ft, fsf, ftf;
  };
  // Most operations with a single source use fs and fsf, but SQRT takes its operand from ft and
  // ftf: SQRT(4, BZ) leaves fs and fsf at 0. MTIR(7, 8, BZ) has its destination 7 in ft and its
  // source 8 in fs. Unused fields are expected to be 0.
  const Case cases[] = {
      {DIV(3, BY, 4, BW), kVuDiv, 3, 4, 1, 3},   {SQRT(4, BZ), kVuSqrt, 0, 4, 0, 2},
      {RSQRT(5, BW, 6, BX), kVuRsqrt, 5, 6, 3, 0}, {MTIR(7, 8, BZ), kVuMtir, 8, 7, 2, 0},
      {RINIT(9, BY), kVuRinit, 9, 0, 1, 0},       {RXOR(9, BW), kVuRxor, 9, 0, 3, 0},
      {ESQRT(6, BY), kVuEsqrt, 6, 0, 1, 0},       {ERSQRT(6, BZ), kVuErsqrt, 6, 0, 2, 0},
      {ERCPR(6, BW), kVuErcpr, 6, 0, 3, 0},       {ESIN(6, BX), kVuEsin, 6, 0, 0, 0},
      {EATAN(6, BY), kVuEatan, 6, 0, 1, 0},       {EEXP(6, BZ), kVuEexp, 6, 0, 2, 0},
  };
  for (const Case& c : cases) {
    // The rows have no names, so the special index identifies the one that failed.
    SCOPED_TRACE(c.special);
    EXPECT_EQ(vu_lower_special(c.word), c.special);
    EXPECT_EQ(vu_fs(c.word), c.fs);
    EXPECT_EQ(vu_ft(c.word), c.ft);
    EXPECT_EQ(vu_fsf(c.word), c.fsf);
    EXPECT_EQ(vu_ftf(c.word), c.ftf);
  }
}

TEST(AsmLowerFields, ImmediatesRoundTrip) {
  // 1023 and -1024 are the ends of the signed 11-bit range. Integer branches, loads and B share
  // the field, so one reader serves them.
  for (i32 off : {0, 1, -1, 1023, -1024, 7, -3}) {
    EXPECT_EQ(vu_imm11(IBNE(1, 0, off)), off);
    EXPECT_EQ(vu_imm11(LQ(XYZW, 1, 2, off)), off);
    EXPECT_EQ(vu_imm11(B(off)), off);
  }
  // The signed 5-bit field sits in bits 10-6, right below is, and ranges from -16 to 15. The
  // registers are read back as well because a negative value that is not cut to five bits would
  // overwrite them.
  for (i32 imm : {0, 1, -1, 15, -16}) {
    const u32 w = IADDI(3, 4, imm);
    EXPECT_EQ(vu_imm5(w), imm);
    EXPECT_EQ(vu_it(w), 3u);
    EXPECT_EQ(vu_is(w), 4u);
  }
  // The unsigned 15-bit value is split: its low 11 bits go to bits 10-0 and its high four to bits
  // 24-21, with the registers in between. 0x7FF and 0x800 lie on either side of the split; 0x4321
  // becomes 0x321 below and 8 above.
  for (u32 imm : {0u, 1u, 0xFFu, 0x7FFu, 0x800u, 0x7FFFu, 0x4321u}) {
    EXPECT_EQ(vu_imm15(IADDIU(9, 6, imm)), imm);
    EXPECT_EQ(vu_imm15(ISUBIU(9, 6, imm)), imm);
    EXPECT_EQ(vu_lower_op(ISUBIU(9, 6, imm)), kVuIsubiu);
    EXPECT_EQ(vu_it(IADDIU(9, 6, imm)), 9u);
    EXPECT_EQ(vu_is(IADDIU(9, 6, imm)), 6u);
  }
  // Bit 11 of this immediate travels alone in bit 21, above the it field, so 0x7FF and 0x800 test
  // the two parts separately and it must still read 2.
  for (u32 imm : {0u, 1u, 0x7FFu, 0x800u, 0xFFFu}) {
    EXPECT_EQ(vu_imm12(FSAND(2, imm)), imm);
    EXPECT_EQ(vu_imm12(FSEQ(2, imm)), imm);
    EXPECT_EQ(vu_imm12(FSOR(2, imm)), imm);
    EXPECT_EQ(vu_imm12(FSSET(imm)), imm);
    EXPECT_EQ(vu_it(FSAND(2, imm)), 2u);
  }
  // The clip immediates are unsigned and fill bits 23-0. 0xFFFFFF sets the whole field, and the
  // opcode check shows that nothing runs over into bits 31-25.
  for (u32 imm : {0u, 1u, 0x3FFFFu, 0xFFFFFFu, 0x800001u}) {
    EXPECT_EQ(vu_imm24(FCAND(imm)), imm);
    EXPECT_EQ(vu_imm24(FCEQ(imm)), imm);
    EXPECT_EQ(vu_imm24(FCOR(imm)), imm);
    EXPECT_EQ(vu_imm24(FCSET(imm)), imm);
    EXPECT_EQ(vu_lower_op(FCAND(imm)), kVuFcand);
  }
  // The integer arithmetic class: id in 10-6 beside it and is.
  const u32 iand = IAND(9, 6, 7);
  EXPECT_EQ(vu_lower_op(iand), kVuLowerArith);
  // Inside kVuLowerArith the low six bits choose the integer operation, so they are compared
  // directly.
  EXPECT_EQ(iand & 63u, kVuIand);
  EXPECT_EQ(vu_id(iand), 9u);
  EXPECT_EQ(vu_is(iand), 6u);
  EXPECT_EQ(vu_it(iand), 7u);
  EXPECT_EQ(IADD(1, 2, 3) & 63u, kVuIadd);
  EXPECT_EQ(ISUB(1, 2, 3) & 63u, kVuIsub);
  EXPECT_EQ(IOR(1, 2, 3) & 63u, kVuIor);
}

TEST(AsmBranches, TargetsCountPairsFromTheNextPair) {
  // The base is the pair after the branch and a pair is 8 bytes: 0x540 + 8 + 5 * 8 = 0x570.
  EXPECT_EQ(vu_branch_target(0x540, IBEQ(9, 0, 5), 0xFFF), 0x570u);
  // Backwards: 0x560 + 8 - 3 * 8 = 0x550.
  EXPECT_EQ(vu_branch_target(0x560, IBNE(9, 0, -3), 0xFFF), 0x550u);
  // The sum 0xFF8 + 8 = 0x1000 is masked with 0xFFF, so the target wraps to the start of micro
  // memory.
  EXPECT_EQ(vu_branch_target(0xFF8, B(0), 0xFFF), 0x000u);
}

TEST(AsmPlace, LowerWordFirstAndWrapping) {
  // The size equals the mask plus one. The program starts in the last pair, so if place() did not
  // wrap, its second pair would be written past the end of this buffer.
  std::vector<u8> micro(4096, 0);
  place(micro.data(), 0xFFF, 0xFF8, {{NOP, LQ(W, 22, 0, 1)}, {NOP | kEBit, NOP_L}});
  EXPECT_EQ(vu_lower_at(micro.data(), 0xFFF, 0xFF8), LQ(W, 22, 0, 1));
  EXPECT_EQ(vu_upper_at(micro.data(), 0xFFF, 0xFF8), NOP);
  EXPECT_EQ(vu_lower_at(micro.data(), 0xFFF, 0x000), NOP_L);
  // The second pair was wrapped to address 0 and must still carry its E bit there.
  EXPECT_TRUE(vu_e_bit(vu_upper_at(micro.data(), 0xFFF, 0x000)));
}

}  // namespace
