// The save-state walk and the VIF/VU worker: with the VIF ring, the walk posts
// Fence straight to the VIF ring between "dmac" and "vif" and waits for the
// worker to execute it, saving and loading alike; without it, no fence.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "gs/command_ring.h"
#include "hw/hw.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/facade.h"
#include "runtime/vif_worker.h"
#include "state/machine.h"
#include "state/stream.h"
#include "tests/runtime/fence_recorder.h"

namespace {

using testsupport::FenceRecorder;

std::size_t tag_offset(const std::vector<u8>& b, const char* name, std::size_t from) {
  char tag[8] = {};
  std::memcpy(tag, name, std::strlen(name));
  for (std::size_t i = from; i + 8 <= b.size(); ++i)
    if (std::memcmp(b.data() + i, tag, 8) == 0) return i;
  return 0;
}

// Where the "vif" section starts: right after the whole "dmac" section.
std::size_t vif_section_at(const std::vector<u8>& b) {
  const std::size_t dmac = tag_offset(b, "dmac", 0);
  EXPECT_NE(dmac, 0u);
  return tag_offset(b, "vif", dmac + 8);
}

class StateFence : public testing::Test {
 protected:
  void SetUp() override {
    ps2::kernel::reset();
    ps2::hw::reset();
    ps2::run_state.iop_mark = ~0ull;  // keeps the IOP out of these tests
    ps2::schedule_event(0, ps2::cycle_now() + ps2::kPalFieldCycles, nullptr);  // the field a load asks for
  }
};

TEST_F(StateFence, ASaveAndALoadEachFenceBeforeTheVifSection) {
  ps2::create_vif_ring();
  // What the walk had done when the worker took the fence, per direction.
  std::vector<std::size_t> at_fence;
  ps2::state::Writer w;
  ps2::state::Reader* reader = nullptr;
  const u8* read_begin = nullptr;
  bool walk_returned = false;
  {
    FenceRecorder worker([&] {
      // The poster is blocked until this returns: its stream is still.
      EXPECT_FALSE(walk_returned);
      at_fence.push_back(reader ? static_cast<std::size_t>(reader->cursor - read_begin)
                                : w.buffer.size());
    });
    const u32 before = ps2::worker_fence_count.load();
    ps2::serialize_machine(w);
    walk_returned = true;
    EXPECT_EQ(ps2::worker_fence_count.load(), before + 1);

    walk_returned = false;
    const std::vector<u8> saved = w.buffer;
    ps2::state::Reader r(saved.data(), saved.data() + saved.size());
    read_begin = saved.data();
    reader = &r;
    ps2::serialize_machine(r);
    walk_returned = true;
    reader = nullptr;
    EXPECT_EQ(ps2::worker_fence_count.load(), before + 2);

    const std::vector<RingHeader> seen = worker.headers();
    ASSERT_EQ(seen.size(), 2u);
    for (const RingHeader& h : seen) {
      EXPECT_EQ(h.command, static_cast<i32>(RingCommand::Fence));
      EXPECT_EQ(h.size, 0u);
      EXPECT_EQ(h.arg0, 0);
      EXPECT_EQ(h.arg1, 0);
    }
  }
  const std::size_t vif_at = vif_section_at(w.buffer);
  ASSERT_EQ(at_fence.size(), 2u);
  EXPECT_EQ(at_fence[0], vif_at) << "save";
  EXPECT_EQ(at_fence[1], vif_at) << "load";
  // Nothing went to the GS ring for it.
  EXPECT_FALSE(gs_threaded());
}

TEST_F(StateFence, WithoutAVifRingThereIsNoFence) {
  ASSERT_FALSE(vif_ring_active());
  const u32 before = ps2::worker_fence_count.load();
  ps2::state::Writer w;
  ps2::serialize_machine(w);  // would block for ever if it fenced
  ps2::state::Reader r(w.buffer.data(), w.buffer.data() + w.buffer.size());
  ps2::serialize_machine(r);
  EXPECT_EQ(ps2::worker_fence_count.load(), before);
  EXPECT_EQ(vif_ring.post_count(), 0u);
}

TEST_F(StateFence, TheRealWorkerAnswersTheFence) {
  ps2::create_vif_ring();
  std::thread(ps2::vif_worker_main).detach();  // never returns; ends with the process
  const u32 before = ps2::worker_fence_count.load();
  ps2::state::Writer w;
  ps2::serialize_machine(w);
  ps2::state::Reader r(w.buffer.data(), w.buffer.data() + w.buffer.size());
  ps2::serialize_machine(r);
  EXPECT_EQ(ps2::worker_fence_count.load(), before + 2);
}

TEST_F(StateFence, TheWorkerItselfNeverWaitsForAFence) {
  ps2::create_vif_ring();
  std::thread worker_side([] {
    thread_role() = 1;
    ps2::fence_vif_worker();  // no one would answer: it must return at once
  });
  worker_side.join();
  EXPECT_EQ(vif_ring.post_count(), 0u);
}

}  // namespace
