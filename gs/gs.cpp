#include "gs/gs.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/gpu.h"
#include "gs/capture.h"
#include "gs/command_ring.h"
#include "gs/counters.h"
#include "gs/local_memory.h"
#include "gs/sw_raster.h"
#include "gs/transfer.h"
#include "hw/hw.h"

namespace ps2::gs {

PrivRegs priv_regs;

namespace {

constexpr u32 kCsrIndex = 0x100;
constexpr u32 kImrIndex = 0x101;
constexpr u32 kBusdirIndex = 0x104;
constexpr u32 kSiglblidIndex = 0x108;

constexpr u64 kEventBits = 0x1F;
constexpr u64 kCsrSignal = 1ull << 0;
constexpr u64 kCsrFinish = 1ull << 1;
constexpr u64 kCsrVsync = 1ull << 3;
constexpr u64 kCsrReset = 1ull << 9;
constexpr u32 kFieldShift = 13;
constexpr u32 kImrEventShift = 8;  // IMR bit 8 + k masks CSR event bit k
constexpr u32 kGsLine = 0;

PrivRegs& pr = priv_regs;

bool masked(u64 event) { return ((pr.imr >> kImrEventShift) & event) != 0; }

void raise_unless_masked(u64 event) {
  if (!masked(event)) ps2::hw::intc_raise(kGsLine);
}

// A display register, by its index 0..14; null for those without a slot.
u64* display_reg(u32 index) {
  switch (index) {
    case 0x0: return &pr.pmode;
    case 0x1: return &pr.smode1;
    case 0x2: return &pr.smode2;
    case 0x3: return &pr.srfsh;
    case 0x4: return &pr.synch1;
    case 0x5: return &pr.synch2;
    case 0x6: return &pr.syncv;
    case 0x7: return &pr.dispfb[0];
    case 0x8: return &pr.display[0];
    case 0x9: return &pr.dispfb[1];
    case 0xA: return &pr.display[1];
    case 0xB: return &pr.extbuf;
    case 0xC: return &pr.extdata;
    case 0xD: return &pr.extwrite;
    case 0xE: return &pr.bgcolor;
    default: return nullptr;
  }
}

// The name a traced display register prints under; null when not traced.
const char* traced_name(u32 index) {
  switch (index) {
    case 0x0: return "pmode";
    case 0x2: return "smode2";
    case 0x7: return "dispfb1";
    case 0x8: return "display1";
    case 0x9: return "dispfb2";
    case 0xA: return "display2";
    default: return nullptr;
  }
}

bool display_trace_on() {
  static const bool on = std::getenv("PS2_TRACE_DISPLAY") != nullptr;
  return on;
}

void write_csr(u64 value) {
  pr.csr &= ~(value & kEventBits);
  if (pr.pending_finish != 0 && (value & kCsrFinish)) {
    // Queued FINISH events come back one per acknowledgement.
    --pr.pending_finish;
    pr.csr |= kCsrFinish;
    raise_unless_masked(kCsrFinish);
  }
  if (value & kCsrReset) {
    pr.pending_finish = 0;
    pr.csr = kCsrAfterReset;
    // The registers belong to the render thread while the ring is in use.
    if (gs_threaded())
      post_command(RingCommand::GsSoftReset, 0, 0, nullptr, 0);
    else
      soft_reset();
  }
}

u32 renderer_request() {
  const char* v = std::getenv("PS2_GS");
  if (!v || std::strcmp(v, "gpu") == 0) return 2;
  if (std::strcmp(v, "both") == 0) return 1;
  return 0;
}

}  // namespace

void init() {
  static bool done = false;
  if (done) return;
  done = true;
  // The memory tables are constant data; only the renderer is chosen here.
  const u32 mode = renderer_request();
  if (mode != 0 && !gpu_init(mode)) {
    std::fputs("[gs] WebGPU unavailable, using the software renderer\n", stderr);
  }
}

void reset() {
  clear_transfer_shadow();
  readback_cache.clear();
  pr.csr = kCsrAfterReset;
  pr.imr = kImrAfterReset;
  pr.pending_finish = 0;
  // The drawing side is the render thread's while the ring is in use; work
  // posted before the reset still runs against the old state.
  if (gs_threaded()) {
    post_command(RingCommand::GsReset, 0, 0, nullptr, 0);
    return;
  }
  reset_model();
}

void reset_model() {
  clear_readback_spans();
  init();
  std::memset(&regs, 0, sizeof regs);
  std::memset(local_memory(), 0, kLocalMemorySize);
  ++detail::generation;
  clear_transfer_state();
  detail::primitives = 0;
  sw_reset();
}

void soft_reset() {
  std::memset(&regs, 0, offsetof(Regs, clut));
  ++detail::generation;
}

void write_event_reg(u32 reg, u64 value) {
  const u64 id = value & 0xFFFFFFFFull;
  const u64 mask = value >> 32;
  switch (reg) {
    case kSIGNAL: {
      const u64 sigid = pr.siglblid & 0xFFFFFFFFull;
      pr.siglblid = (pr.siglblid & ~0xFFFFFFFFull) | ((sigid & ~mask) | (id & mask));
      pr.csr |= kCsrSignal;
      raise_unless_masked(kCsrSignal);
      return;
    }
    case kFINISH:
      if (pr.csr & kCsrFinish) {
        ++pr.pending_finish;
        return;
      }
      pr.csr |= kCsrFinish;
      raise_unless_masked(kCsrFinish);
      return;
    case kLABEL: {
      const u64 lblid = pr.siglblid >> 32;
      pr.siglblid = (pr.siglblid & 0xFFFFFFFFull) | (((lblid & ~mask) | (id & mask)) << 32);
      return;
    }
    default:
      return;
  }
}

u64 read_priv(u32 addr) {
  if (addr & 0xF) return 0;
  switch ((addr & 0x1FFF) >> 4) {
    case kCsrIndex: return pr.csr | (static_cast<u64>(pr.field & 1) << kFieldShift);
    case kImrIndex: return pr.imr;
    case kBusdirIndex: return pr.busdir;
    case kSiglblidIndex: return pr.siglblid;
    default: return 0;  // the display registers are write-only
  }
}

void write_priv(u32 addr, u64 value) {
  const u32 index = (addr & 0x1FF0) >> 4;
  if (u64* reg = display_reg(index)) {
    const char* name = traced_name(index);
    if (name && *reg != value && display_trace_on()) {
      std::fprintf(stderr, "[gs] %s 0x%llX\n", name, static_cast<unsigned long long>(value));
    }
    *reg = value;
    return;
  }
  switch (index) {
    case kCsrIndex:
      write_csr(value);
      return;
    case kImrIndex:
      pr.imr = value;
      if (pr.csr & kEventBits & ~(pr.imr >> kImrEventShift)) ps2::hw::intc_raise(kGsLine);
      return;
    case kBusdirIndex:
      pr.busdir = value;
      return;
    case kSiglblidIndex:
      pr.siglblid = value;
      return;
    default:
      return;
  }
}

void on_vblank(bool start) {
  if (!start) return;
  pr.field ^= 1;
  pr.csr |= kCsrVsync;
  raise_unless_masked(kCsrVsync);
  if (gs_threaded()) {
    post_command(RingCommand::Vblank, 0, 0, nullptr, 0);
    return;
  }
  // Without a GS ring the render side's vblank step runs here too.
  capture_vblank();
  if (gpu_mode() != 0) gpu_sync();
}

}  // namespace ps2::gs
