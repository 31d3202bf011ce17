/*
 * Runs the SIO2 serial port: bytes enter the TX FIFO by register or DMA, a pad or the memory card
 * answers, and the reply joins the RX FIFO. Each transfer takes its port and lengths from the
 * `send3` word that `index` selects. sio2_dma_setup only notes a DMA; a control write with bit 0
 * set runs channel 11 in, then channel 12 out, then raises the interrupt. These functions share
 * the one `sio2` state.
 */
#include "sio2/sio2.h"

#include <cstdio>

#include "iop/bus.h"
#include "runtime/clock.h"
#include "runtime/options.h"
#include "sio2/memcard.h"
#include "sio2/pad_host.h"
#include "sio2/pad.h"
#include "state/stream.h"

namespace ps2::sio2 {

Sio2State sio2;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr u64 kTraceFirstField = 630, kTraceLastField = 1080;

void clear_fifos() {
  sio2.tx.clear();
  sio2.rx.clear();
  sio2.rx_head = 0;
}

// Reading moves `rx_head` instead of shifting the vector, which is emptied once the last byte is
// taken. An empty FIFO reads as 0xFF.
u8 pop_rx() {
  if (sio2.rx_head >= sio2.rx.size()) return 0xFF;
  const u8 v = sio2.rx[sio2.rx_head++];
  if (sio2.rx_head == sio2.rx.size()) {
    sio2.rx.clear();
    sio2.rx_head = 0;
  }
  return v;
}

// No pad answers for two values of `send2`, for an unconnected port, or when the first TX byte is
// not 0x01.
bool pad_present(u32 port) {
  const u32 probe = sio2.send2[port];
  if (probe == 0x0005FFFF || probe == 0x00030064) return false;
  if (host_pads[port].connected.load(kRelaxed) != 1) return false;
  return !sio2.tx.empty() && sio2.tx[0] == 0x01;
}

void trace_transfer(u32 port, const u8* reply, std::size_t rx) {
  const u64 field = ps2::current_frame();
  if (field < kTraceFirstField || field > kTraceLastField) return;
  std::fprintf(stderr, "[pad] f %llu port %u ctrl2 %08X in", static_cast<unsigned long long>(field), port,
               sio2.send2[port]);
  for (u8 b : sio2.tx) std::fprintf(stderr, " %02X", b);
  std::fprintf(stderr, " out");
  for (std::size_t k = 0; k < rx; ++k) std::fprintf(stderr, " %02X", reply[k]);
  std::fprintf(stderr, "\n");
}

void ctrl_write(u32 value) {
  // Needs both bits 2 and 3, and runs before the start bit is tested: 0xD clears first and then
  // starts.
  if ((value & 0xC) == 0xC) {
    sio2.index = 0;
    clear_fifos();
  }
  if (!(value & 1)) return;
  if (sio2.dma11.pending) {
    const Sio2Dma d = sio2.dma11;
    const u32 block_bytes = 4 * d.block_words;
    for (u32 i = 0; i < d.block_count; ++i) {
      const u32 base = d.address + block_bytes * i;
      for (u32 j = 0; j < block_bytes; ++j) sio2.tx.push_back(static_cast<u8>(iop_read8(base + j)));
      // Each block makes one try at a transfer. A block shorter than the slot's TX length stays in
      // the FIFO, and the next block adds to it.
      sio2_transfer();
    }
    // Cleared before the completion call, so a DMA set up during that call would not be wiped.
    sio2.dma11.pending = 0;
    iop_dma_done(11);
  }
  if (sio2.dma12.pending) {
    const Sio2Dma d = sio2.dma12;
    const u32 block_bytes = 4 * d.block_words;
    for (u32 i = 0; i < d.block_count && i < 16; ++i) {
      // Each reply starts at its own block: with 36-byte blocks and a 21-byte reply, bytes 21 to
      // 35 of the block are left untouched.
      const u32 n = (sio2.send3[i] >> 18) & 0x1FF;
      const u32 base = d.address + block_bytes * i;
      for (u32 j = 0; j < n && sio2.rx_count() > 0; ++j) iop_write8(base + j, pop_rx());
    }
    sio2.dma12.pending = 0;
    iop_dma_done(12);
  }
  // Raised for each start, even when no DMA was pending.
  iop_intc_raise(kSio2Line);
}

void serialize_dma(ps2::state::Stream& s, Sio2Dma& d) {
  s.value(d.pending);
  // Three filler bytes, written as 0 and ignored on reading.
  u8 reserved[3] = {};
  s.io(reserved, sizeof reserved);
  s.u32v(d.address);
  s.u32v(d.block_words);
  s.u32v(d.block_count);
}

void serialize_fifo(ps2::state::Stream& s, std::vector<u8>& bytes) {
  u32 count = static_cast<u32>(bytes.size());
  s.u32v(count);
  if (!s.writing) {
    // Checked before the resize, so a bad count cannot ask for a huge buffer.
    s.check_count(count, 1);
    bytes.assign(count, 0);
  }
  if (count) s.io(bytes.data(), count);
}

void serialize_pad(ps2::state::Stream& s, PadState& pad) {
  u8 connected = pad.connected.load(kRelaxed);
  u8 reserved = 0;
  u16 buttons = pad.buttons.load(kRelaxed);
  u8 axes[4];
  for (int a = 0; a < 4; ++a) axes[a] = pad.axes[a].load(kRelaxed);
  s.value(connected);
  s.value(reserved);
  s.value(buttons);
  s.io(axes, sizeof axes);
  s.value(pad.mode);
  s.value(pad.config);
  s.value(pad.lock);
  s.io(pad.mask, sizeof pad.mask);
  // While saving, a store here could undo input the host has set since the loads above. The
  // `connected` value read is not used; sio2_serialize takes the host's report instead.
  if (s.writing) return;
  pad.buttons.store(buttons, kRelaxed);
  for (int a = 0; a < 4; ++a) pad.axes[a].store(axes[a], kRelaxed);
}

}  // namespace

}  // namespace ps2::sio2

