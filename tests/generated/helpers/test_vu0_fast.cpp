#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "generated/helpers/vu0_fast.h"
#include "runtime/fp_env.h"
#include "tests/generated/helpers/vu0_path_test.h"

namespace {

class Vu0Fast : public vu0_path_test::OnEveryPath {};
INSTANTIATE_TEST_SUITE_P(Paths, Vu0Fast, vu0_path_test::kEveryPath, vu0_path_test::path_name);

enum class Op { Add, Sub, Mul, AddBc, SubBc, MulBc, MaddBc, MsubBc, AddaBc, MulaBc, MaddaBc };
constexpr Op kOps[] = {Op::Add,    Op::Sub,    Op::Mul,    Op::AddBc,  Op::SubBc, Op::MulBc,
                       Op::MaddBc, Op::MsubBc, Op::AddaBc, Op::MulaBc, Op::MaddaBc};

void run(Op op, bool fast, VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft, u32 k) {
  if (fast) {
    switch (op) {
      case Op::Add: return vu0_add(r, dest, fd, fs, ft);
      case Op::Sub: return vu0_sub(r, dest, fd, fs, ft);
      case Op::Mul: return vu0_mul(r, dest, fd, fs, ft);
      case Op::AddBc: return vu0_add_bc(r, dest, fd, fs, k);
      case Op::SubBc: return vu0_sub_bc(r, dest, fd, fs, k);
      case Op::MulBc: return vu0_mul_bc(r, dest, fd, fs, k);
      case Op::MaddBc: return vu0_madd_bc(r, dest, fd, fs, k);
      case Op::MsubBc: return vu0_msub_bc(r, dest, fd, fs, k);
      case Op::AddaBc: return vu0_adda_bc(r, dest, fs, k);
      case Op::MulaBc: return vu0_mula_bc(r, dest, fs, k);
      case Op::MaddaBc: return vu0_madda_bc(r, dest, fs, k);
    }
  }
  const Vu0VecOperands v{r, fs, ft};
  const Vu0BcOperands b{r, fs, k};
  switch (op) {
    case Op::Add: return vu0_add_exact(r, dest, fd, v);
    case Op::Sub: return vu0_sub_exact(r, dest, fd, v);
    case Op::Mul: return vu0_mul_exact(r, dest, fd, v);
    case Op::AddBc: return vu0_add_bc_exact(r, dest, fd, b);
    case Op::SubBc: return vu0_sub_bc_exact(r, dest, fd, b);
    case Op::MulBc: return vu0_mul_bc_exact(r, dest, fd, b);
    case Op::MaddBc: return vu0_madd_bc_exact(r, dest, fd, b);
    case Op::MsubBc: return vu0_msub_bc_exact(r, dest, fd, b);
    case Op::AddaBc: return vu0_adda_bc_exact(r, dest, b);
    case Op::MulaBc: return vu0_mula_bc_exact(r, dest, b);
    case Op::MaddaBc: return vu0_madda_bc_exact(r, dest, b);
  }
}

// Runs both forms on copies and compares the whole record; returns the fast one.
VuRegs check(Op op, const VuRegs& start, u32 dest, u32 fd, u32 fs, u32 ft, u32 k) {
  VuRegs f = start, e = start;
  run(op, true, f, dest, fd, fs, ft, k);
  run(op, false, e, dest, fd, fs, ft, k);
  if (std::memcmp(&f, &e, sizeof f) != 0) {
    ADD_FAILURE() << "op " << static_cast<int>(op) << " dest " << dest << " fd " << fd << " fs " << fs << " ft "
                  << ft << " k " << std::hex << k << " fs.x " << start.vf[fs][0] << " ft.x " << start.vf[ft][0]
                  << " acc.x " << start.acc[0] << " fast.x " << f.vf[fd][0] << "/" << f.acc[0] << " exact.x "
                  << e.vf[fd][0] << "/" << e.acc[0] << " mac " << f.mac << "/" << e.mac << " st " << f.status
                  << "/" << e.status;
  }
  return f;
}

VuRegs blank() {
  VuRegs r;
  std::memset(&r, 0, sizeof r);
  r.status = 0xFFFFF020u;  // sticky bit 5 kept, bits 12+ cleared
  for (u32 i = 0; i < 32; ++i)
    for (u32 l = 0; l < 4; ++l) r.vf[i][l] = 0x40000000u + i * 0x1000u + l;
  for (u32 l = 0; l < 4; ++l) r.acc[l] = 0xC1000000u + l;
  return r;
}

u32 pat(u32 sign, u32 e, u32 frac) { return (sign << 31) | (e << 23) | (frac & 0x7FFFFFu); }

// ---- the listed cases -------------------------------------------------------

struct Case {
  Op op;
  u32 a, b, want;
};

TEST_P(Vu0Fast, ListedResults) {
  const Case cases[] = {
      {Op::Add, 0x3F800000u, 0x33C00000u, 0x3F800000u},  // 1 + 1.5 * 2^-24
      {Op::Add, 0x7F000000u, 0x3F800000u, 0x7F000000u},  // eL 254: exact form
      {Op::Mul, 0x1F800000u, 0x1F800000u, 0x00000000u},  // 2^-64 * 2^-64 underflows
      {Op::Mul, 0x7F000000u, 0x40000000u, 0x7F800000u},  // ordinary number at exponent 255
      {Op::Mul, 0x7F800000u, 0x40000000u, 0x7FFFFFFFu},  // clamp
      {Op::Add, 0x00000000u, 0x3F800001u, 0x3F800001u},
      {Op::Add, 0x80000000u, 0x80000000u, 0x80000000u},
      {Op::Add, 0x80000000u, 0x00000000u, 0x00000000u},
      {Op::Add, 0x007FFFFFu, 0xBF800000u, 0xBF800000u},  // exponent 0 is zero
      {Op::Sub, 0x3F800000u, 0x3F800000u, 0x00000000u},
      {Op::Sub, 0x3F800000u, 0x33800001u, 0x3F7FFFFFu},  // truncation, not nearest
      {Op::Mul, 0x3FFFFFFFu, 0x3FFFFFFFu, 0x407FFFFEu},
      {Op::Mul, 0x3F800001u, 0x3FE00000u, 0x3FE00001u},  // host rounds up; truncated down
      {Op::Add, 0x3F800000u, 0x34400000u, 0x3F800001u},  // 1 + 1.5 * 2^-23: host rounds up
  };
  for (const Case& c : cases) {
    VuRegs r = blank();
    for (int l = 0; l < 4; ++l) r.vf[1][l] = c.a, r.vf[2][l] = c.b;
    const VuRegs f = check(c.op, r, 0xF, 3, 1, 2, 0);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(f.vf[3][l], c.want) << std::hex << c.a << " " << c.b;
  }
}

#ifdef TARNVIK_VU0_FAST_SSE
// The hand-over decision itself, at the edges of both tests, on both paths:
// the AVX2/FMA forms return false, having changed nothing, where the SSE2
// test says exact.
TEST(Vu0FastDecision, SameOnBothPaths) {
  struct T {
    bool mul;
    u32 a, b;
    bool exact;
  };
  const T cases[] = {
      {false, pat(0, 24, 0), pat(0, 1, 0), true},     {false, pat(0, 25, 0), pat(0, 1, 0), false},
      {false, pat(0, 253, 5), pat(1, 200, 0), false}, {false, pat(0, 254, 0), pat(0, 127, 0), true},
      {false, pat(1, 255, 0), pat(0, 1, 0), true},    {false, pat(0, 255, 1), pat(0, 0, 7), false},
      {false, pat(0, 0, 0), pat(0, 24, 1), false},    {false, pat(0, 127, 0), pat(1, 127, 0), false},
      {false, pat(0, 1, 0), pat(1, 25, 0), false},    {false, pat(1, 1, 3), pat(1, 254, 0), true},
      {true, pat(0, 76, 0), pat(0, 75, 0), true},     {true, pat(0, 76, 0), pat(0, 76, 0), false},
      {true, pat(0, 190, 0), pat(0, 190, 0), false},  {true, pat(0, 190, 0), pat(0, 191, 0), true},
      {true, pat(0, 255, 0), pat(0, 127, 0), true},   {true, pat(0, 127, 0), pat(1, 255, 0), true},
      {true, pat(0, 255, 0), pat(0, 0, 3), false},    {true, pat(0, 0, 0), pat(0, 1, 0), false},
      {true, pat(0, 254, 0), pat(0, 126, 0), false},  {true, pat(1, 1, 0), pat(0, 151, 0), false},
      // The AVX2 test multiplies 2^(ea-127) x 2^(eb-127): sums below 128
      // give a denormal or zero there, above 381 infinity.
      {true, pat(0, 1, 0), pat(0, 1, 0), true},       {true, pat(0, 63, 0), pat(0, 64, 0x7FFFFF), true},
      {true, pat(0, 64, 0), pat(1, 64, 0), true},     {true, pat(0, 200, 0), pat(0, 200, 0), true},
      {true, pat(0, 255, 0), pat(0, 255, 0), true},   {true, pat(0, 255, 5), pat(0, 1, 0), true},
      {true, pat(1, 0, 0), pat(0, 255, 5), false},    {true, pat(0, 254, 0), pat(0, 1, 0), false},
  };
  for (const T& c : cases) {
    const __m128i a = _mm_set1_epi32(static_cast<int>(c.a)), b = _mm_set1_epi32(static_cast<int>(c.b));
    const __m128i n = c.mul ? vu0_fast_detail::mul_needs_exact(a, b)
                            : vu0_fast_detail::add_needs_exact(vu0_fast_detail::add_prep(a, b));
    EXPECT_EQ(_mm_movemask_ps(_mm_castsi128_ps(n)), c.exact ? 15 : 0) << std::hex << c.a << " " << c.b;
    if (!ps2::cpu::has_avx2_fma()) continue;
    // One lane at a time carries the case, under masks with and without it.
    for (int lane = 0; lane < 4; ++lane) {
      for (u32 dest : {0xFu, 8u >> lane, 0xFu & ~(8u >> lane)}) {
        VuRegs r = blank();
        const VuRegs before = r;
        __m128i va = _mm_set1_epi32(0x3F800000), vb = _mm_set1_epi32(0x3FC00000);
        u32 la[4], lb[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(la), va);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lb), vb);
        la[lane] = c.a, lb[lane] = c.b;
        va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(la));
        vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lb));
        const bool on = (dest & (8u >> lane)) != 0;
        const bool done = dest == 0xFu ? (c.mul ? vu0_fast_avx2::mul<true>(r, dest, r.vf[3], va, vb)
                                                : vu0_fast_avx2::add<true>(r, dest, r.vf[3], va, vb))
                                       : (c.mul ? vu0_fast_avx2::mul<false>(r, dest, r.vf[3], va, vb)
                                                : vu0_fast_avx2::add<false>(r, dest, r.vf[3], va, vb));
        EXPECT_EQ(done, !(c.exact && on)) << std::hex << c.a << " " << c.b << " lane " << lane << " dest " << dest;
        if (!done) {
          EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "handed over but changed the record";
        }
      }
    }
  }
}

