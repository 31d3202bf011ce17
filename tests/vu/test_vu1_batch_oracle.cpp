// The vertex batch programs against their second transcription, word
// for word, on seeded random batch lists; and the calling contract: runs on
// copies agree, nothing outside the record and the 16 KB is touched, and
// registers the programs do not name keep their bits.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "tests/vu/vu1_batch_lists.h"
#include "tests/vu/vu1_batch_oracle.h"
#include "tests/vu/vu1_native_fixture.h"
#include "runtime/cpu_features.h"
#include "vu/native/vu1_batch_fast.h"

using namespace vu1test;

namespace {

// Table-B two-matrix batch: entry Q, ACC and vertex registers random too
// (a first batch of count 0 keeps them); VF31 now and then inside the unit
// cube so that the triangle test passes as often as it fails.
BatchCase b_two_matrix_case(u32 seed) {
  std::mt19937 rng(seed * 2654435761u + 5);
  BatchCase c;
  base_case(c, seed, rng);
  for (u32 n : {1u, 5u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 22u, 23u, 31u}) put_reg(c.m, n, rng);
  if (rng() % 2) c.m.set_vf(31, 0x3DCCCCCDu, 0xBDCCCCCDu, 0x3C23D70Au, 0x3F800000u);
  batch_list(c, rng, c.top, 5, 4, true);
  return c;
}

struct Program {
  const char* name;
  NativeVuFn native;
  NativeVuFn oracle;
  BatchCase (*make)(u32 seed);
  // Register words the program may write (byte offsets into VuRegs are
  // derived from these lists below).
  std::vector<u32> vf;
  std::vector<u32> vi;
  bool acc, q, status, clip;
};

const Program kPrograms[] = {
    {"two_matrix", vu1_program_5F80CD7495C60712, vu1oracle::two_matrix, two_matrix_case,
     {10, 11, 12, 13, 14, 15, 16, 20, 24, 25, 26, 27}, {4, 5, 6, 7, 8, 9, 10, 11}, true, false, false, true},
    {"two_matrix_a2ab", vu1_program_A2ABDB5D0F30DEC2, vu1oracle::two_matrix, two_matrix_case,
     {10, 11, 12, 13, 14, 15, 16, 20, 24, 25, 26, 27}, {4, 5, 6, 7, 8, 9, 10, 11}, true, false, false, true},
    {"perspective", vu1_program_73EA8BBC782DC3F4, vu1oracle::perspective, perspective_case,
     {14, 15, 16, 17, 18, 19, 20, 23, 24, 25, 26, 27}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, true, true, true, true},
    {"lit", vu1_program_D2BDA22CF6A114B5, vu1oracle::lit, lit_case,
     {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}, {2, 3, 4, 5, 6, 8, 9}, true, true, true, false},
    {"lit_two_matrix", vu1_program_F2C69F04EBB78E77, vu1oracle::lit_two_matrix, lit_two_matrix_case,
     {2, 3, 4, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 24, 25, 26, 27, 28, 29, 30},
     {4, 5, 6, 7, 8, 9, 10, 11}, true, true, true, true},
    {"b_two_matrix", vu1_program_A0FC7A2135476C8A, vu1oracle::b_two_matrix, b_two_matrix_case,
     {10, 11, 12, 13, 14, 15, 16, 17, 20, 22, 23, 24, 25, 26, 27}, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true, true, true,
     true},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

std::string describe_case(const Program& p, u32 seed, const BatchCase& c) {
  return std::string(p.name) + " seed " + std::to_string(seed) + " top " + std::to_string(c.top);
}

void expect_same(const RunResult& got, const RunResult& want, const std::string& what) {
  EXPECT_EQ(diff_regs(got.m->regs, want.m->regs), "") << what;
  EXPECT_EQ(diff_data(got.m->data, want.m->data), "") << what;
  EXPECT_TRUE(got.calls == want.calls) << what << "\n got  " << describe(got.calls) << "\n want "
                                       << describe(want.calls);
  EXPECT_EQ(got.captured_start, want.captured_start) << what;
}

class BatchOracle : public ::testing::TestWithParam<Program> {};

TEST_P(BatchOracle, MatchesTheSecondTranscriptionOnRandomBatchLists) {
  const Program& p = GetParam();
  for (u32 seed = 1; seed <= 400; ++seed) {
    const BatchCase c = p.make(seed);
    const RunResult got = run_on(p.native, c.m, c.top);
    const RunResult want = run_on(p.oracle, c.m, c.top);
    expect_same(got, want, describe_case(p, seed, c));
    if (HasFailure()) return;
  }
}

// The SSE2 forms, which a host with AVX-512 would not run otherwise.
TEST_P(BatchOracle, Sse2FormsMatchTheSecondTranscription) {
  const Program& p = GetParam();
  vu1k::wide_enabled() = false;
  for (u32 seed = 1001; seed <= 1200; ++seed) {
    const BatchCase c = p.make(seed);
    const RunResult got = run_on(p.native, c.m, c.top);
    const RunResult want = run_on(p.oracle, c.m, c.top);
    expect_same(got, want, describe_case(p, seed, c) + " SSE2");
    if (HasFailure()) return;
  }
}

// Every vertex of the first batch names one block that lies in the packet
// the batch writes, so records overwrite rows that later vertices read
// again (a program that keeps rows between vertices must load them anew).
TEST(BatchOracleBlocks, MatchesWhenRecordsOverwriteTheBlockTheVerticesName) {
  for (const Program& p : kPrograms) {
    if (p.make != two_matrix_case && p.make != lit_two_matrix_case && p.make != b_two_matrix_case) continue;
    for (const bool wide : {true, false}) {
      vu1k::wide_enabled() = wide && vu1k::wide_usable(ps2::cpu::read_cpuid());
      for (u32 seed = 1; seed <= 60; ++seed) {
        BatchCase c = p.make(seed);
        std::mt19937 rng(seed);
        c.m.regs.vi[12] = 0x7FFF;
        u32* tag = at_q(c.m, c.top + 5);
        const u32 n = 8 + rng() % 33;
        tag[0] = (tag[0] & 0xFFFF0000u) | n | (rng() % 2 ? 0x8000u : 0u);
        // Output from TOP + 225 (records three quadwords apart), input below.
        const u32 block = c.top + 225 + rng() % (3 * n);
        for (u32 i = 0; i < 7; ++i) put_floats(at_q(c.m, block + i), rng);
        for (u32 k = 0; k < n; ++k) {
          u32* v = at_q(c.m, c.top + 6 + 5 * k);
          v[2] = (v[2] & 0xFFFF0000u) | ((block + 1) & 0xFFFFu);
          v[3] = (v[3] & 0xFFFF0000u) | ((block + 1 + (k % 3 == 0 ? 0u : 2u)) & 0xFFFFu);
        }
        const RunResult got = run_on(p.native, c.m, c.top);
        const RunResult want = run_on(p.oracle, c.m, c.top);
        expect_same(got, want, describe_case(p, seed, c) + (wide ? " wide" : " SSE2"));
        if (HasFailure()) return;
      }
    }
  }
}

TEST_P(BatchOracle, RunsOnCopiesAgree) {
  const Program& p = GetParam();
  for (u32 seed = 500; seed < 540; ++seed) {
    const BatchCase c = p.make(seed);
    const RunResult a = run_on(p.native, c.m, c.top);
    const RunResult b = run_on(p.native, c.m, c.top);
    expect_same(a, b, describe_case(p, seed, c));
    if (HasFailure()) return;
  }
}

// Entirely random registers and memory (no batch layout): the program runs
// to its end and writes nothing outside the record and the data memory.
struct Guarded {
  u8 before_regs[256];
  VuRegs regs;
  u8 between[256];
  alignas(16) u8 data[16384];
  u8 after_data[256];
};

TEST_P(BatchOracle, TouchesNothingOutsideTheRecordAndTheDataMemory) {
  const Program& p = GetParam();
  auto g = std::make_unique<Guarded>();
  auto m = std::make_unique<Machine>();
  for (u32 seed = 900; seed < 940; ++seed) {
    seed_machine(*m, seed);
    // Keep loops short: a count mask of a few bits, a small remaining count.
    m->regs.vi[12] = static_cast<u16>(m->regs.vi[12] & 0x3Fu);
    m->regs.vi[8] = static_cast<u16>(1 + (m->regs.vi[8] & 0x3Fu));
    std::memset(g.get(), 0xA5, sizeof *g);
    g->regs = m->regs;
    std::memcpy(g->data, m->data, sizeof m->data);
    vu_set_top_itop(1, seed * 97u, 0);
    {
      CallRecorder rec(g->data);
      p.native(&g->regs, g->data);
    }
    for (u8 b : g->before_regs) ASSERT_EQ(b, 0xA5) << p.name << " seed " << seed;
    for (u8 b : g->between) ASSERT_EQ(b, 0xA5) << p.name << " seed " << seed;
    for (u8 b : g->after_data) ASSERT_EQ(b, 0xA5) << p.name << " seed " << seed;
    // The oracle on the same state gives the same words.
    const RunResult want = run_on(p.oracle, *m, seed * 97u);
    EXPECT_EQ(diff_regs(g->regs, want.m->regs), "")
        << p.name << " seed " << seed;
    EXPECT_EQ(diff_data(g->data, want.m->data), "") << p.name << " seed " << seed;
  }
}

TEST_P(BatchOracle, LeavesEveryRegisterItDoesNotNameUnchanged) {
  const Program& p = GetParam();
  std::set<std::size_t> may;  // byte offsets of writable words
  for (u32 n : p.vf)
    for (u32 f = 0; f < 4; ++f) may.insert(offsetof(VuRegs, vf) + 16 * n + 4 * f);
  for (u32 n : p.vi) may.insert(offsetof(VuRegs, vi) + 2 * n);
  if (p.acc)
    for (u32 f = 0; f < 4; ++f) may.insert(offsetof(VuRegs, acc) + 4 * f);
  if (p.q) may.insert(offsetof(VuRegs, q));
  if (p.clip) may.insert(offsetof(VuRegs, clip));
  may.insert(offsetof(VuRegs, tpc));
  for (u32 seed = 1; seed <= 60; ++seed) {
    const BatchCase c = p.make(seed);
    const RunResult got = run_on(p.native, c.m, c.top);
    const u8* g = reinterpret_cast<const u8*>(&got.m->regs);
    const u8* w = reinterpret_cast<const u8*>(&c.m.regs);
    for (std::size_t off = 0; off < sizeof(VuRegs);) {
      const std::size_t step = (off >= offsetof(VuRegs, vi) && off < offsetof(VuRegs, q)) ? 2 : 4;
      if (!may.count(off)) {
        u32 gv = 0, wv = 0;
        std::memcpy(&gv, g + off, step);
        std::memcpy(&wv, w + off, step);
        if (off == offsetof(VuRegs, status) && p.status) {
          gv &= ~0x30u;  // a DIV replaces bits 4 and 5 only
          wv &= ~0x30u;
        }
        EXPECT_EQ(gv, wv) << p.name << " seed " << seed << " " << reg_word_name(off);
      }
      off += step;
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, BatchOracle, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

// The loop-head entry with a count of 0 runs 65,536 vertex steps.
TEST(BatchOracleLong, LitWithACountOfZeroMatchesTheTranscription) {
  BatchCase c = lit_case(7);
  c.m.regs.vi[8] = 0;
  c.m.regs.vi[9] |= 0x8000u;
  const RunResult got = run_on(vu1_program_D2BDA22CF6A114B5, c.m, c.top);
  const RunResult want = run_on(vu1oracle::lit, c.m, c.top);
  expect_same(got, want, "lit count 0");
  EXPECT_EQ(got.m->regs.vi[8], 0);
  EXPECT_EQ(got.m->regs.vi[5], static_cast<u16>(c.m.regs.vi[5] + 3u * 65536u));
}

// The batch loops' faster condition and arithmetic give the kit's words:
// every sign and exponent with mantissas at both ends and in between.
TEST(BatchFastLanes, ConditionMatchesTheKit) {
  std::mt19937 rng(5);
  for (u32 se = 0; se < 512; ++se) {
    for (u32 k = 0; k < 64; ++k) {
      const u32 r0 = static_cast<u32>(rng()) & 0x7FFFFFu, r1 = static_cast<u32>(rng()) & 0x7FFFFFu;
      const u32 mant[4] = {k == 0 ? 0u : r0, k == 0 ? 1u : r1, 0x7FFFFFu, k};
      u32 in[4];
      for (u32 i = 0; i < 4; ++i) in[i] = (se << 23) | mant[i];
      alignas(16) u32 out[4];
      vu1k::store_v(out, vu1k::cond_fast(vu1k::load_v(in)));
      for (u32 i = 0; i < 4; ++i) ASSERT_EQ(out[i], vu1k::cond(in[i])) << std::hex << in[i];
    }
  }
}

#if VU1K_HAS_WIDE
// The AVX-512 forms on the same patterns, where the host has them.
TEST(BatchFastLanes, WideConditionMatchesTheKit) {
  if (!vu1k::wide_usable(ps2::cpu::read_cpuid())) GTEST_SKIP() << "no AVX-512 here";
  std::mt19937 rng(5);
  for (u32 se = 0; se < 512; ++se) {
    for (u32 k = 0; k < 64; ++k) {
      const u32 r0 = static_cast<u32>(rng()) & 0x7FFFFFu, r1 = static_cast<u32>(rng()) & 0x7FFFFFu;
      const u32 mant[4] = {k == 0 ? 0u : r0, k == 0 ? 1u : r1, 0x7FFFFFu, k};
      u32 in[4];
      for (u32 i = 0; i < 4; ++i) in[i] = (se << 23) | mant[i];
      alignas(16) u32 out[4];
      vu1k::store_v(out, vu1k::WideOps::cond(vu1k::load_v(in)));
      for (u32 i = 0; i < 4; ++i) ASSERT_EQ(out[i], vu1k::cond(in[i])) << std::hex << in[i];
    }
  }
}

// The SSE forms under the names the wide ones have.
struct FastOps {
  static vu1k::V mul(vu1k::V a, vu1k::V b) { return vu1k::mul_fast(a, b); }
  static vu1k::V add(vu1k::V a, vu1k::V b) { return vu1k::add_fast(a, b); }
  static vu1k::V sub(vu1k::V a, vu1k::V b) { return vu1k::sub_fast(a, b); }
  static vu1k::V madd(vu1k::V acc, vu1k::V a, vu1k::V b) { return vu1k::madd_fast(acc, a, b); }
};

// Lane by lane against the kit's exact words, over ordinary and edge operands.
template <class Ops>
void expect_arithmetic_matches_the_kit() {
  std::mt19937 rng(6);
  for (u32 n = 0; n < 200000; ++n) {
    u32 a[4], b[4], c[4];
    for (u32 i = 0; i < 4; ++i) {
      a[i] = vu1k::cond(pick_float(rng));
      b[i] = vu1k::cond(rng() % 3 ? pick_float(rng) : rng());
      c[i] = vu1k::cond(pick_float(rng));
    }
    const vu1k::V va = vu1k::load_v(a), vb = vu1k::load_v(b), vc = vu1k::load_v(c);
    alignas(16) u32 m[4], s[4], d[4], x[4];
    vu1k::store_v(m, Ops::mul(va, vb));
    vu1k::store_v(s, Ops::add(va, vb));
    vu1k::store_v(d, Ops::sub(va, vb));
    vu1k::store_v(x, Ops::madd(vc, va, vb));
    for (u32 i = 0; i < 4; ++i) {
      ASSERT_EQ(m[i], vu1k::mul(a[i], b[i])) << std::hex << a[i] << " " << b[i];
      ASSERT_EQ(s[i], vu1k::add(a[i], b[i])) << std::hex << a[i] << " " << b[i];
      ASSERT_EQ(d[i], vu1k::sub(a[i], b[i])) << std::hex << a[i] << " " << b[i];
      ASSERT_EQ(x[i], vu1k::madd(c[i], a[i], b[i])) << std::hex << c[i] << " " << a[i] << " " << b[i];
    }
  }
}

TEST(BatchFastLanes, WideArithmeticMatchesTheKit) {
  if (!vu1k::wide_usable(ps2::cpu::read_cpuid())) GTEST_SKIP() << "no AVX-512 here";
  expect_arithmetic_matches_the_kit<vu1k::WideOps>();
}

// The chain in host arithmetic with its side check: the step-by-step words,
// ACC included, also where a product or a partial sum is denormal or
// overflows (values near FLT_MIN and FLT_MAX, sums that cancel).
template <int N>
void expect_wide_sum_matches(std::mt19937& rng) {
  for (u32 n = 0; n < 20000; ++n) {
    vu1k::V c[N], f[N];
    for (int k = 0; k < N; ++k) {
      u32 a[4], b[4];
      for (u32 i = 0; i < 4; ++i) {
        a[i] = vu1k::cond(pick_float(rng));
        b[i] = vu1k::cond(n % 4 == 0 ? (pick_float(rng) & 0x80FFFFFFu) | 0x3F000000u : pick_float(rng));
      }
      c[k] = vu1k::load_v(a);
      f[k] = vu1k::load_v(b);
    }
    if (n % 8 == 1) f[N - 1] = vu1k::splat_v(vu1k::kOne), c[N - 1] = vu1k::sub_fast(vu1k::splat_v(0), c[0]);
    vu1k::V acc_w = vu1k::splat_v(0), acc_s = vu1k::splat_v(0);
    alignas(16) u32 w[4], s[4], aw[4], as[4];
    vu1k::store_v(w, vu1k::WideOps::sum<N>(c, f, acc_w));
    vu1k::store_v(s, vu1k::Sse2Ops::sum<N>(c, f, acc_s));
    vu1k::store_v(aw, acc_w);
    vu1k::store_v(as, acc_s);
    for (u32 i = 0; i < 4; ++i) {
      ASSERT_EQ(w[i], s[i]) << N << " terms, case " << n << " lane " << i;
      ASSERT_EQ(aw[i], as[i]) << N << " terms, case " << n << " lane " << i;
    }
  }
}

TEST(BatchFastLanes, WideSumMatchesTheConditionedChain) {
  if (!vu1k::wide_usable(ps2::cpu::read_cpuid())) GTEST_SKIP() << "no AVX-512 here";
  std::mt19937 rng(11);
  expect_wide_sum_matches<2>(rng);
  expect_wide_sum_matches<3>(rng);
  expect_wide_sum_matches<4>(rng);
  expect_wide_sum_matches<6>(rng);
  expect_wide_sum_matches<8>(rng);
}

TEST(BatchFastLanes, WideIntegerToFloatTruncatesLikeTheKit) {
  if (!vu1k::wide_usable(ps2::cpu::read_cpuid())) GTEST_SKIP() << "no AVX-512 here";
  std::mt19937 rng(9);
  const u32 edges[4] = {0x01000003u, 0x7FFFFFFFu, 0x80000000u, 0xFEFFFFFDu};
  for (u32 n = 0; n < 100000; ++n) {
    u32 w[4];
    for (u32 i = 0; i < 4; ++i) w[i] = n == 0 ? edges[i] : static_cast<u32>(rng()) >> (rng() % 32);
    if (n % 2) w[n % 4] = 0u - w[n % 4];
    alignas(16) u32 out[4];
    vu1k::store_v(out, vu1k::WideOps::itof0(vu1k::load_v(w)));
    for (u32 i = 0; i < 4; ++i) ASSERT_EQ(out[i], vu1k::itof0(w[i])) << std::hex << w[i];
  }
}
#endif

// MINI with a fixed operand: the kit's MINI for any pair of words.
TEST(BatchFastLanes, MiniWithAFixedOperandMatchesTheKit) {
  std::mt19937 rng(10);
  for (u32 n = 0; n < 2000; ++n) {
    const u32 b = n % 3 ? pick_float(rng) : static_cast<u32>(rng());
    const vu1k::MiniWith mini(vu1k::splat_v(b));
    for (u32 k = 0; k < 50; ++k) {
      u32 a[4];
      for (u32& x : a) x = k % 5 == 0 ? (b ^ (rng() & 0x80000001u)) : pick_float(rng);
      alignas(16) u32 out[4];
      vu1k::store_v(out, mini(vu1k::load_v(a)));
      for (u32 i = 0; i < 4; ++i) ASSERT_EQ(out[i], vu1k::mini(a[i], b)) << std::hex << a[i] << " " << b;
    }
  }
}

// DIV by a conditioned divisor: the kit's quotient and status bits for any
// numerator, ±0 and boundary divisors included.
TEST(BatchFastLanes, DividerMatchesTheKit) {
  std::mt19937 rng(8);
  const u32 numerators[] = {0x3F800000u, 0x00000000u, 0x80000000u, 0x00000001u, 0x7F800000u,
                            0xFFFFFFFFu, 0x7F7FFFFFu, 0x00800000u, 0xBF800000u};
  for (const u32 a : numerators) {
    const vu1k::Divider divide(a);
    for (u32 n = 0; n < 20000; ++n) {
      const u32 b = vu1k::cond(n < 8 ? numerators[n] : (rng() % 2 ? pick_float(rng) : rng()));
      u32 st_fast = 0xFFFu & rng(), st_kit = st_fast;
      ASSERT_EQ(divide(b, st_fast), vu1k::div(a, b, st_kit)) << std::hex << a << " / " << b;
      ASSERT_EQ(st_fast, st_kit) << std::hex << a << " / " << b;
    }
  }
}

TEST(BatchFastLanes, ArithmeticMatchesTheKit) { expect_arithmetic_matches_the_kit<FastOps>(); }

}  // namespace