using namespace ps2::sio2;

u32 sio2_read(u32 address) {
  if (address >= kSio2Send3 && address < kSio2Send1) return sio2.send3[(address - kSio2Send3) >> 2];
  if (address >= kSio2Send1 && address < kSio2Fifo) {
    // The two register sets alternate word by word: offset 8 is send1[1] and offset 12 is
    // send2[1].
    const u32 offset = address - kSio2Send1;
    if (offset & 3) return 0;
    return (offset & 4) ? sio2.send2[offset >> 3] : sio2.send1[offset >> 3];
  }
  switch (address) {
    case kSio2Rx:
      return pop_rx();
    case kSio2Recv1:
      return sio2.recv1;
    case kSio2Recv2:
      return 0x0000000F;
    default:
      return 0;
  }
}

void sio2_write(u32 address, u32 value) {
  if (address >= kSio2Send3 && address < kSio2Send1) {
    sio2.send3[(address - kSio2Send3) >> 2] = value;
    return;
  }
  if (address >= kSio2Send1 && address < kSio2Fifo) {
    const u32 offset = address - kSio2Send1;
    if (offset & 3) return;
    ((offset & 4) ? sio2.send2 : sio2.send1)[offset >> 3] = value;
    return;
  }
  if (address == kSio2Fifo) {
    sio2.tx.push_back(static_cast<u8>(value));
    sio2_transfer();
  } else if (address == kSio2Ctrl) {
    ctrl_write(value);
  }
}

void sio2_dma_setup(u32 channel, u32 madr, u32 block_size, u32 block_count) {
  Sio2Dma* d = channel == 11 ? &sio2.dma11 : channel == 12 ? &sio2.dma12 : nullptr;
  // Channels other than 11 and 12 are ignored.
  if (!d) return;
  *d = Sio2Dma{1, madr, block_size, block_count};
}

