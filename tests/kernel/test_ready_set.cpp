// The scheduler's ready set against a scan of the whole thread table: after
// every step of a long call sequence, and through the direct record edits that
// handlers, tests and a state load make.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "state/stream.h"
#include "tests/kernel/k1_fixture.h"

namespace {

using namespace k1test;
using ps2::kernel::EeThread;
using ps2::kernel::kMaxThreads;

// The choice made by looking at every slot.
const EeThread* scan_for_most_urgent() {
  const EeThread* best = nullptr;
  for (int id = 1; id < kMaxThreads; ++id) {
    const EeThread* t = ps2::kernel::kstate().threads[id].get();
    if (t == nullptr || (t->status != ps2::kernel::kRun && t->status != ps2::kernel::kReady)) continue;
    if (best == nullptr || t->current_priority < best->current_priority ||
        (t->current_priority == best->current_priority && t->ready_sequence < best->ready_sequence))
      best = t;
  }
  return best;
}

class ReadySet : public Kernel {
 protected:
  void SetUp() override {
    Kernel::SetUp();
    boot();
  }

  // Every RUN or READY thread has its bit, and the choice is the scan's.
  static void expect_matches_scan() {
    for (int id = 1; id < kMaxThreads; ++id) {
      const EeThread* t = k().threads[id].get();
      if (t == nullptr || (t->status != ps2::kernel::kRun && t->status != ps2::kernel::kReady)) continue;
      EXPECT_TRUE((k().ready_set[id / 64] >> (id % 64)) & 1u) << "thread " << id;
    }
    EXPECT_EQ(ps2::kernel::most_urgent_thread(), scan_for_most_urgent());
  }
};

TEST_F(ReadySet, EveryStepOfARandomCallSequenceChoosesAsTheScanDoes) {
  using namespace sc;
  // Ids past 64 cross a word of the set; few priorities make many ties.
  const i32 calls[] = {kStartThread,         kSleepThread,         kWakeupThread,        kIWakeupThread,
                       kSuspendThread,       kResumeThread,        kIResumeThread,       kChangeThreadPriority,
                       kIChangeThreadPriority, kRotateThreadReadyQueue, kIRotateThreadReadyQueue,
                       kReleaseWaitThread,   kIReleaseWaitThread,  kTerminateThread,     kITerminateThread,
                       kDeleteThread,        kExitThread,          kExitDeleteThread,    kWaitSema,
                       kSignalSema,          kISignalSema};
  const i32 sema = create_sema(0, 100);
  std::mt19937 rng(20260512);
  std::vector<i32> ids{1};
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const u32 pick = rng() % (sizeof calls / sizeof calls[0] + 2);
    const u32 prio = rng() % 4;
    if (pick >= sizeof calls / sizeof calls[0]) {
      const i32 id = create(static_cast<i32>(prio), 0x300000);
      if (id > 0) ids.push_back(id);
    } else {
      const i32 n = calls[pick];
      const u32 target = static_cast<u32>(ids[rng() % ids.size()]);
      u32 a0 = target;
      if (n == kRotateThreadReadyQueue || n == kIRotateThreadReadyQueue) a0 = prio;
      if (n == kWaitSema || n == kSignalSema || n == kISignalSema) a0 = static_cast<u32>(sema);
      sys(n, a0, prio);
    }
    // A full table of sleepers stops the sequence from changing anything.
    if (ids.size() > 120) ids.erase(ids.begin() + 1, ids.begin() + 60);
    expect_matches_scan();
    if (HasFailure()) return;
  }
}

TEST_F(ReadySet, DirectRecordEditsAreSeen) {
  const i32 a = create(3, 0x300000);
  const i32 b = create(3, 0x300100);
  expect_matches_scan();
  // A handler readies a record in place, as the interrupt forms do.
  thread(a)->status = ps2::kernel::kReady;
  thread(a)->ready_sequence = ++k().ready_sequence;
  EXPECT_EQ(ps2::kernel::most_urgent_thread(), thread(1));
  thread(1)->status = ps2::kernel::kWait;
  EXPECT_EQ(ps2::kernel::most_urgent_thread(), thread(a));
  // A record made ready before it goes into its slot.
  auto fresh = std::make_unique<EeThread>();
  fresh->id = 70;
  fresh->status = ps2::kernel::kReady;
  fresh->current_priority = 1;
  k().threads[70] = std::move(fresh);
  EXPECT_EQ(ps2::kernel::most_urgent_thread(), thread(70));
  // A copy of the record, outside the table, going dormant leaves the real one chosen.
  EeThread copy = *thread(70);
  copy.status = ps2::kernel::kDormant;
  EXPECT_EQ(ps2::kernel::most_urgent_thread(), thread(70));
  // A slot emptied directly.
  k().threads[70].reset();
  EXPECT_EQ(ps2::kernel::most_urgent_thread(), thread(a));
  // Priority changed without a scheduler call.
  thread(b)->status = ps2::kernel::kReady;
  thread(b)->current_priority = 0;
  EXPECT_EQ(ps2::kernel::most_urgent_thread(), thread(b));
  expect_matches_scan();
}

TEST_F(ReadySet, AStateLoadFilesItsReadyThreads) {
  const i32 a = create(2, 0x300000);
  sys(sc::kStartThread, static_cast<u32>(a));
  sys(sc::kSleepThread);
  ASSERT_EQ(current(), a);
  ps2::state::Writer w;
  ps2::kernel::serialize(w);
  ps2::kernel::kstate() = ps2::kernel::KernelState{};
  ps2::state::Reader r(w.buffer.data(), w.buffer.data() + w.buffer.size());
  ps2::kernel::serialize(r);
  ASSERT_NE(thread(a), nullptr);
  EXPECT_EQ(ps2::kernel::most_urgent_thread(), thread(a));
  expect_matches_scan();
}

}  // namespace
