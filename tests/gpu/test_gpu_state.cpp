// The GPU's share of the "gs" save-state section on the device: a save holds
// every VRAM sample and the current CLUT slot; a load at the same scale
// restores them exactly, a load at another scale replicates sample 0, and the
// rendered-page marks follow the scale. Through the section itself: a state
// without GPU data seeds the GPU from local memory, a "both"-mode save leaves
// the software renderer's memory alone, a GPU-only save stores the GPU's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gs/gs_state.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "state/stream.h"
#include "tests/gpu/gpu_test_hash.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

using gputest::mix32;

namespace {

using namespace ps2::gpu;

constexpr u32 kWords = 1u << 20;
constexpr u32 kClut = 512;
constexpr u32 kSlot = 7;  // a current CLUT slot other than 0

class GpuState : public testing::Test {
 protected:
  void start(const char* scale, u32 mode = 1) {
    testsupport::set_env("PS2_BACKEND", "vulkan");
    testsupport::set_env("PS2_SCALE", scale);
    ASSERT_TRUE(gpu_init(mode));
    gpu_device().clut_slot = kSlot;
  }
  u32 s2() const { return gpu_device().scale * gpu_device().scale; }
  // VRAM sample k of word w holds mix32(w * 9 + k + seed); the current CLUT
  // slot holds mix32(seed - i), every other slot zero.
  void fill(u32 seed) {
    GpuDevice& d = gpu_device();
    std::vector<u32> v(size_t{kWords} * s2());
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = sample_value(seed, static_cast<u32>(i / s2()), static_cast<u32>(i % s2()));
    d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, v.data(), v.size() * 4);
    std::vector<u32> c(kClut);
    for (u32 i = 0; i < kClut; ++i) c[i] = mix32(seed - i);
    d.api->wgpuQueueWriteBuffer(d.queue, d.clut, u64{kSlot} * kClut * 4, c.data(), c.size() * 4);
  }
  static u32 sample_value(u32 seed, u32 word, u32 k) { return mix32(word * 9 + k + seed); }
  std::vector<u32> vram() {
    GpuDevice& d = gpu_device();
    std::vector<u32> v(size_t{kWords} * s2());
    EXPECT_TRUE(gpu_read_buffer_sync(d.vram, v.size() * 4, v.data(), 0));
    return v;
  }
  std::vector<u32> clut_slot(u32 slot) {
    std::vector<u32> c(kClut);
    EXPECT_TRUE(gpu_read_buffer_sync(gpu_device().clut, kClut * 4, c.data(), u64{slot} * kClut * 4));
    return c;
  }
  // Every rendered-page mark equals `m`.
  static bool marks_are(u8 m) {
    const auto& r = gpu_page_tracking().rendered;
    return std::all_of(r.begin(), r.end(), [m](u8 v) { return v == m; });
  }
};

TEST_F(GpuState, SaveHoldsEverySampleAndTheCurrentClutSlot) {
  start("2");
  fill(11);
  u32 scale = 0;
  std::vector<u32> v, c;
  gpu_save_vram(scale, v, c);
  EXPECT_EQ(scale, 2u);
  ASSERT_EQ(v.size(), size_t{4} * kWords);
  for (size_t i = 0; i < v.size(); ++i)
    ASSERT_EQ(v[i], sample_value(11, static_cast<u32>(i / 4), static_cast<u32>(i % 4))) << "sample " << i;
  ASSERT_EQ(c.size(), kClut);
  for (u32 i = 0; i < kClut; ++i) ASSERT_EQ(c[i], mix32(11 - i)) << "entry " << i;
}

// A round trip at the state's own scale restores VRAM and CLUT exactly; at
// SCALE > 1 the drawn samples are real, so every page counts as rendered.
TEST_F(GpuState, SameScaleRoundTripAtScale1IsExactWithMarksCleared) {
  start("1");
  fill(21);
  u32 scale = 0;
  std::vector<u32> v, c;
  gpu_save_vram(scale, v, c);
  fill(99);
  gpu_page_tracking().rendered.fill(1);
  gpu_load_vram(scale, v, c);
  EXPECT_EQ(vram(), v);
  EXPECT_EQ(clut_slot(kSlot), c);
  EXPECT_TRUE(marks_are(0));
}

TEST_F(GpuState, SameScaleRoundTripAtScale2IsExactWithEveryPageRendered) {
  start("2");
  fill(31);
  u32 scale = 0;
  std::vector<u32> v, c;
  gpu_save_vram(scale, v, c);
  fill(98);
  gpu_load_vram(scale, v, c);
  EXPECT_EQ(vram(), v);
  EXPECT_EQ(clut_slot(kSlot), c);
  EXPECT_TRUE(marks_are(1));
}

// A state from another scale: sample 0 of each saved word fills every sample.
class OtherScale : public GpuState {
 protected:
  void load_from(u32 saved_scale) {
    const u32 ss2 = saved_scale * saved_scale;
    std::vector<u32> v(size_t{kWords} * ss2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = sample_value(5, static_cast<u32>(i / ss2), static_cast<u32>(i % ss2));
    gpu_page_tracking().rendered.fill(1);
    gpu_load_vram(saved_scale, v, std::vector<u32>(kClut, 0xC1u));
    const std::vector<u32> got = vram();
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i], sample_value(5, static_cast<u32>(i / s2()), 0))
          << "saved at scale " << saved_scale << ": sample " << i;
    EXPECT_EQ(clut_slot(kSlot), std::vector<u32>(kClut, 0xC1u));
    EXPECT_TRUE(marks_are(0));
  }
};

