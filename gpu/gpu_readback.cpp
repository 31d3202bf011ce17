// Read-backs of GS memory and of the displayed picture from the GPU:
// synchronous byte ranges, one asynchronous range that a local-to-host
// transfer starts early, and display pictures in three rotating slots.
#include <cstdio>
#include <cstring>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_present.h"
#include "gpu/gpu_transfer.h"
#include "runtime/cost.h"

namespace ps2::gpu {

using namespace wgpu_enum;

namespace {

// Copies GS memory and displayed pictures from GPU buffers into CPU memory. Each path first pushes
// earlier work to the queue, then copies the source into a map-readable buffer and asks for it to
// be mapped; the map callbacks only set flags, and the bytes move later on the caller's side.
// gpu_read_buffer_sync waits for its flag, the start/finish pair splits asking from waiting, and
// the display slots are only polled, so their pictures arrive on a later call. The asynchronous
// paths share g_rb, whose flags decide when a buffer may be reused. Above scale 1 the scratch
// buffer holds the intermediate result, so its copy must be queued before other work writes there
// again.
constexpr u64 kLocalBytes = 4ull * 1024 * 1024;
// 1,048,576 words, the same count as GS_WORDS in the compute program.
constexpr u64 kLocalWords = kLocalBytes / 4;
// With every slot in flight gpu_read_display_async queues no new picture, so this bounds the
// pictures waiting at once.
constexpr u32 kDisplaySlots = 3;

// Lives on the stack of gpu_read_buffer_sync and is written through its address, so the function
// may not return before the callback has run.
struct MapWait {
  bool done = false;
  // Meaningful only once `done` is true.
  uint32_t status = 0;
};

void on_mapped(uint32_t status, WGPUStringView, void* u1, void*) {
  auto* w = static_cast<MapWait*>(u1);
  // Stored before `done`, because `done` is what ends the wait and the status is read right after
  // it.
  w->status = status;
  w->done = true;
  // Balances the gpu_request_begin made before the map call, on failure as well as on success.
  gpu_request_end();
}

// The one asynchronous range read-back.
struct GpuAsyncReadback {
  WGPUBuffer buffer = nullptr;
  u64 size = 0;  // grown to the largest request, never shrunk
  // Base of the caller's GS memory image; the bytes land at dst + offset, so it must stay valid
  // until the read-back is finished.
  u8* dst = nullptr;
  u32 offset = 0;
  u32 bytes = 0;
  u64 first = 0;  // word-aligned start of the copied span
  u64 span = 0;   // bytes copied and mapped
  i32 tag = 0;
  // Set with `ready` clear while the map is outstanding; both set means the data is mapped and
  // waits for gpu_readback_finish; both clear means idle.
  bool pending = false;
  bool ready = false;
};

// One picture on its way to the CPU. A slot goes from free to in flight, then ready, and back to
// free through release_slot; a failed map takes it straight back to free.
struct DisplaySlot {
  WGPUBuffer buffer = nullptr;
  u64 size = 0;
  // Order of the request: the larger value is the newer picture, whichever slot it sits in.
  u64 seq = 0;
  u32 width = 0;  // in samples
  u32 height = 0;
  // Stays true while the finished picture is mapped, so a slot is not picked as a copy target
  // before it is unmapped.
  bool in_flight = false;
  bool ready = false;
};

struct ReadbackState {
  GpuAsyncReadback range;
  DisplaySlot slots[kDisplaySlots];
  // Incremented before use, so the first picture gets 1.
  u64 counter = 0;
};

// Outstanding map callbacks hold pointers into this object; static storage keeps those addresses
// valid for as long as a map can be pending.
ReadbackState g_rb;

void on_range_mapped(uint32_t status, WGPUStringView, void* u1, void*) {
  auto* r = static_cast<GpuAsyncReadback*>(u1);
  if (status == kMapSuccess) {
    r->ready = true;
  } else {
    // Clearing this also ends the wait loop in gpu_readback_finish, which would otherwise spin for
    // a `ready` that never comes.
    r->pending = false;  // dropped: finish answers false
  }
  gpu_request_end();
}

void on_slot_mapped(uint32_t status, WGPUStringView, void* u1, void*) {
  auto* s = static_cast<DisplaySlot*>(u1);
  if (status == kMapSuccess) {
    s->ready = true;
  } else {
    s->in_flight = false;  // the slot is free again
  }
  gpu_request_end();
}

WGPUBuffer make_map_buffer(GpuDevice& d, u64 size) {
  WGPUBufferDescriptor b{};
  // WebGPU lets a MapRead usage be combined only with CopyDst, which is why storage buffers are
  // copied here first instead of being mapped themselves.
  b.usage = kBufferMapRead | kBufferCopyDst;
  b.size = size;
  return d.api->wgpuDeviceCreateBuffer(d.device, &b);
}

// Copies to the start of `dst` in a command buffer of its own. Work that must be visible in the
// copy has to be submitted beforehand, since the queue runs submissions in order. Offset and size
// must be multiples of 4.
void copy_to(GpuDevice& d, WGPUBuffer src, u64 src_offset, WGPUBuffer dst, u64 bytes) {
  const WebGpuApi& a = *d.api;
  WGPUCommandEncoder enc = a.wgpuDeviceCreateCommandEncoder(d.device, nullptr);
  a.wgpuCommandEncoderCopyBufferToBuffer(enc, src, src_offset, dst, 0, bytes);
  WGPUCommandBuffer cmd = a.wgpuCommandEncoderFinish(enc, nullptr);
  a.wgpuQueueSubmit(d.queue, 1, &cmd);
  a.wgpuCommandBufferRelease(cmd);
  a.wgpuCommandEncoderRelease(enc);
}

// Sample 0 of GS words [first, first + words) into the scratch read-back area.
void queue_resolve(u32 first_word, u32 words) {
  GpuParams p{};
  p.w[0] = first_word;
  const u32 slot = gpu_push_params(p);
  // One workgroup of `resolve` covers 64 words, so the count is rounded up.
  const u32 k = (words + 63) / 64;
  // Groups are laid out in rows of 1024, matching item_of, where one step in y is 65536 = 1024 *
  // 64 items. 100,000 words need 1563 groups and become 1024 x 2; the surplus groups resolve words
  // past the range, and the shader stops at the end of GS memory.
  gpu_push_dispatch({kPipeResolve, k < 1024 ? k : 1024, (k + 1023) / 1024, slot, 1});
}

bool usable() {
  const GpuDevice& d = gpu_device();
  return gpu_mode() != 0 && d.api && d.device;
}

// A picture is built in the read-back area of scratch; a larger one would
// run into the presenter's display slots.
bool display_fits(const DisplayView& view) {
  const GpuDevice& d = gpu_device();
  // Widened to 64 bits before multiplying, so large sizes cannot wrap and pass the test below.
  const u64 samples = u64{view.width} * view.height * d.scale * d.scale;
  if (view.width == 0 || view.height == 0) return false;
  // The scale cancels out: the limit is 1,048,576 unscaled pixels. 640 x 448 is 286,720 and fits,
  // 2048 x 1024 is 2,097,152 and does not.
  if (samples > u64{d.scale} * d.scale * kLocalWords) {
    std::fprintf(stderr, "[gpu] display read-back of %ux%u pixels exceeds the read-back area\n", view.width,
                 view.height);
    return false;
  }
  return true;
}

// Commit, flush and queue the picture at scratch word 0; submits.
void render_display_at_zero(const DisplayView& view) {
  // Earlier staged and queued work must be ahead of the display dispatch, or the picture would
  // lack it.
  gpu_commit_staged();
  gpu_flush();
  gpu_queue_display(view, gpu_field_mode(view.field_mode, false), 0, 0);
  gpu_submit(nullptr);
}

// Only for a slot whose map succeeded. The buffer and its size are kept for the next picture.
void release_slot(GpuDevice& d, DisplaySlot& s) {
  d.api->wgpuBufferUnmap(s.buffer);
  s.in_flight = false;
  s.ready = false;
}

}  // namespace

// Blocks until `bytes` bytes from `src_offset` are in `dst`. On false `dst` is untouched. All
// calls share the device's one read-back buffer, so it has to be unmapped again before the next
// call copies into it.
bool gpu_read_buffer_sync(WGPUBuffer buffer, u64 bytes, void* dst, u64 src_offset) {
  GpuDevice& d = gpu_device();
  if (!d.api || !d.device || !buffer || !dst || bytes == 0) return false;
  const WebGpuApi& a = *d.api;
  // Copies and maps work on whole words: widen the range, then cut it back.
  const u64 first = src_offset & ~u64{3};
  // For offset 6 and 5 bytes, first is 4 and last is 12: 8 bytes are copied and mapped, and the
  // memcpy below starts 2 bytes into them.
  const u64 last = (src_offset + bytes + 3) & ~u64{3};
  const u64 span = last - first;
  // Tested on the widened span, which can be up to 6 bytes longer than the request.
  if (span > d.readback_size) {
    std::fprintf(stderr, "[gpu] read-back of %llu bytes exceeds the read-back buffer\n",
                 static_cast<unsigned long long>(bytes));
    return false;
  }
  copy_to(d, buffer, first, d.readback, span);

  MapWait w;
  // Counted before the map call, because the callback is what ends the request.
  gpu_request_begin();
  // In this callback mode the callback runs while events are processed, so somebody has to poll
  // for it to fire.
  a.wgpuBufferMapAsync(d.readback, kMapModeRead, 0, span,
                       WGPUBufferMapCallbackInfo{nullptr, kCallbackAllowProcessEvents,
                                                 reinterpret_cast<void*>(&on_mapped), &w, nullptr});
  gpu_poll_until(w.done);
  if (w.status != kMapSuccess) {
    std::fprintf(stderr, "[gpu] map failed %d\n", static_cast<int>(w.status));
    return false;
  }
  const auto* p = static_cast<const u8*>(a.wgpuBufferGetConstMappedRange(d.readback, 0, span));
  // The difference is 0 to 3, the bytes added in front by the widening.
  if (p) std::memcpy(dst, p + (src_offset - first), bytes);
  a.wgpuBufferUnmap(d.readback);
  return p != nullptr;
}

// Only queues; the caller submits. The word indices are those the `display` entry reads through
// prm(), and width and height go in unscaled because the shader multiplies them by SCALE itself.
void gpu_queue_display(const DisplayView& view, u32 fmode, u32 out_word, u32 prev_word) {
  const u32 scale = gpu_device().scale;
  GpuParams p{};
  p.w[0] = view.base;
  p.w[1] = view.fbw;
  p.w[2] = view.psm;
  p.w[3] = view.dbx;
  p.w[4] = view.dby;
  p.w[5] = view.width;
  p.w[6] = view.height;
  p.w[7] = fmode;
  p.w[8] = out_word;
  p.w[9] = prev_word;
  const u32 slot = gpu_push_params(p);
  // `display` works in 8 x 8 groups, rounded up: 500 samples across take 63 groups, and the 4
  // surplus columns leave at the shader's bounds test.
  gpu_push_dispatch({kPipeDisplay, (scale * view.width + 7) / 8, (scale * view.height + 7) / 8, slot, 1});
}

}  // namespace ps2::gpu

