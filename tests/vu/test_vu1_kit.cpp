// The native VU1 arithmetic kit: one table of bit patterns per rule, each
// row checked on the scalar and the four-lane forms, then every operation
// as a one-instruction microprogram in the table-driven interpreter on
// seeded patterns with special values, requiring identical words.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/vu/vu1_native_fixture.h"
#include "tests/vu/vu_fixture.h"
#include "vu/native/vu1_kit.h"
#include "vu/vu_asm.h"
#include "vu/vu_interp.h"

namespace {

using namespace vu1k;

// The constants are bit patterns, not floats: the kit's operations take and return u32 words.
// Comparing words keeps +0 apart from -0 and lets a row name an exponent-255 pattern, which a
// float comparison would blur.
constexpr u32 kNegZero = 0x80000000u;
constexpr u32 kTwo = 0x40000000u;
constexpr u32 kThree = 0x40400000u;

// Scalar and four-lane forms of a one-operand rule over one lane pattern.
u32 lane0(V v) { return lane_v(v, 0); }
// Puts one word in all four lanes, so that reading lane 0 back gives the four-lane result for that
// word. Differences between lanes do not show this way; the random comparison further down reads
// each lane with its own value.
V four(u32 a) { return splat_v(a); }

// ---- operand and result condition --------------------------------------------

TEST(Vu1KitCondition, PatternsTable) {
  // The rule keeps the sign in both directions. Exponent 0 with a nonzero fraction becomes a zero
  // of the same sign (0x807FFFFF gives 0x80000000), and exponent 255 becomes the largest finite
  // value (0xFFFFFFFF gives 0xFF7FFFFF). Normal numbers, including the smallest and largest ones,
  // pass unchanged.
  struct Row {
    u32 in, want;
  } rows[] = {
      {0x00000000u, 0x00000000u}, {0x80000000u, 0x80000000u}, {0x00000001u, 0x00000000u}, {0x807FFFFFu, 0x80000000u},
      {0x00800000u, 0x00800000u}, {0x80800000u, 0x80800000u}, {0x7F7FFFFFu, 0x7F7FFFFFu}, {0x7F800000u, 0x7F7FFFFFu},
      {0x7F800001u, 0x7F7FFFFFu}, {0xFFFFFFFFu, 0xFF7FFFFFu}, {0xFF800000u, 0xFF7FFFFFu}, {0x3F800000u, 0x3F800000u},
      {0x7FC00000u, 0x7F7FFFFFu},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(cond(r.in), r.want) << std::hex << r.in;
    // The lanes hold different kinds of value: the row's word in x and z, 1.0 in y and a denormal
    // in w. A form that decided for the whole vector instead of lane by lane would change y, or
    // leave w nonzero.
    const V v = cond_v(make_v(r.in, 0x3F800000u, r.in, 0x00000001u));
    EXPECT_EQ(lane_v(v, 0), r.want) << std::hex << r.in;
    EXPECT_EQ(lane_v(v, 1), 0x3F800000u);
    EXPECT_EQ(lane_v(v, 2), r.want);
    EXPECT_EQ(lane_v(v, 3), 0u);
  }
  // flush does just the denormal half of the condition. 0x7F800001 comes back as it went in, where
  // cond gives 0x7F7FFFFF.
  EXPECT_EQ(flush(0x7F800001u), 0x7F800001u);
  EXPECT_EQ(flush(0x807FFFFFu), 0x80000000u);
}

// ---- ADD, SUB, MUL, MADD, MSUB ------------------------------------------------

enum class Op { kAdd, kSub, kMul, kMadd, kMsub };
// The accumulator goes first in madd and msub and is ignored by the other operations, whose rows
// therefore carry 0 for it. msub is acc - a * b: the row with acc 7, a 2 and b 3 expects 1.
u32 scalar_op(Op op, u32 acc, u32 a, u32 b) {
  switch (op) {
    case Op::kAdd:
      return add(a, b);
    case Op::kSub:
      return sub(a, b);
    case Op::kMul:
      return mul(a, b);
    case Op::kMadd:
      return madd(acc, a, b);
    // MSUB is handled by the default branch, so a new Op value needs its own case above; otherwise
    // it would be computed as MSUB.
    default:
      return msub(acc, a, b);
  }
}
// Four-lane counterpart of scalar_op. Its cases must stay in step with that function, because the
// table checks both against the same expected word.
V vector_op(Op op, V acc, V a, V b) {
  switch (op) {
    case Op::kAdd:
      return add_v(a, b);
    case Op::kSub:
      return sub_v(a, b);
    case Op::kMul:
      return mul_v(a, b);
    case Op::kMadd:
      return madd_v(acc, a, b);
    default:
      return msub_v(acc, a, b);
  }
}

TEST(Vu1KitArithmetic, PatternsTable) {
  // acc matters to the MADD and MSUB rows alone. want is the exact result word, so a row also
  // fixes the sign of a zero result: -0 + 0 gives +0, while -0 - 0 stays -0.
  struct Row {
    Op op;
    u32 acc, a, b, want;
  } rows[] = {
      {Op::kAdd, 0, kNegZero, 0x00000000u, 0x00000000u},  // -0 + 0 = +0
      {Op::kAdd, 0, kNegZero, kNegZero, kNegZero},
      {Op::kAdd, 0, 0x7F800001u, 0x3F800000u, 0x7F7FFFFFu},  // exponent 255 as FLT_MAX
      {Op::kAdd, 0, 0x7F7FFFFFu, 0x7F7FFFFFu, 0x7F7FFFFFu},  // overflow clamps
      {Op::kAdd, 0, 0xFF7FFFFFu, 0xFF7FFFFFu, 0xFF7FFFFFu},
      {Op::kAdd, 0, 0x7F7FFFFFu, kOne, 0x7F7FFFFFu},         // FLT_MAX + 1 stays
      {Op::kAdd, 0, 0x00000001u, 0x3F800000u, 0x3F800000u},  // denormal operand is zero
      {Op::kAdd, 0, 0x00800000u, 0x80800001u, 0x80000000u},  // denormal result -> -0
      {Op::kAdd, 0, 0x80800001u, 0x00800000u, 0x80000000u},
      {Op::kAdd, 0, 0x7F800001u, 0xFF800001u, 0x00000000u},  // FLT_MAX - FLT_MAX
      {Op::kSub, 0, kThree, kOne, kTwo},
      {Op::kSub, 0, 0x00000000u, 0x00000000u, 0x00000000u},
      {Op::kSub, 0, kNegZero, 0x00000000u, kNegZero},
      {Op::kMul, 0, 0x7F800001u, kTwo, 0x7F7FFFFFu},
      {Op::kMul, 0, 0x7F800001u, 0x00000000u, 0x00000000u},
      {Op::kMul, 0, 0x00800000u, 0x3F000000u, 0x00000000u},  // 2^-127 flushes
      {Op::kMul, 0, 0x80800000u, 0x3F000000u, 0x80000000u},
      {Op::kMul, 0, kNegZero, kOne, kNegZero},
      {Op::kMul, 0, 0x3F800001u, 0x3F800001u, 0x3F800002u},  // round to nearest
      {Op::kMadd, kOne, kTwo, kThree, 0x40E00000u},          // 1 + 6 = 7
      {Op::kMadd, 0x7F800001u, kOne, kOne, 0x7F7FFFFFu},
      {Op::kMadd, kNegZero, kNegZero, kOne, kNegZero},        // -0 + -0
      {Op::kMadd, 0x00000001u, kNegZero, kOne, 0x00000000u},  // +0 + -0
      {Op::kMsub, 0x40E00000u, kTwo, kThree, kOne},
      {Op::kMsub, 0x7F7FFFFFu, 0xFF7FFFFFu, kTwo, 0x7F7FFFFFu},
      {Op::kMsub, kOne, kOne, kOne, 0x00000000u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(r.op) << std::hex << " acc " << r.acc << " a " << r.a
                                    << " b " << r.b);
    EXPECT_EQ(scalar_op(r.op, r.acc, r.a, r.b), r.want);
    // Lanes 0 and 2 hold the row as written and are the ones checked. Lane 1 has the operands
    // swapped, which gives another answer for SUB (1 - 3 instead of 3 - 1), and lane 3 is zero, so
    // neighbouring lanes work on different numbers.
    const V v = vector_op(r.op, splat_v(r.acc), make_v(r.a, r.b, r.a, 0), make_v(r.b, r.a, r.b, 0));
    EXPECT_EQ(lane_v(v, 0), r.want);
    EXPECT_EQ(lane_v(v, 2), r.want);
    // Conditioned operands may skip the operand step.
    if (r.op == Op::kAdd) {
      // add_cv gets operands that the test has already put through cond. Its result must still be
      // conditioned: the row FLT_MAX + FLT_MAX expects the clamped 0x7F7FFFFF, and the row with a
      // denormal sum expects -0.
      EXPECT_EQ(lane0(add_cv(splat_v(cond(r.a)), splat_v(cond(r.b)))), r.want);
    }
    if (r.op == Op::kMul) {
      // The same contract for the product: 2^-126 times 0.5 must still flush to zero, although
      // both operands were normal.
      EXPECT_EQ(lane0(mul_cv(splat_v(cond(r.a)), splat_v(cond(r.b)))), r.want);
    }
  }
}

TEST(Vu1KitArithmetic, BroadcastUsesOneFieldForAllLanes) {
  const V a = make_v(kOne, kTwo, kThree, 0x40800000u);
  const V b = make_v(0x41000000u, 0x41100000u, 0x41200000u, 0x3F000000u);
  // The template argument is the field index, 3 for w. b.w is 0.5, so (1, 2, 3, 4) becomes (0.5,
  // 1, 1.5, 2); a lane-by-lane product would start with 1 * 8.
  const V r = mul_v(a, bc_v<3>(b));
  EXPECT_EQ(lane_v(r, 0), 0x3F000000u);
  EXPECT_EQ(lane_v(r, 1), kOne);
  EXPECT_EQ(lane_v(r, 2), 0x3FC00000u);
  EXPECT_EQ(lane_v(r, 3), kTwo);
  // These checks read a lane other than the source field, since a vector that was not broadcast
  // would still hold the right word in the source lane.
  EXPECT_EQ(lane_v(bc_v<0>(b), 3), 0x41000000u);
  EXPECT_EQ(lane_v(bc_v<1>(b), 0), 0x41100000u);
  EXPECT_EQ(lane_v(bc_v<2>(b), 1), 0x41200000u);
}

// ---- field masks --------------------------------------------------------------

TEST(Vu1KitMask, OtherFieldsKeepTheirBits) {
  // The old words are patterns that arithmetic would alter: exponent 255, a denormal, all ones and
  // -0. A masked write that conditioned the fields it should keep would be noticed here.
  const u32 old[4] = {0x7F800001u, 0x00000001u, 0xFFFFFFFFu, 0x80000000u};
  const u32 nw[4] = {1, 2, 3, 4};
  // Runs through all sixteen masks, from 0, which must leave the old vector whole, to 15, which
  // replaces it.
  for (u32 mask = 0; mask < 16; ++mask) {
    u32 s[4];
    std::memcpy(s, old, 16);
    write_masked(s, nw, mask);
    u32 v[4];
    store_v(v, masked_v(load_v(old), load_v(nw), mask));
    for (u32 f = 0; f < 4; ++f) {
      // Mask bits run from x down to w: 8 is x, 4 is y, 2 is z and 1 is w, hence 8 >> f for field
      // f. Mask 5 therefore takes y and w from the new vector.
      const u32 want = (mask & (8u >> f)) ? nw[f] : old[f];
      EXPECT_EQ(s[f], want) << mask << " " << f;
      EXPECT_EQ(v[f], want) << mask << " " << f;
    }
  }
  // Only z of VF31 from VF07.w.
  VuRegs r{};
  // Three fields of VF31 hold words that must survive, two of which the operand condition would
  // change. z starts as 0 from the value-initialised record.
  r.vf[31][0] = 0x7F800001u, r.vf[31][1] = 0x00000001u, r.vf[31][3] = 0xDEADBEEFu;
  r.vf[7][3] = kNegZero;
  // The sum is 0 + -0, which is +0, so z ends as 0x00000000 and not as a copy of VF07.w. Mask 2
  // restricts the write to z.
  set_vf_v(r, 31, add_v(splat_v(0), splat_v(r.vf[7][3])), 2);
  EXPECT_EQ(r.vf[31][0], 0x7F800001u);
  EXPECT_EQ(r.vf[31][1], 0x00000001u);
  EXPECT_EQ(r.vf[31][2], 0x00000000u);
  EXPECT_EQ(r.vf[31][3], 0xDEADBEEFu);
}

// ---- moves, memory and address wrap ------------------------------------------

TEST(Vu1KitMemory, AddressesWrapInside16K) {
  // vi and off count quadwords and want is a byte address. The sum is reduced to 10 bits and
  // multiplied by 16: 0x3F8 + 0xF = 0x407 becomes quadword 7, byte 0x70, and 0x123 - 0x124 = -1
  // becomes quadword 1023, byte 0x3FF0.
  struct Row {
    u32 vi;
    i32 off;
    u32 want;
  } rows[] = {
      {0, 0, 0},          {1, 0, 0x10},  {0x3FF, 1, 0},           {0xFFFF, 0, 0x3FF0},     {0, -1, 0x3FF0},
      {0x3F8, 0xF, 0x70}, {0x400, 0, 0}, {0x123, -0x124, 0x3FF0}, {0x7FFF, 0x3FF, 0x3FE0},
  };
  for (const Row& r : rows) EXPECT_EQ(addr(r.vi, r.off), r.want) << r.vi << " " << r.off;
}

TEST(Vu1KitMemory, LoadsStoresAndIntegerTransfersCopyBits) {
  alignas(16) u8 data[16384] = {};
  const u32 q[4] = {0x7F800001u, 0x00000001u, 0x1234ABCDu, 0xFFFF8001u};
  sq(data, 0xFFFF, 0, q);  // quadword 1023
  // Preset to 9, which is no word of q, so a field that the load left unwritten would fail the
  // comparison.
  u32 got[4] = {9, 9, 9, 9};
  // Base 0x3FF with offset 0 names the quadword just stored through base 0xFFFF, and the lq_v call
  // below reaches it a third way, as 0 - 1. The three spellings must agree.
  lq(got, data, 0x3FF, 0);
  for (u32 f = 0; f < 4; ++f) EXPECT_EQ(got[f], q[f]);
  u32 back[4];
  store_v(back, lq_v(data, 0, -1));
  EXPECT_EQ(std::memcmp(back, q, 16), 0);
  sq_v(data, 2, 0, load_v(q), 5);  // y and w
  EXPECT_EQ(qw(data, 2, 0)[0], 0u);
  EXPECT_EQ(qw(data, 2, 0)[1], 0x00000001u);
  EXPECT_EQ(qw(data, 2, 0)[3], 0xFFFF8001u);
  // ILW keeps the low 16 bits of the chosen field: 0x1234ABCD gives 0xABCD.
  EXPECT_EQ(ilw(data, 0x3FF, 0, 2), 0xABCDu);
  EXPECT_EQ(ilw(data, 0x3FF, 0, 3), 0x8001u);
  // Mask 9 is x and w. ISW widens the 16 bits with zeros, so 0xFFFF is stored as 0x0000FFFF, and y
  // keeps its zero. MFIR below differs: it extends the sign, turning 0x8001 into 0xFFFF8001.
  isw(data, 5, 0, 9, 0xFFFF);
  EXPECT_EQ(qw(data, 5, 0)[0], 0x0000FFFFu);
  EXPECT_EQ(qw(data, 5, 0)[1], 0u);
  EXPECT_EQ(qw(data, 5, 0)[3], 0x0000FFFFu);
  EXPECT_EQ(mtir(0xFFFF8001u), 0x8001u);
  EXPECT_EQ(mfir(0x8001), 0xFFFF8001u);
  EXPECT_EQ(mfir(0x7FFF), 0x00007FFFu);
  // Absolute value clears the sign bit and does nothing else; the exponent-255 pattern is not
  // clamped to FLT_MAX.
  EXPECT_EQ(lane0(abs_v(splat_v(0xFF800001u))), 0x7F800001u);
}

// ---- integer registers ------------------------------------------------------

TEST(Vu1KitIntegers, SixteenBitWrap) {
  EXPECT_EQ(vi_sub(0, 1), 0xFFFFu);
  EXPECT_EQ(vi_addi(0, -1), 0xFFFFu);
  EXPECT_EQ(vi_add(0xFFFF, 2), 1u);
  // The addition wraps modulo 65536 and does not saturate as a signed value: 0x7FFF + 0x7FFF is
  // 0xFFFE.
  EXPECT_EQ(vi_addi(0x7FFF, 0x7FFF), 0xFFFEu);
  EXPECT_EQ(vi_and(0xF0F0, 0x8FFF), 0x80F0u);
  EXPECT_EQ(vi_or(0x8000, 0x7FFF), 0xFFFFu);
  // A counter from 0 decremented before its test turns 65536 times.
  u16 c = 0;
  // 32 bits wide because the expected count, 65536, does not fit in 16. The first decrement takes
  // the counter from 0 to 0xFFFF, and 65535 more bring it back to 0.
  u32 turns = 0;
  do {
    c = vi_addi(c, -1);
    ++turns;
  } while (c != 0);
  EXPECT_EQ(turns, 65536u);
}

// ---- conversions ----------------------------------------------------

TEST(Vu1KitConvert, FloatToIntegerTable) {
  // shift is the number of fraction bits: the value is multiplied by 2^shift, cut toward zero and
  // limited to the signed 32-bit range. With shift 4, 1/16 gives 1 and the next smaller float
  // gives 0. With shift 12, 2^23 would need 2^35 and so gives 0x7FFFFFFF. Exponent-255 patterns
  // saturate by their sign.
  struct Row {
    u32 shift, in, want;
  } rows[] = {
      {0, 0x3FFFFFFFu, 1},
      {0, 0xBFFFFFFFu, 0xFFFFFFFFu},
      {0, 0x3F7FFFFFu, 0},
      {0, 0x4F000000u, 0x7FFFFFFFu},
      {0, 0xCF000000u, 0x80000000u},
      {0, 0xCF000001u, 0x80000000u},
      {0, 0x7F800001u, 0x7FFFFFFFu},
      {0, 0xFF800001u, 0x80000000u},
      {0, 0x00000001u, 0},
      {4, 0x4D000000u, 0x7FFFFFFFu},  // 2^27
      {4, 0xCD000000u, 0x80000000u},  // exactly -2^27
      {4, 0xCD000001u, 0x80000000u},
      {4, 0x4CFFFFFFu, 0x7FFFFF80u},
      {4, 0x3D800000u, 1},
      {4, 0xBD800000u, 0xFFFFFFFFu},
      {4, 0x3D7FFFFFu, 0},
      {12, 0x3F800000u, 0x1000},
      {12, 0x46FFFFFEu, 0x07FFFFF0u},
      {12, 0x47000000u, 0x08000000u},
      {12, 0x4B000000u, 0x7FFFFFFFu},
      {15, 0x3F000000u, 0x4000},
      {15, 0xC7800000u, 0x80000000u},
      {15, 0x38000000u, 1},
  };
  for (const Row& r : rows) {
    u32 s = 0;
    V v{};
    switch (r.shift) {
      case 0:
        s = ftoi0(r.in), v = ftoi0_v(four(r.in));
        break;
      case 4:
        s = ftoi4(r.in), v = ftoi4_v(four(r.in));
        break;
      case 12:
        s = ftoi12(r.in), v = ftoi12_v(four(r.in));
        break;
      // Shift 15 is the default branch, so a row with a new shift would be checked against the
      // 15-bit forms unless it gets its own case.
      default:
        s = ftoi15(r.in), v = ftoi15_v(four(r.in));
        break;
    }
    EXPECT_EQ(s, r.want) << r.shift << " " << std::hex << r.in;
    EXPECT_EQ(lane0(v), r.want) << r.shift << " " << std::hex << r.in;
  }
}

TEST(Vu1KitConvert, IntegerToFloatTruncatesTowardZero) {
  // A float has 24 significant bits, and longer integers lose the rest without rounding.
  // 0x01000003 needs 25 bits; dropping the lowest leaves 0x01000002, which is 0x4B800001. The cut
  // is toward zero on the negative side too: 0xFEFFFFFD, the negative of that number, gives the
  // same magnitude.
  struct Row {
    u32 shift, in, want;
  } rows[] = {
      {0, 0, 0},
      {0, 1, 0x3F800000u},
      {0, 0xFFFFFFFFu, 0xBF800000u},
      {0, 0x01000000u, 0x4B800000u},
      {0, 0x01000003u, 0x4B800001u},  // round to nearest would give ...02
      {0, 0xFEFFFFFDu, 0xCB800001u},
      {0, 0x7FFFFFFFu, 0x4EFFFFFFu},  // round to nearest would give 2^31
      {0, 0x80000000u, 0xCF000000u},
      {0, 0x80000001u, 0xCEFFFFFFu},
      {0, 0x00FFFFFFu, 0x4B7FFFFFu},
      {0, 0x01000001u, 0x4B800000u},
      {0, 0x0FFFFFFFu, 0x4D7FFFFFu},
      {4, 0x01000003u, 0x49800001u},  // ITOF0 x 0.0625
      {4, 1, 0x3D800000u},
      {4, 0x80000000u, 0xCD000000u},
      {12, 0x1000, 0x3F800000u},
      {12, 0x7FFFFFFFu, 0x48FFFFFFu},
      {15, 1, 0x38000000u},
      {15, 0xFFFF8000u, 0xBF800000u},
  };
  for (const Row& r : rows) {
    u32 s = 0;
    V v{};
    switch (r.shift) {
      case 0:
        s = itof0(r.in), v = itof0_v(four(r.in));
        break;
      case 4:
        s = itof4(r.in), v = itof4_v(four(r.in));
        break;
      case 12:
        s = itof12(r.in), v = itof12_v(four(r.in));
        break;
      // As in the table above, the default branch stands for shift 15.
      default:
        s = itof15(r.in), v = itof15_v(four(r.in));
        break;
    }
    EXPECT_EQ(s, r.want) << r.shift << " " << std::hex << r.in;
    EXPECT_EQ(lane0(v), r.want) << r.shift << " " << std::hex << r.in;
  }
}

TEST(Vu1KitConvert, FourLaneFormsMatchScalarOnRandomWords) {
  // A fixed seed keeps the sequence the same in each run, so a failing word can be reproduced.
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    u32 w[4];
    for (u32& x : w) x = vu1test::special_word(rng);
    // Integers with every bit length.
    w[3] = rng() >> (rng() % 32);
    const V v = load_v(w);
    for (u32 f = 0; f < 4; ++f) {
      ASSERT_EQ(lane_v(ftoi0_v(v), f), ftoi0(w[f])) << std::hex << w[f];
      ASSERT_EQ(lane_v(ftoi4_v(v), f), ftoi4(w[f])) << std::hex << w[f];
      ASSERT_EQ(lane_v(ftoi12_v(v), f), ftoi12(w[f])) << std::hex << w[f];
      ASSERT_EQ(lane_v(ftoi15_v(v), f), ftoi15(w[f])) << std::hex << w[f];
      ASSERT_EQ(lane_v(itof0_v(v), f), itof0(w[f])) << std::hex << w[f];
      ASSERT_EQ(lane_v(itof4_v(v), f), itof4(w[f])) << std::hex << w[f];
      ASSERT_EQ(lane_v(itof12_v(v), f), itof12(w[f])) << std::hex << w[f];
      ASSERT_EQ(lane_v(itof15_v(v), f), itof15(w[f])) << std::hex << w[f];
      ASSERT_EQ(lane_v(cond_v(v), f), cond(w[f])) << std::hex << w[f];
      ASSERT_EQ(lane_v(max0_v(v), f), max0(w[f])) << std::hex << w[f];
      // key returns a value that is cast here because lane_v hands lanes back as u32; the
      // comparison is of the bits.
      ASSERT_EQ(lane_v(key_v(v), f), static_cast<u32>(key(w[f]))) << std::hex << w[f];
      // o is the next word in a circle and vo is the vector turned by one lane, so lane f of vo
      // equals o. For f = 3 both are w[0]. If one is changed, the other must follow.
      const u32 o = w[(f + 1) & 3];
      const V vo = make_v(w[1], w[2], w[3], w[0]);
      ASSERT_EQ(lane_v(add_v(v, vo), f), add(w[f], o));
      ASSERT_EQ(lane_v(sub_v(v, vo), f), sub(w[f], o));
      ASSERT_EQ(lane_v(mul_v(v, vo), f), mul(w[f], o));
      // The neighbour serves as accumulator and as second factor, so this checks o + w[f] * o; the
      // MSUB line checks o - w[f] * o.
      ASSERT_EQ(lane_v(madd_v(vo, v, vo), f), madd(o, w[f], o));
      ASSERT_EQ(lane_v(msub_v(vo, v, vo), f), msub(o, w[f], o));
      ASSERT_EQ(lane_v(mini_v(v, vo), f), mini(w[f], o));
      ASSERT_EQ(lane_v(max_v(v, vo), f), max(w[f], o));
    }
    // Outside the lane loop because the judgement is one value for the vector. The limit is passed
    // separately, as w[3].
    ASSERT_EQ(clip_judge_v(v, w[3]), clip_judge(w[0], w[1], w[2], w[3]));
  }
}

