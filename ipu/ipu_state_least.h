#pragma once
// The "ipu" save-state section. Until the IPU decodes it holds its tag only.
namespace ps2::state {
class Stream;
}

namespace ps2::ipu {

void serialize(ps2::state::Stream& s);

}  // namespace ps2::ipu
