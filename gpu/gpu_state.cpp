// The GPU's payload of the "gs" save-state section: VRAM and the current CLUT.
#include <algorithm>
#include <cstdio>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_transfer.h"

namespace {

constexpr u64 kLocalWords = 1048576;
constexpr u32 kClutEntries = 512;
constexpr u64 kClutSlotBytes = kClutEntries * 4;
constexpr u32 kClutSlots = 2048;

u64 current_slot_offset() { return u64{ps2::gpu::gpu_device().clut_slot % kClutSlots} * kClutSlotBytes; }

}  // namespace

using namespace ps2::gpu;

void gpu_save_vram(u32& scale, std::vector<u32>& vram, std::vector<u32>& clut) {
  scale = 1;
  vram.clear();
  clut.clear();
  GpuDevice& d = gpu_device();
  if (gpu_mode() == 0 || !d.api || !d.device) return;
  gpu_commit_staged();
  gpu_flush();
  gpu_submit(nullptr);
  std::vector<u32> words(u64{d.scale} * d.scale * kLocalWords);
  std::vector<u32> entries(kClutEntries);
  // A read that fails stores no GPU data rather than a VRAM of zeros: the
  // load then seeds the GPU from local memory.
  if (!gpu_read_buffer_sync(d.vram, words.size() * 4, words.data(), 0)) return;
  if (!gpu_read_buffer_sync(d.clut, kClutSlotBytes, entries.data(), current_slot_offset())) return;
  scale = d.scale;
  vram.swap(words);
  clut.swap(entries);
}

void gpu_load_vram(u32 scale, const std::vector<u32>& vram, const std::vector<u32>& clut) {
  GpuDevice& d = gpu_device();
  if (gpu_mode() == 0 || !d.api || !d.device) return;
  // Pending work lands first; the CLUT-cache model starts clean.
  gpu_wait_idle();
  gpu_reset_page_tracking();
  // Drawn pages hold upscaled samples only when the saved ones were.
  const u8 mark = d.scale > 1 && scale == d.scale ? 1 : 0;
  gpu_page_tracking().rendered.fill(mark);
  const u64 s2 = u64{d.scale} * d.scale;
  const u64 want = s2 * kLocalWords;
  if (scale == d.scale && vram.size() == want) {
    d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, vram.data(), want * 4);
  } else {
    // Another resolution (or a short array): sample 0 of each saved word
    // fills every sample of that word; words the array lacks stay zero.
    const u64 saved_s2 = u64{scale == 0 ? 1u : scale} * (scale == 0 ? 1u : scale);
    std::vector<u32> words(want, 0);
    const u64 have = std::min<u64>(kLocalWords, vram.size() / saved_s2);
    for (u64 i = 0; i < have; ++i) std::fill_n(words.begin() + i * s2, s2, vram[i * saved_s2]);
    if (have < kLocalWords)
      std::fprintf(stderr, "[gpu] saved VRAM holds %zu words at scale %u: %llu of %llu words restored\n",
                   vram.size(), scale, static_cast<unsigned long long>(have),
                   static_cast<unsigned long long>(kLocalWords));
    d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, words.data(), want * 4);
  }
  if (clut.size() == kClutEntries)
    d.api->wgpuQueueWriteBuffer(d.queue, d.clut, current_slot_offset(), clut.data(), kClutSlotBytes);
  // The state is in place before anything else runs.
  gpu_wait_idle();
}