void sio2_transfer() {
  const u32 slot = sio2.index & 0xF;
  const u32 w = sio2.send3[slot];
  // For example 0x00240901 means port 1 with 9 bytes out and 9 bytes back.
  const std::size_t tx = (w >> 8) & 0x1FF;
  const std::size_t rx = (w >> 18) & 0x1FF;
  const u32 port = w & 3;
  // FIFO writes call this after each byte, so the transfer runs on the byte that completes the TX
  // length.
  if (sio2.tx.size() < tx) return;

  // The reply is the next rx bytes of the RX FIFO, 0xFF until written.
  if (sio2.rx_head == sio2.rx.size()) {
    sio2.rx.clear();
    sio2.rx_head = 0;
  }
  const std::size_t start = sio2.rx.size();
  sio2.rx.resize(start + rx, 0xFF);
  // Taken after the resize, which may move the storage.
  u8* reply = sio2.rx.data() + start;

  // The status starts afresh with the first transfer after an index reset and then gathers the
  // later ones.
  if (sio2.index == 0) sio2.recv1 = 0x1100;
  bool present = false;
  if (port == 2) {
    present = memcard_transfer(sio2.tx.data(), sio2.tx.size(), reply, rx);
  } else if (port < 2 && pad_present(port)) {
    pad_command(static_cast<int>(port), sio2.tx.data(), sio2.tx.size(), reply, rx);
    present = true;
  }
  // A silent port in slot 2 adds 0x4C000, which turns 0x1100 into 0x4D100. Its reply bytes stay
  // 0xFF.
  if (!present) sio2.recv1 |= (0x10000u << slot) | 0xC000u;
  if (port < 2 && trace_pad()) trace_transfer(port, reply, rx);

  sio2.tx.clear();
  // Not wrapped here: a 17th transfer uses slot 0 again but does not restart `recv1`.
  sio2.index += 1;
}

void sio2_reset() {
  for (u32& v : sio2.send3) v = 0;
  for (u32& v : sio2.send1) v = 0;
  for (u32& v : sio2.send2) v = 0;
  sio2.index = 0;
  sio2.recv1 = 0;
  clear_fifos();
  for (int port = 0; port < kPadPorts; ++port) pad_reset(port);
  sio2.dma11 = Sio2Dma{};
  sio2.dma12 = Sio2Dma{};
  // Later resets skip the load, which would throw away changes not yet saved.
  if (!memcard.loaded && !ps2::options.memcard_path.empty()) memcard_load(ps2::options.memcard_path);
}

void sio2_serialize(ps2::state::Stream& s) {
  s.section("sio2");
  s.io(sio2.send3, sizeof sio2.send3);
  s.io(sio2.send1, sizeof sio2.send1);
  s.io(sio2.send2, sizeof sio2.send2);
  s.u32v(sio2.index);
  s.u32v(sio2.recv1);
  serialize_fifo(s, sio2.tx);
  // `rx_head` is not stored, so the bytes already read are dropped and the saved FIFO begins at
  // the next unread one.
  if (s.writing && sio2.rx_head != 0) {
    sio2.rx.erase(sio2.rx.begin(), sio2.rx.begin() + static_cast<std::ptrdiff_t>(sio2.rx_head));
    sio2.rx_head = 0;
  }
  serialize_fifo(s, sio2.rx);
  if (!s.writing) sio2.rx_head = 0;
  for (PadState& pad : host_pads) serialize_pad(s, pad);
  serialize_dma(s, sio2.dma11);
  serialize_dma(s, sio2.dma12);
  // Only the card's position and terminator are in the state; the image stays as it is in memory.
  s.u64v(memcard.position);
  s.value(memcard.terminator);
  if (s.writing) return;
  // The motor map is not stored either, so a load gives command byte 3 to the small motor and byte
  // 4 to the large one, with rumble off until the next poll.
  for (int port = 0; port < kPadPorts; ++port) {
    host_pads[port].connected.store(host_pad_connected[port].load(kRelaxed), kRelaxed);
    static constexpr u8 kActuators[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int k = 0; k < 6; ++k) pad_aux[port].actuators[k] = kActuators[k];
    pad_aux[port].rumble.store(0, kRelaxed);
  }
}
