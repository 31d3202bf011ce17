#include "vu/vu1.h"

#include <cstring>

#include "gs/command_ring.h"

VuRegs vu1_regs;
u32 vu_top_itop[4];

namespace {

constexpr u32 kOneFloat = 0x3F800000;

}  // namespace

void vu1_reset() {
  // VU1 belongs to the worker while it runs: the reset queues behind the VIF1
  // work posted before it.
  if (vif_ring_active() && thread_role() != 1) {
    vif_ring.post(RingCommand::Vu1Reset, 0, 0, nullptr, 0);
    return;
  }
  std::memset(&vu1_regs, 0, sizeof vu1_regs);
  vu1_regs.vf[0][3] = kOneFloat;
  std::memset(vu_top_itop, 0, sizeof vu_top_itop);
}

VuRegs& vu_regs(u32 vu) { return vu == 0 ? ps2::live_context.vu0 : vu1_regs; }

u32 vu_tpc(u32 vu) { return vu_regs(vu).tpc; }

void vu_set_top_itop(u32 vu, u32 top, u32 itop) {
  const u32 unit = vu == 0 ? 0 : 1;
  vu_top_itop[unit] = top;
  vu_top_itop[2 + unit] = itop;
}

u32 vu_xtop(u32 vu) { return vu_top_itop[vu == 0 ? 0 : 1]; }
