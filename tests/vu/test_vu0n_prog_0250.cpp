// Image A's program at 0x250 run natively and by the interpreter on image A:
// every path with one to four bones, the specular loop counts, the Q
// readers, the two FMANDs, the clip history across runs, and seeded random
// inputs with special floats.
#include <array>
#include <vector>

#include "tests/vu/test_vu0n_rerun_words.h"
#include "tests/vu/vu0n_shade_fixture.h"

namespace {

using namespace vu0n_shade;

enum class Path { A0, A1, B1, B2, B3 };

class Prog0250 : public ShadeProgram {
 public:
  // Bones at 16, 32, 48 and 64 (bone 1 scale 1, the others 0.25): P is a
  // multiple of (0.25, 0.25, 0.25, 1) and n of (0, 0, 1). Light 0 along +z,
  // the view vector +z: path B3 unless a case changes something.
  void scene(u32 bones) {
    for (u32 k = 0; k < 4; ++k) {
      const u32 a = 16 + 16 * k;
      const float s = k == 0 ? 1.0f : 0.25f;
      for (u32 c = 0; c < 4; ++c) put_q(a + c, c == 0 ? s : 0, c == 1 ? s : 0, c == 2 ? s : 0, c == 3 ? s : 0);
      for (u32 c = 0; c < 3; ++c) put_q(a + 4 + c, c == 0 ? s : 0, c == 1 ? s : 0, c == 2 ? s : 0, 0.5f);
      r.vi[2 + k] = static_cast<u16>(k < bones ? a : 0);
      set_vf(2 + k, 0, 0, 1, 0.75f);
      set_vf(26 + k, 0.25f, 0.25f, 0.25f, 1);
    }
    if (bones < 4) r.vi[2 + bones] = 0;
    put_q(0, 1, 1, 1, 255);  // clip scale, colour limit
    put_q(1, 0, 0, 0, 0);
    put(1, 3, 0x12345678u);
    put_q(8, 0, 0.6f, 0, 0);
    put_q(9, 0, 0, 0.6f, 0);
    put_q(10, 1, 0.8f, 0.8f, 0);
    put_q(11, 0, 0, 1, 0);
    set_vf(6, 2, 0, 0, 0);
    set_vf(7, 0, 0, 0, 0);
    set_vf(8, 100, 50, 25, 1);
    set_vf(9, 10, 20, 30, 2);
    set_vf(10, 5, 5, 5, 3);
    set_vf(11, 16, 16, 16, 4);
    set_vf(24, 0, 9, 9, 9);
    r.vi[6] = 3;
    r.vi[9] = 0x5555;
  }

  static u64 steps(Path p, u32 m, u32 k) {
    switch (p) {
      case Path::A0: return 9 * m + 40;
      case Path::A1: return 9 * m + 42;
      case Path::B1:
      case Path::B2: return 9 * m + 60;
      case Path::B3: return 9 * m + 80 + 4 * k;
    }
    return 0;
  }

