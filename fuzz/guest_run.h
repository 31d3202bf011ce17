#pragma once
// What the targets of translated code share: guest memory put back between
// inputs, and runs of a routine through the dispatcher whose host-side
// findings (a halt other than a miss, more cycles than the dispatches allow)
// abort with their reason on stdout. What the guest code does to guest
// memory is not a finding: a damaged stream may corrupt it as the game's
// code would.
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/clock.h"
#include "runtime/ee_context.h"

namespace fuzz::guest {

// Notes a store, so that clear_dirty puts its page back to zeros.
void mark_store(u32 addr, u32 bytes);
// Zeros every RAM page and the scratchpad stored to since the last call.
void clear_dirty();

// A digest of EE RAM and the scratchpad, for fuzz::outcome.
std::uint64_t memory_digest();

// A probe hook that records nothing: bulk runs would keep millions of labels.
void no_probe(EeContext&, u32);

[[noreturn]] void finding(const char* target, const std::string& what);
std::string hex(u64 v);

// What one dispatch may charge: a slice and the block that crosses its end.
inline constexpr u64 kDispatchCycles = ps2::kMaxSlice + 4096;

// `routine` from its head with ra = 0x1000, `init` setting its registers,
// at most `max_dispatches`; every budget check that finds its slice spent
// leaves to the loop, so that a dispatch is at most a slice. A halt for a
// jump to an address with no code is the run's end, any other halt a
// finding. How the run ended; v0 in `*result` when it returned.
enum class Ended { returned, missed, cut };
Ended bounded_call(const char* target, u32 routine, const std::function<void(EeContext&)>& init, u64 max_dispatches,
                  u64* result = nullptr);

}  // namespace fuzz::guest
