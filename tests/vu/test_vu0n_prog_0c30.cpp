// The program at 0xC30 (images A and B) against the cycle-exact interpreter
// on the rebuilt images: one case per path and edge, the Q readers, seeded
// random fills, and runs in a row that carry the clip history.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "runtime/cpu_features.h"
#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/vu0_compare.h"
#include "vu/vu0_image.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"
#include "tests/vu/vu0n_prog_fixture.h"
#include "tests/vu/test_vu0n_rerun_words.h"

namespace {

using namespace vu0n_test;

class Prog0c30 : public Vu0nProgTest {
 protected:
  // Bone records at quadwords 16, 32, 48 and 64 (position part a scaled
  // identity plus a translation, normal part a scaled identity), inputs in
  // VF02-VF05 and VF26-VF29, the texture matrix at 252-254, the offset at
  // 11, and a clip scale of 0 that puts every vertex inside.
  void scene() override {
    std::memset(vu0_data, 0, kVu0MemSize);
    bone_records(4);
    r.vf[7][3] = bits(0.5f);
    put_f(1, 2, 64.0f);
    put(1, 3, 0x12345678u);
    for (u32 f = 0; f < 3; ++f) put_f(11, f, 0.5f);
    for (u32 c = 0; c < 3; ++c)
      for (u32 f = 0; f < 4; ++f) put_f(252 + c, f, c == f ? 0.5f : 0.0f);
    for (u32 f = 0; f < 4; ++f) put_f(255, f, 9.0f);
  }

