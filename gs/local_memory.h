#pragma once
// GS local memory: 4 MiB in the console's swizzled page layouts, and one pixel
// read and write for every storage format. Pixel access is inline: uploads,
// read-outs and the rasteriser call it per pixel.
#include <array>
#include <cstring>
#include <vector>

#include "gs/regs.h"
#include "runtime/types.h"

namespace ps2::gs {

inline constexpr u32 kLocalMemorySize = 0x400000;
inline constexpr u32 kLocalMemoryMask = kLocalMemorySize - 1;
inline constexpr u32 kPageBytes = 8192;
inline constexpr u32 kBlockBytes = 256;

// Word offsets of the swizzle tables inside the packed copy the GPU uploads;
// its address rule uses the same constants.
inline constexpr u32 T_OFF32 = 0;
inline constexpr u32 T_OFFZ32 = 2048;
inline constexpr u32 T_OFF16 = 4096;
inline constexpr u32 T_OFF16S = 8192;
inline constexpr u32 T_OFFZ16 = 12288;
inline constexpr u32 T_OFFZ16S = 16384;
inline constexpr u32 T_OFF8 = 20480;
inline constexpr u32 T_OFF4 = 28672;
inline constexpr u32 kSwizzleWords = 45056;

// The memory itself: one static array for the whole run, zero at start.
extern u8 LocalMemory[kLocalMemorySize];

// The whole of local memory (kLocalMemorySize bytes, little-endian).
inline u8* local_memory() { return LocalMemory; }

// All eight tables, concatenated at the T_OFF* offsets; `out` is replaced.
void pack_swizzle_tables(std::vector<u32>& out);

namespace detail {

// Byte offset of each pixel inside its page, row-major per table (T4: nibble
// offsets). Constant data, built at compile time.
extern const std::array<u32, kSwizzleWords> swizzle;

// Offset of a pixel from the buffer base: page and in-page entry. Page shapes
// are powers of two; T8 and T4 count bw / 2 pages per row; 0 pages count as 1.
template <u32 kTable, u32 kPwLog, u32 kPhLog, bool kHalfBw>
inline u32 offset_of(u32 bp, u32 bw, u32 x, u32 y) {
  u32 per_row = kHalfBw ? (bw >> 1) : bw;
  per_row += per_row == 0;
  const u32 page = (y >> kPhLog) * per_row + (x >> kPwLog);
  const u32 entry = swizzle[kTable + ((y & ((1u << kPhLog) - 1)) << kPwLog) + (x & ((1u << kPwLog) - 1))];
  if constexpr (kTable == T_OFF4)
    return ((bp * kBlockBytes + page * kPageBytes) << 1) + entry;  // nibbles
  else
    return bp * kBlockBytes + page * kPageBytes + entry;
}

inline u32 addr_ct32(u32 bp, u32 bw, u32 x, u32 y) {
  return offset_of<T_OFF32, 6, 5, false>(bp, bw, x, y) & kLocalMemoryMask;
}
inline u32 addr_z32(u32 bp, u32 bw, u32 x, u32 y) {
  return offset_of<T_OFFZ32, 6, 5, false>(bp, bw, x, y) & kLocalMemoryMask;
}
template <u32 kTable>
inline u32 addr_16(u32 bp, u32 bw, u32 x, u32 y) {
  return offset_of<kTable, 6, 6, false>(bp, bw, x, y) & kLocalMemoryMask;
}
inline u32 addr_t8(u32 bp, u32 bw, u32 x, u32 y) {
  return offset_of<T_OFF8, 7, 6, true>(bp, bw, x, y) & kLocalMemoryMask;
}
// Nibble address, wrapped at 4 MiB of bytes.
inline u32 addr_t4(u32 bp, u32 bw, u32 x, u32 y) {
  return offset_of<T_OFF4, 7, 7, true>(bp, bw, x, y) & ((kLocalMemorySize << 1) - 1);
}

// The address rule of one buffer with the PSM's shape decided once, for code
// that walks many pixels of the same buffer with a PSM known only at run time.
// `address` gives the same result as `locate`.
struct Layout {
  const u32* table;
  u32 base;       // bp * 256, in nibbles for PSMT4
  u32 per_row;    // pages per row
  u32 pw_log, ph_log;
  u32 pw_mask, ph_mask;
  u32 nibble;     // 1 for PSMT4
  u32 page_step;  // one page: 8192 bytes, or 16384 nibbles
  u32 row_step;   // one row of pages
  u32 wrap;       // address mask
};

inline Layout layout_of(u32 psm, u32 bp, u32 bw) {
  Layout l{};
  u32 table = T_OFF32;
  l.pw_log = 6;
  l.ph_log = 5;
  bool half_bw = false;
  switch (psm) {
    case PSMZ32:
    case PSMZ24: table = T_OFFZ32; break;
    case PSMCT16: table = T_OFF16; l.ph_log = 6; break;
    case PSMCT16S: table = T_OFF16S; l.ph_log = 6; break;
    case PSMZ16: table = T_OFFZ16; l.ph_log = 6; break;
    case PSMZ16S: table = T_OFFZ16S; l.ph_log = 6; break;
    case PSMT8: table = T_OFF8; l.pw_log = 7; l.ph_log = 6; half_bw = true; break;
    case PSMT4: table = T_OFF4; l.pw_log = 7; l.ph_log = 7; half_bw = true; l.nibble = 1; break;
    default: break;
  }
  l.table = swizzle.data() + table;
  l.pw_mask = (1u << l.pw_log) - 1;
  l.ph_mask = (1u << l.ph_log) - 1;
  l.page_step = kPageBytes << l.nibble;
  l.per_row = half_bw ? (bw >> 1) : bw;
  l.per_row += l.per_row == 0;
  l.base = (bp * kBlockBytes) << l.nibble;
  l.row_step = l.per_row * l.page_step;
  l.wrap = (kLocalMemorySize << l.nibble) - 1;
  return l;
}

inline u32 address(const Layout& l, u32 x, u32 y) {
  const u32 page = (y >> l.ph_log) * l.per_row + (x >> l.pw_log);
  const u32 entry = l.table[((y & l.ph_mask) << l.pw_log) + (x & l.pw_mask)];
  return (l.base + page * l.page_step + entry) & l.wrap;
}

// Where a pixel lies: the byte address, for PSMT4 the nibble address.
inline u32 locate(u32 psm, u32 bp, u32 bw, u32 x, u32 y) {
  switch (psm) {
    case PSMZ32:
    case PSMZ24:
      return addr_z32(bp, bw, x, y);
    case PSMCT16:
      return addr_16<T_OFF16>(bp, bw, x, y);
    case PSMCT16S:
      return addr_16<T_OFF16S>(bp, bw, x, y);
    case PSMZ16:
      return addr_16<T_OFFZ16>(bp, bw, x, y);
    case PSMZ16S:
      return addr_16<T_OFFZ16S>(bp, bw, x, y);
    case PSMT8:
      return addr_t8(bp, bw, x, y);
    case PSMT4:
      return addr_t4(bp, bw, x, y);
    default:  // PSMCT32, PSMCT24, PSMT8H, PSMT4HL, PSMT4HH and unknown codes
      return addr_ct32(bp, bw, x, y);
  }
}

inline u32 load32(u32 a) {
  u32 v;
  std::memcpy(&v, LocalMemory + a, 4);
  return v;
}
inline void store32(u32 a, u32 v) { std::memcpy(LocalMemory + a, &v, 4); }
inline u32 load16(u32 a) {
  u16 v;
  std::memcpy(&v, LocalMemory + a, 2);
  return v;
}
inline void store16(u32 a, u32 v) {
  const u16 h = static_cast<u16>(v);
  std::memcpy(LocalMemory + a, &h, 2);
}

// Read and write at an address from `locate` with the same PSM.
inline u32 load_at(u32 psm, u32 a) {
  switch (psm) {
    case PSMCT24:
    case PSMZ24:
      return load32(a) & 0xFFFFFF;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S:
      return load16(a);
    case PSMT8:
      return LocalMemory[a];
    case PSMT4:
      return (LocalMemory[a >> 1] >> ((a & 1) * 4)) & 0xF;
    case PSMT8H:
      return LocalMemory[a + 3];
    case PSMT4HL:
      return LocalMemory[a + 3] & 0xF;
    case PSMT4HH:
      return LocalMemory[a + 3] >> 4;
    default:  // PSMCT32, PSMZ32 and unknown codes
      return load32(a);
  }
}

inline void store_at(u32 psm, u32 a, u32 value) {
  switch (psm) {
    case PSMCT24:
    case PSMZ24:
      store32(a, (load32(a) & 0xFF000000) | (value & 0xFFFFFF));
      return;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S:
      store16(a, value);
      return;
    case PSMT8:
      LocalMemory[a] = static_cast<u8>(value);
      return;
    case PSMT4: {
      u8& b = LocalMemory[a >> 1];
      b = (a & 1) ? static_cast<u8>((b & 0x0F) | (value << 4)) : static_cast<u8>((b & 0xF0) | (value & 0x0F));
      return;
    }
    case PSMT8H:
      LocalMemory[a + 3] = static_cast<u8>(value);
      return;
    case PSMT4HL: {
      u8& b = LocalMemory[a + 3];
      b = static_cast<u8>((b & 0xF0) | (value & 0x0F));
      return;
    }
    case PSMT4HH: {
      u8& b = LocalMemory[a + 3];
      b = static_cast<u8>((b & 0x0F) | (value << 4));
      return;
    }
    default:  // PSMCT32, PSMZ32 and unknown codes
      store32(a, value);
      return;
  }
}

}  // namespace detail

// `bp` is the base in 256-byte blocks, `bw` the width in 64-pixel units.
// Unknown PSM codes act as PSMCT32; addresses wrap at 4 MiB. Coordinates are
// used as given.
inline u32 read_pixel(u32 psm, u32 bp, u32 bw, u32 x, u32 y) {
  return detail::load_at(psm, detail::locate(psm, bp, bw, x, y));
}

inline void write_pixel(u32 psm, u32 bp, u32 bw, u32 x, u32 y, u32 value) {
  detail::store_at(psm, detail::locate(psm, bp, bw, x, y), value);
}

}  // namespace ps2::gs
