// SIF RPC: binds and calls from the EE, native and guest servers.
#include "sif/sif_rpc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "iop/guest_call.h"
#include "iop/threads.h"
#include "runtime/clock.h"
#include "runtime/memory.h"
#include "runtime/watch.h"

namespace ps2::sif {

namespace {

// Each word is masked on its own, so a packet that crosses the end of EE RAM wraps and stays in
// bounds.
CallPacket read_call(u32 p) {
  CallPacket c{};
  for (u32 i = 0; i < 14; ++i) std::memcpy(&c[i], ee_ram + ((p + 4 * i) & (kEeRamSize - 4)), 4);
  return c;
}

void queue_answer(const std::array<u32, 12>& answer) { queue_packet(answer.data(), 12); }

}  // namespace

void answer_waiting_bind(u32 server_id) {
  auto it = state.waiting_binds.find(server_id);
  if (it == state.waiting_binds.end()) return;
  // Copied out because the erase destroys the entry that holds it.
  const auto answer = it->second.answer;
  state.waiting_binds.erase(it);
  queue_answer(answer);
}

void register_server(u32 server_id, NativeHandler handler) {
  Server s;
  s.native = true;
  s.handler = std::move(handler);
  state.servers[server_id] = std::move(s);
  answer_waiting_bind(server_id);
}

// Answers at once if the server exists, otherwise keeps the finished answer until registration.
// The handle is the id XORed with kHandleMask, which handle_call undoes with the same XOR. The
// buffer address is a marker that set_dma recognises when arguments are sent to it.
void handle_bind(u32 p) {
  const CallPacket b = read_call(p);
  const u32 id = b[8];
  const std::array<u32, 12> answer = {kRpcEndSize, b[1], kCmdRpcEnd, 0, b[4], b[5], b[6], b[7],
                                      kCmdBind,    id ^ kHandleMask, kBufferMarker, kSecondMarker};
  if (state.servers.count(id) != 0) {
    queue_answer(answer);
    return;
  }
  std::fprintf(stderr, "[sif] bind to 0x%08X waits for the server\n", id);
  state.waiting_binds[id] = WaitingBind{answer, ps2::cycle_now() + kBindTimeout};
}

// Runs a native server right here, but only queues the request for a guest server, whose own
// thread takes it later. A call to an unknown server still gets its RPC end, so the client does
// not wait forever.
void handle_call(u32 p) {
  const CallPacket c = read_call(p);
  const u32 id = c[13] ^ kHandleMask;
  auto it = state.servers.find(id);
  if (it == state.servers.end()) {
    std::fprintf(stderr, "[sif] call %u to unknown server 0x%08X\n", c[8], id);
    queue_rpc_end(c);
    return;
  }
  if (it->second.native) {
    ps2::iop_catch_up();
    // Stored before the handler runs: a handler that returns false leaves the entry for a later
    // send_rpc_end, as loadfile does while a module starts.
    state.pending_calls[id] = c;
    // The catch-up may have run guest code; look the server up again.
    it = state.servers.find(id);
    if (it == state.servers.end() || !it->second.native) return;
    // A copy keeps the function object alive if the server table changes while it runs.
    const NativeHandler handler = it->second.handler;
    if (handler && handler(c[8], state.arg_block, c[9], c[10] & (kEeRamSize - 1), c[11])) {
      state.pending_calls.erase(id);
      // Each queued call gets its own event, so the ends go out oldest first, 50 microseconds of
      // IOP time after the handler.
      state.rpc_end_queue.push_back(c);
      iop_schedule_event(iop_now() + iop_usec_to_cycles(50), IopEventArgs{kIopEventSifRpcEnd, 0, 0, 0, 0});
    }
    return;
  }
  const Server& srv = it->second;
  RpcRequest req;
  req.packet = c;
  req.send_size = c[9];
  const u64 rounded = (u64{c[9]} + 15) & ~u64{15};
  if (srv.buffer != 0 && rounded != 0) {
    const u32 src = state.arg_block & (kEeRamSize - 1);
    const u32 n = static_cast<u32>(std::min<u64>(rounded, kEeRamSize - src));
    // The server thread runs later, and the EE may reuse its argument block by then, so the bytes
    // are saved now. The size is rounded up to 16: 20 bytes become 32.
    req.data.assign(ee_ram + src, ee_ram + src + n);
  }
  const u32 queue = srv.queue;
  state.rpc_queues[queue].push_back(std::move(req));
  auto qt = state.queue_threads.find(queue);
  if (qt == state.queue_threads.end()) return;
  IopThread* t = iop_find_thread(qt->second);
  // Only a parked thread is woken. A busy one finds the request itself when rpc_finish sends it
  // back to the loop stub.
  if (t != nullptr && qt->second != 0 && t->status == kIopThreadWait && t->wait_kind == kIopWaitRpc) {
    iop_wake(*t, 0);
    iop_request_reschedule();
  }
}

void rpc_next_request(ps2::iop::Cpu& cpu) {
  IopThread* t = iop_current_thread();
  if (t == nullptr) return;
  for (;;) {
    auto& q = state.rpc_queues[t->rpc_queue];
    if (q.empty()) {
      // The program counter is set before blocking, so a woken thread enters this function again
      // and checks the queue afresh.
      cpu.pc = state.loop_stub;
      cpu.npc = state.loop_stub + 4;
      iop_block(cpu, kIopWaitRpc, t->rpc_queue);
      return;
    }
    RpcRequest req = std::move(q.front());
    q.pop_front();
    const u32 id = req.packet[13] ^ kHandleMask;
    auto it = state.servers.find(id);
    if (it == state.servers.end() || it->second.native) {
      // Removed while it waited: drop it, but do not leave the client waiting.
      queue_rpc_end(req.packet);
      continue;
    }
    const Server& srv = it->second;
    if (srv.buffer != 0 && !req.data.empty()) {
      const u32 dst = srv.buffer & kIopRamMask;
      const u32 n = static_cast<u32>(std::min<size_t>(req.data.size(), kIopRamSize - dst));
      std::memcpy(iop_ram + dst, req.data.data(), n);
    }
    // Tells rpc_finish which pending call this thread is serving.
    t->rpc_request = id;
    state.pending_calls[id] = req.packet;
    cpu.gpr[ps2::iop::kA0] = req.packet[8];
    cpu.gpr[ps2::iop::kA1] = srv.buffer;
    cpu.gpr[ps2::iop::kA2] = req.send_size;
    // Returning from the server function lands in rpc_finish. The next program counter must be set
    // with the current one, or the instruction after the first would come from the old place.
    cpu.gpr[ps2::iop::kRa] = state.finish_stub;
    cpu.pc = srv.function;
    cpu.npc = srv.function + 4;
    return;
  }
}

// The server's v0 is the IOP address of its reply. Zero there, or no receive buffer or size in the
// packet, skips the copy, but the RPC end is still sent. The thread then goes back for the next
// request.
void rpc_finish(ps2::iop::Cpu& cpu) {
  IopThread* t = iop_current_thread();
  if (t == nullptr) return;
  auto it = state.pending_calls.find(t->rpc_request);
  if (it != state.pending_calls.end()) {
    const CallPacket c = it->second;
    state.pending_calls.erase(it);
    const u32 v0 = cpu.gpr[ps2::iop::kV0];
    if (c[10] != 0 && c[11] != 0 && v0 != 0) {
      const u32 src = v0 & kIopRamMask;
      const u32 dst = c[10] & (kEeRamSize - 1);
      // Rounds up to whole words, so a 5-byte reply copies 8 bytes.
      const u64 want = (u64{c[11]} + 3) & ~u64{3};
      const u32 n = static_cast<u32>(std::min<u64>({want, kIopRamSize - src, kEeRamSize - dst}));
      std::memcpy(ee_ram + dst, iop_ram + src, n);
      watch_span(dst, n, "sif:rpc_finish");
    }
    queue_rpc_end(c);
  }
  cpu.pc = state.loop_stub;
  cpu.npc = state.loop_stub + 4;
}

void event_call(const IopEventArgs& args) { iop_call_guest(args.a, args.b, 0, 0, 0); }

void event_rpc_end(const IopEventArgs&) {
  if (state.rpc_end_queue.empty()) return;
  const CallPacket c = state.rpc_end_queue.front();
  state.rpc_end_queue.pop_front();
  queue_rpc_end(c);
}

}  // namespace ps2::sif
