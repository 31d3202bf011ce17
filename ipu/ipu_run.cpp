// The command processor: runs the pending command as far as the input goes,
// hands the output to IPU_FROM, raises line 8 and tops the input up.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "dmac/dmac.h"
#include "hw/hw.h"
#include "ipu/ipu_csc.h"
#include "ipu/ipu_decode.h"
#include "ipu/ipu_state.h"
#include "ipu/ipu_tables.h"

namespace ps2::ipu {

namespace {

constexpr u32 kCtrlEcd = 1u << 14, kCtrlScd = 1u << 15;
constexpr u32 kIpuLine = 8;
// Calls of run() from inside run() (a DMA or interrupt hook reaching the IPU
// again) are done by the outer call afterwards, at most this many times.
constexpr int kMaxReruns = 1 << 16;

bool running = false;
bool rerun = false;

u32 fb(const State& s) { return s.command & 0x3F; }
bool bit(const State& s, int n) { return (s.command >> n) & 1; }

// Makes sure n more bits are held, pulling; throws NeedData when they can't be.
void need_bits(u64 n) {
  State& s = state();
  if (n == 0) return;
  while (u64{8} * s.in_fifo.size() < s.bit_pos + n) {
    u8 q[16];
    if (!dmac_ipu_to_pull(q)) throw NeedData{};
    s.in_fifo.insert(s.in_fifo.end(), q, q + 16);
  }
}

void skip_fb(State& s) {
  need_bits(fb(s));
  s.bit_pos += fb(s);
}

u32 take_bits(u32 n) {
  const u32 v = show_bits(n);
  state().bit_pos += n;
  return v;
}

// n bytes of the stream, wherever bit_pos stands.
void take_bytes(u8* out, u32 n) {
  State& s = state();
  need_bits(u64{8} * n);
  if ((s.bit_pos & 7) == 0) {
    std::memcpy(out, s.in_fifo.data() + s.bit_pos / 8, n);
    s.bit_pos += u64{8} * n;
    return;
  }
  for (u32 i = 0; i < n; ++i) out[i] = static_cast<u8>(take_bits(8));
}

// One code of `t`: its value word (length << 16) | symbol, consumed.
u32 decode_vlc(const VlcTable& t) {
  State& s = state();
  u64 available = 0;
  const u32 index = peek_bits(t.width, available);
  const VlcEntry& e = t.entries[index];
  if (e.length == 0) {
    if (available < t.width) throw NeedData{};
    throw BadCode{};
  }
  if (available < e.length) throw NeedData{};
  s.bit_pos += e.length;
  return (u32{e.length} << 16) | (e.value & 0xFFFFu);
}

void compact_input(State& s) {
  const u64 held = s.in_fifo.size() & ~u64{15};
  const u64 used = (s.bit_pos / 8) & ~u64{15};
  const u64 k = held < used ? held : used;
  if (k == 0) return;
  s.in_fifo.erase(s.in_fifo.begin(), s.in_fifo.begin() + static_cast<std::ptrdiff_t>(k));
  s.bit_pos -= 8 * k;
}

// A resumable step: on NeedData the position, the predictors and the output
// go back to where the step began, and the command waits for input.
template <class F>
bool step(State& s, F&& body) {
  const u64 bit_pos = s.bit_pos;
  i16 dc_pred[3];
  std::memcpy(dc_pred, s.dc_pred, sizeof dc_pred);
  const std::size_t out_size = s.out_fifo.size();
  try {
    body();
    return true;
  } catch (const NeedData&) {
    ++s.stalls;
    s.bit_pos = bit_pos;
    std::memcpy(s.dc_pred, dc_pred, sizeof dc_pred);
    s.out_fifo.resize(out_size);
    s.stalled = true;
    return false;
  }
}

void append_samples(State& s, const i16 samples[384]) {
  if constexpr (std::endian::native == std::endian::little) {
    // Copied in without first filling the space with zeros.
    const u8* bytes = reinterpret_cast<const u8*>(samples);
    s.out_fifo.insert(s.out_fifo.end(), bytes, bytes + 768);
    return;
  }
  const std::size_t at = s.out_fifo.size();
  s.out_fifo.resize(at + 768);
  u8* p = s.out_fifo.data() + at;
  for (int i = 0; i < 384; ++i) {
    const u16 v = static_cast<u16>(samples[i]);
    p[2 * i] = static_cast<u8>(v);
    p[2 * i + 1] = static_cast<u8>(v >> 8);
  }
}

// idec_step doubles as BDEC's phase: 0 the macroblock, 1 the look at the
// eight bits after it. The look waits for those bits, so SCD does not depend
// on how far the guest had fed the input when the macroblock ended.
bool run_bdec(State& s) {
  if (s.idec_step == 0) {
    const bool done = step(s, [&] {
      skip_fb(s);
      i16 samples[384];
      decode_macroblock(samples, bit(s, 27), bit(s, 25), bit(s, 26), s.qsc);
      append_samples(s, samples);
    });
    if (!done) return false;
    compact_input(s);
    s.idec_step = 1;
  }
  return step(s, [&] {
    u64 available = 0;
    const u32 next = peek_bits(8, available);
    if (available < 8) throw NeedData{};
    if (next == 0) {
      // A start code follows: the guest polls SCD instead of waiting for line 8.
      s.ctrl |= kCtrlScd;
      s.raise_irq = false;
    }
  });
}

void idec_macroblock(State& s, const Tables& t) {
  const u32 type = decode_vlc(t.of(Vlc::MbTypeI)) & 0xFFFF;
  const bool dct_type = bit(s, 24) ? take_bits(1) != 0 : false;
  const u32 q = (type & kMbQuant) ? take_bits(5) : s.qsc;
  i16 samples[384];
  decode_macroblock(samples, true, dct_type, s.dc_reset, q);
  u8 mb[384];
  for (int i = 0; i < 384; ++i) mb[i] = static_cast<u8>(samples[i] < 0 ? 0 : samples[i] > 255 ? 255 : samples[i]);
  convert_colour(mb, bit(s, 27));
  s.qsc = q;
  s.dc_reset = false;
  s.idec_step = 2;
}

void idec_between(State& s, const Tables& t) {
  u64 available = 0;
  if (peek_bits(8, available) == 0 || available < 8) {
    if (available < 8) throw NeedData{};
    s.bit_pos = (s.bit_pos + 7) & ~u64{7};
    s.idec_step = 3;
    return;
  }
  u32 increment;
  do {
    increment = decode_vlc(t.of(Vlc::MbAddressIncrement)) & 0xFFFF;
  } while (increment == 34 || increment == 35);
  s.idec_step = 1;
}

// Waits for 24 bits at each look: where the search ends must not depend on
// how much of the zeros before a start code the guest had fed so far.
void idec_slice_end(State& s) {
  u64 available = 0;
  u32 v = peek_bits(24, available);
  while (available >= 24 && v == 0) {
    s.bit_pos += 8;
    v = peek_bits(24, available);
  }
  if (available < 24) throw NeedData{};
  if (v != 1) throw BadCode{};
  s.idec_step = 4;
}

bool run_idec(State& s) {
  while (s.idec_step < 4) {
    const bool done = step(s, [&] {
      switch (s.idec_step) {
        case 0:
          skip_fb(s);
          s.idec_step = 1;
          break;
        case 1: idec_macroblock(s, tables()); break;
        case 2: idec_between(s, tables()); break;
        default: idec_slice_end(s); break;
      }
    });
    if (!done) return false;
    compact_input(s);
  }
  s.ctrl |= kCtrlScd;
  return true;
}

bool run_vdec(State& s) {
  const bool done = step(s, [&] {
    skip_fb(s);
    const Tables& t = tables();
    Vlc which = Vlc::MbAddressIncrement;
    switch ((s.command >> 26) & 3) {
      case 0: which = Vlc::MbAddressIncrement; break;
      case 1:
        switch ((s.ctrl >> 24) & 7) {
          case 1: which = Vlc::MbTypeI; break;
          case 2: which = Vlc::MbTypeP; break;
          case 3: which = Vlc::MbTypeB; break;
          default: throw BadCode{};
        }
        break;
      case 2: which = Vlc::MotionCode; break;
      default: which = Vlc::DmVector; break;
    }
    s.result = decode_vlc(t.of(which));
  });
  if (done) compact_input(s);
  return done;
}

bool run_fdec(State& s) {
  const bool done = step(s, [&] {
    skip_fb(s);
    s.result = show_bits(32);
  });
  if (done) compact_input(s);
  return done;
}

bool run_setiq(State& s) {
  const bool done = step(s, [&] {
    skip_fb(s);
    u8 bytes[64];
    take_bytes(bytes, 64);
    u8* matrix = bit(s, 27) ? s.nonintra_iq : s.intra_iq;
    for (int i = 0; i < 64; ++i) matrix[kScan[0][i]] = bytes[i];
  });
  if (done) compact_input(s);
  return done;
}

bool run_setvq(State& s) {
  const bool done = step(s, [&] {
    skip_fb(s);
    u16 table[16];
    for (u16& v : table) v = static_cast<u16>(take_bits(16));
    std::memcpy(s.vqclut, table, sizeof table);
  });
  if (done) compact_input(s);
  return done;
}

bool run_csc(State& s) {
  while (s.csc_left > 0) {
    const bool done = step(s, [&] {
      u8 mb[384];
      take_bytes(mb, 384);
      convert_colour(mb, bit(s, 27));
    });
    if (!done) return false;
    compact_input(s);
    --s.csc_left;
  }
  return true;
}

// false: the command waits for input.
bool run_command(State& s) {
  switch (s.code) {
    case 0:
      s.in_fifo.clear();
      s.bit_pos = s.command & 0x7F;
      return true;
    case 1: return run_idec(s);
    case 2: return run_bdec(s);
    case 3: return run_vdec(s);
    case 4: return run_fdec(s);
    case 5: return run_setiq(s);
    case 6: return run_setvq(s);
    case 7: return run_csc(s);
    case 9:
      s.th0 = static_cast<u16>(s.command & 0x1FF);
      s.th1 = static_cast<u16>((s.command >> 16) & 0x1FF);
      return true;
    default:
      std::fprintf(stderr, "[ipu] command 0x%08X is not implemented\n", s.command);
      return true;
  }
}

void drain(State& s) {
  while (s.out_read + 16 <= s.out_fifo.size()) {
    const u64 whole = (s.out_fifo.size() - s.out_read) / 16;
    const u32 ask = static_cast<u32>(std::min<u64>(whole, 0xFFFFFFFFu));
    const u32 took = dmac_ipu_from_push_many(s.out_fifo.data() + s.out_read, ask);
    if (took == 0) break;
    s.out_read += u64{16} * took;
    s.out_qwords += took;
  }
  if (s.out_read == s.out_fifo.size()) {
    s.out_fifo.clear();
    s.out_read = 0;
  }
}

void top_up(State& s) {
  while (s.in_fifo.size() <= 127) {
    u8 q[16];
    if (!dmac_ipu_to_pull(q)) break;
    s.in_fifo.insert(s.in_fifo.end(), q, q + 16);
  }
}

void run_once(State& s) {
  if (s.busy && s.pending) {
    try {
      if (run_command(s)) {
        s.stalled = false;
        s.pending = false;
      }
    } catch (const BadCode&) {
      std::fprintf(stderr, "[ipu] bad code in command 0x%08X\n", s.command);
      s.ctrl |= kCtrlEcd;
      s.pending = s.busy = false;
    }
  }
  drain(s);
  if (s.out_fifo.empty() && s.busy && !s.pending) {
    s.busy = false;
    if (s.raise_irq) ps2::hw::intc_raise(kIpuLine);
  }
  top_up(s);
}

struct RunningFlag {
  RunningFlag() { running = true; }
  ~RunningFlag() { running = false; }
};

}  // namespace

void run() {
  if (running) {
    rerun = true;
    return;
  }
  RunningFlag flag;
  State& s = state();
  int passes = 0;
  do {
    rerun = false;
    run_once(s);
  } while (rerun && ++passes < kMaxReruns);
  rerun = false;
}

}  // namespace ps2::ipu
