#pragma once
// SIF RPC: servers, binds from the EE, calls to native and guest servers, the
// guest server loop and the two SIF event kinds of the IOP.
#include "iop/clock.h"
#include "iop/cpu.h"
#include "sif/sif.h"

namespace ps2::sif {

// A native server; replaces any earlier entry and answers a waiting bind.
void register_server(u32 server_id, NativeHandler handler);
// Queues a waiting bind's answer unchanged, if one waits for `server_id`
// (a guest server's registration does this too).
void answer_waiting_bind(u32 server_id);

// The decoders of set_dma for bind (0x80000009) and call (0x8000000A) packets
// at EE RAM address `packet`.
void handle_bind(u32 packet);
void handle_call(u32 packet);

// Body of `loop_stub`: parks the server thread or enters the server function.
void rpc_next_request(ps2::iop::Cpu& cpu);
// Body of `finish_stub`: copies the reply and sends the RPC end.
void rpc_finish(ps2::iop::Cpu& cpu);

// IOP event kind 11: guest function a with argument b.
void event_call(const IopEventArgs& args);
// IOP event kind 12: RPC end of the oldest finished native call.
void event_rpc_end(const IopEventArgs& args);

}  // namespace ps2::sif
