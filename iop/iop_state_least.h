#pragma once
// The "iop" save-state section. Until the IOP runs it holds its tag only;
// its own inner sections come with it.
namespace ps2::state {
class Stream;
}

void iop_serialize(ps2::state::Stream& s);
