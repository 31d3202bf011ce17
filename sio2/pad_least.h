#pragma once
// The host pad interface: what the host front end and the scripted input set
// for ports 0 and 1, read by the SIO2 pad poll. Every field is one atomic,
// written whole.
#include <atomic>

#include "runtime/types.h"

namespace ps2::sio2 {

struct HostPad {
  std::atomic<u16> buttons{0};  // console button bits, 1 = pressed
  std::atomic<u8> axes[4] = {0x80, 0x80, 0x80, 0x80};  // rx, ry, lx, ly
};

inline constexpr int kPadPorts = 2;
extern HostPad host_pads[kPadPorts];

}  // namespace ps2::sio2

// Ignored for a port above 1.
void pad_set_buttons(int port, u16 buttons);
// Ignored for a port above 1 or an axis above 3.
void pad_set_analog(int port, int axis, u8 value);
