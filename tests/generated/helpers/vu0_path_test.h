#pragma once
// Runs a test case on every VU0 macro fast path: the SSE2 fallback is forced
// on any host, the AVX2/FMA and AVX-512 ones skipped where the host lacks
// them. The default floating-point environment is set once for the binary.
#include <gtest/gtest.h>

#include <string>

#include "generated/helpers/vu0_fast.h"
#include "runtime/fp_env.h"

#ifndef TARNVIK_VU0_FAST_SSE
// Without SSE the exact forms are the only path.
enum class Vu0FastPath { Sse2, Avx2Fma, Avx512 };
inline bool vu0_select_fast_path(Vu0FastPath p) { return p == Vu0FastPath::Sse2; }
inline Vu0FastPath vu0_fast_path() { return Vu0FastPath::Sse2; }
#endif

namespace vu0_path_test {

class DefaultFpEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    ps2::set_default_fp_env();
    ASSERT_EQ(ps2::fp_control_word(), ps2::kDefaultFpControl);
  }
};
inline ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new DefaultFpEnv);

class OnEveryPath : public ::testing::TestWithParam<Vu0FastPath> {
 protected:
  void SetUp() override {
    if (!vu0_select_fast_path(GetParam())) GTEST_SKIP() << "this host lacks the instructions";
    ASSERT_EQ(vu0_fast_path(), GetParam());
  }
  void TearDown() override { vu0_select_fast_path(saved_); }

 private:
  Vu0FastPath saved_ = vu0_fast_path();
};

inline const auto kEveryPath = ::testing::Values(Vu0FastPath::Sse2, Vu0FastPath::Avx2Fma, Vu0FastPath::Avx512);

inline std::string path_name(const ::testing::TestParamInfo<Vu0FastPath>& i) {
  return i.param == Vu0FastPath::Sse2 ? "Sse2" : i.param == Vu0FastPath::Avx2Fma ? "Avx2Fma" : "Avx512";
}

}  // namespace vu0_path_test
