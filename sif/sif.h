#pragma once
// The SIF link between the EE and the IOP: the shared link state, the packet
// layouts and the EE-side entry points.
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "runtime/types.h"

namespace ps2::state {
class Stream;
}

namespace ps2::sif {

// IOP RAM that takes command packets sent by the EE (1024 bytes used).
inline constexpr u32 kIopCommandBuffer = 0x1E000;
inline constexpr u32 kIopCommandBufferSize = 1024;

// Command ids.
inline constexpr u32 kCmdSreg = 0x80000001;
inline constexpr u32 kCmdInit = 0x80000002;
inline constexpr u32 kCmdRpcEnd = 0x80000008;
inline constexpr u32 kCmdBind = 0x80000009;
inline constexpr u32 kCmdCall = 0x8000000A;
inline constexpr u32 kCmdOtherData = 0x8000000C;
inline constexpr u32 kCmdFileioNotice = 0x80000011;

// Server handle = server id ^ kHandleMask. The handle and both markers live
// on in EE RAM inside save states: never change them. The buffer marker is
// outside every IOP RAM mirror (bits 21-28 set, not 0 nor 0x1E000).
inline constexpr u32 kHandleMask = 0x5A1F0C3Bu;
inline constexpr u32 kBufferMarker = 0xBFE0F1F0u;
inline constexpr u32 kSecondMarker = 0xBFE0F2F0u;

// A bind that finds no server is answered with handle 0 after this long.
inline constexpr u64 kBindTimeout = 0x46500000ull;

// RPC end packet size and call packet size.
inline constexpr u32 kRpcEndSize = 48;
inline constexpr u32 kCallPacketSize = 56;

// One packet from the IOP to the EE: 16-byte header + body, delivered whole.
using Packet = std::vector<u8>;
// A copy of one 56-byte call packet, as 14 words.
using CallPacket = std::array<u32, 14>;

// Native handler: (fno, buf, size, rbuf, rsize) -> true when the call is
// complete; false when the server answers later by send_rpc_end.
using NativeHandler = std::function<bool(u32 fno, u32 buf, u32 size, u32 rbuf, u32 rsize)>;

struct Server {
  bool native = false;
  NativeHandler handler;  // native servers only
  // Guest servers only (IOP addresses); 0 for a native one.
  u32 data = 0;      // the guest's server data record
  u32 function = 0;  // server function
  u32 buffer = 0;    // receive buffer for the call's data
  u32 queue = 0;     // queue id: the guest's queue record
};

struct RpcRequest {
  CallPacket packet{};
  u32 send_size = 0;   // word 9 of the packet
  std::vector<u8> data;  // the send data, empty when nothing travels
};

struct WaitingBind {
  std::array<u32, 12> answer{};  // the prepared 48-byte RPC end
  u64 deadline = 0;              // EE cycles
};

struct CmdHandler {
  u32 function = 0;  // IOP address
  u32 argument = 0;
};

struct State {
  std::deque<Packet> packets;  // waiting for the EE receive buffer, oldest first
  std::map<u32, Server> servers;
  std::map<u32, WaitingBind> waiting_binds;
  std::map<u32, CallPacket> pending_calls;
  std::deque<CallPacket> rpc_end_queue;  // native calls done, RPC end at the next kind-12 event
  std::map<u32, std::deque<RpcRequest>> rpc_queues;
  std::map<u32, i32> queue_threads;
  std::map<u32, CmdHandler> cmd_handlers;
  std::map<u32, i32> waiting_clients;  // IOP client record -> IOP thread
  u32 reg_ms_flag = 0;
  u32 reg_main_addr = 0;
  u32 arg_block = 0;
  u32 ee_rx_buffer = 0;  // 0: not set, nothing is delivered
  std::array<u32, 32> sreg{};
  u64 dma_done_at = 0;
  bool fileio_async = false;
  u32 fileio_reply_buffer = 0;
  u32 loop_stub = 0;
  u32 finish_stub = 0;
  u32 reg_sm_flag = 0x60000;
  bool ee_buffer_free = true;
  u32 next_dma_id = 1;
  u32 next_iop_dma_id = 1;
  u32 rpc_seq = 1;
  std::array<char, 4> loadfile_version{'3', '0', '0', '0'};  // kept across resets
};

extern State state;

// Back to the reset values; `loadfile_version` is kept.
void reset();

// Answers timed-out binds and moves at most one queued IOP-to-EE packet.
void pump();

// SifSetReg / SifGetReg and the EE's SIF registers 0x1000F200-0x1000F230
// (registers 1-4).
void set_reg(u32 reg, u32 value);
u32 get_reg(u32 reg);

// SifSetDma: `count` 16-byte transfer records at guest `list` (0 counts as
// 1); the set is busy for 2 cycles a byte plus 256 after the previous one
// ends. Returns the set's DMA id.
u32 set_dma(u32 list, u32 count);
// 0 while `id` is the latest set and still busy, else -1.
i32 dma_stat(i32 id);
// The negative SifSetDChain: the EE receive buffer is free again.
void set_dchain();

// The end-of-run status: waiting calls and binds, queued packets.
void dump();

// The "sif" save-state section: registers, packets on their way to the EE,
// servers, binds, calls and queues.
void serialize(ps2::state::Stream& s);
// One RPC queue, both directions.
void queue_serialize(ps2::state::Stream& s, std::deque<RpcRequest>& queue);

// Appends a packet for the EE and pumps.
void queue_packet(Packet packet);
void queue_packet(const u32* words, u32 count);
// The RPC end of a call: words 1 and 4-7 of `call`, word 8 = `ends`.
void queue_rpc_end(const CallPacket& call, u32 ends = kCmdCall);
// A native server that finished later: sends the RPC end of its pending call,
// if any.
void send_rpc_end(u32 server_id);

// Copies clipped to both memories (EE addresses masked to 32 MB, IOP to 2 MB).
void copy_ee_to_iop(u32 ee, u32 iop, u32 n);
void copy_iop_to_ee(u32 iop, u32 ee, u32 n);

}  // namespace ps2::sif
