#include "fuzz/guest_run.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz.h"
#include "generated/helpers/ee_regs.h"
#include "runtime/memory.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"

namespace fuzz::guest {

namespace {

constexpr u32 kPage = 12;
std::array<bool, (ps2::kEeRamSize >> kPage)> g_ram_dirty{};
bool g_scratch_dirty = false;

}  // namespace

void mark_store(u32 addr, u32 bytes) {
  // Called at every guest store. Every mirror of RAM the runtime serves is
  // marked at the offset the store reaches (folding alone leaves those past
  // the first 32 MB of a segment, 0x22000000 say, unmarked).
  if (ee_ram_mirrored(addr)) {
    const u32 a = addr & (ps2::kEeRamSize - 1);
    // Every page of the span: a host copy (a stream put in place) spans many.
    // No std::min: its references would give this hook a sanitized stack frame.
    const u64 end = u64{a} + (bytes == 0 ? 0 : bytes - 1);
    const u32 last = end < ps2::kEeRamSize ? static_cast<u32>(end) : ps2::kEeRamSize - 1;
    for (u32 p = a >> kPage; p <= last >> kPage; ++p) g_ram_dirty[p] = true;
  } else if (addr >= 0x70000000u && addr < 0x70000000u + ps2::kScratchpadSize) {
    g_scratch_dirty = true;
  }
}

void clear_dirty() {
  // Eight pages' marks at a time: an input stores to a few of the 8,192.
  static_assert(g_ram_dirty.size() % 8 == 0);
  for (std::size_t w = 0; w < g_ram_dirty.size(); w += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, &g_ram_dirty[w], sizeof eight);
    while (eight != 0) {
      const int byte = std::countr_zero(eight) / 8;
      eight &= ~(std::uint64_t{0xFF} << (8 * byte));
      const std::size_t p = w + static_cast<std::size_t>(byte);
      std::memset(guest_ram::ram(static_cast<u32>(p << kPage)), 0, std::size_t{1} << kPage);
      g_ram_dirty[p] = false;
    }
  }
  if (g_scratch_dirty) std::memset(ps2::ee_scratchpad, 0, ps2::kScratchpadSize);
  g_scratch_dirty = false;
}

std::uint64_t memory_digest() {
  return fuzz::digest(ps2::ee_scratchpad, ps2::kScratchpadSize, fuzz::digest(ps2::ee_ram, ps2::kEeRamSize));
}

void no_probe(EeContext&, u32) {}

void finding(const char* target, const std::string& what) {
  std::printf("fuzz %s: %s\n", target, what.c_str());
  std::fflush(stdout);
  std::abort();
}

std::string hex(u64 v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
  return b;
}

Ended bounded_call(const char* target, u32 routine, const std::function<void(EeContext&)>& init, u64 max_dispatches,
                  u64* result) {
  harness::Setup s;
  s.init = [&init](EeContext& c) {
    init(c);
    ps2::run_state.save_due = true;
  };
  s.max_dispatches = max_dispatches;
  const harness::Outcome o = harness::run(routine, harness::Mode::plain, s);
  if (o.cycles > o.dispatches * kDispatchCycles)
    finding(target, hex(routine) + " charged " + std::to_string(o.cycles) + " cycles in " +
                        std::to_string(o.dispatches) + " dispatches");
  if (o.halted) {
    if (ps2::run_state.halt_reason.rfind("missing code at ", 0) != 0)
      finding(target, hex(routine) + " halted: " + ps2::run_state.halt_reason);
    return Ended::missed;
  }
  if (!o.finished) return Ended::cut;
  if (result != nullptr) *result = o.ctx.gpr[ee_regs::v0].lo;
  return Ended::returned;
}

}  // namespace fuzz::guest
