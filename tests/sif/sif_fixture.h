#pragma once
// The EE side played by the test: packets and transfer records written into
// EE RAM and handed to set_dma, with a clean IOP behind them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw.h"
#include "iop/boot.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "sif/sif.h"
#include "sif/sif_rpc.h"

namespace siftest {

inline constexpr u32 kList = 0x100000;    // transfer records
inline constexpr u32 kPacket = 0x110000;  // command packets
inline constexpr u32 kRx = 0x120000;      // the EE receive buffer
inline constexpr u32 kArgs = 0x130000;    // call argument blocks

inline void ee_put(u32 addr, const std::vector<u32>& words) {
  std::memcpy(ps2::ee_ram + addr, words.data(), words.size() * 4);
}
inline u32 ee32(u32 addr) {
  u32 w;
  std::memcpy(&w, ps2::ee_ram + addr, 4);
  return w;
}
inline u32 iop32(u32 addr) {
  u32 w;
  std::memcpy(&w, iop_ram + addr, 4);
  return w;
}
inline void iop_put32(u32 addr, u32 v) { std::memcpy(iop_ram + addr, &v, 4); }

// Puts the EE clock at `now` (a slice of 1000 with no budget left).
inline void set_now(u64 now) {
  ps2::run_state.cycle_base = now - 1000;
  ps2::run_state.slice = 1000;
  ps2::live_context.budget = 0;
}

inline std::vector<u32> words(const ps2::sif::Packet& p) {
  std::vector<u32> w(p.size() / 4);
  std::memcpy(w.data(), p.data(), w.size() * 4);
  return w;
}

class SifFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ps2::options.trace_iop = false;
    ps2::options.trace_iop_hle = false;
    iop_reset();
    ps2::sif::reset();
    ps2::sif::state.loop_stub = hle_kernel_stub(ps2::sif::rpc_next_request);
    ps2::sif::state.finish_stub = hle_kernel_stub(ps2::sif::rpc_finish);
    iop_set_event_handler(kIopEventSifCall, ps2::sif::event_call);
    iop_set_event_handler(kIopEventSifRpcEnd, ps2::sif::event_rpc_end);
    std::memset(ps2::ee_ram, 0, 0x200000);
    ps2::hw::state.dstat = 0;
    set_now(10000);
    ps2::run_state.iop_mark = 10000;
  }

  // One transfer record per (source, destination, size), then set_dma.
  static u32 dma(const std::vector<std::array<u32, 3>>& records, u32 count = ~0u) {
    for (size_t i = 0; i < records.size(); ++i)
      ee_put(kList + 16 * static_cast<u32>(i), {records[i][0], records[i][1], records[i][2], 0});
    return ps2::sif::set_dma(kList, count == ~0u ? static_cast<u32>(records.size()) : count);
  }
  // A command packet from the EE.
  static u32 send(const std::vector<u32>& packet, u32 at = kPacket) {
    ee_put(at, packet);
    return dma({{at, ps2::sif::kIopCommandBuffer, static_cast<u32>(packet.size() * 4)}});
  }
  static void set_rx_buffer(u32 addr = kRx) { send({24, 0, ps2::sif::kCmdInit, 0, addr, 0}); }

  static void bind(u32 server, u32 client = 0x5000) {
    send({36, 0, ps2::sif::kCmdBind, 0, 7, 0x400, 3, client, server});
  }
  // A call packet; the args are sent first through the buffer marker.
  static void call(u32 server, u32 fno, u32 send_size, u32 rbuf, u32 rsize, u32 client = 0x5000,
                   u32 args = kArgs) {
    ee_put(kPacket, {56, 0, ps2::sif::kCmdCall, 0, 8, 0x410, 4, client, fno, send_size, rbuf, rsize,
                     0, server ^ ps2::sif::kHandleMask});
    dma({{args, ps2::sif::kBufferMarker, send_size}, {kPacket, ps2::sif::kIopCommandBuffer, 56}});
  }
  // Packets still waiting for the EE, as words.
  static std::vector<std::vector<u32>> waiting() {
    std::vector<std::vector<u32>> out;
    for (const auto& p : ps2::sif::state.packets) out.push_back(words(p));
    return out;
  }
  static std::vector<u32> rx(u32 n = 12) {
    std::vector<u32> w(n);
    std::memcpy(w.data(), ps2::ee_ram + kRx, n * 4);
    return w;
  }
};

}  // namespace siftest