// The multiply-add's short form takes lanes whose sum has its larger
// exponent at 25-253, or two zero-exponent operands; beside a zero operand
// the larger exponent 1-24, 254 or 255 goes through the general form, and a
// failing test to the exact one. Each pattern in one lane beside ordinary
// ones, under every mask.
TEST_P(Vu0Fast, MultiplyAddShortAndGeneralForms) {
  struct T {
    u32 acc, s, k;
  };
  const T cases[] = {
      {pat(0, 127, 5), pat(1, 130, 0x123), pat(0, 120, 0x7FFFFF)},  // short: ordinary
      {pat(1, 0, 0x1234), pat(1, 0, 0), pat(0, 127, 0)},             // short: zero-exponent acc and product
      {pat(1, 0, 0x1234), pat(1, 0, 7), pat(1, 127, 0)},             // the same, both negative
      {pat(0, 0, 0), pat(1, 0, 0), pat(0, 255, 3)},                  // short: zero x 255 is a zero product
      {pat(1, 0, 0x7FFFFF), pat(0, 100, 0), pat(0, 100, 0)},         // short: denormal acc dropped
      {pat(0, 40, 0), pat(0, 0, 9), pat(0, 127, 0)},                 // short: acc beside a zero product
      {pat(0, 255, 0x7FFFFF), pat(0, 0, 0), pat(0, 127, 0)},         // general: acc 255 passes through
      {pat(1, 255, 1), pat(1, 0, 3), pat(0, 255, 0)},                // general: the same, zero x 255
      {pat(0, 254, 0x400000), pat(0, 0, 0), pat(0, 127, 0)},         // general: acc 254 passes through
      {pat(0, 10, 3), pat(1, 0, 0), pat(0, 127, 0)},                 // general: acc 10 passes through
      {pat(1, 0, 5), pat(0, 190, 0x7FFFFF), pat(0, 190, 0x7FFFFF)},  // general: product exponent 254
      {pat(0, 127, 0), pat(0, 190, 0x7FFFFF), pat(0, 190, 0x7FFFFF)},// exact: sum's larger exponent 254
      {pat(0, 127, 0), pat(0, 76, 0), pat(0, 75, 0)},                // exact: product test
      {pat(0, 24, 1), pat(0, 10, 0), pat(0, 20, 0)},                 // exact: product test
      {pat(0, 24, 1), pat(0, 100, 0), pat(0, 60, 0)},                // exact: sum's larger exponent 24
  };
  for (Op op : {Op::MaddBc, Op::MsubBc, Op::MaddaBc}) {
    for (const T& c : cases) {
      for (int lane = 0; lane < 4; ++lane) {
        VuRegs r = blank();
        for (int l = 0; l < 4; ++l) {
          const bool odd = l == lane;
          r.acc[l] = odd ? c.acc : pat(l & 1, 120 + l, 0x2468 * l);
          r.vf[1][l] = odd ? c.s : pat(l >> 1, 126, 0x13579 * l);
        }
        // k broadcasts: the ordinary lanes see the case's k too.
        for (u32 dest = 1; dest < 16; ++dest) {
          check(op, r, dest, 3, 1, 2, c.k);
          check(op, r, dest, 1, 1, 2, c.k);  // destination equal to the source
        }
      }
    }
  }
}

