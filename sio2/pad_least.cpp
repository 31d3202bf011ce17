/*
 * Holds the button word and four axes of each port for the host to set. Relaxed atomics are enough
 * for single values, but they promise no order between buttons and axes.
 */
#include "sio2/pad_least.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/clock.h"

namespace ps2::sio2 {

HostPad host_pads[kPadPorts];

}  // namespace ps2::sio2

namespace {

bool port_ok(int port) { return static_cast<unsigned>(port) < ps2::sio2::kPadPorts; }

}  // namespace

void pad_set_buttons(int port, u16 buttons) {
  if (!port_ok(port)) return;
  // The trace compares with the old word, so the store has to come after it.
  std::atomic<u16>& word = ps2::sio2::host_pads[port].buttons;
  // Looked up on every call: the host may set it while running.
  if (std::getenv("PS2_TRACE_PAD") != nullptr && word.load(std::memory_order_relaxed) != buttons)
    std::fprintf(stderr, "[host-pad] f %llu port %d buttons %04X\n",
                 static_cast<unsigned long long>(ps2::current_frame()), port, buttons);
  word.store(buttons, std::memory_order_relaxed);
}

void pad_set_analog(int port, int axis, u8 value) {
  if (!port_ok(port) || static_cast<unsigned>(axis) > 3) return;
  ps2::sio2::host_pads[port].axes[axis].store(value, std::memory_order_relaxed);
}
