/*
 * Answers pad commands for two ports from input that the host leaves in atomics. The setters at
 * the end store into `host_pads` and `pad_aux`; pad_command reads them, takes the latched taps on
 * a poll and stores the motor levels that pad_get_rumble returns. Commands also change the mode,
 * configuration flag and motor map, which shape later replies. pad_reset puts a port back to
 * digital mode.
 */
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "runtime/clock.h"
#include "sio2/pad_host.h"
#include "sio2/pad.h"

namespace ps2::sio2 {

PadState host_pads[kPadPorts];
PadAux pad_aux[kPadPorts];
// Port 0 starts connected and port 1 does not. pad_reset copies this into the pad, so a reset
// keeps the host's last report.
std::atomic<u8> host_pad_connected[kPadPorts] = {1, 0};

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Button bits in the order of the twelve pressure bytes: Right, Left, Up,
// Down, Triangle, Circle, Cross, Square, L1, R1, L2, R2.
constexpr int kPressureBits[12] = {5, 7, 4, 6, 12, 13, 14, 15, 10, 11, 8, 9};

// The reply buffer of one transfer: bytes past rx are dropped.
struct Reply {
  u8* r;
  std::size_t rx;
  void put(std::size_t k, u8 v) const {
    if (k < rx) r[k] = v;
  }
  void bytes(std::size_t from, std::initializer_list<u8> list) const {
    for (u8 v : list) put(from++, v);
  }
};

void poll_reply(const PadState& pad, const PadAux& aux, u16 w, const Reply& out) {
  // A pressed button goes out as 0: Cross alone (bit 14, 0x4000) gives FF in byte 3 and BF in byte
  // 4.
  const u16 inv = static_cast<u16>(~w);
  out.put(3, static_cast<u8>(inv));
  out.put(4, static_cast<u8>(inv >> 8));
  // The mode sets the length: 0x41 ends after byte 4, 0x73 after the axes at byte 8, and 0x79
  // after the pressures at byte 20.
  if (pad.mode == 0x41) return;
  for (int a = 0; a < 4; ++a) out.put(5 + a, pad.axes[a].load(kRelaxed));
  if (pad.mode != 0x79) return;
  for (int k = 0; k < 12; ++k) {
    const int bit = kPressureBits[k];
    // The stored pressure counts only while the button is down, so the 0xFF default does not show
    // for a released one. Cross is k = 6 and lands in byte 15.
    out.put(9 + k, (w >> bit) & 1 ? aux.pressures[bit].load(kRelaxed) : 0);
  }
}

}  // namespace

bool trace_pad() {
  static const bool on = std::getenv("PS2_TRACE_PAD") != nullptr;
  return on;
}

