// The GPU renderer's options and sizes, without a device.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "gpu/gpu_options.h"

namespace {

using namespace ps2::gpu;

// Feeds the options from a map in place of the process environment, so tests cannot affect each
// other. An absent name gives null and an empty value gives "", a difference the backend test
// relies on. The returned pointers live as long as the map, which outlasts the call.
GpuOptions read(const std::map<std::string, std::string>& vars) {
  return gpu_read_options([&](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}

// Decoding is the one switch here that starts on.
TEST(GpuOptions, DefaultsWithNothingSet) {
  const GpuOptions o = read({});
  EXPECT_EQ(o.backend, BackendRequest::Unset);
  EXPECT_EQ(o.scale, 1u);
  EXPECT_TRUE(o.decode);
  EXPECT_FALSE(o.decode_batch);
  EXPECT_FALSE(o.clut_o1b);
  EXPECT_EQ(o.clut_o1b_ways, 32u);
  EXPECT_FALSE(o.clut_o1a);
  EXPECT_TRUE(o.clut_audit_path.empty());
  EXPECT_EQ(o.clut_audit_count, 1u);
  EXPECT_FALSE(o.profile);
  EXPECT_FALSE(o.low_power);
  EXPECT_FALSE(o.fallback_adapter);
}

// The text is read as a leading number, so "2x" gives 2 and "x" gives 0, which is raised to 1.
// "-1" ends up at the upper limit 3, like a value that is too large, not at 1.
TEST(GpuOptions, ScaleIsClampedAndJunkIsOne) {
  const struct {
    const char* text;
    uint32_t scale;
  } cases[] = {{"0", 1}, {"1", 1}, {"2", 2}, {"3", 3}, {"7", 3}, {"-1", 3}, {"x", 1}, {"2x", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read({{"PS2_SCALE", c.text}}).scale, c.scale);
  }
}

// An empty value is Invalid, not Unset, and a trailing space is not trimmed. The raw text is kept
// beside the result so that an error message can quote it.
TEST(GpuOptions, BackendIsExactAndCaseSensitive) {
  const struct {
    const char* text;
    BackendRequest want;
  } cases[] = {{"auto", BackendRequest::Auto},      {"d3d12", BackendRequest::D3D12},
               {"vulkan", BackendRequest::Vulkan},  {"D3D12", BackendRequest::Invalid},
               {"x", BackendRequest::Invalid},      {"", BackendRequest::Invalid},
               {"vulkan ", BackendRequest::Invalid}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const GpuOptions o = read({{"PS2_BACKEND", c.text}});
    EXPECT_EQ(o.backend, c.want);
    EXPECT_EQ(o.backend_text, c.text);
  }
}

// These three switches compare text, so even "1" leaves them off. PS2_DECODE follows another rule:
// it is read as a number, and nonzero means on.
TEST(GpuOptions, SwitchesTakeOnlyTheExactWordOn) {
  for (const char* v : {"ON", "1", "On", "yes", ""}) {
    SCOPED_TRACE(v);
    const GpuOptions o = read({{"PS2_GPU_DECODE_BATCH", v}, {"PS2_GPU_CLUT_O1B", v}, {"PS2_GPU_CLUT_O1A", v}});
    EXPECT_FALSE(o.decode_batch);
    EXPECT_FALSE(o.clut_o1b);
    EXPECT_FALSE(o.clut_o1a);
  }
  const GpuOptions on = read({{"PS2_GPU_DECODE_BATCH", "on"}, {"PS2_GPU_CLUT_O1B", "on"}, {"PS2_GPU_CLUT_O1A", "on"}});
  EXPECT_TRUE(on.decode_batch);
  EXPECT_TRUE(on.clut_o1b);
  EXPECT_TRUE(on.clut_o1a);
  EXPECT_FALSE(read({{"PS2_DECODE", "0"}}).decode);
  EXPECT_TRUE(read({{"PS2_DECODE", "5"}}).decode);
  EXPECT_FALSE(read({{"PS2_DECODE", "off"}}).decode);  // atoi: 0
}

// With the model off, the value 8 is ignored and the default 32 stays. With it on, the number is
// held between 1 and 64; "-3" lands on 64, as a too large value would.
TEST(GpuOptions, WaysAreReadOnlyWithTheModelOn) {
  EXPECT_EQ(read({{"PS2_GPU_CLUT_O1B_WAYS", "8"}}).clut_o1b_ways, 32u);
  const struct {
    const char* text;
    uint32_t ways;
  } cases[] = {{"8", 8}, {"0", 1}, {"64", 64}, {"65", 64}, {"-3", 64}, {"x", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read({{"PS2_GPU_CLUT_O1B", "on"}, {"PS2_GPU_CLUT_O1B_WAYS", c.text}}).clut_o1b_ways, c.ways);
  }
  // The model's size depends on the switch alone, not on the number of ways.
  EXPECT_EQ(gpu_clut_model_bytes(true), 1349376u);
  EXPECT_EQ(gpu_clut_model_bytes(false), 0u);
}

// The count is held between 1 and 64, so 100 becomes 64 and 0 becomes 1. A separate flag tells
// whether a frame was given, since frame 0 could not be told from an absent one by its value.
TEST(GpuOptions, AuditAndProfileFields) {
  const GpuOptions a = read({{"PS2_GPU_CLUT_AUDIT", "/tmp/a.bin"}, {"PS2_GPU_CLUT_AUDIT_FRAME", "120"},
                             {"PS2_GPU_CLUT_AUDIT_COUNT", "100"}});
  EXPECT_EQ(a.clut_audit_path, "/tmp/a.bin");
  EXPECT_TRUE(a.clut_audit_frame_set);
  EXPECT_EQ(a.clut_audit_frame, 120u);
  EXPECT_EQ(a.clut_audit_count, 64u);
  EXPECT_EQ(read({{"PS2_GPU_CLUT_AUDIT_COUNT", "0"}}).clut_audit_count, 1u);
  EXPECT_FALSE(read({{"PS2_GPU_CLUT_AUDIT", "/tmp/a.bin"}}).clut_audit_frame_set);

  // The profile value is first, end and path, split by commas. If a part is missing, profiling
  // stays off.
  const GpuOptions p = read({{"PS2_GPU_PROFILE", "10,20,/tmp/prof.txt"}});
  EXPECT_TRUE(p.profile);
  EXPECT_EQ(p.profile_first, 10u);
  EXPECT_EQ(p.profile_end, 20u);
  EXPECT_EQ(p.profile_path, "/tmp/prof.txt");
  EXPECT_FALSE(read({{"PS2_GPU_PROFILE", "10,20"}}).profile);
  EXPECT_FALSE(read({{"PS2_GPU_PROFILE", "x"}}).profile);
}

// Video memory, readback and scratch grow with the square of the scale (scale 3: 9 times 4 MiB is
// 36 MiB), tiles per side grow linearly, and the table, palette and cache buffers keep one size.
TEST(GpuSizes, FollowTheInternalResolution) {
  constexpr uint64_t MiB = 1024 * 1024;
  const struct {
    uint32_t scale;
    uint64_t vram, scratch;
    uint32_t tiles;
  } cases[] = {{1, 4 * MiB, 8 * MiB, 128}, {2, 16 * MiB, 32 * MiB, 256}, {3, 36 * MiB, 72 * MiB, 384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    const GpuSizes z = gpu_sizes(c.scale);
    EXPECT_EQ(z.vram_bytes, c.vram);
    EXPECT_EQ(z.vram_words * 4, c.vram);
    EXPECT_EQ(z.readback_bytes, c.vram);
    EXPECT_EQ(z.scratch_bytes, c.scratch);
    EXPECT_EQ(z.tiles_per_side, c.tiles);
    EXPECT_EQ(z.display_slot_words * 2, z.vram_words);
    EXPECT_EQ(z.tables_bytes, 45056u * 4);
    EXPECT_EQ(z.clut_bytes, 4 * MiB);
    EXPECT_EQ(z.cache_bytes, 16 * MiB);
    EXPECT_EQ(z.decoded_bytes, 16 * MiB);
  }
}

// Both functions keep a buffer that is large enough and otherwise take the larger of the rounded
// need and twice the old size, so steady growth does not reallocate at each flush. The data size
// is requested in 4-byte words but returned in bytes.
TEST(GpuRebind, BuffersGrowGeometricallyAndOnlyWhenTooSmall) {
  constexpr uint64_t MiB = 1024 * 1024;
  const struct {
    uint64_t current, words, want;
  } data[] = {
      {0, 0, 4 * MiB},            // absent: at least 16 bytes, rounded to 4 MiB
      {0, MiB + 1, 8 * MiB},      // 4 MiB + 4 bytes rounds up to 8 MiB
      {4 * MiB, MiB, 4 * MiB},    // fits exactly: kept
      {4 * MiB, MiB + 1, 8 * MiB},
      {8 * MiB, 2 * MiB + 1, 16 * MiB},  // twice the old beats the rounded need (12 MiB)
      {8 * MiB, 6 * MiB, 24 * MiB},      // the rounded need beats twice the old
  };
  for (const auto& c : data) {
    SCOPED_TRACE(testing::Message() << c.current << " " << c.words);
    EXPECT_EQ(gpu_data_buffer_size(c.current, c.words), c.want);
  }
  // Here the need is given in bytes and rounded down to a multiple of 256, with 65536 as the least
  // size. A need of 255 rounds to 0 and keeps the old buffer.
  const struct {
    uint64_t current, bytes, want;
  } params[] = {
      {0, 0, 65536},        {0, 256 * 10, 65536},  {65536, 65536, 65536},
      {65536, 65536 + 300, 131072},  // rounded down to 65792, grows to twice the old
      {65536, 300000, 299776},       // the need (rounded down) beats twice the old
      {65536, 255, 65536},
  };
  for (const auto& c : params) {
    SCOPED_TRACE(testing::Message() << c.current << " " << c.bytes);
    EXPECT_EQ(gpu_params_buffer_size(c.current, c.bytes), c.want);
  }
}

}  // namespace