// ---- division -------------------------------------------------------------

TEST(Vu1KitDivide, PatternsTable) {
  // A zero or denormal divisor gives magnitude 0x7FFFFFFF, with a sign that is the product of both
  // signs: -1 over a negative denormal is positive. In the status word a division clears 0x10 and
  // 0x20, then sets 0x20 for a zero divisor, and leaves the rest: 0xFCF becomes 0xFEF, while 1/3
  // takes 0x030 to 0.
  struct Row {
    u32 a, b, status_in, want, status_out;
  } rows[] = {
      {0x00000000u, 0x00000000u, 0x000u, 0x7FFFFFFFu, 0x020u},  // 0/0: D, not I
      {0x80000000u, 0x00000000u, 0x010u, 0xFFFFFFFFu, 0x020u},
      {kOne, 0x80000000u, 0x000u, 0xFFFFFFFFu, 0x020u},
      {0xBF800000u, 0x807FFFFFu, 0xFCFu, 0x7FFFFFFFu, 0xFEFu},  // denormal divisor is zero
      {kOne, kThree, 0x030u, 0x3EAAAAAAu, 0x000u},              // truncated, not ...AB
      {0x00000000u, kThree, 0x020u, 0x00000000u, 0x000u},
      {0x80000000u, kThree, 0x000u, 0x80000000u, 0x000u},
      {0x00000001u, 0xC0400000u, 0x000u, 0x80000000u, 0x000u},  // denormal dividend
      {0x7F800001u, kOne, 0x000u, 0x7F800001u, 0x000u},         // exponent 255 not clamped
      {0x7F800001u, 0x3F000000u, 0xFC0u, 0x7FFFFFFFu, 0xFC0u},  // double exponent 0x480
      {0xFF7FFFFFu, 0x3F000000u, 0x000u, 0xFFFFFFFFu, 0x000u},
      {0x00800000u, 0x40000000u, 0x000u, 0x00000000u, 0x000u},  // below 0x381
      {0x80800000u, 0x3FFFFFFFu, 0x000u, 0x80000000u, 0x000u},
      {0x00800000u, 0x3F000000u, 0x000u, 0x01000000u, 0x000u},
      {kTwo, 0x7F800001u, 0x000u, 0x00000000u, 0x000u},
      {0x40E00000u, 0xC0000000u, 0x000u, 0xC0600000u, 0x000u},
  };
  for (const Row& r : rows) {
    // div reads and rewrites the status through this argument, so each row starts from its own
    // copy.
    u32 st = r.status_in;
    EXPECT_EQ(div(r.a, r.b, st), r.want) << std::hex << r.a << " / " << r.b;
    EXPECT_EQ(st, r.status_out) << std::hex << r.a << " / " << r.b;
  }
}

