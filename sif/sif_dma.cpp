// SIF DMA from the EE side: timing and ids only; the transfers join with the
// SIF link.
#include <algorithm>

#include "generated/helpers/ee_memory.h"
#include "runtime/clock.h"
#include "sif/sif.h"

namespace ps2::sif {

namespace {

u32 g_last_id = 0;  // 0: none issued yet
u64 g_busy_until = 0;

}  // namespace

u32 set_dma(u32 list, u32 count) {
  ps2::iop_catch_up();
  if (count == 0) count = 1;
  u64 bytes = 0;
  for (u32 i = 0; i < count; ++i) bytes += ee_load32(list + 16 * i + 8) & 0x7FFFFFFFu;
  g_busy_until = std::max(ps2::cycle_now(), g_busy_until) + 2 * bytes + 256;
  return ++g_last_id;
}

i32 dma_stat(i32 id) {
  if (g_last_id == 0 || static_cast<u32>(id) != g_last_id) return -1;
  return g_busy_until > ps2::cycle_now() ? 0 : -1;
}

void set_dchain() {}

}  // namespace ps2::sif
