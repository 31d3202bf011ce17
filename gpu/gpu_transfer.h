#pragma once
// Host-to-local transfers cut into upload batches, the upload cache and
// local-to-local copies on the GPU. Render thread only.
#include <deque>
#include <unordered_map>
#include <vector>

#include "runtime/types.h"

namespace ps2::gpu {

// The running host-to-local transfer.
struct GpuTransfer {
  bool active = false;
  u32 dbp = 0, dbw = 0, dpsm = 0;
  u32 dsax = 0, dsay = 0;
  u32 rrw = 0, rrh = 0;
  u64 total = 0;  // rrw * rrh pixels
  u64 done = 0;   // pixels queued so far
  u32 bpp = 32;
  u32 leftover = 0;  // bit of the first staged byte where the next pixel starts
  u32 id = 0;        // +1 per transfer start, never 0
  std::vector<u8> staging;  // received, not yet cut into batches
  // The cache entry the last batch came from. While the rest of a transfer
  // repeats the entry allocated after it, arriving bytes are only compared
  // with that entry and counted, not staged.
  bool from_cache = false;
  u64 cache_seq = 0;
  bool follows = false;
  u64 follow_seq = 0;
  u64 follow_bytes = 0;
};

struct UploadCacheEntry {
  u64 hash;
  u32 offset;  // word index in the arena
  u32 words;   // data words + 1
  u64 bytes;
  u64 stamp;   // submit counter at the last use
  u64 seq;     // allocation number, the key the hash map holds
};

// Batches seen before, kept once in the `cache` buffer. A ring: entries are
// allocated at the cursor and evicted oldest first.
struct UploadCache {
  u32 cursor = 0;
  std::deque<UploadCacheEntry> fifo;  // allocation order
  u64 next_seq = 0;                   // seq of the entry after the newest
  std::unordered_multimap<u64, u64> by_hash;  // hash -> seq
  std::unordered_map<u64, u32> seen;          // hash -> sightings
  u64 hits = 0, inserts = 0, evictions = 0;
};

GpuTransfer& gpu_transfer();
UploadCache& gpu_upload_cache();
// Transfers that changed a page stamp of the CLUT-cache model, which counts
// them as invalidations of what it holds; run-wide.
u64 gpu_transfer_invalidations();
// Forgets the transfer and empties the cache (tests, state load).
void gpu_transfer_reset();

// Cuts and queues one batch of whole pixels from `data`, starting at bit
// `bit_offset`; returns the bit after the last pixel taken (0 for none).
u64 gpu_commit_upload(const u8* data, u64 bytes, u32 bit_offset);
// Closes the transfer once every pixel is queued.
void gpu_end_upload();
// Cuts the bytes staged for the active transfer into one batch, so that
// whatever runs next sees VRAM current. Every reader of VRAM calls it first.
void gpu_commit_staged();

// The sampled hash of a batch of `len` bytes ending at bit `end_bit`.
u64 gpu_upload_hash(const u8* data, u64 len, u64 end_bit);
// Copies a batch into the cache arena; false when it does not fit or room
// cannot be freed.
bool gpu_upload_alloc(u64 hash, const u8* data, u64 bytes, u32& word_offset);
// Drops the oldest entry; false when the current submission still uses it.
bool gpu_upload_evict();

}  // namespace ps2::gpu
