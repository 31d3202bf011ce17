#pragma once

namespace ps2::sif {

// Answers timed-out binds and moves at most one queued IOP-to-EE packet.
void pump();

}  // namespace ps2::sif
