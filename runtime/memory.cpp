#include "runtime/memory.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "dmac/dmac.h"
#include "hw/io.h"
#include "runtime/ee_context.h"
#include "runtime/facade.h"
#include "runtime/watch.h"
#include "vu/vu_memory.h"

static_assert(std::endian::native == std::endian::little, "guest memory is little-endian");

namespace ps2 {

alignas(4096) u8 ee_ram[kEeRamSize];
alignas(4096) u8 ee_scratchpad[kScratchpadSize];

}  // namespace ps2

namespace {

enum class Area { Scratchpad, Ram, Vu, Io, Unmapped };

// Where a guest address lands. For memories `mem`/`size`/`offset` describe the
// bytes; for I/O and unmapped accesses `folded` is the address after folding.
struct Target {
  Area area;
  u8* mem;
  u32 size;
  u32 offset;
  u32 folded;
};

struct VuPage {
  u8* mem;
  u32 mask;
};

// The 4 KiB pages of 0x11000000-0x1100FFFF; pages without memory are registers.
const VuPage kVuPages[16] = {
    {vu0_micro, 0xFFF}, {nullptr, 0},       {nullptr, 0},       {nullptr, 0},
    {vu0_data, 0xFFF},  {nullptr, 0},       {nullptr, 0},       {nullptr, 0},
    {vu1_micro, 0x3FFF}, {vu1_micro, 0x3FFF}, {vu1_micro, 0x3FFF}, {vu1_micro, 0x3FFF},
    {vu1_data, 0x3FFF}, {vu1_data, 0x3FFF}, {vu1_data, 0x3FFF}, {vu1_data, 0x3FFF},
};
constexpr u32 kVuPagesMapped = 0xFF11;

Target ram_at(u32 offset) { return {Area::Ram, ps2::ee_ram, ps2::kEeRamSize, offset & 0x1FFFFFFu, 0}; }

constexpr u32 kRamOffsetMask = ps2::kEeRamSize - 1;

Target classify(u32 a) {
  if ((a & 0xFFFFC000u) == 0x70000000u)
    return {Area::Scratchpad, ps2::ee_scratchpad, ps2::kScratchpadSize, a & 0x3FFFu, 0};
  u32 b = a;
  if (a >= 0x80000000u && a <= 0xBFFFFFFFu) {
    b = a & 0x1FFFFFFFu;
  } else if (a >= 0x20000000u && a <= 0x3FFFFFFFu) {
    return ram_at(a);
  }
  if (b < 0x10000000u) return ram_at(b);
  if ((b & 0xFFFF0000u) == 0x11000000u) {
    const u32 page = (b >> 12) & 0xF;
    if ((kVuPagesMapped >> page) & 1) {
      const VuPage& p = kVuPages[page];
      return {Area::Vu, p.mem, p.mask + 1, b & p.mask, b};
    }
  }
  if (b < 0x13000000u) return {Area::Io, nullptr, 0, 0, b};
  return {Area::Unmapped, nullptr, 0, 0, b};
}

// Bytes past the end of the memory read as 0 and are dropped on write.
template <typename T>
T read_mem(const Target& t) {
  T value = 0;
  const u32 avail = t.size - t.offset;
  std::memcpy(&value, t.mem + t.offset, avail < sizeof(T) ? avail : sizeof(T));
  return value;
}

void read_mem_bytes(const Target& t, void* dst, u32 n) {
  const u32 avail = t.size - t.offset;
  const u32 k = avail < n ? avail : n;
  std::memcpy(dst, t.mem + t.offset, k);
  std::memset(static_cast<u8*>(dst) + k, 0, n - k);
}

void write_mem_bytes(const Target& t, const void* src, u32 n) {
  const u32 avail = t.size - t.offset;
  std::memcpy(t.mem + t.offset, src, avail < n ? avail : n);
}

void report_unmapped(const char* kind, u32 a) {
  std::fprintf(stderr, "[mem] %s at unmapped 0x%08X (pc 0x%08X)\n", kind, a, ps2::live_context.pc);
}

// VU1 memory (address bit 15) belongs to the worker while it runs: it
// finishes everything posted before the access.
void vu_before_access(const Target& t) {
  if ((t.folded & 0x8000u) != 0) ps2::fence_vif_worker_if_posted();
}

template <typename T>
[[gnu::noinline]] T load_classified(u32 a) {
  const Target t = classify(a);
  switch (t.area) {
    case Area::Scratchpad:
    case Area::Ram:
      return read_mem<T>(t);
    case Area::Vu:
      vu_before_access(t);
      return read_mem<T>(t);
    case Area::Io:
      if constexpr (sizeof(T) == 8) {
        return ps2::hw::io_read64(t.folded);
      } else {
        // A narrow load reads its lane of the aligned register word.
        const u32 w = ps2::hw::io_read32(t.folded & ~3u);
        return static_cast<T>(w >> (8 * (t.folded & 3)));
      }
    case Area::Unmapped:
      if ((t.folded & 0xFFC00000u) != 0x1FC00000u) report_unmapped("read", a);
      return 0;
  }
  return 0;
}


// After a VU memory write: micro-memory pages (bit 14 clear) invalidate code.
void vu_written(const Target& t) {
  if ((t.folded & 0x4000u) == 0) vu_code_written((t.folded >> 15) & 1);
}

template <typename T>
[[gnu::noinline]] void store_classified(u32 a, T value) {
  const Target t = classify(a);
  switch (t.area) {
    case Area::Scratchpad:
      write_mem_bytes(t, &value, sizeof(T));
      return;
    case Area::Ram:
      if (ps2::watched(t.offset)) watch_write(t.offset, static_cast<u32>(value), "store-slow");
      write_mem_bytes(t, &value, sizeof(T));
      return;
    case Area::Vu:
      vu_before_access(t);
      write_mem_bytes(t, &value, sizeof(T));
      vu_written(t);
      return;
    case Area::Io:
      if constexpr (sizeof(T) == 8) {
        ps2::hw::io_write64(t.folded, value);
      } else {
        // Unshifted, at the store's own address.
        ps2::hw::io_write32(t.folded, value);
      }
      return;
    case Area::Unmapped:
      report_unmapped("write", a);
      return;
  }
}

// An aligned word of the DMA channels' register blocks (0x10008000-0x1000DFFF,
// unfolded): the game polls and starts its transfers there in its hot loops,
// so these go straight to the controller, which is where the I/O dispatch
// would send them. One test: the rotation makes an unaligned offset huge.
inline bool dmac_channel_word(u32 a) { return std::rotr(a - 0x10008000u, 2) < 0x6000u / 4; }

// RAM's mirrors first, in one test: the game's uncached and kernel segment
// addresses, and a copy that runs on past RAM, reach the slow handlers once
// a byte. The rest (RAM's last bytes too) is classified out of line, so that
// this path has no stack frame of its own.
template <typename T>
T load_slow(u32 a) {
  const u32 offset = a & kRamOffsetMask;
  if (ee_ram_mirrored(a) && offset <= ps2::kEeRamSize - sizeof(T)) {
    T value;
    std::memcpy(&value, ps2::ee_ram + offset, sizeof(T));
    return value;
  }
  if constexpr (sizeof(T) == 4) {
    if (dmac_channel_word(a)) return dmac_read_reg(a);
  }
  return load_classified<T>(a);
}

template <typename T>
void store_slow(u32 a, T value) {
  const u32 offset = a & kRamOffsetMask;
  if (ee_ram_mirrored(a) && offset <= ps2::kEeRamSize - sizeof(T)) {
    if (ps2::watched(offset)) watch_write(offset, static_cast<u32>(value), "store-slow");
    std::memcpy(ps2::ee_ram + offset, &value, sizeof(T));
    return;
  }
  if constexpr (sizeof(T) == 4) {
    if (dmac_channel_word(a)) return dmac_write_reg(a, value);
  }
  store_classified(a, value);
}

}  // namespace

