/*
 * Checks the field readers and the predecoder of VU instruction words against expected values.
 * Words written out as numbers fix the bit positions independently of the encoder, and words built
 * by the encoder show that both sides agree. The tests go from immediates, registers and branch
 * targets to the fields vu_predecode() derives from an upper word, and end with the queries for
 * readers of Q and of the flags. The tests are pure computations and share no state, so their
 * order does not matter.
 */
#include "vu/vu_decode.h"

#include <gtest/gtest.h>

#include "vu/vu_asm.h"

using namespace vuasm;

namespace {

// One immediate reader applied to one word. The result is held as i64 so that signed and unsigned
// readers fit the same table without changing a value.
struct ImmCase {
  const char* name;
  u32 word;
  i64 (*extract)(u32);
  i64 expected;
};

// These wrappers give the readers, whatever their own return types, the one signature that
// ImmCase::extract needs. Widening keeps the sign of the 11-bit and 5-bit fields.
i64 imm11(u32 w) { return vu_imm11(w); }
i64 imm5(u32 w) { return vu_imm5(w); }
i64 imm15(u32 w) { return vu_imm15(w); }
i64 imm12(u32 w) { return vu_imm12(w); }
i64 imm24(u32 w) { return vu_imm24(w); }

TEST(VuDecode, ImmediateFields) {
  // Signed fields are tested on both sides of the sign bit: 0x3FF is 1023 and 0x400 is -1024. For
  // the split fields, bits 24-21 become bits 14-11 of imm15, hence 0x01E00000 gives 0x7800, and
  // bit 21 becomes bit 11 of imm12. The "ignores" rows set neighbouring bits that must not leak
  // in.
  const ImmCase cases[] = {
      {"imm11 positive", 0x000003FFu, imm11, 1023},
      {"imm11 negative", 0x00000400u, imm11, -1024},
      {"imm11 minus one", 0xFFFFFFFFu, imm11, -1},
      {"imm11 ignores bit 11", 0x00000801u, imm11, 1},
      {"imm5 positive", 15u << 6, imm5, 15},
      {"imm5 negative", 16u << 6, imm5, -16},
      {"imm5 from IADDI", IADDI(1, 2, -3), imm5, -3},
      {"imm15 low bits", 0x000007FFu, imm15, 0x7FF},
      {"imm15 high bits from 24-21", 0x01E00000u, imm15, 0x7800},
      {"imm15 from IADDIU", IADDIU(1, 2, 0x5A5A), imm15, 0x5A5A},
      {"imm12 bit 21 as bit 11", 0x00200000u, imm12, 0x800},
      {"imm12 ignores bits 24-22", 0x01C00001u, imm12, 1},
      {"imm12 from FSAND", FSAND(1, 0xFFF), imm12, 0xFFF},
      {"imm24", 0xFFFFFFFFu, imm24, 0xFFFFFF},
      {"imm24 from FCAND", FCAND(0x123456), imm24, 0x123456},
  };
  for (const ImmCase& c : cases) EXPECT_EQ(c.extract(c.word), c.expected) << c.name;
}

TEST(VuDecode, RegisterAndSelectorFields) {
  const u32 w = DIV(5, BZ, 7, BW);
  EXPECT_EQ(vu_fs(w), 5u);
  EXPECT_EQ(vu_ft(w), 7u);
  EXPECT_EQ(vu_fsf(w), 2u);
  EXPECT_EQ(vu_ftf(w), 3u);
  // The reader returns a signed value because -1 means that there is no special index, hence the
  // cast.
  EXPECT_EQ(vu_lower_special(w), static_cast<i32>(kVuDiv));
  // Integer fields keep the low four bits.
  const u32 l = IADD(3, 31, 18);
  // 31 is cut to 15 and 18 to 2, since there are 16 integer registers.
  EXPECT_EQ(vu_id(l), 3u);
  EXPECT_EQ(vu_is(l), 15u);
  EXPECT_EQ(vu_it(l), 2u);
  EXPECT_EQ(vu_lower_special(IADD(1, 2, 3)), -1);
  // 0x3FF8 + 8 + 8 = 0x4008, which the mask turns into 0x0008.
  EXPECT_EQ(vu_branch_target(0x3FF8, B(1), 0x3FFF), 0x0008u);
  // An offset of -1 cancels the step to the next pair, so the branch targets itself.
  EXPECT_EQ(vu_branch_target(0x0000, B(-1), 0x3FFF), 0x0000u);
  // 0 + 8 - 16 is negative, and the mask wraps it to the last pair, 0xFF8.
  EXPECT_EQ(vu_branch_target(0x0000, B(-2), 0x0FFF), 0x0FF8u);
}

// One upper word with the predecoded fields; unlike the immediates, all of them are compared in
// each row.
struct UpperCase {
  const char* name;
  u32 upper;
  u8 op_class;
  u8 kind;
  u8 dest;
  u8 mask;
  u8 shift;
  // 1 in the add, subtract, multiply and outer product rows, 0 for maximum, minimum, ABS,
  // conversions, CLIP and words without an operation.
  u8 flags;
};

TEST(VuDecode, UpperClasses) {
  // Two points are easy to miss. OPMSUB is encoded with mask W yet must decode to 14, as its mask
  // is forced to xyz. Unassigned codes such as 0x30 keep the mask 15 of their word although their
  // class is kVuUpNone, so a non-zero mask does not mean that something is written.
  const UpperCase cases[] = {
      {"ADDbc", ADDbc(XYZW, 3, 1, 2, BZ), kVuUpAdd, kVuOpBroadcast, 3, 15, 0, 1},
      {"SUBbc", SUBbc(X, 3, 1, 2, BW), kVuUpSub, kVuOpBroadcast, 3, 8, 0, 1},
      {"MADDbc", MADDbc(Y, 4, 1, 2, BX), kVuUpMadd, kVuOpBroadcast, 4, 4, 0, 1},
      {"MAXbc", MAXbc(XYZW, 4, 1, 2, BX), kVuUpMax, kVuOpBroadcast, 4, 15, 0, 0},
      {"MINIbc", MINIbc(XYZW, 4, 1, 2, BX), kVuUpMini, kVuOpBroadcast, 4, 15, 0, 0},
      {"MULbc", MULbc(XYZW, 4, 1, 2, BY), kVuUpMul, kVuOpBroadcast, 4, 15, 0, 1},
      {"MULq", MULq(XYZW, 5, 1), kVuUpMul, kVuOpQ, 5, 15, 0, 1},
      {"MAXi", MAXi(XYZW, 5, 1), kVuUpMax, kVuOpI, 5, 15, 0, 0},
      {"MULi", MULi(XYZW, 5, 1), kVuUpMul, kVuOpI, 5, 15, 0, 1},
      {"ADDq", ADDq(XYZW, 5, 1), kVuUpAdd, kVuOpQ, 5, 15, 0, 1},
      {"ADDi", ADDi(XYZW, 5, 1), kVuUpAdd, kVuOpI, 5, 15, 0, 1},
      {"MSUB", MSUB(XYZW, 6, 1, 2), kVuUpMsub, kVuOpVector, 6, 15, 0, 1},
      {"OPMSUB forces xyz", upper(0x2E, W, 2, 1, 6), kVuUpOpmsub, kVuOpVector, 6, 14, 0, 1},
      {"MINI", MINI(XYZW, 6, 1, 2), kVuUpMini, kVuOpVector, 6, 15, 0, 0},
      {"0x30 no operation", upper(0x30, XYZW, 1, 2, 3), kVuUpNone, 0, kVuDestNone, 15, 0, 0},
      {"ADDAbc", ADDAbc(XYZW, 1, 2, BW), kVuUpAdd, kVuOpBroadcast, kVuDestAcc, 15, 0, 1},
      {"MADDAbc", MADDAbc(XYZW, 1, 2, BW), kVuUpMadd, kVuOpBroadcast, kVuDestAcc, 15, 0, 1},
      {"ITOF12", ITOF(2, XYZW, 7, 1), kVuUpItof, kVuOpVector, 7, 15, 12, 0},
      {"FTOI15", FTOI(3, XYZW, 7, 1), kVuUpFtoi, kVuOpVector, 7, 15, 15, 0},
      {"FTOI4", FTOI(1, XYZW, 7, 1), kVuUpFtoi, kVuOpVector, 7, 15, 4, 0},
      {"MULAbc", MULAbc(XYZW, 1, 2, BX), kVuUpMul, kVuOpBroadcast, kVuDestAcc, 15, 0, 1},
      {"MULAq", MULAq(XYZW, 1), kVuUpMul, kVuOpQ, kVuDestAcc, 15, 0, 1},
      {"ABS", ABS(XYZW, 7, 1), kVuUpAbs, kVuOpVector, 7, 15, 0, 0},
      {"CLIP", CLIP(1, 2), kVuUpClip, kVuOpVector, kVuDestNone, 15, 0, 0},
      {"MULA", MULA(XYZW, 1, 2), kVuUpMul, kVuOpVector, kVuDestAcc, 15, 0, 1},
      {"OPMULA", OPMULA(1, 2), kVuUpOpmula, kVuOpVector, kVuDestAcc, 14, 0, 1},
      {"special 0x2B none", upper_special(0x2B, XYZW, 1, 2), kVuUpNone, 0, kVuDestNone, 15, 0, 0},
      {"NOP", NOP, kVuUpNone, 0, kVuDestNone, 0, 0, 0},
  };
  for (const UpperCase& c : cases) {
    const VuPredecoded d = vu_predecode(0, c.upper);
    EXPECT_EQ(d.op_class, c.op_class) << c.name;
    EXPECT_EQ(d.operand_kind, c.kind) << c.name;
    EXPECT_EQ(d.dest, c.dest) << c.name;
    EXPECT_EQ(d.mask, c.mask) << c.name;
    EXPECT_EQ(d.shift, c.shift) << c.name;
    EXPECT_EQ(d.flags, c.flags) << c.name;
  }
}

TEST(VuDecode, QReadersAndFlagReaders) {
  EXPECT_TRUE(vu_upper_reads_q(MULq(XYZW, 1, 2)));
  EXPECT_TRUE(vu_upper_reads_q(ADDq(XYZW, 1, 2)));
  EXPECT_TRUE(vu_upper_reads_q(MULAq(XYZW, 1)));
  // Built from the raw special index; 0x25 and 0x26 are neighbours, yet the first uses Q and the
  // second I.
  EXPECT_TRUE(vu_upper_reads_q(upper_special(0x25, XYZW, 0, 1)));  // MSUBAq
  EXPECT_FALSE(vu_upper_reads_q(MULi(XYZW, 1, 2)));
  EXPECT_FALSE(vu_upper_reads_q(upper_special(0x26, XYZW, 0, 1)));  // SUBAi

  EXPECT_TRUE(vu_is_flag_reader(FSAND(1, 0), NOP));
  EXPECT_TRUE(vu_is_flag_reader(FSSET(0), NOP));
  EXPECT_TRUE(vu_is_flag_reader(FMOR(1, 2), NOP));
  EXPECT_FALSE(vu_is_flag_reader(FSAND(1, 0), NOP | kIBit));  // lower word is data
  EXPECT_FALSE(vu_is_flag_reader(FCAND(1), NOP));             // clip flags: always kept
  EXPECT_FALSE(vu_is_flag_reader(FCGET(1), NOP));
}

}  // namespace
