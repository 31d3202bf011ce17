#include "runtime/cop.h"

#include <cstdio>

#include "runtime/clock.h"

u32 ee_mfc0(EeContext& ctx, u32 reg, u32 /*select*/) {
  switch (reg) {
    case kCop0Count:
      // Count is derived from the clock, never from the stored word.
      return static_cast<u32>(ps2::cycle_now());
    case kCop0PrId:
      return kPrIdValue;
    default:
      return ctx.cop0[reg & 31];
  }
}

void ee_mtc0(EeContext& ctx, u32 reg, u32 value) { ctx.cop0[reg & 31] = value; }

u32 ee_eret(EeContext& ctx) {
  u32& status = ctx.cop0[kCop0Status];
  if (status & kStatusErl) {
    status &= ~kStatusErl;
    return ctx.cop0[kCop0ErrorEpc];
  }
  status &= ~(kStatusExl | kStatusErl);
  return ctx.cop0[kCop0Epc];
}

void ee_set_eie(EeContext& ctx, bool enable) {
  u32& status = ctx.cop0[kCop0Status];
  status = enable ? (status | kStatusEie) : (status & ~kStatusEie);
}

u32 fpu_cfc1(EeContext& ctx, u32 reg) {
  switch (reg) {
    case 0:
      return kFcr0Value;
    case 31:
      return ctx.fcr31;
    default:
      return 0;
  }
}

void fpu_ctc1(EeContext& ctx, u32 reg, u32 value) {
  if (reg == 31) ctx.fcr31 = value;
}

namespace {

void print_cfc2(u32 reg) { std::fprintf(stderr, "[vu0] cfc2 %u\n", static_cast<unsigned>(reg)); }

void print_ctc2(u32 reg, u32 value) {
  std::fprintf(stderr, "[vu0] ctc2 %u = 0x%08X\n", static_cast<unsigned>(reg),
               static_cast<unsigned>(value));
}

}  // namespace

u32 vu0_cfc2(EeContext& ctx, u32 reg) {
  const VuRegs& vu = ctx.vu0;
  switch (reg) {
    case 16: return vu.status;
    case 17: return vu.mac;
    case 18: return vu.clip;
    case 20: return vu.r;
    case 21: return vu.i;
    case 22: return vu.q;
    case 26: return vu.tpc;
    case 27: return vu.cmsar0;
    case 29: return 0;  // VPU-STAT: VU0 and VU1 always idle from the EE's view
    default:
      // 28 (FBRST) and 31 (CMSAR1) land here too; the game polls 28, so each read prints.
      print_cfc2(reg);
      return 0;
  }
}

void vu0_ctc2(EeContext& ctx, u32 reg, u32 value) {
  VuRegs& vu = ctx.vu0;
  switch (reg) {
    case 16:
      // Only the sticky flags are writable; the live flags belong to VU0 itself.
      vu.status = (value & 0xFC0) | (vu.status & 0x3F);
      break;
    case 17: vu.mac = value; break;
    case 18: vu.clip = value & 0xFFFFFF; break;
    case 20: vu.r = value & 0x7FFFFF; break;
    case 21: vu.i = value; break;
    case 22: vu.q = value; break;
    case 27: vu.cmsar0 = value & 0xFFFF; break;
    case 28:
      // FBRST: resets are no-ops here, and the game writes it often.
      break;
    case 31:
      std::fprintf(stderr, "[vu1] start at 0x%X through CMSAR1 (not implemented)\n",
                   static_cast<unsigned>(value));
      // Starting VU1 at `value` joins with the VU1 device.
      break;
    default:
      // 26 (TPC), 29 (VPU-STAT) and the unlisted numbers: reported, nothing stored.
      print_ctc2(reg, value);
      break;
  }
}

void cop2_wait(EeContext& /*ctx*/) {}

bool cpcond0(EeContext& /*ctx*/) { return true; }