// ---- CLIP -------------------------------------------------------------------

TEST(Vu1KitClip, JudgementAndHistory) {
  // Two bits per axis, the upper limit first: 0x01 and 0x02 for x, 0x04 and 0x08 for y, 0x10 and
  // 0x20 for z. The point (-2, 2, -2) against 1 sets 0x02, 0x04 and 0x20, which is 0x26. The limit
  // is the magnitude of w, and the comparison is strict.
  struct Row {
    u32 x, y, z, w, want;
  } rows[] = {
      {0x40000000u, 0xC0000000u, 0x00000000u, kOne, 0x09u},         // x > w, y < -w
      {kOne, 0xBF800000u, kOne, kOne, 0x00u},                       // equal is inside
      {kOne, 0xBF800000u, kOne, 0xBF800000u, 0x00u},                // |w|
      {0x7F800001u, 0x7F7FFFFFu, 0xFF800001u, 0x7F7FFFFFu, 0x21u},  // exponent 255 above FLT_MAX
      {0x00000001u, 0x80000001u, 0x00000000u, 0x00000000u, 0x00u},  // denormals are zeros
      {0x00800000u, 0x80800000u, 0x00000000u, 0x00000001u, 0x09u},  // w of exponent 0 is 0
      {0x80000000u, 0x00000000u, 0x3F800001u, kOne, 0x10u},
      {0xC0000000u, 0x40000000u, 0xC0000000u, kOne, 0x26u},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(clip_judge(r.x, r.y, r.z, r.w), r.want) << std::hex << r.x << " " << r.y << " " << r.z;
    // The w lane is filled with ones to show that it plays no part; the limit comes from the
    // second argument.
    EXPECT_EQ(clip_judge_v(make_v(r.x, r.y, r.z, 0xFFFFFFFFu), r.w), r.want);
  }
  // The history holds four judgements of six bits. A new one shifts the older ones up by 6 and
  // enters at the bottom, and what passes bit 23 is lost: 0x0FC0C3 becomes 0xF030C0. Bits above 23
  // in the old value do not come back either, as the 0xFF000000 row shows.
  EXPECT_EQ(clip_next(0x000000u, 0x3Fu), 0x00003Fu);
  EXPECT_EQ(clip_next(0xFFFFFFu, 0x01u), 0xFFFFC1u);
  EXPECT_EQ(clip_next(0x0FC0C3u, 0x00u), 0xF030C0u);
  EXPECT_EQ(clip_next(0xFF000000u, 0x02u), 0x000002u);
  const u32 v[4] = {0x40000000u, 0, 0, 0};
  // Judgement and shift in one call: 2 > 1 on x gives 0x01, and the earlier 0x01 moves to 0x40,
  // together 0x41.
  EXPECT_EQ(clip(0x000001u, v, kOne), 0x000041u);
}

