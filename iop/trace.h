#pragma once
// The two IOP trace switches (--trace-iop, --trace-iop-hle), read by every
// part of the IOP that writes a trace line.

// Stores both switches; they are kept across IOP boots.
void iop_set_trace(bool trace_iop, bool trace_iop_hle);

namespace ps2::iop {
// The switches as last stored.
bool trace_iop();
bool trace_iop_hle();
}  // namespace ps2::iop
