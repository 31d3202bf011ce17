/*
 * Fakes a WebGPU function table that logs calls by name with their numeric arguments and hands out
 * invented handles. The table's entries are captureless lambdas, so the log, the handle counter
 * and the waiting callbacks live in one global Spy. Map and work-done callbacks are queued when
 * requested and run from ProcessEvents. A test calls install() first, drives the renderer, and
 * then inspects the log through count() and calls_named().
 */
#include "tests/gpu/gpu_spy_layer.h"

namespace gpuspy {

namespace {

Spy g_spy;
ps2::gpu::WebGpuApi g_api;

// With record off only the log stops; handles still advance and callbacks still queue.
void note(const char* name, std::vector<uint64_t> args = {}) {
  if (g_spy.record) g_spy.calls.push_back({name, std::move(args)});
}

template <typename T>
T fresh() {
  // The counter moves before use, so from 0x10000 the first handle is 0x10010, then 0x10020.
  // Handles are non-null, distinct between resets, and must not be dereferenced.
  return reinterpret_cast<T>(handle_of(g_spy.next_handle += 0x10));
}

using MapFn = void (*)(uint32_t, WGPUStringView, void*, void*);

void deliver() {
  // The lists stay untouched, so a test can hold callbacks back and release them with a later
  // poll.
  if (!g_spy.deliver_on_poll) return;
  // The list is emptied before the callbacks run, so a map requested from inside one waits for the
  // next poll instead of growing the vector being walked.
  auto maps = std::move(g_spy.pending_maps);
  g_spy.pending_maps.clear();
  for (auto& m : maps)
    reinterpret_cast<MapFn>(m.info.callback)(g_spy.map_status, WGPUStringView{nullptr, 0}, m.info.userdata1,
                                             m.info.userdata2);
  // Taken after the map callbacks have run, so a work-done request made by one of them is answered
  // in this same poll. These get success regardless of map_status.
  auto done = std::move(g_spy.pending_done);
  g_spy.pending_done.clear();
  for (auto& d : done)
    reinterpret_cast<MapFn>(d.callback)(wgpu_enum::kStatusSuccess, WGPUStringView{nullptr, 0}, d.userdata1,
                                        d.userdata2);
}

// Only the functions assigned here have a fake; a renderer path that calls another needs one
// added. The order of the noted arguments is what tests index by, so keep it stable.
void build() {
  auto& a = g_api;
  a.wgpuInstanceProcessEvents = [](WGPUInstance) {
    note("ProcessEvents");
    deliver();
  };
  a.wgpuDeviceCreateBuffer = [](WGPUDevice, const WGPUBufferDescriptor* d) {
    WGPUBuffer b = fresh<WGPUBuffer>();
    note("CreateBuffer", {d->size, d->usage, value_of(b)});
    return b;
  };
  a.wgpuBufferRelease = [](WGPUBuffer b) { note("BufferRelease", {value_of(b)}); };
  a.wgpuDeviceCreateBindGroup = [](WGPUDevice, const WGPUBindGroupDescriptor* d) {
    WGPUBindGroup g = fresh<WGPUBindGroup>();
    std::vector<uint64_t> args{value_of(g)};
    // After the handle comes one binding size per entry, in entry order.
    for (size_t i = 0; i < d->entryCount; ++i) args.push_back(d->entries[i].size);
    note("CreateBindGroup", args);
    return g;
  };
  a.wgpuBindGroupRelease = [](WGPUBindGroup g) { note("BindGroupRelease", {value_of(g)}); };
  // Logs where and how much was written, not the contents.
  a.wgpuQueueWriteBuffer = [](WGPUQueue, WGPUBuffer b, uint64_t off, const void*, size_t n) {
    note("WriteBuffer", {value_of(b), off, n});
  };
  a.wgpuDeviceCreateCommandEncoder = [](WGPUDevice, const WGPUCommandEncoderDescriptor*) {
    note("CreateEncoder");
    return fresh<WGPUCommandEncoder>();
  };
  a.wgpuCommandEncoderBeginComputePass = [](WGPUCommandEncoder, const WGPUComputePassDescriptor* d) {
    // The first argument tells whether timestamps were asked for; without them the two indices
    // read 0.
    const auto* t = d ? d->timestampWrites : nullptr;
    note("BeginComputePass", {t ? 1u : 0u, t ? t->beginningOfPassWriteIndex : 0u, t ? t->endOfPassWriteIndex : 0u});
    return fresh<WGPUComputePassEncoder>();
  };
  a.wgpuComputePassEncoderSetPipeline = [](WGPUComputePassEncoder, WGPUComputePipeline p) {
    note("SetPipeline", {value_of(p)});
  };
  a.wgpuComputePassEncoderSetBindGroup = [](WGPUComputePassEncoder, uint32_t i, WGPUBindGroup g, size_t n,
                                            const uint32_t* offs) {
    // Of the dynamic offsets only the first is kept, with 0 when there are none.
    note("SetBindGroup", {i, value_of(g), n, n ? offs[0] : 0u});
  };
  a.wgpuComputePassEncoderDispatchWorkgroups = [](WGPUComputePassEncoder, uint32_t x, uint32_t y, uint32_t z) {
    note("Dispatch", {x, y, z});
  };
  a.wgpuComputePassEncoderEnd = [](WGPUComputePassEncoder) { note("EndPass"); };
  a.wgpuComputePassEncoderRelease = [](WGPUComputePassEncoder) {};
  a.wgpuCommandEncoderResolveQuerySet = [](WGPUCommandEncoder, WGPUQuerySet q, uint32_t first, uint32_t n,
                                           WGPUBuffer b, uint64_t off) {
    note("ResolveQuerySet", {value_of(q), first, n, value_of(b), off});
  };
  a.wgpuCommandEncoderCopyBufferToBuffer = [](WGPUCommandEncoder, WGPUBuffer s, uint64_t so, WGPUBuffer d,
                                              uint64_t dof, uint64_t n) {
    note("CopyBufferToBuffer", {value_of(s), so, value_of(d), dof, n});
  };
  a.wgpuCommandEncoderFinish = [](WGPUCommandEncoder, const WGPUCommandBufferDescriptor*) {
    note("Finish");
    return fresh<WGPUCommandBuffer>();
  };
  a.wgpuCommandEncoderRelease = [](WGPUCommandEncoder) {};
  a.wgpuCommandBufferRelease = [](WGPUCommandBuffer) {};
  a.wgpuQueueSubmit = [](WGPUQueue, size_t n, const WGPUCommandBuffer*) { note("Submit", {n}); };
  a.wgpuBufferMapAsync = [](WGPUBuffer b, uint64_t mode, size_t off, size_t n, WGPUBufferMapCallbackInfo info) {
    note("MapAsync", {value_of(b), mode, off, n});
    g_spy.pending_maps.push_back({b, info});
    return WGPUFuture{1};
  };
  a.wgpuBufferGetConstMappedRange = [](WGPUBuffer b, size_t off, size_t n) -> const void* {
    note("GetMappedRange", {value_of(b), off, n});
    // Ignores buffer, offset and length, so a test must put at least n bytes into mapped before
    // the renderer reads them.
    return g_spy.mapped.data();
  };
  a.wgpuBufferUnmap = [](WGPUBuffer b) { note("Unmap", {value_of(b)}); };
  a.wgpuDeviceCreateQuerySet = [](WGPUDevice, const WGPUQuerySetDescriptor* d) {
    WGPUQuerySet q = fresh<WGPUQuerySet>();
    note("CreateQuerySet", {d->type, d->count, value_of(q)});
    return q;
  };
  a.wgpuQueueOnSubmittedWorkDone = [](WGPUQueue, WGPUQueueWorkDoneCallbackInfo info) {
    note("OnSubmittedWorkDone");
    g_spy.pending_done.push_back(info);
    return WGPUFuture{2};
  };
}

}  // namespace

// reset() assigns into the same object, so a reference kept from here stays valid, though its
// contents start over.
Spy& spy() { return g_spy; }

void reset() {
  // Drops waiting callbacks without calling them and restarts the handle counter.
  g_spy = Spy{};
  build();
}

const ps2::gpu::WebGpuApi& api() { return g_api; }

void install(ps2::gpu::GpuDevice& d) {
  // Must come before the handles below are drawn: a reset afterwards would hand out the same
  // values again and clear the log.
  reset();
  d.api = &g_api;
  d.instance = fresh<WGPUInstance>();
  d.device = fresh<WGPUDevice>();
  d.queue = fresh<WGPUQueue>();
  d.bind_layout = fresh<WGPUBindGroupLayout>();
  d.pipeline_layout = fresh<WGPUPipelineLayout>();
  for (auto& p : d.pipelines) p = fresh<WGPUComputePipeline>();
  d.decode_batch = fresh<WGPUComputePipeline>();
  d.scale = 1;
  d.sizes = ps2::gpu::gpu_sizes(1);
  d.vram = fresh<WGPUBuffer>();
  d.scratch = fresh<WGPUBuffer>();
  d.readback = fresh<WGPUBuffer>();
  d.readback_size = d.sizes.readback_bytes;
  d.mode = 1;
}

// Matches the short names given to note(), such as "WriteBuffer", exactly; a misspelt name simply
// counts 0.
size_t count(const std::string& name) {
  size_t n = 0;
  for (const auto& c : g_spy.calls) n += c.name == name;
  return n;
}

// Returns copies in call order, which outlive a later reset().
std::vector<Call> calls_named(const std::string& name) {
  std::vector<Call> out;
  for (const auto& c : g_spy.calls)
    if (c.name == name) out.push_back(c);
  return out;
}

}  // namespace gpuspy
