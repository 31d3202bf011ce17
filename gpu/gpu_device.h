#pragma once
// The GPU renderer's device, fixed resources, CPU-side arenas and the
// submission that turns them into one compute pass. Everything here lives on
// the render thread; nothing is locked.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "gpu/gpu_options.h"
#include "gpu/webgpu/webgpu_api.h"
#include "runtime/types.h"

namespace ps2::gpu {

// Pipeline indices of `GpuDispatch` records, in creation order.
enum GpuPipeline : i32 {
  kPipeUpload = 0,
  kPipeCopyRead = 1,
  kPipeCopyWrite = 2,
  kPipeLoadClut = 3,
  kPipeDisplay = 4,
  kPipeRaster = 5,
  kPipeResolve = 6,
  kPipeSnapshot = 7,
  kPipeDecode = 8,
  kPipeCount = 9
};

// Entry names in pipeline-index order, and the batched decode's.
extern const char* const kGpuPipelineNames[kPipeCount];
extern const char* const kGpuDecodeBatchName;

// Samples of a tile column that one raster invocation shades: a CPU device
// reads storage lane by lane, so there an invocation reads each primitive
// once for 16 samples; elsewhere each invocation owns one sample.
u32 gpu_raster_column_rows(uint32_t adapter_type);

// One compute dispatch over the shared bind group. A decode record with
// z >= 2 is encoded with `decode_batch`.
struct GpuDispatch {
  i32 pipeline;
  u32 x;
  u32 y;
  u32 slot;  // params slot; dynamic offset slot * 256
  u32 z;
};
static_assert(sizeof(GpuDispatch) == 20);

// One params slot: `Params` of the program, 16 x vec4<u32>.
struct GpuParams {
  u32 w[64];
};
static_assert(sizeof(GpuParams) == 256);

// A transfer batch (kind 0) or a CLUT load (kind 1), queued in GS order.
// w[0..10] are the record words at byte offsets 4..44: an upload's first
// eleven `UploadRecord` words, or the ten words `load_clut` reads.
struct GpuOp {
  u8 kind;
  u8 pad0[3];
  u32 w[11];
  u8 pad1[8];
  u64 start;  // first GS byte the op may write (CLUT load: its source)
  u64 end;    // exclusive
  i32 x0, y0, x1, y1;
  u32 transfer_id;
  u32 pad2;
};
static_assert(sizeof(GpuOp) == 96);
static_assert(offsetof(GpuOp, w) == 4);
static_assert(offsetof(GpuOp, start) == 56);
static_assert(offsetof(GpuOp, x0) == 72);
static_assert(offsetof(GpuOp, transfer_id) == 88);

constexpr u32 kGpuProfileMaxTimed = 2048;
constexpr u32 kGpuCacheWords = 4194304;

struct GpuStats {
  u64 submits = 0;          // every normal submission
  u64 compute_submits = 0;  // submissions that carried a compute pass
  u64 dispatches[kPipeCount] = {};
};

// The device record. Handles are null until `gpu_init` creates them.
struct GpuDevice {
  const WebGpuApi* api = nullptr;
  GpuOptions options;

  WGPUInstance instance = nullptr;
  WGPUAdapter adapter = nullptr;
  WGPUDevice device = nullptr;
  WGPUQueue queue = nullptr;
  WGPUBindGroupLayout bind_layout = nullptr;
  WGPUPipelineLayout pipeline_layout = nullptr;
  WGPUComputePipeline pipelines[kPipeCount] = {};
  WGPUComputePipeline decode_batch = nullptr;  // null unless built and valid
  WGPUBindGroup bind_group = nullptr;

  WGPUBuffer vram = nullptr, tables = nullptr, clut = nullptr, scratch = nullptr, cache = nullptr,
             decoded = nullptr, readback = nullptr, params = nullptr, data = nullptr;
  u64 params_size = 0, data_size = 0;
  u64 readback_size = 0;

  bool timestamps = false;  // TimestampQuery found and requested
  WGPUQuerySet ts_set = nullptr;
  WGPUBuffer ts_resolve = nullptr, ts_read = nullptr;

  u32 scale = 1;
  GpuSizes sizes{};
  u32 mode = 0;

