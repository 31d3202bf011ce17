#pragma once
// The state a run has when it first reaches a label, through the harness's
// probes: what a test reads where a routine hands over to a callee that
// runs on, such as the context, the stub calls made before, and what the
// test's own hook keeps of its logs and memory.
#include <cstddef>
#include <functional>
#include <utility>

#include "runtime/ee_context.h"
#include "tests/generated/common/harness.h"

namespace first_at {

struct State {
  u32 label = 0;
  bool seen = false;
  EeContext ctx{};
  std::size_t calls = 0;       // stub calls recorded before it
  std::function<void()> also;  // runs once there
  void (*previous)(EeContext&, u32) = nullptr;
};
inline State g_state;

inline void probe(EeContext& c, u32 a) {
  if (a == g_state.label && !g_state.seen) {
    g_state.seen = true;
    g_state.ctx = c;
    g_state.calls = harness::calls().size();
    if (g_state.also) g_state.also();
  }
  g_state.previous(c, a);
}

// Watches `label` while it lives; the first time a run reaches it counts,
// whichever of a checked run's runs that is (they agree).
class Watch {
 public:
  explicit Watch(u32 label, std::function<void()> also = {}) {
    g_state.label = label;
    g_state.seen = false;
    g_state.ctx = EeContext{};
    g_state.calls = 0;
    g_state.also = std::move(also);
    g_state.previous = kit::probe_hook;
    kit::probe_hook = &probe;
  }
  ~Watch() {
    kit::probe_hook = g_state.previous;
    g_state.also = {};
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

inline bool seen() { return g_state.seen; }
inline const EeContext& ctx() { return g_state.ctx; }
inline std::size_t calls() { return g_state.calls; }

}  // namespace first_at
