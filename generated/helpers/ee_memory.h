#pragma once
// Guest loads and stores for translated code: RAM and the scratchpad are
// served here from the host arrays, everything else goes to the slow handlers.
// Loads feed the pad-read trace, stores the write watch, both tested first.

#include <bit>
#include <cstring>

#include "runtime/memory.h"
#include "runtime/types.h"
#include "runtime/watch.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define EE_MEM_INLINE inline __attribute__((always_inline))
#define EE_MEM_COLD __attribute__((noinline, cold))
#define EE_MEM_LIKELY(x) __builtin_expect(!!(x), 1)
#define EE_MEM_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define EE_MEM_INLINE inline
#define EE_MEM_COLD
#define EE_MEM_LIKELY(x) (x)
#define EE_MEM_UNLIKELY(x) (x)
#endif

static_assert(std::endian::native == std::endian::little, "guest values are copied unchanged");

// Units built with probes report each store of their own (address and
// bytes) to the harness, once it has set the hook; the runtime's stores on
// their behalf do not. The
// probed forms live in a namespace of their own, so that a test program
// that holds both forms keeps them apart.
#ifdef TARNVIK_UNIT_STORE_PROBES
namespace kit {
extern void (*store_hook)(u32 addr, u32 bytes);
}
#define EE_MEM_STORE_PROBE_(a, n)                            \
  {                                                          \
    if (kit::store_hook) [[unlikely]] kit::store_hook(a, n); \
  }
inline namespace ee_mem_store_probed {
#else
#define EE_MEM_STORE_PROBE_(a, n)
#endif

namespace ee_mem_detail {

inline constexpr u32 kScratchBase = 0x70000000u;
inline constexpr u32 kScratchMask = 0xFFFFC000u;

EE_MEM_INLINE bool in_scratchpad(u32 a) { return (a & kScratchMask) == kScratchBase; }

// A quadword as one host vector register.
using Quad = u64 __attribute__((vector_size(16)));

// An access of n bytes at offset `off` of an array of `size` bytes that runs
// past its end: the bytes inside are copied, the missing ones read as zero.
EE_MEM_COLD inline void read_clipped(const u8* base, u32 size, u32 off, void* dst, u32 n) {
  std::memset(dst, 0, n);
  if (off < size) std::memcpy(dst, base + off, size - off < n ? size - off : n);
}

// Bytes that would land past the end are dropped.
EE_MEM_COLD inline void write_clipped(u8* base, u32 size, u32 off, const void* src, u32 n) {
  if (off < size) std::memcpy(base + off, src, size - off < n ? size - off : n);
}

// RAM or scratchpad read of n bytes at guest address a; false for any other address.
template <u32 N>
EE_MEM_INLINE bool fast_read(u32 a, void* dst) {
  if (EE_MEM_LIKELY(a <= ps2::kEeRamSize - N)) {
    std::memcpy(dst, ps2::ee_ram + a, N);
    return true;
  }
  if (a < ps2::kEeRamSize) {
    read_clipped(ps2::ee_ram, ps2::kEeRamSize, a, dst, N);
    return true;
  }
  if (in_scratchpad(a)) {
    const u32 off = a & (ps2::kScratchpadSize - 1);
    if (EE_MEM_LIKELY(off <= ps2::kScratchpadSize - N))
      std::memcpy(dst, ps2::ee_scratchpad + off, N);
    else
      read_clipped(ps2::ee_scratchpad, ps2::kScratchpadSize, off, dst, N);
    return true;
  }
  return false;
}

// RAM or scratchpad write of the value at guest address a; false for any
// other address. The value's address never leaves this function, so it is
// not spilled to the stack on the way (the clipped edge takes its own copy).
template <class T>
EE_MEM_COLD inline void write_clipped_value(u8* base, u32 size, u32 off, T v) {
  write_clipped(base, size, off, &v, sizeof v);
}

template <class T>
EE_MEM_INLINE bool fast_write_value(u32 a, T v) {
  constexpr u32 N = sizeof(T);
  if (EE_MEM_LIKELY(a <= ps2::kEeRamSize - N)) {
    std::memcpy(ps2::ee_ram + a, &v, N);
    return true;
  }
  if (a < ps2::kEeRamSize) {
    write_clipped_value(ps2::ee_ram, ps2::kEeRamSize, a, v);
    return true;
  }
  if (in_scratchpad(a)) {
    const u32 off = a & (ps2::kScratchpadSize - 1);
    if (EE_MEM_LIKELY(off <= ps2::kScratchpadSize - N))
      std::memcpy(ps2::ee_scratchpad + off, &v, N);
    else
      write_clipped_value(ps2::ee_scratchpad, ps2::kScratchpadSize, off, v);
    return true;
  }
  return false;
}

EE_MEM_INLINE void trace(u32 a, u32 traced_addr, u32 n) {
  if (EE_MEM_UNLIKELY(ps2::pad_traced(a))) pad_read_trace(traced_addr, n);
}

EE_MEM_INLINE void watch(u32 a, u32 value) {
  if (EE_MEM_UNLIKELY(ps2::watched(a))) watch_write(a, value, "store");
}

// The aligned word or doubleword under an unaligned access. The scratchpad
// offset comes from the unaligned address with the low bits cleared, which
// is the same word; aligned, so it never straddles an end.
EE_MEM_INLINE u32 read_word_at(u32 a, u32 w) {
  u32 m;
  if (a < ps2::kEeRamSize) {
    std::memcpy(&m, ps2::ee_ram + w, 4);
  } else if (in_scratchpad(a)) {
    std::memcpy(&m, ps2::ee_scratchpad + (a & 0x3FFCu), 4);
  } else {
    m = ee_load32_slow(w);
  }
  return m;
}

EE_MEM_INLINE void write_word_at(u32 a, u32 w, u32 n) {
  if (a < ps2::kEeRamSize) {
    std::memcpy(ps2::ee_ram + w, &n, 4);
  } else if (in_scratchpad(a)) {
    std::memcpy(ps2::ee_scratchpad + (a & 0x3FFCu), &n, 4);
  } else {
    ee_store32_slow(w, n);
  }
}

EE_MEM_INLINE u64 read_dword_at(u32 a, u32 d) {
  u64 m;
  if (a < ps2::kEeRamSize) {
    std::memcpy(&m, ps2::ee_ram + d, 8);
  } else if (in_scratchpad(a)) {
    std::memcpy(&m, ps2::ee_scratchpad + (a & 0x3FF8u), 8);
  } else {
    m = ee_load64_slow(d);
  }
  return m;
}

EE_MEM_INLINE void write_dword_at(u32 a, u32 d, u64 n) {
  if (a < ps2::kEeRamSize) {
    std::memcpy(ps2::ee_ram + d, &n, 8);
  } else if (in_scratchpad(a)) {
    std::memcpy(ps2::ee_scratchpad + (a & 0x3FF8u), &n, 8);
  } else {
    ee_store64_slow(d, n);
  }
}

EE_MEM_INLINE u64 sext32(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); }

}  // namespace ee_mem_detail