// The broadcast multiply-add's own short form: products that round up to
// a power of two (the truncated one has the exponent below), k of
// exponent 0 or 255 in every lane, acc beside a zero product at every
// exponent class, larger exponents at 253/254. Each pattern in one lane
// beside ordinary ones, under every mask, into another register, into a
// source and into VF0.
TEST_P(Vu0Fast, BroadcastMultiplyAddForms) {
  struct T {
    u32 acc, s, k;
  };
  const T cases[] = {
      {pat(0, 127, 1), 0x3FAEEA73u, 0x3FBB55F9u},             // product rounds up to 2.0
      {pat(1, 128, 0x400000), 0x3FAEEA7Du, 0x3FBB55EEu},      // the same, acc the larger
      {pat(0, 103, 0x7FFFFF), 0xBFAEEA7Eu, 0x3FBB55EDu},      // acc below the guard bit
      {pat(0, 0, 0), 0x3FAEEA73u, 0x3FBB55F9u},               // acc zero
      {pat(0, 127, 0), pat(0, 127, 0), pat(0, 0, 0x400000)},  // k of exponent 0: all products zero
      {pat(1, 200, 3), pat(1, 255, 5), pat(1, 0, 0)},         // k zero beside s of exponent 255
      {pat(0, 127, 0), pat(0, 127, 0), pat(0, 255, 0)},       // k of exponent 255: exact
      {pat(0, 254, 0x123), pat(0, 0, 5), pat(0, 127, 0)},     // acc 254 beside a zero product
      {pat(1, 255, 0x7FFFFF), pat(0, 0, 0), pat(0, 127, 0)},  // acc 255 beside a zero product
      {pat(0, 255, 0x12345), pat(1, 0, 0), pat(0, 127, 0)},   // the same, host NaN pattern
      {pat(1, 5, 0x7FFFFF), pat(0, 0, 9), pat(0, 127, 0)},    // acc 5 beside a zero product
      {pat(1, 24, 1), pat(1, 0, 0), pat(1, 120, 0)},          // acc 24 beside a zero product
      {pat(0, 0, 0x7FFFFF), pat(1, 0, 0x400000), pat(0, 127, 0)},  // both zero, signs differ
      {pat(1, 0, 0x7FFFFF), pat(1, 0, 0x400000), pat(0, 127, 0)},  // both zero and negative
      {pat(0, 253, 0x7FFFFF), pat(0, 190, 0x7FFFFF), pat(0, 190, 0)},  // two 253s: sum at 254
      {pat(1, 253, 0x7FFFFF), pat(0, 190, 0x7FFFFF), pat(0, 190, 0)},  // and their difference
      {pat(0, 254, 0), pat(0, 127, 0), pat(0, 127, 0)},      // acc 254 beside a product: exact
      {pat(0, 127, 0), pat(0, 190, 0x7FFFFF), pat(0, 190, 0x7FFFFF)},  // product 254: exact
      {pat(0, 127, 0), pat(0, 75, 0), pat(0, 76, 0x7FFFFF)},  // product test at 151
      {pat(1, 30, 0), pat(0, 76, 0), pat(0, 76, 0)},          // product test at 152, small acc
  };
  for (Op op : {Op::MaddBc, Op::MsubBc, Op::MaddaBc}) {
    for (const T& c : cases) {
      for (int lane = 0; lane < 4; ++lane) {
        VuRegs r = blank();
        for (int l = 0; l < 4; ++l) {
          r.acc[l] = l == lane ? c.acc : pat(l & 1, 121 + l, 0x2468 * l);
          r.vf[1][l] = l == lane ? c.s : pat(l >> 1, 125, 0x13579 * l);
        }
        for (u32 dest = 1; dest < 16; ++dest)
          for (u32 fd : {3u, 1u, 0u}) check(op, r, dest, fd, 1, 2, c.k);
      }
    }
  }
}

