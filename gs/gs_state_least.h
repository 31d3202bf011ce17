#pragma once
// The "gs" and "gif" save-state sections. Until the GS model and the GIF
// paths are saved they hold their tags only.
namespace ps2::state {
class Stream;
}

namespace ps2::gs {

void serialize_section(ps2::state::Stream& s);

}  // namespace ps2::gs

void gif_serialize(ps2::state::Stream& s);
