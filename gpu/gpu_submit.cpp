// Operation order, encoding of the dispatch list into one compute pass,
// submission, waits and the cheap GPU-time sample.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_present.h"
#include "runtime/cost.h"

namespace ps2::gpu {

using namespace wgpu_enum;

namespace {

constexpr u32 kProfileQueries = 4096;
// Room for one 8-byte timestamp per query: 4096 * 8 = 32768. A timed dispatch uses two queries.
constexpr u64 kProfileBufferBytes = 32768;

GpuSubmitListener g_submit_listener = nullptr;

// Sits on the stack of the function that waits, and the map callback writes through a pointer to
// it, so the wait must end before that function returns.
struct MapWait {
  bool done = false;
  uint32_t status = 0;
};

// The status is stored before `done`, because the waiting side reads it as soon as `done` is set.
// Ends the request opened with gpu_request_begin.
void on_map_done(uint32_t status, WGPUStringView, void* u1, void*) {
  auto* w = static_cast<MapWait*>(u1);
  w->status = status;
  w->done = true;
  gpu_request_end();
}

// On success `ts_pending` stays set: the buffer is still mapped until submit_normal reads and
// unmaps it. A failure clears it, so that a later submission can measure again.
void on_time_mapped(uint32_t status, WGPUStringView, void*, void*) {
  GpuDevice& d = gpu_device();
  if (status == kMapSuccess) {
    d.ts_ready = true;
  } else {
    d.ts_pending = false;  // that sample is lost
  }
  gpu_request_end();
}

WGPUBuffer make_buffer(GpuDevice& d, u64 size, u64 usage) {
  WGPUBufferDescriptor b{};
  b.usage = usage;
  b.size = size;
  return d.api->wgpuDeviceCreateBuffer(d.device, &b);
}

// The pipeline a record runs: decodes with z >= 2 take `decode_batch`.
WGPUComputePipeline pipeline_of(const GpuDevice& d, const GpuDispatch& r) {
  if (r.pipeline == kPipeDecode && r.z >= 2 && d.decode_batch) return d.decode_batch;
  if (r.pipeline < 0 || r.pipeline >= kPipeCount) return nullptr;
  return d.pipelines[r.pipeline];
}

const char* pipeline_name(const GpuDispatch& r) {
  if (r.pipeline == kPipeDecode && r.z >= 2) return kGpuDecodeBatchName;
  if (r.pipeline < 0 || r.pipeline >= kPipeCount) return "?";
  return kGpuPipelineNames[r.pipeline];
}

// The lists restart at zero after every submission, so both buffers are rewritten from offset 0.
// Queue writes land before command buffers submitted later, so the dispatches see this data.
void write_arenas(GpuDevice& d) {
  gpu_rebind();
  const WebGpuApi& a = *d.api;
  if (!d.data_words.empty()) a.wgpuQueueWriteBuffer(d.queue, d.data, 0, d.data_words.data(), d.data_words.size() * 4);
  if (!d.params_list.empty())
    a.wgpuQueueWriteBuffer(d.queue, d.params, 0, d.params_list.data(), d.params_list.size() * sizeof(GpuParams));
}

// Binding survives pipeline changes within a pass (one layout for all), so
// a dispatch on the slot already bound skips the call; `bound` is the
// offset bound in this pass, ~0 for none.
void encode_dispatch(GpuDevice& d, WGPUComputePassEncoder pass, const GpuDispatch& r, uint64_t& bound) {
  const WebGpuApi& a = *d.api;
  // Parameter blocks lie back to back, so a slot number becomes a byte offset: slot 3 starts at
  // 768. This holds only while GpuParams is 256 bytes.
  const uint32_t offset = r.slot * 256;
  if (bound != offset) {
    a.wgpuComputePassEncoderSetBindGroup(pass, 0, d.bind_group, 1, &offset);
    bound = offset;
  }
  a.wgpuComputePassEncoderDispatchWorkgroups(pass, r.x, r.y, r.z);
}

bool profiling_now(const GpuDevice& d, WGPUTextureView view) {
  return !view && d.profile_file && d.timestamps && d.frame_counter >= d.profile_first &&
         d.frame_counter < d.profile_end;
}

// Gives each dispatch a pass of its own, since timestamps are taken at pass boundaries, then
// blocks until the times are back and writes one text line per timed dispatch.
void submit_profiled(GpuDevice& d) {
  const WebGpuApi& a = *d.api;
  if (!d.prof_set) {
    WGPUQuerySetDescriptor qd{};
    qd.type = kQueryTimestamp;
    qd.count = kProfileQueries;
    d.prof_set = a.wgpuDeviceCreateQuerySet(d.device, &qd);
    d.prof_resolve = make_buffer(d, kProfileBufferBytes, kBufferQueryResolve | kBufferCopySrc);
    d.prof_read = make_buffer(d, kProfileBufferBytes, kBufferMapRead | kBufferCopyDst);
  }
  write_arenas(d);
  WGPUCommandEncoder enc = a.wgpuDeviceCreateCommandEncoder(d.device, nullptr);
  const size_t n = d.dispatch_list.size();
  // Dispatches past the limit still run, but without timestamps and without a line in the file.
  const u32 timed = static_cast<u32>(n < kGpuProfileMaxTimed ? n : kGpuProfileMaxTimed);
  for (size_t i = 0; i < n; ++i) {
    const GpuDispatch& r = d.dispatch_list[i];
    // Dispatch i owns queries 2i and 2i + 1, so dispatch 5 writes its begin to 10 and its end to
    // 11.
    WGPUPassTimestampWrites tw{nullptr, d.prof_set, static_cast<uint32_t>(2 * i), static_cast<uint32_t>(2 * i + 1)};
    WGPUComputePassDescriptor pd{};
    if (i < timed) pd.timestampWrites = &tw;
    WGPUComputePassEncoder pass = a.wgpuCommandEncoderBeginComputePass(enc, &pd);
    if (WGPUComputePipeline p = pipeline_of(d, r)) a.wgpuComputePassEncoderSetPipeline(pass, p);
    // A new pass starts with no bind group, so nothing carries over from the previous dispatch.
    uint64_t bound = ~0ull;
    encode_dispatch(d, pass, r, bound);
    a.wgpuComputePassEncoderEnd(pass);
    a.wgpuComputePassEncoderRelease(pass);
  }
  if (timed) {
    // Query results cannot be resolved straight into a mappable buffer, hence the copy through
    // `prof_resolve`. Each dispatch takes 16 bytes: three of them give 6 queries and 48 bytes.
    a.wgpuCommandEncoderResolveQuerySet(enc, d.prof_set, 0, 2 * timed, d.prof_resolve, 0);
    a.wgpuCommandEncoderCopyBufferToBuffer(enc, d.prof_resolve, 0, d.prof_read, 0, u64{timed} * 16);
  }
  WGPUCommandBuffer cmd = a.wgpuCommandEncoderFinish(enc, nullptr);
  a.wgpuQueueSubmit(d.queue, 1, &cmd);
  a.wgpuCommandBufferRelease(cmd);
  a.wgpuCommandEncoderRelease(enc);
  if (!timed) return;

  MapWait w;
  gpu_request_begin();
  a.wgpuBufferMapAsync(d.prof_read, kMapModeRead, 0, size_t{timed} * 16,
                       WGPUBufferMapCallbackInfo{nullptr, kCallbackAllowProcessEvents,
                                                 reinterpret_cast<void*>(&on_map_done), &w, nullptr});
  gpu_poll_until(w.done);
  if (w.status != kMapSuccess) return;
  const auto* ticks = static_cast<const u64*>(a.wgpuBufferGetConstMappedRange(d.prof_read, 0, size_t{timed} * 16));
  for (u32 i = 0; ticks && i < timed; ++i) {
    const GpuDispatch& r = d.dispatch_list[i];
    const u64 t0 = ticks[2 * i], t1 = ticks[2 * i + 1];
    // Frame, dispatch index, pipeline name, ticks and the x and y group counts, then the values
    // recorded for that index. A pair that does not increase prints 0 instead of a wrapped
    // unsigned difference.
    std::fprintf(d.profile_file, "%llu %u %s %llu %u %u", static_cast<unsigned long long>(d.frame_counter), i,
                 pipeline_name(r), static_cast<unsigned long long>(t1 > t0 ? t1 - t0 : 0), r.x, r.y);
    for (const auto& rec : d.profile_records) {
      if (rec.first != i) continue;
      for (u32 v : rec.second) std::fprintf(d.profile_file, " %u", v);
      break;
    }
    std::fputc('\n', d.profile_file);
  }
  a.wgpuBufferUnmap(d.prof_read);
}

// Runs the whole list in one pass, timed as a unit when no earlier sample is outstanding, and
// draws to `view` in the same command buffer if there is one.
void submit_normal(GpuDevice& d, WGPUTextureView view) {
  const WebGpuApi& a = *d.api;
  write_arenas(d);

  // Read the previous pair when it has arrived; measure only with none in flight.
  if (d.ts_ready) {
    if (const auto* t = static_cast<const u64*>(a.wgpuBufferGetConstMappedRange(d.ts_read, 0, 16))) {
      if (t[1] > t[0]) {
        d.ts_ticks += t[1] - t[0];
        ++d.ts_samples;
      }
    }
    // Must come before the encoding below: a buffer that is still mapped cannot be the target of a
    // submitted copy.
    a.wgpuBufferUnmap(d.ts_read);
    d.ts_ready = d.ts_pending = false;
  }
  const bool measure = d.timestamps && !d.ts_pending;

  WGPUCommandEncoder enc = a.wgpuDeviceCreateCommandEncoder(d.device, nullptr);
  WGPUPassTimestampWrites tw{nullptr, d.ts_set, 0, 1};
  WGPUComputePassDescriptor pd{};
  if (measure) pd.timestampWrites = &tw;
  WGPUComputePassEncoder pass = a.wgpuCommandEncoderBeginComputePass(enc, &pd);
  ++d.stats.submits;
  if (!d.dispatch_list.empty()) ++d.stats.compute_submits;
  WGPUComputePipeline current = nullptr;
  uint64_t bound = ~0ull;
  for (const GpuDispatch& r : d.dispatch_list) {
    // Counted by the recorded index, so batched decodes count under the ordinary decode pipeline.
    if (r.pipeline >= 0 && r.pipeline < kPipeCount) ++d.stats.dispatches[r.pipeline];
    WGPUComputePipeline p = pipeline_of(d, r);
    if (!p) continue;
    if (p != current) {
      a.wgpuComputePassEncoderSetPipeline(pass, p);
      current = p;
    }
    encode_dispatch(d, pass, r, bound);
  }
  a.wgpuComputePassEncoderEnd(pass);
  a.wgpuComputePassEncoderRelease(pass);
  if (measure) {
    a.wgpuCommandEncoderResolveQuerySet(enc, d.ts_set, 0, 2, d.ts_resolve, 0);
    a.wgpuCommandEncoderCopyBufferToBuffer(enc, d.ts_resolve, 0, d.ts_read, 0, 16);
  }
  // Encoded after the compute pass has ended, so the blit sees what the dispatches wrote.
  if (view) gpu_encode_blit(enc, view);
  WGPUCommandBuffer cmd = a.wgpuCommandEncoderFinish(enc, nullptr);
  a.wgpuQueueSubmit(d.queue, 1, &cmd);
  a.wgpuCommandBufferRelease(cmd);
  a.wgpuCommandEncoderRelease(enc);
  if (measure) {
    // Set only after the submission, as a buffer with a map request outstanding may not be used by
    // submitted commands.
    d.ts_pending = true;
    gpu_request_begin();
    a.wgpuBufferMapAsync(d.ts_read, kMapModeRead, 0, 16,
                         WGPUBufferMapCallbackInfo{nullptr, kCallbackAllowProcessEvents,
                                                   reinterpret_cast<void*>(&on_time_mapped), nullptr, nullptr});
  }
  gpu_device_poll(false);
}

}  // namespace

// The returned slot is valid only until the next submission empties the list, so the dispatch
// using it has to be pushed before then.
u32 gpu_push_params(const GpuParams& p) {
  GpuDevice& d = gpu_device();
  d.params_list.push_back(p);
  return static_cast<u32>(d.params_list.size() - 1);
}

void gpu_push_dispatch(const GpuDispatch& r) { gpu_device().dispatch_list.push_back(r); }

// Queues an operation, flushing the pending primitives first if their order matters. Without an
// overlap the batch stays open and can go on growing.
void gpu_push_op(const GpuOp& op) {
  GpuDevice& d = gpu_device();
  const GpuBatch& b = gpu_batch();
  if (!b.empty()) {
    // An op that writes what pending primitives draw to or read first lets
    // them finish.
    gpu_update_target_spans();
    // The depth span counts only when the batch tests or writes depth; otherwise an overlap there
    // is harmless.
    bool flush = gpu_spans_overlap(op.start, op.end, b.frame_span.start, b.frame_span.end) ||
                 ((b.tests_z || b.writes_z) && gpu_spans_overlap(op.start, op.end, b.z_span.start, b.z_span.end));
    if (!flush) {
      const GpuCurrentSetup& cur = gpu_current_setup();
      const bool textures = cur.valid && (cur.words[S_FLAGS] & F_TME) != 0;
      if (textures && gpu_spans_overlap(op.start, op.end, cur.tex_span.start, cur.tex_span.end)) {
        flush = true;
      } else if (op.kind == 0) {
        // Kind 0, which the host uploads use, is also checked against the textures of primitives
        // already in the batch, not just the current one.
        for (const GpuSpan& s : b.tex_spans) {
          if (gpu_spans_overlap(op.start, op.end, s.start, s.end)) {
            flush = true;
            break;
          }
        }
      }
    }
    if (flush) gpu_flush();
  }
  d.ops.push_back(op);
}

// Submits the recorded dispatches, and with a view also presents, even when the list is empty.
// With neither it returns early and leaves the counters and arenas untouched.
void gpu_submit(WGPUTextureView view) {
  CostScope scope(kCostGpuSubmitCpu);
  GpuDevice& d = gpu_device();
  if (!d.api || !d.device) return;
  if (!view && d.dispatch_list.empty()) return;
  if (profiling_now(d, view)) {
    submit_profiled(d);
  } else {
    submit_normal(d, view);
  }
  // From here on, earlier parameter slots and data arena offsets are invalid.
  d.dispatch_list.clear();
  d.profile_records.clear();
  d.params_list.clear();
  d.data_words.clear();
  // Upload cache entries are stamped with this counter, and gpu_upload_evict refuses one whose
  // stamp equals it. Moving from 7 to 8 frees entries last used at 7 for eviction.
  ++d.submit_counter;
  d.clut_loads_since_submit = 0;
  d.decoded_cursor = 0;
  // Called last, so the listener finds the lists empty and the counter already advanced.
  if (g_submit_listener) g_submit_listener();
}

// Replaces the previous listener; null turns the call off.
void gpu_set_submit_listener(GpuSubmitListener listener) { g_submit_listener = listener; }

}  // namespace ps2::gpu

using namespace ps2::gpu;

// Only counts the request; no work is flushed here.
void gpu_texflush() { ++gpu_device().texflush_count; }

// An estimate, since not every submission is measured: the mean sample times the number of
// submissions that had dispatches. With 6000000 ticks over 3 samples and 10 such submissions, the
// result is 10 * 2000000 / 1000000 = 20. Without samples it returns zeros, which avoids dividing
// by zero.
GpuTimeStats gpu_time_stats() {
  const GpuDevice& d = gpu_device();
  if (d.ts_samples == 0) return {0.0, 0.0};
  const double per = static_cast<double>(d.ts_ticks) / static_cast<double>(d.ts_samples);
  const double n = static_cast<double>(d.stats.compute_submits);
  return {n * per / 1000000.0, n};
}
