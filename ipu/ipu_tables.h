#pragma once
// The IPU's decoding tables: direct lookup tables indexed by the next w bits
// of the stream, the scans, the quantiser constants and the IDCT matrix.
// Built once per process on first use and never rebuilt.
#include <cstddef>
#include <span>
#include <vector>

#include "runtime/types.h"

namespace ps2::ipu {

// length 0: no code starts with these bits.
struct VlcEntry {
  u8 length = 0;
  u32 value = 0;
};

struct VlcTable {
  u32 width = 0;
  std::vector<VlcEntry> entries;  // 2^width
};

// run 255 is the escape; level is the absolute value (a sign bit follows).
struct DctEntry {
  u8 length = 0;
  u8 run = 0;
  i16 level = 0;
};

// A root entry: final when every code under its 8-bit prefix is at most 8
// bits long, else sub names a 2^(width - 8)-entry part of the sub-tables
// (1 + its number).
struct DctRoot {
  DctEntry entry;
  u16 sub = 0;
};

inline constexpr u32 kDctRootBits = 8;

// The lookup with the sign bit taken in: a final entry (length != 0) gives
// the length with the sign, the run and the signed level. Otherwise run
// tells what the bits start: no code, a longer code (level names its part
// of signed_sub, 2^(width + 1 - kDctSignedRootBits) entries) or the escape
// (level is its code length).
struct DctSigned {
  u8 length = 0;
  u8 run = 0;
  i16 level = 0;
};
inline constexpr u8 kDctSignedNone = 0, kDctSignedLonger = 1, kDctSignedEscape = 2;
inline constexpr u32 kDctSignedRootBits = 9;
// The long codes all start with six zeros; the bits after those index a
// table of their own.
inline constexpr u32 kDctLongPrefixBits = 6;
inline constexpr u32 kDctSignedLongBits = 11;

// The two steps of the signed lookup, which the decoder takes with the table
// in registers: the root entry of window w, and for a kDctSignedLonger one
// the entry in its part.
inline const DctSigned* dct_signed_root(const DctSigned* root, u64 w) {
  return &root[w >> (64 - kDctSignedRootBits)];
}
inline const DctSigned* dct_signed_part(const DctSigned* sub, u32 sub_bits, const DctSigned& longer, u64 w) {
  const u64 low = (w << kDctSignedRootBits) >> (64 - sub_bits);
  return &sub[(std::size_t{static_cast<u16>(longer.level)} << sub_bits) | low];
}

struct DctTable {
  u32 width = 0;
  std::vector<DctEntry> entries;  // 2^width
  // The same lookup in two levels, a few KB instead of 2^width entries, so
  // that it stays in the first-level cache. Built from entries.
  std::vector<DctRoot> root;      // 2^kDctRootBits
  std::vector<DctEntry> sub;

  // entries[w >> (64 - width)] for a window w whose top width bits are valid.
  const DctEntry& lookup(u64 w) const {
    const DctRoot& r = root[w >> (64 - kDctRootBits)];
    if (r.sub == 0) [[likely]]
      return r.entry;  // always so when width <= kDctRootBits
    const u32 sub_bits = width - kDctRootBits;
    const u64 low = (w << kDctRootBits) >> (64 - sub_bits);
    return sub[(std::size_t{r.sub - 1u} << sub_bits) | low];
  }

  // Built from entries; signed_sub parts are indexed by the bits after the
  // root's.
  std::vector<DctSigned> signed_root;  // 2^kDctSignedRootBits
  std::vector<DctSigned> signed_sub;
  // For windows starting with kDctLongPrefixBits zeros, by the
  // kDctSignedLongBits after them: the entry lookup_signed gives, or the
  // root entry where the table's codes run longer than these bits reach.
  // The decoder takes it or the root entry by the prefix.
  std::vector<DctSigned> signed_long;  // 2^kDctSignedLongBits

  // The index bits of a signed_sub part.
  u32 signed_sub_bits() const { return width + 1 > kDctSignedRootBits ? width + 1 - kDctSignedRootBits : 0; }
  // The signed entry for a window w whose top width + 1 bits are valid,
  // never a kDctSignedLonger one.
  const DctSigned& lookup_signed(u64 w) const {
    const DctSigned* r = dct_signed_root(signed_root.data(), w);
    return r->length == 0 && r->run == kDctSignedLonger ? *dct_signed_part(signed_sub.data(), signed_sub_bits(), *r, w)
                                                       : *r;
  }
};

inline constexpr u8 kDctEscapeRun = 255;

// Source rows: the code right-aligned in its length.
struct VlcCode {
  u16 code;
  u8 length;
  u32 value;
};

struct DctCode {
  u16 code;
  u8 length;
  u8 run;
  i16 level;
};

enum class Vlc : int {
  MbAddressIncrement,  // (length << 16) | increment 1-33, 34 stuffing, 35 escape
  MbTypeI,             // (length << 16) | flags
  MbTypeP,
  MbTypeB,
  MotionCode,          // (length << 16) | (u16)motion_code
  DmVector,            // (length << 16) | (u16)dmvector
  CodedBlockPattern,   // cbp 0-63
  DcSizeLuminance,     // dct_dc_size 0-11
  DcSizeChrominance,
  Count
};

enum class Dct : int { TableZero, TableOne, Count };

// macroblock_type flags
inline constexpr u32 kMbQuant = 0x10;
inline constexpr u32 kMbMotionForward = 0x08;
inline constexpr u32 kMbMotionBackward = 0x04;
inline constexpr u32 kMbPattern = 0x02;
inline constexpr u32 kMbIntra = 0x01;

struct Tables {
  VlcTable vlc[static_cast<int>(Vlc::Count)];
  DctTable dct[static_cast<int>(Dct::Count)];
  double idct[8][8];  // M[x][u]: row x = sample, column u = frequency

  const VlcTable& of(Vlc t) const { return vlc[static_cast<int>(t)]; }
  const DctTable& of(Dct t) const { return dct[static_cast<int>(t)]; }
};

// Expands code rows into dst; the width is the longest code length. With
// tag_length the entry value is (length << 16) | value, the word VDEC returns.
void build_vlc_table(VlcTable& dst, std::span<const VlcCode> codes, bool tag_length = false);
// Expands run/level rows into dst (entries start zeroed); width = longest
// length. Builds the two-level and the signed forms too.
void build_dct_table(DctTable& dst, std::span<const DctCode> codes);
// Builds every table and copies the IDCT matrix; runs once per process.
void build_vlc_tables();
// The tables, built on the first call.
const Tables& tables();

// The source rows of each table.
std::span<const VlcCode> vlc_codes(Vlc t);
std::span<const DctCode> dct_codes(Dct t);

// scan[0] zig-zag, scan[1] alternate: raster position for each scan index.
extern const u8 kScan[2][64];
// Non-linear quantiser_scale by quantiser_scale_code.
extern const u8 kNonLinearQuantiserScale[32];
// Default intra quantiser matrix, raster order.
extern const u8 kDefaultIntraMatrix[64];
// IDCT matrix M[x][u] as IEEE 754 bit patterns, row-major.
extern const u64 kIdctBits[64];

}  // namespace ps2::ipu
