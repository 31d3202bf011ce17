#pragma once
// A bare device for testing the GS program on its own: the eight buffers,
// the bind group and the nine pipelines made through the layer directly,
// with device errors collected instead of printed.
#include <string>
#include <vector>

#include "gpu/webgpu/webgpu_api.h"
#include "runtime/types.h"

namespace gputest {

class ShaderRig {
 public:
  ~ShaderRig();
  // Instance, Vulkan adapter, device; false with `error` set on failure.
  bool open(std::string& error);
  // Layout, module and the nine pipelines at `scale`; small `data` buffer.
  // column_rows: the raster entry's samples per invocation, 0 for the
  // program's own default.
  bool build(u32 scale, u32 data_words = 1u << 16, u32 column_rows = 0);
  u32 backend() const { return backend_; }
  const std::vector<std::string>& errors() const { return errors_; }

  void write_vram(u32 first_word, const std::vector<u32>& words);
  void write_data(const std::vector<u32>& words);
  void write_clut(const std::vector<u32>& words);
  // Runs one entry with params words p[0..15] and the workgroup counts.
  void dispatch(int pipeline, const std::vector<u32>& p, u32 x, u32 y = 1, u32 z = 1);
  std::vector<u32> read_vram(u32 first_word, u32 words);
  std::vector<u32> read_scratch(u32 first_word, u32 words);

  std::vector<std::string> errors_;

 private:
  std::vector<u32> read(WGPUBuffer b, u64 offset, u64 bytes);
  void poll(const bool& done);

  const ps2::gpu::WebGpuApi* api_ = nullptr;
  WGPUInstance instance_ = nullptr;
  WGPUAdapter adapter_ = nullptr;
  WGPUDevice device_ = nullptr;
  WGPUQueue queue_ = nullptr;
  WGPUBindGroupLayout layout_ = nullptr;
  WGPUPipelineLayout playout_ = nullptr;
  WGPUComputePipeline pipes_[9] = {};
  WGPUBuffer bufs_[8] = {};
  WGPUBuffer readback_ = nullptr;
  WGPUBindGroup group_ = nullptr;
  u64 sizes_[8] = {};
  u32 backend_ = 0;
  u32 scale_ = 1;
};

}  // namespace gputest
