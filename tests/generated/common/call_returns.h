#pragma once
// The ra each call into a stand-in unit finds, in call order: a test points
// answers_in_turn::observe at call_returns::note and clears the list at each
// run's start (the harness makes the plain run last, so the list then holds
// that run's calls).
#include <vector>

#include "generated/helpers/kit.h"

namespace call_returns {

struct Return {
  u32 target;
  u64 ra;
};

inline std::vector<Return>& all() {
  static std::vector<Return> r;
  return r;
}

inline void clear() { all().clear(); }

inline void note(EeContext& c, u32 target) { all().push_back({target, c.gpr[31].lo}); }

// The ra of each call of `target`, in order.
inline std::vector<u64> of(u32 target) {
  std::vector<u64> r;
  for (const Return& k : all())
    if (k.target == target) r.push_back(k.ra);
  return r;
}

// The ra of every call, in order.
inline std::vector<u64> in_order() {
  std::vector<u64> r;
  for (const Return& k : all()) r.push_back(k.ra);
  return r;
}

}  // namespace call_returns