// ---- aligned loads ----------------------------------------------------------

EE_MEM_INLINE u32 ee_load8(u32 a) {
  ee_mem_detail::trace(a, a, 1);
  u8 v;
  if (ee_mem_detail::fast_read<1>(a, &v)) return v;
  return ee_load8_slow(a);
}

EE_MEM_INLINE u32 ee_load16(u32 a) {
  ee_mem_detail::trace(a, a, 2);
  u16 v;
  if (ee_mem_detail::fast_read<2>(a, &v)) return v;
  return ee_load16_slow(a);
}

EE_MEM_INLINE u32 ee_load32(u32 a) {
  ee_mem_detail::trace(a, a, 4);
  u32 v;
  if (ee_mem_detail::fast_read<4>(a, &v)) return v;
  return ee_load32_slow(a);
}

EE_MEM_INLINE u64 ee_load64(u32 a) {
  ee_mem_detail::trace(a, a, 8);
  u64 v;
  if (ee_mem_detail::fast_read<8>(a, &v)) return v;
  return ee_load64_slow(a);
}

// ---- aligned stores ---------------------------------------------------------

EE_MEM_INLINE void ee_store8(u32 a, u8 v) {
  EE_MEM_STORE_PROBE_(a, 1)
  ee_mem_detail::watch(a, v);
  if (!ee_mem_detail::fast_write_value(a, v)) ee_store8_slow(a, v);
}

EE_MEM_INLINE void ee_store16(u32 a, u16 v) {
  EE_MEM_STORE_PROBE_(a, 2)
  ee_mem_detail::watch(a, v);
  if (!ee_mem_detail::fast_write_value(a, v)) ee_store16_slow(a, v);
}

