#pragma once
// What the tests of unit 0x394000's routines share: their fixture, and
// stand-ins of the units they call (00394000/standins.cpp defines them: 0x340000,
// 0x358000, 0x364000, 0x380000, 0x38C000, 0x390000, 0x398000, 0x400000,
// 0x404000, 0x40C000): every call is recorded with its eight argument
// registers and the stack; answers come in order per target, then from the
// harness's script.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <utility>
#include <map>
#include <vector>

#include "generated/units/common/all_entries.h"
#include "runtime/types.h"
#include "tests/generated/common/harness.h"

namespace u17 {

inline constexpr u32 kGp = 0x600000, kSp = 0x1F0000;
using L = kit::UnitInfo<0x394000>;

// A call with a0..a3 and t0..t3 and the 64 bytes from sp.
struct FullCall {
  u32 target;
  std::array<u64, 8> args;
  std::array<u8, 0x40> stack;
};

// What the dispatch head hands over on entering 0x398000 or 0x398054.
struct Entered {
  u32 target, depth;
  u64 s0, a1, v1, lo, hi, sp;
  u64 saved_s0, saved_ra;
};

struct Standins {
  // Run the dispatch's epilogue (s0, ra and the 0x20-byte frame) and return.
  bool pop_dispatch_frame = false;
  // A record that reaches a state case (0x398000) is left in state 6.
  bool finish_on_step = false;
  u64 purge_answer = 0;       // 0x398318
  u32 polls = 0;              // 0x398100 answers 1 until its polls-th call, then 0
  u64 announce_answer = 0;    // 0x404BB8
  std::map<u32, std::vector<u64>> answers;  // v0 in order, per target
  std::vector<u8> reply;                    // what 0x405508 writes at a2

  // Recorded since the last rewind.
  std::vector<Entered> entered;
  std::vector<FullCall> calls;
  std::vector<std::array<u64, 8>> announce_args;  // the calls of 0x404BB8
  std::map<u32, u32> asked;                       // calls per target

  void clear() { *this = Standins{}; }
  // Before each run: the recordings and the answer positions start over.
  void rewind() {
    entered.clear();
    calls.clear();
    announce_args.clear();
    asked.clear();
  }
};

Standins& standins();

// Every unit registered (the stand-ins among them); the run state and the
// stand-ins reset.
class Fixture : public testing::Test {
 public:
  // A set-up whose init marks the registers (unless `marked` is false), sets
  // sp and gp, rewinds the stand-ins and then runs `init`; `memory` is
  // compared between the modes, and the small-data area with it.
  static harness::Setup setup(std::function<void(EeContext&)> init, harness::Spans writes,
                              std::vector<harness::Region> memory = {}, bool marked = true);
  // The entry sweep over the entries of the unit that lie in `ranges` (there
  // must be `entries` of them), each entered with `init`'s registers and
  // memory after sp and gp; `frame` bytes above sp are the largest frame.
  static testing::AssertionResult sweep(std::initializer_list<std::pair<u32, u32>> ranges, u32 entries,
                                        std::function<void(EeContext&)> init, harness::Spans writes, u32 frame);

 protected:
  void SetUp() override;
};

}  // namespace u17