using namespace ps2::gpu;

// Blocks until the range is in place. `dst_base` is the start of a whole GS memory image, not of
// the range: the bytes go to the same offset they have on the GPU.
void gpu_read_local(u8* dst_base, u32 byte_offset, u32 bytes) {
  if (gpu_mode() == 0 || !dst_base || bytes == 0) return;
  // The sum is formed in 64 bits, so an offset near the top of u32 cannot wrap back into range.
  if (u64{byte_offset} + bytes > kLocalBytes) {
    std::fprintf(stderr, "[gpu] read of GS bytes [%u, +%u) outside local memory\n", byte_offset, bytes);
    return;
  }
  GpuDevice& d = gpu_device();
  gpu_commit_staged();
  gpu_flush();
  // At scale 1 a word holds exactly one sample, so the GS buffer already has the wanted layout and
  // needs no resolve.
  if (d.scale == 1) {
    gpu_submit(nullptr);
    gpu_read_buffer_sync(d.vram, bytes, dst_base + byte_offset, byte_offset);
    return;
  }
  // Sample 0 of every touched word, resolved into the scratch area.
  const u32 first_word = byte_offset / 4;
  // For offset 10 and 3 bytes the first word is 2 and the end is (10 + 3 + 3) / 4 = 4, so words 2
  // and 3 are resolved.
  queue_resolve(first_word, (byte_offset + bytes + 3) / 4 - first_word);
  gpu_submit(nullptr);
  // `resolve` writes each word at its own GS index in scratch, so the same byte offset applies
  // there.
  gpu_read_buffer_sync(d.scratch, bytes, dst_base + byte_offset, byte_offset);
}

