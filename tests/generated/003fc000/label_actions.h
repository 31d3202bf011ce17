#pragma once
// A test's own action each time a run reaches a label, before the code there:
// how a wait loop's device read is made to answer differently on a given
// pass (BUSY still set, an output FIFO not yet drained) when the devices
// here finish at once. The harness's own probe record runs first.
#include <functional>
#include <map>
#include <utility>

#include "generated/helpers/kit.h"
#include "ipu/ipu_state.h"

namespace label_actions {

// pass counts the arrivals at the label since the last restart, from 1.
using Action = std::function<void(u32 pass)>;

inline void (*g_before)(EeContext&, u32) = nullptr;
inline std::map<u32, Action> g_actions;
inline std::map<u32, u32> g_passes;
inline EeContext* g_now = nullptr;

inline void on_label(EeContext& c, u32 addr) {
  g_before(c, addr);
  const auto it = g_actions.find(addr);
  if (it == g_actions.end()) return;
  g_now = &c;
  it->second(++g_passes[addr]);
  g_now = nullptr;
}

// The context at the label, for an action that reads the registers there.
inline const EeContext& now() { return *g_now; }

// Installs the actions for its lifetime.
struct Scope {
  explicit Scope(std::map<u32, Action> actions) {
    g_actions = std::move(actions);
    g_passes.clear();
    g_before = kit::probe_hook;
    kit::probe_hook = &on_label;
  }
  ~Scope() {
    kit::probe_hook = g_before;
    g_actions.clear();
    g_passes.clear();
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// Counts from the first arrival again: each mode's run calls it in its set-up.
inline void restart() { g_passes.clear(); }

// BUSY (IPU_CTRL bit 31 and IPU_CMD bit 63) as the IPU shows it while a
// command still runs, for the first `extra` arrivals; clear from the next
// one on. Only for an IPU with nothing pending, which a wait leaves as it is.
inline Action busy_for(u32 extra) {
  return [extra](u32 pass) {
    if (pass <= extra + 1) ps2::ipu::state().busy = pass <= extra;
  };
}

}  // namespace label_actions
