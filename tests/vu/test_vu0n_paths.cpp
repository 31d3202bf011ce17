// The two builds of the native VU0 programs (AVX2/FMA and AVX-512), each
// selected in turn and compared with the interpreter at every entry of both
// images: scenes in range, where every step takes the fast path, and the
// same scenes with one word out of range, so that a step in the middle of
// the run hands over to the exact path and the steps after it go on from
// its result.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "runtime/cpu_features.h"
#include "tests/vu/vu0n_shade_fixture.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/native/vu0_native_fast512.h"
#include "vu/native/vu0_native_path.h"
#include "vu/native/vu0_native_wide.h"
#include "vu/vu_start.h"

namespace {

using vu0n_shade::bits;
using vu0n_shade::kOne;

// ---- the choice of path -------------------------------------------------------

struct CpuidCase {
  const char* name;
  u32 max_leaf, leaf1_ecx, leaf7_ebx;
  u64 xcr0;
  bool avx512;
};

constexpr u32 kLeaf1 = (1u << 12) | (1u << 27) | (1u << 28);  // FMA, OSXSAVE, AVX
constexpr u32 kAvx2 = 1u << 5;
constexpr u32 kF = 1u << 16, kDq = 1u << 17, kBw = 1u << 30, kVl = 1u << 31;
constexpr u32 kAll = kAvx2 | kF | kDq | kBw | kVl;

const CpuidCase kCpuidCases[] = {
    {"all", 7, kLeaf1, kAll, 0xE7, true},
    {"no_bw", 7, kLeaf1, kAll & ~kBw, 0xE7, false},
    {"no_vl", 7, kLeaf1, kAll & ~kVl, 0xE7, false},
    {"no_dq", 7, kLeaf1, kAll & ~kDq, 0xE7, false},
    {"no_f", 7, kLeaf1, kAll & ~kF, 0xE7, false},
    {"no_avx2", 7, kLeaf1, kAll & ~kAvx2, 0xE7, false},
    {"no_fma", 7, kLeaf1 & ~(1u << 12), kAll, 0xE7, false},
    {"os_saves_no_opmask", 7, kLeaf1, kAll, 0xC7, false},
    {"os_saves_no_upper_zmm", 7, kLeaf1, kAll, 0xA7, false},
    {"os_saves_ymm_only", 7, kLeaf1, kAll, 0x07, false},
    {"leaf7_absent", 6, kLeaf1, kAll, 0xE7, false},
};

TEST(Vu0NativePath, Avx512NeedsEveryFeatureAndTheOsState) {
  for (const CpuidCase& c : kCpuidCases) {
    ps2::cpu::CpuidWords w;
    w.max_leaf = c.max_leaf;
    w.leaf1_ecx = c.leaf1_ecx;
    w.leaf7_ebx = c.leaf7_ebx;
    w.xcr0 = c.xcr0;
    EXPECT_EQ(vu0_native_avx512_usable(w), c.avx512) << c.name;
  }
}

TEST(Vu0NativePath, SelectionFollowsTheHost) {
  const bool wide = vu0_native_avx512_usable(ps2::cpu::read_cpuid());
  EXPECT_EQ(vu0_native_path(), wide ? Vu0NativePath::Avx512 : Vu0NativePath::Avx2Fma);
  EXPECT_TRUE(vu0_native_select_path(Vu0NativePath::Avx2Fma));
  EXPECT_EQ(vu0_native_path(), Vu0NativePath::Avx2Fma);
  EXPECT_EQ(vu0_native_select_path(Vu0NativePath::Avx512), wide);
  EXPECT_EQ(vu0_native_path(), wide ? Vu0NativePath::Avx512 : Vu0NativePath::Avx2Fma);
}

// ---- the AVX-512 steps against the exact ones -----------------------------------------

#ifdef VU0N_X86
enum class WideOp { kMul, kMulBc, kAdd, kMadd, kMaddBc, kMsubBc };

// In the floating-point mode the wide program runs set for their steps.
VU0N_AVX512 void wide_step(WideOp op, u32* d, u32 mask, const u32* acc, const u32* a, const u32* b) {
  namespace w = vu0n_fast512;
  const Vu0WideFpScope fp;
  switch (op) {
    case WideOp::kMul: w::mul_step(d, mask, a, w::load(b)); break;
    case WideOp::kMulBc: w::mul_bc_step(d, mask, a, b[1]); break;
    case WideOp::kAdd: w::add_step(d, mask, w::load(a), w::load(b)); break;
    case WideOp::kMadd: w::madd_step(d, mask, acc, a, w::load(b), false); break;
    case WideOp::kMaddBc: w::madd_bc_step(d, mask, acc, a, b[1], false); break;
    case WideOp::kMsubBc: w::madd_bc_step(d, mask, acc, a, b[1], true); break;
  }
}

void exact_step(WideOp op, u32* d, u32 mask, const u32* acc, const u32* a, const u32* b) {
  switch (op) {
    case WideOp::kMul: vu0_native_mul_step_exact(d, mask, a, b); break;
    case WideOp::kMulBc: vu0_native_mul_bc_exact(d, mask, a, b[1]); break;
    case WideOp::kAdd: vu0_native_add_step_exact(d, mask, a, b); break;
    case WideOp::kMadd: vu0_native_madd_step_exact(d, mask, acc, a, b); break;
    case WideOp::kMaddBc: vu0_native_madd_bc_exact(d, mask, acc, a, b[1]); break;
    case WideOp::kMsubBc: vu0_native_msub_bc_exact(d, mask, acc, a, b[1]); break;
  }
}

constexpr WideOp kWideOps[] = {WideOp::kMul, WideOp::kMulBc, WideOp::kAdd, WideOp::kMadd, WideOp::kMaddBc,
                               WideOp::kMsubBc};

class Vu0nWideSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vu0_native_avx512_usable(ps2::cpu::read_cpuid())) GTEST_SKIP() << "host lacks AVX-512: wide steps not run";
  }

  // Fast and exact from the same words, into destinations of the same old
  // contents; ACC is the destination of the multiply-adds half the time.
  static void expect_same(WideOp op, u32 mask, const u32 (&acc)[4], const u32 (&a)[4], const u32 (&b)[4],
                          const std::string& what) {
    u32 got[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    u32 want[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    wide_step(op, got, mask, acc, a, b);
    exact_step(op, want, mask, acc, a, b);
    for (u32 i = 0; i < 4; ++i)
      ASSERT_EQ(got[i], want[i]) << what << " op " << static_cast<int>(op) << " mask " << mask << " lane " << i
                                 << " a " << a[i] << " b " << b[i] << " acc " << acc[i];
    u32 in_place[4] = {acc[0], acc[1], acc[2], acc[3]};
    wide_step(op, in_place, mask, in_place, a, b);
    for (u32 i = 0; i < 4; ++i) ASSERT_EQ(in_place[i], mask & (8u >> i) ? want[i] : acc[i]) << what << " in place";
  }
};

// Every pair of exponents with both signs, the lanes holding different
// significands: exponent 0 (zeros and denormals), the largest magnitudes,
// exponent 255, cancellations below 2^-126 and sums across 2^128.
TEST_F(Vu0nWideSteps, EveryExponentPairEqualsTheExactPath) {
  std::mt19937 g(0xE4Bu);
  for (u32 ea = 0; ea < 256; ++ea) {
    for (u32 eb = 0; eb < 256; ++eb) {
      u32 a[4], b[4], acc[4];
      for (u32 i = 0; i < 4; ++i) {
        const u32 sa = (i & 1u) << 31, sb = (i & 2u) << 30;
        a[i] = sa | (ea << 23) | (i == 0 ? 0 : g() & 0x7FFFFFu);
        b[i] = sb | (eb << 23) | (i == 3 ? 0x7FFFFFu : g() & 0x7FFFFFu);
        acc[i] = static_cast<u32>(g());
      }
      for (const WideOp op : kWideOps) expect_same(op, 0xF, acc, a, b, "exponents " + std::to_string(ea) + ", " +
                                                                           std::to_string(eb));
      if (HasFatalFailure()) return;
    }
  }
}

// DIV of 1.0 by every exponent with both signs, significands from the ends
// and between, against the general form: quotients, D and the signed zeros
// below 2^-126.
// In the wide mode (the runs made again with the tests) and in the default
// one (the first attempt).
VU0N_AVX512 VuDivResult wide_div_one(u32 d, bool wide_mode) {
  if (!wide_mode) return vu0n_fast512::div_one(d);
  const Vu0WideFpScope fp;
  return vu0n_fast512::div_one(d);
}
TEST_F(Vu0nWideSteps, DivisionOfOneEqualsTheGeneralForm) {
  std::mt19937 g(0xD1Fu);
  for (u32 e = 0; e < 256; ++e) {
    for (u32 n = 0; n < 64; ++n) {
      const u32 sig = n == 0 ? 0 : n == 1 ? 0x7FFFFFu : n == 2 ? 1 : static_cast<u32>(g()) & 0x7FFFFFu;
      const u32 d = (n % 2 ? 0x80000000u : 0) | (e << 23) | sig;
      const VuDivResult want = vu0_native_div_result(0x3F800000u, d);
      for (const bool wide_mode : {false, true}) {
        const VuDivResult got = wide_div_one(d, wide_mode);
        ASSERT_EQ(got.value, want.value) << "divisor " << d << " wide mode " << wide_mode;
        ASSERT_EQ(got.status_bits, want.status_bits) << "divisor " << d << " wide mode " << wide_mode;
      }
    }
  }
}

// Sums of the two exponents' neighbourhood that cancel to, or fall just
// short of, the smallest normal; accumulators close to the product.
TEST_F(Vu0nWideSteps, NearCancellationAndEveryMaskEqualTheExactPath) {
  std::mt19937 g(0xCA7u);
  for (u32 n = 0; n < 20000; ++n) {
    u32 a[4], b[4], acc[4];
    for (u32 i = 0; i < 4; ++i) {
      const u32 e = 1 + g() % 40;
      a[i] = (static_cast<u32>(g()) & 0x80000000u) | (e << 23) | (g() & 0x7FFFFFu);
      b[i] = g() % 4 == 0 ? (a[i] ^ 0x80000000u) + (g() % 5) - 2 : (static_cast<u32>(g()) & 0x807FFFFFu) | ((e + g() % 3) << 23);
      acc[i] = (static_cast<u32>(g()) & 0x807FFFFFu) | ((1 + g() % 30) << 23);
    }
    const u32 mask = 1 + n % 15;
    for (const WideOp op : kWideOps) expect_same(op, mask, acc, a, b, "case " + std::to_string(n));
    if (HasFatalFailure()) return;
  }
}
#endif

// ---- every entry on each path -------------------------------------------------------

struct Entry {
  int image;
  u32 entry;
};
constexpr Entry kEntries[] = {{0, 0x000}, {0, 0x250}, {0, 0x750}, {0, 0xC30}, {1, 0x000}, {1, 0x250}, {1, 0xC30}};

// Words that leave the fast path wherever a step meets them: the largest
// magnitudes (their products and sums reach 2^127), exponent 255 and
// denormals.
constexpr u32 kOutOfRange[] = {0x7F7FFFFFu, 0xFF000000u, 0x7F800000u, 0xFFC00001u, 0x00000001u, 0x807FFFFFu};

class Vu0NativeBuilds : public vu0n_shade::ShadeProgram, public ::testing::WithParamInterface<Vu0NativePath> {
 protected:
  void SetUp() override {
    ShadeProgram::SetUp();
    if (IsSkipped()) return;
    if (!vu0_native_select_path(GetParam())) GTEST_SKIP() << "this host cannot run the AVX-512 build";
  }
  void TearDown() override { restore_host_path(); }

  static void restore_host_path() {
    vu0_native_select_path(vu0_native_avx512_usable(ps2::cpu::read_cpuid()) ? Vu0NativePath::Avx512
                                                                            : Vu0NativePath::Avx2Fma);
  }

  // Moderate floats everywhere, bone records at 16 apart, short loops: a
  // vertex every step of which stays in range.
  void scene(std::mt19937& g, const Entry& e, u32 bones) {
    auto moderate = [&] { return bits((static_cast<float>(g() % 2001) - 1000.0f) / 512.0f); };
    for (u32 k = 0; k < kVu0MemSize; k += 4) {
      const u32 v = moderate();
      std::memcpy(vu0_data + k, &v, 4);
    }
    for (u32 reg = 1; reg < 32; ++reg)
      for (u32 f = 0; f < 4; ++f) r.vf[reg][f] = moderate();
    for (u32 f = 0; f < 4; ++f) r.acc[f] = moderate();
    r.vf[0][0] = r.vf[0][1] = r.vf[0][2] = 0;
    r.vf[0][3] = kOne;
    for (u32 k = 0; k < 4; ++k) r.vi[2 + k] = static_cast<u16>(k < bones ? 16 + 16 * k : 0);
    r.vi[6] = static_cast<u16>(1 + g() % 8);
    r.q = moderate();
    r.i = moderate();
    r.mac = g() & 0xFFFFu;
    r.status = g() & 0xFFFu;
    r.clip = g() & 0xFFFFFFu;
    std::memcpy(vu0_micro, vu0_native_images[e.image], kVu0MemSize);
    vu_code_written(0);
    ASSERT_EQ(vu0_native_image_match(), 0);
  }

  void check(const Entry& e, const std::string& what) {
    const Vu0Difference d = vu0_compare(vu0_run_native, e.entry, vu0_reference);
    EXPECT_EQ(d.area, Vu0DiffArea::kNone) << what << ": " << vu0_diff_area_name(d.area) << " at " << d.offset;
  }
};

TEST_P(Vu0NativeBuilds, ScenesInRangeEqualTheInterpreter) {
  std::mt19937 g(0x5EEDu);
  for (const Entry& e : kEntries) {
    for (u32 n = 0; n < 24; ++n) {
      scene(g, e, 1 + n % 4);
      check(e, "image " + std::to_string(e.image) + " entry " + std::to_string(e.entry) + " scene " +
                   std::to_string(n));
    }
  }
}

// One register lane or data word out of range: the step that first reads
// it, anywhere in the run, takes the exact path.
TEST_P(Vu0NativeBuilds, AWordOutOfRangeInTheMiddleOfARunEqualsTheInterpreter) {
  std::mt19937 g(0xFA11u);
  for (const Entry& e : kEntries) {
    for (u32 n = 0; n < 48; ++n) {
      scene(g, e, 1 + n % 4);
      const u32 bad = kOutOfRange[g() % (sizeof kOutOfRange / sizeof kOutOfRange[0])];
      std::string where;
      if (n % 2 == 0) {
        // A word of the bone records, the lights or the colour matrices.
        const u32 qword = g() % 96;
        const u32 field = g() % 4;
        put(qword, field, bad);
        where = "data " + std::to_string(qword) + "." + std::to_string(field);
      } else {
        const u32 reg = 1 + g() % 31;
        const u32 field = g() % 4;
        r.vf[reg][field] = bad;
        where = "VF" + std::to_string(reg) + "." + std::to_string(field);
      }
      check(e, "image " + std::to_string(e.image) + " entry " + std::to_string(e.entry) + " " + where + " = " +
                   std::to_string(bad));
    }
  }
}

// Every register lane, ACC's included, and every word of the first 96
// quadwords in turn, with each out-of-range word: wherever it enters the
// run, the result is the interpreter's (the wide build then makes the run
// again with its tests).
TEST_P(Vu0NativeBuilds, EachWordOutOfRangeInTurnEqualsTheInterpreter) {
  std::mt19937 g(0xE4C4u);
  for (const Entry& e : kEntries) {
    for (u32 place = 0; place < 32 * 4 + 96 * 4; ++place) {
      const u32 bad = kOutOfRange[place % (sizeof kOutOfRange / sizeof kOutOfRange[0])];
      scene(g, e, 1 + place % 4);
      std::string where;
      if (place >= 31 * 4 && place < 32 * 4) {
        r.acc[place % 4] = bad;
        where = "ACC." + std::to_string(place % 4);
      } else if (place < 31 * 4) {
        r.vf[1 + place / 4][place % 4] = bad;
        where = "VF" + std::to_string(1 + place / 4) + "." + std::to_string(place % 4);
      } else {
        const u32 word = place - 32 * 4;
        put(word / 4, word % 4, bad);
        where = "data " + std::to_string(word / 4) + "." + std::to_string(word % 4);
      }
      check(e, "image " + std::to_string(e.image) + " entry " + std::to_string(e.entry) + " " + where + " = " +
                   std::to_string(bad));
      if (HasFailure()) return;
    }
  }
}

// A colour matrix of the largest magnitude: the matrix products overflow
// after the blend has run on the fast path.
TEST_P(Vu0NativeBuilds, AnOverflowAfterTheBlendEqualsTheInterpreter) {
  std::mt19937 g(0xB16u);
  for (const Entry& e : kEntries) {
    for (u32 bones = 1; bones <= 4; ++bones) {
      scene(g, e, bones);
      for (u32 reg = 8; reg <= 11; ++reg)
        for (u32 f = 0; f < 4; ++f) r.vf[reg][f] = (f + reg) % 2 ? 0x7F7FFFFFu : 0xFF7FFFFFu;
      check(e, "image " + std::to_string(e.image) + " entry " + std::to_string(e.entry) + " bones " +
                   std::to_string(bones));
    }
  }
}

// Small magnitudes everywhere, denormals among them: products and sums fall
// below 2^-126 all through the run, where the console gives signed zeros.
TEST_P(Vu0NativeBuilds, UnderflowingScenesEqualTheInterpreter) {
  std::mt19937 g(0x71A7u);
  auto tiny = [&] {
    const u32 e = g() % 8 == 0 ? 0 : 1 + g() % 70;
    return (static_cast<u32>(g()) & 0x807FFFFFu) | (e << 23);
  };
  for (const Entry& e : kEntries) {
    for (u32 n = 0; n < 16; ++n) {
      scene(g, e, 1 + n % 4);
      for (u32 qword = 0; qword < 96; ++qword)
        for (u32 field = 0; field < 4; ++field)
          if (g() % 2) put(qword, field, tiny());
      for (u32 reg = 1; reg < 32; ++reg)
        for (u32 field = 0; field < 4; ++field)
          if (g() % 2) r.vf[reg][field] = tiny();
      check(e, "image " + std::to_string(e.image) + " entry " + std::to_string(e.entry) + " scene " +
                   std::to_string(n));
    }
  }
}

#if defined(__x86_64__) || defined(_M_X64)
// The wide build switches MXCSR for its steps; every run hands the thread
// back in the default mode, whichever path the run took.
TEST_P(Vu0NativeBuilds, ARunLeavesTheDefaultFloatingPointMode) {
  std::mt19937 g(0xC5Au);
  for (const Entry& e : kEntries) {
    for (u32 n = 0; n < 4; ++n) {
      scene(g, e, 1 + n % 4);
      if (n % 2) r.vf[8][0] = 0x7F7FFFFFu;  // an exact step on the way
      VuRunResult out{0, 0, 0};
      vu0_run_native(out, e.entry);
      EXPECT_EQ(_mm_getcsr() & ~0x3Fu, 0x1F80u) << "image " << e.image << " entry " << e.entry;
    }
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Paths, Vu0NativeBuilds, ::testing::Values(Vu0NativePath::Avx2Fma, Vu0NativePath::Avx512),
                         [](const auto& info) {
                           return std::string(info.param == Vu0NativePath::Avx512 ? "Avx512" : "Avx2Fma");
                         });

}  // namespace
