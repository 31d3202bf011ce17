#pragma once
// Fixture of the image A shading program tests (entries 0x250 and 0x750):
// image A in micro memory, a cleared record and data memory, float helpers,
// the comparison with the interpreter, and seeded fills with special floats.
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

namespace vu0n_shade {

inline constexpr u32 kOne = 0x3F800000u;

inline u32 bits(float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Special words the programs must carry through unchanged in meaning.
inline constexpr u32 kSpecial[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu,
                                   0x7F800000u, 0xFF800001u, 0x00800000u, 0x3F800000u, 0xBF800000u, 0x7F7FFFFFu};

class ShadeProgram : public ::testing::Test {
 public:
  VuRegs& r = ps2::live_context.vu0;

  void SetUp() override {
    if (!ps2::cpu::has_avx2_fma()) GTEST_SKIP() << "no AVX2/FMA3 on this host: native programs not run";
    ASSERT_NE(vu0_native_images[0], nullptr);
    std::memset(&ps2::live_context, 0, sizeof ps2::live_context);
    r.vf[0][3] = kOne;
    std::memcpy(vu0_micro, vu0_native_images[0], kVu0MemSize);
    vu_code_written(0);
    vu0_image_is_b = 0;
    std::memset(vu0_data, 0, kVu0MemSize);
  }

  void put(u32 qword, u32 field, u32 v) { std::memcpy(vu0_data + 16 * (qword & 0xFF) + 4 * field, &v, 4); }
  void put_f(u32 qword, u32 field, float f) { put(qword, field, bits(f)); }
  void put_q(u32 qword, float x, float y, float z, float w) {
    put_f(qword, 0, x);
    put_f(qword, 1, y);
    put_f(qword, 2, z);
    put_f(qword, 3, w);
  }
  u32 get(u32 qword, u32 field) const {
    u32 v;
    std::memcpy(&v, vu0_data + 16 * (qword & 0xFF) + 4 * field, 4);
    return v;
  }
  void set_vf(u32 reg, float x, float y, float z, float w) {
    r.vf[reg][0] = bits(x);
    r.vf[reg][1] = bits(y);
    r.vf[reg][2] = bits(z);
    r.vf[reg][3] = bits(w);
  }

  // Native and interpreter from the same state; the native outcome stays
  // when they agree.
  Vu0Difference compare(u32 entry, const std::string& what) {
    const Vu0Difference d = vu0_compare(vu0_native_image_a, entry, vu0_reference);
    EXPECT_EQ(d.area, Vu0DiffArea::kNone)
        << what << ": " << vu0_diff_area_name(d.area) << " at " << d.offset << "; native " << d.native.steps << "/"
        << d.native.t << "/" << d.native.stalls << " reference " << d.reference.steps << "/" << d.reference.t
        << "/" << d.reference.stalls;
    EXPECT_EQ(d.native.t, d.native.steps + 16) << what;
    return d;
  }

  // Any word, a special one in about a third of the draws.
  static u32 draw(std::mt19937& g) {
    const u32 pick = g() % 3;
    if (pick == 0) return kSpecial[g() % (sizeof kSpecial / sizeof kSpecial[0])];
    if (pick == 1) return static_cast<u32>(g());
    // A moderate float of either sign.
    return bits((static_cast<float>(g() % 2001) - 1000.0f) / 256.0f);
  }

  void fill_random(std::mt19937& g) {
    for (u32 k = 0; k < kVu0MemSize; k += 4) {
      const u32 v = draw(g);
      std::memcpy(vu0_data + k, &v, 4);
    }
    for (u32 reg = 1; reg < 32; ++reg)
      for (u32 f = 0; f < 4; ++f) r.vf[reg][f] = draw(g);
    for (u32 f = 0; f < 4; ++f) r.acc[f] = draw(g);
    for (u32 k = 1; k < 16; ++k) r.vi[k] = static_cast<u16>(g());
    r.q = draw(g);
    r.i = draw(g);
    r.mac = g() & 0xFFFFu;
    r.status = g() & 0xFFFu;
    r.clip = g() & 0xFFFFFFu;
  }
};

}  // namespace vu0n_shade
