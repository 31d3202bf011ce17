#pragma once
// The IOP's R3000: its register file, its 2 MB of RAM and the interpreter.
#include <cstddef>

#include "runtime/types.h"

namespace ps2::iop {

// The register file. Its layout is part of the save-state format and every
// thread record keeps a whole copy.
struct Cpu {
  u32 gpr[32];  // r0 reads as 0 after every instruction
  u32 hi;
  u32 lo;
  u32 pc;   // the instruction that executes next
  u32 npc;  // what pc becomes after it (delay slots)
  u32 status;
  u32 cause;
  u32 epc;
};

static_assert(sizeof(Cpu) == 156, "Cpu is 39 words");
static_assert(offsetof(Cpu, gpr) == 0);
static_assert(offsetof(Cpu, hi) == 128);
static_assert(offsetof(Cpu, lo) == 132);
static_assert(offsetof(Cpu, pc) == 136);
static_assert(offsetof(Cpu, npc) == 140);
static_assert(offsetof(Cpu, status) == 144);
static_assert(offsetof(Cpu, cause) == 148);
static_assert(offsetof(Cpu, epc) == 152);

// Register numbers the handlers use.
inline constexpr int kV0 = 2, kV1 = 3, kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7;
inline constexpr int kS0 = 16, kS1 = 17, kGp = 28, kSp = 29, kFp = 30, kRa = 31;

}  // namespace ps2::iop

inline constexpr u32 kIopRamSize = 0x200000;
inline constexpr u32 kIopRamMask = 0x1FFFFF;

// IOP main memory, little-endian, indexed by address & 0x1FFFFF; dumped whole
// by PS2_DUMP.
alignas(16) extern u8 iop_ram[kIopRamSize];

// The live register file: the current IOP thread's registers.
extern ps2::iop::Cpu iop_cpu;

// Runs instructions until the budget is spent, the stop test asks to stop or
// an unknown instruction faults. The budget drops before every instruction
// and the call returns when it was <= 0 before the drop: a slice that used
// all of it leaves -1, a stop after k instructions leaves budget - k.
void iop_interpret(ps2::iop::Cpu& cpu, i64& budget);

// "[iop] fault: ..." with the live pc and the current thread; the current
// thread (if any) goes DORMANT and stops being current; a reschedule is
// requested in every case.
void iop_fault(const char* reason);
// "[iop] fetch from ..." and the fault "fetch outside RAM"; the word is 0.
u32 iop_fetch_fault(u32 address);
// "[iop] syscall at ... (v0 ...)"; nothing else.
void iop_syscall_trace(const ps2::iop::Cpu& cpu, u32 address);
// The MTC0 Status hook.
void iop_set_status(ps2::iop::Cpu& cpu, u32 value);
// Reschedule requested, or a guest call (depth > 0) has returned.
bool iop_slice_should_end();
// Builds the probe set from PS2_IOP_PROBE; whether the variable is set.
bool iop_probe_parse();

// iop_current_thread, the reschedule flag and the guest-call depth belong to
// the thread kernel (iop/threads.h); hle_dispatch to the registry (iop/hle.h);
// iop_read8/16/32 and iop_write8/16/32 to the bus (iop/bus.h).
