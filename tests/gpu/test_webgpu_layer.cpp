// The WebGPU layer against the real library and the private lavapipe driver:
// an instance, a Vulkan adapter (never the Null backend), a device, one
// compute dispatch and a map back. Callbacks must run inside the poll, on
// the polling thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gpu/webgpu/webgpu_api.h"

namespace {

using namespace wgpu_enum;
using ps2::gpu::WebGpuApi;

// The view only points at s and carries its length explicitly, so the text must outlive every use
// of the view; the callers here pass literals.
WGPUStringView sv(const char* s) { return {s, std::strlen(s)}; }

// Passed to the library as the first user pointer and filled in by the callbacks below. The plain
// bool needs no atomic because the callback runs inside poll on the same thread that reads it. The
// object must stay in scope until its callback has fired.
struct Waiter {
  bool done = false;
  // Holds whichever status enum the request uses, so compare it with the constant that belongs to
  // that request: kMapSuccess for a buffer map, kStatusSuccess for the others.
  uint32_t status = 0;
  void* handle = nullptr;
  std::thread::id thread;
};

// Serves both the adapter and the device request: the handle is kept as void* and cast back to its
// real type where it is used. This shared signature is why the callback is registered through a
// reinterpret_cast.
void on_handle(uint32_t status, void* handle, WGPUStringView, void* u1, void*) {
  auto* w = static_cast<Waiter*>(u1);
  w->done = true, w->status = status, w->handle = handle, w->thread = std::this_thread::get_id();
}

// For completions that deliver no object: submitted work done and buffer map.
void on_status(uint32_t status, WGPUStringView, void* u1, void*) {
  auto* w = static_cast<Waiter*>(u1);
  w->done = true, w->status = status, w->thread = std::this_thread::get_id();
}

// Owns the instance, adapter and device for one test. SetUp makes only the instance; a test that
// needs a device calls open_vulkan first, and TearDown releases whatever was reached.
class WebGpuLayer : public testing::Test {
 protected:
  void SetUp() override {
    api = ps2::gpu::webgpu();
    ASSERT_NE(api, nullptr) << "the WebGPU library did not load (scripts/gpu_deps.sh installs it)";
    WGPUInstanceDescriptor d{};
    instance = api->wgpuCreateInstance(&d);
    ASSERT_NE(instance, nullptr);
  }
  // GoogleTest runs this even after a fatal failure in SetUp or the test, so each handle is
  // checked for null. If the library did not load, all three are null and api is not dereferenced.
  // The device goes before its adapter, and the adapter before the instance.
  void TearDown() override {
    if (device) api->wgpuDeviceRelease(static_cast<WGPUDevice>(device));
    if (adapter) api->wgpuAdapterRelease(static_cast<WGPUAdapter>(adapter));
    if (instance) api->wgpuInstanceRelease(instance);
  }
  // Processes events until the waiter fires; bounded so a lost callback fails.
  void poll(const Waiter& w) {
    for (int i = 0; i < 200000 && !w.done; ++i) {
      api->wgpuInstanceProcessEvents(instance);
      if (!w.done) std::this_thread::yield();
    }
  }
  // A fatal assertion returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop before they use a null device.
  void open_vulkan() {
    WGPURequestAdapterOptions o{};
    o.featureLevel = kFeatureLevelCore;
    o.backendType = kBackendVulkan;
    Waiter w;
    // This mode lets the library run the callback from wgpuInstanceProcessEvents, which is what
    // poll calls; &w comes back as u1.
    WGPURequestAdapterCallbackInfo cb{nullptr, kCallbackAllowProcessEvents, reinterpret_cast<void*>(&on_handle), &w,
                                      nullptr};
    api->wgpuInstanceRequestAdapter(instance, &o, cb);
    EXPECT_FALSE(w.done) << "the callback ran before the poll";
    poll(w);
    ASSERT_TRUE(w.done);
    ASSERT_EQ(w.status, kStatusSuccess);
    EXPECT_EQ(w.thread, std::this_thread::get_id());
    // Stored in the fixture before the next checks, so TearDown releases the adapter even if one
    // of them ends the helper early.
    adapter = w.handle;
    WGPUAdapterInfo info{};
    ASSERT_EQ(api->wgpuAdapterGetInfo(static_cast<WGPUAdapter>(adapter), &info), kStatusSuccess);
    backend = info.backendType;
    // The device name is a pointer and length into memory that wgpuAdapterInfoFreeMembers frees,
    // so it is copied first. A null pointer becomes an empty string.
    name.assign(info.device.data ? info.device.data : "", info.device.data ? info.device.length : 0);
    api->wgpuAdapterInfoFreeMembers(info);

    WGPUDeviceDescriptor dd{};
    Waiter dw;
    WGPURequestDeviceCallbackInfo dcb{nullptr, kCallbackAllowProcessEvents, reinterpret_cast<void*>(&on_handle), &dw,
                                      nullptr};
    api->wgpuAdapterRequestDevice(static_cast<WGPUAdapter>(adapter), &dd, dcb);
    poll(dw);
    ASSERT_TRUE(dw.done);
    ASSERT_EQ(dw.status, kStatusSuccess);
    EXPECT_EQ(dw.thread, std::this_thread::get_id());
    device = dw.handle;
  }