// The multiply-add at the ends of the range, where the forms differ in
// what they take themselves: products and sums near 2^-126 (host results
// denormal or exactly 2^-126 after rounding), small exponents on both
// sides of the sum, denormal operands beside large ones, products and sums
// near 2^127 and 2^128, and k of every exponent class. Each lane draws its
// own exponents from the edges, so every mask sees mixes of both kinds.
TEST_P(Vu0Fast, MultiplyAddRangeEnds) {
  const u32 exps[] = {0, 1, 2, 3, 12, 23, 24, 25, 26, 40, 62, 63, 64, 65, 75, 76, 100, 126, 127, 128,
                      129, 150, 189, 190, 191, 192, 200, 252, 253, 254, 255};
  const u32 fracs[] = {0, 1, 0x400000, 0x7FFFFF, 0x7FFFFE, 0x000800};
  std::mt19937 rng(1215);
  constexpr u32 kExps = sizeof exps / sizeof exps[0];
  auto value = [&] {
    const u32 v = rng();
    const u32 f = (v & 8) ? fracs[(v >> 4) % 6] : (v >> 9);
    return pat(v & 1, exps[(v >> 1) % kExps], f);
  };
  // Pairs whose exact product lies just below or at 2^-126 and 2^128: the
  // host rounds some of them up across the boundary.
  auto edge_product = [&](u32& s, u32& k) {
    const u32 v = rng();
    const u32 es = 1 + v % 254;
    const u32 target = (v & 0x100) ? 1u : 254u;  // product exponent
    const int ek = static_cast<int>(target) + 127 - static_cast<int>(es) - static_cast<int>((v >> 9) & 1);
    if (ek < 1 || ek > 254) return false;
    s = pat((v >> 10) & 1, es, 0x7FFFFF - (rng() & 3));
    k = pat((v >> 11) & 1, static_cast<u32>(ek), 0x7FFFFF - (rng() & 0xFF));
    return true;
  };
  const Op ops[] = {Op::MaddBc, Op::MsubBc, Op::MaddaBc};
  for (int it = 0; it < 200000; ++it) {
    VuRegs r = blank();
    u32 k = value();
    for (int l = 0; l < 4; ++l) {
      r.vf[1][l] = value();
      r.acc[l] = value();
    }
    if (it & 1) {
      u32 s = 0, kk = 0;
      if (edge_product(s, kk)) {
        k = kk;
        for (int l = 0; l < 4; ++l)
          if (rng() & 1) r.vf[1][l] = s ^ (rng() & 1);
      }
    }
    if ((it & 6) == 2) {
      // acc cancelling the product or nearly: sums of small magnitude.
      for (int l = 0; l < 4; ++l) r.acc[l] = (rng() & 1) ? fpu_mul(r.vf[1][l], k) ^ 0x80000000u ^ (rng() & 3) : r.acc[l];
    }
    const u32 dest = (it & 8) ? 0xFu : 1u + rng() % 15;
    const u32 fd = (it & 16) ? 3u : (it & 32) ? 1u : 0u;
    check(ops[it % 3], r, dest, fd, 1, 2, k);
    if (::testing::Test::HasFailure()) return;
  }
}

#ifdef TARNVIK_VU0_FAST_SSE
// The AVX-512 multiply-add hands over by its operand bounds: s and acc
// must each be +-0 or have an exponent in [max(25, 128 - ek), min(254,
// 380 - ek)) (ek = 0: [25, 254)), and k of exponent 255 takes nothing.
// Inside them it completes, with the exact form's bits; a hand-over
// changes nothing. One lane carries the case, the others are ordinary
// (exponents 121-125, inside every bound used here); with the lane
// disabled the form always completes. A k of exponent 255, seen by every
// lane, always hands over.
TEST(Vu0FastDecision, Avx512MultiplyAddHandOver) {
  if (!vu0_fast_avx512::has_avx512()) GTEST_SKIP() << "this host has no AVX-512";
  struct T {
    u32 acc, s, k;
    bool exact;
  };
  const T cases[] = {
      {pat(0, 127, 0), pat(0, 27, 0), pat(0, 100, 0), true},          // s below 128 - ek = 28
      {pat(0, 127, 0), pat(1, 28, 5), pat(0, 100, 0), false},         // s at it: product 2^-126
      {pat(0, 127, 0), pat(0, 67, 0x7FFFFF), pat(1, 60, 0), true},    // 67 + 60 = 127
      {pat(1, 127, 0), pat(0, 68, 0x7FFFFF), pat(1, 60, 0x7FFFFF), false},  // 128: rounds near 2^-126
      {pat(0, 127, 0), pat(0, 24, 0x7FFFFF), pat(0, 127, 0), true},   // s below 25
      {pat(0, 127, 0), pat(0, 25, 0), pat(1, 127, 0), false},         // s at 25
      {pat(0, 24, 1), pat(0, 127, 0), pat(0, 127, 0), true},          // acc below 25
      {pat(1, 25, 1), pat(0, 25, 0), pat(0, 127, 0), false},          // cancels to 2^-125
      {pat(0, 0, 0), pat(0, 127, 3), pat(0, 127, 0), false},          // acc +0
      {pat(1, 0, 0), pat(1, 0, 0), pat(0, 127, 0), false},            // -0 + -0
      {pat(0, 0, 0), pat(1, 0, 0), pat(0, 127, 0), false},            // +0 + -0
      {pat(1, 0, 1), pat(0, 127, 0), pat(0, 127, 0), true},           // denormal acc
      {pat(0, 127, 0), pat(0, 0, 0x7FFFFF), pat(0, 127, 0), true},    // denormal s
      {pat(0, 127, 0), pat(0, 0, 0x7FFFFF), pat(0, 0, 0), true},      // the same beside a zero k
      {pat(0, 127, 0), pat(0, 200, 0), pat(0, 0, 1), false},          // denormal k is a zero
      {pat(0, 127, 0), pat(0, 253, 0), pat(1, 0, 0), false},          // zero k: s up to 253
      {pat(0, 127, 0), pat(0, 254, 0), pat(1, 0, 0), true},           // and no further
      {pat(0, 252, 0x7FFFFF), pat(0, 127, 0), pat(0, 127, 0), false}, // k = 1: below 253
      {pat(0, 253, 0), pat(0, 127, 0), pat(0, 127, 0), true},         // acc at 380 - 127
      {pat(0, 127, 0), pat(0, 253, 0), pat(0, 127, 0), true},         // s at it
      {pat(0, 253, 0x7FFFFF), pat(0, 253, 0x7FFFFF), pat(0, 126, 0x7FFFFF), false},  // sum at 254
      {pat(1, 253, 0x7FFFFF), pat(0, 253, 0x7FFFFF), pat(0, 126, 0x7FFFFF), false},  // and their difference
      {pat(0, 127, 0), pat(0, 179, 0x7FFFFF), pat(0, 200, 0x7FFFFF), false},  // product 2^126.99
      {pat(0, 127, 0), pat(0, 180, 0), pat(0, 200, 0), true},         // s at 380 - 200
      {pat(0, 254, 0), pat(0, 127, 0), pat(0, 100, 0), true},         // acc 254
      {pat(1, 255, 1), pat(0, 127, 0), pat(0, 100, 0), true},         // acc 255
      {pat(0, 127, 0), pat(0, 255, 0), pat(0, 100, 0), true},         // s 255
      {pat(1, 127, 0), pat(0, 127, 0), pat(0, 127, 0), false},        // exact cancellation: +0
  };
  for (const T& c : cases) {
    for (int lane = 0; lane < 4; ++lane) {
      for (u32 dest : {0xFu, 8u >> lane, 0xFu & ~(8u >> lane)}) {
        VuRegs r = blank();
        for (int l = 0; l < 4; ++l) {
          r.acc[l] = l == lane ? c.acc : pat(l & 1, 121 + l, 0x2468 * l);
          r.vf[1][l] = l == lane ? c.s : pat(l >> 1, 125, 0x13579 * l);
        }
        const VuRegs before = r;
        VuRegs k255 = r;
        const bool k255_done = vu0_fast_avx512::madd_bc_regs<false, vu0_fast_avx2::To::Reg>(
            k255, dest, k255.vf[3], k255.vf[1], pat(lane & 1, 255, 0x400000u >> lane));
        EXPECT_FALSE(k255_done);
        EXPECT_EQ(std::memcmp(&k255, &before, sizeof r), 0);
        const bool done = dest == 0xFu
                              ? vu0_fast_avx512::madd_bc_regs<true, vu0_fast_avx2::To::Reg>(r, dest, r.vf[3], r.vf[1], c.k)
                              : vu0_fast_avx512::madd_bc_regs<false, vu0_fast_avx2::To::Reg>(r, dest, r.vf[3], r.vf[1], c.k);
        const bool on = (dest & (8u >> lane)) != 0;
        EXPECT_EQ(done, !(c.exact && on)) << std::hex << c.acc << " " << c.s << " " << c.k << " lane " << lane
                                          << " dest " << dest;
        if (!done) {
          EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "handed over but changed the record";
          continue;
        }
        VuRegs e = before;
        vu0_madd_bc_exact(e, dest, 3, Vu0BcOperands{e, 1u, c.k});
        EXPECT_EQ(std::memcmp(&r, &e, sizeof r), 0) << std::hex << c.acc << " " << c.s << " " << c.k;
      }
    }
  }
}

