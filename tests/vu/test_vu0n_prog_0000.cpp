// The program at 0x000 (images A and B) and its copy at image B's 0x250,
// against the cycle-exact interpreter on the rebuilt images: one case per
// path and edge, then seeded random fills, then runs in a row that carry
// the clip history.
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

class Prog0000 : public Vu0nProgTest {
 protected:
  // A small scene: matrix records at quadwords 16, 32, 48 and 64 (4x4 part
  // a scaled identity plus a translation, small part a scaled identity),
  // vectors of each matrix in VF02-VF05 and VF26-VF29, a colour matrix,
  // and quadword 0 scaling the clip-test position into the box.
  void scene() override {
    std::memset(vu0_data, 0, kVu0MemSize);
    bone_records(8);
    r.vf[7][3] = bits(0.5f);
    for (u32 f = 0; f < 4; ++f) {
      r.vf[8][f] = bits(100.0f + static_cast<float>(f));
      r.vf[9][f] = bits(50.0f - static_cast<float>(f));
      r.vf[10][f] = bits(25.0f);
      r.vf[11][f] = bits(10.0f);
    }
    // The clip-test scale 0: every field of the clip vector is exactly
    // -1.0, inside the box.
    put_f(0, 3, 255.0f);  // colour limit
    put(1, 3, 0x12345678u);
  }

  // Both runs from the same state; the native outcome stays when they agree.
  Vu0Difference compare(int image, u32 entry) {
    use_image(image);
    return vu0_compare(image ? vu0_native_image_b : vu0_native_image_a, entry, vu0_reference);
  }

  void expect_run(int image, u32 entry, u32 k, int marked, const std::string& what) {
    const Vu0Difference d = compare(image, entry);
    ASSERT_EQ(d.area, Vu0DiffArea::kNone) << what << ": " << describe(d);
    const u32 m = r.vi[1];
    if (marked >= 0) {
      EXPECT_EQ(m, static_cast<u32>(marked)) << what;
    }
    EXPECT_EQ(d.native.steps, 42u + 9u * (k - 1) + 2u * m) << what;
    EXPECT_EQ(d.native.t, 58u + 9u * (k - 1) + 2u * m) << what;
    EXPECT_EQ(d.native.stalls, 0u) << what;
    EXPECT_EQ(r.tpc, entry == 0x250 ? 0x488u : 0x238u) << what;
    EXPECT_EQ(r.vf[0][3], kOne) << what;
    EXPECT_EQ(r.vf[20][3], 128u) << what;
    EXPECT_EQ(r.vf[22][3], m ? get(1, 3) : 16u) << what;
    EXPECT_EQ(r.i, 0x43000000u) << what;
    EXPECT_NE(r.status & 0x40u, 0u) << what << ": sticky zero from 0x018";
    for (u32 f = 0; f < 3; ++f) EXPECT_EQ(r.acc[f], 0xBF800000u) << what;
  }
};

// ---- paths ---------------------------------------------------------------------------

struct PathCase {
  const char* name;
  u16 vi3, vi4, vi5;
  u32 k;
};

class Prog0000Paths : public Prog0000, public ::testing::WithParamInterface<PathCase> {};

