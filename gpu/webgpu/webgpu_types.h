/*
 * Gives the renderer the records, handles and constants it exchanges with the WebGPU library,
 * without using a header from that library. A caller fills a descriptor, hangs an extension record
 * on its chain where one is needed, and passes it through a pointer in WebGpuApi; handles, futures
 * or filled records come back. The static assertions after each record pin its layout, and they
 * hold only where pointers and size_t take eight bytes, so a 32-bit build stops at compile time.
 * No record has default member values, so callers must set or zero every field themselves.
 */
#pragma once
// Our declarations of the WebGPU C interface, matched to the Dawn 0.1.7
// library the renderer loads at run time (size and offset of every struct
// checked against that build). Only plain data here: the functions are
// resolved by name in webgpu_api.h.
#include <cstddef>
#include <cstdint>

extern "C" {

// These forward names let a record point to one defined further down, as WGPUDeviceDescriptor does
// with WGPULimits. A member held by value needs the full definition first, so part of the order
// below is fixed: WGPUStringView has to come before WGPUSurfaceDescriptor.
struct WGPUAdapterInfo;
struct WGPUBindGroupDescriptor;
struct WGPUBindGroupEntry;
struct WGPUBindGroupLayoutDescriptor;
struct WGPUBindGroupLayoutEntry;
struct WGPUBlendComponent;
struct WGPUBlendState;
struct WGPUBufferBindingLayout;
struct WGPUBufferDescriptor;
struct WGPUBufferMapCallbackInfo;
struct WGPUChainedStruct;
struct WGPUColor;
struct WGPUColorTargetState;
struct WGPUCommandBufferDescriptor;
struct WGPUCommandEncoderDescriptor;
struct WGPUCompilationInfoCallbackInfo;
struct WGPUComputePassDescriptor;
struct WGPUComputePipelineDescriptor;
struct WGPUComputeState;
struct WGPUConstantEntry;
struct WGPUCreateComputePipelineAsyncCallbackInfo;
struct WGPUCreateRenderPipelineAsyncCallbackInfo;
struct WGPUDepthStencilState;
struct WGPUDeviceDescriptor;
struct WGPUDeviceLostCallbackInfo;
struct WGPUExtent3D;
struct WGPUFragmentState;
struct WGPUFuture;
struct WGPUFutureWaitInfo;
struct WGPUInstanceCapabilities;
struct WGPUInstanceDescriptor;
struct WGPULimits;
struct WGPUMultisampleState;
struct WGPUOrigin3D;
struct WGPUPassTimestampWrites;
struct WGPUPipelineLayoutDescriptor;
struct WGPUPopErrorScopeCallbackInfo;
struct WGPUPrimitiveState;
struct WGPUQuerySetDescriptor;
struct WGPUQueueDescriptor;
struct WGPUQueueWorkDoneCallbackInfo;
struct WGPURenderBundleDescriptor;
struct WGPURenderBundleEncoderDescriptor;
struct WGPURenderPassColorAttachment;
struct WGPURenderPassDepthStencilAttachment;
struct WGPURenderPassDescriptor;
struct WGPURenderPipelineDescriptor;
struct WGPURequestAdapterCallbackInfo;
struct WGPURequestAdapterOptions;
struct WGPURequestDeviceCallbackInfo;
struct WGPUSamplerBindingLayout;
struct WGPUSamplerDescriptor;
struct WGPUShaderModuleDescriptor;
struct WGPUSharedBufferMemoryEndAccessState;
struct WGPUSharedTextureMemoryEndAccessState;
struct WGPUStencilFaceState;
struct WGPUStorageTextureBindingLayout;
struct WGPUStringView;
struct WGPUSupportedFeatures;
struct WGPUSupportedWGSLLanguageFeatures;
struct WGPUSurfaceCapabilities;
struct WGPUSurfaceConfiguration;
struct WGPUSurfaceDescriptor;
struct WGPUSurfaceTexture;
struct WGPUTexelCopyBufferInfo;
struct WGPUTexelCopyBufferLayout;
struct WGPUTexelCopyTextureInfo;
struct WGPUTextureBindingLayout;
struct WGPUTextureDescriptor;
struct WGPUTextureViewDescriptor;
struct WGPUUncapturedErrorCallbackInfo;
struct WGPUVertexAttribute;
struct WGPUVertexBufferLayout;
struct WGPUVertexState;

// The Impl types are never defined here, so a handle can be stored, passed and compared with null
// but not looked into. A separate type for each kind makes the compiler reject a buffer passed as
// a texture, which a shared void* would let through.
struct WGPUInstanceImpl;
using WGPUInstance = WGPUInstanceImpl*;
struct WGPUAdapterImpl;
using WGPUAdapter = WGPUAdapterImpl*;
struct WGPUQueueImpl;
using WGPUQueue = WGPUQueueImpl*;
// An encoder records commands and runs none of them. wgpuCommandEncoderFinish turns the recording
// into a command buffer, after which the encoder can only be released.
struct WGPUCommandEncoderImpl;
using WGPUCommandEncoder = WGPUCommandEncoderImpl*;
// The result of a finished encoder. It can be submitted once; repeating the work means recording
// it again.
struct WGPUCommandBufferImpl;
using WGPUCommandBuffer = WGPUCommandBufferImpl*;
// A pass borrows its command encoder: it must be ended with wgpuComputePassEncoderEnd before the
// parent can record anything else or finish.
struct WGPUComputePassEncoderImpl;
using WGPUComputePassEncoder = WGPUComputePassEncoderImpl*;
struct WGPUComputePipelineImpl;
using WGPUComputePipeline = WGPUComputePipelineImpl*;
struct WGPUBindGroupImpl;
using WGPUBindGroup = WGPUBindGroupImpl*;
struct WGPURenderPassEncoderImpl;
using WGPURenderPassEncoder = WGPURenderPassEncoderImpl*;
struct WGPURenderPipelineImpl;
using WGPURenderPipeline = WGPURenderPipelineImpl*;
struct WGPURenderBundleImpl;
using WGPURenderBundle = WGPURenderBundleImpl*;
struct WGPURenderBundleEncoderImpl;
using WGPURenderBundleEncoder = WGPURenderBundleEncoderImpl*;
struct WGPUBindGroupLayoutImpl;
using WGPUBindGroupLayout = WGPUBindGroupLayoutImpl*;
// Two calls end a buffer's life in different ways. wgpuBufferDestroy gives up its memory early,
// while wgpuBufferRelease only drops the caller's reference, so a destroyed buffer still has to be
// released.
struct WGPUBufferImpl;
using WGPUBuffer = WGPUBufferImpl*;
struct WGPUDeviceImpl;
using WGPUDevice = WGPUDeviceImpl*;
struct WGPUPipelineLayoutImpl;
using WGPUPipelineLayout = WGPUPipelineLayoutImpl*;
struct WGPUQuerySetImpl;
using WGPUQuerySet = WGPUQuerySetImpl*;
struct WGPUSamplerImpl;
using WGPUSampler = WGPUSamplerImpl*;
struct WGPUShaderModuleImpl;
using WGPUShaderModule = WGPUShaderModuleImpl*;
struct WGPUSharedFenceImpl;
using WGPUSharedFence = WGPUSharedFenceImpl*;
struct WGPUSurfaceImpl;
using WGPUSurface = WGPUSurfaceImpl*;
struct WGPUTextureImpl;
using WGPUTexture = WGPUTextureImpl*;
struct WGPUTextureViewImpl;
using WGPUTextureView = WGPUTextureViewImpl*;

// Options for waiting on futures. wgpuInstanceWaitAny accepts a nonzero timeout only when timed
// waiting was enabled here as the instance was created. The flag ends at byte 12 and size_t needs
// a multiple of 8, so bytes 12 to 15 are padding and the record takes 24 bytes.
struct WGPUInstanceCapabilities {
  WGPUChainedStruct* nextInChain;
  // Yes-or-no fields are 32 bits wide throughout these records. A one-byte bool here would leave
  // the asserted offsets unchanged, yet the library would read three bytes that nobody had set.
  uint32_t timedWaitAnyEnable;
  size_t timedWaitAnyMaxCount;
};
// The size alone would miss two swapped fields of equal width, as the total stays the same. The
// offset checks name each field and so catch it.
static_assert(sizeof(WGPUInstanceCapabilities) == 24);
static_assert(offsetof(WGPUInstanceCapabilities, nextInChain) == 0);
static_assert(offsetof(WGPUInstanceCapabilities, timedWaitAnyEnable) == 8);
static_assert(offsetof(WGPUInstanceCapabilities, timedWaitAnyMaxCount) == 16);

// Capabilities are embedded, not pointed to, so this record carries two chain pointers: its own at
// 0 and the embedded one at 8. Both must be null or valid. The size is 8 + 24 = 32.
struct WGPUInstanceDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUInstanceCapabilities capabilities;
};
static_assert(sizeof(WGPUInstanceDescriptor) == 32);
static_assert(offsetof(WGPUInstanceDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUInstanceDescriptor, capabilities) == 8);

// The header of every extension record. The library follows next until it meets null and uses
// sType to decide what the bytes after the header mean, so a wrong sType makes it misread the
// record. The size is 8 + 4 rounded up to 16, which is why the payload of the source records near
// the end starts at byte 16.
struct WGPUChainedStruct {
  WGPUChainedStruct* next;
  uint32_t sType;
};
static_assert(sizeof(WGPUChainedStruct) == 16);
static_assert(offsetof(WGPUChainedStruct, next) == 0);
static_assert(offsetof(WGPUChainedStruct, sType) == 8);

// Narrows the choice of adapter. Zero in powerPreference or backendType states no preference, and
// a null compatibleSurface asks for no particular surface; a program that presents to a window
// should pass its surface so that the adapter can serve it. Four 32-bit fields fill bytes 8 to 23,
// so the handle follows without a gap.
struct WGPURequestAdapterOptions {
  WGPUChainedStruct* nextInChain;
  uint32_t featureLevel;
  uint32_t powerPreference;
  uint32_t forceFallbackAdapter;
  uint32_t backendType;
  WGPUSurface compatibleSurface;
};
static_assert(sizeof(WGPURequestAdapterOptions) == 32);
static_assert(offsetof(WGPURequestAdapterOptions, nextInChain) == 0);
static_assert(offsetof(WGPURequestAdapterOptions, featureLevel) == 8);
static_assert(offsetof(WGPURequestAdapterOptions, powerPreference) == 12);
static_assert(offsetof(WGPURequestAdapterOptions, forceFallbackAdapter) == 16);
static_assert(offsetof(WGPURequestAdapterOptions, backendType) == 20);
static_assert(offsetof(WGPURequestAdapterOptions, compatibleSurface) == 24);