  // CPU-side arenas, rebuilt for every submission.
  std::vector<u32> data_words;
  std::vector<GpuParams> params_list;
  std::vector<GpuDispatch> dispatch_list;
  std::vector<GpuOp> ops;
  // Per dispatch index the flush may leave eight values for the profile line.
  std::vector<std::pair<u32, std::array<u32, 8>>> profile_records;

  std::vector<u32> cache_cpu;    // CPU copy of the upload cache arena
  std::vector<u32> tile_count;   // (tiles per side)^2
  std::vector<u32> tile_cursor;  // (tiles per side)^2

  u32 texflush_count = 0;   // TEXFLUSH writes seen; set-up compares it
  u64 submit_counter = 0;   // +1 per submission; stamps the upload cache
  u64 frame_counter = 0;    // frames for the profile window
  u32 clut_loads_since_submit = 0;
  u32 decoded_cursor = 0;   // allocation cursor of `decoded`
  u32 clut_slot = 0;        // the current CLUT slot

  GpuStats stats;
  // GPU-time sampling: one timestamp pair in flight at a time.
  bool ts_ready = false, ts_pending = false;
  u64 ts_ticks = 0, ts_samples = 0;

  // Profiling of the frames [first, end).
  std::FILE* profile_file = nullptr;
  u64 profile_first = 0, profile_end = 0;
  WGPUQuerySet prof_set = nullptr;
  WGPUBuffer prof_resolve = nullptr, prof_read = nullptr;

  bool decode = true;
  bool clut_o1a = false;
  std::FILE* clut_audit = nullptr;

  // Requests issued and not yet answered by a callback; the waiting poll
  // returns once one completes.
  u32 outstanding = 0;
  u64 completed = 0;
};

// The one device record of the process.
GpuDevice& gpu_device();

// What bring-up does for a backend request, the adapter's reported backend
// type and the device request's result: 0 go on, -1 fall back to software
// (false), else the exit code (3 no adapter, 4 no device, 5 mismatch, 2 bad
// request).
i32 gpu_bringup_outcome(BackendRequest req, bool have_adapter, u32 backend_type, bool have_device);

// The layer `gpu_init` uses: the loaded library by default; tests hand in a
// spy or a table with a failing entry. Call before `gpu_init`.
void gpu_set_api(const WebGpuApi* api);

// Delivers ready callbacks on this thread. With `wait`, returns only once
// a pending request has completed (at once when none is pending).
void gpu_device_poll(bool wait);
// Book-keeping of asynchronous requests for the waiting poll: call begin
// before issuing one and end from its callback.
void gpu_request_begin();
void gpu_request_end();
// Polls with wait until `done` is set (cost scope GPU-poll-wait).
void gpu_poll_until(const bool& done);

// Makes `data` and `params` large enough for the arenas and recreates the
// bind group when either grew or none exists.
void gpu_rebind();

// Appends a params slot and returns its index.
u32 gpu_push_params(const GpuParams& p);
void gpu_push_dispatch(const GpuDispatch& d);
// Queues a transfer batch or CLUT load, first flushing pending primitives
// that the op's span would disturb.
void gpu_push_op(const GpuOp& op);
// Writes the arenas, records every dispatch into one compute pass, submits,
// then tells the listener. `view` (may be null) is the presentation target.
void gpu_submit(WGPUTextureView view);
// Told after every submission, once its work has gone out: the CLUT models
// free the slots it read (gpu_clut.cpp sets it as it starts). One listener;
// null removes it.
using GpuSubmitListener = void (*)();
void gpu_set_submit_listener(GpuSubmitListener listener);

// Copies `bytes` of `buffer` from `src_offset` into `dst` through the
// read-back buffer and waits. A failed map leaves `dst` unchanged (false).
bool gpu_read_buffer_sync(WGPUBuffer buffer, u64 bytes, void* dst, u64 src_offset);

// Overlap of half-open byte spans, strict on both ends.
inline bool gpu_spans_overlap(u64 a0, u64 a1, u64 b0, u64 b1) { return a0 < b1 && b0 < a1; }

}  // namespace ps2::gpu
