// Device bring-up, the fixed resources, the shared bind group and the poll
// that delivers every callback on the render thread.
#include "gpu/gpu_device.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_shader.h"
#include "gs/local_memory.h"
#include "runtime/cost.h"

namespace ps2::gpu {

using namespace wgpu_enum;

// Builds the WebGPU renderer in one process-wide record. Options, instance, adapter, device,
// buffers, layouts and pipelines come in that order because later steps use the handles of earlier
// ones. Asynchronous requests put their answer in a stack record while the requester polls for it.
// Afterwards gpu_rebind grows the data and params buffers and renews the bind group they share
// with six fixed buffers. The mode stays 0 until bring-up has finished, which keeps draws away
// from a half-built device. The names below are looked up by GpuPipeline value, so their order
// must follow that enum.
const char* const kGpuPipelineNames[kPipeCount] = {"upload", "copy_read", "copy_write", "load_clut", "display",
                                                   "raster", "resolve",   "snapshot",   "decode"};
const char* const kGpuDecodeBatchName = "decode_batch";

u32 gpu_raster_column_rows(uint32_t adapter_type) { return adapter_type == kAdapterCpu ? 16u : 1u; }

namespace {

GpuDevice g_dev;
// Null means the library returned by webgpu() is used.
const WebGpuApi* g_api_override = nullptr;

constexpr uint32_t kPowerLowPower = 1, kPowerHighPerformance = 2;

// Length for a printf "%.*s" precision, which takes an int, so longer text is cut at 0x7fffffff.
// SIZE_MAX is WebGPU's marker for a null-terminated string and must be measured first.
int sv_len(WGPUStringView s) {
  if (!s.data) return 0;
  const size_t n = s.length == SIZE_MAX ? std::strlen(s.data) : s.length;
  return static_cast<int>(n > 0x7fffffff ? 0x7fffffff : n);
}
const char* sv_data(WGPUStringView s) { return s.data ? s.data : ""; }
WGPUStringView sv(const char* s) { return {s, std::strlen(s)}; }

// Ends bring-up with an exit code the caller can test. std::exit does not unwind the stack, so
// destructors of locals in gpu_init do not run.
[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

// Answer slot of one asynchronous request. It sits on the requester's stack and the callback
// writes to it through a raw pointer, so the requester must not return before `done` is set.
struct Request {
  bool done = false;
  uint32_t status = 0;
  void* handle = nullptr;
};

void request_begin() { gpu_request_begin(); }
void request_end() { gpu_request_end(); }

// The handle stays null on any status but success, so the requester needs to test just the handle.
// request_end also wakes the waiting poll by moving its completion count.
void on_adapter(uint32_t status, void* adapter, WGPUStringView, void* u1, void*) {
  auto* r = static_cast<Request*>(u1);
  r->status = status;
  if (status == kStatusSuccess) r->handle = adapter;
  r->done = true;
  request_end();
}

void on_device(uint32_t status, void* device, WGPUStringView message, void* u1, void*) {
  auto* r = static_cast<Request*>(u1);
  r->status = status;
  // A success status with a null device is handled as a failure too, so gpu_init sees a null
  // handle in both cases.
  if (status == kStatusSuccess && device) {
    r->handle = device;
  } else {
    std::fprintf(stderr, "[gpu] device: %.*s\n", sv_len(message), sv_data(message));
  }
  r->done = true;
  request_end();
}

// Errors raised while the batched decode is built are counted instead of
// printed: its validation decides whether it is kept.
bool g_decode_batch_scope = false;
// Reset at the start of create_decode_batch; any value above zero at its end discards the
// pipeline.
u32 g_decode_batch_errors = 0;

// The device reports validation errors here rather than through the return value of the failing
// call. The scope flag therefore decides whether an error is a probe result or something to print.
void on_uncaptured_error(const WGPUDevice*, uint32_t type, WGPUStringView message, void*, void*) {
  if (g_decode_batch_scope) {
    ++g_decode_batch_errors;
    return;
  }
  std::fprintf(stderr, "[gpu] error %d: %.*s\n", static_cast<int>(type), sv_len(message), sv_data(message));
}

void on_log(uint32_t type, WGPUStringView message, void*, void*) {
  std::fprintf(stderr, "[gpu] log %d: %.*s\n", static_cast<int>(type), sv_len(message), sv_data(message));
}

// `size` is in bytes. The caller owns the returned reference, and a null result is left for it to
// check.
WGPUBuffer make_buffer(u64 size, u64 usage) {
  WGPUBufferDescriptor d{};
  d.usage = usage;
  d.size = size;
  return g_dev.api->wgpuDeviceCreateBuffer(g_dev.device, &d);
}

// The backends tried for a request, in order (0 ends the list).
void backends_for(BackendRequest req, uint32_t out[2]) {
  out[0] = out[1] = 0;
  switch (req) {
    case BackendRequest::D3D12: out[0] = kBackendD3D12; break;
    case BackendRequest::Vulkan: out[0] = kBackendVulkan; break;
    default:
#ifdef _WIN32
      // An unset request prefers D3D12 on Windows and falls to Vulkan when D3D12 gives no usable
      // adapter. A named backend fills one slot, so nothing else is tried for it.
      out[0] = kBackendD3D12, out[1] = kBackendVulkan;
#else
      out[0] = kBackendVulkan;
#endif
      break;
  }
}

// Requests an adapter of `backend`; Dawn's Null adapter counts as none.
WGPUAdapter request_adapter(uint32_t backend, WGPUAdapterInfo& info, bool& have_info) {
  const WebGpuApi& a = *g_dev.api;
  WGPURequestAdapterOptions o{};
  o.featureLevel = kFeatureLevelCore;
  o.powerPreference = g_dev.options.low_power ? kPowerLowPower : kPowerHighPerformance;
  o.forceFallbackAdapter = g_dev.options.fallback_adapter ? 1 : 0;
  o.backendType = backend;
  // `r` must outlive the callback, which is why the function polls to completion before it reads
  // or returns anything.
  Request r;
  request_begin();
  a.wgpuInstanceRequestAdapter(g_dev.instance, &o,
                               WGPURequestAdapterCallbackInfo{nullptr, kCallbackAllowProcessEvents,
                                                              reinterpret_cast<void*>(&on_adapter), &r, nullptr});
  gpu_poll_until(r.done);
  auto adapter = static_cast<WGPUAdapter>(r.handle);
  if (!adapter) return nullptr;
  info = WGPUAdapterInfo{};
  have_info = a.wgpuAdapterGetInfo(adapter, &info) == kStatusSuccess;
  // Without information the Null backend cannot be ruled out: refuse.
  if (!have_info || info.backendType == kBackendNull) {
    // The info strings belong to the library and are freed here for a refused adapter. For an
    // accepted one they stay valid and gpu_init frees them after printing.
    if (have_info) a.wgpuAdapterInfoFreeMembers(info);
    have_info = false;
    a.wgpuAdapterRelease(adapter);
    return nullptr;
  }
  return adapter;
}

// Compiles the program once and makes one pipeline per entry name, all with the shared layout, so
// create_layouts must have run. Any null handle makes bring-up fail.
bool create_pipelines(const char* program, u32 scale, u32 raster_rows) {
  const WebGpuApi& a = *g_dev.api;
  WGPUShaderSourceWGSL src{{nullptr, kSTypeShaderSourceWGSL}, {program, SIZE_MAX}};
  WGPUShaderModuleDescriptor smd{};
  smd.nextInChain = &src.chain;
  WGPUShaderModule module = a.wgpuDeviceCreateShaderModule(g_dev.device, &smd);
  if (!module) return false;
  // SCALE must stay first: the pipelines take a prefix of this array, so a count of 1 passes SCALE
  // alone and the raster pipeline's count of 2 adds ROWS.
  WGPUConstantEntry consts[2] = {{nullptr, sv("SCALE"), static_cast<double>(scale)},
                                 {nullptr, sv("ROWS"), static_cast<double>(raster_rows)}};
  for (i32 i = 0; i < kPipeCount; ++i) {
    WGPUComputePipelineDescriptor d{};
    d.layout = g_dev.pipeline_layout;
    d.compute.module = module;
    d.compute.entryPoint = sv(kGpuPipelineNames[i]);
    d.compute.constantCount = i == kPipeRaster ? 2 : 1;
    d.compute.constants = consts;
    g_dev.pipelines[i] = a.wgpuDeviceCreateComputePipeline(g_dev.device, &d);
    if (!g_dev.pipelines[i]) return false;
  }
  a.wgpuShaderModuleRelease(module);
  return true;
}

// The main program followed by the appendix; the pipeline is kept only
// when both the module and the pipeline validate.
void create_decode_batch(u32 scale) {
  const WebGpuApi& a = *g_dev.api;
  // Compiled as a separate module so that an appendix the device rejects cannot harm the nine main
  // pipelines. `text` has to live until the module is created, since the descriptor only points
  // into it.
  const std::string text = std::string(gs_compute_shader) + gs_decode_batch_appendix;
  WGPUShaderSourceWGSL src{{nullptr, kSTypeShaderSourceWGSL}, {text.c_str(), SIZE_MAX}};
  WGPUShaderModuleDescriptor smd{};
  smd.nextInChain = &src.chain;
  g_decode_batch_errors = 0;
  // From here until the flag is cleared, every uncaptured error is charged to this build, so no
  // unrelated device work belongs in between.
  g_decode_batch_scope = true;
  WGPUShaderModule module = a.wgpuDeviceCreateShaderModule(g_dev.device, &smd);
  WGPUComputePipeline pipeline = nullptr;
  if (module) {
    WGPUConstantEntry c{nullptr, sv("SCALE"), static_cast<double>(scale)};
    WGPUComputePipelineDescriptor d{};
    d.layout = g_dev.pipeline_layout;
    d.compute.module = module;
    d.compute.entryPoint = sv(kGpuDecodeBatchName);
    d.compute.constantCount = 1;
    d.compute.constants = &c;
    pipeline = a.wgpuDeviceCreateComputePipeline(g_dev.device, &d);
  }
  // Validation errors arrive inside the failing call; a poll delivers any
  // the device still holds.
  a.wgpuInstanceProcessEvents(g_dev.instance);
  g_decode_batch_scope = false;
  if (module) a.wgpuShaderModuleRelease(module);
  // A non-null handle is not proof of success, because WebGPU can return an invalid object and
  // report the error separately. The count catches that case; decode_batch then stays null and
  // bring-up goes on.
  if (!pipeline || g_decode_batch_errors != 0) {
    if (pipeline) a.wgpuComputePipelineRelease(pipeline);
    std::fputs("[o1c] decode_batch unavailable on this device: original decode path kept\n", stderr);
    return;
  }
  g_dev.decode_batch = pipeline;
}

// Defines the eight bindings seen by every pipeline. Their order and types must match the buffer
// list in gpu_rebind and the declarations in the shader program.
bool create_layouts() {
  const WebGpuApi& a = *g_dev.api;
  // Seven of the eight are storage buffers, which fits WebGPU's default limit of eight per shader
  // stage; gpu_init does not ask for a higher one.
  static constexpr uint32_t kTypes[8] = {kBufferBindingStorage,         kBufferBindingReadOnlyStorage,
                                         kBufferBindingUniform,         kBufferBindingReadOnlyStorage,
                                         kBufferBindingStorage,         kBufferBindingStorage,
                                         kBufferBindingReadOnlyStorage, kBufferBindingStorage};
  WGPUBindGroupLayoutEntry e[8]{};
  for (uint32_t i = 0; i < 8; ++i) {
    e[i].binding = i;
    e[i].visibility = kShaderStageCompute;
    e[i].buffer.type = kTypes[i];
    // Binding 2 is the params window: 256 bytes, one GpuParams, moved by a dynamic offset for each
    // dispatch. The other bindings always cover their whole buffer.
    e[i].buffer.hasDynamicOffset = i == 2 ? 1 : 0;
    e[i].buffer.minBindingSize = i == 2 ? 256 : 0;
  }
  WGPUBindGroupLayoutDescriptor bld{};
  bld.entryCount = 8;
  bld.entries = e;
  g_dev.bind_layout = a.wgpuDeviceCreateBindGroupLayout(g_dev.device, &bld);
  if (!g_dev.bind_layout) return false;
  WGPUPipelineLayoutDescriptor pld{};
  pld.bindGroupLayoutCount = 1;
  pld.bindGroupLayouts = &g_dev.bind_layout;
  g_dev.pipeline_layout = a.wgpuDeviceCreatePipelineLayout(g_dev.device, &pld);
  return g_dev.pipeline_layout != nullptr;
}

}  // namespace

GpuDevice& gpu_device() { return g_dev; }

void gpu_request_begin() { ++g_dev.outstanding; }
// The guard keeps an unmatched end from wrapping the unsigned count to a huge value, which would
// make waiting polls believe a request is pending.
void gpu_request_end() {
  if (g_dev.outstanding) --g_dev.outstanding;
  ++g_dev.completed;
}

// Only the pointer is kept, so the table must outlive the renderer. Passing null returns to the
// loaded library.
void gpu_set_api(const WebGpuApi* api) { g_api_override = api; }

// The order of the tests decides which code wins. A Vulkan request that got a D3D12 adapter and no
// device gives 5, not 4, and with no request set a missing device gives -1. A Null backend counts
// as no adapter.
i32 gpu_bringup_outcome(BackendRequest req, bool have_adapter, u32 backend_type, bool have_device) {
  const bool set = req != BackendRequest::Unset;
  if (req == BackendRequest::Invalid) return 2;
  if (!have_adapter || backend_type == kBackendNull) return set ? 3 : -1;
  if ((req == BackendRequest::D3D12 && backend_type != kBackendD3D12) ||
      (req == BackendRequest::Vulkan && backend_type != kBackendVulkan))
    return 5;
  if (!have_device) return set ? 4 : -1;
  return 0;
}

void gpu_device_poll(bool wait) {
  const WebGpuApi* a = g_dev.api;
  if (!a || !g_dev.instance) return;
  if (!wait || g_dev.outstanding == 0) {
    a->wgpuInstanceProcessEvents(g_dev.instance);
    return;
  }
  // Completions are compared rather than `outstanding`, because a callback may begin a new
  // request: outstanding could go 1, 0, 1 and look unchanged, while completed moves from, say, 7
  // to 8.
  const u64 before = g_dev.completed;
  // Spin briefly for short waits, then sleep: a waiter that only yields
  // keeps a core busy that a CPU driver (lavapipe) would render on.
  for (u32 spins = 0;; ++spins) {
    a->wgpuInstanceProcessEvents(g_dev.instance);
    if (g_dev.completed != before || g_dev.outstanding == 0) return;
    // The first 64 rounds only yield; after that each round sleeps at least 50 microseconds.
    if (spins < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
}

// `done` is a reference because a callback sets it during the poll; a copy would never change. The
// loop is needed since a waiting poll returns when any request completes, not necessarily this
// one.
void gpu_poll_until(const bool& done) {
  while (!done) {
    CostScope scope(kCostGpuPollWait);
    gpu_device_poll(true);
  }
}

// Must run after the arenas are filled and before their dispatches are recorded, as it sizes the
// buffers from the arena lengths. The layouts and the six fixed buffers must already exist.
void gpu_rebind() {
  GpuDevice& d = g_dev;
  const WebGpuApi& a = *d.api;
  bool recreated = false;
  const u64 data_size = gpu_data_buffer_size(d.data ? d.data_size : 0, d.data_words.size());
  if (!d.data || data_size != d.data_size) {
    // The old contents are dropped, not copied, because the arenas are rebuilt and written again
    // for every submission.
    if (d.data) a.wgpuBufferRelease(d.data);
    d.data = make_buffer(data_size, kBufferStorage | kBufferCopyDst);
    d.data_size = data_size;
    recreated = true;
  }
  const u64 params_size =
      gpu_params_buffer_size(d.params ? d.params_size : 0, d.params_list.size() * sizeof(GpuParams));
  if (!d.params || params_size != d.params_size) {
    if (d.params) a.wgpuBufferRelease(d.params);
    d.params = make_buffer(params_size, kBufferUniform | kBufferCopyDst);
    d.params_size = params_size;
    recreated = true;
  }
  // A bind group refers to particular buffer objects, so a replaced buffer forces a new group,
  // while unchanged buffers let the old one serve again.
  if (!recreated && d.bind_group) return;
  if (d.bind_group) a.wgpuBindGroupRelease(d.bind_group);
  const WGPUBuffer buffers[8] = {d.vram, d.tables, d.params, d.data, d.clut, d.scratch, d.cache, d.decoded};
  // Params binds 256 bytes rather than the whole buffer; the dynamic offset slides that window, so
  // slot 3 reads from byte 768.
  const u64 sizes[8] = {d.sizes.vram_bytes, d.sizes.tables_bytes, 256,                 d.data_size,
                        d.sizes.clut_bytes, d.sizes.scratch_bytes, d.sizes.cache_bytes, d.sizes.decoded_bytes};
  WGPUBindGroupEntry e[8]{};
  for (uint32_t i = 0; i < 8; ++i) {
    e[i].binding = i;
    e[i].buffer = buffers[i];
    e[i].offset = 0;
    e[i].size = sizes[i];
  }
  WGPUBindGroupDescriptor bgd{};
  bgd.layout = d.bind_layout;
  bgd.entryCount = 8;
  bgd.entries = e;
  d.bind_group = a.wgpuDeviceCreateBindGroup(d.device, &bgd);
}

}  // namespace ps2::gpu

using namespace ps2::gpu;

// Returns true when the renderer is ready and false when the caller should use another path. With
// a backend named, a missing adapter, missing device or mismatch ends the process with code 3, 4
// or 5 instead of returning; an invalid name ends it with 2. Failures in later steps, such as
// buffers or pipelines, return false either way.
bool gpu_init(u32 mode) {
  using namespace wgpu_enum;
  // 1-2: mode and the requested backend.
  if (mode == 0) return false;
  GpuDevice& d = g_dev;
  d.options = gpu_read_options([](const char* name) { return std::getenv(name); });
  const GpuOptions& o = d.options;
  if (o.backend == BackendRequest::Invalid) {
    std::fprintf(stderr, "[gpu] invalid PS2_BACKEND=%s\n", o.backend_text.c_str());
    end_process(2);
  }
  const bool backend_set = o.backend != BackendRequest::Unset;

  // 3: instance (a library that does not load counts as none).
  d.api = g_api_override ? g_api_override : webgpu();
  if (!d.api) return false;
  const WebGpuApi& a = *d.api;
  WGPUInstanceDescriptor idesc{};
  d.instance = a.wgpuCreateInstance(&idesc);
  if (!d.instance) return false;

  // 4-5: adapter of the named backend, never Dawn's Null one.
  uint32_t backends[2];
  backends_for(o.backend, backends);
  WGPUAdapterInfo info{};
  bool have_info = false;
  for (uint32_t b : backends) {
    // Skips the empty slot, and skips the rest once an adapter is found, so `info` still describes
    // the accepted adapter after the loop.
    if (b == 0 || d.adapter) continue;
    d.adapter = request_adapter(b, info, have_info);
  }
  if (!d.adapter) {
    std::fputs("[gpu] no adapter\n", stderr);
    if (!backend_set) return false;
    end_process(3);
  }
  // Copied out, with the raster row count, before the info's members are freed below.
  const uint32_t backend_type = info.backendType;
  const u32 raster_rows = gpu_raster_column_rows(have_info ? info.adapterType : 0);
  std::fprintf(stderr, "[gpu] backend=%u %.*s (%.*s)\n", backend_type, sv_len(info.device), sv_data(info.device),
               sv_len(info.description), sv_data(info.description));
  a.wgpuAdapterInfoFreeMembers(info);
  // The device has not been requested yet, so `true` stands in for it and only the mismatch result
  // is examined.
  if (gpu_bringup_outcome(o.backend, true, backend_type, true) == 5) {
    std::fputs("[gpu] requested backend mismatch\n", stderr);
    end_process(5);
  }

  // 6-7: limits, timestamps, device and queue.
  WGPULimits have{};
  a.wgpuAdapterGetLimits(d.adapter, &have);
  WGPULimits want;
  std::memset(&want, 0xff, sizeof want);  // every limit undefined
  // The fill above also set this pointer to all ones, and the library would follow it as an
  // extension chain.
  want.nextInChain = nullptr;
  // Undefined limits give WebGPU's defaults. These two are raised to what the adapter offers
  // because buffer sizes depend on the chosen scale.
  want.maxStorageBufferBindingSize = have.maxStorageBufferBindingSize;
  want.maxBufferSize = have.maxBufferSize;
  d.timestamps = a.wgpuAdapterHasFeature(d.adapter, kFeatureTimestampQuery) != 0;
  uint32_t feature = kFeatureTimestampQuery;
  WGPUDeviceDescriptor dd{};
  // Requiring a feature the adapter lacks would make the device request fail, so it is listed only
  // when found.
  dd.requiredFeatureCount = d.timestamps ? 1 : 0;
  dd.requiredFeatures = d.timestamps ? &feature : nullptr;
  dd.requiredLimits = &want;
  dd.uncapturedErrorCallbackInfo.callback = reinterpret_cast<void*>(&on_uncaptured_error);
  Request dr;
  request_begin();
  a.wgpuAdapterRequestDevice(d.adapter, &dd,
                             WGPURequestDeviceCallbackInfo{nullptr, kCallbackAllowProcessEvents,
                                                           reinterpret_cast<void*>(&on_device), &dr, nullptr});
  gpu_poll_until(dr.done);
  d.device = static_cast<WGPUDevice>(dr.handle);
  if (!d.device) {
    if (!backend_set) return false;
    end_process(4);
  }
  a.wgpuDeviceSetLoggingCallback(d.device,
                                 WGPULoggingCallbackInfo{nullptr, reinterpret_cast<void*>(&on_log), nullptr, nullptr});
  d.queue = a.wgpuDeviceGetQueue(d.device);

  // 8: profiling window.
  if (o.profile) {
    d.profile_file = std::fopen(o.profile_path.c_str(), "wb");
    if (!d.profile_file) {
      // Not fatal: the file stays null and bring-up continues.
      std::fprintf(stderr, "[gpu] cannot open profile file %s\n", o.profile_path.c_str());
    }
    d.profile_first = o.profile_first;
    d.profile_end = o.profile_end;
  }

  // 9: internal resolution and what it sizes.
  d.scale = o.scale;
  d.sizes = gpu_sizes(d.scale);
  // Widened to size_t before multiplying so the square is not computed in 32 bits.
  const size_t tiles = size_t{d.sizes.tiles_per_side} * d.sizes.tiles_per_side;
  d.tile_count.assign(tiles, 0);
  d.tile_cursor.assign(tiles, 0);

  // 10-12: buffers.
  d.vram = make_buffer(d.sizes.vram_bytes, kBufferStorage | kBufferCopyDst | kBufferCopySrc);
  std::vector<u32> packed;
  ps2::gs::pack_swizzle_tables(packed);
  // The packed length sets the size here, and gpu_rebind later binds exactly this many bytes, so
  // it must be stored before that call.
  d.sizes.tables_bytes = packed.size() * 4;
  d.tables = make_buffer(d.sizes.tables_bytes, kBufferStorage | kBufferCopyDst);
  // The queue copies the data during the call, so the local vector may go away afterwards.
  if (d.tables) a.wgpuQueueWriteBuffer(d.queue, d.tables, 0, packed.data(), packed.size() * 4);
  d.clut = make_buffer(d.sizes.clut_bytes, kBufferStorage | kBufferCopyDst | kBufferCopySrc);
  d.scratch = make_buffer(d.sizes.scratch_bytes, kBufferStorage | kBufferCopySrc);
  d.cache = make_buffer(d.sizes.cache_bytes, kBufferStorage | kBufferCopyDst);
  // Has no copy usage, so neither queue writes nor buffer copies can reach it; shaders fill and
  // read it.
  d.decoded = make_buffer(d.sizes.decoded_bytes, kBufferStorage);
  d.decode = o.decode;
  d.cache_cpu.assign(kGpuCacheWords, 0);
  d.readback = make_buffer(d.sizes.readback_bytes, kBufferMapRead | kBufferCopyDst);
  d.readback_size = d.sizes.readback_bytes;
  if (d.timestamps) {
    WGPUQuerySetDescriptor qd{};
    qd.type = kQueryTimestamp;
    qd.count = 2;
    d.ts_set = a.wgpuDeviceCreateQuerySet(d.device, &qd);
    // Two timestamps of 8 bytes each. Failing to create any of the three objects just turns timing
    // off.
    d.ts_resolve = make_buffer(16, kBufferQueryResolve | kBufferCopySrc);
    d.ts_read = make_buffer(16, kBufferMapRead | kBufferCopyDst);
    if (!d.ts_set || !d.ts_resolve || !d.ts_read) d.timestamps = false;
  }
  if (!d.vram || !d.tables || !d.clut || !d.scratch || !d.cache || !d.decoded || !d.readback) return false;

  // 13: layouts and the nine pipelines; the caller prints the fallback line.
  if (!create_layouts()) return false;
  if (!create_pipelines(gs_compute_shader, d.scale, raster_rows)) return false;

  // 14-15: the batched decode, only on request.
  if (o.decode_batch) create_decode_batch(d.scale);
  // 64 and 1024 are written out here and equal kDecodeBatchJobs and kDecodeBatchWords; change them
  // together.
  std::fprintf(stderr, "[o1c] decode_batch=%s max_jobs=%u words=%u\n", d.decode_batch ? "on" : "off", 64u, 1024u);

  // 16: the CLUT cache model stamps pages from a clean start (its tables
  // come with the model itself); the start-up reset is not counted.
  if (o.clut_o1b) {
    gpu_page_tracking().model_on = true;
    gpu_reset_page_tracking();
    gpu_page_tracking().resets = 0;
  }
  std::fprintf(stderr, "[o1b] mode=%s ways=%u model_bytes=%llu\n", o.clut_o1b ? "on" : "off",
               o.clut_o1b ? o.clut_o1b_ways : 32u, gpu_clut_model_bytes(o.clut_o1b));

  // 17.
  gpu_rebind();
  if (!d.bind_group) return false;

  // 18: CLUT options and the audit file.
  d.clut_o1a = o.clut_o1a;
  if (!o.clut_audit_path.empty()) {
    // An audit that was asked for but cannot run aborts the process, unlike the profile file,
    // whose failure is only reported.
    if (!o.clut_audit_frame_set) {
      std::fputs("[gpu] PS2_GPU_CLUT_AUDIT needs PS2_GPU_CLUT_AUDIT_FRAME\n", stderr);
      std::abort();
    }
    d.clut_audit = std::fopen(o.clut_audit_path.c_str(), "wb");
    if (!d.clut_audit) {
      std::fprintf(stderr, "[gpu] cannot open CLUT audit file %s\n", o.clut_audit_path.c_str());
      std::abort();
    }
  }

  // 19.
  d.mode = mode;
  return true;
}

u32 gpu_mode() { return g_dev.mode; }

void gpu_draw(const ps2::gs::Regs& r, const ps2::gs::Vertex* v, u32 n) {
  // Without a completed gpu_init there are no device objects to draw with, so the primitive is
  // dropped here.
  if (g_dev.mode == 0) return;
  gpu_draw_prim(r, v, n);
}
