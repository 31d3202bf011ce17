// The GS program on the device by itself: it compiles with the shared
// bindings at every SCALE, all nine pipelines exist, and the copy entries
// (resolve, snapshot) move the right samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gpu/gpu_shader_rig.h"

namespace {

using gputest::ShaderRig;

constexpr int kResolve = 6;
constexpr int kSnapshot = 7;
constexpr u32 kVulkan = 6;

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& e : v) s += e + "\n";
  return s;
}

void open_and_build(ShaderRig& rig, u32 scale) {
  std::string error;
  ASSERT_TRUE(rig.open(error)) << error;
  ASSERT_EQ(rig.backend(), kVulkan);
  ASSERT_TRUE(rig.build(scale)) << joined(rig.errors());
}

class ShaderCompiles : public testing::TestWithParam<u32> {};

TEST_P(ShaderCompiles, AllNinePipelinesWithoutDeviceErrors) {
  ShaderRig rig;
  open_and_build(rig, GetParam());
  EXPECT_TRUE(rig.errors().empty()) << joined(rig.errors());
}

INSTANTIATE_TEST_SUITE_P(Scales, ShaderCompiles, testing::Values(1u, 3u));

TEST(ShaderCopies, ResolveTakesSampleZeroAndStopsAtTheEndOfMemory) {
  ShaderRig rig;
  open_and_build(rig, 2);
  // Words 1,047,990.. of GS memory, four samples each: sample k = w * 4 + k.
  const u32 first = 1047990, words = 586;
  std::vector<u32> v(words * 4);
  for (u32 i = 0; i < v.size(); ++i) v[i] = (first * 4 + i) ^ 0xA5000000u;
  rig.write_vram(first * 4, v);
  // 1,024 items from 1,048,000: only 576 lie inside memory.
  rig.dispatch(kResolve, {1048000}, 16);
  const auto got = rig.read_scratch(first, words);
  ASSERT_EQ(got.size(), words);
  for (u32 i = 0; i < words; ++i) {
    const u32 w = first + i;
    const u32 want = w < 1048000 ? 0u : ((w * 4) ^ 0xA5000000u);
    ASSERT_EQ(got[i], want) << "word " << w;
  }
  EXPECT_TRUE(rig.errors().empty()) << joined(rig.errors());
}

TEST(ShaderCopies, SnapshotKeepsEverySamplesRelativePosition) {
  ShaderRig rig;
  open_and_build(rig, 2);
  // Runs of 3 words every 8 words from word 100: 4 runs, 12 words, 48 samples.
  const u32 first = 100, stride = 8, run = 3, runs = 4;
  std::vector<u32> v(stride * runs * 4);
  for (u32 i = 0; i < v.size(); ++i) v[i] = 0x1000 + i;
  rig.write_vram(first * 4, v);
  rig.dispatch(kSnapshot, {first, run * runs * 4, stride, run}, 1);
  const auto got = rig.read_scratch(0, stride * runs * 4);
  ASSERT_EQ(got.size(), v.size());
  for (u32 at = 0; at < v.size(); ++at) {
    const bool copied = (at / 4) % stride < run;
    ASSERT_EQ(got[at], copied ? v[at] : 0u) << "sample " << at;
  }
}

}  // namespace
