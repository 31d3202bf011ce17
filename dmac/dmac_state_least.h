#pragma once
// The "dmac" save-state section. Until the channels keep state it holds its
// tag only.
namespace ps2::state {
class Stream;
}

void dmac_serialize(ps2::state::Stream& s);