// ---- MINI and MAX ------------------------------------------------------------

TEST(Vu1KitMinMax, KeysAndTies) {
  // The comparison uses keys, not float values. Denormals and both zeros share one key, and on a
  // tie the first operand is returned with its own bits, so swapping the operands can change the
  // result word. Exponent-255 patterns are not clamped: they rank beyond FLT_MAX on either side
  // and are returned as they are.
  struct Row {
    u32 a, b, want_mini, want_max;
  } rows[] = {
      {0x80000000u, 0x00000000u, 0x80000000u, 0x80000000u},  // equal keys keep the first
      {0x00000000u, 0x80000000u, 0x00000000u, 0x00000000u},
      {0x7F800001u, 0x7F7FFFFFu, 0x7F7FFFFFu, 0x7F800001u},
      {0xFF800001u, 0xFF7FFFFFu, 0xFF800001u, 0xFF7FFFFFu},
      {0x00000001u, 0x80000002u, 0x00000001u, 0x00000001u},
      {0xBF800000u, kOne, 0xBF800000u, kOne},
      {kTwo, kOne, kOne, kTwo},
      {0xC0000000u, 0xBF800000u, 0xC0000000u, 0xBF800000u},
      {0x00800000u, 0x00000000u, 0x00000000u, 0x00800000u},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(mini(r.a, r.b), r.want_mini) << std::hex << r.a << " " << r.b;
    EXPECT_EQ(max(r.a, r.b), r.want_max) << std::hex << r.a << " " << r.b;
    EXPECT_EQ(lane0(mini_v(four(r.a), four(r.b))), r.want_mini);
    EXPECT_EQ(lane0(max_v(four(r.a), four(r.b))), r.want_max);
  }
  // max0 behaves as MAX with +0 as the second operand. A negative normal number becomes
  // 0x00000000, but -0 and negative denormals tie with zero and therefore keep their bits, so the
  // result can still have its sign bit set.
  struct Row0 {
    u32 in, want;
  } zero_rows[] = {
      {0x80000000u, 0x80000000u}, {0x807FFFFFu, 0x807FFFFFu}, {0x00000001u, 0x00000001u}, {0xBF800000u, 0x00000000u},
      {0xFF800001u, 0x00000000u}, {0x7F800001u, 0x7F800001u}, {0x80800000u, 0x00000000u}, {kOne, kOne},
  };
  for (const Row0& r : zero_rows) {
    EXPECT_EQ(max0(r.in), r.want) << std::hex << r.in;
    EXPECT_EQ(lane0(max0_v(four(r.in))), r.want) << std::hex << r.in;
  }
}