  const WebGpuApi* api = nullptr;
  WGPUInstance instance = nullptr;
  void* adapter = nullptr;
  void* device = nullptr;
  uint32_t backend = 0;
  std::string name;
};

TEST_F(WebGpuLayer, VulkanAdapterIsLavapipeAndNeverNull) {
  ASSERT_NO_FATAL_FAILURE(open_vulkan());
  EXPECT_EQ(backend, kBackendVulkan);
  EXPECT_NE(backend, kBackendNull);
  // Lavapipe is Mesa's software Vulkan driver and reports a device name containing llvmpipe, so a
  // hardware adapter fails here.
  EXPECT_NE(name.find("llvmpipe"), std::string::npos) << name;
}

TEST_F(WebGpuLayer, ComputeDispatchWritesAStorageBufferThatMapsBack) {
  ASSERT_NO_FATAL_FAILURE(open_vulkan());
  auto dev = static_cast<WGPUDevice>(device);
  constexpr uint32_t kWords = 256;
  const char* wgsl =
      "@group(0) @binding(0) var<storage, read_write> out: array<u32>;\n"
      "@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id: vec3<u32>) {\n"
      "  out[id.x] = id.x * 3u + 7u;\n"
      "}\n";
  // The WGSL text travels as a chained struct: sType tells the library what nextInChain points to.
  // Both src and the text must be alive during the create call.
  WGPUShaderSourceWGSL src{{nullptr, kSTypeShaderSourceWGSL}, sv(wgsl)};
  WGPUShaderModuleDescriptor smd{};
  smd.nextInChain = &src.chain;
  WGPUShaderModule module = api->wgpuDeviceCreateShaderModule(dev, &smd);
  ASSERT_NE(module, nullptr);

  WGPUBufferDescriptor sb{};
  // WebGPU lets a MapRead buffer be combined only with CopyDst, so the shader writes this buffer
  // and a copy carries the 1024 bytes to a second, mappable one.
  sb.usage = kBufferStorage | kBufferCopySrc;
  sb.size = kWords * 4;
  WGPUBuffer storage = api->wgpuDeviceCreateBuffer(dev, &sb);
  WGPUBufferDescriptor rb{};
  rb.usage = kBufferMapRead | kBufferCopyDst;
  rb.size = kWords * 4;
  WGPUBuffer readback = api->wgpuDeviceCreateBuffer(dev, &rb);
  ASSERT_NE(storage, nullptr);
  ASSERT_NE(readback, nullptr);

  WGPUComputePipelineDescriptor cpd{};
  cpd.compute.module = module;
  cpd.compute.entryPoint = sv("main");
  // With no layout set, the library derives one from the shader. This pipeline only proves that
  // path works; the dispatch uses pipeline2.
  WGPUComputePipeline pipeline = api->wgpuDeviceCreateComputePipeline(dev, &cpd);
  ASSERT_NE(pipeline, nullptr);

  WGPUBindGroupLayoutEntry le{};
  le.binding = 0;
  // Binding number, stage and buffer type must agree with the shader's declaration of out, or
  // pipeline creation fails validation.
  le.visibility = kShaderStageCompute;
  le.buffer.type = kBufferBindingStorage;
  WGPUBindGroupLayoutDescriptor bld{};
  bld.entryCount = 1;
  bld.entries = &le;
  WGPUBindGroupLayout layout = api->wgpuDeviceCreateBindGroupLayout(dev, &bld);
  WGPUPipelineLayoutDescriptor pld{};
  pld.bindGroupLayoutCount = 1;
  pld.bindGroupLayouts = &layout;
  WGPUPipelineLayout playout = api->wgpuDeviceCreatePipelineLayout(dev, &pld);
  // Same shader, but with the explicit layout. The bind group below is built from that same layout
  // object, which makes it compatible with pipeline2; a derived layout would not accept it.
  WGPUComputePipelineDescriptor cpd2 = cpd;
  cpd2.layout = playout;
  WGPUComputePipeline pipeline2 = api->wgpuDeviceCreateComputePipeline(dev, &cpd2);
  ASSERT_NE(pipeline2, nullptr);

  WGPUBindGroupEntry be{};
  be.binding = 0;
  be.buffer = storage;
  be.size = kWords * 4;
  WGPUBindGroupDescriptor bgd{};
  bgd.layout = layout;
  bgd.entryCount = 1;
  bgd.entries = &be;
  WGPUBindGroup group = api->wgpuDeviceCreateBindGroup(dev, &bgd);
  ASSERT_NE(group, nullptr);

  WGPUCommandEncoder enc = api->wgpuDeviceCreateCommandEncoder(dev, nullptr);
  WGPUComputePassEncoder pass = api->wgpuCommandEncoderBeginComputePass(enc, nullptr);
  api->wgpuComputePassEncoderSetPipeline(pass, pipeline2);
  api->wgpuComputePassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
  // 256 / 64 = 4 workgroups of 64 invocations, so id.x covers 0 to 255 and each word is written
  // once.
  api->wgpuComputePassEncoderDispatchWorkgroups(pass, kWords / 64, 1, 1);
  // The pass must end before the encoder can record the copy, which then sees the shader's writes.
  api->wgpuComputePassEncoderEnd(pass);
  api->wgpuComputePassEncoderRelease(pass);
  api->wgpuCommandEncoderCopyBufferToBuffer(enc, storage, 0, readback, 0, kWords * 4);
  WGPUCommandBuffer cmd = api->wgpuCommandEncoderFinish(enc, nullptr);
  WGPUQueue queue = api->wgpuDeviceGetQueue(dev);
  api->wgpuQueueSubmit(queue, 1, &cmd);

  Waiter done;
  api->wgpuQueueOnSubmittedWorkDone(
      queue, WGPUQueueWorkDoneCallbackInfo{nullptr, kCallbackAllowProcessEvents, reinterpret_cast<void*>(&on_status),
                                           &done, nullptr});
  poll(done);
  ASSERT_TRUE(done.done);
  EXPECT_EQ(done.status, kStatusSuccess);

  Waiter mapped;
  api->wgpuBufferMapAsync(readback, kMapModeRead, 0, kWords * 4,
                          WGPUBufferMapCallbackInfo{nullptr, kCallbackAllowProcessEvents,
                                                    reinterpret_cast<void*>(&on_status), &mapped, nullptr});
  EXPECT_FALSE(mapped.done);
  poll(mapped);
  ASSERT_TRUE(mapped.done);
  ASSERT_EQ(mapped.status, kMapSuccess);
  EXPECT_EQ(mapped.thread, std::this_thread::get_id());
  const auto* words = static_cast<const uint32_t*>(api->wgpuBufferGetConstMappedRange(readback, 0, kWords * 4));
  ASSERT_NE(words, nullptr);
  // The mapped pointer is valid only until the unmap, so the words are copied out before they are
  // compared.
  std::vector<uint32_t> got(words, words + kWords);
  api->wgpuBufferUnmap(readback);
  // Word 0 must be 7 and word 255 must be 255 * 3 + 7 = 772; a buffer left at zero fails at the
  // first word.
  for (uint32_t i = 0; i < kWords; ++i) ASSERT_EQ(got[i], i * 3 + 7) << i;

  api->wgpuCommandBufferRelease(cmd);
  api->wgpuCommandEncoderRelease(enc);
  api->wgpuQueueRelease(queue);
  api->wgpuBindGroupRelease(group);
  api->wgpuPipelineLayoutRelease(playout);
  api->wgpuBindGroupLayoutRelease(layout);
  api->wgpuComputePipelineRelease(pipeline2);
  api->wgpuComputePipelineRelease(pipeline);
  api->wgpuBufferRelease(readback);
  api->wgpuBufferRelease(storage);
  api->wgpuShaderModuleRelease(module);
}

// Uses no fixture, so it needs neither the library nor a driver. A failed load must leave the
// function pointer null and name the folder it tried.
TEST(WebGpuLoad, AFolderWithoutTheLibraryLoadsNothing) {
  WebGpuApi api;
  std::string error;
  EXPECT_FALSE(ps2::gpu::load_webgpu(api, "/nonexistent-folder", error));
  EXPECT_EQ(api.wgpuCreateInstance, nullptr);
  EXPECT_NE(error.find("/nonexistent-folder/"), std::string::npos) << error;
}

}  // namespace