// Handed over by value with the request. The mode decides when the library may run the callback,
// and the two userdata pointers come back to it unchanged, so whatever they point to must live
// until it has run. After mode come four bytes of padding, which puts callback at 16.
struct WGPURequestAdapterCallbackInfo {
  WGPUChainedStruct* nextInChain;
  uint32_t mode;
  // Declared as void*, so the compiler cannot compare the function's signature with what the
  // library will call. The function has to be cast to get here, and a wrong parameter list shows
  // up only when the callback runs.
  void* callback;
  void* userdata1;
  void* userdata2;
};
static_assert(sizeof(WGPURequestAdapterCallbackInfo) == 40);
static_assert(offsetof(WGPURequestAdapterCallbackInfo, nextInChain) == 0);
static_assert(offsetof(WGPURequestAdapterCallbackInfo, mode) == 8);
static_assert(offsetof(WGPURequestAdapterCallbackInfo, callback) == 16);
static_assert(offsetof(WGPURequestAdapterCallbackInfo, userdata1) == 24);
static_assert(offsetof(WGPURequestAdapterCallbackInfo, userdata2) == 32);

// An identifier for a pending operation, with nothing to release. To wait for it, copy it into a
// WGPUFutureWaitInfo and pass that to wgpuInstanceWaitAny.
struct WGPUFuture {
  uint64_t id;
};
static_assert(sizeof(WGPUFuture) == 8);
static_assert(offsetof(WGPUFuture, id) == 0);

// Text with an explicit length, used in both directions. The data need not end in a zero byte, so
// strings from the library must be read by length and not as C strings. For "main" the length is
// 4.
struct WGPUStringView {
  const char* data;
  // Counts bytes without a terminator. The largest size_t value is the interface's marker for
  // zero-terminated data; a zero length means empty text even when data points to characters.
  size_t length;
};
static_assert(sizeof(WGPUStringView) == 16);
static_assert(offsetof(WGPUStringView, data) == 0);
static_assert(offsetof(WGPUStringView, length) == 8);

// Holds only a label, because the window itself arrives through nextInChain, which must point to
// the chain header of one of the surface source records below.
struct WGPUSurfaceDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
static_assert(sizeof(WGPUSurfaceDescriptor) == 24);
static_assert(offsetof(WGPUSurfaceDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUSurfaceDescriptor, label) == 8);

// One slot in the array given to wgpuInstanceWaitAny. The caller sets future and clears completed;
// the library sets completed for those that are done, so after a wait on several futures each slot
// has to be checked. Tail padding rounds 12 bytes up to 16, the step between slots.
struct WGPUFutureWaitInfo {
  WGPUFuture future;
  uint32_t completed;
};
static_assert(sizeof(WGPUFutureWaitInfo) == 16);
static_assert(offsetof(WGPUFutureWaitInfo, future) == 0);
static_assert(offsetof(WGPUFutureWaitInfo, completed) == 8);

// A counted array: features points to featureCount 32-bit values and has no end marker.
struct WGPUSupportedWGSLLanguageFeatures {
  size_t featureCount;
  uint32_t* features;
};
static_assert(sizeof(WGPUSupportedWGSLLanguageFeatures) == 16);
static_assert(offsetof(WGPUSupportedWGSLLanguageFeatures, featureCount) == 0);
static_assert(offsetof(WGPUSupportedWGSLLanguageFeatures, features) == 8);

// Filled in by wgpuAdapterGetInfo. The strings refer to memory held by the library, so copy what
// is needed before wgpuAdapterInfoFreeMembers gives it back. Four views of 16 bytes run from 8 to
// 72, and six 32-bit numbers bring the total to 96.
struct WGPUAdapterInfo {
  WGPUChainedStruct* nextInChain;
  WGPUStringView vendor;
  WGPUStringView architecture;
  WGPUStringView device;
  WGPUStringView description;
  uint32_t backendType;
  // Compare with kAdapterCpu to recognise an adapter that runs on the processor instead of a
  // graphics chip.
  uint32_t adapterType;
  uint32_t vendorID;
  uint32_t deviceID;
  uint32_t subgroupMinSize;
  uint32_t subgroupMaxSize;
};
static_assert(sizeof(WGPUAdapterInfo) == 96);
static_assert(offsetof(WGPUAdapterInfo, nextInChain) == 0);
static_assert(offsetof(WGPUAdapterInfo, vendor) == 8);
static_assert(offsetof(WGPUAdapterInfo, architecture) == 24);
static_assert(offsetof(WGPUAdapterInfo, device) == 40);
static_assert(offsetof(WGPUAdapterInfo, description) == 56);
static_assert(offsetof(WGPUAdapterInfo, backendType) == 72);
static_assert(offsetof(WGPUAdapterInfo, adapterType) == 76);
static_assert(offsetof(WGPUAdapterInfo, vendorID) == 80);
static_assert(offsetof(WGPUAdapterInfo, deviceID) == 84);
static_assert(offsetof(WGPUAdapterInfo, subgroupMinSize) == 88);
static_assert(offsetof(WGPUAdapterInfo, subgroupMaxSize) == 92);

// Part of the device descriptor rather than an argument of a call. Loss can be reported at any
// point in the device's life, its own destruction included, so the userdata must last as long as
// the device does.
struct WGPUDeviceLostCallbackInfo {
  WGPUChainedStruct* nextInChain;
  uint32_t mode;
  void* callback;
  void* userdata1;
  void* userdata2;
};
static_assert(sizeof(WGPUDeviceLostCallbackInfo) == 40);
static_assert(offsetof(WGPUDeviceLostCallbackInfo, nextInChain) == 0);
static_assert(offsetof(WGPUDeviceLostCallbackInfo, mode) == 8);
static_assert(offsetof(WGPUDeviceLostCallbackInfo, callback) == 16);
static_assert(offsetof(WGPUDeviceLostCallbackInfo, userdata1) == 24);
static_assert(offsetof(WGPUDeviceLostCallbackInfo, userdata2) == 32);

struct WGPUQueueDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
static_assert(sizeof(WGPUQueueDescriptor) == 24);
static_assert(offsetof(WGPUQueueDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUQueueDescriptor, label) == 8);

// Has no mode field, unlike the other callback records embedded in the device descriptor, so
// callback sits at 8 and not at 16. Filling it in the five-field order would put each value one
// slot off.
struct WGPUUncapturedErrorCallbackInfo {
  WGPUChainedStruct* nextInChain;
  void* callback;
  void* userdata1;
  void* userdata2;
};
static_assert(sizeof(WGPUUncapturedErrorCallbackInfo) == 32);
static_assert(offsetof(WGPUUncapturedErrorCallbackInfo, nextInChain) == 0);
static_assert(offsetof(WGPUUncapturedErrorCallbackInfo, callback) == 8);
static_assert(offsetof(WGPUUncapturedErrorCallbackInfo, userdata1) == 16);
static_assert(offsetof(WGPUUncapturedErrorCallbackInfo, userdata2) == 24);

// Everything needed to create a device, with the queue and two callback records embedded by value.
// Their sizes give the offsets: 48 + 24 = 72 for the lost callback, 72 + 40 = 112 for the error
// callback, and 112 + 32 = 144 in total. Changing any embedded record therefore moves what follows
// it here.
struct WGPUDeviceDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  // Must match the length of requiredFeatures. A device has only the optional features named
  // there, even when the adapter offers more, and asking for one the adapter lacks makes the
  // request fail.
  size_t requiredFeatureCount;
  uint32_t* requiredFeatures;
  // Null asks for the default limits. An adapter's larger limits do not reach the device by
  // themselves; they have to be requested here.
  WGPULimits* requiredLimits;
  WGPUQueueDescriptor defaultQueue;
  WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
  WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
};
static_assert(sizeof(WGPUDeviceDescriptor) == 144);
static_assert(offsetof(WGPUDeviceDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUDeviceDescriptor, label) == 8);
static_assert(offsetof(WGPUDeviceDescriptor, requiredFeatureCount) == 24);
static_assert(offsetof(WGPUDeviceDescriptor, requiredFeatures) == 32);
static_assert(offsetof(WGPUDeviceDescriptor, requiredLimits) == 40);
static_assert(offsetof(WGPUDeviceDescriptor, defaultQueue) == 48);
static_assert(offsetof(WGPUDeviceDescriptor, deviceLostCallbackInfo) == 72);
static_assert(offsetof(WGPUDeviceDescriptor, uncapturedErrorCallbackInfo) == 112);

