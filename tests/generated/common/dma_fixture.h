#pragma once
// What the tests of unit 0x35C000's DMA routines share: the channel
// registers by address, a reset of the controller and its status, runs of a
// routine on the live devices, and a probe that acts when a loop head has
// been reached a given number of times.
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "dmac/dmac.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "runtime/memory.h"
#include "tests/generated/common/unit_test.h"

namespace u13_dma {

using harness::Span;
using harness::Spans;

// A channel's registers at these offsets from its CHCR.
enum : u32 { kChcr = 0x00, kMadr = 0x10, kQwc = 0x20, kTadr = 0x30, kSadr = 0x80 };
constexpr u32 kVif0 = 0x10008000, kVif1 = 0x10009000, kGif = 0x1000A000, kFromSpr = 0x1000D000, kToSpr = 0x1000D400;
constexpr u32 kDStat = 0x1000E010, kDPcr = 0x1000E020, kDCtrl = 0x1000E000, kDRbsr = 0x1000E040,
              kDRbor = 0x1000E050;
constexpr u32 kDEnableR = 0x1000F520, kDEnableW = 0x1000F590;
// The header word naming the channel the noted-channel wait waits for.
constexpr u32 kNotedChannel = 0x70000018;
constexpr u32 kSp = 0x1F0000;
// The DmaSequence record; the header's lent copy and its flag word.
constexpr u32 kSeq = 0x415FC0, kCopy = 0x415E80, kLent = 0x415F80;
// Where the tests place an MFIFO ring, and a channel's registers in RAM (so
// that the watch shows every store and a test sets STR).
constexpr u32 kRing = 0x200000, kRamChannel = 0x100000;

inline Spans channel(u32 base, std::initializer_list<u32> regs) {
  Spans s;
  for (u32 r : regs) s.push_back({base + r, 4});
  return s;
}

// The controller idle, every status bit clear, RAM fixtures and the scratchpad cleared.
inline void clear_devices() {
  std::memset(ps2::ee_ram + 0x100000, 0, 0x120000);
  std::memset(ps2::ee_ram + 0x1E0000, 0, 0x20000);
  std::memset(ps2::ee_ram + 0x410000, 0, 0x10000);
  std::memset(ps2::ee_scratchpad, 0, ps2::kScratchpadSize);
  dmac_reset();
  ps2::hw::dstat_write(0x3FF);
  ps2::hw::io_reset();  // D_ENABLEW back to 0
}

inline std::vector<harness::Region> regions() {
  return {{ps2::ee_ram + 0x100000, 0x10000}, {ps2::ee_ram + 0x200000, 0x10000}, {ps2::ee_ram + 0x1E0000, 0x20000},
          {ps2::ee_ram + 0x410000, 0x10000}, {ps2::ee_scratchpad, ps2::kScratchpadSize}};
}

// A run that starts from cleared devices and marked registers, then `init`.
inline harness::Setup setup(std::function<void(EeContext&)> init, Spans writes, u32 frame = 0) {
  harness::Setup s =
      harness::chained(unit_test::from_marked(kSp, [](EeContext&) { clear_devices(); }), std::move(init), regions());
  s.writes = std::move(writes);
  s.frame = frame;
  return s;
}

// Calls `act` once, when the label `head` is reached for the `turn`th time,
// keeping the harness's own probe.
struct ActAt {
  u32 head = 0, turn = 0, seen = 0;
  std::function<void()> act;
};
inline std::vector<ActAt>& acts() {
  static std::vector<ActAt> a;
  return a;
}
inline void (*&saved_probe())(EeContext&, u32) {
  static void (*p)(EeContext&, u32) = nullptr;
  return p;
}
inline void acting_probe(EeContext& c, u32 addr) {
  saved_probe()(c, addr);
  for (ActAt& a : acts())
    if (a.head == addr && ++a.seen == a.turn) a.act();
}
// While alive, the acts run at their heads (in a plain run).
struct Acting {
  explicit Acting(std::vector<ActAt> list) {
    acts() = std::move(list);
    saved_probe() = kit::probe_hook;
    kit::probe_hook = &acting_probe;
  }
  ~Acting() {
    kit::probe_hook = saved_probe();
    acts().clear();
  }
  Acting(const Acting&) = delete;
  Acting& operator=(const Acting&) = delete;
};

// A sweep's registers for the sequence's routines: the record at `rec` in
// a0, a1, s0 and v1, v0 the scratchpad header; return points restore ra
// (and s0) from a 32-byte frame below kSp, or a 16-byte one at its base.
inline void sweep_registers(EeContext& c, u32 rec) {
  for (u32 r : {ee_regs::a0, ee_regs::a1, ee_regs::s0, ee_regs::v1}) c.gpr[r].lo = rec;
  c.gpr[ee_regs::v0].lo = 0x70000000;
  c.gpr[ee_regs::sp].lo = kSp - 0x20;
  guest_ram::wr64(kSp - 0x20, 0x1000);
  guest_ram::wr64(kSp - 0x10, 0x1000);
}

// Every unit registered (the ones a test links real, stubs for the rest),
// the run state cleared.
class DmaTest : public testing::Test {
 protected:
  void SetUp() override {
    unit_test::use_every_unit();
    harness::reset_run();
  }
  static harness::Outcome plain(u32 start, const harness::Setup& s) { return harness::run(start, harness::Mode::plain, s); }
};

}  // namespace u13_dma