// The same two decisions over seeded random operands, lane exponents drawn
// near every bound: each form completes exactly where a rule written here
// from the bounds says so, and then matches the exact form.
TEST(Vu0FastDecision, Avx512RandomDecisions) {
  if (!vu0_fast_avx512::has_avx512()) GTEST_SKIP() << "this host has no AVX-512";
  using vu0_fast_avx2::To;
  std::mt19937 rng(51215);
  const u32 edges[] = {0, 1, 2, 24, 25, 26, 60, 63, 64, 67, 68, 100, 102, 103, 126, 127, 128, 129,
                       150, 179, 180, 189, 190, 191, 200, 252, 253, 254, 255};
  auto value = [&] {
    const u32 v = rng();
    const u32 e = (v & 1) ? edges[(v >> 1) % (sizeof edges / sizeof edges[0])] : (v >> 8) & 0xFFu;
    return pat((v >> 16) & 1, e, (v & 2) ? rng() : ((v & 4) ? 0u : 0x7FFFFFu));
  };
  auto ex = [](u32 x) { return (x >> 23) & 0xFFu; };
  auto madd_lane = [&](u32 s, u32 acc, u32 k) {
    const u32 ek = ex(k);
    if (ek == 255) return false;
    const u32 lo = ek == 0 ? 25u : std::max(25u, 128u - std::min(ek, 128u));
    const u32 hi = ek == 0 ? 254u : std::min(254u, 380u - ek);
    auto in = [&](u32 x) { return (x & 0x7FFFFFFFu) == 0 || (ex(x) >= lo && ex(x) < hi); };
    return in(s) && in(acc);
  };
  auto mul_lane = [&](u32 a, u32 b) {
    if (ex(a) == 0 || ex(b) == 0) return true;
    return ex(a) < 255 && ex(b) < 255 && ex(a) + ex(b) >= 128 && ex(a) + ex(b) <= 380;
  };
  for (int it = 0; it < 200000; ++it) {
    VuRegs r = blank();
    for (int l = 0; l < 4; ++l) r.vf[1][l] = value(), r.vf[2][l] = value(), r.acc[l] = value();
    const u32 k = value(), dest = 1 + rng() % 15;
    bool want_madd = true, want_mul = true;
    for (int l = 0; l < 4; ++l) {
      if (!(dest & (8u >> l))) continue;
      want_madd = want_madd && madd_lane(r.vf[1][l], r.acc[l], k);
      want_mul = want_mul && mul_lane(r.vf[1][l], r.vf[2][l]);
    }
    VuRegs f = r, e = r;
    const bool madd = vu0_fast_avx512::madd_bc_regs<false, To::Reg>(f, dest, f.vf[3], f.vf[1], k);
    ASSERT_EQ(madd, want_madd) << std::hex << k << " dest " << dest << " s.x " << r.vf[1][0] << " acc.x " << r.acc[0];
    if (madd) vu0_madd_bc_exact(e, dest, 3, Vu0BcOperands{e, 1u, k});
    ASSERT_EQ(std::memcmp(&f, &e, sizeof f), 0) << std::hex << k << " dest " << dest;
    f = r, e = r;
    const bool mul = vu0_fast_avx512::mul_regs<false, To::Reg>(f, dest, f.vf[3], f.vf[1], f.vf[2]);
    ASSERT_EQ(mul, want_mul) << std::hex << " dest " << dest << " a.x " << r.vf[1][0] << " b.x " << r.vf[2][0];
    if (mul) vu0_mul_exact(e, dest, 3, Vu0VecOperands{e, 1u, 2u});
    ASSERT_EQ(std::memcmp(&f, &e, sizeof f), 0) << " dest " << dest;
  }
}

