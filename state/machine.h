#pragma once
// The whole machine as one save-state walk, and the files it goes to.
#include <cstddef>
#include <functional>
#include <string>

#include "runtime/types.h"

namespace ps2::state {
class Stream;
}

namespace ps2 {

inline constexpr u32 kStateVersion = 7;
inline constexpr u32 kStateOldestVersion = 2;
// No state is larger: EE RAM (32 MiB) and every other section, which
// together hold well under another 32 MiB (GS, IOP and sound memory are
// 8 MiB of it).
inline constexpr u64 kStateMaxBytes = u64{64} << 20;

// Writes or reads every section in file order; failures are exceptions
// carrying their text.
void serialize_machine(state::Stream& s);
// The sections between the header and the end tag, one at a time.
std::size_t state_section_count();
void serialize_state_section(state::Stream& s, std::size_t index);

// Both report on stderr and answer false on any failure. A save replaces an
// existing file only after the new one is complete.
bool save_state_file(const std::string& path);
bool load_state_file(const std::string& path);

// The action of a reloaded event: actions are not stored, only ids.
std::function<void()> event_action(i32 id, u64 due);

}  // namespace ps2
