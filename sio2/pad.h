#pragma once
// The host pad interface: what the host front end and the scripted input set
// for ports 0 and 1, read by the SIO2 pad poll. Every field another thread
// touches is one atomic, written whole with relaxed ordering; the mode fields
// belong to the emulation thread alone.
#include <atomic>

#include "runtime/types.h"

namespace ps2::sio2 {

struct PadState {
  std::atomic<u8> connected{0};  // 1 = a pad answers on this port
  std::atomic<u16> buttons{0};   // console button bits, 1 = pressed
  std::atomic<u8> axes[4] = {0x80, 0x80, 0x80, 0x80};  // rx, ry, lx, ly
  u8 mode = 0x41;  // 0x41 digital, 0x73 analog, 0x79 analog with pressures
  u8 config = 0;   // 1 while in configuration mode
  u8 lock = 0;     // mode lock from command 0x44
  u8 mask[3] = {0xFF, 0xFF, 0x03};
};
using HostPad = PadState;

inline constexpr int kPadPorts = 2;
extern PadState host_pads[kPadPorts];

}  // namespace ps2::sio2

// Ignored for a port above 1.
void pad_set_buttons(int port, u16 buttons);
// Ignored for a port above 1 or an axis above 3.
void pad_set_analog(int port, int axis, u8 value);
