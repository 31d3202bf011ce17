#pragma once
// Transfers between the host and GS local memory, local copies, CLUT loads
// and the VIF1-FIFO read-back with its cache.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "runtime/types.h"

namespace ps2::gs {

// The running transfer; render side. Saved raw in the "gs" section.
struct TransferState {
  u8 active;
  u8 pad[3];
  u32 x;
  u32 y;
  u8 reserved[8];  // always zero
};
static_assert(sizeof(TransferState) == 20);

// 24-bit pixels straddle qwords: their bytes wait here between calls.
struct Staging {
  u8 bytes[4];  // 3 used
  u64 fill;
};

extern TransferState transfer;
extern Staging staging;

// Active flag, counters and staging back to zero.
void clear_transfer_state();
// GPU-only read-back bookkeeping: the span list and a pending read-back.
void clear_readback_spans();

// TRXDIR was written with `trxdir`: start the transfer it names.
void start_transfer(u64 trxdir);
// Host-to-local data of the running transfer (HWREG, GIF IMAGE).
void write_image(const u8* bytes, size_t length);
void write_image_qwords(const void* qwords, u32 count);
// The software local-to-local copy of the current registers.
void local_copy();
// GPU-only mode: copy the source of a local-to-host transfer back from the GPU.
void begin_transfer();
// Fills `qwords` quadwords with local-to-host data; zeros past its end.
void read_image(void* dst, u32 qwords);
// A TEX0 or TEX2 write: load the CLUT as the value's CLD asks.
void load_clut(u64 tex0);

// The emulation thread's view of the transfer registers, fed by the GIF
// pre-scan, and its byte offset into the local-to-host data.
struct TransferShadow {
  u64 bitbltbuf;
  u64 trxpos;
  u64 trxreg;
  u32 offset;
};
extern TransferShadow transfer_shadow;
void set_transfer_shadow(u32 reg, u64 value);
void clear_transfer_shadow();

struct ReadbackKey {
  u64 bitbltbuf;
  u64 trxpos;
  u64 trxreg;
  u32 offset;
  u32 qwords;
  bool operator==(const ReadbackKey&) const = default;
};
static_assert(sizeof(ReadbackKey) == 32);

// Recent FIFO answers, so a threaded read need not wait for the render thread.
class ReadbackCache {
 public:
  static constexpr size_t kEntries = 16;
  // Copies the bytes of an entry equal to `key` holding exactly `length`
  // bytes into `dst` and restamps it; false when there is none.
  bool lookup(const ReadbackKey& key, void* dst, size_t length);
  void store(const ReadbackKey& key, const void* bytes, size_t length);
  void erase(const ReadbackKey& key);
  void clear();
  size_t size();
  bool contains(const ReadbackKey& key);

 private:
  struct Entry {
    ReadbackKey key;
    std::vector<u8> bytes;
    u64 stamp;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  u64 stamp_ = 0;
};

extern ReadbackCache readback_cache;

// FIFO reads the render thread has finished; the emulation thread waits on it.
extern std::atomic<u32> fifo_reads_done;

// Render thread, for FifoRead: completes a pending GPU read-back, fills `dst`,
// then counts the read and wakes the waiter.
void serve_fifo_read(void* dst, u32 qwords);
// Render thread, for FifoVerify: re-reads the transfer and refreshes the
// cache entry, or drops it when the registers have changed.
void verify_fifo_read(const ReadbackKey& key, u32 qwords);

// The VIF1 FIFO read of the emulation thread.
void read_fifo(void* dst16, u32 count);

}  // namespace ps2::gs
