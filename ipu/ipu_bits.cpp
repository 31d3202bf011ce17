// The bit reader over the input FIFO: most significant bit first, bytes in
// arrival order. Both readers pull from IPU_TO until the bits are there.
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

u64 bits64(const State& s, u64 pos) { return detail::window_at(s.in_fifo.data(), s.in_fifo.size(), pos); }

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