// Starts the read without waiting for it; gpu_readback_finish with the same `tag` delivers it.
// False means nothing was started and the caller needs another way to get the bytes.
bool gpu_readback_start(u8* dst_base, u32 byte_offset, u32 bytes, i32 tag) {
  if (!usable() || !dst_base || bytes == 0) return false;
  if (u64{byte_offset} + bytes > kLocalBytes) {
    std::fprintf(stderr, "[gpu] read of GS bytes [%u, +%u) outside local memory\n", byte_offset, bytes);
    return false;
  }
  GpuDevice& d = gpu_device();
  GpuAsyncReadback& r = g_rb.range;
  // A finished read-back is delivered before its buffer is reused; one
  // still in flight keeps it.
  if (r.pending) {
    // Refuses instead of waiting: the buffer is still the target of the earlier copy.
    if (!r.ready) return false;
    // Its own tag is passed so the tag check lets it through; as `ready` is set, this does not
    // block.
    gpu_readback_finish(r.tag);
  }
  // Word-aligned span; the buffer only grows.
  const u64 first = byte_offset & ~u64{3};
  // For offset 5 and 2 bytes first is 4 and the span is 4, one whole word.
  const u64 span = ((u64{byte_offset} + bytes + 3) & ~u64{3}) - first;
  if (!r.buffer || r.size < span) {
    // No map can be outstanding on the old buffer here: a pending request was either refused or
    // finished above.
    if (r.buffer) d.api->wgpuBufferRelease(r.buffer);
    r.buffer = make_map_buffer(d, span);
    // Size 0 after a failed creation makes the next request try again.
    r.size = r.buffer ? span : 0;
    if (!r.buffer) return false;
  }
  // Everything queued before lands first; at SCALE > 1 sample 0 is resolved.
  gpu_commit_staged();
  gpu_flush();
  // Both values were aligned to 4, so the divisions are exact.
  if (d.scale > 1) queue_resolve(static_cast<u32>(first / 4), static_cast<u32>(span / 4));
  gpu_submit(nullptr);
  // Comes after gpu_submit, so the copy sees the drawing and the resolve.
  copy_to(d, d.scale == 1 ? d.vram : d.scratch, first, r.buffer, span);
  r.dst = dst_base;
  r.offset = byte_offset;
  r.bytes = bytes;
  r.first = first;
  r.span = span;
  r.tag = tag;
  r.pending = true;
  // The request must be fully described and its flags reset before the map call, since the
  // callback changes these same flags.
  r.ready = false;
  gpu_request_begin();
  d.api->wgpuBufferMapAsync(r.buffer, kMapModeRead, 0, span,
                            WGPUBufferMapCallbackInfo{nullptr, kCallbackAllowProcessEvents,
                                                      reinterpret_cast<void*>(&on_range_mapped), &r, nullptr});
  return true;
}

