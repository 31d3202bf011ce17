// Image A's program at 0x750 run natively and by the interpreter on image A:
// every path with one to four bones, the highlight loop counts, the Q
// readers, the two FMANDs, the clip history across runs, and seeded random
// inputs with special floats.
#include <array>
#include <vector>

#include "tests/vu/test_vu0n_rerun_words.h"
#include "tests/vu/vu0n_shade_fixture.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/native/vu0_native_path.h"
#include "vu/native/vu0_native_wide.h"

namespace {

using namespace vu0n_shade;

enum class Path { A, B, C, D };

class Prog0750 : public ShadeProgram {
 public:
  // Bones at 16, 32, 48 and 64 (records in quadwords a+4 to a+7; bone 1
  // scale 1, the others 0.25), identity screen matrix, face direction and
  // the reflected direction along +z: path D unless a case changes it.
  void scene(u32 bones) {
    for (u32 k = 0; k < 4; ++k) {
      const u32 a = 16 + 16 * k;
      const float s = k == 0 ? 1.0f : 0.25f;
      for (u32 c = 0; c < 4; ++c) put_q(a + 4 + c, c == 0 ? s : 0, c == 1 ? s : 0, c == 2 ? s : 0, c == 3 ? s : 0);
      r.vi[2 + k] = static_cast<u16>(k < bones ? a : 0);
      set_vf(2 + k, 0, 0, 1, 0.75f);
      set_vf(26 + k, 0.25f, 0.25f, 0.25f, 1);
    }
    put_q(0, 1, 1, 1, 255);
    put_q(1, 0, 0, 0, 0);
    put(1, 3, 0x12345678u);
    for (u32 c = 0; c < 4; ++c) put_q(4 + c, c == 0, c == 1, c == 2, c == 3);
    put_q(8, 0, 0.6f, 0, 0);
    put_q(9, 0, 0, 0.6f, 0);
    put_q(10, 1, 0.8f, 0.8f, 0);
    put_q(11, 0, 0, 1, 0);
    set_vf(6, 2, 0, 0, 0);
    set_vf(7, 0, 0, 0, 0);
    set_vf(8, 100, 50, 25, 1);
    set_vf(19, 3, 3, 3, 3);
    set_vf(24, 0, 9, 9, 9);
    r.vi[6] = 3;
    r.vi[9] = 0x5555;
    r.vi[1] = 0x7777;
    r.q = 0x40A00000u;
  }

  u32 bones() const { return r.vi[3] == 0 ? 1 : r.vi[4] == 0 ? 2 : r.vi[5] == 0 ? 3 : 4; }

  static u64 steps(Path p, u32 m, u32 passes) {
    switch (p) {
      case Path::A: return 9 * m + 20;
      case Path::B:
      case Path::C: return 9 * m + 61;
      case Path::D: return 9 * m + 73 + 4 * passes;
    }
    return 0;
  }

