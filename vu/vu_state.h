#pragma once
// The "vu" save-state section: VU1's record, TOP/ITOP and the four memories.
namespace ps2::state {
class Stream;
}

// Both directions; after a load every micro-memory cache starts afresh.
void vu_serialize(ps2::state::Stream& s);
