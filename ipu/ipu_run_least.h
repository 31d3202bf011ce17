#pragma once
// The end-of-run IPU command counts, stalls, output and state.
namespace ps2::ipu {
void stats();
}
