#pragma once
// The GS as the EE sees it: the privileged registers and the vertical-sync
// event. Drawing joins later.
#include "runtime/types.h"

namespace ps2::gs {

inline constexpr u32 kCsrAddr = 0x12001000;
inline constexpr u32 kImrAddr = 0x12001010;
inline constexpr u32 kBusdirAddr = 0x12001040;
inline constexpr u32 kSiglblidAddr = 0x12001080;
inline constexpr u64 kCsrAfterReset = 0x551B4000;
inline constexpr u64 kImrAfterReset = 0x7F00;

void reset();
u64 read_priv(u32 addr);
void write_priv(u32 addr, u64 value);
// true: vertical blank start; false: its end, which does nothing.
void on_vblank(bool start);

}  // namespace ps2::gs
