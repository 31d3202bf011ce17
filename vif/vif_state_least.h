#pragma once
// The "vif" save-state section. Until VIFcodes run it holds its tag only.
namespace ps2::state {
class Stream;
}

void vif_serialize(ps2::state::Stream& s);
