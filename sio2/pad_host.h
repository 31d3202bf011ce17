#pragma once
// The rest of the host pad interface: key-tap edges, button pressures, the
// connected flag and the rumble word that flows back. Every field is one
// atomic, written whole; the pad poll reads them on the emulation thread.
#include <atomic>
#include <cstddef>

#include "runtime/types.h"
#include "sio2/pad.h"

namespace ps2::sio2 {

struct PadAux {
  std::atomic<u16> edges{0};  // latched by the host, taken by the next 0x42 poll
  std::atomic<u8> pressures[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::atomic<u16> rumble{0};  // bit 0 small motor, bits 8-15 large motor level
  // Emulation thread only: 0x00 small motor, 0x01 large motor, else nothing.
  u8 actuators[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

extern PadAux pad_aux[kPadPorts];
// What the host last reported.
extern std::atomic<u8> host_pad_connected[kPadPorts];

// PS2_TRACE_PAD as read once for the transfer traces.
bool trace_pad();
// One pad command on the transfer's TX bytes; writes at most rx reply bytes.
void pad_command(int port, const u8* tx, std::size_t count, u8* reply, std::size_t rx);
// The reset values of one port (pressures kept).
void pad_reset(int port);

}  // namespace ps2::sio2

// Each ignores a port above 1.
void pad_latch_edges(int port, u16 bits);
// Also ignored for an index above 15.
void pad_set_pressure(int port, int index, u8 value);
void pad_set_connected(int port, bool connected);
// 0 for a port above 1.
u16 pad_get_rumble(int port);