EE_MEM_INLINE void ee_store32(u32 a, u32 v) {
  EE_MEM_STORE_PROBE_(a, 4)
  ee_mem_detail::watch(a, v);
  if (!ee_mem_detail::fast_write_value(a, v)) ee_store32_slow(a, v);
}

EE_MEM_INLINE void ee_store64(u32 a, u64 v) {
  EE_MEM_STORE_PROBE_(a, 8)
  ee_mem_detail::watch(a, static_cast<u32>(v));
  if (!ee_mem_detail::fast_write_value(a, v)) ee_store64_slow(a, v);
}

namespace ee_mem_detail {

// One 128-bit copy: the compiler otherwise moves the quadword in two 64-bit
// halves, and two 64-bit reads of a 128-bit register just written (SQC2
// right after a VU0 operation) stall.
EE_MEM_INLINE void copy16(u8* to, const void* src16) {
#if defined(__SSE2__) || defined(_M_X64)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src16)));
#else
  std::memcpy(to, src16, 16);
#endif
}

// A quadword load that is not in RAM below its last 16 bytes, nor wholly in
// the scratchpad.
EE_MEM_COLD inline Quad load128_other(u32 a) {
  alignas(16) u8 b[16];
  if (!fast_read<16>(a, b)) ee_load128_slow(a, b);
  Quad q;
  std::memcpy(&q, b, 16);
  return q;
}

// The end of RAM or the scratchpad, and the slow handlers.
EE_MEM_COLD inline void store128_other(u32 a, const void* src16) {
  struct Quad {
    u8 b[16];
  } q;
  std::memcpy(&q, src16, 16);
  if (!fast_write_value(a, q)) ee_store128_slow(a, src16);
}

}  // namespace ee_mem_detail

// The quadword by value, so that the register it feeds is written straight
// from a host register: a buffer whose address reaches the slow handler
// would go through the stack on every load.
EE_MEM_INLINE ee_mem_detail::Quad ee_load128_value(u32 a) {
  ee_mem_detail::trace(a, a, 16);
  ee_mem_detail::Quad q;
  if (EE_MEM_LIKELY(a <= ps2::kEeRamSize - 16)) {
    std::memcpy(&q, ps2::ee_ram + a, 16);
    return q;
  }
  if (ee_mem_detail::in_scratchpad(a)) {
    const u32 off = a & (ps2::kScratchpadSize - 1);
    if (EE_MEM_LIKELY(off <= ps2::kScratchpadSize - 16)) {
      std::memcpy(&q, ps2::ee_scratchpad + off, 16);
      return q;
    }
  }
  return ee_mem_detail::load128_other(a);
}

EE_MEM_INLINE void ee_load128(u32 a, void* dst16) {
  const ee_mem_detail::Quad q = ee_load128_value(a);
  std::memcpy(dst16, &q, 16);
}

EE_MEM_INLINE void ee_store128(u32 a, const void* src16) {
  EE_MEM_STORE_PROBE_(a, 16)
  if (EE_MEM_UNLIKELY(ps2::watched(a))) {
    u32 first;
    std::memcpy(&first, src16, 4);
    watch_write(a, first, "store");
  }
  if (EE_MEM_LIKELY(a <= ps2::kEeRamSize - 16)) {
    ee_mem_detail::copy16(ps2::ee_ram + a, src16);
    return;
  }
  if (ee_mem_detail::in_scratchpad(a)) {
    const u32 off = a & (ps2::kScratchpadSize - 1);
    if (EE_MEM_LIKELY(off <= ps2::kScratchpadSize - 16)) {
      ee_mem_detail::copy16(ps2::ee_scratchpad + off, src16);
      return;
    }
  }
  ee_mem_detail::store128_other(a, src16);
}

// ---- unaligned word forms ---------------------------------------------------

EE_MEM_INLINE void ee_lwl(u64* reg, u32 a) {
  const u32 w = a & ~3u;
  const u32 s = (a & 3u) * 8;
  ee_mem_detail::trace(a, w, 4);
  const u32 m = ee_mem_detail::read_word_at(a, w);
  const u32 r = (m << (24 - s)) | (static_cast<u32>(*reg) & (0x00FFFFFFu >> s));
  *reg = ee_mem_detail::sext32(r);
}

