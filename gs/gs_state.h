#pragma once
// The "gs" save-state section.
namespace ps2::state {
class Stream;
}

namespace ps2::gs {

// The section with its tag; with a GS ring the body runs on the render thread
// and a failure there is thrown here with the same text.
void serialize_section(ps2::state::Stream& s);
// The body, on the thread that owns the GS model.
void serialize(ps2::state::Stream& s);

}  // namespace ps2::gs