// Used both to read limits and to request them. In a request, a field with all bits set means no
// demand, so filling the record with zeros is not the same as leaving it open. Fourteen 32-bit
// fields take bytes 8 to 63, so the first 64-bit one lands on 64 without padding.
struct WGPULimits {
  WGPUChainedStruct* nextInChain;
  uint32_t maxTextureDimension1D;
  uint32_t maxTextureDimension2D;
  uint32_t maxTextureDimension3D;
  uint32_t maxTextureArrayLayers;
  uint32_t maxBindGroups;
  uint32_t maxBindGroupsPlusVertexBuffers;
  uint32_t maxBindingsPerBindGroup;
  uint32_t maxDynamicUniformBuffersPerPipelineLayout;
  uint32_t maxDynamicStorageBuffersPerPipelineLayout;
  uint32_t maxSampledTexturesPerShaderStage;
  uint32_t maxSamplersPerShaderStage;
  uint32_t maxStorageBuffersPerShaderStage;
  uint32_t maxStorageTexturesPerShaderStage;
  uint32_t maxUniformBuffersPerShaderStage;
  uint64_t maxUniformBufferBindingSize;
  // Limits a single storage binding, while maxBufferSize below limits the whole buffer. A buffer
  // may be larger than what one binding can show to a shader.
  uint64_t maxStorageBufferBindingSize;
  // For the two alignment fields a smaller number is the better one, the reverse of the max
  // fields. With a value of 256, a uniform binding may start at 0, 256 or 512 but not at 128.
  uint32_t minUniformBufferOffsetAlignment;
  uint32_t minStorageBufferOffsetAlignment;
  // Ends at byte 92, and the 64-bit field after it needs a multiple of 8, so four padding bytes
  // follow and maxBufferSize starts at 96.
  uint32_t maxVertexBuffers;
  uint64_t maxBufferSize;
  uint32_t maxVertexAttributes;
  uint32_t maxVertexBufferArrayStride;
  uint32_t maxInterStageShaderVariables;
  uint32_t maxColorAttachments;
  uint32_t maxColorAttachmentBytesPerSample;
  uint32_t maxComputeWorkgroupStorageSize;
  // Bounds the product of the three workgroup sizes, apart from the limit on each one. With a
  // limit of 256, 16 by 16 by 1 just fits and 32 by 16 by 1 does not.
  uint32_t maxComputeInvocationsPerWorkgroup;
  uint32_t maxComputeWorkgroupSizeX;
  uint32_t maxComputeWorkgroupSizeY;
  uint32_t maxComputeWorkgroupSizeZ;
  // Applies to each of the three counts given to wgpuComputePassEncoderDispatchWorkgroups, so
  // larger work must be spread over more dimensions or several dispatches.
  uint32_t maxComputeWorkgroupsPerDimension;
  uint32_t maxImmediateSize;
};
static_assert(sizeof(WGPULimits) == 152);
static_assert(offsetof(WGPULimits, nextInChain) == 0);
static_assert(offsetof(WGPULimits, maxTextureDimension1D) == 8);
static_assert(offsetof(WGPULimits, maxTextureDimension2D) == 12);
static_assert(offsetof(WGPULimits, maxTextureDimension3D) == 16);
static_assert(offsetof(WGPULimits, maxTextureArrayLayers) == 20);
static_assert(offsetof(WGPULimits, maxBindGroups) == 24);
static_assert(offsetof(WGPULimits, maxBindGroupsPlusVertexBuffers) == 28);
static_assert(offsetof(WGPULimits, maxBindingsPerBindGroup) == 32);
static_assert(offsetof(WGPULimits, maxDynamicUniformBuffersPerPipelineLayout) == 36);
static_assert(offsetof(WGPULimits, maxDynamicStorageBuffersPerPipelineLayout) == 40);
static_assert(offsetof(WGPULimits, maxSampledTexturesPerShaderStage) == 44);
static_assert(offsetof(WGPULimits, maxSamplersPerShaderStage) == 48);
static_assert(offsetof(WGPULimits, maxStorageBuffersPerShaderStage) == 52);
static_assert(offsetof(WGPULimits, maxStorageTexturesPerShaderStage) == 56);
static_assert(offsetof(WGPULimits, maxUniformBuffersPerShaderStage) == 60);
static_assert(offsetof(WGPULimits, maxUniformBufferBindingSize) == 64);
static_assert(offsetof(WGPULimits, maxStorageBufferBindingSize) == 72);
static_assert(offsetof(WGPULimits, minUniformBufferOffsetAlignment) == 80);
static_assert(offsetof(WGPULimits, minStorageBufferOffsetAlignment) == 84);
static_assert(offsetof(WGPULimits, maxVertexBuffers) == 88);
static_assert(offsetof(WGPULimits, maxBufferSize) == 96);
static_assert(offsetof(WGPULimits, maxVertexAttributes) == 104);
static_assert(offsetof(WGPULimits, maxVertexBufferArrayStride) == 108);
static_assert(offsetof(WGPULimits, maxInterStageShaderVariables) == 112);
static_assert(offsetof(WGPULimits, maxColorAttachments) == 116);
static_assert(offsetof(WGPULimits, maxColorAttachmentBytesPerSample) == 120);
static_assert(offsetof(WGPULimits, maxComputeWorkgroupStorageSize) == 124);
static_assert(offsetof(WGPULimits, maxComputeInvocationsPerWorkgroup) == 128);
static_assert(offsetof(WGPULimits, maxComputeWorkgroupSizeX) == 132);
static_assert(offsetof(WGPULimits, maxComputeWorkgroupSizeY) == 136);
static_assert(offsetof(WGPULimits, maxComputeWorkgroupSizeZ) == 140);
static_assert(offsetof(WGPULimits, maxComputeWorkgroupsPerDimension) == 144);
static_assert(offsetof(WGPULimits, maxImmediateSize) == 148);

// Given by value to wgpuAdapterRequestDevice. It is laid out like the adapter request record, but
// its callback receives a device handle, so a function written for one must not be put in the
// other.
struct WGPURequestDeviceCallbackInfo {
  WGPUChainedStruct* nextInChain;
  uint32_t mode;
  void* callback;
  void* userdata1;
  void* userdata2;
};
static_assert(sizeof(WGPURequestDeviceCallbackInfo) == 40);
static_assert(offsetof(WGPURequestDeviceCallbackInfo, nextInChain) == 0);
static_assert(offsetof(WGPURequestDeviceCallbackInfo, mode) == 8);
static_assert(offsetof(WGPURequestDeviceCallbackInfo, callback) == 16);
static_assert(offsetof(WGPURequestDeviceCallbackInfo, userdata1) == 24);
static_assert(offsetof(WGPURequestDeviceCallbackInfo, userdata2) == 32);

// Elements are 32-bit feature numbers, so entry i lies 4 * i bytes into the array; read no further
// than featureCount.
struct WGPUSupportedFeatures {
  size_t featureCount;
  uint32_t* features;
};
static_assert(sizeof(WGPUSupportedFeatures) == 16);
static_assert(offsetof(WGPUSupportedFeatures, featureCount) == 0);
static_assert(offsetof(WGPUSupportedFeatures, features) == 8);

// The usage bits given here are final: a buffer cannot gain a new use later, so every copy,
// binding and mapping it will take part in must be named. The last flag ends at byte 44, and
// alignment rounds the record up to 48.
struct WGPUBufferDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  uint64_t usage;
  uint64_t size;
  // When nonzero the buffer starts out mapped, so it can be filled through
  // wgpuBufferGetMappedRange even without a map usage. The size must then be a multiple of 4, and
  // wgpuBufferUnmap must come before the first submit that uses the buffer.
  uint32_t mappedAtCreation;
};
static_assert(sizeof(WGPUBufferDescriptor) == 48);
static_assert(offsetof(WGPUBufferDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUBufferDescriptor, label) == 8);
static_assert(offsetof(WGPUBufferDescriptor, usage) == 24);
static_assert(offsetof(WGPUBufferDescriptor, size) == 32);
static_assert(offsetof(WGPUBufferDescriptor, mappedAtCreation) == 40);

// Three 32-bit numbers without a pointer, so it aligns to 4 and can sit at offset 36 inside
// WGPUTextureDescriptor. A plain 2D image needs 1 in depthOrArrayLayers; zero means no layers at
// all.
struct WGPUExtent3D {
  uint32_t width;
  uint32_t height;
  uint32_t depthOrArrayLayers;
};
static_assert(sizeof(WGPUExtent3D) == 12);
static_assert(offsetof(WGPUExtent3D, width) == 0);
static_assert(offsetof(WGPUExtent3D, height) == 4);
static_assert(offsetof(WGPUExtent3D, depthOrArrayLayers) == 8);

// The dimension ends at 36, where the 12-byte size fits directly and ends at 48. Three more 32-bit
// fields reach 60, and four padding bytes bring viewFormatCount to 64.
struct WGPUTextureDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  uint64_t usage;
  uint32_t dimension;
  WGPUExtent3D size;
  uint32_t format;
  // Zero is not a usable level count, so a zero-filled descriptor needs at least 1 here and in
  // sampleCount.
  uint32_t mipLevelCount;
  uint32_t sampleCount;
  // Lists formats other than the texture's own that views may use. With 0 entries, views keep the
  // format of the texture.
  size_t viewFormatCount;
  uint32_t* viewFormats;
};
static_assert(sizeof(WGPUTextureDescriptor) == 80);
static_assert(offsetof(WGPUTextureDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUTextureDescriptor, label) == 8);
static_assert(offsetof(WGPUTextureDescriptor, usage) == 24);
static_assert(offsetof(WGPUTextureDescriptor, dimension) == 32);
static_assert(offsetof(WGPUTextureDescriptor, size) == 36);
static_assert(offsetof(WGPUTextureDescriptor, format) == 48);
static_assert(offsetof(WGPUTextureDescriptor, mipLevelCount) == 52);
static_assert(offsetof(WGPUTextureDescriptor, sampleCount) == 56);
static_assert(offsetof(WGPUTextureDescriptor, viewFormatCount) == 64);
static_assert(offsetof(WGPUTextureDescriptor, viewFormats) == 72);

// The fields after the label are all 32 bits wide up to the last one, which takes 16. It ends at
// byte 62, and two bytes of padding round the record up to 64.
struct WGPUSamplerDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  uint32_t addressModeU;
  uint32_t addressModeV;
  uint32_t addressModeW;
  uint32_t magFilter;
  uint32_t minFilter;
  uint32_t mipmapFilter;
  float lodMinClamp;
  // The upper bound on the mip level sampled. Zero-filled, it holds sampling to level 0, however
  // many levels the texture has.
  float lodMaxClamp;
  uint32_t compare;
  // Must be at least 1, which means no anisotropic filtering, so a zero-filled sampler descriptor
  // is not valid as it stands.
  uint16_t maxAnisotropy;
};
static_assert(sizeof(WGPUSamplerDescriptor) == 64);
static_assert(offsetof(WGPUSamplerDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUSamplerDescriptor, label) == 8);
static_assert(offsetof(WGPUSamplerDescriptor, addressModeU) == 24);
static_assert(offsetof(WGPUSamplerDescriptor, addressModeV) == 28);
static_assert(offsetof(WGPUSamplerDescriptor, addressModeW) == 32);
static_assert(offsetof(WGPUSamplerDescriptor, magFilter) == 36);
static_assert(offsetof(WGPUSamplerDescriptor, minFilter) == 40);
static_assert(offsetof(WGPUSamplerDescriptor, mipmapFilter) == 44);
static_assert(offsetof(WGPUSamplerDescriptor, lodMinClamp) == 48);
static_assert(offsetof(WGPUSamplerDescriptor, lodMaxClamp) == 52);
static_assert(offsetof(WGPUSamplerDescriptor, compare) == 56);
static_assert(offsetof(WGPUSamplerDescriptor, maxAnisotropy) == 60);

// Carries no source text. The shader arrives as a WGPUShaderSourceWGSL on nextInChain, and without
// such a record there is nothing to compile.
struct WGPUShaderModuleDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
static_assert(sizeof(WGPUShaderModuleDescriptor) == 24);
static_assert(offsetof(WGPUShaderModuleDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUShaderModuleDescriptor, label) == 8);

// Describes the slots of one bind group. Slots are matched by the binding number inside each entry
// and not by position in the array, so numbers may have gaps but must not repeat.
struct WGPUBindGroupLayoutDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t entryCount;
  WGPUBindGroupLayoutEntry* entries;
};
static_assert(sizeof(WGPUBindGroupLayoutDescriptor) == 40);
static_assert(offsetof(WGPUBindGroupLayoutDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUBindGroupLayoutDescriptor, label) == 8);
static_assert(offsetof(WGPUBindGroupLayoutDescriptor, entryCount) == 24);
static_assert(offsetof(WGPUBindGroupLayoutDescriptor, entries) == 32);

