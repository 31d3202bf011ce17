#pragma once
// The "sif" save-state section: registers, packets on their way to the EE,
// servers, binds, calls and queues.
#include <deque>

namespace ps2::state {
class Stream;
}

namespace ps2::sif {

struct RpcRequest;

void serialize(ps2::state::Stream& s);
// One RPC queue, both directions.
void queue_serialize(ps2::state::Stream& s, std::deque<RpcRequest>& queue);

}  // namespace ps2::sif
