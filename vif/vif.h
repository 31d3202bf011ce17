#pragma once
// VIF0 and VIF1: the VIFcode interpreter, its registers and its FIFOs.
//
// Three records: VIF0, VIF1 as the emulation thread sees it (the EE copy) and
// VIF1 on the VIF/VU worker (the worker copy). Each call picks its record from
// the calling thread's role: the worker gets the worker copy for VIF1.
#include <vector>

#include "runtime/types.h"

namespace ps2::state {
class Stream;
}

struct VifState {
  u32 stat;
  u32 err;
  u32 mark;
  u32 cycle;  // CL bits 0-7, WL bits 8-15
  u32 mode;
  u32 num;
  u32 mask;
  u32 code;
  u32 itops, base, ofst, tops, itop, top;
  u32 r[4];
  u32 c[4];
  u8 dbf;
  u8 stalled;
  std::vector<u32> pending;  // received and not yet consumed
};

// Record indices for vif_state.
inline constexpr u32 kVifRecord0 = 0;
inline constexpr u32 kVifRecordEe = 1;
inline constexpr u32 kVifRecordWorker = 2;

// VIF0 and the EE copy (EE hardware reset).
void vif_reset();
// The worker copy (ring command Vu1Reset).
void vif_reset_worker_copy();

// `vif` 0 or 1; `offset` within the VIF's 1 KiB register block.
u32 vif_read_reg(u32 vif, u32 offset);
void vif_write_reg(u32 vif, u32 offset, u32 value);

// Feeds `count` qwords to VIF `vif`: DMA channels 0/1, FIFO stores and the
// worker's Vif1Dma. Posts VIF1 input to the VIF ring first when it is in use.
void vif_fifo_write(u32 vif, const void* qwords, u32 count);
// The interpreter; returns the words consumed (an incomplete command or a
// stall stops it).
u32 vif_process(u32 vif, const u32* words, u32 count);
// The stall byte of the caller's copy; the DMAC pauses channel 0/1 on it.
u8 vif_stalled(u32 vif);
// MSCAL, MSCALF and MSCNT: the double-buffer step and the program start.
void vif_mscal(u32 vif, u32 address);

// The "vif" save-state section.
void vif_serialize(ps2::state::Stream& s);
// Per-command counts of VIF0 and VIF1; end of run.
void vif_stats();

// Observation, for tests and the DMAC: kVifRecord0, kVifRecordEe or
// kVifRecordWorker.
VifState& vif_state(u32 record);
u64 vif_command_count(u32 vif, u32 cmd);

// Data words that follow VIFcode `code` (UNPACK lengths use `cycle`).
u32 vif_command_length(u32 code, u32 cycle);

// Where the EE copy unpacks while the worker owns VU1 data memory.
inline constexpr u32 kVifUnpackScratchBytes = 16 * 1024;
alignas(16) extern u8 vif_unpack_scratch[kVifUnpackScratchBytes];
