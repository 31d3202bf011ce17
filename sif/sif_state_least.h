#pragma once
// The "sif" save-state section. Until the SIF link keeps its servers and
// queues across a save it holds its tag only.
namespace ps2::state {
class Stream;
}

namespace ps2::sif {

void serialize(ps2::state::Stream& s);

}  // namespace ps2::sif