// ---- EFU -------------------------------------------------------------------

TEST(Vu1KitEfu, ReciprocalLengthAndAngles) {
  struct Row {
    u32 x, y, z, want;
  } rows[] = {
      {0, 0, 0, 0x7F7FC99Eu},
      {0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7F7FC99Eu},  // denormals are zeros
      {0x40400000u, 0x40800000u, 0, 0x3E4CCCCDu},            // 1/5
      {kOne, 0, 0, kOne},
      {0x7F800001u, 0, 0, 0x00000000u},  // FLT_MAX squared overflows
  };
  for (const Row& r : rows) EXPECT_EQ(erleng(r.x, r.y, r.z), r.want) << std::hex << r.x << " " << r.y << " " << r.z;
  // The fields are given as x then y, while atan2 takes y first. These operands are equal, so it
  // is the two lines below that fix the order: x = -1 with a denormal z, taken as 0, is the angle
  // of (-1, 0), which is pi.
  EXPECT_EQ(eatanxy(kOne, kOne), u(std::atan2(1.0f, 1.0f)));
  EXPECT_EQ(eatanxz(0xBF800000u, 0x00000001u), u(std::atan2(0.0f, -1.0f)));
  // Exponent-255 operands are taken as plus and minus FLT_MAX, which gives a proper angle of
  // -pi/4.
  EXPECT_EQ(eatanxy(0x7F800001u, 0xFF800001u), u(std::atan2(-3.4028235e38f, 3.4028235e38f)));
}

// ---- MAC and status ------------------------------------------------------

TEST(Vu1KitFlags, MacAndStatusBitPositions) {
  // MAC has one group of four bits per condition, x highest in each: zero in bits 0 to 3, sign in
  // 4 to 7, overflow in 12 to 15. Status sums the groups up in its low bits, 1, 2 and 8, and adds
  // the same bits shifted by 6 to those already there. A -0 gives zero and sign, 3, so status
  // gains 0x0C3.
  struct Row {
    u32 res[4];
    u32 mask, status_in, want_mac, want_status;
  } rows[] = {
      {{0, 0, 0, 0}, 0xF, 0x000u, 0x000Fu, 0x041u},
      {{0x80000000u, kOne, kOne, kOne}, 0xF, 0x000u, 0x0088u, 0x0C3u},  // x: zero and sign
      {{kOne, kOne, kOne, 0xBF800000u}, 0xF, 0x000u, 0x0010u, 0x082u},  // w sign in bit 4
      {{kOne, 0, kOne, kOne}, 0xF, 0xFFFFFFFFu, 0x0004u, 0xFF1u},       // bits 4-11 kept
      {{kOne, 0, kOne, kOne}, 0xB, 0x030u, 0x0000u, 0x030u},            // y outside the mask
      {{0, 0x80000000u, 0, 0}, 0x4, 0x00Fu, 0x0044u, 0x0C3u},
      {{0x7FFFFFFFu, kOne, kOne, kOne}, 0x8, 0x000u, 0x8000u, 0x208u},
      {{kOne, kOne, 0x80000000u, kOne}, 0x2, 0xC00u, 0x0022u, 0xCC3u},
  };
  for (const Row& r : rows) {
    VuRegs regs{};
    regs.status = r.status_in;
    // Starts with all bits set to show that MAC is replaced, not accumulated: with the zero in y
    // outside mask 0xB, the expected value is 0.
    regs.mac = 0xFFFFu;
    mac_status(regs, r.res, r.mask);
    EXPECT_EQ(regs.mac, r.want_mac) << r.mask;
    EXPECT_EQ(regs.status, r.want_status) << r.mask;
  }
}

