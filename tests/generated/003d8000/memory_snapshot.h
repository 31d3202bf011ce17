#pragma once
// The guest memory a run leaves (RAM and scratchpad), for a later run of a
// sequence to start from: each step of a sequence can then be a checked run
// of its own in the three modes.
#include <cstring>
#include <vector>

#include "tests/generated/common/services_test.h"

namespace memory_snapshot {

struct Snapshot {
  std::vector<u8> ram, spad;
  void take() {
    ram.assign(guest_ram::ram(0), guest_ram::ram(0) + ps2::kEeRamSize);
    spad.assign(ps2::ee_scratchpad, ps2::ee_scratchpad + ps2::kScratchpadSize);
  }
  void put() const {
    std::memcpy(guest_ram::ram(0), ram.data(), ram.size());
    std::memcpy(ps2::ee_scratchpad, spad.data(), spad.size());
  }
};

}  // namespace memory_snapshot
