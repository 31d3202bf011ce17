// The scene graph's set-up, the subtree copy and the scene utilities of unit
// 0x3D0000 (with the harness probes). The matrix routines of units 0x348000
// and 0x354000, the busy query 0x3A9698 and the wrap 0x3D80E8 are recording
// stubs; the scene table, descriptors, templates, nodes and the game's
// constants are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3D0000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;

// The pools of unit 0x3D0000 the set-up and the copy take from (run real).
constexpr u32 kNodes = 0x445690, kNodeBytes = 0x70, kSlots = 0x1FAD710, kHeap = 0x1FAD810;
const Spans kPools = {{kNodes, 64 * kNodeBytes}, {kSlots, 0x100}, {kHeap, 0x400}};

class Scene : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- every entry -------------------------------------------------------------------------------------

constexpr u32 kSweepFrame = 0xB0;  // the record transform's, the deepest an inner entry finds

TEST_F(Scene, EveryEntryRunsFromItsOwnLabel) {
  const std::vector<u32> entries =
      harness::entries_in<L>({{0x3D0C68, 0x3D1040}, {0x3D1B68, 0x3D1D90}, {0x3D2110, 0x3D22E0}});
  EXPECT_EQ(entries.size() - 1, 25u + 12u + 20u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               // Every pointer register is 0: the words the routines read and
                               // write through them lie in the first page, all zero (no counts).
                               std::memset(ram(0), 0, 0x2000);
                               std::memset(ram(kGp - 0x8000), 0, 0x8000);
                               wr32(0x520FC0, 0);
                               for (u32 k = 0; k < kSweepFrame; k += 8) wr64(kSp + k, 0x1000);
                             },
                         .max_dispatches = 20000,
                         .writes = Spans{{0, 0x2000}, {kGp - 0x8000, 0x8000}, {0x1FB6100, 16}} + kPools,
                         .frame = kSweepFrame};
  testsupport::StderrCapture quiet;  // the calls into unwritten routines report their miss
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