// The buffer part of a layout entry. The two 32-bit fields fill bytes 8 to 15 exactly, so
// minBindingSize follows at 16 without padding.
struct WGPUBufferBindingLayout {
  WGPUChainedStruct* nextInChain;
  uint32_t type;
  // When nonzero, each wgpuComputePassEncoderSetBindGroup or render equivalent must supply an
  // offset for this binding, which is added to the one stored in the group. One group can then
  // step through many blocks of the same buffer.
  uint32_t hasDynamicOffset;
  // Zero puts off the size check to each draw or dispatch. A real size lets the check be made
  // once, as the bind group is created.
  uint64_t minBindingSize;
};
static_assert(sizeof(WGPUBufferBindingLayout) == 24);
static_assert(offsetof(WGPUBufferBindingLayout, nextInChain) == 0);
static_assert(offsetof(WGPUBufferBindingLayout, type) == 8);
static_assert(offsetof(WGPUBufferBindingLayout, hasDynamicOffset) == 12);
static_assert(offsetof(WGPUBufferBindingLayout, minBindingSize) == 16);

// The sampler part of a layout entry: the type ends at byte 12 and the record is padded to 16.
struct WGPUSamplerBindingLayout {
  WGPUChainedStruct* nextInChain;
  uint32_t type;
};
static_assert(sizeof(WGPUSamplerBindingLayout) == 16);
static_assert(offsetof(WGPUSamplerBindingLayout, nextInChain) == 0);
static_assert(offsetof(WGPUSamplerBindingLayout, type) == 8);

// For textures a shader writes to directly. The format is part of the layout, so a view bound here
// must have that very format. Three 32-bit fields end at 20 and are padded to 24.
struct WGPUStorageTextureBindingLayout {
  WGPUChainedStruct* nextInChain;
  uint32_t access;
  uint32_t format;
  uint32_t viewDimension;
};
static_assert(sizeof(WGPUStorageTextureBindingLayout) == 24);
static_assert(offsetof(WGPUStorageTextureBindingLayout, nextInChain) == 0);
static_assert(offsetof(WGPUStorageTextureBindingLayout, access) == 8);
static_assert(offsetof(WGPUStorageTextureBindingLayout, format) == 12);
static_assert(offsetof(WGPUStorageTextureBindingLayout, viewDimension) == 16);

// For textures a shader only reads. It has the same size as the storage texture part but another
// field order, with viewDimension at 12 here and at 16 there, so the two cannot stand in for each
// other.
struct WGPUTextureBindingLayout {
  WGPUChainedStruct* nextInChain;
  uint32_t sampleType;
  uint32_t viewDimension;
  uint32_t multisampled;
};
static_assert(sizeof(WGPUTextureBindingLayout) == 24);
static_assert(offsetof(WGPUTextureBindingLayout, nextInChain) == 0);
static_assert(offsetof(WGPUTextureBindingLayout, sampleType) == 8);
static_assert(offsetof(WGPUTextureBindingLayout, viewDimension) == 12);
static_assert(offsetof(WGPUTextureBindingLayout, multisampled) == 16);

// One slot of a bind group layout. Exactly one of the four embedded parts should be filled in and
// the others left zero, as that is how the library tells what kind of slot it is. The parts start
// at 32 and follow without gaps: 32 + 24 = 56, 56 + 16 = 72, 72 + 24 = 96, 96 + 24 = 120.
struct WGPUBindGroupLayoutEntry {
  WGPUChainedStruct* nextInChain;
  uint32_t binding;
  // A set of kShaderStage bits naming the stages that may use this slot. It is 64 bits wide, hence
  // the four padding bytes after binding.
  uint64_t visibility;
  uint32_t bindingArraySize;
  WGPUBufferBindingLayout buffer;
  WGPUSamplerBindingLayout sampler;
  WGPUTextureBindingLayout texture;
  WGPUStorageTextureBindingLayout storageTexture;
};
static_assert(sizeof(WGPUBindGroupLayoutEntry) == 120);
static_assert(offsetof(WGPUBindGroupLayoutEntry, nextInChain) == 0);
static_assert(offsetof(WGPUBindGroupLayoutEntry, binding) == 8);
static_assert(offsetof(WGPUBindGroupLayoutEntry, visibility) == 16);
static_assert(offsetof(WGPUBindGroupLayoutEntry, bindingArraySize) == 24);
static_assert(offsetof(WGPUBindGroupLayoutEntry, buffer) == 32);
static_assert(offsetof(WGPUBindGroupLayoutEntry, sampler) == 56);
static_assert(offsetof(WGPUBindGroupLayoutEntry, texture) == 72);
static_assert(offsetof(WGPUBindGroupLayoutEntry, storageTexture) == 96);

// Ties real resources to the slots of a layout. The entries must cover each binding in the layout,
// with none left over, so entryCount equals the count given for that layout.
struct WGPUBindGroupDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUBindGroupLayout layout;
  size_t entryCount;
  WGPUBindGroupEntry* entries;
};
static_assert(sizeof(WGPUBindGroupDescriptor) == 48);
static_assert(offsetof(WGPUBindGroupDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUBindGroupDescriptor, label) == 8);
static_assert(offsetof(WGPUBindGroupDescriptor, layout) == 24);
static_assert(offsetof(WGPUBindGroupDescriptor, entryCount) == 32);
static_assert(offsetof(WGPUBindGroupDescriptor, entries) == 40);

// Supplies one resource, so of buffer, sampler and textureView one is set and the others stay
// null. Four padding bytes after binding put the first handle at 16.
struct WGPUBindGroupEntry {
  WGPUChainedStruct* nextInChain;
  uint32_t binding;
  WGPUBuffer buffer;
  // Must be a multiple of the device's alignment limit for the binding type,
  // minUniformBufferOffsetAlignment or minStorageBufferOffsetAlignment.
  uint64_t offset;
  // Counts bytes from offset. All 64 bits set means the rest of the buffer; zero does not, so a
  // zeroed buffer entry still needs a size.
  uint64_t size;
  WGPUSampler sampler;
  WGPUTextureView textureView;
};
static_assert(sizeof(WGPUBindGroupEntry) == 56);
static_assert(offsetof(WGPUBindGroupEntry, nextInChain) == 0);
static_assert(offsetof(WGPUBindGroupEntry, binding) == 8);
static_assert(offsetof(WGPUBindGroupEntry, buffer) == 16);
static_assert(offsetof(WGPUBindGroupEntry, offset) == 24);
static_assert(offsetof(WGPUBindGroupEntry, size) == 32);
static_assert(offsetof(WGPUBindGroupEntry, sampler) == 40);
static_assert(offsetof(WGPUBindGroupEntry, textureView) == 48);

// The place of a layout in bindGroupLayouts is its group number: element 0 serves @group(0) in the
// shader and index 0 in the SetBindGroup calls. Reordering the array renumbers the groups. The
// record ends at 44 and is padded to 48.
struct WGPUPipelineLayoutDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t bindGroupLayoutCount;
  WGPUBindGroupLayout* bindGroupLayouts;
  uint32_t immediateSize;
};
static_assert(sizeof(WGPUPipelineLayoutDescriptor) == 48);
static_assert(offsetof(WGPUPipelineLayoutDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUPipelineLayoutDescriptor, label) == 8);
static_assert(offsetof(WGPUPipelineLayoutDescriptor, bindGroupLayoutCount) == 24);
static_assert(offsetof(WGPUPipelineLayoutDescriptor, bindGroupLayouts) == 32);
static_assert(offsetof(WGPUPipelineLayoutDescriptor, immediateSize) == 40);

// A pipeline without multisampling still needs count set to 1, as zero is not a valid number of
// samples.
struct WGPUMultisampleState {
  WGPUChainedStruct* nextInChain;
  uint32_t count;
  // One bit per sample that may be written. Left at zero it discards all output, so the usual
  // value has every bit set.
  uint32_t mask;
  uint32_t alphaToCoverageEnabled;
};
static_assert(sizeof(WGPUMultisampleState) == 24);
static_assert(offsetof(WGPUMultisampleState, nextInChain) == 0);
static_assert(offsetof(WGPUMultisampleState, count) == 8);
static_assert(offsetof(WGPUMultisampleState, mask) == 12);
static_assert(offsetof(WGPUMultisampleState, alphaToCoverageEnabled) == 16);

// How vertices become primitives. stripIndexFormat matters only for strip topologies and stays
// zero for triangle lists. Five 32-bit fields end at 28, and padding brings the record to 32.
struct WGPUPrimitiveState {
  WGPUChainedStruct* nextInChain;
  uint32_t topology;
  uint32_t stripIndexFormat;
  uint32_t frontFace;
  uint32_t cullMode;
  uint32_t unclippedDepth;
};
static_assert(sizeof(WGPUPrimitiveState) == 32);
static_assert(offsetof(WGPUPrimitiveState, nextInChain) == 0);
static_assert(offsetof(WGPUPrimitiveState, topology) == 8);
static_assert(offsetof(WGPUPrimitiveState, stripIndexFormat) == 12);
static_assert(offsetof(WGPUPrimitiveState, frontFace) == 16);
static_assert(offsetof(WGPUPrimitiveState, cullMode) == 20);
static_assert(offsetof(WGPUPrimitiveState, unclippedDepth) == 24);

// Names the vertex shader and the buffers that feed it. A shader that works out its positions from
// the vertex index needs no buffers, so bufferCount may be 0 with buffers null. The entry point is
// a 16-byte view, which moves constantCount to 32.
struct WGPUVertexState {
  WGPUChainedStruct* nextInChain;
  WGPUShaderModule module;
  WGPUStringView entryPoint;
  size_t constantCount;
  WGPUConstantEntry* constants;
  size_t bufferCount;
  WGPUVertexBufferLayout* buffers;
};
static_assert(sizeof(WGPUVertexState) == 64);
static_assert(offsetof(WGPUVertexState, nextInChain) == 0);
static_assert(offsetof(WGPUVertexState, module) == 8);
static_assert(offsetof(WGPUVertexState, entryPoint) == 16);
static_assert(offsetof(WGPUVertexState, constantCount) == 32);
static_assert(offsetof(WGPUVertexState, constants) == 40);
static_assert(offsetof(WGPUVertexState, bufferCount) == 48);
static_assert(offsetof(WGPUVertexState, buffers) == 56);

