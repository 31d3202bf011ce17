#pragma once
// Shared by the tests of the native VU0 programs at 0x000 and 0xC30: data
// memory access and a fixture that loads a rebuilt image and a scene.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/cpu_features.h"
#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/vu0_image.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"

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
};

}  // namespace vu0n_test