// Waits for the pending range and copies it out. A different tag answers false and leaves the
// request pending for its owner.
bool gpu_readback_finish(i32 tag) {
  GpuAsyncReadback& r = g_rb.range;
  if (!r.pending || r.tag != tag) return false;
  GpuDevice& d = gpu_device();
  // Ends either way: success sets `ready`, failure clears `pending`.
  while (r.pending && !r.ready) {
    CostScope scope(kCostGpuPollWait);
    gpu_device_poll(true);
  }
  if (!r.ready) return false;  // the map failed; the request is gone
  const auto* p = static_cast<const u8*>(d.api->wgpuBufferGetConstMappedRange(r.buffer, 0, r.span));
  if (p) std::memcpy(r.dst + r.offset, p + (r.offset - r.first), r.bytes);
  d.api->wgpuBufferUnmap(r.buffer);
  // Cleared only after the unmap, as from here on gpu_readback_start may copy into the buffer
  // again.
  r.pending = false;
  r.ready = false;
  return p != nullptr;
}

// Renders and reads one picture, blocking. The returned size is in samples, so scale 2 turns 640 x
// 448 into 1280 x 896. On false the outputs keep their values.
bool gpu_read_display(const DisplayView& view, std::vector<u32>& rgba, u32& width, u32& height) {
  if (!usable() || !display_fits(view)) return false;
  GpuDevice& d = gpu_device();
  render_display_at_zero(view);
  const u32 w = d.scale * view.width;
  const u32 h = d.scale * view.height;
  // Read into a spare vector so that a failed map leaves the caller's picture.
  static std::vector<u32> picture;
  picture.resize(size_t{w} * h);
  if (!gpu_read_buffer_sync(d.scratch, u64{w} * h * 4, picture.data(), 0)) return false;
  // The swap leaves the caller's old storage in `picture`, to be reused by the next call.
  rgba.swap(picture);
  width = w;
  height = h;
  return true;
}