TEST_F(OtherScale, Scale1StateAtScale2GivesFourEqualSamples) {
  start("2");
  load_from(1);
}

TEST_F(OtherScale, Scale3StateAtScale2UsesSampleZero) {
  start("2");
  load_from(3);
}

TEST_F(OtherScale, Scale2StateAtScale1UsesSampleZero) {
  start("1");
  load_from(2);
}

TEST_F(GpuState, ShortArraysLoadWhatTheyHoldAndSaySo) {
  start("1");
  fill(41);
  struct Row {
    u32 scale;
    size_t words;
  };
  for (const Row r : {Row{1, kWords - 1}, Row{1, 3}, Row{2, kWords}, Row{0, 8}, Row{0xFFFFFFFFu, 16}}) {
    std::vector<u32> v(r.words);
    for (size_t i = 0; i < v.size(); ++i) v[i] = mix32(static_cast<u32>(i) + 1000);
    testsupport::StderrCapture cap;
    gpu_load_vram(r.scale, v, {});
    EXPECT_NE(cap.text().find("saved VRAM holds"), std::string::npos) << "scale " << r.scale << " words " << r.words;
    const u32 ss2 = r.scale == 0 ? 1 : (r.scale == 0xFFFFFFFFu ? 0 : r.scale * r.scale);
    const std::vector<u32> got = vram();
    for (u32 w = 0; w < kWords; ++w) {
      const bool held = ss2 != 0 && size_t{w + 1} * ss2 <= r.words;
      ASSERT_EQ(got[w], held ? v[size_t{w} * ss2] : 0u)
          << "scale " << r.scale << " words " << r.words << ": word " << w;
    }
  }
  // An empty or short CLUT leaves the slot as it was.
  EXPECT_EQ(clut_slot(kSlot)[3], mix32(41 - 3));
}

// The "gs" section around the GPU payload.
class GsSection : public GpuState {
 protected:
  static std::vector<u8> write_section() {
    ps2::state::Writer w;
    w.version = 6;
    ps2::gs::serialize(w);
    return w.buffer;
  }
  static void read_section(const std::vector<u8>& bytes) {
    ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
    r.version = 6;
    ps2::gs::serialize(r);
    EXPECT_EQ(r.cursor, r.limit);
  }
  // Where the stored local memory begins: before it the fixed fields, after
  // it the scale and the two counted arrays.
  static const u8* stored_local(const std::vector<u8>& b, u32 vram_words, u32 clut_words) {
    return b.data() + b.size() - (12 + 4 * size_t{vram_words} + 4 * size_t{clut_words}) - ps2::gs::kLocalMemorySize;
  }
  static void local_pattern(u32 seed) {
    for (u32 w = 0; w < kWords; ++w) {
      const u32 v = mix32(w ^ seed);
      std::memcpy(ps2::gs::local_memory() + size_t{w} * 4, &v, 4);
    }
  }
};

TEST_F(GsSection, AStateWithoutGpuDataSeedsTheGpuFromLocalMemoryAndTheClut) {
  // Written before the renderer exists: no GPU data.
  local_pattern(0x51);
  for (u32 i = 0; i < kClut; ++i) ps2::gs::regs.clut[i] = 0xAB000000u | i;
  const std::vector<u8> state = write_section();
  start("2", 2);
  fill(61);
  std::memset(ps2::gs::local_memory(), 0, ps2::gs::kLocalMemorySize);
  std::fill(std::begin(ps2::gs::regs.clut), std::end(ps2::gs::regs.clut), 0u);
  read_section(state);
  const std::vector<u32> got = vram();
  for (u32 i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], mix32((i / 4) ^ 0x51)) << "sample " << i;
  const std::vector<u32> c = clut_slot(kSlot);
  for (u32 i = 0; i < kClut; ++i) ASSERT_EQ(c[i], 0xAB000000u | i) << "entry " << i;
  EXPECT_TRUE(marks_are(0)) << "scaled from a state of scale 1";
}

TEST_F(GsSection, ABothModeSaveLeavesSoftwareMemoryAlone) {
  start("1", 1);
  fill(71);
  local_pattern(0x77);
  const std::vector<u8> before(ps2::gs::local_memory(), ps2::gs::local_memory() + ps2::gs::kLocalMemorySize);
  const std::vector<u8> state = write_section();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), ps2::gs::local_memory())) << "local memory changed";
  EXPECT_TRUE(std::equal(before.begin(), before.end(), stored_local(state, kWords, kClut)))
      << "the section stores the software renderer's memory";
  // The GPU payload is the GPU's own VRAM.
  u32 first;
  std::memcpy(&first, state.data() + state.size() - 4 * kClut - 4 - 4 * kWords, 4);
  EXPECT_EQ(first, sample_value(71, 0, 0));
}

TEST_F(GsSection, AGpuOnlySaveStoresTheGpusMemoryAndLoadsItBack) {
  start("1", 2);
  fill(81);
  std::memset(ps2::gs::local_memory(), 0xEE, ps2::gs::kLocalMemorySize);
  const std::vector<u8> state = write_section();
  const u8* stored = stored_local(state, kWords, kClut);
  for (u32 w = 0; w < kWords; ++w) {
    u32 v;
    std::memcpy(&v, stored + size_t{w} * 4, 4);
    ASSERT_EQ(v, sample_value(81, w, 0)) << "word " << w;
  }
  fill(82);
  read_section(state);
  const std::vector<u32> got = vram();
  for (u32 w = 0; w < kWords; ++w) ASSERT_EQ(got[w], sample_value(81, w, 0)) << "word " << w;
  EXPECT_EQ(clut_slot(kSlot)[0], mix32(81));
}

}  // namespace
