/*
 * Turns one macro list into a table of typed function pointers and declares the calls that fill
 * it. The list is expanded in two places: here each row becomes a member of WebGpuApi, and in
 * webgpu_api.cpp each row becomes a lookup of the same name. One row is therefore enough to add a
 * function, but it also makes that function mandatory, since a single missing export rejects the
 * whole library. Callers take the table from webgpu(), test it for null once, and then call
 * through its members with the records from webgpu_types.h.
 */
#pragma once
// The WebGPU functions the renderer calls, resolved by name from the library
// loaded at run time. Signatures follow the Dawn 0.1.7 build (the queue
// work-done callback carries a message; wgpuSurfacePresent returns void;
// flags are 64-bit).
#include <string>

#include "gpu/webgpu/webgpu_types.h"

// X(return type, name, parameter list)
#define TARNVIK_WGPU_FUNCTIONS(X)                                                                          \
  X(WGPUInstance, wgpuCreateInstance, (const WGPUInstanceDescriptor*))                                     \
  X(WGPUFuture, wgpuInstanceRequestAdapter,                                                                \
    (WGPUInstance, const WGPURequestAdapterOptions*, WGPURequestAdapterCallbackInfo))                      \
  X(void, wgpuInstanceProcessEvents, (WGPUInstance))                                                       \
  X(uint32_t, wgpuInstanceWaitAny, (WGPUInstance, size_t, WGPUFutureWaitInfo*, uint64_t))                  \
  X(WGPUSurface, wgpuInstanceCreateSurface, (WGPUInstance, const WGPUSurfaceDescriptor*))                  \
  X(void, wgpuInstanceRelease, (WGPUInstance))                                                             \
  X(uint32_t, wgpuAdapterGetInfo, (WGPUAdapter, WGPUAdapterInfo*))                                         \
  X(void, wgpuAdapterInfoFreeMembers, (WGPUAdapterInfo))                                                   \
  X(uint32_t, wgpuAdapterGetLimits, (WGPUAdapter, WGPULimits*))                                            \
  X(uint32_t, wgpuAdapterHasFeature, (WGPUAdapter, uint32_t))                                              \
  X(WGPUFuture, wgpuAdapterRequestDevice,                                                                  \
    (WGPUAdapter, const WGPUDeviceDescriptor*, WGPURequestDeviceCallbackInfo))                             \
  X(void, wgpuAdapterRelease, (WGPUAdapter))                                                               \
  X(WGPUQueue, wgpuDeviceGetQueue, (WGPUDevice))                                                           \
  X(uint32_t, wgpuDeviceGetLimits, (WGPUDevice, WGPULimits*))                                              \
  X(uint32_t, wgpuDeviceHasFeature, (WGPUDevice, uint32_t))                                                \
  X(WGPUBuffer, wgpuDeviceCreateBuffer, (WGPUDevice, const WGPUBufferDescriptor*))                         \
  X(WGPUTexture, wgpuDeviceCreateTexture, (WGPUDevice, const WGPUTextureDescriptor*))                      \
  X(WGPUShaderModule, wgpuDeviceCreateShaderModule, (WGPUDevice, const WGPUShaderModuleDescriptor*))       \
  X(WGPUBindGroupLayout, wgpuDeviceCreateBindGroupLayout, (WGPUDevice, const WGPUBindGroupLayoutDescriptor*)) \
  X(WGPUPipelineLayout, wgpuDeviceCreatePipelineLayout, (WGPUDevice, const WGPUPipelineLayoutDescriptor*)) \
  X(WGPUComputePipeline, wgpuDeviceCreateComputePipeline, (WGPUDevice, const WGPUComputePipelineDescriptor*)) \
  X(WGPUBindGroup, wgpuDeviceCreateBindGroup, (WGPUDevice, const WGPUBindGroupDescriptor*))                \
  X(WGPUCommandEncoder, wgpuDeviceCreateCommandEncoder, (WGPUDevice, const WGPUCommandEncoderDescriptor*)) \
  X(WGPUQuerySet, wgpuDeviceCreateQuerySet, (WGPUDevice, const WGPUQuerySetDescriptor*))                   \
  X(void, wgpuDeviceSetLoggingCallback, (WGPUDevice, WGPULoggingCallbackInfo))                             \
  X(void, wgpuDeviceDestroy, (WGPUDevice))                                                                 \
  X(void, wgpuDeviceRelease, (WGPUDevice))                                                                 \
  X(WGPUComputePassEncoder, wgpuCommandEncoderBeginComputePass,                                            \
    (WGPUCommandEncoder, const WGPUComputePassDescriptor*))                                                \
  X(void, wgpuCommandEncoderCopyBufferToBuffer,                                                            \
    (WGPUCommandEncoder, WGPUBuffer, uint64_t, WGPUBuffer, uint64_t, uint64_t))                            \
  X(void, wgpuCommandEncoderCopyBufferToTexture,                                                           \
    (WGPUCommandEncoder, const WGPUTexelCopyBufferInfo*, const WGPUTexelCopyTextureInfo*, const WGPUExtent3D*)) \
  X(void, wgpuCommandEncoderResolveQuerySet,                                                               \
    (WGPUCommandEncoder, WGPUQuerySet, uint32_t, uint32_t, WGPUBuffer, uint64_t))                          \
  X(WGPUCommandBuffer, wgpuCommandEncoderFinish, (WGPUCommandEncoder, const WGPUCommandBufferDescriptor*)) \
  X(void, wgpuCommandEncoderRelease, (WGPUCommandEncoder))                                                 \
  X(void, wgpuComputePassEncoderSetPipeline, (WGPUComputePassEncoder, WGPUComputePipeline))                \
  X(void, wgpuComputePassEncoderSetBindGroup,                                                              \
    (WGPUComputePassEncoder, uint32_t, WGPUBindGroup, size_t, const uint32_t*))                            \
  X(void, wgpuComputePassEncoderDispatchWorkgroups, (WGPUComputePassEncoder, uint32_t, uint32_t, uint32_t)) \
  X(void, wgpuComputePassEncoderEnd, (WGPUComputePassEncoder))                                             \
  X(void, wgpuComputePassEncoderRelease, (WGPUComputePassEncoder))                                         \
  X(void, wgpuCommandBufferRelease, (WGPUCommandBuffer))                                                   \
  X(void, wgpuQueueSubmit, (WGPUQueue, size_t, const WGPUCommandBuffer*))                                  \
  X(void, wgpuQueueWriteBuffer, (WGPUQueue, WGPUBuffer, uint64_t, const void*, size_t))                    \
  X(WGPUFuture, wgpuQueueOnSubmittedWorkDone, (WGPUQueue, WGPUQueueWorkDoneCallbackInfo))                  \
  X(void, wgpuQueueRelease, (WGPUQueue))                                                                   \
  X(WGPUFuture, wgpuBufferMapAsync, (WGPUBuffer, uint64_t, size_t, size_t, WGPUBufferMapCallbackInfo))     \
  X(const void*, wgpuBufferGetConstMappedRange, (WGPUBuffer, size_t, size_t))                              \
  X(void*, wgpuBufferGetMappedRange, (WGPUBuffer, size_t, size_t))                                         \
  X(void, wgpuBufferUnmap, (WGPUBuffer))                                                                   \
  X(void, wgpuBufferDestroy, (WGPUBuffer))                                                                 \
  X(void, wgpuBufferRelease, (WGPUBuffer))                                                                 \
  X(void, wgpuTextureRelease, (WGPUTexture))                                                               \
  X(WGPUTextureView, wgpuTextureCreateView, (WGPUTexture, const WGPUTextureViewDescriptor*))               \
  X(void, wgpuTextureViewRelease, (WGPUTextureView))                                                       \
  X(void, wgpuShaderModuleRelease, (WGPUShaderModule))                                                     \
  X(void, wgpuBindGroupRelease, (WGPUBindGroup))                                                           \
  X(void, wgpuBindGroupLayoutRelease, (WGPUBindGroupLayout))                                               \
  X(void, wgpuPipelineLayoutRelease, (WGPUPipelineLayout))                                                 \
  X(void, wgpuComputePipelineRelease, (WGPUComputePipeline))                                               \
  X(void, wgpuQuerySetRelease, (WGPUQuerySet))                                                             \
  X(uint32_t, wgpuSurfaceGetCapabilities, (WGPUSurface, WGPUAdapter, WGPUSurfaceCapabilities*))            \
  X(void, wgpuSurfaceConfigure, (WGPUSurface, const WGPUSurfaceConfiguration*))                            \
  X(void, wgpuSurfaceGetCurrentTexture, (WGPUSurface, WGPUSurfaceTexture*))                                \
  X(void, wgpuSurfacePresent, (WGPUSurface))                                                               \
  X(void, wgpuSurfaceRelease, (WGPUSurface))                                                               \
  X(void, wgpuSurfaceCapabilitiesFreeMembers, (WGPUSurfaceCapabilities))                                   \
  X(WGPURenderPipeline, wgpuDeviceCreateRenderPipeline, (WGPUDevice, const WGPURenderPipelineDescriptor*)) \
  X(void, wgpuRenderPipelineRelease, (WGPURenderPipeline))                                                 \
  X(WGPURenderPassEncoder, wgpuCommandEncoderBeginRenderPass,                                              \
    (WGPUCommandEncoder, const WGPURenderPassDescriptor*))                                                 \
  X(void, wgpuRenderPassEncoderSetPipeline, (WGPURenderPassEncoder, WGPURenderPipeline))                   \
  X(void, wgpuRenderPassEncoderSetBindGroup,                                                               \
    (WGPURenderPassEncoder, uint32_t, WGPUBindGroup, size_t, const uint32_t*))                             \
  X(void, wgpuRenderPassEncoderSetViewport, (WGPURenderPassEncoder, float, float, float, float, float, float)) \
  X(void, wgpuRenderPassEncoderDraw, (WGPURenderPassEncoder, uint32_t, uint32_t, uint32_t, uint32_t))      \
  X(void, wgpuRenderPassEncoderEnd, (WGPURenderPassEncoder))                                               \
  X(void, wgpuRenderPassEncoderRelease, (WGPURenderPassEncoder))                                           \
  X(void, wgpuCommandEncoderCopyTextureToBuffer,                                                           \
    (WGPUCommandEncoder, const WGPUTexelCopyTextureInfo*, const WGPUTexelCopyBufferInfo*, const WGPUExtent3D*)) \
  X(void, wgpuTextureDestroy, (WGPUTexture))

