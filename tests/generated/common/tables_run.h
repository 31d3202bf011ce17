#pragma once
// What the tests of unit 0x364000's tables share: the game's gp, a stack, and
// a run from marked registers.
#include <functional>
#include <utility>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u13_tables {

using namespace unit_test;

inline constexpr u32 kGp = 0x5FD0F0;  // the game's, from its first instructions
inline constexpr u32 kSp = 0x1F0000;

// The three-mode run of a routine from marked registers, sp = kSp and
// gp = kGp, then `init`.
inline harness::Outcome run_marked(u32 routine, std::function<void(EeContext&)> init, Spans writes = {},
                                   std::vector<harness::Region> memory = {}, u32 frame = 0) {
  harness::Setup s{.init = from_marked(kSp, kGp, std::move(init)),
                   .memory = std::move(memory),
                   .writes = std::move(writes),
                   .frame = frame};
  return harness::checked_run(routine, s);
}

// A fixture registering these units, the run state cleared.
template <u32... Bases>
class Fixture : public UnitTest<Bases...> {
 protected:
  void SetUp() override {
    UnitTest<Bases...>::SetUp();
    harness::reset_run();
  }
};

}  // namespace u13_tables
