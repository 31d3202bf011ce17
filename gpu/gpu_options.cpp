/*
 * Turns environment values into renderer options and computes buffer sizes from the internal
 * scale. gpu_read_options starts from the defaults and pulls out-of-range numbers to a limit
 * instead of reporting them. The size functions keep no state: the two growth functions take the
 * current size and return the size to use, so an unchanged result means that the buffer can stay.
 */
#include "gpu/gpu_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ps2::gpu {

namespace {

bool exactly_on(const char* v) { return v && std::strcmp(v, "on") == 0; }

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kTableWords = 45056;  // the packed swizzle tables

}  // namespace

GpuOptions gpu_read_options(const EnvLookup& env) {
  GpuOptions o;
  if (const char* b = env("PS2_BACKEND")) {
    o.backend_text = b;
    if (std::strcmp(b, "auto") == 0)
      o.backend = BackendRequest::Auto;
    else if (std::strcmp(b, "d3d12") == 0)
      o.backend = BackendRequest::D3D12;
    else if (std::strcmp(b, "vulkan") == 0)
      o.backend = BackendRequest::Vulkan;
    else
      o.backend = BackendRequest::Invalid;
  }
  // Presence alone counts: even the value 0 turns these two on.
  o.low_power = env("PS2_GPU_LOW_POWER") != nullptr;
  o.fallback_adapter = env("PS2_GPU_FALLBACK") != nullptr;
  if (const char* p = env("PS2_GPU_PROFILE")) {
    char path[512] = {};
    // All three fields must parse, otherwise profiling stays off. The width 511 leaves room for
    // the terminator in path.
    if (std::sscanf(p, "%llu,%llu,%511s", &o.profile_first, &o.profile_end, path) == 3) {
      o.profile = true;
      o.profile_path = path;
    }
  }
  if (const char* s = env("PS2_SCALE")) {
    const int v = std::atoi(s);
    // Text without a number parses as 0 and gives scale 1, while -2 and 7 both give 3.
    o.scale = v == 0 ? 1u : (v < 0 || v > 3) ? 3u : static_cast<uint32_t>(v);
  }
  if (const char* d = env("PS2_DECODE")) o.decode = std::atoi(d) != 0;
  o.decode_batch = exactly_on(env("PS2_GPU_DECODE_BATCH"));
  o.clut_o1b = exactly_on(env("PS2_GPU_CLUT_O1B"));
  if (o.clut_o1b) {
    if (const char* w = env("PS2_GPU_CLUT_O1B_WAYS")) {
      const int v = std::atoi(w);
      o.clut_o1b_ways = v == 0 ? 1u : (v < 0 || v > 64) ? 64u : static_cast<uint32_t>(v);
    }
  }
  o.clut_o1a = exactly_on(env("PS2_GPU_CLUT_O1A"));
  if (const char* a = env("PS2_GPU_CLUT_AUDIT")) o.clut_audit_path = a;
  if (const char* f = env("PS2_GPU_CLUT_AUDIT_FRAME")) {
    // Keeps a request for frame 0 apart from no request.
    o.clut_audit_frame_set = true;
    o.clut_audit_frame = std::strtoull(f, nullptr, 10);
  }
  if (const char* c = env("PS2_GPU_CLUT_AUDIT_COUNT")) {
    const unsigned long long n = std::strtoull(c, nullptr, 10);
    o.clut_audit_count = n == 0 ? 1 : std::min<unsigned long long>(n, 64);
  }
  return o;
}

unsigned long long gpu_clut_model_bytes(bool on) {
  // Slot identities, source classes, two slot-signature tables, the rest.
  return on ? 524288ull + 786432ull + 2 * 16384ull + 5888ull : 0;
}

GpuSizes gpu_sizes(uint32_t scale) {
  const uint64_t s2 = uint64_t{scale} * scale;
  GpuSizes z{};
  z.vram_words = s2 * 1048576;
  z.tiles_per_side = (scale * 2048 + 15) / 16;
  z.display_slot_words = s2 * 524288;
  z.vram_bytes = s2 * 4 * kMiB;
  z.tables_bytes = kTableWords * 4;
  z.clut_bytes = 4 * kMiB;
  // Room for the scaled memory followed by two display slots: at scale 2, 16 MiB plus 2 x 8 MiB.
  z.scratch_bytes = s2 * 4 * kMiB + 2 * s2 * 2 * kMiB;
  z.cache_bytes = 16 * kMiB;
  z.decoded_bytes = 16 * kMiB;
  z.readback_bytes = s2 * 4 * kMiB;
  return z;
}

uint64_t gpu_data_buffer_size(uint64_t current, uint64_t arena_words) {
  const uint64_t needed = std::max<uint64_t>(16, 4 * arena_words);
  if (current >= needed) return current;
  // From a current 4 MiB, a need of 5 MiB rounds up to 8 MiB, which equals the doubled size.
  const uint64_t rounded = (needed + 4 * kMiB - 1) / (4 * kMiB) * (4 * kMiB);
  return std::max(rounded, 2 * current);
}

uint64_t gpu_params_buffer_size(uint64_t current, uint64_t params_bytes) {
  const uint64_t needed = params_bytes == 0 ? 256 : params_bytes / 256 * 256;
  if (current >= needed) return current;
  // A first buffer gets at least 65536 bytes, and later growth at least doubles it.
  return std::max<uint64_t>({2 * current, needed, 65536});
}

}  // namespace ps2::gpu
