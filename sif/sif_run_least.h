#pragma once
// The end-of-run SIF status: waiting calls and binds, queued packets.
namespace ps2::sif {
void dump();
}
