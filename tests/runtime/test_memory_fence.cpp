// Slow stores into VU1 memory while the VIF/VU worker runs: the worker first
// finishes everything posted (a Fence on the VIF ring), and only then does the
// store land (loads likewise, see test_vif_worker). Other memories, the worker's own stores and a machine without a
// VIF ring post nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <thread>

#include "gs/command_ring.h"
#include "runtime/facade.h"
#include "runtime/memory.h"
#include "runtime/vif_worker.h"
#include "tests/runtime/fence_recorder.h"
#include "vu/vu_memory.h"

namespace {

using testsupport::FenceRecorder;

struct StoreCase {
  const char* name;
  u32 addr;
  u8* mem;      // where the store lands
  u32 offset;
  u32 bytes;
};

// Bytes land in ascending order from 0xA1 at every width, because guest memory is little-endian: 4
// bytes store A1 A2 A3 A4. The first byte is thus 0xA1 and the last 0xA0 + bytes, which the tests
// rely on.
void store(u32 addr, u32 bytes) {
  const u8 q[16] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
                    0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0};
  switch (bytes) {
    case 1: ee_store8_slow(addr, 0xA1); break;
    case 2: ee_store16_slow(addr, 0xA2A1); break;
    case 4: ee_store32_slow(addr, 0xA4A3A2A1u); break;
    case 8: ee_store64_slow(addr, 0xA8A7A6A5A4A3A2A1ull); break;
    default: ee_store128_slow(addr, q); break;
  }
}

// gtest finds this by argument lookup and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class Vu1StoreFence : public testing::TestWithParam<StoreCase> {};

TEST_P(Vu1StoreFence, TheWorkerFinishesBeforeTheStoreLands) {
  const StoreCase& c = GetParam();
  ps2::create_vif_ring();
  // Cleared beforehand, so that any nonzero byte in the range shows that the store has landed.
  std::memset(c.mem + c.offset, 0, c.bytes);
  // Starts as true, so the test also fails if the recorder's callback is never run.
  bool landed_early = true;
  {
    // Something posted before the store that the worker must run first.
    vif_ring.post(RingCommand::Vif1Write, 0x30, 5, nullptr, 0);
    FenceRecorder worker([&] {
      const u8 zero[16] = {};
      landed_early = std::memcmp(c.mem + c.offset, zero, c.bytes) != 0;
    });
    // The counter is global and not reset here, so the check below compares against its value just
    // before the store.
    const u32 before = ps2::worker_fence_count.load();
    store(c.addr, c.bytes);
    EXPECT_EQ(ps2::worker_fence_count.load(), before + 1);
    const std::vector<RingHeader> seen = worker.headers();
    // Exactly two entries in posting order: the earlier write, then one fence, even for a 16-byte
    // store.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].command, static_cast<i32>(RingCommand::Vif1Write));
    EXPECT_EQ(seen[1].command, static_cast<i32>(RingCommand::Fence));
  }
  EXPECT_FALSE(landed_early);
  EXPECT_EQ(c.mem[c.offset], 0xA1);
  // For example, 16 bytes end in 0xB0, and a single byte is both first and last, 0xA1.
  EXPECT_EQ(c.mem[c.offset + c.bytes - 1], 0xA0 + c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, Vu1StoreFence,
    testing::Values(StoreCase{"MicroFirstByte", 0x11008000, vu1_micro, 0, 1},
                    StoreCase{"MicroHalf", 0x1100BFFE, vu1_micro, 0x3FFE, 2},
                    StoreCase{"MicroWord", 0x11008010, vu1_micro, 0x10, 4},
                    StoreCase{"DataWord", 0x1100C010, vu1_data, 0x10, 4},
                    StoreCase{"DataDouble", 0x1100FFF8, vu1_data, 0x3FF8, 8},
                    StoreCase{"DataQuad", 0x1100FFF0, vu1_data, 0x3FF0, 16},
                    StoreCase{"UncachedMirror", 0xB1008020, vu1_micro, 0x20, 4},
                    StoreCase{"CachedMirror", 0x9100C020, vu1_data, 0x20, 16}),
    [](const testing::TestParamInfo<StoreCase>& info) { return info.param.name; });

struct QuietCase {
  const char* name;
  // False just leaves out the create_vif_ring call.
  bool vif_ring;
  int role;
  u32 addr;
  u32 bytes;
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class NoFence : public testing::TestWithParam<QuietCase> {};

// Nothing consumes the ring here: a fence would never return.
TEST_P(NoFence, TheStoreLandsWithoutPosting) {
  const QuietCase& c = GetParam();
  if (c.vif_ring) ps2::create_vif_ring();
  u32 got = 0;
  // The role is set on a thread of its own, so the test's main thread does not take it on. The
  // join orders the write of got before the check that reads it.
  std::thread t([&] {
    thread_role() = c.role;
    store(c.addr, c.bytes);
    // The load runs under the same role and ring as the store, so the post count of zero below
    // covers loads as well.
    got = ee_load8_slow(c.addr);
  });
  t.join();
  EXPECT_EQ(vif_ring.post_count(), 0u);
  // Only the lowest byte is read back, and that is 0xA1 whatever the width.
  EXPECT_EQ(got, 0xA1u);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, NoFence,
    testing::Values(QuietCase{"Vu0Micro", true, 0, 0x11000010, 4},
                    QuietCase{"Vu0Data", true, 0, 0x11004FF0, 16},
                    QuietCase{"Ram", true, 0, 0x00100000, 4},
                    QuietCase{"Scratchpad", true, 0, 0x70000010, 16},
                    QuietCase{"Vu1FromTheWorker", true, 1, 0x11008010, 4},
                    QuietCase{"Vu1QuadFromTheWorker", true, 1, 0x1100C000, 16},
                    QuietCase{"Vu1WithoutVifRing", false, 0, 0x11008010, 4},
                    QuietCase{"Vu1QuadWithoutVifRing", false, 0, 0x1100C000, 16}),
    [](const testing::TestParamInfo<QuietCase>& info) { return info.param.name; });

}  // namespace
