#include "gs/gs.h"

#include "hw/hw.h"

namespace ps2::gs {

namespace {

constexpr u32 kDisplayRegs = 15;  // PMODE .. BGCOLOR, at index 0x00-0x0E
constexpr u32 kCsrIndex = 0x100;
constexpr u32 kImrIndex = 0x101;
constexpr u32 kBusdirIndex = 0x104;
constexpr u32 kSiglblidIndex = 0x108;

constexpr u64 kEventBits = 0x1F;
constexpr u64 kCsrVsync = 1ull << 3;
constexpr u64 kCsrReset = 1ull << 9;
constexpr u64 kCsrField = 1ull << 13;
constexpr u32 kImrEventShift = 8;  // IMR bit 8 + k masks CSR event bit k
constexpr int kGsLine = 0;

struct PrivRegs {
  u64 display[kDisplayRegs];
  u64 csr;  // without the field bit, which lives in `field`
  u64 imr;
  u64 busdir;
  u64 siglblid;
  bool field;
};

PrivRegs regs;

u32 index_of(u32 addr) { return (addr >> 4) & 0x1FF; }

bool event_unmasked(u64 events) {
  return (events & kEventBits & ~(regs.imr >> kImrEventShift)) != 0;
}

}  // namespace

void reset() {
  regs = PrivRegs{};
  regs.csr = kCsrAfterReset;
  regs.imr = kImrAfterReset;
}

u64 read_priv(u32 addr) {
  if (addr & 0xF) return 0;
  switch (index_of(addr)) {
    case kCsrIndex:
      return (regs.csr & ~kCsrField) | (regs.field ? kCsrField : 0);
    case kImrIndex:
      return regs.imr;
    case kBusdirIndex:
      return regs.busdir;
    case kSiglblidIndex:
      return regs.siglblid;
    default:
      return 0;  // the display registers are write-only
  }
}

void write_priv(u32 addr, u64 value) {
  const u32 index = index_of(addr);
  if (index < kDisplayRegs) {
    regs.display[index] = value;
    return;
  }
  switch (index) {
    case kCsrIndex:
      if (value & kCsrReset) {
        reset();
        return;
      }
      regs.csr &= ~(value & kEventBits);
      return;
    case kImrIndex:
      regs.imr = value;
      if (event_unmasked(regs.csr)) ps2::hw::intc_raise(kGsLine);
      return;
    case kBusdirIndex:
      regs.busdir = value;
      return;
    case kSiglblidIndex:
      regs.siglblid = value;
      return;
    default:
      return;
  }
}

void on_vblank(bool start) {
  if (!start) return;
  regs.field = !regs.field;
  regs.csr |= kCsrVsync;
  if (event_unmasked(kCsrVsync)) ps2::hw::intc_raise(kGsLine);
}

}  // namespace ps2::gs
