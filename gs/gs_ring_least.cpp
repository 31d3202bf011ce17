/*
 * Allocates the shared GS command ring at its default size.
 */
#include "gs/gs_ring_least.h"

#include "gs/command_ring.h"

namespace ps2::gs {

void init_gs_ring() { gs_ring.allocate(CommandRing::kDefaultBytes); }

}  // namespace ps2::gs