TEST_P(Prog0000Paths, MatrixCountAndClipOutcome) {
  const PathCase& c = GetParam();
  r.vi[3] = c.vi3;
  r.vi[4] = c.vi4;
  r.vi[5] = c.vi5;
  expect_run(0, 0x000, c.k, 0, std::string(c.name) + " inside");
  if (c.k == 1) {
    // The branch's delay slot loaded VF14 through VI03 = 0.
    for (u32 f = 0; f < 4; ++f) {
      EXPECT_EQ(r.vf[12][f], get(8, f));
      EXPECT_EQ(r.vf[13][f], get(9, f));
      EXPECT_EQ(r.vf[14][f], get(10, f));
      EXPECT_EQ(r.vf[21][f], 0u);
    }
  }
  // Again from the same inputs with a vertex far outside the box.
  SetUp();
  r.vi[3] = c.vi3;
  r.vi[4] = c.vi4;
  r.vi[5] = c.vi5;
  put(0, 0, 0x7E000000u);
  expect_run(0, 0x000, c.k, 1, std::string(c.name) + " outside");
}

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Paths, Prog0000Paths,
                         ::testing::Values(PathCase{"one", 0, 32, 48, 1}, PathCase{"one_whatever_vi4_vi5", 0, 0, 0, 1},
                                           PathCase{"two", 32, 0, 48, 2}, PathCase{"three", 32, 48, 0, 3},
                                           PathCase{"four", 32, 48, 64, 4},
                                           // 0x100 is not zero: matrix 1 is read at quadword 0.
                                           PathCase{"vi3_0x100", 0x100, 0, 0, 2},
                                           PathCase{"vi5_0x100", 32, 48, 0x100, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what a run made again needs of the record ------------------------------------

// The words the wide build does not keep for its rerun and the fields of
// each the program may write.
constexpr vu0n_rerun::UnkeptWord kUnkept0000[] = {
    {1, 0xF},  {7, 0x4},  {12, 0xF}, {13, 0xF}, {14, 0xF}, {15, 0xF}, {16, 0xF},          {17, 0xF},
    {18, 0xF}, {19, 0xF}, {20, 0xF}, {21, 0xF}, {22, 0xF}, {23, 0x7}, {31, 0xF},          {kVu0WordAcc, 0xF},
    {kVu0WordViLow, 0x1}, {kVu0WordQpir, 0x5}, {kVu0WordTpc, 0x1},
};

// Every matrix count, inside and outside, marked by an older judgement or
// not, VF00 as the constant or not; the program at 0x000 and image B's copy.
TEST_F(Prog0000, WordsNotKeptForARerunAreRewrittenBeforeTheyAreRead) {
  const BoneAddresses counts[] = {{0, 32, 48}, {32, 0, 48}, {32, 48, 0}, {32, 48, 64}, {0x100, 0, 0}};
  std::mt19937 g(0x0000BEEFu);
  for (auto* program : {vu0_program_a_0000, vu0_program_b_0250}) {
    expect_rerun_words(g, counts, program, kVu0Rerun0000Words, kUnkept0000);
    if (HasFailure()) return;
  }
}

TEST_F(Prog0000, ImageBAndTheCopyAt0x250GiveImageAsResults) {
  for (u32 k = 1; k <= 4; ++k) {
    VuRegs results[3];
    for (int run = 0; run < 3; ++run) {
      SetUp();
      if (k < 4) r.vi[2 + k] = 0;
      put(0, 1, k % 2 ? 0x7E000000u : 0);  // odd counts outside
      const int image = run == 0 ? 0 : 1;
      const u32 entry = run == 2 ? 0x250 : 0x000;
      expect_run(image, entry, k, k % 2, "k " + std::to_string(k) + " run " + std::to_string(run));
      results[run] = r;
      results[run].tpc = 0;
    }
    EXPECT_EQ(std::memcmp(&results[0], &results[1], sizeof(VuRegs)), 0) << k;
    EXPECT_EQ(std::memcmp(&results[0], &results[2], sizeof(VuRegs)), 0) << k;
  }
}

// ---- edges ---------------------------------------------------------------------------

TEST_F(Prog0000, Vi02ZeroIsAValidRecord) {
  r.vi[2] = 0;
  r.vi[3] = 0;
  expect_run(0, 0x000, 1, -1, "vi02 0");
}

TEST_F(Prog0000, AddressesWrapAt256Quadwords) {
  // VI02 = 250: the small part at +8 is quadword 2.
  for (u32 f = 0; f < 4; ++f) put_f(2, f, 1.5f + static_cast<float>(f));
  r.vi[2] = 250;
  r.vi[3] = 0;
  expect_run(0, 0x000, 1, -1, "wrap");
  // VF12 was reloaded through VI03 = 0; the colour sum used quadword 2.
  r.vi[2] = 250;
  EXPECT_EQ(r.vf[31][0], get(0, 0));
}

TEST_F(Prog0000, NegativeIntensitiesGiveTheColourTermAlone) {
  r.vi[3] = 0;
  for (u32 f = 0; f < 4; ++f) r.vf[2][f] = bits(-1.0f - static_cast<float>(f));
  expect_run(0, 0x000, 1, -1, "negative");
  // Every intensity clamped to +0: VF19 is ACC (all products +0) + VF11.
  for (u32 f = 0; f < 4; ++f) EXPECT_EQ(r.vf[19][f], bits(10.0f)) << f;
  for (u32 f = 0; f < 3; ++f) EXPECT_EQ(r.vf[20][f], 10u) << f;
}

TEST_F(Prog0000, ColourAboveTheLimitIsClamped) {
  put_f(0, 3, 20.0f);
  expect_run(0, 0x000, 4, -1, "clamp");
  for (u32 f = 0; f < 3; ++f) EXPECT_EQ(r.vf[20][f], 20u) << f;
}

struct WCase {
  const char* name;
  u32 vec;  // every field of VF26 and VF27
  u32 k;    // matrices
  u32 q;    // the second quotient
};

TEST_F(Prog0000, ZeroAndDenormalDivisors) {
  const WCase cases[] = {
      {"plus_zero", 0x00000000u, 1, 0x7FFFFFFFu},
      // One matrix adds VF21 = +0, which makes -0 a +0; two keep it.
      {"minus_zero_one", 0x80000000u, 1, 0x7FFFFFFFu},
      {"minus_zero_two", 0x80000000u, 2, 0xFFFFFFFFu},
      {"denormal", 0x00000001u, 2, 0x7FFFFFFFu},
  };
  for (const WCase& c : cases) {
    SetUp();
    r.vi[2 + c.k] = 0;
    for (u32 f = 0; f < 4; ++f) r.vf[26][f] = r.vf[27][f] = c.vec;
    r.vf[7][3] = 0;  // the second divisor is w - 0, a zero as well
    r.status = 0x10;  // I from before: cleared by the divisions
    expect_run(0, 0x000, c.k, -1, c.name);
    EXPECT_EQ(r.status & 0x30u, 0x20u) << c.name;
    EXPECT_EQ(r.q, c.q) << c.name;
  }
  // A zero w then a nonzero second divisor: only the second DIV's D stays.
  SetUp();
  r.vi[3] = 0;
  for (u32 f = 0; f < 4; ++f) r.vf[26][f] = 0;
  r.vf[7][3] = kTwo;
  expect_run(0, 0x000, 1, -1, "zero then nonzero");
  EXPECT_EQ(r.status & 0x30u, 0u);
  EXPECT_EQ(r.q, 0xBF000000u);  // 1 / (0 - 2)
}

TEST_F(Prog0000, Vf00AtEntryReachesOnlyTheFirstPair) {
  r.vf[0][0] = kTwo;
  r.vf[0][1] = kHalf;
  r.vf[0][2] = 0x80000000u;
  r.vf[0][3] = 0x40400000u;
  r.vi[0] = 7;
  expect_run(0, 0x000, 4, -1, "vf00");
  EXPECT_EQ(r.vf[1][0], bits(5.0f));  // 2 x 2 + 1
  EXPECT_EQ(r.vf[1][1], bits(2.0f));  // 0.5 x 2 + 1
  EXPECT_EQ(r.vf[1][2], kOne);        // -0 + 1
  EXPECT_EQ(r.vf[1][3], bits(7.0f));  // 3 x 2 + 1
  EXPECT_EQ(r.vi[0], 0);
}

TEST_F(Prog0000, StickyAndEntryFlagsCarryThrough) {
  r.status = 0xFC0u;  // every sticky bit and D/I from before
  r.mac = 0xFFFFu;
  r.vi[4] = 0;
  expect_run(0, 0x000, 2, -1, "sticky");
  EXPECT_EQ(r.status & 0xF00u, 0xF00u);
}

// ---- seeded random fills ---------------------------------------------------------------

TEST_F(Prog0000, RandomFillsAgreeWithTheInterpreter) {
  std::mt19937 g(0x5EED0000u);
  for (u32 round = 0; round < 160; ++round) {
    SetUp();
    fill_round(g, round);
    const u32 k = 1 + round % 4;
    r.vi[2] = static_cast<u16>(g());
    for (u32 n = 1; n < 4; ++n) r.vi[2 + n] = n < k ? static_cast<u16>(g() | 1u) : 0;
    if (k < 4) r.vi[2 + k] = 0;
    if (k < 3 && g() % 2) r.vi[2 + k + 1] = static_cast<u16>(g());  // read past the end: never
    fill_flags(g, round);
    const int image = static_cast<int>(round % 3 == 2);
    const u32 entry = image && round % 6 == 5 ? 0x250 : 0x000;
    expect_run(image, entry, k, -1, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// ---- runs in a row ---------------------------------------------------------------------

TEST_F(Prog0000, AnOutsideVertexMarksItselfAndTheNextTwo) {
  r.clip = 0;
  const u32 inside = get(0, 0);
  for (u32 run = 0; run < 4; ++run) {
    const u32 clip = r.clip;
    const auto keep = ps2::live_context.vu0;
    SetUp();
    r = keep;
    r.clip = clip;
    put(0, 0, run == 0 ? 0x7E000000u : inside);
    expect_run(0, 0x000, 4, run < 3 ? 1 : 0, "run " + std::to_string(run));
    if (run > 0) {
      EXPECT_EQ(r.clip & 0x3Fu, 0u) << run;
    }
  }
}

}  // namespace
