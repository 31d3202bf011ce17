// The common-path forms of the FPU helpers against their integer forms, and
// the four-lane flag completion, at and around every point where the choice
// of path changes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "generated/helpers/fpu.h"
#include "generated/helpers/vu0_fast.h"
#include "runtime/fp_env.h"

namespace {

class DefaultFpEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    ps2::set_default_fp_env();
    ASSERT_EQ(ps2::fp_control_word(), ps2::kDefaultFpControl);
  }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new DefaultFpEnv);

u32 pat(u32 sign, u32 e, u32 frac) { return (sign << 31) | (e << 23) | (frac & 0x7FFFFFu); }

// Fractions that reach every alignment and rounding case: the extremes, a
// lone bit at each end, alternating bits and a few random ones.
std::vector<u32> fractions(u32 seed) {
  std::vector<u32> f = {0, 1, 2, 0x400000, 0x7FFFFF, 0x555555, 0x2AAAAA, 0x7FFFFE, 0x000FFF, 0x7FF000};
  std::mt19937 rng(seed);
  for (int i = 0; i < 6; ++i) f.push_back(rng() & 0x7FFFFF);
  return f;
}

// Every pair of exponents, both signs of b, a spread of fraction pairs.
template <typename Check>
void every_exponent_pair(u32 seed, Check check) {
  const std::vector<u32> fr = fractions(seed);
  std::mt19937 rng(seed);
  for (u32 ea = 0; ea < 256; ++ea) {
    for (u32 eb = 0; eb < 256; ++eb) {
      for (int k = 0; k < 6; ++k) {
        const u32 fa = fr[rng() % fr.size()], fb = fr[rng() % fr.size()];
        const u32 sa = rng() & 1;
        check(pat(sa, ea, fa), pat(0, eb, fb));
        check(pat(sa, ea, fa), pat(1, eb, fb));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(FpuPaths, AddAgreesWithIntegerFormOnEveryExponentPair) {
  every_exponent_pair(11, [](u32 a, u32 b) {
    ASSERT_EQ(fpu_add(a, b), fpu_detail::add_any(a, b)) << std::hex << a << " " << b;
    ASSERT_EQ(fpu_sub(a, b), fpu_detail::add_any(a, b ^ 0x80000000u)) << std::hex << a << " " << b;
  });
}

// The alignment table, entry by entry: each exponent distance with operands
// whose bits reach below the guard, both signs, either operand the smaller.
TEST(FpuPaths, AddEveryAlignmentDistance) {
  const std::vector<u32> fr = fractions(12);
  for (int d = -40; d <= 40; ++d) {
    for (u32 base : {24u, 30u, 127u, 200u, 253u}) {
      const int other = static_cast<int>(base) - d;
      if (other < 0 || other > 255) continue;
      for (u32 fa : fr)
        for (u32 fb : fr)
          for (u32 signs = 0; signs < 4; ++signs) {
            const u32 a = pat(signs & 1, base, fa), b = pat(signs >> 1, static_cast<u32>(other), fb);
            ASSERT_EQ(fpu_add(a, b), fpu_detail::add_any(a, b)) << std::hex << a << " " << b;
            ASSERT_EQ(fpu_add(b, a), fpu_detail::add_any(b, a)) << std::hex << b << " " << a;
          }
    }
  }
}

TEST(FpuPaths, MulAgreesWithIntegerFormOnEveryExponentPair) {
  every_exponent_pair(13, [](u32 a, u32 b) {
    ASSERT_EQ(fpu_mul(a, b), fpu_detail::mul_any(a, b)) << std::hex << a << " " << b;
  });
}

// Register, FCR31 and every other register compared, not only the quotient.
TEST(FpuPaths, DivAgreesWithIntegerFormOnEveryExponentPair) {
  every_exponent_pair(14, [](u32 a, u32 b) {
    EeContext fast{}, slow{};
    fast.fcr31 = slow.fcr31 = 0x01000001u;
    fast.fpr[9] = slow.fpr[9] = 0x12345678u;
    fpu_div(fast, 9, a, b);
    fpu_detail::div_any(slow, 9, a, b);
    ASSERT_EQ(fast.fpr[9], slow.fpr[9]) << std::hex << a << " " << b;
    ASSERT_EQ(fast.fcr31, slow.fcr31) << std::hex << a << " " << b;
    ASSERT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0) << std::hex << a << " " << b;
  });
}

// Exact quotients (divisor fraction 0) and random ones, each dividend also
// one unit either side.
TEST(FpuPaths, DivExactAndRandomQuotients) {
  std::mt19937 rng(15);
  for (int i = 0; i < 200000; ++i) {
    const u32 fa = rng() & 0x7FFFFF;
    const u32 eb = 1 + rng() % 254, ea = 1 + rng() % 254;
    const u32 fb = (i & 1) ? 0u : (rng() & 0x7FFFFF) | 1u;
    for (u32 adj : {0u, 1u, 0x7FFFFFu}) {
      const u32 a = pat(rng() & 1, ea, fa + adj), b = pat(rng() & 1, eb, fb);
      EeContext fast{}, slow{};
      fpu_div(fast, 1, a, b);
      fpu_detail::div_any(slow, 1, a, b);
      ASSERT_EQ(fast.fpr[1], slow.fpr[1]) << std::hex << a << " " << b;
    }
  }
}

// ---- four lanes: flags and dest masks through the fast completion ----------

enum class Op { Add, Mul, MaddBc, MsubBc, MaddaBc };

#ifndef TARNVIK_VU0_FAST_SSE
enum class Vu0FastPath { Sse2, Avx2Fma };
bool vu0_select_fast_path(Vu0FastPath p) { return p == Vu0FastPath::Sse2; }
Vu0FastPath vu0_fast_path() { return Vu0FastPath::Sse2; }
#endif

// Each case on the SSE2 fallback (forced) and on AVX2/FMA where the host has it.
class Vu0FastFlags : public ::testing::TestWithParam<Vu0FastPath> {
 protected:
  void SetUp() override {
    if (!vu0_select_fast_path(GetParam())) GTEST_SKIP() << "this host has no AVX2/FMA";
  }
  void TearDown() override { vu0_select_fast_path(saved_); }

 private:
  Vu0FastPath saved_ = vu0_fast_path();
};
INSTANTIATE_TEST_SUITE_P(Paths, Vu0FastFlags, ::testing::Values(Vu0FastPath::Sse2, Vu0FastPath::Avx2Fma),
                         [](const ::testing::TestParamInfo<Vu0FastPath>& i) {
                           return std::string(i.param == Vu0FastPath::Sse2 ? "Sse2" : "Avx2Fma");
                         });

void run(Op op, bool fast, VuRegs& r, u32 dest, u32 fd, u32 k) {
  const Vu0VecOperands v{r, 1u, 2u};
  const Vu0BcOperands bc{r, 1u, k};
  switch (op) {
    case Op::Add: return fast ? vu0_add(r, dest, fd, 1, 2) : vu0_add_exact(r, dest, fd, v);
    case Op::Mul: return fast ? vu0_mul(r, dest, fd, 1, 2) : vu0_mul_exact(r, dest, fd, v);
    case Op::MaddBc: return fast ? vu0_madd_bc(r, dest, fd, 1, k) : vu0_madd_bc_exact(r, dest, fd, bc);
    case Op::MsubBc: return fast ? vu0_msub_bc(r, dest, fd, 1, k) : vu0_msub_bc_exact(r, dest, fd, bc);
    case Op::MaddaBc: return fast ? vu0_madda_bc(r, dest, 1, k) : vu0_madda_bc_exact(r, dest, bc);
  }
}

void same_as_exact(Op op, const VuRegs& start, u32 dest, u32 fd, u32 k) {
  VuRegs f = start, e = start;
  run(op, true, f, dest, fd, k);
  run(op, false, e, dest, fd, k);
  EXPECT_EQ(f.mac, e.mac) << "op " << static_cast<int>(op) << " dest " << dest;
  EXPECT_EQ(f.status, e.status) << "op " << static_cast<int>(op) << " dest " << dest;
  EXPECT_EQ(std::memcmp(&f, &e, sizeof f), 0) << "op " << static_cast<int>(op) << " dest " << dest;
}

// Results of every flag class in one vector: the largest magnitude passed
// through by a zero-exponent operand (overflow), +0, -0, a negative number.
// Each lane in turn carries each class, under every dest mask.
TEST_P(Vu0FastFlags, EveryClassInEveryLaneUnderEveryMask) {
  struct Lane {
    u32 a, b;
  };
  const Lane add_lanes[] = {{0x7FFFFFFFu, 0x00000000u}, {0xFFFFFFFFu, 0x00400000u}, {0x3F800000u, 0xBF800000u},
                            {0x80000000u, 0x80000000u}, {0xC0000000u, 0x3F800000u}, {0x40000000u, 0x40400000u}};
  const Lane mul_lanes[] = {{0x00000000u, 0x7F800000u}, {0x80000000u, 0x3F800000u}, {0xC0000000u, 0x3FC00000u},
                            {0x40000000u, 0x40400000u}, {0x007FFFFFu, 0xC2000000u}, {0x3F800001u, 0x3FE00000u}};
  std::mt19937 rng(16);
  for (Op op : {Op::Add, Op::Mul}) {
    const auto& lanes = op == Op::Add ? add_lanes : mul_lanes;
    for (u32 pick = 0; pick < 6 * 6 * 6 * 6; pick += 1 + rng() % 5) {
      VuRegs r{};
      r.status = 0xFFFFF0F5u;
      u32 p = pick;
      for (int l = 0; l < 4; ++l, p /= 6) {
        r.vf[1][l] = lanes[p % 6].a;
        r.vf[2][l] = lanes[p % 6].b;
        r.vf[3][l] = 0xDEAD0000u + static_cast<u32>(l);
      }
      for (u32 dest = 0; dest < 16; ++dest) {
        same_as_exact(op, r, dest, 3, 0);
        same_as_exact(op, r, dest, 0, 0);  // VF0: flags only
        same_as_exact(op, r, dest, 1, 0);  // destination is a source
      }
    }
  }
}

// The multiply-add family tests product and sum in one go: a lane failing
// either test alone, enabled or not, beside lanes that pass both.
TEST_P(Vu0FastFlags, MultiplyAddEitherTestFailing) {
  const u32 k = 0x40000000u;  // 2.0
  struct Lane {
    u32 acc, s;
  };
  const Lane cases[] = {
      {0x3F800000u, 0x3FC00000u},  // both pass
      {0x3F800000u, 0x7F000000u},  // product exponent sum 382: exact
      {0x7F000000u, 0x3F800000u},  // sum's larger exponent 254: exact
      {0x0C000000u, 0x0B800000u},  // sum's larger exponent 24: exact
      {0x7FFFFFFFu, 0x00000000u},  // zero product: the accumulator passes through
      {0x00000000u, 0x3F800000u},
  };
  for (Op op : {Op::MaddBc, Op::MsubBc, Op::MaddaBc}) {
    for (const Lane& odd : cases) {
      for (int lane = 0; lane < 4; ++lane) {
        VuRegs r{};
        r.status = 0x00000FF0u;
        for (int l = 0; l < 4; ++l) {
          const Lane& c = l == lane ? odd : cases[0];
          r.acc[l] = c.acc;
          r.vf[1][l] = c.s;
        }
        for (u32 dest = 0; dest < 16; ++dest) same_as_exact(op, r, dest, 3, k);
      }
    }
  }
}

}  // namespace
