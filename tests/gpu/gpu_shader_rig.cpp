/*
 * Brings up a bare WebGPU device on Vulkan and runs single entries of the GS compute program on
 * it. The calls go in order: open() makes the device, build() makes the pipelines, buffers and one
 * bind group, then the write functions, dispatch() and the read functions work on those buffers.
 * Requests answer through callbacks that fill a Reply on the caller's stack while poll() pumps the
 * instance. Each dispatch is a submission of its own, and a read copies through one mappable
 * buffer and blocks until it is mapped. Device errors gather in errors_, which the caller has to
 * check.
 */
#include "tests/gpu/gpu_shader_rig.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "gpu/gpu_shader.h"
#include "gs/local_memory.h"

namespace gputest {

using namespace wgpu_enum;

namespace {

WGPUStringView sv(const char* s) { return {s, std::strlen(s)}; }

// Lives on the stack of the function that made the request, so that function must not return
// before poll() has seen done.
struct Reply {
  bool done = false;
  uint32_t status = 0;
  void* handle = nullptr;
};

// Serves both the adapter and the device request, whose callbacks differ only in the handle's
// type. The message is dropped, so open() reports its own text.
void on_handle(uint32_t status, void* handle, WGPUStringView, void* u1, void*) {
  auto* r = static_cast<Reply*>(u1);
  r->done = true, r->status = status, r->handle = handle;
}
void on_status(uint32_t status, WGPUStringView, void* u1, void*) {
  auto* r = static_cast<Reply*>(u1);
  r->done = true, r->status = status;
}
void on_error(const WGPUDevice*, uint32_t type, WGPUStringView msg, void* u1, void*) {
  auto* rig = static_cast<ShaderRig*>(u1);
  // A std::string must not be built from a null pointer, so a message without data becomes empty
  // text.
  rig->errors_.push_back(std::to_string(type) + ": " + std::string(msg.data ? msg.data : "", msg.data ? msg.length : 0));
}

// The position in this table is the pipeline number that dispatch() takes: raster is 5, snapshot
// 7. Reordering it silently changes what callers run.
const char* const kEntries[9] = {"upload", "copy_read", "copy_write", "load_clut", "display",
                                 "raster", "resolve",   "snapshot",   "decode"};

}  // namespace

// Copes with an open() or build() that stopped halfway, since each handle starts null and is
// tested. Objects made from the device go before the device, and the instance goes last.
ShaderRig::~ShaderRig() {
  if (!api_) return;
  if (group_) api_->wgpuBindGroupRelease(group_);
  for (auto p : pipes_)
    if (p) api_->wgpuComputePipelineRelease(p);
  for (auto b : bufs_)
    if (b) api_->wgpuBufferRelease(b);
  if (readback_) api_->wgpuBufferRelease(readback_);
  if (playout_) api_->wgpuPipelineLayoutRelease(playout_);
  if (layout_) api_->wgpuBindGroupLayoutRelease(layout_);
  if (queue_) api_->wgpuQueueRelease(queue_);
  if (device_) api_->wgpuDeviceRelease(device_);
  if (adapter_) api_->wgpuAdapterRelease(adapter_);
  if (instance_) api_->wgpuInstanceRelease(instance_);
}

// Waits until the device answers: a map or a work-done callback, error
// statuses included. No clock of its own: a CPU driver on a busy machine can
// take minutes, and CTest's timeout is what ends a lost callback. Spins
// briefly, then sleeps, so that the driver gets the core.
void ShaderRig::poll(const bool& done) {
  for (unsigned spins = 0; !done; ++spins) {
    api_->wgpuInstanceProcessEvents(instance_);
    // The answer usually arrives inside the call above; leaving here saves one more yield or
    // sleep.
    if (done) break;
    if (spins < 64)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

bool ShaderRig::open(std::string& error) {
  api_ = ps2::gpu::webgpu();
  // The comma expression sets the message first and then returns false; the other failure exits do
  // the same.
  if (!api_) return error = "the WebGPU library did not load", false;
  WGPUInstanceDescriptor d{};
  instance_ = api_->wgpuCreateInstance(&d);
  if (!instance_) return error = "no instance", false;
  WGPURequestAdapterOptions o{};
  o.featureLevel = kFeatureLevelCore;
  o.backendType = kBackendVulkan;
  Reply r;
  api_->wgpuInstanceRequestAdapter(
      instance_, &o,
      WGPURequestAdapterCallbackInfo{nullptr, kCallbackAllowProcessEvents, reinterpret_cast<void*>(&on_handle), &r,
                                     nullptr});
  poll(r.done);
  if (!r.done || r.status != kStatusSuccess || !r.handle) return error = "no Vulkan adapter", false;
  adapter_ = static_cast<WGPUAdapter>(r.handle);
  WGPUAdapterInfo info{};
  if (api_->wgpuAdapterGetInfo(adapter_, &info) != kStatusSuccess) return error = "no adapter info", false;
  backend_ = info.backendType;
  // The strings in info belong to the library. The backend number was copied out before they are
  // freed.
  api_->wgpuAdapterInfoFreeMembers(info);

  WGPUDeviceDescriptor dd{};
  dd.uncapturedErrorCallbackInfo.callback = reinterpret_cast<void*>(&on_error);
  // The device keeps this pointer for its error callback, so the rig must stay at the same address
  // once it is open.
  dd.uncapturedErrorCallbackInfo.userdata1 = this;
  Reply dr;
  api_->wgpuAdapterRequestDevice(
      adapter_, &dd,
      WGPURequestDeviceCallbackInfo{nullptr, kCallbackAllowProcessEvents, reinterpret_cast<void*>(&on_handle), &dr,
                                    nullptr});
  poll(dr.done);
  if (!dr.done || dr.status != kStatusSuccess || !dr.handle) return error = "no device", false;
  device_ = static_cast<WGPUDevice>(dr.handle);
  queue_ = api_->wgpuDeviceGetQueue(device_);
  return true;
}

// Needs a successful open() and is meant to run once per rig: a second call would overwrite the
// handles without releasing them. On failure, what was made stays in the members for the
// destructor.
bool ShaderRig::build(u32 scale, u32 data_words, u32 column_rows) {
  scale_ = scale;
  // Binding i here, sizes[i], kUsage[i] and bufs_[i] all describe the same buffer, so the four
  // lists must change together and agree with the shader's declarations.
  static constexpr uint32_t kTypes[8] = {kBufferBindingStorage, kBufferBindingReadOnlyStorage,
                                         kBufferBindingUniform, kBufferBindingReadOnlyStorage,
                                         kBufferBindingStorage, kBufferBindingStorage,
                                         kBufferBindingReadOnlyStorage, kBufferBindingStorage};
  WGPUBindGroupLayoutEntry e[8]{};
  for (uint32_t i = 0; i < 8; ++i) {
    e[i].binding = i;
    e[i].visibility = kShaderStageCompute;
    e[i].buffer.type = kTypes[i];
    // Binding 2 holds the parameter words: a uniform window of 256 bytes that a dynamic offset
    // could move.
    e[i].buffer.hasDynamicOffset = i == 2;
    e[i].buffer.minBindingSize = i == 2 ? 256 : 0;
  }
  WGPUBindGroupLayoutDescriptor bld{};
  bld.entryCount = 8;
  bld.entries = e;
  layout_ = api_->wgpuDeviceCreateBindGroupLayout(device_, &bld);
  WGPUPipelineLayoutDescriptor pld{};
  pld.bindGroupLayoutCount = 1;
  pld.bindGroupLayouts = &layout_;
  playout_ = api_->wgpuDeviceCreatePipelineLayout(device_, &pld);

  WGPUShaderSourceWGSL src{{nullptr, kSTypeShaderSourceWGSL}, sv(ps2::gpu::gs_compute_shader)};
  WGPUShaderModuleDescriptor smd{};
  smd.nextInChain = &src.chain;
  WGPUShaderModule module = api_->wgpuDeviceCreateShaderModule(device_, &smd);
  if (!module) return false;
  WGPUConstantEntry c[2] = {{nullptr, sv("SCALE"), static_cast<double>(scale)},
                            {nullptr, sv("ROWS"), static_cast<double>(column_rows)}};
  for (int i = 0; i < 9; ++i) {
    WGPUComputePipelineDescriptor d{};
    d.layout = playout_;
    d.compute.module = module;
    d.compute.entryPoint = sv(kEntries[i]);
    // ROWS is passed to the raster pipeline alone, and only when the caller chose a value. A count
    // of 1 hides the second constant, so the program's default stands.
    d.compute.constantCount = column_rows != 0 && std::strcmp(kEntries[i], "raster") == 0 ? 2 : 1;
    d.compute.constants = c;
    pipes_[i] = api_->wgpuDeviceCreateComputePipeline(device_, &d);
  }
  // The pipelines hold what they need of the module, so this reference can go now.
  api_->wgpuShaderModuleRelease(module);

  // Samples per pixel. At scale 2 this is 4, so buffer 0 takes 4 << 22 bytes, 16 MiB, and buffer 5
  // twice that, 32 MiB.
  const u64 s2 = u64(scale) * scale;
  const u64 sizes[8] = {s2 << 22, ps2::gs::kSwizzleWords * 4ull, 65536, u64(data_words) * 4,
                        4u << 20, (s2 << 22) + (s2 << 22), 1u << 16, 1u << 16};
  static constexpr uint64_t kUsage[8] = {
      kBufferStorage | kBufferCopyDst | kBufferCopySrc, kBufferStorage | kBufferCopyDst,
      kBufferUniform | kBufferCopyDst,                  kBufferStorage | kBufferCopyDst,
      kBufferStorage | kBufferCopyDst | kBufferCopySrc, kBufferStorage | kBufferCopySrc,
      kBufferStorage | kBufferCopyDst,                  kBufferStorage};
  for (int i = 0; i < 8; ++i) {
    WGPUBufferDescriptor bd{};
    bd.usage = kUsage[i];
    bd.size = sizes_[i] = sizes[i];
    bufs_[i] = api_->wgpuDeviceCreateBuffer(device_, &bd);
  }
  WGPUBufferDescriptor rb{};
  // WebGPU lets a map-read buffer have copy-destination as its only other usage, so results are
  // copied here instead of mapping the storage buffers.
  rb.usage = kBufferMapRead | kBufferCopyDst;
  // Large enough for all of buffer 0 but half of buffer 5, so a scratch read must ask for no more
  // than this at once.
  rb.size = s2 << 22;
  readback_ = api_->wgpuDeviceCreateBuffer(device_, &rb);
  WGPUBindGroupEntry be[8]{};
  for (uint32_t i = 0; i < 8; ++i) {
    be[i].binding = i;
    be[i].buffer = bufs_[i];
    be[i].size = i == 2 ? 256 : sizes_[i];
  }
  WGPUBindGroupDescriptor bgd{};
  bgd.layout = layout_;
  bgd.entryCount = 8;
  bgd.entries = be;
  group_ = api_->wgpuDeviceCreateBindGroup(device_, &bgd);

  std::vector<u32> tables;
  ps2::gs::pack_swizzle_tables(tables);
  api_->wgpuQueueWriteBuffer(queue_, bufs_[1], 0, tables.data(), tables.size() * 4);
  for (auto p : pipes_)
    if (!p) return false;
  // WebGPU can return a non-null handle for an invalid object, so null checks alone do not prove
  // success; the errors reported so far count as well.
  return group_ != nullptr && errors_.empty();
}

// first_word counts words of the buffer, samples included, and is not multiplied by the scale. At
// scale 2 the buffer has four words for each GS word.
void ShaderRig::write_vram(u32 first_word, const std::vector<u32>& words) {
  api_->wgpuQueueWriteBuffer(queue_, bufs_[0], u64(first_word) * 4, words.data(), words.size() * 4);
}
void ShaderRig::write_data(const std::vector<u32>& words) {
  api_->wgpuQueueWriteBuffer(queue_, bufs_[3], 0, words.data(), words.size() * 4);
}
void ShaderRig::write_clut(const std::vector<u32>& words) {
  api_->wgpuQueueWriteBuffer(queue_, bufs_[4], 0, words.data(), words.size() * 4);
}

// Submits and returns without waiting; a later read sees the result because the queue keeps its
// order.
void ShaderRig::dispatch(int pipeline, const std::vector<u32>& p, u32 x, u32 y, u32 z) {
  // Missing parameters read as zero, so nothing is left over from the previous dispatch; words
  // past the 64th are dropped.
  u32 slot[64] = {};
  for (size_t i = 0; i < p.size() && i < 64; ++i) slot[i] = p[i];
  // Each dispatch may reuse offset 0 because the write is queued ahead of its own submit. Two
  // dispatches recorded into one submit would both see the last values written.
  api_->wgpuQueueWriteBuffer(queue_, bufs_[2], 0, slot, sizeof slot);
  WGPUCommandEncoder enc = api_->wgpuDeviceCreateCommandEncoder(device_, nullptr);
  WGPUComputePassEncoder pass = api_->wgpuCommandEncoderBeginComputePass(enc, nullptr);
  api_->wgpuComputePassEncoderSetPipeline(pass, pipes_[pipeline]);
  const uint32_t offset = 0;
  api_->wgpuComputePassEncoderSetBindGroup(pass, 0, group_, 1, &offset);
  api_->wgpuComputePassEncoderDispatchWorkgroups(pass, x, y, z);
  api_->wgpuComputePassEncoderEnd(pass);
  api_->wgpuComputePassEncoderRelease(pass);
  WGPUCommandBuffer cmd = api_->wgpuCommandEncoderFinish(enc, nullptr);
  api_->wgpuQueueSubmit(queue_, 1, &cmd);
  api_->wgpuCommandBufferRelease(cmd);
  api_->wgpuCommandEncoderRelease(enc);
}

// Returns an empty vector when mapping fails, so callers should check the size. Offset and bytes
// must be multiples of 4, as WebGPU asks of buffer copies.
std::vector<u32> ShaderRig::read(WGPUBuffer b, u64 offset, u64 bytes) {
  WGPUCommandEncoder enc = api_->wgpuDeviceCreateCommandEncoder(device_, nullptr);
  api_->wgpuCommandEncoderCopyBufferToBuffer(enc, b, offset, readback_, 0, bytes);
  WGPUCommandBuffer cmd = api_->wgpuCommandEncoderFinish(enc, nullptr);
  api_->wgpuQueueSubmit(queue_, 1, &cmd);
  api_->wgpuCommandBufferRelease(cmd);
  api_->wgpuCommandEncoderRelease(enc);
  Reply m;
  api_->wgpuBufferMapAsync(readback_, kMapModeRead, 0, bytes,
                           WGPUBufferMapCallbackInfo{nullptr, kCallbackAllowProcessEvents,
                                                     reinterpret_cast<void*>(&on_status), &m, nullptr});
  poll(m.done);
  std::vector<u32> out;
  if (!m.done || m.status != kMapSuccess) return out;
  const auto* w = static_cast<const u32*>(api_->wgpuBufferGetConstMappedRange(readback_, 0, bytes));
  // Copied out before the unmap, which invalidates the pointer. The unmap is also needed before
  // the next read can submit a copy into this buffer.
  if (w) out.assign(w, w + bytes / 4);
  api_->wgpuBufferUnmap(readback_);
  return out;
}

std::vector<u32> ShaderRig::read_vram(u32 first_word, u32 words) { return read(bufs_[0], u64(first_word) * 4, u64(words) * 4); }
std::vector<u32> ShaderRig::read_scratch(u32 first_word, u32 words) {
  return read(bufs_[5], u64(first_word) * 4, u64(words) * 4);
}

}  // namespace gputest
