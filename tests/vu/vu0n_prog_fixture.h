#pragma once
// Shared by the tests of the native VU0 programs: data memory access, the
// text of a difference from the interpreter, and, for the programs at 0x000
// and 0xC30, a fixture that loads a rebuilt image and a scene, their bone
// records and their seeded random fills.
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
#include "tests/vu/test_vu0n_rerun_words.h"

namespace vu0n_test {

inline constexpr u32 kOne = 0x3F800000u;
inline constexpr u32 kTwo = 0x40000000u;
inline constexpr u32 kHalf = 0x3F000000u;

inline VuRegs& regs() { return ps2::live_context.vu0; }

inline void put(u32 qw, u32 field, u32 v) { std::memcpy(vu0_data + 16 * qw + 4 * field, &v, 4); }
inline u32 get(u32 qw, u32 field) {
  u32 v;
  std::memcpy(&v, vu0_data + 16 * qw + 4 * field, 4);
  return v;
}
inline void put_f(u32 qw, u32 field, float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  put(qw, field, v);
}
inline u32 bits(float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Where a native run and the interpreter parted, and both triples.
inline std::string describe(const Vu0Difference& d) {
  return std::string(vu0_diff_area_name(d.area)) + " at " + std::to_string(d.offset) + "; native " +
         std::to_string(d.native.steps) + "/" + std::to_string(d.native.t) + "/" + std::to_string(d.native.stalls) +
         " reference " + std::to_string(d.reference.steps) + "/" + std::to_string(d.reference.t) + "/" +
         std::to_string(d.reference.stalls);
}

// A special word (zeros, denormals, the largest magnitudes, exponent 255,
// +-1) in three draws of four, else any word.
inline u32 special(std::mt19937& g) {
  static const u32 kSpecial[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7F800000u, 0xFF800000u,
                                 0x7FFFFFFFu, 0xFFFFFFFFu, 0x00800000u, 0x3F800000u, 0xBF800000u, 0x7F7FFFFFu};
  const u32 pick = g() % 16;
  if (pick < 12) return kSpecial[pick];
  return g();
}

// A float in [-4, 4).
inline u32 ordinary(std::mt19937& g) {
  std::uniform_real_distribution<float> d(-4.0f, 4.0f);
  return bits(d(g));
}

class Vu0nProgTest : public ::testing::Test {
 protected:
  VuRegs& r = regs();

  void SetUp() override {
    if (!ps2::cpu::has_avx2_fma()) GTEST_SKIP() << "no AVX2/FMA3 on this host: native programs not run";
    std::memset(&ps2::live_context, 0, sizeof ps2::live_context);
    r.vf[0][3] = kOne;
    use_image(0);
    scene();
  }

  void use_image(int b) {
    std::memcpy(vu0_micro, vu0_native_images[b], kVu0MemSize);
    vu_code_written(0);
    ASSERT_EQ(vu0_native_image_match(), 0);
    ASSERT_EQ(vu0_image_is_b, b);
  }

  virtual void scene() = 0;

  // Bone records at quadwords 16, 32, 48 and 64: a 4x4 part (a scaled
  // identity plus a translation) and, from quadword `rows` of the record,
  // a 3x4 part (a scaled identity plus small terms); the record addresses in
  // VI02-VI05 and each bone's inputs in VF02-VF05 and VF26-VF29.
  void bone_records(u32 rows) {
    for (u32 k = 0; k < 4; ++k) {
      const u32 b = 16 + 16 * k;
      const float s = 0.25f + 0.125f * static_cast<float>(k);
      for (u32 c = 0; c < 4; ++c)
        for (u32 f = 0; f < 4; ++f) put_f(b + c, f, c == f ? s : 0.0f);
      put_f(b + 3, 0, 0.5f * static_cast<float>(k));
      put_f(b + 3, 2, 3.0f);
      for (u32 c = 0; c < 3; ++c)
        for (u32 f = 0; f < 4; ++f) put_f(b + rows + c, f, c == f ? s : 0.01f * static_cast<float>(f + 1));
      r.vi[2 + k] = static_cast<u16>(b);
      for (u32 f = 0; f < 4; ++f) {
        r.vf[2 + k][f] = bits(0.3f + 0.1f * static_cast<float>(f + k));
        r.vf[26 + k][f] = bits(f == 3 ? 1.0f : 0.2f * static_cast<float>(f + 1) - 0.3f * static_cast<float>(k));
      }
    }
  }

  // Round `round` of a seeded fill: data memory, VF01-VF31 and ACC (and in
  // every eighth round VF00) from ordinary floats, in odd rounds a third of
  // them special words.
  void fill_round(std::mt19937& g, u32 round) {
    const bool wild = round % 2 == 1;
    auto value = [&] { return wild && g() % 3 == 0 ? special(g) : ordinary(g); };
    for (u32 q = 0; q < 256; ++q)
      for (u32 f = 0; f < 4; ++f) put(q, f, value());
    for (u32 v = 1; v < 32; ++v)
      for (u32 f = 0; f < 4; ++f) r.vf[v][f] = value();
    for (u32 f = 0; f < 4; ++f) r.acc[f] = value();
    if (round % 8 == 7)
      for (u32 f = 0; f < 4; ++f) r.vf[0][f] = value();
  }

  // The bone addresses of a rerun case: VI03-VI05, a zero one ends the list.
  struct BoneAddresses {
    u16 vi3, vi4, vi5;
  };

  // For every entry of `counts`, each with eight variants of the scene (a
  // vertex outside, an older judgement, VF00.x = 2): the words the wide
  // build does not keep for a rerun of `program` are rewritten before it
  // reads them.
  template <std::size_t NC, std::size_t NK, std::size_t NU>
  void expect_rerun_words(std::mt19937& g, const BoneAddresses (&counts)[NC], void (*program)(VuRunResult&),
                          const u8 (&kept)[NK], const vu0n_rerun::UnkeptWord (&unkept)[NU]) {
    for (const BoneAddresses& b : counts) {
      for (u32 variant = 0; variant < 8; ++variant) {
        SetUp();
        r.vi[3] = b.vi3;
        r.vi[4] = b.vi4;
        r.vi[5] = b.vi5;
        if (variant & 1) put(0, 0, 0x7E000000u);  // outside
        if (variant & 2) r.clip = 0x40u;           // an older judgement
        if (variant & 4) r.vf[0][0] = kTwo;
        const VuRegs start = r;
        vu0n_rerun::expect_unkept_words_rewritten(start, program, kept, unkept, g,
                                                  "VI03 " + std::to_string(b.vi3) + " VI04 " + std::to_string(b.vi4) +
                                                      " VI05 " + std::to_string(b.vi5) + " variant " +
                                                      std::to_string(variant));
        if (HasFailure()) return;
      }
    }
  }

  // The record's last words of a round: clip history, status, MAC and Q.
  void fill_flags(std::mt19937& g, u32 round) {
    const bool wild = round % 2 == 1;
    r.clip = g() & 0xFFFFFFu;
    r.status = g() & 0xFFFu;
    r.mac = g() & 0xFFFFu;
    r.q = wild && g() % 3 == 0 ? special(g) : ordinary(g);
  }
};

}  // namespace vu0n_test
