/*
 * Keeps the host's tap edges, pressures and connection reports in one set of atomics per port, and
 * hands back the rumble word. Calls for a port other than 0 or 1 are ignored, and the rumble query
 * then gives 0.
 */
#include "sio2/pad_facade_least.h"

namespace ps2::sio2 {

PadAux pad_aux[kPadPorts];
std::atomic<u8> host_pad_connected[kPadPorts] = {1, 0};

}  // namespace ps2::sio2

namespace {

// A negative port becomes a huge unsigned value and fails the same test.
bool port_ok(int port) { return static_cast<unsigned>(port) < ps2::sio2::kPadPorts; }

}  // namespace

void pad_latch_edges(int port, u16 bits) {
  if (!port_ok(port)) return;
  // An atomic OR: a tap is neither lost nor seen twice against the poll's exchange.
  ps2::sio2::pad_aux[port].edges.fetch_or(bits, std::memory_order_relaxed);
}

void pad_set_pressure(int port, int index, u8 value) {
  if (!port_ok(port) || static_cast<unsigned>(index) > 15) return;
  ps2::sio2::pad_aux[port].pressures[index].store(value, std::memory_order_relaxed);
}

void pad_set_connected(int port, bool connected) {
  if (!port_ok(port)) return;
  ps2::sio2::host_pad_connected[port].store(connected ? 1 : 0, std::memory_order_relaxed);
}

u16 pad_get_rumble(int port) {
  if (!port_ok(port)) return 0;
  return ps2::sio2::pad_aux[port].rumble.load(std::memory_order_relaxed);
}
