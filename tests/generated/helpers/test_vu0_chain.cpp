// The fused VU0 forms against the same operations run one at a time by the
// exact forms: the whole register record must agree, on every host path,
// over ordinary and edge operands, partial masks and aliased registers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "generated/helpers/vu0_chain.h"
#include "runtime/fp_env.h"
#include "tests/generated/helpers/vu0_path_test.h"

namespace {

class Vu0Chain : public vu0_path_test::OnEveryPath {};
INSTANTIATE_TEST_SUITE_P(Paths, Vu0Chain, vu0_path_test::kEveryPath, vu0_path_test::path_name);

// ---- references: the instructions one after another, exact forms ----------

void transform4_ref(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  vu0_mula_bc_exact(r, dest, Vu0BcOperands{r, fs, r.vf[ft][0]});
  vu0_madda_bc_exact(r, dest, Vu0BcOperands{r, fs + 1, r.vf[ft][1]});
  vu0_madda_bc_exact(r, dest, Vu0BcOperands{r, fs + 2, r.vf[ft][2]});
  vu0_madd_bc_exact(r, dest, fd, Vu0BcOperands{r, fs + 3, r.vf[ft][3]});
}

void project_ref(VuRegs& r, u32 fd, u32 fs, u32 ft, u32 fo) {
  transform4_ref(r, 15, fd, fs, ft);
  vu0_div(r, r.vf[0][3], r.vf[fd][3]);
  vu0_mul_bc_exact(r, 14, fd, Vu0BcOperands{r, fd, r.q});
  vu0_ftoi(r, 15, fo, Vu0CvtOperands{r, fd, 4});
}

std::string dump(const VuRegs& r, std::initializer_list<u32> regs) {
  char b[96];
  std::string s;
  for (u32 n : regs) {
    std::snprintf(b, sizeof b, " VF%u(%08X %08X %08X %08X)", n, r.vf[n][0], r.vf[n][1], r.vf[n][2], r.vf[n][3]);
    s += b;
  }
  std::snprintf(b, sizeof b, " ACC(%08X %08X %08X %08X) Q %08X MAC %04X ST %03X", r.acc[0], r.acc[1], r.acc[2],
                r.acc[3], r.q, r.mac, r.status);
  return s + b;
}

// ---- operands ------------------------------------------------------------------

u32 pat(u32 sign, u32 e, u32 frac) { return (sign << 31) | (e << 23) | (frac & 0x7FFFFFu); }

struct Gen {
  std::mt19937 rng{12345};
  u32 bits() { return static_cast<u32>(rng()); }
  // Values the fast forms take: exponents around 1.0.
  u32 ordinary() { return pat(bits() & 1, 112 + bits() % 30, bits()); }
  // The edges of both hand-over tests, zeros, denormals and exponent 255.
  u32 edge() {
    static constexpr u32 kExps[] = {0, 0, 1, 2, 24, 25, 26, 60, 63, 64, 127, 190, 191, 200, 252, 253, 254, 255};
    static constexpr u32 kFracs[] = {0, 1, 0x7FFFFF, 0x400000};
    const u32 e = kExps[bits() % std::size(kExps)];
    const u32 f = (bits() & 3) == 3 ? bits() : kFracs[bits() % std::size(kFracs)];
    return pat(bits() & 1, e, f);
  }
  // Mostly ordinary, one lane in `edge_every` an edge.
  u32 lane(u32 edge_every) { return bits() % edge_every == 0 ? edge() : ordinary(); }
  void fill(VuRegs& r, u32 edge_every) {
    std::memset(&r, 0, sizeof r);
    for (u32 i = 1; i < 32; ++i)
      for (u32 l = 0; l < 4; ++l) r.vf[i][l] = lane(edge_every);
    r.vf[0][3] = 0x3F800000;
    for (u32 l = 0; l < 4; ++l) r.acc[l] = lane(edge_every);
    r.q = bits();
    r.mac = bits() & 0xFFFF;
    r.status = bits();  // bits 12 and up are dropped by the first flag update
  }
};

bool same(const VuRegs& a, const VuRegs& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- the chain -------------------------------------------------------------------

struct Regs {
  const char* name;
  u32 fd, fs, ft;
};
// Aliasing: the destination as the scalars' register, as a row, VF0; the
// scalars' register as a row.
constexpr Regs kChainRegs[] = {
    {"plain", 9, 4, 8}, {"fd = ft", 8, 4, 8}, {"fd = first row", 4, 4, 8}, {"fd = last row", 7, 4, 8},
    {"ft = a row", 9, 4, 6}, {"fd = VF0", 0, 4, 8}, {"rows from VF0", 9, 0, 8}, {"top rows", 3, 28, 2},
};
constexpr u32 kMasks[] = {15, 14, 8, 4, 2, 1, 5, 10, 0};

TEST_P(Vu0Chain, TransformMatchesTheOperationsOneByOne) {
  Gen g;
  for (u32 edge_every : {1000000u, 13u, 3u, 1u}) {
    for (const Regs& k : kChainRegs) {
      for (u32 dest : kMasks) {
        for (int n = 0; n < 40; ++n) {
          VuRegs start;
          g.fill(start, edge_every);
          VuRegs fused = start, ref = start;
          vu0_transform4(fused, dest, k.fd, k.fs, k.ft);
          transform4_ref(ref, dest, k.fd, k.fs, k.ft);
          ASSERT_TRUE(same(fused, ref)) << k.name << " dest " << dest << " edges 1/" << edge_every << "\n start"
                                        << dump(start, {k.fs, k.fs + 1u, k.fs + 2u, k.fs + 3u, k.ft}) << "\n fused"
                                        << dump(fused, {k.fd}) << "\n ref  " << dump(ref, {k.fd});
        }
      }
    }
  }
}

// Chains whose values cross the edges partway: products that underflow or
// reach 2^127, sums that cancel exactly or overflow, zero and negative-zero
// results, scalars of exponent 0 and 255.
TEST_P(Vu0Chain, TransformEdgesOfTheChain) {
  const u32 one = 0x3F800000, half = 0x3F000000, m_one = 0xBF800000;
  struct Case {
    const char* name;
    u32 rows[4][4];
    u32 k[4];
  } cases[] = {
      {"cancels to +0", {{one, 2, one, half}, {m_one, 2, m_one, half}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {one, one, one, one}},
      {"negative zeros", {{0x80000000, 0, 0x80000000, 0}, {0x80000000, 0, 0, 0x80000000}, {0, 0, 0, 0}, {0x80000000, 0, 0, 0}},
       {one, one, one, one}},
      {"product underflows", {{pat(0, 40, 5), one, one, one}, {one, one, one, one}, {one, one, one, one}, {one, one, one, one}},
       {pat(0, 40, 9), one, one, one}},
      {"product near 2^127", {{pat(0, 253, 7), one, one, one}, {one, one, one, one}, {one, one, one, one}, {one, one, one, one}},
       {pat(0, 128, 3), one, one, one}},
      {"sum overflows", {{pat(0, 254, 0x7FFFFF), one, one, one}, {pat(0, 254, 0x7FFFFF), one, one, one}, {one, one, one, one},
                         {one, one, one, one}},
       {one, one, one, one}},
      {"scalar of exponent 0", {{one, half, one, half}, {one, one, one, one}, {one, one, one, one}, {one, one, one, one}},
       {pat(1, 0, 77), one, one, one}},
      {"scalar of exponent 255", {{one, half, one, half}, {one, one, one, one}, {one, one, one, one}, {one, one, one, one}},
       {one, one, pat(0, 255, 1), one}},
      {"row denormal", {{one, half, one, half}, {one, pat(0, 0, 3), one, one}, {one, one, one, one}, {one, one, one, one}},
       {one, one, one, one}},
      {"alignment drops bits", {{one, one, one, one}, {pat(1, 100, 0x12345), pat(0, 103, 1), pat(1, 126, 3), pat(0, 102, 0x7FFFFF)},
                                {one, one, one, one}, {one, one, one, one}},
       {one, one, one, one}},
      {"sum underflows", {{pat(0, 1, 0x400000), one, one, one}, {pat(1, 1, 0x3FFFFF), one, one, one}, {0, 0, 0, 0}, {0, 0, 0, 0}},
       {one, one, one, one}},
  };
  for (const Case& c : cases) {
    for (u32 dest : kMasks) {
      VuRegs start;
      std::memset(&start, 0, sizeof start);
      start.status = 0x030;
      for (u32 i = 0; i < 4; ++i) std::memcpy(start.vf[4 + i], c.rows[i], 16);
      std::memcpy(start.vf[8], c.k, 16);
      for (u32 l = 0; l < 4; ++l) start.vf[9][l] = 0x12345678u + l, start.acc[l] = 0x9ABCDEF0u + l;
      VuRegs fused = start, ref = start;
      vu0_transform4(fused, dest, 9, 4, 8);
      transform4_ref(ref, dest, 9, 4, 8);
      EXPECT_TRUE(same(fused, ref)) << c.name << " dest " << dest << "\n fused" << dump(fused, {9}) << "\n ref  "
                                    << dump(ref, {9});
    }
  }
}

// ---- the whole add ---------------------------------------------------------------

TEST_P(Vu0Chain, AddMatchesTheExactForm) {
  Gen g;
  const Regs regs[] = {{"plain", 6, 4, 5}, {"fd = fs", 4, 4, 5}, {"fd = ft", 5, 4, 5}, {"fs = ft", 6, 4, 4},
                       {"fd = VF0", 0, 4, 5}, {"VF0 operand", 6, 0, 5}};
  for (u32 edge_every : {1000000u, 7u, 2u, 1u}) {
    for (const Regs& k : regs) {
      for (u32 dest : kMasks) {
        for (int n = 0; n < 60; ++n) {
          VuRegs start;
          g.fill(start, edge_every);
          VuRegs fused = start, ref = start;
          vu0_add_whole(fused, dest, k.fd, k.fs, k.ft);
          vu0_add_exact(ref, dest, k.fd, Vu0VecOperands{ref, k.fs, k.ft});
          ASSERT_TRUE(same(fused, ref)) << k.name << " dest " << dest << "\n start" << dump(start, {k.fs, k.ft})
                                        << "\n fused" << dump(fused, {k.fd}) << "\n ref  " << dump(ref, {k.fd});
        }
      }
    }
  }
}

// ---- the vertex: chain, VDIV, VMULq, VFTOI4 ------------------------------------

TEST_P(Vu0Chain, ProjectMatchesTheOperationsOneByOne) {
  Gen g;
  const struct {
    const char* name;
    u32 fd, fs, ft, fo;
  } regs[] = {{"plain", 9, 4, 8, 10},     {"fo = fd", 9, 4, 8, 9},   {"fo = ft", 9, 4, 8, 8},
              {"fo = a row", 9, 4, 8, 5}, {"fd = ft", 8, 4, 8, 10},  {"fd = VF0", 0, 4, 8, 10},
              {"fo = VF0", 9, 4, 8, 0}};
  for (u32 edge_every : {1000000u, 13u, 3u}) {
    for (const auto& k : regs) {
      for (int n = 0; n < 200; ++n) {
        VuRegs start;
        g.fill(start, edge_every);
        // A w of the result that varies widely: VF0.w over it gives Q from
        // tiny to huge, so VFTOI4 saturates or gives zero in some lanes.
        if (n % 4 == 1) start.vf[k.fs + 3][3] = pat(g.bits() & 1, 90 + g.bits() % 70, g.bits());
        if (n % 8 == 2) start.vf[0][3] = pat(0, 127 + g.bits() % 40, g.bits());
        VuRegs fused = start, ref = start;
        vu0_transform4_project(fused, k.fd, k.fs, k.ft, k.fo);
        project_ref(ref, k.fd, k.fs, k.ft, k.fo);
        ASSERT_TRUE(same(fused, ref)) << k.name << " n " << n << " edges 1/" << edge_every << "\n start"
                                      << dump(start, {k.fs, k.fs + 1u, k.fs + 2u, k.fs + 3u, k.ft, 0}) << "\n fused"
                                      << dump(fused, {k.fd, k.fo}) << "\n ref  " << dump(ref, {k.fd, k.fo});
      }
    }
  }
}

// The divide and convert edges: w = 0 (Q at its largest, the D flag), a zero
// dividend, quotients near both ends, VFTOI4 at 2^31 and below 1.
TEST_P(Vu0Chain, ProjectEdges) {
  const u32 one = 0x3F800000;
  const struct {
    const char* name;
    u32 v[4];   // the vector times the identity
    u32 vf0w;   // dividend
  } cases[] = {
      {"w = 1", {0x40400000, 0xC0A00000, 0x3E800000, one}, one},
      {"w = 0", {one, one, one, 0}, one},
      {"w = -0", {one, 0xBF800000, one, 0x80000000}, one},
      {"dividend 0", {one, one, one, 0x40000000}, 0},
      {"Q huge", {pat(0, 30, 0), pat(1, 31, 5), one, pat(0, 2, 1)}, one},
      {"Q tiny", {pat(0, 250, 0), one, one, pat(0, 252, 3)}, one},
      {"VFTOI4 saturates", {pat(0, 154, 0), pat(1, 154, 0), pat(0, 153, 0x7FFFFF), one}, one},
      {"VFTOI4 below 1", {pat(0, 122, 0x7FFFFF), pat(1, 123, 0), pat(1, 122, 0x7FFFFF), one}, one},
      {"negative w", {0x40400000, 0xC0A00000, 0, 0xC0000000}, one},
  };
  for (const auto& c : cases) {
    VuRegs start;
    std::memset(&start, 0, sizeof start);
    start.status = 0x010;  // I flag set: a VDIV by non-zero clears it
    for (u32 i = 0; i < 4; ++i) start.vf[4 + i][i] = one;
    std::memcpy(start.vf[8], c.v, 16);
    start.vf[0][3] = c.vf0w;
    VuRegs fused = start, ref = start;
    vu0_transform4_project(fused, 9, 4, 8, 10);
    project_ref(ref, 9, 4, 8, 10);
    EXPECT_TRUE(same(fused, ref)) << c.name << "\n fused" << dump(fused, {9, 10}) << "\n ref  " << dump(ref, {9, 10});
  }
}

}  // namespace
