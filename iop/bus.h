#pragma once
// The IOP's address space as guest code and the libraries see it: RAM, the
// scratchpad and the I/O registers (interrupt controller, DMA channels,
// timers, USB, SPU2 and SIO2 windows). The handlers of the interrupt lines
// are run by iop/interrupts.h.
#include <map>

#include "runtime/types.h"

namespace ps2::state {
class Stream;
}
struct IopEventArgs;

// Bus accesses with the full 32-bit guest address; reads return the value
// zero-extended, writes take the low bits of value. Below 8 MB (after the top
// three bits are masked) is RAM, mirrored every 2 MB; the 1 KB at 0x1F800000
// is the scratchpad; everything else is an I/O register.
u32 iop_read8(u32 address);
u32 iop_read16(u32 address);
u32 iop_read32(u32 address);
void iop_write8(u32 address, u32 value);
void iop_write16(u32 address, u32 value);
void iop_write32(u32 address, u32 value);

// The I/O register dispatch (physical address; width 1, 2 or 4 bytes).
u32 iop_io_read(u32 address, u32 width);
void iop_io_write(u32 address, u32 value, u32 width);

// Interrupt lines in use; 32-38 stand for DMA channels 0-6, 40-45 for 7-12.
inline constexpr u32 kIopLineVblankStart = 0;
inline constexpr u32 kIopLineDma = 3;
inline constexpr u32 kIopLineSpu2 = 9;
inline constexpr u32 kIopLineVblankEnd = 11;
inline constexpr u32 kIopLineHardTimer = 14;
inline constexpr u32 kIopLineSio2 = 17;
inline constexpr u32 kIopDmaChannels = 14;

// Sets the line's I_STAT bit (lines below 32; others are ignored).
void iop_intc_raise(u32 line);
// I_MASK bit for lines below 32; DMA lines also switch the channel enable.
void iop_intc_enable(u32 line, bool on);
// EnableIntr / DisableIntr of the interrupt library.
void iop_enable_line(u32 line, bool on);
// The next line to deliver, or -1.
i32 iop_intc_next();
void iop_intc_ack(u32 line);

// A CHCR write that sets bit 24 starts the channel.
void iop_dma_start(u32 channel);
// Completes a busy channel: flag in DICR/DICR2, busy bit off, I_STAT bit 3.
void iop_dma_done(u32 channel);
// Handler of event kind 6; the first word is the channel.
void iop_dma_event(const IopEventArgs& args);

// The hardware half of the IOP reset.
void iop_hw_reset();
// The "iophw" state section, both directions.
void iop_hw_serialize(ps2::state::Stream& s);
