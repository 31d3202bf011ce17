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

// The 64 bits at bit_pos when nine bytes from its byte on are held.
inline bool window_held(const State& s, u64& bits) {
  const u64 first = s.bit_pos >> 3;
  if (first + 9 > s.in_fifo.size()) return false;
  const u8* p = s.in_fifo.data() + first;
  u64 raw;
  std::memcpy(&raw, p, 8);
#if defined(_MSC_VER)
  u64 w = _byteswap_uint64(raw);
#else
  u64 w = __builtin_bswap64(raw);
#endif
  const u32 shift = static_cast<u32>(s.bit_pos & 7);
  if (shift != 0) w = (w << shift) | (p[8] >> (8 - shift));
  bits = w;
  return true;
}
}  // namespace detail

// Next n bits (1..32) at bit_pos, right-aligned, not consumed. Pulls
// quadwords from IPU_TO as needed; throws NeedData when a pull fails.
// Inline for the decoder: no pull is needed while nine bytes are held.
inline u32 show_bits(u32 n) {
  u64 w;
  if (detail::window_held(state(), w)) return static_cast<u32>(w >> (64 - n));
  return detail::show_bits_pull(n);
}
// The same pulls, stopping quietly: available = bits left after bit_pos,
// missing bits read as 0 (0 when n is 0). Not consumed.
inline u32 peek_bits(u32 n, u64& available) {
  const State& s = state();
  u64 w;
  if (n != 0 && detail::window_held(s, w)) {
    available = u64{8} * s.in_fifo.size() - s.bit_pos;
    return static_cast<u32>(w >> (64 - n));
  }
  return detail::peek_bits_pull(n, available);
}

// Runs the pending command as far as the input allows, drains the output,
// clears busy (raising line 8) and tops up the input.
void run();

}  // namespace ps2::ipu