  void expect_path(Path p, u32 m, u32 passes, const std::string& what) {
    const u16 vi1 = r.vi[1], vi6 = r.vi[6], vi9 = r.vi[9];
    const u32 q = r.q, status = r.status;
    const u32 q1w = get(1, 3);
    const Vu0Difference d = compare(0x750, what);
    EXPECT_EQ(d.native.steps, steps(p, m, passes)) << what;
    EXPECT_EQ(d.native.stalls, 0u) << what;
    EXPECT_EQ(r.tpc, p == Path::D ? 0xAD8u : 0xB00u) << what;
    EXPECT_EQ(r.vf[0][3], kOne) << what;
    EXPECT_EQ(r.vi[0], 0) << what;
    EXPECT_EQ(r.vi[8], 0x80) << what;
    EXPECT_EQ(r.i, 0x43000000u) << what;
    EXPECT_EQ(r.vf[3][3], 0u) << what;
    EXPECT_NE(r.status & 0x40u, 0u) << what << ": sticky zero from 0x768";
    EXPECT_EQ(r.vf[22][3], p == Path::A || p == Path::B ? q1w : 16u) << what;
    switch (p) {
      case Path::A:
        EXPECT_EQ(r.vi[7], 0x80) << what;
        EXPECT_EQ(r.vi[1], vi1) << what;
        EXPECT_EQ(r.vi[9], vi9) << what;
        EXPECT_EQ(r.q, q) << what;
        EXPECT_EQ(r.status & 0x30u, status & 0x30u) << what;
        break;
      case Path::B:
      case Path::C:
        EXPECT_EQ(r.vi[1], p == Path::B ? 1 : 0) << what;
        if (p == Path::C) {
          EXPECT_EQ(r.vi[7], 0x80) << what;
        }
        EXPECT_EQ(r.vi[9], static_cast<u16>((vi6 & 0xFF) - 1)) << what;
        if (p == Path::C) {
          for (u32 f = 0; f < 4; ++f) EXPECT_EQ(r.vf[20][f], 0u) << what;
        }
        break;
      case Path::D:
        EXPECT_EQ(r.vi[1], 0) << what;
        EXPECT_EQ(r.vi[7], 0) << what;
        EXPECT_EQ(r.vi[9], 0) << what;
        EXPECT_EQ(r.vf[20][3], 128u) << what;
        break;
    }
  }
};

struct PathCase {
  const char* name;
  void (*setup)(Prog0750&);
  Path path;
  u32 passes;
};

void none(Prog0750&) {}
void back(Prog0750& t) { t.put_f(10, 0, -1.0f); }
// F.x = ((-1 x 0) + (-1 x 0)) + (-0 x 1) = -0.
void back_minus_zero(Prog0750& t) {
  t.put_f(8, 0, -1.0f);
  t.put_f(9, 0, -1.0f);
  t.put(10, 0, 0x80000000u);
}
void outside(Prog0750& t) { t.put_f(0, 0, 16.0f); }
void older_judgement(Prog0750& t) { t.r.clip = 0x40u; }
void oldest_judgement(Prog0750& t) { t.r.clip = 0x1000u; }
void h0_negative(Prog0750& t) { t.put_f(11, 2, -1.0f); }
void k1(Prog0750& t) { t.r.vi[6] = 1; }
void k2(Prog0750& t) { t.r.vi[6] = 2; }
void k255(Prog0750& t) { t.r.vi[6] = 255; }
void vi6_0101(Prog0750& t) { t.r.vi[6] = 0x0101; }
void vi6_0103(Prog0750& t) { t.r.vi[6] = 0x0103; }
void w_equals_vf07(Prog0750& t) { t.r.vf[7][3] = bits(1.0f + 0.25f * static_cast<float>(t.bones() - 1)); }
void vf00_odd(Prog0750& t) { t.set_vf(0, 0.5f, -2, 3, 1.5f); }
void zero_normal(Prog0750& t) {
  for (u32 k = 0; k < 4; ++k) t.set_vf(2 + k, 0, 0, 0, 0);
}

const PathCase kCases[] = {
    {"d_k3", none, Path::D, 2},
    {"a_back", back, Path::A, 0},
    {"a_minus_zero", back_minus_zero, Path::A, 0},
    {"a_outside_too", [](Prog0750& t) { back(t), outside(t); }, Path::A, 0},
    {"b_outside", outside, Path::B, 0},
    {"b_older_judgement", older_judgement, Path::B, 0},
    {"d_oldest_judgement_ignored", oldest_judgement, Path::D, 2},
    {"c_h0_negative", h0_negative, Path::C, 0},
    {"b_before_c", [](Prog0750& t) { h0_negative(t), outside(t); }, Path::B, 0},
    {"d_k1_no_pass", k1, Path::D, 0},
    {"d_k2", k2, Path::D, 1},
    {"d_k255", k255, Path::D, 254},
    {"d_vi06_0101", vi6_0101, Path::D, 0},
    {"d_vi06_0103", vi6_0103, Path::D, 2},
    {"d_w_equals_vf07", w_equals_vf07, Path::D, 2},
    {"d_vf00_not_constant", vf00_odd, Path::D, 2},
    {"c_zero_normal", zero_normal, Path::C, 0},  // F = 0, R = -L: h0 = -1
};

// The start-check binary runs only the test at the end, in its own mode.
#ifndef VU0N_SHADE_START_CHECK
using Param = WithBones<PathCase>;

class Prog0750Paths : public Prog0750, public ::testing::WithParamInterface<Param> {};

TEST_P(Prog0750Paths, TripleTpcAndExitValues) {
  const Param& p = GetParam();
  scene(p.bones);
  p.c->setup(*this);
  expect_path(p.c->path, p.bones, p.c->passes, p.c->name);
}

INSTANTIATE_TEST_SUITE_P(Cases, Prog0750Paths, ::testing::ValuesIn(with_bones(kCases)), with_bones_name);

// ---- values worked out by hand ---------------------------------------------------

TEST_F(Prog0750, PathAKeepsThePartialBlendAndF) {
  scene(3);
  back(*this);
  expect_path(Path::A, 3, 0, "three bones, back face");
  // VF22 = pos1 + pos2 (the blend before the last bone), w from quadword 1.
  EXPECT_EQ(r.vf[22][0], bits(0.3125f));
  // F.x = -1 x n.z with n.z = 1.5; F.z = 0.8 x 1.5, truncated.
  EXPECT_EQ(r.vf[20][0], bits(-1.5f));
  EXPECT_EQ(r.vf[20][2], 0x3F999999u);
  // ACC = the screen transform's first three terms of P.
  EXPECT_EQ(r.acc[0], bits(0.375f));
  // Judgement of quadword 4 = (1, 0, 0) against 1.0: nothing.
  EXPECT_EQ(r.clip & 0x3Fu, 0u);
}

TEST_F(Prog0750, QReadersSeeTheirQuotients) {
  scene(1);
  r.vf[7][3] = bits(0.5f);  // Q2 = 1 / X.w = 1, Q3 = 1 / (1 - 0.5) = 2
  expect_path(Path::D, 1, 2, "VF07.w = 0.5");
  EXPECT_EQ(r.vf[22][0], 4u);
  EXPECT_EQ(r.vf[22][1], 4u);
  EXPECT_EQ(r.vf[22][2], 8u);
  EXPECT_EQ(r.q, 0x40000000u);
  EXPECT_EQ(r.status & 0x30u, 0u);
  // X.w = VF07.w: the largest Q3 and D.
  scene(1);
  w_equals_vf07(*this);
  expect_path(Path::D, 1, 2, "X.w = VF07.w");
  EXPECT_EQ(r.q, 0x7FFFFFFFu);
  EXPECT_EQ(r.status & 0x20u, 0x20u);
}

TEST_F(Prog0750, HighlightColourOfTheScene) {
  scene(1);
  k1(*this);  // h = h0 squared once
  expect_path(Path::D, 1, 0, "k = 1");
  const u32 h = r.vf[24][0];
  // VF02 = VF08 x 2; VF19.xyz = VF02.xyz x h; VF20 = FTOI0(min(VF19, 255)).
  EXPECT_EQ(r.vf[2][0], bits(200.0f));
  EXPECT_EQ(r.vf[19][0], vu0n::mul(bits(200.0f), h));
  EXPECT_EQ(r.vf[20][0], vu0n::ftoi0(vu0n::mini(r.vf[19][0], bits(255.0f))));
  EXPECT_EQ(r.vf[20][1], vu0n::ftoi0(vu0n::mini(vu0n::mul(bits(100.0f), h), bits(255.0f))));
}

TEST_F(Prog0750, LongestRunEndsAtTheEBit) {
  scene(4);
  r.vi[6] = 0;
  const Vu0Difference d = compare(0x750, "k = 0");
  EXPECT_EQ(d.native.steps, 262249u);
  EXPECT_EQ(d.native.t, 262265u);
  EXPECT_EQ(d.native.stalls, 0u);
  EXPECT_EQ(r.tpc, 0xAD8u);
  EXPECT_EQ(r.vi[9], 0);
}

TEST_F(Prog0750, BoneAddressesWrapAndCompareIn16Bits) {
  scene(4);
  back(*this);  // path A keeps bone 4's normal product in VF19
  r.vi[5] = 250;  // bone 4 from quadwords 254, 255, 0, 1
  put_q(254, 3, 3, 3, 3);
  put_q(255, 5, 5, 5, 5);
  expect_path(Path::A, 4, 0, "VI05 = 250");
  // (q254 x 0 + q255 x 0) + q0 x 1 = q0.
  for (u32 f = 0; f < 4; ++f) EXPECT_EQ(r.vf[19][f], get(0, f));
  scene(1);
  r.vi[3] = 0x100;  // a second bone, from quadwords 4 to 7
  r.vi[4] = 0;
  const Vu0Difference d = compare(0x750, "VI03 = 0x100");
  const u64 rest = d.native.steps - 18;
  EXPECT_TRUE(rest == 20 || rest == 61 || (rest >= 73 && (rest - 73) % 4 == 0)) << d.native.steps;
}

// ---- the clip history across runs --------------------------------------------------

TEST_F(Prog0750, AnOutsideVertexMarksItselfAndTheNextTwo) {
  const Path want[] = {Path::B, Path::B, Path::B, Path::D};
  for (u32 run = 0; run < 4; ++run) {
    const u32 clip = r.clip;
    scene(1);
    r.clip = clip;
    if (run == 0) outside(*this);
    expect_path(want[run], 1, 2, "run " + std::to_string(run));
  }
  // A path-A run still shifts in its judgement of quadword 4.
  scene(1);
  back(*this);
  put_f(4, 0, 2.0f);
  r.clip = 0;
  expect_path(Path::A, 1, 0, "back face, quadword 4 outside");
  EXPECT_EQ(r.clip, 0x01u);
  const u32 clip = r.clip;
  scene(1);
  r.clip = clip;
  expect_path(Path::B, 1, 0, "next vertex");
}

// ---- seeded random inputs ----------------------------------------------------------

TEST_F(Prog0750, RandomInputsEqualTheInterpreter) {
  random_runs(0x0750u, 0x750, [&](const Vu0Difference& d) {
    EXPECT_EQ(d.native.stalls, 0u);
    EXPECT_TRUE(r.tpc == 0xAD8u || r.tpc == 0xB00u);
  });
}

// ---- what a run made again needs of the record ------------------------------------

// The words the wide build does not keep for its rerun and the fields of
// each the program may write.
constexpr vu0n_rerun::UnkeptWord kUnkept[] = {
    {1, 0xF},  {3, 0x8},  {12, 0xF}, {13, 0xF}, {14, 0xF}, {15, 0xF},          {16, 0xF},         {17, 0xF},
    {18, 0xF}, {21, 0xF}, {22, 0xF}, {24, 0xF}, {25, 0xF}, {kVu0WordAcc, 0xF}, {kVu0WordTpc, 0x1},
};

TEST_F(Prog0750, WordsNotKeptForARerunAreRewrittenBeforeTheyAreRead) {
  expect_rerun_words(*this, kCases, 0x5A7Eu, vu0_program_a_0750, kVu0Rerun0750Words, kUnkept);
}

// A NaN from the host's steps sends the wide build's attempt the other way
// at the face test; the run made again takes the console's path from the
// kept words. inf x 0 gives the host's negative NaN (the attempt takes the
// back face, the console the front); a positive NaN operand passes its sign
// on (the attempt takes the front face and writes its registers, the
// console the back face, which leaves them as found).
TEST_F(Prog0750, ARerunAfterAnAttemptOnTheOtherPathEqualsTheInterpreter) {
  const Vu0NativePath host = vu0_native_path();
  if (!vu0_native_select_path(Vu0NativePath::Avx512)) GTEST_SKIP() << "host lacks AVX-512: no attempt to make again";
  struct Case {
    const char* name;
    u32 f0_x;    // data quadword 8.x, the face vector's first term
    float f2_x;  // quadword 10.x, its term in the normal's z
    Path path;
  };
  const Case cases[] = {
      {"attempt_back_console_front", 0x7F800000u, 1.0f, Path::D},
      {"attempt_front_console_back", 0x7FC00001u, -1.0f, Path::A},
  };
  for (const Case& c : cases) {
    for (u32 bones = 1; bones <= 4; ++bones) {
      std::memset(&r, 0, sizeof r);
      r.vf[0][3] = kOne;
      scene(bones);
      set_vf(31, 7, 7, 7, 7);
      set_vf(23, -3, -3, -3, -3);
      set_vf(20, 5, 5, 5, 5);
      put(8, 0, c.f0_x);
      put_f(10, 0, c.f2_x);
      expect_path(c.path, bones, 2, std::string(c.name) + " bones " + std::to_string(bones));
    }
  }
  vu0_native_select_path(host);
}

#else
// Through vu_start with PS2_VU0_MODE=check (this binary's environment).
TEST_F(Prog0750, StartsThroughVuStartInCheckMode) {
  struct Start {
    void (*setup)(Prog0750&);
    u32 tpc;
  };
  const Start starts[] = {
      {none, 0xAD8u},
      {back, 0xB00u},
      {outside, 0xB00u},
      {h0_negative, 0xB00u},
  };
  expect_checked_starts(*this, 0x750, starts);
}
#endif

}  // namespace