u8 ee_load8_slow(u32 addr) { return load_slow<u8>(addr); }
u16 ee_load16_slow(u32 addr) { return load_slow<u16>(addr); }
u32 ee_load32_slow(u32 addr) { return load_slow<u32>(addr); }
u64 ee_load64_slow(u32 addr) { return load_slow<u64>(addr); }

void ee_load128_slow(u32 addr, void* dst16) {
  if (ee_ram_mirrored(addr)) {
    const u32 offset = addr & kRamOffsetMask;
    if (offset <= ps2::kEeRamSize - 16) {
      std::memcpy(dst16, ps2::ee_ram + offset, 16);
      return;
    }
  }
  const Target t = classify(addr);
  switch (t.area) {
    case Area::Scratchpad:
    case Area::Ram:
      read_mem_bytes(t, dst16, 16);
      return;
    case Area::Vu:
      vu_before_access(t);
      read_mem_bytes(t, dst16, 16);
      return;
    case Area::Io:
      ps2::hw::io_read128(t.folded, dst16);
      return;
    case Area::Unmapped:
      std::memset(dst16, 0, 16);  // silently, unlike narrower loads
      return;
  }
}

void ee_store8_slow(u32 addr, u8 value) { store_slow<u8>(addr, value); }
void ee_store16_slow(u32 addr, u16 value) { store_slow<u16>(addr, value); }
void ee_store32_slow(u32 addr, u32 value) { store_slow<u32>(addr, value); }
void ee_store64_slow(u32 addr, u64 value) { store_slow<u64>(addr, value); }

void ee_store128_slow(u32 addr, const void* src16) {
  if (ee_ram_mirrored(addr)) {
    const u32 offset = addr & kRamOffsetMask;
    if (offset <= ps2::kEeRamSize - 16) {  // the watch is not consulted at this width
      std::memcpy(ps2::ee_ram + offset, src16, 16);
      return;
    }
  }
  const Target t = classify(addr);
  switch (t.area) {
    case Area::Scratchpad:
    case Area::Ram:  // the watch is not consulted at this width
      write_mem_bytes(t, src16, 16);
      return;
    case Area::Vu:
      vu_before_access(t);
      write_mem_bytes(t, src16, 16);
      vu_written(t);
      return;
    case Area::Io:
      ps2::hw::io_write128(t.folded, src16);
      return;
    case Area::Unmapped:
      report_unmapped("write128", addr);
      return;
  }
}

u32 fold_address(u32 addr) {
  if (addr >= 0x80000000u && addr <= 0xBFFFFFFFu) return addr & 0x1FFFFFFFu;
  if (addr >= 0x20000000u && addr <= 0x3FFFFFFFu) return addr & 0x0FFFFFFFu;
  return addr;
}
