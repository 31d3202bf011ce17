#pragma once
// What the GPU renderer reads from the environment once at start, and the
// sizes that follow from the internal resolution. Pure: the environment is a
// lookup function, so every rule is testable without a device.
#include <cstdint>
#include <functional>
#include <string>

namespace ps2::gpu {

using EnvLookup = std::function<const char*(const char*)>;

enum class BackendRequest { Unset, Auto, D3D12, Vulkan, Invalid };

struct GpuOptions {
  BackendRequest backend = BackendRequest::Unset;
  std::string backend_text;  // the value as given, for the invalid-value line
  bool low_power = false;
  bool fallback_adapter = false;
  bool profile = false;  // PS2_GPU_PROFILE parsed as first,end,path
  unsigned long long profile_first = 0, profile_end = 0;
  std::string profile_path;
  uint32_t scale = 1;
  bool decode = true;
  bool decode_batch = false;
  bool clut_o1b = false;
  uint32_t clut_o1b_ways = 32;
  bool clut_o1a = false;
  std::string clut_audit_path;  // empty: no audit
  bool clut_audit_frame_set = false;
  unsigned long long clut_audit_frame = 0;
  unsigned long long clut_audit_count = 1;
};

GpuOptions gpu_read_options(const EnvLookup& env);

// The model's table bytes in the "[o1b]" line (0 when the model is off).
unsigned long long gpu_clut_model_bytes(bool on);

struct GpuSizes {
  uint64_t vram_words;
  uint32_t tiles_per_side;
  uint64_t display_slot_words;
  uint64_t vram_bytes, tables_bytes, clut_bytes, scratch_bytes, cache_bytes, decoded_bytes, readback_bytes;
};

GpuSizes gpu_sizes(uint32_t scale);

// The data and params buffers' sizes after a rebind: the current size when it
// is large enough (0: absent), else the grown size.
uint64_t gpu_data_buffer_size(uint64_t current, uint64_t arena_words);
uint64_t gpu_params_buffer_size(uint64_t current, uint64_t params_bytes);

}  // namespace ps2::gpu