// Hands out a picture queued by an earlier call and queues `view` for a later one. The result
// tells only whether a picture was delivered: the first call normally gives false, and true does
// not promise that a new one was queued.
bool gpu_read_display_async(const DisplayView& view, std::vector<u32>& rgba, u32& width, u32& height) {
  if (!usable()) return false;
  GpuDevice& d = gpu_device();
  const WebGpuApi& a = *d.api;
  // The newest finished picture; older finished ones are dropped.
  gpu_device_poll(false);
  DisplaySlot* newest = nullptr;
  for (DisplaySlot& s : g_rb.slots)
    if (s.ready && (!newest || s.seq > newest->seq)) newest = &s;
  bool got = false;
  if (newest) {
    const u64 bytes = u64{newest->width} * newest->height * 4;
    // When no mapped pointer comes back the outputs stay unchanged, yet the slots below are still
    // released.
    if (const auto* p = static_cast<const u32*>(a.wgpuBufferGetConstMappedRange(newest->buffer, 0, bytes))) {
      rgba.resize(size_t{newest->width} * newest->height);
      std::memcpy(rgba.data(), p, bytes);
      width = newest->width;
      height = newest->height;
      got = true;
    }
    const u64 seq = newest->seq;
    // The delivered slot is released too. With pictures 5 and 6 ready and 7 in flight, 6 is
    // delivered, 5 and 6 become free and 7 stays.
    for (DisplaySlot& s : g_rb.slots)
      if (s.ready && s.seq <= seq) release_slot(d, s);
  }
  // A free slot, the last one first.
  DisplaySlot* slot = nullptr;
  // The decrement inside the condition visits 2, 1, 0 without an unsigned index going below zero.
  for (u32 i = kDisplaySlots; i-- > 0;) {
    if (!g_rb.slots[i].in_flight) {
      slot = &g_rb.slots[i];
      break;
    }
  }
  // A picture found above still counts when no new one can be queued.
  if (!slot || !display_fits(view)) return got;
  // Slot buffers only grow.
  const u64 size = u64{d.scale} * d.scale * view.width * view.height * 4;
  if (!slot->buffer || slot->size < size) {
    // The slot is not in flight, so its buffer is neither mapped nor waiting for a map.
    if (slot->buffer) a.wgpuBufferRelease(slot->buffer);
    slot->buffer = make_map_buffer(d, size);
    slot->size = slot->buffer ? size : 0;
    if (!slot->buffer) return got;
  }
  render_display_at_zero(view);
  // Queued straight after the picture, before later work can reuse the scratch area.
  copy_to(d, d.scratch, 0, slot->buffer, size);
  slot->in_flight = true;
  slot->ready = false;
  slot->seq = ++g_rb.counter;
  // Kept with the slot because the scale-multiplied size is needed when the picture is delivered,
  // when `view` may be a different one.
  slot->width = d.scale * view.width;
  slot->height = d.scale * view.height;
  gpu_request_begin();
  a.wgpuBufferMapAsync(slot->buffer, kMapModeRead, 0, size,
                       WGPUBufferMapCallbackInfo{nullptr, kCallbackAllowProcessEvents,
                                                 reinterpret_cast<void*>(&on_slot_mapped), slot, nullptr});
  return got;
}