// ---- the interpreter: one-instruction microprograms --------------------------------------

// fs VF01, ft VF02, fd VF03; ACC, I and Q seeded.
struct UpperCase {
  const char* name;
  u32 upper;
  // Both callbacks read operands from in, the state before the instruction, and write their
  // prediction to out, which the test prepares as a copy of in. They should touch just the fields
  // the instruction writes, since the rest of VF03 and ACC is compared as well.
  std::function<void(const VuRegs& in, VuRegs& out)> scalar;
  std::function<void(const VuRegs& in, VuRegs& out)> lanes;
};

// Calls f with the index of each field named in the mask and leaves the other words of dst alone;
// bit 8 stands for index 0, x. f runs before the function returns, so callers can pass lambdas
// that capture by reference.
template <typename F>
void each_field(u32 mask, u32* dst, F f) {
  for (u32 i = 0; i < 4; ++i)
    if (mask & (8u >> i)) dst[i] = f(i);
}

// Builds the table of encoded instructions with their two predictions. Operands are VF01 and VF02
// and the result goes to VF03 or ACC; the encoding and both callbacks of an entry must name the
// same registers, broadcast field and mask.
std::vector<UpperCase> upper_cases() {
  using namespace vuasm;
  std::vector<UpperCase> c;
  // The masks are all fields, x alone, y with w, z alone, and y, z, w. Together they have each
  // field both written and left out.
  for (u32 mask : {15u, 8u, 5u, 2u, 7u}) {
    auto vf = [](const VuRegs& r, u32 n) { return load_v(r.vf[n]); };
    // The mask is captured by value because the callbacks are stored in the table and run long
    // after this loop iteration has ended.
    auto put = [mask](VuRegs& o, u32 n, V v) { set_vf_v(o, n, v, mask); };
    // ACC is not one of the VF registers, so set_vf_v cannot write it; the merge with the old
    // fields is done here instead.
    auto put_acc = [mask](VuRegs& o, V v) { store_v(o.acc, masked_v(load_v(o.acc), v, mask)); };
    c.push_back({"ADD", ADD(mask, 3, 1, 2),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return add(i.vf[1][f], i.vf[2][f]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, add_v(vf(i, 1), vf(i, 2))); }});
    c.push_back({"SUB", SUB(mask, 3, 1, 2),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return sub(i.vf[1][f], i.vf[2][f]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, sub_v(vf(i, 1), vf(i, 2))); }});
    c.push_back({"MUL", MUL(mask, 3, 1, 2),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return mul(i.vf[1][f], i.vf[2][f]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, mul_v(vf(i, 1), vf(i, 2))); }});
    c.push_back({"MADD", MADD(mask, 3, 1, 2),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return madd(i.acc[f], i.vf[1][f], i.vf[2][f]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, madd_v(load_v(i.acc), vf(i, 1), vf(i, 2))); }});
    c.push_back({"MSUB", MSUB(mask, 3, 1, 2),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return msub(i.acc[f], i.vf[1][f], i.vf[2][f]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, msub_v(load_v(i.acc), vf(i, 1), vf(i, 2))); }});
    // In the broadcast forms the second operand's index is fixed, here 3 for w, while f still
    // walks through the fields of VF01 and the destination.
    c.push_back({"ADDw", ADDbc(mask, 3, 1, 2, BW),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return add(i.vf[1][f], i.vf[2][3]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, add_v(vf(i, 1), bc_v<3>(vf(i, 2)))); }});
    c.push_back({"SUBx", SUBbc(mask, 3, 1, 2, BX),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return sub(i.vf[1][f], i.vf[2][0]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, sub_v(vf(i, 1), bc_v<0>(vf(i, 2)))); }});
    c.push_back({"MULy", MULbc(mask, 3, 1, 2, BY),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return mul(i.vf[1][f], i.vf[2][1]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, mul_v(vf(i, 1), bc_v<1>(vf(i, 2)))); }});
    c.push_back({"MADDz", MADDbc(mask, 3, 1, 2, BZ),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return madd(i.acc[f], i.vf[1][f], i.vf[2][2]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, madd_v(load_v(i.acc), vf(i, 1), bc_v<2>(vf(i, 2)))); }});
    c.push_back({"MSUBw", MSUBbc(mask, 3, 1, 2, BW),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return msub(i.acc[f], i.vf[1][f], i.vf[2][3]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, msub_v(load_v(i.acc), vf(i, 1), bc_v<3>(vf(i, 2)))); }});
    c.push_back(
        {"MULi", MULi(mask, 3, 1),
         [=](const VuRegs& i, VuRegs& o) { each_field(mask, o.vf[3], [&](u32 f) { return mul(i.vf[1][f], i.i); }); },
         [=](const VuRegs& i, VuRegs& o) { put(o, 3, mul_v(vf(i, 1), splat_v(i.i))); }});
    c.push_back(
        {"ADDq", ADDq(mask, 3, 1),
         [=](const VuRegs& i, VuRegs& o) { each_field(mask, o.vf[3], [&](u32 f) { return add(i.vf[1][f], i.q); }); },
         [=](const VuRegs& i, VuRegs& o) { put(o, 3, add_v(vf(i, 1), splat_v(i.q))); }});
    c.push_back(
        {"MULq", MULq(mask, 3, 1),
         [=](const VuRegs& i, VuRegs& o) { each_field(mask, o.vf[3], [&](u32 f) { return mul(i.vf[1][f], i.q); }); },
         [=](const VuRegs& i, VuRegs& o) { put(o, 3, mul_v(vf(i, 1), splat_v(i.q))); }});
    // The accumulator forms have no destination register: the result goes to ACC, and VF03 must
    // come out unchanged.
    c.push_back({"MULA", MULA(mask, 1, 2),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.acc, [&](u32 f) { return mul(i.vf[1][f], i.vf[2][f]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put_acc(o, mul_v(vf(i, 1), vf(i, 2))); }});
    c.push_back({"MADDAx", MADDAbc(mask, 1, 2, BX),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.acc, [&](u32 f) { return madd(i.acc[f], i.vf[1][f], i.vf[2][0]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put_acc(o, madd_v(load_v(i.acc), vf(i, 1), bc_v<0>(vf(i, 2)))); }});
    c.push_back({"MINI", MINI(mask, 3, 1, 2),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return mini(i.vf[1][f], i.vf[2][f]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, mini_v(vf(i, 1), vf(i, 2))); }});
    c.push_back({"MAX", MAX(mask, 3, 1, 2),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return max(i.vf[1][f], i.vf[2][f]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, max_v(vf(i, 1), vf(i, 2))); }});
    c.push_back({"MINIy", MINIbc(mask, 3, 1, 2, BY),
                 [=](const VuRegs& i, VuRegs& o) {
                   each_field(mask, o.vf[3], [&](u32 f) { return mini(i.vf[1][f], i.vf[2][1]); });
                 },
                 [=](const VuRegs& i, VuRegs& o) { put(o, 3, mini_v(vf(i, 1), bc_v<1>(vf(i, 2)))); }});
    // max0 has no instruction of its own. It is compared with MAX broadcasting VF00.x, which seed
    // sets to zero; with another value there the two would not be the same operation.
    c.push_back(
        {"MAX0", MAXbc(mask, 3, 1, 0, BX),
         [=](const VuRegs& i, VuRegs& o) { each_field(mask, o.vf[3], [&](u32 f) { return max0(i.vf[1][f]); }); },
         [=](const VuRegs& i, VuRegs& o) { put(o, 3, max0_v(vf(i, 1))); }});
    c.push_back(
        {"ABS", ABS(mask, 3, 1),
         [=](const VuRegs& i, VuRegs& o) { each_field(mask, o.vf[3], [&](u32 f) { return i.vf[1][f] & kMag; }); },
         [=](const VuRegs& i, VuRegs& o) { put(o, 3, abs_v(vf(i, 1))); }});
    using Conv = u32 (*)(u32);
    using ConvV = V (*)(V);
    // Pairs each encoding with its scalar and four-lane function. The first argument of FTOI and
    // ITOF is a selector, not the shift: 0, 1, 2 and 3 mean 0, 4, 12 and 15 fraction bits.
    const struct {
      const char* name;
      u32 upper;
      Conv s;
      ConvV v;
    } convs[] = {
        {"FTOI0", FTOI(0, mask, 3, 1), ftoi0, ftoi0_v},    {"FTOI4", FTOI(1, mask, 3, 1), ftoi4, ftoi4_v},
        {"FTOI12", FTOI(2, mask, 3, 1), ftoi12, ftoi12_v}, {"FTOI15", FTOI(3, mask, 3, 1), ftoi15, ftoi15_v},
        {"ITOF0", ITOF(0, mask, 3, 1), itof0, itof0_v},    {"ITOF4", ITOF(1, mask, 3, 1), itof4, itof4_v},
        {"ITOF12", ITOF(2, mask, 3, 1), itof12, itof12_v}, {"ITOF15", ITOF(3, mask, 3, 1), itof15, itof15_v},
    };
    for (const auto& k : convs) {
      const Conv s = k.s;
      const ConvV v = k.v;
      c.push_back({k.name, k.upper,
                   [=](const VuRegs& i, VuRegs& o) { each_field(mask, o.vf[3], [&](u32 f) { return s(i.vf[1][f]); }); },
                   [=](const VuRegs& i, VuRegs& o) { put(o, 3, v(vf(i, 1))); }});
    }
  }
  // Added once, after the loop, because CLIP is encoded without a field mask. VF01 is judged
  // against VF02.w. The scalar callback uses the combined clip call, the lane callback the
  // separate judgement and shift.
  c.push_back(
      {"CLIP", vuasm::CLIP(1, 2), [](const VuRegs& i, VuRegs& o) { o.clip = clip(i.clip, i.vf[1], i.vf[2][3]); },
       [](const VuRegs& i, VuRegs& o) { o.clip = clip_next(i.clip, clip_judge_v(load_v(i.vf[1]), i.vf[2][3])); }});
  return c;
}