// The AVX-512 product hands over where both exponents are 1-254 and their
// sum is outside 128-380, or either exponent is 255 beside a non-zero one;
// a zero-exponent operand gives the signed zero whatever the other is.
// Same lanes and masks as above, on registers and broadcast.
TEST(Vu0FastDecision, Avx512ProductHandOver) {
  if (!vu0_fast_avx512::has_avx512()) GTEST_SKIP() << "this host has no AVX-512";
  using vu0_fast_avx2::To;
  struct T {
    u32 a, b;
    bool exact;
  };
  const T cases[] = {
      {pat(0, 64, 0x7FFFFF), pat(0, 63, 0x7FFFFF), true},   // 127: the product may be 2^-126 or below
      {pat(1, 64, 0x7FFFFF), pat(0, 64, 0x7FFFFF), false},  // 128
      {pat(0, 1, 0), pat(0, 127, 0), false},                // 2^-126 exactly
      {pat(0, 1, 0), pat(0, 126, 0x7FFFFF), true},
      {pat(0, 1, 0), pat(0, 1, 0), true},
      {pat(0, 190, 0x7FFFFF), pat(1, 190, 0x7FFFFF), false},  // 380: just below 2^128
      {pat(0, 190, 0), pat(0, 191, 0), true},               // 381
      {pat(0, 254, 0x7FFFFF), pat(0, 126, 0x7FFFFF), false},
      {pat(0, 255, 0), pat(0, 1, 0), true},                 // 255 beside the smallest
      {pat(1, 255, 5), pat(1, 0, 0), false},                // zero x 255: +0
      {pat(0, 0, 0x7FFFFF), pat(0, 254, 0), false},         // denormal x large: +0
      {pat(1, 0, 1), pat(0, 255, 0x7FFFFF), false},         // -0
      {pat(0, 0, 0), pat(1, 0, 0), false},
      {pat(0, 127, 1), pat(0, 127, 0x7FFFFF), false},       // host rounds up, truncated down
  };
  for (const T& c : cases) {
    for (int lane = 0; lane < 4; ++lane) {
      for (u32 dest : {0xFu, 8u >> lane, 0xFu & ~(8u >> lane)}) {
        for (bool bc : {false, true}) {
          VuRegs r = blank();
          for (int l = 0; l < 4; ++l) {
            r.vf[1][l] = l == lane ? c.a : pat(l & 1, 121 + l, 0x2468 * l);
            r.vf[2][l] = l == lane || bc ? c.b : pat(l >> 1, 125, 0x13579 * l);
          }
          // A broadcast b sits in every lane: the ordinary lanes must stay in range.
          const u32 eb = (c.b >> 23) & 0xFFu;
          if (bc && (c.exact || eb == 255 || (eb != 0 && eb < 7))) continue;
          const VuRegs before = r;
          bool done;
          if (bc)
            done = dest == 0xFu ? vu0_fast_avx512::mul_bc_regs<true, To::Reg>(r, dest, r.vf[3], r.vf[1], c.b)
                                : vu0_fast_avx512::mul_bc_regs<false, To::Reg>(r, dest, r.vf[3], r.vf[1], c.b);
          else
            done = dest == 0xFu ? vu0_fast_avx512::mul_regs<true, To::Reg>(r, dest, r.vf[3], r.vf[1], r.vf[2])
                                : vu0_fast_avx512::mul_regs<false, To::Reg>(r, dest, r.vf[3], r.vf[1], r.vf[2]);
          const bool on = (dest & (8u >> lane)) != 0;
          EXPECT_EQ(done, !(c.exact && on)) << std::hex << c.a << " " << c.b << " lane " << lane << " dest " << dest;
          if (!done) {
            EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "handed over but changed the record";
            continue;
          }
          VuRegs e = before;
          if (bc)
            vu0_mul_bc_exact(e, dest, 3, Vu0BcOperands{e, 1u, c.b});
          else
            vu0_mul_exact(e, dest, 3, Vu0VecOperands{e, 1u, 2u});
          EXPECT_EQ(std::memcmp(&r, &e, sizeof r), 0) << std::hex << c.a << " " << c.b << " bc " << bc;
        }
      }
    }
  }
}
#endif

// The AVX2/FMA forms that do the exact form themselves find the register
// numbers from the addresses: every role of a few registers, the
// destination equal to either source or VF0, with a lane that hands over
// and without.
TEST_P(Vu0Fast, RegisterNumbersThroughTheHandOver) {
  const u32 regs[] = {0, 1, 7, 30, 31};
  for (bool hand_over : {false, true}) {
    VuRegs r = blank();
    for (u32 i = 1; i < 32; ++i)
      for (u32 l = 0; l < 4; ++l) r.vf[i][l] = pat((i + l) & 1, 110 + (i * 3 + l) % 30, 0x10101 * i + l);
    if (hand_over) r.vf[7][2] = pat(0, 254, 1), r.vf[30][1] = pat(1, 1, 0), r.vf[31][2] = pat(0, 255, 3);
    for (u32 fd : regs)
      for (u32 fs : regs)
        for (u32 ft : regs) {
          for (u32 dest : {0xFu, 0x6u}) {
            check(Op::Mul, r, dest, fd, fs, ft, 0);
            check(Op::MaddBc, r, dest, fd, fs, ft, r.vf[ft][2]);
          }
        }
  }
}

