#pragma once
// The IOP's serial controller: registers, byte FIFOs, DMA channels 11 and 12
// and the queue of up to 16 transfers to the pads and the memory card. Runs on
// the emulation thread, inside the IOP's register accesses.
#include <cstddef>
#include <vector>

#include "runtime/types.h"
#include "sio2/sio2_bus.h"

namespace ps2::state {
class Stream;
}

namespace ps2::sio2 {

struct Sio2Dma {
  u8 pending = 0;
  u32 address = 0;
  u32 block_words = 0;
  u32 block_count = 0;
};

struct Sio2State {
  u32 send3[16] = {};  // bits 0-1 port, 8-16 bytes to send, 18-26 bytes to receive
  u32 send1[4] = {};
  u32 send2[4] = {};
  u32 index = 0;
  u32 recv1 = 0;
  std::vector<u8> tx;
  std::vector<u8> rx;      // unread bytes start at rx_head
  std::size_t rx_head = 0;
  Sio2Dma dma11, dma12;

  std::size_t rx_count() const { return rx.size() - rx_head; }
};

extern Sio2State sio2;

inline constexpr u32 kSio2Send3 = 0x1F808200;
inline constexpr u32 kSio2Send1 = 0x1F808240;
inline constexpr u32 kSio2Send2 = 0x1F808244;
inline constexpr u32 kSio2Fifo = 0x1F808260;
inline constexpr u32 kSio2Rx = 0x1F808264;
inline constexpr u32 kSio2Ctrl = 0x1F808268;
inline constexpr u32 kSio2Recv1 = 0x1F80826C;
inline constexpr u32 kSio2Recv2 = 0x1F808270;
inline constexpr u32 kSio2Line = 17;

}  // namespace ps2::sio2

// Runs the transfer SEND3[index] once the TX FIFO holds its bytes.
void sio2_transfer();
// The "sio2" state section.
void sio2_serialize(ps2::state::Stream& s);
