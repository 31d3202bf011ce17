#pragma once
// Stand-ins of units 0x398000 and 0x404000 for the tests of unit 0x394000's
// controller and queue routines (u17_standins.cpp defines the units): every
// call is recorded with its eight argument registers; answers come in order
// per target, then from the harness's script.
#include <array>
#include <map>
#include <vector>

#include "runtime/types.h"

namespace u17 {

inline constexpr u32 kGp = 0x600000, kSp = 0x1F0000;

// A call with a0..a3 and t0..t3.
struct FullCall {
  u32 target;
  std::array<u64, 8> args;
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

}  // namespace u17