// Runs single instructions in the interpreter. A test calls seed, takes its prediction from r,
// calls run_pair and then compares r, or vu1_data for stores. The prediction has to come first,
// because the run overwrites r.
struct Vu1KitInterp : Vu1Fixture {
  // Seeded registers: VF01/VF02 mostly special patterns, ACC, I and Q too.
  void seed(u32 s) {
    vu1test::Machine m;
    vu1test::seed_machine(m, s);
    // Copies just the registers; the seeded machine's data memory is dropped. A test that reads
    // vu1_data has to fill it itself.
    std::memcpy(&r, &m.regs, sizeof r);
    // VF00 and VI00 are constants on the VU: (0, 0, 0, 1) and 0. They are set again after seeding,
    // and the MAX0 case depends on VF00.x being zero.
    r.vf[0][0] = r.vf[0][1] = r.vf[0][2] = 0;
    r.vf[0][3] = vu1test::kOne;
    r.vi[0] = 0;
    // Integers of every size for the conversions.
    std::mt19937 rng(s * 31u + 5u);
    // Odd seeds replace one randomly chosen field of VF01 with an integer of random bit length;
    // even seeds keep the seeded words.
    if (s & 1) r.vf[1][rng() & 3] = rng() >> (rng() % 32);
  }
  // Runs one pair with the E bit and a NOP delay slot; TPC, which the
  // interpreter stores at the end, is put back.
  void run_pair(u32 upper, u32 lower) {
    // The LQ and MFIR checks compare the register record with a copy made before the run, so the
    // run must not leave a changed TPC behind.
    const u32 tpc = r.tpc;
    load_raw({{upper | vuasm::kEBit, lower}, {vuasm::NOP, vuasm::NOP_L}});
    vu_interpret(1, 0);
    r.tpc = tpc;
  }
};

// Seeds tried for each instruction and mask, also used by the MAC and status test and the memory
// test.
constexpr u32 kSeeds = 60;

TEST_F(Vu1KitInterp, UpperOperationsGiveTheInterpretersWords) {
  const std::vector<UpperCase> cases = upper_cases();
  for (const UpperCase& k : cases) {
    for (u32 s = 1; s <= kSeeds; ++s) {
      seed(s);
      // Copied before run_pair changes r. Both predictions start from this state, so a field
      // outside the mask, or ACC after an instruction that writes VF03, is expected to hold its
      // old word.
      const VuRegs in = r;
      VuRegs want_s = in, want_v = in;
      k.scalar(in, want_s);
      k.lanes(in, want_v);
      run_pair(k.upper, vuasm::NOP_L);
      // Bits 21 to 24 of the upper word are the field mask, read back here so that a failure
      // message tells apart the entries that share a name.
      SCOPED_TRACE(testing::Message() << k.name << " mask " << ((k.upper >> 21) & 15) << " seed " << s);
      // Only the destination and the clipping flag are compared: the
      // interpreter may also write MAC and status.
      for (u32 f = 0; f < 4; ++f) {
        ASSERT_EQ(r.vf[3][f], want_s.vf[3][f]) << "scalar vf03 " << f;
        ASSERT_EQ(r.vf[3][f], want_v.vf[3][f]) << "lanes vf03 " << f;
        ASSERT_EQ(r.acc[f], want_s.acc[f]) << "scalar acc " << f;
        ASSERT_EQ(r.acc[f], want_v.acc[f]) << "lanes acc " << f;
      }
      // Compared for all cases, so instructions other than CLIP are checked to leave the clipping
      // flag as it was.
      ASSERT_EQ(r.clip, want_s.clip);
      ASSERT_EQ(r.clip, want_v.clip);
    }
  }
}

TEST_F(Vu1KitInterp, FlagWritingAddGivesTheInterpretersMacAndStatus) {
  // MAC and status as the interpreter leaves them once micro memory holds a
  // flag reader (FSAND in the delay slot reads nothing before the end).
  for (u32 mask : {15u, 9u, 6u, 1u}) {
    for (u32 s = 1; s <= kSeeds; ++s) {
      seed(s);
      VuRegs want = r;
      u32 res[4];
      for (u32 f = 0; f < 4; ++f) res[f] = add(r.vf[1][f], r.vf[2][f]);
      // res holds the sums of all four fields, and the mask decides which of them count: with mask
      // 9, the results in y and z set no flags.
      mac_status(want, res, mask);
      // Loaded directly because run_pair puts a NOP in the delay slot, and this test needs the
      // FSAND there.
      load_raw({{vuasm::ADD(mask, 3, 1, 2) | vuasm::kEBit, vuasm::NOP_L}, {vuasm::NOP, vuasm::FSAND(4, 0)}});
      vu_interpret(1, 0);
      ASSERT_EQ(r.mac, want.mac) << mask << " " << s;
      ASSERT_EQ(r.status, want.status) << mask << " " << s;
    }
  }
}

