#pragma once
// The "dmac" save-state section: the ten channel records and the controller
// words. The MFIFO wait flag is not saved but worked out again on a load.
namespace ps2::state {
class Stream;
}

void dmac_serialize(ps2::state::Stream& s);
