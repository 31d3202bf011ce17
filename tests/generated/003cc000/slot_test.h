#pragma once
// For the tests that stand the display lists (unit 0x398000) in with a
// scripted unit: list 1's open routine hands its n-th packet of a run its own
// slot at kArea, so that every primitive a routine draws can be read back in
// order. The test source puts RPC_STUB_SCRIPTED_UNIT(00398000) beside it.
#include <cstring>
#include <functional>

#include "tests/generated/003cc000/draw_test.h"
#include "tests/generated/common/rpc_stub.h"

namespace slot_test {

using namespace draw_test;
namespace rs = rpc_stub;

inline constexpr u32 kArea = 0x210000, kSlot = 0x80, kAreaSize = 0x2400;
inline u32 slot(u32 n) { return kArea + kSlot * n; }

class Slotted : public Draw {
 protected:
  void SetUp() override {
    Draw::SetUp();
    rs::reset();
    rs::script(kOpen1, [](EeContext& c, const rs::Call&, unsigned n) { c.gpr[v0].lo = slot(n); });
  }
  void TearDown() override {
    rs::reset();
    Draw::TearDown();
  }
  // A run with fresh slots and call counts in every mode; `extra` where else it may store.
  harness::Outcome go(u32 routine, std::function<void(EeContext&)> more, Spans extra = {}) {
    return run(
        routine,
        [more](EeContext& c) {
          rs::clear_log();
          std::memset(ram(kArea), 0xEE, kAreaSize);
          more(c);
        },
        Spans{{kArea, kAreaSize}} + extra);
  }
};

}  // namespace slot_test