TEST_F(Vu1KitInterp, DivideGivesTheInterpretersQAndStatus) {
  for (u32 s = 1; s <= 400; ++s) {
    seed(s);
    // The low four bits of the seed choose the fields, so sixteen seeds in a row go through all
    // pairs of dividend and divisor field. Seed 6 divides VF01.z by VF02.y.
    const u32 fsf = s & 3, ftf = (s >> 2) & 3;
    const VuRegs in = r;
    u32 st = in.status;
    const u32 q = div(in.vf[1][fsf], in.vf[2][ftf], st);
    run_pair(vuasm::NOP, vuasm::DIV(1, fsf, 2, ftf));
    ASSERT_EQ(r.q, q) << std::hex << in.vf[1][fsf] << " / " << in.vf[2][ftf];
    // Bits 0x10 and 0x20 must match what div returned; the next line requires the remaining status
    // bits to be those from before the division.
    ASSERT_EQ(r.status & 0x30u, st & 0x30u);
    ASSERT_EQ(r.status & ~0x30u, in.status & ~0x30u);
  }
}

TEST_F(Vu1KitInterp, EfuGivesTheInterpretersP) {
  struct Efu {
    const char* name;
    u32 lower;
    // The common signature takes the whole vector, and each adapter picks its fields: three for
    // ERLENG, x and y or x and z for the angles.
    u32 (*kit)(const u32*);
  } efus[] = {
      {"ERLENG", vuasm::ERLENG(1), [](const u32* v) { return erleng(v[0], v[1], v[2]); }},
      {"EATANxy", vuasm::EATANxy(1), [](const u32* v) { return eatanxy(v[0], v[1]); }},
      {"EATANxz", vuasm::EATANxz(1), [](const u32* v) { return eatanxz(v[0], v[2]); }},
  };
  for (const Efu& e : efus) {
    for (u32 s = 1; s <= 200; ++s) {
      seed(s);
      // One seed in five makes x, y and z all -0 or all the smallest denormal, so the zero-length
      // case is reached. Seed 5 gives the denormal, seed 10 gives -0.
      if (s % 5 == 0) r.vf[1][0] = r.vf[1][1] = r.vf[1][2] = (s & 8) ? 0x80000000u : 0x00000001u;
      const u32 p = e.kit(r.vf[1]);
      run_pair(vuasm::NOP, e.lower);
      ASSERT_EQ(r.p, p) << e.name << " " << s;
    }
  }
}

TEST_F(Vu1KitInterp, IntegerAndMemoryLowersMatch) {
  for (u32 s = 1; s <= kSeeds; ++s) {
    seed(s);
    std::mt19937 rng(s);
    // Fills all 1024 quadwords with fresh words for each seed, as seed sets registers only.
    for (u32 k = 0; k < 1024 * 4; ++k) reinterpret_cast<u32*>(vu1_data)[k] = rng();
    // Base registers run from VI01 to VI14, which leaves out the constant VI00 and keeps VI15 free
    // as the destination of the integer checks.
    const u32 is = 1 + (s % 14);
    // Offsets lie between -1024 and 1023, the range of a signed 11-bit immediate. With random
    // bases this reaches addresses past either end of memory.
    const i32 imm = static_cast<i32>(rng() % 2048) - 1024;
    const u32 mask = 1 + (s % 15);

    // LQ with a wrapping address.
    VuRegs want = r;
    // The prediction is written into the copy, and the whole record is then compared, so a change
    // to another register would be reported as well.
    lq(want.vf[4], vu1_data, r.vi[is], imm, mask);
    run_pair(vuasm::NOP, vuasm::LQ(mask, 4, is, imm));
    ASSERT_EQ(vu1test::diff_regs(r, want), "") << "LQ " << s;

    // SQ.
    std::vector<u8> mem(vu1_data, vu1_data + 16384);
    // The store is predicted in a copy of memory and all 16 KB are compared, which also catches a
    // write to a wrong quadword or field.
    sq(mem.data(), r.vi[is], imm, r.vf[5], mask);
    run_pair(vuasm::NOP, vuasm::SQ(mask, 5, is, imm));
    ASSERT_EQ(std::memcmp(mem.data(), vu1_data, 16384), 0) << "SQ " << s;

    // ILW / ISW of one field.
    const u32 field = s & 3;
    want = r;
    want.vi[15] = ilw(vu1_data, r.vi[is], imm, field);
    run_pair(vuasm::NOP, vuasm::ILW(8u >> field, 15, is, imm));
    ASSERT_EQ(r.vi[15], want.vi[15]) << "ILW " << s;
    std::memcpy(mem.data(), vu1_data, 16384);
    // ISW takes the full mask, so the low 16 bits of VI14 go to each field named. With seed 13 the
    // base register is VI14 too, and one register supplies both address and data.
    isw(mem.data(), r.vi[is], imm, mask, r.vi[14]);
    run_pair(vuasm::NOP, vuasm::ISW(mask, 14, is, imm));
    ASSERT_EQ(std::memcmp(mem.data(), vu1_data, 16384), 0) << "ISW " << s;

    // 16-bit arithmetic.
    want = r;
    want.vi[15] = vi_add(r.vi[is], r.vi[14]);
    run_pair(vuasm::NOP, vuasm::IADD(15, is, 14));
    ASSERT_EQ(r.vi[15], want.vi[15]) << "IADD " << s;
    want.vi[15] = vi_sub(r.vi[is], r.vi[14]);
    run_pair(vuasm::NOP, vuasm::ISUB(15, is, 14));
    ASSERT_EQ(r.vi[15], want.vi[15]) << "ISUB " << s;
    // Values from -16 to 15, the range of a signed 5-bit immediate; seeds 1 to 60 reach all of
    // them.
    const i32 imm5 = static_cast<i32>(s % 32) - 16;
    want.vi[15] = vi_addi(r.vi[is], imm5);
    run_pair(vuasm::NOP, vuasm::IADDI(15, is, imm5));
    ASSERT_EQ(r.vi[15], want.vi[15]) << "IADDI " << s;

    // MTIR / MFIR.
    want.vi[15] = mtir(r.vf[1][field]);
    run_pair(vuasm::NOP, vuasm::MTIR(15, 1, field));
    ASSERT_EQ(r.vi[15], want.vi[15]) << "MTIR " << s;
    // Taken again from r because the runs above have changed VI15, and the comparison that follows
    // covers the whole record.
    want = r;
    const u32 w = mfir(r.vi[is]);
    const u32 words[4] = {w, w, w, w};
    // MFIR puts the same sign-extended word into each field of the mask; the other fields of VF06
    // keep their seeded bits.
    write_masked(want.vf[6], words, mask);
    run_pair(vuasm::NOP, vuasm::MFIR(mask, 6, is));
    ASSERT_EQ(vu1test::diff_regs(r, want), "") << "MFIR " << s;
  }
}

}  // namespace