  void expect_run(int image, u32 k, int marked, const std::string& what) {
    use_image(image);
    // VF01 = VF00 x VF00.x + 1.0 comes from VF00 as stored at entry.
    const bool vf00_standard = r.vf[0][0] == 0 && r.vf[0][1] == 0 && r.vf[0][2] == 0 && r.vf[0][3] == kOne;
    const Vu0Difference d = vu0_compare(image ? vu0_native_image_b : vu0_native_image_a, 0xC30, vu0_reference);
    ASSERT_EQ(d.area, Vu0DiffArea::kNone) << what << ": " << describe(d);
    const u32 m = r.vi[1];
    if (marked >= 0) {
      EXPECT_EQ(m, static_cast<u32>(marked)) << what;
    }
    EXPECT_EQ(d.native.steps, 52u + 9u * (k - 1) + 2u * m) << what;
    EXPECT_EQ(d.native.t, 68u + 9u * (k - 1) + 2u * m) << what;
    EXPECT_EQ(d.native.stalls, 0u) << what;
    EXPECT_EQ(r.tpc, 0xEB8u) << what;
    EXPECT_EQ(r.vf[0][3], kOne) << what;
    if (vf00_standard) {
      for (u32 f = 0; f < 4; ++f) EXPECT_EQ(r.vf[20][f], 128u) << what;
    }
    EXPECT_EQ(r.vf[22][3], m ? get(1, 3) : 16u) << what;
    for (u32 f = 0; f < 4; ++f) EXPECT_EQ(r.vf[18][f], get(255, f)) << what;
    for (u32 f = 0; f < 4; ++f) EXPECT_EQ(r.vf[26][f], get(11, f)) << what;
    EXPECT_EQ(r.i, 0x43000000u) << what;
    EXPECT_NE(r.status & 0x40u, 0u) << what << ": sticky zero from 0xC30";
  }
};

struct PathCase {
  const char* name;
  u16 vi3, vi4, vi5;
  u32 k;
};

class Prog0c30Paths : public Prog0c30, public ::testing::WithParamInterface<PathCase> {};

TEST_P(Prog0c30Paths, BoneCountAndClipOutcome) {
  const PathCase& c = GetParam();
  for (int outside = 0; outside < 2; ++outside) {
    SetUp();
    r.vi[3] = c.vi3;
    r.vi[4] = c.vi4;
    r.vi[5] = c.vi5;
    if (outside) put(0, 0, 0x7E000000u);
    expect_run(0, c.k, outside, std::string(c.name) + (outside ? " outside" : " inside"));
    if (c.k == 1) {
      // The delay slot loaded VF14 through VI03 = 0; VF19.xyz untouched.
      for (u32 f = 0; f < 4; ++f) EXPECT_EQ(r.vf[14][f], get(6, f));
      EXPECT_EQ(r.vf[12][3], get(4, 3));
      EXPECT_EQ(r.vf[13][0], get(5, 0));
      for (u32 f = 0; f < 4; ++f) EXPECT_EQ(r.vf[21][f], 0u);
    }
  }
}

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Paths, Prog0c30Paths,
                         ::testing::Values(PathCase{"one", 0, 32, 48, 1}, PathCase{"two", 32, 0, 48, 2},
                                           PathCase{"three", 32, 48, 0, 3}, PathCase{"four", 32, 48, 64, 4},
                                           // 255 reads 255, 0, 1, ...; 256 is a fourth bone at 0.
                                           PathCase{"vi5_255", 32, 48, 255, 4},
                                           PathCase{"vi5_256", 32, 48, 256, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what a run made again needs of the record ------------------------------------

// The words the wide build does not keep for its rerun and the fields of
// each the program may write.
constexpr vu0n_rerun::UnkeptWord kUnkept0c30[] = {
    {1, 0xF},  {7, 0x4},  {12, 0xF}, {13, 0xF}, {14, 0xF}, {15, 0xF},          {16, 0xF},
    {17, 0xF}, {18, 0xF}, {20, 0xF}, {21, 0xF}, {22, 0xF}, {23, 0x7},          {24, 0x7},
    {25, 0xF}, {31, 0xF}, {kVu0WordAcc, 0xF}, {kVu0WordViLow, 0x1}, {kVu0WordQpir, 0x5}, {kVu0WordTpc, 0x1},
};

// Every bone count, inside and outside, marked by an older judgement or
// not, VF00 as the constant or not.
TEST_F(Prog0c30, WordsNotKeptForARerunAreRewrittenBeforeTheyAreRead) {
  const BoneAddresses counts[] = {{0, 32, 48}, {32, 0, 48}, {32, 48, 0}, {32, 48, 64}, {32, 48, 256}};
  std::mt19937 g(0x0C30BEEFu);
  expect_rerun_words(g, counts, vu0_program_a_0c30, kVu0Rerun0C30Words, kUnkept0c30);
}

TEST_F(Prog0c30, ImageBGivesImageAsResults) {
  for (u32 k = 1; k <= 4; ++k) {
    VuRegs results[2];
    for (int image = 0; image < 2; ++image) {
      SetUp();
      if (k < 4) r.vi[2 + k] = 0;
      if (k % 2) put(0, 1, 0x7E000000u);
      expect_run(image, k, k % 2, "k " + std::to_string(k));
      results[image] = r;
    }
    EXPECT_EQ(std::memcmp(&results[0], &results[1], sizeof(VuRegs)), 0) << k;
  }
}

TEST_F(Prog0c30, QReadersSeeTheirFixedQuotients) {
  // One bone: P.w = 0.25, so Q1 = 4.0; P.w - VF07.w = 3.0, so Q3 is 1/3
  // truncated.
  r.vi[3] = 0;
  r.vf[7][3] = bits(-2.75f);
  expect_run(0, 1, 0, "q");
  EXPECT_EQ(r.vf[19][3], bits(3.0f));
  EXPECT_EQ(r.vf[13][3], 0x40800000u) << "MULq.w one pair after the RSQRT reads Q1";
  EXPECT_EQ(r.q, 0x3EAAAAAAu) << "Q3 at the exit";
  EXPECT_EQ(r.status & 0x30u, 0u);
}

TEST_F(Prog0c30, ZeroDivisorsSetDOnlyWhereTheLastDivisionSaysSo) {
  // P.w = 0: Q1 is the largest magnitude, D set, then cleared by the RSQRT
  // of a nonzero normal and by a nonzero Q3 divisor.
  r.vi[3] = 0;
  for (u32 f = 0; f < 4; ++f) r.vf[26][f] = 0;
  r.status = 0x10u;
  expect_run(0, 1, -1, "p.w zero");
  EXPECT_EQ(r.status & 0x30u, 0u);
  // P.w = VF07.w: Q3 divides by zero and D stays.
  SetUp();
  r.vi[3] = 0;
  for (u32 f = 0; f < 4; ++f) r.vf[26][f] = 0;
  r.vf[7][3] = 0;
  expect_run(0, 1, -1, "p.w = vf07.w");
  EXPECT_EQ(r.status & 0x30u, 0x20u);
  EXPECT_EQ(r.q, 0x7FFFFFFFu);
  // A zero normal: Q2 is the largest magnitude, VF25.xyz the offset.
  SetUp();
  r.vi[3] = 0;
  for (u32 f = 0; f < 4; ++f) r.vf[2][f] = 0;
  expect_run(0, 1, -1, "zero normal");
  for (u32 f = 0; f < 3; ++f) EXPECT_EQ(r.vf[25][f], get(11, f)) << f;
}

TEST_F(Prog0c30, ClipBoundOfExactlyOne) {
  // Scale 0 puts every field at exactly -1.0: no bit.
  expect_run(0, 4, 0, "minus one");
  EXPECT_EQ(r.clip & 0x3Fu, 0u);
  for (u32 f = 0; f < 3; ++f) EXPECT_EQ(r.vf[23][f], 0xBF800000u) << f;
}

TEST_F(Prog0c30, Vf00AtEntryReachesOnlyTheFirstPair) {
  r.vf[0][0] = 0x40000000u;
  r.vf[0][1] = 0x3F000000u;
  r.vf[0][2] = 0x80000000u;
  r.vf[0][3] = 0x40400000u;
  r.vi[0] = 7;
  expect_run(0, 4, -1, "vf00");
  EXPECT_EQ(r.vi[0], 0);
  // VF01 = VF00 x VF00.x + 1.0 with the stored VF00; VF20 = VF01 x 128.
  EXPECT_EQ(r.vf[1][0], bits(5.0f));
  EXPECT_EQ(r.vf[1][3], bits(7.0f));
  EXPECT_EQ(r.vf[20][0], 640u);
  EXPECT_EQ(r.vf[20][2], 128u);
}

TEST_F(Prog0c30, RandomFillsAgreeWithTheInterpreter) {
  std::mt19937 g(0x5EED0C30u);
  for (u32 round = 0; round < 160; ++round) {
    SetUp();
    fill_round(g, round);
    const u32 k = 1 + round % 4;
    r.vi[2] = static_cast<u16>(g());
    for (u32 n = 1; n < 4; ++n) r.vi[2 + n] = n < k ? static_cast<u16>(g() | 1u) : static_cast<u16>(g());
    if (k < 4) r.vi[2 + k] = 0;
    fill_flags(g, round);
    expect_run(static_cast<int>(round % 3 == 2), k, -1, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST_F(Prog0c30, AnOutsideVertexMarksItselfAndTheNextTwo) {
  r.clip = 0;
  for (u32 run = 0; run < 4; ++run) {
    const VuRegs keep = r;
    SetUp();
    r = keep;
    put(0, 0, run == 0 ? 0x7E000000u : 0);
    expect_run(0, 4, run < 3 ? 1 : 0, "run " + std::to_string(run));
  }
}

}  // namespace
