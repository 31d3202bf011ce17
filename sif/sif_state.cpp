/*
 * Saves and restores the "sif" section of a save state through one body for both directions, with
 * `s.writing` telling which way the values flow. Containers go as an element count and then the
 * items, through the helpers below. The order of the calls is the format itself, so a moved or
 * added field breaks states already written. Native servers must be registered before a load,
 * because their handlers come from the running program.
 */
#include <cstring>
#include <stdexcept>

#include "sif/sif.h"
#include "state/stream.h"

namespace ps2::sif {

namespace {

using ps2::state::Stream;

// A bool travels as one byte, and a non-zero byte reads back as true.
void flag(Stream& s, bool& b) {
  u8 v = b ? 1 : 0;
  s.value(v);
  if (!s.writing) b = v != 0;
}

// An element count; on reading it is checked against what the stream holds.
u32 count(Stream& s, std::size_t n, std::size_t min_item_bytes) {
  u32 c = static_cast<u32>(n);
  s.u32v(c);
  s.check_count(c, min_item_bytes);
  return c;
}

void bytes(Stream& s, std::vector<u8>& v) {
  u32 n = count(s, v.size(), 1);
  if (!s.writing) v.assign(n, 0);
  if (n) s.io(v.data(), n);
}

void call_packet(Stream& s, CallPacket& p) { s.io(p.data(), sizeof p); }

// A map keyed by u32 in ascending key order.
template <class V, class F>
void keyed(Stream& s, std::map<u32, V>& m, std::size_t min_item_bytes, F&& item) {
  // The extra 4 is the key itself: a server entry takes 4 + 17 = 21 bytes.
  const u32 n = count(s, m.size(), 4 + min_item_bytes);
  if (s.writing) {
    for (auto& [id, v] : m) {
      u32 key = id;
      s.u32v(key);
      item(v);
    }
    return;
  }
  m.clear();
  for (u32 i = 0; i < n; ++i) {
    u32 key = 0;
    s.u32v(key);
    V v{};
    item(v);
    // If a key comes twice, the later entry wins.
    m[key] = std::move(v);
  }
}

void map_u32_i32(Stream& s, std::map<u32, i32>& m) {
  keyed(s, m, 4, [&s](i32& v) { s.value(v); });
}

}  // namespace

void queue_serialize(Stream& s, std::deque<RpcRequest>& queue) {
  // The 8 covers the send size and the data length, which even a request without data carries.
  const u32 n = count(s, queue.size(), sizeof(CallPacket) + 8);
  // Sizing the queue first lets one loop serve both directions.
  if (!s.writing) queue.assign(n, RpcRequest{});
  for (auto& r : queue) {
    call_packet(s, r.packet);
    s.u32v(r.send_size);
    bytes(s, r.data);
  }
}

void serialize(Stream& s) {
  s.section("sif");
  State& st = state;
  s.u32v(st.reg_main_addr);
  s.u32v(st.reg_ms_flag);
  s.u32v(st.reg_sm_flag);
  s.u32v(st.ee_rx_buffer);
  s.u32v(st.arg_block);
  flag(s, st.ee_buffer_free);

  const u32 packets = count(s, st.packets.size(), 4);
  if (!s.writing) st.packets.assign(packets, Packet{});
  for (auto& p : st.packets) bytes(s, p);

  // Servers go through a copy: a native one must exist in the running
  // program, which gives it its handler back.
  std::map<u32, Server> servers = s.writing ? st.servers : std::map<u32, Server>{};
  // 17 is one flag byte plus four u32 words.
  keyed(s, servers, 17, [&s](Server& v) {
    flag(s, v.native);
    s.u32v(v.data);
    s.u32v(v.function);
    s.u32v(v.buffer);
    s.u32v(v.queue);
  });
  if (!s.writing) {
    for (auto& [id, v] : servers) {
      if (!v.native) continue;
      const auto it = st.servers.find(id);
      // Thrown while `servers` is still a local map, so the registered servers stay as they were.
      if (it == st.servers.end() || !it->second.native) throw std::runtime_error("an HLE RPC server is missing");
      v.handler = it->second.handler;
    }
    st.servers = std::move(servers);
  }

  keyed(s, st.waiting_binds, 56, [&s](WaitingBind& v) {
    s.io(v.answer.data(), sizeof v.answer);
    s.u64v(v.deadline);
  });
  keyed(s, st.pending_calls, sizeof(CallPacket), [&s](CallPacket& v) { call_packet(s, v); });
  keyed(s, st.rpc_queues, 4, [&s](std::deque<RpcRequest>& q) { queue_serialize(s, q); });
  map_u32_i32(s, st.queue_threads);
  keyed(s, st.cmd_handlers, 8, [&s](CmdHandler& v) {
    s.u32v(v.function);
    s.u32v(v.argument);
  });
  s.io(st.sreg.data(), sizeof st.sreg);
  map_u32_i32(s, st.waiting_clients);
  s.u32v(st.rpc_seq);
  s.u32v(st.loop_stub);
  s.u32v(st.finish_stub);
  s.u32v(st.next_iop_dma_id);
  s.u32v(st.next_dma_id);
  flag(s, st.fileio_async);
  s.u32v(st.fileio_reply_buffer);

  // States up to version 3 do not hold this queue, so reading it there would consume bytes that
  // belong to something else.
  if (s.version > 3) {
    const u32 n = count(s, st.rpc_end_queue.size(), sizeof(CallPacket));
    if (!s.writing) st.rpc_end_queue.assign(n, CallPacket{});
    for (auto& p : st.rpc_end_queue) call_packet(s, p);
  }
}

}  // namespace ps2::sif
