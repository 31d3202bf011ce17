#pragma once
// The GS model: general-register writes, primitive assembly, the privileged
// registers with their events, and the start-up that picks the renderer.
#include "gs/regs.h"
#include "runtime/types.h"

namespace ps2::gs {

inline constexpr u32 kCsrAddr = 0x12001000;
inline constexpr u32 kImrAddr = 0x12001010;
inline constexpr u32 kBusdirAddr = 0x12001040;
inline constexpr u32 kSiglblidAddr = 0x12001080;
inline constexpr u64 kCsrAfterReset = 0x551B4000;
inline constexpr u64 kImrAfterReset = 0x7F00;

// The privileged registers; emulation thread only. The DISPFB and DISPLAY
// pairs lie together because the save state writes each pair as one block.
struct PrivRegs {
  u64 pmode;
  u64 smode1;
  u64 smode2;
  u64 srfsh;
  u64 synch1;
  u64 synch2;
  u64 syncv;
  u64 dispfb[2];   // DISPFB1, DISPFB2
  u64 display[2];  // DISPLAY1, DISPLAY2
  u64 extbuf;
  u64 extdata;
  u64 extwrite;
  u64 bgcolor;
  u64 csr;  // without FIELD, which reads back in bit 13
  u64 imr;
  u64 busdir;
  u64 siglblid;  // SIGID in bits 0-31, LBLID in 32-63
  u8 field;      // 0 or 1
  u32 pending_finish;
};

extern PrivRegs priv_regs;

// Start-up, once per run: the memory tables, then the renderer from PS2_GS.
// Later calls return at once.
void init();
void reset();
// The drawing side of the reset: registers, local memory and counters.
void reset_model();
// A CSR RESET: every register back to 0 except the CLUT.
void soft_reset();

// General registers: the only entry for GIF and A+D data.
void write_reg(u32 reg, u64 value);
// SIGNAL, FINISH and LABEL; raise the GS interrupt line where IMR allows.
void write_event_reg(u32 reg, u64 value);

u64 read_priv(u32 addr);
void write_priv(u32 addr, u64 value);
// true: vertical blank start; false: its end, which does nothing.
void on_vblank(bool start);

u32 bits_per_pixel(u32 psm);

// Primitive assembly, fed by the four vertex registers.
void push_vertex(u32 x, u32 y, u32 z, u8 fog, bool kick);
void assemble_primitive(bool kick);

u64 primitive_count();
// Grows whenever drawing state may have changed; the GPU renderer caches on it.
u32 state_generation();
// Writes seen per register number & 0x7F.
u64 write_count(u32 reg);

// Sees every kicked primitive after the renderers and the capture (tests use
// it to record what assembly hands on); nullptr removes it.
using PrimitiveObserver = void (*)(const Regs& r, const Vertex* v, u32 n);
void set_primitive_observer(PrimitiveObserver observer);

}  // namespace ps2::gs
