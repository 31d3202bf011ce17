#pragma once
// Hand-encoded R3000 words and small guest programs for the run-loop and
// thread tests, plus a fixture that boots a clean IOP.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "iop/boot.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/threads.h"

namespace iopguest {

inline constexpr u32 kNop = 0;
inline u32 j(u32 target) { return 0x08000000u | ((target >> 2) & 0x03FFFFFFu); }
inline u32 jal(u32 target) { return 0x0C000000u | ((target >> 2) & 0x03FFFFFFu); }
inline u32 trap(u32 id) { return 0xFC000000u | id; }

inline void put(u32 address, const std::vector<u32>& words) {
  std::memcpy(&iop_ram[address & kIopRamMask], words.data(), words.size() * 4);
}

// A host body reached from guest code: the trap word of a fresh export.
inline u32 host(const std::string& name, std::function<void(ps2::iop::Cpu&)> body) {
  static u32 next = 0;
  return trap(hle_register("test-" + name, next++, std::move(body)));
}

// At `at`: calls `trap_word` as a function, then loops back, forever.
// Five instructions a turn, the trap third.
inline void loop_calling(u32 at, u32 trap_word) {
  put(at, {jal(at + 16), kNop, j(at), kNop, trap_word});
}

// At `at`: `first` called as a function, then `second`, then a loop.
inline void call_two(u32 at, u32 first, u32 second) {
  put(at, {jal(at + 32), kNop, jal(at + 36), kNop, j(at + 16), kNop, kNop, kNop, first, second});
}

class IopFixture : public ::testing::Test {
 protected:
  void SetUp() override { iop_reset(); }

  // A started thread; its stack comes from the heap.
  static i32 thread_at(u32 entry, i32 priority) {
    const i32 id = iop_create_thread(entry, 0x800, priority, 0, 0, 0);
    iop_start_thread(id, 0, 0);
    return id;
  }
  static IopThread& thread(i32 id) { return *iop_find_thread(id); }
};

}  // namespace iopguest