// Parts that every render pipeline has are embedded, while the optional ones are pointers: null
// depthStencil means no depth or stencil test, and null fragment means no colour output. The
// offsets add up as 32 + 64 = 96, 96 + 32 = 128, 128 + 8 = 136, 136 + 24 = 160, and 168 in total.
struct WGPURenderPipelineDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUPipelineLayout layout;
  WGPUVertexState vertex;
  WGPUPrimitiveState primitive;
  WGPUDepthStencilState* depthStencil;
  WGPUMultisampleState multisample;
  WGPUFragmentState* fragment;
};
static_assert(sizeof(WGPURenderPipelineDescriptor) == 168);
static_assert(offsetof(WGPURenderPipelineDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPURenderPipelineDescriptor, label) == 8);
static_assert(offsetof(WGPURenderPipelineDescriptor, layout) == 24);
static_assert(offsetof(WGPURenderPipelineDescriptor, vertex) == 32);
static_assert(offsetof(WGPURenderPipelineDescriptor, primitive) == 96);
static_assert(offsetof(WGPURenderPipelineDescriptor, depthStencil) == 128);
static_assert(offsetof(WGPURenderPipelineDescriptor, multisample) == 136);
static_assert(offsetof(WGPURenderPipelineDescriptor, fragment) == 160);

// Sets an override constant of the shader as the pipeline is created. The key is the constant's
// name, or its number in decimal when it was declared with an id.
struct WGPUConstantEntry {
  WGPUChainedStruct* nextInChain;
  WGPUStringView key;
  // A double whatever the constant's type in the shader; it is converted there, so a value the
  // target type cannot hold makes pipeline creation fail.
  double value;
};
static_assert(sizeof(WGPUConstantEntry) == 32);
static_assert(offsetof(WGPUConstantEntry, nextInChain) == 0);
static_assert(offsetof(WGPUConstantEntry, key) == 8);
static_assert(offsetof(WGPUConstantEntry, value) == 24);

// Describes one vertex buffer. The arrayStride is the distance in bytes between elements, and each
// attribute has to lie within it. Four padding bytes after stepMode align the 64-bit stride to 16.
struct WGPUVertexBufferLayout {
  WGPUChainedStruct* nextInChain;
  uint32_t stepMode;
  uint64_t arrayStride;
  size_t attributeCount;
  WGPUVertexAttribute* attributes;
};
static_assert(sizeof(WGPUVertexBufferLayout) == 40);
static_assert(offsetof(WGPUVertexBufferLayout, nextInChain) == 0);
static_assert(offsetof(WGPUVertexBufferLayout, stepMode) == 8);
static_assert(offsetof(WGPUVertexBufferLayout, arrayStride) == 16);
static_assert(offsetof(WGPUVertexBufferLayout, attributeCount) == 24);
static_assert(offsetof(WGPUVertexBufferLayout, attributes) == 32);

// One value read from a vertex buffer. The offset counts from the start of the element and not of
// the buffer, and shaderLocation must equal the @location of the shader input. Padding follows
// both 32-bit fields, which makes 32 bytes.
struct WGPUVertexAttribute {
  WGPUChainedStruct* nextInChain;
  uint32_t format;
  uint64_t offset;
  uint32_t shaderLocation;
};
static_assert(sizeof(WGPUVertexAttribute) == 32);
static_assert(offsetof(WGPUVertexAttribute, nextInChain) == 0);
static_assert(offsetof(WGPUVertexAttribute, format) == 8);
static_assert(offsetof(WGPUVertexAttribute, offset) == 16);
static_assert(offsetof(WGPUVertexAttribute, shaderLocation) == 24);

// What happens to the stencil value for one side of a triangle: failOp applies when the stencil
// test fails, depthFailOp when only the depth test fails, and passOp when both pass.
struct WGPUStencilFaceState {
  uint32_t compare;
  uint32_t failOp;
  uint32_t depthFailOp;
  uint32_t passOp;
};
static_assert(sizeof(WGPUStencilFaceState) == 16);
static_assert(offsetof(WGPUStencilFaceState, compare) == 0);
static_assert(offsetof(WGPUStencilFaceState, failOp) == 4);
static_assert(offsetof(WGPUStencilFaceState, depthFailOp) == 8);
static_assert(offsetof(WGPUStencilFaceState, passOp) == 12);

// The format must be that of the depth attachment in any pass that uses the pipeline. All fields
// after the chain pointer align to 4, so the two 16-byte stencil faces pack from 20 to 36 and from
// 36 to 52, and the record ends at 72 without padding.
struct WGPUDepthStencilState {
  WGPUChainedStruct* nextInChain;
  uint32_t format;
  uint32_t depthWriteEnabled;
  uint32_t depthCompare;
  WGPUStencilFaceState stencilFront;
  WGPUStencilFaceState stencilBack;
  uint32_t stencilReadMask;
  uint32_t stencilWriteMask;
  // Signed, since a bias may move depth either way. It is a constant offset, while
  // depthBiasSlopeScale adds one that grows with the steepness of the triangle.
  int32_t depthBias;
  float depthBiasSlopeScale;
  float depthBiasClamp;
};
static_assert(sizeof(WGPUDepthStencilState) == 72);
static_assert(offsetof(WGPUDepthStencilState, nextInChain) == 0);
static_assert(offsetof(WGPUDepthStencilState, format) == 8);
static_assert(offsetof(WGPUDepthStencilState, depthWriteEnabled) == 12);
static_assert(offsetof(WGPUDepthStencilState, depthCompare) == 16);
static_assert(offsetof(WGPUDepthStencilState, stencilFront) == 20);
static_assert(offsetof(WGPUDepthStencilState, stencilBack) == 36);
static_assert(offsetof(WGPUDepthStencilState, stencilReadMask) == 52);
static_assert(offsetof(WGPUDepthStencilState, stencilWriteMask) == 56);
static_assert(offsetof(WGPUDepthStencilState, depthBias) == 60);
static_assert(offsetof(WGPUDepthStencilState, depthBiasSlopeScale) == 64);
static_assert(offsetof(WGPUDepthStencilState, depthBiasClamp) == 68);

// Matches WGPUVertexState byte for byte in size and offsets, but its last pair describes colour
// targets instead of vertex buffers, so the compiler's type check is all that keeps them apart.
struct WGPUFragmentState {
  WGPUChainedStruct* nextInChain;
  WGPUShaderModule module;
  WGPUStringView entryPoint;
  size_t constantCount;
  WGPUConstantEntry* constants;
  // Target i belongs to colour attachment i of the render pass, so the count and the formats have
  // to agree with the pass the pipeline is used in.
  size_t targetCount;
  WGPUColorTargetState* targets;
};
static_assert(sizeof(WGPUFragmentState) == 64);
static_assert(offsetof(WGPUFragmentState, nextInChain) == 0);
static_assert(offsetof(WGPUFragmentState, module) == 8);
static_assert(offsetof(WGPUFragmentState, entryPoint) == 16);
static_assert(offsetof(WGPUFragmentState, constantCount) == 32);
static_assert(offsetof(WGPUFragmentState, constants) == 40);
static_assert(offsetof(WGPUFragmentState, targetCount) == 48);
static_assert(offsetof(WGPUFragmentState, targets) == 56);

// Output settings for one colour attachment. A null blend replaces the old colour with the new
// one. Four padding bytes after format align the pointer to 16.
struct WGPUColorTargetState {
  WGPUChainedStruct* nextInChain;
  uint32_t format;
  WGPUBlendState* blend;
  // Zero writes no channel at all, so a zero-filled target draws nothing visible; set
  // kColorWriteAll for normal output.
  uint64_t writeMask;
};
static_assert(sizeof(WGPUColorTargetState) == 32);
static_assert(offsetof(WGPUColorTargetState, nextInChain) == 0);
static_assert(offsetof(WGPUColorTargetState, format) == 8);
static_assert(offsetof(WGPUColorTargetState, blend) == 16);
static_assert(offsetof(WGPUColorTargetState, writeMask) == 24);

// Combines source times srcFactor with destination times dstFactor, using operation. Ordinary
// transparency takes source alpha as the first factor and one minus source alpha as the second: at
// alpha 0.25 the result is a quarter new and three quarters old.
struct WGPUBlendComponent {
  uint32_t operation;
  uint32_t srcFactor;
  uint32_t dstFactor;
};
static_assert(sizeof(WGPUBlendComponent) == 12);
static_assert(offsetof(WGPUBlendComponent, operation) == 0);
static_assert(offsetof(WGPUBlendComponent, srcFactor) == 4);
static_assert(offsetof(WGPUBlendComponent, dstFactor) == 8);

// Colour and alpha blend separately, so both halves have to be filled in even when they use the
// same factors. Each takes 12 bytes, which puts alpha at 12.
struct WGPUBlendState {
  WGPUBlendComponent color;
  WGPUBlendComponent alpha;
};
static_assert(sizeof(WGPUBlendState) == 24);
static_assert(offsetof(WGPUBlendState, color) == 0);
static_assert(offsetof(WGPUBlendState, alpha) == 12);

// The part that vertex, fragment and compute stages have in common: module, entry point and
// override constants at the same offsets. With no trailing array it ends at 48.
struct WGPUComputeState {
  WGPUChainedStruct* nextInChain;
  WGPUShaderModule module;
  WGPUStringView entryPoint;
  size_t constantCount;
  WGPUConstantEntry* constants;
};
static_assert(sizeof(WGPUComputeState) == 48);
static_assert(offsetof(WGPUComputeState, nextInChain) == 0);
static_assert(offsetof(WGPUComputeState, module) == 8);
static_assert(offsetof(WGPUComputeState, entryPoint) == 16);
static_assert(offsetof(WGPUComputeState, constantCount) == 32);
static_assert(offsetof(WGPUComputeState, constants) == 40);

// Label and layout come first and the stage is embedded at 32, so the total is 32 + 48 = 80. A
// null layout asks the library to derive one from the shader, and bind groups must then use the
// layouts of that pipeline.
struct WGPUComputePipelineDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUPipelineLayout layout;
  WGPUComputeState compute;
};
static_assert(sizeof(WGPUComputePipelineDescriptor) == 80);
static_assert(offsetof(WGPUComputePipelineDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUComputePipelineDescriptor, label) == 8);
static_assert(offsetof(WGPUComputePipelineDescriptor, layout) == 24);
static_assert(offsetof(WGPUComputePipelineDescriptor, compute) == 32);

// States in advance the attachment formats and sample count of the passes a bundle will run in.
// The bundle can run only in a pass that agrees with them.
struct WGPURenderBundleEncoderDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t colorFormatCount;
  uint32_t* colorFormats;
  uint32_t depthStencilFormat;
  uint32_t sampleCount;
  uint32_t depthReadOnly;
  uint32_t stencilReadOnly;
};
static_assert(sizeof(WGPURenderBundleEncoderDescriptor) == 56);
static_assert(offsetof(WGPURenderBundleEncoderDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPURenderBundleEncoderDescriptor, label) == 8);
static_assert(offsetof(WGPURenderBundleEncoderDescriptor, colorFormatCount) == 24);
static_assert(offsetof(WGPURenderBundleEncoderDescriptor, colorFormats) == 32);
static_assert(offsetof(WGPURenderBundleEncoderDescriptor, depthStencilFormat) == 40);
static_assert(offsetof(WGPURenderBundleEncoderDescriptor, sampleCount) == 44);
static_assert(offsetof(WGPURenderBundleEncoderDescriptor, depthReadOnly) == 48);
static_assert(offsetof(WGPURenderBundleEncoderDescriptor, stencilReadOnly) == 52);

