#pragma once
// A stand-in for a unit whose callees a test answers call by call: every
// entry records its call and applies its script as the recording stub does;
// a target the test gave answers to then takes the next one (v0 and f0; the
// last one again once they are used up). ANSWERS_IN_TURN_UNIT(hex8), once
// per unit in a test file outside any namespace, defines the unit (its entry
// list header included first); a run's set-up calls answers_in_turn::restart().
// A target in `by_registers` answers v0 from the registers of its call
// instead (an answer that depends on the arguments).
#include <cstddef>
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "generated/helpers/kit.h"
#include "tests/generated/common/harness.h"

namespace unit_test {
void use_every_unit();
}

namespace answers_in_turn {

struct Answer {
  u64 v0;
  u32 f0;
};

// Per target, the answers of its calls in turn.
inline std::map<u32, std::vector<Answer>> answers;
inline std::map<u32, std::size_t> taken;

// Per target, v0 from the registers its call sees (before the others).
inline std::map<u32, std::function<u64(EeContext&)>> by_registers;

// Called on every entry before anything is recorded, for a test that notes
// more of what a call sees.
inline void (*observe)(EeContext& c, u32 target) = nullptr;

inline void restart() { taken.clear(); }

// A test's set-up: no answers, no observer and nothing taken from its last.
inline void forget() {
  answers.clear();
  by_registers.clear();
  taken.clear();
  observe = nullptr;
}

// How many calls of `target` the current run has answered.
inline std::size_t calls_of(u32 target) {
  const auto it = taken.find(target);
  return it == taken.end() ? 0 : it->second;
}

template <u32 Base>
void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (observe) observe(c, target);
  const auto by = by_registers.find(target);
  const u64 v0 = by != by_registers.end() ? by->second(c) : 0;
  harness::stub_enter(c, target, d);
  if (by != by_registers.end()) {
    c.gpr[2].lo = v0;
    return;
  }
  const auto it = answers.find(target);
  if (it == answers.end() || it->second.empty()) return;
  std::size_t& n = taken[target];
  const Answer& a = it->second[n < it->second.size() ? n : it->second.size() - 1];
  ++n;
  c.gpr[2].lo = a.v0;
  c.fpr[0] = a.f0;
}

// A fixture over every unit of the table whose tests answer callees in turn:
// each test starts and ends with no answers, no observer and no scripts.
class Test : public testing::Test {
 protected:
  void SetUp() override {
    unit_test::use_every_unit();
    harness::reset_run();
    harness::clear_scripts();
    forget();
  }
  void TearDown() override {
    harness::clear_scripts();
    forget();
  }
};

// The same for a fixture whose members watch the calls (a
// return_addresses::Watch or CallsOut sets the observer before the set-up
// runs): everything dropped but that observer.
class Watched : public Test {
 protected:
  void SetUp() override {
    const auto kept = observe;
    Test::SetUp();
    observe = kept;
  }
};

}  // namespace answers_in_turn

#define ANSWERS_IN_TURN_UNIT(hex8)                                                          \
  void unit_##hex8(EeContext& c, u32 e, u32 d) { answers_in_turn::enter<0x##hex8>(c, e, d); } \
  HARNESS_UNIT_STEP(hex8)
