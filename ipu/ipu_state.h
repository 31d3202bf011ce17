#pragma once
// The IPU's whole state, the bit reader over its input FIFO and the command
// processor. One global instance; everything runs on the emulation thread.
#include <cstring>
#include <vector>

#if defined(_MSC_VER)
#include <cstdlib>
#endif

#include "runtime/types.h"

namespace ps2::ipu {

struct State {
  std::vector<u8> in_fifo;   // input bytes in arrival order, consumed ones not yet dropped
  u64 bit_pos = 0;           // decoder position in in_fifo, bit 0 = MSB of byte 0
  std::vector<u8> out_fifo;  // output bytes
  u64 out_read = 0;          // bytes of out_fifo already delivered
  u32 command = 0;           // last word written to IPU_CMD
  u32 result = 0;            // data word of VDEC and FDEC
  u32 ctrl = 0;              // stored IPU_CTRL bits
  i32 code = -1;             // bits 28-31 of the last command
  bool pending = false;      // written and not finished
  bool busy = false;         // BUSY as the guest reads it
  bool stalled = false;      // the pending command waits for input
  bool raise_irq = true;     // raise line 8 when the command finishes
  u8 intra_iq[64] = {};      // raster order (v*8+u)
  u8 nonintra_iq[64] = {};
  u16 vqclut[16] = {};
  u16 th0 = 0;
  u16 th1 = 0;
  i16 dc_pred[3] = {};       // Y, Cb, Cr
  u32 idec_step = 0;         // 0..4
  u32 qsc = 0;               // quantiser_scale_code for macroblocks without one
  bool dc_reset = true;      // the next IDEC macroblock resets the predictors
  u32 csc_left = 0;          // CSC macroblocks still to convert
  u64 command_counts[16] = {};
  u64 out_qwords = 0;        // quadwords delivered to IPU_FROM
  u64 stalls = 0;            // times a command stopped for lack of input
  u64 trace_count = 0;       // IPU_CMD writes counted while the trace is on
};

namespace detail {
extern State the_state;
}
inline State& state() { return detail::the_state; }

// Input ran out; the command resumes at the next run(). Caught only in run().
struct NeedData {};
// An invalid code or value; the command ends. Caught only in run().
struct BadCode {};

namespace detail {
// The readers below when the bits may have to be pulled first.
u32 show_bits_pull(u32 n);
u32 peek_bits_pull(u32 n, u64& available);

inline u64 load_be(u64 raw) {
#if defined(_MSC_VER)
  return _byteswap_uint64(raw);
#else
  return __builtin_bswap64(raw);
#endif
}

// The 64 bits at bit `pos` of `size` bytes, bytes past the end as 0.
inline u64 window_at(const u8* data, u64 size, u64 pos) {
  const u64 first = pos >> 3;
  u64 raw = 0;
  if (first + 8 <= size) [[likely]] {
    std::memcpy(&raw, data + first, 8);
  } else if (first < size && size >= 8) {
    // The last eight bytes, those before `first` shifted out: one load,
    // where a short copy into raw would stall the load that follows it.
    std::memcpy(&raw, data + size - 8, 8);
    raw >>= 8 * (first + 8 - size);
  } else {
    for (u64 k = first; k < size; ++k) raw |= u64{data[k]} << (8 * (k - first));
  }
  return load_be(raw) << (pos & 7);
}
}  // namespace detail

// The bits held after bit_pos.
inline u64 bits_ahead(const State& s) {
  const u64 held = u64{8} * s.in_fifo.size();
  return held > s.bit_pos ? held - s.bit_pos : 0;
}

// The 64 bits at bit_pos, missing bytes as 0: the first bits_ahead() of
// them are the stream's.
inline u64 held_window(const State& s) { return detail::window_at(s.in_fifo.data(), s.in_fifo.size(), s.bit_pos); }

// Next n bits (1..32) at bit_pos, right-aligned, not consumed. Pulls
// quadwords from IPU_TO as needed; throws NeedData when a pull fails.
// Inline for the decoder: no pull is needed while n bits are held.
inline u32 show_bits(u32 n) {
  const State& s = state();
  if (bits_ahead(s) >= n) [[likely]]
    return static_cast<u32>(held_window(s) >> (64 - n));
  return detail::show_bits_pull(n);
}
// The same pulls, stopping quietly: available = bits left after bit_pos,
// missing bits read as 0 (0 when n is 0). Not consumed.
inline u32 peek_bits(u32 n, u64& available) {
  const State& s = state();
  const u64 ahead = bits_ahead(s);
  if (n != 0 && ahead >= n) [[likely]] {
    available = ahead;
    return static_cast<u32>(held_window(s) >> (64 - n));
  }
  return detail::peek_bits_pull(n, available);
}

// Runs the pending command as far as the input allows, drains the output,
// clears busy (raising line 8) and tops up the input.
void run();

}  // namespace ps2::ipu