struct WGPUCommandEncoderDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
static_assert(sizeof(WGPUCommandEncoderDescriptor) == 24);
static_assert(offsetof(WGPUCommandEncoderDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUCommandEncoderDescriptor, label) == 8);

// The type is final, and count fixes how many results fit. Each result resolves to 8 bytes, so a
// set of 2 timestamps needs 16 bytes in the destination buffer, which must have the
// kBufferQueryResolve usage.
struct WGPUQuerySetDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  uint32_t type;
  uint32_t count;
};
static_assert(sizeof(WGPUQuerySetDescriptor) == 32);
static_assert(offsetof(WGPUQuerySetDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUQuerySetDescriptor, label) == 8);
static_assert(offsetof(WGPUQuerySetDescriptor, type) == 24);
static_assert(offsetof(WGPUQuerySetDescriptor, count) == 28);

// For the result of closing an error scope. Its callback is told whether the scope caught an
// error, and finding none is a normal outcome.
struct WGPUPopErrorScopeCallbackInfo {
  WGPUChainedStruct* nextInChain;
  uint32_t mode;
  void* callback;
  void* userdata1;
  void* userdata2;
};
static_assert(sizeof(WGPUPopErrorScopeCallbackInfo) == 40);
static_assert(offsetof(WGPUPopErrorScopeCallbackInfo, nextInChain) == 0);
static_assert(offsetof(WGPUPopErrorScopeCallbackInfo, mode) == 8);
static_assert(offsetof(WGPUPopErrorScopeCallbackInfo, callback) == 16);
static_assert(offsetof(WGPUPopErrorScopeCallbackInfo, userdata1) == 24);
static_assert(offsetof(WGPUPopErrorScopeCallbackInfo, userdata2) == 32);

// For a compute pipeline built in the background; the callback gets the pipeline or the reason it
// failed.
struct WGPUCreateComputePipelineAsyncCallbackInfo {
  WGPUChainedStruct* nextInChain;
  uint32_t mode;
  void* callback;
  void* userdata1;
  void* userdata2;
};
static_assert(sizeof(WGPUCreateComputePipelineAsyncCallbackInfo) == 40);
static_assert(offsetof(WGPUCreateComputePipelineAsyncCallbackInfo, nextInChain) == 0);
static_assert(offsetof(WGPUCreateComputePipelineAsyncCallbackInfo, mode) == 8);
static_assert(offsetof(WGPUCreateComputePipelineAsyncCallbackInfo, callback) == 16);
static_assert(offsetof(WGPUCreateComputePipelineAsyncCallbackInfo, userdata1) == 24);
static_assert(offsetof(WGPUCreateComputePipelineAsyncCallbackInfo, userdata2) == 32);

// The render counterpart of the record above. The fields are alike, but the callback receives
// another handle type, which the void* pointer cannot check.
struct WGPUCreateRenderPipelineAsyncCallbackInfo {
  WGPUChainedStruct* nextInChain;
  uint32_t mode;
  void* callback;
  void* userdata1;
  void* userdata2;
};
static_assert(sizeof(WGPUCreateRenderPipelineAsyncCallbackInfo) == 40);
static_assert(offsetof(WGPUCreateRenderPipelineAsyncCallbackInfo, nextInChain) == 0);
static_assert(offsetof(WGPUCreateRenderPipelineAsyncCallbackInfo, mode) == 8);
static_assert(offsetof(WGPUCreateRenderPipelineAsyncCallbackInfo, callback) == 16);
static_assert(offsetof(WGPUCreateRenderPipelineAsyncCallbackInfo, userdata1) == 24);
static_assert(offsetof(WGPUCreateRenderPipelineAsyncCallbackInfo, userdata2) == 32);

// The corner where a copy begins, in texels. For a 2D array texture z selects the layer. Zero in
// all three is the usual start, so a zero-filled value is meaningful here.
struct WGPUOrigin3D {
  uint32_t x;
  uint32_t y;
  uint32_t z;
};
static_assert(sizeof(WGPUOrigin3D) == 12);
static_assert(offsetof(WGPUOrigin3D, x) == 0);
static_assert(offsetof(WGPUOrigin3D, y) == 4);
static_assert(offsetof(WGPUOrigin3D, z) == 8);

// The texture end of a copy. It has no chain pointer, so the handle sits at 0. The origin aligns
// to 4 and follows mipLevel directly at 12, and aspect ends at 28, padded to 32.
struct WGPUTexelCopyTextureInfo {
  WGPUTexture texture;
  // The copy extent and origin are measured in this level, so at level 1 of a 640 by 480 texture
  // the full area is 320 by 240.
  uint32_t mipLevel;
  WGPUOrigin3D origin;
  uint32_t aspect;
};
static_assert(sizeof(WGPUTexelCopyTextureInfo) == 32);
static_assert(offsetof(WGPUTexelCopyTextureInfo, texture) == 0);
static_assert(offsetof(WGPUTexelCopyTextureInfo, mipLevel) == 8);
static_assert(offsetof(WGPUTexelCopyTextureInfo, origin) == 12);
static_assert(offsetof(WGPUTexelCopyTextureInfo, aspect) == 24);

// How rows of texels lie in a buffer, with offset giving the byte where the first one starts.
struct WGPUTexelCopyBufferLayout {
  uint64_t offset;
  // Must be a multiple of 256 for copies recorded on a command encoder, so rows may need padding.
  // At 4 bytes per texel, 640 texels take 2560 bytes, which is 10 * 256, while 100 texels take 400
  // and need 512. Code that reads the buffer must step by this value and not by the width.
  uint32_t bytesPerRow;
  uint32_t rowsPerImage;
};
static_assert(sizeof(WGPUTexelCopyBufferLayout) == 16);
static_assert(offsetof(WGPUTexelCopyBufferLayout, offset) == 0);
static_assert(offsetof(WGPUTexelCopyBufferLayout, bytesPerRow) == 8);
static_assert(offsetof(WGPUTexelCopyBufferLayout, rowsPerImage) == 12);

// Tells the caller that work submitted so far has finished on the GPU. The callback must have the
// parameters of this library build, its message among them, since the pointer below accepts any
// signature.
struct WGPUQueueWorkDoneCallbackInfo {
  WGPUChainedStruct* nextInChain;
  uint32_t mode;
  void* callback;
  void* userdata1;
  void* userdata2;
};
static_assert(sizeof(WGPUQueueWorkDoneCallbackInfo) == 40);
static_assert(offsetof(WGPUQueueWorkDoneCallbackInfo, nextInChain) == 0);
static_assert(offsetof(WGPUQueueWorkDoneCallbackInfo, mode) == 8);
static_assert(offsetof(WGPUQueueWorkDoneCallbackInfo, callback) == 16);
static_assert(offsetof(WGPUQueueWorkDoneCallbackInfo, userdata1) == 24);
static_assert(offsetof(WGPUQueueWorkDoneCallbackInfo, userdata2) == 32);

// Goes with wgpuBufferMapAsync. The mapped range may be asked for only after the callback reports
// kMapSuccess, and the buffer must be unmapped before the GPU uses it again. The userdata has to
// outlive a mapping that is cut short, as the callback reports that case too.
struct WGPUBufferMapCallbackInfo {
  WGPUChainedStruct* nextInChain;
  uint32_t mode;
  void* callback;
  void* userdata1;
  void* userdata2;
};
static_assert(sizeof(WGPUBufferMapCallbackInfo) == 40);
static_assert(offsetof(WGPUBufferMapCallbackInfo, nextInChain) == 0);
static_assert(offsetof(WGPUBufferMapCallbackInfo, mode) == 8);
static_assert(offsetof(WGPUBufferMapCallbackInfo, callback) == 16);
static_assert(offsetof(WGPUBufferMapCallbackInfo, userdata1) == 24);
static_assert(offsetof(WGPUBufferMapCallbackInfo, userdata2) == 32);

// Selects part of a texture and how it is read. Seven 32-bit fields run from 24 to 52, and padding
// brings the 64-bit usage to 56. Zero in format, dimension or usage leaves that choice to be taken
// from the texture.
struct WGPUTextureViewDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  uint32_t format;
  uint32_t dimension;
  uint32_t baseMipLevel;
  // Zero does not mean all levels; the marker for the rest is 0xFFFFFFFF, here and in
  // arrayLayerCount. A zero-filled descriptor therefore has to set both.
  uint32_t mipLevelCount;
  uint32_t baseArrayLayer;
  uint32_t arrayLayerCount;
  uint32_t aspect;
  uint64_t usage;
};
static_assert(sizeof(WGPUTextureViewDescriptor) == 64);
static_assert(offsetof(WGPUTextureViewDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUTextureViewDescriptor, label) == 8);
static_assert(offsetof(WGPUTextureViewDescriptor, format) == 24);
static_assert(offsetof(WGPUTextureViewDescriptor, dimension) == 28);
static_assert(offsetof(WGPUTextureViewDescriptor, baseMipLevel) == 32);
static_assert(offsetof(WGPUTextureViewDescriptor, mipLevelCount) == 36);
static_assert(offsetof(WGPUTextureViewDescriptor, baseArrayLayer) == 40);
static_assert(offsetof(WGPUTextureViewDescriptor, arrayLayerCount) == 44);
static_assert(offsetof(WGPUTextureViewDescriptor, aspect) == 48);
static_assert(offsetof(WGPUTextureViewDescriptor, usage) == 56);

// For the messages of a shader compilation. The message data belongs to the library and lasts only
// during the callback, so anything kept has to be copied there.
struct WGPUCompilationInfoCallbackInfo {
  WGPUChainedStruct* nextInChain;
  uint32_t mode;
  void* callback;
  void* userdata1;
  void* userdata2;
};
static_assert(sizeof(WGPUCompilationInfoCallbackInfo) == 40);
static_assert(offsetof(WGPUCompilationInfoCallbackInfo, nextInChain) == 0);
static_assert(offsetof(WGPUCompilationInfoCallbackInfo, mode) == 8);
static_assert(offsetof(WGPUCompilationInfoCallbackInfo, callback) == 16);
static_assert(offsetof(WGPUCompilationInfoCallbackInfo, userdata1) == 24);
static_assert(offsetof(WGPUCompilationInfoCallbackInfo, userdata2) == 32);