TEST(Vu0FastDecision, PathSelection) {
  const bool avx2 = ps2::cpu::has_avx2_fma(), avx512 = vu0_fast_avx512::has_avx512();
  EXPECT_TRUE(avx2 || !avx512);
  // The start-up choice: the widest the host has.
  EXPECT_EQ(vu0_fast_path(), avx512 ? Vu0FastPath::Avx512 : avx2 ? Vu0FastPath::Avx2Fma : Vu0FastPath::Sse2);
  const Vu0FastPath saved = vu0_fast_path();
  EXPECT_TRUE(vu0_select_fast_path(Vu0FastPath::Sse2));
  EXPECT_EQ(vu0_fast_path(), Vu0FastPath::Sse2);
  EXPECT_EQ(vu0_select_fast_path(Vu0FastPath::Avx512), avx512);  // refused: nothing changes
  EXPECT_EQ(vu0_fast_path(), avx512 ? Vu0FastPath::Avx512 : Vu0FastPath::Sse2);
  EXPECT_EQ(vu0_select_fast_path(Vu0FastPath::Avx2Fma), avx2);
  EXPECT_EQ(vu0_fast_path(), avx2 ? Vu0FastPath::Avx2Fma : Vu0FastPath::Sse2);
  vu0_select_fast_path(saved);
}

// The AVX-512 decision from the CPUID and XCR0 words: every feature bit
// and every state bit is needed.
TEST(Vu0FastDecision, Avx512FromCpuidWords) {
  ps2::cpu::CpuidWords all;
  all.max_leaf = 7;
  all.leaf1_ecx = (1u << 12) | (1u << 27) | (1u << 28);  // FMA, OSXSAVE, AVX
  all.leaf7_ebx = (1u << 5) | (1u << 16) | (1u << 17) | (1u << 31);  // AVX2, F, DQ, VL
  all.xcr0 = 0xE7;
  ASSERT_TRUE(ps2::cpu::avx2_fma_usable(all));
  EXPECT_TRUE(vu0_fast_avx512::usable(all));
  for (u32 bit : {16u, 17u, 31u}) {
    ps2::cpu::CpuidWords w = all;
    w.leaf7_ebx &= ~(1u << bit);
    EXPECT_FALSE(vu0_fast_avx512::usable(w)) << "leaf 7 bit " << bit;
  }
  for (u32 bit : {5u, 6u, 7u}) {
    ps2::cpu::CpuidWords w = all;
    w.xcr0 &= ~(u64{1} << bit);
    EXPECT_FALSE(vu0_fast_avx512::usable(w)) << "XCR0 bit " << bit;
  }
  ps2::cpu::CpuidWords old = all;
  old.max_leaf = 6;
  EXPECT_FALSE(vu0_fast_avx512::usable(old));
  ps2::cpu::CpuidWords no_fma = all;
  no_fma.leaf1_ecx &= ~(1u << 12);
  EXPECT_FALSE(vu0_fast_avx512::usable(no_fma));
}

// The error terms' bits: a rounded product or sum must be detected as rounded
// away from zero; a merged multiply-add or a reassociated sum would lose it.
TEST(Vu0FastDecision, Sse2ErrorTermBits) {
  // (1 + 2^-23) * 1.75 = 1.75 + 1.75 * 2^-23: host rounds up to 0x3FE00002.
  const __m128 a = _mm_castsi128_ps(_mm_set1_epi32(0x3F800001));
  const __m128 b = _mm_castsi128_ps(_mm_set1_epi32(0x3FE00000));
  const __m128 p = _mm_mul_ps(a, b);
  EXPECT_EQ(_mm_cvtsi128_si32(_mm_castps_si128(p)), 0x3FE00002);
  // The console truncates: one unit below the host's rounded product.
  EXPECT_EQ(_mm_cvtsi128_si32(vu0_fast_detail::mul_trunc_mag(a, b)), 0x3FE00001);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 exact = _mm_set1_ps(1.5f);
  EXPECT_EQ(_mm_cvtsi128_si32(vu0_fast_detail::mul_trunc_mag(one, exact)), 0x3FC00000);
  // 1 + (2^-24 + 2^-47): sum rounds up to 1 + 2^-23, error is negative.
  const __m128 l = _mm_set1_ps(1.0f), s2 = _mm_castsi128_ps(_mm_set1_epi32(0x33800001));
  const __m128 s = _mm_add_ps(l, s2);
  EXPECT_EQ(_mm_cvtsi128_si32(_mm_castps_si128(s)), 0x3F800001);
  const __m128 t = vu0_fast_detail::add_err(l, s2, s);
  EXPECT_EQ(static_cast<u32>(_mm_cvtsi128_si32(_mm_castps_si128(t))), 0xB37FFFFEu);
}
#endif

// ---- masks, aliasing, fd = 0, on boundary exponents ---------------------------

TEST_P(Vu0Fast, BoundaryLanePatterns) {
  const u32 add_exps[] = {0, 1, 23, 24, 25, 26, 127, 252, 253, 254, 255};
  const u32 fracs[] = {0, 1, 0x400000, 0x7FFFFF};
  std::vector<u32> vals;
  for (u32 e : add_exps)
    for (u32 f : fracs) vals.push_back(pat(0, e, f)), vals.push_back(pat(1, e, f));
  // Exponent pairs around the product's sums 151/152 and 380/381.
  const u32 mul_pairs[][2] = {{75, 76}, {76, 76}, {76, 77}, {190, 190}, {190, 191}, {189, 191}, {125, 255}, {0, 255}};
  for (auto& p : mul_pairs)
    for (u32 f : fracs) vals.push_back(pat(0, p[0], f)), vals.push_back(pat(1, p[1], f ^ 0x7FFFFF));
  std::mt19937 rng(7);
  const u32 n = static_cast<u32>(vals.size());
  for (Op op : kOps) {
    for (u32 i = 0; i < n; ++i) {
      for (u32 j = 0; j < n; ++j) {
        VuRegs r = blank();
        // Lane x carries the pair; the others are safe or random from the table.
        const u32 other = vals[rng() % n];
        r.vf[1][0] = vals[i], r.vf[2][0] = vals[j], r.acc[0] = vals[(i + j) % n];
        r.vf[1][1] = 0x3F800000u, r.vf[2][1] = 0x40400000u, r.acc[1] = 0x3E000000u;
        r.vf[1][2] = other, r.vf[2][2] = vals[rng() % n];
        r.vf[1][3] = 0xC0A00000u, r.vf[2][3] = 0x3F000001u;
        const u32 dest = 1 + rng() % 15;  // includes masks that disable lane x
        const int shape = static_cast<int>(rng() % 4);
        const u32 fd = shape == 0 ? 0u : shape == 1 ? 1u : shape == 2 ? 2u : 5u;
        check(op, r, dest, fd, 1, 2, vals[j]);
        check(op, r, 0x8, fd, 1, 2, vals[j]);
        check(op, r, 0x7, fd, 1, 2, vals[j]);
      }
    }
  }
}

