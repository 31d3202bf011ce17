/*
 * Carries packets from the IOP to the EE and copies between the two RAMs. Packets collect in
 * state.packets, and pump moves the oldest into the EE receive buffer, at most one per call.
 * ee_buffer_free is the handshake: pump clears it on delivery and sends nothing more until it is
 * set again. The RPC end helpers build their packets here and go the same way.
 */
#include "sif/sif.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hw/hw.h"
#include "iop/cpu.h"
#include "runtime/clock.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "runtime/watch.h"
#include "sif/sif.h"

namespace ps2::sif {

State state;

void reset() {
  const auto version = state.loadfile_version;
  state = State{};
  state.loadfile_version = version;
}

void copy_ee_to_iop(u32 ee, u32 iop, u32 n) {
  ee &= kEeRamSize - 1;
  iop &= kIopRamMask;
  // Clips rather than wraps: 64 bytes to IOP offset 0x1FFFF0 copy only 16, the room left in 2 MB.
  n = std::min({n, kEeRamSize - ee, kIopRamSize - iop});
  std::memcpy(iop_ram + iop, ee_ram + ee, n);
}

void copy_iop_to_ee(u32 iop, u32 ee, u32 n) {
  ee &= kEeRamSize - 1;
  iop &= kIopRamMask;
  n = std::min({n, kEeRamSize - ee, kIopRamSize - iop});
  std::memcpy(ee_ram + ee, iop_ram + iop, n);
}

void queue_packet(Packet packet) {
  state.packets.push_back(std::move(packet));
  pump();
}

void queue_packet(const u32* words, u32 count) {
  Packet p(count * 4);
  std::memcpy(p.data(), words, p.size());
  queue_packet(std::move(p));
}

void queue_rpc_end(const CallPacket& call, u32 ends) {
  const u32 end[12] = {kRpcEndSize, call[1], kCmdRpcEnd, 0, call[4], call[5], call[6], call[7],
                       ends,        0,       0,          0};
  queue_packet(end, 12);
}

void send_rpc_end(u32 server_id) {
  auto it = state.pending_calls.find(server_id);
  if (it == state.pending_calls.end()) return;
  // Copied out first because erase destroys the entry; with the entry gone, a repeated send for
  // the same call does nothing.
  const CallPacket call = it->second;
  state.pending_calls.erase(it);
  queue_rpc_end(call);
}

namespace {

// Words past the end read as 0, so the 16-word trace in pump can print a 12-word RPC end.
u32 packet_word(const Packet& p, size_t i) {
  u32 w = 0;
  if (p.size() >= 4 * i + 4) std::memcpy(&w, p.data() + 4 * i, 4);
  return w;
}

}  // namespace

void pump() {
  const u64 now = ps2::cycle_now();
  for (auto it = state.waiting_binds.begin(); it != state.waiting_binds.end();) {
    if (it->second.deadline < now) {
      std::fprintf(stderr, "[sif] bind to 0x%08X timed out\n", it->first);
      auto answer = it->second.answer;
      answer[9] = 0;
      Packet p(sizeof answer);
      std::memcpy(p.data(), answer.data(), p.size());
      // Pushed directly, because queue_packet would call pump again while this entry is still in
      // the map, and so answer it over and over.
      state.packets.push_back(std::move(p));
      it = state.waiting_binds.erase(it);
    } else {
      ++it;
    }
  }
  if (ps2::options.trace_iop_hle && !state.packets.empty() && !state.ee_buffer_free)
    std::fprintf(stderr, "[sif] %zu packets wait for the EE\n", state.packets.size());
  // Nothing is lost here: the packets stay queued for a later pump.
  if (!state.ee_buffer_free || state.packets.empty() || state.ee_rx_buffer == 0) return;

  Packet p = std::move(state.packets.front());
  state.packets.pop_front();
  if (ps2::options.trace_iop) {
    std::fprintf(stderr, "[sif] to EE: command 0x%08X:", packet_word(p, 2));
    for (size_t i = 0; i < 16; ++i) std::fprintf(stderr, " %08X", packet_word(p, i));
    std::fputc('\n', stderr);
  }
  const u32 dst = state.ee_rx_buffer & (kEeRamSize - 1);
  const u32 n = static_cast<u32>(std::min<size_t>(p.size(), kEeRamSize - dst));
  std::memcpy(ee_ram + dst, p.data(), n);
  // Runs after the copy, since watch_span prints what RAM holds at the call.
  watch_span(dst, n, "sif:pump");
  state.ee_buffer_free = false;
  // Channel 5 is SIF0, the IOP-to-EE direction; it is signalled last, once the data is in place.
  ps2::hw::dmac_stat_set(5);
}

void dump() {
  for (const auto& [id, call] : state.pending_calls)
    std::fprintf(stderr, "[sif] call to 0x%08X fn %u is waiting for its reply\n", id, call[8]);
  for (const auto& [id, q] : state.rpc_queues)
    if (!q.empty()) std::fprintf(stderr, "[sif] queue 0x%08X has %zu requests\n", id, q.size());
  for (const auto& [id, bind] : state.waiting_binds)
    std::fprintf(stderr, "[sif] bind to 0x%08X is waiting\n", id);
  std::fprintf(stderr, "[sif] %zu packets wait for the EE (processed %d)\n", state.packets.size(),
               state.ee_buffer_free ? 1 : 0);
}

}  // namespace ps2::sif