namespace ps2::gpu {

// One pointer per row of the list. Each member has the exact name of the export it holds, because
// the loader makes both the member access and the lookup string from the same token; a misspelled
// row still compiles and fails only at load time. A table that load_webgpu reported as loaded has
// no null member, so callers need not test them one by one. The struct owns nothing: copying it
// copies addresses, which stay good only while the library is loaded, and load_from never closes a
// library it accepted.
struct WebGpuApi {
// Builds one member declaration from a row. The row X(void, wgpuQueueRelease, (WGPUQueue)) becomes
// void(*wgpuQueueRelease) (WGPUQueue) = nullptr. The parameter list keeps its own parentheses, so
// the commas in a list such as that of wgpuQueueSubmit do not split it into further macro
// arguments. The null default is what lets the loader's test tell a missing export from a found
// one.
#define TARNVIK_WGPU_MEMBER(ret, name, params) ret(*name) params = nullptr;
  // Members appear in list order, but nothing depends on that order, as they are filled and used
  // by name. The types here are the only check on a call: the loader casts the untyped address to
  // whatever the row says, so a wrong parameter or return type in a row loads without complaint
  // and breaks at the call. Change a signature only together with the library build it describes.
  TARNVIK_WGPU_FUNCTIONS(TARNVIK_WGPU_MEMBER)
#undef TARNVIK_WGPU_MEMBER
};

// The library's file name on this platform.
const char* webgpu_library_name();

// Loads the library from `dir` (beside the executable first, then the folder
// the build recorded, when `dir` is empty) and resolves every function. On
// failure `api` stays empty, `error` says what failed, and false comes back.
bool load_webgpu(WebGpuApi& api, const std::string& dir, std::string& error);

// The process-wide table: loaded on first use; null when the library or any
// of its functions is missing (which counts as no instance).
const WebGpuApi* webgpu();

}  // namespace ps2::gpu