  // Runs and checks the path's triple, TPC and the values every path fixes.
  void expect_path(Path p, u32 m, u32 k, const std::string& what) {
    const u16 vi6 = r.vi[6], vi9 = r.vi[9];
    const u32 vf24 = r.vf[24][0];
    const u32 q1w = get(1, 3);
    const Vu0Difference d = compare(0x250, what);
    const bool a = p == Path::A0 || p == Path::A1;
    EXPECT_EQ(d.native.steps, steps(p, m, k)) << what;
    EXPECT_EQ(d.native.stalls, a ? 3u : 1u) << what;
    EXPECT_EQ(r.tpc, p == Path::B3 ? 0x610u : 0x6F0u) << what;
    EXPECT_EQ(r.vf[0][3], kOne) << what;
    EXPECT_EQ(r.vi[0], 0) << what;
    EXPECT_EQ(r.vi[8], 0x80) << what;
    EXPECT_EQ(r.i, 0x43000000u) << what;
    EXPECT_EQ(r.vf[20][3], 128u) << what;
    EXPECT_NE(r.status & 0x40u, 0u) << what << ": sticky zero from 0x268";
    const bool marked = p == Path::A1 || p == Path::B1;
    EXPECT_EQ(r.vi[1], marked ? 1 : 0) << what;
    EXPECT_EQ(r.vf[22][3], marked ? q1w : 16u) << what;
    switch (p) {
      case Path::A0:
      case Path::A1:
        EXPECT_EQ(r.vi[7], 0x80) << what;
        EXPECT_EQ(r.vi[9], vi9) << what;
        EXPECT_EQ(r.vf[24][0], vf24) << what;
        break;
      case Path::B1:
      case Path::B2:
        if (p == Path::B2) {
          EXPECT_EQ(r.vi[7], 0x80) << what;
        }
        EXPECT_EQ(r.vi[9], static_cast<u16>((vi6 & 0xFF) - 1)) << what;
        break;
      case Path::B3:
        EXPECT_EQ(r.vi[7], 0) << what;
        EXPECT_EQ(r.vi[9], 0) << what;
        break;
    }
  }
};

struct PathCase {
  const char* name;
  void (*setup)(Prog0250&);
  Path path;
  u32 k;  // loop passes on B3
};

void none(Prog0250&) {}
void back(Prog0250& t) { t.put_f(10, 0, -1.0f); }
// D(n).x = ((-1 x 0) + (-1 x 0)) + (-0 x 1) = -0: the sign bit decides.
void back_minus_zero(Prog0250& t) {
  t.put_f(8, 0, -1.0f);
  t.put_f(9, 0, -1.0f);
  t.put(10, 0, 0x80000000u);
}
void outside(Prog0250& t) { t.put_f(0, 0, 16.0f); }
void back_outside(Prog0250& t) {
  back(t);
  outside(t);
}
void older_judgement(Prog0250& t) { t.r.clip = 0x40u; }
void oldest_judgement(Prog0250& t) { t.r.clip = 0x1000u; }  // third-oldest after the shift: not tested
void base_negative(Prog0250& t) { t.put_f(11, 2, -1.0f); }
// n = (-1, 0, 0), light 0 = (-1, -1, -1), u = 0: D(n).x = 1, R = +0, b = -0.
void base_minus_zero(Prog0250& t) {
  for (u32 k = 0; k < 4; ++k) t.set_vf(2 + k, -1, 0, 0, 0);
  t.put_f(8, 0, -1.0f);
  t.put_f(9, 0, -1.0f);
  t.put_f(10, 0, -1.0f);
  t.put_q(11, 0, 0, 0, 0);
}
void e1(Prog0250& t) { t.r.vi[6] = 1; }
void e2(Prog0250& t) { t.r.vi[6] = 2; }
void e255(Prog0250& t) { t.r.vi[6] = 255; }
void e0(Prog0250& t) { t.r.vi[6] = 0; }
void vi6_0101(Prog0250& t) { t.r.vi[6] = 0x0101; }
void vi6_0103(Prog0250& t) { t.r.vi[6] = 0x0103; }
void zero_normal(Prog0250& t) {
  for (u32 k = 0; k < 4; ++k) t.set_vf(2 + k, 0, 0, 0, 0);
}
void w_equals_vf07(Prog0250& t) { t.r.vf[7][3] = bits(1.0f); }
void vf00_odd(Prog0250& t) { t.set_vf(0, 0.5f, -2, 3, 1.5f); }

const PathCase kCases[] = {
    {"b3_e3", none, Path::B3, 2},
    {"a0", back, Path::A0, 0},
    {"a0_minus_zero_intensity", back_minus_zero, Path::A0, 0},
    {"a1", back_outside, Path::A1, 0},
    {"a1_older_judgement", [](Prog0250& t) { back(t), older_judgement(t); }, Path::A1, 0},
    {"b1_outside", outside, Path::B1, 0},
    {"b1_older_judgement", older_judgement, Path::B1, 0},
    {"b3_oldest_judgement_ignored", oldest_judgement, Path::B3, 2},
    {"b2_base_negative", base_negative, Path::B2, 0},
    {"b2_base_minus_zero", base_minus_zero, Path::B2, 0},
    {"b3_e1_no_pass", e1, Path::B3, 0},
    {"b3_e2", e2, Path::B3, 1},
    {"b3_e255", e255, Path::B3, 254},
    {"b3_vi06_0101", vi6_0101, Path::B3, 0},
    {"b3_vi06_0103", vi6_0103, Path::B3, 2},
    {"b1_e0_counter", [](Prog0250& t) { e0(t), outside(t); }, Path::B1, 0},
    {"b2_zero_normal", zero_normal, Path::B2, 0},  // R = -u, so b = -1
    {"b3_w_equals_vf07", w_equals_vf07, Path::B3, 2},
    {"a0_w_equals_vf07", [](Prog0250& t) { back(t), w_equals_vf07(t); }, Path::A0, 0},
    {"b3_vf00_not_constant", vf00_odd, Path::B3, 2},
};

// The start-check binary runs only the test at the end, in its own mode.
#ifndef VU0N_SHADE_START_CHECK
using Param = WithBones<PathCase>;

class Prog0250Paths : public Prog0250, public ::testing::WithParamInterface<Param> {};

TEST_P(Prog0250Paths, TripleTpcAndExitValues) {
  const Param& p = GetParam();
  scene(p.bones);
  p.c->setup(*this);
  expect_path(p.c->path, p.bones, p.c->k, p.c->name);
}

INSTANTIATE_TEST_SUITE_P(Cases, Prog0250Paths, ::testing::ValuesIn(with_bones(kCases)), with_bones_name);

// ---- values worked out by hand ---------------------------------------------------

TEST_F(Prog0250, OneBoneLoadsThroughAZeroVi03AndReloadsTheLights) {
  scene(1);
  put_q(4, 7, 7, 7, 7);
  put_q(6, 9, 9, 9, 9);  // the delay slot's LQ VF14, 6(VI03)
  r.vf[19][0] = 0x13579BDFu;
  outside(*this);  // B1 keeps VF19
  expect_path(Path::B1, 1, 0, "one bone");
  for (u32 f = 0; f < 4; ++f) {
    EXPECT_EQ(r.vf[12][f], get(8, f));
    EXPECT_EQ(r.vf[13][f], get(9, f));
    EXPECT_EQ(r.vf[14][f], get(10, f));
    EXPECT_EQ(r.vf[21][f], 0u);
    EXPECT_EQ(r.vf[26][f], get(11, f));
    EXPECT_EQ(r.vf[31][f], get(0, f));
  }
  EXPECT_EQ(r.vf[19][0], 0x13579BDFu);
  EXPECT_EQ(r.vf[1][0], kOne);
}

TEST_F(Prog0250, B3ColourAndPositionOfTheScene) {
  scene(1);
  expect_path(Path::B3, 1, 2, "scene");
  // P = (0.25, 0.25, 0.25, 1): 12.4 fixed point 4, z divided by 1 - 0.
  EXPECT_EQ(r.vf[22][0], 4u);
  EXPECT_EQ(r.vf[22][1], 4u);
  EXPECT_EQ(r.vf[22][2], 4u);
  EXPECT_EQ(r.vf[23][0], bits(-0.75f));
  // Q3 = 1 / (P.w - VF07.w) = 1.0, nothing pending, no division by zero.
  EXPECT_EQ(r.q, kOne);
  EXPECT_EQ(r.status & 0x30u, 0u);
  // Colour limited by quadword 0's w.
  for (u32 f = 0; f < 3; ++f) EXPECT_LE(r.vf[20][f], 255u);
}

// VF07.w = 0.5 tells Q1 = 1 / P.w = 1 from Q3 = 1 / (P.w - 0.5) = 2: x and y
// take Q1 (0x4B0 while Q3 is pending, 0x658 beside its DIV), z takes Q3.
TEST_F(Prog0250, QReadersSeeTheirQuotients) {
  for (const bool a : {false, true}) {
    scene(1);
    r.vf[7][3] = bits(0.5f);
    if (a) back(*this);
    expect_path(a ? Path::A0 : Path::B3, 1, 2, a ? "path A" : "path B");
    EXPECT_EQ(r.vf[22][0], 4u);
    EXPECT_EQ(r.vf[22][1], 4u);
    EXPECT_EQ(r.vf[22][2], 8u);
    EXPECT_EQ(r.q, 0x40000000u);
    EXPECT_EQ(r.vf[7][2], bits(0.25f));
  }
}

TEST_F(Prog0250, DivisionByZeroLeavesDFromTheLastDivisionOnly) {
  scene(1);
  zero_normal(*this);  // RSQRT of 0 sets D, the DIVs after it clear it
  expect_path(Path::B2, 1, 0, "zero normal");
  EXPECT_EQ(r.status & 0x20u, 0u);
  EXPECT_EQ(r.vf[25][0] & 0x7FFFFFFFu, 0u);  // 0 x max
  scene(1);
  w_equals_vf07(*this);
  expect_path(Path::B3, 1, 2, "P.w = VF07.w");
  EXPECT_EQ(r.status & 0x20u, 0x20u);
  EXPECT_EQ(r.q, 0x7FFFFFFFu);
}

TEST_F(Prog0250, B2KeepsTheBaseSquaredOnceAndTheCounter) {
  scene(2);
  base_negative(*this);
  r.vi[6] = 0x0100;  // e = 0: the counter reads 0xFFFF, no pass runs on B2
  expect_path(Path::B2, 2, 0, "b2");
  EXPECT_EQ(r.vi[9], 0xFFFF);
  const u32 b = r.vf[24][0];
  EXPECT_EQ(b >> 31, 0u);  // b x b
}

// The longest run: four bones, e = 0, 65,535 passes.
TEST_F(Prog0250, LongestRunEndsAtTheEBit) {
  scene(4);
  e0(*this);
  const Vu0Difference d = compare(0x250, "e = 0");
  EXPECT_EQ(d.native.steps, 262256u);
  EXPECT_EQ(d.native.t, 262272u);
  EXPECT_EQ(d.native.stalls, 1u);
  EXPECT_EQ(r.tpc, 0x610u);
  EXPECT_EQ(r.vi[9], 0);
}

// Bone addresses: the low 8 bits of VI + k, the list end in all 16 bits.
TEST_F(Prog0250, BoneAddressesWrapAndCompareIn16Bits) {
  scene(4);
  r.vi[5] = 255;  // bone 4 from quadwords 255, 0, 1, ... 5
  compare(0x250, "VI05 = 255");
  for (u32 f = 0; f < 4; ++f) EXPECT_EQ(r.vf[15][f], get(255, f));
  EXPECT_EQ(r.vf[18][3], get(2, 3));

  scene(1);
  r.vi[3] = 0x100;  // a second bone, at quadword 0
  r.vi[4] = 0;
  const Vu0Difference d = compare(0x250, "VI03 = 0x100");
  for (u32 f = 0; f < 4; ++f) EXPECT_EQ(r.vf[15][f], get(0, f));
  EXPECT_EQ(r.vf[18][3], get(3, 3));
  const u64 rest = d.native.steps - 18;
  EXPECT_TRUE(rest == 40 || rest == 42 || rest == 60 || (rest >= 80 && rest % 4 == 0)) << d.native.steps;
}

// ---- the clip history across runs --------------------------------------------------

TEST_F(Prog0250, AnOutsideVertexMarksItselfAndTheNextTwo) {
  const Path want[] = {Path::B1, Path::B1, Path::B1, Path::B3};
  for (u32 run = 0; run < 4; ++run) {
    const u32 clip = r.clip;
    scene(1);
    r.clip = clip;
    if (run == 0) outside(*this);
    expect_path(want[run], 1, 2, "run " + std::to_string(run));
  }
  // Path A shifts its own judgement in as well.
  scene(1);
  back_outside(*this);
  r.clip = 0;
  expect_path(Path::A1, 1, 0, "a1");
  EXPECT_NE(r.clip & 0x3Fu, 0u);
}

// ---- seeded random inputs ----------------------------------------------------------

TEST_F(Prog0250, RandomInputsEqualTheInterpreter) {
  random_runs(0x0250u, 0x250, [&](const Vu0Difference& d) {
    EXPECT_TRUE(d.native.stalls == 1 || d.native.stalls == 3);
    EXPECT_TRUE(r.tpc == 0x610u || r.tpc == 0x6F0u);
  });
}

// ---- what a run made again needs of the record ------------------------------------

// The words the wide build does not keep for its rerun and the fields of
// each the program may write.
constexpr vu0n_rerun::UnkeptWord kUnkept[] = {
    {1, 0xF},  {7, 0x4},  {12, 0xF}, {13, 0xF}, {14, 0xF},          {15, 0xF},          {16, 0xF},
    {17, 0xF}, {18, 0xF}, {20, 0xF}, {21, 0xF}, {22, 0xF},          {23, 0x7},          {25, 0xF},
    {31, 0xF}, {kVu0WordAcc, 0xF},   {kVu0WordQpir, 0x5},           {kVu0WordTpc, 0x1},
};

TEST_F(Prog0250, WordsNotKeptForARerunAreRewrittenBeforeTheyAreRead) {
  expect_rerun_words(*this, kCases, 0x250BEEFu, vu0_program_a_0250, kVu0Rerun0250Words, kUnkept);
}

#else
// Through vu_start with PS2_VU0_MODE=check (this binary's environment).
TEST_F(Prog0250, StartsThroughVuStartInCheckMode) {
  struct Start {
    void (*setup)(Prog0250&);
    u32 tpc;
  };
  const Start starts[] = {
      {none, 0x610u},
      {back, 0x6F0u},
      {outside, 0x6F0u},
      {base_negative, 0x6F0u},
  };
  expect_checked_starts(*this, 0x250, starts);
}
#endif

}  // namespace
