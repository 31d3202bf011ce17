#pragma once
#include "runtime/ee_context.h"
#include "runtime/types.h"

// The signature of a translated unit: (context, entry number 1..N, call depth).
using UnitFn = void (*)(EeContext&, u32 entry, u32 depth);

// Inside translated code every transfer that leaves a host function without
// being a call or a return is handed back as a Step and taken by one loop, so
// the host stack stays bounded whatever the compiler does with tail calls.
// The depth does not change along such transfers. A Step must be returned,
// never dropped: units build with unused results as errors.
struct Step;
using StepFn = Step (*)(EeContext&, u32 entry, u32 depth);
struct [[nodiscard]] Step {
  StepFn fn;  // null: the activation is over
  u32 entry;
};

inline constexpr Step kStepDone{nullptr, 0};

// Runs steps until one ends the activation.
inline void run_steps(EeContext& ctx, StepFn fn, u32 entry, u32 depth) {
  Step s{fn, entry};
  do {
    s = s.fn(ctx, s.entry, depth);
  } while (s.fn != nullptr);
}

struct UnitRecord {
  u32 guest_base;
  u32 guest_size;
  UnitFn fn;
  const u16* entries;  // guest_size / 4 entry numbers, 0 = no entry
  StepFn step;         // the unit as a step; null: enter through fn
};
