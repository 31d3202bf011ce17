#pragma once
// The EE I/O register dispatch: register-space accesses (0x10000000-0x12FFFFFF,
// already folded) from the slow load and store handlers, routed by address to
// the device that serves it. A register no device models is plain 32-bit
// storage, reported on first access.
#include <map>

#include "runtime/types.h"

namespace ps2::hw {

u32 io_read32(u32 addr);
void io_write32(u32 addr, u32 value);
u64 io_read64(u32 addr);
void io_write64(u32 addr, u64 value);
void io_read128(u32 addr, void* dst16);
void io_write128(u32 addr, const void* src16);

// Prints the "[io]" line for an unmodelled access: once per address in the
// run, or every time with trace_io. `kind` is "read", "write", "read128" or
// "write128".
void io_trace_unknown(const char* kind, u32 addr, u64 value);

// Empties the unmodelled-register map; the reported addresses stay reported.
void io_reset();

// The unmodelled-register map (address to last 32-bit value written), for the
// save state and for tests.
const std::map<u32, u64>& io_unmodelled();
// The same map for the "eehw" section to fill on a load.
std::map<u32, u64>& io_unmodelled_map();

}  // namespace ps2::hw
