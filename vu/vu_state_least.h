#pragma once
// The "vu" save-state section. Until the VU registers and memories are
// saved it holds its tag only.
namespace ps2::state {
class Stream;
}

void vu_serialize(ps2::state::Stream& s);