TEST_P(Vu0Fast, FailingLaneDisabledStillFast) {
  // y lane needs the exact form; with y disabled the rest still match.
  for (Op op : kOps) {
    for (u32 dest : {0xFu, 0xBu, 0x4u, 0x8u}) {
      VuRegs r = blank();
      r.vf[1][1] = 0x7F000000u, r.vf[2][1] = 0x7F000000u, r.acc[1] = 0x7F7FFFFFu;
      check(op, r, dest, 1, 1, 2, 0x7F000000u);
      check(op, r, dest, 2, 1, 2, 0x3F800000u);
    }
  }
}

// ---- seeded random --------------------------------------------------------------

TEST_P(Vu0Fast, RandomAgainstExact) {
  std::mt19937 rng(20261215);
  auto value = [&]() -> u32 {
    const u32 v = rng();
    switch (v & 3) {
      case 0: return v;  // any pattern
      case 1: return (v & 0x80FFFFFFu) | ((100u + (v >> 24) % 56) << 23);  // near 1.0, rounding cases
      case 2: return (v & 0x807FFFFFu) | (((v >> 8) % 256) << 23);
      default: return (v & 0xFF800000u) | ((v >> 3) & 1);  // short significands: exact sums
    }
  };
  for (int it = 0; it < 1000000 / 4; ++it) {
    VuRegs r = blank();
    for (u32 reg = 1; reg < 4; ++reg)
      for (int l = 0; l < 4; ++l) r.vf[reg][l] = value();
    for (int l = 0; l < 4; ++l) r.acc[l] = value();
    const Op op = kOps[rng() % 11];
    const u32 dest = rng() % 16, fd = rng() % 4, fs = 1 + rng() % 3, ft = 1 + rng() % 3;
    check(op, r, dest, fd, fs, ft, value());
    if (::testing::Test::HasFailure()) return;
  }
}

// Every alignment distance of the sum, for the adds and the multiply-adds
// (whose product lands on the chosen exponent), with operand bits at the
// guard and below it, both signs and either operand the larger.
TEST_P(Vu0Fast, EveryAlignmentDistance) {
  const u32 fracs[] = {0, 1, 2, 3, 0x400000, 0x400001, 0x7FFFFF, 0x7FFFFE, 0x555555, 0x2AAAAA};
  for (int d = 0; d <= 40; ++d) {
    for (u32 el : {25u, 26u, 40u, 127u, 200u, 252u, 253u}) {
      if (static_cast<int>(el) - d < 0) continue;
      const u32 es = el - static_cast<u32>(d);
      for (u32 fl : fracs) {
        for (u32 signs = 0; signs < 4; ++signs) {
          VuRegs r = blank();
          for (int l = 0; l < 4; ++l) {
            const u32 fs = fracs[(fl + static_cast<u32>(l) * 3u) % 10];
            r.vf[1][l] = pat(signs & 1, el, fl), r.vf[2][l] = pat(signs >> 1, es, fs);
            // Lanes y and w the other way round.
            if (l & 1) std::swap(r.vf[1][l], r.vf[2][l]);
            r.acc[l] = r.vf[2][l];
          }
          for (Op op : {Op::Add, Op::Sub}) check(op, r, 0xF, 3, 1, 2, 0);
          // acc + vf1 * 1.0: the product is vf1 itself.
          for (Op op : {Op::MaddBc, Op::MsubBc, Op::MaddaBc}) check(op, r, 0xF, 3, 1, 0, 0x3F800000u);
          for (Op op : {Op::AddBc, Op::SubBc}) check(op, r, 0xF, 3, 1, 0, r.vf[2][0]);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// Operands of moderate exponent, where the fast forms do the work: a few
// million lanes of products and multiply-adds with rounding in every lane.
TEST_P(Vu0Fast, RandomOnTheFastRange) {
  std::mt19937 rng(424242);
  auto value = [&] {
    const u32 v = rng();
    return (v & 0x807FFFFFu) | ((90u + (v >> 23) % 80u) << 23);
  };
  const Op ops[] = {Op::Mul, Op::MulBc, Op::MaddBc, Op::MsubBc, Op::MaddaBc, Op::Add, Op::SubBc};
  for (int it = 0; it < 600000; ++it) {
    VuRegs r = blank();
    for (u32 reg = 1; reg < 3; ++reg)
      for (int l = 0; l < 4; ++l) r.vf[reg][l] = value();
    for (int l = 0; l < 4; ++l) r.acc[l] = value();
    check(ops[it % 7], r, (it & 0x70) ? 0xFu : 1u + rng() % 15, 3, 1, 2, value());
    if (::testing::Test::HasFailure()) return;
  }
}

TEST_P(Vu0Fast, FlagsThroughFastPath) {
  VuRegs r = blank();
  r.vf[1][0] = 0x3F800000u, r.vf[2][0] = 0xBF800000u;  // x: +0
  r.vf[1][1] = 0xBF800000u, r.vf[2][1] = 0x3F000000u;  // y: -0.5
  r.vf[1][2] = 0x7F7FFFFFu, r.vf[2][2] = 0x80000000u;  // z: 0x7F7FFFFF unchanged
  r.vf[1][3] = 0x40000000u, r.vf[2][3] = 0x40000000u;
  const VuRegs f = check(Op::Add, r, 0xE, 0, 1, 2, 0);
  EXPECT_EQ(f.mac, 0x8u | 0x40u);
  EXPECT_EQ(f.status, 0x020u | 0x3u | 0xC0u);
  EXPECT_EQ(std::memcmp(f.vf, r.vf, sizeof r.vf), 0);  // fd = 0 writes nothing
}

}  // namespace