void pad_command(int port, const u8* t, std::size_t count, u8* reply, std::size_t rx) {
  PadState& pad = host_pads[port];
  PadAux& aux = pad_aux[port];
  const Reply out{reply, rx};
  auto has = [count](std::size_t k) { return k < count; };
  const u8 cmd = has(1) ? t[1] : 0;

  out.put(0, 0xFF);
  // Chosen before the command acts, so the 0x43 that enters configuration still answers with the
  // mode, and the next command with 0xF3.
  out.put(1, pad.config == 1 ? 0xF3 : pad.mode);
  out.put(2, 0x5A);

  u16 w = pad.buttons.load(kRelaxed);
  if (cmd == 0x42) {
    // Only the poll takes the latched taps, so each shows in exactly one poll.
    const u16 edges = aux.edges.exchange(0, kRelaxed);
    if (edges != 0 && trace_pad())
      std::fprintf(stderr, "[pad-edge] f %llu port %d sampled %04X\n",
                   static_cast<unsigned long long>(ps2::current_frame()), port, edges);
    w |= edges;
  }

  switch (cmd) {
    case 0x40:
      out.bytes(3, {0x00, 0x00, 0x02, 0x00, 0x00, 0x5A});
      break;
    case 0x41:
      if (pad.mode == 0x41)
        out.bytes(3, {0, 0, 0, 0, 0, 0});
      else
        out.bytes(3, {pad.mask[0], pad.mask[1], pad.mask[2], 0x00, 0x00, 0x5A});
      break;
    case 0x42: {
      poll_reply(pad, aux, w, out);
      u8 small = 0, large = 0;
      // Byte 3 + k drives the motor named in actuators[k]. With the map 00 01 FF FF FF FF, the
      // bytes 01 80 give the rumble word 0x8001. A motor that is not mapped gets 0.
      for (std::size_t k = 0; k < 6 && has(3 + k); ++k) {
        if (aux.actuators[k] == 0x00) small = t[3 + k] & 1;
        if (aux.actuators[k] == 0x01) large = t[3 + k];
      }
      aux.rumble.store(static_cast<u16>(large << 8 | small), kRelaxed);
      break;
    }
    case 0x43:
      if (pad.config == 1)
        out.bytes(3, {0, 0, 0, 0, 0, 0});
      else
        poll_reply(pad, aux, w, out);
      // Comes after the reply, which depends on the old flag. Other values than 1 leave
      // configuration mode.
      if (has(3)) pad.config = t[3] == 1 ? 1 : 0;
      break;
    case 0x44:
      out.bytes(3, {0, 0, 0, 0, 0, 0});
      if (has(4)) {
        pad.mode = t[3] != 0 ? 0x73 : 0x41;
        pad.lock = t[4] == 3 ? 1 : 0;
      }
      break;
    case 0x45:
      out.bytes(3, {0x03, 0x02, static_cast<u8>(pad.mode != 0x41 ? 1 : 0), 0x02, 0x01, 0x00});
      break;
    case 0x46:
      if (has(3) && t[3] == 0)
        out.bytes(3, {0x00, 0x00, 0x01, 0x02, 0x00, 0x0A});
      else
        out.bytes(3, {0x00, 0x00, 0x01, 0x01, 0x01, 0x14});
      break;
    case 0x47:
      out.bytes(3, {0x00, 0x00, 0x02, 0x00, 0x01, 0x00});
      break;
    case 0x4C:
      out.bytes(3, {0x00, 0x00, 0x00, static_cast<u8>(has(3) && t[3] == 0 ? 4 : 7), 0x00, 0x00});
      break;
    case 0x4D:
      out.bytes(3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
      // Entries past the bytes sent keep their old mapping.
      for (std::size_t k = 0; k < 6 && has(3 + k); ++k) aux.actuators[k] = t[3 + k];
      // The motors stop here, and the next 0x42 poll sets the levels by the new map.
      aux.rumble.store(0, kRelaxed);
      break;
    case 0x4F:
      out.bytes(3, {0x00, 0x00, 0x00, 0x00, 0x00, 0x5A});
      // The mask changes only when all three bytes have arrived, while the mode below becomes 0x79
      // in either case.
      if (has(5)) {
        pad.mask[0] = t[3];
        pad.mask[1] = t[4];
        pad.mask[2] = t[5];
      }
      pad.mode = 0x79;
      break;
    default:
      poll_reply(pad, aux, w, out);
      break;
  }
}

void pad_reset(int port) {
  PadState& pad = host_pads[port];
  PadAux& aux = pad_aux[port];
  pad.buttons.store(0, kRelaxed);
  for (auto& a : pad.axes) a.store(0x80, kRelaxed);
  pad.mode = 0x41;
  pad.config = 0;
  pad.lock = 0;
  pad.mask[0] = 0xFF;
  pad.mask[1] = 0xFF;
  pad.mask[2] = 0x03;
  pad.connected.store(host_pad_connected[port].load(kRelaxed), kRelaxed);
  // 0xFF maps no motor, so rumble stays 0 until command 0x4D sets a map.
  for (u8& a : aux.actuators) a = 0xFF;
  aux.rumble.exchange(0, kRelaxed);
  // Drops taps latched before the reset, so the first poll does not report them.
  aux.edges.exchange(0, kRelaxed);
}

}  // namespace ps2::sio2

namespace {

using ps2::sio2::host_pads;
using ps2::sio2::pad_aux;
constexpr auto kRelaxed = std::memory_order_relaxed;

// The cast turns a negative port into a huge number, so one comparison covers both ends.
bool port_ok(int port) { return static_cast<unsigned>(port) < ps2::sio2::kPadPorts; }

}  // namespace

void pad_set_buttons(int port, u16 buttons) {
  if (!port_ok(port)) return;
  std::atomic<u16>& word = host_pads[port].buttons;
  // Looked up on every call: the host may set it while running.
  if (std::getenv("PS2_TRACE_PAD") != nullptr && word.load(kRelaxed) != buttons)
    std::fprintf(stderr, "[host-pad] f %llu port %d buttons %04X\n",
                 static_cast<unsigned long long>(ps2::current_frame()), port, buttons);
  word.store(buttons, kRelaxed);
}

void pad_latch_edges(int port, u16 bits) {
  if (!port_ok(port)) return;
  // An atomic OR: a tap is neither lost nor seen twice against the poll's exchange.
  pad_aux[port].edges.fetch_or(bits, kRelaxed);
}

void pad_set_analog(int port, int axis, u8 value) {
  if (!port_ok(port) || static_cast<unsigned>(axis) > 3) return;
  host_pads[port].axes[axis].store(value, kRelaxed);
}

// `index` is the button's bit number, not its place in the reply: Cross is 14.
void pad_set_pressure(int port, int index, u8 value) {
  if (!port_ok(port) || static_cast<unsigned>(index) > 15) return;
  pad_aux[port].pressures[index].store(value, kRelaxed);
}

void pad_set_connected(int port, bool connected) {
  if (!port_ok(port)) return;
  const u8 flag = connected ? 1 : 0;
  // Both flags are needed: this one outlives pad_reset, and the pad's own flag decides whether it
  // answers now.
  ps2::sio2::host_pad_connected[port].store(flag, kRelaxed);
  host_pads[port].connected.store(flag, kRelaxed);
}

u16 pad_get_rumble(int port) {
  if (!port_ok(port)) return 0;
  return pad_aux[port].rumble.load(kRelaxed);
}
