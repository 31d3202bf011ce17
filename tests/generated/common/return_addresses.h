#pragma once
// The return address each call leaves, in call order: while a Watch lives,
// every call into a unit that answers in turn (answers_in_turn.h, through its
// observer) and every reach of the watched labels of the units under test
// (calls between routines of one unit, and jumps) is logged with its ra. A
// test that logs only the calls out of the unit holds a CallsOut instead and
// calls rerun() at each run's start (the harness makes the plain run last,
// so the log then holds that run's calls).
#include <algorithm>
#include <utility>
#include <vector>

#include "generated/helpers/kit.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/harness.h"

namespace return_addresses {

struct Call {
  u32 target;
  u32 ra;
  u64 a0, a1;
  bool operator==(const Call&) const = default;
};

inline std::vector<Call> g_log;
inline std::vector<u32> g_watched;
inline void (*g_previous)(EeContext&, u32) = nullptr;
inline void (*g_previous_observe)(EeContext&, u32) = nullptr;

inline void note(const EeContext& c, u32 target) {
  g_log.push_back({target, static_cast<u32>(c.gpr[31].lo), c.gpr[4].lo, c.gpr[5].lo});
}

inline void observe(EeContext& c, u32 target) {
  note(c, target);
  if (g_previous_observe) g_previous_observe(c, target);
}

inline void probe(EeContext& c, u32 a) {
  if (std::find(g_watched.begin(), g_watched.end(), a) != g_watched.end()) note(c, a);
  g_previous(c, a);
}

// Records the ra at each of `labels` (each reach of one) and at each call
// into a unit that answers in turn, while it lives.
class Watch {
 public:
  explicit Watch(std::vector<u32> labels) {
    g_watched = std::move(labels);
    g_previous = kit::probe_hook;
    kit::probe_hook = &probe;
    g_previous_observe = answers_in_turn::observe;
    answers_in_turn::observe = &observe;
  }
  ~Watch() {
    answers_in_turn::observe = g_previous_observe;
    kit::probe_hook = g_previous;
    g_watched.clear();
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

inline void clear() { g_log.clear(); }
inline const std::vector<Call>& log() { return g_log; }

// One plain run of `start` from a clean run state with `labels` watched: the
// log then holds that run's reaches and calls alone.
inline harness::Outcome watched_run(u32 start, std::vector<u32> labels, const harness::Setup& s) {
  clear();
  harness::reset_run();
  const Watch watch(std::move(labels));
  return harness::run(start, harness::Mode::plain, s);
}

// For a whole test: the answers dropped and every call out of the unit
// logged (a test fixture's member), the observer let go at its end.
class CallsOut {
 public:
  CallsOut() {
    answers_in_turn::answers.clear();
    answers_in_turn::observe = &observe;
  }
  ~CallsOut() {
    answers_in_turn::observe = nullptr;
    answers_in_turn::answers.clear();
  }
  CallsOut(const CallsOut&) = delete;
  CallsOut& operator=(const CallsOut&) = delete;
};

// A run's start: the log empty, every target answering from its first
// answer again.
inline void rerun() {
  clear();
  answers_in_turn::restart();
}

// The ra of every call logged, in order.
inline std::vector<u64> returns() {
  std::vector<u64> r;
  for (const Call& k : g_log) r.push_back(k.ra);
  return r;
}

}  // namespace return_addresses