// Lists what a pass draws into. The depth attachment, occlusion queries and timestamps are
// optional and null when absent, while colour attachments are a counted array whose order matches
// the pipeline's targets.
struct WGPURenderPassDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t colorAttachmentCount;
  WGPURenderPassColorAttachment* colorAttachments;
  WGPURenderPassDepthStencilAttachment* depthStencilAttachment;
  WGPUQuerySet occlusionQuerySet;
  WGPUPassTimestampWrites* timestampWrites;
};
static_assert(sizeof(WGPURenderPassDescriptor) == 64);
static_assert(offsetof(WGPURenderPassDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPURenderPassDescriptor, label) == 8);
static_assert(offsetof(WGPURenderPassDescriptor, colorAttachmentCount) == 24);
static_assert(offsetof(WGPURenderPassDescriptor, colorAttachments) == 32);
static_assert(offsetof(WGPURenderPassDescriptor, depthStencilAttachment) == 40);
static_assert(offsetof(WGPURenderPassDescriptor, occlusionQuerySet) == 48);
static_assert(offsetof(WGPURenderPassDescriptor, timestampWrites) == 56);

// Four doubles, so 32 bytes with 8-byte alignment. For normalised formats the channels run from 0
// to 1 and not from 0 to 255.
struct WGPUColor {
  double r;
  double g;
  double b;
  double a;
};
static_assert(sizeof(WGPUColor) == 32);
static_assert(offsetof(WGPUColor, r) == 0);
static_assert(offsetof(WGPUColor, g) == 8);
static_assert(offsetof(WGPUColor, b) == 16);
static_assert(offsetof(WGPUColor, a) == 24);

// One colour output of a pass. depthSlice ends at 20 and is padded so that resolveTarget starts at
// 24; the 32-byte clear colour then runs from 40 to 72.
struct WGPURenderPassColorAttachment {
  WGPUChainedStruct* nextInChain;
  WGPUTextureView view;
  // Means something only for 3D views. For a 2D view it must be kDepthSliceUndefined, since zero
  // would name slice 0.
  uint32_t depthSlice;
  // Null unless view is multisampled; then it receives the averaged single-sample image at the end
  // of the pass.
  WGPUTextureView resolveTarget;
  uint32_t loadOp;
  uint32_t storeOp;
  // Used only when loadOp is kLoadOpClear.
  WGPUColor clearValue;
};
static_assert(sizeof(WGPURenderPassColorAttachment) == 72);
static_assert(offsetof(WGPURenderPassColorAttachment, nextInChain) == 0);
static_assert(offsetof(WGPURenderPassColorAttachment, view) == 8);
static_assert(offsetof(WGPURenderPassColorAttachment, depthSlice) == 16);
static_assert(offsetof(WGPURenderPassColorAttachment, resolveTarget) == 24);
static_assert(offsetof(WGPURenderPassColorAttachment, loadOp) == 32);
static_assert(offsetof(WGPURenderPassColorAttachment, storeOp) == 36);
static_assert(offsetof(WGPURenderPassColorAttachment, clearValue) == 40);

// Depth and stencil have separate load, store and clear settings, and those of an aspect the
// format lacks stay zero. A read-only aspect likewise takes no load or store operation. Eight
// 32-bit fields after the view give 16 + 32 = 48 bytes.
struct WGPURenderPassDepthStencilAttachment {
  WGPUChainedStruct* nextInChain;
  WGPUTextureView view;
  uint32_t depthLoadOp;
  uint32_t depthStoreOp;
  // A float between 0 and 1. Zero is the near end of the usual range, so a test that keeps nearer
  // pixels needs 1 here, or nothing would pass.
  float depthClearValue;
  uint32_t depthReadOnly;
  uint32_t stencilLoadOp;
  uint32_t stencilStoreOp;
  uint32_t stencilClearValue;
  uint32_t stencilReadOnly;
};
static_assert(sizeof(WGPURenderPassDepthStencilAttachment) == 48);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, nextInChain) == 0);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, view) == 8);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, depthLoadOp) == 16);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, depthStoreOp) == 20);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, depthClearValue) == 24);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, depthReadOnly) == 28);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, stencilLoadOp) == 32);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, stencilStoreOp) == 36);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, stencilClearValue) == 40);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, stencilReadOnly) == 44);

// Has the GPU write a timestamp as the pass begins and another as it ends. With indices 0 and 1,
// the pass took result 1 minus result 0, in nanoseconds. The indices must differ, and 0xFFFFFFFF
// leaves one of them out.
struct WGPUPassTimestampWrites {
  WGPUChainedStruct* nextInChain;
  WGPUQuerySet querySet;
  uint32_t beginningOfPassWriteIndex;
  uint32_t endOfPassWriteIndex;
};
static_assert(sizeof(WGPUPassTimestampWrites) == 24);
static_assert(offsetof(WGPUPassTimestampWrites, nextInChain) == 0);
static_assert(offsetof(WGPUPassTimestampWrites, querySet) == 8);
static_assert(offsetof(WGPUPassTimestampWrites, beginningOfPassWriteIndex) == 16);
static_assert(offsetof(WGPUPassTimestampWrites, endOfPassWriteIndex) == 20);

// A compute pass has no attachments, so the timestamps are its only option; null turns them off.
struct WGPUComputePassDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUPassTimestampWrites* timestampWrites;
};
static_assert(sizeof(WGPUComputePassDescriptor) == 32);
static_assert(offsetof(WGPUComputePassDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUComputePassDescriptor, label) == 8);
static_assert(offsetof(WGPUComputePassDescriptor, timestampWrites) == 24);

// The buffer end of a copy. The layout is embedded first and the handle follows at 16, with no
// chain pointer. The buffer needs the copy source or copy destination usage, depending on the
// direction.
struct WGPUTexelCopyBufferInfo {
  WGPUTexelCopyBufferLayout layout;
  WGPUBuffer buffer;
};
static_assert(sizeof(WGPUTexelCopyBufferInfo) == 24);
static_assert(offsetof(WGPUTexelCopyBufferInfo, layout) == 0);
static_assert(offsetof(WGPUTexelCopyBufferInfo, buffer) == 16);

struct WGPUCommandBufferDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
static_assert(sizeof(WGPUCommandBufferDescriptor) == 24);
static_assert(offsetof(WGPUCommandBufferDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPUCommandBufferDescriptor, label) == 8);

// Sets the size, format and pacing of the images a surface hands out. It has to be applied before
// the first image is requested and again when the window changes size or an image comes back
// outdated. Width and height must not be zero, as they can be for a minimised window. Four padding
// bytes after format align usage to 24.
struct WGPUSurfaceConfiguration {
  WGPUChainedStruct* nextInChain;
  WGPUDevice device;
  uint32_t format;
  uint64_t usage;
  uint32_t width;
  uint32_t height;
  size_t viewFormatCount;
  uint32_t* viewFormats;
  uint32_t alphaMode;
  uint32_t presentMode;
};
static_assert(sizeof(WGPUSurfaceConfiguration) == 64);
static_assert(offsetof(WGPUSurfaceConfiguration, nextInChain) == 0);
static_assert(offsetof(WGPUSurfaceConfiguration, device) == 8);
static_assert(offsetof(WGPUSurfaceConfiguration, format) == 16);
static_assert(offsetof(WGPUSurfaceConfiguration, usage) == 24);
static_assert(offsetof(WGPUSurfaceConfiguration, width) == 32);
static_assert(offsetof(WGPUSurfaceConfiguration, height) == 36);
static_assert(offsetof(WGPUSurfaceConfiguration, viewFormatCount) == 40);
static_assert(offsetof(WGPUSurfaceConfiguration, viewFormats) == 48);
static_assert(offsetof(WGPUSurfaceConfiguration, alphaMode) == 56);
static_assert(offsetof(WGPUSurfaceConfiguration, presentMode) == 60);

// Filled in by wgpuSurfaceGetCurrentTexture. Check status with surface_texture_usable before
// touching texture. The caller receives a reference to the texture and has to release it.
struct WGPUSurfaceTexture {
  WGPUChainedStruct* nextInChain;
  WGPUTexture texture;
  uint32_t status;
};
static_assert(sizeof(WGPUSurfaceTexture) == 24);
static_assert(offsetof(WGPUSurfaceTexture, nextInChain) == 0);
static_assert(offsetof(WGPUSurfaceTexture, texture) == 8);
static_assert(offsetof(WGPUSurfaceTexture, status) == 16);

// Three counted arrays that the library allocates, so read or copy them before
// wgpuSurfaceCapabilitiesFreeMembers. Choose the format, present mode and alpha mode of a
// WGPUSurfaceConfiguration from these lists, as a value outside them is rejected.
struct WGPUSurfaceCapabilities {
  WGPUChainedStruct* nextInChain;
  uint64_t usages;
  size_t formatCount;
  uint32_t* formats;
  size_t presentModeCount;
  uint32_t* presentModes;
  size_t alphaModeCount;
  uint32_t* alphaModes;
};
static_assert(sizeof(WGPUSurfaceCapabilities) == 64);
static_assert(offsetof(WGPUSurfaceCapabilities, nextInChain) == 0);
static_assert(offsetof(WGPUSurfaceCapabilities, usages) == 8);
static_assert(offsetof(WGPUSurfaceCapabilities, formatCount) == 16);
static_assert(offsetof(WGPUSurfaceCapabilities, formats) == 24);
static_assert(offsetof(WGPUSurfaceCapabilities, presentModeCount) == 32);
static_assert(offsetof(WGPUSurfaceCapabilities, presentModes) == 40);
static_assert(offsetof(WGPUSurfaceCapabilities, alphaModeCount) == 48);
static_assert(offsetof(WGPUSurfaceCapabilities, alphaModes) == 56);

// The fences and signaledValues arrays run in parallel and share fenceCount: fence i is finished
// once it reaches signaledValues[i]. Four padding bytes after initialized align the count to 16.
struct WGPUSharedBufferMemoryEndAccessState {
  WGPUChainedStruct* nextInChain;
  uint32_t initialized;
  size_t fenceCount;
  WGPUSharedFence* fences;
  uint64_t* signaledValues;
};
static_assert(sizeof(WGPUSharedBufferMemoryEndAccessState) == 40);
static_assert(offsetof(WGPUSharedBufferMemoryEndAccessState, nextInChain) == 0);
static_assert(offsetof(WGPUSharedBufferMemoryEndAccessState, initialized) == 8);
static_assert(offsetof(WGPUSharedBufferMemoryEndAccessState, fenceCount) == 16);
static_assert(offsetof(WGPUSharedBufferMemoryEndAccessState, fences) == 24);
static_assert(offsetof(WGPUSharedBufferMemoryEndAccessState, signaledValues) == 32);