EE_MEM_INLINE void ee_lwr(u64* reg, u32 a) {
  const u32 w = a & ~3u;
  const u32 s = (a & 3u) * 8;
  ee_mem_detail::trace(a, w, 4);
  const u32 m = ee_mem_detail::read_word_at(a, w);
  if (s == 0) {
    *reg = ee_mem_detail::sext32(m);
    return;
  }
  // The register bytes above the loaded ones: ~0 << (32 - s) as a word.
  const u32 keep = ~0u << (32 - s);
  const u32 r = (m >> s) | (static_cast<u32>(*reg) & keep);
  *reg = (*reg & 0xFFFFFFFF00000000ull) | r;
}

EE_MEM_INLINE void ee_swl(u64* reg, u32 a) {
  const u32 w = a & ~3u;
  const u32 s = (a & 3u) * 8;
  ee_mem_detail::trace(a, w, 4);
  const u32 m = ee_mem_detail::read_word_at(a, w);
  const u32 n = (static_cast<u32>(*reg) >> (24 - s)) | (m & (0xFFFFFF00u << s));
  EE_MEM_STORE_PROBE_(w, (a & 3u) + 1)
  ee_mem_detail::watch(w, n);
  ee_mem_detail::write_word_at(a, w, n);
}

EE_MEM_INLINE void ee_swr(u64* reg, u32 a) {
  const u32 w = a & ~3u;
  const u32 s = (a & 3u) * 8;
  ee_mem_detail::trace(a, w, 4);
  const u32 m = ee_mem_detail::read_word_at(a, w);
  const u32 n = (static_cast<u32>(*reg) << s) | (m & ((1u << s) - 1u));
  EE_MEM_STORE_PROBE_(a, 4 - (a & 3u))
  ee_mem_detail::watch(w, n);
  ee_mem_detail::write_word_at(a, w, n);
}

// ---- unaligned doubleword forms ---------------------------------------------

EE_MEM_INLINE void ee_ldl(u64* reg, u32 a) {
  const u32 d = a & ~7u;
  const u32 h = (7 - (a & 7u)) * 8;
  ee_mem_detail::trace(a, d, 8);
  const u64 m = ee_mem_detail::read_dword_at(a, d);
  *reg = (m << h) | (*reg & ((1ull << h) - 1));
}

EE_MEM_INLINE void ee_ldr(u64* reg, u32 a) {
  const u32 d = a & ~7u;
  const u32 s = (a & 7u) * 8;
  ee_mem_detail::trace(a, d, 8);
  const u64 m = ee_mem_detail::read_dword_at(a, d);
  if (s == 0) {
    *reg = m;
    return;
  }
  *reg = (m >> s) | (*reg & ~((1ull << (64 - s)) - 1));
}

EE_MEM_INLINE void ee_sdl(u64* reg, u32 a) {
  const u32 d = a & ~7u;
  const u32 h = (7 - (a & 7u)) * 8;
  ee_mem_detail::trace(a, d, 8);
  const u64 m = ee_mem_detail::read_dword_at(a, d);
  const u64 n = h == 0 ? *reg : (*reg >> h) | (m & ~((1ull << (64 - h)) - 1));
  EE_MEM_STORE_PROBE_(d, (a & 7u) + 1)
  ee_mem_detail::watch(d, static_cast<u32>(n));
  ee_mem_detail::write_dword_at(a, d, n);
}

EE_MEM_INLINE void ee_sdr(u64* reg, u32 a) {
  const u32 d = a & ~7u;
  const u32 s = (a & 7u) * 8;
  ee_mem_detail::trace(a, d, 8);
  const u64 m = ee_mem_detail::read_dword_at(a, d);
  const u64 n = (*reg << s) | (m & ((1ull << s) - 1));
  EE_MEM_STORE_PROBE_(a, 8 - (a & 7u))
  ee_mem_detail::watch(d, static_cast<u32>(n));
  ee_mem_detail::write_dword_at(a, d, n);
}

#ifdef TARNVIK_UNIT_STORE_PROBES
}  // namespace ee_mem_store_probed
#endif

#undef EE_MEM_STORE_PROBE_
#undef EE_MEM_INLINE
#undef EE_MEM_COLD
#undef EE_MEM_LIKELY
#undef EE_MEM_UNLIKELY
