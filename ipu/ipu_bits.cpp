// The bit reader over the input FIFO: most significant bit first, bytes in
// arrival order. Both readers pull from IPU_TO until the bits are there.
#include <cstring>

#include "dmac/dmac.h"
#include "ipu/ipu.h"
#include "ipu/ipu_state.h"

namespace ps2::ipu {

namespace {

bool pull_quadword(State& s) {
  u8 q[16];
  if (!dmac_ipu_to_pull(q)) return false;
  s.in_fifo.insert(s.in_fifo.end(), q, q + 16);
  return true;
}

u64 bits_held(const State& s) { return u64{8} * s.in_fifo.size(); }

// The 64 bits starting at bit `pos`; bytes past the end read as 0.
u64 bits64(const State& s, u64 pos) {
  const u64 size = s.in_fifo.size();
  const u64 first = pos >> 3;
  const u32 shift = static_cast<u32>(pos & 7);
  const u8* data = s.in_fifo.data();
  u64 w = 0;
  u32 last = 0;  // the ninth byte, for the low `shift` bits
  if (first < size && size - first >= 9) {
    u64 raw;
    std::memcpy(&raw, data + first, 8);
#if defined(_MSC_VER)
    w = _byteswap_uint64(raw);
#else
    w = __builtin_bswap64(raw);
#endif
    last = data[first + 8];
  } else if (first < size) {
    const u32 held = static_cast<u32>(size - first);  // 1..8
    for (u32 i = 0; i < held; ++i) w |= u64{data[first + i]} << (56 - 8 * i);
  }
  if (shift != 0) w = (w << shift) | (last >> (8 - shift));
  return w;
}

}  // namespace

u32 detail::show_bits_pull(u32 n) {
  State& s = state();
  while (bits_held(s) < s.bit_pos + n) {
    if (!pull_quadword(s)) throw NeedData{};
  }
  return static_cast<u32>(bits64(s, s.bit_pos) >> (64 - n));
}

u32 detail::peek_bits_pull(u32 n, u64& available) {
  State& s = state();
  while (bits_held(s) < s.bit_pos + n && pull_quadword(s)) {
  }
  const u64 held = bits_held(s);
  available = held > s.bit_pos ? held - s.bit_pos : 0;
  if (n == 0) return 0;
  return static_cast<u32>(bits64(s, s.bit_pos) >> (64 - n));
}

u64 bits_at_position() {
  const State& s = state();
  return bits64(s, s.bit_pos);
}

}  // namespace ps2::ipu
