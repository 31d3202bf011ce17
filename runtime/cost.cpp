/*
 * Keeps totals of exclusive host time and entry counts per cost id. The open scopes of a thread
 * form a linked list through t_innermost and parent_; a closing scope adds its own time, less that
 * of its direct children, to the shared totals and charges its full time to its parent. The totals
 * are relaxed atomics, so scopes on several threads can add at once. report_costs either copies
 * the totals aside or prints what was added since that copy.
 */
#include "runtime/cost.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Indexed by CostId, so the order must follow the enum; an id added there without a name here
// would leave a null pointer.
constexpr const char* kNames[kCostIdCount] = {
    "EE-dispatch-runtime", "IOP-sync",      "VU0-exact",      "VU1-entry",
    "IOP-execute",         "IOP-HLE",       "GIF-GS",         "DMAC",
    "VIF",                 "GPU-submit-CPU", "GPU-poll-wait", "GPU-present-CPU",
    "SW-raster",           "SPU2-audio",    "host-present",   "host-pace",
    "VU0-dispatch",
};

using Totals = std::array<std::atomic<u64>, kCostIdCount>;

Totals g_ns{};
Totals g_calls{};
// Taken by report_costs(true) so a report can leave out start-up work.
Totals g_snap_ns{};
Totals g_snap_calls{};

thread_local CostScope* t_innermost = nullptr;

bool valid(i32 id) { return id >= 0 && id < kCostIdCount; }

u64 now_ns() {
  return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
}

bool read_flag() {
#ifdef _MSC_VER
#pragma warning(suppress : 4996)
#endif
  return std::getenv("PS2_COST") != nullptr;
}

// Read once: a scope must not pay for an environment lookup.
bool enabled_flag() {
  static const bool enabled = read_flag();
  return enabled;
}

}  // namespace

bool cost_enabled() { return enabled_flag(); }

const char* cost_name(i32 id) { return valid(id) ? kNames[id] : "?"; }

void CostScope::enter() {
  parent_ = t_innermost;
  t_innermost = this;
  start_ns_ = now_ns();
}

void CostScope::leave() {
  const u64 elapsed = now_ns() - start_ns_;
  if (valid(id_)) {
    // With 10 ms elapsed and 4 ms spent in a nested scope, 6 ms is added here, while the parent is
    // charged the full 10 ms below.
    g_ns[id_].fetch_add(elapsed - child_ns_, std::memory_order_relaxed);
    g_calls[id_].fetch_add(1, std::memory_order_relaxed);
  }
  // This relies on scopes closing in reverse order of opening, on the thread that opened them.
  t_innermost = parent_;
  // Only the direct parent subtracts us: our elapsed time already covers our
  // own children, so a grandparent must not take them off again.
  if (parent_) parent_->child_ns_ += elapsed;
}

void report_costs(bool start) {
  if (!enabled_flag()) return;
  if (start) {
    for (i32 i = 0; i < kCostIdCount; ++i) {
      g_snap_ns[i].store(g_ns[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
      g_snap_calls[i].store(g_calls[i].load(std::memory_order_relaxed),
                            std::memory_order_relaxed);
    }
    return;
  }
  for (i32 i = 0; i < kCostIdCount; ++i) {
    // With no snapshot taken, the subtracted values are zero and the figures cover the whole run.
    const u64 ns = g_ns[i].load(std::memory_order_relaxed) -
                   g_snap_ns[i].load(std::memory_order_relaxed);
    const u64 calls = g_calls[i].load(std::memory_order_relaxed) -
                      g_snap_calls[i].load(std::memory_order_relaxed);
    std::fprintf(stderr, "[cost] %s exclusive-ms %.3f calls %lld\n", kNames[i],
                 static_cast<double>(ns) / 1000000.0, static_cast<long long>(calls));
  }
}

u64 cost_total_ns(i32 id) { return valid(id) ? g_ns[id].load(std::memory_order_relaxed) : 0; }

u64 cost_total_calls(i32 id) {
  return valid(id) ? g_calls[id].load(std::memory_order_relaxed) : 0;
}