// Same fields and offsets as the buffer variant above, kept as a type of its own so that the two
// cannot be mixed up.
struct WGPUSharedTextureMemoryEndAccessState {
  WGPUChainedStruct* nextInChain;
  uint32_t initialized;
  size_t fenceCount;
  WGPUSharedFence* fences;
  uint64_t* signaledValues;
};
static_assert(sizeof(WGPUSharedTextureMemoryEndAccessState) == 40);
static_assert(offsetof(WGPUSharedTextureMemoryEndAccessState, nextInChain) == 0);
static_assert(offsetof(WGPUSharedTextureMemoryEndAccessState, initialized) == 8);
static_assert(offsetof(WGPUSharedTextureMemoryEndAccessState, fenceCount) == 16);
static_assert(offsetof(WGPUSharedTextureMemoryEndAccessState, fences) == 24);
static_assert(offsetof(WGPUSharedTextureMemoryEndAccessState, signaledValues) == 32);

struct WGPURenderBundleDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
static_assert(sizeof(WGPURenderBundleDescriptor) == 24);
static_assert(offsetof(WGPURenderBundleDescriptor, nextInChain) == 0);
static_assert(offsetof(WGPURenderBundleDescriptor, label) == 8);


// Chained source records that the build's struct list does not carry.
struct WGPUShaderSourceWGSL {
  // Must stay the first member. The descriptor points to this header, and the library turns that
  // address back into the whole record once it has read sType, here kSTypeShaderSourceWGSL.
  WGPUChainedStruct chain;
  // Refers to the text without owning it, so the string must live until
  // wgpuDeviceCreateShaderModule returns.
  WGPUStringView code;
};
static_assert(sizeof(WGPUShaderSourceWGSL) == 32);

// Links a surface to an X11 window and needs sType kSTypeSurfaceSourceXlibWindow. The display
// connection must stay open for as long as the surface is in use.
struct WGPUSurfaceSourceXlibWindow {
  WGPUChainedStruct chain;
  void* display;
  // An X11 window is a number and not a pointer, so it is stored as an integer of fixed width.
  uint64_t window;
};
static_assert(sizeof(WGPUSurfaceSourceXlibWindow) == 32);

// Needs sType kSTypeSurfaceSourceWindowsHWND. The two handles are both void*, so the compiler will
// not notice if they are swapped: the module instance comes first, then the window.
struct WGPUSurfaceSourceWindowsHWND {
  WGPUChainedStruct chain;
  void* hinstance;
  void* hwnd;
};
static_assert(sizeof(WGPUSurfaceSourceWindowsHWND) == 32);

// Needs sType kSTypeSurfaceSourceWaylandSurface. It has the same size as the Xlib record, so a
// wrong sType would make the library take one kind of handle for the other. The offset checks
// guard the order of the two untyped pointers.
struct WGPUSurfaceSourceWaylandSurface {
  WGPUChainedStruct chain;
  void* display;
  void* surface;
};
static_assert(sizeof(WGPUSurfaceSourceWaylandSurface) == 32);
static_assert(offsetof(WGPUSurfaceSourceWaylandSurface, display) == 16);
static_assert(offsetof(WGPUSurfaceSourceWaylandSurface, surface) == 24);

// Needs sType kSTypeSurfaceSourceMetalLayer. It takes the layer itself and not the window or view
// that contains it; with one pointer after the header the size is 16 + 8 = 24.
struct WGPUSurfaceSourceMetalLayer {
  WGPUChainedStruct chain;
  void* layer;
};
static_assert(sizeof(WGPUSurfaceSourceMetalLayer) == 24);
static_assert(offsetof(WGPUSurfaceSourceMetalLayer, layer) == 16);

// The logging callback record has no mode field.
struct WGPULoggingCallbackInfo {
  // Without a mode the callback follows at 8, so the record takes 32 bytes and not 40. It is given
  // by value to wgpuDeviceSetLoggingCallback, and since messages may come at any time, the
  // userdata must live as long as the device.
  WGPUChainedStruct* nextInChain;
  void* callback;
  void* userdata1;
  void* userdata2;
};
static_assert(sizeof(WGPULoggingCallbackInfo) == 32);

}  // extern "C"

// Enum values of this binary (never another header's numbering).
namespace wgpu_enum {
// Success is 1 and not 0, so compare with this name; a test for zero would read the result
// backwards.
constexpr uint32_t kStatusSuccess = 1;
// All three outcomes are nonzero, so treating the result of wgpuInstanceWaitAny as a bool would
// take a timeout for success.
constexpr uint32_t kWaitSuccess = 1, kWaitTimedOut = 2, kWaitError = 3;
// Reported to the map callback. Only the first value means that there is memory to read or write;
// the others end the request without a mapping.
constexpr uint32_t kMapSuccess = 1, kMapCallbackCancelled = 2, kMapError = 3, kMapAborted = 4;
// Values for backendType, both in a request and in WGPUAdapterInfo. They are plain numbers with
// gaps and not bits, so they cannot be combined.
constexpr uint32_t kBackendNull = 1, kBackendD3D12 = 4, kBackendVulkan = 6, kBackendOpenGLES = 8;
constexpr uint32_t kAdapterCpu = 3;
// The level asked for in WGPURequestAdapterOptions. Compatibility accepts older graphics
// interfaces in exchange for a reduced feature set.
constexpr uint32_t kFeatureLevelCompatibility = 1, kFeatureLevelCore = 2;
// Has to be offered by the adapter and listed in requiredFeatures before a query set of type
// kQueryTimestamp can be created.
constexpr uint32_t kFeatureTimestampQuery = 3;
// Each value belongs to exactly one source record and goes into its chain.sType. The compiler does
// not link the two, so keep the pairs together when adding a record.
constexpr uint32_t kSTypeShaderSourceWGSL = 2, kSTypeSurfaceSourceWindowsHWND = 5, kSTypeSurfaceSourceXlibWindow = 6;
constexpr uint32_t kSTypeSurfaceSourceMetalLayer = 4, kSTypeSurfaceSourceWaylandSurface = 7;
// Bits to be combined with or. A buffer for reading results back takes kBufferMapRead |
// kBufferCopyDst = 1 + 8 = 9; a storage buffer that is also filled and copied from takes 128 + 8 +
// 4 = 140. Map read may be joined only by copy destination, and map write only by copy source, so
// GPU results reach the program through a second buffer.
constexpr uint64_t kBufferMapRead = 1, kBufferMapWrite = 2, kBufferCopySrc = 4, kBufferCopyDst = 8,
                   kBufferUniform = 64, kBufferStorage = 128, kBufferQueryResolve = 512;
// The mode argument of wgpuBufferMapAsync. The numbers equal the map usage bits above, but they
// answer another question: the usage says what is allowed, the mode what is wanted now, and the
// buffer needs the matching usage.
constexpr uint64_t kMapModeRead = 1, kMapModeWrite = 2;
// Both take 4 bytes per texel and differ only in channel order, so a mix-up raises no size error
// and shows as red and blue exchanged.
constexpr uint32_t kTextureRGBA8Unorm = 0x12, kTextureBGRA8Unorm = 0x17;
// Fifo waits for the display and is supported by every surface, which makes it the fallback; look
// for the others in WGPUSurfaceCapabilities before asking for them.
constexpr uint32_t kPresentFifo = 1, kPresentFifoRelaxed = 2, kPresentImmediate = 3, kPresentMailbox = 4;
// What wgpuSurfaceGetCurrentTexture reports; only the two successes carry a
// texture that may be drawn and presented.
constexpr uint32_t kSurfaceTextureOptimal = 1, kSurfaceTextureSuboptimal = 2, kSurfaceTextureTimeout = 3,
                   kSurfaceTextureOutdated = 4, kSurfaceTextureLost = 5, kSurfaceTextureError = 6;
// Suboptimal counts as usable because the image can still be shown, although the surface no longer
// fits the window perfectly. Any other number gives false, zero and unknown values included:
// status 2 returns true and status 4 returns false.
constexpr bool surface_texture_usable(uint32_t status) {
  return status == kSurfaceTextureOptimal || status == kSurfaceTextureSuboptimal;
}
// Bits of a separate set from the buffer usages, although some numbers coincide: 4 is a shader
// binding here and a copy source there. An image that is drawn to and then read back takes 16 + 1
// = 17.
constexpr uint64_t kTextureUsageCopySrc = 1, kTextureUsageCopyDst = 2, kTextureUsageTextureBinding = 4,
                   kTextureUsageStorageBinding = 8, kTextureUsageRenderAttachment = 16;
// Belongs in the dimension field of WGPUTextureDescriptor; array textures use it too, with the
// layer count in the size.
constexpr uint32_t kTextureDimension2D = 2;
// Being zero, it is what a zero-filled surface configuration already selects.
constexpr uint32_t kCompositeAlphaAuto = 0;
// Neither value is zero, so a zero-filled colour attachment must have both set. Without the store
// operation the drawn image would not be kept after the pass.
constexpr uint32_t kLoadOpClear = 2, kStoreOpStore = 1;
// All bits set, because 0 is a real slice number and could not stand for none.
constexpr uint32_t kDepthSliceUndefined = 0xFFFFFFFFu;
// Each group of three vertices forms its own triangle, so a draw of 6 vertices gives 2 triangles.
constexpr uint32_t kPrimitiveTriangleList = 4;
// One bit each for red, green, blue and alpha: 1 + 2 + 4 + 8 = 15.
constexpr uint64_t kColorWriteAll = 0xF;
constexpr uint32_t kQueryTimestamp = 2;
// Says when a callback may run: only inside wgpuInstanceWaitAny for its future, also inside
// wgpuInstanceProcessEvents, or at any time and perhaps on another thread. With the last one the
// callback must guard any state it shares. With the first, a program that never waits on the
// future never sees the callback.
constexpr uint32_t kCallbackWaitAnyOnly = 1, kCallbackAllowProcessEvents = 2, kCallbackAllowSpontaneous = 3;
// Bits for the visibility field, so a slot used by both drawing stages takes 1 + 2 = 3 and one
// used by all three takes 7.
constexpr uint64_t kShaderStageVertex = 1, kShaderStageFragment = 2, kShaderStageCompute = 4;
// The type must agree with the shader's declaration: var<storage, read> needs the read-only value
// and var<storage, read_write> the plain storage one. None of them is zero, so a zeroed buffer
// part marks a slot that holds something else.
constexpr uint32_t kBufferBindingUniform = 2, kBufferBindingStorage = 3, kBufferBindingReadOnlyStorage = 4;
}  // namespace wgpu_enum
