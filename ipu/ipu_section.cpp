// The "ipu" save-state section, the end-of-run statistics and the command
// trace.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ipu/ipu.h"
#include "ipu/ipu_state.h"
#include "state/stream.h"

namespace ps2::ipu {

namespace {

// Printing stops after this many commands counted from trace_start: with a start of 1, commands 1
// to 200000 are printed.
constexpr u64 kTraceWrites = 200000;

// Set by the first trace_command() call, so the environment is read only once.
bool trace_read = false;
bool trace_on = false;
u64 trace_start = 0;

// Decimal digits only; anything else starts at 0.
u64 parse_start(const char* text) {
  const std::size_t n = std::strlen(text);
  u64 v = 0;
  const auto [end, error] = std::from_chars(text, text + n, v);
  // The end test rejects trailing characters: "12x" parses as 12 but stops early and gives 0. An
  // empty text or a value beyond 64 bits gives 0 through error.
  if (error != std::errc() || end != text + n) return 0;
  return v;
}

// One path serves both directions: the size goes first, and on a load the vector takes that size
// before its bytes are read into it.
void bytes(ps2::state::Stream& s, std::vector<u8>& v) {
  u32 size = static_cast<u32>(v.size());
  s.u32v(size);
  if (!s.writing) {
    // A size from the file is checked before anything is allocated.
    s.check_count(size, 1);
    v.assign(size, 0);
  }
  s.io(v.data(), v.size());
}

void flag(ps2::state::Stream& s, bool& b) {
  u8 v = b ? 1 : 0;
  s.io(&v, 1);
  b = v != 0;
}

// The low byte goes first whatever the host's order: 0x1234 is stored as 34 12.
void u16_le(ps2::state::Stream& s, u16& v) {
  u8 b[2] = {static_cast<u8>(v), static_cast<u8>(v >> 8)};
  s.io(b, 2);
  v = static_cast<u16>(b[0] | (b[1] << 8));
}

void u32_le(ps2::state::Stream& s, u32& v) {
  u8 b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<u8>(v >> (8 * i));
  s.io(b, 4);
  v = 0;
  for (int i = 0; i < 4; ++i) v |= u32{b[i]} << (8 * i);
}

void u64_le(ps2::state::Stream& s, u64& v) {
  u8 b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<u8>(v >> (8 * i));
  s.io(b, 8);
  v = 0;
  for (int i = 0; i < 8; ++i) v |= u64{b[i]} << (8 * i);
}

}  // namespace

// The call order is the stored layout, so moving, adding or dropping a field changes the format.
// The command, stall, output and trace counters are not stored and keep their values across a
// load.
void serialize(ps2::state::Stream& s) {
  State& st = state();
  s.section("ipu");
  bytes(s, st.in_fifo);
  u64_le(s, st.bit_pos);
  bytes(s, st.out_fifo);
  u64_le(s, st.out_read);
  u32_le(s, st.ctrl);
  u32_le(s, st.result);
  u32_le(s, st.command);
  // Goes through an unsigned copy because u32_le takes a u32; -1 travels as 0xFFFFFFFF and comes
  // back as -1.
  u32 code = static_cast<u32>(st.code);
  u32_le(s, code);
  st.code = static_cast<i32>(code);
  flag(s, st.busy);
  flag(s, st.pending);
  flag(s, st.raise_irq);
  flag(s, st.stalled);
  u32_le(s, st.idec_step);
  u32_le(s, st.qsc);
  u32_le(s, st.csc_left);
  flag(s, st.dc_reset);
  s.io(st.intra_iq, 64);
  s.io(st.nonintra_iq, 64);
  for (u16& v : st.vqclut) u16_le(s, v);
  u16_le(s, st.th0);
  u16_le(s, st.th1);
  for (i16& v : st.dc_pred) {
    u16 u = static_cast<u16>(v);
    u16_le(s, u);
    v = static_cast<i16>(u);
  }
  // out_read must lie inside the FIFO on a 16-byte boundary; 24 of 32 bytes fails. The other
  // fields keep what was loaded.
  if (!s.writing && (st.out_read > st.out_fifo.size() || st.out_read % 16 != 0)) {
    // Reads would run past the output bytes.
    st.out_read = 0;
    st.out_fifo.clear();
    throw std::runtime_error("ipu section holds a broken output FIFO");
  }
}

void stats() {
  const State& s = state();
  std::fprintf(stderr, "[ipu] commands:");
  for (int c = 0; c < 16; ++c) {
    if (s.command_counts[c] != 0)
      std::fprintf(stderr, " %X:%llu", c, static_cast<unsigned long long>(s.command_counts[c]));
  }
  std::fprintf(stderr, " stalls %llu out %llu qwords, busy %d decoding %d cmd 0x%08X in %zu bytes bit %zu out %zu\n",
               static_cast<unsigned long long>(s.stalls), static_cast<unsigned long long>(s.out_qwords),
               s.busy ? 1 : 0, s.pending ? 1 : 0, s.command, s.in_fifo.size(), static_cast<std::size_t>(s.bit_pos),
               static_cast<std::size_t>(s.out_fifo.size() - s.out_read));
}

void trace_command() {
  if (!trace_read) {
    trace_read = true;
    const char* v = std::getenv("PS2_TRACE_IPU");
    trace_on = v != nullptr;
    if (trace_on) trace_start = parse_start(v);
  }
  if (!trace_on) return;
  State& s = state();
  ++s.trace_count;
  // The first test keeps the unsigned subtraction from wrapping while the count is below the
  // start.
  if (s.trace_count < trace_start || s.trace_count - trace_start >= kTraceWrites) return;
  const u64 next = bits_at_position();
  std::fprintf(stderr, "[ipu] cmd 0x%08X -> result %08X ctrl %08X bit %zu next %08X%08X\n", s.command, s.result,
               s.ctrl, static_cast<std::size_t>(s.bit_pos), static_cast<u32>(next >> 32), static_cast<u32>(next));
}

}  // namespace ps2::ipu
